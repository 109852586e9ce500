#pragma once
// The font of a font window as a document: the one writer of the font. Every change the
// program's windows make goes through it (its apply calls below), so the document is the one
// place that marks the font modified, and it tells the windows what changed: the glyphs by
// index, the tables by tag. Windows repaint from its signals (the font window's cells, the
// [*] of its title) instead of being called by whoever made the change.
//
// Changes come in three forms:
//  - the font-wide operations (insert, delete, clear, paste, undo, redo, utilities) are
//    methods of the document;
//  - a table dialog runs through EditTables: the dialog works on a draft of the font, and
//    only an OK applies what it chose to the font, as one undo step;
//  - a glyph dialog (glyph properties, the composite editor) runs through EditGlyph, on a
//    draft in the same way;
//  - an edit made by one of the core's editing operations that files its own undo step (the
//    glyph editor's steps, monospaced settings, removing tables) is reported with
//    GlyphsEdited or TablesEdited right after it was made.
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "font/autohint.h"
#include "geometry/glyphhistory.h"

namespace cvl {

class TFTfont;
enum class TInsertMode;
class TGlyphEditModel;
class TTableSnapshot;
class TInstanceLocation;

class TFontDocument : public QObject {
  Q_OBJECT
public:
  explicit TFontDocument(std::unique_ptr<TFTfont> font, QObject* parent = nullptr);
  ~TFontDocument() override;

  // Read access for the windows; changes go through the calls below.
  TFTfont& Font() const { return *FFont; }
  // Hands the font back (a window that could not be set up returns it to its caller).
  std::unique_ptr<TFTfont> TakeFont();

  // The location a variable font's windows show it at (shared by the font window and its
  // editors); moving it is not an edit. Null once the font was taken back.
  TInstanceLocation* Instance() const { return FInstance.get(); }

  bool IsModified() const;
  // Sets the font's modified mark (a save or an install clears it); ModifiedChanged follows
  // when the state changed.
  void SetModified(bool modified);

  // ---- Edits made by the core's editing operations ------------------------------------
  // Marks the font modified and emits GlyphsChanged / TablesChanged. An empty list means
  // that any glyph (table) may have changed.
  void GlyphsEdited(const QList<int>& glyphIndices);
  void TablesEdited(const QStringList& tags);
  // Routes the edits of a glyph editor's model to this document: each step, undo, redo and
  // repeat reports the glyph (index glyphIndex) as edited.
  void Follow(TGlyphEditModel& model, int glyphIndex);
  // The undo histories of the font's closed glyph editors, kept while the font is open.
  TKeptGlyphHistories& EditorHistories() { return FEditorHistories; }

  // ---- Table dialogs ---------------------------------------------------------------------
  // Runs a dialog that edits the tables `before` holds (a snapshot of them as they are now).
  // `run` gets a draft of the font: the same tables to read, and copies of those tables to
  // edit; it returns true when the user confirmed (OK). Cancel changes nothing, since nothing
  // reached the font. On OK the draft's tables are applied to the font in one go, filed as
  // one undo step named stepName, the font is marked modified and TablesChanged carries the
  // tags. True when the font changed (an OK without an edit changes nothing).
  bool EditTables(const TTableSnapshot& before, const std::string& stepName,
                  const std::function<bool(TFTfont& draft)>& run);

  // ---- Glyph dialogs ---------------------------------------------------------------------
  // Runs an editor of glyph index glyphIndex (the glyph properties, the composite editor) on
  // a draft of the font: its own copies of the glyph list, the metrics, the glyph variations
  // and the tables `tables` holds (a snapshot of them as they are now), the other tables
  // shared for reading. `run` returns true when the user confirmed (OK). Cancel changes
  // nothing, since nothing reached the font. On OK the glyph's record and metrics, those
  // tables and the glyph's variations are taken from the draft in one go, as one undo step
  // named stepName; the font is marked modified, GlyphsChanged carries the glyph and
  // TablesChanged the tags. True when the font changed (an OK without an edit changes nothing).
  bool EditGlyph(int glyphIndex, const TTableSnapshot& tables, const std::string& stepName,
                 const std::function<bool(TFTfont& draft)>& run);

  // ---- Font-wide operations --------------------------------------------------------------
  // Each marks the font modified and emits when it changed something.
  bool InsertGlyphs(TInsertMode mode, int count);
  bool DeleteGlyphs();
  bool ClearGlyphs();
  bool PasteGlyphSelection();  // the clipboard's "CVL Glyph Selection"
  bool Undo();
  bool Redo();
  bool Repeat();
  // Runs n undo (redo) steps; true when any step ran.
  bool UndoSteps(int n);
  bool RedoSteps(int n);
  // The utilities: the number of mappings or names removed (0 without the table).
  int FixMappings();
  int FixPostscriptNames();
  // Moves every character code down by 256; the font is not marked modified by this.
  bool AdjustMappings();
  // Gives every glyph new hinting instructions (core's AutohintFont), one undo step
  // "Autohint"; progress may stop it. The error when it failed or was stopped (the font is
  // then unchanged).
  std::optional<TAutohintError> Autohint(const TAutohintOptions& options, const TAutohintProgress& progress);
  // The glyphs with contours the last autohint left without instructions (the hinter leaves
  // a few intricate glyphs so); -1 before the first autohint of this session.
  int UnhintedAfterAutohint() const { return FUnhintedAfterAutohint; }
  // Saves under path (an untitled font asks for a name); a success clears the mark.
  bool Save(const std::string& path);

signals:
  void ModifiedChanged(bool modified);
  // Glyphs whose outline, metrics or properties changed, by glyph index (from 0); an empty
  // list when any glyph may have changed (glyphs inserted, deleted, an undo of the font).
  void GlyphsChanged(const QList<int>& glyphIndices);
  // Tables that changed, by tag ("cmap", "OS/2"); an empty list when any may have.
  void TablesChanged(const QStringList& tags);

private:
  // After a font-wide operation: when it changed something, the font is marked modified and
  // every glyph and table is reported; returns changed.
  bool EverythingChanged(bool changed);

  std::unique_ptr<TFTfont> FFont;
  // Declared after the font: the kept models refer to it and go first.
  TKeptGlyphHistories FEditorHistories;
  int FUnhintedAfterAutohint = -1;
  std::unique_ptr<TInstanceLocation> FInstance;
};

}  // namespace cvl
