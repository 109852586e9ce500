#pragma once
// How glyph cells fall on printed pages. The print dialog shows these numbers and the print
// job places its cells with them, so both always agree.
//
// Every value is in the printer's device pixels unless said otherwise. A cell is CellWidth
// wide and CaptionHeight + CellWidth high: a caption band over a square for the glyph.
#include <cstdint>

namespace cvl {

// Point sizes the dialog accepts.
inline constexpr double MinPrintPointSize = 18;
inline constexpr double MaxPrintPointSize = 2048;
inline constexpr double DefaultPrintPointSize = 24;

struct TPrintLayout {
  int32_t CaptionPointSize = 0;  // P: round(S / 5) + 1, at most 16
  double CellSize = 0;           // C: dpi x S / 72 / 1.4, the glyph's point size on the page
  int32_t CellWidth = 0;         // W2: round(2 x C)
  int32_t CaptionHeight = 0;     // H: round(P x dpi / 72 x 1.2)
  int32_t HeaderHeight = 0;      // T: two lines of 12-point text
  int32_t Across = 0;            // A: cells side by side
  int32_t Down = 0;              // D: lines of cells down the page
  int32_t PerPage = 0;           // G: A x D
  bool Fits() const { return Across > 0 && Down > 0; }
  friend bool operator==(const TPrintLayout&, const TPrintLayout&) = default;
};

// The layout for a printer of dpi pixels per inch whose page is pageWidth x pageHeight
// pixels, at point size s. Rounding is to the nearest with ties to even; quotients are
// truncated. Throws ERangeError when a value does not fit 32 bits.
TPrintLayout ComputePrintLayout(int32_t dpi, int32_t pageWidth, int32_t pageHeight, double s);

// Pages needed for count glyphs at perPage a page: (count - 1) div perPage + 1; one page
// (holding only the header) for no glyph; 0 when not even one cell fits.
int64_t PrintPageCount(int64_t count, int32_t perPage);

// How count glyphs split into pages: Full pages of PerPage glyphs, then one last page of
// Rest glyphs (Rest 0: the last full page is the last page). Full counts every page before
// the last, so Full + 1 pages are printed in all.
struct TPageSplit {
  int64_t Full = 0;  // F: (count - 1) div perPage
  int64_t Rest = 0;  // R: count mod perPage
};
TPageSplit SplitIntoPages(int64_t count, int32_t perPage);

// The point size at which at least `across` cells stand side by side on the page: the size
// is lowered in small steps from the one that gives a cell of exactly pageWidth / across,
// then a little more so that rounding cannot take a cell back. The result is kept within
// MinPrintPointSize..MaxPrintPointSize.
double PointSizeForAcross(int32_t across, int32_t dpi, int32_t pageWidth);
// The same for at least `down` lines of cells down the page.
double PointSizeForDown(int32_t down, int32_t dpi, int32_t pageWidth, int32_t pageHeight);

}  // namespace cvl
