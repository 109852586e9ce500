/*
 * Keeps the name table as records holding shared text: UTF-16 code units on UTF-16 platforms, raw
 * bytes on the others, plus the language tags of format 1. Decode reads the header, the 12-byte
 * records and their strings, decoding each distinct string once; Serialize writes header, records
 * and tags, then a string area holding equal strings once. Records use 1-based positions, and
 * FromEntry and ToEntry convert to and from TNameEntry with UTF-8 text.
 */
#include "font/tables/name.h"

#include <map>

#include <algorithm>

#include "base/numeric.h"

namespace cvl {

namespace {

// The first differing field decides: (3,1,0x409,1) sorts before (3,1,0x409,4), and (1,0,0,9)
// before (3,0,0,0).
bool IdsLess(uint16_t p1, uint16_t e1, uint16_t l1, uint16_t n1, uint16_t p2, uint16_t e2, uint16_t l2,
             uint16_t n2) {
  if (p1 != p2) return p1 < p2;
  if (e1 != e2) return e1 < e2;
  if (l1 != l2) return l1 < l2;
  return n1 < n2;
}

void AppendUtf8(std::string& out, uint32_t cp) { out += CodePointToUtf8(cp); }

}  // namespace

// ---- text conversion ----

std::string CodePointToUtf8(char32_t c) {
  // The lead byte carries the high bits and each further byte six bits behind 10: U+00E9 gives
  // 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
  std::string out;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
  return out;
}

// A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000 +
// (0x3D << 10) + 0x200 = 0x1F600.
std::string Utf16ToUtf8(const std::u16string& units) {
  std::string out;
  out.reserve(units.size() * 3 / 2);
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (uint32_t(units[i + 1]) - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, u);  // an unpaired surrogate keeps its three-byte form
    }
  }
  return out;
}

// The lead byte sets the length, its payload bits and the smallest code point that length may
// carry, so over-long C0 80 (value 0) fails. A bad sequence consumes only its lead byte, and the
// stray 80 then fails too, giving two U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    uint32_t cp;
    size_t len;
    uint32_t min;
    if (b < 0x80) { cp = b; len = 1; min = 0; }
    else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; len = 2; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; len = 3; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; len = 4; min = 0x10000; }
    else { out += char16_t(0xFFFD); ++i; continue; }
    bool ok = i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (!ok || cp < min || cp > 0x10FFFF) {
      out += char16_t(0xFFFD);
      ++i;
      continue;
    }
    // 0x1F600 - 0x10000 = 0xF600 gives D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
    i += len;
  }
  return out;
}

// ---- records ----

TFTname::TNameRecord TFTname::FromEntry(const TNameEntry& rec) {
  TNameRecord r;
  r.PlatformID = rec.PlatformID;
  r.EncodingID = rec.EncodingID;
  r.LanguageID = rec.LanguageID;
  r.NameID = rec.NameID;
  // 0x7FFF units is the most whose byte length, two per unit, fits the 16-bit length field; byte
  // text may use all of 0xFFFF.
  if (IsUtf16Platform(rec.PlatformID)) {
    r.Units = std::make_shared<const std::u16string>(Utf8ToUtf16(rec.Text));
    if (r.Units->size() > 0x7FFF) throw ERangeError("name record text too long");
  } else {
    r.Bytes = std::make_shared<const std::string>(rec.Text);
    if (r.Bytes->size() > 0xFFFF) throw ERangeError("name record text too long");
  }
  return r;
}

TNameEntry TFTname::ToEntry(const TNameRecord& r) {
  TNameEntry rec;
  rec.PlatformID = r.PlatformID;
  rec.EncodingID = r.EncodingID;
  rec.LanguageID = r.LanguageID;
  rec.NameID = r.NameID;
  // Byte text is returned as stored, without conversion from its encoding.
  rec.Text = IsUtf16Platform(r.PlatformID) ? Utf16ToUtf8(r.UnitsText()) : r.BytesText();
  return rec;
}

namespace {

// UTF-16 code units of a string in the string area (an odd last byte is dropped).
std::u16string UnitsAt(TByteSpan table, size_t at, uint16_t length) {
  // Units are read high byte first: 00 41 gives U+0041, and a length of 5 gives two units.
  TByteReader str(table, at);
  TByteSpan bytes = str.Bytes(length);
  std::u16string units;
  units.reserve(length / 2);
  for (size_t k = 0; k + 1 < bytes.size(); k += 2) units += char16_t((bytes[k] << 8) | bytes[k + 1]);
  return units;
}

}  // namespace

// A record without a buffer reads as a shared empty string, so callers can always take a
// reference.
const std::string& TFTname::TNameRecord::BytesText() const {
  static const std::string empty;
  return Bytes ? *Bytes : empty;
}

const std::u16string& TFTname::TNameRecord::UnitsText() const {
  static const std::u16string empty;
  return Units ? *Units : empty;
}

// Other exception types pass to the caller.
bool TFTname::Load(TByteSpan table) {
  try {
    Decode(table);
    return true;
  } catch (const ERangeError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Everything is built in locals and stored in the members only after the last read, so a throw
// part way leaves the table as it was.
void TFTname::Decode(TByteSpan table) {
  std::vector<TNameRecord> records;
  std::vector<std::u16string> langTags;
  TByteReader hdr(table);
  uint16_t format = hdr.U16();
  uint16_t count = hdr.U16();
  uint16_t stringOffset = hdr.U16();
  if (count > MaxRecords)
    throw ERangeError(std::to_string(count) + " name records, more than the " + std::to_string(MaxRecords) +
                      " a name table can be written with");
  // Checked before reserving: 2 records need 6 + 24 = 30 bytes.
  if (size_t(6) + 12 * size_t(count) > table.size()) throw ETruncated("name records past the end of the table");
  records.reserve(count);
  // Each string of the file is decoded once, whatever number of records point at it.
  std::map<std::pair<uint32_t, uint16_t>, std::shared_ptr<const std::u16string>> unitsAt;
  // Keyed by start and length, in separate maps because the same bytes decode differently for each
  // kind.
  std::map<std::pair<uint32_t, uint16_t>, std::shared_ptr<const std::string>> bytesAt;
  for (uint16_t i = 0; i < count; ++i) {
    TNameRecord r;
    r.PlatformID = hdr.U16();
    r.EncodingID = hdr.U16();
    r.LanguageID = hdr.U16();
    r.NameID = hdr.U16();
    uint16_t length = hdr.U16();
    uint16_t offset = hdr.U16();
    // 32 bits, so stringOffset + offset, up to 0x1FFFE, does not wrap.
    const uint32_t at = uint32_t(stringOffset) + offset;
    if (IsUtf16Platform(r.PlatformID)) {
      auto& text = unitsAt[{at, length}];
      if (!text) text = std::make_shared<const std::u16string>(UnitsAt(table, at, length));
      r.Units = text;
    } else {
      auto& text = bytesAt[{at, length}];
      if (!text) {
        TByteReader str(table, at);
        TByteSpan bytes = str.Bytes(length);
        // Byte text ends at its first zero byte, if any.
        auto end = std::find(bytes.begin(), bytes.end(), uint8_t(0));
        text = std::make_shared<const std::string>(bytes.begin(), end);
      }
      r.Bytes = text;
    }
    records.push_back(std::move(r));
  }
  // The tag count and each tag's length and offset follow the records; offsets count from the
  // string area.
  if (format == 1) {
    uint16_t tagCount = hdr.U16();
    for (uint16_t i = 0; i < tagCount; ++i) {
      uint16_t length = hdr.U16();
      uint16_t offset = hdr.U16();
      langTags.push_back(UnitsAt(table, size_t(stringOffset) + offset, length));
    }
  }
  Format = format;
  FRecords = std::move(records);
  FLangTags = std::move(langTags);
}

// The string area follows header, records and tags: three records of format 0 put it at 6 + 36 =
// 42. Strings collect in a second writer appended at the end, offsets counting from its start.
TBytes TFTname::Serialize() const {
  if (FRecords.size() > size_t(MaxRecords)) throw ERangeError("more than 5460 name records");
  uint16_t count = uint16_t(FRecords.size());
  size_t headerSize = 6 + 12 * size_t(count);
  if (Format == 1) headerSize += 2 + 4 * FLangTags.size();
  uint16_t stringOffset = Checked<uint16_t>(headerSize);
  TByteWriter w;
  w.Reserve(headerSize);
  w.U16(Format);
  w.U16(count);
  w.U16(stringOffset);
  TByteWriter strings;
  // Equal strings are written once; the key is the encoded bytes and their alignment need.
  std::map<std::pair<bool, std::string>, uint16_t> written;
  // A repeated string reuses its first offset; each record still writes its own length, the
  // encoded byte count.
  auto addString = [&](const std::string& encoded, bool utf16) {
    auto [it, added] = written.try_emplace({utf16, encoded}, 0);
    if (added) {
      if (utf16 && strings.Size() % 2) strings.U8(0);  // UTF-16 text starts at an even offset
      it->second = Checked<uint16_t>(strings.Size());
      strings.Bytes(TByteSpan(reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size()));
    }
    w.U16(Checked<uint16_t>(encoded.size()));
    w.U16(it->second);
  };
  // Each unit becomes two bytes, high byte first, as UnitsAt reads them back.
  auto addUnits = [&](const std::u16string& units) {
    std::string encoded;
    encoded.reserve(2 * units.size());
    for (char16_t u : units) {
      encoded += char(uint16_t(u) >> 8);
      encoded += char(uint16_t(u) & 0xFF);
    }
    addString(encoded, true);
  };
  for (const TNameRecord& r : FRecords) {
    w.U16(r.PlatformID);
    w.U16(r.EncodingID);
    w.U16(r.LanguageID);
    w.U16(r.NameID);
    if (IsUtf16Platform(r.PlatformID))
      addUnits(r.UnitsText());
    else
      addString(r.BytesText(), false);
  }
  if (Format == 1) {
    w.U16(Checked<uint16_t>(FLangTags.size()));
    for (const std::u16string& tag : FLangTags) addUnits(tag);
  }
  w.Bytes(strings.Buffer());
  return w.Take();
}

// Tags count from 0, unlike records; out of range gives an empty string.
std::string TFTname::LangTag(int index) const {
  if (index < 0 || index >= LangTagCount()) return "";
  return Utf16ToUtf8(FLangTags[index]);
}

// Out of range, the result has default IDs and this message as text.
TNameEntry TFTname::GetNameRecord(int position) const {
  if (position < 1 || position > RecordCount()) {
    TNameEntry none;
    none.Text = "no such name record";
    return none;
  }
  return ToEntry(FRecords[position - 1]);
}

// The first match in list order wins; 0 means none.
int TFTname::FindNameRecord(uint16_t platform, uint16_t encoding, uint16_t language, uint16_t nameID) const {
  for (size_t i = 0; i < FRecords.size(); ++i) {
    const TNameRecord& r = FRecords[i];
    if (r.PlatformID == platform && r.EncodingID == encoding && r.LanguageID == language && r.NameID == nameID)
      return int(i) + 1;
  }
  return 0;
}

// FromEntry runs first, so too-long text throws before any change. An existing record is replaced
// in place; otherwise (3,1,0x409,2) lands between (3,1,0x409,1) and (3,1,0x409,4).
void TFTname::SetNameRecord(const TNameEntry& rec) {
  TNameRecord r = FromEntry(rec);
  int at = FindNameRecord(rec.PlatformID, rec.EncodingID, rec.LanguageID, rec.NameID);
  if (at > 0) {
    FRecords[at - 1] = std::move(r);
    return;
  }
  // Refused before inserting, so the list stays as it was.
  if (FRecords.size() >= size_t(MaxRecords)) throw ERangeError("a name table holds at most 5460 records");
  // Before the first record that sorts after the new one (a linear scan: a list read from a
  // file keeps the file's order).
  size_t i = 0;
  while (i < FRecords.size() && !IdsLess(r.PlatformID, r.EncodingID, r.LanguageID, r.NameID, FRecords[i].PlatformID,
                                         FRecords[i].EncodingID, FRecords[i].LanguageID, FRecords[i].NameID))
    ++i;
  FRecords.insert(FRecords.begin() + i, std::move(r));
}

// An out-of-range position is ignored.
void TFTname::DeleteNameRecord(int position) {
  if (position < 1 || position > RecordCount()) return;
  FRecords.erase(FRecords.begin() + (position - 1));
}

// Scanning from the end makes the last platform-3 match win; the encoding ID is not compared.
std::optional<std::string> TFTname::GetMicrosoftName(uint16_t languageID, uint16_t nameID) const {
  for (size_t i = FRecords.size(); i-- > 0;) {
    const TNameRecord& r = FRecords[i];
    if (r.PlatformID == 3 && r.LanguageID == languageID && r.NameID == nameID) return Utf16ToUtf8(r.UnitsText());
  }
  return std::nullopt;
}

// Updates every platform-3 record with these IDs, whatever its encoding, and adds none when none
// matches.
void TFTname::SetMicrosoftName(uint16_t languageID, uint16_t nameID, const std::string& text) {
  std::u16string units = Utf8ToUtf16(text);
  if (units.size() > 0x7FFF) throw ERangeError("name record text too long");
  for (TNameRecord& r : FRecords)
    if (r.PlatformID == 3 && r.LanguageID == languageID && r.NameID == nameID)
      r.Units = std::make_shared<const std::u16string>(units);
}

// ---- display lists ----

std::string PlatformEncodingName(uint16_t platform, uint16_t encoding) {
  // Platform 3 with encoding 10 gives "Microsoft 10"; platform 7 with encoding 2 gives "Platform:
  // 7,2".
  std::string e = std::to_string(encoding);
  switch (platform) {
    case 0:
      switch (encoding) {
        case 0: return "Apple Default";
        case 1: return "Apple Version 1.1";
        case 2: return "Apple ISO 10646 1993";
        case 3: return "Apple Unicode 2.0";
        default: return "Apple Unicode " + e;
      }
    case 1:
      return encoding == 0 ? "Macintosh" : "Macintosh " + e;
    case 2:
      return "ISO " + e;
    case 3:
      switch (encoding) {
        case 0: return "Microsoft Symbol";
        case 1: return "Microsoft Unicode";
        case 2: return "Microsoft ShiftJIS";
        case 3: return "Microsoft Big5";
        case 4: return "Microsoft PRC";
        case 5: return "Microsoft Wansung";
        case 6: return "Microsoft Johab";
        default: return "Microsoft " + e;
      }
    default:
      return "Platform: " + std::to_string(platform) + "," + e;
  }
}

const std::array<TPlatformRecord, 13> ThePlatformRecord = {{
    {0, 0, "Apple Default"},
    {0, 1, "Apple Version 1.1"},
    {0, 2, "Apple ISO 10646 1993"},
    {0, 3, "Apple Unicode 2.0"},
    {1, 0, "Macintosh"},
    {2, 0, "ISO"},
    {3, 0, "Microsoft Symbol"},
    {3, 1, "Microsoft Unicode"},
    {3, 2, "Microsoft ShiftJIS"},
    {3, 3, "Microsoft Big5"},
    {3, 4, "Microsoft PRC"},
    {3, 5, "Microsoft Wansung"},
    {3, 6, "Microsoft Johab"},
}};

const std::array<TLanguageRecord, 50> TheLanguageRecord = {{
    {0x041C, "Albanian"},
    {0x042D, "Basque"},
    {0x0423, "Byelorussian"},
    {0x0402, "Bulgarian"},
    {0x0403, "Catalan"},
    {0x041A, "Croatian"},
    {0x0405, "Czech"},
    {0x0406, "Danish"},
    {0x0413, "Dutch, Dutch (Standard)"},
    {0x0813, "Dutch, Belgian (Flemish)"},
    {0x0409, "English, American"},
    {0x0809, "English, Britsh"},
    {0x0C09, "English, Australian"},
    {0x1009, "English, Canadian"},
    {0x1409, "English, New Zealand"},
    {0x1809, "English, Ireland"},
    {0x0425, "Estonian"},
    {0x040B, "Finnish"},
    {0x040C, "French, French (Standard)"},
    {0x080C, "French, Belgian"},
    {0x0C0C, "French, Canadian"},
    {0x100C, "French, Swiss"},
    {0x140C, "French, Luxembourg"},
    {0x0407, "German, German (Standard)"},
    {0x0807, "German, Swiss"},
    {0x0C07, "German, Austrian"},
    {0x1007, "German, Luxembourg"},
    {0x1407, "German, Liechtenstein"},
    {0x0408, "Greek"},
    {0x040E, "Hungarian"},
    {0x040F, "Icelandic"},
    {0x0410, "Italian, Italian (Standard)"},
    {0x0810, "Italian, Swiss"},
    {0x0426, "Latvian"},
    {0x0427, "Lithuanian"},
    {0x0414, "Norwegian, Norwegian (Bokmal)"},
    {0x0814, "Norwegian, Norwegian (Nynorsk)"},
    {0x0415, "Polish"},
    {0x0416, "Portuguese, Portuguese (Brazilian)"},
    {0x0816, "Portuguese, Portuguese (Standard)"},
    {0x0418, "Romanian"},
    {0x0419, "Russian"},
    {0x041B, "Slovak"},
    {0x0424, "Slovenian"},
    {0x040A, "Spanish, Spanish (Traditional Sort)"},
    {0x080A, "Spanish, Mexican"},
    {0x0C0A, "Spanish, Spanish (Modern Sort)"},
    {0x041D, "Swedish"},
    {0x041F, "Turkish"},
    {0x0422, "Ukrainian"},
}};

// Unknown IDs show in decimal: 1234 gives "Unknown [1234]".
std::string LanguageName(uint16_t languageID) {
  for (const TLanguageRecord& l : TheLanguageRecord)
    if (l.LanguageID == languageID) return l.Name;
  return "Unknown [" + std::to_string(languageID) + "]";
}

}  // namespace cvl
