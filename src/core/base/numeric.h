#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "base/errors.h"

namespace cvl {

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2): the
// processor's own rounding in its default mode. Below 2^51 adding and taking away 1.5 * 2^52
// leaves exactly that rounding without a library call; larger values, infinities and NaN go
// to nearbyint.
inline double NearestD(double v) {
  constexpr double magic = 6755399441055744.0;
  if (std::fabs(v) < 2251799813685248.0) return (v + magic) - magic;
  return std::nearbyint(v);
}

inline int64_t Nearest(double v) {
  double r = NearestD(v);
  if (!(r >= -9.2e18 && r <= 9.2e18)) throw ERangeError("value out of range: " + std::to_string(v));
  return static_cast<int64_t>(r);
}

// Narrowing into a file field: throws ERangeError when the value does not fit.
template <typename T, typename V>
T Checked(V value) {
  static_assert(std::is_integral_v<T>);
  if constexpr (std::is_floating_point_v<V>) {
    return Checked<T>(Nearest(value));
  } else {
    if (!std::in_range<T>(value))
      throw ERangeError("value " + std::to_string(value) + " does not fit its field");
    return static_cast<T>(value);
  }
}

}  // namespace cvl
