#pragma once
// The one QApplication of a test program that builds an area of the chart
// window on its own: widgets on the offscreen platform, or (GL) the areas
// that hold the 3D view, under Xvfb.
#include <QApplication>

#include "scenegraph/Viewer.h"

namespace hx_chart_testing {

inline void EnsureWidgetsApp() {
  static int argc = 1;
  static char name[] = "chart_area_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

inline void EnsureGLApp() {
  static int argc = 1;
  static char name[] = "chart_view_areas_gl_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    hx::sg::setDefaultGLFormat();
    new QApplication(argc, argv);
  }
}

}  // namespace hx_chart_testing
