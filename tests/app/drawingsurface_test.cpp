#include <gtest/gtest.h>

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QTemporaryDir>

#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "geometry/pixelcoord.h"
#include "platform/qtdrawingsurface.h"
#include "testcell.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// A bitmap painted in a pattern that every inverting test can compare against.
std::vector<uint8_t> Pixels(const TBitmap& b) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < b.Height(); ++y) {
    const uint8_t* row = b.ScanLine(y);
    out.insert(out.end(), row, row + b.Width() * 3);
  }
  return out;
}

void PaintPattern(TQtBitmap& b) {
  for (int32_t y = 0; y < b.Height(); ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int32_t x = 0; x < b.Width(); ++x) {
      row[3 * x] = static_cast<uint8_t>(x * 7 + y);
      row[3 * x + 1] = static_cast<uint8_t>(y * 13);
      row[3 * x + 2] = static_cast<uint8_t>(x ^ y);
    }
  }
}

bool IsBlack(const TBitmap& b, int x, int y) {
  const uint8_t* p = b.ScanLine(y) + 3 * x;
  return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

bool IsWhite(const TBitmap& b, int x, int y) {
  const uint8_t* p = b.ScanLine(y) + 3 * x;
  return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

int CountBlack(const TBitmap& b) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) n += IsBlack(b, x, y);
  return n;
}

TDevicePoint P(int x, int y) { return {x, y}; }

}  // namespace

TEST(DrawingSurface, NewBitmapIsWhite24BitRows) {
  TQtBitmap b(7, 5);
  EXPECT_EQ(b.Width(), 7);
  EXPECT_EQ(b.Height(), 5);
  EXPECT_EQ(b.Image().format(), QImage::Format_RGB888);
  for (uint8_t v : Pixels(b)) ASSERT_EQ(v, 255);
  b.ScanLine(2)[3 * 4 + 0] = 10;  // red of (4, 2)
  TColor c;
  ASSERT_TRUE(b.Canvas().GetPixel(4, 2, c));
  EXPECT_EQ(c, (TColor{10, 255, 255}));
  EXPECT_FALSE(b.Canvas().GetPixel(7, 0, c));
  EXPECT_THROW(b.ScanLine(5), std::out_of_range);
}

// Drawing the same thing twice in inverting mode restores every pixel, whatever the colours.
TEST(DrawingSurface, InvertingPenTwiceRestoresPixels) {
  struct Case {
    const char* name;
    std::function<void(TDrawingSurface&)> draw;
  } cases[] = {
      {"line", [](TDrawingSurface& s) { s.MoveTo(2, 3); s.LineTo(37, 21); }},
      {"polyline", [](TDrawingSurface& s) { s.MoveTo(2, 3); s.LineTo(30, 3); s.LineTo(30, 25); s.LineTo(4, 27); }},
      {"rectangle", [](TDrawingSurface& s) { s.Rectangle({5, 5, 30, 20}); }},
      {"thin rectangle", [](TDrawingSurface& s) { s.Rectangle({5, 5, 6, 20}); }},
      {"ellipse marker", [](TDrawingSurface& s) { s.Ellipse({10, 10, 17, 17}); }},
      {"arc", [](TDrawingSurface& s) { s.Arc({3, 3, 33, 25}, P(40, 14), P(18, 0)); }},
      {"polygon", [](TDrawingSurface& s) { s.Polygon({P(3, 3), P(35, 8), P(12, 28)}); }},
      {"dashed line", [](TDrawingSurface& s) {
         TPen p = s.Pen(); p.Style = TPenStyle::Dash; s.SetPen(p); s.MoveTo(0, 15); s.LineTo(39, 16); }},
      {"wide line", [](TDrawingSurface& s) {
         TPen p = s.Pen(); p.Width = 3; s.SetPen(p); s.MoveTo(4, 4); s.LineTo(30, 25); }},
  };
  for (auto& c : cases) {
    for (TBrushStyle brush : {TBrushStyle::None, TBrushStyle::Solid}) {
      TQtBitmap b(40, 30);
      PaintPattern(b);
      const auto before = Pixels(b);
      TDrawingSurface& s = b.Canvas();
      s.SetPen({TColor{200, 30, 60}, 1, TPenStyle::Solid, TPenMode::Invert});
      s.SetBrush({TColor{10, 200, 90}, brush});
      c.draw(s);
      EXPECT_NE(Pixels(b), before) << c.name << ": the first draw changes the picture";
      s.SetPen({TColor{200, 30, 60}, 1, TPenStyle::Solid, TPenMode::Invert});
      c.draw(s);
      EXPECT_EQ(Pixels(b), before) << c.name << " brush " << int(brush);
    }
  }
}

TEST(DrawingSurface, InvertingLineInvertsColour) {
  TQtBitmap b(10, 3);
  b.Canvas().SetPen({TColor{0, 0, 255}, 1, TPenStyle::Solid, TPenMode::Invert});
  b.Canvas().MoveTo(0, 1);
  b.Canvas().LineTo(9, 1);
  EXPECT_TRUE(IsBlack(b, 0, 1));
  EXPECT_TRUE(IsBlack(b, 8, 1));
  EXPECT_TRUE(IsWhite(b, 9, 1)) << "the end pixel of a line is not drawn";
  EXPECT_TRUE(IsWhite(b, 4, 0));
}

// A rectangle covers its left and top edges but not its right and bottom ones, with or
// without an outline.
TEST(DrawingSurface, RectangleCoversLeftTopNotRightBottom) {
  for (bool pen : {true, false}) {
    TQtBitmap b(20, 20);
    TDrawingSurface& s = b.Canvas();
    s.SetPen({clBlack, 1, pen ? TPenStyle::Solid : TPenStyle::None, TPenMode::Copy});
    s.SetBrush({clBlack, TBrushStyle::Solid});
    s.Rectangle({3, 4, 13, 10});
    EXPECT_EQ(CountBlack(b), 10 * 6) << pen;
    EXPECT_TRUE(IsBlack(b, 3, 4));
    EXPECT_TRUE(IsBlack(b, 12, 9));
    EXPECT_TRUE(IsWhite(b, 13, 9));
    EXPECT_TRUE(IsWhite(b, 12, 10));
    EXPECT_TRUE(IsWhite(b, 2, 4));
    EXPECT_TRUE(IsWhite(b, 3, 3));
  }
  TQtBitmap b(20, 20);
  b.Canvas().SetBrush({clBlack, TBrushStyle::Solid});
  b.Canvas().FillRect({3, 4, 13, 10});
  EXPECT_EQ(CountBlack(b), 60);
}

TEST(DrawingSurface, BrushNoneLeavesInsideUntouched) {
  TQtBitmap b(30, 30);
  PaintPattern(b);
  const auto before = Pixels(b);
  TDrawingSurface& s = b.Canvas();
  s.SetPen({clBlack, 1, TPenStyle::Solid, TPenMode::Copy});
  s.SetBrush({clBlack, TBrushStyle::None});
  s.Rectangle({2, 2, 28, 28});
  s.Ellipse({4, 4, 26, 26});
  auto after = Pixels(b);
  // (15, 15) is inside both shapes.
  EXPECT_EQ(after[(15 * 30 + 15) * 3], before[(15 * 30 + 15) * 3]);
  EXPECT_TRUE(IsBlack(b, 2, 15));
  EXPECT_TRUE(IsBlack(b, 27, 15));
  EXPECT_TRUE(IsBlack(b, 4, 15));
  s.SetBrush({clBlack, TBrushStyle::Solid});
  s.Ellipse({4, 4, 26, 26});
  EXPECT_TRUE(IsBlack(b, 15, 15));
}

// Two contours filled in one call: a counter-clockwise square inside a clockwise one stays
// open under the nonzero rule, and a clockwise one inside a clockwise one is filled.
TEST(DrawingSurface, PolyPolygonAppliesWindingAcrossContours) {
  const std::vector<TDevicePoint> outerCw = {P(2, 2), P(38, 2), P(38, 38), P(2, 38)};  // y down: clockwise on screen
  const std::vector<TDevicePoint> innerCcw = {P(12, 12), P(12, 28), P(28, 28), P(28, 12)};
  const std::vector<TDevicePoint> innerCw = {P(12, 12), P(28, 12), P(28, 28), P(12, 28)};
  struct Case { const char* name; std::vector<TDevicePoint> inner; TFillRule rule; bool holeOpen; } cases[] = {
      {"ccw in cw, nonzero", innerCcw, TFillRule::Winding, true},
      {"cw in cw, nonzero", innerCw, TFillRule::Winding, false},
      {"cw in cw, even-odd", innerCw, TFillRule::Alternate, true},
  };
  for (auto& c : cases) {
    TQtBitmap b(40, 40);
    TDrawingSurface& s = b.Canvas();
    s.SetPen({clBlack, 1, TPenStyle::None, TPenMode::Copy});
    s.SetBrush({clBlack, TBrushStyle::Solid});
    s.SetFillRule(c.rule);
    std::vector<TDevicePoint> pts = outerCw;
    pts.insert(pts.end(), c.inner.begin(), c.inner.end());
    const int32_t sizes[] = {4, 4};
    ASSERT_TRUE(s.PolyPolygon(pts.data(), sizes, 2));
    EXPECT_EQ(IsWhite(b, 20, 20), c.holeOpen) << c.name;
    EXPECT_TRUE(IsBlack(b, 5, 20)) << c.name;
    EXPECT_TRUE(IsWhite(b, 0, 0)) << c.name;
  }
  TQtBitmap b(4, 4);
  const int32_t bad[] = {1};
  const TDevicePoint one[] = {P(1, 1)};
  EXPECT_FALSE(b.Canvas().PolyPolygon(one, bad, 1));
  EXPECT_FALSE(b.Canvas().PolyPolygon(one, bad, 0));
}

TEST(DrawingSurface, PolygonFillCoversPixelCentres) {
  // A 10 x 6 axis-aligned polygon without outline covers exactly 60 pixels: left and top
  // edges in, right and bottom edges out, like a rectangle.
  TQtBitmap b(20, 20);
  TDrawingSurface& s = b.Canvas();
  s.SetPen({clBlack, 1, TPenStyle::None, TPenMode::Copy});
  s.SetBrush({clBlack, TBrushStyle::Solid});
  s.SetFillRule(TFillRule::Winding);
  s.Polygon({P(3, 4), P(13, 4), P(13, 10), P(3, 10)});
  EXPECT_EQ(CountBlack(b), 60);
  EXPECT_TRUE(IsBlack(b, 3, 4));
  EXPECT_TRUE(IsWhite(b, 13, 9));
}

TEST(DrawingSurface, RegionsEvenOddUnionDifferenceEquality) {
  TQtBitmap b(1, 1);
  const TDrawingSurface& s = b.Canvas();
  // One polygon going twice around the square 10..30: even-odd leaves its inside out.
  auto twice = s.CreatePolygonRegion({P(10, 10), P(30, 10), P(30, 30), P(10, 30), P(10, 10), P(30, 10), P(30, 30),
                                      P(10, 30)});
  EXPECT_FALSE(twice->Contains(20, 20));
  // Two overlapping squares traced as one path: the overlap is out.
  auto bowtie = s.CreatePolygonRegion({P(0, 0), P(20, 0), P(20, 20), P(10, 20), P(10, 10), P(30, 10), P(30, 30),
                                       P(0, 30)});
  EXPECT_TRUE(bowtie->Contains(5, 5));
  EXPECT_TRUE(bowtie->Contains(25, 25));

  auto a = s.CreateRectRegion({0, 0, 10, 10});
  auto c = s.CreateRectRegion({5, 0, 15, 10});
  EXPECT_TRUE(a->Contains(0, 0));
  EXPECT_TRUE(a->Contains(9, 9));
  EXPECT_FALSE(a->Contains(10, 9)) << "right edge is outside";
  auto u = a->Clone();
  u->Unite(*c);
  EXPECT_EQ(u->BoundingBox(), (TDeviceRect{0, 0, 15, 10}));
  EXPECT_TRUE(u->Equals(*s.CreateRectRegion({0, 0, 15, 10})));
  EXPECT_FALSE(u->Equals(*a));
  auto d = u->Clone();
  d->Subtract(*c);
  EXPECT_TRUE(d->Equals(*s.CreateRectRegion({0, 0, 5, 10})));
  EXPECT_FALSE(d->Contains(5, 5));
  d->Subtract(*a);
  EXPECT_TRUE(d->IsEmpty());
  EXPECT_EQ(d->BoundingBox(), (TDeviceRect{}));
  // A polygon region equals the rectangle region it traces.
  EXPECT_TRUE(s.CreatePolygonRegion({P(0, 0), P(10, 0), P(10, 10), P(0, 10)})->Equals(*a));
}

TEST(DrawingSurface, TextMeasuresAndDraws) {
  TQtBitmap b(200, 40);
  TDrawingSurface& s = b.Canvas();
  TFontSpec f;
  f.Name = "DejaVu Sans";
  f.Size = 12;
  s.SetFont(f);
  int32_t w1 = s.TextWidth("W"), w5 = s.TextWidth("WWWWW");
  EXPECT_GT(w1, 0);
  EXPECT_GE(w5, 4 * w1);
  int32_t h = s.TextHeight("Wg");
  EXPECT_GT(h, 8);
  f.Bold = true;
  s.SetFont(f);
  EXPECT_TRUE(s.Font().Bold);
  EXPECT_GE(s.TextWidth("WWWWW"), w5);
  s.SetPen({clBlack, 1, TPenStyle::Solid, TPenMode::Copy});
  s.TextOut(10, 5, "Wg");
  // Ink only inside the text's box.
  int inside = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x)
      if (!IsWhite(b, x, y)) (x >= 10 && x < 10 + s.TextWidth("Wg") + 2 && y >= 5 && y < 5 + h ? inside : outside)++;
  EXPECT_GT(inside, 10);
  EXPECT_EQ(outside, 0);
}

TEST(DrawingSurface, BitmapsDrawCopyAndInvert) {
  TQtBitmap src(4, 3);
  src.Canvas().SetBrush({TColor{10, 20, 30}, TBrushStyle::Solid});
  src.Canvas().FillRect({0, 0, 4, 3});
  TQtBitmap dst(10, 10);
  dst.Canvas().Draw(5, 6, src);
  TColor c;
  ASSERT_TRUE(dst.Canvas().GetPixel(5, 6, c));
  EXPECT_EQ(c, (TColor{10, 20, 30}));
  ASSERT_TRUE(dst.Canvas().GetPixel(8, 8, c));
  EXPECT_EQ(c, (TColor{10, 20, 30}));
  EXPECT_TRUE(IsWhite(dst, 4, 6));
  EXPECT_TRUE(IsWhite(dst, 9, 9));

  // Copy within one surface, overlapping.
  dst.Canvas().CopyRect({3, 6, 7, 9}, dst.Canvas(), {5, 6, 9, 9});
  ASSERT_TRUE(dst.Canvas().GetPixel(3, 6, c));
  EXPECT_EQ(c, (TColor{10, 20, 30}));
  // Copy from another surface.
  TQtBitmap other(10, 10);
  other.Canvas().CopyRect({0, 0, 2, 2}, dst.Canvas(), {5, 6, 7, 8});
  ASSERT_TRUE(other.Canvas().GetPixel(1, 1, c));
  EXPECT_EQ(c, (TColor{10, 20, 30}));
  EXPECT_TRUE(IsWhite(other, 2, 2));

  // Inverting a rectangle in place, twice restores.
  PaintPattern(other);
  const auto before = Pixels(other);
  other.Canvas().InvertRect({1, 1, 6, 4});
  const uint8_t* row = other.ScanLine(1);
  EXPECT_EQ(row[3], static_cast<uint8_t>(255 - before[(1 * 10 + 1) * 3]));
  EXPECT_EQ(other.ScanLine(4)[3], before[(4 * 10 + 1) * 3]) << "bottom edge not inverted";
  other.Canvas().InvertRect({1, 1, 6, 4});
  EXPECT_EQ(Pixels(other), before);
}

TEST(DrawingSurface, PixelsSetAndRead) {
  TQtBitmap b(5, 5);
  b.Canvas().SetPixel(2, 3, TColor{1, 2, 3});
  b.Canvas().SetPixel(9, 9, clBlack);  // outside: ignored
  TColor c;
  ASSERT_TRUE(b.Canvas().GetPixel(2, 3, c));
  EXPECT_EQ(c, (TColor{1, 2, 3}));
  EXPECT_EQ(b.ScanLine(3)[6], 1);
}

TEST(DrawingSurface, ResolutionIsTheScreensAlsoForBitmapsAndPrinters) {
  TQtBitmap b(5, 5);
  EXPECT_GT(b.Canvas().ScreenPixelsPerInchX(), 0);
  EXPECT_GT(b.Canvas().ScreenPixelsPerInchY(), 0);
  EXPECT_EQ(b.Canvas().PixelsPerInchX(), b.Canvas().ScreenPixelsPerInchX());
  EXPECT_EQ(b.Canvas().Width(), 5);

  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("page.pdf"));
  printer.setResolution(600);
  QPainter painter(&printer);
  TQtDrawingSurface s(&painter);
  EXPECT_EQ(s.PixelsPerInchX(), 600);
  EXPECT_EQ(s.ScreenPixelsPerInchX(), b.Canvas().ScreenPixelsPerInchX());
  EXPECT_GT(s.Width(), 8 * 600 / 2);  // a page is several inches wide
  TColor c;
  EXPECT_FALSE(s.GetPixel(0, 0, c));
  s.SetBrush({clBlack, TBrushStyle::Solid});
  s.Rectangle({100, 100, 500, 500});
  painter.end();
}

// An outline's pixels inside the image do not depend on whether its lines end inside the
// image (stepped pixel by pixel without checks) or beyond it (each pixel checked): a star
// of long and short lines drawn on a large bitmap and on a small one that cuts most of its
// lines shows the same pixels where the two bitmaps overlap.
TEST(DrawingSurface, LinesCutByTheImageKeepTheirPixels) {
  std::vector<TDevicePoint> star;
  for (int k = 0; k < 23; ++k) {
    const double a = k * 2.0 * 3.14159265358979 * 7 / 23;
    const double r = k % 3 == 0 ? 9 : 47;
    star.push_back(P(50 + int(std::lround(r * std::cos(a))), 50 + int(std::lround(r * std::sin(a)))));
  }
  TQtBitmap large(100, 100), small(57, 61);
  for (TQtBitmap* b : {&large, &small}) {
    b->Canvas().SetPen({clBlack, 1, TPenStyle::Solid, TPenMode::Copy});
    b->Canvas().SetBrush({clBlack, TBrushStyle::None});
    b->Canvas().Polygon(star);
  }
  int set = 0;
  for (int y = 0; y < small.Height(); ++y)
    for (int x = 0; x < small.Width(); ++x) {
      ASSERT_EQ(IsBlack(small, x, y), IsBlack(large, x, y)) << x << "," << y;
      set += IsBlack(small, x, y);
    }
  EXPECT_GT(set, 100);
}

// On 32-bit images painted through a plain painter (the font window's cells) the surface
// fills glyph polygons itself and has Qt draw only their outline. The pixels must be exactly
// those of Qt drawing fill and outline together: checked on every glyph of DejaVu Sans in
// cells at three sizes, one of which cuts the glyphs.
TEST(DrawingSurface, GlyphsOn32BitImagesKeepQtsPixels) {
  const std::string path = cvltest::SystemFont("DejaVuSans.ttf");
  if (path.empty()) GTEST_FAIL() << "DejaVuSans.ttf missing: install fonts-dejavu-core";
  TFTfont font;
  TRecordingPrompter prompter;
  font.Prompter = &prompter;
  ASSERT_TRUE(font.LoadFromFile(path));
  const TFTglyf& glyf = *font.Table<TFTglyf>();
  const cvltest::TTestCell cells[] = {{26, 52, 66, 9, 23, 13}, {72, 144, 158, 32, 38, 13}, {200, 120, 140, -60, 80, 30}};
  int drawn = 0;
  for (const cvltest::TTestCell& cell : cells) {
    for (int n = 1; n <= glyf.Count(); ++n) {
      TPixelCoordinates e = cvltest::CellEngine(font, cell, &prompter);
      PlaceGlyph(glyf, n, e, IdentityPlacement());
      const TPolygonSet set = e.BuildPolygons();
      if (set.PolygonCount == 0) continue;
      ++drawn;
      QImage ours(cell.Width, cell.Height, QImage::Format_RGB32), qts(cell.Width, cell.Height, QImage::Format_RGB32);
      ours.fill(Qt::white);
      qts.fill(Qt::white);
      {
        QPainter painter(&ours);
        TQtDrawingSurface surface(&painter);
        surface.SetPen({clBlack, 1, TPenStyle::Solid, TPenMode::Copy});
        ASSERT_TRUE(e.Fill(surface, clBlack));
      }
      {
        QPainter painter(&qts);
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(Qt::black);
        QPainterPath outline;
        outline.setFillRule(Qt::WindingFill);
        int at = 0;
        for (int k = 0; k < set.PolygonCount; ++k) {
          QPolygon polygon;
          for (int i = 0; i < set.Sizes[k]; ++i) polygon << QPoint(set.Points[at + i].X, set.Points[at + i].Y);
          at += set.Sizes[k];
          if (set.PolygonCount == 1) painter.drawPolygon(polygon, Qt::WindingFill);
          outline.addPolygon(QPolygonF(polygon));
          outline.closeSubpath();
        }
        if (set.PolygonCount > 1) painter.drawPath(outline);
      }
      ASSERT_EQ(ours, qts) << "glyph " << n << " at " << cell.PointSize << " pt";
    }
  }
  EXPECT_GT(drawn, 15000);
}

// Polygons on 24-bit bitmaps are drawn by the surface itself (the glyph hot path). The fill
// must cover exactly the pixels Qt's own raster engine covers on other images; the one-pixel
// outline is stepped by the classic line algorithm, which may choose the other of two
// neighbouring pixels where a line passes between them.
TEST(DrawingSurface, DirectPolygonsMatchQtsRasterEngine) {
  const std::vector<std::vector<TDevicePoint>> shapes = {
      {P(3, 2), P(57, 9), P(31, 44), P(-6, 30)},
      {P(10, 10), P(50, 12), P(12, 50), P(48, 47)},                    // self-crossing
      {P(30, -20), P(75, 30), P(30, 80), P(-15, 30)},                  // beyond every side
      {P(5, 5), P(55, 5), P(55, 55), P(5, 55), P(20, 20), P(20, 40), P(40, 40), P(40, 20)},
  };
  for (TFillRule rule : {TFillRule::Winding, TFillRule::Alternate}) {
    for (TPenStyle pen : {TPenStyle::None, TPenStyle::Solid}) {
      for (size_t i = 0; i < shapes.size(); ++i) {
        TQtBitmap direct(60, 60);
        QImage viaQt(60, 60, QImage::Format_RGB32);
        viaQt.fill(Qt::white);
        {
          TQtDrawingSurface qt(&viaQt);
          for (TDrawingSurface* s : {static_cast<TDrawingSurface*>(&direct.Canvas()), static_cast<TDrawingSurface*>(&qt)}) {
            s->SetPen({clBlack, 1, pen, TPenMode::Copy});
            s->SetBrush({clBlack, TBrushStyle::Solid});
            s->SetFillRule(rule);
            if (i == 3) {
              const int32_t sizes[] = {4, 4};
              s->PolyPolygon(shapes[i].data(), sizes, 2);
            } else {
              s->Polygon(shapes[i]);
            }
          }
        }
        auto qtBlack = [&](int x, int y) {
          return x >= 0 && y >= 0 && x < 60 && y < 60 && qGray(viaQt.pixel(x, y)) < 128;
        };
        int differ = 0, apart = 0;
        for (int y = 0; y < 60; ++y)
          for (int x = 0; x < 60; ++x) {
            if (IsBlack(direct, x, y) == qtBlack(x, y)) continue;
            ++differ;
            // The other choice of a line pixel: Qt has a pixel of its line right next to it.
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) near = near || (qtBlack(x + dx, y + dy) && (dx || dy));
            apart += !near;
          }
        if (pen == TPenStyle::None) {
          EXPECT_EQ(differ, 0) << "shape " << i << " rule " << int(rule);
        }
        EXPECT_EQ(apart, 0) << "shape " << i << " rule " << int(rule) << " pen " << int(pen);
      }
    }
  }
}
