#pragma once
// Tables renumbered without a subtable graph: VORG and COLR are rewritten whole, BASE and
// JSTF are changed in place. Each returns whether it produced new bytes in out; damage is
// raised as EDamaged.
#include "layout/glyphindexmap.h"
#include "layout/layoutgraph.h"

namespace cvl::layout {

bool RenumberVorg(TSpan bytes, const TGlyphIndexMap& map, TBytes& out);
bool RenumberColr(TSpan bytes, const TGlyphIndexMap& map, TBytes& out);
bool RenumberBase(TSpan bytes, const TGlyphIndexMap& map, TBytes& out);
bool RenumberJstf(TSpan bytes, const TGlyphIndexMap& map, TBytes& out);

}  // namespace cvl::layout
