#pragma once
// The undo histories of closed glyph editors, kept while their font is open. A simple-glyph
// editor files its steps in its own engine; when the window closes, its model (the engine
// with every step, and what the steps act on) is kept here under the glyph's number, so an
// editor opened on that glyph again brings its Undo and Redo back.
//
// A kept history only fits the glyph as the editor left it: its steps restore points,
// metrics and variation data of that state. Anything else may change the glyph meanwhile
// (a font-wide operation, an undo in the font window, a dialog, a renumbering), so the state
// is recorded when the history is kept, and a history whose glyph no longer matches it is
// dropped instead of being handed back.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "font/tables/glyf.h"

namespace cvl {

class TFTfont;
class TGlyphEditModel;

// What a glyph editor's steps depend on: the glyph's record, its horizontal metrics, the
// font's glyph count and a digest of the font's glyph variations.
struct TGlyphEditState {
  TGlyphSimpleData Glyph;
  int32_t AdvanceWidth = 0;
  int32_t LeftSideBearing = 0;
  uint16_t GlyphCount = 0;
  uint64_t VariationsDigest = 0;
  bool operator==(const TGlyphEditState&) const = default;

  // The state of glyph number n (from 1), or nothing when the glyph is not a simple glyph
  // of the font.
  static std::optional<TGlyphEditState> Of(const TFTfont& font, int n);
};

class TKeptGlyphHistories {
public:
  TKeptGlyphHistories();
  ~TKeptGlyphHistories();
  TKeptGlyphHistories(const TKeptGlyphHistories&) = delete;
  TKeptGlyphHistories& operator=(const TKeptGlyphHistories&) = delete;

  // Keeps a closing editor's model with the state its glyph has now. A model with nothing
  // to undo or redo, or whose glyph is no longer simple, is not kept. The model's window
  // hooks are cleared; its font hook (OnFontEdited) stays, since it reports to the font.
  void Keep(std::unique_ptr<TGlyphEditModel> model);
  // The kept model of glyph number n when the glyph is still as it was left, with the undo
  // limits given (the options may have changed meanwhile); nullptr otherwise. Either way the
  // kept entry is gone afterwards.
  std::unique_ptr<TGlyphEditModel> Take(int n, int32_t maxCount, int64_t maxSize);
  // Drops every kept history.
  void Clear();
  bool Has(int n) const { return FKept.count(n) != 0; }
  size_t Size() const { return FKept.size(); }

private:
  struct TKept {
    std::unique_ptr<TGlyphEditModel> Model;
    TGlyphEditState State;
  };
  std::map<int, TKept> FKept;
};

}  // namespace cvl
