#include "platform/dialogfit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace cvl {

namespace {

constexpr const char* FittedProperty = "cvlFittedToScreen";

// The part of the screen a dialog may cover, less room for the frame the window manager adds
// (title bar and borders).
QSize RoomFor(const QDialog* dialog) {
  QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QSize frame(16, 48);
  return screen->availableGeometry().size() - frame;
}

bool Fits(const QSize& size, const QSize& room) {
  return size.width() <= room.width() && size.height() <= room.height();
}

QScrollArea* ScrollAreaFor(QWidget* content, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setObjectName(QStringLiteral("FitScrollArea"));
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->setWidget(content);
  return area;
}

// Each page of the dialog's tab widgets scrolls on its own: the tabs and the buttons stay.
bool WrapTabPages(QDialog* dialog, const QSize& room) {
  bool wrapped = false;
  for (QTabWidget* tabs : dialog->findChildren<QTabWidget*>()) {
    for (int i = 0; i < tabs->count(); ++i) {
      QWidget* page = tabs->widget(i);
      if (!page || qobject_cast<QScrollArea*>(page)) continue;
      const QSize hint = page->sizeHint();
      // Pages that fit the screen by far stay as they are.
      if (hint.height() <= room.height() / 2 && hint.width() <= room.width() / 2) continue;
      const QString label = tabs->tabText(i);
      const QIcon icon = tabs->tabIcon(i);
      const bool enabled = tabs->isTabEnabled(i);
      const bool current = tabs->currentIndex() == i;
      const QSignalBlocker block(tabs);
      tabs->removeTab(i);
      QScrollArea* area = ScrollAreaFor(page, nullptr);
      tabs->insertTab(i, area, icon, label);
      tabs->setTabEnabled(i, enabled);
      if (current) tabs->setCurrentIndex(i);
      page->show();
      wrapped = true;
    }
  }
  return wrapped;
}

// The row of buttons at the bottom of a layout: a button box, or a layout or widget holding
// buttons only.
bool IsButtonRow(QLayoutItem* item) {
  if (!item) return false;
  if (QWidget* w = item->widget()) {
    if (qobject_cast<QDialogButtonBox*>(w) || qobject_cast<QAbstractButton*>(w)) return true;
    if (w->layout()) return IsButtonRow(w->layout());
    return false;
  }
  if (QLayout* l = item->layout()) {
    bool any = false;
    for (int i = 0; i < l->count(); ++i) {
      QLayoutItem* child = l->itemAt(i);
      if (child->spacerItem()) continue;
      if (!child->widget() || !(qobject_cast<QAbstractButton*>(child->widget()) ||
                                qobject_cast<QDialogButtonBox*>(child->widget())))
        return false;
      any = true;
    }
    return any;
  }
  return false;
}

// Everything above the button row scrolls.
void WrapContent(QDialog* dialog) {
  QLayout* top = dialog->layout();
  if (!top) return;
  QLayoutItem* buttons = nullptr;
  if (top->count() > 1 && IsButtonRow(top->itemAt(top->count() - 1))) buttons = top->takeAt(top->count() - 1);
  top->setSizeConstraint(QLayout::SetDefaultConstraint);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("FitContent"));
  // The layout moves to the content widget with the widgets it holds.
  content->setLayout(top);
  auto* outer = new QVBoxLayout(dialog);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(ScrollAreaFor(content, dialog), 1);
  if (buttons) {
    auto* row = new QVBoxLayout;
    const int m = dialog->style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    row->setContentsMargins(m, 0, m, m);
    if (QLayout* l = buttons->layout()) row->addLayout(l);
    else row->addItem(buttons);
    outer->addLayout(row);
  }
  content->show();
}

}  // namespace

void FitDialogToScreen(QDialog* dialog) {
  if (!dialog) return;
  const QSize room = RoomFor(dialog);
  if (room.isEmpty()) return;
  if (QLayout* l = dialog->layout()) l->activate();
  auto fitsNow = [&] { return Fits(dialog->size(), room) && Fits(dialog->minimumSizeHint(), room) && Fits(dialog->minimumSize(), room); };
  if (!fitsNow() && dialog->layout()) {
    // A dialog whose size was fixed by its layout may grow no scroll bars: let it be sized.
    if (dialog->layout()->sizeConstraint() == QLayout::SetFixedSize)
      dialog->layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    dialog->setMinimumSize(0, 0);
    dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    WrapTabPages(dialog, room);
    dialog->layout()->activate();
    if (!Fits(dialog->minimumSizeHint(), room) || !Fits(dialog->sizeHint(), room)) {
      WrapContent(dialog);
      dialog->layout()->activate();
    }
    const QSize hint = dialog->sizeHint().expandedTo(dialog->size());
    dialog->resize(std::min(hint.width(), room.width()), std::min(hint.height(), room.height()));
  }
  // QDialog places a dialog shown for the first time on its parent and within the screen,
  // with the size it has now.
}

void KeepDialogOnScreen(QDialog* dialog) {
  QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
  if (!screen || !dialog->isVisible()) return;
  const QRect area = screen->availableGeometry();
  QRect frame = dialog->frameGeometry();
  if (area.contains(frame)) return;
  // The frame the window manager drew may be larger than the room left for it.
  const QSize excess(std::max(0, frame.width() - area.width()), std::max(0, frame.height() - area.height()));
  if (!excess.isNull()) {
    dialog->resize(dialog->size() - excess);
    frame.setSize(frame.size() - excess);
  }
  QPoint at = frame.topLeft();
  at.setX(std::clamp(at.x(), area.left(), area.right() - frame.width() + 1));
  at.setY(std::clamp(at.y(), area.top(), area.bottom() - frame.height() + 1));
  dialog->move(at);
}

TDialogFitter::TDialogFitter(QObject* parent) : QObject(parent) {}

bool TDialogFitter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* dialog = qobject_cast<QDialog*>(watched);
    // The platform's own dialogs size themselves.
    if (dialog && !dialog->property(FittedProperty).toBool() && !qobject_cast<QMessageBox*>(dialog) &&
        !qobject_cast<QFileDialog*>(dialog) && !dialog->inherits("QAbstractPrintDialog") &&
        !dialog->inherits("QPageSetupDialog")) {
      dialog->setProperty(FittedProperty, true);
      FitDialogToScreen(dialog);
      // Once shown, the frame is known: the dialog is moved wholly onto the screen.
      QPointer<QDialog> shown = dialog;
      QTimer::singleShot(0, dialog, [shown] {
        if (shown) KeepDialogOnScreen(shown);
      });
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace cvl

#include "moc_dialogfit.cpp"
