#pragma once
// The installed fonts dialog: the TrueType fonts fontconfig knows, filterable, and the file of
// the one chosen.
#include <QDialog>
#include <functional>
#include <vector>

#include "install/fontinstall.h"
#include "install/fontinstaller.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace cvl {

class TInstalledFontsDialog : public QDialog {
  Q_OBJECT
public:
  // listFonts: where the fonts come from (fontconfig's list unless a test gives another).
  explicit TInstalledFontsDialog(
      QWidget* parent = nullptr,
      std::function<std::vector<TInstalledFont>(QString* error)> listFonts = ListInstalledTrueTypeFonts);

  // The chosen font file ("" until an entry was chosen).
  QString FileName() const { return FFileName; }
  // The fonts listed (before filtering), and the error text when the list could not be read.
  const std::vector<TInstalledFont>& Fonts() const { return FFonts; }
  QString ListError() const { return FListError; }
  // Shows only the entries whose name, style or file contains the text (any letter case).
  void SetFilter(const QString& text);
  int VisibleCount() const;

  QLineEdit* FilterField = nullptr;
  QTreeWidget* FontList = nullptr;
  QLabel* FileNameLine = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* HelpButton = nullptr;

signals:
  void HelpRequested();

private:
  void FontListClick(QTreeWidgetItem* item);

  std::vector<TInstalledFont> FFonts;
  QString FListError;
  QString FFileName;
};

}  // namespace cvl
