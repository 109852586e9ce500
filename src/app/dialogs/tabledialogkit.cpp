/*
 * Builds the pieces the dialogs share: spin boxes whose range is widened to hold their starting
 * value and whose text length is capped, a code line edit that remembers the last code it parsed
 * and writes it back in the chosen base, a read-only look for spin boxes, the OK / Cancel / Help
 * row, and error messages sent through the default prompter. The fields and the row work together:
 * on OK the row commits every spin box's typed text before the caller's handler reads any value.
 */
#include "dialogs/tabledialogkit.h"

#include <QAbstractSpinBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <limits>

#include "base/prompter.h"
#include "font/rules/mapping.h"
#include "font/rules/headermetrics.h"
#include "shell/cvlhelp.h"

namespace cvl {

namespace {

// A spin box whose text may be limited in length.
class TLengthLimitedSpinBox : public QSpinBox {
public:
  TLengthLimitedSpinBox(QWidget* parent, int maxChars) : QSpinBox(parent) { lineEdit()->setMaxLength(maxChars); }
};

}  // namespace

QSpinBox* MakeNumberField(QWidget* parent, const QString& name, int minimum, int maximum, int value, int maxChars) {
  // The cap grows to the digits of value, so value 1234567 with maxChars 6 gets a cap of 7 and the
  // starting value still fits.
  auto* field = new TLengthLimitedSpinBox(parent, std::max(maxChars, int(QString::number(value).size())));
  field->setObjectName(name);
  // Example: minimum 0, maximum 100, value 150 gives the range 0..150, so setValue keeps 150
  // instead of clamping it to 100.
  field->setRange(std::min(minimum, value), std::max(maximum, value));
  field->setValue(value);
  // Without keyboard tracking the value changes only when editing ends, not at each keystroke;
  // text that is no valid number falls back to the previous value.
  field->setKeyboardTracking(false);
  field->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  return field;
}

TCodeField::TCodeField(bool hexadecimal, QWidget* parent) : QLineEdit(parent), FHexadecimal(hexadecimal) {
  // editingFinished comes on Return or on losing the focus.
  connect(this, &QLineEdit::editingFinished, this, [this] { Rewrite(); });
  // Run once here so the field starts with a formatted code rather than empty text.
  Rewrite();
}

void TCodeField::SetHexadecimal(bool hexadecimal) {
  // The text is parsed in the old base before the switch; without this, "1F" typed as hexadecimal
  // would be reread as decimal. With it, "1F" becomes 31 and is shown as "31".
  Value();
  FHexadecimal = hexadecimal;
  Rewrite();
}

uint32_t TCodeField::Value() const {
  // The previous FValue is the fallback and 0xFFFFFFFF the upper bound; FValue is mutable so this
  // const read keeps the result.
  FValue = ParseCodeText(text().toStdString(), FHexadecimal, FValue, std::numeric_limits<uint32_t>::max());
  return FValue;
}

void TCodeField::SetValue(uint32_t code) {
  FValue = code;
  setText(QString::fromStdString(FormatCode(code, FHexadecimal)));
}

void TCodeField::Rewrite() { SetValue(Value()); }

void SetFieldReadOnly(QAbstractSpinBox* field, bool readOnly) {
  field->setReadOnly(readOnly);
  field->setButtonSymbols(readOnly ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
  field->setFocusPolicy(readOnly ? Qt::ClickFocus : Qt::StrongFocus);
  // The palette is taken from the parent, so turning read-only off brings back the ordinary entry
  // background.
  QPalette palette = field->parentWidget() ? field->parentWidget()->palette() : field->palette();
  if (readOnly) palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  field->setPalette(palette);
}

QDialogButtonBox* MakeOkCancelHelp(QDialog* dialog, const QString& helpTopic, const std::function<void()>& onOk) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  box->setObjectName("ButtonBox");
  QPushButton* ok = box->button(QDialogButtonBox::Ok);
  ok->setObjectName("OKButton");
  ok->setText(QDialog::tr("OK"));
  box->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
  box->button(QDialogButtonBox::Cancel)->setText(QDialog::tr("Cancel"));
  QPushButton* help = box->addButton(QDialog::tr("&Help"), QDialogButtonBox::HelpRole);
  help->setObjectName("HelpButton");
  QObject::connect(help, &QPushButton::clicked, dialog, [helpTopic] { ShowHelp(helpTopic); });
  QObject::connect(box, &QDialogButtonBox::accepted, dialog, [dialog, ok, onOk] {
    ok->setFocus();  // a number still being typed is taken first
    for (QAbstractSpinBox* field : dialog->findChildren<QAbstractSpinBox*>()) field->interpretText();
    // When onOk is given, it alone decides whether to accept; it must call accept itself, or the
    // dialog stays open.
    if (onOk)
      onOk();
    else
      dialog->accept();
  });
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return box;
}

void ShowFieldError(const TFieldError& error) {
  // Example: "Width: 70000 is outside 0..65535. Nothing was changed."
  const QString text = QDialog::tr("%1: %2 is outside %3..%4. Nothing was changed.")
                           .arg(QString::fromStdString(error.Field))
                           .arg(error.Value)
                           .arg(error.Minimum)
                           .arg(error.Maximum);
  DefaultPrompter().Message(TMsgKind::Error, text.toStdString(), TMsgButtons::OK);
}

void TableDialogMessage(TMsgKind kind, const QString& text) {
  DefaultPrompter().Message(kind, text.toStdString(), TMsgButtons::OK);
}

}  // namespace cvl
