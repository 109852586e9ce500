#pragma once
// The font's GPOS kerning as the kerning dialog and cvltool reach it: read from the font's
// raw GPOS table, and put back into it (the table added when the font had none).
#include <string>
#include <vector>

#include "layout/gposkerning.h"

namespace cvl {

class TFTfont;

// Reads the kern feature of the font's GPOS into kerning (no GPOS: an empty model that will
// make one). The scripts of the font's GSUB are what a new kern feature is registered for
// besides DFLT. False with error set when the GPOS cannot be read.
bool ReadFontGposKerning(const TFTfont& font, TGposKerning& kerning, std::string& error);

// Writes the edited kerning into the font's GPOS, adding the table when the font had none.
// A kern feature the font did not have is written only when it has a pair: an empty one
// would kern nothing, yet make shapers ignore a kern table. "" on success (also when nothing
// changed); otherwise why the table could not be written, and the font is left as it was.
std::string ApplyGposKerning(TFTfont& font, const TGposKerning& kerning);

// Which kerning text is shaped with, and so which one a kerning line shows and edits.
enum class TFontKerningSource {
  // The kern feature of GPOS: the font has one, or it has no kern table either (the first
  // pair then creates the feature).
  GposFeature,
  // The legacy kern table: the font has one and GPOS has no kern feature, which is when
  // shapers apply the kern table. Starting a kern feature there would hide every pair of
  // the kern table from them.
  KernTable,
};
// gpos: the font's GPOS kerning as read by ReadFontGposKerning, or as edited since: a model
// that has been given a pair will write a kern feature, so it kerns in GPOS.
TFontKerningSource FontKerningSource(const TFTfont& font, const TGposKerning& gpos);

// The rows (positions into rows) a pair list shows for a filter text. Empty text: every
// row. Two characters the font maps (as "AV"): the row that decides that pair. One mapped
// character: the rows its glyph is in. A number: the rows glyph index is in. Other text: the
// rows of the glyphs whose names contain it, ignoring ASCII case. A class pair is in when one
// of its two classes holds such a glyph. glyphNames[i] is glyph i's name.
std::vector<int> FilterGposKernRows(const TFTfont& font, const TGposKerning& kerning,
                                    const std::vector<TGposKernRow>& rows, const std::string& text,
                                    const std::vector<std::string>& glyphNames);

// How a pair list names one side of a row: the glyph's name (its index when it has none), or
// "class of " and the name of the class's first glyph.
std::string GposKernSideText(const TGposKerning& kerning, const TGposKernRow& row, int side,
                             const std::vector<std::string>& glyphNames);

}  // namespace cvl
