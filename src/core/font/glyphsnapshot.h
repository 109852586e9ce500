#pragma once
// What a glyph dialog can change, kept when it opens: the records of chosen glyphs (the
// glyph entry and its hmtx entry) and, when the dialog edits tables as well, a table
// snapshot. Cancel restores it; OK files the change as one named step of the font's undo
// list, like RecordTableStep does for table dialogs, without copying the whole glyph list.
//
//   TGlyphSnapshot before = TGlyphSnapshot::Of(font, {n}, TTableSnapshot::Of<TFTpost, TFTcmap>(font));
//   ... the dialog edits glyph n, its metrics, post and cmap ...
//   Cancel: before.Restore(font);
//   OK:     RecordGlyphStep(font, before, "Glyph properties");
#include <string>
#include <vector>

#include "font/tables/bytes.h"
#include "font/tables/glyf.h"
#include "font/tables/hmtx.h"
#include "font/tablesnapshot.h"

namespace cvl {

class TFTfont;

// The coding of glyph entries in undo records (selection mark and box included).
TBytes EncodeGlyphEntry(const TGlyphEntry& entry);
TGlyphEntry DecodeGlyphEntry(TByteSpan bytes);

class TGlyphSnapshot {
public:
  // The glyphs of these numbers (from 1; ERangeError outside the font) with their metrics,
  // and the tables of `tables`.
  static TGlyphSnapshot Of(const TFTfont& font, const std::vector<int>& glyphNumbers,
                           TTableSnapshot tables = TTableSnapshot());

  // The same glyphs and tables as they are in the font now.
  TGlyphSnapshot Current(const TFTfont& font) const;
  // True when the font holds what the snapshot holds. A glyph's box and selection mark do not
  // count: the editors recompute the box for drawing, and the save derives it again.
  bool Matches(const TFTfont& font) const;
  // Puts glyphs, metrics and tables back; a glyph keeps its current selection mark.
  void Restore(TFTfont& font) const;

  TBytes Encode() const;
  // ERangeError for bytes Encode did not write.
  static TGlyphSnapshot Decode(TByteSpan bytes);

private:
  struct TGlyph {
    int Number = 0;
    TBytes Entry;          // EncodeGlyphEntry
    bool HasMetric = false;  // the font had an hmtx entry for the glyph
    THorMetric Metric;
  };
  std::vector<TGlyph> FGlyphs;
  TTableSnapshot FTables;
};

// Files the change from `before` to the font's current state as one step of the font's undo
// list. Records nothing and returns false when nothing that counts changed.
bool RecordGlyphStep(TFTfont& font, const TGlyphSnapshot& before, const std::string& stepName);
// Adds `before` to the step the font's undo engine has open, for an operation that files
// more than glyph records in one step.
void AddGlyphUndo(TFTfont& font, const TGlyphSnapshot& before);

}  // namespace cvl
