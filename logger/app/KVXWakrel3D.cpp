// kvxwakrel3d: the NMEA logger. Lives in the tray (or, without a tray, as a
// hidden window that other programs reach through its messages), decodes the
// ports' and UDP's NMEA into the ship record and records what it receives.
#include <QApplication>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "controls/Prompt.h"
#include "controls/Termination.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Records.h"
#include "logger/SimPlayback.h"
#include "logger/app/MainTide.h"
#include "platform/Processes.h"
#include "platform/SingleInstance.h"

int main(int argc, char** argv) {
  using namespace hx;
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName("KVXWakrel3D");
  QApplication::setQuitOnLastWindowClosed(false);

  // --simulate KIND presses the matching Start once the logger runs.
  SimulateRequest simulate;
  for (int i = 1; i < argc; ++i) {
    std::string value;
    if (std::strcmp(argv[i], "--simulate") == 0 && i + 1 < argc) value = argv[++i];
    else if (std::strncmp(argv[i], "--simulate=", 11) == 0) value = argv[i] + 11;
    else if (std::strcmp(argv[i], "--simulate") == 0) value.clear();
    else continue;
    std::string error;
    if (!ParseSimulateSwitch(value, simulate, error)) {
      std::fprintf(stderr, "kvxwakrel3d: %s\n", error.c_str());
      return 2;
    }
  }

  TfrmTideMain* form = nullptr;
  SingleInstance instance("kvxwakrel3d");
  if (!instance.TryBecomePrimary([&form] {
        if (form && form->isVisible()) {
          form->raise();
          form->activateWindow();
        }
      })) {
    instance.RaiseRunningInstance();
    return 0;
  }

  const std::string exe = CurrentExecutablePath();
  AppClass = AppClassForExecutable(exe);
  InitConfigPaths(std::filesystem::path(exe).parent_path().string());
  RouteUserMessagesToPrompts();

  // A termination signal ends the logger as WM_CLOSE (1, 1) does, also while
  // a question is open (the box closes as cancelled first).
  InstallTerminationHandler([&form] {
    if (form) form->SilentShutdown();
  });

  TfrmTideMain main;
  form = &main;
  // A signal that came while the panel was being built (its first-run
  // question may have been open) ends the program now.
  if (TerminationRequested()) {
    main.SilentShutdown();
    form = nullptr;
    return 0;
  }
  if (simulate.kind != SimulateRequest::Kind::None)
    QTimer::singleShot(0, &main, [&main, simulate] { main.Simulate(simulate); });
  const int rc = QApplication::exec();
  form = nullptr;
  return rc;
}
