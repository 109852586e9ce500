#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace cvl {

// The settings store: values under "Software\Brantel\Corvalin\" + section.
// Reads leave the caller's value (its default) alone when nothing is stored.
class TSettingsStore {
public:
  virtual ~TSettingsStore() = default;
  virtual bool ReadString(const std::string& section, const std::string& name, std::string& value) = 0;
  virtual bool WriteString(const std::string& section, const std::string& name, const std::string& value) = 0;
  virtual bool ReadInteger(const std::string& section, const std::string& name, int32_t& value) = 0;
  virtual bool WriteInteger(const std::string& section, const std::string& name, int32_t value) = 0;
  // The value names of a section in the order they were written (empty when the
  // section does not exist), and removal of one value (true if it existed).
  virtual std::vector<std::string> ValueNames(const std::string& section) = 0;
  virtual bool DeleteValue(const std::string& section, const std::string& name) = 0;
};

// A store held in memory, for tests and for cvltool.
class TMemorySettingsStore : public TSettingsStore {
public:
  bool ReadString(const std::string& section, const std::string& name, std::string& value) override;
  bool WriteString(const std::string& section, const std::string& name, const std::string& value) override;
  bool ReadInteger(const std::string& section, const std::string& name, int32_t& value) override;
  bool WriteInteger(const std::string& section, const std::string& name, int32_t value) override;
  std::vector<std::string> ValueNames(const std::string& section) override;
  bool DeleteValue(const std::string& section, const std::string& name) override;
  std::map<std::pair<std::string, std::string>, std::variant<std::string, int32_t>> Values;
  std::vector<std::pair<std::string, std::string>> WriteOrder;  // first write of each value
};

}  // namespace cvl
