// The one wait helper: serves posted events while it waits, shows the busy
// cursor only while waiting, and is never re-entered.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/gui/GuardedWait.h"

namespace hx {
namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "platform_gui_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

class GuardedWaitTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApp(); }
};

TEST_F(GuardedWaitTest, ServesEventsPostedFromAnotherThreadUntilTheWorkEnds) {
  std::atomic<bool> finished{false};
  int served = 0;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i)
      QMetaObject::invokeMethod(qApp, [&] { ++served; }, Qt::QueuedConnection);
    // The last event ends the work: it runs only if the wait serves events.
    QMetaObject::invokeMethod(qApp, [&] { finished = true; }, Qt::QueuedConnection);
  });
  EXPECT_TRUE(WaitUntil([&] { return finished.load(); }));
  worker.join();
  EXPECT_EQ(served, 3);
  EXPECT_FALSE(WaitRunning());
}

TEST_F(GuardedWaitTest, AWaitAskedForFromAServedEventIsRefusedAtOnce) {
  bool inner = true, innerSawRunning = false, outerDone = false;
  QTimer::singleShot(0, qApp, [&] {
    innerSawRunning = WaitRunning();
    // This one would never end: it must be refused, not run.
    inner = WaitUntil([] { return false; });
    outerDone = true;
  });
  EXPECT_TRUE(WaitUntil([&] { return outerDone; }));
  EXPECT_TRUE(innerSawRunning);
  EXPECT_FALSE(inner);
  // Work that is already done never counts as refused.
  QTimer::singleShot(0, qApp, [&] { inner = WaitUntil([] { return true; }); outerDone = true; });
  outerDone = false;
  EXPECT_TRUE(WaitUntil([&] { return outerDone; }));
  EXPECT_TRUE(inner);
}

TEST_F(GuardedWaitTest, NoWaitStartsInsideANoWaitZone) {
  {
    NoWaitZone zone;
    EXPECT_TRUE(WaitRefused());
    EXPECT_FALSE(WaitUntil([] { return false; }));
  }
  EXPECT_FALSE(WaitRefused());
}

TEST_F(GuardedWaitTest, TheBusyCursorShowsOnlyWhileWaiting) {
  bool busyDuring = false;
  bool finished = false;
  QTimer::singleShot(20, qApp, [&] {
    busyDuring = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    finished = true;
  });
  WaitOptions o;
  o.busyCursor = true;
  EXPECT_TRUE(WaitUntil([&] { return finished; }, o));
  EXPECT_TRUE(busyDuring);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(GuardedWaitTest, AnotherThreadWaitsBySleepingAndIndependentlyOfTheUiThread) {
  std::atomic<bool> go{false};
  bool result = false, refusedThere = true;
  std::thread t([&] {
    refusedThere = WaitRefused();
    result = WaitUntil([&] { return go.load(); }, {false, 1});
  });
  // The UI thread is in a zone of its own; the other thread is not affected.
  NoWaitZone zone;
  go = true;
  t.join();
  EXPECT_FALSE(refusedThere);
  EXPECT_TRUE(result);
}

}  // namespace
}  // namespace hx
