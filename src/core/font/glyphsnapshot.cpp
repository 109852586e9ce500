/*
 * Captures chosen glyph entries and their hmtx metrics, plus a table snapshot. It can compare them
 * with the live font, put them back, and turn them into undo records. Entries are kept encoded, so
 * Matches compares bytes after ContentOf has cleared the box and the selection mark. An undo
 * record holds the bytes of an Encode call. Its callback decodes them, files the font's current
 * state as the opposite step, then restores.
 */
#include "font/glyphsnapshot.h"

#include "base/errors.h"
#include "base/numeric.h"
#include "font/font.h"
#include "undo/kelundoredorepeat.h"

namespace cvl {

namespace {

// An entry's bytes as they count for Matches: no box, no selection mark.
TBytes ContentOf(TByteSpan entryBytes) {
  TGlyphEntry e = DecodeGlyphEntry(entryBytes);
  e.Selected = false;
  // Only the box of whichever form the entry has is zeroed, so two entries that differ only in box
  // or selection encode to the same bytes.
  if (e.Simple) e.Simple->XMin = e.Simple->YMin = e.Simple->XMax = e.Simple->YMax = 0;
  if (e.Composite) e.Composite->XMin = e.Composite->YMin = e.Composite->XMax = e.Composite->YMax = 0;
  return EncodeGlyphEntry(e);
}

TFTglyf& GlyfOf(const TFTfont& font) {
  TFTglyf* glyf = font.Table<TFTglyf>();
  if (!glyf) throw ERangeError("the font has no glyph table");
  return *glyf;
}

}  // namespace

TGlyphSnapshot TGlyphSnapshot::Of(const TFTfont& font, const std::vector<int>& glyphNumbers, TTableSnapshot tables) {
  TGlyphSnapshot s;
  const TFTglyf& glyf = GlyfOf(font);
  const TFThmtx* hmtx = font.Table<TFThmtx>();
  for (int n : glyphNumbers) {
    TGlyph g;
    g.Number = n;
    g.Entry = EncodeGlyphEntry(glyf.Entry(n));
    // Glyph numbers count from 1. HasMetric is false when the font has no hmtx or n lies past its
    // count; Restore then leaves the metrics alone.
    g.HasMetric = hmtx && n >= 1 && n <= hmtx->Count();
    if (g.HasMetric) g.Metric = hmtx->GetMetrics(n);
    s.FGlyphs.push_back(std::move(g));
  }
  s.FTables = std::move(tables);
  return s;
}

TGlyphSnapshot TGlyphSnapshot::Current(const TFTfont& font) const {
  std::vector<int> numbers;
  for (const TGlyph& g : FGlyphs) numbers.push_back(g.Number);
  // Keeps the same numbers in the same order, so Matches can pair old and new glyphs by position.
  return Of(font, numbers, FTables.Current(font));
}

bool TGlyphSnapshot::Matches(const TFTfont& font) const {
  if (!FTables.Matches(font)) return false;
  const TGlyphSnapshot now = Current(font);
  for (size_t i = 0; i < FGlyphs.size(); ++i) {
    const TGlyph& was = FGlyphs[i];
    const TGlyph& is = now.FGlyphs[i];
    // A metric that appeared or vanished counts as a change; values are compared only when both
    // sides have one.
    if (was.HasMetric != is.HasMetric || (was.HasMetric && !(was.Metric == is.Metric))) return false;
    if (ContentOf(was.Entry) != ContentOf(is.Entry)) return false;
  }
  return true;
}

void TGlyphSnapshot::Restore(TFTfont& font) const {
  TFTglyf& glyf = GlyfOf(font);
  TFThmtx* hmtx = font.Table<TFThmtx>();
  for (const TGlyph& g : FGlyphs) {
    TGlyphEntry entry = DecodeGlyphEntry(g.Entry);
    TGlyphEntry& target = glyf.Entry(g.Number);
    // The live entry's selection mark is copied in before the assignment overwrites it.
    entry.Selected = target.Selected;
    target = std::move(entry);
    // The count is checked again because the hmtx may now hold fewer entries than when the
    // snapshot was taken.
    if (g.HasMetric && hmtx && g.Number <= hmtx->Count()) hmtx->SetMetrics(g.Number, g.Metric);
  }
  FTables.Restore(font);
}

// Layout: glyph count; per glyph its number, the entry's length and bytes, a metrics
// presence byte, advance width and left side bearing; then the table snapshot's bytes.
TBytes TGlyphSnapshot::Encode() const {
  TByteWriter w;
  w.U32(Checked<uint32_t>(FGlyphs.size()));
  for (const TGlyph& g : FGlyphs) {
    w.U32(Checked<uint32_t>(g.Number));
    w.U32(Checked<uint32_t>(g.Entry.size()));
    w.Bytes(g.Entry);
    w.U8(g.HasMetric ? 1 : 0);
    w.U16(g.Metric.AdvanceWidth);
    w.S16(g.Metric.LeftSideBearing);
  }
  const TBytes tables = FTables.Encode();
  w.U32(Checked<uint32_t>(tables.size()));
  w.Bytes(tables);
  return w.Take();
}

TGlyphSnapshot TGlyphSnapshot::Decode(TByteSpan bytes) {
  TByteReader r(bytes);
  TGlyphSnapshot s;
  const uint32_t count = r.U32();
  for (uint32_t i = 0; i < count; ++i) {
    TGlyph g;
    g.Number = Checked<int>(r.U32());
    // The length is read just before the bytes, mirroring Encode's length-prefixed layout.
    TByteSpan entry = r.Bytes(r.U32());
    g.Entry.assign(entry.begin(), entry.end());
    g.HasMetric = r.U8() != 0;
    g.Metric.AdvanceWidth = r.U16();
    g.Metric.LeftSideBearing = r.S16();
    s.FGlyphs.push_back(std::move(g));
  }
  s.FTables = TTableSnapshot::Decode(r.Bytes(r.U32()));
  return s;
}

namespace {

// Undo and redo of a glyph step: store the glyphs and tables as they are now, then put back
// the stored ones.
TUndoCallback GlyphStepCallback(TFTfont* font) {
  return [font](TByteSpan b1, TByteSpan, TByteSpan) {
    TGlyphSnapshot stored = TGlyphSnapshot::Decode(b1);
    // The current state is filed before Restore changes it, with the same callback. Undoing
    // therefore files a redo, and redoing files an undo again.
    font->UndoEngine->AddUndo(stored.Current(*font).Encode(), {}, {}, GlyphStepCallback(font));
    stored.Restore(*font);
  };
}

}  // namespace

void AddGlyphUndo(TFTfont& font, const TGlyphSnapshot& before) {
  font.UndoEngine->AddUndo(before.Encode(), {}, {}, GlyphStepCallback(&font));
}

bool RecordGlyphStep(TFTfont& font, const TGlyphSnapshot& before, const std::string& stepName) {
  // When nothing that counts changed, no step is opened, so no empty entry reaches the undo list.
  if (before.Matches(font)) return false;
  // The step object stays in scope while AddGlyphUndo runs, so the record belongs to the step
  // named stepName.
  TUndoUpdate step(*font.UndoEngine, stepName);
  AddGlyphUndo(font, before);
  return true;
}

}  // namespace cvl
