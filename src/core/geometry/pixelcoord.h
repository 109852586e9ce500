#pragma once
// TPixelCoordinates: glyph outlines in font units become polygons in device pixels.
// Every point is mapped to a whole pixel, contours are rebuilt as polygons (quadratic
// curves flattened into short lines), the polygons are clipped against a rectangle a little
// larger than the visible area and filled with the nonzero winding rule. Run at one pixel
// per font unit, the same engine measures a glyph's box in font units.
//
// One engine serves one drawing or measuring call: it is created, filled, used and freed
// by that call; nothing is cached between calls.
#include <cstdint>
#include <span>
#include <vector>

#include "base/prompter.h"
#include "font/tables/glyf.h"
#include "geometry/drawingsurface.h"

namespace cvl {

class TFTfont;
class TVarInstancer;

// ClipRect of the engine: L, T, R, B. Unlike a TDeviceRect, points on its border count as
// outside (see RegionOf).
struct TClipRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  friend bool operator==(const TClipRect&, const TClipRect&) = default;
};

struct TPixelBounds {
  int32_t MinX = 0;
  int32_t MinY = 0;
  int32_t MaxX = 0;
  int32_t MaxY = 0;
  friend bool operator==(const TPixelBounds&, const TPixelBounds&) = default;
};

// What BuildPolygons hands back: the arrays belong to the engine and stay valid until it is
// destroyed (or built again).
struct TPolygonSet {
  const TDevicePoint* Points = nullptr;  // all polygons' points, one polygon after another
  const int32_t* Sizes = nullptr;        // number of points of each polygon
  int32_t PolygonCount = 0;
  int32_t PointCount = 0;                // total number of polygon points
};

// The placement every plain (not component) draw uses: no offset, scale 1.
TGlyphComponent IdentityPlacement();

class TPixelCoordinates {
public:
  TPixelCoordinates() = default;

  // ---- Mapping parameters, set before any point is added ----
  double ScaleX = 1.0;         // device pixels per font unit, horizontal
  double ScaleY = 1.0;         // device pixels per font unit, vertical
  int32_t TargetWidth = 0;     // kept for the caller; not used by the mapping
  int32_t TargetHeight = 0;    // half of it (div 2) is added to OffsetY for the baseline
  int32_t OffsetX = 0;         // device x of the glyph origin
  int32_t OffsetY = 0;         // device y offset of the baseline
  TClipRect ClipRect;
  // Where the engine's error boxes go; DefaultPrompter() when null.
  TPrompter* Prompter = nullptr;

  // Appends one simple glyph: its points, contour end points and contour count, mapped
  // through the placement. Throws ERangeError when the end points do not fit the points
  // or a device coordinate overflows 32 bits.
  void AddGlyphPoints(const std::vector<TGlyphPoint>& points, const std::vector<uint16_t>& endPoints,
                      int32_t contourCount, const TGlyphComponent& placement);
  // The same for a glyph nested in composites: placements[0] is the innermost (the
  // component's own record), each later one encloses the one before.
  void AddGlyphPoints(const std::vector<TGlyphPoint>& points, const std::vector<uint16_t>& endPoints,
                      int32_t contourCount, std::span<const TGlyphComponent> placements);

  // Normalises the contours, flattens curves, clips against ClipRect and collects polygons.
  TPolygonSet BuildPolygons();
  // Fills the polygons built by BuildPolygons on the surface with the nonzero rule in the
  // given colour (several polygons in one call), outlines drawn with the surface's pen; the
  // surface's fill rule and brush are restored afterwards. False when there is no polygon
  // or the surface could not draw.
  bool Fill(TDrawingSurface& surface, TColor color);
  // Bounds of every added point, reported as MinX, -MaxY, MaxX, -MinY of the device points
  // (so at scale 1 and offset 0 the glyph's xMin, yMin, xMax, yMax); zeros without contours.
  TPixelBounds ComputeBounds();

  // ---- The generations, for inspection ----
  const std::vector<TDevicePoint>& InputPoints() const { return FPoints; }
  const std::vector<uint8_t>& InputFlags() const { return FFlags; }
  const std::vector<int32_t>& InputContourSizes() const { return FContourSizes; }
  int32_t PointCount() const { return static_cast<int32_t>(FPoints.size()); }
  int16_t ContourCount() const { return FContourCount; }
  const std::vector<TDevicePoint>& NormalPoints() const { return FNormPoints; }
  const std::vector<uint8_t>& NormalFlags() const { return FNormFlags; }
  const std::vector<int32_t>& NormalContourSizes() const { return FNormSizes; }
  const TPixelBounds& Bounds() const { return FBounds; }

  // ---- Internal steps, public so that their rules can be checked one by one ----

  // 0 inside (strictly), 1..8 clockwise from the top-left outside.
  int RegionOf(TDevicePoint p) const;
  // Where segment AB meets the edges (left, right, top, bottom); count 0..4.
  int ComputeIntersections(TDevicePoint a, TDevicePoint b, TDevicePoint out[4]);
  // The corner points for a segment between two outside regions; count 0..3.
  int GetCorners(TDevicePoint a, TDevicePoint b, TDevicePoint out[3]);
  // Emits grown corner 1, 3, 5 or 7.
  void AddCorner(int kind);
  void AddClippedLine(TDevicePoint a, TDevicePoint b);
  void AddCurve(TDevicePoint p0, TDevicePoint p1, TDevicePoint p2);
  void AddPolyPoint(TDevicePoint p);
  // The emitted polygon points so far (while building).
  const std::vector<TDevicePoint>& PolyPoints() const { return FPolyPoints; }
  bool FirstSegment = false;

  // Growth of the normalised and output point arrays.
  static constexpr size_t ChunkSize = 500;

private:
  TDevicePoint MapPoint(const TGlyphPoint& p, std::span<const TGlyphComponent> placements) const;
  void NormaliseContours();
  void WalkContours();
  bool ContourInside(size_t s, size_t e) const;
  void WalkInsideContour(size_t s, size_t e);
  static int CurveSteps(TDevicePoint p0, TDevicePoint p1, TDevicePoint p2);
  TPrompter& Messages() const { return Prompter ? *Prompter : DefaultPrompter(); }
  void EmitNormal(TDevicePoint p, uint8_t flag);

  // Input generation.
  std::vector<TDevicePoint> FPoints;
  std::vector<uint8_t> FFlags;
  std::vector<int32_t> FContourSizes;
  int16_t FContourCount = 0;
  // Normalised generation.
  std::vector<TDevicePoint> FNormPoints;
  std::vector<uint8_t> FNormFlags;
  std::vector<int32_t> FNormSizes;
  // Output generation.
  std::vector<TDevicePoint> FPolyPoints;
  std::vector<int32_t> FPolySizes;
  TPixelBounds FBounds;
};

// ---- Font-level entry points. n is a glyph number (glyph index + 1). ----
// The scale is point size x screen pixels per inch / (72 x unitsPerEm), the screen's
// resolution also when drawing into bitmaps or onto printers. A font without head or glyf,
// with unitsPerEm 0, or a glyph number outside the font draws nothing.

// Adds glyph n to the target under a placement: a simple glyph's points; for a composite,
// each component in order with its own record applied first, then the enclosing placements.
// Empty glyphs add nothing, and neither do composites whose components add no contour
// (they are not walked). Throws ECycleError for a composite that contains itself, and
// ERangeError for a component placing a glyph outside the font, nesting deeper than 255
// composites, or a glyph placing more than 32767 contours (checked before anything is
// added, each shared component counted once).
void PlaceGlyph(const TFTglyf& glyf, int n, TPixelCoordinates& target, const TGlyphComponent& placement);
void PlaceGlyph(const TFTglyf& glyf, int n, TPixelCoordinates& target,
                std::span<const TGlyphComponent> placements);

// Draws glyph n in black onto a canvas (printing). TargetHeight = nearest(2 x size), the
// clip rectangle as given. False when the glyph yields no polygon, else the surface's success.
// Errors propagate to the caller.
bool DrawGlyph(const TFTfont& font, int n, TDrawingSurface& canvas, const TClipRect& clip, int32_t offsetX,
               int32_t offsetY, double pointSize);

// Draws glyph n into a bitmap in the colour of its canvas's pen (cells and previews). The
// baseline lies at offsetY + height div 2; the clip rectangle is (-1, clipTop, width, height).
// True when the glyph yields no polygon; false on any failure inside.
bool DrawGlyphToBitmap(const TFTfont& font, int n, TBitmap& bitmap, int32_t offsetX, int32_t offsetY,
                       int32_t clipTop, double pointSize);
// The same with the glyph placed as a component record places it (scale or 2x2 matrix, then
// offset), for the picture of one component of a composite.
bool DrawGlyphToBitmap(const TFTfont& font, int n, TBitmap& bitmap, int32_t offsetX, int32_t offsetY,
                       int32_t clipTop, double pointSize, const TGlyphComponent& placement);
// The same for a variable font's glyph at the instancer's location: its outline with the
// deltas applied (composites with their components varied and placed) goes through the same
// engine. A null instancer draws the stored outline, as above. False also when the glyph's
// variation data cannot be read.
bool DrawGlyphToBitmap(const TFTfont& font, int n, TBitmap& bitmap, int32_t offsetX, int32_t offsetY,
                       int32_t clipTop, double pointSize, const TVarInstancer* at);

// Recomputes glyph n's box in font units from its outline (a composite from its placed
// components) and stores it in the glyph record. Empty glyphs are left alone.
void RecalcGlyphBounds(TFTglyf& glyf, int n);
void RecalcGlyphBounds(TFTfont& font, int n);

// The box RecalcGlyphBounds would store, without storing it.
TPixelBounds GlyphBounds(const TFTglyf& glyf, int n);

// RecalcGlyphBounds for every simple and composite glyph, each shared component measured
// once; glyphs still in file form are measured from their bytes.
void RecalcAllGlyphBounds(TFTglyf& glyf);

}  // namespace cvl
