#pragma once
// What the PostScript names dialog does to the post table: a glyph gets a standard name by
// its index or a custom name by its text, after checks that keep the table writable and its
// names unique.
#include <string>

#include "font/tables/post.h"

namespace cvl {

enum class TPostNameResult {
  Stored,
  Unchanged,     // the glyph has that name already
  NotFormat2,    // the table carries no names
  Empty,         // a custom name needs at least one character
  TooLong,       // a custom name is written behind a length byte: at most 255 characters
  BadCharacter,  // only printable ASCII outside ( ) [ ] { } < > / % and space
  Duplicate,     // another glyph has that name
};

struct TPostNameCheck {
  TPostNameResult Result = TPostNameResult::Stored;
  int OtherGlyph = 0;  // Duplicate: the glyph number that has the name
  char Character = 0;  // BadCharacter: the first character refused
};

constexpr int MaxCustomNameLength = 255;

// The standard index whose text is `text`, -1 when none is.
int StandardNameIndex(const std::string& text);
// The first glyph (number from 1) other than `except` whose name is `text`; 0 when none.
// Glyphs named "notdef" (index 0) are not counted: that name stands for "no name".
int GlyphWithName(const TFTpost& post, const std::string& text, int except);

// Names glyph number n from the dialog: `standardIndex` 0..257 picks a standard name;
// -1 takes `typed`, which becomes the standard index when it is a standard text, and
// otherwise a custom name (the glyph's own custom index when it has one, else the next
// free one). Nothing changes unless the result is Stored.
TPostNameCheck SetGlyphNameFromDialog(TFTpost& post, int n, int standardIndex, const std::string& typed);

}  // namespace cvl
