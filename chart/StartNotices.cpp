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
  const auto held = std::move(held_);
  held_.clear();
  for (const auto& [icon, text] : held) ShowMessage(icon, text, {}, false);
}

}  // namespace hx::chart
