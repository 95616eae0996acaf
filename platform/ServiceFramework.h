#pragma once
// The frame of a service program. main() describes the service, sets its
// handlers and calls Run, which either handles the registration switches
// ("INSTALL", "UNINSTALL", "SILENT", each after "/" or "-", any case) or runs
// the service: a control thread calls the start handler, then turns the
// manager's stop, pause and continue requests (and SIGTERM, SIGINT, SIGHUP as
// a shutdown) into the handlers, reporting each state in the status file.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hx {

struct ServiceDefinition {
  std::string Name;         // "VardeSvc3D"
  std::string DisplayName;  // shown by tools
  bool Interactive = false;
  int WaitHintMs = 0;
  bool AllowPause = true;
  std::string StartType = "auto";
};

// Each handler returns whether it did its part (the Windows handlers' var
// Started/Stopped/Paused/Continued). A failed start ends the program; a failed
// stop, pause or continue leaves the state as it was. Without a shutdown
// handler, a shutdown runs the stop handler. Missing handlers succeed.
struct ServiceHandlers {
  std::function<bool()> Start;
  std::function<bool()> Stop;
  std::function<bool()> Pause;
  std::function<bool()> Continue;
  std::function<void()> Shutdown;
};

class ServiceApplication {
 public:
  explicit ServiceApplication(ServiceDefinition definition);

  ServiceHandlers Handlers;

  // Returns the process exit code. argv beyond the switches is available from
  // Arguments(); at install it becomes the entry's argument list.
  int Run(int argc, char** argv);

  const ServiceDefinition& Definition() const { return def_; }
  const std::vector<std::string>& Arguments() const { return args_; }

  // The state last reported (from any thread).
  uint8_t State() const;

 private:
  int Install(bool silent);
  int Uninstall(bool silent);
  int RunService();
  void Report(uint8_t state);

  ServiceDefinition def_;
  std::vector<std::string> args_;
  std::atomic<uint8_t> state_{1};
  uint64_t startTicks_ = 0;
};

}  // namespace hx
