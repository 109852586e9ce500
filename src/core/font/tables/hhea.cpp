#include "font/tables/hhea.h"

#include "base/numeric.h"

namespace cvl {

bool TFThhea::Load(TByteSpan table) {
  try {
    if (table.size() < TableSize) return false;
    TByteReader r(table);
    version = r.U32();
    ascender = r.S16();
    descender = r.S16();
    lineGap = r.S16();
    advanceWidthMax = r.U16();
    minLeftSideBearing = r.S16();
    minRightSideBearing = r.S16();
    xMaxExtent = r.S16();
    caretSlopeRise = r.S16();
    caretSlopeRun = r.S16();
    for (auto& v : reserved) v = r.S16();
    metricDataFormat = r.S16();
    numberOfHMetrics = r.U16();
    return true;
  } catch (const ERangeError&) {
    return false;
  }
}

TBytes TFThhea::Serialize() const {
  TByteWriter w;
  w.Reserve(TableSize);
  w.U32(version);
  w.S16(ascender);
  w.S16(descender);
  w.S16(lineGap);
  w.U16(advanceWidthMax);
  w.S16(minLeftSideBearing);
  w.S16(minRightSideBearing);
  w.S16(xMaxExtent);
  w.S16(caretSlopeRise);
  w.S16(caretSlopeRun);
  for (auto v : reserved) w.S16(v);
  w.S16(metricDataFormat);
  w.U16(numberOfHMetrics);
  return w.Take();
}

void TFThhea::SetExtremes(int32_t advanceWidthMax_, int32_t minLeftSideBearing_, int32_t minRightSideBearing_,
                          int32_t xMaxExtent_) {
  uint16_t aw = Checked<uint16_t>(advanceWidthMax_);
  int16_t lsb = Checked<int16_t>(minLeftSideBearing_);
  int16_t rsb = Checked<int16_t>(minRightSideBearing_);
  int16_t ext = Checked<int16_t>(xMaxExtent_);
  advanceWidthMax = aw;
  minLeftSideBearing = lsb;
  minRightSideBearing = rsb;
  xMaxExtent = ext;
}

}  // namespace cvl
