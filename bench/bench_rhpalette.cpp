// The roughness/hardness lookups the chart window makes for every raster cell
// (the colour and the class number of a reading) over 1,048,576 pseudo-random
// pairs with 30 classes, in both scales, beside a plain loop that reads one
// chart pixel per pair: the least any colour lookup must do.
#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "mapedit/RHPalette.h"

namespace {

using namespace hx;

constexpr int kPairs = 1 << 20;

const std::vector<std::pair<int32_t, int32_t>>& Pairs() {
  static const auto pairs = [] {
    std::vector<std::pair<int32_t, int32_t>> v(kPairs);
    std::mt19937 rng(20261217);
    std::uniform_int_distribution<int32_t> d(-200, 10400);
    for (auto& p : v) p = {d(rng), d(rng)};
    return v;
  }();
  return pairs;
}

TRHPalette MakePalette(int scale) {
  TRHPalette p;
  p.SetScaleIndex(scale);
  if (scale == TRHPalette::kRoxannScale) {
    p.SetLimit(TRHPalette::Axis::RoughMax, 2.07);
    p.SetLimit(TRHPalette::Axis::HardMax, 2.07);
  }
  p.FillDefaultGrid(0);  // 30 classes
  p.RedrawChart();
  return p;
}

void BM_Lookups(benchmark::State& state) {
  const TRHPalette p = MakePalette(int(state.range(0)));
  const auto& pairs = Pairs();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto& [r, h] : pairs) {
      sum += p.ColourAt(Roughness(r), Hardness(h));
      sum += p.ClassIndexAt(Hardness(h), Roughness(r));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_Lookups)->Arg(TRHPalette::kDefaultScale)->Arg(TRHPalette::kRoxannScale)->Unit(benchmark::kMillisecond);

void BM_ChartPixelBaseline(benchmark::State& state) {
  const TRHPalette p = MakePalette(TRHPalette::kDefaultScale);
  const QImage& chart = p.Chart();
  const auto& pairs = Pairs();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto& [r, h] : pairs) {
      const int x = std::clamp(h / 27, 0, 379), y = std::clamp(379 - r / 27, 0, 379);
      sum += reinterpret_cast<const QRgb*>(chart.constScanLine(y))[x];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_ChartPixelBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
