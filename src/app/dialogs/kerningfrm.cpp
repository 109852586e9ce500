/*
 * Edits a font's kerning in one dialog, from either the kern table or the GPOS kern feature, which
 * the Source box switches between. Each source has a table model whose FRows holds every row and
 * whose FShown holds the indexes of the filtered rows, so view rows map through FShown. Kern table
 * edits go straight into the font through the kerning rules' calls, and then the model reloads.
 * GPOS edits go into the FGpos draft, which accept() writes back only when it was edited. The
 * selected row feeds the value field, the previews and the class member lists, and the kerning
 * line shapes typed text with the kerning of whichever source shapers would use.
 */
#include "dialogs/kerningfrm.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "base/prompter.h"
#include "dialogs/kerningline.h"
#include "dialogs/tableglyphpreview.h"
#include "font/font.h"
#include "font/glyphselector.h"
#include "font/rules/gposkerningrules.h"
#include "font/tables/kern.h"
#include "dialogs/tabledialogkit.h"

namespace cvl {

namespace {

// The range is exactly int16_t's, so the int16_t casts applied to the value later can never wrap.
QSpinBox* ValueSpin(QWidget* parent, const QString& name) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(-32768, 32767);
  return spin;
}

}  // namespace

// ---- TKerningPairModel --------------------------------------------------------------------

TKerningPairModel::TKerningPairModel(QObject* parent) : QAbstractTableModel(parent) {}

// Reloads inside a model reset so the view drops every index it holds into the old rows; FFont is
// remembered so ApplyFilter can map typed characters to glyphs.
void TKerningPairModel::Reload(const TFTfont& font) {
  beginResetModel();
  FRows = KerningRows(font);
  FGlyphNames = GlyphNameList(font);
  FFont = &font;
  ApplyFilter();
  endResetModel();
}

// A subtable of -1 shows all subtables; callers pass the combo index minus one, because entry 0 is
// "All subtables".
void TKerningPairModel::SetFilter(int subtable, const QString& text) {
  beginResetModel();
  FSubtable = subtable;
  FText = text;
  ApplyFilter();
  endResetModel();
}

// With exactly two characters that both map to glyphs, only that ordered pair is shown: "AV" keeps
// rows whose left is A's glyph and right is V's, while "36" is all digits and goes to the general
// filter as a glyph index.
void TKerningPairModel::ApplyFilter() {
  // Digits are a glyph index ("36"), not a pair of characters.
  const QList<uint> codes = FText.toUcs4();
  // all_of is true for empty text, which is harmless because the pair case also needs exactly two
  // code points.
  const bool number = std::all_of(codes.begin(), codes.end(), [](uint c) { return c >= '0' && c <= '9'; });
  // "A7" is not all digits, so it is still read as two characters.
  if (FFont && codes.size() == 2 && !number) {
    const std::optional<int> left = GlyphOfCharacter(*FFont, codes[0]), right = GlyphOfCharacter(*FFont, codes[1]);
    if (left && right) {
      FShown.clear();
      for (size_t i = 0; i < FRows.size(); ++i) {
        const TKerningRow& r = FRows[i];
        if ((FSubtable < 0 || r.Subtable == FSubtable) && r.Pair.Left == *left && r.Pair.Right == *right)
          FShown.push_back(int(i));
      }
      return;
    }
  }
  // Used also when either character has no glyph in the font, or before any font was loaded.
  FShown = FilterKerningRows(FRows, FSubtable, FText.toStdString(), FGlyphNames);
}

// The model is flat, so any valid parent has no children.
int TKerningPairModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(FShown.size()); }
int TKerningPairModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// Maps a view row to its full row through FShown; at() throws rather than reading past either
// vector.
const TKerningRow& TKerningPairModel::Row(int row) const { return FRows.at(size_t(FShown.at(size_t(row)))); }

QVariant TKerningPairModel::data(const QModelIndex& index, int role) const {
  // Guards against an index left over from before the filter shrank the rows.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TKerningRow& r = Row(index.row());
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      // Padded widths right-align in the view's fixed-pitch font.
      case ColLeft: return QString::asprintf("%5d", r.Pair.Left);
      case ColRight: return QString::asprintf("%5d", r.Pair.Right);
      case ColValue: return QString::asprintf("%6d", r.Pair.Value);
    }
  } else if (role == Qt::TextAlignmentRole) {
    return int(Qt::AlignRight | Qt::AlignVCenter);
  } else if (role == Qt::ToolTipRole) {
    // Glyphs beyond the name list show an empty name rather than failing.
    auto name = [this](uint16_t g) {
      return g < FGlyphNames.size() ? QString::fromStdString(FGlyphNames[g]) : QString();
    };
    // Subtables are numbered from 1 for display, as in the subtable box.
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

// Searches only the shown rows and returns a view row, so a pair hidden by the filter gives -1
// just as a missing pair does.
int TKerningPairModel::RowOf(int subtable, uint16_t left, uint16_t right) const {
  for (size_t i = 0; i < FShown.size(); ++i) {
    const TKerningRow& r = FRows[size_t(FShown[i])];
    if (r.Subtable == subtable && r.Pair.Left == left && r.Pair.Right == right) return int(i);
  }
  return -1;
}

// Updates only the model's copy of the row; the caller has already changed the font or the draft,
// and only the Value cell is repainted.
void TKerningPairModel::SetValue(int row, int16_t value) {
  FRows.at(size_t(FShown.at(size_t(row)))).Pair.Value = value;
  emit dataChanged(index(row, ColValue), index(row, ColValue));
}

// ---- TGposKerningPairModel ----------------------------------------------------------------

TGposKerningPairModel::TGposKerningPairModel(const TFTfont& font, const TGposKerning& kerning, QObject* parent)
    : QAbstractTableModel(parent), FFont(font), FKerning(kerning) {}

// Rows and names are reread and the current filter text applied again, so a reload after a draft
// edit keeps the user's filter.
void TGposKerningPairModel::Reload() {
  beginResetModel();
  FRows = FKerning.Rows();
  FGlyphNames = GlyphNameList(FFont);
  FShown = FilterGposKernRows(FFont, FKerning, FRows, FText.toStdString(), FGlyphNames);
  endResetModel();
}

void TGposKerningPairModel::SetFilter(const QString& text) {
  beginResetModel();
  FText = text;
  // Filters the rows already held, without rereading the draft.
  FShown = FilterGposKernRows(FFont, FKerning, FRows, FText.toStdString(), FGlyphNames);
  endResetModel();
}

int TGposKerningPairModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(FShown.size()); }
int TGposKerningPairModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// Same mapping as the kern table model: view row to FShown to FRows, with at() bounds checks.
const TGposKernRow& TGposKerningPairModel::Row(int row) const { return FRows.at(size_t(FShown.at(size_t(row)))); }

// Matches on kind, subtable and both sides but not the value, so a row is found again after its
// value has been edited.
int TGposKerningPairModel::RowOf(const TGposKernRow& row) const {
  for (size_t i = 0; i < FShown.size(); ++i) {
    const TGposKernRow& r = FRows[size_t(FShown[i])];
    if (r.ClassPair == row.ClassPair && r.Subtable == row.Subtable && r.Left == row.Left && r.Right == row.Right)
      return int(i);
  }
  return -1;
}

// Only the cached row changes; the draft itself was already set by the caller through
// FGpos.SetValue.
void TGposKerningPairModel::SetValue(int row, int16_t value) {
  FRows.at(size_t(FShown.at(size_t(row)))).Value = value;
  emit dataChanged(index(row, ColValue), index(row, ColValue));
}

QVariant TGposKerningPairModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TGposKernRow& r = Row(index.row());
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      // Sides 1 and 2 are the left and right; a class pair's side text comes from GposKernSideText
      // instead of an index.
      case ColLeft: return QString::fromStdString(GposKernSideText(FKerning, r, 1, FGlyphNames));
      case ColRight: return QString::fromStdString(GposKernSideText(FKerning, r, 2, FGlyphNames));
      case ColValue: return QString::asprintf("%6d", r.Value);
      // A class pair reads as such even if it is also marked as an exception.
      case ColKind: return r.ClassPair ? tr("class pair") : r.Exception ? tr("exception") : tr("glyph pair");
    }
  } else if (role == Qt::TextAlignmentRole) {
    // Only the value is right-aligned; side texts may be names, so they read from the left.
    return int((index.column() == ColValue ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  } else if (role == Qt::ToolTipRole) {
    // For glyph pairs, Left and Right are glyph indexes; for class pairs they are class numbers,
    // so the tooltip counts each class's members instead, e.g. "3 × 5 glyphs".
    if (!r.ClassPair) return tr("glyphs %1 and %2, lookup %3").arg(r.Left).arg(r.Right).arg(r.Lookup);
    const TGposPairSubtable& st = FKerning.Subtable(r.Subtable);
    return tr("%1 × %2 glyphs, lookup %3")
        .arg(st.Members(1, r.Left).size())
        .arg(st.Members(2, r.Right).size())
        .arg(r.Lookup);
  }
  return {};
}

QVariant TGposKerningPairModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case ColLeft: return tr("Left");
    case ColRight: return tr("Right");
    case ColValue: return tr("Value");
    case ColKind: return tr("Kind");
  }
  return {};
}

// ---- TAddKerningPairForm ------------------------------------------------------------------

TAddKerningPairForm::TAddKerningPairForm(const TFTfont& font, QWidget* parent) : QDialog(parent), FFont(font) {
  setObjectName("AddKerningPairForm");
  setWindowTitle(tr("Add Kerning Pair"));
  // With no glyphs the maximum is clamped to 0, so the range stays 0..0 rather than becoming
  // 0..-1.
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
  // The previews follow the fields whenever a value changes.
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
  // Both fields start at 0 without emitting valueChanged, so the previews are set here to match.
  FLeftPreview->SetGlyph(&FFont, 0);
  FRightPreview->SetGlyph(&FFont, 0);
  resize(340, 320);
}

// The spin ranges keep the casts in range: glyphs fit uint16_t and values fit int16_t.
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
  // Fixed pitch makes the model's padded numbers line up in columns.
  FView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Every row has one height: the view never measures rows, however many pairs there are.
  FView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Row height is derived from the font once, plus 4 pixels of padding.
  FView->verticalHeader()->setDefaultSectionSize(FView->fontMetrics().height() + 4);
  FView->verticalHeader()->hide();
  FView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // The view's own actions form its context menu, so Delete All appears on right-click.
  FView->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* deleteAll = new QAction(tr("Delete All"), FView);
  deleteAll->setObjectName("DeleteAllItem");
  FView->addAction(deleteAll);
  connect(deleteAll, &QAction::triggered, this, &TKerningForm::DeleteAll);

  // The GPOS kern feature's pairs, in a list of their own.
  std::string gposError;
  // Even on failure, FGpos is still handed to the model and the line; the error only disables the
  // GPOS choice and the line.
  if (!ReadFontGposKerning(FFont, FGpos, gposError)) FGposError = gposError;
  FGposModel = new TGposKerningPairModel(FFont, FGpos, this);
  FGposView = new QTableView(this);
  FGposView->setObjectName("GposPairList");
  FGposView->setModel(FGposModel);
  FGposView->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGposView->setSelectionMode(QAbstractItemView::SingleSelection);
  FGposView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGposView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FGposView->verticalHeader()->setDefaultSectionSize(FGposView->fontMetrics().height() + 4);
  FGposView->verticalHeader()->hide();
  FGposView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

  FSource = new QComboBox(this);
  FSource->setObjectName("SourceBox");
  FSource->addItem(tr("kern table"));
  FSource->addItem(tr("GPOS kern feature"));
  if (!FGposError.empty()) {
    // A GPOS that cannot be read stays as it is: its kerning cannot be shown.
    FSource->setItemData(GposFeature, QVariant(0), Qt::UserRole - 1);
    FSource->setItemData(GposFeature, QString::fromStdString(FGposError), Qt::ToolTipRole);
  }

  FSubtables = new QComboBox(this);
  FSubtables->setObjectName("SubtableBox");
  FFilter = new QLineEdit(this);
  FFilter->setObjectName("FilterField");
  FFilter->setPlaceholderText(tr("glyph index, name or characters"));
  FFilter->setClearButtonEnabled(true);
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(new QLabel(tr("Source:"), this));
  filterRow->addWidget(FSource);
  FSubtableLabel = new QLabel(tr("Subtable:"), this);
  filterRow->addWidget(FSubtableLabel);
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
  FMembersButton = new QPushButton(tr("Members"), this);
  FMembersButton->setObjectName("MembersButton");
  FMembersButton->setCheckable(true);
  valueRow->addWidget(FMembersButton);

  // The members of a class pair's classes, with moving glyphs into and out of them.
  FMembersPanel = new QGroupBox(tr("Class members"), this);
  auto* membersLayout = new QHBoxLayout(FMembersPanel);
  // k is the side number used throughout: 1 for left, 2 for right, as in Members(k, ...) and
  // MoveGlyph.
  for (int k = 1; k <= 2; ++k) {
    const QString sideName = k == 1 ? "Left" : "Right";
    auto* list = new QListWidget(FMembersPanel);
    list->setObjectName(sideName + "Members");
    auto* add = new QPushButton(tr("Add..."), FMembersPanel);
    add->setObjectName(sideName + "AddMemberButton");
    auto* remove = new QPushButton(tr("Remove"), FMembersPanel);
    remove->setObjectName(sideName + "RemoveMemberButton");
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(k == 1 ? tr("Left class:") : tr("Right class:"), FMembersPanel));
    column->addWidget(list, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(add);
    row->addWidget(remove);
    column->addLayout(row);
    membersLayout->addLayout(column);
    (k == 1 ? FLeftMembers : FRightMembers) = list;
    connect(add, &QPushButton::clicked, this, [this, k]() {
      bool ok = false;
      const QString text = QInputDialog::getText(this, tr("Add to Class"), tr("Glyph (name, index or U+XXXX):"),
                                                 QLineEdit::Normal, {}, &ok);
      if (!ok || text.isEmpty()) return;
      TGlyphSelection chosen = ParseGlyphSelector(FFont, text.toStdString());
      // Accepts exactly one glyph: a selector that names several is refused, and an invalid one
      // shows the selector's own error text.
      if (!chosen || chosen.Indices.size() != 1) {
        TableDialogMessage(TMsgKind::Error, chosen ? tr("Give one glyph.")
                                                   : QString::fromStdString(GlyphSelectorErrorText(*chosen.Error)));
        return;
      }
      MoveGlyphIntoClass(k, uint16_t(chosen.Indices[0]));
    });
    connect(remove, &QPushButton::clicked, this, [this, k, list]() {
      QListWidgetItem* item = list->currentItem();
      // The glyph index comes from the UserRole data set when ShowMembers filled the list.
      if (item) MoveGlyphOutOfClass(k, uint16_t(item->data(Qt::UserRole).toInt()));
    });
  }
  // Hidden until the Members button is checked; ShowMembers decides from then on.
  FMembersPanel->hide();

  auto* side = new QVBoxLayout;
  side->addLayout(valueRow);
  side->addWidget(previewGroup);
  side->addWidget(FMembersPanel, 1);
  side->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FAdd);
  buttons->addWidget(FDelete);
  buttons->addStretch();
  side->addLayout(buttons);

  auto* top = new QHBoxLayout;
  top->addWidget(FView, 1);
  top->addWidget(FGposView, 1);
  top->addLayout(side, 1);
  // The kerning line: typed text shaped with the kerning as edited here, in GPOS or in the
  // kern table (the draft's own, so that the list, the value field and OK see its edits).
  const TFTunknown* gposTable = FFont.RawTable("GPOS");
  // The GPOS line kerning works on the draft and on the font's raw GPOS bytes, which are empty
  // when the font has no GPOS table.
  FLineKerning =
      std::make_unique<TGposLineKerning>(FFont, FGpos, gposTable ? gposTable->Data : std::vector<uint8_t>());
  FKernLineKerning = std::make_unique<TKernTableLineKerning>(FFont);
  // The line gets its source once it is shown (UpdateLine).
  FLine = new TKerningLine(FFont, nullptr, this);
  FLineField = new QLineEdit(this);
  FLineField->setObjectName("KerningLineField");
  FLineField->setText("AVATAR To");
  FLineRow = new QWidget(this);
  auto* lineLayout = new QVBoxLayout(FLineRow);
  lineLayout->setContentsMargins(0, 0, 0, 0);
  auto* lineFieldRow = new QHBoxLayout;
  lineFieldRow->addWidget(new QLabel(tr("Kerning line:"), FLineRow));
  lineFieldRow->addWidget(FLineField, 1);
  lineFieldRow->addWidget(new QLabel(tr("Alt+Left/Right or drag a glyph to kern"), FLineRow));
  lineLayout->addLayout(lineFieldRow);
  lineLayout->addWidget(FLine);
  // Set by hand because the textChanged connection to the line is only made further down.
  FLine->SetText(FLineField->text());
  FLineNote = new QLabel(this);
  FLineNote->setObjectName("KerningLineNote");
  FLineNote->setWordWrap(true);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filterRow);
  layout->addLayout(top, 1);
  layout->addWidget(FLineRow);
  layout->addWidget(FLineNote);
  layout->addWidget(MakeOkCancelHelp(this, "kerning"));

  connect(FAdd, &QPushButton::clicked, this, &TKerningForm::AddClick);
  connect(FDelete, &QPushButton::clicked, this, &TKerningForm::DeleteSelected);
  connect(FValue, &QSpinBox::valueChanged, this, &TKerningForm::ValueEdited);
  connect(FFilter, &QLineEdit::textChanged, this, &TKerningForm::FilterChanged);
  connect(FSubtables, &QComboBox::currentIndexChanged, this, &TKerningForm::FilterChanged);
  connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TKerningForm::RowSelected);
  connect(FGposView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TKerningForm::RowSelected);
  connect(FMembersButton, &QPushButton::toggled, this, &TKerningForm::ShowMembers);
  connect(FLineField, &QLineEdit::textChanged, FLine, &TKerningLine::SetText);
  connect(FLine, &TKerningLine::KerningEdited, this, &TKerningForm::LineKerned);

  // FillSubtables filters the model before it has rows, and the Reload calls that follow give both
  // models their content.
  FillSubtables();
  FModel->Reload(FFont);
  FGposModel->Reload();
  // Fonts that kern in GPOS and have no kern table open on their GPOS kerning.
  {
    // The initial choice is made silently; SourceChanged is then run once, explicitly, to set up
    // everything for it.
    const QSignalBlocker block(FSource);
    // GPOS is chosen first only when it can be read, already has a kern feature and the font has
    // no kern table; every other font opens on the kern table.
    FSource->setCurrentIndex(FGposError.empty() && FGpos.HasFeature() && !FFont.Has("kern") ? GposFeature : KernTable);
  }
  connect(FSource, &QComboBox::currentIndexChanged, this, &TKerningForm::SourceChanged);
  // Sets visibility, the kerning line and the filter for the initial source, and selects the first
  // row.
  SourceChanged();
  resize(760, 500);
}

TKerningForm::TSource TKerningForm::Source() const {
  // Any index other than GposFeature counts as the kern table.
  return FSource->currentIndex() == GposFeature ? GposFeature : KernTable;
}

QTableView* TKerningForm::CurrentView() const { return Source() == GposFeature ? FGposView : FView; }

// Only one view is visible at a time, and the subtable box applies to the kern table alone.
void TKerningForm::SourceChanged() {
  const bool gpos = Source() == GposFeature;
  FView->setVisible(!gpos);
  FGposView->setVisible(gpos);
  FSubtables->setVisible(!gpos);
  FSubtableLabel->setVisible(!gpos);
  // Delete All acts on the kern table only, so it is disabled while GPOS is shown.
  for (QAction* a : FView->actions()) a->setEnabled(!gpos);
  UpdateLine();
  FilterChanged();
}

// Where shapers take this font's kerning from, judged from the font and the draft together, so it
// can change after GPOS edits.
TFontKerningSource TKerningForm::LineSource() const { return FontKerningSource(FFont, FGpos); }

void TKerningForm::UpdateLine() {
  const bool kernTable = LineSource() == TFontKerningSource::KernTable;
  // A GPOS that cannot be read may hold a kern feature that hides the kern table: where
  // shapers read the kerning is not known, so the line is not offered.
  const bool shown = FGposError.empty() && kernTable == (Source() == KernTable);
  FLineRow->setVisible(shown);
  FLineNote->setVisible(!shown);
  if (!shown) {
    if (!FGposError.empty())
      FLineNote->setText(tr("The kerning line needs the GPOS table, which cannot be read: %1")
                             .arg(QString::fromStdString(FGposError)));
    else if (kernTable)
      FLineNote->setText(tr("Text is shaped with this font's kern table, which shapers apply while GPOS has no "
                            "kern feature: the kerning line is under \"kern table\". A pair added here starts a "
                            "GPOS kern feature, and shapers then ignore the kern table."));
    else if (FFont.Has("kern"))
      FLineNote->setText(tr("Text is shaped with the GPOS kern feature; shapers ignore the kern table while it "
                            "exists. The kerning line is under \"GPOS kern feature\"."));
    else
      FLineNote->setText(tr("The font has no kerning yet: kerning made in the kerning line starts a GPOS kern "
                            "feature. The kerning line is under \"GPOS kern feature\"."));
  }
  // A hidden line is not shaped; it is shaped again with its source when it is shown.
  TKerningLineSource* source = nullptr;
  // The cast gives both branches of the conditional one pointer type.
  if (shown) source = kernTable ? static_cast<TKerningLineSource*>(FKernLineKerning.get()) : FLineKerning.get();
  // A null source leaves the hidden line unshaped.
  FLine->SetSource(source);
}

// Runs after the line has changed kerning, so the list is reloaded and moved to the pair just
// kerned.
void TKerningForm::LineKerned() {
  // The list follows the line: the pair at its cursor is selected when the filter shows it.
  const auto& placed = FLine->Placed();
  const int cursor = FLine->Cursor();
  // The pair is the two glyphs around the cursor: with 4 glyphs placed and the cursor at 2, the
  // pair is placed[1] and placed[2]; a cursor at 0 or at the end gives no pair.
  const bool pair = cursor >= 1 && size_t(cursor) < placed.size();
  const uint16_t left = pair ? placed[size_t(cursor - 1)].Glyph : 0, right = pair ? placed[size_t(cursor)].Glyph : 0;
  if (LineSource() == TFontKerningSource::KernTable) {
    const TFTkern* kern = FFont.Table<TFTkern>();
    // The subtable is looked up before the reload, and -1 means there is no pair or no kern table.
    const int subtable = pair && kern ? KernTableSubtableOf(*kern, left, right) : -1;
    const int before = FView->selectionModel()->currentIndex().row();
    // A pair added may have started a subtable.
    FillSubtables();
    FModel->Reload(FFont);
    int row = subtable >= 0 ? FModel->RowOf(subtable, left, right) : -1;
    // When the pair cannot be found, the previously selected row is kept, clamped to the new
    // count; an empty list gives -1, which clears the selection.
    if (row < 0) row = std::min(before, FModel->rowCount() - 1);
    SelectRow(row);
    return;
  }
  std::optional<TGposKernRow> decides;
  // The row the draft reports for this pair, found again after the reload by its kind, subtable
  // and sides.
  if (pair) decides = FGpos.RowOf(left, right);
  FGposModel->Reload();
  const int row = decides ? FGposModel->RowOf(*decides) : -1;
  if (row >= 0) SelectRow(row);
}

bool TKerningForm::ConfirmGposKerning() {
  // Asks only when the font currently shapes with its kern table, and only once per dialog:
  // FHidingAccepted remembers the answer OK.
  if (FHidingAccepted || LineSource() != TFontKerningSource::KernTable) return true;
  const TFTkern* kern = FFont.Table<TFTkern>();
  const QString text =
      tr("This font kerns in its kern table (%1 pairs). Programs that shape text apply the kern table only "
         "while GPOS has no kern feature: a pair added to GPOS starts one, and from then on they ignore every "
         "pair of the kern table and apply the GPOS pairs only.\n\rAdd kerning to GPOS anyway?")
          .arg(kern ? kern->TotalPairCount() : 0);
  if (DefaultPrompter().Message(TMsgKind::Warning, text.toStdString(), TMsgButtons::OKCancel) != TMsgAnswer::OK)
    return false;
  FHidingAccepted = true;
  return true;
}

// The lists are always cleared; they are refilled only while the button is both checked and
// enabled and the current GPOS row is a class pair.
void TKerningForm::ShowMembers() {
  const bool show = FMembersButton->isChecked() && FMembersButton->isEnabled();
  FMembersPanel->setVisible(show);
  FLeftMembers->clear();
  FRightMembers->clear();
  const QModelIndex current = FGposView->selectionModel()->currentIndex();
  if (!show || !current.isValid()) return;
  const TGposKernRow& r = FGposModel->Row(current.row());
  if (!r.ClassPair) return;
  const std::vector<std::string> names = GlyphNameList(FFont);
  const TGposPairSubtable& st = FGpos.Subtable(r.Subtable);
  for (int k = 1; k <= 2; ++k) {
    QListWidget* list = k == 1 ? FLeftMembers : FRightMembers;
    for (uint16_t g : st.Members(k, k == 1 ? r.Left : r.Right)) {
      // Each entry reads "name [index]", with an empty name for a glyph outside the name list.
      auto* item = new QListWidgetItem(QString("%1 [%2]").arg(QString::fromStdString(g < names.size() ? names[g] : "")).arg(g), list);
      item->setData(Qt::UserRole, int(g));
    }
  }
}

bool TKerningForm::MoveGlyphIntoClass(int side, uint16_t glyph) {
  const QModelIndex current = FGposView->selectionModel()->currentIndex();
  // Acts only under the GPOS source, with a row selected and a glyph inside the font.
  if (Source() != GposFeature || !current.isValid() || glyph >= FFont.GlyphCount()) return false;
  // A copy, because RefillGpos reloads the model's rows and would leave a reference dangling.
  const TGposKernRow r = FGposModel->Row(current.row());
  if (!r.ClassPair) return false;
  // The glyph joins the selected row's class on the given side.
  FGpos.MoveGlyph(r.Subtable, side, glyph, side == 1 ? r.Left : r.Right);
  // The same class pair is looked up again after the reload and reselected.
  RefillGpos(r);
  return true;
}

bool TKerningForm::MoveGlyphOutOfClass(int side, uint16_t glyph) {
  const QModelIndex current = FGposView->selectionModel()->currentIndex();
  if (Source() != GposFeature || !current.isValid() || glyph >= FFont.GlyphCount()) return false;
  const TGposKernRow r = FGposModel->Row(current.row());
  if (!r.ClassPair) return false;
  // Moving a glyph out of a class puts it into class 0 on that side.
  FGpos.MoveGlyph(r.Subtable, side, glyph, 0);
  RefillGpos(r);
  return true;
}

// The line is updated first so it shapes with the edited draft; then the given row is selected, or
// else the previous row clamped: before 5 with 3 rows left selects 2, and no rows clears the
// selection.
void TKerningForm::RefillGpos(const std::optional<TGposKernRow>& select) {
  UpdateLine();
  const int before = FGposView->selectionModel()->currentIndex().row();
  FGposModel->Reload();
  int row = select ? FGposModel->RowOf(*select) : -1;
  if (row < 0) row = std::min(std::max(before, 0), FGposModel->rowCount() - 1);
  SelectRow(row);
}

void TKerningForm::accept() {
  // Kern table edits are already in the font; only an edited GPOS draft is written back here.
  if (FGpos.Edited()) {
    const std::string failure = ApplyGposKerning(FFont, FGpos);
    if (!failure.empty()) {
      TableDialogMessage(TMsgKind::Error, tr("The kerning cannot be written into the GPOS table: %1")
                                              .arg(QString::fromStdString(failure)));
      // On failure the dialog stays open with the draft unchanged, so nothing is lost.
      return;
    }
  }
  QDialog::accept();
}

int TKerningForm::WorkingSubtable() const {
  // Under "All subtables", new pairs go to the subtable that DefaultWorkingSubtable picks for the
  // font.
  const int chosen = FSubtables->currentIndex() - 1;  // entry 0 is "All subtables"
  return chosen >= 0 ? chosen : DefaultWorkingSubtable(FFont);
}

void TKerningForm::FillSubtables() {
  // Signals are blocked so rebuilding the items does not run FilterChanged, which would select the
  // first row.
  const QSignalBlocker block(FSubtables);
  const int before = FSubtables->currentIndex();
  FSubtables->clear();
  FSubtables->addItem(tr("All subtables"));
  if (const TFTkern* kern = FFont.Table<TFTkern>())
    for (int s = 0; s < kern->SubtableCount(); ++s)
      FSubtables->addItem(tr("Subtable %1 (%2 pairs)").arg(s + 1).arg(kern->Subtable(s).PairCount()));
  // The previous choice is kept if it still exists: index 3 with only 2 subtables left (3 entries)
  // falls back to 0, "All subtables".
  FSubtables->setCurrentIndex(before >= 0 && before < FSubtables->count() ? before : 0);
  // Applied by hand because the blocked signal did not apply it.
  FModel->SetFilter(FSubtables->currentIndex() - 1, FFilter->text());
}

// Used after a kern table add: reloads, then selects the pair or else the first row.
void TKerningForm::Refill(int subtable, uint16_t left, uint16_t right) {
  FillSubtables();
  FModel->Reload(FFont);
  UpdateLine();
  int row = FModel->RowOf(subtable, left, right);
  if (row < 0 && FModel->rowCount() > 0) row = 0;
  SelectRow(row);
}

// Works on whichever view the current source shows; an out-of-range row clears the selection.
void TKerningForm::SelectRow(int row) {
  QTableView* view = CurrentView();
  QAbstractItemModel* model = view->model();
  if (row >= 0 && row < model->rowCount()) {
    const QModelIndex index = model->index(row, 0);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(index);
  } else {
    view->selectionModel()->clear();
  }
  // Called directly so the value field and previews follow even when the current row does not
  // change.
  RowSelected();
}

void TKerningForm::RowSelected() {
  if (Source() == GposFeature) {
    const QModelIndex current = FGposView->selectionModel()->currentIndex();
    const bool selected = current.isValid() && current.row() < FGposModel->rowCount();
    FDelete->setEnabled(selected);
    FValue->setEnabled(selected);
    // Members only makes sense for a class pair.
    FMembersButton->setEnabled(selected && FGposModel->Row(current.row()).ClassPair);
    // Guards ValueEdited while setValue below fires valueChanged, so showing a row never writes
    // its value back.
    FShowing = true;
    if (selected) {
      const TGposKernRow& r = FGposModel->Row(current.row());
      FValue->setValue(r.Value);
      uint16_t left = r.Left, right = r.Right;
      if (r.ClassPair) {
        // A class is previewed by its first glyph.
        const TGposPairSubtable& st = FGpos.Subtable(r.Subtable);
        std::vector<uint16_t> l = st.Members(1, r.Left), rr = st.Members(2, r.Right);
        // An empty class is previewed with glyph 0.
        left = l.empty() ? 0 : l.front();
        right = rr.empty() ? 0 : rr.front();
      }
      FLeftPreview->SetGlyph(&FFont, left);
      FRightPreview->SetGlyph(&FFont, right);
    } else {
      FLeftPreview->SetGlyph(nullptr, 0);
      FRightPreview->SetGlyph(nullptr, 0);
    }
    FShowing = false;
    ShowMembers();
    return;
  }
  // Kern table rows have no classes, so the members panel is disabled and then cleared by
  // ShowMembers.
  FMembersButton->setEnabled(false);
  ShowMembers();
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
  // Ignores the changes RowSelected makes while it is showing a row.
  if (FShowing) return;
  if (Source() == GposFeature) {
    const QModelIndex current = FGposView->selectionModel()->currentIndex();
    if (!current.isValid()) return;
    // The draft is changed first, then the cached row, so the list and the line agree with the
    // draft.
    FGpos.SetValue(FGposModel->Row(current.row()), int16_t(value));
    FGposModel->SetValue(current.row(), int16_t(value));
    UpdateLine();
    return;
  }
  const QModelIndex current = FView->selectionModel()->currentIndex();
  if (!current.isValid()) return;
  // A copy, since the row is needed after the font has been changed.
  const TKerningRow r = FModel->Row(current.row());
  // The cached row is updated only if the font accepted the new value.
  if (SetKerningValue(FFont, r.Subtable, r.Pair.Left, r.Pair.Right, int16_t(value))) {
    FModel->SetValue(current.row(), int16_t(value));
    UpdateLine();
  }
}

void TKerningForm::FilterChanged() {
  if (Source() == GposFeature) {
    FGposModel->SetFilter(FFilter->text());
    // Each filter change selects the first shown row, or clears the selection when nothing
    // matches.
    SelectRow(FGposModel->rowCount() > 0 ? 0 : -1);
    return;
  }
  FModel->SetFilter(FSubtables->currentIndex() - 1, FFilter->text());
  SelectRow(FModel->rowCount() > 0 ? 0 : -1);
}

void TKerningForm::AddClick() {
  TAddKerningPairForm form(FFont, this);
  // The add form is modal; a cancel adds nothing.
  if (form.exec() == QDialog::Accepted) AddPair(form.Pair());
}

TKernAddResult TKerningForm::AddPair(const TcvlKerningPair& pair) {
  if (Source() == GposFeature) {
    // The GPOS branch checks glyph range itself, since the kern table's add call is not used here.
    if (pair.Left >= FFont.GlyphCount() || pair.Right >= FFont.GlyphCount()) {
      TableDialogMessage(TMsgKind::Error, tr("The font has no glyph %1 (its glyphs are 0 to %2).")
                                              .arg(std::max(pair.Left, pair.Right))
                                              .arg(int(FFont.GlyphCount()) - 1));
      return TKernAddResult::GlyphOutsideFont;
    }
    std::optional<TGposKernRow> existing = FGpos.RowOf(pair.Left, pair.Right);
    // An existing glyph pair keeps its value and is selected instead; a pair covered only by a
    // class pair does not block, and a glyph pair is added.
    if (existing && !existing->ClassPair) {
      TableDialogMessage(TMsgKind::Information, tr("GPOS holds a pair of glyphs %1 and %2 already; its value stays.")
                                                    .arg(pair.Left)
                                                    .arg(pair.Right));
      // The filter is cleared because RowOf searches only shown rows, and the pair could otherwise
      // be filtered out.
      FFilter->clear();
      RefillGpos(existing);
      return TKernAddResult::AlreadyPresent;
    }
    // Declining the warning leaves the draft untouched.
    if (!ConfirmGposKerning()) return TKernAddResult::Declined;
    FGpos.SetGlyphPair(pair.Left, pair.Right, pair.Value);
    FFilter->clear();
    RefillGpos(FGpos.RowOf(pair.Left, pair.Right));
    return TKernAddResult::Added;
  }
  // Pairs go into the chosen subtable, or the default one under "All subtables"; the result code
  // decides the message.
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
      // The existing pair is still selected so the user sees its value.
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
    case TKernAddResult::Declined:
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
  if (Source() == GposFeature) {
    const QModelIndex current = FGposView->selectionModel()->currentIndex();
    if (!current.isValid()) return;
    // Deletes from the draft; RefillGpos with no row keeps the selection at the same position,
    // clamped.
    FGpos.DeleteRow(FGposModel->Row(current.row()));
    RefillGpos(std::nullopt);
    return;
  }
  const QModelIndex current = FView->selectionModel()->currentIndex();
  if (!current.isValid()) return;
  const int row = current.row();
  const TKerningRow r = FModel->Row(row);
  // If the font refuses the deletion, the list is left as it is.
  if (!DeleteKerningPair(FFont, r.Subtable, r.Pair.Left, r.Pair.Right)) return;
  FillSubtables();
  FModel->Reload(FFont);
  UpdateLine();
  // The same row index is selected again, so deleting row 3 of 4 selects the new last row, 2.
  SelectRow(std::min(row, FModel->rowCount() - 1));
}

void TKerningForm::DeleteAll() {
  // Entry 0 is "All subtables", giving -1 and so deleting every subtable.
  const int chosen = FSubtables->currentIndex() - 1;
  if (chosen >= 0) {
    DeleteAllKerningPairs(FFont, chosen);
  } else {
    while (FFont.Table<TFTkern>()) DeleteAllKerningPairs(FFont, 0);
  }
  // Returns to "All subtables" before rebuilding, as the chosen subtable may be gone.
  FSubtables->setCurrentIndex(0);
  FillSubtables();
  FModel->Reload(FFont);
  UpdateLine();
  SelectRow(FModel->rowCount() > 0 ? 0 : -1);
}

}  // namespace cvl
