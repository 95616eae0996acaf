#pragma once
// The one application object of the widget and font tests of this folder.
#include <QApplication>

namespace hx::scene {

inline QApplication& QtTestApp() {
  static int argc = 1;
  static char name[] = "scene_objects_tests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

}  // namespace hx::scene
