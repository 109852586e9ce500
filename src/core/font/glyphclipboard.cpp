/*
 * Copies selected glyphs into a portable little-endian block, reads such a block back with checks,
 * and pastes it into a font as one undo step. BuildGlyphSelectionBlock runs WriteBlock twice
 * through TBlockWriter: once without a target to measure, then into a zero-filled buffer of that
 * size. ReadGlyphSelectionBlock parses through TBlockReader and rejects anything inconsistent
 * before the font is touched. PasteGlyphSelectionBlock records, in order, the selection, each
 * target glyph's entry and a final selection-clearing record. Those undo records use their own
 * big-endian entry coding (EntryToBytes, EntryFromBytes), separate from the block format.
 */
#include "font/glyphclipboard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/errors.h"
#include "base/numeric.h"
#include "font/font.h"
#include "font/tables/head.h"
#include "undo/kelundoredorepeat.h"
#include "variations/fontgvar.h"

namespace cvl {

namespace {

// ---- little-endian block writing: a null target only measures ------------------------------

class TBlockWriter {
public:
  // A null target turns every write into a pure size count, because Put then only advances FPos.
  explicit TBlockWriter(uint8_t* target) : FTarget(target) {}
  void U8(uint8_t v) { Put(&v, 1); }
  void U16(uint16_t v) { uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)}; Put(b, 2); }
  void U32(uint32_t v) { uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; Put(b, 4); }
  // Stores the raw IEEE bits of the double, low byte first; memcpy copies the bits without a
  // type-punning cast.
  void F64(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(v >> (8 * i));
    Put(b, 8);
  }
  // Writes nothing even with a target: the zero bytes come from the buffer
  // BuildGlyphSelectionBlock allocates.
  void Pad(size_t n) { FPos += n; }  // the block is zero-filled
  void Bytes(const TBytes& b) { Put(b.data(), b.size()); }
  size_t Pos() const { return FPos; }

private:
  void Put(const uint8_t* p, size_t n) {
    if (FTarget && n) std::memcpy(FTarget + FPos, p, n);
    FPos += n;
  }
  uint8_t* FTarget;
  size_t FPos = 0;
};

class TBlockReader {
public:
  explicit TBlockReader(TByteSpan b) : FB(b) {}
  uint8_t U8() { Need(1); return FB[FPos++]; }
  // Little-endian: the bytes 0x34 0x12 give 0x1234.
  uint16_t U16() { Need(2); uint16_t v = uint16_t(FB[FPos] | (FB[FPos + 1] << 8)); FPos += 2; return v; }
  uint32_t U32() {
    Need(4);
    uint32_t v = uint32_t(FB[FPos]) | uint32_t(FB[FPos + 1]) << 8 | uint32_t(FB[FPos + 2]) << 16 | uint32_t(FB[FPos + 3]) << 24;
    FPos += 4;
    return v;
  }
  double F64() {
    Need(8);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(FB[FPos + i]) << (8 * i);
    FPos += 8;
    double d;
    std::memcpy(&d, &v, 8);
    return d;
  }
  TByteSpan Bytes(size_t n) { Need(n); TByteSpan s = FB.subspan(FPos, n); FPos += n; return s; }
  void Skip(size_t n) { Need(n); FPos += n; }
  size_t Remaining() const { return FB.size() - FPos; }

private:
  // FPos only ever advances after this check, so FB.size() - FPos cannot wrap below zero.
  void Need(size_t n) const {
    if (FB.size() - FPos < n) throw ETruncated("glyph selection block ends early");
  }
  TByteSpan FB;
  size_t FPos = 0;
};

// Writes (or measures, without a target) the whole block.
size_t WriteBlock(const TFTfont& font, uint8_t* target) {
  // Dereferenced without a check; BuildGlyphSelectionBlock returns early when the font has no
  // glyf.
  const TFTglyf& glyf = *font.Table<TFTglyf>();
  const std::vector<int> selected = glyf.SelectedGlyphs();
  TBlockWriter w(target);
  w.U32(GlyphSelectionMarker);
  // A font without head writes 0 here, and ReadGlyphSelectionBlock refuses such a block.
  w.U32(font.Table<TFThead>() ? font.Table<TFThead>()->unitsPerEm : 0);
  w.U32(Checked<uint16_t>(selected.size()));
  for (int n : selected) {
    w.U16(Checked<uint16_t>(n));
    // Non-simple entries are 4 bytes (number and kind), the smallest entry the reader's count
    // check assumes.
    if (glyf.GlyphKind(n) != TGlyphKind::Simple) {
      w.U16(static_cast<uint16_t>(TGlyphKind::Empty));  // empty and composite glyphs alike
      continue;
    }
    const TGlyphSimpleData& g = glyf.Simple(n);
    // Kind 0 (simple), then contours, 2 pad, u32 points, u16 instruction length and 6 pad: 20
    // bytes per entry including number and kind, before the 32-byte box.
    w.U16(0);
    w.U16(static_cast<uint16_t>(g.EndPoints.size()));
    w.Pad(2);
    w.U32(static_cast<uint32_t>(g.Points.size()));
    w.U16(Checked<uint16_t>(g.Instructions.size()));
    w.Pad(6);
    w.F64(g.XMin);
    w.F64(g.YMin);
    w.F64(g.XMax);
    w.F64(g.YMax);
    // Each point takes 24 bytes: flag, 7 pad, x, y.
    for (const TGlyphPoint& p : g.Points) {
      w.U8(p.OnCurve ? 1 : 0);
      w.Pad(7);
      w.F64(p.X);
      w.F64(p.Y);
    }
    for (uint16_t e : g.EndPoints) w.U16(e);
    w.Bytes(g.Instructions);
  }
  return w.Pos();
}

// ---- undo records of a paste ----------------------------------------------------------------

// A whole glyph entry (kind and data, not its selection mark) as bytes, big-endian.
void PutDouble(TByteWriter& w, double d) {
  // Big-endian, high word first, unlike the little-endian clipboard block.
  uint64_t v;
  std::memcpy(&v, &d, 8);
  w.U32(uint32_t(v >> 32));
  w.U32(uint32_t(v));
}
double GetDouble(TByteReader& r) {
  uint64_t v = uint64_t(r.U32()) << 32;
  v |= r.U32();
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

// The selection mark is not stored; EntryFromBytes keeps the entry's current mark instead.
TBytes EntryToBytes(const TGlyphEntry& e) {
  TByteWriter w;
  w.S16(int16_t(e.Kind));
  if (e.Kind == TGlyphKind::Simple && e.Simple) {
    const TGlyphSimpleData& s = *e.Simple;
    for (double d : {s.XMin, s.YMin, s.XMax, s.YMax}) PutDouble(w, d);
    w.U32(static_cast<uint32_t>(s.Points.size()));
    for (const TGlyphPoint& p : s.Points) {
      w.U8(p.OnCurve);
      PutDouble(w, p.X);
      PutDouble(w, p.Y);
    }
    w.U32(static_cast<uint32_t>(s.EndPoints.size()));
    for (uint16_t v : s.EndPoints) w.U16(v);
    w.U32(static_cast<uint32_t>(s.Instructions.size()));
    w.Bytes(s.Instructions);
    w.U8(s.OverlapSimple ? 1 : 0);
  } else if (e.Kind == TGlyphKind::Composite && e.Composite) {
    const TGlyphCompositeData& c = *e.Composite;
    for (double d : {c.XMin, c.YMin, c.XMax, c.YMax}) PutDouble(w, d);
    w.U32(static_cast<uint32_t>(c.Components.size()));
    for (const TGlyphComponent& k : c.Components) {
      w.U16(k.GlyphIndex);
      w.S16(k.DX);
      w.S16(k.DY);
      for (double d : {k.XScale, k.YScale, k.Scale01, k.Scale10}) PutDouble(w, d);
      w.S16(k.Point1);
      w.S16(k.Point2);
      // Five flags in bits 0 to 4; for example ArgsAreXYValues plus UseMyMetrics gives 1 | 16 =
      // 17.
      w.U8(uint8_t(k.ArgsAreXYValues | k.RoundXYToGrid << 1 | k.ReservedBit4 << 2 | k.HasTwoByTwo << 3 |
                   k.UseMyMetrics << 4));
      w.U16(k.OtherFlags);
    }
    w.U32(static_cast<uint32_t>(c.Instructions.size()));
    w.Bytes(c.Instructions);
  }
  return std::move(w.Buffer());
}

// The new entry is built apart and moved in at the end, so a read that throws leaves e untouched.
void EntryFromBytes(TByteSpan bytes, TGlyphEntry& e) {
  TByteReader r(bytes);
  const TGlyphKind kind = GlyphKindOfValue(r.S16());
  TGlyphEntry out;
  out.Kind = kind;
  if (kind == TGlyphKind::Simple) {
    auto s = std::make_unique<TGlyphSimpleData>();
    s->XMin = GetDouble(r); s->YMin = GetDouble(r); s->XMax = GetDouble(r); s->YMax = GetDouble(r);
    s->Points.resize(r.U32());
    for (TGlyphPoint& p : s->Points) {
      p.OnCurve = r.U8();
      p.X = GetDouble(r);
      p.Y = GetDouble(r);
    }
    s->EndPoints.resize(r.U32());
    for (uint16_t& v : s->EndPoints) v = r.U16();
    TByteSpan ins = r.Bytes(r.U32());
    s->Instructions.assign(ins.begin(), ins.end());
    s->OverlapSimple = r.U8() != 0;
    // The counts are derived from the arrays just read, so they always match them.
    s->NumberOfContours = static_cast<int16_t>(s->EndPoints.size());
    s->NumberOfPoints = static_cast<int32_t>(s->Points.size());
    s->InstructionLength = static_cast<uint16_t>(s->Instructions.size());
    out.Simple = std::move(s);
  } else if (kind == TGlyphKind::Composite) {
    auto c = std::make_unique<TGlyphCompositeData>();
    c->XMin = GetDouble(r); c->YMin = GetDouble(r); c->XMax = GetDouble(r); c->YMax = GetDouble(r);
    c->Components.resize(r.U32());
    for (TGlyphComponent& k : c->Components) {
      k.GlyphIndex = r.U16();
      k.DX = r.S16();
      k.DY = r.S16();
      k.XScale = GetDouble(r); k.YScale = GetDouble(r); k.Scale01 = GetDouble(r); k.Scale10 = GetDouble(r);
      k.Point1 = r.S16();
      k.Point2 = r.S16();
      const uint8_t f = r.U8();
      k.ArgsAreXYValues = f & 1;
      k.RoundXYToGrid = f & 2;
      k.ReservedBit4 = f & 4;
      k.HasTwoByTwo = f & 8;
      k.UseMyMetrics = f & 16;
      k.OtherFlags = r.U16();
    }
    TByteSpan ins = r.Bytes(r.U32());
    c->Instructions.assign(ins.begin(), ins.end());
    c->InstructionLength = static_cast<uint16_t>(c->Instructions.size());
    out.Composite = std::move(c);
  }
  out.Selected = e.Selected;
  e = std::move(out);
}

TBytes U16Bytes(uint16_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }

// One u16 per selected glyph number, high byte first.
TBytes SelectionBytes(const TFTglyf& glyf) {
  TByteWriter w;
  for (int n : glyf.SelectedGlyphs()) w.U16(static_cast<uint16_t>(n));
  return std::move(w.Buffer());
}

void RestoreSelection(TFTfont& font, TByteSpan b1);

// Stores the present selection so that its playback puts it back.
void StoreSelection(TFTfont& font) {
  TBytes sel = SelectionBytes(*font.Table<TFTglyf>());
  TFTfont* f = &font;
  font.UndoEngine->AddUndo(sel, {}, {}, [f](TByteSpan b1, TByteSpan, TByteSpan) { RestoreSelection(*f, b1); });
}

void RestoreSelection(TFTfont& font, TByteSpan b1) {
  StoreSelection(font);
  std::vector<int> numbers;
  TByteReader r(b1);
  // A trailing odd byte is ignored, and numbers beyond the current glyph count are dropped.
  while (r.Remaining() >= 2) {
    const int n = r.U16();
    if (n >= 1 && n <= font.Table<TFTglyf>()->Count()) numbers.push_back(n);
  }
  font.Table<TFTglyf>()->SetSelection(numbers);
}

void RestoreEntry(TFTfont& font, TByteSpan b1, TByteSpan b2);

void StoreEntry(TFTfont& font, int n) {
  TBytes number = U16Bytes(static_cast<uint16_t>(n));
  TBytes entry = EntryToBytes(font.Table<TFTglyf>()->Entry(n));
  TFTfont* f = &font;
  font.UndoEngine->AddUndo(number, entry, {},
                           [f](TByteSpan b1, TByteSpan b2, TByteSpan) { RestoreEntry(*f, b1, b2); });
}

// Records the current entry before overwriting it, which gives the inverse record; a short buffer
// or an unknown glyph number does nothing.
void RestoreEntry(TFTfont& font, TByteSpan b1, TByteSpan b2) {
  if (b1.size() < 2) return;
  const int n = GetU16(b1, 0);
  if (n < 1 || n > font.Table<TFTglyf>()->Count()) return;
  StoreEntry(font, n);
  EntryFromBytes(b2, font.Table<TFTglyf>()->Entry(n));
}

// The last record of a paste: playing it back removes every selection mark (its inverse puts
// the marks back).
void StoreClearSelection(TFTfont& font) {
  // Carries no data: its playback stores the current selection, then unselects every glyph.
  TFTfont* f = &font;
  font.UndoEngine->AddUndo({}, {}, {}, [f](TByteSpan, TByteSpan, TByteSpan) {
    StoreSelection(*f);
    f->Table<TFTglyf>()->SelectAll(false);
  });
}

// Closes the open undo step also when the paste throws.
struct TStepGuard {
  // The destructor ends the update on a normal return and on an exception alike.
  TkelUndoRedoRepeat& Engine;
  ~TStepGuard() { Engine.EndUpdate(); }
};

}  // namespace

TBytes BuildGlyphSelectionBlock(const TFTfont& font) {
  if (!font.Table<TFTglyf>()) return {};
  // First pass measures; the second writes into a block of exactly that size.
  const size_t size = WriteBlock(font, nullptr);
  TBytes block(size, 0);
  WriteBlock(font, block.data());
  return block;
}

bool ReadGlyphSelectionBlock(TByteSpan block, TGlyphSelection& out) {
  out = {};
  try {
    TBlockReader r(block);
    if (r.U32() != GlyphSelectionMarker) return false;
    out.UnitsPerEm = r.U32();
    const uint32_t count = r.U32();
    // unitsPerEm 0 is refused because pasting divides by it.
    if (out.UnitsPerEm == 0 || count > 65535) return false;
    // Every entry takes at least 4 bytes: a count larger than the block allows is a lie.
    if (count > r.Remaining() / 4) return false;
    out.Entries.resize(count);
    for (TGlyphSelectionEntry& e : out.Entries) {
      e.SourceGlyph = r.U16();
      const auto kind = static_cast<int16_t>(r.U16());
      if (kind < int16_t(TGlyphKind::Empty) || kind > int16_t(TGlyphKind::Simple)) return false;
      e.Kind = TGlyphKind(kind);
      // Composite and empty entries carry nothing after the kind.
      if (e.Kind == TGlyphKind::Empty || e.Kind == TGlyphKind::Composite) continue;
      const int16_t contours = static_cast<int16_t>(r.U16());
      const uint16_t pad = r.U16();
      const int32_t points = static_cast<int32_t>(r.U32());
      const uint16_t instructions = r.U16();
      r.Skip(6);
      // Set only when both the contour word and the padding after it are zero.
      e.NoContoursBeep = contours == 0 && pad == 0;
      if (contours < 0 || points < 0) return false;
      // Each point needs 24 bytes, so 100 remaining bytes allow at most 4 points.
      if (static_cast<uint64_t>(points) > r.Remaining() / 24) return false;
      TGlyphSimpleData& g = e.Outline;
      g.XMin = r.F64();
      g.YMin = r.F64();
      g.XMax = r.F64();
      g.YMax = r.F64();
      g.Points.resize(static_cast<size_t>(points));
      for (TGlyphPoint& p : g.Points) {
        p.OnCurve = r.U8() ? 1 : 0;
        r.Skip(7);
        p.X = r.F64();
        p.Y = r.F64();
        // NaN or infinite coordinates are refused.
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return false;
      }
      g.EndPoints.resize(static_cast<size_t>(contours));
      int32_t previous = -1;
      for (uint16_t& end : g.EndPoints) {
        end = r.U16();
        // End points must rise strictly and stay below the point count: with 5 points, 2 then 4
        // passes, 2 then 2 fails.
        if (static_cast<int32_t>(end) <= previous || end >= points) return false;
        previous = end;
      }
      // The outline must use exactly its points.
      if ((contours == 0 && points != 0) || (contours > 0 && previous != points - 1)) return false;
      r.Skip(instructions);  // pasted glyphs carry no instructions
      g.NumberOfContours = contours;
      g.NumberOfPoints = points;
    }
    return true;
  } catch (const ERangeError&) {
    out = {};
    return false;
  }
}

bool PasteGlyphSelectionBlock(TFTfont& font, TByteSpan block, bool* beep) {
  if (beep) *beep = false;
  TGlyphSelection sel;
  if (!ReadGlyphSelectionBlock(block, sel)) return false;
  TFTglyf* glyf = font.Table<TFTglyf>();
  if (!glyf || !font.Table<TFThead>() || glyf->Count() == 0) return false;
  const int count = glyf->Count();
  // For example, a source at 1000 units pasted into a 2048-unit font scales by 2.048.
  const double scale = static_cast<double>(font.Table<TFThead>()->unitsPerEm) / static_cast<double>(sel.UnitsPerEm);

  const std::vector<int> selected = glyf->SelectedGlyphs();
  std::vector<int> targets;
  targets.reserve(sel.Entries.size());
  for (size_t k = 0; k < sel.Entries.size(); ++k) {
    // With three entries and selected glyphs 5, 9, 12, the entries land on 5, 9, 12; otherwise
    // source glyph 70 in a 50-glyph font lands on glyph 50.
    if (sel.Entries.size() == selected.size())
      targets.push_back(selected[k]);
    else
      targets.push_back(std::clamp<int>(sel.Entries[k].SourceGlyph, 1, count));
  }

  // Outlines that would lie outside what a glyph can hold once scaled are refused before
  // anything changes: the font would no longer save.
  auto scaled = [&](const TGlyphSelectionEntry& e) {
    // Returns a scaled copy; the range check and the paste both call it, so they work on the same
    // numbers.
    std::vector<TGlyphPoint> points = e.Outline.Points;
    if (scale != 1.0)
      for (TGlyphPoint& p : points) {
        p.X *= scale;
        p.Y *= scale;
      }
    return points;
  };
  // Checked before the undo step opens, so a refusal leaves no step and no change.
  for (const TGlyphSelectionEntry& e : sel.Entries)
    if (e.Kind == TGlyphKind::Simple && !OutlineRangeProblem(scaled(e)).empty()) return false;

  TkelUndoRedoRepeat& engine = *font.UndoEngine;
  engine.BeginUpdate(PasteGlyphsStepName);
  TStepGuard guard{engine};
  // Stored first in the step, so undo plays it last and puts back the selection the paste began
  // with.
  StoreSelection(font);
  for (size_t k = 0; k < sel.Entries.size(); ++k) {
    const TGlyphSelectionEntry& e = sel.Entries[k];
    const int t = targets[k];
    // The old entry goes into the step before any change, so undo returns its kind, outline or
    // components.
    StoreEntry(font, t);
    // The pasted glyph replaces the whole glyph: the old one's variations go, kept by the step.
    DropGlyphVariationsInStep(font, t);
    // Instructions are cleared and the glyph emptied before the new kind is set, so nothing of the
    // old glyph survives.
    glyf->ClearInstructions(t);
    glyf->MakeEmpty(t);
    glyf->SetGlyphKind(t, e.Kind);  // marks the glyph selected
    if (e.Kind != TGlyphKind::Simple) continue;
    if (e.NoContoursBeep && beep) *beep = true;
    // Scaled points, the block's end points and no instructions.
    glyf->SetArrays(t, scaled(e), e.Outline.EndPoints, {});
    TGlyphHeader header = glyf->GetHeader(t);
    header.XMin = e.Outline.XMin;  // the box as stored; it is recalculated before saving
    header.YMin = e.Outline.YMin;
    header.XMax = e.Outline.XMax;
    header.YMax = e.Outline.YMax;
    glyf->SetHeader(t, header);
  }
  // Undo plays this first to drop the marks the paste set; the stored selection then follows.
  StoreClearSelection(font);
  return true;
}

}  // namespace cvl
