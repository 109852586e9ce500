/*
 * Renumbers glyph indices in layout tables chosen by tag, and counts and describes the GSUB and
 * GPOS rules a glyph deletion removes. Run dispatches: GSUB, GPOS, GDEF, MATH, HVAR and VVAR go
 * through a TRenumberer that builds a root node and is then finished from it, while VORG, COLR,
 * BASE and JSTF use their own functions that fill a buffer. Exceptions raised while reading become
 * error results. CountLayoutRulesUsing runs the same pass over a deletion map only for its counts,
 * and the two text functions turn counts into English.
 */
#include "layout/layoutrenumber.h"

#include <algorithm>

#include "layout/renumberer.h"
#include "layout/simpletables.h"

namespace cvl {

using namespace layout;

// The match is exact and case-sensitive, and the list agrees with the tags Run dispatches.
bool IsRenumberedLayoutTable(const std::string& tag) {
  static const char* const kTags[] = {"GSUB", "GPOS", "GDEF", "MATH", "BASE", "JSTF", "COLR", "VORG", "HVAR", "VVAR"};
  return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

namespace {

// The result keeps empty Bytes; Detail is prefixed with the tag, e.g. "GPOS: unsupported ...".
TLayoutRenumberResult Failure(TLayoutErrorKind kind, const std::string& tag, const std::string& what) {
  TLayoutRenumberResult r;
  r.Outcome = TLayoutRenumberResult::TOutcome::Error;
  r.ErrorKind = kind;
  r.Detail = tag + ": " + what;
  return r;
}

TLayoutRenumberResult Run(const std::string& tag, std::span<const uint8_t> bytes, const TGlyphIndexMap& map,
                          TLayoutRuleCounts* counts) {
  // The map is checked before the tag, so even a tag the engine ignores gets BadMap for an invalid
  // map.
  if (!map.Valid()) return Failure(TLayoutErrorKind::BadMap, tag, "the glyph map is invalid");
  // An identity map returns Unchanged without reading the bytes, so damage goes unnoticed and
  // nothing is added to counts.
  if (map.IsIdentity()) return {};
  try {
    if (tag == "GSUB" || tag == "GPOS" || tag == "GDEF" || tag == "MATH") {
      TRenumberer r(tag, bytes, map, counts);
      int32_t root = tag == "GDEF"   ? r.BuildGdef()
                     : tag == "MATH" ? r.BuildMath()
                                     : r.BuildGsubGpos(tag == "GPOS");
      return r.Finish(root);
    }
    TLayoutRenumberResult r;
    TBytes out;
    // Left unset here; every branch that reaches the comparison below assigns it.
    bool changed;
    if (tag == "VORG")
      changed = RenumberVorg(bytes, map, out);
    else if (tag == "COLR")
      changed = RenumberColr(bytes, map, out);
    else if (tag == "BASE")
      changed = RenumberBase(bytes, map, out);
    else if (tag == "JSTF")
      changed = RenumberJstf(bytes, map, out);
    else if (tag == "HVAR" || tag == "VVAR") {
      // HVAR and VVAR hold no rules, so no counts are passed.
      TRenumberer m(tag, bytes, map, nullptr);
      return m.Finish(m.BuildMetricsVariations(tag == "VVAR"));
    } else {
      // Any other tag yields Unchanged.
      return r;
    }
    // A function may report a change yet produce the same bytes; the result then stays Unchanged
    // with empty Bytes.
    if (changed && !std::equal(out.begin(), out.end(), bytes.begin(), bytes.end())) {
      r.Outcome = TLayoutRenumberResult::TOutcome::Changed;
      r.Bytes = std::move(out);
    }
    return r;
  } catch (const EDamaged& e) {
    return Failure(TLayoutErrorKind::Damaged, tag, e.What);
  } catch (const EUnsupported& e) {
    return Failure(TLayoutErrorKind::Unsupported, tag, "unsupported " + e.What);
  } catch (const std::bad_alloc&) {
    // A count in the table large enough to make an allocation fail is reported as damage.
    return Failure(TLayoutErrorKind::Damaged, tag, "the table asks for more memory than there is");
  }
}

}  // namespace

TLayoutRenumberResult RenumberLayoutTable(const std::string& tag, std::span<const uint8_t> bytes,
                                          const TGlyphIndexMap& map) {
  return Run(tag, bytes, map, nullptr);
}

TLayoutRenumberResult RenumberLayoutTable(const std::string& tag, std::span<const uint8_t> bytes,
                                          const TGlyphIndexMap& map, TLayoutRuleCounts* counts) {
  return Run(tag, bytes, map, counts);
}

// Sums field by field; a field added to TLayoutRuleCounts must also be added here.
TLayoutRuleCounts& TLayoutRuleCounts::operator+=(const TLayoutRuleCounts& other) {
  SingleSubstitutions += other.SingleSubstitutions;
  MultipleSubstitutions += other.MultipleSubstitutions;
  AlternateSubstitutions += other.AlternateSubstitutions;
  Ligatures += other.Ligatures;
  ContextualRules += other.ContextualRules;
  SingleAdjustments += other.SingleAdjustments;
  KerningPairs += other.KerningPairs;
  CursiveAttachments += other.CursiveAttachments;
  MarkAttachments += other.MarkAttachments;
  return *this;
}

TLayoutRuleCounts CountLayoutRulesUsing(const std::map<std::string, std::span<const uint8_t>>& tables,
                                        uint32_t glyphCount, const std::vector<uint32_t>& deletedGlyphs,
                                        std::vector<std::string>* unreadable) {
  TLayoutRuleCounts total;
  TGlyphIndexMap map = TGlyphIndexMap::ForDeletion(glyphCount, deletedGlyphs);
  // With no glyph deleted, or a map that cannot be built, the result is all zeros and unreadable
  // is left untouched.
  if (!map.Valid() || map.IsIdentity()) return total;
  for (const char* tag : {"GSUB", "GPOS"}) {
    auto it = tables.find(tag);
    if (it == tables.end()) continue;
    // Each table counts into a fresh struct, so the counts of a table that fails are dropped.
    TLayoutRuleCounts counts;
    TLayoutRenumberResult r = Run(tag, it->second, map, &counts);
    // An overflow still means the rules were read and counted.
    if (!r.Ok() && r.ErrorKind != TLayoutErrorKind::Overflow) {
      if (unreadable) unreadable->push_back(tag);
      continue;
    }
    total += counts;
  }
  return total;
}

std::string ListLayoutRuleCounts(const TLayoutRuleCounts& counts) {
  struct TPart {
    size_t N;
    const char* One;
    const char* Many;
  };
  // The order of this array is the order of the list.
  const TPart parts[] = {
      {counts.Ligatures, "ligature", "ligatures"},
      {counts.KerningPairs, "kerning pair", "kerning pairs"},
      {counts.SingleSubstitutions, "single substitution", "single substitutions"},
      {counts.MultipleSubstitutions, "multiple substitution", "multiple substitutions"},
      {counts.AlternateSubstitutions, "alternate", "alternates"},
      {counts.ContextualRules, "contextual rule", "contextual rules"},
      {counts.SingleAdjustments, "single adjustment", "single adjustments"},
      {counts.CursiveAttachments, "cursive attachment", "cursive attachments"},
      {counts.MarkAttachments, "mark attachment", "mark attachments"},
  };
  std::vector<std::string> items;
  for (const TPart& p : parts)
    if (p.N) items.push_back(std::to_string(p.N) + " " + (p.N == 1 ? p.One : p.Many));
  std::string list;
  for (size_t i = 0; i < items.size(); ++i) {
    // Items join without a serial comma: one gives "A", two give "A and B", three give "A, B and
    // C".
    if (i > 0) list += i + 1 == items.size() ? " and " : ", ";
    list += items[i];
  }
  return list;
}

std::string DescribeLayoutRuleCounts(const TLayoutRuleCounts& counts, size_t deletedGlyphCount) {
  std::string list = ListLayoutRuleCounts(counts);
  if (list.empty()) return "";
  // The verb follows the total of all kinds: "1 ligature uses" but "1 ligature and 1 kerning pair
  // use".
  bool one = counts.Total() == 1;
  std::string subject = deletedGlyphCount == 1 ? "this glyph" : "these glyphs";
  return list + (one ? " uses " : " use ") + subject + " and will be removed.";
}

}  // namespace cvl
