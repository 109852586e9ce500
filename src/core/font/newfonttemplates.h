#pragma once
// The two fonts built into the program that File > New starts from: "Unicode" (247 glyphs,
// Macintosh and Microsoft Unicode character maps) and "Symbol" (226 glyphs, Macintosh and
// Microsoft Symbol character maps). Both are built here from the table objects.
#include <memory>

#include "font/tables/bytes.h"

namespace cvl {

class TFTfont;

enum class TFontTemplate { Unicode = 1, Symbol = 2 };

// Glyph counts of the two templates.
constexpr int UnicodeTemplateGlyphs = 247;
constexpr int SymbolTemplateGlyphs = 226;

// The template's tables set up in a font object (derived fields not yet recalculated).
std::unique_ptr<TFTfont> BuildTemplateFont(TFontTemplate kind);

// The template as a complete TrueType image (derived fields recalculated, checksums set).
TBytes TemplateImage(TFontTemplate kind);

// A new font as File > New makes it: the template image loaded, marked Untitled.
// nullptr when loading fails.
std::unique_ptr<TFTfont> NewFontFromTemplate(TFontTemplate kind);

}  // namespace cvl
