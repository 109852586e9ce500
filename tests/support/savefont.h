#pragma once
// Saving a font in tests the way the program's windows do: writing glyphs the open could not
// read is asked about through the font's prompter, and the save's failure is worded with
// SaveErrorText and shown through it.
#include <optional>
#include <string>

#include "font/font.h"

namespace cvltest {

// A save that leaves no backup copy and recalculates the derived fields.
inline cvl::TSaveOptions SaveOptionsWithoutBackup() {
  cvl::TSaveOptions options;
  options.CreateBackup = false;
  return options;
}

// True when the file was written. No ".~tf" copy unless backup is set.
inline bool SaveFont(cvl::TFTfont& font, const std::string& path, bool backup = false) {
  cvl::TSaveOptions options;
  options.CreateBackup = backup;
  std::optional<cvl::TSaveError> error = font.Save(path, options);
  if (error && error->Kind == cvl::TSaveErrorKind::NeedsConsent) {
    if (font.Prompter->Message(cvl::TMsgKind::Confirmation, error->Detail, cvl::TMsgButtons::OKCancel) !=
        cvl::TMsgAnswer::OK)
      return false;
    options.WriteDamagedGlyphs = true;
    error = font.Save(path, options);
  }
  if (!error) return true;
  const std::string text = cvl::SaveErrorText(*error);
  if (!text.empty()) font.Prompter->Message(cvl::TMsgKind::Information, text, cvl::TMsgButtons::OK);
  return false;
}

}  // namespace cvltest
