#pragma once
// Reading and building sfnt files by hand for the container tests, independent of the
// font model: a table list in, file bytes out, and back.
#include <cstdint>
#include <string>
#include <vector>

namespace sfntfixture {

using Bytes = std::vector<uint8_t>;

struct RawTable {
  std::string Tag;
  Bytes Data;
  uint32_t Checksum = 0;  // as found in the directory
  uint32_t Offset = 0;    // as found in the directory
};

inline uint32_t U32(const Bytes& b, size_t at) {
  return (uint32_t(b.at(at)) << 24) | (uint32_t(b.at(at + 1)) << 16) | (uint32_t(b.at(at + 2)) << 8) | b.at(at + 3);
}
inline uint16_t U16(const Bytes& b, size_t at) { return uint16_t((b.at(at) << 8) | b.at(at + 1)); }
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  b.at(at) = uint8_t(v >> 24); b.at(at + 1) = uint8_t(v >> 16); b.at(at + 2) = uint8_t(v >> 8); b.at(at + 3) = uint8_t(v);
}
inline void Put16(Bytes& b, size_t at, uint16_t v) { b.at(at) = uint8_t(v >> 8); b.at(at + 1) = uint8_t(v); }

inline uint32_t Sum32(const Bytes& b, size_t from, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; i += 4) {
    uint32_t w = 0;
    for (size_t k = 0; k < 4; ++k) w = (w << 8) | (i + k < length ? b[from + i + k] : 0);
    sum += w;
  }
  return sum;
}

// The tables of a file in directory order.
inline std::vector<RawTable> ReadTables(const Bytes& file) {
  std::vector<RawTable> out;
  uint16_t n = U16(file, 4);
  for (size_t i = 0; i < n; ++i) {
    size_t at = 12 + 16 * i;
    RawTable t;
    t.Tag = std::string(reinterpret_cast<const char*>(&file.at(at)), 4);
    t.Checksum = U32(file, at + 4);
    t.Offset = U32(file, at + 8);
    uint32_t length = U32(file, at + 12);
    t.Data.assign(file.begin() + t.Offset, file.begin() + t.Offset + length);
    out.push_back(t);
  }
  return out;
}

inline const RawTable* Find(const std::vector<RawTable>& tables, const std::string& tag) {
  for (auto& t : tables)
    if (t.Tag == tag) return &t;
  return nullptr;
}

// An sfnt with the directory in the order given (not sorted) and the data in the same
// order, each table padded to four bytes except, when padLast is false, the last one.
inline Bytes BuildSfnt(const std::vector<RawTable>& tables, bool padLast = true, uint32_t version = 0x00010000) {
  uint16_t n = uint16_t(tables.size());
  Bytes out(12 + 16 * size_t(n), 0);
  Put32(out, 0, version);
  Put16(out, 4, n);
  uint16_t power = 1, log = 0;
  while (power * 2 <= n) { power *= 2; ++log; }
  Put16(out, 6, uint16_t(16 * power));
  Put16(out, 8, log);
  Put16(out, 10, uint16_t(16 * n - 16 * power));
  for (size_t i = 0; i < tables.size(); ++i) {
    size_t offset = out.size();
    out.insert(out.end(), tables[i].Data.begin(), tables[i].Data.end());
    if (padLast || i + 1 < tables.size())
      while (out.size() % 4) out.push_back(0);
    size_t at = 12 + 16 * i;
    for (size_t k = 0; k < 4; ++k) out[at + k] = uint8_t(tables[i].Tag[k]);
    Put32(out, at + 4, Sum32(out, offset, tables[i].Data.size()));
    Put32(out, at + 8, uint32_t(offset));
    Put32(out, at + 12, uint32_t(tables[i].Data.size()));
  }
  return out;
}

}  // namespace sfntfixture
