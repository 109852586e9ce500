/*
 * Reads, writes and edits the OS/2 table. One static field layout lists each field in file order
 * with the version that brings it, and Decode, Serialize, SizeOfVersion and HoldsFieldsOf all go
 * through it. Decode records in FieldsRead how many fields a short table held and keeps any bytes
 * after them in Trailing, so that Serialize writes the same fields and bytes back. The remaining
 * methods are edits that need no layout: first and last character codes taken from the character
 * map, and single bits of the Unicode and code page range words.
 */
#include "font/tables/os_2.h"

#include <algorithm>
#include <string>

#include "font/tables/cmap.h"
#include "font/tables/layout.h"

namespace cvl {

namespace {

// The table's fields in file order, each with the version that brings it.
const TTableLayout<TFTos_2>& Layout() {
  // Built once, on first use, and shared by every call. The lambda gives the layout the table's
  // version, which is what picks the fields it reads and writes.
  static const TTableLayout<TFTos_2> layout = {
      {
          Field<&TFTos_2::version>("version"),
          Field<&TFTos_2::xAvgCharWidth>("xAvgCharWidth"),
          Field<&TFTos_2::usWeightClass>("usWeightClass"),
          Field<&TFTos_2::usWidthClass>("usWidthClass"),
          Field<&TFTos_2::fsType>("fsType"),
          Field<&TFTos_2::ySubscriptXSize>("ySubscriptXSize"),
          Field<&TFTos_2::ySubscriptYSize>("ySubscriptYSize"),
          Field<&TFTos_2::ySubscriptXOffset>("ySubscriptXOffset"),
          Field<&TFTos_2::ySubscriptYOffset>("ySubscriptYOffset"),
          Field<&TFTos_2::ySuperscriptXSize>("ySuperscriptXSize"),
          Field<&TFTos_2::ySuperscriptYSize>("ySuperscriptYSize"),
          Field<&TFTos_2::ySuperscriptXOffset>("ySuperscriptXOffset"),
          Field<&TFTos_2::ySuperscriptYOffset>("ySuperscriptYOffset"),
          Field<&TFTos_2::yStrikeoutSize>("yStrikeoutSize"),
          Field<&TFTos_2::yStrikeoutPosition>("yStrikeoutPosition"),
          Field<&TFTos_2::sFamilyClass>("sFamilyClass"),
          Field<&TFTos_2::panose>("panose"),
          Field<&TFTos_2::ulUnicodeRange1>("ulUnicodeRange1"),
          Field<&TFTos_2::ulUnicodeRange2>("ulUnicodeRange2"),
          Field<&TFTos_2::ulUnicodeRange3>("ulUnicodeRange3"),
          Field<&TFTos_2::ulUnicodeRange4>("ulUnicodeRange4"),
          FieldAs<&TFTos_2::achVendID, TTagTextCodec>("achVendID"),
          Field<&TFTos_2::fsSelection>("fsSelection"),
          Field<&TFTos_2::usFirstCharIndex>("usFirstCharIndex"),
          Field<&TFTos_2::usLastCharIndex>("usLastCharIndex"),
          Field<&TFTos_2::sTypoAscender>("sTypoAscender"),
          Field<&TFTos_2::sTypoDescender>("sTypoDescender"),
          Field<&TFTos_2::sTypoLineGap>("sTypoLineGap"),
          Field<&TFTos_2::usWinAscent>("usWinAscent"),
          Field<&TFTos_2::usWinDescent>("usWinDescent"),
          Field<&TFTos_2::ulCodePageRange1>("ulCodePageRange1", 1),
          Field<&TFTos_2::ulCodePageRange2>("ulCodePageRange2", 1),
          Field<&TFTos_2::sxHeight>("sxHeight", 2),
          Field<&TFTos_2::sCapHeight>("sCapHeight", 2),
          Field<&TFTos_2::usDefaultChar>("usDefaultChar", 2),
          Field<&TFTos_2::usBreakChar>("usBreakChar", 2),
          Field<&TFTos_2::usMaxContext>("usMaxContext", 2),
          Field<&TFTos_2::usLowerOpticalPointSize>("usLowerOpticalPointSize", 5),
          Field<&TFTos_2::usUpperOpticalPointSize>("usUpperOpticalPointSize", 5),
      },
      [](const TFTos_2& t) { return uint32_t(t.version); }};
  return layout;
}

// Old version 0 tables end after usLastCharIndex.
constexpr size_t ShortVersion0Size = 68;

}  // namespace

// Everything is read into a local table and moved into *this only at the end, so a throw leaves
// the current fields untouched.
void TFTos_2::Decode(TByteSpan table) {
  TFTos_2 t;
  // The version decides how many bytes are needed.
  if (table.size() < 2) throw ETableDecode("the table is " + std::to_string(table.size()) + " bytes long");
  t.version = GetU16(table, 0);
  // Version 0 needs 68 bytes: ten 16-bit fields, then 10 panose bytes, four 32-bit range words, 4
  // vendor bytes and three more 16-bit fields, which ends after usLastCharIndex. Every other
  // version needs the 86 bytes of version 1, even a later version whose own fields are missing.
  const size_t required = t.version == 0 ? ShortVersion0Size : SizeOfVersion(1);
  const size_t read = Layout().Read(t, table, required);
  // FieldsRead stays 0 when every field of the version was read; otherwise it keeps the short
  // count for Serialize and HoldsFieldsOf.
  t.FieldsRead = read == Layout().FieldCount(t.version) ? 0 : read;
  const size_t used = Layout().Size(t.version, read);
  // min guards against a used size larger than the table, which would start Trailing past its end.
  t.Trailing.assign(table.begin() + std::ptrdiff_t(std::min(used, table.size())), table.end());
  *this = std::move(t);
}

// Turns an ERangeError from Decode into false.
bool TFTos_2::Load(TByteSpan table) {
  try {
    Decode(table);
    return true;
  } catch (const ERangeError&) {
    return false;
  }
}

TBytes TFTos_2::Serialize() const {
  TByteWriter w;
  w.Reserve(SizeOfVersion(version) + Trailing.size());
  // SIZE_MAX puts no limit on the fields written, so a table with FieldsRead 0 is written with
  // every field of its version.
  Layout().Write(*this, w, FieldsRead == 0 ? SIZE_MAX : FieldsRead);
  w.Bytes(Trailing);
  return w.Take();
}

size_t TFTos_2::SizeOfVersion(uint16_t version) { return Layout().Size(version); }

// A version below fieldVersion never holds the field. A table with FieldsRead 0 holds every field
// of its version.
bool TFTos_2::HoldsFieldsOf(uint16_t fieldVersion) const {
  if (version < fieldVersion) return false;
  if (FieldsRead == 0) return true;
  // The fields before the first field of that version, plus one.
  size_t before = 0;
  for (const TLayoutField<TFTos_2>& f : Layout().Fields)
    if (f.Since < fieldVersion) ++before;
  // For fieldVersion 2, `before` counts the listed fields of versions below 2. If those are the 32
  // fields up to ulCodePageRange2, sxHeight is held only when FieldsRead is 33 or more.
  return FieldsRead > before;
}

void TFTos_2::SetFirstLastChar(uint32_t first, uint32_t last) {
  usFirstCharIndex = static_cast<uint16_t>(first > 0xFFFF ? 0xFFFF : first);
  usLastCharIndex = static_cast<uint16_t>(last > 0xFFFF ? 0xFFFF : last);
}

void TFTos_2::UpdateFirstLastChar(const TFTcmap& cmap) {
  bool any = false;
  uint32_t first = 0, last = 0;
  // Example: one subtable maps 0x20 to glyph 0, 0x41 to 5 and 0x10000 to 9, giving 0x41 and
  // 0x10000. A second subtable maps 0x30 to 0x39, which brings first down to 0x30.
  // SetFirstLastChar then stores 0x30 and 0xFFFF.
  for (const TCmapSubtable& sub : cmap.Subtables()) {
    const bool unicode = sub.PlatformID == 0 ||
                         (sub.PlatformID == 3 && (sub.EncodingID == 0 || sub.EncodingID == 1 || sub.EncodingID == 10));
    if (!unicode) continue;
    // Mappings are sorted by code; a code mapped to glyph 0 (the missing glyph) is no
    // character of the font.
    const std::vector<TCmapMapping>& list = sub.Mappings;
    auto lowest = std::find_if(list.begin(), list.end(), [](const TCmapMapping& m) { return m.Glyph != 0; });
    if (lowest == list.end()) continue;
    // It cannot come back empty, since `lowest` already found a mapping with a nonzero glyph.
    auto highest = std::find_if(list.rbegin(), list.rend(), [](const TCmapMapping& m) { return m.Glyph != 0; });
    first = any ? std::min(first, lowest->Code) : lowest->Code;
    last = any ? std::max(last, highest->Code) : highest->Code;
    any = true;
  }
  if (any) SetFirstLastChar(first, last);
}

void TFTos_2::SetRangeBit(uint32_t& word, int n, bool on) {
  // Unlike RangeBit, which answers false for n outside 0..31, setting such a bit throws.
  if (n < 0 || n >= 32) throw ERangeError("range bit " + std::to_string(n) + " outside 0..31");
  if (on)
    word |= (1u << n);
  else
    word &= ~(1u << n);
}

bool TFTos_2::UnicodeRangeBit(int i) const {
  if (i < 0 || i >= 128) throw ERangeError("Unicode range bit " + std::to_string(i) + " outside 0..127");
  const uint32_t words[4] = {ulUnicodeRange1, ulUnicodeRange2, ulUnicodeRange3, ulUnicodeRange4};
  // Example: bit 37 is bit 5 of ulUnicodeRange2.
  return RangeBit(words[i / 32], i % 32);
}

void TFTos_2::SetUnicodeRangeBit(int i, bool on) {
  if (i < 0 || i >= 128) throw ERangeError("Unicode range bit " + std::to_string(i) + " outside 0..127");
  uint32_t* words[4] = {&ulUnicodeRange1, &ulUnicodeRange2, &ulUnicodeRange3, &ulUnicodeRange4};
  SetRangeBit(*words[i / 32], i % 32, on);
}

bool TFTos_2::CodePageRangeBit(int i) const {
  if (i < 0 || i >= 64) throw ERangeError("code page range bit " + std::to_string(i) + " outside 0..63");
  // Example: bit 40 is bit 8 of ulCodePageRange2.
  return RangeBit(i < 32 ? ulCodePageRange1 : ulCodePageRange2, i % 32);
}

void TFTos_2::SetCodePageRangeBit(int i, bool on) {
  if (i < 0 || i >= 64) throw ERangeError("code page range bit " + std::to_string(i) + " outside 0..63");
  SetRangeBit(i < 32 ? ulCodePageRange1 : ulCodePageRange2, i % 32, on);
}

}  // namespace cvl
