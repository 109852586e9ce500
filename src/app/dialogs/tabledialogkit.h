#pragma once
// Pieces the dialogs share: number fields whose range always holds the value they show, the
// one OK / Cancel / Help row of every dialog, and the messages.
#include <QDialogButtonBox>
#include <QString>
#include <functional>

#include "base/prompter.h"

class QDialog;
class QSpinBox;
class QWidget;

namespace cvl {

struct TFieldError;

// A number field limited to minimum..maximum, widened to take in value so that showing a
// value never changes it; at most maxChars characters of text.
QSpinBox* MakeNumberField(QWidget* parent, const QString& name, int minimum, int maximum, int value, int maxChars = 6);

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
