/*
 * Guides the user through installing the open font in three pages: a welcome page that shows the
 * target and the fonts folder choice, an "already installed" page shown only when ListFonts and
 * FindInstalled report a font with the same family and style, and a ready page whose button runs
 * InstallFont. Next goes from Welcome to Installed or Ready, depending on LookUpInstalled. Back
 * retraces that path, using FInstalledPath to tell whether the Installed page was visited.
 * Prompts, folder opening, folder choice and messages go through function members assigned in the
 * constructor. The copy option goes into CVLSettings as soon as it is toggled, but reaches the
 * settings store only after a successful install.
 */
#include "install/fontinstallwizardfrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "base/settingsstore.h"
#include "font/font.h"

namespace cvl {

namespace {

QString Quoted(const QString& s) { return "\"" + s + "\""; }

// Compares the paths as written first, then by canonical path. canonicalFilePath is empty for a
// path that does not exist, so the emptiness check keeps two missing files with different
// spellings from counting as the same file.
bool SameFile(const QString& a, const QString& b) {
  if (a == b) return true;
  const QString ca = QFileInfo(a).canonicalFilePath();
  return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

}  // namespace

// FFontPath is made absolute here so that Target, SameFolder and the Installed page all work from
// one full path.
TFontInstallWizardForm::TFontInstallWizardForm(TFTfont& font, const QString& fontPath, const QString& fontsFolder,
                                               TSettingsStore* store, QWidget* parent)
    : QDialog(parent), FFont(font), FFontPath(QFileInfo(fontPath).absoluteFilePath()), FFontsFolder(fontsFolder),
      FStore(store) {
  setObjectName("FontInstallWizardForm");
  setWindowTitle(tr("Font Installation Wizard"));
  // ChangeFolderClick leaves the folder in the same form, ending with '/', so SameFolder and the
  // folder line always see one spelling.
  if (!FFontsFolder.endsWith('/')) FFontsFolder += '/';
  FFullName = QString::fromStdString(FullFontName(FFont));

  TextArea = new QTextEdit(this);
  TextArea->setObjectName("TextArea");
  TextArea->setReadOnly(true);
  TextArea->setMinimumSize(460, 220);

  CopyToFontsFolderCheck = new QCheckBox(tr("Install the font in the fonts folder"), this);
  CopyToFontsFolderCheck->setObjectName("CopyToFontsFolderCheck");
  CopyToFontsFolderCheck->setChecked(CVLSettings().CopyToFontsFolder);
  // A font that already lies in the fonts folder stays where it is.
  CopyToFontsFolderCheck->setEnabled(!SameFolder(FolderOf(FFontPath.toStdString()), FFontsFolder.toStdString()));
  // Toggling changes the target, so the welcome text is rebuilt at once. The global setting
  // follows immediately, but it is written to the store only in Install, after success.
  connect(CopyToFontsFolderCheck, &QCheckBox::toggled, this, [this](bool on) {
    CVLSettings().CopyToFontsFolder = on;
    BuildWelcomePage();
  });
  FolderLine = new QLabel(this);
  FolderLine->setObjectName("FolderLine");
  FolderLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
  ChangeFolderButton = new QPushButton(tr("&Fonts Folder..."), this);
  ChangeFolderButton->setObjectName("ChangeFolderButton");
  ChangeFolderButton->setToolTip(tr("Choose the folder installed fonts go to"));
  connect(ChangeFolderButton, &QPushButton::clicked, this, &TFontInstallWizardForm::ChangeFolderClick);
  OpenFontsFolderCheck = new QCheckBox(tr("Open the folder of the installed font"), this);
  OpenFontsFolderCheck->setObjectName("OpenFontsFolderCheck");

  HintLine = new QLabel(this);
  HintLine->setObjectName("HintLine");
  HintLine->setWordWrap(true);

  BackButton = new QPushButton(tr("< &Back"), this);
  BackButton->setObjectName("BackButton");
  NextButton = new QPushButton(tr("&Next >"), this);
  NextButton->setObjectName("NextButton");
  NextButton->setDefault(true);
  CancelButton = new QPushButton(tr("Cancel"), this);
  CancelButton->setObjectName("CancelButton");
  HelpButton = new QPushButton(tr("&Help"), this);
  HelpButton->setObjectName("HelpButton");
  connect(BackButton, &QPushButton::clicked, this, &TFontInstallWizardForm::BackButtonClick);
  connect(NextButton, &QPushButton::clicked, this, &TFontInstallWizardForm::NextButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, &TFontInstallWizardForm::HelpRequested);

  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(FolderLine, 1);
  folderRow->addWidget(ChangeFolderButton);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BackButton);
  buttons->addWidget(NextButton);
  buttons->addSpacing(8);
  buttons->addWidget(CancelButton);
  buttons->addWidget(HelpButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TextArea, 1);
  layout->addWidget(CopyToFontsFolderCheck);
  layout->addLayout(folderRow);
  layout->addWidget(OpenFontsFolderCheck);
  layout->addWidget(HintLine);
  layout->addLayout(buttons);

  // Answering No makes InstallFont end as Declined before anything is written.
  ConfirmOverwrite = [](const QString& target) {
    return DefaultPrompter().Message(TMsgKind::Confirmation,
                                     tr("Do you want to overwrite %1?").arg(target).toStdString(),
                                     TMsgButtons::YesNo) == TMsgAnswer::Yes;
  };
  OpenFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
  AskFontsFolder = [this] { return QFileDialog::getExistingDirectory(this, tr("Fonts Folder"), FFontsFolder); };
  ShowMessage = [](const QString& text) {
    DefaultPrompter().Message(TMsgKind::Information, text.toStdString(), TMsgButtons::OK);
  };
  // Runs last because ShowPage shows, hides or fills every control made above.
  ShowPage(WelcomePage);
}

// The copy flag counts only while the box is enabled. For example, a font that already lies in the
// fonts folder has the box disabled, so false is passed even when the box is checked.
QString TFontInstallWizardForm::Target() const {
  return QString::fromStdString(
      InstallTarget(FFontPath.toStdString(), FFontsFolder.toStdString(),
                    CopyToFontsFolderCheck->isChecked() && CopyToFontsFolderCheck->isEnabled()));
}

QString TFontInstallWizardForm::PageText() const { return TextArea->toPlainText(); }
QString TFontInstallWizardForm::Hint() const { return HintLine->text(); }

// Any page other than Welcome or Installed builds the ready page. The button after that page reads
// Install, and NextButtonClick then runs Install.
void TFontInstallWizardForm::ShowPage(int page) {
  FPage = page;
  const bool welcome = page == WelcomePage;
  CopyToFontsFolderCheck->setVisible(welcome);
  FolderLine->setVisible(welcome);
  ChangeFolderButton->setVisible(welcome);
  OpenFontsFolderCheck->setVisible(page == InstalledPage);
  BackButton->setVisible(!welcome);
  NextButton->setText(page == ReadyPage ? tr("&Install") : tr("&Next >"));
  if (welcome) BuildWelcomePage();
  else if (page == InstalledPage) BuildInstalledPage();
  else BuildReadyPage();
  NextButton->setFocus();
}

void TFontInstallWizardForm::BuildWelcomePage() {
  FolderLine->setText(tr("Fonts folder: %1").arg(FFontsFolder));
  // The folder button works when the font is copied, or when the box is disabled because the font
  // already lies in the fonts folder. With the box enabled but unchecked, the button is disabled.
  ChangeFolderButton->setEnabled(CopyToFontsFolderCheck->isChecked() || !CopyToFontsFolderCheck->isEnabled());
  TextArea->setPlainText(
      tr("This wizard will guide you through the font installation process.\n\n") +
      tr("After this installiation is completed, you will be able to use the specified font on your computer using a "
         "word processor.\n\n") +
      tr("The font named ") + Quoted(FFullName) + tr(" will be installed and located at: ") + Quoted(Target()) +
      ".\n\n");
  HintLine->setText(tr("Click Next to continue with the installation, or click Cancel to exit this Wizard."));
}

void TFontInstallWizardForm::BuildInstalledPage() {
  QString text = tr("The font ") + Quoted(FFullName) + tr(" is already installed. Currently the file is located at: ") +
                 Quoted(FInstalledPath) + ".\n\n";
  // SameFile lets a differently spelled path to the same file count as the same location. When the
  // new target is elsewhere, the open-folder box starts checked so the old file can be found and
  // removed.
  const bool elsewhere = !SameFile(FInstalledPath, Target());
  if (elsewhere)
    text += tr("This wizard will install the new version as: ") + Quoted(Target()) + "\n\n";
  else
    text += tr("This wizard will install the new version at the same location as the previous version.\n\n");
  OpenFontsFolderCheck->setChecked(elsewhere);
  text += tr("When installing a new version, it is recommended to first remove the old version even when you are "
             "'just' going to overwrite it.\n\n");
  text += tr("You can try to remove the previous font through the folder it is located in.");
  TextArea->setPlainText(text);
  HintLine->setText(tr("Click Next to continue with the installation, or click Back if you want to review any settings."));
}

void TFontInstallWizardForm::BuildReadyPage() {
  TextArea->setPlainText(
      tr("The wizard is ready to install the font.\n\n") +
      tr("If you are trying to install a font that is already being used by another process or you encounter other "
         "problems related to installing a font, you'll have (at least) three options:\n\n") +
      tr("-> Close all applications that use the specific font file.\n") +
      tr("-> Change the font naming via CVL (see the help file).\n") +
      tr("-> Log out, log in again and delete the font file by hand.\n"));
  HintLine->setText(
      tr("Click Install to continue with the installation, or click Back if you want to review or change any settings."));
}

// Clears FInstalledPath first, so a failed or empty lookup can never send Back to a stale
// Installed page. A listing error shows a message and returns false, which leads Next to the ready
// page. An empty family also returns false without searching.
bool TFontInstallWizardForm::LookUpInstalled() {
  FInstalledPath.clear();
  QString error;
  const std::vector<TInstalledFont> fonts = ListFonts(&error);
  if (!error.isEmpty()) {
    ShowMessage(tr("The installed fonts could not be listed: %1").arg(error));
    return false;
  }
  const std::string family = FontNameText(FFont, 1);
  const std::string style = FontNameText(FFont, 2);
  if (family.empty()) return false;
  if (std::optional<TInstalledFont> found = FindInstalled(fonts, family, style))
    FInstalledPath = QString::fromStdString(found->File);
  return !FInstalledPath.isEmpty();
}

void TFontInstallWizardForm::NextButtonClick() {
  switch (FPage) {
    case WelcomePage:
      ShowPage(LookUpInstalled() ? InstalledPage : ReadyPage);
      break;
    case InstalledPage:
      // Opens the folder of the file found already installed, not the fonts folder. The null check
      // lets OpenFolder be left empty.
      if (OpenFontsFolderCheck->isChecked() && OpenFolder) OpenFolder(QFileInfo(FInstalledPath).absolutePath());
      ShowPage(ReadyPage);
      break;
    default:
      Install();
      break;
  }
}

// From the ready page, Back goes to the Installed page only when LookUpInstalled found a file on
// the way in.
void TFontInstallWizardForm::BackButtonClick() {
  if (FPage == InstalledPage) ShowPage(WelcomePage);
  else if (FPage == ReadyPage) ShowPage(FInstalledPath.isEmpty() ? WelcomePage : InstalledPage);
}

// An empty answer, such as a cancelled dialog or no AskFontsFolder, leaves the folder as it was. A
// new folder re-decides whether the copy box can be used, since the font may now lie inside it.
void TFontInstallWizardForm::ChangeFolderClick() {
  const QString folder = AskFontsFolder ? AskFontsFolder() : QString();
  if (folder.isEmpty()) return;
  FFontsFolder = QFileInfo(folder).absoluteFilePath();
  if (!FFontsFolder.endsWith('/')) FFontsFolder += '/';
  CopyToFontsFolderCheck->setEnabled(!SameFolder(FolderOf(FFontPath.toStdString()), FFontsFolder.toStdString()));
  BuildWelcomePage();
}

void TFontInstallWizardForm::Install() {
  TInstallRequest request;
  request.Font = &FFont;
  request.FontPath = FFontPath;
  request.FontsFolder = FFontsFolder;
  // The box state is passed even while the box is disabled. InstallFont itself never copies a font
  // that already lies in the fonts folder.
  request.CopyToFontsFolder = CopyToFontsFolderCheck->isChecked();
  request.CreateBackup = CreateBackup;
  // The wait cursor covers the whole install. The overwrite callback removes it while the question
  // is shown and sets it again afterwards. The catch removes it and rethrows, so no exception
  // leaves the override cursor behind.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    FResult = InstallFont(request, [this](const QString& target) {
      QApplication::restoreOverrideCursor();
      const bool yes = ConfirmOverwrite(target);
      QApplication::setOverrideCursor(Qt::WaitCursor);
      return yes;
    });
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  // Only a successful install stores the copy option and closes the dialog with accept. Declined
  // and Failed both leave the ready page open.
  if (FResult.Status == TInstallStatus::Installed) {
    CVLSettings().CopyToFontsFolder = CopyToFontsFolderCheck->isChecked();
    if (FStore) WriteFlag(*FStore, kSectionDefault, "Copy to Fonts Folder", CVLSettings().CopyToFontsFolder);
    accept();
    return;
  }
  // A failure keeps the wizard on this page: the user may go back, change the option and try
  // again, or cancel. A declined overwrite needs no message.
  if (FResult.Status == TInstallStatus::Failed) ShowMessage(FResult.Error);
}

}  // namespace cvl
