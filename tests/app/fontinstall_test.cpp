// Testing and installing fonts on the desktop, against the real fontconfig in a private home:
// installs that fc-list sees (and no longer sees after a replace or removal), the install
// wizard's pages, the test copy being the font shown in the test window, the installed fonts
// dialog, stale test copies removed at start, and cvltool install.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRawFont>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <QComboBox>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "base/settingsstore.h"
#include "font/font.h"
#include "font/tables/name.h"
#include "font/tables/os_2.h"
#include "install/installedfontsdialog.h"
#include "install/fontinstall.h"
#include "install/fontinstaller.h"
#include "install/fontinstallwizardfrm.h"
#include "install/fonttesterform.h"
#include "platform/programpaths.h"
#include "shell/cvlmain.h"
#include "shell/fontdocument.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// The shell line succeeds only when both fc-list and fc-cache are found, because of the && between
// the two lookups.
bool HaveFontconfigTools() { return cvltest::RunCommand("command -v fc-list && command -v fc-cache") == 0; }

// The families fc-list reports, one a line.
std::string ListedFamilies() {
  // The exit status of fc-list is not checked; callers only search this text for family names.
  std::string out;
  cvltest::RunCommand("fc-list : family", &out);
  return out;
}

// This is a substring search, so "Corvalin Probe" matches every probe family at once; the tests
// use this to check that none of them is listed.
bool Listed(const std::string& family) { return ListedFamilies().find(family) != std::string::npos; }

// Every test runs in a home of its own: fontconfig's user fonts folder, its cache and the
// program's data are there, and nothing of the real user's is touched.
class FontInstallDesktop : public ::testing::Test {
protected:
  // A missing fontconfig skips the test, but a missing Vera fails it, since every probe font is
  // built from Vera.
  void SetUp() override {
    if (!HaveFontconfigTools()) GTEST_SKIP() << "needs fontconfig (fc-list, fc-cache)";
    vera = cvltest::SystemFont("Vera.ttf");
    if (vera.empty()) GTEST_FAIL() << "needs ttf-bitstream-vera";
    // The private home is a temporary folder named after the running test, so each test starts
    // with an empty fonts folder and cache.
    home = QString::fromStdString(cvltest::TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Each variable's old value is kept before it is overwritten, with nullopt standing for unset,
    // so TearDown can restore it or unset it again.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
      const char* v = std::getenv(name);
      savedEnv.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    // HOME and the three XDG folders all point into the private home, so the user fonts folder,
    // the font cache and the program's configuration all land there.
    setenv("HOME", home.toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").toLocal8Bit().constData(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").toLocal8Bit().constData(), 1);
    // The fonts folder must end in a slash, because the tests append file names straight onto it,
    // as in fonts + "Probe.ttf".
    fonts = UserFontsFolder();
    ASSERT_EQ(fonts, home + "/data/fonts/");
    // The global settings are copied here and written back in TearDown, because some tests change
    // CopyToFontsFolder.
    savedSettings = CVLSettings();
    // Messages the program shows through the default prompter are recorded in prompter.Messages,
    // where the tests check their count, kind and text.
    SetDefaultPrompter(&prompter);
  }
  void TearDown() override {
    SetDefaultPrompter(nullptr);
    CVLSettings() = savedSettings;
    // Each saved variable is set back to its old value, and a variable that was unset before SetUp
    // is unset again.
    for (auto& [name, value] : savedEnv) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

  // Vera under a family of its own, saved as folder/fileName.
  QString ProbeFont(const QString& family, const QString& folder, const QString& fileName = "Probe.ttf",
                    bool withOs2 = true) {
    QDir().mkpath(folder);
    TFTfont font;
    // A prompter of its own keeps any message from loading or saving the probe out of the
    // fixture's recorded messages.
    TRecordingPrompter quiet;
    font.Prompter = &quiet;
    EXPECT_TRUE(font.LoadFromFile(vera));
    // A new family name lets fc-list tell each probe apart from Vera and from the other probes.
    ReplaceFamilyName(*font.Table<TFTname>(), family.toStdString());
    // Without OS/2 the probe is a font that the test window, the install command and cvltool
    // refuse.
    if (!withOs2) {
      font.SetTable(std::unique_ptr<TFTos_2>());
      font.RemoveTable("OS/2");
    }
    const QString path = folder + "/" + fileName;
    TSaveOptions options;
    // No backup is made, so the probe's folder holds only the probe file when a test starts.
    options.CreateBackup = false;
    // Save reports success with an empty result, which is why the check expects has_value() to be
    // false.
    EXPECT_FALSE(font.Save(path.toStdString(), options).has_value());
    return path;
  }

  // Fonts loaded here use the fixture's prompter, so their messages are recorded.
  std::unique_ptr<TFTfont> Load(const QString& path) {
    auto font = std::make_unique<TFTfont>();
    font->Prompter = &prompter;
    EXPECT_TRUE(font->LoadFromFile(path.toStdString()));
    return font;
  }

  // An empty folder stands for the fixture's fonts folder. Each overwrite question records its
  // target in asked, when asked is given, and gets the fixed answer. The request holds a pointer
  // to font, so font must outlive the call.
  TInstallResult Install(TFTfont& font, const QString& path, bool copy, bool answer, QStringList* asked = nullptr,
                         const QString& folder = QString()) {
    TInstallRequest r;
    r.Font = &font;
    r.FontPath = path;
    r.FontsFolder = folder.isEmpty() ? fonts : folder;
    r.CopyToFontsFolder = copy;
    r.CreateBackup = true;
    // The callback is the overwrite question; its return value is the Yes or No answer.
    return InstallFont(r, [&](const QString& target) {
      if (asked) *asked << target;
      return answer;
    });
  }

  std::string vera;
  QString home;
  QString fonts;
  TCVLSettings savedSettings;
  TRecordingPrompter prompter;
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv;
};

// An unreadable or missing file yields an empty array, so it compares equal to an empty file.
QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// ---- The install itself ---------------------------------------------------------------------

TEST_F(FontInstallDesktop, InstallIsListedByFontconfigUntilReplacedOrRemoved) {
  // Both probes are saved as Probe.ttf in different folders, so installing the second one aims at
  // the file the first one made.
  const QString a = ProbeFont("Corvalin Probe A", home + "/work");
  const QString b = ProbeFont("Corvalin Probe B", home + "/other");
  ASSERT_FALSE(Listed("Corvalin Probe"));

  auto fontA = Load(a);
  QStringList asked;
  // A copy into the fonts folder with nothing there yet asks no question.
  TInstallResult r = Install(*fontA, a, true, true, &asked);
  ASSERT_EQ(r.Status, TInstallStatus::Installed) << r.Error.toStdString();
  EXPECT_EQ(r.Target, fonts + "Probe.ttf");
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_TRUE(Listed("Corvalin Probe A"));
  // No backup copy lies in the fonts folder, where fontconfig would list it as a second font.
  EXPECT_EQ(QDir(fonts).entryList(QDir::Files), QStringList{"Probe.ttf"});

  // The same file name from another font: asked first; No writes nothing.
  auto fontB = Load(b);
  // The installed bytes are kept so the check after the declined install can prove nothing was
  // written.
  const QByteArray installedA = FileBytes(r.Target);
  // Answering No yields Declined after exactly one question, about the existing target.
  r = Install(*fontB, b, true, false, &asked);
  EXPECT_EQ(r.Status, TInstallStatus::Declined);
  EXPECT_EQ(asked, QStringList{fonts + "Probe.ttf"});
  EXPECT_EQ(FileBytes(fonts + "Probe.ttf"), installedA);
  EXPECT_TRUE(Listed("Corvalin Probe A"));

  // Yes replaces it: fontconfig lists the new family and no longer the old one.
  r = Install(*fontB, b, true, true);
  ASSERT_EQ(r.Status, TInstallStatus::Installed) << r.Error.toStdString();
  // One listing is read for both checks, so they compare the same state of fontconfig.
  const std::string families = ListedFamilies();
  EXPECT_NE(families.find("Corvalin Probe B"), std::string::npos) << families;
  EXPECT_EQ(families.find("Corvalin Probe A"), std::string::npos) << families;

  // Removing the file and reading the folder again uninstalls it.
  ASSERT_TRUE(QFile::remove(r.Target));
  // An empty string from RefreshFontCache means the cache was rebuilt without error.
  EXPECT_EQ(RefreshFontCache(fonts), QString());
  EXPECT_FALSE(Listed("Corvalin Probe"));
}

// With copy off, the font stays in its own folder. It is saved over its own file, which is why
// that file is asked about, and a symlink named after the file is made in the fonts folder.
TEST_F(FontInstallDesktop, AFontLeftWhereItIsIsRegisteredByALink) {
  const QString a = ProbeFont("Corvalin Probe Link", home + "/work");
  auto font = Load(a);
  QStringList asked;
  TInstallResult r = Install(*font, a, false, true, &asked);
  ASSERT_EQ(r.Status, TInstallStatus::Installed) << r.Error.toStdString();
  EXPECT_EQ(r.Target, a);
  EXPECT_EQ(asked, QStringList{a});  // its own file is overwritten, and that is asked
  const QFileInfo link(fonts + "Probe.ttf");
  EXPECT_TRUE(link.isSymLink());
  EXPECT_EQ(link.symLinkTarget(), a);
  EXPECT_TRUE(Listed("Corvalin Probe Link"));
  // The backup of the saved file lies beside it, not in the fonts folder.
  EXPECT_TRUE(QFileInfo::exists(home + "/work/Probe.~tf"));
  // QDir::System is added to the filter so that broken links are listed too; the only entry must
  // be the link itself.
  EXPECT_EQ(QDir(fonts).entryList(QDir::Files | QDir::System), QStringList{"Probe.ttf"});
  // Installing again keeps the link and asks only about the font's own file.
  asked.clear();
  // A second install with the link already there asks only about the font's own file, not about
  // the link.
  r = Install(*font, a, false, true, &asked);
  EXPECT_EQ(r.Status, TInstallStatus::Installed) << r.Error.toStdString();
  EXPECT_EQ(asked, QStringList{a});
}

// A folder fontconfig does not read makes the install fail. The error names the file fontconfig
// does not list, and everything the install made or changed is undone.
TEST_F(FontInstallDesktop, AFolderFontconfigDoesNotReadIsAFailureThatSaysSo) {
  const QString a = ProbeFont("Corvalin Probe Nowhere", home + "/work");
  auto font = Load(a);
  // The folder does not exist beforehand, so the install creates it, and after the failure it must
  // be gone.
  TInstallResult r = Install(*font, a, true, true, nullptr, home + "/not-a-fonts-folder");
  EXPECT_EQ(r.Status, TInstallStatus::Failed);
  EXPECT_TRUE(r.Error.contains("does not list " + home + "/not-a-fonts-folder/Probe.ttf")) << r.Error.toStdString();
  // Nothing is left behind: not the copy, not the folder made for it.
  EXPECT_FALSE(QFileInfo::exists(home + "/not-a-fonts-folder"));

  // A file the copy replaced gets its content back; the folder that was there stays.
  const QString other = home + "/other-folder";
  // A file with known content stands in the way of the copy, so the check can see that its content
  // comes back.
  ASSERT_TRUE(QDir().mkpath(other));
  {
    QFile f(other + "/Probe.ttf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("older file");
  }
  r = Install(*font, a, true, true, nullptr, other);
  EXPECT_EQ(r.Status, TInstallStatus::Failed);
  EXPECT_EQ(FileBytes(other + "/Probe.ttf"), QByteArray("older file"));
  // Hidden entries are listed as well, so a leftover temporary or backup file would show up here.
  EXPECT_EQ(QDir(other).entryList(QDir::Files | QDir::System | QDir::Hidden), QStringList{"Probe.ttf"});

  // A font left where it is keeps its own file, but the link made for it goes again.
  const QString linked = home + "/linked-folder";
  // When the font is left in its own folder, only the link and the folder made for it are removed;
  // the font's file stays.
  r = Install(*font, a, false, true, nullptr, linked);
  EXPECT_EQ(r.Status, TInstallStatus::Failed);
  EXPECT_FALSE(QFileInfo::exists(linked));
  EXPECT_TRUE(QFileInfo::exists(a));
}

// ---- The wizard ---------------------------------------------------------------------------------

TEST_F(FontInstallDesktop, WizardWalksItsPagesAndInstalls) {
  // The folder name holds a space, so the page text must quote the path whole.
  const QString a = ProbeFont("Corvalin Probe Wizard", home + "/Work Folder");
  auto font = Load(a);
  // With CopyToFontsFolder set, the wizard's target starts as the fonts folder.
  CVLSettings().CopyToFontsFolder = true;
  TMemorySettingsStore store;
  QStringList messages, opened, asked;
  // The hooks replace the message box, the folder opener and the overwrite question with
  // recorders; the question is always answered No.
  auto hooks = [&](TFontInstallWizardForm& w) {
    w.ShowMessage = [&](const QString& text) { messages << text; };
    w.OpenFolder = [&](const QString& folder) { opened << folder; };
    w.ConfirmOverwrite = [&](const QString& target) {
      asked << target;
      return false;
    };
  };
  {
    TFontInstallWizardForm wizard(*font, a, fonts, &store);
    hooks(wizard);
    wizard.show();
    EXPECT_EQ(wizard.windowTitle(), "Font Installation Wizard");
    EXPECT_EQ(wizard.Page(), TFontInstallWizardForm::WelcomePage);
    EXPECT_TRUE(wizard.BackButton->isHidden());
    EXPECT_TRUE(wizard.CopyToFontsFolderCheck->isEnabled());
    EXPECT_TRUE(wizard.PageText().contains("The font named \"Corvalin Probe Wizard\" will be installed and located at: \"" +
                                           fonts + "Probe.ttf\"."))
        << wizard.PageText().toStdString();
    // The font is not installed yet, so Next skips the installed page and goes straight to the
    // page whose button reads Install.
    QTest::mouseClick(wizard.NextButton, Qt::LeftButton);
    EXPECT_EQ(wizard.Page(), TFontInstallWizardForm::ReadyPage);
    EXPECT_EQ(wizard.NextButton->text(), "&Install");
    QTest::mouseClick(wizard.BackButton, Qt::LeftButton);
    EXPECT_EQ(wizard.Page(), TFontInstallWizardForm::WelcomePage);
    // The second Next installs the font and accepts the dialog.
    QTest::mouseClick(wizard.NextButton, Qt::LeftButton);
    QTest::mouseClick(wizard.NextButton, Qt::LeftButton);
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_EQ(wizard.Result().Status, TInstallStatus::Installed) << wizard.Result().Error.toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    // On success the wizard writes the copy choice to the store, as the value "1" under "Copy to
    // Fonts Folder" in the default section.
    std::string stored;
    EXPECT_TRUE(store.ReadString(kSectionDefault, "Copy to Fonts Folder", stored));
    EXPECT_EQ(stored, "1");
  }
  // The wizard has been destroyed by now, and the installed font is still listed.
  EXPECT_TRUE(Listed("Corvalin Probe Wizard"));
  {
    // Installed already at the same place: page 2 says so and leaves the folder box unchecked.
    TFontInstallWizardForm wizard(*font, a, fonts, &store);
    hooks(wizard);
    wizard.show();
    QTest::mouseClick(wizard.NextButton, Qt::LeftButton);
    // This time the font is already installed at the same target, so Next shows the installed page
    // instead of the ready page.
    ASSERT_EQ(wizard.Page(), TFontInstallWizardForm::InstalledPage);
    EXPECT_EQ(wizard.InstalledPath(), fonts + "Probe.ttf");
    EXPECT_TRUE(wizard.PageText().contains("at the same location as the previous version")) << wizard.PageText().toStdString();
    EXPECT_FALSE(wizard.OpenFontsFolderCheck->isChecked());
    EXPECT_FALSE(wizard.CopyToFontsFolderCheck->isVisible());

    // Left in its own folder, the new version goes elsewhere: the box to open the folder of
    // the installed copy is checked, and Next opens it.
    QTest::mouseClick(wizard.BackButton, Qt::LeftButton);
    // Unchecking the copy box moves the target to the font's own file, and the welcome text names
    // that path in quotes.
    wizard.CopyToFontsFolderCheck->setChecked(false);
    EXPECT_EQ(wizard.Target(), a);
    EXPECT_TRUE(wizard.PageText().contains("\"" + a + "\"")) << wizard.PageText().toStdString();
    // The installed copy now lies elsewhere, so the installed page offers to open its folder and
    // checks that box.
    QTest::mouseClick(wizard.NextButton, Qt::LeftButton);
    ASSERT_EQ(wizard.Page(), TFontInstallWizardForm::InstalledPage);
    EXPECT_TRUE(wizard.PageText().contains("This wizard will install the new version as: \"" + a + "\""));
    EXPECT_TRUE(wizard.OpenFontsFolderCheck->isChecked());
    // The folder is passed without a trailing slash, and the wizard then moves on to the ready
    // page.
    QTest::mouseClick(wizard.NextButton, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{home + "/data/fonts"});
    ASSERT_EQ(wizard.Page(), TFontInstallWizardForm::ReadyPage);

    // No to the overwrite question: nothing is written and the wizard stays on page 3.
    const QByteArray before = FileBytes(a);
    // The hook answers No to overwriting the font's own file, so the wizard stays open on the
    // ready page with Declined, and the file keeps its bytes.
    QTest::mouseClick(wizard.NextButton, Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{a});
    EXPECT_EQ(wizard.Page(), TFontInstallWizardForm::ReadyPage);
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(wizard.Result().Status, TInstallStatus::Declined);
    EXPECT_EQ(FileBytes(a), before);
    EXPECT_TRUE(messages.isEmpty());
    // Back from the ready page returns to the installed page that came before it, not to the
    // welcome page.
    QTest::mouseClick(wizard.BackButton, Qt::LeftButton);
    EXPECT_EQ(wizard.Page(), TFontInstallWizardForm::InstalledPage);
  }
  {
    // A font lying in the fonts folder stays there: the box is disabled.
    TFontInstallWizardForm wizard(*font, fonts + "Probe.ttf", fonts, &store);
    EXPECT_FALSE(wizard.CopyToFontsFolderCheck->isEnabled());
    EXPECT_EQ(wizard.Target(), fonts + "Probe.ttf");
  }
}

// ---- The test copy and the test window -----------------------------------------------------------

TEST_F(FontInstallDesktop, TestCopyIsTheTestedFontAndGoesAwayAfterwards) {
  const QString a = ProbeFont("Corvalin Probe Test", home + "/work");
  auto font = Load(a);
  QString family, folder, file;
  {
    TFontTestCopy copy;
    QString error;
    // Create writes a renamed copy of the font into the fonts folder. When it fails, the error
    // text comes back in error.
    ASSERT_TRUE(copy.Create(*font, fonts, error)) << error.toStdString();
    family = copy.Family();
    folder = copy.CopyFolder();
    file = copy.CopyFile();
    EXPECT_TRUE(family.startsWith("CVL test view"));
    // The copy folder's name carries this process's id and a suffix; RemoveStaleTestCopies relies
    // on that name.
    EXPECT_TRUE(folder.startsWith(fonts + "corvalin-test-" + QString::number(QCoreApplication::applicationPid()) + "-"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // Only the permission bits are compared; the folder must be readable and writable by its owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo::exists(file));
    // Qt draws with the test font itself: its naming table carries the test family and it
    // has Vera's glyphs.
    QFont f(family);
    // NoFontMerging stops Qt from drawing with another font, so the raw font is the test copy
    // itself.
    f.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(f);
    EXPECT_EQ(raw.familyName(), family);
    // The 2048 units per em and the glyph count show the copy is Vera under the test family.
    EXPECT_EQ(raw.unitsPerEm(), 2048);
    const QByteArray maxp = raw.fontTable("maxp");
    ASSERT_GE(maxp.size(), 6);
    // Bytes 4 and 5 of the maxp table hold the glyph count as a big-endian 16-bit number, after
    // the 4-byte version.
    EXPECT_EQ((uint8_t(maxp[4]) << 8) | uint8_t(maxp[5]), font->GlyphCount());
    // Other programs see it too; the editor's font keeps its own family.
    EXPECT_TRUE(Listed(family.toStdString()));
    // Name ID 1 is the family name, and the loaded font keeps its own; only the copy is renamed.
    EXPECT_EQ(FontNameText(*font, 1), "Corvalin Probe Test");

    // A second copy at the same time gets a family and folder of its own, so the two do not clash.
    TFontTestCopy second;
    ASSERT_TRUE(second.Create(*font, fonts, error)) << error.toStdString();
    EXPECT_NE(second.Family(), family);
    EXPECT_NE(second.CopyFolder(), folder);
  }
  // Both copies are gone at the end of the scope: their folder, their family in Qt's database and
  // their listing in fontconfig.
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_FALSE(QFontDatabase::families().contains(family));
  EXPECT_FALSE(Listed("CVL test view"));
}

TEST_F(FontInstallDesktop, TestCommandShowsTheTestFontAndKeepsSizeAndText) {
  const QString a = ProbeFont("Corvalin Probe Command", home + "/work");
  TMemorySettingsStore store;
  TCVLMainForm f(store);
  TMDIChild* w = f.OpenFontFile(a);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(f.FontTestItem->isEnabled());
  int runs = 0;
  QString family, charset, sample;
  bool listedWhileOpen = false;
  QString pdf = home + "/test.pdf";
  // The hook runs instead of showing the test window, and runs counts how often the command opened
  // it.
  f.ShowTestWindow = [&](TViewCurrentForm& form) {
    ++runs;
    form.show();
    family = form.Family();
    EXPECT_EQ(form.windowTitle(), "View current font");
    // Both the text area's font and TextFont() must resolve to the test copy's family.
    EXPECT_EQ(QRawFont::fromFont(form.TextArea->font()).familyName(), family);
    EXPECT_EQ(form.TextFont().family(), family);
    charset = form.CharacterSetList->currentText();
    sample = form.CharacterSetSample();
    listedWhileOpen = Listed(family.toStdString());
    // The first run starts with size 32 and the default text. It then sets bold, size 48 and new
    // text, and prints to a PDF through the AskPrinter hook, which answers as if the print dialog
    // was confirmed.
    if (runs == 1) {
      EXPECT_EQ(form.PreviewSize(), 32);
      EXPECT_EQ(form.Text(), TViewCurrentForm::DefaultText());
      QTest::keyClick(form.BoldButton, Qt::Key_Space);
      EXPECT_TRUE(form.TextArea->font().bold());
      form.SizeField->setValue(48);
      EXPECT_EQ(form.TextArea->font().pointSize(), 48);
      form.SetText("Typed in the test window");
      form.AskPrinter = [&](QPrinter& printer) {
        EXPECT_EQ(printer.docName(), "Corvalin -- Testing font");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
      };
      form.PrintButtonClick();
    } else {
      EXPECT_EQ(form.PreviewSize(), 48);
      EXPECT_EQ(form.Text(), "Typed in the test window");
    }
    form.close();
  };
  f.FontTestItemClick();
  EXPECT_EQ(runs, 1);
  // front() is read only when the list is not empty, which is exactly when this check fails.
  EXPECT_TRUE(prompter.Messages.empty()) << prompter.Messages.front().Text;
  EXPECT_TRUE(listedWhileOpen);
  EXPECT_EQ(charset, "ANSI");
  EXPECT_FALSE(sample.isEmpty());
  // The size chosen in the window is kept in the settings and written to the store under the test
  // section.
  EXPECT_EQ(CVLSettings().CVLPreviewFontSize, 48);
  int32_t stored = 0;
  EXPECT_TRUE(store.ReadInteger(kSectionTest, "CVLPreviewFontSize", stored));
  EXPECT_EQ(stored, 48);
  // Once the window is closed, its test copy is no longer listed.
  EXPECT_FALSE(Listed(family.toStdString()));
  EXPECT_FALSE(w->IsFontModified());
  // The PDF check runs only where pdffonts is installed. The expected font name is the test family
  // with its spaces removed.
  if (cvltest::RunCommand("command -v pdffonts") == 0) {
    // The printed text carries the test font (its PostScript name is the test family's).
    std::string out;
    cvltest::RunCommand("pdffonts '" + pdf.toStdString() + "'", &out);
    EXPECT_NE(out.find(QString(family).remove(' ').toStdString()), std::string::npos) << out;
  }
  const QString first = family;
  f.FontTestItemClick();
  EXPECT_EQ(runs, 2);
  // Each run makes a new test copy, so the family differs between runs.
  EXPECT_NE(family, first);
  // Every open font window is marked unmodified before the form goes out of scope.
  for (TMDIChild* c : f.FontWindows()) c->Document()->SetModified(false);
}

TEST_F(FontInstallDesktop, AFontWithoutOs2IsRefusedByTestAndInstall) {
  // The probe is saved without an OS/2 table.
  const QString old = ProbeFont("Corvalin Probe Old", home + "/work", "Old.ttf", false);
  TMemorySettingsStore store;
  TCVLMainForm f(store);
  ASSERT_NE(f.OpenFontFile(old), nullptr);
  // Messages from opening the font are cleared, so only the command's own messages are counted.
  prompter.Messages.clear();
  bool shown = false;
  f.ShowTestWindow = [&](TViewCurrentForm&) { shown = true; };
  f.RunInstallWizard = [&](TFontInstallWizardForm&) { return shown = true; };
  // Each command must show exactly one warning, with this exact text, and must not reach its hook.
  for (QAction* command : {f.FontTestItem, f.FontInstallItem}) {
    prompter.Messages.clear();
    command->trigger();
    ASSERT_EQ(prompter.Messages.size(), 1u) << command->objectName().toStdString();
    EXPECT_EQ(prompter.Messages[0].Kind, TMsgKind::Warning);
    EXPECT_EQ(prompter.Messages[0].Text,
              "The Corvalin does not support this old TrueType font format.\n\rBut you are allowed to perform certain operations.");
  }
  EXPECT_FALSE(shown);
}

TEST_F(FontInstallDesktop, InstallCommandReportsSuccessAndKeepsAnEditedFontModified) {
  const QString a = ProbeFont("Corvalin Probe Menu", home + "/work");
  TMemorySettingsStore store;
  TCVLMainForm f(store);
  TMDIChild* w = f.OpenFontFile(a);
  ASSERT_NE(w, nullptr);
  // The open font counts as edited before the install runs.
  w->Document()->SetModified(true);
  CVLSettings().CopyToFontsFolder = true;
  // Two clicks on Next go from the welcome page through the ready page to the install; the hook
  // reports whether the wizard was accepted.
  f.RunInstallWizard = [&](TFontInstallWizardForm& wizard) {
    wizard.show();
    QTest::mouseClick(wizard.NextButton, Qt::LeftButton);
    QTest::mouseClick(wizard.NextButton, Qt::LeftButton);
    return wizard.result() == QDialog::Accepted;
  };
  prompter.Messages.clear();
  f.FontInstallItem->trigger();
  ASSERT_EQ(prompter.Messages.size(), 1u);
  // The text is compared exactly as the program shows it.
  EXPECT_EQ(prompter.Messages[0].Text, "Font succesfully installed.");
  EXPECT_TRUE(Listed("Corvalin Probe Menu"));
  // The copy in the fonts folder holds the edits; the window's own file was not saved.
  EXPECT_TRUE(w->IsFontModified());
  w->Document()->SetModified(false);
}

// ---- The installed fonts dialog ---------------------------------------------------------------

TEST(InstalledFontsDialog, OkWaitsForAChoiceAndTheFilterNarrowsTheList) {
  // The list function ignores its error pointer and always returns the same three entries.
  auto list = [](QString*) {
    return std::vector<TInstalledFont>{{"/f/Alpha.ttf", {"Alpha"}, {"Regular"}, {}, "TrueType"},
                                       {"/f/AlphaBold.ttf", {"Alpha"}, {"Bold"}, {}, "TrueType"},
                                       {"/g/Beta.ttf", {"Beta"}, {"Regular"}, {}, "TrueType"}};
  };
  TInstalledFontsDialog dialog(nullptr, list);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.windowTitle(), "Installed Fonts");
  // OK stays disabled until an entry is chosen.
  EXPECT_FALSE(dialog.OKButton->isEnabled());
  EXPECT_EQ(dialog.FileNameLine->text(), "Filename:");
  EXPECT_EQ(dialog.VisibleCount(), 3);
  // "bold" leaves only the AlphaBold entry, so the filter ignores case.
  QTest::keyClicks(dialog.FilterField, "bold");
  EXPECT_EQ(dialog.VisibleCount(), 1);
  // Ctrl+A selects the whole filter text, so the next typing replaces it.
  QTest::keyClick(dialog.FilterField, Qt::Key_A, Qt::ControlModifier);
  // "/g/" matches the path of Beta only, so the filter also looks at file paths.
  QTest::keyClicks(dialog.FilterField, "/g/");
  ASSERT_EQ(dialog.VisibleCount(), 1);
  QTreeWidgetItem* beta = nullptr;
  for (int i = 0; i < dialog.FontList->topLevelItemCount(); ++i)
    if (!dialog.FontList->topLevelItem(i)->isHidden()) beta = dialog.FontList->topLevelItem(i);
  ASSERT_NE(beta, nullptr);
  const QRect rect = dialog.FontList->visualItemRect(beta);
  // The click goes to the viewport at the centre of Beta's row, as a real mouse click would.
  QTest::mouseClick(dialog.FontList->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(dialog.FileName(), "/g/Beta.ttf");
  EXPECT_EQ(dialog.FileNameLine->text(), "Filename: /g/Beta.ttf");
  EXPECT_TRUE(dialog.OKButton->isEnabled());
  // A filter that hides the chosen entry takes the choice back.
  QTest::keyClicks(dialog.FilterField, "zzz");
  EXPECT_EQ(dialog.VisibleCount(), 0);
  EXPECT_FALSE(dialog.OKButton->isEnabled());
  EXPECT_EQ(dialog.FileName(), "");
}

TEST_F(FontInstallDesktop, InstalledListHoldsOnlyExistingTrueTypeFilesAndOpensTheChoice) {
  QString error;
  // This is the real list from fontconfig in the private home; every entry must be a listed
  // TrueType file that exists.
  const std::vector<TInstalledFont> list = ListInstalledTrueTypeFonts(&error);
  EXPECT_EQ(error, "");
  for (const TInstalledFont& f : list) {
    EXPECT_TRUE(IsListedTrueType(f)) << f.File;
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(f.File))) << f.File;
  }
  auto has = [&](const std::string& file) {
    return std::any_of(list.begin(), list.end(), [&](const TInstalledFont& f) { return f.File == file; });
  };
  // Vera, found among the system fonts, must be on the list.
  EXPECT_TRUE(has(vera));

  TMemorySettingsStore store;
  TCVLMainForm f(store);
  // The hook stands in for the dialog and returns a path that does not exist, which gives an error
  // message and opens no window.
  f.AskInstalledFont = [] { return QString("/nonexistent/Gone.ttf"); };
  prompter.Messages.clear();
  f.FileOpenInstalledItem->trigger();
  ASSERT_EQ(prompter.Messages.size(), 1u);
  EXPECT_EQ(prompter.Messages[0].Kind, TMsgKind::Error);
  EXPECT_EQ(prompter.Messages[0].Text, "File not found: /nonexistent/Gone.ttf");
  EXPECT_TRUE(f.FontWindows().empty());
  const QString copy = ProbeFont("Corvalin Probe Open", home + "/work");
  // Returning a real probe file opens exactly one window on that file.
  f.AskInstalledFont = [&] { return copy; };
  f.FileOpenInstalledItem->trigger();
  ASSERT_EQ(f.FontWindows().size(), 1u);
  EXPECT_EQ(f.FontWindows()[0]->FileName(), copy);
}

// ---- Stale test copies -------------------------------------------------------------------------

TEST_F(FontInstallDesktop, StaleTestCopiesAreRemovedAtStart) {
  // A process id that has just ended stands for a program that did not end normally.
  QProcess ended;
  // The id of a process that has already ended is kept; the check against "0" makes sure an id was
  // read.
  ended.start("true");
  ASSERT_TRUE(ended.waitForStarted(10000));
  const QString dead = QString::number(ended.processId());
  ASSERT_TRUE(ended.waitForFinished(10000));
  ASSERT_NE(dead, "0");
  // Each folder gets a copy of Vera under a fixed file name.
  auto folderWithFont = [&](const QString& name) {
    const QString folder = fonts + name;
    QDir().mkpath(folder);
    QFile::copy(QString::fromStdString(vera), folder + "/CVL12345.ttf");
    return folder;
  };
  // There are four cases: a dead id, this process's own id, a name without the test pattern, and a
  // link with a dead id that points outside the fonts folder.
  const QString stale = folderWithFont("corvalin-test-" + dead + "-AbCdEf");
  const QString running = folderWithFont("corvalin-test-" + QString::number(QCoreApplication::applicationPid()) + "-Live01");
  const QString other = folderWithFont("corvalin-testing");
  const QString elsewhere = folderWithFont("../elsewhere");
  ASSERT_TRUE(QFile::link(elsewhere, fonts + "corvalin-test-" + dead + "-Link01"));

  // Only the real folder with the dead id is removed and reported. The folder outside is reached
  // through the link, and its content must survive.
  EXPECT_EQ(RemoveStaleTestCopies(fonts), QStringList{stale});
  EXPECT_FALSE(QFileInfo::exists(stale));
  EXPECT_TRUE(QFileInfo::exists(running + "/CVL12345.ttf"));
  EXPECT_TRUE(QFileInfo::exists(other));
  EXPECT_TRUE(QFileInfo::exists(elsewhere + "/CVL12345.ttf"));

#ifdef CORVALIN_PATH
  // The program itself removes them as it starts.
  const QString again = folderWithFont("corvalin-test-" + dead + "-Again1");
  // The program runs offscreen, with a runtime folder of its own that only its owner can use. It
  // is told to trigger FileExitItem after it starts, so it quits by itself.
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_RUNTIME_DIR", home + "/run");
  env.insert("CORVALIN_RUN_AFTER_START", "FileExitItem");
  QDir().mkpath(home + "/run");
  QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  program.setProcessEnvironment(env);
  program.start(CORVALIN_PATH, QStringList());
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  // At start the program removes the new stale folder, but it keeps the folder named after this
  // test's process, which is still running.
  EXPECT_FALSE(QFileInfo::exists(again));
  EXPECT_TRUE(QFileInfo::exists(running));
#endif
  // The folder with this process's id is never treated as stale, so the test removes it itself.
  QDir(running).removeRecursively();
}

// ---- cvltool install ------------------------------------------------------------------------------

#ifdef CVLTOOL_PATH
TEST_F(FontInstallDesktop, CvltoolInstallsForScripts) {
  const QString a = ProbeFont("Corvalin Probe Tool", home + "/work");
  const std::string tool = CVLTOOL_PATH;
  // Every run calls cvltool install with the given arguments and captures its output.
  auto run = [&](const std::string& args, std::string& out) { return cvltest::RunCommand(tool + " install " + args, &out); };
  std::string out;
  // Exit code 0 is success, and the output names the family with its style and the target file.
  ASSERT_EQ(run("'" + a.toStdString() + "'", out), 0) << out;
  EXPECT_NE(out.find("installed Corvalin Probe Tool Roman as " + fonts.toStdString() + "Probe.ttf"), std::string::npos) << out;
  EXPECT_TRUE(Listed("Corvalin Probe Tool"));

  // Installing again without --yes declines the replacement and exits with 1.
  EXPECT_EQ(run("'" + a.toStdString() + "'", out), 1);
  EXPECT_NE(out.find("Probe.ttf exists. Replace it? (declined; add --yes to go on)"), std::string::npos) << out;
  EXPECT_NE(out.find("Corvalin Probe Tool Roman is already installed as"), std::string::npos) << out;
  // --yes answers the question and reports the answer; --replace also succeeds.
  EXPECT_EQ(run("--yes '" + a.toStdString() + "'", out), 0) << out;
  EXPECT_NE(out.find("--yes answered OK: " + fonts.toStdString() + "Probe.ttf exists. Replace it?"), std::string::npos) << out;
  EXPECT_EQ(run("--replace '" + a.toStdString() + "'", out), 0) << out;

  // A folder fontconfig does not list fails with 1 and leaves no copy behind.
  EXPECT_EQ(run("'" + a.toStdString() + "' --dir '" + home.toStdString() + "/plain'", out), 1);
  EXPECT_NE(out.find("fontconfig does not list"), std::string::npos) << out;
  EXPECT_FALSE(QFileInfo::exists(home + "/plain/Probe.ttf"));

  const QString old = ProbeFont("Corvalin Probe Tool Old", home + "/work", "Old.ttf", false);
  // A font without OS/2 is refused with 1, and running with no font is a usage error with 2.
  EXPECT_EQ(run("'" + old.toStdString() + "'", out), 1);
  EXPECT_NE(out.find("has no OS/2 table"), std::string::npos) << out;
  EXPECT_EQ(run("", out), 2);  // a usage error
  EXPECT_NE(out.find("usage: cvltool install FONT"), std::string::npos) << out;
}
#endif

// ---- How the windows look --------------------------------------------------------------------

// The three windows laid out with real content and grabbed at the screen's pixel ratio; with
// CVL_SCREENSHOT_DIR set the pictures are written there (run once more with QT_SCALE_FACTOR=2).
TEST_F(FontInstallDesktop, WindowsAreGrabbedAtTheScreensPixelRatio) {
  const QString a = ProbeFont("Corvalin Probe Look", home + "/work");
  auto font = Load(a);
  // When CVL_SCREENSHOT_DIR is unset, the pictures are only checked, not saved.
  const QString out = QString::fromLocal8Bit(qgetenv("CVL_SCREENSHOT_DIR"));
  const QString scale = QString::number(qApp->devicePixelRatio());
  // Each window is shown and waited on until it is exposed. The grab's pixel ratio must match the
  // application's, and the file name carries that ratio.
  auto grab = [&](QWidget& w, const QString& name) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QPixmap picture = w.grab();
    EXPECT_FALSE(picture.isNull());
    EXPECT_DOUBLE_EQ(picture.devicePixelRatio(), qApp->devicePixelRatio());
    if (!out.isEmpty()) picture.save(out + "/" + name + "-x" + scale + ".png");
  };
  {
    TFontTestCopy copy;
    QString error;
    ASSERT_TRUE(copy.Create(*font, fonts, error)) << error.toStdString();
    // The copy is declared before the form, so it outlives it.
    TViewCurrentForm form(copy.Family(), FontCharacterSets(*font));
    form.SetPreviewSize(28);
    grab(form, "test-window");
  }
  {
    TFontInstallWizardForm wizard(*font, a, fonts, nullptr);
    grab(wizard, "install-wizard-welcome");
    // Messages the wizard shows during Next go nowhere here.
    wizard.ShowMessage = [](const QString&) {};
    wizard.NextButton->click();
    grab(wizard, "install-wizard-ready");
  }
  {
    // The dialog uses its default font list. The first visible match for "sans", if there is one,
    // is selected before the grab.
    TInstalledFontsDialog dialog;
    QTest::keyClicks(dialog.FilterField, "sans");
    if (dialog.VisibleCount() > 0) {
      for (int i = 0; i < dialog.FontList->topLevelItemCount(); ++i)
        if (!dialog.FontList->topLevelItem(i)->isHidden()) {
          dialog.FontList->setCurrentItem(dialog.FontList->topLevelItem(i));
          break;
        }
    }
    grab(dialog, "installed-fonts");
  }
}
