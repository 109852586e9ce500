#pragma once
// Rules of the main window that need no window: the stored window position, the recent-file
// list, the Undo/Redo/Repeat captions and the hand-over record of a second start.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/cvlsettings.h"
#include "base/settingsstore.h"

namespace cvl {

// "Position" in "2.0\Main Window": "1,1" (visible, maximised) or "1,0,L,T,W,H".
struct TWindowPosition {
  bool Visible = true;
  bool Maximized = false;
  std::optional<int32_t> Left, Top, Width, Height;  // each only when present and numeric
};
std::string FormatWindowPosition(bool visible, bool maximized, int32_t left, int32_t top, int32_t width,
                                 int32_t height);
TWindowPosition ParseWindowPosition(const std::string& text);

// Recently closed font files, most recent first, at most ten after each refresh.
class TRecentFiles {
public:
  static constexpr size_t kMaxEntries = 10;
  void Add(const std::string& path);     // to the top, without duplicates
  void Remove(const std::string& path);  // every equal entry
  void Refresh();                        // drops entries after the tenth
  const std::vector<std::string>& Entries() const { return Files; }
  // "2.0\Closed Font Files": "File_0", "File_1", ... in list order.
  void Load(TSettingsStore& store);
  void Store(TSettingsStore& store) const;
  std::vector<std::string> Files;
};

// Menu caption and hint of Undo, Redo and Repeat for the engine's next step name.
struct TUndoCaption {
  std::string Caption;
  std::string Hint;
};
enum class TUndoKind { Undo, Redo, Repeat };
// stepName empty or can == false: the "can't" caption and hint.
TUndoCaption UndoCaption(TUndoKind kind, bool can, const std::string& stepName);

// The hand-over record sent by a second start to the running program.
inline constexpr uint32_t kHandOverTag = 12321;
inline constexpr uint32_t kHandOverBusy = 55555;
inline constexpr uint32_t kHandOverDataSize = 256;
// The record: tag, data size, data. A name of up to 254 bytes is held as byte 0 = length,
// bytes 1.. = the name (UTF-8), in a 256-byte block. A longer name is never cut: its
// length byte reads 255 and the block grows to 1 + the name's length, so the data size
// tells where the name ends.
std::vector<uint8_t> BuildHandOverRecord(const std::string& name, uint32_t tag = kHandOverTag);
// Size of a whole record from its first eight bytes; 0 when they are not a record header.
size_t HandOverRecordSize(const uint8_t* header8, size_t maxDataSize = 1 << 16);
struct THandOverRecord {
  uint32_t Tag = 0;
  std::string Name;
};
// nullopt for a record that is not well formed.
std::optional<THandOverRecord> ParseHandOverRecord(const std::vector<uint8_t>& record);

// A font file name as saved: a name whose last part has no extension gets ".ttf"
// ("mynew" -> "mynew.ttf"); any other name is kept as typed, letter case included.
std::string WithFontExtension(const std::string& path);

}  // namespace cvl
