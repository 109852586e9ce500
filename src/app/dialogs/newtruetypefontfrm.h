#pragma once
// The new-font dialog behind File > New: the two built-in templates and every TrueType file of
// the "templates" folder.
#include <QDialog>
#include <QString>
#include <memory>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace cvl {

class TFTfont;

class TNewTrueTypeFontForm : public QDialog {
  Q_OBJECT
public:
  // Results: 1 the built-in Unicode template, 2 the built-in Symbol template, 3 a template file.
  enum TChoice { ChoiceUnicode = 1, ChoiceSymbol = 2, ChoiceFile = 3 };

  // templatesFolder: where template files are looked for; empty = TemplatesFolder().
  explicit TNewTrueTypeFontForm(QWidget* parent = nullptr, const QString& templatesFolder = {});

  int Choice() const { return FChoice; }
  QString TemplatePath() const { return FPath; }  // for choice 3
  QListWidget* TemplateList() const { return FList; }
  QPushButton* OKButton() const { return FOK; }

  // The "templates" folder of the program's data folder.
  static QString TemplatesFolder();

signals:
  void HelpRequested();

private:
  void Confirm(QListWidgetItem* item);
  QString FFolder;
  QListWidget* FList = nullptr;
  QPushButton* FOK = nullptr;
  int FChoice = 0;
  QString FPath;
};

// Builds the font File > New starts from: choice 1 the Unicode template, 2 the Symbol
// template, 3 the template file at path (loaded like any font file, with its messages),
// anything else the Unicode template. The font is marked Untitled; nullptr on failure.
std::unique_ptr<TFTfont> MakeNewFont(int choice, const QString& path);

}  // namespace cvl
