/*
 * Tests TPixelCoordinates, which turns glyph outline points into device polygons. It applies
 * component placements, scale, offset and a y flip with half-to-even rounding, and normalises each
 * contour to start on-curve with implied midpoints. It then flattens quadratic curves, clips
 * against ClipRect using nine regions and corners grown 5 pixels outward, and fills through a
 * TDrawingSurface. Most tests call AddGlyphPoints, then BuildPolygons, then read the input,
 * normalised or polygon arrays. Others drive RegionOf, ComputeIntersections, GetCorners,
 * AddClippedLine, AddCurve and AddPolyPoint directly, setting FirstSegment to switch the repeat
 * filter, while Winding and Polygon read a TPolygonSet back for the checks.
 */
#include <gtest/gtest.h>

#include <functional>

#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "geometry/pixelcoord.h"
#include "testcell.h"
#include "testsupport.h"

using namespace cvl;

namespace cvl {
// gtest finds these PrintTo overloads by argument-dependent lookup, so they must sit in namespace
// cvl beside the types; failure messages then show coordinates instead of raw bytes.
void PrintTo(const TDevicePoint& p, std::ostream* os) { *os << "(" << p.X << "," << p.Y << ")"; }
void PrintTo(const TPixelBounds& b, std::ostream* os) {
  *os << "(" << b.MinX << "," << b.MinY << "," << b.MaxX << "," << b.MaxY << ")";
}
}  // namespace cvl

namespace {

// Shorthand for a device point, used for the expected values below.
TDevicePoint P(int x, int y) { return {x, y}; }

// Points given in device coordinates (scale 1, no offset: device y = -font y).
TGlyphPoint On(double x, double y) { return {1, x, -y}; }
// The first field is the on-curve flag, 0 here and 1 in On; the tests read it back through
// InputFlags and NormalFlags.
TGlyphPoint Off(double x, double y) { return {0, x, -y}; }

// Collects a multi-contour outline in the form AddGlyphPoints takes: one flat point array plus,
// per contour, the index of its last point.
struct TShape {
  std::vector<TGlyphPoint> Points;
  std::vector<uint16_t> EndPoints;
  void Add(std::vector<TGlyphPoint> contour) {
    Points.insert(Points.end(), contour.begin(), contour.end());
    // The end point is the index of the contour's last point, so contours of 4 and then 3 points
    // give EndPoints {3, 6}.
    EndPoints.push_back(static_cast<uint16_t>(Points.size() - 1));
  }
};

// The default clip reaches 10000 units each way, far beyond the few hundred units the shapes here
// span, so tests using it see no clipping.
TPixelCoordinates Engine(TClipRect clip = {-10000, -10000, 10000, 10000}) {
  TPixelCoordinates e;
  e.ClipRect = clip;
  return e;
}

// Nonzero winding number of all polygons at a point.
int Winding(const TPolygonSet& set, double px, double py) {
  // Crossing rule: an edge rising through py (a.Y <= py < b.Y) adds 1 when the cross product puts
  // the point on one side, and an edge falling through py subtracts 1 for the other side. Callers
  // sample at pixel centres such as x + 0.5, so no sample lies on an integer vertex.
  int w = 0, at = 0;
  for (int k = 0; k < set.PolygonCount; ++k) {
    const int n = set.Sizes[k];
    for (int i = 0; i < n; ++i) {
      // The modulo closes each polygon with the edge from its last point back to its first; at is
      // the offset of polygon k in the flat Points array.
      TDevicePoint a = set.Points[at + i], b = set.Points[at + (i + 1) % n];
      if (a.Y <= py) {
        // Example: edge (0, 0) to (0, 10) and point (-5, 5) give 0 * 5 - (-5) * 10 = 50 > 0, so w
        // rises; the point (5, 5) gives -50 and is not counted.
        if (b.Y > py && (b.X - a.X) * (py - a.Y) - (px - a.X) * (b.Y - a.Y) > 0) ++w;
      } else if (b.Y <= py && (b.X - a.X) * (py - a.Y) - (px - a.X) * (b.Y - a.Y) < 0) {
        --w;
      }
    }
    at += n;
  }
  return w;
}

// Copies polygon k out of the flat array, its start found by summing the sizes of the polygons
// before it.
std::vector<TDevicePoint> Polygon(const TPolygonSet& set, int k) {
  int at = 0;
  for (int i = 0; i < k; ++i) at += set.Sizes[i];
  return std::vector<TDevicePoint>(set.Points + at, set.Points + at + set.Sizes[k]);
}

}  // namespace

// Regions are 0 inside, then 1 to 8 clockwise on screen from the top-left corner (2 above, 4
// right, 6 below, 8 left). Points on any of the four borders count as outside: with Left 10 and
// Top 20, (10, 20) is region 1 and (20, 20) region 2, and (30, 30) on the right border is region
// 4, while (29, 39) is still inside.
TEST(PixelCoord, RegionOfCountsTheBorderAsOutside) {
  TPixelCoordinates e = Engine({10, 20, 30, 40});
  struct { TDevicePoint p; int region; } cases[] = {
      {P(20, 30), 0}, {P(11, 21), 0}, {P(29, 39), 0},
      {P(10, 20), 1}, {P(0, 0), 1},  {P(20, 20), 2}, {P(30, 20), 3}, {P(99, 0), 3},
      {P(30, 30), 4}, {P(30, 40), 5}, {P(20, 40), 6}, {P(10, 40), 7}, {P(10, 30), 8}, {P(-5, 39), 8},
  };
  // The point is streamed with each failure so the failing case can be told apart.
  for (auto c : cases) EXPECT_EQ(e.RegionOf(c.p), c.region) << c.p.X << "," << c.p.Y;
}

TEST(PixelCoord, MappingRoundsHalvesToEvenAndFlipsY) {
  TPixelCoordinates e = Engine();
  e.ScaleX = 0.5;
  e.ScaleY = 0.5;
  e.OffsetX = 100;
  e.OffsetY = 7;
  e.TargetHeight = 41;  // 41 div 2 = 20: baseline at 27
  // Scaled values are rounded half to even before the baseline is applied: (5, 5) scales to (2.5,
  // 2.5), both round to 2, giving (100 + 2, 27 - 2) = (102, 25); rounding 27 - 2.5 = 24.5 after
  // the flip would have given 24.
  std::vector<TGlyphPoint> pts = {{1, 5, 5}, {1, 7, -7}, {0, -5, 3}};
  // The arguments are the points, the end point of each contour, the contour count and the
  // placement chain.
  e.AddGlyphPoints(pts, {2}, 1, IdentityPlacement());
  ASSERT_EQ(e.PointCount(), 3);
  EXPECT_EQ(e.InputPoints()[0], P(102, 25));  // 2.5 -> 2
  EXPECT_EQ(e.InputPoints()[1], P(104, 31));  // 3.5 -> 4, -3.5 -> -4
  EXPECT_EQ(e.InputPoints()[2], P(98, 25));   // -2.5 -> -2, 1.5 -> 2
  // The on-curve flags are carried over from the input points unchanged.
  EXPECT_EQ(e.InputFlags(), (std::vector<uint8_t>{1, 1, 0}));
  EXPECT_EQ(e.InputContourSizes(), (std::vector<int32_t>{3}));
  EXPECT_EQ(e.ContourCount(), 1);
}

// The placement chain is applied innermost first, and order matters. Shift then scale maps (10, 0)
// to (110, -50) and then to (220, -25), shown flipped as (220, 25), while scale then shift gives
// (20, 0) then (120, -50), shown as (120, 50).
TEST(PixelCoord, PlacementsOffsetScaleTwoByTwoInnermostFirst) {
  std::vector<TGlyphPoint> pts = {{1, 10, 0}, {1, 0, 20}, {1, 3, 4}};
  TGlyphComponent shift = IdentityPlacement();
  shift.DX = 100;
  shift.DY = -50;
  TGlyphComponent scale = IdentityPlacement();
  scale.XScale = 2.0;
  scale.YScale = 0.5;
  TGlyphComponent quarter = IdentityPlacement();  // a quarter turn: (x, y) -> (-y, x)
  // The expected points fix the matrix layout as x' = XScale * x + Scale10 * y and y' = Scale01 *
  // x + YScale * y. With the diagonal zeroed, Scale10 = -1 and Scale01 = 1, so (10, 0) goes to (0,
  // 10), shown flipped as (0, -10).
  quarter.XScale = quarter.YScale = 0.0;
  quarter.Scale01 = 1.0;
  quarter.Scale10 = -1.0;
  quarter.HasTwoByTwo = true;
  struct {
    const char* name;
    std::vector<TGlyphComponent> chain;  // innermost first
    std::vector<TDevicePoint> expected;  // device points (y flipped)
  } cases[] = {
      {"identity", {IdentityPlacement()}, {P(10, 0), P(0, -20), P(3, -4)}},
      {"offset", {shift}, {P(110, 50), P(100, 30), P(103, 46)}},
      {"scale", {scale}, {P(20, 0), P(0, -10), P(6, -2)}},
      {"2x2 quarter turn", {quarter}, {P(0, -10), P(-20, 0), P(-4, -3)}},
      {"shift then scale", {shift, scale}, {P(220, 25), P(200, 15), P(206, 23)}},
      {"scale then shift", {scale, shift}, {P(120, 50), P(100, 40), P(106, 48)}},
      {"turn then shift", {quarter, shift}, {P(100, 40), P(80, 50), P(96, 47)}},
  };
  for (auto& c : cases) {
    // A fresh engine per case keeps each case's InputPoints to its own three points.
    TPixelCoordinates e = Engine();
    e.AddGlyphPoints(pts, {2}, 1, c.chain);
    EXPECT_EQ(e.InputPoints(), c.expected) << c.name;
  }
}

TEST(PixelCoord, AddGlyphPointsRejectsEndPointsBeyondThePoints) {
  TPixelCoordinates e = Engine();
  std::vector<TGlyphPoint> pts(3);
  // An end point of 3 names a fourth point where only three exist.
  EXPECT_THROW(e.AddGlyphPoints(pts, {3}, 1, IdentityPlacement()), ERangeError);
  // End points that go backwards are refused.
  EXPECT_THROW(e.AddGlyphPoints(pts, {2, 1}, 2, IdentityPlacement()), ERangeError);
  // A contour count of 2 with only one end point is refused.
  EXPECT_THROW(e.AddGlyphPoints(pts, {2}, 2, IdentityPlacement()), ERangeError);
  // Refused calls leave no points behind.
  EXPECT_EQ(e.PointCount(), 0);
  // At this scale 1e3 font units become 1e15 device units, beyond the int range of a device
  // coordinate, which is also reported as ERangeError.
  e.ScaleX = 1e12;
  EXPECT_THROW(e.AddGlyphPoints({{1, 1e3, 0}, {1, 0, 0}, {1, 1, 1}}, {2}, 1, IdentityPlacement()), ERangeError);
}

// Each case is one contour. The normalised form never has two off-curve points in a row and begins
// on-curve, and implied midpoints are flagged on-curve. In the all-off case the start is the
// midpoint (5, 0) of (0, 0) and (10, 0), and the contour closes through (0, 5) back to the first
// off-curve point.
TEST(PixelCoord, NormalisationStartsOnCurveAndInsertsMidpoints) {
  struct {
    const char* name;
    std::vector<TGlyphPoint> contour;
    std::vector<TDevicePoint> points;
    std::vector<uint8_t> flags;
  } cases[] = {
      {"starts on curve", {On(0, 0), Off(10, 0), On(10, 10)}, {P(0, 0), P(10, 0), P(10, 10)}, {1, 0, 1}},
      {"starts off, second on: closes with the first",
       {Off(0, 0), On(10, 0), On(10, 10)},
       {P(10, 0), P(10, 10), P(0, 0)},
       {1, 1, 0}},
      {"two off-curve neighbours at x 1 and 2 get an implied point at 2",
       {On(0, 5), Off(1, 0), Off(2, 0)},
       {P(0, 5), P(1, 0), P(2, 0), P(2, 0)},
       {1, 0, 1, 0}},
      {"at 2 and 3 also at 2",
       {On(0, 5), Off(2, 0), Off(3, 0)},
       {P(0, 5), P(2, 0), P(2, 0), P(3, 0)},
       {1, 0, 1, 0}},
      {"all off-curve: starts at the midpoint of the first two, closes back through midpoints",
       {Off(0, 0), Off(10, 0), Off(10, 10), Off(0, 10)},
       {P(5, 0), P(10, 0), P(10, 5), P(10, 10), P(5, 10), P(0, 10), P(0, 5), P(0, 0)},
       {1, 0, 1, 0, 1, 0, 1, 0}},
  };
  for (auto& c : cases) {
    TPixelCoordinates e = Engine();
    // A single contour ends at its last point.
    e.AddGlyphPoints(c.contour, {static_cast<uint16_t>(c.contour.size() - 1)}, 1, IdentityPlacement());
    // NormalPoints, NormalFlags and NormalContourSizes are checked after BuildPolygons has run.
    e.BuildPolygons();
    EXPECT_EQ(e.NormalPoints(), c.points) << c.name;
    EXPECT_EQ(e.NormalFlags(), c.flags) << c.name;
    EXPECT_EQ(e.NormalContourSizes(), (std::vector<int32_t>{static_cast<int32_t>(c.points.size())})) << c.name;
  }
}

// Contours of one or two points are left out of both the normalised contours and the polygons,
// whatever their flags; the last one here starts off-curve.
TEST(PixelCoord, ContoursOfOneAndTwoPointsAreNotDrawn) {
  TShape s;
  s.Add({On(0, 0)});
  s.Add({On(0, 0), On(50, 50)});
  s.Add({On(0, 0), On(40, 0), On(40, 40), On(0, 40)});
  s.Add({Off(7, 7), On(9, 9)});
  TPixelCoordinates e = Engine();
  e.AddGlyphPoints(s.Points, s.EndPoints, 4, IdentityPlacement());
  TPolygonSet set = e.BuildPolygons();
  EXPECT_EQ(e.NormalContourSizes(), (std::vector<int32_t>{4}));
  ASSERT_EQ(set.PolygonCount, 1);
  EXPECT_EQ(Polygon(set, 0), (std::vector<TDevicePoint>{P(0, 0), P(40, 0), P(40, 40), P(0, 40)}));
  // The contours still count for the bounds.
  TPixelBounds b = e.ComputeBounds();
  // Bounds come from the input y values as stored, without the device flip. On(50, 50) holds y
  // -50, so the two-point contour sets MinY -50 and MaxX 50, both beyond the drawn square.
  EXPECT_EQ(b, (TPixelBounds{0, -50, 50, 0}));
}

TEST(PixelCoord, ContourCollapsingAfterClippingIsDropped) {
  // A sliver that leaves only two distinct points inside is dropped; the square stays.
  TShape s;
  s.Add({On(10, 10), On(90, 10), On(90, 90), On(10, 90)});
  s.Add({On(20, 20), On(20, 20), On(21, 20)});
  TPixelCoordinates e = Engine({0, 0, 100, 100});
  e.AddGlyphPoints(s.Points, s.EndPoints, 2, IdentityPlacement());
  TPolygonSet set = e.BuildPolygons();
  ASSERT_EQ(set.PolygonCount, 1);
  EXPECT_EQ(set.PointCount, 4);
}

// Steps of a curve: N = nearest(4d) + 1 (at least 2), at most 1000, d the distance between
// the curve's point at t = 1/2 and its control point.
TEST(PixelCoord, CurveStepRule) {
  // Worked from the rule above: bulge 1 gives 4 + 1 = 5 steps and 249 gives 996 + 1 = 997. Bulge
  // 250 would give 1001 and is capped at 1000, and bulge 0 gives 1, raised to the minimum of 2.
  struct { int bulge; int steps; } cases[] = {{0, 2}, {1, 5}, {2, 9}, {249, 997}, {250, 1000}, {300, 1000}};
  for (auto c : cases) {
    TPixelCoordinates e = Engine();
    e.FirstSegment = true;  // no repeat filter: one emitted point per step
    // P0 = (0, 0), P2 = (4000, 0), P1 = (2000, 2h): the point at t = 1/2 is (2000, h), so d = h.
    e.AddCurve(P(0, 0), P(2000, 2 * c.bulge), P(4000, 0));
    EXPECT_EQ(static_cast<int>(e.PolyPoints().size()), c.steps) << "bulge " << c.bulge;
    EXPECT_EQ(e.PolyPoints().front(), P(0, 0));
  }
  // The flattened points lie on the curve and the curve stops at t = 1.
  TPixelCoordinates e = Engine();
  e.FirstSegment = true;
  // d is the distance from (10, 10), the curve's point at t = 1/2, to the control point (10, 20),
  // so there are 4 * 10 + 1 = 41 points.
  e.AddCurve(P(0, 0), P(10, 20), P(20, 0));  // d = 10: 41 steps
  ASSERT_EQ(e.PolyPoints().size(), 41u);
  // Point 20 of 0..40 is t = 1/2: 0.25 * (0, 0) + 0.5 * (10, 20) + 0.25 * (20, 0) = (10, 10).
  EXPECT_EQ(e.PolyPoints()[20], P(10, 10));
  // No flattened point overshoots the end point's x of 20.
  for (TDevicePoint p : e.PolyPoints()) EXPECT_LE(p.X, 20);
}

// Contours lying inside the clip rectangle are walked without clipping. Their polygons must
// be exactly those of the walk by AddClippedLine and AddCurve, checked on every glyph of
// real fonts at sizes from 9 to 200 points, in cells that hold the glyphs whole and in
// cells that cut them (so that inside and clipped contours meet in one glyph).
TEST(PixelCoord, ContoursInsideTheClipGiveTheClippingWalksPolygons) {
  const cvltest::TTestCell cells[] = {
      {9, 52, 66, 20, 23, 13}, {26, 52, 66, 9, 23, 13}, {72, 144, 158, 32, 38, 13}, {200, 120, 140, -60, 80, 30}};
  // Contours are counted by the path they take, and the counts are checked at the end to show that
  // both paths were exercised.
  int inside = 0, clipped = 0;
  for (const char* file : {"DejaVuSans.ttf", "DroidSansFallbackFull.ttf"}) {
    const std::string path = cvltest::SystemFont(file);
    // A missing system font fails the test rather than skipping it, naming the package to install.
    if (path.empty()) GTEST_FAIL() << file << " missing: install " << cvltest::FontPackage(file);
    TFTfont font;
    TRecordingPrompter prompter;
    font.Prompter = &prompter;
    ASSERT_TRUE(font.LoadFromFile(path));
    const TFTglyf& glyf = *font.Table<TFTglyf>();
    // Fonts of more than 10000 glyphs are sampled at every 13th glyph; smaller fonts are checked
    // glyph by glyph.
    const int step = glyf.Count() > 10000 ? 13 : 1;
    for (const cvltest::TTestCell& cell : cells) {
      for (int n = 1; n <= glyf.Count(); n += step) {
        // Every engine comes from the same cell and font, so the whole-glyph build and each
        // per-contour walk share scale, offset and clip rectangle.
        auto engine = [&] { return cvltest::CellEngine(font, cell, &prompter); };
        TPixelCoordinates e = engine();
        PlaceGlyph(glyf, n, e, IdentityPlacement());
        const TPolygonSet set = e.BuildPolygons();
        // The clipping walk of every normalised contour, one engine per contour.
        std::vector<TDevicePoint> points;
        std::vector<int32_t> sizes;
        size_t start = 0;
        for (int32_t size : e.NormalContourSizes()) {
          const std::vector<TDevicePoint>& q = e.NormalPoints();
          const std::vector<uint8_t>& on = e.NormalFlags();
          // s and last bound the contour's points inclusively within the flat normalised arrays.
          const size_t s = start, last = start + size_t(size) - 1;
          start += size_t(size);
          TPixelCoordinates walk = engine();
          bool all = true;
          // A contour counts as inside only when every normalised point has region 0; one point
          // outside makes it clipped.
          for (size_t i = s; i <= last; ++i) all = all && walk.RegionOf(q[i]) == 0;
          ++(all ? inside : clipped);
          // Only the contour's first segment runs with the repeat filter off; it is switched back
          // on after each segment.
          walk.FirstSegment = true;
          for (size_t i = s; i <= last;) {
            const size_t next = i == last ? s : i + 1;
            // Normalised contours never have two off-curve points in a row, so an off-curve next
            // point starts a curve ending two points on, which wraps to the contour's first point
            // at its end.
            if (on[next]) {
              walk.AddClippedLine(q[i], q[next]);
              i += 1;
            } else {
              walk.AddCurve(q[i], q[next], q[i + 1 == last ? s : i + 2]);
              i += 2;
            }
            walk.FirstSegment = false;
          }
          // Walks that leave fewer than three points are skipped, matching how BuildPolygons drops
          // such contours.
          if (walk.PolyPoints().size() < 3) continue;
          points.insert(points.end(), walk.PolyPoints().begin(), walk.PolyPoints().end());
          sizes.push_back(int32_t(walk.PolyPoints().size()));
        }
        // Both the flat points and the per-polygon sizes must match exactly, so any difference
        // between the unclipped walk of inside contours and the clipping walk fails here with the
        // font, glyph and size.
        ASSERT_EQ(std::vector<TDevicePoint>(set.Points, set.Points + set.PointCount), points)
            << file << " glyph " << n << " at " << cell.PointSize << " pt";
        ASSERT_EQ(std::vector<int32_t>(set.Sizes, set.Sizes + set.PolygonCount), sizes);
      }
    }
  }
  // Both walks were taken many times.
  EXPECT_GT(inside, 10000);
  EXPECT_GT(clipped, 1000);
}

TEST(PixelCoord, CurveStepsInOneOutsideRegionAreSkipped) {
  TPixelCoordinates e = Engine({0, 0, 100, 100});
  e.FirstSegment = true;
  // Far above the clip rectangle all the way: only the first step is clipped; all others
  // stay in region 2 and are skipped.
  e.AddCurve(P(10, -500), P(50, -900), P(90, -500));
  // The first step runs from (10, -500), region 2, to a point still in region 2, and like the
  // region 2 to 2 entry of the corner table it yields the two top grown corners; each later step
  // stays in region 2 and adds nothing.
  EXPECT_EQ(e.PolyPoints(), (std::vector<TDevicePoint>{P(-5, -5), P(105, -5)}));
}

// ComputeIntersections writes the segment's crossings with the clip edges into out, ordered from a
// towards b, rounded half to even, and returns their count. For (-10, 50) to (110, 60) the left
// edge is met at y = 50 + 10 * 10 / 120, about 50.8, which rounds to 51, and the right edge at
// about 59.2, which rounds to 59. A line along an edge yields none, and a corner is reported once,
// by the left edge.
TEST(PixelCoord, ComputeIntersectionsEdgesInOrder) {
  TPixelCoordinates e = Engine({0, 0, 100, 100});
  struct {
    const char* name;
    TDevicePoint a, b;
    std::vector<TDevicePoint> expected;
  } cases[] = {
      {"left edge only", P(-10, 50), P(50, 50), {P(0, 50)}},
      {"left then right", P(-10, 50), P(110, 60), {P(0, 51), P(100, 59)}},
      {"top then bottom", P(50, -10), P(50, 110), {P(50, 0), P(50, 100)}},
      {"vertical along the left edge: none", P(0, -10), P(0, 110), {}},
      {"through the top-left corner: the left edge keeps it, the top edge does not", P(-10, -10), P(10, 10),
       {P(0, 0)}},
      {"diagonal corner to corner", P(-10, -10), P(110, 110), {P(0, 0), P(100, 100)}},
      {"passing outside", P(-50, 30), P(30, -50), {}},
      {"midpoint rounds half to even", P(-1, 0), P(1, 5), {P(0, 2)}},
  };
  for (auto& c : cases) {
    TDevicePoint out[4];
    int n = e.ComputeIntersections(c.a, c.b, out);
    EXPECT_EQ(std::vector<TDevicePoint>(out, out + n), c.expected) << c.name;
  }
}

// One representative of each class of region pairs of the corner table.
TEST(PixelCoord, GetCornersTable) {
  const TClipRect clip{0, 0, 100, 100};
  // The grown corners lie 5 pixels outside the clip rectangle; at[r] is a sample point in region
  // r, so each case below names a pair of regions.
  const TDevicePoint g1{-5, -5}, g3{105, -5}, g5{105, 105}, g7{-5, 105};
  const TDevicePoint at[9] = {P(50, 50), P(-10, -10), P(50, -10), P(110, -10), P(110, 50),
                              P(110, 110), P(50, 110), P(-10, 110), P(-10, 50)};
  using V = std::vector<TDevicePoint>;
  // Results range from no corner, as for 2 to 6, which crosses the rectangle, to two in order, as
  // for 1 to 3 along the top. The order follows the direction of travel, so 3 to 1 gives g3 before
  // g1.
  struct { int a, b; V expected; } cases[] = {
      {1, 1, {g1}},          {1, 2, {g1}},      {1, 3, {g1, g3}},  {1, 4, {g1, g3}}, {1, 6, {g1, g7}},
      {1, 7, {g1, g7}},      {1, 8, {g1}},      {2, 1, {g1}},      {2, 2, {g1, g3}}, {2, 3, {g3}},
      {2, 5, {g3, g5}},      {2, 6, {}},        {2, 7, {g1, g7}},  {3, 1, {g3, g1}}, {3, 5, {g3, g5}},
      {3, 8, {g3, g1}},      {4, 1, {g3, g1}},  {4, 4, {g3, g5}},  {4, 7, {g5, g7}}, {4, 8, {}},
      {5, 2, {g5, g3}},      {5, 7, {g5, g7}},  {5, 8, {g5, g7}},  {6, 1, {g7, g1}}, {6, 2, {}},
      {6, 3, {g5, g3}},      {6, 6, {g5, g7}},  {7, 2, {g7, g1}},  {7, 5, {g7, g5}}, {7, 8, {g7}},
      {8, 3, {g1, g3}},      {8, 4, {}},        {8, 5, {g7, g5}},  {8, 8, {g7, g1}},
  };
  for (auto& c : cases) {
    TPixelCoordinates e = Engine(clip);
    TDevicePoint out[3];
    int n = e.GetCorners(at[c.a], at[c.b], out);
    EXPECT_EQ(V(out, out + n), c.expected) << c.a << " -> " << c.b;
  }
}

// X and Y: the exact corner on the side the segment passes, from its midpoint.
TEST(PixelCoord, GetCornersChoosesXAndYBySide) {
  // From opposite corner regions GetCorners gives three corners: the two grown ones and, between
  // them, the exact clip corner on the side where the segment's midpoint lies. For (-10, -200) to
  // (300, 110) the midpoint (145, -45) lies above and right, so the middle corner is (100, 0). A
  // midpoint equally near both, such as (50, 50) for (-10, -10) to (110, 110), takes (0, 100).
  const TClipRect clip{0, 0, 100, 100};
  const TDevicePoint g1{-5, -5}, g3{105, -5}, g5{105, 105}, g7{-5, 105};
  using V = std::vector<TDevicePoint>;
  struct { const char* name; TDevicePoint a, b; V expected; } cases[] = {
      {"1->5 passing above-right", P(-10, -200), P(300, 110), {g1, P(100, 0), g5}},
      {"1->5 passing below-left", P(-200, -10), P(110, 300), {g1, P(0, 100), g5}},
      {"5->1 passing above-right", P(300, 110), P(-10, -200), {g5, P(100, 0), g1}},
      {"1->5 midpoint equally near: (L, B)", P(-10, -10), P(110, 110), {g1, P(0, 100), g5}},
      {"3->7 passing above-left", P(110, -200), P(-200, 110), {g3, P(0, 0), g7}},
      {"3->7 passing below-right", P(300, -10), P(-10, 300), {g3, P(100, 100), g7}},
      {"7->3 passing above-left", P(-200, 110), P(110, -200), {g7, P(0, 0), g3}},
  };
  for (auto& c : cases) {
    TPixelCoordinates e = Engine(clip);
    TDevicePoint out[3];
    int n = e.GetCorners(c.a, c.b, out);
    EXPECT_EQ(V(out, out + n), c.expected) << c.name;
  }
}

// A point inside the clip rectangle is not a valid input: GetCorners writes nothing and returns 0.
// It reports once through the engine's Prompter as an Error with OK and Cancel buttons, the text
// naming the two regions, here 0 and 4.
TEST(PixelCoord, GetCornersWithAPointInsideShowsError) {
  TRecordingPrompter prompter;
  TPixelCoordinates e = Engine({0, 0, 100, 100});
  e.Prompter = &prompter;
  TDevicePoint out[3];
  EXPECT_EQ(e.GetCorners(P(50, 50), P(150, 50), out), 0);
  ASSERT_EQ(prompter.Messages.size(), 1u);
  EXPECT_EQ(prompter.Messages[0].Text, "GetCorners Error 0 4");
  EXPECT_EQ(prompter.Messages[0].Kind, TMsgKind::Error);
  EXPECT_EQ(prompter.Messages[0].Buttons, TMsgButtons::OKCancel);
}

// AddClippedLine emits the part of a segment that lies in the rectangle, without its end point,
// which the next segment emits as its start. An inside start is kept, edge crossings follow in
// order from a, and a segment wholly outside contributes grown corners instead.
TEST(PixelCoord, AddClippedLineCases) {
  using V = std::vector<TDevicePoint>;
  struct { const char* name; TDevicePoint a, b; V emitted; } cases[] = {
      {"inside to inside: A", P(10, 10), P(90, 20), {P(10, 10)}},
      {"inside to outside: A then the exit", P(50, 50), P(150, 50), {P(50, 50), P(100, 50)}},
      {"outside to inside: the entry alone", P(-50, 50), P(50, 50), {P(0, 50)}},
      {"through: nearer to A first", P(150, 40), P(-50, 60), {P(100, 45), P(0, 55)}},
      {"through a corner: the corner alone", P(-10, -10), P(10, 10), {P(0, 0)}},
      {"grazing the corner from outside", P(-10, 10), P(10, -10), {P(0, 0)}},
      {"outside, same region: corners", P(-50, -30), P(-20, -40), {P(-5, -5)}},
      {"outside, around the corner: corners", P(-20, 10), P(10, -20), {P(-5, -5)}},
      {"outside, both above: the two top corners", P(40, -20), P(60, -30), {P(-5, -5), P(105, -5)}},
  };
  for (auto& c : cases) {
    TPixelCoordinates e = Engine({0, 0, 100, 100});
    e.FirstSegment = true;
    e.AddClippedLine(c.a, c.b);
    EXPECT_EQ(e.PolyPoints(), c.emitted) << c.name;
  }
  TPixelCoordinates e = Engine({0, 0, 100, 100});
  // Region 2 to region 6 emits only the two edge crossings and no corners.
  e.AddClippedLine(P(50, -20), P(50, 120));  // 2 -> 6: both edges crossed
  EXPECT_EQ(e.PolyPoints(), (V{P(50, 0), P(50, 100)}));
}

// With FirstSegment set, AddPolyPoint keeps a point equal to the last one; without it such a
// repeat is skipped. Of the three (1, 1) calls two survive, and of the two (2, 1) calls one
// survives.
TEST(PixelCoord, RepeatFilterOffOnlyForTheFirstSegment) {
  TPixelCoordinates e = Engine();
  e.FirstSegment = true;
  e.AddPolyPoint(P(1, 1));
  e.AddPolyPoint(P(1, 1));
  e.FirstSegment = false;
  e.AddPolyPoint(P(1, 1));
  e.AddPolyPoint(P(2, 1));
  e.AddPolyPoint(P(2, 1));
  EXPECT_EQ(e.PolyPoints(), (std::vector<TDevicePoint>{P(1, 1), P(1, 1), P(2, 1)}));
}

// Clipping keeps the winding number of every pixel inside the clip rectangle, for clip
// rectangles across, inside, around and away from the outline.
TEST(PixelCoord, ClippingKeepsTheFillInsideTheRectangle) {
  // For each shape and clip rectangle, the nonzero fill of the clipped polygons is compared with
  // the unclipped fill at pixel centres inside the rectangle, and every clipped point must lie
  // within the 5-pixel grown margin.
  struct NamedShape { const char* name; TShape shape; };
  std::vector<NamedShape> shapes;
  {
    TShape ring;  // clockwise outer square (on screen), counter-clockwise hole
    ring.Add({On(0, 0), On(100, 0), On(100, 100), On(0, 100)});
    ring.Add({On(30, 30), On(30, 70), On(70, 70), On(70, 30)});
    shapes.push_back({"ring", ring});
    TShape diamond;
    diamond.Add({On(50, -20), On(120, 50), On(50, 120), On(-20, 50)});
    shapes.push_back({"diamond", diamond});
    TShape triangle;  // long edge from above-left to below-right of the windows
    triangle.Add({On(-200, -50), On(150, 300), On(300, -200)});
    shapes.push_back({"big triangle", triangle});
    TShape sliver;
    sliver.Add({On(-200, -50), On(150, 300), On(-200, 300)});
    shapes.push_back({"triangle below-left", sliver});
    TShape curves;  // a round blob of quadratic curves
    curves.Add({On(50, -40), Off(140, -40), On(140, 50), Off(140, 140), On(50, 140), Off(-40, 140), On(-40, 50),
                Off(-40, -40)});
    shapes.push_back({"blob", curves});
  }
  const TClipRect clips[] = {
      {10, 10, 90, 90},  {-1, -1, 40, 40},   {5, 5, 20, 20},    {40, 40, 60, 60},  {200, 200, 300, 300},
      {-10, -10, 10, 10}, {0, 0, 100, 100}, {-300, -300, 400, 400}, {95, -10, 130, 20}, {-30, 60, 20, 130},
  };
  for (auto& s : shapes) {
    TPixelCoordinates whole = Engine();
    whole.AddGlyphPoints(s.shape.Points, s.shape.EndPoints, static_cast<int32_t>(s.shape.EndPoints.size()),
                         IdentityPlacement());
    TPolygonSet unclipped = whole.BuildPolygons();
    for (const TClipRect& c : clips) {
      TPixelCoordinates e = Engine(c);
      e.AddGlyphPoints(s.shape.Points, s.shape.EndPoints, static_cast<int32_t>(s.shape.EndPoints.size()),
                       IdentityPlacement());
      TPolygonSet set = e.BuildPolygons();
      int differ = 0;
      // Wider rectangles are sampled sparsely: the 700-wide one is checked every 700 / 120 = 5
      // pixels, while rectangles under 240 pixels wide are checked at every pixel.
      const int step = std::max(1, (c.Right - c.Left) / 120);  // every pixel of the small views
      // A pixel differs when exactly one of the two fills covers it; the winding values themselves
      // are not compared.
      for (int y = c.Top; y < c.Bottom; y += step)
        for (int x = c.Left; x < c.Right; x += step)
          differ += (Winding(set, x + 0.5, y + 0.5) != 0) != (Winding(unclipped, x + 0.5, y + 0.5) != 0);
      EXPECT_EQ(differ, 0) << s.name << " clip " << c.Left << "," << c.Top << "," << c.Right << "," << c.Bottom;
      // Nothing handed to the surface lies more than 5 pixels outside the clip rectangle.
      for (int i = 0; i < set.PointCount; ++i) {
        ASSERT_GE(set.Points[i].X, c.Left - 5);
        ASSERT_LE(set.Points[i].X, c.Right + 5);
        ASSERT_GE(set.Points[i].Y, c.Top - 5);
        ASSERT_LE(set.Points[i].Y, c.Bottom + 5);
      }
    }
  }
}

// A contour wholly outside the view leaves only grown corners, and whether the view is filled
// depends on whether the contour surrounds it.
TEST(PixelCoord, GlyphFullyOutsideTheClipGivesCornersOnly) {
  // A stem surrounding the view fills it whole; a stem beside it leaves it empty.
  struct { const char* name; std::vector<TGlyphPoint> contour; bool filled; } cases[] = {
      {"view inside the stem", {On(-100, -100), On(200, -100), On(200, 200), On(-100, 200)}, true},
      {"stem to the right", {On(150, -100), On(200, -100), On(200, 200), On(150, 200)}, false},
  };
  for (auto& c : cases) {
    TPixelCoordinates e = Engine({0, 0, 100, 100});
    e.AddGlyphPoints(c.contour, {3}, 1, IdentityPlacement());
    TPolygonSet set = e.BuildPolygons();
    // Every polygon point must be one of these four corners, and the fill is read from the winding
    // at the view's centre and near its bottom-left pixel.
    const std::vector<TDevicePoint> grown = {P(-5, -5), P(105, -5), P(105, 105), P(-5, 105)};
    for (int i = 0; i < set.PointCount; ++i)
      EXPECT_NE(std::find(grown.begin(), grown.end(), set.Points[i]), grown.end()) << c.name;
    EXPECT_EQ(Winding(set, 50.5, 50.5) != 0, c.filled) << c.name;
    EXPECT_EQ(Winding(set, 0.5, 99.5) != 0, c.filled) << c.name;
  }
}

TEST(PixelCoord, ComputeBoundsAtScaleOneIncludesOffCurvePoints) {
  TPixelCoordinates e = Engine();
  // Font units: the off-curve point (60, 130) is the top extreme; -10.5 rounds to -10.
  std::vector<TGlyphPoint> pts = {{1, 0, 0}, {0, 60, 130}, {1, 120, 0}, {1, 60, -10.5}};
  e.AddGlyphPoints(pts, {3}, 1, IdentityPlacement());
  // MaxY 130 comes from the off-curve point, and the bounds keep the font's y direction.
  EXPECT_EQ(e.ComputeBounds(), (TPixelBounds{0, -10, 120, 130}));
  TPixelCoordinates empty = Engine();
  // An engine with no points, before and after an empty AddGlyphPoints, reports value-initialised
  // bounds.
  EXPECT_EQ(empty.ComputeBounds(), (TPixelBounds{}));
  empty.AddGlyphPoints({}, {}, 0, IdentityPlacement());
  EXPECT_EQ(empty.ComputeBounds(), (TPixelBounds{}));
}

namespace {

// A surface that only records polygon calls and the fill rule / brush they saw.
class TRecordingSurface : public TDrawingSurface {
public:
  // Calls records each Polygon and PolyPolygon call with the fill rule and brush current at that
  // moment; every other drawing call does nothing.
  struct Call { bool multi; int polygons; TFillRule rule; TBrush brush; };
  std::vector<Call> Calls;
  TFillRule Rule = TFillRule::Alternate;
  // The rule starts as Alternate and the brush style as None, so the test can see that Fill set
  // both back.
  TBrush CurrentBrush{TColor{1, 2, 3}, TBrushStyle::None};

  void SetPen(const TPen&) override {}
  TPen Pen() const override { return {}; }
  void SetBrush(const TBrush& b) override { CurrentBrush = b; }
  TBrush Brush() const override { return CurrentBrush; }
  void SetFont(const TFontSpec&) override {}
  TFontSpec Font() const override { return {}; }
  void SetFillRule(TFillRule r) override { Rule = r; }
  TFillRule FillRule() const override { return Rule; }
  void MoveTo(int32_t, int32_t) override {}
  void LineTo(int32_t, int32_t) override {}
  TDevicePoint PenPos() const override { return {}; }
  void Rectangle(const TDeviceRect&) override {}
  void Ellipse(const TDeviceRect&) override {}
  void Arc(const TDeviceRect&, TDevicePoint, TDevicePoint) override {}
  void FillRect(const TDeviceRect&) override {}
  void SetPixel(int32_t, int32_t, TColor) override {}
  bool GetPixel(int32_t, int32_t, TColor&) const override { return false; }
  bool Polygon(const TDevicePoint*, int32_t) override {
    Calls.push_back({false, 1, Rule, CurrentBrush});
    return true;
  }
  bool PolyPolygon(const TDevicePoint*, const int32_t*, int32_t n) override {
    Calls.push_back({true, n, Rule, CurrentBrush});
    return true;
  }
  std::unique_ptr<TRegion> CreatePolygonRegion(const TDevicePoint*, int32_t) const override { return nullptr; }
  std::unique_ptr<TRegion> CreateRectRegion(const TDeviceRect&) const override { return nullptr; }
  int32_t TextWidth(const std::string&) const override { return 0; }
  int32_t TextHeight(const std::string&) const override { return 0; }
  void TextOut(int32_t, int32_t, const std::string&) override {}
  std::unique_ptr<TBitmap> CreateBitmap(int32_t, int32_t) const override { return nullptr; }
  void Draw(int32_t, int32_t, const TBitmap&) override {}
  void CopyRect(const TDeviceRect&, const TDrawingSurface&, const TDeviceRect&) override {}
  void InvertRect(const TDeviceRect&) override {}
  int32_t ScreenPixelsPerInchX() const override { return 96; }
  int32_t ScreenPixelsPerInchY() const override { return 96; }
  int32_t PixelsPerInchX() const override { return 96; }
  int32_t PixelsPerInchY() const override { return 96; }
  int32_t Width() const override { return 0; }
  int32_t Height() const override { return 0; }
};

}  // namespace

// Fill makes one call for all polygons: PolyPolygon for the two-contour shape, Polygon for the
// one-contour shape, and none when there is nothing, in which case it returns false. During the
// call the rule is Winding and the brush is solid in the given colour.
TEST(PixelCoord, FillUsesOneCallWithTheNonzeroRuleAndRestoresTheSurface) {
  TShape two, one;
  two.Add({On(0, 0), On(40, 0), On(40, 40), On(0, 40)});
  two.Add({On(10, 10), On(10, 30), On(30, 30), On(30, 10)});
  one.Add({On(0, 0), On(40, 0), On(40, 40)});
  struct { const char* name; TShape shape; bool drawn; bool multi; } cases[] = {
      {"two contours: one multi-polygon call", two, true, true},
      {"one contour: a single polygon", one, true, false},
      {"no contour: nothing", TShape{}, false, false},
  };
  for (auto& c : cases) {
    TRecordingSurface s;
    TPixelCoordinates e = Engine();
    e.AddGlyphPoints(c.shape.Points, c.shape.EndPoints, static_cast<int32_t>(c.shape.EndPoints.size()),
                     IdentityPlacement());
    e.BuildPolygons();
    EXPECT_EQ(e.Fill(s, TColor{9, 8, 7}), c.drawn) << c.name;
    ASSERT_EQ(s.Calls.size(), c.drawn ? 1u : 0u) << c.name;
    if (c.drawn) {
      EXPECT_EQ(s.Calls[0].multi, c.multi) << c.name;
      EXPECT_EQ(s.Calls[0].rule, TFillRule::Winding);
      EXPECT_EQ(s.Calls[0].brush.Color, (TColor{9, 8, 7}));
      EXPECT_EQ(s.Calls[0].brush.Style, TBrushStyle::Solid);
    }
    EXPECT_EQ(s.Rule, TFillRule::Alternate) << "fill rule restored";
    EXPECT_EQ(s.CurrentBrush.Style, TBrushStyle::None) << "brush restored";
  }
}
