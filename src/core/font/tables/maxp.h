#pragma once
// maxp, the maximum profile: version 0.5 (6 bytes: version and numGlyphs) or version 1.0
// (32 bytes), each read and written in its own form.
#include <cstddef>
#include <cstdint>

#include "font/tables/bytes.h"

namespace cvl {

class TFTmaxp {
public:
  static constexpr uint32_t Version05 = 0x00005000;
  static constexpr uint32_t Version1 = 0x00010000;
  static constexpr size_t Version05Size = 6;
  static constexpr size_t TableSize = 32;

  // Needs the 6 bytes of version 0.5; a version 1.0 table that ends early leaves the
  // fields beyond its end zero. Throws ETableDecode with the reason on a shorter table.
  void Decode(TByteSpan table);
  bool Load(TByteSpan table);
  // The fields of its version: 6 bytes for version 0.5, 32 for 1.0.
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
