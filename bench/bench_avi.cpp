// Movie frames: encoding and writing 1280 x 800 frames into a Motion-JPEG AVI
// with our writer, beside Debian's ffmpeg encoding the same frames to MJPEG
// (one thread, comparable quality) in the same run. Target: grab plus ours at
// most 1.5 x ffmpeg's time per frame. ffmpeg's figure includes its start,
// spread over the batch of frames. BM_GrabViewFrame is the grab of one frame
// from a 1280 x 800 3D view (render and read back), as the recording timer
// takes it; it needs an X display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_avi
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include "platform/gui/AviWriter.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Viewer.h"
#include <QApplication>
#include <memory>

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

void BM_FfmpegMjpegFrame(benchmark::State& state) {
  QTemporaryDir dir;
  const auto& frames = Frames();
  QByteArray raw;
  for (const QImage& f : frames) raw.append(reinterpret_cast<const char*>(f.constBits()), f.sizeInBytes());
  for (auto _ : state) {
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-y", "-threads", "1", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                       QStringLiteral("%1x%2").arg(kW).arg(kH), "-r", "10", "-i", "-", "-c:v", "mjpeg",
                       "-threads", "1", "-q:v", "3", dir.filePath("f.avi")});
    if (!p.waitForStarted()) {
      state.SkipWithError("ffmpeg missing");
      return;
    }
    p.write(raw);
    p.closeWriteChannel();
    p.waitForFinished(-1);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FfmpegMjpegFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// A 3D view of the movie's size with a few lit shapes.
struct View : App {
  View() {
    auto& root = scene.root();
    for (int i = 0; i < 40; ++i) {
      auto* c = root.addNew<hx::sg::Cube>(QStringLiteral("c%1").arg(i));
      c->setPosition(float(i % 8) * 3 - 12, 0, float(i / 8) * 3 - 6);
      c->material().diffuse = hx::sg::Colour(0.2f + 0.02f * i, 0.5f, 0.8f - 0.015f * i, 1);
    }
    auto* target = root.addNew<hx::sg::Dummy>("target");
    camera = target->addNew<hx::sg::Camera>("camera");
    camera->target = target;
    camera->setPosition(0, 20, -25);
    viewer.scene = &scene;
    viewer.camera = camera;
    viewer.resize(kW, kH);
    viewer.show();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  }
  hx::sg::Scene scene;
  hx::sg::Camera* camera = nullptr;
  hx::sg::SceneViewer viewer;
};

void BM_GrabViewFrame(benchmark::State& state) {
  static auto* view = new View;
  QImage last;
  for (auto _ : state) {
    last = view->viewer.grabFramebuffer();
    benchmark::DoNotOptimize(last);
  }
  if (last.width() != kW * view->viewer.devicePixelRatio()) state.SkipWithError("the view is not 1280 x 800");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GrabViewFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
