#pragma once
// The prompts of tests: questions are answered from a script, text entries
// from a list, and everything shown is recorded.
//
//   hx::testing::ScriptedPrompts prompts;
//   hx::ScopedPrompts use(prompts);      // or hand &prompts to the window
//   prompts.answers = {true, hx::PromptAnswer::Cancel};
//   ... EXPECT_EQ(prompts.LastMessage(), "Track saved");
#include <deque>
#include <string>
#include <vector>

#include "controls/Prompt.h"

namespace hx::testing {

// One scripted answer: true is Yes, false No, or any answer.
struct ScriptedAnswer {
  ScriptedAnswer(bool yes) : answer(yes ? PromptAnswer::Yes : PromptAnswer::No) {}  // NOLINT
  ScriptedAnswer(PromptAnswer a) : answer(a) {}                                      // NOLINT
  PromptAnswer answer;
};

class ScriptedPrompts : public IPrompts {
 public:
  std::vector<PromptRequest> asked;   // every request, in order
  std::vector<std::string> messages;  // texts of messages (OK only)
  std::vector<std::string> questions; // texts of questions
  std::vector<std::string> prompts;   // "title|prompt" of text entries
  std::deque<ScriptedAnswer> answers; // for questions; when none is left: No / Cancel
  std::deque<std::string> entries;    // for text entries; cancelled when none is left

  PromptResult Show(const PromptRequest& r) override {
    asked.push_back(r);
    PromptResult out;
    out.value = r.value;
    if (r.input) {
      prompts.push_back(r.title + "|" + r.text);
      if (entries.empty()) return out;
      out.answer = PromptAnswer::Ok;
      out.value = entries.front();
      entries.pop_front();
      return out;
    }
    if (r.buttons == PromptButtons::Ok) {
      messages.push_back(r.text);
      out.answer = PromptAnswer::Ok;
      return out;
    }
    questions.push_back(r.text);
    if (answers.empty()) {
      out.answer = CancelledAnswer(r.buttons);
      return out;
    }
    out.answer = answers.front().answer;
    answers.pop_front();
    // A Yes/No question knows no Ok/Cancel: map them so scripts stay short.
    if (r.buttons == PromptButtons::YesNo && out.answer == PromptAnswer::Ok) out.answer = PromptAnswer::Yes;
    if (r.buttons == PromptButtons::YesNo && out.answer == PromptAnswer::Cancel) out.answer = PromptAnswer::No;
    if (r.buttons == PromptButtons::OkCancel && out.answer == PromptAnswer::Yes) out.answer = PromptAnswer::Ok;
    if (r.buttons == PromptButtons::OkCancel && out.answer == PromptAnswer::No) out.answer = PromptAnswer::Cancel;
    return out;
  }

  std::string LastMessage() const { return messages.empty() ? std::string() : messages.back(); }
  std::string LastQuestion() const { return questions.empty() ? std::string() : questions.back(); }
};

}  // namespace hx::testing
