// Re-grids of new soundings: ReGridRaster over a 64-cell window with
// 1,000,000 points pending, beside the same re-grid fed only the points that
// can reach the window, and the window driver run over every point; and the
// insertion of a sounding at the head of a 10,000,000-point list beside a
// vector's front insert.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "cellkey/Tessdex.h"
#include "foundation/Records.h"
#include "store/BitmapHDS.h"
#include "store/PeanoDataBase.h"

namespace {

using hx::TDepthPoint;
using hx::TKVTBitmapHDS;

constexpr int kN = 512;
constexpr int kPending = 1000000;

struct Source {
  std::unique_ptr<TKVTBitmapHDS> hds;
  double west, east, south, north;  // a box of 100 cells: a 64-cell window
  Source(bool reachingOnly) {
    hx::ResetRecords();
    hx::HalvorixRecord.HeightScale = 1;
    hx::HalvorixRecord.SmoothLevel = 1;
    hx::SetSuiteCellRange();
    if (!hx::PeanoDataBase) hx::PeanoDataBase = std::make_unique<hx::TPeanoDataBase>(9);
    hds = std::make_unique<TKVTBitmapHDS>(kN);
    hds->CellSize = 20;
    hds->SetRasterOrigin(63.0, 8.0);
    hds->LoadRasterAt(0, 0);
    hds->RegridsPerShading = 1 << 30;
    hds->CellIndexToLatLong(-50, -50, south, west);
    hds->CellIndexToLatLong(50, 50, north, east);
    // Soundings spread over the whole raster.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> cell(-kN / 2.0, kN / 2.0), depth(-3000, -100);
    double wx0, wy0;
    hds->CellIndexToMerc(-32, -32, wx0, wy0);
    const double span = 64.0 * hds->CellSize;
    auto l = hds->DepthPoints.Lock();
    for (int i = 0; i < kPending; ++i) {
      double mx, my;
      hds->CellToMerc(float(cell(rng)), float(cell(rng)), mx, my);
      const double u = (mx - wx0) / span, v = (my - wy0) / span;
      if (reachingOnly && !(u > -2.5 && u < 2.5 && v > -2.5 && v < 2.5)) continue;
      l->push_back({float(mx), float(my), float(depth(rng))});
    }
  }
};

Source& AllPending() {
  static Source s(false);
  return s;
}

Source& ReachingOnly() {
  static Source s(true);
  return s;
}

void BM_ReGridRaster_1MPending(benchmark::State& state) {
  Source& s = AllPending();
  for (auto _ : state) benchmark::DoNotOptimize(s.hds->ReGridRaster(s.west, s.east, s.south, s.north));
  state.counters["points"] = double(s.hds->DepthPoints.Count());
  state.counters["window"] = s.hds->RegridWindowFor(s.west, s.east, s.south, s.north).Size;
}
BENCHMARK(BM_ReGridRaster_1MPending)->Unit(benchmark::kMillisecond);

void BM_ReGridRaster_ReachingPointsOnly(benchmark::State& state) {
  Source& s = ReachingOnly();
  for (auto _ : state) benchmark::DoNotOptimize(s.hds->ReGridRaster(s.west, s.east, s.south, s.north));
  state.counters["points"] = double(s.hds->DepthPoints.Count());
}
BENCHMARK(BM_ReGridRaster_ReachingPointsOnly)->Unit(benchmark::kMillisecond);

// What the window driver costs when it is handed every pending point.
void BM_WindowDriverOverEveryPoint(benchmark::State& state) {
  Source& s = AllPending();
  const auto win = s.hds->RegridWindowFor(s.west, s.east, s.south, s.north);
  hx::TGridBounds b;
  s.hds->CellIndexToMerc(win.FirstX, win.FirstY, b.xmin, b.ymin);
  b.xmax = b.xmin + win.Size * s.hds->CellSize;
  b.ymax = b.ymin + win.Size * s.hds->CellSize;
  hx::TGridContext ctx;
  ctx.smoothLevel = 1;
  auto l = s.hds->DepthPoints.Lock();
  for (auto _ : state) {
    auto g = hx::RegridDepthWindow(*l, int(l->size()), {0, 0, win.Size + 1, win.Size + 1}, 2000.0, b, ctx);
    benchmark::DoNotOptimize(g);
  }
}
BENCHMARK(BM_WindowDriverOverEveryPoint)->Unit(benchmark::kMillisecond);

constexpr size_t kListSize = 10000000;

void BM_InsertAtHeadOfPointList_10M(benchmark::State& state) {
  hx::TPointList<TDepthPoint> list;
  {
    auto l = list.Lock();
    l->resize(kListSize);
  }
  for (auto _ : state) list.InsertHead({1.0f, 2.0f, -3.0f});
}
BENCHMARK(BM_InsertAtHeadOfPointList_10M)->Unit(benchmark::kMicrosecond);

void BM_InsertAtFrontOfVector_10M(benchmark::State& state) {
  std::vector<TDepthPoint> v(kListSize);
  for (auto _ : state) {
    v.insert(v.begin(), TDepthPoint{1.0f, 2.0f, -3.0f});
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_InsertAtFrontOfVector_10M)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
