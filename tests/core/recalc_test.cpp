#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <sstream>

#include "base/errors.h"
#include "font/tables/cmap.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tables/hmtx.h"
#include "font/tables/maxp.h"
#include "font/tables/os_2.h"
#include "geometry/pixelcoord.h"
#include "savefont.h"
#include "testsupport.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

// A font in memory with head, hhea, maxp, hmtx and glyf and no glyphs yet.
struct TTestFont {
  TFTfont Font;
  TTestFont() {
    Font.SetTable(std::make_unique<TFThead>());
    Font.SetTable(std::make_unique<TFThhea>());
    Font.SetTable(std::make_unique<TFTmaxp>());
    Font.SetTable(std::make_unique<TFThmtx>());
    Font.SetTable(std::make_unique<TFTglyf>());
  }
  TFTglyf& Glyf() { return *Font.Table<TFTglyf>(); }
  int Next(TGlyphKind kind, THorMetric metric) {
    const int n = Glyf().Count() + 1;
    Glyf().InsertGlyphEntry(n, kind);
    Font.Table<TFThmtx>()->InsertMetrics(n, metric);
    Font.Table<TFTmaxp>()->numGlyphs = static_cast<uint16_t>(n);
    return n;
  }
  int Empty(THorMetric metric = {500, 0}) { return Next(TGlyphKind::Empty, metric); }
  // A simple glyph from contours of on-curve points (font units).
  int Simple(const std::vector<std::vector<std::pair<double, double>>>& contours, THorMetric metric = {500, 0}) {
    const int n = Next(TGlyphKind::Simple, metric);
    std::vector<TGlyphPoint> points;
    std::vector<uint16_t> ends;
    for (auto& c : contours) {
      for (auto [x, y] : c) points.push_back({1, x, y});
      ends.push_back(static_cast<uint16_t>(points.size() - 1));
    }
    Glyf().SetArrays(n, points, ends, {});
    return n;
  }
  int Composite(const std::vector<TGlyphComponent>& components, THorMetric metric = {500, 0}) {
    const int n = Next(TGlyphKind::Composite, metric);
    Glyf().Components(n) = components;
    return n;
  }
};

TGlyphComponent Component(int glyphNumber, int16_t dx = 0, int16_t dy = 0) {
  TGlyphComponent c = IdentityPlacement();
  c.GlyphIndex = static_cast<uint16_t>(glyphNumber - 1);
  c.DX = dx;
  c.DY = dy;
  return c;
}

std::vector<std::pair<double, double>> Box(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

}  // namespace

TEST(Recalc, NoSimpleGlyphsGivesTheStartingExtremesAndAllEmptyAZeroBox) {
  TTestFont f;
  f.Empty({600, 10});
  f.Empty({700, -20});
  f.Font.Table<TFThead>()->xMin = 5;
  f.Font.Table<TFThead>()->yMax = 9;
  f.Font.RecalculateTables();
  const TFThhea& h = *f.Font.Table<TFThhea>();
  EXPECT_EQ(h.advanceWidthMax, 0);
  EXPECT_EQ(h.minLeftSideBearing, 32000);
  EXPECT_EQ(h.minRightSideBearing, 32000);
  EXPECT_EQ(h.xMaxExtent, -32000);
  const TFThead& head = *f.Font.Table<TFThead>();
  EXPECT_EQ(head.xMin, 0);
  EXPECT_EQ(head.yMin, 0);
  EXPECT_EQ(head.xMax, 0);
  EXPECT_EQ(head.yMax, 0);
  EXPECT_EQ(f.Font.Table<TFTmaxp>()->maxPoints, 0);
  EXPECT_EQ(f.Font.Table<TFTmaxp>()->maxComponentDepth, 0);
}

TEST(Recalc, OneOutlineKeepsItsBoxAndStaleBoxesAreReplaced) {
  TTestFont f;
  f.Empty();
  const int g = f.Simple({Box(-500, -800, 500, 800)}, {1000, -500});
  f.Glyf().Simple(g).XMin = 3;  // stale
  f.Glyf().Simple(g).YMax = 3;
  f.Font.RecalculateTables();
  EXPECT_EQ(f.Glyf().Simple(g).XMin, -500);
  EXPECT_EQ(f.Glyf().Simple(g).YMax, 800);
  const TFThead& head = *f.Font.Table<TFThead>();
  EXPECT_EQ(head.xMin, -500);
  EXPECT_EQ(head.yMin, -800);
  EXPECT_EQ(head.xMax, 500);
  EXPECT_EQ(head.yMax, 800);
  EXPECT_EQ(f.Font.Table<TFTmaxp>()->maxPoints, 4);
  EXPECT_EQ(f.Font.Table<TFTmaxp>()->maxContours, 1);
}

TEST(Recalc, HorizontalExtremesFromSimpleGlyphsOnly) {
  TTestFont f;
  f.Simple({Box(50, 0, 450, 700)}, {500, 50});       // rsb 500-50-400 = 50, extent 450
  f.Simple({Box(-30, 0, 620, 700)}, {600, -30});     // rsb 600+30-650 = -20, extent 620
  f.Simple({Box(10.5, 0, 100.5, 10)}, {200, 11});    // box rounds to 10..100: rsb 200-11-90 = 99
  f.Composite({Component(1, 900, 0)}, {2000, -400});  // composites do not take part
  f.Empty({3000, -900});
  f.Font.RecalculateTables();
  const TFThhea& h = *f.Font.Table<TFThhea>();
  EXPECT_EQ(h.advanceWidthMax, 600);
  EXPECT_EQ(h.minLeftSideBearing, -30);
  EXPECT_EQ(h.minRightSideBearing, -20);
  EXPECT_EQ(h.xMaxExtent, 620);
  // The stored lsb is used as it is, not recomputed from the box.
  EXPECT_EQ(f.Font.Table<TFThmtx>()->GetMetrics(3).LeftSideBearing, 11);
  // The composite's box is its placed component: 950..1350.
  EXPECT_EQ(f.Glyf().Composite(4).XMin, 950);
  EXPECT_EQ(f.Glyf().Composite(4).XMax, 1350);
  EXPECT_EQ(f.Font.Table<TFThead>()->xMax, 1350);
}

TEST(Recalc, NestedCompositeMaxima) {
  TTestFont f;
  const int a = f.Simple({Box(0, 0, 10, 10)});                          // 4 points, 1 contour
  const int b = f.Simple({{{0, 0}, {5, 5}, {9, 0}}, Box(20, 0, 30, 5)});  // 7 points, 2 contours
  const int e = f.Empty();
  const int inner = f.Composite({Component(a), Component(b)});               // 2 components: 11, 3
  const int outer = f.Composite({Component(inner), Component(a), Component(e)});  // 3 components: 15, 4
  f.Composite({Component(a), Component(a)});                                 // 8, 2
  (void)outer;
  f.Font.RecalculateTables();
  const TFTmaxp& m = *f.Font.Table<TFTmaxp>();
  EXPECT_EQ(m.maxComponentDepth, 2);
  EXPECT_EQ(m.maxComponentElements, 3);
  EXPECT_EQ(m.maxCompositePoints, 15);
  EXPECT_EQ(m.maxCompositeContours, 4);
  EXPECT_EQ(m.maxPoints, 7);
  EXPECT_EQ(m.maxContours, 2);
}

// A composite with a use-my-metrics component takes that component's advance width, and a
// left side bearing that keeps the composite where the component puts the origin:
// lsb = composite xMin - (component xMin - component lsb). Copying the component's lsb
// would move every accented letter whose accent reaches further left than its base.
TEST(Recalc, UseMyMetricsKeepsTheOriginOfTheComponent) {
  struct TCase {
    const char* Name;
    int16_t AccentDx;       // the accent (a box 0..60) placed at this offset
    int16_t BaseLsb;        // the base (a box 50..150) has this lsb
    THorMetric Expected;
  };
  const std::vector<TCase> cases = {
      // The accent reaches left of the base: the composite starts at 20, the origin stays 0.
      {"accent wider to the left", 20, 50, {200, 20}},
      {"accent inside the base", 70, 50, {200, 50}},
      // The base's origin lies 10 units right of its own 0 (lsb 40 for xMin 50).
      {"base with its origin moved", 20, 40, {200, 10}},
      {"accent left of 0", -30, 50, {200, -30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestFont f;
    const int accent = f.Simple({Box(0, 600, 60, 700)}, {100, 0});
    const int base = f.Simple({Box(50, 0, 150, 500)}, {200, c.BaseLsb});
    TGlyphComponent b = Component(base);
    b.UseMyMetrics = true;
    const int composite = f.Composite({b, Component(accent, c.AccentDx, 0)}, {999, 99});
    f.Font.RecalculateTables();
    EXPECT_EQ(f.Font.Table<TFThmtx>()->GetMetrics(composite), c.Expected);
  }
}

// A composite taking its metrics from a composite of higher index that itself takes them
// from another: the chain is settled from the bottom, so one save settles it and a second
// one changes nothing.
TEST(Recalc, UseMyMetricsChainsAreSettledComponentsFirst) {
  TTestFont f;
  const int base = f.Simple({Box(50, 0, 150, 500)}, {200, 50});
  const int accent = f.Simple({Box(0, 600, 60, 700)}, {100, 0});
  // Glyph 3 takes its metrics from glyph 4, which takes them from glyph 5 (accent at 10
  // left of the base), which takes them from the base.
  f.Empty();
  f.Empty();
  f.Empty();
  auto umm = [](int n, int16_t dx = 0) {
    TGlyphComponent c = Component(n, dx, 0);
    c.UseMyMetrics = true;
    return c;
  };
  f.Glyf().SetGlyphKind(3, TGlyphKind::Composite);
  f.Glyf().Components(3) = {umm(4), Component(accent, 0, 0)};
  f.Glyf().SetGlyphKind(4, TGlyphKind::Composite);
  f.Glyf().Components(4) = {umm(5)};
  f.Glyf().SetGlyphKind(5, TGlyphKind::Composite);
  f.Glyf().Components(5) = {umm(base), Component(accent, 40, 0)};
  f.Font.RecalculateTables();
  EXPECT_EQ(f.Font.Table<TFThmtx>()->GetMetrics(5), (THorMetric{200, 40}));
  EXPECT_EQ(f.Font.Table<TFThmtx>()->GetMetrics(4), (THorMetric{200, 40}));
  EXPECT_EQ(f.Font.Table<TFThmtx>()->GetMetrics(3), (THorMetric{200, 0}));
  const std::vector<THorMetric> once = f.Font.Table<TFThmtx>()->Metrics();
  f.Font.RecalculateTables();
  EXPECT_EQ(f.Font.Table<TFThmtx>()->Metrics(), once);
}

TEST(Recalc, CompositeTakesTheMetricsOfItsLastUseMyMetricsComponent) {
  TTestFont f;
  const int a = f.Simple({Box(0, 0, 10, 10)}, {300, 1});
  const int b = f.Simple({Box(0, 0, 20, 10)}, {400, 2});
  const int c = f.Simple({Box(0, 0, 30, 10)}, {500, 3});
  TGlyphComponent second = Component(b);
  second.UseMyMetrics = true;
  const int composite = f.Composite({Component(a), second, Component(c)}, {999, 99});
  const int plain = f.Composite({Component(a), Component(c)}, {888, 88});
  f.Font.RecalculateTables();
  EXPECT_EQ(f.Font.Table<TFThmtx>()->GetMetrics(composite), (THorMetric{400, 2}));
  EXPECT_EQ(f.Font.Table<TFThmtx>()->GetMetrics(plain), (THorMetric{888, 88}));

  // The single-glyph form, as the properties dialog uses it; the last flagged one wins.
  TGlyphComponent third = Component(c);
  third.UseMyMetrics = true;
  f.Glyf().Components(composite)[2] = third;
  f.Font.ApplyComponentMetrics(static_cast<uint16_t>(composite));
  // The composite spans 0..30 like c, whose origin lies at 0 - 3: lsb 0 - (0 - 3).
  EXPECT_EQ(f.Font.Table<TFThmtx>()->GetMetrics(composite), (THorMetric{500, 3}));
  f.Font.ApplyComponentMetrics(0);     // outside the font: nothing
  f.Font.ApplyComponentMetrics(9999);
}

// A composite read from a file keeps the hmtx entry the file gave it, even one that disagrees
// with its use-my-metrics component, until the composite or that component is edited; then
// the entry is derived from the component. Vera's iacute (glyph 117) takes its metrics from
// dotlessi (glyph 215: advance 569, lsb 193, xMin 193) and places acute at -227, which gives
// it xMin 144; fontTools writes the fixture with iacute's entry changed to (0, 150).
TEST(Recalc, UseMyMetricsEntryAsReadIsKeptUntilTheCompositeOrItsComponentIsEdited) {
  const std::string vera = cvltest::SystemFont("Vera.ttf");
  if (vera.empty()) GTEST_FAIL() << "needs ttf-bitstream-vera";
  const std::string fixture = cvltest::TempDir("recalc_umm") + "/vera-umm.ttf";
  std::string output;
  ASSERT_EQ(cvltest::RunPython("from fontTools.ttLib import TTFont\n"
                               "f = TTFont('" + vera + "')\n"
                               "assert f.getGlyphOrder()[116] == 'iacute' and f.getGlyphOrder()[214] == 'dotlessi'\n"
                               "f['hmtx'].metrics['iacute'] = (0, 150)\n"
                               "f.save('" + fixture + "')\n",
                               &output),
            0)
      << output;
  constexpr int Iacute = 117, Dotlessi = 215;
  struct TCase {
    const char* Name;
    std::function<int(TFTfont&)> Edit;  // returns iacute's glyph number afterwards
    THorMetric Expected;
  };
  const TDeleteOptions quietly{TDeletePolicy::Delete, TDeletePolicy::Delete, TDeletePolicy::Delete,
                                         TDeletePolicy::Delete, TDeletePolicy::Delete, TDeletePolicy::Delete};
  const std::vector<TCase> cases = {
      {"nothing edited", [](TFTfont&) { return Iacute; }, {0, 150}},
      {"the component's advance width edited",
       [](TFTfont& f) {
         f.Table<TFThmtx>()->SetMetrics(Dotlessi, {600, 193});
         return Iacute;
       },
       {600, 144}},
      // dotlessi's outline 10 units right with its lsb as it was: its origin lies at 10.
      {"the component's outline moved",
       [](TFTfont& f) {
         for (TGlyphPoint& p : f.Table<TFTglyf>()->Simple(Dotlessi).Points) p.X += 10;
         return Iacute;
       },
       {569, 134}},
      {"the composite's accent moved",
       [](TFTfont& f) {
         f.Table<TFTglyf>()->Components(Iacute)[1].DX = -237;
         return Iacute;
       },
       {569, 134}},
      {"the composite's own entry edited",
       [](TFTfont& f) {
         f.Table<TFThmtx>()->SetMetrics(Iacute, {1, 2});
         return Iacute;
       },
       {569, 144}},
      {"a glyph inserted before both",
       [](TFTfont& f) {
         f.Table<TFTglyf>()->SelectAll(false);
         EXPECT_TRUE(f.InsertGlyphs(TInsertMode::AtTop, 1));
         return Iacute + 1;
       },
       {0, 150}},
      {"deleted and restored by undo",
       [&quietly](TFTfont& f) {
         f.Table<TFTglyf>()->SetSelection({Iacute});
         EXPECT_TRUE(f.DeleteGlyphs(quietly));
         EXPECT_TRUE(f.UndoEngine->Undo());
         return Iacute;
       },
       {0, 150}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordingPrompter prompter;
    TFTfont font;
    font.Prompter = &prompter;
    ASSERT_TRUE(font.LoadFromFile(fixture));
    ASSERT_EQ(font.Table<TFThmtx>()->GetMetrics(Iacute), (THorMetric{0, 150}));
    const int n = c.Edit(font);
    font.RecalculateTables();
    EXPECT_EQ(font.Table<TFThmtx>()->GetMetrics(n), c.Expected);
    // What a save settled stays settled.
    font.RecalculateTables();
    EXPECT_EQ(font.Table<TFThmtx>()->GetMetrics(n), c.Expected);
  }
}

// usFirstCharIndex and usLastCharIndex over every Unicode subtable together, as fontTools'
// updateFirstAndLastCharIndex computes them: codes mapped to the missing glyph do not count,
// codes beyond U+FFFF count as 0xFFFF, and without any Unicode code the fields stay.
TEST(Recalc, Os2FirstAndLastCharOverEveryUnicodeSubtable) {
  struct TMap { uint16_t Platform, Encoding, Format; std::vector<std::pair<uint32_t, uint16_t>> Codes; };
  struct TCase { const char* Name; std::vector<TMap> Maps; uint16_t First, Last; };
  const std::vector<TCase> cases = {
      {"Windows Unicode only", {{3, 1, 4, {{0x20, 1}, {0x7E, 2}}}}, 0x20, 0x7E},
      {"code 0 mapped to the missing glyph", {{3, 1, 4, {{0, 0}, {0x20, 1}, {0xFFFD, 2}, {0xFFFE, 0}}}}, 0x20, 0xFFFD},
      {"full repertoire beyond U+FFFF", {{3, 1, 4, {{0x41, 1}, {0xFFFD, 2}}}, {3, 10, 12, {{0x41, 1}, {0x1F600, 3}}}},
       0x41, 0xFFFF},
      {"Unicode platform and Windows together",
       {{0, 3, 4, {{0x0D, 4}, {0x41, 1}}}, {3, 1, 4, {{0x41, 1}, {0x2022, 2}}}}, 0x0D, 0x2022},
      {"symbol", {{3, 0, 4, {{0xF020, 1}, {0xF0FF, 2}}}}, 0xF020, 0xF0FF},
      {"Macintosh Roman does not count", {{1, 0, 0, {{0x05, 1}}}, {3, 1, 4, {{0x30, 1}}}}, 0x30, 0x30},
      {"no Unicode code: the fields stay", {{1, 0, 0, {{0x05, 1}}}, {3, 1, 4, {{0x41, 0}}}}, 1234, 4321},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestFont f;
    f.Empty();
    f.Font.SetTable(std::make_unique<TFTos_2>());
    f.Font.Table<TFTos_2>()->usFirstCharIndex = 1234;
    f.Font.Table<TFTos_2>()->usLastCharIndex = 4321;
    auto cmap = std::make_unique<TFTcmap>();
    for (const auto& m : c.Maps) {
      ASSERT_TRUE(cmap->AddSubtable(m.Platform, m.Encoding, m.Format, 0));
      for (auto [code, glyph] : m.Codes) ASSERT_TRUE(cmap->AddMapping(CmapPairKey(m.Platform, m.Encoding), code, glyph));
    }
    f.Font.SetTable(std::move(cmap));
    f.Font.RecalculateTables();
    EXPECT_EQ(f.Font.Table<TFTos_2>()->usFirstCharIndex, c.First);
    EXPECT_EQ(f.Font.Table<TFTos_2>()->usLastCharIndex, c.Last);
  }
}

// DroidSansFallbackFull's format 4 subtable ends with the usual 0xFFFF segment mapping to
// glyph 0, and its format 12 subtable maps characters beyond U+FFFF. The end marker is no
// character: over the format 4 subtable alone the last character is U+FFE6. With the
// supplementary characters the field is 0xFFFF, as fontTools sets it and as the OS/2 table
// asks of fonts that map characters beyond the Basic Multilingual Plane (the file's 65533
// is neither).
TEST(Recalc, Os2LastCharOfAFontWithTheFormat4EndMarkerAndSupplementaryCharacters) {
  const std::string path = cvltest::SystemFont("DroidSansFallbackFull.ttf");
  if (path.empty()) GTEST_SKIP() << "needs fonts-droid-fallback";
  TFTfont font;
  ASSERT_TRUE(font.LoadFromFile(path));
  TFTcmap& cmap = *font.Table<TFTcmap>();
  const int bmp = cmap.FindSubtable(3, 1);
  ASSERT_GT(bmp, 0);
  ASSERT_EQ(cmap.Subtable(bmp).Format, 4);
  ASSERT_EQ(font.Table<TFTos_2>()->usLastCharIndex, 65533);
  font.RecalculateTables();
  EXPECT_EQ(font.Table<TFTos_2>()->usFirstCharIndex, 0);
  EXPECT_EQ(font.Table<TFTos_2>()->usLastCharIndex, 0xFFFF);
  cmap.DeleteSubtable(cmap.FindSubtable(3, 10));
  font.RecalculateTables();
  EXPECT_EQ(font.Table<TFTos_2>()->usLastCharIndex, 0xFFE6);
}

TEST(Recalc, ValuesThatDoNotFitRaiseRangeError) {
  {
    TTestFont f;
    f.Simple({Box(0, 0, 40000, 10)});
    EXPECT_THROW(f.Font.RecalculateTables(), ERangeError);
  }
  {
    TTestFont f;
    f.Simple({Box(-32769, 0, 10, 10)});
    EXPECT_THROW(f.Font.RecalculateTables(), ERangeError);
  }
  {
    // Composite totals above 65535 points.
    TTestFont f;
    std::vector<std::pair<double, double>> many;
    for (int i = 0; i < 40000; ++i) many.push_back({double(i % 100), double(i / 100)});
    const int big = f.Simple({many});
    f.Composite({Component(big), Component(big)});
    EXPECT_THROW(f.Font.RecalculateTables(), ERangeError);
  }
}

// A recalculated value that does not fit stops the save before the file is touched; the
// save says which value.
TEST(Recalc, RangeErrorStopsTheSaveWithTheFileUntouched) {
  const std::string dir = cvltest::TempDir("recalc_range");
  const std::string path = dir + "/font.ttf";
  cvltest::WriteFileBytes(path, {1, 2, 3, 4});
  TTestFont f;
  TRecordingPrompter prompter;
  f.Font.Prompter = &prompter;
  f.Simple({Box(0, 0, 40000, 10)});
  f.Font.SetModified(true);
  EXPECT_THROW(f.Font.RecalculateTables(), ERangeError);
  EXPECT_FALSE(cvltest::SaveFont(f.Font, path));
  ASSERT_EQ(prompter.Messages.size(), 1u);
  // The message names the glyph and the field.
  EXPECT_NE(prompter.Messages[0].Text.find("glyph 1: its box field xMax would be 40000"), std::string::npos)
      << prompter.Messages[0].Text;
  EXPECT_EQ(cvltest::ReadFileBytes(path), (std::vector<unsigned char>{1, 2, 3, 4}));
  EXPECT_TRUE(f.Font.IsModified());
}

// A composite that contains itself (directly or through another) is a clear error, not an
// endless walk.
TEST(Recalc, ComponentCycleIsAnErrorNotAnEndlessWalk) {
  for (bool direct : {true, false}) {
    TTestFont f;
    const int a = f.Simple({Box(0, 0, 10, 10)});
    const int c1 = f.Composite({Component(a)});
    const int c2 = f.Composite({Component(c1)});
    f.Glyf().Components(c1).push_back(Component(direct ? c1 : c2));
    auto run = std::async(std::launch::async, [&] {
      try {
        f.Font.RecalculateTables();
      } catch (const ECycleError& e) {
        return std::string(e.what());
      }
      return std::string("no error");
    });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_NE(run.get().find("contains itself"), std::string::npos) << direct;
  }
}

TEST(Recalc, GlyphBoundsOfCompositesWithTwoByTwoAndNesting) {
  TTestFont f;
  const int a = f.Simple({Box(0, 0, 100, 50)});
  TGlyphComponent turn = Component(a, 10, 20);  // quarter turn: (x, y) -> (-y, x), then offset
  turn.XScale = turn.YScale = 0;
  turn.Scale01 = 1;
  turn.Scale10 = -1;
  turn.HasTwoByTwo = true;
  const int rotated = f.Composite({turn});
  TGlyphComponent half = Component(rotated, 1000, 0);
  half.XScale = half.YScale = 0.5;
  const int nested = f.Composite({half});
  RecalcGlyphBounds(f.Font, rotated);
  RecalcGlyphBounds(f.Font, nested);
  const TGlyphCompositeData& r = f.Glyf().Composite(rotated);
  EXPECT_EQ((std::vector<double>{r.XMin, r.YMin, r.XMax, r.YMax}), (std::vector<double>{-40, 20, 10, 120}));
  const TGlyphCompositeData& n = f.Glyf().Composite(nested);
  EXPECT_EQ((std::vector<double>{n.XMin, n.YMin, n.XMax, n.YMax}), (std::vector<double>{980, 10, 1005, 60}));
  // An off-curve extreme counts.
  const int curve = f.Next(TGlyphKind::Simple, {500, 0});
  f.Glyf().SetArrays(curve, {{1, 0, 0}, {0, 50, 90}, {1, 100, 0}}, {2}, {});
  RecalcGlyphBounds(f.Font, curve);
  EXPECT_EQ(f.Glyf().Simple(curve).YMax, 90);
}

// A chain of 40 composites, each holding two copies of the one below, places 2^40 copies of
// its first glyph: the recalculation and the placement walk measure every glyph once, so
// they finish at once instead of running for hours.
TEST(Recalc, DoublingChainOfCompositesIsWalkedOncePerGlyph) {
  for (bool leafHasContours : {true, false}) {
    SCOPED_TRACE(leafHasContours ? "a square at the bottom" : "an empty glyph at the bottom");
    auto run = std::async(std::launch::async, [leafHasContours] {
      TTestFont f;
      int below = leafHasContours ? f.Simple({Box(0, 0, 10, 10)}) : f.Empty();
      for (int level = 0; level < 40; ++level) below = f.Composite({Component(below), Component(below, 1, 0)});
      const int top = below;
      RecalcAllGlyphBounds(f.Glyf());
      EXPECT_EQ(f.Glyf().GetBox(top), leafHasContours ? (TGlyphIntBox{0, 0, 50, 10}) : TGlyphIntBox{});
      EXPECT_EQ(f.Glyf().CompositeMaxima().MaxComponentDepth, 40u);
      TPixelCoordinates engine;
      if (leafHasContours) {
        // 2^40 squares do not fit maxp's 16-bit totals, nor the drawing engine.
        EXPECT_THROW(f.Font.RecalculateTables(), ERangeError);
        EXPECT_THROW(PlaceGlyph(f.Glyf(), top, engine, IdentityPlacement()), ERangeError);
      } else {
        f.Font.RecalculateTables();
        EXPECT_FALSE(f.Font.BuildFileImage().empty());
        PlaceGlyph(f.Glyf(), top, engine, IdentityPlacement());
        EXPECT_EQ(engine.PointCount(), 0);
      }
    });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    run.get();
  }
}

// Boxes measured once per glyph are the boxes of every placed point (the drawing engine at
// one pixel per unit), through offsets, scales, flips, rotations and slants nested three
// deep; rotated and slanted components are measured by the convex hull of their points.
TEST(Recalc, MeasuredBoxesAreTheBoxesOfThePlacedPoints) {
  std::mt19937 random(20261216);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  auto f2dot14 = [&](double lo, double hi) {
    return std::round(std::uniform_real_distribution<double>(lo, hi)(random) * 16384.0) / 16384.0;
  };
  TTestFont f;
  std::vector<int> previous;
  for (int i = 0; i < 4; ++i) {
    const int n = f.Next(TGlyphKind::Simple, {500, 0});
    std::vector<TGlyphPoint> points;
    for (int k = 0; k < 9; ++k) points.push_back({uint8_t(uniform(0, 1)), double(uniform(-400, 900)), double(uniform(-300, 800))});
    f.Glyf().SetArrays(n, points, {3, 8}, {});
    previous.push_back(n);
  }
  for (int level = 0; level < 3; ++level) {
    std::vector<int> made;
    for (int i = 0; i < 6; ++i) {
      std::vector<TGlyphComponent> components;
      for (int k = uniform(1, 3); k > 0; --k) {
        TGlyphComponent c = Component(previous[size_t(uniform(0, int(previous.size()) - 1))], int16_t(uniform(-300, 300)),
                                      int16_t(uniform(-300, 300)));
        switch (uniform(0, 3)) {
          case 0: break;
          case 1: c.XScale = c.YScale = f2dot14(-1.5, 1.5); break;
          case 2: c.XScale = f2dot14(-2, 2), c.YScale = f2dot14(-2, 2); break;
          default:
            c.HasTwoByTwo = true;
            c.XScale = f2dot14(-2, 2), c.Scale01 = f2dot14(-2, 2), c.Scale10 = f2dot14(-2, 2), c.YScale = f2dot14(-2, 2);
        }
        components.push_back(c);
      }
      made.push_back(f.Composite(components));
    }
    previous.insert(previous.end(), made.begin(), made.end());
  }
  for (int n = 1; n <= f.Glyf().Count(); ++n) {
    TPixelCoordinates engine;
    PlaceGlyph(f.Glyf(), n, engine, IdentityPlacement());
    EXPECT_EQ(GlyphBounds(f.Glyf(), n), engine.ComputeBounds()) << "glyph " << n;
  }
}

// After a resave, the head box, maxp maxima and hhea extremes equal what fontTools
// recalculates from the original file, and every glyph keeps the box it was read with (a
// plain save moves nothing; a few glyphs of these fonts carry boxes that are not their
// outline's, which renderers rely on). hhea is compared with the simple-glyph rule this
// editor uses (fontTools' own hhea recalculation also lets composite glyphs take part and
// takes advanceWidthMax over every glyph). Separately, the boxes the model measures from
// the outlines are the boxes fontTools measures, for every glyph.
TEST(Recalc, ResavedRealFontsMatchFontTools) {
  // (Not FreeSerif: its components scaled by 0.67 land on exact halves, which this editor
  // rounds to even and fontTools rounds up.)
  const char* fonts[] = {"Vera.ttf", "DejaVuSans.ttf", "LiberationSerif-Regular.ttf", "DroidSansFallbackFull.ttf"};
  int tested = 0;
  for (const char* name : fonts) {
    const std::string in = cvltest::SystemFont(name);
    if (in.empty()) continue;
    ++tested;
    const std::string dir = cvltest::TempDir(std::string("recalc_") + name);
    const std::string out = dir + "/out.ttf";
    std::string output;
    ASSERT_EQ(cvltest::RunCommand(std::string(CVLTOOL_PATH) + " resave '" + in + "' '" + out + "'", &output), 0)
        << output;
    // The model's measured box of every glyph with an outline, by glyph index.
    const std::string measuredPath = dir + "/measured.txt";
    {
      TFTfont font;
      TRecordingPrompter quiet;
      font.Prompter = &quiet;
      ASSERT_TRUE(font.LoadFromFile(in));
      std::ofstream measured(measuredPath);
      for (int n = 1; n <= font.Table<TFTglyf>()->Count(); ++n) {
        if (font.Table<TFTglyf>()->GlyphKind(n) == TGlyphKind::Empty) continue;
        const TPixelBounds b = GlyphBounds(*font.Table<TFTglyf>(), n);
        measured << n - 1 << ' ' << b.MinX << ' ' << b.MinY << ' ' << b.MaxX << ' ' << b.MaxY << '\n';
      }
    }
    const std::string script = R"PY(
import copy, sys
from fontTools.ttLib import TTFont
src = TTFont(sys.argv[1])
glyf, hmtx = src['glyf'], src['hmtx']
order = src.getGlyphOrder()
stored = {}
for name in order:
    g = glyf[name]
    if g.numberOfContours:
        stored[name] = (g.xMin, g.yMin, g.xMax, g.yMax)
src['maxp'].recalc(src)  # the head box from the glyphs' boxes as stored
head, maxp = src['head'], src['maxp']
simple = [n for n in order if glyf[n].numberOfContours > 0]
aw = max([hmtx[n][0] for n in simple], default=0)
mlsb = min([hmtx[n][1] for n in simple], default=32000)
mrsb = min([hmtx[n][0] - hmtx[n][1] - (glyf[n].xMax - glyf[n].xMin) for n in simple], default=32000)
ext = max([hmtx[n][1] + (glyf[n].xMax - glyf[n].xMin) for n in simple], default=-32000)
want = dict(xMin=head.xMin, yMin=head.yMin, xMax=head.xMax, yMax=head.yMax,
            maxPoints=maxp.maxPoints, maxContours=maxp.maxContours,
            maxCompositePoints=maxp.maxCompositePoints, maxCompositeContours=maxp.maxCompositeContours,
            maxComponentElements=maxp.maxComponentElements, maxComponentDepth=maxp.maxComponentDepth,
            advanceWidthMax=aw, minLeftSideBearing=mlsb, minRightSideBearing=mrsb, xMaxExtent=ext)
ours = TTFont(sys.argv[2])
have = dict(xMin=ours['head'].xMin, yMin=ours['head'].yMin, xMax=ours['head'].xMax, yMax=ours['head'].yMax)
for k in ('maxPoints', 'maxContours', 'maxCompositePoints', 'maxCompositeContours', 'maxComponentElements',
          'maxComponentDepth'):
    have[k] = getattr(ours['maxp'], k)
for k in ('advanceWidthMax', 'minLeftSideBearing', 'minRightSideBearing', 'xMaxExtent'):
    have[k] = getattr(ours['hhea'], k)
bad = [f'{k}: ours {have[k]} fontTools {want[k]}' for k in want if have[k] != want[k]]
oglyf = ours['glyf']
for name, box in stored.items():
    o = oglyf[name]
    if box != (o.xMin, o.yMin, o.xMax, o.yMax):
        bad.append(f'glyph {name}: saved {(o.xMin, o.yMin, o.xMax, o.yMax)} read {box}')
for line in open(sys.argv[3]):
    index, *box = map(int, line.split())
    g = copy.deepcopy(glyf[order[index]])
    g.recalcBounds(glyf)
    if tuple(box) != (g.xMin, g.yMin, g.xMax, g.yMax):
        bad.append(f'glyph {order[index]}: measured {tuple(box)} fontTools {(g.xMin, g.yMin, g.xMax, g.yMax)}')
print('\n'.join(bad[:20]) or 'same')
)PY";
    const std::string scriptPath = dir + "/check.py";
    std::ofstream(scriptPath) << script;
    ASSERT_EQ(cvltest::RunCommand("/usr/bin/python3 '" + scriptPath + "' '" + in + "' '" + out + "' '" + measuredPath + "'",
                                  &output),
              0)
        << output;
    EXPECT_EQ(output, "same\n") << name;
  }
  if (tested == 0) GTEST_FAIL() << "needs ttf-bitstream-vera, fonts-dejavu-core, fonts-liberation2";
}
