// kvxwakrel3d: the NMEA logger. Lives in the tray (or, without a tray, as a
// hidden window that other programs reach through its messages), decodes the
// ports' and UDP's NMEA into the ship record and records what it receives.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <clocale>
#include <filesystem>

#include "foundation/KVXFunctions.h"
#include "foundation/Records.h"
#include "foundation/UserMessage.h"
#include "logger/app/MainTide.h"
#include "platform/Processes.h"
#include "platform/SingleInstance.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminate(int) {
  const char c = 1;
  (void)!::write(g_signalPipe[1], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace hx;
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName("KVXWakrel3D");
  QApplication::setQuitOnLastWindowClosed(false);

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
  SetUserMessageHandler([](const std::string& text) {
    auto* box = new QMessageBox(QMessageBox::Information, "KVXWakrel3D", QString::fromStdString(text));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
  });

  // A termination signal ends the logger as WM_CLOSE (1, 1) does.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
    struct sigaction sa {};
    sa.sa_handler = OnTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
  }
  QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&form] {
    char c;
    (void)!::read(g_signalPipe[0], &c, 1);
    if (form) form->SilentShutdown();
  });

  TfrmTideMain main;
  form = &main;
  const int rc = QApplication::exec();
  form = nullptr;
  return rc;
}
