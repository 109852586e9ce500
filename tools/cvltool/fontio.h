#pragma once
// Loading and saving a font from the command line: the font's messages are collected, so a
// failure prints as one line and warnings go to stderr.
#include <cstdio>
#include <optional>
#include <string>

#include "base/prompter.h"
#include "font/font.h"

namespace cvltool {

// A message of the font model as one line ("\n\r" and other breaks become spaces).
inline std::string OneLine(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\r') ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

// Collects the model's messages; answers every question with its first button.
class TToolPrompter : public cvl::TRecordingPrompter {
public:
  // The last message, as one line ("" when there was none).
  std::string LastText() const { return Messages.empty() ? "" : OneLine(Messages.back().Text); }
  // Prints the collected messages to stderr and forgets them.
  void Flush() {
    static const char* names[] = {"information", "warning", "confirmation", "error"};
    for (auto& m : Messages)
      std::fprintf(stderr, "cvltool: %s: %s\n", names[static_cast<int>(m.Kind)], OneLine(m.Text).c_str());
    Messages.clear();
  }
};

// Loads path into font; on failure error holds one line to print, worded as the editor's
// window words it. What the user should hear about a font that opened goes to stderr.
inline bool LoadFont(cvl::TFTfont& font, TToolPrompter& prompter, const std::string& path, std::string& error) {
  font.Prompter = &prompter;
  const cvl::TLoadResult loaded = font.LoadFromFile(path);
  if (loaded) {
    for (const cvl::TLoadMessage& m : cvl::LoadMessages(loaded)) prompter.Message(m.Kind, m.Text, cvl::TMsgButtons::OK);
    prompter.Flush();
    return true;
  }
  error = OneLine(cvl::LoadErrorText(*loaded.Error));
  prompter.Messages.clear();
  return false;
}

// Saves font to path; on failure error holds one line to print: the save's own text, the
// file, then the table and the reason. The tool writes the file it is told to write and
// leaves no backup copy beside it; the derived fields are recalculated as the editor does.
// Glyphs the open could not read are written as they are held, after saying so on stderr.
inline bool SaveFont(cvl::TFTfont& font, TToolPrompter& prompter, const std::string& path, std::string& error) {
  font.Prompter = &prompter;
  cvl::TSaveOptions options;
  options.CreateBackup = false;
  std::optional<cvl::TSaveError> failure = font.Save(path, options);
  if (failure && failure->Kind == cvl::TSaveErrorKind::NeedsConsent) {
    prompter.Message(cvl::TMsgKind::Confirmation, failure->Detail, cvl::TMsgButtons::OKCancel);
    options.WriteDamagedGlyphs = true;
    failure = font.Save(path, options);
  }
  prompter.Flush();  // the question answered with OK goes to stderr
  if (!failure) return true;
  error = OneLine(cvl::SaveErrorText(*failure));
  if (error.empty()) error = "cannot save " + path;
  return false;
}

}  // namespace cvltool
