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
  int16_t sxHeight = 0;            // version 2 and later
  int16_t sCapHeight = 0;          // version 2 and later
  uint16_t usDefaultChar = 0;      // version 2 and later
  uint16_t usBreakChar = 0;        // version 2 and later
  uint16_t usMaxContext = 0;       // version 2 and later
  uint16_t usLowerOpticalPointSize = 0;       // version 5
  uint16_t usUpperOpticalPointSize = 0xFFFF;  // version 5

  // How many fields of its version the table held when read: some old version 0 tables end
  // after usLastCharIndex (68 bytes), and later versions may end early too. The table is
  // written with the same fields. 0 (a table made here, or given a new version) holds them all.
  size_t FieldsRead = 0;
  // Bytes after the fields of its version, kept as read and written back after them.
  TBytes Trailing;

  // A version 0 table needs its fields up to usLastCharIndex (68 bytes), every other
  // version the 86 bytes of version 1; the fields of later versions are read as far as the
  // table holds them. Throws ETableDecode with the reason on a shorter table.
  void Decode(TByteSpan table);
  bool Load(TByteSpan table);
  // The fields of its version that it held when read (all of them for a table made here),
  // then the trailing bytes: a table read and written unchanged keeps its length and bytes.
  TBytes Serialize() const;
  // The bytes a full table of that version has: 78 (version 0), 86 (1), 96 (2 to 4), 100 (5).
  static size_t SizeOfVersion(uint16_t version);
  // True when the table holds the field of this version when written.
  bool HoldsFieldsOf(uint16_t fieldVersion) const;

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
