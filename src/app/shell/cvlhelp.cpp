/*
 * Shows the program's HTML help in a single help window that is built on first use, held in a
 * QPointer and deleted when it is closed. HelpWindow checks that the help file exists, builds the
 * window under the main window when none is alive, and brings it forward. ShowHelp,
 * ShowHelpSearch, CloseHelp and HelpWindowIfOpen all go through that one pointer, so the call
 * after a close builds a fresh window and loads the file again.
 */
#include "shell/cvlhelp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/programpaths.h"
#include "platform/qtprompter.h"
#include "base/prompter.h"

namespace cvl {

namespace {

class THelpWindow : public QWidget {
  Q_DECLARE_TR_FUNCTIONS(THelpWindow)
public:
  explicit THelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("CVLHelpWindow");
    setWindowTitle(tr("Corvalin Help"));
    // A help window left open must not keep the program alive after the main window closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(720, 560);
    Browser = new QTextBrowser;
    Browser->setOpenExternalLinks(true);
    Search = new QLineEdit;
    Search->setPlaceholderText(tr("Search the help"));
    auto* next = new QPushButton(tr("&Find"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Search:")));
    row->addWidget(Search, 1);
    row->addWidget(next);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(Browser, 1);
    // Searches forward from the browser's cursor. When nothing matches before the end, it jumps to
    // the top and searches once more, so repeated Find wraps around the page. An empty key does
    // nothing.
    auto find = [this] {
      QString key = Search->text();
      if (key.isEmpty()) return;
      if (!Browser->find(key)) {
        Browser->moveCursor(QTextCursor::Start);
        Browser->find(key);
      }
    };
    connect(next, &QPushButton::clicked, this, find);
    connect(Search, &QLineEdit::returnPressed, this, find);
  }
  QTextBrowser* Browser;
  QLineEdit* Search;
};

// Becomes null once the window is deleted (WA_DeleteOnClose is set below), which is how HelpWindow
// knows it must build a new one.
QPointer<THelpWindow> gHelp;

// The main window, which owns the help window (so it stays in front of it).
QWidget* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "CVLMainForm") return w;
  return nullptr;
}

THelpWindow* HelpWindow() {
  QString file = HelpFileName();
  if (file.isEmpty()) {
    DefaultPrompter().Message(TMsgKind::Error, THelpWindow::tr("The help file could not be found.").toStdString(),
                              TMsgButtons::OK);
    return nullptr;
  }
  if (!gHelp) {
    // The main window is the owner when it can be found among the top-level widgets; otherwise the
    // help window has no owner.
    gHelp = new THelpWindow(MainWindow());
    gHelp->setAttribute(Qt::WA_DeleteOnClose);
    gHelp->Browser->setSource(QUrl::fromLocalFile(file));
  }
  gHelp->setWindowState(gHelp->windowState() & ~Qt::WindowMinimized);
  gHelp->show();
  gHelp->raise();
  gHelp->activateWindow();
  return gHelp;
}

}  // namespace

QString HelpFileName() {
  QString file = ProgramFolder() + "help/index.html";
  return QFileInfo::exists(file) ? file : QString();
}

void ShowHelp(const QString& topic) {
  THelpWindow* w = HelpWindow();
  if (!w) return;
  QUrl url = QUrl::fromLocalFile(HelpFileName());
  // The topic becomes the URL fragment, an anchor in index.html. setSource runs even when the
  // window was just created on the same file, so that it jumps to the anchor.
  if (!topic.isEmpty()) url.setFragment(topic);
  w->Browser->setSource(url);
}

void CloseHelp() {
  if (gHelp) gHelp->close();
}

QWidget* HelpWindowIfOpen() { return gHelp && gHelp->isVisible() ? gHelp.data() : nullptr; }

void ShowHelpSearch() {
  THelpWindow* w = HelpWindow();
  if (!w) return;
  w->Search->clear();
  w->Search->setFocus();
}

}  // namespace cvl
