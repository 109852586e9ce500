// The font's own glyph operations keep the layout tables (GSUB, GPOS, GDEF, MATH, ...)
// right: real fonts inserted into and deleted from through the model and saved, checked by
// fontTools (rules by glyph name, its subsetter for deletions), hb-shape and ots-sanitize
// through layout_oracle.py; undo and redo give the bytes back; a deletion's question counts
// the rules it removes; a table that cannot follow refuses the operation or is named.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "base/prompter.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "layout/layoutrenumber.h"
#include "savefont.h"
#include "sfnttables.h"
#include "testsupport.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

const std::string kOracle = "/usr/bin/python3 " CVL_SOURCE_DIR "/tests/support/layout_oracle.py ";
const char* const kLayoutTags[] = {"GSUB", "GPOS", "GDEF", "MATH", "BASE", "JSTF", "COLR", "VORG", "HVAR", "VVAR"};

const TDeleteOptions DeleteWithoutAsking{TDeletePolicy::Delete, TDeletePolicy::Delete, TDeletePolicy::Delete,
                                         TDeletePolicy::Delete, TDeletePolicy::Delete, TDeletePolicy::Delete};

std::string Join(const std::vector<uint32_t>& v) {
  std::string s;
  for (uint32_t x : v) s += (s.empty() ? "" : ",") + std::to_string(x);
  return s;
}

// The raw layout tables of a font as the model holds them.
std::vector<std::pair<std::string, TBytes>> LayoutTables(const TFTfont& font) {
  std::vector<std::pair<std::string, TBytes>> tables;
  for (const char* tag : kLayoutTags)
    if (const TFTunknown* t = font.RawTable(tag)) tables.emplace_back(tag, t->Data);
  return tables;
}

struct TOracleCheck {
  std::string Font, Mode;
  std::vector<uint32_t> Indices;
  std::string Saved, Dir;
};

std::string RunOracle(const TOracleCheck& c) {
  std::string out;
  int rc = cvltest::RunCommand(kOracle + "check-saved '" + c.Font + "' " + c.Mode + " " + Join(c.Indices) + " " + c.Saved +
                                   " " + c.Dir,
                               &out);
  return rc == 0 ? "" : c.Saved + ": " + out;
}

// Loads path into font with the recorder as its prompter.
bool Load(TFTfont& font, TRecordingPrompter& prompter, const std::string& path) {
  font.Prompter = &prompter;
  font.UndoEngine->SetPrompter(&prompter);
  return bool(font.LoadFromFile(path));
}

}  // namespace

TEST(FontOpsLayout, RealFontsKeepTheirLayoutThroughInsertDeleteUndoAndSave) {
  // DejaVu Sans with MATH, Noto Sans with a nearly full GPOS, Noto Naskh Arabic's joining
  // and marks, FreeSerif's many scripts.
  const char* const fonts[] = {"DejaVuSans.ttf", "NotoSans-Regular.ttf", "NotoNaskhArabic-Regular.ttf", "FreeSerif.ttf"};
  const std::string dir = cvltest::TempDir("fontops_layout");
  std::vector<TOracleCheck> checks;
  for (const char* name : fonts) {
    SCOPED_TRACE(name);
    const std::string path = cvltest::SystemFont(name);
    if (path.empty()) {
      ADD_FAILURE() << name << " is not installed (fonts-dejavu-core, fonts-noto-core, fonts-freefont-ttf)";
      continue;
    }
    const std::string base = dir + "/" + name;

    // One insertion at two places: before glyph number 6 and before the middle glyph.
    {
      TRecordingPrompter prompter;
      TFTfont font;
      ASSERT_TRUE(Load(font, prompter, path));
      const uint32_t count = uint32_t(font.Table<TFTglyf>()->Count());
      const auto layoutBefore = LayoutTables(font);
      const TBytes before = font.BuildFileImage();
      font.Table<TFTglyf>()->SetSelection({6, int(count / 2)});
      ASSERT_TRUE(font.InsertGlyphs(TInsertMode::BeforeEachSelected, 1));
      for (const auto& m : prompter.Messages) ADD_FAILURE() << "asked: " << m.Text;
      EXPECT_NE(LayoutTables(font), layoutBefore);
      const TBytes after = font.BuildFileImage();
      ASSERT_TRUE(font.UndoEngine->Undo());
      EXPECT_EQ(LayoutTables(font), layoutBefore);
      EXPECT_TRUE(font.BuildFileImage() == before) << "undo of the insertion differs from the original";
      ASSERT_TRUE(font.UndoEngine->Redo());
      EXPECT_TRUE(font.BuildFileImage() == after) << "redo of the insertion differs";
      ASSERT_TRUE(cvltest::SaveFont(font, base + ".insert.ttf"));
      // New indices: 5, and the middle glyph's index moved up by the first new glyph.
      checks.push_back({path, "insert", {5, count / 2}, base + ".insert.ttf", base + ".insertdir"});
    }

    // A deletion in the middle, of a glyph with a character that no composite uses.
    {
      std::string out;
      TRecordingPrompter prompter;
      TFTfont font;
      ASSERT_TRUE(Load(font, prompter, path));
      const uint32_t count = uint32_t(font.Table<TFTglyf>()->Count());
      ASSERT_EQ(cvltest::RunCommand(kOracle + "deletable '" + path + "' " + std::to_string(count / 2), &out), 0) << out;
      const uint32_t doomed = uint32_t(std::stoul(out));
      const auto layoutBefore = LayoutTables(font);
      const TBytes before = font.BuildFileImage();
      font.Table<TFTglyf>()->SetSelection({int(doomed) + 1});
      ASSERT_TRUE(font.DeleteGlyphs(DeleteWithoutAsking));
      for (const auto& m : prompter.Messages) {
        EXPECT_EQ(m.Kind, TMsgKind::Confirmation);
        EXPECT_NE(m.Text.find("use this glyph and will be removed: continue?"), std::string::npos) << m.Text;
      }
      const TBytes after = font.BuildFileImage();
      ASSERT_TRUE(font.UndoEngine->Undo());
      EXPECT_EQ(LayoutTables(font), layoutBefore);
      EXPECT_TRUE(font.BuildFileImage() == before) << "undo of the deletion differs from the original";
      ASSERT_TRUE(font.UndoEngine->Redo());
      EXPECT_TRUE(font.BuildFileImage() == after) << "redo of the deletion differs";
      ASSERT_TRUE(cvltest::SaveFont(font, base + ".delete.ttf"));
      checks.push_back({path, "delete", {doomed}, base + ".delete.ttf", base + ".deletedir"});
    }
  }
  // Two at a time: each check is mostly fontTools and hb-shape in processes of their own.
  for (size_t i = 0; i < checks.size(); i += 2) {
    std::future<std::string> second;
    if (i + 1 < checks.size()) second = std::async(std::launch::async, RunOracle, checks[i + 1]);
    EXPECT_EQ(RunOracle(checks[i]), "");
    if (second.valid()) {
      EXPECT_EQ(second.get(), "");
    }
  }
}

class FontOpsLayoutTestFont : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    FDir = cvltest::TempDir("fontops_layout_testfont");
    FFont = FDir + "/layouttest.ttf";
    std::string out;
    ASSERT_EQ(cvltest::RunCommand(kOracle + "make-test-font " + FFont, &out), 0) << out;
  }
  // The glyph number (from 1) of a glyph name.
  static int Number(const std::string& name) {
    std::string out;
    cvltest::RunCommand(kOracle + "glyph-ids " + FFont + " " + name, &out);
    return std::stoi(out) + 1;
  }
  static std::string FDir, FFont;
};
std::string FontOpsLayoutTestFont::FDir, FontOpsLayoutTestFont::FFont;

TEST_F(FontOpsLayoutTestFont, DeletionQuestionCountsTheRulesThatGo) {
  // l is in the ligatures f l and l l, the pair l l (twice: two lookups), the multiple
  // substitution e.alt1 -> e l, a single substitution and a reverse chaining rule.
  const std::string expected =
      "2 ligatures, 2 kerning pairs, 1 single substitution, 1 multiple substitution and 1 contextual rule use this "
      "glyph and will be removed: continue?";
  TRecordingPrompter prompter;
  TFTfont font;
  ASSERT_TRUE(Load(font, prompter, FFont));
  const TBytes before = font.BuildFileImage();
  const int l = Number("l");
  const int count = font.Table<TFTglyf>()->Count();

  // Declined: nothing changes, no step.
  prompter.Answers = {TMsgAnswer::Cancel};
  font.Table<TFTglyf>()->SetSelection({l});
  EXPECT_FALSE(font.DeleteGlyphs(DeleteWithoutAsking));
  ASSERT_EQ(prompter.Messages.size(), 1u);
  EXPECT_EQ(prompter.Messages[0].Text, expected);
  EXPECT_EQ(prompter.Messages[0].Kind, TMsgKind::Confirmation);
  EXPECT_EQ(prompter.Messages[0].Buttons, TMsgButtons::OKCancel);
  EXPECT_TRUE(font.BuildFileImage() == before);
  EXPECT_FALSE(font.UndoEngine->CanUndo());

  // Accepted: the same question, and the counts come back to the caller.
  prompter.Messages.clear();
  TLayoutRuleCounts removed;
  ASSERT_TRUE(font.DeleteGlyphs(DeleteWithoutAsking, &removed));
  ASSERT_EQ(prompter.Messages.size(), 1u);
  EXPECT_EQ(prompter.Messages[0].Text, expected);
  EXPECT_EQ(removed.Ligatures, 2u);
  EXPECT_EQ(removed.Total(), 7u);
  EXPECT_EQ(font.Table<TFTglyf>()->Count(), count - 1);
  ASSERT_TRUE(font.UndoEngine->Undo());
  EXPECT_TRUE(font.BuildFileImage() == before);

  // Two glyphs: the subject is plural; kept glyphs of another kind ask first.
  TRecordingPrompter prompter2;
  TFTfont font2;
  ASSERT_TRUE(Load(font2, prompter2, FFont));
  font2.Table<TFTglyf>()->SetSelection({Number("f_i"), Number("gravecomb")});
  ASSERT_TRUE(font2.DeleteGlyphs(DeleteWithoutAsking));
  ASSERT_EQ(prompter2.Messages.size(), 1u);
  EXPECT_EQ(prompter2.Messages[0].Text,
            "1 ligature, 2 single substitutions and 5 mark attachments use these glyphs and will be removed: continue?");

  // Insertions ask nothing: every rule follows.
  prompter2.Messages.clear();
  font2.Table<TFTglyf>()->SetSelection({3, 40});
  ASSERT_TRUE(font2.InsertGlyphs(TInsertMode::BeforeEachSelected, 2));
  EXPECT_TRUE(prompter2.Messages.empty());

  // cvltool, told --yes, answers the question and prints the same count (its selector counts
  // glyph indices from 0).
  std::string out;
  ASSERT_EQ(cvltest::RunCommand(std::string(CVLTOOL_PATH) + " delete " + FFont + " " + FDir + "/cvl-del.ttf --yes --glyphs " +
                                    std::to_string(l - 1) + " 2>&1",
                                &out),
            0)
      << out;
  EXPECT_NE(out.find("answered OK: " + expected), std::string::npos) << out;
  EXPECT_NE(out.find("layout rules removed with them: 2 ligatures, 2 kerning pairs, 1 single substitution, 1 multiple "
                     "substitution and 1 contextual rule"),
            std::string::npos)
      << out;
  ASSERT_EQ(cvltest::RunCommand(kOracle + "check-saved " + FFont + " delete " + std::to_string(l - 1) + " " + FDir +
                                    "/cvl-del.ttf " + FDir + "/cvl-del",
                                &out),
            0)
      << out;
}

TEST_F(FontOpsLayoutTestFont, UnreadableTablesAreNamedAndBaselineCoordinatesAskNothing) {
  TRecordingPrompter prompter;
  TFTfont font;
  ASSERT_TRUE(Load(font, prompter, FFont));
  // A BASE whose only coordinate is a plain value (format 1): no glyph in it, nothing to ask.
  const TBytes base = {0, 1, 0, 0, 0, 8, 0, 0,                      // header, horizontal axis at 8
                       0, 4, 0, 10,                                 // axis: tag list, script list
                       0, 1, 'r', 'o', 'm', 'n',                    // tag list
                       0, 1, 'l', 'a', 't', 'n', 0, 8,              // script list
                       0, 6, 0, 0, 0, 0,                            // script: values at 6
                       0, 0, 0, 1, 0, 6,                            // values: one coordinate
                       0, 1, 0xFF, 0xF0};                           // coordinate format 1, -16
  font.Unknowns.push_back({StringToTag("BASE"), base, ""});
  font.Table<TFTglyf>()->SetSelection({5});
  ASSERT_TRUE(font.InsertGlyphs(TInsertMode::BeforeEachSelected, 1));
  EXPECT_TRUE(prompter.Messages.empty()) << prompter.Messages[0].Text;
  EXPECT_EQ(font.RawTable("BASE")->Data, base);

  // A truncated GSUB and a morx are kept as they are and named; declined, nothing changes.
  TBytes gsub = font.RawTable("GSUB")->Data;
  gsub.resize(gsub.size() / 2);
  font.RawTable("GSUB")->Data = gsub;
  font.Unknowns.push_back({StringToTag("morx"), TBytes{0, 2, 0, 0, 0, 0, 0, 0}, ""});
  const TBytes gpos = font.RawTable("GPOS")->Data;
  const TBytes before = font.BuildFileImage();
  const int steps = font.UndoEngine->StepCount();
  prompter.Answers = {TMsgAnswer::Cancel};
  font.Table<TFTglyf>()->SetSelection({5});
  EXPECT_FALSE(font.InsertGlyphs(TInsertMode::BeforeEachSelected, 1));
  ASSERT_EQ(prompter.Messages.size(), 1u);
  EXPECT_EQ(prompter.Messages[0].Text, "GSUB and morx refer to glyphs by number and will no longer match: continue?");
  EXPECT_TRUE(font.BuildFileImage() == before);
  EXPECT_EQ(font.UndoEngine->StepCount(), steps);

  // Accepted: GSUB keeps its bytes, GPOS follows the glyphs.
  prompter.Messages.clear();
  ASSERT_TRUE(font.InsertGlyphs(TInsertMode::BeforeEachSelected, 1));
  ASSERT_EQ(prompter.Messages.size(), 1u);
  EXPECT_EQ(font.RawTable("GSUB")->Data, gsub);
  EXPECT_NE(font.RawTable("GPOS")->Data, gpos);
  ASSERT_TRUE(font.UndoEngine->Undo());
  EXPECT_EQ(font.RawTable("GPOS")->Data, gpos);
  EXPECT_TRUE(font.BuildFileImage() == before);
}

// A GPOS whose one pair adjustment subtable is as full as its 16-bit offsets allow: 100 first
// glyphs (indices 10-109, one coverage range placed before the pair sets) whose last pair set
// starts at offset 65530. A glyph inserted inside the range splits it, the pair sets move 6
// bytes on, and no layout of the subtable fits: the insertion must be refused whole.
TBytes FullPairAdjustmentGpos() {
  TBytes t;
  auto u16 = [&](uint32_t v) {
    t.push_back(uint8_t(v >> 8));
    t.push_back(uint8_t(v));
  };
  auto tag = [&](const char* s) { t.insert(t.end(), s, s + 4); };
  // Header, script list (DFLT with a default language system), feature list (kern),
  // lookup list (one pair adjustment lookup).
  u16(1), u16(0), u16(10), u16(30), u16(44);
  u16(1), tag("DFLT"), u16(8);                    // script list at 10
  u16(4), u16(0), u16(0), u16(0xFFFF), u16(1), u16(0);  // script at 18, language system at 22
  u16(1), tag("kern"), u16(8);                    // feature list at 30
  u16(0), u16(1), u16(0);                         // feature at 38
  u16(1), u16(4);                                 // lookup list at 44, lookup at 48
  u16(2), u16(0), u16(1), u16(8);                 // lookup: pair adjustment, subtable at 56
  const size_t sub = t.size();
  const int first = 10, count = 100;
  u16(1), u16(0), u16(4), u16(0), u16(count);    // format 1, coverage (patched), XAdvance
  const size_t offsets = t.size();
  for (int i = 0; i < count; ++i) u16(0);
  PutU16(&t[sub + 2], uint16_t(t.size() - sub));
  u16(2), u16(1), u16(first), u16(first + count - 1), u16(0);  // coverage format 2
  for (int i = 0; i < count; ++i) {
    PutU16(&t[offsets + 2 * size_t(i)], uint16_t(t.size() - sub));
    const int pairs = i < 42 ? 165 : 164;
    u16(uint32_t(pairs));
    for (int k = 0; k < pairs; ++k) u16(uint32_t(200 + k)), u16(uint32_t(-5 & 0xFFFF));
  }
  return t;
}

TEST(FontOpsLayout, InsertionThatOverflowsGposIsRefusedWhole) {
  const std::string path = cvltest::SystemFont("NotoSans-Regular.ttf");
  if (path.empty()) GTEST_SKIP() << "needs fonts-noto-core";
  TRecordingPrompter prompter;
  TFTfont font;
  ASSERT_TRUE(Load(font, prompter, path));
  const TBytes gpos = FullPairAdjustmentGpos();
  ASSERT_EQ(GetU16(gpos, 56 + 10 + 2 * 99), 65530);  // the last pair set's offset
  font.RawTable("GPOS")->Data = gpos;
  const TBytes before = font.BuildFileImage();

  font.Table<TFTglyf>()->SetSelection({61});  // index 60, inside the coverage range
  EXPECT_FALSE(font.InsertGlyphs(TInsertMode::BeforeEachSelected, 1));
  ASSERT_EQ(prompter.Messages.size(), 1u);
  EXPECT_EQ(prompter.Messages[0].Kind, TMsgKind::Warning);
  EXPECT_EQ(prompter.Messages[0].Text,
            "Cannot insert the glyphs: the GPOS table renumbered for them would not fit the 16-bit offsets of its format.");
  EXPECT_TRUE(font.BuildFileImage() == before);
  EXPECT_FALSE(font.UndoEngine->CanUndo());
  EXPECT_EQ(font.Table<TFTglyf>()->SelectedGlyphs(), (std::vector<int>{61}));

  // Outside the range nothing grows: the same table takes an insertion.
  prompter.Messages.clear();
  font.Table<TFTglyf>()->SetSelection({3});
  EXPECT_TRUE(font.InsertGlyphs(TInsertMode::BeforeEachSelected, 1));
  EXPECT_TRUE(prompter.Messages.empty());
  EXPECT_EQ(GetU16(font.RawTable("GPOS")->Data, 56 + 10 + 2 * 99), 65530);
}
