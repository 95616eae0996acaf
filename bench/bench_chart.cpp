// The chart window's frame loop and frame rate, on a real embedded database,
// a real ship record and a real X display. Run under Xvfb, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_chart
//
// BM_ReadFix is the bare ship-record read the frame loop starts from;
// BM_FramePass_NoFix and BM_FramePass_FixAndPush are one frame-loop pass
// (no drawing) without a new fix and with a fix that moves the boat a cell
// and pushes a sounding. BM_Window/<grid> draws whole frames of the visible
// window (pass plus paint) at grid 512 and 1024 with the live-data work off
// (not following the boat) and on (a new fix every 15th frame, and every
// frame) in turns; "fps_*" counters are frames per second of process CPU
// time. BM_PictureInPicture/<grid> draws whole frames with the
// picture-in-picture inset off and on in turns; "on_vs_off" is the one's
// frame time over the other's. The palette and contour-interval changes are
// taken turn about with a frame without a change. Cases compared are always
// interleaved and timed in process CPU time, so that a loaded machine weighs
// on both alike.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <cmath>
#include <ctime>
#include <string>
#include <filesystem>
#include <memory>

#include "bench/ProcessTime.h"
#include "chart/Startup.h"
#include "bench/ChartBenchWorld.h"
#include "chart/View3D.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/ShipData.h"
#include "platform/testsupport/TempPrefix.h"
#include "scene/GLTerrainRenderer.h"
#include "scenegraph/Cadencer.h"
#include "scenegraph/GLInc.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"
#include "store/DatabaseTemplate.h"
#include "store/FbEnvironment.h"
#include "store/Q7TDataModule.h"

using namespace hx;
using namespace hx::chart;

namespace {

constexpr double kLat = 37.815, kLon = -122.443;

struct World : bench::ChartWindowWorld {
  double lat = kLat;
  int grid;

  explicit World(int gridSize) : ChartWindowWorld(gridSize), grid(gridSize) {
    Fix(0, 12);
    OpenWindow(1280, 1000, true);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  }
  void Fix(double cellsNorth, double depth) {
    double mx, my;
    LatLongToMerc(mx, my, kLat, kLon);
    const double cell = window && window->FHeightSource ? window->FHeightSource->CellSize : 10;
    double la, lo;
    MercToLatLong(la, lo, mx, my + cellsNorth * cell);
    lat = la;
    writer.SetPosition(la, kLon);
    writer.SetFloatChannel(chDepth, depth);
    StampFix();
  }
  void Pass() {
    now += 0.02;
    window->GLCadencer1->tick();
  }
};

World* gWorld = nullptr;

// One whole frame as the program runs it: the pass, then the window's paint,
// waited for until the card is done.
void Frame(World& w) {
  w.Pass();
  sg::SceneViewer* v = w.window->GLSceneViewer1;
  // The paint the pass asked for, through the event loop as in the program.
  v->update();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  v->makeCurrent();
  glFinish();
  v->doneCurrent();
}

World& WorldFor(int grid) {
  if (!gWorld || gWorld->grid != grid) {
    delete gWorld;
    gWorld = nullptr;
    gWorld = new World(grid);
  }
  return *gWorld;
}

void BM_ReadFix(benchmark::State& state) {
  World& w = WorldFor(512);
  TShipData reader;
  reader.SetHeightScale(HalvorixRecord.HeightScale);
  TFixData fix;
  for (auto _ : state) benchmark::DoNotOptimize(reader.ReadFix(fix));
}

void BM_FramePass_NoFix(benchmark::State& state) {
  World& w = WorldFor(512);
  w.window->chkFollow->setChecked(true);
  w.Pass();
  for (auto _ : state) w.Pass();
}

void BM_FramePass_FixAndPush(benchmark::State& state) {
  World& w = WorldFor(512);
  w.window->chkFollow->setChecked(true);
  // Back and forth along 60 cells, so the raster never has to reload.
  int i = 0;
  const int64_t pushes = w.window->FrameLoop->PushCount();
  for (auto _ : state) {
    state.PauseTiming();
    const int k = i++ % 120;
    w.Fix(k < 60 ? k : 120 - k, 12 + (k % 7));
    state.ResumeTiming();
    w.Pass();
  }
  state.counters["pushes_per_pass"] =
      benchmark::Counter(double(w.window->FrameLoop->PushCount() - pushes) / double(std::max<int64_t>(1, i)));
}


// Whole frames of the visible window at one grid, the live-data cases taken
// turn about: each iteration draws a block of 15 frames not following the
// boat, 15 following it with a new fix every 15th frame (four fixes a second
// at 60 frames a second, as the survey playback sends them) and 15 with a
// fix every frame (the worst case). Frames are timed in process CPU time
// (the rasteriser's threads included), so that other work on the machine
// weighs on no case more than another; "fps_*" are frames per CPU second,
// "*_vs_off" the frame time over the one without live data.
void BM_Window(benchmark::State& state) {
  const int grid = int(state.range(0));
  World& w = WorldFor(grid);
  constexpr int kBlock = 15;
  struct Case {
    const char* name;
    bool live;
    int every;  // frames between fixes
    double seconds = 0;
    long long frames = 0;
  };
  Case cases[] = {{"off", false, 1}, {"live15", true, 15}, {"live1", true, 1}};
  int i = 0;
  // Untimed frames first: tiles compile.
  for (int k = 0; k < 10; ++k) Frame(w);
  const long long drawnBefore = w.window->GLSceneViewer1->framesRendered();
  for (auto _ : state) {
    for (Case& c : cases) {
      w.window->chkFollow->setChecked(c.live);
      for (int f = 0; f < kBlock; ++f) {
        if (c.live && f % c.every == 0) {
          const int k = i++ % 120;
          w.Fix(k < 60 ? k * 0.5 : (120 - k) * 0.5, 12 + (k % 7));
        }
        const double t0 = hx::bench::ProcessSeconds();
        Frame(w);
        c.seconds += hx::bench::ProcessSeconds() - t0;
        ++c.frames;
      }
    }
  }
  w.window->chkFollow->setChecked(false);
  for (const Case& c : cases) {
    state.counters[std::string("fps_") + c.name] = c.seconds > 0 ? double(c.frames) / c.seconds : 0;
    if (c.live && cases[0].seconds > 0)
      state.counters[std::string(c.name) + "_vs_off"] =
          (c.seconds / double(std::max(1LL, c.frames))) / (cases[0].seconds / double(std::max(1LL, cases[0].frames)));
  }
  state.counters["drawn"] = double(w.window->GLSceneViewer1->framesRendered() - drawnBefore);
}

BENCHMARK(BM_ReadFix);
BENCHMARK(BM_FramePass_NoFix);
BENCHMARK(BM_FramePass_FixAndPush);
BENCHMARK(BM_Window)->Arg(512)->Arg(1024)->Iterations(10)->Unit(benchmark::kMillisecond);

// A palette change as the user makes it (the palette box: the choice
// stored, the file read, Apply rebuilding the strip and the tiles) up to the
// next drawn frame, taken turn about with a frame without a change; process
// CPU time. "change_ms" and "still_ms" are their times, "change_vs_still"
// the one over the other; "handler_ms" and "frame_ms" split the change.
void BM_PaletteChangeToNextFrame(benchmark::State& state) {
  World& w = WorldFor(int(state.range(0)));
  w.window->chkFollow->setChecked(false);
  for (int k = 0; k < 10; ++k) Frame(w);
  int i = 0;
  double handlerSeconds = 0, frameSeconds = 0, stillSeconds = 0;
  for (auto _ : state) {
    double t0 = hx::bench::ProcessSeconds();
    w.window->Palettes->PaletteBox()->setCurrentIndex(1 + (i++ % 3));
    w.window->Palettes->cbxPaletteClick();
    double t1 = hx::bench::ProcessSeconds();
    handlerSeconds += t1 - t0;
    Frame(w);
    frameSeconds += hx::bench::ProcessSeconds() - t1;
    t0 = hx::bench::ProcessSeconds();
    Frame(w);
    stillSeconds += hx::bench::ProcessSeconds() - t0;
  }
  const double n = double(std::max(1, i));
  state.counters["handler_ms"] = handlerSeconds * 1e3 / n;
  state.counters["frame_ms"] = frameSeconds * 1e3 / n;
  state.counters["change_ms"] = (handlerSeconds + frameSeconds) * 1e3 / n;
  state.counters["still_ms"] = stillSeconds * 1e3 / n;
  state.counters["change_vs_still"] = stillSeconds > 0 ? (handlerSeconds + frameSeconds) / stillSeconds : 0;
}

// A new contour interval applied (the one legend change that still rebuilds
// the terrain's tiles, the lines being drawn into them) up to the next
// frame, taken turn about with a frame without a change, in process CPU
// time as above.
void BM_ContourIntervalChangeToNextFrame(benchmark::State& state) {
  World& w = WorldFor(int(state.range(0)));
  w.window->chkFollow->setChecked(false);
  for (int k = 0; k < 10; ++k) Frame(w);
  int i = 0;
  double changeSeconds = 0, stillSeconds = 0;
  for (auto _ : state) {
    double t0 = hx::bench::ProcessSeconds();
    w.window->Palettes->ContourIntervalBox()->setCurrentText(i++ % 2 ? "10" : "20");
    w.window->Palettes->btnApplyClick();
    Frame(w);
    changeSeconds += hx::bench::ProcessSeconds() - t0;
    t0 = hx::bench::ProcessSeconds();
    Frame(w);
    stillSeconds += hx::bench::ProcessSeconds() - t0;
  }
  const double n = double(std::max(1, i));
  state.counters["change_ms"] = changeSeconds * 1e3 / n;
  state.counters["still_ms"] = stillSeconds * 1e3 / n;
  state.counters["change_vs_still"] = stillSeconds > 0 ? changeSeconds / stillSeconds : 0;
}

void BM_FrameWithoutChange(benchmark::State& state) {
  World& w = WorldFor(int(state.range(0)));
  w.window->chkFollow->setChecked(false);
  for (int k = 0; k < 10; ++k) Frame(w);
  for (auto _ : state) Frame(w);
}

// The range applied alone: the palette spread and its strip rebuilt.
void BM_ApplyPaletteRange(benchmark::State& state) {
  World& w = WorldFor(1024);
  int i = 0;
  for (auto _ : state) {
    w.window->Palettes->MaxDepthBox()->blockSignals(true);
    w.window->Palettes->MaxDepthBox()->setEditText(QString::number(60 + (i++ % 40)));
    w.window->Palettes->MaxDepthBox()->blockSignals(false);
    w.window->Palettes->ApplyPaletteRange();
  }
}

// Whole frames with the picture-in-picture inset off and on (its camera
// drawn off-screen every PinPFrameRate frames and shown in the corner), at
// grid 1024. Each iteration draws a block of frames without the inset and
// one with it, so that both see the same load on the machine, timed in
// process CPU time; "off_ms" and "on_ms" are their frame times and
// "on_vs_off" the one over the other.
void BM_PictureInPicture(benchmark::State& state) {
  World& w = WorldFor(int(state.range(0)));
  w.window->chkFollow->setChecked(false);
  auto inset = [&](bool on) {
    if (!on) {
      w.window->ShowPinP(false);
      return;
    }
    WriteUserSetting("PinPDisplay", "b", true);
    w.window->ViewModes->tmrPinPTimer();
    WriteUserSetting("PinPDisplay", "b", false);
  };
  // Untimed frames first: tiles compile, the inset draws once.
  inset(true);
  for (int k = 0; k < 12; ++k) Frame(w);
  if (w.window->ViewModes->PinPRefreshes() == 0) state.SkipWithError("the inset did not draw");
  const int block = 3 * std::max(1, int(HalvorixRecord.PinPFrameRate));
  const int64_t insetsBefore = w.window->ViewModes->PinPRefreshes();
  const long long drawnBefore = w.window->GLSceneViewer1->framesRendered();
  double off = 0, on = 0;
  long long blocks = 0;
  for (auto _ : state) {
    for (const bool withInset : {false, true}) {
      inset(withInset);
      const double t0 = hx::bench::ProcessSeconds();
      for (int k = 0; k < block; ++k) Frame(w);
      (withInset ? on : off) += hx::bench::ProcessSeconds() - t0;
    }
    ++blocks;
  }
  inset(false);
  const double frames = double(std::max(1LL, blocks)) * block;
  state.counters["off_ms"] = off / frames * 1e3;
  state.counters["on_ms"] = on / frames * 1e3;
  state.counters["on_vs_off"] = off > 0 ? on / off : 0;
  state.counters["insets"] = double(w.window->ViewModes->PinPRefreshes() - insetsBefore);
  state.counters["drawn"] = double(w.window->GLSceneViewer1->framesRendered() - drawnBefore);
  if (!w.window->ViewModes->PinPError().empty()) state.SkipWithError(w.window->ViewModes->PinPError().c_str());
}

BENCHMARK(BM_PictureInPicture)->Arg(1024)->Iterations(10)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PaletteChangeToNextFrame)->Arg(1024)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWithoutChange)->Arg(1024)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContourIntervalChangeToNextFrame)->Arg(1024)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyPaletteRange)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return hx::bench::RunChartBenchmarks(argc, argv, [] { hx::bench::BenchPrefix(); }, [] { delete gWorld; });
}
