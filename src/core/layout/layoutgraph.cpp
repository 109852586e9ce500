/*
 * Lays out a graph of subtable nodes into one byte buffer, and reorders nodes when an offset does
 * not fit. Layout walks every node reachable from the root, sorts them by key with the root first,
 * gives each a position by a running sum of sizes, then copies the bytes and writes each offset
 * big-endian, collecting the links that fail. MoveBehind changes only keys, so the caller lays out
 * again afterwards to see the effect.
 */
#include "layout/layoutgraph.h"

#include <algorithm>
#include <cstdio>

namespace cvl::layout {

// Uppercase hex with a 0x prefix, e.g. 255 gives "0xFF"; sixteen bytes hold any 32-bit value.
std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

bool TGraph::Layout(int32_t root, TBytes& out, std::vector<int32_t>& overflowing) const {
  overflowing.clear();
  OverflowingLinks.clear();
  std::vector<uint8_t> seen(N.size(), 0);
  std::vector<int32_t> order, stack{root};
  seen[size_t(root)] = 1;
  while (!stack.empty()) {
    int32_t id = stack.back();
    stack.pop_back();
    order.push_back(id);
    // Bases are followed as well as targets, so a node that only serves as an offset base is still
    // placed; negative ids (kNull, or a kSelf never replaced by Set) are skipped.
    for (const TLink& l : N[size_t(id)].L)
      for (int32_t t : {l.Target, l.Base})
        if (t >= 0 && !seen[size_t(t)]) {
          seen[size_t(t)] = 1;
          stack.push_back(t);
        }
  }
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const TKey &ka = N[size_t(a)].Key, &kb = N[size_t(b)].Key;
    if (ka < kb) return true;
    if (kb < ka) return false;
    // Equal keys fall back to node id, so such nodes keep their creation order.
    return a < b;
  });
  // The root always comes first: offsets to it would otherwise point backwards.
  auto rootAt = std::find(order.begin(), order.end(), root);
  std::rotate(order.begin(), rootAt, rootAt + 1);
  std::vector<uint64_t> pos(N.size(), 0);
  uint64_t total = 0;
  for (int32_t id : order) {
    pos[size_t(id)] = total;
    total += N[size_t(id)].B.size();
  }
  out.assign(size_t(total), 0);
  for (int32_t id : order) {
    const TNode& n = N[size_t(id)];
    std::copy(n.B.begin(), n.B.end(), out.begin() + int64_t(pos[size_t(id)]));
    for (size_t k = 0; k < n.L.size(); ++k) {
      const TLink& l = n.L[k];
      // The offset counts from the base node's start, not from the holder's, so links whose Base
      // is another node measure from that node.
      int64_t off = int64_t(pos[size_t(l.Target)]) - int64_t(pos[size_t(l.Base)]);
      // Width 2 allows up to 65535 and width 3 up to 16777215; widths of 4 or more are capped at
      // the 32-bit maximum.
      uint64_t limit = l.Width >= 4 ? 0xFFFFFFFFull : (1ull << (8 * l.Width)) - 1;
      if (off < 0 || uint64_t(off) > limit) {
        overflowing.push_back(id);
        OverflowingLinks.push_back({id, k});
        // The failing offset stays zero and the loop goes on, so every overflowing link is
        // reported in one pass; a node appears once in overflowing per failing link.
        continue;
      }
      uint8_t* p = out.data() + pos[size_t(id)] + l.At;
      for (int i = 0; i < l.Width; ++i) p[i] = uint8_t(uint64_t(off) >> (8 * (l.Width - 1 - i)));
    }
  }
  return overflowing.empty();
}

void TGraph::MoveBehind(int32_t node, int32_t anchor) {
  // The node and what it reaches that lay behind it keep their order among themselves.
  TKey from = N[size_t(node)].Key, at = N[size_t(anchor)].Key;
  std::vector<int32_t> moved, stack{node};
  std::vector<uint8_t> seen(N.size(), 0);
  seen[size_t(node)] = 1;
  while (!stack.empty()) {
    int32_t id = stack.back();
    stack.pop_back();
    moved.push_back(id);
    for (const TLink& l : N[size_t(id)].L)
      if (l.Target >= 0 && !seen[size_t(l.Target)] && !(N[size_t(l.Target)].Key < from)) {
        seen[size_t(l.Target)] = 1;
        stack.push_back(l.Target);
      }
  }
  std::sort(moved.begin(), moved.end(), [&](int32_t a, int32_t b) {
    const TKey &ka = N[size_t(a)].Key, &kb = N[size_t(b)].Key;
    return ka < kb || (!(kb < ka) && a < b);
  });
  // Each moved node gets the anchor's Primary and a Secondary above the anchor's that rises in
  // sorted order, so the group follows the anchor in its old order; FMoves keeps climbing across
  // calls, so a later move behind the same anchor lands after the earlier group.
  for (size_t i = 0; i < moved.size(); ++i) N[size_t(moved[i])].Key = TKey{at.Primary, at.Secondary + 1 + ++FMoves};
}

}  // namespace cvl::layout
