#pragma once
// The font's gvar following edits of its glyphs: what the document calls when it changes a
// glyph of a variable font. Each call updates the raw gvar table the font keeps and hands
// back the record its undo step stores; a font without gvar (or a glyph beyond it) gives
// no record and changes nothing.
//
//   auto record = GvarFollowOutlineEdit(font, n, before, after, origins);
//   if (!record) report record.Error().Text();          // the edit itself stands
//   else if (*record) keep **record in the undo step;
//   undo / redo: RestoreGlyphVariations(font, record)   // byte for byte
#include <optional>
#include <span>

#include "variations/gvaredit.h"
#include "variations/gvartable.h"
#include "variations/varcommon.h"

namespace cvl {

class TFTfont;

// After glyph number n's outline (or components) changed from before to after as origins
// tell.
TVarResult<std::optional<TGvarGlyphRecord>> GvarFollowOutlineEdit(TFTfont& font, int n, const TVarOutline& before,
                                                                  const TVarOutline& after,
                                                                  std::span<const TPointOrigin> origins);
// Glyph number n replaced as a whole (pasted over, cleared): its variations dropped.
TVarResult<std::optional<TGvarGlyphRecord>> GvarDropGlyphVariations(TFTfont& font, int n);
// The same inside the font's open undo step (font.UndoEngine): the step keeps the dropped
// data, so that undo and redo give gvar back byte for byte. False when the font's gvar
// could not be read: it is left as it was.
bool DropGlyphVariationsInStep(TFTfont& font, int n);
// Glyph number n's variations as `from` (an editor's draft of the font, whose gvar is its
// own copy) holds them, put into the font's gvar inside the font's open undo step, so that
// undo and redo give gvar back byte for byte. Nothing happens when the two agree or the font
// has no gvar for the glyph; false when either table could not be read (the font's is then
// left as it was).
bool TakeGlyphVariationsInStep(TFTfont& font, const TFTfont& from, int n);
// Puts a record's data back; the record of what it replaced comes back (for redo).
TVarResult<std::optional<TGvarGlyphRecord>> RestoreGlyphVariations(TFTfont& font, const TGvarGlyphRecord& record);

// The outline glyph number n's variations refer to, as the font holds it now: a simple
// glyph's points, a composite's component offsets, nothing for an empty glyph.
TVarOutline GlyphVarOutline(const TFTfont& font, int n);

}  // namespace cvl
