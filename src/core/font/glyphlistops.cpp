// Font-wide glyph operations: inserting, deleting and clearing glyphs so that every table
// stays consistent (glyph list, maxp, hmtx, cmap, post, kern, component references, the raw
// per-glyph tables and the layout tables), each as one step of the font's undo engine.
//
// Undo records are small and local: a deletion's record holds, for each deleted glyph, that
// glyph, its metrics, its PostScript name, its character mappings, its kerning pairs and the
// composite glyphs that lost components because of it; an insertion's record holds the new
// glyphs' indices only. The raw tables renumbered as a whole (the per-glyph tables and the
// layout tables the operation changed) are kept as they were. Undoing a deletion puts all of
// that back, so a history undone to its start gives the font it began with.
//
// Inserting and deleting renumber the layout tables with one glyph index map for the whole
// operation, worked out before anything changes: a table that cannot take it refuses the
// operation, so a refused operation leaves the font as it was. Clearing and pasting glyphs
// keep every glyph's number and leave the layout tables alone.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/numeric.h"
#include "font/tables/cmap.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/hmtx.h"
#include "font/tables/kern.h"
#include "font/tables/maxp.h"
#include "font/tables/post.h"
#include "font/tables/rawglyphs.h"
#include "font/tables/rawlayout.h"
#include "undo/kelundoredorepeat.h"
#include "variations/fontgvar.h"

namespace cvl {

namespace {

constexpr int MaxGlyphs = 65535;
constexpr uint16_t MaxKernLeft = 32767;

// ---- Record encoding ---------------------------------------------------------------------

class TRecWriter {
public:
  void U8(uint8_t v) { W.U8(v); }
  void U16(uint16_t v) { W.U16(v); }
  void S16(int16_t v) { W.S16(v); }
  void U32(uint32_t v) { W.U32(v); }
  void S32(int32_t v) { W.S32(v); }
  void F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    W.U32(uint32_t(bits >> 32));
    W.U32(uint32_t(bits));
  }
  void Bytes(TByteSpan b) {
    W.U32(Checked<uint32_t>(b.size()));
    W.Bytes(b);
  }
  void Text(const std::string& s) {
    Bytes(TByteSpan(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  }
  TBytes Take() { return W.Take(); }

private:
  TByteWriter W;
};

class TRecReader {
public:
  explicit TRecReader(TByteSpan b) : R(b) {}
  uint8_t U8() { return R.U8(); }
  uint16_t U16() { return R.U16(); }
  int16_t S16() { return R.S16(); }
  uint32_t U32() { return R.U32(); }
  int32_t S32() { return R.S32(); }
  double F64() {
    uint64_t bits = uint64_t(R.U32()) << 32;
    bits |= R.U32();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  TBytes Bytes() {
    uint32_t n = R.U32();
    TByteSpan s = R.Bytes(n);
    return TBytes(s.begin(), s.end());
  }
  std::string Text() {
    TBytes b = Bytes();
    return std::string(b.begin(), b.end());
  }

private:
  TByteReader R;
};

void WriteEntry(TRecWriter& w, const TGlyphEntry& e) {
  w.S16(int16_t(e.Kind));
  w.U8(e.Selected ? 1 : 0);
  w.U8(e.Simple ? 1 : 0);
  w.U8(e.Composite ? 1 : 0);
  if (e.Simple) {
    const TGlyphSimpleData& s = *e.Simple;
    w.S16(s.NumberOfContours);
    w.S32(s.NumberOfPoints);
    w.U16(s.InstructionLength);
    w.F64(s.XMin), w.F64(s.YMin), w.F64(s.XMax), w.F64(s.YMax);
    w.U32(Checked<uint32_t>(s.Points.size()));
    for (const TGlyphPoint& p : s.Points) {
      w.U8(p.OnCurve);
      w.F64(p.X);
      w.F64(p.Y);
    }
    w.U32(Checked<uint32_t>(s.EndPoints.size()));
    for (uint16_t v : s.EndPoints) w.U16(v);
    w.Bytes(s.Instructions);
    w.U8(s.OverlapSimple ? 1 : 0);
  }
  if (e.Composite) {
    const TGlyphCompositeData& c = *e.Composite;
    w.U16(c.InstructionLength);
    w.Bytes(c.Instructions);
    w.F64(c.XMin), w.F64(c.YMin), w.F64(c.XMax), w.F64(c.YMax);
    w.U32(Checked<uint32_t>(c.Components.size()));
    for (const TGlyphComponent& k : c.Components) {
      w.U16(k.GlyphIndex);
      w.S16(k.DX);
      w.S16(k.DY);
      w.F64(k.XScale), w.F64(k.YScale), w.F64(k.Scale01), w.F64(k.Scale10);
      w.S16(k.Point1);
      w.S16(k.Point2);
      w.U8(uint8_t((k.ArgsAreXYValues ? 1 : 0) | (k.RoundXYToGrid ? 2 : 0) | (k.ReservedBit4 ? 4 : 0) |
                   (k.HasTwoByTwo ? 8 : 0) | (k.UseMyMetrics ? 16 : 0)));
      w.U16(k.OtherFlags);
    }
    // What the composite's metrics were read as, so that a restored composite keeps its entry.
    w.U8(c.MetricsAsRead ? 1 : 0);
    if (c.MetricsAsRead) {
      const TMetricsAsRead& m = *c.MetricsAsRead;
      w.S32(m.Component);
      w.U16(m.AdvanceWidth);
      w.S16(m.LeftSideBearing);
      w.S32(m.XMin);
      w.U16(m.SourceAdvanceWidth);
      w.S16(m.SourceLeftSideBearing);
      w.S32(m.SourceXMin);
    }
  }
}

TGlyphEntry ReadEntry(TRecReader& r) {
  TGlyphEntry e;
  e.Kind = GlyphKindOfValue(r.S16());
  e.Selected = r.U8() != 0;
  bool hasSimple = r.U8() != 0;
  bool hasComposite = r.U8() != 0;
  if (hasSimple) {
    auto s = std::make_unique<TGlyphSimpleData>();
    s->NumberOfContours = r.S16();
    s->NumberOfPoints = r.S32();
    s->InstructionLength = r.U16();
    s->XMin = r.F64(), s->YMin = r.F64(), s->XMax = r.F64(), s->YMax = r.F64();
    s->Points.resize(r.U32());
    for (TGlyphPoint& p : s->Points) {
      p.OnCurve = r.U8();
      p.X = r.F64();
      p.Y = r.F64();
    }
    s->EndPoints.resize(r.U32());
    for (uint16_t& v : s->EndPoints) v = r.U16();
    s->Instructions = r.Bytes();
    s->OverlapSimple = r.U8() != 0;
    e.Simple = std::move(s);
  }
  if (hasComposite) {
    auto c = std::make_unique<TGlyphCompositeData>();
    c->InstructionLength = r.U16();
    c->Instructions = r.Bytes();
    c->XMin = r.F64(), c->YMin = r.F64(), c->XMax = r.F64(), c->YMax = r.F64();
    c->Components.resize(r.U32());
    for (TGlyphComponent& k : c->Components) {
      k.GlyphIndex = r.U16();
      k.DX = r.S16();
      k.DY = r.S16();
      k.XScale = r.F64(), k.YScale = r.F64(), k.Scale01 = r.F64(), k.Scale10 = r.F64();
      k.Point1 = r.S16();
      k.Point2 = r.S16();
      uint8_t f = r.U8();
      k.ArgsAreXYValues = f & 1;
      k.RoundXYToGrid = f & 2;
      k.ReservedBit4 = f & 4;
      k.HasTwoByTwo = f & 8;
      k.UseMyMetrics = f & 16;
      k.OtherFlags = r.U16();
    }
    if (r.U8() != 0) {
      TMetricsAsRead m;
      m.Component = r.S32();
      m.AdvanceWidth = r.U16();
      m.LeftSideBearing = r.S16();
      m.XMin = r.S32();
      m.SourceAdvanceWidth = r.U16();
      m.SourceLeftSideBearing = r.S16();
      m.SourceXMin = r.S32();
      c->MetricsAsRead = m;
    }
    e.Composite = std::move(c);
  }
  return e;
}

// ---- What a deleted glyph takes with it ---------------------------------------------------

struct TKernPart {
  uint16_t Position = 0;      // of the subtable, before the deletion
  bool Removed = false;       // the deletion left it without pairs, so it went
  uint16_t Version = 0;       // header of a removed subtable
  uint16_t Coverage = 0;
  std::vector<TcvlKerningPair> Pairs;  // the pairs using the glyph
};

struct TDeletedGlyph {
  uint16_t Index = 0;
  TGlyphEntry Entry;
  bool HasMetric = false;
  THorMetric Metric;
  bool HasName = false;
  TNameFormat2 Name;
  // Character mappings: one by one, or (when a subtable could not take them back one by one,
  // as a byte-per-code subtable that would change its format) the whole table's image.
  bool CmapWhole = false;
  TBytes CmapImage;
  // Codes a byte-per-code subtable did not map: the image writes them as glyph 0, so they
  // are taken out again after the image is read back.
  std::vector<std::pair<uint32_t, uint32_t>> CmapUnmapped;  // pair key, code
  std::vector<std::pair<uint32_t, uint32_t>> Mappings;  // pair key, code
  bool KernRemoved = false;  // the last subtable went, and the table with it
  uint16_t KernVersion = 0;
  std::vector<TKernPart> Kern;
  // Composite glyphs that lose components placing this glyph, as they were before.
  std::vector<std::pair<uint16_t, TGlyphEntry>> Composites;
};

TBytes Encode(const TDeletedGlyph& d) {
  TRecWriter w;
  w.U16(d.Index);
  WriteEntry(w, d.Entry);
  w.U8(d.HasMetric);
  w.U32(d.Metric.Packed());
  w.U8(d.HasName);
  w.U16(d.Name.Index);
  w.Text(d.Name.Name);
  w.U8(d.CmapWhole);
  w.Bytes(d.CmapImage);
  w.U32(Checked<uint32_t>(d.CmapUnmapped.size()));
  for (auto& [key, code] : d.CmapUnmapped) {
    w.U32(key);
    w.U32(code);
  }
  w.U32(Checked<uint32_t>(d.Mappings.size()));
  for (auto& [key, code] : d.Mappings) {
    w.U32(key);
    w.U32(code);
  }
  w.U8(d.KernRemoved);
  w.U16(d.KernVersion);
  w.U32(Checked<uint32_t>(d.Kern.size()));
  for (const TKernPart& k : d.Kern) {
    w.U16(k.Position);
    w.U8(k.Removed);
    w.U16(k.Version);
    w.U16(k.Coverage);
    w.U32(Checked<uint32_t>(k.Pairs.size()));
    for (const TcvlKerningPair& p : k.Pairs) {
      w.U16(p.Left);
      w.U16(p.Right);
      w.S16(p.Value);
    }
  }
  w.U32(Checked<uint32_t>(d.Composites.size()));
  for (auto& [index, entry] : d.Composites) {
    w.U16(index);
    WriteEntry(w, entry);
  }
  return w.Take();
}

TDeletedGlyph Decode(TByteSpan b) {
  TRecReader r(b);
  TDeletedGlyph d;
  d.Index = r.U16();
  d.Entry = ReadEntry(r);
  d.HasMetric = r.U8();
  d.Metric = THorMetric::FromPacked(r.U32());
  d.HasName = r.U8();
  d.Name.Index = r.U16();
  d.Name.Name = r.Text();
  d.CmapWhole = r.U8();
  d.CmapImage = r.Bytes();
  d.CmapUnmapped.resize(r.U32());
  for (auto& [key, code] : d.CmapUnmapped) {
    key = r.U32();
    code = r.U32();
  }
  d.Mappings.resize(r.U32());
  for (auto& [key, code] : d.Mappings) {
    key = r.U32();
    code = r.U32();
  }
  d.KernRemoved = r.U8();
  d.KernVersion = r.U16();
  d.Kern.resize(r.U32());
  for (TKernPart& k : d.Kern) {
    k.Position = r.U16();
    k.Removed = r.U8();
    k.Version = r.U16();
    k.Coverage = r.U16();
    k.Pairs.resize(r.U32());
    for (TcvlKerningPair& p : k.Pairs) {
      p.Left = r.U16();
      p.Right = r.U16();
      p.Value = r.S16();
    }
  }
  d.Composites.resize(r.U32());
  for (auto& [index, entry] : d.Composites) {
    index = r.U16();
    entry = ReadEntry(r);
  }
  return d;
}


// ---- Table work on glyphs ------------------------------------------------------------------
//
// Component references are renumbered once per operation, not once per glyph: a pass over
// every composite glyph per deleted glyph would make deleting a thousand glyphs of a large
// CJK font take seconds. While a batch runs, the components keep the numbering the batch
// started from (for a deletion, which visits glyphs from the highest index down, that is
// also the index each visited glyph has); every other table is renumbered glyph by glyph.

// Everything the deletion of glyph index g will take away, read before anything changes.
// composites: positions of the composite glyphs that lose components placing g.
TDeletedGlyph SnapshotGlyph(const TFTfont& font, uint16_t g, const std::vector<uint16_t>& composites) {
  TDeletedGlyph d;
  const TFTglyf& glyf = *font.Table<TFTglyf>();
  const int n = g + 1;
  d.Index = g;
  d.Entry = glyf.Entry(n);
  if (const TFThmtx* hmtx = font.Table<TFThmtx>(); hmtx && n <= hmtx->Count()) {
    d.HasMetric = true;
    d.Metric = hmtx->GetMetrics(n);
  }
  if (const TFTpost* post = font.Table<TFTpost>(); post && post->IsFormat2() && n <= post->NameCount()) {
    d.HasName = true;
    d.Name = post->Names[g];
  }
  if (const TFTcmap* cmap = font.Table<TFTcmap>()) {
    const auto& subs = cmap->Subtables();
    // Subtables held as bytes give a deleted glyph's codes back only through the image.
    d.CmapWhole = cmap->RawSubtablesUse(g);
    for (size_t s = 0; s < subs.size() && !d.CmapWhole; ++s) {
      const TCmapSubtable& sub = subs[s];
      for (const TCmapMapping& m : sub.Mappings) {
        if (m.Glyph != g) continue;
        // AddMapping cannot give these back exactly: a byte-per-code subtable would turn
        // into format 4, a second subtable of one pair is not reachable by its key.
        bool oneByOne = sub.Format != 0 && !(sub.PlatformID == 1 && (m.Code > 255 || g > 255)) &&
                        cmap->FindSubtable(sub.PlatformID, sub.EncodingID) == int(s) + 1;
        if (!oneByOne) {
          d.CmapWhole = true;
          break;
        }
        d.Mappings.emplace_back(sub.PairKey(), m.Code);
      }
    }
    if (d.CmapWhole) {
      d.Mappings.clear();
      d.CmapImage = cmap->Serialize();
      for (const TCmapSubtable& sub : subs) {
        if (sub.Format != 0) continue;
        size_t at = 0;
        for (uint32_t code = 0; code < 256; ++code) {
          while (at < sub.Mappings.size() && sub.Mappings[at].Code < code) ++at;
          if (at == sub.Mappings.size() || sub.Mappings[at].Code != code) d.CmapUnmapped.emplace_back(sub.PairKey(), code);
        }
      }
    }
  }
  if (const TFTkern* kern = font.Table<TFTkern>()) {
    int removed = 0;
    for (int s = 0; s < kern->SubtableCount(); ++s) {
      const TKerningSubTable& sub = kern->Subtable(s);
      TKernPart part;
      part.Position = static_cast<uint16_t>(s);
      for (const TcvlKerningPair& p : sub.Pairs())
        if (p.Left == g || p.Right == g) part.Pairs.push_back(p);
      part.Removed = int(part.Pairs.size()) == sub.PairCount();
      if (part.Removed) {
        ++removed;
        part.Version = sub.version;
        part.Coverage = sub.Coverage();
      }
      if (part.Removed || !part.Pairs.empty()) d.Kern.push_back(std::move(part));
    }
    d.KernRemoved = removed == kern->SubtableCount();
    d.KernVersion = kern->version;
  }
  for (uint16_t m : composites) d.Composites.emplace_back(m, glyf.Entry(m + 1));
  return d;
}

// Inserts a copy of sub at a position of the kern table (the table itself only appends).
void InsertKernSubtable(TFTkern& kern, int position, const TKerningSubTable& sub) {
  position = std::clamp(position, 0, kern.SubtableCount());
  std::vector<TKerningSubTable> tail;
  for (int i = position; i < kern.SubtableCount(); ++i) tail.push_back(kern.Subtable(i));
  for (int i = kern.SubtableCount() - 1; i >= position; --i) kern.DeleteSubtable(i);
  kern.AddSubtable(sub);
  for (const TKerningSubTable& t : tail) kern.AddSubtable(t);
}

// Applies map to every component of every composite glyph (map[i] is the new index of i).
void RemapComponents(TFTglyf& glyf, const std::vector<uint16_t>& map) {
  for (int n = 1; n <= glyf.Count(); ++n) {
    TGlyphEntry& e = glyf.Entry(n);
    if (!e.Composite) continue;
    for (TGlyphComponent& c : e.Composite->Components)
      if (c.GlyphIndex < map.size()) c.GlyphIndex = map[c.GlyphIndex];
  }
}

// Deletes glyphs one by one, highest index first. Components keep the numbering the batch
// started from until Finish renumbers them once.
class TDeleteBatch {
public:
  // glyphs: the glyph indices the batch may delete; only their users are looked up.
  TDeleteBatch(TFTfont& font, const std::vector<uint16_t>& glyphs) : FFont(font), FGlyf(*font.Table<TFTglyf>()) {
    const int count = FGlyf.Count();
    FDeleted.assign(size_t(count), false);
    FSlot.assign(size_t(count), -1);
    for (uint16_t g : glyphs)
      if (g < count && FSlot[g] < 0) {
        FSlot[g] = int32_t(FUsedBy.size());
        FUsedBy.emplace_back();
      }
    for (int n = 1; n <= count; ++n) {
      const TGlyphEntry& e = FGlyf.Entry(n);
      if (e.Kind != TGlyphKind::Composite || !e.Composite) continue;
      for (const TGlyphComponent& c : e.Composite->Components) {
        if (c.GlyphIndex >= count || FSlot[c.GlyphIndex] < 0) continue;
        std::vector<uint16_t>& users = FUsedBy[size_t(FSlot[c.GlyphIndex])];
        if (users.empty() || users.back() != n - 1) users.push_back(static_cast<uint16_t>(n - 1));
      }
    }
  }

  // Positions (now) of the composite glyphs that still place glyph index g.
  std::vector<uint16_t> UsersOf(uint16_t g) const {
    std::vector<uint16_t> users;
    if (g >= FSlot.size() || FSlot[g] < 0) throw ERangeError("glyph " + std::to_string(g + 1) + " is not one the batch deletes");
    for (uint16_t m : FUsedBy[size_t(FSlot[g])]) {
      if (FDeleted[m]) continue;
      uint16_t at = Position(m);
      const TGlyphEntry& e = FGlyf.Entry(at + 1);
      if (e.Kind != TGlyphKind::Composite || !e.Composite) continue;
      for (const TGlyphComponent& c : e.Composite->Components)
        if (c.GlyphIndex == g) {
          users.push_back(at);
          break;
        }
    }
    return users;
  }

  // Deletes glyph index g (below every glyph deleted so far) from every table; its record
  // (in the batch's numbering) goes to Records.
  void DeleteOne(uint16_t g) {
    if (!FOrder.empty() && g >= FOrder.back()) throw ERangeError("glyphs are deleted from the highest index down");
    std::vector<uint16_t> composites = UsersOf(g);
    Records.push_back(SnapshotGlyph(FFont, g, composites));
    const int n = g + 1;
    for (uint16_t m : composites) FGlyf.RemoveReferences(g, m + 1);
    RawTablesGlyphDeleted(FFont, g, FFont.GlyphCount());
    if (TFTmaxp* maxp = FFont.Table<TFTmaxp>(); maxp && maxp->numGlyphs > 0) --maxp->numGlyphs;
    FGlyf.DeleteGlyphEntry(n);
    if (TFThmtx* hmtx = FFont.Table<TFThmtx>(); hmtx && n <= hmtx->Count()) hmtx->DeleteMetrics(n);
    if (TFTpost* post = FFont.Table<TFTpost>()) post->DeleteGlyphName(n);
    FFont.KernGlyphDeleted(static_cast<uint16_t>(n));
    if (TFTcmap* cmap = FFont.Table<TFTcmap>()) cmap->GlyphDeleted(n);
    FDeleted[g] = true;
    FOrder.push_back(g);
  }

  // Renumbers the components for the glyphs that went. Runs once, also after a failure.
  void Finish() {
    if (FFinished) return;
    FFinished = true;
    if (FOrder.empty()) return;
    std::vector<uint16_t> map(FDeleted.size());
    uint32_t gone = 0;
    for (size_t i = 0; i < FDeleted.size(); ++i) {
      map[i] = static_cast<uint16_t>(i - gone);
      if (FDeleted[i]) ++gone;
    }
    RemapComponents(FGlyf, map);
  }

  ~TDeleteBatch() { Finish(); }

  std::vector<TDeletedGlyph> Records;

private:
  // Where glyph index m of the batch's numbering is now: minus the deleted glyphs below it.
  uint16_t Position(uint16_t m) const {
    // FOrder is descending; count its entries below m.
    auto below = FOrder.end() - std::lower_bound(FOrder.begin(), FOrder.end(), m, std::greater<uint16_t>());
    return static_cast<uint16_t>(m - below);
  }

  TFTfont& FFont;
  TFTglyf& FGlyf;
  std::vector<bool> FDeleted;
  std::vector<int32_t> FSlot;                  // glyph -> its entry in FUsedBy, -1 for none
  std::vector<std::vector<uint16_t>> FUsedBy;  // composites placing the glyph (batch numbering)
  std::vector<uint16_t> FOrder;                // deleted glyph indices, descending
  bool FFinished = false;
};

// Puts deleted glyphs back, the reverse of a TDeleteBatch: records in deletion order.
void RestoreGlyphs(TFTfont& font, const std::vector<TDeletedGlyph>& records) {
  if (records.empty()) return;
  TFTglyf& glyf = *font.Table<TFTglyf>();
  // Components back to the numbering the deletion started from: the remaining glyphs fill
  // the places the deleted ones leave free.
  const size_t total = size_t(glyf.Count()) + records.size();
  if (total > size_t(MaxGlyphs)) throw ERangeError("undo: the font would hold more than 65535 glyphs");
  std::vector<bool> restored(total, false);
  for (const TDeletedGlyph& d : records) {
    if (d.Index >= total || restored[d.Index]) throw ERangeError("undo: damaged glyph deletion record");
    restored[d.Index] = true;
  }
  std::vector<uint16_t> map;
  map.reserve(size_t(glyf.Count()));
  for (size_t i = 0; i < total; ++i)
    if (!restored[i]) map.push_back(static_cast<uint16_t>(i));
  RemapComponents(glyf, map);

  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const TDeletedGlyph& d = *it;
    const uint16_t g = d.Index;
    const int n = g + 1;
    RawTablesGlyphInserted(font, g, font.GlyphCount());
    if (TFTmaxp* maxp = font.Table<TFTmaxp>()) maxp->numGlyphs = Checked<uint16_t>(maxp->numGlyphs + 1);
    glyf.InsertGlyphEntry(n, TGlyphKind::Empty);
    glyf.Entry(n) = d.Entry;
    if (TFThmtx* hmtx = font.Table<TFThmtx>(); hmtx && d.HasMetric)
      hmtx->InsertMetrics(std::min(n, hmtx->Count() + 1), d.Metric);
    if (TFTpost* post = font.Table<TFTpost>(); post && d.HasName) post->InsertGlyphName(n, d.Name);

    if (d.KernRemoved && !font.HasTable<TFTkern>()) {
      auto kern = std::make_unique<TFTkern>();
      kern->version = d.KernVersion;
      font.SetTable(std::move(kern));
      font.CountAddedTable();
    }
    if (TFTkern* kern = font.Table<TFTkern>()) {
      kern->GlyphInserted(n);
      for (const TKernPart& part : d.Kern) {
        if (part.Removed) {
          TKerningSubTable sub;
          sub.version = part.Version;
          sub.SetCoverage(part.Coverage);
          InsertKernSubtable(*kern, part.Position, sub);
        }
        if (kern->SubtableCount() == 0) kern->AddSubtable();
        TKerningSubTable& sub = kern->Subtable(std::min<int>(part.Position, kern->SubtableCount() - 1));
        for (const TcvlKerningPair& p : part.Pairs) sub.AddPair(p);
      }
    }

    if (d.CmapWhole) {
      auto cmap = std::make_unique<TFTcmap>();
      if (!cmap->Load(d.CmapImage)) throw ERangeError("undo: the stored character map could not be read");
      for (auto& [key, code] : d.CmapUnmapped) cmap->DeleteMapping(key, code);
      font.SetTable(std::move(cmap));
    } else if (TFTcmap* cmap = font.Table<TFTcmap>()) {
      cmap->GlyphInserted(n);
      for (auto& [key, code] : d.Mappings) cmap->AddMapping(key, code, g);
    }

    for (auto& [m, entry] : d.Composites)
      if (m < glyf.Count()) glyf.Entry(m + 1) = entry;
  }
}

TBytes EncodeRecords(const std::vector<TDeletedGlyph>& records) {
  TRecWriter w;
  w.U32(Checked<uint32_t>(records.size()));
  for (const TDeletedGlyph& d : records) w.Bytes(Encode(d));
  return w.Take();
}

std::vector<TDeletedGlyph> DecodeRecords(TByteSpan b) {
  TRecReader r(b);
  std::vector<TDeletedGlyph> records(r.U32());
  for (TDeletedGlyph& d : records) d = Decode(r.Bytes());
  return records;
}

TBytes EncodeIndices(const std::vector<uint16_t>& indices) {
  TRecWriter w;
  w.U32(Checked<uint32_t>(indices.size()));
  for (uint16_t g : indices) w.U16(g);
  return w.Take();
}

std::vector<uint16_t> DecodeIndices(TByteSpan b) {
  TRecReader r(b);
  std::vector<uint16_t> indices(r.U32());
  for (uint16_t& g : indices) g = r.U16();
  return indices;
}

// ---- Undo callbacks ------------------------------------------------------------------------
// Each stores its inverse first, then changes the font.

TUndoCallback DeleteAgainCallback(TFTfont* font);

// Buffer 1: the records of a deletion, in deletion order. Puts the glyphs back.
TUndoCallback RestoreCallback(TFTfont* font) {
  return [font](TByteSpan b1, TByteSpan, TByteSpan) {
    std::vector<TDeletedGlyph> records = DecodeRecords(b1);
    std::vector<uint16_t> indices;
    for (const TDeletedGlyph& d : records) indices.push_back(d.Index);
    TBytes inverse = EncodeIndices(indices);
    font->UndoEngine->AddUndo(inverse, {}, {}, DeleteAgainCallback(font));
    RestoreGlyphs(*font, records);
  };
}

// Buffer 1: glyph indices, descending. Deletes those glyphs (and references to them) again.
TUndoCallback DeleteAgainCallback(TFTfont* font) {
  return [font](TByteSpan b1, TByteSpan, TByteSpan) {
    std::vector<uint16_t> indices = DecodeIndices(b1);
    for (size_t i = 0; i < indices.size(); ++i)
      if (indices[i] >= font->Table<TFTglyf>()->Count() || (i > 0 && indices[i] >= indices[i - 1]))
        throw ERangeError("undo: damaged glyph list");
    TDeleteBatch batch(*font, indices);
    // The inverse goes in even when a table fails halfway, so what was deleted can come back.
    try {
      for (uint16_t g : indices) batch.DeleteOne(g);
    } catch (...) {
      batch.Finish();
      TBytes inverse = EncodeRecords(batch.Records);
      font->UndoEngine->AddUndo(inverse, {}, {}, RestoreCallback(font));
      throw;
    }
    batch.Finish();
    TBytes inverse = EncodeRecords(batch.Records);
    font->UndoEngine->AddUndo(inverse, {}, {}, RestoreCallback(font));
  };
}

// Buffer 1: a glyph index and an encoded entry. Swaps the entry in.
TUndoCallback SwapEntryCallback(TFTfont* font) {
  return [font](TByteSpan b1, TByteSpan, TByteSpan) {
    TRecReader r(b1);
    uint16_t g = r.U16();
    TGlyphEntry entry = ReadEntry(r);
    TFTglyf& glyf = *font->Table<TFTglyf>();
    if (g >= glyf.Count()) throw ERangeError("undo: glyph " + std::to_string(g + 1) + " is not in the font");
    TRecWriter w;
    w.U16(g);
    WriteEntry(w, glyf.Entry(g + 1));
    TBytes inverse = w.Take();
    font->UndoEngine->AddUndo(inverse, {}, {}, SwapEntryCallback(font));
    glyf.Entry(g + 1) = std::move(entry);
  };
}

// The selection as runs of glyph numbers (first, length): a whole-font selection is one run.
TBytes EncodeSelection(const TFTglyf& glyf) {
  TRecWriter w;
  std::vector<int> sel = glyf.SelectedGlyphs();
  std::vector<std::pair<int, int>> runs;
  for (int n : sel) {
    if (!runs.empty() && runs.back().first + runs.back().second == n)
      ++runs.back().second;
    else
      runs.emplace_back(n, 1);
  }
  w.U32(Checked<uint32_t>(runs.size()));
  for (auto& [first, length] : runs) {
    w.U32(uint32_t(first));
    w.U32(uint32_t(length));
  }
  return w.Take();
}

std::vector<int> DecodeSelection(TByteSpan b, int count) {
  TRecReader r(b);
  std::vector<int> sel;
  uint32_t runs = r.U32();
  for (uint32_t i = 0; i < runs; ++i) {
    int first = int(r.U32());
    int length = int(r.U32());
    for (int n = first; n < first + length && n <= count; ++n) sel.push_back(n);
  }
  return sel;
}

// Buffer 1: a selection. Played last when its step is undone, so it brings back the selection
// the operation began with; played first on redo, before the operation selects anew.
TUndoCallback SelectionCallback(TFTfont* font) {
  return [font](TByteSpan b1, TByteSpan, TByteSpan) {
    TFTglyf& glyf = *font->Table<TFTglyf>();
    TBytes inverse = EncodeSelection(glyf);
    font->UndoEngine->AddUndo(inverse, {}, {}, SelectionCallback(font));
    glyf.SetSelection(DecodeSelection(b1, glyf.Count()));
  };
}

void StoreSelection(TFTfont& font) {
  TBytes sel = EncodeSelection(*font.Table<TFTglyf>());
  font.UndoEngine->AddUndo(sel, {}, {}, SelectionCallback(&font));
}

// ---- Tables renumbered as a whole --------------------------------------------------------------
// The raw per-glyph tables, the layout tables an operation changes (and the cmap, when
// subtables that cannot follow are dropped) are stored whole before the operation changes
// them. Stored first in the step, the image is played last on undo and gives back exactly the
// tables the step began with; its inverse, played first on redo, puts back the tables as they
// were before the operation ran again. The glyph records played in between (deleting or
// restoring glyphs) renumber the per-glyph tables again but leave the layout tables alone:
// a deletion drops layout rules that no renumbering could bring back, so their bytes come
// back from the images only.

TBytes EncodeTableImages(const TFTfont& font, const std::vector<std::string>& tags, bool withCmap) {
  TRecWriter w;
  std::vector<std::pair<std::string, TByteSpan>> images;
  for (const std::string& tag : tags)
    if (const TFTunknown* t = font.RawTable(tag)) images.emplace_back(tag, t->Data);
  TBytes cmap;
  if (withCmap && font.Table<TFTcmap>()) {
    cmap = font.Table<TFTcmap>()->Serialize();
    images.emplace_back("cmap", cmap);
  }
  w.U32(Checked<uint32_t>(images.size()));
  for (auto& [tag, data] : images) {
    w.Text(tag);
    w.Bytes(data);
  }
  return w.Take();
}

TUndoCallback TableImagesCallback(TFTfont* font) {
  return [font](TByteSpan b1, TByteSpan, TByteSpan) {
    TRecReader r(b1);
    std::vector<std::pair<std::string, TBytes>> images(r.U32());
    std::vector<std::string> tags;
    bool withCmap = false;
    for (auto& [tag, data] : images) {
      tag = r.Text();
      data = r.Bytes();
      if (tag == "cmap")
        withCmap = true;
      else
        tags.push_back(tag);
    }
    TBytes inverse = EncodeTableImages(*font, tags, withCmap);
    font->UndoEngine->AddUndo(inverse, {}, {}, TableImagesCallback(font));
    for (auto& [tag, data] : images) {
      if (tag == "cmap") {
        auto cmap = std::make_unique<TFTcmap>();
        if (!cmap->Load(data)) throw ERangeError("undo: the stored character map could not be read");
        font->SetTable(std::move(cmap));
      } else if (TFTunknown* t = font->RawTable(tag)) {
        t->Data = std::move(data);
      }
    }
  };
}

// The tables an operation stores before it changes glyph numbers: the per-glyph tables the
// font has and the layout tables the renumbering changes.
std::vector<std::string> TablesToStore(const TFTfont& font, const TLayoutRenumbering& layout) {
  std::vector<std::string> tags;
  for (const std::string& tag : PerGlyphRawTags())
    if (font.RawTable(tag)) tags.push_back(tag);
  for (const std::string& tag : ChangedLayoutTags(layout)) tags.push_back(tag);
  return tags;
}

// Before glyphs are renumbered: asks about what the operation removes (removedRules, a
// deletion's sentence) and the tables that cannot follow (false when the user declines),
// stores the tables about to change, and drops the cmap subtables that cannot follow.
bool PrepareRenumbering(TFTfont& font, const TLayoutRenumbering& layout, const std::string& removedRules) {
  std::string question = GlyphNumberingQuestion(font, layout.Unread, removedRules);
  if (!question.empty() &&
      font.Prompter->Message(TMsgKind::Confirmation, question, TMsgButtons::OKCancel) != TMsgAnswer::OK)
    return false;
  bool dropCmap = font.Table<TFTcmap>() && !font.Table<TFTcmap>()->UnrenumberableSubtables().empty();
  std::vector<std::string> tags = TablesToStore(font, layout);
  if (dropCmap || !tags.empty()) {
    TBytes images = EncodeTableImages(font, tags, dropCmap);
    font.UndoEngine->AddUndo(images, {}, {}, TableImagesCallback(&font));
  }
  if (dropCmap) font.Table<TFTcmap>()->DropUnrenumberableSubtables();
  return true;
}

// ---- Inserting -------------------------------------------------------------------------------

const char* const InsertTooManyText = "Cannot insert the glyphs: a font holds at most 65535 glyphs.";
const char* const InsertKernText =
    "Cannot insert the glyphs: kerning pairs would refer to glyph indices of 32768 or more.";
const char* const InsertPostText = "Cannot insert the glyphs: PostScript name indices would pass 65535.";
const char* const InsertCmapText =
    "Cannot insert the glyphs: character mappings would refer to glyph indices above 65535.";

// Insertion positions (glyph indices before any insertion), ascending.
std::vector<int> InsertPositions(const TFTglyf& glyf, TInsertMode mode) {
  switch (mode) {
    case TInsertMode::AtTop: return {0};
    case TInsertMode::AfterLast: return {glyf.Count()};
    case TInsertMode::BeforeEachSelected:
    case TInsertMode::AfterEachSelected: {
      std::vector<int> positions;
      for (int n : glyf.SelectedGlyphs()) positions.push_back(mode == TInsertMode::BeforeEachSelected ? n - 1 : n);
      return positions;
    }
  }
  return {};
}

// How far glyph index g moves up when count glyphs go in at each position.
int64_t ShiftOf(const std::vector<int>& positions, int count, int64_t g) {
  auto below = std::upper_bound(positions.begin(), positions.end(), g) - positions.begin();
  return int64_t(below) * count;
}

// The whole insertion is refused before anything changes when a table could not follow it.
const char* InsertRefusal(const TFTfont& font, const std::vector<int>& positions, int count) {
  const TFTglyf& glyf = *font.Table<TFTglyf>();
  int64_t added = int64_t(positions.size()) * count;
  if (glyf.Count() + added > MaxGlyphs || font.GlyphCount() + added > MaxGlyphs) return InsertTooManyText;
  if (const TFTkern* kern = font.Table<TFTkern>()) {
    int64_t maxLeft = -1, maxRight = -1;
    for (int s = 0; s < kern->SubtableCount(); ++s)
      for (const TcvlKerningPair& p : kern->Subtable(s).Pairs()) {
        maxLeft = std::max<int64_t>(maxLeft, p.Left);
        maxRight = std::max<int64_t>(maxRight, p.Right);
      }
    if (maxLeft >= 0 && maxLeft + ShiftOf(positions, count, maxLeft) > MaxKernLeft) return InsertKernText;
    if (maxRight >= 0 && maxRight + ShiftOf(positions, count, maxRight) > 0xFFFF) return InsertKernText;
  }
  if (const TFTcmap* cmap = font.Table<TFTcmap>()) {
    int64_t maxGlyph = -1;
    for (const TCmapSubtable& sub : cmap->Subtables())
      for (const TCmapMapping& m : sub.Mappings) maxGlyph = std::max<int64_t>(maxGlyph, m.Glyph);
    if (maxGlyph >= 0 && maxGlyph + ShiftOf(positions, count, maxGlyph) > 0xFFFF) return InsertCmapText;
  }
  // Custom names are numbered from 258 again on save: their count is what must fit.
  if (const TFTpost* post = font.Table<TFTpost>(); post && post->IsFormat2())
    if (int64_t(post->CustomNameCount()) + added > int64_t(MaxNameIndex) - FirstCustomNameIndex + 1)
      return InsertPostText;
  return nullptr;
}

// One new empty, selected glyph at glyph index g, every table but the components
// renumbered around it (RemapComponents does those once for the whole insertion).
void InsertOneGlyph(TFTfont& font, int g, THorMetric metric) {
  TFTglyf& glyf = *font.Table<TFTglyf>();
  const int n = g + 1;
  glyf.InsertGlyphEntry(n, TGlyphKind::Empty);
  if (TFTcmap* cmap = font.Table<TFTcmap>()) cmap->GlyphInserted(n);
  if (TFTpost* post = font.Table<TFTpost>(); post && post->IsFormat2() && n <= post->NameCount() + 1)
    post->InsertGlyphName(n, TNameFormat2{post->NextCustomIndex(), std::string()});
  RawTablesGlyphInserted(font, static_cast<uint16_t>(g), font.GlyphCount());
  if (TFTmaxp* maxp = font.Table<TFTmaxp>()) maxp->numGlyphs = Checked<uint16_t>(maxp->numGlyphs + 1);
  if (TFThmtx* hmtx = font.Table<TFThmtx>(); hmtx && n <= hmtx->Count() + 1) hmtx->InsertMetrics(n, metric);
  if (TFTkern* kern = font.Table<TFTkern>()) kern->GlyphInserted(n);
}

// Renumbers the components after glyphs went in at the given indices (ascending, in the
// new numbering) and stores the undo record that deletes them again.
void FinishInsertion(TFTfont& font, const std::vector<uint16_t>& inserted, int oldCount) {
  if (inserted.empty()) return;
  std::vector<uint16_t> map;
  map.reserve(size_t(oldCount));
  size_t next = 0;
  for (int i = 0; map.size() < size_t(oldCount); ++i) {
    if (next < inserted.size() && inserted[next] == i)
      ++next;
    else
      map.push_back(static_cast<uint16_t>(i));
  }
  RemapComponents(*font.Table<TFTglyf>(), map);
  std::vector<uint16_t> descending(inserted.rbegin(), inserted.rend());
  TBytes record = EncodeIndices(descending);
  font.UndoEngine->AddUndo(record, {}, {}, DeleteAgainCallback(&font));
}

TUndoCallback InsertRepeatCallback(TFTfont* font);

// The body of InsertGlyphs, run inside an open step or by Repeat.
bool InsertGlyphsBody(TFTfont& font, TInsertMode mode, int count) {
  if (!font.Table<TFTglyf>() || int(mode) < int(TInsertMode::AtTop) || int(mode) > int(TInsertMode::AfterEachSelected) ||
      count < 1)
    return false;
  TFTglyf& glyf = *font.Table<TFTglyf>();
  std::vector<int> positions = InsertPositions(glyf, mode);
  if (positions.empty()) return false;
  if (const char* refusal = InsertRefusal(font, positions, count)) {
    font.Prompter->Message(TMsgKind::Warning, refusal, TMsgButtons::OK);
    return false;
  }
  // The new glyphs' indices, and the one map from old indices to new ones they make.
  const int oldCount = glyf.Count();
  std::vector<uint32_t> newIndices;
  for (size_t i = 0; i < positions.size(); ++i)
    for (int k = 0; k < count; ++k) newIndices.push_back(uint32_t(positions[i] + int(i) * count + k));
  TLayoutRenumbering layout = RenumberLayoutTables(font, TGlyphIndexMap::ForInsertion(uint32_t(oldCount), newIndices));
  // Glyphs added after the last one renumber nothing; anywhere else they move glyphs up.
  const bool renumbers = positions.front() < oldCount;
  if (renumbers) {
    if (!layout.RefusingTable.empty()) {
      font.Prompter->Message(TMsgKind::Warning, LayoutRefusalText(layout, "insert"), TMsgButtons::OK);
      return false;
    }
    if (!PrepareRenumbering(font, layout, "")) return false;
  } else {
    // No glyph changes its number: a layout table that cannot take the new glyphs keeps
    // its bytes and still matches every glyph it names.
    std::vector<std::string> tags = TablesToStore(font, layout);
    if (!tags.empty()) font.UndoEngine->AddUndo(EncodeTableImages(font, tags, false), {}, {}, TableImagesCallback(&font));
  }
  StoreSelection(font);
  glyf.SelectAll(false);
  THorMetric first = font.Table<TFThmtx>() ? font.Table<TFThmtx>()->GetMetrics(1) : THorMetric{};
  std::vector<uint16_t> inserted;
  try {
    for (uint32_t g : newIndices) {
      InsertOneGlyph(font, int(g), first);
      inserted.push_back(static_cast<uint16_t>(g));
    }
  } catch (...) {
    FinishInsertion(font, inserted, oldCount);
    throw;
  }
  FinishInsertion(font, inserted, oldCount);
  ApplyLayoutRenumbering(font, layout);
  TRecWriter w;
  w.U8(static_cast<uint8_t>(mode));
  w.S32(count);
  TBytes params = w.Take();
  font.UndoEngine->AddRepeat(params, {}, {}, InsertRepeatCallback(&font));
  return true;
}

TUndoCallback InsertRepeatCallback(TFTfont* font) {
  return [font](TByteSpan b1, TByteSpan, TByteSpan) {
    TRecReader r(b1);
    const auto mode = TInsertMode(r.U8());
    int count = r.S32();
    InsertGlyphsBody(*font, mode, count);
  };
}

// ---- Deleting --------------------------------------------------------------------------------

enum TDeleteKind { DelEmptyDep, DelEmpty, DelCompositeDep, DelComposite, DelSimpleDep, DelSimple };

const char* const DeleteTexts[] = {
    "Empty glyph(s) with dependancy",     "Empty glyph(s)",   "Composite glyph(s) with dependancy",
    "Composite glyph(s)",                 "Simple glyph(s) with dependancy", "Simple glyph(s)",
};

// The selected glyphs the delete settings let go (glyph indices, highest first), asking
// where a setting says so; an answer holds for the rest of the command. A glyph "with
// users" is one a composite glyph places that is not itself going: the glyphs are decided
// from the highest index down, as they are deleted.
std::vector<uint16_t> ChooseGlyphsToDelete(TFTfont& font, const std::vector<int>& selected, const TDeleteOptions& options) {
  const TFTglyf& glyf = *font.Table<TFTglyf>();
  const int count = glyf.Count();
  // The composites placing each selected glyph.
  std::vector<int32_t> slot(static_cast<size_t>(count), -1);
  std::vector<std::vector<uint16_t>> usedBy;
  for (int n : selected)
    if (n >= 1 && n <= count && slot[size_t(n - 1)] < 0) {
      slot[size_t(n - 1)] = int32_t(usedBy.size());
      usedBy.emplace_back();
    }
  for (int n = 1; n <= count; ++n) {
    const TGlyphEntry& e = glyf.Entry(n);
    if (e.Kind != TGlyphKind::Composite || !e.Composite) continue;
    for (const TGlyphComponent& c : e.Composite->Components) {
      if (c.GlyphIndex >= count || slot[c.GlyphIndex] < 0) continue;
      std::vector<uint16_t>& users = usedBy[size_t(slot[c.GlyphIndex])];
      if (users.empty() || users.back() != n - 1) users.push_back(static_cast<uint16_t>(n - 1));
    }
  }
  TDeletePolicy setting[6];
  setting[DelEmptyDep] = options.EmptyGlyphWithUsers;
  setting[DelEmpty] = options.EmptyGlyph;
  setting[DelCompositeDep] = options.CompositeGlyphWithUsers;
  setting[DelComposite] = options.CompositeGlyph;
  setting[DelSimpleDep] = options.SimpleGlyphWithUsers;
  setting[DelSimple] = options.SimpleGlyph;
  std::vector<bool> going(static_cast<size_t>(count), false);
  std::vector<uint16_t> doomed;
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    const int n = *it;
    if (n < 1 || n > count) continue;
    const uint16_t g = static_cast<uint16_t>(n - 1);
    const TGlyphKind kind = glyf.GlyphKind(n);
    bool used = false;
    for (uint16_t m : usedBy[size_t(slot[g])]) used = used || !going[m];
    TDeleteKind which = kind == TGlyphKind::Empty       ? (used ? DelEmptyDep : DelEmpty)
                        : kind == TGlyphKind::Composite ? (used ? DelCompositeDep : DelComposite)
                                                        : (used ? DelSimpleDep : DelSimple);
    if (setting[which] == TDeletePolicy::Keep) continue;
    if (setting[which] == TDeletePolicy::Ask) {
      TMsgAnswer answer = font.Prompter->Message(TMsgKind::Confirmation, std::string("Delete ") + DeleteTexts[which] + "?",
                                                 TMsgButtons::OKCancel);
      setting[which] = answer == TMsgAnswer::OK ? TDeletePolicy::Delete : TDeletePolicy::Keep;
      if (setting[which] == TDeletePolicy::Keep) continue;
    }
    going[g] = true;
    doomed.push_back(g);
  }
  return doomed;
}

}  // namespace

// ---- The operations ------------------------------------------------------------------------

bool TFTfont::InsertGlyphs(TInsertMode mode, int count) {
  if (!Table<TFTglyf>()) return false;
  TUndoUpdate step(*UndoEngine, "Insert Glyphs");
  return InsertGlyphsBody(*this, mode, count);
}

bool TFTfont::InsertGlyphsInOpenStep(TInsertMode mode, int count) {
  if (!Table<TFTglyf>()) return false;
  return InsertGlyphsBody(*this, mode, count);
}

bool TFTfont::DeleteGlyphs(const TDeleteOptions& options, TLayoutRuleCounts* removedRules) {
  if (removedRules) *removedRules = {};
  if (!Table<TFTglyf>()) return false;
  TFTglyf& glyf = *Table<TFTglyf>();
  std::vector<int> selected = glyf.SelectedGlyphs();
  if (selected.empty()) return false;
  TUndoUpdate step(*UndoEngine, "Delete Glyphs");
  std::vector<uint16_t> doomed = ChooseGlyphsToDelete(*this, selected, options);
  if (doomed.empty()) return true;

  // Every layout table is renumbered for the whole deletion before anything changes.
  std::vector<uint32_t> oldIndices(doomed.begin(), doomed.end());
  TLayoutRenumbering layout = RenumberLayoutTables(*this, TGlyphIndexMap::ForDeletion(uint32_t(glyf.Count()), oldIndices));
  if (!layout.RefusingTable.empty()) {
    Prompter->Message(TMsgKind::Warning, LayoutRefusalText(layout, "delete"), TMsgButtons::OK);
    return false;
  }
  if (!PrepareRenumbering(*this, layout, DescribeLayoutRuleCounts(layout.RemovedRules, doomed.size()))) return false;

  StoreSelection(*this);
  TDeleteBatch batch(*this, doomed);
  // One record for the whole deletion, stored also when a table fails halfway.
  auto storeRecord = [&] {
    batch.Finish();
    if (batch.Records.empty()) return;
    TBytes record = EncodeRecords(batch.Records);
    UndoEngine->AddUndo(record, {}, {}, RestoreCallback(this));
  };
  try {
    for (uint16_t g : doomed) batch.DeleteOne(g);
  } catch (...) {
    storeRecord();
    throw;
  }
  storeRecord();
  ApplyLayoutRenumbering(*this, layout);
  if (removedRules) *removedRules = layout.RemovedRules;
  return true;
}

bool TFTfont::ClearGlyphs() {
  if (!Table<TFTglyf>()) return false;
  TFTglyf& glyf = *Table<TFTglyf>();
  std::vector<int> selected = glyf.SelectedGlyphs();
  if (selected.empty()) return false;
  TUndoUpdate step(*UndoEngine, "Clear Glyphs");
  bool stored = false;
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    const int n = *it;
    if (glyf.GlyphKind(n) == TGlyphKind::Empty) continue;
    if (!stored) StoreSelection(*this), stored = true;
    // The whole entry is kept, so undo gives composite glyphs their components back too.
    TRecWriter w;
    w.U16(static_cast<uint16_t>(n - 1));
    WriteEntry(w, glyf.Entry(n));
    TBytes record = w.Take();
    UndoEngine->AddUndo(record, {}, {}, SwapEntryCallback(this));
    // A cleared glyph has no variations; the step keeps them for undo.
    DropGlyphVariationsInStep(*this, n);
    glyf.MakeEmpty(n);
    glyf.Entry(n).Selected = true;
  }
  return true;
}

void TFTfont::KernGlyphDeleted(uint16_t n) {
  if (!Table<TFTkern>()) return;
  Table<TFTkern>()->GlyphDeleted(n);
  if (Table<TFTkern>()->SubtableCount() == 0) {
    SetTable(std::unique_ptr<TFTkern>());
    RemoveTable("kern");
  }
}

int TFTfont::FixMappings() { return Table<TFTcmap>() ? Table<TFTcmap>()->FixMappings(GlyphCount()) : 0; }

int TFTfont::FixPostscriptNames() { return Table<TFTpost>() ? Table<TFTpost>()->FixGlyphNames(GlyphCount()) : 0; }

bool TFTfont::AdjustMappings() { return Table<TFTcmap>() ? Table<TFTcmap>()->ShiftCodes(-256) : true; }

}  // namespace cvl

namespace cvl {

// The glyph entry coding of the undo records, for other undo records that hold glyphs.
TBytes EncodeGlyphEntry(const TGlyphEntry& entry) {
  TRecWriter w;
  WriteEntry(w, entry);
  return w.Take();
}

TGlyphEntry DecodeGlyphEntry(TByteSpan bytes) {
  TRecReader r(bytes);
  return ReadEntry(r);
}

}  // namespace cvl
