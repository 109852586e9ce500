#include "platform/qtdrawingsurface.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainterPath>
#include <QPolygon>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace cvl {

namespace {

QColor ToQColor(TColor c) { return QColor(c.R, c.G, c.B); }

Qt::PenStyle ToQtPenStyle(TPenStyle s) {
  switch (s) {
    case TPenStyle::Solid: return Qt::SolidLine;
    case TPenStyle::Dash: return Qt::DashLine;
    case TPenStyle::Dot: return Qt::DotLine;
    case TPenStyle::DashDotDot: return Qt::DashDotDotLine;
    case TPenStyle::None: return Qt::NoPen;
  }
  return Qt::SolidLine;
}

QPolygon ToQPolygon(const TDevicePoint* points, int32_t count) {
  QPolygon poly(count);
  for (int32_t i = 0; i < count; ++i) poly.setPoint(i, points[i].X, points[i].Y);
  return poly;
}

const TQtRegion& AsQt(const TRegion& r) {
  auto* q = dynamic_cast<const TQtRegion*>(&r);
  if (!q) throw std::invalid_argument("region of another graphics library");
  return *q;
}

// The rectangle of pixels [l, r) x [t, b) as Qt's inclusive-size rectangle.
QRect ToQRect(const TDeviceRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

int32_t ScreenDpi(bool horizontal) {
  if (qGuiApp) {
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      double dpi = horizontal ? s->logicalDotsPerInchX() : s->logicalDotsPerInchY();
      if (dpi > 0) return static_cast<int32_t>(std::lround(dpi));
    }
  }
  return 96;
}

}  // namespace

int32_t QtScreenPixelsPerInchX() { return ScreenDpi(true); }
int32_t QtScreenPixelsPerInchY() { return ScreenDpi(false); }

// ---- regions

std::unique_ptr<TRegion> TQtRegion::Clone() const { return std::make_unique<TQtRegion>(Region); }
void TQtRegion::Unite(const TRegion& other) { Region = Region.united(AsQt(other).Region); }
void TQtRegion::Subtract(const TRegion& other) { Region = Region.subtracted(AsQt(other).Region); }
bool TQtRegion::Equals(const TRegion& other) const { return Region == AsQt(other).Region; }
bool TQtRegion::IsEmpty() const { return Region.isEmpty(); }
TDeviceRect TQtRegion::BoundingBox() const {
  if (Region.isEmpty()) return {};
  QRect b = Region.boundingRect();
  return {b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
}
bool TQtRegion::Contains(int32_t x, int32_t y) const { return Region.contains(QPoint(x, y)); }

// ---- surface

TQtDrawingSurface::TQtDrawingSurface(QPaintDevice* device) : FDevice(device) {}

TQtDrawingSurface::TQtDrawingSurface(QPainter* painter) : FDevice(painter->device()), FExternal(painter) {
  ApplyPen();
  ApplyBrush();
  FExternal->setFont(QtFont());
}

TQtDrawingSurface::~TQtDrawingSurface() { EndPaint(); }

void TQtDrawingSurface::EndPaint() {
  if (FOwn) {
    FOwn->end();
    FOwn.reset();
  }
}

QPainter& TQtDrawingSurface::Painter() {
  if (FExternal) return *FExternal;
  if (!FOwn) {
    FOwn = std::make_unique<QPainter>(FDevice);
    ApplyPen();
    ApplyBrush();
    FOwn->setFont(QtFont());
  }
  return *FOwn;
}

QImage* TQtDrawingSurface::Image() const {
  if (FDevice && FDevice->devType() == QInternal::Image) return static_cast<QImage*>(FDevice);
  return nullptr;
}

void TQtDrawingSurface::ApplyPen() {
  QPainter* p = FExternal ? FExternal : FOwn.get();
  if (!p) return;
  if (FPen.Style == TPenStyle::None) {
    p->setPen(Qt::NoPen);
  } else {
    QPen pen(ToQColor(FPen.Color));
    pen.setWidth(FPen.Width <= 1 ? 0 : FPen.Width);  // 0: Qt's one-pixel cosmetic pen
    pen.setStyle(ToQtPenStyle(FPen.Style));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p->setPen(pen);
  }
  // Inverting ignores the colour: every touched pixel becomes its complement.
  p->setCompositionMode(FPen.Mode == TPenMode::Invert ? QPainter::RasterOp_NotDestination
                                                       : QPainter::CompositionMode_SourceOver);
}

void TQtDrawingSurface::ApplyBrush() {
  QPainter* p = FExternal ? FExternal : FOwn.get();
  if (!p) return;
  if (FBrush.Style == TBrushStyle::None) p->setBrush(Qt::NoBrush);
  else p->setBrush(QBrush(ToQColor(FBrush.Color)));
}

void TQtDrawingSurface::SetPen(const TPen& pen) {
  FPen = pen;
  ApplyPen();
}

void TQtDrawingSurface::SetBrush(const TBrush& brush) {
  FBrush = brush;
  ApplyBrush();
}

QFont TQtDrawingSurface::QtFont() const {
  QFont f(QString::fromStdString(FFont.Name));
  f.setPointSizeF(FFont.Size > 0 ? FFont.Size : 8);
  f.setBold(FFont.Bold);
  f.setItalic(FFont.Italic);
  f.setUnderline(FFont.Underline);
  f.setStrikeOut(FFont.StrikeOut);
  return f;
}

void TQtDrawingSurface::SetFont(const TFontSpec& font) {
  FFont = font;
  if (QPainter* p = FExternal ? FExternal : FOwn.get()) p->setFont(QtFont());
}

void TQtDrawingSurface::MoveTo(int32_t x, int32_t y) { FPenPos = {x, y}; }

void TQtDrawingSurface::LineTo(int32_t x, int32_t y) {
  if (PenVisible() && (x != FPenPos.X || y != FPenPos.Y)) {
    // Qt's one-pixel lines leave out their end pixel, as the end belongs to the next line.
    Painter().drawLine(FPenPos.X, FPenPos.Y, x, y);
  }
  FPenPos = {x, y};
}

void TQtDrawingSurface::Rectangle(const TDeviceRect& r) {
  if (r.IsEmpty()) return;
  QPainter& p = Painter();
  bool pen = PenVisible();
  if (FBrush.Style == TBrushStyle::Solid) {
    // The inside only, so that in inverting mode no pixel is touched twice.
    QRect inside = pen ? QRect(r.Left + 1, r.Top + 1, r.Width() - 2, r.Height() - 2) : ToQRect(r);
    if (inside.width() > 0 && inside.height() > 0) {
      p.save();
      p.setPen(Qt::NoPen);
      p.drawRect(inside);
      p.restore();
    }
  }
  if (pen) {
    p.save();
    p.setBrush(Qt::NoBrush);
    if (r.Width() == 1 || r.Height() == 1) {
      p.fillRect(ToQRect(r), QBrush(ToQColor(FPen.Color)));
    } else {
      // A one-pixel outline of a w x h rectangle covers w and h pixels: Qt's outline of
      // (x, y, w-1, h-1) runs from x to x+w-1.
      p.drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
    }
    p.restore();
  }
}

void TQtDrawingSurface::Ellipse(const TDeviceRect& r) {
  if (r.IsEmpty()) return;
  Painter().drawEllipse(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
}

void TQtDrawingSurface::Arc(const TDeviceRect& r, TDevicePoint start, TDevicePoint end) {
  if (r.IsEmpty() || !PenVisible()) return;
  double cx = (r.Left + r.Right) / 2.0, cy = (r.Top + r.Bottom) / 2.0;
  auto angle = [&](TDevicePoint pt) {
    double a = std::atan2(-(pt.Y - cy), pt.X - cx) * 180.0 / std::numbers::pi;
    return a < 0 ? a + 360.0 : a;
  };
  double a0 = angle(start), a1 = angle(end);
  double span = a1 - a0;
  if (span <= 0) span += 360.0;
  Painter().drawArc(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1), static_cast<int>(std::lround(a0 * 16)),
                    static_cast<int>(std::lround(span * 16)));
}

// Fills pixels of a 24-bit image directly: Qt hands fills of more than a few dozen rows to a
// thread pool, which costs far more than the fill itself for cell-sized bitmaps.
static void FillImageRect(QImage& img, QRect r, TColor c) {
  r = r.intersected(img.rect());
  if (r.isEmpty()) return;
  uint8_t* const bits = img.bits();
  const qsizetype stride = img.bytesPerLine();
  for (int y = r.top(); y <= r.bottom(); ++y) {
    uint8_t* p = bits + stride * y + 3 * r.left();
    if (c.R == c.G && c.G == c.B) {
      std::memset(p, c.R, size_t(3) * r.width());
    } else {
      for (int x = 0; x < r.width(); ++x, p += 3) {
        p[0] = c.R;
        p[1] = c.G;
        p[2] = c.B;
      }
    }
  }
}

void TQtDrawingSurface::FillRect(const TDeviceRect& r) {
  if (r.IsEmpty()) return;
  QImage* img = Image();
  if (img && img->format() == QImage::Format_RGB888 && !(FExternal && FExternal->hasClipping())) {
    FillImageRect(*img, ToQRect(r), FBrush.Color);
    return;
  }
  QPainter& p = Painter();
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.fillRect(ToQRect(r), QBrush(ToQColor(FBrush.Color)));
  p.restore();
}

void TQtDrawingSurface::SetPixel(int32_t x, int32_t y, TColor color) {
  if (QImage* img = Image()) {
    if (x >= 0 && y >= 0 && x < img->width() && y < img->height()) img->setPixel(x, y, ToQColor(color).rgb());
    return;
  }
  QPainter& p = Painter();
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setPen(QPen(ToQColor(color), 0));
  p.drawPoint(x, y);
  p.restore();
}

bool TQtDrawingSurface::GetPixel(int32_t x, int32_t y, TColor& color) const {
  QImage* img = Image();
  if (!img || x < 0 || y < 0 || x >= img->width() || y >= img->height()) return false;
  QRgb c = img->pixel(x, y);
  color = {static_cast<uint8_t>(qRed(c)), static_cast<uint8_t>(qGreen(c)), static_cast<uint8_t>(qBlue(c))};
  return true;
}

// ---- Direct drawing into 24-bit images
// Glyph polygons are the hot path of every cell and preview. Qt's raster engine sends the
// spans of larger shapes and strokes to a thread pool, and waking it costs more than the
// drawing of a cell-sized glyph, so for 24-bit images with an ordinary solid pen and brush the
// surface fills and outlines polygons itself with the same pixel rules: a pixel is inside when
// its centre is, and one-pixel lines leave out their end pixel.

namespace {

// The pixels of a 24-bit image, its rows taken once: QImage::scanLine checks for sharing on
// every call, which cost more than the spans of a cell-sized glyph.
struct TPixelRows {
  uint8_t* Bits;
  qsizetype Stride;
  int32_t Width, Height;
  explicit TPixelRows(QImage& img)
      : Bits(img.bits()), Stride(img.bytesPerLine()), Width(img.width()), Height(img.height()) {}
  uint8_t* Row(int32_t y) const { return Bits + Stride * y; }
  bool Contains(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }
};

inline void Put(uint8_t* p, TColor c) {
  p[0] = c.R;
  p[1] = c.G;
  p[2] = c.B;
}

// Bresenham from a to b without the pixel of b, both ends in the image: every pixel of the
// line lies in the box of its two ends, so none is checked, and the position is a pointer.
void DrawLineInside(const TPixelRows& img, TDevicePoint a, TDevicePoint b, TColor c) {
  const int32_t dx = std::abs(b.X - a.X), dy = -std::abs(b.Y - a.Y);
  const qsizetype stepX = a.X < b.X ? 3 : -3, stepY = a.Y < b.Y ? img.Stride : -img.Stride;
  int32_t err = dx + dy;
  uint8_t* p = img.Row(a.Y) + 3 * qsizetype(a.X);
  for (int32_t i = std::max(dx, -dy); i > 0; --i) {
    Put(p, c);
    const int32_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      p += stepX;
    }
    if (e2 <= dx) {
      err += dx;
      p += stepY;
    }
  }
}

// The same for any line, each pixel checked against the image.
void DrawLineClipped(const TPixelRows& img, TDevicePoint a, TDevicePoint b, TColor c) {
  int64_t x = a.X, y = a.Y;
  const int64_t dx = std::llabs(int64_t(b.X) - a.X), dy = -std::llabs(int64_t(b.Y) - a.Y);
  const int sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1;
  int64_t err = dx + dy;
  const int64_t steps = std::max(dx, -dy);
  for (int64_t i = 0; i < steps; ++i) {
    if (img.Contains(x, y)) Put(img.Row(int32_t(y)) + 3 * x, c);
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Pixels [first, last) of one row in colour c. A glyph's spans are mostly a few pixels
// long, for which a plain loop costs less than the call of memset.
void FillSpan(uint8_t* row, int64_t first, int64_t last, TColor c) {
  if (first >= last) return;
  uint8_t* p = row + 3 * first;
  const int64_t n = last - first;
  if (n > 16 && c.R == c.G && c.G == c.B) {
    std::memset(p, c.R, size_t(3) * size_t(n));
    return;
  }
  for (uint8_t* const end = p + 3 * n; p != end; p += 3) Put(p, c);
}

// The same in a 32-bit RGB row (opaque pixels 0xffRRGGBB).
void FillSpan32(uint8_t* row, int64_t first, int64_t last, TColor c) {
  if (first >= last) return;
  QRgb* p = reinterpret_cast<QRgb*>(row) + first;
  std::fill(p, p + (last - first), qRgb(c.R, c.G, c.B));
}

// floor(v) for |v| < 2^62, without a library call.
inline int64_t FloorToInt(double v) {
  const int64_t t = static_cast<int64_t>(v);
  return double(t) > v ? t - 1 : t;
}

struct TSpanEdge {
  int32_t YTop, YEnd;
  double XTop, DxDy;
  int Winding;
};

// The scan-conversion's work lists, kept between fills so that a glyph allocates nothing.
struct TFillBuffers {
  std::vector<TSpanEdge> Edges;
  std::vector<int32_t> RowStart;   // per row, where its crossings begin in Crossings
  std::vector<int32_t> RowNext;    // per row, its next free slot while the crossings are placed
  std::vector<int32_t> Crossings;  // per crossing: its pixel boundary times 4 plus winding + 1
};

// Scan conversion. A crossing of an edge with a row (the edge's x at the row's centre,
// stepped from row to row by its slope) is given the pixel boundary floor(x - 0.5) + 1, so
// that between two crossings x0 < x1 the pixels whose centre x + 0.5 lies in (x0, x1] are
// filled, the tie rule of Qt's raster engine. Pixel x of a row is then inside when the
// winding (or the parity) of the crossings with a boundary at most x is not zero, and some
// crossing lies beyond it. Only the boundaries count, so each row's crossings are gathered
// by row (no list of active edges) and sorted as small integers.
template <bool Rgb32>
void FillPolygonsDirect(const TPixelRows& img, const TDevicePoint* points, const int32_t* sizes,
                        int32_t polygonCount, bool winding, TColor c) {
  thread_local TFillBuffers buffers;
  std::vector<TSpanEdge>& edges = buffers.Edges;
  edges.clear();
  int64_t at = 0;
  const int32_t height = img.Height, width = img.Width;
  int32_t yMin = height, yMax = 0;
  for (int32_t k = 0; k < polygonCount; ++k) {
    const int32_t n = sizes[k];
    for (int32_t i = 0; i < n; ++i) {
      TDevicePoint a = points[at + i], b = points[at + (i + 1 == n ? 0 : i + 1)];
      if (a.Y == b.Y) continue;
      const int w = b.Y > a.Y ? 1 : -1;
      if (a.Y > b.Y) std::swap(a, b);
      // Rows whose centre y + 0.5 lies in [a.Y, b.Y): a.Y .. b.Y - 1.
      const int32_t yTop = std::max<int32_t>(a.Y, 0), yEnd = std::min<int32_t>(b.Y, height);
      if (yTop >= yEnd) continue;
      const double dxdy = double(int64_t(b.X) - a.X) / double(int64_t(b.Y) - a.Y);
      edges.push_back({yTop, yEnd, a.X + (yTop + 0.5 - a.Y) * dxdy, dxdy, w});
      yMin = std::min(yMin, yTop);
      yMax = std::max(yMax, yEnd);
    }
    at += n;
  }
  if (edges.empty()) return;

  // Row r's crossings go to Crossings[RowStart[r - yMin] .. RowStart[r - yMin + 1]).
  const size_t rows = size_t(yMax - yMin);
  std::vector<int32_t>& start = buffers.RowStart;
  start.assign(rows + 1, 0);
  for (const TSpanEdge& e : edges) {
    ++start[size_t(e.YTop - yMin)];
    --start[size_t(e.YEnd - yMin)];
  }
  int32_t active = 0, total = 0;
  for (size_t r = 0; r < rows; ++r) {
    active += start[r];
    start[r] = total;
    total += active;
  }
  start[rows] = total;
  std::vector<int32_t>& next = buffers.RowNext;
  next.assign(start.begin(), start.end());
  std::vector<int32_t>& crossings = buffers.Crossings;
  crossings.resize(size_t(total));
  for (const TSpanEdge& e : edges) {
    double x = e.XTop;
    const int32_t tag = e.Winding + 1;
    int32_t* slot = next.data() + (e.YTop - yMin);
    for (int32_t y = e.YTop; y < e.YEnd; ++y, ++slot) {
      const int64_t boundary = std::clamp<int64_t>(FloorToInt(x - 0.5) + 1, 0, width);
      crossings[size_t((*slot)++)] = int32_t(boundary) * 4 + tag;
      x += e.DxDy;
    }
  }

  for (size_t r = 0; r < rows; ++r) {
    int32_t* const first = crossings.data() + start[r];
    const int32_t count = start[r + 1] - start[r];
    if (count < 2) continue;
    // Insertion sort: a row of a glyph crosses only a few edges.
    for (int32_t i = 1; i < count; ++i) {
      const int32_t v = first[i];
      int32_t j = i;
      for (; j > 0 && first[j - 1] > v; --j) first[j] = first[j - 1];
      first[j] = v;
    }
    uint8_t* const row = img.Row(yMin + int32_t(r));
    int inside = 0;
    for (int32_t i = 0; i + 1 < count; ++i) {
      inside += winding ? (first[i] & 3) - 1 : 1;
      if (winding ? inside == 0 : (inside & 1) == 0) continue;
      if constexpr (Rgb32) FillSpan32(row, first[i] >> 2, first[i + 1] >> 2, c);
      else FillSpan(row, first[i] >> 2, first[i + 1] >> 2, c);
    }
  }
}

}  // namespace

bool TQtDrawingSurface::DrawsDirectly() const {
  QImage* img = Image();
  return img && img->format() == QImage::Format_RGB888 && !FExternal && FPen.Mode == TPenMode::Copy &&
         FPen.Width <= 1 && (FPen.Style == TPenStyle::Solid || FPen.Style == TPenStyle::None);
}

void TQtDrawingSurface::PolygonsDirect(const TDevicePoint* points, const int32_t* sizes, int32_t polygonCount) {
  QImage& image = *Image();
  const TPixelRows img(image);
  if (FBrush.Style == TBrushStyle::Solid)
    FillPolygonsDirect<false>(img, points, sizes, polygonCount, FFillRule == TFillRule::Winding, FBrush.Color);
  if (FPen.Style == TPenStyle::Solid) {
    int64_t at = 0;
    for (int32_t k = 0; k < polygonCount; ++k) {
      const int32_t n = sizes[k];
      for (int32_t i = 0; i < n; ++i) {
        const TDevicePoint a = points[at + i], b = points[i + 1 == n ? at : at + i + 1];
        if (img.Contains(a.X, a.Y) && img.Contains(b.X, b.Y)) {
          DrawLineInside(img, a, b, FPen.Color);
          continue;
        }
        // A line wholly beside the image leaves no pixel; a very long one goes to Qt, which
        // clips it before stepping along it.
        if (std::max(a.X, b.X) < 0 || std::max(a.Y, b.Y) < 0 || std::min(a.X, b.X) >= img.Width ||
            std::min(a.Y, b.Y) >= img.Height)
          continue;
        if (std::llabs(int64_t(a.X) - b.X) + std::llabs(int64_t(a.Y) - b.Y) > 4 * int64_t(img.Width + img.Height)) {
          QPainter& p = Painter();
          p.drawLine(a.X, a.Y, b.X, b.Y);
          continue;
        }
        DrawLineClipped(img, a, b, FPen.Color);
      }
      at += n;
    }
  }
}

// A 32-bit RGB image painted through a plain painter (no transformation, clipping or
// smoothing, ordinary pen and solid brush): the surface fills the polygons itself and leaves
// their outline to Qt's one-pixel pen. The fill may differ from Qt's own by single pixels on
// the edges, and the outline covers exactly those: the pixels are Qt's (a test compares
// them on every glyph of a font).
bool TQtDrawingSurface::FillsDirectlyUnderQtsPen() const {
  QImage* img = Image();
  if (!img || img->format() != QImage::Format_RGB32 || FBrush.Style != TBrushStyle::Solid ||
      FPen.Style != TPenStyle::Solid || FPen.Mode != TPenMode::Copy || FPen.Width > 1)
    return false;
  QPainter* p = FExternal ? FExternal : FOwn.get();
  return p && p->isActive() && !p->hasClipping() && p->transform().isIdentity() &&
         !p->testRenderHint(QPainter::Antialiasing) && p->compositionMode() == QPainter::CompositionMode_SourceOver;
}

// The outline goes the way Qt's own polygon or path drawing would take it.
void TQtDrawingSurface::FillDirectlyStrokeByQt(const TDevicePoint* points, const int32_t* sizes, int32_t polygonCount,
                                               bool asPath) {
  const TPixelRows img(*Image());
  FillPolygonsDirect<true>(img, points, sizes, polygonCount, FFillRule == TFillRule::Winding, FBrush.Color);
  QPainter& p = Painter();
  p.save();
  p.setBrush(Qt::NoBrush);
  if (asPath) {
    QPainterPath path;
    path.setFillRule(FFillRule == TFillRule::Winding ? Qt::WindingFill : Qt::OddEvenFill);
    int64_t at = 0;
    for (int32_t i = 0; i < polygonCount; ++i) {
      path.addPolygon(QPolygonF(ToQPolygon(points + at, sizes[i])));
      path.closeSubpath();
      at += sizes[i];
    }
    p.drawPath(path);
  } else {
    p.drawPolygon(ToQPolygon(points, sizes[0]), FFillRule == TFillRule::Winding ? Qt::WindingFill : Qt::OddEvenFill);
  }
  p.restore();
}

bool TQtDrawingSurface::Polygon(const TDevicePoint* points, int32_t count) {
  if (!points || count < 2) return false;
  if (DrawsDirectly()) {
    PolygonsDirect(points, &count, 1);
    return true;
  }
  if (FillsDirectlyUnderQtsPen()) {
    FillDirectlyStrokeByQt(points, &count, 1, false);
    return true;
  }
  QPolygon poly = ToQPolygon(points, count);
  Painter().drawPolygon(poly, FFillRule == TFillRule::Winding ? Qt::WindingFill : Qt::OddEvenFill);
  return true;
}

bool TQtDrawingSurface::PolyPolygon(const TDevicePoint* points, const int32_t* sizes, int32_t polygonCount) {
  if (!points || !sizes || polygonCount < 1) return false;
  for (int32_t i = 0; i < polygonCount; ++i)
    if (sizes[i] < 2) return false;
  if (DrawsDirectly()) {
    PolygonsDirect(points, sizes, polygonCount);
    return true;
  }
  if (FillsDirectlyUnderQtsPen()) {
    FillDirectlyStrokeByQt(points, sizes, polygonCount, true);
    return true;
  }
  QPainterPath path;
  path.setFillRule(FFillRule == TFillRule::Winding ? Qt::WindingFill : Qt::OddEvenFill);
  int64_t at = 0;
  for (int32_t i = 0; i < polygonCount; ++i) {
    if (sizes[i] < 2) return false;
    path.addPolygon(QPolygonF(ToQPolygon(points + at, sizes[i])));
    path.closeSubpath();
    at += sizes[i];
  }
  Painter().drawPath(path);
  return true;
}

std::unique_ptr<TRegion> TQtDrawingSurface::CreatePolygonRegion(const TDevicePoint* points, int32_t count) const {
  if (!points || count < 3) return std::make_unique<TQtRegion>();
  return std::make_unique<TQtRegion>(QRegion(ToQPolygon(points, count), Qt::OddEvenFill));
}

std::unique_ptr<TRegion> TQtDrawingSurface::CreateRectRegion(const TDeviceRect& r) const {
  if (r.IsEmpty()) return std::make_unique<TQtRegion>();
  return std::make_unique<TQtRegion>(QRegion(ToQRect(r)));
}

int32_t TQtDrawingSurface::TextWidth(const std::string& text) const {
  QFontMetrics fm(QtFont(), FDevice);
  return fm.horizontalAdvance(QString::fromStdString(text));
}

int32_t TQtDrawingSurface::TextHeight(const std::string&) const {
  QFontMetrics fm(QtFont(), FDevice);
  return fm.height();
}

void TQtDrawingSurface::TextOut(int32_t x, int32_t y, const std::string& text) {
  QPainter& p = Painter();
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setPen(ToQColor(FPen.Color));
  QFontMetrics fm(p.font(), FDevice);
  p.drawText(x, y + fm.ascent(), QString::fromStdString(text));
  p.restore();
}

std::unique_ptr<TBitmap> TQtDrawingSurface::CreateBitmap(int32_t width, int32_t height) const {
  return std::make_unique<TQtBitmap>(width, height);
}

void TQtDrawingSurface::Draw(int32_t x, int32_t y, const TBitmap& bitmap) {
  QPainter& p = Painter();
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Source);
  if (auto* q = dynamic_cast<const TQtBitmap*>(&bitmap)) {
    p.drawImage(x, y, q->Image());
  } else {
    QImage img(bitmap.Width(), bitmap.Height(), QImage::Format_RGB888);
    for (int32_t row = 0; row < bitmap.Height(); ++row)
      std::memcpy(img.scanLine(row), bitmap.ScanLine(row), static_cast<size_t>(bitmap.Width()) * 3);
    p.drawImage(x, y, img);
  }
  p.restore();
}

QImage TQtDrawingSurface::Snapshot(const QRect& r) const {
  if (QImage* img = Image()) return img->copy(r);
  if (FDevice && FDevice->devType() == QInternal::Widget) return static_cast<QWidget*>(FDevice)->grab(r).toImage();
  return {};
}

void TQtDrawingSurface::CopyRect(const TDeviceRect& dest, const TDrawingSurface& source, const TDeviceRect& sourceRect) {
  if (dest.IsEmpty() || sourceRect.IsEmpty()) return;
  QImage part;
  if (auto* q = dynamic_cast<const TQtDrawingSurface*>(&source)) {
    if (q->FOwn && q != this) const_cast<TQtDrawingSurface*>(q)->EndPaint();
    part = q->Snapshot(ToQRect(sourceRect));  // a copy, so copying within one surface is safe
  }
  if (part.isNull()) return;
  QPainter& p = Painter();
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(ToQRect(dest), part);
  p.restore();
}

void TQtDrawingSurface::InvertRect(const TDeviceRect& r) {
  if (r.IsEmpty()) return;
  QPainter& p = Painter();
  p.save();
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  p.fillRect(ToQRect(r), Qt::black);
  p.restore();
}

int32_t TQtDrawingSurface::ScreenPixelsPerInchX() const { return QtScreenPixelsPerInchX(); }
int32_t TQtDrawingSurface::ScreenPixelsPerInchY() const { return QtScreenPixelsPerInchY(); }

int32_t TQtDrawingSurface::PixelsPerInchX() const {
  if (FDevice && FDevice->devType() == QInternal::Printer) return FDevice->logicalDpiX();
  return ScreenPixelsPerInchX();
}

int32_t TQtDrawingSurface::PixelsPerInchY() const {
  if (FDevice && FDevice->devType() == QInternal::Printer) return FDevice->logicalDpiY();
  return ScreenPixelsPerInchY();
}

int32_t TQtDrawingSurface::Width() const { return FDevice ? FDevice->width() : 0; }
int32_t TQtDrawingSurface::Height() const { return FDevice ? FDevice->height() : 0; }

// ---- bitmaps

TQtBitmap::TQtBitmap(int32_t width, int32_t height)
    : FImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB888) {
  std::memset(FImage.bits(), 0xFF, static_cast<size_t>(FImage.sizeInBytes()));
  FCanvas = std::make_unique<TQtDrawingSurface>(&FImage);
}

uint8_t* TQtBitmap::ScanLine(int32_t y) {
  if (y < 0 || y >= FImage.height()) throw std::out_of_range("bitmap row out of range");
  FCanvas->EndPaint();
  return FImage.scanLine(y);
}

const uint8_t* TQtBitmap::ScanLine(int32_t y) const {
  if (y < 0 || y >= FImage.height()) throw std::out_of_range("bitmap row out of range");
  FCanvas->EndPaint();
  return FImage.constScanLine(y);
}

const QImage& TQtBitmap::Image() const {
  FCanvas->EndPaint();
  return FImage;
}

}  // namespace cvl
