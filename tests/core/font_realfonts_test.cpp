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

#include "base/prompter.h"
#include "font/tables/cmap.h"
#include "font/font.h"
#include "font/tables/registry.h"
#include "font/tables/gasp.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tables/hmtx.h"
#include "font/tables/kern.h"
#include "font/tables/maxp.h"
#include "font/tables/name.h"
#include "font/tables/os_2.h"
#include "font/tables/post.h"
#include "sfnt_fixture.h"
#include "savefont.h"
#include "testsupport.h"

using namespace cvl;
namespace fs = std::filesystem;

namespace {

// Reads the whole file. A file under 12 bytes cannot hold the sfnt header, so it is refused before
// its table directory is parsed. Only files with a glyf table count.
bool HasGlyf(const std::string& path) {
  auto bytes = cvltest::ReadFileBytes(path);
  if (bytes.size() < 12) return false;
  return sfntfixture::Find(sfntfixture::ReadTables(bytes), "glyf") != nullptr;
}

// Passing an error_code keeps the walk from throwing. A missing folder, or the first error met,
// ends the walk with whatever was found so far, so an absent package gives an empty list.
std::vector<std::string> FontsIn(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string ext = it->path().extension().string();
    // Lowercases the extension so that .TTF matches as well.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return char(std::tolower(c)); });
    if (ext == ".ttf" && HasGlyf(it->path().string())) out.push_back(it->path().string());
  }
  // Sorting makes the file numbering and the Noto sample independent of the directory order.
  std::sort(out.begin(), out.end());
  return out;
}

// Holds one package's name, which the failure message uses when the package has no fonts, along
// with its files.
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
  // The stride is a tenth of the list, at least 1. Example: 95 fonts give a stride of 9 and
  // indices 0, 9, ..., 81, which is ten files; 5 fonts give a stride of 1 and all five files.
  for (size_t i = 0; i < noto.size() && sample.Files.size() < 10; i += std::max<size_t>(1, noto.size() / 10))
    sample.Files.push_back(noto[i]);
  // An empty Noto list still adds an empty set, which the test reports as a missing package.
  sets.push_back(sample);
  return sets;
}

// Compares what a reloaded font holds with the font it was saved from.
void ExpectSameModel(const TFTfont& a, const TFTfont& b) {
  // An ASSERT failure inside this helper returns only from the helper, so the test still goes on
  // to the raw-table and resave checks. Glyph entries, cmap subtables and name records are
  // numbered from 1, while kern subtables are numbered from 0.
  ASSERT_EQ(a.GlyphCount(), b.GlyphCount());
  const TFTglyf& ga = *a.Table<TFTglyf>();
  const TFTglyf& gb = *b.Table<TFTglyf>();
  ASSERT_EQ(ga.Count(), gb.Count());
  for (int n = 1; n <= ga.Count(); ++n) {
    const TGlyphEntry& ea = ga.Entry(n);
    const TGlyphEntry& eb = gb.Entry(n);
    ASSERT_EQ(ea.Kind, eb.Kind) << "glyph " << n;
    // Only simple and composite glyphs have contents to compare; any other kind matches on its
    // kind alone.
    if (ea.Kind == TGlyphKind::Simple) {
      ASSERT_EQ(ea.Simple->Points, eb.Simple->Points) << "glyph " << n;
      ASSERT_EQ(ea.Simple->EndPoints, eb.Simple->EndPoints) << "glyph " << n;
      ASSERT_EQ(ea.Simple->Instructions, eb.Simple->Instructions) << "glyph " << n;
    } else if (ea.Kind == TGlyphKind::Composite) {
      ASSERT_EQ(ea.Composite->Components, eb.Composite->Components) << "glyph " << n;
      ASSERT_EQ(ea.Composite->Instructions, eb.Composite->Instructions) << "glyph " << n;
    }
  }
  EXPECT_EQ(a.Table<TFThmtx>()->Metrics(), b.Table<TFThmtx>()->Metrics());
  ASSERT_EQ(a.Table<TFTcmap>()->SubtableCount(), b.Table<TFTcmap>()->SubtableCount());
  for (int i = 1; i <= a.Table<TFTcmap>()->SubtableCount(); ++i) {
    const TCmapSubtable& sa = a.Table<TFTcmap>()->Subtable(i);
    const TCmapSubtable& sb = b.Table<TFTcmap>()->Subtable(i);
    EXPECT_EQ(sa.PairKey(), sb.PairKey());
    EXPECT_EQ(sa.Format, sb.Format);
    EXPECT_EQ(sa.Language, sb.Language);
    EXPECT_TRUE(sa.Mappings == sb.Mappings) << "cmap subtable " << i;
  }
  ASSERT_EQ(a.Table<TFTname>()->RecordCount(), b.Table<TFTname>()->RecordCount());
  for (int i = 1; i <= a.Table<TFTname>()->RecordCount(); ++i) EXPECT_EQ(a.Table<TFTname>()->GetNameRecord(i), b.Table<TFTname>()->GetNameRecord(i));
  EXPECT_EQ(a.Table<TFTpost>()->format, b.Table<TFTpost>()->format);
  EXPECT_TRUE(a.Table<TFTpost>()->Names == b.Table<TFTpost>()->Names);
  ASSERT_EQ(a.HasTable<TFTkern>(), b.HasTable<TFTkern>());
  if (a.HasTable<TFTkern>()) {
    ASSERT_EQ(a.Table<TFTkern>()->SubtableCount(), b.Table<TFTkern>()->SubtableCount());
    for (int i = 0; i < a.Table<TFTkern>()->SubtableCount(); ++i) {
      EXPECT_EQ(a.Table<TFTkern>()->Subtable(i).Coverage(), b.Table<TFTkern>()->Subtable(i).Coverage());
      EXPECT_TRUE(a.Table<TFTkern>()->Subtable(i).Pairs() == b.Table<TFTkern>()->Subtable(i).Pairs()) << "kern subtable " << i;
    }
  }
  ASSERT_EQ(a.HasTable<TFTGasp>(), b.HasTable<TFTGasp>());
  if (a.HasTable<TFTGasp>()) { EXPECT_TRUE(a.Table<TFTGasp>()->Ranges() == b.Table<TFTGasp>()->Ranges()); }
  // head, hhea, maxp and OS/2 are compared through their serialized bytes, so every field counts,
  // not only the ones named here.
  EXPECT_EQ(a.Table<TFThead>()->Serialize(), b.Table<TFThead>()->Serialize());
  EXPECT_EQ(a.Table<TFThhea>()->Serialize(), b.Table<TFThhea>()->Serialize());
  EXPECT_EQ(a.Table<TFTmaxp>()->Serialize(), b.Table<TFTmaxp>()->Serialize());
  ASSERT_EQ(a.HasTable<TFTos_2>(), b.HasTable<TFTos_2>());
  if (a.HasTable<TFTos_2>()) { EXPECT_EQ(a.Table<TFTos_2>()->Serialize(), b.Table<TFTos_2>()->Serialize()); }
}

// Every table of the original the font does not interpret is in the saved file unchanged.
void ExpectRawTablesKept(const std::string& original, const std::string& saved) {
  // Only the original's tables are walked. Interpreted tags and empty tables are skipped, and
  // every other table must be in the saved file with the same bytes. Tables found only in the
  // saved file go unchecked.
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

// Each font goes through load, save, reload, model comparison, the raw-table check and a second
// save. The saved paths are collected for one fontTools run at the end.
TEST(RealFonts, LoadSaveReloadKeepsEverythingAndFontToolsAgrees) {
  std::string dir = cvltest::TempDir("realfonts");
  std::vector<std::pair<std::string, std::string>> pairs;
  int counter = 0;
  for (auto& set : RealFontSets()) {
    if (set.Files.empty()) {
      // A missing package fails the test, but the other sets still run.
      ADD_FAILURE() << "no fonts of " << set.Package << " (install the package)";
      continue;
    }
    for (auto& path : set.Files) {
      SCOPED_TRACE(path);
      TRecordingPrompter prompter;
      TFTfont font;
      font.Prompter = &prompter;
      const TLoadResult loaded = font.LoadFromFile(path);
      ASSERT_TRUE(loaded);
      // Real fonts must load without any message, and each message fails the test.
      for (const TLoadMessage& m : LoadMessages(loaded)) ADD_FAILURE() << "unexpected message: " << m.Text;
      // The running counter prefix keeps saved names apart when two packages hold files with the
      // same name.
      std::string saved = dir + "/" + std::to_string(++counter) + "-" + fs::path(path).filename().string();
      ASSERT_TRUE(cvltest::SaveFont(font, saved));
      TFTfont reloaded;
      reloaded.Prompter = &prompter;
      const TLoadResult reread = reloaded.LoadFromFile(saved);
      ASSERT_TRUE(reread);
      for (const TLoadMessage& m : LoadMessages(reread)) ADD_FAILURE() << "unexpected message: " << m.Text;
      ExpectSameModel(font, reloaded);
      ExpectRawTablesKept(path, saved);
      // Saved again unchanged, it is the same file.
      std::string again = saved + ".again";
      ASSERT_TRUE(cvltest::SaveFont(reloaded, again));
      // Saving the reloaded model must reproduce the first saved file byte for byte. The copy is
      // removed once it has been compared.
      EXPECT_TRUE(cvltest::ReadFileBytes(saved) == cvltest::ReadFileBytes(again));
      fs::remove(again);
      // The prompter serves both loads, so anything either load asked is reported here.
      for (auto& m : prompter.Messages) ADD_FAILURE() << "unexpected message: " << m.Text;
      pairs.emplace_back(path, saved);
    }
  }

  // One fontTools run over all saved fonts.
  std::string list = dir + "/pairs.txt";
  {
    // Writes two lines per font, the original and then the saved path. The block closes the stream
    // so the file is complete before the script reads it.
    std::ofstream out(list);
    for (auto& [original, saved] : pairs) out << original << "\n" << saved << "\n";
  }
  // The tags the model interprets come from its table registry.
  std::string tags = dir + "/interpreted.txt";
  {
    std::ofstream out(tags);
    // This list comes from InterpretedTags, the model's table registry, and goes to the script as
    // its second argument.
    for (const std::string& tag : InterpretedTags()) out << tag << "\n";
  }
  std::string output;
  int rc = cvltest::RunCommand(
      "/usr/bin/python3 '" CVL_SOURCE_DIR "/tests/support/fontroundtrip.py' '" + list + "' '" + tags + "'", &output);
  // A nonzero exit fails at once, before any line is parsed.
  ASSERT_EQ(rc, 0) << output;
  std::set<std::string> ok;
  std::istringstream lines(output);
  // A line starting with OK names a saved path that passed, and a FAIL line is reported as it
  // stands. Other lines are ignored.
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("OK ", 0) == 0) ok.insert(line.substr(3));
    else if (line.rfind("FAIL ", 0) == 0) ADD_FAILURE() << line;
  }
  // A saved font that no OK line names fails here, so a font the script skipped cannot pass
  // silently.
  for (auto& [original, saved] : pairs) EXPECT_TRUE(ok.count(saved)) << "fontTools did not pass " << original;
  // The temporary folder is kept after any failure, so its files stay available for inspection.
  if (!HasFailure()) fs::remove_all(dir);
}
