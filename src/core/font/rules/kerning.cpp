/*
 * Edits and reads the font's kern table, both for the kerning dialogs and for kerning changed
 * during text shaping. Edits locate their subtable through SubtableAt, which returns null for a
 * missing table or an out-of-range position. Each call therefore reports a missing target as
 * false, or creates a new subtable, instead of touching anything. Deletions end in DropEmpty,
 * which removes a subtable left with no pairs and then the kern table itself, so later subtables'
 * positions shift after a delete. Reading and adjusting share Applies: only horizontal,
 * non-cross-stream subtables count, and the last of them holding a pair is the one adjusted.
 */
#include "font/rules/kerning.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

#include "font/font.h"
#include "font/tables/post.h"

namespace cvl {

namespace {

// Null for no kern table and for any position outside 0..count-1, so a working subtable of -1
// lands here too.
TKerningSubTable* SubtableAt(TFTfont& font, int subtable) {
  TFTkern* kern = font.Table<TFTkern>();
  if (!kern || subtable < 0 || subtable >= kern->SubtableCount()) return nullptr;
  return &kern->Subtable(subtable);
}

// Removes an empty subtable, and the kern table when it has none left.
void DropEmpty(TFTfont& font, int subtable) {
  // Needs a kern table holding that subtable; callers only reach it after SubtableAt found one.
  TFTkern* kern = font.Table<TFTkern>();
  if (kern->Subtable(subtable).PairCount() == 0) kern->DeleteSubtable(subtable);
  // Counted after the delete, so removing the only subtable also drops the table object and its
  // entry in the font's table list.
  if (kern->SubtableCount() == 0) {
    font.SetTable(std::unique_ptr<TFTkern>());
    font.RemoveTable("kern");
  }
}

}  // namespace

std::vector<TKerningRow> KerningRows(const TFTfont& font) {
  std::vector<TKerningRow> rows;
  const TFTkern* kern = font.Table<TFTkern>();
  if (!kern) return rows;
  // Reserved from the total pair count, so filling the list never reallocates.
  rows.reserve(size_t(kern->TotalPairCount()));
  for (int s = 0; s < kern->SubtableCount(); ++s)
    for (const TcvlKerningPair& p : kern->Subtable(s).Pairs()) rows.push_back({s, p});
  return rows;
}

int DefaultWorkingSubtable(const TFTfont& font) {
  const TFTkern* kern = font.Table<TFTkern>();
  // With a kern table of no subtables this is also -1.
  return kern ? kern->SubtableCount() - 1 : -1;
}

TKernAddResult AddKerningPair(TFTfont& font, int& workingSubtable, const TcvlKerningPair& pair) {
  // Order of refusals: a glyph outside the font is reported before the 32768 limit on left
  // indices, and both before any subtable is looked at.
  if (pair.Left >= font.GlyphCount() || pair.Right >= font.GlyphCount()) return TKernAddResult::GlyphOutsideFont;
  if (pair.Left >= 32768) return TKernAddResult::LeftTooLarge;
  if (TKerningSubTable* s = SubtableAt(font, workingSubtable)) {
    // A duplicate is reported before fullness, so a full subtable already holding the pair answers
    // AlreadyPresent.
    if (s->FindPair(pair.Left, pair.Right) >= 0) return TKernAddResult::AlreadyPresent;
    if (s->PairCount() >= MaxKerningPairsPerSubtable) return TKernAddResult::SubtableFull;
    s->AddPair(pair);
    return TKernAddResult::Added;
  }
  // Reached for -1 or a stale position; only a font without a kern table gets one created and
  // counted.
  if (!font.Table<TFTkern>()) {
    font.SetTable(std::make_unique<TFTkern>());
    font.CountAddedTable();
  }
  TFTkern& kern = *font.Table<TFTkern>();
  kern.AddSubtable().AddPair(pair);
  // The caller's working subtable follows the new one, so the next pair goes there.
  workingSubtable = kern.SubtableCount() - 1;
  return TKernAddResult::Added;
}

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::vector<int> FilterKerningRows(const std::vector<TKerningRow>& rows, int subtable, const std::string& text,
                                   const std::vector<std::string>& glyphNames) {
  std::vector<int> shown;
  shown.reserve(rows.size());
  std::string wanted = text;
  // Only spaces are trimmed; an all-space text becomes empty and matches every row.
  wanted.erase(0, wanted.find_first_not_of(' '));
  wanted.erase(wanted.find_last_not_of(' ') + 1);
  long number = -1;
  if (!wanted.empty()) {
    // A text is a number only when from_chars reads all of it: "12" matches glyph 12, while "12a",
    // an overflowing number or "-3" (negative) fall through to the name search.
    const auto [end, ec] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), number);
    if (ec != std::errc() || end != wanted.data() + wanted.size()) number = -1;
  }
  // Which glyphs' names contain the text, worked out once for all rows.
  std::vector<bool> nameMatches;
  // Lowered once here, so the per-row lambda only indexes this vector.
  if (!wanted.empty() && number < 0) {
    const std::string lowered = Lower(wanted);
    nameMatches.resize(glyphNames.size());
    for (size_t g = 0; g < glyphNames.size(); ++g)
      nameMatches[g] = Lower(glyphNames[g]).find(lowered) != std::string::npos;
  }
  auto glyphMatches = [&](uint16_t g) {
    if (wanted.empty()) return true;
    if (number >= 0) return long(g) == number;
    // A glyph past the end of glyphNames never matches by name.
    return g < nameMatches.size() && nameMatches[g];
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const TKerningRow& r = rows[i];
    if (subtable >= 0 && r.Subtable != subtable) continue;
    // Positions are into the full rows vector, not into the filtered subtable.
    if (glyphMatches(r.Pair.Left) || glyphMatches(r.Pair.Right)) shown.push_back(int(i));
  }
  return shown;
}

std::vector<std::string> GlyphNameList(const TFTfont& font) {
  std::vector<std::string> names(font.GlyphCount());
  const TFTpost* post = font.Table<TFTpost>();
  if (!post) return names;
  TNameFormat2 name;
  for (size_t g = 0; g < names.size(); ++g)
    if (post->GetGlyphName(int(g) + 1, name)) names[g] = name.Name;
  return names;
}

bool SetKerningValue(TFTfont& font, int subtable, uint16_t left, uint16_t right, int16_t value) {
  TKerningSubTable* s = SubtableAt(font, subtable);
  // FindPair gives -1 for an absent pair, and a missing subtable is treated the same way.
  const int pos = s ? s->FindPair(left, right) : -1;
  if (pos < 0) return false;
  s->Pair(pos).Value = value;
  return true;
}

bool DeleteKerningPair(TFTfont& font, int subtable, uint16_t left, uint16_t right) {
  TKerningSubTable* s = SubtableAt(font, subtable);
  const int pos = s ? s->FindPair(left, right) : -1;
  if (pos < 0) return false;
  s->DeletePair(pos);
  // May remove the subtable and the whole kern table, so callers must reread rows and positions
  // afterwards.
  DropEmpty(font, subtable);
  return true;
}

bool DeleteAllKerningPairs(TFTfont& font, int subtable) {
  TKerningSubTable* s = SubtableAt(font, subtable);
  if (!s) return false;
  s->ClearPairs();
  DropEmpty(font, subtable);
  return true;
}

namespace {

// A subtable whose values shaping adds to the advances of horizontal text.
bool Applies(const TKerningSubTable& s) { return s.Horizontal && !s.CrossStream; }

}  // namespace

int KernTableKerningOf(const TFTkern& kern, uint16_t left, uint16_t right) {
  int total = 0;
  for (int i = 0; i < kern.SubtableCount(); ++i) {
    const TKerningSubTable& s = kern.Subtable(i);
    if (!Applies(s)) continue;
    // Example: applying subtables holding -50 and +10 for the pair give -40; a cross-stream
    // subtable's value is skipped.
    if (const int pos = s.FindPair(left, right); pos >= 0) total += s.Pair(pos).Value;
  }
  return total;
}

int KernTableSubtableOf(const TFTkern& kern, uint16_t left, uint16_t right) {
  // Searched from the last subtable, so the latest applying one wins when several hold the pair.
  for (int i = kern.SubtableCount() - 1; i >= 0; --i) {
    const TKerningSubTable& s = kern.Subtable(i);
    if (Applies(s) && s.FindPair(left, right) >= 0) return i;
  }
  return -1;
}

bool AdjustKernTablePair(TFTkern& kern, uint16_t glyphCount, uint16_t left, uint16_t right, int delta) {
  if (left >= glyphCount || right >= glyphCount || left >= 32768) return false;
  if (const int i = KernTableSubtableOf(kern, left, right); i >= 0) {
    TKerningSubTable& s = kern.Subtable(i);
    const int pos = s.FindPair(left, right);
    // Summed in int before the range check: a value of -30 with delta -20 stores -50, while 32760
    // with delta 10 is refused unchanged.
    const int value = s.Pair(pos).Value + delta;
    if (value < -32768 || value > 32767) return false;
    s.Pair(pos).Value = int16_t(value);
    return true;
  }
  if (delta < -32768 || delta > 32767) return false;
  const TcvlKerningPair pair{left, right, int16_t(delta)};
  // Only the last applying subtable is tried; when it is full the loop breaks rather than trying
  // earlier ones.
  for (int i = kern.SubtableCount() - 1; i >= 0; --i) {
    TKerningSubTable& s = kern.Subtable(i);
    if (!Applies(s)) continue;
    if (s.PairCount() < MaxKerningPairsPerSubtable) {
      s.AddPair(pair);
      return true;
    }
    break;
  }
  // Also reached when no subtable applies.
  kern.AddSubtable().AddPair(pair);
  return true;
}

}  // namespace cvl
