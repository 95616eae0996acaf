// The real halvorix program in a temporary prefix under X, and the graphics
// probe on the X display's OpenGL.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/testsupport/Services.h"
#include "chart/Splash.h"
#include "store/DatabaseTemplate.h"
#include "store/FbEnvironment.h"
#include "foundation/KVXSystem.h"
#include "foundation/Records.h"
#include "platform/FirebirdService.h"
#include "platform/Processes.h"
#include "platform/ServiceManager.h"
#include "platform/SingleInstance.h"
#include "platform/gui/KeyState.h"
#include "platform/testsupport/TempPrefix.h"
#include "platform/testsupport/TestPrograms.h"

using namespace hx;

namespace {

// QApplication keeps references to argc and argv for as long as it lives, so these are static
// rather than locals. The object is created once and never deleted; later calls find the existing
// instance and do nothing, which lets every SetUp call this.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "chart_gl_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// Each test gets its own prefix with only the program and its textures in it. Databases and the
// logging service are added by the tests that need them, through Database() and
// LoggingServiceRunning(). Results are then read from the exit code, stderrText and the boot log.
class HalvorixProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    install = prefix.driveC() + "/Halvorix3D";
    data = install + "/data";
    // This creates the install folder too, as the parent of data, so the copy below has somewhere
    // to go.
    std::filesystem::create_directories(data);
    // The program runs from a copy in the install folder, as installed.
    std::filesystem::copy_file(HX_HALVORIX, install + "/halvorix");
    // With the textures it ships beside it.
    std::filesystem::create_directories(install + "/textures");
    // The copy is flat: copy_file throws on a directory, so the textures folder may hold files
    // only.
    for (const auto& f : std::filesystem::directory_iterator(HX_TEXTURES_DIR))
      std::filesystem::copy_file(f.path(), install + "/textures/" + f.path().filename().string());
  }
  // Runs before the fixture's members are destroyed, so the service processes are ended while the
  // prefix still exists.
  void TearDown() override {
    hx::testing::KillServiceProcesses();
  }
  // Runs the program; with stopAt, ends it with a termination signal once the
  // boot log holds that line (the chart window runs until it is closed).
  int Run(const QString& cwd = {}, const std::string& stopAt = {}) {
    QProcess p;
    if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
    p.start(QString::fromStdString(install + "/halvorix"), {});
    if (!stopAt.empty()) {
      bool seen = false;
      // At most 1200 waits of 50 ms, about 60 seconds. The loop also ends when the program exits
      // by itself.
      for (int i = 0; i < 1200 && !seen && p.state() != QProcess::NotRunning; ++i) {
        // This is both the pause between polls and what lets QProcess notice an exit; no event
        // loop runs here, so without it state() would not change.
        p.waitForFinished(50);
        const auto log = BootLog();
        seen = std::find(log.begin(), log.end(), stopAt) != log.end();
      }
      EXPECT_TRUE(seen) << "no boot log line " << stopAt;
      // processId() is 0 once the process has ended, and kill(0, ...) would signal the test's own
      // process group, hence the check.
      if (p.state() != QProcess::NotRunning) ::kill(pid_t(p.processId()), SIGTERM);
    }
    EXPECT_TRUE(p.waitForFinished(60000));
    stderrText = p.readAllStandardError().toStdString();
    return p.exitCode();
  }
  // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper: the
  // calling test records it and carries on with its next statement.
  void Database() {
    std::string error;
    ASSERT_TRUE(fb::PrepareFirebird(&error)) << error;
    ASSERT_TRUE(store::CreateEmptyDatabase(data + "/bathymetry.fdb", "", &error)) << error;
    ASSERT_TRUE(store::CreateEmptyDatabase(data + "/DONT_DELETE.FDB", "", &error)) << error;
    // The suite's palettes, as installed.
    std::filesystem::create_directories(data + "/HalvorixPalettes");
    for (int i = 0; i < 8; ++i) {
      const std::string name = "/pal" + std::to_string(i) + ".cpt";
      std::filesystem::copy_file(std::string(HX_SOURCE_DIR) + "/data/palettes" + name, data + "/HalvorixPalettes" + name);
    }
  }
  // Reads the file afresh on each call. A file that does not exist yet gives an empty list, so
  // Run() can poll before the program has written anything.
  std::vector<std::string> BootLog() {
    std::ifstream in(data + "/bootlog.txt");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Drops everything up to the first double space: "abc  Run Halvorix" has it at 3, so the
      // text from 5 on, "Run Halvorix", is kept. Later double spaces stay in the text, and a line
      // without one is kept whole.
      const auto at = line.find("  ");
      out.push_back(at == std::string::npos ? line : line.substr(at + 2));
    }
    return out;
  }
  // Installs a test program under the logging service's name and waits up to 5 seconds (250 times
  // 20 ms) for it to report that it is running.
  void LoggingServiceRunning() {
    ServiceEntry e;
    e.Name = kLoggingServiceName;
    e.Program = hx::testing::TestProgram("hxtestservice");
    e.Arguments = {std::string("--name=") + kLoggingServiceName};
    ASSERT_TRUE(InstallService(e));
    StartService(kLoggingServiceName);
    for (int i = 0; i < 250 && !ServiceRunning(); ++i) usleep(20000);
    ASSERT_TRUE(ServiceRunning());
  }
  bool ServiceRunning() {
    auto st = ReadServiceStatus(kLoggingServiceName);
    // The recorded state alone is not enough: the pid must be alive with the same start ticks, so
    // a record left by a dead process, or a pid since reused, does not count.
    return st && st->State == kServiceRunning && ProcessIsAlive(st->Pid, st->StartTicks);
  }

  hx::testing::TempPrefix prefix;
  std::string install, data, stderrText;
};

}  // namespace

TEST_F(HalvorixProgramTest, SecondInstanceEndsAtOnceWithoutTouchingTheBootLog) {
  // Held by the test process until the end of the test, so it is still the primary while Run()
  // waits for the program to exit unaided.
  SingleInstance first("halvorix");
  ASSERT_TRUE(first.TryBecomePrimary([] {}));
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(std::filesystem::exists(data + "/bootlog.txt"));
}

TEST_F(HalvorixProgramTest, StartWithEveryServiceRunsEachStepAndOpensTheChart) {
  ASSERT_TRUE(RegisterFirebirdService(FirebirdServiceMode::Embedded));
  LoggingServiceRunning();
  Database();
  EXPECT_EQ(Run({}, "Run Halvorix"), 0) << stderrText;
  const std::vector<std::string> want = {"Application started",
                                         "Start services",
                                         "Check applications running",
                                         "Create splash screen",
                                         "Create progress bar",
                                         "Create datamodule",
                                         "Create main form",
                                         "Mainform Create begin",
                                         "Mainform Create run inital setup",
                                         "Before db connect",
                                         "After db connect",
                                         "Check db version",
                                         "Create shared memory",
                                         "Mainform Load RH Palettes",
                                         "Mainform Create end",
                                         "Mainform show begin",
                                         "Mainform show check processes",
                                         "------Check for form placement file",
                                         "Mainform show end",
                                         "Run Halvorix"};
  // The first frame adds its line once it is drawn, which may come before or
  // after the program's last start-up step.
  std::vector<std::string> log = BootLog();
  // Removes the line wherever it stands; its absence is no failure either. What remains is
  // compared whole, so a missing, extra or swapped step fails the test.
  log.erase(std::remove(log.begin(), log.end(), std::string("Before first render end")), log.end());
  EXPECT_EQ(log, want) << stderrText;
  EXPECT_TRUE(std::filesystem::is_directory(data + "/Profiles"));
}

// No database and the question closed unanswered (as a termination signal
// closes it): no connection, and the program ends without running.
TEST_F(HalvorixProgramTest, MissingDatabaseNotCreatedEndsTheStart) {
  ASSERT_TRUE(RegisterFirebirdService(FirebirdServiceMode::Embedded));
  LoggingServiceRunning();
  EXPECT_EQ(Run({}, "Before db connect"), 0) << stderrText;
  const auto log = BootLog();
  // This line is logged even when no connection was made, so it is the missing "Check db version"
  // that shows the start stopped here.
  EXPECT_NE(std::find(log.begin(), log.end(), "After db connect"), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "Check db version"), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "Run Halvorix"), log.end());
  EXPECT_FALSE(std::filesystem::exists(data + "/bathymetry.fdb"));
}

TEST_F(HalvorixProgramTest, GraphicsProbeReadsTheDisplaysOpenGLAndTheOverrideFiles) {
  const std::string cwd = prefix.path() + "/cwd";
  std::filesystem::create_directories(cwd);
  // The folder is still empty, so this first probe reports the display's own values.
  const chart::TGraphicsProbe p = chart::ProbeGraphics(cwd);
  EXPECT_GE(p.Major, 1);
  EXPECT_FALSE(p.Renderer.empty());
  EXPECT_GE(p.TextureUnits, 2) << p.Renderer;
  EXPECT_TRUE(p.Multitexture) << p.Renderer;
  // The temporary stream is closed at the end of the statement, so the file is on disk before the
  // next probe.
  std::ofstream(cwd + "/forcetextureunits2.txt") << "x";
  EXPECT_EQ(chart::ProbeGraphics(cwd).TextureUnits, 2);
  std::ofstream(cwd + "/forcetextureunits1.txt") << "x";
  // The file for 2 units is still there, so this also checks that the one for 1 wins when both
  // exist.
  EXPECT_EQ(chart::ProbeGraphics(cwd).TextureUnits, 1);
}

// Start keys are asked of the display; nothing is held on a fresh one, and
// without a display nothing reads as held.
TEST(StartKeys, AskedOfTheDisplay) {
  for (int key : {int(Qt::Key_F9), int(Qt::Key_F11), int(Qt::Key_F12), int(Qt::Key_A)})
    EXPECT_FALSE(hx::IsKeyHeldOnDisplay(key)) << key;
  EXPECT_FALSE(hx::IsKeyHeldOnDisplay(Qt::Key_Shift));
  // Copied into a string because the pointer from getenv may not outlive the unsetenv below.
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  ::unsetenv("DISPLAY");
  EXPECT_FALSE(hx::IsKeyHeldOnDisplay(Qt::Key_F12));
  // Puts the display back for tests that run later in the same process.
  if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
}
