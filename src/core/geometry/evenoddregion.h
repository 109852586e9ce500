#pragma once
// A pixel region kept as sorted horizontal runs, one list per row. It answers the questions
// the glyph editor's hit tests ask (does a polygon hold a pixel, does one polygon's region
// lie inside another's, does it lie inside a rectangle) without any graphics library, so
// the outline model is tested without a display.
//
// A pixel (x, y) belongs to a polygon region when its centre (x + 0.5, y + 0.5) lies inside
// the polygon by the even-odd rule.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "geometry/drawingsurface.h"

namespace cvl {

class TEvenOddRegion final : public TRegion {
public:
  // Half-open run of pixels [X0, X1) on one row.
  struct TRun {
    int32_t X0 = 0;
    int32_t X1 = 0;
    friend bool operator==(const TRun&, const TRun&) = default;
  };

  TEvenOddRegion() = default;
  // The pixels of a polygon (closed from its last point back to its first) by the even-odd rule.
  static TEvenOddRegion FromPolygon(const TDevicePoint* points, int32_t count);
  static TEvenOddRegion FromPolygon(const std::vector<TDevicePoint>& points) {
    return FromPolygon(points.data(), static_cast<int32_t>(points.size()));
  }
  // The pixels of a rectangle: Left..Right-1 by Top..Bottom-1.
  static TEvenOddRegion FromRect(const TDeviceRect& r);

  std::unique_ptr<TRegion> Clone() const override;
  // Only other TEvenOddRegion objects can be combined; others throw std::invalid_argument.
  void Unite(const TRegion& other) override;
  void Subtract(const TRegion& other) override;
  bool Equals(const TRegion& other) const override;
  bool IsEmpty() const override { return FRows.empty(); }
  TDeviceRect BoundingBox() const override;
  bool Contains(int32_t x, int32_t y) const override;

  // Keeps only the pixels inside the rectangle.
  void IntersectRect(const TDeviceRect& r);
  // Every pixel of this region is also one of other's (this - other is empty).
  bool IsInside(const TEvenOddRegion& other) const;

  const std::map<int32_t, std::vector<TRun>>& Rows() const { return FRows; }

private:
  std::map<int32_t, std::vector<TRun>> FRows;  // only non-empty rows, runs sorted and apart
};

// Whether the centre of pixel (x, y) lies inside the polygon by the even-odd rule, without
// building the region. Agrees with TEvenOddRegion::FromPolygon(...).Contains(x, y).
bool PolygonHoldsPixel(const TDevicePoint* points, int32_t count, int32_t x, int32_t y);

}  // namespace cvl
