// The tide core on Debian's harmonics file: heights a second for a station of
// 37 constituents beside a plain loop over the same cosines, a subordinate
// station's day curve (25 hourly heights from a fresh predictor), and a
// search of the whole file for the stations within 40 km.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "logger/tide/TideCore.h"

namespace {

using namespace hx::tide;

constexpr char kFile[] = "/usr/share/xtide/harmonics-dwf-20191229-free.tcd";

std::shared_ptr<TideDatabase> Db() {
  static std::shared_ptr<TideDatabase> db = TideDatabase::Open(kFile);
  return db;
}

int StationWith(size_t constituents) {
  auto db = Db();
  for (int i = 0; db && i < db->StationCount(); ++i) {
    const Station& s = db->StationAt(i);
    if (!s.subordinate && !s.current && s.constituent.size() == constituents) return i;
  }
  return -1;
}

// A subordinate whose high- and low-water offsets differ.
int UnevenSubordinate() {
  auto db = Db();
  for (int i = 0; db && i < db->StationCount(); ++i) {
    const Station& s = db->StationAt(i);
    if (s.subordinate && !s.current && s.reference >= 0 && s.maxTimeAdd != s.minTimeAdd) return i;
  }
  return -1;
}

void BM_Heights37(benchmark::State& state) {
  const int station = StationWith(37);
  if (station < 0) {
    state.SkipWithError("no station of 37 constituents");
    return;
  }
  Predictor p(*Db(), station);
  double t = UnixTime(2026, 12, 17);
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.Value(t));
    t += 1.0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(Db()->StationAt(station).name);
}
BENCHMARK(BM_Heights37);

// The same sum written out: amplitude * cos(speed * dt + phase), no year check.
void BM_PlainCosineLoop37(benchmark::State& state) {
  const int station = StationWith(37);
  if (station < 0) {
    state.SkipWithError("no station of 37 constituents");
    return;
  }
  const Station& s = Db()->StationAt(station);
  const auto& cs = Db()->Base().constituents;
  const int year = 2026 - Db()->Base().startYear;
  std::vector<double> a, w, p;
  for (size_t i = 0; i < s.constituent.size(); ++i) {
    const Constituent& c = cs[static_cast<size_t>(s.constituent[i])];
    a.push_back(c.nodeFactor[static_cast<size_t>(year)] * s.amplitude[i] * s.unitToMetres);
    w.push_back(c.speed * 3.14159265358979323846 / 180.0 / 3600.0);
    p.push_back((c.equilibrium[static_cast<size_t>(year)] - s.epoch[i]) * 3.14159265358979323846 / 180.0);
  }
  const double start = UnixTime(2026, 1, 1);
  double t = UnixTime(2026, 12, 17);
  for (auto _ : state) {
    const double dt = t - start;
    double sum = s.datum * s.unitToMetres;
    for (size_t i = 0; i < a.size(); ++i) sum += a[i] * std::cos(w[i] * dt + p[i]);
    benchmark::DoNotOptimize(sum);
    t += 1.0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainCosineLoop37);

void BM_SubordinateDayCurve(benchmark::State& state) {
  const int station = UnevenSubordinate();
  if (station < 0) {
    state.SkipWithError("no subordinate station");
    return;
  }
  const double day = UnixTime(2026, 12, 17);
  for (auto _ : state) {
    Predictor p(*Db(), station);
    for (int h = 0; h <= 24; ++h) benchmark::DoNotOptimize(p.Value(day + h * 3600.0));
  }
  state.SetLabel(Db()->StationAt(station).name);
}
BENCHMARK(BM_SubordinateDayCurve)->Unit(benchmark::kMillisecond);

void BM_SearchWholeFile(benchmark::State& state) {
  auto db = Db();
  for (auto _ : state) benchmark::DoNotOptimize(db->Within(37.8, -122.45, 40000));
  state.counters["stations"] = db->StationCount();
}
BENCHMARK(BM_SearchWholeFile)->Unit(benchmark::kMicrosecond);

}  // namespace
