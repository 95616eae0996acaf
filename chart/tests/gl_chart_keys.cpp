// Keys polled by the chart window's frame loop, held through the program's
// key-state filter.
#include <QTest>

#include "chart/tests/ChartWindowFixture.h"
#include "platform/gui/KeyState.h"
#include "scenegraph/Camera.h"

namespace {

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
    float s = c.scale, f = c.focal;
    TView3Dfrm::ZoomStep(c.in, s, f);
    EXPECT_EQ(s, c.wantScale) << c.in << " " << c.scale << " " << c.focal;
    EXPECT_EQ(f, c.wantFocal) << c.in << " " << c.scale << " " << c.focal;
  }
}

TEST(ChartKeys, ArrowFactorsByShiftAndCamera) {
  EXPECT_FLOAT_EQ(TView3Dfrm::ArrowFactor(true, true), 0.6f);
  EXPECT_FLOAT_EQ(TView3Dfrm::ArrowFactor(false, true), 0.05f);
  EXPECT_FLOAT_EQ(TView3Dfrm::ArrowFactor(true, false), 6.0f);
  EXPECT_FLOAT_EQ(TView3Dfrm::ArrowFactor(false, false), 0.5f);
}

class ChartKeysWindowTest : public ChartWindowTest {};

TEST_F(ChartKeysWindowTest, HoldingF12TurnsTheBoatUntilReleased) {
  RunMode(true);
  Database();
  Fix(kLat, kLon, 12.5);
  Create();
  InstallKeyStateTracker();
  ReleaseAllKeys();
  window->GLSceneViewer1->camera = window->FishingCamera;
  window->FBoatHeading = 359;
  bool refresh = false, moved = false;
  QTest::keyPress(window.get(), Qt::Key_F12);
  ASSERT_TRUE(IsKeyDown(Qt::Key_F12));
  window->ProcessKeys(0.02, refresh, moved);
  window->ProcessKeys(0.02, refresh, moved);
  EXPECT_TRUE(moved);
  EXPECT_FLOAT_EQ(window->FBoatHeading, 3);
  EXPECT_FLOAT_EQ(window->FCourse, 3);
  QTest::keyRelease(window.get(), Qt::Key_F12);
  moved = false;
  window->ProcessKeys(0.02, refresh, moved);
  EXPECT_FALSE(moved);
  EXPECT_FLOAT_EQ(window->FBoatHeading, 3);
  // With the sky camera the keys only ask for a redraw.
  window->GLSceneViewer1->camera = window->SkyCamera;
  QTest::keyPress(window.get(), Qt::Key_F11);
  refresh = false;
  window->ProcessKeys(0.02, refresh, moved);
  EXPECT_TRUE(refresh);
  EXPECT_FLOAT_EQ(window->FBoatHeading, 3);
  QTest::keyRelease(window.get(), Qt::Key_F11);
}

}  // namespace
