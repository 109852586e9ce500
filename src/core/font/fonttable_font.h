#pragma once
// TFTfont: the in-memory TrueType font. It reads a complete file (or an image in memory),
// hands every table it understands to its own table object, keeps every other table as raw
// bytes, and writes one complete TrueType file again on save.
//
// Glyph numbers given to the font's operations count from 1 (glyph number n is glyph
// index n - 1); the file and the model's records hold glyph indices counted from 0.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/prompter.h"
#include "font/fonttable_bytes.h"

namespace cvl {

class TFTos_2;
class TFTcmap;
class TFTGasp;
class TFTglyf;
class TFThead;
class TFThhea;
class TFThmtx;
class TFTkern;
class TFTmaxp;
class TFTname;
class TFTpost;
class TkelUndoRedoRepeat;

// A table the font does not interpret, kept byte for byte.
struct TFTunknown {
  uint32_t Tag = 0;  // four bytes as in the directory; four spaces marks a removed table
  TBytes Data;       // exactly the directory's length, unpadded
};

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

class TFTfont {
public:
  TFTfont();
  ~TFTfont();
  TFTfont(const TFTfont&) = delete;
  TFTfont& operator=(const TFTfont&) = delete;

  // ---- Loading and saving ------------------------------------------------------------

  // Reads and loads a file; shows "Corrupted TrueType Font File: \n\r" + path on failure.
  bool LoadFromFile(const std::string& path);
  // Loads a TrueType image held by the caller (left unchanged). Shows no corrupted-file
  // message (the OS/2 warning still goes through the prompter).
  bool LoadFromMemory(TByteSpan image);
  // Saves to path: asks for a file name first when Untitled is set (cancel -> false).
  // Makes the ".~tf" backup when "Create Backup" is on, recalculates the derived fields,
  // builds the whole image, then writes it to a temporary file in the same folder and
  // renames it over the target, so a failed save leaves the old file as it was.
  // Write and build errors show "Could not save file: ..." and return false; a range error
  // from RecalculateTables propagates. The caller clears Modified on true.
  bool SaveToFile(const std::string& path);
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
  // (for example SetKern(nullptr)), then call RemoveTable("kern").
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
  bool Modified = false;
  bool Untitled = false;

  // The table list: one row per directory entry of the file as loaded, in directory order.
  std::vector<std::string> TableTags;          // the tag as four characters
  std::vector<std::string> TableDescriptions;  // TableDescription(tag)
  std::vector<std::string> TableLengths;       // the directory's length, in decimal
  std::vector<std::string> TableInterpreted;   // "True", "False", or "Del" once removed

  // ---- Table objects ------------------------------------------------------------------
  // Each accessor returns nullptr when the table is absent; HasXxx() is the presence flag.
  // SetXxx takes ownership (nullptr frees the object and clears the flag).

  TFTos_2* OS2() const { return FOS2.get(); }
  TFTcmap* Cmap() const { return FCmap.get(); }
  TFTGasp* Gasp() const { return FGasp.get(); }
  TFTglyf* Glyf() const { return FGlyf.get(); }  // glyf together with loca
  TFThead* Head() const { return FHead.get(); }
  TFThhea* Hhea() const { return FHhea.get(); }
  TFThmtx* Hmtx() const { return FHmtx.get(); }
  TFTkern* Kern() const { return FKern.get(); }
  TFTmaxp* Maxp() const { return FMaxp.get(); }
  TFTname* Name() const { return FName.get(); }
  TFTpost* Post() const { return FPost.get(); }

  bool HasOS2() const { return FOS2 != nullptr; }
  bool HasCmap() const { return FCmap != nullptr; }
  bool HasGasp() const { return FGasp != nullptr; }
  bool HasGlyf() const { return FGlyf != nullptr; }
  bool HasHead() const { return FHead != nullptr; }
  bool HasHhea() const { return FHhea != nullptr; }
  bool HasHmtx() const { return FHmtx != nullptr; }
  bool HasKern() const { return FKern != nullptr; }
  bool HasMaxp() const { return FMaxp != nullptr; }
  bool HasName() const { return FName != nullptr; }
  bool HasPost() const { return FPost != nullptr; }

  void SetOS2(std::unique_ptr<TFTos_2> table);
  void SetCmap(std::unique_ptr<TFTcmap> table);
  void SetGasp(std::unique_ptr<TFTGasp> table);
  void SetGlyf(std::unique_ptr<TFTglyf> table);
  void SetHead(std::unique_ptr<TFThead> table);
  void SetHhea(std::unique_ptr<TFThhea> table);
  void SetHmtx(std::unique_ptr<TFThmtx> table);
  void SetKern(std::unique_ptr<TFTkern> table);
  void SetMaxp(std::unique_ptr<TFTmaxp> table);
  void SetName(std::unique_ptr<TFTname> table);
  void SetPost(std::unique_ptr<TFTpost> table);

  // The font window's undo engine for font-wide glyph operations (never null).
  std::unique_ptr<TkelUndoRedoRepeat> UndoEngine;

  // Where this font's messages go; defaults to the process-wide prompter.
  TPrompter* Prompter = &DefaultPrompter();

  // ---- Font-wide glyph operations (fonttable_fontops.cpp) ------------------------------

  // Inserts count empty glyphs: mode 1 at the top, 2 after the last glyph, 3 before each
  // selected glyph, 4 after each selected glyph. One undo step "Insert Glyphs".
  bool InsertGlyphs(int mode, int count);
  // Deletes the selected glyphs (asking as the delete settings say); true when any glyph
  // was selected. One undo step "Delete Glyphs".
  bool DeleteGlyphs();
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

  // ---- Save-time recalculation (fonttable_recalc.cpp) -----------------------------------

  // Copies the hmtx entry of the last UseMyMetrics component to every composite glyph.
  void ApplyComponentMetrics();
  // The same for the glyph of glyph number n.
  void ApplyComponentMetrics(uint16_t n);
  // Derives the head box, hhea extremes, maxp maxima, composite metrics and OS/2 first and
  // last character again; throws ERangeError when a value does not fit its field.
  void RecalculateTables();

private:
  struct TDirectoryEntry {
    uint32_t Tag = 0;
    uint32_t Offset = 0;
    uint32_t Length = 0;
    bool Taken = false;  // handed to a table object (or attempted): not kept raw
  };

  void Reset();
  bool ReadDirectory(TByteSpan image);
  bool LoadTables(TByteSpan image);
  TByteSpan EntryBytes(TByteSpan image, int position) const;
  void ShowCorrupted(const std::string& path);

  std::vector<TDirectoryEntry> FDirectory;  // the loader's own copy, with its marks

  std::unique_ptr<TFTos_2> FOS2;
  std::unique_ptr<TFTcmap> FCmap;
  std::unique_ptr<TFTGasp> FGasp;
  std::unique_ptr<TFTglyf> FGlyf;
  std::unique_ptr<TFThead> FHead;
  std::unique_ptr<TFThhea> FHhea;
  std::unique_ptr<TFThmtx> FHmtx;
  std::unique_ptr<TFTkern> FKern;
  std::unique_ptr<TFTmaxp> FMaxp;
  std::unique_ptr<TFTname> FName;
  std::unique_ptr<TFTpost> FPost;
};

}  // namespace cvl
