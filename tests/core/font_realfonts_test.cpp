// Real fonts no one here wrote: each loads, saves, reloads with the same model, saves again
// to the same bytes, and fontTools reads the saved file (checksums included) and finds the
// same outlines, metrics, mappings, names, kerning, gasp and raw tables as in the original.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "font/fonttable_cmap.h"
#include "font/fonttable_font.h"
#include "font/fonttable_gasp.h"
#include "font/fonttable_glyf.h"
#include "font/fonttable_head.h"
#include "font/fonttable_hhea.h"
#include "font/fonttable_hmtx.h"
#include "font/fonttable_kern.h"
#include "font/fonttable_maxp.h"
#include "font/fonttable_name.h"
#include "font/fonttable_os_2.h"
#include "font/fonttable_post.h"
#include "sfnt_fixture.h"
#include "testsupport.h"

using namespace cvl;
namespace fs = std::filesystem;

namespace {

bool HasGlyf(const std::string& path) {
  auto bytes = cvltest::ReadFileBytes(path);
  if (bytes.size() < 12) return false;
  return sfntfixture::Find(sfntfixture::ReadTables(bytes), "glyf") != nullptr;
}

std::vector<std::string> FontsIn(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return char(std::tolower(c)); });
    if (ext == ".ttf" && HasGlyf(it->path().string())) out.push_back(it->path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct TFontSet {
  std::string Package;
  std::vector<std::string> Files;
};

// Every font of the smaller packages and an even sample of ten Noto fonts.
std::vector<TFontSet> RealFontSets() {
  std::vector<TFontSet> sets = {
      {"fonts-dejavu-core", FontsIn("/usr/share/fonts/truetype/dejavu")},
      {"fonts-liberation2", FontsIn("/usr/share/fonts/truetype/liberation2")},
      {"fonts-freefont-ttf", FontsIn("/usr/share/fonts/truetype/freefont")},
      {"ttf-bitstream-vera", FontsIn("/usr/share/fonts/truetype/ttf-bitstream-vera")},
      {"fonts-droid-fallback", FontsIn("/usr/share/fonts/truetype/droid")},
  };
  std::vector<std::string> noto = FontsIn("/usr/share/fonts/truetype/noto");
  TFontSet sample{"fonts-noto-core", {}};
  for (size_t i = 0; i < noto.size() && sample.Files.size() < 10; i += std::max<size_t>(1, noto.size() / 10))
    sample.Files.push_back(noto[i]);
  sets.push_back(sample);
  return sets;
}

// Compares what a reloaded font holds with the font it was saved from.
void ExpectSameModel(const TFTfont& a, const TFTfont& b) {
  ASSERT_EQ(a.GlyphCount(), b.GlyphCount());
  const TFTglyf& ga = *a.Glyf();
  const TFTglyf& gb = *b.Glyf();
  ASSERT_EQ(ga.Count(), gb.Count());
  for (int n = 1; n <= ga.Count(); ++n) {
    const TGlyphEntry& ea = ga.Entry(n);
    const TGlyphEntry& eb = gb.Entry(n);
    ASSERT_EQ(ea.Kind, eb.Kind) << "glyph " << n;
    if (ea.Kind == GlyphKindSimple) {
      ASSERT_EQ(ea.Simple->Points, eb.Simple->Points) << "glyph " << n;
      ASSERT_EQ(ea.Simple->EndPoints, eb.Simple->EndPoints) << "glyph " << n;
      ASSERT_EQ(ea.Simple->Instructions, eb.Simple->Instructions) << "glyph " << n;
    } else if (ea.Kind == GlyphKindComposite) {
      ASSERT_EQ(ea.Composite->Components, eb.Composite->Components) << "glyph " << n;
      ASSERT_EQ(ea.Composite->Instructions, eb.Composite->Instructions) << "glyph " << n;
    }
  }
  EXPECT_EQ(a.Hmtx()->Metrics(), b.Hmtx()->Metrics());
  ASSERT_EQ(a.Cmap()->SubtableCount(), b.Cmap()->SubtableCount());
  for (int i = 1; i <= a.Cmap()->SubtableCount(); ++i) {
    const TCmapSubtable& sa = a.Cmap()->Subtable(i);
    const TCmapSubtable& sb = b.Cmap()->Subtable(i);
    EXPECT_EQ(sa.PairKey(), sb.PairKey());
    EXPECT_EQ(sa.Format, sb.Format);
    EXPECT_EQ(sa.Language, sb.Language);
    EXPECT_TRUE(sa.Mappings == sb.Mappings) << "cmap subtable " << i;
  }
  ASSERT_EQ(a.Name()->RecordCount(), b.Name()->RecordCount());
  for (int i = 1; i <= a.Name()->RecordCount(); ++i) EXPECT_EQ(a.Name()->GetNameRecord(i), b.Name()->GetNameRecord(i));
  EXPECT_EQ(a.Post()->format, b.Post()->format);
  EXPECT_TRUE(a.Post()->Names == b.Post()->Names);
  ASSERT_EQ(a.HasKern(), b.HasKern());
  if (a.HasKern()) {
    ASSERT_EQ(a.Kern()->SubtableCount(), b.Kern()->SubtableCount());
    for (int i = 0; i < a.Kern()->SubtableCount(); ++i) {
      EXPECT_EQ(a.Kern()->Subtable(i).Coverage(), b.Kern()->Subtable(i).Coverage());
      EXPECT_TRUE(a.Kern()->Subtable(i).Pairs() == b.Kern()->Subtable(i).Pairs()) << "kern subtable " << i;
    }
  }
  ASSERT_EQ(a.HasGasp(), b.HasGasp());
  if (a.HasGasp()) { EXPECT_TRUE(a.Gasp()->Ranges() == b.Gasp()->Ranges()); }
  EXPECT_EQ(a.Head()->Serialize(), b.Head()->Serialize());
  EXPECT_EQ(a.Hhea()->Serialize(), b.Hhea()->Serialize());
  EXPECT_EQ(a.Maxp()->Serialize(), b.Maxp()->Serialize());
  ASSERT_EQ(a.HasOS2(), b.HasOS2());
  if (a.HasOS2()) { EXPECT_EQ(a.OS2()->Serialize(), b.OS2()->Serialize()); }
}

// Every table of the original the font does not interpret is in the saved file unchanged.
void ExpectRawTablesKept(const std::string& original, const std::string& saved) {
  auto before = sfntfixture::ReadTables(cvltest::ReadFileBytes(original));
  auto after = sfntfixture::ReadTables(cvltest::ReadFileBytes(saved));
  for (auto& t : before) {
    if (IsInterpretedTag(t.Tag) || t.Data.empty()) continue;
    auto* kept = sfntfixture::Find(after, t.Tag);
    ASSERT_NE(kept, nullptr) << t.Tag;
    EXPECT_TRUE(kept->Data == t.Data) << t.Tag;
  }
}

}  // namespace

TEST(RealFonts, LoadSaveReloadKeepsEverythingAndFontToolsAgrees) {
  bool savedBackup = CVLSettings().CreateBackup;
  CVLSettings().CreateBackup = false;
  std::string dir = cvltest::TempDir("realfonts");
  std::vector<std::pair<std::string, std::string>> pairs;
  int counter = 0;
  for (auto& set : RealFontSets()) {
    if (set.Files.empty()) {
      ADD_FAILURE() << "no fonts of " << set.Package << " (install the package)";
      continue;
    }
    for (auto& path : set.Files) {
      SCOPED_TRACE(path);
      TRecordingPrompter prompter;
      TFTfont font;
      font.Prompter = &prompter;
      ASSERT_TRUE(font.LoadFromFile(path));
      std::string saved = dir + "/" + std::to_string(++counter) + "-" + fs::path(path).filename().string();
      ASSERT_TRUE(font.SaveToFile(saved));
      TFTfont reloaded;
      reloaded.Prompter = &prompter;
      ASSERT_TRUE(reloaded.LoadFromFile(saved));
      ExpectSameModel(font, reloaded);
      ExpectRawTablesKept(path, saved);
      // Saved again unchanged, it is the same file.
      std::string again = saved + ".again";
      ASSERT_TRUE(reloaded.SaveToFile(again));
      EXPECT_TRUE(cvltest::ReadFileBytes(saved) == cvltest::ReadFileBytes(again));
      fs::remove(again);
      for (auto& m : prompter.Messages) ADD_FAILURE() << "unexpected message: " << m.Text;
      pairs.emplace_back(path, saved);
    }
  }
  CVLSettings().CreateBackup = savedBackup;

  // One fontTools run over all saved fonts.
  std::string list = dir + "/pairs.txt";
  {
    std::ofstream out(list);
    for (auto& [original, saved] : pairs) out << original << "\n" << saved << "\n";
  }
  std::string output;
  int rc = cvltest::RunCommand("/usr/bin/python3 '" CVL_SOURCE_DIR "/tests/support/fontroundtrip.py' '" + list + "'",
                               &output);
  ASSERT_EQ(rc, 0) << output;
  std::set<std::string> ok;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("OK ", 0) == 0) ok.insert(line.substr(3));
    else if (line.rfind("FAIL ", 0) == 0) ADD_FAILURE() << line;
  }
  for (auto& [original, saved] : pairs) EXPECT_TRUE(ok.count(saved)) << "fontTools did not pass " << original;
  if (!HasFailure()) fs::remove_all(dir);
}
