#include "geometry/pixelcoord.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "base/errors.h"
#include "base/numeric.h"
#include "font/font.h"
#include "font/tables/head.h"
#include "font/tables/hmtx.h"
#include "variations/fontvariations.h"

namespace cvl {

namespace {

// Nearest whole number, halves to the even neighbour: the processor's own rounding in its
// default mode, which is what Nearest computes step by step, at a fraction of the cost (the
// engine rounds every flattened curve point).
// Below 2^51 adding and taking away 1.5 * 2^52 leaves exactly that rounding.
inline double RoundEven(double v) {
  constexpr double magic = 6755399441055744.0;
  if (std::fabs(v) < 2251799813685248.0) return (v + magic) - magic;
  return std::nearbyint(v);
}

inline int32_t ToPixel(double v) {
  const double r = RoundEven(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw ERangeError("value " + std::to_string(v) + " does not fit its field");
  return static_cast<int32_t>(r);
}

[[noreturn, gnu::noinline, gnu::cold]] void ThrowOutOfRange(double v) {
  throw ERangeError("value out of range: " + std::to_string(v));
}

[[noreturn, gnu::noinline, gnu::cold]] void ThrowDoesNotFit(int64_t v) {
  throw ERangeError("value " + std::to_string(v) + " does not fit its field");
}

inline int64_t ToWhole(double v) {
  const double r = RoundEven(v);
  if (!(r >= -9.2e18 && r <= 9.2e18)) ThrowOutOfRange(v);
  return static_cast<int64_t>(r);
}

inline int32_t To32(int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) ThrowDoesNotFit(v);
  return static_cast<int32_t>(v);
}

// The nearest whole number of a value known to lie well inside 32 bits (a point of a curve
// whose three points lie inside the clip rectangle).
inline int32_t SmallToPixel(double v) { return static_cast<int32_t>((v + 6755399441055744.0) - 6755399441055744.0); }

bool IsIdentity(const TGlyphComponent& c) {
  return !c.HasTwoByTwo && c.XScale == 1.0 && c.YScale == 1.0 && c.DX == 0 && c.DY == 0;
}

int32_t Add32(int64_t a, int64_t b) { return Checked<int32_t>(a + b); }

// Appends to an array that grows in chunks rather than one point at a time.
template <typename T>
void PushChunked(std::vector<T>& v, const T& value) {
  if (v.size() == v.capacity()) v.reserve(v.capacity() + TPixelCoordinates::ChunkSize);
  v.push_back(value);
}

TDevicePoint Midpoint(TDevicePoint a, TDevicePoint b) {
  return {ToPixel((static_cast<double>(a.X) + b.X) / 2.0), ToPixel((static_cast<double>(a.Y) + b.Y) / 2.0)};
}

long double SquaredDistance(TDevicePoint a, TDevicePoint b) {
  long double dx = static_cast<long double>(a.X) - b.X, dy = static_cast<long double>(a.Y) - b.Y;
  return dx * dx + dy * dy;
}

double SquaredDistance(double ax, double ay, double bx, double by) {
  return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
}

}  // namespace

TGlyphComponent IdentityPlacement() {
  TGlyphComponent c;
  c.DX = 0;
  c.DY = 0;
  c.XScale = 1.0;
  c.YScale = 1.0;
  c.Scale01 = 0.0;
  c.Scale10 = 0.0;
  c.HasTwoByTwo = false;
  return c;
}

// ---- 1. Mapping a simple glyph ----

TDevicePoint TPixelCoordinates::MapPoint(const TGlyphPoint& p, std::span<const TGlyphComponent> placements) const {
  double x = p.X, y = p.Y;
  for (const TGlyphComponent& c : placements) {
    const TPlacedPoint q = PlaceByComponent(c, x, y);
    x = q.X;
    y = q.Y;
  }
  int64_t px = ToWhole(x * ScaleX) + OffsetX;
  int64_t py = static_cast<int64_t>(OffsetY) + TargetHeight / 2 - ToWhole(y * ScaleY);
  return {To32(px), To32(py)};
}

void TPixelCoordinates::AddGlyphPoints(const std::vector<TGlyphPoint>& points, const std::vector<uint16_t>& endPoints,
                                       int32_t contourCount, const TGlyphComponent& placement) {
  AddGlyphPoints(points, endPoints, contourCount, std::span<const TGlyphComponent>(&placement, 1));
}

void TPixelCoordinates::AddGlyphPoints(const std::vector<TGlyphPoint>& points, const std::vector<uint16_t>& endPoints,
                                       int32_t contourCount, std::span<const TGlyphComponent> placements) {
  if (contourCount <= 0) return;
  if (static_cast<size_t>(contourCount) > endPoints.size())
    throw ERangeError("glyph has fewer end points than contours");
  // Check the whole glyph before anything is appended.
  int64_t previous = -1;
  for (int32_t k = 0; k < contourCount; ++k) {
    if (endPoints[k] <= previous) throw ERangeError("glyph end points do not increase");
    previous = endPoints[k];
  }
  const size_t total = static_cast<size_t>(previous) + 1;
  if (total > points.size()) throw ERangeError("glyph end points lie beyond its points");
  Checked<int16_t>(static_cast<int64_t>(FContourCount) + contourCount);

  // The points go straight in; a point that does not fit takes the whole glyph out again.
  const size_t before = FPoints.size();
  FPoints.reserve(before + total);
  try {
    // Placements that leave every point where it is (a plain draw) are skipped.
    if (std::all_of(placements.begin(), placements.end(), IsIdentity)) {
      const int64_t baseline = static_cast<int64_t>(OffsetY) + TargetHeight / 2;
      for (size_t i = 0; i < total; ++i) {
        const int64_t px = ToWhole(points[i].X * ScaleX) + OffsetX;
        const int64_t py = baseline - ToWhole(points[i].Y * ScaleY);
        FPoints.push_back({To32(px), To32(py)});
      }
    } else {
      for (size_t i = 0; i < total; ++i) FPoints.push_back(MapPoint(points[i], placements));
    }
  } catch (...) {
    FPoints.resize(before);
    throw;
  }
  previous = -1;
  for (int32_t k = 0; k < contourCount; ++k) {
    FContourSizes.push_back(static_cast<int32_t>(endPoints[k] - previous));
    previous = endPoints[k];
  }
  FContourCount = static_cast<int16_t>(FContourCount + contourCount);
  FFlags.reserve(before + total);
  for (size_t i = 0; i < total; ++i) FFlags.push_back(points[i].OnCurve ? 1 : 0);
}

// ---- 2. Normalising: every contour starts on the curve, no two off-curve points in a row ----

void TPixelCoordinates::EmitNormal(TDevicePoint p, uint8_t flag) {
  PushChunked(FNormPoints, p);
  FNormFlags.push_back(flag);
}

void TPixelCoordinates::NormaliseContours() {
  FNormPoints.clear();
  FNormFlags.clear();
  FNormSizes.clear();
  FNormPoints.reserve(ChunkSize);
  size_t start = 0;
  for (int32_t size : FContourSizes) {
    const size_t s = start, e = start + static_cast<size_t>(size) - 1;
    start += static_cast<size_t>(size);
    if (size < 3) continue;
    const size_t before = FNormPoints.size();
    size_t next;
    bool closeWithFirst = false;
    if (FFlags[s]) {
      EmitNormal(FPoints[s], 1);
      next = s + 1;
    } else if (FFlags[s + 1]) {
      EmitNormal(FPoints[s + 1], 1);
      next = s + 2;
      closeWithFirst = true;
    } else {
      EmitNormal(Midpoint(FPoints[s], FPoints[s + 1]), 1);
      next = s + 1;
      closeWithFirst = true;
    }
    auto emit = [&](size_t i) {
      if (!FNormFlags.back() && !FFlags[i]) EmitNormal(Midpoint(FNormPoints.back(), FPoints[i]), 1);
      EmitNormal(FPoints[i], FFlags[i]);
    };
    for (size_t i = next; i <= e; ++i) emit(i);
    if (closeWithFirst) emit(s);
    FNormSizes.push_back(static_cast<int32_t>(FNormPoints.size() - before));
  }
}

// ---- 3. Walking the segments of every normalised contour ----

void TPixelCoordinates::WalkContours() {
  FPolyPoints.clear();
  FPolySizes.clear();
  FPolyPoints.reserve(ChunkSize);
  size_t start = 0;
  for (int32_t size : FNormSizes) {
    const size_t s = start, e = start + static_cast<size_t>(size) - 1;
    start += static_cast<size_t>(size);
    const size_t before = FPolyPoints.size();
    FirstSegment = true;
    if (ContourInside(s, e)) {
      WalkInsideContour(s, e);
    } else {
      size_t i = s;
      while (i <= e) {
      const size_t n = i == e ? s : i + 1;
        if (FNormFlags[n]) {
          AddClippedLine(FNormPoints[i], FNormPoints[n]);
          i += 1;
        } else {
          const size_t m = i + 1 == e ? s : i + 2;
          AddCurve(FNormPoints[i], FNormPoints[n], FNormPoints[m]);
          i += 2;
        }
        FirstSegment = false;
      }
    }
    const size_t made = FPolyPoints.size() - before;
    if (made < 3) FPolyPoints.resize(before);
    else FPolySizes.push_back(static_cast<int32_t>(made));
  }
  FPolyPoints.shrink_to_fit();
}

// Whether every point of normalised contour q[s..e] lies strictly inside the clip rectangle.
// Then so does every point of its curves (each is a rounded average of three inside
// points), no segment needs clipping and each one emits its start points as they come.
bool TPixelCoordinates::ContourInside(size_t s, size_t e) const {
  const TClipRect& c = ClipRect;
  for (size_t i = s; i <= e; ++i) {
    const TDevicePoint p = FNormPoints[i];
    if (p.X <= c.Left || p.X >= c.Right || p.Y <= c.Top || p.Y >= c.Bottom) return false;
  }
  return true;
}

// The walk of step 3 for a contour that lies inside the clip rectangle: AddClippedLine of
// two inside points emits the first, and AddCurve emits every step's start point.
void TPixelCoordinates::WalkInsideContour(size_t s, size_t e) {
  size_t i = s;
  while (i <= e) {
    const size_t n = i == e ? s : i + 1;
    if (FNormFlags[n]) {
      AddPolyPoint(FNormPoints[i]);
      i += 1;
    } else {
      const size_t m = i + 1 == e ? s : i + 2;
      const TDevicePoint p0 = FNormPoints[i], p1 = FNormPoints[n], p2 = FNormPoints[m];
      const int steps = CurveSteps(p0, p1, p2);
      // Room for every step at once, in whole chunks.
      const size_t need = FPolyPoints.size() + size_t(steps);
      if (need > FPolyPoints.capacity())
        FPolyPoints.reserve((need + ChunkSize - 1) / ChunkSize * ChunkSize);
      TDevicePoint previous = p0;
      for (int k = 1; k <= steps; ++k) {
        const double t = static_cast<double>(k) / steps, u = 1.0 - t;
        const double a = u * u, b = 2.0 * t * u, c = t * t;
        const TDevicePoint point{SmallToPixel(a * p0.X + b * p1.X + c * p2.X),
                                 SmallToPixel(a * p0.Y + b * p1.Y + c * p2.Y)};
        if (FirstSegment || FPolyPoints.empty() || !(FPolyPoints.back() == previous)) FPolyPoints.push_back(previous);
        previous = point;
      }
      i += 2;
    }
    FirstSegment = false;
  }
}

TPolygonSet TPixelCoordinates::BuildPolygons() {
  NormaliseContours();
  WalkContours();
  TPolygonSet set;
  set.PolygonCount = static_cast<int32_t>(FPolySizes.size());
  set.PointCount = static_cast<int32_t>(FPolyPoints.size());
  if (set.PolygonCount > 0) {
    set.Points = FPolyPoints.data();
    set.Sizes = FPolySizes.data();
  }
  return set;
}

// ---- 4. Flattening a quadratic curve ----

// The number of line steps of a curve: about four per pixel by which its point at t = 1/2
// lies from the control point, at least 2 and at most 1000.
int TPixelCoordinates::CurveSteps(TDevicePoint p0, TDevicePoint p1, TDevicePoint p2) {
  const TDevicePoint m{ToPixel(0.25 * p0.X + 0.5 * p1.X + 0.25 * p2.X), ToPixel(0.25 * p0.Y + 0.5 * p1.Y + 0.25 * p2.Y)};
  // The squared distance is exact in a long double; below 2^31 a side, in 64-bit integers too.
  const int64_t dx = int64_t(m.X) - p1.X, dy = int64_t(m.Y) - p1.Y;
  const bool small = dx > INT32_MIN && dx <= INT32_MAX && dy > INT32_MIN && dy <= INT32_MAX;
  const double d = std::sqrt(small ? static_cast<double>(dx * dx + dy * dy) : static_cast<double>(SquaredDistance(m, p1)));
  int64_t steps = ToWhole(4.0 * d);
  if (steps == 0) steps = 1;
  steps += 1;
  if (steps > 1000) steps = 1000;
  return static_cast<int>(steps);
}

void TPixelCoordinates::AddCurve(TDevicePoint p0, TDevicePoint p1, TDevicePoint p2) {
  const int n = CurveSteps(p0, p1, p2);

  TDevicePoint previous = p0;
  int rPrevious = RegionOf(previous);
  for (int k = 1; k <= n; ++k) {
    const double t = static_cast<double>(k) / n, u = 1.0 - t;
    const double a = u * u, b = 2.0 * t * u, c = t * t;
    const TDevicePoint point{ToPixel(a * p0.X + b * p1.X + c * p2.X), ToPixel(a * p0.Y + b * p1.Y + c * p2.Y)};
    const int r = RegionOf(point);
    if (r != rPrevious || r == 0 || k == 1) AddClippedLine(previous, point);
    previous = point;
    rPrevious = r;
  }
}

// ---- 5. Clipping ----

int TPixelCoordinates::RegionOf(TDevicePoint p) const {
  const TClipRect& c = ClipRect;
  const int column = p.X <= c.Left ? 0 : (p.X >= c.Right ? 2 : 1);
  const int row = p.Y <= c.Top ? 0 : (p.Y >= c.Bottom ? 2 : 1);
  static constexpr int codes[3][3] = {{1, 2, 3}, {8, 0, 4}, {7, 6, 5}};
  return codes[row][column];
}

int TPixelCoordinates::ComputeIntersections(TDevicePoint a, TDevicePoint b, TDevicePoint out[4]) {
  const TClipRect& c = ClipRect;
  const double ax = a.X, ay = a.Y, bx = b.X, by = b.Y;
  int count = 0;
  if (a.X != b.X) {
    for (int32_t edge : {c.Left, c.Right}) {
      const double y = (edge - ax) / (bx - ax) * (by - ay) + ay;
      const bool between = (edge >= std::min(a.X, b.X) && edge <= std::max(a.X, b.X));
      if (between && y >= c.Top && y <= c.Bottom) out[count++] = {edge, ToPixel(y)};
    }
  }
  if (a.Y != b.Y) {
    for (int32_t edge : {c.Top, c.Bottom}) {
      const double x = (edge - ay) / (by - ay) * (bx - ax) + ax;
      const bool between = (edge >= std::min(a.Y, b.Y) && edge <= std::max(a.Y, b.Y));
      if (between && x > c.Left && x < c.Right) out[count++] = {ToPixel(x), edge};
    }
  }
  if (count > 2) {
    Messages().Message(TMsgKind::Error,
                       "ComputeIntersections  numberof.. " + std::to_string(count) + "  P1:(" + std::to_string(a.X) +
                           "," + std::to_string(a.Y) + ") P2:(" + std::to_string(b.X) + "," + std::to_string(b.Y) +
                           ") LT:(" + std::to_string(c.Left) + "," + std::to_string(c.Top) + ") RB:(" +
                           std::to_string(c.Right) + "," + std::to_string(c.Bottom),
                       TMsgButtons::OKCancel);
  }
  return count;
}

void TPixelCoordinates::AddCorner(int kind) {
  const TClipRect& c = ClipRect;
  switch (kind) {
    case 1: AddPolyPoint({Add32(c.Left, -5), Add32(c.Top, -5)}); break;
    case 3: AddPolyPoint({Add32(c.Right, 5), Add32(c.Top, -5)}); break;
    case 5: AddPolyPoint({Add32(c.Right, 5), Add32(c.Bottom, 5)}); break;
    case 7: AddPolyPoint({Add32(c.Left, -5), Add32(c.Bottom, 5)}); break;
    default: throw ERangeError("no grown corner of kind " + std::to_string(kind));
  }
}

int TPixelCoordinates::GetCorners(TDevicePoint a, TDevicePoint b, TDevicePoint out[3]) {
  // Corner kinds per region pair: 1, 3, 5, 7 the grown corners, 'X' and 'Y' the exact
  // corners on the side the segment passes, 0 ends a list.
  static constexpr char table[8][8][4] = {
      // b:  1        2        3         4        5         6        7         8
      {{1}, {1}, {1, 3}, {1, 3}, {1, 'X', 5}, {1, 7}, {1, 7}, {1}},        // a = 1
      {{1}, {1, 3}, {3}, {3}, {3, 5}, {}, {1, 7}, {1}},                   // a = 2
      {{3, 1}, {3}, {3}, {3}, {3, 5}, {3, 5}, {3, 'Y', 7}, {3, 1}},       // a = 3
      {{3, 1}, {3}, {3}, {3, 5}, {5}, {5}, {5, 7}, {}},                   // a = 4
      {{5, 'X', 1}, {5, 3}, {5, 3}, {5}, {5}, {5}, {5, 7}, {5, 7}},       // a = 5
      {{7, 1}, {}, {5, 3}, {5}, {5}, {5, 7}, {7}, {7}},                   // a = 6
      {{7, 1}, {7, 1}, {7, 'Y', 3}, {7, 5}, {7, 5}, {7}, {7}, {7}},       // a = 7
      {{1}, {1}, {1, 3}, {}, {7, 5}, {7}, {7}, {7, 1}},                   // a = 8
  };
  const int ra = RegionOf(a), rb = RegionOf(b);
  if (ra < 1 || ra > 8 || rb < 1 || rb > 8) {
    Messages().Message(TMsgKind::Error, "GetCorners Error " + std::to_string(ra) + " " + std::to_string(rb),
                       TMsgButtons::OKCancel);
    return 0;
  }
  const char* kinds = table[ra - 1][rb - 1];
  int length = 0;
  while (length < 4 && kinds[length] != 0) ++length;
  if (length > 3) {
    Messages().Message(TMsgKind::Error, "GetCorners Error", TMsgButtons::OKCancel);
    return 0;
  }
  const TClipRect& c = ClipRect;
  const double qx = (static_cast<double>(a.X) + b.X) / 2.0, qy = (static_cast<double>(a.Y) + b.Y) / 2.0;
  for (int i = 0; i < length; ++i) {
    switch (kinds[i]) {
      case 1: out[i] = {Add32(c.Left, -5), Add32(c.Top, -5)}; break;
      case 3: out[i] = {Add32(c.Right, 5), Add32(c.Top, -5)}; break;
      case 5: out[i] = {Add32(c.Right, 5), Add32(c.Bottom, 5)}; break;
      case 7: out[i] = {Add32(c.Left, -5), Add32(c.Bottom, 5)}; break;
      case 'X':
        out[i] = SquaredDistance(qx, qy, c.Right, c.Top) < SquaredDistance(qx, qy, c.Left, c.Bottom)
                     ? TDevicePoint{c.Right, c.Top}
                     : TDevicePoint{c.Left, c.Bottom};
        break;
      case 'Y':
        out[i] = SquaredDistance(qx, qy, c.Left, c.Top) < SquaredDistance(qx, qy, c.Right, c.Bottom)
                     ? TDevicePoint{c.Left, c.Top}
                     : TDevicePoint{c.Right, c.Bottom};
        break;
    }
  }
  return length;
}

void TPixelCoordinates::AddClippedLine(TDevicePoint a, TDevicePoint b) {
  const int ra = RegionOf(a), rb = RegionOf(b);
  if (ra == 0 && rb == 0) {
    AddPolyPoint(a);
    return;
  }
  TDevicePoint cut[4];
  int count = ra != rb ? ComputeIntersections(a, b, cut) : 0;
  if (count == 1) {
    if (ra == 0) AddPolyPoint(a);
    AddPolyPoint(cut[0]);
  } else if (count == 2) {
    // The one nearer to A first; on a tie the second.
    if (SquaredDistance(a, cut[0]) < SquaredDistance(a, cut[1])) {
      AddPolyPoint(cut[0]);
      AddPolyPoint(cut[1]);
    } else {
      AddPolyPoint(cut[1]);
      AddPolyPoint(cut[0]);
    }
  } else {
    TDevicePoint corners[3];
    const int n = GetCorners(a, b, corners);
    for (int i = 0; i < n; ++i) AddPolyPoint(corners[i]);
  }
}

// ---- 6. Emitting a polygon point ----

void TPixelCoordinates::AddPolyPoint(TDevicePoint p) {
  if (!FirstSegment && !FPolyPoints.empty() && FPolyPoints.back() == p) return;
  PushChunked(FPolyPoints, p);
}

// ---- 7. Filling ----

bool TPixelCoordinates::Fill(TDrawingSurface& surface, TColor color) {
  if (FPolySizes.empty()) return false;
  const TFillRule rule = surface.FillRule();
  const TBrush brush = surface.Brush();
  surface.SetFillRule(TFillRule::Winding);
  surface.SetBrush({color, TBrushStyle::Solid});
  bool ok;
  try {
    if (FPolySizes.size() == 1) ok = surface.Polygon(FPolyPoints.data(), FPolySizes[0]);
    else ok = surface.PolyPolygon(FPolyPoints.data(), FPolySizes.data(), static_cast<int32_t>(FPolySizes.size()));
  } catch (...) {
    surface.SetFillRule(rule);
    surface.SetBrush(brush);
    throw;
  }
  surface.SetFillRule(rule);
  surface.SetBrush(brush);
  return ok;
}

// ---- 8. Bounds ----

TPixelBounds TPixelCoordinates::ComputeBounds() {
  if (FContourCount == 0 || FPoints.empty()) {
    FBounds = {};
    return FBounds;
  }
  FBounds = {1234567, 1234567, -1234567, -1234567};
  for (const TDevicePoint& p : FPoints) {
    FBounds.MinX = std::min(FBounds.MinX, p.X);
    FBounds.MinY = std::min(FBounds.MinY, p.Y);
    FBounds.MaxX = std::max(FBounds.MaxX, p.X);
    FBounds.MaxY = std::max(FBounds.MaxY, p.Y);
  }
  // A curve's point at t = 1/2 lies within its three points, so it never widens the box.
  return {FBounds.MinX, Checked<int32_t>(-static_cast<int64_t>(FBounds.MaxY)), FBounds.MaxX,
          Checked<int32_t>(-static_cast<int64_t>(FBounds.MinY))};
}

// ---- Font-level entry points ----

namespace {

TPixelBounds RoundedBounds(const TGlyphExtremes& e) {
  if (!e.Any) return {};
  return {ToPixel(e.XMin), ToPixel(e.YMin), ToPixel(e.XMax), ToPixel(e.YMax)};
}

void StoreBounds(TFTglyf& glyf, int n, const TPixelBounds& b) { glyf.SetBox(n, b.MinX, b.MinY, b.MaxX, b.MaxY); }

struct TFontScale {
  bool Usable = false;
  double UnitsPerEm = 0;
};

TFontScale FontScale(const TFTfont& font, int n) {
  TFontScale s;
  if (!font.Table<TFThead>() || !font.Table<TFTglyf>() || font.Table<TFThead>()->unitsPerEm == 0) return s;
  if (n < 1 || n > font.Table<TFTglyf>()->Count()) return s;
  s.Usable = true;
  s.UnitsPerEm = font.Table<TFThead>()->unitsPerEm;
  return s;
}

}  // namespace

namespace {

// How many contours each glyph reachable from a root adds, components first, each glyph
// counted once. Only the glyphs below the root are visited, so the cost is that of the
// glyph's own composite tree, not of the font. Throws like the font-wide walk: ERangeError for
// a component outside the font or nesting deeper than MaxComponentNesting composites,
// ECycleError for a composite that contains itself.
class TContourCounter {
public:
  static constexpr uint32_t Limit = 32767;
  explicit TContourCounter(const TFTglyf& glyf) : FGlyf(glyf) {}

  uint32_t Count(size_t root) {
    FStack.push_back(root);
    while (!FStack.empty()) {
      const size_t v = FStack.back();
      TNode& node = FNodes[v];
      if (node.State == Done) {
        FStack.pop_back();
        continue;
      }
      const int m = static_cast<int>(v + 1);
      if (FGlyf.ComponentCount(m) == 0) {
        node.Contours = FGlyf.GlyphKind(m) == TGlyphKind::Simple ? static_cast<uint32_t>(FGlyf.SimpleContourCount(m)) : 0;
        node.State = Done;
        FStack.pop_back();
        continue;
      }
      const auto& components = FGlyf.Components(m);
      if (node.State == NotYet) {
        node.State = Walking;
        for (const TGlyphComponent& c : components) {
          const size_t w = c.GlyphIndex;
          if (w >= static_cast<size_t>(FGlyf.Count()))
            throw ERangeError("component places glyph " + std::to_string(w + 1) + " outside the font");
          const uint8_t state = FNodes[w].State;
          if (state == Walking) throw ECycleError("composite glyph " + std::to_string(w + 1) + " contains itself");
          if (state == NotYet) FStack.push_back(w);
        }
        continue;
      }
      // Every component is settled: this composite is next.
      uint32_t height = 0;
      uint64_t sum = 0;
      for (const TGlyphComponent& c : components) {
        const TNode& child = FNodes[c.GlyphIndex];
        height = std::max(height, child.Height);
        sum = std::min<uint64_t>(sum + child.Contours, Limit + 1);
      }
      TNode& done = FNodes[v];
      done.Height = height + 1;
      if (done.Height > MaxComponentNesting) throw ERangeError("composite glyphs nested too deep");
      done.Contours = static_cast<uint32_t>(sum);
      done.State = Done;
      FStack.pop_back();
    }
    return FNodes[root].Contours;
  }
  uint32_t Contours(size_t index) const {
    const auto it = FNodes.find(index);
    return it == FNodes.end() ? 0 : it->second.Contours;
  }

private:
  enum : uint8_t { NotYet, Walking, Done };
  struct TNode {
    uint8_t State = NotYet;
    uint32_t Height = 0;
    uint32_t Contours = 0;
  };
  const TFTglyf& FGlyf;
  std::unordered_map<size_t, TNode> FNodes;
  std::vector<size_t> FStack;
};

// Adds glyph n's outlines under the placement chain (outermost first). Composite glyphs
// whose components add no contour are skipped whole; cycles, nesting and component indices
// were checked when the contours were counted.
void PlaceCountedGlyph(const TFTglyf& glyf, int n, TPixelCoordinates& target, std::vector<TGlyphComponent>& chain,
                       const TContourCounter& counter) {
  if (counter.Contours(size_t(n - 1)) == 0) return;
  if (glyf.GlyphKind(n) == TGlyphKind::Simple) {
    TGlyphSimpleData scratch;
    const TGlyphSimpleData& s = glyf.SimpleView(n, scratch);
    // chain holds the outermost placement first; the mapping wants the innermost first.
    std::vector<TGlyphComponent> innermostFirst(chain.rbegin(), chain.rend());
    target.AddGlyphPoints(s.Points, s.EndPoints, static_cast<int32_t>(s.EndPoints.size()), innermostFirst);
    return;
  }
  for (const TGlyphComponent& c : glyf.Components(n)) {
    chain.push_back(c);
    PlaceCountedGlyph(glyf, c.GlyphIndex + 1, target, chain, counter);
    chain.pop_back();
  }
}

}  // namespace

void PlaceGlyph(const TFTglyf& glyf, int n, TPixelCoordinates& target, std::span<const TGlyphComponent> placements) {
  if (n < 1 || n > glyf.Count()) throw ERangeError("component places glyph " + std::to_string(n) + " outside the font");
  // A simple glyph (the usual case) goes straight in; its contour count always fits.
  if (glyf.GlyphKind(n) == TGlyphKind::Simple) {
    if (glyf.SimpleContourCount(n) == 0) return;
    TGlyphSimpleData scratch;
    const TGlyphSimpleData& s = glyf.SimpleView(n, scratch);
    target.AddGlyphPoints(s.Points, s.EndPoints, static_cast<int32_t>(s.EndPoints.size()), placements);
    return;
  }
  // The engine holds at most 32767 contours, so a glyph placing more is refused before any
  // point is mapped.
  TContourCounter counter(glyf);
  if (counter.Count(size_t(n - 1)) > TContourCounter::Limit)
    throw ERangeError("glyph " + std::to_string(n) + " places more than " + std::to_string(TContourCounter::Limit) +
                      " contours");
  // placements come innermost first; the walk keeps them outermost first.
  std::vector<TGlyphComponent> chain(placements.rbegin(), placements.rend());
  PlaceCountedGlyph(glyf, n, target, chain, counter);
}

void PlaceGlyph(const TFTglyf& glyf, int n, TPixelCoordinates& target, const TGlyphComponent& placement) {
  PlaceGlyph(glyf, n, target, std::span<const TGlyphComponent>(&placement, 1));
}

bool DrawGlyph(const TFTfont& font, int n, TDrawingSurface& canvas, const TClipRect& clip, int32_t offsetX,
               int32_t offsetY, double pointSize) {
  const TFontScale fs = FontScale(font, n);
  if (!fs.Usable) return false;
  TPixelCoordinates engine;
  engine.Prompter = font.Prompter;
  engine.ScaleX = pointSize * canvas.ScreenPixelsPerInchX() / (72.0 * fs.UnitsPerEm);
  engine.ScaleY = pointSize * canvas.ScreenPixelsPerInchY() / (72.0 * fs.UnitsPerEm);
  engine.TargetHeight = Checked<int32_t>(Nearest(2.0 * pointSize));
  engine.ClipRect = clip;
  engine.OffsetX = offsetX;
  engine.OffsetY = offsetY;
  PlaceGlyph(*font.Table<TFTglyf>(), n, engine, IdentityPlacement());
  engine.BuildPolygons();
  return engine.Fill(canvas, clBlack);
}

bool DrawGlyphToBitmap(const TFTfont& font, int n, TBitmap& bitmap, int32_t offsetX, int32_t offsetY,
                       int32_t clipTop, double pointSize) {
  return DrawGlyphToBitmap(font, n, bitmap, offsetX, offsetY, clipTop, pointSize, IdentityPlacement());
}

namespace {

// The engine for drawing one glyph into a bitmap at pointSize, its origin at (offsetX,
// offsetY), nothing above row clipTop.
void SetUpBitmapEngine(TPixelCoordinates& engine, const TFTfont& font, const TFontScale& fs, TBitmap& bitmap,
                       int32_t offsetX, int32_t offsetY, int32_t clipTop, double pointSize) {
  TDrawingSurface& canvas = bitmap.Canvas();
  engine.Prompter = font.Prompter;
  engine.ScaleX = pointSize * canvas.ScreenPixelsPerInchX() / (72.0 * fs.UnitsPerEm);
  engine.ScaleY = pointSize * canvas.ScreenPixelsPerInchY() / (72.0 * fs.UnitsPerEm);
  engine.TargetWidth = bitmap.Width();
  engine.TargetHeight = bitmap.Height();
  engine.ClipRect = {-1, clipTop, bitmap.Width(), bitmap.Height()};
  engine.OffsetX = offsetX;
  engine.OffsetY = offsetY;
}

}  // namespace

bool DrawGlyphToBitmap(const TFTfont& font, int n, TBitmap& bitmap, int32_t offsetX, int32_t offsetY,
                       int32_t clipTop, double pointSize, const TGlyphComponent& placement) {
  try {
    const TFontScale fs = FontScale(font, n);
    if (!fs.Usable) return false;
    TDrawingSurface& canvas = bitmap.Canvas();
    TPixelCoordinates engine;
    SetUpBitmapEngine(engine, font, fs, bitmap, offsetX, offsetY, clipTop, pointSize);
    PlaceGlyph(*font.Table<TFTglyf>(), n, engine, placement);
    const TPolygonSet set = engine.BuildPolygons();
    if (set.PolygonCount == 0) return true;
    return engine.Fill(canvas, canvas.Pen().Color);
  } catch (...) {
    return false;
  }
}

bool DrawGlyphToBitmap(const TFTfont& font, int n, TBitmap& bitmap, int32_t offsetX, int32_t offsetY,
                       int32_t clipTop, double pointSize, const TVarInstancer* at) {
  if (!at) return DrawGlyphToBitmap(font, n, bitmap, offsetX, offsetY, clipTop, pointSize);
  try {
    const TFontScale fs = FontScale(font, n);
    if (!fs.Usable) return false;
    auto outline = at->Outline(*font.Table<TFTglyf>(), font.Table<TFThmtx>(), static_cast<uint16_t>(n - 1));
    if (!outline) return false;
    if (outline->EndPoints.empty()) return true;
    std::vector<TGlyphPoint> points(outline->Points.size());
    for (size_t i = 0; i < points.size(); ++i)
      points[i] = {outline->OnCurve[i], outline->Points[i].X, outline->Points[i].Y};
    TDrawingSurface& canvas = bitmap.Canvas();
    TPixelCoordinates engine;
    SetUpBitmapEngine(engine, font, fs, bitmap, offsetX, offsetY, clipTop, pointSize);
    engine.AddGlyphPoints(points, outline->EndPoints, static_cast<int32_t>(outline->EndPoints.size()),
                          IdentityPlacement());
    const TPolygonSet set = engine.BuildPolygons();
    if (set.PolygonCount == 0) return true;
    return engine.Fill(canvas, canvas.Pen().Color);
  } catch (...) {
    return false;
  }
}

TPixelBounds GlyphBounds(const TFTglyf& glyf, int n) {
  if (n < 1 || n > glyf.Count()) throw ERangeError("component places glyph " + std::to_string(n) + " outside the font");
  return RoundedBounds(glyf.MeasureExtremes(n));
}

void RecalcGlyphBounds(TFTglyf& glyf, int n) { StoreBounds(glyf, n, GlyphBounds(glyf, n)); }

void RecalcAllGlyphBounds(TFTglyf& glyf) { glyf.RecalcAllBoxes(); }

void RecalcGlyphBounds(TFTfont& font, int n) {
  if (font.Table<TFTglyf>()) RecalcGlyphBounds(*font.Table<TFTglyf>(), n);
}

}  // namespace cvl
