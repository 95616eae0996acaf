#include "chart/StartNotices.h"

#include <algorithm>

#include "foundation/Records.h"

namespace hx::chart {

void TStartNotices::Tell(const std::string& text, PromptIcon icon) {
  if (!holding_) {
    ShowMessage(icon, text);
    return;
  }
  WriteBootLog("Start notice: " + text, true);
  // The same file can be met twice on the way (read, then read again
  // before the first frame): told once.
  const std::pair<PromptIcon, std::string> notice{icon, text};
  if (std::find(held_.begin(), held_.end(), notice) == held_.end()) held_.push_back(notice);
}

void TStartNotices::Release() {
  holding_ = false;
  if (held_.empty()) return;
  // One box for all: boxes opened together would lie on one another. It
  // wears the gravest icon among them.
  auto grave = [](PromptIcon i) { return i == PromptIcon::Error ? 3 : i == PromptIcon::Warning ? 2 : 1; };
  PromptIcon icon = PromptIcon::Information;
  std::string text;
  for (const auto& [i, t] : held_) {
    if (grave(i) > grave(icon)) icon = i;
    text += (text.empty() ? "" : "\n\n") + t;
  }
  held_.clear();
  ShowMessage(icon, text, {}, false);
}

}  // namespace hx::chart
