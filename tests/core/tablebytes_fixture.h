/*
 * Pulls one table's bytes out of an sfnt file by walking its 12-byte header and its 16-byte
 * directory records, either from a file already in memory or by seeking in a file on disk, and
 * splits text into lines of numbers. In each record the tag sits at offset 0, the table offset at
 * 8 and the length at 12, all big-endian. Both readers return nullopt when the header, the
 * directory or the table runs past the data. The first record whose tag matches wins.
 */
#pragma once
// Reads one table's bytes out of a font file through its table directory, so that table
// objects can be tested on real fonts on their own.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "testsupport.h"

namespace cvltest {

// For the third record (i = 2) the record starts at 12 + 32 = 44, its offset word at 52 and its
// length at 56. The bounds test subtracts rather than adds, so offset + length cannot overflow,
// and a table ending exactly at the file's end is accepted.
inline std::optional<std::vector<uint8_t>> TableBytes(const std::vector<uint8_t>& file, const std::string& tag) {
  auto u16 = [&](size_t o) { return uint32_t(file.at(o)) << 8 | file.at(o + 1); };
  auto u32 = [&](size_t o) { return u16(o) << 16 | u16(o + 2); };
  if (file.size() < 12) return std::nullopt;
  const uint32_t numTables = u16(4);
  for (uint32_t i = 0; i < numTables; ++i) {
    const size_t rec = 12 + 16 * size_t(i);
    if (rec + 16 > file.size()) return std::nullopt;
    if (std::string(file.begin() + rec, file.begin() + rec + 4) != tag) continue;
    const size_t offset = u32(rec + 8), length = u32(rec + 12);
    if (offset > file.size() || file.size() - offset < length) return std::nullopt;
    return std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + length);
  }
  return std::nullopt;
}

// Reads only the directory and the table, so that large fonts cost little.
inline std::optional<std::vector<uint8_t>> TableBytesOfFont(const std::string& path, const std::string& tag) {
  // Offsets from the directory are not compared with the file size here; a table running past the
  // end makes the read fail, and the result is nullopt. An unopenable path fails the same way at
  // the header.
  std::ifstream in(path, std::ios::binary);
  auto read = [&](size_t offset, size_t length) -> std::optional<std::vector<uint8_t>> {
    std::vector<uint8_t> b(length);
    in.seekg(std::streamoff(offset));
    if (!in.read(reinterpret_cast<char*>(b.data()), std::streamsize(length))) return std::nullopt;
    return b;
  };
  auto header = read(0, 12);
  if (!header) return std::nullopt;
  const size_t numTables = size_t((*header)[4]) << 8 | (*header)[5];
  auto directory = read(12, 16 * numTables);
  if (!directory) return std::nullopt;
  for (size_t i = 0; i < numTables; ++i) {
    const uint8_t* rec = directory->data() + 16 * i;
    if (std::string(rec, rec + 4) != tag) continue;
    auto u32 = [](const uint8_t* p) { return size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | p[3]; };
    return read(u32(rec + 8), u32(rec + 12));
  }
  return std::nullopt;
}

// Splits a text into whitespace-separated lines of numbers.
inline std::vector<std::vector<long>> NumberLines(const std::string& text) {
  std::vector<std::vector<long>> lines;
  size_t pos = 0;
  // Each line is parsed until strtol consumes nothing, so a token that is not a number drops the
  // rest of that line. An empty line gives an empty vector, and a trailing newline adds no extra
  // line.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::vector<long> line;
    const char* p = text.c_str() + pos;
    const char* e = text.c_str() + end;
    while (p < e) {
      char* next = nullptr;
      long v = std::strtol(p, &next, 10);
      if (next == p) break;
      line.push_back(v);
      p = next;
    }
    lines.push_back(std::move(line));
    pos = end + 1;
  }
  return lines;
}

}  // namespace cvltest
