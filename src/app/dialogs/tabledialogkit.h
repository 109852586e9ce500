#pragma once
// Pieces the dialogs share: number fields whose range always holds the value they show, the
// one OK / Cancel / Help row of every dialog, and the messages.
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QString>
#include <functional>

#include "base/prompter.h"

class QAbstractSpinBox;
class QDialog;
class QSpinBox;
class QWidget;

namespace cvl {

struct TFieldError;

// A number field limited to minimum..maximum, widened to take in value so that showing a
// value never changes it; at most maxChars characters of text.
QSpinBox* MakeNumberField(QWidget* parent, const QString& name, int minimum, int maximum, int value, int maxChars = 6);

// The character code field of the mapping dialog and the glyph properties: hexadecimal or
// decimal, every digit typed counts (ParseCodeText, up to 0xFFFFFFFF), so a code the chosen
// subtable cannot hold reaches the check that refuses it by name instead of being cut short
// while typing. Leaving the field writes the code back in its usual form.
class TCodeField : public QLineEdit {
public:
  explicit TCodeField(bool hexadecimal, QWidget* parent = nullptr);
  bool Hexadecimal() const { return FHexadecimal; }
  // Switches the base; the code shown is written again in the new one.
  void SetHexadecimal(bool hexadecimal);
  // The code the text stands for (text that is no number keeps the code before it).
  uint32_t Value() const;
  void SetValue(uint32_t code);

private:
  void Rewrite();

  bool FHexadecimal;
  mutable uint32_t FValue = 0;
};

// Makes a number field read-only and look it (no arrows, the window's background instead of
// an entry's), or editable again.
void SetFieldReadOnly(QAbstractSpinBox* field, bool readOnly);

// "OK", "Cancel" and "&Help" (help opens the topic). OK first moves the focus to itself, so a
// number or text being typed is taken, then runs onOk (without one, OK accepts the dialog);
// Cancel and Escape reject the dialog.
QDialogButtonBox* MakeOkCancelHelp(QDialog* dialog, const QString& helpTopic,
                                   const std::function<void()>& onOk = {});

// Shows a refused value as an error message (through the program's prompter).
void ShowFieldError(const TFieldError& error);
// A message of a dialog (through the program's prompter, with an OK button).
void TableDialogMessage(TMsgKind kind, const QString& text);

}  // namespace cvl
