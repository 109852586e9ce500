#include "font/tables/head.h"

#include <cmath>

#include "base/numeric.h"

namespace cvl {

namespace {
constexpr double SecondsPerDay = 86400.0;
}

double HeadDateToDateTime(TByteSpan field8) {
  if (field8.size() < 8) throw ETruncated("head date ends early");
  // Dates from 2040 on would need the high half; a byte 3 of 4 or more is taken as no date.
  if (field8[3] >= 4) return 0.0;
  uint32_t seconds = GetU32(field8, 4);
  return HeadDateEpoch + double(seconds) / SecondsPerDay;
}

uint64_t DateTimeToHeadSeconds(double value) {
  if (!(value >= HeadDateEpoch)) return 0;
  // Whole ten-thousandths of a second first, then the nearest whole second.
  long double ticks = std::nearbyint((static_cast<long double>(value) - HeadDateEpoch) * 864000000.0L);
  if (!(ticks < 1.8e19L)) throw ERangeError("head date out of range");
  uint64_t t = static_cast<uint64_t>(ticks);
  uint64_t seconds = t / 10000;
  uint64_t rest = t % 10000;
  if (rest > 5000 || (rest == 5000 && (seconds & 1))) ++seconds;
  return seconds;
}

void DateTimeToHeadDate(double value, uint8_t* out8) {
  uint64_t seconds = DateTimeToHeadSeconds(value);
  PutU32(out8, uint32_t(seconds >> 32));
  PutU32(out8 + 4, uint32_t(seconds));
}

bool TFThead::Load(TByteSpan table) {
  try {
    TByteReader r(table);
    if (table.size() < TableSize) return false;
    version = r.U32();
    fontRevision = r.U32();
    checkSumAdjustment = r.U32();
    magicNumber = r.U32();
    flags = r.U16();
    unitsPerEm = r.U16();
    created = HeadDateToDateTime(r.Bytes(8));
    modified = HeadDateToDateTime(r.Bytes(8));
    xMin = r.S16();
    yMin = r.S16();
    xMax = r.S16();
    yMax = r.S16();
    macStyle = r.U16();
    lowestRecPPEM = r.U16();
    fontDirectionHint = r.S16();
    indexToLocFormat = r.S16();
    glyphDataFormat = r.S16();
    return true;
  } catch (const ERangeError&) {
    return false;
  }
}

TBytes TFThead::Serialize() const {
  TByteWriter w;
  w.Reserve(TableSize);
  w.U32(version);
  w.U32(fontRevision);
  w.U32(checkSumAdjustment);
  w.U32(magicNumber);
  w.U16(flags);
  w.U16(unitsPerEm);
  uint8_t date[8];
  DateTimeToHeadDate(created, date);
  w.Bytes(TByteSpan(date, 8));
  DateTimeToHeadDate(modified, date);
  w.Bytes(TByteSpan(date, 8));
  w.S16(xMin);
  w.S16(yMin);
  w.S16(xMax);
  w.S16(yMax);
  w.U16(macStyle);
  w.U16(lowestRecPPEM);
  w.S16(fontDirectionHint);
  w.S16(indexToLocFormat);
  w.S16(glyphDataFormat);
  return w.Take();
}

void TFThead::SetBounds(const THeadBounds& box) {
  int16_t x0 = Checked<int16_t>(box.xMin), y0 = Checked<int16_t>(box.yMin);
  int16_t x1 = Checked<int16_t>(box.xMax), y1 = Checked<int16_t>(box.yMax);
  xMin = x0;
  yMin = y0;
  xMax = x1;
  yMax = y1;
}

}  // namespace cvl
