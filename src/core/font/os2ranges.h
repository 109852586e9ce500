#pragma once
// The OS/2 Unicode and code page range bits a font's characters call for: the metrics
// dialog's "from the font's characters" action. The characters are the codes of every
// Unicode subtable of the character map (platform 0, and platform 3 with encoding 0, 1 or 10).
#include <array>
#include <cstdint>
#include <set>

namespace cvl {

class TFTcmap;
class TFTos_2;

// Every code of the Unicode subtables, whatever glyph it maps to.
std::set<uint32_t> UnicodeCharactersOf(const TFTcmap& cmap);

// The 128 Unicode range bits as four words (ulUnicodeRange1..4): a bit is set when at
// least one character lies in one of the blocks that bit stands for; bit 57 ("Non-Plane 0")
// is set for any character from U+10000 to U+10FFFF.
std::array<uint32_t, 4> UnicodeRangesOf(const std::set<uint32_t>& characters);

// The 64 code page bits as two words (ulCodePageRange1..2). Each code page is recognised by
// characters that only it holds among the common ones (Þ for Latin 1 with the printable ASCII
// characters, Б for Cyrillic, the box-drawing ┤ for the DOS code pages, ...). When no code
// page is recognised the result is Latin 1 alone, so that word processors still offer the
// font.
std::array<uint32_t, 2> CodePageRangesOf(const std::set<uint32_t>& characters);

// Both sets from the font's character map, written into the OS/2 table; a version 0 table
// becomes version 1 so that the code page words are written.
void RecalcRangesFromCharacters(TFTos_2& os2, const TFTcmap& cmap);

}  // namespace cvl
