/*
 * Builds the Preferences dialog and two number fields that bring back their focus-time value when
 * the text left in them cannot be read. The constructor builds four tab pages and the button row,
 * then FormShow fills every control from the in-memory settings; FFilling keeps the fill from
 * writing back. One pair of undo limit fields serves two undo kinds: changing the kind reloads the
 * pair, and editing it writes straight into the in-memory settings. OK copies every control into
 * the settings and the store, changes the file association, and then runs UpdateAllUndoObjects
 * before accepting.
 */
#include "shell/cvloptionsfrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "base/cvlsettings.h"
#include "base/numeric.h"
#include "platform/association.h"
#include "shell/cvlhelp.h"

namespace cvl {

// ---- number fields ------------------------------------------------------------------------

TRememberingNumberField::TRememberingNumberField(int minimum, int maximum, int maxChars, QWidget* parent)
    : QSpinBox(parent), FMaxChars(maxChars) {
  setRange(minimum, maximum);
  // Without keyboard tracking, valueChanged fires only when editing ends or an arrow is used, not
  // on each keystroke, so the undo limit handlers see whole numbers.
  setKeyboardTracking(false);
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

// Text longer than FMaxChars is refused outright. Anything else the spin box would reject is still
// allowed to stand while typing, so "abc" can sit in the field until fixup replaces it.
QValidator::State TRememberingNumberField::validate(QString& input, int& pos) const {
  if (input.size() > FMaxChars) return QValidator::Invalid;
  QValidator::State s = QSpinBox::validate(input, pos);
  // Any short text may be typed; leaving the field puts it right (fixup).
  return s == QValidator::Invalid ? QValidator::Intermediate : s;
}

// Reads the trimmed text as an integer and falls back to the remembered value when it is not one,
// which includes text too large for a long long. The result is then clamped to the range. For a
// 32..256 field, "500" becomes "256", and "x" with 64 remembered becomes "64".
void TRememberingNumberField::fixup(QString& input) const {
  bool ok = false;
  long long v = input.trimmed().toLongLong(&ok);
  if (!ok) v = FRemembered;
  v = std::clamp<long long>(v, minimum(), maximum());
  input = QString::number(v);
}

void TRememberingNumberField::focusInEvent(QFocusEvent* event) {
  // The value on entry is what fixup restores, so it must be taken before the user starts editing.
  FRemembered = value();
  QSpinBox::focusInEvent(event);
}

void TRememberingNumberField::focusOutEvent(QFocusEvent* event) {
  // The shown text is corrected before the base class handles focus loss, so that the base class
  // reads a valid number instead of applying its own correction.
  QString text = lineEdit()->text();
  fixup(text);
  lineEdit()->setText(text);
  QSpinBox::focusOutEvent(event);
}

// Two decimals fix both the step of the arrows and the form that fixup writes back.
TDecimalField::TDecimalField(double minimum, double maximum, QWidget* parent) : QDoubleSpinBox(parent) {
  setRange(minimum, maximum);
  setDecimals(2);
  setKeyboardTracking(false);
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

QValidator::State TDecimalField::validate(QString& input, int& pos) const {
  // Ten characters is the hard limit on length; the rest mirrors the integer field.
  if (input.size() > 10) return QValidator::Invalid;
  QValidator::State s = QDoubleSpinBox::validate(input, pos);
  return s == QValidator::Invalid ? QValidator::Intermediate : s;
}

void TDecimalField::fixup(QString& input) const {
  bool ok = false;
  // The locale's number form is tried first and the C form second, so "1.5" is still read in a
  // locale that uses a decimal comma.
  double v = locale().toDouble(input.trimmed(), &ok);
  if (!ok) v = input.trimmed().toDouble(&ok);
  // Infinity, NaN and unreadable text all fall back to the value the field had when it got the
  // focus.
  if (!ok || !std::isfinite(v)) v = FRemembered;
  v = std::clamp(v, minimum(), maximum());
  // The clamped value is written back with the locale's separator and the field's two decimals.
  // For a 0.01..100000 field, "0" becomes 0.01.
  input = locale().toString(v, 'f', decimals());
}

void TDecimalField::focusInEvent(QFocusEvent* event) {
  FRemembered = value();
  QDoubleSpinBox::focusInEvent(event);
}

void TDecimalField::focusOutEvent(QFocusEvent* event) {
  QString text = lineEdit()->text();
  fixup(text);
  lineEdit()->setText(text);
  QDoubleSpinBox::focusOutEvent(event);
}

// ---- the dialog ---------------------------------------------------------------------------

QComboBox* TCVLOptionsForm::DeleteList() {
  // The entry order gives the indexes 0, 1 and 2 that FormShow clamps to and that OK stores. Each
  // call makes a new list owned by the dialog.
  auto* list = new QComboBox(this);
  list->addItems({tr("Always"), tr("Confirm first"), tr("Not Allowed")});
  return list;
}

TCVLOptionsForm::TCVLOptionsForm(TSettingsStore& store, const QString& programPath, QWidget* parent)
    : QDialog(parent), FStore(store), FProgramPath(programPath) {
  setObjectName("CVLOptionsForm");
  setWindowTitle(tr("Preferences"));
  // The default association call passes the store and program path and drops the error text; only
  // the success flag is returned.
  AssociateFn = [this](bool flag) {
    QString error;
    return Associate(FStore, flag, FProgramPath, &error);
  };
  // The page order is the tab order the user sees: General, View, Edit, Save.
  Pages = new QTabWidget(this);
  Pages->addTab(CreateGeneralPage(), tr("General"));
  Pages->addTab(CreateViewPage(), tr("View"));
  Pages->addTab(CreateEditPage(), tr("Edit"));
  Pages->addTab(CreateSavePage(), tr("Save"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Pages);
  layout->addLayout(CreateButtons());
  // FormShow touches every control, so it must run after all the pages and buttons exist.
  FormShow();
}

// Builds the association radios and the zoom choice. Widgets created without a parent get one when
// a layout on the page takes them.
QWidget* TCVLOptionsForm::CreateGeneralPage() {
  auto* general = new QWidget;
  auto* generalLayout = new QVBoxLayout(general);
  auto* assocGroup = new QGroupBox(tr(" Font association "));
  auto* assocLayout = new QVBoxLayout(assocGroup);
  RadioAssociate = new QRadioButton(tr("Associate the Corvalin with TrueType Font Files"));
  RadioRestore = new QRadioButton(tr("Don't associate the Corvalin with TrueType Font Files"));
  assocLayout->addWidget(RadioAssociate);
  assocLayout->addWidget(RadioRestore);
  auto* zoomGroup = new QGroupBox(tr(" Zoom Simple Glyph Edit Window "));
  auto* zoomLayout = new QGridLayout(zoomGroup);
  RadioAutoFit = new QRadioButton(tr("Auto Fit Glyph in Window"));
  RadioDefaultZoom = new QRadioButton(tr("Open with Default Zoom Factor"));
  // The zoom is entered in percent, from 0.01 % up to 100000 %.
  EditZoom = new TDecimalField(0.01, 100000.0);
  EditZoom->setSuffix(" %");
  zoomLayout->addWidget(RadioAutoFit, 0, 0, 1, 2);
  zoomLayout->addWidget(RadioDefaultZoom, 1, 0);
  zoomLayout->addWidget(EditZoom, 1, 1);
  // The zoom field follows the default zoom radio, but only when that radio changes state.
  // FormShow therefore also sets the field's enabled state directly.
  connect(RadioDefaultZoom, &QRadioButton::toggled, EditZoom, &QWidget::setEnabled);
  generalLayout->addWidget(assocGroup);
  generalLayout->addWidget(zoomGroup);
  generalLayout->addStretch();
  return general;
}

// Builds the font overview and samples toolbar groups, each with cell width, height and glyph size
// fields that take at most four characters.
QWidget* TCVLOptionsForm::CreateViewPage() {
  auto* view = new QWidget;
  auto* viewLayout = new QVBoxLayout(view);
  auto* overviewGroup = new QGroupBox(tr(" Font overview "));
  auto* overviewForm = new QFormLayout(overviewGroup);
  // Cells can be 32 to 256 wide or high, and glyphs 12 to 128 in size.
  EditGlyphWidth = new TRememberingNumberField(32, 256, 4);
  EditGlyphHeight = new TRememberingNumberField(32, 256, 4);
  EditGlyphSize = new TRememberingNumberField(12, 128, 4);
  CheckUseColor = new QCheckBox(tr("Show glyph caption with typecolor "));
  overviewForm->addRow(tr("Glyph width"), EditGlyphWidth);
  overviewForm->addRow(tr("Glyph height"), EditGlyphHeight);
  overviewForm->addRow(tr("Glyph size"), EditGlyphSize);
  overviewForm->addRow(CheckUseColor);
  auto* samplesGroup = new QGroupBox(tr(" Samples Toolbar "));
  auto* samplesForm = new QFormLayout(samplesGroup);
  EditSamplesWidth = new TRememberingNumberField(32, 256, 4);
  EditSamplesHeight = new TRememberingNumberField(32, 256, 4);
  EditSamplesSize = new TRememberingNumberField(12, 128, 4);
  EditSamplesFilename = new QLineEdit;
  ButtonSamplesFile = new QPushButton(tr("..."));
  ButtonSamplesFile->setFixedWidth(32);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(EditSamplesFilename);
  fileRow->addWidget(ButtonSamplesFile);
  samplesForm->addRow(tr("Glyph width"), EditSamplesWidth);
  samplesForm->addRow(tr("Glyph height"), EditSamplesHeight);
  samplesForm->addRow(tr("Glyph size"), EditSamplesSize);
  samplesForm->addRow(tr("Filename"), fileRow);
  connect(ButtonSamplesFile, &QPushButton::clicked, this, &TCVLOptionsForm::SamplesFileClick);
  viewLayout->addWidget(overviewGroup);
  viewLayout->addWidget(samplesGroup);
  viewLayout->addStretch();
  return view;
}

// Builds the undo limit, delete policy and glyph overview groups of the Edit page.
QWidget* TCVLOptionsForm::CreateEditPage() {
  auto* edit = new QWidget;
  auto* editLayout = new QVBoxLayout(edit);
  auto* undoGroup = new QGroupBox(tr(" Undo limit "));
  auto* undoForm = new QFormLayout(undoGroup);
  ListUndoKind = new QComboBox;
  ListUndoKind->addItems({tr("Font glyph overview"), tr("Glyph editing")});
  // Undo limits run from 0 to 32767; five characters are enough for the largest value.
  EditUndoMaxCount = new TRememberingNumberField(0, 32767, 5);
  EditUndoMaxSize = new TRememberingNumberField(0, 32767, 5);
  undoForm->addRow(ListUndoKind);
  undoForm->addRow(tr("Max. count"), EditUndoMaxCount);
  undoForm->addRow(tr("Max. size [KB]"), EditUndoMaxSize);
  // Switching the undo kind reloads the shared fields from the settings for that kind. Editing
  // either field writes both fields into the kind that is selected.
  connect(ListUndoKind, &QComboBox::currentIndexChanged, this, [this] { ShowUndoLimits(); });
  connect(EditUndoMaxCount, &QSpinBox::valueChanged, this, [this] { UndoLimitChanged(); });
  connect(EditUndoMaxSize, &QSpinBox::valueChanged, this, [this] { UndoLimitChanged(); });
  auto* deleteGroup = new QGroupBox(tr(" Delete "));
  auto* deleteGrid = new QGridLayout(deleteGroup);
  ListDeleteEmpty = DeleteList();
  ListDeleteComposite = DeleteList();
  ListDeleteSimple = DeleteList();
  ListDeleteSimpleDep = DeleteList();
  ListDeleteEmptyDep = DeleteList();
  ListDeleteCompositeDep = DeleteList();
  // Each label is paired with its list here, so the grid loop below can place them in order.
  const struct {
    QString label;
    QComboBox* list;
  } deletes[] = {{tr("Empty glyph"), ListDeleteEmpty},           {tr("Composite glyph"), ListDeleteComposite},
                 {tr("Simple glyph"), ListDeleteSimple},         {tr("Simple glyph [dep] "), ListDeleteSimpleDep},
                 {tr("Empty glyph [dep] "), ListDeleteEmptyDep}, {tr("Composite glyph [dep] "), ListDeleteCompositeDep}};
  // Two columns of three lists, each with its label on the left.
  for (int i = 0; i < 6; ++i) {
    // Entries 0 to 2 go in the left pair of columns and 3 to 5 in the right pair. For example, i =
    // 4 gives row 1 and column 2, so the label lands in column 2 and the list in column 3.
    const int row = i % 3, column = (i / 3) * 2;
    deleteGrid->addWidget(new QLabel(deletes[i].label), row, column);
    deleteGrid->addWidget(deletes[i].list, row, column + 1);
  }
  auto* glyphGroup = new QGroupBox(tr(" Glyph overview "));
  auto* glyphLayout = new QVBoxLayout(glyphGroup);
  CheckRedrawWhileMoving = new QCheckBox(tr("Redraw glyph while moving"));
  glyphLayout->addWidget(CheckRedrawWhileMoving);
  editLayout->addWidget(undoGroup);
  editLayout->addWidget(deleteGroup);
  editLayout->addWidget(glyphGroup);
  editLayout->addStretch();
  return edit;
}

// Builds the Save page, which holds only the two backup checkboxes.
QWidget* TCVLOptionsForm::CreateSavePage() {
  auto* save = new QWidget;
  auto* saveLayout = new QVBoxLayout(save);
  auto* backupGroup = new QGroupBox(tr(" Backup options "));
  auto* backupLayout = new QVBoxLayout(backupGroup);
  CheckCreateBackup = new QCheckBox(tr("Always create backup copy (~tf)"));
  CheckBackupOriginal = new QCheckBox(tr("Autobackup original file (~bk)"));
  backupLayout->addWidget(CheckCreateBackup);
  backupLayout->addWidget(CheckBackupOriginal);
  saveLayout->addWidget(backupGroup);
  saveLayout->addStretch();
  return save;
}

// OK is the default button, so Enter runs OKButtonClick. Cancel rejects without storing anything;
// Help opens the "options" help topic.
QLayout* TCVLOptionsForm::CreateButtons() {
  ButtonOK = new QPushButton(tr("OK"));
  ButtonCancel = new QPushButton(tr("Cancel"));
  ButtonHelp = new QPushButton(tr("&Help"));
  ButtonOK->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  buttons->addWidget(ButtonHelp);
  connect(ButtonOK, &QPushButton::clicked, this, &TCVLOptionsForm::OKButtonClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonHelp, &QPushButton::clicked, this, [] { ShowHelp("options"); });
  return buttons;
}

// FFilling stays set while the controls are filled, so undo field signals fired by setValue are
// not written back. ShowUndoLimits runs last and sets its own guard.
void TCVLOptionsForm::FormShow() {
  FFilling = true;
  const TCVLSettings& s = CVLSettings();
  // The caption of the "don't associate" radio is taken from the store and the current association
  // state, and replaces the constructor's text.
  RadioRestore->setText(RestoreAssociationCaption(FStore, s.AssociateCVLFiles));
  (s.AssociateCVLFiles ? RadioAssociate : RadioRestore)->setChecked(true);
  (s.WantZoomCentered ? RadioAutoFit : RadioDefaultZoom)->setChecked(true);
  // DefaultZoomValue holds percent times 100. A stored 15000 is shown as 150.00 %.
  EditZoom->setValue(s.DefaultZoomValue / 100.0);
  // Needed because checking RadioAutoFit leaves RadioDefaultZoom unchecked without toggling it, so
  // the connected signal would never disable the field.
  EditZoom->setEnabled(!s.WantZoomCentered);
  EditGlyphWidth->setValue(s.SingleWidth);
  EditGlyphHeight->setValue(s.SingleHeight);
  EditGlyphSize->setValue(s.GlyphSize);
  CheckUseColor->setChecked(s.UseColor);
  EditSamplesWidth->setValue(s.SamplesSingleWidth);
  EditSamplesHeight->setValue(s.SamplesSingleHeight);
  EditSamplesSize->setValue(s.SamplesGlyphSize);
  EditSamplesFilename->setText(QString::fromStdString(s.SamplesFilename));
  // Index 0 is the overview kind, so the dialog always opens showing the overview limits.
  ListUndoKind->setCurrentIndex(0);
  // Clamping lets any stored number select one of the three entries. A stored 5 selects "Not
  // Allowed", and a stored -1 selects "Always".
  ListDeleteEmpty->setCurrentIndex(std::clamp(s.DeleteEmptyGlyphType, 0, 2));
  ListDeleteComposite->setCurrentIndex(std::clamp(s.DeleteCompositeGlyphType, 0, 2));
  ListDeleteSimple->setCurrentIndex(std::clamp(s.DeleteSimpleGlyphType, 0, 2));
  ListDeleteSimpleDep->setCurrentIndex(std::clamp(s.DeleteSimpleGlyphDepType, 0, 2));
  ListDeleteEmptyDep->setCurrentIndex(std::clamp(s.DeleteEmptyGlyphDepType, 0, 2));
  ListDeleteCompositeDep->setCurrentIndex(std::clamp(s.DeleteCompositeGlyphDepType, 0, 2));
  CheckRedrawWhileMoving->setChecked(s.RedrawWhileMoving);
  CheckCreateBackup->setChecked(s.CreateBackup);
  CheckBackupOriginal->setChecked(s.BackupOriginal);
  FFilling = false;
  ShowUndoLimits();
}

// Loads the pair of fields from the settings for the kind that is selected: index 0 is the
// overview, any other index is glyph editing. FFilling stops these setValue calls from writing the
// values straight back.
void TCVLOptionsForm::ShowUndoLimits() {
  const TCVLSettings& s = CVLSettings();
  bool overview = ListUndoKind->currentIndex() == 0;
  FFilling = true;
  EditUndoMaxCount->setValue(overview ? s.UndoOptionOverviewMaxCount : s.UndoOptionSimpleEditMaxCount);
  EditUndoMaxSize->setValue(overview ? s.UndoOptionOverviewMaxSize : s.UndoOptionSimpleEditMaxSize);
  FFilling = false;
}

void TCVLOptionsForm::UndoLimitChanged() {
  // Skipped while FormShow or ShowUndoLimits is filling the fields, which would otherwise copy one
  // kind's values into the other.
  if (FFilling) return;
  TCVLSettings& s = CVLSettings();
  // The values go only into the in-memory settings; OK is what writes them to the store.
  if (ListUndoKind->currentIndex() == 0) {
    s.UndoOptionOverviewMaxCount = EditUndoMaxCount->value();
    s.UndoOptionOverviewMaxSize = EditUndoMaxSize->value();
  } else {
    s.UndoOptionSimpleEditMaxCount = EditUndoMaxCount->value();
    s.UndoOptionSimpleEditMaxSize = EditUndoMaxSize->value();
  }
}

void TCVLOptionsForm::SamplesFileClick() {
  QString current = EditSamplesFilename->text();
  // The dialog opens on the current filename. The filters offer .smp, then .ttf, then all files.
  QString name = QFileDialog::getOpenFileName(this, tr("Samples font"), current,
                                              tr("Samples fonts (*.smp);;Font files (*.ttf);;All files (*)"));
  // A cancelled file dialog returns an empty name, which leaves the field unchanged.
  if (!name.isEmpty()) EditSamplesFilename->setText(name);
}

// Every value is written to both the in-memory settings and the store, under the section and key
// each setting uses.
void TCVLOptionsForm::OKButtonClick() {
  // Fields still being edited count with what they show.
  for (QAbstractSpinBox* f : findChildren<QAbstractSpinBox*>()) f->interpretText();
  TCVLSettings& s = CVLSettings();
  TSettingsStore& st = FStore;

  // The association follows the radio; without a recorded previous state nothing changes.
  s.AssociateCVLFiles = RadioAssociate->isChecked();
  // Choosing to associate always records "1" and runs the association.
  if (RadioAssociate->isChecked()) {
    st.WriteString(kSectionDefault, "AssociateCVLFiles", "1");
    if (AssociateFn) AssociateFn(true);
  } else {
    std::string previous;
    // Undoing the association is done only when the store holds a previous association to go back
    // to. Without one, only the in-memory flag changes.
    if (st.ReadString(kSectionDefault, "PreviousTTFAssociation2", previous)) {
      st.WriteString(kSectionDefault, "AssociateCVLFiles", "0");
      if (AssociateFn) AssociateFn(false);
    }
  }
  // Backups.
  s.CreateBackup = CheckCreateBackup->isChecked();
  s.BackupOriginal = CheckBackupOriginal->isChecked();
  // WriteFlag stores each backup checkbox as a flag under the default section.
  WriteFlag(st, kSectionDefault, "Create Backup", s.CreateBackup);
  WriteFlag(st, kSectionDefault, "Backup Original", s.BackupOriginal);
  // Cell sizes and caption colour of the font windows.
  s.SingleWidth = EditGlyphWidth->value();
  s.SingleHeight = EditGlyphHeight->value();
  s.GlyphSize = EditGlyphSize->value();
  s.UseColor = CheckUseColor->isChecked();
  // Cell sizes go under the interface section, while the samples filename below goes under the
  // default section.
  st.WriteInteger(kSectionInterface, "SingleWidth", s.SingleWidth);
  st.WriteInteger(kSectionInterface, "SingleHeight", s.SingleHeight);
  st.WriteInteger(kSectionInterface, "GlyphSize", s.GlyphSize);
  WriteFlag(st, kSectionInterface, "Use Color", s.UseColor);
  // The samples toolbar.
  s.SamplesSingleWidth = EditSamplesWidth->value();
  s.SamplesSingleHeight = EditSamplesHeight->value();
  s.SamplesGlyphSize = EditSamplesSize->value();
  s.SamplesFilename = EditSamplesFilename->text().toStdString();
  st.WriteInteger(kSectionInterface, "SamplesSingleWidth", s.SamplesSingleWidth);
  st.WriteInteger(kSectionInterface, "SamplesSingleHeight", s.SamplesSingleHeight);
  st.WriteInteger(kSectionInterface, "SamplesGlyphSize", s.SamplesGlyphSize);
  st.WriteString(kSectionDefault, "Samples Filename", s.SamplesFilename);
  // Redrawing in the glyph editors.
  s.RedrawWhileMoving = CheckRedrawWhileMoving->isChecked();
  WriteFlag(st, kSectionDefault, "Redraw while moving", s.RedrawWhileMoving);
  // Undo limits, as held in memory (the fields changed them already).
  UndoLimitChanged();
  st.WriteInteger(kSectionInterface, "UndoOptionOverviewMaxCount", s.UndoOptionOverviewMaxCount);
  st.WriteInteger(kSectionInterface, "UndoOptionOverviewMaxSize", s.UndoOptionOverviewMaxSize);
  st.WriteInteger(kSectionInterface, "UndoOptionSimpleEditMaxCount", s.UndoOptionSimpleEditMaxCount);
  st.WriteInteger(kSectionInterface, "UndoOptionSimpleEditMaxSize", s.UndoOptionSimpleEditMaxSize);
  // Delete policies.
  s.DeleteEmptyGlyphType = ListDeleteEmpty->currentIndex();
  s.DeleteEmptyGlyphDepType = ListDeleteEmptyDep->currentIndex();
  s.DeleteSimpleGlyphType = ListDeleteSimple->currentIndex();
  s.DeleteSimpleGlyphDepType = ListDeleteSimpleDep->currentIndex();
  s.DeleteCompositeGlyphType = ListDeleteComposite->currentIndex();
  s.DeleteCompositeGlyphDepType = ListDeleteCompositeDep->currentIndex();
  st.WriteInteger(kSectionEditor, "DeleteEmptyGlyphType", s.DeleteEmptyGlyphType);
  st.WriteInteger(kSectionEditor, "DeleteEmptyGlyphDepType", s.DeleteEmptyGlyphDepType);
  st.WriteInteger(kSectionEditor, "DeleteSimpleGlyphType", s.DeleteSimpleGlyphType);
  st.WriteInteger(kSectionEditor, "DeleteSimpleGlyphDepType", s.DeleteSimpleGlyphDepType);
  st.WriteInteger(kSectionEditor, "DeleteCompositeGlyphType", s.DeleteCompositeGlyphType);
  st.WriteInteger(kSectionEditor, "DeleteCompositeGlyphDepType", s.DeleteCompositeGlyphDepType);
  // Zoom of new glyph editors.
  s.WantZoomCentered = RadioAutoFit->isChecked();
  // The zoom field is turned back into hundredths of a percent, so 150.00 % is held as 15000.
  // FormShow divides that by 100 again.
  s.DefaultZoomValue = Checked<int32_t>(Nearest(EditZoom->value() * 100.0));
  WriteFlag(st, kSectionDefault, "Want Zoom Centered", s.WantZoomCentered);
  st.WriteInteger(kSectionDefault, "Default Zoom Value", s.DefaultZoomValue);
  // Every open undo engine takes the new limits.
  if (UpdateAllUndoObjects) UpdateAllUndoObjects();
  // The dialog closes only after every write above has been done.
  accept();
}

}  // namespace cvl

#include "moc_cvloptionsfrm.cpp"
