// Position texts, UTM, distances, micro-degrees and destination points.
#include <gtest/gtest.h>

#include <geodesic.h>

#include <cmath>
#include <string>

#include "foundation/LLFunctions.h"
#include "foundation/Mercator.h"

namespace {

using namespace hx;

// The longitude range is a global setting. It is reset on both sides of each test, so a test that
// switches it cannot affect the next one. The UTM zone and error state are also kept between
// calls, but are not reset here.
class LL : public ::testing::Test {
 protected:
  void SetUp() override { SetLongitudes0To360(false); }
  void TearDown() override { SetLongitudes0To360(false); }
};

// A minus sign on either part makes the whole result negative: 2 and -15 give -2.25, not 1.75.
// This lets 0 degrees with -30 minutes stand for -0.5, since an integer zero has no sign of its
// own.
TEST_F(LL, DegreesAndMinutes) {
  struct Case {
    double deg, min, out;
  };
  const Case cases[] = {{57, 30, 57.5}, {-57, 30, -57.5}, {0, -30, -0.5}, {0, 30, 0.5}, {2, -15, -2.25}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(DegMinToDegrees(c.deg, c.min), c.out) << c.deg << " " << c.min;

  std::string d, f;
  // The second text holds the decimals without a point. Trailing zeros are dropped, at most eight
  // digits are shown here, and a whole degree gives "0" instead of an empty text.
  DegMinToDecimalParts(57, 30, d, f);
  EXPECT_EQ(d, "57");
  EXPECT_EQ(f, "5");
  DegMinToDecimalParts(57, 20, d, f);
  EXPECT_EQ(f, "33333333");
  DegMinToDecimalParts(3, 0, d, f);
  EXPECT_EQ(d, "3");
  EXPECT_EQ(f, "0");
}

// The limits themselves are refused: 90 and 180 give the error texts just as 91 does. A longitude
// above 180 is folded first, so 357.75 reads as 2.25 west. In the last row the minutes would round
// to 60.0000 and have to carry over into 13 degrees.
TEST_F(LL, LatLongTexts) {
  struct Case {
    bool isLat;
    double v;
    const char* text;
    const char* display;
  };
  const Case cases[] = {
      {true, 57.5, "N 57 30.0000", "57\u00BA 30.000'N"},
      {true, -57.5, "S 57 30.0000", "57\u00BA 30.000'S"},
      {false, -2.25, "W 2 15.0000", "2\u00BA 15.000'W"},
      {false, 357.75, "W 2 15.0000", "2\u00BA 15.000'W"},
      {true, 0, "N 0 00.0000", "0\u00BA 00.000'N"},
      {true, 91, "N/A", "Bad Pos"},
      {true, 90, "N/A", "Bad Pos"},
      {false, 180, "N/A", "Bad Pos"},
      {true, 12.999999999, "N 13 00.0000", "13\u00BA 00.000'N"},
  };
  for (const Case& c : cases) {
    std::string t, dt;
    LatLongToText(c.isLat, t, c.v);
    LatLongToDisplayText(c.isLat, dt, c.v);
    EXPECT_EQ(t, c.text) << c.v;
    EXPECT_EQ(dt, c.display) << c.v;
  }
}

// The two functions round minutes differently. For 57.999999 the minutes are 59.99994: the text
// has two decimals and carries to 58 and 0.00, while the numeric form keeps four and stays at 57
// and 59.9999.
TEST_F(LL, DegMinTextsAndValues) {
  struct Case {
    bool isSigned;
    double v;
    const char* deg;
    const char* min;
    int degrees;
    double minutes;
  };
  const Case cases[] = {
      {true, -57.5, "-57", "30.00", -57, 30.0},
      {false, -57.5, "57", "30.00", 57, 30.0},
      {true, 57.123456, "57", "7.41", 57, 7.4074},
      {true, -0.5, "0", "-30.00", 0, -30.0},     // the minutes carry the sign
      {true, 57.9999999, "58", "0.00", 58, 0.0},  // 6 decimals first
      {true, 57.999999, "58", "0.00", 57, 59.9999},
  };
  for (const Case& c : cases) {
    std::string d, m;
    DegreesToDegMinText(c.isSigned, d, m, c.v);
    EXPECT_EQ(d, c.deg) << c.v;
    EXPECT_EQ(m, c.min) << c.v;
    std::int32_t deg = 0;
    double min = 0;
    DegreesToDegMin(c.isSigned, deg, min, c.v);
    EXPECT_EQ(deg, c.degrees) << c.v;
    EXPECT_DOUBLE_EQ(min, c.minutes) << c.v;
    // Without the sign the original value cannot be rebuilt, so only signed rows are converted
    // back. Four decimals of a minute are under 1e-6 degrees, well inside the tolerance.
    if (c.isSigned) {
      EXPECT_NEAR(DegMinToDegrees(deg, min), c.v, 1e-5) << c.v;
    }
  }
}

// The first argument selects the result: false for easting, true for northing. Each conversion
// also leaves its zone behind, which GetUtmZone and GetUtmZoneText report, so those calls have to
// follow the conversion they belong to.
TEST_F(LL, UtmFromLatLong) {
  std::string e, n;
  // Zone 0 takes the zone from the longitude: -2.25 lies in zone 30.
  LatLongToUtmText(false, 0, e, 57.5, -2.25);
  EXPECT_EQ(GetUtmZone(), 30);
  LatLongToUtmText(true, 0, n, 57.5, -2.25);
  // Reference values from the Krueger series of the transverse Mercator.
  EXPECT_NEAR(std::stod(e), 544947.60, 0.011);
  // The text carries two decimals, so the tolerance is one unit in the last place plus a little
  // slack.
  EXPECT_NEAR(std::stod(n), 6373293.93, 0.011);
  std::string z;
  GetUtmZoneText(z);
  EXPECT_EQ(z, "30 V");

  // On the central meridian the easting is 500 km; on the equator the
  // northing is 0, or 10000 km in the southern setting.
  LatLongToUtmText(false, 30, e, 10, -3);
  EXPECT_EQ(e, "500000.00");
  LatLongToUtmText(true, 30, n, 0, -3);
  EXPECT_EQ(n, "0.00");
  // No hemisphere is passed. The negative latitude alone has to bring in the 10000 km offset:
  // 10000000 less about 3752526.66 gives the value below.
  LatLongToUtmText(true, 56, n, -33.9, 151.2);
  EXPECT_NEAR(std::stod(n), 6247473.34, 0.011);
  LatLongToUtmText(false, 56, e, -33.9, 151.2);
  EXPECT_NEAR(std::stod(e), 333568.94, 0.011);
  GetUtmZoneText(z);
  EXPECT_EQ(z, "56 H");
}

// 357.75 is the same meridian as -2.25 and has to give the same zone and easting. Zones are six
// degrees wide counting from 180 west, so 179.5 falls in the last one, 60.
TEST_F(LL, UtmZoneOfLongitudesAbove180) {
  std::string e;
  LatLongToUtmText(false, 0, e, 57.5, 357.75);
  EXPECT_EQ(GetUtmZone(), 30);
  EXPECT_NEAR(std::stod(e), 544947.60, 0.011);
  LatLongToUtmText(false, 0, e, 60, 179.5);
  EXPECT_EQ(GetUtmZone(), 60);
  EXPECT_NEAR(std::stod(e), 639422.09, 0.011);
}

// Latitudes beyond the lettered bands take the nearest letter: 83 still gives X and -85 still
// gives C. The equator separates M from N.
TEST_F(LL, UtmBandLetters) {
  struct Case {
    double lat;
    const char* text;
  };
  const Case cases[] = {{75, "31 X"}, {83, "31 X"}, {-79, "31 C"}, {-85, "31 C"}, {1, "31 N"}, {-1, "31 M"}};
  for (const Case& c : cases) {
    std::string e, z;
    // Called for the zone and band it leaves behind; the easting is not checked. Longitude 3.5
    // lies in zone 31.
    LatLongToUtmText(false, 0, e, c.lat, 3.5);
    GetUtmZoneText(z);
    EXPECT_EQ(z, c.text) << c.lat;
  }
}

TEST_F(LL, UtmBackToDegrees) {
  std::string lat, lon;
  // The first flag asks for latitude, the second marks the southern hemisphere, and northing comes
  // before easting. The result is signed degrees with four decimals and no hemisphere letter.
  UtmToDegreesText(true, false, 30, 6373293.9346, 544947.5979, lat);
  UtmToDegreesText(false, false, 30, 6373293.9346, 544947.5979, lon);
  EXPECT_EQ(lat, "57.5000");
  EXPECT_EQ(lon, "-2.2500");
  UtmToDegreesText(true, true, 56, 6247473.3369, 333568.9410, lat);
  EXPECT_EQ(lat, "-33.9000");
}

TEST_F(LL, UtmSetUpFailureIsKeptAndPrinted) {
  ::testing::internal::CaptureStdout();
  // UTM has zones 1 to 60, so 99 cannot be set up. The message goes to standard output, which is
  // why the output is captured around this call.
  InitUtmProjection(99, false);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(GetUtmErrorNumber(), 0);
  EXPECT_FALSE(GetUtmErrorText().empty());
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(out.rfind("error by init !", 0), 0u) << out;
  EXPECT_NE(out.find(GetUtmErrorText()), std::string::npos);
  // With no projection the conversion fails, it does not crash.
  std::string lat;
  UtmToDegreesText(true, false, 99, 6373293.9, 544947.6, lat);
  EXPECT_EQ(lat.find("57."), std::string::npos);
  // A good zone clears the error.
  InitUtmProjection(30, false);
  // Setting up a valid zone also leaves a working projection for the tests that follow in the same
  // process.
  EXPECT_EQ(GetUtmErrorNumber(), 0);
}

// The flags choose latitude or longitude, then UTM or degrees. The last boolean adds the axis
// prefix, as in "N_", to UTM text; the degree text shows no prefix even when it is set.
TEST_F(LL, PositionTexts) {
  std::string t;
  PositionToText(true, true, 30, 57.5, -2.25, true, t);
  EXPECT_EQ(t, "N_6373293.93");
  PositionToText(false, true, 30, 57.5, -2.25, false, t);
  EXPECT_EQ(t, "544947.60");
  PositionToText(false, false, 30, 57.5, -2.25, true, t);
  EXPECT_EQ(t, "2\u00BA 15.000'W");
}

// Oracle: the geodesic inverse problem on WGS 84.
void GeodInverse(double lat1, double lon1, double lat2, double lon2, double& s, double& azi) {
  geod_geodesic g;
  geod_init(&g, 6378137, 1 / 298.257223563);
  double azi2 = 0;
  geod_inverse(&g, lat1, lon1, lat2, lon2, &s, &azi, &azi2);
  // geod_inverse reports azimuths from -180 to 180, while the bearings under test run from 0 to
  // 360.
  if (azi < 0) azi += 360;
}

// Signed difference the short way round. For 359.9 and 0.1 the remainder is 359.8, which becomes
// -0.2. fmod keeps the sign of its argument, so both corrections are needed.
double AngleDiff(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

TEST_F(LL, DistanceAndBearingAgainstGeodesics) {
  struct Case {
    double lat1, lon1, lat2, lon2;
  };
  // The first four rows cover the four quadrants from one starting point, which exposes a bearing
  // worked out in the wrong quadrant.
  const Case cases[] = {
      {57.5, -2.25, 57.6, -2.1},    {57.5, -2.25, 57.6, -2.4},   {57.5, -2.25, 57.4, -2.4},
      {57.5, -2.25, 57.4, -2.1},    {-33.9, 151.2, -34.2, 151.5}, {0.1, -0.1, -0.1, 0.1},
      {60, 179.9, 60.05, -179.95},  // across 180, north-east
      {60, -179.9, 59.95, 179.95},  // across 180, south-west
      {-45, 179.99, -45.01, -179.99},  // across 180, south-east
      {70, 20, 70.3, 21},
  };
  for (const Case& c : cases) {
    // -1 is outside the range of bearings, so an output that was not written shows up.
    double bearing = -1, s = 0, azi = 0;
    const double d = DistanceAndBearing(bearing, c.lat1, c.lon1, c.lat2, c.lon2);
    GeodInverse(c.lat1, c.lon1, c.lat2, c.lon2, s, azi);
    // The routine is approximate, so it may differ from the geodesic by 0.2 percent in length and
    // half a degree in bearing.
    EXPECT_NEAR(d, s, s * 0.002) << c.lat1 << " " << c.lon1 << " -> " << c.lat2 << " " << c.lon2;
    EXPECT_NEAR(AngleDiff(bearing, azi), 0.0, 0.5) << c.lat1 << " " << c.lon1 << " -> " << c.lat2 << " " << c.lon2;
    EXPECT_DOUBLE_EQ(DistanceBetween(c.lat1, c.lon1, c.lat2, c.lon2), d);
  }
}

TEST_F(LL, DistanceEdgeCases) {
  double bearing = -1;
  // Two equal points have no direction; the result is fixed as distance 0 and bearing 0.
  EXPECT_EQ(DistanceAndBearing(bearing, 57.5, -2.25, 57.5, -2.25), 0);
  EXPECT_EQ(bearing, 0);
  // Along the equator and a meridian the asin arguments sit at 1: no NaN.
  for (double dLon : {0.001, 0.01, 0.3, 1.0, 7.7}) {
    const double d = DistanceAndBearing(bearing, 0, 10, 0, 10 + dLon);
    // 0.017453 is the shortened degree factor the routine works with. Using pi / 180 here would
    // differ by about 17 parts in a million and miss this tolerance.
    EXPECT_NEAR(d, 6378137.0 * dLon * 0.017453, 1e-6 * d + 1e-6) << dLon;
    EXPECT_EQ(bearing, 90);
    DistanceAndBearing(bearing, 0, 10 + dLon, 0, 10);
    EXPECT_EQ(bearing, 270);
  }
  EXPECT_GT(DistanceAndBearing(bearing, 57, 5, 58, 5), 110000);
  EXPECT_EQ(bearing, 0);
  DistanceAndBearing(bearing, 58, 5, 57, 5);
  EXPECT_EQ(bearing, 180);
}

// Short distances print in metres with one decimal, longer ones in the larger unit with two
// decimals and a thousands separator.
TEST_F(LL, DistanceTexts) {
  std::string t;
  NauticalDistanceText(t, 199.94);
  EXPECT_EQ(t, "199.9 m");
  NauticalDistanceText(t, 1852);
  EXPECT_EQ(t, "1.00 nm");
  NauticalDistanceText(t, 1852 * 1500.25);
  EXPECT_EQ(t, "1,500.25 nm");

  // Along the equator the distance is a x the longitude difference (with the
  // routine's factor for degrees).
  const double perDegree = 6378137.0 * 0.017453;
  DistanceText(true, t, 0, 0, 0, 999.9 / perDegree);
  EXPECT_EQ(t, "999.9 m");
  // Slightly above 1000 m, so that rounding in the division cannot drop the distance below the
  // change to kilometres.
  DistanceText(true, t, 0, 0, 0, 1000.0001 / perDegree);
  EXPECT_EQ(t, "1.00 km");
  DistanceText(true, t, 0, 0, 0, 1234567.0 / perDegree);
  EXPECT_EQ(t, "1,234.57 km");
  DistanceText(false, t, 0, 0, 0, 150.0 / perDegree);
  EXPECT_EQ(t, "150.0 m");
}

// Longitudes are stored from 0 to 360, latitudes with their sign: -2.25 becomes 357750000. The
// largest longitude, 360 million, fits well within 32 bits.
TEST_F(LL, MicroDegrees) {
  std::int32_t mlat = 0, mlon = 0;
  LatLongToMicro(mlat, mlon, 57.5, -2.25);
  EXPECT_EQ(mlat, 57500000);
  EXPECT_EQ(mlon, 357750000);
  // Rounded to the nearest, not cut off: 151200000.6 becomes 151200001.
  LatLongToMicro(mlat, mlon, -33.9000004, 151.2000006);
  EXPECT_EQ(mlat, -33900000);
  EXPECT_EQ(mlon, 151200001);
  EXPECT_EQ(DegreesToMicro(true, -0.5), 359500000);
  EXPECT_EQ(DegreesToMicro(false, -0.5), -500000);
  EXPECT_EQ(RoundMicroDegrees(-2.25), -2250000);
  EXPECT_EQ(RoundMicroDegrees(1.5 / 1000000.0 * 1.0), 2);  // 1.5 micro-degrees: halves to even
  EXPECT_EQ(RoundMicroDegrees(2.5 / 1000000.0), 2);
  // The flag folds values above 180 into the western half, so 270 becomes -90; 90 is left as it
  // is.
  EXPECT_DOUBLE_EQ(MicroToDegrees(270000000, true), -90);
  EXPECT_DOUBLE_EQ(MicroToDegrees(270000000, false), 270);
  EXPECT_DOUBLE_EQ(MicroToDegrees(90000000, true), 90);
  std::string t;
  // The flag means longitude here, the reverse of LatLongToText, where true means latitude.
  MicroToLatLongText(57500000, false, t);
  EXPECT_EQ(t, "N 57 30.0000");
  MicroToLatLongText(357750000, true, t);
  EXPECT_EQ(t, "W 2 15.0000");
}

// Compares each destination with the geodesic direct solution on the same ellipsoid, including
// paths over a pole, across 180 in both directions and of zero length.
TEST_F(LL, DestinationPointAgainstGeodesics) {
  struct Case {
    double lat1, lon1;
    int bearing;
    double distance;
  };
  const Case cases[] = {
      {57.5, -2.25, 45, 10000},     {0, 0, 90, 1000000},        {40.64, -73.78, 45, 10e6},
      {-33.9, 151.2, 270, 3e6},     {89.9, 10, 0, 50000},        // over the north pole
      {89.99, -120, 135, 20000},    {-89.5, 100, 200, 30000},    // near the south pole
      {60, 179.99, 90, 5000},       {10, 179.5, 80, 200000},     // across 180 eastwards
      {-60, -179.9, 260, 20000},    {0.5, -179.999, 270, 1000},  // across 180 westwards
      {0, 0, 0, 19000000},          {-45, 30, 359, 123456.789},  {70, 20, 180, 0},
  };
  geod_geodesic g;
  geod_init(&g, 6378137, 1 / 298.257223563);
  for (const Case& c : cases) {
    double lat = 0, lon = 0, elat = 0, elon = 0;
    // Zero means success. The results come before the starting point in the argument list, which
    // is easy to swap since all are doubles.
    ASSERT_EQ(DestinationPoint(c.bearing, lat, lon, c.lat1, c.lon1, c.distance), 0);
    geod_direct(&g, c.lat1, c.lon1, c.bearing, c.distance, &elat, &elon, nullptr);
    // Rounding to six decimals accounts for up to 5e-7 of the difference.
    EXPECT_NEAR(lat, elat, 1.1e-6) << c.lat1 << " " << c.lon1 << " " << c.bearing << " " << c.distance;
    // Near 180 the two results may lie on opposite sides of the line, so a plain subtraction could
    // be off by 360.
    EXPECT_NEAR(AngleDiff(lon, elon), 0, 1.1e-6) << c.lat1 << " " << c.lon1 << " " << c.bearing << " " << c.distance;
    // Rounded to 6 decimals.
    EXPECT_NEAR(lat * 1e6, std::round(lat * 1e6), 1e-6);
    EXPECT_NEAR(lon * 1e6, std::round(lon * 1e6), 1e-6);
    EXPECT_GE(lon, -180);
    EXPECT_LE(lon, 180);
  }
}

TEST_F(LL, DestinationPointFailureLeavesTheOutputs) {
  // Recognisable values that a failed call has to leave untouched, so a caller's earlier position
  // survives an invalid latitude or NaN.
  double lat = 1.5, lon = 2.5;
  EXPECT_NE(DestinationPoint(10, lat, lon, 95, 0, 1000), 0);
  EXPECT_NE(DestinationPoint(10, lat, lon, NAN, 0, 1000), 0);
  EXPECT_EQ(lat, 1.5);
  EXPECT_EQ(lon, 2.5);
}

TEST_F(LL, DestinationPointInTheLongitudeMode) {
  SetLongitudes0To360(true);
  double lat = 0, lon = 0;
  // At this latitude 5 km west is about 0.08 degrees, which crosses zero to about -0.07. In this
  // mode it has to come out as roughly 359.93.
  ASSERT_EQ(DestinationPoint(270, lat, lon, 57.5, 0.01, 5000), 0);
  EXPECT_GT(lon, 359.9);
}

}  // namespace
