#include "layout/layoutgraph.h"

#include <algorithm>
#include <cstdio>

namespace cvl::layout {

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

bool TGraph::Layout(int32_t root, TBytes& out, std::vector<int32_t>& overflowing) const {
  overflowing.clear();
  std::vector<uint8_t> seen(N.size(), 0);
  std::vector<int32_t> order, stack{root};
  seen[size_t(root)] = 1;
  while (!stack.empty()) {
    int32_t id = stack.back();
    stack.pop_back();
    order.push_back(id);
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
    for (const TLink& l : n.L) {
      int64_t off = int64_t(pos[size_t(l.Target)]) - int64_t(pos[size_t(l.Base)]);
      uint64_t limit = l.Width >= 4 ? 0xFFFFFFFFull : (1ull << (8 * l.Width)) - 1;
      if (off < 0 || uint64_t(off) > limit) {
        overflowing.push_back(id);
        continue;
      }
      uint8_t* p = out.data() + pos[size_t(id)] + l.At;
      for (int i = 0; i < l.Width; ++i) p[i] = uint8_t(uint64_t(off) >> (8 * (l.Width - 1 - i)));
    }
  }
  return overflowing.empty();
}

}  // namespace cvl::layout
