// The chart window's supervision on a real ship record, real settings files,
// a real embedded database and real services of the service manager.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/testsupport/Services.h"
#include "ChartWindowFixture.h"
#include "controls/KVXLED.h"
#include "foundation/DateTime.h"
#include "foundation/KVXFunctions.h"
#include "foundation/KVXSharedMemory.h"
#include "foundation/Service.h"
#include "platform/Processes.h"
#include "platform/ServiceManager.h"
#include "platform/testsupport/TestPrograms.h"
#include "mapedit/NetFrm.h"
#include "mapedit/NetInfo.h"
#include "mapedit/TimerDialogs.h"
#include "scene/TerrainMatching.h"
#include "scenegraph/Camera.h"
#include "scenegraph/FreeForm.h"
#include "scenegraph/Shapes.h"

namespace {

// Shared ground for the supervision tests. Time, the reminder's answer and the service waits are
// held here, so a test drives the window by setting a member and calling a timer handler itself
// instead of waiting for real time to pass.
class ChartSupervisionTest : public ChartWindowTest {
 protected:
  // Each test calls this itself before it touches the window. It is not a SetUp override, so a
  // test that adds nothing else must still call it.
  void Start() {
    RunMode(true);
    Database();
    Fix(kLat, kLon, 12.5);
    Create();
    ASSERT_TRUE(window->GLCadencer1->isEnabled());
    // The lambda reads the member on every call, so assigning to clock moves the window's time at
    // once, with no need to install the function again.
    window->Ctx.Clock.LocalNow = [this] { return clock; };
    // Saved before the next statement replaces it. The count-down window test puts it back to run
    // the real dialog.
    reminderWindow = window->Supervision->RunBackupReminder;
    // Stands in for the modal dialog, which would block a tick. It records the text and returns
    // whatever reminderAnswer holds at that moment, so a test can change the answer between two
    // ticks.
    window->Supervision->RunBackupReminder = [this](const std::string& text) {
      reminders.push_back(text);
      return int(reminderAnswer);
    };
    window->Supervision->SetServicePauseMs(50);
    window->Supervision->SetServicePolls(50, 100);
  }
  void TearDown() override {
    // Service processes are ended first, while everything the base fixture set up still exists.
    hx::testing::KillServiceProcesses();
    ChartWindowTest::TearDown();
  }
  // Registers the test program under the name VardeSvc3D, the one the service tests query, and
  // starts it. State 4 is what a successful start gives, and the tests compare against it again
  // after each restart.
  void InstallLoggingService() {
    ServiceEntry e;
    e.Name = "VardeSvc3D";
    e.Program = hx::testing::TestProgram("hxtestservice");
    e.Arguments = {"--name=VardeSvc3D"};
    ASSERT_TRUE(InstallService(e));
    ASSERT_EQ(StartServiceByName("VardeSvc3D", 50, 100), 4);
  }
  // Gives 0 when no status can be read. Comparing the pid from before and after an action shows
  // whether the process was really replaced, which the state alone cannot show.
  pid_t ServicePid() {
    auto st = ReadServiceStatus("VardeSvc3D");
    return st ? st->Pid : 0;
  }

  // Dates count whole days and the fraction is the time of day, so this is noon on 17 December
  // 2026.
  double clock = EncodeDate(2026, 12, 17) + 0.5;
  std::vector<std::string> reminders;
  // The window's own reminder (the count-down window), before the tests'.
  std::function<int(const std::string&)> reminderWindow;
  // By default a reminder is dismissed, so no backup is started unless a test sets mrYes.
  int reminderAnswer = mrIgnore;
};

// Only whole days count, and they must exceed the setting. With 7 days set, 7.9 truncates to 7 and
// is not due, while 8.0 and 8.99 both give 8 and are due. A setting of 0 turns the reminder off,
// even after 400 days.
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
    // A due case leaves the reminder disarmed, so it is armed again here; otherwise the next case
    // would stay silent for the wrong reason.
    window->Supervision->SetBackupReminderArmed(true);
    reminders.clear();
    clock = d + c.today;
    window->Supervision->tmrSystemTimer();
    EXPECT_TRUE(window->Supervision->SystemTimer()->isActive());
    ASSERT_EQ(reminders.size(), c.due ? 1u : 0u);
    if (c.due) EXPECT_EQ(reminders[0], c.text);
    // Showing the reminder disarms it, while a check that finds nothing due leaves it armed.
    EXPECT_EQ(window->Supervision->BackupReminderArmed(), !c.due);
  }
}

// The pause between reminders runs for a day from the last one shown, not until midnight. The
// first comes on 17 December at 0.4, which is 09:36.
TEST_F(ChartSupervisionTest, OneBackupReminderADayWhileTheBackupStaysOverdue) {
  Start();
  HalvorixRecord.BackupReminder = 7;
  WriteAllUsersSetting("LastBackup", "d", EncodeDate(2026, 11, 1));
  bool backups = false;
  window->Supervision->StartBackup = [&] { backups = true; };
  clock = EncodeDate(2026, 12, 17) + 0.4;
  window->Supervision->tmrSystemTimer();
  EXPECT_EQ(reminders.size(), 1u);
  EXPECT_FALSE(backups);  // ignored
  // Ten minutes, half a day and 0.99 day later. The last falls on 18 December at about 09:21, a
  // new calendar date but still less than 24 hours after the first reminder, so nothing may
  // appear.
  for (double later : {10.0 / 1440, 0.5, 0.99}) {
    clock = EncodeDate(2026, 12, 17) + 0.4 + later;
    window->Supervision->tmrSystemTimer();
  }
  EXPECT_EQ(reminders.size(), 1u);
  reminderAnswer = mrYes;
  // 1.01 days after the first reminder, so the second one is due. The answer is now yes, which
  // must reach StartBackup.
  clock = EncodeDate(2026, 12, 18) + 0.41;
  window->Supervision->tmrSystemTimer();
  EXPECT_EQ(reminders.size(), 2u);
  EXPECT_TRUE(backups);
}

TEST_F(ChartSupervisionTest, MissingLastBackupIsWrittenAsTodayAndNothingIsDue) {
  Start();
  HalvorixRecord.BackupReminder = 3;
  // The clock stands at 18:00, but the value written must be the bare date. A stored fraction
  // would shift the moment at which later whole-day counts change.
  clock = EncodeDate(2026, 12, 17) + 0.75;
  window->Supervision->tmrSystemTimer();
  EXPECT_TRUE(reminders.empty());
  EXPECT_DOUBLE_EQ(AsFloat([] {
                     SettingValue v;
                     ReadAllUsersSetting("LastBackup", "d", SettingValue(), false, v);
                     return v;
                   }()),
                   EncodeDate(2026, 12, 17));
}

// The status is a set of bits: 1 for an invalid GPS date, 2 for a position problem, 4 for no depth
// received and 8 for a depth outside the range. Status 9 is therefore 8 + 1 and shows both texts.
// The hints are compared exactly, including their leading and double spaces.
TEST_F(ChartSupervisionTest, DataStatusHintsFollowTheStatusBits) {
  Start();
  // When the window is not following, both lamps are on whatever the depth. Otherwise a depth of
  // 0, bit 4 or bit 8 turns both lamps off and moves the whole message to the sounder hint,
  // leaving the GPS hint empty. Bit 1 alone keeps both lamps on, and bit 2 alone turns off just
  // the GPS lamp.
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
    window->Supervision->UpdateDataStatus(c.status, c.notFollowing, c.suspended, c.depth);
    EXPECT_EQ(window->Supervision->GPSLamp()->toolTip().toStdString(), c.gps);
    EXPECT_EQ(window->Supervision->DepthLamp()->toolTip().toStdString(), c.sounder);
    EXPECT_EQ(window->Supervision->GPSLamp()->GetStatus(), c.gpsOn);
    EXPECT_EQ(window->Supervision->DepthLamp()->GetStatus(), c.depthOn);
  }
  // The initial display takes no depth, so status 0 reads as good here without a depth value. Bits
  // still combine: 3 joins the date and position texts, and 12 joins the two depth texts.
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
    window->Supervision->ShowInitialDataStatus(c.status);
    EXPECT_EQ(window->Supervision->GPSLamp()->toolTip().toStdString(), c.gps);
    EXPECT_EQ(window->Supervision->DepthLamp()->toolTip().toStdString(), c.sounder);
  }
}

TEST_F(ChartSupervisionTest, ServiceLevelQuestionIsAskedOncePerRun) {
  // Level 15 agrees with Inshore mode and level 9 with Deepsea mode, so a question comes only when
  // the record and the level disagree. Level 0 raises no question in either mode.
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
    window->Supervision->SetAskServiceLevel(true);  // a new run of the program
    prompts.questions.clear();
    ASSERT_TRUE(writer.SetChannelValue(103, c.level));
    window->Supervision->CheckServiceLevel();
    // The second call must add nothing, because the first one has already used up this run's
    // question.
    window->Supervision->CheckServiceLevel();
    ASSERT_EQ(prompts.questions.size(), c.asked ? 1u : 0u);
    if (c.asked)
      EXPECT_EQ(prompts.questions[0],
                c.inshore ? "Warning! Vardelog running in Deepsea mode. Do you wish to restart Vardelog in Inshore mode?"
                          : "Warning! Vardelog running in Inshore mode. Do you wish to restart Vardelog in Deepsea mode?");
  }
}

TEST_F(ChartSupervisionTest, RecordDataWritesTheLoggingSwitch) {
  Start();
  // The box and the switch are opposites: a ticked box means that logging is not suspended.
  ASSERT_TRUE(window->Supervision->RecordDataBox()->isChecked());
  window->Supervision->RecordDataBox()->click();
  EXPECT_TRUE(writer.IsLoggingSuspended());
  window->Supervision->RecordDataBox()->click();
  EXPECT_FALSE(writer.IsLoggingSuspended());
  // The record's switch set elsewhere: the box follows and writes it back.
  window->Supervision->SyncRecordData(true);
  // SyncRecordData takes the suspended state, so true clears the box.
  EXPECT_FALSE(window->Supervision->RecordDataBox()->isChecked());
  EXPECT_TRUE(writer.IsLoggingSuspended());
  window->Supervision->SyncRecordData(false);
  EXPECT_TRUE(window->Supervision->RecordDataBox()->isChecked());
  EXPECT_FALSE(writer.IsLoggingSuspended());
}

TEST_F(ChartSupervisionTest, GotoRequestFillsThePositionFieldsAndIsCleared) {
  Start();
  // The navigation program's block.
  TKVXSharedMemory nav;
  nav.SetName(kNavBlockName);
  nav.SetSize(kNavBlockSize);
  // The test plays the navigation program and creates the block before the first tick, so the
  // window has something to write its view position into.
  ASSERT_TRUE(nav.CreateMapping(false));
  int gotos = 0;
  // Counts the jumps instead of making them, so the fields can be checked just as the request
  // filled them.
  window->Supervision->GotoLocation = [&] { ++gotos; };
  window->FViewLatitude = 37.8;
  window->FViewLongitude = -122.4;
  window->Supervision->tmrOneSecTimer();
  TNavRecord r{};
  ASSERT_TRUE(writer.ReadNavBlock(r));
  EXPECT_DOUBLE_EQ(r.Latitude, 37.8);
  EXPECT_DOUBLE_EQ(r.Longitude, -122.4);
  EXPECT_EQ(gotos, 0);

  auto* n = static_cast<TNavRecord*>(nav.MapView());
  ASSERT_NE(n, nullptr);
  // The fields are written under the block's lock, so a reader that takes the lock cannot see a
  // request with only half its position.
  ASSERT_TRUE(nav.Lock());
  n->GotoRequest = 1;
  n->LatDegrees = 37;
  n->LatMinutes = 50.125;
  n->North = 1;
  // The degrees carry a sign here and East is 0 as well. The field must show a plain 122, with the
  // hemisphere given by the combo box at index 1.
  n->LonDegrees = -122;
  n->LonMinutes = 27.5;
  n->East = 0;
  nav.Unlock();
  // Follow mode is switched on first, so that the check below proves the request switched it off.
  window->chkFollow->setChecked(true);
  window->Supervision->tmrOneSecTimer();
  nav.UnmapView(n);
  EXPECT_EQ(gotos, 1);
  EXPECT_FALSE(window->chkFollow->isChecked());
  EXPECT_EQ(window->Lat_1->text(), "37");
  // 50.125 lies exactly halfway between two displayed values and is expected to round up; a
  // conversion giving 50.12 would fail.
  EXPECT_EQ(window->Lat_2->text(), "50.13");
  EXPECT_EQ(window->Long_1->text(), "122");
  EXPECT_EQ(window->Long_2->text(), "27.50");
  EXPECT_EQ(window->cbxN->currentIndex(), 0);
  EXPECT_EQ(window->cbxE->currentIndex(), 1);
  ASSERT_TRUE(writer.ReadNavBlock(r));
  EXPECT_EQ(r.GotoRequest, 0);
  // The request was cleared in the block by the previous tick, so the same position must not be
  // acted on twice.
  window->Supervision->tmrOneSecTimer();
  EXPECT_EQ(gotos, 1);
}

// A restart request is a file. One system tick must remove it and replace the service process, and
// a tick without the file must leave the process alone.
TEST_F(ChartSupervisionTest, RestartRequestRestartsTheLoggingService) {
  Start();
  InstallLoggingService();
  const pid_t before = ServicePid();
  ASSERT_GT(before, 0);
  RequestServiceRestart();
  ASSERT_TRUE(std::filesystem::exists(RestartRequestFileName()));
  window->Supervision->tmrSystemTimer();
  EXPECT_FALSE(std::filesystem::exists(RestartRequestFileName()));
  EXPECT_EQ(GetServiceState("VardeSvc3D"), 4);
  // State 4 would also hold if nothing had happened; only the new pid proves the restart.
  EXPECT_NE(ServicePid(), before);
  EXPECT_TRUE(window->Supervision->SystemTimer()->isActive());
  // No request: the service is left alone.
  const pid_t after = ServicePid();
  window->Supervision->tmrSystemTimer();
  EXPECT_EQ(ServicePid(), after);
}

TEST_F(ChartSupervisionTest, ForcedWritesSwitchWithTheServiceStoppedAndRestarted) {
  Start();
  InstallLoggingService();
  // Each direction must restart the service by itself, so the pid is read again for every pass.
  for (bool on : {false, true}) {
    const pid_t before = ServicePid();
    window->ChangeForcedWrites(on);
    EXPECT_EQ(GetServiceState("VardeSvc3D"), 4);
    EXPECT_NE(ServicePid(), before);
    // A separate data module opens the same database, so the value comes from the database and not
    // from what dm remembers.
    TQ7TDataModule fresh;
    fresh.DataModuleCreate();
    fresh.SetDatabaseName(dm->DatabaseName());
    EXPECT_EQ(fresh.ForcedWrites(), on ? 1 : 0) << fresh.LastError;
  }
  // A switch that fails still brings the service back, then reports.
  const std::string name = dm->DatabaseName();
  // A path with no database behind it makes the switch fail. The error must reach the caller, but
  // only after the service is running again.
  dm->SetDatabaseName(data + "/missing.fdb");
  EXPECT_ANY_THROW(window->ChangeForcedWrites(false));
  EXPECT_EQ(GetServiceState("VardeSvc3D"), 4);
  dm->SetDatabaseName(name);
}

TEST_F(ChartSupervisionTest, LoggerLampFollowsTheLoggerProcess) {
  Start();
  window->Supervision->CheckServicesAndLogger();
  EXPECT_FALSE(window->Supervision->WakrelLamp()->GetStatus());
  // A copy of sleep under the logger's file name gives a harmless process that the lamp's check
  // takes for the logger.
  const std::string exe = prefix.driveC() + "/kvxwakrel3d";
  std::filesystem::copy_file("/bin/sleep", exe);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child only replaces itself with the copy. If that fails it leaves through _exit, which
  // skips the test program's own exit handlers.
  if (pid == 0) {
    execl(exe.c_str(), "kvxwakrel3d", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The child needs a moment to become the new program, so the check is repeated for up to 100 ×
  // 20 ms, or two seconds.
  for (int i = 0; i < 100 && !window->Supervision->WakrelLamp()->GetStatus(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    window->Supervision->CheckServicesAndLogger();
  }
  EXPECT_TRUE(window->Supervision->WakrelLamp()->GetStatus());
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // The child has been killed and also waited for, so no zombie entry is left for the process
  // search to find.
  window->Supervision->CheckServicesAndLogger();
  EXPECT_FALSE(window->Supervision->WakrelLamp()->GetStatus());
}

// The reminder in its count-down window: left alone it ignores itself; its
// "Start Backup Wizard" starts the install folder's backup tool.
TEST_F(ChartSupervisionTest, BackupReminderWindowCountsDownOrStartsTheBackupTool) {
  Start();
  window->Supervision->RunBackupReminder = reminderWindow;
  const std::string ran = data + "/backup-ran";
  const std::string tool = ConfigRecord.InstallPath + "/dastrune";
  {
    // The tool is a small script whose only effect is to create the marker file. The stream closes
    // at the end of this block, which flushes the text and lets the script be executed; a file
    // still open for writing could not be.
    std::ofstream t(tool);
    t << "#!/bin/sh\ntouch '" << ran << "'\n";
  }
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  HalvorixRecord.BackupReminder = 7;
  WriteAllUsersSetting("LastBackup", "d", EncodeDate(2026, 12, 1));
  struct Case {
    bool startBackup;
    int result;
  } cases[] = {{false, mrIgnore}, {true, mrYes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startBackup);
    window->Supervision->SetBackupReminderArmed(true);
    std::string text;
    int secondsAtShow = 0;
    // The tick below blocks inside the modal dialog, so this work is queued beforehand and runs in
    // the dialog's own event loop. Queued after the tick, it would come too late.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TdlgBkTimerDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      text = dialog->lblBkText->text().toStdString();
      secondsAtShow = dialog->SecondsLeft();
      if (!c.startBackup) {
        // The picture goes to the folder named by HX_TEST_SHOTS, or to the test's data folder when
        // that is not set.
        const char* dir = std::getenv("HX_TEST_SHOTS");
        dialog->grab().save(QString::fromStdString(std::string(dir ? dir : data.c_str()) + "/backup_reminder.png"));
        // Two minutes pass.
        for (int i = 0; i < TCountdownDialog::kSeconds; ++i) dialog->Timer1Timer();
      } else {
        dialog->btnBackup->click();
      }
    });
    window->Supervision->tmrSystemTimer();
    EXPECT_EQ(text, "It has been 16 days since your last backup. Do you wish to backup now?");
    EXPECT_EQ(secondsAtShow, TCountdownDialog::kSeconds);
    EXPECT_FALSE(window->Supervision->BackupReminderArmed());
    if (!c.startBackup) {
      // A tool started by mistake gets 200 ms to leave its marker before its absence is checked.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_FALSE(std::filesystem::exists(ran));
      continue;
    }
    // The tool runs as a process of its own, so its marker is awaited for up to 250 × 20 ms, or
    // five seconds.
    for (int i = 0; i < 250 && !std::filesystem::exists(ran); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(std::filesystem::exists(ran));
  }
}

// A go-to request that the navigation program, another process, writes into
// its block moves the chart there with the window's own "Goto Location".
TEST_F(ChartSupervisionTest, GotoRequestFromAnotherProcessMovesTheView) {
  Start();
  window->GLCadencer1->setEnabled(false);  // no frame puts the boat back meanwhile
  window->Cameras->SetNavigationPauseMs(0);
  TKVXSharedMemory block;
  block.SetName(kNavBlockName);
  block.SetSize(kNavBlockSize);
  ASSERT_TRUE(block.CreateMapping(false));
  window->Supervision->tmrOneSecTimer();  // the view position goes out, nothing comes in
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TKVXSharedMemory nav;
    nav.SetName(kNavBlockName);
    nav.SetSize(kNavBlockSize);
    // The child opens the existing block and does not create one. If it cannot open or lock it, it
    // exits with 1, which the parent's status check reports.
    auto* n = nav.OpenMapping() ? static_cast<TNavRecord*>(nav.MapView()) : nullptr;
    if (!n || !nav.Lock()) _exit(1);
    n->LatDegrees = 57;
    n->LatMinutes = 12.5;
    n->North = 1;
    // Here the degrees are positive and East 0 alone makes the longitude west: 3 degrees 30
    // minutes becomes -3.5.
    n->LonDegrees = 3;
    n->LonMinutes = 30;
    n->East = 0;
    n->Latitude = 57 + 12.5 / 60;
    n->Longitude = -3.5;
    n->GotoRequest = 1;
    nav.Unlock();
    _exit(0);
  }
  int status = 0;
  // Waiting for the child ensures that the request is complete and the lock released before the
  // next tick reads the block.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  window->chkFollow->setChecked(true);
  window->Supervision->tmrOneSecTimer();
  EXPECT_FALSE(window->chkFollow->isChecked());
  EXPECT_NEAR(window->FCentreLat, 57 + 12.5 / 60, 1e-9);
  EXPECT_NEAR(window->FCentreLon, -3.5, 1e-9);
  // The raster and the boat stand on the position.
  float cx = 1, cy = 1;
  window->FHeightSource->LatLongToCell(window->FCentreLat, window->FCentreLon, cx, cy);
  EXPECT_NEAR(cx, 0, 0.5);
  EXPECT_NEAR(cy, 0, 0.5);
  // Scene x runs against the cell column, hence the minus sign, while scene z follows the cell
  // row.
  EXPECT_NEAR(window->BoatCube->position().x(), -cx, 1e-3);
  EXPECT_NEAR(window->BoatCube->position().z(), cy, 1e-3);
  TNavRecord r{};
  ASSERT_TRUE(writer.ReadNavBlock(r));
  EXPECT_EQ(r.GotoRequest, 0);
}

// After a zoom the boat, the heading arrow and the plotter's marks take the
// sky camera's scale factor.
TEST_F(ChartSupervisionTest, RescaleAfterAZoomFollowsTheCamera) {
  Start();
  window->GLSceneViewer1->camera = window->SkyCamera;
  window->SkyCamera->setPosition(0, 300, -300);
  const float a = window->BoatNet->CameraScaleFactor();
  ASSERT_GT(a, 5);
  ASSERT_NE(window->Plotter->MarksGroup(), nullptr);
  // A mark made by hand, so the test needs no plotter data. It is scaled because it sits in the
  // marks group.
  auto* mark = window->Plotter->MarksGroup()->addNew<sg::Sprite>("plotterMark");
  for (int32_t size : {0, 3}) {
    SCOPED_TRACE(size);
    HalvorixRecord.PlotterMarkSize = size;
    // Each pass starts from a scale that is wrong for both sizes, so a skipped rescale cannot
    // pass.
    mark->setScale(QVector3D(2, 2, 2));
    window->Ctx.Requests.Raise(TFrameRequest::Rescale);
    window->Supervision->tmrOneSecTimer();
    EXPECT_FALSE(window->Ctx.Requests.Raised(TFrameRequest::Rescale));
    // The mark size multiplies the camera factor a, and 0 counts as one half: size 0 gives 0.5a
    // and size 3 gives 3a. The length of the scale vector is compared, not its single components.
    const float c = a * (size ? float(size) : 0.5f);
    EXPECT_NEAR(mark->scale().length(), c, 1e-3);
    EXPECT_NEAR(mark->scale().x(), mark->scale().z(), 1e-5);
    const sg::ArrowLine& arrow = *window->GLHeadingVector;
    // The arrow widens with the camera factor but keeps its length, as z stays 1. Its centre lies
    // half its height forward.
    EXPECT_NEAR(arrow.scale().x(), 0.3f * a, 1e-4);
    EXPECT_FLOAT_EQ(arrow.scale().z(), 1);
    EXPECT_NEAR(arrow.position().z(), arrow.height * 0.5f, 1e-3);
    if (window->BoatNet->BoatFreeForm()) {
      // The boat model hangs under the cube, so the size seen is the product of both scales.
      const QVector3D shown = window->BoatNet->BoatFreeForm()->scale() * window->BoatCube->scale();
      EXPECT_NEAR(shown.x(), window->FBoatScale[0] * a, 1e-4);
    }
  }
  // No request, no change.
  mark->setScale(QVector3D(1, 1, 1));
  window->Supervision->tmrOneSecTimer();
  EXPECT_EQ(mark->scale(), QVector3D(1, 1, 1));
}

// The terrain-matched net (system 2): its heading history every twenty
// seconds, and the search sector while the net dialog asks for it.
TEST_F(ChartSupervisionTest, SearchSectorAndHeadingHistoryOfTheMatchedNet) {
  Start();
  window->FNetSettings.NetOption = 1;
  auto* net = new TNetFrm(*window, window.get());
  net->chkSearchArea->setChecked(true);
  window->BoatNet->SetNetSensorDepth(40);
  window->FCourse = 0;
  // One pass more than the history holds: every heading is 0 except the last, which is 30 and
  // makes the turn to starboard.
  for (int i = 0; i <= scene::TNetMatcher::kHeadings; ++i) {
    window->FCourse = i < scene::TNetMatcher::kHeadings ? 0 : 30;
    // Makes the next one-second tick do the twenty-second work too, which saves twenty ticks per
    // heading.
    window->Supervision->RunTwentySecondWorkNextTick();
    window->Supervision->tmrOneSecTimer();
  }
  // A turn to starboard over the last twenty minutes.
  EXPECT_EQ(scene::NetMatcher().TurningIndicator(), 2);
  ASSERT_NE(window->BoatNet->SearchAreaLines(), nullptr);
  EXPECT_TRUE(window->BoatNet->SearchAreaLines()->visible);
  // This comes to 2 × 79 + 1 = 159 nodes, and all of them must lie at the sensor depth of 40.
  ASSERT_EQ(window->BoatNet->SearchAreaLines()->nodes.size(), size_t(2 * (60 + 18 + 1) + 1));
  for (const QVector3D& n : window->BoatNet->SearchAreaLines()->nodes)
    EXPECT_NEAR(n.y(), window->DepthToSceneHeight(-40), 1e-4);
  // Other net systems feed no headings and show no sector.
  window->FNetSettings.NetOption = 0;
  // A large course change that would disturb the history if it were fed; the turning indicator
  // must stay at 2.
  window->FCourse = 200;
  window->Supervision->RunTwentySecondWorkNextTick();
  window->Supervision->tmrOneSecTimer();
  EXPECT_EQ(scene::NetMatcher().TurningIndicator(), 2);
  EXPECT_FALSE(window->BoatNet->SearchAreaLines()->visible);
  window->FNetSettings.NetOption = 1;
  // An ordinary tick is enough to show or hide the sector; it does not wait for the twenty-second
  // work.
  window->Supervision->tmrOneSecTimer();
  EXPECT_TRUE(window->BoatNet->SearchAreaLines()->visible);
  net->chkSearchArea->setChecked(false);
  window->Supervision->tmrOneSecTimer();
  EXPECT_FALSE(window->BoatNet->SearchAreaLines()->visible);
}

// The trawl information window: range and bearing from the boat to the net,
// the course, and only the range once the net is beyond the raster.
TEST_F(ChartSupervisionTest, TrawlInformationRangeAndBearing) {
  Start();
  auto* info = new TfrmNetInfo(*window, window.get());
  window->FNetInUse = true;
  window->FCourse = 12;
  // Measured from the boat model when one is loaded, otherwise from the cube, so the test places
  // the net relative to the same point.
  const QVector3D boat = (window->BoatNet->BoatFreeForm() ? static_cast<sg::SceneObject*>(window->BoatNet->BoatFreeForm()) : window->BoatCube)
                             ->absolutePosition();
  const double cell = window->FHeightSource->CellSize;
  const double k = std::cos(kLat * M_PI / 180);  // Mercator cells to metres
  struct Case {
    // East is subtracted from x and north is added to z, because scene x runs westward. In the
    // diagonal case 14.142 is 20 / √2, so every case lies 20 cells away and only the bearing
    // changes.
    float east, north;  // cells from the boat
    double bearing;
  } cases[] = {{0, -20, 180}, {20, 0, 90}, {-20, 0, 270}, {0, 20, 0}, {14.142f, 14.142f, 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bearing);
    const QVector3D at(boat.x() - c.east, window->NetCube->absolutePosition().y(), boat.z() + c.north);
    // setPosition is relative to the parent, so the net is moved by the difference between the
    // wanted and the present absolute position.
    window->NetCube->setPosition(window->NetCube->position() + (at - window->NetCube->absolutePosition()));
    window->BoatNet->UpdateNetInfoWindow();
    EXPECT_NEAR(info->Bearing(), c.bearing, 1);
    EXPECT_NEAR(info->Range(), 20 * cell * k, 20 * cell * k * 0.03);
    EXPECT_NEAR(info->COG(), 12, 1e-6);
  }
  // Beyond the raster's extent: a new range, the old bearing.
  const float far = float(ConfigRecord.GridSize) * 1.5f;
  // The net was last north-east of the boat and now goes far to the south. A fresh bearing would
  // be close to 180, so the 45 expected below can only be the old one.
  window->NetCube->setPosition(window->NetCube->position() + QVector3D(0, 0, -far - 20));
  window->BoatNet->UpdateNetInfoWindow();
  EXPECT_GT(info->Range(), cell * ConfigRecord.GridSize * k);
  EXPECT_NEAR(info->Bearing(), 45, 1);
}

// A click on the logger's lamp checks at once; the check also reads the tide
// that the frame loop adds to the depths.
TEST_F(ChartSupervisionTest, LoggerLampClickAndTideInTheTwentySecondCheck) {
  Start();
  ASSERT_TRUE(writer.SetIntChannel(chTideActive, 1, ""));
  ASSERT_TRUE(writer.SetTide(1.75));
  // The counter is compared as a difference, because checks may already have run while the window
  // started.
  const int64_t checks = window->Supervision->ServiceChecks();
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(window->Supervision->WakrelLamp(), &release);
  EXPECT_EQ(window->Supervision->ServiceChecks(), checks + 1);
  EXPECT_FLOAT_EQ(window->FTideHeight, 1.75f);
  ASSERT_TRUE(writer.SetTide(-0.5));
  // Nineteen ticks must not pick up the new tide. The total of two checks at the end also shows
  // that none of these ticks ran one.
  for (int i = 0; i < 19; ++i) window->Supervision->tmrOneSecTimer();
  EXPECT_FLOAT_EQ(window->FTideHeight, 1.75f);  // not before the twentieth tick
  window->Supervision->RunTwentySecondWorkNextTick();
  window->Supervision->tmrOneSecTimer();
  EXPECT_EQ(window->Supervision->ServiceChecks(), checks + 2);
  EXPECT_FLOAT_EQ(window->FTideHeight, -0.5f);
}

}  // namespace
