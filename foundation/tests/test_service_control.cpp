/*
 * Tests the parts that deal with other processes and with files of installed programs: starting
 * and stopping services, running programs, finding windows, reading version numbers, the
 * translation table and the detection of a plotter. Services, programs and windows are real child
 * processes, so tests wait in short polls and check elapsed time against wide limits. The service
 * functions answer with a state number: 0 not installed, 1 stopped, 2 start pending, 4 running, 7
 * paused, 8 request refused. Files are placed under a temporary prefix, whose drive C folder
 * stands for the Windows disk.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/testsupport/Services.h"
#include "foundation/FileVersion.h"
#include "foundation/KVXSystem.h"
#include "foundation/Language.h"
#include "foundation/Service.h"
#include "platform/FileVersion.h"
#include "platform/FirebirdService.h"
#include "platform/Processes.h"
#include "platform/ServiceManager.h"
#include "platform/testsupport/PeFile.h"
#include "platform/testsupport/TempPrefix.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/testsupport/TestPrograms.h"

using namespace hx;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Measured on the steady clock, so a change of the system time during a test cannot upset the
// limits.
long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}


// Makes the parent folders first, since an output stream does not create them, and replaces what
// the file held before.
void Spit(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A temporary prefix whose services are killed at the end.
class ServiceControlTest : public ::testing::Test {
 protected:
  // TearDown runs before the prefix member is destroyed, so the service processes end while their
  // files still exist.
  void TearDown() override {
    hx::testing::KillServiceProcesses();
  }

  // The service gets its own name as an argument, followed by extras such as a start delay. A
  // failed ASSERT_TRUE leaves this helper alone; the calling test goes on, with the failure
  // recorded.
  void Install(const std::string& name, std::vector<std::string> extra = {}) {
    ServiceEntry e;
    e.Name = name;
    e.Program = hx::testing::TestProgram("hxtestservice");
    e.Arguments = {"--name=" + name};
    e.Arguments.insert(e.Arguments.end(), extra.begin(), extra.end());
    ASSERT_TRUE(InstallService(e));
  }

  // Gives 0 when no status can be read for the name.
  pid_t Pid(const std::string& name) {
    auto st = ReadServiceStatus(name);
    return st ? st->Pid : 0;
  }

  hx::testing::TempPrefix prefix;
};

}  // namespace

TEST_F(ServiceControlTest, StartAndStopReturnTheStateTheyReached) {
  Install("VardeSvc3D");
  EXPECT_EQ(GetServiceState("VardeSvc3D"), 1);
  // The last two arguments are the number of polls and the milliseconds between them: 20 polls of
  // 100 ms allow about 2 s. The next line asks with the name in lower case, which must find the
  // same service.
  EXPECT_EQ(StartServiceByName("VardeSvc3D", 20, 100), 4);
  EXPECT_EQ(GetServiceState("vardesvc3d"), 4);
  EXPECT_EQ(StopServiceByName("VardeSvc3D", 20, 100), 1);
  EXPECT_EQ(GetServiceState("VardeSvc3D"), 1);
}

TEST_F(ServiceControlTest, NothingHappensUnlessTheStateAsksForIt) {
  Install("VardeSvc3D");
  // Stopping a stopped service returns 1 at once.
  auto t0 = Clock::now();
  EXPECT_EQ(StopServiceByName("VardeSvc3D"), 1);
  // The default polling would run for about 10 s, so a return within 500 ms shows that it was
  // never entered.
  EXPECT_LT(MsSince(t0), 500);

  ASSERT_EQ(StartServiceByName("VardeSvc3D", 20, 100), 4);
  pid_t pid = Pid("VardeSvc3D");
  // Starting a running service returns 4 at once, without a new start.
  t0 = Clock::now();
  EXPECT_EQ(StartServiceByName("VardeSvc3D"), 4);
  EXPECT_LT(MsSince(t0), 500);
  // The same process id proves that the running service was left alone and not replaced by a new
  // one.
  EXPECT_EQ(Pid("VardeSvc3D"), pid);

  // A paused service is neither started nor stopped.
  ASSERT_EQ(ControlService("VardeSvc3D", ServiceControl::Pause), ServiceControlResult::Accepted);
  ASSERT_EQ(WaitForServiceState("VardeSvc3D", 7, 5000), 7);
  // The state is returned as found, so a caller must not take every non-zero answer for success.
  EXPECT_EQ(StartServiceByName("VardeSvc3D"), 7);
  EXPECT_EQ(StopServiceByName("VardeSvc3D"), 7);
}

TEST_F(ServiceControlTest, MissingServicesGiveZeroAndRefusedRequestsEight) {
  EXPECT_EQ(GetServiceState("VardeSvc3D"), 0);
  EXPECT_EQ(StartServiceByName("VardeSvc3D"), 0);
  EXPECT_EQ(StopServiceByName("VardeSvc3D"), 0);

  ServiceEntry broken;
  broken.Name = "Broken";
  broken.Program = prefix.path() + "/missing-program";
  // Installing does not check that the program exists; the fault appears at the start, as 8.
  ASSERT_TRUE(InstallService(broken));
  EXPECT_EQ(StartServiceByName("Broken", 3, 50), 8);

  // The embedded database engine runs always and cannot be stopped.
  ASSERT_TRUE(RegisterFirebirdService(FirebirdServiceMode::Embedded));
  EXPECT_EQ(GetServiceState("FirebirdServerDefaultInstance"), 4);
  EXPECT_EQ(StartServiceByName("FirebirdServerDefaultInstance"), 4);
  EXPECT_EQ(StopServiceByName("FirebirdServerDefaultInstance", 3, 50), 8);
}

TEST_F(ServiceControlTest, AStartLongerThanThePollsReturnsStartPending) {
  Install("Slow", {"--start-delay-ms=3000"});
  auto t0 = Clock::now();
  // Three polls of 200 ms take about 600 ms, and the service needs 3000 ms. The upper limit of
  // 2500 ms lies below that delay, so the call cannot have waited for the start to finish.
  EXPECT_EQ(StartServiceByName("Slow", 3, 200), 2);
  long long took = MsSince(t0);
  EXPECT_GE(took, 550);
  EXPECT_LT(took, 2500);
}

// The real limit, once: a service that needs 12 s returns 2 after about 10 s.
TEST_F(ServiceControlTest, TwelveSecondStartReturnsTwoAfterTenSeconds) {
  Install("VerySlow", {"--start-delay-ms=12000"});
  auto t0 = Clock::now();
  EXPECT_EQ(StartServiceByName("VerySlow"), 2);
  long long took = MsSince(t0);
  EXPECT_GE(took, 9900);
  // The limit lies below the 12 s the service needs, so 2 comes from the polls running out.
  EXPECT_LT(took, 11900);
}

TEST_F(ServiceControlTest, BusyCursorDuringAStartOrStopOnly) {
  Install("VardeSvc3D");
  std::vector<bool> calls;
  // The handler is called with true before the wait and false after it, and not at all when the
  // service is already in the wanted state.
  SetServiceBusyCursorHandler([&](bool busy) { calls.push_back(busy); });
  EXPECT_EQ(StopServiceByName("VardeSvc3D"), 1);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(StartServiceByName("VardeSvc3D", 20, 100), 4);
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(StopServiceByName("VardeSvc3D", 20, 100), 1);
  EXPECT_EQ(calls, (std::vector<bool>{true, false, true, false}));
  // The handler refers to the local vector, so it must be removed before the test returns; a later
  // start would otherwise write into a dead object.
  SetServiceBusyCursorHandler(nullptr);
}

TEST_F(ServiceControlTest, LoggingServiceSwitch) {
  // The result says whether the wanted state was reached. A service that is not installed cannot
  // be running, so asking for "off" succeeds and asking for "on" fails.
  EXPECT_FALSE(SetLoggingServiceRunning(true, 3, 50));  // not installed
  EXPECT_TRUE(SetLoggingServiceRunning(false, 3, 50));
  Install("VardeSvc3D");
  EXPECT_TRUE(SetLoggingServiceRunning(true, 20, 100));
  EXPECT_EQ(GetServiceState("VardeSvc3D"), 4);
  EXPECT_TRUE(SetLoggingServiceRunning(true, 20, 100));  // already running
  EXPECT_TRUE(SetLoggingServiceRunning(false, 20, 100));
  EXPECT_EQ(GetServiceState("VardeSvc3D"), 1);
  EXPECT_TRUE(SetLoggingServiceRunning(false, 20, 100));
}

TEST(TrsFileVersion, ReadsTheFourNumbersAndTheThreePartText) {
  TrsFileVersion v;
  EXPECT_EQ(v.Version, "");
  EXPECT_EQ(v.Major + v.Minor + v.Release + v.Build, 0);
  ASSERT_TRUE(v.ReadFrom(hx::testing::TestProgram("hxtestversioned")));
  EXPECT_EQ(v.Version, "3.1.12");
  EXPECT_EQ(v.Major, 3);
  EXPECT_EQ(v.Minor, 1);
  EXPECT_EQ(v.Release, 12);
  EXPECT_EQ(v.Build, 845);

  // A file without a version clears everything.
  EXPECT_FALSE(v.ReadFrom("/bin/sh"));
  EXPECT_EQ(v.Version, "");
  EXPECT_EQ(v.Major + v.Minor + v.Release + v.Build, 0);
  EXPECT_FALSE(v.ReadFrom(""));

  // This test program carries the suite's version.
  ASSERT_TRUE(v.ReadFrom(CurrentExecutablePath()));
  // Compared with the program's own numbers and not with constants, so the test holds when the
  // version changes.
  FileVersionNumbers self = ProgramFileVersion();
  EXPECT_EQ(v.Major, self.Major);
  EXPECT_EQ(v.Build, self.Build);
  EXPECT_EQ(v.Version, std::to_string(self.Major) + "." + std::to_string(self.Minor) + "." +
                           std::to_string(self.Release));
}

TEST(TrsFileVersion, GetVersionNumbersSkipsOmittedOutputs) {
  uint16_t minor = 0, build = 0;
  EXPECT_TRUE(TrsFileVersion::GetVersionNumbers(hx::testing::TestProgram("hxtestversioned"), nullptr, &minor,
                                                nullptr, &build));
  EXPECT_EQ(minor, 1);
  EXPECT_EQ(build, 845);
  EXPECT_TRUE(TrsFileVersion::GetVersionNumbers(hx::testing::TestProgram("hxtestversioned"), nullptr, nullptr,
                                                nullptr, nullptr));
  EXPECT_FALSE(TrsFileVersion::GetVersionNumbers("/nonexistent", &minor, nullptr, nullptr, nullptr));
  // A failed call leaves the caller's variable alone, unlike ReadFrom, which clears its fields.
  EXPECT_EQ(minor, 1);
}

TEST(TLanguage, MissingTableIsCreatedEmptyAndTranslatesToTheName) {
  hx::testing::TempPrefix p;
  TLanguage lang(p.path());
  EXPECT_TRUE(fs::exists(p.path() + "/language.txt"));
  EXPECT_EQ(hx::testing::ReadFileText(p.path() + "/language.txt"), "");
  std::string text = "old";
  lang.Translate("Marks", text);
  EXPECT_EQ(text, "Marks");
}

TEST(TLanguage, PresentNamesTranslateWithoutRegardToCase) {
  hx::testing::TempPrefix p;
  // The table covers the parsing rules: of two names differing in case the first wins, a line
  // without an equals sign is skipped, and only the first equals sign separates, so A gives "x=y".
  // The byte E5 is the letter å in Windows-1252 and must match the UTF-8 name asked for below.
  Spit(p.path() + "/Language.TXT",
       "Marks=Merker\r\nDepth=\r\nTide=Tidevann\r\ntide=second\r\nno equals sign\r\nB\xe5t=Boat\r\nA=x=y\r\n");
  TLanguage lang(p.path());  // the existing file, whatever its case
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"Marks", "Merker"},  {"MARKS", "Merker"},     {"Depth", "Depth"},  // empty value: the name
      {"Tide", "Tidevann"}, {"Missing", "Missing"}, {"B\xc3\xa5t", "Boat"},  // Windows-1252 on disk
      {"A", "x=y"},         {"", ""},
  };
  for (const auto& c : cases) {
    std::string text;
    lang.Translate(c.name, text);
    EXPECT_EQ(text, c.text) << c.name;
  }
  EXPECT_EQ(lang.Translate("marks"), "Merker");
  // Read once: later changes to the file do not show.
  Spit(lang.FileName(), "Marks=Other\n");
  EXPECT_EQ(lang.Translate("Marks"), "Merker");
}

TEST(KVXSystem, RunAndWaitEndsWithZeroOrTimesOutWith258) {
  EXPECT_EQ(RunAndWait({"true"}, 1, 5000), 0u);
  auto t0 = Clock::now();
  // The last argument is the time limit in milliseconds: after 100 ms the call gives up with 258
  // although the program needs 5.5 s.
  EXPECT_EQ(RunAndWait({"sleep", "5.5"}, 5, 100), 258u);
  EXPECT_LT(MsSince(t0), 2000);
  // The program may still be running after the time-out, so it is looked up by its exact arguments
  // and ended here.
  for (const auto& p : ListProcesses())
    if (p.Arguments == std::vector<std::string>{"sleep", "5.5"}) ::kill(p.Pid, SIGKILL);
  // A program that cannot be started gives the system's error number in place of an exit code.
  EXPECT_EQ(RunAndWait({"/no/such/program"}, 1, 1000), static_cast<uint32_t>(ENOENT));
}

TEST(KVXSystem, FindWindowByNameNeedsAClassOrCaption) {
  hx::testing::TempPrefix p;
  EXPECT_FALSE(FindWindowByName("", ""));
  EXPECT_FALSE(FindWindowByName("TfrmTideMain", "KVXWakrel Control Panel"));
  const std::string log = p.path() + "/peer.log";
  DetachedLaunch peer = LaunchDetached(hx::testing::TestProgram("hxtestpeer"),
                                       {"receive", "TfrmTideMain", "KVXWakrel Control Panel", log});
  ASSERT_GT(peer.Pid, 0);
  // The peer writes "ready" to its log when it can be found; the loop waits at most 500 * 10 ms =
  // 5 s for that.
  for (int i = 0; i < 500 && hx::testing::ReadFileText(log).find("ready") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  WindowHandle h = FindWindowByName("TfrmTideMain", "KVXWakrel Control Panel");
  EXPECT_TRUE(h);
  // An empty class matches whatever class the window has, but with both names empty nothing is
  // found, even while this window is open.
  EXPECT_EQ(FindWindowByName("", "KVXWakrel Control Panel"), h);
  EXPECT_FALSE(FindWindowByName("", ""));
  ::kill(peer.Pid, SIGKILL);
}

TEST(KVXSystem, OnScreenKeyboardStartsWhenInstalledAndIsQuietOtherwise) {
  hx::testing::TempPrefix p;
  const std::string bin = p.path() + "/bin";
  const std::string marker = p.path() + "/keyboard-started";
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  fs::create_directories(bin);
  // PATH is cut down to the test's own folder, so a keyboard installed on the machine cannot
  // start. It belongs to the whole process and must be restored for the tests that follow.
  setenv("PATH", bin.c_str(), 1);
  ShowOnScreenKeyboard(0);  // none installed: nothing happens

  Spit(bin + "/florence", "#!/bin/sh\necho florence > '" + marker + "'\n");
  ::chmod((bin + "/florence").c_str(), 0755);
  // With both programs present onboard is preferred, which is why the marker records the name of
  // the one that ran.
  Spit(bin + "/onboard", "#!/bin/sh\necho onboard > '" + marker + "'\n");
  ::chmod((bin + "/onboard").c_str(), 0755);
  ShowOnScreenKeyboard(0);
  setenv("PATH", oldPath.c_str(), 1);
  for (int i = 0; i < 300 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The shell creates the marker file before echo fills it, so its existence alone does not mean
  // the text is there yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(hx::testing::ReadFileText(marker), "onboard\n");
}

namespace {

void PutPe(const std::string& path, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  Spit(path, hx::testing::MakePeWithVersion(a, b, c, d));
}

// Sets the access time alone, daysAgo * 86400 seconds back; UTIME_OMIT keeps the modification time
// as it is.
void SetAccessDays(const std::string& path, int daysAgo) {
  timespec times[2];
  times[0].tv_sec = ::time(nullptr) - daysAgo * 86400L;
  times[0].tv_nsec = 0;
  times[1].tv_sec = 0;
  times[1].tv_nsec = UTIME_OMIT;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

TEST(KVXSystem, DetectInstalledPlotterWithoutAnyPlotter) {
  hx::testing::TempPrefix p;
  // Starts at 9, a value the call does not return here, to show that kind is written even when
  // nothing is found.
  uint8_t kind = 9;
  std::string text;
  EXPECT_EQ(DetectInstalledPlotter(kind, text), 3);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(text, "No Plotter Installed");
}

TEST(KVXSystem, DetectInstalledPlotterOndrixSharesOnlyWithItsMarkerFile) {
  hx::testing::TempPrefix p;
  const std::string exe = p.driveC() + "/Ondrix95/Exe/Ondrix_pro.exe";
  PutPe(exe, 1, 0, 5, 7);
  uint8_t kind = 0;
  std::string text;
  EXPECT_EQ(DetectInstalledPlotter(kind, text), 0);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(text, "Ondrix 1.0.5.7");
  // The marker file is empty: its existence alone changes the result from 0 to 3.
  Spit(p.driveC() + "/Ondrix95/Exe/sharedmem2.txt", "");
  EXPECT_EQ(DetectInstalledPlotter(kind, text), 3);
  // The first program of the list wins.
  PutPe(p.driveC() + "/Ondrix95/Exe/Ondrix95.exe", 2, 1, 0, 0);
  DetectInstalledPlotter(kind, text);
  EXPECT_EQ(text, "Ondrix 2.1.0.0");
}

TEST(KVXSystem, DetectInstalledPlotterSiblingPlotterVersionDecides) {
  hx::testing::TempPrefix p;
  Spit(p.driveC() + "/Windows/win.ini", "[QUILLMARPRO]\r\nProgramPath=C:\\QuillmarPro\r\n");
  const std::string exe = p.driveC() + "/QuillmarPro/QuillmarPro.exe";
  struct Case {
    uint16_t v[4];
    int result;
    bool oldProtocol;
    const char* text;
  } cases[] = {
      {{1, 0, 5, 4}, 0, true, "QuillmarPro 1.0.5.4"},   // 1054
      {{1, 0, 5, 5}, 3, true, "QuillmarPro 1.0.5.5"},   // 1055
      {{1, 0, 5, 6}, 3, true, "QuillmarPro 1.0.5.6"},   // 1056
      {{1, 0, 5, 7}, 3, false, "QuillmarPro 1.0.5.7"},  // 1057
  };
  for (const auto& c : cases) {
    PutPe(exe, c.v[0], c.v[1], c.v[2], c.v[3]);
    uint8_t kind = 0;
    std::string text;
    EXPECT_EQ(DetectInstalledPlotter(kind, text), c.result) << c.text;
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(OldPlotterProtocol, c.oldProtocol) << c.text;
  }
}

TEST(KVXSystem, DetectInstalledPlotterWithBothTheLastUsedWins) {
  hx::testing::TempPrefix p;
  Spit(p.driveC() + "/Windows/win.ini", "[QUILLMARPRO]\r\nProgramPath=C:\\QuillmarPro\r\n");
  const std::string quill = p.driveC() + "/QuillmarPro/QuillmarPro.exe";
  const std::string ondrix = p.driveC() + "/Ondrix95/Exe/Ondrix_sf.exe";
  PutPe(quill, 1, 0, 6, 0);
  PutPe(ondrix, 4, 0, 0, 1);
  uint8_t kind = 0;
  std::string text;
  // The later access date decides: 2 days ago beats 10. Both dates are then set again the other
  // way round, 1 against 5, so the choice cannot come from a fixed order.
  SetAccessDays(quill, 10);
  SetAccessDays(ondrix, 2);
  DetectInstalledPlotter(kind, text);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(text, "Ondrix 4.0.0.1");
  SetAccessDays(quill, 1);
  SetAccessDays(ondrix, 5);
  DetectInstalledPlotter(kind, text);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(text, "QuillmarPro 1.0.6.0");
}
