// A small service program for the tests of the service framework and the
// service manager. Options (also taken from the service entry):
//   --name=NAME            service name (default HxTestService)
//   --record=FILE          appends one line per handler call
//   --start-delay-ms=N     the start handler takes this long
//   --refuse-pause         the pause handler fails
//   --no-pause             the service does not accept pause
// A worker thread runs while the service runs and is held while it is paused;
// the stop handler lets a held worker go before ending it. The program ends by
// itself once its test's prefix folder is gone, so a failed test leaves no
// service behind.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ServiceFramework.h"

namespace {

std::string g_record;
std::thread::id g_mainThread;

void Record(const std::string& what) {
  if (g_record.empty()) return;
  std::ofstream f(g_record, std::ios::app);
  f << what << (std::this_thread::get_id() == g_mainThread ? " main" : " control") << "\n";
}

class Worker {
 public:
  void Start() {
    thread_ = std::thread([this] {
      std::unique_lock<std::mutex> l(m_);
      while (!terminate_) {
        cv_.wait_for(l, std::chrono::milliseconds(20), [this] { return terminate_; });
        while (suspended_ && !terminate_) cv_.wait(l);
        ++passes_;
      }
    });
  }
  void Suspend() {
    std::lock_guard<std::mutex> l(m_);
    suspended_ = true;
  }
  void Resume() {
    std::lock_guard<std::mutex> l(m_);
    suspended_ = false;
    cv_.notify_all();
  }
  void Terminate() {
    {
      std::lock_guard<std::mutex> l(m_);
      terminate_ = true;
      cv_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  bool suspended_ = false;
  bool terminate_ = false;
  long passes_ = 0;
};

std::string Option(int argc, char** argv, const char* key) {
  size_t n = std::strlen(key);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], key, n) == 0 && argv[i][n] == '=') return argv[i] + n + 1;
  return {};
}

bool Flag(int argc, char** argv, const char* key) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], key) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  g_mainThread = std::this_thread::get_id();
  if (const char* prefix = std::getenv("HALVORIX_PREFIX"); prefix && *prefix) {
    std::thread([folder = std::string(prefix)] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::error_code ec;
        if (!std::filesystem::exists(folder, ec)) ::_exit(0);
      }
    }).detach();
  }
  g_record = Option(argc, argv, "--record");
  std::string name = Option(argc, argv, "--name");
  int startDelay = std::atoi(Option(argc, argv, "--start-delay-ms").c_str());
  bool refusePause = Flag(argc, argv, "--refuse-pause");

  hx::ServiceDefinition def;
  def.Name = name.empty() ? "HxTestService" : name;
  def.DisplayName = "Test Service ";
  def.WaitHintMs = 45000;
  def.AllowPause = !Flag(argc, argv, "--no-pause");
  hx::ServiceApplication app(def);

  Worker worker;
  app.Handlers.Start = [&] {
    if (startDelay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(startDelay));
    worker.Start();
    Record("start");
    return true;
  };
  app.Handlers.Pause = [&] {
    if (refusePause) {
      Record("pause-refused");
      return false;
    }
    worker.Suspend();
    Record("pause");
    return true;
  };
  app.Handlers.Continue = [&] {
    worker.Resume();
    Record("continue");
    return true;
  };
  app.Handlers.Stop = [&] {
    worker.Resume();
    worker.Terminate();
    Record("stop");
    return true;
  };
  app.Handlers.Shutdown = [&] {
    worker.Resume();
    worker.Terminate();
    Record("shutdown");
  };
  int rc = app.Run(argc, argv);
  Record("exit");
  return rc;
}
