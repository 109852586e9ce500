// Renumbering the layout tables of real fonts, checked by fontTools (rules by glyph name,
// its subsetter for deletions), hb-shape and ots-sanitize through layout_oracle.py; and
// damaged tables that come back as errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <random>
#include <sstream>

#include "layout/layoutrenumber.h"
#include "sfnttables.h"
#include "testsupport.h"

using namespace cvl;

namespace {

const char* const kTables[] = {"GSUB", "GPOS", "GDEF", "MATH", "BASE", "JSTF", "COLR", "VORG", "HVAR", "VVAR"};
const std::string kOracle = "/usr/bin/python3 " CVL_SOURCE_DIR "/tests/support/layout_oracle.py ";

uint32_t GlyphCount(const std::string& font) {
  std::vector<uint8_t> maxp = cvltest::ReadSfntTable(font, "maxp");
  return maxp.size() >= 6 ? (uint32_t(maxp[4]) << 8) | maxp[5] : 0;
}

std::string Join(const std::vector<uint32_t>& v) {
  std::string s;
  for (uint32_t x : v) s += (s.empty() ? "" : ",") + std::to_string(x);
  return s;
}

struct TCheck {
  std::string Font;
  bool Insert;
  std::vector<uint32_t> Indices;
  std::string Dir;
};

// Renumbers the tables and runs the oracle; "" when everything agrees, else what differs.
std::string RunCheck(const TCheck& c) {
  std::string label = c.Font + (c.Insert ? " insert at " : " delete ") + Join(c.Indices) + ": ";
  uint32_t count = GlyphCount(c.Font);
  TGlyphIndexMap map = c.Insert ? TGlyphIndexMap::ForInsertion(count, c.Indices) : TGlyphIndexMap::ForDeletion(count, c.Indices);
  if (!map.Valid()) return label + "invalid map";
  std::filesystem::create_directories(c.Dir);
  for (const char* tag : kTables) {
    std::vector<uint8_t> bytes = cvltest::ReadSfntTable(c.Font, tag);
    if (bytes.empty()) continue;
    TLayoutRenumberResult r = RenumberLayoutTable(tag, bytes, map);
    if (!r.Ok()) return label + r.Detail;
    if (r.Outcome == TLayoutRenumberResult::TOutcome::Changed) cvltest::WriteFileBytes(c.Dir + "/" + tag + ".bin", r.Bytes);
  }
  std::string out;
  int rc = cvltest::RunCommand(kOracle + "check " + c.Font + (c.Insert ? " insert " : " delete ") + Join(c.Indices) + " " + c.Dir, &out);
  return rc == 0 ? "" : label + out;
}

// The lookup types of a GSUB or GPOS table, read directly.
std::vector<uint16_t> LookupTypes(const std::vector<uint8_t>& t) {
  auto u16 = [&](size_t at) { return at + 2 <= t.size() ? uint16_t((t[at] << 8) | t[at + 1]) : uint16_t(0); };
  std::vector<uint16_t> types;
  size_t list = u16(8);
  for (uint16_t i = 0, n = u16(list); i < n; ++i) types.push_back(u16(list + u16(list + 2 + 2 * i)));
  return types;
}

TEST(LayoutRealFonts, InsertionsAndDeletionsAgreeWithFontToolsAndHarfBuzz) {
  // DejaVu Sans has MATH, Noto Sans has a GPOS with almost no 16-bit headroom, Noto Naskh
  // Arabic's joining and marks, FreeSerif's many scripts, Inter's HVAR and variation devices.
  const char* const fonts[] = {"DejaVuSans.ttf", "NotoSans-Regular.ttf", "NotoNaskhArabic-Regular.ttf", "FreeSerif.ttf",
                               "Inter-roman.var.ttf"};
  std::string dir = cvltest::TempDir("layout_realfonts");
  std::vector<TCheck> checks;
  for (const char* name : fonts) {
    std::string font = cvltest::SystemFont(name);
    if (font.empty()) {
      ADD_FAILURE() << name << " is not installed (fonts-dejavu-core, fonts-noto-core, fonts-freefont-ttf, fonts-inter-variable)";
      continue;
    }
    uint32_t n = GlyphCount(font);
    checks.push_back({font, true, {5, n / 2}, dir + "/" + name + ".insert"});
    std::string out;
    cvltest::RunCommand(kOracle + "deletable " + font + " " + std::to_string(n / 2), &out);
    checks.push_back({font, false, {uint32_t(std::stoul(out))}, dir + "/" + name + ".delete"});
  }
  // Two at a time: each check is mostly fontTools and hb-shape in their own processes.
  for (size_t i = 0; i < checks.size(); i += 2) {
    std::future<std::string> second;
    if (i + 1 < checks.size()) second = std::async(std::launch::async, RunCheck, checks[i + 1]);
    EXPECT_EQ(RunCheck(checks[i]), "");
    if (second.valid()) {
      EXPECT_EQ(second.get(), "");
    }
  }
}

TEST(LayoutRealFonts, FullGposMovesLookupsBehindExtensionLookups) {
  // Noto Sans Italic's lookup list reaches its last lookup with 9 bytes to spare: glyphs
  // inserted every 50 glyphs split enough ranges in front of it to need Extension lookups.
  std::string font = cvltest::SystemFont("NotoSans-Italic.ttf");
  if (font.empty()) {
    GTEST_SKIP() << "fonts-noto-core is not installed";
  }
  std::vector<uint8_t> gpos = cvltest::ReadSfntTable(font, "GPOS");
  uint32_t n = GlyphCount(font);
  std::vector<uint32_t> places;
  for (uint32_t g = 3; g < n; g += 50) places.push_back(g);
  TLayoutRenumberResult r = RenumberLayoutTable("GPOS", gpos, TGlyphIndexMap::ForInsertion(n, places));
  ASSERT_TRUE(r.Ok()) << r.Detail;
  std::vector<uint16_t> before = LookupTypes(gpos), after = LookupTypes(r.Bytes);
  ASSERT_EQ(before.size(), after.size());
  size_t extBefore = std::count(before.begin(), before.end(), 9), extAfter = std::count(after.begin(), after.end(), 9);
  EXPECT_GT(extAfter, extBefore);
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i]) {
      EXPECT_EQ(after[i], 9) << "lookup " << i;
    }
  }
  // The rules, shaping and ots-sanitize agree.
  EXPECT_EQ(RunCheck({font, true, places, cvltest::TempDir("layout_fullgpos")}), "");
}

TEST(LayoutRealFonts, MathConstructionsLeaveWithTheirGlyph) {
  // DejaVu Sans's MATH has vertical and horizontal variants: deleting a stretchy brace takes
  // its construction out of the coverage, as the subsetter does.
  std::string font = cvltest::SystemFont("DejaVuSans.ttf");
  if (font.empty()) {
    GTEST_SKIP() << "fonts-dejavu-core is not installed";
  }
  std::string out;
  ASSERT_EQ(cvltest::RunCommand(kOracle + "glyph-ids " + font + " braceleft,uni2016", &out), 0) << out;
  std::vector<uint32_t> ids;
  std::stringstream list(out);
  for (std::string item; std::getline(list, item, ',');) ids.push_back(uint32_t(std::stoul(item)));
  EXPECT_EQ(RunCheck({font, false, ids, cvltest::TempDir("layout_math")}), "");
}

TEST(LayoutRealFonts, VerticalMetricsVariationsFollowLikeHorizontalOnes) {
  // No installed font has VVAR: Inter's HVAR becomes one (the same maps as advance, top and
  // bottom side bearing, no vertical origin map). Renumbered, it must be the renumbered HVAR
  // with the longer header.
  std::string font = cvltest::SystemFont("Inter-roman.var.ttf");
  if (font.empty()) {
    GTEST_SKIP() << "fonts-inter-variable is not installed";
  }
  std::vector<uint8_t> hvar = cvltest::ReadSfntTable(font, "HVAR");
  ASSERT_GE(hvar.size(), 20u);
  auto shifted = [](const std::vector<uint8_t>& from, size_t header, int delta, size_t newHeader) {
    std::vector<uint8_t> to(newHeader, 0);
    std::copy_n(from.begin(), 4, to.begin());
    for (size_t at = 4; at + 4 <= header && at + 4 <= newHeader; at += 4) {
      uint32_t o = (uint32_t(from[at]) << 24) | (uint32_t(from[at + 1]) << 16) | (uint32_t(from[at + 2]) << 8) | from[at + 3];
      if (o) o = uint32_t(int64_t(o) + delta);
      for (int i = 0; i < 4; ++i) to[at + i] = uint8_t(o >> (24 - 8 * i));
    }
    to.insert(to.end(), from.begin() + int64_t(header), from.end());
    return to;
  };
  std::vector<uint8_t> vvar = shifted(hvar, 20, 4, 24);
  uint32_t n = GlyphCount(font);
  for (const TGlyphIndexMap& map : {TGlyphIndexMap::ForInsertion(n, {5, n / 2}), TGlyphIndexMap::ForDeletion(n, {n / 3})}) {
    TLayoutRenumberResult h = RenumberLayoutTable("HVAR", hvar, map), v = RenumberLayoutTable("VVAR", vvar, map);
    ASSERT_EQ(h.Outcome, TLayoutRenumberResult::TOutcome::Changed) << h.Detail;
    ASSERT_EQ(v.Outcome, TLayoutRenumberResult::TOutcome::Changed) << v.Detail;
    EXPECT_EQ(shifted(v.Bytes, 24, -4, 20), h.Bytes);
  }
}

TEST(LayoutRealFonts, MetricsVariationsWithoutAnAdvanceMapGetOne) {
  // Inter with an HVAR that finds each glyph's deltas at its own index: after an insertion
  // or deletion, an advance map must keep each glyph with its deltas (and give the new glyph
  // none).
  std::string source = cvltest::SystemFont("Inter-roman.var.ttf");
  if (source.empty()) {
    GTEST_SKIP() << "fonts-inter-variable is not installed";
  }
  std::string dir = cvltest::TempDir("layout_implicithvar");
  std::string font = dir + "/implicit.ttf", out;
  ASSERT_EQ(cvltest::RunCommand(kOracle + "make-implicit-hvar-font " + source + " " + font, &out), 0) << out;
  uint32_t n = GlyphCount(font);
  EXPECT_EQ(RunCheck({font, true, {5, n / 2}, dir + "/insert"}), "");
  cvltest::RunCommand(kOracle + "deletable " + font + " " + std::to_string(n / 3), &out);
  EXPECT_EQ(RunCheck({font, false, {uint32_t(std::stoul(out))}, dir + "/delete"}), "");
}

TEST(LayoutDamagedTables, TruncatedOrScrambledBytesGiveErrorsNeverCrashes) {
  // Every table of a real font, cut at many lengths and with bytes overwritten at random:
  // the engine answers with a value (usually an error naming the table), never throws.
  std::string font = cvltest::SystemFont("NotoSans-Regular.ttf");
  if (font.empty()) {
    GTEST_SKIP() << "fonts-noto-core is not installed";
  }
  uint32_t n = GlyphCount(font);
  TGlyphIndexMap ins = TGlyphIndexMap::ForInsertion(n, {3, n / 3});
  TGlyphIndexMap del = TGlyphIndexMap::ForDeletion(n, {n / 2, 40});
  std::mt19937 rng(7);
  for (const char* tag : {"GSUB", "GPOS", "GDEF"}) {
    std::vector<uint8_t> good = cvltest::ReadSfntTable(font, tag);
    ASSERT_FALSE(good.empty());
    for (size_t cut : {size_t(0), size_t(3), size_t(11), good.size() / 7, good.size() / 2, good.size() - 1}) {
      std::vector<uint8_t> bytes(good.begin(), good.begin() + int64_t(cut));
      for (const TGlyphIndexMap* m : {&ins, &del}) {
        TLayoutRenumberResult r = RenumberLayoutTable(tag, bytes, *m);
        EXPECT_FALSE(r.Ok()) << tag << " cut at " << cut;
        EXPECT_EQ(r.Detail.rfind(std::string(tag) + ": ", 0), 0u) << r.Detail;
      }
    }
    for (int round = 0; round < 40; ++round) {
      std::vector<uint8_t> bytes = good;
      for (int k = 0; k < 8; ++k) bytes[rng() % bytes.size()] = uint8_t(rng());
      TLayoutRenumberResult r = RenumberLayoutTable(tag, bytes, round % 2 ? ins : del);
      if (!r.Ok()) {
        EXPECT_FALSE(r.Detail.empty());
      }
    }
  }
  // A glyph index past the font's glyph count is damage too.
  std::vector<uint8_t> gdef = cvltest::ReadSfntTable(font, "GDEF");
  TLayoutRenumberResult r = RenumberLayoutTable("GDEF", gdef, TGlyphIndexMap::ForInsertion(10, {2}));
  EXPECT_EQ(r.ErrorKind, TLayoutErrorKind::Damaged) << r.Detail;
  // An unknown table version is refused, not guessed at.
  std::vector<uint8_t> gsub = cvltest::ReadSfntTable(font, "GSUB");
  gsub[1] = 7;
  r = RenumberLayoutTable("GSUB", gsub, ins);
  EXPECT_EQ(r.ErrorKind, TLayoutErrorKind::Unsupported) << r.Detail;
}

}  // namespace
