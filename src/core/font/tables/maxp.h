#pragma once
// maxp, the maximum profile, always read and written in its 32-byte form.
#include <cstdint>

#include "font/tables/bytes.h"

namespace cvl {

class TFTmaxp {
public:
  static constexpr size_t TableSize = 32;

  // Always read as the 32-byte form: a shorter table (version 0.5 holds only version and
  // numGlyphs) leaves the fields beyond its end zero. At least 6 bytes are needed.
  bool Load(TByteSpan table);
  // Always 32 bytes, with the version as read.
  TBytes Serialize() const;

  // Throws ERangeError for a value above 65535 (nothing is stored then).
  void SetSimpleMaxima(int64_t maxPoints, int64_t maxContours);
  void SetCompositeMaxima(uint16_t maxCompositePoints, uint16_t maxCompositeContours,
                          uint16_t maxComponentElements, uint16_t maxComponentDepth);

  uint32_t version = 0x00010000;
  uint16_t numGlyphs = 0;
  uint16_t maxPoints = 0;
  uint16_t maxContours = 0;
  uint16_t maxCompositePoints = 0;
  uint16_t maxCompositeContours = 0;
  uint16_t maxZones = 2;
  uint16_t maxTwilightPoints = 0;
  uint16_t maxStorage = 0;
  uint16_t maxFunctionDefs = 0;
  uint16_t maxInstructionDefs = 0;
  uint16_t maxStackElements = 0;
  uint16_t maxSizeOfInstructions = 0;
  uint16_t maxComponentElements = 0;
  uint16_t maxComponentDepth = 0;
};

}  // namespace cvl
