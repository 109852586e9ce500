/*
 * Moves runs of a simple glyph's contours to and from the checked byte layout of a contour block,
 * and splices such runs into or out of a glyph's point and end-point arrays. MakeContourBlock cuts
 * contours out of a glyph, WriteContourBlock serialises them, ReadContourBlock validates bytes and
 * rebuilds a block, and AppendContours or InsertContoursAt put one back. RemoveContours deletes
 * contours by number. Contour boundaries are derived from the end-point array through
 * ContourStarts, and the splicing functions throw unless the last end point plus one equals the
 * point count.
 */
#include "geometry/contourblock.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/errors.h"

namespace cvl {

namespace {

// The largest contour count a block or glyph may hold; ReadContourBlock also checks n against it
// before allocating the counts.
constexpr int32_t MaxContours = 32767;

// Writes the low `bytes` bytes of v, least significant first; 100 written with 4 bytes gives 64 00
// 00 00.
void PutLE(TBytes& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Does no bounds check of its own; each caller checks the span's length before reading.
uint64_t GetLE(TByteSpan in, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t(in[at + static_cast<size_t>(i)]) << (8 * i);
  return v;
}

// A double travels as its raw bit pattern, so NaN and infinities survive writing and are only
// caught by ReadContourBlock's finiteness check.
void PutDouble(TBytes& out, double d) { PutLE(out, std::bit_cast<uint64_t>(d), 8); }
double GetDouble(TByteSpan in, size_t at) { return std::bit_cast<double>(GetLE(in, at, 8)); }

// First point number (from 0) of each contour and one past the last.
std::vector<size_t> ContourStarts(const std::vector<uint16_t>& endPoints) {
  // With end points {3, 7} this gives {0, 4, 8}: contour c (from 1) spans starts[c-1] up to, but
  // not including, starts[c].
  std::vector<size_t> starts;
  starts.reserve(endPoints.size() + 1);
  starts.push_back(0);
  for (uint16_t e : endPoints) starts.push_back(size_t(e) + 1);
  return starts;
}

}  // namespace

int32_t TContourBlock::PointCount() const {
  // Sums in 64 bits and clamps to INT32_MAX, so an oversized block still reports a count above
  // ContourBlockMaxPoints instead of overflowing.
  int64_t total = 0;
  for (auto& c : Contours) total += static_cast<int64_t>(c.size());
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

int64_t TContourBlock::ByteSize() const {
  // Two contours of 4 and 5 points give 12 + 2*2 + 24*9 = 232 bytes.
  return 12 + 2 * static_cast<int64_t>(Contours.size()) + int64_t{ContourBlockPointSize} * PointCount();
}

std::string ContourBlockErrorText(TContourBlockError error) {
  switch (error) {
    case TContourBlockError::None: return "";
    case TContourBlockError::TooShort: return "the contour data is shorter than its header says";
    case TContourBlockError::BadMarker: return "the data is not a block of glyph contours";
    case TContourBlockError::BadContourCount: return "the contour count of the block is out of range";
    case TContourBlockError::BadUnitsPerEm: return "the block gives no valid units per em";
    case TContourBlockError::CountsNotRising: return "the point counts of the block do not rise";
    case TContourBlockError::TooManyPoints: return "the block holds more than 65535 points";
    case TContourBlockError::SizeMismatch: return "the block's size does not match its point counts";
    case TContourBlockError::BadCoordinate: return "the block holds a coordinate that is not a number";
    case TContourBlockError::OutOfRange:
      return "the contours would lie outside the coordinates a glyph can hold (-32768 to 32767)";
  }
  return "unknown contour block error";
}

TContourBlock MakeContourBlock(const TGlyphSimpleData& glyph, const std::vector<uint16_t>& contours,
                               int32_t unitsPerEm) {
  TContourBlock block;
  block.UnitsPerEm = unitsPerEm;
  const auto starts = ContourStarts(glyph.EndPoints);
  // Contours are copied in the order the numbers are given, not sorted, and a repeated number
  // copies the same contour again.
  for (uint16_t c : contours) {
    if (c < 1 || c > glyph.EndPoints.size()) throw ERangeError("contour " + std::to_string(c) + " is not in the glyph");
    // Guards against end points that run past the point array, which the contour-number check
    // alone would not catch.
    if (starts[c] > glyph.Points.size()) throw ERangeError("glyph end points lie beyond its points");
    block.Contours.emplace_back(glyph.Points.begin() + static_cast<std::ptrdiff_t>(starts[c - 1u]),
                                glyph.Points.begin() + static_cast<std::ptrdiff_t>(starts[c]));
  }
  return block;
}

TBytes WriteContourBlock(const TContourBlock& block) {
  // Both limits are checked before anything is written, so an oversized block throws without
  // partial output.
  if (block.PointCount() > ContourBlockMaxPoints) throw ERangeError("a contour block holds at most 65535 points");
  if (block.Contours.size() > size_t(MaxContours)) throw ERangeError("too many contours for one block");
  TBytes out;
  out.reserve(static_cast<size_t>(block.ByteSize()));
  PutLE(out, uint32_t(ContourBlockMarker), 4);
  PutLE(out, uint32_t(block.UnitsPerEm), 4);
  PutLE(out, uint32_t(block.Contours.size()), 4);
  // The counts are running totals: contours of 4 and 5 points write 4, then 9.
  uint32_t cumulative = 0;
  for (auto& c : block.Contours) {
    cumulative += static_cast<uint32_t>(c.size());
    PutLE(out, cumulative, 2);
  }
  for (auto& c : block.Contours) {
    for (const TGlyphPoint& p : c) {
      // Each point takes 24 bytes: the flag byte, seven zero bytes, then x and y.
      out.push_back(p.OnCurve ? 1 : 0);
      out.insert(out.end(), 7, 0);
      PutDouble(out, p.X);
      PutDouble(out, p.Y);
    }
  }
  return out;
}

TContourBlockError ReadContourBlock(TByteSpan bytes, TContourBlock& block) {
  // Cleared first and filled only from a local result at the end, so the block is empty after any
  // failure.
  block = {};
  if (bytes.size() < 4) return TContourBlockError::TooShort;
  // The marker is checked as soon as 4 bytes exist, so foreign data of 4 to 11 bytes reports
  // BadMarker rather than TooShort.
  if (static_cast<int32_t>(GetLE(bytes, 0, 4)) != ContourBlockMarker) return TContourBlockError::BadMarker;
  if (bytes.size() < 12) return TContourBlockError::TooShort;
  const int32_t upm = static_cast<int32_t>(GetLE(bytes, 4, 4));
  const int32_t n = static_cast<int32_t>(GetLE(bytes, 8, 4));
  if (n < 0 || n > MaxContours) return TContourBlockError::BadContourCount;
  if (upm <= 0) return TContourBlockError::BadUnitsPerEm;
  const size_t countsEnd = 12 + 2 * size_t(n);
  if (bytes.size() < countsEnd) return TContourBlockError::TooShort;
  std::vector<uint32_t> cumulative(static_cast<size_t>(n));
  uint32_t previous = 0;
  for (int32_t k = 0; k < n; ++k) {
    cumulative[size_t(k)] = static_cast<uint32_t>(GetLE(bytes, 12 + 2 * size_t(k), 2));
    // Counts must rise strictly from 0, so every contour holds at least one point and the last
    // count is the total point count.
    if (cumulative[size_t(k)] <= previous) return TContourBlockError::CountsNotRising;
    previous = cumulative[size_t(k)];
  }
  const uint32_t total = previous;
  if (total > uint32_t(ContourBlockMaxPoints)) return TContourBlockError::TooManyPoints;
  // The size must match exactly; with n = 2 and 9 points only 12 + 4 + 216 = 232 bytes pass, and
  // trailing bytes are refused.
  if (bytes.size() != countsEnd + size_t{ContourBlockPointSize} * total) return TContourBlockError::SizeMismatch;
  TContourBlock result;
  result.UnitsPerEm = upm;
  result.Contours.resize(static_cast<size_t>(n));
  size_t at = countsEnd;
  uint32_t from = 0;
  for (int32_t k = 0; k < n; ++k) {
    auto& contour = result.Contours[size_t(k)];
    contour.reserve(cumulative[size_t(k)] - from);
    for (uint32_t i = from; i < cumulative[size_t(k)]; ++i, at += ContourBlockPointSize) {
      TGlyphPoint p;
      p.OnCurve = bytes[at] ? 1 : 0;
      p.X = GetDouble(bytes, at + 8);
      p.Y = GetDouble(bytes, at + 16);
      if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return TContourBlockError::BadCoordinate;
      contour.push_back(p);
    }
    from = cumulative[size_t(k)];
  }
  block = std::move(result);
  return TContourBlockError::None;
}

std::vector<uint16_t> AppendContours(std::vector<TGlyphPoint>& points, std::vector<uint16_t>& endPoints,
                                     const TContourBlock& block, double factor) {
  // An empty glyph has last = -1, so the agreement check expects zero points.
  const int64_t last = endPoints.empty() ? -1 : int64_t(endPoints.back());
  if (last + 1 != static_cast<int64_t>(points.size())) throw ERangeError("glyph end points do not match its points");
  int64_t total = last + 1;
  for (auto& c : block.Contours) total += static_cast<int64_t>(c.size());
  // Limits are checked before any point is pushed, so a refused block leaves the arrays unchanged.
  if (total > ContourBlockMaxPoints) throw ERangeError("the glyph would hold more than 65535 points");
  if (endPoints.size() + block.Contours.size() > size_t(MaxContours))
    throw ERangeError("the glyph would hold more than 32767 contours");
  std::vector<uint16_t> added;
  int64_t end = last;
  for (auto& c : block.Contours) {
    // An empty contour gets no end point and no number in the result.
    if (c.empty()) continue;
    for (TGlyphPoint p : c) {
      if (factor != 1.0) {
        p.X *= factor;
        p.Y *= factor;
      }
      points.push_back(p);
    }
    end += static_cast<int64_t>(c.size());
    endPoints.push_back(static_cast<uint16_t>(end));
    // Returns the 1-based numbers of the new contours: a glyph with end points {3, 7} and a block
    // of one 5-point contour gains points 8 to 12, end point 12 and contour number 3.
    added.push_back(static_cast<uint16_t>(endPoints.size()));
  }
  return added;
}

void InsertContoursAt(std::vector<TGlyphPoint>& points, std::vector<uint16_t>& endPoints, const TContourBlock& block,
                      const std::vector<uint16_t>& numbers) {
  if (numbers.size() != block.Contours.size()) throw ERangeError("contour numbers do not match the block");
  int64_t total = static_cast<int64_t>(points.size());
  for (auto& c : block.Contours) total += static_cast<int64_t>(c.size());
  if (total > ContourBlockMaxPoints) throw ERangeError("the glyph would hold more than 65535 points");
  std::vector<size_t> order(numbers.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Block indices are sorted by target number (stable, so equal numbers keep block order) and
  // inserted in ascending order, so every lower number is already in place when a higher one is
  // counted. Glyph A,B with numbers {3,1} for block X,Y inserts Y at 1 giving Y,A,B, then X at 3
  // giving Y,A,X,B.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return numbers[a] < numbers[b]; });
  // Contour sizes make insertion simple; end points are rebuilt at the end.
  std::vector<std::vector<TGlyphPoint>> contours;
  auto starts = ContourStarts(endPoints);
  if (starts.back() != points.size()) throw ERangeError("glyph end points do not match its points");
  for (size_t c = 0; c + 1 < starts.size(); ++c)
    contours.emplace_back(points.begin() + static_cast<std::ptrdiff_t>(starts[c]),
                          points.begin() + static_cast<std::ptrdiff_t>(starts[c + 1]));
  for (size_t i : order) {
    const size_t at = numbers[i];
    // Each number may be at most one past the contours present at that moment, which allows
    // appending at the end.
    if (at < 1 || at > contours.size() + 1) throw ERangeError("contour number " + std::to_string(at) + " cannot be reached");
    contours.insert(contours.begin() + static_cast<std::ptrdiff_t>(at - 1), block.Contours[i]);
  }
  // This check and the number check come before points is cleared, so a throw leaves the glyph
  // untouched.
  if (contours.size() > size_t(MaxContours)) throw ERangeError("the glyph would hold more than 32767 contours");
  points.clear();
  endPoints.clear();
  for (auto& c : contours) {
    // Empty contours are dropped while flattening, so later contours end up with lower numbers
    // than the ones asked for.
    if (c.empty()) continue;
    points.insert(points.end(), c.begin(), c.end());
    endPoints.push_back(static_cast<uint16_t>(points.size() - 1));
  }
}

void RemoveContours(std::vector<TGlyphPoint>& points, std::vector<uint16_t>& endPoints, std::vector<uint16_t> numbers) {
  // The numbers are taken by value, sorted and deduplicated so they can be walked with one index
  // alongside the contours, and a repeated number removes its contour once.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  auto starts = ContourStarts(endPoints);
  if (starts.back() != points.size()) throw ERangeError("glyph end points do not match its points");
  for (uint16_t c : numbers)
    if (c < 1 || c > endPoints.size()) throw ERangeError("contour " + std::to_string(c) + " is not in the glyph");
  std::vector<TGlyphPoint> keptPoints;
  std::vector<uint16_t> keptEnds;
  keptPoints.reserve(points.size());
  size_t k = 0;
  for (size_t c = 1; c <= endPoints.size(); ++c) {
    if (k < numbers.size() && numbers[k] == c) {
      ++k;
      continue;
    }
    keptPoints.insert(keptPoints.end(), points.begin() + static_cast<std::ptrdiff_t>(starts[c - 1]),
                      points.begin() + static_cast<std::ptrdiff_t>(starts[c]));
    keptEnds.push_back(static_cast<uint16_t>(keptPoints.size() - 1));
  }
  points = std::move(keptPoints);
  endPoints = std::move(keptEnds);
}

}  // namespace cvl
