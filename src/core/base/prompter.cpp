#include "base/prompter.h"

#include <cstdio>

namespace cvl {

TMsgAnswer FirstAnswer(TMsgButtons buttons) {
  switch (buttons) {
    case TMsgButtons::OK:
    case TMsgButtons::OKCancel: return TMsgAnswer::OK;
    case TMsgButtons::YesNo:
    case TMsgButtons::YesNoCancel: return TMsgAnswer::Yes;
  }
  return TMsgAnswer::OK;
}

TMsgAnswer TConsolePrompter::Message(TMsgKind kind, const std::string& text, TMsgButtons buttons) {
  if (!Quiet) {
    static const char* names[] = {"information", "warning", "confirmation", "error"};
    std::string oneLine;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\r') { oneLine += ' '; ++i; continue; }
      oneLine += (text[i] == '\n' || text[i] == '\r') ? ' ' : text[i];
    }
    std::fprintf(stderr, "%s: %s\n", names[static_cast<int>(kind)], oneLine.c_str());
  }
  return FirstAnswer(buttons);
}

std::optional<std::string> TConsolePrompter::AskSaveFileName(const std::string&) { return std::nullopt; }

TMsgAnswer TRecordingPrompter::Message(TMsgKind kind, const std::string& text, TMsgButtons buttons) {
  Messages.push_back({kind, text, buttons});
  if (!Answers.empty()) {
    TMsgAnswer a = Answers.front();
    Answers.erase(Answers.begin());
    return a;
  }
  return FirstAnswer(buttons);
}

std::optional<std::string> TRecordingPrompter::AskSaveFileName(const std::string& filter) {
  FileFilters.push_back(filter);
  if (FileNames.empty()) return std::nullopt;
  auto n = FileNames.front();
  FileNames.erase(FileNames.begin());
  return n;
}

namespace {
TConsolePrompter gConsolePrompter;
TPrompter* gDefaultPrompter = &gConsolePrompter;
}  // namespace

TPrompter& DefaultPrompter() { return *gDefaultPrompter; }
void SetDefaultPrompter(TPrompter* prompter) { gDefaultPrompter = prompter ? prompter : &gConsolePrompter; }

}  // namespace cvl
