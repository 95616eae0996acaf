// The chart program's start-up in a temporary prefix with real settings files,
// real services (the test service program) and real message windows; the
// windows of the start are a recording fake and the boxes a script.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <fstream>
#include <sstream>

#include "platform/testsupport/Services.h"
#include "chart/Startup.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/KVXSystem.h"
#include "foundation/Records.h"
#include "foundation/Service.h"
#include "foundation/Settings.h"
#include "platform/CaseFs.h"
#include "platform/FirebirdService.h"
#include "platform/Messages.h"
#include "platform/Prefix.h"
#include "platform/Processes.h"
#include "platform/ServiceManager.h"
#include "platform/testsupport/TempPrefix.h"
#include "platform/testsupport/TestPrograms.h"

using namespace hx;
using namespace hx::chart;

namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "chart_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

struct FakeWindows : IStartupWindows {
  TConfigChoice choice;
  TGraphicsProbe probe{3, 1, true, 4, "Test renderer"};
  bool proceed = true;
  std::string closeRequestFromChart;
  std::vector<std::string> calls;
  int dialogMode = 0;
  std::string dialogDB, dialogData;
  std::string splashDB, splashMode;
  std::vector<int> progress;

  TConfigChoice RunConfigDialog(int mode, const std::string& db, const std::string& data) override {
    calls.push_back("dialog");
    dialogMode = mode, dialogDB = db, dialogData = data;
    return choice;
  }
  TGraphicsProbe ShowSplashAndProbe(const std::string& dbText) override {
    calls.push_back("splash");
    splashDB = dbText;
    return probe;
  }
  bool CardWarning(int, const std::string&) override {
    calls.push_back("warning");
    return proceed;
  }
  void SetSplashMode(const std::string& t) override { splashMode = t; }
  void SetSplashProgress(int p) override { progress.push_back(p); }
  void CreateProgressWindow() override { calls.push_back("progress"); }
  void CreateDataModule() override { calls.push_back("datamodule"); }
  void CreateChartWindow() override {
    calls.push_back("chart");
    if (!closeRequestFromChart.empty()) HalvorixRecord.CloseRequest = closeRequestFromChart;
  }
  void ReleaseSplash() override { calls.push_back("release"); }
};

class StartupTest : public ::testing::Test {
 public:
  void SetUp() override {
    EnsureApp();
    ResetRecords();
    programFolder = prefix.driveC() + "/Halvorix3D/";
    std::filesystem::create_directories(programFolder);
    dataFolder = prefix.driveC() + "/Halvorix3D/data";
    std::filesystem::create_directories(dataFolder);
    options.ProgramFolder = programFolder;
    options.ServicePolls = 50;
    options.ServicePollMs = 50;
    options.FirebirdRecheckMs = 10;
    options.LoggingRestartPauseMs = 10;
    options.RestartRequestPauseMs = 10;
  }
  void TearDown() override {
    hx::testing::KillServiceProcesses();
  }

  void Firebird() { ASSERT_TRUE(RegisterFirebirdService(FirebirdServiceMode::Embedded)); }
  void LoggingService(bool start) {
    ServiceEntry e;
    e.Name = kLoggingServiceName;
    e.Program = hx::testing::TestProgram("hxtestservice");
    e.Arguments = {std::string("--name=") + kLoggingServiceName};
    ASSERT_TRUE(InstallService(e));
    if (start) ASSERT_EQ(StartServiceByNameForTest(), kServiceRunning);
  }
  uint8_t StartServiceByNameForTest() {
    StartService(kLoggingServiceName);
    for (int i = 0; i < 200 && GetServiceState(kLoggingServiceName) != kServiceRunning; ++i) usleep(20000);
    return GetServiceState(kLoggingServiceName);
  }
  void Touch(const std::string& name) { std::ofstream(dataFolder + "/" + name) << "x\n"; }

  // The boot log's messages, without their time stamps.
  std::vector<std::string> BootLog() {
    std::ifstream in(dataFolder + "/bootlog.txt");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const auto at = line.find("  ");
      out.push_back(at == std::string::npos ? line : line.substr(at + 2));
    }
    return out;
  }

  hx::testing::TempPrefix prefix;
  hx::testing::ScriptedPrompts prompts;
  hx::ScopedPrompts usePrompts{prompts};
  std::string programFolder, dataFolder;
  StartupOptions options;
  FakeWindows windows;
  std::unique_ptr<MessageWindow> sibling;
};

const std::vector<std::string> kFullLog = {"Application started",   "Start services",      "Check applications running",
                                           "Create splash screen",  "Create progress bar", "Create datamodule",
                                           "Create main form",      "Run Halvorix"};

}  // namespace

TEST_F(StartupTest, PlainStartRunsEveryStepInOrderAndAsksForTheLoggingService) {
  Firebird();
  prompts.answers = {false};
  EXPECT_EQ(RunStartup(windows, options), StartupResult::Run);
  EXPECT_EQ(BootLog(), kFullLog);
  EXPECT_EQ(windows.calls,
            (std::vector<std::string>{"splash", "progress", "datamodule", "chart", "release"}));
  EXPECT_EQ(prompts.questions,
            (std::vector<std::string>{"Vardelog service is not running. Do you wish to start it now?"}));
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_EQ(windows.progress, (std::vector<int>{55, 80}));
  EXPECT_EQ(windows.splashDB, "Db: " + ConfigRecord.DefaultDB);
  EXPECT_TRUE(DirectoryExistsCI(dataFolder + "/Profiles"));
  EXPECT_EQ(ConfigRecord.GridSize, 1024);
  EXPECT_EQ(ConfigRecord.HalfGrid, 512);
  EXPECT_EQ(ConfigRecord.RasterSize, 1024);
  EXPECT_EQ(HalvorixRecord.TextureUnits, 4);
  EXPECT_EQ(HalvorixRecord.GraphicsRenderer, "Test renderer");
  EXPECT_EQ(HalvorixRecord.RegridSize, 1);
  EXPECT_EQ(HalvorixRecord.SmoothLevel, 2);
  EXPECT_EQ(AppClass.Title, "Halvorix");
  EXPECT_EQ(AppClass.HelpFile, "HALVORIXHELP.CHM");
  // A missing run mode reads as Inshore and is written back.
  EXPECT_EQ(HalvorixRecord.InshoreMode, 1);
  EXPECT_EQ(HalvorixRecord.ProfileName, "Inshore");
  EXPECT_EQ(windows.splashMode, "Zeveriv Avu");
}

// Every way a start ends early, with what the user sees and the boot log.
TEST_F(StartupTest, EarlyExitsTable) {
  struct Case {
    std::string name;
    std::function<void(StartupTest&)> arrange;
    StartupResult result;
    std::vector<std::string> messages;
    std::vector<std::string> log;
  };
  const std::vector<std::string> stoppedLog = {"Application started", "Start services", "Startup stopped"};
  const std::vector<Case> cases = {
      {"firebird cannot start", [](StartupTest&) {}, StartupResult::Stopped,
       {"Firebird service is not running. Please conatct support."}, stoppedLog},
      {"cancelled in the dialog",
       [](StartupTest& t) {
         t.Firebird();
         t.Touch("OpenConfigWindow.txt");
         t.windows.choice.Cancelled = true;
       },
       StartupResult::Stopped, {}, stoppedLog},
      {"run mode changed to Classic",
       [](StartupTest& t) {
         t.Firebird();
         t.Touch("RunAsTech.txt");
         t.windows.choice.RunModeChoice = 2;
       },
       StartupResult::Stopped,
       {"Please restart Halvorix to begin in Classic mode. Halvorix will close following this message."}, stoppedLog},
      {"Pelorin open",
       [](StartupTest& t) {
         t.Firebird();
         t.prompts.answers = {false};
         t.sibling = std::make_unique<MessageWindow>("TApplication", "Pelorin", [](uint32_t, int64_t, int64_t) {
           return int64_t{0};
         });
         ASSERT_TRUE(t.sibling->Open());
       },
       StartupResult::SiblingRunning, {"Please close Pelorin before using Halvorix."},
       {"Application started", "Start services", "Check applications running"}},
      {"Armadex open",
       [](StartupTest& t) {
         t.Firebird();
         t.prompts.answers = {false};
         t.sibling = std::make_unique<MessageWindow>("TApplication", "Armadex", [](uint32_t, int64_t, int64_t) {
           return int64_t{0};
         });
         ASSERT_TRUE(t.sibling->Open());
       },
       StartupResult::SiblingRunning, {"Please close Armadex before using Halvorix."},
       {"Application started", "Start services", "Check applications running"}},
      {"chart window asks to close",
       [](StartupTest& t) {
         t.Firebird();
         t.prompts.answers = {false};
         t.windows.closeRequestFromChart = "CLOSENOW";
       },
       StartupResult::CloseNow, {},
       {"Application started", "Start services", "Check applications running", "Create splash screen",
        "Create progress bar", "Create datamodule", "Create main form"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    sibling.reset();
    std::filesystem::remove_all(prefix.path());
    std::filesystem::create_directories(prefix.path());
    SetUp();
    ResetRecords();
    prompts = {};
    windows = FakeWindows{};
    c.arrange(*this);
    EXPECT_EQ(RunStartup(windows, options), c.result);
    EXPECT_EQ(prompts.messages, c.messages);
    EXPECT_EQ(BootLog(), c.log);
    sibling.reset();
  }
}

TEST_F(StartupTest, RunModeChangeStopsTheRunningLoggingServiceAndTheNextStartRestartsIt) {
  Firebird();
  LoggingService(true);
  Touch("RunAsTech.txt");
  windows.choice.RunModeChoice = 1;
  EXPECT_EQ(RunStartup(windows, options), StartupResult::Stopped);
  EXPECT_EQ(windows.dialogMode, cmTechnician);
  EXPECT_NE(GetServiceState(kLoggingServiceName), kServiceRunning);
  EXPECT_TRUE(FileExistsCI(dataFolder + "/RestartVardeLog.txt"));
  SettingValue dual;
  ReadAllUsersSetting("DualMode", "i", int64_t{9}, false, dual);
  EXPECT_EQ(AsInt(dual), 1);

  // The next start consumes the request and starts the service again.
  std::filesystem::remove(dataFolder + "/RunAsTech.txt");
  ResetRecords();
  windows = FakeWindows{};
  prompts = {};
  EXPECT_EQ(RunStartup(windows, options), StartupResult::Run);
  EXPECT_FALSE(FileExistsCI(dataFolder + "/RestartVardeLog.txt"));
  EXPECT_EQ(GetServiceState(kLoggingServiceName), kServiceRunning);
  EXPECT_TRUE(prompts.questions.empty());
}

TEST_F(StartupTest, ClassicIsStoredAsTwoAndReadsAsDeepsea) {
  Firebird();
  Touch("OpenConfigWindow.txt");
  windows.choice.RunModeChoice = 2;
  ASSERT_EQ(RunStartup(windows, options), StartupResult::Stopped);
  std::filesystem::remove(dataFolder + "/OpenConfigWindow.txt");
  ResetRecords();
  windows = FakeWindows{};
  prompts.answers = {false};
  ASSERT_EQ(RunStartup(windows, options), StartupResult::Run);
  EXPECT_EQ(HalvorixRecord.InshoreMode, 0);
  EXPECT_EQ(HalvorixRecord.ProfileName, "DeepSea");
  EXPECT_EQ(windows.splashMode, "Zazezir Uze");
}

// Without the dialog the grid size comes from the run mode's own profile.
TEST_F(StartupTest, GridSizeIsReadFromTheRunModesProfile) {
  Firebird();
  ResetRecords();
  InitialiseRecords(programFolder);
  WriteAllUsersSetting("DualMode", "i", int64_t{1});
  HalvorixRecord.ProfileName = "Inshore";
  WriteUserSetting("GridSize", "i", int64_t{512});
  HalvorixRecord.ProfileName = "DeepSea";
  WriteUserSetting("GridSize", "i", int64_t{1024});
  ResetRecords();
  prompts.answers = {false};
  ASSERT_EQ(RunStartup(windows, options), StartupResult::Run);
  EXPECT_EQ(ConfigRecord.GridSize, 512);
}

// Only 512 and 1024 are grid sizes: anything else in the profile (a size
// whose raster cannot be held, text, nothing) starts with 1024, and the
// profile keeps what it holds.
TEST_F(StartupTest, AGridSizeOtherThan512Or1024TakesTheDefault) {
  Firebird();
  const struct {
    const char* stored;
    int32_t grid;
  } cases[] = {{"1000000", 1024}, {"3000", 1024}, {"0", 1024},   {"-512", 1024},
               {"256", 1024},     {"2048", 1024}, {"abc", 1024}, {"512", 512}};
  for (const auto& c : cases) {
    ResetRecords();
    InitialiseRecords(programFolder);
    WriteAllUsersSetting("DualMode", "i", int64_t{1});
    HalvorixRecord.ProfileName = "Inshore";
    WriteUserSetting("GridSize", "s", std::string(c.stored));
    ResetRecords();
    prompts.answers = {false};
    ASSERT_EQ(RunStartup(windows, options), StartupResult::Run) << c.stored;
    EXPECT_EQ(ConfigRecord.GridSize, c.grid) << c.stored;
    EXPECT_EQ(ConfigRecord.RasterSize, c.grid) << c.stored;
    EXPECT_EQ(ReadUserString("GridSize", "", false), c.stored);
  }
}

TEST_F(StartupTest, DialogChoicesAreTakenOver) {
  Firebird();
  Touch("OpenConfigWindow.txt");
  prompts.answers = {false};
  windows.choice.GridSize = 512;
  windows.choice.DebugRender = true;
  windows.choice.ClearSharedMemory = true;
  windows.choice.UseDefaultDB = false;
  windows.choice.DBPath = "";  // an empty name keeps the discovered database
  windows.choice.DataPath = dataFolder + "/";
  windows.choice.TerrainQualityDistance = 2;
  windows.choice.ScreenSize = 3;
  windows.choice.WindowBorders = false;
  windows.choice.WireFrame = true;
  ResetRecords();
  ASSERT_EQ(RunStartup(windows, options), StartupResult::Run);
  EXPECT_EQ(windows.dialogMode, cmUserOptions);
  EXPECT_EQ(windows.dialogData, dataFolder);
  EXPECT_EQ(ConfigRecord.DefaultDB, windows.dialogDB);
  EXPECT_EQ(ConfigRecord.DataPath, dataFolder);
  EXPECT_EQ(ConfigRecord.GridSize, 512);
  EXPECT_EQ(ConfigRecord.RenderMode, 1);
  EXPECT_EQ(ConfigRecord.ConfigDialogFlag, 1);
  EXPECT_EQ(ConfigRecord.TerrainQualityDistance, 2);
  EXPECT_EQ(ConfigRecord.ScreenSize, 3);
  EXPECT_EQ(ConfigRecord.WindowBorders, 0);
  EXPECT_EQ(ConfigRecord.WireFrame, 1);
}

TEST_F(StartupTest, GraphicsShortfallTable) {
  struct Case {
    bool multitexture;
    int units;
    bool proceed;
    bool warned;
    std::vector<std::string> messages;
    std::string closeRequest;
    int grid;
  };
  const std::vector<Case> cases = {
      {true, 4, true, false, {}, "", 1024},
      {true, 1, true, true, {}, "", 512},  // one unit: the small grid even when 1024 was chosen
      {true, 1, false, true, {}, "GRAPHICCARDPROBLEM", 512},
      {false, 4, false, true, {"MutltiTexture not available"}, "GRAPHICCARDPROBLEM", 1024},
  };
  Firebird();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units);
    ResetRecords();
    windows = FakeWindows{};
    windows.probe = {2, 1, c.multitexture, c.units, "r"};
    windows.proceed = c.proceed;
    prompts = {};
    prompts.answers = {false};
    ASSERT_EQ(RunStartup(windows, options), StartupResult::Run);
    EXPECT_EQ(std::count(windows.calls.begin(), windows.calls.end(), "warning"), c.warned ? 1 : 0);
    EXPECT_EQ(prompts.messages, c.messages);
    EXPECT_EQ(HalvorixRecord.CloseRequest, c.closeRequest);
    EXPECT_EQ(ConfigRecord.GridSize, c.grid);
    EXPECT_EQ(ConfigRecord.RasterSize, c.grid);
  }
}

TEST_F(StartupTest, ConfigModeTable) {
  InitialiseRecords(programFolder);
  struct Case {
    std::vector<std::string> markers;
    bool f9, f11, f12;
    int mode;
  };
  const std::vector<Case> cases = {
      {{}, false, false, false, cmNone},
      {{}, false, true, true, cmUserOptions},
      {{}, true, false, true, cmProfessional},
      {{}, false, true, false, cmNone},
      {{"OpenConfigWindow.txt"}, false, false, false, cmUserOptions},
      {{"OpenConfigWindow.txt"}, true, false, true, cmUserOptions},
      {{"runastech.TXT"}, false, true, true, cmTechnician},
      {{"RunAsTech.txt", "OpenConfigWindow.txt"}, false, false, false, cmTechnician},
  };
  for (const auto& c : cases) {
    for (const auto& m : {"RunAsTech.txt", "OpenConfigWindow.txt"}) DeleteFileCI(dataFolder + "/" + m);
    for (const auto& m : c.markers) Touch(m);
    EXPECT_EQ(ChooseConfigMode(c.f9, c.f11, c.f12), c.mode) << c.markers.size() << c.f9 << c.f11 << c.f12;
  }
}

TEST_F(StartupTest, TextureUnitOverrideFilesTable) {
  const std::string dir = prefix.path() + "/cwd";
  std::filesystem::create_directories(dir);
  struct Case {
    bool two, one;
    int units, expected;
  };
  for (const auto& c : std::vector<Case>{{false, false, 8, 8}, {true, false, 8, 2}, {false, true, 8, 1},
                                         {true, true, 8, 1}, {true, false, 1, 2}}) {
    std::filesystem::remove(dir + "/forcetextureunits1.txt");
    std::filesystem::remove(dir + "/forcetextureunits2.txt");
    if (c.two) std::ofstream(dir + "/forcetextureunits2.txt") << "x";
    if (c.one) std::ofstream(dir + "/forcetextureunits1.txt") << "x";
    EXPECT_EQ(ApplyTextureUnitOverrides(c.units, dir), c.expected) << c.two << c.one << c.units;
  }
}
