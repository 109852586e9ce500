/*
 * Instances GPOS and GDEF at one location. Each positioning value, anchor coordinate and ligature
 * caret whose device offset names a VariationIndex table gets that item's delta added and rounded,
 * and the offset is cleared; GDEF's store offset is cleared after that. TLayoutPinner walks
 * lookups, subtables, value records and anchors in copies of the tables, and remembers the
 * subtables, anchors and arrays it has visited so data shared between them is walked once. The
 * caller's tables are replaced only when both copies succeed. SettleFeatureVariations applies the
 * first feature variation record whose conditions hold by pointing the feature list at its
 * alternate features.
 */
#include "variations/layoutinstance.h"

#include <cmath>
#include <set>

#include "variations/itemvariationstore.h"

namespace cvl {

namespace {

// The delta format value that marks a VariationIndex table; other values are device tables for
// size hinting, which are left alone.
constexpr uint16_t VariationIndexFormat = 0x8000;

// Value record fields in file order.
constexpr uint16_t XPlacement = 0x0001, YPlacement = 0x0002, XAdvance = 0x0004, YAdvance = 0x0008;
constexpr uint16_t XPlaDevice = 0x0010, YPlaDevice = 0x0020, XAdvDevice = 0x0040, YAdvDevice = 0x0080;

// Each of the eight low bits adds one 16-bit field: format 0x0045 gives 3 fields, 6 bytes.
size_t ValueRecordSize(uint16_t format) {
  size_t n = 0;
  for (uint16_t bit = 1; bit <= 0x80; bit <<= 1) n += (format & bit) ? 2 : 0;
  return n;
}

class TLayoutPinner {
public:
  // The store is null when GDEF has none; every delta is then 0, but varied values are still
  // rounded and their offsets cleared.
  TLayoutPinner(TBytes& bytes, const TItemVariationStore* store, std::vector<double> scalars,
                TLayoutInstanceNotes& notes)
      : FBytes(bytes), FStore(store), FScalars(std::move(scalars)), FNotes(notes) {}

  // The value at valueAt and the offset (from base) at offsetAt: the delta of the
  // VariationIndex table the offset points to goes into the value, and the offset is cleared.
  // Device tables of other formats (size hinting) stay.
  void PinValue(size_t valueAt, size_t base, size_t offsetAt) {
    const uint16_t offset = GetU16(FBytes, offsetAt);
    if (offset == 0) return;
    const size_t device = base + offset;
    // A VariationIndex table holds the outer index at 0, the inner index at 2 and the format at 4.
    if (GetU16(FBytes, device + 4) != VariationIndexFormat) return;
    const double delta = FStore ? FStore->Delta(GetU16(FBytes, device), GetU16(FBytes, device + 2), FScalars) : 0.0;
    // Rounds half up: 100 + 2.5 gives 103, while −2.5 gives −2.
    const double value = std::floor(GetS16(FBytes, valueAt) + delta + 0.5);
    // The error ends the whole instancing in the caller's catch, and the caller's tables are left
    // as they were.
    if (value < INT16_MIN || value > INT16_MAX)
      throw ERangeError("a varied positioning value " + std::to_string(int64_t(value)) + " leaves 16 bits");
    PutU16(&FBytes.at(valueAt), static_cast<uint16_t>(static_cast<int16_t>(value)));
    PutU16(&FBytes.at(offsetAt), 0);
  }

  // A value record at at, its device offsets counted from base.
  void PinValueRecord(size_t at, uint16_t format, size_t base) {
    // Bits 0x10–0x80 are the device offsets; without them there is nothing to pin.
    if (!(format & 0xF0)) return;
    size_t field[8] = {};
    size_t p = at;
    // Fields appear in bit order, so field[k] ends up as the position of the field for bit k, and
    // only the present fields take space.
    for (int k = 0; k < 8; ++k)
      if (format & (1u << k)) {
        field[k] = p;
        p += 2;
      }
    // The whole record is checked to lie within the bytes before any of its fields are read or
    // written.
    if (p > FBytes.size()) throw ETruncated("a value record runs past the end of the table");
    const uint16_t values[4] = {XPlacement, YPlacement, XAdvance, YAdvance};
    const uint16_t devices[4] = {XPlaDevice, YPlaDevice, XAdvDevice, YAdvDevice};
    for (int k = 0; k < 4; ++k) {
      if (!(format & devices[k])) continue;
      // Without a value field the delta has nowhere to go, so the device offset is kept and a note
      // is made once.
      if (!(format & values[k])) {
        if (GetU16(FBytes, field[k + 4]) != 0) Note("a varied value record without its value field stays at the default");
        continue;
      }
      // The device offset for value bit k is the field of bit k + 4.
      PinValue(field[k], base, field[k + 4]);
    }
  }

  void PinAnchor(size_t anchor) {
    // An anchor reached through more than one offset is handled the first time only.
    if (!FAnchors.insert(anchor).second) return;
    // Only anchor format 3 has device offsets: x at +2 and y at +4, with their devices at +6 and
    // +8, counted from the anchor.
    if (GetU16(FBytes, anchor) != 3) return;
    PinValue(anchor + 2, anchor, anchor + 6);
    PinValue(anchor + 4, anchor, anchor + 8);
  }
  void PinAnchorAt(size_t base, size_t offsetAt) {
    const uint16_t offset = GetU16(FBytes, offsetAt);
    if (offset) PinAnchor(base + offset);
  }

  // Mark records: class, anchor offset (from the array).
  void PinMarkArray(size_t array) {
    if (!FArrays.insert(array).second) return;
    const uint16_t count = GetU16(FBytes, array);
    // Mark records are 4 bytes, a class and then the anchor offset, so the offset sits at +2.
    for (size_t i = 0; i < count; ++i) PinAnchorAt(array, array + 2 + 4 * i + 2);
  }
  // Records of classCount anchor offsets (from the array): base and mark-to-mark arrays.
  void PinAnchorMatrix(size_t array, uint16_t classCount) {
    if (!FArrays.insert(array).second) return;
    const uint16_t count = GetU16(FBytes, array);
    // count rows of classCount 2-byte anchor offsets each, all counted from the array.
    for (size_t i = 0; i < size_t(count) * classCount; ++i) PinAnchorAt(array, array + 2 + 2 * i);
  }

  void PinSubtable(uint16_t type, size_t sub) {
    if (!FSubtables.insert(sub).second) return;
    const uint16_t format = GetU16(FBytes, sub);
    switch (type) {
      // Single adjustment: format 1 has one value record at +6; format 2 has a count at +6 and
      // records from +8, with device offsets counted from the subtable.
      case 1: {
        const uint16_t valueFormat = GetU16(FBytes, sub + 4);
        if (format == 1) {
          PinValueRecord(sub + 6, valueFormat, sub);
        } else if (format == 2) {
          const uint16_t count = GetU16(FBytes, sub + 6);
          for (size_t i = 0; i < count; ++i) PinValueRecord(sub + 8 + i * ValueRecordSize(valueFormat), valueFormat, sub);
        }
        break;
      }
      case 2: {
        const uint16_t f1 = GetU16(FBytes, sub + 4), f2 = GetU16(FBytes, sub + 6);
        const size_t s1 = ValueRecordSize(f1), s2 = ValueRecordSize(f2);
        if (!((f1 | f2) & 0xF0)) break;
        // Pair adjustment format 1: pair set offsets from +10; each pair record is the second
        // glyph followed by two value records, and their device offsets count from the pair set.
        if (format == 1) {
          const uint16_t sets = GetU16(FBytes, sub + 8);
          for (size_t i = 0; i < sets; ++i) {
            const size_t set = sub + GetU16(FBytes, sub + 10 + 2 * i);
            // A pair set shared by several subtables is walked only once.
            if (!FArrays.insert(set).second) continue;
            const uint16_t pairs = GetU16(FBytes, set);
            for (size_t k = 0; k < pairs; ++k) {
              const size_t record = set + 2 + k * (2 + s1 + s2);
              PinValueRecord(record + 2, f1, set);
              PinValueRecord(record + 2 + s1, f2, set);
            }
          }
        } else if (format == 2) {
          // Pair adjustment format 2: class counts at +12 and +14, class records from +16, with
          // device offsets counted from the subtable.
          const uint16_t class1 = GetU16(FBytes, sub + 12), class2 = GetU16(FBytes, sub + 14);
          for (size_t i = 0; i < size_t(class1) * class2; ++i) {
            const size_t record = sub + 16 + i * (s1 + s2);
            PinValueRecord(record, f1, sub);
            PinValueRecord(record + s1, f2, sub);
          }
        }
        break;
      }
      case 3: {
        // Cursive attachment: the count is at +4, and each record holds an entry and an exit
        // anchor offset.
        const uint16_t count = GetU16(FBytes, sub + 4);
        for (size_t i = 0; i < count; ++i) {
          PinAnchorAt(sub, sub + 6 + 4 * i);
          PinAnchorAt(sub, sub + 6 + 4 * i + 2);
        }
        break;
      }
      case 4:
      case 6: {
        // Mark-to-base and mark-to-mark share a layout: the class count at +6, the mark array
        // offset at +8 and the base or mark2 array offset at +10.
        const uint16_t classes = GetU16(FBytes, sub + 6);
        if (const uint16_t marks = GetU16(FBytes, sub + 8)) PinMarkArray(sub + marks);
        if (const uint16_t bases = GetU16(FBytes, sub + 10)) PinAnchorMatrix(sub + bases, classes);
        break;
      }
      case 5: {
        const uint16_t classes = GetU16(FBytes, sub + 6);
        if (const uint16_t marks = GetU16(FBytes, sub + 8)) PinMarkArray(sub + marks);
        if (const uint16_t ligatures = GetU16(FBytes, sub + 10)) {
          // Each ligature attach table is a matrix of component rows, with classes anchor offsets
          // per row.
          const size_t array = sub + ligatures;
          const uint16_t count = GetU16(FBytes, array);
          for (size_t i = 0; i < count; ++i)
            if (const uint16_t attach = GetU16(FBytes, array + 2 + 2 * i)) PinAnchorMatrix(array + attach, classes);
        }
        break;
      }
      case 9: {
        if (format != 1) break;
        // Extension subtables give the real type at +2 and a 32-bit offset at +4 from the
        // extension; an extension of an extension is rejected, so this recursion stops after one
        // level.
        const uint16_t extensionType = GetU16(FBytes, sub + 2);
        if (extensionType == 9) throw ETruncated("an extension lookup that points to another extension");
        PinSubtable(extensionType, sub + GetU32(FBytes, sub + 4));
        break;
      }
      default:
        break;  // contextual lookups hold no values
    }
  }

  void PinGpos() {
    if (GetU16(FBytes, 0) != 1) throw ETruncated("GPOS version " + std::to_string(GetU16(FBytes, 0)));
    // The lookup list offset sits at +8, after the script and feature list offsets.
    const size_t lookups = GetU16(FBytes, 8);
    if (!lookups) return;
    const uint16_t count = GetU16(FBytes, lookups);
    for (size_t l = 0; l < count; ++l) {
      const size_t lookup = lookups + GetU16(FBytes, lookups + 2 + 2 * l);
      const uint16_t type = GetU16(FBytes, lookup);
      const uint16_t subtables = GetU16(FBytes, lookup + 4);
      // Subtable offsets count from their lookup.
      for (size_t s = 0; s < subtables; ++s) PinSubtable(type, lookup + GetU16(FBytes, lookup + 6 + 2 * s));
    }
  }

  // GDEF's ligature caret values of format 3 (coordinate and a device offset).
  void PinLigatureCarets() {
    // GDEF's ligature caret list offset is at +8; the list holds a coverage offset, then the glyph
    // count at +2 and the ligature glyph offsets from +4.
    const uint16_t list = GetU16(FBytes, 8);
    if (!list) return;
    const uint16_t count = GetU16(FBytes, list + 2);
    for (size_t i = 0; i < count; ++i) {
      const size_t glyph = list + GetU16(FBytes, list + 4 + 2 * i);
      const uint16_t carets = GetU16(FBytes, glyph);
      for (size_t k = 0; k < carets; ++k) {
        const size_t caret = glyph + GetU16(FBytes, glyph + 2 + 2 * k);
        // Caret format 3 has its coordinate at +2 and its device offset at +4; FArrays keeps a
        // shared caret from being visited twice.
        if (FArrays.insert(caret).second && GetU16(FBytes, caret) == 3) PinValue(caret + 2, caret, caret + 4);
      }
    }
  }

private:
  void Note(const std::string& text) {
    // Notes are kept without duplicates, so a case met in many records is reported once.
    for (const std::string& n : FNotes.Notes)
      if (n == text) return;
    FNotes.Notes.push_back(text);
  }

  TBytes& FBytes;
  const TItemVariationStore* FStore;
  std::vector<double> FScalars;
  TLayoutInstanceNotes& FNotes;
  std::set<size_t> FSubtables, FAnchors, FArrays;
};

}  // namespace

std::optional<TVarError> InstantiateLayoutTables(TBytes& gpos, TBytes& gdef, const TVarLocation& location,
                                                 TLayoutInstanceNotes& notes) {
  std::optional<TItemVariationStore> store;
  size_t storeOffsetAt = 0;
  try {
    // Only GDEF 1.3 and later has the 32-bit store offset at 14; storeOffsetAt stays 0 otherwise,
    // and the offset is then left alone below.
    if (!gdef.empty() && GetU16(gdef, 0) == 1 && GetU16(gdef, 2) >= 3) {
      storeOffsetAt = 14;
      if (const uint32_t at = GetU32(gdef, storeOffsetAt)) {
        auto read = TItemVariationStore::Read(gdef, at, "GDEF");
        if (!read) return read.Error();
        store = std::move(*read);
      }
    }
  } catch (const ERangeError& e) {
    return TVarError{"GDEF", e.what()};
  }
  // The region scalars are computed once and used for every delta in both tables.
  const std::vector<double> scalars = store ? store->RegionScalars(location) : std::vector<double>();
  // The pinners work on copies so a failure partway leaves gpos and gdef unchanged.
  TBytes newGpos = gpos, newGdef = gdef;
  if (!newGpos.empty()) {
    try {
      TLayoutPinner(newGpos, store ? &*store : nullptr, scalars, notes).PinGpos();
    } catch (const ERangeError& e) {
      return TVarError{"GPOS", e.what()};
    }
  }
  if (!newGdef.empty()) {
    try {
      TLayoutPinner pinner(newGdef, store ? &*store : nullptr, scalars, notes);
      if (GetU16(newGdef, 0) == 1) pinner.PinLigatureCarets();
      // With the values pinned, the store is no longer referenced; its bytes stay in the table.
      if (storeOffsetAt) PutU32(&newGdef.at(storeOffsetAt), 0);
    } catch (const ERangeError& e) {
      return TVarError{"GDEF", e.what()};
    }
  }
  gpos = std::move(newGpos);
  gdef = std::move(newGdef);
  return std::nullopt;
}

std::optional<TVarError> SettleFeatureVariations(TBytes& table, const std::string& tag, const TVarLocation& location,
                                                 TLayoutInstanceNotes& notes) {
  try {
    // Only version 1.1 and later has the 32-bit feature variations offset at 10; an older or
    // shorter table is left as it is.
    if (table.size() < 14 || GetU16(table, 0) != 1 || GetU16(table, 2) < 1) return std::nullopt;
    const uint32_t variations = GetU32(table, 10);
    if (!variations) return std::nullopt;
    const size_t featureList = GetU16(table, 6);
    TBytes out = table;
    // The record count follows the 4-byte version; each 8-byte record holds a condition set offset
    // and a substitution offset, both counted from the feature variations table.
    const uint32_t count = GetU32(table, variations + 4);
    for (size_t r = 0; r < count; ++r) {
      const size_t record = variations + 8 + 8 * r;
      const uint32_t conditionsAt = GetU32(table, record);
      bool holds = true;
      // A zero condition set offset means the record holds at every location.
      if (conditionsAt) {
        const size_t set = variations + conditionsAt;
        const uint16_t conditions = GetU16(table, set);
        for (size_t c = 0; c < conditions && holds; ++c) {
          const size_t condition = set + GetU32(table, set + 2 + 4 * c);
          // Condition format 1: axis index at +2, then the range's minimum and maximum in F2Dot14
          // at +4 and +6, both inclusive; 0.5..1.0 holds at 0.75.
          if (GetU16(table, condition) != 1) {
            holds = false;  // a condition of a kind not known never holds
            continue;
          }
          const uint16_t axis = GetU16(table, condition + 2);
          // An axis beyond the location counts as being at its default, 0.
          const double v = axis < location.size() ? location[axis] : 0.0;
          holds = F2Dot14ToDouble(GetS16(table, condition + 4)) <= v && v <= F2Dot14ToDouble(GetS16(table, condition + 6));
        }
      }
      if (!holds) continue;
      if (const uint32_t substitutionAt = GetU32(table, record + 4)) {
        const size_t substitution = variations + substitutionAt;
        // The substitution count is at +4, after the version; each 6-byte record holds a feature
        // index and a 32-bit offset to the alternate feature.
        const uint16_t substitutions = GetU16(table, substitution + 4);
        const uint16_t features = GetU16(table, featureList);
        for (size_t k = 0; k < substitutions; ++k) {
          const uint16_t index = GetU16(table, substitution + 6 + 6 * k);
          const size_t alternate = substitution + GetU32(table, substitution + 8 + 6 * k);
          if (index >= features) throw ETruncated("a feature substitution names a feature the list does not have");
          GetU16(table, alternate + 2);  // the alternate table is there
          // Feature list offsets are 16-bit and count from the list, so the alternate must lie
          // after it and within 0xFFFF bytes; otherwise the changes made so far are discarded and
          // the table is left untouched.
          if (alternate <= featureList || alternate - featureList > 0xFFFF) {
            notes.Notes.push_back(tag + " chooses features by location (feature variations) beyond the reach of its " +
                                  "feature list; they are kept and apply as at the default");
            return std::nullopt;
          }
          // Feature records are a 4-byte tag followed by the 16-bit offset.
          const size_t offsetAt = featureList + 2 + 6 * size_t(index) + 4;
          GetU16(table, offsetAt);  // the record is there
          PutU16(&out.at(offsetAt), static_cast<uint16_t>(alternate - featureList));
        }
      }
      // Only the first record whose conditions hold is applied.
      break;
    }
    // The offset is cleared even when no record matched, which leaves the default features in
    // force.
    PutU32(&out.at(10), 0);
    table = std::move(out);
  } catch (const ERangeError& e) {
    return TVarError{tag, e.what()};
  }
  return std::nullopt;
}

}  // namespace cvl
