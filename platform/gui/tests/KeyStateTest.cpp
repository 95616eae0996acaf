/*
 * Sends made-up key events through Qt and checks which keys the tracker then reports as held. A
 * press marks its key until a real release arrives or the application is deactivated. The tracker
 * must be installed after the application object exists and before the first event.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>

#include "platform/gui/KeyState.h"

namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "platform_gui_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

void Key(QObject& to, QEvent::Type type, int key, bool autoRepeat = false) {
  QKeyEvent e(type, key, Qt::NoModifier, QString(), autoRepeat);
  // sendEvent delivers before it returns, so the tracker can be asked straight afterwards.
  QCoreApplication::sendEvent(&to, &e);
}

}  // namespace

TEST(KeyState, FollowsPressesAndReleasesAndForgetsOnDeactivation) {
  EnsureApp();
  hx::InstallKeyStateTracker();
  hx::InstallKeyStateTracker();  // a second call changes nothing
  QObject target;
  EXPECT_FALSE(hx::IsKeyDown(Qt::Key_X));
  Key(target, QEvent::KeyPress, Qt::Key_X);
  Key(target, QEvent::KeyPress, Qt::Key_Z);
  EXPECT_TRUE(hx::IsKeyDown(Qt::Key_X));
  EXPECT_TRUE(hx::IsKeyDown(Qt::Key_Z));
  EXPECT_FALSE(hx::IsKeyDown(Qt::Key_Y));
  // An auto-repeated release is not the key coming up.
  Key(target, QEvent::KeyRelease, Qt::Key_X, true);
  EXPECT_TRUE(hx::IsKeyDown(Qt::Key_X));
  Key(target, QEvent::KeyRelease, Qt::Key_X);
  EXPECT_FALSE(hx::IsKeyDown(Qt::Key_X));
  EXPECT_TRUE(hx::IsKeyDown(Qt::Key_Z));

  // Z is still held here and gets no release; deactivation alone must clear it.
  QEvent deactivate(QEvent::ApplicationDeactivate);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &deactivate);
  EXPECT_FALSE(hx::IsKeyDown(Qt::Key_Z));
}
