#pragma once
// The kerning line of the Kerning dialog: a text shaped by HarfBuzz with the font's layout
// tables as they stand in the dialog (GSUB and GDEF of the font, GPOS written from the
// kerning model after every edit), its glyphs drawn through the font window's drawing code.
// A cursor sits between two glyphs; Alt+Left and Alt+Right tighten and loosen the pair
// there (by 10 units, 1 with Shift), and dragging a glyph sideways changes the kerning of the
// pair it ends: the change goes to the glyph pair of the model (added when the pair was kerned
// through classes or not at all), so the line shows it at once.
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "layout/gposkerning.h"

struct hb_face_t;
struct hb_font_t;
struct hb_font_funcs_t;
struct hb_blob_t;

namespace cvl {

class TFTfont;

class TKerningLine : public QWidget {
  Q_OBJECT
public:
  // The font lends glyph outlines, advances, mappings, GSUB and GDEF; kerning is the model
  // the dialog edits; gpos the table the model was read from (empty for none).
  TKerningLine(const TFTfont& font, TGposKerning& kerning, std::vector<uint8_t> gpos, QWidget* parent = nullptr);
  ~TKerningLine() override;

  void SetText(const QString& text);
  QString Text() const { return FText; }
  // Shapes the text again from the model (after an edit made elsewhere).
  void Reshape();

  // One shaped glyph: its index, where its origin lies and how far the pen moves, in font
  // units.
  struct TPlaced {
    uint16_t Glyph = 0;
    int32_t X = 0;
    int32_t Advance = 0;
  };
  const std::vector<TPlaced>& Placed() const { return FPlaced; }
  // The cursor: between glyph Cursor() - 1 and glyph Cursor() (1 to glyph count - 1).
  int Cursor() const { return FCursor; }
  void SetCursor(int cursor);
  // Changes the kerning of the pair at the cursor by delta font units; false when there is
  // no pair there or the value would leave 16 bits.
  bool AdjustPairAtCursor(int delta);
  // Why the line cannot shape ("" when it can): a GPOS that cannot be written.
  const QString& Problem() const { return FProblem; }
  QSize sizeHint() const override { return {600, 110}; }

signals:
  // The model changed through the line.
  void KerningEdited();

protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  static hb_blob_t* TableOf(hb_face_t* face, unsigned tag, void* user);
  double Scale() const;  // pixels per font unit
  int32_t OriginX() const;
  int GlyphAt(int x) const;

  const TFTfont& FFont;
  TGposKerning& FKerning;
  std::vector<uint8_t> FGposRead;
  std::vector<uint8_t> FGposNow;
  QString FText;
  QString FProblem;
  std::vector<TPlaced> FPlaced;
  int FCursor = 1;
  hb_font_funcs_t* FFuncs = nullptr;
  int FDragGlyph = -1;
  int FDragStartX = 0;
  int FDragApplied = 0;
};

}  // namespace cvl
