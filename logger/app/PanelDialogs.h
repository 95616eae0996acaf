#pragma once
// The questions and messages of the logger's windows. The program shows them
// as message boxes; tests answer them through their own PanelDialogs.
#include <string>

class QWidget;

namespace hx {

class PanelDialogs {
 public:
  enum class Icon { Information, Warning, Error };
  virtual ~PanelDialogs() = default;
  // A message with an OK button. It does not hold up the caller: the logger
  // goes on decoding while the message waits to be read.
  virtual void Message(Icon icon, const std::string& text) = 0;
  // A question with Yes and No; true for Yes.
  virtual bool AskYesNo(Icon icon, const std::string& text) = 0;
  // An entry box whose characters are masked; false when it was cancelled.
  virtual bool InputPassword(const std::string& title, const std::string& prompt, std::string& value) = 0;
};

class MessageBoxDialogs : public PanelDialogs {
 public:
  explicit MessageBoxDialogs(const std::string& title) : title_(title) {}
  void Message(Icon icon, const std::string& text) override;
  bool AskYesNo(Icon icon, const std::string& text) override;
  bool InputPassword(const std::string& title, const std::string& prompt, std::string& value) override;

 private:
  std::string title_;
};

}  // namespace hx
