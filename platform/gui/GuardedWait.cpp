#include "platform/gui/GuardedWait.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace hx {

namespace {

thread_local int tWaits = 0;
thread_local int tNoWaitZones = 0;
// Work kept back until the running wait of this thread ends.
thread_local std::vector<std::function<void()>> tDeferred;

bool OnAppThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Counts the running wait of this thread for as long as it lives. The
// outermost wait's end hands the work kept back to the event loop, which
// runs it once it has control again (a wait begun before then keeps it
// back once more).
struct Running {
  Running() { ++tWaits; }
  ~Running() {
    if (--tWaits > 0 || tDeferred.empty()) return;
    std::vector<std::function<void()>> work;
    work.swap(tDeferred);
    QTimer::singleShot(0, QCoreApplication::instance(), [work = std::move(work)] {
      for (const auto& w : work) RunOutsideWaits(w);
    });
  }
};

struct BusyCursor {
  explicit BusyCursor(bool on) : on_(on && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (on_) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  ~BusyCursor() {
    if (on_) QGuiApplication::restoreOverrideCursor();
  }
  bool on_;
};

}  // namespace

bool WaitRunning() { return tWaits > 0; }

bool WaitRefused() { return tWaits > 0 || tNoWaitZones > 0; }

void RunOutsideWaits(std::function<void()> work) {
  if (!work) return;
  if (tWaits > 0 && OnAppThread()) {
    tDeferred.push_back(std::move(work));
    return;
  }
  work();
}

NoWaitZone::NoWaitZone() { ++tNoWaitZones; }
NoWaitZone::~NoWaitZone() { --tNoWaitZones; }

bool WaitUntil(const std::function<bool()>& done, const WaitOptions& options) {
  if (done()) return true;
  if (WaitRefused()) return false;
  Running running;
  const int pollMs = options.pollMs > 0 ? options.pollMs : 1;
  if (!OnAppThread()) {
    while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    return true;
  }
  BusyCursor cursor(options.busyCursor);
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(pollMs);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start();
  // A posted event may have finished the work before the loop runs.
  QTimer::singleShot(0, &loop, [&] {
    if (done()) loop.quit();
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return true;
}

}  // namespace hx
