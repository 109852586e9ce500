#pragma once
// A variable font's glyphs at a position of its design space.
//
// TFontVariations reads what varies a font (fvar, avar, gvar, HVAR, kept by the font as raw
// tables) once; a TVarInstancer then gives glyphs at one location: their own points (the
// outline points of a simple glyph, the component offsets of a composite) with the deltas
// of every tuple weighted by its scalar and inferred where a tuple lists no delta, the
// phantom points, the advance width (from HVAR when the font has it, else from the phantom
// points), and the outline with components placed, for drawing.
//
//   auto vars = TFontVariations::Of(font);            // errors as values
//   if (!vars) report vars.Error().Text();
//   auto location = vars->LocationOf({{"wght", 700}}); // user values by axis tag
//   TVarInstancer at(*vars, *location);
//   auto outline = at.Outline(*font.Table<TFTglyf>(), font.Table<TFThmtx>(), glyphIndex);
//
// InstantiateFont turns the font into a static instance: every glyph and advance at the
// location, the control values with cvar applied, and the variation tables removed.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "font/tables/glyf.h"
#include "variations/gvartable.h"
#include "variations/itemvariationstore.h"
#include "variations/varaxes.h"
#include "variations/varcommon.h"

namespace cvl {

enum class TGlyphKind : int16_t;

class TFTfont;
class TFTglyf;
class TFThmtx;

// A user value for the axis of this tag.
struct TAxisValue {
  std::string Tag;
  double Value = 0.0;
};

// Indices of the phantom points.
enum TPhantom : size_t { PhantomLeft = 0, PhantomRight = 1, PhantomTop = 2, PhantomBottom = 3 };

// One glyph's own points at a location, unrounded.
struct TVariedGlyph {
  TGlyphKind Kind = TGlyphKind::Empty;
  std::vector<TVarPoint> Points;    // simple: the outline points; composite: the component offsets
  std::vector<uint8_t> OnCurve;     // simple: 1 on the curve, 0 a control point
  std::vector<uint16_t> EndPoints;  // simple: the last point of each contour
  TVarPoint Phantom[4];             // left and right origin, top and bottom origin
  double AdvanceWidth = 0.0;
};

// A glyph's outline at a location with every component placed (what is drawn).
struct TVarGlyphOutline {
  std::vector<TVarPoint> Points;
  std::vector<uint8_t> OnCurve;
  std::vector<uint16_t> EndPoints;
  double AdvanceWidth = 0.0;
  double OriginX = 0.0;  // where the left phantom point lies (the glyph's origin)
};

class TFontVariations {
public:
  // Reads the font's variation tables. A font without fvar gives an object that is not
  // variable (every location is the default); a table that cannot be read gives its error.
  // The object keeps its own copy of gvar: read it again after gvar changed (an outline
  // edit, an undo), which costs a copy of the table and a look at its header.
  static TVarResult<TFontVariations> Of(const TFTfont& font);

  bool IsVariable() const { return !FFvar.Axes.empty(); }
  const std::vector<TVarAxis>& Axes() const { return FFvar.Axes; }
  const std::vector<TNamedInstance>& NamedInstances() const { return FFvar.Instances; }
  bool HasAvar() const { return FAvar.has_value(); }
  bool HasGvar() const { return FGvar.has_value(); }
  bool HasHvar() const { return FHvar.has_value(); }

  // The location of user values given by axis tag (clamped to each axis's range; axes not
  // given stay at their default). An unknown tag is an error naming it and the font's axes.
  TVarResult<TVarLocation> LocationOf(std::span<const TAxisValue> values) const;
  // The location of user values given per axis, in axis order.
  TVarLocation LocationOfUserValues(std::span<const double> values) const;
  TVarLocation DefaultLocation() const { return TVarLocation(FFvar.Axes.size(), 0.0); }

  const TGvarTable* Gvar() const { return FGvar ? &*FGvar : nullptr; }
  const THvarTable* Hvar() const { return FHvar ? &*FHvar : nullptr; }

private:
  TFvarTable FFvar;
  std::optional<TAvarTable> FAvar;
  std::shared_ptr<const TBytes> FGvarBytes;  // shared, so copies keep the view valid
  std::optional<TGvarTable> FGvar;             // views *FGvarBytes
  std::optional<THvarTable> FHvar;
};

// Glyphs at one location. Holds the weights worked out for the location; the variations
// object must outlive it.
class TVarInstancer {
public:
  TVarInstancer(const TFontVariations& variations, TVarLocation location);

  const TVarLocation& Location() const { return FLocation; }
  // Glyph index g's own points, phantom points and advance width at the location. Errors:
  // a glyph beyond the font, variation data that cannot be read.
  TVarResult<TVariedGlyph> Glyph(const TFTglyf& glyf, const TFThmtx* hmtx, uint16_t g) const;
  // Glyph index g's outline at the location, composites resolved (components varied too).
  TVarResult<TVarGlyphOutline> Outline(const TFTglyf& glyf, const TFThmtx* hmtx, uint16_t g) const;
  // The advance width of glyph index g at the location.
  TVarResult<double> AdvanceWidth(const TFTglyf& glyf, const TFThmtx* hmtx, uint16_t g) const;

private:
  TVarResult<TVarGlyphOutline> OutlineAtDepth(const TFTglyf& glyf, const TFThmtx* hmtx, uint16_t g,
                                              uint32_t depth) const;
  const TFontVariations& FVars;
  TVarLocation FLocation;
  std::vector<double> FSharedScalars;  // per shared tuple of gvar
  std::vector<double> FHvarScalars;    // per region of HVAR's store
};

// The variation tables an instance no longer needs.
const std::vector<std::string>& VariationTableTags();

// Makes the font a static instance at the location: every glyph's points and component
// offsets varied and rounded, advance widths from HVAR (else the phantom points), left side
// bearings from the new boxes and left phantom points, cvt with cvar's deltas, the font
// metrics MVAR varies (OS/2, hhea, post, vhea fields), GPOS and GDEF values with their
// deltas (GDEF's variation store dropped), GSUB's and GPOS's feature variations settled for
// the location, and fvar, gvar, avar, HVAR, VVAR, MVAR, STAT and cvar removed. A composite that takes its metrics from a component stops doing so where
// the variations give the two different advances. The save's recalculation then derives
// boxes, hhea and maxp as for any edit. Nothing is changed when an error is returned. What
// the instance could not carry over (vertical advances, MVAR tags of other tables, feature
// variations out of reach) is said in notes, one sentence each.
std::optional<TVarError> InstantiateFont(TFTfont& font, const TFontVariations& variations, const TVarLocation& location,
                                         std::vector<std::string>* notes = nullptr);
// The same at user values given by axis tag (TFontVariations::LocationOf), and with the
// style fields following the location as a static font of that style has them: OS/2's
// usWeightClass from wght, usWidthClass from wdth (50..200 % mapped onto classes 1..9) and
// post's italicAngle from slnt.
std::optional<TVarError> InstantiateFont(TFTfont& font, const TFontVariations& variations,
                                         std::span<const TAxisValue> userValues,
                                         std::vector<std::string>* notes = nullptr);

}  // namespace cvl
