/*
 * Derives the OS/2 range fields from a font's character map. The codes of the Unicode subtables
 * are gathered into one set. Each code is looked up by binary search in a block table ordered by
 * first code to set Unicode range bits. The whole set is then tested against per-code-page rules
 * to set code page bits. RecalcRangesFromCharacters runs these steps in that order and stores the
 * six words in the OS/2 table. Both bit helpers write into zeroed word arrays through SetBit, so
 * every bit number in the tables must stay below 32 times the array's length.
 */
#include "font/os2ranges.h"

#include <algorithm>
#include <iterator>

#include "font/tables/cmap.h"
#include "font/tables/os_2.h"

namespace cvl {

namespace {

// A Unicode block and the range bit it belongs to, sorted by the first code. Some bits stand
// for several blocks (bit 4: IPA Extensions and both Phonetic Extensions blocks).
struct TUnicodeBlock {
  // Both bounds are inclusive. A code that falls in a gap between blocks, such as U+0800 (past
  // U+07C0..U+07FF and before U+0900), sets no bit.
  uint32_t First, Last;
  // A range bit from 0 to 127. bit / 32 picks the ulUnicodeRange word and bit % 32 the bit inside
  // it, so bit 71 is bit 7 of the third word.
  int Bit;
};

const TUnicodeBlock UnicodeBlocks[] = {
    {0x0, 0x7F, 0}, {0x80, 0xFF, 1}, {0x100, 0x17F, 2}, {0x180, 0x24F, 3},
    {0x250, 0x2AF, 4}, {0x2B0, 0x2FF, 5}, {0x300, 0x36F, 6}, {0x370, 0x3FF, 7},
    {0x400, 0x4FF, 9}, {0x500, 0x52F, 9}, {0x530, 0x58F, 10}, {0x590, 0x5FF, 11},
    {0x600, 0x6FF, 13}, {0x700, 0x74F, 71}, {0x750, 0x77F, 13}, {0x780, 0x7BF, 72},
    {0x7C0, 0x7FF, 14}, {0x900, 0x97F, 15}, {0x980, 0x9FF, 16}, {0xA00, 0xA7F, 17},
    {0xA80, 0xAFF, 18}, {0xB00, 0xB7F, 19}, {0xB80, 0xBFF, 20}, {0xC00, 0xC7F, 21},
    {0xC80, 0xCFF, 22}, {0xD00, 0xD7F, 23}, {0xD80, 0xDFF, 73}, {0xE00, 0xE7F, 24},
    {0xE80, 0xEFF, 25}, {0xF00, 0xFFF, 70}, {0x1000, 0x109F, 74}, {0x10A0, 0x10FF, 26},
    {0x1100, 0x11FF, 28}, {0x1200, 0x137F, 75}, {0x1380, 0x139F, 75}, {0x13A0, 0x13FF, 76},
    {0x1400, 0x167F, 77}, {0x1680, 0x169F, 78}, {0x16A0, 0x16FF, 79}, {0x1700, 0x171F, 84},
    {0x1720, 0x173F, 84}, {0x1740, 0x175F, 84}, {0x1760, 0x177F, 84}, {0x1780, 0x17FF, 80},
    {0x1800, 0x18AF, 81}, {0x1900, 0x194F, 93}, {0x1950, 0x197F, 94}, {0x1980, 0x19DF, 95},
    {0x19E0, 0x19FF, 80}, {0x1A00, 0x1A1F, 96}, {0x1B00, 0x1B7F, 27}, {0x1B80, 0x1BBF, 112},
    {0x1C00, 0x1C4F, 113}, {0x1C50, 0x1C7F, 114}, {0x1D00, 0x1D7F, 4}, {0x1D80, 0x1DBF, 4},
    {0x1DC0, 0x1DFF, 6}, {0x1E00, 0x1EFF, 29}, {0x1F00, 0x1FFF, 30}, {0x2000, 0x206F, 31},
    {0x2070, 0x209F, 32}, {0x20A0, 0x20CF, 33}, {0x20D0, 0x20FF, 34}, {0x2100, 0x214F, 35},
    {0x2150, 0x218F, 36}, {0x2190, 0x21FF, 37}, {0x2200, 0x22FF, 38}, {0x2300, 0x23FF, 39},
    {0x2400, 0x243F, 40}, {0x2440, 0x245F, 41}, {0x2460, 0x24FF, 42}, {0x2500, 0x257F, 43},
    {0x2580, 0x259F, 44}, {0x25A0, 0x25FF, 45}, {0x2600, 0x26FF, 46}, {0x2700, 0x27BF, 47},
    {0x27C0, 0x27EF, 38}, {0x27F0, 0x27FF, 37}, {0x2800, 0x28FF, 82}, {0x2900, 0x297F, 37},
    {0x2980, 0x29FF, 38}, {0x2A00, 0x2AFF, 38}, {0x2B00, 0x2BFF, 37}, {0x2C00, 0x2C5F, 97},
    {0x2C60, 0x2C7F, 29}, {0x2C80, 0x2CFF, 8}, {0x2D00, 0x2D2F, 26}, {0x2D30, 0x2D7F, 98},
    {0x2D80, 0x2DDF, 75}, {0x2DE0, 0x2DFF, 9}, {0x2E00, 0x2E7F, 31}, {0x2E80, 0x2EFF, 59},
    {0x2F00, 0x2FDF, 59}, {0x2FF0, 0x2FFF, 59}, {0x3000, 0x303F, 48}, {0x3040, 0x309F, 49},
    {0x30A0, 0x30FF, 50}, {0x3100, 0x312F, 51}, {0x3130, 0x318F, 52}, {0x3190, 0x319F, 59},
    {0x31A0, 0x31BF, 51}, {0x31C0, 0x31EF, 61}, {0x31F0, 0x31FF, 50}, {0x3200, 0x32FF, 54},
    {0x3300, 0x33FF, 55}, {0x3400, 0x4DBF, 59}, {0x4DC0, 0x4DFF, 99}, {0x4E00, 0x9FFF, 59},
    {0xA000, 0xA48F, 83}, {0xA490, 0xA4CF, 83}, {0xA500, 0xA63F, 12}, {0xA640, 0xA69F, 9},
    {0xA700, 0xA71F, 5}, {0xA720, 0xA7FF, 29}, {0xA800, 0xA82F, 100}, {0xA840, 0xA87F, 53},
    {0xA880, 0xA8DF, 115}, {0xA900, 0xA92F, 116}, {0xA930, 0xA95F, 117}, {0xAA00, 0xAA5F, 118},
    {0xAC00, 0xD7AF, 56}, {0xD800, 0xDFFF, 57}, {0xE000, 0xF8FF, 60}, {0xF900, 0xFAFF, 61},
    {0xFB00, 0xFB4F, 62}, {0xFB50, 0xFDFF, 63}, {0xFE00, 0xFE0F, 91}, {0xFE10, 0xFE1F, 65},
    {0xFE20, 0xFE2F, 64}, {0xFE30, 0xFE4F, 65}, {0xFE50, 0xFE6F, 66}, {0xFE70, 0xFEFF, 67},
    {0xFF00, 0xFFEF, 68}, {0xFFF0, 0xFFFF, 69}, {0x10000, 0x1007F, 101}, {0x10080, 0x100FF, 101},
    {0x10100, 0x1013F, 101}, {0x10140, 0x1018F, 102}, {0x10190, 0x101CF, 119}, {0x101D0, 0x101FF, 120},
    {0x10280, 0x1029F, 121}, {0x102A0, 0x102DF, 121}, {0x10300, 0x1032F, 85}, {0x10330, 0x1034F, 86},
    {0x10380, 0x1039F, 103}, {0x103A0, 0x103DF, 104}, {0x10400, 0x1044F, 87}, {0x10450, 0x1047F, 105},
    {0x10480, 0x104AF, 106}, {0x10800, 0x1083F, 107}, {0x10900, 0x1091F, 58}, {0x10920, 0x1093F, 121},
    {0x10A00, 0x10A5F, 108}, {0x12000, 0x123FF, 110}, {0x12400, 0x1247F, 110}, {0x1D000, 0x1D0FF, 88},
    {0x1D100, 0x1D1FF, 88}, {0x1D200, 0x1D24F, 88}, {0x1D300, 0x1D35F, 109}, {0x1D360, 0x1D37F, 111},
    {0x1D400, 0x1D7FF, 89}, {0x1F000, 0x1F02F, 122}, {0x1F030, 0x1F09F, 122}, {0x20000, 0x2A6DF, 59},
    {0x2F800, 0x2FA1F, 61}, {0xE0000, 0xE007F, 92}, {0xE0100, 0xE01EF, 91}, {0xF0000, 0xFFFFD, 90},
    {0x100000, 0x10FFFD, 90},
};

// Set in addition to any block bit for codes above U+FFFF. The surrogate block U+D800..U+DFFF in
// the table also maps to this same bit.
constexpr int NonPlane0Bit = 57;

// A code page is recognised by one character of its own (Trigger), sometimes only together
// with the printable ASCII characters, the box-drawing ┤ that the DOS code pages share, or
// one more character (Also; 0 for none).
struct TCodePageRule {
  // A rule fires when its trigger is present and each condition it turns on holds. Flags that are
  // false and an Also of 0 are simply not tested.
  char32_t Trigger;
  bool NeedsAscii;
  bool NeedsLineDrawing;
  char32_t Also;
  int Bit;
};

// Every rule is tested on its own, so one font can claim several code pages. A font with Б, ┤ and
// ╜ gets both 1251 (bit 2) and 866 (bit 49). The two ╚ rules have identical conditions, so bits 62
// and 63 are always set together.
const TCodePageRule CodePageRules[] = {
    {U'Þ', true, false, 0, 0},             // Latin 1 (1252)
    {U'Ľ', true, false, 0, 1},             // Latin 2: Eastern Europe (1250)
    {U'Ľ', true, true, 0, 58},             // Latin 2 (852)
    {U'Б', false, false, 0, 2},            // Cyrillic (1251)
    {U'Б', false, true, U'Ѕ', 57},         // IBM Cyrillic (855)
    {U'Б', false, true, U'╜', 49},         // MS-DOS Russian (866)
    {U'Ά', false, false, 0, 3},            // Greek (1253)
    {U'Ά', false, true, U'½', 48},         // IBM Greek (869)
    {U'Ά', false, true, U'√', 60},         // Greek, former 437 G (737)
    {U'İ', true, false, 0, 4},             // Turkish (1254)
    {U'İ', true, true, 0, 56},             // IBM Turkish (857)
    {U'א', false, false, 0, 5},            // Hebrew (1255)
    {U'א', false, true, U'√', 53},         // Hebrew (862)
    {U'ر', false, false, 0, 6},            // Arabic (1256)
    {U'ر', false, false, U'√', 51},        // Arabic (864)
    {U'ر', false, true, 0, 61},            // Arabic, ASMO 708
    {U'ŗ', true, false, 0, 7},             // Windows Baltic (1257)
    {U'ŗ', true, true, 0, 59},             // MS-DOS Baltic (775)
    {U'₫', true, false, 0, 8},             // Vietnamese (1258)
    {U'ๅ', false, false, 0, 16},           // Thai (874)
    {U'エ', false, false, 0, 17},          // JIS/Japan (932)
    {U'ㄅ', false, false, 0, 18},          // Chinese, simplified (936)
    {U'ㄱ', false, false, 0, 19},          // Korean Wansung (949)
    {U'央', false, false, 0, 20},          // Chinese, traditional (950)
    {U'곴', false, false, 0, 21},          // Korean Johab
    {U'‰', true, false, U'∑', 29},         // Macintosh character set (US Roman)
    {U'♥', true, false, 0, 30},            // OEM character set
    {U'þ', true, true, 0, 54},             // MS-DOS Icelandic (861)
    {U'╚', true, false, 0, 62},            // WE/Latin 1 (850)
    {U'╚', true, false, 0, 63},            // US (437)
    {U'Å', true, true, U'√', 50},          // MS-DOS Nordic (865)
    {U'é', true, true, U'√', 52},          // MS-DOS Canadian French (863)
    {U'õ', true, true, U'√', 55},          // MS-DOS Portuguese (860)
};

constexpr char32_t LineDrawingMark = U'┤';

bool IsUnicodeSubtable(const TCmapSubtable& sub) {
  return sub.PlatformID == 0 ||
         (sub.PlatformID == 3 && (sub.EncodingID == 0 || sub.EncodingID == 1 || sub.EncodingID == 10));
}

// bit / 32 selects the word and bit % 32 the bit inside it: code page bit 62 lands in words[1] as
// 1u << 30. The array must have more than bit / 32 words.
void SetBit(uint32_t* words, int bit) { words[bit / 32] |= 1u << (bit % 32); }

}  // namespace

std::set<uint32_t> UnicodeCharactersOf(const TFTcmap& cmap) {
  // A set merges codes that several subtables share, so each character counts once and the lookups
  // below can use count().
  std::set<uint32_t> codes;
  for (const TCmapSubtable& sub : cmap.Subtables())
    if (IsUnicodeSubtable(sub))
      for (const TCmapMapping& m : sub.Mappings) codes.insert(m.Code);
  return codes;
}

std::array<uint32_t, 4> UnicodeRangesOf(const std::set<uint32_t>& characters) {
  std::array<uint32_t, 4> words{};
  for (uint32_t code : characters) {
    // The block that starts last at or before the code is the only one that can hold it.
    auto after = std::upper_bound(std::begin(UnicodeBlocks), std::end(UnicodeBlocks), code,
                                  [](uint32_t c, const TUnicodeBlock& b) { return c < b.First; });
    // upper_bound returns the first block that starts after the code, and its predecessor is the
    // only candidate. Example: U+1D05 yields the block starting at U+1D80, whose predecessor
    // U+1D00..U+1D7F holds the code, so bit 4 is set.
    if (after != std::begin(UnicodeBlocks)) {
      const TUnicodeBlock& block = *std::prev(after);
      if (code <= block.Last) SetBit(words.data(), block.Bit);
    }
    // Independent of the block lookup, so a code in a gap above U+FFFF (for example U+10200) still
    // sets bit 57.
    if (code >= 0x10000 && code <= 0x10FFFF) SetBit(words.data(), NonPlane0Bit);
  }
  return words;
}

std::array<uint32_t, 2> CodePageRangesOf(const std::set<uint32_t>& characters) {
  auto has = [&](char32_t c) { return characters.count(uint32_t(c)) != 0; };
  // The printable ASCII characters from the space up to the right brace.
  bool ascii = true;
  // Stops at the first missing character. 0x7E itself is not required, so the test covers
  // U+0020..U+007D.
  for (uint32_t c = 0x20; c < 0x7E && ascii; ++c) ascii = has(c);
  const bool lineDrawing = has(LineDrawingMark);
  std::array<uint32_t, 2> words{};
  for (const TCodePageRule& r : CodePageRules) {
    if (!has(r.Trigger) || (r.NeedsAscii && !ascii) || (r.NeedsLineDrawing && !lineDrawing)) continue;
    if (r.Also != 0 && !has(r.Also)) continue;
    SetBit(words.data(), r.Bit);
  }
  // Every trigger is a non-ASCII character, so a font holding only ASCII matches no rule and gets
  // bit 0 alone.
  if (words[0] == 0 && words[1] == 0) words[0] = 1;  // Latin 1
  return words;
}

void RecalcRangesFromCharacters(TFTos_2& os2, const TFTcmap& cmap) {
  // One character set feeds both computations, so the Unicode words and the code page words always
  // describe the same characters.
  const std::set<uint32_t> characters = UnicodeCharactersOf(cmap);
  const auto unicode = UnicodeRangesOf(characters);
  const auto codePages = CodePageRangesOf(characters);
  os2.ulUnicodeRange1 = unicode[0];
  os2.ulUnicodeRange2 = unicode[1];
  os2.ulUnicodeRange3 = unicode[2];
  os2.ulUnicodeRange4 = unicode[3];
  os2.ulCodePageRange1 = codePages[0];
  os2.ulCodePageRange2 = codePages[1];
  // This only raises the version; a table already at version 1 or above keeps its number.
  if (os2.version < 1) os2.version = 1;
}

}  // namespace cvl
