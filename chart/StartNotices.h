#pragma once
// Problems with stored settings that the chart window meets while it is being
// made (a damaged or missing palette file named in the profile): a start
// never waits on a person, so each is written to the boot log at once and
// held until the window is up, then shown in a box that does not wait. Told
// after the window's creation, a notice is an ordinary message.
#include <string>
#include <utility>
#include <vector>

#include "controls/Prompt.h"

namespace hx::chart {

class TStartNotices {
 public:
  void Tell(const std::string& text, PromptIcon icon = PromptIcon::Information);
  // True while the window is being made.
  bool Holding() const { return holding_; }
  // The window's creation has ended: later notices are shown at once.
  void CreationDone() { holding_ = false; }
  // The window is up: the held notices are shown, each once, in one box
  // that does not wait.
  void Release();
  const std::vector<std::pair<PromptIcon, std::string>>& Held() const { return held_; }

 private:
  bool holding_ = true;
  std::vector<std::pair<PromptIcon, std::string>> held_;
};

}  // namespace hx::chart
