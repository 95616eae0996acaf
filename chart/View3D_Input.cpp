// The chart window's keys, polled once per pass of the frame loop so that a
// held key acts smoothly and in step with the frame interval.
#include <QApplication>
#include <QTimer>

#include <cmath>

#include "chart/View3D.h"
#include "platform/gui/KeyState.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Viewer.h"

namespace hx::chart {

void TView3Dfrm::ZoomStep(bool zoomIn, float& sceneScale, float& focalLength) {
  if (zoomIn) {
    if (sceneScale != 1 || focalLength >= 50)
      sceneScale += 1;
    else
      focalLength += 2;
  } else if (sceneScale != 1) {
    sceneScale -= 1;
  } else if (focalLength > 22) {
    focalLength -= 2;
  }
}

float TView3Dfrm::ArrowFactor(bool shift, bool skyCamera) {
  const float f = shift ? 6.0f : 0.5f;
  return skyCamera ? f / 10 : f;
}

void TView3Dfrm::ProcessKeys(double deltaTime, bool& refresh, bool& movedByKeys) {
  if (!GLSceneViewer1) return;
  sg::Camera* cam = GLSceneViewer1->camera;
  const bool sky = cam && cam == SkyCamera;
  if (tmrTest && tmrTest->isActive() && SkyCamera) SkyCamera->moveAroundTarget(0, 1.5f);

  const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive &&
                      (GLSceneViewer1->hasFocus() || isAncestorOf(QApplication::focusWidget()));
  if (active && cam) {
    const bool shift = IsKeyDown(Qt::Key_Shift);
    const float f = ArrowFactor(shift, sky);
    (void)deltaTime;  // the step s only drives the roam rig
    for (const auto& [key, in] : {std::pair{int(Qt::Key_Z), true}, std::pair{int(Qt::Key_X), false}}) {
      if (!IsKeyDown(key)) continue;
      ZoomStep(in, cam->sceneScale, cam->focalLength);
      movedByKeys = true;
      FRescaleRequest = true;
    }
    const bool up = IsKeyDown(Qt::Key_PageUp), down = IsKeyDown(Qt::Key_PageDown);
    if (up || down) {
      movedByKeys = true;
      FRescaleRequest = true;
      if (sky) {
        const float d = cam->distanceToTarget();
        if (up && d > 3) cam->adjustDistanceToTarget(0.9f);
        if (down && d < 900) cam->adjustDistanceToTarget(1.1f);
      } else {
        if (up && FNetClearance > 0.5f) FNetClearance -= 0.5f;
        if (down && FNetClearance < 14000) FNetClearance += 0.5f;
        refresh = true;
      }
    }
    struct Arrow {
      int key;
      float a, b;  // multipliers of (x, z) and (z, -x) of the reference direction
    };
    for (const Arrow& k : {Arrow{Qt::Key_Up, 1, 0}, Arrow{Qt::Key_Down, -1, 0}, Arrow{Qt::Key_Left, 0, 1},
                           Arrow{Qt::Key_Right, 0, -1}}) {
      if (!IsKeyDown(k.key)) continue;
      refresh = true;
      movedByKeys = true;
      if (sky && SkyCube) {
        // Forward is away from the camera: minus its offset from the target.
        const QVector3D rel = cam->absolutePosition() - SkyCube->absolutePosition();
        const float dx = -rel.x(), dz = -rel.z();
        SkyCube->setPosition(SkyCube->position() + QVector3D(k.a * dx + k.b * dz, 0, k.a * dz - k.b * dx) * f);
      } else if (BoatCube) {
        const QVector3D dir = BoatCube->direction();
        QVector3D p = BoatCube->position() +
                      QVector3D(k.a * dir.x() + k.b * dir.z(), 0, k.a * dir.z() - k.b * dir.x()) * f;
        p.setY(TerrainHeightAt(p.x(), p.z()));
        BoatCube->setPosition(p);
      }
    }
  }
  // The boat turns by hand also while another program has the focus.
  for (const auto& [key, turn] : {std::pair{int(Qt::Key_F11), -2.0f}, std::pair{int(Qt::Key_F12), 2.0f}}) {
    if (!IsKeyDown(key)) continue;
    movedByKeys = true;
    if (sky) {
      refresh = true;
      continue;
    }
    FBoatHeading = std::fmod(FBoatHeading + turn + 360.0f, 360.0f);
    if (BoatCube) SetHeadingDirection(*BoatCube, FBoatHeading);
    FCourse = FBoatHeading;
  }
}

}  // namespace hx::chart
