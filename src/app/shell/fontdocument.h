#pragma once
// The font of a font window as a document. Every change the windows make to the font goes
// through here, so the document is the one place that marks the font modified, and its
// windows follow the ModifiedChanged signal (the [*] of their titles, Save All) instead of
// setting the font's Modified flag themselves.
#include <QObject>
#include <memory>

namespace cvl {

class TFTfont;
enum class TInsertMode;

class TFontDocument : public QObject {
  Q_OBJECT
public:
  explicit TFontDocument(std::unique_ptr<TFTfont> font, QObject* parent = nullptr);
  ~TFontDocument() override;

  TFTfont& Font() const { return *FFont; }
  // Hands the font back (a window that could not be set up returns it to its caller).
  std::unique_ptr<TFTfont> TakeFont();

  bool IsModified() const;
  // Sets the font's Modified flag; ModifiedChanged follows when the state changed.
  void SetModified(bool modified);

  // The font-wide glyph operations; each marks the font modified when it changed something.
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
  // Saves under path (an untitled font asks for a name); a success clears the mark.
  bool Save(const std::string& path);

signals:
  void ModifiedChanged(bool modified);

private:
  bool Changed(bool changed);  // marks the font modified when changed, returns changed

  std::unique_ptr<TFTfont> FFont;
};

}  // namespace cvl
