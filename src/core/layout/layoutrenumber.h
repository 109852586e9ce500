#pragma once
// Renumbering the glyph indices inside the OpenType tables the font model keeps as raw
// bytes (GSUB, GPOS, GDEF, MATH, BASE, JSTF, COLR, VORG, HVAR, VVAR) when glyphs are inserted
// or deleted. Pure functions: old table bytes in, new table bytes out; bad bytes come back
// as an error value, never as an exception.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "layout/glyphindexmap.h"

namespace cvl {

// Whether the engine renumbers a table with this tag.
bool IsRenumberedLayoutTable(const std::string& tag);

enum class TLayoutErrorKind {
  None,
  BadMap,       // the glyph map is invalid or does not fit the font's glyph count
  Damaged,      // offsets or counts point outside the table, or values contradict each other
  Unsupported,  // a version, lookup type or format the engine does not know
  Overflow,     // the new table cannot be laid out with the offsets its format has
};

struct TLayoutRenumberResult {
  enum class TOutcome { Changed, Unchanged, Error };
  TOutcome Outcome = TOutcome::Unchanged;
  std::vector<uint8_t> Bytes;  // the new table when Changed
  TLayoutErrorKind ErrorKind = TLayoutErrorKind::None;
  std::string Detail;  // names the table: "GPOS: ..."
  bool Ok() const { return Outcome != TOutcome::Error; }
};

// The table renumbered by the map. Unchanged when no byte changes (the caller keeps the old
// bytes). When no structure changes size the result differs from the input only in glyph
// fields; otherwise the table is laid out again in the order of the original subtables,
// moving GSUB/GPOS lookups behind Extension lookups when a 16-bit offset would overflow.
TLayoutRenumberResult RenumberLayoutTable(const std::string& tag, std::span<const uint8_t> bytes,
                                          const TGlyphIndexMap& map);

// The layout rules a deletion removes, by kind.
struct TLayoutRuleCounts {
  size_t SingleSubstitutions = 0;
  size_t MultipleSubstitutions = 0;
  size_t AlternateSubstitutions = 0;  // one per (glyph, alternate) pair
  size_t Ligatures = 0;
  size_t ContextualRules = 0;  // glyph-based context and chained context rules
  size_t SingleAdjustments = 0;
  size_t KerningPairs = 0;  // glyph pairs of pair positioning
  size_t CursiveAttachments = 0;
  size_t MarkAttachments = 0;  // mark, base, ligature and mark2 records
  size_t Total() const {
    return SingleSubstitutions + MultipleSubstitutions + AlternateSubstitutions + Ligatures + ContextualRules +
           SingleAdjustments + KerningPairs + CursiveAttachments + MarkAttachments;
  }
  bool operator==(const TLayoutRuleCounts&) const = default;
  TLayoutRuleCounts& operator+=(const TLayoutRuleCounts& other);
};

// RenumberLayoutTable that also adds to counts the GSUB and GPOS rules the map removes (the
// rules that name a deleted glyph), read in the same pass. Counts of a table that gives an
// error other than Overflow are not to be trusted.
TLayoutRenumberResult RenumberLayoutTable(const std::string& tag, std::span<const uint8_t> bytes,
                                          const TGlyphIndexMap& map, TLayoutRuleCounts* counts);

// How many GSUB and GPOS rules name any of the deleted glyphs (old indices) and would be
// removed by deleting them. Tables are given by tag; tables that cannot be read add
// nothing and are listed in unreadable (when given).
TLayoutRuleCounts CountLayoutRulesUsing(const std::map<std::string, std::span<const uint8_t>>& tables,
                                        uint32_t glyphCount, const std::vector<uint32_t>& deletedGlyphs,
                                        std::vector<std::string>* unreadable = nullptr);

// The kinds and numbers of rules in English, e.g. "3 ligatures and 12 kerning pairs"; ""
// when there is none.
std::string ListLayoutRuleCounts(const TLayoutRuleCounts& counts);

// The English sentence telling the user what a deletion removes, e.g. "3 ligatures and 12
// kerning pairs use these glyphs and will be removed."; "" when nothing is removed.
std::string DescribeLayoutRuleCounts(const TLayoutRuleCounts& counts, size_t deletedGlyphCount);

}  // namespace cvl
