#pragma once
// The cmap table: a list of subtables, each a sorted list of character-code-to-glyph mappings.
//
// Formats 0, 4 and 12 are read into the mapping model and written again (format 4 segments
// and format 12 groups are rebuilt from the mappings on every write). Subtables of any other
// format are kept as their bytes and written back unchanged; formats 6 and 14 have their
// glyph indices renumbered when glyphs are inserted or deleted, the others cannot follow.
//
// Encoding records that point at one subtable are decoded once and share its mappings until
// one of them is changed; identical subtables are written once.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "font/tables/bytes.h"

namespace cvl {

// A platform/encoding pair handed around as one 32-bit key: platform in the low half,
// encoding in the high half.
constexpr uint32_t CmapPairKey(uint16_t platform, uint16_t encoding) {
  return uint32_t(platform) | (uint32_t(encoding) << 16);
}
constexpr uint16_t CmapPairPlatform(uint32_t key) { return uint16_t(key & 0xFFFF); }
constexpr uint16_t CmapPairEncoding(uint32_t key) { return uint16_t(key >> 16); }

// One character code and the glyph index it maps to. Codes are 32-bit so that format 12
// subtables (characters beyond U+FFFF) fit the same model; mappings to glyph 0 are ordinary.
struct TCmapMapping {
  uint32_t Code = 0;
  uint16_t Glyph = 0;
  bool operator==(const TCmapMapping&) const = default;
};

// The mappings of a subtable, shared between subtables read from one offset until one of
// them is changed (Edit gives that one a copy of its own).
class TCmapMappings {
public:
  using value_type = TCmapMapping;
  using const_iterator = std::vector<TCmapMapping>::const_iterator;
  using iterator = const_iterator;

  TCmapMappings() = default;
  TCmapMappings(std::vector<TCmapMapping> list)  // NOLINT: a plain list converts
      : FList(std::make_shared<std::vector<TCmapMapping>>(std::move(list))) {}

  const std::vector<TCmapMapping>& List() const { return FList ? *FList : Empty(); }
  operator const std::vector<TCmapMapping>&() const { return List(); }  // NOLINT
  const_iterator begin() const { return List().begin(); }
  const_iterator end() const { return List().end(); }
  size_t size() const { return List().size(); }
  bool empty() const { return List().empty(); }
  const TCmapMapping& operator[](size_t i) const { return List()[i]; }
  const TCmapMapping& front() const { return List().front(); }
  const TCmapMapping& back() const { return List().back(); }
  // The list to change; copied first when another subtable shares it.
  std::vector<TCmapMapping>& Edit() {
    if (!FList) FList = std::make_shared<std::vector<TCmapMapping>>();
    else if (FList.use_count() > 1) FList = std::make_shared<std::vector<TCmapMapping>>(*FList);
    return *FList;
  }
  // The list to change in place for every subtable that shares it: for changes that every
  // subtable of the table undergoes alike (renumbering glyphs), so shared lists stay shared.
  std::vector<TCmapMapping>& EditShared() {
    if (!FList) FList = std::make_shared<std::vector<TCmapMapping>>();
    return *FList;
  }
  // Identifies the list: subtables sharing it give the same value.
  const void* Identity() const { return FList.get(); }
  // True when both hold the very same list (not merely equal ones).
  bool SharesWith(const TCmapMappings& other) const { return FList && FList == other.FList; }

  friend bool operator==(const TCmapMappings& a, const TCmapMappings& b) { return a.List() == b.List(); }
  friend bool operator==(const TCmapMappings& a, const std::vector<TCmapMapping>& b) { return a.List() == b; }
  friend bool operator==(const std::vector<TCmapMapping>& a, const TCmapMappings& b) { return a == b.List(); }

private:
  static const std::vector<TCmapMapping>& Empty() {
    static const std::vector<TCmapMapping> empty;
    return empty;
  }
  std::shared_ptr<std::vector<TCmapMapping>> FList;
};

struct TCmapSubtable {
  uint16_t PlatformID = 0;
  uint16_t EncodingID = 0;
  uint16_t Format = 4;  // 0, 4 or 12 are interpreted; any other is held as its bytes
  // The language word of the subtable, kept as read and written back (32-bit in format 12).
  uint32_t Language = 0;
  // Sorted by Code, one mapping per code. Empty for a subtable held as bytes.
  TCmapMappings Mappings;
  // The bytes of a subtable of a format the model does not interpret, exactly as read
  // (shared between records that pointed at one subtable); null for formats 0, 4 and 12.
  std::shared_ptr<const TBytes> Raw;

  uint32_t PairKey() const { return CmapPairKey(PlatformID, EncodingID); }
  bool IsRaw() const { return Raw != nullptr; }
  // A subtable held as bytes whose glyph indices follow inserted and deleted glyphs.
  bool IsRenumberable() const { return !Raw || Format == 6 || Format == 14; }
};

class TFTcmap {
public:
  // Format 0/4 subtables hold at most this many mappings.
  static constexpr size_t MaxMappings16 = 65530;
  // Highest code a format 0 or 4 subtable can hold (0xFFFF belongs to the closing segment).
  static constexpr uint32_t MaxCode16 = 0xFFFE;
  // Highest code a format 12 subtable can hold (the last Unicode code point).
  static constexpr uint32_t MaxCode32 = 0x10FFFF;

  uint16_t Version = 0;

  // Reads the table from exactly its directory bytes; false on a malformed table.
  bool Load(TByteSpan table);
  // The same, throwing ERangeError with the reason: a subtable past the end of the table,
  // two encoding records with one platform/encoding pair, ...
  void Decode(TByteSpan table);
  // The whole table; throws ERangeError when a value does not fit its field.
  TBytes Serialize() const;

  // --- subtables (positions count from 1) ---
  int SubtableCount() const { return int(FSubtables.size()); }
  // Throws ERangeError for a position outside 1..SubtableCount().
  const TCmapSubtable& Subtable(int position) const;
  const std::vector<TCmapSubtable>& Subtables() const { return FSubtables; }
  // Position of the first subtable with that pair, 0 when absent.
  int FindSubtable(uint16_t platform, uint16_t encoding) const;
  int FindSubtable(uint32_t pairKey) const {
    return FindSubtable(CmapPairPlatform(pairKey), CmapPairEncoding(pairKey));
  }
  // False when the pair exists already or the format is not 0, 4 or 12; otherwise an empty
  // subtable is inserted at its sorted place.
  bool AddSubtable(uint16_t platform, uint16_t encoding, uint16_t format, uint32_t language);
  // Throws ERangeError for a position outside the list.
  void DeleteSubtable(int position);
  // Gives the subtable of oldPair the pair newPair, converting its codes between Microsoft
  // Symbol (3,0) and Unicode (3,1): from Symbol codes 0xF000 and above lose 0xF000, from
  // Unicode codes below 0x100 gain 0xF000. When two mappings end on one code, the converted
  // one is kept. The subtable moves to its sorted place. False (nothing changed) when oldPair
  // does not exist, or when newPair exists already on another subtable.
  bool ChangeSubtableIds(uint32_t oldPair, uint32_t newPair);

  // --- mappings ---
  // Mapping count of the subtable at a position (throws ERangeError outside the list).
  int MappingCount(int subtablePosition) const;
  // The mapping at a position (from 1) of the subtable at a position; ERangeError outside.
  TCmapMapping Mapping(int subtablePosition, int mappingPosition) const;
  // Position (from 1) of the code's mapping in the subtable of that pair; -1 when the code is
  // not mapped or the pair does not exist.
  int MappingPosition(uint32_t pairKey, uint32_t code) const;
  // Maps code to glyph (a glyph index) in the subtable of that pair. Refused (false, nothing
  // changed): no such subtable; platform 1 and a code or glyph above 255; a code above 0xFFFE
  // in a format 0/4 subtable or above 0x10FFFF in a format 12 one; a new code in a format 0/4
  // subtable already holding 65530 mappings. A mapped code gets the new glyph. A new mapping
  // turns a format 0 subtable into format 4 unless it then holds exactly 256 mappings that
  // format 0 can hold.
  bool AddMapping(uint32_t pairKey, uint32_t code, uint16_t glyph);
  // False when the pair does not exist or the code is not mapped; the format stays.
  bool DeleteMapping(uint32_t pairKey, uint32_t code);

  // Smallest and largest code of the Microsoft Symbol subtable, else of the Microsoft Unicode
  // subtable; an empty subtable gives (0xFFFF, 0); neither gives (0, 0). Codes above 0xFFFF
  // count as 0xFFFF (the OS/2 fields are 16-bit).
  std::pair<uint16_t, uint16_t> FirstLastChar() const;
  // In the first subtable of that platform, every code mapped to the glyph index, ascending,
  // joined by "-", "%x" when hexadecimal else decimal; "" when there is none.
  std::string CodesOfGlyph(uint16_t glyph, uint16_t platform, bool hexadecimal) const;
  // True when some subtable maps some code to the glyph index.
  bool IsGlyphMapped(uint16_t glyph) const;
  // True when a subtable held as bytes (format 6 or 14) refers to the glyph index.
  bool RawSubtablesUse(uint16_t glyph) const;
  // The subtables held as bytes that cannot follow inserted or deleted glyphs (formats 2,
  // 8, 10, 13, ...), as "(platform,encoding) format f", in list order.
  std::vector<std::string> UnrenumberableSubtables() const;
  // Removes those subtables; returns how many went.
  int DropUnrenumberableSubtables();

  // --- whole-font maintenance; n is a glyph number (index n-1) ---
  // Every mapping to glyph index >= n-1 gets glyph + 1 (ERangeError past 65535), also in
  // format 6 and 14 subtables held as bytes.
  void GlyphInserted(int n);
  // Removes every mapping to index n-1, lowers glyphs above it; returns the number removed.
  int GlyphDeleted(int n);
  // Removes every mapping whose glyph is >= numGlyphs; returns the number removed.
  int FixMappings(int numGlyphs);
  // Adds delta to every code of the subtable chosen as for FirstLastChar. Refused (false,
  // nothing changed) when a code would leave the range the subtable's format can hold.
  // True (and no change) when there is no such subtable.
  bool ShiftCodes(int32_t delta);

private:
  int PositionOfKey(uint32_t pairKey) const;  // index from 0, -1 when absent
  size_t SortedPlace(uint16_t platform, uint16_t encoding) const;
  std::vector<TCmapSubtable> FSubtables;
};

}  // namespace cvl
