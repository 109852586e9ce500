#include "font/tables/bytes.h"

#include <bit>
#include <cstring>

namespace cvl {

uint32_t TableChecksum(TByteSpan data) {
  // Eight bytes at a time: two big-endian words added at once (the sum wraps modulo 2^32,
  // so the halves may be added in any order and the carries above bit 31 dropped at the end).
  uint64_t wide = 0;
  const uint8_t* p = data.data();
  const size_t n8 = data.size() & ~size_t(7);
  for (size_t i = 0; i < n8; i += 8) {
    uint64_t v;
    std::memcpy(&v, p + i, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    wide += (v >> 32) + (v & 0xFFFFFFFFu);
  }
  uint32_t sum = static_cast<uint32_t>(wide);
  size_t n = data.size() & ~size_t(3);
  for (size_t i = n8; i < n; i += 4)
    sum += (uint32_t(data[i]) << 24) | (uint32_t(data[i + 1]) << 16) | (uint32_t(data[i + 2]) << 8) | uint32_t(data[i + 3]);
  if (n < data.size()) {
    uint8_t last[4] = {0, 0, 0, 0};
    std::memcpy(last, data.data() + n, data.size() - n);
    sum += (uint32_t(last[0]) << 24) | (uint32_t(last[1]) << 16) | (uint32_t(last[2]) << 8) | uint32_t(last[3]);
  }
  return sum;
}

}  // namespace cvl
