#pragma once
// Tables the font keeps raw but whose arrays run one entry per glyph (hdmx, LTSH, vmtx with
// vhea's numOfLongVerMetrics, gvar): renumbered when glyphs are inserted or deleted, so every
// record stays with its glyph. An inserted glyph gets the neutral entry: width 0 in hdmx,
// 1 in LTSH, the font's default vertical advance with top side bearing 0 in vmtx, no
// variations in gvar.
//
// Other tables refer to glyphs by number in ways the model does not follow (morx, kerx, the
// bitmap tables, ...); TablesNotFollowingGlyphs names them, so a glyph operation can ask
// first. The layout tables (GSUB, GPOS, GDEF, ...) follow through rawlayout.h.
#include <cstdint>
#include <string>
#include <vector>

#include "font/tables/bytes.h"

namespace cvl {

class TFTfont;

// The raw tables renumbered here, by tag.
const std::vector<std::string>& PerGlyphRawTags();

// Glyph index g is about to be inserted, the font holding numGlyphs glyphs before it.
// Tables whose layout does not match numGlyphs are left as they are.
void RawTablesGlyphInserted(TFTfont& font, uint16_t g, uint16_t numGlyphs);
// Glyph index g of numGlyphs is about to be deleted.
void RawTablesGlyphDeleted(TFTfont& font, uint16_t g, uint16_t numGlyphs);

// The tags of the tables present that refer to glyphs by number and will not follow an
// insertion or deletion: tables the model does not renumber, per-glyph tables whose layout
// does not match the glyph count, a kern table kept raw, and the layout tables given as
// unreadLayout (those the renumbering could not read). In the font's order.
std::vector<std::string> TablesNotFollowingGlyphs(const TFTfont& font, const std::vector<std::string>& unreadLayout = {});

// The question a glyph operation asks before it renumbers glyphs: what a deletion removes
// (removedRules, a sentence of DescribeLayoutRuleCounts), the tables that will no longer
// match and the cmap subtables it will drop; "" when there is nothing to ask.
std::string GlyphNumberingQuestion(const TFTfont& font, const std::vector<std::string>& unreadLayout = {},
                                   const std::string& removedRules = "");

// Per-glyph editing of the raw layouts, exposed for tests: each returns the new table
// bytes, or the input unchanged when its layout does not match numGlyphs.
TBytes HdmxGlyphInserted(TByteSpan hdmx, uint16_t g, uint16_t numGlyphs);
TBytes HdmxGlyphDeleted(TByteSpan hdmx, uint16_t g, uint16_t numGlyphs);
TBytes LtshGlyphInserted(TByteSpan ltsh, uint16_t g, uint16_t numGlyphs);
TBytes LtshGlyphDeleted(TByteSpan ltsh, uint16_t g, uint16_t numGlyphs);
TBytes GvarGlyphInserted(TByteSpan gvar, uint16_t g, uint16_t numGlyphs);
TBytes GvarGlyphDeleted(TByteSpan gvar, uint16_t g, uint16_t numGlyphs);

}  // namespace cvl
