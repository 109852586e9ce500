#pragma once
// GPOS and GDEF at a location, for static instances. A variable font varies its positioning
// values (kerning, anchors, ligature carets) through VariationIndex tables in place of
// device tables, with the deltas in GDEF's item variation store. Pinning the font applies
// each delta to the value it belongs to, in place, clears the offset that pointed to the
// VariationIndex table and drops GDEF's store, so the tables read the same without fvar.
// Only fixed-size fields change: nothing moves, and tables that carry no variations are
// left byte for byte.
#include <optional>
#include <string>
#include <vector>

#include "variations/varaxes.h"
#include "variations/varcommon.h"

namespace cvl {

// What pinning GPOS and GDEF did not do, in words, for the caller to report.
struct TLayoutInstanceNotes {
  std::vector<std::string> Notes;
};

// gpos and gdef (either may be empty when the font lacks it) pinned at the location.
// Errors: bytes that cannot be read, a varied value that leaves 16 bits.
std::optional<TVarError> InstantiateLayoutTables(TBytes& gpos, TBytes& gdef, const TVarLocation& location,
                                                 TLayoutInstanceNotes& notes);

// GSUB or GPOS (tag names it) with its feature variations settled at the location: the
// first record whose conditions hold puts its alternate feature tables in place of the
// features it substitutes (their offsets in the feature list point to them), and the
// table's feature variations offset is cleared. Where an alternate table lies beyond what
// the feature list's 16-bit offsets reach, the feature variations stay and a note says so.
std::optional<TVarError> SettleFeatureVariations(TBytes& table, const std::string& tag, const TVarLocation& location,
                                                 TLayoutInstanceNotes& notes);

}  // namespace cvl
