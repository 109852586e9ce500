/*
 * Stores settings through QSettings, either in the user's native store or in one INI file. Each
 * method opens a new QSettings through Open and builds its key from the section, turned into a
 * group, plus the value name. Writes call sync and report the resulting status. A store set with
 * SetProgramSettingsStore replaces the user's store for the whole program.
 */
#include "platform/qsettingsstore.h"

#include <QSettings>
#include <memory>

namespace cvl {

namespace {

// Each access opens the store and closes it again, so every write reaches the file at once
// and two running programs see each other's values.
std::unique_ptr<QSettings> Open(const QString& iniFile) {
  // An empty file name selects the native user store.
  if (iniFile.isEmpty())
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "Brantel", "Corvalin");
  return std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
}

QString Key(const std::string& section, const std::string& name) {
  // For example, "2.0\Default Settings" with "Zoom" gives the key "2.0/Default Settings/Zoom".
  return SectionGroup(section) + "/" + QString::fromStdString(name);
}

}  // namespace

QString SectionGroup(const std::string& section) {
  QString g = QString::fromStdString(section);
  g.replace('\\', '/');
  return g;
}

TQSettingsStore::TQSettingsStore() = default;
TQSettingsStore::TQSettingsStore(const QString& iniFile) : FIniFile(iniFile) {}

QString TQSettingsStore::Location() const { return Open(FIniFile)->fileName(); }

bool TQSettingsStore::ReadString(const std::string& section, const std::string& name, std::string& value) {
  auto s = Open(FIniFile);
  QVariant v = s->value(Key(section, name));
  if (!v.isValid()) return false;
  value = v.toString().toStdString();
  return true;
}

bool TQSettingsStore::WriteString(const std::string& section, const std::string& name, const std::string& value) {
  auto s = Open(FIniFile);
  // An unwritable store is left untouched and the call reports failure.
  if (!s->isWritable()) return false;
  s->setValue(Key(section, name), QString::fromStdString(value));
  s->sync();
  return s->status() == QSettings::NoError;
}

bool TQSettingsStore::ReadInteger(const std::string& section, const std::string& name, int32_t& value) {
  auto s = Open(FIniFile);
  QVariant v = s->value(Key(section, name));
  if (!v.isValid()) return false;
  bool ok = false;
  // Reading through the text form also accepts values stored as text, so " 12 " gives 12.
  int n = v.toString().trimmed().toInt(&ok);
  // A value that is not a 32-bit number reads as absent: the default applies.
  if (!ok) return false;
  value = n;
  return true;
}

bool TQSettingsStore::WriteInteger(const std::string& section, const std::string& name, int32_t value) {
  auto s = Open(FIniFile);
  if (!s->isWritable()) return false;
  s->setValue(Key(section, name), value);
  s->sync();
  return s->status() == QSettings::NoError;
}

std::vector<std::string> TQSettingsStore::ValueNames(const std::string& section) {
  auto s = Open(FIniFile);
  s->beginGroup(SectionGroup(section));
  std::vector<std::string> names;
  // childKeys lists only the values directly in the group, not those of its subgroups.
  for (const QString& k : s->childKeys()) names.push_back(k.toStdString());
  s->endGroup();
  return names;
}

bool TQSettingsStore::DeleteValue(const std::string& section, const std::string& name) {
  auto s = Open(FIniFile);
  QString key = Key(section, name);
  // False for a missing key, with nothing written.
  if (!s->contains(key)) return false;
  s->remove(key);
  s->sync();
  return true;
}

namespace {
TSettingsStore* gStore = nullptr;
}

TSettingsStore& ProgramSettingsStore() {
  // The user store is created on the first call and is used whenever no other store is set.
  static TQSettingsStore userStore;
  return gStore ? *gStore : userStore;
}

// The pointer is not owned, so the caller keeps the store alive until the pointer is reset with
// nullptr.
void SetProgramSettingsStore(TSettingsStore* store) { gStore = store; }

}  // namespace cvl
