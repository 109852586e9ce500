#include "font/tables/maxp.h"

#include <algorithm>

#include "base/numeric.h"

namespace cvl {

bool TFTmaxp::Load(TByteSpan table) {
  try {
    if (table.size() < 6) return false;
    // A short table (version 0.5) leaves every field beyond its end zero.
    uint8_t full[TableSize] = {};
    std::copy_n(table.begin(), std::min(table.size(), TableSize), full);
    TByteReader r(TByteSpan(full, TableSize));
    version = r.U32();
    numGlyphs = r.U16();
    maxPoints = r.U16();
    maxContours = r.U16();
    maxCompositePoints = r.U16();
    maxCompositeContours = r.U16();
    maxZones = r.U16();
    maxTwilightPoints = r.U16();
    maxStorage = r.U16();
    maxFunctionDefs = r.U16();
    maxInstructionDefs = r.U16();
    maxStackElements = r.U16();
    maxSizeOfInstructions = r.U16();
    maxComponentElements = r.U16();
    maxComponentDepth = r.U16();
    return true;
  } catch (const ERangeError&) {
    return false;
  }
}

TBytes TFTmaxp::Serialize() const {
  TByteWriter w;
  w.Reserve(TableSize);
  w.U32(version);
  w.U16(numGlyphs);
  w.U16(maxPoints);
  w.U16(maxContours);
  w.U16(maxCompositePoints);
  w.U16(maxCompositeContours);
  w.U16(maxZones);
  w.U16(maxTwilightPoints);
  w.U16(maxStorage);
  w.U16(maxFunctionDefs);
  w.U16(maxInstructionDefs);
  w.U16(maxStackElements);
  w.U16(maxSizeOfInstructions);
  w.U16(maxComponentElements);
  w.U16(maxComponentDepth);
  return w.Take();
}

void TFTmaxp::SetSimpleMaxima(int64_t maxPoints_, int64_t maxContours_) {
  uint16_t p = Checked<uint16_t>(maxPoints_);
  uint16_t c = Checked<uint16_t>(maxContours_);
  maxPoints = p;
  maxContours = c;
}

void TFTmaxp::SetCompositeMaxima(uint16_t maxCompositePoints_, uint16_t maxCompositeContours_,
                                 uint16_t maxComponentElements_, uint16_t maxComponentDepth_) {
  maxCompositePoints = maxCompositePoints_;
  maxCompositeContours = maxCompositeContours_;
  maxComponentElements = maxComponentElements_;
  maxComponentDepth = maxComponentDepth_;
}

}  // namespace cvl
