#pragma once
// ContourBlock: the byte layout in which runs of contours travel through the clipboard
// ("CVL Glyph Contours"), from the samples window and through the undo engine.
//
//   offset 0        int32  marker, always 100
//   offset 4        int32  unitsPerEm of the font the contours come from
//   offset 8        int32  n, the number of contours
//   offset 12       n x uint16  cumulative point counts (points of contours 1..k together)
//   offset 12 + 2n  P x 24 bytes  points: on-curve byte (1/0), 7 zero bytes, x double, y double
// All little-endian, no padding; total 12 + 2n + 24P bytes.
//
// Blocks from outside (the clipboard is shared with every program) are checked before use:
// the size must be exactly 12 + 2n + 24P, the counts must rise, every coordinate must be a
// finite number and the total must fit a glyph (at most 65535 points).
#include <cstdint>
#include <string>
#include <vector>

#include "font/tables/bytes.h"
#include "font/tables/glyf.h"

namespace cvl {

inline constexpr int32_t ContourBlockMarker = 100;
inline constexpr const char* ContourBlockFormatName = "CVL Glyph Contours";
inline constexpr int ContourBlockPointSize = 24;
inline constexpr int ContourBlockMaxPoints = 65535;

struct TContourBlock {
  int32_t UnitsPerEm = 0;
  // The contours in block order, each its points.
  std::vector<std::vector<TGlyphPoint>> Contours;

  int32_t PointCount() const;
  // 12 + 2n + 24P.
  int64_t ByteSize() const;
};

// Why a block was refused (None when it was accepted).
enum class TContourBlockError {
  None,
  TooShort,        // fewer than 12 bytes, or shorter than its counts say
  BadMarker,       // first value is not 100 (the block is ignored)
  BadContourCount, // negative, or more contours than a glyph can hold (32767)
  BadUnitsPerEm,   // unitsPerEm not positive
  CountsNotRising, // a cumulative count is not above the one before it
  TooManyPoints,   // more than 65535 points
  SizeMismatch,    // the size is not exactly 12 + 2n + 24P
  BadCoordinate,   // a coordinate is not a finite number
  OutOfRange,      // a point, scaled for this font, would lie outside what a glyph can hold
};

// A one-line English description of the error, for messages and cvltool.
std::string ContourBlockErrorText(TContourBlockError error);

// The block of some contours (numbers from 1, ascending) of a simple glyph. ERangeError for
// a contour number outside the glyph.
TContourBlock MakeContourBlock(const TGlyphSimpleData& glyph, const std::vector<uint16_t>& contours, int32_t unitsPerEm);

// Serialises a block (the layout above). ERangeError when it holds more than 65535 points.
TBytes WriteContourBlock(const TContourBlock& block);

// Reads and checks a block. On any error the block is left empty and the error returned.
TContourBlockError ReadContourBlock(TByteSpan bytes, TContourBlock& block);

// Inserting into a glyph's arrays (points and end points, edited in place).
//
// Append mode: the block's contours go after the last contour, scaled by factor (this
// font's unitsPerEm / the block's) when it differs from 1. Returns the numbers of the new
// contours. ERangeError when the glyph would exceed 65535 points or 32767 contours.
std::vector<uint16_t> AppendContours(std::vector<TGlyphPoint>& points, std::vector<uint16_t>& endPoints,
                                     const TContourBlock& block, double factor);
// Positional mode: contour i of the block is inserted so that it becomes contour numbers[i]
// (the numbers it had before a deletion), in increasing order of those numbers, unscaled.
// ERangeError when the counts differ or a number cannot be reached.
void InsertContoursAt(std::vector<TGlyphPoint>& points, std::vector<uint16_t>& endPoints,
                      const TContourBlock& block, const std::vector<uint16_t>& numbers);
// Removes contours (numbers from 1, any order) from the arrays.
void RemoveContours(std::vector<TGlyphPoint>& points, std::vector<uint16_t>& endPoints,
                    std::vector<uint16_t> numbers);

}  // namespace cvl
