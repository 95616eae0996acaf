// Keys polled by the chart window's frame loop, held through the program's
// key-state filter.
#include <QTest>

#include "chart/tests/ChartWindowFixture.h"
#include "platform/gui/KeyState.h"
#include "scenegraph/Camera.h"

namespace {

// Zooming in at scale 1 lengthens the focal length by 2 until it reaches 50, then raises the scale
// by 1. Zooming out lowers a scale above 1 first, then shortens the focal length. The limit of 22
// is tested before the step, so 22 stays but 23 still goes to 21.
TEST(ChartKeys, ZoomStepsFollowScaleAndFocalLength) {
  struct Case {
    bool in;
    float scale, focal;
    float wantScale, wantFocal;
  };
  const Case cases[] = {
      {true, 1, 46, 1, 48}, {true, 1, 48, 1, 50}, {true, 1, 50, 2, 50}, {true, 3, 20, 4, 20},
      {false, 1, 24, 1, 22}, {false, 1, 22, 1, 22}, {false, 3, 50, 2, 50}, {false, 1, 23, 1, 21},
  };
  for (const Case& c : cases) {
    // ZoomStep changes both values in place, so each case works on copies.
    float s = c.scale, f = c.focal;
    TInputArea::ZoomStep(c.in, s, f);
    EXPECT_EQ(s, c.wantScale) << c.in << " " << c.scale << " " << c.focal;
    EXPECT_EQ(f, c.wantFocal) << c.in << " " << c.scale << " " << c.focal;
  }
}

// Shift, the first flag, multiplies the factor by 12; the second flag divides it by ten, as 6.0 to
// 0.6.
TEST(ChartKeys, ArrowFactorsByShiftAndCamera) {
  EXPECT_FLOAT_EQ(TInputArea::ArrowFactor(true, true), 0.6f);
  EXPECT_FLOAT_EQ(TInputArea::ArrowFactor(false, true), 0.05f);
  EXPECT_FLOAT_EQ(TInputArea::ArrowFactor(true, false), 6.0f);
  EXPECT_FLOAT_EQ(TInputArea::ArrowFactor(false, false), 0.5f);
}

// Each key scales the distance, by 0.9 or 1.1, and the limits are tested on the distance before
// the step: 3.2 may fall to 2.88 and 899 may rise to 988.9, while 3 and 900 stay put. With both
// keys the factors combine: 600 * 0.9 * 1.1 = 594.
TEST(ChartKeys, SkyPageKeysStepTheDistanceAndTheDepthOfView) {
  struct Case {
    const char* what;
    bool up, down;
    float distance, depth, far, resolution;
    float wantDistance, wantDepth;
  };
  const Case cases[] = {
      {"up, nearer by a tenth", true, false, 3.2f, 4000, 4000, 4000, 2.88f, 4000},
      {"up, no nearer than 3", true, false, 3, 4000, 4000, 4000, 3, 4000},
      {"up beyond 512 keeps the far view", true, false, 600, 6000, 6000, 4000, 540, 6000},
      {"up within 512 gives the resolution's view back", true, false, 400, 6000, 6000, 4000, 360, 4000},
      {"down beyond 512 takes the far view", false, true, 600, 4000, 6000, 4000, 660, 6000},
      {"down at 512 is not beyond it", false, true, 512, 4000, 6000, 4000, 563.2f, 4000},
      {"down never narrows the view", false, true, 600, 4000, 3000, 4000, 660, 4000},
      {"down no further than 900", false, true, 900, 4000, 6000, 4000, 900, 6000},
      {"down just below 900", false, true, 899, 6000, 6000, 4000, 988.9f, 6000},
      {"both from the same distance", true, true, 600, 4000, 6000, 4000, 594, 6000},
      {"neither", false, false, 600, 4000, 6000, 2048, 600, 4000},
  };
  for (const Case& c : cases) {
    const auto r = TInputArea::SkyPageStep(c.up, c.down, c.distance, c.depth, c.far, c.resolution);
    // The tolerance is a thousandth of the wanted distance, since the products are not exact in
    // float; the depth is picked from given values, so it must match exactly.
    EXPECT_NEAR(r.Distance, c.wantDistance, 1e-3f * c.wantDistance) << c.what;
    EXPECT_EQ(r.DepthOfView, c.wantDepth) << c.what;
  }
}

class ChartKeysWindowTest : public ChartWindowTest {};

TEST_F(ChartKeysWindowTest, HoldingF12TurnsTheBoatUntilReleased) {
  RunMode(true);
  Database();
  Fix(kLat, kLon, 12.5);
  Create();
  InstallKeyStateTracker();
  // Key state outlives a single test, so start with none held.
  ReleaseAllKeys();
  window->GLSceneViewer1->camera = window->FishingCamera;
  // Two passes turn the boat 4 degrees in all, so starting at 359 also checks the wrap past 360 to
  // 3.
  window->FBoatHeading = 359;
  bool refresh = false, moved = false;
  QTest::keyPress(window.get(), Qt::Key_F12);
  ASSERT_TRUE(IsKeyDown(Qt::Key_F12));
  window->Input->ProcessKeys(0.02, refresh, moved);
  window->Input->ProcessKeys(0.02, refresh, moved);
  EXPECT_TRUE(moved);
  EXPECT_FLOAT_EQ(window->FBoatHeading, 3);
  EXPECT_FLOAT_EQ(window->FCourse, 3);
  QTest::keyRelease(window.get(), Qt::Key_F12);
  // Cleared by hand so that a true left from the earlier passes cannot pass for a new move.
  moved = false;
  window->Input->ProcessKeys(0.02, refresh, moved);
  EXPECT_FALSE(moved);
  EXPECT_FLOAT_EQ(window->FBoatHeading, 3);
  // With the sky camera the keys only ask for a redraw.
  window->GLSceneViewer1->camera = window->SkyCamera;
  QTest::keyPress(window.get(), Qt::Key_F11);
  refresh = false;
  window->Input->ProcessKeys(0.02, refresh, moved);
  EXPECT_TRUE(refresh);
  EXPECT_FLOAT_EQ(window->FBoatHeading, 3);
  QTest::keyRelease(window.get(), Qt::Key_F11);
}

}  // namespace
