#pragma once
// The editable outline of the simple-glyph editor, model side.
//
// The outline itself is the glyph's own record in the font (TGlyphSimpleData), edited in
// place; there is no working copy. This header holds what the editor keeps besides it:
//  - TEditorView: the mapping between font units and editor pixels (zoom, scroll, size);
//  - TPixelCoordinatesGlyphSimple: the pixel picture of the outline, rebuilt at every
//    repaint, used for filling, for hit tests and for the selection frame;
//  - TSelectionList: the sorted lists of selected contours and points;
//  - TTrueTypePoint / TTrueTypeContour: the contour being drawn or imported;
//  - TScreenTrueTypePoint(List): the markers drawn in one pass, so that none is drawn
//    twice with the inverting pen (which would erase it).
// Contours and points are numbered from 1 everywhere in the editor.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "font/tables/glyf.h"
#include "geometry/drawingsurface.h"
#include "geometry/evenoddregion.h"
#include "geometry/pixelcoord.h"

namespace cvl {

// ---------------------------------------------------------------------------------------
// Mapping between font units and editor pixels.
//
// Zoom is ten times the percentage shown (1000 = 100 %, one pixel per font unit). Width and
// Height are the drawing area, HPos and VPos the scroll positions. The font origin lies at
// pixel (Width div 2 - HPos, Height div 2 - VPos): the same whole-pixel centre the fill
// uses, so point markers sit exactly on the filled outline at odd window sizes and a drag
// of 20 pixels at 100 % moves by exactly 20 units.
struct TEditorView {
  double Zoom = 1000.0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t HPos = 0;
  int32_t VPos = 0;

  double Scale() const { return Zoom / 1000.0; }  // pixels per font unit
  int32_t OriginX() const { return Width / 2 - HPos; }
  int32_t OriginY() const { return Height / 2 - VPos; }
  // Font units to pixels, as reals (callers take the nearest integer); y flips.
  double FontToScreenX(double x) const { return x * Scale() + OriginX(); }
  double FontToScreenY(double y) const { return -y * Scale() + OriginY(); }
  // The nearest pixel of a font position.
  TDevicePoint FontToScreen(double x, double y) const;
  // Pixels to font units, as reals.
  double ScreenToFontX(double sx) const { return (sx - OriginX()) * 1000.0 / Zoom; }
  double ScreenToFontY(double sy) const { return -(sy - OriginY()) * 1000.0 / Zoom; }
};

// ---------------------------------------------------------------------------------------
// A sorted list of contour or point numbers (from 1).
class TSelectionList {
public:
  // Inserts n at its sorted place (a number already present is not inserted twice).
  void Select(uint16_t n);
  void Deselect(uint16_t n);
  void Toggle(uint16_t n);
  bool Contains(uint16_t n) const;
  void Clear() { FItems.clear(); }
  // Replaces the list (sorted, duplicates removed).
  void Assign(std::vector<uint16_t> numbers);
  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  const std::vector<uint16_t>& Items() const { return FItems; }
  uint16_t operator[](size_t i) const { return FItems.at(i); }
  friend bool operator==(const TSelectionList&, const TSelectionList&) = default;

private:
  std::vector<uint16_t> FItems;
};

// ---------------------------------------------------------------------------------------
// Staging objects for a contour being drawn (new-contour tool) or imported (tracer).
struct TTrueTypePoint {
  double X = 0.0;  // font units
  double Y = 0.0;
  bool OnCurve = true;
};

// Owns its points.
class TTrueTypeContour {
public:
  // Adds a point; a pointer already in the list is ignored (and not taken twice).
  void Add(std::unique_ptr<TTrueTypePoint> point);
  void Add(double x, double y, bool onCurve) { Add(std::make_unique<TTrueTypePoint>(TTrueTypePoint{x, y, onCurve})); }
  // Frees the point at index (from 0) and closes the gap; out-of-range indices do nothing.
  void Delete(int index);
  void Clear() { FPoints.clear(); }
  int Count() const { return static_cast<int>(FPoints.size()); }
  const TTrueTypePoint& operator[](int index) const { return *FPoints.at(static_cast<size_t>(index)); }
  bool Holds(const TTrueTypePoint* point) const;

private:
  std::vector<std::unique_ptr<TTrueTypePoint>> FPoints;
};

// A point marker drawn in one pass of the marker drawing.
struct TScreenTrueTypePoint {
  int32_t X = 0;
  int32_t Y = 0;
  uint8_t Kind = 1;      // 1 on-curve marker, 0 off-curve marker
  uint8_t Selected = 0;  // 1 when drawn as selected
};

class TScreenTrueTypePointList {
public:
  void Add(const TScreenTrueTypePoint& p) { FPoints.push_back(p); }
  void Clear() { FPoints.clear(); }
  // An entry with these four values is already present.
  bool Contains(int32_t x, int32_t y, uint8_t kind, uint8_t selected) const;
  int Count() const { return static_cast<int>(FPoints.size()); }

private:
  std::vector<TScreenTrueTypePoint> FPoints;
};

// ---------------------------------------------------------------------------------------
// Screen bounds of one contour (pixels) and the number of the normalised contour built
// from it (0 when the contour had no points).
struct TContourBounds {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  uint16_t Polygon = 0;
};

// The frame around the selected contours, in pixels, with its centre. Empty when nothing
// is selected (then Left > Right).
struct TSelectionFrame {
  int32_t Left = 123456;
  int32_t Top = 123456;
  int32_t Right = -123456;
  int32_t Bottom = -123456;
  int32_t CenterX = 0;
  int32_t CenterY = 0;
  bool Empty() const { return Left > Right || Top > Bottom; }
  // A copy for drawing only, clamped to -2W-1..3W+1 horizontally and -2H-1..3H+1
  // vertically; hit tests use the unclamped frame.
  TSelectionFrame ClampedForDrawing(int32_t width, int32_t height) const;
};

// The glyph's own outline bounds in font units (nearest integers), as gathered while the
// points are added.
struct TOutlineBounds {
  int32_t MinX = 0;
  int32_t MinY = 0;
  int32_t MaxX = 0;
  int32_t MaxY = 0;
  friend bool operator==(const TOutlineBounds&, const TOutlineBounds&) = default;
};

// Silver: the colour of the out-of-range bands and of the outline of the fill.
inline constexpr TColor clSilver{192, 192, 192};

// The handle (1..8, clockwise from the top-left) of a selection frame under pixel (x, y), 0
// for none. Corner and middle squares lie just outside the frame.
int HandleAt(const TSelectionFrame& frame, int32_t x, int32_t y);

// Snapping to guidelines (pixel positions of the guidelines in creation order). The first
// guideline within 10 pixels (inclusive) of either edge wins; of the two edges the nearer one
// (the first on a tie) is moved onto it. Gives the shift for the mouse, or nullopt.
std::optional<int32_t> SnapEdges(int32_t first, int32_t second, const std::vector<int32_t>& guides);
// The same for moved points: at the first guideline that lies within 10 pixels of any of
// the coordinates, the nearest coordinate (the earliest on a tie) decides the shift.
std::optional<int32_t> SnapCoordinates(const std::vector<int32_t>& coordinates, const std::vector<int32_t>& guides);

// ---------------------------------------------------------------------------------------
// The pixel picture of a simple glyph in the editor. Made for one repaint (Setup, then
// AddGlyphPoints, then BuildPolygons) and kept until the next one, so that hit tests between
// repaints use the polygons last drawn.
//
// It differs from TPixelCoordinates where the editor needs it: every contour with at least
// one point is normalised and measured (ContourBounds), curves are not capped at 1000 steps,
// a contour's first output point on a grown clip corner gets two companion points so its
// polygon survives, and ContourMap tells which contour each output polygon came from.
class TPixelCoordinatesGlyphSimple {
public:
  TPixelCoordinatesGlyphSimple() = default;

  // Mapping parameters.
  double ScaleX = 1.0;
  double ScaleY = 1.0;
  int32_t TargetHeight = 0;
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
  TClipRect ClipRect;
  TPrompter* Prompter = nullptr;  // error boxes; DefaultPrompter() when null
  // Curves are walked step by step everywhere, also where a run of steps stays outside the
  // view and would emit nothing (the polygons are the same; this is the slow reference walk).
  bool WalkEveryStep = false;

  // Sets the parameters of the editor's repaint: scale zoom/1000, TargetHeight 0, offsets the
  // view's whole-pixel origin, clip rectangle (-1, -1, W + 1, H + 1).
  void Setup(const TEditorView& view);

  // Maps the glyph's points (no placement) and gathers OutlineBounds. ERangeError when the
  // end points do not fit the points or a coordinate overflows.
  void AddGlyphPoints(const std::vector<TGlyphPoint>& points, const std::vector<uint16_t>& endPoints);
  // Normalises, measures, flattens and clips every contour; fills ContourBounds and
  // ContourMap.
  TPolygonSet BuildPolygons();

  // The editor's glyph layer: silver bands where the view lies beyond the coordinates a
  // glyph can hold (-16384..16383 font units), then the polygons filled black by the nonzero
  // rule, outlined silver. The surface's pen, brush and fill rule are restored.
  void Fill(TDrawingSurface& surface);

  // ---- Queries on the built polygons ----

  // The contour under pixel (x, y): the inner one of nested contours holding the pixel, so
  // a click inside the counter of an "o" picks the counter and a click on the ring the ring.
  // 0 when no polygon holds it.
  uint16_t ContourAt(int32_t x, int32_t y) const;
  // Toggles in the selection every contour whose polygon lies entirely inside the
  // rectangle (pixels; Left/Top inclusive, Right/Bottom exclusive). Returns the number of
  // contours toggled.
  int ToggleContoursInRect(const TDeviceRect& r, TSelectionList& selection) const;
  // The point under pixel (x, y) (number from 1): the last point in point order whose pixel
  // lies within 3 pixels in x and in y; 0 when none does. onCurveOnly: off-curve points are
  // not shown and cannot be hit.
  uint16_t PointAt(int32_t x, int32_t y, bool onCurveOnly = false) const;
  // Toggles every point whose marker lies within the rectangle (pixels; Left/Top inclusive,
  // Right/Bottom exclusive) grown by 3 pixels on every side. Returns the number of points
  // toggled. onCurveOnly as for PointAt.
  int TogglePointsInRect(const TDeviceRect& r, TSelectionList& selection, bool onCurveOnly = false) const;
  // The frame of the selected contours (union of their ContourBounds) and its centre.
  TSelectionFrame SelectionFrame(const TSelectionList& selectedContours) const;

  const TOutlineBounds& OutlineBounds() const { return FOutlineBounds; }
  const std::vector<TContourBounds>& ContourBounds() const { return FContourBounds; }
  const std::vector<uint16_t>& ContourMap() const { return FContourMap; }
  // Output polygons (valid after BuildPolygons).
  int32_t PolygonCount() const { return static_cast<int32_t>(FPolySizes.size()); }
  const std::vector<TDevicePoint>& PolygonPoints() const { return FPolyPoints; }
  const std::vector<int32_t>& PolygonSizes() const { return FPolySizes; }
  // The points of output polygon p (from 0).
  std::vector<TDevicePoint> Polygon(int32_t p) const;
  // Input points in pixels, in point order (markers are drawn from these).
  const std::vector<TDevicePoint>& InputPoints() const { return FPoints; }
  const std::vector<uint8_t>& InputFlags() const { return FFlags; }

  // The grown clip corner of kind 1, 3, 5 or 7; any other kind shows "GetCornerPoint Error "
  // and the kind, and gives (0, 0).
  TDevicePoint GetCornerPoint(int kind) const;

private:
  // The polygons Fill hands to the surface when some built ones lie wholly outside the view:
  // the others, and frames around the view that carry the summed winding of those left out.
  // False (and out untouched) when every polygon reaches the view.
  struct TFillPolygons {
    std::vector<TDevicePoint> Points;
    std::vector<int32_t> Sizes;
  };
  bool PolygonsToFill(TFillPolygons& out) const;
  void EmitPoint(TDevicePoint p);
  void ClippedLine(TDevicePoint a, TDevicePoint b);
  void Curve(TDevicePoint p0, TDevicePoint p1, TDevicePoint p2);
  TPixelCoordinates& Clipper() const;

  std::vector<TDevicePoint> FPoints;
  std::vector<uint8_t> FFlags;
  std::vector<int32_t> FContourSizes;
  TOutlineBounds FOutlineBounds;
  bool FHavePoints = false;

  std::vector<TContourBounds> FContourBounds;
  std::vector<uint16_t> FContourMap;
  std::vector<TDevicePoint> FPolyPoints;
  std::vector<int32_t> FPolySizes;
  std::vector<TDeviceRect> FPolyBoxes;  // bounding box of each polygon's vertices
  bool FFirstOfContour = false;
  size_t FContourStart = 0;
  mutable std::unique_ptr<TPixelCoordinates> FClipper;
};

}  // namespace cvl
