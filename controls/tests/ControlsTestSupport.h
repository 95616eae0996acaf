#pragma once
// Widgets tests: one application object on the offscreen platform with one
// fixed style, an event-loop wait, and grabs kept as PNG files.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QStyleFactory>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <string>

namespace hx::testing {

inline void EnsureWidgetsApp() {
  static int argc = 1;
  static char name[] = "controls_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!QCoreApplication::instance()) {
    new QApplication(argc, argv);  // kept to the end of the process
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QFont f("Liberation Sans");
    f.setPixelSize(11);
    QApplication::setFont(f);
  }
}

inline bool WaitUntil(const std::function<bool()>& pred, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > ms) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

inline void Pump(int ms) { WaitUntil([] { return false; }, ms); }

// Where grabs go: $HX_GRAB_DIR, else <temp>/hx-grabs.
inline std::string GrabDir() {
  const char* d = std::getenv("HX_GRAB_DIR");
  std::string dir = d && *d ? d : QDir::tempPath().toStdString() + "/hx-grabs";
  QDir().mkpath(QString::fromStdString(dir));
  return dir;
}

// Grabs a widget into an image and keeps it as <name>.png for people to look at.
inline QImage GrabKept(QWidget& w, const std::string& name) {
  QImage img = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
  img.save(QString::fromStdString(GrabDir() + "/" + name + ".png"));
  return img;
}

}  // namespace hx::testing
