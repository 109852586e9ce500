#pragma once
// Saving a font in tests the way the program's windows do: the save's failure is worded with
// SaveErrorText and shown through the font's prompter.
#include <optional>
#include <string>

#include "font/font.h"

namespace cvltest {

// True when the file was written. No ".~tf" copy unless backup is set.
inline bool SaveFont(cvl::TFTfont& font, const std::string& path, bool backup = false) {
  cvl::TSaveOptions options;
  options.CreateBackup = backup;
  const std::optional<cvl::TSaveError> error = font.Save(path, options);
  if (!error) return true;
  const std::string text = cvl::SaveErrorText(*error);
  if (!text.empty()) font.Prompter->Message(cvl::TMsgKind::Information, text, cvl::TMsgButtons::OK);
  return false;
}

}  // namespace cvltest
