#pragma once
// hhea, the horizontal header (36 bytes), every field read and written back.
#include <cstdint>

#include "font/tables/bytes.h"

namespace cvl {

class TFThhea {
public:
  static constexpr size_t TableSize = 36;

  // Needs the 36 bytes; throws ETableDecode with the reason on a shorter table.
  void Decode(TByteSpan table);
  bool Load(TByteSpan table);
  TBytes Serialize() const;

  // Throws ERangeError when a value does not fit its field (nothing is stored then).
  void SetExtremes(int32_t advanceWidthMax, int32_t minLeftSideBearing, int32_t minRightSideBearing,
                   int32_t xMaxExtent);

  uint32_t version = 0x00010000;
  int16_t ascender = 0;
  int16_t descender = 0;
  int16_t lineGap = 0;
  uint16_t advanceWidthMax = 0;
  int16_t minLeftSideBearing = 0;
  int16_t minRightSideBearing = 0;
  int16_t xMaxExtent = 0;
  int16_t caretSlopeRise = 1;
  int16_t caretSlopeRun = 0;
  int16_t reserved[5] = {0, 0, 0, 0, 0};
  int16_t metricDataFormat = 0;
  uint16_t numberOfHMetrics = 0;
};

}  // namespace cvl
