// hxsvc: query, start, stop, pause and continue services of the machine
// prefix from the command line, as the Windows service tools did.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/FirebirdService.h"
#include "platform/ServiceManager.h"

namespace {

// A value outside the seven known states yields UNKNOWN; PrintState prints the number beside the
// text, so such a state can still be told apart.
const char* StateText(uint8_t s) {
  switch (s) {
    case hx::kServiceStopped: return "STOPPED";
    case hx::kServiceStartPending: return "START_PENDING";
    case hx::kServiceStopPending: return "STOP_PENDING";
    case hx::kServiceRunning: return "RUNNING";
    case hx::kServiceContinuePending: return "CONTINUE_PENDING";
    case hx::kServicePausePending: return "PAUSE_PENDING";
    case hx::kServicePaused: return "PAUSED";
    default: return "UNKNOWN";
  }
}

// Returns 2, which keeps a malformed command line distinct from the 1 that a failed operation
// gives.
int Usage() {
  std::fprintf(stderr,
               "usage: hxsvc query|start|stop|pause|continue NAME [--timeout=MS]\n"
               "       hxsvc list\n"
               "       hxsvc register-firebird embedded|server [SERVER-PROGRAM]\n");
  return 2;
}

// The result is 0 whatever the state, so a query of a stopped service still succeeds; the control
// path ignores it and chooses its own exit code.
int PrintState(const std::string& name, uint8_t state) {
  std::printf("%s: %u %s\n", name.c_str(), static_cast<unsigned>(state), StateText(state));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  if (cmd == "list") {
    for (const auto& n : hx::ListServices()) PrintState(n, hx::QueryServiceState(n));
    return 0;
  }
  if (cmd == "register-firebird") {
    if (argc < 3) return Usage();
    std::string mode = argv[2];
    if (mode != "embedded" && mode != "server") return Usage();
    std::string error;
    bool ok = mode == "embedded" ? hx::RegisterFirebirdService(hx::FirebirdServiceMode::Embedded, &error)
                                 : hx::RegisterFirebirdService(hx::FirebirdServiceMode::Server, &error,
                                                               argc > 3 ? argv[3] : hx::kFirebirdServerProgram);
    if (!ok) {
      std::fprintf(stderr, "hxsvc: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc < 3) return Usage();
  std::string name = argv[2];
  int timeoutMs = -1;
  for (int i = 3; i < argc; ++i) {
    // The 10 is the length of "--timeout=". A later option overrides an earlier one, and atoi
    // turns text without a leading number into 0, which counts as a given timeout.
    if (std::strncmp(argv[i], "--timeout=", 10) == 0) timeoutMs = std::atoi(argv[i] + 10);
    else return Usage();
  }
  // The lookup comes before the command word is checked, so a misspelt command with an uninstalled
  // name ends here with 1, not in Usage with 2.
  auto entry = hx::FindService(name);
  if (!entry) {
    std::fprintf(stderr, "hxsvc: %s is not installed\n", name.c_str());
    return 1;
  }
  // A negative value means no timeout was given, so --timeout=-5 also falls back to the service's
  // wait hint, or to 10000 when the hint is not positive. An explicit 0 is kept.
  if (timeoutMs < 0) timeoutMs = entry->WaitHintMs > 0 ? entry->WaitHintMs : 10000;

  if (cmd == "query") return PrintState(name, hx::QueryServiceState(name));

  // Each branch sets the state that its request should lead to; the wait below compares against
  // it.
  uint8_t wanted = 0;
  hx::ServiceControlResult r;
  std::string error;
  if (cmd == "start") {
    wanted = hx::kServiceRunning;
    r = hx::StartService(name, &error);
  } else if (cmd == "stop") {
    wanted = hx::kServiceStopped;
    r = hx::ControlService(name, hx::ServiceControl::Stop, &error);
  } else if (cmd == "pause") {
    wanted = hx::kServicePaused;
    r = hx::ControlService(name, hx::ServiceControl::Pause, &error);
  } else if (cmd == "continue") {
    wanted = hx::kServiceRunning;
    r = hx::ControlService(name, hx::ServiceControl::Continue, &error);
  } else {
    return Usage();
  }
  // A request that was not accepted is not waited for: the reason goes to stderr, the present
  // state to stdout.
  if (r != hx::ServiceControlResult::Accepted) {
    std::fprintf(stderr, "hxsvc: %s: %s\n", name.c_str(), error.c_str());
    PrintState(name, hx::QueryServiceState(name));
    return 1;
  }
  uint8_t state = hx::WaitForServiceState(name, wanted, timeoutMs, 100);
  PrintState(name, state);
  // An accepted request still exits with 1 if the service is in some other state when the wait
  // ends.
  return state == wanted ? 0 : 1;
}
