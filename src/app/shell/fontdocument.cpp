#include "shell/fontdocument.h"

#include "base/cvlsettings.h"
#include "font/tables/cmap.h"
#include "font/font.h"
#include "font/tables/post.h"
#include "shell/cvlchildwin.h"
#include "undo/kelundoredorepeat.h"

namespace cvl {

TFontDocument::TFontDocument(std::unique_ptr<TFTfont> font, QObject* parent)
    : QObject(parent), FFont(std::move(font)) {
  // The font's undo list keeps as many steps as the options allow.
  if (FFont) {
    FFont->UndoEngine->SetMaxCount(CVLSettings().UndoOptionOverviewMaxCount);
    FFont->UndoEngine->SetMaxSize(int64_t(CVLSettings().UndoOptionOverviewMaxSize) * 1024);
  }
}

TFontDocument::~TFontDocument() = default;

std::unique_ptr<TFTfont> TFontDocument::TakeFont() { return std::move(FFont); }

bool TFontDocument::IsModified() const { return FFont && FFont->Modified; }

void TFontDocument::SetModified(bool modified) {
  if (!FFont || FFont->Modified == modified) return;
  FFont->Modified = modified;
  emit ModifiedChanged(modified);
}

bool TFontDocument::Changed(bool changed) {
  if (changed) SetModified(true);
  return changed;
}

bool TFontDocument::InsertGlyphs(int mode, int count) { return Changed(FFont->InsertGlyphs(mode, count)); }
bool TFontDocument::DeleteGlyphs() {
  const TCVLSettings& s = CVLSettings();
  TDeleteOptions options;
  options.EmptyGlyph = s.DeleteEmptyGlyphType;
  options.EmptyGlyphWithUsers = s.DeleteEmptyGlyphDepType;
  options.SimpleGlyph = s.DeleteSimpleGlyphType;
  options.SimpleGlyphWithUsers = s.DeleteSimpleGlyphDepType;
  options.CompositeGlyph = s.DeleteCompositeGlyphType;
  options.CompositeGlyphWithUsers = s.DeleteCompositeGlyphDepType;
  return Changed(FFont->DeleteGlyphs(options));
}
bool TFontDocument::ClearGlyphs() { return Changed(FFont->ClearGlyphs()); }
bool TFontDocument::PasteGlyphSelection() { return Changed(PasteGlyphs(*FFont)); }
bool TFontDocument::Undo() { return Changed(FFont->UndoEngine->Undo()); }
bool TFontDocument::Redo() { return Changed(FFont->UndoEngine->Redo()); }
bool TFontDocument::Repeat() { return Changed(FFont->UndoEngine->Repeat()); }

bool TFontDocument::UndoSteps(int n) {
  bool any = false;
  for (int i = 0; i < n; ++i) any = FFont->UndoEngine->Undo() || any;
  return Changed(any);
}

bool TFontDocument::RedoSteps(int n) {
  bool any = false;
  for (int i = 0; i < n; ++i) any = FFont->UndoEngine->Redo() || any;
  return Changed(any);
}

int TFontDocument::FixMappings() {
  if (!FFont->Table<TFTcmap>()) return 0;
  const int n = FFont->Table<TFTcmap>()->FixMappings(FFont->GlyphCount());
  Changed(n > 0);
  return n;
}

int TFontDocument::FixPostscriptNames() {
  if (!FFont->Table<TFTpost>()) return 0;
  const int n = FFont->Table<TFTpost>()->FixGlyphNames(FFont->GlyphCount());
  Changed(n > 0);
  return n;
}

bool TFontDocument::AdjustMappings() { return FFont->Table<TFTcmap>() && FFont->Table<TFTcmap>()->ShiftCodes(-256); }

bool TFontDocument::Save(const std::string& path) {
  TSaveOptions options;
  options.CreateBackup = CVLSettings().CreateBackup;
  const std::optional<TSaveError> error = FFont->Save(path, options);
  if (!error) {
    SetModified(false);
    return true;
  }
  // The save message comes first, then the table and the reason; a cancelled save says nothing.
  const std::string text = SaveErrorText(*error);
  if (!text.empty()) FFont->Prompter->Message(TMsgKind::Information, text, TMsgButtons::OK);
  return false;
}

}  // namespace cvl

#include "moc_fontdocument.cpp"
