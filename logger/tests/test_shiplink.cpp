// The writer operations the decoders rely on, as seen in the record.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/Settings.h"
#include "logger/tests/LoggerTestSupport.h"

namespace {

using namespace hx;
using hx::testing::CoreTest;

// Each test gets its own record and writer from CoreTest, calls the writer through ship_ and
// checks the effect by reading the shared memory view rec_ directly, so a wrong slot or length
// shows up even where the writer reports success.
class ShipLink : public CoreTest {};

TEST_F(ShipLink, ChannelsAndTexts) {
  const TShipRecord before = *rec_;
  // Channel 12 returns true yet leaves every byte of the record alone, so the return value does
  // not prove that anything was stored.
  EXPECT_TRUE(ship_->SetFloatChannel(12, 5.0));
  EXPECT_EQ(std::memcmp(&before, rec_, sizeof before), 0);
  ship_->SetFloatChannel(34, 1.5);
  ship_->SetFloatChannel(35, 2.5);
  EXPECT_FLOAT_EQ(rec_->NetValues.Ch34, 1.5f);
  EXPECT_FLOAT_EQ(rec_->NetValues.Ch35, 2.5f);
  // 60 characters go in and 39 come out, so longer names are cut and the field stays terminated.
  ship_->SetIntChannel(chStationName, 0, std::string(60, 'x'));
  EXPECT_EQ(std::string(rec_->StationName), std::string(39, 'x'));
  ship_->SetRHEnabled(true);
  int32_t v = -1;
  EXPECT_TRUE(ship_->GetChannelValue(chRHEnabled, v));
  EXPECT_EQ(v, 1);
}

TEST_F(ShipLink, SixthTargetIsDroppedUntilASlotIsFree) {
  // There are five slots for six targets; number 6 must overwrite none of them.
  for (int i = 1; i <= 6; ++i) ship_->AddTarget(i, 1, 1, 2, 3, 4, 5, 6);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(+rec_->Targets[k].Number, k + 1);
  // Clearing NewFlag is how a reader gives a slot back, and the next AddTarget takes it.
  rec_->Targets[2].NewFlag = 0;
  ship_->AddTarget(7, 1, 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(+rec_->Targets[2].Number, 7);
  EXPECT_EQ(+rec_->Targets[2].NewFlag, 1);
}

TEST_F(ShipLink, TideSettingsAccessors) {
  EXPECT_EQ(ReadStationRange(), 40000);
  EXPECT_EQ(ReadAllUsersInt("StationRange", 1, false), 40000);  // written back
  WriteStationRange(12000);
  EXPECT_EQ(ReadStationRange(), 12000);
  EXPECT_EQ(ReadUseTide(), 1);
  WriteUseTide(0);
  EXPECT_EQ(ReadUseTide(), 0);
}

TEST_F(ShipLink, MissingRecordLosesTheValueQuietly) {
  // Called by hand to take the fixture's record away before a second core is built. GoogleTest
  // calls TearDown again after the body, so it must stand being run twice.
  TearDown();
  ConfigRecord.DataPath = prefix_.path() + "/data";
  TShipData ship;
  LoggerSettings settings;
  TextLoggerView view;
  LoggerCore core(settings, ship, view, clock_);
  core.ProcessSentence(0, hx::testing::Nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"),
                       false, false);
  EXPECT_EQ(view.Ref(LoggerText::lblLastFlag), "F1:4 F2:0");
  EXPECT_FALSE(ship.IsConnected());
}

}  // namespace
