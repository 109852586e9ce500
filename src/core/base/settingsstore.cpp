#include "base/settingsstore.h"

namespace cvl {

bool TMemorySettingsStore::ReadString(const std::string& section, const std::string& name, std::string& value) {
  auto it = Values.find({section, name});
  if (it == Values.end() || !std::holds_alternative<std::string>(it->second)) return false;
  value = std::get<std::string>(it->second);
  return true;
}

bool TMemorySettingsStore::WriteString(const std::string& section, const std::string& name, const std::string& value) {
  if (!Values.count({section, name})) WriteOrder.emplace_back(section, name);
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
  if (!Values.count({section, name})) WriteOrder.emplace_back(section, name);
  Values[{section, name}] = value;
  return true;
}

std::vector<std::string> TMemorySettingsStore::ValueNames(const std::string& section) {
  std::vector<std::string> names;
  for (const auto& [s, n] : WriteOrder)
    if (s == section) names.push_back(n);
  return names;
}

bool TMemorySettingsStore::DeleteValue(const std::string& section, const std::string& name) {
  if (!Values.erase({section, name})) return false;
  std::erase(WriteOrder, std::pair<std::string, std::string>(section, name));
  return true;
}

}  // namespace cvl
