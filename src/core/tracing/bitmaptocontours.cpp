#include "tracing/bitmaptocontours.h"

#include "base/numeric.h"

#include "tracing/splinefit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace cvl {

using tracing::TScreenTrueTypePoint;
using tracing::TScreenTrueTypePointList;

// ---- Small types ------------------------------------------------------------------------

TTraceImage::TTraceImage(int32_t width, int32_t height, uint32_t fill)
    : Width(std::max(width, 0)), Height(std::max(height, 0)),
      Pixels(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)), fill) {}

bool tracing::TScreenTrueTypePointList::Add(TScreenTrueTypePoint p) {
  if (!FPoints.empty() && FPoints.back().X == p.X && FPoints.back().Y == p.Y) return false;
  FPoints.push_back(p);
  return true;
}

void tracing::TScreenTrueTypePointList::Delete(int index) { FPoints.erase(FPoints.begin() + static_cast<ptrdiff_t>(Wrap(index))); }

size_t tracing::TScreenTrueTypePointList::Wrap(int index) const {
  const int n = Count();
  int i = index;
  if (i < 0) i += n;
  else if (i >= n) i -= n;
  if (i < 0 || i >= n) throw ERangeError("point index " + std::to_string(index) + " outside a list of " + std::to_string(n));
  return static_cast<size_t>(i);
}

TScreenTrueTypePointList& TContourList::Add(TScreenTrueTypePointList list) {
  FItems.push_back(std::move(list));
  return FItems.back();
}

void TContourList::Delete(int index) {
  if (index < 0 || index >= Count()) throw ERangeError("contour index outside the list");
  FItems.erase(FItems.begin() + index);
}

TTraceBox TContourList::BoundingBox() const {
  TTraceBox box;
  for (const auto& list : FItems)
    for (const auto& p : list.Points()) {
      if (box.Empty) {
        box = {p.X, p.Y, p.X, p.Y, false};
      } else {
        box.Left = std::min(box.Left, p.X);
        box.Right = std::max(box.Right, p.X);
        box.Top = std::min(box.Top, p.Y);
        box.Bottom = std::max(box.Bottom, p.Y);
      }
    }
  return box;
}

TDynamicArray::TDynamicArray(int32_t width, int32_t height)
    : FWidth(std::max(width, 0)), FHeight(std::max(height, 0)),
      FCells(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight), 0u) {}

TCellBits::TCellBits(int32_t width, int32_t height)
    : FWidth(std::max(width, 0)), FHeight(std::max(height, 0)), FStride((FWidth + 63) / 64),
      FLastMask(FWidth % 64 == 0 ? ~uint64_t(0) : (uint64_t(1) << (FWidth % 64)) - 1) {
  Plane(PlaneSet);
}

void TCellBits::Set(int32_t col, int32_t row, bool set) {
  const size_t i = Index(col, row);
  const uint64_t bit = uint64_t(1) << (col & 63);
  if (set) FPlanes[PlaneSet][i] |= bit;
  else FPlanes[PlaneSet][i] &= ~bit;
}

bool TCellBits::Test(TPlane plane, int32_t col, int32_t row) const {
  const size_t i = Index(col, row);
  return FPlanes[plane] && ((FPlanes[plane][i] >> (col & 63)) & 1u) != 0;
}

uint64_t* TCellBits::Plane(TPlane plane) {
  if (!FPlanes[plane]) FPlanes[plane] = std::make_unique<uint64_t[]>(static_cast<size_t>(FStride) * static_cast<size_t>(FHeight));
  return FPlanes[plane].get();
}

uint64_t* TCellBits::PlaneToFill(TPlane plane) {
  if (!FPlanes[plane]) FPlanes[plane].reset(new uint64_t[static_cast<size_t>(FStride) * static_cast<size_t>(FHeight)]);
  return FPlanes[plane].get();
}

void TCellBits::DropMarks() {
  for (int p = PlaneSet + 1; p < PlaneCount; ++p) FPlanes[p].reset();
}

TTraceParameters TTraceParameters::ForPastedBitmap() {
  TTraceParameters p;
  p.Threshold = 63;
  p.NegativeImage = false;
  p.FilterPasses = 0;
  p.IncludeDiagonals = true;
  p.RemoveKnees = true;
  p.MinimumPoints = 6;
  p.MaxErrorDistance = 2;
  p.MaxQuadraticError = 2;
  p.MaxAttempts = 50;
  p.MaxAngleDifference = 5;
  p.BoundToContours = true;
  p.Anchor = 6;
  p.OffsetX = 0;
  p.OffsetY = 0;
  p.Multiplier = 4;
  return p;
}

TTraceParameters TTraceParameters::ImportDialogDefaults() {
  TTraceParameters p = ForPastedBitmap();
  p.Threshold = 255 - 63;
  p.MaxErrorDistance = NearestD(2.0);
  p.MaxQuadraticError = NearestD(0.75);
  return p;
}

// ---- Reporting ----------------------------------------------------------------------------

bool TBitmapToContours::Report(const char* text, int position) {
  if (Terminated()) return false;
  FLastText = text;
  FLastPosition = position;
  if (OnProgress) OnProgress(FLastText, position);
  return !Terminated();
}

// ---- Stage 1 to 3: the cell grid ----------------------------------------------------------

void TBitmapToContours::AnalyzeImage(TDynamicArray& cells) const {
  // v = sqrt((r^2 + g^2 + b^2) / 3) <= T, compared exactly as r^2 + g^2 + b^2 <= 3 T^2.
  const int64_t limit = 3 * static_cast<int64_t>(Params.Threshold) * Params.Threshold;
  const TTraceImage& src = *Source;
  const int32_t w = src.Width, h = src.Height;
  uint32_t* out = cells.Data();
  const uint32_t yes = Params.NegativeImage ? 0u : CellSet, no = Params.NegativeImage ? CellSet : 0u;
  // The picture is stored row after row and the grid column after column: bands of columns
  // keep both sides of the copy in the cache.
  constexpr int32_t band = 64;
  for (int32_t x0 = 0; x0 < w; x0 += band) {
    const int32_t x1 = std::min(w, x0 + band);
    for (int32_t y = 0; y < h; ++y) {
      const uint32_t* row = &src.Pixels[static_cast<size_t>(y) * w];
      // Pictures are mostly runs of one colour: the last colour's answer is kept.
      uint32_t lastRgb = row[x0] ^ 1u, lastCell = 0;
      for (int32_t x = x0; x < x1; ++x) {
        const uint32_t rgb = row[x] & 0xFFFFFFu;
        if (rgb != lastRgb) {
          const int64_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
          lastRgb = rgb;
          lastCell = r * r + g * g + b * b <= limit ? yes : no;
        }
        out[static_cast<size_t>(x) * h + y] = lastCell;
      }
    }
  }
}

void TBitmapToContours::AddBorders(TDynamicArray& cells) {
  const int32_t w = cells.Width(), h = cells.Height();
  for (int32_t x = 0; x < w; ++x) {
    cells.Set(x, 0, 0);
    cells.Set(x, h - 1, 0);
  }
  for (int32_t y = 0; y < h; ++y) {
    cells.Set(0, y, 0);
    cells.Set(w - 1, y, 0);
  }
}

void TBitmapToContours::ErodeOrDilate(TDynamicArray& cells, int32_t passes) {
  const int32_t w = cells.Width(), h = cells.Height();
  const bool grow = passes > 0;
  const int64_t count = passes < 0 ? -static_cast<int64_t>(passes) : passes;
  if (count == 0) return;
  std::vector<uint8_t> next(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int64_t pass = 0; pass < count; ++pass) {
    for (int32_t x = 0; x < w; ++x)
      for (int32_t y = 0; y < h; ++y) {
        // Grow: set when any neighbour inside is set (set cells stay set). Shrink: set
        // exactly when no neighbour inside is unset, whatever the cell itself holds.
        bool anySet = false, anyUnset = false;
        for (int dx = -1; dx <= 1; ++dx)
          for (int dy = -1; dy <= 1; ++dy) {
            if ((dx == 0 && dy == 0) || !cells.Inside(x + dx, y + dy)) continue;
            if (cells.IsSet(x + dx, y + dy)) anySet = true;
            else anyUnset = true;
          }
        const bool set = grow ? (cells.IsSet(x, y) || anySet) : !anyUnset;
        next[static_cast<size_t>(x) * h + y] = set ? 1 : 0;
      }
    for (int32_t x = 0; x < w; ++x)
      for (int32_t y = 0; y < h; ++y) cells.Set(x, y, next[static_cast<size_t>(x) * h + y]);
  }
}

// ---- Stage 4: corners ---------------------------------------------------------------------

void TBitmapToContours::MarkCorners(TDynamicArray& cells, bool includeDiagonals) {
  const int32_t w = cells.Width(), h = cells.Height();
  // A neighbour counts as unset when it lies inside and is 0; outside counts as set.
  auto unset = [&](int32_t x, int32_t y) { return cells.Inside(x, y) && cells.Get(x, y) == 0; };
  auto mark = [includeDiagonals](bool u, bool d, bool l, bool r, bool ul, bool ur, bool lr, bool ll) {
    uint32_t v = CellSet;
    if (ul || l || u) v |= CornerUL;
    if (u || ur || r) v |= CornerUR;
    if (r || lr || d) v |= CornerLR;
    if (ll || d || l) v |= CornerLL;
    if (includeDiagonals) {
      if (u && l && !ul) v |= KneeUL;
      if (u && r && !ur) v |= KneeUR;
      if (r && d && !lr) v |= KneeLR;
      if (l && d && !ll) v |= KneeLL;
    }
    return v;
  };
  // Only zero and non-zero matter to the neighbour tests, so the cells are visited in the
  // grid's own order (column after column), which gives the same marks as a row scan.
  uint32_t* c = cells.Data();
  auto slow = [&](int32_t x, int32_t y) {
    uint32_t& cell = c[static_cast<size_t>(x) * h + y];
    if (cell == 0) return;
    cell = mark(unset(x, y - 1), unset(x, y + 1), unset(x - 1, y), unset(x + 1, y), unset(x - 1, y - 1), unset(x + 1, y - 1),
                unset(x + 1, y + 1), unset(x - 1, y + 1));
  };
  for (int32_t x = 0; x < w; ++x) {
    if (x == 0 || x == w - 1 || h < 3) {
      for (int32_t y = 0; y < h; ++y) slow(x, y);
      continue;
    }
    slow(x, 0);
    // Inside the grid a window of three rows slides down the column and its neighbours:
    // each step reads one new cell of each. Marked cells stay non-zero, so the left column,
    // already marked, and the cells above still tell set from unset.
    uint32_t* col = c + static_cast<size_t>(x) * h;
    const uint32_t* left = col - h;
    const uint32_t* right = col + h;
    bool lu = left[0] == 0, cu = col[0] == 0, ru = right[0] == 0;
    bool lm = left[1] == 0, cm = col[1] == 0, rm = right[1] == 0;
    for (int32_t y = 1; y < h - 1; ++y) {
      const bool ld = left[y + 1] == 0, cd = col[y + 1] == 0, rd = right[y + 1] == 0;
      if (!cm) col[y] = (lu | cu | ru | lm | rm | ld | cd | rd) ? mark(cu, cd, lm, rm, lu, ru, rd, ld) : CellSet;
      lu = lm;
      cu = cm;
      ru = rm;
      lm = ld;
      cm = cd;
      rm = rd;
    }
    slow(x, h - 1);
  }
}

// ---- Stages 1 to 4 on the packed grid ------------------------------------------------------

namespace {

// Sets the bits from..to - 1 of a row.
void SetBits(uint64_t* row, int32_t from, int32_t to) {
  while (from < to) {
    const int32_t word = from >> 6, bit = from & 63;
    const int32_t count = std::min(64 - bit, to - from);
    row[word] |= (count == 64 ? ~uint64_t(0) : ((uint64_t(1) << count) - 1)) << bit;
    from += count;
  }
}

// Word i of a row seen from one column to the right: bit x holds the cell of column x - 1
// (0 left of the first column).
inline uint64_t FromLeft(const uint64_t* row, int32_t i) { return (row[i] << 1) | (i > 0 ? row[i - 1] >> 63 : 0); }
// Bit x holds the cell of column x + 1 (the row's bits past its last column are 0).
inline uint64_t FromRight(const uint64_t* row, int32_t i, int32_t stride) {
  return (row[i] >> 1) | (i + 1 < stride ? row[i + 1] << 63 : 0);
}

}  // namespace

void TBitmapToContours::AnalyzeImage(TCellBits& cells) const {
  const int64_t limit = 3 * static_cast<int64_t>(Params.Threshold) * Params.Threshold;
  const TTraceImage& src = *Source;
  const int32_t w = src.Width, h = src.Height, stride = cells.Stride();
  uint64_t* set = cells.Plane(TCellBits::PlaneSet);
  std::fill(set, set + static_cast<size_t>(stride) * h, 0);
  const bool negative = Params.NegativeImage;
  constexpr uint64_t pairMask = 0x00FFFFFF00FFFFFFull;
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = &src.Pixels[static_cast<size_t>(y) * w];
    uint64_t* out = set + static_cast<size_t>(y) * stride;
    // Pictures are mostly runs of one colour: each run is judged once and skipped over four
    // pixels at a time.
    int32_t x = 0;
    while (x < w) {
      const uint32_t rgb = row[x] & 0xFFFFFFu;
      const int64_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
      const bool cell = (r * r + g * g + b * b <= limit) != negative;
      const uint64_t pair = rgb | (static_cast<uint64_t>(rgb) << 32);
      int32_t end = x + 1;
      while (end + 4 <= w) {
        uint64_t p0, p1;
        std::memcpy(&p0, row + end, 8);
        std::memcpy(&p1, row + end + 2, 8);
        if (((p0 ^ pair) | (p1 ^ pair)) & pairMask) break;
        end += 4;
      }
      while (end < w && (row[end] & 0xFFFFFFu) == rgb) ++end;
      if (cell) SetBits(out, x, end);
      x = end;
    }
  }
}

void TBitmapToContours::AddBorders(TCellBits& cells) {
  const int32_t w = cells.Width(), h = cells.Height(), stride = cells.Stride();
  if (w == 0 || h == 0) return;
  uint64_t* set = cells.Plane(TCellBits::PlaneSet);
  std::fill(set, set + stride, 0);
  std::fill(set + static_cast<size_t>(h - 1) * stride, set + static_cast<size_t>(h) * stride, 0);
  const uint64_t first = ~uint64_t(1), last = ~(uint64_t(1) << ((w - 1) & 63));
  for (int32_t y = 0; y < h; ++y) {
    uint64_t* row = set + static_cast<size_t>(y) * stride;
    row[0] &= first;
    row[(w - 1) >> 6] &= last;
  }
}

void TBitmapToContours::ErodeOrDilate(TCellBits& cells, int32_t passes) {
  const int32_t w = cells.Width(), h = cells.Height(), stride = cells.Stride();
  const bool grow = passes > 0;
  const int64_t count = passes < 0 ? -static_cast<int64_t>(passes) : passes;
  if (count == 0 || w == 0 || h == 0) return;
  uint64_t* set = cells.Plane(TCellBits::PlaneSet);
  const size_t words = static_cast<size_t>(stride) * h;
  const uint64_t lastMask = cells.LastWordMask();
  // A grow pass sets every cell with a set neighbour (or set itself); a shrink pass sets the
  // cells without an unset neighbour inside the grid. Both come down to the cells next to a
  // marked cell: the set ones for growing, the unset ones for shrinking. Outside the grid
  // nothing is marked, so it counts neither as set nor as unset.
  std::vector<uint64_t> marked(words), next(words);
  const std::vector<uint64_t> none(static_cast<size_t>(stride), 0);
  for (int64_t pass = 0; pass < count; ++pass) {
    for (size_t i = 0; i < words; ++i) marked[i] = grow ? set[i] : ~set[i];
    for (int32_t y = 0; y < h; ++y) marked[static_cast<size_t>(y) * stride + stride - 1] &= lastMask;
    for (int32_t y = 0; y < h; ++y) {
      const uint64_t* up = y > 0 ? &marked[static_cast<size_t>(y - 1) * stride] : none.data();
      const uint64_t* mid = &marked[static_cast<size_t>(y) * stride];
      const uint64_t* down = y + 1 < h ? &marked[static_cast<size_t>(y + 1) * stride] : none.data();
      uint64_t* out = &next[static_cast<size_t>(y) * stride];
      for (int32_t i = 0; i < stride; ++i) {
        const uint64_t near = FromLeft(up, i) | up[i] | FromRight(up, i, stride) | FromLeft(mid, i) |
                              FromRight(mid, i, stride) | FromLeft(down, i) | down[i] | FromRight(down, i, stride);
        out[i] = grow ? (near | mid[i]) : ~near;
      }
      out[stride - 1] &= lastMask;
    }
    std::copy(next.begin(), next.end(), set);
  }
}

void TBitmapToContours::MarkCorners(TCellBits& cells, bool includeDiagonals) {
  const int32_t w = cells.Width(), h = cells.Height(), stride = cells.Stride();
  cells.DropMarks();
  if (w == 0 || h == 0) return;
  const uint64_t* set = cells.Plane(TCellBits::PlaneSet);
  // Every word of the mark planes is written below.
  uint64_t* cLL = cells.PlaneToFill(TCellBits::PlaneLL);
  uint64_t* cLR = cells.PlaneToFill(TCellBits::PlaneLR);
  uint64_t* cUR = cells.PlaneToFill(TCellBits::PlaneUR);
  uint64_t* cUL = cells.PlaneToFill(TCellBits::PlaneUL);
  uint64_t *kLL = nullptr, *kLR = nullptr, *kUR = nullptr, *kUL = nullptr;
  if (includeDiagonals) {
    kLL = cells.PlaneToFill(TCellBits::PlaneKneeLL);
    kLR = cells.PlaneToFill(TCellBits::PlaneKneeLR);
    kUR = cells.PlaneToFill(TCellBits::PlaneKneeUR);
    kUL = cells.PlaneToFill(TCellBits::PlaneKneeUL);
  }
  const uint64_t lastMask = cells.LastWordMask();
  // The unset cells inside the grid, three rows at a time; outside the grid nothing is unset.
  std::vector<uint64_t> rows[3];
  for (auto& r : rows) r.assign(static_cast<size_t>(stride), 0);
  auto load = [&](std::vector<uint64_t>& r, int32_t y) {
    if (y < 0 || y >= h) {
      std::fill(r.begin(), r.end(), 0);
      return;
    }
    const uint64_t* s = set + static_cast<size_t>(y) * stride;
    for (int32_t i = 0; i < stride; ++i) r[i] = ~s[i];
    r[stride - 1] &= lastMask;
  };
  load(rows[0], -1);
  load(rows[1], 0);
  for (int32_t y = 0; y < h; ++y) {
    load(rows[2], y + 1);
    const uint64_t* up = rows[0].data();
    const uint64_t* mid = rows[1].data();
    const uint64_t* down = rows[2].data();
    const size_t base = static_cast<size_t>(y) * stride;
    for (int32_t i = 0; i < stride; ++i) {
      const uint64_t s = set[base + i];
      if (s == 0) {
        cUL[base + i] = cUR[base + i] = cLR[base + i] = cLL[base + i] = 0;
        if (includeDiagonals) kUL[base + i] = kUR[base + i] = kLR[base + i] = kLL[base + i] = 0;
        continue;
      }
      const uint64_t u = up[i], d = down[i], l = FromLeft(mid, i), r = FromRight(mid, i, stride);
      const uint64_t ul = FromLeft(up, i), ur = FromRight(up, i, stride), ll = FromLeft(down, i),
                     lr = FromRight(down, i, stride);
      cUL[base + i] = s & (ul | l | u);
      cUR[base + i] = s & (u | ur | r);
      cLR[base + i] = s & (r | lr | d);
      cLL[base + i] = s & (ll | d | l);
      if (includeDiagonals) {
        kUL[base + i] = s & u & l & ~ul;
        kUR[base + i] = s & u & r & ~ur;
        kLR[base + i] = s & r & d & ~lr;
        kLL[base + i] = s & l & d & ~ll;
      }
    }
    std::swap(rows[0], rows[1]);
    std::swap(rows[1], rows[2]);
  }
}

// ---- Stage 5: the boundary walk -----------------------------------------------------------

namespace {

enum TCorner { LL = 0, LR = 1, UR = 2, UL = 3 };
enum TDir { DirLeft = 0, DirRight = 1, DirDown = 2, DirUp = 3, DirKnee = 4 };
enum TCheck { Plain, Diagonal, EdgeRight, EdgeBottom };

constexpr uint32_t CornerBit[4] = {CornerLL, CornerLR, CornerUR, CornerUL};
constexpr uint32_t KneeBit[4] = {KneeLL, KneeLR, KneeUR, KneeUL};
// After a knee at a corner the walk goes on in this direction.
constexpr TDir AfterKnee[4] = {DirUp, DirLeft, DirDown, DirRight};

struct TCandidate {
  int8_t Dx, Dy;  // the pixel relative to P
  TCorner Corner;
  TDir Dir;       // ignored for Diagonal (the move is a knee)
  TCheck Check;
};

// Candidates for (corner, direction), tried in order.
constexpr TCandidate Moves[4][4][4] = {
    // LL
    {
        /* left  */ {{0, 0, UL, DirUp, Plain}, {-1, 0, LR, DirLeft, Plain}, {-1, 1, UR, DirKnee, Diagonal}, {0, 1, UL, DirDown, Plain}},
        /* right */ {{-1, 1, UR, DirKnee, Diagonal}, {0, 1, UL, DirDown, Plain}, {0, 0, LR, DirRight, Plain}, {0, 0, UL, DirUp, Plain}},
        /* down  */ {{-1, 0, LR, DirLeft, Plain}, {-1, 1, UR, DirKnee, Diagonal}, {0, 1, UL, DirDown, Plain}, {0, 0, LR, DirRight, Plain}},
        /* up    */ {{0, 0, LR, DirRight, EdgeBottom}, {0, 0, UL, DirUp, Plain}, {-1, 0, LR, DirLeft, Plain}, {-1, 1, UR, DirKnee, Diagonal}},
    },
    // LR
    {
        /* left  */ {{0, 0, UR, DirUp, EdgeRight}, {0, 0, LL, DirLeft, Plain}, {0, 1, UR, DirDown, Plain}, {1, 1, UL, DirKnee, Diagonal}},
        /* right */ {{0, 1, UR, DirDown, Plain}, {1, 1, UL, DirKnee, Diagonal}, {1, 0, LL, DirRight, Plain}, {0, 0, UR, DirUp, Plain}},
        /* down  */ {{0, 0, LL, DirLeft, Plain}, {0, 1, UR, DirDown, Plain}, {1, 1, UL, DirKnee, Diagonal}, {1, 0, LL, DirRight, Plain}},
        /* up    */ {{1, 1, UL, DirKnee, Diagonal}, {1, 0, LL, DirRight, Plain}, {0, 0, UR, DirUp, EdgeRight}, {0, 0, LL, DirLeft, Plain}},
    },
    // UR
    {
        /* left  */ {{1, -1, LL, DirKnee, Diagonal}, {0, -1, LR, DirUp, Plain}, {0, 0, UL, DirLeft, Plain}, {0, 0, LR, DirDown, EdgeRight}},
        /* right */ {{0, 0, LR, DirDown, Plain}, {1, 0, UL, DirRight, Plain}, {1, -1, LL, DirKnee, Diagonal}, {0, -1, LR, DirUp, Plain}},
        /* down  */ {{0, 0, UL, DirLeft, Plain}, {0, 0, LR, DirDown, Plain}, {1, 0, UL, DirRight, Plain}, {1, -1, LL, DirKnee, Diagonal}},
        /* up    */ {{1, 0, UL, DirRight, Plain}, {1, -1, LL, DirKnee, Diagonal}, {0, -1, LR, DirUp, Plain}, {0, 0, UL, DirLeft, Plain}},
    },
    // UL
    {
        /* left  */ {{0, -1, LL, DirUp, Plain}, {-1, -1, LR, DirKnee, Diagonal}, {-1, 0, UR, DirLeft, Plain}, {0, 0, LL, DirDown, Plain}},
        /* right */ {{0, 0, LL, DirDown, Plain}, {0, 0, UR, DirRight, Plain}, {0, -1, LL, DirUp, Plain}, {-1, -1, LR, DirKnee, Diagonal}},
        /* down  */ {{-1, -1, LR, DirKnee, Diagonal}, {-1, 0, UR, DirLeft, Plain}, {0, 0, LL, DirDown, Plain}, {0, 0, UR, DirRight, Plain}},
        /* up    */ {{0, 0, UR, DirRight, Plain}, {0, -1, LL, DirUp, Plain}, {-1, -1, LR, DirKnee, Diagonal}, {-1, 0, UR, DirLeft, Plain}},
    },
};

// The corner point of pixel (x, y): the pixel covers (x - 1, y - 1) .. (x, y).
TScreenTrueTypePoint CornerPoint(int32_t x, int32_t y, TCorner c) {
  switch (c) {
    case LL: return {x - 1, y, TracePointNone};
    case LR: return {x, y, TracePointNone};
    case UR: return {x, y - 1, TracePointNone};
    case UL: return {x - 1, y - 1, TracePointNone};
  }
  return {};
}

// The walk reads and clears marks through one of these views of a grid.
class TCellView {
public:
  explicit TCellView(TDynamicArray& cells) : FCells(cells) {}
  int32_t Width() const { return FCells.Width(); }
  int32_t Height() const { return FCells.Height(); }
  bool Inside(int32_t x, int32_t y) const { return FCells.Inside(x, y); }
  bool IsSet(int32_t x, int32_t y) const { return FCells.IsSet(x, y); }
  bool Corner(int32_t x, int32_t y, TCorner c) const { return (FCells.Get(x, y) & CornerBit[c]) != 0; }
  bool Knee(int32_t x, int32_t y, TCorner c) const { return (FCells.Get(x, y) & KneeBit[c]) != 0; }
  // The walk only takes marks that are there, so taking one subtracts its bit.
  void TakeCorner(int32_t x, int32_t y, TCorner c) { FCells.Set(x, y, FCells.Get(x, y) - CornerBit[c]); }
  void TakeKnee(int32_t x, int32_t y, TCorner c) { FCells.Set(x, y, FCells.Get(x, y) - KneeBit[c]); }

private:
  TDynamicArray& FCells;
};

class TBitsView {
public:
  explicit TBitsView(TCellBits& cells)
      : FWidth(cells.Width()), FHeight(cells.Height()), FStride(static_cast<size_t>(cells.Stride())),
        FSet(cells.Plane(TCellBits::PlaneSet)) {
    static constexpr TCellBits::TPlane corners[4] = {TCellBits::PlaneLL, TCellBits::PlaneLR, TCellBits::PlaneUR,
                                                     TCellBits::PlaneUL};
    static constexpr TCellBits::TPlane knees[4] = {TCellBits::PlaneKneeLL, TCellBits::PlaneKneeLR,
                                                   TCellBits::PlaneKneeUR, TCellBits::PlaneKneeUL};
    for (int c = 0; c < 4; ++c) {
      FCorner[c] = cells.Plane(corners[c]);
      // Without the knee planes (no diagonals) nothing is a knee.
      FKnee[c] = cells.HasPlane(knees[c]) ? cells.Plane(knees[c]) : nullptr;
    }
  }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < FWidth && y < FHeight; }
  bool IsSet(int32_t x, int32_t y) const { return Bit(FSet, x, y); }
  bool Corner(int32_t x, int32_t y, TCorner c) const { return Bit(FCorner[c], x, y); }
  bool Knee(int32_t x, int32_t y, TCorner c) const { return FKnee[c] && Bit(FKnee[c], x, y); }
  void TakeCorner(int32_t x, int32_t y, TCorner c) { Clear(FCorner[c], x, y); }
  void TakeKnee(int32_t x, int32_t y, TCorner c) { Clear(FKnee[c], x, y); }

private:
  // Callers keep inside the grid (the walk tests Inside first).
  size_t Word(int32_t x, int32_t y) const { return static_cast<size_t>(y) * FStride + static_cast<size_t>(x >> 6); }
  bool Bit(const uint64_t* plane, int32_t x, int32_t y) const { return ((plane[Word(x, y)] >> (x & 63)) & 1u) != 0; }
  void Clear(uint64_t* plane, int32_t x, int32_t y) { plane[Word(x, y)] &= ~(uint64_t(1) << (x & 63)); }

  int32_t FWidth, FHeight;
  size_t FStride;
  const uint64_t* FSet;
  uint64_t* FCorner[4];
  uint64_t* FKnee[4];
};

template <class TView>
void Walk(TView& cells, bool includeDiagonals, int32_t x, int32_t y, TCorner corner, TDir dir,
          TScreenTrueTypePointList& list) {
  const int32_t lastCol = cells.Width() - 1, lastRow = cells.Height() - 1;
  while (true) {
    list.Add(CornerPoint(x, y, corner));
    if (dir == DirKnee) {
      cells.TakeKnee(x, y, corner);
      dir = AfterKnee[corner];
    } else {
      cells.TakeCorner(x, y, corner);
    }
    bool moved = false;
    for (const TCandidate& m : Moves[corner][dir]) {
      const int32_t nx = x + m.Dx, ny = y + m.Dy;
      if (!cells.Inside(nx, ny)) continue;
      if (m.Check == Diagonal) {
        if (!includeDiagonals || !cells.Knee(nx, ny, m.Corner)) continue;
      } else {
        if (!cells.Corner(nx, ny, m.Corner)) continue;
        if (m.Check == EdgeRight && !(x == lastCol || !cells.IsSet(x + 1, y))) continue;
        if (m.Check == EdgeBottom && !(y == lastRow || !cells.IsSet(x, y + 1))) continue;
      }
      x = nx;
      y = ny;
      corner = m.Corner;
      dir = m.Dir;
      moved = true;
      break;
    }
    if (!moved) return;
  }
}

constexpr TCorner StartOrder[4] = {UL, UR, LR, LL};
constexpr TDir StartDir[4] = {DirRight, DirRight, DirUp, DirRight};

// Walks from every corner mark left at cell (x, y), in the order UL, UR, LR, LL.
template <class TView>
void WalksFrom(TView& view, bool includeDiagonals, int32_t minimumPoints, int32_t x, int32_t y, TContourList& out) {
  for (int k = 0; k < 4; ++k) {
    if (!view.Corner(x, y, StartOrder[k])) continue;
    TScreenTrueTypePointList list;
    Walk(view, includeDiagonals, x, y, StartOrder[k], StartDir[k], list);
    if (list.Count() > 1 && list[0].X == list[-1].X && list[0].Y == list[-1].Y) list.Delete(-1);
    if (list.Count() >= minimumPoints) out.Add(std::move(list));
  }
}

}  // namespace

void TBitmapToContours::TraceContours(TDynamicArray& cells, bool includeDiagonals, int32_t minimumPoints,
                                      TContourList& out) {
  const int32_t w = cells.Width(), h = cells.Height();
  // Only cells on a boundary (above 1) start walks, and walks only ever clear bits: those
  // cells, taken row by row, are all the scan has to visit.
  std::vector<std::pair<int32_t, int32_t>> boundary;
  const uint32_t* c = cells.Data();
  for (int32_t x = 0; x < w; ++x)
    for (int32_t y = 0; y < h; ++y)
      if (c[static_cast<size_t>(x) * h + y] > 1) boundary.push_back({y, x});
  std::sort(boundary.begin(), boundary.end());
  TCellView view(cells);
  for (const auto& [y, x] : boundary) WalksFrom(view, includeDiagonals, minimumPoints, x, y, out);
}

void TBitmapToContours::TraceContours(TCellBits& cells, bool includeDiagonals, int32_t minimumPoints,
                                      TContourList& out) {
  const int32_t h = cells.Height(), stride = cells.Stride();
  if (cells.Width() == 0 || h == 0) return;
  TBitsView view(cells);
  const uint64_t* planes[4] = {cells.Plane(TCellBits::PlaneLL), cells.Plane(TCellBits::PlaneLR),
                               cells.Plane(TCellBits::PlaneUR), cells.Plane(TCellBits::PlaneUL)};
  // Row by row, the cells with a corner mark left: a walk clears marks anywhere, before or
  // after the scan's place, so each word is read again after every cell that started walks.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t i = 0; i < stride; ++i) {
      const size_t word = static_cast<size_t>(y) * stride + i;
      uint64_t from = ~uint64_t(0);
      while (true) {
        const uint64_t marks = (planes[0][word] | planes[1][word] | planes[2][word] | planes[3][word]) & from;
        if (marks == 0) break;
        const int bit = std::countr_zero(marks);
        WalksFrom(view, includeDiagonals, minimumPoints, i * 64 + bit, y, out);
        if (bit == 63) break;
        from = ~uint64_t(0) << (bit + 1);
      }
    }
}

// ---- Stages 6 and 7: pixel-contour clean-up -----------------------------------------------

void TBitmapToContours::RemoveKnees(TContourList& contours) {
  auto knee = [](const TScreenTrueTypePoint& prev, const TScreenTrueTypePoint& p, const TScreenTrueTypePoint& next) {
    const int32_t ax = p.X - prev.X, ay = p.Y - prev.Y, bx = next.X - p.X, by = next.Y - p.Y;
    return (ax == 1 && ay == 0 && bx == 0 && by == 1) || (ax == -1 && ay == 0 && bx == 0 && by == -1) ||
           (ax == 0 && ay == -1 && bx == 1 && by == 0) || (ax == 0 && ay == 1 && bx == -1 && by == 0);
  };
  for (auto& list : contours.Items()) {
    // From the last point down to the first, each judged against the points left after the
    // deletions above it: kept holds the survivors from the top down, and a point's next
    // neighbour is the last survivor (or, for the last point, the first point, still in place).
    std::vector<TScreenTrueTypePoint>& points = list.Points();
    const int n = static_cast<int>(points.size());
    if (n < 3) continue;
    std::vector<TScreenTrueTypePoint> kept;
    kept.reserve(points.size());
    for (int i = n - 1; i >= 0; --i) {
      // Fewer than three points left (the ones below i and the survivors): nothing more goes.
      if (i + 1 + static_cast<int>(kept.size()) < 3) {
        kept.push_back(points[i]);
        continue;
      }
      const TScreenTrueTypePoint& next = i == n - 1 ? points[0] : (kept.empty() ? points[0] : kept.back());
      const TScreenTrueTypePoint& prev = i > 0 ? points[i - 1] : kept.front();
      if (!knee(prev, points[i], next)) kept.push_back(points[i]);
    }
    std::reverse(kept.begin(), kept.end());
    points = std::move(kept);
  }
}

void TBitmapToContours::RemoveSmallContours(TContourList& contours, int32_t minimumPoints) {
  for (int i = contours.Count() - 1; i >= 0; --i)
    if (contours[i].Count() < minimumPoints) contours.Delete(i);
}

// ---- Stage 8: curve fitting ---------------------------------------------------------------

namespace {

// The corners of a closed pixel contour: points where the outline turns sharply, judged
// over a few points back and ahead, each the sharpest of its neighbourhood.
std::vector<int> FindCorners(const TScreenTrueTypePointList& contour) {
  const int n = contour.Count();
  std::vector<int> cuts;
  const int k = 4;  // the corner test looks this many points back and ahead
  if (n < 4 * k) return cuts;
  const std::vector<TScreenTrueTypePoint>& pts = contour.Points();
  std::vector<double> turn(static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    const TScreenTrueTypePoint &p = pts[static_cast<size_t>(i)], &before = pts[static_cast<size_t>((i - k + n) % n)],
                               &after = pts[static_cast<size_t>((i + k) % n)];
    const double ax = p.X - before.X, ay = p.Y - before.Y;
    const double bx = after.X - p.X, by = after.Y - p.Y;
    turn[static_cast<size_t>(i)] = std::fabs(std::atan2(ax * by - ay * bx, ax * bx + ay * by));
  }
  const double sharp = 55.0 * 3.14159265358979323846 / 180.0;
  for (int i = 0; i < n; ++i) {
    const double t = turn[static_cast<size_t>(i)];
    if (t < sharp) continue;
    // The sharpest point of its neighbourhood (the first of equals).
    bool best = true;
    for (int d = -k; d <= k && best; ++d) {
      if (d == 0) continue;
      const double u = turn[static_cast<size_t>((i + d + n) % n)];
      if (u > t || (u == t && d < 0)) best = false;
    }
    if (best) cuts.push_back(i);
  }
  return cuts;
}

}  // namespace

int32_t TBitmapToContours::Subdivision() const { return std::clamp(Params.Multiplier, 1, 1000); }

void TBitmapToContours::FitContours(const TContourList& pixels, TContourList& result) {
  FTotalPoints = 0;
  for (const auto& list : pixels.Items()) FTotalPoints += list.Count();
  FFitted = 0;
  FHighest = 8;
  tracing::TFitLimits limits;
  limits.MaxErrorDistance = Params.MaxErrorDistance;
  limits.MaxQuadraticError = Params.MaxQuadraticError;
  limits.MaxAttempts = Params.MaxAttempts;
  limits.MaxAngleDifference = Params.MaxAngleDifference;
  const double unit = Subdivision();
  std::vector<tracing::TFitPoint> fitted;
  for (int k = 0; k < pixels.Count(); ++k) {
    if (Terminated()) return;
    const TScreenTrueTypePointList& contour = pixels[k];
    const int64_t before = FFitted;
    fitted.clear();
    const bool complete = tracing::FitContourSplines(contour, FindCorners(contour), limits, fitted, [&](double done) {
      if (Terminated()) return false;
      FFitted = before + static_cast<int64_t>(std::llround(done * contour.Count()));
      const int position = static_cast<int>(8 + (85 * FFitted) / std::max<int64_t>(FTotalPoints, 1));
      if (position > FHighest) {
        FHighest = position;
        char text[96];
        std::snprintf(text, sizeof text, "Found %2.0f%s Of The Contour Points",
                      100.0 * static_cast<double>(FFitted) / static_cast<double>(std::max<int64_t>(FTotalPoints, 1)), "%");
        return Report(text, position);
      }
      return true;
    });
    if (!complete || Terminated()) return;
    FFitted = before + contour.Count();
    TScreenTrueTypePointList& out = result.Add();
    for (const auto& p : fitted)
      out.Add({static_cast<int32_t>(NearestD(p.X * unit)), static_cast<int32_t>(NearestD(p.Y * unit)), p.Kind});
    char text[96];
    std::snprintf(text, sizeof text, "Converted %d Contours Out Off %d", k + 1, pixels.Count());
    if (!Report(text, FHighest)) return;
  }
}

// ---- Stages 9 to 12: clean-up of the fitted contours --------------------------------------

namespace {

// The direction of (dx, dy) in degrees 0..360, measured from the +y axis.
double Direction(double dx, double dy) {
  if (dx == 0 && dy == 0) return 0;
  if (dy == 0) return dx > 0 ? 90 : 270;
  double a = std::atan2(dx, dy) * 180.0 / 3.14159265358979323846;
  if (a < 0) a += 360;
  return a;
}

}  // namespace

void TBitmapToContours::RemoveUselessOnCurvePoints(TContourList& contours, double maxAngleDifference) {
  for (auto& list : contours.Items()) {
    if (list.Count() <= 4) continue;
    int i = list.Count() - 1;
    while (i >= 0 && list.Count() >= 5) {
      const auto& prev = list[i - 1];
      const auto& p = list[i];
      const auto& next = list[i + 1];
      if (prev.Kind == TracePointOnCurve && next.Kind == TracePointOnCurve) {
        const double a = Direction(p.X - prev.X, p.Y - prev.Y);
        const double b = Direction(next.X - prev.X, next.Y - prev.Y);
        const double c = Direction(next.X - p.X, next.Y - p.Y);
        if (std::fabs(b - a) < maxAngleDifference && std::fabs(b - c) < maxAngleDifference) {
          // The same index is examined again: it now holds the next point (or, after the
          // last point went, the first one).
          list.Delete(i);
          if (i > list.Count()) i = list.Count() - 1;
          continue;
        }
      }
      --i;
    }
  }
}

void TBitmapToContours::RemoveUselessOffCurvePoints(TContourList& contours, double unit) {
  const double limit = 0.3 * unit * unit;
  for (auto& list : contours.Items()) {
    if (list.Count() <= 4) continue;
    for (int i = list.Count() - 1; i >= 0 && list.Count() >= 3; --i) {
      if (i >= list.Count()) continue;
      const auto& prev = list[i - 1];
      const auto& p = list[i];
      const auto& next = list[i + 1];
      const double mx = (prev.X + next.X) / 2.0 - p.X, my = (prev.Y + next.Y) / 2.0 - p.Y;
      if (mx * mx < limit && my * my < limit) list.Delete(i);
    }
  }
}

void TBitmapToContours::RemoveDoublePoints(TContourList& contours) {
  for (auto& list : contours.Items()) {
    for (int i = list.Count() - 1; i >= 0 && list.Count() >= 2; --i) {
      if (i >= list.Count()) continue;
      auto& p = list[i];
      const auto& before = list[i - 1];
      if (p.X != before.X || p.Y != before.Y) continue;
      if (before.Kind == TracePointOffCurve) {
        if (p.Kind == TracePointOffCurve) p.Kind = TracePointOnCurve;
        list.Delete(i - 1);
        // Deleting the point before index 0 (the last one) leaves index i where it was;
        // deleting one before shifts this point down by one, which the loop's step covers.
      } else {
        list.Delete(i);
      }
    }
  }
}

namespace {

// Twice the signed area of the polygon through the points.
double TwiceArea(const TScreenTrueTypePointList& list) {
  double a = 0;
  const int n = list.Count();
  for (int i = 0; i < n; ++i) {
    const auto& p = list[i];
    const auto& q = list[i + 1 == n ? 0 : i + 1];
    a += static_cast<double>(p.X) * q.Y - static_cast<double>(q.X) * p.Y;
  }
  return a;
}

}  // namespace

void TBitmapToContours::RemoveInvalidContours(TContourList& contours, const TContourList* pixels, int32_t unit) {
  for (int i = contours.Count() - 1; i >= 0; --i) {
    TScreenTrueTypePointList& list = contours[i];
    const bool invalid = list.Count() <= 2;
    if (pixels && i < pixels->Count()) {
      // A shape of 10 pixels or more that the fitting and the clean-up collapsed (too few
      // points, turned round, or less than half its area left) keeps its pixel outline.
      const TScreenTrueTypePointList& pixel = (*pixels)[i];
      TContourList one;
      one.Add(pixel);
      const TTraceBox box = one.BoundingBox();
      if (!box.Empty && std::max(box.Right - box.Left, box.Bottom - box.Top) >= 10) {
        const double pa = TwiceArea(pixel) * unit * unit, ra = invalid ? 0.0 : TwiceArea(list);
        if (invalid || ra * pa <= 0 || std::fabs(ra) < 0.5 * std::fabs(pa)) {
          TScreenTrueTypePointList kept;
          for (auto p : pixel.Points()) {
            p.Kind = TracePointOnCurve;
            p.X *= unit;
            p.Y *= unit;
            kept.Add(p);
          }
          // Points in the middle of a straight run add nothing.
          for (int k = kept.Count() - 1; k >= 0 && kept.Count() > 3; --k) {
            if (k >= kept.Count()) continue;
            const auto &a = kept[k - 1], &b = kept[k], &c = kept[k + 1];
            if (int64_t(b.X - a.X) * (c.Y - b.Y) == int64_t(b.Y - a.Y) * (c.X - b.X)) kept.Delete(k);
          }
          list = std::move(kept);
          continue;
        }
      }
    }
    if (invalid) contours.Delete(i);
  }
}

// ---- Stage 13: glyph coordinates ----------------------------------------------------------

void TBitmapToContours::CalculateGlyphCoordinates(TContourList& contours, const TTraceBox& box) const {
  const int64_t h = Source ? Source->Height : 0, w = Source ? Source->Width : 0;
  int64_t left, top, right, bottom;
  if (Params.BoundToContours) {
    left = box.Left;
    right = box.Right;
    top = h - box.Bottom;
    bottom = h - box.Top;
  } else {
    left = 0;
    top = 0;
    right = w - 1;
    bottom = h - 1;
  }
  const int anchor = std::clamp(Params.Anchor, 0, 8);
  const int64_t ax = anchor % 3 == 0 ? left : anchor % 3 == 1 ? (left + right) / 2 : right;
  const int64_t ay = anchor / 3 == 0 ? bottom : anchor / 3 == 1 ? (bottom + top) / 2 : top;
  auto fit = [](int64_t v) {
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
      throw ERangeError("a traced point lies outside the coordinate range");
    return static_cast<int32_t>(v);
  };
  // The points are in steps of 1/unit pixel; unit is the multiplier itself in the usual
  // cases, so each step is one font unit.
  const int64_t unit = Subdivision();
  for (auto& list : contours.Items()) {
    for (auto& p : list.Points()) {
      const int64_t y = h * unit - p.Y;
      p.X = fit((p.X - ax * unit) * Params.Multiplier / unit + Params.OffsetX);
      p.Y = fit((y - ay * unit) * Params.Multiplier / unit + Params.OffsetY);
    }
    // The walk leaves shapes counter-clockwise once y points up; TrueType wants outer
    // contours clockwise (holes the other way), so every contour is turned round, keeping
    // its first point first.
    if (list.Count() > 2) std::reverse(list.Points().begin() + 1, list.Points().end());
  }
}

// ---- The pipeline -------------------------------------------------------------------------

TTraceImage TBitmapToContours::Preview() {
  if (!Source || Source->IsEmpty()) return {};
  TTraceImage out(Source->Width, Source->Height, 0xFFFFFF);
  TCellBits cells(Source->Width, Source->Height);
  AnalyzeImage(cells);
  Report(tracestage::Analyze, 1);
  AddBorders(cells);
  Report(tracestage::Borders, 2);
  ErodeOrDilate(cells, Params.FilterPasses);
  Report(tracestage::Filter, 3);
  for (int32_t y = 0; y < out.Height; ++y)
    for (int32_t x = 0; x < out.Width; ++x)
      if (cells.IsSet(x, y)) out.SetPixel(x, y, 0x000000);
  return out;
}

void TBitmapToContours::Execute() {
  FResult.Clear();
  FPixelContours.Clear();
  if (Source && !Source->IsEmpty()) {
    const bool complete = [&] {
      TCellBits cells(Source->Width, Source->Height);
      if (!Report(tracestage::Start, 0)) return false;
      AnalyzeImage(cells);
      if (!Report(tracestage::Analyze, 1)) return false;
      AddBorders(cells);
      if (!Report(tracestage::Borders, 2)) return false;
      ErodeOrDilate(cells, Params.FilterPasses);
      if (!Report(tracestage::Filter, 3)) return false;
      MarkCorners(cells, Params.IncludeDiagonals);
      if (!Report(tracestage::Corners, 4)) return false;
      TraceContours(cells, Params.IncludeDiagonals, Params.MinimumPoints, FPixelContours);
      if (!Report(tracestage::Trace, 5)) return false;
      if (Params.RemoveKnees) RemoveKnees(FPixelContours);
      if (!Report(tracestage::Knees, 6)) return false;
      RemoveSmallContours(FPixelContours, Params.MinimumPoints);
      if (!Report(tracestage::SmallContours, 7)) return false;
      const TTraceBox box = FPixelContours.BoundingBox();
      if (FPixelContours.Count() > 0) {
        if (!Report(tracestage::Finding, 8)) return false;
        FitContours(FPixelContours, FResult);
        if (Terminated()) return false;
        if (!Report(tracestage::FoundAll, 94)) return false;
      }
      if (!Report(tracestage::Found, 95)) return false;
      RemoveUselessOnCurvePoints(FResult, Params.MaxAngleDifference);
      if (!Report(tracestage::UselessOn, 96)) return false;
      RemoveUselessOffCurvePoints(FResult, Subdivision());
      if (!Report(tracestage::UselessOff, 97)) return false;
      RemoveDoublePoints(FResult);
      if (!Report(tracestage::DoublePoints, 98)) return false;
      RemoveInvalidContours(FResult, &FPixelContours, Subdivision());
      Report(tracestage::InvalidContours, 99);
      CalculateGlyphCoordinates(FResult, box);
      Report(tracestage::GlyphCoordinates, 100);
      return true;
    }();
    FPixelContours.Clear();
    if (!complete) {
      FResult.Clear();
      return;
    }
  }
  if (Terminated()) {
    FResult.Clear();
    return;
  }
  if (OnDone) OnDone(*this, FResult);
}

}  // namespace cvl
