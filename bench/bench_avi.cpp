// Movie frames: encoding and writing 1280 x 800 frames into a Motion-JPEG AVI
// with our writer, beside Debian's ffmpeg encoding the same frames to MJPEG
// (one thread, comparable quality) in the same run. Target: grab plus ours at
// most 1.5 x ffmpeg's time per frame. ffmpeg's figure is its encoding alone:
// each iteration runs it on one frame and on all 30 in turns, and the
// difference, over 29 frames, leaves out its start ("startup_ms" shows
// that). BM_GrabViewFrame is the grab of one frame of the chart window's 3D
// view at 1280 x 800 over a surveyed-looking seabed (render and read back),
// as the recording timer takes it; it needs an X display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_avi
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "bench/ChartBenchWorld.h"
#include "chart/View3D.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "platform/gui/AviWriter.h"
#include "platform/testsupport/TempPrefix.h"
#include "scenegraph/Viewer.h"
#include "store/Q7TDataModule.h"

namespace {

constexpr int kW = 1280, kH = 800, kFrames = 30;

// Frames like a chart view: smooth colour bands with some sharp edges.
const std::vector<QImage>& Frames() {
  static std::vector<QImage> frames = [] {
    std::vector<QImage> out;
    for (int i = 0; i < kFrames; ++i) {
      QImage img(kW, kH, QImage::Format_RGB32);
      QPainter p(&img);
      QLinearGradient g(0, 0, kW, kH);
      g.setColorAt(0, QColor::fromHsv((i * 7) % 360, 220, 220));
      g.setColorAt(1, QColor::fromHsv((i * 7 + 180) % 360, 220, 120));
      p.fillRect(img.rect(), g);
      p.setPen(Qt::white);
      for (int k = 0; k < 40; ++k) p.drawLine(k * 37 + i, 0, k * 29, kH);
      p.fillRect(600 + i * 3, 380, 60, 30, Qt::black);
      out.push_back(img);
    }
    return out;
  }();
  return frames;
}

void BM_OurAviFrame(benchmark::State& state) {
  QTemporaryDir dir;
  const auto& frames = Frames();
  for (auto _ : state) {
    hx::TAviWriter avi;
    avi.Open(dir.filePath("m.avi"), kW, kH, 10);
    for (const QImage& f : frames) avi.AddFrame(f, 85);
    avi.Close();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_OurAviFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// One ffmpeg run encoding the first `frames` frames; its wall time in
// seconds, or a negative value when ffmpeg cannot run.
double FfmpegRun(const QByteArray& raw, int frames, const QString& out) {
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.start("ffmpeg", {"-v", "error", "-y", "-threads", "1", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                     QStringLiteral("%1x%2").arg(kW).arg(kH), "-r", "10", "-i", "-", "-c:v", "mjpeg", "-threads",
                     "1", "-q:v", "3", out});
  if (!p.waitForStarted()) return -1;
  p.write(raw.constData(), qint64(raw.size()) / kFrames * frames);
  p.closeWriteChannel();
  p.waitForFinished(-1);
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
  return double(t.nsecsElapsed()) * 1e-9;
}

// Manual time: the 30-frame run less the one-frame run, taken turn about,
// so ffmpeg's start (process, codec, output file) drops out.
void BM_FfmpegMjpegFrame(benchmark::State& state) {
  QTemporaryDir dir;
  const auto& frames = Frames();
  QByteArray raw;
  for (const QImage& f : frames) raw.append(reinterpret_cast<const char*>(f.constBits()), f.sizeInBytes());
  double startup = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const double one = FfmpegRun(raw, 1, dir.filePath("f1.avi"));
    const double all = FfmpegRun(raw, kFrames, dir.filePath("f.avi"));
    if (one < 0 || all < 0) {
      state.SkipWithError("ffmpeg missing or failed");
      return;
    }
    state.SetIterationTime(std::max(0.0, all - one));
    startup += one;
    ++runs;
  }
  state.SetItemsProcessed(state.iterations() * (kFrames - 1));
  state.counters["startup_ms"] = runs ? startup / double(runs) * 1e3 : 0;
}
BENCHMARK(BM_FfmpegMjpegFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The application comes before any widget.
struct App {
  App() {
    static int argc = 1;
    static char name[] = "bench_avi";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
      hx::sg::setDefaultGLFormat();
      new QApplication(argc, argv);
    }
  }
};

// The chart window in a fresh installation with a surveyed-looking seabed,
// its 3D view brought to the movie's size.
struct ChartView : App {
  hx::testing::TempPrefix prefix;
  hx::testing::ScriptedPrompts prompts;
  std::unique_ptr<hx::TQ7TDataModule> dm;
  std::unique_ptr<hx::chart::TView3Dfrm> window;
  ChartView() {
    hx::SetPrompts(&prompts);
    hx::bench::PrepareChartInstall(prefix.driveC(), 512, 8);
    dm = std::make_unique<hx::TQ7TDataModule>();
    dm->DataModuleCreate();
    window = std::make_unique<hx::chart::TView3Dfrm>(dm.get());
    window->FormCreate();
    hx::bench::FillSurveyedSeabed(*window);
    window->resize(kW + 300, kH + 200);
    window->ShowClose->FormShow();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    // The view is what the panels leave: grow or shrink the window by the
    // difference.
    hx::sg::SceneViewer* v = window->GLSceneViewer1;
    for (int k = 0; k < 3 && (v->width() != kW || v->height() != kH); ++k) {
      window->resize(window->width() + kW - v->width(), window->height() + kH - v->height());
      for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
  }
  ~ChartView() {
    window.reset();
    dm.reset();
  }
};

// Made by the first grab, freed before the program ends so that its prefix
// goes with it.
std::unique_ptr<ChartView> gView;

void BM_GrabViewFrame(benchmark::State& state) {
  if (!gView) gView = std::make_unique<ChartView>();
  ChartView* view = gView.get();
  hx::sg::SceneViewer& viewer = *view->window->GLSceneViewer1;
  QImage last;
  for (auto _ : state) {
    last = viewer.grabFramebuffer();
    benchmark::DoNotOptimize(last);
  }
  if (last.width() != kW * viewer.devicePixelRatio() || last.height() != kH * viewer.devicePixelRatio())
    state.SkipWithError(QStringLiteral("the view is %1 x %2, not 1280 x 800").arg(last.width()).arg(last.height()).toUtf8().constData());
  if (const char* shot = std::getenv("HX_BENCH_SHOTS")) last.save(QString::fromLocal8Bit(shot) + "/bench_avi_grab.png");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GrabViewFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The window goes while the application still stands.
  gView.reset();
  return 0;
}
