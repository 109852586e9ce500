#include "base/settingsstore.h"

namespace cvl {

bool TMemorySettingsStore::ReadString(const std::string& section, const std::string& name, std::string& value) {
  auto it = Values.find({section, name});
  if (it == Values.end() || !std::holds_alternative<std::string>(it->second)) return false;
  value = std::get<std::string>(it->second);
  return true;
}

bool TMemorySettingsStore::WriteString(const std::string& section, const std::string& name, const std::string& value) {
  Values[{section, name}] = value;
  return true;
}

bool TMemorySettingsStore::ReadInteger(const std::string& section, const std::string& name, int32_t& value) {
  auto it = Values.find({section, name});
  if (it == Values.end() || !std::holds_alternative<int32_t>(it->second)) return false;
  value = std::get<int32_t>(it->second);
  return true;
}

bool TMemorySettingsStore::WriteInteger(const std::string& section, const std::string& name, int32_t value) {
  Values[{section, name}] = value;
  return true;
}

}  // namespace cvl
