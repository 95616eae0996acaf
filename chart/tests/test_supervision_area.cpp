// The supervision area on its own: built with a context and a recording of
// what it asks of the rest of the window, on a plain tool row, with a real
// ship record and navigation block in shared memory and real settings files
// in a temporary prefix.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "chart/SupervisionArea.h"
#include "chart/tests/AreaTestApp.h"
#include "controls/KVXLED.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/DateTime.h"
#include "foundation/KVXSharedMemory.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/ShipData.h"
#include "platform/testsupport/TempPrefix.h"
#include "store/BitmapHDS.h"

using namespace hx;
using namespace hx::chart;

namespace {

// What the area asked of the rest of the window, in order.
class RecordingNeeds : public TSupervisionArea::TNeeds {
 public:
  explicit RecordingNeeds(TChartContext& ctx) : ctx_(ctx) {}
  std::vector<std::string> calls;
  TNavRecord requested{};

  void RescaleToCamera() override {
    calls.push_back("rescale");
  }
  void UpdateSearchSector() override { calls.push_back("search sector"); }
  void ShowTideReadout() override { calls.push_back("tide"); }
  void StopFollowingBoat() override { calls.push_back("stop following"); }
  void ShowRequestedPosition(const TNavRecord& nav) override {
    calls.push_back("position fields");
    requested = nav;
  }
  void GotoPositionFields() override { calls.push_back("goto"); }
  void StartDatabaseBackup() override { calls.push_back("backup"); }
  void RecolourCheckBoxes() override { calls.push_back("recolour"); }

  int Count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

 private:
  TChartContext& ctx_;
};

class SupervisionArea : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    ConfigRecord.DataPath = prefix.path() + "/data";
    std::filesystem::create_directories(ConfigRecord.DataPath);
    ASSERT_TRUE(writer.CreateDataBlock());
    ASSERT_TRUE(writer.InitDataBlock());
    previousPrompts = SetPrompts(&prompts);
    row = new QHBoxLayout(&bar);
    ctx.Window = &bar;
    ctx.Settings = &settings;
    ctx.Ship = &ship;
    ctx.HeightSource = &heights;
    area = std::make_unique<TSupervisionArea>(ctx, needs, row);
    ctx.Clock.LocalNow = [this] { return clock; };
    area->RunBackupReminder = [this](const std::string& text) {
      reminders.push_back(text);
      if (reminderThrows) throw std::runtime_error("reminder window failed");
      return reminderAnswer;
    };
  }
  void TearDown() override {
    area.reset();
    SetPrompts(previousPrompts);
  }

  bool app_ = (hx_chart_testing::EnsureWidgetsApp(), true);  // before the widgets below
  hx::testing::TempPrefix prefix;
  hx::testing::ScriptedPrompts prompts;
  IPrompts* previousPrompts = nullptr;
  TShipData writer;  // the logging service's side of the ship record
  TShipData ship;    // the chart's
  TKVTBitmapHDS heights{16};
  THalvorixRecord settings{};
  QWidget bar;
  QBoxLayout* row = nullptr;
  TChartContext ctx;
  RecordingNeeds needs{ctx};
  std::unique_ptr<TSupervisionArea> area;

  double clock = EncodeDate(2026, 12, 17) + 0.5;
  std::vector<std::string> reminders;
  int reminderAnswer = mrIgnore;
  bool reminderThrows = false;
};

TEST_F(SupervisionArea, BuildsItsControlsOnTheToolRowInOrder) {
  ASSERT_EQ(row->count(), 7);
  const std::vector<QWidget*> order = {area->RecordDataBox(), area->GPSLamp(),      area->DepthLamp(),   area->RHLamp(),
                                       area->FirebirdLamp(),   area->WakrelLamp(), area->VardeLogLamp()};
  for (int i = 0; i < row->count(); ++i) EXPECT_EQ(row->itemAt(i)->widget(), order[size_t(i)]) << i;
  EXPECT_TRUE(area->RecordDataBox()->isChecked());
  EXPECT_EQ(area->SystemTimer()->interval(), 600000);
  EXPECT_EQ(area->OneSecondTimer()->interval(), 1000);
  EXPECT_FALSE(area->SystemTimer()->isActive());
}

// Due only when today is more than the setting's days after "LastBackup";
// whatever happens, the ten-minute timer runs again afterwards.
TEST_F(SupervisionArea, BackupReminderShowsOnlyWhenDueAndTheTimerIsRearmed) {
  const double last = EncodeDate(2026, 12, 1);
  struct Case {
    int32_t days;
    double after;  // days after the last backup, with a time of day
    bool armed;
    bool throws;
    bool shown;
    const char* text;
  } cases[] = {
      {0, 400.5, true, false, false, ""},  // reminders off
      {7, 7.9, true, false, false, ""},
      {7, 8.0, true, false, true, "It has been 8 days since your last backup. Do you wish to backup now?"},
      {7, 8.0, false, false, false, ""},  // disarmed, and the last reminder is not a day old
      {2, 30.2, true, false, true, "It has been 30 days since your last backup. Do you wish to backup now?"},
      {2, 30.2, true, true, true, "It has been 30 days since your last backup. Do you wish to backup now?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.days) + " days, " + std::to_string(c.after) + (c.throws ? ", failing" : ""));
    WriteAllUsersSetting("LastBackup", "d", last);
    settings.BackupReminder = c.days;
    clock = last + c.after;
    area->SetBackupReminderArmed(c.armed);
    area->SetLastBackupReminder(clock - 0.5);
    reminderThrows = c.throws;
    reminders.clear();
    area->tmrSystemTimer();
    EXPECT_TRUE(area->SystemTimer()->isActive());
    ASSERT_EQ(reminders.size(), c.shown ? 1u : 0u);
    if (c.shown) {
      EXPECT_EQ(reminders[0], c.text);
      EXPECT_FALSE(area->BackupReminderArmed());
      EXPECT_DOUBLE_EQ(area->LastBackupReminder(), clock);
    }
  }
  EXPECT_EQ(needs.Count("backup"), 0);  // never answered Yes
}

TEST_F(SupervisionArea, BackupReminderComesBackADayLaterAndYesStartsTheBackup) {
  settings.BackupReminder = 7;
  WriteAllUsersSetting("LastBackup", "d", EncodeDate(2026, 11, 1));
  area->SetBackupReminderArmed(true);
  const double first = EncodeDate(2026, 12, 17) + 0.4;
  for (double later : {0.0, 10.0 / 1440, 0.5, 0.99}) {
    clock = first + later;
    area->tmrSystemTimer();
  }
  EXPECT_EQ(reminders.size(), 1u);
  reminderAnswer = mrYes;
  clock = first + 1.01;
  area->tmrSystemTimer();
  EXPECT_EQ(reminders.size(), 2u);
  EXPECT_EQ(needs.Count("backup"), 1);
}

TEST_F(SupervisionArea, MissingLastBackupIsWrittenAsTodayAndNothingIsDue) {
  settings.BackupReminder = 3;
  area->SetBackupReminderArmed(true);
  clock = EncodeDate(2026, 12, 17) + 0.75;
  area->tmrSystemTimer();
  EXPECT_TRUE(reminders.empty());
  SettingValue v;
  ReadAllUsersSetting("LastBackup", "d", SettingValue(), false, v);
  EXPECT_DOUBLE_EQ(AsFloat(v), EncodeDate(2026, 12, 17));
}

// The logging service's level must belong to the run mode of the context's
// settings; otherwise one question per run, whatever the answer.
TEST_F(SupervisionArea, ServiceLevelQuestionFollowsTheRunMode) {
  struct Case {
    bool inshore;
    int32_t level;
    bool asked;
  } cases[] = {{true, 0, false},  {true, 15, false}, {true, 9, true},
               {false, 0, false}, {false, 9, false}, {false, 15, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.inshore) + "/" + std::to_string(c.level));
    settings.InshoreMode = c.inshore ? 1 : 0;
    area->SetAskServiceLevel(true);
    prompts.questions.clear();
    ASSERT_TRUE(writer.SetChannelValue(103, c.level));
    area->CheckServiceLevel();
    area->CheckServiceLevel();
    ASSERT_EQ(prompts.questions.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(prompts.questions[0],
                c.inshore ? "Warning! Vardelog running in Deepsea mode. Do you wish to restart Vardelog in Inshore mode?"
                          : "Warning! Vardelog running in Inshore mode. Do you wish to restart Vardelog in Deepsea mode?");
    }
    EXPECT_EQ(area->AskServiceLevel(), !c.asked);
  }
}

// The GPS and sounder lamps follow the status word; a repeated status
// changes no hint, so the frame loop's half-second updates repaint nothing.
TEST_F(SupervisionArea, LampsFollowTheDataStatus) {
  struct HintChanges : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::ToolTipChange) ++count;
      return false;
    }
  } gpsHints;
  area->GPSLamp()->installEventFilter(&gpsHints);
  struct Step {
    int16_t status;
    bool notFollowing;
    double depth;
    bool gpsOn, depthOn;
    const char* gps;
  } steps[] = {
      {0, false, 12, true, true, "Incoming Data Good."},
      {2, false, 12, false, true, " Position problem, usually no new position from GPS. "},
      {4, false, 12, false, false, ""},
      // Good data again: the GPS lamp waits for a fresh start or the view that
      // does not follow the boat.
      {0, false, 12, false, true, "Incoming Data Good."},
      {0, true, 0, true, true, "Incoming GPS status only available in follow boat mode."},
  };
  area->ShowInitialDataStatus(0);
  EXPECT_TRUE(area->GPSLamp()->GetStatus());
  for (const Step& s : steps) {
    SCOPED_TRACE(s.status);
    area->UpdateDataStatus(s.status, s.notFollowing, false, s.depth);
    const int changes = gpsHints.count;
    area->UpdateDataStatus(s.status, s.notFollowing, false, s.depth);
    EXPECT_EQ(gpsHints.count, changes);
    EXPECT_EQ(area->GPSLamp()->GetStatus(), s.gpsOn);
    EXPECT_EQ(area->DepthLamp()->GetStatus(), s.depthOn);
    EXPECT_EQ(area->GPSLamp()->toolTip().toStdString(), s.gps);
  }
  // The fix checks colour the GPS lamp: blue without data or after a jump.
  using F = TSupervisionArea::TFixCheck;
  area->ShowFixCheck(F::NoData);
  EXPECT_EQ(area->GPSLamp()->ColorOn(), 16711680u);
  EXPECT_TRUE(area->GPSLamp()->GetStatus());
  EXPECT_EQ(area->GPSLamp()->toolTip().toStdString(), "No valid NMEA data detected");
  area->ShowFixCheck(F::Accepted);
  EXPECT_EQ(area->GPSLamp()->ColorOn(), 65280u);
  EXPECT_EQ(area->GPSLamp()->toolTip().toStdString(), "Incoming GPS data good");
  area->ShowFixCheck(F::Jumped);
  EXPECT_EQ(area->GPSLamp()->ColorOn(), 16711680u);
  area->ShowFixCheck(F::Forced);
  EXPECT_EQ(area->GPSLamp()->ColorOn(), 65280u);
  // Roughness and hardness: invalid, missing or good.
  area->ShowRHStatus(false, true);
  EXPECT_TRUE(area->RHLamp()->GetStatus());
  area->ShowRHStatus(true, true);
  EXPECT_FALSE(area->RHLamp()->GetStatus());
  EXPECT_EQ(area->RHLamp()->toolTip().toStdString(), "Invalid roughness or hardness data");
  area->ResetRHStatus();
  EXPECT_TRUE(area->RHLamp()->GetStatus());
  area->ShowRHStatus(false, false);
  EXPECT_FALSE(area->RHLamp()->GetStatus());
  EXPECT_EQ(area->RHLamp()->toolTip().toStdString(), "missing roughness hardness data");
}

// "Record Data" is the ship record's logging switch in both directions.
TEST_F(SupervisionArea, RecordDataAndTheShipRecordsLoggingSwitch) {
  area->RecordDataBox()->click();
  EXPECT_TRUE(writer.IsLoggingSuspended());
  EXPECT_FALSE(area->RecordDataOn());
  EXPECT_EQ(needs.Count("recolour"), 1);
  area->RecordDataBox()->click();
  EXPECT_FALSE(writer.IsLoggingSuspended());
  // The switch set by the logging service: the box follows and writes it back.
  ASSERT_TRUE(writer.SetChannelValue(16, 1));
  area->SyncRecordData(true);
  EXPECT_FALSE(area->RecordDataBox()->isChecked());
  EXPECT_TRUE(writer.IsLoggingSuspended());
  EXPECT_EQ(needs.Count("recolour"), 3);
  area->SyncRecordData(true);  // no change, nothing written or recoloured
  EXPECT_EQ(needs.Count("recolour"), 3);
  area->SyncRecordData(false);
  EXPECT_TRUE(area->RecordDataOn());
  EXPECT_FALSE(writer.IsLoggingSuspended());
}

// The one-second work: nothing while the height source loads; then the view
// position out, a go-to request in (following stops, the fields take it,
// the request is cleared, the view goes there), the rescale that a zoom
// asked for, the search sector, and every twentieth tick the checks.
TEST_F(SupervisionArea, OneSecondWorkInItsOrder) {
  TKVXSharedMemory block;
  block.SetName(kNavBlockName);
  block.SetSize(kNavBlockSize);
  ASSERT_TRUE(block.CreateMapping(false));
  ctx.State.FViewLatitude = 37.8;
  ctx.State.FViewLongitude = -122.4;

  heights.LoaderState = 1;
  area->tmrOneSecTimer();
  EXPECT_TRUE(needs.calls.empty());
  heights.LoaderState = 2;

  area->tmrOneSecTimer();
  EXPECT_EQ(needs.calls, std::vector<std::string>{"search sector"});
  TNavRecord r{};
  ASSERT_TRUE(ship.ReadNavBlock(r));
  EXPECT_DOUBLE_EQ(r.Latitude, 37.8);
  EXPECT_DOUBLE_EQ(r.Longitude, -122.4);

  auto* n = static_cast<TNavRecord*>(block.MapView());
  ASSERT_NE(n, nullptr);
  ASSERT_TRUE(block.Lock());
  n->GotoRequest = 1;
  n->LatDegrees = 57;
  n->LatMinutes = 12.5;
  block.Unlock();
  block.UnmapView(n);
  ctx.Requests.Raise(TFrameRequest::Rescale);
  needs.calls.clear();
  area->tmrOneSecTimer();
  EXPECT_EQ(needs.calls,
            (std::vector<std::string>{"stop following", "position fields", "goto", "rescale", "search sector"}));
  EXPECT_EQ(+needs.requested.LatDegrees, 57);
  EXPECT_DOUBLE_EQ(+needs.requested.LatMinutes, 12.5);
  ASSERT_TRUE(ship.ReadNavBlock(r));
  EXPECT_EQ(+r.GotoRequest, 0);

  // The twentieth tick checks services, logger and tide; so does a click on
  // the logger's lamp.
  needs.calls.clear();
  const int64_t checks = area->ServiceChecks();
  for (int i = 0; i < 17; ++i) area->tmrOneSecTimer();
  EXPECT_EQ(needs.Count("tide"), 0);
  area->tmrOneSecTimer();
  EXPECT_EQ(needs.Count("tide"), 1);
  EXPECT_EQ(area->ServiceChecks(), checks + 1);
  EXPECT_EQ(area->SecondsCounter(), 0);
  EXPECT_FALSE(area->VardeLogLamp()->GetStatus());  // no logging service here
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(area->WakrelLamp(), &release);
  EXPECT_EQ(area->ServiceChecks(), checks + 2);
  EXPECT_EQ(needs.Count("tide"), 2);
}

// Showing the window starts both timers and takes the record's switch.
TEST_F(SupervisionArea, StartRunsTheTimersAndTheFirstChecks) {
  ASSERT_TRUE(writer.SetChannelValue(16, 1));
  area->StartSupervision();
  EXPECT_TRUE(area->SystemTimer()->isActive());
  EXPECT_TRUE(area->OneSecondTimer()->isActive());
  EXPECT_EQ(area->ServiceChecks(), 1);
  EXPECT_FALSE(area->RecordDataOn());
  EXPECT_EQ(needs.Count("tide"), 1);
}

}  // namespace
