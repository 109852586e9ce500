#include "appfixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMdiSubWindow>
#include <QTimer>

#include "dialogs/mapping.h"
#include "editors/emptyglyphform.h"
#include "editors/glyphedit.h"
#include "editors/glypheditcomposite.h"
#include "editors/glyphproperties.h"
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
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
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
  saved = CVLSettings();
  TSettingsEnvironment env;
  env.ProgramFolder = "/nonexistent/";
  env.Now = 46000;
  LoadSettings(store, env);
  SetDefaultPrompter(&prompter);
  ResetHooks();
  dir = QString::fromStdString(TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name()));
}

void TAppFixture::TearDown() {
  if (main) {
    for (TMDIChild* w : main->FontWindows())
      if (w->Document()) w->Document()->SetModified(false);
    for (QMdiSubWindow* sub : main->SubWindows()) sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    main.reset();
  }
  ResetHooks();
  SetDefaultPrompter(nullptr);
  CVLSettings() = saved;
}

TCVLMainForm& TAppFixture::MainWindow(QSize size) {
  if (!main) {
    main = std::make_unique<TCVLMainForm>(store);
    main->resize(size);
    main->show();
    QApplication::processEvents();
  }
  return *main;
}

TMDIChild* TAppFixture::OpenFont(const std::string& file, QSize size) {
  const QString copy = CopySystemFont(file, dir);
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

}  // namespace cvltest
