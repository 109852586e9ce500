/*
 * Reads and writes name-table records for the naming dialogs, converting between UTF-8 and the
 * form each record stores. Pair and language lists come from one scan of the records in order,
 * keeping only the first of each value. RecordsOf finds records by all four IDs, and reading,
 * deleting and adding records all build on it. EncodeNameRecord chooses an encoding by platform,
 * and WriteNameFields runs it on every field before changing anything. WriteNameFields and
 * AddNameLanguage both restore a copy of the table if a record call throws.
 */
#include "font/rules/naming.h"

#include <algorithm>

#include "base/errors.h"
#include "font/tables/macroman.h"

namespace cvl {

namespace {

// Records of platforms 0 and 3 keep their Text as UTF-8 in TNameEntry: NameRecordText returns it
// unchanged and EncodeNameRecord stores the typed text as it is.
bool IsUtf16Record(TNamePair pair) { return pair.PlatformID == 0 || pair.PlatformID == 3; }
bool IsMacRoman(TNamePair pair) { return pair.PlatformID == 1; }
bool IsIso10646(TNamePair pair) { return pair.PlatformID == 2 && pair.EncodingID == 1; }

// Positions (from 1) of every record with the four IDs.
std::vector<int> RecordsOf(const TFTname& name, TNamePair pair, uint16_t language, uint16_t nameID) {
  // Positions are collected in ascending order, and DeleteRecords relies on that order.
  std::vector<int> found;
  for (int i = 1; i <= name.RecordCount(); ++i) {
    const TNameEntry r = name.GetNameRecord(i);
    if (r.PlatformID == pair.PlatformID && r.EncodingID == pair.EncodingID && r.LanguageID == language &&
        r.NameID == nameID)
      found.push_back(i);
  }
  return found;
}

void DeleteRecords(TFTname& name, TNamePair pair, uint16_t language, uint16_t nameID) {
  std::vector<int> positions = RecordsOf(name, pair, language, nameID);
  // Deleting from the last position to the first means that no deletion shifts a position still
  // waiting to be deleted.
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) name.DeleteNameRecord(*it);
}

// Records whose encoded text the record's length field can hold.
constexpr size_t MaxRecordBytes = 65535;

}  // namespace

std::vector<TNamePair> NamePairs(const TFTname& name) {
  std::vector<TNamePair> pairs;
  for (int i = 1; i <= name.RecordCount(); ++i) {
    const TNameEntry r = name.GetNameRecord(i);
    const TNamePair p{r.PlatformID, r.EncodingID};
    // A linear search keeps the first-seen record order, which a sorted set would lose.
    if (std::find(pairs.begin(), pairs.end(), p) == pairs.end()) pairs.push_back(p);
  }
  return pairs;
}

std::vector<uint16_t> NameLanguages(const TFTname& name, TNamePair pair) {
  std::vector<uint16_t> languages;
  for (int i = 1; i <= name.RecordCount(); ++i) {
    const TNameEntry r = name.GetNameRecord(i);
    if (r.PlatformID != pair.PlatformID || r.EncodingID != pair.EncodingID) continue;
    if (std::find(languages.begin(), languages.end(), r.LanguageID) == languages.end())
      languages.push_back(r.LanguageID);
  }
  return languages;
}

std::string NameLanguageCaption(TNamePair pair, uint16_t language) {
  // For example, language 0x0409 under platform 3 gets its language name, while language 0 under
  // platform 1 is shown as "0".
  return pair.PlatformID == 3 ? LanguageName(language) : std::to_string(language);
}

// Compares language IDs of the language table against `shown` and keeps the table's order.
std::vector<uint16_t> LanguagesToAdd(const std::vector<uint16_t>& shown) {
  std::vector<uint16_t> result;
  for (const TLanguageRecord& l : TheLanguageRecord)
    if (std::find(shown.begin(), shown.end(), l.LanguageID) == shown.end()) result.push_back(l.LanguageID);
  return result;
}

std::string NameRecordText(const TNameEntry& rec) {
  const TNamePair pair{rec.PlatformID, rec.EncodingID};
  if (IsUtf16Record(pair)) return rec.Text;
  if (IsMacRoman(pair)) return MacRomanToUtf8(rec.Text);
  if (IsIso10646(pair)) {
    std::u16string units;
    // Each pair of bytes is read big-endian as one UTF-16 unit, so the bytes 0x00 0x41 give
    // U+0041. A trailing odd byte is dropped.
    for (size_t i = 0; i + 1 < rec.Text.size(); i += 2)
      units += char16_t((static_cast<unsigned char>(rec.Text[i]) << 8) | static_cast<unsigned char>(rec.Text[i + 1]));
    return Utf16ToUtf8(units);
  }
  std::string out;
  // Each byte becomes the code point of the same value, so 0xE9 becomes "é".
  for (char c : rec.Text) out += CodePointToUtf8(static_cast<unsigned char>(c));
  return out;
}

TNameTextError EncodeNameRecord(TNamePair pair, uint16_t language, uint16_t nameID, const std::string& text,
                                TNameEntry& rec) {
  // rec starts with the four IDs and an empty text before any encoding runs.
  rec = TNameEntry{pair.PlatformID, pair.EncodingID, language, nameID, {}};
  TNameTextError error;
  size_t bytes = 0;
  if (IsUtf16Record(pair)) {
    rec.Text = text;
    // The length is counted as UTF-16 bytes even though the text stays UTF-8. "A" counts 2 and
    // U+1F9E0 counts 4, because it takes a surrogate pair.
    bytes = Utf8ToUtf16(text).size() * 2;
  } else if (IsMacRoman(pair)) {
    if (!Utf8ToMacRoman(text, rec.Text, &error.Characters)) {
      error.Kind = TNameTextError::Unmappable;
      return error;
    }
    bytes = rec.Text.size();
  } else if (IsIso10646(pair)) {
    // Each UTF-16 unit is written high byte first, and a surrogate pair becomes two units.
    for (char16_t u : Utf8ToUtf16(text)) {
      rec.Text += char(u >> 8);
      rec.Text += char(u & 0xFF);
    }
    bytes = rec.Text.size();
  } else {
    for (char32_t c : Utf8ToCodePoints(text)) {
      // Each distinct character above 0xFF is collected once before refusing, so the error names
      // all of them and not just the first.
      if (c > 0xFF) {
        const std::string s = CodePointToUtf8(c);
        if (std::find(error.Characters.begin(), error.Characters.end(), s) == error.Characters.end())
          error.Characters.push_back(s);
        continue;
      }
      rec.Text += char(c);
    }
    if (!error.Characters.empty()) {
      error.Kind = TNameTextError::Unmappable;
      return error;
    }
    bytes = rec.Text.size();
  }
  // The length is checked only after encoding succeeds, so an Unmappable result takes precedence
  // over TooLong.
  if (bytes > MaxRecordBytes) error.Kind = TNameTextError::TooLong;
  return error;
}

TNameField ReadNameField(const TFTname& name, TNamePair pair, uint16_t language, uint16_t nameID) {
  const std::vector<int> positions = RecordsOf(name, pair, language, nameID);
  // When no record exists, the result is the default field: not included, with empty text.
  if (positions.empty()) return {};
  return {true, NameRecordText(name.GetNameRecord(positions.front()))};
}

TNameWriteError WriteNameFields(TFTname& name, TNamePair pair, uint16_t language,
                                const std::vector<TNameWrite>& names) {
  // Check every text first: a refusal leaves the table as it was.
  std::vector<TNameEntry> records(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (!names[i].Field.Included) continue;
    // records[i] is filled only for included names. Entries for excluded names stay default and
    // are never written.
    if (TNameTextError e = EncodeNameRecord(pair, language, names[i].NameID, names[i].Field.Text, records[i]))
      return {names[i].NameID, e};
  }
  // A whole-table copy, so that a throw from SetNameRecord or DeleteNameRecord also undoes the
  // records written before it.
  TFTname before = name;
  try {
    for (size_t i = 0; i < names.size(); ++i) {
      const TNameWrite& w = names[i];
      if (!w.Field.Included) {
        DeleteRecords(name, pair, language, w.NameID);
        continue;
      }
      // The comparison is on decoded text, not bytes, so a record that already reads as the typed
      // text keeps its original bytes.
      if (ReadNameField(name, pair, language, w.NameID) == w.Field) continue;
      name.SetNameRecord(records[i]);
    }
  } catch (...) {
    name = std::move(before);
    throw;
  }
  return {};
}

void AddNameLanguage(TFTname& name, TNamePair pair, uint16_t language) {
  TFTname before = name;
  try {
    // Only IDs 0 to 7 that have no record get an empty one. A second call for the same language
    // adds nothing.
    for (uint16_t id = 0; id <= 7; ++id)
      if (RecordsOf(name, pair, language, id).empty())
        name.SetNameRecord(TNameEntry{pair.PlatformID, pair.EncodingID, language, id, {}});
  } catch (...) {
    name = std::move(before);
    throw;
  }
}

void DeleteNameLanguage(TFTname& name, TNamePair pair, uint16_t language) {
  // Records of this language with name IDs above 7 remain.
  for (uint16_t id = 0; id <= 7; ++id) DeleteRecords(name, pair, language, id);
}

}  // namespace cvl
