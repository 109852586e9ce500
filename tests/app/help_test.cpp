// The manual: every topic a Help button asks for is an anchor the help window can scroll to,
// every link inside the manual leads somewhere, the window opens at the topic asked for, the
// search finds words, and an installed program carries the help beside it.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include "shell/cvlhelp.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// The topic ids the dialogs' Help buttons (and F1 in dialogs) open.
const char* const kTopics[] = {
    "mainwindow", "fontwindow", "glypheditor", "contourops", "composite", "compositeadd", "glyphproperties",
    "emptyglyph", "mapping", "platform", "naming", "textedit", "postnames", "kerning", "kernadd", "gasp",
    "gaspadd", "header", "metrics", "fontinfo", "monospaced", "gridoptions", "overview", "tip", "importimage",
    "tracing", "samples", "fonttest", "install", "installed", "print", "newversion", "proxy", "options", "new",
    "insert", "about", "undo"};

// Anchor names and link targets as the browser's document holds them after reading the HTML.
struct TDocumentLinks {
  QSet<QString> Anchors;
  QSet<QString> Links;
};

TDocumentLinks LinksOf(const QTextDocument& doc) {
  TDocumentLinks r;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      QTextCharFormat f = it.fragment().charFormat();
      for (const QString& name : f.anchorNames()) r.Anchors << name;
      if (f.isAnchor() && !f.anchorHref().isEmpty()) r.Links << f.anchorHref();
    }
  return r;
}

QTextBrowser* OpenBrowser() {
  QWidget* w = HelpWindowIfOpen();
  return w ? w->findChild<QTextBrowser*>() : nullptr;
}

// The block that holds an anchor, or an invalid block.
QTextBlock BlockOfAnchor(const QTextDocument& doc, const QString& anchor) {
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().anchorNames().contains(anchor)) return b;
  return QTextBlock();
}

class HelpTest : public ::testing::Test {
protected:
  void TearDown() override {
    CloseHelp();
    QApplication::processEvents();
  }
};

}  // namespace

TEST_F(HelpTest, EveryTopicAndEveryLinkResolvesToAnAnchor) {
  QString file = HelpFileName();
  ASSERT_FALSE(file.isEmpty()) << "help/index.html is missing from the program folder";
  QTextBrowser browser;
  browser.setSource(QUrl::fromLocalFile(file));
  TDocumentLinks links = LinksOf(*browser.document());
  ASSERT_FALSE(links.Anchors.isEmpty());
  for (const char* topic : kTopics) EXPECT_TRUE(links.Anchors.contains(topic)) << "no anchor for topic " << topic;
  for (const QString& href : links.Links) {
    if (!href.startsWith('#')) continue;
    EXPECT_TRUE(links.Anchors.contains(href.mid(1))) << "link to a missing anchor: " << href.toStdString();
  }
  // Each topic is a page of its own: its heading text is not empty.
  for (const char* topic : kTopics) {
    QTextBlock b = BlockOfAnchor(*browser.document(), topic);
    ASSERT_TRUE(b.isValid()) << topic;
    EXPECT_FALSE(b.text().trimmed().isEmpty()) << topic;
  }
}

TEST_F(HelpTest, WindowOpensAtTheTopicAsked) {
  ShowHelp("kerning");
  QTextBrowser* browser = OpenBrowser();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->source().fragment(), "kerning");
  QApplication::processEvents();
  QTextBlock b = BlockOfAnchor(*browser->document(), "kerning");
  ASSERT_TRUE(b.isValid());
  // The anchor's line is the first one shown (or the view went as far as it can).
  const int anchorY = qRound(browser->document()->documentLayout()->blockBoundingRect(b).top());
  QScrollBar* bar = browser->verticalScrollBar();
  EXPECT_GT(bar->value(), 0);
  EXPECT_TRUE(std::abs(bar->value() - anchorY) <= 2 || bar->value() == bar->maximum())
      << "scrolled to " << bar->value() << ", anchor at " << anchorY;
  const int kerningValue = bar->value();

  // Another topic moves the same window; Contents goes back to the top.
  ShowHelp("mainwindow");
  QApplication::processEvents();
  EXPECT_EQ(OpenBrowser(), browser);
  EXPECT_EQ(browser->source().fragment(), "mainwindow");
  EXPECT_LT(bar->value(), kerningValue);
  ShowHelp();
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(HelpTest, SearchFindsAWordOfTheManual) {
  ShowHelpSearch();
  QWidget* window = HelpWindowIfOpen();
  ASSERT_NE(window, nullptr);
  auto* search = window->findChild<QLineEdit*>();
  ASSERT_NE(search, nullptr);
  EXPECT_TRUE(search->text().isEmpty());
  QTest::keyClicks(search, "Panose");
  QTest::keyClick(search, Qt::Key_Return);
  QTextBrowser* browser = OpenBrowser();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->textCursor().selectedText(), "Panose");
  // The next find goes on to a later occurrence.
  const int first = browser->textCursor().position();
  QTest::keyClick(search, Qt::Key_Return);
  EXPECT_EQ(browser->textCursor().selectedText(), "Panose");
  EXPECT_NE(browser->textCursor().position(), first);
}

#ifdef CORVALIN_PATH
TEST_F(HelpTest, InstalledProgramCarriesTheHelp) {
  // The build folder is the one holding CMakeCache.txt above the program.
  QDir build = QFileInfo(CORVALIN_PATH).absoluteDir();
  while (!build.exists("CMakeCache.txt") && build.cdUp()) {
  }
  ASSERT_TRUE(build.exists("CMakeCache.txt"));
  QString prefix = QString::fromStdString(cvltest::TempDir("helpinstall"));
  std::string output;
  ASSERT_EQ(cvltest::RunCommand("cmake --install '" + build.absolutePath().toStdString() + "' --prefix '" +
                                prefix.toStdString() + "'", &output), 0) << output;
  EXPECT_TRUE(QFileInfo(prefix + "/bin/corvalin").isExecutable());
  QFile installed(prefix + "/share/corvalin/help/index.html");
  QFile source(QString(CVL_SOURCE_DIR) + "/resources/help/index.html");
  ASSERT_TRUE(installed.open(QIODevice::ReadOnly)) << "the help is not installed beside the program";
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  EXPECT_EQ(installed.readAll(), source.readAll());
  QDir(prefix).removeRecursively();
}
#endif
