// post: formats, the standard names, format 2.0 re-indexing and the name operations.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/prompter.h"
#include "font/tables/bytes.h"
#include "font/tables/post.h"
#include "tablebytes_fixture.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// Writes the 32-byte header shared by every format: the format word, a 16.16 italic angle,
// underline position and thickness, then five 32-bit fields holding 1 to 5, of which the tests
// read the first as isFixedPitch and the last as maxMemType1.
void Header(TByteWriter& w, uint32_t format) {
  w.U32(format);
  w.S32(-0x000C8000);  // italic angle -12.5
  w.S16(-150);
  w.S16(50);
  w.U32(1);
  w.U32(2);
  w.U32(3);
  w.U32(4);
  w.U32(5);
}

// A format 2.0 table with the given indices and string area.
TBytes Format2(const std::vector<uint16_t>& indices, const std::vector<std::string>& strings) {
  // Format 2.0 adds, after the header, a 16-bit glyph count at byte 32, one 16-bit name index per
  // glyph from byte 34, and then the custom names, each as one length byte followed by its
  // characters.
  TByteWriter w;
  Header(w, PostFormat2);
  w.U16(uint16_t(indices.size()));
  for (uint16_t i : indices) w.U16(i);
  for (const std::string& s : strings) {
    w.U8(uint8_t(s.size()));
    w.Bytes(TByteSpan(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  }
  return w.Take();
}

// EXPECT rather than ASSERT, so a failed load still returns the table and the caller's later
// checks report on it.
TFTpost LoadedPost(const TBytes& bytes) {
  TFTpost p;
  EXPECT_TRUE(p.Load(bytes));
  EXPECT_FALSE(TFTpost::IsUnsupportedFormat(p.format));
  return p;
}

// Reads the index array back from a serialized format 2.0 table: the count at byte 32, index i at
// byte 34 + 2i.
std::vector<uint16_t> WrittenIndices(const TBytes& table) {
  std::vector<uint16_t> out;
  const uint16_t n = GetU16(table, 32);
  for (uint16_t i = 0; i < n; ++i) out.push_back(GetU16(table, 34 + 2 * i));
  return out;
}

std::vector<std::string> WrittenStrings(const TBytes& table) {
  std::vector<std::string> out;
  // The string area starts right after the index array, e.g. at 34 + 2 * 5 = 44 for five glyphs.
  size_t pos = 34 + 2 * size_t(GetU16(table, 32));
  while (pos < table.size()) {
    const size_t len = table[pos];
    out.emplace_back(table.begin() + pos + 1, table.begin() + pos + 1 + len);
    pos += 1 + len;
  }
  // The last string must end exactly at the table's end, so trailing bytes fail here.
  EXPECT_EQ(pos, table.size());
  return out;
}

}  // namespace

TEST(Post, HeaderFieldsRoundTripInEveryKnownFormat) {
  // Formats 1 and 3 carry only the header, so Serialize must reproduce the 32 input bytes exactly.
  for (uint32_t format : {PostFormat1, PostFormat3}) {
    TByteWriter w;
    Header(w, format);
    TBytes in = w.Take();
    TFTpost p = LoadedPost(in);
    EXPECT_EQ(p.format, format);
    EXPECT_EQ(p.italicAngle, -0x000C8000);
    EXPECT_EQ(p.underlinePosition, -150);
    EXPECT_EQ(p.underlineThickness, 50);
    EXPECT_EQ(p.isFixedPitch, 1u);
    EXPECT_EQ(p.maxMemType1, 5u);
    EXPECT_EQ(p.Serialize(), in);
  }
  // A format 2.0 table of standard indices and one custom name also round-trips byte for byte.
  TBytes f2 = Format2({0, 1, 3, 258, 68}, {"a.alt"});
  EXPECT_EQ(LoadedPost(f2).Serialize(), f2);
}

TEST(Post, UnknownFormatIsReportedAndHeldAsFormat3) {
  // Three format words the loader does not know. Each loads, is held as format 3 and is written
  // back as a bare 32-byte header, so the bytes after the header are dropped.
  for (uint32_t format : {0x00025000u, 0x00040000u, 0u}) {
    TByteWriter w;
    Header(w, format);
    w.U16(1);  // whatever follows is not read
    w.U16(2);
    TFTpost p;
    // The font's open tells the user (see FontContainer.UnsupportedPostFormatIsANotice).
    EXPECT_TRUE(TFTpost::IsUnsupportedFormat(format));
    ASSERT_TRUE(p.Load(w.Take()));
    EXPECT_EQ(p.format, PostFormat3);
    TBytes out = p.Serialize();
    // Only the header remains: 32 bytes, format 3, and the underline position is still -150.
    ASSERT_EQ(out.size(), 32u);
    EXPECT_EQ(GetU32(out, 0), PostFormat3);
    EXPECT_EQ(GetS16(out, 8), -150);
  }
}

// The table shows nothing itself: the font's open reports the format (see
// FontContainer.UnsupportedPostFormatIsANotice).
TEST(Post, AnUnknownFormatShowsNoMessage) {
  TRecordingPrompter prompter;
  // The recording prompter is made the default so any message from Load would land in it; the
  // default is cleared before the checks so it does not outlive this local.
  SetDefaultPrompter(&prompter);
  TByteWriter w;
  Header(w, 0x00025000);
  TFTpost p;
  const bool loaded = p.Load(w.Take());
  SetDefaultPrompter(nullptr);
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(prompter.Messages.empty());
}

TEST(Post, MalformedTablesFailToLoad) {
  struct TCase {
    const char* Name;
    TBytes Table;
  };
  // Each table is short of something it needs: 31 of 32 header bytes, 33 bytes where the count
  // ends at byte 34, and the last index missing a byte.
  TBytes shortHeader = Format2({}, {});
  shortHeader.resize(31);
  TBytes noCount = Format2({}, {});
  noCount.resize(33);
  TBytes cutIndices = Format2({0, 1, 2}, {});
  cutIndices.resize(cutIndices.size() - 1);
  const std::vector<TCase> cases = {
      {"header cut short", shortHeader},
      {"no glyph count", noCount},
      {"indices cut short", cutIndices},
      {"empty table", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFTpost p;
    // The table is given a prior state so the test can see that a failed Load leaves Names as it
    // was.
    p.format = PostFormat2;
    p.Names = {{5, ""}};
    EXPECT_FALSE(p.Load(c.Table));
    EXPECT_EQ(p.Names.size(), 1u) << "a failed load changes nothing";
  }
  // A string area that runs past the end fails only the names that need it.
  TBytes ragged = Format2({258}, {"ok"});
  // A string claiming 40 bytes with only one present follows the one index 258 uses; no entry
  // refers to it, so loading still succeeds.
  ragged.push_back(40);
  ragged.push_back('x');
  EXPECT_EQ(LoadedPost(ragged).Names, (std::vector<TNameFormat2>{{258, "ok"}}));
}

// A custom index whose string is missing names no glyph: it reads as index 0, as fontTools
// reads it, and the font still loads (32768 and above included).
TEST(Post, CustomIndexWithoutItsStringReadsAsNotdef) {
  // Only one string exists, so 258 takes "one" and the custom indices 259 and 40000 fall back to
  // {0, ""}; the standard index 3 keeps its index with no text.
  TFTpost p = LoadedPost(Format2({258, 259, 40000, 3}, {"one"}));
  EXPECT_EQ(p.Names, (std::vector<TNameFormat2>{{258, "one"}, {0, ""}, {0, ""}, {3, ""}}));
}

// The next custom index never wraps to 0 (which would name a new glyph .notdef): past
// 65535 the lowest free index is taken; custom names are numbered from 258 on save anyway.
TEST(Post, NextCustomIndexDoesNotWrap) {
  TFTpost p;
  p.format = PostFormat2;
  p.Names = {{3, ""}, {65535, "last"}, {258, "first"}};
  // The highest custom index is already 65535, so instead of wrapping, the lowest unused custom
  // index, 259, is returned; CustomNameCount counts the two entries at 258 and above.
  EXPECT_EQ(p.NextCustomIndex(), 259);
  EXPECT_EQ(p.CustomNameCount(), 2);
  // Position 4 is one past the three entries, so the new name is appended.
  ASSERT_TRUE(p.InsertGlyphName(4, {p.NextCustomIndex(), "new"}));
  TFTpost back = LoadedPost(p.Serialize());
  // On save the custom names are renumbered in entry order: "last" becomes 258, "first" 259 and
  // "new" 260.
  EXPECT_EQ(back.Names, (std::vector<TNameFormat2>{{3, ""}, {258, "last"}, {259, "first"}, {260, "new"}}));
}

TEST(Post, IndicesBeyond32767KeepTheirNames) {
  // Large fonts number their custom names past 32767; the names must survive.
  std::vector<std::string> strings(33000 - 258 + 1);
  for (size_t i = 0; i < strings.size(); ++i) strings[i] = "n" + std::to_string(i);
  TFTpost p = LoadedPost(Format2({32767, 32768, 33000, 3}, strings));
  ASSERT_EQ(p.NameCount(), 4);
  EXPECT_EQ(p.Names[0], (TNameFormat2{32767, "n32509"}));
  EXPECT_EQ(p.Names[1], (TNameFormat2{32768, "n32510"}));
  EXPECT_EQ(p.Names[2], (TNameFormat2{33000, "n32742"}));
  EXPECT_EQ(p.Names[3].Index, 3);
  // The name at an index past 32767 survives a write and a second load.
  EXPECT_EQ(LoadedPost(p.Serialize()).Names[2].Name, "n32742");
}

// Custom entries are numbered 258, 259 and onward in the order they appear, and each writes its
// own string even when names repeat; standard indices are written as they are.
TEST(Post, CustomNamesAreRenumberedInEntryOrderOnWrite) {
  struct TCase {
    const char* Name;
    std::vector<TNameFormat2> Names;
    std::vector<uint16_t> Indices;
    std::vector<std::string> Strings;
  };
  const std::vector<TCase> cases = {
      {"indices 300 and 260 in glyph order", {{0, ""}, {300, "b"}, {3, ""}, {260, "a"}}, {0, 258, 3, 259}, {"b", "a"}},
      {"equal names once per entry", {{400, "x"}, {400, "x"}, {259, "x"}}, {258, 259, 260}, {"x", "x", "x"}},
      {"standard only", {{0, ""}, {1, ""}, {257, ""}}, {0, 1, 257}, {}},
      {"empty custom name", {{258, ""}}, {258}, {""}},
      {"no entries", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFTpost p;
    p.format = PostFormat2;
    p.Names = c.Names;
    TBytes out = p.Serialize();
    EXPECT_EQ(WrittenIndices(out), c.Indices);
    EXPECT_EQ(WrittenStrings(out), c.Strings);
    // Expected size: 34 header and count bytes, 2 per entry, and 1 + length per string, e.g. 34 +
    // 8 + 2 + 2 = 46 for the first case.
    size_t expectedSize = 34 + 2 * c.Names.size();
    for (const auto& s : c.Strings) expectedSize += 1 + s.size();
    EXPECT_EQ(out.size(), expectedSize);
  }
}

TEST(Post, ReindexingFollowsInsertAndDelete) {
  // Entries 1 to 5 hold indices 0, 258, 36, 259 and 260, the three custom ones naming "first",
  // "second" and "third"; the next free custom index is 261.
  TFTpost p = LoadedPost(Format2({0, 258, 36, 259, 260}, {"first", "second", "third"}));
  ASSERT_EQ(p.NextCustomIndex(), 261);
  // A new glyph gets the next free custom index and an empty name.
  ASSERT_TRUE(p.InsertGlyphName(2, {p.NextCustomIndex(), ""}));
  ASSERT_TRUE(p.DeleteGlyphName(4));  // "A", which the insertion moved to entry 4
  TBytes out = p.Serialize();
  // After the deletion the custom entries in order are the new name, "first", "second" and
  // "third", renumbered 258 to 261.
  EXPECT_EQ(WrittenIndices(out), (std::vector<uint16_t>{0, 258, 259, 260, 261}));
  EXPECT_EQ(WrittenStrings(out), (std::vector<std::string>{"", "first", "second", "third"}));

  ASSERT_TRUE(p.DeleteGlyphName(3));  // "first"
  out = p.Serialize();
  EXPECT_EQ(WrittenIndices(out), (std::vector<uint16_t>{0, 258, 259, 260}));
  EXPECT_EQ(WrittenStrings(out), (std::vector<std::string>{"", "second", "third"}));
  TFTpost back = LoadedPost(out);
  TNameFormat2 n;
  ASSERT_TRUE(back.GetGlyphName(4, n));
  // Entry 4 of the reloaded table, after "first" was deleted, is "third", renumbered to 260.
  EXPECT_EQ(n, (TNameFormat2{260, "third"}));
}

// Positions count from 1; a standard index gets its text from StandardGlyphNames, and a custom one
// gets its stored string.
TEST(Post, GetGlyphNameGivesStandardTexts) {
  TFTpost p = LoadedPost(Format2({3, 0, 258, 172}, {"a.alt"}));
  const std::vector<std::pair<int, TNameFormat2>> cases = {
      {1, {3, "space"}}, {2, {0, "notdef"}}, {3, {258, "a.alt"}}, {4, {172, "nbspace"}}};
  for (const auto& [n, expected] : cases) {
    TNameFormat2 name{99, "junk"};
    EXPECT_TRUE(p.GetGlyphName(n, name));
    EXPECT_EQ(name, expected) << n;
  }
  // Out-of-range positions return false and reset the output to {0, ""} instead of leaving the
  // caller's value.
  for (int n : {0, 5, -1}) {
    TNameFormat2 name{99, "junk"};
    EXPECT_FALSE(p.GetGlyphName(n, name));
    EXPECT_EQ(name, (TNameFormat2{0, ""}));
  }
}

TEST(Post, NameOperations) {
  TFTpost p = LoadedPost(Format2({0, 68, 258}, {"a.alt"}));
  // A standard index drops the text; a custom one keeps it.
  ASSERT_TRUE(p.SetGlyphName(3, {3, "ignored"}));
  EXPECT_EQ(p.Names[2], (TNameFormat2{3, ""}));
  ASSERT_TRUE(p.SetGlyphName(2, {p.NextCustomIndex(), "a.alt"}));
  EXPECT_EQ(p.Names[1], (TNameFormat2{258, "a.alt"}));
  // The standard index 5 again drops its text.
  ASSERT_TRUE(p.InsertGlyphName(4, {5, "dropped"}));  // one past the end appends
  EXPECT_EQ(p.Names[3], (TNameFormat2{5, ""}));

  // With four entries, valid positions run from 1 to 4 for Set and Delete, and up to 5 for Insert.
  EXPECT_FALSE(p.SetGlyphName(5, {3, ""}));
  EXPECT_FALSE(p.SetGlyphName(0, {3, ""}));
  EXPECT_FALSE(p.InsertGlyphName(6, {3, ""}));
  EXPECT_FALSE(p.DeleteGlyphName(5));
  EXPECT_EQ(p.NameCount(), 4);

  // A format 3 table holds no names, so every name operation fails and FixGlyphNames removes
  // nothing.
  TFTpost p3;
  p3.format = PostFormat3;
  TNameFormat2 n;
  EXPECT_FALSE(p3.GetGlyphName(1, n));
  EXPECT_FALSE(p3.InsertGlyphName(1, {258, "x"}));
  EXPECT_FALSE(p3.SetGlyphName(1, {3, ""}));
  EXPECT_FALSE(p3.DeleteGlyphName(1));
  EXPECT_EQ(p3.FixGlyphNames(0), 0);
  EXPECT_EQ(p3.NameCount(), 0);
}

TEST(Post, NextCustomIndex) {
  // The next custom index is one above the highest custom index present, or 258 when there is
  // none: {300, 260} gives 301.
  const std::vector<std::pair<std::vector<uint16_t>, uint16_t>> cases = {
      {{}, 258}, {{0, 3, 257}, 258}, {{258}, 259}, {{300, 260}, 301}, {{32767}, 32768}};
  for (const auto& [indices, expected] : cases) {
    TFTpost p;
    p.format = PostFormat2;
    for (uint16_t i : indices) p.Names.push_back({i, "n"});
    EXPECT_EQ(p.NextCustomIndex(), expected);
  }
}

TEST(Post, FixGlyphNamesRemovesEntriesBeyondTheGlyphs) {
  TFTpost p;
  p.format = PostFormat2;
  // FixGlyphNames(n) drops the entries beyond the first n and returns how many it dropped; a
  // larger n adds none.
  p.Names.assign(102, {3, ""});
  EXPECT_EQ(p.FixGlyphNames(100), 2);
  EXPECT_EQ(p.NameCount(), 100);
  EXPECT_EQ(p.FixGlyphNames(100), 0);
  EXPECT_EQ(p.FixGlyphNames(120), 0);
  EXPECT_EQ(p.NameCount(), 100);
}

TEST(Post, LongNamesKeepTheLowByteOfTheirLength) {
  TFTpost p;
  p.format = PostFormat2;
  p.Names = {{258, std::string(255, 'a')}, {259, std::string(300, 'b')}, {260, std::string(256, 'c')}};
  TBytes out = p.Serialize();
  // Each name is written with the low byte of its length and that many characters: 300 becomes 300
  // - 256 = 44 characters, and 256 becomes 0, an empty string.
  EXPECT_EQ(WrittenStrings(out), (std::vector<std::string>{std::string(255, 'a'), std::string(44, 'b'), ""}));
}

TEST(Post, TooManyCustomNamesCannotBeWritten) {
  TFTpost p;
  p.format = PostFormat2;
  // 65535 - 258 + 1 = 65278 custom names use up every index from 258 to 65535; one more cannot be
  // numbered, and Serialize throws.
  p.Names.assign(65535 - 258 + 1, {258, "g"});
  EXPECT_NO_THROW(p.Serialize());
  p.Names.push_back({258, "g"});
  EXPECT_THROW(p.Serialize(), ERangeError);
}

TEST(Post, StandardNamesAreTheMacintoshOrderWithTheProgramsWording) {
  std::string out;
  // fontTools prints the length of its standard order and then one name per line; the test needs
  // Python with fontTools installed.
  ASSERT_EQ(cvltest::RunPython("from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder as s\n"
                               "print(len(s)); print('\\n'.join(s))\n",
                               &out),
            0)
      << out;
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < out.size();) {
    size_t end = out.find('\n', pos);
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(pos, end - pos));
    pos = end + 1;
  }
  // The count line plus 258 names.
  ASSERT_EQ(lines.size(), 259u);
  ASSERT_EQ(lines[0], "258");
  // These are the eight positions where the program's wording differs from fontTools'; every other
  // name must match exactly.
  const std::map<int, std::string> reworded = {{0, "notdef"},   {1, "null"},     {2, "CR"},
                                               {163, "exclamationdown"}, {168, "increment"}, {172, "nbspace"},
                                               {210, "applelogo"}, {250, "Idot"}};
  for (int i = 0; i < 258; ++i) {
    auto it = reworded.find(i);
    EXPECT_EQ(StandardGlyphNames[i], it != reworded.end() ? it->second : lines[i + 1]) << i;
  }
}

// Real format 2.0 tables: the names read are fontTools' glyph names, and the table written
// (renumbered) reads back with the same names, also through fontTools.
TEST(Post, RealFontsMatchFontTools) {
  // Each font is paired with the package to install when it is missing; a missing font fails that
  // font, but the loop goes on.
  const std::vector<std::pair<const char*, const char*>> fonts = {{"DejaVuSans.ttf", "fonts-dejavu-core"},
                                                                  {"Vera.ttf", "ttf-bitstream-vera"},
                                                                  {"FreeSerif.ttf", "fonts-freefont-ttf"}};
  const std::string dir = cvltest::TempDir("post_real");
  for (const auto& [file, package] : fonts) {
    const std::string path = cvltest::SystemFont(file);
    if (path.empty()) {
      ADD_FAILURE() << file << " missing: install " << package;
      continue;
    }
    SCOPED_TRACE(path);
    // The raw post table bytes as stored in the font file.
    auto table = cvltest::TableBytesOfFont(path, "post");
    ASSERT_TRUE(table);
    TFTpost p = LoadedPost(*table);
    ASSERT_TRUE(p.IsFormat2());
    TBytes written = p.Serialize();
    const std::string writtenPath = dir + "/" + file + ".post";
    // The written table goes to a file so that the Python script can read it.
    cvltest::WriteFileBytes(writtenPath, written);

    // fontTools names glyphs by the post table, except that it makes duplicate names unique.
    std::string out;
    // The script prints the glyph order fontTools gives the font, a line "==", and then the glyph
    // order it decodes from the written table, attached to an empty font that has only maxp's
    // glyph count.
    const std::string script =
        "from fontTools.ttLib import TTFont, newTable\n"
        "from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder as s\n"
        "f = TTFont('" + path + "')\n"
        "print('\\n'.join(f.getGlyphOrder()))\n"
        "print('==')\n"
        "g = TTFont()\n"
        "g['maxp'] = newTable('maxp'); g['maxp'].numGlyphs = f['maxp'].numGlyphs\n"
        "q = newTable('post'); q.decompile(open('" + writtenPath + "','rb').read(), g)\n"
        "print('\\n'.join(q.glyphOrder))\n";
    ASSERT_EQ(cvltest::RunPython(script, &out), 0) << out;
    // The separator sits between two newlines, so the second list begins 4 characters past its
    // start.
    const size_t sep = out.find("\n==\n");
    ASSERT_NE(sep, std::string::npos);
    auto split = [](const std::string& s) {
      std::vector<std::string> v;
      for (size_t pos = 0; pos < s.size();) {
        size_t end = s.find('\n', pos);
        if (end == std::string::npos) end = s.size();
        v.push_back(s.substr(pos, end - pos));
        pos = end + 1;
      }
      return v;
    };
    auto original = split(out.substr(0, sep));
    auto reread = split(out.substr(sep + 4));
    // fontTools yields one glyph name per post entry.
    ASSERT_EQ(int(original.size()), p.NameCount());
    EXPECT_EQ(original, reread) << "fontTools reads the written table with the same names";
    int custom = 0;
    for (int n = 1; n <= p.NameCount(); ++n) {
      TNameFormat2 name;
      ASSERT_TRUE(p.GetGlyphName(n, name));
      if (name.Index >= 258) {
        ++custom;
        // fontTools appends "#1" and so on to a repeated name.
        const std::string& theirs = original[n - 1];
        // Only custom names are compared, since standard ones use the program's wording;
        // everything from the first '#' is cut off.
        EXPECT_EQ(theirs.substr(0, theirs.find('#')), name.Name) << "glyph " << n;
      }
    }
    EXPECT_GT(custom, 0);
    TFTpost back = LoadedPost(written);
    // Serializing the reloaded table gives the same bytes, so the renumbering is stable.
    EXPECT_EQ(back.Serialize(), written);
    EXPECT_EQ(back.NameCount(), p.NameCount());
  }
}
