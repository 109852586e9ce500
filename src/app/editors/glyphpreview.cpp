#include "editors/glyphpreview.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "base/numeric.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "geometry/pixelcoord.h"
#include "platform/qtdrawingsurface.h"

namespace cvl {

TPreviewPlacement StandardPreviewPlacement(int width, int height) {
  TPreviewPlacement p;
  const int size = static_cast<int>(Nearest(width / 2.3));
  p.PointSize = size;
  p.OffsetX = (width - static_cast<int>(Nearest(size * 1.5))) / 2;
  p.OffsetY = (height - size) / 2;
  return p;
}

TPreviewPlacement TGlyphPreview::BringIntoView(TPreviewPlacement p, int width, int height) const {
  // Marks drawn left of their origin (combining accents) or far above the baseline would fall
  // outside the standard frame and show a blank picture: such a glyph is centred instead.
  if (!FFont || FGlyph <= 0 || !FFont->Table<TFTglyf>() || !FFont->Table<TFThead>()) return p;
  const double upem = FFont->Table<TFThead>()->unitsPerEm;
  if (upem <= 0 || FGlyph > FFont->Table<TFTglyf>()->Count()) return p;
  TPixelBounds box;
  try {
    box = GlyphBounds(*FFont->Table<TFTglyf>(), FGlyph);
  } catch (const std::exception&) {
    return p;
  }
  if (box.MinX == box.MaxX && box.MinY == box.MaxY) return p;
  const double sx = p.PointSize * QtScreenPixelsPerInchX() / (72.0 * upem);
  const double sy = p.PointSize * QtScreenPixelsPerInchY() / (72.0 * upem);
  if (p.OffsetX + box.MinX * sx < 0 || p.OffsetX + box.MaxX * sx > width)
    p.OffsetX = static_cast<int>(Nearest((width - (box.MinX + box.MaxX) * sx) / 2));
  const double base = p.OffsetY + height / 2;
  if (base - box.MaxY * sy < 0 || base - box.MinY * sy > height)
    p.OffsetY = static_cast<int>(Nearest((box.MaxY + box.MinY) * sy / 2));
  return p;
}

TGlyphPreview::TGlyphPreview(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(40, 40);
}

void TGlyphPreview::SetGlyph(const TFTfont* font, int n) {
  FFont = font;
  FGlyph = n;
  update();
}

int TGlyphPreview::PictureRatio() const { return std::max(1, static_cast<int>(std::ceil(devicePixelRatioF()))); }

QImage TGlyphPreview::Render(int ratio) const {
  if (ratio <= 0) ratio = PictureRatio();
  const int w = std::max(1, width()), h = std::max(1, height());
  TPreviewPlacement logical = Placement ? Placement(w, h) : StandardPreviewPlacement(w, h);
  if (!Placement) logical = BringIntoView(logical, w, h);
  const TPreviewPlacement device{logical.OffsetX * ratio, logical.OffsetY * ratio, logical.PointSize * ratio};
  TQtBitmap bitmap(w * ratio, h * ratio);
  if (FFont && FGlyph > 0) {
    bitmap.Canvas().SetPen(TPen{clBlack});
    bitmap.Canvas().SetBrush(TBrush{clBlack});
    // A glyph that cannot be drawn leaves the picture blank; the dialogs still work on it.
    DrawGlyphToBitmap(*FFont, FGlyph, bitmap, device.OffsetX, device.OffsetY, -1, device.PointSize);
  }
  QImage image = bitmap.Image().convertToFormat(QImage::Format_RGB32);
  if (Overlay) Overlay(image, ratio, device);
  image.setDevicePixelRatio(ratio);
  return image;
}

void TGlyphPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(QPoint(0, 0), Render());
  p.setPen(palette().color(QPalette::Mid));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TGlyphPreview::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
}

}  // namespace cvl
