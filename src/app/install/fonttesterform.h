#pragma once
// The test window: editable sample text shown in the test copy of the font, with its styles,
// its size and the character sets the font declares; and, for the font being edited, a
// kerning line whose pairs are kerned right there (the edits go to the font's document).
#include <QDialog>
#include <QFont>
#include <QPointer>
#include <functional>
#include <vector>

#include "install/fontinstall.h"
#include "shell/fontdocument.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QSpinBox;
class QToolButton;

namespace cvl {

class TDocumentKerning;
class TKerningLine;

class TViewCurrentForm : public QDialog {
  Q_OBJECT
public:
  static constexpr int MinPreviewSize = 6;
  static constexpr int MaxPreviewSize = 512;

  // family: the test copy's family; sets: the character sets the font declares.
  TViewCurrentForm(const QString& family, const std::vector<TCharacterSet>& sets, QWidget* parent = nullptr);

  // The sample text of a first test (when no preview text file exists).
  static QString DefaultText();
  // The preview text file: the user's own copy when there is one, else the program's.
  static QString PreviewTextFile();
  // Where the text is written back (the user's data folder).
  static QString UserPreviewTextFile();

  void SetText(const QString& text);
  QString Text() const;
  // Sets the size field; the text's font follows whenever the value is within the range.
  void SetPreviewSize(int size);
  int PreviewSize() const;
  QFont TextFont() const;
  QString Family() const { return FFamily; }
  // The sample line of the chosen character set.
  QString CharacterSetSample() const;

  // Asks for the printer before "Print" prints the text; tests replace it.
  std::function<bool(QPrinter& printer)> AskPrinter;

  QPlainTextEdit* TextArea = nullptr;
  QToolButton* BoldButton = nullptr;
  QToolButton* ItalicButton = nullptr;
  QToolButton* UnderlineButton = nullptr;
  QToolButton* StrikeOutButton = nullptr;
  QToolButton* PrintButton = nullptr;
  QSpinBox* SizeField = nullptr;
  QComboBox* CharacterSetList = nullptr;
  QLabel* SampleLine = nullptr;

  // Prints the text in the test font with the document title "Corvalin -- Testing font".
  void PrintButtonClick();

  // Adds the kerning line of the document's font below the text: a text field and the text
  // shaped with the font's kerning as it is now (not the test copy's), kerned with
  // Alt+Left/Right or by dragging a glyph; each edit is one undo step of the document. The
  // line follows every change of the document; when the document goes, the window closes.
  void ShowKerningLine(TFontDocument& document);
  // The document whose kerning the line shows; nullptr without a line or once it is gone.
  TFontDocument* Document() const { return FDocument; }
  // The text the kerning line starts with: pairs most Latin fonts kern.
  static QString DefaultKerningText();
  QLineEdit* KerningLineField = nullptr;
  TKerningLine* KerningLine = nullptr;
  QLabel* KerningSourceLabel = nullptr;
  TDocumentKerning* Kerning() const { return FKerning; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void ApplyFont();
  void CharacterSetListChange(int index);

  void KerningChanged();

  QString FFamily;
  bool FShown = false;
  QPointer<TFontDocument> FDocument;
  TDocumentKerning* FKerning = nullptr;
};

}  // namespace cvl
