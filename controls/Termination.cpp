#include "controls/Termination.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>

#include "controls/Prompt.h"
#include "platform/gui/GuardedWait.h"

namespace hx {

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_requested{false};
std::function<void()>* g_shutdown = nullptr;

void OnSignal(int) {
  const char c = 1;
  (void)!::write(g_pipe[1], &c, 1);
}

}  // namespace

void InstallTerminationHandler(std::function<void()> shutdown) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || g_pipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) return;
  g_shutdown = new std::function<void()>(std::move(shutdown));
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
  QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
    char c;
    (void)!::read(g_pipe[0], &c, 1);
    if (g_requested.exchange(true)) return;
    CancelAllPrompts();
    // After the cancelled boxes have returned to their callers, and never
    // inside a guarded wait: the work waited for (a terrain build) still
    // runs and shares data with the shutdown.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
      RunOutsideWaits([] {
        if (g_shutdown && *g_shutdown) (*g_shutdown)();
      });
    });
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

bool TerminationRequested() { return g_requested; }

}  // namespace hx
