// The bitmap tracer: each stage on small pictures with known answers, the stop requests, the
// placement in font units, and the traced outlines rendered back by FreeType (nonzero rule)
// against the picture they came from; cvltool trace checked with fontTools.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "font/font.h"
#include "base/numeric.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "geometry/glyphoperations.h"
#include "testsupport.h"
#include "tracing/bitmaptocontours.h"

using namespace cvl;

namespace {

constexpr uint32_t Black = 0x000000, White = 0xFFFFFF;

// ---- Pictures -----------------------------------------------------------------------------

TTraceImage Blank(int w, int h, uint32_t paper = White) { return TTraceImage(w, h, paper); }

void FillRect(TTraceImage& img, int x0, int y0, int x1, int y1, uint32_t ink = Black) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) img.SetPixel(x, y, ink);
}

// Pixels whose centre lies within radius r of (cx, cy) (and outside inner, for a ring).
void FillDisk(TTraceImage& img, double cx, double cy, double r, double inner = -1, uint32_t ink = Black) {
  for (int y = 0; y < img.Height; ++y)
    for (int x = 0; x < img.Width; ++x) {
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      if (d <= r && d > inner) img.SetPixel(x, y, ink);
    }
}

void FillTriangle(TTraceImage& img, double ax, double ay, double bx, double by, double cx, double cy) {
  auto side = [](double px, double py, double qx, double qy, double x, double y) {
    return (qx - px) * (y - py) - (qy - py) * (x - px);
  };
  for (int y = 0; y < img.Height; ++y)
    for (int x = 0; x < img.Width; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double s1 = side(ax, ay, bx, by, px, py), s2 = side(bx, by, cx, cy, px, py), s3 = side(cx, cy, ax, ay, px, py);
      if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0)) img.SetPixel(x, y, Black);
    }
}

int InkCount(const TTraceImage& img) {
  return static_cast<int>(std::count(img.Pixels.begin(), img.Pixels.end(), Black));
}

// ---- Running stages -----------------------------------------------------------------------

TTraceParameters Plain() {
  TTraceParameters p;
  p.MinimumPoints = 1;
  p.Multiplier = 1;
  return p;
}

// Stages 1 to 5 (and 6, 7 as the parameters say): the pixel contours.
TContourList PixelContours(const TTraceImage& img, const TTraceParameters& params) {
  TBitmapToContours t;
  t.Source = &img;
  t.Params = params;
  TDynamicArray cells(img.Width, img.Height);
  t.AnalyzeImage(cells);
  TBitmapToContours::AddBorders(cells);
  TBitmapToContours::ErodeOrDilate(cells, params.FilterPasses);
  TBitmapToContours::MarkCorners(cells, params.IncludeDiagonals);
  TContourList out;
  TBitmapToContours::TraceContours(cells, params.IncludeDiagonals, params.MinimumPoints, out);
  if (params.RemoveKnees) TBitmapToContours::RemoveKnees(out);
  TBitmapToContours::RemoveSmallContours(out, params.MinimumPoints);
  return out;
}

std::string PointsText(const tracing::TScreenTrueTypePointList& list) {
  std::ostringstream s;
  for (int i = 0; i < list.Count(); ++i) s << (i ? " " : "") << "(" << list[i].X << "," << list[i].Y << ")";
  return s.str();
}

// The whole pipeline; the result OnDone received (empty when it was not called).
struct TRun {
  bool Done = false;
  std::vector<std::vector<tracing::TScreenTrueTypePoint>> Contours;
  std::vector<std::pair<std::string, int>> Reports;
};

TRun Trace(const TTraceImage& img, const TTraceParameters& params,
           std::function<void(TBitmapToContours&, const std::string&)> onReport = {}) {
  TRun run;
  TBitmapToContours t;
  t.Source = &img;
  t.Params = params;
  t.OnProgress = [&](const std::string& text, int pos) {
    run.Reports.push_back({text, pos});
    if (onReport) onReport(t, text);
  };
  t.OnDone = [&](TBitmapToContours&, TContourList& result) {
    run.Done = true;
    for (auto& l : result.Items()) run.Contours.push_back(l.Points());
  };
  t.Execute();
  return run;
}

double TwiceArea(const std::vector<tracing::TScreenTrueTypePoint>& c) {
  double a = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    const auto& p = c[i];
    const auto& q = c[(i + 1) % c.size()];
    a += double(p.X) * q.Y - double(q.X) * p.Y;
  }
  return a;
}

// ---- FreeType as the renderer -------------------------------------------------------------

struct TFreeType {
  FT_Library Lib = nullptr;
  TFreeType() { FT_Init_FreeType(&Lib); }
  ~TFreeType() { FT_Done_FreeType(Lib); }
};

struct TOutlinePoint {
  double X, Y;
  bool On;
};
using TOutline = std::vector<std::vector<TOutlinePoint>>;

TOutline FromTrace(const std::vector<std::vector<tracing::TScreenTrueTypePoint>>& contours) {
  TOutline o;
  for (auto& c : contours) {
    o.emplace_back();
    for (auto& p : c) o.back().push_back({double(p.X), double(p.Y), p.Kind == TracePointOnCurve});
  }
  return o;
}

// Builds a FreeType outline (font units taken as pixels, shifted by dx, dy) and calls use.
template <typename F>
auto WithOutline(const TOutline& outline, double dx, double dy, bool evenOdd, F use) {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> ends;
  for (auto& c : outline) {
    for (auto& p : c) {
      points.push_back({FT_Pos(std::lround((p.X + dx) * 64)), FT_Pos(std::lround((p.Y + dy) * 64))});
      tags.push_back(p.On ? FT_CURVE_TAG_ON : FT_CURVE_TAG_CONIC);
    }
    ends.push_back(static_cast<short>(points.size() - 1));
  }
  FT_Outline o{};
  o.n_points = static_cast<short>(points.size());
  o.n_contours = static_cast<short>(ends.size());
  o.points = points.data();
  o.tags = tags.data();
  o.contours = ends.data();
  o.flags = evenOdd ? FT_OUTLINE_EVEN_ODD_FILL : FT_OUTLINE_NONE;
  return use(o);
}

// Renders an outline into a w x h picture: pixel (x, y) of the picture covers x..x+1 and
// (h-1-y)..(h-y) of the shifted outline. Ink where the coverage is at least half.
TTraceImage Render(const TOutline& outline, int w, int h, double dx, double dy, bool evenOdd = false) {
  TFreeType ft;
  std::vector<unsigned char> buffer(static_cast<size_t>(w) * h, 0);
  FT_Bitmap bitmap{};
  bitmap.rows = static_cast<unsigned>(h);
  bitmap.width = static_cast<unsigned>(w);
  bitmap.pitch = w;
  bitmap.buffer = buffer.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  WithOutline(outline, dx, dy, evenOdd, [&](FT_Outline& o) { return FT_Outline_Get_Bitmap(ft.Lib, &o, &bitmap); });
  TTraceImage img = Blank(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (buffer[static_cast<size_t>(y) * w + x] >= 128) img.SetPixel(x, y, Black);
  return img;
}

FT_Orientation Orientation(const TOutline& outline) {
  TFreeType ft;
  return WithOutline(outline, 0, 0, false, [](FT_Outline& o) { return FT_Outline_Get_Orientation(&o); });
}

// Traced with multiplier 1 and the image as the box, anchored left-top: a pixel corner
// (cx, cy) lands at (cx, 1 - cy). This shift puts pixel (x, y) back on picture pixel (x, y).
constexpr double BackDx = 1.0;
double BackDy(int h) { return h - 2.0; }

TTraceParameters ForRenderBack() {
  TTraceParameters p = TTraceParameters::ImportDialogDefaults();
  p.BoundToContours = false;
  p.Anchor = 0;
  p.Multiplier = 1;
  return p;
}

int Difference(const TTraceImage& a, const TTraceImage& b) {
  int n = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i) n += (a.Pixels[i] == Black) != (b.Pixels[i] == Black);
  return n;
}

// A glyph of a real font drawn by FreeType at pixelSize, black on white with a margin.
TTraceImage GlyphPicture(const std::string& fontPath, unsigned long charCode, int pixelSize) {
  TFreeType ft;
  FT_Face face = nullptr;
  if (FT_New_Face(ft.Lib, fontPath.c_str(), 0, &face)) return {};
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
  if (FT_Load_Char(face, charCode, FT_LOAD_RENDER | FT_LOAD_NO_HINTING)) {
    FT_Done_Face(face);
    return {};
  }
  const FT_Bitmap& bm = face->glyph->bitmap;
  const int margin = 4;
  TTraceImage img = Blank(static_cast<int>(bm.width) + 2 * margin, static_cast<int>(bm.rows) + 2 * margin);
  for (unsigned y = 0; y < bm.rows; ++y)
    for (unsigned x = 0; x < bm.width; ++x) {
      const unsigned char v = bm.buffer[y * bm.pitch + x];
      const uint32_t g = 255u - v;
      img.SetPixel(static_cast<int>(x) + margin, static_cast<int>(y) + margin, (g << 16) | (g << 8) | g);
    }
  FT_Done_Face(face);
  return img;
}

// The picture as the tracer sees it (threshold of the import dialog, borders cleared).
TTraceImage Thresholded(const TTraceImage& img, const TTraceParameters& params) {
  TBitmapToContours t;
  t.Source = &img;
  t.Params = params;
  return t.Preview();
}

}  // namespace

// ---- Small types ------------------------------------------------------------------------

TEST(TracerTypes, PointListWrapsOnceAndDropsRepeatedPoints) {
  tracing::TScreenTrueTypePointList l;
  EXPECT_TRUE(l.Add({1, 2, 0}));
  EXPECT_FALSE(l.Add({1, 2, 1}));  // same x and y as the last point
  EXPECT_TRUE(l.Add({3, 4, 0}));
  EXPECT_TRUE(l.Add({1, 2, 0}));  // equal to the first, not the last
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l[-1].X, 1);
  EXPECT_EQ(l[-3].X, 1);
  EXPECT_EQ(l[3].X, 1);
  EXPECT_EQ(l[5].X, 1);
  EXPECT_THROW(l[6], ERangeError);
  EXPECT_THROW(l[-4], ERangeError);
}

TEST(TracerTypes, CellGridRefusesCellsOutsideIt) {
  TDynamicArray cells(3, 2);
  cells.Set(2, 1, 7);
  EXPECT_EQ(cells.Get(2, 1), 7u);
  for (auto [c, r] : std::vector<std::pair<int, int>>{{3, 0}, {0, 2}, {-1, 0}, {0, -1}}) {
    try {
      cells.Get(c, r);
      ADD_FAILURE() << c << "," << r;
    } catch (const ERangeError& e) {
      EXPECT_STREQ(e.what(), "Wrong Row, Column pair!");
    }
  }
}

TEST(TracerTypes, RoundingHalvesGoToTheEvenNeighbour) {
  for (auto [v, want] : std::vector<std::pair<double, double>>{
           {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {0.75, 1}, {0.25, 0}, {19.5, 20}, {2.49, 2}}) {
    EXPECT_EQ(NearestD(v), want) << v;
  }
}

// ---- Stage 1 to 3 -------------------------------------------------------------------------

TEST(TracerStages, AnalyzeComparesTheRootMeanSquareOfTheChannelsWithTheThreshold) {
  struct Case {
    uint32_t Rgb;
    uint8_t Threshold;
    bool Negative;
    bool Set;
  };
  // Red 255: v = sqrt(255^2 / 3) = 147.2. Grey 100: v = 100.
  const std::vector<Case> cases = {
      {0x646464, 100, false, true},  {0x646464, 99, false, false}, {0xFF0000, 148, false, true},
      {0xFF0000, 147, false, false}, {0x000000, 0, false, true},   {0x010000, 0, false, false},
      {0xFFFFFF, 255, false, true},  {0x646464, 100, true, false}, {0x646464, 99, true, true},
  };
  for (const Case& c : cases) {
    TTraceImage img = Blank(1, 1, c.Rgb);
    TBitmapToContours t;
    t.Source = &img;
    t.Params.Threshold = c.Threshold;
    t.Params.NegativeImage = c.Negative;
    TDynamicArray cells(1, 1);
    t.AnalyzeImage(cells);
    EXPECT_EQ(cells.Get(0, 0), c.Set ? 1u : 0u) << std::hex << c.Rgb << std::dec << " T=" << int(c.Threshold);
  }
}

TEST(TracerStages, BordersAreClearedAndGrowPassesCanSetThemAgain) {
  TTraceImage img = Blank(6, 5, Black);
  TBitmapToContours t;
  t.Source = &img;
  TDynamicArray cells(6, 5);
  t.AnalyzeImage(cells);
  TBitmapToContours::AddBorders(cells);
  int set = 0;
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 5; ++y) {
      const bool border = x == 0 || y == 0 || x == 5 || y == 4;
      EXPECT_EQ(cells.IsSet(x, y), !border) << x << "," << y;
      set += cells.IsSet(x, y);
    }
  EXPECT_EQ(set, 4 * 3);
  TBitmapToContours::ErodeOrDilate(cells, 1);
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 5; ++y) EXPECT_TRUE(cells.IsSet(x, y));
}

TEST(TracerStages, GrowAndShrinkPassesChangeASquareByOnePixelEachPass) {
  // A 10 x 10 square in a 30 x 30 picture: the set cells after the passes, and the box.
  struct Case {
    int Passes;
    int Count;
    int Side;
  };
  for (const Case& c : std::vector<Case>{{0, 100, 10}, {1, 144, 12}, {2, 196, 14}, {-1, 64, 8}, {-2, 36, 6},
                                          {-4, 4, 2}, {-5, 0, 0}, {-6, 0, 0}}) {
    TTraceImage img = Blank(30, 30);
    FillRect(img, 10, 10, 19, 19);
    TDynamicArray cells(30, 30);
    TBitmapToContours t;
    t.Source = &img;
    t.AnalyzeImage(cells);
    TBitmapToContours::AddBorders(cells);
    TBitmapToContours::ErodeOrDilate(cells, c.Passes);
    int count = 0, minX = 99, maxX = -1;
    for (int x = 0; x < 30; ++x)
      for (int y = 0; y < 30; ++y)
        if (cells.IsSet(x, y)) {
          ++count;
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
        }
    EXPECT_EQ(count, c.Count) << "passes " << c.Passes;
    if (c.Side > 0) {
      EXPECT_EQ(maxX - minX + 1, c.Side) << "passes " << c.Passes;
    }
  }
}

TEST(TracerStages, AShrinkPassFillsASingleHoleAndNeverSeesItsOwnChanges) {
  TTraceImage img = Blank(9, 9);
  FillRect(img, 1, 1, 7, 7);
  img.SetPixel(4, 4, White);  // one unset cell inside
  TDynamicArray cells(9, 9);
  TBitmapToContours t;
  t.Source = &img;
  t.AnalyzeImage(cells);
  TBitmapToContours::ErodeOrDilate(cells, -1);
  EXPECT_TRUE(cells.IsSet(4, 4));  // all eight neighbours were set
  EXPECT_FALSE(cells.IsSet(3, 3)); // next to the hole
  EXPECT_TRUE(cells.IsSet(2, 2));
  EXPECT_FALSE(cells.IsSet(1, 1)); // next to the paper
}

TEST(TracerStages, PreviewShowsTheCellsOfStagesOneToThree) {
  TTraceImage img = Blank(20, 12);
  FillRect(img, 0, 0, 19, 2);  // a band along the top: its border row is cleared
  FillRect(img, 8, 5, 11, 8, 0x808080);
  TBitmapToContours t;
  t.Source = &img;
  t.Params.Threshold = 192;  // the dialog's default slider value 63
  std::vector<std::string> texts;
  t.OnProgress = [&](const std::string& s, int) { texts.push_back(s); };
  TTraceImage p = t.Preview();
  ASSERT_EQ(p.Width, 20);
  ASSERT_EQ(p.Height, 12);
  EXPECT_EQ(p.Pixel(5, 0), White);
  EXPECT_EQ(p.Pixel(5, 1), Black);
  EXPECT_EQ(p.Pixel(0, 1), White);
  EXPECT_EQ(p.Pixel(9, 6), Black);
  EXPECT_EQ(InkCount(p), 18 * 2 + 16);
  EXPECT_EQ(texts, (std::vector<std::string>{"Analyze Image", "Add Borders", "Erode or Dilate"}));
  t.Params.Threshold = 100;  // grey 128 is now paper
  EXPECT_EQ(InkCount(t.Preview()), 18 * 2);
  TTraceImage empty;
  t.Source = &empty;
  EXPECT_TRUE(t.Preview().IsEmpty());
}

// The pipeline runs stages 1 to 5 on the packed grid; on random pictures of widths around
// the 64 cells of a word it must give the cells, the marks and the contours of the 32-bit
// cell grid, with every filter, with and without diagonals, positive and negative.
TEST(TracerStages, ThePackedGridGivesTheCellsMarksAndContoursOfTheCellGrid) {
  struct Picture {
    int W, H;
    int InkPercent;
  };
  const std::vector<Picture> pictures = {{1, 1, 100}, {3, 2, 100}, {63, 7, 45}, {64, 9, 55}, {65, 40, 50},
                                         {130, 70, 30}, {129, 66, 70}, {200, 3, 80}, {4, 150, 50}};
  std::mt19937 rng(23);
  int contours = 0;
  for (const Picture& pic : pictures) {
    TTraceImage img = Blank(pic.W, pic.H);
    for (auto& px : img.Pixels) {
      // Ink and paper of several colours (and some top bytes, which do not count), in runs.
      const bool ink = static_cast<int>(rng() % 100) < pic.InkPercent;
      const uint32_t grey = ink ? rng() % 100 : 160 + rng() % 96;
      px = (rng() % 4 == 0 ? 0xAB000000u : 0u) | grey << 16 | grey << 8 | (rng() % 2 ? grey : 255 - grey / 2);
      if (rng() % 3 == 0 && &px != &img.Pixels.front()) px = *(&px - 1);
    }
    for (bool diagonals : {true, false})
      for (bool negative : {false, true})
        for (int passes : {0, 1, 2, -1, -2}) {
          const std::string name = std::to_string(pic.W) + "x" + std::to_string(pic.H) + (diagonals ? " diagonals" : "") +
                                   (negative ? " negative" : "") + " passes " + std::to_string(passes);
          TBitmapToContours t;
          t.Source = &img;
          t.Params.Threshold = 150;
          t.Params.NegativeImage = negative;
          TDynamicArray cells(pic.W, pic.H);
          TCellBits bits(pic.W, pic.H);
          t.AnalyzeImage(cells);
          t.AnalyzeImage(bits);
          TBitmapToContours::AddBorders(cells);
          TBitmapToContours::AddBorders(bits);
          TBitmapToContours::ErodeOrDilate(cells, passes);
          TBitmapToContours::ErodeOrDilate(bits, passes);
          auto sameMarks = [&](const char* stage) {
            int wrong = 0;
            for (int y = 0; y < pic.H; ++y)
              for (int x = 0; x < pic.W; ++x) {
                uint32_t packed = bits.IsSet(x, y) ? uint32_t(CellSet) : 0u;
                const std::pair<TCellBits::TPlane, uint32_t> marks[] = {
                    {TCellBits::PlaneLL, CornerLL},         {TCellBits::PlaneLR, CornerLR},
                    {TCellBits::PlaneUR, CornerUR},         {TCellBits::PlaneUL, CornerUL},
                    {TCellBits::PlaneKneeLL, KneeLL},       {TCellBits::PlaneKneeLR, KneeLR},
                    {TCellBits::PlaneKneeUR, KneeUR},       {TCellBits::PlaneKneeUL, KneeUL}};
                for (auto [plane, bit] : marks)
                  if (bits.Test(plane, x, y)) packed |= bit;
                // Before the marks, a cell is 0 or 1; after them a set cell keeps bit 1.
                const uint32_t cell = cells.Get(x, y);
                if ((cell == 0 ? 0 : cell | CellSet) != packed && ++wrong <= 3)
                  ADD_FAILURE() << name << ", " << stage << ": cell " << x << "," << y << " is " << cell << " against "
                                << packed;
              }
          };
          sameMarks("filter");
          TBitmapToContours::MarkCorners(cells, diagonals);
          TBitmapToContours::MarkCorners(bits, diagonals);
          sameMarks("corners");
          TContourList fromCells, fromBits;
          TBitmapToContours::TraceContours(cells, diagonals, 1, fromCells);
          TBitmapToContours::TraceContours(bits, diagonals, 1, fromBits);
          sameMarks("trace");
          ASSERT_EQ(fromCells.Count(), fromBits.Count()) << name;
          for (int k = 0; k < fromCells.Count(); ++k)
            ASSERT_EQ(PointsText(fromCells[k]), PointsText(fromBits[k])) << name << ", contour " << k;
          contours += fromCells.Count();
        }
  }
  EXPECT_GT(contours, 1000);  // the pictures were not all blank
}

TEST(TracerTypes, PackedGridRefusesCellsOutsideIt) {
  TCellBits bits(70, 2);
  bits.Set(69, 1, true);
  EXPECT_TRUE(bits.IsSet(69, 1));
  EXPECT_FALSE(bits.IsSet(68, 1));
  for (auto [c, r] : std::vector<std::pair<int, int>>{{70, 0}, {0, 2}, {-1, 0}, {0, -1}}) {
    try {
      bits.IsSet(c, r);
      ADD_FAILURE() << c << "," << r;
    } catch (const ERangeError& e) {
      EXPECT_STREQ(e.what(), "Wrong Row, Column pair!");
    }
  }
}

// ---- Stage 4 to 7 -------------------------------------------------------------------------

TEST(TracerStages, ASinglePixelGivesFourCornersOrNothingBelowTheMinimum) {
  TTraceImage img = Blank(10, 10);
  img.SetPixel(5, 4, Black);
  TContourList c = PixelContours(img, Plain());
  ASSERT_EQ(c.Count(), 1);
  EXPECT_EQ(PointsText(c[0]), "(4,3) (4,4) (5,4) (5,3)");
  TTraceParameters six = Plain();
  six.MinimumPoints = 6;
  EXPECT_EQ(PixelContours(img, six).Count(), 0);
}

TEST(TracerStages, AFilledSquareGivesOneContourDownItsLeftSideFirst) {
  TTraceImage img = Blank(20, 20);
  FillRect(img, 5, 5, 14, 14);
  for (bool knees : {false, true}) {
    TTraceParameters p = Plain();
    p.RemoveKnees = knees;
    TContourList c = PixelContours(img, p);
    ASSERT_EQ(c.Count(), 1);
    ASSERT_EQ(c[0].Count(), 40);
    EXPECT_EQ(c[0][0].X, 4);
    EXPECT_EQ(c[0][0].Y, 4);
    EXPECT_EQ(c[0][1].X, 4);
    EXPECT_EQ(c[0][1].Y, 5);
    // Every step is one unit along an axis, round the square's 40 boundary points.
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < 40; ++i) {
      EXPECT_EQ(std::abs(c[0][i + 1].X - c[0][i].X) + std::abs(c[0][i + 1].Y - c[0][i].Y), 1);
      seen.insert({c[0][i].X, c[0][i].Y});
    }
    EXPECT_EQ(seen.size(), 40u);
  }
}

TEST(TracerStages, PixelsTouchingAtACornerAreOneContourOnlyWithDiagonals) {
  TTraceImage img = Blank(10, 10);
  img.SetPixel(5, 5, Black);
  img.SetPixel(6, 6, Black);
  // The walk's own points (the knee stage would cut the corners at the shared point).
  TTraceParameters p = Plain();
  p.RemoveKnees = false;
  TContourList with = PixelContours(img, p);
  ASSERT_EQ(with.Count(), 1);
  EXPECT_EQ(PointsText(with[0]), "(4,4) (4,5) (5,5) (5,6) (6,6) (6,5) (5,5) (5,4)");
  p.IncludeDiagonals = false;
  TContourList without = PixelContours(img, p);
  ASSERT_EQ(without.Count(), 2);
  EXPECT_EQ(PointsText(without[0]), "(4,4) (4,5) (5,5) (5,4)");
  EXPECT_EQ(PointsText(without[1]), "(5,5) (5,6) (6,6) (6,5)");
}

TEST(TracerStages, ARingGivesTwoContoursRunningOppositeWays) {
  TTraceImage img = Blank(20, 20);
  FillRect(img, 3, 3, 16, 16);
  FillRect(img, 7, 7, 12, 12, White);
  TTraceParameters p = Plain();
  p.RemoveKnees = false;  // the hole's corners are knees seen from the ink
  TContourList c = PixelContours(img, p);
  ASSERT_EQ(c.Count(), 2);
  auto area = [](const tracing::TScreenTrueTypePointList& l) { return TwiceArea(l.Points()); };
  EXPECT_EQ(std::abs(area(c[0])), 2 * 14 * 14);
  EXPECT_EQ(std::abs(area(c[1])), 2 * 6 * 6);
  EXPECT_LT(area(c[0]) * area(c[1]), 0);
}

TEST(TracerStages, KneesOfAStaircaseGoAndConvexCornersStay) {
  // A staircase: each step is one pixel right and one down.
  TTraceImage img = Blank(12, 12);
  for (int i = 0; i < 6; ++i) FillRect(img, 2, 2 + i, 2 + i, 2 + i);
  TTraceParameters p = Plain();
  p.RemoveKnees = false;
  TContourList before = PixelContours(img, p);
  p.RemoveKnees = true;
  TContourList after = PixelContours(img, p);
  ASSERT_EQ(before.Count(), 1);
  ASSERT_EQ(after.Count(), 1);
  EXPECT_EQ(before[0].Count(), 24);
  // The five inner corners of the stairs are knees.
  EXPECT_EQ(after[0].Count(), 19);
}

TEST(TracerStages, MinimumPointsDropsSmallContours) {
  // Shapes with 4, 8, 12 and 40 boundary points.
  TTraceImage img = Blank(40, 12);
  img.SetPixel(2, 2, Black);
  FillRect(img, 5, 2, 6, 3);
  FillRect(img, 9, 2, 11, 4);
  FillRect(img, 14, 1, 23, 10);
  for (auto [minimum, count] : std::vector<std::pair<int, int>>{{1, 4}, {4, 4}, {5, 3}, {8, 3}, {9, 2}, {12, 2},
                                                                 {13, 1}, {40, 1}, {41, 0}}) {
    TTraceParameters p = Plain();
    p.MinimumPoints = minimum;
    EXPECT_EQ(PixelContours(img, p).Count(), count) << "minimum " << minimum;
  }
}

TEST(TracerStages, ANegativePictureTracesLikeItsPositive) {
  TTraceImage pos = Blank(30, 30), neg = Blank(30, 30, Black);
  FillDisk(pos, 15, 15, 9, 4);
  FillDisk(neg, 15, 15, 9, 4, White);
  TTraceParameters p = TTraceParameters::ImportDialogDefaults();
  TTraceParameters n = p;
  n.NegativeImage = true;
  TRun a = Trace(pos, p), b = Trace(neg, n);
  ASSERT_TRUE(a.Done && b.Done);
  ASSERT_EQ(a.Contours.size(), 2u);
  ASSERT_EQ(a.Contours.size(), b.Contours.size());
  for (size_t i = 0; i < a.Contours.size(); ++i) EXPECT_EQ(a.Contours[i], b.Contours[i]);
}

// ---- The clean-up stages on lists with known answers --------------------------------------

TEST(TracerStages, CleanUpRemovesStraightRunPointsMidpointsAndDoubles) {
  auto list = [](std::vector<tracing::TScreenTrueTypePoint> pts) {
    TContourList l;
    tracing::TScreenTrueTypePointList& c = l.Add();
    for (auto p : pts) c.Points().push_back(p);
    return l;
  };
  // On-curve points on a straight run between on-curve neighbours.
  TContourList a = list({{0, 0, 1}, {0, 10, 1}, {0, 20, 1}, {10, 20, 1}, {10, 0, 1}, {5, 0, 1}});
  TBitmapToContours::RemoveUselessOnCurvePoints(a, 5);
  EXPECT_EQ(PointsText(a[0]), "(0,0) (0,20) (10,20) (10,0)");
  // Midpoints between neighbours (of any kind) go.
  TContourList b = list({{0, 0, 1}, {5, 0, 2}, {10, 0, 1}, {10, 10, 2}, {0, 10, 1}});
  TBitmapToContours::RemoveUselessOffCurvePoints(b);
  EXPECT_EQ(PointsText(b[0]), "(0,0) (10,0) (10,10) (0,10)");
  // Doubles: an off-curve twin before an off-curve point makes it on-curve.
  TContourList c = list({{0, 0, 1}, {5, 5, 2}, {5, 5, 2}, {10, 0, 1}, {10, 0, 1}, {0, 0, 1}});
  TBitmapToContours::RemoveDoublePoints(c);
  ASSERT_EQ(c[0].Count(), 3);
  EXPECT_EQ(PointsText(c[0]), "(5,5) (10,0) (0,0)");
  EXPECT_EQ(c[0][0].Kind, TracePointOnCurve);
  // Contours of two points or fewer go.
  TContourList d = list({{0, 0, 1}, {3, 3, 1}});
  d.Add().Points() = {{0, 0, 1}, {4, 0, 1}, {4, 4, 1}};
  TBitmapToContours::RemoveInvalidContours(d);
  ASSERT_EQ(d.Count(), 1);
  EXPECT_EQ(d[0].Count(), 3);
}

// ---- The pipeline -------------------------------------------------------------------------

TEST(TracerPipeline, ReportsEveryStageInOrderWithRisingPositions) {
  TTraceImage img = Blank(60, 60);
  FillDisk(img, 30, 30, 20, 8);
  TRun run = Trace(img, TTraceParameters::ImportDialogDefaults());
  ASSERT_TRUE(run.Done);
  std::vector<std::string> fixed;
  int last = -1;
  for (auto& [text, pos] : run.Reports) {
    EXPECT_GE(pos, last) << text;
    last = pos;
    if (text.rfind("Found ", 0) == 0 && text.find('%') != std::string::npos) {
      EXPECT_GE(pos, 9);
      EXPECT_LE(pos, 93);
      continue;
    }
    if (text.rfind("Converted ", 0) == 0) continue;
    fixed.push_back(text + "@" + std::to_string(pos));
  }
  EXPECT_EQ(fixed, (std::vector<std::string>{
                       "Start Generating@0", "Analyze Image@1", "Add Borders@2", "Erode or Dilate@3",
                       "Retrieving Contours@4", "Assign Contours@5", "Remove Unnecessary Points@6",
                       "Remove Small Contours@7", "Finding The Contour Points@8", "Found All The Contour Points@94",
                       "Found The Contour Points@95", "Remove Useless Points Between On Curve Points@96",
                       "Remove Useless Points Between Off Curve Points@97", "Remove Double Points@98",
                       "Remove Invalid Contours@99", "Calculate Glyph Coordinates@100"}));
  EXPECT_NE(std::find_if(run.Reports.begin(), run.Reports.end(),
                         [](auto& r) { return r.first == "Converted 2 Contours Out Off 2"; }),
            run.Reports.end());
  EXPECT_NE(std::find_if(run.Reports.begin(), run.Reports.end(),
                         [](auto& r) { return r.first == "Found 100% Of The Contour Points" && r.second == 93; }),
            run.Reports.end());
}

TEST(TracerPipeline, AStopAskedForAtAnyStageEndsWithoutAResult) {
  TTraceImage img = Blank(60, 60);
  FillDisk(img, 30, 30, 20, 8);
  const std::vector<std::string> stages = {
      "Start Generating", "Analyze Image", "Add Borders", "Erode or Dilate", "Retrieving Contours",
      "Assign Contours", "Remove Unnecessary Points", "Remove Small Contours", "Finding The Contour Points",
      "Found 10% Of The Contour Points", "Converted 1 Contours Out Off 2", "Found All The Contour Points",
      "Found The Contour Points", "Remove Useless Points Between On Curve Points",
      "Remove Useless Points Between Off Curve Points", "Remove Double Points"};
  for (const std::string& stage : stages) {
    bool stopped = false;
    int afterStop = 0;
    TRun run = Trace(img, TTraceParameters::ImportDialogDefaults(), [&](TBitmapToContours& t, const std::string& text) {
      if (stopped) ++afterStop;
      // The fitting's percentages vary; stop at the first of them for the "Found 10%" case.
      const bool match = text == stage || (stage == "Found 10% Of The Contour Points" && text.find('%') != std::string::npos);
      if (match && !stopped) {
        t.Terminate();
        stopped = true;
      }
    });
    EXPECT_TRUE(stopped) << stage;
    EXPECT_FALSE(run.Done) << stage;
    EXPECT_EQ(afterStop, 0) << stage;
    EXPECT_EQ(run.Reports.back().first.substr(0, 6), stage.substr(0, 6)) << stage;
  }
}

TEST(TracerPipeline, AnEmptySourceReportsNothingAndHandsOverAnEmptyResult) {
  for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 0}, {0, 5}, {5, 0}}) {
    TTraceImage img = Blank(w, h);
    TRun run = Trace(img, TTraceParameters::ImportDialogDefaults());
    EXPECT_TRUE(run.Done);
    EXPECT_TRUE(run.Contours.empty());
    EXPECT_TRUE(run.Reports.empty());
  }
  TRun none;
  TBitmapToContours t;
  t.OnDone = [&](TBitmapToContours&, TContourList& r) { none.Done = r.Count() == 0; };
  t.Execute();
  EXPECT_TRUE(none.Done);
  // A picture without ink runs every stage but fitting and hands over nothing.
  TTraceImage paper = Blank(8, 8);
  TRun blank = Trace(paper, TTraceParameters::ImportDialogDefaults());
  EXPECT_TRUE(blank.Done);
  EXPECT_TRUE(blank.Contours.empty());
  EXPECT_EQ(blank.Reports.back().second, 100);
}

TEST(TracerPipeline, ASquareIsPlacedByItsBoxAnchorAndMultiplier) {
  TTraceImage img = Blank(40, 30);
  FillRect(img, 10, 5, 19, 14);  // 10 x 10 pixels
  struct Case {
    int Anchor;
    bool Bound;
    int OffsetX, OffsetY, Multiplier;
    int XMin, YMin;  // expected lower-left corner of the traced square
    int Side;
  };
  // With the contours' box the anchor takes the square's corners or middles; with the
  // image's box, the left-top anchor is the picture's corner point (0, 0) and a pixel
  // corner (cx, cy) lands at (cx, 1 - cy).
  const std::vector<Case> cases = {
      {6, true, 0, 0, 4, 0, 0, 40},        {6, true, 100, -50, 4, 100, -50, 40}, {0, true, 0, 0, 4, 0, -40, 40},
      {4, true, 0, 0, 2, -10, -10, 20},    {8, true, 0, 0, 1, -10, 0, 10},       {2, true, 7, 7, 3, -23, -23, 30},
      {0, false, 0, 0, 1, 9, -13, 10},     {6, false, 0, 0, 1, 9, 16, 10},
  };
  for (const Case& c : cases) {
    TTraceParameters p = TTraceParameters::ImportDialogDefaults();
    p.Anchor = c.Anchor;
    p.BoundToContours = c.Bound;
    p.OffsetX = c.OffsetX;
    p.OffsetY = c.OffsetY;
    p.Multiplier = c.Multiplier;
    TRun run = Trace(img, p);
    ASSERT_EQ(run.Contours.size(), 1u);
    const auto& pts = run.Contours[0];
    ASSERT_EQ(pts.size(), 4u) << "a square needs its four corners only";
    int xmin = INT32_MAX, ymin = INT32_MAX, xmax = INT32_MIN, ymax = INT32_MIN;
    for (auto& q : pts) {
      EXPECT_EQ(q.Kind, TracePointOnCurve);
      xmin = std::min(xmin, q.X);
      ymin = std::min(ymin, q.Y);
      xmax = std::max(xmax, q.X);
      ymax = std::max(ymax, q.Y);
    }
    EXPECT_EQ(xmin, c.XMin) << "anchor " << c.Anchor << (c.Bound ? " contours" : " image");
    EXPECT_EQ(ymin, c.YMin) << "anchor " << c.Anchor << (c.Bound ? " contours" : " image");
    EXPECT_EQ(xmax - xmin, c.Side);
    EXPECT_EQ(ymax - ymin, c.Side);
    EXPECT_LT(TwiceArea(pts), 0) << "outer contours run clockwise with y up";
  }
}

TEST(TracerPipeline, OuterContoursRunClockwiseAndHolesTheOtherWay) {
  TTraceImage img = Blank(80, 80);
  FillDisk(img, 40, 40, 30, 15);
  TRun run = Trace(img, ForRenderBack());
  ASSERT_EQ(run.Contours.size(), 2u);
  const double a0 = TwiceArea(run.Contours[0]), a1 = TwiceArea(run.Contours[1]);
  EXPECT_LT(std::max(a0, a1), 0 - std::min(a0, a1)) << "the outer contour is the larger one";
  EXPECT_LT(std::min(a0, a1), 0);  // the outer contour: clockwise
  EXPECT_GT(std::max(a0, a1), 0);  // the hole: counter-clockwise
  // FreeType reads the outline as a TrueType one.
  EXPECT_EQ(Orientation(FromTrace(run.Contours)), FT_ORIENTATION_TRUETYPE);
}

// Ink stays ink: the traced outline, rendered back by FreeType with the nonzero rule,
// covers the picture the tracer saw.
TEST(TracerPipeline, TracedShapesRenderBackOntoTheirPictureUnderTheNonzeroRule) {
  struct Case {
    const char* Name;
    std::function<void(TTraceImage&)> Draw;
    double MaxDiff;  // share of the ink area that may differ
  };
  const std::vector<Case> cases = {
      {"square", [](TTraceImage& i) { FillRect(i, 20, 20, 79, 69); }, 0.0},
      // Curves may stray up to the error distance (2 pixels) from the pixels.
      {"ring", [](TTraceImage& i) { FillDisk(i, 50, 50, 40, 22); }, 0.09},
      {"disk", [](TTraceImage& i) { FillDisk(i, 50, 50, 35); }, 0.05},
      {"triangle", [](TTraceImage& i) { FillTriangle(i, 10, 90, 50, 8, 92, 85); }, 0.05},
      {"two disks and a bar", [](TTraceImage& i) {
         FillDisk(i, 25, 25, 15);
         FillDisk(i, 70, 70, 20, 10);
         FillRect(i, 10, 80, 40, 86);
       }, 0.10},
  };
  for (const Case& c : cases) {
    TTraceImage img = Blank(100, 100);
    c.Draw(img);
    const TTraceParameters p = ForRenderBack();
    TRun run = Trace(img, p);
    ASSERT_TRUE(run.Done) << c.Name;
    const TTraceImage seen = Thresholded(img, p);
    const TTraceImage back = Render(FromTrace(run.Contours), 100, 100, BackDx, BackDy(100));
    const int ink = InkCount(seen);
    EXPECT_LE(Difference(seen, back), c.MaxDiff * ink) << c.Name << ": " << Difference(seen, back) << " of " << ink;
    // The same under the even-odd rule: no contour doubles over another.
    const TTraceImage evenOdd = Render(FromTrace(run.Contours), 100, 100, BackDx, BackDy(100), true);
    EXPECT_EQ(Difference(back, evenOdd), 0) << c.Name;
  }
}

TEST(TracerPipeline, TracedContoursAddToAnOverlappingTrueTypeContourInsteadOfCancellingIt) {
  TTraceImage img = Blank(100, 100);
  FillRect(img, 20, 20, 79, 79);
  TRun run = Trace(img, ForRenderBack());
  TOutline outline = FromTrace(run.Contours);
  // A clockwise square of the glyph (the TrueType way), overlapping the traced one's left half.
  const double h = 100;
  auto flip = [&](double y) { return y - BackDy(100) + 0 * h; };
  outline.push_back({{0, flip(40), true}, {0, flip(60), true}, {50, flip(60), true}, {50, flip(40), true}});
  const TTraceImage back = Render(outline, 100, 100, BackDx, BackDy(100));
  // The overlap (x 20..49, rows 40..59) stays ink.
  for (int y = 41; y < 59; ++y)
    for (int x = 21; x < 49; ++x) ASSERT_EQ(back.Pixel(x, y), Black) << x << "," << y;
}

// Whatever the error limits, a shape of ten pixels and more keeps an outline with an area.
TEST(TracerPipeline, ShapesOfTenPixelsAndMoreSurviveTheWidestErrorLimits) {
  struct Shape {
    const char* Name;
    std::function<void(TTraceImage&)> Draw;
  };
  const std::vector<Shape> shapes = {
      {"disk 10", [](TTraceImage& i) { FillDisk(i, 30, 30, 5); }},
      {"disk 14", [](TTraceImage& i) { FillDisk(i, 30, 30, 7); }},
      {"disk 40", [](TTraceImage& i) { FillDisk(i, 30, 30, 20); }},
      {"square 10", [](TTraceImage& i) { FillRect(i, 25, 25, 34, 34); }},
      {"bar 10 x 2", [](TTraceImage& i) { FillRect(i, 25, 25, 34, 26); }},
      {"bar 2 x 12", [](TTraceImage& i) { FillRect(i, 25, 25, 26, 36); }},
      {"triangle", [](TTraceImage& i) { FillTriangle(i, 20, 40, 30, 28, 40, 40); }},
      {"ring", [](TTraceImage& i) { FillDisk(i, 30, 30, 12, 6); }},
  };
  for (const Shape& s : shapes)
    for (int attempts : {10, 50, 200}) {
      TTraceImage img = Blank(60, 60);
      s.Draw(img);
      TTraceParameters p = ForRenderBack();
      p.MaxErrorDistance = 20;
      p.MaxQuadraticError = 20;
      p.MaxAngleDifference = 90;
      p.MaxAttempts = attempts;
      TRun run = Trace(img, p);
      ASSERT_TRUE(run.Done);
      ASSERT_FALSE(run.Contours.empty()) << s.Name << ", attempts " << attempts;
      for (auto& c : run.Contours) EXPECT_GE(c.size(), 3u) << s.Name;
      const TTraceImage back = Render(FromTrace(run.Contours), 60, 60, BackDx, BackDy(60));
      EXPECT_GT(InkCount(back), InkCount(img) / 4) << s.Name << ", attempts " << attempts;
    }
}

TEST(TracerPipeline, DialogErrorValuesBelowOneSplitCurvesDownToPointPairs) {
  // 0.25 and 0.5 round to 0, 0.75 to 1: with 0 every curve that is not exact is split.
  EXPECT_EQ(NearestD(0.25), 0);
  EXPECT_EQ(NearestD(0.5), 0);
  EXPECT_EQ(NearestD(0.75), 1);
  TTraceImage img = Blank(80, 80);
  FillDisk(img, 40, 40, 30);
  TTraceParameters strict = ForRenderBack(), loose = ForRenderBack();
  strict.MaxErrorDistance = strict.MaxQuadraticError = 0;
  TRun a = Trace(img, strict), b = Trace(img, loose);
  ASSERT_EQ(a.Contours.size(), 1u);
  ASSERT_EQ(b.Contours.size(), 1u);
  EXPECT_GT(a.Contours[0].size(), 2 * b.Contours[0].size());
  const int strictDiff = Difference(Thresholded(img, strict), Render(FromTrace(a.Contours), 80, 80, BackDx, BackDy(80)));
  const int looseDiff = Difference(Thresholded(img, loose), Render(FromTrace(b.Contours), 80, 80, BackDx, BackDy(80)));
  EXPECT_LT(strictDiff, looseDiff);
  EXPECT_LT(strictDiff, InkCount(img) / 50);
}

// Letters of a real font drawn by FreeType, traced and drawn back: close to the picture.
TEST(TracerPipeline, LettersOfARealFontTraceCloseToTheirPictures) {
  const std::string font = cvltest::SystemFont("DejaVuSerif.ttf");
  if (font.empty()) GTEST_FAIL() << "fonts-dejavu-core is not installed";
  for (unsigned long ch : {'a', 'g', 'B', 'O', 'S', '8', '&', '@'}) {
    const TTraceImage img = GlyphPicture(font, ch, 400);
    ASSERT_FALSE(img.IsEmpty());
    const TTraceParameters p = ForRenderBack();
    TRun run = Trace(img, p);
    ASSERT_TRUE(run.Done);
    const TTraceImage seen = Thresholded(img, p);
    const TTraceImage back = Render(FromTrace(run.Contours), img.Width, img.Height, BackDx, BackDy(img.Height));
    const double share = double(Difference(seen, back)) / InkCount(seen);
    EXPECT_LT(share, 0.06) << char(ch);
    size_t points = 0;
    for (auto& c : run.Contours) points += c.size();
    EXPECT_LT(points, 400u) << char(ch);
    EXPECT_EQ(Orientation(FromTrace(run.Contours)), FT_ORIENTATION_TRUETYPE) << char(ch);
  }
}

// ---- Fidelity against potrace on letters ---------------------------------------------------

namespace {

// A letter's coverage by FreeType (0 paper .. 255 ink), with a margin of 8 pixels.
struct TCoverage {
  int W = 0, H = 0;
  std::vector<int> Level;
};

TCoverage LetterCoverage(const std::string& fontPath, unsigned long charCode, int pixelSize) {
  TFreeType ft;
  TCoverage out;
  FT_Face face = nullptr;
  if (FT_New_Face(ft.Lib, fontPath.c_str(), 0, &face)) return out;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
  if (FT_Load_Char(face, charCode, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) == 0) {
    const FT_Bitmap& bm = face->glyph->bitmap;
    const int margin = 8;
    out.W = static_cast<int>(bm.width) + 2 * margin;
    out.H = static_cast<int>(bm.rows) + 2 * margin;
    out.Level.assign(static_cast<size_t>(out.W) * out.H, 0);
    for (unsigned y = 0; y < bm.rows; ++y)
      for (unsigned x = 0; x < bm.width; ++x)
        out.Level[(y + margin) * out.W + x + margin] = bm.buffer[y * bm.pitch + x];
  }
  FT_Done_Face(face);
  return out;
}

// Black where the coverage is half or more. With a seed, first a scan's faults: grey noise
// on every pixel (mt19937 gives the same numbers everywhere), then two passes of a 3 x 3 box
// blur, so that edges come out rough over a few pixels, with specks and pits.
TTraceImage LetterScan(const TCoverage& c, unsigned seed) {
  std::vector<int> a = c.Level, b(a.size());
  if (seed != 0) {
    std::mt19937 rng(seed);
    for (int& v : a) v += static_cast<int>(rng() % 501) - 250;
    for (int pass = 0; pass < 2; ++pass) {
      for (int y = 0; y < c.H; ++y)
        for (int x = 0; x < c.W; ++x) {
          int sum = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              sum += a[static_cast<size_t>(std::clamp(y + dy, 0, c.H - 1)) * c.W + std::clamp(x + dx, 0, c.W - 1)];
          b[static_cast<size_t>(y) * c.W + x] = sum / 9;
        }
      std::swap(a, b);
    }
  }
  TTraceImage img = Blank(c.W, c.H);
  for (int y = 0; y < c.H; ++y)
    for (int x = 0; x < c.W; ++x)
      if (a[static_cast<size_t>(y) * c.W + x] >= 128) img.SetPixel(x, y, Black);
  return img;
}

}  // namespace

// Letters at 600 pixels per em, clean and as noisy scans, traced with the import dialog's
// defaults (multiplier 4): the outline drawn back by FreeType differs from the picture in no
// more pixels (as a share of the ink) than potrace's outline of the same picture did, drawn
// back by potrace itself (potrace 1.16 with its defaults, figures recorded here), and uses no
// more points than potrace's curves need as quadratics (a cubic as four points, a line as one).
TEST(TracerPipeline, LettersTraceAtLeastAsCloseAsPotraceWithNoMorePoints) {
  const std::string serif = cvltest::SystemFont("DejaVuSerif.ttf");
  const std::string cjk = cvltest::SystemFont("DroidSansFallbackFull.ttf");
  if (serif.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  struct Case {
    bool Cjk;
    unsigned long Char;
    unsigned Seed;         // 0: clean
    double PotraceError;   // percent of the ink
    int PotracePoints;
  };
  const std::vector<Case> cases = {
      {false, 'a', 0, 1.26, 120},
      {false, 'g', 0, 1.25, 134},
      {false, 'S', 0, 1.27, 132},
      {false, '&', 0, 1.06, 162},
      {true, 0x6C38, 0, 0.91, 180},  // the CJK character for "eternity": all the basic strokes
      {true, 0x611B, 0, 1.19, 356},
      {false, 'a', 7, 1.85, 568},
      {false, 'R', 11, 1.38, 782},
      {true, 0x8A9E, 13, 1.57, 1342},
  };
  for (const Case& c : cases) {
    if (c.Cjk && cjk.empty()) continue;
    const TCoverage coverage = LetterCoverage(c.Cjk ? cjk : serif, c.Char, 600);
    ASSERT_FALSE(coverage.Level.empty()) << c.Char;
    const TTraceImage img = LetterScan(coverage, c.Seed);
    TTraceParameters p = TTraceParameters::ImportDialogDefaults();
    p.BoundToContours = false;
    p.Anchor = 0;
    TRun run = Trace(img, p);
    ASSERT_TRUE(run.Done);
    TOutline outline = FromTrace(run.Contours);
    for (auto& contour : outline)
      for (auto& q : contour) {
        q.X /= p.Multiplier;
        q.Y /= p.Multiplier;
      }
    const TTraceImage seen = Thresholded(img, p);
    const TTraceImage back = Render(outline, img.Width, img.Height, BackDx, BackDy(img.Height));
    const double error = 100.0 * Difference(seen, back) / InkCount(seen);
    size_t points = 0;
    for (auto& contour : run.Contours) points += contour.size();
    const std::string name = std::string(c.Cjk ? "CJK U+" : "serif U+") + std::to_string(c.Char) + (c.Seed ? " scan" : "");
    EXPECT_LE(error, c.PotraceError) << name;
    EXPECT_LE(points, static_cast<size_t>(c.PotracePoints)) << name;
    EXPECT_EQ(Orientation(outline), FT_ORIENTATION_TRUETYPE) << name;
  }
}

// ---- cvltool trace ------------------------------------------------------------------------

namespace {

std::string Tool() { return std::string("'") + CVLTOOL_PATH + "'"; }

// A binary PGM of the picture's grey levels.
std::vector<unsigned char> Pgm(const TTraceImage& img) {
  std::string head = "P5\n" + std::to_string(img.Width) + " " + std::to_string(img.Height) + "\n255\n";
  std::vector<unsigned char> out(head.begin(), head.end());
  for (uint32_t p : img.Pixels) out.push_back(static_cast<unsigned char>(p & 0xFF));
  return out;
}

// A 1-bit Windows bitmap with a two-colour palette (index 1 = ink colour).
std::vector<unsigned char> Bmp1(const TTraceImage& img, uint32_t paper, uint32_t ink) {
  const int rowBytes = ((img.Width + 31) / 32) * 4;
  const uint32_t dataSize = static_cast<uint32_t>(rowBytes * img.Height), offset = 14 + 40 + 8;
  std::vector<unsigned char> b;
  auto u16 = [&](uint32_t v) { b.push_back(v & 0xFF); b.push_back((v >> 8) & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  b.push_back('B');
  b.push_back('M');
  u32(offset + dataSize);
  u32(0);
  u32(offset);
  u32(40);
  u32(static_cast<uint32_t>(img.Width));
  u32(static_cast<uint32_t>(img.Height));
  u16(1);
  u16(1);
  u32(0);
  u32(dataSize);
  u32(2835);
  u32(2835);
  u32(2);
  u32(0);
  for (uint32_t c : {paper, ink}) {
    b.push_back(c & 0xFF);
    b.push_back((c >> 8) & 0xFF);
    b.push_back((c >> 16) & 0xFF);
    b.push_back(0);
  }
  for (int y = img.Height - 1; y >= 0; --y) {  // bottom-up rows
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes), 0);
    for (int x = 0; x < img.Width; ++x)
      if (img.Pixel(x, y) == Black) row[static_cast<size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

}  // namespace

TEST(TracerCvltool, TracesPicturesOfEveryKindIntoAGlyphThatFontToolsReads) {
  const std::string font = cvltest::SystemFont("DejaVuSans.ttf");
  if (font.empty()) GTEST_FAIL() << "fonts-dejavu-core is not installed";
  const std::string dir = cvltest::TempDir("tracer_cvltool");
  TTraceImage ring = Blank(64, 48);
  FillDisk(ring, 32, 24, 20, 10);
  cvltest::WriteFileBytes(dir + "/ring.pgm", Pgm(ring));
  // A 1-bit palette bitmap whose "ink" palette entry is dark blue.
  cvltest::WriteFileBytes(dir + "/ring.bmp", Bmp1(ring, 0xFFFFF0, 0x000040));

  for (const std::string image : {"ring.pgm", "ring.bmp"}) {
    // "space" is an empty glyph: it becomes a simple one with the traced ring.
    const std::string out = dir + "/out-" + image + ".ttf";
    std::string output;
    ASSERT_EQ(cvltest::RunCommand(Tool() + " trace '" + dir + "/" + image + "' '" + font + "' '" + out + "' --glyph space",
                                  &output),
              0)
        << output;
    EXPECT_NE(output.find("traced 2 contours"), std::string::npos) << output;
    std::string ft;
    ASSERT_EQ(cvltest::RunPython(R"(
from fontTools.ttLib import TTFont
from fontTools.pens.areaPen import AreaPen
from fontTools.pens.boundsPen import BoundsPen
f = TTFont(")" + out + R"(")
g = f["glyf"]["space"]
gs = f.getGlyphSet()
pen = AreaPen(gs)
gs["space"].draw(pen)
bounds = BoundsPen(gs)
gs["space"].draw(bounds)
print(g.numberOfContours, *[round(v) for v in bounds.bounds], round(pen.value))
)",
                                 &ft),
              0)
        << ft;
    int contours = 0, xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    long area = 0;
    std::istringstream(ft) >> contours >> xMin >> yMin >> xMax >> yMax >> area;
    EXPECT_EQ(contours, 2) << ft;
    // Lower-left of the ring's pixels at (0, 0), 4 units a pixel: 40 pixels across. The
    // curves keep within the error distance (2 pixels) of the pixels.
    EXPECT_NEAR(xMin, 0, 8) << ft;
    EXPECT_NEAR(yMin, 0, 8) << ft;
    EXPECT_NEAR(xMax, 160, 8) << ft;
    EXPECT_NEAR(yMax, 160, 8) << ft;
    // fontTools' area is negative for clockwise (TrueType) outlines: pi (20^2 - 10^2) * 16.
    EXPECT_NEAR(area, -3.14159 * 300 * 16, 3.14159 * 300 * 16 * 0.08) << ft;
  }

  // Parameters change the result; bad values and files are refused with one line.
  std::string output;
  EXPECT_EQ(cvltest::RunCommand(Tool() + " trace '" + dir + "/ring.pgm' '" + font + "' '" + dir +
                                    "/thick.ttf' --glyph space --filter 3 --max-error 0.25 --min-points 2000",
                                &output),
            0)
      << output;
  EXPECT_NE(output.find("traced 0 contours"), std::string::npos) << output;
  for (const std::string bad : {"--threshold 256", "--filter 81", "--max-error 0.2", "--min-points 0", "--glyph nosuch",
                                "--bogus 1"}) {
    EXPECT_NE(cvltest::RunCommand(Tool() + " trace '" + dir + "/ring.pgm' '" + font + "' '" + dir + "/x.ttf' --glyph space " +
                                      bad,
                                  &output),
              0)
        << bad;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  }
  EXPECT_NE(cvltest::RunCommand(Tool() + " trace '" + dir + "/missing.png' '" + font + "' '" + dir + "/x.ttf' --glyph space",
                                &output),
            0);
  EXPECT_NE(output.find("cannot read the image"), std::string::npos) << output;
}

TEST(TracerCvltool, AppendsToAGlyphsContoursAsOneEditorStep) {
  const std::string font = cvltest::SystemFont("DejaVuSans.ttf");
  if (font.empty()) GTEST_FAIL() << "fonts-dejavu-core is not installed";
  const std::string dir = cvltest::TempDir("tracer_cvltool_append");
  TTraceImage sq = Blank(20, 20);
  FillRect(sq, 5, 5, 14, 14);
  cvltest::WriteFileBytes(dir + "/sq.pgm", Pgm(sq));
  std::string output;
  ASSERT_EQ(cvltest::RunCommand(Tool() + " trace '" + dir + "/sq.pgm' '" + font + "' '" + dir + "/o.ttf' --glyph o", &output), 0)
      << output;
  // In process, the same through the editor's model: the same points.
  TFTfont a, b;
  ASSERT_TRUE(a.LoadFromFile(font));
  ASSERT_TRUE(b.LoadFromFile(dir + "/o.ttf"));
  const int n = GlyphNumberOf(a, "o");
  ASSERT_GT(n, 0);
  const auto& before = a.Table<TFTglyf>()->Simple(n);
  const auto& after = b.Table<TFTglyf>()->Simple(n);
  ASSERT_EQ(after.EndPoints.size(), before.EndPoints.size() + 1);
  ASSERT_EQ(after.Points.size(), before.Points.size() + 4);
  std::vector<std::pair<double, double>> added;
  for (size_t i = before.Points.size(); i < after.Points.size(); ++i) added.push_back({after.Points[i].X, after.Points[i].Y});
  EXPECT_EQ(added, (std::vector<std::pair<double, double>>{{0, 0}, {0, 40}, {40, 40}, {40, 0}}));
}
