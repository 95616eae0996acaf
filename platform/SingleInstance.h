#pragma once
// One running instance of a program per machine prefix: a lock file held for
// the life of the first instance, and a message window through which a later
// instance asks it to come forward before it ends itself.
#include <functional>
#include <memory>
#include <string>

namespace hx {

// Message number of the request to come forward.
constexpr uint32_t kMsgRaiseInstance = 0x8001;  // WM_APP + 1

class SingleInstance {
 public:
  // appName names the lock and the request window ("halvorix").
  explicit SingleInstance(std::string appName);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this is the first instance: the lock is held from now on and
  // onRaise runs (in this thread's event loop) whenever a later instance asks.
  // The lock of an instance that died is taken over.
  bool TryBecomePrimary(std::function<void()> onRaise);

  // For a later instance: asks the running one to come forward; true when it
  // answered within timeoutMs.
  bool RaiseRunningInstance(int timeoutMs = 3000);

  // The lock file: <prefix>/locks/<appName>.lock.
  std::string LockPath() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace hx
