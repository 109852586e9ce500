#pragma once
// head, the font header (54 bytes). Every field is kept in host order and written back
// in the same layout; the box, dates and indexToLocFormat are told below.
#include <cstdint>

#include "font/tables/bytes.h"

namespace cvl {

// head dates are held as date-time values: days, with fraction, counted from
// 1899-12-30 00:00 (1904-01-01 00:00 is 1462.0).
constexpr double HeadDateEpoch = 1462.0;

// Reads an 8-byte head date. Only the low 32 bits count, as unsigned seconds since
// 1904-01-01; a byte 3 of 4 or more reads as 0.
double HeadDateToDateTime(TByteSpan field8);
// Writes a head date as 8 big-endian bytes of seconds since 1904-01-01, rounded to the
// nearest second; a value before 1904 writes 0.
void DateTimeToHeadDate(double value, uint8_t* out8);
// The whole seconds a date-time value writes as (0 before 1904).
uint64_t DateTimeToHeadSeconds(double value);

struct THeadBounds {
  int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

class TFThead {
public:
  static constexpr size_t TableSize = 54;

  // Needs the 54 bytes; throws ETableDecode with the reason on a shorter table.
  void Decode(TByteSpan table);
  bool Load(TByteSpan table);
  TBytes Serialize() const;

  THeadBounds GetBounds() const { return {xMin, yMin, xMax, yMax}; }
  // Throws ERangeError for a side outside -32768..32767 (nothing is stored then).
  void SetBounds(const THeadBounds& box);

  uint32_t version = 0x00010000;      // 16.16 fixed
  uint32_t fontRevision = 0x00010000;  // 16.16 fixed
  uint32_t checkSumAdjustment = 0;
  uint32_t magicNumber = 0x5F0F3CF5;
  uint16_t flags = 0;
  uint16_t unitsPerEm = 1000;
  double created = HeadDateEpoch;
  double modified = HeadDateEpoch;
  int16_t xMin = 0;
  int16_t yMin = 0;
  int16_t xMax = 0;
  int16_t yMax = 0;
  uint16_t macStyle = 0;
  uint16_t lowestRecPPEM = 0;
  int16_t fontDirectionHint = 2;
  int16_t indexToLocFormat = 1;
  int16_t glyphDataFormat = 0;
};

}  // namespace cvl
