#pragma once
// A glyph picture in a table dialog: the glyph drawn through the font window's drawing
// code into a bitmap of the preview's size (point size = width / 2.3, centred), at the
// screen's pixel ratio, under a caption " [index] name ".
#include <QGroupBox>
#include <QImage>

namespace cvl {

class TFTfont;

class TTableGlyphPreview : public QWidget {
  Q_OBJECT
public:
  explicit TTableGlyphPreview(QWidget* parent = nullptr);
  // Shows glyph `index` (from 0; clamped to the font's glyphs) of the font; nullptr clears.
  void SetGlyph(const TFTfont* font, int index);
  void Clear() { SetGlyph(nullptr, 0); }
  int GlyphIndex() const { return FIndex; }
  // The drawn picture at the device pixel ratio (empty when nothing is shown).
  const QImage& Picture() const { return FPicture; }
  QSize sizeHint() const override { return {140, 140}; }

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

private:
  void Render();
  const TFTfont* FFont = nullptr;
  int FIndex = -1;
  QImage FPicture;
};

// The caption of a glyph in the previews: " [index] name " with the glyph's PostScript name
// (nothing after the index when it has none).
QString GlyphPreviewCaption(const TFTfont& font, int index);
// A glyph's PostScript name, "" when the font carries none.
QString GlyphPostScriptName(const TFTfont& font, int index);

// A titled box around a preview; its title follows the shown glyph.
class TTableGlyphPreviewBox : public QGroupBox {
  Q_OBJECT
public:
  explicit TTableGlyphPreviewBox(const QString& objectName, QWidget* parent = nullptr);
  void SetGlyph(const TFTfont* font, int index);
  TTableGlyphPreview* Preview() const { return FPreview; }

private:
  TTableGlyphPreview* FPreview;
};

}  // namespace cvl
