#pragma once
// The design space of a variable font: fvar's axes and named instances, avar's maps, and
// the normalization of user coordinates into the -1..1 coordinates the variation tables
// use.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "variations/varcommon.h"

namespace cvl {

// One axis of fvar.
struct TVarAxis {
  std::string Tag;  // four characters, e.g. "wght"
  double Min = 0.0, Default = 0.0, Max = 0.0;
  uint16_t Flags = 0;   // bit 0: hidden from users
  uint16_t NameID = 0;  // the axis's name in the name table
  bool Hidden() const { return Flags & 0x0001; }
  bool operator==(const TVarAxis&) const = default;
};

// One named instance of fvar.
struct TNamedInstance {
  uint16_t SubfamilyNameID = 0;
  uint16_t Flags = 0;
  std::vector<double> Coordinates;          // user coordinates, one per axis
  std::optional<uint16_t> PostScriptNameID;  // when the records carry one
  bool operator==(const TNamedInstance&) const = default;
};

struct TFvarTable {
  std::vector<TVarAxis> Axes;
  std::vector<TNamedInstance> Instances;

  // Reads fvar: its axis and instance records wherever the header puts them, sized as the
  // header says (records longer than the known fields are read as far as known).
  static TVarResult<TFvarTable> Read(TByteSpan fvar);
  // The position of the axis with this tag; -1 when there is none.
  int AxisIndex(const std::string& tag) const;
};

// avar: per axis a piecewise linear map of normalized coordinates (F2DOT14 pairs). Version 2
// tables (which map through a variation store as well) are refused.
struct TAvarTable {
  std::vector<std::vector<std::pair<int16_t, int16_t>>> Maps;  // from, to

  static TVarResult<TAvarTable> Read(TByteSpan avar, uint16_t axisCount);
  // v mapped through axis's segments (unchanged without a usable map).
  double Map(size_t axis, double v) const;
};

// A position in the design space in normalized coordinates, one per fvar axis, each on the
// F2DOT14 grid. All zeros is the default master.
using TVarLocation = std::vector<double>;

// A user value normalized for an axis: clamped to the axis's range, then 0 at the default,
// -1 at the minimum and +1 at the maximum, linear in between.
double NormalizeUserValue(const TVarAxis& axis, double value);

// The normalized location of user values, one per axis (avar applied when given).
TVarLocation NormalizeLocation(std::span<const TVarAxis> axes, std::span<const double> userValues,
                               const TAvarTable* avar);

}  // namespace cvl
