/*
 * Converts the 54-byte head table to and from TFThead. Layout() lists the fields in table order
 * and drives both reading and writing. The two date fields go through THeadDateCodec, which turns
 * 8 bytes of seconds since 1904 into a day-count value and back. Decode fills a fresh object and
 * assigns it only when the read succeeds, and Load turns an ERangeError into false. SetBounds
 * checks all four sides before it stores any of them.
 */
#include "font/tables/head.h"

#include <cmath>

#include "base/numeric.h"
#include "font/tables/layout.h"

namespace cvl {

namespace {
constexpr double SecondsPerDay = 86400.0;
}

double HeadDateToDateTime(TByteSpan field8) {
  if (field8.size() < 8) throw ETruncated("head date ends early");
  // Dates from 2040 on would need the high half; a byte 3 of 4 or more is taken as no date.
  if (field8[3] >= 4) return 0.0;
  uint32_t seconds = GetU32(field8, 4);
  // Seconds become days: 86400 seconds gives 1462 + 1 = 1463.0, one day after the epoch.
  return HeadDateEpoch + double(seconds) / SecondsPerDay;
}

uint64_t DateTimeToHeadSeconds(double value) {
  // The test is a negated comparison, so NaN also writes 0.
  if (!(value >= HeadDateEpoch)) return 0;
  // Whole ten-thousandths of a second first, then the nearest whole second.
  long double ticks = std::nearbyint((static_cast<long double>(value) - HeadDateEpoch) * 864000000.0L);
  // 1.8e19 lies below 2^64, so the cast that follows cannot overflow.
  if (!(ticks < 1.8e19L)) throw ERangeError("head date out of range");
  uint64_t t = static_cast<uint64_t>(ticks);
  uint64_t seconds = t / 10000;
  uint64_t rest = t % 10000;
  // Ties go to the even second. For 1.5 s, ticks are 15000, so seconds is 1 and rest is 5000;
  // seconds is odd, so it becomes 2. For 2.5 s, seconds is 2 and even, so it stays 2.
  if (rest > 5000 || (rest == 5000 && (seconds & 1))) ++seconds;
  return seconds;
}

void DateTimeToHeadDate(double value, uint8_t* out8) {
  uint64_t seconds = DateTimeToHeadSeconds(value);
  // The high 32 bits are written first, then the low 32.
  PutU32(out8, uint32_t(seconds >> 32));
  PutU32(out8 + 4, uint32_t(seconds));
}

namespace {

// A date field: 8 bytes of seconds since 1904, held as a date-time value.
struct THeadDateCodec {
  static constexpr size_t Size = 8;
  static void Read(double& v, TByteReader& in) { v = HeadDateToDateTime(in.Bytes(8)); }
  static void Write(double v, TByteWriter& out) {
    uint8_t date[8];
    DateTimeToHeadDate(v, date);
    out.Bytes(TByteSpan(date, 8));
  }
};

// Built once, on the first call, as a function-local static; the order of the entries is the byte
// order of the table.
const TTableLayout<TFThead>& Layout() {
  static const TTableLayout<TFThead> layout = {{
      Field<&TFThead::version>("version"),
      Field<&TFThead::fontRevision>("fontRevision"),
      Field<&TFThead::checkSumAdjustment>("checkSumAdjustment"),
      Field<&TFThead::magicNumber>("magicNumber"),
      Field<&TFThead::flags>("flags"),
      Field<&TFThead::unitsPerEm>("unitsPerEm"),
      FieldAs<&TFThead::created, THeadDateCodec>("created"),
      FieldAs<&TFThead::modified, THeadDateCodec>("modified"),
      Field<&TFThead::xMin>("xMin"),
      Field<&TFThead::yMin>("yMin"),
      Field<&TFThead::xMax>("xMax"),
      Field<&TFThead::yMax>("yMax"),
      Field<&TFThead::macStyle>("macStyle"),
      Field<&TFThead::lowestRecPPEM>("lowestRecPPEM"),
      Field<&TFThead::fontDirectionHint>("fontDirectionHint"),
      Field<&TFThead::indexToLocFormat>("indexToLocFormat"),
      Field<&TFThead::glyphDataFormat>("glyphDataFormat"),
  }};
  return layout;
}

}  // namespace

void TFThead::Decode(TByteSpan table) {
  TFThead t;
  Layout().Read(t, table, TableSize);
  *this = t;
}

bool TFThead::Load(TByteSpan table) {
  try {
    Decode(table);
    return true;
  } catch (const ERangeError&) {
    return false;
  }
}

TBytes TFThead::Serialize() const {
  TByteWriter w;
  w.Reserve(TableSize);
  Layout().Write(*this, w);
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
