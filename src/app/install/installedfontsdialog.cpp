/*
 * Builds a dialog that lists installed fonts in a sortable three-column tree, filters the rows as
 * text is typed and reports the file of the chosen entry. The list comes from the function given
 * to the constructor and is read once; its error text, if any, is shown on the filename line.
 * Clicking a row or moving the current item records its file through FontListClick, which enables
 * OK, while SetFilter hides rows and drops a choice whose row it hides.
 */
#include "install/installedfontsdialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace cvl {

TInstalledFontsDialog::TInstalledFontsDialog(QWidget* parent, std::function<std::vector<TInstalledFont>(QString* error)> listFonts)
    : QDialog(parent) {
  setObjectName("FInstFo");
  setWindowTitle(tr("Installed Fonts"));

  FilterField = new QLineEdit(this);
  FilterField->setObjectName("FilterField");
  FilterField->setPlaceholderText(tr("Filter by name, style or file"));
  FilterField->setClearButtonEnabled(true);
  connect(FilterField, &QLineEdit::textChanged, this, &TInstalledFontsDialog::SetFilter);

  FontList = new QTreeWidget(this);
  FontList->setObjectName("FontList");
  FontList->setHeaderLabels({tr("Font"), tr("Style"), tr("File")});
  FontList->setRootIsDecorated(false);
  FontList->setUniformRowHeights(true);
  FontList->setSortingEnabled(true);
  FontList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  FontList->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  connect(FontList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { FontListClick(item); });
  connect(FontList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { FontListClick(item); });
  // A double click also accepts, but only once a file was recorded, so a hidden row never closes
  // the dialog.
  connect(FontList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    FontListClick(item);
    if (!FFileName.isEmpty()) accept();
  });

  FileNameLine = new QLabel(tr("Filename:"), this);
  FileNameLine->setObjectName("FileNameLine");
  FileNameLine->setTextInteractionFlags(Qt::TextSelectableByMouse);

  OKButton = new QPushButton(tr("OK"), this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  OKButton->setEnabled(false);  // until a font is chosen
  CancelButton = new QPushButton(tr("Cancel"), this);
  CancelButton->setObjectName("CancelButton");
  HelpButton = new QPushButton(tr("&Help"), this);
  HelpButton->setObjectName("HelpButton");
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, &TInstalledFontsDialog::HelpRequested);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  buttons->addWidget(HelpButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FilterField);
  layout->addWidget(FontList, 1);
  layout->addWidget(FileNameLine);
  layout->addLayout(buttons);
  resize(680, 460);

  // The fonts are read once, here; FListError is left empty when the list is read.
  FFonts = listFonts(&FListError);
  for (const TInstalledFont& f : FFonts) {
    auto* item = new QTreeWidgetItem(FontList);
    // The row shows the first family name, or the file name when the font lists none, and the
    // first style or an empty one.
    item->setText(0, QString::fromStdString(f.Families.empty() ? FileNameOf(f.File) : f.Families.front()));
    item->setText(1, QString::fromStdString(f.Styles.empty() ? std::string() : f.Styles.front()));
    item->setText(2, QString::fromStdString(f.File));
    item->setToolTip(2, item->text(2));
  }
  // Sorting happens once all rows exist, by name in ascending order.
  FontList->sortByColumn(0, Qt::AscendingOrder);
  if (!FListError.isEmpty()) FileNameLine->setText(tr("The installed fonts could not be listed: %1").arg(FListError));
  FilterField->setFocus();
}

void TInstalledFontsDialog::FontListClick(QTreeWidgetItem* item) {
  // Null comes from currentItemChanged when no item is current, and hidden rows cannot become the
  // choice.
  if (!item || item->isHidden()) return;
  FFileName = item->text(2);
  FileNameLine->setText(tr("Filename:") + " " + FFileName);
  OKButton->setEnabled(true);
}

void TInstalledFontsDialog::SetFilter(const QString& text) {
  const QString key = text.trimmed();
  for (int i = 0; i < FontList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = FontList->topLevelItem(i);
    // An empty or all-space key matches every row; otherwise a row stays visible when any of its
    // three columns contains the key in any case, so "bold" keeps a row whose style is Bold.
    bool match = key.isEmpty();
    for (int c = 0; c < 3 && !match; ++c) match = item->text(c).contains(key, Qt::CaseInsensitive);
    item->setHidden(!match);
  }
  // A chosen entry the filter hides is no longer the choice.
  QTreeWidgetItem* current = FontList->currentItem();
  if (!current || current->isHidden()) {
    FFileName.clear();
    FileNameLine->setText(tr("Filename:"));
    OKButton->setEnabled(false);
  }
}

int TInstalledFontsDialog::VisibleCount() const {
  int n = 0;
  // Counts the rows the filter has not hidden.
  for (int i = 0; i < FontList->topLevelItemCount(); ++i) n += FontList->topLevelItem(i)->isHidden() ? 0 : 1;
  return n;
}

}  // namespace cvl
