// Whether the chart window gives its memory back after a skipper's use. Run
// under Xvfb, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_chart_memory
//
// BM_UseRounds plays rounds of use on the visible window, one after another,
// for 20 minutes (HX_MEMORY_MINUTES another count, e.g. 5): every camera in
// turn and the camera dialog, the sky camera zoomed far out and back in, the
// windows the chart opens (system information, cursor information, the trawl
// window, the marks panel) opened and closed, picture-in-picture on and off,
// the docked split view and the floating map view on and off, the
// cross-section through its three states, three marks dropped and deleted,
// and a boat track recorded and dropped. Every round ends with the view back
// where it started. Counters: resident memory after the first round and at
// the end, the growth between them, the highest figure seen (zoomed out), and
// the end's figure after a few seconds at rest.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <memory>

#include "bench/ChartBenchWorld.h"
#include "chart/BoatNetArea.h"
#include "chart/CamerasArea.h"
#include "chart/InputArea.h"
#include "chart/MarksArea.h"
#include "chart/SettingsArea.h"
#include "chart/TracksArea.h"
#include "chart/View3D.h"
#include "chart/ViewModesArea.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/ShipData.h"
#include "mapedit/CameraFrm.h"
#include "mapedit/NetInfo.h"
#include "scenegraph/Cadencer.h"
#include "scenegraph/GLInc.h"
#include "scenegraph/Viewer.h"
#include "store/Q7TDataModule.h"

using namespace hx;
using namespace hx::chart;

namespace {

constexpr double kLat = 37.815, kLon = -122.443;

struct World : bench::ChartWindowWorld {
  double mx0 = 0, my0 = 0;

  World() : ChartWindowWorld(512) {
    WriteAllUsersSetting("DisplayIntro", "b", false);
    LatLongToMerc(mx0, my0, kLat, kLon);
    Fix(0);
    OpenWindow(1280, 1000, true);
    window->chkFollow->setChecked(true);
    Frames(20);
  }
  // A fix some cells north of the start, with a new time.
  void Fix(double cellsNorth) {
    const double cell = window && window->FHeightSource ? window->FHeightSource->CellSize : 10;
    double la, lo;
    MercToLatLong(la, lo, mx0, my0 + cellsNorth * cell);
    writer.SetPosition(la, lo);
    writer.SetFloatChannel(chDepth, 20 + cellsNorth * 0.1);
    writer.SetFloatChannel(chHeading, 0);
    StampFix();
  }
  // Whole frames as the program draws them: the pass, the paint through the
  // event loop, and the card's work finished.
  void Frames(int n) {
    sg::SceneViewer* v = window->GLSceneViewer1;
    for (int i = 0; i < n; ++i) {
      now += 0.1;
      window->GLCadencer1->tick();
      v->update();
      QCoreApplication::processEvents();
      v->makeCurrent();
      glFinish();
      v->doneCurrent();
    }
  }
  // The event loop for a while, drawing as the window asks.
  void Rest(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) Frames(1);
  }
};

// The sky camera's distance, stepped as Page Down and Page Up do.
void SkySteps(World& w, bool out, int steps) {
  TInputArea& in = *w.window->Input;
  sg::Camera* cam = w.window->SkyCamera;
  for (int i = 0; i < steps; ++i) {
    const float d = cam->distanceToTarget();
    const auto step = TInputArea::SkyPageStep(!out, out, d, cam->depthOfView, in.FSkyFarDepthOfView,
                                              cam->depthOfView < in.FSkyFarDepthOfView ? cam->depthOfView : 4000);
    if (step.Distance != d && d > 0) cam->adjustDistanceToTarget(step.Distance / d);
    cam->depthOfView = step.DepthOfView;
    w.window->Ctx.Requests.Raise(TFrameRequest::Rescale);
    w.window->Ctx.Requests.Raise(TFrameRequest::Camera);
    w.Frames(3);
  }
}

struct RoundFigures {
  double zoomedOut = 0;
};

// Where a round's time goes, told once on the first round.
struct Lap {
  QElapsedTimer t;
  bool tell;
  explicit Lap(bool t_) : tell(t_) { t.start(); }
  void operator()(const char* what) {
    if (tell) std::fprintf(stderr, "  %s: %.1f s\n", what, double(t.restart()) / 1000);
  }
};

void Round(World& w, RoundFigures& f, bool tell) {
  TView3Dfrm& win = *w.window;
  Lap lap(tell);
  // The cameras, each for a moment, and the camera dialog choosing one.
  for (int n : {1, 3, 5, 7, 2}) {
    win.Cameras->SelectCamera(n);
    w.Frames(6);
  }
  QTimer::singleShot(0, [] {
    if (auto* frm = qobject_cast<TCameraFrm*>(QApplication::activeModalWidget())) frm->ButtonClick(1);
  });
  win.Cameras->btnCamerasClick();
  w.Frames(6);
  lap("cameras");
  // Far out over the whole survey, and back in to where it was.
  win.Cameras->SelectCamera(2);
  const QVector3D skyAt = win.SkyCamera->position();
  const float skyDepth = win.SkyCamera->depthOfView;
  SkySteps(w, true, 30);
  w.Rest(1500);  // the rescale and reloads a second after the zoom
  f.zoomedOut = bench::ResidentMB();
  SkySteps(w, false, 30);
  win.SkyCamera->setPosition(skyAt);
  win.SkyCamera->depthOfView = skyDepth;
  win.Ctx.Requests.Raise(TFrameRequest::Camera);
  w.Rest(1500);
  lap("zoom");
  // The windows the chart opens beside itself.
  win.Settings->mnuSystemInformationClick();
  win.Input->panMouseClick();
  win.BoatNet->mnuTrawlInfoClick();
  win.Marks->ShowMarksPanel(true);
  w.Frames(10);
  if (win.Settings->FSysInfo) win.Settings->FSysInfo->close();
  if (win.Input->frmMouseInfo) win.Input->frmMouseInfo->close();
  win.BoatNet->mnuTrawlInfoClick();
  win.Marks->ShowMarksPanel(false);
  w.Frames(4);
  lap("windows");
  // Picture-in-picture on and off.
  win.ShowPinP(true);
  w.Frames(40);
  win.ShowPinP(false);
  w.Frames(4);
  lap("pinp");
  // The docked map and the floating map.
  win.ViewModes->SplitButton()->click();
  w.Frames(20);
  win.ViewModes->SplitButton()->click();
  w.Frames(4);
  win.ViewModes->MapViewButton()->click();
  w.Frames(20);
  win.ViewModes->MapViewButton()->click();
  w.Frames(4);
  lap("maps");
  // The cross-section: shown, widened, hidden.
  for (int k = 0; k < 3; ++k) {
    win.ViewModes->CrossSectionButton()->click();
    w.Frames(15);
  }
  lap("xsection");
  // Three marks dropped, then deleted.
  for (int key : {2, 4, 6}) {
    win.Marks->SetDropReady(true);
    win.Marks->actDropExecute(key);
    w.Frames(4);
    win.Marks->mnuMarkDeleteClick();
    w.Frames(2);
  }
  lap("marks");
  // A boat track over a few fixes, not kept.
  win.Tracks->actTrackBoat->trigger();
  for (int i = 1; i <= 8; ++i) {
    w.Fix(i);
    w.Frames(5);
  }
  w.prompts.answers = {false};
  win.Tracks->actTrackBoat->trigger();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!win.Tracks->actTrackBoat->isEnabled() && std::chrono::steady_clock::now() < until) w.Frames(1);
  lap("track");
  // Back at the start: the boat, the camera.
  w.Fix(0);
  w.Frames(10);
  win.Cameras->actResetCamExecute();
  w.Rest(2000);
  lap("back");
}

void BM_UseRounds(benchmark::State& state) {
  const char* env = std::getenv("HX_MEMORY_MINUTES");
  const double minutes = env ? std::atof(env) : 20;
  World w;
  w.Rest(3000);
  const double atStart = bench::ResidentMB();
  double first = 0, peak = 0, end = 0;
  int rounds = 0;
  QElapsedTimer clock;
  clock.start();
  for (auto _ : state) {
    do {
      RoundFigures f;
      Round(w, f, rounds == 0);
      ++rounds;
      const double rss = bench::ResidentMB();
      peak = std::max({peak, rss, f.zoomedOut});
      if (rounds == 1) first = rss;
      // The allocator's view: what it holds from the system and what of it is in use.
      const struct mallinfo2 mi = mallinfo2();
      std::fprintf(stderr, "round %d at %.0f s: resident %.1f MB (zoomed out %.1f MB), malloc holds %.1f MB, uses %.1f MB\n",
                   rounds, double(clock.elapsed()) / 1000, rss, f.zoomedOut, double(mi.arena + mi.hblkhd) / 1048576.0,
                   double(mi.uordblks + mi.hblkhd) / 1048576.0);
    } while (double(clock.elapsed()) < minutes * 60000);
    end = bench::ResidentMB();
  }
  w.Rest(5000);
  const double rested = bench::ResidentMB();
  state.counters["rss_start_MB"] = atStart;
  state.counters["rss_round1_MB"] = first;
  state.counters["rss_end_MB"] = end;
  state.counters["growth_MB"] = end - first;
  state.counters["rss_peak_MB"] = peak;
  state.counters["rss_rested_MB"] = rested;
  state.counters["rounds"] = rounds;
}

BENCHMARK(BM_UseRounds)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  return hx::bench::RunChartBenchmarks(argc, argv, [] { hx::bench::BenchPrefix(); }, [] {});
}
