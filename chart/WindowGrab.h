#pragma once
// A window's picture as the user sees it: the widgets grab themselves, but a
// 3D view's picture lives in its own framebuffer and is painted over its place.
#include <QImage>

class QWidget;

namespace hx::sg {
class SceneViewer;
}

namespace hx::chart {

// A window with the picture of a 3D view inside it (none: the window alone).
QImage GrabChartWindow(QWidget& window, sg::SceneViewer* view);

}  // namespace hx::chart
