#pragma once
// post: PostScript information and, in format 2.0, one glyph name per glyph.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "font/tables/bytes.h"

namespace cvl {

// A glyph's PostScript name: an Index below 258 names a standard glyph (its text is
// StandardGlyphNames[Index]); 258 and above is a custom name whose text is Name.
struct TNameFormat2 {
  uint16_t Index = 0;
  std::string Name;
  bool operator==(const TNameFormat2&) const = default;
};

// The 258 names of the standard Macintosh glyph order as this program words them.
extern const std::array<const char*, 258> StandardGlyphNames;

constexpr uint32_t PostFormat1 = 0x00010000;
constexpr uint32_t PostFormat2 = 0x00020000;
constexpr uint32_t PostFormat3 = 0x00030000;
constexpr uint16_t FirstCustomNameIndex = 258;
// Name indices use the whole 16-bit range: large fonts number their custom names past
// 32767, and reading those as 0 would lose the names.
constexpr int MaxNameIndex = 65535;

class TFTpost {
public:
  // Header fields in file order.
  uint32_t format = PostFormat3;
  int32_t italicAngle = 0;  // 16.16 fixed, kept as read
  int16_t underlinePosition = 0;
  int16_t underlineThickness = 0;
  uint32_t isFixedPitch = 0;
  uint32_t minMemType42 = 0;
  uint32_t maxMemType42 = 0;
  uint32_t minMemType1 = 0;
  uint32_t maxMemType1 = 0;
  // Format 2.0 only: entry n-1 is the name of glyph number n. Standard entries keep an
  // empty Name.
  std::vector<TNameFormat2> Names;

  // A format other than 1.0, 2.0 and 3.0 is held as format 3.0 and the load succeeds (the
  // font's open tells the user so).
  // Format 2.0: a custom index whose string is missing from the string area is read as
  // index 0.
  bool Load(TByteSpan table);
  // The same, throwing ETableDecode with the reason instead of returning false.
  void Decode(TByteSpan table);
  static constexpr size_t HeaderSize = 32;
  // True for a format the table is held as 3.0 for.
  static bool IsUnsupportedFormat(uint32_t format) {
    return format != PostFormat1 && format != PostFormat2 && format != PostFormat3;
  }
  // Formats 1.0 and 3.0: the 32-byte header. Format 2.0: custom names renumbered from
  // 258 in entry order. Throws ERangeError when entries or custom names do not fit.
  TBytes Serialize() const;

  // Glyph numbers count from 1. Found: index and text (the standard text for an index
  // below 258). Not found (not format 2.0, no such entry): index 0, empty text.
  bool GetGlyphName(int n, TNameFormat2& name) const;
  // The operations below change nothing and return false unless the table is format 2.0
  // and the entry exists (Insert: n at most one past the last entry). The text is kept only
  // for a custom index.
  bool SetGlyphName(int n, const TNameFormat2& name);
  bool InsertGlyphName(int n, const TNameFormat2& name);
  bool DeleteGlyphName(int n);
  // The larger of 258 and the largest index in use + 1; when that would pass 65535, the
  // lowest custom index not in use (ERangeError when there is none).
  uint16_t NextCustomIndex() const;
  // The entries with a custom name (index 258 or more).
  int CustomNameCount() const;
  // Removes every entry beyond entry numGlyphs (format 2.0 only); how many went.
  int FixGlyphNames(int numGlyphs);

  bool IsFormat2() const { return format == PostFormat2; }
  int NameCount() const { return static_cast<int>(Names.size()); }
};

}  // namespace cvl
