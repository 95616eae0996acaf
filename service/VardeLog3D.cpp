// vardelog3d: the logging service "VardeSvc3D". Turns each new fix in the
// ship record into a tide-corrected, keyed and averaged depth cell.
#include <clocale>
#include <filesystem>
#include <memory>

#include "foundation/KVXSharedMemory.h"
#include "foundation/Records.h"
#include "foundation/KVXFunctions.h"
#include "foundation/ShipData.h"
#include "platform/ServiceFramework.h"
#include "service/DBThread.h"
#include "store/FbEnvironment.h"
#include "store/Q7TDataModule.h"

namespace {

// The kernel's link names the running binary whatever the working directory or argv[0] says; only
// if it can't be read is argv[0] resolved against the current directory.
std::string ExecutablePath(const char* argv0) {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return p.string();
  return std::filesystem::absolute(argv0, ec).string();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace hx;
  std::setlocale(LC_NUMERIC, "C");

  ServiceDefinition def;
  def.Name = "VardeSvc3D";
  def.DisplayName = "VardeLog3D Database Service ";
  def.Interactive = true;
  def.WaitHintMs = 45000;
  ServiceApplication app(def);

  // The registration switches need nothing else.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (!a.empty() && (a[0] == '/' || a[0] == '-')) {
      std::string s = a.substr(1);
      // The cast matters: std::toupper is undefined for negative char values, which non-ASCII
      // bytes can be.
      for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // Returns before the boot trace is begun, so registering the service leaves the last run's
      // trace alone.
      if (s == "INSTALL" || s == "UNINSTALL") return app.Run(argc, argv);
    }
  }

  // True starts the trace afresh; the later calls pass false and add to it.
  WriteBootTrace(true, "VardeLog start");
  SetNetMessageLog([](const std::string& line) { WriteBootTrace(false, line); });

  const std::string exe = ExecutablePath(argv[0]);
  WriteBootTrace(false, IsHalvorixEdition(exe) ? "Halvorix startup detected" : "Terrik3D startup detected");
  AppClass = AppClassForExecutable(exe);
  InitConfigPaths(std::filesystem::path(exe).parent_path().string());

  std::string error;
  // A failure here is only traced, and the service still starts.
  if (!fb::PrepareFirebird(&error)) WriteBootTrace(false, "Firebird: " + error);

  // Declared before worker, so it is destroyed after the thread that was given it.
  TQ7TDataModule module;
  module.SetModeLetter("K");
  module.SetTableLetter("Y");
  module.SetUpdateMode(0);
  std::unique_ptr<TDBThread> worker;

  // The handlers capture worker and module by reference, and both die before app, so none may run
  // once Run has returned.
  app.Handlers.Start = [&] {
    if (worker && !worker->Finished()) return true;  // one worker
    // Destroys a finished thread first; assignment alone would build the new one while the old
    // still existed.
    worker.reset();
    worker = std::make_unique<TDBThread>(module);
    return true;
  };
  app.Handlers.Pause = [&] {
    if (worker) worker->Suspend();
    return true;
  };
  app.Handlers.Continue = [&] {
    if (worker) worker->Resume();
    return true;
  };
  app.Handlers.Stop = [&] {
    if (worker) {
      worker->Terminate();
      // The stop isn't reported done until the thread has ended.
      worker->WaitFor();
    }
    return true;
  };
  const int rc = app.Run(argc, argv);
  worker.reset();
  return rc;
}
