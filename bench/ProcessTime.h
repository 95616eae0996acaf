#pragma once
// Process CPU time, the figure the benchmarks compare their interleaved cases
// in: the machine is shared, and wall time would count other programs' load.
#include <ctime>

namespace hx::bench {

inline double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

}  // namespace hx::bench
