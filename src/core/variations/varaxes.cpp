/*
 * Reads fvar's axis and named-instance records and avar's segment maps, and turns user-space axis
 * values into a normalized location. Each reader turns a read failure thrown as ERangeError into
 * an error naming its table. NormalizeLocation clamps each user value to its axis range, scales it
 * to -1..0..1 around the default and rounds it to F2DOT14. It then passes the value through the
 * avar map when one is given, clamps it to -1..1 and rounds again. avar must map exactly as many
 * axes as fvar declares, which is checked when avar is read.
 */
#include "variations/varaxes.h"

#include <algorithm>

namespace cvl {

TVarResult<TFvarTable> TFvarTable::Read(TByteSpan fvar) {
  TFvarTable t;
  try {
    TByteReader r(fvar);
    const uint16_t major = r.U16();
    r.U16();  // minor
    if (major != 1) return TVarError{"fvar", "version " + std::to_string(major) + " is not supported"};
    const uint16_t axesOffset = r.U16();
    r.U16();  // reserved
    const uint16_t axisCount = r.U16();
    const uint16_t axisSize = r.U16();
    const uint16_t instanceCount = r.U16();
    const uint16_t instanceSize = r.U16();
    // An axis record needs 20 bytes: tag, then minimum, default and maximum as 16.16 fixed values,
    // then flags and name ID. Larger records are read from their start, and the stride skips their
    // extra bytes.
    if (axisSize < 20) return TVarError{"fvar", "axis records of " + std::to_string(axisSize) + " bytes"};
    const size_t coordinatesSize = 4 * size_t(axisCount);
    // An instance needs 4 bytes for name ID and flags plus 4 per axis: with 2 axes at least 12,
    // and a record of 14 or more also carries the PostScript name ID read below.
    if (instanceCount && instanceSize < coordinatesSize + 4)
      return TVarError{"fvar", "instance records of " + std::to_string(instanceSize) + " bytes for " +
                                   std::to_string(axisCount) + " axes"};
    t.Axes.resize(axisCount);
    for (size_t a = 0; a < axisCount; ++a) {
      TByteReader ar(fvar, axesOffset + a * axisSize);
      TVarAxis& axis = t.Axes[a];
      axis.Tag = TagToString(ar.U32());
      axis.Min = FixedToDouble(ar.S32());
      axis.Default = FixedToDouble(ar.S32());
      axis.Max = FixedToDouble(ar.S32());
      axis.Flags = ar.U16();
      axis.NameID = ar.U16();
      if (!(axis.Min <= axis.Default && axis.Default <= axis.Max))
        return TVarError{"fvar", "axis " + axis.Tag + " has its default outside its range"};
    }
    // Instance records start right after the last axis record.
    const size_t instancesAt = axesOffset + size_t(axisCount) * axisSize;
    t.Instances.resize(instanceCount);
    for (size_t i = 0; i < instanceCount; ++i) {
      TByteReader ir(fvar, instancesAt + i * instanceSize);
      TNamedInstance& inst = t.Instances[i];
      inst.SubfamilyNameID = ir.U16();
      inst.Flags = ir.U16();
      inst.Coordinates.resize(axisCount);
      for (double& c : inst.Coordinates) c = FixedToDouble(ir.S32());
      if (instanceSize >= coordinatesSize + 6) inst.PostScriptNameID = ir.U16();
    }
  } catch (const ERangeError& e) {
    return TVarError{"fvar", e.what()};
  }
  return t;
}

int TFvarTable::AxisIndex(const std::string& tag) const {
  for (size_t a = 0; a < Axes.size(); ++a)
    if (Axes[a].Tag == tag) return static_cast<int>(a);
  return -1;
}

TVarResult<TAvarTable> TAvarTable::Read(TByteSpan avar, uint16_t axisCount) {
  TAvarTable t;
  try {
    TByteReader r(avar);
    const uint16_t major = r.U16();
    r.U16();  // minor
    if (major != 1) return TVarError{"avar", "version " + std::to_string(major) + " is not supported"};
    r.U16();  // reserved
    const uint16_t count = r.U16();
    if (count != axisCount)
      return TVarError{"avar", "maps " + std::to_string(count) + " axes of the font's " + std::to_string(axisCount)};
    t.Maps.resize(count);
    for (auto& map : t.Maps) {
      map.resize(r.U16());
      for (auto& [from, to] : map) {
        from = r.S16();
        to = r.S16();
      }
      // Equal neighbouring coordinates are allowed; only a decrease is refused.
      for (size_t k = 1; k < map.size(); ++k)
        if (map[k].first < map[k - 1].first) return TVarError{"avar", "a map whose coordinates run backwards"};
    }
  } catch (const ERangeError& e) {
    return TVarError{"avar", e.what()};
  }
  return t;
}

double TAvarTable::Map(size_t axis, double v) const {
  if (axis >= Maps.size()) return v;
  const auto& map = Maps[axis];
  if (map.empty()) return v;
  // Values beyond the map's ends move with the end segment's offset.
  if (v <= F2Dot14ToDouble(map.front().first))
    return v + F2Dot14ToDouble(map.front().second) - F2Dot14ToDouble(map.front().first);
  if (v >= F2Dot14ToDouble(map.back().first))
    return v + F2Dot14ToDouble(map.back().second) - F2Dot14ToDouble(map.back().first);
  for (size_t k = 1; k < map.size(); ++k) {
    const double x0 = F2Dot14ToDouble(map[k - 1].first), x1 = F2Dot14ToDouble(map[k].first);
    if (v > x1) continue;
    const double y0 = F2Dot14ToDouble(map[k - 1].second), y1 = F2Dot14ToDouble(map[k].second);
    if (x1 == x0) return y1;
    return y0 + (y1 - y0) * (v - x0) / (x1 - x0);
  }
  return v;
}

// Below the default the range scales to -1..0, above it to 0..1. With minimum 100, default 400 and
// maximum 900, 650 gives 250/500 = 0.5 and 250 gives -150/300 = -0.5. A side with no room, where
// the default sits at its end, gives 0.
double NormalizeUserValue(const TVarAxis& axis, double value) {
  const double v = std::clamp(value, axis.Min, axis.Max);
  if (v < axis.Default) return axis.Default == axis.Min ? 0.0 : (v - axis.Default) / (axis.Default - axis.Min);
  if (v > axis.Default) return axis.Max == axis.Default ? 0.0 : (v - axis.Default) / (axis.Max - axis.Default);
  return 0.0;
}

TVarLocation NormalizeLocation(std::span<const TVarAxis> axes, std::span<const double> userValues,
                               const TAvarTable* avar) {
  TVarLocation location(axes.size(), 0.0);
  for (size_t a = 0; a < axes.size(); ++a) {
    // An axis with no user value sits at its default, which normalizes to 0.
    const double user = a < userValues.size() ? userValues[a] : axes[a].Default;
    double v = QuantizeF2Dot14(NormalizeUserValue(axes[a], user));
    // The avar result is clamped because a map can send values outside -1..1.
    if (avar) v = std::clamp(avar->Map(a, v), -1.0, 1.0);
    location[a] = QuantizeF2Dot14(v);
  }
  return location;
}

}  // namespace cvl
