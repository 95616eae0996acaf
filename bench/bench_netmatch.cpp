// One net-matching step with the widest search box and a full track ring,
// beside a plain loop that only reads the same box's cells.
#include <benchmark/benchmark.h>

#include <cmath>

#include "scene/TerrainMatching.h"
#include "store/BitmapHDS.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A 1024 raster of 2 m cells (Inshore) with relief everywhere, so that
// many cells of the box match the sensors.
struct Setup {
  hx::TKVTBitmapHDS hds{1024};
  Setup() {
    hds.CellSize = 2;
    hds.OriginX = 1000000;
    hds.OriginY = 2000000;
    for (int x = 0; x < 1024; ++x)
      for (int y = 0; y < 1024; ++y)
        hds.Heights(x, y) = int16_t(std::lround(
            (-100 - 6 * std::sin(2 * kPi * y / 150.0) - 4 * std::cos(2 * kPi * x / 90.0)) * 10));
  }
  double X(double cells) const { return double(hds.OriginX) * 2 + cells * 2; }
  double Y(double cells) const { return double(hds.OriginY) * 2 + cells * 2; }
};

// Widest box: a turning boat (60 degrees on one side) and a wire of
// almost four depths, the net 300 m astern.
void PrimeMatcher(hx::scene::TNetMatcher& m, Setup& s) {
  m.DepthFactor = 10;
  for (int i = 0; i < 60; ++i) m.UpdateHeadingHistory(30);
  m.UpdateHeadingHistory(0);  // 30 -> 0: the heading decreasing
  double nx = 0, ny = 0;
  float hit = 0, score = 0;
  int32_t state = 0;
  // Fill the track ring: moves of 1.5 cells.
  for (int i = 0; i < 20; ++i)
    m.MatchNetPosition({100, 5}, 390, 20, 0, s.X(512), s.Y(400 + i * 1.5), 1, s.hds, nx, ny, hit, score, state);
}

void BM_MatchNetPositionWidestBox(benchmark::State& st) {
  Setup s;
  hx::scene::TNetMatcher m;
  PrimeMatcher(m, s);
  double nx = 0, ny = 0;
  float hit = 0, score = 0;
  int32_t state = 0;
  int i = 0;
  for (auto _ : st) {
    // Back and forth so the boat stays on the raster; every step searches.
    const double y = 430 + (i++ % 40) * 1.5;
    benchmark::DoNotOptimize(
        m.MatchNetPosition({100, 5}, 390, 20, 0, s.X(512), s.Y(y), 1, s.hds, nx, ny, hit, score, state));
  }
  float inner, outer;
  int turning;
  m.GetMatchedNetPosition(inner, outer, turning);
  hx::scene::TMatchVector v[8];
  m.GetMatchVectors(v);
  st.counters["box_cells"] = double((std::lround((v[2].X - v[0].X) / 2) + 1) * (std::lround((v[1].Z - v[0].Z) / 2) + 1));
  st.counters["turning"] = turning;
}
BENCHMARK(BM_MatchNetPositionWidestBox)->Unit(benchmark::kMicrosecond);

// The baseline: read every cell of the same box once, under the read lock.
void BM_PlainLoopOverTheBox(benchmark::State& st) {
  Setup s;
  hx::scene::TNetMatcher m;
  PrimeMatcher(m, s);
  hx::scene::TMatchVector v[8];
  m.GetMatchVectors(v);
  const int x0 = int(std::lround(v[0].X / 2)) - s.hds.OriginX, x1 = int(std::lround(v[2].X / 2)) - s.hds.OriginX;
  const int y0 = int(std::lround(v[0].Z / 2)) - s.hds.OriginY, y1 = int(std::lround(v[1].Z / 2)) - s.hds.OriginY;
  for (auto _ : st) {
    hx::TReadGuard read(s.hds.Lock);
    float sum = 0;
    for (int x = x0; x <= x1; ++x)
      for (int y = y0; y <= y1; ++y) sum += std::fabs(s.hds.Heights(x, y) / 10.0f + 105.0f);
    benchmark::DoNotOptimize(sum);
  }
  st.counters["box_cells"] = double((x1 - x0 + 1) * (y1 - y0 + 1));
}
BENCHMARK(BM_PlainLoopOverTheBox)->Unit(benchmark::kMicrosecond);

}  // namespace
