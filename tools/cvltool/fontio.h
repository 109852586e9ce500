#pragma once
// Loading and saving a font from the command line: the font's messages are collected, so a
// failure prints as one line and warnings go to stderr.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/prompter.h"
#include "font/font.h"
#include "font/glyphselector.h"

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

// True when the command line said --yes: every question is answered with its first button
// (OK, Yes) and the answer is told on stderr. Without it the first question stops the verb.
bool& AssumeYes();

// Collects the model's messages. A question (a confirmation, or any message offering more
// than one button) is answered "go on" only under --yes, saying so on stderr; otherwise it
// is declined and kept as Refusal, and the verb stops with it as its message.
class TToolPrompter : public cvl::TRecordingPrompter {
public:
  cvl::TMsgAnswer Message(cvl::TMsgKind kind, const std::string& text, cvl::TMsgButtons buttons) override {
    if (kind != cvl::TMsgKind::Confirmation && buttons == cvl::TMsgButtons::OK)
      return TRecordingPrompter::Message(kind, text, buttons);
    if (AssumeYes()) {
      std::fprintf(stderr, "cvltool: --yes answered %s: %s\n",
                   cvl::FirstAnswer(buttons) == cvl::TMsgAnswer::Yes ? "Yes" : "OK", OneLine(text).c_str());
      return cvl::FirstAnswer(buttons);
    }
    if (Refusal.empty()) Refusal = OneLine(text) + " (declined; add --yes to go on)";
    return buttons == cvl::TMsgButtons::YesNo ? cvl::TMsgAnswer::No : cvl::TMsgAnswer::Cancel;
  }
  // The first question declined, as one line; "" while none was.
  std::string Refusal;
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

// The glyphs a selector names in the loaded font, as glyph indices from 0; false with the
// selector's one-line error.
inline bool SelectGlyphs(const cvl::TFTfont& font, const std::string& text, std::vector<int>& indices,
                         std::string& error) {
  cvl::TGlyphSelection selection = cvl::ParseGlyphSelector(font, text);
  if (!selection) {
    error = cvl::GlyphSelectorErrorText(*selection.Error);
    return false;
  }
  indices = std::move(selection.Indices);
  return true;
}

// A selector that must name exactly one glyph; its index from 0.
inline bool SelectOneGlyph(const cvl::TFTfont& font, const std::string& text, int& index, std::string& error) {
  std::vector<int> indices;
  if (!SelectGlyphs(font, text, indices, error)) return false;
  if (indices.size() != 1) {
    error = "'" + text + "' names " + std::to_string(indices.size()) + " glyphs; give one glyph";
    return false;
  }
  index = indices[0];
  return true;
}

// Under --yes, true; otherwise the question about replacing an existing file is declined
// (kept in the prompter's Refusal) and false comes back.
inline bool MayWrite(TToolPrompter& prompter, const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  return prompter.Message(cvl::TMsgKind::Confirmation, path + " exists. Replace it?", cvl::TMsgButtons::OKCancel) ==
         cvl::TMsgAnswer::OK;
}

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
// A question declined earlier (Refusal), an existing file or glyphs the open could not read
// stop the save unless --yes answered them.
inline bool SaveFont(cvl::TFTfont& font, TToolPrompter& prompter, const std::string& path, std::string& error) {
  font.Prompter = &prompter;
  if (!prompter.Refusal.empty() || !MayWrite(prompter, path)) {
    prompter.Flush();
    error = prompter.Refusal;
    return false;
  }
  cvl::TSaveOptions options;
  options.CreateBackup = false;
  std::optional<cvl::TSaveError> failure = font.Save(path, options);
  if (failure && failure->Kind == cvl::TSaveErrorKind::NeedsConsent) {
    if (prompter.Message(cvl::TMsgKind::Confirmation, failure->Detail, cvl::TMsgButtons::OKCancel) !=
        cvl::TMsgAnswer::OK) {
      prompter.Flush();
      error = prompter.Refusal;
      return false;
    }
    options.WriteDamagedGlyphs = true;
    failure = font.Save(path, options);
  }
  prompter.Flush();
  if (!failure) return true;
  error = OneLine(cvl::SaveErrorText(*failure));
  if (error.empty()) error = "cannot save " + path;
  return false;
}

}  // namespace cvltool
