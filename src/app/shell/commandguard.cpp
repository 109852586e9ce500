/*
 * Turns an exception that ended a command into a worded message. CommandErrorCause chooses the
 * cause by the exception's dynamic type: filesystem and system errors give the system's message,
 * memory exhaustion a fixed sentence, the program's own error types their what() text, and
 * anything else a fixed internal-error sentence. CommandErrorText puts a fixed first line above
 * that cause, and ReportCommandError shows the result through the default prompter.
 */
#include "shell/commandguard.h"

#include <QCoreApplication>
#include <filesystem>
#include <new>
#include <system_error>

#include "base/errors.h"
#include "base/prompter.h"

namespace cvl {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TCommandGuard", text); }

}  // namespace

QString CommandErrorCause(const std::exception& error) {
  QString cause;
  // filesystem_error derives from system_error, so it is tested first; otherwise its path would
  // never be added.
  if (const auto* e = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
    cause = Tr("The system reports: %1").arg(QString::fromStdString(e->code().message()));
    if (!e->path1().empty()) cause += " (" + QString::fromStdString(e->path1().string()) + ")";
  } else if (const auto* e = dynamic_cast<const std::system_error*>(&error)) {
    cause = Tr("The system reports: %1").arg(QString::fromStdString(e->code().message()));
  } else if (dynamic_cast<const std::bad_alloc*>(&error)) {
    cause = Tr("There is not enough memory for it.");
  } else if (dynamic_cast<const ERangeError*>(&error) || dynamic_cast<const ECycleError*>(&error) ||
             dynamic_cast<const EWordedError*>(&error)) {
    // The program's own errors are worded where they are raised.
    cause = QString::fromUtf8(error.what());
  }
  // An empty what() from one of the program's own errors also ends in this sentence.
  if (cause.isEmpty()) cause = Tr("An internal error of the program stopped it; the font is as the last completed step left it.");
  return cause;
}

QString CommandErrorText(const std::exception& error) {
  return Tr("The command could not be completed.") + "\n" + CommandErrorCause(error);
}

void ReportCommandError(const std::exception& error) {
  DefaultPrompter().Message(TMsgKind::Error, CommandErrorText(error).toStdString(), TMsgButtons::OK);
}

}  // namespace cvl
