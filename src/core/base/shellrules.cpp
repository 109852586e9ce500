#include "base/shellrules.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace cvl {

namespace {

bool ParseInt(const std::string& s, int32_t& out) {
  if (s.empty() || s.size() > 11) return false;
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size()) return false;
  for (size_t k = i; k < s.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
  long long v = std::atoll(s.c_str());
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// The first n characters of a UTF-8 text (never a partial character).
std::string CutCharacters(const std::string& text, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == n) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
uint32_t GetU32LE(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::string FormatWindowPosition(bool visible, bool maximized, int32_t left, int32_t top, int32_t width,
                                 int32_t height) {
  std::string s = visible ? "1" : "0";
  if (maximized) return s + ",1";
  return s + ",0," + std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(width) + "," +
         std::to_string(height);
}

TWindowPosition ParseWindowPosition(const std::string& text) {
  TWindowPosition pos;
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  int32_t v = 0;
  if (!parts.empty() && ParseInt(parts[0], v)) pos.Visible = v != 0;
  if (parts.size() > 1 && ParseInt(parts[1], v) && v != 0) {
    pos.Maximized = true;
    return pos;
  }
  std::optional<int32_t>* fields[] = {&pos.Left, &pos.Top, &pos.Width, &pos.Height};
  for (size_t i = 0; i < 4; ++i)
    if (parts.size() > i + 2 && ParseInt(parts[i + 2], v)) *fields[i] = v;
  return pos;
}

void TRecentFiles::Add(const std::string& path) {
  std::erase(Files, path);
  Files.insert(Files.begin(), path);
  Refresh();
}

void TRecentFiles::Remove(const std::string& path) {
  std::erase(Files, path);
  Refresh();
}

void TRecentFiles::Refresh() {
  if (Files.size() > kMaxEntries) Files.resize(kMaxEntries);
}

void TRecentFiles::Load(TSettingsStore& store) {
  for (const auto& name : store.ValueNames(kSectionClosedFiles)) {
    if (name.rfind("File_", 0) != 0) continue;
    std::string path;
    if (store.ReadString(kSectionClosedFiles, name, path)) Files.push_back(path);
  }
  Refresh();
}

void TRecentFiles::Store(TSettingsStore& store) const {
  for (const auto& name : store.ValueNames(kSectionClosedFiles)) store.DeleteValue(kSectionClosedFiles, name);
  for (size_t i = 0; i < Files.size(); ++i)
    store.WriteString(kSectionClosedFiles, "File_" + std::to_string(i), Files[i]);
}

TUndoCaption UndoCaption(TUndoKind kind, bool can, const std::string& stepName) {
  switch (kind) {
    case TUndoKind::Undo:
      if (!can) return {"&Undo", "Can't Undo"};
      return {CutCharacters("&Undo " + stepName, 31), CutCharacters("Undo " + stepName, 30)};
    case TUndoKind::Redo:
      if (!can) return {"&Redo", "Can't Redo"};
      return {CutCharacters("&Redo " + stepName, 31), CutCharacters("Redo " + stepName, 30)};
    case TUndoKind::Repeat:
      if (!can) return {"&Repeat", "Can't Repeat"};
      return {CutCharacters("&Repeat " + stepName, 33), CutCharacters("Repeat " + stepName, 32)};
  }
  return {};
}

std::vector<uint8_t> BuildHandOverRecord(const std::string& name, uint32_t tag) {
  size_t dataSize = std::max<size_t>(kHandOverDataSize, 1 + name.size());
  std::vector<uint8_t> rec(8 + dataSize, 0);
  PutU32(rec, 0, tag);
  PutU32(rec, 4, static_cast<uint32_t>(dataSize));
  rec[8] = static_cast<uint8_t>(std::min<size_t>(name.size(), 255));
  std::copy(name.begin(), name.end(), rec.begin() + 9);
  return rec;
}

size_t HandOverRecordSize(const uint8_t* header8, size_t maxDataSize) {
  uint32_t dataSize = GetU32LE(header8 + 4);
  if (dataSize < kHandOverDataSize || dataSize > maxDataSize) return 0;
  return 8 + size_t(dataSize);
}

std::optional<THandOverRecord> ParseHandOverRecord(const std::vector<uint8_t>& record) {
  if (record.size() < 8 + kHandOverDataSize) return std::nullopt;
  uint32_t dataSize = GetU32LE(record.data() + 4);
  if (dataSize < kHandOverDataSize || record.size() != 8 + size_t(dataSize)) return std::nullopt;
  THandOverRecord r;
  r.Tag = GetU32LE(record.data());
  size_t len = record[8];
  if (len == 255) len = dataSize - 1;  // a long name fills the whole data block
  r.Name.assign(record.begin() + 9, record.begin() + 9 + len);
  return r;
}

std::string WithFontExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // A leading dot starts a hidden file's name, not an extension.
  if (name.empty() || (dot != std::string::npos && dot > 0 && dot + 1 < name.size())) return path;
  return path + (name.back() == '.' ? "ttf" : ".ttf");
}

}  // namespace cvl
