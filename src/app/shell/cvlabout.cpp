#include "shell/cvlabout.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QSysInfo>
#include <QVBoxLayout>
#include <unistd.h>

#include "shell/cvlhelp.h"

namespace cvl {

QString AboutVersionText() {
  return QString("Version %1 (build %2)").arg(kProductVersion, kFileVersion);
}

// Puts a comma before each group of three digits counted from the right: 1234567 gives "1,234,567
// KB", and 0 gives "0 KB".
QString PhysicalMemoryText(unsigned long long kilobytes) {
  QString digits = QString::number(kilobytes);
  QString out;
  for (int i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out + " KB";
}

unsigned long long PhysicalMemoryKB() {
  // Memory is the page count times the page size, divided into kilobytes; if sysconf cannot give
  // either value the result is 0.
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize) / 1024;
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle(tr("About %1").arg(kProductName));
  FIcon = new QLabel;
  FIcon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(48, 48));
  FIcon->setToolTip(tr("Open the program's help"));
  FIcon->setCursor(Qt::PointingHandCursor);
  // A label has no click signal, so eventFilter watches the label's mouse events instead.
  FIcon->installEventFilter(this);
  ProductName = new QLabel(QString("<b>%1</b>").arg(kProductName));
  Version = new QLabel(AboutVersionText());
  Copyright = new QLabel(QString(kLegalCopyright) + " " + kCompanyName);
  OSVersion = new QLabel(QSysInfo::prettyProductName() + " (" + QSysInfo::kernelType() + " " +
                         QSysInfo::kernelVersion() + ")");
  PhysMem = new QLabel(tr("Physical memory: %1").arg(PhysicalMemoryText(PhysicalMemoryKB())));
  auto* text = new QVBoxLayout;
  for (QLabel* l : {ProductName, Version, Copyright, OSVersion, PhysMem}) text->addWidget(l);
  auto* top = new QHBoxLayout;
  top->addWidget(FIcon, 0, Qt::AlignTop);
  top->addLayout(text, 1);
  auto* ok = new QPushButton(tr("OK"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(bottom);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
  // A click on the program icon opens the program's own pages and closes the box.
  if (watched == FIcon && event->type() == QEvent::MouseButtonRelease) {
    ShowHelp("about");
    accept();
    // Returning true keeps the release from reaching the label after the box has been accepted.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace cvl

#include "moc_cvlabout.cpp"
