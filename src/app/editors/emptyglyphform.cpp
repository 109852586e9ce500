/*
 * Asks whether an empty glyph becomes a simple or a composite glyph. Ask is the entry point: when
 * the static AskHook is set it answers instead of any dialog; otherwise a modal form is shown and
 * its help signal is connected to the "emptyglyph" topic.
 */
#include "editors/emptyglyphform.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/cvlhelp.h"

namespace cvl {

TEmptyGlyphForm::TEmptyGlyphForm(QWidget* parent) : QDialog(parent) {
  setObjectName("EmptyGlyphForm");
  setWindowTitle(tr("Empty glyph options"));
  auto* group = new QGroupBox(tr(" Change empty glyph into "), this);
  group->setObjectName("ChangeIntoGroup");
  FSimple = new QRadioButton(tr("Simple glyph"), group);
  FSimple->setObjectName("SimpleGlyphButton");
  // Simple is checked at the start, so OK without a click answers 0; buttons sharing the group are
  // exclusive.
  FSimple->setChecked(true);
  FComposite = new QRadioButton(tr("Composite Glyph"), group);
  FComposite->setObjectName("CompositeGlyphButton");
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(FSimple);
  groupLayout->addWidget(FComposite);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  box->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
  box->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
  QPushButton* help = box->addButton(tr("&Help"), QDialogButtonBox::HelpRole);
  help->setObjectName("HelpButton");
  // Help only emits the signal, so a form built directly opens no help unless someone connects it.
  connect(help, &QPushButton::clicked, this, &TEmptyGlyphForm::HelpRequested);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(box);
}

std::function<int(QWidget*)> TEmptyGlyphForm::AskHook;

int TEmptyGlyphForm::Ask(QWidget* parent) {
  if (AskHook) return AskHook(parent);
  TEmptyGlyphForm form(parent);
  connect(&form, &TEmptyGlyphForm::HelpRequested, &form, [] { ShowHelp("emptyglyph"); });
  // Cancel, Escape or the close box give -1.
  if (form.exec() != QDialog::Accepted) return -1;
  return form.Choice();
}

int TEmptyGlyphForm::Choice() const { return FComposite->isChecked() ? ChoiceComposite : ChoiceSimple; }

}  // namespace cvl
