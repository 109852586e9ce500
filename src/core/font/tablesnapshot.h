#pragma once
// Copies of chosen tables (interpreted ones, and tables the font keeps as raw bytes), for the dialogs that edit a font's tables in place:
// a dialog takes a snapshot when it opens, restores it when the user cancels, and on OK files
// everything it changed as one named step in the font window's undo list.
//
//   TTableSnapshot before = TTableSnapshot::Of<TFThead, TFThhea>(font);
//   ... the dialog edits font.Table<TFThead>() and font.Table<TFThhea>() ...
//   Cancel: before.Restore(font);
//   OK:     RecordTableStep(font, before, "Edit header");
//
// A table the font did not hold when the snapshot was taken is removed again by Restore (and
// by undo); a table that was there is put back in place, so pointers to the table objects
// stay valid across Restore, undo and redo.
#include <memory>
#include <string>
#include <vector>

#include "font/tables/bytes.h"
#include "font/font.h"

namespace cvl {

class TTableSnapshot {
public:
  // The current state of the font's tables of these classes (each may be absent).
  template <class... T>
  static TTableSnapshot Of(const TFTfont& font) {
    return OfTags(font, {TTableTag<T>::Value...});
  }
  // The same for tables named by tag; ERangeError for a tag whose table cannot be
  // snapshotted on its own.
  static TTableSnapshot OfTags(const TFTfont& font, const std::vector<std::string>& tags);

  // A snapshot of the same tables as this one, taken from the font as it is now.
  TTableSnapshot Current(const TFTfont& font) const;
  // True when every table of the snapshot is in the font as it was (same presence, same
  // bytes as the table would be written).
  bool Matches(const TFTfont& font) const;
  // Puts the tables back as they were when the snapshot was taken.
  void Restore(TFTfont& font) const;
  // The tags of the snapshot's tables, in the order given to Of.
  std::vector<std::string> Tags() const;

  // The snapshot as bytes (each table as it would be written) and back; Decode throws
  // ERangeError for bytes Encode did not write.
  TBytes Encode() const;
  static TTableSnapshot Decode(TByteSpan bytes);

private:
  struct TEntry {
    // The table's registry entry (a copy: the registry may change while undo keeps this).
    std::shared_ptr<const TTableDescriptor> Kind;
    std::shared_ptr<const void> Table;  // the copy; nullptr when the font had no such table
  };

  static std::shared_ptr<const TTableDescriptor> KindOfTag(uint32_t tag);
  void Add(std::shared_ptr<const TTableDescriptor> kind, const TFTfont& font);

  std::vector<TEntry> FEntries;
};

// Files the change from `before` to the font's current tables as one step of the font's
// undo list (font.UndoEngine), so that Undo restores `before` and Redo the current state.
// Records nothing and returns false when the tables are unchanged.
bool RecordTableStep(TFTfont& font, const TTableSnapshot& before, const std::string& stepName);

}  // namespace cvl
