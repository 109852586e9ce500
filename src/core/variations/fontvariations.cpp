/*
 * Reads the font's variation tables into one object, turns axis settings into a normalized
 * location, and computes glyphs at that location. The result serves for display or for turning the
 * variable font into a static instance in place. TFontVariations::Of reads fvar, avar, gvar and
 * HVAR, and LocationOf or LocationOfUserValues gives the location. A TVarInstancer built from both
 * precomputes region scalars, then yields varied points, phantom points and advances per glyph.
 * InstantiateFont works every new value out in copies and local buffers first, writes them into
 * the font only once all have succeeded, then removes the tables VariationTableTags lists.
 */
#include "variations/fontvariations.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "base/numeric.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/hhea.h"
#include "font/tables/hmtx.h"
#include "font/tables/os_2.h"
#include "font/tables/post.h"
#include "variations/layoutinstance.h"

namespace cvl {

namespace {

// A raw table's bytes; empty when the font does not hold it.
TByteSpan RawBytes(const TFTfont& font, const char* tag) {
  const TFTunknown* t = font.RawTable(tag);
  return t ? TByteSpan(t->Data) : TByteSpan();
}

std::string GlyphText(uint16_t g) { return "glyph " + std::to_string(g); }

}  // namespace

// A font without fvar yields empty variations, not an error. avar, gvar and HVAR are read only
// when present, and any read failure returns that table's error rather than a partial object.
TVarResult<TFontVariations> TFontVariations::Of(const TFTfont& font) {
  TFontVariations v;
  if (!font.RawTable("fvar")) return v;
  auto fvar = TFvarTable::Read(RawBytes(font, "fvar"));
  if (!fvar) return fvar.Error();
  v.FFvar = std::move(*fvar);
  const uint16_t axisCount = static_cast<uint16_t>(v.FFvar.Axes.size());
  if (font.RawTable("avar")) {
    auto avar = TAvarTable::Read(RawBytes(font, "avar"), axisCount);
    if (!avar) return avar.Error();
    v.FAvar = std::move(*avar);
  }
  if (font.RawTable("gvar")) {
    TByteSpan b = RawBytes(font, "gvar");
    // gvar's bytes are copied into storage this object shares, and the table is read from that
    // copy rather than from the font's raw table.
    v.FGvarBytes = std::make_shared<const TBytes>(b.begin(), b.end());
    auto gvar = TGvarTable::Read(*v.FGvarBytes);
    if (!gvar) return gvar.Error();
    // gvar must agree with fvar on the axis count and with the font on the glyph count; otherwise
    // tuple coordinates or glyph indices would not line up.
    if (gvar->AxisCount() != axisCount)
      return TVarError{"gvar", "has " + std::to_string(gvar->AxisCount()) + " axes, fvar " + std::to_string(axisCount)};
    if (gvar->GlyphCount() != font.GlyphCount())
      return TVarError{"gvar", "holds " + std::to_string(gvar->GlyphCount()) + " glyphs, the font " +
                                   std::to_string(font.GlyphCount())};
    v.FGvar = std::move(*gvar);
  }
  if (font.RawTable("HVAR")) {
    auto hvar = THvarTable::Read(RawBytes(font, "HVAR"));
    if (!hvar) return hvar.Error();
    v.FHvar = std::move(*hvar);
  }
  return v;
}

// Each axis starts at its default user value, and a tag given twice keeps its last value. Example:
// axes wght (default 400) and wdth (default 100) with {wdth 75} give user values {400, 75}, which
// are then normalized.
TVarResult<TVarLocation> TFontVariations::LocationOf(std::span<const TAxisValue> values) const {
  std::vector<double> user(FFvar.Axes.size());
  for (size_t a = 0; a < user.size(); ++a) user[a] = FFvar.Axes[a].Default;
  for (const TAxisValue& value : values) {
    const int a = FFvar.AxisIndex(value.Tag);
    if (a < 0) {
      std::string known;
      for (const TVarAxis& axis : FFvar.Axes) known += (known.empty() ? "" : ", ") + axis.Tag;
      return TVarError{"fvar", "the font has no axis '" + value.Tag + "'" +
                                   (known.empty() ? std::string(" (it has no axes)") : " (its axes: " + known + ")")};
    }
    if (!std::isfinite(value.Value)) return TVarError{"fvar", "the value of axis " + value.Tag + " is not a number"};
    user[size_t(a)] = value.Value;
  }
  return LocationOfUserValues(user);
}

TVarLocation TFontVariations::LocationOfUserValues(std::span<const double> values) const {
  return NormalizeLocation(FFvar.Axes, values, FAvar ? &*FAvar : nullptr);
}

// The location is padded with zeros, which put an axis at its default, or cut to the axis count.
// Scalars of gvar's shared tuples and of HVAR's regions depend only on the location, so they are
// worked out once here and reused for every glyph.
TVarInstancer::TVarInstancer(const TFontVariations& variations, TVarLocation location)
    : FVars(variations), FLocation(std::move(location)) {
  FLocation.resize(variations.Axes().size(), 0.0);
  if (const TGvarTable* gvar = variations.Gvar())
    for (const auto& peak : gvar->SharedTuples()) FSharedScalars.push_back(RegionScalar({}, peak, {}, FLocation));
  if (const THvarTable* hvar = variations.Hvar()) FHvarScalars = hvar->Store().RegionScalars(FLocation);
}

// g counts from 0, as gvar and HVAR do; the glyf and hmtx accessors take n = g + 1.
TVarResult<TVariedGlyph> TVarInstancer::Glyph(const TFTglyf& glyf, const TFThmtx* hmtx, uint16_t g) const {
  if (g >= glyf.Count()) return TVarError{"glyf", GlyphText(g) + " is beyond the font's glyphs"};
  const int n = g + 1;
  TVariedGlyph out;
  // A composite contributes one point per component, its offset, and each such point ends a
  // contour of its own (end point c).
  std::vector<uint16_t> ends;  // contours as the variations see them
  try {
    out.Kind = glyf.GlyphKind(n);
    if (out.Kind == TGlyphKind::Simple) {
      TGlyphSimpleData scratch;
      const TGlyphSimpleData& simple = glyf.SimpleView(n, scratch);
      out.Points.reserve(simple.Points.size());
      out.OnCurve.reserve(simple.Points.size());
      for (const TGlyphPoint& p : simple.Points) {
        out.Points.push_back({p.X, p.Y});
        out.OnCurve.push_back(p.OnCurve);
      }
      out.EndPoints = simple.EndPoints;
      ends = simple.EndPoints;
    } else if (out.Kind == TGlyphKind::Composite) {
      const auto& components = glyf.Components(n);
      for (size_t c = 0; c < components.size(); ++c) {
        out.Points.push_back({double(components[c].DX), double(components[c].DY)});
        ends.push_back(static_cast<uint16_t>(c));
      }
    }
  } catch (const ERangeError& e) {
    return TVarError{"glyf", GlyphText(g) + ": " + e.what()};
  }
  const THorMetric metric = hmtx ? hmtx->GetMetrics(n) : THorMetric{};
  // The left phantom point is xMin minus the left side bearing, which is the glyph's origin.
  // Example: xMin 50 and side bearing 50 give 0, and an advance of 600 puts the right phantom at
  // 600. An empty glyph counts its xMin as 0.
  const double left = double(out.Kind == TGlyphKind::Empty ? 0 : glyf.GetBox(n).XMin) - metric.LeftSideBearing;
  out.Phantom[PhantomLeft] = {left, 0.0};
  out.Phantom[PhantomRight] = {left + metric.AdvanceWidth, 0.0};

  // Glyphs without variation data keep their default points and phantoms.
  if (const TGvarTable* gvar = FVars.Gvar(); gvar && !gvar->GlyphData(g).empty()) {
    const uint32_t count = static_cast<uint32_t>(out.Points.size());
    auto tuples = gvar->GlyphVariations(g, count);
    if (!tuples) return tuples.Error();
    // The four phantom points are appended after the outline points, so the deltas move them too.
    // The loop below relies on FullDeltas leaving one dx and dy for each entry of points.
    std::vector<TVarPoint> points = out.Points;
    for (const TVarPoint& p : out.Phantom) points.push_back(p);
    std::vector<TVarPoint> varied = points;
    std::vector<double> dx, dy;
    for (const TTupleVariation& tuple : *tuples) {
      // The cached scalar fits only a tuple whose peak is a shared tuple and which has no
      // intermediate region. Any other tuple, or a shared index beyond the cache, has its scalar
      // computed from the tuple itself.
      const double scalar = tuple.SharedIndex >= 0 && !tuple.HasIntermediate() &&
                                    size_t(tuple.SharedIndex) < FSharedScalars.size()
                                ? FSharedScalars[size_t(tuple.SharedIndex)]
                                : TupleScalar(tuple, FLocation);
      // A zero scalar would add nothing, so that tuple's deltas are not even expanded.
      if (scalar == 0.0) continue;
      FullDeltas(tuple, points, ends, dx, dy);
      for (size_t i = 0; i < varied.size(); ++i) {
        varied[i].X += scalar * dx[i];
        varied[i].Y += scalar * dy[i];
      }
    }
    // The first count entries go back to the outline, and the four after them go to the phantoms.
    std::copy(varied.begin(), varied.begin() + count, out.Points.begin());
    for (size_t k = 0; k < 4; ++k) out.Phantom[k] = varied[count + k];
  }
  // With HVAR the advance is the hmtx advance plus HVAR's delta. Without it the advance is the
  // distance between the varied phantom points: phantoms at -2 and 608 give 610.
  if (const THvarTable* hvar = FVars.Hvar())
    out.AdvanceWidth = metric.AdvanceWidth + hvar->AdvanceDelta(g, FHvarScalars);
  else
    out.AdvanceWidth = out.Phantom[PhantomRight].X - out.Phantom[PhantomLeft].X;
  return out;
}

// With HVAR the advance needs no outline, so no points are varied at all. Without HVAR the whole
// glyph is computed just for its phantoms.
TVarResult<double> TVarInstancer::AdvanceWidth(const TFTglyf& glyf, const TFThmtx* hmtx, uint16_t g) const {
  if (const THvarTable* hvar = FVars.Hvar()) {
    if (g >= glyf.Count()) return TVarError{"glyf", GlyphText(g) + " is beyond the font's glyphs"};
    const THorMetric metric = hmtx ? hmtx->GetMetrics(g + 1) : THorMetric{};
    return metric.AdvanceWidth + hvar->AdvanceDelta(g, FHvarScalars);
  }
  auto glyph = Glyph(glyf, hmtx, g);
  if (!glyph) return glyph.Error();
  return glyph->AdvanceWidth;
}

TVarResult<TVarGlyphOutline> TVarInstancer::Outline(const TFTglyf& glyf, const TFThmtx* hmtx, uint16_t g) const {
  return OutlineAtDepth(glyf, hmtx, g, 0);
}

// Composites are flattened recursively. depth counts the nesting, so a component cycle or an
// overly deep chain ends in an error instead of unbounded recursion.
TVarResult<TVarGlyphOutline> TVarInstancer::OutlineAtDepth(const TFTglyf& glyf, const TFThmtx* hmtx, uint16_t g,
                                                           uint32_t depth) const {
  if (depth > MaxComponentNesting) return TVarError{"glyf", GlyphText(g) + ": components nest too deep"};
  auto glyph = Glyph(glyf, hmtx, g);
  if (!glyph) return glyph.Error();
  TVarGlyphOutline out;
  out.AdvanceWidth = glyph->AdvanceWidth;
  out.OriginX = glyph->Phantom[PhantomLeft].X;
  if (glyph->Kind == TGlyphKind::Simple) {
    out.Points = std::move(glyph->Points);
    out.OnCurve = std::move(glyph->OnCurve);
    out.EndPoints = std::move(glyph->EndPoints);
    return out;
  }
  // An empty glyph comes back with its advance and origin but no points.
  if (glyph->Kind != TGlyphKind::Composite) return out;
  const std::vector<TGlyphComponent> components = glyf.Components(g + 1);
  for (size_t c = 0; c < components.size(); ++c) {
    const TGlyphComponent& component = components[c];
    auto child = OutlineAtDepth(glyf, hmtx, component.GlyphIndex, depth + 1);
    if (!child) return child.Error();
    // The child is transformed with the component's matrix but a zero offset; the offset, varied
    // or matched, is added afterwards.
    TGlyphComponent placed = component;
    placed.DX = 0;
    placed.DY = 0;
    double offsetX = 0.0, offsetY = 0.0;
    if (component.ArgsAreXYValues) {
      // Component c's varied offset is point c of the glyph as Glyph returned it.
      offsetX = glyph->Points[c].X;
      offsetY = glyph->Points[c].Y;
    } else {
      // Placed by matching a point of the glyph so far with a point of the component.
      const size_t p1 = uint16_t(component.Point1), p2 = uint16_t(component.Point2);
      if (p1 >= out.Points.size() || p2 >= child->Points.size())
        return TVarError{"glyf", GlyphText(g) + ": component " + std::to_string(c) + " matches a missing point"};
      // p1 indexes the points gathered so far from earlier components, and p2 the child's own
      // points. Example: parent point p1 at (100, 0) and child point p2 placed at (30, 0) give an
      // offset of (70, 0), which lays the two points on top of each other.
      const TPlacedPoint q = PlaceByComponent(placed, child->Points[p2].X, child->Points[p2].Y);
      offsetX = out.Points[p1].X - q.X;
      offsetY = out.Points[p1].Y - q.Y;
    }
    const size_t base = out.Points.size();
    // End points are 16-bit, so the flattened outline may hold at most 65535 points.
    if (base + child->Points.size() > 0xFFFF) return TVarError{"glyf", GlyphText(g) + ": more than 65535 points"};
    for (const TVarPoint& p : child->Points) {
      const TPlacedPoint q = PlaceByComponent(placed, p.X, p.Y);
      out.Points.push_back({q.X + offsetX, q.Y + offsetY});
    }
    out.OnCurve.insert(out.OnCurve.end(), child->OnCurve.begin(), child->OnCurve.end());
    // The child's contour ends shift by the number of points already in the outline.
    for (uint16_t e : child->EndPoints) out.EndPoints.push_back(static_cast<uint16_t>(e + base));
  }
  return out;
}

// These are the tables a finished instance drops. The list is built once, on the first call.
const std::vector<std::string>& VariationTableTags() {
  static const std::vector<std::string> tags = {"fvar", "gvar", "avar", "HVAR", "VVAR", "MVAR", "STAT", "cvar"};
  return tags;
}

namespace {

// cvt with cvar's deltas at the location; the control values are 16-bit signed words.
TVarResult<TBytes> VariedControlValues(TByteSpan cvt, TByteSpan cvar, uint16_t axisCount,
                                       const TVarLocation& location) {
  // count ignores a trailing odd byte, which stays as copied. Each control value takes the place a
  // point has in gvar, with one delta set.
  TBytes out(cvt.begin(), cvt.end());
  const size_t count = cvt.size() / 2;
  try {
    if (GetU16(cvar, 0) != 1) return TVarError{"cvar", "version " + std::to_string(GetU16(cvar, 0)) + " is not supported"};
  } catch (const ERangeError& e) {
    return TVarError{"cvar", e.what()};
  }
  TTupleStoreFormat format;
  format.AxisCount = axisCount;
  format.PointCount = static_cast<uint32_t>(count);
  format.DeltaSets = 1;
  // The store follows the version; its offsets count from the table's start, so the header
  // words are read over the whole table with the version skipped.
  TBytes store(cvar.begin() + 4, cvar.end());
  // The data offset counts from the start of the table: move it to the store's start.
  if (store.size() >= 4) {
    // Example: a data offset of 20 from the table's start becomes 16 from the store's start. A
    // value below 4 would point into the version words.
    const uint16_t dataOffset = GetU16(store, 2);
    if (dataOffset < 4) return TVarError{"cvar", "its data offset points into the header"};
    PutU16(&store[2], static_cast<uint16_t>(dataOffset - 4));
  }
  auto tuples = DecodeTupleStore(store, format);
  if (!tuples) return TVarError{"cvar", tuples.Error().Detail};
  // Deltas are summed over all tuples first and rounded once per control value. Point numbers at
  // or beyond the cvt's count are ignored.
  std::vector<double> sum(count, 0.0);
  for (const TTupleVariation& t : *tuples) {
    const double scalar = TupleScalar(t, location);
    if (scalar == 0.0) continue;
    for (size_t k = 0; k < t.X.size(); ++k) {
      const size_t i = t.AllPoints ? k : t.Points[k];
      if (i < count) sum[i] += scalar * t.X[k];
    }
  }
  for (size_t i = 0; i < count; ++i) {
    // Control values with no delta keep their bytes exactly.
    if (sum[i] == 0.0) continue;
    const double v = RoundHalfUp(GetS16(cvt, 2 * i) + sum[i]);
    // A value that no longer fits 16 bits fails the whole instance instead of wrapping.
    if (v < INT16_MIN || v > INT16_MAX)
      return TVarError{"cvar", "control value " + std::to_string(i) + " leaves 16 bits"};
    PutU16(&out[2 * i], static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
  return out;
}

// One field MVAR varies: where it lives and how wide it is.
struct TMetricField {
  const char* Tag;
  const char* Table;
  int Offset;  // within the table as written (OS/2, hhea, post, vhea)
  // Chooses int16 or uint16 for reading the field, and the range that the varied value must stay
  // within.
  bool Signed;
};

// MVAR's value tags and the fields they vary.
const TMetricField MetricFields[] = {
    {"hasc", "OS/2", 68, true},  {"hdsc", "OS/2", 70, true},  {"hlgp", "OS/2", 72, true},
    {"hcla", "OS/2", 74, false}, {"hcld", "OS/2", 76, false}, {"xhgt", "OS/2", 86, true},
    {"cpht", "OS/2", 88, true},  {"sbxs", "OS/2", 10, true},  {"sbys", "OS/2", 12, true},
    {"sbxo", "OS/2", 14, true},  {"sbyo", "OS/2", 16, true},  {"spxs", "OS/2", 18, true},
    {"spys", "OS/2", 20, true},  {"spxo", "OS/2", 22, true},  {"spyo", "OS/2", 24, true},
    {"strs", "OS/2", 26, true},  {"stro", "OS/2", 28, true},  {"hcrs", "hhea", 18, true},
    {"hcrn", "hhea", 20, true},  {"hcof", "hhea", 22, true},  {"unds", "post", 10, true},
    {"undo", "post", 8, true},   {"vasc", "vhea", 4, true},   {"vdsc", "vhea", 6, true},
    {"vlgp", "vhea", 8, true},   {"vcrs", "vhea", 18, true},  {"vcrn", "vhea", 20, true},
    {"vcof", "vhea", 22, true},
};

// The rounded delta MVAR gives each varied field at the location, by tag.
TVarResult<std::vector<std::pair<const TMetricField*, int32_t>>> MetricDeltas(TByteSpan mvar,
                                                                              const TVarLocation& location,
                                                                              std::vector<std::string>& notes) {
  // In MVAR's header the version is at byte 0, the value-record size at 6, the record count at 8
  // and the store offset at 10. Records follow from byte 12, each holding the tag, then the outer
  // and inner delta-set indices at +4 and +6. A record size below 8 could not hold those.
  std::vector<std::pair<const TMetricField*, int32_t>> out;
  try {
    if (GetU16(mvar, 0) != 1) return TVarError{"MVAR", "version " + std::to_string(GetU16(mvar, 0)) + " is not supported"};
    const uint16_t recordSize = GetU16(mvar, 6);
    const uint16_t count = GetU16(mvar, 8);
    const uint16_t storeAt = GetU16(mvar, 10);
    if (count && recordSize < 8) return TVarError{"MVAR", "value records of " + std::to_string(recordSize) + " bytes"};
    // Without a store, no field varies.
    if (!storeAt) return out;
    auto store = TItemVariationStore::Read(mvar, storeAt, "MVAR");
    if (!store) return store.Error();
    const std::vector<double> scalars = store->RegionScalars(location);
    for (size_t i = 0; i < count; ++i) {
      const size_t at = 12 + i * recordSize;
      const std::string tag = TagToString(GetU32(mvar, at));
      const double delta = store->Delta(GetU16(mvar, at + 4), GetU16(mvar, at + 6), scalars);
      const TMetricField* field = nullptr;
      for (const TMetricField& f : MetricFields)
        if (tag == f.Tag) field = &f;
      // Tags outside MetricFields are skipped; only a non-zero delta at this location earns a
      // note.
      if (!field) {
        if (delta != 0.0) notes.push_back("MVAR varies '" + tag + "', which the instance keeps at its default value");
        continue;
      }
      // Each delta is rounded half up on its own, before it is added to the integer field.
      out.emplace_back(field, static_cast<int32_t>(RoundHalfUp(delta)));
    }
  } catch (const ERangeError& e) {
    return TVarError{"MVAR", e.what()};
  }
  return out;
}

}  // namespace

// Glyphs, cvt, layout tables, metrics and rounded outlines are all computed into local storage
// first. Any error before the stores begin returns with the font untouched. notes, when given, is
// replaced by the notes gathered.
std::optional<TVarError> InstantiateFont(TFTfont& font, const TFontVariations& variations, const TVarLocation& location,
                                         std::vector<std::string>* notes) {
  TFTglyf* glyf = font.Table<TFTglyf>();
  TFThmtx* hmtx = font.Table<TFThmtx>();
  if (!glyf) return TVarError{"glyf", "the font has no glyph outlines"};
  TVarInstancer at(variations, location);

  // Everything is worked out first, so an error leaves the font as it was.
  const int count = glyf->Count();
  std::vector<TVariedGlyph> glyphs(static_cast<size_t>(count));
  for (int g = 0; g < count; ++g) {
    auto glyph = at.Glyph(*glyf, hmtx, static_cast<uint16_t>(g));
    if (!glyph) return glyph.Error();
    glyphs[size_t(g)] = std::move(*glyph);
  }
  std::optional<TBytes> cvt;
  // cvt is varied only when both cvar and "cvt " exist.
  if (font.RawTable("cvar") && font.RawTable("cvt ")) {
    auto varied = VariedControlValues(font.RawTable("cvt ")->Data, font.RawTable("cvar")->Data,
                                      static_cast<uint16_t>(variations.Axes().size()), at.Location());
    if (!varied) return varied.Error();
    cvt = std::move(*varied);
  }
  // Positioning values with their deltas.
  TLayoutInstanceNotes layoutNotes;
  // These are copies: the layout functions edit them, and they replace the font's tables only at
  // the end, and only for tables the font holds.
  TBytes gpos = font.RawTable("GPOS") ? font.RawTable("GPOS")->Data : TBytes();
  TBytes gdef = font.RawTable("GDEF") ? font.RawTable("GDEF")->Data : TBytes();
  if (auto error = InstantiateLayoutTables(gpos, gdef, at.Location(), layoutNotes)) return error;
  TBytes gsub = font.RawTable("GSUB") ? font.RawTable("GSUB")->Data : TBytes();
  if (auto error = SettleFeatureVariations(gsub, "GSUB", at.Location(), layoutNotes)) return error;
  if (auto error = SettleFeatureVariations(gpos, "GPOS", at.Location(), layoutNotes)) return error;
  // Font-wide metrics with MVAR's deltas: the interpreted tables are written out, varied
  // and read back, so every field is found where the file puts it.
  std::vector<std::pair<const TMetricField*, int32_t>> metricDeltas;
  if (const TFTunknown* mvar = font.RawTable("MVAR")) {
    auto deltas = MetricDeltas(mvar->Data, at.Location(), layoutNotes.Notes);
    if (!deltas) return deltas.Error();
    metricDeltas = std::move(*deltas);
  }
  std::map<std::string, TBytes> metricTables;
  // Each table is serialized once, on its first field with a non-zero delta. Later fields of the
  // same table edit the same bytes, so two deltas on one field add up.
  for (auto& [field, delta] : metricDeltas) {
    if (delta == 0) continue;
    if (!metricTables.count(field->Table)) {
      TBytes bytes;
      if (std::string(field->Table) == "OS/2" && font.Table<TFTos_2>()) bytes = font.Table<TFTos_2>()->Serialize();
      else if (std::string(field->Table) == "hhea" && font.Table<TFThhea>()) bytes = font.Table<TFThhea>()->Serialize();
      else if (std::string(field->Table) == "post" && font.Table<TFTpost>()) bytes = font.Table<TFTpost>()->Serialize();
      else if (const TFTunknown* raw = font.RawTable(field->Table)) bytes = raw->Data;
      // A table without an interpreted form here, such as vhea, is edited as its raw bytes. A
      // table the font lacks leaves the bytes empty, and its fields are noted below.
      metricTables[field->Table] = std::move(bytes);
    }
    TBytes& bytes = metricTables[field->Table];
    if (size_t(field->Offset) + 2 > bytes.size()) {
      layoutNotes.Notes.push_back(std::string("MVAR varies '") + field->Tag + "', which the font's " + field->Table +
                                  " table does not hold");
      continue;
    }
    // Example: hasc is signed, so 800 with a delta of -20 becomes 780. hcla is unsigned, so 1000
    // plus its delta must stay within 0 to 65535.
    const int64_t value = (field->Signed ? int64_t(GetS16(bytes, size_t(field->Offset))) : int64_t(GetU16(bytes, size_t(field->Offset)))) + delta;
    if (field->Signed ? (value < INT16_MIN || value > INT16_MAX) : (value < 0 || value > UINT16_MAX))
      return TVarError{"MVAR", std::string("'") + field->Tag + "' varied to " + std::to_string(value) + " leaves its field"};
    PutU16(&bytes[size_t(field->Offset)], static_cast<uint16_t>(value));
  }
  std::unique_ptr<TFTos_2> os2;
  std::unique_ptr<TFThhea> hhea;
  std::unique_ptr<TFTpost> post;
  for (auto& [tag, bytes] : metricTables) {
    // Raw tables need no reading back and count as loaded. An interpreted table the font lacks is
    // never created here.
    bool loaded = true;
    if (tag == "OS/2" && font.Table<TFTos_2>()) loaded = (os2 = std::make_unique<TFTos_2>())->Load(bytes);
    else if (tag == "hhea" && font.Table<TFThhea>()) loaded = (hhea = std::make_unique<TFThhea>())->Load(bytes);
    else if (tag == "post" && font.Table<TFTpost>()) loaded = (post = std::make_unique<TFTpost>())->Load(bytes);
    if (!loaded) return TVarError{"MVAR", "the varied " + tag + " table could not be read back"};
  }
  if (font.RawTable("VVAR") || (font.RawTable("vmtx") && variations.HasGvar()))
    layoutNotes.Notes.push_back("vertical metrics keep their default values");

  // The new points and offsets, rounded and checked before anything is stored.
  std::vector<std::vector<TGlyphPoint>> points(static_cast<size_t>(count));
  std::vector<std::vector<std::pair<int16_t, int16_t>>> offsets(static_cast<size_t>(count));
  try {
    for (int g = 0; g < count; ++g) {
      const TVariedGlyph& v = glyphs[size_t(g)];
      // Each coordinate is rounded half up, and the on-curve flags come along unchanged.
      if (v.Kind == TGlyphKind::Simple) {
        auto& p = points[size_t(g)];
        p.resize(v.Points.size());
        for (size_t i = 0; i < p.size(); ++i)
          p[i] = {v.OnCurve[i], RoundHalfUp(v.Points[i].X), RoundHalfUp(v.Points[i].Y)};
      } else if (v.Kind == TGlyphKind::Composite) {
        // There is one offset per component, in component order, so offsets[g][c] belongs to
        // component c below. An offset beyond int16 is reported through the ERangeError caught
        // below.
        for (const TVarPoint& o : v.Points)
          offsets[size_t(g)].emplace_back(Checked<int16_t>(int64_t(RoundHalfUp(o.X))),
                                          Checked<int16_t>(int64_t(RoundHalfUp(o.Y))));
      }
    }
  } catch (const ERangeError& e) {
    return TVarError{"glyf", std::string("a varied component offset: ") + e.what()};
  }

  for (int g = 0; g < count; ++g) {
    const int n = g + 1;
    const TVariedGlyph& v = glyphs[size_t(g)];
    if (v.Kind == TGlyphKind::Simple) {
      TGlyphArrays arrays = glyf->GetArrays(n);
      // Only the points change; the contour ends and instructions are kept as they were.
      glyf->SetArrays(n, std::move(points[size_t(g)]), std::move(arrays.EndPoints), std::move(arrays.Instructions));
    } else if (v.Kind == TGlyphKind::Composite) {
      auto& components = glyf->Components(n);
      for (size_t c = 0; c < components.size(); ++c)
        if (components[c].ArgsAreXYValues) {
          components[c].DX = offsets[size_t(g)][c].first;
          components[c].DY = offsets[size_t(g)][c].second;
        }
    }
  }
  // A composite that takes its metrics from a component keeps doing so only where the two
  // advances still agree at the location: the variations give each glyph its own advance,
  // and the save would otherwise overwrite the composite's with the component's.
  for (int g = 0; g < count; ++g) {
    if (glyphs[size_t(g)].Kind != TGlyphKind::Composite) continue;
    auto& components = glyf->Components(g + 1);
    for (TGlyphComponent& c : components) {
      if (!c.UseMyMetrics || c.GlyphIndex >= count) continue;
      // Example: advances of 600.4 and 600.2 both round to 600, so the flag stays; 612 against 600
      // clears it.
      if (RoundHalfUp(glyphs[c.GlyphIndex].AdvanceWidth) != RoundHalfUp(glyphs[size_t(g)].AdvanceWidth))
        c.UseMyMetrics = false;
    }
  }
  // Boxes from the new outlines, then the metrics: the advance as varied, the left side
  // bearing from the box and the varied left phantom point.
  glyf->RecalcAllBoxes();
  // Boxes are recalculated just above because the left side bearing uses the new xMin. Only glyphs
  // that have an hmtx entry are set.
  if (hmtx) {
    for (int g = 0; g < count && g < hmtx->Count(); ++g) {
      const int n = g + 1;
      const TVariedGlyph& v = glyphs[size_t(g)];
      const double advance = std::clamp(RoundHalfUp(v.AdvanceWidth), 0.0, 65535.0);
      const double xMin = v.Kind == TGlyphKind::Empty ? 0.0 : glyf->GetBox(n).XMin;
      // Example: a new xMin of 48 and a left phantom at -2 give a side bearing of 50. The advance
      // and the side bearing are each clamped to their field's range.
      const double lsb = std::clamp(RoundHalfUp(xMin - v.Phantom[PhantomLeft].X), -32768.0, 32767.0);
      hmtx->SetMetrics(n, {static_cast<uint16_t>(advance), static_cast<int16_t>(lsb)});
    }
  }
  // The font is first changed here; nothing from here on can fail.
  if (cvt) font.RawTable("cvt ")->Data = std::move(*cvt);
  if (font.RawTable("GPOS")) font.RawTable("GPOS")->Data = std::move(gpos);
  if (font.RawTable("GSUB")) font.RawTable("GSUB")->Data = std::move(gsub);
  if (font.RawTable("GDEF")) font.RawTable("GDEF")->Data = std::move(gdef);
  if (os2) *font.Table<TFTos_2>() = std::move(*os2);
  if (hhea) *font.Table<TFThhea>() = std::move(*hhea);
  if (post) *font.Table<TFTpost>() = std::move(*post);
  for (auto& [tag, bytes] : metricTables)
    if (tag != "OS/2" && tag != "hhea" && tag != "post")
      if (TFTunknown* raw = font.RawTable(tag)) raw->Data = std::move(bytes);
  // The caller's notes are replaced, not appended to.
  if (notes) *notes = std::move(layoutNotes.Notes);
  // The variation tables are removed only after all the stores, so what remains is a static
  // instance at the location.
  for (const std::string& tag : VariationTableTags())
    if (font.RawTable(tag)) font.RemoveTable(tag);
  font.SetModified(true);
  return std::nullopt;
}

// Instantiates from user axis values, then makes the style fields follow those values: OS/2's
// weight and width classes and post's italic angle. They change only after a successful instance,
// and an axis the font lacks leaves its field as it was.
std::optional<TVarError> InstantiateFont(TFTfont& font, const TFontVariations& variations,
                                         std::span<const TAxisValue> userValues, std::vector<std::string>* notes) {
  auto location = variations.LocationOf(userValues);
  if (!location) return location.Error();
  if (auto error = InstantiateFont(font, variations, *location, notes)) return error;
  // Each axis's user value, clamped to its range (the default where none was given).
  auto user = [&](const char* tag) -> std::optional<double> {
    // The index of the axis with this tag, or -1 when the font has none.
    const int a = [&] {
      for (size_t i = 0; i < variations.Axes().size(); ++i)
        if (variations.Axes()[i].Tag == tag) return int(i);
      return -1;
    }();
    if (a < 0) return std::nullopt;
    const TVarAxis& axis = variations.Axes()[size_t(a)];
    double v = axis.Default;
    // The last value given for the tag wins, as in LocationOf.
    for (const TAxisValue& value : userValues)
      if (value.Tag == tag) v = value.Value;
    return std::clamp(v, axis.Min, axis.Max);
  };
  if (TFTos_2* os2 = font.Table<TFTos_2>()) {
    // The weight class is clamped to 1..1000 and rounded, so wght 351.6 gives 352.
    if (auto wght = user("wght")) os2->usWeightClass = static_cast<uint16_t>(RoundHalfUp(std::clamp(*wght, 1.0, 1000.0)));
    if (auto wdth = user("wdth")) {
      // Percentages of the normal width at which each width class lies.
      static const double percent[] = {50, 62.5, 75, 87.5, 100, 112.5, 125, 150, 200};
      const double w = std::clamp(*wdth, 50.0, 200.0);
      // The class at percent[k] is k + 1, and between two entries it is interpolated and rounded.
      // Example: wdth 80 lies between 75 and 87.5, so k is 3 and cls is 3 + 5 / 12.5 = 3.4, giving
      // class 3. 100 gives 5, 200 gives 9 and 50 gives 1.
      double cls = 9;
      for (size_t k = 1; k < std::size(percent); ++k)
        if (w <= percent[k]) {
          cls = double(k) + (w - percent[k - 1]) / (percent[k] - percent[k - 1]);
          break;
        }
      os2->usWidthClass = static_cast<uint16_t>(RoundHalfUp(cls));
    }
  }
  // post's italic angle is 16.16 fixed point, so slnt -12 becomes -786432.
  if (TFTpost* post = font.Table<TFTpost>())
    if (auto slnt = user("slnt")) post->italicAngle = static_cast<int32_t>(std::lround(std::clamp(*slnt, -90.0, 90.0) * 65536.0));
  return std::nullopt;
}

}  // namespace cvl
