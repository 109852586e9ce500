#include "dialogs/kerningfrm.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "base/prompter.h"
#include "dialogs/tableglyphpreview.h"
#include "font/font.h"
#include "font/tables/kern.h"
#include "dialogs/tabledialogkit.h"

namespace cvl {

namespace {

QSpinBox* ValueSpin(QWidget* parent, const QString& name) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(-32768, 32767);
  return spin;
}

}  // namespace

// ---- TKerningPairModel --------------------------------------------------------------------

TKerningPairModel::TKerningPairModel(QObject* parent) : QAbstractTableModel(parent) {}

void TKerningPairModel::Reload(const TFTfont& font) {
  beginResetModel();
  FRows = KerningRows(font);
  FGlyphNames = GlyphNameList(font);
  ApplyFilter();
  endResetModel();
}

void TKerningPairModel::SetFilter(int subtable, const QString& text) {
  beginResetModel();
  FSubtable = subtable;
  FText = text;
  ApplyFilter();
  endResetModel();
}

void TKerningPairModel::ApplyFilter() { FShown = FilterKerningRows(FRows, FSubtable, FText.toStdString(), FGlyphNames); }

int TKerningPairModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(FShown.size()); }
int TKerningPairModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

const TKerningRow& TKerningPairModel::Row(int row) const { return FRows.at(size_t(FShown.at(size_t(row)))); }

QVariant TKerningPairModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TKerningRow& r = Row(index.row());
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case ColLeft: return QString::asprintf("%5d", r.Pair.Left);
      case ColRight: return QString::asprintf("%5d", r.Pair.Right);
      case ColValue: return QString::asprintf("%6d", r.Pair.Value);
    }
  } else if (role == Qt::TextAlignmentRole) {
    return int(Qt::AlignRight | Qt::AlignVCenter);
  } else if (role == Qt::ToolTipRole) {
    auto name = [this](uint16_t g) {
      return g < FGlyphNames.size() ? QString::fromStdString(FGlyphNames[g]) : QString();
    };
    return tr("%1 and %2 (subtable %3)").arg(name(r.Pair.Left), name(r.Pair.Right)).arg(r.Subtable + 1);
  }
  return {};
}

QVariant TKerningPairModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case ColLeft: return tr("Left");
    case ColRight: return tr("Right");
    case ColValue: return tr("Value");
  }
  return {};
}

int TKerningPairModel::RowOf(int subtable, uint16_t left, uint16_t right) const {
  for (size_t i = 0; i < FShown.size(); ++i) {
    const TKerningRow& r = FRows[size_t(FShown[i])];
    if (r.Subtable == subtable && r.Pair.Left == left && r.Pair.Right == right) return int(i);
  }
  return -1;
}

void TKerningPairModel::SetValue(int row, int16_t value) {
  FRows.at(size_t(FShown.at(size_t(row)))).Pair.Value = value;
  emit dataChanged(index(row, ColValue), index(row, ColValue));
}

// ---- TAddKerningPairForm ------------------------------------------------------------------

TAddKerningPairForm::TAddKerningPairForm(const TFTfont& font, QWidget* parent) : QDialog(parent), FFont(font) {
  setObjectName("AddKerningPairForm");
  setWindowTitle(tr("Add Kerning Pair"));
  const int last = std::max(0, int(font.GlyphCount()) - 1);
  FLeft = new QSpinBox(this);
  FLeft->setObjectName("LeftField");
  FLeft->setRange(0, last);
  FRight = new QSpinBox(this);
  FRight->setObjectName("RightField");
  FRight->setRange(0, last);
  FValue = ValueSpin(this, "ValueField");
  FLeftPreview = new TTableGlyphPreviewBox("LeftPreview", this);
  FRightPreview = new TTableGlyphPreviewBox("RightPreview", this);
  connect(FLeft, &QSpinBox::valueChanged, this, [this](int g) { FLeftPreview->SetGlyph(&FFont, g); });
  connect(FRight, &QSpinBox::valueChanged, this, [this](int g) { FRightPreview->SetGlyph(&FFont, g); });

  auto* fields = new QFormLayout;
  fields->addRow(tr("Left:"), FLeft);
  fields->addRow(tr("Right:"), FRight);
  fields->addRow(tr("Value:"), FValue);
  auto* previews = new QHBoxLayout;
  previews->addWidget(FLeftPreview);
  previews->addWidget(FRightPreview);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(previews, 1);
  layout->addWidget(MakeOkCancelHelp(this, "kernadd"));
  FLeftPreview->SetGlyph(&FFont, 0);
  FRightPreview->SetGlyph(&FFont, 0);
  resize(340, 320);
}

TcvlKerningPair TAddKerningPairForm::Pair() const {
  return {uint16_t(FLeft->value()), uint16_t(FRight->value()), int16_t(FValue->value())};
}

// ---- TKerningForm -------------------------------------------------------------------------

TKerningForm::TKerningForm(TFTfont& font, QWidget* parent) : QDialog(parent), FFont(font) {
  setObjectName("KerningForm");
  setWindowTitle(tr("Kerning dialog"));

  FModel = new TKerningPairModel(this);
  FView = new QTableView(this);
  FView->setObjectName("PairList");
  FView->setModel(FModel);
  FView->setSelectionBehavior(QAbstractItemView::SelectRows);
  FView->setSelectionMode(QAbstractItemView::SingleSelection);
  FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Every row has one height: the view never measures rows, however many pairs there are.
  FView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FView->verticalHeader()->setDefaultSectionSize(FView->fontMetrics().height() + 4);
  FView->verticalHeader()->hide();
  FView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  FView->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* deleteAll = new QAction(tr("Delete All"), FView);
  deleteAll->setObjectName("DeleteAllItem");
  FView->addAction(deleteAll);
  connect(deleteAll, &QAction::triggered, this, &TKerningForm::DeleteAll);

  FSubtables = new QComboBox(this);
  FSubtables->setObjectName("SubtableBox");
  FFilter = new QLineEdit(this);
  FFilter->setObjectName("FilterField");
  FFilter->setPlaceholderText(tr("glyph index or name"));
  FFilter->setClearButtonEnabled(true);
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(new QLabel(tr("Subtable:"), this));
  filterRow->addWidget(FSubtables, 1);
  filterRow->addWidget(new QLabel(tr("Filter:"), this));
  filterRow->addWidget(FFilter, 1);

  FValue = ValueSpin(this, "ValueField");
  FAdd = new QPushButton(tr("Add..."), this);
  FAdd->setObjectName("AddButton");
  FDelete = new QPushButton(tr("Delete"), this);
  FDelete->setObjectName("DeleteButton");
  FLeftPreview = new TTableGlyphPreviewBox("LeftPreview", this);
  FRightPreview = new TTableGlyphPreviewBox("RightPreview", this);
  auto* previewGroup = new QGroupBox(tr("Preview"), this);
  auto* previews = new QHBoxLayout(previewGroup);
  previews->addWidget(FLeftPreview);
  previews->addWidget(FRightPreview);

  auto* valueRow = new QHBoxLayout;
  valueRow->addWidget(new QLabel(tr("Value:"), this));
  valueRow->addWidget(FValue);
  valueRow->addStretch();
  auto* side = new QVBoxLayout;
  side->addLayout(valueRow);
  side->addWidget(previewGroup);
  side->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FAdd);
  buttons->addWidget(FDelete);
  buttons->addStretch();
  side->addLayout(buttons);

  auto* top = new QHBoxLayout;
  top->addWidget(FView, 1);
  top->addLayout(side, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filterRow);
  layout->addLayout(top, 1);
  layout->addWidget(MakeOkCancelHelp(this, "kerning"));

  connect(FAdd, &QPushButton::clicked, this, &TKerningForm::AddClick);
  connect(FDelete, &QPushButton::clicked, this, &TKerningForm::DeleteSelected);
  connect(FValue, &QSpinBox::valueChanged, this, &TKerningForm::ValueEdited);
  connect(FFilter, &QLineEdit::textChanged, this, &TKerningForm::FilterChanged);
  connect(FSubtables, &QComboBox::currentIndexChanged, this, &TKerningForm::FilterChanged);
  connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TKerningForm::RowSelected);

  FillSubtables();
  FModel->Reload(FFont);
  SelectRow(FModel->rowCount() > 0 ? 0 : -1);
  resize(680, 460);
}

int TKerningForm::WorkingSubtable() const {
  const int chosen = FSubtables->currentIndex() - 1;  // entry 0 is "All subtables"
  return chosen >= 0 ? chosen : DefaultWorkingSubtable(FFont);
}

void TKerningForm::FillSubtables() {
  const QSignalBlocker block(FSubtables);
  const int before = FSubtables->currentIndex();
  FSubtables->clear();
  FSubtables->addItem(tr("All subtables"));
  if (const TFTkern* kern = FFont.Table<TFTkern>())
    for (int s = 0; s < kern->SubtableCount(); ++s)
      FSubtables->addItem(tr("Subtable %1 (%2 pairs)").arg(s + 1).arg(kern->Subtable(s).PairCount()));
  FSubtables->setCurrentIndex(before >= 0 && before < FSubtables->count() ? before : 0);
  FModel->SetFilter(FSubtables->currentIndex() - 1, FFilter->text());
}

void TKerningForm::Refill(int subtable, uint16_t left, uint16_t right) {
  FillSubtables();
  FModel->Reload(FFont);
  int row = FModel->RowOf(subtable, left, right);
  if (row < 0 && FModel->rowCount() > 0) row = 0;
  SelectRow(row);
}

void TKerningForm::SelectRow(int row) {
  if (row >= 0 && row < FModel->rowCount()) {
    const QModelIndex index = FModel->index(row, 0);
    FView->selectionModel()->setCurrentIndex(index,
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FView->scrollTo(index);
  } else {
    FView->selectionModel()->clear();
  }
  RowSelected();
}

void TKerningForm::RowSelected() {
  const QModelIndex current = FView->selectionModel()->currentIndex();
  const bool selected = current.isValid() && current.row() < FModel->rowCount();
  FDelete->setEnabled(selected);
  FValue->setEnabled(selected);
  FShowing = true;
  if (selected) {
    const TKerningRow& r = FModel->Row(current.row());
    FValue->setValue(r.Pair.Value);
    FLeftPreview->SetGlyph(&FFont, r.Pair.Left);
    FRightPreview->SetGlyph(&FFont, r.Pair.Right);
  } else {
    FLeftPreview->SetGlyph(nullptr, 0);
    FRightPreview->SetGlyph(nullptr, 0);
  }
  FShowing = false;
}

void TKerningForm::ValueEdited(int value) {
  if (FShowing) return;
  const QModelIndex current = FView->selectionModel()->currentIndex();
  if (!current.isValid()) return;
  const TKerningRow r = FModel->Row(current.row());
  if (SetKerningValue(FFont, r.Subtable, r.Pair.Left, r.Pair.Right, int16_t(value)))
    FModel->SetValue(current.row(), int16_t(value));
}

void TKerningForm::FilterChanged() {
  FModel->SetFilter(FSubtables->currentIndex() - 1, FFilter->text());
  SelectRow(FModel->rowCount() > 0 ? 0 : -1);
}

void TKerningForm::AddClick() {
  TAddKerningPairForm form(FFont, this);
  if (form.exec() == QDialog::Accepted) AddPair(form.Pair());
}

TKernAddResult TKerningForm::AddPair(const TcvlKerningPair& pair) {
  int working = WorkingSubtable();
  const TKernAddResult result = AddKerningPair(FFont, working, pair);
  switch (result) {
    case TKernAddResult::Added:
      Refill(working, pair.Left, pair.Right);
      break;
    case TKernAddResult::AlreadyPresent:
      TableDialogMessage(TMsgKind::Information, tr("The subtable holds a pair of glyphs %1 and %2 already; its value stays.")
                                         .arg(pair.Left)
                                         .arg(pair.Right));
      Refill(working, pair.Left, pair.Right);
      break;
    case TKernAddResult::LeftTooLarge:
      TableDialogMessage(TMsgKind::Error, tr("Glyph %1 cannot be the left glyph of a kerning pair: the kern table holds left "
                                  "glyphs below 32768 only.")
                                   .arg(pair.Left));
      break;
    case TKernAddResult::GlyphOutsideFont:
      TableDialogMessage(TMsgKind::Error,
              tr("The font has no glyph %1 (its glyphs are 0 to %2).")
                  .arg(std::max(pair.Left, pair.Right))
                  .arg(int(FFont.GlyphCount()) - 1));
      break;
    case TKernAddResult::SubtableFull:
      TableDialogMessage(TMsgKind::Error, tr("Kerning subtable %1 holds %2 pairs, the most a subtable can be saved with; the "
                                  "pair was not added.")
                                   .arg(working + 1)
                                   .arg(MaxKerningPairsPerSubtable));
      break;
  }
  return result;
}

void TKerningForm::DeleteSelected() {
  const QModelIndex current = FView->selectionModel()->currentIndex();
  if (!current.isValid()) return;
  const int row = current.row();
  const TKerningRow r = FModel->Row(row);
  if (!DeleteKerningPair(FFont, r.Subtable, r.Pair.Left, r.Pair.Right)) return;
  FillSubtables();
  FModel->Reload(FFont);
  SelectRow(std::min(row, FModel->rowCount() - 1));
}

void TKerningForm::DeleteAll() {
  const int chosen = FSubtables->currentIndex() - 1;
  if (chosen >= 0) {
    DeleteAllKerningPairs(FFont, chosen);
  } else {
    while (FFont.Table<TFTkern>()) DeleteAllKerningPairs(FFont, 0);
  }
  FSubtables->setCurrentIndex(0);
  FillSubtables();
  FModel->Reload(FFont);
  SelectRow(FModel->rowCount() > 0 ? 0 : -1);
}

}  // namespace cvl
