// Position filtering, date and time, and the PC-time fallback.
#include <gtest/gtest.h>

#include "logger/tests/LoggerTestSupport.h"

namespace {

using namespace hx;
using hx::testing::CoreTest;
using hx::testing::Nmea;

// Fixture with GLL as the position source. Gll builds fixes from small offsets in minutes; one
// minute of latitude is about 1852 m, so the tests can choose their distances.
class Position : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    settings_.cbxPosSource = ItemIndex(items::PosSource, "GLL");
  }
  // A GLL sentence at lat/lon given in minutes north of 60 N and east of 5 E.
  static std::string Gll(double latMin, double lonMin) {
    char lat[32], lon[32];
    // Width 7 with four decimals pads the minutes to two digits, so 1.81 becomes 6001.8100. This
    // works for minutes from 0 to below 60.
    std::snprintf(lat, sizeof lat, "60%07.4f", latMin);
    std::snprintf(lon, sizeof lon, "005%07.4f", lonMin);
    return Nmea(std::string("GPGLL,") + lat + ",N," + lon + ",E,120000,A");
  }
};

TEST_F(Position, GllIsPublishedWithSignsAndLabels) {
  FeedN("GPGLL,4109.137,S,17423.385,E,011944,A");
  // 4109.137 is 41 degrees and 9.137 minutes: 41 + 9.137 / 60 = 41.15228, negative for S. The
  // labels below keep the received digits and are not converted to decimal degrees.
  EXPECT_NEAR(rec_->Latitude, -41.15228, 5e-6);
  EXPECT_NEAR(rec_->Longitude, 174.38975, 5e-6);
  EXPECT_EQ(Text(LoggerText::lblLastLat), "-4109.137. S");
  EXPECT_EQ(Text(LoggerText::lblLastLong), "17423.385. E");
  EXPECT_EQ(Text(LoggerText::txtLat), "-4109.137. S");
  EXPECT_FALSE(Bit1(1));
  EXPECT_EQ(core_->FirstFix(), 1);
  EXPECT_TRUE(core_->SentenceHandled());
}

TEST_F(Position, WesternLongitudeInTheLastFieldBeforeTheChecksum) {
  // GLL without status: the hemisphere is the last field, followed by "*hh".
  FeedN("GPGLL,4109.137,N,00012.000,W");
  EXPECT_NEAR(rec_->Longitude, -0.2, 1e-12);
  EXPECT_NEAR(rec_->Latitude, 41.15228, 5e-6);
}

TEST_F(Position, GgaAndRmcSourcesAndTalkers) {
  settings_.cbxPosSource = ItemIndex(items::PosSource, "GGA");
  settings_.cbxPosTalker = ItemIndex(items::PosTalker, "IN");
  FeedN("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
  // Only talker IN is chosen, so the GP sentence is ignored and the record keeps its initial 0.
  EXPECT_EQ(+rec_->Latitude, 0);
  FeedN("INGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
  EXPECT_NEAR(rec_->Latitude, 48.1173, 1e-6);
  EXPECT_NEAR(rec_->Longitude, 11.516666666, 1e-6);
  settings_.cbxPosSource = ItemIndex(items::PosSource, "RMC");
  FeedN("INRMC,123520,A,4807.538,N,01131.000,E,022.4,084.4,230394,003.1,W");
  EXPECT_NEAR(rec_->Latitude, 48.125633333, 1e-6);
  FeedN("INGGA,123521,4808.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
  EXPECT_NEAR(rec_->Latitude, 48.125633333, 1e-6);  // GGA no longer the source
}

TEST_F(Position, SamePositionIsPublishedOnceAndStuckFromTheSeventh) {
  const std::string s = Gll(1.0, 1.0);
  for (int i = 1; i <= 8; ++i) {
    Feed(s);
    if (i == 1) {
      EXPECT_NE(+rec_->Latitude, 0);
      rec_->Latitude = 1;  // a republish would overwrite this
    }
    // Bit 1 of the first status word goes on at the seventh identical fix and stays on until the
    // position changes; a thousandth of a minute, about 2 m, is enough.
    EXPECT_EQ(Bit1(1), i >= 7) << i;
  }
  EXPECT_EQ(+rec_->Latitude, 1);
  Feed(Gll(1.001, 1.0));
  EXPECT_FALSE(Bit1(1));
  EXPECT_NE(+rec_->Latitude, 1);
}

TEST_F(Position, SetupModeClearsInsteadOfSetting) {
  settings_.chkSetupMode = true;
  // The bit is set by hand first, so the check can tell clearing from doing nothing.
  core_->SetStatus1Bit(1, true);
  FeedN("GPGLL,,,,,120000,A");
  EXPECT_FALSE(Bit1(1));
}

TEST_F(Position, JumpsOverOneKilometreAreRejectedFiveTimesInARow) {
  Feed(Gll(1.0, 1.0));
  const double lat0 = rec_->Latitude;
  for (int i = 1; i <= 5; ++i) {
    // 1.81 - 1.0 = 0.81 minutes, and 0.81 * 1852 m is about 1500 m, over the limit of one
    // kilometre. The old latitude stays published for five such fixes, and the sixth is believed.
    Feed(Gll(1.81, 1.0));  // 1.5 km north
    EXPECT_EQ(+rec_->Latitude, lat0) << i;
    EXPECT_TRUE(Bit1(1)) << i;
    EXPECT_EQ(core_->PositionJumps(), i);
  }
  Feed(Gll(1.81, 1.0));
  EXPECT_NEAR(rec_->Latitude, 60 + 1.81 / 60, 1e-9);
  EXPECT_FALSE(Bit1(1));
  EXPECT_EQ(core_->PositionJumps(), 0);
  // The accepted jump is the new reference.
  Feed(Gll(1.82, 1.0));
  EXPECT_NEAR(rec_->Latitude, 60 + 1.82 / 60, 1e-9);
}

// An ordinary fix between two glitches sets the jump count back to 0. If the count ran on, the
// sixth glitch would be published as a real position.
TEST_F(Position, IsolatedGlitchesNeverAddUpToAnAcceptedJump) {
  Feed(Gll(1.0, 1.0));
  for (int trip = 0; trip < 10; ++trip) {
    Feed(Gll(5.0, 1.0));  // a glitch 7 km away
    EXPECT_NEAR(rec_->Latitude, 60 + (1.0 + trip * 0.001) / 60, 1e-9) << trip;
    // Each ordinary fix moves by 0.001 minutes, so it is a new position and not a repeat.
    Feed(Gll(1.0 + (trip + 1) * 0.001, 1.0));  // ordinary fixes go on
  }
  EXPECT_EQ(core_->PositionJumps(), 0);
}

TEST_F(Position, DistanceCheckOff) {
  settings_.chkDistanceTravelled = false;
  Feed(Gll(1.0, 1.0));
  // A step of 29 minutes, more than 50 km, is taken at once when the check is off.
  Feed(Gll(30.0, 1.0));
  EXPECT_NEAR(rec_->Latitude, 60.5, 1e-9);
}

TEST_F(Position, OtherPortChangesNothing) {
  settings_.cbxFromPort = 2;  // "Com2"
  const TDateTime before = core_->Times().position;
  const uint16_t status = core_->Status1();
  // The clock moves on, so a receive time wrongly updated by the sentence from port 3 would differ
  // from the one saved before.
  clock_.AdvanceSeconds(20);
  Feed(Gll(1.0, 1.0), 3);
  EXPECT_EQ(+rec_->Latitude, 0);
  EXPECT_EQ(core_->Status1(), status);
  EXPECT_EQ(core_->Times().position, before);  // the watchdog still sees no GPS
  Feed(Gll(1.0, 1.0), 2);
  EXPECT_NE(+rec_->Latitude, 0);
  EXPECT_EQ(core_->Times().position, clock_.Now());
}

TEST_F(Position, GpsOffsetShiftsAlongTheHeadingOnlyWhileItIsCurrent) {
  settings_.edtGPSoffset = 10;
  Feed(Gll(1.0, 1.0));
  EXPECT_NEAR(rec_->Latitude, 60 + 1.0 / 60, 1e-9);  // no heading yet
  settings_.cbxHeading = ItemIndex(items::Heading, "GPHDT");
  FeedN("GPHDT,0.0,T");
  // The new fix is 0.1 minutes, about 185 m, from the last one and so well inside the jump limit.
  // With heading 0 the 10 m offset points north, which is why the latitude must come out larger.
  Feed(Gll(1.1, 1.0));
  const double moved = logger::DistanceBetween(60 + 1.1 / 60, 5 + 1.0 / 60, rec_->Latitude, rec_->Longitude);
  EXPECT_NEAR(moved, 10, 0.2);
  EXPECT_GT(+rec_->Latitude, 60 + 1.1 / 60);
}

TEST_F(Position, PcTimeIsPublishedWithTheNextPositionWhileTimeIsStale) {
  // Set by hand in place of waiting for the time to go stale. The year 2025 then comes from the
  // test clock, as GLL carries no date.
  core_->PCTimeFlag() = true;
  Feed(Gll(1.0, 1.0));
  EXPECT_EQ(+rec_->Year, 2025);
  EXPECT_EQ(Text(LoggerText::lblLastDateTime).substr(0, 3), "PC-");
}

TEST_F(Position, TideCorrectionLineWhenTheShownPositionChanges) {
  core_->tideCorrectionLogging = true;
  Feed(Gll(1.0, 1.0));
  Feed(Gll(1.0, 1.0));
  Feed(Gll(1.1, 1.0));
  // Three fixes but only two different positions, so the repeated one adds no line.
  EXPECT_EQ(core_->calls, (std::vector<std::string>{"TideLine", "TideLine"}));
}

TEST_F(Position, RecorderDistanceGate) {
  settings_.chkSimLog = true;
  settings_.cbxLogInterval = 2;  // every 10 metres
  Feed(Gll(1.0, 1.0));
  EXPECT_TRUE(core_->logDue);
  // Date values count in days, so 3.0 / 86400 is three seconds.
  EXPECT_NEAR(core_->logWindowEnd, clock_.Now() + 3.0 / 86400, 1e-9);
  core_->logDue = false;
  Feed(Gll(1.004, 1.0));  // 7 m
  EXPECT_FALSE(core_->logDue);
  // The distance is measured from the last logged fix, not the last received one. This step is
  // only about 7 m, but 0.008 minutes from the logged fix is about 15 m, over the 10 m interval.
  Feed(Gll(1.008, 1.0));  // 15 m from the logged one
  EXPECT_TRUE(core_->logDue);
}

class DateTimeTest : public CoreTest {};

TEST_F(DateTimeTest, ZdaPublishesDateTimeAndFixTime) {
  FeedN("GPZDA,123456.00,23,07,2015,00,00");
  EXPECT_EQ(+rec_->Year, 2015);
  EXPECT_EQ(+rec_->Month, 7);
  EXPECT_EQ(+rec_->Day, 23);
  EXPECT_EQ(+rec_->Hour, 12);
  EXPECT_EQ(+rec_->Minute, 34);
  EXPECT_EQ(+rec_->Second, 56);
  EXPECT_NEAR(rec_->FixDateTime, EncodeDate(2015, 7, 23) + EncodeTime(12, 34, 56, 0), 1e-9);
  EXPECT_NEAR(core_->GPSDateTime(), rec_->FixDateTime, 1e-9);
  EXPECT_EQ(Text(LoggerText::lblLastDateTime), "GP-23/07/15 12:34:56");
  EXPECT_EQ(Text(LoggerText::txtDate), "23/07/2015");
  EXPECT_EQ(Text(LoggerText::txtTime), "12:34:56");
  EXPECT_FALSE(core_->PCTimeFlag());
}

TEST_F(DateTimeTest, RmcDateWithTwoDigitYear) {
  settings_.cbxDateTime = ItemIndex(items::DateTimeSrc, "RMC");
  // The date field 230715 is day, month and two-digit year, giving 23 July 2015.
  FeedN("GPRMC,081500,A,4807.038,N,01131.000,E,022.4,084.4,230715,003.1,W");
  EXPECT_EQ(+rec_->Year, 2015);
  EXPECT_EQ(+rec_->Month, 7);
  EXPECT_EQ(+rec_->Day, 23);
  EXPECT_EQ(+rec_->Hour, 8);
  EXPECT_EQ(+rec_->Minute, 15);
  // ZDA is not the source now
  FeedN("GPZDA,123456.00,24,07,2016,00,00");
  EXPECT_EQ(+rec_->Year, 2015);
}

TEST_F(DateTimeTest, RepeatedTimeSetsBitZeroFromTheSeventh) {
  for (int i = 1; i <= 8; ++i) {
    FeedN("GPZDA,123456.00,23,07,2015,00,00");
    EXPECT_EQ(Bit1(0), i >= 7) << i;
  }
  FeedN("GPZDA,123457.00,23,07,2015,00,00");
  EXPECT_FALSE(Bit1(0));
}

TEST_F(DateTimeTest, BadDateFallsBackToPcUtc) {
  TimeZoneInfo z;
  z.state = TimeZoneInfo::Standard;
  // The bias is in minutes and is added to local time to get UTC: 12:00 - 60 minutes = 11:00.
  z.bias = -60;  // UTC+1
  clock_.SetZone(z);
  // Day 31 and month 2 are each in range on their own; only the combination is no real date.
  FeedN("GPZDA,123456.00,31,02,2015,00,00");
  // local 2025-06-01 12:00 is 11:00 UTC
  EXPECT_EQ(+rec_->Year, 2025);
  EXPECT_EQ(+rec_->Month, 6);
  EXPECT_EQ(+rec_->Day, 1);
  EXPECT_EQ(+rec_->Hour, 11);
  EXPECT_EQ(Text(LoggerText::lblLastDateTime), "PC-01/06/25 11:00:00");
  EXPECT_EQ(Text(LoggerText::txtDate), "PC-01-Jun-25");
  EXPECT_EQ(Text(LoggerText::txtTime), "PC-11:00:00 am");
}

TEST_F(DateTimeTest, BadTimeAndShortFields) {
  FeedN("GPZDA,1299,23,07,2015,00,00");  // minute 99, seconds missing
  EXPECT_EQ(Text(LoggerText::txtTime).substr(0, 3), "PC-");
  // The date in the sentence was good, but a bad time discards it too: year 2025 is the PC's, not
  // the 2015 that was sent.
  EXPECT_EQ(+rec_->Year, 2025);
  FeedN("GPZDA,,,,");
  EXPECT_EQ(Text(LoggerText::lblLastDateTime).substr(0, 3), "PC-");
}

TEST_F(DateTimeTest, ShipDataKeepsFixTimeForInvalidParts) {
  FeedN("GPZDA,123456.00,23,07,2015,00,00");
  const double fix = rec_->FixDateTime;
  // 31 February cannot be encoded as a date, so FixDateTime keeps its last good value, while the
  // separate day field takes the number as given.
  ship_->SetDateTime(0, 31, 2, 2015);
  EXPECT_EQ(+rec_->Day, 31);
  EXPECT_EQ(+rec_->FixDateTime, fix);
}

}  // namespace
