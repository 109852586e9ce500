// The editable outline model and the editor's contour and point operations, on real fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "base/errors.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tables/hmtx.h"
#include "font/tables/maxp.h"
#include "geometry/contourblock.h"
#include "geometry/evenoddregion.h"
#include "geometry/glyphoperations.h"
#include "geometry/pixelcoordglyphedit.h"
#include "savefont.h"
#include "testsupport.h"

using namespace cvl;

namespace {

constexpr double Pi = std::numbers::pi;

// Returns null when the font is not installed or does not load, so NEED_FONT can fail the test and
// name the package.
std::unique_ptr<TFTfont> LoadSystemFont(const std::string& file) {
  const std::string path = cvltest::SystemFont(file);
  if (path.empty()) return nullptr;
  auto font = std::make_unique<TFTfont>();
  if (!font->LoadFromFile(path)) return nullptr;
  return font;
}

// Declares var and ends the test with a failure naming the package when the font is absent.
// GTEST_FAIL returns from the enclosing function, so the macro belongs at the top of a test body.
#define NEED_FONT(var, file, package)                                     \
  auto var = LoadSystemFont(file);                                        \
  if (!var) GTEST_FAIL() << file << " missing (install " << package << ")"

// A font in memory with one simple glyph made of the given on-curve contours.
struct TSmallFont {
  TFTfont Font;
  // Empty head, hhea, maxp, hmtx and glyf tables, with unitsPerEm set from upm (1000 unless
  // given).
  explicit TSmallFont(uint16_t upm = 1000) {
    Font.SetTable(std::make_unique<TFThead>());
    Font.Table<TFThead>()->unitsPerEm = upm;
    Font.SetTable(std::make_unique<TFThhea>());
    Font.SetTable(std::make_unique<TFTmaxp>());
    Font.SetTable(std::make_unique<TFThmtx>());
    Font.SetTable(std::make_unique<TFTglyf>());
  }
  // Appends a simple glyph after the last one and returns its 1-based number. Each end index is
  // the 0-based index of its contour's last point in the joined list, so two four-point squares
  // give ends 3 and 7. The metric is advance then lsb, and maxp's glyph count is kept in step.
  int Add(const std::vector<std::vector<TGlyphPoint>>& contours, THorMetric metric = {600, 0}) {
    const int n = Font.Table<TFTglyf>()->Count() + 1;
    Font.Table<TFTglyf>()->InsertGlyphEntry(n, TGlyphKind::Simple);
    Font.Table<TFThmtx>()->InsertMetrics(n, metric);
    Font.Table<TFTmaxp>()->numGlyphs = static_cast<uint16_t>(n);
    std::vector<TGlyphPoint> points;
    std::vector<uint16_t> ends;
    for (auto& c : contours) {
      points.insert(points.end(), c.begin(), c.end());
      ends.push_back(static_cast<uint16_t>(points.size() - 1));
    }
    Font.Table<TFTglyf>()->SetArrays(n, points, ends, {});
    return n;
  }
};

// Corners in the order (x0,y0), (x0,y1), (x1,y1), (x1,y0), all on-curve. A TGlyphPoint is written
// as on-curve flag, then x, then y.
std::vector<TGlyphPoint> Square(double x0, double y0, double x1, double y1) {
  return {{1, x0, y0}, {1, x0, y1}, {1, x1, y1}, {1, x1, y0}};
}

// The editor's pixel outline of the model's glyph.
TPixelCoordinatesGlyphSimple PixelOutline(const TGlyphEditModel& m, const TEditorView& view) {
  // Setup comes first, then the points, then BuildPolygons. The bounds, maps and hit tests read
  // what BuildPolygons built.
  TPixelCoordinatesGlyphSimple px;
  px.Setup(view);
  px.AddGlyphPoints(m.Glyph().Points, m.Glyph().EndPoints);
  px.BuildPolygons();
  return px;
}

// A view of the given size that shows the glyph's box centred at zoom z.
TEditorView CentredView(const TGlyphEditModel& m, double zoom, int32_t w = 801, int32_t h = 601) {
  // At zoom 1000 a pixel is one font unit, as the drag test below shows. HPos puts the box centre
  // in the middle. VPos is negated because screen y grows downward while font y grows upward.
  TEditorView v;
  v.Zoom = zoom;
  v.Width = w;
  v.Height = h;
  const TGlyphIntBox b = m.OutlineBox();
  v.HPos = static_cast<int32_t>(std::lround((b.XMin + b.XMax) / 2.0 * zoom / 1000));
  v.VPos = -static_cast<int32_t>(std::lround((b.YMin + b.YMax) / 2.0 * zoom / 1000));
  return v;
}

// Contour numbers 1 to ContourCount, as the selections take them.
std::vector<uint16_t> AllContours(const TGlyphEditModel& m) {
  std::vector<uint16_t> all;
  for (int c = 1; c <= m.ContourCount(); ++c) all.push_back(static_cast<uint16_t>(c));
  return all;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Regions

TEST(EvenOddRegion, PixelTestAgreesWithRegionAndRegionAlgebraHolds) {
  // A square with a square hole drawn in the same direction: even-odd leaves the hole open.
  std::vector<TDevicePoint> star = {{10, 0}, {13, 20}, {0, 7}, {20, 7}, {7, 20}};
  // The ring goes round the outer square, back to (0,0), then round the inner square.
  std::vector<TDevicePoint> ring = {{0, 0}, {30, 0}, {30, 30}, {0, 30}, {0, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}};
  // Every pixel in a grid two pixels beyond each side is checked. The region and the per-pixel
  // test must agree on the edges and on the star's overlapping middle, which even-odd leaves out.
  for (auto* poly : {&star, &ring}) {
    const auto r = TEvenOddRegion::FromPolygon(*poly);
    for (int y = -2; y < 33; ++y)
      for (int x = -2; x < 33; ++x)
        ASSERT_EQ(r.Contains(x, y), PolygonHoldsPixel(poly->data(), int32_t(poly->size()), x, y)) << x << "," << y;
  }
  const auto holed = TEvenOddRegion::FromPolygon(ring);
  EXPECT_FALSE(holed.Contains(15, 15));
  EXPECT_TRUE(holed.Contains(5, 15));
  EXPECT_EQ(holed.BoundingBox(), (TDeviceRect{0, 0, 30, 30}));

  // Whole minus hole must equal the ring region built from the polygon, and adding the hole back
  // must give the whole square.
  auto whole = TEvenOddRegion::FromRect({0, 0, 30, 30});
  auto hole = TEvenOddRegion::FromRect({10, 10, 20, 20});
  auto diff = whole;
  diff.Subtract(hole);
  EXPECT_TRUE(diff.Equals(holed));
  auto back = diff;
  back.Unite(hole);
  EXPECT_TRUE(back.Equals(whole));
  EXPECT_TRUE(hole.IsInside(whole));
  EXPECT_FALSE(whole.IsInside(hole));
  auto empty = hole;
  // Subtracting the larger region from the smaller leaves an empty region, whose bounding box is
  // the default rectangle.
  empty.Subtract(whole);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.BoundingBox(), TDeviceRect{});
}

// ---------------------------------------------------------------------------------------
// The pixel outline

TEST(PixelOutline, OutlineBoundsContourBoundsAndMap) {
  TPixelCoordinatesGlyphSimple px;
  // Zoom 1000 in a 400 by 400 view with no scroll: the origin is at pixel 200 on both axes, with
  // one unit per pixel and y flipped.
  TEditorView v{1000, 400, 400, 0, 0};
  px.Setup(v);
  // Points in strictly decreasing x; a one-point and a two-point contour that draw nothing.
  std::vector<TGlyphPoint> pts = {{1, 90, 0}, {1, 60, 50}, {1, 30, 0}, {1, -10, -10}, {1, -20, 5}, {1, -30, 7}};
  // Ends {2,3,5}: contour 1 is points 1 to 3, contour 2 is point 4 alone, and contour 3 is points
  // 5 and 6.
  px.AddGlyphPoints(pts, {2, 3, 5});
  px.BuildPolygons();
  // Outline bounds are in font units and take in every point, including those of the contours that
  // draw nothing.
  EXPECT_EQ(px.OutlineBounds(), (TOutlineBounds{-30, -10, 90, 50}));
  ASSERT_EQ(px.ContourBounds().size(), 3u);
  EXPECT_EQ(px.ContourBounds()[1].Polygon, 2);
  EXPECT_EQ(px.ContourBounds()[1].Left, 190);  // -10 + origin 200
  EXPECT_EQ(px.ContourBounds()[2].Right, 200 - 20);
  // Only the triangle makes a polygon; clicking on the others never selects them.
  ASSERT_EQ(px.ContourMap(), (std::vector<uint16_t>{1}));
  // The triangle's points map to pixels (290,200), (260,150) and (230,200), so (260,190) lies
  // inside. (190,210) is the lone point (-10,-10), which has no polygon.
  EXPECT_EQ(px.ContourAt(260, 190), 1);
  EXPECT_EQ(px.ContourAt(190, 210), 0);

  TPixelCoordinatesGlyphSimple none;
  none.Setup(v);
  none.AddGlyphPoints({}, {});
  none.BuildPolygons();
  EXPECT_EQ(none.OutlineBounds(), (TOutlineBounds{0, 0, 0, 0}));
  EXPECT_EQ(none.PolygonCount(), 0);
}

TEST(PixelOutline, ContourOutsideTheViewOnAGrownCornerKeepsItsPolygon) {
  TPixelCoordinatesGlyphSimple px;
  TEditorView v{1000, 100, 100, 0, 0};
  px.Setup(v);
  // A triangle far above-left of the view: every segment collapses onto grown corner 1.
  px.AddGlyphPoints({{1, -5000, 5000}, {1, -4000, 5000}, {1, -4500, 6000}}, {2});
  px.BuildPolygons();
  ASSERT_EQ(px.PolygonCount(), 1);
  // The expected polygon is given relative to the corner that GetCornerPoint reports.
  const auto poly = px.Polygon(0);
  const TDevicePoint corner = px.GetCornerPoint(1);
  EXPECT_EQ(poly, (std::vector<TDevicePoint>{{corner.X + 2, corner.Y}, {corner.X + 2, corner.Y + 2}, corner}));
  EXPECT_EQ(px.ContourMap(), (std::vector<uint16_t>{1}));
}

TEST(PixelOutline, MappingSharesTheFillsWholePixelCentre) {
  // Odd sizes: the origin is W div 2 - hpos for markers and fill alike.
  for (int32_t w : {800, 801, 803}) {
    TEditorView v{1000, w, w + 2, 7, -3};
    TPixelCoordinatesGlyphSimple px;
    px.Setup(v);
    px.AddGlyphPoints({{1, 17, -23}, {1, 40, 0}, {1, 0, 40}}, {2});
    // InputPoints holds the same pixel that FontToScreen gives, and the screen-to-font functions
    // invert the mapping exactly for these values.
    EXPECT_EQ(px.InputPoints()[0], v.FontToScreen(17, -23)) << w;
    EXPECT_DOUBLE_EQ(v.ScreenToFontX(v.FontToScreenX(17)), 17);
    EXPECT_DOUBLE_EQ(v.ScreenToFontY(v.FontToScreenY(-23)), -23);
  }
}

TEST(PixelOutline, PassingOverStepsOutsideTheViewKeepsEveryPolygon) {
  // Curves are walked step by step only where the view may show them; elsewhere runs of
  // steps that stay in one outside region are passed over. The polygons, the contour bounds
  // and the map must be those of the full walk, also at the zooms where a curve has
  // thousands of steps and only a part of it (or none) is in view.
  NEED_FONT(font, "DejaVuSans.ttf", "fonts-dejavu-core");
  struct TCase {
    const char* glyph;
    double zoom;
    int32_t dx, dy;  // scroll from the centred view, pixels
  };
  const TCase cases[] = {
      {"o", 1000, 0, 0},       {"o", 8000, 0, 0},        {"o", 8000, 1500, 300},   {"o", 32000, 9000, -2500},
      {"o", 128000, 36000, 0}, {"o", 128000, 0, 60000},  {"at", 3000, 400, -200},  {"at", 32000, -7000, 5000},
      {"S", 128000, -20000, -30000}, {"S", 64000, 3, 17},  {"g", 12800, -1000, -4000}, {"ampersand", 128000, 12345, 6789},
  };
  for (const TCase& c : cases) {
    const int g = GlyphNumberOf(*font, c.glyph);
    ASSERT_GT(g, 0) << c.glyph;
    TGlyphEditModel m(*font, g);
    for (int32_t w : {800, 1201}) {
      // Each case is tried at two widths with a 3:4 height, then scrolled dx, dy pixels away from
      // the centred view.
      TEditorView v = CentredView(m, c.zoom, w, w * 3 / 4);
      v.HPos += c.dx;
      v.VPos += c.dy;
      TPixelCoordinatesGlyphSimple fast, full;
      // WalkEveryStep forces the full walk, which is the reference for the passed-over result.
      full.WalkEveryStep = true;
      for (auto* px : {&fast, &full}) {
        px->Setup(v);
        px->AddGlyphPoints(m.Glyph().Points, m.Glyph().EndPoints);
        px->BuildPolygons();
      }
      const std::string what = std::string(c.glyph) + " zoom " + std::to_string(c.zoom) + " width " + std::to_string(w);
      EXPECT_EQ(fast.PolygonSizes(), full.PolygonSizes()) << what;
      EXPECT_EQ(fast.PolygonPoints(), full.PolygonPoints()) << what;
      EXPECT_EQ(fast.ContourMap(), full.ContourMap()) << what;
      ASSERT_EQ(fast.ContourBounds().size(), full.ContourBounds().size()) << what;
      for (size_t k = 0; k < fast.ContourBounds().size(); ++k) {
        const TContourBounds &a = fast.ContourBounds()[k], &b = full.ContourBounds()[k];
        EXPECT_TRUE(a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom &&
                    a.Polygon == b.Polygon)
            << what << " contour " << k + 1;
      }
    }
  }
  // Curves whose control points sit exactly half a pixel from the clip edges, where rounding
  // decides the region of each step.
  for (double half : {-1.5, -0.5, 0.5, 1.5}) {
    TEditorView v{1000, 100, 100, 0, 0};
    std::vector<TGlyphPoint> pts = {{1, -50 + half, 400}, {0, -50 + half, -10}, {1, 300, -51 + half},
                                    {0, 51 - half, 300},  {1, 51 - half, -400}, {0, -400, 49.5}};
    TPixelCoordinatesGlyphSimple fast, full;
    full.WalkEveryStep = true;
    for (auto* px : {&fast, &full}) {
      px->Setup(v);
      px->AddGlyphPoints(pts, {5});
      px->BuildPolygons();
    }
    EXPECT_EQ(fast.PolygonPoints(), full.PolygonPoints()) << half;
  }
}

// ---------------------------------------------------------------------------------------
// Hit tests and selections on a real "o"

TEST(GlyphEditHitTest, CounterOfOPicksInnerContourRingPicksOuter) {
  NEED_FONT(font, "DejaVuSans.ttf", "fonts-dejavu-core");
  const int o = GlyphNumberOf(*font, "o");
  ASSERT_GT(o, 0);
  TGlyphEditModel m(*font, o);
  ASSERT_EQ(m.ContourCount(), 2);
  // Zooms at which the whole glyph lies in the view.
  for (double zoom : {150.0, 400.0, 1000.0, 1300.0}) {
    const TEditorView v = CentredView(m, zoom, 1601, 1501);
    const auto px = PixelOutline(m, v);
    const TFontFrame f1 = m.ContourFrame({1}), f2 = m.ContourFrame({2});
    // An o's counter is the narrower of its two contours. With contours 1 and 2, the other one is
    // 3 minus the inner.
    const uint16_t inner = f1.Width() < f2.Width() ? 1 : 2, outer = 3 - inner;
    const TFontFrame fi = m.ContourFrame({inner}), fo = m.ContourFrame({outer});
    // The middle of the counter, and the middle of the ring's left stroke.
    const TDevicePoint counter = v.FontToScreen(fi.CenterX(), fi.CenterY());
    // Halfway between the two left edges lies in the stroke between the contours.
    const TDevicePoint ring = v.FontToScreen((fi.Left + fo.Left) / 2, fi.CenterY());
    EXPECT_EQ(px.ContourAt(counter.X, counter.Y), inner) << zoom;
    EXPECT_EQ(px.ContourAt(ring.X, ring.Y), outer) << zoom;
    // 50000/zoom font units is 50 pixels at every zoom, so this pixel lies just right of the ring.
    const TDevicePoint outside = v.FontToScreen(fo.Right + 50000.0 / zoom, fo.CenterY());
    EXPECT_EQ(px.ContourAt(outside.X, outside.Y), 0) << zoom;
  }
  // Zoomed in so far that both contours run out of the view: the counter still wins.
  for (double zoom : {1000.0, 1600.0}) {
    const TEditorView v = CentredView(m, zoom, 801, 601);
    const auto px = PixelOutline(m, v);
    const uint16_t inner = m.ContourFrame({1}).Width() < m.ContourFrame({2}).Width() ? 1 : 2;
    // At these zooms in an 801 by 601 view, the centre pixel (400,300) lies in the counter.
    EXPECT_EQ(px.ContourAt(400, 300), inner) << zoom;
  }
}

TEST(GlyphEditHitTest, RectangleSelectionTogglesContoursLyingInside) {
  NEED_FONT(font, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditModel m(*font, GlyphNumberOf(*font, "o"));
  const TEditorView v = CentredView(m, 300);
  const auto px = PixelOutline(m, v);
  // The selection frame of all contours is the pixel frame around the whole glyph.
  const TSelectionFrame all = px.SelectionFrame([&] {
    TSelectionList l;
    l.Assign(AllContours(m));
    return l;
  }());
  // Grown by 2 pixels at left and top and by 3 at right and bottom, so both contours lie inside.
  const TDeviceRect around{all.Left - 2, all.Top - 2, all.Right + 3, all.Bottom + 3};
  TSelectionList sel;
  // The return value is the number of contours toggled. Here both go from unselected to selected.
  EXPECT_EQ(px.ToggleContoursInRect(around, sel), 2);
  EXPECT_EQ(sel.Items(), (std::vector<uint16_t>{1, 2}));
  sel.Deselect(1);
  px.ToggleContoursInRect(around, sel);  // toggles: 1 in, 2 out
  EXPECT_EQ(sel.Items(), (std::vector<uint16_t>{1}));
  // A rectangle cutting through the ring holds neither; one just around the counter
  // holds only the counter.
  const TDeviceRect half{all.Left - 2, all.Top - 2, all.CenterX, all.Bottom + 3};
  TSelectionList none;
  EXPECT_EQ(px.ToggleContoursInRect(half, none), 0);
  const uint16_t inner = m.ContourFrame({1}).Width() < m.ContourFrame({2}).Width() ? 1 : 2;
  TSelectionList one;
  one.Select(inner);
  const TSelectionFrame fi = px.SelectionFrame(one);
  TSelectionList got;
  // A rectangle just around the counter's frame, grown by 1 and 2 pixels, holds only the counter.
  EXPECT_EQ(px.ToggleContoursInRect({fi.Left - 1, fi.Top - 1, fi.Right + 2, fi.Bottom + 2}, got), 1);
  EXPECT_EQ(got.Items(), (std::vector<uint16_t>{inner}));
}

// ---------------------------------------------------------------------------------------
// Transformations

TEST(GlyphEditOps, DragMovesByWholeUnitsOneStepAndUndoRestoresExactDoubles) {
  NEED_FONT(font, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditModel m(*font, GlyphNumberOf(*font, "a"));
  int edits = 0;
  // OnFontEdited fires once for each edit that reaches the font.
  m.OnFontEdited = [&] { ++edits; };
  const auto before = m.Glyph().Points;
  m.SelectedContours.Assign(AllContours(m));
  // At 100 % in a window of odd size, a 20-pixel drag moves exactly 20 units.
  {
    // At 100 %, a drag of -13 pixels is +13 font units, because screen y grows downward.
    const TEditorView v = CentredView(m, 1000, 801, 603);
    m.DragContours(v, 20, -13);
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(m.Glyph().Points[i].X, before[i].X + 20);
      EXPECT_EQ(m.Glyph().Points[i].Y, before[i].Y + 13);
    }
    EXPECT_EQ(m.Engine().StepCount(), 1);
    EXPECT_EQ(m.Engine().UndoName(), "Move contours");
    EXPECT_EQ(edits, 1);  // the drag reports its edit of the font
    // Undo gives back the exact doubles, not values rounded by the move.
    ASSERT_TRUE(m.Undo());
    EXPECT_EQ(m.Glyph().Points, before);
  }
  // At other zooms the box's corner lands on a whole font unit, so every point of the glyph
  // stays on whole units, and the move is the drag's within half a font unit.
  for (double zoom : {333.0, 1700.0, 64.0, 0.5 * 333.0}) {
    const TEditorView v = CentredView(m, zoom);
    // DragTranslation returns the font-unit move that DragContours applies. At zoom 333, for
    // example, 37 pixels are 37*1000/333 = 111.1 units, and the applied move may differ from that
    // by at most half a unit.
    auto [dx, dy] = m.DragTranslation(v, 37, 11);
    m.DragContours(v, 37, 11);
    EXPECT_LE(std::abs(dx - 37 * 1000.0 / zoom), 0.5) << zoom;
    EXPECT_LE(std::abs(dy - 11 * 1000.0 / zoom), 0.5) << zoom;
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(m.Glyph().Points[i].X, before[i].X + dx) << zoom;
      EXPECT_EQ(m.Glyph().Points[i].X, std::round(m.Glyph().Points[i].X)) << zoom;
      EXPECT_EQ(m.Glyph().Points[i].Y, std::round(m.Glyph().Points[i].Y)) << zoom;
    }
    ASSERT_TRUE(m.Undo());
    EXPECT_EQ(m.Glyph().Points, before) << zoom;
  }
  // A point drag places the grabbed point on a whole unit; the others move with it.
  m.SelectedContours.Clear();
  m.SetContourMode(false);
  m.SelectedPoints.Assign({1, 2});
  for (double zoom : {333.0, 1700.0, 64.0}) {
    const TEditorView v = CentredView(m, zoom);
    // The last argument is the grabbed point's 1-based number, so point 2, Points[1], is the one
    // that lands on whole units.
    m.DragPoints(v, -23, 9, 2);
    EXPECT_EQ(m.Glyph().Points[1].X, std::round(m.Glyph().Points[1].X)) << zoom;
    EXPECT_EQ(m.Glyph().Points[1].Y, std::round(m.Glyph().Points[1].Y)) << zoom;
    // Moved 23*1000/zoom units to the left, within half a unit.
    EXPECT_LE(std::abs(m.Glyph().Points[1].X - before[1].X + 23 * 1000.0 / zoom), 0.5) << zoom;
    // Point 1 moves by exactly as much as the grabbed point.
    EXPECT_EQ(m.Glyph().Points[0].X - before[0].X, m.Glyph().Points[1].X - before[1].X) << zoom;
    ASSERT_TRUE(m.Undo());
    EXPECT_EQ(m.Glyph().Points, before) << zoom;
  }
}

TEST(GlyphEditOps, PagesAgainstTheFormulas) {
  NEED_FONT(font, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditModel m(*font, GlyphNumberOf(*font, "a"));
  const auto p0 = m.Glyph().Points;
  m.SelectedContours.Assign(AllContours(m));
  // The centre of the selected contours' frame is the anchor of the stretch, rotate, skew, mirror
  // and resize pages.
  const TFontFrame f = m.ContourFrame();
  const double cx = f.CenterX(), cy = f.CenterY();

  struct TCase {
    const char* name;
    std::function<void()> apply;
    std::function<TGlyphPoint(TGlyphPoint)> expect;
  };
  // 30 degrees in radians.
  const double a30 = 30.0 / 360 * 2 * Pi;
  std::vector<TCase> cases = {
      {"Stretch contours", [&] { m.ScaleContoursPercent(150, 40); },
       [&](TGlyphPoint p) { return TGlyphPoint{p.OnCurve, cx + (p.X - cx) * 1.5, cy + (p.Y - cy) * 0.4}; }},
      {"Rotate contours", [&] { m.RotateContoursDegrees(30); },
       [&](TGlyphPoint p) {
         const double dx = p.X - cx, dy = p.Y - cy;
         // A positive angle turns clockwise in font coordinates. A point right of the centre (dy =
         // 0) gets a negative y change of -sin(a)*dx.
         return TGlyphPoint{p.OnCurve, cx + std::cos(a30) * dx + std::sin(a30) * dy,
                            cy + std::cos(a30) * dy - std::sin(a30) * dx};
       }},
      {"Skew contours", [&] { m.SkewContoursPage(0.25, 0); },
       [&](TGlyphPoint p) { return TGlyphPoint{p.OnCurve, p.X + 0.25 * (p.Y - cy), p.Y}; }},
      {"Skew contours", [&] { m.SkewContoursPage(0, -0.5); },
       [&](TGlyphPoint p) { return TGlyphPoint{p.OnCurve, p.X, p.Y - 0.5 * (p.X - cx)}; }},
      {"Mirror contours", [&] { m.MirrorContours(true, false); },
       [&](TGlyphPoint p) { return TGlyphPoint{p.OnCurve, 2 * cx - p.X, p.Y}; }},
      {"Resize contours", [&] { m.ResizeContours(500, 250); },
       [&](TGlyphPoint p) {
         // Resize maps the frame's width to 500 and its height to 250, about the centre.
         return TGlyphPoint{p.OnCurve, cx + (p.X - cx) * 500 / f.Width(), cy + (p.Y - cy) * 250 / f.Height()};
       }},
  };
  for (auto& c : cases) {
    c.apply();
    EXPECT_EQ(m.Engine().UndoName(), c.name);
    for (size_t i = 0; i < p0.size(); ++i) {
      const TGlyphPoint want = c.expect(p0[i]);
      ASSERT_NEAR(m.Glyph().Points[i].X, want.X, 1e-9) << c.name << " point " << i + 1;
      ASSERT_NEAR(m.Glyph().Points[i].Y, want.Y, 1e-9) << c.name << " point " << i + 1;
    }
    // Each case starts from the original points, because undo puts them back within 1e-9.
    ASSERT_TRUE(m.Undo());
    for (size_t i = 0; i < p0.size(); ++i) {
      ASSERT_NEAR(m.Glyph().Points[i].X, p0[i].X, 1e-9) << c.name;
      ASSERT_NEAR(m.Glyph().Points[i].Y, p0[i].Y, 1e-9) << c.name;
    }
  }
}

TEST(GlyphEditOps, PagesTakeTheFrameInFontUnits) {
  NEED_FONT(font, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditModel m(*font, GlyphNumberOf(*font, "a"));
  m.SelectedContours.Assign(AllContours(m));
  const TGlyphIntBox box = m.OutlineBox();
  // The box's lower-left corner goes to (100, 0) in font units.
  m.PositionContours(100, 0);
  EXPECT_EQ(m.OutlineBox().XMin, 100);
  EXPECT_EQ(m.OutlineBox().YMin, 0);
  // Mirroring both ways about the frame centre leaves the box where it was.
  m.MirrorContours(true, true);
  EXPECT_EQ(m.OutlineBox().XMin, 100);
  EXPECT_EQ(m.OutlineBox().XMax, 100 + box.XMax - box.XMin);
  m.ResizeContours(321, 123);
  EXPECT_NEAR(m.ContourFrame().Width(), 321, 1e-9);
  EXPECT_NEAR(m.ContourFrame().Height(), 123, 1e-9);
  // A mirror with neither box checked still records its step.
  const int steps = m.Engine().StepCount();
  m.MirrorContours(false, false);
  EXPECT_EQ(m.Engine().StepCount(), steps + 1);
  EXPECT_EQ(m.Engine().UndoName(), "Mirror contours");
}

TEST(GlyphEditOps, RotationSignIsOneForPageHandleAndStatus) {
  TSmallFont sf;
  const int g = sf.Add({Square(100, -10, 120, 10)});
  TGlyphEditModel m(sf.Font, g);
  m.SelectedContours.Assign({1});
  m.RotateContours(Pi / 2, 0, 0);  // the page's 90 degrees about the origin
  // A point to the right of the centre moves below it.
  EXPECT_NEAR(m.Glyph().Points[0].X, -10, 1e-9);
  EXPECT_NEAR(m.Glyph().Points[0].Y, -100, 1e-9);
  // A clockwise drag on screen (right of centre, then below it: y grows downward).
  const double a = RotationForDrag(0, 0, {100, 0}, {0, 100});
  EXPECT_NEAR(a, Pi / 2, 1e-12);
  // Radians to degrees for the status line. -pi shows as 180, so a half turn reads as positive.
  EXPECT_NEAR(RotationDegreesForStatus(a), 90.0, 1e-9);
  EXPECT_NEAR(RotationDegreesForStatus(RotationForDrag(0, 0, {100, 0}, {0, -100})), -90.0, 1e-9);
  EXPECT_NEAR(RotationDegreesForStatus(-Pi), 180.0, 1e-9);
}

TEST(GlyphEditOps, HandleDragsScaleRotateAndSkewAsTheHandlesSay) {
  // Pixel frame with left 100, top 50, right 300 and bottom 150; its centre is (200,100).
  const TSelectionFrame f{100, 50, 300, 150, 200, 100};
  struct TCase { int handle; double dX, dY; THandleScale want; };
  // A scale is the new edge distance from the anchor over the old one. Right edge +50 on width 200
  // gives 250/200 = 1.25. Top edge up 50 on height 100 gives 1.5. Corner 1 moved by (450,325)
  // gives -250/200 = -1.25 and -225/100 = -2.25, and the smaller magnitude, -1.25, is used for
  // both.
  const std::vector<TCase> cases = {
      {4, 50, 0, {1.25, 1, 100, 100}},       // right edge, anchored on the left
      {8, 50, 0, {0.75, 1, 300, 100}},       // left edge, anchored on the right
      {2, 0, -50, {1, 1.5, 200, 150}},       // top edge, anchored at the bottom
      {6, 0, -150, {1, -0.5, 200, 50}},      // bottom edge dragged past the top: mirrored
      {5, 100, 10, {1.1, 1.1, 100, 50}},     // corner: the smaller magnitude wins
      {1, 450, 325, {-1.25, -1.25, 300, 150}},  // past the opposite corner: equal negatives
      {3, -200, 0, {0.01, 0.01, 100, 150}},  // shrinking to nothing keeps 0.01
  };
  for (auto& c : cases) {
    const THandleScale s = ScaleForHandle(f, c.handle, c.dX, c.dY);
    EXPECT_NEAR(s.SX, c.want.SX, 1e-12) << c.handle;
    EXPECT_NEAR(s.SY, c.want.SY, 1e-12) << c.handle;
    EXPECT_EQ(s.AnchorX, c.want.AnchorX) << c.handle;
    EXPECT_EQ(s.AnchorY, c.want.AnchorY) << c.handle;
  }
  // Skew handles: the dragged edge follows the mouse, the opposite one stays.
  TSmallFont sf;
  const int g = sf.Add({Square(100, 0, 300, 100)});
  TGlyphEditModel m(sf.Font, g);
  m.SelectedContours.Assign({1});
  // At zoom 1000 a pixel is a font unit, so a 30-pixel drag is 30 units.
  TEditorView v{1000, 1000, 1000, 0, 0};
  const auto px = PixelOutline(m, v);
  const TSelectionFrame frame = px.SelectionFrame(m.SelectedContours);
  // Handle 2 is the top edge. Points[0] is the bottom-left corner (100,0) and Points[1] the
  // top-left (100,100).
  m.SkewByHandle(v, frame, 2, 30, 0);
  EXPECT_NEAR(m.Glyph().Points[0].X, 100, 1e-9);       // bottom-left stays
  EXPECT_NEAR(m.Glyph().Points[1].X, 130, 1e-9);       // top-left follows the drag
  EXPECT_EQ(m.Engine().UndoName(), "Skew contours");
  m.Undo();
  // Dragging the right edge 100 pixels widens the frame from 200 to 300. The right corners go from
  // 300 to 400, and the left stays at 100.
  m.StretchByHandle(v, frame, 4, 100, 0);
  EXPECT_NEAR(m.Glyph().Points[2].X, 400, 1e-9);
  EXPECT_NEAR(m.Glyph().Points[0].X, 100, 1e-9);
  EXPECT_EQ(m.Engine().UndoName(), "Stretch contours");
  m.Undo();
  // A drag from the right-middle of the frame to a point below its centre.
  m.RotateByHandle(v, frame, {frame.Right, frame.CenterY}, {frame.CenterX, frame.CenterY + 100});
  EXPECT_EQ(m.Engine().UndoName(), "Rotate contours");
  // Turned clockwise on screen by a quarter: the frame is now 100 wide and 200 high.
  const TFontFrame after = m.ContourFrame();
  EXPECT_NEAR(after.Width(), 100, 1e-9);
  EXPECT_NEAR(after.Height(), 200, 1e-9);
}

TEST(GlyphEditOps, SkewPageAppliesBothSkewsInOneStep) {
  TSmallFont sf;
  const int g = sf.Add({Square(0, 0, 100, 100)});
  TGlyphEditModel m(sf.Font, g);
  m.SelectedContours.Assign({1});
  m.SkewContoursPage(1, 1);
  EXPECT_EQ(m.Engine().StepCount(), 1);
  // Horizontal first about (50, 50), then vertical about the same anchor.
  TGlyphPoint p{1, 100, 100};
  // The horizontal skew comes first, so the vertical skew sees the x that the horizontal one
  // produced. The two shears do not commute, so the order matters.
  SkewPoint(p, 1, 0, 50, 50);
  SkewPoint(p, 0, 1, 50, 50);
  EXPECT_NEAR(m.Glyph().Points[2].X, p.X, 1e-9);
  EXPECT_NEAR(m.Glyph().Points[2].Y, p.Y, 1e-9);
  // A zero skew records no step.
  m.SkewContoursPage(0, 0);
  EXPECT_EQ(m.Engine().StepCount(), 1);
  m.Undo();
  EXPECT_EQ(m.Glyph().Points, Square(0, 0, 100, 100));
}

TEST(GlyphEditOps, RepeatAppliesTheLastTransformationToTheSameNumbers) {
  NEED_FONT(font, "DejaVuSans.ttf", "fonts-dejavu-core");
  TGlyphEditModel m(*font, GlyphNumberOf(*font, "B"));
  ASSERT_GE(m.ContourCount(), 2);
  const auto p0 = m.Glyph().Points;
  m.SelectedContours.Assign({1});
  m.MoveContours(10, -5);
  m.SelectedContours.Assign({2});  // the selection changes meanwhile
  ASSERT_TRUE(m.Engine().CanRepeat());
  EXPECT_EQ(m.Engine().RepeatName(), "Move contours");
  ASSERT_TRUE(m.Repeat());
  auto [first, last] = m.ContourPoints(1);
  // Repeat moves contour 1 again by the same numbers (+10 x and +5 y in font units), giving +20
  // and +10 in total. Contour 2, now selected, is untouched.
  EXPECT_DOUBLE_EQ(m.Glyph().Points[first - 1].X, p0[first - 1].X + 20);
  EXPECT_DOUBLE_EQ(m.Glyph().Points[first - 1].Y, p0[first - 1].Y + 10);
  auto [f2, l2] = m.ContourPoints(2);
  EXPECT_EQ(m.Glyph().Points[f2 - 1], p0[f2 - 1]);
  EXPECT_EQ(m.Engine().UndoName(), "Move contours");
  // Repeat records a step of its own, so two undos are needed to get back.
  EXPECT_EQ(m.Engine().StepCount(), 2);
  ASSERT_TRUE(m.Undo());
  ASSERT_TRUE(m.Undo());
  EXPECT_EQ(m.Glyph().Points, p0);
  // Scale repeats with its factors and anchor; Change direction cannot be repeated.
  m.SelectedContours.Assign({2});
  m.StretchContours(2, 1, 0, 0);
  m.Repeat();
  // Stretching by 2 about the origin, twice, multiplies x by 4.
  EXPECT_DOUBLE_EQ(m.Glyph().Points[f2 - 1].X, p0[f2 - 1].X * 4);
  m.ChangeDirection();
  // The last step cannot be repeated, so CanRepeat turns false.
  EXPECT_FALSE(m.Engine().CanRepeat());
  // Points repeat too.
  m.SetContourMode(false);
  m.SelectedPoints.Assign({3});
  const double y3 = m.Glyph().Points[2].Y;
  m.MovePoints(0, 7);
  m.Repeat();
  // Each MovePoints(0, 7) lowers y by 7 font units, so the repeat gives -14 in all.
  EXPECT_DOUBLE_EQ(m.Glyph().Points[2].Y, y3 - 14);
}

// ---------------------------------------------------------------------------------------
// Points

TEST(GlyphEditOps, DeletePointsKeepsFirstAndLastOfEachContour) {
  TSmallFont sf;
  const int g = sf.Add({{{1, 0, 0}, {1, 50, 100}, {1, 100, 0}}, Square(200, 0, 300, 100)});
  TGlyphEditModel m(sf.Font, g);
  m.SetContourMode(false);
  // In point mode, SelectAll selects every point.
  m.SelectAll();
  m.DeletePoints();
  EXPECT_EQ(m.Engine().UndoName(), "Delete points");
  // The triangle keeps (0,0) and (100,0). The square keeps its first point (200,0) and its last
  // (300,0). The ends become 1 and 3.
  EXPECT_EQ(m.Glyph().Points,
            (std::vector<TGlyphPoint>{{1, 0, 0}, {1, 100, 0}, {1, 200, 0}, {1, 300, 0}}));
  EXPECT_EQ(m.Glyph().EndPoints, (std::vector<uint16_t>{1, 3}));
  EXPECT_TRUE(m.SelectedPoints.Empty());
  m.Undo();
  EXPECT_EQ(m.Glyph().Points.size(), 7u);
  EXPECT_EQ(m.Glyph().EndPoints, (std::vector<uint16_t>{2, 6}));
  // Undo brings the deleted points back selected: 2, the triangle's middle, and 5 and 6, the
  // square's two middle points.
  EXPECT_EQ(m.SelectedPoints.Items(), (std::vector<uint16_t>{2, 5, 6}));
  m.Redo();
  EXPECT_EQ(m.Glyph().Points.size(), 4u);
}

TEST(GlyphEditOps, AddPointsInsertsMidpointsAfterEachSelectedPoint) {
  TSmallFont sf;
  const int g = sf.Add({Square(0, 0, 100, 100), Square(200, 0, 300, 100)});
  TGlyphEditModel m(sf.Font, g);
  m.SetContourMode(false);
  m.SelectedPoints.Assign({1, 4, 6});  // 4 is the last point of contour 1
  const auto p0 = m.Glyph().Points;
  // After each selected point, the midpoint between it and the next point of its contour is
  // inserted.
  m.AddPoints();
  EXPECT_EQ(m.Engine().UndoName(), "Add points");
  ASSERT_EQ(m.Glyph().Points.size(), 11u);
  // Contour 1 grows from 4 to 6 points (end 5) and contour 2 from 4 to 5 (end 10). The inserted
  // points 2, 6 and 9 become the selection.
  EXPECT_EQ(m.Glyph().EndPoints, (std::vector<uint16_t>{5, 10}));
  EXPECT_EQ(m.SelectedPoints.Items(), (std::vector<uint16_t>{2, 6, 9}));
  // The midpoint of (0,0) and (0,100).
  EXPECT_EQ(m.Glyph().Points[1], (TGlyphPoint{1, 0, 50}));
  // After the last point: between it and the contour's first.
  EXPECT_EQ(m.Glyph().Points[5], (TGlyphPoint{1, 50, 0}));
  // Point 6, (200,100), and the next point, (300,100), give (250,100).
  EXPECT_EQ(m.Glyph().Points[8], (TGlyphPoint{1, 250, 100}));
  m.Undo();
  EXPECT_EQ(m.Glyph().Points, p0);
  EXPECT_EQ(m.Glyph().EndPoints, (std::vector<uint16_t>{3, 7}));
  m.Redo();
  EXPECT_EQ(m.Glyph().Points.size(), 11u);
}

TEST(GlyphEditOps, OnOffCurveAndChangePointsWithUndo) {
  TSmallFont sf;
  const int g = sf.Add({Square(0, 0, 100, 100)});
  TGlyphEditModel m(sf.Font, g);
  m.SetContourMode(false);
  m.SelectedPoints.Assign({2, 3});
  m.SetOnCurve(false);
  EXPECT_EQ(m.Engine().UndoName(), "Off curve");
  // CommonOnCurve is Checked, Unchecked, or Grayed when the selected points differ.
  EXPECT_EQ(m.CommonOnCurve(), TCheckState::Unchecked);
  m.SelectedPoints.Assign({1, 2});
  EXPECT_EQ(m.CommonOnCurve(), TCheckState::Grayed);
  // Each common coordinate is the shared value, or nullopt when the selected points differ. Both x
  // values are 0; the y values are 0 and 100.
  EXPECT_EQ(m.CommonPointX(), 0);
  EXPECT_EQ(m.CommonPointY(), std::nullopt);
  // nullopt leaves x as it is. y becomes 40, and both points become on-curve.
  m.ChangePoints(std::nullopt, 40.0, TCheckState::Checked);
  EXPECT_EQ(m.Engine().UndoName(), "Change points");
  EXPECT_EQ(m.Glyph().Points[0], (TGlyphPoint{1, 0, 40}));
  EXPECT_EQ(m.Glyph().Points[1], (TGlyphPoint{1, 0, 40}));
  m.Undo();
  // The first undo takes back only ChangePoints, so point 2 is off-curve again at (0,100).
  EXPECT_EQ(m.Glyph().Points[1], (TGlyphPoint{0, 0, 100}));
  m.Undo();
  EXPECT_EQ(m.Glyph().Points, Square(0, 0, 100, 100));
}

// ---------------------------------------------------------------------------------------
// Contours: delete, direction, clipboard blocks, new contour

TEST(GlyphEditOps, UndoOfNonAdjacentDeletionPutsEachContourBackAtItsNumber) {
  TSmallFont sf;
  // Five contours, the third a triangle, so the contours hold different numbers of points.
  const int g = sf.Add({Square(0, 0, 10, 10), Square(20, 0, 30, 10), {{1, 40, 0}, {1, 45, 10}, {1, 50, 0}},
                        Square(60, 0, 70, 10), Square(80, 0, 90, 10)});
  TGlyphEditModel m(sf.Font, g);
  const auto points = m.Glyph().Points;
  const auto ends = m.Glyph().EndPoints;
  m.SelectedContours.Assign({2, 4, 5});
  m.DeleteContours();
  EXPECT_EQ(m.Engine().UndoName(), "Delete contours");
  EXPECT_EQ(m.ContourCount(), 2);
  EXPECT_TRUE(m.SelectedContours.Empty());
  ASSERT_TRUE(m.Undo());
  EXPECT_EQ(m.Glyph().Points, points);
  EXPECT_EQ(m.Glyph().EndPoints, ends);
  // Undo also restores the deleted contours as the selection.
  EXPECT_EQ(m.SelectedContours.Items(), (std::vector<uint16_t>{2, 4, 5}));
  ASSERT_TRUE(m.Redo());
  EXPECT_EQ(m.ContourCount(), 2);
  ASSERT_TRUE(m.Undo());
  EXPECT_EQ(m.Glyph().Points, points);
}

TEST(GlyphEditOps, ChangeDirectionReversesAndIsItsOwnInverse) {
  TSmallFont sf;
  const int g = sf.Add({Square(0, 0, 10, 10), Square(20, 0, 30, 10)});
  TGlyphEditModel m(sf.Font, g);
  m.SelectedContours.Assign({2});
  m.ChangeDirection();
  EXPECT_EQ(m.Engine().UndoName(), "Change direction");
  // Contour 2 is Points[4] to Points[7]: (20,0), (20,10), (30,10), (30,0). Reversed, it runs from
  // (30,0) to (20,0).
  EXPECT_EQ(m.Glyph().Points[4], (TGlyphPoint{1, 30, 0}));
  EXPECT_EQ(m.Glyph().Points[7], (TGlyphPoint{1, 20, 0}));
  EXPECT_EQ(m.SelectedContours.Items(), (std::vector<uint16_t>{2}));
  m.Undo();
  EXPECT_EQ(m.Glyph().Points[4], (TGlyphPoint{1, 20, 0}));
}

TEST(ContourBlock, LayoutRoundTripAndChecks) {
  TContourBlock b;
  b.UnitsPerEm = 2048;
  b.Contours = {Square(0, 0, 1, 1), {{0, 0.5, -2.25}, {1, 3, 4}, {1, 5, 6}}};
  // Layout: a 12-byte header with marker 100 in byte 0, unitsPerEm little-endian at 4-5 and the
  // contour count at 8-11. Then 2 bytes per contour hold cumulative point counts. Then 24 bytes
  // per point: the flag byte first and the two coordinates as doubles at +8 and +16. Here that is
  // 12 + 4 + 168 = 184 bytes.
  const TBytes bytes = WriteContourBlock(b);
  ASSERT_EQ(bytes.size(), 12u + 2 * 2 + 24 * 7);
  EXPECT_EQ(bytes[0], 100);
  EXPECT_EQ(bytes[4] | bytes[5] << 8, 2048);
  EXPECT_EQ(bytes[12] | bytes[13] << 8, 4);  // cumulative counts
  EXPECT_EQ(bytes[14] | bytes[15] << 8, 7);
  EXPECT_EQ(bytes[16 + 24 * 4], 0);          // the off-curve flag of point 5
  TContourBlock back;
  ASSERT_EQ(ReadContourBlock(bytes, back), TContourBlockError::None);
  EXPECT_EQ(back.Contours, b.Contours);
  EXPECT_EQ(back.UnitsPerEm, 2048);

  // Returns a copy of the good block with one change applied.
  auto with = [&](auto change) {
    TBytes copy = bytes;
    change(copy);
    return copy;
  };
  auto putDouble = [](TBytes& t, size_t at, double d) { std::memcpy(t.data() + at, &d, 8); };
  struct TCase { const char* name; TBytes data; TContourBlockError want; };
  // Byte 14 is the second cumulative count: 3 falls below 4, and 4 repeats 4, which makes an empty
  // contour. Byte 11 is the high byte of the contour count. Byte 8 set to 200 claims 200 contours.
  const std::vector<TCase> cases = {
      {"marker", with([](TBytes& t) { t[0] = 99; }), TContourBlockError::BadMarker},
      {"short header", TBytes(bytes.begin(), bytes.begin() + 8), TContourBlockError::TooShort},
      {"one byte more", with([](TBytes& t) { t.push_back(0); }), TContourBlockError::SizeMismatch},
      {"one byte less", with([](TBytes& t) { t.pop_back(); }), TContourBlockError::SizeMismatch},
      {"falling counts", with([](TBytes& t) { t[14] = 3; }), TContourBlockError::CountsNotRising},
      {"empty contour", with([](TBytes& t) { t[14] = 4; }), TContourBlockError::CountsNotRising},
      {"negative count", with([](TBytes& t) { t[11] = 0x80; }), TContourBlockError::BadContourCount},
      {"counts beyond the data", with([](TBytes& t) { t[8] = 200; }), TContourBlockError::TooShort},
      {"zero units per em", with([](TBytes& t) { t[4] = t[5] = 0; }), TContourBlockError::BadUnitsPerEm},
      {"NaN", with([&](TBytes& t) { putDouble(t, 16 + 8, std::numeric_limits<double>::quiet_NaN()); }),
       TContourBlockError::BadCoordinate},
      {"infinity", with([&](TBytes& t) { putDouble(t, 16 + 24 * 6 + 16, -HUGE_VAL); }),
       TContourBlockError::BadCoordinate},
  };
  for (auto& c : cases) {
    TContourBlock out;
    EXPECT_EQ(ReadContourBlock(c.data, out), c.want) << c.name;
    // A failed read leaves Contours empty, and every error has a message.
    EXPECT_TRUE(out.Contours.empty()) << c.name;
    EXPECT_FALSE(ContourBlockErrorText(c.want).empty());
  }
  // More than 65535 points in total.
  TBytes big(12 + 2 + 24 * 65536, 0);
  big[0] = 100;
  big[4] = 1;
  big[8] = 1;
  big[12] = 0xFF;
  big[13] = 0xFF;  // the count says 65535, the size says 65536
  TContourBlock out;
  EXPECT_EQ(ReadContourBlock(big, out), TContourBlockError::SizeMismatch);
}

TEST(GlyphEditOps, PasteScalesByUnitsPerEmAndBadBlocksInsertNothing) {
  NEED_FONT(serif, "FreeSerif.ttf", "fonts-freefont-ttf");
  NEED_FONT(sans, "DejaVuSans.ttf", "fonts-dejavu-core");
  ASSERT_EQ(serif->Table<TFThead>()->unitsPerEm, 1000);
  ASSERT_EQ(sans->Table<TFThead>()->unitsPerEm, 2048);
  // The upm ratio is 2048/1000 = 2.048.
  TGlyphEditModel from(*serif, GlyphNumberOf(*serif, "o"));
  from.SelectedContours.Assign(AllContours(from));
  const TBytes block = from.CopyContours();
  EXPECT_EQ(from.Engine().StepCount(), 0);  // Copy records no step
  ASSERT_FALSE(block.empty());

  TGlyphEditModel to(*sans, GlyphNumberOf(*sans, "a"));
  const int contours = to.ContourCount();
  const size_t points = to.Glyph().Points.size();
  // Pasted contours are appended after the existing ones, scaled by target upm over source upm,
  // and selected.
  const TPasteResult r = to.PasteContours(block);
  ASSERT_EQ(r.Error, TContourBlockError::None);
  EXPECT_DOUBLE_EQ(r.Factor, 2.048);
  EXPECT_EQ(to.Engine().UndoName(), "Paste contours");
  EXPECT_EQ(to.ContourCount(), contours + from.ContourCount());
  EXPECT_EQ(to.SelectedContours.Items().size(), size_t(from.ContourCount()));
  for (size_t i = 0; i < from.Glyph().Points.size(); ++i) {
    EXPECT_DOUBLE_EQ(to.Glyph().Points[points + i].X, from.Glyph().Points[i].X * 2.048);
    EXPECT_DOUBLE_EQ(to.Glyph().Points[points + i].Y, from.Glyph().Points[i].Y * 2.048);
  }
  to.Undo();
  EXPECT_EQ(to.ContourCount(), contours);

  // Within one font the coordinates stay.
  TGlyphEditModel same(*serif, GlyphNumberOf(*serif, "c"));
  const size_t before = same.Glyph().Points.size();
  // Within one font the factor is 1.0, and the coordinates arrive unchanged.
  ASSERT_EQ(same.PasteContours(block).Factor, 1.0);
  for (size_t i = 0; i < from.Glyph().Points.size(); ++i)
    EXPECT_EQ(same.Glyph().Points[before + i], from.Glyph().Points[i]);

  // A bad block: nothing inserted, no step, the contour selection empty, the reason told.
  TBytes bad = block;
  bad.pop_back();
  // A contour is selected first, to show that a refused paste clears the selection.
  to.SelectedContours.Assign({1});
  const int steps = to.Engine().StepCount();
  bool edited = false;
  to.OnFontEdited = [&] { edited = true; };
  const TPasteResult refused = to.PasteContours(bad);
  EXPECT_EQ(refused.Error, TContourBlockError::SizeMismatch);
  EXPECT_EQ(to.ContourCount(), contours);
  EXPECT_EQ(to.Engine().StepCount(), steps);
  EXPECT_TRUE(to.SelectedContours.Empty());
  EXPECT_FALSE(edited);
}

// A glyph record and its metrics, to see that a refused change left both exactly as they were.
struct TGlyphState {
  TGlyphSimpleData Data;
  THorMetric Metrics;
  bool operator==(const TGlyphState&) const = default;
};
// The glyph's simple record and its hmtx metrics, compared as a whole.
TGlyphState StateOf(TFTfont& font, int glyph) {
  return {font.Table<TFTglyf>()->Simple(glyph), font.Table<TFThmtx>()->GetMetrics(glyph)};
}

// A contour block of the given unitsPerEm holding one contour through (x, y), (x2, 0), (0, 100).
TBytes TriangleBlock(int32_t upm, double x, double y, double x2 = 100) {
  // The block is written with the given unitsPerEm, so a paste into a 2048-unit font scales it by
  // 2048/upm.
  TContourBlock b;
  b.UnitsPerEm = upm;
  b.Contours.push_back({{1, x, y}, {1, x2, 0}, {1, 0, 100}});
  return WriteContourBlock(b);
}

// Every refused change must leave the glyph record, its metrics, the step count and the modified
// flag as they were.
TEST(GlyphEditOps, HostileBlocksTracesAndTransformationsLeaveTheFontSaveableAndUnchanged) {
  NEED_FONT(sans, "DejaVuSans.ttf", "fonts-dejavu-core");  // unitsPerEm 2048
  const int b = GlyphNumberOf(*sans, "B");
  TGlyphEditModel m(*sans, b);
  const TGlyphState before = StateOf(*sans, b);
  ASSERT_FALSE(before.Data.Instructions.empty());  // a refused edit must not drop them either
  const int steps = m.Engine().StepCount();
  const bool modified = sans->IsModified();
  auto unchanged = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(StateOf(*sans, b) == before);
    EXPECT_EQ(m.ContourCount(), 3);
    EXPECT_EQ(m.Engine().StepCount(), steps);
    EXPECT_EQ(sans->IsModified(), modified);
  };

  // Coordinates are checked after scaling to the target's 2048 units, so 20000 from a 1000-unit
  // block becomes 40960, which is out of range.
  const struct {
    const char* Name;
    TBytes Block;
  } hostile[] = {
      {"huge", TriangleBlock(2048, 1e300, 0)},
      {"infinite", TriangleBlock(2048, std::numeric_limits<double>::infinity(), 0)},
      {"not a number", TriangleBlock(2048, 0, std::numeric_limits<double>::quiet_NaN())},
      {"x = 40000", TriangleBlock(2048, 40000, 0)},
      {"in range, out of range scaled 2.048 times", TriangleBlock(1000, 20000, 0)},
      {"steps longer than 16 bits", TriangleBlock(2048, -30000, 0, 30000)},
  };
  for (const auto& h : hostile) {
    const TPasteResult r = m.PasteContours(h.Block);
    EXPECT_NE(r.Error, TContourBlockError::None) << h.Name;
    if (r.Error == TContourBlockError::None) m.Undo();  // had it gone in, Undo must take it out whole
    unchanged(h.Name);
  }
  // An out-of-range coordinate is reported as OutOfRange specifically.
  EXPECT_EQ(m.PasteContours(TriangleBlock(2048, 40000, 0)).Error, TContourBlockError::OutOfRange);

  // Traced contours and every transformation that would leave the range are refused alike.
  EXPECT_THROW(m.AppendContours({{{40000, 0, true}, {0, 10, true}, {10, 0, true}}}, steps::AddConvertedBitmap),
               ERangeError);
  unchanged("traced");
  m.SelectedContours.Assign(AllContours(m));
  // A hundredfold stretch of B leaves the coordinate range and throws without touching the glyph.
  EXPECT_THROW(m.StretchContours(100, 100, 0, 0), ERangeError);
  unchanged("scale 100");
  EXPECT_THROW(m.MoveContours(40000, 0), ERangeError);
  unchanged("move");
  EXPECT_THROW(m.RotateContours(Pi / 4, 1e9, 0), ERangeError);
  unchanged("rotate about a far centre");

  // The font still saves.
  sans->RecalculateTables();
  EXPECT_NO_THROW(sans->BuildFileImage());

  // A paste that fits, undone, gives back the glyph record byte for byte.
  ASSERT_EQ(m.PasteContours(TriangleBlock(1000, -500, 700)).Error, TContourBlockError::None);
  EXPECT_EQ(m.ContourCount(), 4);
  EXPECT_FALSE(StateOf(*sans, b) == before);
  m.Undo();
  EXPECT_TRUE(StateOf(*sans, b) == before);
}

TEST(GlyphEditOps, TracedContoursAndDroppedSamplesAreOneStepEach) {
  TSmallFont sf;
  const int g = sf.Add({Square(0, 0, 10, 10)});
  TGlyphEditModel m(sf.Font, g);
  // AppendContours takes points as {x, y, on-curve}, unlike TGlyphPoint. The returned list holds
  // the new contours' numbers.
  const auto added = m.AppendContours({{{5, 5, true}, {6, 6, false}}, {{0, 0, true}, {0, 50, false}, {50, 50, true}},
                                       {{1, 1, true}, {2, 2, true}, {3, 1, true}, {2, 0, true}}},
                                      steps::AddConvertedBitmap);
  EXPECT_EQ(added, (std::vector<uint16_t>{2, 3}));  // the two-point contour is left out
  EXPECT_EQ(m.Engine().UndoName(), "Add converted bitmap");
  EXPECT_EQ(m.SelectedContours.Items(), added);
  // Contour 2 starts at Points[4], so Points[5] is its off-curve (0,50).
  EXPECT_EQ(m.Glyph().Points[5], (TGlyphPoint{0, 0, 50}));
  // A one-point contour is dropped too. Nothing is appended, so the list is empty and no step is
  // recorded.
  EXPECT_TRUE(m.AppendContours({{{5, 5, true}}}, steps::AddConvertedBitmap).empty());
  EXPECT_EQ(m.Engine().StepCount(), 1);
  m.SelectedContours.Assign({1});
  const TBytes block = m.CopyContours();
  // The second argument names the step.
  m.PasteContours(block, steps::DragSample);
  EXPECT_EQ(m.Engine().UndoName(), "Drag Sample");
  EXPECT_EQ(m.ContourCount(), 4);
  m.Undo();
  m.Undo();
  EXPECT_EQ(m.ContourCount(), 1);
}

TEST(GlyphEditOps, NewContourNeedsThreePoints) {
  TSmallFont sf;
  const int g = sf.Add({Square(0, 0, 10, 10)});
  TGlyphEditModel m(sf.Font, g);
  m.StartNewContour();
  EXPECT_TRUE(m.DrawingContour());
  m.AddNewContourPoint(100, 100, true);
  m.AddNewContourPoint(150.5, 200.25, false);
  // Fewer than three points ends the drawing with nothing added and no step.
  EXPECT_FALSE(m.ApplyNewContour());  // two points: nothing added
  EXPECT_EQ(m.ContourCount(), 1);
  EXPECT_FALSE(m.DrawingContour());
  EXPECT_EQ(m.Engine().StepCount(), 0);

  m.StartNewContour();
  m.AddNewContourPoint(100, 100, true);
  m.AddNewContourPoint(150.5, 200.25, false);
  m.AddNewContourPoint(7, 7, true);
  // BackNewContour drops the last point added, (7,7).
  m.BackNewContour();
  m.AddNewContourPoint(200, 100, true);
  const TEditorView v{1000, 500, 500, 0, 0};
  // The preview is in pixels, from the first point to the mouse position (300,300).
  const auto path = m.NewContourPreview(v, {300, 300});
  ASSERT_GE(path.size(), 4u);
  EXPECT_EQ(path.front(), v.FontToScreen(100, 100));
  EXPECT_EQ(path.back(), (TDevicePoint{300, 300}));
  EXPECT_TRUE(m.ApplyNewContour());
  EXPECT_EQ(m.Engine().UndoName(), "New contour");
  EXPECT_EQ(m.ContourCount(), 2);
  EXPECT_EQ(m.SelectedContours.Items(), (std::vector<uint16_t>{2}));
  // The new contour starts at Points[4]. Its second point keeps its fractional coordinates and
  // stays off-curve.
  EXPECT_EQ(m.Glyph().Points[5], (TGlyphPoint{0, 150.5, 200.25}));
  m.Undo();
  EXPECT_EQ(m.ContourCount(), 1);
}

// ---------------------------------------------------------------------------------------
// Instructions, metrics, closing

TEST(GlyphEditOps, InstructionsStayUntilTheFirstEditAndComeBackWithUndo) {
  NEED_FONT(font, "DejaVuSans.ttf", "fonts-dejavu-core");
  const int n = GlyphNumberOf(*font, "a");
  const TBytes instructions = font->Table<TFTglyf>()->Simple(n).Instructions;
  ASSERT_FALSE(instructions.empty()) << "DejaVu Sans is hinted";
  bool edited = false;
  {
    TGlyphEditModel m(*font, n);
    m.OnFontEdited = [&] { edited = true; };
    // A repaint writes the outline bounds; nothing else happens.
    auto px = PixelOutline(m, CentredView(m, 1000));
    EXPECT_FALSE(m.CloseGlyph());
  }
  EXPECT_FALSE(edited);
  EXPECT_EQ(font->Table<TFTglyf>()->Simple(n).Instructions, instructions);

  TGlyphEditModel m(*font, n);
  m.OnFontEdited = [&] { edited = true; };
  m.SelectedContours.Assign({1});
  m.MoveContours(1, 0);
  EXPECT_TRUE(edited);
  // The first edit drops the glyph's instructions and sets their length to 0. Undo brings them
  // back, and redo drops them again.
  EXPECT_TRUE(font->Table<TFTglyf>()->Simple(n).Instructions.empty());
  EXPECT_EQ(font->Table<TFTglyf>()->GetHeader(n).InstructionLength, 0);
  m.Undo();
  EXPECT_EQ(font->Table<TFTglyf>()->Simple(n).Instructions, instructions);
  EXPECT_EQ(font->Table<TFTglyf>()->GetHeader(n).InstructionLength, instructions.size());
  m.Redo();
  EXPECT_TRUE(font->Table<TFTglyf>()->Simple(n).Instructions.empty());
  m.Undo();
  EXPECT_EQ(font->Table<TFTglyf>()->Simple(n).Instructions, instructions);
}

TEST(GlyphEditOps, OriginStaysPutLsbFollowsXMin) {
  TSmallFont sf;
  const int g = sf.Add({Square(50, 0, 150, 100)}, {600, 50});        // lsb = xMin
  const int h = sf.Add({Square(50, 0, 150, 100)}, {600, 20});        // lsb differs by 30
  TGlyphEditModel m(sf.Font, g);
  m.SelectedContours.Assign({1});
  // xMin becomes 75.4. The bearing reads 75 and follows xMin, so the origin line stays at 0.
  m.MoveContours(25.4, 0);
  EXPECT_EQ(m.LeftSideBearing(), 75);
  EXPECT_EQ(m.OriginLineX(), 0);
  m.RotateContoursDegrees(45);
  // After the rotation the bearing equals the new whole-unit box xMin.
  EXPECT_EQ(m.LeftSideBearing(), m.OutlineBox().XMin);
  m.Undo();
  m.Undo();
  EXPECT_EQ(m.LeftSideBearing(), 50);

  TGlyphEditModel k(sf.Font, h);
  k.SelectedContours.Assign({1});
  // In h, xMin 50 and lsb 20 put the origin 30 right of zero. Moving by -70 gives xMin -20 and lsb
  // -50, and the origin line stays at xMin - lsb = 30.
  k.MoveContours(-70, 0);
  EXPECT_EQ(k.LeftSideBearing(), -50);
  EXPECT_EQ(k.OriginLineX(), 30);
  k.DeleteContours();
  k.Undo();
  // Deleting the contour and undoing keeps the bearing at -50.
  EXPECT_EQ(k.LeftSideBearing(), -50);

  // The origin line dragged to x = 40 moves the outline instead; the advance line stays
  // where it was against the outline.
  m.MoveOrigin(40);
  EXPECT_EQ(m.Engine().UndoName(), "Move origin");
  EXPECT_EQ(m.OutlineBox().XMin, 10);
  EXPECT_EQ(m.LeftSideBearing(), 10);
  EXPECT_EQ(m.AdvanceWidth(), 560);
  m.Undo();
  EXPECT_EQ(m.OutlineBox().XMin, 50);
  EXPECT_EQ(m.LeftSideBearing(), 50);
  EXPECT_EQ(m.AdvanceWidth(), 600);
  m.Redo();
  EXPECT_EQ(m.LeftSideBearing(), 10);
  EXPECT_EQ(m.AdvanceWidth(), 560);
  m.MoveAdvance(700);
  EXPECT_EQ(m.AdvanceWidth(), 700);
  // An entered bearing moves the outline and keeps the right side bearing.
  const int32_t rsb = m.AdvanceWidth() - m.LeftSideBearing() - (m.OutlineBox().XMax - m.OutlineBox().XMin);
  // The outline moves from 10 to 80, and the advance grows by the same 70, from 700 to 770.
  m.SetLeftSideBearing(80);
  EXPECT_EQ(m.OutlineBox().XMin, 80);
  EXPECT_EQ(m.LeftSideBearing(), 80);
  EXPECT_EQ(m.OriginLineX(), 0);
  EXPECT_EQ(m.AdvanceWidth() - 80 - (m.OutlineBox().XMax - m.OutlineBox().XMin), rsb);
  m.MoveAdvance(-5);
  // A negative advance is clamped to 0.
  EXPECT_EQ(m.AdvanceWidth(), 0);
}

TEST(GlyphEditOps, GlyphLeftWithoutContoursBecomesEmptyOnClose) {
  TSmallFont sf;
  const int g = sf.Add({Square(0, 0, 10, 10)});
  TGlyphEditModel m(sf.Font, g);
  m.SelectAll();
  m.DeleteContours();
  EXPECT_EQ(m.ContourCount(), 0);
  // CloseGlyph returns true and stores the glyph as the Empty kind.
  EXPECT_TRUE(m.CloseGlyph());
  EXPECT_EQ(sf.Font.Table<TFTglyf>()->GlyphKind(g), TGlyphKind::Empty);
}

TEST(GlyphEditOps, EmptySelectionsDoNothing) {
  TSmallFont sf;
  const int g = sf.Add({Square(0, 0, 10, 10)});
  TGlyphEditModel m(sf.Font, g);
  bool edited = false;
  m.OnFontEdited = [&] { edited = true; };
  // With nothing selected, none of these calls records a step or edits the font.
  m.MoveContours(5, 5);
  m.RotateContoursDegrees(30);
  m.MirrorContours(true, true);
  m.DeleteContours();
  m.ChangeDirection();
  m.SetContourMode(false);
  m.MovePoints(1, 1);
  m.AddPoints();
  m.DeletePoints();
  m.SetOnCurve(false);
  EXPECT_EQ(m.Engine().StepCount(), 0);
  EXPECT_FALSE(edited);
  EXPECT_TRUE(m.CopyContours().empty());
}

TEST(GlyphEditOps, ModelRefusesGlyphsThatAreNotSimple) {
  TSmallFont sf;
  sf.Font.Table<TFTglyf>()->InsertGlyphEntry(1, TGlyphKind::Empty);
  // Constructing the model for a glyph that is not simple throws ERangeError.
  EXPECT_THROW(TGlyphEditModel(sf.Font, 1), ERangeError);
}

// ---------------------------------------------------------------------------------------
// Saving: the box and the bearing as fontTools sees them

TEST(GlyphEditSave, SavedBoxAndBearingMatchFontTools) {
  NEED_FONT(font, "DejaVuSans.ttf", "fonts-dejavu-core");
  const int n = GlyphNumberOf(*font, "a");
  {
    // The edits reach the font as they are made, and the model goes out of scope before the save.
    TGlyphEditModel m(*font, n);
    m.SelectedContours.Assign(AllContours(m));
    m.RotateContoursDegrees(17.3);
    m.MoveContours(33.3, -12.7);
    m.ScaleContoursPercent(91, 107);
  }
  const std::string dir = cvltest::TempDir("glyphedit_save");
  const std::string out = dir + "/edited.ttf";
  ASSERT_TRUE(cvltest::SaveFont(*font, out));
  std::string output;
  const int rc = cvltest::RunPython(R"(
from fontTools.ttLib import TTFont
f = TTFont(")" + out + R"(")
glyf = f["glyf"]
g = glyf["a"]
stored = (g.xMin, g.yMin, g.xMax, g.yMax)
g.recalcBounds(glyf)
print(stored == (g.xMin, g.yMin, g.xMax, g.yMax), f["hmtx"]["a"][1] == g.xMin, stored)
)",
                                    &output);
  ASSERT_EQ(rc, 0) << output;
  // The first two printed booleans say that the stored box equals the recomputed one and that
  // hmtx's lsb equals xMin.
  EXPECT_EQ(output.substr(0, 10), "True True ") << output;
}

// ---------------------------------------------------------------------------------------
// Pixel hit tests of the editor: points, handles, snapping

TEST(PixelOutline, PointAtPicksTheLaterPointAndRectangleTogglesPoints) {
  TPixelCoordinatesGlyphSimple px;
  // Zoom 1000 in a 200 by 200 view, with the origin at pixel 100. The points map to (100,100),
  // (102,100), (150,50) and (110,140).
  px.Setup({1000, 200, 200, 0, 0});
  px.AddGlyphPoints({{1, 0, 0}, {1, 2, 0}, {0, 50, 50}, {1, 10, -40}}, {3});
  px.BuildPolygons();
  EXPECT_EQ(px.PointAt(100, 100), 2);  // points 1 and 2 are both within 3 pixels
  // (97,97) is 3 pixels from point 1 on each axis and 5 from point 2.
  EXPECT_EQ(px.PointAt(97, 97), 1);
  // (96,100) is 4 pixels from point 1: the reach is 3 pixels on each axis.
  EXPECT_EQ(px.PointAt(96, 100), 0);
  TSelectionList sel;
  sel.Select(2);
  // The rectangle holds points 1, 2 and 4 (pixel 110,140); 2 was selected and is toggled off.
  EXPECT_EQ(px.TogglePointsInRect({100, 100, 110, 140}, sel), 3);
  EXPECT_EQ(sel.Items(), (std::vector<uint16_t>{1, 4}));
  // The rectangle grows by 3 pixels: pixel 110,140 is reached from 113,143 and not from 114,143.
  TSelectionList near;
  EXPECT_EQ(px.TogglePointsInRect({113, 143, 120, 150}, near), 1);
  EXPECT_EQ(px.TogglePointsInRect({114, 143, 120, 150}, near), 0);
  // Right and bottom are exclusive: the last column 97, grown, reaches point 1 at 100 but not
  // point 2 at 102.
  EXPECT_EQ(px.TogglePointsInRect({90, 80, 98, 98}, near), 1);
  // Off-curve points hidden: neither hit nor toggled.
  EXPECT_EQ(px.PointAt(150, 50), 3);
  EXPECT_EQ(px.PointAt(150, 50, true), 0);
  TSelectionList offs;
  EXPECT_EQ(px.TogglePointsInRect({140, 40, 160, 60}, offs), 1);
  EXPECT_EQ(px.TogglePointsInRect({140, 40, 160, 60}, offs, true), 0);
}

TEST(PixelOutline, HandlesAroundTheFrame) {
  // The same pixel frame as the scale cases: left 100, top 50, right 300, bottom 150, centre
  // (200,100).
  const TSelectionFrame f{100, 50, 300, 150, 200, 100};
  struct TCase { int32_t x, y; int handle; };
  // Handles are numbered clockwise from 1 at top-left to 8 at left-middle. Each reaches 3 pixels
  // around a spot 5 pixels outside the frame. Handle 1 at (95,45) covers 92 to 98 on each axis, so
  // (91,41) and (99,45) miss.
  const std::vector<TCase> cases = {
      {95, 45, 1}, {200, 45, 2}, {305, 45, 3}, {305, 100, 4}, {305, 155, 5}, {200, 155, 6}, {95, 155, 7},
      {95, 100, 8}, {91, 41, 0}, {99, 45, 0}, {200, 49, 0}, {204, 45, 0}, {197, 45, 2}, {150, 45, 0},
      {200, 100, 0}, {308, 158, 5}, {309, 100, 0}};
  for (auto& c : cases) EXPECT_EQ(HandleAt(f, c.x, c.y), c.handle) << c.x << "," << c.y;
  // A default frame has no handles, even at (0,0).
  EXPECT_EQ(HandleAt(TSelectionFrame{}, 0, 0), 0);
}

TEST(PixelOutline, SnappingToGuidelines) {
  // Edges 100 and 200: the first guideline within 10 pixels wins, not the nearest one.
  EXPECT_EQ(SnapEdges(100, 200, {500, 209, 101}), 9);
  EXPECT_EQ(SnapEdges(100, 200, {90}), -10);       // inclusive
  EXPECT_EQ(SnapEdges(100, 200, {89, 211}), std::nullopt);
  EXPECT_EQ(SnapEdges(100, 110, {105}), 5);        // a tie goes to the first edge
  EXPECT_EQ(SnapEdges(100, 104, {108}), 4);        // the nearer edge
  // For guideline 45, point 47 gives -2 and point 50 would give -5, so -2 wins. Guideline 300 is
  // out of reach.
  EXPECT_EQ(SnapCoordinates({10, 50, 47}, {300, 45, 52}), -2);
  EXPECT_EQ(SnapCoordinates({10, 50}, {55}), 5);
  EXPECT_EQ(SnapCoordinates({48, 52}, {50}), 2);  // earliest point on a tie
  // 11 pixels is beyond the 10-pixel reach.
  EXPECT_EQ(SnapCoordinates({10}, {21}), std::nullopt);
}
