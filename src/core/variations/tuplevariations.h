#pragma once
// Tuple variation stores: the per-glyph variation data of gvar and the whole of cvar.
//
// A store is a list of tuple variations. Each holds a region of the design space (a peak
// per axis, optionally the start and end of an intermediate region) and deltas for some or
// all of the points it applies to; gvar gives an x and a y delta per point, cvar one delta
// per control value. Point numbers and deltas are packed in runs.
//
// Here a store is decoded into TTupleVariation records that keep everything needed to write
// it again the way it came (peak taken from the shared list or embedded, the intermediate
// region, the points listed), and written back from such records.
#include <cstdint>
#include <span>
#include <vector>

#include "variations/varcommon.h"

namespace cvl {

// One tuple variation.
struct TTupleVariation {
  // The peak per axis in F2DOT14 units. When SharedIndex >= 0 it is a copy of that entry of
  // the shared tuple list, and the writer refers to the entry instead of embedding it.
  std::vector<int16_t> Peak;
  int SharedIndex = -1;
  // The intermediate region's start and end per axis (F2DOT14); both empty when the tuple
  // has none, and then the region runs from 0 to the peak.
  std::vector<int16_t> Start, End;
  // The point numbers the deltas are for; AllPoints means every point, in order.
  bool AllPoints = true;
  std::vector<uint16_t> Points;
  // One delta per listed point (per point when AllPoints) for each delta set: X and Y for
  // glyphs, X alone for cvar.
  std::vector<int32_t> X, Y;

  bool HasIntermediate() const { return !Start.empty(); }
  bool operator==(const TTupleVariation&) const = default;
};

// How a store is laid out for its table.
struct TTupleStoreFormat {
  uint16_t AxisCount = 0;
  // The shared peaks of gvar (axisCount values each); empty for cvar.
  std::span<const std::vector<int16_t>> SharedTuples;
  // Points the store can refer to: for a glyph its points, or its components, plus the four
  // phantom points; for cvar the number of control values.
  uint32_t PointCount = 0;
  // 2 for gvar (x and y deltas), 1 for cvar.
  int DeltaSets = 2;
};

// Decodes one store. Data may be empty (no variations). Every offset and count is checked
// against the bytes and the format. Point numbers at or beyond PointCount are kept as read
// (renderers skip them; an edit refuses them).
TVarResult<std::vector<TTupleVariation>> DecodeTupleStore(TByteSpan data, const TTupleStoreFormat& format);

// Writes a store again: peaks by shared index or embedded as each tuple says, point sets
// used by more than one tuple written once as the shared point numbers, deltas packed in
// runs. An empty list gives empty data. Deltas must fit 16 bits; counts and sizes must fit
// their fields (otherwise the error names what did not fit).
TVarResult<TBytes> EncodeTupleStore(std::span<const TTupleVariation> tuples, const TTupleStoreFormat& format);

// Packed point numbers and deltas, on their own (exposed for tests).
// An empty list of points writes the "all points" form.
void WritePackedPoints(TByteWriter& w, std::span<const uint16_t> points);
void WritePackedDeltas(TByteWriter& w, std::span<const int32_t> deltas);
// Reads packed point numbers: false in allPoints and the numbers, or true and nothing.
void ReadPackedPoints(TByteReader& r, bool& allPoints, std::vector<uint16_t>& points);
void ReadPackedDeltas(TByteReader& r, size_t count, std::vector<int32_t>& out);

// The weight of a tuple's deltas at a location of normalized coordinates (one per axis;
// missing axes count as 0): the product over the axes of how far the location lies into
// the tuple's region, 1 at the peak falling to 0 at the region's edges.
double TupleScalar(const TTupleVariation& tuple, std::span<const double> location);
// The same for a region given as start, peak and end per axis (F2DOT14), as item variation
// stores hold them. An axis whose region is malformed (start after peak, peak after end, or
// crossing zero) does not restrict the region.
double RegionScalar(std::span<const int16_t> start, std::span<const int16_t> peak, std::span<const int16_t> end,
                    std::span<const double> location);

// The deltas of points a tuple does not list, inferred from the listed ones as renderers
// infer them: within each contour a point between two listed points (in contour order)
// gets, per coordinate, the delta interpolated by its position between theirs, or the
// nearer one's delta when it lies outside them; a contour with one listed point moves
// whole; a contour without any stays. Points beyond the last contour (phantom points)
// are contours of their own. deltas has one entry per point; listed marks those given.
void InferDeltas(std::span<const TVarPoint> points, std::span<const uint16_t> endPoints,
                 std::span<const uint8_t> listed, std::span<double> dx, std::span<double> dy);

// A tuple's deltas for every point (points.size() of them, phantom points included),
// inferred where the tuple lists none. Deltas of point numbers beyond the points are ignored.
void FullDeltas(const TTupleVariation& tuple, std::span<const TVarPoint> points, std::span<const uint16_t> endPoints,
                std::vector<double>& dx, std::vector<double>& dy);

}  // namespace cvl
