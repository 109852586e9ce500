#pragma once
// The font's GPOS kerning as the kerning dialog and cvltool reach it: read from the font's
// raw GPOS table, and put back into it (the table added when the font had none).
#include <string>

#include "layout/gposkerning.h"

namespace cvl {

class TFTfont;

// Reads the kern feature of the font's GPOS into kerning (no GPOS: an empty model that will
// make one). The scripts of the font's GSUB are what a new kern feature is registered for
// besides DFLT. False with error set when the GPOS cannot be read.
bool ReadFontGposKerning(const TFTfont& font, TGposKerning& kerning, std::string& error);

// Writes the edited kerning into the font's GPOS, adding the table when the font had none.
// "" on success (also when nothing changed); otherwise why the table could not be written,
// and the font is left as it was.
std::string ApplyGposKerning(TFTfont& font, const TGposKerning& kerning);

}  // namespace cvl
