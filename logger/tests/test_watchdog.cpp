// The data watchdog on an injected clock: values age out after their limits
// (strictly), status bits are raised and published, fields are cleared, the
// depth source alternates while no depth arrives, settings are saved.
#include <gtest/gtest.h>

#include <filesystem>

#include "logger/Watchdog.h"
#include "logger/tests/LoggerTestSupport.h"
#include "platform/IniFile.h"

namespace {

using namespace hx;
using hx::testing::CoreTest;
using hx::testing::Nmea;
using LT = LoggerText;

class Panel : public WatchdogPanel {
 public:
  void ShowWaiting(bool w) override { waiting = w; }
  void ShowDBLogging(bool a) override { dbLogging = a; }
  void ComputeTide() override { ++tideComputations; }
  bool TideAdjustmentOn() const override { return tideOn; }
  void ReadSharedSettings() override { ++sharedReads; }
  int waiting = -1;
  int dbLogging = -1;
  int tideComputations = 0;
  int sharedReads = 0;
  bool tideOn = false;
};

class Watchdog : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    settings_.cbxPosSource = ItemIndex(items::PosSource, "GGA");
    settings_.cbxSOG = ItemIndex(items::SOG, "VTG");
    settings_.cbxCOG = ItemIndex(items::Heading, "VTG");
    dog_ = std::make_unique<DataWatchdog>(*core_, panel_);
  }
  void FeedAll() {
    FeedN("GPGGA,120000,4130.0000,S,17430.0000,E,1,8,1.0,0,M,,M,,");
    FeedN("GPZDA,120000.00,01,06,2025,00,00");
    FeedN("SDDBT,,f,42.5,M,,F");
    FeedN("GPVTG,90.0,T,,M,5.0,N,9.3,K");
  }
  Panel panel_;
  std::unique_ptr<DataWatchdog> dog_;
};

TEST_F(Watchdog, FirstTickAfterStartWaitsAndWarnsOfDateTime) {
  dog_->Tick();
  EXPECT_EQ(panel_.waiting, 1);
  EXPECT_EQ(Text(LT::lblLastStatus), "waiting...");
  EXPECT_TRUE(Bit1(0));  // no GPS date and time yet
  EXPECT_TRUE(core_->PCTimeFlag());
  EXPECT_EQ(Text(LT::lblLastFlag), "F1:" + std::to_string(core_->Status1()) + " F2:" + std::to_string(core_->Status2()));
  EXPECT_EQ(panel_.tideComputations, 1);  // no tide published yet
  dog_->tidePublishedOnce = true;
  dog_->Tick();
  EXPECT_EQ(panel_.tideComputations, 1);
}

TEST_F(Watchdog, VesselValuesAgeOutStrictlyAfterFifteenSeconds) {
  FeedAll();
  ASSERT_EQ(Text(LT::txtDepth), "42.50");
  ASSERT_FALSE(Bit1(2));
  ASSERT_NEAR(rec_->Depth, 42.5f, 1e-4);

  clock_.AdvanceSeconds(10);  // exactly at the line limit: still processing
  dog_->Tick();
  EXPECT_EQ(panel_.waiting, 0);
  EXPECT_EQ(Text(LT::lblLastStatus), "Data incoming");

  clock_.AdvanceSeconds(5);  // exactly at the 15 s limit: still fresh
  dog_->Tick();
  EXPECT_EQ(panel_.waiting, 1);
  EXPECT_EQ(Text(LT::lblLastStatus), "waiting...");
  EXPECT_EQ(Text(LT::txtDepth), "42.50");
  EXPECT_FALSE(Bit1(2));
  EXPECT_FALSE(Bit1(1));
  EXPECT_FALSE(Bit1(0));

  clock_.AdvanceSeconds(0.01);
  dog_->Tick();
  EXPECT_EQ(Text(LT::txtDepth), "");
  EXPECT_EQ(Text(LT::txtLat), "");
  EXPECT_EQ(Text(LT::txtDate), "");
  EXPECT_TRUE(Bit1(0));
  EXPECT_TRUE(Bit1(1));
  EXPECT_TRUE(Bit1(2));
  EXPECT_FALSE(core_->DepthReceived());
  EXPECT_EQ(+rec_->Depth, 0.0f);
  EXPECT_EQ(Text(LT::txtSOG), "5.0") << "motion values live 30 s";

  clock_.AdvanceSeconds(15);
  dog_->Tick();
  EXPECT_EQ(Text(LT::txtSOG), "");
  EXPECT_EQ(Text(LT::txtCOG), "");

  // A sentence brings "Processing" back at the next tick.
  FeedN("SDDBT,,f,40.0,M,,F");
  dog_->Tick();
  EXPECT_EQ(panel_.waiting, 0);
  EXPECT_FALSE(Bit1(2));
  EXPECT_NEAR(rec_->Depth, 40.0f, 1e-4);
}

TEST_F(Watchdog, SetupModeClearsThePositionWarning) {
  settings_.chkSetupMode = true;
  clock_.AdvanceSeconds(16);
  dog_->Tick();
  EXPECT_FALSE(Bit1(1));
  settings_.chkSetupMode = false;
  dog_->Tick();
  EXPECT_TRUE(Bit1(1));
}

TEST_F(Watchdog, DepthSourceAlternatesWhileNoDepthArrives) {
  settings_.cbxSndTalker2 = ItemIndex(items::SndTalker2, "II");
  settings_.cbxDepth2 = ItemIndex(items::Depth2, "DBT");
  clock_.AdvanceSeconds(16);
  std::vector<bool> seen;
  for (int i = 0; i < 4; ++i) {
    dog_->Tick();
    seen.push_back(core_->PrimaryDepthActive());
  }
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true}));
  // Without a secondary talker the primary source stays.
  settings_.cbxSndTalker2 = ItemIndex(items::SndTalker2, "None");
  dog_->Tick();
  dog_->Tick();
  EXPECT_TRUE(core_->PrimaryDepthActive());
}

TEST_F(Watchdog, NetAndSeabedValuesAgeOutAfterThirtySeconds) {
  view_.SetText(LT::txtNetDepth, "120");
  view_.SetText(LT::txtNetHeight, "20");
  view_.SetText(LT::edtRough, "3");
  rec_->Roughness = 500;
  rec_->Hardness = 600;
  core_->NetFlags().depth = true;
  clock_.AdvanceSeconds(30);
  dog_->Tick();
  EXPECT_EQ(Text(LT::txtNetDepth), "120");
  EXPECT_FALSE(Bit2(5));
  clock_.AdvanceSeconds(1);
  dog_->Tick();
  EXPECT_EQ(Text(LT::txtNetDepth), "");
  EXPECT_EQ(Text(LT::txtNetHeight), "");
  EXPECT_FALSE(core_->NetFlags().depth);
  EXPECT_TRUE(Bit2(1));
  EXPECT_TRUE(Bit2(4));
  EXPECT_TRUE(Bit2(5));
  // Seabed input "Disabled": left alone.
  EXPECT_FALSE(Bit2(2));
  EXPECT_EQ(Text(LT::edtRough), "3");
  EXPECT_EQ(+rec_->Roughness, 500);

  settings_.cbxRoughnessBrand = ItemIndex(items::RoughnessBrand, "Seascan");
  dog_->Tick();
  EXPECT_TRUE(Bit2(2));
  EXPECT_EQ(Text(LT::edtRough), "");
  EXPECT_EQ(+rec_->Roughness, 0);
  EXPECT_EQ(+rec_->Hardness, 0);
}

TEST_F(Watchdog, TalkersLoggingWordAndSettingsSave) {
  FeedAll();
  dog_->Tick();
  EXPECT_EQ(Text(LT::lblTalkers), "$GPGGA, $GPVTG, $GPZDA, $SDDBT, ");
  dog_->Tick();
  EXPECT_EQ(Text(LT::lblTalkers), "");

  EXPECT_EQ(panel_.dbLogging, 1);
  rec_->LoggingDisabled = 1;
  dog_->Tick();
  EXPECT_EQ(panel_.dbLogging, 0);

  settings_.edtDepthWithin = 77;
  core_->MarkSettingsChanged();
  dog_->Tick();
  EXPECT_FALSE(core_->SettingsChanged());
  EXPECT_EQ(IniFile(LoggerSettingsFile::DefaultPath()).Read("Filtering", "DepthWithIn").value_or(""), "77");
}

TEST_F(Watchdog, FirstTickAfterAPlaybackStartRereadsSharedSettings) {
  dog_->tidePublishedOnce = true;
  dog_->simulationStartMark = 1;
  panel_.tideOn = true;
  dog_->Tick();
  EXPECT_EQ(dog_->simulationStartMark, 2);
  EXPECT_EQ(panel_.sharedReads, 1);
  EXPECT_EQ(panel_.tideComputations, 1);
  dog_->Tick();
  EXPECT_EQ(panel_.sharedReads, 1);
}

}  // namespace
