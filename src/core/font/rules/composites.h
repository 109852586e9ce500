#pragma once
// The editing rules of one composite glyph, as the composite-glyph editor applies them: the
// selected component and its working copy, offsets and scales, the quarter turns of the 2x2
// matrix, the component whose metrics the composite takes, adding and removing components,
// and where the metric lines of the preview lie. Every change goes into the glyph record of
// the font it is given at once (the composite editor gives it a draft, which the document
// applies as one undo step on OK), and the glyph's variations follow.
#include <cstdint>
#include <string>

#include "font/tables/glyf.h"

namespace cvl {

class TFTfont;

// What the rotation buttons show for a component. General: a 2x2 matrix that is not one of
// the two quarter turns; no button is checked and the matrix is kept.
enum class TComponentTurn { None, Turn90, Turn270, General };

TComponentTurn TurnOf(const TGlyphComponent& c);
// The user chose a rotation. None on a component with a matrix drops the matrix and sets
// every scale term to 1.0; a quarter turn stores its matrix with both scales 0.
void SetTurn(TGlyphComponent& c, TComponentTurn turn);

// Why a glyph cannot become a component of composite glyph n (a glyph number).
enum class TComponentRefusal {
  None,        // it can
  SourceGlyph, // it is the composite itself
  ContainsSource,  // it contains the composite through other composites
  NotAGlyph,   // the index is outside the font
};
TComponentRefusal CheckNewComponent(const TFTglyf& glyf, int n, uint16_t glyphIndex);

// Where the preview's metric lines lie, in font units of the composite: its origin and its
// advance width's end.
struct TMetricLines {
  double Origin = 0;
  double End = 0;
};

// The device x of a font-unit x in a glyph drawn at pointSize with the origin at offsetX:
// the same mapping the drawing of the glyph uses, so lines drawn there stay on the glyph.
int32_t GlyphPictureX(double fontX, int32_t offsetX, double pointSize, int32_t pixelsPerInch, double unitsPerEm);

class TCompositeEditModel {
public:
  // Glyph number n of the font must be composite.
  TCompositeEditModel(TFTfont& font, int n);

  int GlyphNumber() const { return FN; }
  int Count() const;
  // 1-based position of the selected component, 0 when none.
  int Selected() const { return FSelected; }
  // Selects a component (0 or 1..Count) and reloads the working copy.
  void Select(int position);
  const TGlyphComponent& Working() const { return FWorking; }

  // Each change writes the working copy back into the glyph record and settles the
  // composite's box and metrics. Nothing happens while no component is selected.
  void SetOffset(int16_t dx, int16_t dy);
  // Scales in thousandths (-2000..1999), as the fields show them.
  void SetScale(int xThousandths, int yThousandths);
  void SetTurn(TComponentTurn turn);
  // At most one component carries the flag after a change made here.
  void SetUseMyMetrics(bool on);

  // Appends a component placing glyph index glyphIndex and selects it; the refusal when it
  // cannot be added (nothing changes then).
  TComponentRefusal Add(uint16_t glyphIndex);
  // Removes the selected component; the one before it is selected (the first stays selected
  // when the first went), none when the list is empty.
  bool DeleteSelected();
  // Moves the selected component by delta places (-1 up, +1 down) and keeps it selected;
  // false when it cannot move that far. The mark that the composite's contours overlap
  // stays on the first component.
  bool MoveSelected(int delta);

  // The font's glyph variations follow the component list: a component keeps its deltas
  // through moves, changes and reordering, a new one varies by nothing, a removed one takes
  // its deltas along. "" while that works; otherwise why the variations (gvar) could not be
  // read (they are then left as they were and the edit stands).
  const std::string& VariationsError() const { return FVariationsError; }

  // The glyph whose metrics the composite shows: itself, or the glyph of its last component
  // with use-my-metrics (glyph number).
  int MetricsGlyph() const;
  // The composite's metric lines after its metrics were settled: origin = xMin - lsb,
  // end = origin + advance width.
  TMetricLines MetricLines() const;
  // Box and metrics of the composite from its components (run after every change).
  void Settle();

private:
  void WriteBack();
  // Runs an edit of the component list; origins(count before) tells where each component
  // after it comes from, for the glyph's variations.
  template <class Edit, class Origins>
  bool EditList(Edit&& edit, Origins&& origins);

  TFTfont& FFont;
  int FN;
  int FSelected = 0;
  TGlyphComponent FWorking;
  std::string FVariationsError;
};

}  // namespace cvl
