/*
 * Polls once a second until seabed shows around the boat, then saves the chart window as a PNG at
 * the caller's interval. Each timer tick repeats the seabed test before grabbing, so a tick
 * without seabed writes nothing and leaves the interval alone.
 */
#include "chart/Screenshot.h"

#include <QImage>
#include <QBuffer>
#include <algorithm>
#include <filesystem>

#include "chart/View3D.h"
#include "foundation/Records.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"
#include "platform/WholeFile.h"

namespace hx::chart {

bool ChartShowsSeabed(const TView3Dfrm& w) {
  TKVTBitmapHDS* s = w.FHeightSource.get();
  if (!s || s->LoaderState != 2 || !s->Heights.Allocated() || !w.FrameLoop->HaveFix()) return false;
  if (w.GLSceneViewer1->framesRendered() == 0) return false;
  // Seabed around the boat: heights below the water, not all alike.
  TKVTBitmapHDS& src = *w.FHeightSource;
  TReadGuard g(src.Lock);
  const int n = src.GridSize();
  const QVector3D b = w.BoatCube->position();
  // Scene x runs opposite to raster x, hence the minus; subtracting the window's corner gives
  // indices into the raster.
  const int bx = int(-b.x()) - src.WindowLeft, by = int(b.z()) - src.WindowBottom;
  int below = 0;
  // These starting values make the first depth set both ends: depths of -20 alone give no relief,
  // while -20 and -35 do.
  int lo = 0, hi = -32768;
  for (int x = std::max(0, bx - 32); x < std::min(n, bx + 32); ++x)
    for (int y = std::max(0, by - 32); y < std::min(n, by + 32); ++y) {
      const int h = src.Heights(x, y);
      if (h >= 0) continue;
      ++below;
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
  return below >= 128 && hi > lo;
}

QImage GrabChartWindow(TView3Dfrm& w) { return GrabChartWindow(w, w.GLSceneViewer1); }

TChartScreenshot::TChartScreenshot(TView3Dfrm& window, std::string path, int intervalMs)
    : window_(window), path_(std::move(path)), intervalMs_(intervalMs) {
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  timer_.start();
}

void TChartScreenshot::Tick() {
  if (!ChartShowsSeabed(window_)) return;
  const QImage image = GrabChartWindow(window_);
  // Written whole or not at all, so a reader never sees half a picture.
  QByteArray png;
  QBuffer buffer(&png);
  if (buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG") &&
      WriteFileWhole(path_, std::string_view(png.constData(), size_t(png.size())))) {
    ++written_;
    WriteBootLog("Chart screenshot written: " + path_, true);
  }
  // Set after a failed write too, so the next try waits for the full interval.
  timer_.setInterval(intervalMs_);
}

}  // namespace hx::chart
