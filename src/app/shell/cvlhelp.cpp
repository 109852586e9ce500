#include "shell/cvlhelp.h"

#include <QApplication>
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
public:
  THelpWindow() : QWidget(nullptr, Qt::Window) {
    setObjectName("CVLHelpWindow");
    setWindowTitle("Corvalin Help");
    resize(720, 560);
    Browser = new QTextBrowser;
    Browser->setOpenExternalLinks(true);
    Search = new QLineEdit;
    Search->setPlaceholderText("Search the help");
    auto* next = new QPushButton("&Find");
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Search:"));
    row->addWidget(Search, 1);
    row->addWidget(next);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(Browser, 1);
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

QPointer<THelpWindow> gHelp;

THelpWindow* HelpWindow() {
  QString file = HelpFileName();
  if (file.isEmpty()) {
    DefaultPrompter().Message(TMsgKind::Error, "The help file could not be found.", TMsgButtons::OK);
    return nullptr;
  }
  if (!gHelp) {
    gHelp = new THelpWindow;
    gHelp->setAttribute(Qt::WA_DeleteOnClose);
    gHelp->Browser->setSource(QUrl::fromLocalFile(file));
  }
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
  if (!topic.isEmpty()) url.setFragment(topic);
  w->Browser->setSource(url);
}

void ShowHelpSearch() {
  THelpWindow* w = HelpWindow();
  if (!w) return;
  w->Search->clear();
  w->Search->setFocus();
}

}  // namespace cvl
