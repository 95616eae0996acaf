// What the chart window costs when little changes, and whether its memory
// stays put over a long survey. Run under Xvfb, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_chart_frames
//
// BM_ChartAtRest/<fixes> runs the visible 1280 x 1000 window on the real event
// loop and the real clock, for 30 s drawing only on change and 30 s forced to
// draw every pass, in interleaved blocks of 5 s: without any new data or
// input (0) and with a fix every second that moves the boat (1). Counters:
// frames drawn a second and process CPU time (every thread, the software
// rasteriser's too) in per cent of one core, for both ways, and the on-change
// figure over the forced one.
//
// BM_SurveySoak plays a survey at high speed (a fix a pass, the boat running
// survey lines at 8 knots, soundings pushed and re-gridded, a frame drawn
// whenever the view changed) for 3 hours' worth of fixes (HX_SOAK_FIXES
// another count) and reports resident memory after the first 10 minutes'
// worth and at the end, and the growth between them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "bench/ProcessTime.h"
#include "bench/ChartBenchWorld.h"
#include "chart/View3D.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "platform/testsupport/TempPrefix.h"
#include "scenegraph/Cadencer.h"
#include "scenegraph/Viewer.h"
#include "store/FbEnvironment.h"
#include "store/Q7TDataModule.h"

using namespace hx;
using namespace hx::chart;

namespace {

constexpr double kLat = 37.815, kLon = -122.443;

struct World : bench::ChartWindowWorld {
  double mx0 = 0, my0 = 0;

  World(int width, int height) : ChartWindowWorld(512) {
    LatLongToMerc(mx0, my0, kLat, kLon);
    FixAt(mx0, my0, 12);
    OpenWindow(width, height, false);
    window->chkFollow->setChecked(true);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  }
  // A fix at a Mercator position, with a new time, as the logger writes it.
  void FixAt(double mx, double my, double depth, double heading = 0) {
    double la, lo;
    MercToLatLong(la, lo, mx, my);
    writer.SetPosition(la, lo);
    writer.SetFloatChannel(chDepth, depth);
    writer.SetFloatChannel(chHeading, heading);
    StampFix();
  }
  // Back and forth along 60 cells north of the start.
  void NextFixAlongLine() {
    const int k = second % 120;
    const double cell = window->FHeightSource ? window->FHeightSource->CellSize : 10;
    FixAt(mx0, my0 + (k < 60 ? k : 120 - k) * cell * 0.5, 12 + (k % 7), k < 60 ? 0 : 180);
  }
  sg::SceneViewer& View() { return *window->GLSceneViewer1; }
};

World* gWorld = nullptr;

World& TheWorld(int width, int height) {
  if (!gWorld) gWorld = new World(width, height);
  if (gWorld->window->width() != width) {
    gWorld->window->resize(width, height);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  }
  return *gWorld;
}

struct Tally {
  double wall = 0, cpu = 0;
  long long frames = 0;
  double Fps() const { return wall > 0 ? double(frames) / wall : 0; }
  double CpuPercent() const { return wall > 0 ? 100.0 * cpu / wall : 0; }
};

// The window on the real event loop for a while; with fixes, one a second.
void RunBlock(World& w, int ms, bool fixes, Tally& t) {
  QEventLoop loop;
  QTimer fixTimer;
  QObject::connect(&fixTimer, &QTimer::timeout, &loop, [&] { w.NextFixAlongLine(); });
  if (fixes) fixTimer.start(1000);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  const long long frames = w.View().framesRendered();
  const double cpu = hx::bench::ProcessSeconds();
  QElapsedTimer wall;
  wall.start();
  loop.exec();
  QCoreApplication::processEvents();  // the paint the block's last pass asked for
  const double seconds = double(wall.nsecsElapsed()) * 1e-9, used = hx::bench::ProcessSeconds() - cpu;
  const long long drawn = w.View().framesRendered() - frames;
  t.wall += seconds;
  t.cpu += used;
  t.frames += drawn;
  std::fprintf(stderr, "%s block: %.1f s, %lld frames, CPU %.1f%%, view %s\n",
               w.window->FrameLoop->ForceEveryPass() ? "forced" : "on change", seconds, drawn, 100 * used / seconds,
               w.View().isVisible() ? "shown" : "hidden");
}

void BM_ChartAtRest(benchmark::State& state) {
  const bool fixes = state.range(0) != 0;
  World& w = TheWorld(1280, 1000);
  // The real clock, going on from wherever an earlier benchmark left the
  // scene clock (it never runs backwards).
  static QElapsedTimer clock;
  static double base = 0;
  if (!clock.isValid()) {
    clock.start();
    base = w.window->GLCadencer1->currentTime() + 1;
  }
  w.window->GLCadencer1->clock = [] { return base + double(clock.nsecsElapsed()) * 1e-9; };
  // Tiles compile, the first fixes arrive and the opening text fades (9 s)
  // before anything is counted.
  Tally warm;
  w.window->FrameLoop->SetForceEveryPass(false);
  RunBlock(w, 12000, true, warm);
  Tally onChange, forced;
  constexpr int kBlocks = 6, kBlockMs = 5000;  // 30 s each way
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b)
      for (const bool force : {false, true}) {
        w.window->FrameLoop->SetForceEveryPass(force);
        RunBlock(w, kBlockMs, fixes, force ? forced : onChange);
      }
  }
  w.window->FrameLoop->SetForceEveryPass(false);
  state.counters["fps"] = onChange.Fps();
  state.counters["cpu_pct"] = onChange.CpuPercent();
  state.counters["forced_fps"] = forced.Fps();
  state.counters["forced_cpu_pct"] = forced.CpuPercent();
  state.counters["fps_vs_forced"] = forced.Fps() > 0 ? onChange.Fps() / forced.Fps() : 0;
  state.counters["cpu_vs_forced"] = forced.cpu > 0 ? onChange.CpuPercent() / forced.CpuPercent() : 0;
}

BENCHMARK(BM_ChartAtRest)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// Survey lines 2 km long, 50 m apart, at 8 knots: one fix a second of survey.
struct SurveyTrack {
  double mx0, my0;
  long fix = 0;
  static constexpr double kSpeed = 4.1, kLine = 2000, kGap = 50;
  void Position(double& mx, double& my, double& heading) const {
    const double run = double(fix) * kSpeed;
    const double perLine = kLine + kGap;
    const long line = long(run / perLine);
    const double along = run - double(line) * perLine;
    const bool east = line % 2 == 0;
    const double y = double(line) * kGap + (along > kLine ? along - kLine : 0);
    const double x = along > kLine ? (east ? kLine : 0) : (east ? along : kLine - along);
    mx = mx0 + x;
    my = my0 + y;
    heading = along > kLine ? 0 : (east ? 90 : 270);
  }
};

void BM_SurveySoak(benchmark::State& state) {
  World& w = TheWorld(800, 600);
  double now = w.window->GLCadencer1->currentTime() + 1;
  w.window->GLCadencer1->clock = [&now] { return now; };
  w.window->FrameLoop->SetForceEveryPass(false);
  const char* env = std::getenv("HX_SOAK_FIXES");
  const long fixes = env ? std::atol(env) : 3 * 3600;
  constexpr long kTenMinutes = 600;
  SurveyTrack track{w.mx0, w.my0};
  double rssTen = 0, rssEnd = 0, peak = 0;
  const long long framesBefore = w.View().framesRendered();
  for (auto _ : state) {
    for (long i = 0; i < fixes; ++i) {
      track.fix = i;
      double mx, my, heading;
      track.Position(mx, my, heading);
      w.FixAt(mx, my, 20 + 8 * std::sin(double(i) * 0.01) + 3 * std::sin(double(i) * 0.13), heading);
      // The pass that reads the fix, a second one, and the paint and other
      // events they leave (reloads around the boat run there).
      for (int k = 0; k < 2; ++k) {
        now += 0.5;
        w.window->GLCadencer1->tick();
      }
      QCoreApplication::processEvents();
      if (i + 1 == kTenMinutes) rssTen = bench::ResidentMB();
      if ((i + 1) % 1800 == 0) {
        const double rss = bench::ResidentMB();
        peak = std::max(peak, rss);
        std::fprintf(stderr, "soak: %ld fixes, resident %.1f MB, frames %lld\n", i + 1, rss,
                     w.View().framesRendered() - framesBefore);
      }
    }
    rssEnd = bench::ResidentMB();
  }
  state.counters["rss_10min_MB"] = rssTen;
  state.counters["rss_end_MB"] = rssEnd;
  state.counters["growth_MB"] = rssEnd - rssTen;
  state.counters["frames"] = double(w.View().framesRendered() - framesBefore);
  state.counters["pushes"] = double(w.window->FrameLoop->PushCount());
}

BENCHMARK(BM_SurveySoak)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  return hx::bench::RunChartBenchmarks(argc, argv, [] { hx::bench::BenchPrefix(); }, [] { delete gWorld; });
}
