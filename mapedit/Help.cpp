/*
 * Shows the program's help file in the desktop's viewer and warns the user when that cannot be
 * done. Every request ends in OpenHelp, which checks the stored name, finds the file and passes it
 * to the replaceable HelpOpener. The default opener starts a desktop tool as a child process, so a
 * failure may also be reported later, from the event loop.
 */
#include "mapedit/Help.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <memory>

#include "controls/Prompt.h"
#include "platform/CaseFs.h"
#include "platform/Processes.h"

namespace hx {
namespace {

// A function-local static is built on first use, so the name can be set even while other globals
// are being initialised.
std::string& HelpFile() {
  static std::string file;
  return file;
}

std::string NoHelpViewerText(const std::string& path) {
  return "No program to show the help file " + path + " was found.";
}

void OpenHelp(int context) {
  const std::string& name = HelpFile();
  if (name.empty()) {
    ShowWarning("No help file is set for this program.");
    return;
  }
  const QString full = QDir::current().absoluteFilePath(QString::fromStdString(name));
  const std::string path = ResolveCase(QDir::cleanPath(full).toStdString());
  if (!FileExistsCI(path)) {
    ShowWarning("The help file " + path + " is missing.");
    return;
  }
  // An empty HelpOpener counts as no viewer; calling an empty std::function would throw.
  if (!HelpOpener || !HelpOpener(path, context)) ShowWarning(NoHelpViewerText(path));
}

}  // namespace

HelpOpenerFn HelpOpener = [](const std::string& path, int) {
  return OpenWithDesktopViewer(path, [path] { ShowWarning(NoHelpViewerText(path)); });
};

bool OpenWithDesktopViewer(const std::string& path, std::function<void()> noViewer) {
  for (const char* opener : {"xdg-open", "gio"}) {
    const std::string program = FindInPath(opener);
    if (program.empty()) continue;
    QStringList args;
    if (std::string(opener) == "gio") args << "open";
    args << QString::fromStdString(path);
    // Watched rather than detached: the opener's exit status is the only word
    // that no viewer took the file. Its complaints are not the user's reading.
    auto* p = new QProcess(QCoreApplication::instance());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    // Shared because both handlers below hold the callback. The move happens at most once, since
    // the pass that reaches it returns.
    auto failed = std::make_shared<std::function<void()>>(std::move(noViewer));
    QObject::connect(p, &QProcess::finished, p, [p, failed](int code, QProcess::ExitStatus status) {
      p->deleteLater();
      if ((status != QProcess::NormalExit || code != 0) && *failed) (*failed)();
    });
    // A process that failed to start never emits finished, so this handler has to report and
    // delete it.
    QObject::connect(p, &QProcess::errorOccurred, p, [p, failed](QProcess::ProcessError e) {
      if (e != QProcess::FailedToStart) return;  // the others end in finished
      p->deleteLater();
      if (*failed) (*failed)();
    });
    p->start(QString::fromStdString(program), args);
    return true;
  }
  return false;
}

void SetApplicationHelpFile(const std::string& fileName) { HelpFile() = fileName; }
const std::string& ApplicationHelpFile() { return HelpFile(); }

void ShowHelpContents() { OpenHelp(0); }
void ShowHelpContext(int contextId) { OpenHelp(contextId); }

}  // namespace hx
