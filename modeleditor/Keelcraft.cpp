// keelcraft: the boat model editor. Shows a boat model in 3D, recolours its
// five materials, saves the colours beside the model and makes a model the
// boat the chart shows.
#include <QApplication>
#include <clocale>
#include <filesystem>

#include "controls/Prompt.h"
#include "controls/Termination.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Records.h"
#include "modeleditor/BoatViewer.h"
#include "modeleditor/Hullbrush.h"
#include "modeleditor/Notify.h"
#include "platform/Processes.h"
#include "platform/SingleInstance.h"

int main(int argc, char** argv) {
  using namespace hx;
  sg::setDefaultGLFormat();
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");

  const std::string exe = CurrentExecutablePath();
  AppClass = AppClassForExecutable(exe);

  TfrmHullbrush* form = nullptr;
  SingleInstance instance("keelcraft");
  if (!instance.TryBecomePrimary([&form] {
        if (!form) return;
        if (form->isMinimized()) form->showNormal();
        form->raise();
        form->activateWindow();
      })) {
    instance.RaiseRunningInstance();
    return 0;
  }

  InitConfigPaths(std::filesystem::path(exe).parent_path().string());
  QApplication::setApplicationName("Keelcraft");
  RouteUserMessagesToPrompts();

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  auto* view = new TBoatViewer;
  TfrmHullbrush main(args, view, view, [] { NotifyBoatChanged(); });
  form = &main;
  InstallTerminationHandler([&main] { main.close(); });
  if (TerminationRequested()) return 0;
  main.show();
  const int rc = QApplication::exec();
  form = nullptr;
  // The 3D view goes first, while the form and its context still exist.
  delete main.GLSceneViewer1;
  main.GLSceneViewer1 = nullptr;
  return rc;
}
