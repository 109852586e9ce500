#pragma once
// The kerning line: a text shaped by HarfBuzz with the font's layout tables as a kerning
// source holds them (GSUB and GDEF of the font; GPOS written from a kerning model after every
// edit, or the kern table being edited), its glyphs drawn through the font window's drawing
// code. A cursor sits between two glyphs; Alt+Left and Alt+Right tighten and loosen the pair
// there (by 10 units, 1 with Shift), and dragging a glyph sideways changes the kerning of the
// pair it ends. The source makes the change, so the line shows it at once; EditFinished
// marks where one edit ends (a key press, a drag released), so that an owner can file it.
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/tables/kern.h"
#include "layout/gposkerning.h"

struct hb_face_t;
struct hb_font_t;
struct hb_font_funcs_t;
struct hb_blob_t;

namespace cvl {

class TFTfont;

// What a kerning line shapes with and edits.
class TKerningLineSource {
public:
  virtual ~TKerningLineSource() = default;
  // Brings the layout tables up to date with the kerning before a shaping: "" or why the
  // text cannot be shaped with it.
  virtual std::string Prepare() = 0;
  // The bytes of a layout table (tag "GPOS", "GSUB", "GDEF" or "kern") the shaping reads;
  // null for none.
  virtual const std::vector<uint8_t>* LayoutTable(const std::string& tag) const = 0;
  // The kerning the pair gets, shown under it.
  virtual int KerningOf(uint16_t left, uint16_t right) const = 0;
  // Changes the kerning of the pair by delta font units; false, with nothing changed, when
  // it cannot (the value would leave 16 bits).
  virtual bool Adjust(uint16_t left, uint16_t right, int delta) = 0;
};

// The GPOS kern feature as a kerning model holds it: GPOS is written from the model, GSUB
// and GDEF are the font's. A change goes to the glyph pair that decides the pair, else to a
// glyph pair added over the class pair or to a new one.
class TGposLineKerning : public TKerningLineSource {
public:
  // gpos: the table the model was read from (empty for none).
  TGposLineKerning(const TFTfont& font, TGposKerning& kerning, std::vector<uint8_t> gpos);
  std::string Prepare() override;
  const std::vector<uint8_t>* LayoutTable(const std::string& tag) const override;
  int KerningOf(uint16_t left, uint16_t right) const override;
  bool Adjust(uint16_t left, uint16_t right, int delta) override;

private:
  const TFTfont& FFont;
  TGposKerning& FKerning;
  std::vector<uint8_t> FGposRead;
  std::vector<uint8_t> FGposNow;
};

// The legacy kern table, for a font that kerns there only: the table is edited and shaped
// with, beside the font's GPOS (without a kern feature, so shapers apply the kern table),
// GSUB and GDEF. A change goes to the pair in the last subtable that holds it, or adds it to
// the last subtable.
class TKernTableLineKerning : public TKerningLineSource {
public:
  // Edits a copy of the table, apart from the font.
  TKernTableLineKerning(const TFTfont& font, TFTkern kern);
  // Edits the font's own kern table in place: whichever table the font holds at the time of
  // each call (none: nothing is kerned and no change can be made).
  explicit TKernTableLineKerning(TFTfont& font);
  // The table edited; null when it is the font's own and the font has none.
  const TFTkern* Kern() const;
  std::string Prepare() override;
  const std::vector<uint8_t>* LayoutTable(const std::string& tag) const override;
  int KerningOf(uint16_t left, uint16_t right) const override;
  bool Adjust(uint16_t left, uint16_t right, int delta) override;

private:
  const TFTfont& FFont;
  TFTfont* FOwner = nullptr;  // set when the font's own table is edited
  TFTkern FCopy;
  std::vector<uint8_t> FBytes;
};

class TKerningLine : public QWidget {
  Q_OBJECT
public:
  // The font lends glyph outlines, advances and mappings; source the kerning and the layout
  // tables. Both must outlive the line (or be detached with SetSource(nullptr)).
  TKerningLine(const TFTfont& font, TKerningLineSource* source, QWidget* parent = nullptr);
  ~TKerningLine() override;
  // Another source (nullptr: none; the line shows nothing until it gets one).
  void SetSource(TKerningLineSource* source);

  void SetText(const QString& text);
  QString Text() const { return FText; }
  // Shapes the text again from the source (after an edit made elsewhere).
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
  // Why the line cannot shape ("" when it can): what the source's Prepare said, as a GPOS
  // that cannot be written.
  const QString& Problem() const { return FProblem; }
  // The kerning shown between glyph i - 1 and glyph i of Placed().
  int PairValue(size_t i) const;
  QSize sizeHint() const override { return {600, 110}; }

signals:
  // The kerning changed through the line.
  void KerningEdited();
  // One edit is over: a key press that kerned, or a drag that kerned when it is released.
  void EditFinished();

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
  TKerningLineSource* FSource = nullptr;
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
