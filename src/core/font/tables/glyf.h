#pragma once
// glyf + loca: the glyph list of the font. One entry per glyph in glyph index order, each
// empty, simple (its own contours) or composite (placed copies of other glyphs).
//
// Glyph numbers given to the operations count from 1 (glyph number n is glyph index n - 1);
// the records themselves (component GlyphIndex) hold glyph indices counted from 0.
// Operations that take a glyph number outside 1..Count() throw ERangeError, except
// SetSelected, which returns false.
//
// Simple glyphs are kept in their file form after loading and turned into point records
// (24 bytes a point) the first time anyone asks for their data (Entry, Simple, GetArrays,
// SetArrays, ...); a font of 16 million points would otherwise need 400 MB at once. Kind,
// header, box, statistics and writing work without that; SimpleView reads a glyph's
// outline without keeping the records.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "font/tables/bytes.h"

namespace cvl {

// What a glyph is; the values are the ones the glyph clipboard and undo records store
// (a simple glyph's numberOfContours is 0 or more, a composite's -1).
enum class TGlyphKind : int16_t { Empty = -2, Composite = -1, Simple = 0 };
// The kind a stored value stands for; ERangeError for a value that is no kind.
inline TGlyphKind GlyphKindOfValue(int16_t value) {
  if (value < int16_t(TGlyphKind::Empty) || value > int16_t(TGlyphKind::Simple))
    throw ERangeError("glyph kind " + std::to_string(value) + " is not -2, -1 or 0");
  return TGlyphKind(value);
}

// One outline point. Coordinates are absolute font units kept as doubles, so editing keeps
// fractions until the glyph is written, when they are rounded half-to-even.
struct TGlyphPoint {
  uint8_t OnCurve = 1;  // 1 on the curve, 0 a quadratic control point
  double X = 0.0;
  double Y = 0.0;
  bool operator==(const TGlyphPoint&) const = default;
};

// The part of a simple glyph that editors copy out and back as one unit.
// The three counts always follow the arrays of the glyph they belong to: the glyph list
// re-derives them whenever the arrays or the header are set.
struct TGlyphHeader {
  int16_t NumberOfContours = 0;
  int32_t NumberOfPoints = 0;     // last end point + 1, or 0 without contours
  uint16_t InstructionLength = 0;
  double XMin = 0.0, YMin = 0.0, XMax = 0.0, YMax = 0.0;  // the glyph's box, font units
  bool operator==(const TGlyphHeader&) const = default;
};

struct TGlyphSimpleData : TGlyphHeader {
  std::vector<TGlyphPoint> Points;   // all contours' points in order
  std::vector<uint16_t> EndPoints;   // number of the last point of each contour
  TBytes Instructions;               // hinting instructions, opaque
  bool OverlapSimple = false;        // the first point's flag bit 0x40 (contours overlap), kept as read

  TGlyphHeader& Header() { return *this; }
  const TGlyphHeader& Header() const { return *this; }
  bool operator==(const TGlyphSimpleData&) const = default;
};

// The arrays of a simple glyph, as GetArrays hands them out.
struct TGlyphArrays {
  std::vector<TGlyphPoint> Points;
  std::vector<uint16_t> EndPoints;
  TBytes Instructions;
};

// One component of a composite glyph.
struct TGlyphComponent {
  uint16_t GlyphIndex = 0;      // the glyph placed (index, from 0)
  int16_t DX = 0, DY = 0;       // offset; 0 when placed by matching points
  double XScale = 1.0, YScale = 1.0;
  double Scale01 = 0.0, Scale10 = 0.0;  // meaningful only with HasTwoByTwo
  int16_t Point1 = 0, Point2 = 0;       // matching points (composite so far, component); 0 when placed by offset
  bool ArgsAreXYValues = true;  // placed by DX/DY rather than by matching points
  bool RoundXYToGrid = false;
  bool ReservedBit4 = false;    // flag bit 16, kept as read
  bool HasTwoByTwo = false;
  bool UseMyMetrics = false;    // the composite takes this component's horizontal metrics
  // The flag bits above USE_MY_METRICS (0x0400 overlap compound, 0x0800 scaled and 0x1000
  // unscaled component offset, and any the model does not interpret), written as read.
  uint16_t OtherFlags = 0;
  bool operator==(const TGlyphComponent&) const = default;
};

// What a composite that takes its horizontal metrics from a component had when the font was
// read: its own hmtx entry and box side, and those of the glyph whose metrics it takes. As
// long as all of them are still so, the composite's entry is written as the file had it,
// even where it disagrees with what the component's metrics would give.
struct TMetricsAsRead {
  int32_t Component = 0;            // position of the use-my-metrics component (from 0)
  uint16_t AdvanceWidth = 0;        // the composite's own entry
  int16_t LeftSideBearing = 0;
  int32_t XMin = 0;                 // the composite's stored box
  uint16_t SourceAdvanceWidth = 0;  // the entry and box side of the glyph it takes them from
  int16_t SourceLeftSideBearing = 0;
  int32_t SourceXMin = 0;
  bool operator==(const TMetricsAsRead&) const = default;
};

struct TGlyphCompositeData {
  uint16_t InstructionLength = 0;  // follows Instructions
  TBytes Instructions;             // after the last component
  double XMin = 0.0, YMin = 0.0, XMax = 0.0, YMax = 0.0;
  std::vector<TGlyphComponent> Components;  // in file order
  // Set when the font was read (for composites with a use-my-metrics component only).
  std::optional<TMetricsAsRead> MetricsAsRead;

  int32_t ComponentCount() const { return static_cast<int32_t>(Components.size()); }
  bool operator==(const TGlyphCompositeData&) const = default;
};

// One glyph. Simple is present only for Kind 0, Composite only for Kind -1 (SetGlyphKind
// leaves data of the other kind alone; only the data of the current Kind is ever written).
// Copying an entry copies its data.
struct TGlyphEntry {
  TGlyphKind Kind = TGlyphKind::Empty;
  std::unique_ptr<TGlyphSimpleData> Simple;
  std::unique_ptr<TGlyphCompositeData> Composite;
  bool Selected = false;  // selected in the font window; never stored in the file

  TGlyphEntry() = default;
  TGlyphEntry(const TGlyphEntry& other);
  TGlyphEntry& operator=(const TGlyphEntry& other);
  TGlyphEntry(TGlyphEntry&&) noexcept = default;
  TGlyphEntry& operator=(TGlyphEntry&&) noexcept = default;
};

// A box with its sides rounded to integers.
struct TGlyphIntBox {
  int32_t XMin = 0, YMin = 0, XMax = 0, YMax = 0;
  bool operator==(const TGlyphIntBox&) const = default;
};

// maxp's maxPoints and maxContours, over the simple glyphs.
struct TGlyphSimpleMaxima {
  uint32_t MaxPoints = 0;
  uint32_t MaxContours = 0;
};

// maxp's composite maxima. Points and contours are totals over nested components
// (they may exceed 16 bits; the caller narrows them with Checked<>).
struct TGlyphCompositeMaxima {
  uint64_t MaxCompositePoints = 0;
  uint64_t MaxCompositeContours = 0;
  uint32_t MaxComponentElements = 0;
  uint32_t MaxComponentDepth = 0;
};

// A glyph the loader could not read whole.
struct TDamagedGlyph {
  int GlyphNumber = 0;         // from 1
  bool Emptied = true;         // read as an empty glyph; false: a composite kept its usable components
  int DroppedComponents = 0;   // components left out of a composite that kept others
  std::string Reason;          // what was wrong, in words ("its loca offsets run backwards")
  bool operator==(const TDamagedGlyph&) const = default;
};

// The extremes of points in font units, before any rounding. Any is false when there is no
// point (an empty glyph, or one without contours), and the sides are then meaningless.
struct TGlyphExtremes {
  bool Any = false;
  double XMin = 0.0, YMin = 0.0, XMax = 0.0, YMax = 0.0;
};

// A point of a component's glyph as the component record places it: the scale (or the
// 2x2 matrix) first, then the offset. Drawing and measuring both place points through
// here, so a box measured from shared components is bit for bit the box of the drawn points.
struct TPlacedPoint {
  double X = 0.0, Y = 0.0;
};
inline TPlacedPoint PlaceByComponent(const TGlyphComponent& c, double x, double y) {
  if (c.HasTwoByTwo) return {c.XScale * x + c.Scale10 * y + c.DX, c.Scale01 * x + c.YScale * y + c.DY};
  return {c.XScale * x + c.DX, c.YScale * y + c.DY};
}

// Whether a simple glyph with these points can be written: every coordinate, rounded as the
// writer rounds it, lies in -32768..32767, and so does every step from one point to the
// next (the file holds the steps). "" when it can; else a short reason naming the first
// point that cannot ("point 5 would lie at x = 40111, outside -32768..32767"), with
// numbers kept short however large (1e+300, inf, nan).
std::string OutlineRangeProblem(const std::vector<TGlyphPoint>& points);

// No real font nests composites anywhere near this deep; a deeper one is refused.
constexpr uint32_t MaxComponentNesting = 255;

class TFTglyf;

// The glyphs below a composite in an order where every component comes before the
// composites that place it, each glyph once. Walks that only need what a component adds up
// to (its box, its contour count) visit each glyph once instead of once per placement, so a
// composite holding two copies of a composite holding two copies of ... costs its number of
// glyphs and components, not the number of placed copies. Iterative: deep chains cannot
// exhaust the stack. Throws ERangeError for a component placing a glyph outside the font
// or nesting deeper than MaxComponentNesting composites, ECycleError for a composite that
// contains itself. One walk serves one measurement; after a throw it is discarded.
class TComponentsFirstWalk {
public:
  explicit TComponentsFirstWalk(const TFTglyf& glyf);

  bool Settled(size_t index) const { return FState[index] == Done; }

  // Calls finish(index) for glyph index root and every glyph below it not settled yet,
  // components first.
  template <class F>
  void Settle(size_t root, F&& finish) {
    if (FState[root] == Done) return;
    FStack.push_back(root);
    while (!FStack.empty()) {
      const size_t v = FStack.back();
      if (FState[v] == Done) {
        FStack.pop_back();
        continue;
      }
      if (!Expand(v)) continue;  // its components went onto the stack first
      finish(v);
      FState[v] = Done;
      FStack.pop_back();
    }
  }

private:
  enum : uint8_t { NotYet, Walking, Done };
  // True when glyph index v is ready to be finished: it has no components, or they are all
  // settled (its nesting is then checked). Otherwise pushes its unsettled components.
  bool Expand(size_t v);

  const TFTglyf& FGlyf;
  std::vector<uint8_t> FState;
  std::vector<uint32_t> FHeight;  // composites on the longest chain down from the glyph
  std::vector<size_t> FStack;
};

class TFTglyf {
public:
  // ---- Reading and writing ----

  // Reads numGlyphs glyphs from the glyf bytes through the loca offsets (indexToLocFormat 0:
  // 16-bit offsets times 2, 1: 32-bit offsets). Replaces the list; nothing is selected.
  // A failed load (false) leaves an empty list. What counts as what:
  //  - failed load: numGlyphs 0, an indexToLocFormat other than 0 and 1, a loca shorter
  //    than numGlyphs + 1 offsets;
  //  - a glyph that cannot be read is read as an empty glyph: loca offsets that decrease or
  //    lie beyond the glyf bytes, glyph data ending before its loca end, numberOfContours
  //    below -1, end points not increasing, a composite without one readable component;
  //  - a composite keeps the components that can be used and loses the others: components
  //    placing a glyph outside the font, components that would make the composite contain
  //    itself (directly or through other composites: the reference that closes the cycle,
  //    found walking the glyphs in index order, is dropped), components cut off by the end
  //    of the glyph's data. Instructions cut off by the end of the data are dropped.
  // Every such glyph is listed in DamagedGlyphs and DamagedGlyphDetails.
  // The glyf bytes are copied, unless keepAlive is given: it owns them (the whole file read,
  // say), and the list keeps it while glyphs are still in file form.
  bool Load(TByteSpan glyf, TByteSpan loca, int16_t indexToLocFormat, uint16_t numGlyphs,
            std::shared_ptr<const void> keepAlive = nullptr);
  // The same, throwing ETableDecode (an ERangeError) with the reason instead of returning false.
  void Decode(TByteSpan glyf, TByteSpan loca, int16_t indexToLocFormat, uint16_t numGlyphs,
              std::shared_ptr<const void> keepAlive = nullptr);
  bool LoadGlyphs(TByteSpan glyf, TByteSpan loca, int16_t indexToLocFormat, uint16_t numGlyphs) {
    return Load(glyf, loca, indexToLocFormat, numGlyphs);
  }

  // Writes glyf and returns it; locaOut receives the loca table, always in the long format,
  // and indexToLocFormatOut the value 1 to store into head. Every glyph starts at an even
  // offset. Throws ERangeError (naming the glyph number) when a glyph cannot be written: a
  // coordinate, delta, box side or offset outside 16 bits, more than 65535 glyphs, end points
  // that do not match the points; the previous file then stays untouched.
  // A composite glyph without components is written as an empty glyph.
  TBytes Serialize(TBytes& locaOut, int16_t& indexToLocFormatOut) const;
  // The same glyf bytes appended to out (the file image being built), without a copy of
  // their own.
  void SerializeAppending(TBytes& out, TBytes& locaOut, int16_t& indexToLocFormatOut) const;
  TBytes WriteGlyphs(TBytes& locaOut, int16_t& indexToLocFormatOut) const {
    return Serialize(locaOut, indexToLocFormatOut);
  }

  // ---- Damage found by the last Load ----
  // The open reports these glyphs and a save asks before writing them: what could not be
  // read is lost on save (an unreadable glyph is written empty, a composite without its
  // bad components). The numbers are those of the font as loaded; they are not renumbered
  // by later glyph insertions or deletions.

  // Glyph numbers (from 1) of the damaged glyphs, ascending.
  const std::vector<int>& DamagedGlyphs() const { return FDamaged; }
  // The same glyphs with what happened to each.
  const std::vector<TDamagedGlyph>& DamagedGlyphDetails() const { return FDamageDetails; }
  // The damage as one sentence for an open report or a save question: the count, how many
  // were read as empty and how many lost components, and the first `shown` glyph indices
  // (from 0, as font tools show them). "" when nothing was damaged.
  std::string DamageSummary(size_t shown = 10) const;
  // Forgets the damage (after it was saved, or the user agreed to lose it).
  void ForgetDamage();

  // ---- The list ----

  int Count() const { return static_cast<int>(FGlyphs.size()); }
  void Clear();
  // The entry of glyph n, its simple data made available first.
  TGlyphEntry& Entry(int n);
  const TGlyphEntry& Entry(int n) const;
  // Every entry, all simple data made available first (for whole-list walks that need it;
  // Kind and composite data are always there).
  const std::vector<TGlyphEntry>& Entries() const;

  // ---- Per glyph ----

  TGlyphKind GlyphKind(int n) const;
  // Sets Kind: -1 gives a new empty TGlyphCompositeData, 0 a new empty TGlyphSimpleData;
  // data of the other kind is left as it is (callers empty the glyph first). The glyph
  // becomes selected. A kind other than -2, -1, 0 throws ERangeError.
  void SetGlyphKind(int n, TGlyphKind kind);
  void MakeSimple(int n);  // new empty simple data, Kind 0, selected
  void MakeEmpty(int n);   // frees both data objects, Kind -2, not selected

  // Simple glyphs only (ERangeError for other kinds).
  TGlyphSimpleData& Simple(int n);
  const TGlyphSimpleData& Simple(int n) const;
  // The simple data of glyph n without keeping it: the glyph's own records when they exist,
  // else the glyph read into scratch (whose buffers are reused from call to call).
  // ERangeError for other kinds.
  const TGlyphSimpleData& SimpleView(int n, TGlyphSimpleData& scratch) const;
  TGlyphHeader GetHeader(int n) const;
  // Stores the box of the header; the counts follow the glyph's arrays.
  void SetHeader(int n, const TGlyphHeader& header);
  TGlyphArrays GetArrays(int n) const;
  // Hands new arrays over (the old ones are freed) and sets the counts of the header.
  // ERangeError when there are more than 32767 contours or 65535 instruction bytes.
  void SetArrays(int n, std::vector<TGlyphPoint> points, std::vector<uint16_t> endPoints,
                 TBytes instructions);

  // The four box sides rounded to integers; zeros for an empty glyph.
  TGlyphIntBox GetBox(int n) const;
  // Stores the box of a simple or composite glyph (empty glyphs have none), without turning
  // a glyph still in file form into point records.
  void SetBox(int n, double xMin, double yMin, double xMax, double yMax);
  // The extremes of the points of simple glyph n's contours (ERangeError for other kinds,
  // and for end points that do not fit the points). A glyph still in file form is read
  // straight from its bytes, without building point records.
  TGlyphExtremes SimpleExtremes(int n) const;
  // The number of contours of simple glyph n (its end points), 0 for other kinds; a glyph
  // still in file form is not turned into point records.
  int32_t SimpleContourCount(int n) const;

  // ---- Measuring outlines ----

  // The extremes of the points glyph n places: a simple glyph's contour points, a
  // composite's placed components (scales and offsets applied, nested composites in turn),
  // before any rounding; Any false for a glyph placing no point. Each shared component is
  // measured once. ERangeError / ECycleError as TComponentsFirstWalk says.
  TGlyphExtremes MeasureExtremes(int n) const;
  // Stores every simple and composite glyph's box measured from its outline, each side
  // rounded to the nearest integer (zeros for a glyph placing no point). A glyph whose
  // outline spans exactly what it spanned when the font was read keeps the box it was read
  // with, even when that box was not the outline's: renderers place a glyph's origin at
  // xMin - lsb of the stored box, so correcting such a box without its lsb would move the
  // glyph on a plain save.
  void RecalcAllBoxes();

  // Frees the instructions of a simple or composite glyph; true when there were any.
  bool ClearInstructions(int n);

  // Composite glyphs.
  int32_t ComponentCount(int n) const;  // 0 for other kinds
  // The components of a composite glyph, read and written in place (ERangeError otherwise).
  std::vector<TGlyphComponent>& Components(int n);
  const std::vector<TGlyphComponent>& Components(int n) const;
  TGlyphCompositeData& Composite(int n);
  const TGlyphCompositeData& Composite(int n) const;
  // Appends a component placing glyph index glyphIndex at offset 0 with scale 1.0 (DX = DY = 0,
  // all four scale terms 1.0, points 0, ArgsAreXYValues and RoundXYToGrid set, and the
  // offset marked unscaled, which is how every common rasterizer places it) and returns
  // the new count. ERangeError when glyph n is not composite or glyphIndex is not a glyph
  // of the list; ECycleError when glyph n would then contain itself.
  int32_t AddComponent(int n, uint16_t glyphIndex);
  // Removes the component at position (from 1; the overlap mark of a removed first
  // component passes to the new first one); false when glyph n is not composite or
  // the position is not one of its components.
  bool DeleteComponent(int n, int position);
  // Moves the component at position from to position to (both from 1), the others closing
  // up; the overlap mark stays with whichever component is first. False when glyph n is
  // not composite or a position is not one of its components.
  bool MoveComponent(int n, int from, int to);
  // True when glyph number n contains glyph index glyphIndex, directly or through nested
  // composites (or is that glyph itself).
  bool ContainsGlyph(int n, uint16_t glyphIndex) const;

  // ---- Over the whole list ----

  // Inserts a new, selected entry of the given Kind as glyph number n (1..Count()+1);
  // Kind 0 gets empty simple data, Kind -1 empty composite data.
  void InsertGlyphEntry(int n, TGlyphKind kind);
  // Frees the entry's data and removes it; later entries move down.
  void DeleteGlyphEntry(int n);
  // Removes from composite glyph n every component placing glyph index g; a composite left
  // without components becomes empty. Other kinds are left alone.
  void RemoveReferences(uint16_t g, int n);
  // RemoveReferences(g, m) for every glyph m; returns the glyph numbers that became empty.
  std::vector<int> RemoveAllReferences(uint16_t g);
  // Some component of some composite glyph places glyph index n - 1.
  bool IsReferenced(int n) const;
  // For every glyph index, how many components place it (one pass over the list; for
  // callers that ask IsReferenced of many glyphs).
  std::vector<uint32_t> ReferenceCounts() const;
  // Adds delta (+1 or -1) to every component GlyphIndex that is >= threshold (a glyph index).
  void ShiftReferences(uint16_t threshold, int delta);

  // Selection.
  bool IsSelected(int n) const;
  std::vector<int> SelectedGlyphs() const;  // glyph numbers, ascending
  int SelectedCount() const;
  void SetSelection(const std::vector<int>& glyphNumbers);  // selects exactly these
  // Outside 1..Count(): false, nothing changes.
  bool SetSelected(int n, bool flag);
  void SelectAll(bool flag);

  // ---- Statistics for the save-time recalculation (from the stored boxes) ----

  // The font box over simple and composite glyphs; zeros when there are none.
  TGlyphIntBox FontBox() const;
  TGlyphSimpleMaxima SimpleMaxima() const;
  // Walks nested composites; ECycleError when a composite contains itself.
  TGlyphCompositeMaxima CompositeMaxima() const;

private:
  // A simple glyph still in file form: its bytes in FSource and its header as read (the
  // box replaced by SetHeader). Length 0 when the glyph is not pending.
  struct TPending {
    uint32_t Offset = 0;
    uint32_t Length = 0;
    TGlyphHeader Header;
    bool BoxAsRead = true;  // Header's box is the one read (then the glyph was measured while read)
    // When the bytes are written as the writer would write them: the length of the glyph's
    // data, which a save copies as long as the box is the one read; 0 otherwise.
    uint32_t CopyLength = 0;
  };

  size_t Index(int n) const;          // n - 1, range-checked
  void DecodePending(size_t i) const;  // turns a pending glyph into records
  const TGlyphHeader* Pending(size_t i) const {
    return FPending[i].Length ? &FPending[i].Header : nullptr;
  }
  TGlyphEntry& Decoded(int n) { size_t i = Index(n); DecodePending(i); return FGlyphs[i]; }
  const TGlyphEntry& Decoded(int n) const { size_t i = Index(n); DecodePending(i); return FGlyphs[i]; }

  // Decoding on demand changes these from const operations; the model is used from one
  // thread only.
  mutable std::vector<TGlyphEntry> FGlyphs;
  mutable std::vector<TPending> FPending;  // parallel to FGlyphs
  mutable size_t FPendingCount = 0;
  mutable std::shared_ptr<const uint8_t> FSource;  // the glyf bytes while glyphs are pending
  // A box as read that is not the box of the outline as read: both are kept, so that a save
  // can tell whether the outline still spans what it did.
  struct TKeptBox {
    TGlyphIntBox Stored;
    TGlyphIntBox Measured;
  };
  void FindKeptCompositeBoxes();
  std::vector<TGlyphIntBox> MeasureAllBoxes() const;

  std::vector<int> FDamaged;
  std::vector<TDamagedGlyph> FDamageDetails;
  // Parallel to FGlyphs when any box was kept (empty otherwise): 0, or 1 + the position of
  // the glyph's entry in FKeptBoxes.
  std::vector<uint32_t> FKeptBoxSlot;
  std::vector<TKeptBox> FKeptBoxes;
};

}  // namespace cvl
