// Autohinting through ttfautohint: the hinted font renders with its hints in FreeType, passes
// ots-sanitize, keeps every table the hinter has no business with, and one undo gives the
// font back byte for byte.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/settingsstore.h"
#include "font/autohint.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/maxp.h"
#include "testsupport.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

std::string Tool() { return std::string("'") + CVLTOOL_PATH + "'"; }

// What FreeType makes of a font at 9 to 16 ppem with its hints, in monochrome.
struct TRenderReport {
  int Glyphs = 0;
  int Errors = 0;              // loads or renders that failed
  std::string FirstError;
  int DifferFromUnhinted = 0;  // glyphs whose hinted bitmap differs from the unhinted one at some size
  bool GlyphDiffers = false;   // the same for the glyph asked about
};

std::vector<unsigned char> MonoBitmap(FT_Face face, unsigned glyph, FT_Int32 flags, FT_Error& error) {
  error = FT_Load_Glyph(face, glyph, flags | FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME);
  if (error) return {};
  const FT_Bitmap& b = face->glyph->bitmap;
  std::vector<unsigned char> bits = {static_cast<unsigned char>(face->glyph->bitmap_left & 0xff),
                                     static_cast<unsigned char>(face->glyph->bitmap_top & 0xff),
                                     static_cast<unsigned char>(b.width & 0xff), static_cast<unsigned char>(b.rows & 0xff)};
  for (unsigned row = 0; row < b.rows; ++row)
    for (unsigned i = 0; i < (b.width + 7) / 8; ++i) bits.push_back(b.buffer[int(row) * b.pitch + int(i)]);
  return bits;
}

TRenderReport RenderWithHints(const std::string& path, int askedGlyph = -1) {
  TRenderReport r;
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return r;
  FT_Face face;
  if (FT_New_Face(lib, path.c_str(), 0, &face) == 0) {
    r.Glyphs = int(face->num_glyphs);
    std::vector<bool> differs(size_t(face->num_glyphs), false);
    for (FT_UInt ppem = 9; ppem <= 16; ++ppem) {
      FT_Set_Pixel_Sizes(face, 0, ppem);
      for (FT_UInt g = 0; g < FT_UInt(face->num_glyphs); ++g) {
        FT_Error error = 0;
        // The font's own instructions, never FreeType's autohinter.
        const auto hinted = MonoBitmap(face, g, FT_LOAD_NO_AUTOHINT, error);
        if (error) {
          if (r.Errors++ == 0)
            r.FirstError = "glyph " + std::to_string(g) + " at " + std::to_string(ppem) + " ppem: error " + std::to_string(error);
          continue;
        }
        const auto plain = MonoBitmap(face, g, FT_LOAD_NO_HINTING, error);
        if (!error && plain != hinted) differs[g] = true;
      }
    }
    for (size_t g = 0; g < differs.size(); ++g) {
      if (differs[g]) ++r.DifferFromUnhinted;
      if (int(g) == askedGlyph) r.GlyphDiffers = differs[g];
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return r;
}

// fontTools compares the hinted font with the one it was made from: the tables added,
// dropped and changed (by bytes) outside the ones hinting writes, the glyphs whose outlines
// or components differ, and how many glyphs with contours have no instructions.
std::string CompareWithFontTools(const std::string& before, const std::string& after) {
  std::string out;
  const int rc = cvltest::RunPython(R"(
from fontTools.ttLib import TTFont
a, b = TTFont(")" + before + R"("), TTFont(")" + after + R"(")
hinting = {"glyf", "loca", "head", "maxp", "gasp", "fpgm", "prep", "cvt ", "hdmx", "LTSH", "VDMX", "DSIG"}
ta, tb = set(a.reader.keys()), set(b.reader.keys())
print("added", sorted(tb - ta - hinting))
print("dropped", sorted(ta - tb - hinting))
print("changed", sorted(t for t in ta & tb - hinting if a.reader[t] != b.reader[t]))
ha, hb = a["head"], b["head"]
print("head", [f for f in ("unitsPerEm", "xMin", "yMin", "xMax", "yMax", "macStyle", "fontRevision", "indexToLocFormat")
               if getattr(ha, f) != getattr(hb, f)])
ga, gb = a["glyf"], b["glyf"]
outlines = 0
for name in a.getGlyphOrder():
    x, y = ga[name], gb[name]
    if x.numberOfContours != y.numberOfContours:
        outlines += 1
    elif x.numberOfContours > 0:
        cx, ex, fx = x.getCoordinates(ga)
        cy, ey, fy = y.getCoordinates(gb)
        if list(cx) != list(cy) or ex != ey or [f & 1 for f in fx] != [f & 1 for f in fy]:
            outlines += 1
    elif x.isComposite():
        if [c.glyphName for c in x.components] != [c.glyphName for c in y.components if c.glyphName != ".ttfautohint"]:
            outlines += 1
print("outlines", outlines)
print("uninstructed", sum(1 for n in b.getGlyphOrder() if gb[n].numberOfContours > 0 and not (hasattr(gb[n], "program") and len(gb[n].program.getBytecode()))))
for prog in ("fpgm", "prep", "cvt "):
    print(prog, prog in b and len(b.reader[prog]) > 0)
)",
                                    &out);
  return rc == 0 ? out : "python failed: " + out;
}

// The glyph index of a glyph name, through fontTools.
int GlyphIndex(const std::string& path, const std::string& name) {
  std::string out;
  if (cvltest::RunPython("from fontTools.ttLib import TTFont\nprint(TTFont('" + path + "').getGlyphID('" + name + "'))",
                         &out) != 0)
    return -1;
  return std::stoi(out);
}

TEST(Autohint, HintedFontsRenderWithTheirHintsAndKeepEverythingElse) {
  const std::string dejavu = cvltest::SystemFont("DejaVuSans.ttf");
  const std::string vera = cvltest::SystemFont("Vera.ttf");
  if (dejavu.empty() || vera.empty()) GTEST_FAIL() << "fonts-dejavu-core or ttf-bitstream-vera missing";
  const std::string dir = cvltest::TempDir("autohint_fonts");
  std::string log;

  // An edited font: moving the contours of "a" drops its instructions, as every outline edit does.
  const std::string edited = dir + "/vera-edited.ttf";
  ASSERT_EQ(cvltest::RunCommand(Tool() + " contours '" + vera + "' '" + edited + "' --glyph a --move 37,-12", &log), 0)
      << log;
  const int a = GlyphIndex(edited, "a");
  ASSERT_GT(a, 0);

  struct TCase {
    std::string Name, Source, Options;
    int AskedGlyph;
  };
  const std::vector<TCase> cases = {
      {"DejaVu Sans", dejavu, "", -1},
      {"Vera edited by cvltool", edited, "", a},
      {"Vera edited, composites hinted", edited, "--hint-composites --gray-stems strong --fallback-script latn", a},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string out = dir + "/hinted" + std::to_string(++n) + ".ttf";
    ASSERT_EQ(cvltest::RunCommand(Tool() + " autohint '" + c.Source + "' '" + out + "' " + c.Options, &log), 0) << log;
    EXPECT_NE(log.find("hinted by ttfautohint"), std::string::npos) << log;

    const TRenderReport hinted = RenderWithHints(out, c.AskedGlyph);
    EXPECT_GT(hinted.Glyphs, 0);
    EXPECT_EQ(hinted.Errors, 0) << hinted.FirstError;
    // The hints move pixels: most glyphs with an outline look different from the unhinted ones.
    EXPECT_GT(hinted.DifferFromUnhinted, hinted.Glyphs / 2);
    if (c.AskedGlyph >= 0) {
      EXPECT_TRUE(hinted.GlyphDiffers) << "the edited glyph is not hinted";
      EXPECT_FALSE(RenderWithHints(c.Source, c.AskedGlyph).GlyphDiffers) << "the edited glyph was hinted before";
    }

    EXPECT_EQ(cvltest::RunCommand("ots-sanitize '" + out + "' >/dev/null 2>&1", &log), 0) << log;
    const std::string diff = CompareWithFontTools(c.Source, out);
    // hmtx and post gain the hinter's extra glyph when composites are hinted; nothing else
    // outside the hinting tables changes, nor any outline.
    const bool extraGlyph = c.Options.find("--hint-composites") != std::string::npos;
    const std::string changed = extraGlyph ? "changed ['hmtx', 'post']" : "changed []";
    EXPECT_NE(diff.find("added []\ndropped []\n" + changed + "\nhead []\noutlines 0\nuninstructed 0\nfpgm True\nprep True\ncvt  True"),
              std::string::npos)
        << diff;
  }
}

// Vera (268 glyphs, with hdmx and its own hints) in memory.
std::unique_ptr<TFTfont> LoadVera() {
  auto font = std::make_unique<TFTfont>();
  const std::string vera = cvltest::SystemFont("Vera.ttf");
  if (vera.empty() || !font->LoadFromFile(vera)) return nullptr;
  return font;
}

TEST(Autohint, OneUndoStepGivesTheOriginalBytesAndRedoTheHintedOnes) {
  for (bool composites : {false, true}) {
    SCOPED_TRACE(composites ? "hint composites" : "components' hints");
    auto font = LoadVera();
    ASSERT_TRUE(font) << "ttf-bitstream-vera missing";
    // An edited glyph without instructions, as the editor leaves it.
    ASSERT_TRUE(font->Table<TFTglyf>()->ClearInstructions(69));
    EXPECT_EQ(GlyphsWithoutHints(*font), std::vector<int>{69});
    const TBytes original = font->BuildFileImage();
    const int glyphs = font->GlyphCount();

    TAutohintOptions options;
    options.HintComposites = composites;
    int calls = 0, total = 0;
    const auto error = AutohintFont(*font, options, [&](int done, int all) {
      ++calls;
      total = all;
      EXPECT_LE(done, all);
      return true;
    });
    ASSERT_FALSE(error) << error->Text();
    EXPECT_GT(calls, 0);
    EXPECT_EQ(total, glyphs);
    EXPECT_EQ(font->GlyphCount(), glyphs + (composites ? 1 : 0));
    EXPECT_TRUE(GlyphsWithoutHints(*font).empty());
    EXPECT_FALSE(font->Has("hdmx"));  // device widths of the old hints do not hold for the new ones
    const TBytes hinted = font->BuildFileImage();
    EXPECT_NE(hinted, original);

    ASSERT_EQ(font->UndoEngine->Position(), 1);
    EXPECT_EQ(font->UndoEngine->UndoName(), "Autohint");
    ASSERT_TRUE(font->UndoEngine->Undo());
    EXPECT_EQ(font->BuildFileImage(), original);
    ASSERT_TRUE(font->UndoEngine->Redo());
    EXPECT_EQ(font->BuildFileImage(), hinted);

    // Hinting the hinted font again (after more edits) works and is a step of its own.
    font->Table<TFTglyf>()->ClearInstructions(40);
    ASSERT_FALSE(AutohintFont(*font, options)) << "a second autohint was refused";
    EXPECT_EQ(font->GlyphCount(), glyphs + (composites ? 1 : 0));
    EXPECT_TRUE(GlyphsWithoutHints(*font).empty());
  }
}

TEST(Autohint, FailuresLeaveTheFontAsItWasAndSayWhy) {
  auto font = LoadVera();
  ASSERT_TRUE(font) << "ttf-bitstream-vera missing";
  const TBytes original = font->BuildFileImage();

  // Cancelled from the progress report.
  int calls = 0;
  auto error = AutohintFont(*font, {}, [&](int, int) { return ++calls < 20; });
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->Canceled);
  EXPECT_EQ(calls, 20);
  EXPECT_EQ(error->Text(), "Autohint was cancelled; the font is unchanged.");

  // Options the hinter would refuse are caught before it runs.
  struct TBad {
    std::function<void(TAutohintOptions&)> Set;
    const char* Says;
  };
  const std::vector<TBad> bad = {
      {[](TAutohintOptions& o) { o.HintingRangeMin = 1; }, "smallest hinted size"},
      {[](TAutohintOptions& o) { o.HintingRangeMax = 7; }, "must not be smaller"},
      {[](TAutohintOptions& o) { o.IncreaseXHeight = 4; }, "x-height increase"},
      {[](TAutohintOptions& o) { o.FallbackScript = "klng"; }, "not a script the hinter knows"},
  };
  for (const TBad& b : bad) {
    TAutohintOptions o;
    b.Set(o);
    error = AutohintFont(*font, o);
    ASSERT_TRUE(error);
    EXPECT_NE(error->Text().find(b.Says), std::string::npos) << error->Text();
  }
  EXPECT_FALSE(font->UndoEngine->CanUndo());
  EXPECT_EQ(font->BuildFileImage(), original);
}

TEST(Autohint, CommandLineRefusesWhatTheWindowWouldAsk) {
  const std::string vera = cvltest::SystemFont("Vera.ttf");
  if (vera.empty()) GTEST_FAIL() << "ttf-bitstream-vera missing";
  const std::string dir = cvltest::TempDir("autohint_cli");
  std::string log;

  // A font whose embedding bits forbid changes (fsType 2, restricted licence).
  const std::string restricted = dir + "/restricted.ttf";
  ASSERT_EQ(cvltest::RunPython("from fontTools.ttLib import TTFont\nf = TTFont('" + vera +
                                   "')\nf['OS/2'].fsType = 2\nf.save('" + restricted + "')",
                               &log),
            0)
      << log;
  const std::string out = dir + "/out.ttf";
  EXPECT_EQ(cvltest::RunCommand(Tool() + " autohint '" + restricted + "' '" + out + "'", &log), 1);
  EXPECT_NE(log.find("embedding bits"), std::string::npos) << log;
  EXPECT_NE(log.find("legal permission"), std::string::npos) << log;  // the hinter's own words
  EXPECT_EQ(cvltest::RunCommand("test -e '" + out + "'"), 1) << "a refused autohint wrote a file";
  EXPECT_EQ(cvltest::RunCommand(Tool() + " autohint '" + restricted + "' '" + out + "' --ignore-restrictions", &log), 0)
      << log;

  // The output exists now: replacing it is a question.
  EXPECT_EQ(cvltest::RunCommand(Tool() + " autohint '" + vera + "' '" + out + "'", &log), 1);
  EXPECT_NE(log.find("Replace it?"), std::string::npos) << log;
  EXPECT_EQ(cvltest::RunCommand(Tool() + " autohint '" + vera + "' '" + out + "' --yes", &log), 0) << log;

  // Wrong command lines.
  for (const char* args : {"", "--gray-stems bold", "--hinting-range-min x", "--hinting-range-max 4", "--frobnicate"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(cvltest::RunCommand(Tool() + " autohint '" + vera + "' '" + dir + "/other.ttf' " + args, &log),
              *args ? 2 : 0)
        << log;
  }
}

TEST(Autohint, TheDialogsOptionsAreRememberedAndBadStoredValuesFallBack) {
  TMemorySettingsStore store;
  const TAutohintOptions defaults;
  TAutohintOptions read = ReadAutohintOptions(store);
  EXPECT_EQ(read.HintingRangeMin, defaults.HintingRangeMin);
  EXPECT_TRUE(ReadFlagUnhintedGlyphs(store));

  TAutohintOptions chosen;
  chosen.HintingRangeMin = 11;
  chosen.HintingRangeMax = 33;
  chosen.IncreaseXHeight = 0;
  chosen.GrayscaleStems = TStemWidthMode::Natural;
  chosen.GdiClearTypeStems = TStemWidthMode::Quantized;
  chosen.DirectWriteStems = TStemWidthMode::Strong;
  chosen.FallbackScript = "cyrl";
  chosen.HintComposites = true;
  chosen.SymbolFont = true;
  WriteAutohintOptions(store, chosen);
  WriteFlagUnhintedGlyphs(store, false);
  read = ReadAutohintOptions(store);
  EXPECT_EQ(read.HintingRangeMin, 11);
  EXPECT_EQ(read.HintingRangeMax, 33);
  EXPECT_EQ(read.IncreaseXHeight, 0);
  EXPECT_EQ(read.GrayscaleStems, TStemWidthMode::Natural);
  EXPECT_EQ(read.GdiClearTypeStems, TStemWidthMode::Quantized);
  EXPECT_EQ(read.DirectWriteStems, TStemWidthMode::Strong);
  EXPECT_EQ(read.FallbackScript, "cyrl");
  EXPECT_TRUE(read.HintComposites);
  EXPECT_TRUE(read.SymbolFont);
  EXPECT_FALSE(ReadFlagUnhintedGlyphs(store));

  // Values a hand-edited settings file may hold.
  store.WriteInteger(AutohintSettingsSection, "HintingRangeMin", 40);  // above the stored maximum 33
  store.WriteInteger(AutohintSettingsSection, "IncreaseXHeight", 3);
  store.WriteInteger(AutohintSettingsSection, "GrayscaleStems", 7);
  store.WriteString(AutohintSettingsSection, "FallbackScript", "Latin");
  store.WriteString(AutohintSettingsSection, "HintComposites", "yes");
  read = ReadAutohintOptions(store);
  EXPECT_EQ(read.HintingRangeMin, defaults.HintingRangeMin);
  EXPECT_EQ(read.HintingRangeMax, defaults.HintingRangeMax);
  EXPECT_EQ(read.IncreaseXHeight, defaults.IncreaseXHeight);
  EXPECT_EQ(read.GrayscaleStems, defaults.GrayscaleStems);
  EXPECT_EQ(read.FallbackScript, "none");
  EXPECT_FALSE(read.HintComposites);
  EXPECT_TRUE(AutohintOptionsProblem(read).empty());
}

}  // namespace
