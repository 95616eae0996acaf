// The cross-section over a small synthetic raster, drawn off-screen.
#include "scene/Xsection.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <gtest/gtest.h>

#include <thread>

#include "foundation/Records.h"
#include "scene/tests/QtApp.h"
#include "scenegraph/SceneObject.h"
#include "store/BitmapHDS.h"

namespace hx::scene {
namespace {

inline QApplication& App() { return QtTestApp(); }

// Pictures for a person to look at, beside those of the GL tests.
void Keep(const TXsection& xs, const char* name) {
  const QString dir = qEnvironmentVariable("HX_TEST_SHOTS", QDir::tempPath() + "/hx-shots");
  QDir().mkpath(dir);
  xs.Bitmap().save(dir + "/" + name);
}

struct AppFirst {
  AppFirst() { App(); }
};

class XsectionTest : public ::testing::Test, AppFirst {
 protected:
  void SetUp() override {
    App();
    ResetRecords();
    HalvorixRecord.HeightScale = 1;
    hds.WindowLeft = hds.WindowBottom = 0;
    hds.SetRasterOrigin(50.0, 0.0);
    // A slope from 10 m down to 160 m along x.
    for (int x = 0; x < 16; ++x)
      for (int y = 0; y < 16; ++y) hds.Heights(x, y) = int16_t(-10 - 10 * x);
    xs.resize(500, 200);
    xs.HeightSource = &hds;
    xs.SetHeightScale(1);
  }
  TKVTBitmapHDS hds{16};
  TXsection xs;
};

TEST_F(XsectionTest, BoatAndNetPlacesWithTheNetInUse) {
  xs.SetShowNet(true);
  // The boat 1500 units (37.5 cells) east of the net, heading east: it stays
  // on the line and the section is twice the distance long.
  xs.SetPositions({2, 8}, {2 + 37.5, 8}, 90, -60);
  EXPECT_FLOAT_EQ(xs.SectionLength(), 3000);
  EXPECT_EQ(xs.SampleCount(), 75);
  EXPECT_EQ(500 - xs.BoatColumn(), 350);  // 70 % of the width
  EXPECT_EQ(500 - xs.NetColumn(), 100);   // 20 %
  EXPECT_EQ(xs.Lowest(), -150);  // the last column reads as the one before
  EXPECT_FALSE(xs.Bitmap().isNull());
  Keep(xs, "xsection_vessel.png");
  // Without the net the section is three times the distance.
  xs.SetShowNet(false);
  xs.SetPositions({2, 8}, {2 + 37.5, 8}, 90, -60);
  EXPECT_FLOAT_EQ(xs.SectionLength(), 4500);
  // A boat on the net point keeps the previous section.
  const int before = xs.Rebuilds();
  xs.SetPositions({2, 8}, {2, 8}, 90, -60);
  EXPECT_EQ(xs.Rebuilds(), before);
  EXPECT_FLOAT_EQ(xs.SectionLength(), 4500);
}

// The depth axis's top value is drawn whole: no digit runs off the strip's
// top edge (the first row holds no ink where the value stands).
TEST_F(XsectionTest, TheTopDepthLabelIsNotCut) {
  xs.SetShowNet(true);
  xs.SetPositions({2, 8}, {2 + 37.5, 8}, 90, -60);
  const QImage img = xs.Bitmap();
  ASSERT_FALSE(img.isNull());
  const int fs = QFontMetrics(xs.font()).height();
  auto ink = [&](int y) {
    int n = 0;
    for (int x = 32; x < 32 + 2 * fs; ++x) n += qGray(img.pixel(x, y)) < 64;
    return n;
  };
  int below = 0;
  for (int y = 1; y < fs; ++y) below += ink(y);
  EXPECT_GT(below, 0) << "no top value drawn";
  EXPECT_EQ(ink(0), 0);
}

TEST_F(XsectionTest, VerticalRangeFromTheTrackbar) {
  xs.AutoRange = false;
  xs.SetVerticalRangeMax(10);
  struct Case {
    int position, range;
  } cases[] = {{10, 14}, {0, 150}, {5, 82}};  // S = 150: S / 11, S, 6 S / 11
  for (const Case& c : cases) {
    xs.SetVerticalRange(c.position);
    xs.SetPositions({2, 8}, {14, 8}, 90, -60);
    EXPECT_EQ(xs.VerticalRange(), c.range) << c.position;
  }
}

TEST_F(XsectionTest, NiceSteps) {
  struct Case {
    int a, b, step;
  } cases[] = {{0, 0, 1}, {0, 2, 1}, {5, 3, 1}, {0, 3, 1}, {0, 4, 1}, {0, 25, 10}, {0, 100, 10}, {0, 3000, 1000}, {0, 30, 10}};
  for (const Case& c : cases) EXPECT_EQ(TXsection::NiceStep(c.a, c.b), c.step) << c.a << " " << c.b;
}

TEST_F(XsectionTest, AFlatRasterDrawsAFlatSection) {
  hds.Heights.Fill(0);
  xs.SetPositions({2, 8}, {14, 8}, 90, -60);
  ASSERT_GT(xs.SampleCount(), 0);
  for (int k = 0; k <= xs.SampleCount(); ++k) EXPECT_EQ(xs.Profile()[size_t(k)].y(), xs.Profile()[0].y());
  EXPECT_FALSE(xs.Bitmap().isNull());
}

TEST_F(XsectionTest, ASourceNotReadyReturnsAtOnceUnderTheReadLock) {
  xs.SetPositions({2, 8}, {14, 8}, 90, -60);
  const int before = xs.Rebuilds();
  const auto profile = xs.Profile();
  hds.LoaderState = 1;
  {
    TReadGuard held(hds.Lock);
    xs.SetPositions({3, 8}, {15, 8}, 90, -60);
  }
  EXPECT_EQ(xs.Rebuilds(), before);
  EXPECT_EQ(xs.Profile(), profile);
  hds.LoaderState = 2;
  xs.SetPositions({3, 8}, {15, 8}, 90, -60);
  EXPECT_EQ(xs.Rebuilds(), before + 1);
}

TEST_F(XsectionTest, LineModeWithOneNodeAndClassColours) {
  sg::SceneObject pipe;
  pipe.tag = 77;
  pipe.setPosition(-2, 0, 8);  // cell (2, 8)
  double lat, lon;
  hds.CellToLatLong(12, 8, lat, lon);
  LineNodeTable[0] = {77, lat, lon, 10};
  LineNodeTable[1].Key = -1;
  int classCalls = 0, pairCalls = 0;
  xs.SetRHColourEvents([&](int32_t) { ++classCalls; return 0x00FF00; },
                       [&](int32_t, int32_t) { ++pairCalls; return 0x0000FF; });
  hds.RHClasses.Fill(3);
  xs.SetExpanded(true);
  xs.SetSelectedLine(&pipe);
  xs.SetLineMode(true);
  EXPECT_EQ(xs.VertexCount(), 2);
  EXPECT_FLOAT_EQ(xs.SectionLength(), 400);
  EXPECT_EQ(xs.SampleCount(), 10);
  ASSERT_EQ(xs.SegmentPixels().size(), 1u);
  EXPECT_EQ(xs.SegmentPixels()[0], 500);
  // Slope at least the horizontal length: 10 cells of 40 m.
  EXPECT_GE(xs.SlopeLengths()[0], 400 * 40 / 53.333332 - 1);
  EXPECT_GT(classCalls, 0);
  EXPECT_EQ(pairCalls, 0);
  Keep(xs, "xsection_line.png");
}

}  // namespace
}  // namespace hx::scene
