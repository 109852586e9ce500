/*
 * Edits the head and hhea fields of a font through a THeaderFields value. The constructor reads
 * the fields once with HeaderFieldsOf and hands them to five group builders, each of which creates
 * and fills its own controls. Fields rebuilds a THeaderFields from the current tables and
 * overwrites the parts the dialog shows. Apply snapshots both tables, writes the fields through
 * ApplyHeaderFields and records an undo step. The OK button accepts only when Apply succeeds, and
 * the free functions convert head second counts to and from QDateTime.
 */
#include "dialogs/fontheaderfrm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "dialogs/tabledialogkit.h"
#include "font/font.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tablesnapshot.h"

namespace cvl {

namespace {

// The head epoch, in UTC. Both conversions count from it, so a date is shown as its stored value
// with no time zone applied.
const QDateTime HeadEpoch(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC);

}  // namespace

// Adds the second count to the epoch: 86400 gives 00:00 on the day after the epoch.
QDateTime HeadSecondsToDateTime(uint64_t seconds) { return HeadEpoch.addSecs(qint64(seconds)); }

uint64_t DateTimeToHeadSecondsOf(const QDateTime& value) {
  const qint64 s = HeadEpoch.secsTo(value);
  // A moment before the epoch would give negative seconds, so it is stored as 0, the epoch itself.
  return s < 0 ? 0 : uint64_t(s);
}

TFontHeaderForm::TFontHeaderForm(TFTfont& font, QWidget* parent) : QDialog(parent), FFont(font) {
  setWindowTitle(tr("Header"));
  setObjectName("FontHeaderForm");
  // The head table is dereferenced, so the font must have one. The hhea table is passed as a
  // pointer and may be missing.
  const THeaderFields f = HeaderFieldsOf(*font.Table<TFThead>(), font.Table<TFThhea>());

  auto* left = new QVBoxLayout;
  left->addWidget(MakeFlagsGroup(f));
  left->addWidget(MakeLayoutGroup(f));
  left->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(MakeRevisionGroup(f));
  right->addWidget(MakeDirectionGroup(f));
  right->addWidget(MakeDatesGroup(f));
  right->addStretch();
  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  // A refused value leaves the dialog open, because accept follows only a successful Apply.
  layout->addWidget(MakeOkCancelHelp(this, "header", [this] {
    if (Apply()) accept();
  }));
}

QWidget* TFontHeaderForm::MakeFlagsGroup(const THeaderFields& f) {
  auto* group = new QGroupBox(tr(" Flags "), this);
  auto* v = new QVBoxLayout(group);
  const QString captions[5] = {tr("Baseline for font at y=0"), tr("Left side bearing at x=0"),
                               tr("Instructions may depend on point size"), tr("Force ppem to integer values"),
                               tr("Instructions may alter advance width")};
  for (int i = 0; i < 5; ++i) {
    // Box i stands for flag bit i, and the object name carries that bit number for FlagBox and for
    // name lookups.
    FFlags[size_t(i)] = new QCheckBox(captions[i], group);
    FFlags[size_t(i)]->setObjectName(QString("FlagBit%1Box").arg(i));
    FFlags[size_t(i)]->setChecked(f.Flags[size_t(i)]);
    v->addWidget(FFlags[size_t(i)]);
  }
  return group;
}

QWidget* TFontHeaderForm::MakeLayoutGroup(const THeaderFields& f) {
  auto* group = new QGroupBox(tr(" Layout "), this);
  auto* form = new QFormLayout(group);
  // Units per em is limited to 16..16384. The other fields use the signed or unsigned 16-bit range
  // of their table field.
  FUnitsPerEm = MakeNumberField(group, "UnitsPerEmField", 16, 16384, int(f.UnitsPerEm));
  FLowestRecPPEM = MakeNumberField(group, "LowestRecPPEMField", 0, 65535, int(f.LowestRecPPEM));
  FAscender = MakeNumberField(group, "AscenderField", -32768, 32767, int(f.Ascender));
  FDescender = MakeNumberField(group, "DescenderField", -32768, 32767, int(f.Descender));
  FLineGap = MakeNumberField(group, "LineGapField", -32768, 32767, int(f.LineGap));
  // Without hhea, the ascender, descender and line gap fields stay disabled and still show the
  // values that HeaderFieldsOf gave.
  for (QSpinBox* hheaField : {FAscender, FDescender, FLineGap}) hheaField->setEnabled(f.HasHhea);
  form->addRow(tr("Units per em"), FUnitsPerEm);
  form->addRow(tr("Smallest read. size"), FLowestRecPPEM);
  form->addRow(tr("Ascender"), FAscender);
  form->addRow(tr("Descender"), FDescender);
  form->addRow(tr("Line gap"), FLineGap);
  auto* style = new QHBoxLayout;
  FBold = new QCheckBox(tr("Bold"), group);
  FBold->setObjectName("BoldBox");
  FBold->setChecked(f.Bold);
  FItalic = new QCheckBox(tr("Italic"), group);
  FItalic->setObjectName("ItalicBox");
  FItalic->setChecked(f.Italic);
  style->addWidget(FBold);
  style->addWidget(FItalic);
  style->addStretch();
  form->addRow(tr("Mac style"), style);
  return group;
}

QWidget* TFontHeaderForm::MakeRevisionGroup(const THeaderFields& f) {
  auto* group = new QGroupBox(tr(" Font revision "), this);
  auto* form = new QFormLayout(group);
  FMajor = MakeNumberField(group, "MajorVersionField", -32768, 32767, int(f.MajorVersion));
  // The major version is signed and the minor version is unsigned, each limited to 16 bits.
  FMinor = MakeNumberField(group, "MinorVersionField", 0, 65535, int(f.MinorVersion));
  form->addRow(tr("Major version"), FMajor);
  form->addRow(tr("Minor version"), FMinor);
  return group;
}

QWidget* TFontHeaderForm::MakeDirectionGroup(const THeaderFields& f) {
  auto* group = new QGroupBox(tr(" Font direction hint "), this);
  auto* v = new QVBoxLayout(group);
  const QString captions[5] = {tr("Fully mixed directional glyphs"), tr("Only strong left to right"),
                               tr("Strong left to right, contains neutrals"), tr("Only strong right to left"),
                               tr("Strong right to left, contains neutrals")};
  FDirectionGroup = new QButtonGroup(this);
  FDirectionGroup->setExclusive(false);  // no entry is selected for a hint of no entry
  for (int i = 0; i < 5; ++i) {
    FDirection[size_t(i)] = new QRadioButton(captions[i], group);
    FDirection[size_t(i)]->setObjectName(QString("Direction%1Button").arg(i));
    // The buttons must not be auto-exclusive so that all five can be off when the font has no
    // direction entry. The idClicked handler restores the single choice.
    FDirection[size_t(i)]->setAutoExclusive(false);
    FDirectionGroup->addButton(FDirection[size_t(i)], i);
    v->addWidget(FDirection[size_t(i)]);
  }
  // DirectionEntry is an index 0..4 into the buttons, and an empty optional leaves every button
  // unchecked.
  if (f.DirectionEntry) FDirection[size_t(*f.DirectionEntry)]->setChecked(true);
  // One entry at most: choosing one clears the others, and the chosen one stays chosen.
  connect(FDirectionGroup, &QButtonGroup::idClicked, this, [this](int id) {
    // A click on the already checked button first toggles it off; setting i == id checks it again
    // and clears every other button.
    for (int i = 0; i < 5; ++i) FDirection[size_t(i)]->setChecked(i == id);
  });
  return group;
}

QWidget* TFontHeaderForm::MakeDatesGroup(const THeaderFields& f) {
  auto* group = new QGroupBox(tr(" Date and Time "), this);
  auto* grid = new QGridLayout(group);
  const QString longDate = QLocale().dateFormat(QLocale::LongFormat);
  // The date and time parameters are references to the member pointers, so each call fills the
  // pair of members it is given.
  auto makeRow = [&](int row, const QString& caption, const QString& name, uint64_t seconds, QDateEdit*& date,
                     QTimeEdit*& time) {
    const QDateTime value = HeadSecondsToDateTime(seconds);
    date = new QDateEdit(value.date(), group);
    date->setObjectName(name + "Date");
    date->setDisplayFormat(longDate);
    // Keeps a picked date from falling before the epoch, where the conversion back would clamp it
    // to 0.
    date->setMinimumDate(QDate(1904, 1, 1));
    date->setCalendarPopup(true);
    time = new QTimeEdit(value.time(), group);
    time->setObjectName(name + "Time");
    time->setDisplayFormat("HH:mm:ss");
    grid->addWidget(new QLabel(caption, group), row, 0);
    grid->addWidget(date, row, 1);
    grid->addWidget(time, row, 2);
  };
  makeRow(0, tr("Created"), "Created", f.CreatedSeconds, FCreatedDate, FCreatedTime);
  makeRow(1, tr("Modified"), "Modified", f.ModifiedSeconds, FModifiedDate, FModifiedTime);
  return group;
}

THeaderFields TFontHeaderForm::Fields() const {
  // Starting from the table values keeps every head and hhea field that the dialog does not show
  // as it is stored. Only the fields shown here are overwritten below.
  THeaderFields f = HeaderFieldsOf(*FFont.Table<TFThead>(), FFont.Table<TFThhea>());
  f.MajorVersion = FMajor->value();
  f.MinorVersion = FMinor->value();
  for (int i = 0; i < 5; ++i) f.Flags[size_t(i)] = FFlags[size_t(i)]->isChecked();
  f.UnitsPerEm = FUnitsPerEm->value();
  f.LowestRecPPEM = FLowestRecPPEM->value();
  f.Bold = FBold->isChecked();
  f.Italic = FItalic->isChecked();
  // The entry is reset first so that no checked button means no entry. If more than one button
  // were checked, the highest index would win.
  f.DirectionEntry.reset();
  for (int i = 0; i < 5; ++i)
    if (FDirection[size_t(i)]->isChecked()) f.DirectionEntry = i;
  // The date and time are joined as UTC, the same zone as the epoch, so no offset is added on the
  // way back.
  f.CreatedSeconds = DateTimeToHeadSecondsOf(QDateTime(FCreatedDate->date(), FCreatedTime->time(), Qt::UTC));
  f.ModifiedSeconds = DateTimeToHeadSecondsOf(QDateTime(FModifiedDate->date(), FModifiedTime->time(), Qt::UTC));
  f.Ascender = FAscender->value();
  f.Descender = FDescender->value();
  f.LineGap = FLineGap->value();
  return f;
}

bool TFontHeaderForm::Apply() {
  // The snapshot is taken before any write so that RecordTableStep can compare the tables and file
  // the change as one step.
  const TTableSnapshot before = TTableSnapshot::Of<TFThead, TFThhea>(FFont);
  // ApplyHeaderFields returns an error for a refused value. The error is shown, and false keeps
  // the dialog open.
  if (auto error = ApplyHeaderFields(Fields(), *FFont.Table<TFThead>(), FFont.Table<TFThhea>())) {
    ShowFieldError(*error);
    return false;
  }
  // FChanged holds RecordTableStep's result, so Changed reports whether this Apply filed a step.
  FChanged = RecordTableStep(FFont, before, tr("Edit Header").toStdString());
  return true;
}

}  // namespace cvl
