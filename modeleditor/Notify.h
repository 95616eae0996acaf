#pragma once
// Telling the running chart window that its boat changed.
#include <cstdint>
#include <string>

namespace hx {

// Message that makes the chart window reload its boat model and colours.
inline constexpr uint32_t kMsgBoatChanged = 1104;

// Finds the window with that class name and caption and sends it the message,
// waiting until it is handled; nothing when no such window runs. True when
// the window took the message.
bool NotifyMainWindow(const std::string& className, const std::string& caption, uint32_t msg, int64_t lParam,
                      int64_t wParam);

// 1104 (1, 1) to the chart window "TView3Dfrm" of this edition ("Halvorix",
// or "Terrik3D" in the second edition).
bool NotifyBoatChanged();

}  // namespace hx
