#include "font/rules/gposkerningrules.h"

#include "font/font.h"
#include "font/tables/registry.h"

namespace cvl {

namespace {

// The script tags of a GSUB table's script list; none when it cannot be read.
std::vector<uint32_t> ScriptTags(const TBytes& gsub) {
  auto u16 = [&](size_t at) { return at + 2 <= gsub.size() ? uint32_t((gsub[at] << 8) | gsub[at + 1]) : 0u; };
  std::vector<uint32_t> tags;
  size_t list = u16(4);
  if (!list) return tags;
  uint32_t n = u16(list);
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
  TFTunknown* gpos = font.RawTable("GPOS");
  TLayoutRenumberResult r =
      kerning.Write(gpos ? std::span<const uint8_t>(gpos->Data) : std::span<const uint8_t>());
  if (!r.Ok()) return r.Detail;
  if (r.Outcome != TLayoutRenumberResult::TOutcome::Changed) return "";
  if (gpos) {
    gpos->Data = std::move(r.Bytes);
    return "";
  }
  if (font.Unknowns.size() >= size_t(MaxUnknownTables)) return "GPOS: the font holds as many tables as it can";
  font.Unknowns.push_back({StringToTag("GPOS"), std::move(r.Bytes), ""});
  font.CountAddedTable();
  return "";
}

}  // namespace cvl
