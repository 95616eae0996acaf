#pragma once
// The one way every program asks the user something or tells him something:
// message boxes, questions and text entries all go through the installed
// IPrompts. Programs install the message-box implementation (or keep the
// default one); tests install hx::testing::ScriptedPrompts, which answers from
// a script and records what was asked, so no run ever waits for a person.
//
//   hx::ShowInformation("Track saved");
//   if (hx::AskYesNo("Delete the mark?")) ...
//   switch (hx::AskYesNoCancel("Save the changes?")) { ... }
//   std::string name; if (hx::InputText("New group", "Name", name)) ...
#include <string>

class QDialog;

namespace hx {

enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

// Results of the program's own modal dialogs, with the numbers their callers
// read (0: none, the dialog is still open or was closed without a choice).
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

struct PromptRequest {
  PromptButtons buttons = PromptButtons::Ok;
  PromptIcon icon = PromptIcon::Information;
  std::string title;     // empty: the program's name
  std::string text;
  bool wait = true;      // a message (Ok) only: false shows it and goes on at once
  bool input = false;    // a text entry with OK and Cancel; the text is the prompt
  bool masked = false;   // the entry's characters are hidden (passwords)
  std::string value;     // the entry's first text
};

struct PromptResult {
  PromptAnswer answer = PromptAnswer::Cancel;
  std::string value;     // what was entered (text entries)
};

class IPrompts {
 public:
  virtual ~IPrompts() = default;
  // Shows the box and returns the answer. A box closed without a choice
  // answers Cancel (No for a Yes/No question).
  virtual PromptResult Show(const PromptRequest& request) = 0;
};

// The installed prompts; without one, message boxes when the program has
// widgets, else texts on standard error answered Cancel / No.
IPrompts& Prompts();
// Installs prompts for the whole program (null: the default again); returns
// the one it replaces. The caller keeps ownership.
IPrompts* SetPrompts(IPrompts* prompts);

// Installs prompts for one scope (tests).
class ScopedPrompts {
 public:
  explicit ScopedPrompts(IPrompts& prompts) : old_(SetPrompts(&prompts)) {}
  ~ScopedPrompts() { SetPrompts(old_); }
  ScopedPrompts(const ScopedPrompts&) = delete;
  ScopedPrompts& operator=(const ScopedPrompts&) = delete;

 private:
  IPrompts* old_;
};

// Messages with OK; they wait for the user unless wait is false.
void ShowInformation(const std::string& text, const std::string& title = {}, bool wait = true);
void ShowWarning(const std::string& text, const std::string& title = {}, bool wait = true);
void ShowError(const std::string& text, const std::string& title = {}, bool wait = true);
void ShowMessage(PromptIcon icon, const std::string& text, const std::string& title = {}, bool wait = true);

// Questions.
bool AskYesNo(const std::string& text, PromptIcon icon = PromptIcon::Question, const std::string& title = {});
PromptAnswer AskYesNoCancel(const std::string& text, PromptIcon icon = PromptIcon::Question,
                            const std::string& title = {});
bool AskOkCancel(const std::string& text, PromptIcon icon = PromptIcon::Question, const std::string& title = {});

// A line of text; value holds the first text and, after OK, the entry.
// False (value unchanged) when cancelled.
bool InputText(const std::string& title, const std::string& prompt, std::string& value);
bool InputPassword(const std::string& title, const std::string& prompt, std::string& value);

// The message-box implementation (the default in a program with widgets).
// Boxes are shown on the UI thread; from another thread a message is queued
// to it without waiting, and a question answers Cancel (No) at once, so a
// thread never waits for the UI thread.
class MessageBoxPrompts : public IPrompts {
 public:
  PromptResult Show(const PromptRequest& request) override;
};

// Routes hx::ShowUserMessage (messages from code below the windows) to the
// prompts, as information messages that do not wait.
void RouteUserMessagesToPrompts();

// Runs a dialog of the program modally, so that a termination signal closes
// it as cancelled like any box (every modal dialog runs through it). Returns
// the dialog's result; Rejected at once while the program is ending.
int ExecModal(QDialog& dialog);

// Closes every message box that is open as cancelled.
void CloseOpenPrompts();
// The program is ending: closes the open boxes as cancelled, and from then on
// every message box answers at once as if cancelled.
void CancelAllPrompts();
bool PromptsCancelled();

// The answer of a box closed without a choice: No for Yes/No, Ok for a plain
// message, else Cancel.
PromptAnswer CancelledAnswer(PromptButtons buttons);

}  // namespace hx
