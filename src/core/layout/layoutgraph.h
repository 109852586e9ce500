#pragma once
// Reading layout tables with every access bounds-checked, and writing them again as a
// graph of subtables joined by offsets: the graph is laid out in a chosen order and each
// offset is filled in (and checked against its width) once every position is known.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace cvl::layout {

using TBytes = std::vector<uint8_t>;
using TSpan = std::span<const uint8_t>;

// Bytes that do not hold what they claim to hold: raised while reading, turned into an
// error value at the public entry points.
struct EDamaged {
  std::string What;
};
// A structure this engine does not know (a lookup type or a format).
struct EUnsupported {
  std::string What;
};

std::string Hex(uint32_t v);

// Big-endian reads at absolute positions of one table.
class TSource {
public:
  explicit TSource(TSpan bytes) : FB(bytes) {}
  size_t Size() const { return FB.size(); }
  TSpan Bytes() const { return FB; }
  void Need(uint64_t off, uint64_t n) const {
    if (off > FB.size() || FB.size() - off < n) throw EDamaged{"data at " + Hex(uint32_t(off)) + " runs past the end"};
  }
  uint8_t U8(uint64_t off) const { Need(off, 1); return FB[off]; }
  uint16_t U16(uint64_t off) const { Need(off, 2); return uint16_t((FB[off] << 8) | FB[off + 1]); }
  int16_t S16(uint64_t off) const { return int16_t(U16(off)); }
  uint32_t U24(uint64_t off) const {
    Need(off, 3);
    return (uint32_t(FB[off]) << 16) | (uint32_t(FB[off + 1]) << 8) | FB[off + 2];
  }
  uint32_t U32(uint64_t off) const {
    Need(off, 4);
    return (uint32_t(FB[off]) << 24) | (uint32_t(FB[off + 1]) << 16) | (uint32_t(FB[off + 2]) << 8) | FB[off + 3];
  }
  TSpan Slice(uint64_t off, uint64_t n) const { Need(off, n); return FB.subspan(off, n); }

private:
  TSpan FB;
};

inline void PutBE16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }

constexpr int32_t kNull = -1;  // no subtable: the offset is written as 0
constexpr int32_t kSelf = -2;  // the node that holds the offset

// The bytes of one subtable being written, with its offsets to other nodes.
struct TLink {
  uint32_t At = 0;
  uint8_t Width = 2;
  int32_t Target = kNull;
  int32_t Base = kSelf;
};
class TWriter {
public:
  void U16(uint32_t v) { B.push_back(uint8_t(v >> 8)); B.push_back(uint8_t(v)); }
  void U32(uint32_t v) { U16(v >> 16); U16(v & 0xFFFF); }
  void Raw(TSpan s) { B.insert(B.end(), s.begin(), s.end()); }
  void Off(int32_t target, uint8_t width, int32_t base = kSelf) {
    if (target != kNull) L.push_back({uint32_t(B.size()), width, target, base});
    B.insert(B.end(), width, 0);
  }
  void Off16(int32_t target, int32_t base = kSelf) { Off(target, 2, base); }
  void Off24(int32_t target, int32_t base = kSelf) { Off(target, 3, base); }
  void Off32(int32_t target, int32_t base = kSelf) { Off(target, 4, base); }
  size_t Size() const { return B.size(); }
  TBytes B;
  std::vector<TLink> L;
};

// Nodes are written in the order of their keys: (position in the original table, then a
// second number that places new nodes behind the one they belong to).
struct TKey {
  uint64_t Primary = 0, Secondary = 0;
  bool operator<(const TKey& o) const {
    return Primary != o.Primary ? Primary < o.Primary : Secondary < o.Secondary;
  }
};
struct TNode {
  TBytes B;
  std::vector<TLink> L;
  TKey Key;
};

class TGraph {
public:
  int32_t Reserve(TKey key) {
    N.push_back(TNode{{}, {}, key});
    return int32_t(N.size() - 1);
  }
  void Set(int32_t id, TWriter&& w) {
    for (TLink& l : w.L)
      if (l.Base == kSelf) l.Base = id;
    N[size_t(id)].B = std::move(w.B);
    N[size_t(id)].L = std::move(w.L);
  }
  int32_t Add(TKey key, TWriter&& w) {
    int32_t id = Reserve(key);
    Set(id, std::move(w));
    return id;
  }
  // Lays out every node reachable from root in key order. Returns true and fills out when
  // every offset fits; otherwise fills overflowing with the nodes holding offsets that do
  // not fit (or point backwards), and OverflowingLinks with (node, link index) of each.
  bool Layout(int32_t root, TBytes& out, std::vector<int32_t>& overflowing) const;
  // Moves a node, and the nodes below it, right behind another node in the order.
  void MoveBehind(int32_t node, int32_t anchor);

  mutable std::vector<std::pair<int32_t, size_t>> OverflowingLinks;

  std::vector<TNode> N;

private:
  uint64_t FMoves = 0;
};

}  // namespace cvl::layout
