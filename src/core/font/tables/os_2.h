#pragma once
// OS/2: the OS/2 and Windows specific metrics.
#include <array>
#include <cstdint>
#include <string>

#include "font/tables/bytes.h"

namespace cvl {

class TFTcmap;

class TFTos_2 {
public:
  // Fields in file order.
  uint16_t version = 1;
  int16_t xAvgCharWidth = 0;
  uint16_t usWeightClass = 400;
  uint16_t usWidthClass = 5;
  uint16_t fsType = 0;
  int16_t ySubscriptXSize = 0;
  int16_t ySubscriptYSize = 0;
  int16_t ySubscriptXOffset = 0;
  int16_t ySubscriptYOffset = 0;
  int16_t ySuperscriptXSize = 0;
  int16_t ySuperscriptYSize = 0;
  int16_t ySuperscriptXOffset = 0;
  int16_t ySuperscriptYOffset = 0;
  int16_t yStrikeoutSize = 0;
  int16_t yStrikeoutPosition = 0;
  int16_t sFamilyClass = 0;
  std::array<uint8_t, 10> panose{};
  uint32_t ulUnicodeRange1 = 0;
  uint32_t ulUnicodeRange2 = 0;
  uint32_t ulUnicodeRange3 = 0;
  uint32_t ulUnicodeRange4 = 0;
  std::string achVendID;  // at most four characters; written padded with spaces
  uint16_t fsSelection = 0;
  uint16_t usFirstCharIndex = 0;  // set on save
  uint16_t usLastCharIndex = 0;   // set on save
  int16_t sTypoAscender = 0;
  int16_t sTypoDescender = 0;
  int16_t sTypoLineGap = 0;
  uint16_t usWinAscent = 0;
  uint16_t usWinDescent = 0;
  uint32_t ulCodePageRange1 = 0;  // version 1 and later
  uint32_t ulCodePageRange2 = 0;  // version 1 and later
  // Version 2 and later: every byte after offset 86 (sxHeight, sCapHeight, usDefaultChar,
  // usBreakChar, usMaxContext, ...), kept as read and written back after the code page
  // ranges, so the table's length keeps matching its version. Empty for versions 0 and 1.
  TBytes LaterFields;

  // A version 0 table needs 78 bytes (its code page ranges read as 0), every other
  // version 86; a shorter table is a failed load.
  bool Load(TByteSpan table);
  // Version 0: 78 bytes, without the code page ranges whatever they hold. Version 1:
  // 86 bytes. Version 2 and later: 86 bytes followed by LaterFields.
  TBytes Serialize() const;

  // Codes above 0xFFFF are stored as 0xFFFF, as the fields are 16 bits wide.
  void SetFirstLastChar(uint32_t first, uint32_t last);
  // usFirstCharIndex and usLastCharIndex from the smallest and largest code of every
  // Unicode subtable of the character map together: platform 0, and platform 3 with
  // encoding 0 (symbol), 1 or 10, whatever their format; codes mapped to glyph 0 (the
  // missing glyph) do not count, codes above 0xFFFF count as 0xFFFF. When those subtables
  // map no code the fields keep their values.
  void UpdateFirstLastChar(const TFTcmap& cmap);

  // Bit n (0 = lowest) of a 32-bit range word.
  static bool RangeBit(uint32_t word, int n) { return n >= 0 && n < 32 && ((word >> n) & 1u) != 0; }
  static void SetRangeBit(uint32_t& word, int n, bool on);
  // Bit i of the 128-bit Unicode range set (ulUnicodeRange1 holds bits 0..31) and of the
  // 64-bit code page set (ulCodePageRange1 holds bits 0..31). Out-of-range bits: ERangeError.
  bool UnicodeRangeBit(int i) const;
  void SetUnicodeRangeBit(int i, bool on);
  bool CodePageRangeBit(int i) const;
  void SetCodePageRangeBit(int i, bool on);
};

}  // namespace cvl
