/*
 * Inspects processes through /proc, starts programs and waits for them, and watches this program's
 * own memory. Both ways of starting a program pass on ChildEnvironment, so children work on the
 * same prefix. LaunchDetached leaves a process that is no child of the caller, while
 * RunProcessAndWait keeps its child and sees that it is reaped, even after a timeout. A pid can be
 * reused, so ProcessStartTicks supplies the second half of an identity that ProcessIsAlive can
 * check.
 */
#include "platform/Processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "platform/Prefix.h"

extern char** environ;

namespace hx {

namespace {

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  // Reads to the end instead of asking for the size, because files in /proc report a size of zero.
  ss << f.rdbuf();
  out = ss.str();
  return true;
}

// Fields of /proc/<pid>/stat after the command name: index 0 is the state.
bool ReadStatFields(pid_t pid, std::string& comm, std::vector<std::string>& fields) {
  std::string text;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", text) || text.empty()) return false;
  size_t open = text.find('(');
  // The last ")" is used because a command name may itself hold spaces and brackets: "12 (a) b) S
  // 1" gives the name "a) b" and the fields "S" and "1".
  size_t close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  comm = text.substr(open + 1, close - open - 1);
  fields.clear();
  std::istringstream rest(text.substr(close + 1));
  std::string f;
  while (rest >> f) fields.push_back(f);
  return !fields.empty();
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ReadLink(const std::string& path) {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
  if (n <= 0) return {};
  buf.resize(static_cast<size_t>(n));
  // Linux adds this to the exe link once the program's file has been removed or replaced; without
  // the cut the name would no longer match.
  const std::string deleted = " (deleted)";
  if (buf.size() > deleted.size() && buf.compare(buf.size() - deleted.size(), deleted.size(), deleted) == 0)
    buf.resize(buf.size() - deleted.size());
  return buf;
}

bool ReadFull(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // End of file is a failure as well. LaunchDetached relies on this to tell a closed pipe from a
    // reported error.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void WriteFull(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    size -= static_cast<size_t>(n);
  }
}

// Closes every descriptor from `from` up, except `keep`. Only async-signal-safe
// calls: it runs between fork and exec.
void CloseDescriptorsFrom(int from, int keep) {
  auto closeRange = [](unsigned lo, unsigned hi) -> bool {
    if (lo > hi) return true;
    return ::syscall(SYS_close_range, lo, hi, 0) == 0;
  };
  // With from 3 and keep 7 this closes 3 to 6 and 8 upwards. An empty range, as when keep equals
  // from, counts as done.
  bool ok = keep >= from ? closeRange(from, keep - 1) && closeRange(keep + 1, ~0u) : closeRange(from, ~0u);
  if (!ok) {
    // Used when the kernel refuses close_range. The cap keeps the loop short where the descriptor
    // limit is huge or unknown.
    long max = ::sysconf(_SC_OPEN_MAX);
    if (max < 0 || max > 65536) max = 65536;
    for (int fd = from; fd < max; ++fd)
      if (fd != keep) ::close(fd);
  }
}

// The signal mask and ignored signals survive exec, so without this the new program would start
// with the launcher's settings. SIGKILL and SIGSTOP cannot be changed and are left out.
void ResetSignalsInChild() {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s)
    if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &dfl, nullptr);
}

// Holds strings in the null-terminated pointer form that exec wants. The pointers lead into owned,
// so they are taken once it is complete and it must not change afterwards.
struct CStrings {
  std::vector<std::string> owned;
  std::vector<char*> ptrs;
  explicit CStrings(std::vector<std::string> v) : owned(std::move(v)) {
    for (auto& s : owned) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
  char** data() { return ptrs.data(); }
};

}  // namespace

std::vector<ProcessEntry> ListProcesses() {
  std::vector<ProcessEntry> list;
  DIR* dir = ::opendir("/proc");
  if (!dir) return list;
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    // Passes over entries that are not numbers, such as "self".
    if (!end || *end != '\0' || pid <= 0) continue;
    ProcessEntry p;
    p.Pid = static_cast<pid_t>(pid);
    std::string comm;
    std::vector<std::string> fields;
    if (!ReadStatFields(p.Pid, comm, fields)) continue;  // gone meanwhile
    if (fields.size() > 1) p.ParentPid = static_cast<pid_t>(std::atol(fields[1].c_str()));
    std::string base = "/proc/" + std::to_string(pid);
    std::string cmdline;
    if (ReadWholeFile(base + "/cmdline", cmdline)) {
      size_t start = 0;
      // Arguments are separated by NUL and empty ones are kept: a, NUL, NUL, b, NUL gives "a", ""
      // and "b".
      while (start < cmdline.size()) {
        size_t zero = cmdline.find('\0', start);
        if (zero == std::string::npos) zero = cmdline.size();
        p.Arguments.push_back(cmdline.substr(start, zero - start));
        start = zero + 1;
      }
    }
    p.ExePath = ReadLink(base + "/exe");
    // The exe link cannot be read for kernel threads or for many processes of other users, so the
    // first argument and then the kernel's short command name stand in.
    if (!p.ExePath.empty()) p.ExeName = BaseName(p.ExePath);
    else if (!p.Arguments.empty() && !p.Arguments[0].empty()) p.ExeName = BaseName(p.Arguments[0]);
    else p.ExeName = comm;
    list.push_back(std::move(p));
  }
  ::closedir(dir);
  return list;
}

uint64_t ProcessStartTicks(pid_t pid) {
  if (pid <= 0) return 0;
  std::string comm;
  std::vector<std::string> fields;
  if (!ReadStatFields(pid, comm, fields) || fields.size() < 20) return 0;
  // The list begins at field 3 of the stat line, so field 22 is at index 19. A result of 0 means
  // unknown.
  return std::strtoull(fields[19].c_str(), nullptr, 10);  // field 22
}

bool ProcessIsAlive(pid_t pid, uint64_t startTicks) {
  if (pid <= 0) return false;
  std::string comm;
  std::vector<std::string> fields;
  if (!ReadStatFields(pid, comm, fields)) return false;
  // A zombie still has its /proc entry but has ended, so it does not count as alive.
  if (fields[0] == "Z" || fields[0] == "X" || fields[0] == "x") return false;
  // A different start time means that the pid now belongs to another process. Passing 0 skips this
  // comparison.
  if (startTicks != 0 && (fields.size() < 20 || std::strtoull(fields[19].c_str(), nullptr, 10) != startTicks))
    return false;
  return true;
}

// Works out which prefix another process was started with. The kernel shows the environment as it
// was at exec, so later changes made by that process with setenv do not appear. Empty when the
// environment cannot be read or names neither variable.
std::string ProcessPrefixPath(pid_t pid) {
  std::string env;
  if (pid <= 0 || !ReadWholeFile("/proc/" + std::to_string(pid) + "/environ", env) || env.empty()) return {};
  std::string prefix, home;
  size_t start = 0;
  while (start < env.size()) {
    size_t zero = env.find('\0', start);
    if (zero == std::string::npos) zero = env.size();
    const std::string_view entry(env.data() + start, zero - start);
    if (entry.substr(0, 16) == "HALVORIX_PREFIX=") prefix = std::string(entry.substr(16));
    else if (entry.substr(0, 5) == "HOME=") home = std::string(entry.substr(5));
    start = zero + 1;
  }
  if (prefix.empty()) {
    if (home.empty()) return {};
    prefix = home + "/.halvorix3d";
  }
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  return prefix;
}

std::string CurrentExecutablePath() { return ReadLink("/proc/self/exe"); }

// The old entry is dropped so that the variable occurs once, and the absolute path is put in. A
// relative one would point elsewhere after LaunchDetached's child changes to "/".
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  const std::string key = "HALVORIX_PREFIX=";
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, key.c_str(), key.size()) != 0) env.emplace_back(*e);
  env.push_back(key + PrefixPath());
  return env;
}

// Forks twice so that the program ends up in its own session and is not a child of the caller. The
// new process first reports its pid and waits, beforeExec runs in the launcher, and only then is
// the program executed. Returns once exec has succeeded or failed, with either Pid or Error set.
DetachedLaunch LaunchDetached(const std::string& program, const std::vector<std::string>& args,
                              void (*beforeExec)(pid_t, void*), void* ctx) {
  DetachedLaunch result;
  // execve does not search PATH, and the child has moved to "/" by then, so only an absolute path
  // is accepted.
  if (program.empty() || program[0] != '/') {
    result.Error = EINVAL;
    return result;
  }
  std::vector<std::string> argvList{program};
  argvList.insert(argvList.end(), args.begin(), args.end());
  // Built before the fork, because in a program with several threads the child may not safely
  // allocate memory.
  CStrings argv(argvList);
  CStrings envp(ChildEnvironment());

  // info brings the pid and any error number back to the launcher; go carries the one byte that
  // releases the child. Close-on-exec makes a successful exec close info by itself.
  int info[2], go[2];
  if (::pipe2(info, O_CLOEXEC) != 0) {
    result.Error = errno;
    return result;
  }
  if (::pipe2(go, O_CLOEXEC) != 0) {
    result.Error = errno;
    ::close(info[0]);
    ::close(info[1]);
    return result;
  }

  pid_t middle = ::fork();
  if (middle < 0) {
    result.Error = errno;
    for (int fd : {info[0], info[1], go[0], go[1]}) ::close(fd);
    return result;
  }
  if (middle == 0) {
    // Intermediate child: new session, then the real child, then leave.
    ::close(info[0]);
    ::close(go[1]);
    ::setsid();
    pid_t child = ::fork();
    if (child < 0) {
      pid_t none = -1;
      int err = errno;
      WriteFull(info[1], &none, sizeof none);
      WriteFull(info[1], &err, sizeof err);
      ::_exit(1);
    }
    // The intermediate process leaves at once, so the real child passes to init or a subreaper,
    // which reaps it later.
    if (child > 0) ::_exit(0);
    pid_t me = ::getpid();
    WriteFull(info[1], &me, sizeof me);
    char goByte = 0;
    // If the launcher dies, the read meets end of file and the program is not started. This works
    // only because the child's own copy of the write end was closed above.
    if (!ReadFull(go[0], &goByte, 1)) ::_exit(127);  // the launcher went away
    ResetSignalsInChild();
    int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
    }
    // info[1] stays open so that a failed exec can still be reported.
    CloseDescriptorsFrom(3, info[1]);
    if (::chdir("/") != 0) {
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    int err = errno;
    WriteFull(info[1], &err, sizeof err);
    ::_exit(127);
  }

  ::close(info[1]);
  ::close(go[0]);
  int status = 0;
  // Reaps the intermediate process. It does not wait for the go byte, so this cannot block on the
  // child.
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  pid_t child = -1;
  if (!ReadFull(info[0], &child, sizeof child)) {
    result.Error = ECHILD;
  } else if (child < 0) {
    int err = 0;
    result.Error = ReadFull(info[0], &err, sizeof err) ? err : ECHILD;
  } else {
    // The child is still held before exec here, so the callback can record its pid before the
    // program runs a single instruction.
    if (beforeExec) beforeExec(child, ctx);
    char goByte = 1;
    WriteFull(go[1], &goByte, 1);
    ::close(go[1]);
    go[1] = -1;
    int err = 0;
    // A complete error number means exec failed. End of file means exec closed the last write end,
    // which is success; the launcher's own copy had to be closed earlier for that.
    if (ReadFull(info[0], &err, sizeof err)) {
      result.Error = err;  // exec failed; the child has ended
    } else {
      result.Pid = child;
    }
  }
  if (go[1] >= 0) ::close(go[1]);
  ::close(info[0]);
  return result;
}

// Returns an error number when the program cannot be started, otherwise kWaitEnded or
// kWaitTimedOut. After a timeout the program keeps running and exitCode is left untouched.
uint32_t RunProcessAndWait(const std::vector<std::string>& argvIn, uint32_t timeoutMs, int* exitCode) {
  if (argvIn.empty() || argvIn[0].empty()) return EINVAL;
  CStrings argv(argvIn);
  CStrings envp(ChildEnvironment());

  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // Searches PATH when the name has no slash, and returns the error number instead of setting
  // errno.
  int err = ::posix_spawnp(&pid, argvIn[0].c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (err != 0) return static_cast<uint32_t>(err);

  auto reap = [&](int* code) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with 3 gives 3; an end by signal 9 gives 128 + 9 = 137, as shells report it.
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  };

  // The child has not been reaped, so its pid cannot have been reused yet. The descriptor becomes
  // readable when the process ends, which allows one poll instead of repeated checks.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool ended = false;
  if (pidfd >= 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int wait = -1;
      if (timeoutMs != kWaitInfinite) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // poll takes an int, so a longer wait is cut to INT_MAX and the loop goes round again for
        // the rest.
        wait = left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
      }
      pollfd p{pidfd, POLLIN, 0};
      int r = ::poll(&p, 1, wait);
      if (r < 0 && errno == EINTR) continue;
      ended = r > 0;
      if (r == 0 && timeoutMs != kWaitInfinite && wait > 0) continue;  // poll woke early
      break;
    }
    ::close(pidfd);
  } else {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      siginfo_t si;
      std::memset(&si, 0, sizeof si);
      // WNOWAIT leaves the exit status in place for reap. The call also succeeds when nothing has
      // ended, and then si_pid stays 0.
      if (::waitid(P_PID, static_cast<id_t>(pid), &si, WEXITED | WNOHANG | WNOWAIT) == 0 && si.si_pid == pid) {
        ended = true;
        break;
      }
      if (timeoutMs != kWaitInfinite && std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (ended) {
    reap(exitCode);
    return kWaitEnded;
  }
  // Still running: leave it be, but reap it when it ends so no zombie stays.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return kWaitTimedOut;
}

std::string FindInPath(const std::string& name) {
  if (name.empty()) return {};
  // A name with a slash is taken as a path and PATH is not searched.
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    std::string dir = dirs.substr(start, colon - start);
    // Empty PATH entries are skipped; they do not stand for the current folder here.
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      struct stat st;
      // Folders usually pass the execute check too, so a regular file is required.
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = colon + 1;
  }
  return {};
}

uint64_t ResidentBytes() {
  std::ifstream f("/proc/self/statm");
  uint64_t pages = 0, resident = 0;
  if (!(f >> pages >> resident)) return 0;
  // The second number in statm counts resident pages: 2560 pages of 4096 bytes are 10485760 bytes.
  return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

bool FreedMemoryGiver::Check() {
  const uint64_t now = ResidentBytes();
  // A fall in use lowers the baseline, so growth is measured from the lowest value seen since the
  // last trim. With a baseline of 100 MB and a growth_ of 50 MB, the trim comes at 150 MB.
  if (baseline_ == 0 || now < baseline_) {
    baseline_ = now;
    return false;
  }
  if (now - baseline_ < growth_) return false;
  // Every arena's free pages, not only the top of the main heap.
  malloc_trim(0);
  // Measured again after the trim; keeping the old baseline would trim on every call while the
  // memory is really in use.
  baseline_ = ResidentBytes();
  return true;
}

}  // namespace hx
