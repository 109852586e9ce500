#pragma once
// The layout tables the font keeps raw and that name glyphs by index (GSUB, GPOS, GDEF,
// MATH, BASE, JSTF, COLR, VORG, HVAR, VVAR) follow a glyph insertion or deletion. Every such
// table is renumbered by the operation's one glyph index map before anything in the font
// changes: an operation a table cannot take is refused whole, a table that cannot be read is
// named in the operation's question and kept as it is, and the new bytes of the others are
// put in once the glyph list has changed.
#include <string>
#include <utility>
#include <vector>

#include "font/tables/bytes.h"
#include "layout/layoutrenumber.h"

namespace cvl {

class TFTfont;

struct TLayoutRenumbering {
  // The new bytes of every table that changes, in the font's table order.
  std::vector<std::pair<std::string, TBytes>> Changed;
  // Tables that could not be read (damaged, or of a version or format the renumbering does
  // not know): they stay as they are and no longer match the glyph numbers.
  std::vector<std::string> Unread;
  // A table that cannot take the new numbering (its new layout does not fit the offsets of
  // its format): the operation must not go on. Empty when every table can follow.
  std::string RefusingTable;
  TLayoutErrorKind RefusalKind = TLayoutErrorKind::None;
  std::string RefusalDetail;  // the engine's words, naming the table
  // For a deletion: the GSUB and GPOS rules that name a deleted glyph and go with it.
  TLayoutRuleCounts RemovedRules;
};

// Renumbers every layout table of the font by map (old glyph indices to new ones), leaving
// the font as it is. Tables are renumbered side by side on the machine's cores.
TLayoutRenumbering RenumberLayoutTables(const TFTfont& font, const TGlyphIndexMap& map);

// Puts the renumbered bytes in (the plan's Changed tables are moved out of it).
void ApplyLayoutRenumbering(TFTfont& font, TLayoutRenumbering& plan);

// The tags of the font's layout tables a renumbering will change, for the undo record.
std::vector<std::string> ChangedLayoutTags(const TLayoutRenumbering& plan);

// The message that refuses an operation whose layout tables cannot follow it; operation
// is "insert" or "delete".
std::string LayoutRefusalText(const TLayoutRenumbering& plan, const std::string& operation);

}  // namespace cvl
