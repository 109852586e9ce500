#pragma once
#include <optional>
#include <string>
#include <vector>

namespace cvl {

// The four kinds of modal message of the system.
enum class TMsgKind { Information, Warning, Confirmation, Error };
enum class TMsgButtons { OK, OKCancel, YesNo, YesNoCancel };
enum class TMsgAnswer { OK, Cancel, Yes, No };

// How the core talks to the user. The editor implements it with message boxes and
// file dialogs, cvltool with its console, tests with a recorder.
// Texts are given exactly as the system words them; "\n\r" stands for a line break.
class TPrompter {
public:
  virtual ~TPrompter() = default;
  virtual TMsgAnswer Message(TMsgKind kind, const std::string& text, TMsgButtons buttons) = 0;
  // A save-file dialog; filter as "Font files|*.ttf". nullopt when the user cancels.
  virtual std::optional<std::string> AskSaveFileName(const std::string& filter) = 0;
};

// Answers every question with its first button and writes messages to stderr.
class TConsolePrompter : public TPrompter {
public:
  TMsgAnswer Message(TMsgKind kind, const std::string& text, TMsgButtons buttons) override;
  std::optional<std::string> AskSaveFileName(const std::string& filter) override;
  bool Quiet = false;
};

// Records every message; answers from a queue (then the first button).
class TRecordingPrompter : public TPrompter {
public:
  struct TRecord { TMsgKind Kind; std::string Text; TMsgButtons Buttons; };
  TMsgAnswer Message(TMsgKind kind, const std::string& text, TMsgButtons buttons) override;
  std::optional<std::string> AskSaveFileName(const std::string& filter) override;
  std::vector<TRecord> Messages;
  std::vector<TMsgAnswer> Answers;             // consumed front to back
  std::vector<std::optional<std::string>> FileNames;  // consumed front to back
  std::vector<std::string> FileFilters;
};

// The process-wide prompter the core uses unless an object is given its own.
// Starts as a TConsolePrompter; the editor installs its message boxes at start.
TPrompter& DefaultPrompter();
void SetDefaultPrompter(TPrompter* prompter);  // nullptr restores the console prompter

// The first button's answer of a button set.
TMsgAnswer FirstAnswer(TMsgButtons buttons);

}  // namespace cvl
