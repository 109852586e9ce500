#pragma once
// The name table: a list of name records (platform, encoding, language, name ID, text).
//
// Equal strings are written once, so records sharing a text share it in the file too.
//
// Records of platforms 0 (Unicode) and 3 (Microsoft) hold UTF-16 text; they are handed out
// and taken in as UTF-8 (surrogate pairs included, so no character is lost). Records of the
// other platforms hold their bytes unchanged.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "font/tables/bytes.h"

namespace cvl {

// A name record as the table hands it out and takes it in: its IDs and its text.
struct TNameEntry {
  uint16_t PlatformID = 0;
  uint16_t EncodingID = 0;
  uint16_t LanguageID = 0;
  uint16_t NameID = 0;  // 0 copyright, 1 family, 2 subfamily, 3 unique id, 4 full name, ...
  std::string Text;     // UTF-8 for platforms 0 and 3, the record's bytes otherwise
  bool operator==(const TNameEntry&) const = default;
};

class TFTname {
public:
  // At most this many records: the string area's offset, 6 + 12 * count, must fit 16 bits.
  static constexpr int MaxRecords = 5460;

  uint16_t Format = 0;  // as read, written back unchanged

  // Format 1 tables carry language-tag strings (for language IDs 0x8000 and above) after
  // the records; they are kept and written back. Tag i belongs to language ID 0x8000 + i.
  int LangTagCount() const { return int(FLangTags.size()); }
  std::string LangTag(int index) const;  // UTF-8; "" outside the list

  // Reads the table from exactly its directory bytes; false on a malformed table.
  bool Load(TByteSpan table);
  // The same, throwing ERangeError with the reason (more records than can be written, a
  // string past the end of the table, ...). Records pointing at one string share its text.
  void Decode(TByteSpan table);
  // The whole table; throws ERangeError when a value does not fit its field.
  TBytes Serialize() const;

  int RecordCount() const { return int(FRecords.size()); }
  // Positions count from 1; outside the list: zero IDs and the text "no such name record".
  TNameEntry GetNameRecord(int position) const;
  // Replaces the text of the record with the same four IDs, or inserts the record at its
  // sorted place (platform, encoding, language, name ID). Throws ERangeError, leaving the
  // list unchanged, when that would make more than 5460 records or the text does not fit a
  // record (65535 bytes once encoded).
  void SetNameRecord(const TNameEntry& rec);
  // Removes the record at a position (from 1); a position outside the list changes nothing.
  void DeleteNameRecord(int position);
  // Position (from 1) of the first record with these four IDs, 0 when there is none.
  int FindNameRecord(uint16_t platform, uint16_t encoding, uint16_t language, uint16_t nameID) const;
  // Text of the last record (list order) with platform 3, that language and name ID.
  std::optional<std::string> GetMicrosoftName(uint16_t languageID, uint16_t nameID) const;
  // Replaces the text of every record with platform 3, that language and name ID; adds none.
  void SetMicrosoftName(uint16_t languageID, uint16_t nameID, const std::string& text);

private:
  struct TNameRecord {
    uint16_t PlatformID = 0;
    uint16_t EncodingID = 0;
    uint16_t LanguageID = 0;
    uint16_t NameID = 0;
    // The text, shared between records that pointed at one string of the file.
    std::shared_ptr<const std::string> Bytes;     // platforms other than 0 and 3
    std::shared_ptr<const std::u16string> Units;  // platforms 0 and 3: UTF-16 code units
    const std::string& BytesText() const;
    const std::u16string& UnitsText() const;
  };
  static bool IsUtf16Platform(uint16_t platform) { return platform == 0 || platform == 3; }
  static TNameRecord FromEntry(const TNameEntry& rec);
  static TNameEntry ToEntry(const TNameRecord& r);
  std::vector<TNameRecord> FRecords;
  std::vector<std::u16string> FLangTags;
};

// Display text of a platform/encoding pair ("Microsoft Unicode", "Platform: 7,1", ...).
std::string PlatformEncodingName(uint16_t platform, uint16_t encoding);
// English name of a Microsoft language ID, or "Unknown [" + id + "]".
std::string LanguageName(uint16_t languageID);

// The platform/encoding pairs offered when a subtable is added.
struct TPlatformRecord {
  uint16_t PlatformID;
  uint16_t EncodingID;
  const char* Text;
};
extern const std::array<TPlatformRecord, 13> ThePlatformRecord;

// The Microsoft language table behind LanguageName, in its display order.
struct TLanguageRecord {
  uint16_t LanguageID;
  const char* Name;
};
extern const std::array<TLanguageRecord, 50> TheLanguageRecord;

// UTF-16 <-> UTF-8. Unpaired surrogates travel as their three-byte forms so that any
// sequence of code units survives a round trip; invalid UTF-8 bytes become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& units);
// One code point as UTF-8 (one to four bytes).
std::string CodePointToUtf8(char32_t c);
std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace cvl
