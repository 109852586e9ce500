// The glyph engine against an independent rasteriser: FreeType's monochrome renderer without
// hinting draws the same glyphs at the same pixel size, and the two pictures may differ only
// along the outlines' edges.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>

#include "font/font.h"
#include "font/tables/glyf.h"
#include "geometry/pixelcoord.h"
#include "platform/qtdrawingsurface.h"
#include "glyphmask.h"
#include "testsupport.h"

using namespace cvl;

namespace {

using TMask = cvltest::TGlyphMask;
using cvltest::EdgeDistance;
using cvltest::FreeTypeMask;

// A canvas of 4 em square with the glyph origin one em from the left and the baseline in the
// middle, drawn by the engine at exactly ppem pixels per em.
TMask EngineMask(const TFTfont& font, int n, int ppem, TPenStyle pen, bool& ok) {
  const int size = cvltest::MaskSize(ppem);
  TQtBitmap bitmap(size, size);
  bitmap.Canvas().SetPen({clBlack, 1, pen, TPenMode::Copy});
  const double pointSize = ppem * 72.0 / bitmap.Canvas().ScreenPixelsPerInchX();
  ok = DrawGlyphToBitmap(font, n, bitmap, cvltest::MaskOriginX(ppem), 0, -1, pointSize);
  return cvltest::MaskOfBitmap(bitmap);
}

struct TStats {
  int64_t Differ = 0, Union = 0, OursOnly = 0, TheirsOnly = 0;
  int FarPixels = 0;  // differing pixels more than 2 pixels from FreeType's edge
  int Glyphs = 0;
};

}  // namespace

// The engine's fill against FreeType (monochrome, no hinting) at 12, 24 and 72 pixels per em,
// as the share of differing pixels among the pixels either renderer sets. Measured on about
// 60 glyphs of each font (the largest of the three fonts in brackets): 12 ppem 19-31% (30.5),
// 24 ppem 10-13% (12.8), 72 ppem 3.7-5.6% (5.6), with about as many pixels set by one
// renderer only as by the other (no shift of the whole picture). The engine rounds every point to a whole pixel, so each edge may sit up to
// half a pixel from FreeType's, and FreeType's dropout control keeps thin stems that the
// rounding thins at 12 ppem; both only move pixels along the outline, so the share falls with
// the size like perimeter over area (about 1/ppem) and no differing pixel lies more than
// two pixels from FreeType's edge. The bounds leave a little room above the measured values.
//
// The canvas's pen also outlines the polygons (as the platform's polygon fill does), which only
// adds pixels along the outline: with a solid pen FreeType's pixels must still all be there but
// for the same rounding share, and every extra pixel must lie on the edge.
TEST(RenderOracle, EngineMatchesFreeTypeMonochromeUpToTheEdges) {
  struct { const char* file; const char* package; } fonts[] = {
      {"DejaVuSans.ttf", "fonts-dejavu-core"},
      {"LiberationSerif-Regular.ttf", "fonts-liberation2"},
      {"DroidSansFallbackFull.ttf", "fonts-droid-fallback"},
  };
  struct { int ppem; double bound; } sizes[] = {{12, 0.35}, {24, 0.15}, {72, 0.07}};
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  int fontsTested = 0;
  for (auto& f : fonts) {
    const std::string path = cvltest::SystemFont(f.file);
    if (path.empty()) {
      std::printf("skipped %s: install %s\n", f.file, f.package);
      continue;
    }
    ++fontsTested;
    TFTfont font;
    TRecordingPrompter prompter;
    font.Prompter = &prompter;
    ASSERT_TRUE(font.LoadFromFile(path)) << path;
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
    const TFTglyf& glyf = *font.Table<TFTglyf>();
    // A sample of about 60 outlined glyphs spread over the font, simple and composite.
    std::vector<int> sample;
    const int step = std::max(1, glyf.Count() / 60);
    for (int n = 2; n <= glyf.Count(); n += step) {
      int m = n;
      while (m <= glyf.Count() && glyf.GlyphKind(m) == TGlyphKind::Empty) ++m;
      if (m <= glyf.Count()) sample.push_back(m);
    }
    for (auto& s : sizes) {
      for (TPenStyle pen : {TPenStyle::None, TPenStyle::Solid}) {
        TStats st;
        for (int n : sample) {
          bool ok = false;
          const TMask ours = EngineMask(font, n, s.ppem, pen, ok);
          ASSERT_TRUE(ok) << f.file << " glyph " << n;
          const TMask theirs = FreeTypeMask(face, n - 1, s.ppem);
          ++st.Glyphs;
          for (int y = 0; y < ours.H; ++y)
            for (int x = 0; x < ours.W; ++x) {
              const bool a = ours.At(x, y), b = theirs.At(x, y);
              st.Union += a || b;
              if (a == b) continue;
              ++st.Differ;
              ++(a ? st.OursOnly : st.TheirsOnly);
              if (EdgeDistance(theirs, x, y, 2) > 2) ++st.FarPixels;
            }
        }
        const double share = st.Union ? double(st.Differ) / double(st.Union) : 0.0;
        const double missing = st.Union ? double(st.TheirsOnly) / double(st.Union) : 0.0;
        const char* mode = pen == TPenStyle::None ? "fill" : "fill+pen";
        std::printf("%-28s %-8s %3d ppem: %d glyphs, %lld of %lld pixels differ (%.1f%%; %lld ours only, %lld "
                    "FreeType's only), %d far from an edge\n",
                    f.file, mode, s.ppem, st.Glyphs, (long long)st.Differ, (long long)st.Union, 100.0 * share,
                    (long long)st.OursOnly, (long long)st.TheirsOnly, st.FarPixels);
        if (pen == TPenStyle::None) EXPECT_LE(share, s.bound) << f.file << " at " << s.ppem << " ppem";
        else EXPECT_LE(missing, s.bound) << f.file << " at " << s.ppem << " ppem with the pen";
        EXPECT_EQ(st.FarPixels, 0) << f.file << " " << mode << " at " << s.ppem << " ppem: differences off the edges";
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  if (fontsTested == 0) GTEST_FAIL() << "needs fonts-dejavu-core, fonts-liberation2, fonts-droid-fallback";
}
