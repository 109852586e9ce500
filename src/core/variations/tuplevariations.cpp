/*
 * Reads and writes tuple variation stores and works out what their deltas do at a location.
 * DecodeTupleStore walks the store header, then every tuple's header (peak embedded or taken from
 * the shared list, optional intermediate region), then seeks to the serialized data. There,
 * optional shared point numbers come first, and each tuple's points and deltas follow within its
 * declared size; the packed-run readers do the byte work. EncodeTupleStore takes the same path
 * backwards through the packed-run writers, building headers and data in separate buffers so the
 * data offset is known before anything is written. TupleScalar weighs a tuple at a location, and
 * FullDeltas expands a tuple's deltas to every point, calling InferDeltas for the points it does
 * not list.
 */
#include "variations/tuplevariations.h"

#include <algorithm>
#include <map>

#include "base/numeric.h"

namespace cvl {

namespace {

// Flags of the tuple variation count and of a tuple's index field.
constexpr uint16_t SharedPointNumbers = 0x8000;
// The low 12 bits of the store's count field give the number of tuples; the top bit says shared
// point numbers come before the tuple data.
constexpr uint16_t TupleCountMask = 0x0FFF;
// Flags of a tuple's index field; without the embedded flag, the low 12 bits index the shared
// tuple list.
constexpr uint16_t EmbeddedPeakTuple = 0x8000;
constexpr uint16_t IntermediateRegion = 0x4000;
constexpr uint16_t PrivatePointNumbers = 0x2000;
constexpr uint16_t TupleIndexMask = 0x0FFF;

// Control bytes of packed runs.
constexpr uint8_t PointsAreWords = 0x80;
// A point run's control byte holds the run length minus one in its low 7 bits, so a run has 1 to
// 128 points; the top bit makes its values 16-bit.
constexpr uint8_t PointRunCountMask = 0x7F;
// A delta run holds 1 to 64 values (low 6 bits plus one); the two top bits choose zeros, words or
// bytes, and 32-bit values when both are set.
constexpr uint8_t DeltasAreZero = 0x80;
constexpr uint8_t DeltasAreWords = 0x40;
constexpr uint8_t DeltaRunCountMask = 0x3F;

std::vector<int16_t> ReadTuple(TByteReader& r, uint16_t axisCount) {
  std::vector<int16_t> t(axisCount);
  for (int16_t& v : t) v = r.S16();
  return t;
}

}  // namespace

// The count is one byte, or two when its top bit is set, keeping 15 bits: bytes 0x81 0x2C give
// 300. A count of 0 means every point, and nothing follows. Numbers are stored as differences
// added to a running point, so byte values 3, 2, 5 give points 3, 5 and 10.
void ReadPackedPoints(TByteReader& r, bool& allPoints, std::vector<uint16_t>& points) {
  points.clear();
  uint32_t count = r.U8();
  if (count & 0x80) count = ((count & 0x7F) << 8) | r.U8();
  allPoints = count == 0;
  if (allPoints) return;
  points.reserve(count);
  uint32_t point = 0;
  while (points.size() < count) {
    const uint8_t control = r.U8();
    const uint32_t run = (control & PointRunCountMask) + 1u;
    // Runs must end exactly at the count; a run that overshoots is refused, not cut short.
    if (points.size() + run > count) throw ETruncated("a run of point numbers goes past their count");
    for (uint32_t i = 0; i < run; ++i) {
      point += (control & PointsAreWords) ? r.U16() : r.U8();
      // Each difference fits its field, but their sum can pass 16 bits, so the total is checked
      // before narrowing.
      if (point > 0xFFFF) throw ETruncated("a point number beyond 65535");
      points.push_back(static_cast<uint16_t>(point));
    }
  }
}

// Reads exactly count deltas, whatever the run boundaries: control 0x83 yields four zeros and
// reads nothing more, while 0x41 reads two 16-bit values.
void ReadPackedDeltas(TByteReader& r, size_t count, std::vector<int32_t>& out) {
  out.clear();
  out.reserve(count);
  while (out.size() < count) {
    const uint8_t control = r.U8();
    const size_t run = (control & DeltaRunCountMask) + 1u;
    if (out.size() + run > count) throw ETruncated("a run of deltas goes past their count");
    const uint8_t kind = control & (DeltasAreZero | DeltasAreWords);
    for (size_t i = 0; i < run; ++i) {
      if (kind == (DeltasAreZero | DeltasAreWords))
        out.push_back(r.S32());
      else if (kind == DeltasAreZero)
        out.push_back(0);
      else if (kind == DeltasAreWords)
        out.push_back(r.S16());
      else
        out.push_back(r.S8());
    }
  }
}

// Counts below 128 take one byte; larger ones are written as 0x8000|count, which the reader's
// two-byte form decodes back (300 becomes 0x812C). An empty span writes the single byte 0, the
// all-points form.
void WritePackedPoints(TByteWriter& w, std::span<const uint16_t> points) {
  const size_t count = points.size();
  if (count > 0x7FFF) throw ERangeError("more than 32767 point numbers");
  if (count < 0x80)
    w.U8(static_cast<uint8_t>(count));
  else
    w.U16(static_cast<uint16_t>(0x8000 | count));
  uint32_t previous = 0;
  size_t i = 0;
  while (i < count) {
    // A run of differences that fit a byte, or else of words; at most 128 each.
    const bool words = uint32_t(points[i]) - previous > 0xFF || points[i] < previous;
    size_t end = i;
    uint32_t last = previous;
    // A word run keeps taking byte-sized differences too; only a byte run stops at a large one.
    // For points 1, 2, 300 this writes a byte run (control 0x01, bytes 1 and 1) and then a word
    // run (control 0x80, word 298).
    while (end < count && end - i < 128) {
      const uint32_t diff = uint32_t(points[end]) - last;
      if (points[end] < last) throw ERangeError("point numbers not in ascending order");
      if (!words && diff > 0xFF) break;
      last = points[end];
      ++end;
    }
    w.U8(static_cast<uint8_t>((words ? PointsAreWords : 0) | (end - i - 1)));
    for (size_t k = i; k < end; ++k) {
      const uint32_t diff = uint32_t(points[k]) - previous;
      if (words)
        w.U16(static_cast<uint16_t>(diff));
      else
        w.U8(static_cast<uint8_t>(diff));
      previous = points[k];
    }
    i = end;
  }
}

// Writes zero runs, byte runs and word runs of at most 64 values each. The 32-bit form is never
// written, so a delta outside 16 bits throws. For 0, 0, 5, 300, -2 it writes 0x81 (two zeros),
// then 0x00 with byte 5, then 0x41 with words 300 and -2; the -2 stays in the word run because no
// second byte-sized value follows it.
void WritePackedDeltas(TByteWriter& w, std::span<const int32_t> deltas) {
  const size_t count = deltas.size();
  auto fitsByte = [](int32_t v) { return v >= -128 && v <= 127; };
  size_t i = 0;
  while (i < count) {
    size_t end = i;
    // A run that begins with a zero is always a zero run, even a run of one; zeros met later
    // inside a byte run end it only when two come in a row.
    if (deltas[i] == 0) {
      while (end < count && end - i < 64 && deltas[end] == 0) ++end;
      w.U8(static_cast<uint8_t>(DeltasAreZero | (end - i - 1)));
    } else if (fitsByte(deltas[i])) {
      // Bytes until a value needs a word, or two zeros in a row start a zero run.
      while (end < count && end - i < 64 && fitsByte(deltas[end]) &&
             !(deltas[end] == 0 && end + 1 < count && deltas[end + 1] == 0))
        ++end;
      w.U8(static_cast<uint8_t>(end - i - 1));
      for (size_t k = i; k < end; ++k) w.S8(static_cast<int8_t>(deltas[k]));
    } else {
      // Words until a zero, or two values in a row that fit a byte.
      while (end < count && end - i < 64 && deltas[end] != 0 &&
             !(fitsByte(deltas[end]) && end + 1 < count && fitsByte(deltas[end + 1]))) {
        // Only values placed in word runs are range-checked; values that fit a byte never reach
        // this point.
        if (deltas[end] < INT16_MIN || deltas[end] > INT16_MAX)
          throw ERangeError("delta " + std::to_string(deltas[end]) + " does not fit 16 bits");
        ++end;
      }
      w.U8(static_cast<uint8_t>(DeltasAreWords | (end - i - 1)));
      for (size_t k = i; k < end; ++k) w.S16(static_cast<int16_t>(deltas[k]));
    }
    i = end;
  }
}

// All tuple headers are read first, because the data they describe sits after them at dataOffset,
// counted from the store's start. Sizes and flags are kept per tuple for the second pass over that
// data.
TVarResult<std::vector<TTupleVariation>> DecodeTupleStore(TByteSpan data, const TTupleStoreFormat& format) {
  std::vector<TTupleVariation> tuples;
  if (data.empty()) return tuples;
  try {
    TByteReader r(data);
    const uint16_t countField = r.U16();
    const uint16_t dataOffset = r.U16();
    const size_t count = countField & TupleCountMask;
    tuples.resize(count);
    std::vector<uint16_t> sizes(count), flags(count);
    for (size_t t = 0; t < count; ++t) {
      TTupleVariation& tuple = tuples[t];
      sizes[t] = r.U16();
      flags[t] = r.U16();
      if (flags[t] & EmbeddedPeakTuple) {
        tuple.Peak = ReadTuple(r, format.AxisCount);
      } else {
        const size_t index = flags[t] & TupleIndexMask;
        // A shared index past the shared list is returned as an error; with an empty list, as for
        // cvar, any shared reference fails.
        if (index >= format.SharedTuples.size())
          return TVarError{"", "tuple " + std::to_string(t) + " refers to shared tuple " + std::to_string(index) +
                                   " of " + std::to_string(format.SharedTuples.size())};
        tuple.Peak = format.SharedTuples[index];
        // SharedIndex is kept so EncodeTupleStore can refer to the same entry again.
        tuple.SharedIndex = static_cast<int>(index);
      }
      if (flags[t] & IntermediateRegion) {
        tuple.Start = ReadTuple(r, format.AxisCount);
        tuple.End = ReadTuple(r, format.AxisCount);
      }
    }
    r.Seek(dataOffset);
    // When the store has no shared point numbers, a tuple without private points applies to all
    // points, hence the default of true.
    bool sharedAll = true;
    std::vector<uint16_t> sharedPoints;
    if (countField & SharedPointNumbers) ReadPackedPoints(r, sharedAll, sharedPoints);
    for (size_t t = 0; t < count; ++t) {
      TTupleVariation& tuple = tuples[t];
      // Each tuple's data is read through its own reader over exactly sizes[t] bytes, so one tuple
      // cannot read into the next one's data.
      TByteReader tr(r.Bytes(sizes[t]));
      if (flags[t] & PrivatePointNumbers) {
        ReadPackedPoints(tr, tuple.AllPoints, tuple.Points);
      } else {
        tuple.AllPoints = sharedAll;
        tuple.Points = sharedPoints;
      }
      // There is one delta per listed point, or one per point of the format when all points apply:
      // a gvar tuple listing 3 points reads 3 x deltas and then 3 y deltas.
      const size_t n = tuple.AllPoints ? format.PointCount : tuple.Points.size();
      ReadPackedDeltas(tr, n, tuple.X);
      if (format.DeltaSets > 1) ReadPackedDeltas(tr, n, tuple.Y);
    }
  } catch (const ERangeError& e) {
    // Read failures thrown as ERangeError come back as an error value carrying their message.
    return TVarError{"", e.what()};
  }
  return tuples;
}

TVarResult<TBytes> EncodeTupleStore(std::span<const TTupleVariation> tuples, const TTupleStoreFormat& format) {
  if (tuples.empty()) return TBytes{};
  try {
    if (tuples.size() > TupleCountMask) throw ERangeError("more than 4095 tuple variations");
    // The point set most tuples use goes once into the shared point numbers, when more than
    // one tuple uses it.
    std::map<std::vector<uint16_t>, int> uses;
    // All-points tuples are counted under the empty set, which WritePackedPoints writes as the
    // all-points form, so they can share it too.
    auto setOf = [](const TTupleVariation& t) { return t.AllPoints ? std::vector<uint16_t>{} : t.Points; };
    for (const TTupleVariation& t : tuples) ++uses[setOf(t)];
    const std::vector<uint16_t>* shared = nullptr;
    // Starting at 1 keeps a set used by only one tuple private; on a tie, the set first in the
    // map's order wins. With point sets {1,2}, {1,2} and all points, {1,2} becomes shared.
    int best = 1;
    for (auto& [set, n] : uses)
      if (n > best) {
        best = n;
        // This pointer into the map stays valid because the map is not changed afterwards.
        shared = &set;
      }

    TByteWriter headers;
    TByteWriter body;
    // The shared point numbers open the data, before each tuple's own bytes, which is where
    // DecodeTupleStore looks for them.
    if (shared) WritePackedPoints(body, *shared);
    for (const TTupleVariation& t : tuples) {
      const size_t n = t.AllPoints ? format.PointCount : t.Points.size();
      // The packed form carries no delta count of its own, so a count that does not match the
      // points would be misread; it is refused here instead.
      if (t.X.size() != n || (format.DeltaSets > 1 && t.Y.size() != n))
        throw ERangeError("a tuple's deltas do not match its points");
      if (t.Peak.size() != format.AxisCount || (t.HasIntermediate() && (t.Start.size() != format.AxisCount ||
                                                                        t.End.size() != format.AxisCount)))
        throw ERangeError("a tuple's region does not match the axis count");
      // The tuple's data size is how much the body grows from here on.
      const size_t from = body.Size();
      const bool isShared = shared && setOf(t) == *shared;
      // A tuple that does not use the shared set writes its own points, including the all-points
      // byte, and is flagged private below.
      if (!isShared) WritePackedPoints(body, t.AllPoints ? std::span<const uint16_t>() : std::span(t.Points));
      WritePackedDeltas(body, t.X);
      if (format.DeltaSets > 1) WritePackedDeltas(body, t.Y);
      uint16_t index = 0;
      // The shared reference is kept only while that entry still equals the peak; a changed peak
      // is embedded instead.
      if (t.SharedIndex >= 0 && size_t(t.SharedIndex) < format.SharedTuples.size() &&
          format.SharedTuples[size_t(t.SharedIndex)] == t.Peak)
        index = static_cast<uint16_t>(t.SharedIndex);
      else
        index = EmbeddedPeakTuple;
      if (t.HasIntermediate()) index |= IntermediateRegion;
      if (!isShared) index |= PrivatePointNumbers;
      headers.U16(Checked<uint16_t>(body.Size() - from));
      headers.U16(index);
      if (index & EmbeddedPeakTuple)
        for (int16_t v : t.Peak) headers.S16(v);
      if (t.HasIntermediate()) {
        for (int16_t v : t.Start) headers.S16(v);
        for (int16_t v : t.End) headers.S16(v);
      }
    }
    TByteWriter w;
    w.U16(static_cast<uint16_t>((shared ? SharedPointNumbers : 0) | tuples.size()));
    // The data offset counts the 4-byte store header plus all tuple headers.
    w.U16(Checked<uint16_t>(4 + headers.Size()));
    w.Bytes(headers.Buffer());
    w.Bytes(body.Buffer());
    return w.Take();
  } catch (const ERangeError& e) {
    return TVarError{"", e.what()};
  }
}

// On each axis the factor is 1 at the peak and falls linearly to 0 at the start and end; the
// result is the product of the factors. Without an intermediate region the axis runs from 0 to the
// peak: with peak 8192 (0.5), location 0.25 gives 0.25/0.5 = 0.5, and 0.75 or -0.2 gives 0.
double RegionScalar(std::span<const int16_t> start, std::span<const int16_t> peak, std::span<const int16_t> end,
                    std::span<const double> location) {
  double scalar = 1.0;
  for (size_t a = 0; a < peak.size(); ++a) {
    const int32_t p = peak[a];
    // A zero peak leaves its axis unrestricted.
    if (p == 0) continue;
    const int32_t s = a < start.size() ? start[a] : std::min(0, p);
    const int32_t e = a < end.size() ? end[a] : std::max(0, p);
    if (s > p || p > e) continue;
    if (s < 0 && e > 0) continue;
    const double v = a < location.size() ? location[a] : 0.0;
    const double pd = p / 16384.0, sd = s / 16384.0, ed = e / 16384.0;
    // This test comes before the edge test so that a peak lying on an edge still gives 1: with
    // peak 1 and region 0 to 1, location 1 would otherwise return 0.
    if (v == pd) continue;
    if (v <= sd || v >= ed) return 0.0;
    if (v < pd)
      scalar *= (v - sd) / (pd - sd);
    else
      scalar *= (ed - v) / (ed - pd);
  }
  return scalar;
}

double TupleScalar(const TTupleVariation& tuple, std::span<const double> location) {
  if (tuple.HasIntermediate()) return RegionScalar(tuple.Start, tuple.Peak, tuple.End, location);
  return RegionScalar({}, tuple.Peak, {}, location);
}

namespace {

// Fills the points strictly between listed points a and b (in contour order, wrapping from
// the contour's last point to its first) for one coordinate.
void InferBetween(std::span<const TVarPoint> points, size_t first, size_t last, size_t a, size_t b, bool useX,
                  std::span<double> d) {
  auto coord = [&](size_t i) { return useX ? points[i].X : points[i].Y; };
  // The two listed points are ordered by coordinate, with their deltas carried along, so c1 <= c2.
  // With c1 = 100 (delta 10) and c2 = 200 (delta 30), a point at 150 gets 20, one at 50 gets 10
  // and one at 250 gets 30.
  double c1 = coord(a), c2 = coord(b), d1 = d[a], d2 = d[b];
  if (c1 > c2) {
    std::swap(c1, c2);
    std::swap(d1, d2);
  }
  // Walks from just after a to just before b, wrapping from last to first, so the gap across the
  // contour's end is covered as well.
  size_t i = a == last ? first : a + 1;
  while (i != b) {
    const double c = coord(i);
    // When both listed points share the coordinate, a point gets their common delta, or 0 if their
    // deltas differ.
    if (c1 == c2)
      d[i] = d1 == d2 ? d1 : 0.0;
    else if (c <= c1)
      d[i] = d1;
    else if (c >= c2)
      d[i] = d2;
    else
      d[i] = d1 + (c - c1) * (d2 - d1) / (c2 - c1);
    i = i == last ? first : i + 1;
  }
}

}  // namespace

void InferDeltas(std::span<const TVarPoint> points, std::span<const uint16_t> endPoints,
                 std::span<const uint8_t> listed, std::span<double> dx, std::span<double> dy) {
  const size_t n = points.size();
  size_t first = 0;
  auto contour = [&](size_t last) {
    // The listed points of contour first..last, in order.
    size_t firstListed = SIZE_MAX, previous = SIZE_MAX;
    for (size_t i = first; i <= last; ++i) {
      if (!listed[i]) continue;
      if (firstListed == SIZE_MAX) firstListed = i;
      // A gap between consecutive listed points is filled for x and y separately.
      if (previous != SIZE_MAX && i != previous + 1) {
        InferBetween(points, first, last, previous, i, true, dx);
        InferBetween(points, first, last, previous, i, false, dy);
      }
      previous = i;
    }
    if (firstListed == SIZE_MAX) {
      for (size_t i = first; i <= last; ++i) dx[i] = dy[i] = 0.0;
      return;
    }
    if (previous == firstListed) {
      for (size_t i = first; i <= last; ++i) {
        dx[i] = dx[firstListed];
        dy[i] = dy[firstListed];
      }
      return;
    }
    // Around the end of the contour: from the last listed point back to the first.
    if (!(previous == last && firstListed == first)) {
      // This is skipped when the contour's first and last points are both listed, since then no
      // point lies across the wrap.
      InferBetween(points, first, last, previous, firstListed, true, dx);
      InferBetween(points, first, last, previous, firstListed, false, dy);
    }
  };
  for (uint16_t end : endPoints) {
    // An end point past the last point is clamped to it. End points that do not increase (last <
    // first) stop the walk, and the remaining points are then handled like points after the last
    // contour.
    const size_t last = std::min<size_t>(end, n ? n - 1 : 0);
    if (n == 0 || last < first) break;
    contour(last);
    first = last + 1;
  }
  // Points after the last contour stand alone.
  for (size_t i = first; i < n; ++i)
    if (!listed[i]) dx[i] = dy[i] = 0.0;
}

void FullDeltas(const TTupleVariation& tuple, std::span<const TVarPoint> points, std::span<const uint16_t> endPoints,
                std::vector<double>& dx, std::vector<double>& dy) {
  const size_t n = points.size();
  // Every point starts at zero, so points no delta reaches keep 0, and a tuple without Y, as in
  // cvar, gives zero y deltas.
  dx.assign(n, 0.0);
  dy.assign(n, 0.0);
  const bool hasY = !tuple.Y.empty();
  if (tuple.AllPoints) {
    // With all points, deltas are copied by position, up to the shorter of the points and the
    // deltas.
    for (size_t i = 0; i < n && i < tuple.X.size(); ++i) {
      dx[i] = tuple.X[i];
      dy[i] = hasY ? tuple.Y[i] : 0.0;
    }
    return;
  }
  std::vector<uint8_t> listed(n, 0);
  bool all = true;
  for (size_t k = 0; k < tuple.Points.size() && k < tuple.X.size(); ++k) {
    const size_t p = tuple.Points[k];
    if (p >= n) continue;
    // A point listed twice takes its last delta.
    dx[p] = tuple.X[k];
    dy[p] = hasY ? tuple.Y[k] : 0.0;
    listed[p] = 1;
  }
  // Inference runs only when some point is unlisted; when every point is listed, the given deltas
  // stand.
  for (uint8_t l : listed) all = all && l;
  if (!all) InferDeltas(points, endPoints, listed, dx, dy);
}

}  // namespace cvl
