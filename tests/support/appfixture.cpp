/*
 * Sets up and tears down the state the window tests share, and drives the editor as a user would.
 * SetUp copies the live settings before loading new ones, so TearDown can put them back as its
 * last step. The main window is made lazily by MainWindow and owned by the fixture. TearDown
 * clears every document's modified flag, closes the sub-windows and flushes deferred deletes
 * before destroying it. Edit turns a PostScript name into a cell index, double-clicks that cell,
 * then sizes and fits the editor it gets back.
 */
#include "appfixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>

#include "dialogs/mapping.h"
#include "editors/emptyglyphform.h"
#include "editors/glyphedit.h"
#include "editors/glypheditcomposite.h"
#include "editors/glyphproperties.h"
#include "font/font.h"
#include "font/rules/mapping.h"
#include "font/tables/post.h"
#include "fontcopy.h"
#include "shell/cvlchildwin.h"
#include "shell/cvlmain.h"
#include "shell/fontdocument.h"
#include "testsupport.h"
#include "tracing/generatecontours.h"

using namespace cvl;

namespace cvltest {

// Runs `act` on the next modal dialog once it is shown (polling, as exec() blocks).
void OnNextModal(std::function<void(QDialog*)> act) {
  // The timer has no parent: it polls every 20 ms until a modal dialog is active, then deletes
  // itself through deleteLater.
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      // Stopped before act runs, so the action fires once even if act itself opens another modal
      // dialog.
      timer->stop();
      timer->deleteLater();
      act(d);
    }
  });
  timer->start();
}

void TAppFixture::ResetHooks() {
  TEmptyGlyphForm::AskHook = nullptr;
  TGlyphEditCompositeForm::ExecHook = nullptr;
  TCompAddGlyphForm::ExecHook = nullptr;
  TGlyphPropertiesForm::ExecHook = nullptr;
  TMappingDlg::ExecHook = nullptr;
  TPlatformDlg::ExecHook = nullptr;
  TAddPlatformForm::ExecHook = nullptr;
  SetProgressDialogHook(nullptr);
  Guidelines() = TGuidelines();
}

void TAppFixture::SetUp() {
  // Copied before LoadSettings runs, so TearDown can restore exactly what was there before the
  // test.
  saved = CVLSettings();
  TSettingsEnvironment env;
  env.ProgramFolder = "/nonexistent/";
  env.Now = 46000;
  LoadSettings(store, env);
  SetDefaultPrompter(&prompter);
  ResetHooks();
  // Named after the running gtest test, so each test gets its own folder; TempDir empties one left
  // by an earlier run.
  dir = QString::fromStdString(TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name()));
}

void TAppFixture::TearDown() {
  if (main) {
    // Clearing the modified flags first keeps the closes below from asking whether to save.
    for (TMDIChild* w : main->FontWindows())
      if (w->Document()) w->Document()->SetModified(false);
    for (QMdiSubWindow* sub : main->SubWindows()) sub->close();
    // Runs the deleteLater calls the closes posted, so the child windows are gone before the main
    // window is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    main.reset();
  }
  ResetHooks();
  SetDefaultPrompter(nullptr);
  // Restored last, after every window that could still read the settings has been destroyed.
  CVLSettings() = saved;
}

TCVLMainForm& TAppFixture::MainWindow(QSize size) {
  if (!main) {
    main = std::make_unique<TCVLMainForm>(store);
    main->resize(size);
    main->show();
    // Lets the window finish showing and laying out before a test uses it.
    QApplication::processEvents();
  }
  return *main;
}

TMDIChild* TAppFixture::OpenFont(const std::string& file, QSize size) {
  const QString copy = CopySystemFont(file, dir);
  // An empty path means the font is missing or could not be copied; no window is opened.
  if (copy.isEmpty()) return nullptr;
  TMDIChild* w = MainWindow(size).OpenFontFile(copy);
  QApplication::processEvents();
  return w;
}

void TAppFixture::CloseWithoutSaving(TCVLMainForm& f) {
  for (TMDIChild* w : f.FontWindows())
    if (w->Document()) w->Document()->SetModified(false);
  f.FileCloseAllItemClick();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TGlyphEditorFixture::SetUp() {
  TAppFixture::SetUp();
  cvl::CVLSettings().BackupOriginal = false;
}

cvl::TMDIChild* TGlyphEditorFixture::OpenFont(const std::string& file) {
  return TAppFixture::OpenFont(file, {1700, 1400});
}

int TGlyphEditorFixture::GlyphNamed(const cvl::TFTfont& font, const std::string& name) {
  // Subtracting 1 maps the lookup's result to the index the font window uses, so a name it does
  // not find comes back as -1.
  return cvl::GlyphNamed(*font.Table<cvl::TFTpost>(), name) - 1;
}

cvl::TGlyphEditForm* TGlyphEditorFixture::DoubleClick(cvl::TMDIChild* w, int index) {
  w->EnsureVisible(index);
  QApplication::processEvents();
  const QPoint at = w->CellRect(index).center() + QPoint(0, 5);
  QTest::mouseMove(w->ImagePresentation(), at);
  QTest::mouseDClick(w->ImagePresentation(), Qt::LeftButton, Qt::NoModifier, at);
  QApplication::processEvents();
  return main->ActiveGlyphEditor();
}

cvl::TGlyphEditForm* TGlyphEditorFixture::Edit(cvl::TMDIChild* w, const std::string& name, QSize editorSize) {
  const int index = GlyphNamed(*w->FontData(), name);
  if (index < 0) return nullptr;
  cvl::TGlyphEditForm* e = DoubleClick(w, index);
  if (e) {
    // The parent widget is resized, then events are processed so Fit works on the new size.
    e->parentWidget()->resize(editorSize);
    QApplication::processEvents();
    e->Fit();
  }
  return e;
}

}  // namespace cvltest
