/*
 * Drives the service table and its manager against a real test service, under a temporary prefix
 * made for each test. A test installs an entry, starts it, sends controls and waits for the
 * reported state; the service also writes a record of its handlers, which shows whether and in
 * what order they ran. A control's result says whether the request was taken, not whether it took
 * effect, so state changes are waited for separately. Further tests cover command entries, the
 * Firebird entry, the install switches of a service program and the command line tool.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/testsupport/Services.h"
#include "platform/FirebirdService.h"
#include "platform/Processes.h"
#include "platform/ServiceManager.h"
#include "platform/testsupport/TempPrefix.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/testsupport/TestPrograms.h"

using namespace hx;
using Clock = std::chrono::steady_clock;

namespace {


// A temporary prefix with the test service installed; every service process
// still alive at the end is killed.
class ServiceTest : public ::testing::Test {
 protected:
  // Runs while the prefix member still exists, so the service processes are gone before their
  // table is removed.
  void TearDown() override {
    hx::testing::KillServiceProcesses();
  }

  // One file serves all the services of a test, so tests with two services search it for a text
  // instead of comparing the whole.
  std::string Record() const { return prefix.path() + "/record.txt"; }

  // The name is passed to the program too, so that it reports its state under the right entry. A
  // failed ASSERT leaves only this helper, and the calling test goes on.
  void InstallTestService(const std::string& name, std::vector<std::string> extra = {}) {
    ServiceEntry e;
    e.Name = name;
    e.DisplayName = "Test Service ";
    e.Program = hx::testing::TestProgram("hxtestservice");
    e.Arguments = {"--name=" + name, "--record=" + Record()};
    e.Arguments.insert(e.Arguments.end(), extra.begin(), extra.end());
    std::string error;
    ASSERT_TRUE(InstallService(e, &error)) << error;
  }

  // Gives the pid last recorded, or 0 when there is no status. The process may have ended since,
  // so callers check that it lives.
  pid_t ServicePid(const std::string& name) {
    auto st = ReadServiceStatus(name);
    return st ? st->Pid : 0;
  }

  hx::testing::TempPrefix prefix;
};

}  // namespace

TEST_F(ServiceTest, InstallKeepsTheEntryAndUninstallRemovesIt) {
  ServiceEntry e;
  e.Name = "VardeSvc3D";
  e.DisplayName = "VardeLog3D Database Service ";
  // The program does not exist; installing stores the path without looking for it.
  e.Program = "/opt/x/vardelog3d";
  // Blanks at either end, quotes and an empty argument are what a plain text file loses most
  // easily; each must come back unchanged and in its place.
  e.Arguments = {" leading blank", "two words", "\"quoted\"", "", "trailing "};
  e.Interactive = true;
  e.WaitHintMs = 45000;
  ASSERT_TRUE(InstallService(e));
  EXPECT_TRUE(std::filesystem::exists(prefix.path() + "/services/VardeSvc3D.ini"));

  auto got = FindService("vardesvc3d");  // names without regard to case
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Name, "VardeSvc3D");
  EXPECT_EQ(got->DisplayName, "VardeLog3D Database Service ");
  EXPECT_EQ(got->Kind, ServiceKind::Program);
  EXPECT_EQ(got->Program, "/opt/x/vardelog3d");
  EXPECT_EQ(got->Arguments, e.Arguments);
  EXPECT_TRUE(got->Interactive);
  EXPECT_EQ(got->WaitHintMs, 45000);
  EXPECT_EQ(ListServices(), std::vector<std::string>{"VardeSvc3D"});
  // Stopped means installed but not running. After the removal below the same query reports a
  // failure instead, which is how callers tell the two apart.
  EXPECT_EQ(QueryServiceState("VardeSvc3D"), kServiceStopped);  // installed, never run

  std::string error;
  ASSERT_TRUE(UninstallService("VARDESVC3D", &error)) << error;
  EXPECT_FALSE(FindService("VardeSvc3D"));
  EXPECT_EQ(QueryServiceState("VardeSvc3D"), kServiceQueryFailed);
  EXPECT_FALSE(UninstallService("VardeSvc3D", &error));
  EXPECT_TRUE(ListServices().empty());
}

TEST_F(ServiceTest, RejectsNamesAndEntriesThatCouldEscapeTheTable) {
  ServiceEntry e;
  e.Program = "/bin/true";
  // The name becomes a file name, so separators and dot names could lead out of the services
  // folder, and a line break could add lines to a text file.
  for (const char* bad : {"", ".", "..", "../evil", "a/b", "a\\b", "line\nbreak"}) {
    e.Name = bad;
    EXPECT_FALSE(InstallService(e)) << bad;
    EXPECT_EQ(QueryServiceState(bad), kServiceQueryFailed) << bad;
  }
  // From here on the name is good, so a refusal must come from the program path or the argument.
  e.Name = "Good";
  e.Program = "relative/program";
  EXPECT_FALSE(InstallService(e));
  e.Program = "/bin/true";
  e.Arguments = {"two\nlines"};
  EXPECT_FALSE(InstallService(e));
  // This is where "../evil" would have landed if the name had been used as it stands.
  EXPECT_FALSE(std::filesystem::exists(prefix.path() + "/evil.ini"));
}

TEST_F(ServiceTest, StartPauseContinueStopThroughTheManager) {
  InstallTestService("HxSvcA");
  std::string error;
  ASSERT_EQ(StartService("HxSvcA", &error), ServiceControlResult::Accepted) << error;
  ASSERT_EQ(WaitForServiceState("HxSvcA", kServiceRunning, 5000), kServiceRunning);
  pid_t pid = ServicePid("HxSvcA");
  EXPECT_TRUE(ProcessIsAlive(pid));
  EXPECT_EQ(StartService("HxSvcA"), ServiceControlResult::Refused);  // runs already
  // Continue needs a paused service, just as a second Pause below is refused because the service
  // is paused already.
  EXPECT_EQ(ControlService("HxSvcA", ServiceControl::Continue), ServiceControlResult::Refused);

  // Accepted means that the request was taken; the new state is reported later by the service,
  // hence the wait.
  ASSERT_EQ(ControlService("HxSvcA", ServiceControl::Pause), ServiceControlResult::Accepted);
  EXPECT_EQ(WaitForServiceState("HxSvcA", kServicePaused, 5000), kServicePaused);
  EXPECT_EQ(ControlService("HxSvcA", ServiceControl::Pause), ServiceControlResult::Refused);
  ASSERT_EQ(ControlService("HxSvcA", ServiceControl::Continue), ServiceControlResult::Accepted);
  EXPECT_EQ(WaitForServiceState("HxSvcA", kServiceRunning, 5000), kServiceRunning);
  ASSERT_EQ(ControlService("HxSvcA", ServiceControl::Stop), ServiceControlResult::Accepted);
  EXPECT_EQ(WaitForServiceState("HxSvcA", kServiceStopped, 5000), kServiceStopped);
  // The service reports Stopped before its process has ended. Waiting up to 3 seconds for the end
  // makes sure that "exit main" is in the record before it is read.
  EXPECT_TRUE([&] {
    for (int i = 0; i < 300 && ProcessIsAlive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !ProcessIsAlive(pid);
  }());
  // Each handler ran once, on the control thread, in order.
  EXPECT_EQ(hx::testing::ReadFileText(Record()), "start control\npause control\ncontinue control\nstop control\nexit main\n");
  EXPECT_EQ(ControlService("HxSvcA", ServiceControl::Stop), ServiceControlResult::Refused);

  // A second start after a stop runs a fresh process.
  ASSERT_EQ(StartService("HxSvcA"), ServiceControlResult::Accepted);
  EXPECT_EQ(WaitForServiceState("HxSvcA", kServiceRunning, 5000), kServiceRunning);
  // Without this check the old status could pass for the new run.
  EXPECT_NE(ServicePid("HxSvcA"), pid);
}

TEST_F(ServiceTest, StopWhilePausedEndsTheService) {
  InstallTestService("HxSvcB");
  ASSERT_EQ(StartService("HxSvcB"), ServiceControlResult::Accepted);
  ASSERT_EQ(WaitForServiceState("HxSvcB", kServiceRunning, 5000), kServiceRunning);
  ASSERT_EQ(ControlService("HxSvcB", ServiceControl::Pause), ServiceControlResult::Accepted);
  ASSERT_EQ(WaitForServiceState("HxSvcB", kServicePaused, 5000), kServicePaused);
  ASSERT_EQ(ControlService("HxSvcB", ServiceControl::Stop), ServiceControlResult::Accepted);
  EXPECT_EQ(WaitForServiceState("HxSvcB", kServiceStopped, 5000), kServiceStopped);
  // The stop handler must run even from the paused state, so a dead process alone would not be
  // enough.
  EXPECT_NE(hx::testing::ReadFileText(Record()).find("stop control\n"), std::string::npos);
}

TEST_F(ServiceTest, ReportsStartPendingUntilTheStartHandlerReturns) {
  InstallTestService("HxSvcSlow", {"--start-delay-ms=1500"});
  ASSERT_EQ(StartService("HxSvcSlow"), ServiceControlResult::Accepted);
  // Recorded before the program ran, so it reads as pending at once.
  EXPECT_EQ(QueryServiceState("HxSvcSlow"), kServiceStartPending);
  // A wait that runs out returns the current state. Its 400 ms end well inside the 1500 ms start
  // delay, so that state is still pending.
  EXPECT_EQ(WaitForServiceState("HxSvcSlow", kServiceRunning, 400), kServiceStartPending);
  EXPECT_EQ(WaitForServiceState("HxSvcSlow", kServiceRunning, 5000), kServiceRunning);
}

TEST_F(ServiceTest, ACrashedServiceReadsAsStoppedAndCanStartAgain) {
  InstallTestService("HxSvcC");
  ASSERT_EQ(StartService("HxSvcC"), ServiceControlResult::Accepted);
  ASSERT_EQ(WaitForServiceState("HxSvcC", kServiceRunning, 5000), kServiceRunning);
  pid_t pid = ServicePid("HxSvcC");
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGKILL);
  // The status file cannot change after SIGKILL, so the query must also check that the process
  // lives; the raw status on the next line still says Running.
  EXPECT_EQ(WaitForServiceState("HxSvcC", kServiceStopped, 5000), kServiceStopped);
  EXPECT_EQ(ReadServiceStatus("HxSvcC")->State, kServiceRunning);  // what it said last
  EXPECT_EQ(ControlService("HxSvcC", ServiceControl::Stop), ServiceControlResult::Refused);
  // The stale Running status must not block a new start, which would be refused for a live
  // service.
  ASSERT_EQ(StartService("HxSvcC"), ServiceControlResult::Accepted);
  EXPECT_EQ(WaitForServiceState("HxSvcC", kServiceRunning, 5000), kServiceRunning);
}

TEST_F(ServiceTest, ShutdownSignalRunsTheShutdownHandler) {
  InstallTestService("HxSvcD");
  ASSERT_EQ(StartService("HxSvcD"), ServiceControlResult::Accepted);
  ASSERT_EQ(WaitForServiceState("HxSvcD", kServiceRunning, 5000), kServiceRunning);
  ::kill(ServicePid("HxSvcD"), SIGTERM);
  EXPECT_EQ(WaitForServiceState("HxSvcD", kServiceStopped, 5000), kServiceStopped);
  EXPECT_EQ(ReadServiceStatus("HxSvcD")->State, kServiceStopped);  // reported, not just dead
  // The record tells the shutdown handler from the stop handler, since both end in the same state.
  EXPECT_NE(hx::testing::ReadFileText(Record()).find("shutdown control\n"), std::string::npos);
}

TEST_F(ServiceTest, PauseThatFailsOrIsNotAcceptedLeavesTheServiceRunning) {
  // The first service takes the pause request and its handler declines; the second does not accept
  // pausing at all, so the manager refuses the request itself.
  InstallTestService("HxSvcE", {"--refuse-pause"});
  InstallTestService("HxSvcF", {"--no-pause"});
  ASSERT_EQ(StartService("HxSvcE"), ServiceControlResult::Accepted);
  ASSERT_EQ(StartService("HxSvcF"), ServiceControlResult::Accepted);
  ASSERT_EQ(WaitForServiceState("HxSvcE", kServiceRunning, 5000), kServiceRunning);
  ASSERT_EQ(WaitForServiceState("HxSvcF", kServiceRunning, 5000), kServiceRunning);
  // Accepted even though the handler will decline: the manager cannot know that yet.
  ASSERT_EQ(ControlService("HxSvcE", ServiceControl::Pause), ServiceControlResult::Accepted);
  // Waits up to 2 seconds until the handler has declined. Without this, Running could simply mean
  // that the request had not been handled yet.
  for (int i = 0; i < 200 && hx::testing::ReadFileText(Record()).find("pause-refused") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(WaitForServiceState("HxSvcE", kServiceRunning, 2000), kServiceRunning);
  EXPECT_EQ(ControlService("HxSvcF", ServiceControl::Pause), ServiceControlResult::Refused);
}

TEST_F(ServiceTest, AProgramThatCannotRunIsRefusedAndStaysStopped) {
  ServiceEntry e;
  e.Name = "Broken";
  e.Program = prefix.path() + "/no-such-program";
  // Installing succeeds although the program is missing; the problem shows when the service is
  // started.
  ASSERT_TRUE(InstallService(e));
  std::string error;
  EXPECT_EQ(StartService("Broken", &error), ServiceControlResult::Refused);
  // The message must name the program, so that the user can see which path is wrong.
  EXPECT_NE(error.find("no-such-program"), std::string::npos);
  EXPECT_EQ(QueryServiceState("Broken"), kServiceStopped);
  // An unknown name gives a result of its own, different from a known service that would not
  // start.
  EXPECT_EQ(StartService("NotThere"), ServiceControlResult::NotInstalled);
  EXPECT_EQ(ControlService("NotThere", ServiceControl::Stop), ServiceControlResult::NotInstalled);
}

TEST_F(ServiceTest, ACommandServiceRunsWhileItsProcessLives) {
  ServiceEntry e;
  e.Name = "Sleeper";
  e.Kind = ServiceKind::Command;
  e.Program = "/bin/sleep";
  e.Arguments = {"30"};
  ASSERT_TRUE(InstallService(e));
  ASSERT_EQ(StartService("Sleeper"), ServiceControlResult::Accepted);
  // No wait is needed: a command such as sleep reports no state, so it counts as running for as
  // long as its process lives.
  EXPECT_EQ(QueryServiceState("Sleeper"), kServiceRunning);
  // The command has no handlers to pause it, but Stop works because the process can simply be
  // ended.
  EXPECT_EQ(ControlService("Sleeper", ServiceControl::Pause), ServiceControlResult::Refused);
  ASSERT_EQ(ControlService("Sleeper", ServiceControl::Stop), ServiceControlResult::Accepted);
  EXPECT_EQ(WaitForServiceState("Sleeper", kServiceStopped, 5000), kServiceStopped);
}

TEST_F(ServiceTest, FirebirdEntryEmbeddedAlwaysRunsServerRunsTheServerProgram) {
  std::string error;
  ASSERT_TRUE(RegisterFirebirdService(FirebirdServiceMode::Embedded, &error)) << error;
  // The embedded form has no server process behind it: it reads as running without a start, and
  // both Start and Stop are refused.
  EXPECT_EQ(QueryServiceState("FirebirdServerDefaultInstance"), kServiceRunning);
  EXPECT_EQ(StartService("FirebirdServerDefaultInstance"), ServiceControlResult::Refused);
  EXPECT_EQ(ControlService("FirebirdServerDefaultInstance", ServiceControl::Stop), ServiceControlResult::Refused);
  EXPECT_EQ(QueryServiceState("FirebirdServerDefaultInstance"), kServiceRunning);

  // The folder does not exist, so registration fails and must leave the earlier entry in place.
  EXPECT_FALSE(RegisterFirebirdService(FirebirdServiceMode::Server, &error, prefix.path() + "/no-firebird"));
  EXPECT_EQ(FindService("FirebirdServerDefaultInstance")->Kind, ServiceKind::Embedded);  // unchanged

  // The server form with a stand-in program: the entry runs it as a command.
  ASSERT_TRUE(RegisterFirebirdService(FirebirdServiceMode::Server, &error, "/bin/cat")) << error;
  auto entry = FindService("FirebirdServerDefaultInstance");
  EXPECT_EQ(entry->Kind, ServiceKind::Command);
  EXPECT_EQ(entry->Program, "/bin/cat");
  // Registering replaces the embedded entry but starts nothing, so the state turns from running to
  // stopped.
  EXPECT_EQ(QueryServiceState("FirebirdServerDefaultInstance"), kServiceStopped);
}

TEST_F(ServiceTest, FrameworkSwitchesInstallAndUninstallTheProgram) {
  const std::string program = hx::testing::TestProgram("hxtestservice");
  int code = -1;
  // Switches are taken with a slash or a dash and in either case, as the uninstall call below
  // shows.
  ASSERT_EQ(RunProcessAndWait({program, "/INSTALL", "/silent", "--name=SwitchSvc"}, 10000, &code), kWaitEnded);
  EXPECT_EQ(code, 0);
  auto e = FindService("SwitchSvc");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Program, program);
  // Only the name is kept for later starts. If the install switch were stored as well, each start
  // would install again instead of running the service.
  EXPECT_EQ(e->Arguments, std::vector<std::string>{"--name=SwitchSvc"});
  EXPECT_EQ(e->WaitHintMs, 45000);
  ASSERT_EQ(StartService("SwitchSvc"), ServiceControlResult::Accepted);
  EXPECT_EQ(WaitForServiceState("SwitchSvc", kServiceRunning, 5000), kServiceRunning);
  pid_t pid = ServicePid("SwitchSvc");

  // Uninstalling a running service stops it first.
  ASSERT_EQ(RunProcessAndWait({program, "-uninstall", "-SILENT", "--name=SwitchSvc"}, 10000, &code), kWaitEnded);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(FindService("SwitchSvc"));
  // The entry can be gone a moment before the process has ended, so the process gets up to 3
  // seconds.
  for (int i = 0; i < 300 && ProcessIsAlive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(ProcessIsAlive(pid));
  ASSERT_EQ(RunProcessAndWait({program, "/uninstall", "/silent", "--name=SwitchSvc"}, 10000, &code), kWaitEnded);
  EXPECT_EQ(code, 1);  // nothing to remove
}

TEST_F(ServiceTest, ASecondCopyOfARunningServiceRefusesToRun) {
  InstallTestService("HxSvcG");
  ASSERT_EQ(StartService("HxSvcG"), ServiceControlResult::Accepted);
  ASSERT_EQ(WaitForServiceState("HxSvcG", kServiceRunning, 5000), kServiceRunning);
  pid_t pid = ServicePid("HxSvcG");
  int code = -1;
  // Started by hand, past the manager that would have refused it, so the program itself must
  // notice the running copy.
  ASSERT_EQ(RunProcessAndWait({hx::testing::TestProgram("hxtestservice"), "--name=HxSvcG"}, 10000, &code), kWaitEnded);
  EXPECT_EQ(code, 1);
  // The refused copy must not have written its own pid or state over those of the first.
  EXPECT_EQ(ServicePid("HxSvcG"), pid);
  EXPECT_EQ(QueryServiceState("HxSvcG"), kServiceRunning);
}

TEST_F(ServiceTest, HxsvcToolQueriesStartsPausesContinuesAndStops) {
  InstallTestService("ToolSvc");
  // Puts the tool's path in front of a private copy of the arguments and returns the exit code,
  // which stays -1 if the tool did not run to its end.
  auto run = [](std::vector<std::string> args) {
    args.insert(args.begin(), HX_HXSVC_PATH);
    int code = -1;
    EXPECT_EQ(RunProcessAndWait(args, 15000, &code), kWaitEnded);
    return code;
  };
  EXPECT_EQ(run({"query", "ToolSvc"}), 0);
  // The state is read right after the tool returns, without a wait here, so the tool itself must
  // wait until the change is done.
  EXPECT_EQ(run({"start", "ToolSvc", "--timeout=5000"}), 0);
  EXPECT_EQ(QueryServiceState("ToolSvc"), kServiceRunning);
  EXPECT_EQ(run({"pause", "ToolSvc", "--timeout=5000"}), 0);
  EXPECT_EQ(QueryServiceState("ToolSvc"), kServicePaused);
  EXPECT_EQ(run({"continue", "ToolSvc", "--timeout=5000"}), 0);
  EXPECT_EQ(QueryServiceState("ToolSvc"), kServiceRunning);
  EXPECT_EQ(run({"stop", "ToolSvc", "--timeout=5000"}), 0);
  EXPECT_EQ(QueryServiceState("ToolSvc"), kServiceStopped);
  // Exit code 1 stands for a refused request or an unknown service, and 2 for a command the tool
  // does not know.
  EXPECT_EQ(run({"stop", "ToolSvc"}), 1);
  EXPECT_EQ(run({"query", "NotInstalled"}), 1);
  EXPECT_EQ(run({"bogus", "ToolSvc"}), 2);
  EXPECT_EQ(run({"register-firebird", "embedded"}), 0);
  EXPECT_EQ(QueryServiceState("FirebirdServerDefaultInstance"), kServiceRunning);
}

TEST_F(ServiceTest, TwoPrefixesHaveSeparateTables) {
  InstallTestService("Mine");
  {
    // While this second prefix exists it is the current one; when it goes out of scope the
    // fixture's prefix is current again, and the entry is found as before.
    hx::testing::TempPrefix other;
    EXPECT_FALSE(FindService("Mine"));
    EXPECT_EQ(QueryServiceState("Mine"), kServiceQueryFailed);
  }
  EXPECT_TRUE(FindService("Mine"));
}
