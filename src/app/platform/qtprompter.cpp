/*
 * Shows the editor's message boxes and save-file dialog with Qt widgets. Message maps the message
 * kind and button set onto a QMessageBox icon and standard buttons, runs the box modally and maps
 * the clicked button back to an answer. If no standard button comes back, it falls back to the
 * escape button's answer. MessageText normalises line breaks and FileDialogFilter turns a
 * pipe-separated list of names and patterns into Qt's ";;" filter string. DialogParent picks the
 * window that both dialogs attach to.
 */
#include "platform/qtprompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace cvl {

QString MessageText(const std::string& text) {
  QString t = QString::fromStdString(text);
  // The two-character pairs are replaced before the lone '\r' pass, so each pair becomes one
  // break, not two: "a\n\rb" becomes "a\nb".
  t.replace("\n\r", "\n");
  t.replace("\r\n", "\n");
  t.replace('\r', '\n');
  return t;
}

QString FileDialogFilter(const std::string& filter) {
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  // Entries are read as name/pattern pairs, and a trailing name with no pattern is dropped.
  // Semicolons between patterns become spaces: "Fonts|*.ttf;*.otf" becomes "Fonts (*.ttf *.otf)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    if (name.contains('(')) out << name;   // "All files (*.*)" already names its patterns
    else out << name + " (" + patterns + ")";
  }
  // A filter with no '|' yields no pair, so it is passed to Qt whole.
  if (out.isEmpty() && !filter.empty()) out << QString::fromStdString(filter);
  return out.join(";;");
}

QWidget* DialogParent() {
  // Tries the modal widget, then the active window, then a top-level widget named "CVLMainForm".
  // With nullptr the dialog has no parent.
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "CVLMainForm") return w;
  return nullptr;
}

TMsgAnswer TQtPrompter::Message(TMsgKind kind, const std::string& text, TMsgButtons buttons) {
  QMessageBox box(DialogParent());
  // Uses the application's display name as the title, or a fixed name when none is set.
  box.setWindowTitle(QApplication::applicationDisplayName().isEmpty() ? QString("Corvalin")
                                                                      : QApplication::applicationDisplayName());
  box.setText(MessageText(text));
  switch (kind) {
    case TMsgKind::Information: box.setIcon(QMessageBox::Information); break;
    case TMsgKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case TMsgKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    case TMsgKind::Error: box.setIcon(QMessageBox::Critical); break;
  }
  // Esc and closing the window trigger this button. For an OK-only box it is OK itself.
  QMessageBox::StandardButton escape = QMessageBox::NoButton;
  switch (buttons) {
    case TMsgButtons::OK:
      box.setStandardButtons(QMessageBox::Ok);
      escape = QMessageBox::Ok;
      break;
    case TMsgButtons::OKCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      escape = QMessageBox::Cancel;
      break;
    case TMsgButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      escape = QMessageBox::No;
      break;
    case TMsgButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      escape = QMessageBox::Cancel;
      break;
  }
  box.setEscapeButton(escape);
  int r = box.exec();
  // exec() returns the StandardButton value that was clicked.
  switch (r) {
    case QMessageBox::Ok: return TMsgAnswer::OK;
    case QMessageBox::Yes: return TMsgAnswer::Yes;
    case QMessageBox::No: return TMsgAnswer::No;
    case QMessageBox::Cancel: return TMsgAnswer::Cancel;
    default: break;
  }
  // Dismissed: the escape button's answer.
  if (escape == QMessageBox::Ok) return TMsgAnswer::OK;
  if (escape == QMessageBox::No) return TMsgAnswer::No;
  return TMsgAnswer::Cancel;
}

std::optional<std::string> TQtPrompter::AskSaveFileName(const std::string& filter) {
  QString name = QFileDialog::getSaveFileName(DialogParent(), QString(), QString(), FileDialogFilter(filter));
  // An empty name means the dialog was cancelled, which is reported as no value.
  if (name.isEmpty()) return std::nullopt;
  return name.toStdString();
}

}  // namespace cvl
