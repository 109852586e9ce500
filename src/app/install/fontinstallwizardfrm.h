#pragma once
// The install wizard: a welcome page that says where the font goes, a page for a font that
// is installed already, and the page that installs it.
#include <QDialog>
#include <functional>
#include <vector>

#include "install/fontinstall.h"
#include "install/fontinstaller.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTextEdit;

namespace cvl {

class TFTfont;
class TSettingsStore;

class TFontInstallWizardForm : public QDialog {
  Q_OBJECT
public:
  enum TPage { WelcomePage = 1, InstalledPage = 2, ReadyPage = 3 };

  // font: borrowed for the dialog's life; fontPath: its file; fontsFolder: where installed
  // fonts go; store: where the check box's state is kept after a successful install.
  TFontInstallWizardForm(TFTfont& font, const QString& fontPath, const QString& fontsFolder, TSettingsStore* store,
                         QWidget* parent = nullptr);

  int Page() const { return FPage; }
  QString FullName() const { return FFullName; }
  QString InstalledPath() const { return FInstalledPath; }
  QString FontsFolder() const { return FFontsFolder; }
  // Where the font is installed with the check box as it is now.
  QString Target() const;
  QString PageText() const;
  QString Hint() const;
  const TInstallResult& Result() const { return FResult; }

  // The wizard's outside world; tests replace them.
  std::function<bool(const QString& target)> ConfirmOverwrite;  // "Do you want to overwrite ...?"
  std::function<void(const QString& folder)> OpenFolder;        // the file browser on a folder
  std::function<QString()> AskFontsFolder;                      // another fonts folder, "" = keep
  std::function<void(const QString& text)> ShowMessage;         // an information message
  std::function<std::vector<TInstalledFont>(QString* error)> ListFonts = ListInstalledFonts;
  bool CreateBackup = false;  // a ".~tf" copy when the font is saved where it is

  QCheckBox* CopyToFontsFolderCheck = nullptr;
  QCheckBox* OpenFontsFolderCheck = nullptr;
  QPushButton* ChangeFolderButton = nullptr;
  QLabel* FolderLine = nullptr;
  QTextEdit* TextArea = nullptr;
  QLabel* HintLine = nullptr;
  QPushButton* BackButton = nullptr;
  QPushButton* NextButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* HelpButton = nullptr;

  void BackButtonClick();
  void NextButtonClick();

signals:
  void HelpRequested();

private:
  void ShowPage(int page);
  void BuildWelcomePage();
  void BuildInstalledPage();
  void BuildReadyPage();
  // Looks for an installed font of the same family and style; sets FInstalledPath.
  bool LookUpInstalled();
  void Install();
  void ChangeFolderClick();

  TFTfont& FFont;
  QString FFontPath;
  QString FFontsFolder;
  TSettingsStore* FStore;
  QString FFullName;
  QString FInstalledPath;
  int FPage = WelcomePage;
  TInstallResult FResult;
};

}  // namespace cvl
