#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <variant>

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
};

// A store held in memory, for tests and for cvltool.
class TMemorySettingsStore : public TSettingsStore {
public:
  bool ReadString(const std::string& section, const std::string& name, std::string& value) override;
  bool WriteString(const std::string& section, const std::string& name, const std::string& value) override;
  bool ReadInteger(const std::string& section, const std::string& name, int32_t& value) override;
  bool WriteInteger(const std::string& section, const std::string& name, int32_t value) override;
  std::map<std::pair<std::string, std::string>, std::variant<std::string, int32_t>> Values;
};

}  // namespace cvl
