#include "mapedit/Help.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include "controls/Prompt.h"
#include "platform/CaseFs.h"

namespace hx {
namespace {

std::string& HelpFile() {
  static std::string file;
  return file;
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
  if (!HelpOpener || !HelpOpener(path, context))
    ShowWarning("No program to show the help file " + path + " was found.");
}

}  // namespace

HelpOpenerFn HelpOpener = [](const std::string& path, int) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
};

void SetApplicationHelpFile(const std::string& fileName) { HelpFile() = fileName; }
const std::string& ApplicationHelpFile() { return HelpFile(); }

void ShowHelpContents() { OpenHelp(0); }
void ShowHelpContext(int contextId) { OpenHelp(contextId); }

}  // namespace hx
