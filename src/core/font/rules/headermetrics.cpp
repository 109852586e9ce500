/*
 * Moves values between the font's head, hhea and OS/2 tables and the fields of the header and
 * metrics dialogs. Every field is range-checked before anything is written, so a failure leaves
 * the tables as they were. List fields such as weight, width, embedding, family class, PANOSE and
 * direction hint are mapped to list positions. A stored value that shows as a fallback entry is
 * rewritten only when the user picks another entry. Also sets monospaced metrics for all glyphs
 * and removes uninterpreted tables, each as one undo step whose callbacks re-register themselves
 * so undo and redo alternate.
 */
#include "font/rules/headermetrics.h"

#include <algorithm>
#include <cctype>

#include "base/numeric.h"
#include "font/tables/bytes.h"
#include "font/font.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tables/hmtx.h"
#include "font/tables/os_2.h"
#include "undo/kelundoredorepeat.h"

namespace cvl {

// For example "Units per em: 70000 is outside 0..65535".
std::string TFieldError::Text() const {
  return Field + ": " + std::to_string(Value) + " is outside " + std::to_string(Minimum) + ".." +
         std::to_string(Maximum);
}

namespace {

constexpr int64_t Int16Min = -32768, Int16Max = 32767, UInt16Max = 65535;
constexpr double SecondsPerDay = 86400.0;

// Collects range checks in the order the dialog writes its fields; the first failure is
// the one reported.
class TRangeCheck {
public:
  // Once an error is stored, later checks are ignored, so the first failing field in call order is
  // reported.
  void Check(const char* field, int64_t value, int64_t minimum, int64_t maximum) {
    if (!FError && (value < minimum || value > maximum)) FError = TFieldError{field, value, minimum, maximum};
  }
  void Signed16(const char* field, int64_t value) { Check(field, value, Int16Min, Int16Max); }
  void Unsigned16(const char* field, int64_t value) { Check(field, value, 0, UInt16Max); }
  const std::optional<TFieldError>& Error() const { return FError; }

private:
  std::optional<TFieldError> FError;
};

// Replaces only the bits under mask; for example old 0x0123, mask 0x1F and bits 0x05 give 0x0105.
uint16_t WithLowBits(uint16_t old, uint16_t mask, uint16_t bits) { return uint16_t((old & ~mask) | (bits & mask)); }

}  // namespace

// ---- header -------------------------------------------------------------------------------

std::optional<int> DirectionHintEntry(int value) {
  // The list position of a stored direction hint, or nullopt when the value is not in the list.
  for (size_t i = 0; i < DirectionHintValues.size(); ++i)
    if (DirectionHintValues[i] == value) return int(i);
  return std::nullopt;
}

THeaderFields HeaderFieldsOf(const TFThead& head, const TFThhea* hhea) {
  THeaderFields f;
  // The revision is 16.16 fixed; the major part is the quotient, the minor part the
  // remainder with the revision's sign (the low 16 bits for a revision that is not negative).
  const int64_t revision = int32_t(head.fontRevision);
  // Division truncates toward zero: 0x00018000 gives major 1 and minor 32768, and -98304 gives
  // major -1 and minor -32768.
  f.MajorVersion = revision / 65536;
  f.MinorVersion = revision % 65536;
  // Only flag bits 0 to 4 are shown.
  for (int i = 0; i < 5; ++i) f.Flags[size_t(i)] = (head.flags >> i) & 1;
  f.UnitsPerEm = head.unitsPerEm;
  f.LowestRecPPEM = head.lowestRecPPEM;
  f.Bold = head.macStyle & 1;
  f.Italic = (head.macStyle >> 1) & 1;
  f.DirectionEntry = DirectionHintEntry(head.fontDirectionHint);
  f.CreatedSeconds = DateTimeToHeadSeconds(head.created);
  f.ModifiedSeconds = DateTimeToHeadSeconds(head.modified);
  // Without hhea its three fields keep their defaults and are neither checked nor written back.
  f.HasHhea = hhea != nullptr;
  if (hhea) {
    f.Ascender = hhea->ascender;
    f.Descender = hhea->descender;
    f.LineGap = hhea->lineGap;
  }
  return f;
}

std::optional<TFieldError> ApplyHeaderFields(const THeaderFields& f, TFThead& head, TFThhea* hhea) {
  TRangeCheck check;
  check.Signed16("Major version", f.MajorVersion);
  check.Check("Minor version", f.MinorVersion, -65535, 65535);
  // Rebuilds the 16.16 value, for example 1 and 32768 give 98304; the minor part may exceed 16
  // bits, so the sum is checked on its own.
  const int64_t revision = f.MajorVersion * 65536 + f.MinorVersion;
  check.Check("Font revision", revision, INT32_MIN, INT32_MAX);
  check.Unsigned16("Units per em", f.UnitsPerEm);
  check.Unsigned16("Smallest read. size", f.LowestRecPPEM);
  // Clamping before the signed cast makes an out-of-range unsigned value fail the check instead of
  // turning negative.
  check.Check("Created", int64_t(std::min<uint64_t>(f.CreatedSeconds, INT64_MAX)), 0, UINT32_MAX);
  check.Check("Modified", int64_t(std::min<uint64_t>(f.ModifiedSeconds, INT64_MAX)), 0, UINT32_MAX);
  if (hhea) {
    check.Signed16("Ascender", f.Ascender);
    check.Signed16("Descender", f.Descender);
    check.Signed16("Line gap", f.LineGap);
  }
  // Every check runs before the first write.
  if (check.Error()) return check.Error();

  head.fontRevision = uint32_t(int32_t(revision));
  uint16_t flags = 0;
  for (int i = 0; i < 5; ++i)
    if (f.Flags[size_t(i)]) flags |= uint16_t(1u << i);
  // Head flag bits above bit 4 are kept.
  head.flags = WithLowBits(head.flags, 0x1F, flags);
  head.unitsPerEm = uint16_t(f.UnitsPerEm);
  // A date is held with fractions of a second; it is only replaced when the user changed it.
  if (f.CreatedSeconds != DateTimeToHeadSeconds(head.created))
    head.created = HeadDateEpoch + double(f.CreatedSeconds) / SecondsPerDay;
  if (f.ModifiedSeconds != DateTimeToHeadSeconds(head.modified))
    head.modified = HeadDateEpoch + double(f.ModifiedSeconds) / SecondsPerDay;
  // Bit 0 is bold and bit 1 italic; the other macStyle bits are kept.
  head.macStyle = WithLowBits(head.macStyle, 0x3, uint16_t((f.Bold ? 1 : 0) | (f.Italic ? 2 : 0)));
  head.lowestRecPPEM = uint16_t(f.LowestRecPPEM);
  // A missing or out-of-list entry leaves the stored hint unchanged.
  if (f.DirectionEntry && *f.DirectionEntry >= 0 && *f.DirectionEntry < int(DirectionHintValues.size()))
    head.fontDirectionHint = int16_t(DirectionHintValues[size_t(*f.DirectionEntry)]);
  if (hhea) {
    hhea->ascender = int16_t(f.Ascender);
    hhea->descender = int16_t(f.Descender);
    hhea->lineGap = int16_t(f.LineGap);
  }
  return std::nullopt;
}

// ---- metrics ------------------------------------------------------------------------------

namespace {

// When the table's version lacks the field, the upper optical size shows 0xFFFF and every other
// later field shows 0.
int32_t LaterDefault(TOS2LaterField f) { return f == TOS2LaterField::UpperOpticalPointSize ? 0xFFFF : 0; }

// The member of each later field (the signed ones are stored through their bits).
uint16_t& LaterFieldBits(TFTos_2& os2, TOS2LaterField f) {
  switch (f) {
    case TOS2LaterField::xHeight: return reinterpret_cast<uint16_t&>(os2.sxHeight);
    case TOS2LaterField::CapHeight: return reinterpret_cast<uint16_t&>(os2.sCapHeight);
    case TOS2LaterField::DefaultChar: return os2.usDefaultChar;
    case TOS2LaterField::BreakChar: return os2.usBreakChar;
    case TOS2LaterField::MaxContext: return os2.usMaxContext;
    case TOS2LaterField::LowerOpticalPointSize: return os2.usLowerOpticalPointSize;
    case TOS2LaterField::UpperOpticalPointSize: return os2.usUpperOpticalPointSize;
  }
  // Reached only with a value outside the enumerators.
  throw ERangeError("no such OS/2 field");
}

}  // namespace

bool IsSignedLaterField(TOS2LaterField f) { return f == TOS2LaterField::xHeight || f == TOS2LaterField::CapHeight; }

// Fields from the lower optical size on need version 5; the earlier ones need version 2.
int LaterFieldVersion(TOS2LaterField f) { return int(f) >= int(TOS2LaterField::LowerOpticalPointSize) ? 5 : 2; }

int32_t LaterFieldValue(const TFTos_2& os2, TOS2LaterField f) {
  // A field the table's version does not hold shows its default instead of stored bits.
  if (!os2.HoldsFieldsOf(uint16_t(LaterFieldVersion(f)))) return LaterDefault(f);
  const uint16_t raw = LaterFieldBits(const_cast<TFTos_2&>(os2), f);
  // Signed fields are sign-extended, so raw 0xFFF6 reads as -10.
  return IsSignedLaterField(f) ? int32_t(int16_t(raw)) : int32_t(raw);
}

int WeightEntryOf(int v) {
  // A weight class maps to an entry as class / 100 - 1: 400 gives 3, 950 gives 8, and 1000 or 50
  // fall back to entry 4, which writes back as 500.
  const int entry = v / 100 - 1;
  return entry >= 0 && entry <= 8 ? entry : 4;
}

// Width classes 1 to 9 give entries 0 to 8; any other value shows entry 4.
int WidthEntryOf(int v) { return v >= 1 && v <= 9 ? v - 1 : 4; }

int EmbeddingEntryOf(int fsType) {
  for (size_t i = 0; i < EmbeddingValues.size(); ++i)
    if (EmbeddingValues[i] == fsType) return int(i);
  // An fsType not in the list shows entry 0.
  return 0;
}

int PanoseEntryOf(int digit, int value) {
  // A bad digit position throws; a value beyond that digit's list shows entry 0.
  if (digit < 0 || digit >= 10) throw ERangeError("PANOSE digit " + std::to_string(digit) + " outside 0..9");
  return value >= 0 && value < PanoseEntryCounts[size_t(digit)] ? value : 0;
}

// Number of subclass entries per class; classes not listed have one entry.
int FamilySubclassCount(int familyClass) {
  switch (familyClass) {
    case 1: return 10;
    case 2: return 4;
    case 3: return 4;
    case 4: return 9;
    case 5: return 7;
    case 7: return 3;
    case 8: return 12;
    case 9: return 6;
    case 10: return 10;
    case 12: return 9;
    default: return 1;
  }
}

int FamilyClassEntryOf(int sFamilyClass) {
  // The high byte is the class and the low byte the subclass; a class outside the list shows entry
  // 0.
  const int c = sFamilyClass / 256;
  return c >= 0 && c < FamilyClassCount ? c : 0;
}

int FamilySubclassEntryOf(int sFamilyClass) {
  const int count = FamilySubclassCount(FamilyClassEntryOf(sFamilyClass));
  const int sub = sFamilyClass % 256;
  // Subclass 15 shows as the last entry of a class with several: sFamilyClass 0x080F (class 8, 12
  // entries) gives entry 11.
  if (sub == 15 && count > 1) return count - 1;
  return sub >= 0 && sub < count ? sub : 0;
}

int FamilyClassValue(int classEntry, int subclassEntry) {
  const int count = FamilySubclassCount(classEntry);
  // The inverse of FamilySubclassEntryOf: class 8 with entry 11 gives 8 * 256 + 15 = 2063.
  const int sub = count > 1 && subclassEntry == count - 1 ? 15 : subclassEntry;
  return classEntry * 256 + sub;
}

std::string VendorIdOf(const std::string& typed) {
  // Keeps the first four characters and pads with spaces, so "AB" becomes "AB  ".
  std::string id = typed.substr(0, std::min<size_t>(4, typed.size()));
  id.resize(4, ' ');
  return id;
}

bool VendorIdMatches(const std::string& typed, const std::string& vendorId) {
  const std::string a = VendorIdOf(typed), b = VendorIdOf(vendorId);
  // Both ids are cut and padded to four characters first, then compared ignoring case.
  for (size_t i = 0; i < 4; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

TMetricsFields MetricsFieldsOf(const TFTos_2& os2) {
  TMetricsFields f;
  // Version 0 marks the OS/2 fields as unavailable; the version field still shows at least 1.
  f.Available = os2.version != 0;
  f.Version = std::max<int>(1, os2.version);
  f.AvgCharWidth = os2.xAvgCharWidth;
  f.WeightEntry = WeightEntryOf(os2.usWeightClass);
  f.WidthEntry = WidthEntryOf(os2.usWidthClass);
  f.EmbeddingEntry = EmbeddingEntryOf(os2.fsType);
  f.Sizes = {os2.ySubscriptXSize,   os2.ySubscriptYSize,   os2.ySubscriptXOffset,   os2.ySubscriptYOffset,
             os2.ySuperscriptXSize, os2.ySuperscriptYSize, os2.ySuperscriptXOffset, os2.ySuperscriptYOffset,
             os2.yStrikeoutSize,    os2.yStrikeoutPosition};
  f.FamilyClassEntry = FamilyClassEntryOf(os2.sFamilyClass);
  f.FamilySubclassEntry = FamilySubclassEntryOf(os2.sFamilyClass);
  for (int i = 0; i < 10; ++i) f.PanoseEntries[size_t(i)] = PanoseEntryOf(i, os2.panose[size_t(i)]);
  f.UnicodeRanges = {os2.ulUnicodeRange1, os2.ulUnicodeRange2, os2.ulUnicodeRange3, os2.ulUnicodeRange4};
  f.VendorText = os2.achVendID;
  for (int i = 0; i < 10; ++i) f.Selection[size_t(i)] = (os2.fsSelection >> i) & 1;
  f.TypoAscender = os2.sTypoAscender;
  f.TypoDescender = os2.sTypoDescender;
  f.TypoLineGap = os2.sTypoLineGap;
  f.WinAscent = os2.usWinAscent;
  f.WinDescent = os2.usWinDescent;
  f.CodePageRanges = {os2.ulCodePageRange1, os2.ulCodePageRange2};
  // The later fields read with their defaults when the version lacks them.
  for (int i = 0; i < OS2LaterFieldCount; ++i) f.Later[size_t(i)] = LaterFieldValue(os2, TOS2LaterField(i));
  return f;
}

std::optional<TFieldError> ApplyMetricsFields(const TMetricsFields& f, TFTos_2& os2) {
  static const char* const SizeNames[10] = {"Subscript, horizontal",   "Subscript, vertical",
                                            "Subscript x offset",      "Subscript y offset",
                                            "Superscript, horizontal", "Superscript, vertical",
                                            "Superscript x offset",    "Superscript y offset",
                                            "Strikeout size",          "Strikeout position"};
  static const char* const LaterNames[OS2LaterFieldCount] = {
      "x-height", "Cap height", "Default character", "Break character", "Maximum context",
      "Lower optical size", "Upper optical size"};
  // The values as the dialog showed them, used to tell which list entries the user actually
  // changed.
  const TMetricsFields shown = MetricsFieldsOf(os2);
  // An unavailable table is written as version 0.
  const int version = f.Available ? f.Version : 0;

  TRangeCheck check;
  check.Check("Version", version, 0, UInt16Max);
  check.Signed16("Average weighted escapement", f.AvgCharWidth);
  for (size_t i = 0; i < 10; ++i) check.Signed16(SizeNames[i], f.Sizes[i]);
  check.Signed16("TypoAscender", f.TypoAscender);
  check.Signed16("TypoDescender", f.TypoDescender);
  check.Signed16("TypoLineGap", f.TypoLineGap);
  check.Unsigned16("WinAscent", f.WinAscent);
  check.Unsigned16("WinDescent", f.WinDescent);
  for (int i = 0; i < OS2LaterFieldCount; ++i) {
    const auto field = TOS2LaterField(i);
    // A later field is checked only when the chosen version holds it.
    if (version < LaterFieldVersion(field)) continue;
    if (IsSignedLaterField(field)) check.Signed16(LaterNames[i], f.Later[size_t(i)]);
    else check.Unsigned16(LaterNames[i], f.Later[size_t(i)]);
  }
  check.Check("Weight", f.WeightEntry, 0, 8);
  check.Check("Width", f.WidthEntry, 0, 8);
  check.Check("Licensing rights", f.EmbeddingEntry, 0, int64_t(EmbeddingValues.size()) - 1);
  check.Check("Class", f.FamilyClassEntry, 0, FamilyClassCount - 1);
  check.Check("Subclass", f.FamilySubclassEntry, 0, FamilySubclassCount(f.FamilyClassEntry) - 1);
  for (size_t i = 0; i < 10; ++i) check.Check("PANOSE", f.PanoseEntries[i], 0, PanoseEntryCounts[i] - 1);
  // All checks pass before the copy t is edited, and os2 is replaced only at the end.
  if (check.Error()) return check.Error();

  TFTos_2 t = os2;
  t.version = uint16_t(version);
  t.xAvgCharWidth = int16_t(f.AvgCharWidth);
  // Weight class 350 shows as entry 2 and stays 350 unless the user picks another entry.
  if (f.WeightEntry != shown.WeightEntry) t.usWeightClass = uint16_t((f.WeightEntry + 1) * 100);
  if (f.WidthEntry != shown.WidthEntry) t.usWidthClass = uint16_t(f.WidthEntry + 1);
  if (f.EmbeddingEntry != shown.EmbeddingEntry) t.fsType = uint16_t(EmbeddingValues[size_t(f.EmbeddingEntry)]);
  if (f.FamilyClassEntry != shown.FamilyClassEntry || f.FamilySubclassEntry != shown.FamilySubclassEntry)
    t.sFamilyClass = int16_t(FamilyClassValue(f.FamilyClassEntry, f.FamilySubclassEntry));
  int16_t* const sizes[10] = {&t.ySubscriptXSize,   &t.ySubscriptYSize,   &t.ySubscriptXOffset,
                              &t.ySubscriptYOffset, &t.ySuperscriptXSize, &t.ySuperscriptYSize,
                              &t.ySuperscriptXOffset, &t.ySuperscriptYOffset, &t.yStrikeoutSize,
                              &t.yStrikeoutPosition};
  for (size_t i = 0; i < 10; ++i) *sizes[i] = int16_t(f.Sizes[i]);
  for (size_t i = 0; i < 10; ++i)
    if (f.PanoseEntries[i] != shown.PanoseEntries[i]) t.panose[i] = uint8_t(f.PanoseEntries[i]);
  t.ulUnicodeRange1 = f.UnicodeRanges[0];
  t.ulUnicodeRange2 = f.UnicodeRanges[1];
  t.ulUnicodeRange3 = f.UnicodeRanges[2];
  t.ulUnicodeRange4 = f.UnicodeRanges[3];
  // The vendor id is only cut and padded when its text was edited.
  if (f.VendorText != shown.VendorText) t.achVendID = VendorIdOf(f.VendorText);
  uint16_t selection = 0;
  for (int i = 0; i < 10; ++i)
    if (f.Selection[size_t(i)]) selection |= uint16_t(1u << i);
  // fsSelection bits 0 to 9 come from the dialog; higher bits are kept.
  t.fsSelection = uint16_t((os2.fsSelection & ~0x3FFu) | selection);
  t.sTypoAscender = int16_t(f.TypoAscender);
  t.sTypoDescender = int16_t(f.TypoDescender);
  t.sTypoLineGap = int16_t(f.TypoLineGap);
  t.usWinAscent = uint16_t(f.WinAscent);
  t.usWinDescent = uint16_t(f.WinDescent);
  t.ulCodePageRange1 = f.CodePageRanges[0];
  t.ulCodePageRange2 = f.CodePageRanges[1];

  // The later fields: a table that keeps its version keeps the fields it held and any bytes
  // beyond them; a new version gets exactly its own fields.
  if (version != os2.version) {
    t.FieldsRead = 0;
    t.Trailing.clear();
  }
  for (int i = 0; i < OS2LaterFieldCount; ++i) {
    const auto field = TOS2LaterField(i);
    if (!t.HoldsFieldsOf(uint16_t(LaterFieldVersion(field)))) continue;
    // A field the old table did not hold is written even when it shows its default.
    const bool held = os2.HoldsFieldsOf(uint16_t(LaterFieldVersion(field)));
    // Fields the old table held and the user left unchanged keep their stored bits.
    if (held && f.Later[size_t(i)] == shown.Later[size_t(i)]) continue;
    // Signed values are stored through their 16 bits, so -10 becomes 0xFFF6.
    LaterFieldBits(t, field) = uint16_t(f.Later[size_t(i)]);
  }
  os2 = std::move(t);
  return std::nullopt;
}

// ---- monospaced ---------------------------------------------------------------------------

namespace {

TBytes PackMetrics(const TFThmtx& hmtx) {
  TByteWriter w;
  // Four bytes per glyph, in glyph order, which the undo callback's size check relies on.
  for (const THorMetric& m : hmtx.Metrics()) w.U32(m.Packed());
  return w.Take();
}

// Undo and redo of a metrics step: keep the metrics as they are now for the way back, then
// put the stored ones in place.
TUndoCallback MetricsStepCallback(TFTfont* font) {
  return [font](TByteSpan stored, TByteSpan, TByteSpan) {
    TFThmtx* hmtx = font->Table<TFThmtx>();
    if (!hmtx) throw ERangeError("undo: the font has no hmtx table");
    // Both checks throw before any metric changes.
    if (stored.size() != size_t(hmtx->Count()) * 4) throw ERangeError("undo: the stored metrics do not fit the glyphs");
    // Registers the current metrics with this same callback, so the next undo or redo restores
    // them and the two alternate.
    font->UndoEngine->AddUndo(PackMetrics(*hmtx), {}, {}, MetricsStepCallback(font));
    for (int n = 1; n <= hmtx->Count(); ++n) hmtx->SetMetrics(n, THorMetric::FromPacked(GetU32(stored, size_t(n - 1) * 4)));
  };
}

}  // namespace

std::optional<TFieldError> ApplyMonospaced(TFTfont& font, std::optional<double> leftSideBearing,
                                           std::optional<double> advanceWidth) {
  TFThmtx* hmtx = font.Table<TFThmtx>();
  // Without hmtx or glyphs nothing changes and no undo step is recorded.
  if (!hmtx || hmtx->Count() == 0) return std::nullopt;
  TRangeCheck check;
  // Values are rounded with Nearest; a value that is not given counts as 0 only for the check and
  // is not written.
  const int64_t lsb = leftSideBearing ? Nearest(*leftSideBearing) : 0;
  const int64_t width = advanceWidth ? Nearest(*advanceWidth) : 0;
  check.Signed16("Change Left Side Bearing", lsb);
  check.Unsigned16("Change Advance Width", width);
  if (check.Error()) return check.Error();

  // The metrics of all glyphs are recorded once, before any glyph changes.
  TUndoUpdate step(*font.UndoEngine, "Edit Monospaced Settings");
  font.UndoEngine->AddUndo(PackMetrics(*hmtx), {}, {}, MetricsStepCallback(&font));
  for (int n = 1; n <= hmtx->Count(); ++n) {
    THorMetric m = hmtx->GetMetrics(n);
    // Only the values that were given are replaced; glyphs are numbered from 1.
    if (leftSideBearing) m.LeftSideBearing = int16_t(lsb);
    if (advanceWidth) m.AdvanceWidth = uint16_t(width);
    hmtx->SetMetrics(n, m);
  }
  return std::nullopt;
}

// ---- font information ---------------------------------------------------------------------

namespace {

// The step's record: the position in Unknowns, the tag, the table-list row, and whether the
// record puts the table back (1) or removes it again (0).
TBytes RemovalRecord(size_t unknown, uint32_t tag, size_t row, bool putBack) {
  TByteWriter w;
  // Three 32-bit values and one byte, 13 bytes in all, read back in the same order by
  // RemovalCallback.
  w.U32(Checked<uint32_t>(unknown));
  w.U32(tag);
  w.U32(Checked<uint32_t>(row));
  w.U8(putBack ? 1 : 0);
  return w.Take();
}

void SetRemoved(TFTfont& font, size_t unknown, uint32_t tag, size_t row, bool removed) {
  // Throws when the recorded position or row no longer exists.
  if (unknown >= font.Unknowns.size() || row >= font.TableStates.size())
    throw ERangeError("undo: the removed table is no longer in the font");
  // The table's bytes stay in Unknowns under RemovedTableTag, so putting it back only restores the
  // tag.
  font.Unknowns[unknown].Tag = removed ? RemovedTableTag : tag;
  font.TableStates[row] = removed ? TTableState::Removed : TTableState::Raw;
  // The table count never drops below 0 on removal, and Checked guards the increase.
  font.NumTables = removed ? uint16_t(font.NumTables > 0 ? font.NumTables - 1 : 0) : Checked<uint16_t>(font.NumTables + 1);
}

TUndoCallback RemovalCallback(TFTfont* font) {
  return [font](TByteSpan record, TByteSpan, TByteSpan) {
    TByteReader r(record);
    const size_t unknown = r.U32();
    const uint32_t tag = r.U32();
    const size_t row = r.U32();
    const bool putBack = r.U8() != 0;
    // Registers the opposite record before applying this one, so undo and redo alternate between
    // removed and present.
    font->UndoEngine->AddUndo(RemovalRecord(unknown, tag, row, !putBack), {}, {}, RemovalCallback(font));
    SetRemoved(*font, unknown, tag, row, !putBack);
  };
}

}  // namespace

bool RemoveUninterpretedTable(TFTfont& font, int row) {
  // The row must exist in both the tag list and the state list.
  if (row < 0 || size_t(row) >= font.TableTags.size() || size_t(row) >= font.TableStates.size()) return false;
  // Only uninterpreted tables in the raw state can be removed here.
  if (font.TableStates[size_t(row)] != TTableState::Raw) return false;
  const uint32_t tag = StringToTag(font.TableTags[size_t(row)]);
  // The first uninterpreted table with that tag is the one removed.
  auto it = std::find_if(font.Unknowns.begin(), font.Unknowns.end(), [&](const TFTunknown& u) { return u.Tag == tag; });
  if (it == font.Unknowns.end()) return false;
  const size_t unknown = size_t(it - font.Unknowns.begin());
  TUndoUpdate step(*font.UndoEngine, "Remove table " + font.TableTags[size_t(row)]);
  // The recorded step puts the table back when undone.
  font.UndoEngine->AddUndo(RemovalRecord(unknown, tag, size_t(row), true), {}, {}, RemovalCallback(&font));
  SetRemoved(font, unknown, tag, size_t(row), true);
  return true;
}

}  // namespace cvl
