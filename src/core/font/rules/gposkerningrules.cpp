/*
 * Connects the font's raw GPOS and GSUB bytes with the TGposKerning model. Reading hands the GPOS
 * bytes, or an empty span when there is none, to the model and collects GSUB's script tags.
 * Writing replaces the bytes only when the model reports a change, and adds a raw GPOS table when
 * the font had none. The pair-list filter and the side labels read the same model through its
 * subtables and RowOf.
 */
#include "font/rules/gposkerningrules.h"

#include <algorithm>

#include "font/font.h"
#include "font/glyphselector.h"
#include "font/tables/registry.h"

namespace cvl {

namespace {

// The script tags of a GSUB table's script list; none when it cannot be read.
std::vector<uint32_t> ScriptTags(const TBytes& gsub) {
  // Big-endian 16-bit read that yields 0 past the end, so a truncated table reads as a zero offset
  // or count; offset 4 of the GSUB header holds the script list offset.
  auto u16 = [&](size_t at) { return at + 2 <= gsub.size() ? uint32_t((gsub[at] << 8) | gsub[at + 1]) : 0u; };
  std::vector<uint32_t> tags;
  size_t list = u16(4);
  if (!list) return tags;
  uint32_t n = u16(list);
  // Each script record is 6 bytes, a 4-byte tag and a 2-byte offset, so the whole list must fit
  // before any tag is built from its two 16-bit halves.
  if (list + 2 + 6ull * n > gsub.size()) return tags;
  for (uint32_t i = 0; i < n; ++i) tags.push_back((u16(list + 2 + 6 * i) << 16) | u16(list + 4 + 6 * i));
  return tags;
}

}  // namespace

bool ReadFontGposKerning(const TFTfont& font, TGposKerning& kerning, std::string& error) {
  const TFTunknown* gpos = font.RawTable("GPOS");
  if (!kerning.Read(gpos ? std::span<const uint8_t>(gpos->Data) : std::span<const uint8_t>(), font.GlyphCount(), error))
    return false;
  if (const TFTunknown* gsub = font.RawTable("GSUB")) kerning.ExtraScripts = ScriptTags(gsub->Data);
  return true;
}

std::string ApplyGposKerning(TFTfont& font, const TGposKerning& kerning) {
  // With no kern feature and no rows nothing is written, so a font without GPOS does not gain an
  // empty feature.
  if (!kerning.HasFeature() && kerning.Rows().empty()) return "";
  TFTunknown* gpos = font.RawTable("GPOS");
  TLayoutRenumberResult r =
      kerning.Write(gpos ? std::span<const uint8_t>(gpos->Data) : std::span<const uint8_t>());
  if (!r.Ok()) return r.Detail;
  // An unchanged result leaves the table's bytes as they were.
  if (r.Outcome != TLayoutRenumberResult::TOutcome::Changed) return "";
  if (gpos) {
    gpos->Data = std::move(r.Bytes);
    return "";
  }
  // The check comes before any change, so a full font keeps its table list untouched.
  if (font.Unknowns.size() >= size_t(MaxUnknownTables)) return "GPOS: the font holds as many tables as it can";
  font.Unknowns.push_back({StringToTag("GPOS"), std::move(r.Bytes), ""});
  font.CountAddedTable();
  return "";
}

TFontKerningSource FontKerningSource(const TFTfont& font, const TGposKerning& gpos) {
  // A kern feature, or rows that will create one, wins; the kern table is the source only when the
  // font has one and GPOS has neither.
  if (gpos.HasFeature() || !font.Has("kern") || !gpos.Rows().empty()) return TFontKerningSource::GposFeature;
  return TFontKerningSource::KernTable;
}

namespace {

// The code points of UTF-8 text; nullopt for text that is not UTF-8.
std::optional<std::vector<uint32_t>> CodePoints(const std::string& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Sequence length from the lead byte: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is
    // 4, and anything else, such as a stray continuation byte, gives 0 and rejects the text.
    const int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!length || i + size_t(length) > text.size()) return std::nullopt;
    // Keeps the payload bits of the lead byte; for "é" (C3 A9) cp starts at 0x03 and becomes (0x03
    // << 6) | 0x29 = 0xE9.
    uint32_t cp = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < length; ++k) {
      const auto d = static_cast<unsigned char>(text[i + size_t(k)]);
      if ((d & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (d & 0x3F);
    }
    out.push_back(cp);
    i += size_t(length);
  }
  return out;
}

// Lowercases ASCII letters only, and other bytes stay as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

}  // namespace

std::vector<int> FilterGposKernRows(const TFTfont& font, const TGposKerning& kerning,
                                    const std::vector<TGposKernRow>& rows, const std::string& text,
                                    const std::vector<std::string>& glyphNames) {
  std::vector<int> shown;
  if (text.empty()) {
    for (size_t i = 0; i < rows.size(); ++i) shown.push_back(int(i));
    return shown;
  }
  std::optional<std::vector<uint32_t>> codes = CodePoints(text);
  // Two characters show only the row that decides the pair; when either character is unmapped the
  // text falls through to the glyph-name search below, and when no row decides the pair nothing is
  // shown.
  if (codes && codes->size() == 2) {
    std::optional<int> left = GlyphOfCharacter(font, (*codes)[0]), right = GlyphOfCharacter(font, (*codes)[1]);
    if (left && right) {
      // A row matches the deciding row by equality, or by the same kind, subtable and both sides.
      std::optional<TGposKernRow> decides = kerning.RowOf(uint16_t(*left), uint16_t(*right));
      for (size_t i = 0; decides && i < rows.size(); ++i)
        if (rows[i] == *decides || (rows[i].ClassPair == decides->ClassPair && rows[i].Subtable == decides->Subtable &&
                                    rows[i].Left == decides->Left && rows[i].Right == decides->Right))
          shown.push_back(int(i));
      return shown;
    }
  }
  // The glyphs the text names.
  std::vector<char> named(kerning.GlyphCount(), 0);
  std::optional<int> single;
  // A single digit is taken as a glyph number below, not as a character.
  if (codes && codes->size() == 1 && !((*codes)[0] >= '0' && (*codes)[0] <= '9')) single = GlyphOfCharacter(font, (*codes)[0]);
  const bool number = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (single) {
    if (size_t(*single) < named.size()) named[size_t(*single)] = 1;
  } else if (number) {
    // More than six digits names no glyph, because the index is set to named.size(); six digits
    // always fit stoul, for example "1234567" shows nothing.
    const unsigned long g = text.size() <= 6 ? std::stoul(text) : named.size();
    if (g < named.size()) named[g] = 1;
  } else {
    // Glyphs past the end of glyphNames have no name and never match.
    const std::string needle = Lower(text);
    for (size_t g = 0; g < named.size() && g < glyphNames.size(); ++g)
      if (Lower(glyphNames[g]).find(needle) != std::string::npos) named[g] = 1;
  }
  std::vector<uint16_t> glyphs;
  for (size_t g = 0; g < named.size(); ++g)
    if (named[g]) glyphs.push_back(uint16_t(g));
  for (size_t i = 0; i < rows.size(); ++i) {
    const TGposKernRow& r = rows[i];
    bool in = false;
    // A glyph pair's sides are glyph indices; a class pair's sides are class numbers of its
    // subtable, matched against the class of each named glyph.
    if (!r.ClassPair) {
      in = (r.Left < named.size() && named[r.Left]) || (r.Right < named.size() && named[r.Right]);
    } else {
      const TGposPairSubtable& st = kerning.Subtable(r.Subtable);
      for (size_t k = 0; k < glyphs.size() && !in; ++k)
        in = st.LeftClass(glyphs[k]) == int(r.Left) || st.RightClass(glyphs[k]) == int(r.Right);
    }
    if (in) shown.push_back(int(i));
  }
  return shown;
}

std::string GposKernSideText(const TGposKerning& kerning, const TGposKernRow& row, int side,
                             const std::vector<std::string>& glyphNames) {
  auto name = [&](uint16_t g) { return g < glyphNames.size() && !glyphNames[g].empty() ? glyphNames[g] : std::to_string(g); };
  if (!row.ClassPair) return name(side == 1 ? row.Left : row.Right);
  // Side 1 is the left side; class 0 on the right side of a class pair is labelled as every glyph
  // not in another class.
  if (side == 2 && row.Right == 0) return "any other glyph";
  std::vector<uint16_t> members = kerning.Subtable(row.Subtable).Members(side, side == 1 ? row.Left : row.Right);
  if (members.empty()) return "empty class";
  // A non-empty class is named after its first member.
  return "class of " + name(members.front());
}

}  // namespace cvl
