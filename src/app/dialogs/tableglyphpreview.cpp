/*
 * Renders one glyph into an offscreen bitmap of the widget's size at the device pixel ratio, keeps
 * it as a QImage, and paints it over white. SetGlyph and every resize render again; the group box
 * wrapper sets its title from the preview's clamped index and the glyph's post table name.
 */
#include "dialogs/tableglyphpreview.h"

#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "font/font.h"
#include "font/tables/post.h"
#include "geometry/pixelcoord.h"
#include "platform/qtdrawingsurface.h"

namespace cvl {

TTableGlyphPreview::TTableGlyphPreview(QWidget* parent) : QWidget(parent) {
  setMinimumSize(80, 80);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(140);
}

void TTableGlyphPreview::SetGlyph(const TFTfont* font, int index) {
  // A font without glyphs counts as none, so the clamp below never gets an upper bound of -1.
  FFont = font && font->GlyphCount() > 0 ? font : nullptr;
  // Example: index 500 in a font of 300 glyphs shows glyph 299.
  FIndex = FFont ? std::clamp(index, 0, int(FFont->GlyphCount()) - 1) : -1;
  Render();
  update();
}

void TTableGlyphPreview::resizeEvent(QResizeEvent*) { Render(); }

void TTableGlyphPreview::Render() {
  FPicture = QImage();
  if (!FFont || FIndex < 0) return;
  // The bitmap has the preview's size in device pixels; every distance grows with the ratio.
  const int r = std::max(1, int(std::ceil(devicePixelRatioF())));
  const int w = width(), h = height();
  // Example: width 230 and height 140 give size 100, offsetX (230 - 150) / 2 = 40 and offsetY 20;
  // 1.5 times size is kept free across.
  const int size = int(std::lround(w / 2.3));
  const int offsetX = (w - int(std::lround(1.5 * size))) / 2;
  const int offsetY = (h - size) / 2;
  TQtBitmap bitmap(w * r, h * r);
  bitmap.Canvas().SetPen(TPen{clBlack});
  bitmap.Canvas().SetBrush(TBrush{clBlack});
  try {
    // The drawing code and GetGlyphName count glyphs from 1, hence FIndex + 1.
    DrawGlyphToBitmap(*FFont, FIndex + 1, bitmap, offsetX * r, offsetY * r, -1, double(size) * r);
  } catch (const std::exception&) {
    // A glyph that cannot be drawn leaves the preview empty.
  }
  // copy() makes a deep copy, so FPicture owns its pixels after bitmap goes out of scope.
  FPicture = bitmap.Image().copy();
  // With the ratio set, a 460x280 bitmap at ratio 2 is drawn over 230x140 logical pixels.
  FPicture.setDevicePixelRatio(r);
}

void TTableGlyphPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (!FPicture.isNull()) p.drawImage(QPoint(0, 0), FPicture);
}

QString GlyphPostScriptName(const TFTfont& font, int index) {
  const TFTpost* post = font.Table<TFTpost>();
  TNameFormat2 name;
  if (!post || !post->GetGlyphName(index + 1, name)) return {};
  return QString::fromStdString(name.Name);
}

QString GlyphPreviewCaption(const TFTfont& font, int index) {
  return QStringLiteral(" [%1] %2 ").arg(index).arg(GlyphPostScriptName(font, index));
}

TTableGlyphPreviewBox::TTableGlyphPreviewBox(const QString& objectName, QWidget* parent) : QGroupBox(parent) {
  setObjectName(objectName);
  FPreview = new TTableGlyphPreview(this);
  FPreview->setObjectName(objectName + "Picture");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPreview);
}

void TTableGlyphPreviewBox::SetGlyph(const TFTfont* font, int index) {
  FPreview->SetGlyph(font, index);
  // The title uses the preview's clamped index, not the requested one.
  setTitle(font && FPreview->GlyphIndex() >= 0 ? GlyphPreviewCaption(*font, FPreview->GlyphIndex()) : QString());
}

}  // namespace cvl
