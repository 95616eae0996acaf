// Sphere projections and the Mercator map window.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "foundation/Mercator.h"

namespace {

using namespace hx;

// The longitude range is a global switch, so it is put back to -180 .. 180 before and after the
// test body; a test that turns on 0 .. 360 cannot affect the next one.
class Mercator : public ::testing::Test {
 protected:
  void SetUp() override { SetLongitudes0To360(false); }
  void TearDown() override { SetLongitudes0To360(false); }
};

TEST_F(Mercator, RadiusGivesTwentyThousandKilometresHalfCircumference) {
  EXPECT_NEAR(M_PI * R, 20000000.001, 0.0005);
}

TEST_F(Mercator, EqualAreaOfTheExample) {
  double x = 0, y = 0;
  LatLongToEqualArea(x, y, 57.5, -2.25);
  // x is longitude / 180 times the half circumference: -2.25 + 360 = 357.75, and 357.75 / 180 *
  // 20000000.001 = 39750000.002. y is R * sin(latitude).
  EXPECT_NEAR(x, 39750000.002, 0.0005);
  EXPECT_NEAR(y, 5369196.703, 0.0005);
  // Negative longitudes take 360 added whatever the mode.
  SetLongitudes0To360(true);
  double x2 = 0, y2 = 0;
  LatLongToEqualArea(x2, y2, 57.5, -2.25);
  EXPECT_EQ(x2, x);
  double lat = 0, lon = 0;
  EqualAreaToLatLong(lat, lon, x, y);
  EXPECT_NEAR(lat, 57.5, 1e-9);
  EXPECT_NEAR(lon, 357.75, 1e-9);
}

TEST_F(Mercator, MercatorOfTheExample) {
  double x = 0, y = 0;
  LatLongToMerc(x, y, 57.5, -2.25);
  EXPECT_NEAR(y, 7848289.694, 0.0005);
  EXPECT_NEAR(x, -2.25 / 180.0 * 20000000.001, 0.0005);
  double lat = 0, lon = 0;
  MercToLatLong(lat, lon, x, y);
  EXPECT_NEAR(lat, 57.5, 1e-9);
  EXPECT_NEAR(lon, -2.25, 1e-9);
}

TEST_F(Mercator, NormaliseLongitudeByMode) {
  struct Case {
    bool mode360;
    double in, out;
  };
  // The signed range keeps +180 as it is, while 190 wraps to 190 - 360 = -170.
  const Case cases[] = {{false, 190, -170}, {false, 180, 180}, {false, -10, -10},
                        {true, -10, 350},   {true, 190, 190},  {true, 0, 0}};
  for (const Case& c : cases) {
    SetLongitudes0To360(c.mode360);
    EXPECT_EQ(NormaliseLongitude(c.in), c.out) << c.mode360 << " " << c.in;
  }
}

TEST_F(Mercator, EqualAreaAndMercatorAgree) {
  const double lats[] = {-70, -12.5, 0, 33.3, 57.5, 80};
  const double lons[] = {-170, -2.25, 0, 45, 179};
  for (double lat : lats)
    for (double lon : lons) {
      double ex = 0, ey = 0, mx = 0, my = 0, cx = 0, cy = 0;
      LatLongToEqualArea(ex, ey, lat, lon);
      LatLongToMerc(mx, my, lat, lon);
      EqualAreaToMerc(cx, cy, ex, ey);
      // West longitudes come back west of Greenwich outside the 0 .. 360 mode.
      EXPECT_NEAR(cx, mx, 1e-6) << lat << " " << lon;
      EXPECT_NEAR(cy, my, 1e-6) << lat << " " << lon;
      double bx = 0, by = 0;
      MercToEqualArea(bx, by, mx, my);
      EXPECT_NEAR(by, ey, 1e-6);
    }
  SetLongitudes0To360(true);
  double ex = 0, ey = 0, cx = 0, cy = 0;
  LatLongToEqualArea(ex, ey, 10, -2.25);
  EqualAreaToMerc(cx, cy, ex, ey);
  // In the 0 .. 360 mode x passes through unchanged: -2.25 is held as 357.75 on both sides.
  EXPECT_EQ(cx, ex);
}

TEST_F(Mercator, BeyondThePolesIsAPole) {
  // The cell-key range reaches past the sphere: no NaN there.
  double lat = 0, lon = 0;
  // y = 10000000 is larger than R (about 6366198), so y / R is about 1.57, outside the domain of
  // an arc sine; the result is held at the pole.
  EqualAreaToLatLong(lat, lon, 1000, 10000000);
  EXPECT_EQ(lat, 90);
}

TEST_F(Mercator, NmeaText) {
  struct Case {
    bool isLat;
    double v;
    const char* text;
  };
  // Degrees take three digits for latitudes too, followed by minutes with three decimals: 0.82483
  // * 60 = 49.490. Longitude 357.75 is turned into 360 - 357.75 = 2.25 west, which is 002 degrees
  // 15.000 minutes.
  const Case cases[] = {
      {true, 41.82483, "04149.490,N"}, {true, -41.82483, "04149.490,S"}, {false, 357.75, "00215.000,W"},
      {false, 5.5, "00530.000,E"},     {false, -179.5, "17930.000,W"},
      {true, 41.9999999, "04200.000,N"},  // minutes round up to the next degree
  };
  for (const Case& c : cases) {
    std::string t;
    DegreesToNmeaText(c.isLat, t, c.v);
    EXPECT_EQ(t, c.text) << c.v;
  }
}

TEST_F(Mercator, MapWindowPixels) {
  // 800 pixels over 20 degrees make 40 pixels a degree, so longitude 5 is (5 + 10) * 40 = 600. Row
  // 0 is the north edge and rows grow southwards.
  TMerc m(800, -10, 10, 50, 60, 600);
  EXPECT_EQ(m.LatToPixelY(60), 0);
  EXPECT_NEAR(m.LatToPixelY(50), 600, 1);
  EXPECT_EQ(m.LongToPixelX(-10), 0);
  EXPECT_EQ(m.LongToPixelX(0), 400);
  EXPECT_EQ(m.LongToPixelX(5), 600);
  EXPECT_DOUBLE_EQ(m.PixelXToLong(400), 0);
  // Rows are whole pixels of about 10 / 600 = 0.017 degrees, hence the wide tolerance.
  EXPECT_NEAR(m.PixelYToLat(m.LatToPixelY(55.0)), 55.0, 0.02);
  // Mercator rows: the middle latitude lies below the middle row.
  EXPECT_GT(m.LatToPixelY(55.0), 300);

  double mx = 0, my = 0, ex = 0, ey = 0;
  m.PixelToMerc(0, 0, mx, my);
  LatLongToMerc(ex, ey, 60, -10);
  EXPECT_NEAR(mx, ex, 1e-6);
  EXPECT_NEAR(my, ey, 1e-6);
  m.PixelToMerc(800, 600, mx, my);
  LatLongToMerc(ex, ey, 50, 10);
  EXPECT_NEAR(mx, ex, 1e-6);
  EXPECT_NEAR(my, ey, 1e-6);

  // A new view size keeps the bounds: 400 pixels over 20 degrees put longitude 0 at 200.
  m.SetViewSize(400, 300);
  EXPECT_EQ(m.LongToPixelX(0), 200);
  m.SetBounds(0, 20, 40, 60);
  double w, e, s, n;
  m.GetBounds(w, e, s, n);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(e, 20);
  EXPECT_EQ(s, 40);
  EXPECT_EQ(n, 60);
  EXPECT_EQ(m.LongToPixelX(10), 200);
  // Goes back to the constructor's bounds but keeps the later view size, so longitude 0 is at 200
  // and not at 400.
  m.ResetBounds();
  m.GetBounds(w, e, s, n);
  EXPECT_EQ(w, -10);
  EXPECT_EQ(e, 10);
  EXPECT_EQ(m.LongToPixelX(0), 200);
  // Far beyond the window: a clamped pixel, not undefined behaviour.
  EXPECT_EQ(m.LatToPixelY(-90), INT_MAX);
}

TEST_F(Mercator, MapWindowAcrossTheEndOfTheLongitudeRange) {
  TMerc m(800, 170, 190, 50, 60, 600);
  m.SetBounds(170, 190, 50, 60);  // east becomes -170
  double w, e, s, n;
  m.GetBounds(w, e, s, n);
  EXPECT_EQ(e, -170);
  EXPECT_EQ(m.LongToPixelX(170), 0);
  EXPECT_EQ(m.LongToPixelX(180), 400);
  // With east below west the offset is taken round the end of the range: -175 is 185, and (185 -
  // 170) * 40 = 600.
  EXPECT_EQ(m.LongToPixelX(-175), 600);
  EXPECT_DOUBLE_EQ(m.PixelXToLong(600), -175);
}

}  // namespace
