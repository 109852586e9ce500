/*
 * Makes the program the default handler of TrueType files on a freedesktop desktop, and undoes
 * that. Associate writes the program's desktop entry, records the previous handler once in three
 * settings keys and sets the default through xdg-mime; turning it off restores the recorded
 * handler or, with none recorded, removes the program's id from mimeapps.list. Helpers run tools
 * with an argument list and a time limit, read desktop-entry keys and take the program out of an
 * Exec line. RestoreAssociationCaption builds a caption from the recorded command.
 */
#include "platform/association.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include "base/cvlsettings.h"

namespace cvl {

namespace {

// Runs a helper program with an argument list (never through a shell); its standard output,
// or nullopt when it could not run or failed.
std::optional<QString> RunTool(const QString& program, const QStringList& args) {
  QString exe = QStandardPaths::findExecutable(program);
  // A tool not found on the search path counts as a failure.
  if (exe.isEmpty()) return std::nullopt;
  QProcess p;
  p.setProgram(exe);
  p.setArguments(args);
  // Standard input is the null device, so a tool that reads input gets end of file instead of
  // waiting.
  p.setStandardInputFile(QProcess::nullDevice());
  p.start();
  // After 20 seconds the tool is killed and given one more second to end; a timeout counts as
  // failure.
  if (!p.waitForFinished(20000)) {
    p.kill();
    p.waitForFinished(1000);
    return std::nullopt;
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QString ApplicationsFolder() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
  // Used when Qt reports no writable applications location.
  if (dir.isEmpty()) dir = QDir::homePath() + "/.local/share/applications";
  return dir;
}

QString ConfigFolder() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (dir.isEmpty()) dir = QDir::homePath() + "/.config";
  return dir;
}

// Key=value pairs of the [Desktop Entry] group of a desktop file.
QMap<QString, QString> ReadDesktopEntry(const QString& id) {
  QMap<QString, QString> values;
  QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
  if (path.isEmpty()) return values;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return values;
  QTextStream in(&f);
  bool inEntry = false;
  while (!in.atEnd()) {
    QString line = in.readLine().trimmed();
    if (line.startsWith('[')) {
      // Only keys under [Desktop Entry] are kept; any other group header ends it.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry || line.startsWith('#')) continue;
    int eq = line.indexOf('=');
    // eq > 0 skips lines without '=' or starting with it; a repeated key keeps its last value.
    if (eq > 0) values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
  }
  return values;
}

// The program of a desktop entry's Exec line (its first word, quotes removed).
QString ExecProgram(const QString& exec) {
  QString program;
  bool quoted = false;
  for (int i = 0; i < exec.size(); ++i) {
    QChar c = exec[i];
    if (c == '"') { quoted = !quoted; continue; }
    // Inside quotes a backslash takes the next character as is, so "/opt/my app/run" %f gives
    // /opt/my app/run.
    if (c == '\\' && quoted && i + 1 < exec.size()) { program += exec[++i]; continue; }
    if (c.isSpace() && !quoted) {
      // Leading spaces are skipped, and the first unquoted space after some text ends the program.
      if (!program.isEmpty()) break;
      continue;
    }
    program += c;
  }
  // A bare name is resolved on the search path; if it is not found the name stays as given.
  if (!program.isEmpty() && !program.startsWith('/')) {
    QString found = QStandardPaths::findExecutable(program);
    if (!found.isEmpty()) program = found;
  }
  return program;
}

// The command quotes the program and a %1 placeholder for the file.
QString OpenCommand(const QString& program) { return "\"" + program + "\" \"%1\""; }

// Quoting of an Exec argument in a desktop entry.
QString DesktopQuoted(const QString& s) {
  QString q;
  for (QChar c : s) {
    // The four characters listed are escaped with a backslash, so a"b becomes "a\"b".
    if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
    q += c;
  }
  return "\"" + q + "\"";
}

bool WriteDesktopEntry(const QString& programPath, QString* error) {
  QString dir = ApplicationsFolder();
  if (!QDir().mkpath(dir)) {
    if (error) *error = "Could not create " + dir;
    return false;
  }
  // QSaveFile replaces the file only on commit, so a failed write leaves any earlier entry as it
  // was.
  QSaveFile f(dir + "/" + kDesktopEntryId);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) {
    if (error) *error = "Could not write " + f.fileName();
    return false;
  }
  QTextStream out(&f);
  out << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Name=Corvalin\n"
      << "GenericName=TrueType Font Editor\n"
      << "Comment=Edit TrueType font files\n"
      << "Exec=" << DesktopQuoted(programPath) << " %f\n"
      << "Icon=corvalin\n"
      << "Terminal=false\n"
      << "MimeType=" << TrueTypeMimeTypes().join(';') << ";\n"
      << "Categories=Graphics;\n";
  // The stream is flushed first so all of its text is in the file before commit.
  out.flush();
  if (!f.commit()) {
    if (error) *error = "Could not write " + f.fileName();
    return false;
  }
  return true;
}

// Takes our entry out of the user's default applications (no handler was recorded to give back).
bool RemoveOurDefault() {
  QString path = ConfigFolder() + "/mimeapps.list";
  QFile f(path);
  // No file means there is nothing to remove, which counts as success.
  if (!f.exists()) return true;
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
  f.close();
  QStringList types = TrueTypeMimeTypes();
  QString group;
  QStringList out;
  for (const QString& line : lines) {
    QString t = line.trimmed();
    if (t.startsWith('[')) group = t;
    int eq = t.indexOf('=');
    if (group == "[Default Applications]" && eq > 0 && types.contains(t.left(eq).trimmed())) {
      // For a TrueType key under [Default Applications], kDesktopEntryId is dropped from the
      // semicolon list; a key left with no ids is removed, otherwise it is rewritten trimmed with
      // a trailing semicolon, so font/ttf=x.desktop;kDesktopEntryId; becomes font/ttf=x.desktop;.
      QStringList ids = t.mid(eq + 1).split(';', Qt::SkipEmptyParts);
      ids.removeAll(kDesktopEntryId);
      if (ids.isEmpty()) continue;
      out << t.left(eq) + "=" + ids.join(';') + ";";
      continue;
    }
    // Every other line is copied unchanged, untrimmed.
    out << line;
  }
  QSaveFile w(path);
  if (!w.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
  w.write(out.join('\n').toUtf8());
  return w.commit();
}

bool SetDefault(const QString& desktopId) {
  QStringList args = {"default", desktopId};
  // One xdg-mime call sets both MIME types.
  args << TrueTypeMimeTypes();
  return RunTool("xdg-mime", args).has_value();
}

}  // namespace

QStringList TrueTypeMimeTypes() { return {"font/ttf", "application/x-font-ttf"}; }

QString CurrentTrueTypeHandler() {
  // Only font/ttf is queried, and the answer stands for both types.
  auto out = RunTool("xdg-mime", {"query", "default", "font/ttf"});
  return out ? *out : QString();
}

bool Associate(TSettingsStore& store, bool flag, const QString& programPath, QString* error) {
  std::string prev1, prev2, prev3;
  store.ReadString(kSectionDefault, "PreviousTTFAssociation1", prev1);
  // The read result for the second key decides whether a previous handler has been recorded; an
  // empty recorded command still counts as recorded.
  bool recorded = store.ReadString(kSectionDefault, "PreviousTTFAssociation2", prev2);
  store.ReadString(kSectionDefault, "PreviousTTFAssociation3", prev3);

  bool ok = true;
  if (flag) {
    if (!WriteDesktopEntry(programPath, error)) return false;
    if (!recorded) {
      // Keep the present handler once, before it is replaced.
      QString current = CurrentTrueTypeHandler();
      // When the program is already the handler nothing is recorded, so turning it off later edits
      // mimeapps.list instead.
      if (current != kDesktopEntryId) {
        QString command, icon;
        if (!current.isEmpty()) {
          auto entry = ReadDesktopEntry(current);
          QString program = ExecProgram(entry.value("Exec"));
          if (!program.isEmpty()) command = OpenCommand(program);
          icon = entry.value("Icon");
        }
        store.WriteString(kSectionDefault, "PreviousTTFAssociation1", current.toStdString());
        store.WriteString(kSectionDefault, "PreviousTTFAssociation2", command.toStdString());
        store.WriteString(kSectionDefault, "PreviousTTFAssociation3", icon.toStdString());
      }
    }
    ok = SetDefault(kDesktopEntryId);
    if (!ok && error) *error = "xdg-mime could not make Corvalin the default for TrueType files";
  } else {
    // With no recorded handler id the program's own entry is removed; otherwise that handler is
    // set again.
    ok = prev1.empty() ? RemoveOurDefault() : SetDefault(QString::fromStdString(prev1));
    if (!ok && error) *error = "The previous handler of TrueType files could not be restored";
  }
  // Tell the desktop that the associations changed.
  RunTool("update-desktop-database", {ApplicationsFolder()});
  return ok;
}

QString RestoreAssociationCaption(TSettingsStore& store, bool associated) {
  std::string command;
  // A named caption needs the association on and a recorded command; an empty program name falls
  // back to the plain caption.
  if (associated && store.ReadString(kSectionDefault, "PreviousTTFAssociation2", command)) {
    QString name = QString::fromStdString(AssociatedProgramName(command));
    return name.isEmpty() ? QString("Restore settings") : "Restore settings (" + name + ")";
  }
  return "Don't associate the Corvalin with TrueType Font Files";
}

}  // namespace cvl
