// GPOS kerning of real fonts: what the model reads equals fontTools' reading of the same
// lookups; edits written back are read back by fontTools exactly, with every other pair,
// lookup and feature unchanged, hb-shape moving only the edited pairs and ots-sanitize
// accepting the font (kerning_oracle.py); a font without GPOS or without a kern feature gets
// one that shapers apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "font/font.h"
#include "font/glyphselector.h"
#include "font/newfonttemplates.h"
#include "font/rules/gposkerningrules.h"
#include "font/rules/kerning.h"
#include "font/tables/hmtx.h"
#include "font/tablesnapshot.h"
#include "layout/gposkerning.h"
#include "undo/kelundoredorepeat.h"
#include "sfnttables.h"
#include "testsupport.h"

using namespace cvl;

namespace {

const std::string kOracle = "/usr/bin/python3 " CVL_SOURCE_DIR "/tests/support/kerning_oracle.py ";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

int cvltool(const std::string& command, std::string& out) { return cvltest::RunCommand(command + " 2>&1", &out); }

std::string Font(const std::string& name) {
  std::string path = cvltest::SystemFont(name);
  EXPECT_FALSE(path.empty()) << name << " is not installed (" << cvltest::FontPackage(name) << ")";
  return path;
}

struct TLoaded {
  std::vector<uint8_t> Gpos;
  std::vector<std::string> Names;
  TGposKerning Kerning;
  uint16_t Glyph(const std::string& name) const {
    for (size_t i = 0; i < Names.size(); ++i)
      if (Names[i] == name) return uint16_t(i);
    ADD_FAILURE() << "no glyph " << name;
    return 0;
  }
};

void Load(const std::string& font, TLoaded& out) {
  out.Gpos = cvltest::ReadSfntTable(font, "GPOS");
  std::string names;
  ASSERT_EQ(cvltest::RunCommand(kOracle + "glyph-order " + font, &names), 0) << names;
  out.Names = Lines(names);
  std::string error;
  ASSERT_TRUE(out.Kerning.Read(out.Gpos, uint16_t(out.Names.size()), error)) << error;
}

std::string Value(const TGposValue& v) {
  return std::to_string(v.XPlacement) + "," + std::to_string(v.YPlacement) + "," + std::to_string(v.XAdvance) + "," +
         std::to_string(v.YAdvance);
}

std::string NameList(const TLoaded& f, const std::vector<uint16_t>& glyphs) {
  std::vector<std::string> names;
  for (uint16_t g : glyphs) names.push_back(f.Names[g]);
  std::sort(names.begin(), names.end());
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return "[" + s + "]";
}

// The model's pairs in the oracle's "pairs" format.
std::vector<std::string> ModelPairLines(const TLoaded& f) {
  std::set<std::string> lines;
  for (const TGposKernRow& row : f.Kerning.Rows()) {
    const TGposPairSubtable& st = f.Kerning.Subtable(row.Subtable);
    std::string lookup = std::to_string(row.Lookup);
    if (!row.ClassPair) {
      const TGposGlyphPair& p = st.Pairs[size_t(st.FindPair(row.Left, row.Right))];
      lines.insert("g " + lookup + " " + f.Names[p.Left] + " " + f.Names[p.Right] + " " + Value(p.First) + " " +
                   Value(p.Second));
    } else {
      size_t cell = size_t(row.Left) * st.Class2Count + row.Right;
      lines.insert("c " + lookup + " " + NameList(f, st.Members(1, row.Left)) + " " + NameList(f, st.Members(2, row.Right)) +
                   " " + Value(st.Values1[cell]) + " " + Value(st.Values2[cell]));
    }
  }
  return {lines.begin(), lines.end()};
}

// Writes the model's GPOS into a copy of the font and runs the oracle's check with the
// expected kerning of the touched pairs; "" when everything agrees.
std::string CheckWritten(const std::string& font, const TLoaded& f, const std::set<std::pair<uint16_t, uint16_t>>& touched,
                         const std::string& dir, std::vector<uint8_t>* written = nullptr) {
  TLayoutRenumberResult r = f.Kerning.Write(f.Gpos);
  if (r.Outcome != TLayoutRenumberResult::TOutcome::Changed) return "not written: " + r.Detail;
  cvltest::WriteFileBytes(dir + "/GPOS.bin", r.Bytes);
  if (written) *written = r.Bytes;
  std::string out;
  if (cvltest::RunCommand(kOracle + "put-gpos " + font + " " + dir + "/GPOS.bin " + dir + "/new.ttf", &out) != 0) return out;
  std::string expected;
  for (auto [l, r2] : touched)
    expected += f.Names[l] + " " + f.Names[r2] + " " + std::to_string(f.Kerning.KerningOf(l, r2)) + "\n";
  cvltest::WriteFileBytes(dir + "/expected.txt", std::vector<uint8_t>(expected.begin(), expected.end()));
  int rc = cvltest::RunCommand(kOracle + "check " + font + " " + dir + "/new.ttf " + dir + "/expected.txt", &out);
  return rc == 0 ? "" : out;
}

TEST(GposKerning, ReadsWhatFontToolsReads) {
  // Noto Sans: a format 1 and a format 2 subtable (2,115 glyph pairs, class pairs behind
  // them); Liberation Sans: two kern lookups, one right to left with x placements.
  for (const char* name : {"NotoSans-Regular.ttf", "LiberationSans-Regular.ttf"}) {
    SCOPED_TRACE(name);
    std::string font = Font(name);
    if (font.empty()) continue;
    TLoaded f;
    Load(font, f);
    std::string oracle;
    ASSERT_EQ(cvltest::RunCommand(kOracle + "pairs " + font, &oracle), 0) << oracle;
    std::vector<std::string> expected = Lines(oracle), got = ModelPairLines(f);
    EXPECT_EQ(got.size(), expected.size());
    std::vector<std::string> missing, extra;
    std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(), std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first: " << missing.front();
    EXPECT_TRUE(extra.empty()) << extra.size() << " extra, first: " << extra.front();
    EXPECT_FALSE(f.Kerning.Edited());
    EXPECT_EQ(f.Kerning.Write(f.Gpos).Outcome, TLayoutRenumberResult::TOutcome::Unchanged);
  }
}

TEST(GposKerning, NotoSansEditsReadBackExactly) {
  std::string font = Font("NotoSans-Regular.ttf");
  if (font.empty()) return;
  TLoaded f;
  Load(font, f);
  TGposKerning& k = f.Kerning;
  uint16_t A = f.Glyph("A"), V = f.Glyph("V"), T = f.Glyph("T"), o = f.Glyph("o"), R = f.Glyph("R");
  std::set<std::pair<uint16_t, uint16_t>> touched;
  auto touchClassPair = [&](const TGposKernRow& row) {
    const TGposPairSubtable& st = k.Subtable(row.Subtable);
    for (uint16_t l : st.Members(1, row.Left))
      for (uint16_t r : st.Members(2, row.Right)) touched.insert({l, r});
  };

  // A class pair's value: "To" is kerned through classes.
  std::optional<TGposKernRow> to = k.RowOf(T, o);
  ASSERT_TRUE(to && to->ClassPair);
  touchClassPair(*to);
  k.SetValue(*to, -120);
  EXPECT_EQ(k.KerningOf(T, o), -120);
  // A new glyph pair, and a glyph pair that becomes an exception to its class pair.
  EXPECT_EQ(k.SetGlyphPair(A, R, -30), TGposKernAdd::Added);
  EXPECT_EQ(k.SetGlyphPair(V, A, -100), TGposKernAdd::Added);
  touched.insert({A, R});
  touched.insert({V, A});
  std::vector<TGposKernRow> rows = k.Rows();
  auto va = std::find_if(rows.begin(), rows.end(), [&](const TGposKernRow& r) { return !r.ClassPair && r.Left == V && r.Right == A; });
  ASSERT_NE(va, rows.end());
  EXPECT_TRUE(va->Exception);
  // A glyph pair deleted: the pair falls back to its class pair, if any.
  auto firstGlyphPair = std::find_if(rows.begin(), rows.end(), [&](const TGposKernRow& r) { return !r.ClassPair && r.Left != V; });
  ASSERT_NE(firstGlyphPair, rows.end());
  touched.insert({firstGlyphPair->Left, firstGlyphPair->Right});
  k.DeleteRow(*firstGlyphPair);
  // A class pair deleted.
  std::optional<TGposKernRow> av = k.RowOf(A, V);
  ASSERT_TRUE(av && av->ClassPair);
  touchClassPair(*av);
  k.DeleteRow(*av);
  EXPECT_EQ(k.KerningOf(A, V), 0);
  // T leaves its right class: "AT" loses its kerning; R joins A's left class.
  std::optional<TGposKernRow> at = k.RowOf(A, T);
  ASSERT_TRUE(at && at->ClassPair);
  const TGposPairSubtable& classes = k.Subtable(at->Subtable);
  uint16_t aClass = uint16_t(classes.LeftClass(A));
  for (uint16_t g = 0; g < f.Names.size(); ++g) {
    touched.insert({g, T});
    touched.insert({R, g});
  }
  k.MoveGlyph(at->Subtable, 2, T, 0);
  k.MoveGlyph(at->Subtable, 1, R, aClass);
  EXPECT_EQ(k.KerningOf(A, T), 0);
  EXPECT_EQ(k.KerningOf(R, V), k.KerningOf(A, V));

  std::vector<uint8_t> written;
  EXPECT_EQ(CheckWritten(font, f, touched, cvltest::TempDir("gposkern_noto"), &written), "");
  // What was written reads back as the model holds it.
  TGposKerning back;
  std::string error;
  ASSERT_TRUE(back.Read(written, uint16_t(f.Names.size()), error)) << error;
  EXPECT_EQ(back.Rows().size(), k.Rows().size());
  EXPECT_EQ(back.KerningOf(T, o), -120);
  EXPECT_EQ(back.KerningOf(V, A), -100);
}

TEST(GposKerning, AClassPairValueChangeRewritesOnlyItsValue) {
  // The edited subtable keeps the coverage and class definitions it shares; the table is
  // laid out as it was, so only the two bytes of the value differ.
  std::string font = Font("NotoSans-Regular.ttf");
  if (font.empty()) return;
  TLoaded f;
  Load(font, f);
  std::optional<TGposKernRow> to = f.Kerning.RowOf(f.Glyph("T"), f.Glyph("o"));
  ASSERT_TRUE(to && to->ClassPair);
  f.Kerning.SetValue(*to, -71);
  TLayoutRenumberResult r = f.Kerning.Write(f.Gpos);
  ASSERT_EQ(r.Outcome, TLayoutRenumberResult::TOutcome::Changed) << r.Detail;
  ASSERT_EQ(r.Bytes.size(), f.Gpos.size());
  size_t differing = 0;
  for (size_t i = 0; i < r.Bytes.size(); ++i) differing += r.Bytes[i] != f.Gpos[i];
  EXPECT_GE(differing, 1u);
  EXPECT_LE(differing, 2u);
}

TEST(GposKerning, LiberationSansEditsGoToTheLookupMostScriptsUse) {
  // Liberation Sans kerns Hebrew in a lookup of its own: new Latin pairs must not land there.
  std::string font = Font("LiberationSans-Regular.ttf");
  if (font.empty()) return;
  TLoaded f;
  Load(font, f);
  TGposKerning& k = f.Kerning;
  uint16_t A = f.Glyph("A"), V = f.Glyph("V"), T = f.Glyph("T"), o = f.Glyph("o"), R = f.Glyph("R");
  std::optional<TGposKernRow> to = k.RowOf(T, o);
  ASSERT_TRUE(to && !to->ClassPair);
  k.SetValue(*to, -200);
  k.DeleteRow(*k.RowOf(A, V));
  EXPECT_EQ(k.SetGlyphPair(A, R, -50), TGposKernAdd::Added);
  EXPECT_EQ(k.RowOf(A, R)->Lookup, to->Lookup);
  EXPECT_EQ(k.SetGlyphPair(T, o, -210), TGposKernAdd::Changed);
  EXPECT_EQ(CheckWritten(font, f, {{T, o}, {A, V}, {A, R}}, cvltest::TempDir("gposkern_liberation")), "");
}

TEST(GposKerning, FontsWithoutKernFeatureOrGposGetOne) {
  std::string noto = Font("NotoSans-Regular.ttf");
  if (noto.empty()) return;
  std::string dir = cvltest::TempDir("gposkern_new");
  std::string out;
  // Without GPOS: a new table, the feature under DFLT and every script of GSUB. Without a kern
  // feature (Noto's renamed): a new lookup and feature, in every language system.
  ASSERT_EQ(cvltest::RunCommand(kOracle + "strip-gpos " + noto + " " + dir + "/nogpos.ttf", &out), 0) << out;
  ASSERT_EQ(cvltest::RunCommand(kOracle + "rename-feature " + noto + " kern dist " + dir + "/nokern.ttf", &out), 0) << out;
  // A GPOS whose header leaves every list out (null offsets), as some Noto fonts have it.
  cvltest::WriteFileBytes(dir + "/nulllists.bin", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(cvltest::RunCommand(kOracle + "put-gpos " + dir + "/nogpos.ttf " + dir + "/nulllists.bin " + dir + "/nulllists.ttf", &out), 0)
      << out;
  for (const char* base : {"nogpos", "nokern", "nulllists"}) {
    SCOPED_TRACE(base);
    std::string font = dir + "/" + base + ".ttf";
    TLoaded f;
    Load(font, f);
    EXPECT_FALSE(f.Kerning.HasFeature());
    EXPECT_TRUE(f.Kerning.Rows().empty());
    std::vector<uint8_t> gsub = cvltest::ReadSfntTable(font, "GSUB");
    // The scripts of GSUB, as the font-level reader passes them.
    for (uint32_t i = 0, list = (gsub[4] << 8) | gsub[5], n = (gsub[list] << 8) | gsub[list + 1]; i < n; ++i) {
      const uint8_t* t = &gsub[list + 2 + 6 * i];
      f.Kerning.ExtraScripts.push_back((uint32_t(t[0]) << 24) | (t[1] << 16) | (t[2] << 8) | t[3]);
    }
    uint16_t A = f.Glyph("A"), V = f.Glyph("V"), T = f.Glyph("T"), o = f.Glyph("o");
    EXPECT_EQ(f.Kerning.SetGlyphPair(A, V, -200), TGposKernAdd::Added);
    EXPECT_EQ(f.Kerning.SetGlyphPair(T, o, -90), TGposKernAdd::Added);
    std::string sub = dir + "/" + base;
    std::filesystem::create_directories(sub);
    EXPECT_EQ(CheckWritten(font, f, {{A, V}, {T, o}}, sub), "");
    // Every script and language system of the new font has the feature.
    std::string py = "import sys\nsys.path.insert(0, '" CVL_SOURCE_DIR "/tests/support')\nimport kerning_oracle as k\n"
                     "from fontTools.ttLib import TTFont\n"
                     "f = TTFont('" + sub + "/new.ttf')\nfeatures, langs = k.structure(f)\n"
                     "missing = [key for key, tags in langs.items() if 'kern' not in tags]\n"
                     "scripts = set(s for s, _ in langs)\n"
                     "need = {'DFLT'} | set(r.ScriptTag for r in f['GSUB'].table.ScriptList.ScriptRecord)\n"
                     "print('OK' if not missing and need <= scripts else (missing, need - scripts))\n";
    ASSERT_EQ(cvltest::RunPython(py, &out), 0) << out;
    EXPECT_EQ(out.substr(0, 2), "OK") << out;
  }
}

// The kerning a kerning line edits is the kerning shapers apply: the kern feature of GPOS
// when there is one, the legacy kern table when GPOS has no kern feature, and GPOS (to be
// created) in a font with neither. hb-shape's advance of "AV" is the checked source's value.
TEST(GposKerning, TheKerningLinesSourceIsWhatShapersApply) {
  const std::string noto = Font("NotoSans-Regular.ttf"), vera = Font("Vera.ttf"), dejavu = Font("DejaVuSans.ttf");
  if (noto.empty() || vera.empty() || dejavu.empty()) return;
  const std::string dir = cvltest::TempDir("gposkern_source");
  std::string out;
  // DejaVu's GPOS with the kern feature under a tag shapers leave off: its kern table applies.
  ASSERT_EQ(cvltest::RunCommand(kOracle + "rename-feature " + dejavu + " kern ss20 " + dir + "/nokern.ttf", &out), 0)
      << out;
  struct TCase {
    std::string Path;
    TFontKerningSource Source;
  };
  const TCase cases[] = {
      {noto, TFontKerningSource::GposFeature},          // GPOS only
      {dejavu, TFontKerningSource::GposFeature},        // both: GPOS wins
      {vera, TFontKerningSource::KernTable},            // kern table only
      {dir + "/nokern.ttf", TFontKerningSource::KernTable},  // GPOS without a kern feature
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    TFTfont font;
    ASSERT_TRUE(font.LoadFromFile(c.Path));
    TGposKerning gpos;
    std::string error;
    ASSERT_TRUE(ReadFontGposKerning(font, gpos, error)) << error;
    EXPECT_EQ(FontKerningSource(font, gpos), c.Source);
    const uint16_t A = uint16_t(*GlyphOfCharacter(font, 'A')), V = uint16_t(*GlyphOfCharacter(font, 'V'));
    const int kerning = c.Source == TFontKerningSource::KernTable ? KernTableKerningOf(*font.Table<TFTkern>(), A, V)
                                                                  : gpos.KerningOf(A, V);
    EXPECT_NE(kerning, 0);
    // Where hb-shape puts "V": after the advance of "A" and its own offset (a kern table's
    // value is split between the two).
    ASSERT_EQ(cvltest::RunCommand("hb-shape --no-glyph-names --no-clusters --output-format=json " + c.Path + " AV", &out),
              0)
        << out;
    // The n-th value of a field of hb-shape's glyph records.
    auto field = [&](const std::string& key, int nth) {
      size_t at = 0;
      for (int k = 0; k <= nth; ++k) at = out.find("\"" + key + "\":", at) + key.size() + 3;
      return std::stoi(out.substr(at));
    };
    const int advance = font.Table<TFThmtx>()->GetMetrics(A + 1).AdvanceWidth;
    EXPECT_EQ(field("ax", 0) + field("dx", 1), advance + kerning);
  }
  auto empty = NewFontFromTemplate(TFontTemplate::Unicode);
  TGposKerning none;
  std::string error;
  ASSERT_TRUE(ReadFontGposKerning(*empty, none, error)) << error;
  EXPECT_EQ(FontKerningSource(*empty, none), TFontKerningSource::GposFeature) << "the first pair makes the feature";
}

// A pair put into the GPOS of a font that kerns in its kern table makes GPOS the source; a
// kern feature left without a pair again is not written, since it would only make shapers
// ignore the kern table.
TEST(GposKerning, AKernFeatureIsStartedOnlyWithAPair) {
  const std::string vera = Font("Vera.ttf");
  if (vera.empty()) return;
  TFTfont font;
  ASSERT_TRUE(font.LoadFromFile(vera));
  TGposKerning gpos;
  std::string error;
  ASSERT_TRUE(ReadFontGposKerning(font, gpos, error)) << error;
  ASSERT_EQ(FontKerningSource(font, gpos), TFontKerningSource::KernTable);
  const uint16_t A = uint16_t(*GlyphOfCharacter(font, 'A')), V = uint16_t(*GlyphOfCharacter(font, 'V'));
  gpos.SetGlyphPair(A, V, -20);
  EXPECT_EQ(FontKerningSource(font, gpos), TFontKerningSource::GposFeature);
  const std::optional<TGposKernRow> av = gpos.RowOf(A, V);
  ASSERT_TRUE(av);
  gpos.DeleteRow(*av);
  EXPECT_EQ(FontKerningSource(font, gpos), TFontKerningSource::KernTable);
  const TBytes image = font.BuildFileImage();
  EXPECT_EQ(ApplyGposKerning(font, gpos), "");
  EXPECT_EQ(font.RawTable("GPOS"), nullptr);
  EXPECT_EQ(font.BuildFileImage(), image);
  // With the pair, the font gets a GPOS whose kern feature hb-shape applies in place of the
  // kern table's -131.
  gpos.SetGlyphPair(A, V, -20);
  ASSERT_EQ(ApplyGposKerning(font, gpos), "");
  ASSERT_NE(font.RawTable("GPOS"), nullptr);
  const std::string path = cvltest::TempDir("gposkern_started") + "/vera.ttf";
  TSaveOptions options;
  options.CreateBackup = false;
  font.Untitled = false;
  ASSERT_FALSE(font.Save(path, options).has_value());
  std::string out;
  ASSERT_EQ(cvltest::RunCommand("hb-shape --no-glyph-names --no-clusters " + path + " AV", &out), 0) << out;
  const int advance = font.Table<TFThmtx>()->GetMetrics(A + 1).AdvanceWidth;
  EXPECT_EQ(out.substr(0, out.find('|')), "[" + std::to_string(A) + "+" + std::to_string(advance - 20));
}

TEST(GposKerning, ManyNewPairsMoveLookupsBehindExtensions) {
  // Noto Sans's GPOS has almost no 16-bit headroom: thousands of new pairs push the lookups
  // behind the kern lookup out of reach of the lookup list.
  std::string font = Font("NotoSans-Regular.ttf");
  if (font.empty()) return;
  TLoaded f;
  Load(font, f);
  std::set<std::pair<uint16_t, uint16_t>> touched;
  for (uint16_t l = 36; l < 36 + 60; ++l)
    for (uint16_t r = 36; r < 36 + 60; ++r) {
      f.Kerning.SetGlyphPair(l, r, int16_t(-(l + r) % 97));
      touched.insert({l, r});
    }
  std::vector<uint8_t> written;
  EXPECT_EQ(CheckWritten(font, f, touched, cvltest::TempDir("gposkern_overflow"), &written), "");
  ASSERT_GT(written.size(), f.Gpos.size() + 60 * 60 * 4);
  auto lookupTypes = [](const std::vector<uint8_t>& t) {
    auto u16 = [&](size_t at) { return uint16_t((t.at(at) << 8) | t.at(at + 1)); };
    std::vector<uint16_t> types;
    for (size_t list = u16(8), i = 0, n = u16(list); i < n; ++i) types.push_back(u16(list + u16(list + 2 + 2 * i)));
    return types;
  };
  std::vector<uint16_t> before = lookupTypes(f.Gpos), after = lookupTypes(written);
  ASSERT_EQ(before.size(), after.size());
  EXPECT_GT(std::count(after.begin(), after.end(), 9), std::count(before.begin(), before.end(), 9));
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i]) {
      EXPECT_EQ(after[i], 9) << "lookup " << i;
    }
  }
}

TEST(GposKerning, DamagedTablesAreReportedNotRead) {
  std::string font = Font("NotoSans-Regular.ttf");
  if (font.empty()) return;
  std::vector<uint8_t> gpos = cvltest::ReadSfntTable(font, "GPOS");
  TGposKerning k;
  std::string error;
  // Cut inside the header, the lists and the pair subtables.
  for (size_t size : {size_t(6), size_t(40), gpos.size() / 3, gpos.size() / 2, gpos.size() - 200}) {
    std::vector<uint8_t> cut(gpos.begin(), gpos.begin() + std::ptrdiff_t(size));
    error.clear();
    if (!k.Read(cut, 3317, error)) {
      EXPECT_EQ(error.rfind("GPOS: ", 0), 0u) << error;
      EXPECT_TRUE(k.Rows().empty());
    }
  }
  // A class matrix of 65535 x 65535 records of no bytes: nothing in the file, four billion
  // cells in memory. Refused at once.
  std::vector<uint8_t> huge = {
      0, 1, 0, 0, 0, 10, 0, 12, 0, 26,                          // header: lists at 10, 12, 26
      0, 0,                                                     // script list: none
      0, 1, 'k', 'e', 'r', 'n', 0, 8, 0, 0, 0, 1, 0, 0,        // feature list: kern -> lookup 0
      0, 1, 0, 4,                                               // lookup list at 26: one lookup
      0, 2, 0, 0, 0, 1, 0, 8,                                   // lookup: type 2, one subtable
      0, 2, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // format 2, no value bytes
      0, 1, 0, 1, 0, 36};                                       // coverage: glyph 36
  EXPECT_FALSE(k.Read(huge, 3317, error));
  EXPECT_NE(error.find("more glyphs, pairs and classes"), std::string::npos) << error;
  std::vector<uint8_t> bad = gpos;
  bad[0] = 2;
  EXPECT_FALSE(k.Read(bad, 3317, error));
  EXPECT_NE(error.find("version"), std::string::npos) << error;
}

TEST(GposKerning, FontEditIsOneUndoStepAndAddsTheTableWhenMissing) {
  std::string noto = Font("NotoSans-Regular.ttf");
  if (noto.empty()) return;
  std::string dir = cvltest::TempDir("gposkern_undo");
  std::string out;
  ASSERT_EQ(cvltest::RunCommand(kOracle + "strip-gpos " + noto + " " + dir + "/nogpos.ttf", &out), 0) << out;
  for (const std::string& path : {noto, dir + "/nogpos.ttf"}) {
    SCOPED_TRACE(path);
    TFTfont font;
    ASSERT_TRUE(font.LoadFromFile(path));
    const bool had = font.Has("GPOS");
    const TBytes original = had ? font.RawTable("GPOS")->Data : TBytes();
    const uint16_t tables = font.NumTables;
    TTableSnapshot before = TTableSnapshot::OfTags(font, {"GPOS"});
    TGposKerning k;
    std::string error;
    ASSERT_TRUE(ReadFontGposKerning(font, k, error)) << error;
    k.SetGlyphPair(36, 57, -75);
    EXPECT_EQ(ApplyGposKerning(font, k), "");
    ASSERT_TRUE(font.Has("GPOS"));
    EXPECT_EQ(font.NumTables, tables + (had ? 0 : 1));
    const TBytes edited = font.RawTable("GPOS")->Data;
    ASSERT_TRUE(RecordTableStep(font, before, "Edit Kerning"));
    ASSERT_TRUE(font.UndoEngine->Undo());
    EXPECT_EQ(font.Has("GPOS"), had);
    EXPECT_EQ(font.NumTables, tables);
    if (had) {
      EXPECT_TRUE(font.RawTable("GPOS")->Data == original);
    }
    ASSERT_TRUE(font.UndoEngine->Redo());
    ASSERT_TRUE(font.Has("GPOS"));
    EXPECT_TRUE(font.RawTable("GPOS")->Data == edited);
    // The saved font carries it.
    const std::string saved = dir + "/saved.ttf";
    TSaveOptions options;
    options.CreateBackup = false;
    ASSERT_FALSE(font.Save(saved, options).has_value());
    EXPECT_TRUE(cvltest::ReadSfntTable(saved, "GPOS") == edited);
  }
}

TEST(GposKerning, CvltoolListsAndSetsPairs) {
  std::string noto = Font("NotoSans-Regular.ttf");
  if (noto.empty()) return;
  const std::string tool = CVLTOOL_PATH;
  std::string dir = cvltest::TempDir("gposkern_cli");
  std::string out;
  ASSERT_EQ(cvltest::RunCommand(tool + " kerning " + noto + " --json > " + dir + "/pairs.json", &out), 0) << out;
  std::string py = "import json\nd = json.load(open('" + dir + "/pairs.json'))\n"
                   "g = [p for p in d['pairs'] if p['kind'] == 'glyph']\n"
                   "c = [p for p in d['pairs'] if p['kind'] == 'class']\n"
                   "to = [p for p in c if 'T' in p['left'] and 'o' in p['right']]\n"
                   "print(len(g), sum(len(p['left']) * len(p['right']) for p in c), to[0]['value'], to[0]['source'])\n";
  ASSERT_EQ(cvltest::RunPython(py, &out), 0) << out;
  EXPECT_EQ(out, "2115 30998 -70 GPOS\n");

  // Glyphs by name, by index and by character; a glyph pair, a class pair, a deletion.
  const std::string edited = dir + "/edited.ttf";
  ASSERT_EQ(cvltool(tool + " kerning " + noto + " " + edited + " --set A,V,-110 --set 36,U+0052,-25 --set-class T,o,-95", out), 0)
      << out;
  std::string expected = "A V -110\nA R -25\n";
  TLoaded f;
  Load(noto, f);
  std::optional<TGposKernRow> to = f.Kerning.RowOf(f.Glyph("T"), f.Glyph("o"));
  for (uint16_t l : f.Kerning.Subtable(to->Subtable).Members(1, to->Left))
    for (uint16_t r : f.Kerning.Subtable(to->Subtable).Members(2, to->Right))
      if (f.Kerning.RowOf(l, r) == to) expected += f.Names[l] + " " + f.Names[r] + " -95\n";
  cvltest::WriteFileBytes(dir + "/expected.txt", std::vector<uint8_t>(expected.begin(), expected.end()));
  EXPECT_EQ(cvltest::RunCommand(kOracle + "check " + noto + " " + edited + " " + dir + "/expected.txt", &out), 0) << out;

  // Refusals: the output exists (without --yes), a bad value, a glyph that is not there, a
  // class pair where none kerns.
  EXPECT_EQ(cvltool(tool + " kerning " + noto + " " + edited + " --set A,V,-1", out), 1) << out;
  EXPECT_NE(out.find("--yes"), std::string::npos) << out;
  EXPECT_EQ(cvltool(tool + " kerning " + noto + " " + edited + " --yes --set A,V,-1", out), 0) << out;
  EXPECT_EQ(cvltool(tool + " kerning " + noto + " " + dir + "/x.ttf --set A,V,40000", out), 2) << out;
  EXPECT_EQ(cvltool(tool + " kerning " + noto + " " + dir + "/x.ttf --set A,nosuchglyph,-5", out), 2) << out;
  EXPECT_EQ(cvltool(tool + " kerning " + noto + " " + dir + "/x.ttf --set-class space,space,-5", out), 1) << out;
  EXPECT_EQ(cvltool(tool + " kerning " + noto + " --set A,V,-5", out), 2) << out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/x.ttf"));
}

// cvltool kerns a kern-table font in its kern table; asked for GPOS, it starts a kern feature
// there and warns that the kern table is now ignored.
TEST(GposKerning, CvltoolWarnsWhenGposKerningHidesTheKernTable) {
  const std::string vera = Font("Vera.ttf");
  if (vera.empty()) return;
  const std::string tool = CVLTOOL_PATH;
  const std::string dir = cvltest::TempDir("gposkern_cli_vera");
  std::string out;
  ASSERT_EQ(cvltool(tool + " kerning " + vera + " " + dir + "/kern.ttf --set A,V,-100", out), 0) << out;
  EXPECT_NE(out.find("to the kern table"), std::string::npos) << out;
  EXPECT_EQ(out.find("warning"), std::string::npos) << out;
  ASSERT_EQ(cvltool(tool + " kerning " + vera + " " + dir + "/gpos.ttf --source GPOS --set A,V,-100", out), 0) << out;
  EXPECT_NE(out.find("warning: GPOS now has a kern feature, so programs that shape text ignore the 1940 pairs of the "
                     "kern table"),
            std::string::npos)
      << out;
  ASSERT_EQ(cvltest::RunPython("from fontTools.ttLib import TTFont\n"
                               "k, g = TTFont('" + dir + "/kern.ttf'), TTFont('" + dir + "/gpos.ttf')\n"
                               "print('GPOS' in k, k['kern'].kernTables[0][('A', 'V')],\n"
                               "      [r.FeatureTag for r in g['GPOS'].table.FeatureList.FeatureRecord])\n",
                               &out),
            0)
      << out;
  EXPECT_EQ(out, "False -100 ['kern']\n");
}

}  // namespace
