// The chart window's supervision on a real ship record, real settings files,
// a real embedded database and real services of the service manager.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>
#include <chrono>
#include <cstring>
#include <thread>

#include "ChartWindowFixture.h"
#include "controls/KVXLED.h"
#include "foundation/DateTime.h"
#include "foundation/KVXFunctions.h"
#include "foundation/KVXSharedMemory.h"
#include "foundation/Service.h"
#include "platform/Processes.h"
#include "platform/ServiceManager.h"
#include "platform/testsupport/TestPrograms.h"

namespace {

class ChartSupervisionTest : public ChartWindowTest {
 protected:
  void Start() {
    RunMode(true);
    Database();
    Fix(kLat, kLon, 12.5);
    Create();
    ASSERT_TRUE(window->GLCadencer1->isEnabled());
    window->SupervisionClock = [this] { return clock; };
    window->RunBackupReminder = [this](const std::string& text) {
      reminders.push_back(text);
      return int(reminderAnswer);
    };
    window->FServicePauseMs = 50;
    window->FServicePolls = 50;
    window->FServicePollMs = 100;
  }
  void TearDown() override {
    for (const auto& name : ListServices()) {
      try {
        if (auto st = ReadServiceStatus(name); st && st->Pid > 0 && ProcessIsAlive(st->Pid, st->StartTicks))
          ::kill(st->Pid, SIGKILL);
      } catch (...) {
      }
    }
    ChartWindowTest::TearDown();
  }
  void InstallLoggingService() {
    ServiceEntry e;
    e.Name = "VardeSvc3D";
    e.Program = hx::testing::TestProgram("hxtestservice");
    e.Arguments = {"--name=VardeSvc3D"};
    ASSERT_TRUE(InstallService(e));
    ASSERT_EQ(StartServiceByName("VardeSvc3D", 50, 100), 4);
  }
  pid_t ServicePid() {
    auto st = ReadServiceStatus("VardeSvc3D");
    return st ? st->Pid : 0;
  }

  double clock = EncodeDate(2026, 12, 17) + 0.5;
  std::vector<std::string> reminders;
  int reminderAnswer = mrIgnore;
};

TEST_F(ChartSupervisionTest, BackupReminderFollowsTheSettingAndTheLastBackup) {
  Start();
  const double d = EncodeDate(2026, 12, 1);  // midnight of the last backup
  struct Case {
    int32_t days;
    double today;  // days after the backup, with a time of day
    bool due;
    const char* text;
  } cases[] = {
      {0, 400.5, false, ""},
      {7, 7.9, false, ""},
      {7, 8.0, true, "It has been 8 days since your last backup. Do you wish to backup now?"},
      {7, 8.99, true, "It has been 8 days since your last backup. Do you wish to backup now?"},
      {1, 30.2, true, "It has been 30 days since your last backup. Do you wish to backup now?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.days) + " days, " + std::to_string(c.today));
    WriteAllUsersSetting("LastBackup", "d", d);
    HalvorixRecord.BackupReminder = c.days;
    window->FBackupReminderArmed = true;
    reminders.clear();
    clock = d + c.today;
    window->tmrSystemTimer();
    EXPECT_TRUE(window->tmrSystem->isActive());
    ASSERT_EQ(reminders.size(), c.due ? 1u : 0u);
    if (c.due) EXPECT_EQ(reminders[0], c.text);
    EXPECT_EQ(window->FBackupReminderArmed, !c.due);
  }
}

TEST_F(ChartSupervisionTest, OneBackupReminderADayWhileTheBackupStaysOverdue) {
  Start();
  HalvorixRecord.BackupReminder = 7;
  WriteAllUsersSetting("LastBackup", "d", EncodeDate(2026, 11, 1));
  bool backups = false;
  window->StartBackup = [&] { backups = true; };
  clock = EncodeDate(2026, 12, 17) + 0.4;
  window->tmrSystemTimer();
  EXPECT_EQ(reminders.size(), 1u);
  EXPECT_FALSE(backups);  // ignored
  for (double later : {10.0 / 1440, 0.5, 0.99}) {
    clock = EncodeDate(2026, 12, 17) + 0.4 + later;
    window->tmrSystemTimer();
  }
  EXPECT_EQ(reminders.size(), 1u);
  reminderAnswer = mrYes;
  clock = EncodeDate(2026, 12, 18) + 0.41;
  window->tmrSystemTimer();
  EXPECT_EQ(reminders.size(), 2u);
  EXPECT_TRUE(backups);
}

TEST_F(ChartSupervisionTest, MissingLastBackupIsWrittenAsTodayAndNothingIsDue) {
  Start();
  HalvorixRecord.BackupReminder = 3;
  clock = EncodeDate(2026, 12, 17) + 0.75;
  window->tmrSystemTimer();
  EXPECT_TRUE(reminders.empty());
  EXPECT_DOUBLE_EQ(AsFloat([] {
                     SettingValue v;
                     ReadAllUsersSetting("LastBackup", "d", SettingValue(), false, v);
                     return v;
                   }()),
                   EncodeDate(2026, 12, 17));
}

TEST_F(ChartSupervisionTest, DataStatusHintsFollowTheStatusBits) {
  Start();
  struct Case {
    int16_t status;
    bool notFollowing, suspended;
    double depth;
    bool gpsOn, depthOn;
    const char* gps;
    const char* sounder;
  } cases[] = {
      {0, true, false, 0, true, true, "Incoming GPS status only available in follow boat mode.",
       "Incoming Sounder status only available in follow boat mode."},
      {0, false, false, 12, true, true, "Incoming Data Good.", ""},
      {1, false, true, 12, true, true, "Incoming Data Good. Info only! Invalid date from GPS. Note! Data logging suspended",
       ""},
      {2, false, false, 12, false, true, " Position problem, usually no new position from GPS. ", ""},
      {4, false, false, 0, false, false, "", "No depth data.  No depth received since last log entry. "},
      {9, false, false, 40, false, false, "", " Invalid date from GPS. Depth outside predefined range. "},
      {0, false, false, 0, false, false, "", "No depth data. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    window->UpdateDataStatus(c.status, c.notFollowing, c.suspended, c.depth);
    EXPECT_EQ(window->ledGPS->toolTip().toStdString(), c.gps);
    EXPECT_EQ(window->ledDepth->toolTip().toStdString(), c.sounder);
    EXPECT_EQ(window->ledGPS->GetStatus(), c.gpsOn);
    EXPECT_EQ(window->ledDepth->GetStatus(), c.depthOn);
  }
  struct Initial {
    int16_t status;
    const char* gps;
    const char* sounder;
  } initial[] = {
      {0, "Incoming Data Good.", ""},
      {1, "Incoming Data Good. Info only! Invalid date from GPS.", ""},
      {3, "Invalid date from GPS. Position problem, usually no new position from GPS. ", ""},
      {12, "", "No depth received since last log entry. Depth outside predefined range. "},
  };
  for (const Initial& c : initial) {
    SCOPED_TRACE(c.status);
    window->ShowInitialDataStatus(c.status);
    EXPECT_EQ(window->ledGPS->toolTip().toStdString(), c.gps);
    EXPECT_EQ(window->ledDepth->toolTip().toStdString(), c.sounder);
  }
}

TEST_F(ChartSupervisionTest, ServiceLevelQuestionIsAskedOncePerRun) {
  struct Case {
    bool inshore;
    int32_t level;
    bool asked;
  } cases[] = {{true, 0, false}, {true, 15, false}, {true, 9, true},
               {false, 0, false}, {false, 9, false}, {false, 15, true}};
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.inshore) + "/" + std::to_string(c.level));
    HalvorixRecord.InshoreMode = c.inshore ? 1 : 0;
    window->FAskServiceLevel = true;  // a new run of the program
    prompts.questions.clear();
    ASSERT_TRUE(writer.SetChannelValue(103, c.level));
    window->CheckServiceLevel();
    window->CheckServiceLevel();
    ASSERT_EQ(prompts.questions.size(), c.asked ? 1u : 0u);
    if (c.asked)
      EXPECT_EQ(prompts.questions[0],
                c.inshore ? "Warning! Vardelog running in Deepsea mode. Do you wish to restart Vardelog in Inshore mode?"
                          : "Warning! Vardelog running in Inshore mode. Do you wish to restart Vardelog in Deepsea mode?");
  }
}

TEST_F(ChartSupervisionTest, RecordDataWritesTheLoggingSwitch) {
  Start();
  ASSERT_TRUE(window->chkRecordData->isChecked());
  window->chkRecordData->click();
  EXPECT_TRUE(writer.IsLoggingSuspended());
  window->chkRecordData->click();
  EXPECT_FALSE(writer.IsLoggingSuspended());
  // The record's switch set elsewhere: the box follows and writes it back.
  window->SyncRecordData(true);
  EXPECT_FALSE(window->chkRecordData->isChecked());
  EXPECT_TRUE(writer.IsLoggingSuspended());
  window->SyncRecordData(false);
  EXPECT_TRUE(window->chkRecordData->isChecked());
  EXPECT_FALSE(writer.IsLoggingSuspended());
}

TEST_F(ChartSupervisionTest, GotoRequestFillsThePositionFieldsAndIsCleared) {
  Start();
  // The navigation program's block.
  TKVXSharedMemory nav;
  nav.SetName(kNavBlockName);
  nav.SetSize(kNavBlockSize);
  ASSERT_TRUE(nav.CreateMapping(false));
  int gotos = 0;
  window->GotoLocation = [&] { ++gotos; };
  window->FViewLatitude = 37.8;
  window->FViewLongitude = -122.4;
  window->tmrOneSecTimer();
  TNavRecord r{};
  ASSERT_TRUE(writer.ReadNavBlock(r));
  EXPECT_DOUBLE_EQ(r.Latitude, 37.8);
  EXPECT_DOUBLE_EQ(r.Longitude, -122.4);
  EXPECT_EQ(gotos, 0);

  auto* n = static_cast<TNavRecord*>(nav.MapView());
  ASSERT_NE(n, nullptr);
  ASSERT_TRUE(nav.Lock());
  n->GotoRequest = 1;
  n->LatDegrees = 37;
  n->LatMinutes = 50.125;
  n->North = 1;
  n->LonDegrees = -122;
  n->LonMinutes = 27.5;
  n->East = 0;
  nav.Unlock();
  window->chkFollow->setChecked(true);
  window->tmrOneSecTimer();
  nav.UnmapView(n);
  EXPECT_EQ(gotos, 1);
  EXPECT_FALSE(window->chkFollow->isChecked());
  EXPECT_EQ(window->Lat_1->text(), "37");
  EXPECT_EQ(window->Lat_2->text(), "50.13");
  EXPECT_EQ(window->Long_1->text(), "122");
  EXPECT_EQ(window->Long_2->text(), "27.50");
  EXPECT_EQ(window->cbxN->currentIndex(), 0);
  EXPECT_EQ(window->cbxE->currentIndex(), 1);
  ASSERT_TRUE(writer.ReadNavBlock(r));
  EXPECT_EQ(r.GotoRequest, 0);
  window->tmrOneSecTimer();
  EXPECT_EQ(gotos, 1);
}

TEST_F(ChartSupervisionTest, RestartRequestRestartsTheLoggingService) {
  Start();
  InstallLoggingService();
  const pid_t before = ServicePid();
  ASSERT_GT(before, 0);
  RequestServiceRestart();
  ASSERT_TRUE(std::filesystem::exists(RestartRequestFileName()));
  window->tmrSystemTimer();
  EXPECT_FALSE(std::filesystem::exists(RestartRequestFileName()));
  EXPECT_EQ(GetServiceState("VardeSvc3D"), 4);
  EXPECT_NE(ServicePid(), before);
  EXPECT_TRUE(window->tmrSystem->isActive());
  // No request: the service is left alone.
  const pid_t after = ServicePid();
  window->tmrSystemTimer();
  EXPECT_EQ(ServicePid(), after);
}

TEST_F(ChartSupervisionTest, ForcedWritesSwitchWithTheServiceStoppedAndRestarted) {
  Start();
  InstallLoggingService();
  for (bool on : {false, true}) {
    const pid_t before = ServicePid();
    window->ChangeForcedWrites(on);
    EXPECT_EQ(GetServiceState("VardeSvc3D"), 4);
    EXPECT_NE(ServicePid(), before);
    TQ7TDataModule fresh;
    fresh.DataModuleCreate();
    fresh.SetDatabaseName(dm->DatabaseName());
    EXPECT_EQ(fresh.ForcedWrites(), on ? 1 : 0) << fresh.LastError;
  }
  // A switch that fails still brings the service back, then reports.
  const std::string name = dm->DatabaseName();
  dm->SetDatabaseName(data + "/missing.fdb");
  EXPECT_ANY_THROW(window->ChangeForcedWrites(false));
  EXPECT_EQ(GetServiceState("VardeSvc3D"), 4);
  dm->SetDatabaseName(name);
}

TEST_F(ChartSupervisionTest, LoggerLampFollowsTheLoggerProcess) {
  Start();
  window->CheckServicesAndLogger();
  EXPECT_FALSE(window->ledWakrel->GetStatus());
  const std::string exe = prefix.driveC() + "/kvxwakrel3d";
  std::filesystem::copy_file("/bin/sleep", exe);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(exe.c_str(), "kvxwakrel3d", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 100 && !window->ledWakrel->GetStatus(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    window->CheckServicesAndLogger();
  }
  EXPECT_TRUE(window->ledWakrel->GetStatus());
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  window->CheckServicesAndLogger();
  EXPECT_FALSE(window->ledWakrel->GetStatus());
}

}  // namespace
