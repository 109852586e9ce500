/*
 * Checks the numeric helpers and the byte-level table helpers. Nearest rounds ties to even and
 * throws ERangeError on NaN or on values past int64. Checked narrows with a range check, reads
 * throw ETruncated rather than running past the buffer, and TableChecksum sums big-endian words,
 * zero-padding the last one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/numeric.h"
#include "font/tables/bytes.h"

using namespace cvl;

TEST(Numeric, NearestRoundsHalvesToEven) {
  // Ties go to the even neighbour (2.5 to 2, 3.5 to 4). 4503599627370493.5 lies just under 2^52,
  // where a double can still hold a half, and rounds to the even 4503599627370494.
  struct { double in; int64_t out; } cases[] = {
      {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2}, {2.4999, 2}, {-0.6, -1}, {7.0, 7},
      // Large values on both sides of 2^51, where exact halves are still representable.
      {-1e15 - 0.5, -1000000000000000}, {2251799813685247.5, 2251799813685248},
      {2251799813685249.5, 2251799813685250}, {4503599627370493.5, 4503599627370494}};
  for (auto c : cases) EXPECT_EQ(Nearest(c.in), c.out) << c.in;
  EXPECT_THROW(Nearest(std::nan("")), ERangeError);
  EXPECT_THROW(Nearest(1e300), ERangeError);
}

TEST(Numeric, CheckedNarrowingThrowsOutOfRange) {
  EXPECT_EQ(Checked<int16_t>(32767), 32767);
  EXPECT_THROW(Checked<int16_t>(32768), ERangeError);
  EXPECT_THROW(Checked<uint16_t>(-1), ERangeError);
  // A fractional input is rounded before the range check: -32767.5 ties to the even -32768, which
  // still fits int16_t.
  EXPECT_EQ(Checked<int16_t>(-32767.5), -32768);
}

TEST(Bytes, ReaderIsBoundsChecked) {
  const uint8_t data[] = {0x12, 0x34, 0x56};
  TByteReader r(data);
  EXPECT_EQ(r.U16(), 0x1234);
  EXPECT_THROW(r.U16(), ETruncated);
  EXPECT_THROW(GetU32(data, 0), ETruncated);
  // An offset of SIZE_MAX must be refused even though adding the read width to it would wrap
  // around.
  EXPECT_THROW(GetU16(data, SIZE_MAX), ETruncated);
}

TEST(Bytes, ChecksumPadsTheLastWord) {
  const uint8_t data[] = {0, 0, 0, 1, 0x80};
  // The first word is 0x00000001 and the lone 0x80 is padded to 0x80000000, so the sum is
  // 0x80000001.
  EXPECT_EQ(TableChecksum(data), 0x80000001u);
  EXPECT_EQ(TagToString(StringToTag("OS/2")), "OS/2");
}

// The sum taken several words at a time matches the word-by-word definition at every length
// and with sums that carry past 32 bits.
TEST(Bytes, ChecksumMatchesWordByWordSum) {
  std::vector<uint8_t> data(67);
  uint32_t seed = 12345;
  // Fixed-seed bytes with the top bit forced on make every full word at least 0x80000000, so sums
  // carry past 32 bits; 67 bytes cover every remainder modulo 4.
  for (uint8_t& b : data) {
    seed = seed * 1103515245u + 12345u;
    b = uint8_t(seed >> 16) | 0x80;
  }
  for (size_t length = 0; length <= data.size(); ++length) {
    uint32_t expected = 0;
    for (size_t i = 0; i < length; i += 4) {
      uint32_t word = 0;
      for (size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < length ? data[i + k] : 0);
      expected += word;
    }
    EXPECT_EQ(TableChecksum(TByteSpan(data.data(), length)), expected) << length;
  }
}
