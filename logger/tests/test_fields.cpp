// Field splitting, checksums, number reading and the time and position
// routines.
#include <gtest/gtest.h>

#include <cmath>

#include "logger/LoggerCore.h"
#include "logger/LoggerText.h"
#include "logger/LoggerTime.h"
#include "logger/tests/LoggerTestSupport.h"

namespace {

using hx::NmeaFields;
using hx::SplitFields;
using hx::testing::Nmea;

struct SplitCase {
  const char* sentence;
  std::vector<std::string> expected;  // slots 0..n-1; the rest must be empty
};

TEST(SplitFields, Table) {
  // Blanks around a field are trimmed, and text from the star on is dropped. Missing trailing
  // fields read the same as empty ones.
  const SplitCase cases[] = {
      {"$GPGLL,4109.137,S,17423.385,E,011944,A", {"$GPGLL", "4109.137", "S", "17423.385", "E", "011944", "A"}},
      // the checksum is no part of the last field
      {"$GPGLL,4109.137,S,00012.000,W*4F", {"$GPGLL", "4109.137", "S", "00012.000", "W"}},
      {"$SDDPT,12.3,0.5*6B", {"$SDDPT", "12.3", "0.5"}},
      {"$SDDBT,12.3,f,,", {"$SDDBT", "12.3", "f", ""}},
      {"$SDDBT,12.3,f,,*00", {"$SDDBT", "12.3", "f", "", ""}},
      {"  $GPHDT , 90.0 ,T \r\n", {"$GPHDT", "90.0", "T"}},
      {"$GPGGA,,,", {"$GPGGA", "", "", ""}},
      {"U$SDDBT,,f,12.3,M,,F", {"U$SDDBT", "", "f", "12.3", "M", "", "F"}},
  };
  for (const auto& c : cases) {
    NmeaFields f;
    // Old text in every slot shows that SplitFields clears the ones the sentence does not reach; a
    // decoder would otherwise read values from an earlier line.
    f.fill("stale");
    SplitFields(c.sentence, f);
    for (size_t i = 0; i < f.size(); ++i) {
      const std::string want = i < c.expected.size() ? c.expected[i] : "";
      EXPECT_EQ(f[i], want) << c.sentence << " slot " << i;
    }
  }
}

TEST(SplitFields, TwentyCommasGiveFifteenFieldsAndSlot15StaysEmpty) {
  std::string s = "$XXABC";
  // Field i holds the text i, so slot 14 must read 14. The remaining numbers are dropped and not
  // pushed into slot 15.
  for (int i = 1; i <= 20; ++i) s += "," + std::to_string(i);
  NmeaFields f;
  f.fill("stale");
  SplitFields(s, f);
  EXPECT_EQ(f[0], "$XXABC");
  EXPECT_EQ(f[14], "14");
  EXPECT_EQ(f[15], "");
}

TEST(SplitFields, EarlierSentenceNeverLeaksIntoEmptyTrailingFields) {
  NmeaFields f;
  SplitFields("$SDDBT,40.0,f,12.2,M,6.6,F", f);
  SplitFields("$SDDBT,12.3,f,,", f);
  EXPECT_EQ(f[3], "");
  EXPECT_EQ(f[5], "");
}

struct SumCase {
  std::string sentence;
  bool ok;
};

TEST(ChecksumOK, Table) {
  const std::string gll = Nmea("GPGLL,4109.137,S,17423.385,E,011944,A");
  std::string lower = Nmea("GPHDT,90.0,T");
  // A sentence without a star passes, but once the star is there two matching hex digits are
  // required: none, one or ZZ fail. The $, U$, @ and ! starts are accepted alike. The fourth row
  // changes the last digit to get a wrong sum.
  const SumCase cases[] = {
      {gll, true},
      {gll + "\r\n", true},
      {"$GPGLL,4109.137,S,17423.385,E,011944,A", true},  // no checksum at all
      {gll.substr(0, gll.size() - 1) + (gll.back() == '0' ? "1" : "0"), false},
      {Nmea("SDDBT,,f,12.3,M,,F", "U$"), true},  // old sounders
      {Nmea("IIHFB,1,M,2,M", "@"), true},
      {Nmea("AIVDM,1,1,,A,13aG", "!"), true},
      {"$GPHDT,90.0,T*", false},
      {"$GPHDT,90.0,T*2", false},
      {"$GPHDT,90.0,T*ZZ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(hx::ChecksumOK(c.sentence), c.ok) << c.sentence;
}

TEST(ChecksumOK, LowerCaseHexFails) {
  // A heading sentence whose checksum has a hex letter in it.
  std::string s;
  // Lowering the case changes nothing when both digits are 0 to 9, so the loop looks for a
  // checksum with a letter in it.
  for (int n = 0; n < 100; ++n) {
    s = Nmea("GPHDT," + std::to_string(n) + ".0,T");
    std::string hex = s.substr(s.size() - 2);
    if (std::isalpha(static_cast<unsigned char>(hex[0])) || std::isalpha(static_cast<unsigned char>(hex[1]))) break;
  }
  std::string low = s;
  for (size_t i = low.size() - 2; i < low.size(); ++i) low[i] = static_cast<char>(std::tolower(low[i]));
  EXPECT_TRUE(hx::ChecksumOK(s));
  EXPECT_FALSE(hx::ChecksumOK(low));
}

TEST(Numbers, LenientReading) {
  using hx::logtext::NumberOrZero;
  // The whole text must be a number once blanks are trimmed: 1.2.3 and 12*4F give 0, not 1.2 or
  // 12. A comma is read as the decimal point.
  EXPECT_DOUBLE_EQ(NumberOrZero("12.5"), 12.5);
  EXPECT_DOUBLE_EQ(NumberOrZero(" -3,25 "), -3.25);
  EXPECT_DOUBLE_EQ(NumberOrZero("+4"), 4);
  EXPECT_DOUBLE_EQ(NumberOrZero("1e3"), 1000);
  EXPECT_DOUBLE_EQ(NumberOrZero("W"), 0);
  EXPECT_DOUBLE_EQ(NumberOrZero(""), 0);
  EXPECT_DOUBLE_EQ(NumberOrZero("inf"), 0);
  EXPECT_DOUBLE_EQ(NumberOrZero("1.2.3"), 0);
  EXPECT_DOUBLE_EQ(NumberOrZero("12*4F"), 0);
  EXPECT_EQ(hx::logtext::ShortestFloat(0.001), "0.001");
  EXPECT_EQ(hx::logtext::ShortestFloat(10), "10");
  EXPECT_EQ(hx::logtext::Fixed(14.0f, 2), "14.00");
  // An exact half rounds away from zero, and a negative value that rounds to nothing loses its
  // sign.
  EXPECT_EQ(hx::logtext::Fixed(0.125, 2), "0.13");
  EXPECT_EQ(hx::logtext::Fixed(-0.001, 2), "0.00");
}

// Case matters: f is feet (100 x 0.3048), F is fathoms (10 x 1.8288). M and K pass the number
// unchanged.
TEST(ToMetres, Units) {
  EXPECT_FLOAT_EQ(hx::ToMetres("f", 100), 30.48f);
  EXPECT_FLOAT_EQ(hx::ToMetres("F", 10), 18.288f);
  EXPECT_FLOAT_EQ(hx::ToMetres("M", 7), 7.f);
  EXPECT_FLOAT_EQ(hx::ToMetres("K", 7), 7.f);
}

TEST(NmeaToDegrees, Table) {
  using hx::logger::NmeaToDegrees;
  // The last two digits before the point start the minutes: 4109.137 is 41 + 9.137 / 60 =
  // 41.15228. The minus has to survive zero degrees, as in -00012.000, and a number without a
  // point gives 0.
  EXPECT_NEAR(NmeaToDegrees("-4109.137"), -41.15228, 5e-6);
  EXPECT_NEAR(NmeaToDegrees("17423.385"), 174.38975, 5e-6);
  EXPECT_NEAR(NmeaToDegrees("-00012.000"), -0.2, 1e-12);
  EXPECT_NEAR(NmeaToDegrees("-0012.5"), -12.5 / 60, 1e-12);
  EXPECT_EQ(NmeaToDegrees("4109"), 0);
  EXPECT_EQ(NmeaToDegrees("abc.d"), 0);
}

TEST(LoggerTime, RoundToDecimals) {
  using hx::logger::RoundToDecimals;
  EXPECT_DOUBLE_EQ(RoundToDecimals(2, 0.125), 0.13);
  EXPECT_DOUBLE_EQ(RoundToDecimals(2, -0.125), -0.13);
  EXPECT_DOUBLE_EQ(RoundToDecimals(2, 1.2349), 1.23);
  EXPECT_DOUBLE_EQ(RoundToDecimals(2, 1.235), 1.24);
  EXPECT_DOUBLE_EQ(RoundToDecimals(0, 2.5), 3);
}

TEST(LoggerTime, ZoneRoutines) {
  hx::ManualClock clock(45000.5);
  hx::TimeZoneInfo z;
  z.state = hx::TimeZoneInfo::Standard;
  // The bias is in minutes and is added to local time to get UTC: -720 / 1440 = -0.5 day.
  // daylightBias counts only in the Daylight state, giving -780 minutes; with Unknown the plain
  // bias is used.
  z.bias = -720;  // UTC+12
  z.daylightBias = -60;
  clock.SetZone(z);
  EXPECT_NEAR(hx::logger::GetUTCNow(clock), 45000.5 - 0.5, 1e-9);
  EXPECT_NEAR(hx::logger::LocalToUTC(100.0, clock), 99.5, 1e-9);
  EXPECT_DOUBLE_EQ(hx::logger::AddDaylightBias(123.25, clock), 123.25);
  z.state = hx::TimeZoneInfo::Daylight;
  clock.SetZone(z);
  EXPECT_NEAR(hx::logger::GetUTCOffset(clock), (-720 - 60) / 1440.0, 1e-12);
  EXPECT_NEAR(hx::logger::AddDaylightBias(123.25, clock), 123.25 - 60 / 1440.0, 1e-12);
  z.state = hx::TimeZoneInfo::Unknown;
  clock.SetZone(z);
  EXPECT_NEAR(hx::logger::GetUTCOffset(clock), -0.5, 1e-12);
}

TEST(LoggerTime, SystemZoneAgreesWithTheCLibrary) {
  // UTC now from the zone routines matches the C library's UTC.
  const double viaZone = hx::logger::GetUTCNow();
  const double utc = hx::NowUTC();
  // Two seconds in days, because the two clocks are read one after the other.
  EXPECT_NEAR(viaZone, utc, 2.0 / 86400);
}

TEST(LoggerPosition, NmeaTextAndDistances) {
  using hx::logger::LatLongToNmeaText;
  // Degrees are not padded (5.5 gives 530.0000), and the limits 90 and -180 give empty text. 350
  // is turned into 350 - 360 = -10, written as 1000.0000,W.
  EXPECT_EQ(LatLongToNmeaText(true, -41.5), "4130.0000,S");
  EXPECT_EQ(LatLongToNmeaText(false, 174.25), "17415.0000,E");
  EXPECT_EQ(LatLongToNmeaText(true, 5.5), "530.0000,N");
  EXPECT_EQ(LatLongToNmeaText(true, 90), "");
  EXPECT_EQ(LatLongToNmeaText(false, -180), "");
  EXPECT_EQ(LatLongToNmeaText(false, 350), "1000.0000,W");
  // The virtual simulator's start point: minutes from the double value.
  EXPECT_EQ(LatLongToNmeaText(true, -41.31), "4118.6000,S");
  EXPECT_EQ(LatLongToNmeaText(false, 174.31), "17418.6000,E");
  EXPECT_EQ(hx::logger::LatLongToText(true, -41.5), "S 41 30.0000");
  EXPECT_EQ(hx::logger::LatLongToText(true, 91), "N/A");

  EXPECT_EQ(hx::logger::DistanceBetween(60, 5, 60, 5), 0);
  // one minute of latitude at 60 N is 1856.9 m on WGS84
  EXPECT_NEAR(hx::logger::DistanceBetween(60, 5, 60 + 1.0 / 60, 5), 1856.9, 0.5);
  // a degree of longitude at the equator is 111319.5 m
  EXPECT_NEAR(hx::logger::DistanceBetween(0, 10, 0, 11), 111319.5, 0.5);
  double lat = 0, lon = 0;
  hx::logger::DestinationPoint(90, 60, 5, 1000, lat, lon);
  // Goes out 1000 m and measures back, so the two routines check each other.
  EXPECT_NEAR(hx::logger::DistanceBetween(60, 5, lat, lon), 1000, 0.2);
  EXPECT_NEAR(lat, 60, 1e-3);
  EXPECT_GT(lon, 5);
  // The longitude comes back rounded to six decimals, so rounding it again changes nothing.
  EXPECT_EQ(std::round(lon * 1e6) / 1e6, lon);
}

}  // namespace
