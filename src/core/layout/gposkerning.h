#pragma once
// The kerning a font keeps in GPOS: the pair adjustment lookups of its 'kern' feature (glyph
// pairs in format 1 subtables, class pairs in format 2 ones, also behind Extension lookups),
// read into an editable model and written back into the table. Subtables nobody edited are
// copied as they are; edited ones are written in the formats they had; new glyph pairs go
// into a format 1 subtable of the font's kern lookup, with the lookup, the 'kern' feature and
// the GPOS table itself created when the font has none. Pure functions of the table's bytes:
// errors come back as values.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "layout/layoutrenumber.h"

namespace cvl {

// One value record: the four numbers and, for each of its four device tables (x placement,
// y placement, x advance, y advance), where that table lies in the GPOS read (-1: none).
struct TGposValue {
  int16_t XPlacement = 0, YPlacement = 0, XAdvance = 0, YAdvance = 0;
  std::array<int64_t, 4> Devices{-1, -1, -1, -1};
  bool IsZero() const {
    return !XPlacement && !YPlacement && !XAdvance && !YAdvance && Devices == std::array<int64_t, 4>{-1, -1, -1, -1};
  }
  bool operator==(const TGposValue&) const = default;
};

struct TGposGlyphPair {
  uint16_t Left = 0, Right = 0;
  TGposValue First, Second;  // the records of the left and of the right glyph
};

// One pair adjustment subtable.
struct TGposPairSubtable {
  uint32_t Offset = 0;  // where it lies in the table read; 0 for a subtable not written yet
  uint16_t Format = 1;  // 1: glyph pairs, 2: class pairs
  uint16_t ValueFormat1 = 0x0004, ValueFormat2 = 0;
  uint16_t CoverageFormat = 1;
  // Format 1: the pairs, sorted by left glyph, then right glyph.
  std::vector<TGposGlyphPair> Pairs;
  // Format 2: the covered left glyphs (ascending), each glyph's class on either side (0 for
  // a glyph in no class; indexed by glyph), and a value pair per (left class, right class).
  uint16_t ClassDef1Format = 2, ClassDef2Format = 2;
  std::vector<uint16_t> Covered;
  std::vector<uint16_t> Class1, Class2;
  uint16_t Class1Count = 1, Class2Count = 1;
  std::vector<TGposValue> Values1, Values2;  // [leftClass * Class2Count + rightClass]
  bool Edited = false;
  // What the table read holds, so that an edited subtable can keep pointing at the coverage
  // and class definitions it shares: their positions (-1: none) and the coverage's glyphs.
  int64_t CoverageOffset = -1, ClassDef1Offset = -1, ClassDef2Offset = -1;
  std::vector<uint16_t> CoverageRead;
  bool CoverageEdited = false, Class1Edited = false, Class2Edited = false;

  // Format 2: the class of a glyph on a side (1 left, 2 right); -1 for a left glyph the
  // subtable does not cover.
  int LeftClass(uint16_t glyph) const;
  int RightClass(uint16_t glyph) const;
  // The glyphs of a class (ascending): for left class 0 the covered glyphs in no class, for
  // right class 0 every glyph of the font in no class.
  std::vector<uint16_t> Members(int side, uint16_t cls) const;
  // Format 1: the position of the pair in Pairs; -1 when there is none.
  int FindPair(uint16_t left, uint16_t right) const;
};

struct TGposKernLookup {
  uint16_t Index = 0;  // in the lookup list
  uint16_t Flag = 0;
  std::vector<size_t> Subtables;  // positions in TGposKerning::Subtables, in lookup order
  size_t Leading = 0;             // how many of the first ones are new, written in front
  bool New = false;               // a lookup the table does not have yet
  size_t LanguageSystems = 0;     // how many language systems reach it through a kern feature
};

// A line of the pair list: a glyph pair, or a class pair (Left and Right are then classes).
struct TGposKernRow {
  bool ClassPair = false;
  uint16_t Lookup = 0;
  size_t Subtable = 0;
  uint16_t Left = 0, Right = 0;
  int16_t Value = 0;       // the x advance of the left glyph
  bool Exception = false;  // a glyph pair that overrides a class pair of its lookup
  bool operator==(const TGposKernRow&) const = default;
};

enum class TGposKernAdd { Added, Changed };

class TGposKerning {
public:
  // Reads the kern feature of a GPOS table (empty bytes: the font has none). False with
  // error set when the table cannot be read: damaged, or a lookup version or format the
  // reader does not know.
  bool Read(std::span<const uint8_t> gpos, uint16_t glyphCount, std::string& error);

  bool HasTable() const { return FHasTable; }
  bool HasFeature() const { return FHasFeature; }
  uint16_t GlyphCount() const { return FGlyphCount; }
  const std::vector<TGposKernLookup>& Lookups() const { return FLookups; }
  const std::vector<TGposPairSubtable>& Subtables() const { return FSubtables; }
  const TGposPairSubtable& Subtable(size_t i) const { return FSubtables.at(i); }
  // Whether anything changed since the read.
  bool Edited() const;

  // Every glyph pair and every class pair with a value (class pairs whose records are all
  // zero are left out), lookup by lookup and subtable by subtable.
  std::vector<TGposKernRow> Rows() const;
  // The x advance adjustment the kern feature gives the left glyph of this pair: the first
  // subtable of each lookup that applies to it, summed over the lookups.
  int KerningOf(uint16_t left, uint16_t right) const;
  // The glyph pair or, failing that, the class pair that decides the pair in its first kern
  // lookup that has one; nullopt when none does.
  std::optional<TGposKernRow> RowOf(uint16_t left, uint16_t right) const;

  // Edits. Glyphs must be below the glyph count; positions and classes must exist (a range
  // error is thrown otherwise).
  void SetGlyphPairValue(size_t subtable, uint16_t left, uint16_t right, int16_t value);
  void SetClassPairValue(size_t subtable, uint16_t leftClass, uint16_t rightClass, int16_t value);
  void SetValue(const TGposKernRow& row, int16_t value);
  // Sets the pair in the format 1 subtable new glyph pairs go to (see GlyphPairSubtable),
  // adding it when it is not there.
  TGposKernAdd SetGlyphPair(uint16_t left, uint16_t right, int16_t value);
  // The format 1 subtable new glyph pairs go to: the first subtable of the kern lookup
  // with pair adjustments that the most language systems use, when that is a format 1 one;
  // otherwise a new one in front of it (so that glyph pairs override the lookup's class pairs), or a new lookup registered
  // under the kern feature (made for every script when the font has none).
  size_t GlyphPairSubtable();
  // Removes a glyph pair; a class pair loses its values (its records become zero).
  void DeleteRow(const TGposKernRow& row);
  // Puts a glyph into a class of a format 2 subtable on a side (1 left, 2 right). Class 0
  // takes the glyph out of every class (on the left side also out of the coverage, so that
  // no class pair applies to it); a class equal to the class count makes a new class.
  void MoveGlyph(size_t subtable, int side, uint16_t glyph, uint16_t cls);

  // Scripts (tags) the kern feature is registered for besides DFLT and the table's own,
  // when a font without one gets it: the scripts of the font's GSUB. Set after Read.
  std::vector<uint32_t> ExtraScripts;

  // The GPOS table with the edits (the whole table; bytes is the table read, empty when the
  // font had none). Unchanged when nothing was edited.
  TLayoutRenumberResult Write(std::span<const uint8_t> gpos) const;

private:
  TGposPairSubtable& Edit(size_t subtable);
  bool FHasTable = false, FHasFeature = false;
  uint16_t FGlyphCount = 0;
  uint16_t FLookupCount = 0;  // lookups of the table read
  std::vector<TGposKernLookup> FLookups;
  std::vector<TGposPairSubtable> FSubtables;
  std::vector<uint32_t> FScripts;  // script tags of the table read
  bool FStructureEdited = false;
};

}  // namespace cvl
