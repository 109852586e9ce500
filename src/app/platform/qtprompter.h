#pragma once
// The editor's prompter: message boxes with the system's texts and the save-file dialog.
#include <QString>

#include "base/prompter.h"

class QWidget;

namespace cvl {

class TQtPrompter : public TPrompter {
public:
  TMsgAnswer Message(TMsgKind kind, const std::string& text, TMsgButtons buttons) override;
  std::optional<std::string> AskSaveFileName(const std::string& filter) override;
};

// "\n\r" (and a lone "\r") in a message text becomes a line break.
QString MessageText(const std::string& text);
// "Font files|*.ttf|All files (*.*)|*.*" -> "Font files (*.ttf);;All files (*.*)"
QString FileDialogFilter(const std::string& filter);
// The window a dialog belongs to: the active window, else the main window if any.
QWidget* DialogParent();

}  // namespace cvl
