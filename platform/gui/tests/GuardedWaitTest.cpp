// The one wait helper: serves posted events while it waits, shows the busy
// cursor only while waiting, and is never re-entered.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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

// Work asked for from an event a wait serves (a shutdown) runs only once
// the wait has returned and the event loop has control, also when a second
// wait starts in between; asked for outside any wait it runs at once.
TEST_F(GuardedWaitTest, WorkKeptOutsideWaitsRunsOnlyOnceTheEventLoopHasControl) {
  std::vector<std::string> order;
  bool asked = false;
  QTimer::singleShot(0, qApp, [&] {
    RunOutsideWaits([&] {
      order.push_back(WaitRunning() ? "work inside a wait" : "work");
    });
    asked = true;
  });
  EXPECT_TRUE(WaitUntil([&] { return asked; }));
  order.push_back("first wait returned");
  // A second wait before the event loop has control keeps it back again.
  int polls = 0;
  EXPECT_TRUE(WaitUntil([&] { return ++polls > 5; }, {false, 1}));
  order.push_back("second wait returned");
  QCoreApplication::processEvents();
  EXPECT_EQ(order, (std::vector<std::string>{"first wait returned", "second wait returned", "work"}));
  bool now = false;
  RunOutsideWaits([&] { now = true; });
  EXPECT_TRUE(now);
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
