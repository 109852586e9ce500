#include "printing/printlayout.h"

#include <algorithm>

#include "base/numeric.h"

namespace cvl {

namespace {

int32_t Round32(double v) { return Checked<int32_t>(Nearest(v)); }

// The cell width the layout gives at point size s, in the same arithmetic as
// ComputePrintLayout (C = dpi x S / 72 / 1.4, W2 = round(2 x C)), as a real number so that
// the huge sizes a search starts from cannot overflow.
double CellWidthAt(int32_t dpi, double s) { return NearestD(2.0 * (dpi * s / 72.0 / 1.4)); }

// True when a cell at size s is no larger than the page, so the layout can be computed.
bool CellWithinPage(int32_t dpi, double s, int32_t pageWidth, int32_t pageHeight) {
  const double w = CellWidthAt(dpi, s);
  return w > 0 && w <= std::max(pageWidth, pageHeight);
}

double ClampPointSize(double s) { return std::clamp(s, MinPrintPointSize, MaxPrintPointSize); }

}  // namespace

TPrintLayout ComputePrintLayout(int32_t dpi, int32_t pageWidth, int32_t pageHeight, double s) {
  TPrintLayout l;
  l.CaptionPointSize = std::min<int32_t>(Round32(s / 5.0) + 1, 16);
  l.CellSize = dpi * s / 72.0 / 1.4;
  l.CellWidth = Round32(2.0 * l.CellSize);
  l.CaptionHeight = Round32(l.CaptionPointSize * dpi / 72.0 * 1.2);
  l.HeaderHeight = Checked<int32_t>(int64_t(Round32(12.0 * dpi / 72.0 * 1.2)) * 2);
  // A cell of width 0 (a printer reporting no resolution) fits nowhere.
  l.Across = l.CellWidth > 0 ? pageWidth / l.CellWidth : 0;
  const int64_t rowHeight = int64_t(l.CellWidth) + l.CaptionHeight;
  l.Down = rowHeight > 0 ? Checked<int32_t>((int64_t(pageHeight) - l.HeaderHeight) / rowHeight) : 0;
  if (l.Across < 0) l.Across = 0;
  if (l.Down < 0) l.Down = 0;
  l.PerPage = Checked<int32_t>(int64_t(l.Across) * l.Down);
  return l;
}

int64_t PrintPageCount(int64_t count, int32_t perPage) {
  if (perPage <= 0) return 0;
  if (count <= 0) return 1;
  return (count - 1) / perPage + 1;
}

TPageSplit SplitIntoPages(int64_t count, int32_t perPage) {
  if (perPage <= 0 || count <= 0) return {};
  return {(count - 1) / perPage, count % perPage};
}

double PointSizeForAcross(int32_t across, int32_t dpi, int32_t pageWidth) {
  if (across < 1 || dpi < 1 || pageWidth < 1) return MinPrintPointSize;
  // S = pageWidth x 100.8 / (2 x dpi x k) makes 2 x C exactly pageWidth / k; k grows from
  // across - 1 until across cells fit or the size falls below the smallest one.
  const double base = pageWidth * 100.8 / (2.0 * dpi);
  double k = across - 1;
  double s = 0;
  do {
    k += 0.001;
    s = base / k;
  } while (s >= MinPrintPointSize &&
           !(CellWithinPage(dpi, s, pageWidth, pageWidth) && pageWidth / int32_t(CellWidthAt(dpi, s)) >= across));
  // One more hundredth keeps the rounded cell width clear of the limit.
  return ClampPointSize(base / (k + 0.01));
}

double PointSizeForDown(int32_t down, int32_t dpi, int32_t pageWidth, int32_t pageHeight) {
  if (down < 1 || dpi < 1 || pageWidth < 1) return MinPrintPointSize;
  // The search runs over the same sizes as the one across (they are derived from the page
  // width) and measures the lines of cells each size gives.
  const double base = pageWidth * 100.8 / (2.0 * dpi);
  double k = (down - 1) / 2;
  double s = 0;
  for (;;) {
    k += 0.001;
    s = base / k;
    if (s < MinPrintPointSize) break;
    if (CellWithinPage(dpi, s, pageWidth, pageHeight) && ComputePrintLayout(dpi, pageWidth, pageHeight, s).Down >= down)
      break;
  }
  return ClampPointSize(s);
}

}  // namespace cvl
