#pragma once
// Glyph variations that follow edits of the default outline.
//
// The outline the user edits is the default master of a variable font. An edit is told
// here as a correspondence: each point of the new outline either comes from a point of the
// old one (moved or not: it keeps the deltas it had, so it moves by the same amounts in
// every instance), or is new and takes the deltas renderers would infer for it from its
// neighbours (so the instances keep their shape), or is new and takes no deltas (it stays
// where it is drawn in every instance). Points left out of the correspondence are deleted
// with their deltas; a reversed contour is a permutation.
//
// A composite glyph's variations move its components: give the components' offsets as the
// points, each component a contour of its own.
//
//   TVarOutline before = ..., after = ...;             // the glyph's points and contour ends
//   std::vector<TPointOrigin> origins = ...;           // one per point of `after`
//   auto gvar = GvarAfterOutlineEdit(font gvar bytes, glyphIndex, before, after, origins);
//   if (gvar) store *gvar; else report gvar.Error().Text();
//
// The glyph's data is written again only when the variations change; an edit that keeps
// every point's deltas (points moved, nothing added or removed, where no inferred delta
// changes) leaves the table byte for byte as it was.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "variations/gvartable.h"
#include "variations/varcommon.h"

namespace cvl {

// The points variations refer to, the four phantom points not included.
struct TVarOutline {
  std::vector<TVarPoint> Points;
  std::vector<uint16_t> EndPoints;  // the last point of each contour
  bool operator==(const TVarOutline&) const = default;
};

// Where a point of an edited outline comes from.
struct TPointOrigin {
  enum TKind : uint8_t {
    Kept,          // old point OldPoint: its deltas go with it
    Interpolated,  // new: deltas inferred from the nearest kept points of its contour
    Zero,          // new: no deltas
  };
  TKind Kind = Kept;
  uint32_t OldPoint = 0;

  static TPointOrigin From(uint32_t oldPoint) { return {Kept, oldPoint}; }
  static TPointOrigin NewInterpolated() { return {Interpolated, 0}; }
  static TPointOrigin NewZero() { return {Zero, 0}; }
  bool operator==(const TPointOrigin&) const = default;
};

// The correspondence of an edit that keeps every point where it was in the point order
// (points moved, nothing added or removed).
std::vector<TPointOrigin> IdentityOrigins(size_t count);
// The correspondences of the editor's usual edits, for an outline of oldCount points:
// points deleted (their old numbers), a point inserted before old point `before` (oldCount
// appends), contours reversed (each a first..last range of old points, the contour's
// first point staying first as the edit keeps it, or not), contours appended with `added`
// new points that take no deltas.
std::vector<TPointOrigin> OriginsAfterDeleting(size_t oldCount, std::span<const uint32_t> deleted);
std::vector<TPointOrigin> OriginsAfterInserting(size_t oldCount, uint32_t before, TPointOrigin::TKind kind);
std::vector<TPointOrigin> OriginsAfterReversing(size_t oldCount, std::span<const std::pair<uint32_t, uint32_t>> contours,
                                                bool keepFirstPoint);
std::vector<TPointOrigin> OriginsAfterAppending(size_t oldCount, size_t added);

// The outline a glyph's variations refer to: a simple glyph's points and contour ends, or a
// composite's component offsets (each component a contour of its own).
TVarOutline VarOutlineOfSimple(std::span<const TVarPoint> points, std::span<const uint16_t> endPoints);
TVarOutline VarOutlineOfComponents(std::span<const std::pair<int16_t, int16_t>> offsets);

// The tuple variations of the edited glyph. Tuple order, peaks and intermediate regions
// stay; the phantom points keep their deltas. A tuple whose listed points still give the
// same deltas for every point stays sparse; otherwise every point gets its delta written
// out (rounded to whole units where it was inferred).
TVarResult<std::vector<TTupleVariation>> TuplesAfterOutlineEdit(std::span<const TTupleVariation> tuples,
                                                                const TVarOutline& before, const TVarOutline& after,
                                                                std::span<const TPointOrigin> origins);

// gvar with glyph index g's variations following the edit (the table as it was, unchanged
// when the variations do not change). Errors: a table or glyph data that cannot be read,
// data referring to points the old outline does not have, an origin naming such a point.
TVarResult<TBytes> GvarAfterOutlineEdit(TByteSpan gvar, uint16_t g, const TVarOutline& before,
                                        const TVarOutline& after, std::span<const TPointOrigin> origins);

// gvar without any variations of glyph index g: for a glyph replaced as a whole (pasted
// over, cleared). TGvarGlyphRecord taken before gives them back.
TVarResult<TBytes> GvarWithoutGlyphVariations(TByteSpan gvar, uint16_t g);

}  // namespace cvl
