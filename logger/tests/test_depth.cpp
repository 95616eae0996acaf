// Depth sentences, the acceptance window, the validation ring, rough-sea
// averaging and the two sounder sources.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "logger/tests/LoggerTestSupport.h"
#include "logger/tools/SimTracks.h"

namespace {

using namespace hx;
using hx::testing::CoreTest;
using hx::testing::Nmea;

class Depth : public CoreTest {
 protected:
  // Fills only the metres field, with two decimals, so one call is one raw SD depth.
  void Dbt(double metres) {
    char b[64];
    std::snprintf(b, sizeof b, "SDDBT,,f,%.2f,M,,F", metres);
    FeedN(b);
  }
};

struct DepthCase {
  std::function<void(LoggerSettings&)> setup;
  std::string sentence;
  float expected;  // NaN: not published
  bool bit3;
};

TEST_F(Depth, SentencesUnitsAndOffsets) {
  auto sentence = [](const char* talker, const char* s) {
    return [=](LoggerSettings& st) {
      st.cbxSndTalker = ItemIndex(items::SndTalker, talker);
      st.cbxDepth = ItemIndex(items::Depth, s);
    };
  };
  const float kNone = std::numeric_limits<float>::quiet_NaN();
  // An empty metres field falls through to feet and then fathoms: 100 ft gives 30.48 m, 10 fathoms
  // give 18.288 m. DPT adds its own offset, with edtDepthOffset on top: 12.3 + 0.5 + 1.2 = 14.0. A
  // sentence from another talker or with no depth in it leaves the bit clear, while 0, abc and
  // 30000 are rejected, which sets it.
  const DepthCase cases[] = {
      {sentence("SD", "DBT"), Nmea("SDDBT,40.0,f,12.2,M,6.6,F"), 12.2f, false},
      {sentence("SD", "DBT"), Nmea("SDDBT,100,f,,M,,F"), 30.48f, false},
      {sentence("SD", "DBT"), Nmea("SDDBT,,f,,M,10,F"), 18.288f, false},
      {sentence("SD", "DBT"), Nmea("SDDBT,,f,,M,,F"), kNone, false},  // nothing to decode
      {sentence("SD", "DBT"), Nmea("IIDBT,,f,12.2,M,,F"), kNone, false},
      {sentence("II", "DBT"), Nmea("IIDBT,,f,12.2,M,,F"), 12.2f, false},
      {sentence("SD", "DPT"), Nmea("SDDPT,12.3,0.5"), 12.8f, false},
      {[](LoggerSettings& s) {
         s.cbxDepth = ItemIndex(items::Depth, "DPT");
         s.edtDepthOffset = 1.2;
       },
       Nmea("SDDPT,12.3,0.5"), 14.0f, false},
      {[](LoggerSettings& s) {
         s.cbxDepth = ItemIndex(items::Depth, "DPT");
         s.edtDepthOffset = 1.2;
       },
       "$SDDPT,12.3,0.5", 14.0f, false},
      {sentence("SD", "DBS"), Nmea("SDDBS,10,f,3.5,M,2,F"), 3.5f, false},
      {sentence("SD", "DBS"), Nmea("SDDBS,10,f,30,feet,2,F"), 9.144f, false},
      {sentence("SD", "DBK"), Nmea("SDDBK,,,7.5,M,,"), 7.5f, false},
      {sentence("Seascan", "PSAP"), Nmea("PSAP,1,01,3,55.2,M"), 55.2f, false},
      {sentence("Seascan", "PSAP"), Nmea("PSAP,1,02,3,10,F"), 18.288f, false},
      {sentence("Seascan", "PSAP"), Nmea("PSAP,1,03,3,55.2,M"), kNone, true},
      {sentence("SD", "DBT"), Nmea("SDDBT,,f,0,M,,F"), kNone, true},
      {sentence("SD", "DBT"), Nmea("SDDBT,,f,abc,M,,F"), kNone, true},
      {sentence("SD", "DBT"), Nmea("SDDBT,,f,30000,M,,F"), kNone, true},
      {[](LoggerSettings& s) {
         s.chkForceDepth = true;
         s.edtDepth = "300";
       },
       Nmea("SDDBT,,f,12,M,,F"), 300.f, false},
  };
  for (const auto& c : cases) {
    // One test body runs the cases, so the fixture is rebuilt by hand. Defaults are put back
    // before SetUp, and the case's own setup follows it.
    TearDown();
    settings_ = LoggerSettings();
    SetUp();
    c.setup(settings_);
    // No case publishes -1, so an untouched record can be told from a published depth.
    rec_->Depth = -1;
    Feed(c.sentence);
    if (std::isnan(c.expected)) EXPECT_EQ(+rec_->Depth, -1) << c.sentence;
    else EXPECT_NEAR(rec_->Depth, c.expected, 1e-4) << c.sentence;
    EXPECT_EQ(Bit1(3), c.bit3) << c.sentence;
  }
}

TEST_F(Depth, InvalidSeascanRecordShowsInvalidRec) {
  settings_.cbxSndTalker = ItemIndex(items::SndTalker, "Seascan");
  FeedN("PSAP,1,07,3,55.2,M");
  EXPECT_TRUE(Bit1(3));
  EXPECT_EQ(Text(LoggerText::lblLastDepth), "Invalid rec");
  EXPECT_EQ(Text(LoggerText::txtDepth), "Invalid rec");
}

// 12 is 4 + 8, bits 2 and 3 together. A blank depth sets both and leaves the sentence unhandled;
// the next good depth must clear both, or the old warning would stay.
TEST_F(Depth, EmptyDepthSetsBothBitsAndIsNotHandled) {
  core_->FilterDepth(" ", "M", "0");
  EXPECT_EQ(core_->Status1() & 12, 12);
  EXPECT_EQ(Text(LoggerText::txtDepth), "No depth");
  EXPECT_FALSE(core_->SentenceHandled());
  core_->FilterDepth("12.5", "M", "0");
  EXPECT_EQ(core_->Status1() & 12, 0);
  EXPECT_EQ(Text(LoggerText::lblLastDepth), "12.50");
  EXPECT_EQ(Text(LoggerText::txtOffset), "0");
  EXPECT_TRUE(core_->DepthReceived());
}

TEST_F(Depth, OldSounderPrefix) {
  Feed(Nmea("SDDBT,,f,12.3,M,,F", "U$"));
  EXPECT_EQ(+rec_->Depth, 0);
  settings_.chkOldJRC = true;
  Feed(Nmea("SDDBT,,f,12.3,M,,F", "U$"));
  EXPECT_FLOAT_EQ(rec_->Depth, 12.3f);
}

TEST_F(Depth, AcceptanceWindowIsStrictAndComparedBeforeTheOffset) {
  settings_.edtDepthOver = 10;
  settings_.edtDepthUnder = 600;
  settings_.edtDepthOffset = 5;
  ApplyDepthAcceptance(settings_);
  core_->FilterDepth("10", "M", "0");
  EXPECT_TRUE(Bit1(3) || core_->Status1() & 8);
  EXPECT_EQ(Text(LoggerText::txtDepth), "10.00");  // raw value shown
  // 598 lies under the limit of 600 and is accepted, although 598 + 5 = 603 is published above it.
  // 10 and 600 sit on the limits and are rejected.
  core_->FilterDepth("598", "M", "0");
  EXPECT_FLOAT_EQ(rec_->Depth, 603.f);
  EXPECT_EQ(Text(LoggerText::txtDepth), "603.00");
  core_->FilterDepth("600", "M", "0");
  EXPECT_TRUE(core_->Status1() & 8);
}

TEST_F(Depth, ValidationRingRejectsAndRestarts) {
  // Five depths fill the ring at a level near 100, after which 160 is too far off. The record
  // keeps 99.5 while the display shows the rejected 160.
  for (double d : {100.0, 101.0, 99.0, 100.5, 99.5}) Dbt(d);
  EXPECT_FLOAT_EQ(rec_->Depth, 99.5f);
  for (int i = 1; i <= 10; ++i) {
    Dbt(160);
    EXPECT_FLOAT_EQ(rec_->Depth, 99.5f) << i;
    EXPECT_TRUE(Bit1(3)) << i;
    EXPECT_EQ(Text(LoggerText::txtDepth), "160.00");
  }
  // Without the restart a real change of depth would be refused for good. The tenth rejection
  // empties the ring, so the next 160 is taken unchecked.
  EXPECT_EQ(core_->depthRejects, 0);  // restarted after the tenth
  Dbt(160);
  EXPECT_FLOAT_EQ(rec_->Depth, 160.f);
  EXPECT_FALSE(Bit1(3));
  // The ring fills again from the new level; 100 is now far off once full.
  for (int i = 0; i < 4; ++i) Dbt(161);
  Dbt(100);
  EXPECT_FLOAT_EQ(rec_->Depth, 161.f);
}

TEST_F(Depth, AcceptedDepthResetsTheRejectionCount) {
  for (double d : {100.0, 100.0, 100.0, 100.0, 100.0}) Dbt(d);
  // Nine rejections stop one short of the restart. The accepted 100 clears the count, so the next
  // 200 is number 1 and not number 10.
  for (int i = 0; i < 9; ++i) Dbt(200);
  Dbt(100);
  EXPECT_EQ(core_->depthRejects, 0);
  Dbt(200);
  EXPECT_EQ(core_->depthRejects, 1);
}

TEST_F(Depth, WindowDisabledAcceptsEverythingInTheAcceptanceWindow) {
  settings_.chkDepthWindow = false;
  for (double d : {100.0, 100.0, 100.0, 100.0, 100.0, 500.0}) Dbt(d);
  EXPECT_FLOAT_EQ(rec_->Depth, 500.f);
}

TEST_F(Depth, DepthLastOneMeansNoValidationNorAveraging) {
  // One depth gives nothing to compare with or average over, so 900 goes through as it is even
  // with RoughSeas on.
  settings_.edtDepthLast = 1;
  settings_.RoughSeas = true;
  for (double d : {10.0, 11.0, 12.0, 900.0}) Dbt(d);
  EXPECT_FLOAT_EQ(rec_->Depth, 900.f);
}

TEST_F(Depth, RoughSeaAveraging) {
  settings_.RoughSeas = true;
  // Averages the last three once there are three: (10 + 11 + 12) / 3 = 11, then (11 + 12 + 13) / 3
  // = 12. The first two depths are published as they come.
  settings_.edtRoughMode = 3;
  Dbt(10);
  EXPECT_FLOAT_EQ(rec_->Depth, 10.f);
  Dbt(11);
  EXPECT_FLOAT_EQ(rec_->Depth, 11.f);
  Dbt(12);
  EXPECT_FLOAT_EQ(rec_->Depth, 11.f);
  Dbt(13);
  EXPECT_FLOAT_EQ(rec_->Depth, 12.f);
}

TEST_F(Depth, SwitchByDepth) {
  settings_.chkSwitchDepth = true;
  settings_.cbxSndTalker2 = ItemIndex(items::SndTalker2, "II");
  settings_.chkDepthWindow = false;
  // The primary's own deep reading hands over to the secondary, and a shallower one from the
  // secondary hands back. After that 3100 from II is ignored and 3200 stays.
  Dbt(3500);
  EXPECT_FALSE(core_->PrimaryDepthActive());
  EXPECT_FALSE(view_.primarySource);
  EXPECT_EQ(core_->ActiveSounderTalker(), "II");
  FeedN("IIDBT,,f,3200,M,,F");
  EXPECT_TRUE(core_->PrimaryDepthActive());
  // the primary's sentences count again, the secondary's do not
  FeedN("IIDBT,,f,3100,M,,F");
  EXPECT_FLOAT_EQ(rec_->Depth, 3200.f);
  Dbt(3000);
  EXPECT_FLOAT_EQ(rec_->Depth, 3000.f);
}

TEST_F(Depth, SecondaryNoneFallsBackToPrimary) {
  settings_.cbxSndTalker2 = ItemIndex(items::SndTalker2, "None");
  // Asking for the secondary has no effect while it is None, by selection or by swap. With GP set
  // the swap toggles.
  core_->SelectDepthSource(false);
  EXPECT_TRUE(core_->PrimaryDepthActive());
  core_->SwapDepthSource();
  EXPECT_TRUE(core_->PrimaryDepthActive());
  settings_.cbxSndTalker2 = ItemIndex(items::SndTalker2, "GP");
  core_->SwapDepthSource();
  EXPECT_FALSE(core_->PrimaryDepthActive());
  core_->SwapDepthSource();
  EXPECT_TRUE(core_->PrimaryDepthActive());
}

TEST_F(Depth, CarModeUsesTheGgaAltitude) {
  settings_.chkCarMode = true;
  settings_.chkForceDepth = true;  // never applies to the altitude
  // With RMC as position source the GGA gives only its altitude, 545.4, and the latitude stays 0.
  settings_.cbxPosSource = ItemIndex(items::PosSource, "RMC");
  FeedN("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
  EXPECT_FLOAT_EQ(rec_->Depth, 545.4f);
  EXPECT_EQ(+rec_->Latitude, 0);
  settings_.chkForceNeg = true;
  FeedN("GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,546.0,M,46.9,M,,");
  EXPECT_FLOAT_EQ(rec_->Depth, -546.f);
  EXPECT_EQ(Text(LoggerText::txtDepth), "546.00");
}

// The depth published last belongs where the boat was when it came: a
// position more than 100 m from there (a jump, or a receiver back after a
// gap) marks it invalid until the next depth, which is taken as it is (the
// depths before the jump say nothing of the seabed there).
TEST_F(Depth, APositionFarFromWhereTheDepthCameMarksItInvalidUntilTheNext) {
  auto rmc = [this](double east) {
    double lat = 0, lon = 0;
    hx::simtracks::FromLocal(east, 0, 60.0, 5.0, lat, lon);
    char b[128];
    // %07.4f pads the minutes to two digits before the point, as the NMEA form needs: 0.05 minutes
    // prints as 00.0500.
    std::snprintf(b, sizeof b, "GPRMC,120000.00,A,60%07.4f,N,005%07.4f,E,5.0,90.0,010625,1.0,E", (lat - 60) * 60,
                  (lon - 5) * 60);
    FeedN(b);
  };
  // The steps run on one core and build on each other, so their order matters. Distances count
  // from where the last depth came: 90 m is within 100, 150 m is not. The depth of 90 arrives at
  // 153 m and moves that point there, so the receiver's return at 553 m is a jump of 400 m.
  struct Step {
    const char* what;
    std::function<void()> feed;
    bool invalid;
  } steps[] = {
      {"a position", [&] { rmc(0); }, false},
      {"its depths", [&] { for (int i = 0; i < 5; ++i) Dbt(20); }, false},
      {"50 m on", [&] { rmc(50); }, false},
      {"90 m from where the depth came", [&] { rmc(90); }, false},
      {"150 m from there", [&] { rmc(150); }, true},
      {"still no new depth", [&] { rmc(153); }, true},
      {"a depth far off the old ones", [&] { Dbt(90); }, false},
      {"depths while the receiver is silent", [&] { Dbt(91); Dbt(92); }, false},
      {"the receiver back 400 m on", [&] { rmc(553); }, true},
      {"the next depth", [&] { Dbt(93); }, false},
  };
  for (const Step& st : steps) {
    st.feed();
    EXPECT_EQ(Bit1(3), st.invalid) << st.what;
  }
  EXPECT_FLOAT_EQ(rec_->Depth, 93.f);
}

}  // namespace
