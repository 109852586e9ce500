#pragma once
// What every picture of the editor is drawn on: a window, an off-screen bitmap or a
// printer page. The core draws only through these interfaces; the editor implements
// them on its graphics library (src/app/platform/qtdrawingsurface.h).
//
// All coordinates are device pixels, x to the right, y downward.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cvl {

struct TDevicePoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TDevicePoint&, const TDevicePoint&) = default;
};

// Left and top belong to the rectangle, right and bottom do not (width = Right - Left).
struct TDeviceRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TDeviceRect&, const TDeviceRect&) = default;
};

struct TColor {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  friend bool operator==(const TColor&, const TColor&) = default;
};

inline constexpr TColor clBlack{0, 0, 0};
inline constexpr TColor clWhite{255, 255, 255};

enum class TPenStyle { Solid, Dash, Dot, DashDotDot, None };
// Invert: every pixel the pen touches is inverted, whatever the pen's colour, so drawing
// the same line, rectangle or marker twice restores the pixels underneath.
enum class TPenMode { Copy, Invert };

struct TPen {
  TColor Color = clBlack;
  int32_t Width = 1;  // pixels; 0 draws as 1
  TPenStyle Style = TPenStyle::Solid;
  TPenMode Mode = TPenMode::Copy;
};

// None leaves the inside of rectangles, ellipses and polygons untouched.
enum class TBrushStyle { Solid, None };

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::Solid;
};

// Polygon fill rule: Alternate is even-odd, Winding is nonzero.
enum class TFillRule { Alternate, Winding };

struct TFontSpec {
  std::string Name = "DejaVu Sans";
  double Size = 8;  // points
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  int32_t CharSet = 1;  // the default character set; text itself is UTF-8
};

// A set of pixels for hit tests and selections: a polygon (even-odd rule) or a rectangle,
// combined by union and difference. A pixel (x, y) is in a polygon region when its centre
// (x + 0.5, y + 0.5) is inside the polygon.
class TRegion {
public:
  virtual ~TRegion() = default;
  virtual std::unique_ptr<TRegion> Clone() const = 0;
  virtual void Unite(const TRegion& other) = 0;     // this = this OR other
  virtual void Subtract(const TRegion& other) = 0;  // this = this AND NOT other
  virtual bool Equals(const TRegion& other) const = 0;
  virtual bool IsEmpty() const = 0;
  virtual TDeviceRect BoundingBox() const = 0;  // all zeros for an empty region
  virtual bool Contains(int32_t x, int32_t y) const = 0;
};

class TBitmap;

class TDrawingSurface {
public:
  virtual ~TDrawingSurface() = default;

  // Pen, brush, font and fill rule: the current drawing state.
  virtual void SetPen(const TPen& pen) = 0;
  virtual TPen Pen() const = 0;
  virtual void SetBrush(const TBrush& brush) = 0;
  virtual TBrush Brush() const = 0;
  virtual void SetFont(const TFontSpec& font) = 0;
  virtual TFontSpec Font() const = 0;
  virtual void SetFillRule(TFillRule rule) = 0;
  virtual TFillRule FillRule() const = 0;

  // Lines and shapes. LineTo draws from the current position to (x, y) without the end
  // pixel and makes (x, y) the current position.
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void LineTo(int32_t x, int32_t y) = 0;
  virtual TDevicePoint PenPos() const = 0;
  // Outline with the pen, inside with the brush. The rectangle covers its left and top
  // edges but not its right and bottom ones; the ellipse is the one inscribed in it.
  virtual void Rectangle(const TDeviceRect& r) = 0;
  virtual void Ellipse(const TDeviceRect& r) = 0;
  // The part of the ellipse inscribed in r that runs counter-clockwise from the ray towards
  // start to the ray towards end (both measured from the centre of r).
  virtual void Arc(const TDeviceRect& r, TDevicePoint start, TDevicePoint end) = 0;
  // Fills r with the brush colour, no outline.
  virtual void FillRect(const TDeviceRect& r) = 0;
  virtual void SetPixel(int32_t x, int32_t y, TColor color) = 0;
  // The pixel's colour; false when the surface cannot be read there (outside, or a printer).
  virtual bool GetPixel(int32_t x, int32_t y, TColor& color) const = 0;

  // Polygons: filled with the brush by the current fill rule, outlined with the pen.
  // PolyPolygon fills all polygons together, so the rule applies across all of them: a
  // counter-clockwise contour inside a clockwise one stays open under the nonzero rule.
  // sizes[i] is the number of points of polygon i; the points follow one another.
  // Both return false when the surface could not draw (bad sizes, nothing to draw).
  virtual bool Polygon(const TDevicePoint* points, int32_t count) = 0;
  virtual bool PolyPolygon(const TDevicePoint* points, const int32_t* sizes, int32_t polygonCount) = 0;
  bool Polygon(const std::vector<TDevicePoint>& points) {
    return Polygon(points.data(), static_cast<int32_t>(points.size()));
  }

  // Regions made by this surface's graphics library.
  virtual std::unique_ptr<TRegion> CreatePolygonRegion(const TDevicePoint* points, int32_t count) const = 0;
  virtual std::unique_ptr<TRegion> CreateRectRegion(const TDeviceRect& r) const = 0;
  std::unique_ptr<TRegion> CreatePolygonRegion(const std::vector<TDevicePoint>& points) const {
    return CreatePolygonRegion(points.data(), static_cast<int32_t>(points.size()));
  }

  // Text in the current font, drawn in the pen's colour; (x, y) is the top-left corner
  // of the text's box. TextHeight is the line height of the font.
  virtual int32_t TextWidth(const std::string& text) const = 0;
  virtual int32_t TextHeight(const std::string& text) const = 0;
  virtual void TextOut(int32_t x, int32_t y, const std::string& text) = 0;

  // Bitmaps: a new off-screen bitmap (white, 24-bit) like those this surface draws;
  // drawing one onto this surface; copying a rectangle of another surface (or of this
  // one) here; inverting a rectangle in place.
  virtual std::unique_ptr<TBitmap> CreateBitmap(int32_t width, int32_t height) const = 0;
  virtual void Draw(int32_t x, int32_t y, const TBitmap& bitmap) = 0;
  virtual void CopyRect(const TDeviceRect& dest, const TDrawingSurface& source, const TDeviceRect& sourceRect) = 0;
  virtual void InvertRect(const TDeviceRect& r) = 0;

  // Resolution. Glyphs are scaled by the screen's logical pixels per inch, also when the
  // surface is a bitmap or a printer page.
  virtual int32_t ScreenPixelsPerInchX() const = 0;
  virtual int32_t ScreenPixelsPerInchY() const = 0;
  // This surface's own pixels per inch (a printer's resolution; the screen's otherwise)
  // and size in pixels (a printer's page; a bitmap's or window's size otherwise).
  virtual int32_t PixelsPerInchX() const = 0;
  virtual int32_t PixelsPerInchY() const = 0;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
};

// An off-screen bitmap of 24-bit pixels with its own drawing surface.
class TBitmap {
public:
  virtual ~TBitmap() = default;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual TDrawingSurface& Canvas() = 0;
  virtual const TDrawingSurface& Canvas() const = 0;
  // Row y: Width() pixels of three bytes each, red, green, blue in that order.
  // Drawing through Canvas() and writing rows may be mixed freely.
  virtual uint8_t* ScanLine(int32_t y) = 0;
  virtual const uint8_t* ScanLine(int32_t y) const = 0;
};

}  // namespace cvl
