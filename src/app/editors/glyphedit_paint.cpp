// The glyph editor's pictures: the cached picture of the drawing area (grid and filled
// glyph) and of the rulers, rebuilt when the outline or the view changes, and the overlay of
// markers, frames, handles, lines and previews drawn above them in every paint.
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "editors/glyphcanvas.h"
#include "editors/glyphedit.h"
#include "font/font.h"
#include "font/tables/hmtx.h"
#include "font/tables/os_2.h"
#include "platform/qtdrawingsurface.h"
#include "shell/cvlchildwin.h"
#include "shell/instancelocation.h"

namespace cvl {

namespace {

int32_t Nearest(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

const QColor kGrey(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kBearing(0, 0, 200);
const QColor kRulerMarker(200, 0, 0);
// The instance of a variable font shown behind the default outline.
const QColor kGhostFill(196, 214, 244);
const QColor kGhostEdge(70, 130, 225);

// A pen of one device-independent pixel whose pattern keeps its spacing at every scale.
QPen ThinPen(const QColor& c, Qt::PenStyle style = Qt::SolidLine) {
  QPen pen(c, 1, style);
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

// Shortest general decimal form of a ruler value.
QString RulerLabel(double v) {
  if (std::abs(v) < 1e-9) return "0";
  QString s = QString::number(v, 'g', 15);
  return s.left(20);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// the canvas widget

TGlyphCanvas::TGlyphCanvas(TGlyphEditForm* owner) : QWidget(owner), FOwner(owner) {
  setObjectName("GlyphCanvas");
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAcceptDrops(true);
}

void TGlyphCanvas::paintEvent(QPaintEvent* event) { FOwner->PaintCanvas(event); }
void TGlyphCanvas::mousePressEvent(QMouseEvent* event) { FOwner->CanvasMousePress(event); }
void TGlyphCanvas::mouseMoveEvent(QMouseEvent* event) { FOwner->CanvasMouseMove(event); }
void TGlyphCanvas::mouseReleaseEvent(QMouseEvent* event) { FOwner->CanvasMouseRelease(event); }
void TGlyphCanvas::mouseDoubleClickEvent(QMouseEvent* event) { FOwner->CanvasDoubleClick(event); }
void TGlyphCanvas::leaveEvent(QEvent*) { FOwner->CanvasLeave(); }
void TGlyphCanvas::wheelEvent(QWheelEvent* event) {
  // The wheel scrolls like the scroll bars (with Shift: sideways).
  const int steps = event->angleDelta().y() / 120;
  QScrollBar* bar = (event->modifiers() & Qt::ShiftModifier) ? FOwner->HorizontalScrollBar()
                                                             : FOwner->VerticalScrollBar();
  if (steps != 0) bar->setValue(bar->value() - steps * bar->singleStep() * 3);
  event->accept();
}

void TGlyphEditForm::UpdateAll() { FCanvas->update(); }

void TGlyphEditForm::UpdateArea(const QRect& areaRect) {
  FCanvas->update(areaRect.translated(RulerSize, RulerSize).adjusted(-2, -2, 2, 2));
}

// ---------------------------------------------------------------------------------------------
// the cached pictures

void TGlyphEditForm::BuildPicture(const std::vector<TGlyphPoint>* points) {
  UpdateViewSize();
  const double dpr = FCanvas->devicePixelRatioF();
  const TGlyphSimpleData& glyph = FModel->Glyph();
  const std::vector<TGlyphPoint>& shown = points ? *points : glyph.Points;

  // The outline at the view's own pixels: hit tests, markers and frames use it.
  auto outline = std::make_unique<TPixelCoordinatesGlyphSimple>();
  outline->Setup(FView);
  outline->AddGlyphPoints(shown, glyph.EndPoints);
  outline->BuildPolygons();

  const int iw = std::max(1, static_cast<int>(std::ceil(FView.Width * dpr)));
  const int ih = std::max(1, static_cast<int>(std::ceil(FView.Height * dpr)));
  // At a higher device pixel ratio the fill is built again at the device's pixels, so the
  // outline is as smooth as the screen can show it.
  std::unique_ptr<TPixelCoordinatesGlyphSimple> fine;
  if (dpr != 1.0) {
    fine = std::make_unique<TPixelCoordinatesGlyphSimple>();
    fine->Setup(FView);
    fine->ScaleX = fine->ScaleY = FView.Scale() * dpr;
    fine->OffsetX = Nearest(FView.OriginX() * dpr);
    fine->OffsetY = Nearest(FView.OriginY() * dpr);
    fine->ClipRect = {-1, -1, iw + 1, ih + 1};
    fine->AddGlyphPoints(shown, glyph.EndPoints);
    fine->BuildPolygons();
  }

  // The picture of the last build is drawn into again (the outlines above are built first,
  // so a glyph that cannot be drawn leaves the old picture whole): a picture of the drawing
  // area is megabytes, and fresh ones cost more in page faults than the drawing itself. It
  // stays 24-bit, the depth the surface fills directly; the paint converts what it shows.
  if (FPicture.size() != QSize(iw, ih) || FPicture.format() != QImage::Format_RGB888)
    FPicture = QImage(iw, ih, QImage::Format_RGB888);
  FPicture.setDevicePixelRatio(1);  // the surface draws in device pixels
  FPicture.fill(Qt::white);
  DrawGrid(FPicture, dpr);
  FGhost = BuildGhost(shown, glyph.EndPoints, points != nullptr, dpr, iw, ih);
  if (FGhost) PaintGhost(FPicture, *FGhost, true);
  {
    TQtDrawingSurface surface(&FPicture);
    (fine ? *fine : *outline).Fill(surface);
  }
  if (FGhost) PaintGhost(FPicture, *FGhost, false);
  FPicture.setDevicePixelRatio(dpr);
  FOutline = std::move(outline);
  // The rulers change with the view only, not with the outline (a live drag keeps them).
  const TRulerKey key{FView.Zoom, FView.Width, FView.Height, FView.HPos, FView.VPos, dpr,
                      palette().color(QPalette::Button).rgba(), palette().color(QPalette::ButtonText).rgba()};
  if (!(key == FRulerKey) || FTopRuler.isNull()) {
    DrawRulers(dpr);
    FRulerKey = key;
  }
  ++FPictureBuilds;
}

TInstanceLocation* TGlyphEditForm::InstanceLocation() const {
  return FFontWindow ? FFontWindow->InstanceLocation() : nullptr;
}

std::unique_ptr<TPixelCoordinatesGlyphSimple> TGlyphEditForm::BuildGhost(const std::vector<TGlyphPoint>& shown,
                                                                          const std::vector<uint16_t>& endPoints,
                                                                          bool preview, double dpr, int iw, int ih) {
  TInstanceLocation* location = InstanceLocation();
  // The glyph's variations may have changed with its outline (points added, deleted,
  // reordered): after an edit they are read again. The document hears of an edit as its
  // step begins, before gvar follows the outline, so the editor asks for the reading itself.
  // A drag's preview moves points without changing their variations.
  if (location && !preview && FVariationsMayHaveChanged) {
    location->FontChanged();
    FVariationsMayHaveChanged = false;
  }
  const TVarInstancer* at = location ? location->Instancer() : nullptr;
  if (!at) {
    FGhostDeltas.clear();
    FInstanceOriginX.reset();
    FInstanceAdvanceX.reset();
    return nullptr;
  }
  try {
    if (!preview) {
      // What the instance adds to each point of the default; a preview moves the default
      // points and the instance's with them. The instance's metrics: its origin is where the
      // left phantom point moves, its advance HVAR's (else the phantom points').
      FGhostDeltas.clear();
      FInstanceOriginX.reset();
      FInstanceAdvanceX.reset();
      auto varied = at->Glyph(*FFont->Table<TFTglyf>(), FFont->Table<TFThmtx>(), static_cast<uint16_t>(FGlyphIndex));
      if (!varied || varied->Points.size() != shown.size()) return nullptr;
      for (size_t i = 0; i < shown.size(); ++i)
        FGhostDeltas.push_back({varied->Points[i].X - shown[i].X, varied->Points[i].Y - shown[i].Y});
      FInstanceOriginX = varied->Phantom[PhantomLeft].X;
      FInstanceAdvanceX = varied->Phantom[PhantomLeft].X + varied->AdvanceWidth;
    }
    if (FGhostDeltas.size() != shown.size()) return nullptr;
    std::vector<TGlyphPoint> points = shown;
    for (size_t i = 0; i < points.size(); ++i) {
      points[i].X += FGhostDeltas[i].X;
      points[i].Y += FGhostDeltas[i].Y;
    }
    auto ghost = std::make_unique<TPixelCoordinatesGlyphSimple>();
    ghost->Setup(FView);
    if (dpr != 1.0) {
      ghost->ScaleX = ghost->ScaleY = FView.Scale() * dpr;
      ghost->OffsetX = Nearest(FView.OriginX() * dpr);
      ghost->OffsetY = Nearest(FView.OriginY() * dpr);
      ghost->ClipRect = {-1, -1, iw + 1, ih + 1};
    }
    ghost->AddGlyphPoints(points, endPoints);
    ghost->BuildPolygons();
    return ghost;
  } catch (const std::exception&) {
    // An instance beyond the coordinates the view can hold shows no ghost.
    FInstanceOriginX.reset();
    FInstanceAdvanceX.reset();
    return nullptr;
  }
}

void TGlyphEditForm::PaintGhost(QImage& image, const TPixelCoordinatesGlyphSimple& ghost, bool fill) const {
  // The instance's polygons, as the engine built them for the picture's pixels: filled in a
  // light tint behind the default's fill, then their edges drawn over it, so the instance
  // shows also where it lies inside the default. The surface fills the picture's pixels
  // directly, as it does the default's.
  const std::vector<int32_t>& sizes = ghost.PolygonSizes();
  if (sizes.empty()) return;
  TQtDrawingSurface surface(&image);
  surface.SetFillRule(TFillRule::Winding);
  const QRgb tint = (fill ? kGhostFill : kGhostEdge).rgb();
  const TColor color{uint8_t(qRed(tint)), uint8_t(qGreen(tint)), uint8_t(qBlue(tint))};
  if (fill) {
    surface.SetPen({color, 1, TPenStyle::None, TPenMode::Copy});
    surface.SetBrush({color, TBrushStyle::Solid});
  } else {
    surface.SetPen({color, 1, TPenStyle::Solid, TPenMode::Copy});
    surface.SetBrush({color, TBrushStyle::None});
  }
  surface.PolyPolygon(ghost.PolygonPoints().data(), sizes.data(), static_cast<int32_t>(sizes.size()));
}

void TGlyphEditForm::DrawGrid(QImage& image, double dpr) const {
  const int32_t d = Host().EditorGridDistance();
  if (d <= 0) return;
  // A grid finer than three pixels would only grey the whole area.
  if (d * FView.Scale() < 3) return;
  const double x0 = FView.ScreenToFontX(-5), x1 = FView.ScreenToFontX(FView.Width + 5);
  const double y0 = FView.ScreenToFontY(FView.Height + 5), y1 = FView.ScreenToFontY(-5);
  const int dot = std::max(1, static_cast<int>(std::lround(dpr)));
  const QRgb grey = kGrey.rgb();
  for (double fx = std::ceil(x0 / d) * d; fx <= x1; fx += d) {
    const int px = Nearest(FView.FontToScreenX(fx) * dpr);
    for (double fy = std::ceil(y0 / d) * d; fy <= y1; fy += d) {
      const int py = Nearest(FView.FontToScreenY(fy) * dpr);
      for (int yy = py; yy < py + dot; ++yy)
        for (int xx = px; xx < px + dot; ++xx)
          if (xx >= 0 && yy >= 0 && xx < image.width() && yy < image.height())
            image.setPixel(xx, yy, grey);
    }
  }
}

void TGlyphEditForm::DrawRulers(double dpr) {
  const int W = FView.Width, H = FView.Height;
  const QColor face = palette().color(QPalette::Button);
  const QColor ink = palette().color(QPalette::ButtonText);
  // The tick step: 10, 5, 2.5, 2 or 1 times a power of ten, from the font units 40 pixels cover.
  const double v = 40000.0 / FView.Zoom;
  int k = 0;
  double m = v;
  while (m >= 10) {
    m /= 10;
    ++k;
  }
  const double p = std::pow(10.0, k);
  const double step = m > 5 ? 10 * p : m > 2.5 ? 5 * p : m > 2 ? 2.5 * p : m > 1 ? 2 * p : p;
  const int64_t s = std::max<int64_t>(1, std::llround(step * 10));
  QFont font("Times New Roman");
  font.setPointSizeF(7);

  auto ruler = [&](bool horizontal) {
    const int length = horizontal ? W : H;
    QImage img(static_cast<int>(std::ceil((horizontal ? length + RulerSize : RulerSize) * dpr)),
               static_cast<int>(std::ceil((horizontal ? RulerSize : length) * dpr)), QImage::Format_RGB32);
    img.setDevicePixelRatio(dpr);
    img.fill(face);
    QPainter painter(&img);
    painter.setFont(font);
    painter.setPen(ThinPen(ink));
    const int shift = horizontal ? RulerSize : 0;  // the top ruler also covers the corner
    if (horizontal) painter.drawLine(QPointF(0, RulerSize - 0.5), QPointF(length + RulerSize, RulerSize - 0.5));
    else painter.drawLine(QPointF(RulerSize - 0.5, 0), QPointF(RulerSize - 0.5, length));
    auto fontAt = [&](double pixel) { return horizontal ? FView.ScreenToFontX(pixel) : FView.ScreenToFontY(pixel); };
    auto pixelAt = [&](double f) { return horizontal ? FView.FontToScreenX(f) : FView.FontToScreenY(f); };
    int64_t a = std::llround(fontAt(30) * 10), b = std::llround(fontAt(length - 30) * 10);
    if (a > b) std::swap(a, b);
    const QFontMetrics metrics(font);
    for (int64_t i = a / s - 2; i <= b / s + 1; ++i) {
      const double base = double(i) * step;
      for (int part = 0; part < 10; ++part) {
        const double f = base + part * step / 10;
        const double px = pixelAt(f);
        if (px < -1 || px > length + 1) continue;
        const int len = part == 0 ? 7 : part == 5 ? 6 : 4;
        const double at = std::floor(px) + 0.5 + shift;
        if (horizontal) painter.drawLine(QPointF(at, RulerSize - len), QPointF(at, RulerSize));
        else painter.drawLine(QPointF(RulerSize - len, at), QPointF(RulerSize, at));
        if (part == 0 && px >= 26 && px < length - 35) {
          const QString label = RulerLabel(base);
          const int tw = metrics.horizontalAdvance(label);
          if (horizontal) {
            painter.drawText(QPointF(at - tw / 2.0, metrics.ascent()), label);
          } else {
            painter.save();
            painter.translate(metrics.ascent(), at + tw / 2.0);
            painter.rotate(-90);
            painter.drawText(QPointF(0, 0), label);
            painter.restore();
          }
        }
      }
    }
    return img;
  };
  FTopRuler = ruler(true);
  FLeftRuler = ruler(false);
}

// ---------------------------------------------------------------------------------------------
// painting

void TGlyphEditForm::PaintCanvas(QPaintEvent* event) {
  QPainter p(FCanvas);
  const QRect dirty = event->rect();
  const QRect area(RulerSize, RulerSize, FView.Width, FView.Height);
  if (FPicture.isNull() || !FModel) {
    p.fillRect(dirty, palette().color(QPalette::Window));
    return;
  }
  // Rulers, with a dotted marker following the mouse.
  p.drawImage(QPoint(0, 0), FTopRuler);
  p.drawImage(QPoint(0, RulerSize), FLeftRuler);
  if (FMouseInside) {
    p.setPen(ThinPen(kRulerMarker, Qt::DotLine));
    const double x = RulerSize + FMouse.x() + 0.5, y = RulerSize + FMouse.y() + 0.5;
    p.drawLine(QPointF(x, 0), QPointF(x, RulerSize));
    p.drawLine(QPointF(0, y), QPointF(RulerSize, y));
  }
  if (!dirty.intersects(area)) return;
  p.setClipRect(area & dirty);
  p.drawImage(area.topLeft(), FPicture);
  p.translate(RulerSize, RulerSize);
  PaintOverlay(p, dirty.translated(-RulerSize, -RulerSize));
}

bool TGlyphEditForm::FrameVisible() const {
  return FContourMode && FHandleMode != 0 && FModel && !FModel->SelectedContours.Empty() && !FFrame.Empty();
}

void TGlyphEditForm::PaintOverlay(QPainter& p, const QRect& dirty) const {
  // Markers or the selection frame, unless the view shows a drag live.
  if (!FLiveDrag) {
    if (FContourMode) {
      if (FrameVisible()) {
        const TSelectionFrame f = FFrame.ClampedForDrawing(FView.Width, FView.Height);
        PaintFrame(p, f);
        PaintHandles(p, f);
      }
    } else {
      PaintMarkers(p, QPoint(0, 0), false, dirty);
    }
  }
  // Bearing lines: the origin and the advance, and the OS/2 Windows ascent and descent.
  if (Host().BearingsShown() && FModel) {
    const int origin = Nearest(FView.FontToScreenX(FModel->OriginLineX()));
    const int advance = Nearest(FView.FontToScreenX(FModel->AdvanceLineX()));
    if (origin == advance) {
      p.setPen(ThinPen(kBearing));
      p.drawLine(QPointF(origin + 0.5, 0), QPointF(origin + 0.5, FView.Height));
    } else {
      p.setPen(ThinPen(kBearing, Qt::DotLine));
      p.drawLine(QPointF(origin + 0.5, 0), QPointF(origin + 0.5, FView.Height));
      p.drawLine(QPointF(advance + 0.5, 0), QPointF(advance + 0.5, FView.Height));
    }
    // At an instance, its advance (and its origin where it moved) in the ghost's blue,
    // dashed: the default's lines stay the ones a drag moves.
    if (FGhost && FInstanceAdvanceX && FInstanceOriginX) {
      p.setPen(ThinPen(kGhostEdge, Qt::DashLine));
      const int instanceOrigin = Nearest(FView.FontToScreenX(*FInstanceOriginX));
      const int instanceAdvance = Nearest(FView.FontToScreenX(*FInstanceAdvanceX));
      if (instanceOrigin != origin)
        p.drawLine(QPointF(instanceOrigin + 0.5, 0), QPointF(instanceOrigin + 0.5, FView.Height));
      if (instanceAdvance != advance)
        p.drawLine(QPointF(instanceAdvance + 0.5, 0), QPointF(instanceAdvance + 0.5, FView.Height));
    }
    if (const TFTos_2* os2 = FFont ? FFont->Table<TFTos_2>() : nullptr) {
      p.setPen(ThinPen(kBearing));
      for (double fy : {double(os2->usWinAscent), -double(os2->usWinDescent)}) {
        const double y = Nearest(FView.FontToScreenY(fy)) + 0.5;
        p.drawLine(QPointF(0, y), QPointF(FView.Width, y));
      }
    }
  }
  // Guidelines: silver, dash-dot-dot, across the area. A grabbed one is drawn where the mouse
  // holds it.
  p.setPen(ThinPen(kSilver, Qt::DashDotDotLine));
  const TGuidelines& g = Guidelines();
  for (size_t i = 0; i < g.Horizontal.size(); ++i) {
    double y = Nearest(FView.FontToScreenY(g.Horizontal[i])) + 0.5;
    if (FGuideMoving && FGrabbedHorizontal == int(i) + 1) y = FGuidePoint.y() + 0.5;
    p.drawLine(QPointF(0, y), QPointF(FView.Width, y));
  }
  for (size_t i = 0; i < g.Vertical.size(); ++i) {
    double x = Nearest(FView.FontToScreenX(g.Vertical[i])) + 0.5;
    if (FGuideMoving && FGrabbedVertical == int(i) + 1) x = FGuidePoint.x() + 0.5;
    p.drawLine(QPointF(x, 0), QPointF(x, FView.Height));
  }
  if (FNewGuide == 1) p.drawLine(QPointF(0, FGuidePoint.y() + 0.5), QPointF(FView.Width, FGuidePoint.y() + 0.5));
  if (FNewGuide == 2) p.drawLine(QPointF(FGuidePoint.x() + 0.5, 0), QPointF(FGuidePoint.x() + 0.5, FView.Height));
  if (FGuideMoving && FGrabbedMetric) {
    p.setPen(ThinPen(kBearing, Qt::DashLine));
    p.drawLine(QPointF(FGuidePoint.x() + 0.5, 0), QPointF(FGuidePoint.x() + 0.5, FView.Height));
  }
  PaintDragPreview(p, dirty);
  if (FToolState == tsDrawContour) PaintNewContour(p);
}

namespace {

// The four point markers as small pictures at a device pixel ratio: on-curve and off-curve,
// each plain and selected. Blitting them is far cheaper than drawing thousands of shapes.
struct TMarkerSprites {
  double Ratio = 0;
  QImage Images[2][2];  // [on-curve][selected]
};

QImage MakeMarker(bool onCurve, bool selected, double dpr) {
  const int size = 7;
  QImage img(int(std::ceil(size * dpr)), int(std::ceil(size * dpr)), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  img.fill(Qt::transparent);
  QPainter p(&img);
  if (onCurve) {
    // A 7-by-7 square, its centre marked black when the point is not selected.
    if (selected) {
      p.fillRect(QRect(0, 0, 7, 7), kGrey);
    } else {
      p.fillRect(QRect(0, 0, 7, 7), Qt::black);
      p.fillRect(QRect(1, 1, 5, 5), Qt::white);
      p.fillRect(QRect(2, 2, 3, 3), Qt::black);
    }
  } else {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(selected ? kGrey : QColor(Qt::black), 1));
    p.setBrush(selected ? kGrey : QColor(Qt::white));
    p.drawEllipse(QRectF(0.5, 0.5, 6, 6));
  }
  return img;
}

// The keys of the markers drawn in one pass: an open-addressed table sized for the points
// at hand, one allocation however many markers there are.
class TMarkerKeys {
public:
  explicit TMarkerKeys(size_t count) {
    size_t size = 16;
    while (size < 2 * count) size *= 2;
    FSlots.assign(size, kFree);
    FMask = size - 1;
  }
  // False when the key was already there.
  bool Insert(uint64_t key) {
    for (size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & FMask;; i = (i + 1) & FMask) {
      if (FSlots[i] == key) return false;
      if (FSlots[i] == kFree) {
        FSlots[i] = key;
        return true;
      }
    }
  }

private:
  static constexpr uint64_t kFree = ~uint64_t(0);  // no marker key has every bit set
  std::vector<uint64_t> FSlots;
  size_t FMask = 0;
};

const TMarkerSprites& MarkerSprites(double dpr) {
  static TMarkerSprites sprites;
  if (sprites.Ratio != dpr) {
    sprites.Ratio = dpr;
    for (int on = 0; on < 2; ++on)
      for (int sel = 0; sel < 2; ++sel) sprites.Images[on][sel] = MakeMarker(on == 1, sel == 1, dpr);
  }
  return sprites;
}

}  // namespace

void TGlyphEditForm::PaintMarkers(QPainter& p, QPoint shift, bool onlySelected, const QRect& dirty) const {
  if (!FOutline) return;
  const std::vector<TDevicePoint>& pts = FOutline->InputPoints();
  const std::vector<uint8_t>& flags = FOutline->InputFlags();
  const std::vector<uint16_t>& sel = FModel->SelectedPoints.Items();
  const TMarkerSprites& sprites = MarkerSprites(FCanvas->devicePixelRatioF());
  // Markers reach 3 pixels (4 with the antialiased rim) from their point; only those that
  // touch the pixels being painted are drawn.
  const QRect reach = dirty.adjusted(-4, -4, 4, 4);
  // A marker at the same pixel with the same kind and state as one already drawn is skipped.
  TMarkerKeys drawn(pts.size());
  size_t nextSel = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const uint16_t number = static_cast<uint16_t>(i + 1);
    while (nextSel < sel.size() && sel[nextSel] < number) ++nextSel;
    const bool isSelected = nextSel < sel.size() && sel[nextSel] == number;
    if (onlySelected && !isSelected) continue;
    const int x = pts[i].X + shift.x(), y = pts[i].Y + shift.y();
    if (x < 0 || y < 0 || x > FView.Width || y > FView.Height) continue;
    if (!reach.contains(x, y)) continue;
    const bool on = flags[i] != 0;
    if (!on && !FShowAllPoints) continue;
    const uint64_t key = (uint64_t(uint32_t(x)) << 32) | (uint64_t(uint32_t(y) & 0x3FFFFFFF) << 2) |
                         (on ? 2u : 0u) | (isSelected ? 1u : 0u);
    if (!drawn.Insert(key)) continue;
    p.drawImage(QPoint(x - 3, y - 3), sprites.Images[on ? 1 : 0][isSelected ? 1 : 0]);
  }
}

void TGlyphEditForm::PaintFrame(QPainter& p, const TSelectionFrame& f) const {
  // Dashed, inverting, so it shows on the black fill and on the white alike.
  p.save();
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  p.setPen(ThinPen(Qt::white, Qt::DashLine));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(f.Left + 0.5, f.Top + 0.5, f.Right - f.Left, f.Bottom - f.Top));
  p.restore();
}

void TGlyphEditForm::PaintHandles(QPainter& p, const TSelectionFrame& f) const {
  const int L = f.Left, T = f.Top, R = f.Right, B = f.Bottom, cx = f.CenterX, cy = f.CenterY;
  p.save();
  if (FHandleMode == 1) {
    // Filled squares of 7 by 7 pixels, 2 pixels outside the frame.
    const QRect squares[8] = {{L - 8, T - 8, 7, 7}, {cx - 3, T - 8, 7, 7}, {R + 2, T - 8, 7, 7},
                              {R + 2, cy - 3, 7, 7}, {R + 2, B + 2, 7, 7}, {cx - 3, B + 2, 7, 7},
                              {L - 8, B + 2, 7, 7}, {L - 8, cy - 3, 7, 7}};
    for (const QRect& r : squares) {
      p.fillRect(r, Qt::black);
      p.fillRect(r.adjusted(1, 1, -1, -1), QColor(0, 90, 200));
    }
  } else if (FHandleMode == 2) {
    // Curved arrows at the corners (rotate), bars at the middles (skew), with a 2-pixel pen.
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(QColor(0, 90, 200), 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    struct TCorner { double x, y; int start; };
    const TCorner corners[4] = {{L - 5.0, T - 5.0, 90}, {R + 5.0, T - 5.0, 0}, {R + 5.0, B + 5.0, 270},
                                {L - 5.0, B + 5.0, 180}};
    for (const TCorner& c : corners) {
      const QRectF box(c.x - 5, c.y - 5, 10, 10);
      p.drawArc(box, c.start * 16, 90 * 16);
      // The arrow head at the end of the arc.
      const double a = (c.start + 90) * std::numbers::pi / 180;
      const QPointF tip(c.x + 5 * std::cos(a), c.y - 5 * std::sin(a));
      const QPointF dir(-std::sin(a), -std::cos(a));
      const QPointF side(std::cos(a), -std::sin(a));
      p.drawLine(tip, tip - 3 * dir + 2.5 * side);
      p.drawLine(tip, tip - 3 * dir - 2.5 * side);
    }
    p.drawLine(QPointF(cx - 5, T - 5), QPointF(cx + 5, T - 5));
    p.drawLine(QPointF(cx - 5, B + 5), QPointF(cx + 5, B + 5));
    p.drawLine(QPointF(R + 5, cy - 5), QPointF(R + 5, cy + 5));
    p.drawLine(QPointF(L - 5, cy - 5), QPointF(L - 5, cy + 5));
  }
  p.restore();
}

void TGlyphEditForm::PaintDragPreview(QPainter& p, const QRect& dirty) const {
  p.save();
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  p.setPen(ThinPen(Qt::white, Qt::DashLine));
  p.setBrush(Qt::NoBrush);
  switch (FToolState) {
    case tsZoomDrag:
    case tsSelectDrag: {
      const QRect r = QRect(FDownPoint, FDragPoint).normalized();
      p.drawRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, r.height() - 1));
      break;
    }
    case tsContourDrag:
      if (!FLiveDrag && !FFrame.Empty()) {
        const QPoint d = FDragPoint - FDownPoint;
        const TSelectionFrame f = FFrame.ClampedForDrawing(FView.Width, FView.Height);
        p.drawRect(QRectF(f.Left + d.x() + 0.5, f.Top + d.y() + 0.5, f.Right - f.Left, f.Bottom - f.Top));
      }
      break;
    case tsPointDrag:
      if (!FLiveDrag) {
        p.restore();
        p.save();
        PaintMarkers(p, FDragPoint - FDownPoint, true, dirty);
      }
      break;
    case tsHandleDrag: {
      const std::vector<QPointF> corners = HandlePreview(nullptr);
      if (corners.size() == 4) p.drawPolygon(corners.data(), 4);
      break;
    }
    default: break;
  }
  p.restore();
}

void TGlyphEditForm::PaintNewContour(QPainter& p) const {
  const TTrueTypeContour& c = FModel->NewContour;
  p.save();
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  p.setPen(ThinPen(Qt::white));
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < c.Count(); ++i) {
    const QPointF s = FontToScreen(c[i].X, c[i].Y);
    const int x = Nearest(s.x()), y = Nearest(s.y());
    const int half = i == 0 ? 2 : 3;
    if (c[i].OnCurve) p.drawRect(QRect(x - half, y - half, 2 * half, 2 * half));
    else p.drawEllipse(QRect(x - half, y - half, 2 * half, 2 * half));
  }
  if (FNewContourMouseValid) {
    const QPoint m = FNewContourMouse;
    p.drawRect(QRect(m.x() - 3, m.y() - 3, 6, 6));
    if (c.Count() > 0) {
      const std::vector<TDevicePoint> path = FModel->NewContourPreview(FView, {m.x(), m.y()});
      if (path.size() >= 2) {
        QPolygonF poly;
        poly.reserve(qsizetype(path.size()));
        for (const TDevicePoint& d : path) poly << QPointF(d.X + 0.5, d.Y + 0.5);
        p.drawPolyline(poly);
      }
    }
  }
  p.restore();
}

}  // namespace cvl
