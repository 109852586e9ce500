#pragma once
// The one guard at the boundary of the program's commands: a command that ends in an error
// tells the user what failed in words, never the raw text of a library's exception.
#include <QString>
#include <exception>
#include <stdexcept>
#include <utility>

namespace cvl {

// An error whose text is already the cause in words (for instance one carried over from a
// worker thread as CommandErrorCause); the guard shows it as it is.
class EWordedError : public std::runtime_error {
public:
  explicit EWordedError(const QString& cause) : std::runtime_error(cause.toStdString()) {}
};

// The message for an error that ended a command: "The command could not be completed."
// followed by the cause in words. The program's own errors (a value outside its field, a
// file that ends early, a composite that contains itself) carry their worded reason; a
// system error adds the system's message; anything else is named as an internal error.
QString CommandErrorText(const std::exception& error);
// The cause alone, the second part of CommandErrorText.
QString CommandErrorCause(const std::exception& error);
// Shows CommandErrorText through the program's prompter.
void ReportCommandError(const std::exception& error);

// Runs a command; an error that ends it is reported (ReportCommandError). False when the
// command ended in an error.
template <typename F>
bool RunGuarded(F&& command) {
  try {
    std::forward<F>(command)();
    return true;
  } catch (const std::exception& error) {
    ReportCommandError(error);
    return false;
  }
}

}  // namespace cvl
