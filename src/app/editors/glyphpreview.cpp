/*
 * Draws one glyph of a font as a widget picture for the glyph dialogs. SetGlyph and SetComponent
 * store the font, the glyph number (counting from 1) and an optional component matrix, then ask
 * for a repaint. Render works out a placement in logical pixels: the caller's Placement if set,
 * otherwise the standard one passed through Centred (with a matrix) or BringIntoView (without). It
 * scales that placement by the device pixel ratio, draws the glyph into a bitmap of device pixels
 * and lets Overlay draw on top. paintEvent shows the result with a frame.
 */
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

// Integer division centres the frame. For example, width 230 and height 200 give size 100, OffsetX
// (230 - 150) / 2 = 40 and OffsetY (200 - 100) / 2 = 50.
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
    // A glyph whose bounds cannot be read keeps the standard placement rather than failing the
    // paint.
    box = GlyphBounds(*FFont->Table<TFTglyf>(), FGlyph);
  } catch (const std::exception&) {
    return p;
  }
  // A box of zero size has nothing to bring into view.
  if (box.MinX == box.MaxX && box.MinY == box.MaxY) return p;
  // Pixels per font unit. For example, 100 points at 96 dpi with 1000 units per em gives 100 * 96
  // / 72000 = 0.133.
  const double sx = p.PointSize * QtScreenPixelsPerInchX() / (72.0 * upem);
  const double sy = p.PointSize * QtScreenPixelsPerInchY() / (72.0 * upem);
  // If either side falls outside the picture, the box's horizontal middle is put at width / 2.
  if (p.OffsetX + box.MinX * sx < 0 || p.OffsetX + box.MaxX * sx > width)
    p.OffsetX = static_cast<int>(Nearest((width - (box.MinX + box.MaxX) * sx) / 2));
  // The screen y axis points down, so the box's top lies at base - MaxY * sy.
  const double base = p.OffsetY + height / 2;
  if (base - box.MaxY * sy < 0 || base - box.MinY * sy > height)
    p.OffsetY = static_cast<int>(Nearest((box.MaxY + box.MinY) * sy / 2));
  return p;
}

TGlyphPreview::TGlyphPreview(QWidget* parent) : QWidget(parent) {
  // Render covers every pixel of the widget, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(40, 40);
}

void TGlyphPreview::SetGlyph(const TFTfont* font, int n) {
  FFont = font;
  FGlyph = n;
  // Without a matrix the glyph is drawn untransformed, and Render uses BringIntoView instead of
  // Centred.
  FMatrix.reset();
  update();
}

void TGlyphPreview::SetComponent(const TFTfont* font, const TGlyphComponent& component) {
  FFont = font;
  // The component's GlyphIndex counts from 0, while FGlyph counts from 1.
  FGlyph = component.GlyphIndex + 1;
  FMatrix = component;
  // Only the scale or matrix is shown; the offset would move the glyph away from the centre.
  FMatrix->DX = FMatrix->DY = 0;
  update();
}

TPreviewPlacement TGlyphPreview::Centred(TPreviewPlacement p, int width, int height) const {
  if (!FFont || FGlyph <= 0 || !FFont->Table<TFTglyf>() || !FFont->Table<TFThead>() || !FMatrix) return p;
  const double upem = FFont->Table<TFThead>()->unitsPerEm;
  if (upem <= 0 || FGlyph > FFont->Table<TFTglyf>()->Count()) return p;
  // The transformed glyph's box in font units: placed at scale 1, origin 0.
  TPixelBounds box;
  try {
    TPixelCoordinates measure;
    PlaceGlyph(*FFont->Table<TFTglyf>(), FGlyph, measure, *FMatrix);
    box = measure.ComputeBounds();
  } catch (const std::exception&) {
    return p;
  }
  const double minX = box.MinX, maxX = box.MaxX, minY = box.MinY, maxY = box.MaxY;
  if (minX == maxX && minY == maxY) return p;
  // The point size only ever shrinks. For example, a box 1000 units wide at sx 0.2 is 200 pixels;
  // in a 200-pixel-wide picture fit is 160 / 200 = 0.8. An axis with no extent counts as 1.
  const double perPoint = 1.0 / (72.0 * upem);
  double sx = p.PointSize * QtScreenPixelsPerInchX() * perPoint;
  double sy = p.PointSize * QtScreenPixelsPerInchY() * perPoint;
  // A margin of a tenth of the picture on each side.
  const double fit = std::min((maxX > minX ? 0.8 * width / ((maxX - minX) * sx) : 1.0),
                              (maxY > minY ? 0.8 * height / ((maxY - minY) * sy) : 1.0));
  if (fit < 1.0) {
    p.PointSize *= fit;
    sx *= fit;
    sy *= fit;
  }
  p.OffsetX = static_cast<int>(Nearest((width - (minX + maxX) * sx) / 2));
  // The baseline lies at OffsetY + height div 2; the box's middle goes to the picture's.
  p.OffsetY = static_cast<int>(Nearest((minY + maxY) * sy / 2 + height / 2.0 - height / 2));
  return p;
}

int TGlyphPreview::PictureRatio() const { return std::max(1, static_cast<int>(std::ceil(devicePixelRatioF()))); }

QImage TGlyphPreview::Render(int ratio) const {
  if (ratio <= 0) ratio = PictureRatio();
  // A widget of zero size still yields a 1×1 bitmap.
  const int w = std::max(1, width()), h = std::max(1, height());
  TPreviewPlacement logical = Placement ? Placement(w, h) : StandardPreviewPlacement(w, h);
  // A placement set by the caller is used exactly as it is returned.
  if (!Placement) logical = FMatrix ? Centred(logical, w, h) : BringIntoView(logical, w, h);
  const TPreviewPlacement device{logical.OffsetX * ratio, logical.OffsetY * ratio, logical.PointSize * ratio};
  TQtBitmap bitmap(w * ratio, h * ratio);
  if (FFont && FGlyph > 0) {
    bitmap.Canvas().SetPen(TPen{clBlack});
    bitmap.Canvas().SetBrush(TBrush{clBlack});
    // A glyph that cannot be drawn leaves the picture blank; the dialogs still work on it.
    DrawGlyphToBitmap(*FFont, FGlyph, bitmap, device.OffsetX, device.OffsetY, -1, device.PointSize,
                      FMatrix ? *FMatrix : IdentityPlacement());
  }
  QImage image = bitmap.Image().convertToFormat(QImage::Format_RGB32);
  if (Overlay) Overlay(image, ratio, device);
  // With the ratio set, drawImage at (0, 0) paints the larger image at the widget's logical size.
  image.setDevicePixelRatio(ratio);
  return image;
}

void TGlyphPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(QPoint(0, 0), Render());
  p.setPen(palette().color(QPalette::Mid));
  // The shrunk rectangle keeps the right and bottom frame lines inside the widget.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TGlyphPreview::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
}

}  // namespace cvl
