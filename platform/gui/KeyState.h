#pragma once
// Which keys are held down right now, for code that asks during a mouse drag
// ("is X held?") rather than handling key events itself. One application
// event filter follows every key press and release of the program's windows;
// all keys count as released when the program loses the focus.
#include <Qt>

namespace hx {

// Installs the filter on the application (idempotent). Call once the
// application object exists.
void InstallKeyStateTracker();

// True while the key (a Qt::Key; letters in upper case, Qt::Key_X) is held.
bool IsKeyDown(int key);

// True while the key is held on the X display, asked of the display's
// keyboard map: for keys held before any window of the program exists
// (start-up keys). F1 to F35, letters and digits; false without a display.
bool IsKeyHeldOnDisplay(int key);

// Forgets every held key (the filter does this on deactivation).
void ReleaseAllKeys();

}  // namespace hx
