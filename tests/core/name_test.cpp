// The name table: records, sorting, string layout, UTF-16 <-> UTF-8, display lists, and
// real fonts against fontTools.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "base/errors.h"
#include "font/tables/name.h"
#include "sfnttables.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// Appends the low 16 bits of v big-endian, high byte first; higher bits are dropped, so 0x12345
// writes 0x23, 0x45.
void Put16(TBytes& b, uint32_t v) { b.push_back(uint8_t(v >> 8)); b.push_back(uint8_t(v)); }
// Reads a big-endian 16-bit value at byte offset at; b.at throws std::out_of_range if either byte
// lies past the end.
uint16_t U16(const TBytes& b, size_t at) { return uint16_t((b.at(at) << 8) | b.at(at + 1)); }

// One record as NameBytes lays it out: the four 16-bit fields written in the order P, E, L, N
// before length and offset, and the already encoded string bytes.
struct TRawRec {
  uint16_t P, E, L, N;
  TBytes Str;
};

// A name table with each string stored in record order (or at the offsets given).
TBytes NameBytes(const std::vector<TRawRec>& recs, uint16_t format = 0) {
  // The header is format, count and string-area offset, which is 6 header bytes plus 12 per record
  // (two records give 30). Each string starts where the previous one ended, so strings are packed
  // with no padding and no sharing. With format 1 no language-tag area is written.
  TBytes b, strings;
  Put16(b, format);
  // The count and each length go through Put16, so values above 65535 are silently truncated.
  Put16(b, uint32_t(recs.size()));
  Put16(b, uint32_t(6 + 12 * recs.size()));
  for (const TRawRec& r : recs) {
    Put16(b, r.P); Put16(b, r.E); Put16(b, r.L); Put16(b, r.N);
    Put16(b, uint32_t(r.Str.size()));
    Put16(b, uint32_t(strings.size()));
    strings.insert(strings.end(), r.Str.begin(), r.Str.end());
  }
  b.insert(b.end(), strings.begin(), strings.end());
  return b;
}

// Writes each UTF-16 code unit big-endian; a character beyond the BMP is written as its two
// surrogate units, four bytes in all.
TBytes Utf16Be(const std::u16string& s) {
  TBytes b;
  for (char16_t u : s) Put16(b, u);
  return b;
}

// Copies the bytes of s unchanged, as used for Macintosh-platform strings.
TBytes Raw(const std::string& s) { return TBytes(s.begin(), s.end()); }

// Field order is platform, encoding, language, name ID, then the UTF-8 text.
TNameEntry Rec(uint16_t p, uint16_t e, uint16_t l, uint16_t n, std::string text) { return {p, e, l, n, std::move(text)}; }

// Positions are 1-based, from 1 to RecordCount(). Tuples compare lexicographically, so
// std::is_sorted on the result checks the order platform, encoding, language, name ID.
std::vector<std::tuple<int, int, int, int>> Ids(const TFTname& name) {
  std::vector<std::tuple<int, int, int, int>> out;
  for (int i = 1; i <= name.RecordCount(); ++i) {
    TNameEntry r = name.GetNameRecord(i);
    out.emplace_back(r.PlatformID, r.EncodingID, r.LanguageID, r.NameID);
  }
  return out;
}

// A failed Load adds a nonfatal failure but still returns the object, so the test continues.
TFTname Loaded(const TBytes& bytes) {
  TFTname name;
  EXPECT_TRUE(name.Load(bytes));
  return name;
}

}  // namespace

// ---------------------------------------------------------------- records and sorting

TEST(NameRecords, SetReplacesTheMatchingRecordOrInsertsAtItsSortedPlace) {
  TFTname name = Loaded(NameBytes({{1, 0, 0, 1, Raw("Mac")},
                                   {3, 1, 0x0409, 0, Utf16Be(u"(c)")},
                                   {3, 1, 0x0409, 2, Utf16Be(u"Regular")},
                                   {3, 1, 0x0409, 4, Utf16Be(u"Full")},
                                   {3, 1, 0x0411, 1, Utf16Be(u"Jp")}}));
  // A font lacking the family name gets it between the records around it.
  name.SetNameRecord(Rec(3, 1, 0x0409, 1, "Family"));
  using T = std::tuple<int, int, int, int>;
  // The new record (3,1,0x409,1) lands at position 3, after name ID 0 and before name ID 2 of the
  // same platform, encoding and language.
  EXPECT_EQ(Ids(name), (std::vector<T>{{1, 0, 0, 1}, {3, 1, 0x0409, 0}, {3, 1, 0x0409, 1}, {3, 1, 0x0409, 2},
                                       {3, 1, 0x0409, 4}, {3, 1, 0x0411, 1}}));
  EXPECT_EQ(name.GetNameRecord(3).Text, "Family");
  // Having it, only that record changes.
  name.SetNameRecord(Rec(3, 1, 0x0409, 1, "Other"));
  // Replacing keeps the count at 6, and the records before and after position 3 are untouched.
  EXPECT_EQ(name.RecordCount(), 6);
  EXPECT_EQ(name.GetNameRecord(3).Text, "Other");
  EXPECT_EQ(name.GetNameRecord(6).Text, "Jp");
  EXPECT_EQ(name.GetNameRecord(1).Text, "Mac");

  // Each case gives a record and the 1-based position it must take right after insertion. Traced:
  // (0,3,0,1) goes first; (1,0,0,0) goes before (1,0,0,1) at 2; (3,0,0x409,1) goes before encoding
  // 1 at 4; (3,1,0x409,3) goes between name IDs 2 and 4 at 8; (3,10,0,0) goes after every 3,1
  // record at 11; (2,0,0,0) goes after the platform-1 records at 4.
  struct TInsert { TNameEntry R; int Position; };
  for (const TInsert& c : {TInsert{Rec(0, 3, 0, 1, "a"), 1}, TInsert{Rec(1, 0, 0, 0, "b"), 2},
                           TInsert{Rec(3, 0, 0x0409, 1, "c"), 4}, TInsert{Rec(3, 1, 0x0409, 3, "d"), 8},
                           TInsert{Rec(3, 10, 0, 0, "e"), 11}, TInsert{Rec(2, 0, 0, 0, "f"), 4}}) {
    name.SetNameRecord(c.R);
    EXPECT_EQ(name.GetNameRecord(c.Position), c.R) << c.R.Text;
  }
  auto ids = Ids(name);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  // FindNameRecord returns the 1-based position, or 0 if nothing matches. The "d" record was at 8
  // until "f" was inserted ahead of it, pushing it to 9.
  EXPECT_EQ(name.FindNameRecord(3, 1, 0x0409, 3), 9);
  EXPECT_EQ(name.FindNameRecord(3, 1, 0x0409, 9), 0);
}

TEST(NameRecords, UnsortedFileOrderIsKeptAndInsertionScansLinearly) {
  // Loaded in file order: a platform-3 record ahead of a platform-1 record.
  TFTname name = Loaded(NameBytes({{3, 1, 0x0409, 4, Utf16Be(u"x")}, {1, 0, 0, 1, Raw("y")}}));
  using T = std::tuple<int, int, int, int>;
  EXPECT_EQ(Ids(name), (std::vector<T>{{3, 1, 0x0409, 4}, {1, 0, 0, 1}}));
  // Replacement matches on all four IDs and finds the record at position 2, even though the list
  // is not sorted.
  name.SetNameRecord(Rec(1, 0, 0, 1, "z"));  // found wherever it stands
  EXPECT_EQ(name.RecordCount(), 2);
  EXPECT_EQ(name.GetNameRecord(2).Text, "z");
  name.SetNameRecord(Rec(2, 0, 0, 0, "iso"));  // before the first record that sorts after it
  // (3,1,0x409,4) is first and already sorts after (2,0,0,0), so the new record takes position 1,
  // not a place next to the platform-1 record.
  EXPECT_EQ(Ids(name), (std::vector<T>{{2, 0, 0, 0}, {3, 1, 0x0409, 4}, {1, 0, 0, 1}}));
}

// Only positions 1..RecordCount() are valid. Position 0, past the end or negative gives an entry
// with zero IDs and the text "no such name record", and deleting at such a position does nothing.
TEST(NameRecords, GetAndDeleteOutsideTheList) {
  TFTname name;
  name.SetNameRecord(Rec(3, 1, 0x409, 1, "F"));
  for (int position : {0, 2, -1}) {
    TNameEntry none = name.GetNameRecord(position);
    EXPECT_EQ(none, Rec(0, 0, 0, 0, "no such name record")) << position;
    name.DeleteNameRecord(position);
    EXPECT_EQ(name.RecordCount(), 1);
  }
  name.DeleteNameRecord(1);
  EXPECT_EQ(name.RecordCount(), 0);
}

TEST(NameRecords, MicrosoftNames) {
  // Four records stored out of sort order: platform-3 symbol and Unicode encodings, a Macintosh
  // record with the same language and name ID, and a German record.
  TFTname name = Loaded(NameBytes({{3, 0, 0x0409, 1, Utf16Be(u"Symbol family")},
                                   {3, 1, 0x0409, 1, Utf16Be(u"Unicode family")},
                                   {1, 0, 0x0409, 1, Raw("Mac family")},
                                   {3, 1, 0x0407, 1, Utf16Be(u"Deutsch")}}));
  // The platform-1 record with the same language and name ID comes later in the list but is not
  // returned, so only platform-3 records take part.
  EXPECT_EQ(name.GetMicrosoftName(0x0409, 1), "Unicode family");  // the last in list order
  EXPECT_EQ(name.GetMicrosoftName(0x0407, 1), "Deutsch");
  // The result is an empty optional when no platform-3 record has this language and name ID.
  EXPECT_FALSE(name.GetMicrosoftName(0x0409, 4).has_value());
  // Every platform-3 record with this language and name ID gets the new text, both the symbol and
  // the Unicode one. The Macintosh record at position 3 keeps its own text.
  name.SetMicrosoftName(0x0409, 1, "Test \xE2\x80\x94 Font");
  EXPECT_EQ(name.GetNameRecord(1).Text, "Test \xE2\x80\x94 Font");
  EXPECT_EQ(name.GetNameRecord(2).Text, "Test \xE2\x80\x94 Font");
  EXPECT_EQ(name.GetNameRecord(3).Text, "Mac family");
  EXPECT_EQ(name.GetNameRecord(4).Text, "Deutsch");
  name.SetMicrosoftName(0x0409, 4, "None");  // adds no record
  EXPECT_EQ(name.RecordCount(), 4);
}

TEST(NameRecords, TheRecordPastTheLimitIsRefusedBeforeInserting) {
  TFTname name;
  // Fills exactly MaxRecords records, name IDs 0 up to MaxRecords-1. With 5460 records the string
  // offset is 6 + 12 * 5460 = 65526, which fits in 16 bits; a 5461st record would need 65538.
  for (int i = 0; i < TFTname::MaxRecords; ++i) name.SetNameRecord(Rec(3, 1, 0x409, uint16_t(i), "n"));
  // A new record past the limit throws ERangeError before anything is inserted, so the count stays
  // at the limit.
  EXPECT_THROW(name.SetNameRecord(Rec(3, 1, 0x409, 60000, "n")), ERangeError);
  EXPECT_EQ(name.RecordCount(), TFTname::MaxRecords);
  // Name ID 7 sits at position 8 because the IDs start at 0.
  name.SetNameRecord(Rec(3, 1, 0x409, 7, "replaced"));  // replacing still works
  TBytes t = name.Serialize();
  EXPECT_EQ(U16(t, 4), 6 + 12 * TFTname::MaxRecords);
  EXPECT_EQ(Loaded(t).GetNameRecord(8).Text, "replaced");
  // A text longer than a record can hold.
  EXPECT_THROW(name.SetNameRecord(Rec(3, 1, 0x409, 7, std::string(40000, 'x'))), ERangeError);
  EXPECT_THROW(name.SetNameRecord(Rec(1, 0, 0, 7, std::string(70000, 'x'))), ERangeError);
  EXPECT_EQ(name.GetNameRecord(8).Text, "replaced");
}

// ---------------------------------------------------------------- string layout

TEST(NameLayout, WritesHeaderRecordsAndStringsInRecordOrder) {
  // An empty format-0 table, which then receives four records.
  TFTname name = Loaded(NameBytes({}, 0));
  name.SetNameRecord(Rec(1, 0, 0, 1, "Mac"));          // 3 bytes: ends at an odd offset
  name.SetNameRecord(Rec(3, 1, 0x409, 1, "Abc"));      // padded to an even offset, length 6
  name.SetNameRecord(Rec(3, 1, 0x409, 2, "Abc"));      // equal strings are written once
  name.SetNameRecord(Rec(3, 1, 0x409, 3, ""));
  TBytes t = name.Serialize();
  EXPECT_EQ(U16(t, 0), 0);
  EXPECT_EQ(U16(t, 2), 4);
  // 6 header bytes plus 4 records of 12 gives a string area at 58.
  const size_t so = 6 + 12 * 4;
  EXPECT_EQ(U16(t, 4), so);
  struct TExp { int Length, Offset; };
  // Traced: "Mac" takes bytes 0 to 2. One pad byte moves "Abc" as UTF-16 to offset 4, length 6.
  // The equal string of name ID 2 reuses offset 4. The empty string has length 0 at offset 10, the
  // end of the area.
  std::vector<TExp> expected = {{3, 0}, {6, 4}, {6, 4}, {0, 10}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(U16(t, 6 + 12 * i + 8), expected[i].Length) << i;
    EXPECT_EQ(U16(t, 6 + 12 * i + 10), expected[i].Offset) << i;
  }
  TBytes strings(t.begin() + so, t.end());
  // The zero after "Mac" is the pad byte, not part of any string.
  EXPECT_EQ(strings, (TBytes{'M', 'a', 'c', 0, 0, 'A', 0, 'b', 0, 'c'}));
}

// Records sharing one string are decoded once and share it when written; a table with more
// records than can be written is refused with the reason.
TEST(NameLayout, SharedStringsAreReadOnceAndRecordCountsAreChecked) {
  std::vector<TRawRec> recs;
  // 2000 records whose strings are identical but stored separately in the input.
  for (uint16_t i = 0; i < 2000; ++i) recs.push_back({3, 1, 0x409, i, Utf16Be(u"Shared text")});
  TBytes t = NameBytes(recs);
  TFTname name = Loaded(t);
  ASSERT_EQ(name.RecordCount(), 2000);
  EXPECT_EQ(name.GetNameRecord(2000).Text, "Shared text");
  TBytes written = name.Serialize();
  // Header and records take 6 + 24000 bytes. Only one copy of the 11 UTF-16 units, 22 bytes, is
  // written for all 2000 records.
  EXPECT_EQ(written.size(), 6 + 12 * 2000 + 22u);

  // One record more than MaxRecords, 5461.
  std::vector<TRawRec> tooMany(TFTname::MaxRecords + 1, TRawRec{1, 0, 0, 1, {'x'}});
  TFTname refused;
  try {
    // Decode, unlike Load, lets the ERangeError escape, and its message gives both the count and
    // the limit.
    refused.Decode(NameBytes(tooMany));
    ADD_FAILURE() << "a table of 5461 records was accepted";
  } catch (const ERangeError& e) {
    EXPECT_STREQ(e.what(), "5461 name records, more than the 5460 a name table can be written with");
  }
}

TEST(NameLayout, MacintoshTextEndsAtAZeroByte) {
  // The first string has a zero byte in its middle. The second holds 0xC0 0xA9, which is not valid
  // UTF-8.
  TFTname name = Loaded(NameBytes({{1, 0, 0, 1, {'A', 'b', 0, 'c', 'd'}}, {1, 0, 0, 2, {0xC0, 0xA9}}}));
  EXPECT_EQ(name.GetNameRecord(1).Text, "Ab");
  EXPECT_EQ(name.GetNameRecord(2).Text, "\xC0\xA9");  // bytes of other platforms pass unchanged
  TBytes t = name.Serialize();
  // The written length of record 1 is 2: the zero byte and everything after it are gone.
  EXPECT_EQ(U16(t, 6 + 8), 2);
}

TEST(NameLayout, StringsMayShareAndOverlapWhenRead) {
  TBytes t = NameBytes({{3, 1, 0x409, 1, Utf16Be(u"Name")}, {3, 1, 0x409, 4, {}}});
  // Point the second record into the middle of the first string.
  t[6 + 12 + 8 + 1] = 4;
  // Its offset low byte becomes 4, so it reads bytes 4 to 7 of "Name" in UTF-16BE, which are "me".
  t[6 + 12 + 10 + 1] = 4;
  TFTname name = Loaded(t);
  EXPECT_EQ(name.GetNameRecord(2).Text, "me");
}

TEST(NameLayout, Format1KeepsItsLanguageTags) {
  // Format 1: the records, then langTagCount and the tag records, then the strings.
  TBytes t;
  Put16(t, 1);
  Put16(t, 1);
  // Strings start after 6 header bytes, one 12-byte record, the 2-byte langTagCount and two 4-byte
  // tag records: 28.
  Put16(t, 6 + 12 + 2 + 8);
  // One record: platform 3, encoding 1, language 0x8001, name ID 1, length 4, offset 0.
  Put16(t, 3); Put16(t, 1); Put16(t, 0x8001); Put16(t, 1); Put16(t, 4); Put16(t, 0);
  // langTagCount is 2, followed by each tag's length and offset into the string area.
  Put16(t, 2);
  Put16(t, 4); Put16(t, 4);
  // Traced: "Fa" takes bytes 0 to 3, "en" bytes 4 to 7 and "de-CH" bytes 8 to 17.
  Put16(t, 10); Put16(t, 8);
  for (TBytes s : {Utf16Be(u"Fa"), Utf16Be(u"en"), Utf16Be(u"de-CH")}) t.insert(t.end(), s.begin(), s.end());
  TFTname name = Loaded(t);
  EXPECT_EQ(name.Format, 1);
  ASSERT_EQ(name.LangTagCount(), 2);
  EXPECT_EQ(name.LangTag(0), "en");
  EXPECT_EQ(name.LangTag(1), "de-CH");
  // An index past the tag count gives an empty string.
  EXPECT_EQ(name.LangTag(2), "");
  EXPECT_EQ(name.GetNameRecord(1), Rec(3, 1, 0x8001, 1, "Fa"));
  name.SetNameRecord(Rec(1, 0, 0, 1, "Mac"));  // odd length: the tags that follow are padded
  TBytes out = name.Serialize();
  // Two records now, so 6 + 24 + 2 + 8 = 40.
  const size_t so = 6 + 24 + 2 + 8;
  EXPECT_EQ(U16(out, 4), so);
  EXPECT_EQ(U16(out, 6 + 24), 2);
  EXPECT_EQ(U16(out, 6 + 24 + 2), 4);       // "en": length
  // Written order is "Mac" at 0 to 2, a pad byte at 3, "Fa" at 4 to 7, "en" at 8 to 11 and "de-CH"
  // at 12 to 21, which is 22 bytes.
  EXPECT_EQ(U16(out, 6 + 24 + 4), 8);       // after "Mac", one pad byte and "Fa"
  EXPECT_EQ(U16(out, 6 + 24 + 8), 12);      // "de-CH"
  EXPECT_EQ(out.size(), so + 22);
  TFTname back = Loaded(out);
  EXPECT_EQ(back.LangTag(1), "de-CH");
  // The Macintosh record sorts first, so after reloading "Fa" is record 2.
  EXPECT_EQ(back.GetNameRecord(2).Text, "Fa");
  // Format 0 has no tag area.
  TFTname plain = Loaded(NameBytes({{1, 0, 0, 1, Raw("M")}}));
  EXPECT_EQ(plain.LangTagCount(), 0);
  // Header, one record and the single byte "M": no tag count and no padding after the last string.
  EXPECT_EQ(plain.Serialize().size(), 6 + 12 + 1u);
}

// ---------------------------------------------------------------- text conversion

struct TTextCase {
  // Used as the generated test's name.
  const char* Name;
  // The UTF-16 code units that the table stores big-endian.
  std::u16string Units;
  std::string Utf8;
};

class NameText : public ::testing::TestWithParam<TTextCase> {};

TEST_P(NameText, Utf16AndUtf8RoundTripThroughTheTable) {
  const TTextCase& c = GetParam();
  // Conversion is checked both ways before going through the table.
  EXPECT_EQ(Utf16ToUtf8(c.Units), c.Utf8);
  EXPECT_EQ(Utf8ToUtf16(c.Utf8), c.Units);
  // Platforms 0 and 3 are both read and written as UTF-16BE.
  for (uint16_t platform : {0, 3}) {
    TFTname name = Loaded(NameBytes({{platform, 1, 0x409, 4, Utf16Be(c.Units)}}));
    EXPECT_EQ(name.GetNameRecord(1).Text, c.Utf8);
    // Setting a record to the text it already holds must not change the written bytes.
    name.SetNameRecord(name.GetNameRecord(1));
    TBytes t = name.Serialize();
    // Offset 18 is the 6-byte header plus one 12-byte record, so the string area is exactly the
    // UTF-16BE units.
    EXPECT_EQ(TBytes(t.begin() + 18, t.end()), Utf16Be(c.Units));
    // Two bytes per unit, so a character beyond the BMP counts 4.
    EXPECT_EQ(U16(t, 6 + 8), 2 * c.Units.size());
    TFTname typed;
    // Entering the text as UTF-8 must produce the same table as reading and rewriting it.
    typed.SetNameRecord(Rec(platform, 1, 0x409, 4, c.Utf8));
    EXPECT_EQ(typed.Serialize(), t);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameText,
    ::testing::Values(TTextCase{"Ascii", u"DejaVu Sans", "DejaVu Sans"},
                      TTextCase{"Latin1", u"Caf\u00E9 \u00A9", "Caf\xC3\xA9 \xC2\xA9"},
                      TTextCase{"Bmp", u"\u6C49\u5B57 \u20AC", "\xE6\xB1\x89\xE5\xAD\x97 \xE2\x82\xAC"},
                      TTextCase{"BeyondBmp", u"A\U0001F600\U00020000z",
                                "A\xF0\x9F\x98\x80\xF0\xA0\x80\x80z"},
                      TTextCase{"LastCodePoint", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
                      // An unpaired surrogate from a file survives as its three-byte form.
                      TTextCase{"LoneHighSurrogate", std::u16string{u'a', char16_t(0xD83D), u'b'}, "a\xED\xA0\xBD" "b"},
                      TTextCase{"LoneLowSurrogate", std::u16string{char16_t(0xDE00)}, "\xED\xB8\x80"},
                      TTextCase{"Empty", u"", ""}),
    [](const ::testing::TestParamInfo<TTextCase>& i) { return std::string(i.param.Name); });

TEST(NameText, InvalidUtf8BecomesReplacementCharacters) {
  struct TCase { std::string In; std::u16string Out; };
  // The expected results show how many U+FFFD each input gives. A lone 0xFF or a trailing lone
  // 0xC3 gives one. The overlong C0 AF gives two. The cut three-byte E2 82 gives two. F4 90 80 80,
  // above U+10FFFF, gives four.
  for (const TCase& c : {TCase{"a\xFF" "b", u"a\uFFFDb"}, TCase{"\xC3", u"\uFFFD"}, TCase{"\xC0\xAF", u"\uFFFD\uFFFD"},
                         TCase{"\xE2\x82", u"\uFFFD\uFFFD"}, TCase{"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}})
    EXPECT_EQ(Utf8ToUtf16(c.In), c.Out) << c.In;
}

TEST(NameText, OddPlatform3LengthDropsTheLastByte) {
  // Length 5: the units 0041 and 0042 are read and the trailing single byte is ignored.
  TFTname name = Loaded(NameBytes({{3, 1, 0x409, 1, {0, 'A', 0, 'B', 0}}}));
  EXPECT_EQ(name.GetNameRecord(1).Text, "AB");
}

// ---------------------------------------------------------------- malformed tables

TEST(NameMalformed, FailsToLoadAndKeepsTheOldRecords) {
  TBytes good = NameBytes({{3, 1, 0x409, 1, Utf16Be(u"Family")}, {1, 0, 0, 1, Raw("Family")}});
  struct TCase { const char* Name; TBytes Table; };
  // The header needs 6 bytes, so 4 is too short. With two records the records end at 30, so 20
  // bytes cut inside them. Dropping 3 bytes cuts the last string.
  std::vector<TCase> cases = {{"Empty", {}},
                              {"HeaderCut", {0, 0, 0, 1}},
                              {"RecordsCut", TBytes(good.begin(), good.begin() + 20)},
                              {"StringCut", TBytes(good.begin(), good.end() - 3)}};
  TBytes hugeCount = good;
  // The high byte of the count makes 0xFF02 records, far more than the data holds.
  hugeCount[2] = 0xFF;
  cases.push_back({"HugeCount", hugeCount});
  TBytes farOffset = good;
  // Byte 16 is the high byte of the first record's string offset.
  farOffset[6 + 10] = 0xFF;
  cases.push_back({"StringOffsetOutside", farOffset});
  TBytes farStringArea = good;
  // Byte 4 is the high byte of the string-area offset.
  farStringArea[4] = 0xFF;
  cases.push_back({"StringAreaOutside", farStringArea});
  TBytes longString = good;
  // Byte 26 is the high byte of the second record's length, so its length becomes 0x1006.
  longString[6 + 12 + 8] = 0x10;
  cases.push_back({"LengthOutside", longString});
  for (const TCase& c : cases) {
    TFTname name;
    // The object already holds a record, and each failing Load must leave it at one record.
    name.SetNameRecord(Rec(3, 1, 0x409, 2, "kept"));
    EXPECT_FALSE(name.Load(c.Table)) << c.Name;
    EXPECT_EQ(name.RecordCount(), 1) << c.Name;
  }
  // Every prefix shorter than the whole table must fail, down to one missing trailing byte.
  for (size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(TFTname().Load(TByteSpan(good.data(), n))) << n;
  // Flips each bit of the table in turn. Loading may succeed or fail, but a table that loads must
  // also serialize without throwing.
  for (size_t i = 0; i < good.size(); ++i)
    for (int bit = 0; bit < 8; ++bit) {
      TBytes bad = good;
      bad[i] ^= uint8_t(1 << bit);
      TFTname name;
      if (name.Load(bad)) (void)name.Serialize();
    }
}

// ---------------------------------------------------------------- display lists

TEST(NameDisplay, PlatformEncodingName) {
  struct TCase { uint16_t P, E; const char* Text; };
  // Named encodings exist for platform 0 up to 4 and platform 3 up to 6. Other platform-1 and
  // platform-3 encodings show their number. Platform 2 always shows "ISO" with the number. Unknown
  // platforms show "Platform: p,e".
  for (const TCase& c : {TCase{0, 0, "Apple Default"}, TCase{0, 1, "Apple Version 1.1"},
                         TCase{0, 2, "Apple ISO 10646 1993"}, TCase{0, 3, "Apple Unicode 2.0"},
                         TCase{0, 4, "Apple Unicode 4"}, TCase{1, 0, "Macintosh"}, TCase{1, 25, "Macintosh 25"},
                         TCase{2, 0, "ISO 0"}, TCase{2, 1, "ISO 1"}, TCase{3, 0, "Microsoft Symbol"},
                         TCase{3, 1, "Microsoft Unicode"}, TCase{3, 2, "Microsoft ShiftJIS"},
                         TCase{3, 3, "Microsoft Big5"}, TCase{3, 4, "Microsoft PRC"},
                         TCase{3, 5, "Microsoft Wansung"}, TCase{3, 6, "Microsoft Johab"},
                         TCase{3, 7, "Microsoft 7"}, TCase{3, 10, "Microsoft 10"}, TCase{7, 1, "Platform: 7,1"},
                         TCase{4, 65535, "Platform: 4,65535"}})
    EXPECT_EQ(PlatformEncodingName(c.P, c.E), c.Text) << c.P << "," << c.E;
}

TEST(NameDisplay, ThePlatformRecordOffersThirteenPairs) {
  std::vector<std::string> rows;
  for (const TPlatformRecord& r : ThePlatformRecord)
    rows.push_back(std::to_string(r.PlatformID) + "," + std::to_string(r.EncodingID) + " " + r.Text);
  // Thirteen pairs. Apple encoding 4 is absent, and ISO appears as "ISO" without the number that
  // PlatformEncodingName adds.
  EXPECT_EQ(rows, (std::vector<std::string>{"0,0 Apple Default", "0,1 Apple Version 1.1", "0,2 Apple ISO 10646 1993",
                                            "0,3 Apple Unicode 2.0", "1,0 Macintosh", "2,0 ISO",
                                            "3,0 Microsoft Symbol", "3,1 Microsoft Unicode", "3,2 Microsoft ShiftJIS",
                                            "3,3 Microsoft Big5", "3,4 Microsoft PRC", "3,5 Microsoft Wansung",
                                            "3,6 Microsoft Johab"}));
}

TEST(NameDisplay, LanguageName) {
  struct TCase { uint16_t Id; const char* Text; };
  // An ID missing from the table gives "Unknown [n]" with n in decimal, so 0x0411 shows as 1041.
  for (const TCase& c : {TCase{0x0409, "English, American"}, TCase{0x0809, "English, Britsh"},
                         TCase{0x041C, "Albanian"}, TCase{0x0422, "Ukrainian"}, TCase{0x0C0A, "Spanish, Spanish (Modern Sort)"},
                         TCase{0x0814, "Norwegian, Norwegian (Nynorsk)"}, TCase{0x0411, "Unknown [1041]"},
                         TCase{0, "Unknown [0]"}})
    EXPECT_EQ(LanguageName(c.Id), c.Text) << c.Id;
  std::set<uint16_t> ids;
  for (const TLanguageRecord& l : TheLanguageRecord) ids.insert(l.LanguageID);
  // The table holds 50 distinct language IDs, with 0x041C first and 0x0422 last.
  EXPECT_EQ(ids.size(), 50u);
  EXPECT_EQ(TheLanguageRecord.front().LanguageID, 0x041C);
  EXPECT_EQ(TheLanguageRecord.back().LanguageID, 0x0422);
}

// ---------------------------------------------------------------- real fonts against fontTools

TEST(NameRealFonts, RecordsMatchFontToolsBeforeAndAfterWriting) {
  std::vector<std::string> fonts;
  for (const char* f : {"DejaVuSans.ttf", "Vera.ttf", "FreeSerif.ttf", "LiberationSans-Regular.ttf",
                        "DroidSansFallbackFull.ttf", "gulim.ttf", "NotoSans-Regular.ttf", "NotoSansArabic-Regular.ttf"}) {
    // An empty path means the font is not installed. It is skipped, but the test fails if no font
    // at all is found.
    std::string p = cvltest::SystemFont(f);
    if (!p.empty()) fonts.push_back(p);
  }
  if (fonts.empty()) GTEST_FAIL() << "no real fonts installed (fonts-dejavu-core)";
  std::string dir = cvltest::TempDir("namereal");
  // Each table is loaded, written to dir/i.name, and recorded in list as a Python tuple of the
  // original font path and our output path.
  std::vector<TFTname> ours(fonts.size());
  std::string list;
  for (size_t i = 0; i < fonts.size(); ++i) {
    ASSERT_TRUE(ours[i].Load(cvltest::ReadSfntTable(fonts[i], "name"))) << fonts[i];
    std::string out = dir + "/" + std::to_string(i) + ".name";
    cvltest::WriteFileBytes(out, ours[i].Serialize());
    list += "('" + fonts[i] + "', '" + out + "'),";
  }
  // Text as hex: UTF-8 for platforms 0 and 3 (unpaired surrogates in their three-byte
  // form), raw bytes up to the first zero otherwise.
  std::string script = R"PY(
from fontTools.ttLib import TTFont, newTable
def text(r):
    b = r.string
    if r.platformID in (0, 3):
        b = b[: len(b) // 2 * 2]
        return b.decode("utf-16-be", "surrogatepass").encode("utf-8", "surrogatepass").hex()
    return b.split(b"\0")[0].hex()
for i, (path, ours) in enumerate([)PY" + list + R"PY(]):
    font = TTFont(path, lazy=True)
    mine = newTable("name")
    mine.decompile(open(ours, "rb").read(), font)
    for tag, table in (("ORIG", font["name"]), ("MINE", mine)):
        for r in table.names:
            print(tag, i, r.platformID, r.platEncID, r.langID, r.nameID, text(r) or "-")
)PY";
  std::string output;
  // The script has fontTools read both the font's own name table and our written copy. It prints
  // one line per record: tag, font index, the four IDs and the text in hex.
  ASSERT_EQ(cvltest::RunPython(script, &output), 0) << output;
  std::vector<std::vector<std::string>> orig(fonts.size()), mine(fonts.size());
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string tag;
    size_t i;
    ls >> tag >> i;
    // Lines without an ORIG or MINE tag, such as other output from Python, are skipped.
    if (tag != "ORIG" && tag != "MINE") continue;
    std::string rest;
    std::getline(ls, rest);
    (tag == "ORIG" ? orig : mine)[i].push_back(rest.substr(1));
  }
  static const char* hex = "0123456789abcdef";
  for (size_t i = 0; i < fonts.size(); ++i) {
    SCOPED_TRACE(fonts[i]);
    std::vector<std::string> here;
    for (int k = 1; k <= ours[i].RecordCount(); ++k) {
      TNameEntry r = ours[i].GetNameRecord(k);
      std::string h;
      // Lowercase hex of the UTF-8 bytes, matching Python's bytes.hex().
      for (unsigned char ch : r.Text) { h += hex[ch >> 4]; h += hex[ch & 15]; }
      here.push_back(std::to_string(r.PlatformID) + " " + std::to_string(r.EncodingID) + " " +
                     std::to_string(r.LanguageID) + " " + std::to_string(r.NameID) + " " + (h.empty() ? "-" : h));
    }
    EXPECT_FALSE(here.empty());
    // fontTools sorts records as it reads them; so do we compare sorted lists.
    std::vector<std::string> sortedHere = here;
    std::sort(sortedHere.begin(), sortedHere.end());
    std::sort(orig[i].begin(), orig[i].end());
    std::sort(mine[i].begin(), mine[i].end());
    // Our reading must agree with fontTools on the original table and on the table we wrote.
    EXPECT_EQ(sortedHere, orig[i]);
    EXPECT_EQ(sortedHere, mine[i]);
    TFTname again;
    // Reloading our own output must give back the same records in the same list order.
    ASSERT_TRUE(again.Load(cvltest::ReadFileBytes(dir + "/" + std::to_string(i) + ".name")));
    ASSERT_EQ(again.RecordCount(), ours[i].RecordCount());
    for (int k = 1; k <= again.RecordCount(); ++k) EXPECT_EQ(again.GetNameRecord(k), ours[i].GetNameRecord(k));
  }
}

TEST(NameRealFonts, DejaVuSansMicrosoftFamilyName) {
  std::string path = cvltest::SystemFont("DejaVuSans.ttf");
  if (path.empty()) GTEST_FAIL() << "fonts-dejavu-core is not installed";
  TFTname name;
  ASSERT_TRUE(name.Load(cvltest::ReadSfntTable(path, "name")));
  // Both the family name and the full name, name IDs 1 and 4, are "DejaVu Sans" in this font's
  // platform-3 US English records.
  EXPECT_EQ(name.GetMicrosoftName(0x0409, 1), "DejaVu Sans");
  EXPECT_EQ(name.GetMicrosoftName(0x0409, 4), "DejaVu Sans");
}
