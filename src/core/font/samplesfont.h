#pragma once
// The samples font built into the program: ready-made shapes a type designer drags into a
// glyph (circles, rectangles, stems, bowls, serifs, arrows, ...). Used when no samples file
// is found or it cannot be loaded.
#include <memory>
#include <string>
#include <vector>

#include "font/tables/bytes.h"

namespace cvl {

class TFTfont;

// The shapes' names, in glyph order (glyph 1 is the first).
const std::vector<std::string>& BuiltInSampleNames();

// The samples font as a complete TrueType file image (unitsPerEm 2048).
TBytes BuiltInSamplesImage();

}  // namespace cvl
