#pragma once
// TFTfont: the in-memory TrueType font. It reads a complete file (or an image in memory),
// hands every table it understands to its own table object, keeps every other table as raw
// bytes, and writes one complete TrueType file again on save.
//
// Glyph numbers given to the font's operations count from 1 (glyph number n is glyph
// index n - 1); the file and the model's records hold glyph indices counted from 0.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/prompter.h"
#include "font/tables/bytes.h"
#include "font/tables/registry.h"

namespace cvl {

class TkelUndoRedoRepeat;
struct TLayoutRuleCounts;

// The tag of a removed uninterpreted table: BuildFileImage skips it.
constexpr uint32_t RemovedTableTag = 0x20202020;

// The font keeps at most this many uninterpreted tables; a file with more is refused.
constexpr int MaxUnknownTables = 100;

// The description shown in the table list for a tag ("" for a tag without one).
std::string TableDescription(const std::string& tag);
// True for the tags the font interprets (cmap, gasp, glyf, head, hhea, hmtx, kern, loca,
// maxp, name, post, OS/2).
bool IsInterpretedTag(const std::string& tag);

// Header words of an sfnt directory for numTables tables.
struct TSfntSearchFields {
  uint16_t SearchRange = 0;
  uint16_t EntrySelector = 0;
  uint16_t RangeShift = 0;
};
TSfntSearchFields SfntSearchFields(uint16_t numTables);

// The magic sum a whole TrueType file adds up to; head.checkSumAdjustment makes it so.
constexpr uint32_t SfntChecksumMagic = 0xB1B0AFBA;

// Something the open found and the user should hear about: a table kept raw because it
// could not be decoded, glyphs that could not be read.
struct TLoadWarning {
  std::string Table;   // the tag as four characters
  std::string Reason;  // what was wrong, in words
};

// What stopped an open.
enum class TLoadErrorKind {
  NotFound,              // no file at the path
  IsFolder,              // the path names a folder
  Unreadable,            // the system refused to read the file (SystemError says why)
  Empty,                 // the file holds no byte
  NotTrueType,           // no sfnt header, or a directory reaching outside the file
  TooManyTables,         // more uninterpreted tables than the font keeps (MaxUnknownTables)
  RequiredTableMissing,  // Table names a table the font cannot be opened without
  RequiredTableDamaged,  // Table could not be decoded; Detail says why
  OutOfMemory,           // the font needs more memory than is available
};

struct TLoadError {
  TLoadErrorKind Kind = TLoadErrorKind::NotTrueType;
  std::string Path;      // the file the open read ("" for an image in memory)
  std::string Table;     // the table concerned, "" when none
  std::string Detail;    // the reason in words, "" when the kind says it all
  int SystemError = 0;   // errno of a file that could not be read
};

// Everything an open found: the error that stopped it, or what the user should hear about
// a font that opened. The caller words it (LoadMessages) and shows it.
struct TLoadResult {
  std::optional<TLoadError> Error;
  // Tables kept raw because they could not be decoded, damaged glyphs; in the order found.
  std::vector<TLoadWarning> Warnings;
  // Glyphs that could not be read and are held empty, as glyph numbers.
  std::vector<int> DamagedGlyphs;
  // Things read in a form the font cannot hold and changed, in words (a post format held
  // as format 3.0).
  std::vector<std::string> Notices;
  // The font has no OS/2 table: an old format the editor can only partly handle.
  bool WithoutOS2 = false;

  explicit operator bool() const { return !Error; }
};

// The text of a failed open as the user reads it: "File not found: " + path, "Could not
// read file: " + path and the reason, else "Corrupted TrueType Font File: \n\r" + path and a
// line with the reason when one is known.
std::string LoadErrorText(const TLoadError& error);
// The load warnings as the user reads them, one line each ("tag: reason").
std::vector<std::string> LoadWarningTexts(const TLoadResult& result);

// One message about an open, in the order the user sees them.
struct TLoadMessage {
  TMsgKind Kind = TMsgKind::Information;
  std::string Text;
};
// Everything the user hears about an open: the notices, the old-format warning, then either
// the failure or the warnings of a font that opened. Empty for a clean open.
std::vector<TLoadMessage> LoadMessages(const TLoadResult& result);

// What a failed save was stopped by.
enum class TSaveErrorKind {
  Cancelled,      // the user declined (no file name chosen, damaged glyphs not to be written)
  NeedsConsent,   // damaged glyphs would be written and the options do not allow it: ask
                  // the user (DamagedGlyphsQuestion) and save again with WriteDamagedGlyphs
  Range,      // a value does not fit its field (recalculation or serialisation)
  Build,      // any other failure while the file image was built
  Write,      // the system refused to write the file
};

struct TSaveError {
  TSaveErrorKind Kind = TSaveErrorKind::Build;
  std::string Path;       // the file the save was writing
  std::string Table;      // the table concerned, "" when none is known
  std::string Detail;     // what went wrong, in words ("glyph 1234's xMax 33200 does not fit ...")
  int SystemError = 0;    // errno of a write failure
};

// The text of a save failure as the user reads it: "Could not save file: " + the path in
// lower case, then a line with the system's reason or the table and the detail. Empty for a
// cancelled save, which needs no message.
std::string SaveErrorText(const TSaveError& error);
// The text without a leading "tag: " (messages of the table classes name their table).
std::string WithoutTablePrefix(const std::string& tag, const std::string& text);

// How a save goes; the caller fills it from its settings.
struct TSaveOptions {
  bool CreateBackup = true;  // copy the old file to ".~tf" first
  bool Recalculate = true;   // derive boxes, maxima and metrics again (RecalculateTables)
  // The glyphs the open could not read may be written as they are held (empty, or a
  // composite without the components it could not use). Without it such a save stops with
  // NeedsConsent before anything is written.
  bool WriteDamagedGlyphs = false;
  // Backups of fonts inside these folders (the folders fontconfig scans: a backup there
  // would be installed as a second copy of the font) go to BackupFolder instead.
  std::vector<std::string> FontFolders;
  std::string BackupFolder;
};

// The question to ask before a save writes the glyphs the open could not read.
std::string DamagedGlyphsQuestion(const TFTfont& font);

// What Delete Glyphs does with one kind of selected glyph. The values are the ones the
// settings store.
enum class TDeletePolicy { Delete = 0, Ask = 1, Keep = 2 };

// What Delete Glyphs does with each kind of selected glyph. A glyph "with users" is placed
// by some composite. The caller fills it from its settings; the defaults are the program's
// own.
struct TDeleteOptions {
  TDeletePolicy EmptyGlyph = TDeletePolicy::Delete;
  TDeletePolicy EmptyGlyphWithUsers = TDeletePolicy::Delete;
  TDeletePolicy SimpleGlyph = TDeletePolicy::Delete;
  TDeletePolicy SimpleGlyphWithUsers = TDeletePolicy::Ask;
  TDeletePolicy CompositeGlyph = TDeletePolicy::Ask;
  TDeletePolicy CompositeGlyphWithUsers = TDeletePolicy::Ask;
};

// Where Insert Glyphs puts the new glyphs. The values are the ones the dialog and the
// settings use.
enum class TInsertMode { AtTop = 1, AfterLast = 2, BeforeEachSelected = 3, AfterEachSelected = 4 };

// The state of a row of the table list: read into the model, kept raw, or removed. The
// list shows it as "True", "False" and "Del" (TableStateText).
enum class TTableState { Interpreted, Raw, Removed };
const char* TableStateText(TTableState state);

class TFTfont {
public:
  TFTfont();
  ~TFTfont();
  TFTfont(const TFTfont&) = delete;
  TFTfont& operator=(const TFTfont&) = delete;

  // ---- Loading and saving ------------------------------------------------------------

  // Reads and loads a file. Shows nothing: the result holds the error that stopped the open
  // or what the user should hear about the font (LoadMessages words it); the font is empty
  // after a failure.
  TLoadResult LoadFromFile(const std::string& path);
  // Loads a TrueType image held by the caller (left unchanged); the result as above.
  TLoadResult LoadFromMemory(TByteSpan image);
  // Saves to path (the caller asks for a name for an Untitled font first). Stops with
  // NeedsConsent when damaged glyphs would be written and the options do not allow it.
  // Makes the ".~tf" backup when the options say so, recalculates the derived fields, builds
  // the whole image, then writes it to a temporary file in the same folder and renames it
  // over the target, so a failed save leaves the old file as it was. Shows no message: a
  // failure comes back as the error (SaveErrorText words it). The caller clears the modified
  // mark on success.
  std::optional<TSaveError> Save(const std::string& path, const TSaveOptions& options);
  // Serialises every table into one TrueType image (tables in the fixed write order,
  // directory sorted by tag, head.checkSumAdjustment computed); sets FileSize and NumTables.
  // Throws ERangeError when a table cannot be written.
  TBytes BuildFileImage();

  // ---- Directory and table list --------------------------------------------------------

  // 1-based position of the first entry of the loaded directory with this tag; 0 when none.
  // Only meaningful while loading.
  int FindTable(const std::string& tag) const;
  // Marks the first uninterpreted table with this tag as removed (if any); NumTables goes
  // down by one in every case. To remove an interpreted table, free its object first
  // (for example SetTable(std::unique_ptr<TFTkern>())), then call RemoveTable("kern").
  void RemoveTable(const std::string& tag);
  // NumTables + 1: called after a kern or gasp table object was added to a font without one.
  void CountAddedTable();
  // numGlyphs of maxp; 0 when the font has no maxp.
  uint16_t GlyphCount() const;

  uint32_t SfntVersion = 0x00010000;
  uint16_t NumTables = 0;        // tables the font will write
  int32_t FileSize = 0;          // as read; after BuildFileImage, the built image's size
  int16_t LoadedTableCount = 0;  // tables taken over while loading (glyf + loca count two)
  std::vector<TFTunknown> Unknowns;  // uninterpreted tables in directory order
  bool Untitled = false;

  // Whether the font holds edits not yet saved. The font's operations never set it: the
  // program's document marks the font after every change it applies and clears the mark on
  // a save, so that the windows hear of each change.
  bool IsModified() const { return FModified; }
  void SetModified(bool modified) { FModified = modified; }

  // The table list: one row per directory entry of the file as loaded, in directory order.
  std::vector<std::string> TableTags;          // the tag as four characters
  std::vector<std::string> TableDescriptions;  // TableDescription(tag)
  std::vector<std::string> TableLengths;       // the directory's length, in decimal
  std::vector<TTableState> TableStates;        // shown as TableStateText

  // ---- Tables by tag ---------------------------------------------------------------------
  // Every interpreted table object is filed under its tag (TTableTag); every other table,
  // and an interpreted one that could not be decoded, is a raw table in Unknowns.

  // The interpreted object of that class; nullptr when the font has none.
  template <class T>
  T* Table() const {
    auto it = FTables.find(TableTagOf<T>());
    return it == FTables.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  // Takes ownership of an interpreted table object (whose class must be complete where
  // this is called); nullptr frees the object. A raw table of
  // the same tag that was kept because it could not be decoded is replaced by the object.
  template <class T>
  void SetTable(std::unique_ptr<T> table) {
    SetTableObject(TableTagOf<T>(), std::shared_ptr<void>(std::move(table)));
  }
  // True when the font holds an interpreted object of that class.
  template <class T>
  bool HasTable() const {
    return Table<T>() != nullptr;
  }
  // The interpreted object filed under tag (of the class its registry entry reads);
  // nullptr when the font has none.
  void* TableObject(uint32_t tag) const {
    auto it = FTables.find(tag);
    return it == FTables.end() ? nullptr : it->second.get();
  }
  // Files an interpreted object under tag; nullptr frees the object. A raw table of the
  // same tag that was kept because it could not be decoded is replaced by the object.
  void SetTableObject(uint32_t tag, std::shared_ptr<void> object);
  // A draft for an editing dialog: a font that holds the very table objects of this one
  // (shared, nothing is copied) and the same table list, raw tables and glyph count, except
  // the interpreted tables named by ownTags, which it leaves out for the caller to put its
  // own copies in. Edits of those copies never reach this font; the other tables are there
  // to be read, and must not be changed through the draft.
  std::unique_ptr<TFTfont> DraftSharingTablesExcept(const std::vector<std::string>& ownTags) const;
  // True when the font holds the tag: as an interpreted object or as a raw table.
  bool Has(const std::string& tag) const;
  // The first raw table with that tag (not removed); nullptr when there is none.
  TFTunknown* RawTable(const std::string& tag);
  const TFTunknown* RawTable(const std::string& tag) const;

  // ---- What the open found ---------------------------------------------------------------

  // Glyphs that could not be read and are held empty, as glyph numbers; a save needs the
  // user's consent (WriteDamagedGlyphs) before it writes them so, and clears the list once
  // written.
  std::vector<int> DamagedGlyphs;

  // The font window's undo engine for font-wide glyph operations (never null); without
  // limits until the owner sets them.
  std::unique_ptr<TkelUndoRedoRepeat> UndoEngine;

  // Where this font's messages go; defaults to the process-wide prompter.
  TPrompter* Prompter = &DefaultPrompter();

  // ---- Font-wide glyph operations (glyphlistops.cpp) -----------------------------------

  // Inserts count empty glyphs where mode says. One undo step "Insert Glyphs".
  bool InsertGlyphs(TInsertMode mode, int count);
  // The same inside the undo step the caller has open (an operation that inserts glyphs as
  // a part of its own step).
  bool InsertGlyphsInOpenStep(TInsertMode mode, int count);
  // Deletes the selected glyphs (asking as the options say); true when any glyph was
  // selected and the deletion was not refused or declined. One undo step "Delete Glyphs".
  // The layout rules that named the deleted glyphs and went with them are counted in
  // removedRules, when given.
  bool DeleteGlyphs(const TDeleteOptions& options, TLayoutRuleCounts* removedRules = nullptr);
  // Empties the selected glyphs; true when any glyph was selected. Undo step "Clear Glyphs".
  bool ClearGlyphs();
  // Glyph number n was deleted: drops its kerning pairs, renumbers the others, and removes
  // the kern table when no pair is left.
  void KernGlyphDeleted(uint16_t n);

  // The model side of the main window's utility commands (it shows their messages; none of
  // them is an undo step). Fix Mappings: removes every character mapping to a glyph the
  // font does not have; returns how many went (0 without a cmap).
  int FixMappings();
  // Fix Postscript: removes the PostScript names beyond the last glyph (format 2.0 only);
  // returns how many went.
  int FixPostscriptNames();
  // Adjust Mappings: moves the codes of the Symbol (else Unicode) subtable down by 256;
  // false (nothing changed) when a code would leave its subtable's range.
  bool AdjustMappings();

  // ---- Save-time recalculation (recalc.cpp) ------------------------------------------

  // Settles the hmtx entry of every composite glyph that takes its metrics from a component
  // (its last UseMyMetrics one): a composite that, like that component, is as it was read
  // keeps its entry; otherwise the entry gets the component's advance width and a left side
  // bearing that keeps the component's origin.
  void ApplyComponentMetrics();
  // The same for the glyph of glyph number n.
  void ApplyComponentMetrics(uint16_t n);
  // Notes, for every such composite, its entry and box and those of its metrics component,
  // as ApplyComponentMetrics compares them (the load does this once hmtx is read).
  void RecordComponentMetrics();
  // Derives the head box, hhea extremes, maxp maxima, composite metrics and OS/2 first and
  // last character again; throws ERangeError when a value does not fit its field.
  void RecalculateTables();

private:
  bool FModified = false;
  struct TDirectoryEntry {
    uint32_t Tag = 0;
    uint32_t Offset = 0;
    uint32_t Length = 0;
    bool Taken = false;       // handed to a table object: not kept raw
    std::string DecodeError;  // why an interpreted table could not be decoded
  };

  void Reset();
  bool ReadDirectory(TByteSpan image);
  // Reads every table of the directory; the error that stops the open, if any.
  std::optional<TLoadError> LoadTables(TByteSpan image);
  // Loads an image (owned by FImageOwner when it came from a file); the result of the open.
  TLoadResult LoadImage(TByteSpan image);
  TByteSpan EntryBytes(TByteSpan image, int position) const;

  std::vector<TDirectoryEntry> FDirectory;  // the loader's own copy, with its marks
  // While a file is loaded: the buffer it was read into, which the glyph list keeps instead
  // of copying its glyph data. Null while an image of the caller's is loaded.
  std::shared_ptr<const void> FImageOwner;

  // Decodes one interpreted table; a failure keeps its bytes raw and notes the reason.
  void ReadTable(const TTableDescriptor& table, TByteSpan image);
  void KeepRaw(int position, const std::string& reason);
  void CheckGlyphVariations(TByteSpan image);
  TLoadResult FLoading;  // what the open under way found

  std::string FBuildingTable;  // the table BuildFileImage is serialising, for errors
  // Interpreted table objects by tag; each holds the class TTableTag files under that tag.
  std::map<uint32_t, std::shared_ptr<void>> FTables;
};

}  // namespace cvl
