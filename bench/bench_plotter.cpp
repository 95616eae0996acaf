// The chart window's plotter link on a real embedded database, a real ship
// record and real plotter blocks, under a real X display, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_plotter
//
// BM_LoadPlotterPlots_Unchanged is the call every frame makes when the
// plotter changed nothing, beside BM_MarksBlockLockUnlock, one lock and
// unlock of the marks block's mutex (the target: within three times that).
// BM_LoadPlotterPlots_Forced rebuilds 64 plotter marks and 32 lines of 100
// points (the target: under 50 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <filesystem>
#include <memory>

#include "chart/PlotterLink.h"
#include "chart/Startup.h"
#include "bench/ChartBenchWorld.h"
#include "chart/View3D.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/ShipData.h"
#include "platform/testsupport/TempPrefix.h"
#include "scenegraph/Cadencer.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"
#include "store/DatabaseTemplate.h"
#include "store/FbEnvironment.h"
#include "store/Q7TDataModule.h"

using namespace hx;
using namespace hx::chart;

namespace {

constexpr double kLat = 37.815, kLon = -122.443;

struct World {
  hx::testing::TempPrefix prefix;
  TShipData writer;
  std::unique_ptr<TQ7TDataModule> dm;
  std::unique_ptr<TView3Dfrm> window;
  hx::testing::ScriptedPrompts prompts;

  World() {
    SetPrompts(&prompts);
    bench::PrepareChartInstall(prefix.driveC(), 512, 1);
    WriteAllUsersSetting("SharedMemoryVersion", "i", int64_t(2));
    writer.CreateDataBlock();
    writer.InitDataBlock();
    writer.SetPosition(kLat, kLon);
    writer.SetFloatChannel(chDepth, 12);
    writer.SetDateTime(0, 17, 12, 2026);
    writer.SetDateTime(1, 10, 0, 1);
    HalvorixRecord.SharePlotter = 1;
    dm = std::make_unique<TQ7TDataModule>();
    dm->DataModuleCreate();
    window = std::make_unique<TView3Dfrm>(dm.get());
    window->FormCreate();
    HalvorixRecord.SharePlotter = 1;
    writer.ConnectPlotterBlocks();
    Fill();
  }
  ~World() {
    window.reset();
    dm.reset();
  }
  // 64 marks and 32 lines of 100 points over the raster, as a busy plotter has.
  void Fill() {
    TPlotterMarks* marks = nullptr;
    TPlotterLines* lines = nullptr;
    writer.GetPlotterMarks(marks);
    writer.GetPlotterLines(lines);
    writer.PlotterMarksBlock().Lock();
    for (int i = 0; i < 64; ++i) {
      TPlotterMark m;
      m.Lat = kLat + 0.001 * (i % 8);
      m.Lon = kLon + 0.001 * (i / 8);
      m.Symbol = uint8_t(65 + i % 20);
      m.Colour = 255;
      EncodePlotterMark(marks->Entries[i], m);
    }
    writer.PlotterMarksBlock().Unlock();
    writer.PlotterLinesBlock().Lock();
    for (int s = 0; s < 32; ++s) {
      SetPlotterLineHeader(lines->Lines[s], uint8_t(s % 6), 16711680);
      for (int p = 0; p < 100; ++p)
        WritePlotterPoint(lines->Lines[s].Points[p], kLat - 0.01 + 0.0002 * p, kLon - 0.01 + 0.0006 * s);
    }
    writer.PlotterLinesBlock().Unlock();
  }
};

World* gWorld = nullptr;

void BM_MarksBlockLockUnlock(benchmark::State& state) {
  TKVXSharedMemory& block = gWorld->window->FShipData->PlotterMarksBlock();
  for (auto _ : state) {
    block.Lock();
    block.Unlock();
  }
}

void BM_LoadPlotterPlots_Unchanged(benchmark::State& state) {
  gWorld->window->LoadPlotterPlots(true);
  const int64_t builds = gWorld->window->Plotter->PlotterMarkBuilds();
  for (auto _ : state) gWorld->window->LoadPlotterPlots(false);
  if (gWorld->window->Plotter->PlotterMarkBuilds() != builds) state.SkipWithError("rebuilt without a change");
}

void BM_LoadPlotterPlots_Forced(benchmark::State& state) {
  for (auto _ : state) gWorld->window->LoadPlotterPlots(true);
  state.counters["marks"] = double(gWorld->window->Plotter->MarksGroup()->childCount());
  state.counters["lines"] = double(gWorld->window->Plotter->LinesGroup()->childCount());
}

}  // namespace

BENCHMARK(BM_MarksBlockLockUnlock);
BENCHMARK(BM_LoadPlotterPlots_Unchanged);
BENCHMARK(BM_LoadPlotterPlots_Forced)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  sg::setDefaultGLFormat();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  gWorld = new World;
  benchmark::RunSpecifiedBenchmarks();
  delete gWorld;
  benchmark::Shutdown();
  return 0;
}
