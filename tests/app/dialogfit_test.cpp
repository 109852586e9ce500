// Dialogs fit the screen: every dialog the menus open shows itself, and its OK, Cancel and
// Help buttons, within the available area. CMake runs these tests once more on a screen of
// 960 x 600, what a 1920 x 1200 screen offers at a scale factor of 2.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "platform/dialogfit.h"
#include "shell/cvlmain.h"
#include "appfixture.h"

using namespace cvl;

namespace {

class DialogFit : public cvltest::TAppFixture {
protected:
  // Why a shown dialog does not fit its screen, or "" when it does: its frame lies within the
  // available area, and so do its dialog buttons, which are shown.
  static std::string Misfit(QDialog* d) {
    const QRect area = d->screen()->availableGeometry();
    if (!area.contains(d->frameGeometry()))
      return "frame " + Text(d->frameGeometry()) + " beyond " + Text(area);
    const QRect inside(d->mapToGlobal(QPoint(0, 0)), d->size());
    for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) {
      const QString t = b->text().remove('&');
      if (t != "OK" && t != "Cancel" && t != "Help" && t != "Close") continue;
      if (!b->isVisibleTo(d)) continue;
      const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
      if (!inside.contains(r)) return "button " + t.toStdString() + " at " + Text(r) + " beyond " + Text(inside);
    }
    return {};
  }
  static std::string Text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
  }
};

}  // namespace

TEST_F(DialogFit, TallDialogScrollsAboveItsButtonsAndTabsScrollPageByPage) {
  MainWindow();
  const QSize room = QApplication::primaryScreen()->availableGeometry().size();
  // Content twice the screen's height above a button box.
  QDialog plain(main.get());
  auto* layout = new QVBoxLayout(&plain);
  auto* tall = new QLabel("tall");
  tall->setMinimumSize(300, room.height() * 2);
  layout->addWidget(tall);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addWidget(box);
  plain.show();
  QApplication::processEvents();
  EXPECT_EQ(Misfit(&plain), "");
  auto* scroll = plain.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(scroll->isAncestorOf(tall));
  EXPECT_FALSE(scroll->isAncestorOf(box)) << "the buttons stay in view";
  EXPECT_TRUE(box->isVisible());

  // A tab page that is too tall scrolls inside its tab; the tabs and buttons stay put.
  QDialog paged(main.get());
  auto* pagedLayout = new QVBoxLayout(&paged);
  auto* tabs = new QTabWidget;
  auto* small = new QLabel("small");
  auto* high = new QLabel("high");
  high->setMinimumSize(200, room.height() + 300);
  tabs->addTab(small, "One");
  tabs->addTab(high, "Two");
  pagedLayout->addWidget(tabs);
  auto* pagedBox = new QDialogButtonBox(QDialogButtonBox::Ok);
  pagedLayout->addWidget(pagedBox);
  paged.show();
  QApplication::processEvents();
  EXPECT_EQ(Misfit(&paged), "");
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(1), "Two");
  EXPECT_TRUE(qobject_cast<QScrollArea*>(tabs->widget(1)));
  EXPECT_FALSE(tabs->isAncestorOf(pagedBox));

  // A dialog that fits is left as it was.
  QDialog fits(main.get());
  auto* fitsLayout = new QVBoxLayout(&fits);
  fitsLayout->addWidget(new QLabel("fits"));
  fits.show();
  QApplication::processEvents();
  EXPECT_EQ(fits.findChild<QScrollArea*>(), nullptr);
}

TEST_F(DialogFit, EveryDialogOfTheMenusFitsTheScreen) {
  if (!OpenFont("DejaVuSans.ttf", {780, 560})) GTEST_FAIL() << "needs fonts-dejavu-core";
  for (const char* name : {"GeneralMetricsItem", "GeneralHeaderItem", "FontInfoItem", "FontMonospacedItem",
                           "GeneralPlatformItem", "GeneralNameItem", "GeneralPostItem", "GeneralCmapItem",
                           "GeneralKerningItem", "GeneralGrayscaleItem", "EditOptionsItem", "ViewGridOptionsItem",
                           "FilePrintItem", "HelpAboutItem"}) {
    QAction* action = main->Action(name);
    ASSERT_NE(action, nullptr) << name;
    if (!action->isEnabled()) {
      ADD_FAILURE() << name << " is disabled";
      continue;
    }
    std::string misfit = "no dialog";
    QString shown;
    cvltest::OnNextModal([&](QDialog* d) {
      QApplication::processEvents();
      shown = d->metaObject()->className();
      misfit = Misfit(d);
      d->reject();
    });
    action->trigger();
    QApplication::processEvents();
    EXPECT_EQ(misfit, "") << name << " (" << shown.toStdString() << ")";
  }
}
