#include "variations/fontgvar.h"

#include "base/errors.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "undo/kelundoredorepeat.h"

namespace cvl {

namespace {

// The font's gvar when it covers glyph number n; nullptr otherwise.
TFTunknown* GvarFor(TFTfont& font, int n) {
  TFTunknown* gvar = font.RawTable("gvar");
  if (!gvar || n < 1 || gvar->Data.size() < 14 || n > GetU16(gvar->Data, 12)) return nullptr;
  return gvar;
}

// Replaces the table by change's result, with the record of the glyph taken first.
template <class Change>
TVarResult<std::optional<TGvarGlyphRecord>> Apply(TFTfont& font, int n, Change&& change) {
  TFTunknown* gvar = GvarFor(font, n);
  if (!gvar) return std::optional<TGvarGlyphRecord>();
  // A table found damaged when the font opened is never changed.
  if (!gvar->DecodeError.empty()) return TVarError{"gvar", gvar->DecodeError};
  auto record = TGvarGlyphRecord::Of(gvar->Data, static_cast<uint16_t>(n - 1));
  if (!record) return record.Error();
  TVarResult<TBytes> bytes = change(TByteSpan(gvar->Data));
  if (!bytes) return bytes.Error();
  gvar->Data = std::move(*bytes);
  return std::optional<TGvarGlyphRecord>(std::move(*record));
}

// A record as an undo record of the font's engine: the data in the first buffer, the glyph
// index and offset format in the second. Playing it back restores the data and files the
// record of what it replaced, for the way back.
void FileRecord(TFTfont& font, const TGvarGlyphRecord& record) {
  const TBytes where{uint8_t(record.Glyph >> 8), uint8_t(record.Glyph & 0xFF), uint8_t(record.LongOffsets ? 1 : 0)};
  TFTfont* f = &font;
  font.UndoEngine->AddUndo(record.Data, where, {}, [f](TByteSpan data, TByteSpan w, TByteSpan) {
    if (w.size() != 3) throw ERangeError("damaged glyph variations record");
    TGvarGlyphRecord r;
    r.Glyph = static_cast<uint16_t>(w[0] << 8 | w[1]);
    r.LongOffsets = w[2] != 0;
    r.Data.assign(data.begin(), data.end());
    auto replaced = RestoreGlyphVariations(*f, r);
    if (!replaced) throw ERangeError("the glyph variations could not be restored: " + replaced.Error().Text());
    if (*replaced) FileRecord(*f, **replaced);
  });
}

}  // namespace

bool DropGlyphVariationsInStep(TFTfont& font, int n) {
  auto record = GvarDropGlyphVariations(font, n);
  if (!record) return false;
  if (*record) FileRecord(font, **record);
  return true;
}

bool TakeGlyphVariationsInStep(TFTfont& font, const TFTfont& from, int n) {
  const TFTunknown* source = from.RawTable("gvar");
  const TFTunknown* target = GvarFor(font, n);
  if (!target || !source || source->Data == target->Data) return true;
  if (!source->DecodeError.empty()) return false;
  auto record = TGvarGlyphRecord::Of(source->Data, static_cast<uint16_t>(n - 1));
  if (!record) return false;
  auto replaced = RestoreGlyphVariations(font, *record);
  if (!replaced) return false;
  if (*replaced) FileRecord(font, **replaced);
  return true;
}

TVarResult<std::optional<TGvarGlyphRecord>> GvarFollowOutlineEdit(TFTfont& font, int n, const TVarOutline& before,
                                                                  const TVarOutline& after,
                                                                  std::span<const TPointOrigin> origins) {
  return Apply(font, n, [&](TByteSpan gvar) {
    return GvarAfterOutlineEdit(gvar, static_cast<uint16_t>(n - 1), before, after, origins);
  });
}

TVarResult<std::optional<TGvarGlyphRecord>> GvarDropGlyphVariations(TFTfont& font, int n) {
  return Apply(font, n, [&](TByteSpan gvar) { return GvarWithoutGlyphVariations(gvar, static_cast<uint16_t>(n - 1)); });
}

TVarResult<std::optional<TGvarGlyphRecord>> RestoreGlyphVariations(TFTfont& font, const TGvarGlyphRecord& record) {
  return Apply(font, record.Glyph + 1, [&](TByteSpan gvar) { return record.Restore(gvar); });
}

TVarOutline GlyphVarOutline(const TFTfont& font, int n) {
  TVarOutline o;
  const TFTglyf* glyf = font.Table<TFTglyf>();
  if (!glyf || n < 1 || n > glyf->Count()) return o;
  if (glyf->GlyphKind(n) == TGlyphKind::Simple) {
    TGlyphSimpleData scratch;
    const TGlyphSimpleData& s = glyf->SimpleView(n, scratch);
    for (const TGlyphPoint& p : s.Points) o.Points.push_back({p.X, p.Y});
    o.EndPoints = s.EndPoints;
  } else if (glyf->GlyphKind(n) == TGlyphKind::Composite) {
    const auto& components = glyf->Components(n);
    for (size_t c = 0; c < components.size(); ++c) {
      o.Points.push_back({double(components[c].DX), double(components[c].DY)});
      o.EndPoints.push_back(static_cast<uint16_t>(c));
    }
  }
  return o;
}

}  // namespace cvl
