// Font-wide glyph operations: insert, delete and clear keep every table consistent, and undo
// and redo give back exactly the font (and file) they started from.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "base/prompter.h"
#include "font/tables/cmap.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tables/hmtx.h"
#include "font/tables/kern.h"
#include "font/tables/maxp.h"
#include "font/tables/post.h"
#include "testsupport.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

constexpr uint32_t Unicode = CmapPairKey(3, 1);
constexpr uint32_t UnicodeFull = CmapPairKey(3, 10);

// Delete options that treat every kind of glyph alike (0 delete, 1 ask, 2 keep).
TDeleteOptions DeleteEvery(TDeletePolicy value) { return {value, value, value, value, value, value}; }

// A font of ten glyphs (numbers 1..10, indices 0..9) that shows every kind of reference:
//  index 2 and 4 simple; 6 composite of [2, 4]; 7 composite of [4]; the rest empty.
//  cmap (3,1) format 4: A->2, B->4, C->6, D->7; (3,10) format 12: U+1F600->4.
//  kern: (2,4) -50, (4,2) -30, (6,7) 10.  post format 2 with a name per glyph.
//  hmtx: advance 100 + i, lsb i.
std::unique_ptr<TFTfont> SmallFont(TPrompter* prompter) {
  auto font = std::make_unique<TFTfont>();
  font->Prompter = prompter;
  font->UndoEngine->SetPrompter(prompter);
  font->SetTable(std::make_unique<TFThead>());
  font->SetTable(std::make_unique<TFThhea>());
  auto maxp = std::make_unique<TFTmaxp>();
  maxp->numGlyphs = 10;
  font->SetTable(std::move(maxp));
  auto glyf = std::make_unique<TFTglyf>();
  auto hmtx = std::make_unique<TFThmtx>();
  auto post = std::make_unique<TFTpost>();
  post->format = PostFormat2;
  for (int i = 0; i < 10; ++i) {
    int n = i + 1;
    bool simple = i == 2 || i == 4;
    glyf->InsertGlyphEntry(n, simple ? TGlyphKind::Simple : i == 6 || i == 7 ? TGlyphKind::Composite : TGlyphKind::Empty);
    if (simple) {
      double s = i * 10;
      glyf->SetArrays(n, {{1, s, 0}, {1, s + 100.5, 0}, {0, s + 50, 200.25}}, {2}, {0x01, 0x02});
      TGlyphHeader h = glyf->GetHeader(n);
      h.XMin = s, h.XMax = s + 100.5, h.YMax = 200.25;
      glyf->SetHeader(n, h);
    }
    hmtx->InsertMetrics(n, THorMetric{uint16_t(100 + i), int16_t(i)});
    post->Names.push_back(i < 3 ? TNameFormat2{uint16_t(i), ""} : TNameFormat2{uint16_t(255 + i), "g" + std::to_string(i)});
  }
  glyf->AddComponent(7, 2);
  glyf->AddComponent(7, 4);
  glyf->Composite(7).Components[1].DX = 300;
  glyf->AddComponent(8, 4);
  glyf->SelectAll(false);
  font->SetTable(std::move(glyf));
  font->SetTable(std::move(hmtx));
  font->SetTable(std::move(post));

  auto cmap = std::make_unique<TFTcmap>();
  cmap->AddSubtable(3, 1, 4, 0);
  cmap->AddSubtable(3, 10, 12, 0);
  cmap->AddMapping(Unicode, 'A', 2);
  cmap->AddMapping(Unicode, 'B', 4);
  cmap->AddMapping(Unicode, 'C', 6);
  cmap->AddMapping(Unicode, 'D', 7);
  cmap->AddMapping(UnicodeFull, 0x1F600, 4);
  font->SetTable(std::move(cmap));

  auto kern = std::make_unique<TFTkern>();
  TKerningSubTable& sub = kern->AddSubtable();
  sub.AddPair({2, 4, -50});
  sub.AddPair({4, 2, -30});
  sub.AddPair({6, 7, 10});
  font->SetTable(std::move(kern));
  font->NumTables = 9;
  return font;
}

int MappedGlyph(const TFTfont& f, uint32_t key, uint32_t code) {
  int pos = f.Table<TFTcmap>()->MappingPosition(key, code);
  if (pos < 0) return -1;
  return f.Table<TFTcmap>()->Mapping(f.Table<TFTcmap>()->FindSubtable(key), pos).Glyph;
}

std::vector<uint16_t> ComponentsOf(const TFTfont& f, int index) {
  std::vector<uint16_t> r;
  for (auto& c : f.Table<TFTglyf>()->Components(index + 1)) r.push_back(c.GlyphIndex);
  return r;
}

// Every table agrees with the glyph list.
void ExpectConsistent(const TFTfont& f) {
  const TFTglyf& glyf = *f.Table<TFTglyf>();
  const int count = glyf.Count();
  EXPECT_EQ(f.GlyphCount(), count);
  if (f.Table<TFThmtx>()) {
    EXPECT_EQ(f.Table<TFThmtx>()->Count(), count);
  }
  if (f.Table<TFTpost>() && f.Table<TFTpost>()->IsFormat2()) {
    EXPECT_EQ(f.Table<TFTpost>()->NameCount(), count);
  }
  if (f.Table<TFTcmap>()) {
    for (const auto& sub : f.Table<TFTcmap>()->Subtables())
      for (const auto& m : sub.Mappings) ASSERT_LT(m.Glyph, count) << "code " << m.Code;
  }
  if (f.Table<TFTkern>()) {
    EXPECT_GT(f.Table<TFTkern>()->SubtableCount(), 0);
    for (int s = 0; s < f.Table<TFTkern>()->SubtableCount(); ++s)
      for (const auto& p : f.Table<TFTkern>()->Subtable(s).Pairs()) {
        ASSERT_LT(p.Left, count);
        ASSERT_LT(p.Right, count);
      }
  }
  for (int n = 1; n <= count; ++n)
    if (glyf.GlyphKind(n) == TGlyphKind::Composite) {
      EXPECT_GT(glyf.ComponentCount(n), 0);
      for (const auto& c : glyf.Components(n)) ASSERT_LT(c.GlyphIndex, count) << "glyph " << n;
    }
}

}  // namespace

TEST(FontOps, InsertBeforeEachSelectedGlyphRenumbersEveryTable) {
  TRecordingPrompter prompter;
  auto f = SmallFont(&prompter);
  const TBytes before = f->BuildFileImage();
  f->Table<TFTglyf>()->SetSelection({3, 5});
  ASSERT_TRUE(f->InsertGlyphs(TInsertMode::BeforeEachSelected, 2));

  // New glyphs at numbers 3, 4, 7, 8; former 3 and 5 are now 5 and 9 (indices 4 and 8).
  EXPECT_EQ(f->Table<TFTglyf>()->SelectedGlyphs(), (std::vector<int>{3, 4, 7, 8}));
  for (int n : {3, 4, 7, 8}) {
    EXPECT_EQ(f->Table<TFTglyf>()->GlyphKind(n), TGlyphKind::Empty);
    EXPECT_EQ(f->Table<TFThmtx>()->GetMetrics(n), (THorMetric{100, 0}));  // glyph 1's entry
    EXPECT_GE(f->Table<TFTpost>()->Names[n - 1].Index, 258);
  }
  EXPECT_EQ(f->Table<TFTglyf>()->GlyphKind(5), TGlyphKind::Simple);
  EXPECT_EQ(f->Table<TFTglyf>()->GlyphKind(9), TGlyphKind::Simple);
  EXPECT_EQ(f->Table<TFThmtx>()->GetMetrics(9), (THorMetric{104, 4}));
  EXPECT_EQ(f->Table<TFTpost>()->Names[8].Name, "g4");
  EXPECT_EQ(MappedGlyph(*f, Unicode, 'A'), 4);
  EXPECT_EQ(MappedGlyph(*f, Unicode, 'B'), 8);
  EXPECT_EQ(MappedGlyph(*f, Unicode, 'C'), 10);
  EXPECT_EQ(MappedGlyph(*f, UnicodeFull, 0x1F600), 8);
  EXPECT_EQ(f->Table<TFTkern>()->Subtable(0).Pairs(),
            (std::vector<TcvlKerningPair>{{4, 8, -50}, {8, 4, -30}, {10, 11, 10}}));
  EXPECT_EQ(ComponentsOf(*f, 10), (std::vector<uint16_t>{4, 8}));
  EXPECT_EQ(ComponentsOf(*f, 11), (std::vector<uint16_t>{8}));
  EXPECT_EQ(f->GlyphCount(), 14);
  ExpectConsistent(*f);
  const TBytes after = f->BuildFileImage();

  // Repeat inserts again before each selected glyph, as a step of the same name.
  ASSERT_TRUE(f->UndoEngine->CanRepeat());
  ASSERT_TRUE(f->UndoEngine->Repeat());
  EXPECT_EQ(f->GlyphCount(), 22);
  ExpectConsistent(*f);
  EXPECT_EQ(f->UndoEngine->UndoList(), (std::vector<std::string>{"Insert Glyphs", "Insert Glyphs"}));
  ASSERT_TRUE(f->UndoEngine->Undo());
  EXPECT_EQ(f->BuildFileImage(), after);

  ASSERT_TRUE(f->UndoEngine->Undo());
  ExpectConsistent(*f);
  EXPECT_EQ(f->BuildFileImage(), before);
  EXPECT_EQ(f->Table<TFTglyf>()->SelectedGlyphs(), (std::vector<int>{3, 5}));
  ASSERT_TRUE(f->UndoEngine->Redo());
  EXPECT_EQ(f->BuildFileImage(), after);
  EXPECT_EQ(f->Table<TFTglyf>()->SelectedGlyphs(), (std::vector<int>{3, 4, 7, 8}));
  EXPECT_TRUE(prompter.Messages.empty());
}

TEST(FontOps, InsertModesTopEndAndAfter) {
  TRecordingPrompter prompter;
  struct TCase {
    int Mode, Count;
    std::vector<int> Selection, NewGlyphs;
    int AIndex;  // where glyph index 2 ('A') ends up
  };
  const TCase cases[] = {
      {1, 3, {}, {1, 2, 3}, 5},
      {2, 2, {}, {11, 12}, 2},
      {4, 1, {3, 10}, {4, 12}, 2},
  };
  for (const TCase& c : cases) {
    auto f = SmallFont(&prompter);
    f->Table<TFTglyf>()->SetSelection(c.Selection);
    ASSERT_TRUE(f->InsertGlyphs(TInsertMode(c.Mode), c.Count)) << c.Mode;
    EXPECT_EQ(f->Table<TFTglyf>()->SelectedGlyphs(), c.NewGlyphs) << c.Mode;
    EXPECT_EQ(MappedGlyph(*f, Unicode, 'A'), c.AIndex) << c.Mode;
    ExpectConsistent(*f);
  }
  // Nothing to insert before: no selection for modes 3/4, a bad count or mode.
  auto f = SmallFont(&prompter);
  EXPECT_FALSE(f->InsertGlyphs(TInsertMode::BeforeEachSelected, 1));
  EXPECT_FALSE(f->InsertGlyphs(TInsertMode::AtTop, 0));
  EXPECT_FALSE(f->InsertGlyphs(TInsertMode(5), 1));
  EXPECT_FALSE(f->UndoEngine->CanUndo());
}

TEST(FontOps, InsertPast65535GlyphsIsRefusedWhole) {
  TRecordingPrompter prompter;
  auto f = SmallFont(&prompter);
  const TBytes before = f->BuildFileImage();
  f->Table<TFTglyf>()->SetSelection({2, 4, 6});
  EXPECT_FALSE(f->InsertGlyphs(TInsertMode::AfterEachSelected, 21842));  // 10 + 3 * 21842 = 65536
  ASSERT_EQ(prompter.Messages.size(), 1u);
  EXPECT_EQ(prompter.Messages[0].Text, "Cannot insert the glyphs: a font holds at most 65535 glyphs.");
  EXPECT_EQ(f->BuildFileImage(), before);
  EXPECT_EQ(f->Table<TFTglyf>()->SelectedGlyphs(), (std::vector<int>{2, 4, 6}));
  EXPECT_FALSE(f->UndoEngine->CanUndo());

  // A kerning pair whose left glyph would reach index 32768 refuses as well.
  f->Table<TFTkern>()->Subtable(0).AddPair({9, 2, 5});
  prompter.Messages.clear();
  EXPECT_FALSE(f->InsertGlyphs(TInsertMode::AtTop, 32759));
  ASSERT_EQ(prompter.Messages.size(), 1u);
  EXPECT_NE(prompter.Messages[0].Text.find("32768"), std::string::npos);
  EXPECT_EQ(f->GlyphCount(), 10);
}

TEST(FontOps, DependencyConfirmationIsAskedOnceAndUndoGivesComponentsBack) {
  TDeleteOptions options = DeleteEvery(TDeletePolicy::Delete);
  options.SimpleGlyphWithUsers = TDeletePolicy::Ask;
  TRecordingPrompter prompter;
  prompter.Answers = {TMsgAnswer::OK};
  auto f = SmallFont(&prompter);
  const TBytes before = f->BuildFileImage();
  f->Table<TFTglyf>()->SetSelection({3, 5, 10});
  ASSERT_TRUE(f->DeleteGlyphs(options));
  ASSERT_EQ(prompter.Messages.size(), 1u);
  EXPECT_EQ(prompter.Messages[0].Text, "Delete Simple glyph(s) with dependancy?");
  EXPECT_EQ(prompter.Messages[0].Kind, TMsgKind::Confirmation);
  EXPECT_EQ(prompter.Messages[0].Buttons, TMsgButtons::OKCancel);

  // Indices 2, 4, 9 went: the composites (now 4 and 5) lost every component and are empty.
  EXPECT_EQ(f->GlyphCount(), 7);
  EXPECT_EQ(f->Table<TFTglyf>()->GlyphKind(5), TGlyphKind::Empty);
  EXPECT_EQ(f->Table<TFTglyf>()->GlyphKind(6), TGlyphKind::Empty);
  EXPECT_EQ(MappedGlyph(*f, Unicode, 'A'), -1);
  EXPECT_EQ(MappedGlyph(*f, UnicodeFull, 0x1F600), -1);
  EXPECT_EQ(MappedGlyph(*f, Unicode, 'C'), 4);
  EXPECT_EQ(f->Table<TFTkern>()->Subtable(0).Pairs(), (std::vector<TcvlKerningPair>{{4, 5, 10}}));
  EXPECT_EQ(f->Table<TFTpost>()->Names[4].Name, "g6");
  EXPECT_EQ(f->Table<TFThmtx>()->GetMetrics(5), (THorMetric{106, 6}));
  ExpectConsistent(*f);

  ASSERT_TRUE(f->UndoEngine->Undo());
  EXPECT_EQ(ComponentsOf(*f, 6), (std::vector<uint16_t>{2, 4}));
  EXPECT_EQ(f->Table<TFTglyf>()->Components(7)[1].DX, 300);
  EXPECT_EQ(ComponentsOf(*f, 7), (std::vector<uint16_t>{4}));
  EXPECT_EQ(f->BuildFileImage(), before);
  EXPECT_EQ(f->Table<TFTglyf>()->SelectedGlyphs(), (std::vector<int>{3, 5, 10}));
}

TEST(FontOps, DeleteSettingsSkipAskAndRefuse) {
  TRecordingPrompter prompter;
  auto f = SmallFont(&prompter);
  // Cancel at the first question keeps every glyph of that kind for the rest of the command.
  TDeleteOptions options = DeleteEvery(TDeletePolicy::Delete);
  options.CompositeGlyph = TDeletePolicy::Ask;
  options.EmptyGlyph = TDeletePolicy::Keep;
  prompter.Answers = {TMsgAnswer::Cancel};
  f->Table<TFTglyf>()->SetSelection({1, 2, 7, 8, 9});  // empty, empty, composite, composite, empty
  ASSERT_TRUE(f->DeleteGlyphs(options));
  ASSERT_EQ(prompter.Messages.size(), 1u);
  EXPECT_EQ(prompter.Messages[0].Text, "Delete Composite glyph(s)?");
  EXPECT_EQ(f->GlyphCount(), 10);
  // Kept glyphs stay selected; an update that changed nothing is no step.
  EXPECT_EQ(f->Table<TFTglyf>()->SelectedGlyphs(), (std::vector<int>{1, 2, 7, 8, 9}));
  EXPECT_FALSE(f->UndoEngine->CanUndo());

  // Nothing selected: false, no step.
  f->Table<TFTglyf>()->SelectAll(false);
  EXPECT_FALSE(f->DeleteGlyphs(options));
  EXPECT_FALSE(f->ClearGlyphs());
}

TEST(FontOps, ClearEmptiesAndUndoRestoresOutlinesAndComponents) {
  TRecordingPrompter prompter;
  auto f = SmallFont(&prompter);
  const TBytes before = f->BuildFileImage();
  f->Table<TFTglyf>()->SetSelection({3, 7, 10});
  ASSERT_TRUE(f->ClearGlyphs());
  EXPECT_EQ(f->Table<TFTglyf>()->GlyphKind(3), TGlyphKind::Empty);
  EXPECT_EQ(f->Table<TFTglyf>()->GlyphKind(7), TGlyphKind::Empty);
  EXPECT_EQ(f->Table<TFTglyf>()->SelectedGlyphs(), (std::vector<int>{3, 7, 10}));
  EXPECT_EQ(f->GlyphCount(), 10);
  EXPECT_EQ(MappedGlyph(*f, Unicode, 'A'), 2);  // mappings stay with the cleared glyph
  const TBytes cleared = f->BuildFileImage();
  EXPECT_EQ(f->UndoEngine->UndoName(), "Clear Glyphs");
  ASSERT_TRUE(f->UndoEngine->Undo());
  EXPECT_EQ(ComponentsOf(*f, 6), (std::vector<uint16_t>{2, 4}));
  EXPECT_EQ(f->Table<TFTglyf>()->Simple(3).Points.size(), 3u);
  EXPECT_EQ(f->Table<TFTglyf>()->Simple(3).Instructions, (TBytes{0x01, 0x02}));
  EXPECT_EQ(f->BuildFileImage(), before);
  ASSERT_TRUE(f->UndoEngine->Redo());
  EXPECT_EQ(f->BuildFileImage(), cleared);
}

TEST(FontOps, DeletingTheLastKernedGlyphRemovesTheKernTable) {
  TDeleteOptions options = DeleteEvery(TDeletePolicy::Delete);
  TRecordingPrompter prompter;
  auto f = SmallFont(&prompter);
  const TBytes before = f->BuildFileImage();
  const uint16_t tables = f->NumTables;
  f->Table<TFTglyf>()->SetSelection({3, 5});  // leaves the pair (6, 7)
  ASSERT_TRUE(f->DeleteGlyphs(options));
  ASSERT_TRUE(f->HasTable<TFTkern>());
  f->BuildFileImage();
  EXPECT_EQ(f->NumTables, tables);
  f->Table<TFTglyf>()->SetSelection({5});  // former index 6
  ASSERT_TRUE(f->DeleteGlyphs(options));
  EXPECT_FALSE(f->HasTable<TFTkern>());
  f->BuildFileImage();
  EXPECT_EQ(f->NumTables, tables - 1);
  ExpectConsistent(*f);
  f->UndoEngine->Undo();
  ASSERT_TRUE(f->HasTable<TFTkern>());
  f->UndoEngine->Undo();
  EXPECT_EQ(f->BuildFileImage(), before);
  EXPECT_EQ(f->NumTables, tables);
}

TEST(FontOps, RealFontLosesItsKernTableWithItsLastKernedGlyph) {
  std::string path = cvltest::SystemFont("Vera.ttf");
  if (path.empty()) GTEST_FAIL() << "needs ttf-bitstream-vera";
  TDeleteOptions options = DeleteEvery(TDeletePolicy::Delete);
  TRecordingPrompter prompter;
  TFTfont f;
  f.Prompter = &prompter;
  ASSERT_TRUE(f.LoadFromFile(path));
  ASSERT_TRUE(f.HasTable<TFTkern>());
  const TBytes original = f.BuildFileImage();
  const uint16_t tables = f.NumTables;
  std::set<int> kerned;
  for (int s = 0; s < f.Table<TFTkern>()->SubtableCount(); ++s)
    for (auto& p : f.Table<TFTkern>()->Subtable(s).Pairs()) kerned.insert(p.Left + 1), kerned.insert(p.Right + 1);
  ASSERT_GT(kerned.size(), 2u);
  // Keep one pair's glyphs; afterwards only pairs between those two are left.
  const TcvlKerningPair keepPair = f.Table<TFTkern>()->Subtable(0).Pair(0);
  ASSERT_NE(keepPair.Left, keepPair.Right);
  kerned.erase(keepPair.Left + 1);
  kerned.erase(keepPair.Right + 1);
  f.Table<TFTglyf>()->SetSelection(std::vector<int>(kerned.begin(), kerned.end()));
  ASSERT_TRUE(f.DeleteGlyphs(options));
  ExpectConsistent(f);
  ASSERT_TRUE(f.HasTable<TFTkern>());
  // What is left kerns the two kept glyphs (with each other or themselves): delete them.
  std::set<int> last;
  for (int s = 0; s < f.Table<TFTkern>()->SubtableCount(); ++s)
    for (auto& p : f.Table<TFTkern>()->Subtable(s).Pairs()) last.insert(p.Left + 1), last.insert(p.Right + 1);
  ASSERT_LE(last.size(), 2u);
  f.Table<TFTglyf>()->SetSelection(std::vector<int>(last.begin(), last.end()));
  ASSERT_TRUE(f.DeleteGlyphs(options));
  EXPECT_FALSE(f.HasTable<TFTkern>());
  TBytes smaller = f.BuildFileImage();
  EXPECT_EQ(f.NumTables, tables - 1);
  EXPECT_EQ(GetU16(smaller, 4), tables - 1);
  ExpectConsistent(f);
  while (f.UndoEngine->Undo()) {
  }
  EXPECT_EQ(f.BuildFileImage(), original);
}

TEST(FontOps, UtilityCommands) {
  TRecordingPrompter prompter;
  auto f = SmallFont(&prompter);
  EXPECT_EQ(f->FixMappings(), 0);
  EXPECT_EQ(f->FixPostscriptNames(), 0);
  f->Table<TFTcmap>()->AddMapping(Unicode, 'Z', 12);  // a glyph the font does not have
  f->Table<TFTpost>()->Names.push_back({300, "stray"});
  EXPECT_EQ(f->FixMappings(), 1);
  EXPECT_EQ(f->FixPostscriptNames(), 1);
  ExpectConsistent(*f);
  // Adjust Mappings moves the Unicode codes down by 256: 'A' cannot go below 0.
  EXPECT_FALSE(f->AdjustMappings());
  EXPECT_EQ(MappedGlyph(*f, Unicode, 'A'), 2);
}

// A random history on a real font, undone to its start, gives the file it started from;
// redone to its end, the file it ended with.
void RunRandomHistory(const std::string& path, uint32_t seed, int operations, int maxSelection) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  TDeleteOptions options = DeleteEvery(TDeletePolicy::Delete);
  TRecordingPrompter prompter;
  TFTfont f;
  f.Prompter = &prompter;
  ASSERT_TRUE(f.LoadFromFile(path));
  const TBytes original = f.BuildFileImage();

  std::mt19937 rng(seed);
  auto pick = [&](int howMany) {
    std::set<int> sel;
    int count = f.Table<TFTglyf>()->Count();
    while (int(sel.size()) < std::min(howMany, count)) {
      // Mostly scattered glyphs, sometimes a run (composites and their parts sit together),
      // now and then the first glyphs (mapped in byte-per-code subtables).
      int n = std::uniform_int_distribution<int>(1, count)(rng);
      int kind = std::uniform_int_distribution<int>(0, 7)(rng);
      if (kind == 0) n = std::uniform_int_distribution<int>(1, 4)(rng);
      int run = kind <= 2 ? 8 : 1;
      for (int k = 0; k < run && n + k <= count && int(sel.size()) < howMany; ++k) sel.insert(n + k);
    }
    f.Table<TFTglyf>()->SetSelection(std::vector<int>(sel.begin(), sel.end()));
  };
  int steps = 0;
  for (int i = 0; i < operations; ++i) {
    int op = std::uniform_int_distribution<int>(0, 2)(rng);
    if (op == 0) {
      int mode = std::uniform_int_distribution<int>(1, 4)(rng);
      pick(std::uniform_int_distribution<int>(1, 4)(rng));
      ASSERT_TRUE(f.InsertGlyphs(TInsertMode(mode), std::uniform_int_distribution<int>(1, 3)(rng)));
    } else if (op == 1) {
      pick(std::uniform_int_distribution<int>(1, maxSelection)(rng));
      ASSERT_TRUE(f.DeleteGlyphs(options));
    } else {
      pick(std::uniform_int_distribution<int>(1, maxSelection)(rng));
      ASSERT_TRUE(f.ClearGlyphs());
    }
    // Every operation is one step, except a Clear of empty glyphs only, which changes nothing.
    EXPECT_LE(f.UndoEngine->StepCount() - steps, 1);
    steps = f.UndoEngine->StepCount();
    ExpectConsistent(f);
    if (::testing::Test::HasFatalFailure()) return;
  }
  // Deleting a glyph a composite is built on takes references with it as well.
  int composite = 1;
  while (composite <= f.Table<TFTglyf>()->Count() && f.Table<TFTglyf>()->GlyphKind(composite) != TGlyphKind::Composite) ++composite;
  if (composite <= f.Table<TFTglyf>()->Count()) {
    f.Table<TFTglyf>()->SetSelection({f.Table<TFTglyf>()->Components(composite)[0].GlyphIndex + 1});
    ASSERT_TRUE(f.DeleteGlyphs(options));
    ++steps;
    ExpectConsistent(f);
  }

  const TBytes final = f.BuildFileImage();
  EXPECT_NE(final, original);
  EXPECT_EQ(f.UndoEngine->StepCount(), steps);
  int undone = 0;
  while (f.UndoEngine->Undo()) ++undone;
  EXPECT_EQ(undone, steps);
  ExpectConsistent(f);
  EXPECT_TRUE(f.BuildFileImage() == original) << "undo of the whole history differs from the original";
  while (f.UndoEngine->Redo()) {
  }
  EXPECT_TRUE(f.BuildFileImage() == final) << "redo of the whole history differs";
  // The layout tables follow every operation: the only messages are the questions before
  // deletions that take layout rules with them.
  for (const auto& m : prompter.Messages) {
    EXPECT_EQ(m.Kind, TMsgKind::Confirmation) << m.Text;
    EXPECT_TRUE(m.Text.ends_with(" will be removed: continue?")) << m.Text;
    EXPECT_EQ(m.Text.find("no longer match"), std::string::npos) << m.Text;
  }
}

TEST(FontOps, RandomHistoryUndoesAndRedoesToIdenticalFiles) {
  std::string path = cvltest::SystemFont("DejaVuSans.ttf");
  if (path.empty()) GTEST_FAIL() << "needs fonts-dejavu-core";
  for (uint32_t seed : {20261216u, 4u})
    RunRandomHistory(path, seed, 24, 40);
}

TEST(FontOps, RandomHistoryWithKerningAndByteSubtable) {
  std::string path = cvltest::SystemFont("Vera.ttf");
  if (path.empty()) GTEST_FAIL() << "needs ttf-bitstream-vera";
  for (uint32_t seed : {1u, 2u, 3u})
    RunRandomHistory(path, seed, 16, 30);
}

TEST(FontOps, UndoMemoryFollowsTheDeletedGlyphsNotTheFont) {
  std::string path = cvltest::SystemFont("DejaVuSans.ttf");
  if (path.empty()) GTEST_FAIL() << "needs fonts-dejavu-core";
  TDeleteOptions options = DeleteEvery(TDeletePolicy::Delete);
  TRecordingPrompter prompter;
  TFTfont f;
  f.Prompter = &prompter;
  ASSERT_TRUE(f.LoadFromFile(path));
  // Ten simple glyphs without mappings in a byte-per-code subtable.
  std::set<int> inByteSubtable;
  for (const auto& sub : f.Table<TFTcmap>()->Subtables())
    if (sub.Format == 0)
      for (const auto& m : sub.Mappings) inByteSubtable.insert(m.Glyph + 1);
  std::vector<int> sel;
  for (int n = 600; n <= f.Table<TFTglyf>()->Count() && sel.size() < 10; ++n)
    if (f.Table<TFTglyf>()->GlyphKind(n) == TGlyphKind::Simple && !f.Table<TFTglyf>()->IsReferenced(n) && !inByteSubtable.count(n))
      sel.push_back(n);
  ASSERT_EQ(sel.size(), 10u);
  size_t outline = 0;
  for (int n : sel) outline += f.Table<TFTglyf>()->Simple(n).Points.size() * 17 + f.Table<TFTglyf>()->Simple(n).Instructions.size();
  f.Table<TFTglyf>()->SetSelection(sel);
  // The layout tables the deletion renumbers are kept whole: their rules about the deleted
  // glyphs cannot be worked out again.
  size_t layout = 0;
  for (const char* tag : {"GSUB", "GPOS", "GDEF", "MATH"})
    if (const TFTunknown* t = f.RawTable(tag)) layout += t->Data.size();
  ASSERT_GT(layout, 0u);
  ASSERT_TRUE(f.DeleteGlyphs(options));
  // Points (17 bytes each), instructions and those tables dominate; the rest is a few
  // hundred bytes a glyph.
  EXPECT_LT(f.UndoEngine->TotalSize(), int64_t(outline + layout + sel.size() * 400));
  EXPECT_GT(f.UndoEngine->TotalSize(), int64_t(outline));
}

// The command line: insert two glyphs, then delete them with a composite glyph; fontTools
// reads both files, and deleting what was inserted gives the plain resave of the font.
TEST(FontOps, CvltoolInsertAndDelete) {
  std::string vera = cvltest::SystemFont("Vera.ttf");
  if (vera.empty()) GTEST_FAIL() << "needs ttf-bitstream-vera";
  std::string dir = cvltest::TempDir("fontops_cvltool");
  std::string tool = CVLTOOL_PATH, out;
  ASSERT_EQ(cvltest::RunCommand(tool + " resave '" + vera + "' " + dir + "/plain.ttf", &out), 0) << out;
  ASSERT_EQ(cvltest::RunCommand(tool + " insert '" + vera + "' " + dir + "/ins.ttf --at 2 --count 2", &out), 0) << out;
  ASSERT_EQ(cvltest::RunCommand(tool + " delete " + dir + "/ins.ttf " + dir + "/del.ttf --glyphs 2,3", &out), 0) << out;
  EXPECT_EQ(cvltest::ReadFileBytes(dir + "/del.ttf"), cvltest::ReadFileBytes(dir + "/plain.ttf"));

  std::string script =
      "from fontTools.ttLib import TTFont\n"
      "a = TTFont('" + vera + "'); b = TTFont('" + dir + "/ins.ttf')\n"
      "ga, gb = a.getGlyphOrder(), b.getGlyphOrder()\n"
      "assert len(gb) == len(ga) + 2, len(gb)\n"
      "assert b['maxp'].numGlyphs == len(ga) + 2\n"
      "assert a.getBestCmap()[0x41] == b.getBestCmap()[0x41]\n"
      "assert a['hmtx'][ga[5]] == b['hmtx'][gb[7]]\n"
      "assert b['hmtx'][gb[2]] == a['hmtx'][ga[0]]\n"
      "comp = next(g for g in ga if a['glyf'][g].isComposite())\n"
      "print(ga.index(comp))\n";
  ASSERT_EQ(cvltest::RunPython(script, &out), 0) << out;
  int composite = std::stoi(out);

  // A composite glyph asks "Delete Composite glyph(s)?" by default: without --yes the tool
  // stops with the question and writes nothing; with it, it goes on and says so.
  const std::string deleteComposite =
      tool + " delete '" + vera + "' " + dir + "/comp.ttf --glyphs " + std::to_string(composite) + " 2>&1";
  ASSERT_EQ(cvltest::RunCommand(deleteComposite, &out), 1) << out;
  EXPECT_EQ(out, "cvltool: Delete Composite glyph(s)? (declined; add --yes to go on)\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/comp.ttf"));
  ASSERT_EQ(cvltest::RunCommand(deleteComposite + " --yes", &out), 0) << out;
  EXPECT_NE(out.find("--yes answered OK: Delete Composite glyph(s)?"), std::string::npos) << out;
  EXPECT_NE(out.find("deleted 1 glyph(s)"), std::string::npos) << out;
  // The file is there now: writing it again is a question too.
  EXPECT_EQ(cvltest::RunCommand(tool + " resave '" + vera + "' " + dir + "/comp.ttf", &out), 1) << out;
  EXPECT_EQ(out, "cvltool: " + dir + "/comp.ttf exists. Replace it? (declined; add --yes to go on)\n");
  EXPECT_EQ(cvltest::RunCommand(tool + " resave '" + vera + "' " + dir + "/comp.ttf --yes", &out), 0) << out;

  // Glyph 0 is a place like any other: inserting before it puts the new glyphs first;
  // --at-end appends.
  ASSERT_EQ(cvltest::RunCommand(tool + " insert '" + vera + "' " + dir + "/top.ttf --at 0 --count 1", &out), 0) << out;
  ASSERT_EQ(cvltest::RunCommand(tool + " insert '" + vera + "' " + dir + "/end.ttf --at-end --count 1", &out), 0) << out;
  ASSERT_EQ(cvltest::RunPython("from fontTools.ttLib import TTFont\n"
                               "a = TTFont('" + vera + "'); t = TTFont('" + dir + "/top.ttf'); e = TTFont('" + dir +
                                   "/end.ttf')\n"
                               "assert t['glyf'][t.getGlyphOrder()[0]].numberOfContours == 0\n"
                               "assert a['hmtx'][a.getGlyphOrder()[0]] == t['hmtx'][t.getGlyphOrder()[1]]\n"
                               "assert len(e.getGlyphOrder()) == len(a.getGlyphOrder()) + 1\n"
                               "assert e['glyf'][e.getGlyphOrder()[-1]].numberOfContours == 0\n",
                               &out),
            0)
      << out;

  // Clear one-line errors for what cannot be done; a wrong command line exits with 2.
  EXPECT_EQ(cvltest::RunCommand(tool + " insert '" + vera + "' " + dir + "/x.ttf --at 268", &out), 2);
  EXPECT_NE(out.find("glyph '268': the font has 268 glyphs, indices 0 to 267"), std::string::npos) << out;
  EXPECT_EQ(cvltest::RunCommand(tool + " insert '" + vera + "' " + dir + "/x.ttf --at 0-1", &out), 2);
  EXPECT_NE(out.find("'0-1' names 2 glyphs; give one glyph"), std::string::npos) << out;
  EXPECT_EQ(cvltest::RunCommand(tool + " insert '" + vera + "' " + dir + "/x.ttf --at 1 --count 65535", &out), 1);
  EXPECT_NE(out.find("at most 65535 glyphs"), std::string::npos) << out;
  EXPECT_EQ(cvltest::RunCommand(tool + " delete '" + vera + "' " + dir + "/x.ttf --glyphs 5-2", &out), 2);
  EXPECT_NE(out.find("glyph '5-2': a range A-B needs A <= B"), std::string::npos) << out;
}
