#pragma once
// The program's help: its help file opened with the desktop's viewer, at the
// contents or at a topic. The opener can be replaced (tests record the calls).
#include <functional>
#include <string>

namespace hx {

// The help file; a relative name is taken in the current folder when help is
// opened (the chart makes the install folder current first).
void SetApplicationHelpFile(const std::string& fileName);
const std::string& ApplicationHelpFile();

// Opens the file (context 0: the contents, else a topic's help context).
// Returns false when no viewer takes it. The default hands the file to the
// desktop's viewer, which opens it at its start: a viewer cannot be sent to a
// topic from here.
using HelpOpenerFn = std::function<bool(const std::string& path, int context)>;
extern HelpOpenerFn HelpOpener;

// Both tell the user when there is no help file or no viewer for it.
void ShowHelpContents();
void ShowHelpContext(int contextId);

// Hands a file to the desktop's viewer through its opener ("xdg-open", else
// "gio open"). False when neither is installed. The opener runs on its own;
// when it ends in failure (it found no viewer for the file), noViewer runs on
// the UI thread, so that the user is told rather than left waiting.
bool OpenWithDesktopViewer(const std::string& path, std::function<void()> noViewer);

}  // namespace hx
