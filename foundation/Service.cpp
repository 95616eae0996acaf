/*
 * Starts and stops services by name and waits for the result. Both functions read the state first
 * and return it unchanged unless it is the one they act on; otherwise they show the busy cursor,
 * send the request and poll on the calling thread. The cursor handler is the only shared state,
 * guarded by a mutex.
 */
#include "foundation/Service.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/ServiceManager.h"

namespace hx {

namespace {

std::mutex g_cursorMutex;
std::function<void(bool)> g_cursorHandler;

class BusyCursor {
 public:
  BusyCursor() { Set(true); }
  ~BusyCursor() { Set(false); }

 private:
  static void Set(bool busy) {
    std::function<void(bool)> h;
    {
      std::lock_guard<std::mutex> l(g_cursorMutex);
      // The handler is copied under the lock and called outside it, so a handler that installs
      // another one does not deadlock.
      h = g_cursorHandler;
    }
    if (h) h(busy);
  }
};

// Sleeps before each read, so 10 polls of 1000 ms block for about 10 seconds at most. With no
// polls the first read is returned.
uint8_t PollUntil(const std::string& name, uint8_t wanted, int polls, int intervalMs) {
  uint8_t state = GetServiceState(name);
  for (int i = 0; i < polls; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    state = GetServiceState(name);
    if (state == wanted) break;
  }
  return state;
}

}  // namespace

void SetServiceBusyCursorHandler(std::function<void(bool Busy)> Handler) {
  std::lock_guard<std::mutex> l(g_cursorMutex);
  g_cursorHandler = std::move(Handler);
}

uint8_t GetServiceState(const std::string& Name) { return QueryServiceState(Name); }

uint8_t StartServiceByName(const std::string& Name, int Polls, int PollIntervalMs) {
  uint8_t state = GetServiceState(Name);
  if (state != kServiceStopped) return state;
  BusyCursor busy;
  switch (StartService(Name)) {
    case ServiceControlResult::Accepted: return PollUntil(Name, kServiceRunning, Polls, PollIntervalMs);
    case ServiceControlResult::NotInstalled: return kServiceQueryFailed;
    case ServiceControlResult::Refused: break;
  }
  return kServiceRequestRefused;
}

uint8_t StopServiceByName(const std::string& Name, int Polls, int PollIntervalMs) {
  uint8_t state = GetServiceState(Name);
  if (state != kServiceRunning) return state;
  // Created after the state check, so a call with nothing to do never touches the cursor; the
  // destructor restores it on every return below.
  BusyCursor busy;
  switch (ControlService(Name, ServiceControl::Stop)) {
    case ServiceControlResult::Accepted: return PollUntil(Name, kServiceStopped, Polls, PollIntervalMs);
    case ServiceControlResult::NotInstalled: return kServiceQueryFailed;
    case ServiceControlResult::Refused: break;
  }
  return kServiceRequestRefused;
}

}  // namespace hx
