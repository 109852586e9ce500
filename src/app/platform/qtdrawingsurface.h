#pragma once
// The drawing surface on Qt: QPainter on a QImage (off-screen bitmaps), a QWidget (inside
// its paint event) or a QPrinter; QRegion for regions; QFontMetrics for text.
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <memory>

#include "geometry/drawingsurface.h"

class QPaintDevice;

namespace cvl {

class TQtRegion : public TRegion {
public:
  TQtRegion() = default;
  explicit TQtRegion(QRegion region) : Region(std::move(region)) {}
  std::unique_ptr<TRegion> Clone() const override;
  void Unite(const TRegion& other) override;
  void Subtract(const TRegion& other) override;
  bool Equals(const TRegion& other) const override;
  bool IsEmpty() const override;
  TDeviceRect BoundingBox() const override;
  bool Contains(int32_t x, int32_t y) const override;
  QRegion Region;
};

class TQtDrawingSurface : public TDrawingSurface {
public:
  // Paints on a device with a painter of its own, begun when first needed and ended by
  // EndPaint() or the destructor. For a QImage the image must outlive the surface.
  explicit TQtDrawingSurface(QPaintDevice* device);
  // Paints through a painter someone else has begun (a widget's paint event, a print job).
  explicit TQtDrawingSurface(QPainter* painter);
  ~TQtDrawingSurface() override;
  TQtDrawingSurface(const TQtDrawingSurface&) = delete;
  TQtDrawingSurface& operator=(const TQtDrawingSurface&) = delete;

  // Ends the surface's own painter (so the device's pixels may be read or written
  // directly); the next drawing call begins it again with the same pen, brush and font.
  void EndPaint();
  QPaintDevice* Device() const { return FDevice; }
  QPainter& Painter();

  void SetPen(const TPen& pen) override;
  TPen Pen() const override { return FPen; }
  void SetBrush(const TBrush& brush) override;
  TBrush Brush() const override { return FBrush; }
  void SetFont(const TFontSpec& font) override;
  TFontSpec Font() const override { return FFont; }
  void SetFillRule(TFillRule rule) override { FFillRule = rule; }
  TFillRule FillRule() const override { return FFillRule; }

  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  TDevicePoint PenPos() const override { return FPenPos; }
  void Rectangle(const TDeviceRect& r) override;
  void Ellipse(const TDeviceRect& r) override;
  void Arc(const TDeviceRect& r, TDevicePoint start, TDevicePoint end) override;
  void FillRect(const TDeviceRect& r) override;
  void SetPixel(int32_t x, int32_t y, TColor color) override;
  bool GetPixel(int32_t x, int32_t y, TColor& color) const override;

  bool Polygon(const TDevicePoint* points, int32_t count) override;
  bool PolyPolygon(const TDevicePoint* points, const int32_t* sizes, int32_t polygonCount) override;
  using TDrawingSurface::Polygon;

  std::unique_ptr<TRegion> CreatePolygonRegion(const TDevicePoint* points, int32_t count) const override;
  std::unique_ptr<TRegion> CreateRectRegion(const TDeviceRect& r) const override;
  using TDrawingSurface::CreatePolygonRegion;

  int32_t TextWidth(const std::string& text) const override;
  int32_t TextHeight(const std::string& text) const override;
  void TextOut(int32_t x, int32_t y, const std::string& text) override;

  std::unique_ptr<TBitmap> CreateBitmap(int32_t width, int32_t height) const override;
  void Draw(int32_t x, int32_t y, const TBitmap& bitmap) override;
  void CopyRect(const TDeviceRect& dest, const TDrawingSurface& source, const TDeviceRect& sourceRect) override;
  void InvertRect(const TDeviceRect& r) override;

  int32_t ScreenPixelsPerInchX() const override;
  int32_t ScreenPixelsPerInchY() const override;
  int32_t PixelsPerInchX() const override;
  int32_t PixelsPerInchY() const override;
  int32_t Width() const override;
  int32_t Height() const override;

  // The device's pixels as an image: the image itself for a QImage, a grab for a widget,
  // a null image for a printer.
  QImage Snapshot(const QRect& r) const;

private:
  bool DrawsDirectly() const;
  void PolygonsDirect(const TDevicePoint* points, const int32_t* sizes, int32_t polygonCount);
  bool FillsDirectlyUnderQtsPen() const;
  void FillDirectlyStrokeByQt(const TDevicePoint* points, const int32_t* sizes, int32_t polygonCount, bool asPath);
  void ApplyPen();
  void ApplyBrush();
  QFont QtFont() const;
  bool PenVisible() const { return FPen.Style != TPenStyle::None; }
  QImage* Image() const;

  QPaintDevice* FDevice = nullptr;
  QPainter* FExternal = nullptr;
  std::unique_ptr<QPainter> FOwn;
  TPen FPen;
  TBrush FBrush;
  TFontSpec FFont;
  TFillRule FFillRule = TFillRule::Alternate;
  TDevicePoint FPenPos;
};

// A 24-bit off-screen bitmap (QImage::Format_RGB888), white when made.
class TQtBitmap : public TBitmap {
public:
  TQtBitmap(int32_t width, int32_t height);
  int32_t Width() const override { return FImage.width(); }
  int32_t Height() const override { return FImage.height(); }
  TDrawingSurface& Canvas() override { return *FCanvas; }
  const TDrawingSurface& Canvas() const override { return *FCanvas; }
  uint8_t* ScanLine(int32_t y) override;
  const uint8_t* ScanLine(int32_t y) const override;
  // The pixels as they stand (ends the canvas's painter first).
  const QImage& Image() const;

private:
  QImage FImage;
  std::unique_ptr<TQtDrawingSurface> FCanvas;
};

// Logical pixels per inch of the primary screen; 96 when there is no screen.
int32_t QtScreenPixelsPerInchX();
int32_t QtScreenPixelsPerInchY();

}  // namespace cvl
