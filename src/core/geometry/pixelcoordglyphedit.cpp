/*
 * Turns a simple glyph's points into clipped pixel polygons for the editor, and answers the
 * editor's hit tests on them. Setup copies the view's scale, origin and clip rectangle.
 * AddGlyphPoints maps and appends the points, flags and contour sizes. BuildPolygons then rebuilds
 * every output list: it normalises each contour, measures its screen bounds, and flattens and
 * clips its segments through a lazily made TPixelCoordinates, with EmitPoint appending to
 * FPolyPoints. Fill, ContourAt, ToggleContoursInRect and SelectionFrame read those lists until the
 * next build. The file also holds the sorted selection lists, the staging contour, and the
 * frame-handle and guideline-snapping helpers.
 */
#include "geometry/pixelcoordglyphedit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/errors.h"
#include "base/numeric.h"

namespace cvl {

namespace {

// Every pixel coordinate in this file passes through here: rounding to the nearest integer, then
// the checked narrowing to int32_t.
int32_t ToPixel(double v) { return Checked<int32_t>(Nearest(v)); }

TDevicePoint Midpoint(TDevicePoint a, TDevicePoint b) {
  // The sum is taken in double, so two large int32 coordinates cannot overflow before halving; (2,
  // 4) and (6, 8) give (4, 6).
  return {ToPixel((static_cast<double>(a.X) + b.X) / 2.0), ToPixel((static_cast<double>(a.Y) + b.Y) / 2.0)};
}

double SquaredDistance(TDevicePoint a, TDevicePoint b) {
  // Differences are taken in double, so extreme int32 coordinates do not overflow.
  double dx = double(a.X) - b.X, dy = double(a.Y) - b.Y;
  return dx * dx + dy * dy;
}

}  // namespace

// ---- Mapping ----

TDevicePoint TEditorView::FontToScreen(double x, double y) const {
  return {ToPixel(FontToScreenX(x)), ToPixel(FontToScreenY(y))};
}

// ---- Selection lists ----

void TSelectionList::Select(uint16_t n) {
  // lower_bound keeps FItems sorted, and the insert happens only when n is absent; with {2, 5},
  // Select(3) inserts 3 before 5.
  auto it = std::lower_bound(FItems.begin(), FItems.end(), n);
  if (it == FItems.end() || *it != n) FItems.insert(it, n);
}

void TSelectionList::Deselect(uint16_t n) {
  // Only an exact match is erased; an absent number leaves the list unchanged.
  auto it = std::lower_bound(FItems.begin(), FItems.end(), n);
  if (it != FItems.end() && *it == n) FItems.erase(it);
}

void TSelectionList::Toggle(uint16_t n) {
  if (Contains(n)) Deselect(n);
  else Select(n);
}

// The binary search relies on the sorted order that Select and Assign keep.
bool TSelectionList::Contains(uint16_t n) const { return std::binary_search(FItems.begin(), FItems.end(), n); }

void TSelectionList::Assign(std::vector<uint16_t> numbers) {
  // unique only drops adjacent repeats, so the sort must come first: {5, 2, 5} becomes {2, 5, 5},
  // then {2, 5}.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  FItems = std::move(numbers);
}

// ---- Staging objects ----

void TTrueTypeContour::Add(std::unique_ptr<TTrueTypePoint> point) {
  // The list already owns the same object, so letting this unique_ptr destroy it would free a
  // point the list still holds; releasing it avoids that. For a null pointer the release does
  // nothing.
  if (!point || Holds(point.get())) {
    (void)point.release();  // already owned by this list
    return;
  }
  FPoints.push_back(std::move(point));
}

bool TTrueTypeContour::Holds(const TTrueTypePoint* point) const {
  for (auto& p : FPoints)
    if (p.get() == point) return true;
  return false;
}

void TTrueTypeContour::Delete(int index) {
  // Erasing the unique_ptr destroys the point itself.
  if (index < 0 || index >= Count()) return;
  FPoints.erase(FPoints.begin() + index);
}

bool TScreenTrueTypePointList::Contains(int32_t x, int32_t y, uint8_t kind, uint8_t selected) const {
  for (auto& p : FPoints)
    if (p.X == x && p.Y == y && p.Kind == kind && p.Selected == selected) return true;
  return false;
}

TSelectionFrame TSelectionFrame::ClampedForDrawing(int32_t width, int32_t height) const {
  TSelectionFrame f = *this;
  // Widening to int64 keeps 3 * width from overflowing; a width of 800 gives the range
  // -1601..2401.
  auto clampX = [&](int32_t v) { return std::clamp<int64_t>(v, -2 * int64_t(width) - 1, 3 * int64_t(width) + 1); };
  auto clampY = [&](int32_t v) { return std::clamp<int64_t>(v, -2 * int64_t(height) - 1, 3 * int64_t(height) + 1); };
  f.Left = static_cast<int32_t>(clampX(Left));
  f.Right = static_cast<int32_t>(clampX(Right));
  f.CenterX = static_cast<int32_t>(clampX(CenterX));
  f.Top = static_cast<int32_t>(clampY(Top));
  f.Bottom = static_cast<int32_t>(clampY(Bottom));
  f.CenterY = static_cast<int32_t>(clampY(CenterY));
  return f;
}

// ---- The pixel outline ----

void TPixelCoordinatesGlyphSimple::Setup(const TEditorView& view) {
  // One scale serves both axes. With TargetHeight 0, the y mapping in AddGlyphPoints reduces to
  // OffsetY minus the scaled y.
  ScaleX = ScaleY = view.Scale();
  TargetHeight = 0;
  OffsetX = view.OriginX();
  OffsetY = view.OriginY();
  // The clip rectangle lies one pixel beyond each edge of the view; the sums are made in int64 and
  // then checked.
  ClipRect = {-1, -1, Checked<int32_t>(int64_t(view.Width) + 1), Checked<int32_t>(int64_t(view.Height) + 1)};
}

TPixelCoordinates& TPixelCoordinatesGlyphSimple::Clipper() const {
  // The clipper is created once (mutable, so const callers may create it). Its clip rectangle and
  // prompter are copied on each call, so later changes to ClipRect take effect.
  if (!FClipper) FClipper = std::make_unique<TPixelCoordinates>();
  FClipper->ClipRect = ClipRect;
  FClipper->Prompter = Prompter;
  return *FClipper;
}

void TPixelCoordinatesGlyphSimple::AddGlyphPoints(const std::vector<TGlyphPoint>& points,
                                                  const std::vector<uint16_t>& endPoints) {
  // Every end point is validated before anything is appended, so a glyph that fails these two
  // checks leaves the object unchanged.
  int64_t previous = -1;
  for (uint16_t e : endPoints) {
    if (e <= previous) throw ERangeError("glyph end points do not increase");
    previous = e;
  }
  // The total is the last end point plus 1; with no end points, previous stays -1 and the total is
  // 0.
  const size_t total = static_cast<size_t>(previous + 1);
  if (total > points.size()) throw ERangeError("glyph end points lie beyond its points");
  previous = -1;
  for (uint16_t e : endPoints) {
    // Each contour's size is its end point minus the previous one; end points {3, 7} give sizes 4
    // and 4.
    FContourSizes.push_back(static_cast<int32_t>(e - previous));
    previous = e;
  }
  FPoints.reserve(FPoints.size() + total);
  for (size_t i = 0; i < total; ++i) {
    const TGlyphPoint& p = points[i];
    // Font y points up and pixel y points down, so y is subtracted: at scale 2, OffsetY 300 and y
    // 10, py = 300 - 20 = 280.
    int64_t px = Nearest(p.X * ScaleX) + OffsetX;
    int64_t py = int64_t(OffsetY) + TargetHeight / 2 - Nearest(p.Y * ScaleY);
    FPoints.push_back({Checked<int32_t>(px), Checked<int32_t>(py)});
    FFlags.push_back(p.OnCurve ? 1 : 0);
    // OutlineBounds are kept in font units, not pixels. The first point seeds them.
    const int32_t fx = Checked<int32_t>(Nearest(p.X)), fy = Checked<int32_t>(Nearest(p.Y));
    if (!FHavePoints) {
      FOutlineBounds = {fx, fy, fx, fy};
      FHavePoints = true;
    } else {
      FOutlineBounds.MinX = std::min(FOutlineBounds.MinX, fx);
      FOutlineBounds.MinY = std::min(FOutlineBounds.MinY, fy);
      FOutlineBounds.MaxX = std::max(FOutlineBounds.MaxX, fx);
      FOutlineBounds.MaxY = std::max(FOutlineBounds.MaxY, fy);
    }
  }
}

TDevicePoint TPixelCoordinatesGlyphSimple::GetCornerPoint(int kind) const {
  const TClipRect& c = ClipRect;
  switch (kind) {
    // The corners lie 5 pixels outside the clip rectangle. They are numbered clockwise from the
    // top-left, like the region codes in PieceRegion.
    case 1: return {c.Left - 5, c.Top - 5};
    case 3: return {c.Right + 5, c.Top - 5};
    case 5: return {c.Right + 5, c.Bottom + 5};
    case 7: return {c.Left - 5, c.Bottom + 5};
    // Any other kind is reported through the prompter, and the default point is returned.
    default:
      (Prompter ? *Prompter : DefaultPrompter())
          .Message(TMsgKind::Error, "GetCornerPoint Error " + std::to_string(kind), TMsgButtons::OK);
      return {};
  }
}

void TPixelCoordinatesGlyphSimple::EmitPoint(TDevicePoint p) {
  // The first point of a contour is always kept. With the clip rectangle at (-1, -1), the corner
  // (-6, -6) is preceded by (-4, -6) and (-4, -4).
  if (FFirstOfContour) {
    FFirstOfContour = false;
    for (int kind : {1, 3, 5, 7}) {
      if (GetCornerPoint(kind) == p) {
        // Companions that keep a polygon made only of corner points from collapsing.
        FPolyPoints.push_back({p.X + 2, p.Y});
        FPolyPoints.push_back({p.X + 2, p.Y + 2});
        break;
      }
    }
    FPolyPoints.push_back(p);
    return;
  }
  // A repeat of the last point is skipped, but only within the current contour, so the previous
  // contour's last point does not suppress it.
  if (FPolyPoints.size() > FContourStart && FPolyPoints.back() == p) return;
  FPolyPoints.push_back(p);
}

// Only the start of the segment (or what replaces it after clipping) is emitted. The end comes as
// the next segment's start, and the polygon closes implicitly.
void TPixelCoordinatesGlyphSimple::ClippedLine(TDevicePoint a, TDevicePoint b) {
  TPixelCoordinates& clip = Clipper();
  const int ra = clip.RegionOf(a), rb = clip.RegionOf(b);
  // Region 0 is inside the clip rectangle, so a segment with both ends inside passes unclipped.
  if (ra == 0 && rb == 0) {
    EmitPoint(a);
    return;
  }
  TDevicePoint cut[4];
  // Two ends in the same outside region skip the intersection search and fall through to the
  // corners.
  const int count = ra != rb ? clip.ComputeIntersections(a, b, cut) : 0;
  // With one crossing, the segment enters or leaves the view: a is emitted only if it lies inside,
  // then the crossing.
  if (count == 1) {
    if (ra == 0) EmitPoint(a);
    EmitPoint(cut[0]);
  } else if (count == 2) {
    // With two crossings, they are ordered by distance from a, so the polygon follows the
    // segment's direction.
    if (SquaredDistance(a, cut[0]) < SquaredDistance(a, cut[1])) {
      EmitPoint(cut[0]);
      EmitPoint(cut[1]);
    } else {
      EmitPoint(cut[1]);
      EmitPoint(cut[0]);
    }
  } else {
    // With no crossing, the part outside is stood in for by corner points from GetCorners (the
    // array holds at most three).
    TDevicePoint corners[3];
    const int n = clip.GetCorners(a, b, corners);
    for (int i = 0; i < n; ++i) EmitPoint(corners[i]);
  }
}

namespace {

// The outside region (1..8) in which every rounded point of the piece of a quadratic curve
// between t0 and t1 lies, or -1 when the piece may touch the view or more than one region.
// The piece lies in the hull of its own control points; a coordinate rounds to a whole pixel,
// so the hull is tested with half a pixel of margin (and a little more for rounding error).
int PieceRegion(TDevicePoint p0, TDevicePoint p1, TDevicePoint p2, double t0, double t1, const TClipRect& clip) {
  // These are the Bernstein weights at t0 and t1. The middle row is the blossom that gives the
  // control point of the sub-curve from t0 to t1, so the three rows are that sub-curve's control
  // polygon.
  const double a0 = (1 - t0) * (1 - t0), b0 = 2 * t0 * (1 - t0), c0 = t0 * t0;
  const double a1 = (1 - t1) * (1 - t1), b1 = 2 * t1 * (1 - t1), c1 = t1 * t1;
  const double am = (1 - t0) * (1 - t1), bm = (1 - t0) * t1 + t0 * (1 - t1), cm = t0 * t1;
  const double xs[3] = {a0 * p0.X + b0 * p1.X + c0 * p2.X, am * p0.X + bm * p1.X + cm * p2.X,
                        a1 * p0.X + b1 * p1.X + c1 * p2.X};
  const double ys[3] = {a0 * p0.Y + b0 * p1.Y + c0 * p2.Y, am * p0.Y + bm * p1.Y + cm * p2.Y,
                        a1 * p0.Y + b1 * p1.Y + c1 * p2.Y};
  constexpr double slack = 1e-3;
  // 0 at or before the low edge, 1 between the edges, 2 at or beyond the high edge, -1
  // undecided. A coordinate below e + 0.5 rounds to e or less, one above e - 0.5 to e or more.
  auto band = [](const double* v, int32_t low, int32_t high) {
    const double lo = std::min({v[0], v[1], v[2]}), hi = std::max({v[0], v[1], v[2]});
    if (hi < low + 0.5 - slack) return 0;
    if (lo > high - 0.5 + slack) return 2;
    if (lo > low + 0.5 + slack && hi < high - 0.5 - slack) return 1;
    return -1;
  };
  const int column = band(xs, clip.Left, clip.Right), row = band(ys, clip.Top, clip.Bottom);
  if (column < 0 || row < 0) return -1;
  // The row and column index the outside region codes. The middle cell is 0 (inside), which is not
  // an outside region, so it maps to -1.
  static constexpr int codes[3][3] = {{1, 2, 3}, {8, 0, 4}, {7, 6, 5}};
  const int r = codes[row][column];
  return r == 0 ? -1 : r;
}

}  // namespace

void TPixelCoordinatesGlyphSimple::Curve(TDevicePoint p0, TDevicePoint p1, TDevicePoint p2) {
  TPixelCoordinates& clip = Clipper();
  // m is the curve's point at t = 0.5. Its distance to p1 measures the bulge: a distance of 10
  // gives 40 + 1 = 41 steps, and a distance of 0 gives 2 steps.
  const TDevicePoint m{ToPixel(0.25 * p0.X + 0.5 * p1.X + 0.25 * p2.X), ToPixel(0.25 * p0.Y + 0.5 * p1.Y + 0.25 * p2.Y)};
  int64_t steps = Nearest(4.0 * std::sqrt(SquaredDistance(m, p1)));
  if (steps == 0) steps = 1;
  steps += 1;  // no upper cap in the editor
  auto at = [&](int64_t k) {
    // t = k / steps, so k = steps lands exactly on p2.
    const double t = static_cast<double>(k) / static_cast<double>(steps), u = 1.0 - t;
    const double a = u * u, b = 2.0 * t * u, c = t * t;
    return TDevicePoint{ToPixel(a * p0.X + b * p1.X + c * p2.X), ToPixel(a * p0.Y + b * p1.Y + c * p2.Y)};
  };
  TDevicePoint previous = p0;
  int rPrevious = clip.RegionOf(previous);
  int64_t jump = 8;
  for (int64_t k = 1; k <= steps; ++k) {
    const TDevicePoint point = at(k);
    const int r = clip.RegionOf(point);
    // With both ends inside, only previous is emitted; the point is emitted by the next step or
    // the next segment.
    if (r == 0 && rPrevious == 0) EmitPoint(previous);  // a step inside the view, unclipped
    else if (r != rPrevious || r == 0 || k == 1) ClippedLine(previous, point);
    previous = point;
    rPrevious = r;
    // Skipping is tried only after an outside step, and only when WalkEveryStep is off.
    if (r == 0 || WalkEveryStep) continue;
    // A step that stays in the outside region of the one before it emits nothing, so a run
    // of such steps is passed over whole: the work then follows the part of the curve that
    // the view shows, however far the zoom blows the curve up.
    while (k < steps) {
      // The jump is capped at the steps left, so k never passes steps.
      const int64_t j = std::min(jump, steps - k);
      // If the whole piece from k to k + j rounds into region r, its steps would emit nothing, so
      // they are skipped and the jump doubles (8 becomes 16). Otherwise the jump halves down to 2,
      // then the walk falls back to single steps.
      if (j >= 2 && PieceRegion(p0, p1, p2, double(k) / double(steps), double(k + j) / double(steps), ClipRect) == r) {
        k += j;
        // rPrevious is already r, which is the region of the new previous.
        previous = at(k);
        jump *= 2;
      } else if (jump > 2) {
        jump /= 2;
      } else {
        break;
      }
    }
  }
}

TPolygonSet TPixelCoordinatesGlyphSimple::BuildPolygons() {
  // Every output list is rebuilt here. FContourBounds gets one entry per input contour, with
  // Polygon 0 until that contour is measured.
  FContourBounds.assign(FContourSizes.size(), TContourBounds{});
  FContourMap.clear();
  FPolyPoints.clear();
  FPolySizes.clear();
  FPolyBoxes.clear();
  std::vector<TDevicePoint> q;
  std::vector<uint8_t> f;
  size_t start = 0;
  uint16_t normalised = 0;
  for (size_t j = 0; j < FContourSizes.size(); ++j) {
    const size_t size = static_cast<size_t>(FContourSizes[j]);
    const size_t s = start, e = start + size - 1;
    start += size;
    if (size == 0) continue;
    // Normalise: start on the curve, an implied on-curve midpoint between two off-curve points.
    q.clear();
    f.clear();
    // emit inserts the implied on-curve midpoint between two off-curve points; off (0, 0) followed
    // by off (4, 2) inserts on (2, 1).
    auto emit = [&](TDevicePoint p, uint8_t flag) {
      if (!f.empty() && !f.back() && !flag) {
        q.push_back(Midpoint(q.back(), p));
        f.push_back(1);
      }
      q.push_back(p);
      f.push_back(flag);
    };
    // A single point still gets its bounds and a walk: one degenerate line from the point to
    // itself.
    if (size == 1) {
      q.push_back(FPoints[s]);
      f.push_back(1);
    } else {
      size_t next;
      bool closeWithFirst = false;
      // q always starts on the curve. With flags off, on, on, q becomes p1, p2, p0, so the first
      // point moves to the end.
      if (FFlags[s]) {
        emit(FPoints[s], 1);
        next = s + 1;
      } else if (FFlags[s + 1]) {
        emit(FPoints[s + 1], 1);
        next = s + 2;
        closeWithFirst = true;
      } else {
        emit(Midpoint(FPoints[s], FPoints[s + 1]), 1);
        next = s + 1;
        closeWithFirst = true;
      }
      for (size_t i = next; i <= e; ++i) emit(FPoints[i], FFlags[i]);
      if (closeWithFirst) emit(FPoints[s], FFlags[s]);
    }
    // This counter numbers only the contours that have points. It is stored in Polygon and differs
    // from the index of the output polygon, since a contour may be dropped below.
    ++normalised;
    // Screen bounds: on-curve points as they are, off-curve points by their curve's middle.
    const size_t n = q.size();
    TContourBounds& cb = FContourBounds[j];
    cb.Left = cb.Top = INT32_MAX;
    cb.Right = cb.Bottom = INT32_MIN;
    for (size_t i = 0; i < n; ++i) {
      TDevicePoint p = q[i];
      // After normalisation, both neighbours of an off-curve point are on-curve, with the modulo
      // wrapping to q[0]. The off-curve point is measured by its curve's value at t = 0.5.
      if (!f[i]) {
        const TDevicePoint& pr = q[(i + n - 1) % n];
        const TDevicePoint& nx = q[(i + 1) % n];
        p = {ToPixel(0.25 * pr.X + 0.5 * q[i].X + 0.25 * nx.X), ToPixel(0.25 * pr.Y + 0.5 * q[i].Y + 0.25 * nx.Y)};
      }
      cb.Left = std::min(cb.Left, p.X);
      cb.Right = std::max(cb.Right, p.X);
      cb.Top = std::min(cb.Top, p.Y);
      cb.Bottom = std::max(cb.Bottom, p.Y);
    }
    cb.Polygon = normalised;
    // Walk the segments.
    FContourStart = FPolyPoints.size();
    FFirstOfContour = true;
    size_t i = 0;
    // When the next point is on-curve, a line is drawn; when it is off-curve, a quadratic runs
    // through it to the following on-curve point. Because q[0] is on-curve, the wrap at n always
    // closes the contour correctly.
    while (i < n) {
      const size_t nn = i + 1 == n ? 0 : i + 1;
      if (f[nn]) {
        ClippedLine(q[i], q[nn]);
        i += 1;
      } else {
        const size_t m = i + 2 == n ? 0 : i + 2;
        Curve(q[i], q[nn], q[m]);
        i += 2;
      }
    }
    const size_t made = FPolyPoints.size() - FContourStart;
    // Fewer than three points enclose no area. They are removed, so FPolySizes, FContourMap and
    // FPolyBoxes stay parallel.
    if (made < 3) {
      FPolyPoints.resize(FContourStart);
      continue;
    }
    FPolySizes.push_back(static_cast<int32_t>(made));
    FContourMap.push_back(static_cast<uint16_t>(j + 1));
    // The box of the vertices lets Fill and the hit tests reject a polygon cheaply.
    TDeviceRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (size_t k = FContourStart; k < FPolyPoints.size(); ++k) {
      box.Left = std::min(box.Left, FPolyPoints[k].X);
      box.Top = std::min(box.Top, FPolyPoints[k].Y);
      box.Right = std::max(box.Right, FPolyPoints[k].X);
      box.Bottom = std::max(box.Bottom, FPolyPoints[k].Y);
    }
    FPolyBoxes.push_back(box);
  }
  TPolygonSet set;
  set.PolygonCount = PolygonCount();
  set.PointCount = static_cast<int32_t>(FPolyPoints.size());
  // The pointers are set only when there are polygons, and they point into this object's vectors,
  // so they are only good until the next BuildPolygons.
  if (set.PolygonCount > 0) {
    set.Points = FPolyPoints.data();
    set.Sizes = FPolySizes.data();
  }
  return set;
}

std::vector<TDevicePoint> TPixelCoordinatesGlyphSimple::Polygon(int32_t p) const {
  size_t start = 0;
  // The start is the sum of the preceding sizes. at() throws std::out_of_range for a p outside the
  // polygon list.
  for (int32_t k = 0; k < p; ++k) start += static_cast<size_t>(FPolySizes.at(static_cast<size_t>(k)));
  const size_t size = static_cast<size_t>(FPolySizes.at(static_cast<size_t>(p)));
  return {FPolyPoints.begin() + static_cast<std::ptrdiff_t>(start),
          FPolyPoints.begin() + static_cast<std::ptrdiff_t>(start + size)};
}

bool TPixelCoordinatesGlyphSimple::PolygonsToFill(TFillPolygons& out) const {
  // A polygon none of whose edges comes near the clip rectangle (at high zoom, most contours
  // of a large glyph: clipping has folded them onto the grown corners) adds the same winding
  // number to every pixel of the view. Those polygons are left out of the fill and their
  // summed winding is drawn as a frame around the whole view, so that the scan of every row
  // only meets the edges that cross the view, and the pixels come out the same.
  const TClipRect& c = ClipRect;
  // Winding rule of the fill: an edge going down counts +1, one going up -1, at the pixel
  // centres to its right in the rows whose centre it spans.
  const double cx = (double(c.Left) + c.Right) / 2 + 0.5, cy = (double(c.Top) + c.Bottom) / 2 + 0.5;
  int64_t winding = 0;
  bool dropped = false;
  std::vector<uint8_t> keep(FPolySizes.size(), 1);
  size_t start = 0;
  for (size_t p = 0; p < FPolySizes.size(); ++p) {
    const size_t n = static_cast<size_t>(FPolySizes[p]);
    const TDevicePoint* pts = FPolyPoints.data() + start;
    start += n;
    const TDeviceRect& box = FPolyBoxes[p];
    // These polygons are dropped without adding winding.
    if (box.Right < c.Left || box.Left > c.Right || box.Bottom < c.Top || box.Top > c.Bottom) {
      // Wholly beside the view: its winding there is 0.
      keep[p] = 0;
      dropped = true;
      continue;
    }
    bool reaches = false;
    int64_t w = 0;
    // The loop stops at the first edge whose box meets the clip rectangle. The partial w is then
    // discarded by the continue below.
    for (size_t i = 0; i < n && !reaches; ++i) {
      TDevicePoint a = pts[i], b = pts[i + 1 == n ? 0 : i + 1];
      if (std::max(a.X, b.X) >= c.Left && std::min(a.X, b.X) <= c.Right && std::max(a.Y, b.Y) >= c.Top &&
          std::min(a.Y, b.Y) <= c.Bottom)
        reaches = true;
      if (a.Y == b.Y) continue;
      const int sign = b.Y > a.Y ? 1 : -1;
      if (a.Y > b.Y) std::swap(a, b);
      // The half-open span [a.Y, b.Y) counts a vertex shared by two edges once.
      if (cy < a.Y || cy >= b.Y) continue;
      const double x = a.X + (cy - a.Y) * (double(b.X) - a.X) / (double(b.Y) - a.Y);
      // No edge of this polygon reaches the view, so the winding found at the centre holds for
      // every pixel of it.
      if (x < cx) w += sign;
    }
    if (reaches) continue;
    keep[p] = 0;
    dropped = true;
    winding += w;
  }
  // When nothing was dropped, the caller draws the built lists unchanged.
  if (!dropped) return false;
  out.Points.reserve(FPolyPoints.size());
  start = 0;
  for (size_t p = 0; p < FPolySizes.size(); ++p) {
    const size_t n = static_cast<size_t>(FPolySizes[p]);
    if (keep[p]) {
      out.Points.insert(out.Points.end(), FPolyPoints.begin() + static_cast<std::ptrdiff_t>(start),
                        FPolyPoints.begin() + static_cast<std::ptrdiff_t>(start + n));
      out.Sizes.push_back(FPolySizes[p]);
    }
    start += n;
  }
  // The frame on the grown clip rectangle: down its left side for +1, up it for -1.
  const TDevicePoint tl{c.Left - 5, c.Top - 5}, tr{c.Right + 5, c.Top - 5}, br{c.Right + 5, c.Bottom + 5},
      bl{c.Left - 5, c.Bottom + 5};
  // Each frame adds ±1 to the whole view; a winding of -2 gives two frames in the order tl, tr,
  // br, bl.
  for (int64_t i = 0; i < std::abs(winding); ++i) {
    if (winding > 0) out.Points.insert(out.Points.end(), {tl, bl, br, tr});
    else out.Points.insert(out.Points.end(), {tl, tr, br, bl});
    out.Sizes.push_back(4);
  }
  return true;
}

void TPixelCoordinatesGlyphSimple::Fill(TDrawingSurface& surface) {
  // The pen, brush and fill rule are saved, and restored on both the normal path and the exception
  // path.
  const TPen pen = surface.Pen();
  const TBrush brush = surface.Brush();
  const TFillRule rule = surface.FillRule();
  try {
    const double s = ScaleX;
    const TClipRect& c = ClipRect;
    // These are the pixel positions of font units -16384 and 16383 (only ScaleX is used). At
    // origin 400 and scale 0.01, left is Nearest(236.16) = 236, so the band runs from c.Left to
    // 236.
    const int64_t left = Nearest(OffsetX - 16384.0 * s), top = Nearest(OffsetY - 16384.0 * s);
    const int64_t right = Nearest(OffsetX + 16383.0 * s), bottom = Nearest(OffsetY + 16383.0 * s);
    surface.SetPen({clSilver, 1, TPenStyle::Solid, TPenMode::Copy});
    surface.SetBrush({clSilver, TBrushStyle::Solid});
    auto band = [&](int64_t l, int64_t t, int64_t r, int64_t b) {
      surface.Rectangle({static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
                         static_cast<int32_t>(b)});
    };
    // A band is drawn only when its limit falls within the clip rectangle.
    if (c.Left <= left && left < c.Right) band(c.Left, c.Top, left, c.Bottom);
    if (c.Top <= top && top < c.Bottom) band(c.Left, c.Top, c.Right, top);
    if (c.Left < right && right <= c.Right) band(right, c.Top, c.Right, c.Bottom);
    if (c.Top < bottom && bottom <= c.Bottom) band(c.Left, bottom, c.Right, c.Bottom);
    surface.SetBrush({clBlack, TBrushStyle::Solid});
    surface.SetFillRule(TFillRule::Winding);
    TFillPolygons fewer;
    const bool some = PolygonsToFill(fewer);
    const std::vector<TDevicePoint>& points = some ? fewer.Points : FPolyPoints;
    const std::vector<int32_t>& sizes = some ? fewer.Sizes : FPolySizes;
    // One polygon goes to Polygon, several go to PolyPolygon, and none draws nothing.
    if (sizes.size() == 1) surface.Polygon(points.data(), sizes[0]);
    else if (sizes.size() > 1) surface.PolyPolygon(points.data(), sizes.data(), static_cast<int32_t>(sizes.size()));
  } catch (...) {
    surface.SetPen(pen);
    surface.SetBrush(brush);
    surface.SetFillRule(rule);
    throw;
  }
  surface.SetPen(pen);
  surface.SetBrush(brush);
  surface.SetFillRule(rule);
}

uint16_t TPixelCoordinatesGlyphSimple::ContourAt(int32_t x, int32_t y) const {
  // candidate indexes the output polygons. Its region is built lazily and dropped whenever the
  // candidate changes.
  int32_t candidate = -1;
  std::optional<TEvenOddRegion> candidateRegion;
  size_t start = 0;
  std::vector<size_t> starts(FPolySizes.size());
  for (size_t p = 0; p < FPolySizes.size(); ++p) {
    starts[p] = start;
    start += static_cast<size_t>(FPolySizes[p]);
  }
  for (size_t p = 0; p < FPolySizes.size(); ++p) {
    const TDeviceRect& box = FPolyBoxes[p];
    // The box test rejects most polygons before the exact pixel test.
    if (x < box.Left || x > box.Right || y < box.Top || y > box.Bottom) continue;
    const TDevicePoint* pts = FPolyPoints.data() + starts[p];
    if (!PolygonHoldsPixel(pts, FPolySizes[p], x, y)) continue;
    if (candidate < 0) {
      candidate = static_cast<int32_t>(p);
      candidateRegion.reset();
      continue;
    }
    // The later polygon wins unless the candidate lies wholly inside it (the candidate is
    // then the inner contour, such as the counter of an "o").
    // Only what the view shows counts: the paths clipping lays around the view (on the
    // grown border) differ from contour to contour and would decide nothing visible.
    const TDeviceRect view{ClipRect.Left + 1, ClipRect.Top + 1, ClipRect.Right - 1, ClipRect.Bottom - 1};
    if (!candidateRegion) {
      candidateRegion = TEvenOddRegion::FromPolygon(FPolyPoints.data() + starts[static_cast<size_t>(candidate)],
                                                    FPolySizes[static_cast<size_t>(candidate)]);
      candidateRegion->IntersectRect(view);
    }
    TEvenOddRegion later = TEvenOddRegion::FromPolygon(pts, FPolySizes[p]);
    later.IntersectRect(view);
    const bool inside = candidateRegion->IsInside(later);
    if (!inside) {
      candidate = static_cast<int32_t>(p);
      candidateRegion.reset();
    }
  }
  // The output polygon index is translated into a contour number from 1 through FContourMap.
  return candidate < 0 ? 0 : FContourMap[static_cast<size_t>(candidate)];
}

int TPixelCoordinatesGlyphSimple::ToggleContoursInRect(const TDeviceRect& r, TSelectionList& selection) const {
  int toggled = 0;
  size_t start = 0;
  for (size_t p = 0; p < FPolySizes.size(); ++p) {
    const TDevicePoint* pts = FPolyPoints.data() + start;
    start += static_cast<size_t>(FPolySizes[p]);
    // The region lies inside its vertices' box; a box outside the rectangle settles it.
    const TDeviceRect& box = FPolyBoxes[p];
    // Right and Bottom are exclusive, so a box starting at r.Right is outside.
    if (box.Right < r.Left || box.Left >= r.Right || box.Bottom < r.Top || box.Top >= r.Bottom) continue;
    // The region's box covers the pixels the polygon fills, which is tighter than its vertices'
    // box. An empty region, with no area, toggles nothing.
    const TDeviceRect rb = TEvenOddRegion::FromPolygon(pts, FPolySizes[p]).BoundingBox();
    if (rb.IsEmpty()) continue;
    if (rb.Left >= r.Left && rb.Right <= r.Right && rb.Top >= r.Top && rb.Bottom <= r.Bottom) {
      selection.Toggle(FContourMap[p]);
      ++toggled;
    }
  }
  return toggled;
}

uint16_t TPixelCoordinatesGlyphSimple::PointAt(int32_t x, int32_t y, bool onCurveOnly) const {
  // The scan runs backwards, so the last point wins where markers overlap.
  for (size_t i = FPoints.size(); i-- > 0;) {
    if (onCurveOnly && !FFlags[i]) continue;
    // Differences are taken in int64 to avoid overflow. Point (100, 100) is hit from (103, 97) but
    // not from (104, 100).
    if (std::abs(int64_t(FPoints[i].X) - x) <= 3 && std::abs(int64_t(FPoints[i].Y) - y) <= 3)
      return static_cast<uint16_t>(i + 1);
  }
  return 0;
}

int TPixelCoordinatesGlyphSimple::TogglePointsInRect(const TDeviceRect& r, TSelectionList& selection,
                                                     bool onCurveOnly) const {
  // Right and Bottom are exclusive, hence the -1 before growing; r (10, 10, 20, 20) accepts x from
  // 7 to 22.
  const int64_t left = int64_t(r.Left) - 3, top = int64_t(r.Top) - 3;
  const int64_t right = int64_t(r.Right) - 1 + 3, bottom = int64_t(r.Bottom) - 1 + 3;
  int toggled = 0;
  // The cap keeps i + 1 within uint16_t.
  for (size_t i = 0; i < FPoints.size() && i < 65535; ++i) {
    if (onCurveOnly && !FFlags[i]) continue;
    const TDevicePoint& p = FPoints[i];
    if (p.X >= left && p.X <= right && p.Y >= top && p.Y <= bottom) {
      selection.Toggle(static_cast<uint16_t>(i + 1));
      ++toggled;
    }
  }
  return toggled;
}

int HandleAt(const TSelectionFrame& f, int32_t x, int32_t y) {
  if (f.Empty()) return 0;
  const int64_t L = f.Left, T = f.Top, R = f.Right, B = f.Bottom;
  // The bounds are strict: with T = 100, the top row of handles is y = 92..98.
  const bool top = T - 9 < y && y < T - 1, bottom = B + 1 < y && y < B + 9;
  // Middle handles need y within 3 pixels of CenterY.
  const bool middleY = std::abs(int64_t(y) - f.CenterY) < 4;
  if (L - 9 < x && x < L - 1) return top ? 1 : bottom ? 7 : middleY ? 8 : 0;
  if (R + 1 < x && x < R + 9) return top ? 3 : bottom ? 5 : middleY ? 4 : 0;
  // The centre column has only a top and a bottom handle.
  if (std::abs(int64_t(x) - f.CenterX) < 4) return top ? 2 : bottom ? 6 : 0;
  return 0;
}

std::optional<int32_t> SnapEdges(int32_t first, int32_t second, const std::vector<int32_t>& guides) {
  for (int32_t g : guides) {
    const int64_t d1 = int64_t(g) - first, d2 = int64_t(g) - second;
    // The shift is guide minus edge, so it is positive toward larger pixels. Edges 100 and 200
    // with guide 195 give d1 = 95 and d2 = -5, so -5 is returned; on a tie the strict < picks d1.
    if (std::abs(d1) > 10 && std::abs(d2) > 10) continue;
    return static_cast<int32_t>(std::abs(d2) < std::abs(d1) ? d2 : d1);
  }
  return std::nullopt;
}

std::optional<int32_t> SnapCoordinates(const std::vector<int32_t>& coordinates, const std::vector<int32_t>& guides) {
  for (int32_t g : guides) {
    std::optional<int64_t> best;
    for (int32_t c : coordinates) {
      const int64_t d = int64_t(g) - c;
      // The strict < keeps the earliest coordinate on a tie: coordinates {50, 60} with guide 55
      // give 5.
      if (std::abs(d) <= 10 && (!best || std::abs(d) < std::abs(*best))) best = d;
    }
    if (best) return static_cast<int32_t>(*best);
  }
  return std::nullopt;
}

TSelectionFrame TPixelCoordinatesGlyphSimple::SelectionFrame(const TSelectionList& selectedContours) const {
  // The default frame is empty. Numbers out of range and contours without points (Polygon 0) are
  // skipped, so a contour whose polygon was dropped still counts.
  TSelectionFrame f;
  for (uint16_t c : selectedContours.Items()) {
    if (c < 1 || c > FContourBounds.size()) continue;
    const TContourBounds& b = FContourBounds[c - 1u];
    if (b.Polygon == 0) continue;
    f.Left = std::min(f.Left, b.Left);
    f.Top = std::min(f.Top, b.Top);
    f.Right = std::max(f.Right, b.Right);
    f.Bottom = std::max(f.Bottom, b.Bottom);
  }
  // The sum is taken in int64 to avoid overflow. An empty frame gets centre (0, 0).
  f.CenterX = static_cast<int32_t>((int64_t(f.Left) + f.Right) / 2);
  f.CenterY = static_cast<int32_t>((int64_t(f.Top) + f.Bottom) / 2);
  return f;
}

}  // namespace cvl
