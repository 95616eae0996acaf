// The system information window on a real embedded database, a real ship
// record, real services of the service manager and a real child process
// named like the logger.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "controls/tests/ControlsTestSupport.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/FileVersion.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/ShipData.h"
#include "mapedit/tests/BlankChart.h"
#include "mapedit/SysInfo.h"
#include "platform/Processes.h"
#include "platform/ServiceManager.h"
#include "platform/SharedMemory.h"
#include "store/tests/DbTestSupport.h"

namespace hx::testing {
namespace {

namespace fs = std::filesystem;

// Stands in for the chart: it hands the window its camera mode, last error, ship record and
// database, and counts what the window reports back. The two pointers start as null, meaning no
// ship record and no database, until a test sets them.
class InfoChart : public BlankChart {
 public:
  int32_t CameraModeInForce() const override { return camera; }
  std::string LastErrorText() const override { return "Error=the last one"; }
  TShipData* ShipDataLink() override { return ship; }
  TQ7TDataModule* DataModule() override { return dm; }
  void ApplyContourStyle(bool refresh) override {
    EXPECT_TRUE(refresh);
    ++contourApplied;
  }
  void SystemInfoClosed() override { ++closed; }
  int32_t camera = 2;
  TShipData* ship = nullptr;
  TQ7TDataModule* dm = nullptr;
  int contourApplied = 0;
  int closed = 0;
};

// Splits a memo into lines with the blank ones kept, so tests can address a line by its fixed
// index. An empty memo gives one empty string, not an empty list.
std::vector<std::string> Lines(const QPlainTextEdit* m) {
  std::vector<std::string> out;
  for (const QString& s : m->toPlainText().split('\n')) out.push_back(s.toStdString());
  return out;
}

class SysInfoTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    EnsureWidgetsApp();
    // The records are reset before the paths are filled in, as a later reset would wipe them.
    ResetRecords();
    AppClass = HalvorixAppClass();
    ConfigRecord.DataPath = prefix.path() + "/data";
    ConfigRecord.InstallPath = prefix.path() + "/inst";
    ConfigRecord.ConfigFile = prefix.path() + "/data/halvorix.config";
    ConfigRecord.DefaultDB = dbPath;
    ConfigRecord.GridSize = 1024;
    fs::create_directories(ConfigRecord.DataPath);
    fs::create_directories(ConfigRecord.InstallPath);
    ship = std::make_unique<TShipData>();
    // The block is created first and then given its starting values. If either step fails,
    // GoogleTest skips the test body, so no test works on a missing record.
    ASSERT_TRUE(ship->CreateDataBlock());
    ASSERT_TRUE(ship->InitDataBlock());
    chart.ship = ship.get();
  }
  void TearDown() override {
    // The ship record lets go of the block before its names are removed. Named shared memory
    // outlives the object that made it, and a block left behind would carry this test's channel
    // values into the next.
    ship.reset();
    UnlinkSharedBlock("KVXWAKREL_DATA");
    UnlinkSharedMutex("KVXWAKREL_DATA");
    ResetRecords();
  }
  // A window as the chart opens it; it frees itself when closed.
  TdlgSysInfo* Open() {
    auto* w = new TdlgSysInfo(chart);
    // The window reads the fixture's clock, so a test moves time on by adding to now instead of
    // waiting.
    w->Clock = [this] { return now; };
    // 100 polls of 50 ms allow a service up to about five seconds to change its state.
    w->ServicePollMs = 50;
    w->ServicePolls = 100;
    w->show();
    return w;
  }

  ScriptedPrompts prompts;
  ScopedPrompts use{prompts};
  InfoChart chart;
  std::unique_ptr<TShipData> ship;
  // Counted in days, so one second is 1.0 / 86400 and one minute 1.0 / 1440.
  TDateTime now = 46000.5;
};

TEST_F(SysInfoTest, StatusMemoFromTheShipRecord) {
  // The channels behind the memo: 103 holds the precision level, 106 the update count, 113 the
  // clean count and 104 the database path. Integer channel 1 is the tide switch, and channel 3
  // carries the station name as its text.
  ASSERT_TRUE(ship->SetChannelValue(103, 9));
  ASSERT_TRUE(ship->SetChannelValue(106, 1234));
  ASSERT_TRUE(ship->SetChannelValue(113, 56));
  ASSERT_TRUE(ship->SetChannelText(104, "/var/db/bathymetry.fdb"));
  ASSERT_TRUE(ship->SetIntChannel(3, 0, "Bergen"));
  ASSERT_TRUE(ship->SetIntChannel(1, 1));
  ASSERT_TRUE(ship->SetPosition(60.3912345, 5.3212));
  ASSERT_TRUE(ship->SetStatusWord1(5));
  TdlgSysInfo* w = Open();
  const std::vector<std::string> lines = Lines(w->mmoVardeLog);
  // Values that were not set leave the text after the colon empty. The position is rounded to six
  // decimals without trailing zeros, so 60.3912345 becomes 60.391235. A status word of 5 has two
  // bits set, 4 + 1, and brings two message lines.
  const std::vector<std::string> expected = {
      " DB update count: 1234", " DB clean count: 56", " Last DB update: ", "Last Tide update: ",
      "  Last Location: 60.391235 5.3212", "   DB Precision: 20m", "    Tide Active: Yes", "  Last Depth(m): ",
      "Current Tide(m): 0.0", "   Tide Station: Bergen", "       GPS Time: ", "Vardelog DB: /var/db/bathymetry.fdb",
      "", "KVXWakrel Flag Status 5", "Invalid date from GPS.", "No Depth received since last log entry."};
  EXPECT_EQ(lines, expected);
  EXPECT_FALSE(w->lblWarning->isVisible());  // level 9 in Deepsea mode

  ASSERT_TRUE(ship->SetStatusWord1(0));
  ASSERT_TRUE(ship->SetIntChannel(1, 0));
  w->btnRefreshClick();
  const std::vector<std::string> again = Lines(w->mmoVardeLog);
  // With no bit set the result stands on the status line itself, and the messages of the earlier
  // read are gone.
  EXPECT_EQ(again.back(), "KVXWakrel Flag Status 0: Successful");
  // The tide line is still at index 6, so a refresh replaces the memo's text rather than adding to
  // it.
  EXPECT_EQ(again[6], "    Tide Active: No");
  w->close();

  // The block cannot be read.
  chart.ship = nullptr;
  w = Open();
  // A missing ship record replaces the whole memo with this one line.
  EXPECT_EQ(Lines(w->mmoVardeLog), std::vector<std::string>{"Unable to get wakrel shared memory"});
  w->close();
}

TEST_F(SysInfoTest, PrecisionTextsAndTheWarning) {
  // Levels 15, 13, 11 and 9 stand for 2.5, 5, 10 and 20 metres. An unknown level is printed as its
  // number after a b, so 7 gives b7. The warning stays away for level 15 in inshore mode, level 9
  // in deepsea mode and level 0 in both. The other pairs tested here raise it.
  struct Case {
    int32_t level;
    bool inshore;
    const char* text;
    bool warning;
  } cases[] = {
      {15, true, "   DB Precision: 2.5m", false}, {9, false, "   DB Precision: 20m", false},
      {0, true, "   DB Precision: 0", false},     {0, false, "   DB Precision: 0", false},
      {9, true, "   DB Precision: 20m", true},    {15, false, "   DB Precision: 2.5m", true},
      {11, false, "   DB Precision: 10", true},   {13, false, "   DB Precision: 5", true},
      {7, false, "  DB Precision: b7", true},
  };
  TdlgSysInfo* w = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    HalvorixRecord.InshoreMode = c.inshore;
    ASSERT_TRUE(ship->SetChannelValue(103, c.level));
    w->btnRefreshClick();
    EXPECT_EQ(Lines(w->mmoVardeLog)[5], c.text);
    // Asked relative to the window, so a label that would be hidden by something outside the
    // window is not mistaken for one switched off.
    EXPECT_EQ(w->lblWarning->isVisibleTo(w), c.warning);
  }
  w->close();
}

TEST_F(SysInfoTest, DatabaseMemoOnARealDatabase) {
  fb::Attachment att;
  CreateDb(att, dbPath);
  // Tables are counted by the start of their name: two with BATHY as deepsea, one with BATHI as
  // inshore, one with ROUGH. Firebird turns an unquoted name into capitals, so bathi0003 is
  // counted too.
  Exec(att, {"CREATE TABLE BATHY0001 (PCODE INTEGER)", "CREATE TABLE BATHY0002 (PCODE INTEGER)",
             "CREATE TABLE bathi0003 (PCODE INTEGER)", "CREATE TABLE ROUGH0001 (PCODE INTEGER)",
             "INSERT INTO BATHY0001 VALUES (7)", "INSERT INTO ROUGH0001 VALUES (8)"});
  att.Disconnect();
  TQ7TDataModule dm;
  dm.SetDatabaseName(dbPath);
  ASSERT_TRUE(dm.Connect(""));
  chart.dm = &dm;
  TdlgSysInfo* w = Open();
  const std::vector<std::string> lines = Lines(w->mmoLastErr);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "DB: " + dbPath);
  // The age depends on the moment of the run, so the test looks at the label alone.
  EXPECT_EQ(lines[1].rfind("DB Age: ", 0), 0u) << lines[1];
  const auto size = fs::file_size(dbPath);
  // Makes sure the size is given in KB, as a file of 1000 bytes or less would be given in bytes.
  ASSERT_GT(size, 1000u);
  EXPECT_EQ(lines[2], "DB Size: " + FormatFloat("#,###,###", double(Round(size / 1000.0))) + " KB");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "Data Path: " + ConfigRecord.DataPath);
  EXPECT_EQ(lines[5], "Deepsea tables:2");
  EXPECT_EQ(lines[6], "Inshore tables:1");
  EXPECT_EQ(lines[7], "Roughness tables:1");
  EXPECT_EQ(lines[8], "Last Error:");
  EXPECT_EQ(lines[9], "Error=the last one");

  // Behind the code of the day: the two delete functions, No and then Yes.
  std::string code;
  // The code changes with the day, so the test asks the same function for it instead of holding a
  // fixed one.
  GetSupportCode(code);
  prompts.entries = {code};
  w->btnTechSupportClick();
  ASSERT_TRUE(w->TechPageVisible());
  // One answer for each question to come: No to the first depth delete, Yes to the second and Yes
  // to the roughness delete.
  prompts.answers = {false, true, true};
  w->btnDeleteDepth->click();
  EXPECT_EQ(prompts.LastQuestion(), "Warning! this function will delete all your depth points. Ok to proceed?");
  // A second connection looks at the rows from outside, so it sees what was committed and not what
  // is pending in the window's own connection.
  fb::Attachment check;
  check.SetPath(dbPath);
  ASSERT_TRUE(check.Connect());
  // Refusing the question leaves the row in place.
  EXPECT_EQ(Select(check, "SELECT COUNT(*) FROM BATHY0001")[0][0].AsInt(), 1);
  w->btnDeleteDepth->click();
  w->btnDelRough->click();
  EXPECT_EQ(prompts.LastQuestion(),
            "Warning! this function will delete all your roughness and hardness points. Ok to proceed?");
  EXPECT_EQ(Select(check, "SELECT COUNT(*) FROM BATHY0001")[0][0].AsInt(), 0);
  EXPECT_EQ(Select(check, "SELECT COUNT(*) FROM ROUGH0001")[0][0].AsInt(), 0);
  EXPECT_TRUE(Tables(check).count("BATHY0002"));  // the tables stay
  // The busy cursor must have been taken back, or it would stay over the whole application.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  w->btnShowTables->click();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  w->close();
}

TEST_F(SysInfoTest, DatabaseSizeTexts) {
  // Up to 1000 bytes the size is given in bytes, and above that in thousands, rounded: 1501 / 1000
  // gives 2 KB. An empty file reads the same as a missing one, with no number at all.
  struct Case {
    int bytes;  // -1: no file
    const char* line;
  } cases[] = {{-1, "DB Size:  bytes"}, {0, "DB Size:  bytes"}, {999, "DB Size: 999 bytes"},
               {1000, "DB Size: 1,000 bytes"}, {1501, "DB Size: 2 KB"}, {2500000, "DB Size: 2,500 KB"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string path = prefix.path() + "/size-" + std::to_string(c.bytes) + ".fdb";
    if (c.bytes >= 0) std::ofstream(path, std::ios::binary) << std::string(size_t(c.bytes), 'x');
    // Called directly, without a window or a database, as the size and age come from the file
    // alone.
    const auto lines = DatabaseMemoLines(path, "/data", 0, 0, 0, "");
    EXPECT_EQ(lines[0], "DB: " + path);
    // The age line is empty when there is no file to take it from.
    EXPECT_EQ(lines[1].empty(), c.bytes < 0);
    EXPECT_EQ(lines[2], c.line);
  }
}

// A process named like the logger in this prefix is seen, at most once a
// minute; one of another prefix is another installation's.
TEST_F(SysInfoTest, LoggerProcessCheckedOnceAMinute) {
  // A copy of sleep under the logger's name, since a process takes its name from the program file
  // it runs.
  const std::string exe = prefix.path() + "/KVXWakrel3D";
  fs::copy_file("/bin/sleep", exe);
  fs::permissions(exe, fs::perms::owner_all);
  // A new child may carry its parent's name until it has switched to its own program, so the test
  // waits until the process list shows the expected one.
  auto seen = [](pid_t pid) {
    return WaitUntil([&] {
      for (const auto& p : ListProcesses())
        if (p.Pid == pid && p.ExeName == "KVXWakrel3D") return true;
      return false;
    });
  };
  // Declared outside the block, so the process can still be found and killed after the other
  // prefix is gone.
  DetachedLaunch foreign;
  {
    TempPrefix other;  // the child works in another prefix
    foreign = LaunchDetached(exe, {"60"});
  }
  ASSERT_GT(foreign.Pid, 0);
  ASSERT_TRUE(seen(foreign.Pid));
  TdlgSysInfo* w = Open();
  // The foreign logger is running at this point but must not count.
  EXPECT_EQ(w->lblWakrel->text(), "Not Active");
  EXPECT_EQ(TdlgSysInfo::TextColour(w->lblWakrel), 255);

  const DetachedLaunch child = LaunchDetached(exe, {"60"});
  ASSERT_GT(child.Pid, 0);
  ASSERT_TRUE(seen(child.Pid));
  EXPECT_EQ(ProcessPrefixPath(child.Pid), prefix.path());
  // 30 seconds after the check made on opening, the refresh still shows the old answer. Another 31
  // make 61, and the process list is read again.
  now += 30.0 / 86400;
  w->btnRefreshClick();
  EXPECT_EQ(w->lblWakrel->text(), "Not Active");  // checked less than a minute ago
  now += 31.0 / 86400;
  w->btnRefreshClick();
  EXPECT_EQ(w->lblWakrel->text(), "Running");
  EXPECT_EQ(TdlgSysInfo::TextColour(w->lblWakrel), 32768);

  for (pid_t pid : {child.Pid, foreign.Pid}) ::kill(pid, SIGKILL);
  // Both processes must be gone first, or the last check could still find one of them.
  ASSERT_TRUE(WaitUntil([&] { return !ProcessIsAlive(child.Pid) && !ProcessIsAlive(foreign.Pid); }));
  w->btnRefreshClick();
  // The logger is dead, but the clock has not moved since the last check, so the kept answer
  // stands until two more minutes have passed.
  EXPECT_EQ(w->lblWakrel->text(), "Running");
  now += 2.0 / 1440;
  w->btnRefreshClick();
  EXPECT_EQ(w->lblWakrel->text(), "Not Active");
  w->close();
}

TEST_F(SysInfoTest, LoggingServiceStartAndStop) {
  ServiceEntry svc;
  svc.Name = "VardeSvc3D";
  svc.Kind = ServiceKind::Command;
  // Sleeping for 600 seconds keeps the service alive for the whole test, so it ends through the
  // stop button and not by itself.
  svc.Program = "/bin/sleep";
  svc.Arguments = {"600"};
  std::string error;
  ASSERT_TRUE(InstallService(svc, &error)) << error;
  ServiceEntry firebird;
  firebird.Name = "FirebirdServerDefaultInstance";
  // An embedded service has no program to start here, and it shows as running straight after being
  // installed.
  firebird.Kind = ServiceKind::Embedded;
  ASSERT_TRUE(InstallService(firebird, &error)) << error;

  TdlgSysInfo* w = Open();
  EXPECT_EQ(w->lblVardeLog->text(), "Not Active");
  EXPECT_EQ(w->lblServiceRunning->text(), "VardeLog3D service is not running");
  EXPECT_EQ(w->lblFireBird->text(), "Running");
  EXPECT_EQ(TdlgSysInfo::TextColour(w->lblFireBird), 32768);

  w->btnStartService->click();
  // Checked without a wait, so the click handler has to return after the service has reached its
  // new state.
  EXPECT_EQ(QueryServiceState("VardeSvc3D"), kServiceRunning);
  EXPECT_EQ(w->lblVardeLog->text(), "Running");
  EXPECT_EQ(w->lblServiceRunning->text(), "VardeLog3D service is running");

  // No leaves the service running. The stop takes a Yes to the warning.
  prompts.answers = {false};
  w->btnStopService->click();
  EXPECT_EQ(prompts.LastQuestion(),
            "Warning the Vardelog service is responsible for recording you depth data to the database. Only stop "
            "this service if directed by Tech Support. Do you wish to proceed?");
  EXPECT_EQ(QueryServiceState("VardeSvc3D"), kServiceRunning);
  prompts.answers = {true};
  w->btnStopService->click();
  EXPECT_EQ(QueryServiceState("VardeSvc3D"), kServiceStopped);
  EXPECT_EQ(w->lblVardeLog->text(), "Not Active");
  EXPECT_EQ(TdlgSysInfo::TextColour(w->lblVardeLog), 255);
  w->close();
  // The entries are removed so that no other test finds these services installed.
  UninstallService("VardeSvc3D");
  UninstallService("FirebirdServerDefaultInstance");
}

TEST_F(SysInfoTest, SupportCodes) {
  std::string code;
  GetSupportCode(code);
  ASSERT_EQ(code.size(), 6u);
  // One press of the support button: what is typed, which messages follow and whether the page is
  // shown afterwards.
  struct Step {
    std::vector<std::string> entries;  // empty: the box is cancelled
    std::vector<std::string> messages;
    bool visible;
  };
  // A wrong code brings two messages, a cancelled box one. Once the page is open, cancelling
  // leaves it open without a message, but a wrong code hides it again. The wrong entry is 000000,
  // or 111111 on a day when 000000 happens to be right.
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"right, then cancelled", {{{code}, {}, true}, {{}, {}, true}}},
      {"wrong", {{{code == "000000" ? "111111" : "000000"}, {"Invalid Password", "Invalid password"}, false}}},
      {"cancelled", {{{}, {"Invalid password"}, false}}},
      {"right, then wrong", {{{code}, {}, true}, {{"12"}, {"Invalid Password", "Invalid password"}, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TdlgSysInfo* w = Open();
    EXPECT_FALSE(w->TechPageVisible());
    for (const Step& s : c.steps) {
      // Cleared before each press, so a step is compared with its own messages alone.
      prompts.messages.clear();
      prompts.entries.assign(s.entries.begin(), s.entries.end());
      w->btnTechSupport->click();
      EXPECT_EQ(prompts.messages, s.messages);
      EXPECT_EQ(w->TechPageVisible(), s.visible);
      if (s.visible) {
        EXPECT_EQ(w->PageControl1->currentWidget(), w->tabTech);
      }
    }
    EXPECT_EQ(prompts.prompts.back(), "Input Box|Enter support password");
    w->close();
  }
}

TEST_F(SysInfoTest, TechSupportSettingsAndCounters) {
  WriteUserSetting("GridSize", "i", SettingValue(int64_t{512}));
  WriteUserSetting("ContourSize", "i", SettingValue(int64_t{2}));
  WriteUserSetting("ContourColour", "i", SettingValue(int64_t{255}));
  TdlgSysInfo* w = Open();
  std::string code;
  GetSupportCode(code);
  prompts.entries = {code};
  w->btnTechSupportClick();
  EXPECT_EQ(w->cbxGS->currentText(), "512");
  EXPECT_EQ(w->edtContourSize->text(), "2");
  EXPECT_EQ(TdlgSysInfo::TextColour(w->lblColour), 255);
  w->cbxGS->setCurrentIndex(1);
  // Qt sends activated for a user's choice but not for setCurrentIndex, so the test sends it by
  // hand to run the handler.
  emit w->cbxGS->activated(1);
  EXPECT_EQ(ReadUserInt("GridSize", 0, false), 1024);

  // The applied counts add up over the rows. 9 is not stored, so 4 stays, yet the contour style is
  // applied again. Letters neither store nor apply anything.
  struct Edit {
    const char* text;
    int64_t stored;
    int applied;
  } edits[] = {{"4", 4, 1}, {"9", 4, 2}, {"abc", 4, 2}, {"1", 1, 3}};
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.text);
    // Selecting the text first makes the typed key replace the old digit instead of following it.
    w->edtContourSize->selectAll();
    QTest::keyClicks(w->edtContourSize, e.text);
    EXPECT_EQ(ReadUserInt("ContourSize", 0, false), e.stored);
    EXPECT_EQ(chart.contourApplied, e.applied);
  }
  EXPECT_EQ(HalvorixRecord.ContourSize, 1);

  std::vector<int32_t> offered;
  // Takes the place of the colour dialog: the first call picks a colour, the second returns
  // nothing, as a cancelled dialog would.
  w->ChooseColour = [&](int32_t initial) -> std::optional<int32_t> {
    offered.push_back(initial);
    return offered.size() == 1 ? std::optional<int32_t>(0x00408000) : std::nullopt;
  };
  w->btnChangeCol->click();
  w->btnChangeCol->click();  // cancelled
  // The second call is offered the colour chosen in the first, so the new value is already in use
  // when the dialog opens again.
  EXPECT_EQ(offered, (std::vector<int32_t>{255, 0x00408000}));
  EXPECT_EQ(ReadUserInt("ContourColour", 0, false), 0x00408000);
  EXPECT_EQ(HalvorixRecord.ContourColour, 0x00408000);
  EXPECT_EQ(TdlgSysInfo::TextColour(w->lblColour), 0x00408000);
  // One more than after the edits, 3 + 1, so the cancelled choice did not apply anything.
  EXPECT_EQ(chart.contourApplied, 4);

  // The counters' reset request goes into the ship record.
  w->btnResetcount->click();
  int32_t v = 0;
  ASSERT_TRUE(ship->GetChannelValue(106, v));
  // Channel 106 is the update count. The request is left there as -1, a value no count can have.
  EXPECT_EQ(v, -1);

  // Auto update refreshes on the timer's ticks.
  w->chkAutoUpdate->click();
  EXPECT_TRUE(w->Timer1->isActive());
  // Moves the clock on by a day, so the time shown must come from this tick and not from the
  // opening.
  now += 1.0;
  w->Timer1Timer();
  EXPECT_EQ(w->lblLastUpdate->text().toStdString(), DateTimeToStr(now));
  EXPECT_TRUE(w->Timer1->isActive());
  w->chkAutoUpdate->click();
  EXPECT_FALSE(w->Timer1->isActive());

  // Closing frees the window and tells the chart.
  QPointer<TdlgSysInfo> alive(w);
  w->btnExit->click();
  EXPECT_EQ(chart.closed, 1);
  // Delayed deletions are sent by hand inside the wait, since Qt may otherwise hold them until
  // control returns to an event loop.
  ASSERT_TRUE(WaitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return alive.isNull();
  }));
}

TEST_F(SysInfoTest, FileVersionsOfTheInstalledPrograms) {
  const std::string self = CurrentExecutablePath();
  // The test program itself is copied in as two of the installed programs, so the version expected
  // for them can be read from the running file.
  fs::create_directories(ConfigRecord.InstallPath + "/KVXWakrel");
  fs::copy_file(self, ConfigRecord.InstallPath + "/halvorix");
  fs::copy_file(self, ConfigRecord.InstallPath + "/KVXWakrel/kvxwakrel3d");
  std::ofstream(ConfigRecord.InstallPath + "/pelorin") << "no version in here";
  TrsFileVersion v;
  ASSERT_TRUE(v.ReadFrom(self));
  const std::string number = std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." +
                              std::to_string(v.Release) + "." + std::to_string(v.Build);
  TdlgSysInfo* w = Open();
  prompts.messages.clear();
  w->btnFileVersions->click();
  // The third file has no version to read and is left out of the messages without an error.
  EXPECT_EQ(prompts.messages, (std::vector<std::string>{"Halvorix: " + number, "KVXWakrel3D: " + number}));
  w->close();
}

TEST_F(SysInfoTest, FactsAndGrabs) {
  HalvorixRecord.PlotterText = "No Plotter Installed";
  HalvorixRecord.TextureUnits = 8;
  HalvorixRecord.GraphicsRenderer = "Mesa llvmpipe";
  // Versions 0 and 2 count as old and 3 as the latest, while the number is shown in each case.
  // Camera modes 1 to 3 have names. Others show their number with a question mark.
  struct Case {
    int32_t sm, camera;
    const char* smText;
    const char* cameraText;
  } cases[] = {{0, 1, "Old (0)", "Full"}, {2, 2, "Old (2)", "Default"}, {3, 3, "Latest (3)", "Low"},
               {4, 5, "Unknown (4)", "5 ?"}, {-1, 0, "Unknown (-1)", "0 ?"}};
  TdlgSysInfo* w = Open();
  for (const Case& c : cases) {
    HalvorixRecord.SharedMemoryVersion = c.sm;
    chart.camera = c.camera;
    w->btnRefreshClick();
    EXPECT_EQ(w->lblSMVersion->text(), c.smText);
    EXPECT_EQ(w->lblCameraMode->text(), c.cameraText);
  }
  EXPECT_EQ(w->lblGridSize->text(), "1024");
  EXPECT_EQ(w->lblTextures->text(), "8");
  EXPECT_EQ(w->lblCard->text(), "Mesa llvmpipe");
  EXPECT_EQ(w->lblPlotter->text(), "No Plotter Installed");
  EXPECT_EQ(w->windowTitle(), "System Information");

  std::string code;
  GetSupportCode(code);
  // The support page opens with the code, so it is entered before the tour of the pages.
  prompts.entries = {code};
  w->btnTechSupportClick();
  for (int i = 0; i < w->PageControl1->count(); ++i) {
    w->PageControl1->setCurrentIndex(i);
    // Lets the page change take effect before the picture is taken.
    QCoreApplication::processEvents();
    QImage img = GrabKept(*w, "sysinfo_page_" + std::to_string(i));
    EXPECT_GT(img.width(), 300);
  }
  w->pgcTech->setCurrentIndex(1);
  GrabKept(*w, "sysinfo_tech_functions");
  w->close();
}

}  // namespace
}  // namespace hx::testing
