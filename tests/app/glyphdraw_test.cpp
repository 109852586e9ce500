// The glyph drawing entry points on the Qt surface, and cvltool render.
#include <gtest/gtest.h>

#include <QImage>

#include "base/errors.h"
#include "base/numeric.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "geometry/pixelcoord.h"
#include "platform/qtdrawingsurface.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// unitsPerEm 1000; glyph 1 empty, 2 a square 0..500 x 0..500, 3 a composite of 2 moved by
// 100 units, 4 a composite containing itself, 5 a square with a counter-clockwise hole.
struct TDrawFont {
  TFTfont Font;
  TDrawFont() {
    auto head = std::make_unique<TFThead>();
    head->unitsPerEm = 1000;
    Font.SetTable(std::move(head));
    Font.SetTable(std::make_unique<TFTglyf>());
    TFTglyf& g = *Font.Table<TFTglyf>();
    g.InsertGlyphEntry(1, TGlyphKind::Empty);
    g.InsertGlyphEntry(2, TGlyphKind::Simple);
    g.SetArrays(2, {{1, 0, 0}, {1, 0, 500}, {1, 500, 500}, {1, 500, 0}}, {3}, {});
    g.InsertGlyphEntry(3, TGlyphKind::Composite);
    TGlyphComponent c = IdentityPlacement();
    c.GlyphIndex = 1;
    c.DX = 100;
    g.Components(3).push_back(c);
    g.InsertGlyphEntry(4, TGlyphKind::Composite);
    c.GlyphIndex = 3;
    g.Components(4).push_back(c);
    g.InsertGlyphEntry(5, TGlyphKind::Simple);
    g.SetArrays(5,
                {{1, 0, 0}, {1, 0, 500}, {1, 500, 500}, {1, 500, 0}, {1, 100, 100}, {1, 400, 100}, {1, 400, 400},
                 {1, 100, 400}},
                {3, 7}, {});
  }
};

int CountDark(const QImage& img, QRect r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) < 128;
  return n;
}

}  // namespace

TEST(GlyphDraw, BitmapScaleBaselineAndPenColour) {
  TDrawFont f;
  TQtBitmap bitmap(100, 100);
  const int ppi = bitmap.Canvas().ScreenPixelsPerInchX();
  ASSERT_EQ(ppi, bitmap.Canvas().ScreenPixelsPerInchY());
  // 72 pt at ppi pixels per inch is ppi pixels per em: the 500-unit square is ppi/2 wide.
  bitmap.Canvas().SetPen({TColor{0, 0, 200}, 1, TPenStyle::None, TPenMode::Copy});
  ASSERT_TRUE(DrawGlyphToBitmap(f.Font, 2, bitmap, 10, 0, -1, 72.0 * 40 / ppi));  // 40 pixels per em
  // 500 units = 20 pixels; baseline at 100 div 2 = 50; the square covers x 10..29, y 30..49.
  const QImage& img = bitmap.Image();
  EXPECT_EQ(CountDark(img, img.rect()), 20 * 20);
  EXPECT_EQ(img.pixel(10, 30), qRgb(0, 0, 200));
  EXPECT_EQ(img.pixel(29, 49), qRgb(0, 0, 200));
  EXPECT_EQ(img.pixel(30, 49), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(29, 50), qRgb(255, 255, 255));
}

TEST(GlyphDraw, CompositeHoleAndClipTop) {
  TDrawFont f;
  TQtBitmap bitmap(100, 100);
  const double size = 72.0 * 40 / bitmap.Canvas().ScreenPixelsPerInchX();
  bitmap.Canvas().SetPen({clBlack, 1, TPenStyle::None, TPenMode::Copy});
  ASSERT_TRUE(DrawGlyphToBitmap(f.Font, 3, bitmap, 10, 0, -1, size));
  EXPECT_EQ(CountDark(bitmap.Image(), QRect(14, 30, 20, 20)), 400) << "moved by 100 units = 4 pixels";
  TQtBitmap holed(100, 100);
  holed.Canvas().SetPen({clBlack, 1, TPenStyle::None, TPenMode::Copy});
  ASSERT_TRUE(DrawGlyphToBitmap(f.Font, 5, holed, 10, 0, -1, size));
  EXPECT_EQ(CountDark(holed.Image(), holed.Image().rect()), 400 - 144) << "the counter-clockwise hole stays open";
  // Clip top 40: inside the clip rectangle the fill is the unclipped one; outside stretches run
  // around the rectangle grown by 5 pixels, so nothing is drawn above row 35 (the font window
  // paints its caption band over the rows between afterwards).
  TQtBitmap clipped(100, 100);
  clipped.Canvas().SetPen({clBlack, 1, TPenStyle::None, TPenMode::Copy});
  ASSERT_TRUE(DrawGlyphToBitmap(f.Font, 2, clipped, 10, 0, 40, size));
  EXPECT_EQ(CountDark(clipped.Image(), QRect(0, 0, 100, 35)), 0);
  EXPECT_EQ(CountDark(clipped.Image(), QRect(0, 41, 100, 59)), 20 * 9);
}

TEST(GlyphDraw, EmptyFailingAndCanvasResults) {
  TDrawFont f;
  TQtBitmap bitmap(60, 60);
  EXPECT_TRUE(DrawGlyphToBitmap(f.Font, 1, bitmap, 5, 0, -1, 20)) << "an empty glyph draws nothing and succeeds";
  EXPECT_FALSE(DrawGlyphToBitmap(f.Font, 4, bitmap, 5, 0, -1, 20)) << "a component cycle is a failure";
  EXPECT_FALSE(DrawGlyphToBitmap(f.Font, 99, bitmap, 5, 0, -1, 20));
  EXPECT_EQ(CountDark(bitmap.Image(), bitmap.Image().rect()), 0);

  TQtBitmap page(200, 200);
  TDrawingSurface& canvas = page.Canvas();
  EXPECT_FALSE(DrawGlyph(f.Font, 1, canvas, {0, 0, 200, 200}, 10, 100, 20)) << "no polygon: false";
  EXPECT_THROW(DrawGlyph(f.Font, 4, canvas, {0, 0, 200, 200}, 10, 100, 20), ECycleError);
  canvas.SetPen({TColor{0, 200, 0}, 1, TPenStyle::None, TPenMode::Copy});
  EXPECT_TRUE(DrawGlyph(f.Font, 2, canvas, {0, 0, 200, 200}, 10, 100, 72.0 * 40 / canvas.ScreenPixelsPerInchX()));
  // Black whatever the pen; baseline at 100 + nearest(2 x size) div 2.
  EXPECT_GT(CountDark(page.Image(), page.Image().rect()), 300);
  const QImage& img = page.Image();
  EXPECT_EQ(img.pixel(15, 100 + int(Nearest(2 * 72.0 * 40 / canvas.ScreenPixelsPerInchX())) / 2 - 5), qRgb(0, 0, 0));
}

TEST(GlyphDraw, FontWithoutUnitsPerEmDrawsNothing) {
  TDrawFont f;
  f.Font.Table<TFThead>()->unitsPerEm = 0;
  TQtBitmap bitmap(60, 60);
  EXPECT_FALSE(DrawGlyphToBitmap(f.Font, 2, bitmap, 5, 0, -1, 20));
  EXPECT_FALSE(DrawGlyph(f.Font, 2, bitmap.Canvas(), {0, 0, 60, 60}, 5, 0, 20));
}

TEST(GlyphDraw, CvltoolRenderWritesASheet) {
  const std::string font = cvltest::SystemFont("DejaVuSans.ttf");
  if (font.empty()) GTEST_FAIL() << "needs fonts-dejavu-core";
  const std::string out = cvltest::TempDir("render_sheet") + "/sheet.png";
  std::string output;
  ASSERT_EQ(cvltest::RunCommand(std::string(CVLTOOL_PATH) + " render '" + font + "' '" + out +
                                    "' --size 30 --glyphs 36-39 2>&1",
                                &output),
            0)
      << output;
  QImage sheet(QString::fromStdString(out));
  ASSERT_FALSE(sheet.isNull());
  EXPECT_EQ(sheet.width(), 4 * 60);  // four cells of 2 x 30 pixels in one row
  // Each cell holds ink of its glyph below the caption band.
  for (int k = 0; k < 4; ++k)
    EXPECT_GT(CountDark(sheet, QRect(k * 60 + 2, 20, 55, sheet.height() - 25)), 40) << "cell " << k;
  EXPECT_NE(cvltest::RunCommand(std::string(CVLTOOL_PATH) + " render '" + font + "' '" + out + "' --glyphs 9-3 2>&1",
                                &output),
            0);
  EXPECT_NE(output.find("cvltool: glyph '9-3': a range A-B needs A <= B"), std::string::npos) << output;
}
