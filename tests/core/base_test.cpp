#include <gtest/gtest.h>

#include "base/numeric.h"
#include "font/tables/bytes.h"

using namespace cvl;

TEST(Numeric, NearestRoundsHalvesToEven) {
  struct { double in; int64_t out; } cases[] = {
      {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2}, {2.4999, 2}, {-0.6, -1}, {7.0, 7}};
  for (auto c : cases) EXPECT_EQ(Nearest(c.in), c.out) << c.in;
}

TEST(Numeric, CheckedNarrowingThrowsOutOfRange) {
  EXPECT_EQ(Checked<int16_t>(32767), 32767);
  EXPECT_THROW(Checked<int16_t>(32768), ERangeError);
  EXPECT_THROW(Checked<uint16_t>(-1), ERangeError);
  EXPECT_EQ(Checked<int16_t>(-32767.5), -32768);
}

TEST(Bytes, ReaderIsBoundsChecked) {
  const uint8_t data[] = {0x12, 0x34, 0x56};
  TByteReader r(data);
  EXPECT_EQ(r.U16(), 0x1234);
  EXPECT_THROW(r.U16(), ETruncated);
  EXPECT_THROW(GetU32(data, 0), ETruncated);
  EXPECT_THROW(GetU16(data, SIZE_MAX), ETruncated);
}

TEST(Bytes, ChecksumPadsTheLastWord) {
  const uint8_t data[] = {0, 0, 0, 1, 0x80};
  EXPECT_EQ(TableChecksum(data), 0x80000001u);
  EXPECT_EQ(TagToString(StringToTag("OS/2")), "OS/2");
}
