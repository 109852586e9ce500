/*
 * Builds pixel regions from polygons and rectangles as per-row lists of half-open runs, then
 * unites, subtracts, compares, clips and queries them without any graphics library. FromPolygon
 * visits each edge once, records where it crosses each row centre, and pairs the sorted crossings
 * of a row into runs. Combine is the single merge step behind Unite, Subtract and IsInside: it
 * walks the run ends of two rows and keeps the intervals a boolean test accepts. The builders and
 * operations store no row with an empty run list, which IsEmpty and BoundingBox depend on.
 * PolygonHoldsPixel applies FromPolygon's crossing rule to one pixel.
 */
#include "geometry/evenoddregion.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace cvl {

namespace {

using TRun = TEvenOddRegion::TRun;

// First pixel whose centre lies at or right of x: centre c = px + 0.5 >= x.
int32_t FirstPixelAtOrRight(double x) { return static_cast<int32_t>(std::ceil(x - 0.5)); }

// Merges two sorted run lists by a boolean operation on "in a" / "in b".
template <typename Op>
std::vector<TRun> Combine(const std::vector<TRun>& a, const std::vector<TRun>& b, Op op) {
  // Every run end of either list becomes a cut point. Between two neighbouring cut points,
  // membership in a and in b cannot change, so one test per interval decides it.
  std::vector<int32_t> xs;
  xs.reserve(2 * (a.size() + b.size()));
  for (auto& r : a) { xs.push_back(r.X0); xs.push_back(r.X1); }
  for (auto& r : b) { xs.push_back(r.X0); xs.push_back(r.X1); }
  std::sort(xs.begin(), xs.end());
  // Duplicate cut points would make zero-width intervals.
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::vector<TRun> out;
  size_t ia = 0, ib = 0;
  for (size_t k = 0; k + 1 < xs.size(); ++k) {
    int32_t x = xs[k];
    while (ia < a.size() && a[ia].X1 <= x) ++ia;
    while (ib < b.size() && b[ib].X1 <= x) ++ib;
    // Both indexes only move forward, because both lists are sorted and x grows. After skipping
    // runs that end at or before x, the current run holds x exactly when it starts at or before x.
    bool inA = ia < a.size() && a[ia].X0 <= x;
    bool inB = ib < b.size() && b[ib].X0 <= x;
    if (!op(inA, inB)) continue;
    // Extending the last run keeps the output runs apart. Uniting [0,4) and [4,6) gives cut points
    // 0, 4 and 6, and one run [0,6) rather than two touching runs.
    if (!out.empty() && out.back().X1 == x) out.back().X1 = xs[k + 1];
    else out.push_back({x, xs[k + 1]});
  }
  return out;
}

// Any other TRegion kind is refused with std::invalid_argument. Each caller makes this call before
// it changes this region.
const TEvenOddRegion& Same(const TRegion& r) {
  auto* p = dynamic_cast<const TEvenOddRegion*>(&r);
  if (!p) throw std::invalid_argument("regions of different kinds cannot be combined");
  return *p;
}

}  // namespace

TEvenOddRegion TEvenOddRegion::FromPolygon(const TDevicePoint* points, int32_t count) {
  TEvenOddRegion region;
  // A null array or fewer than three points gives an empty region.
  if (!points || count < 3) return region;
  // Crossings of every edge with the row centres it spans, collected per row.
  int32_t minY = points[0].Y, maxY = points[0].Y;
  for (int32_t i = 1; i < count; ++i) {
    minY = std::min(minY, points[i].Y);
    maxY = std::max(maxY, points[i].Y);
  }
  // A polygon lying on one row spans no row centre and holds no pixel.
  if (maxY <= minY) return region;
  // One crossing list per row, from minY to maxY - 1. The difference is taken in 64 bits so it
  // cannot overflow before it becomes a size.
  std::vector<std::vector<double>> crossings(static_cast<size_t>(int64_t(maxY) - minY));
  for (int32_t i = 0; i < count; ++i) {
    TDevicePoint a = points[i];
    TDevicePoint b = points[(i + 1) % count];
    // A horizontal edge crosses no row centre, and its slope would divide by zero.
    if (a.Y == b.Y) continue;
    // Vertices are whole numbers and row centres lie halfway between them, so a centre never hits
    // a vertex. Each edge is therefore counted exactly once in every row it spans, whatever its
    // direction.
    if (a.Y > b.Y) std::swap(a, b);
    // Rows whose centre y + 0.5 lies in [a.Y, b.Y): y from a.Y to b.Y - 1.
    double slope = double(b.X - a.X) / double(b.Y - a.Y);
    for (int32_t y = a.Y; y < b.Y; ++y) {
      // The edge (0,0)-(4,4) has slope 1 and crosses row 0 at x 0.5 and row 3 at x 3.5.
      double x = a.X + slope * (y + 0.5 - a.Y);
      crossings[static_cast<size_t>(y - minY)].push_back(x);
    }
  }
  for (size_t row = 0; row < crossings.size(); ++row) {
    auto& xs = crossings[row];
    // Fewer than two crossings cannot bound a run.
    if (xs.size() < 2) continue;
    std::sort(xs.begin(), xs.end());
    std::vector<TRun> runs;
    // The sorted crossings are paired in order, first with second and third with fourth; these
    // pairs are the even-odd inside spans. An unpaired last crossing is ignored.
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      // A span keeps the pixels whose centres lie in it. Crossings 0.5 and 3.5 give x0 0 and x1 3,
      // so pixels 0 to 2; crossings 0.6 and 3.4 give 1 and 3, so pixels 1 and 2.
      int32_t x0 = FirstPixelAtOrRight(xs[k]);
      int32_t x1 = FirstPixelAtOrRight(xs[k + 1]);
      if (x1 <= x0) continue;
      // After rounding, one span can end where the next begins; the two are merged so the row's
      // runs stay sorted and apart.
      if (!runs.empty() && runs.back().X1 >= x0) runs.back().X1 = std::max(runs.back().X1, x1);
      else runs.push_back({x0, x1});
    }
    if (!runs.empty()) region.FRows.emplace(minY + static_cast<int32_t>(row), std::move(runs));
  }
  return region;
}

TEvenOddRegion TEvenOddRegion::FromRect(const TDeviceRect& r) {
  TEvenOddRegion region;
  if (r.IsEmpty()) return region;
  // One run per row, covering Left to Right - 1.
  for (int32_t y = r.Top; y < r.Bottom; ++y) region.FRows.emplace(y, std::vector<TRun>{{r.Left, r.Right}});
  return region;
}

std::unique_ptr<TRegion> TEvenOddRegion::Clone() const { return std::make_unique<TEvenOddRegion>(*this); }

void TEvenOddRegion::Unite(const TRegion& other) {
  // Rows found only in other are copied, and rows found in both are merged with OR. Rows found
  // only here stay as they are.
  for (auto& [y, runs] : Same(other).FRows) {
    auto it = FRows.find(y);
    if (it == FRows.end()) FRows.emplace(y, runs);
    else it->second = Combine(it->second, runs, [](bool a, bool b) { return a || b; });
  }
}

void TEvenOddRegion::Subtract(const TRegion& other) {
  const auto& o = Same(other);
  // Only this region's rows are visited, since subtracting cannot add pixels. A row that the
  // subtraction empties is erased.
  for (auto it = FRows.begin(); it != FRows.end();) {
    auto ot = o.FRows.find(it->first);
    if (ot != o.FRows.end()) it->second = Combine(it->second, ot->second, [](bool a, bool b) { return a && !b; });
    if (it->second.empty()) it = FRows.erase(it);
    else ++it;
  }
}

// Both sides keep their runs sorted, merged when touching, and without empty rows, so equal pixel
// sets always give equal maps.
bool TEvenOddRegion::Equals(const TRegion& other) const { return FRows == Same(other).FRows; }

TDeviceRect TEvenOddRegion::BoundingBox() const {
  if (FRows.empty()) return {};
  // The first key is the top row, and the last key plus one is the exclusive bottom. Left and
  // Right start at the extremes so the first row replaces them. Runs are sorted, so each row's
  // first and last runs give its extent.
  TDeviceRect r{INT32_MAX, FRows.begin()->first, INT32_MIN, FRows.rbegin()->first + 1};
  for (auto& [y, runs] : FRows) {
    r.Left = std::min(r.Left, runs.front().X0);
    r.Right = std::max(r.Right, runs.back().X1);
  }
  return r;
}

bool TEvenOddRegion::Contains(int32_t x, int32_t y) const {
  auto it = FRows.find(y);
  if (it == FRows.end()) return false;
  auto& runs = it->second;
  // upper_bound finds the first run that ends after x. With runs [2,5) and [8,10), x 5 lands on
  // [8,10) and is outside, while x 8 is inside.
  auto r = std::upper_bound(runs.begin(), runs.end(), x, [](int32_t v, const TRun& run) { return v < run.X1; });
  return r != runs.end() && r->X0 <= x;
}

void TEvenOddRegion::IntersectRect(const TDeviceRect& r) {
  for (auto it = FRows.begin(); it != FRows.end();) {
    // Rows outside Top..Bottom-1 are dropped whole.
    if (it->first < r.Top || it->first >= r.Bottom) {
      it = FRows.erase(it);
      continue;
    }
    std::vector<TRun> kept;
    for (const TRun& run : it->second) {
      const TRun cut{std::max(run.X0, r.Left), std::min(run.X1, r.Right)};
      if (cut.X1 > cut.X0) kept.push_back(cut);
    }
    // A row left with no run is erased. Otherwise the iterator is advanced in the same expression
    // that stores the clipped runs.
    if (kept.empty()) it = FRows.erase(it);
    else (it++)->second = std::move(kept);
  }
}

bool TEvenOddRegion::IsInside(const TEvenOddRegion& other) const {
  for (auto& [y, runs] : FRows) {
    auto ot = other.FRows.find(y);
    if (ot == other.FRows.end()) return false;
    // A row missing from other fails at once; otherwise this row minus other's row must be empty.
    // An empty region is inside every region.
    if (!Combine(runs, ot->second, [](bool a, bool b) { return a && !b; }).empty()) return false;
  }
  return true;
}

bool PolygonHoldsPixel(const TDevicePoint* points, int32_t count, int32_t x, int32_t y) {
  if (!points || count < 3) return false;
  // The same crossing rule as FromPolygon: edges spanning the row centre [a.Y, b.Y), and the
  // pixel is inside when an odd number of crossings lie at or left of ... its first-pixel
  // boundary, exactly as the runs are cut.
  double cy = y + 0.5;
  int inside = 0;
  for (int32_t i = 0; i < count; ++i) {
    TDevicePoint a = points[i];
    TDevicePoint b = points[(i + 1) % count];
    if (a.Y == b.Y) continue;
    if (a.Y > b.Y) std::swap(a, b);
    // Same rows as FromPolygon: the edge counts only when a.Y <= y < b.Y.
    if (y < a.Y || y >= b.Y) continue;
    double cx = a.X + double(b.X - a.X) / double(b.Y - a.Y) * (cy - a.Y);
    // Each qualifying crossing toggles the result. With crossings 0.5 and 3.5, pixel 2 sees both
    // rounded values, 0 and 3, one of them at or left of 2, and is inside; pixel 3 sees both, and
    // is outside.
    if (FirstPixelAtOrRight(cx) <= x) inside ^= 1;
  }
  return inside != 0;
}

}  // namespace cvl
