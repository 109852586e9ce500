/*
 * Records what a glyph editor's steps depend on, and keeps closed editors' models under their
 * glyph numbers. Keep takes the glyph's state at closing and detaches the model's window hooks.
 * Take always removes the entry, then returns the model only if a fresh state equals the recorded
 * one. Before returning it, Take resets the undo limits, the mode and the selection.
 */
#include "geometry/glyphhistory.h"

#include "font/font.h"
#include "font/tables/hmtx.h"
#include "font/tables/registry.h"
#include "geometry/glyphoperations.h"
#include "undo/kelundoredorepeat.h"

namespace cvl {

namespace {

// FNV-1a over the table's bytes: a change anywhere in the variations changes the digest.
uint64_t Digest(const TBytes& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h ^ bytes.size();
}

}  // namespace

std::optional<TGlyphEditState> TGlyphEditState::Of(const TFTfont& font, int n) {
  const TFTglyf* glyf = font.Table<TFTglyf>();
  // Glyph numbers count from 1. Anything but a simple glyph gives no state, so Keep drops the
  // model and Take refuses it.
  if (!glyf || n < 1 || n > glyf->Count() || glyf->GlyphKind(n) != TGlyphKind::Simple) return std::nullopt;
  TGlyphEditState state;
  state.Glyph = glyf->Simple(n);
  if (const TFThmtx* hmtx = font.Table<TFThmtx>()) {
    const THorMetric m = hmtx->GetMetrics(n);
    state.AdvanceWidth = m.AdvanceWidth;
    state.LeftSideBearing = m.LeftSideBearing;
  }
  state.GlyphCount = font.GlyphCount();
  // Without a gvar table the digest stays 0.
  if (const TFTunknown* gvar = font.RawTable("gvar")) state.VariationsDigest = Digest(gvar->Data);
  return state;
}

TKeptGlyphHistories::TKeptGlyphHistories() = default;
TKeptGlyphHistories::~TKeptGlyphHistories() = default;

void TKeptGlyphHistories::Keep(std::unique_ptr<TGlyphEditModel> model) {
  if (!model) return;
  const int n = model->GlyphNumber();
  // An earlier history of the same glyph goes first, so a model that is not kept below leaves no
  // stale entry.
  FKept.erase(n);
  // Nothing to undo or redo means nothing worth keeping.
  if (!model->Engine().CanUndo() && !model->Engine().CanRedo()) return;
  std::optional<TGlyphEditState> state = TGlyphEditState::Of(model->Font(), n);
  if (!state) return;
  // The window these hooks reported to is closing.
  model->OnChanged = nullptr;
  model->OnVariationsNote = nullptr;
  FKept.emplace(n, TKept{std::move(model), std::move(*state)});
}

std::unique_ptr<TGlyphEditModel> TKeptGlyphHistories::Take(int n, int32_t maxCount, int64_t maxSize) {
  auto it = FKept.find(n);
  if (it == FKept.end()) return nullptr;
  TKept kept = std::move(it->second);
  FKept.erase(it);
  const std::optional<TGlyphEditState> now = TGlyphEditState::Of(kept.Model->Font(), n);
  // A glyph with no state now, or any differing field, discards the history; the entry is already
  // erased.
  if (!now || !(*now == kept.State)) return nullptr;
  // The limits are set again because the options may have changed while the model was kept.
  kept.Model->Engine().SetMaxCount(maxCount);
  kept.Model->Engine().SetMaxSize(maxSize);
  // The window opens as a new one would: contour mode, nothing selected.
  kept.Model->SetContourMode(true);
  kept.Model->ClearSelection();
  return std::move(kept.Model);
}

void TKeptGlyphHistories::Clear() { FKept.clear(); }

}  // namespace cvl
