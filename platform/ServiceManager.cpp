/*
 * Keeps each service as an ini entry with a status file and a start lock beside it, and controls
 * the service's process by signals. StartService launches the program and records its pid; from
 * then on the program reports its own states, except for command services, whose states are
 * written here. Queries combine the recorded state with a liveness check, so a process that died
 * without reporting counts as stopped. An accepted request is only under way; WaitForServiceState
 * polls for its outcome.
 */
#include "platform/ServiceManager.h"

#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QLockFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/CaseFs.h"
#include "platform/IniFile.h"
#include "platform/Prefix.h"
#include "platform/Processes.h"

namespace hx {

namespace {

const char* const kEntrySection = "Service";
const char* const kStatusSection = "Status";
constexpr int kStartLockWaitMs = 5000;

// Values keep their blanks: the store trims, so such values are quoted.
std::string Quote(const std::string& v) {
  // A value that starts with a quote is wrapped as well, because Unquote strips one outer pair:
  // "a" with its quotes is stored with two pairs and comes back with one.
  bool needs = !v.empty() && (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t' ||
                              v.front() == '"');
  return needs ? "\"" + v + "\"" : v;
}

std::string Unquote(const std::string& v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
  return v;
}

bool HasLineBreak(const std::string& v) { return v.find_first_of("\r\n") != std::string::npos; }

const char* KindText(ServiceKind k) {
  switch (k) {
    case ServiceKind::Program: return "program";
    case ServiceKind::Command: return "command";
    case ServiceKind::Embedded: return "embedded";
  }
  return "program";
}

// <folder>/<name> as found on disk (any case), without extension.
std::string EntryBase(const std::string& name) {
  // The resolved path still ends in ".ini", 4 characters, which are cut off. The entry, status and
  // lock files share this base, so callers that spell the name in different case meet at the same
  // files once the entry exists.
  std::string ini = ResolveCase(ServicesFolder() + "/" + name + ".ini");
  return ini.substr(0, ini.size() - 4);
}

std::string StatusPath(const std::string& name) { return EntryBase(name) + ".state"; }

// Falls back to def when the value is missing, empty, out of range or followed by other
// characters, so a damaged number in a file does not raise an error.
long long ToInt(const std::optional<std::string>& v, long long def) {
  if (!v || v->empty()) return def;
  errno = 0;
  char* end = nullptr;
  long long n = std::strtoll(v->c_str(), &end, 10);
  return (errno != 0 || !end || *end != '\0') ? def : n;
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Passed through LaunchDetached's untyped pointer to RecordLaunch. It lives on StartService's
// stack, which is enough because the callback runs in the parent during the launch.
struct LaunchContext {
  std::string name;
  uint8_t state;
};

void RecordLaunch(pid_t pid, void* ctx) {
  auto* c = static_cast<LaunchContext*>(ctx);
  ServiceStatus st;
  st.State = c->state;
  st.Pid = pid;
  // Executing the program changes neither the pid nor the start time, so the pair taken here still
  // matches once the service itself runs.
  st.StartTicks = ProcessStartTicks(pid);
  st.AcceptsPause = c->state != kServiceRunning;  // a Command service cannot pause
  WriteServiceStatus(c->name, st);
}

}  // namespace

// Both sides use this mapping: ControlService sends these signals and the service program installs
// handlers for them, so a changed number must reach both. A value outside the enum maps to stop.
int ServiceControlSignal(ServiceControl control) {
  switch (control) {
    case ServiceControl::Stop: return SIGRTMIN + 1;
    case ServiceControl::Pause: return SIGRTMIN + 2;
    case ServiceControl::Continue: return SIGRTMIN + 3;
  }
  return SIGRTMIN + 1;
}

bool IsValidServiceName(const std::string& name) {
  if (name.empty() || name.size() > 256 || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Where char is signed, bytes of UTF-8 letters are negative and would pass for control
    // characters below 0x20; the unsigned copy lets them through.
    unsigned char u = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || u < 0x20 || u == 0x7f;
  });
}

std::string ServicesFolder() { return PrefixPath() + "/services"; }

// An entry that cannot be loaded or has no service section gives the same empty result as one that
// does not exist, so callers treat both as not installed.
std::optional<ServiceEntry> FindService(const std::string& name) {
  if (!IsValidServiceName(name)) return std::nullopt;
  try {
    IniDocument doc = IniFile(EntryBase(name) + ".ini").Load();
    if (!doc.HasSection(kEntrySection)) return std::nullopt;
    auto get = [&](const char* key) { return Unquote(doc.Get(kEntrySection, key).value_or("")); };
    ServiceEntry e;
    e.Name = get("Name");
    if (e.Name.empty()) e.Name = name;
    e.DisplayName = get("DisplayName");
    std::string type = get("Type");
    if (SameNameCI(type, "command")) e.Kind = ServiceKind::Command;
    else if (SameNameCI(type, "embedded")) e.Kind = ServiceKind::Embedded;
    else e.Kind = ServiceKind::Program;
    e.Program = get("Program");
    long long count = ToInt(doc.Get(kEntrySection, "ArgumentCount"), 0);
    // Arguments are numbered from 1. The cap bounds the loop when the file holds a huge count, and
    // a missing number yields an empty argument, so the later ones keep their positions.
    for (long long i = 1; i <= count && i <= 4096; ++i)
      e.Arguments.push_back(get(("Argument" + std::to_string(i)).c_str()));
    e.Interactive = ToInt(doc.Get(kEntrySection, "Interactive"), 0) != 0;
    e.WaitHintMs = static_cast<int>(ToInt(doc.Get(kEntrySection, "WaitHint"), 0));
    e.StartType = get("StartType");
    if (e.StartType.empty()) e.StartType = "auto";
    return e;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<std::string> ListServices() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(ServicesFolder(), ec)) {
    std::string file = f.path().filename().string();
    // The length test also drops a file called just ".ini", which would leave an empty service
    // name.
    if (file.size() <= 4 || !SameNameCI(file.substr(file.size() - 4), ".ini")) continue;
    if (auto e = FindService(file.substr(0, file.size() - 4))) names.push_back(e->Name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool InstallService(const ServiceEntry& entry, std::string* error) {
  if (!IsValidServiceName(entry.Name)) {
    SetError(error, "invalid service name");
    return false;
  }
  if (entry.Kind != ServiceKind::Embedded && (entry.Program.empty() || entry.Program[0] != '/')) {
    SetError(error, "the service program must be an absolute path");
    return false;
  }
  bool lineBreak = HasLineBreak(entry.DisplayName) || HasLineBreak(entry.Program) || HasLineBreak(entry.StartType) ||
                   std::any_of(entry.Arguments.begin(), entry.Arguments.end(), HasLineBreak);
  if (lineBreak) {
    SetError(error, "service texts cannot hold line breaks");
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(ServicesFolder(), ec);
  try {
    IniFile(EntryBase(entry.Name) + ".ini").Update([&](IniDocument& doc) {
      // The old section goes first, so that reinstalling with one argument instead of three leaves
      // no Argument2 and Argument3 behind.
      doc.EraseSection(kEntrySection);
      doc.Set(kEntrySection, "Name", Quote(entry.Name));
      doc.Set(kEntrySection, "DisplayName", Quote(entry.DisplayName));
      doc.Set(kEntrySection, "Type", KindText(entry.Kind));
      doc.Set(kEntrySection, "Program", Quote(entry.Program));
      doc.Set(kEntrySection, "ArgumentCount", std::to_string(entry.Arguments.size()));
      for (size_t i = 0; i < entry.Arguments.size(); ++i)
        doc.Set(kEntrySection, "Argument" + std::to_string(i + 1), Quote(entry.Arguments[i]));
      doc.Set(kEntrySection, "Interactive", entry.Interactive ? "1" : "0");
      doc.Set(kEntrySection, "WaitHint", std::to_string(entry.WaitHintMs));
      doc.Set(kEntrySection, "StartType", Quote(entry.StartType));
      return true;
    });
  } catch (const std::exception& ex) {
    SetError(error, ex.what());
    return false;
  }
  return true;
}

bool UninstallService(const std::string& name, std::string* error, int stopWaitMs) {
  auto entry = FindService(name);
  if (!entry) {
    SetError(error, "the service is not installed");
    return false;
  }
  uint8_t state = QueryServiceState(name);
  // An embedded service always queries as running but has no process of its own to stop, so it
  // goes straight to removal of its files.
  if (entry->Kind != ServiceKind::Embedded && state != kServiceStopped && state != kServiceQueryFailed) {
    ControlService(name, ServiceControl::Stop);
    WaitForServiceState(name, kServiceStopped, stopWaitMs);
  }
  std::string base = EntryBase(name);
  std::error_code ec;
  std::filesystem::remove(base + ".state", ec);
  std::filesystem::remove(base + ".lock", ec);
  // remove returns false without an error code when the file was not there, hence the two
  // messages. Failures on the status and lock files above do not count, as those may never have
  // been created.
  if (!std::filesystem::remove(base + ".ini", ec) || ec) {
    SetError(error, ec ? ec.message() : "the entry could not be removed");
    return false;
  }
  return true;
}

bool WriteServiceStatus(const std::string& name, const ServiceStatus& status) {
  if (!IsValidServiceName(name)) return false;
  std::error_code ec;
  std::filesystem::create_directories(ServicesFolder(), ec);
  try {
    IniFile(StatusPath(name)).Update([&](IniDocument& doc) {
      doc.Set(kStatusSection, "State", std::to_string(status.State));
      doc.Set(kStatusSection, "Pid", std::to_string(status.Pid));
      doc.Set(kStatusSection, "StartTicks", std::to_string(status.StartTicks));
      doc.Set(kStatusSection, "AcceptsPause", status.AcceptsPause ? "1" : "0");
      return true;
    });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<ServiceStatus> ReadServiceStatus(const std::string& name) {
  if (!IsValidServiceName(name)) return std::nullopt;
  IniDocument doc = IniFile(StatusPath(name)).Load();  // may throw: the caller decides
  if (!doc.HasSection(kStatusSection)) return std::nullopt;
  ServiceStatus st;
  long long state = ToInt(doc.Get(kStatusSection, "State"), 0);
  // Checked before narrowing: a stored 257 would otherwise wrap to 1 in the 8-bit field and pass
  // for a different state.
  st.State = (state >= 0 && state <= 255) ? static_cast<uint8_t>(state) : 0;
  st.Pid = static_cast<pid_t>(ToInt(doc.Get(kStatusSection, "Pid"), 0));
  st.StartTicks = static_cast<uint64_t>(ToInt(doc.Get(kStatusSection, "StartTicks"), 0));
  st.AcceptsPause = ToInt(doc.Get(kStatusSection, "AcceptsPause"), 1) != 0;
  return st;
}

// Decides in order: no entry gives query failed, and an embedded service is running. Otherwise a
// missing status, a missing pid or a dead process gives stopped, whatever state was last written.
// Only for a live process does the recorded state count, and one out of range gives query failed.
uint8_t QueryServiceState(const std::string& name) {
  auto entry = FindService(name);
  if (!entry) return kServiceQueryFailed;
  if (entry->Kind == ServiceKind::Embedded) return kServiceRunning;
  try {
    auto st = ReadServiceStatus(name);
    if (!st || st->Pid <= 0) return kServiceStopped;
    if (!ProcessIsAlive(st->Pid, st->StartTicks)) return kServiceStopped;
    if (st->State < kServiceStopped || st->State > kServicePaused) return kServiceQueryFailed;
    return st->State;
  } catch (const std::exception&) {
    return kServiceQueryFailed;
  }
}

ServiceControlResult StartService(const std::string& name, std::string* error) {
  auto entry = FindService(name);
  if (!entry) {
    SetError(error, "the service is not installed");
    return ServiceControlResult::NotInstalled;
  }
  if (entry->Kind == ServiceKind::Embedded) {
    SetError(error, "the service is already running");
    return ServiceControlResult::Refused;
  }
  // One start at a time: check and launch under the service's lock.
  QLockFile lock(QFile::decodeName(QByteArray::fromStdString(EntryBase(name) + ".lock")));
  // Zero turns off ageing of the lock, so a start that outlasts Qt's default of 30 seconds still
  // keeps others out.
  lock.setStaleLockTime(0);
  if (!lock.tryLock(kStartLockWaitMs)) {
    SetError(error, "another start of the service is under way");
    return ServiceControlResult::Refused;
  }
  // Asked under the lock, so of two simultaneous starts the second sees the pid recorded by the
  // first. A state that cannot be determined also refuses the start.
  if (QueryServiceState(name) != kServiceStopped) {
    SetError(error, "the service is already running");
    return ServiceControlResult::Refused;
  }
  // The launch records the pid (start pending, or running for a plain
  // command) before the program runs, so the program's own reports follow it.
  LaunchContext ctx{entry->Name, entry->Kind == ServiceKind::Command ? kServiceRunning : kServiceStartPending};
  // A failed exec is noticed only after RecordLaunch has written the pid, which is why the failure
  // branch overwrites the status.
  DetachedLaunch launch = LaunchDetached(entry->Program, entry->Arguments, &RecordLaunch, &ctx);
  if (launch.Pid < 0) {
    ServiceStatus st;  // the recorded pid has ended or never ran
    WriteServiceStatus(entry->Name, st);
    SetError(error, std::string("cannot run ") + entry->Program + ": " + std::strerror(launch.Error));
    return ServiceControlResult::Refused;
  }
  return ServiceControlResult::Accepted;
}

ServiceControlResult ControlService(const std::string& name, ServiceControl control, std::string* error) {
  auto entry = FindService(name);
  if (!entry) {
    SetError(error, "the service is not installed");
    return ServiceControlResult::NotInstalled;
  }
  auto refuse = [&](const char* why) {
    SetError(error, why);
    return ServiceControlResult::Refused;
  };
  if (entry->Kind == ServiceKind::Embedded) return refuse("the service does not accept that request");
  // The query vouches that the process is alive; the status is then read for the pid to signal and
  // the pause flag.
  uint8_t state = QueryServiceState(name);
  std::optional<ServiceStatus> st;
  try {
    st = ReadServiceStatus(name);
  } catch (const std::exception&) {
  }
  if (!st || st->Pid <= 0 || state == kServiceStopped || state == kServiceQueryFailed)
    return refuse("the service is not running");

  int sig = 0;
  switch (control) {
    case ServiceControl::Stop:
      if (state == kServiceStartPending || state == kServiceStopPending)
        return refuse("the service cannot accept that request now");
      // A command is an ordinary program that does not know the service signals, so it gets the
      // customary SIGTERM.
      sig = entry->Kind == ServiceKind::Command ? SIGTERM : ServiceControlSignal(control);
      break;
    case ServiceControl::Pause:
      if (entry->Kind == ServiceKind::Command || !st->AcceptsPause) return refuse("the service cannot be paused");
      if (state != kServiceRunning) return refuse("the service cannot accept that request now");
      sig = ServiceControlSignal(control);
      break;
    case ServiceControl::Continue:
      if (entry->Kind == ServiceKind::Command) return refuse("the service cannot be paused");
      if (state != kServicePaused) return refuse("the service cannot accept that request now");
      sig = ServiceControlSignal(control);
      break;
  }
  if (::kill(st->Pid, sig) != 0) return refuse(std::strerror(errno));
  // Once the process ends, the liveness check turns this pending state into stopped. Until then a
  // second stop request is refused.
  if (entry->Kind == ServiceKind::Command && control == ServiceControl::Stop) {
    ServiceStatus pending = *st;  // such a program cannot report it itself
    pending.State = kServiceStopPending;
    WriteServiceStatus(entry->Name, pending);
  }
  return ServiceControlResult::Accepted;
}

// The state is read before the deadline is tested, so a zero timeout still looks once. With a
// timeout of 1000 and a poll of 300 it looks at about 0, 300, 600, 900 and 1200 ms. The result is
// the last state seen, so callers must compare it with the wanted one.
uint8_t WaitForServiceState(const std::string& name, uint8_t wanted, int timeoutMs, int pollMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  for (;;) {
    uint8_t state = QueryServiceState(name);
    if (state == wanted || std::chrono::steady_clock::now() >= deadline) return state;
    // At least 1 ms, so that a zero or negative interval does not spin on the status file.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, pollMs)));
  }
}

}  // namespace hx
