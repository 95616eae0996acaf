#include "store/FbEnvironment.h"

#include <cstdlib>
#include <filesystem>
#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#endif
#include <fstream>
#include <ibase.h>
#include <mutex>
#include <sstream>
#include <system_error>

#include "platform/Prefix.h"
#include "platform/WholeFile.h"

namespace fs = std::filesystem;

namespace hx::fb {
namespace {

const char* const kConf =
    "# Firebird root of the suite: the embedded engine in Classic mode lets\n"
    "# several processes work on one database file at once.\n"
    "ServerMode = Classic\n"
    "UdfAccess = None\n";

bool WriteIfDifferent(const fs::path& file, const std::string& text, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (in) {
    std::stringstream ss;
    ss << in.rdbuf();
    if (ss.str() == text) return true;
  }
  std::string why;
  if (WriteFileWhole(file.string(), text, &why)) return true;
  if (error) *error = "cannot write " + file.string() + ": " + why;
  return false;
}

bool Link(const fs::path& target, const fs::path& link, std::string* error) {
  std::error_code ec;
  if (fs::is_symlink(link, ec)) {
    if (fs::read_symlink(link, ec) == target) return true;
    fs::remove(link, ec);
  } else if (fs::exists(link, ec)) {
    return true;  // a real file or folder put there on purpose stays
  }
  fs::create_symlink(target, link, ec);
  if (ec) {
    if (error) *error = "cannot link " + link.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// The root and lock folder the client library started with. The engine reads
// them once per process, so a process that moves to another prefix (a test
// binary running many cases, each in its own temporary prefix) still needs
// those two folders after the first prefix is gone.
std::string gEngineRoot;
std::string gEngineLock;

}  // namespace

void NoteEngineStarted() {
  if (!gEngineRoot.empty()) return;
  if (const char* r = std::getenv("FIREBIRD")) gEngineRoot = r;
  if (const char* l = std::getenv("FIREBIRD_LOCK")) gEngineLock = l;
}

std::string FirebirdRootPath() { return JoinPath(PrefixPath(), "firebird"); }

std::string SystemFirebirdDir() {
  const char* candidates[] = {"/usr/lib/x86_64-linux-gnu/firebird/3.0", "/usr/lib/aarch64-linux-gnu/firebird/3.0",
                              "/usr/lib/firebird/3.0"};
  for (const char* c : candidates) {
    std::error_code ec;
    if (fs::exists(fs::path(c) / "firebird.msg", ec)) return c;
  }
  return candidates[0];
}

bool MakeFirebirdRoot(const std::string& root, std::string* error) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) {
    if (error) *error = "cannot create " + root + ": " + ec.message();
    return false;
  }
  fs::path r(root);
  if (!WriteIfDifferent(r / "firebird.conf", kConf, error)) return false;
  fs::path sys(SystemFirebirdDir());
  for (const char* name : {"firebird.msg", "plugins", "intl", "plugins.conf", "UDF"}) {
    if (!fs::exists(sys / name, ec)) continue;
    if (!Link(sys / name, r / name, error)) return false;
  }
  return true;
}

namespace {

// ThreadSanitizer leaves the embedded engine's own locks and memory out of
// its checks (a called_from_lib suppression, since the engine is not built
// with it) and stops the program when such a library is unloaded, as
// Firebird unloads its engine plugin at shutdown: the sanitizer build keeps
// the engine loaded for the process's life.
void KeepEngineLoadedUnderThreadSanitizer() {
#if defined(__SANITIZE_THREAD__)
  static void* const engine =
      dlopen((fs::path(SystemFirebirdDir()) / "plugins" / "libEngine12.so").c_str(), RTLD_NOW | RTLD_NODELETE);
  (void)engine;
#endif
}

}  // namespace

bool PrepareFirebird(std::string* error) {
  KeepEngineLoadedUnderThreadSanitizer();
  std::string root = FirebirdRootPath();
  std::error_code ec;
  if (!fs::exists(fs::path(root) / "firebird.conf", ec) || !fs::exists(fs::path(root) / "plugins.conf", ec)) {
    if (!MakeFirebirdRoot(root, error)) return false;
  }
  // The engine's lock tables and shared mutexes live in files of their own
  // per prefix: in the common folder a process killed while holding one of
  // them would stop every other installation's (and test's) database calls.
  const std::string lock = (fs::path(root) / "lock").string();
  fs::create_directories(lock, ec);
  if (ec) {
    if (error) *error = "cannot create " + lock + ": " + ec.message();
    return false;
  }
  if (!gEngineRoot.empty() && gEngineRoot != root) {
    // Too late to move the engine: keep the folders it already uses.
    if (!fs::exists(fs::path(gEngineRoot) / "firebird.conf", ec) && !MakeFirebirdRoot(gEngineRoot, error)) return false;
    if (!gEngineLock.empty()) fs::create_directories(gEngineLock, ec);
    return true;
  }
  setenv("FIREBIRD", root.c_str(), 1);
  setenv("FIREBIRD_LOCK", lock.c_str(), 1);
  return true;
}

namespace {

// Refuses the shutdown the client library starts on a termination signal.
int RefuseSignalShutdown(const int reason, const int, void*) { return reason == fb_shutrsn_signal ? 1 : 0; }

}  // namespace

void LeaveTerminationToTheProgram() {
  static std::once_flag once;
  std::call_once(once, [] {
    ISC_STATUS_ARRAY status{};
    fb_shutdown_callback(status, RefuseSignalShutdown, fb_shut_confirmation, nullptr);
  });
}

}  // namespace hx::fb
