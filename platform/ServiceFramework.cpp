/*
 * Runs a service program from its command line: it registers or removes the service, or stays in
 * RunService until the service ends. Signals become one-byte codes in a pipe, and a control thread
 * reads them one at a time, so the service's handlers run in ordinary thread context and do not
 * overlap. State changes go through Report, which updates the shared state and the status file
 * that the manager reads. The pipe and the signal numbers must be set before the signal handlers
 * are installed.
 */
#include "platform/ServiceFramework.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/CaseFs.h"
#include "platform/Processes.h"
#include "platform/ServiceManager.h"

namespace hx {

namespace {

// Requests travel from the signal handler to the control thread through a
// pipe, whichever thread the signal lands on.
int g_pipe[2] = {-1, -1};
int g_sigStop = 0, g_sigPause = 0, g_sigContinue = 0;

constexpr char kCodeStop = 'S';
constexpr char kCodePause = 'P';
constexpr char kCodeContinue = 'C';
constexpr char kCodeShutdown = 'X';

void OnControlSignal(int sig) {
  // errno is saved because the signal can interrupt a thread between a failed call and its check
  // of errno.
  int saved = errno;
  // SIGTERM, SIGINT and SIGHUP match none of the three tests below and so keep the shutdown code.
  char code = kCodeShutdown;
  if (sig == g_sigStop) code = kCodeStop;
  else if (sig == g_sigPause) code = kCodePause;
  else if (sig == g_sigContinue) code = kCodeContinue;
  if (g_pipe[1] >= 0) {
    ssize_t n = ::write(g_pipe[1], &code, 1);
    (void)n;
  }
  errno = saved;
}

// One or two leading "-" or "/" are skipped, so "/install" and "--INSTALL" match "install", but a
// bare "install" stays an ordinary argument.
bool IsSwitch(const std::string& arg, const char* name) {
  size_t i = 0;
  while (i < arg.size() && i < 2 && (arg[i] == '-' || arg[i] == '/')) ++i;
  if (i == 0) return false;
  return SameNameCI(arg.substr(i), name);
}

}  // namespace

ServiceApplication::ServiceApplication(ServiceDefinition definition) : def_(std::move(definition)) {}

uint8_t ServiceApplication::State() const { return state_.load(); }

int ServiceApplication::Run(int argc, char** argv) {
  bool install = false, uninstall = false, silent = false;
  args_.clear();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i] ? argv[i] : "";
    if (IsSwitch(a, "install")) install = true;
    else if (IsSwitch(a, "uninstall")) uninstall = true;
    else if (IsSwitch(a, "silent")) silent = true;
    else args_.push_back(a);
  }
  if (install) return Install(silent);
  if (uninstall) return Uninstall(silent);
  return RunService();
}

int ServiceApplication::Install(bool silent) {
  ServiceEntry e;
  e.Name = def_.Name;
  e.DisplayName = def_.DisplayName;
  e.Kind = ServiceKind::Program;
  e.Program = CurrentExecutablePath();
  e.Arguments = args_;
  e.Interactive = def_.Interactive;
  e.WaitHintMs = def_.WaitHintMs;
  e.StartType = def_.StartType;
  std::string error;
  if (!InstallService(e, &error)) {
    std::fprintf(stderr, "%s: the service could not be installed: %s\n", def_.Name.c_str(), error.c_str());
    return 1;
  }
  if (!silent) std::printf("Service installed successfully\n");
  return 0;
}

int ServiceApplication::Uninstall(bool silent) {
  std::string error;
  if (!UninstallService(def_.Name, &error)) {
    std::fprintf(stderr, "%s: the service could not be uninstalled: %s\n", def_.Name.c_str(), error.c_str());
    return 1;
  }
  if (!silent) std::printf("Service uninstalled successfully\n");
  return 0;
}

void ServiceApplication::Report(uint8_t state) {
  state_ = state;
  ServiceStatus st;
  st.State = state;
  st.Pid = ::getpid();
  st.StartTicks = startTicks_;
  st.AcceptsPause = def_.AllowPause;
  WriteServiceStatus(def_.Name, st);
}

int ServiceApplication::RunService() {
  if (!IsValidServiceName(def_.Name)) {
    std::fprintf(stderr, "invalid service name\n");
    return 1;
  }
  startTicks_ = ProcessStartTicks(::getpid());
  try {
    auto other = ReadServiceStatus(def_.Name);
    // Our own pid is no rival: the manager records it as start pending before this program runs.
    if (other && other->Pid != ::getpid() && other->State != kServiceStopped &&
        ProcessIsAlive(other->Pid, other->StartTicks)) {
      std::fprintf(stderr, "%s: the service runs already (pid %d)\n", def_.Name.c_str(), static_cast<int>(other->Pid));
      return 1;
    }
  } catch (const std::exception&) {
  }

  // Close-on-exec keeps programs started by the handlers from inheriting the pipe.
  if (::pipe2(g_pipe, O_CLOEXEC) != 0) return 1;
  g_sigStop = ServiceControlSignal(ServiceControl::Stop);
  g_sigPause = ServiceControlSignal(ServiceControl::Pause);
  g_sigContinue = ServiceControlSignal(ServiceControl::Continue);
  const int signals[] = {g_sigStop, g_sigPause, g_sigContinue, SIGTERM, SIGINT, SIGHUP};
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnControlSignal;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  // A signal mask survives exec, so the launcher may have left these blocked. They are unblocked
  // only after the handlers are in place, since a pending one is delivered at once.
  sigset_t unblock;
  sigemptyset(&unblock);
  for (int s : signals) {
    ::sigaction(s, &sa, nullptr);
    sigaddset(&unblock, s);
  }
  ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);

  Report(kServiceStartPending);
  int exitCode = 0;
  std::thread control([this, &exitCode] {
    if (Handlers.Start && !Handlers.Start()) {
      Report(kServiceStopped);
      exitCode = 1;
      return;
    }
    Report(kServiceRunning);
    for (;;) {
      char code = 0;
      ssize_t n = ::read(g_pipe[0], &code, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      uint8_t now = state_.load();
      if (code == kCodeStop || code == kCodeShutdown) {
        Report(kServiceStopPending);
        bool stopped = true;
        if (code == kCodeShutdown && Handlers.Shutdown) Handlers.Shutdown();
        else if (Handlers.Stop) stopped = Handlers.Stop();
        // A shutdown ends the service even when the stop handler reports failure; a plain stop
        // then goes back to the earlier state.
        if (stopped || code == kCodeShutdown) {
          Report(kServiceStopped);
          return;
        }
        Report(now);
      } else if (code == kCodePause && now == kServiceRunning && def_.AllowPause) {
        Report(kServicePausePending);
        // The condition groups as "no handler, or the handler succeeded", so a missing handler
        // counts as success.
        Report(!Handlers.Pause || Handlers.Pause() ? kServicePaused : kServiceRunning);
      } else if (code == kCodeContinue && now == kServicePaused) {
        Report(kServiceContinuePending);
        Report(!Handlers.Continue || Handlers.Continue() ? kServiceRunning : kServicePaused);
      }
    }
  });
  // The join makes exitCode, written by the control thread, ready to be read here.
  control.join();

  // Late requests of the manager must not kill the ending process.
  struct sigaction after;
  std::memset(&after, 0, sizeof after);
  for (int s : signals) {
    after.sa_handler = (s == SIGTERM || s == SIGINT || s == SIGHUP) ? SIG_DFL : SIG_IGN;
    ::sigaction(s, &after, nullptr);
  }
  int w = g_pipe[1];
  // Cleared before the close, so that a signal handler starting from now on finds -1 and skips its
  // write.
  g_pipe[1] = -1;
  ::close(w);
  ::close(g_pipe[0]);
  g_pipe[0] = -1;
  return exitCode;
}

}  // namespace hx
