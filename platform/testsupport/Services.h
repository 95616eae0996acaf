#pragma once
// Ends the processes of every service a test left running, so that none
// outlives the test's prefix.
#include <signal.h>

#include "platform/Processes.h"
#include "platform/ServiceManager.h"

namespace hx::testing {

inline void KillServiceProcesses() {
  for (const auto& name : ListServices()) {
    try {
      if (auto st = ReadServiceStatus(name); st && st->Pid > 0 && ProcessIsAlive(st->Pid, st->StartTicks))
        ::kill(st->Pid, SIGKILL);
    } catch (...) {
    }
  }
}

}  // namespace hx::testing
