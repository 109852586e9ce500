// head, hhea and maxp: every field round trip, the date conversions, the setters' range checks.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tables/maxp.h"

using namespace cvl;

namespace {

// Bytes 0..n-1 with distinct values, so a field written at the wrong place shows.
TBytes Counting(size_t n, uint8_t start = 1) {
  TBytes b(n);
  std::iota(b.begin(), b.end(), start);
  return b;
}

TBytes Date8(uint64_t seconds) {
  TBytes b(8);
  PutU32(b.data(), uint32_t(seconds >> 32));
  PutU32(b.data() + 4, uint32_t(seconds));
  return b;
}

}  // namespace

// The reader takes only bytes 4..7 as seconds and divides them by 86400 onto a day count where
// 1462.0 is second zero. A byte 3 of 4 or more yields 0.0, and bytes 0..2 change nothing in these
// cases. Example: 86400 seconds gives 1462 + 1 = 1463.0.
TEST(HeadDate, ReadsLowHalfAsSecondsSince1904) {
  struct Case {
    TBytes Field;
    double Expected;
  } cases[] = {
      {Date8(0), 1462.0},
      {Date8(86400), 1463.0},
      {Date8(3029529600u), 36526.0},                    // 2000-01-01 00:00
      {Date8(0xFFFFFFFFull), 1462.0 + 4294967295.0 / 86400.0},
      {{0, 0, 0, 3, 0, 0, 0, 60}, 1462.0 + 60.0 / 86400.0},  // high half below 4 is ignored
      {{0xAB, 0xCD, 0xEF, 3, 0, 0, 0, 60}, 1462.0 + 60.0 / 86400.0},
      {{0, 0, 0, 4, 0, 0, 0, 60}, 0.0},                 // byte 3 of 4 or more: no date
      {{0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0.0},
  };
  // EXPECT_DOUBLE_EQ allows a few units in the last place, so the fractional cases need not match
  // their quotients bit for bit.
  for (auto& c : cases) EXPECT_DOUBLE_EQ(HeadDateToDateTime(c.Field), c.Expected);
}

// Writing inverts reading: the seconds past 1462.0 are rounded to the nearest whole second, with
// ties going to the even one, and any value below 1462.0 clamps to 0. Example: 2.5 s lies between
// 2 and 3 and goes to the even 2, while 2.6 goes to 3.
TEST(HeadDate, WritesNearestSecondAndZeroBefore1904) {
  struct Case {
    double Value;
    uint64_t Seconds;
  } cases[] = {
      {1462.0, 0},
      {0.0, 0},                       // 1899
      {1461.999, 0},                  // still 1903
      {-700000.0, 0},
      {36526.0, 3029529600u},
      {1462.0 + 0.5 / 86400.0, 0},    // half a second rounds to even
      {1462.0 + 1.5 / 86400.0, 2},
      {1462.0 + 2.5 / 86400.0, 2},
      {1462.0 + 2.6 / 86400.0, 3},
      {1462.0 + 4294967296.0 / 86400.0, 4294967296ull},  // beyond 32 bits: all 8 bytes written
  };
  for (auto& c : cases) {
    // Both the count and its eight bytes are checked, so the writer must also place the high half.
    // In the 4294967296 case that high half is byte 3 = 1, which the reader would drop.
    EXPECT_EQ(DateTimeToHeadSeconds(c.Value), c.Seconds) << c.Value;
    uint8_t out[8];
    DateTimeToHeadDate(c.Value, out);
    EXPECT_EQ(TBytes(out, out + 8), Date8(c.Seconds)) << c.Value;
  }
}

// Every count here fits in 32 bits, so its high half is zero and the reader sees all of it. The
// division by 86400 and the rounding on the way back must then restore the exact second.
TEST(HeadDate, EveryWholeSecondRoundTrips) {
  for (uint64_t s : {uint64_t(1), uint64_t(59), uint64_t(86399), uint64_t(1234567890), uint64_t(3786825599u),
                     uint64_t(0xFFFFFFFEu)}) {
    uint8_t out[8];
    DateTimeToHeadDate(HeadDateToDateTime(Date8(s)), out);
    EXPECT_EQ(TBytes(out, out + 8), Date8(s)) << s;
  }
}

TEST(HeadTable, EveryFieldRoundTrips) {
  TBytes bytes = Counting(54);
  // Dates whose byte 3 is below 4 and whose high three bytes are zero survive unchanged.
  TBytes created = Date8(3029529600u), modified = Date8(3786825599u);
  // Without these copies, byte 23 would hold 24, which is at least 4. Created would then read as
  // 0.0, serialize as zeros, and fail the byte-for-byte comparison below.
  std::copy(created.begin(), created.end(), bytes.begin() + 20);
  std::copy(modified.begin(), modified.end(), bytes.begin() + 28);
  TFThead head;
  ASSERT_TRUE(head.Load(bytes));
  // Each expected value is the counting pattern at the field's offset. For example, unitsPerEm at
  // offset 18 reads the bytes 19 and 20, giving 0x1314.
  EXPECT_EQ(head.version, 0x01020304u);
  EXPECT_EQ(head.fontRevision, 0x05060708u);
  EXPECT_EQ(head.checkSumAdjustment, 0x090A0B0Cu);
  EXPECT_EQ(head.magicNumber, 0x0D0E0F10u);
  EXPECT_EQ(head.flags, 0x1112);
  EXPECT_EQ(head.unitsPerEm, 0x1314);
  EXPECT_DOUBLE_EQ(head.created, 36526.0);
  EXPECT_EQ(head.xMin, 0x2526);
  EXPECT_EQ(head.yMax, 0x2B2C);
  EXPECT_EQ(head.macStyle, 0x2D2E);
  EXPECT_EQ(head.lowestRecPPEM, 0x2F30);
  EXPECT_EQ(head.fontDirectionHint, 0x3132);
  EXPECT_EQ(head.indexToLocFormat, 0x3334);
  EXPECT_EQ(head.glyphDataFormat, 0x3536);
  // Serialize must return all 54 bytes, so fields not checked above, such as xMax and modified,
  // are also written at their own offsets.
  EXPECT_EQ(head.Serialize(), bytes);

  TBytes longer = bytes;
  longer.push_back(0);  // extra bytes after the 54 are not read
  EXPECT_TRUE(TFThead().Load(longer));
  // Fifty-three bytes, one short of the fixed size, are refused, and so is an empty span.
  EXPECT_FALSE(TFThead().Load(TByteSpan(bytes).first(53)));
  EXPECT_FALSE(TFThead().Load(TByteSpan()));
}

// The fields run xMin, yMin, xMax, yMax, and each must fit the signed 16-bit range. Every bad call
// leaves all four values as before, so the whole set is checked before any field changes.
TEST(HeadTable, SetBoundsChecksEverySide) {
  TFThead head;
  head.SetBounds({-32768, -1, 32767, 0});
  EXPECT_EQ(head.xMin, -32768);
  EXPECT_EQ(head.xMax, 32767);
  THeadBounds before = head.GetBounds();
  for (THeadBounds bad : {THeadBounds{-32769, 0, 0, 0}, THeadBounds{0, 0, 0, 32768}, THeadBounds{0, 40000, 0, 0}}) {
    EXPECT_THROW(head.SetBounds(bad), ERangeError);
    THeadBounds now = head.GetBounds();
    EXPECT_EQ(now.xMin, before.xMin);
    EXPECT_EQ(now.yMin, before.yMin);
    EXPECT_EQ(now.xMax, before.xMax);
    EXPECT_EQ(now.yMax, before.yMax);
  }
}

// Starting at 0x80 sets the top bit of every byte, so each signed field reads negative and a wrong
// sign extension shows. Serialize must also give back the reserved words unchanged.
TEST(HheaTable, EveryFieldRoundTripsIncludingReservedWords) {
  TBytes bytes = Counting(36, 0x80);
  TFThhea hhea;
  ASSERT_TRUE(hhea.Load(bytes));
  EXPECT_EQ(hhea.version, 0x80818283u);
  EXPECT_EQ(hhea.ascender, int16_t(0x8485));
  EXPECT_EQ(hhea.advanceWidthMax, 0x8A8B);
  EXPECT_EQ(hhea.reserved[0], int16_t(0x9697));
  EXPECT_EQ(hhea.reserved[4], int16_t(0x9E9F));
  EXPECT_EQ(hhea.metricDataFormat, int16_t(0xA0A1));
  EXPECT_EQ(hhea.numberOfHMetrics, 0xA2A3);
  EXPECT_EQ(hhea.Serialize(), bytes);
  EXPECT_FALSE(TFThhea().Load(TByteSpan(bytes).first(35)));
}

TEST(HheaTable, SetExtremesChecksRanges) {
  TFThhea hhea;
  hhea.SetExtremes(0, 32000, 32000, -32000);
  EXPECT_EQ(hhea.minLeftSideBearing, 32000);
  EXPECT_EQ(hhea.xMaxExtent, -32000);
  // The first argument refuses 65536 and the third refuses -40000. After both throws,
  // minRightSideBearing keeps the 32000 set above, so the check comes before the write.
  EXPECT_THROW(hhea.SetExtremes(65536, 0, 0, 0), ERangeError);
  EXPECT_THROW(hhea.SetExtremes(0, 0, -40000, 0), ERangeError);
  EXPECT_EQ(hhea.minRightSideBearing, 32000);
}

TEST(MaxpTable, Version1RoundTrips) {
  TBytes bytes = Counting(32);
  // Setting bytes 0..3 to 00 01 00 00 makes the version 1.0, whose layout covers all 32 bytes;
  // numGlyphs then reads bytes 4..5 as 0x0506.
  bytes[0] = 0;
  bytes[1] = 1;
  bytes[2] = bytes[3] = 0;
  TFTmaxp maxp;
  ASSERT_TRUE(maxp.Load(bytes));
  EXPECT_EQ(maxp.numGlyphs, 0x0506);
  EXPECT_EQ(maxp.maxComponentDepth, 0x1F20);
  EXPECT_EQ(maxp.Serialize(), bytes);
}

// Version 0x00005000 holds only the version and numGlyphs, where 0x012C gives 300. It is
// serialized back to its six bytes with no padding.
TEST(MaxpTable, Version05IsWrittenInItsSixBytes) {
  TBytes bytes = {0x00, 0x00, 0x50, 0x00, 0x01, 0x2C};
  TFTmaxp maxp;
  ASSERT_TRUE(maxp.Load(bytes));
  EXPECT_EQ(maxp.numGlyphs, 300);
  EXPECT_EQ(maxp.Serialize(), bytes);
  EXPECT_FALSE(TFTmaxp().Load(TByteSpan(bytes).first(5)));
  // A version 1.0 table that ends early reads zeros beyond its end and is written whole.
  TBytes cut = {0x00, 0x01, 0x00, 0x00, 0x01, 0x2C, 0x00, 0x07};
  ASSERT_TRUE(maxp.Load(cut));
  // maxPoints comes from bytes 6..7, 0x0007.
  EXPECT_EQ(maxp.maxPoints, 7);
  EXPECT_EQ(maxp.maxZones, 0);
  TBytes out = maxp.Serialize();
  ASSERT_EQ(out.size(), 32u);
  for (size_t i = 8; i < 32; ++i) EXPECT_EQ(out[i], 0) << i;
}

TEST(MaxpTable, SimpleMaximaAbove65535AreRefused) {
  TFTmaxp maxp;
  maxp.SetSimpleMaxima(65535, 7);
  EXPECT_EQ(maxp.maxPoints, 65535);
  // Neither value may exceed 65535. After a refusal, both keep their earlier values of 65535 and
  // 7, so both are checked before either is stored.
  EXPECT_THROW(maxp.SetSimpleMaxima(65536, 1), ERangeError);
  EXPECT_THROW(maxp.SetSimpleMaxima(1, 70000), ERangeError);
  EXPECT_EQ(maxp.maxPoints, 65535);
  EXPECT_EQ(maxp.maxContours, 7);
  // The composite setter's first argument lands in maxCompositePoints and its fourth in
  // maxComponentDepth.
  maxp.SetCompositeMaxima(1, 2, 3, 4);
  EXPECT_EQ(maxp.maxCompositePoints, 1);
  EXPECT_EQ(maxp.maxComponentDepth, 4);
}
