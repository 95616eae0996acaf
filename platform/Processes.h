#pragma once
// Processes: listing from /proc, liveness checks that survive pid reuse,
// detached launches for services and plain launches that are waited for.
// Programs are always started from an argument list, never through a shell.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hx {

struct ProcessEntry {
  pid_t Pid = 0;
  pid_t ParentPid = 0;
  std::string ExeName;               // file name of the executable ("halvorix")
  std::string ExePath;               // full path when readable, else empty
  std::vector<std::string> Arguments;  // argv as the process was started
};

// Every process of the machine that /proc shows. Entries that vanish while
// the list is made are skipped; fields this user may not read stay empty.
std::vector<ProcessEntry> ListProcesses();

// The kernel's start time of a process (clock ticks since boot, field 22 of
// /proc/<pid>/stat); 0 when there is no such process. Together with the pid it
// names one process even after the pid is reused.
uint64_t ProcessStartTicks(pid_t pid);

// True when the process exists and has not ended (a zombie counts as ended).
// With startTicks != 0 the process must also be the one started then.
bool ProcessIsAlive(pid_t pid, uint64_t startTicks = 0);

// The machine prefix a process works in, from its environment (as PrefixPath
// reads it); empty when its environment cannot be read.
std::string ProcessPrefixPath(pid_t pid);

// Full path of the running executable.
std::string CurrentExecutablePath();

// Environment for a child: ours with HALVORIX_PREFIX set to the current
// prefix, so that the child works in the same machine prefix.
std::vector<std::string> ChildEnvironment();

// Starts program (an absolute path) with args (argv[1..]) in a new session,
// detached from us (double fork; the process is re-parented, so nobody of ours
// has to reap it), stdin/stdout/stderr on /dev/null, no inherited descriptors.
// beforeExec, when given, runs in the parent with the new pid after the child
// exists but before it executes the program; it lets the caller record the pid
// first. Returns the pid, or -1 with *error set to the errno of the failure
// (including a failed exec).
struct DetachedLaunch {
  pid_t Pid = -1;
  int Error = 0;
};
DetachedLaunch LaunchDetached(const std::string& program, const std::vector<std::string>& args,
                              void (*beforeExec)(pid_t pid, void* ctx) = nullptr, void* ctx = nullptr);

// Result codes of RunProcessAndWait, the values the Windows wait gave.
constexpr uint32_t kWaitEnded = 0;
constexpr uint32_t kWaitTimedOut = 258;
constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

// Starts argv[0] (looked up in PATH when it holds no "/") with argv, with no
// inherited descriptors beyond stdin/stdout/stderr, and waits up to timeoutMs
// (kWaitInfinite: no limit) for it to end. Returns kWaitEnded, kWaitTimedOut
// (the child keeps running and is reaped in the background when it ends), or
// the errno why it could not be started. *exitCode gets the child's exit code
// when it ended (128 + signal when a signal ended it).
uint32_t RunProcessAndWait(const std::vector<std::string>& argv, uint32_t timeoutMs, int* exitCode = nullptr);

// First executable file of that name in PATH, or empty.
std::string FindInPath(const std::string& name);

// This process's resident memory in bytes (0 when it cannot be read).
uint64_t ResidentBytes();

// Hands the heap's free pages back to the system when the resident memory has
// grown at least growthBytes since the last give-back (or since the first
// call, which only takes the figure). The allocator keeps what is freed in
// small pieces between live ones; without this a long run keeps its highest
// figure for good. Returns whether it gave back.
class FreedMemoryGiver {
 public:
  explicit FreedMemoryGiver(uint64_t growthBytes) : growth_(growthBytes) {}
  bool Check();
  uint64_t Baseline() const { return baseline_; }

 private:
  uint64_t growth_;
  uint64_t baseline_ = 0;
};

}  // namespace hx
