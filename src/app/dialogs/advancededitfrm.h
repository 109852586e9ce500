#pragma once
// "Edit Naming Field": a multi-line editor for one name text, with Load and Save of text
// files. OK hands the text back; a text left untouched comes back exactly as it went in.
#include <QDialog>

class QPlainTextEdit;

namespace cvl {

class TAdvancedEditForm : public QDialog {
  Q_OBJECT
public:
  explicit TAdvancedEditForm(const QString& text, QWidget* parent = nullptr);
  QString Text() const;
  QPlainTextEdit* Editor() const { return FEditor; }

  // Replaces the text with the lines of a text file (UTF-8); false when it cannot be read.
  bool LoadFile(const QString& path);
  // Writes the lines to a text file (UTF-8); false when it cannot be written.
  bool SaveFile(const QString& path) const;

private:
  void LoadClick();
  void SaveClick();
  QString FOriginal;
  QPlainTextEdit* FEditor;
};

// Opens the editor on a text; true (and the new text) on OK.
bool EditNamingField(QWidget* parent, QString& text);

}  // namespace cvl
