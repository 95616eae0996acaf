#pragma once
// The one way a thread of the suite waits for work elsewhere (a raster build,
// a service, another thread's end). On the UI thread it is a local event
// loop that serves posted events, timers and repaints but no user input, so
// nothing the user does starts a second piece of work meanwhile; on any
// other thread it sleeps between looks.
//
// A wait is never re-entered: one asked for from an event that a running
// wait serves is refused at once, and so is one inside a no-wait zone (paint
// code, cadencer callbacks, code holding a point-list lock or a database
// transaction). The caller then decides what to do instead; it never blocks.
#include <functional>

namespace hx {

struct WaitOptions {
  // The hourglass while waiting (UI thread of a GUI application only).
  bool busyCursor = false;
  // How often done() is asked when no event arrives, in milliseconds.
  int pollMs = 5;
};

// Returns true once done() is true (at once when it already is); false when
// the wait was refused.
bool WaitUntil(const std::function<bool()>& done, const WaitOptions& options = {});

// True while a wait runs on the calling thread.
bool WaitRunning();

// True when a wait started now on the calling thread would be refused.
bool WaitRefused();

// Runs work on the application's thread once no wait runs there: at once
// when none does, else after the outermost wait has returned and the event
// loop has control again (shutdown must not run inside a wait: the work the
// wait is for still runs and may share data with it). Call it on the
// application's thread.
void RunOutsideWaits(std::function<void()> work);

// While one lives, no wait starts on its thread.
class NoWaitZone {
 public:
  NoWaitZone();
  ~NoWaitZone();
  NoWaitZone(const NoWaitZone&) = delete;
  NoWaitZone& operator=(const NoWaitZone&) = delete;
};

}  // namespace hx
