/*
 * Implements the simple-glyph editor's model: geometry helpers for handles and drags, the
 * selections, and the outline, contour, point and metric edits, each filed in an undo engine. An
 * editing command opens a TStep. The step begins an engine update, reports the font edit, holds
 * repaints and, for outline edits, drops the instructions. The command then calls a Do routine,
 * which files its repeat and inverse records and changes the glyph through EditOutline.
 * EditOutline works on copies and then refreshes the stored box and left side bearing. Undo and
 * redo replay the inverse records' callbacks, which call the same Do routines again. Edits that
 * add, remove or reorder points also carry the glyph variations along through VariationsBefore and
 * FollowVariations.
 */
#include "geometry/glyphoperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <numbers>
#include <optional>

#include "base/errors.h"
#include "base/numeric.h"
#include "font/font.h"
#include "font/tables/head.h"
#include "font/tables/hmtx.h"
#include "font/tables/post.h"
#include "variations/fontgvar.h"

namespace cvl {

namespace {

constexpr double Pi = std::numbers::pi;

// ---- Record encoding (in-memory only: host byte order) ----

template <typename... T>
TBytes Pack(T... values) {
  // The buffer is the sum of the argument sizes, filled with raw bytes in argument order; Unpack
  // must read the same types in the same order. Pack(dx, dy) is 16 bytes: dx in bytes 0 to 7, dy
  // in bytes 8 to 15.
  TBytes out((sizeof(values) + ...));
  size_t at = 0;
  ((std::memcpy(out.data() + at, &values, sizeof(values)), at += sizeof(values)), ...);
  return out;
}

template <typename T>
T Unpack(TByteSpan b, size_t& at) {
  // A buffer that is too short throws instead of being read past its end.
  if (at + sizeof(T) > b.size()) throw ERangeError("undo record is shorter than its layout");
  T v;
  std::memcpy(&v, b.data() + at, sizeof(T));
  at += sizeof(T);
  return v;
}

// A 16-bit count and that many 16-bit numbers.
TBytes EncodeList(const std::vector<uint16_t>& list) {
  // The count is stored in 16 bits.
  if (list.size() > 65535) throw ERangeError("a list holds at most 65535 numbers");
  TBytes out(2 + 2 * list.size());
  const uint16_t count = static_cast<uint16_t>(list.size());
  std::memcpy(out.data(), &count, 2);
  if (!list.empty()) std::memcpy(out.data() + 2, list.data(), 2 * list.size());
  return out;
}

std::vector<uint16_t> DecodeList(TByteSpan b) {
  size_t at = 0;
  // A count larger than the numbers that follow makes Unpack throw.
  const uint16_t count = Unpack<uint16_t>(b, at);
  std::vector<uint16_t> list(count);
  for (auto& n : list) n = Unpack<uint16_t>(b, at);
  return list;
}

// Point records of 24 bytes: flag, seven zero bytes, x, y.
TBytes EncodePoints(const std::vector<TGlyphPoint>& points) {
  // Bytes 1 to 7 stay zero. Only whether the flag is set survives, as 0 or 1.
  TBytes out(points.size() * 24, 0);
  for (size_t i = 0; i < points.size(); ++i) {
    uint8_t* at = out.data() + 24 * i;
    at[0] = points[i].OnCurve ? 1 : 0;
    std::memcpy(at + 8, &points[i].X, 8);
    std::memcpy(at + 16, &points[i].Y, 8);
  }
  return out;
}

std::vector<TGlyphPoint> DecodePoints(TByteSpan b) {
  std::vector<TGlyphPoint> points;
  // Trailing bytes short of a whole record are ignored.
  for (size_t at = 0; at + 24 <= b.size();) {
    TGlyphPoint p;
    p.OnCurve = b[at] ? 1 : 0;
    at += 8;
    p.X = Unpack<double>(b, at);
    p.Y = Unpack<double>(b, at);
    points.push_back(p);
  }
  return points;
}

// Sorting and dropping duplicates gives one order: contours 3, 1, 3 become 1, 3. The undo lists,
// snapshots and selections built from the result then line up.
std::vector<uint16_t> Sorted(std::vector<uint16_t> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// The leftmost x, rounded the same way OutlineBox rounds XMin, so left side bearing changes follow
// the stored box. A glyph with no points gives 0.
int32_t MinNearestX(const std::vector<TGlyphPoint>& points) {
  if (points.empty()) return 0;
  double m = points[0].X;
  for (auto& p : points) m = std::min(m, p.X);
  return Checked<int32_t>(Nearest(m));
}

TDevicePoint ToDevice(const TEditorView& view, double x, double y) { return view.FontToScreen(x, y); }

}  // namespace

// ---- Pure geometry ----

void ScalePoint(TGlyphPoint& p, double sx, double sy, double ax, double ay) {
  // The anchor stays in place: with anchor x 100 and factor 2, x 150 becomes 200.
  p.X = ax + (p.X - ax) * sx;
  p.Y = ay + (p.Y - ay) * sy;
}

void RotatePoint(TGlyphPoint& p, double angle, double cx, double cy) {
  const double dx = p.X - cx, dy = p.Y - cy;
  const double c = std::cos(angle), s = std::sin(angle);
  // With angle pi/2, a point one unit right of the centre moves one unit below it (y upward). A
  // positive angle therefore turns clockwise in font units.
  p.X = cx + c * dx + s * dy;
  p.Y = cy + c * dy - s * dx;
}

void SkewPoint(TGlyphPoint& p, double h, double v, double ax, double ay) {
  // Only one direction applies per call, and a non-zero h wins over v.
  if (h != 0.0) p.X = p.X + h * (p.Y - ay);
  else if (v != 0.0) p.Y = p.Y + v * (p.X - ax);
}

// Handles run clockwise from the top-left corner (1) through the top middle (2) to the left middle
// (8), in screen pixels. Each handle scales about the opposite corner or edge: dragging handle 8
// by dX -20 on a frame 100 wide gives SX 1.2, anchored at the right edge.
THandleScale ScaleForHandle(const TSelectionFrame& f, int handle, double dX, double dY) {
  double w = double(f.Right) - f.Left, h = double(f.Bottom) - f.Top;
  // A zero-width or zero-height frame counts as one pixel, so the division stays finite.
  if (w == 0) w = 1;
  if (h == 0) h = 1;
  auto keep = [](double v) {
    // A factor within 0.01 of zero is held at plus or minus 0.01. This keeps the selection from
    // collapsing onto its anchor, which DoScale would refuse.
    if (std::fabs(v) < 0.01) return v < 0 ? -0.01 : 0.01;
    return v;
  };
  const double left = keep(1 - dX / w), right = keep(1 + dX / w), top = keep(1 - dY / h), bottom = keep(1 + dY / h);
  // Corner handles keep the proportions. Both factors take the smaller magnitude and keep their
  // own signs: 1.5 and -0.8 become 0.8 and -0.8.
  auto proportional = [](double& a, double& b) {
    if (std::fabs(a) > std::fabs(b)) a = std::copysign(std::fabs(b), a);
    else if (std::fabs(b) > std::fabs(a)) b = std::copysign(std::fabs(a), b);
  };
  THandleScale r;
  const double cx = f.CenterX, cy = f.CenterY;
  switch (handle) {
    case 1: r = {left, top, double(f.Right), double(f.Bottom)}; proportional(r.SX, r.SY); break;
    case 2: r = {1.0, top, cx, double(f.Bottom)}; break;
    case 3: r = {right, top, double(f.Left), double(f.Bottom)}; proportional(r.SX, r.SY); break;
    case 4: r = {right, 1.0, double(f.Left), cy}; break;
    case 5: r = {right, bottom, double(f.Left), double(f.Top)}; proportional(r.SX, r.SY); break;
    case 6: r = {1.0, bottom, cx, double(f.Top)}; break;
    case 7: r = {left, bottom, double(f.Right), double(f.Top)}; proportional(r.SX, r.SY); break;
    case 8: r = {left, 1.0, double(f.Right), cy}; break;
    // Middle-edge and corner handles are the only scale handles.
    default: throw ERangeError("no scale handle " + std::to_string(handle));
  }
  return r;
}

// The angle of the ray from the centre to the point, measured from straight down on screen towards
// +x. A point below gives 0, to the right pi/2, above pi, to the left 3 pi/2; results lie above
// -pi/2 and up to 3 pi/2.
double ScreenAngle(double cx, double cy, double px, double py) {
  if (py == cy) {
    if (px == cx) return 0.0;
    return px > cx ? Pi / 2 : 3 * Pi / 2;
  }
  double a = std::atan((px - cx) / (py - cy));
  if (py < cy) a += Pi;
  return a;
}

// The difference is not wrapped, so it can exceed pi; RotationDegreesForStatus folds it for
// display.
double RotationForDrag(double cx, double cy, TDevicePoint down, TDevicePoint drag) {
  return ScreenAngle(cx, cy, down.X, down.Y) - ScreenAngle(cx, cy, drag.X, drag.Y);
}

double RotationDegreesForStatus(double angle) {
  // The angle is folded into (-pi, pi] before conversion: 3 pi/2 shows as -90.
  double a = std::fmod(angle, 2 * Pi);
  if (a <= -Pi) a += 2 * Pi;
  if (a > Pi) a -= 2 * Pi;
  return a * 180.0 / Pi;
}

THandleSkew SkewForHandle(const TSelectionFrame& f, int handle, double dX, double dY) {
  double w = double(f.Right) - f.Left, h = double(f.Bottom) - f.Top;
  if (w == 0) w = 1;
  if (h == 0) h = 1;
  THandleSkew r;
  switch (handle) {
    // Only the four middle handles shear. The top and bottom handles shear x about the opposite
    // edge, and the side handles shear y about the opposite edge. The factor is the drag divided
    // by the frame's other size: dragging handle 2 by 30 pixels on a frame 100 high gives H 0.3.
    case 2: r.H = dX / h; r.AnchorX = f.CenterX; r.AnchorY = f.Bottom; r.Shift = dX; break;
    case 6: r.H = -dX / h; r.AnchorX = f.CenterX; r.AnchorY = f.Top; r.Shift = dX; break;
    case 4: r.V = -dY / w; r.AnchorX = f.Left; r.AnchorY = f.CenterY; r.Shift = dY; break;
    case 8: r.V = dY / w; r.AnchorX = f.Right; r.AnchorY = f.CenterY; r.Shift = dY; break;
    default: throw ERangeError("no skew handle " + std::to_string(handle));
  }
  return r;
}

// Text of one to six decimal digits is a zero-based glyph index, so "5" in a font of 10 glyphs
// gives number 6 and "10" gives 0. Any other text is matched against post-table glyph names, and
// the first match wins. 0 means no glyph.
int GlyphNumberOf(const TFTfont& font, const std::string& text) {
  const int count = font.Table<TFTglyf>() ? font.Table<TFTglyf>()->Count() : 0;
  if (!text.empty() && text.size() <= 6 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const int index = std::stoi(text);
    return index < count ? index + 1 : 0;
  }
  if (!font.Table<TFTpost>()) return 0;
  for (int n = 1; n <= count; ++n) {
    TNameFormat2 name;
    if (font.Table<TFTpost>()->GetGlyphName(n, name) && name.Name == text) return n;
  }
  return 0;
}

// ---- One undo step: opened, the font's edit reported, repaints held, always closed ----

// One undo step of the model. An operation refused part way (it throws) leaves no trace:
// the glyph record, its metrics, the selections and the modified mark are put back as they
// were when the step opened, and the step is cancelled with whatever it had recorded.
class TGlyphEditModel::TStep {
public:
  // The glyph entry, both selections and the modified mark are saved at once. The destructor
  // writes them back when the step ends by an exception.
  TStep(TGlyphEditModel& model, const char* name, bool editsOutline = true)
      : FModel(model),
        FExceptions(std::uncaught_exceptions()),
        FEntry(model.FFont.Table<TFTglyf>()->Entry(model.FGlyph)),
        FContours(model.SelectedContours.Items()),
        FPoints(model.SelectedPoints.Items()),
        FModified(model.FFont.IsModified()) {
    // Metrics are saved, and later restored, only when the glyph has an hmtx entry.
    if (const TFThmtx* hmtx = FModel.FFont.Table<TFThmtx>(); hmtx && FModel.FGlyph <= hmtx->Count())
      FMetrics = hmtx->GetMetrics(FModel.FGlyph);
    // The update opens before anything is filed, so every record the operation adds, the
    // instruction record included, belongs to this one step.
    FModel.Engine().BeginUpdate(name);
    FModel.FontEdited();
    FModel.LockRepaint();
    // Instructions go first in the step, so that Undo restores them after every other
    // record of the step and Redo drops them before.
    if (editsOutline) FModel.DropInstructions();
  }
  ~TStep() {
    // The count of uncaught exceptions is compared with the count at construction, not just tested
    // for any exception. A step created during another exception's unwinding therefore still
    // closes normally.
    if (std::uncaught_exceptions() > FExceptions) {
      FModel.FFont.Table<TFTglyf>()->Entry(FModel.FGlyph) = FEntry;
      if (FMetrics) FModel.FFont.Table<TFThmtx>()->SetMetrics(FModel.FGlyph, *FMetrics);
      FModel.SelectedContours.Assign(FContours);
      FModel.SelectedPoints.Assign(FPoints);
      FModel.FFont.SetModified(FModified);
      // Changed runs while repaints are still held, so the view is notified once, by UnlockRepaint
      // below.
      FModel.Engine().CancelUpdate();
      FModel.Changed();
    } else {
      FModel.Engine().EndUpdate();
    }
    FModel.UnlockRepaint();
  }
  TStep(const TStep&) = delete;
  TStep& operator=(const TStep&) = delete;

private:
  TGlyphEditModel& FModel;
  int FExceptions;
  TGlyphEntry FEntry;
  std::vector<uint16_t> FContours, FPoints;
  std::optional<THorMetric> FMetrics;
  bool FModified;
};

// ---- The model ----

TGlyphEditModel::TGlyphEditModel(TFTfont& font, int glyphNumber, TPrompter* prompter, int32_t maxCount,
                                 int64_t maxSize)
    : FFont(font), FGlyph(glyphNumber), FPrompter(prompter) {
  // Only a font with glyph outlines and a simple glyph can be edited; otherwise construction fails
  // before any engine exists.
  if (!font.Table<TFTglyf>()) throw ERangeError("the font has no glyph outlines");
  if (font.Table<TFTglyf>()->GlyphKind(glyphNumber) != TGlyphKind::Simple)
    throw ERangeError("glyph " + std::to_string(glyphNumber) + " is not a simple glyph");
  FEngine = std::make_unique<TkelUndoRedoRepeat>(prompter);
  FEngine->SetAllowGroupUndo(false);
  FEngine->SetMaxCount(maxCount);
  FEngine->SetMaxSize(maxSize);
}

TGlyphEditModel::~TGlyphEditModel() = default;

// The glyph is always read through the font's table. EditOutline fetches it again after SetArrays
// instead of reusing an earlier reference.
TGlyphSimpleData& TGlyphEditModel::Data() { return FFont.Table<TFTglyf>()->Simple(FGlyph); }
const TGlyphSimpleData& TGlyphEditModel::Glyph() const { return FFont.Table<TFTglyf>()->Simple(FGlyph); }
// Contours are counted by their end-point entries.
int TGlyphEditModel::ContourCount() const { return static_cast<int>(Glyph().EndPoints.size()); }
int TGlyphEditModel::PointCount() const { return static_cast<int>(Glyph().Points.size()); }

// While repaints are held, the notice is only remembered; UnlockRepaint delivers it once.
void TGlyphEditModel::Changed() {
  if (FRepaintLock > 0) FChangedWhileLocked = true;
  else if (OnChanged) OnChanged();
}

void TGlyphEditModel::FontEdited() {
  if (OnFontEdited) OnFontEdited();
}

void TGlyphEditModel::UnlockRepaint() {
  // Extra unlocks are ignored instead of driving the count below zero.
  if (FRepaintLock > 0) --FRepaintLock;
  if (FRepaintLock == 0 && FChangedWhileLocked) {
    FChangedWhileLocked = false;
    if (OnChanged) OnChanged();
  }
}

void TGlyphEditModel::SetContourMode(bool on) {
  // Setting the current mode again keeps both selections.
  if (on == FContourMode) return;
  FContourMode = on;
  SelectedContours.Clear();
  SelectedPoints.Clear();
  Changed();
}

void TGlyphEditModel::SelectAll() {
  std::vector<uint16_t> all;
  const int count = FContourMode ? ContourCount() : PointCount();
  // Numbers run from 1 to the count of contours or points, whichever the mode selects.
  for (int i = 1; i <= count; ++i) all.push_back(static_cast<uint16_t>(i));
  (FContourMode ? SelectedContours : SelectedPoints).Assign(std::move(all));
  Changed();
}

void TGlyphEditModel::ClearSelection() {
  (FContourMode ? SelectedContours : SelectedPoints).Clear();
  Changed();
}

// Numbers count from 1, while EndPoints holds zero-based last-point indexes. With EndPoints {3,
// 7}, contour 1 runs from point 1 to point 4 and contour 2 from point 5 to point 8.
std::pair<uint16_t, uint16_t> TGlyphEditModel::ContourPoints(uint16_t c) const {
  const auto& ends = Glyph().EndPoints;
  if (c < 1 || c > ends.size()) throw ERangeError("contour " + std::to_string(c) + " is not in the glyph");
  const int first = c == 1 ? 1 : ends[c - 2u] + 2;
  return {static_cast<uint16_t>(first), static_cast<uint16_t>(ends[c - 1u] + 1)};
}

// lower_bound finds the first contour whose end index is at least p - 1. With EndPoints {3, 7},
// point 4 lies in contour 1 and point 5 in contour 2; point 9 finds no end and throws.
uint16_t TGlyphEditModel::ContourOfPoint(uint16_t p) const {
  const auto& ends = Glyph().EndPoints;
  auto it = std::lower_bound(ends.begin(), ends.end(), static_cast<uint16_t>(p - 1));
  if (p < 1 || it == ends.end()) throw ERangeError("point " + std::to_string(p) + " is not in the glyph");
  return static_cast<uint16_t>(it - ends.begin() + 1);
}

// Points come contour by contour in the given order, and a repeated contour repeats its points.
std::vector<uint16_t> TGlyphEditModel::ContourPointNumbers(const std::vector<uint16_t>& contours) const {
  std::vector<uint16_t> points;
  for (uint16_t c : contours) {
    auto [first, last] = ContourPoints(c);
    for (int p = first; p <= last; ++p) points.push_back(static_cast<uint16_t>(p));
  }
  return points;
}

// All four sides are rounded to whole units; a glyph with no points gives the default box.
TGlyphIntBox TGlyphEditModel::OutlineBox() const {
  const auto& pts = Glyph().Points;
  if (pts.empty()) return {};
  double x0 = pts[0].X, x1 = x0, y0 = pts[0].Y, y1 = y0;
  for (auto& p : pts) {
    x0 = std::min(x0, p.X);
    x1 = std::max(x1, p.X);
    y0 = std::min(y0, p.Y);
    y1 = std::max(y1, p.Y);
  }
  return {Checked<int32_t>(Nearest(x0)), Checked<int32_t>(Nearest(y0)), Checked<int32_t>(Nearest(x1)),
          Checked<int32_t>(Nearest(y1))};
}

TFontFrame TGlyphEditModel::ContourFrame() const { return ContourFrame(SelectedContours.Items()); }

// Font y grows upward, so Top takes the largest y and Bottom the smallest. The frame stays IsEmpty
// when the list gives no point.
TFontFrame TGlyphEditModel::ContourFrame(const std::vector<uint16_t>& contours) const {
  TFontFrame f;
  const auto& pts = Glyph().Points;
  for (uint16_t p : ContourPointNumbers(contours)) {
    const TGlyphPoint& q = pts.at(p - 1u);
    if (f.IsEmpty) {
      f = {q.X, q.Y, q.X, q.Y, false};
      continue;
    }
    f.Left = std::min(f.Left, q.X);
    f.Right = std::max(f.Right, q.X);
    f.Bottom = std::min(f.Bottom, q.Y);
    f.Top = std::max(f.Top, q.Y);
  }
  return f;
}

// Empty when no point is selected or when the rounded x values differ.
std::optional<int32_t> TGlyphEditModel::CommonPointX() const {
  std::optional<int32_t> common;
  for (uint16_t p : SelectedPoints.Items()) {
    const int32_t x = Checked<int32_t>(Nearest(Glyph().Points.at(p - 1u).X));
    if (common && *common != x) return std::nullopt;
    common = x;
  }
  return common;
}

std::optional<int32_t> TGlyphEditModel::CommonPointY() const {
  std::optional<int32_t> common;
  for (uint16_t p : SelectedPoints.Items()) {
    const int32_t y = Checked<int32_t>(Nearest(Glyph().Points.at(p - 1u).Y));
    if (common && *common != y) return std::nullopt;
    common = y;
  }
  return common;
}

// Mixed flags and an empty selection both give Grayed.
TCheckState TGlyphEditModel::CommonOnCurve() const {
  std::optional<bool> common;
  for (uint16_t p : SelectedPoints.Items()) {
    const bool on = Glyph().Points.at(p - 1u).OnCurve != 0;
    if (common && *common != on) return TCheckState::Grayed;
    common = on;
  }
  if (!common) return TCheckState::Grayed;
  return *common ? TCheckState::Checked : TCheckState::Unchecked;
}

// Without an hmtx table both metrics read as 0.
int32_t TGlyphEditModel::AdvanceWidth() const {
  return FFont.Table<TFThmtx>() ? FFont.Table<TFThmtx>()->GetMetrics(FGlyph).AdvanceWidth : 0;
}
int32_t TGlyphEditModel::LeftSideBearing() const {
  return FFont.Table<TFThmtx>() ? FFont.Table<TFThmtx>()->GetMetrics(FGlyph).LeftSideBearing : 0;
}
// The origin line lies lsb units left of the leftmost point. Leftmost x 50 with lsb 20 puts it at
// 30, and advance 600 then puts the advance line at 630.
int32_t TGlyphEditModel::OriginLineX() const { return MinNearestX(Glyph().Points) - LeftSideBearing(); }
int32_t TGlyphEditModel::AdvanceLineX() const { return OriginLineX() + AdvanceWidth(); }

// ---- Outline edits ----

void TGlyphEditModel::DropInstructions() {
  TGlyphSimpleData& g = Data();
  // Nothing is filed when the glyph has no instructions.
  if (g.Instructions.empty()) return;
  const TBytes saved = g.Instructions;
  // The bytes are copied into the record before the table clears them.
  FEngine->AddUndo(saved, {}, {}, [this](TByteSpan b1, TByteSpan, TByteSpan) { RestoreInstructions(b1); });
  FFont.Table<TFTglyf>()->ClearInstructions(FGlyph);
}

void TGlyphEditModel::RestoreInstructions(TByteSpan bytes) {
  // The partner record drops them again.
  FEngine->AddUndo({}, {}, {}, [this](TByteSpan, TByteSpan, TByteSpan) { DropInstructions(); });
  TGlyphSimpleData& g = Data();
  g.Instructions.assign(bytes.begin(), bytes.end());
  FFont.Table<TFTglyf>()->SetHeader(FGlyph, g.Header());
}

// ---- Glyph variations ----

std::optional<TVarOutline> TGlyphEditModel::VariationsBefore() const {
  // No snapshot without a gvar table. None is taken while the engine undoes or redoes either,
  // since the step's own variation records put the variations back then.
  if (!FFont.RawTable("gvar") || FEngine->Undoing() || FEngine->Redoing()) return std::nullopt;
  return GlyphVarOutline(FFont, FGlyph);
}

void TGlyphEditModel::FollowVariations(const std::optional<TVarOutline>& before,
                                       const std::vector<TPointOrigin>& origins) {
  // Without a snapshot the variations are left alone.
  if (!before) return;
  auto record = GvarFollowOutlineEdit(FFont, FGlyph, *before, GlyphVarOutline(FFont, FGlyph), origins);
  if (!record) {
    // The edit stands; the table the font could not read stays as it was.
    NoteVariations(TVariationsNote::NotFollowed, record.Error().Text());
    return;
  }
  // An empty result means the variations needed no change, and nothing is filed.
  if (*record) RecordVariations(**record);
  // A point with a Zero origin gets no deltas, so the window is told each time.
  if (std::any_of(origins.begin(), origins.end(),
                  [](const TPointOrigin& o) { return o.Kind == TPointOrigin::Zero; }))
    NoteVariations(TVariationsNote::NewContoursDoNotVary, {});
}

// The record's data in the first buffer; the glyph index and offset format in the second.
void TGlyphEditModel::RecordVariations(const TGvarGlyphRecord& record) {
  // The glyph index is stored high byte first, then a 0 or 1 flag: glyph 300 is stored as 1, 44
  // and the flag.
  const TBytes where{uint8_t(record.Glyph >> 8), uint8_t(record.Glyph & 0xFF), uint8_t(record.LongOffsets ? 1 : 0)};
  FEngine->AddUndo(record.Data, where, {},
                   [this](TByteSpan b1, TByteSpan b2, TByteSpan) { RestoreVariations(b1, b2); });
}

void TGlyphEditModel::RestoreVariations(TByteSpan data, TByteSpan where) {
  // Anything but exactly those three bytes is refused.
  if (where.size() != 3) throw ERangeError("damaged glyph variations record");
  TGvarGlyphRecord record;
  record.Glyph = static_cast<uint16_t>(where[0] << 8 | where[1]);
  record.LongOffsets = where[2] != 0;
  record.Data.assign(data.begin(), data.end());
  auto replaced = RestoreGlyphVariations(FFont, record);
  if (!replaced) throw ERangeError("the glyph variations could not be restored: " + replaced.Error().Text());
  // The partner record puts back what this one replaced.
  if (*replaced) RecordVariations(**replaced);
}

void TGlyphEditModel::NoteVariations(TVariationsNote note, const std::string& detail) {
  // A failure to follow is reported only the first time in a model's life; other notes always pass
  // through.
  if (note == TVariationsNote::NotFollowed) {
    if (FVariationsErrorTold) return;
    FVariationsErrorTold = true;
  }
  if (OnVariationsNote) OnVariationsNote(note, detail);
}

void TGlyphEditModel::EditOutline(
    const std::function<void(std::vector<TGlyphPoint>&, std::vector<uint16_t>&)>& change, bool structural) {
  // structural is true for the edits that change the number of points or contours. They replace
  // the arrays through SetArrays; the others write them in place.
  TFTglyf& glyf = *FFont.Table<TFTglyf>();
  TGlyphSimpleData& g = Data();
  // The old left edge is taken before the change, so the lsb can follow how far it moved.
  const int32_t oldXMin = MinNearestX(g.Points);
  // The change is made on copies and taken only when the glyph can still be written, so a
  // refused change leaves the glyph as it was.
  std::vector<TGlyphPoint> points = g.Points;
  std::vector<uint16_t> ends = g.EndPoints;
  change(points, ends);
  // An empty text means every coordinate can be stored. The refusal is thrown before either array
  // is touched.
  if (const std::string problem = OutlineRangeProblem(points); !problem.empty())
    throw ERangeError("The glyph cannot hold this change: " + problem + ".");
  if (structural) {
    glyf.SetArrays(FGlyph, std::move(points), std::move(ends), g.Instructions);
  } else {
    g.Points = std::move(points);
    g.EndPoints = std::move(ends);
  }
  // The box a save would write, and the origin kept in place: lsb moves with xMin.
  TGlyphSimpleData& h = Data();
  const TGlyphIntBox box = OutlineBox();
  TGlyphHeader header = h.Header();
  header.XMin = box.XMin;
  header.YMin = box.YMin;
  header.XMax = box.XMax;
  header.YMax = box.YMax;
  glyf.SetHeader(FGlyph, header);
  const int32_t newXMin = box.XMin;
  // Only a glyph with an hmtx entry has an lsb to adjust. If the leftmost x moves from 50 to 80
  // with lsb 20, lsb becomes 50, so OriginLineX stays at 30 and the advance line stays put.
  if (newXMin != oldXMin && FFont.Table<TFThmtx>() && FGlyph <= FFont.Table<TFThmtx>()->Count()) {
    THorMetric m = FFont.Table<TFThmtx>()->GetMetrics(FGlyph);
    // The sum is formed in 64 bits before Checked narrows it to the table's 16-bit field.
    m.LeftSideBearing = Checked<int16_t>(int64_t{m.LeftSideBearing} + newXMin - oldXMin);
    FFont.Table<TFThmtx>()->SetMetrics(FGlyph, m);
  }
  Changed();
}

// The coordinates of some points, 16 bytes each, for exact undo.
TBytes TGlyphEditModel::Snapshot(const std::vector<uint16_t>& points) const {
  // x then y as raw doubles, in list order; ApplyExactly reads them in the same order, so both
  // must get the same list.
  TBytes out(points.size() * 16);
  const auto& pts = Glyph().Points;
  for (size_t i = 0; i < points.size(); ++i) {
    const TGlyphPoint& q = pts.at(points[i] - 1u);
    std::memcpy(out.data() + 16 * i, &q.X, 8);
    std::memcpy(out.data() + 16 * i + 8, &q.Y, 8);
  }
  return out;
}

// Changes the listed points by the transformation, or, when exact coordinates came with an
// undo record, puts them back where they were exactly (x - dx + dx and 1/s of s are not
// always the number one started from).
void TGlyphEditModel::ApplyExactly(const std::vector<uint16_t>& points, TByteSpan exact,
                                   const std::function<void(TGlyphPoint&)>& transform) {
  EditOutline(
      [&](std::vector<TGlyphPoint>& pts, std::vector<uint16_t>&) {
        // The buffer counts only when its size fits the list exactly. A repeat record, and a fresh
        // command, pass an empty one and so transform the points.
        const bool restore = exact.size() == points.size() * 16;
        for (size_t i = 0; i < points.size(); ++i) {
          TGlyphPoint& q = pts.at(points[i] - 1u);
          if (restore) {
            std::memcpy(&q.X, exact.data() + 16 * i, 8);
            std::memcpy(&q.Y, exact.data() + 16 * i + 8, 8);
          } else {
            transform(q);
          }
        }
      },
      false);
}

// ---- Transformation routines: repeat record, inverse record, selection, change ----

void TGlyphEditModel::DoTranslateContours(double dx, double dy, std::vector<uint16_t> contours, bool repeatable,
                                          TByteSpan exact) {
  // Sorted so that both records, the snapshot and the selection use one order.
  contours = Sorted(std::move(contours));
  const TBytes list = EncodeList(contours);
  const auto affected = ContourPointNumbers(contours);
  // One callback serves both records. Replayed from the repeat record, it moves by (dx, dy) with
  // no exact buffer. Replayed from the undo record, it moves by (-dx, -dy) and the snapshot
  // restores the exact coordinates. Either way the call files new records of its own.
  auto callback = [this, repeatable](TByteSpan b1, TByteSpan b2, TByteSpan b3) {
    size_t at = 0;
    const double x = Unpack<double>(b1, at), y = Unpack<double>(b1, at);
    DoTranslateContours(x, y, DecodeList(b2), repeatable, b3);
  };
  // MoveOrigin passes repeatable false. Its shift of every contour then files no repeat and leaves
  // the selection alone.
  if (repeatable) FEngine->AddRepeat(Pack(dx, dy), list, {}, callback);
  FEngine->AddUndo(Pack(-dx, -dy), list, Snapshot(affected), callback);
  if (repeatable) SelectedContours.Assign(contours);
  ApplyExactly(affected, exact, [&](TGlyphPoint& q) {
    q.X += dx;
    // dy counts downward on screen while font y grows upward: dy 10 lowers the points by 10 units.
    q.Y -= dy;
  });
}

void TGlyphEditModel::DoTranslatePoints(double dx, double dy, std::vector<uint16_t> points, TByteSpan exact) {
  points = Sorted(std::move(points));
  const TBytes list = EncodeList(points);
  const auto& affected = points;
  auto callback = [this](TByteSpan b1, TByteSpan b2, TByteSpan b3) {
    size_t at = 0;
    const double x = Unpack<double>(b1, at), y = Unpack<double>(b1, at);
    DoTranslatePoints(x, y, DecodeList(b2), b3);
  };
  // Point moves are always repeatable.
  FEngine->AddRepeat(Pack(dx, dy), list, {}, callback);
  FEngine->AddUndo(Pack(-dx, -dy), list, Snapshot(affected), callback);
  ApplyExactly(affected, exact, [&](TGlyphPoint& q) {
    q.X += dx;
    q.Y -= dy;
  });
}

void TGlyphEditModel::DoScale(double sx, double sy, double ax, double ay, int handle, std::vector<uint16_t> contours,
                              TByteSpan exact) {
  // A zero factor has no reciprocal for the undo record, and a non-finite one cannot be stored.
  // Both are refused before anything is filed.
  if (sx == 0.0 || sy == 0.0 || !std::isfinite(sx) || !std::isfinite(sy))
    throw ERangeError("a scale factor must be a number other than 0");
  contours = Sorted(std::move(contours));
  const TBytes list = EncodeList(contours);
  const auto affected = ContourPointNumbers(contours);
  auto record = [&](double x, double y) {
    // Four zero integers fill the 16 frame bytes the callback skips, then come the factors, the
    // anchor and the handle: 52 bytes in all.
    return Pack(int32_t{0}, int32_t{0}, int32_t{0}, int32_t{0}, x, y, ax, ay, int32_t{handle});
  };
  auto callback = [this](TByteSpan b1, TByteSpan b2, TByteSpan b3) {
    size_t at = 16;  // the frame is informational
    const double x = Unpack<double>(b1, at), y = Unpack<double>(b1, at);
    const double cx = Unpack<double>(b1, at), cy = Unpack<double>(b1, at);
    const int32_t h = Unpack<int32_t>(b1, at);
    DoScale(x, y, cx, cy, h, DecodeList(b2), b3);
  };
  FEngine->AddRepeat(record(sx, sy), list, {}, callback);
  // The reciprocal factors about the same anchor undo the scale: 2 is undone by 0.5. The snapshot
  // makes the result exact.
  FEngine->AddUndo(record(1.0 / sx, 1.0 / sy), list, Snapshot(affected), callback);
  // Scale, rotate and skew always select the contours they change.
  SelectedContours.Assign(contours);
  ApplyExactly(affected, exact, [&](TGlyphPoint& q) { ScalePoint(q, sx, sy, ax, ay); });
}

void TGlyphEditModel::DoRotate(double angle, double cx, double cy, std::vector<uint16_t> contours, TByteSpan exact) {
  contours = Sorted(std::move(contours));
  const TBytes list = EncodeList(contours);
  const auto affected = ContourPointNumbers(contours);
  auto callback = [this](TByteSpan b1, TByteSpan b2, TByteSpan b3) {
    size_t at = 0;
    const double a = Unpack<double>(b1, at), x = Unpack<double>(b1, at), y = Unpack<double>(b1, at);
    DoRotate(a, x, y, DecodeList(b2), b3);
  };
  FEngine->AddRepeat(Pack(angle, cx, cy), list, {}, callback);
  // The inverse keeps the centre and negates the angle.
  FEngine->AddUndo(Pack(-angle, cx, cy), list, Snapshot(affected), callback);
  SelectedContours.Assign(contours);
  ApplyExactly(affected, exact, [&](TGlyphPoint& q) { RotatePoint(q, angle, cx, cy); });
}

void TGlyphEditModel::DoSkew(double h, double v, double ax, double ay, std::vector<uint16_t> contours, TByteSpan exact) {
  contours = Sorted(std::move(contours));
  const TBytes list = EncodeList(contours);
  const auto affected = ContourPointNumbers(contours);
  auto callback = [this](TByteSpan b1, TByteSpan b2, TByteSpan b3) {
    size_t at = 0;
    const double hh = Unpack<double>(b1, at), vv = Unpack<double>(b1, at);
    const double x = Unpack<double>(b1, at), y = Unpack<double>(b1, at);
    DoSkew(hh, vv, x, y, DecodeList(b2), b3);
  };
  FEngine->AddRepeat(Pack(h, v, ax, ay), list, {}, callback);
  // The inverse negates both factors about the same anchor.
  FEngine->AddUndo(Pack(-h, -v, ax, ay), list, Snapshot(affected), callback);
  SelectedContours.Assign(contours);
  ApplyExactly(affected, exact, [&](TGlyphPoint& q) { SkewPoint(q, h, v, ax, ay); });
}

// ---- Contour operations ----

void TGlyphEditModel::MoveContours(double dx, double dy) {
  // An empty selection opens no step, so nothing is filed.
  if (SelectedContours.Empty()) return;
  TStep step(*this, steps::MoveContours);
  DoTranslateContours(dx, dy, SelectedContours.Items());
}

std::pair<double, double> TGlyphEditModel::DragTranslation(const TEditorView& view, int32_t dX, int32_t dY) const {
  // The box's corner lands on a whole font unit: a contour on whole units stays on them, at
  // every zoom (and whatever device pixels a view pixel covers).
  const TFontFrame f = ContourFrame();
  if (f.IsEmpty) return {0.0, 0.0};
  // One screen pixel is 1000 / Zoom font units. With Zoom 500 and the left edge at 10.4, dX 3
  // gives 16.4, which rounds to 16; dx is then 5.6 and the corner lands on 16.
  const double left = NearestD(f.Left + dX * 1000.0 / view.Zoom);
  const double top = NearestD(f.Top - dY * 1000.0 / view.Zoom);
  // dy is returned downward like dY: the old top minus the new one.
  return {left - f.Left, f.Top - top};
}

void TGlyphEditModel::DragContours(const TEditorView& view, int32_t dX, int32_t dY) {
  auto [dx, dy] = DragTranslation(view, dX, dY);
  // A drag too small to reach another whole unit files no step.
  if (dx == 0.0 && dy == 0.0) return;
  MoveContours(dx, dy);
}

void TGlyphEditModel::PositionContours(double x, double y) {
  const TFontFrame f = ContourFrame();
  if (f.IsEmpty) return;
  // The selection's lower-left corner is moved to (x, y) in font units.
  MoveContours(x - f.Left, f.Bottom - y);
}

void TGlyphEditModel::StretchContours(double sx, double sy, double ax, double ay, int handle) {
  if (SelectedContours.Empty()) return;
  TStep step(*this, steps::StretchContours);
  DoScale(sx, sy, ax, ay, handle, SelectedContours.Items());
}

void TGlyphEditModel::StretchByHandle(const TEditorView& view, const TSelectionFrame& frame, int handle, double dX,
                                      double dY) {
  const THandleScale s = ScaleForHandle(frame, handle, dX, dY);
  // The anchor is found in screen pixels and converted to font units here.
  StretchContours(s.SX, s.SY, view.ScreenToFontX(s.AnchorX), view.ScreenToFontY(s.AnchorY), handle);
}

void TGlyphEditModel::ScaleContoursPercent(double h, double v) {
  const TFontFrame f = ContourFrame();
  if (f.IsEmpty) return;
  // Percentages about the selection's centre: 150 and 50 become factors 1.5 and 0.5.
  StretchContours(h / 100.0, v / 100.0, f.CenterX(), f.CenterY());
}

void TGlyphEditModel::RotateContours(double angle, double cx, double cy) {
  if (SelectedContours.Empty()) return;
  TStep step(*this, steps::RotateContours);
  DoRotate(angle, cx, cy, SelectedContours.Items());
}

void TGlyphEditModel::RotateByHandle(const TEditorView& view, const TSelectionFrame& frame, TDevicePoint down,
                                     TDevicePoint drag) {
  // The angle is measured on screen around the frame's centre, and the same centre, converted to
  // font units, is the pivot.
  const double a = RotationForDrag(frame.CenterX, frame.CenterY, down, drag);
  RotateContours(a, view.ScreenToFontX(frame.CenterX), view.ScreenToFontY(frame.CenterY));
}

void TGlyphEditModel::RotateContoursDegrees(double degrees) {
  const TFontFrame f = ContourFrame();
  if (f.IsEmpty) return;
  // Degrees become radians: 90 becomes pi/2.
  RotateContours(degrees / 360.0 * 2.0 * Pi, f.CenterX(), f.CenterY());
}

void TGlyphEditModel::SkewContours(double h, double v, double ax, double ay) {
  if (SelectedContours.Empty()) return;
  TStep step(*this, steps::SkewContours);
  DoSkew(h, v, ax, ay, SelectedContours.Items());
}

void TGlyphEditModel::SkewByHandle(const TEditorView& view, const TSelectionFrame& frame, int handle, double dX,
                                   double dY) {
  const THandleSkew s = SkewForHandle(frame, handle, dX, dY);
  SkewContours(s.H, s.V, view.ScreenToFontX(s.AnchorX), view.ScreenToFontY(s.AnchorY));
}

void TGlyphEditModel::SkewContoursPage(double h, double v, std::optional<std::pair<double, double>> about) {
  const TFontFrame f = ContourFrame();
  if (f.IsEmpty || (h == 0.0 && v == 0.0)) return;
  const auto [ax, ay] = about.value_or(std::pair{f.CenterX(), f.CenterY()});
  TStep step(*this, steps::SkewContours);
  const auto contours = SelectedContours.Items();
  // Both shears fall in one step, but they are filed as two records, horizontal first, because
  // SkewPoint applies one direction per call.
  if (h != 0.0) DoSkew(h, 0.0, ax, ay, contours);
  if (v != 0.0) DoSkew(0.0, v, ax, ay, contours);
}

void TGlyphEditModel::MirrorContours(bool horizontal, bool vertical, std::optional<std::pair<double, double>> about) {
  const TFontFrame f = ContourFrame();
  if (f.IsEmpty) return;
  const auto [ax, ay] = about.value_or(std::pair{f.CenterX(), f.CenterY()});
  TStep step(*this, steps::MirrorContours);
  // A mirror is a scale by -1 on each chosen axis, so its undo scales by -1 again.
  DoScale(horizontal ? -1.0 : 1.0, vertical ? -1.0 : 1.0, ax, ay, 0, SelectedContours.Items());
}

void TGlyphEditModel::ResizeContours(int32_t width, int32_t height) {
  const TFontFrame f = ContourFrame();
  if (f.IsEmpty) return;
  // The size is checked before the step opens, so a refused size files nothing.
  if (width < 1 || width > 32767 || height < 1 || height > 32767)
    throw ERangeError("a size lies between 1 and 32767 font units");
  // A flat selection keeps factor 1 on that axis. Width 300 on a frame 150 wide gives factor 2
  // about the centre.
  const double sx = f.Width() == 0 ? 1.0 : width / f.Width();
  const double sy = f.Height() == 0 ? 1.0 : height / f.Height();
  TStep step(*this, steps::ResizeContours);
  DoScale(sx, sy, f.CenterX(), f.CenterY(), 0, SelectedContours.Items());
}

// ---- Points ----

void TGlyphEditModel::MovePoints(double dx, double dy) {
  if (SelectedPoints.Empty()) return;
  TStep step(*this, steps::MovePoints);
  DoTranslatePoints(dx, dy, SelectedPoints.Items());
}

std::pair<double, double> TGlyphEditModel::PointDragTranslation(const TEditorView& view, int32_t dX, int32_t dY,
                                                                uint16_t grabbed) const {
  const double fx = dX * 1000.0 / view.Zoom, fy = dY * 1000.0 / view.Zoom;
  // Without a valid grabbed point, the raw distance is rounded; otherwise the grabbed point itself
  // is snapped.
  if (grabbed < 1 || grabbed > Glyph().Points.size()) return {NearestD(fx), NearestD(fy)};
  // The grabbed point lands on a whole font unit (y upward in the glyph, downward on screen).
  const TGlyphPoint& q = Glyph().Points[grabbed - 1u];
  return {NearestD(q.X + fx) - q.X, q.Y - NearestD(q.Y - fy)};
}

void TGlyphEditModel::DragPoints(const TEditorView& view, int32_t dX, int32_t dY, uint16_t grabbed) {
  auto [dx, dy] = PointDragTranslation(view, dX, dY, grabbed);
  if (dx == 0.0 && dy == 0.0) return;
  MovePoints(dx, dy);
}

void TGlyphEditModel::ChangePoints(std::optional<double> x, std::optional<double> y, TCheckState onCurve) {
  if (SelectedPoints.Empty()) return;
  TStep step(*this, steps::ChangePoints);
  const auto points = SelectedPoints.Items();
  // Each point gets its own translation record, so points at different places all reach the typed
  // value. x 120 moves a point at 100 by 20 and one at 130 by -10; y 50 gives dy 30 for a point at
  // 80.
  for (uint16_t p : points) {
    const TGlyphPoint& q = Glyph().Points.at(p - 1u);
    const double dx = x ? *x - q.X : 0.0;
    const double dy = y ? q.Y - *y : 0.0;
    DoTranslatePoints(dx, dy, {p});
  }
  // Grayed leaves the flags as they are.
  if (onCurve != TCheckState::Grayed)
    DoSetFlags(points, std::vector<uint8_t>(points.size(), onCurve == TCheckState::Checked ? 1 : 0));
}

void TGlyphEditModel::DoSetFlags(const std::vector<uint16_t>& points, const std::vector<uint8_t>& flags) {
  if (flags.size() != points.size()) throw ERangeError("one flag per point");
  TBytes old;
  for (uint16_t p : points) old.push_back(Glyph().Points.at(p - 1u).OnCurve);
  // The old flags are stored in the order of the points. Replaying the record sets them back and
  // files the present flags in turn.
  FEngine->AddUndo(EncodeList(points), old, {}, [this](TByteSpan b1, TByteSpan b2, TByteSpan) {
    DoSetFlags(DecodeList(b1), std::vector<uint8_t>(b2.begin(), b2.end()));
  });
  EditOutline(
      [&](std::vector<TGlyphPoint>& pts, std::vector<uint16_t>&) {
        for (size_t i = 0; i < points.size(); ++i) pts.at(points[i] - 1u).OnCurve = flags[i] ? 1 : 0;
      },
      false);
  SelectedPoints.Assign(points);
}

void TGlyphEditModel::SetOnCurve(bool onCurve) {
  if (SelectedPoints.Empty()) return;
  TStep step(*this, onCurve ? steps::OnCurve : steps::OffCurve);
  const auto points = SelectedPoints.Items();
  DoSetFlags(points, std::vector<uint8_t>(points.size(), onCurve ? 1 : 0));
}

void TGlyphEditModel::DoInsertPoints(const std::vector<uint16_t>& positions, const std::vector<TGlyphPoint>& records) {
  if (positions.size() != records.size()) throw ERangeError("one point record per position");
  std::vector<size_t> order(positions.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Positions are the numbers the points have after insertion. Each one is applied in ascending
  // order, so the earlier insertions have already shifted later points into place; the stable sort
  // keeps equal positions in their given order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return positions[a] < positions[b]; });
  std::vector<uint16_t> sortedPositions;
  for (size_t i : order) sortedPositions.push_back(positions[i]);
  const std::optional<TVarOutline> before = VariationsBefore();
  EditOutline(
      [&](std::vector<TGlyphPoint>& pts, std::vector<uint16_t>& ends) {
        // The limit is checked against the whole batch before any insertion.
        if (pts.size() + positions.size() > 65535) throw ERangeError("a glyph holds at most 65535 points");
        for (size_t i : order) {
          const size_t at = positions[i];
          // Position count + 1 appends after the last point.
          if (at < 1 || at > pts.size() + 1) throw ERangeError("point number " + std::to_string(at) + " cannot be reached");
          pts.insert(pts.begin() + static_cast<std::ptrdiff_t>(at - 1), records[i]);
          // The new point joins the contour of the point before it.
          const int64_t before = int64_t(at) - 2;
          // Every end at or after the previous point's index moves up by one. With EndPoints {3,
          // 7}, inserting at position 5 makes them {4, 8}, so the new point ends contour 1.
          for (auto& e : ends)
            if (int64_t(e) >= before) ++e;
        }
      },
      true);
  // Recorded once the change has been made: a refused change leaves no record behind. The
  // partner record deletes the points again.
  FEngine->AddUndo(EncodeList(sortedPositions), {}, {},
                   [this](TByteSpan b1, TByteSpan, TByteSpan) { DoDeletePoints(DecodeList(b1)); });
  if (before) {
    // The new points take the deltas their neighbours imply, so the instances keep their shape.
    std::vector<TPointOrigin> origins;
    uint32_t old = 0;
    size_t k = 0;
    // The new numbering is walked once. A listed position is a new point with interpolated deltas,
    // and any other number takes the next old index: old points 1 to 3 with an insertion at 2 give
    // From(0), new, From(1), From(2).
    for (size_t i = 0; i < before->Points.size() + sortedPositions.size(); ++i) {
      if (k < sortedPositions.size() && sortedPositions[k] == i + 1) {
        origins.push_back(TPointOrigin::NewInterpolated());
        ++k;
      } else {
        origins.push_back(TPointOrigin::From(old++));
      }
    }
    FollowVariations(before, origins);
  }
  SelectedPoints.Assign(sortedPositions);
}

void TGlyphEditModel::DoDeletePoints(std::vector<uint16_t> points) {
  points = Sorted(std::move(points));
  if (points.empty()) return;
  std::vector<TGlyphPoint> removed;
  // The removed points are kept in ascending order to pair with the list. Re-inserting them at the
  // same numbers, in that order, rebuilds the old outline.
  for (uint16_t p : points) removed.push_back(Glyph().Points.at(p - 1u));
  const std::optional<TVarOutline> before = VariationsBefore();
  EditOutline(
      [&](std::vector<TGlyphPoint>& pts, std::vector<uint16_t>& ends) {
        std::vector<TGlyphPoint> kept;
        std::vector<uint16_t> keptEnds;
        kept.reserve(pts.size());
        // k walks the sorted deletions and c the contour ends, alongside i. A contour ends at the
        // last kept point unless nothing was kept since the previous end: with EndPoints {3, 7},
        // deleting points 5 to 8 leaves keptEnds {3}.
        size_t k = 0, c = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
          if (k < points.size() && points[k] == i + 1) ++k;
          else kept.push_back(pts[i]);
          if (c < ends.size() && ends[c] == i) {
            // A contour that lost every point disappears.
            if (!kept.empty() && (keptEnds.empty() || kept.size() - 1 > keptEnds.back()))
              keptEnds.push_back(static_cast<uint16_t>(kept.size() - 1));
            ++c;
          }
        }
        pts = std::move(kept);
        ends = std::move(keptEnds);
      },
      true);
  // Recorded once the change has been made: a refused change leaves no record behind.
  FEngine->AddUndo(EncodeList(points), EncodePoints(removed), {}, [this](TByteSpan b1, TByteSpan b2, TByteSpan) {
    DoInsertPoints(DecodeList(b1), DecodePoints(b2));
  });
  if (before) {
    std::vector<uint32_t> deleted;
    // The variations code counts points from 0.
    for (uint16_t p : points) deleted.push_back(p - 1u);
    FollowVariations(before, OriginsAfterDeleting(before->Points.size(), deleted));
  }
  SelectedPoints.Clear();
}

void TGlyphEditModel::AddPoints() {
  if (SelectedPoints.Empty()) return;
  const auto& pts = Glyph().Points;
  std::vector<uint16_t> positions;
  std::vector<TGlyphPoint> records;
  int i = 0;
  for (uint16_t p : SelectedPoints.Items()) {
    ++i;
    auto [first, last] = ContourPoints(ContourOfPoint(p));
    // The point after a contour's last point is its first, so the new point closes the gap.
    const uint16_t q = p == last ? first : static_cast<uint16_t>(p + 1);
    const TGlyphPoint& a = pts.at(p - 1u);
    const TGlyphPoint& b = pts.at(q - 1u);
    // Each earlier insertion pushes later ones up by one, hence the running count. With points 2
    // and 5 selected, the new points go to 3 and 7.
    positions.push_back(static_cast<uint16_t>(Checked<uint16_t>(int64_t(p) + i)));
    // The midpoint copies the flag of the point it follows.
    records.push_back({a.OnCurve, (a.X + b.X) / 2, (a.Y + b.Y) / 2});
  }
  TStep step(*this, steps::AddPoints);
  DoInsertPoints(positions, records);
}

void TGlyphEditModel::DeletePoints() {
  std::vector<uint16_t> doomed;
  for (uint16_t p : SelectedPoints.Items()) {
    auto [first, last] = ContourPoints(ContourOfPoint(p));
    // A contour's first and last points are never deleted, so no contour loses every point.
    if (p != first && p != last) doomed.push_back(p);
  }
  // With nothing deletable, the selection is cleared without a step.
  if (doomed.empty()) {
    SelectedPoints.Clear();
    Changed();
    return;
  }
  TStep step(*this, steps::DeletePoints);
  DoDeletePoints(doomed);
}

// ---- Contours ----

void TGlyphEditModel::DoReverse(const std::vector<uint16_t>& contours) {
  // Reversing is its own inverse, so the undo record reverses the same contours again.
  FEngine->AddUndo(EncodeList(contours), {}, {},
                   [this](TByteSpan b1, TByteSpan, TByteSpan) { DoReverse(DecodeList(b1)); });
  std::vector<std::pair<uint16_t, uint16_t>> ranges;
  for (uint16_t c : contours) ranges.push_back(ContourPoints(c));
  const std::optional<TVarOutline> before = VariationsBefore();
  EditOutline(
      [&](std::vector<TGlyphPoint>& pts, std::vector<uint16_t>&) {
        // The whole range is reversed, first point included: points 1, 2, 3, 4 become 4, 3, 2, 1.
        for (auto [first, last] : ranges)
          std::reverse(pts.begin() + (first - 1), pts.begin() + last);
      },
      false);
  if (before) {
    // Each point keeps its deltas in its new place.
    std::vector<std::pair<uint32_t, uint32_t>> reversed;
    for (auto [first, last] : ranges) reversed.emplace_back(first - 1u, last - 1u);
    FollowVariations(before, OriginsAfterReversing(before->Points.size(), reversed, false));
  }
  SelectedContours.Assign(contours);
}

void TGlyphEditModel::ChangeDirection() {
  if (SelectedContours.Empty()) return;
  TStep step(*this, steps::ChangeDirection);
  DoReverse(SelectedContours.Items());
}

void TGlyphEditModel::DoDeleteContours(std::vector<uint16_t> contours) {
  contours = Sorted(std::move(contours));
  if (contours.empty()) return;
  // The record's block is the glyph's own contours: unitsPerEm 1 stands for "unscaled".
  const TBytes block = WriteContourBlock(MakeContourBlock(Glyph(), contours, 1));
  if (block.empty()) throw ERangeError("bug");
  const std::optional<TVarOutline> before = VariationsBefore();
  std::vector<uint32_t> deleted;
  // The deleted indexes are gathered while ContourPoints still sees the old numbering.
  if (before)
    for (uint16_t c : contours) {
      auto [first, last] = ContourPoints(c);
      for (uint32_t p = first; p <= last; ++p) deleted.push_back(p - 1u);
    }
  EditOutline([&](std::vector<TGlyphPoint>& pts, std::vector<uint16_t>& ends) { RemoveContours(pts, ends, contours); },
              true);
  // Recorded once the change has been made: a refused change leaves no record behind.
  FEngine->AddUndo(block, EncodeList(contours), {}, [this](TByteSpan b1, TByteSpan b2, TByteSpan) {
    TContourBlock restored;
    // A block that cannot be read back throws.
    if (ReadContourBlock(b1, restored) != TContourBlockError::None) throw ERangeError("damaged contour record");
    DoInsertContours(restored, DecodeList(b2));
  });
  if (before) FollowVariations(before, OriginsAfterDeleting(before->Points.size(), deleted));
  SelectedContours.Clear();
}

void TGlyphEditModel::DoInsertContours(const TContourBlock& block, const std::vector<uint16_t>& numbers) {
  const std::optional<TVarOutline> before = VariationsBefore();
  EditOutline(
      [&](std::vector<TGlyphPoint>& pts, std::vector<uint16_t>& ends) { InsertContoursAt(pts, ends, block, numbers); },
      true);
  // Recorded once the change has been made: a refused change leaves no record behind.
  FEngine->AddUndo(EncodeList(Sorted(numbers)), {}, {},
                   [this](TByteSpan b1, TByteSpan, TByteSpan) { DoDeleteContours(DecodeList(b1)); });
  if (before) {
    // The inserted contours take no deltas; the others keep theirs.
    std::vector<TPointOrigin> origins;
    uint32_t old = 0, first = 0;
    const auto& ends = Glyph().EndPoints;
    for (size_t c = 0; c < ends.size(); ++c) {
      // The new outline's contours are walked in order. The points of a listed contour are new
      // with zero origins, and all others take the next old index.
      const bool inserted = std::find(numbers.begin(), numbers.end(), c + 1) != numbers.end();
      for (uint32_t p = first; p <= ends[c]; ++p)
        origins.push_back(inserted ? TPointOrigin::NewZero() : TPointOrigin::From(old++));
      first = ends[c] + 1u;
    }
    FollowVariations(before, origins);
  }
  SelectedContours.Assign(numbers);
}

std::vector<uint16_t> TGlyphEditModel::DoAppendContours(const TContourBlock& block, double factor) {
  std::vector<uint16_t> added;
  const std::optional<TVarOutline> before = VariationsBefore();
  EditOutline(
      [&](std::vector<TGlyphPoint>& pts, std::vector<uint16_t>& ends) { added = cvl::AppendContours(pts, ends, block, factor); },
      true);
  // The numbers returned for the appended contours serve both the undo record and the selection.
  FEngine->AddUndo(EncodeList(added), {}, {},
                   [this](TByteSpan b1, TByteSpan, TByteSpan) { DoDeleteContours(DecodeList(b1)); });
  if (before)
    FollowVariations(before, OriginsAfterAppending(before->Points.size(), size_t(PointCount()) - before->Points.size()));
  SelectedContours.Assign(added);
  return added;
}

void TGlyphEditModel::DeleteContours() {
  if (SelectedContours.Empty()) return;
  TStep step(*this, steps::DeleteContours);
  DoDeleteContours(SelectedContours.Items());
}

TBytes TGlyphEditModel::CopyContours() const {
  if (SelectedContours.Empty()) return {};
  // Without a head table the block is marked 1000 units per em.
  const int32_t upm = FFont.Table<TFThead>() ? FFont.Table<TFThead>()->unitsPerEm : 1000;
  return WriteContourBlock(MakeContourBlock(Glyph(), SelectedContours.Items(), upm));
}

TBytes TGlyphEditModel::CutContours() {
  if (SelectedContours.Empty()) return {};
  // The block is copied before the step deletes the contours it holds.
  TBytes block = CopyContours();
  TStep step(*this, steps::CutContours);
  DoDeleteContours(SelectedContours.Items());
  return block;
}

TPasteResult TGlyphEditModel::PasteContours(TByteSpan bytes) { return PasteContours(bytes, steps::PasteContours); }

TPasteResult TGlyphEditModel::PasteContours(TByteSpan bytes, const char* stepName) {
  TPasteResult result;
  // The selection is cleared and the view notified on every path. Each refusal returns before a
  // step opens, so a refused paste files nothing.
  SelectedContours.Clear();
  TContourBlock block;
  result.Error = ReadContourBlock(bytes, block);
  if (result.Error != TContourBlockError::None) {
    Changed();
    return result;
  }
  if (block.Contours.empty()) {
    Changed();
    return result;
  }
  const int32_t upm = FFont.Table<TFThead>() ? FFont.Table<TFThead>()->unitsPerEm : block.UnitsPerEm;
  // The factor scales the block's units to the font's: a block at 1000 units pasted into a font
  // with 2048 gets 2.048. Without a head table the factor is 1.
  result.Factor = double(upm) / double(block.UnitsPerEm);
  // Refuse what would not fit before the step opens, so a refused paste records nothing.
  if (static_cast<int64_t>(PointCount()) + block.PointCount() > ContourBlockMaxPoints) {
    result.Error = TContourBlockError::TooManyPoints;
    Changed();
    return result;
  }
  // Every point, scaled as it will be pasted, must lie where the glyph can hold it.
  {
    // A trial append on copies tests the scaled coordinates without touching the glyph.
    std::vector<TGlyphPoint> points = Glyph().Points;
    std::vector<uint16_t> ends = Glyph().EndPoints;
    cvl::AppendContours(points, ends, block, result.Factor);
    if (!OutlineRangeProblem(points).empty()) {
      result.Error = TContourBlockError::OutOfRange;
      Changed();
      return result;
    }
  }
  TStep step(*this, stepName);
  result.Added = DoAppendContours(block, result.Factor);
  return result;
}

std::vector<uint16_t> TGlyphEditModel::AppendContours(const std::vector<std::vector<TTrueTypePoint>>& contours,
                                                      const char* stepName) {
  TContourBlock block;
  block.UnitsPerEm = 1;
  int64_t total = PointCount();
  for (auto& c : contours) {
    // Contours of two points or fewer are skipped.
    if (c.size() <= 2) continue;
    // Staged through NewContour, as every contour that is drawn or imported is.
    NewContour.Clear();
    for (const TTrueTypePoint& p : c) NewContour.Add(p.X, p.Y, p.OnCurve);
    block.Contours.emplace_back();
    for (int i = 0; i < NewContour.Count(); ++i)
      block.Contours.back().push_back({uint8_t(NewContour[i].OnCurve ? 1 : 0), NewContour[i].X, NewContour[i].Y});
    total += static_cast<int64_t>(c.size());
  }
  NewContour.Clear();
  if (block.Contours.empty()) return {};
  // The limit is checked before the selection or the step changes.
  if (total > ContourBlockMaxPoints) throw ERangeError("the glyph would hold more than 65535 points");
  SelectedContours.Clear();
  TStep step(*this, stepName);
  return DoAppendContours(block, 1.0);
}

// ---- New contour tool ----

void TGlyphEditModel::StartNewContour() {
  NewContour.Clear();
  SelectedContours.Clear();
  // While the tool is drawing, AddNewContourPoint collects points; ApplyNewContour or
  // CancelNewContour ends it.
  FDrawing = true;
  Changed();
}

void TGlyphEditModel::AddNewContourPoint(double x, double y, bool onCurve) {
  // Points are taken only while the tool is drawing.
  if (!FDrawing) return;
  NewContour.Add(x, y, onCurve);
}

void TGlyphEditModel::BackNewContour() { NewContour.Delete(NewContour.Count() - 1); }

void TGlyphEditModel::CancelNewContour() {
  NewContour.Clear();
  FDrawing = false;
  Changed();
}

bool TGlyphEditModel::ApplyNewContour() {
  bool added = false;
  // A contour needs at least three points, so fewer are discarded. Either way the tool ends and
  // the view is notified.
  if (FDrawing && NewContour.Count() > 2) {
    TContourBlock block;
    block.UnitsPerEm = 1;
    block.Contours.emplace_back();
    for (int i = 0; i < NewContour.Count(); ++i)
      block.Contours.back().push_back({uint8_t(NewContour[i].OnCurve ? 1 : 0), NewContour[i].X, NewContour[i].Y});
    SelectedContours.Clear();
    TStep step(*this, steps::NewContour);
    DoAppendContours(block, 1.0);
    added = true;
  }
  NewContour.Clear();
  FDrawing = false;
  Changed();
  return added;
}

std::vector<TDevicePoint> TGlyphEditModel::NewContourPreview(const TEditorView& view, TDevicePoint mouse) const {
  // The staged points, followed by the mouse as an on-curve end point, are traced in device pixels
  // as quadratic TrueType outlines are read. Two off-curve points in a row imply an on-curve point
  // midway between them.
  std::vector<TDevicePoint> path;
  if (NewContour.Count() == 0) return path;
  struct TP { TDevicePoint P; bool On; };
  std::vector<TP> seq;
  for (int i = 0; i < NewContour.Count(); ++i)
    seq.push_back({ToDevice(view, NewContour[i].X, NewContour[i].Y), NewContour[i].OnCurve});
  seq.push_back({mouse, true});
  auto curve = [&](TDevicePoint p0, TDevicePoint p1, TDevicePoint p2) {
    // m is the curve's point at t 0.5. Four times its distance from the control point, plus one,
    // sets the segment count, capped at 1000. p0 (0,0), p1 (8,0), p2 (8,8) give m (6,2), distance
    // 2.83, and 12 segments.
    const double mx = 0.25 * p0.X + 0.5 * p1.X + 0.25 * p2.X, my = 0.25 * p0.Y + 0.5 * p1.Y + 0.25 * p2.Y;
    int64_t steps = Nearest(4.0 * std::hypot(NearestD(mx) - p1.X, NearestD(my) - p1.Y));
    if (steps == 0) steps = 1;
    steps = std::min<int64_t>(steps + 1, 1000);
    for (int64_t k = 1; k <= steps; ++k) {
      // k starts at 1, so the curve's start point, already on the path, is not added twice.
      const double t = double(k) / double(steps), u = 1 - t;
      path.push_back({static_cast<int32_t>(Nearest(u * u * p0.X + 2 * t * u * p1.X + t * t * p2.X)),
                      static_cast<int32_t>(Nearest(u * u * p0.Y + 2 * t * u * p1.Y + t * t * p2.Y))});
    }
  };
  TDevicePoint current = seq[0].P;
  path.push_back(current);
  std::optional<TDevicePoint> control;
  for (size_t i = 1; i < seq.size(); ++i) {
    if (!seq[i].On) {
      if (control) {
        // The implied on-curve point between two control points ends one curve and starts the
        // next.
        const TDevicePoint mid{static_cast<int32_t>(Nearest((double(control->X) + seq[i].P.X) / 2)),
                               static_cast<int32_t>(Nearest((double(control->Y) + seq[i].P.Y) / 2))};
        curve(current, *control, mid);
        current = mid;
      }
      control = seq[i].P;
      continue;
    }
    // The mouse entry is always on-curve, so a pending control point is always closed there. The
    // path is not closed back to its start.
    if (control) curve(current, *control, seq[i].P);
    else path.push_back(seq[i].P);
    control.reset();
    current = seq[i].P;
  }
  return path;
}

// ---- Metric lines ----

void TGlyphEditModel::DoSetMetrics(int32_t advance, int32_t lsb) {
  // Nothing happens without an hmtx entry for the glyph. Otherwise the old pair is filed, and
  // replaying it sets that pair back and files the present one.
  if (!FFont.Table<TFThmtx>() || FGlyph > FFont.Table<TFThmtx>()->Count()) return;
  const THorMetric old = FFont.Table<TFThmtx>()->GetMetrics(FGlyph);
  FEngine->AddUndo(Pack(int32_t{old.AdvanceWidth}, int32_t{old.LeftSideBearing}), {}, {},
                   [this](TByteSpan b1, TByteSpan, TByteSpan) {
                     size_t at = 0;
                     const int32_t a = Unpack<int32_t>(b1, at), l = Unpack<int32_t>(b1, at);
                     DoSetMetrics(a, l);
                   });
  // The advance must fit 16 bits unsigned and the lsb 16 bits signed.
  FFont.Table<TFThmtx>()->SetMetrics(FGlyph, {Checked<uint16_t>(advance), Checked<int16_t>(lsb)});
  Changed();
}

void TGlyphEditModel::MoveOrigin(int32_t b) {
  if (!FFont.Table<TFThmtx>() || FGlyph > FFont.Table<TFThmtx>()->Count()) return;
  const int32_t origin = OriginLineX(), advanceLine = AdvanceLineX();
  // The origin cannot pass the advance line: the width would be negative.
  b = std::min(b, advanceLine);
  if (b == origin) return;
  std::vector<uint16_t> all;
  for (int c = 1; c <= ContourCount(); ++c) all.push_back(static_cast<uint16_t>(c));
  TStep step(*this, steps::MoveOrigin);
  // With b 0 or no contours, nothing moves and only the metrics change.
  if (b != 0 && !all.empty()) DoTranslateContours(-double(b), 0.0, all, false);
  DoSetMetrics(advanceLine - b, MinNearestX(Glyph().Points));
}

void TGlyphEditModel::SetLeftSideBearing(int32_t lsb) {
  if (ContourCount() == 0) return;
  // A wanted lsb is turned into an origin position: leftmost x 50 and lsb 20 wanted gives b 30.
  MoveOrigin(Checked<int32_t>(int64_t{MinNearestX(Glyph().Points)} - lsb));
}

void TGlyphEditModel::MoveAdvance(int32_t b) {
  if (!FFont.Table<TFThmtx>() || FGlyph > FFont.Table<TFThmtx>()->Count()) return;
  // The width cannot go below 0 when b lies left of the origin.
  const int32_t width = std::max(0, b - OriginLineX());
  if (width == AdvanceWidth()) return;
  // An advance change keeps the instructions, so the step does not drop them.
  TStep step(*this, steps::MoveAdvance, false);
  DoSetMetrics(width, LeftSideBearing());
}

// ---- Undo, closing, previews ----

bool TGlyphEditModel::Undo() { return RunEngine(&TkelUndoRedoRepeat::Undo); }
bool TGlyphEditModel::Redo() { return RunEngine(&TkelUndoRedoRepeat::Redo); }
bool TGlyphEditModel::Repeat() { return RunEngine(&TkelUndoRedoRepeat::Repeat); }

bool TGlyphEditModel::RunEngine(bool (TkelUndoRedoRepeat::*command)()) {
  // Repaints are held for the whole command, and FontEdited is reported only when the command did
  // something. Changed and UnlockRepaint run on both paths, so the view is told once and the hold
  // is released even when a replayed record throws.
  LockRepaint();
  bool done = false;
  try {
    done = ((*FEngine).*command)();
    if (done) FontEdited();
  } catch (...) {
    Changed();
    UnlockRepaint();
    throw;
  }
  Changed();
  UnlockRepaint();
  return done;
}

bool TGlyphEditModel::CloseGlyph() {
  FDrawing = false;
  NewContour.Clear();
  TFTglyf& glyf = *FFont.Table<TFTglyf>();
  // Only a simple glyph left with no contours is made empty; true tells the caller that it was.
  if (glyf.GlyphKind(FGlyph) != TGlyphKind::Simple || !glyf.Simple(FGlyph).EndPoints.empty()) return false;
  glyf.MakeEmpty(FGlyph);
  return true;
}

std::vector<TGlyphPoint> TGlyphEditModel::PreviewMovedContours(double dx, double dy) const {
  // A copy of the points, moved as DoTranslateContours would move them, for drawing a drag before
  // it is committed; the glyph is untouched.
  std::vector<TGlyphPoint> pts = Glyph().Points;
  for (uint16_t p : ContourPointNumbers(SelectedContours.Items())) {
    pts.at(p - 1u).X += dx;
    pts.at(p - 1u).Y -= dy;
  }
  return pts;
}

std::vector<TGlyphPoint> TGlyphEditModel::PreviewMovedPoints(double dx, double dy) const {
  // Point moves are previewed the same way, on a copy.
  std::vector<TGlyphPoint> pts = Glyph().Points;
  for (uint16_t p : SelectedPoints.Items()) {
    pts.at(p - 1u).X += dx;
    pts.at(p - 1u).Y -= dy;
  }
  return pts;
}

}  // namespace cvl
