#include "chart/WindowGrab.h"

#include <QPainter>
#include <QWidget>

#include "scenegraph/Viewer.h"

namespace hx::chart {

QImage GrabChartWindow(QWidget& w, sg::SceneViewer* viewer) {
  QImage image = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The 3D view's own picture over its place in the window.
  if (viewer && viewer->isVisible()) {
    const QImage view = viewer->grabFramebuffer();
    QPainter p(&image);
    p.drawImage(viewer->mapTo(&w, QPoint(0, 0)), view);
  }
  return image;
}

}  // namespace hx::chart
