/*
 * Small settings and information dialogs: font information with its table list, monospaced
 * metrics, grid distance, overview captions and the tip of the day. Each builds its widgets in its
 * constructor and closes through the shared OK/Cancel/Help box or through its own buttons. Only
 * the font information dialog changes the font, by removing the tables the user marked, and only
 * when OK is pressed. The tip dialog writes its start-up choice to the settings store whenever it
 * closes.
 */
#include "dialogs/smalldialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "base/prompter.h"
#include "base/settingsstore.h"
#include "base/cvlsettings.h"
#include "dialogs/tabledialogkit.h"
#include "font/font.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tables/maxp.h"
#include "font/tables/os_2.h"
#include "font/rules/headermetrics.h"
#include "platform/programpaths.h"
#include "shell/cvlhelp.h"

namespace cvl {

// ---- font information -----------------------------------------------------------------------

TFontPropertiesForm::TFontPropertiesForm(TFTfont& font, QWidget* parent) : QDialog(parent), FFont(font) {
  setWindowTitle(tr("Font Information"));
  setObjectName("FontPropertiesForm");
  FPages = new QTabWidget(this);
  FPages->setObjectName("FontInfoPages");
  FProperties = new QTreeWidget(FPages);
  FProperties->setObjectName("PropertiesList");
  FProperties->setRootIsDecorated(false);
  FProperties->setHeaderLabels({tr("Name"), tr("Value")});
  FTables = new QTreeWidget(FPages);
  FTables->setObjectName("TablesList");
  FTables->setRootIsDecorated(false);
  FTables->setHeaderLabels({tr("Tag"), tr("Description"), tr("Size"), tr("Used")});
  FPages->addTab(FProperties, tr("Properties"));
  FPages->addTab(FTables, tr("Tables"));
  // A double click on a table row asks whether to remove that table. The removal is only recorded
  // until OK.
  connect(FTables, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { AskRemoveTable(item); });
  FillProperties();
  FillTables();
  FPages->setCurrentIndex(0);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPages);
  // OK applies the marked removals and keeps their count before closing. Cancel leaves the font
  // untouched.
  layout->addWidget(MakeOkCancelHelp(this, "fontinfo", [this] {
    FRemoved = ApplyRemovals();
    accept();
  }));
  resize(560, 460);
}

void TFontPropertiesForm::FillProperties() {
  // The derived values are shown brought up to date, as a save would: recalculated on a draft
  // with its own copies of the tables the recalculation writes, so opening the dialog changes
  // nothing in the font. A font whose values do not fit their fields shows them as stored.
  std::unique_ptr<TFTfont> draft = FFont.DraftWithCopiesOf({"glyf", "hmtx", "head", "maxp", "hhea", "OS/2"});
  try {
    draft->RecalculateTables();
  } catch (const std::exception&) {
    // The draft whose recalculation threw is replaced by one that copies no tables.
    draft = FFont.DraftWithCopiesOf({});
  }
  const TFTfont& font = *draft;
  // Rows are gathered in a fixed order: maxp counts, head bounds, hhea extents, then the OS/2
  // character range. A missing table leaves out its rows, and with no maxp the list starts with
  // the head rows. int64_t holds every one of these values, signed or unsigned.
  std::vector<std::pair<QString, int64_t>> rows;
  if (const TFTmaxp* m = font.Table<TFTmaxp>()) {
    rows = {{tr("NumGlyphs"), m->numGlyphs},
            {tr("MaxPoints"), m->maxPoints},
            {tr("MaxContours"), m->maxContours},
            {tr("MaxCompositePoints"), m->maxCompositePoints},
            {tr("MaxCompositeContours"), m->maxCompositeContours},
            {tr("MaxZones"), m->maxZones},
            {tr("MaxTwilightPoints"), m->maxTwilightPoints},
            {tr("MaxStorage"), m->maxStorage},
            {tr("MaxFunctionDefs"), m->maxFunctionDefs},
            {tr("MaxInstructionDefs"), m->maxInstructionDefs},
            {tr("MaxStackElements"), m->maxStackElements},
            {tr("MaxSizeOfInstructions"), m->maxSizeOfInstructions},
            {tr("MaxComponentElements"), m->maxComponentElements},
            {tr("MaxComponentDepth"), m->maxComponentDepth}};
  }
  if (const TFThead* h = font.Table<TFThead>()) {
    rows.push_back({tr("X Minimum for all glyph bounding boxes"), h->xMin});
    rows.push_back({tr("Y Minimum for all glyph bounding boxes"), h->yMin});
    rows.push_back({tr("X Maximum for all glyph bounding boxes"), h->xMax});
    rows.push_back({tr("Y Maximum for all glyph bounding boxes"), h->yMax});
  }
  if (const TFThhea* h = font.Table<TFThhea>()) {
    rows.push_back({tr("advanceWidthMax"), h->advanceWidthMax});
    rows.push_back({tr("MinLeftSideBearing"), h->minLeftSideBearing});
    rows.push_back({tr("MinRightSideBearing"), h->minRightSideBearing});
    rows.push_back({tr("xMaxExtent"), h->xMaxExtent});
  }
  if (const TFTos_2* o = font.Table<TFTos_2>()) {
    rows.push_back({tr("FirstCharIndex"), o->usFirstCharIndex});
    rows.push_back({tr("LastCharIndex"), o->usLastCharIndex});
  }
  for (const auto& [name, value] : rows) new QTreeWidgetItem(FProperties, {name, QString::number(value)});
  FProperties->resizeColumnToContents(0);
}

void TFontPropertiesForm::FillTables() {
  FTables->clear();
  // The four parallel lists are read only up to the shortest, so no row indexes past any of them.
  const size_t count = std::min({FFont.TableTags.size(), FFont.TableDescriptions.size(), FFont.TableLengths.size(),
                                 FFont.TableStates.size()});
  for (size_t i = 0; i < count; ++i) {
    // A table marked for removal already shows the Removed state, although nothing has been
    // removed yet.
    const bool pending = std::find(FPending.begin(), FPending.end(), int(i)) != FPending.end();
    auto* item = new QTreeWidgetItem(FTables, {QString::fromLatin1(FFont.TableTags[i].c_str()),
                                               QString::fromStdString(FFont.TableDescriptions[i]),
                                               QString::fromStdString(FFont.TableLengths[i]),
                                               QString::fromLatin1(TableStateText(
                                                   pending ? TTableState::Removed : FFont.TableStates[i]))});
    // The item keeps its position in the font's lists, and that position stays correct after the
    // sort by tag below.
    item->setData(0, Qt::UserRole, int(i));
  }
  FTables->sortItems(0, Qt::AscendingOrder);
  // The last column, the state, is not fitted to its contents.
  for (int c = 0; c < 3; ++c) FTables->resizeColumnToContents(c);
}

// Returns true only when a removal was newly marked. Non-raw tables, rows out of range and tables
// already marked are refused without a question.
bool TFontPropertiesForm::AskRemoveTable(QTreeWidgetItem* item) {
  if (!item) return false;
  // Only a raw table not already marked for removal can be removed.
  const int row = item->data(0, Qt::UserRole).toInt();
  if (row < 0 || size_t(row) >= FFont.TableStates.size() || FFont.TableStates[size_t(row)] != TTableState::Raw ||
      std::find(FPending.begin(), FPending.end(), row) != FPending.end())
    return false;
  const QString question = tr("Want to remove table %1?").arg(item->text(0));
  if (DefaultPrompter().Message(TMsgKind::Confirmation, question.toStdString(), TMsgButtons::YesNo) != TMsgAnswer::Yes)
    return false;
  // Only the row number is kept here. The font changes in ApplyRemovals, and the list is refilled
  // so that the row shows Removed.
  FPending.push_back(row);
  FillTables();
  return true;
}

// Passes each marked row to RemoveUninterpretedTable in the order the rows were marked, and counts
// the calls that report success. The pending list is emptied either way.
int TFontPropertiesForm::ApplyRemovals() {
  int removed = 0;
  for (int row : FPending)
    if (RemoveUninterpretedTable(FFont, row)) ++removed;
  FPending.clear();
  return removed;
}

// ---- monospaced -----------------------------------------------------------------------------

TMonospacedForm::TMonospacedForm(int firstLeftSideBearing, int firstAdvanceWidth, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Monospaced"));
  setObjectName("MonospacedForm");
  auto* group = new QGroupBox(tr(" For all Glyphs "), this);
  auto* grid = new QGridLayout(group);
  // Each field shows whole numbers, and its range is widened to include the start value, so
  // setValue does not clamp it. For example, a width of 70000 gives the range 0 to 70000.
  auto makeField = [group](const QString& name, double minimum, double maximum, int value) {
    auto* field = new QDoubleSpinBox(group);
    field->setObjectName(name);
    field->setDecimals(0);
    field->setRange(std::min<double>(minimum, value), std::max<double>(maximum, value));
    field->setValue(value);
    return field;
  };
  FLsbBox = new QCheckBox(tr("Change Left Side Bearing"), group);
  FLsbBox->setObjectName("LeftSideBearingBox");
  FLsb = makeField("LeftSideBearingField", -32768, 32767, firstLeftSideBearing);
  FWidthBox = new QCheckBox(tr("Change Advance Width"), group);
  FWidthBox->setObjectName("AdvanceWidthBox");
  FWidth = makeField("AdvanceWidthField", 0, 65535, firstAdvanceWidth);
  FLsbBox->setChecked(false);
  // setChecked(false) on a box that is already unchecked emits no toggled signal, so the field is
  // disabled directly. The width field starts enabled to match its checked box.
  FLsb->setEnabled(false);
  FWidthBox->setChecked(true);
  connect(FLsbBox, &QCheckBox::toggled, FLsb, &QWidget::setEnabled);
  connect(FWidthBox, &QCheckBox::toggled, FWidth, &QWidget::setEnabled);
  grid->addWidget(FLsbBox, 0, 0);
  grid->addWidget(FLsb, 0, 1);
  grid->addWidget(FWidthBox, 1, 0);
  grid->addWidget(FWidth, 1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  // OK only closes the dialog. Nothing is applied here.
  layout->addWidget(MakeOkCancelHelp(this, "monospaced", [this] { accept(); }));
}

// ---- grid options ---------------------------------------------------------------------------

TChangeGridDistanceForm::TChangeGridDistanceForm(int32_t gridDistance, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Grid Options"));
  setObjectName("ChangeGridDistanceForm");
  auto* group = new QGroupBox(tr(" Distance between grid points "), this);
  auto* v = new QVBoxLayout(group);
  FSlider = new QSlider(Qt::Horizontal, group);
  FSlider->setObjectName("DistanceSlider");
  // The slider has one step for each entry of GridDistances. Its position indexes that list.
  FSlider->setRange(0, int(GridDistances.size()) - 1);
  FSlider->setPageStep(1);
  FSlider->setTickPosition(QSlider::TicksBelow);
  FSlider->setTickInterval(1);
  FLabel = new QLabel(group);
  FLabel->setObjectName("DistanceLabel");
  FShow = new QCheckBox(tr("Show grid"), group);
  FShow->setObjectName("ShowGridBox");
  // The label shows the distance at a slider position, e.g. position 2 shows GridDistances[2] font
  // units.
  auto showDistance = [this](int position) {
    FLabel->setText(tr("%1 font units").arg(GridDistances[size_t(position)]));
  };
  connect(FSlider, &QSlider::valueChanged, this, showDistance);
  connect(FShow, &QCheckBox::toggled, FSlider, &QWidget::setEnabled);
  FSlider->setValue(GridPositionOf(gridDistance));
  // The label is set directly because setValue emits valueChanged only when the position changes,
  // which it does not when GridPositionOf returns 0 on a new slider.
  showDistance(FSlider->value());
  // A distance of zero or less means the grid is hidden. The slider is disabled explicitly because
  // the box's toggled signal does not fire when the box stays unchecked.
  FShow->setChecked(gridDistance > 0);
  FSlider->setEnabled(gridDistance > 0);
  v->addWidget(FSlider);
  v->addWidget(FLabel);
  v->addWidget(FShow);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(MakeOkCancelHelp(this, "gridoptions", [this] { accept(); }));
}

// Combines the slider position and the Show grid box through GridDistanceOf.
int32_t TChangeGridDistanceForm::GridDistance() const { return GridDistanceOf(FSlider->value(), FShow->isChecked()); }

// ---- overview settings ----------------------------------------------------------------------

TOverviewSettingsForm::TOverviewSettingsForm(int captionType, int offsetType, QWidget* parent)
    : QDialog(parent), FCaptionType(captionType), FOffsetType(offsetType) {
  setWindowTitle(tr("Overview settings"));
  setObjectName("OverviewSettingsForm");
  auto* captions = new QGroupBox(tr(" Caption  "), this);
  auto* captionGrid = new QGridLayout(captions);
  const QString names[6] = {tr("Postscript name"), tr("Apple mappings"),     tr("Mac mappings"),
                            tr("ISO mappings"),    tr("Microsoft Mappings"), tr("None")};
  auto* captionGroup = new QButtonGroup(this);
  for (int i = 0; i < 6; ++i) {
    FCaption[size_t(i)] = new QRadioButton(names[i], captions);
    FCaption[size_t(i)]->setObjectName(QString("Caption%1Button").arg(i));
    captionGroup->addButton(FCaption[size_t(i)], i);
    // Buttons fill the first column from top to bottom and then the second: entries 0 to 2 on the
    // left, 3 to 5 on the right.
    captionGrid->addWidget(FCaption[size_t(i)], i % 3, i / 3);  // two columns
  }
  // A negative entry leaves no button checked. CaptionType() then returns the given caption type
  // unchanged.
  const int entry = CaptionEntryOf(captionType);
  if (entry >= 0) FCaption[size_t(entry)]->setChecked(true);

  auto* offsets = new QGroupBox(tr(" Mapping offset "), this);
  auto* offsetLayout = new QVBoxLayout(offsets);
  const QString bases[2] = {tr("Decimal"), tr("Hexadecimal")};
  auto* offsetGroup = new QButtonGroup(this);
  for (int i = 0; i < 2; ++i) {
    FOffset[size_t(i)] = new QRadioButton(bases[i], offsets);
    FOffset[size_t(i)]->setObjectName(QString("Offset%1Button").arg(i));
    offsetGroup->addButton(FOffset[size_t(i)], i);
    offsetLayout->addWidget(FOffset[size_t(i)]);
  }
  // Only 0 (decimal) and 1 (hexadecimal) select a button. Any other offset type is returned by
  // OffsetType() as it was given while no button is checked.
  if (offsetType == 0 || offsetType == 1) FOffset[size_t(offsetType)]->setChecked(true);

  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(captions);
  row->addWidget(offsets);
  layout->addLayout(row);
  layout->addWidget(MakeOkCancelHelp(this, "overview", [this] { accept(); }));
}

int TOverviewSettingsForm::CaptionType() const {
  for (int i = 0; i < 6; ++i)
    if (FCaption[size_t(i)]->isChecked()) return CaptionTypeOfEntry[size_t(i)];
  return FCaptionType;
}

int TOverviewSettingsForm::OffsetType() const {
  for (int i = 0; i < 2; ++i)
    if (FOffset[size_t(i)]->isChecked()) return i;
  return FOffsetType;
}

// ---- tip of the day -------------------------------------------------------------------------

namespace {

std::vector<std::string> ReadTips(const QString& path) {
  QFile file(path);
  // A missing or unreadable tips file gives no tips.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return TTipCycle::LinesOf(file.readAll().toStdString());
}

}  // namespace

QString TTipOfTheDayForm::DefaultTipsFile() { return ProgramFolder() + "cvl.tip"; }

TTipOfTheDayForm::TTipOfTheDayForm(const QString& tipsFile, TSettingsStore& store, QWidget* parent)
    : QDialog(parent), FStore(store), FTips(ReadTips(tipsFile)) {
  setWindowTitle(tr("Tip of the day"));
  setObjectName("TipOfTheDayForm");
  auto* heading = new QLabel(tr("Did you know..."), this);
  QFont big = heading->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  big.setBold(true);
  heading->setFont(big);
  FTip = new QLabel(QString::fromStdString(FTips.Current()), this);
  FTip->setObjectName("TipLabel");
  FTip->setWordWrap(true);
  FTip->setMinimumSize(380, 110);
  FTip->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  FTip->setFrameShape(QFrame::StyledPanel);
  FTip->setMargin(8);

  // show starts at 1 and is passed to ReadInteger to be filled. The box is checked for any
  // non-zero result.
  int32_t show = 1;
  FStore.ReadInteger(kSectionTipOfTheDay, "ShowOnStartup", show);
  FShowNextTime = new QCheckBox(tr("&Show this screen next time you start the Corvalin"), this);
  FShowNextTime->setObjectName("ShowNextTimeBox");
  FShowNextTime->setChecked(show != 0);

  auto* next = new QPushButton(tr("&Next tip"), this);
  next->setObjectName("NextTipButton");
  auto* close = new QPushButton(tr("Close"), this);
  close->setObjectName("CloseButton");
  close->setDefault(true);
  auto* newVersion = new QPushButton(tr("New &Version..."), this);
  newVersion->setObjectName("NewVersionButton");
  connect(next, &QPushButton::clicked, this, &TTipOfTheDayForm::NextTip);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // New Version closes the dialog like Close but also sets FNewVersion, so the two ways out can be
  // told apart.
  connect(newVersion, &QPushButton::clicked, this, [this] {
    FNewVersion = true;
    accept();
  });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(FTip, 1);
  layout->addWidget(FShowNextTime);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(newVersion);
  buttons->addStretch();
  buttons->addWidget(next);
  buttons->addWidget(close);
  layout->addLayout(buttons);
}

QString TTipOfTheDayForm::TipText() const { return FTip->text(); }

void TTipOfTheDayForm::NextTip() { FTip->setText(QString::fromStdString(FTips.Next())); }

// Every way of closing runs through done: Close, New Version, Escape and the window's close
// button. So the check box is always saved, both to the store and to the in-memory settings.
void TTipOfTheDayForm::done(int result) {
  const int32_t show = FShowNextTime->isChecked() ? 1 : 0;
  FStore.WriteInteger(kSectionTipOfTheDay, "ShowOnStartup", show);
  CVLSettings().ShowOnStartup = show;
  QDialog::done(result);
}

}  // namespace cvl
