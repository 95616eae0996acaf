#pragma once
// Runs a piece of work in a child process with a time limit and, outside the
// sanitizers, a limit on its address space, so a test of a reader that used
// to hang or to eat memory fails instead of taking the machine with it.
#include <sys/resource.h>

#include <chrono>
#include <functional>

#include "platform/testsupport/ForkedChild.h"

namespace hx::testing {

constexpr int kBoundedTimedOut = -2;
// The bound for work that must end at once: well under a second alone, with
// room for a machine loaded by parallel builds and tests. A hang or a
// runaway allocation still fails it.
constexpr std::chrono::milliseconds kPromptly{3000};

// fn's result (0..255), the child's exit code; kBoundedTimedOut when it did
// not finish within limit or died on the way (an abort, a crash, the memory
// limit).
inline int RunBounded(const std::function<int()>& fn, std::chrono::milliseconds limit,
                      rlim_t addressSpace = rlim_t(4) << 30) {
  ForkedChild child([&](const ChildLink& link) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const rlimit cap{addressSpace, addressSpace};
    setrlimit(RLIMIT_AS, &cap);
#else
    (void)addressSpace;
#endif
    const int rc = fn();
    link.Signal();
    return rc;
  });
  if (!child.started()) return -1;
  if (!child.WaitForSignal(limit)) {
    child.Kill();
    return kBoundedTimedOut;
  }
  return child.Join();
}

}  // namespace hx::testing
