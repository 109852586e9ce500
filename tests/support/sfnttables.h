#pragma once
// Reads one table's bytes out of a font file through its table directory, independently of
// the font container, so table tests can work on real fonts.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace cvltest {

// The bytes of the first table with that tag, or an empty vector when the file has none.
inline std::vector<uint8_t> ReadSfntTable(const std::string& path, const std::string& tag) {
  std::ifstream f(path, std::ios::binary);
  uint8_t head[12];
  if (!f.read(reinterpret_cast<char*>(head), 12)) return {};
  unsigned n = (head[4] << 8) | head[5];
  std::vector<uint8_t> dir(16 * size_t(n));
  if (!f.read(reinterpret_cast<char*>(dir.data()), std::streamsize(dir.size()))) return {};
  for (unsigned i = 0; i < n; ++i) {
    const uint8_t* e = &dir[16 * i];
    if (std::string(reinterpret_cast<const char*>(e), 4) != tag) continue;
    uint32_t offset = (uint32_t(e[8]) << 24) | (uint32_t(e[9]) << 16) | (uint32_t(e[10]) << 8) | e[11];
    uint32_t length = (uint32_t(e[12]) << 24) | (uint32_t(e[13]) << 16) | (uint32_t(e[14]) << 8) | e[15];
    std::vector<uint8_t> data(length);
    f.seekg(offset);
    if (!f.read(reinterpret_cast<char*>(data.data()), length)) return {};
    return data;
  }
  return {};
}

}  // namespace cvltest
