// The 3D view's camera and model moves, on scene objects without a display.
#include <gtest/gtest.h>

#include <cmath>

#include "modeleditor/BoatViewer.h"

using namespace hx;

namespace {

struct Rig {
  Rig() {
    camera.target = &target;
    target.addNew<sg::Dummy>("model");
    model = target.child(0);
    boatcam::ResetCamera(camera);
  }
  sg::Dummy target{"GLDummyCube1"};
  sg::Camera camera{"GLCamera1"};
  sg::SceneObject* model = nullptr;
};

}  // namespace

TEST(BoatCamera, FitFromTheBoundingSphere) {
  struct Case {
    float radius, scale, distance, depth;
  } cases[] = {
      {15.0f, 1.0f, 10 * 0.27f * 15, 1.5f * 10 * 0.27f * 15 + 30},
      {1.0f, 1.0f, 2.7f, 1.5f * 2.7f + 2},
      {0.5f, 2.0f, 2.7f, 1.5f * 2.7f + 2},
      {0.0f, 1.0f, 10.0f, 100.0f},  // nothing to fit: only the view turns
  };
  for (const auto& c : cases) {
    Rig r;
    boatcam::FitCamera(r.camera, c.radius);
    EXPECT_FLOAT_EQ(r.camera.sceneScale, c.scale) << c.radius;
    EXPECT_NEAR(r.camera.distanceToTarget(), c.distance, 1e-3) << c.radius;
    EXPECT_NEAR(r.camera.depthOfView, c.depth, 1e-3) << c.radius;
    // Seen from 45 degrees above, from -x (abeam of a boat along z).
    const QVector3D p = r.camera.position();
    EXPECT_NEAR(p.y(), c.distance * std::sqrt(0.5f), 1e-2) << c.radius;
    EXPECT_NEAR(p.x(), -c.distance * std::sqrt(0.5f), 1e-2) << c.radius;
    EXPECT_NEAR(p.z(), 0, 1e-2) << c.radius;
  }
  Rig r;
  r.camera.sceneScale = 3;
  r.camera.setPosition(4, 4, 4);
  r.camera.depthOfView = 7;
  boatcam::ResetCamera(r.camera);
  EXPECT_EQ(r.camera.sceneScale, 1.0f);
  EXPECT_EQ(r.camera.position(), QVector3D(0, 0, 10));
  EXPECT_EQ(r.camera.depthOfView, 100.0f);
}

TEST(BoatCamera, WheelNotchesZoomByFivePercent) {
  struct Case {
    int delta;
    float factor;
  } cases[] = {{120, 1.05f}, {-240, 1.0f / (1.05f * 1.05f)}, {60, std::sqrt(1.05f)}, {0, 1.0f}};
  for (const auto& c : cases) {
    Rig r;
    boatcam::Wheel(r.camera, c.delta, 3.0f);
    EXPECT_NEAR(r.camera.distanceToTarget(), 10 * c.factor, 1e-4) << c.delta;
    EXPECT_NEAR(r.camera.depthOfView, 2 * 10 * c.factor + 6, 1e-3) << c.delta;
  }
}

TEST(BoatCamera, ShiftTurnsTenTimesSlower) {
  Rig fast, slow;
  boatcam::Orbit(fast.camera, {100, 100}, {90, 100}, false);
  boatcam::Orbit(slow.camera, {100, 100}, {0, 100}, true);
  EXPECT_NEAR((fast.camera.position() - slow.camera.position()).length(), 0, 1e-4);
  EXPECT_GT(std::fabs(fast.camera.position().x()), 1.0f);  // it did turn
  EXPECT_NEAR(fast.camera.distanceToTarget(), 10, 1e-4);
  // Dragging down pitches the view: the camera rises.
  Rig up;
  boatcam::Orbit(up.camera, {0, 70}, {0, 100}, false);
  EXPECT_GT(up.camera.position().y(), 1.0f);
}

TEST(BoatCamera, RightDragsMoveOrTurnTheModel) {
  Rig r;
  // X, Y, Z held: along that axis by 0.01 x distance x (dx + dy).
  boatcam::Translate(*r.model, r.camera, 0, {10, 10}, {30, 15});
  EXPECT_NEAR(r.model->position().x(), 0.01f * 10 * 25, 1e-5);
  boatcam::Translate(*r.model, r.camera, 1, {10, 10}, {0, 0});
  EXPECT_NEAR(r.model->position().y(), -0.01f * 10 * 20, 1e-5);
  boatcam::Translate(*r.model, r.camera, 2, {0, 0}, {0, 4});
  EXPECT_NEAR(r.model->position().z(), 0.4f, 1e-5);

  // Without them the model turns as the camera sees it: a drag to the left of
  // 90 px turns it 90 degrees about the camera's up (here y).
  Rig t;
  boatcam::Rotate(*t.model, t.camera, {100, 0}, {10, 0}, false);
  EXPECT_NEAR(t.model->direction().x(), 1, 1e-4);
  EXPECT_NEAR(t.model->direction().z(), 0, 1e-4);
  EXPECT_NEAR(t.model->up().y(), 1, 1e-4);
  Rig s;
  boatcam::Rotate(*s.model, s.camera, {100, 0}, {10, 0}, true);  // with Shift: 9 degrees
  EXPECT_NEAR(s.model->direction().x(), std::sin(9.0 * M_PI / 180), 1e-4);
}
