// The display's keyboard map, apart from the Qt code: Xlib's macros (KeyPress,
// None) clash with Qt's names.
#include <Qt>
#include <cstdlib>

#include "platform/gui/KeyState.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace hx {

bool IsKeyHeldOnDisplay(int key) {
  KeySym sym = NoSymbol;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) sym = XK_F1 + (key - Qt::Key_F1);
  else if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) sym = key;
  if (sym == NoSymbol) return false;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  Display* display = XOpenDisplay(name);
  if (!display) return false;
  bool held = false;
  if (const KeyCode code = XKeysymToKeycode(display, sym)) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    held = (keys[code / 8] >> (code % 8)) & 1;
  }
  XCloseDisplay(display);
  return held;
}

}  // namespace hx
