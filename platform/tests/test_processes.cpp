/*
 * Starts real programs and reads their state back through the process list, signals, exit codes
 * and files they write. It covers waiting for a child, launching one detached, telling a live
 * process from an ended one, reading version records and giving freed heap back to the system.
 * Timing checks use the steady clock with wide upper bounds, and children that would outlive a
 * test are found again and killed. The version tests also damage files on purpose to see that the
 * reader fails without touching its output.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/FileVersion.h"
#include "platform/Processes.h"
#include "platform/testsupport/PeFile.h"
#include "platform/testsupport/TempPrefix.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/testsupport/TestPrograms.h"

using namespace hx;
using Clock = std::chrono::steady_clock;

namespace {


// Asks once more after the deadline, so a condition that came true during the last sleep still
// counts and a timeout of 0 gives one try.
template <typename Pred>
bool WaitUntil(Pred pred, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Compares the complete argument list and returns the first match, or 0 when there is none.
// Callers must therefore start their child with arguments that no other process is likely to have.
pid_t FindByArguments(const std::vector<std::string>& args) {
  for (const auto& p : ListProcesses())
    if (p.Arguments == args) return p.Pid;
  return 0;
}

}  // namespace

TEST(RunProcessAndWait, ReturnsZeroWhenTheProgramEndsAndPassesItsExitCode) {
  int code = -1;
  EXPECT_EQ(RunProcessAndWait({"true"}, 5000, &code), kWaitEnded);
  EXPECT_EQ(code, 0);
  // An exit code other than 0 is still a normal end: the return value tells how the wait went, and
  // the code comes back separately.
  EXPECT_EQ(RunProcessAndWait({"/bin/sh", "-c", "exit 3"}, 5000, &code), kWaitEnded);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(RunProcessAndWait({"/bin/sh", "-c", "exit 0"}, kWaitInfinite, &code), kWaitEnded);
}

TEST(RunProcessAndWait, TimesOutWith258AndLeavesTheChildRunning) {
  // A distinctive argument lets us find the child afterwards.
  std::vector<std::string> argv{"sleep", "7.25"};
  auto t0 = Clock::now();
  EXPECT_EQ(RunProcessAndWait(argv, 150), kWaitTimedOut);
  long long took = MsSince(t0);
  // The lower bound is 10 ms under the timeout to allow for rounding.
  EXPECT_GE(took, 140);
  EXPECT_LT(took, 2000);
  // The wait hands back no pid, so the child has to be found through its arguments.
  pid_t pid = FindByArguments(argv);
  ASSERT_GT(pid, 0) << "the child must still run";
  EXPECT_TRUE(ProcessIsAlive(pid));
  ::kill(pid, SIGKILL);
  // The background reaper collects it: it does not stay a zombie.
  EXPECT_TRUE(WaitUntil([&] { return !ProcessIsAlive(pid) && ProcessStartTicks(pid) == 0; }, 3000));
}

TEST(RunProcessAndWait, ZeroTimeoutReturnsAtOnce) {
  std::vector<std::string> argv{"sleep", "6.75"};
  auto t0 = Clock::now();
  // Even with a timeout of 0 the child is started, which is why it is looked up and killed below.
  EXPECT_EQ(RunProcessAndWait(argv, 0), kWaitTimedOut);
  EXPECT_LT(MsSince(t0), 500);
  // The test for 0 is needed: kill() with pid 0 would signal this program's own process group.
  if (pid_t pid = FindByArguments(argv)) ::kill(pid, SIGKILL);
}

TEST(RunProcessAndWait, ReportsTheErrorWhenTheProgramCannotStart) {
  // A failed start comes back as the errno value in place of a wait result.
  EXPECT_EQ(RunProcessAndWait({"/nonexistent/program"}, 1000), static_cast<uint32_t>(ENOENT));
  // A bare name is looked up on the search path, as "sleep" is above, and gives the same error
  // when nothing is found.
  EXPECT_EQ(RunProcessAndWait({"no-such-program-hx"}, 1000), static_cast<uint32_t>(ENOENT));
  EXPECT_EQ(RunProcessAndWait({}, 1000), static_cast<uint32_t>(EINVAL));
}

TEST(RunProcessAndWait, PassesArgumentsVerbatimWithoutAShell) {
  hx::testing::TempPrefix p;
  const std::string out = p.path() + "/out.txt";
  // Quotes, a variable, a semicolon and backquotes would all change if a shell parsed the text on
  // its way.
  const std::string tricky = "a b 'c' \"d\" $HOME; rm -rf /nothing `x`";
  // The word "sh" after the script becomes $0, so the tricky text is $1 and the output path $2.
  // The script expands both inside double quotes, which does not parse them again.
  ASSERT_EQ(RunProcessAndWait({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", tricky, out}, 5000), kWaitEnded);
  EXPECT_EQ(hx::testing::ReadFileText(out), tricky);
}

TEST(RunProcessAndWait, ChildGetsThePrefixAndNoInheritedDescriptors) {
  hx::testing::TempPrefix p;
  int fd = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(fd, 0);
  // The number 57 is high enough that the shell would not open it by itself, and dup2 leaves the
  // copy without the close-on-exec flag, so it would reach the child unless the launch closes it.
  int high = ::dup2(fd, 57);
  ASSERT_EQ(high, 57);
  const std::string out = p.path() + "/env.txt";
  // Inside the script $$ is the shell's own pid, so the listing shows the descriptors the shell
  // holds.
  ASSERT_EQ(RunProcessAndWait({"/bin/sh", "-c", "echo \"$HALVORIX_PREFIX\" > \"$1\"; ls /proc/$$/fd >> \"$1\"", "sh", out},
                              5000),
            kWaitEnded);
  ::close(fd);
  ::close(high);
  std::istringstream lines(hx::testing::ReadFileText(out));
  std::string prefix;
  // The first line is the prefix; every line after it is a descriptor number.
  std::getline(lines, prefix);
  EXPECT_EQ(prefix, p.path());
  std::string fdName;
  while (std::getline(lines, fdName)) EXPECT_NE(fdName, "57");
}

TEST(Processes, ListShowsThisProcessWithItsProgramAndArguments) {
  auto list = ListProcesses();
  // The pid picks out this process, whose path and parent can be checked against what the system
  // reports directly.
  auto self = std::find_if(list.begin(), list.end(), [](const ProcessEntry& e) { return e.Pid == ::getpid(); });
  ASSERT_NE(self, list.end());
  EXPECT_EQ(self->ExePath, CurrentExecutablePath());
  EXPECT_EQ(self->ExeName, std::filesystem::path(CurrentExecutablePath()).filename().string());
  EXPECT_EQ(self->ParentPid, ::getppid());
  ASSERT_FALSE(self->Arguments.empty());
}

TEST(Processes, AliveCheckSeesEndedZombieAndReusedPids) {
  EXPECT_TRUE(ProcessIsAlive(::getpid()));
  // A pid together with its start time names one process: the pid alone can be given to another
  // process later.
  uint64_t ticks = ProcessStartTicks(::getpid());
  EXPECT_GT(ticks, 0u);
  EXPECT_TRUE(ProcessIsAlive(::getpid(), ticks));
  EXPECT_FALSE(ProcessIsAlive(::getpid(), ticks + 1));  // another process with our pid
  // Zero and negative numbers have a group meaning for kill(), so they must not pass as live
  // processes.
  EXPECT_FALSE(ProcessIsAlive(0));
  EXPECT_FALSE(ProcessIsAlive(-5));

  pid_t child = ::fork();
  // _exit ends the child without running the exit handlers and buffered output it copied from the
  // test program.
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  // Not reaped yet: a zombie has ended.
  EXPECT_TRUE(WaitUntil([&] { return !ProcessIsAlive(child); }, 3000));
  ::waitpid(child, nullptr, 0);
  // After waitpid even the zombie entry is gone, and the answer must stay the same.
  EXPECT_FALSE(ProcessIsAlive(child));
}

TEST(Processes, DetachedLaunchRecordsThePidFirstAndLeavesOurSession) {
  hx::testing::TempPrefix p;
  struct Seen {
    pid_t pid = 0;
    bool ranYet = true;
  } seen;
  const std::string marker = p.path() + "/ran";
  // The callback has no captures, so it can be a plain function pointer; its results travel
  // through the context pointer.
  auto before = [](pid_t pid, void* ctx) {
    auto* s = static_cast<Seen*>(ctx);
    s->pid = pid;
  };
  // The marker path arrives as $0. The exec turns the shell into sleep under the same pid, so
  // killing that pid leaves no second process behind.
  DetachedLaunch l = LaunchDetached("/bin/sh", {"-c", "touch \"$0\"; exec sleep 30", marker}, before, &seen);
  ASSERT_GT(l.Pid, 0) << l.Error;
  EXPECT_EQ(seen.pid, l.Pid);
  EXPECT_TRUE(ProcessIsAlive(l.Pid));
  EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(marker); }, 3000));
  // A session of its own keeps the program apart from our terminal and its hangup.
  EXPECT_NE(::getsid(l.Pid), ::getsid(0));
  pid_t parent = 0;
  for (const auto& e : ListProcesses())
    if (e.Pid == l.Pid) parent = e.ParentPid;
  EXPECT_NE(parent, ::getpid());  // re-parented: nobody of ours must reap it
  ::kill(l.Pid, SIGKILL);
  // No waitpid is needed here, because the program is not our child.
  EXPECT_TRUE(WaitUntil([&] { return !ProcessIsAlive(l.Pid); }, 3000));
}

TEST(Processes, DetachedLaunchReportsAFailedExec) {
  // The failure happens after the fork, yet the launcher gets the errno back and reports no pid.
  DetachedLaunch l = LaunchDetached("/nonexistent/service", {});
  EXPECT_EQ(l.Pid, -1);
  EXPECT_EQ(l.Error, ENOENT);
  // A relative path is refused as an invalid argument, before the question of whether it exists.
  EXPECT_EQ(LaunchDetached("relative/path", {}).Error, EINVAL);
}

TEST(FileVersion, ReadsTheRecordOfABuiltProgram) {
  FileVersionNumbers v;
  ASSERT_TRUE(ReadFileVersionRecord(hx::testing::TestProgram("hxtestversioned"), v));
  EXPECT_EQ(v.Major, 3);
  EXPECT_EQ(v.Minor, 1);
  EXPECT_EQ(v.Release, 12);
  EXPECT_EQ(v.Build, 845);
}

TEST(FileVersion, EveryProgramLinkingThePlatformCarriesTheProjectVersion) {
  // Covers the service tool, a test service and this very test program, so a program linked
  // without the record would show up.
  for (const std::string& file : {std::string(HX_HXSVC_PATH), hx::testing::TestProgram("hxtestservice"),
                                  CurrentExecutablePath()}) {
    FileVersionNumbers v;
    ASSERT_TRUE(ReadFileVersionRecord(file, v)) << file;
    EXPECT_EQ(v.Major, HX_PROJECT_VERSION_MAJOR) << file;
    EXPECT_EQ(v.Minor, HX_PROJECT_VERSION_MINOR) << file;
    EXPECT_EQ(v.Release, HX_PROJECT_VERSION_RELEASE) << file;
    EXPECT_EQ(v.Build, HX_PROJECT_VERSION_BUILD) << file;
  }
  // The running program's own answer must agree with what was just read from its file.
  FileVersionNumbers self = ProgramFileVersion();
  EXPECT_EQ(self.Major, HX_PROJECT_VERSION_MAJOR);
  EXPECT_EQ(self.Build, HX_PROJECT_VERSION_BUILD);
}

TEST(FileVersion, ReadsTheVersionResourceOfAWindowsProgram) {
  hx::testing::TempPrefix p;
  const std::string exe = p.path() + "/Ondrix95.exe";
  std::ofstream(exe, std::ios::binary) << hx::testing::MakePeWithVersion(1, 0, 5, 7);
  FileVersionNumbers v;
  ASSERT_TRUE(ReadFileVersionRecord(exe, v));
  EXPECT_EQ(v.Major, 1);
  EXPECT_EQ(v.Minor, 0);
  EXPECT_EQ(v.Release, 5);
  EXPECT_EQ(v.Build, 7);

  // Without the signature, or cut short, there is no version.
  std::string bad = hx::testing::MakePeWithVersion(1, 0, 5, 7);
  // Clearing a single byte at 0x280 is enough to break the signature; the rest of the file stays
  // intact.
  bad[0x258 + 40] = 0;
  std::ofstream(exe, std::ios::binary | std::ios::trunc) << bad;
  EXPECT_FALSE(ReadFileVersionRecord(exe, v));
  // The cut at 0x250 falls before the byte changed above, so the signature is not in the file at
  // all.
  std::ofstream(exe, std::ios::binary | std::ios::trunc) << hx::testing::MakePeWithVersion(1, 0, 5, 7).substr(0, 0x250);
  EXPECT_FALSE(ReadFileVersionRecord(exe, v));
}

TEST(FileVersion, FilesWithoutARecordGiveFalse) {
  hx::testing::TempPrefix p;
  FileVersionNumbers v;
  // A marker value that shows at the end whether a failed read wrote into the result.
  v.Major = 9;
  EXPECT_FALSE(ReadFileVersionRecord(p.path() + "/missing", v));
  // The marker text by itself must not pass for a record when the file around it is not a program.
  std::ofstream(p.path() + "/text") << "HXFVER01 not an ELF file";
  EXPECT_FALSE(ReadFileVersionRecord(p.path() + "/text", v));
  EXPECT_FALSE(ReadFileVersionRecord("/bin/sh", v));  // ELF, but not ours
  EXPECT_FALSE(ReadFileVersionRecord(p.path(), v));   // a folder
  EXPECT_EQ(v.Major, 9);                               // untouched on failure

  // Damaged copies of a versioned program: cut short, and a wild header.
  std::string bytes = hx::testing::ReadFileText(hx::testing::TestProgram("hxtestversioned"));
  // The cut below takes 200 bytes and the wild header writes up to offset 0x2F, so the file must
  // be long enough for both.
  ASSERT_GT(bytes.size(), 200u);
  std::ofstream(p.path() + "/cut", std::ios::binary) << bytes.substr(0, 200);
  EXPECT_FALSE(ReadFileVersionRecord(p.path() + "/cut", v));
  std::string wild = bytes;
  // In a 64-bit ELF header these eight bytes hold the offset of the section table; with 0x7f in
  // each, it points far past any real file.
  for (int i = 0; i < 8; ++i) wild[0x28 + i] = '\x7f';  // e_shoff far beyond the end
  std::ofstream(p.path() + "/wild", std::ios::binary) << wild;
  EXPECT_FALSE(ReadFileVersionRecord(p.path() + "/wild", v));
}

namespace {

// Fills `mb` megabytes of heap in 64 KB pieces, keeps every sixteenth (and the
// last, so that the heap's top stays in use) and frees the rest: the freed
// memory lies between live pieces, where the allocator keeps it.
std::vector<char*> FragmentHeap(int mb) {
  std::vector<char*> all, kept;
  // Sixteen pieces of 64 KB make one megabyte, so 32 MB is 512 pieces. Each is below glibc's
  // default mmap threshold of 128 KB and comes from the heap instead of a mapping that free()
  // would hand back.
  for (int i = 0; i < mb * 16; ++i) {
    char* p = static_cast<char*>(std::malloc(64 * 1024));
    // Writing to the memory makes it resident; untouched pages would not show in the figures.
    std::memset(p, i & 0xff, 64 * 1024);
    all.push_back(p);
  }
  // For 32 MB this keeps pieces 0, 16, up to 496 and also 511: 33 pieces, or about 2 MB. For 256
  // MB it keeps 257, about 16 MB.
  for (size_t i = 0; i < all.size(); ++i)
    if (i % 16 == 0 || i + 1 == all.size()) kept.push_back(all[i]);
    else std::free(all[i]);
  // The caller owns the kept pieces and must free them.
  return kept;
}

}  // namespace

TEST(Processes, FreedHeapGoesBackOnlyAfterTheGrowthBound) {
  // The bound is 64 MB, so the test stays under it with its first step and goes well over it with
  // its second.
  FreedMemoryGiver giver(64ull << 20);
  EXPECT_FALSE(giver.Check());  // takes the first figure
  const uint64_t before = ResidentBytes();
  ASSERT_GT(before, 0u);
  // 32 MB freed: under the bound, kept.
  std::vector<char*> small = FragmentHeap(32);
  EXPECT_FALSE(giver.Check());
  // 256 MB more: given back, down to about what is still in use.
  std::vector<char*> large = FragmentHeap(256);
  const uint64_t grown = ResidentBytes();
  // Measured after the frees: that the figure is still high shows that the allocator held on to
  // the memory.
  EXPECT_GT(grown, before + (200ull << 20));
  EXPECT_TRUE(giver.Check());
  const uint64_t after = ResidentBytes();
  // About 18 MB of kept pieces are still in use, so 80 MB leaves ample room for noise while being
  // far below the 256 MB filled.
  EXPECT_LT(after, before + (80ull << 20)) << "resident " << (after >> 20) << " MB, before " << (before >> 20);
  // Giving memory back also moves the baseline to the new figure, so growth counts from there and
  // the next check finds nothing to do.
  EXPECT_EQ(giver.Baseline(), after);
  EXPECT_FALSE(giver.Check());
  for (char* p : small) std::free(p);
  for (char* p : large) std::free(p);
}
