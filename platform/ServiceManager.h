#pragma once
// Our service manager, in place of the Windows one. Each service has an entry
// <prefix>/services/<name>.ini (how to run it) and a status file
// <prefix>/services/<name>.state that the running service keeps (its state and
// pid). Starting launches the program detached; stop, pause and continue are
// signals that the service framework's control thread turns into handlers.
// A status whose process has died reads as stopped. Names are compared without
// regard to case, as Windows service names are.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hx {

// Service states, numbered as the Windows service manager numbers them, and
// the two results of our own.
constexpr uint8_t kServiceQueryFailed = 0;  // not installed, or unreadable
constexpr uint8_t kServiceStopped = 1;
constexpr uint8_t kServiceStartPending = 2;
constexpr uint8_t kServiceStopPending = 3;
constexpr uint8_t kServiceRunning = 4;
constexpr uint8_t kServiceContinuePending = 5;
constexpr uint8_t kServicePausePending = 6;
constexpr uint8_t kServicePaused = 7;
constexpr uint8_t kServiceRequestRefused = 8;

enum class ServiceKind {
  Program,   // a program built on the service framework: it reports its states
  Command,   // any other program: running while its process lives; stop = SIGTERM
  Embedded,  // nothing to run (an in-process engine): always reads as running
};

struct ServiceEntry {
  std::string Name;
  std::string DisplayName;
  ServiceKind Kind = ServiceKind::Program;
  std::string Program;                 // absolute path (not for Embedded)
  std::vector<std::string> Arguments;  // argv[1..]
  bool Interactive = false;
  int WaitHintMs = 0;
  std::string StartType = "auto";
};

// What a running service reports about itself.
struct ServiceStatus {
  uint8_t State = kServiceStopped;
  pid_t Pid = 0;
  uint64_t StartTicks = 0;  // ProcessStartTicks(Pid) when it was written
  bool AcceptsPause = true;
};

enum class ServiceControl { Stop, Pause, Continue };

enum class ServiceControlResult {
  Accepted,
  NotInstalled,
  Refused,  // not valid in the current state, not accepted, or the launch failed
};

// Signals of the manager's requests to a Program service.
int ServiceControlSignal(ServiceControl control);

// Names become file names: 1 to 256 characters, none of "/", "\", control
// characters, and not "." or "..".
bool IsValidServiceName(const std::string& name);

std::string ServicesFolder();  // <prefix>/services

// Registers (or replaces) an entry. False with *error when the entry is not
// valid or cannot be written.
bool InstallService(const ServiceEntry& entry, std::string* error = nullptr);

// Removes an entry and its status. A service that runs is asked to stop
// first and given up to stopWaitMs to do so.
bool UninstallService(const std::string& name, std::string* error = nullptr, int stopWaitMs = 10000);

std::optional<ServiceEntry> FindService(const std::string& name);
std::vector<std::string> ListServices();

// The current state (1 to 7), 0 when not installed or unreadable.
uint8_t QueryServiceState(const std::string& name);

// Launches a stopped service detached and returns without waiting for it.
ServiceControlResult StartService(const std::string& name, std::string* error = nullptr);

// Sends stop, pause or continue and returns without waiting.
ServiceControlResult ControlService(const std::string& name, ServiceControl control, std::string* error = nullptr);

// Polls every pollMs until the state is `wanted` or timeoutMs passed; returns
// the last state read.
uint8_t WaitForServiceState(const std::string& name, uint8_t wanted, int timeoutMs, int pollMs = 50);

// The status file of a service, written by the service process itself.
bool WriteServiceStatus(const std::string& name, const ServiceStatus& status);
std::optional<ServiceStatus> ReadServiceStatus(const std::string& name);

}  // namespace hx
