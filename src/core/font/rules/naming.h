#pragma once
// What the naming dialogs do to the name table, apart from showing it: the platform and
// language lists, the text of a record as the user reads and types it, and writing the
// names of one platform, encoding and language.
//
// Texts are UTF-8 here. Microsoft and Unicode records (platforms 3 and 0) hold UTF-16, so
// every script fits; Macintosh records (platform 1) hold Macintosh Roman bytes, and a text
// with characters that set cannot hold is refused with those characters named.
#include <cstdint>
#include <string>
#include <vector>

#include "font/tables/name.h"

namespace cvl {

struct TNamePair {
  uint16_t PlatformID = 0;
  uint16_t EncodingID = 0;
  bool operator==(const TNamePair&) const = default;
};

// The language ID of the language whose names the dialog always keeps ("English, American").
constexpr uint16_t EnglishAmericanLanguage = 0x0409;

// The platform/encoding pairs of the records, in record order, each once.
std::vector<TNamePair> NamePairs(const TFTname& name);
// The languages of one pair's records, in record order, each once.
std::vector<uint16_t> NameLanguages(const TFTname& name, TNamePair pair);
// "English, American" for platform 3; the ID in decimal for the other platforms.
std::string NameLanguageCaption(TNamePair pair, uint16_t language);
// The languages of the language table whose captions are not among `shown`, in table order.
std::vector<uint16_t> LanguagesToAdd(const std::vector<uint16_t>& shown);

// One name as the dialog shows it: whether the record exists, and its text.
struct TNameField {
  bool Included = false;
  std::string Text;  // UTF-8
  bool operator==(const TNameField&) const = default;
};

// The record's bytes or units as UTF-8 text (Macintosh Roman decoded for platform 1;
// ISO 10646 as UTF-16; Latin-1 for the other 8-bit records).
std::string NameRecordText(const TNameEntry& rec);

// Why a text cannot be written into a record.
struct TNameTextError {
  enum TKind { None, Unmappable, TooLong } Kind = None;
  std::vector<std::string> Characters;  // Unmappable: the characters the record cannot hold
  explicit operator bool() const { return Kind != None; }
};
// The record a text makes for these IDs (Text in the form TNameEntry carries), or the reason
// it cannot be written.
TNameTextError EncodeNameRecord(TNamePair pair, uint16_t language, uint16_t nameID, const std::string& text,
                                TNameEntry& rec);

// The field of one name ID: the text of the first record with the four IDs.
TNameField ReadNameField(const TFTname& name, TNamePair pair, uint16_t language, uint16_t nameID);

struct TNameWrite {
  uint16_t NameID = 0;
  TNameField Field;
};
struct TNameWriteError {
  uint16_t NameID = 0;
  TNameTextError Error;
  explicit operator bool() const { return bool(Error); }
};
// Writes the names: an included name sets its record (only when the text differs from what
// the record holds, so a record whose bytes the text does not reproduce stays as it is); a
// name not included deletes every record with its four IDs. Every text is checked before
// anything is written, so a refused text leaves the table unchanged and names the first
// name that was refused. Throws ERangeError (table unchanged) past 5460 records.
TNameWriteError WriteNameFields(TFTname& name, TNamePair pair, uint16_t language,
                                const std::vector<TNameWrite>& names);

// Eight empty records (name IDs 0 to 7) for a new language of a pair; existing records of
// those IDs keep their texts.
void AddNameLanguage(TFTname& name, TNamePair pair, uint16_t language);
// Deletes the records with name IDs 0 to 7 of a pair and language (the others stay).
void DeleteNameLanguage(TFTname& name, TNamePair pair, uint16_t language);

}  // namespace cvl
