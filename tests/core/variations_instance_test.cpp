// Static instances of variable fonts: cvltool instance against fontTools' instancer with every
// axis pinned, on Inter (one axis, HVAR) and on a fontTools-built font with two axes, avar,
// intermediate regions, inferred deltas, a varied composite, cvar, MVAR and feature variations; the axes and named
// instances as fvar holds them; what the verb refuses.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/hmtx.h"
#include "testsupport.h"
#include "variations/fontvariations.h"
#include "variations_fixture.h"
#include "variations_oracle.h"

using namespace cvl;

namespace {

// Both fields spell one location: Args goes to cvltool on the shell line and PyLocation to
// fontTools and hb-shape. An empty Args pins nothing, so the tool takes every axis default; the
// Inter case pairs it with wght 400.
struct TInstanceCase {
  std::string Args;         // the --axis arguments
  std::string PyLocation;   // the same location for the instancer
};

// Runs cvltool instance for every case and compares each output with fontTools' instance:
// every glyph's own points (simple glyph coordinates, component offsets) within one unit,
// advance widths and left side bearings within one unit, cvt and the varied font metrics
// exact, no variation table left; HarfBuzz shapes text the same with the instance as with
// the variable font at the location; ots-sanitize accepts the instance.
void ExpectInstancesMatchFontTools(const std::string& font, const std::vector<TInstanceCase>& cases,
                                   const std::string& dir, const std::string& text) {
  // Collects one Python tuple literal per case, such as ('…/instance0.ttf', {'wght': 100}),. The
  // trailing comma is legal inside the Python list the script builds.
  std::string pairs;
  for (size_t i = 0; i < cases.size(); ++i) {
    // Each case gets its own file, numbered by its index, so every instance written here survives
    // until the script reads them all.
    const std::string out = dir + "/instance" + std::to_string(i) + ".ttf";
    std::string output;
    // Font and output paths are single-quoted for the shell. Args is appended bare, so several
    // --axis flags split into separate words. The ASSERT only returns from this helper, and the
    // script is then never run.
    ASSERT_EQ(cvltest::RunCommand(std::string(CVLTOOL_PATH) + " instance '" + font + "' '" + out + "' " + cases[i].Args,
                                  &output),
              0)
        << output;
    // The tuple pairs the instance with the location the script shapes the variable font at and
    // hands to the instancer.
    pairs += "('" + out + "', " + cases[i].PyLocation + "),";
  }
  // The script is the oracle helpers, then the FONT, CASES and TEXT assignments, then the checks.
  // TEXT sits inside single quotes, so the sample text must not contain one. When glyph order
  // differs, the script skips that case's per-glyph comparisons, since names would no longer line
  // up.
  std::string script = std::string(cvltest::OracleHelpers()) + "FONT = '" + font + "'\nCASES = [" + pairs +
                       "]\nTEXT = '" + text + "'\n" + R"PY(
import json, subprocess
def shape(path, variations=None):
    command = ['hb-shape', '--output-format=json', path, TEXT]
    if variations:
        command.insert(1, '--variations=' + ','.join('%s=%g' % kv for kv in variations.items()))
    return json.loads(subprocess.run(command, capture_output=True, text=True, check=True).stdout)

bad = []
for out, loc in CASES:
    if subprocess.run(['ots-sanitize', out], capture_output=True).returncode != 0:
        bad.append('%s: ots-sanitize refuses the instance' % loc)
    a, b = shape(FONT, loc), shape(out)
    if [g['g'] for g in a] != [g['g'] for g in b] or any(
            abs(x[k] - y[k]) > 1 for x, y in zip(a, b) for k in ('dx', 'dy', 'ax', 'ay')):
        bad.append('%s: shaped %s, the variable font %s' % (loc, b, a))
    ref = reference(FONT, loc)
    ours = TTFont(out)
    for tag in ('fvar', 'gvar', 'HVAR', 'avar', 'STAT', 'MVAR', 'cvar'):
        if tag in ours: bad.append('%s: %s left' % (loc, tag))
    if ours.getGlyphOrder() != ref.getGlyphOrder():
        bad.append('%s: glyph order differs' % loc)
        continue
    for name in ref.getGlyphOrder():
        k1, p1, e1 = own_points(ref['glyf'], name)
        k2, p2, e2 = own_points(ours['glyf'], name)
        if k1 != k2 or e1 != e2 or not close(p1, p2, 1):
            bad.append('%s %s: %s %s != %s %s' % (loc, name, k2, p2[:6], k1, p1[:6]))
        a1, l1 = ref['hmtx'][name]
        a2, l2 = ours['hmtx'][name]
        if abs(a1 - a2) > 1 or abs(l1 - l2) > 1:
            bad.append('%s %s: hmtx %s != %s' % (loc, name, (a2, l2), (a1, l1)))
    for tag, field in (('OS/2', 'sxHeight'), ('OS/2', 'sTypoAscender'), ('OS/2', 'yStrikeoutSize'),
                       ('post', 'underlinePosition'), ('hhea', 'caretSlopeRise'), ('OS/2', 'usWeightClass'),
                       ('OS/2', 'usWidthClass'), ('post', 'italicAngle')):
        if getattr(ref[tag], field) != getattr(ours[tag], field):
            bad.append('%s: %s %s %s != %s' % (loc, tag, field, getattr(ours[tag], field), getattr(ref[tag], field)))
    if 'cvt ' in ref and list(ref['cvt '].values) != list(ours['cvt '].values):
        bad.append('%s: cvt %s != %s' % (loc, list(ours['cvt '].values), list(ref['cvt '].values)))
print(len(bad), 'differences')
for b in bad[:25]: print(b)
raise SystemExit(1 if bad else 0)
)PY";
  std::string output;
  // The script exits 0 only when it found no difference. On failure the output carries the count
  // and at most 25 of the differences.
  EXPECT_EQ(cvltest::RunPython(script, &output), 0) << output;
}

}  // namespace

TEST(VariableInstance, InterMatchesFontToolsAtEveryAxisEndAndTwoNamedInstances) {
  const std::string inter = cvltest::SystemFont("Inter-roman.var.ttf");
  // A missing font fails the test rather than skipping it, so a machine without the package cannot
  // pass silently.
  if (inter.empty()) GTEST_FAIL() << "Inter-roman.var.ttf is not installed (fonts-inter-variable)";
  const std::string dir = cvltest::TempDir("varinstance-inter");
  // The fifth case uses the --axis=TAG=VALUE spelling, so both forms of the flag are exercised.
  ExpectInstancesMatchFontTools(inter,
                                {{"--axis wght=100", "{'wght': 100}"},
                                 {"", "{'wght': 400}"},
                                 {"--axis wght=900", "{'wght': 900}"},
                                 {"--axis wght=300", "{'wght': 300}"},
                                 {"--axis=wght=700", "{'wght': 700}"}},
                                dir, "AVATAR Tyjo");
}

// The fixture is built fresh in a temporary folder for each test that needs it.
TEST(VariableInstance, TwoAxesWithAvarIntermediatesCompositesCvarMvarAndFeatureVariationsMatchFontTools) {
  const std::string dir = cvltest::TempDir("varinstance-fixture");
  const std::string font = dir + "/fixture.ttf";
  std::string why;
  ASSERT_TRUE(cvltest::BuildVariableFixture(font, &why)) << why;
  // PyLocation names both axes even where Args gives only one. fontTools' instancer keeps any axis
  // left out variable, while the tool pins it at its default (wght 400, wdth 100).
  ExpectInstancesMatchFontTools(font,
                                {{"--axis wght=100", "{'wght': 100, 'wdth': 100}"},
                                 {"--axis wght=900", "{'wght': 900, 'wdth': 100}"},
                                 {"--axis wdth=75", "{'wght': 400, 'wdth': 75}"},
                                 {"--axis wdth=125 --axis wght=400", "{'wght': 400, 'wdth': 125}"},
                                 {"--axis wght=700 --axis wdth=100", "{'wght': 700, 'wdth': 100}"},
                                 {"--axis wght=300 --axis wdth=80", "{'wght': 300, 'wdth': 80}"},
                                 {"--axis wght=650 --axis wdth=110", "{'wght': 650, 'wdth': 110}"},
                                 {"--axis wght=250 --axis wdth=90", "{'wght': 250, 'wdth': 90}"}},
                                dir, "ABCDA");
}

TEST(VariableInstance, AxesAndNamedInstancesAsFvarHoldsThem) {
  const std::string dir = cvltest::TempDir("varinstance-axes");
  const std::string font = dir + "/fixture.ttf";
  std::string why;
  ASSERT_TRUE(cvltest::BuildVariableFixture(font, &why)) << why;
  TRecordingPrompter prompter;
  TFTfont f;
  f.Prompter = &prompter;
  ASSERT_TRUE(f.LoadFromFile(font));
  auto vars = TFontVariations::Of(f);
  ASSERT_TRUE(vars) << vars.Error().Text();
  ASSERT_TRUE(vars->IsVariable());
  ASSERT_EQ(vars->Axes().size(), 2u);
  // Minimum, default and maximum follow the tag, in fvar's axis order.
  EXPECT_EQ(vars->Axes()[0], (TVarAxis{"wght", 100, 400, 900, 0, 256}));
  EXPECT_EQ(vars->Axes()[1], (TVarAxis{"wdth", 75, 100, 125, 0, 257}));
  ASSERT_EQ(vars->NamedInstances().size(), 2u);
  // The second named instance is wght 300, wdth 80, which is also one of the locations compared
  // with fontTools above.
  EXPECT_EQ(vars->NamedInstances()[1].Coordinates, (std::vector<double>{300, 80}));
  EXPECT_TRUE(vars->HasAvar());
  // The fixture has no HVAR, unlike Inter.
  EXPECT_FALSE(vars->HasHvar());

  // Normalization: clamped to the range, avar's map applied (-0.5 -> -0.7 for wght 250),
  // on the F2DOT14 grid.
  struct TCase {
    // User values by tag; axes that are not named stay at their defaults.
    std::vector<TAxisValue> User;
    // Expected normalized coordinates in fvar axis order.
    std::vector<double> Normalized;
  } cases[] = {
      {{}, {0, 0}},
      {{{"wght", 900}}, {1, 0}},
      {{{"wght", 5000}, {"wdth", 0}}, {1, -1}},
      {{{"wght", 250}}, {-0.7, 0}},
      {{{"wght", 650}, {"wdth", 112.5}}, {QuantizeF2Dot14(0.3), 0.5}},
  };
  // Worked numbers: wght 250 is (250−400)/(400−100) = −0.5 before avar. wght 650 is
  // (650−400)/(900−400) = 0.5 before avar and 0.3 after it, snapped to the grid. wdth 112.5 is
  // (112.5−100)/(125−100) = 0.5. wght 5000 clamps to 1 and wdth 0 clamps to −1.
  for (const TCase& c : cases) {
    auto location = vars->LocationOf(c.User);
    ASSERT_TRUE(location);
    ASSERT_EQ(location->size(), 2u);
    // The tolerance is one F2DOT14 step, 1/16384, so only grid rounding may differ.
    for (size_t a = 0; a < 2; ++a) EXPECT_NEAR((*location)[a], c.Normalized[a], 1.0 / 16384);
  }
  // An axis the font lacks is an error, not something ignored. The message quotes the tag and
  // lists the font's own axes in fvar order.
  auto unknown = vars->LocationOf(std::vector<TAxisValue>{{"opsz", 12}});
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.Error().Text().find("'opsz'"), std::string::npos) << unknown.Error().Text();
  EXPECT_NE(unknown.Error().Text().find("wght, wdth"), std::string::npos) << unknown.Error().Text();
}

TEST(VariableInstance, VerbClampsValuesAndRefusesUnknownAxesAndStaticFonts) {
  const std::string dir = cvltest::TempDir("varinstance-verb");
  const std::string font = dir + "/fixture.ttf";
  std::string why;
  ASSERT_TRUE(cvltest::BuildVariableFixture(font, &why)) << why;
  const std::string tool = CVLTOOL_PATH;
  std::string output;
  // 900 is the axis maximum, so this instance is the reference for the clamped one below.
  ASSERT_EQ(cvltest::RunCommand(tool + " instance " + font + " " + dir + "/max.ttf --axis wght=900", &output), 0) << output;
  ASSERT_EQ(cvltest::RunCommand(tool + " instance " + font + " " + dir + "/beyond.ttf --axis wght=5000", &output), 0)
      << output;
  // 5000 clamps to 900, so both files must be byte for byte the same. Any nondeterminism in
  // writing would break this too.
  EXPECT_EQ(cvltest::ReadFileBytes(dir + "/max.ttf"), cvltest::ReadFileBytes(dir + "/beyond.ttf"));

  // Each refusal pairs the arguments after the verb with a fragment the output must contain.
  struct TRefusal {
    std::string Args;
    std::string Message;
  } refusals[] = {
      {font + " " + dir + "/x.ttf --axis opsz=12", "no axis 'opsz'"},
      {font + " " + dir + "/x.ttf --axis wght", "--axis wants TAG=VALUE"},
      {font + " " + dir + "/x.ttf --axis wght=bold", "--axis wants TAG=VALUE"},
      {font, "usage: instance"},
      {dir + "/max.ttf " + dir + "/x.ttf --axis wght=700", "not a variable font"},
  };
  for (const TRefusal& r : refusals) {
    // The exit code must be exactly 1, not just any failure.
    EXPECT_EQ(cvltest::RunCommand(tool + " instance " + r.Args, &output), 1) << r.Args;
    EXPECT_NE(output.find(r.Message), std::string::npos) << r.Args << ": " << output;
  }
}

// The outlines the editor draws at a location (components placed and varied) against
// FreeType's unscaled outlines at the same design coordinates, every glyph of Inter, with
// the advance widths (FreeType takes them from HVAR).
TEST(VariableOutline, DrawnOutlinesMatchFreeTypeAtLocations) {
  const std::string inter = cvltest::SystemFont("Inter-roman.var.ttf");
  if (inter.empty()) GTEST_FAIL() << "Inter-roman.var.ttf is not installed (fonts-inter-variable)";
  TRecordingPrompter prompter;
  TFTfont font;
  font.Prompter = &prompter;
  ASSERT_TRUE(font.LoadFromFile(inter));
  auto vars = TFontVariations::Of(font);
  ASSERT_TRUE(vars) << vars.Error().Text();
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, inter.c_str(), 0, &face), 0);
  for (double wght : {100.0, 530.0, 900.0}) {
    SCOPED_TRACE(wght);
    // FreeType's design coordinates are 16.16 fixed point; wght 530 becomes 530 × 65536 =
    // 34734080.
    FT_Fixed coordinate = FT_Fixed(wght * 65536);
    // Inter has a single axis, so one coordinate is passed.
    ASSERT_EQ(FT_Set_Var_Design_Coordinates(face, 1, &coordinate), 0);
    // The editor side reaches the same location through user values and normalization, so
    // LocationOf is tested against FreeType as well.
    auto location = vars->LocationOf(std::vector<TAxisValue>{{"wght", wght}});
    ASSERT_TRUE(location);
    TVarInstancer at(*vars, *location);
    int differences = 0;
    // Comparison stops after 10 differing glyphs at a location, keeping the failure report short.
    for (uint16_t g = 0; g < font.GlyphCount() && differences < 10; ++g) {
      // Unscaled and unhinted, so FreeType's points are in font units like the editor's.
      ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
      const FT_Outline& ft = face->glyph->outline;
      auto ours = at.Outline(*font.Table<TFTglyf>(), font.Table<TFThmtx>(), g);
      ASSERT_TRUE(ours) << ours.Error().Text();
      // Point and contour counts must match first; only then are points compared within one unit
      // and contour ends exactly.
      bool same = size_t(ft.n_points) == ours->Points.size() && size_t(ft.n_contours) == ours->EndPoints.size();
      for (size_t i = 0; same && i < ours->Points.size(); ++i)
        same = std::fabs(ft.points[i].x - ours->Points[i].X) <= 1 && std::fabs(ft.points[i].y - ours->Points[i].Y) <= 1;
      for (size_t c = 0; same && c < ours->EndPoints.size(); ++c) same = ft.contours[c] == ours->EndPoints[c];
      // FreeType gives a composite that takes a component's metrics that component's
      // advance, even where HVAR varies the two apart (Inter's U+04CD, U+01C2, ...); the
      // editor, like HarfBuzz and fontTools, follows HVAR there.
      bool borrowsMetrics = false;
      // A composite with any component flagged UseMyMetrics has its advance left out of the
      // comparison, for the reason given above.
      if (font.Table<TFTglyf>()->GlyphKind(g + 1) == TGlyphKind::Composite)
        for (const TGlyphComponent& k : font.Table<TFTglyf>()->Components(g + 1)) borrowsMetrics |= k.UseMyMetrics;
      // Points and contours still count for such a glyph; only the advance check is dropped.
      if (!borrowsMetrics) same = same && std::fabs(double(face->glyph->metrics.horiAdvance) - ours->AdvanceWidth) <= 1;
      if (!same) {
        ++differences;
        ADD_FAILURE() << "glyph " << g << ": FreeType " << ft.n_points << " points, advance "
                      << face->glyph->metrics.horiAdvance << "; ours " << ours->Points.size() << ", advance "
                      << ours->AdvanceWidth;
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// Kerning and mark positions of Inter's static instances: HarfBuzz shapes the same text with
// the variable font at the location and with the instance (GPOS values pinned, GDEF's
// variation store dropped), and ots-sanitize accepts the instance.
TEST(VariableInstance, InterPositionsMatchHarfBuzzOnTheVariableFont) {
  const std::string inter = cvltest::SystemFont("Inter-roman.var.ttf");
  if (inter.empty()) GTEST_FAIL() << "Inter-roman.var.ttf is not installed (fonts-inter-variable)";
  const std::string dir = cvltest::TempDir("varinstance-shaping");
  // The letter pairs exercise kerning. The escaped sequences reach hb-shape as the same UTF-8
  // bytes in both runs.
  const std::string text = "AVATAR Tyjo Wa To LT P. y\xc3\xb6\xc3\xbf a\xcc\x81\xcc\xa3 e\xcc\x82\xcc\x83 \xc7\x85 fi 1/2";
  std::string pairs;
  // Both axis ends and one weight between them.
  for (int wght : {100, 650, 900}) {
    const std::string out = dir + "/w" + std::to_string(wght) + ".ttf";
    std::string output;
    ASSERT_EQ(cvltest::RunCommand(std::string(CVLTOOL_PATH) + " instance '" + inter + "' '" + out +
                                      "' --axis wght=" + std::to_string(wght),
                                  &output),
              0)
        << output;
    // Each instance must pass ots-sanitize before its shaping is compared.
    EXPECT_EQ(cvltest::RunCommand("ots-sanitize '" + out + "'", &output), 0) << output;
    std::string variable, instance;
    // The variable font is shaped at the same weight the instance was pinned to, so both runs
    // should give the same positions.
    ASSERT_EQ(cvltest::RunCommand("hb-shape --output-format=json --variations=wght=" + std::to_string(wght) + " '" +
                                      inter + "' '" + text + "'",
                                  &variable),
              0);
    ASSERT_EQ(cvltest::RunCommand("hb-shape --output-format=json '" + out + "' '" + text + "'", &instance), 0);
    // The JSON from each run is embedded in raw triple-quoted strings, so its quotes and
    // backslashes reach Python unchanged.
    pairs += "(" + std::to_string(wght) + ", r'''" + variable + "''', r'''" + instance + "'''),";
  }
  std::string output;
  // For each weight the script compares glyph ids exactly and offsets and advances within one
  // unit. It prints at most 20 differences.
  EXPECT_EQ(cvltest::RunPython("import json\nbad = []\nfor w, a, b in [" + pairs + R"PY(]:
    a, b = json.loads(a), json.loads(b)
    if [g['g'] for g in a] != [g['g'] for g in b]: bad.append('%d: glyphs differ' % w)
    for x, y in zip(a, b):
        if any(abs(x[k] - y[k]) > 1 for k in ('dx', 'dy', 'ax', 'ay')): bad.append('%d: %s != %s' % (w, y, x))
print('\n'.join(bad[:20]))
raise SystemExit(1 if bad else 0)
)PY",
                               &output),
            0)
      << output;
}
