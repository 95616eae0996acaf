// The chart's map layers at raster size 1024: land and depth colours
// together beside a plain loop that writes one colour per cell into the same
// image (the floor any pass over the raster pays), the seabed layer, and the
// seabed track mask for 100 new soundings and a full rebuild of 20,000.
#include <benchmark/benchmark.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "chart/TerrainLayers.h"
#include "foundation/Records.h"
#include "platform/gui/Jpeg.h"
#include "platform/testsupport/TempPrefix.h"
#include "scene/HalvorixTexturing.h"
#include "store/DepthPalette.h"

namespace {

using namespace hx;
using namespace hx::chart;

constexpr int kN = 1024;

// Land textures of noise in an install folder of this run's own (removed
// when the run ends), loaded once.
struct Setup {
  TOpenIntArray heights, rough, hard;
  TDepthPalette palette{TDepthPalette::NoLoad{}};
  hx::testing::TempPrefix dir;
  std::string folder;
  Setup() {
    folder = dir.path() + "/install";
    std::filesystem::create_directories(folder + "/textures");
    ConfigRecord.InstallPath = folder;
    std::minstd_rand rng(5);
    for (const char* name : {"sand2A.jpg", "grass1A.jpg", "grass1B.jpg", "rock1C.jpg", "snow1D.jpg"}) {
      QImage img(256, 256, QImage::Format_RGB32);
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) img.setPixel(x, y, qRgb(rng() & 255, rng() & 255, rng() & 255));
      writeJpeg(img, QString::fromStdString(folder + "/textures/" + name), 90);
    }
    scene::LoadLandTextureSet(1);
    // Rolling seabed from -3000 to about +2500: about a third of it land.
    heights.Allocate(kN);
    rough.Allocate(kN);
    hard.Allocate(kN);
    for (int x = 0; x < kN; ++x)
      for (int y = 0; y < kN; ++y) {
        heights(x, y) = int16_t(-500 + 2500 * std::sin(x * 0.011) * std::cos(y * 0.007) + (x * 3 + y) % 200 - 100);
        rough(x, y) = int16_t((x * 13 + y * 7) % 2000);
        hard(x, y) = int16_t((x * 5 + y * 11) % 2000);
      }
    for (int i = 0; i < 16; ++i)
      palette.AddEntry(-3000 + i * 187, -3000 + (i + 1) * 187, i * 16, 255 - i * 16, 128, i * 16 + 8, 247 - i * 16,
                       140);
    palette.Smooth = true;
  }
  static Setup& Get() {
    static Setup s;
    return s;
  }
};

void BM_LandAndDepthLayers(benchmark::State& state) {
  Setup& s = Setup::Get();
  QImage layer;
  TLandColours land(DefaultLayerRandom());
  for (auto _ : state) {
    RenderLandLayer(layer, s.heights, 0, land);
    RenderDepthLayer(layer, s.heights, 0, s.palette);
    benchmark::DoNotOptimize(layer.constBits());
  }
}
BENCHMARK(BM_LandAndDepthLayers)->Unit(benchmark::kMillisecond);

// The baseline: one pass over the raster writing one colour per cell.
void PlainOneColourPerCell(QImage& layer, const int16_t* h) {
  for (int i = 0; i < kN; ++i) {
    uchar* line = layer.scanLine(i);
    const int y = kN - 1 - i;
    for (int j = 0; j < kN; ++j) {
      const int16_t v = h[size_t(j) * kN + size_t(y)];
      line[3 * j] = uchar(v);
      line[3 * j + 1] = uchar(v >> 8);
      line[3 * j + 2] = 0;
    }
  }
  benchmark::DoNotOptimize(layer.constBits());
}

void BM_PlainOneColourPerCell(benchmark::State& state) {
  Setup& s = Setup::Get();
  QImage layer(kN, kN, QImage::Format_RGB888);
  for (auto _ : state) PlainOneColourPerCell(layer, s.heights.Data());
}
BENCHMARK(BM_PlainOneColourPerCell)->Unit(benchmark::kMillisecond);

// Layers and baseline taken turn about in one loop, so that a machine busy
// with other work slows both alike: "ratio" is the layers' median time over
// the baseline's (the target is below 3).
void BM_LayersOverPlain(benchmark::State& state) {
  Setup& s = Setup::Get();
  QImage layer, plain(kN, kN, QImage::Format_RGB888);
  TLandColours land(DefaultLayerRandom());
  std::vector<double> layersMs, plainMs;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    RenderLandLayer(layer, s.heights, 0, land);
    RenderDepthLayer(layer, s.heights, 0, s.palette);
    benchmark::DoNotOptimize(layer.constBits());
    const auto t1 = Clock::now();
    PlainOneColourPerCell(plain, s.heights.Data());
    const auto t2 = Clock::now();
    layersMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    plainMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  const double l = median(layersMs), p = median(plainMs);
  state.counters["layers_ms"] = l;
  state.counters["plain_ms"] = p;
  state.counters["ratio"] = p > 0 ? l / p : 0;
}
BENCHMARK(BM_LayersOverPlain)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_SeabedLayer(benchmark::State& state) {
  Setup& s = Setup::Get();
  TRHTrackMask mask;
  mask.SetWindow(0, 1024, 1024, 0);
  TRHPoints points;
  std::minstd_rand rng(3);
  for (int i = 0; i < 2000; ++i) points.push_front({float(rng() % 1024), float(rng() % 1024), 1, 1});
  mask.Update(points, kN);
  TRHLayerInput in;
  in.Heights = &s.heights;
  in.Roughness = &s.rough;
  in.Hardness = &s.hard;
  in.Interpolate = state.range(0) != 0;
  in.TrackMask = &mask.Mask;
  in.ColourAt = [](int32_t r, int32_t h) { return int32_t((r & 255) | ((h & 255) << 8)); };
  TLandColours land(DefaultLayerRandom());
  QImage layer;
  for (auto _ : state) {
    RenderRHLayer(layer, in, land);
    benchmark::DoNotOptimize(layer.constBits());
  }
}
BENCHMARK(BM_SeabedLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TrackMask100New(benchmark::State& state) {
  TRHPoints points;
  std::minstd_rand rng(9);
  for (int i = 0; i < 20000; ++i) points.push_front({float(rng() % 1024), float(rng() % 1024), 1, 1});
  TRHTrackMask mask;
  mask.SetWindow(0, 1024, 1024, 0);
  mask.Update(points, kN);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 100; ++i) points.push_front({float(rng() % 1024), float(rng() % 1024), 1, 1});
    state.ResumeTiming();
    mask.Update(points, kN);
  }
}
BENCHMARK(BM_TrackMask100New)->Unit(benchmark::kMicrosecond);

void BM_TrackMaskFullRebuild20000(benchmark::State& state) {
  TRHPoints points;
  std::minstd_rand rng(11);
  for (int i = 0; i < 20000; ++i) points.push_front({float(rng() % 1024), float(rng() % 1024), 1, 1});
  TRHTrackMask mask;
  mask.SetWindow(0, 1024, 1024, 0);
  for (auto _ : state) {
    mask.FullRebuild = true;
    mask.Update(points, kN);
    benchmark::DoNotOptimize(mask.Mask.constBits());
  }
}
BENCHMARK(BM_TrackMaskFullRebuild20000)->Unit(benchmark::kMillisecond);

}  // namespace
