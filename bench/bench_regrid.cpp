// Re-grids of new soundings: ReGridRaster over a 64-cell window (its depth
// grid 128 cells a side on the build's nodes) with
// 1,000,000 points pending, measured in process CPU time and interleaved,
// iteration by iteration, with one plain pass over the same pending points
// and with the straightforward window driver over every point (the sums the
// re-grid must give), a few soundings inserted at the head before each; the
// first re-grid after another change of the list; and the insertion of a
// sounding at the head of a 10,000,000-point list beside a vector's front
// insert; a re-grid that redraws the relief beside the whole relief; and
// the rebuild of the same area from the lists beside a re-grid.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "bench/ProcessTime.h"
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
  Source() {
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
    auto l = hds->DepthPoints.Lock();
    for (int i = 0; i < kPending; ++i) {
      double mx, my;
      hds->CellToMerc(float(cell(rng)), float(cell(rng)), mx, my);
      l->push_back({float(mx), float(my), float(depth(rng))});
    }
  }
};

// count soundings at -500 within 40 cells of the raster's centre, at the
// head of the list, as the frame loop inserts them between re-grids.
void SoundNear(Source& s, std::mt19937& rng, int count) {
  std::uniform_real_distribution<double> near(-40, 40);
  for (int i = 0; i < count; ++i) {
    double mx, my;
    s.hds->CellToMerc(float(near(rng)), float(near(rng)), mx, my);
    s.hds->InsertDepthPoint({float(mx), float(my), -500});
  }
}

Source& AllPending() {
  static Source s;
  return s;
}

// The figures the re-grid is held against: one plain pass over the pending
// points (each read once under the list's lock), and the re-grid itself, in
// process CPU seconds.
double PlainPassSeconds(Source& s) {
  const double t0 = hx::bench::ProcessSeconds();
  {
    auto l = s.hds->DepthPoints.Lock();
    double sum = 0;
    for (const TDepthPoint& p : *l) sum += double(p.x) + double(p.y) + double(p.value);
    benchmark::DoNotOptimize(sum);
  }
  return hx::bench::ProcessSeconds() - t0;
}

double RegridSeconds(Source& s) {
  const double t0 = hx::bench::ProcessSeconds();
  benchmark::DoNotOptimize(s.hds->ReGridRaster(s.west, s.east, s.south, s.north));
  return hx::bench::ProcessSeconds() - t0;
}


// One iteration runs the three cases one after the other, so a change in
// the machine's load meets all three alike; the main time is the re-grid's.
void BM_ReGridRaster_1MPending_Interleaved(benchmark::State& state) {
  Source& s = AllPending();
  const auto win = s.hds->RegridWindowFor(s.west, s.east, s.south, s.north);
  // The depth re-grid grids on the build's own nodes, a start step beyond
  // the window to the west and south.
  const auto lattice =
      s.hds->RegridLatticeFor(win.FirstX - s.hds->WindowLeft, win.FirstY - s.hds->WindowBottom, win.Size);
  const hx::TGridBounds b = lattice.Bounds;
  const int n0 = lattice.StartSize;
  hx::TGrid start(n0, n0);
  for (int i = 1; i <= n0; ++i)
    for (int j = 1; j <= n0; ++j) start.Cell(i, j) = -1000;
  hx::TGridContext ctx;
  ctx.smoothLevel = 1;
  double regrid = 0, plain = 0, straight = 0;
  std::mt19937 rng(11);
  for (auto _ : state) {
    SoundNear(s, rng, 4);
    const double r = RegridSeconds(s);
    state.SetIterationTime(r);
    regrid += r;
    plain += PlainPassSeconds(s);
    {
      auto l = s.hds->DepthPoints.Lock();
      double t0 = hx::bench::ProcessSeconds();
      auto g = hx::RegridDepthWindow(*l, int(l->size()), {0, 0, lattice.Span + 1, lattice.Span + 1}, 2000.0, b, ctx,
                                     &start);
      benchmark::DoNotOptimize(g);
      straight += hx::bench::ProcessSeconds() - t0;
    }
  }
  const double n = double(state.iterations());
  state.counters["regrid_ms"] = 1e3 * regrid / n;
  state.counters["plain_pass_ms"] = 1e3 * plain / n;
  state.counters["straightforward_ms"] = 1e3 * straight / n;
  state.counters["regrid_per_pass"] = regrid / plain;
  state.counters["points"] = double(s.hds->DepthPoints.Count());
  state.counters["window"] = win.Size;
}
BENCHMARK(BM_ReGridRaster_1MPending_Interleaved)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The first re-grid after a change other than new soundings at the head (a
// build, a point edit), which indexes the list anew; interleaved with a
// plain pass.
void BM_ReGridRaster_AfterListChange_Interleaved(benchmark::State& state) {
  Source& s = AllPending();
  double regrid = 0, plain = 0;
  for (auto _ : state) {
    s.hds->DepthPoints.Lock().Changed();
    const double r = RegridSeconds(s);
    state.SetIterationTime(r);
    regrid += r;
    plain += PlainPassSeconds(s);
  }
  const double n = double(state.iterations());
  state.counters["regrid_ms"] = 1e3 * regrid / n;
  state.counters["plain_pass_ms"] = 1e3 * plain / n;
  state.counters["regrid_per_pass"] = regrid / plain;
}
BENCHMARK(BM_ReGridRaster_AfterListChange_Interleaved)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A re-grid as the chart runs it when the relief is due (RegridsPerShading
// reached): the relief redrawn around the windows since it was last made,
// interleaved with the whole relief made afresh.
void BM_ReGridRasterWithRelief_Interleaved(benchmark::State& state) {
  Source& s = AllPending();
  s.hds->RegridsPerShading = 0;  // every re-grid redraws the relief
  double regrid = 0, whole = 0;
  std::mt19937 rng(13);
  for (auto _ : state) {
    SoundNear(s, rng, 1);
    const double r = RegridSeconds(s);
    state.SetIterationTime(r);
    regrid += r;
    const double t0 = hx::bench::ProcessSeconds();
    s.hds->MakeNormal();
    whole += hx::bench::ProcessSeconds() - t0;
  }
  s.hds->RegridsPerShading = 1 << 30;
  const double n = double(state.iterations());
  state.counters["regrid_with_relief_ms"] = 1e3 * regrid / n;
  state.counters["whole_relief_ms"] = 1e3 * whole / n;
}
BENCHMARK(BM_ReGridRasterWithRelief_Interleaved)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The chart's rebuild of the same area from the lists (no database read),
// which it runs after laying half a window of new line over ground the last
// build guessed: a 1024-cell raster with a survey's points (2,000) and with
// 100,000, interleaved with the re-grid of a 64-cell window that it follows,
// in process CPU time (the build runs on the loader thread).
void BM_RebuildInPlace_Interleaved(benchmark::State& state) {
  hx::ResetRecords();
  hx::HalvorixRecord.HeightScale = 10;
  hx::HalvorixRecord.SmoothLevel = 1;
  hx::SetSuiteCellRange();
  if (!hx::PeanoDataBase) hx::PeanoDataBase = std::make_unique<hx::TPeanoDataBase>(9);
  constexpr int n = 1024;
  TKVTBitmapHDS hds(n);
  hds.CellSize = 5;
  hds.SetRasterOrigin(37.8, -122.44);
  hds.LoadRasterAt(0, 0);
  hds.RegridsPerShading = 1;
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> cell(-n / 2.0, n / 2.0), depth(-300, -50);
  for (int64_t i = 0; i < state.range(0); ++i) {
    double mx, my;
    hds.CellToMerc(float(cell(rng)), float(cell(rng)), mx, my);
    hds.InsertDepthPoint({float(mx), float(my), float(depth(rng))});
  }
  double west, east, south, north;
  hds.CellIndexToLatLong(-50, -50, south, west);
  hds.CellIndexToLatLong(50, 50, north, east);
  double rebuild = 0, regrid = 0;
  for (auto _ : state) {
    double t0 = hx::bench::ProcessSeconds();
    benchmark::DoNotOptimize(hds.RebuildInPlace(true));
    const double r = hx::bench::ProcessSeconds() - t0;
    state.SetIterationTime(r);
    rebuild += r;
    t0 = hx::bench::ProcessSeconds();
    benchmark::DoNotOptimize(hds.ReGridRaster(west, east, south, north));
    regrid += hx::bench::ProcessSeconds() - t0;
  }
  const double k = double(state.iterations());
  state.counters["rebuild_ms"] = 1e3 * rebuild / k;
  state.counters["regrid_ms"] = 1e3 * regrid / k;
  state.counters["rebuild_per_regrid"] = rebuild / regrid;
}
BENCHMARK(BM_RebuildInPlace_Interleaved)->Arg(2000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
