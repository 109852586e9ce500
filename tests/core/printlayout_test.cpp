// Page layout of printed glyph sheets: cell sizes, cells per page, page splits and the
// point-size searches behind the dialog's "Rows" and "Columns" fields.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "printing/printlayout.h"

using namespace cvl;

namespace {

struct TLayoutCase {
  const char* What;
  int32_t Dpi, PageWidth, PageHeight;
  double S;
  TPrintLayout Expected;  // CellSize is checked separately
};

TEST(PrintLayout, ValuesFollowTheArithmeticTable) {
  // Each line worked out by hand: P = round(S/5)+1 capped at 16, C = dpi*S/72/1.4,
  // W2 = round(2C), H = round(P*dpi/72*1.2), T = round(12*dpi/72*1.2)*2, A = width div W2,
  // D = (height - T) div (W2 + H), G = A*D.
  const TLayoutCase cases[] = {
      {"300 dpi letter at 24 pt", 300, 2400, 3300, 24, {6, 0, 143, 30, 120, 16, 18, 288}},
      {"caption size capped at 16", 300, 2400, 3300, 100, {16, 0, 595, 80, 120, 4, 4, 16}},
      {"half rounds to even (22.5/5 = 4.5 -> 4)", 300, 2400, 3300, 22.5, {5, 0, 134, 25, 120, 17, 20, 340}},
      {"600 dpi A4 printable area at 18 pt", 600, 4760, 6814, 18, {5, 0, 214, 50, 240, 22, 24, 528}},
      {"72 dpi: 2C = 25.71 rounds up, T = round(14.4) x 2", 72, 595, 842, 18, {5, 0, 26, 6, 28, 22, 25, 550}},
      {"one cell exactly as wide as the page", 300, 143, 3300, 24, {6, 0, 143, 30, 120, 1, 18, 18}},
      {"glyph wider than the page", 300, 2400, 3300, 2048, {16, 0, 12190, 80, 120, 0, 0, 0}},
      {"page shorter than the header", 300, 2400, 100, 24, {6, 0, 143, 30, 120, 16, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TPrintLayout l = ComputePrintLayout(c.Dpi, c.PageWidth, c.PageHeight, c.S);
    EXPECT_NEAR(l.CellSize, c.Dpi * c.S / 72.0 / 1.4, 1e-9);
    l.CellSize = 0;
    EXPECT_EQ(l, c.Expected);
    EXPECT_EQ(l.Fits(), c.Expected.Across > 0 && c.Expected.Down > 0);
  }
  EXPECT_NEAR(ComputePrintLayout(300, 2400, 3300, 24).CellSize, 71.43, 0.005);
}

TEST(PrintLayout, HugeResolutionIsARangeErrorNotAWrap) {
  EXPECT_THROW(ComputePrintLayout(2000000000, 2400, 3300, 2048), ERangeError);
}

TEST(PrintLayout, PagesAndTheirSplit) {
  struct TSplitCase {
    int64_t Count;
    int32_t PerPage;
    int64_t Pages, Full, Rest;
  } cases[] = {
      {1, 12, 1, 0, 1},     {12, 12, 1, 0, 0},  {13, 12, 2, 1, 1},
      {24, 12, 2, 1, 0},    {25, 12, 3, 2, 1},  {1000, 288, 4, 3, 136},
      {100, 288, 1, 0, 100}, {1, 1, 1, 0, 0},   {2, 1, 2, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Count) + " glyphs at " + std::to_string(c.PerPage) + " a page");
    EXPECT_EQ(PrintPageCount(c.Count, c.PerPage), c.Pages);
    const TPageSplit s = SplitIntoPages(c.Count, c.PerPage);
    EXPECT_EQ(s.Full, c.Full);
    EXPECT_EQ(s.Rest, c.Rest);
    // Full pages of G, then the last one: together exactly the glyphs.
    EXPECT_EQ(s.Full * c.PerPage + (s.Rest ? s.Rest : c.PerPage), c.Count);
  }
  EXPECT_EQ(PrintPageCount(10, 0), 0);  // nothing fits: nothing to print
  EXPECT_EQ(PrintPageCount(0, 12), 1);  // the header alone
}

struct TPageCase {
  const char* What;
  int32_t Dpi, PageWidth, PageHeight;
};
const TPageCase Pages[] = {
    {"300 dpi letter", 300, 2400, 3300},
    {"600 dpi A4", 600, 4760, 6814},
    {"1200 dpi A4 (PDF)", 1200, 9921, 14031},
    {"72 dpi landscape", 72, 842, 595},
};

TEST(PrintLayout, PointSizeForAcrossGivesTheWantedCellsAcross) {
  for (const auto& p : Pages) {
    SCOPED_TRACE(p.What);
    const int32_t most = ComputePrintLayout(p.Dpi, p.PageWidth, p.PageHeight, MinPrintPointSize).Across;
    ASSERT_GT(most, 1);
    for (int32_t n = 1; n <= most; ++n) {
      SCOPED_TRACE(n);
      const double s = PointSizeForAcross(n, p.Dpi, p.PageWidth);
      EXPECT_GE(s, MinPrintPointSize);
      EXPECT_LE(s, MaxPrintPointSize);
      const int32_t across = ComputePrintLayout(p.Dpi, p.PageWidth, p.PageHeight, s).Across;
      EXPECT_GE(across, n);
      // The size is the largest that gives n cells, not one that gives many more.
      if (s > MinPrintPointSize) {
        EXPECT_EQ(across, n);
      }
    }
  }
}

TEST(PrintLayout, PointSizeForAcrossStaysWithinTheFieldsRange) {
  // The extra hundredth step after the search could take the size below the smallest one.
  for (const auto& p : Pages) {
    SCOPED_TRACE(p.What);
    const int32_t most = ComputePrintLayout(p.Dpi, p.PageWidth, p.PageHeight, MinPrintPointSize).Across;
    EXPECT_GE(PointSizeForAcross(most + 50, p.Dpi, p.PageWidth), MinPrintPointSize);
  }
  EXPECT_EQ(PointSizeForAcross(0, 300, 2400), MinPrintPointSize);
}

TEST(PrintLayout, PointSizeForDownGivesTheWantedLines) {
  for (const auto& p : Pages) {
    SCOPED_TRACE(p.What);
    const int32_t most = ComputePrintLayout(p.Dpi, p.PageWidth, p.PageHeight, MinPrintPointSize).Down;
    ASSERT_GT(most, 1);
    for (int32_t m = 1; m <= most; ++m) {
      SCOPED_TRACE(m);
      const double s = PointSizeForDown(m, p.Dpi, p.PageWidth, p.PageHeight);
      EXPECT_GE(s, MinPrintPointSize);
      EXPECT_GE(ComputePrintLayout(p.Dpi, p.PageWidth, p.PageHeight, s).Down, m);
    }
  }
}

}  // namespace
