// Renumbering of the layout tables when glyphs are inserted or deleted, checked against
// fontTools (the rules named by glyph name, and its subsetter for deletions), hb-shape and
// ots-sanitize through tests/support/layout_oracle.py.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "layout/layoutrenumber.h"
#include "sfnttables.h"
#include "testsupport.h"

using namespace cvl;

namespace {

const char* const kTables[] = {"GSUB", "GPOS", "GDEF", "MATH", "BASE", "JSTF", "COLR", "VORG", "HVAR", "VVAR"};

std::string Oracle(const std::string& args, int* rc = nullptr) {
  std::string out;
  int code = cvltest::RunCommand("/usr/bin/python3 " CVL_SOURCE_DIR "/tests/support/layout_oracle.py " + args, &out);
  if (rc) *rc = code;
  return out;
}

uint32_t GlyphCount(const std::string& font) {
  std::vector<uint8_t> maxp = cvltest::ReadSfntTable(font, "maxp");
  return maxp.size() >= 6 ? (uint32_t(maxp[4]) << 8) | maxp[5] : 0;
}

std::vector<uint32_t> ParseList(const std::string& text) {
  std::vector<uint32_t> v;
  std::stringstream s(text);
  std::string item;
  while (std::getline(s, item, ','))
    if (!item.empty() && isdigit(uint8_t(item[0]))) v.push_back(uint32_t(std::stoul(item)));
  return v;
}

std::string Join(const std::vector<uint32_t>& v) {
  std::string s;
  for (uint32_t x : v) s += (s.empty() ? "" : ",") + std::to_string(x);
  return s;
}

// Renumbers every table the engine knows into dir/<tag>.bin (tables it leaves unchanged are
// not written); returns the errors, "" when there are none.
std::string RenumberTables(const std::string& font, const TGlyphIndexMap& map, const std::string& dir) {
  std::string errors;
  for (const char* tag : kTables) {
    std::vector<uint8_t> bytes = cvltest::ReadSfntTable(font, tag);
    if (bytes.empty()) continue;
    TLayoutRenumberResult r = RenumberLayoutTable(tag, bytes, map);
    if (!r.Ok()) errors += r.Detail + "\n";
    if (r.Outcome == TLayoutRenumberResult::TOutcome::Changed) cvltest::WriteFileBytes(dir + "/" + tag + ".bin", r.Bytes);
  }
  return errors;
}

// Renumbers the font's tables for the operation and has the oracle check the result.
void CheckOperation(const std::string& font, bool insert, const std::vector<uint32_t>& indices, const std::string& dir) {
  SCOPED_TRACE(font + (insert ? " insert at " : " delete ") + Join(indices));
  uint32_t count = GlyphCount(font);
  TGlyphIndexMap map = insert ? TGlyphIndexMap::ForInsertion(count, indices) : TGlyphIndexMap::ForDeletion(count, indices);
  ASSERT_TRUE(map.Valid());
  std::filesystem::create_directories(dir);
  ASSERT_EQ(RenumberTables(font, map, dir), "");
  int rc = 0;
  std::string out = Oracle("check " + font + (insert ? " insert " : " delete ") + Join(indices) + " " + dir, &rc);
  EXPECT_EQ(rc, 0) << out;
}

class LayoutTestFont : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    FDir = cvltest::TempDir("layout_testfont");
    FFont = FDir + "/layouttest.ttf";
    int rc = 0;
    std::string out = Oracle("make-test-font " + FFont, &rc);
    ASSERT_EQ(rc, 0) << out;
  }
  static std::vector<uint32_t> Ids(const std::string& names) { return ParseList(Oracle("glyph-ids " + FFont + " " + names)); }
  static std::string FDir, FFont;
};
std::string LayoutTestFont::FDir, LayoutTestFont::FFont;

TEST_F(LayoutTestFont, InsertionsKeepEveryRuleAndShaping) {
  // Old glyphs: .notdef space a-z a.sc-z.sc ...; new index 3 lies inside the a-z coverage
  // and class ranges, 31 between the small capitals (so a->a.sc's delta crosses it), the
  // last one at the end; a single glyph right after .notdef moves everything; one between
  // A and T lands inside the class definitions of the capitals.
  uint32_t count = GlyphCount(FFont);
  uint32_t capitalT = Ids("T").at(0);
  const std::vector<std::vector<uint32_t>> cases = {{3, 31, count + 2}, {1}, {40}, {capitalT}};
  int n = 0;
  for (const auto& places : cases) CheckOperation(FFont, true, places, FDir + "/insert" + std::to_string(n++));
}

TEST_F(LayoutTestFont, DeletionsDropWhatTheSubsetterDrops) {
  // A ligature component, a substitution target, a mark, a base, a ligature (with carets and
  // ligature anchors), a context input with cursive anchors, and several at once.
  const char* const cases[] = {"l", "e.alt1", "gravecomb", "a", "f_i", "x", "b.sc", "acutecomb,i,T"};
  int n = 0;
  for (const char* names : cases) CheckOperation(FFont, false, Ids(names), FDir + "/delete" + std::to_string(n++));
}

TEST_F(LayoutTestFont, InsertionOnlyChangesGlyphFieldsWhenNoStructureGrows) {
  // A glyph appended at the end changes no glyph index: every table stays as it was.
  uint32_t count = GlyphCount(FFont);
  for (const char* tag : {"GSUB", "GPOS", "GDEF"}) {
    std::vector<uint8_t> bytes = cvltest::ReadSfntTable(FFont, tag);
    TLayoutRenumberResult r = RenumberLayoutTable(tag, bytes, TGlyphIndexMap::ForInsertion(count, {count}));
    EXPECT_EQ(r.Outcome, TLayoutRenumberResult::TOutcome::Unchanged) << tag;
  }
  // A glyph inserted right before the first mark lies in no coverage or class range of
  // any table: only glyph fields change, each by one, and the inverse map (undo is old bytes
  // in) gives every table back byte for byte.
  uint32_t at = Ids("acutecomb").at(0);
  for (const char* tag : {"GSUB", "GPOS", "GDEF"}) {
    std::vector<uint8_t> bytes = cvltest::ReadSfntTable(FFont, tag);
    TLayoutRenumberResult r = RenumberLayoutTable(tag, bytes, TGlyphIndexMap::ForInsertion(count, {at}));
    ASSERT_EQ(r.Outcome, TLayoutRenumberResult::TOutcome::Changed) << tag << " " << r.Detail;
    ASSERT_EQ(r.Bytes.size(), bytes.size()) << tag;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      uint32_t before = (bytes[i] << 8) | bytes[i + 1], after = (r.Bytes[i] << 8) | r.Bytes[i + 1];
      if (before != after) {
        EXPECT_EQ(after, before + 1) << tag << " at " << i;
        EXPECT_GE(before, at) << tag << " at " << i;
      }
    }
    TLayoutRenumberResult back = RenumberLayoutTable(tag, r.Bytes, TGlyphIndexMap::ForDeletion(count + 1, {at}));
    ASSERT_EQ(back.Outcome, TLayoutRenumberResult::TOutcome::Changed) << back.Detail;
    EXPECT_EQ(back.Bytes, bytes) << tag;
  }
}

TEST_F(LayoutTestFont, CountsTheRulesADeletionRemoves) {
  std::map<std::string, std::vector<uint8_t>> bytes;
  std::map<std::string, std::span<const uint8_t>> tables;
  for (const char* tag : {"GSUB", "GPOS"}) {
    bytes[tag] = cvltest::ReadSfntTable(FFont, tag);
    tables[tag] = bytes[tag];
  }
  uint32_t count = GlyphCount(FFont);
  struct TCase {
    const char* Names;
    TLayoutRuleCounts Expected;
  };
  auto counts = [](std::initializer_list<std::pair<size_t TLayoutRuleCounts::*, size_t>> fields) {
    TLayoutRuleCounts c;
    for (auto [f, n] : fields) c.*f = n;
    return c;
  };
  using C = TLayoutRuleCounts;
  const TCase cases[] = {
      // l: the ligatures f l and l l, the pair l l, the multiple substitution e.alt1 -> e l,
      // the reverse chaining target l.sc's input l.
      {"l", counts({{&C::Ligatures, 2}, {&C::KerningPairs, 2}, {&C::MultipleSubstitutions, 1},
                    {&C::SingleSubstitutions, 1}, {&C::ContextualRules, 1}})},
      // f_i: its single substitution (f_i -> a.alt1), c -> f_i, the ligature f i, the
      // mark-to-ligature record.
      {"f_i", counts({{&C::SingleSubstitutions, 2}, {&C::Ligatures, 1}, {&C::MarkAttachments, 1}})},
      // gravecomb: a mark record in mark-to-base, mark-to-ligature and mark-to-mark (as mark
      // and as mark2).
      {"gravecomb", counts({{&C::MarkAttachments, 4}})},
  };
  for (const TCase& c : cases) {
    TLayoutRuleCounts got = CountLayoutRulesUsing(tables, count, Ids(c.Names));
    EXPECT_EQ(got.SingleSubstitutions, c.Expected.SingleSubstitutions) << c.Names;
    EXPECT_EQ(got.MultipleSubstitutions, c.Expected.MultipleSubstitutions) << c.Names;
    EXPECT_EQ(got.Ligatures, c.Expected.Ligatures) << c.Names;
    EXPECT_EQ(got.ContextualRules, c.Expected.ContextualRules) << c.Names;
    EXPECT_EQ(got.KerningPairs, c.Expected.KerningPairs) << c.Names;
    EXPECT_EQ(got.MarkAttachments, c.Expected.MarkAttachments) << c.Names;
  }
}

TEST(LayoutOtherTables, ColorVerticalOriginBaselineAndJustificationTablesFollowTheGlyphs) {
  // The test font with COLR (version 0 layers, version 1 paints and clip boxes), VORG, a
  // BASE coordinate that follows a glyph's point and JSTF extender glyphs.
  std::string dir = cvltest::TempDir("layout_colorfont");
  std::string font = dir + "/color.ttf";
  int rc = 0;
  std::string out = Oracle("make-color-font " + font, &rc);
  ASSERT_EQ(rc, 0) << out;
  uint32_t count = GlyphCount(font);
  CheckOperation(font, true, {3, 31, count + 1}, dir + "/insert");
  auto ids = [&](const std::string& names) { return ParseList(Oracle("glyph-ids " + font + " " + names)); };
  // A layer glyph, the glyph a baseline follows, a painted outline, a color glyph, a base
  // glyph with its vertical origin and another with layers, a justification extender. The
  // subsetter keeps color glyphs' layers and drops BASE and JSTF, so these are checked
  // against what the deletion must leave.
  int n = 0;
  for (const char* names : {"b", "m", "e", "a.sc", "a,T", "endash"}) {
    SCOPED_TRACE(names);
    std::string caseDir = dir + "/delete" + std::to_string(n++);
    std::filesystem::create_directories(caseDir);
    TGlyphIndexMap map = TGlyphIndexMap::ForDeletion(count, ids(names));
    ASSERT_EQ(RenumberTables(font, map, caseDir), "");
    out = Oracle("check-own " + font + " " + Join(ids(names)) + " " + caseDir, &rc);
    EXPECT_EQ(rc, 0) << out;
  }
  // A color glyph that another one paints cannot go without breaking that one: refused.
  std::vector<uint8_t> colr = cvltest::ReadSfntTable(font, "COLR");
  TLayoutRenumberResult r = RenumberLayoutTable("COLR", colr, TGlyphIndexMap::ForDeletion(count, ids("V")));
  EXPECT_EQ(r.ErrorKind, TLayoutErrorKind::Unsupported);
  EXPECT_EQ(r.Detail.rfind("COLR: ", 0), 0u) << r.Detail;
  // A BASE table whose coordinates name no glyph that moves stays as it is.
  std::vector<uint8_t> base = cvltest::ReadSfntTable(font, "BASE");
  r = RenumberLayoutTable("BASE", base, TGlyphIndexMap::ForDeletion(count, ids("z")));
  EXPECT_EQ(r.Outcome, TLayoutRenumberResult::TOutcome::Unchanged) << r.Detail;
}

// Big-endian 16-bit values appended to a table being built by hand.
void Put16(std::vector<uint8_t>& t, std::initializer_list<uint32_t> values) {
  for (uint32_t v : values) {
    t.push_back(uint8_t(v >> 8));
    t.push_back(uint8_t(v));
  }
}

TEST(LayoutOverflow, ACoverageOutOfReachMovesBehindItsSubtable) {
  // A GSUB whose single substitution reaches its coverage across a context subtable's class
  // definition of 10,900 two-glyph ranges, with 117 bytes to spare. Glyphs inserted inside
  // those ranges split them and push the coverage out of reach of the subtable's 16-bit
  // offset (no Extension lookup helps there): the coverage moves right behind its subtable.
  std::vector<uint8_t> t;
  const uint32_t ranges = 10900, glyphs = 3 * ranges + 10;
  const uint32_t classDefAt = 50, coverageAt = classDefAt + 4 + 6 * ranges;
  Put16(t, {1, 0, 10, 12, 14});                      // header: script, feature and lookup lists
  Put16(t, {0, 0});                                  // empty script and feature lists
  Put16(t, {2, 6, 14});                              // lookup list at 14: two lookups
  Put16(t, {1, 0, 1, 16});                           // lookup 0 at 20: single substitution at 36
  Put16(t, {5, 0, 1, 14});                           // lookup 1 at 28: context at 42
  Put16(t, {1, coverageAt - 36, 1});                 // 36: format 1, delta 1
  Put16(t, {2, coverageAt + 6 - 42, classDefAt - 42, 0});  // 42: format 2, no class sets
  Put16(t, {2, ranges});                             // 50: class ranges [3k, 3k+1]
  for (uint32_t k = 0; k < ranges; ++k) Put16(t, {3 * k, 3 * k + 1, 1});
  Put16(t, {1, 1, 5});                               // coverage of the single substitution
  Put16(t, {1, 1, 3});                               // coverage of the context
  ASSERT_EQ(coverageAt - 36, 65418u);
  EXPECT_EQ(RenumberLayoutTable("GSUB", t, TGlyphIndexMap::ForInsertion(glyphs, {glyphs})).Outcome,
            TLayoutRenumberResult::TOutcome::Unchanged);
  std::vector<uint32_t> inside;
  for (uint32_t k = 0; k < 30; ++k) inside.push_back(3 * (100 * k) + 1 + k);  // inside ranges [300k, 300k+1]
  TLayoutRenumberResult r = RenumberLayoutTable("GSUB", t, TGlyphIndexMap::ForInsertion(glyphs, inside));
  ASSERT_EQ(r.Outcome, TLayoutRenumberResult::TOutcome::Changed) << r.Detail;
  EXPECT_EQ(r.Bytes.size(), t.size() + 30 * 6);
  // The single substitution's coverage now lies right behind it.
  EXPECT_EQ((r.Bytes[38] << 8) | r.Bytes[39], 6);
  // And the inverse map reads the new table back to the glyphs it had.
  TLayoutRenumberResult back = RenumberLayoutTable("GSUB", r.Bytes, TGlyphIndexMap::ForDeletion(glyphs + 30, inside));
  EXPECT_TRUE(back.Ok()) << back.Detail;
}

TEST(LayoutOverflow, ATableThatCannotBeLaidOutIsRefusedNamingIt) {
  // A single substitution of 32,800 glyphs by one delta: a glyph inserted among the targets
  // leaves the delta right for some glyphs only, so the targets must be listed, and 32,800
  // of them put the coverage past any 16-bit offset. The operation is refused.
  std::vector<uint8_t> t;
  const uint32_t first = 32700, count = 32800, glyphs = first + count;
  Put16(t, {1, 0, 10, 12, 14, 0, 0, 1, 4});          // header, empty lists, one lookup at 18
  Put16(t, {1, 0, 1, 8});                            // lookup at 18: subtable at 26
  Put16(t, {1, 6, (0x10000 - first) & 0xFFFF});      // 26: format 1, coverage at 32, delta -32700
  Put16(t, {2, 1, first, glyphs - 1, 0});            // 32: one range
  ASSERT_TRUE(RenumberLayoutTable("GSUB", t, TGlyphIndexMap::ForInsertion(glyphs, {0})).Ok());
  TLayoutRenumberResult r = RenumberLayoutTable("GSUB", t, TGlyphIndexMap::ForInsertion(glyphs, {100}));
  EXPECT_EQ(r.Outcome, TLayoutRenumberResult::TOutcome::Error);
  EXPECT_EQ(r.ErrorKind, TLayoutErrorKind::Overflow);
  EXPECT_EQ(r.Detail.rfind("GSUB: ", 0), 0u) << r.Detail;
  EXPECT_TRUE(r.Bytes.empty());
}

TEST(LayoutRuleCounts, SentenceNamesEachKind) {
  TLayoutRuleCounts c;
  EXPECT_EQ(DescribeLayoutRuleCounts(c, 2), "");
  c.Ligatures = 3;
  c.KerningPairs = 12;
  EXPECT_EQ(DescribeLayoutRuleCounts(c, 2), "3 ligatures and 12 kerning pairs use these glyphs and will be removed.");
  TLayoutRuleCounts one;
  one.Ligatures = 1;
  EXPECT_EQ(DescribeLayoutRuleCounts(one, 1), "1 ligature uses this glyph and will be removed.");
  one.MarkAttachments = 2;
  one.SingleSubstitutions = 1;
  EXPECT_EQ(DescribeLayoutRuleCounts(one, 1),
            "1 ligature, 1 single substitution and 2 mark attachments use this glyph and will be removed.");
}

TEST(GlyphIndexMap, InsertionAndDeletionAreOrderPreserving) {
  TGlyphIndexMap ins = TGlyphIndexMap::ForInsertion(5, {1, 4});
  ASSERT_TRUE(ins.Valid());
  EXPECT_EQ(ins.NewCount(), 7u);
  std::vector<int32_t> got;
  for (uint32_t g = 0; g < 5; ++g) got.push_back(ins.Map(g));
  EXPECT_EQ(got, (std::vector<int32_t>{0, 2, 3, 5, 6}));
  EXPECT_EQ(ins.OldOf(1), -1);
  TGlyphIndexMap del = TGlyphIndexMap::ForDeletion(5, {3, 1});
  got.clear();
  for (uint32_t g = 0; g < 5; ++g) got.push_back(del.Map(g));
  EXPECT_EQ(got, (std::vector<int32_t>{0, -1, 1, -1, 2}));
  EXPECT_FALSE(TGlyphIndexMap::ForInsertion(5, {7}).Valid());
  EXPECT_FALSE(TGlyphIndexMap::ForDeletion(5, {5}).Valid());
  EXPECT_FALSE(TGlyphIndexMap::ForInsertion(65535, {0}).Valid());
}

}  // namespace
