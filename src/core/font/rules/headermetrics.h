#pragma once
// The values the header, metrics and monospaced dialogs show, and how their OK writes them
// back. Each dialog reads its fields from the tables, lets the user change them, and applies
// them in one go: every value is checked first, and a value that does not fit its table
// field refuses the whole apply, so no table is left half changed. A field the user did not
// change writes back what the table held, so OK without an edit leaves the file as it was
// (bits the dialog does not show, list values that match no entry, a later OS/2 version).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cvl {

class TFThead;
class TFThhea;
class TFTos_2;
class TFTfont;

// A value refused by an apply: which field, the value and the range it had to lie in.
struct TFieldError {
  std::string Field;
  int64_t Value = 0;
  int64_t Minimum = 0;
  int64_t Maximum = 0;
  std::string Text() const;  // "Units per em: 70000 is outside 0..65535"
};

// ---- Header dialog: head and hhea ------------------------------------------------------

// fontDirectionHint values of the dialog's five entries, in entry order.
inline constexpr std::array<int, 5> DirectionHintValues = {0, 1, 2, -1, -2};
// The entry of a fontDirectionHint value; nullopt for a value of no entry.
std::optional<int> DirectionHintEntry(int value);

struct THeaderFields {
  int64_t MajorVersion = 0;  // fontRevision div 65536
  int64_t MinorVersion = 0;  // fontRevision mod 65536, with the sign of the revision
  std::array<bool, 5> Flags{};  // head flags bits 0 to 4
  int64_t UnitsPerEm = 0;
  int64_t LowestRecPPEM = 0;
  bool Bold = false, Italic = false;  // macStyle bits 0 and 1
  std::optional<int> DirectionEntry;  // nullopt: no entry selected, the hint is kept
  uint64_t CreatedSeconds = 0;   // seconds since 1904-01-01 00:00
  uint64_t ModifiedSeconds = 0;
  bool HasHhea = false;
  int64_t Ascender = 0, Descender = 0, LineGap = 0;  // hhea
};

THeaderFields HeaderFieldsOf(const TFThead& head, const TFThhea* hhea);
// Writes the fields (hhea may be null when the font has none). Flag and macStyle bits above
// the shown ones keep their values; a date whose seconds did not change keeps its stored
// value. Nothing is changed when a value is refused.
std::optional<TFieldError> ApplyHeaderFields(const THeaderFields& fields, TFThead& head, TFThhea* hhea);

// ---- Metrics dialog: OS/2 --------------------------------------------------------------

// The OS/2 fields after the code page ranges, by version: 2 to 4 add the first five, 5 the
// last two. Each is 16 bits in the table.
enum class TOS2LaterField {
  xHeight,
  CapHeight,
  DefaultChar,
  BreakChar,
  MaxContext,
  LowerOpticalPointSize,
  UpperOpticalPointSize,
};
inline constexpr int OS2LaterFieldCount = 7;
bool IsSignedLaterField(TOS2LaterField f);
// The lowest table version that holds the field (2 or 5).
int LaterFieldVersion(TOS2LaterField f);
// The field's value; its default (0, or 0xFFFF for the upper optical size) when the table's
// bytes do not reach it.
int32_t LaterFieldValue(const TFTos_2& os2, TOS2LaterField f);

// Entry lists and the values their entries stand for.
int WeightEntryOf(int usWeightClass);          // 0..8; 4 ("Medium") for a value off the list
int WidthEntryOf(int usWidthClass);            // 0..8; 4 for a value off the list
inline constexpr std::array<int, 5> EmbeddingValues = {2, 4, 8, 0, 12};  // in entry order
int EmbeddingEntryOf(int fsType);              // 0 ("Restricted License") for a value off the list
inline constexpr std::array<int, 10> PanoseEntryCounts = {6, 16, 12, 10, 10, 9, 12, 16, 14, 8};
int PanoseEntryOf(int digit, int value);       // 0 ("Any") beyond the list
inline constexpr int FamilyClassCount = 15;
int FamilySubclassCount(int familyClass);      // entries of the class's subclass list
int FamilyClassEntryOf(int sFamilyClass);
int FamilySubclassEntryOf(int sFamilyClass);   // the subclass 15 is the list's last entry
int FamilyClassValue(int classEntry, int subclassEntry);
// A typed identification and a vendor id match when their first four characters, padded
// with spaces, are equal without regard to case.
bool VendorIdMatches(const std::string& typed, const std::string& vendorId);
// The identification as stored: the first four characters padded with spaces.
std::string VendorIdOf(const std::string& typed);

struct TMetricsFields {
  bool Available = false;  // the table version is not 0
  int Version = 1;         // the version written while Available is checked (1 and up)
  int64_t AvgCharWidth = 0;
  int WeightEntry = 4, WidthEntry = 4, EmbeddingEntry = 0;
  // ySubscriptXSize .. yStrikeoutPosition in table order.
  std::array<int64_t, 10> Sizes{};
  int FamilyClassEntry = 0, FamilySubclassEntry = 0;
  std::array<int, 10> PanoseEntries{};
  std::array<uint32_t, 4> UnicodeRanges{};
  std::string VendorText;
  std::array<bool, 10> Selection{};  // fsSelection bits 0 to 9
  int64_t TypoAscender = 0, TypoDescender = 0, TypoLineGap = 0, WinAscent = 0, WinDescent = 0;
  std::array<uint32_t, 2> CodePageRanges{};
  std::array<int64_t, OS2LaterFieldCount> Later{};
};

TMetricsFields MetricsFieldsOf(const TFTos_2& os2);
// Writes the fields. An entry that is still the one the table's value showed keeps that value
// (a weight of 450 shows "Normal (Regular)" and stays 450); fsSelection bits above 9 keep
// their values; the later fields are written for the version chosen, and a version change
// gives the table exactly the bytes of its new version. Nothing changes on a refusal.
std::optional<TFieldError> ApplyMetricsFields(const TMetricsFields& fields, TFTos_2& os2);

// ---- Monospaced ---------------------------------------------------------------------------

// Gives every glyph the left side bearing and/or advance width (each rounded to the nearest
// integer, halves to even), as one undo step "Edit Monospaced Settings" of the font. A value
// outside its field (-32768..32767, 0..65535) is refused before any glyph changes.
std::optional<TFieldError> ApplyMonospaced(TFTfont& font, std::optional<double> leftSideBearing,
                                           std::optional<double> advanceWidth);

// ---- Font information ---------------------------------------------------------------------

// Removes the uninterpreted table of the table list's row (0-based) as one undo step
// "Remove table <tag>": the table is left out of the next save, the row reads "Del", and
// Undo puts both back. False (nothing done) when the row is no uninterpreted table.
bool RemoveUninterpretedTable(TFTfont& font, int row);

}  // namespace cvl
