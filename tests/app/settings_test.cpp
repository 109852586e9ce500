// The settings store over QSettings, the options dialog and the TrueType association.
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include "base/cvlsettings.h"
#include "platform/association.h"
#include "platform/qsettingsstore.h"
#include "platform/qtprompter.h"
#include "shell/cvloptionsfrm.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// Keeps the process-wide settings as they were.
struct SettingsGuard {
  // Copies the process-wide settings when the guard is built and assigns them back in its
  // destructor, so a test that changes CVLSettings() leaves the next test with the values it
  // found; declare it before anything that writes to them.
  TCVLSettings saved = CVLSettings();
  ~SettingsGuard() { CVLSettings() = saved; }
};

// A fixed program folder and clock value, so every LoadSettings call in these tests sees the same
// environment whatever machine runs them.
TSettingsEnvironment Env() {
  TSettingsEnvironment env;
  env.ProgramFolder = "/opt/cvl/";
  env.Now = 46000.25;
  return env;
}

}  // namespace

TEST(QSettingsStore, RoundTripAndSections) {
  QString dir = QString::fromStdString(cvltest::TempDir("qsettings_store"));
  TQSettingsStore st(dir + "/store.ini");
  TCVLSettings s;
  // Loading from an empty file writes each missing value's default into the store, which is why
  // the reads below succeed on a fresh file, while "Backup Original" is not written by loading and
  // stays absent.
  LoadSettings(st, Env(), s);
  int32_t n = 0;
  ASSERT_TRUE(st.ReadInteger(kSectionInterface, "SingleWidth", n));
  EXPECT_EQ(n, 52);
  ASSERT_TRUE(st.ReadInteger(kSectionInterface, "GlyphSize", n));
  EXPECT_EQ(n, 26);
  std::string text = "untouched";
  // A failed read must leave the out-parameter as it was; "untouched" proves that for strings, and
  // the preset 7 below proves it for integers.
  EXPECT_FALSE(st.ReadString(kSectionDefault, "Backup Original", text));
  EXPECT_EQ(text, "untouched");
  EXPECT_FALSE(st.ReadInteger(kSectionEditor, "NoSuchValue", n));

  // Sections are groups with "/" for "\"; names with spaces survive.
  QSettings raw(dir + "/store.ini", QSettings::IniFormat);
  // Read back through a plain QSettings on the same file, bypassing the store, so this checks the
  // on-disk layout rather than the store's own round trip; booleans are kept as the texts "1" and
  // "0".
  EXPECT_EQ(raw.value("2.0/Default Settings/Default Zoom Value").toInt(), 1000);
  EXPECT_EQ(raw.value("2.0/Default Settings/Want Zoom Centered").toString(), "1");

  // A non-numeric text read as an integer counts as absent.
  st.WriteString(kSectionTest, "CVLPreviewFontSize", "big");
  n = 7;
  EXPECT_FALSE(st.ReadInteger(kSectionTest, "CVLPreviewFontSize", n));
  EXPECT_EQ(n, 7);

  s.SnapToGridlines = false;
  s.ProxyServer = "proxy.lan";
  s.ProxyPort = 8080;
  s.ProxyUse = true;
  // Saving and then reading through a second store on the same path checks that the values reached
  // the file, not only the first store's memory.
  SaveSettingsAtExit(st, s);
  TQSettingsStore reopened(dir + "/store.ini");
  TCVLSettings back;
  LoadSettings(reopened, Env(), back);
  EXPECT_FALSE(back.SnapToGridlines);
  EXPECT_EQ(back.ProxyServer, "proxy.lan");
  EXPECT_EQ(back.ProxyPort, 8080);
  EXPECT_TRUE(back.ProxyUse);

  // Value names and removal (the recent-file list relies on them).
  for (int i = 0; i < 3; ++i)
    st.WriteString(kSectionClosedFiles, "File_" + std::to_string(i), "/f" + std::to_string(i));
  auto names = st.ValueNames(kSectionClosedFiles);
  // The three names come back exactly as written; deleting a name a second time reports false
  // because it is already gone, and the count drops from 3 to 2.
  EXPECT_EQ(names, (std::vector<std::string>{"File_0", "File_1", "File_2"}));
  EXPECT_TRUE(st.DeleteValue(kSectionClosedFiles, "File_1"));
  EXPECT_FALSE(st.DeleteValue(kSectionClosedFiles, "File_1"));
  EXPECT_EQ(st.ValueNames(kSectionClosedFiles).size(), 2u);
}

TEST(QSettingsStore, UserStoreIsBrantelCorvalin) {
  QString dir = QString::fromStdString(cvltest::TempDir("qsettings_native"));
  // Redirects native user-scope files into the temporary folder, so the default-constructed store
  // below writes there and not into the real user's configuration.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);
  TQSettingsStore st;
  EXPECT_TRUE(st.WriteInteger(kSectionOverview, "GlyphCaptionType", 3));
  EXPECT_EQ(st.Location(), dir + "/Brantel/Corvalin.conf");
  EXPECT_TRUE(QFile::exists(dir + "/Brantel/Corvalin.conf"));
}

TEST(QtPrompter, TextsAndFilters) {
  // MessageText turns the "\n\r" pair into a single "\n"; FileDialogFilter turns
  // "description|pattern" pairs into Qt's ";;" list and adds "(pattern)" only when the description
  // lacks it, so "Font files|*.ttf" becomes "Font files (*.ttf)".
  EXPECT_EQ(MessageText("The Corvalin does not support this old TrueType font format.\n\rBut you are allowed"),
            QString("The Corvalin does not support this old TrueType font format.\nBut you are allowed"));
  EXPECT_EQ(FileDialogFilter("Font files (*.ttf)|*.ttf|All files (*.*)|*.*"),
            QString("Font files (*.ttf);;All files (*.*)"));
  EXPECT_EQ(FileDialogFilter("Font files|*.ttf"), QString("Font files (*.ttf)"));
}

TEST(OptionsForm, ShowsTheValuesAndStoresThemOnOK) {
  SettingsGuard guard;
  QString dir = QString::fromStdString(cvltest::TempDir("options_form"));
  TQSettingsStore st(dir + "/store.ini");
  LoadSettings(st, Env());
  // The values are set in memory after loading and before the form is built, so the widgets below
  // must show these rather than the stored defaults; 2 for the simple-glyph rule appears as "Not
  // Allowed".
  CVLSettings().SingleWidth = 60;
  CVLSettings().UseColor = false;
  CVLSettings().DeleteSimpleGlyphDepType = 2;
  CVLSettings().UndoOptionSimpleEditMaxCount = 9;

  TCVLOptionsForm form(st, "/usr/bin/corvalin");
  std::vector<bool> associations;
  // Both hooks are replaced so pressing OK records what would happen instead of changing the
  // desktop's file association or touching real undo objects.
  form.AssociateFn = [&](bool flag) { associations.push_back(flag); return true; };
  int undoUpdates = 0;
  form.UpdateAllUndoObjects = [&] { ++undoUpdates; };
  EXPECT_EQ(form.windowTitle(), "Preferences");
  ASSERT_EQ(form.Pages->count(), 4);
  EXPECT_EQ(form.Pages->tabText(3), "Save");
  EXPECT_EQ(form.EditGlyphWidth->value(), 60);
  EXPECT_FALSE(form.CheckUseColor->isChecked());
  EXPECT_EQ(form.ListDeleteSimpleDep->currentText(), "Not Allowed");
  EXPECT_TRUE(form.RadioAutoFit->isChecked());
  EXPECT_FALSE(form.EditZoom->isEnabled());
  // The zoom field shows the default zoom of 1000 divided by 100, and stays disabled while
  // auto-fit is chosen.
  EXPECT_DOUBLE_EQ(form.EditZoom->value(), 10.0);
  EXPECT_TRUE(form.RadioRestore->isChecked());
  EXPECT_EQ(form.RadioRestore->text(), "Don't associate the Corvalin with TrueType Font Files");

  // The undo limits follow the chosen kind and reach memory at once.
  EXPECT_EQ(form.ListUndoKind->currentText(), "Font glyph overview");
  // The count field shows the limit of whichever undo kind is selected: 0 for the overview
  // default, then 9 once the simple-edit kind (index 1) is chosen; a step in the size field is
  // written to memory at once, moving it from 0 to 1.
  EXPECT_EQ(form.EditUndoMaxCount->value(), 0);
  form.ListUndoKind->setCurrentIndex(1);
  EXPECT_EQ(form.EditUndoMaxCount->value(), 9);
  form.EditUndoMaxSize->stepUp();
  EXPECT_EQ(CVLSettings().UndoOptionSimpleEditMaxSize, 1);

  form.RadioDefaultZoom->setChecked(true);
  EXPECT_TRUE(form.EditZoom->isEnabled());
  form.EditZoom->setValue(12.34);
  form.EditGlyphHeight->setValue(80);
  form.ListDeleteEmpty->setCurrentIndex(1);
  form.CheckCreateBackup->setChecked(false);
  form.RadioAssociate->setChecked(true);
  // OK must accept the dialog, call the association hook exactly once with the chosen flag and
  // refresh the undo objects exactly once.
  form.OKButtonClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(associations, std::vector<bool>{true});
  EXPECT_EQ(undoUpdates, 1);

  struct { const char* section; const char* name; int32_t value; } ints[] = {
      {kSectionInterface, "SingleWidth", 60}, {kSectionInterface, "SingleHeight", 80},
      {kSectionInterface, "UndoOptionSimpleEditMaxCount", 9}, {kSectionInterface, "UndoOptionSimpleEditMaxSize", 1},
      {kSectionEditor, "DeleteEmptyGlyphType", 1}, {kSectionEditor, "DeleteSimpleGlyphDepType", 2},
      {kSectionDefault, "Default Zoom Value", 1234}};  // 12.34 % shown, x 100
  for (auto& v : ints) {
    int32_t n = -1;
    EXPECT_TRUE(st.ReadInteger(v.section, v.name, n)) << v.name;
    EXPECT_EQ(n, v.value) << v.name;
  }
  // Choosing the default-zoom radio stores "0" for "Want Zoom Centered", where loading had stored
  // "1"; "Backup Original", absent after loading, is written by OK.
  struct { const char* section; const char* name; const char* value; } texts[] = {
      {kSectionDefault, "AssociateCVLFiles", "1"}, {kSectionDefault, "Create Backup", "0"},
      {kSectionDefault, "Backup Original", "1"}, {kSectionInterface, "Use Color", "0"},
      {kSectionDefault, "Want Zoom Centered", "0"}};
  for (auto& v : texts) {
    std::string t;
    EXPECT_TRUE(st.ReadString(v.section, v.name, t)) << v.name;
    EXPECT_EQ(t, v.value) << v.name;
  }
  EXPECT_TRUE(CVLSettings().AssociateCVLFiles);
  EXPECT_EQ(CVLSettings().DefaultZoomValue, 1234);
  EXPECT_EQ(CVLSettings().SingleHeight, 80);
}

TEST(OptionsForm, CancelKeepsTheUndoLimitsButStoresNothing) {
  SettingsGuard guard;
  QString dir = QString::fromStdString(cvltest::TempDir("options_cancel"));
  TQSettingsStore st(dir + "/store.ini");
  LoadSettings(st, Env());
  TCVLOptionsForm form(st, "/usr/bin/corvalin");
  // The undo count is written to memory as it changes, so it survives the cancel, while the glyph
  // width is only applied by OK and stays at the default of 52.
  form.EditUndoMaxCount->setValue(25);
  form.EditGlyphWidth->setValue(100);
  form.reject();
  EXPECT_EQ(CVLSettings().UndoOptionOverviewMaxCount, 25);
  EXPECT_EQ(CVLSettings().SingleWidth, 52);
  int32_t n = -1;
  // The store still holds the 0 that loading wrote, not 25: cancelling writes nothing to the
  // store.
  st.ReadInteger(kSectionInterface, "UndoOptionOverviewMaxCount", n);
  EXPECT_EQ(n, 0);
  // Restoring without a recorded previous handler changes nothing.
  std::string t;
  EXPECT_FALSE(st.ReadString(kSectionDefault, "AssociateCVLFiles", t));
}

TEST(OptionsForm, NumberFieldsRestoreOrLimitOnLeaving) {
  QWidget host;
  // Limits 32 to 256 and at most 4 characters, as the cases below show; the field remembers its
  // value on gaining focus and applies the rule on losing it.
  auto* field = new TRememberingNumberField(32, 256, 4, &host);
  auto* other = new QLineEdit(&host);
  field->setValue(60);
  host.show();
  host.activateWindow();
  // The host window must be active, or focus changes are not delivered and the field never sees
  // the focus-out that corrects it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  other->setFocus();
  QApplication::processEvents();
  // Text that is not a number restores the remembered 60, 999 is limited to 256, 5 is raised to
  // 32, and 100 is kept.
  struct { const char* typed; int value; } cases[] = {{"abc", 60}, {"999", 256}, {"5", 32}, {"100", 100}};
  for (auto c : cases) {
    field->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(field->Remembered(), field->value());
    field->Edit()->selectAll();
    QTest::keyClicks(field->Edit(), c.typed);
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(field->value(), c.value) << c.typed;
  }
  // At most four characters.
  field->setFocus();
  field->Edit()->selectAll();
  QTest::keyClicks(field->Edit(), "123456");
  EXPECT_LE(field->Edit()->text().size(), 4);
}

TEST(Association, RecordsThePreviousHandlerOnceAndRestoresIt) {
  // The association goes through xdg-mime, so without it there is nothing to test.
  if (QStandardPaths::findExecutable("xdg-mime").isEmpty()) GTEST_SKIP() << "xdg-mime (package xdg-utils) missing";
  QString dir = QString::fromStdString(cvltest::TempDir("association"));
  // Records each variable's previous value and, on scope exit, puts it back, or unsets it when it
  // had none (a null QByteArray).
  struct EnvGuard {
    std::vector<std::pair<const char*, QByteArray>> saved;
    void Set(const char* name, const QByteArray& v) {
      saved.emplace_back(name, qgetenv(name));
      qputenv(name, v);
    }
    ~EnvGuard() {
      for (auto& [n, v] : saved) {
        if (v.isNull()) qunsetenv(n);
        else qputenv(n, v);
      }
    }
  } env;
  // Every XDG folder points inside the temporary folder, so xdg-mime reads and writes only files
  // this test creates.
  env.Set("XDG_CONFIG_HOME", (dir + "/config").toUtf8());
  env.Set("XDG_DATA_HOME", (dir + "/data").toUtf8());
  env.Set("XDG_DATA_DIRS", (dir + "/sysdata").toUtf8());
  env.Set("XDG_CONFIG_DIRS", (dir + "/sysconfig").toUtf8());
  // With no known desktop, xdg-mime takes its generic path and works on the mimeapps.list files
  // instead of calling a desktop's own tool.
  env.Set("XDG_CURRENT_DESKTOP", "");
  env.Set("DE", "generic");
  QDir().mkpath(dir + "/config");
  QDir().mkpath(dir + "/bin");
  // xdg-mime only takes a handler whose program exists.
  QString viewerProgram = dir + "/bin/fontviewer";
  {
    QFile prog(viewerProgram);
    ASSERT_TRUE(prog.open(QIODevice::WriteOnly));
    prog.write("#!/bin/sh\nexit 0\n");
    prog.close();
    prog.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QString self = QCoreApplication::applicationFilePath();
  QDir().mkpath(dir + "/sysdata/applications");
  {
    // An application entry in the system data folder plus a mimeapps.list default make it the
    // font/ttf handler before the program associates itself.
    QFile viewer(dir + "/sysdata/applications/fontviewer.desktop");
    ASSERT_TRUE(viewer.open(QIODevice::WriteOnly));
    viewer.write(("[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + viewerProgram +
                  " %u\nIcon=viewer-icon\nMimeType=font/ttf;\n").toUtf8());
    QFile list(dir + "/config/mimeapps.list");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("[Default Applications]\nfont/ttf=fontviewer.desktop\n");
  }
  ASSERT_EQ(CurrentTrueTypeHandler(), "fontviewer.desktop");

  TMemorySettingsStore st;
  // With no previous handler recorded, the caption offers not to associate.
  EXPECT_EQ(RestoreAssociationCaption(st, false), "Don't associate the Corvalin with TrueType Font Files");
  QString error;
  ASSERT_TRUE(Associate(st, true, self, &error)) << error.toStdString();
  EXPECT_EQ(CurrentTrueTypeHandler(), kDesktopEntryId);
  EXPECT_TRUE(QFile::exists(dir + "/data/applications/corvalin.desktop"));
  std::string p1, p2, p3;
  st.ReadString(kSectionDefault, "PreviousTTFAssociation1", p1);
  st.ReadString(kSectionDefault, "PreviousTTFAssociation2", p2);
  st.ReadString(kSectionDefault, "PreviousTTFAssociation3", p3);
  EXPECT_EQ(p1, "fontviewer.desktop");
  // The previous handler's command is recorded with the program path quoted and its "%u" replaced
  // by a quoted "%1".
  EXPECT_EQ(p2, "\"" + viewerProgram.toStdString() + "\" \"%1\"");
  EXPECT_EQ(p3, "viewer-icon");
  EXPECT_EQ(RestoreAssociationCaption(st, true), "Restore settings (fontviewer)");

  // Associating again keeps the first record.
  ASSERT_TRUE(Associate(st, true, self));
  st.ReadString(kSectionDefault, "PreviousTTFAssociation1", p1);
  EXPECT_EQ(p1, "fontviewer.desktop");

  // Turning the association off reinstates the recorded handler.
  ASSERT_TRUE(Associate(st, false, self));
  EXPECT_EQ(CurrentTrueTypeHandler(), "fontviewer.desktop");
}
