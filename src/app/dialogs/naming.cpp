/*
 * Implements the naming dialog, which edits name table records for one selected platform/encoding
 * pair and language. It also implements the advanced form for further name IDs and the picker for
 * adding a language. TNameFieldRows builds one checkbox and line-edit row for each field
 * description. It marks rows the user changed as Dirty and rows the dialog filled in itself as
 * Forced, and Changed() turns these into the write list for WriteNameFields. In the main dialog,
 * choosing a platform fills the language list, and choosing a language fills the rows. Each
 * finished edit or checkbox click is written to the table at once; a refused write shows
 * NameRefusalText and reloads the fields. The advanced form writes only when OK is pressed.
 */
#include "dialogs/naming.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/prompter.h"
#include "dialogs/advancededitfrm.h"
#include "font/font.h"
#include "font/tables/name.h"
#include "dialogs/tabledialogkit.h"

namespace cvl {

namespace {

// Converts using the string's explicit size, so the whole std::string is taken as UTF-8.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

constexpr int BasicNameLength = 1024;  // the basic names other than the family name
// Limit for the family name field (name ID 1), in QString characters, which is what
// QLineEdit::setMaxLength counts.
constexpr int FamilyNameLength = 31;
constexpr int FurtherNameLength = 1024;

}  // namespace

QString NameRefusalText(const TNameWriteError& error) {
  // Two kinds of refusal: a text too long for a record, or Macintosh characters that cannot be
  // encoded. The second kind lists the offending characters separated by spaces.
  if (error.Error.Kind == TNameTextError::TooLong)
    return QDialog::tr("The text of name %1 is too long for a name record.\n\rThe names were not changed.")
        .arg(error.NameID);
  QStringList chars;
  for (const std::string& c : error.Error.Characters) chars << Q(c);
  return QDialog::tr("The Macintosh character set cannot hold these characters of name %1: %2\n\r"
                     "Macintosh names take Western European characters only; the names were not changed.")
      .arg(error.NameID)
      .arg(chars.join(' '));
}

// ---- TNameFieldRows ---------------------------------------------------------------------

TNameFieldRows::TNameFieldRows(QWidget* owner, QGridLayout* grid, const std::vector<TFieldDescription>& fields)
    : QObject(owner) {
  for (const TFieldDescription& field : fields) {
    // row is both the grid row and the index into FRows. The lambdas capture this index rather
    // than a TRow reference, because FRows can reallocate while rows are still being added.
    const int row = int(FRows.size());
    TRow r;
    r.NameID = field.NameID;
    r.MaxLength = field.MaxLength;
    // The widgets are parented to owner, so they live in the owner's widget tree. This object only
    // tracks them.
    r.Check = new QCheckBox(field.Caption, owner);
    r.Check->setObjectName(QString("IncludeName%1").arg(field.NameID));
    r.Edit = new QLineEdit(owner);
    r.Edit->setObjectName(QString("NameField%1").arg(field.NameID));
    r.Edit->setPlaceholderText(tr("not included."));
    r.Edit->setMaxLength(field.MaxLength);
    r.Edit->setMinimumWidth(320);
    grid->addWidget(r.Check, row, 0);
    grid->addWidget(r.Edit, row, 1);
    if (field.WithEditor) {
      r.More = new QPushButton(tr("..."), owner);
      r.More->setObjectName(QString("EditName%1").arg(field.NameID));
      r.More->setFixedWidth(32);
      grid->addWidget(r.More, row, 2);
      // The "..." button exists only for fields with WithEditor set. It asks the owning dialog to
      // open the editor for this row.
      connect(r.More, &QPushButton::clicked, this, [this, row] { emit EditorWanted(row); });
    }
    // textEdited fires only for user typing, not for setText, so Dirty marks only real edits.
    connect(r.Edit, &QLineEdit::textEdited, this, [this, row] { FRows[size_t(row)].Dirty = true; });
    connect(r.Edit, &QLineEdit::editingFinished, this, [this, row] {
      // Leaving a field that was not changed, or losing focus while Fill is running, writes
      // nothing.
      if (!FFilling && FRows[size_t(row)].Dirty) emit Edited(row);
    });
    // clicked fires only for user clicks, not for setChecked. A click marks the row dirty, updates
    // its enabled state and requests a write at once.
    connect(r.Check, &QCheckBox::clicked, this, [this, row] {
      if (FFilling) return;
      TRow& x = FRows[size_t(row)];
      x.Dirty = true;
      Enable(x);
      emit Edited(row);
    });
    FRows.push_back(r);
    // Applies the initial unchecked state, so a new row starts with its edit and "..." button
    // disabled.
    Enable(FRows.back());
  }
}

// The line edit and the "..." button are enabled only while the checkbox is checked.
void TNameFieldRows::Enable(TRow& r) {
  const bool on = r.Check->isChecked();
  r.Edit->setEnabled(on);
  if (r.More) r.More->setEnabled(on);
}

void TNameFieldRows::Fill(const TFTname* name, TNamePair pair, uint16_t language) {
  FFilling = true;
  for (TRow& r : FRows) {
    // With a null table every row becomes an empty, unchecked field.
    const TNameField f = name ? ReadNameField(*name, pair, language, r.NameID) : TNameField{};
    const QString text = Q(f.Text);
    // A record longer than the field's limit is shown whole; it can be shortened.
    r.Edit->setMaxLength(std::max(r.MaxLength, int(text.size())));
    r.Edit->setText(text);
    r.Edit->setModified(false);
    r.Check->setChecked(f.Included);
    // Freshly loaded rows are neither dirty nor forced, so Changed() returns nothing until the
    // user edits.
    r.Dirty = r.Forced = false;
    Enable(r);
  }
  FFilling = false;
}

std::vector<TNameWrite> TNameFieldRows::Changed() const {
  std::vector<TNameWrite> writes;
  for (const TRow& r : FRows)
    if (r.Dirty) writes.push_back({r.NameID, {r.Check->isChecked(), r.Edit->text().toStdString()}});
  // Forced rows are added only when at least one row is dirty. Fields the dialog forced on by
  // itself therefore never cause a write on their own.
  if (!writes.empty())
    for (const TRow& r : FRows)
      if (r.Forced && !r.Dirty) writes.push_back({r.NameID, {r.Check->isChecked(), r.Edit->text().toStdString()}});
  return writes;
}

void TNameFieldRows::MarkClean() {
  for (TRow& r : FRows) r.Dirty = r.Forced = false;
}

void TNameFieldRows::SetRow(int row, bool included, const QString& text) {
  TRow& r = FRows[size_t(row)];
  // Marked as filling in case the programmatic changes emit signals. The row is then marked dirty
  // directly, and the caller decides when to write.
  FFilling = true;
  r.Check->setChecked(included);
  // The text is cut to the larger of the field's limit and the edit's current maxLength, which
  // Fill may have raised.
  r.Edit->setText(text.left(std::max(r.MaxLength, int(r.Edit->maxLength()))));
  FFilling = false;
  r.Dirty = true;
  Enable(r);
}

int TNameFieldRows::RowOf(uint16_t nameID) const {
  for (size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i].NameID == nameID) return int(i);
  // Returns -1 when no row has that name ID.
  return -1;
}

// ---- TNamingDlg ---------------------------------------------------------------------------

TNamingDlg::TNamingDlg(TFTfont& font, QWidget* parent) : QDialog(parent), FFont(font) {
  setObjectName("NamingDlg");
  setWindowTitle(tr("Naming Dialog"));

  FPlatformGroup = new QGroupBox(tr("Platforms"), this);
  FPlatforms = new QListWidget(FPlatformGroup);
  FPlatforms->setObjectName("PlatformList");
  (new QVBoxLayout(FPlatformGroup))->addWidget(FPlatforms);

  FLanguageGroup = new QGroupBox(tr("Language"), this);
  FLanguages = new QListWidget(FLanguageGroup);
  FLanguages->setObjectName("LanguageList");
  FAdd = new QPushButton(tr("Add..."), FLanguageGroup);
  FAdd->setObjectName("AddLanguageButton");
  FDelete = new QPushButton(tr("Delete"), FLanguageGroup);
  FDelete->setObjectName("DeleteLanguageButton");
  auto* languageLayout = new QVBoxLayout(FLanguageGroup);
  languageLayout->addWidget(FLanguages);
  auto* languageButtons = new QHBoxLayout;
  languageButtons->addWidget(FAdd);
  languageButtons->addWidget(FDelete);
  languageLayout->addLayout(languageButtons);

  FNamingGroup = new QGroupBox(tr("Naming"), this);
  auto* grid = new QGridLayout;
  FRows = new TNameFieldRows(FNamingGroup, grid,
                             {{0, tr("Include copyright notice:"), BasicNameLength, true},
                              {1, tr("Include font family name:"), FamilyNameLength, false},
                              {2, tr("Include font subfamily name:"), BasicNameLength, false},
                              {3, tr("Include unique font identifier:"), BasicNameLength, false},
                              {4, tr("Include full font name:"), BasicNameLength, false},
                              {5, tr("Include version string:"), BasicNameLength, false},
                              {6, tr("Include postscript name:"), BasicNameLength, false},
                              {7, tr("Include trademark:"), BasicNameLength, true}});
  FCopy = new QPushButton(tr("Copy"), FNamingGroup);
  FCopy->setObjectName("CopyButton");
  FPaste = new QPushButton(tr("Paste"), FNamingGroup);
  FPaste->setObjectName("PasteButton");
  // Paste stays disabled until Copy has filled FCopied.
  FPaste->setEnabled(false);
  FAdvanced = new QPushButton(tr("Advanced..."), FNamingGroup);
  FAdvanced->setObjectName("AdvancedButton");
  auto* namingLayout = new QVBoxLayout(FNamingGroup);
  namingLayout->addLayout(grid);
  auto* namingButtons = new QHBoxLayout;
  namingButtons->addWidget(FCopy);
  namingButtons->addWidget(FPaste);
  namingButtons->addStretch();
  namingButtons->addWidget(FAdvanced);
  namingLayout->addLayout(namingButtons);

  // A field being edited is written before the dialog closes.
  QDialogButtonBox* box = MakeOkCancelHelp(this, "naming", [this] {
    // OK writes the field still being edited and closes only when the write is accepted. A refused
    // write keeps the dialog open.
    if (WriteNames()) accept();
  });

  auto* lists = new QVBoxLayout;
  lists->addWidget(FPlatformGroup);
  lists->addWidget(FLanguageGroup);
  auto* top = new QHBoxLayout;
  top->addLayout(lists, 1);
  top->addWidget(FNamingGroup, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(box);

  connect(FPlatforms, &QListWidget::currentRowChanged, this, [this] { PlatformSelected(); });
  connect(FLanguages, &QListWidget::currentRowChanged, this, [this] { LanguageSelected(); });
  connect(FAdd, &QPushButton::clicked, this, &TNamingDlg::AddClick);
  connect(FDelete, &QPushButton::clicked, this, &TNamingDlg::DeleteLanguage);
  connect(FCopy, &QPushButton::clicked, this, &TNamingDlg::CopyNames);
  connect(FPaste, &QPushButton::clicked, this, &TNamingDlg::PasteNames);
  connect(FAdvanced, &QPushButton::clicked, this, &TNamingDlg::AdvancedClick);
  // Every finished edit or checkbox click is written to the name table immediately.
  connect(FRows, &TNameFieldRows::Edited, this, [this] { WriteNames(); });
  connect(FRows, &TNameFieldRows::EditorWanted, this, &TNamingDlg::EditRow);

  FillPlatforms();
}

QCheckBox* TNamingDlg::NameCheck(uint16_t nameID) const {
  const int row = FRows->RowOf(nameID);
  // Returns nullptr for a name ID without a row. NameEdit below does the same.
  return row < 0 ? nullptr : FRows->Rows()[size_t(row)].Check;
}

QLineEdit* TNamingDlg::NameEdit(uint16_t nameID) const {
  const int row = FRows->RowOf(nameID);
  return row < 0 ? nullptr : FRows->Rows()[size_t(row)].Edit;
}

bool TNamingDlg::HasSelection() const {
  // A selection needs a platform row and a language row that indexes FLanguageIDs.
  return FPlatforms->currentRow() >= 0 && FLanguages->currentRow() >= 0 &&
         size_t(FLanguages->currentRow()) < FLanguageIDs.size();
}

TNamePair TNamingDlg::SelectedPair() const {
  const int row = FPlatforms->currentRow();
  // Falls back to a default pair when no valid platform row is selected. SelectedLanguage below
  // falls back to 0 in the same way.
  return row >= 0 && size_t(row) < FPairs.size() ? FPairs[size_t(row)] : TNamePair{};
}

uint16_t TNamingDlg::SelectedLanguage() const {
  const int row = FLanguages->currentRow();
  return row >= 0 && size_t(row) < FLanguageIDs.size() ? FLanguageIDs[size_t(row)] : 0;
}

void TNamingDlg::FillPlatforms() {
  const TFTname* name = FFont.Table<TFTname>();
  FPairs = name ? NamePairs(*name) : std::vector<TNamePair>{};
  // Signals are blocked so that clearing and refilling the list does not call PlatformSelected
  // part-way through. It is called once explicitly at the end.
  const QSignalBlocker block(FPlatforms);
  FPlatforms->clear();
  for (const TNamePair& p : FPairs) FPlatforms->addItem(Q(PlatformEncodingName(p.PlatformID, p.EncodingID)));
  const bool any = !FPairs.empty();
  // Without any pair in the name table, all three groups are disabled.
  FPlatformGroup->setEnabled(any);
  FLanguageGroup->setEnabled(any);
  FNamingGroup->setEnabled(any);
  FPlatforms->setCurrentRow(any ? 0 : -1);
  PlatformSelected();
}

void TNamingDlg::PlatformSelected() {
  const TFTname* name = FFont.Table<TFTname>();
  const TNamePair pair = SelectedPair();
  // Languages are listed only for a selected pair of an existing name table.
  FLanguageIDs = name && FPlatforms->currentRow() >= 0 ? NameLanguages(*name, pair) : std::vector<uint16_t>{};
  {
    // Blocked for the same reason as in FillPlatforms; LanguageSelected is called explicitly
    // afterwards.
    const QSignalBlocker block(FLanguages);
    FLanguages->clear();
    for (uint16_t l : FLanguageIDs) FLanguages->addItem(Q(NameLanguageCaption(pair, l)));
    FLanguages->setCurrentRow(FLanguageIDs.empty() ? -1 : 0);
  }
  // New languages can be added only to pairs on platform 3.
  FAdd->setEnabled(FPlatforms->currentRow() >= 0 && pair.PlatformID == 3);
  LanguageSelected();
}

void TNamingDlg::LanguageSelected() {
  const TFTname* name = FFont.Table<TFTname>();
  const bool selected = HasSelection();
  // Passing nullptr when nothing is selected clears every row.
  FRows->Fill(selected ? name : nullptr, SelectedPair(), SelectedLanguage());
  const bool english = selected && SelectedPair().PlatformID == 3 && SelectedLanguage() == EnglishAmericanLanguage;
  // Delete is disabled for platform 3 American English and whenever only one language remains, so
  // a pair always keeps at least one language.
  FDelete->setEnabled(selected && !english && FLanguages->count() > 1);
  // The family, subfamily and full names of American English are always included; one that
  // has no record yet is written with the next change.
  for (uint16_t id : {1, 2, 4}) {
    // This dialog always has rows for name IDs 1, 2 and 4, so RowOf cannot return -1 here.
    TNameFieldRows::TRow& r = FRows->Rows()[size_t(FRows->RowOf(id))];
    r.Check->setEnabled(!english);
    if (english && !r.Check->isChecked()) {
      r.Check->setChecked(true);
      r.Edit->clear();
      r.Edit->setEnabled(true);
      // Forced makes Changed() include this row once any other row is dirty. A missing record is
      // then written together with that change.
      r.Forced = true;
    }
  }
}

bool TNamingDlg::WriteNames() {
  TFTname* name = FFont.Table<TFTname>();
  // Returns true when there is nothing to write, so callers carry on.
  if (!name || !HasSelection()) return true;
  const std::vector<TNameWrite> changes = FRows->Changed();
  if (changes.empty()) return true;
  const TNameWriteError error = WriteNameFields(*name, SelectedPair(), SelectedLanguage(), changes);
  if (error) {
    TableDialogMessage(TMsgKind::Error, NameRefusalText(error));
    // Reloads the rows from the table, discarding the refused edits. The caller then sees false.
    LanguageSelected();
    return false;
  }
  // Clears the dirty and forced marks only after a successful write.
  FRows->MarkClean();
  return true;
}

void TNamingDlg::AddClick() {
  // The picker is given the languages already shown, so it can leave them out.
  TAddLocalLanguageDataForm form(FLanguageIDs, this);
  if (form.exec() != QDialog::Accepted) return;
  AddLanguage(form.Language());
}

void TNamingDlg::AddLanguage(uint16_t language) {
  TFTname* name = FFont.Table<TFTname>();
  if (!name || FPlatforms->currentRow() < 0) return;
  // Pending edits of the current language are written first. If that write is refused, the
  // language is not added.
  if (!WriteNames()) return;
  AddNameLanguage(*name, SelectedPair(), language);
  const int platformRow = FPlatforms->currentRow();
  // FillPlatforms selects row 0. The platform row is then restored, which reloads the languages,
  // and the new language is selected when it appears in the list.
  FillPlatforms();
  FPlatforms->setCurrentRow(platformRow);
  const auto it = std::find(FLanguageIDs.begin(), FLanguageIDs.end(), language);
  if (it != FLanguageIDs.end()) FLanguages->setCurrentRow(int(it - FLanguageIDs.begin()));
}

void TNamingDlg::DeleteLanguage() {
  TFTname* name = FFont.Table<TFTname>();
  // Checking FDelete's enabled state applies the same English and last-language rules even when
  // this is called without the button.
  if (!name || !HasSelection() || !FDelete->isEnabled()) return;
  // Unwritten edits belong to the language being deleted, so they are dropped rather than written.
  FRows->MarkClean();
  DeleteNameLanguage(*name, SelectedPair(), SelectedLanguage());
  const int platformRow = FPlatforms->currentRow();
  FillPlatforms();
  // Clamped so the restored platform row stays within the rebuilt list.
  FPlatforms->setCurrentRow(std::min(platformRow, FPlatforms->count() - 1));
}

void TNamingDlg::CopyNames() {
  FCopied.clear();
  // Copies the checkbox state and text of every row, in row order.
  for (const TNameFieldRows::TRow& r : FRows->Rows()) FCopied.push_back({r.Check->isChecked(), r.Edit->text()});
  FPaste->setEnabled(true);
}

void TNamingDlg::PasteNames() {
  // Pastes only a copy with as many rows as this dialog, and only when a language is selected.
  if (FCopied.size() != FRows->Rows().size() || !HasSelection()) return;
  for (size_t i = 0; i < FCopied.size(); ++i) {
    const TNameFieldRows::TRow& r = FRows->Rows()[i];
    // Disabled checkboxes, such as the forced American English rows 1, 2 and 4, keep their current
    // state instead of the copied one.
    const bool included = r.Check->isEnabled() ? FCopied[i].Included : r.Check->isChecked();
    FRows->SetRow(int(i), included, FCopied[i].Text);
  }
  // SetRow marks every row dirty, so all pasted rows are written in one call.
  WriteNames();
}

void TNamingDlg::EditRow(int row) {
  TNameFieldRows::TRow& r = FRows->Rows()[size_t(row)];
  QString text = r.Edit->text();
  // The editor works on a copy of the text. Cancelling, or returning the text unchanged, leaves
  // the row as it was.
  if (!EditNamingField(this, text)) return;
  if (text == r.Edit->text()) return;
  // The limit is the edit's current maxLength, which Fill may have raised to fit an existing
  // record.
  if (text.size() > r.Edit->maxLength()) {
    TableDialogMessage(TMsgKind::Error, tr("The text is longer than %1 characters.").arg(r.Edit->maxLength()));
    return;
  }
  // Text from the editor always turns the row on and is written at once.
  FRows->SetRow(row, true, text);
  WriteNames();
}

void TNamingDlg::AdvancedClick() {
  TFTname* name = FFont.Table<TFTname>();
  if (!name || !HasSelection()) return;
  // Pending edits are written before the advanced form reads the same table. A refused write keeps
  // it closed.
  if (!WriteNames()) return;
  TAdvancedNamingForm form(name, SelectedPair(), SelectedLanguage(), this);
  form.exec();
}

// ---- TAdvancedNamingForm ------------------------------------------------------------------

TAdvancedNamingForm::TAdvancedNamingForm(TFTname* name, TNamePair pair, uint16_t language, QWidget* parent)
    : QDialog(parent), FName(name), FPair(pair), FLanguage(language) {
  setObjectName("AdvancedNamingForm");
  setWindowTitle(tr("Advanced Naming"));
  auto* grid = new QGridLayout;
  // Rows for name IDs 8 to 14, 18, 16 and 17. Edited is not connected here, so changes build up
  // until OK.
  FRows = new TNameFieldRows(this, grid,
                             {{8, tr("Include Font Vendor:"), FurtherNameLength, true},
                              {9, tr("Include Font Designer:"), FurtherNameLength, true},
                              {10, tr("Include Description:"), FurtherNameLength, true},
                              {11, tr("Include Font Vendor Link:"), FurtherNameLength, false},
                              {12, tr("Include Font Designer Link:"), FurtherNameLength, false},
                              {13, tr("Include License Agreement:"), FurtherNameLength, true},
                              {14, tr("Include License Agreement Link:"), FurtherNameLength, false},
                              {18, tr("Include Compatible Full (Macintosh only):"), FurtherNameLength, false},
                              {16, tr("Include Preferred Family (Windows only):"), FurtherNameLength, false},
                              {17, tr("Include Preferred Subfamily (Windows only):"), FurtherNameLength, false}});
  FRows->Fill(name, pair, language);
  // Works like TNamingDlg::EditRow but does not write. The row stays dirty until OkClick.
  connect(FRows, &TNameFieldRows::EditorWanted, this, [this](int row) {
    TNameFieldRows::TRow& r = FRows->Rows()[size_t(row)];
    QString text = r.Edit->text();
    if (!EditNamingField(this, text) || text == r.Edit->text()) return;
    if (text.size() > r.Edit->maxLength()) {
      TableDialogMessage(TMsgKind::Error, tr("The text is longer than %1 characters.").arg(r.Edit->maxLength()));
      return;
    }
    FRows->SetRow(row, true, text);
  });
  QDialogButtonBox* box = MakeOkCancelHelp(this, "naming", [this] { OkClick(); });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(box);
}

QCheckBox* TAdvancedNamingForm::NameCheck(uint16_t nameID) const {
  const int row = FRows->RowOf(nameID);
  return row < 0 ? nullptr : FRows->Rows()[size_t(row)].Check;
}

QLineEdit* TAdvancedNamingForm::NameEdit(uint16_t nameID) const {
  const int row = FRows->RowOf(nameID);
  return row < 0 ? nullptr : FRows->Rows()[size_t(row)].Edit;
}

void TAdvancedNamingForm::OkClick() {
  // Writes every dirty row in one call. On a refusal the form stays open with the user's edits
  // intact, and nothing is written if the form is cancelled.
  const TNameWriteError error = WriteNameFields(*FName, FPair, FLanguage, FRows->Changed());
  if (error) {
    TableDialogMessage(TMsgKind::Error, NameRefusalText(error));
    return;
  }
  accept();
}

// ---- TAddLocalLanguageDataForm ------------------------------------------------------------

TAddLocalLanguageDataForm::TAddLocalLanguageDataForm(const std::vector<uint16_t>& shown, QWidget* parent)
    : QDialog(parent), FShown(shown), FOffered(LanguagesToAdd(shown)) {
  setObjectName("AddLocalLanguageDataForm");
  setWindowTitle(tr("Add language and locale"));
  FList = new QListWidget(this);
  FList->setObjectName("NewLanguageList");
  // FOffered is computed from the shown languages, and list row i offers FOffered[i].
  for (uint16_t l : FOffered) FList->addItem(Q(LanguageName(l)));
  FOther = new QLineEdit(this);
  FOther->setObjectName("OtherLanguageField");
  FOther->setPlaceholderText(tr("for example 0411"));
  FOther->setMaxLength(4);
  // The validator allows at most four hexadecimal digits, so a typed ID always fits in 16 bits.
  FOther->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9A-Fa-f]{0,4}"), FOther));
  QDialogButtonBox* box = MakeOkCancelHelp(this, "naming", [this] {
    // OK closes the form only when Language() gives a usable ID.
    if (Language() != 0) accept();
  });
  FOk = box->button(QDialogButtonBox::Ok);
  // OK starts disabled and follows Language() as the list selection or typed text changes.
  FOk->setEnabled(false);
  connect(FList, &QListWidget::currentRowChanged, this, [this] { UpdateOk(); });
  connect(FOther, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(FList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  auto* other = new QHBoxLayout;
  other->addWidget(new QLabel(tr("Other language ID (hexadecimal):"), this));
  other->addWidget(FOther);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FList);
  layout->addLayout(other);
  layout->addWidget(box);
  resize(360, 420);
}

void TAddLocalLanguageDataForm::UpdateOk() { FOk->setEnabled(Language() != 0); }

uint16_t TAddLocalLanguageDataForm::Language() const {
  // A typed ID takes precedence over the list selection. Example: "0411" is parsed as hexadecimal
  // 0x0411, which is 1041. It gives 0 when it is zero or already shown.
  if (!FOther->text().isEmpty()) {
    bool ok = false;
    const uint id = FOther->text().toUInt(&ok, 16);
    const bool fresh = std::find(FShown.begin(), FShown.end(), uint16_t(id)) == FShown.end();
    return ok && id > 0 && id <= 0xFFFF && fresh ? uint16_t(id) : 0;
  }
  const int row = FList->currentRow();
  // Without typed text, the selected row of the offered list is used, or 0 when no row is
  // selected.
  return row >= 0 && size_t(row) < FOffered.size() ? FOffered[size_t(row)] : 0;
}

}  // namespace cvl
