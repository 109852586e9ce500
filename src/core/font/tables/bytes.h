#pragma once
// Big-endian reading and writing shared by every table object.
// Every read is bounds-checked: a read past the end throws ETruncated, which a table
// loader turns into a failed load.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/errors.h"

namespace cvl {

using TBytes = std::vector<uint8_t>;
using TByteSpan = std::span<const uint8_t>;

inline uint16_t GetU16(TByteSpan b, size_t off) {
  if (off > b.size() || b.size() - off < 2) throw ETruncated("read past the end of a table");
  return static_cast<uint16_t>((b[off] << 8) | b[off + 1]);
}
inline int16_t GetS16(TByteSpan b, size_t off) { return static_cast<int16_t>(GetU16(b, off)); }
inline uint32_t GetU32(TByteSpan b, size_t off) {
  if (off > b.size() || b.size() - off < 4) throw ETruncated("read past the end of a table");
  return (uint32_t(b[off]) << 24) | (uint32_t(b[off + 1]) << 16) | (uint32_t(b[off + 2]) << 8) | uint32_t(b[off + 3]);
}
inline int32_t GetS32(TByteSpan b, size_t off) { return static_cast<int32_t>(GetU32(b, off)); }

inline void PutU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}

// A tag converts to and from four characters byte by byte.
inline std::string TagToString(uint32_t tag) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((tag >> (24 - 8 * i)) & 0xFF);
  return s;
}
inline uint32_t StringToTag(const std::string& s) {
  uint32_t t = 0;
  for (int i = 0; i < 4; ++i) t = (t << 8) | (i < int(s.size()) ? uint8_t(s[i]) : uint8_t(' '));
  return t;
}

// Sequential reader over a table's bytes.
class TByteReader {
public:
  explicit TByteReader(TByteSpan bytes, size_t pos = 0) : FBytes(bytes), FPos(pos) {}
  uint8_t U8() { Need(1); return FBytes[FPos++]; }
  int8_t S8() { return static_cast<int8_t>(U8()); }
  uint16_t U16() { uint16_t v = GetU16(FBytes, FPos); FPos += 2; return v; }
  int16_t S16() { return static_cast<int16_t>(U16()); }
  uint32_t U32() { uint32_t v = GetU32(FBytes, FPos); FPos += 4; return v; }
  int32_t S32() { return static_cast<int32_t>(U32()); }
  TByteSpan Bytes(size_t n) { Need(n); TByteSpan s = FBytes.subspan(FPos, n); FPos += n; return s; }
  void Skip(size_t n) { Need(n); FPos += n; }
  void Seek(size_t pos) { if (pos > FBytes.size()) throw ETruncated("seek past the end of a table"); FPos = pos; }
  size_t Pos() const { return FPos; }
  size_t Size() const { return FBytes.size(); }
  size_t Remaining() const { return FBytes.size() - FPos; }
  TByteSpan Span() const { return FBytes; }

private:
  void Need(size_t n) const {
    if (FPos > FBytes.size() || FBytes.size() - FPos < n) throw ETruncated("read past the end of a table");
  }
  TByteSpan FBytes;
  size_t FPos;
};

// Appending writer; values must already be in range (use Checked<> when narrowing).
class TByteWriter {
public:
  void U8(uint8_t v) { FBuf.push_back(v); }
  void S8(int8_t v) { FBuf.push_back(static_cast<uint8_t>(v)); }
  void U16(uint16_t v) { FBuf.push_back(uint8_t(v >> 8)); FBuf.push_back(uint8_t(v)); }
  void S16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U32(uint32_t v) { U16(uint16_t(v >> 16)); U16(uint16_t(v)); }
  void S32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Bytes(TByteSpan b) { FBuf.insert(FBuf.end(), b.begin(), b.end()); }
  void Zeros(size_t n) { FBuf.insert(FBuf.end(), n, 0); }
  void PadTo4() { while (FBuf.size() % 4) FBuf.push_back(0); }
  void PatchU16(size_t pos, uint16_t v) { PutU16(&FBuf.at(pos + 1) - 1, v); }
  void PatchU32(size_t pos, uint32_t v) { PutU32(&FBuf.at(pos + 3) - 3, v); }
  void Reserve(size_t n) { FBuf.reserve(n); }
  size_t Size() const { return FBuf.size(); }
  TBytes& Buffer() { return FBuf; }
  TBytes Take() { return std::move(FBuf); }

private:
  TBytes FBuf;
};

// The sum, modulo 2^32, of the bytes read as big-endian 32-bit words (zero-padded).
uint32_t TableChecksum(TByteSpan data);

}  // namespace cvl
