#pragma once
// A termination signal (SIGTERM, SIGHUP, SIGINT) ends a program with windows
// cleanly, even while a modal box is open: the open boxes close as cancelled,
// later boxes answer at once as cancelled, and the program's shutdown runs on
// the UI thread once the event loop has control again (never inside a
// guarded wait).
#include <functional>

namespace hx {

// Call once, after the application object exists.
void InstallTerminationHandler(std::function<void()> shutdown);
// A termination signal came (a program checks it after building its windows,
// which may have run before its shutdown could).
bool TerminationRequested();

}  // namespace hx
