#pragma once
// The settings store of the editor: QSettings of organisation "Brantel", application
// "Corvalin"; a section ("2.0\Default Settings") is a group ("2.0/Default Settings").
#include <QString>

#include "base/settingsstore.h"

namespace cvl {

class TQSettingsStore : public TSettingsStore {
public:
  // The user's store of the program.
  TQSettingsStore();
  // A store kept in one INI file (tests, portable use).
  explicit TQSettingsStore(const QString& iniFile);

  bool ReadString(const std::string& section, const std::string& name, std::string& value) override;
  bool WriteString(const std::string& section, const std::string& name, const std::string& value) override;
  bool ReadInteger(const std::string& section, const std::string& name, int32_t& value) override;
  bool WriteInteger(const std::string& section, const std::string& name, int32_t value) override;
  std::vector<std::string> ValueNames(const std::string& section) override;
  bool DeleteValue(const std::string& section, const std::string& name) override;

  // Where the values live (the file name of the QSettings object).
  QString Location() const;

private:
  QString FIniFile;  // empty: the program's native user store
};

// The store the whole program uses (TQSettingsStore of the user unless replaced).
TSettingsStore& ProgramSettingsStore();
void SetProgramSettingsStore(TSettingsStore* store);  // nullptr: back to the user's store

// "2.0\Default Settings" -> "2.0/Default Settings"
QString SectionGroup(const std::string& section);

}  // namespace cvl
