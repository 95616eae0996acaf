#pragma once
// How long hints (tool tips) stay on screen, for the whole application.

namespace hx {

// From now on every widget that has not chosen its own hint time shows its
// hint for `msec` milliseconds. Needs the application object.
void SetApplicationHintDisplayTime(int msec);

}  // namespace hx
