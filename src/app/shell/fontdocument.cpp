#include "shell/fontdocument.h"

#include "base/cvlsettings.h"
#include "base/shellrules.h"
#include "font/font.h"
#include "font/tables/cmap.h"
#include "font/tables/post.h"
#include "platform/programpaths.h"
#include "font/glyphsnapshot.h"
#include "font/tables/glyf.h"
#include "font/tablesnapshot.h"
#include "geometry/glyphoperations.h"
#include "shell/cvlchildwin.h"
#include "shell/instancelocation.h"
#include "undo/kelundoredorepeat.h"
#include "variations/fontgvar.h"

namespace cvl {

TFontDocument::TFontDocument(std::unique_ptr<TFTfont> font, QObject* parent)
    : QObject(parent), FFont(std::move(font)) {
  // The font's undo list keeps as many steps as the options allow.
  if (FFont) {
    FFont->UndoEngine->SetMaxCount(CVLSettings().UndoOptionOverviewMaxCount);
    FFont->UndoEngine->SetMaxSize(int64_t(CVLSettings().UndoOptionOverviewMaxSize) * 1024);
    FInstance = std::make_unique<TInstanceLocation>(*FFont);
    // Any change of glyphs or tables may change what the variations give.
    connect(this, &TFontDocument::GlyphsChanged, FInstance.get(), &TInstanceLocation::FontChanged);
    connect(this, &TFontDocument::TablesChanged, FInstance.get(), &TInstanceLocation::FontChanged);
  }
}

TFontDocument::~TFontDocument() = default;

std::unique_ptr<TFTfont> TFontDocument::TakeFont() {
  // The kept editor histories belong to this document's font, and so does the instance
  // location, which reads it.
  FEditorHistories.Clear();
  FInstance.reset();
  return std::move(FFont);
}

bool TFontDocument::IsModified() const { return FFont && FFont->IsModified(); }

void TFontDocument::SetModified(bool modified) {
  if (!FFont || FFont->IsModified() == modified) return;
  FFont->SetModified(modified);
  emit ModifiedChanged(modified);
}

void TFontDocument::GlyphsEdited(const QList<int>& glyphIndices) {
  SetModified(true);
  emit GlyphsChanged(glyphIndices);
}

void TFontDocument::TablesEdited(const QStringList& tags) {
  SetModified(true);
  emit TablesChanged(tags);
}

void TFontDocument::Follow(TGlyphEditModel& model, int glyphIndex) {
  model.OnFontEdited = [this, glyphIndex] { GlyphsEdited({glyphIndex}); };
}

bool TFontDocument::EditTables(const TTableSnapshot& before, const std::string& stepName,
                               const std::function<bool(TFTfont& draft)>& run) {
  // The draft reads the font's other tables and edits copies of these.
  std::unique_ptr<TFTfont> draft = FFont->DraftWithCopiesOf(before.Tags());
  if (!run(*draft)) return false;

  // OK: the draft's tables replace the font's in one go; the step is filed only when they
  // differ from what the font held.
  const TTableSnapshot chosen = before.Current(*draft);
  chosen.Restore(*FFont);
  if (!RecordTableStep(*FFont, before, stepName)) return false;
  QStringList tags;
  for (const std::string& tag : before.Tags()) tags << QString::fromStdString(tag);
  TablesEdited(tags);
  return true;
}

bool TFontDocument::EditGlyph(int glyphIndex, const TTableSnapshot& tables, const std::string& stepName,
                              const std::function<bool(TFTfont& draft)>& run) {
  const TFTglyf* glyf = FFont->Table<TFTglyf>();
  if (!glyf || glyphIndex < 0 || glyphIndex >= glyf->Count()) return false;
  const int n = glyphIndex + 1;
  std::vector<std::string> own = tables.Tags();
  own.insert(own.end(), {"glyf", "hmtx"});
  std::unique_ptr<TFTfont> draft = FFont->DraftWithCopiesOf(own);
  if (!run(*draft)) return false;

  // OK: what the draft holds for the glyph replaces the font's in one step. The step is filed
  // only when something differs; the glyph's variations go into the same step.
  const TGlyphSnapshot before = TGlyphSnapshot::Of(*FFont, {n}, tables);
  const TGlyphSnapshot chosen = TGlyphSnapshot::Of(*draft, {n}, tables.Current(*draft));
  if (chosen.Matches(*FFont)) return false;
  {
    TUndoUpdate step(*FFont->UndoEngine, stepName);
    chosen.Restore(*FFont);
    AddGlyphUndo(*FFont, before);
    TakeGlyphVariationsInStep(*FFont, *draft, n);
  }
  QStringList tags{"glyf", "hmtx"};
  for (const std::string& tag : tables.Tags()) tags << QString::fromStdString(tag);
  if (FFont->RawTable("gvar")) tags << "gvar";
  SetModified(true);
  emit TablesChanged(tags);
  emit GlyphsChanged({glyphIndex});
  return true;
}

bool TFontDocument::EverythingChanged(bool changed) {
  if (!changed) return false;
  SetModified(true);
  emit GlyphsChanged({});
  emit TablesChanged({});
  return true;
}

bool TFontDocument::InsertGlyphs(TInsertMode mode, int count) { return EverythingChanged(FFont->InsertGlyphs(mode, count)); }
bool TFontDocument::DeleteGlyphs() {
  const TCVLSettings& s = CVLSettings();
  // The settings store 0 (delete), 1 (ask) and 2 (keep); any other value deletes.
  auto policy = [](int32_t stored) {
    return stored == 1 ? TDeletePolicy::Ask : stored == 2 ? TDeletePolicy::Keep : TDeletePolicy::Delete;
  };
  TDeleteOptions options;
  options.EmptyGlyph = policy(s.DeleteEmptyGlyphType);
  options.EmptyGlyphWithUsers = policy(s.DeleteEmptyGlyphDepType);
  options.SimpleGlyph = policy(s.DeleteSimpleGlyphType);
  options.SimpleGlyphWithUsers = policy(s.DeleteSimpleGlyphDepType);
  options.CompositeGlyph = policy(s.DeleteCompositeGlyphType);
  options.CompositeGlyphWithUsers = policy(s.DeleteCompositeGlyphDepType);
  return EverythingChanged(FFont->DeleteGlyphs(options));
}
bool TFontDocument::ClearGlyphs() { return EverythingChanged(FFont->ClearGlyphs()); }
bool TFontDocument::PasteGlyphSelection() { return EverythingChanged(PasteGlyphs(*FFont)); }
bool TFontDocument::Undo() { return EverythingChanged(FFont->UndoEngine->Undo()); }
bool TFontDocument::Redo() { return EverythingChanged(FFont->UndoEngine->Redo()); }
bool TFontDocument::Repeat() { return EverythingChanged(FFont->UndoEngine->Repeat()); }

bool TFontDocument::UndoSteps(int n) {
  bool any = false;
  for (int i = 0; i < n; ++i) any = FFont->UndoEngine->Undo() || any;
  return EverythingChanged(any);
}

bool TFontDocument::RedoSteps(int n) {
  bool any = false;
  for (int i = 0; i < n; ++i) any = FFont->UndoEngine->Redo() || any;
  return EverythingChanged(any);
}

int TFontDocument::FixMappings() {
  if (!FFont->Table<TFTcmap>()) return 0;
  const int n = FFont->Table<TFTcmap>()->FixMappings(FFont->GlyphCount());
  if (n > 0) TablesEdited({"cmap"});
  return n;
}

int TFontDocument::FixPostscriptNames() {
  if (!FFont->Table<TFTpost>()) return 0;
  const int n = FFont->Table<TFTpost>()->FixGlyphNames(FFont->GlyphCount());
  if (n > 0) TablesEdited({"post"});
  return n;
}

bool TFontDocument::AdjustMappings() {
  if (!FFont->Table<TFTcmap>() || !FFont->Table<TFTcmap>()->ShiftCodes(-256)) return false;
  emit TablesChanged({"cmap"});
  return true;
}

std::optional<TAutohintError> TFontDocument::Autohint(const TAutohintOptions& options,
                                                      const TAutohintProgress& progress) {
  std::optional<TAutohintError> error = AutohintFont(*FFont, options, progress);
  if (!error) FUnhintedAfterAutohint = static_cast<int>(GlyphsWithoutHints(*FFont).size());
  EverythingChanged(!error);
  return error;
}

bool TFontDocument::Save(const std::string& path) {
  TPrompter& prompter = *FFont->Prompter;
  std::string target = path;
  if (FFont->Untitled) {
    const auto chosen = prompter.AskSaveFileName("Font files|*.ttf");
    if (!chosen || chosen->empty()) return false;
    // A typed name without extension is saved as a .ttf file, as Save As does.
    target = WithFontExtension(*chosen);
  }
  TSaveOptions options;
  options.CreateBackup = CVLSettings().CreateBackup;
  options.FontFolders = FontsFolders();
  options.BackupFolder = UserDataFolder().toStdString();
  std::optional<TSaveError> error = FFont->Save(target, options);
  // Glyphs the open could not read are written only when the user agrees.
  if (error && error->Kind == TSaveErrorKind::NeedsConsent) {
    if (prompter.Message(TMsgKind::Confirmation, error->Detail, TMsgButtons::OKCancel) != TMsgAnswer::OK) return false;
    options.WriteDamagedGlyphs = true;
    error = FFont->Save(target, options);
  }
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
