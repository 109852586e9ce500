/*
 * Implements the cmap mapping dialog, the platform dialog and the picker for a new
 * platform/encoding pair. The mapping dialog shows one glyph, chosen by a scroll bar, and lists
 * the character codes that map to it in the selected cmap subtable. FShownCodes is rebuilt
 * alongside that list, so a list row can always be turned back into a code. The platform dialog
 * lists the pairs of the name table and adds, deletes or converts them, using the picker for
 * additions. Both dialogs edit the font they are given directly; RunMappingDialog and
 * RunPlatformDialog pass them a draft through the font window's document.
 */
#include "dialogs/mapping.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

#include "base/prompter.h"
#include "editors/glyphpreview.h"
#include "dialogs/tabledialogkit.h"
#include "editors/glyphproperties.h"
#include "font/tables/cmap.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/name.h"
#include "font/tables/post.h"
#include "font/rules/mapping.h"
#include "font/tablesnapshot.h"
#include "shell/cvlchildwin.h"
#include "shell/cvlhelp.h"
#include "shell/fontdocument.h"

namespace cvl {

namespace {

// Yields 0 when the font has no glyf table, so callers can test for glyphs before they turn a
// glyph index into a one-based uint16_t.
int GlyphCountOf(const TFTfont& font) { return font.Table<TFTglyf>() ? font.Table<TFTglyf>()->Count() : 0; }

// Splits a packed pair key back into platform and encoding IDs and returns the readable name of
// that pair.
QString PairName(uint32_t key) {
  return QString::fromStdString(PlatformEncodingName(CmapPairPlatform(key), CmapPairEncoding(key)));
}

}  // namespace

// ---- mapping dialog ---------------------------------------------------------------------------

std::function<int(TMappingDlg&)> TMappingDlg::ExecHook;
// A test can set ExecHook to drive the dialog instead of running the modal loop with exec().
int TMappingDlg::Run() { return ExecHook ? ExecHook(*this) : exec(); }

TMappingDlg::TMappingDlg(TFTfont& font, int glyphIndex, QWidget* parent) : QDialog(parent), FFont(font) {
  setObjectName("MappingDlg");
  setWindowTitle(tr("Mapping dialog"));

  FTablesGroup = new QGroupBox(tr("Mapping tables"), this);
  FTablesGroup->setObjectName("TablesGroup");
  FSubtables = new QListWidget(FTablesGroup);
  FSubtables->setObjectName("SubtableList");
  (new QVBoxLayout(FTablesGroup))->addWidget(FSubtables);

  FGlyphGroup = new QGroupBox(this);
  FGlyphGroup->setObjectName("GlyphGroup");
  FPreview = new TGlyphPreview(FGlyphGroup);
  FPreview->setObjectName("GlyphPreview");
  FPreview->setMinimumSize(200, 200);
  FScroll = new QScrollBar(Qt::Vertical, FGlyphGroup);
  FScroll->setObjectName("GlyphScrollBar");
  FScroll->setPageStep(10);
  auto* glyphLayout = new QHBoxLayout(FGlyphGroup);
  glyphLayout->addWidget(FPreview, 1);
  glyphLayout->addWidget(FScroll);

  FMappingsGroup = new QGroupBox(tr("Mappings"), this);
  FMappingsGroup->setObjectName("MappingsGroup");
  FMappings = new QListWidget(FMappingsGroup);
  FMappings->setObjectName("MappingList");
  // Lets eventFilter turn the Insert and Delete keys on the mappings list into Add and Delete.
  FMappings->installEventFilter(this);
  FCodeField = new TCodeField(true, FMappingsGroup);
  FCodeField->setObjectName("CodeField");
  FHexButton = new QToolButton(FMappingsGroup);
  FHexButton->setObjectName("HexButton");
  FHexButton->setText(tr("Hex"));
  FHexButton->setCheckable(true);
  FDecButton = new QToolButton(FMappingsGroup);
  FDecButton->setObjectName("DecButton");
  FDecButton->setText(tr("Dec"));
  FDecButton->setCheckable(true);
  // The group makes Hex and Dec exclusive. Hex is checked here, before the toggled connection is
  // made further down, so this initial check does not call SetHexadecimal.
  auto* bases = new QButtonGroup(this);
  bases->addButton(FHexButton);
  bases->addButton(FDecButton);
  FHexButton->setChecked(true);
  FAddButton = new QPushButton(tr("Add"), FMappingsGroup);
  FAddButton->setObjectName("AddButton");
  // With auto-default off, Add and Delete never become the dialog's default button, so pressing
  // Enter goes to the OK button instead.
  FAddButton->setAutoDefault(false);
  FDeleteButton = new QPushButton(tr("Delete"), FMappingsGroup);
  FDeleteButton->setObjectName("DeleteButton");
  FDeleteButton->setAutoDefault(false);
  auto* codeRow = new QHBoxLayout;
  codeRow->addWidget(FCodeField, 1);
  codeRow->addWidget(FHexButton);
  codeRow->addWidget(FDecButton);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(FAddButton);
  buttonRow->addWidget(FDeleteButton);
  auto* mappingsLayout = new QVBoxLayout(FMappingsGroup);
  mappingsLayout->addWidget(FMappings, 1);
  mappingsLayout->addLayout(codeRow);
  mappingsLayout->addLayout(buttonRow);

  auto* top = new QHBoxLayout;
  top->addWidget(FTablesGroup);
  top->addWidget(FGlyphGroup, 1);
  top->addWidget(FMappingsGroup);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(MakeOkCancelHelp(this, "mapping"));

  // Showing.
  FSubtables->addItems(SubtableNames(font));
  const int count = GlyphCountOf(font);
  // If the font has no subtable or no glyph, all three groups are disabled. The scroll bar then
  // keeps its default range, and ShowGlyph still runs once with an empty preview.
  if (FSubtables->count() == 0 || count == 0) {
    FTablesGroup->setEnabled(false);
    FGlyphGroup->setEnabled(false);
    FMappingsGroup->setEnabled(false);
  } else {
    // These selections are made before the signal connections below, so they do not trigger a
    // fill; ShowGlyph at the end of the constructor does the first fill. Example: glyphIndex 500
    // in a font with 300 glyphs starts the scroll bar at 299.
    FSubtables->setCurrentRow(0);
    FScroll->setRange(0, count - 1);
    FScroll->setValue(std::clamp(glyphIndex, 0, count - 1));
  }
  connect(FSubtables, &QListWidget::currentRowChanged, this, [this] {
    FillMappings(0);
  });
  connect(FScroll, &QScrollBar::valueChanged, this, [this] { ShowGlyph(); });
  connect(FHexButton, &QToolButton::toggled, this, [this](bool on) { SetHexadecimal(on); });
  connect(FAddButton, &QPushButton::clicked, this, [this] { AddClick(); });
  connect(FDeleteButton, &QPushButton::clicked, this, [this] { DeleteClick(); });
  ShowGlyph();
  resize(720, 420);
}

// Glyph indices here are zero-based. The font calls in this file receive index + 1, and subtable
// calls receive row + 1.
int TMappingDlg::GlyphIndex() const { return FScroll->value(); }
// setValue is clamped to the scroll range, and a changed value triggers ShowGlyph through
// valueChanged.
void TMappingDlg::SetGlyphIndex(int index) { FScroll->setValue(index); }

uint32_t TMappingDlg::CurrentPair() const {
  const TFTcmap* cmap = FFont.Table<TFTcmap>();
  const int row = FSubtables->currentRow();
  // Returns 0 when there is no cmap table or no valid subtable row. List row 0 is subtable 1.
  if (!cmap || row < 0 || row >= cmap->SubtableCount()) return 0;
  return cmap->Subtable(row + 1).PairKey();
}

void TMappingDlg::ShowGlyph() {
  const int index = GlyphIndex();
  QString name;
  if (const TFTpost* post = FFont.Table<TFTpost>()) {
    TNameFormat2 rec;
    // The post name is looked up at the one-based index. It stays empty when there is no post
    // table or the lookup fails, so the title then shows only the index.
    if (post->GetGlyphName(index + 1, rec)) name = QString::fromStdString(rec.Name);
  }
  FGlyphGroup->setTitle(tr(" Glyph: [%1] %2 ").arg(index).arg(name));
  // Passes 0 instead of index + 1 when the font has no glyphs.
  FPreview->SetGlyph(&FFont, GlyphCountOf(FFont) > 0 ? index + 1 : 0);
  FillMappings(0);
}

void TMappingDlg::FillMappings(int select) {
  // The list and FShownCodes are cleared and refilled together, so list row i always shows
  // FShownCodes[i].
  FMappings->clear();
  FShownCodes.clear();
  const TFTcmap* cmap = FFont.Table<TFTcmap>();
  const int row = FSubtables->currentRow();
  // Codes are fetched only when the row is valid and glyphs exist, so the uint16_t cast always
  // receives a real glyph index.
  if (cmap && row >= 0 && row < cmap->SubtableCount() && GlyphCountOf(FFont) > 0)
    FShownCodes = CodesOfGlyphIn(*cmap, row + 1, static_cast<uint16_t>(GlyphIndex()));
  for (uint32_t code : FShownCodes) FMappings->addItem(QString::fromStdString(FormatCode(code, FCodeField->Hexadecimal())));
  // The requested row is clamped to the list. Example: select -1 gives row 0, and select 5 with
  // three items gives row 2.
  if (FMappings->count() > 0) FMappings->setCurrentRow(std::clamp(select, 0, FMappings->count() - 1));
  FDeleteButton->setEnabled(FMappings->count() > 0);
}

void TMappingDlg::SetHexadecimal(bool hexadecimal) {
  FCodeField->SetHexadecimal(hexadecimal);
  {
    // The blockers stop these setChecked calls from emitting toggled, which would call
    // SetHexadecimal again.
    const QSignalBlocker a(FHexButton), b(FDecButton);
    FHexButton->setChecked(hexadecimal);
    FDecButton->setChecked(!hexadecimal);
  }
  // Refilling re-renders every code in the new base while keeping the selected row.
  FillMappings(FMappings->currentRow());
}

void TMappingDlg::AddClick() {
  // Does nothing without a cmap table, a selected subtable or any glyph. The glyph check keeps the
  // uint16_t cast below meaningful.
  if (!FFont.Table<TFTcmap>() || FSubtables->currentRow() < 0 || GlyphCountOf(FFont) == 0) return;
  const int previous = FMappings->currentRow();
  AddCodeWithQuestions(FFont, CurrentPair(), FCodeField->Value(), static_cast<uint16_t>(GlyphIndex()));
  // The list is rebuilt from the table and the previous row is selected again, or row 0 if there
  // was no selection (-1).
  FillMappings(std::max(0, previous));
}

void TMappingDlg::DeleteClick() {
  TFTcmap* cmap = FFont.Table<TFTcmap>();
  const int row = FMappings->currentRow();
  // The row is checked against FShownCodes, which matches the list row for row, before it is used
  // as an index.
  if (!cmap || row < 0 || row >= static_cast<int>(FShownCodes.size())) return;
  const uint32_t code = FShownCodes[size_t(row)];
  cmap->DeleteMapping(CurrentPair(), code);
  // The deleted code is put back into the code field, so Add can restore it at once.
  FCodeField->SetValue(code);
  // Selects the row above the deleted one. Deleting row 0 asks for -1, which FillMappings clamps
  // to 0.
  FillMappings(row - 1);
}

bool TMappingDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FMappings && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The comma expression runs the action and then returns true, which consumes the key press.
    // All other events go to the base class.
    if (key->key() == Qt::Key_Insert) return AddClick(), true;
    if (key->key() == Qt::Key_Delete) return DeleteClick(), true;
  }
  return QDialog::eventFilter(watched, event);
}

// ---- platform dialogs ---------------------------------------------------------------------------

std::function<int(TAddPlatformForm&)> TAddPlatformForm::ExecHook;

TAddPlatformForm::TAddPlatformForm(const TFTfont& font, QWidget* parent) : QDialog(parent) {
  setObjectName("AddPlatformForm");
  setWindowTitle(tr("Add Platform"));
  FList = new QListWidget(this);
  FList->setObjectName("PairList");
  // Without a name table the list stays empty, OK is never enabled and Pick can only return -1.
  if (const TFTname* name = font.Table<TFTname>())
    for (const TPlatformRecord& r : AddablePairs(*name, font.Table<TFTcmap>())) {
      FList->addItem(QString::fromLatin1(r.Text));
      // FPairs receives one packed key per list item, in the same order, so a list row indexes it
      // directly.
      FPairs.push_back(CmapPairKey(r.PlatformID, r.EncodingID));
    }
  QDialogButtonBox* box = MakeOkCancelHelp(this, "platform");
  FOK = box->button(QDialogButtonBox::Ok);
  FOK->setEnabled(false);
  // OK is usable only while a row is selected.
  connect(FList, &QListWidget::currentRowChanged, this, [this](int row) { FOK->setEnabled(row >= 0); });
  connect(FList, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FList);
  layout->addWidget(box);
}

int64_t TAddPlatformForm::ChosenPair() const {
  const int row = FList->currentRow();
  // Returns int64_t so that every uint32_t key can be returned while -1 still means no selection.
  return row >= 0 && row < static_cast<int>(FPairs.size()) ? int64_t{FPairs[size_t(row)]} : -1;
}

int64_t TAddPlatformForm::Pick(const TFTfont& font, QWidget* parent) {
  TAddPlatformForm form(font, parent);
  const int result = ExecHook ? ExecHook(form) : form.exec();
  // Gives -1 both when the form is cancelled and when it is accepted with no row selected.
  return result == QDialog::Accepted ? form.ChosenPair() : -1;
}

std::function<int(TPlatformDlg&)> TPlatformDlg::ExecHook;
int TPlatformDlg::Run() { return ExecHook ? ExecHook(*this) : exec(); }

TPlatformDlg::TPlatformDlg(TFTfont& font, QWidget* parent) : QDialog(parent), FFont(font) {
  setObjectName("PlatformDlg");
  setWindowTitle(tr("Platform Dialog"));
  auto* group = new QGroupBox(tr("Platforms"), this);
  group->setObjectName("PlatformsGroup");
  FList = new QListWidget(group);
  FList->setObjectName("PlatformList");
  FList->installEventFilter(this);
  FAddButton = new QPushButton(tr("Add..."), group);
  FAddButton->setObjectName("AddButton");
  FDeleteButton = new QPushButton(tr("Delete"), group);
  FDeleteButton->setObjectName("DeleteButton");
  FChangeButton = new QPushButton(tr("Change"), group);
  FChangeButton->setObjectName("ChangeButton");
  FChangeButton->setToolTip(tr("Convert between Unicode and Symbol; Although you might lose some Unicode mappings!"));
  // Keeps Enter from clicking these buttons, as in the mapping dialog.
  for (QPushButton* b : {FAddButton, FDeleteButton, FChangeButton}) b->setAutoDefault(false);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(FAddButton);
  buttons->addWidget(FDeleteButton);
  buttons->addWidget(FChangeButton);
  buttons->addStretch(1);
  auto* groupLayout = new QHBoxLayout(group);
  groupLayout->addWidget(FList, 1);
  groupLayout->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group, 1);
  layout->addWidget(MakeOkCancelHelp(this, "platform"));

  connect(FList, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  connect(FAddButton, &QPushButton::clicked, this, [this] { AddClick(); });
  connect(FDeleteButton, &QPushButton::clicked, this, [this] { DeleteClick(true); });
  connect(FChangeButton, &QPushButton::clicked, this, [this] { ChangeClick(); });
  FillList(0);
  resize(420, 300);
}

void TPlatformDlg::FillList(int select) {
  FList->clear();
  FPairs.clear();
  // The list is always rebuilt from the name table's pairs, not from cmap.
  if (const TFTname* name = FFont.Table<TFTname>()) FPairs = NameTablePairs(*name);
  for (uint32_t key : FPairs) FList->addItem(PairName(key));
  // Keeps the row index the caller asks for, clamped to the new list. After deleting the last row,
  // the row before it is selected.
  if (!FPairs.empty()) FList->setCurrentRow(std::clamp(select, 0, FList->count() - 1));
  UpdateButtons();
}

void TPlatformDlg::UpdateButtons() {
  const int row = FList->currentRow();
  // Delete is enabled whenever the list has items. Change is enabled only for a selected pair on
  // platform 3.
  FDeleteButton->setEnabled(FList->count() > 0);
  FChangeButton->setEnabled(row >= 0 && row < static_cast<int>(FPairs.size()) &&
                            CmapPairPlatform(FPairs[size_t(row)]) == 3);
}

void TPlatformDlg::AddClick() {
  const int64_t pair = TAddPlatformForm::Pick(FFont, this);
  // A negative value means the picker was cancelled or had nothing selected. Any other value is a
  // key that fits in uint32_t.
  if (pair < 0) return;
  const auto key = static_cast<uint32_t>(pair);
  AddPlatformPair(FFont, CmapPairPlatform(key), CmapPairEncoding(key));
  // Selects the same row index again, not necessarily the pair that was just added.
  FillList(FList->currentRow());
}

void TPlatformDlg::DeleteClick(bool ask) {
  const int row = FList->currentRow();
  // The prompt is skipped when ask is false, which is what the Delete key in eventFilter passes.
  if (row < 0 || row >= static_cast<int>(FPairs.size())) return;
  if (ask && DefaultPrompter().Message(TMsgKind::Confirmation, tr("Delete Platform-specific coding?").toStdString(),
                                       TMsgButtons::YesNo) != TMsgAnswer::Yes)
    return;
  const uint32_t key = FPairs[size_t(row)];
  DeletePlatformPair(FFont, CmapPairPlatform(key), CmapPairEncoding(key));
  FillList(row);
}

void TPlatformDlg::ChangeClick() {
  const int row = FList->currentRow();
  if (row < 0 || row >= static_cast<int>(FPairs.size())) return;
  const uint32_t key = FPairs[size_t(row)];
  // When ChangePlatformPair reports that the target pair already exists, the user is told which
  // pair to delete first, and the list is left as it is.
  if (ChangePlatformPair(FFont, CmapPairPlatform(key), CmapPairEncoding(key)) == TChangePairResult::TargetExists) {
    const QString target = PairName(ChangedPair(CmapPairPlatform(key), CmapPairEncoding(key)));
    DefaultPrompter().Message(TMsgKind::Information,
                              tr("The font has a %1 pair already; delete it first.").arg(target).toStdString(),
                              TMsgButtons::OK);
    return;
  }
  FillList(row);
}

bool TPlatformDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FList && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Insert) return AddClick(), true;
    // The Delete key passes false, so it deletes without asking for confirmation.
    if (key->key() == Qt::Key_Delete) return DeleteClick(false), true;
  }
  return QDialog::eventFilter(watched, event);
}

// ---- the commands ---------------------------------------------------------------------------

namespace {

// Runs a table dialog through the font window's document: the dialog edits a draft, and
// only OK applies it to the font (one undo step, the font marked modified, the window
// repainted through the document's signals).
bool RunTableDialog(TMDIChild& fontWindow, const TTableSnapshot& before, const std::string& stepName,
                    const std::function<bool(TFTfont&)>& run) {
  bool accepted = false;
  // The assignment inside the lambda records the dialog's result for the caller and also returns
  // it to EditTables. EditTables' own return value is not used.
  fontWindow.Document()->EditTables(before, stepName, [&](TFTfont& draft) { return accepted = run(draft); });
  return accepted;
}

}  // namespace

bool RunMappingDialog(TMDIChild& fontWindow, int glyphIndex) {
  // Returns false without running a dialog when the window has no font or no document.
  if (!fontWindow.FontData() || !fontWindow.Document()) return false;
  // The snapshot covers only the cmap table, because only cmap is edited in the mapping dialog.
  return RunTableDialog(fontWindow, TTableSnapshot::Of<TFTcmap>(*fontWindow.FontData()), "Edit mapping",
                        [&](TFTfont& font) { return TMappingDlg(font, glyphIndex, &fontWindow).Run() == QDialog::Accepted; });
}

bool RunPlatformDialog(TMDIChild& fontWindow) {
  if (!fontWindow.FontData() || !fontWindow.Document()) return false;
  // Takes a snapshot of both cmap and name, because the platform dialog changes pairs in both
  // tables.
  return RunTableDialog(fontWindow, TTableSnapshot::Of<TFTcmap, TFTname>(*fontWindow.FontData()), "Edit platforms",
                        [&](TFTfont& font) { return TPlatformDlg(font, &fontWindow).Run() == QDialog::Accepted; });
}

}  // namespace cvl
