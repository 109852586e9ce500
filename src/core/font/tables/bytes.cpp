#include "font/tables/bytes.h"

namespace cvl {

uint32_t TableChecksum(TByteSpan data) {
  uint32_t sum = 0;
  size_t n = data.size() & ~size_t(3);
  for (size_t i = 0; i < n; i += 4)
    sum += (uint32_t(data[i]) << 24) | (uint32_t(data[i + 1]) << 16) | (uint32_t(data[i + 2]) << 8) | uint32_t(data[i + 3]);
  if (n < data.size()) {
    uint8_t last[4] = {0, 0, 0, 0};
    std::memcpy(last, data.data() + n, data.size() - n);
    sum += (uint32_t(last[0]) << 24) | (uint32_t(last[1]) << 16) | (uint32_t(last[2]) << 8) | uint32_t(last[3]);
  }
  return sum;
}

}  // namespace cvl
