/*
 * Edits the font's gasp table in place while the dialog is open. TGaspForm lists each range's
 * limit and flags, and the Range group shows the selected row. Edits to the limit or the two boxes
 * go straight into the table through SetGaspLimit and SetGaspShownBits. Insert and Delete go
 * through AddGaspRange and DeleteGaspRange and then rebuild the list. TAddGaspForm is the modal
 * sub-dialog that collects one new range for Insert. Each list row keeps its range's limit as item
 * data, and FShowing stops the controls from writing back while RowSelected fills them.
 */
#include "dialogs/gaspfrm.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/prompter.h"
#include "font/font.h"
#include "font/tables/gasp.h"
#include "dialogs/tabledialogkit.h"

namespace cvl {

namespace {

QSpinBox* LimitSpin(QWidget* parent) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName("LimitField");
  spin->setRange(0, 65535);
  // The limit is taken when the field is left, Enter is pressed or an arrow used, not at
  // every key: "1" on the way to "12" is no limit the user meant.
  spin->setKeyboardTracking(false);
  return spin;
}

}  // namespace

// ---- TAddGaspForm -------------------------------------------------------------------------

TAddGaspForm::TAddGaspForm(bool firstRange, QWidget* parent) : QDialog(parent) {
  setObjectName("AddGaspForm");
  setWindowTitle(tr("Add Gasp"));
  FLimit = LimitSpin(this);
  FGridfit = new QCheckBox(tr("Gridfitting"), this);
  FGridfit->setObjectName("GridfitBox");
  FGrayscale = new QCheckBox(tr("Grayscale rendering"), this);
  FGrayscale->setObjectName("GrayscaleBox");
  if (firstRange) {
    // The first range always covers every size.
    FLimit->setValue(GaspAllSizes);
    FLimit->setEnabled(false);
  }
  auto* form = new QFormLayout;
  form->addRow(tr("Upper limit:"), FLimit);
  form->addRow(FGridfit);
  form->addRow(FGrayscale);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(MakeOkCancelHelp(this, "gaspadd"));
}

TcvlGaspRange TAddGaspForm::Range() const {
  // Keyboard tracking is off, so text typed but not yet committed is taken here before the value
  // is read; the const_cast is needed because Range is const.
  const_cast<QSpinBox*>(FLimit)->interpretText();
  // The behavior starts from 0, and WithShownGaspBits sets it from the two boxes.
  return {uint16_t(FLimit->value()), WithShownGaspBits(0, FGridfit->isChecked(), FGrayscale->isChecked())};
}

// ---- TGaspForm ----------------------------------------------------------------------------

TGaspForm::TGaspForm(TFTfont& font, QWidget* parent) : QDialog(parent), FFont(font) {
  setObjectName("GaspForm");
  setWindowTitle(tr("Grayscale dialog"));

  auto* listGroup = new QGroupBox(tr("Gasp Ranges"), this);
  FList = new QTreeWidget(listGroup);
  FList->setObjectName("RangeList");
  FList->setRootIsDecorated(false);
  FList->setUniformRowHeights(true);
  FList->setHeaderLabels({tr("Limit"), tr("Flags")});
  // A fixed-width font lets the "%5d" right-aligned limits line up in one column.
  FList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  FList->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* deleteAll = new QAction(tr("Delete All"), FList);
  deleteAll->setObjectName("DeleteAllItem");
  FList->addAction(deleteAll);
  connect(deleteAll, &QAction::triggered, this, &TGaspForm::DeleteAll);
  FInsert = new QPushButton(tr("Insert"), listGroup);
  FInsert->setObjectName("InsertButton");
  FDelete = new QPushButton(tr("Delete"), listGroup);
  FDelete->setObjectName("DeleteButton");
  auto* listLayout = new QVBoxLayout(listGroup);
  listLayout->addWidget(FList);
  auto* listButtons = new QHBoxLayout;
  listButtons->addWidget(FInsert);
  listButtons->addWidget(FDelete);
  listButtons->addStretch();
  listLayout->addLayout(listButtons);

  auto* rangeGroup = new QGroupBox(tr("Range"), this);
  FLimit = LimitSpin(rangeGroup);
  FGridfit = new QCheckBox(tr("Gridfitting"), rangeGroup);
  FGridfit->setObjectName("GridfitBox");
  FGrayscale = new QCheckBox(tr("Grayscale rendering"), rangeGroup);
  FGrayscale->setObjectName("GrayscaleBox");
  auto* rangeLayout = new QFormLayout(rangeGroup);
  rangeLayout->addRow(tr("Upper limit:"), FLimit);
  rangeLayout->addRow(FGridfit);
  rangeLayout->addRow(FGrayscale);

  auto* top = new QHBoxLayout;
  top->addWidget(listGroup, 3);
  top->addWidget(rangeGroup, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(MakeOkCancelHelp(this, "gasp"));

  connect(FInsert, &QPushButton::clicked, this, &TGaspForm::InsertClick);
  connect(FDelete, &QPushButton::clicked, this, &TGaspForm::DeleteSelected);
  connect(FList, &QTreeWidget::currentItemChanged, this, &TGaspForm::RowSelected);
  connect(FGridfit, &QCheckBox::clicked, this, &TGaspForm::BitsClicked);
  connect(FGrayscale, &QCheckBox::clicked, this, &TGaspForm::BitsClicked);
  // RowSelected sets this field to show a range, which emits valueChanged; without the FShowing
  // check that would write the shown limit back into the table.
  connect(FLimit, &QSpinBox::valueChanged, this, [this](int limit) {
    if (!FShowing) ChangeLimit(limit);
  });
  // The Insert and Delete keys in the list do what the buttons do.
  auto* insertKey = new QAction(FList);
  insertKey->setShortcut(QKeySequence(Qt::Key_Insert));
  // The keys act only while the list has focus, so Delete typed in the limit field edits the text
  // and does not remove a range.
  insertKey->setShortcutContext(Qt::WidgetShortcut);
  connect(insertKey, &QAction::triggered, this, &TGaspForm::InsertClick);
  auto* deleteKey = new QAction(FList);
  deleteKey->setShortcut(QKeySequence(QKeySequence::Delete));
  deleteKey->setShortcutContext(Qt::WidgetShortcut);
  connect(deleteKey, &QAction::triggered, this, [this] {
    // A shortcut does not check the button's state, so the same rules that enable Delete are
    // checked again here.
    if (FDelete->isEnabled()) DeleteSelected();
  });
  FList->addActions({insertKey, deleteKey});

  // FillList(-1) matches no row, so the first row is then selected explicitly, or none when the
  // table is empty.
  FillList(-1);
  SelectRow(FList->topLevelItemCount() > 0 ? 0 : -1);
  resize(640, 300);
}

// Signals are blocked so that clearing and refilling does not call RowSelected once per change.
// The first row whose limit equals selectLimit becomes current, and -1 never matches.
void TGaspForm::FillList(int selectLimit) {
  const QSignalBlocker block(FList);
  FList->clear();
  int select = -1;
  if (const TFTGasp* gasp = FFont.Table<TFTGasp>()) {
    for (int i = 0; i < gasp->RangeCount(); ++i) {
      const TcvlGaspRange& r = gasp->Range(i);
      auto* item = new QTreeWidgetItem(
          FList, {QString::asprintf("%5d", r.MaxPPEM), QString::fromStdString(GaspBehaviorText(r.Behavior))});
      item->setData(0, Qt::UserRole, int(r.MaxPPEM));
      if (r.MaxPPEM == selectLimit && select < 0) select = i;
    }
  }
  // The action is found by its object name among the list's children and is enabled only while
  // rows exist.
  if (auto* deleteAll = FList->findChild<QAction*>("DeleteAllItem"))
    deleteAll->setEnabled(FList->topLevelItemCount() > 0);
  if (select >= 0) SelectRow(select);
  else RowSelected();
}

void TGaspForm::SelectRow(int row) {
  {
    const QSignalBlocker block(FList);
    FList->setCurrentItem(row >= 0 ? FList->topLevelItem(row) : nullptr);
  }
  RowSelected();
}

// The last range's limit can't be edited, and the last range can be deleted only when it is the
// only one. With 3 ranges and row 2 selected, both the limit field and Delete are disabled; with 1
// range, Delete is enabled.
void TGaspForm::RowSelected() {
  const TFTGasp* gasp = FFont.Table<TFTGasp>();
  const int row = FList->currentItem() ? FList->indexOfTopLevelItem(FList->currentItem()) : -1;
  // The row is checked against the table as well as the list, so a list out of step with the table
  // shows nothing.
  const bool selected = gasp && row >= 0 && row < gasp->RangeCount();
  const int count = FList->topLevelItemCount();
  const bool last = selected && row == count - 1;
  FShowing = true;
  FGridfit->setEnabled(selected);
  FGrayscale->setEnabled(selected);
  FLimit->setEnabled(selected && !last);
  FDelete->setEnabled(selected && (!last || count == 1));
  if (selected) {
    const TcvlGaspRange& r = gasp->Range(row);
    FLimit->setValue(r.MaxPPEM);
    FGridfit->setChecked(r.Behavior & GaspGridfit);
    FGrayscale->setChecked(r.Behavior & GaspGrayscale);
  }
  FShowing = false;
}

TGaspEditResult TGaspForm::ChangeLimit(int limit) {
  TFTGasp* gasp = FFont.Table<TFTGasp>();
  const int row = FList->currentItem() ? FList->indexOfTopLevelItem(FList->currentItem()) : -1;
  if (!gasp || row < 0 || row >= gasp->RangeCount()) return TGaspEditResult::Done;
  const TGaspEditResult result = SetGaspLimit(*gasp, row, uint16_t(limit));
  if (result == TGaspEditResult::OutOfOrder) {
    // The message names the open gap between the neighbours. With row 1 between limits 8 and 20 it
    // asks for 9 to 19; for row 0, below is -1, so the gap starts at 0.
    const int below = row > 0 ? gasp->Range(row - 1).MaxPPEM : -1;
    const int above = gasp->Range(row + 1).MaxPPEM;
    RowSelected();  // the field shows the range's limit again
    TableDialogMessage(TMsgKind::Error, tr("The ranges stay sorted by their limits: this range's limit must lie between %1 and "
                                "%2.")
                                 .arg(below + 1)
                                 .arg(above - 1));
  } else if (result == TGaspEditResult::LastRange) {
    // RowSelected runs under FShowing, so putting the old limit back here does not call
    // ChangeLimit again.
    RowSelected();
  } else {
    // Only this row's text and data are updated. The data must follow the new limit, because
    // DeleteSelected finds the range by it.
    FList->currentItem()->setText(0, QString::asprintf("%5d", limit));
    FList->currentItem()->setData(0, Qt::UserRole, limit);
  }
  return result;
}

void TGaspForm::BitsClicked() {
  TFTGasp* gasp = FFont.Table<TFTGasp>();
  const int row = FList->currentItem() ? FList->indexOfTopLevelItem(FList->currentItem()) : -1;
  if (!gasp || row < 0 || row >= gasp->RangeCount()) return;
  SetGaspShownBits(*gasp, row, FGridfit->isChecked(), FGrayscale->isChecked());
  // The flags text is read back from the table, so it shows the behavior as SetGaspShownBits
  // stored it.
  FList->currentItem()->setText(1, QString::fromStdString(GaspBehaviorText(gasp->Range(row).Behavior)));
}

void TGaspForm::InsertClick() {
  const TFTGasp* gasp = FFont.Table<TFTGasp>();
  // With no table or no ranges, the sub-dialog locks the limit to GaspAllSizes.
  TAddGaspForm form(!gasp || gasp->RangeCount() == 0, this);
  if (form.exec() == QDialog::Accepted) InsertRange(form.Range());
}

TGaspEditResult TGaspForm::InsertRange(const TcvlGaspRange& range) {
  const TGaspEditResult result = AddGaspRange(FFont, range);
  if (result == TGaspEditResult::FirstMustCover) {
    TableDialogMessage(TMsgKind::Error, tr("The first range covers every size: its upper limit is 65535."));
  } else if (result == TGaspEditResult::PastLastRange) {
    const TFTGasp* gasp = FFont.Table<TFTGasp>();
    TableDialogMessage(TMsgKind::Error, tr("The last range ends at %1; a range beyond it must end at 65535.")
                                 .arg(gasp->Range(gasp->RangeCount() - 1).MaxPPEM));
  } else {
    // Rebuilding with the new limit makes the inserted range the current row.
    FillList(range.MaxPPEM);
  }
  return result;
}

void TGaspForm::DeleteSelected() {
  const TFTGasp* gasp = FFont.Table<TFTGasp>();
  QTreeWidgetItem* item = FList->currentItem();
  if (!gasp || !item || !FDelete->isEnabled()) return;
  const int row = FList->indexOfTopLevelItem(item);
  // The range is looked up by the limit kept in the item rather than by row position.
  const int pos = gasp->FindRange(uint16_t(item->data(0, Qt::UserRole).toInt()));
  if (pos < 0) return;
  DeleteGaspRange(FFont, pos);
  FillList(-1);
  // The same position stays selected, or the new last row when the deleted row was last. Deleting
  // row 2 of 3 selects min(2, 1) = 1; an empty list gives -1, which selects nothing.
  SelectRow(std::min(row, FList->topLevelItemCount() - 1));
}

void TGaspForm::DeleteAll() {
  // Reached from the list's context menu; FillList(-1) then disables Delete All again.
  DeleteAllGaspRanges(FFont);
  FillList(-1);
  SelectRow(-1);
}

}  // namespace cvl
