/*
 * Asks where new glyphs go and how many. The radio buttons carry ids 1 to 4 that equal TPosition.
 * Choosing one calls PositionChosen, which narrows the count's maximum for the per-selection
 * positions so that the total added stays within MaxCount. OK commits any half-typed count before
 * accepting, and the caller then reads Position and Count.
 */
#include "dialogs/cvlinsert.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace cvl {

TFormInsert::TFormInsert(int selectedCount, QWidget* parent) : QDialog(parent), FSelected(selectedCount) {
  setWindowTitle(tr("Insert"));
  setObjectName("FormInsert");
  auto* group = new QGroupBox(tr(" Glyph insert options "), this);
  auto* groupLayout = new QVBoxLayout(group);

  auto* countRow = new QHBoxLayout;
  countRow->addWidget(new QLabel(tr("Insert"), group));
  FCount = new QSpinBox(group);
  FCount->setObjectName("CountField");
  FCount->setRange(1, MaxCount);
  FCount->setValue(1);
  // A text that is not a number goes back to the last good value when the field is left.
  FCount->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  // With keyboard tracking off, the value changes only on Enter or on leaving the field, which is
  // why OK calls interpretText first.
  FCount->setKeyboardTracking(false);
  countRow->addWidget(FCount);
  countRow->addWidget(new QLabel(tr("Glyph(s)"), group));
  countRow->addStretch();
  groupLayout->addLayout(countRow);

  const QString captions[4] = {tr("At top"), tr("After last glyph"), tr("Before each selected glyph"),
                               tr("After each selected glyph")};
  auto* buttons = new QButtonGroup(this);
  for (int i = 0; i < 4; ++i) {
    FButtons[i] = new QRadioButton(captions[i], group);
    // The ids are i + 1, so they match TPosition and the values that Position returns.
    buttons->addButton(FButtons[i], i + 1);
    groupLayout->addWidget(FButtons[i]);
  }
  // The per-selection positions stay disabled when nothing is selected and when more than 255
  // glyphs are selected.
  const bool perSelection = FSelected >= 1 && FSelected <= 255;
  FButtons[2]->setEnabled(perSelection);
  FButtons[3]->setEnabled(perSelection);
  // setChecked emits no idClicked, so PositionChosen does not run here; AfterLast keeps the full
  // MaxCount maximum in any case.
  FButtons[1]->setChecked(true);
  connect(buttons, &QButtonGroup::idClicked, this, [this](int id) { PositionChosen(id); });

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* help = box->addButton(tr("&Help"), QDialogButtonBox::HelpRole);
  connect(help, &QPushButton::clicked, this, &TFormInsert::HelpRequested);
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    // Commits text that was typed but not yet taken, so Count reads what the field shows.
    FCount->interpretText();
    accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(box);
  FCount->setFocus();
}

void TFormInsert::PositionChosen(int position) {
  if (position == BeforeEachSelected || position == AfterEachSelected) {
    // The count is inserted once per selected glyph, so it is capped at MaxCount / FSelected. With
    // 3 selected the cap is 85, and 85 × 3 = 255 glyphs. With zero selected the cap falls back to
    // MaxCount, which avoids dividing by zero.
    const int maximum = FSelected > 0 ? MaxCount / FSelected : MaxCount;
    FCount->setMaximum(maximum);  // lowers a larger count to it
  } else {
    FCount->setMaximum(MaxCount);
  }
  FCount->setFocus();
}

int TFormInsert::Position() const {
  for (int i = 0; i < 4; ++i)
    if (FButtons[i]->isChecked()) return i + 1;
  // Reached only when no button is checked.
  return AfterLast;
}

int TFormInsert::Count() const { return FCount->value(); }
int TFormInsert::CountMaximum() const { return FCount->maximum(); }

void TFormInsert::SetPosition(int position) {
  // Positions that are out of range or disabled are ignored, leaving the current choice and the
  // current maximum as they are.
  if (position < 1 || position > 4 || !FButtons[position - 1]->isEnabled()) return;
  FButtons[position - 1]->setChecked(true);
  PositionChosen(position);
}

void TFormInsert::SetCount(int count) { FCount->setValue(count); }

QRadioButton* TFormInsert::PositionButton(int position) const {
  return position >= 1 && position <= 4 ? FButtons[position - 1] : nullptr;
}

}  // namespace cvl
