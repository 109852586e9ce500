#pragma once
// What every part of the variations code shares: the byte readers of the font model, the
// error value the readers hand back, and the coordinates F2DOT14 and Fixed.
//
// Variation data comes from files nobody checked: every reader here goes through the
// bounds-checked TByteReader, and a public entry point turns whatever went wrong into a
// TVarError value instead of letting an exception or a bad index escape.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "font/tables/bytes.h"

namespace cvl {

// Why a variation table could not be read or written.
struct TVarError {
  std::string Table;   // the tag concerned ("gvar", "fvar", ...)
  std::string Detail;  // what was wrong, in words
  std::string Text() const { return Table.empty() ? Detail : Table + ": " + Detail; }
  bool operator==(const TVarError&) const = default;
};

// A value or the error that stopped it.
template <class T>
class TVarResult {
public:
  TVarResult(T value) : FValue(std::move(value)) {}
  TVarResult(TVarError error) : FError(std::move(error)) {}
  explicit operator bool() const { return FValue.has_value(); }
  bool Ok() const { return FValue.has_value(); }
  T& operator*() { return *FValue; }
  const T& operator*() const { return *FValue; }
  T* operator->() { return &*FValue; }
  const T* operator->() const { return &*FValue; }
  T& Value() { return *FValue; }
  const T& Value() const { return *FValue; }
  const TVarError& Error() const { return FError; }

private:
  std::optional<T> FValue;
  TVarError FError;
};

// A point as the variation tables see it: font units, fractions allowed.
struct TVarPoint {
  double X = 0.0;
  double Y = 0.0;
  bool operator==(const TVarPoint&) const = default;
};

inline double F2Dot14ToDouble(int16_t v) { return v / 16384.0; }
inline double FixedToDouble(int32_t v) { return v / 65536.0; }
// The nearest F2DOT14 value (ties away from zero), clamped to the format's range.
inline int16_t DoubleToF2Dot14(double v) {
  double r = std::round(v * 16384.0);
  if (r > 32767) r = 32767;
  if (r < -32768) r = -32768;
  return static_cast<int16_t>(r);
}
// A normalized coordinate as the variation tables hold it: on the F2DOT14 grid.
inline double QuantizeF2Dot14(double v) { return F2Dot14ToDouble(DoubleToF2Dot14(v)); }

// Rounding of the variation code to whole font units: halves go up (2.5 -> 3, -2.5 -> -2),
// as font tools round varied coordinates.
inline double RoundHalfUp(double v) { return std::floor(v + 0.5); }

}  // namespace cvl
