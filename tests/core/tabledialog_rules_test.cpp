// The rules behind the naming, PostScript names, kerning and grayscale dialogs: Macintosh
// Roman names, writing the names of a language without half-done changes, kerning pairs
// added, changed and deleted in the subtable they belong to with the table's limits checked
// at once, gasp ranges kept sorted and covering every size, and glyph names kept unique.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "font/font.h"
#include "font/tables/gasp.h"
#include "font/tables/kern.h"
#include "font/tables/maxp.h"
#include "font/tables/name.h"
#include "font/tables/post.h"
#include "font/rules/gasp.h"
#include "font/rules/kerning.h"
#include "font/tables/macroman.h"
#include "font/rules/naming.h"
#include "font/newfonttemplates.h"
#include "font/rules/postnames.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// Each test gets its own fresh font, so edits never leak between tests. The tests rely on what
// this template holds: a format 2 post table and a gasp table, but no kern table, since
// DefaultWorkingSubtable reports -1 on it.
std::unique_ptr<TFTfont> TemplateFont() { return NewFontFromTemplate(TFontTemplate::Unicode); }

// These are the platform/encoding pairs (platform ID, encoding ID) that the naming tests write and
// read.
const TNamePair MicrosoftUnicode{3, 1};
const TNamePair Macintosh{1, 0};

}  // namespace

// ---- Macintosh Roman ------------------------------------------------------------------------

TEST(MacRoman, EveryByteRoundTripsAndDecodesAsPythonsCodec) {
  // All 256 byte values, controls and the upper half included, so the round trip covers every code
  // of the set.
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  const std::string text = MacRomanToUtf8(all);
  std::string back;
  ASSERT_TRUE(Utf8ToMacRoman(text, back));
  EXPECT_EQ(back, all);

  // Python's mac_roman codec is the independent table.
  std::string out;
  // The script writes through sys.stdout.buffer, so neither the locale encoding nor print's
  // newline changes the bytes compared with our decoding. A nonzero exit status, for example when
  // Python is missing, fails the test and shows the output.
  ASSERT_EQ(cvltest::RunPython("import sys\n"
                               "sys.stdout.buffer.write(bytes(range(256)).decode('mac_roman').encode('utf-8'))\n",
                               &out),
            0)
      << out;
  const std::string& expected = out;
  EXPECT_EQ(text, expected);
}

TEST(MacRoman, CharactersOutsideTheSetAreNamedOnce) {
  std::string bytes;
  std::vector<std::string> bad;
  // Ä and é fit the set, so they are not reported; 漢 occurs twice but is listed once, in the order
  // of first appearance. The result is false because at least one character does not fit.
  EXPECT_FALSE(Utf8ToMacRoman("Ärger 漢字 漢 😀 é", bytes, &bad));
  EXPECT_EQ(bad, (std::vector<std::string>{"漢", "字", "😀"}));
  bad.clear();
  // The dash, the curly quotes and the ﬁ ligature all have a code in the set, so the conversion
  // succeeds. The expected string spells each of them as one escaped byte.
  EXPECT_TRUE(Utf8ToMacRoman("Café – “fine” ﬁ", bytes, &bad));
  EXPECT_EQ(bytes, "Caf\x8E \xD0 \xD2" "fine\xD3 \xDE");
}

// ---- naming -------------------------------------------------------------------------------

TEST(NamingRules, PairsAndLanguagesInRecordOrderEachOnce) {
  TFTname name;
  // The expectations put Macintosh before Microsoft and 0x0407 before 0x0409, though they are
  // added in the other order. The Microsoft pair with three records, and 0x0407 with two, each
  // appear once.
  name.SetNameRecord({3, 1, 0x0409, 1, "Family"});
  name.SetNameRecord({1, 0, 0, 1, "Family"});
  name.SetNameRecord({3, 1, 0x0407, 1, "Familie"});
  name.SetNameRecord({3, 1, 0x0407, 2, "Normal"});
  EXPECT_EQ(NamePairs(name), (std::vector<TNamePair>{Macintosh, MicrosoftUnicode}));
  EXPECT_EQ(NameLanguages(name, MicrosoftUnicode), (std::vector<uint16_t>{0x0407, 0x0409}));
  EXPECT_EQ(NameLanguageCaption(MicrosoftUnicode, 0x0407), "German, German (Standard)");
  EXPECT_EQ(NameLanguageCaption(Macintosh, 0), "0");
  // Only languages not already present are offered, so with two present the list is two shorter
  // than TheLanguageRecord.
  const std::vector<uint16_t> offered = LanguagesToAdd({0x0407, 0x0409});
  EXPECT_EQ(offered.size(), TheLanguageRecord.size() - 2);
  EXPECT_EQ(offered.front(), 0x041C);
}

TEST(NamingRules, EveryScriptFitsAMicrosoftRecord) {
  TFTname name;
  const std::vector<std::string> texts = {"عائلة الخط", "フォント名", "字体 𠀋", "😀 Emoji", "Ωμέγα"};
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    // A falsy result means no error. The map key is the name ID and the field is {included, text}.
    // The texts need characters beyond the Basic Multilingual Plane, which a UTF-16 Microsoft
    // record must hold as surrogate pairs.
    ASSERT_FALSE(WriteNameFields(name, MicrosoftUnicode, 0x0401, {{1, {true, t}}}));
    EXPECT_EQ(ReadNameField(name, MicrosoftUnicode, 0x0401, 1), (TNameField{true, t}));
  }
  // Read back from the written bytes as well.
  TFTname reread;
  // Reloading the serialized bytes checks the encoding itself, not just the record in memory. Each
  // write replaces name ID 1, so only the last text remains.
  ASSERT_TRUE(reread.Load(name.Serialize()));
  EXPECT_EQ(ReadNameField(reread, MicrosoftUnicode, 0x0401, 1).Text, texts.back());
}

TEST(NamingRules, MacintoshNamesRefuseWhatTheSetCannotHoldAndChangeNothing) {
  TFTname name;
  name.SetNameRecord({1, 0, 0, 1, "Old"});
  name.SetNameRecord({1, 0, 0, 2, "Regular"});
  const TBytes before = name.Serialize();
  // Every text is checked before anything is written. The refusal names ID 1 and its single unfit
  // character, while the fitting ID 2 text and the exclusion of ID 7, listed around it, are not
  // applied.
  const TNameWriteError e =
      WriteNameFields(name, Macintosh, 0, {{2, {true, "Grüße"}}, {1, {true, "Schrift 字"}}, {7, {false, ""}}});
  ASSERT_TRUE(e);
  EXPECT_EQ(e.NameID, 1);
  EXPECT_EQ(e.Error.Characters, std::vector<std::string>{"字"});
  EXPECT_EQ(name.Serialize(), before) << "a refused text must leave every name as it was";

  ASSERT_FALSE(WriteNameFields(name, Macintosh, 0, {{2, {true, "Grüße"}}}));
  // The stored record holds set bytes, while ReadNameField converts them back to UTF-8.
  EXPECT_EQ(name.GetNameRecord(name.FindNameRecord(1, 0, 0, 2)).Text, "Gr\x9F\xA7" "e");
  EXPECT_EQ(ReadNameField(name, Macintosh, 0, 2).Text, "Grüße");
}

TEST(NamingRules, WritingSetsChangedNamesDeletesExcludedOnesAndLeavesTheRest) {
  TFTname name;
  name.SetNameRecord({3, 1, 0x0409, 1, "Family"});
  name.SetNameRecord({3, 1, 0x0409, 7, "Trademark"});
  // A second record with the same IDs, as files sometimes have: both go when excluded.
  TFTname file;
  {
    TBytes bytes = name.Serialize();
    ASSERT_TRUE(file.Load(bytes));
  }
  // Excluding ID 7 deletes its record; FindNameRecord then gives 0. Including ID 0 with empty text
  // creates an empty record. ID 1, absent from the map, stays as it was.
  ASSERT_FALSE(WriteNameFields(name, MicrosoftUnicode, 0x0409, {{7, {false, "Trademark"}}, {0, {true, ""}}}));
  EXPECT_EQ(name.FindNameRecord(3, 1, 0x0409, 7), 0);
  EXPECT_EQ(ReadNameField(name, MicrosoftUnicode, 0x0409, 0), (TNameField{true, ""}));
  EXPECT_EQ(ReadNameField(name, MicrosoftUnicode, 0x0409, 1), (TNameField{true, "Family"}));

  // A name written with the text it already has changes no byte.
  const TBytes before = name.Serialize();
  // Comparing serialized bytes shows that rewriting the same text neither duplicates nor reorders
  // records.
  ASSERT_FALSE(WriteNameFields(name, MicrosoftUnicode, 0x0409, {{1, {true, "Family"}}}));
  EXPECT_EQ(name.Serialize(), before);
}

TEST(NamingRules, AddAndDeleteALanguage) {
  TFTname name;
  name.SetNameRecord({3, 1, 0x0407, 9, "Designer"});
  // Adding the language creates empty records for IDs 0 to 7 beside the existing ID 9 record,
  // giving 8 + 1 = 9. Deleting the language removes only IDs 0 to 7.
  AddNameLanguage(name, MicrosoftUnicode, 0x0407);
  for (uint16_t id = 0; id <= 7; ++id) EXPECT_EQ(ReadNameField(name, MicrosoftUnicode, 0x0407, id), (TNameField{true, ""}));
  EXPECT_EQ(name.RecordCount(), 9);
  DeleteNameLanguage(name, MicrosoftUnicode, 0x0407);
  EXPECT_EQ(name.RecordCount(), 1) << "names beyond ID 7 stay";
}

// ---- kerning ------------------------------------------------------------------------------

TEST(KerningRules, FirstPairMakesTheTableLastPairRemovesIt) {
  // No kern table yet, so the working subtable is -1.
  auto font = TemplateFont();
  const uint16_t tables = font->NumTables;
  int working = DefaultWorkingSubtable(*font);
  EXPECT_EQ(working, -1);
  // AddKerningPair takes the working index by reference. The first pair creates the table and its
  // subtable 0, sets the index to 0 and raises NumTables by one. A pair is {left, right, value}.
  EXPECT_EQ(AddKerningPair(*font, working, {36, 37, -80}), TKernAddResult::Added);
  EXPECT_EQ(working, 0);
  ASSERT_TRUE(font->HasTable<TFTkern>());
  EXPECT_EQ(font->NumTables, tables + 1);
  EXPECT_EQ(KerningRows(*font), (std::vector<TKerningRow>{{0, {36, 37, -80}}}));

  // An existing pair is reported and left at -80, not overwritten with 50.
  EXPECT_EQ(AddKerningPair(*font, working, {36, 37, 50}), TKernAddResult::AlreadyPresent);
  EXPECT_EQ(font->Table<TFTkern>()->Subtable(0).Pair(0).Value, -80) << "the old value stays";

  // Deleting the only pair removes the whole table, so NumTables drops back.
  EXPECT_TRUE(DeleteKerningPair(*font, 0, 36, 37));
  EXPECT_FALSE(font->HasTable<TFTkern>());
  EXPECT_EQ(font->NumTables, tables);
}

TEST(KerningRules, RefusalsComeAtAddTimeAndChangeNothing) {
  auto font = TemplateFont();
  // With 40000 glyphs, glyph 32768 lies inside the font, so its refusal comes from the table's own
  // limit on left glyphs. Right glyph 40000 equals numGlyphs and so is past the last glyph.
  // Neither refusal creates the table or sets the working index.
  font->Table<TFTmaxp>()->numGlyphs = 40000;
  int working = -1;
  EXPECT_EQ(AddKerningPair(*font, working, {32768, 5, 10}), TKernAddResult::LeftTooLarge);
  EXPECT_EQ(AddKerningPair(*font, working, {5, 40000, 10}), TKernAddResult::GlyphOutsideFont);
  EXPECT_FALSE(font->HasTable<TFTkern>());
  EXPECT_EQ(working, -1);

  // A subtable of 10920 pairs is as long as one can be written.
  std::vector<TcvlKerningPair> pairs;
  // Left i / 100 and right i % 100 give distinct pairs already in left-major order, as
  // SetSortedPairs expects. The pair 200/1 sorts after all of them, yet it is refused; the table's
  // bytes stay the same, and the full subtable can still be written.
  for (int i = 0; i < MaxKerningPairsPerSubtable; ++i) pairs.push_back({uint16_t(i / 100), uint16_t(i % 100), 1});
  ASSERT_EQ(AddKerningPair(*font, working, pairs.front()), TKernAddResult::Added);
  font->Table<TFTkern>()->Subtable(0).SetSortedPairs(pairs);
  const TBytes before = font->Table<TFTkern>()->Serialize();
  EXPECT_EQ(AddKerningPair(*font, working, {200, 1, 5}), TKernAddResult::SubtableFull);
  EXPECT_EQ(font->Table<TFTkern>()->Serialize(), before);
  EXPECT_NO_THROW(font->BuildFileImage());
}

TEST(KerningRules, ChangesReachThePairsSubtableNotOnlyTheLast) {
  auto font = TemplateFont();
  int working = -1;
  ASSERT_EQ(AddKerningPair(*font, working, {3, 4, 10}), TKernAddResult::Added);
  // A second subtable holds its own copy of pair 3/4. DefaultWorkingSubtable picks the last
  // subtable, 1.
  font->Table<TFTkern>()->AddSubtable().AddPair({3, 4, 20});
  font->Table<TFTkern>()->Subtable(1).AddPair({5, 6, 30});
  EXPECT_EQ(DefaultWorkingSubtable(*font), 1);

  // Setting a value through subtable 0 changes only that subtable's copy. Pair 5/6 exists only in
  // subtable 1, so setting it through subtable 0 fails.
  EXPECT_TRUE(SetKerningValue(*font, 0, 3, 4, -99));
  EXPECT_EQ(font->Table<TFTkern>()->Subtable(0).Pair(0).Value, -99);
  EXPECT_EQ(font->Table<TFTkern>()->Subtable(1).Pair(0).Value, 20);
  EXPECT_FALSE(SetKerningValue(*font, 0, 5, 6, 1)) << "that pair is in the other subtable";

  // Emptying subtable 0 removes that subtable, so the former subtable 1 becomes index 0, and both
  // remaining rows report 0.
  EXPECT_TRUE(DeleteKerningPair(*font, 0, 3, 4));
  ASSERT_EQ(font->Table<TFTkern>()->SubtableCount(), 1) << "the emptied first subtable goes";
  EXPECT_EQ(KerningRows(*font), (std::vector<TKerningRow>{{0, {3, 4, 20}}, {0, {5, 6, 30}}}));
  EXPECT_TRUE(DeleteAllKerningPairs(*font, 0));
  EXPECT_FALSE(font->HasTable<TFTkern>());
}

TEST(KerningRules, FilterBySubtableIndexAndName) {
  // Each row is {subtable, pair}, and names are indexed by glyph. " 3 " shows only the 3/3 row,
  // although 36 and 37 contain the digit 3: number filters are trimmed and matched whole. "a"
  // matches A, a and space, and "SPA" matches space: names match case-insensitively, anywhere in
  // the name. Subtable -1 shows every subtable. The result is the list of row indices.
  const std::vector<TKerningRow> rows = {{0, {36, 37, 1}}, {0, {37, 36, 2}}, {1, {36, 68, 3}}, {1, {3, 3, 4}}};
  std::vector<std::string> names(70);
  names[36] = "A";
  names[37] = "B";
  names[68] = "a";
  names[3] = "space";
  struct TCase {
    int Subtable;
    const char* Text;
    std::vector<int> Shown;
  };
  const TCase cases[] = {
      {-1, "", {0, 1, 2, 3}}, {1, "", {2, 3}},    {-1, "36", {0, 1, 2}}, {-1, " 3 ", {3}},
      {-1, "a", {0, 1, 2, 3}}, {-1, "SPA", {3}}, {0, "b", {0, 1}},       {-1, "zz", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " in subtable " + std::to_string(c.Subtable));
    EXPECT_EQ(FilterKerningRows(rows, c.Subtable, c.Text, names), c.Shown);
  }
}

// The kerning line's rules on a kern table: what shaping adds up for a pair (horizontal
// subtables that are not cross-stream, summed), and a change by a delta landing in the last
// such subtable that holds the pair, else added to the last one with room.
TEST(KerningRules, KernTablePairsAddUpAndChangeInTheLastApplyingSubtable) {
  // Shaping adds subtables 0 and 2 for pair 3/4, 10 + -30 = -20. It skips cross-stream subtable 1
  // and vertical subtable 3.
  TFTkern kern;
  kern.AddSubtable().AddPair({3, 4, 10});
  kern.AddSubtable().AddPair({3, 4, 500});
  kern.Subtable(1).CrossStream = true;  // moves glyphs up and down, not apart
  kern.AddSubtable().AddPair({3, 4, -30});
  kern.Subtable(2).AddPair({5, 6, 7});
  kern.AddSubtable().AddPair({3, 4, 900});
  kern.Subtable(3).Horizontal = false;  // vertical text only
  EXPECT_EQ(KernTableKerningOf(kern, 3, 4), -20);
  EXPECT_EQ(KernTableKerningOf(kern, 5, 6), 7);
  EXPECT_EQ(KernTableKerningOf(kern, 4, 3), 0);

  struct TCase {
    uint16_t Left, Right;
    int Delta;
    bool Done;
    int Total;     // the pair's kerning afterwards
    int Subtable;  // the subtable whose pair it is afterwards
  };
  // The cases run in order on the same table, each starting from the one before. For 3/4 by -5,
  // subtable 2 goes from -30 to -35, so the total is 10 - 35 = -25. For 5/6, 7 + 32760 = 32767 is
  // the int16 maximum, so one more is refused. The 40000 passed below is the glyph count.
  const TCase cases[] = {
      {3, 4, -5, true, -25, 2},        // the last applying subtable holding it: subtable 2
      {5, 6, 32760, true, 32767, 2},   // up to the 16-bit limit
      {5, 6, 1, false, 32767, 2},      // not past it
      {8, 9, -40, true, -40, 2},       // a new pair, in subtable 2
      {8, 9, -32768, false, -40, 2},   // -32808 does not fit
      {32768, 1, 5, false, 0, -1},     // a left glyph the table cannot hold
      {1, 40000, 5, false, 0, -1},     // a glyph outside the font
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Left) + "/" + std::to_string(c.Right) + " by " + std::to_string(c.Delta));
    const TBytes before = kern.Serialize();
    EXPECT_EQ(AdjustKernTablePair(kern, 40000, c.Left, c.Right, c.Delta), c.Done);
    EXPECT_EQ(KernTableKerningOf(kern, c.Left, c.Right), c.Total);
    EXPECT_EQ(KernTableSubtableOf(kern, c.Left, c.Right), c.Subtable);
    if (!c.Done) {
      EXPECT_EQ(kern.Serialize(), before) << "a refusal changes nothing";
    }
  }
  // Subtable 2 holds 3/4, 5/6 and 8/9 in sorted order, so the new pair sits at index 2. The
  // vertical subtable 3 gained nothing.
  EXPECT_EQ(kern.Subtable(0).Pair(0).Value, 10) << "the earlier subtable keeps its value";
  EXPECT_EQ(kern.Subtable(2).FindPair(8, 9), 2) << "new pairs go to the last applying subtable, in order";
  EXPECT_EQ(kern.Subtable(3).PairCount(), 1);
  EXPECT_EQ(KernTableSubtableOf(kern, 4, 3), -1) << "no subtable holds it";

  // A full last subtable gets a new horizontal subtable behind it for the new pair.
  std::vector<TcvlKerningPair> full;
  // Left glyphs start at 100, so the new pair 7/7 sorts before all of them. It still cannot enter
  // the full subtable and goes to a second, horizontal subtable instead.
  for (int i = 0; i < MaxKerningPairsPerSubtable; ++i) full.push_back({uint16_t(100 + i / 100), uint16_t(i % 100), 1});
  TFTkern crowded;
  crowded.AddSubtable().SetSortedPairs(full);
  EXPECT_TRUE(AdjustKernTablePair(crowded, 40000, 7, 7, -12));
  ASSERT_EQ(crowded.SubtableCount(), 2);
  EXPECT_TRUE(crowded.Subtable(1).Horizontal);
  EXPECT_EQ(crowded.Subtable(1).Pairs(), (std::vector<TcvlKerningPair>{{7, 7, -12}}));
  EXPECT_NO_THROW(crowded.Serialize());
}

// ---- gasp ---------------------------------------------------------------------------------

TEST(GaspRules, RangesStaySortedAndTheLastCoversEverySize) {
  auto font = TemplateFont();
  // The template's gasp table is removed, so the test starts with none.
  font->SetTable(std::unique_ptr<TFTGasp>());
  font->RemoveTable("gasp");
  const uint16_t tables = font->NumTables;
  // The first range of a new table must reach 65535. A lower limit is refused and creates no
  // table.
  EXPECT_EQ(AddGaspRange(*font, {8, 1}), TGaspEditResult::FirstMustCover);
  EXPECT_FALSE(font->HasTable<TFTGasp>());
  EXPECT_EQ(AddGaspRange(*font, {65535, 3}), TGaspEditResult::Done);
  EXPECT_EQ(font->NumTables, tables + 1);
  EXPECT_EQ(AddGaspRange(*font, {16, 2}), TGaspEditResult::Done);
  EXPECT_EQ(AddGaspRange(*font, {8, 1}), TGaspEditResult::Done);
  TFTGasp& gasp = *font->Table<TFTGasp>();
  EXPECT_EQ(gasp.Ranges(), (std::vector<TcvlGaspRange>{{8, 1}, {16, 2}, {65535, 3}}));

  // A limit must stay strictly between its neighbours. 16 equals the next range's limit, and 7 is
  // below the previous 8. The last range's 65535 cannot change.
  EXPECT_EQ(SetGaspLimit(gasp, 0, 16), TGaspEditResult::OutOfOrder);
  EXPECT_EQ(SetGaspLimit(gasp, 1, 7), TGaspEditResult::OutOfOrder);
  EXPECT_EQ(SetGaspLimit(gasp, 2, 100), TGaspEditResult::LastRange);
  EXPECT_EQ(SetGaspLimit(gasp, 1, 12), TGaspEditResult::Done);
  EXPECT_EQ(gasp.Ranges(), (std::vector<TcvlGaspRange>{{8, 1}, {12, 2}, {65535, 3}}));

  // Deleting index 0 three times empties the table, and the empty table is removed from the font.
  DeleteGaspRange(*font, 0);
  DeleteGaspRange(*font, 0);
  DeleteGaspRange(*font, 0);
  EXPECT_FALSE(font->HasTable<TFTGasp>());
  EXPECT_EQ(font->NumTables, tables);
}

TEST(GaspRules, BitsTheDialogDoesNotShowSurvive) {
  auto font = TemplateFont();
  TFTGasp& gasp = *font->Table<TFTGasp>();
  gasp.ClearRanges();
  gasp.AddRange({20, 0x000F});
  gasp.AddRange({65535, 0x000A});
  // Bits shown in the dialog change while hidden ones stay. 0x000F becomes 0x000E, and replacing
  // the 65535 range's 0x000A with 1 yields 0x0009, keeping 0x0008. The text names the shown bits
  // and appends any hidden ones in hex.
  SetGaspShownBits(gasp, 0, false, true);
  EXPECT_EQ(gasp.Range(0).Behavior, 0x000E);
  EXPECT_EQ(AddGaspRange(*font, {65535, 1}), TGaspEditResult::Replaced);
  EXPECT_EQ(gasp.Range(1).Behavior, 0x0009);
  EXPECT_EQ(GaspBehaviorText(0x0003), "Gridfitting and grayscale rendering");
  EXPECT_EQ(GaspBehaviorText(0x000E), "Grayscale rendering (+0x000C)");
  EXPECT_EQ(GaspBehaviorText(0), "");
}

TEST(GaspRules, ATableEndingBelow65535TakesNoRangeBeyondIt) {
  auto font = TemplateFont();
  TFTGasp& gasp = *font->Table<TFTGasp>();
  gasp.ClearRanges();
  gasp.AddRange({100, 2});
  // A last range ending below 65535 blocks limits past it, but a 65535 range may still follow it.
  EXPECT_EQ(AddGaspRange(*font, {200, 2}), TGaspEditResult::PastLastRange);
  EXPECT_EQ(AddGaspRange(*font, {65535, 2}), TGaspEditResult::Done);
  EXPECT_EQ(gasp.RangeCount(), 2);
}

// ---- PostScript names ---------------------------------------------------------------------

TEST(PostRules, StandardAndCustomNames) {
  auto font = TemplateFont();
  TFTpost& post = *font->Table<TFTpost>();
  ASSERT_TRUE(post.IsFormat2());
  TNameFormat2 name;
  // Glyph 68 carries the standard name of index 68 in the template.
  post.SetGlyphName(69, {68, {}});
  ASSERT_EQ(SetGlyphNameFromDialog(post, 69, -1, "a.alt").Result, TPostNameResult::Stored);
  ASSERT_TRUE(post.GetGlyphName(69, name));
  EXPECT_GE(name.Index, FirstCustomNameIndex);
  EXPECT_EQ(name.Name, "a.alt");
  const uint16_t custom = name.Index;
  EXPECT_EQ(SetGlyphNameFromDialog(post, 69, -1, "a.ss01").Result, TPostNameResult::Stored);
  ASSERT_TRUE(post.GetGlyphName(69, name));
  EXPECT_EQ(name.Index, custom) << "a glyph keeps its custom index";

  // Standard index 3 with the name "space" is refused while it would duplicate another glyph's
  // name. Once glyph 4 is set to index 0, the same request is stored and glyph 69's custom name is
  // dropped. Repeating the same name reports Unchanged.
  EXPECT_EQ(SetGlyphNameFromDialog(post, 69, 3, "space").Result, TPostNameResult::Duplicate);
  post.SetGlyphName(4, {0, {}});  // glyph 3 no longer "space"
  EXPECT_EQ(SetGlyphNameFromDialog(post, 69, 3, "space").Result, TPostNameResult::Stored);
  ASSERT_TRUE(post.GetGlyphName(69, name));
  EXPECT_EQ(name, (TNameFormat2{3, "space"}));
  EXPECT_EQ(post.Names[68].Name, "") << "the custom name is dropped";
  EXPECT_EQ(SetGlyphNameFromDialog(post, 69, -1, "space").Result, TPostNameResult::Unchanged);
}

TEST(PostRules, RefusedNamesChangeNothing) {
  auto font = TemplateFont();
  TFTpost& post = *font->Table<TFTpost>();
  const TBytes before = post.Serialize();
  struct TCase {
    std::string Text;
    TPostNameResult Result;
  };
  // 256 characters is too long, while 255 is stored below. A space, a slash or non-ASCII UTF-8 is
  // refused, as is "A", another glyph's name. The serialized bytes after all refusals must equal
  // those before.
  const TCase cases[] = {
      {"", TPostNameResult::Empty},
      {std::string(256, 'x'), TPostNameResult::TooLong},
      {"a b", TPostNameResult::BadCharacter},
      {"a/b", TPostNameResult::BadCharacter},
      {"caf\xC3\xA9", TPostNameResult::BadCharacter},
      {"A", TPostNameResult::Duplicate},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(SetGlyphNameFromDialog(post, 100, -1, c.Text).Result, c.Result);
  }
  EXPECT_EQ(post.Serialize(), before);
  EXPECT_EQ(SetGlyphNameFromDialog(post, 100, -1, std::string(255, 'x')).Result, TPostNameResult::Stored);

  // A format 3 table holds no glyph names, so it refuses any name.
  post.format = PostFormat3;
  EXPECT_EQ(SetGlyphNameFromDialog(post, 5, 3, "space").Result, TPostNameResult::NotFormat2);
}
