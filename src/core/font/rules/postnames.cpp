/*
 * Checks and stores a glyph's PostScript name in a format 2 post table. SetGlyphNameFromDialog
 * first settles the wanted index and name: a standard one by index or by matching text, otherwise
 * a custom text checked for length and characters. It then compares that with the current name and
 * asks GlyphWithName for uniqueness before its single write.
 */
#include "font/rules/postnames.h"

#include <cstring>

namespace cvl {

int StandardNameIndex(const std::string& text) {
  for (size_t i = 0; i < StandardGlyphNames.size(); ++i)
    if (text == StandardGlyphNames[i]) return int(i);
  return -1;
}

int GlyphWithName(const TFTpost& post, const std::string& text, int except) {
  // The name at standard index 0 is never reported as held by a glyph, so any number of glyphs may
  // carry it.
  if (text == StandardGlyphNames[0]) return 0;
  TNameFormat2 name;
  for (int n = 1; n <= post.NameCount(); ++n)
    if (n != except && post.GetGlyphName(n, name) && name.Index != 0 && name.Name == text) return n;
  return 0;
}

TPostNameCheck SetGlyphNameFromDialog(TFTpost& post, int n, int standardIndex, const std::string& typed) {
  TNameFormat2 now;
  if (!post.GetGlyphName(n, now)) return {TPostNameResult::NotFormat2};
  if (standardIndex < 0) standardIndex = StandardNameIndex(typed);
  TNameFormat2 wanted;
  // An index outside the standard list, such as 300, falls through to the typed-text path.
  if (standardIndex >= 0 && standardIndex < int(StandardGlyphNames.size())) {
    wanted = {uint16_t(standardIndex), StandardGlyphNames[size_t(standardIndex)]};
  } else {
    if (typed.empty()) return {TPostNameResult::Empty};
    if (typed.size() > size_t(MaxCustomNameLength)) return {TPostNameResult::TooLong};
    for (char c : typed) {
      const auto u = static_cast<unsigned char>(c);
      // Space (0x20) and control characters fall below 0x21. The first refused character is
      // returned.
      if (u < 0x21 || u > 0x7E || std::strchr("()[]{}<>/%", c)) return {TPostNameResult::BadCharacter, 0, c};
    }
    // A glyph that already has a custom index keeps it, so renaming it does not use up another
    // index.
    const uint16_t index = now.Index >= FirstCustomNameIndex ? now.Index : post.NextCustomIndex();
    wanted = {index, typed};
  }
  // Checked before the duplicate test so that keeping a glyph's own name reports Unchanged.
  if (now.Index == wanted.Index && now.Name == wanted.Name) return {TPostNameResult::Unchanged};
  if (int other = GlyphWithName(post, wanted.Name, n)) return {TPostNameResult::Duplicate, other};
  post.SetGlyphName(n, wanted);
  return {TPostNameResult::Stored};
}

}  // namespace cvl
