#pragma once
// A picture of one glyph of a font, for the glyph dialogs' previews. The glyph is drawn
// through the glyph drawing code (DrawGlyphToBitmap) at the device pixel ratio, so previews
// stay sharp on high-resolution screens; a dialog may draw over it (metric lines).
#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

#include "font/tables/glyf.h"

namespace cvl {

class TFTfont;

// Where the glyph goes in a picture of a given size, in the picture's own pixels: the device
// x of the origin, the baseline's offset (the baseline lies at OffsetY + height div 2) and
// the point size.
struct TPreviewPlacement {
  int OffsetX = 0;
  int OffsetY = 0;
  double PointSize = 0;
};

// The placement of the dialogs' glyph pictures: size = width / 2.3, rounded; the origin at
// (width - round(1.5 size)) div 2 and the baseline offset (height - round(size)) div 2.
TPreviewPlacement StandardPreviewPlacement(int width, int height);

class TGlyphPreview : public QWidget {
  Q_OBJECT
public:
  explicit TGlyphPreview(QWidget* parent = nullptr);

  // The glyph shown: glyph number n of the font (borrowed); 0 or no font shows a blank picture.
  void SetGlyph(const TFTfont* font, int n);
  // The glyph a component places, under the component's scale or 2x2 matrix (its offset
  // left out), centred in the picture and made smaller when it would not fit.
  void SetComponent(const TFTfont* font, const TGlyphComponent& component);
  int GlyphNumber() const { return FGlyph; }
  // How the glyph is placed for a picture size (in logical pixels). Unless set: the standard
  // placement, with a glyph that would lie outside the picture (a combining accent drawn left
  // of its origin) centred instead.
  std::function<TPreviewPlacement(int width, int height)> Placement;
  // Draws over the glyph, on the picture at full resolution: image pixels are logical
  // pixels times ratio, and so is the placement handed over.
  std::function<void(QImage& image, int ratio, const TPreviewPlacement& devicePlacement)> Overlay;

  // The picture at a device pixel ratio (the widget's own, rounded up, when 0).
  QImage Render(int ratio = 0) const;
  int PictureRatio() const;

signals:
  void DoubleClicked();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  // The standard placement, moved so that a glyph lying outside it is centred.
  TPreviewPlacement BringIntoView(TPreviewPlacement p, int width, int height) const;

  // The placement of a component's glyph: centred on its transformed box, the point size
  // lowered so that the box fits with a margin.
  TPreviewPlacement Centred(TPreviewPlacement p, int width, int height) const;

  const TFTfont* FFont = nullptr;
  int FGlyph = 0;
  std::optional<TGlyphComponent> FMatrix;  // set for a component's picture
};

}  // namespace cvl
