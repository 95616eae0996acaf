// Keying speed of libtessdex.so: positions to 47-bit keys, key centres, covers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cellkey/Tessdex.h"

namespace {

// Positions drawn from a fixed seed, so every run keys the same sequence: x from 0 up to
// 40,000,000 and y within 10,000,000 either side of zero. x[i] and y[i] belong together.
struct Points {
  std::vector<double> x, y;
  explicit Points(std::size_t n) : x(n), y(n) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> ux(0.0, 40000000.0), uy(-10000000.0, 10000000.0);
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = ux(rng);
      y[i] = uy(rng);
    }
  }
};

const Points& Sample() {
  // The count must stay a power of two, because the benchmarks wrap their index with size - 1 as a
  // mask: after 4095, 4096 & 4095 gives 0 again.
  static const Points p(4096);
  return p;
}

void BM_polar2pn_47(benchmark::State& state) {
  hx::SetSuiteCellRange();
  const Points& p = Sample();
  const std::size_t mask = p.x.size() - 1;
  std::size_t i = 0;
  std::uint64_t key = 0;
  for (auto _ : state) {
    polar2pn(p.x[i], p.y[i], 47, &key);
    benchmark::DoNotOptimize(key);
    i = (i + 1) & mask;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_polar2pn_47);

void BM_pn2polar_centre_47(benchmark::State& state) {
  hx::SetSuiteCellRange();
  const Points& p = Sample();
  std::vector<std::uint64_t> keys(p.x.size());
  // Keys are made ahead of the timed loop, so only the way back to a centre is measured; both
  // directions must use the same 47 bits.
  for (std::size_t k = 0; k < keys.size(); ++k) polar2pn(p.x[k], p.y[k], 47, &keys[k]);
  const std::size_t mask = keys.size() - 1;
  std::size_t i = 0;
  double x = 0, y = 0;
  for (auto _ : state) {
    pn2polar_centre(keys[i], &x, &y, 47);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    i = (i + 1) & mask;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_pn2polar_centre_47);

void BM_coverage(benchmark::State& state) {
  hx::SetSuiteCellRange();
  const Points& p = Sample();
  const std::size_t mask = p.x.size() - 1;
  // Side of the square to cover, in the units of the positions. The sample point is its lower
  // corner, so with 5000 a square can reach past the sampled range.
  const double size = static_cast<double>(state.range(0));
  std::size_t i = 0;
  hx::TCellCover c;
  for (auto _ : state) {
    coverage(p.x[i], p.y[i], p.x[i] + size, p.y[i] + size, &c.count, &c.mask, &c.k11, &c.k22, &c.k12,
             &c.k21, &c.llx, &c.lly, &c.urx, &c.ury);
    benchmark::DoNotOptimize(c);
    i = (i + 1) & mask;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_coverage)->Arg(100)->Arg(5000);

}  // namespace
