/*
 * Looks up the chart window by class name and caption and sends it a message, with the caption
 * chosen by edition.
 */
#include "modeleditor/Notify.h"

#include "foundation/KVXSystem.h"
#include "foundation/Records.h"
#include "platform/Messages.h"

namespace hx {

bool NotifyMainWindow(const std::string& className, const std::string& caption, uint32_t msg, int64_t lParam,
                      int64_t wParam) {
  const WindowHandle window = FindWindowByName(className, caption);
  if (window.IsNull()) return false;
  // wParam goes first here, while this function takes lParam first.
  return SendMessageTo(window, msg, wParam, lParam);
}

bool NotifyBoatChanged() {
  return NotifyMainWindow("TView3Dfrm", AppClass.Edition == 1 ? "Terrik3D" : "Halvorix", kMsgBoatChanged, 1, 1);
}

}  // namespace hx
