/*
 * Carries a glyph's gvar deltas over an edit of its outline, so that each point keeps the movement
 * it had at every location. The origin builders describe an edit as one TPointOrigin per new
 * point: a kept old point, a new point to interpolate, or a new point with zero deltas. The
 * VarOutlineOf functions give the points that inference runs on, for a simple glyph or a
 * composite's offsets. TuplesAfterOutlineEdit remaps each tuple through those origins.
 * GvarAfterOutlineEdit applies it to one glyph of a raw table and splices the re-encoded data back
 * in.
 */
#include "variations/gvaredit.h"

#include <algorithm>
#include <cmath>

namespace cvl {

namespace {

const char* const GvarTag = "gvar";

// The deltas of the new outline's points (phantom points last) that one tuple should give.
struct TTargetDeltas {
  std::vector<double> X, Y;
};

// Points that all four phantom points follow the real ones: outline points plus four.
std::vector<TVarPoint> WithPhantoms(const TVarOutline& outline) {
  std::vector<TVarPoint> p = outline.Points;
  // The four appended points stand for the phantom points and come after the outline points,
  // matching the numbering the tuples use.
  p.resize(p.size() + 4);
  return p;
}

// Relative tolerance: for a = 1000 two deltas count as the same when they differ by at most about
// 1.001e-6.
bool Same(double a, double b) { return std::fabs(a - b) <= 1e-9 * (1.0 + std::fabs(a)); }

}  // namespace

std::vector<TPointOrigin> IdentityOrigins(size_t count) {
  std::vector<TPointOrigin> o(count);
  for (size_t i = 0; i < count; ++i) o[i] = TPointOrigin::From(static_cast<uint32_t>(i));
  return o;
}

std::vector<TPointOrigin> OriginsAfterDeleting(size_t oldCount, std::span<const uint32_t> deleted) {
  std::vector<uint8_t> gone(oldCount, 0);
  // Out-of-range and repeated numbers are ignored. For example, 5 points with {1, 3} deleted give
  // origins 0, 2, 4.
  for (uint32_t p : deleted)
    if (p < oldCount) gone[p] = 1;
  std::vector<TPointOrigin> o;
  for (size_t i = 0; i < oldCount; ++i)
    if (!gone[i]) o.push_back(TPointOrigin::From(static_cast<uint32_t>(i)));
  return o;
}

std::vector<TPointOrigin> OriginsAfterInserting(size_t oldCount, uint32_t before, TPointOrigin::TKind kind) {
  std::vector<TPointOrigin> o = IdentityOrigins(oldCount);
  // A position past the end is clamped, so the new point is appended. Its OldPoint of 0 is read
  // only for a kept origin.
  o.insert(o.begin() + std::min<size_t>(before, oldCount), TPointOrigin{kind, 0});
  return o;
}

std::vector<TPointOrigin> OriginsAfterReversing(size_t oldCount, std::span<const std::pair<uint32_t, uint32_t>> contours,
                                                bool keepFirstPoint) {
  std::vector<TPointOrigin> o = IdentityOrigins(oldCount);
  for (auto [first, last] : contours) {
    // Malformed contour ranges leave their points unchanged.
    if (first > last || last >= oldCount) continue;
    // For a contour 2..5, keeping the first point maps 3, 4, 5 to old 5, 4, 3. Without keeping it,
    // 2..5 maps to 5..2.
    const uint32_t from = keepFirstPoint ? first + 1 : first;
    for (uint32_t i = from; i <= last; ++i) o[i] = TPointOrigin::From(last - (i - from));
  }
  return o;
}

std::vector<TPointOrigin> OriginsAfterAppending(size_t oldCount, size_t added) {
  std::vector<TPointOrigin> o = IdentityOrigins(oldCount);
  // Appended points get zero deltas and still serve as references when neighbours are inferred.
  o.resize(oldCount + added, TPointOrigin::NewZero());
  return o;
}

TVarOutline VarOutlineOfSimple(std::span<const TVarPoint> points, std::span<const uint16_t> endPoints) {
  return TVarOutline{std::vector<TVarPoint>(points.begin(), points.end()),
                     std::vector<uint16_t>(endPoints.begin(), endPoints.end())};
}

TVarOutline VarOutlineOfComponents(std::span<const std::pair<int16_t, int16_t>> offsets) {
  TVarOutline o;
  for (size_t c = 0; c < offsets.size(); ++c) {
    o.Points.push_back({double(offsets[c].first), double(offsets[c].second)});
    // Each offset becomes its own one-point contour, with end point c.
    o.EndPoints.push_back(static_cast<uint16_t>(c));
  }
  return o;
}

TVarResult<std::vector<TTupleVariation>> TuplesAfterOutlineEdit(std::span<const TTupleVariation> tuples,
                                                                const TVarOutline& before, const TVarOutline& after,
                                                                std::span<const TPointOrigin> origins) {
  const size_t oldCount = before.Points.size();
  const size_t newCount = after.Points.size();
  if (origins.size() != newCount)
    return TVarError{GvarTag, "the edit gives " + std::to_string(origins.size()) + " origins for " +
                                  std::to_string(newCount) + " points"};
  for (const TPointOrigin& o : origins)
    if (o.Kind == TPointOrigin::Kept && o.OldPoint >= oldCount)
      return TVarError{GvarTag, "the edit keeps point " + std::to_string(o.OldPoint) + " of a glyph of " +
                                    std::to_string(oldCount) + " points"};
  // Both outlines must have strictly rising contour ends, and the last end must be the final
  // point. Empty outlines pass.
  for (const TVarOutline* outline : {&before, &after}) {
    uint32_t previous = 0;
    for (size_t c = 0; c < outline->EndPoints.size(); ++c) {
      const uint32_t end = outline->EndPoints[c];
      if ((c > 0 && end <= previous) || end >= outline->Points.size() ||
          (c + 1 == outline->EndPoints.size() && end + 1 != outline->Points.size()))
        return TVarError{GvarTag, "contour end points do not match the points"};
      previous = end;
    }
    if (outline->EndPoints.empty() && !outline->Points.empty())
      return TVarError{GvarTag, "points without contours"};
  }
  const std::vector<TVarPoint> oldPoints = WithPhantoms(before);
  const std::vector<TVarPoint> newPoints = WithPhantoms(after);
  // Old point number of each new point (with the phantom points following), or -1.
  std::vector<int64_t> source(newCount + 4, -1);
  for (size_t i = 0; i < newCount; ++i)
    if (origins[i].Kind == TPointOrigin::Kept) source[i] = origins[i].OldPoint;
  // Phantom points always map to the old phantom points. With 10 old and 12 new points, new 12..15
  // take old 10..13.
  for (size_t k = 0; k < 4; ++k) source[newCount + k] = int64_t(oldCount + k);

  std::vector<TTupleVariation> out;
  out.reserve(tuples.size());
  std::vector<double> oldX, oldY, inferredX, inferredY;
  for (const TTupleVariation& tuple : tuples) {
    // Listed points may include the phantom points, so the bound is the old count plus four.
    if (!tuple.AllPoints)
      for (uint16_t p : tuple.Points)
        if (p >= oldPoints.size())
          return TVarError{GvarTag, "the variations refer to point " + std::to_string(p) + " of a glyph of " +
                                        std::to_string(oldCount) + " points"};
    // oldX and oldY receive this tuple's delta for every old point, with its unlisted points
    // filled in.
    FullDeltas(tuple, oldPoints, before.EndPoints, oldX, oldY);

    // What every new point should get: kept points their old deltas, new points nothing
    // or what their neighbours give them.
    TTargetDeltas target{std::vector<double>(newPoints.size(), 0.0), std::vector<double>(newPoints.size(), 0.0)};
    // Kept and zero points are references. Only interpolated points are left for InferDeltas to
    // fill from their contour neighbours.
    std::vector<uint8_t> reference(newPoints.size(), 1);
    bool interpolated = false;
    for (size_t i = 0; i < newPoints.size(); ++i) {
      if (source[i] >= 0) {
        target.X[i] = oldX[size_t(source[i])];
        target.Y[i] = oldY[size_t(source[i])];
      } else if (origins[i].Kind == TPointOrigin::Interpolated) {
        reference[i] = 0;
        interpolated = true;
      }
    }
    if (interpolated) InferDeltas(newPoints, after.EndPoints, reference, target.X, target.Y);

    // The tuple's own listed points, carried to their new numbers: enough when renderers
    // infer exactly the target from them.
    TTupleVariation edited = tuple;
    // A tuple that lists only some points is kept sparse when that is enough. A tuple that already
    // covers all points goes straight to the full write-out.
    if (!tuple.AllPoints) {
      std::vector<uint8_t> listedOld(oldPoints.size(), 0);
      for (uint16_t p : tuple.Points) listedOld[p] = 1;
      std::vector<uint8_t> listed(newPoints.size(), 0);
      std::vector<double> dx(newPoints.size(), 0.0), dy(newPoints.size(), 0.0);
      bool allListed = true;
      for (size_t i = 0; i < newPoints.size(); ++i) {
        // A new point is listed only if its old point was listed. Its delta is then the target.
        if (source[i] >= 0 && listedOld[size_t(source[i])]) {
          listed[i] = 1;
          dx[i] = target.X[i];
          dy[i] = target.Y[i];
        }
        allListed = allListed && listed[i];
      }
      // Infers the unlisted points the way a renderer would, to see if the listed ones alone
      // reproduce the targets.
      if (!allListed) InferDeltas(newPoints, after.EndPoints, listed, dx, dy);
      bool same = true;
      for (size_t i = 0; i < newPoints.size() && same; ++i)
        same = Same(dx[i], target.X[i]) && Same(dy[i], target.Y[i]);
      // The sparse tuple keeps its region fields from the copy. Only the point numbers and deltas
      // are replaced.
      if (same) {
        edited.Points.clear();
        edited.X.clear();
        edited.Y.clear();
        for (size_t i = 0; i < newPoints.size(); ++i) {
          if (!listed[i]) continue;
          edited.Points.push_back(static_cast<uint16_t>(i));
          edited.X.push_back(static_cast<int32_t>(RoundHalfUp(target.X[i])));
          edited.Y.push_back(static_cast<int32_t>(RoundHalfUp(target.Y[i])));
        }
        out.push_back(std::move(edited));
        continue;
      }
    }
    // Every point written out.
    edited.AllPoints = true;
    edited.Points.clear();
    edited.X.resize(newPoints.size());
    edited.Y.resize(newPoints.size());
    for (size_t i = 0; i < newPoints.size(); ++i) {
      const double x = RoundHalfUp(target.X[i]), y = RoundHalfUp(target.Y[i]);
      // Deltas are checked against the signed 16-bit range after rounding.
      if (std::fabs(x) > 32767 || std::fabs(y) > 32767)
        return TVarError{GvarTag, "a delta of point " + std::to_string(i) + " does not fit 16 bits"};
      edited.X[i] = static_cast<int32_t>(x);
      edited.Y[i] = static_cast<int32_t>(y);
    }
    out.push_back(std::move(edited));
  }
  return out;
}

TVarResult<TBytes> GvarAfterOutlineEdit(TByteSpan gvar, uint16_t g, const TVarOutline& before,
                                        const TVarOutline& after, std::span<const TPointOrigin> origins) {
  auto table = TGvarTable::Read(gvar);
  if (!table) return table.Error();
  if (g >= table->GlyphCount())
    return TVarError{GvarTag, "glyph " + std::to_string(g) + " is beyond the table's " +
                                  std::to_string(table->GlyphCount()) + " glyphs"};
  // The tuples are decoded with the old point count, since that is the count the stored data was
  // written for.
  auto tuples = table->GlyphVariations(g, static_cast<uint32_t>(before.Points.size()));
  if (!tuples) return tuples.Error();
  auto edited = TuplesAfterOutlineEdit(*tuples, before, after, origins);
  if (!edited) return TVarError{GvarTag, "glyph " + std::to_string(g) + ": " + edited.Error().Detail};
  // When the edit leaves every tuple equal, the input bytes are returned unchanged and nothing is
  // re-encoded.
  if (*edited == *tuples) return TBytes(gvar.begin(), gvar.end());
  // The store format is chosen for the new point count.
  auto data = EncodeTupleStore(*edited, table->StoreFormat(static_cast<uint32_t>(after.Points.size())));
  if (!data) return TVarError{GvarTag, "glyph " + std::to_string(g) + ": " + data.Error().Detail};
  return SpliceGlyphVariations(gvar, g, *data);
}

TVarResult<TBytes> GvarWithoutGlyphVariations(TByteSpan gvar, uint16_t g) {
  auto table = TGvarTable::Read(gvar);
  if (!table) return table.Error();
  // A glyph in range with no variation data already has nothing to remove, so the table is
  // returned as it is.
  if (table->GlyphData(g).empty() && g < table->GlyphCount()) return TBytes(gvar.begin(), gvar.end());
  return SpliceGlyphVariations(gvar, g, {});
}

}  // namespace cvl
