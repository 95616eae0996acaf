// The 2D map's full paint (raster 1024, 500,000 points, 2,000 marks) beside
// stretching the palette image alone, the part every paint must do.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QToolButton>

#include <cstdlib>
#include <random>

#include "foundation/Records.h"
#include "mapedit/ChartWindow.h"
#include "mapedit/MapFrm.h"
#include "store/BitmapHDS.h"

namespace {

using namespace hx;

// Builds one map form over a synthetic height raster, point cloud and mark table, and times
// composing the whole map against a bare image stretch. Both benchmarks share the scene, which is
// built on first use, before the timed loop. The bare stretch takes the chart's own depth image to
// the same 800-pixel square, so the difference between the two times is what the map adds.
constexpr int kGrid = 1024, kBox = 800, kPoints = 500000, kMarks = 2000;

class BenchChart : public IChartWindow {
 public:
  BenchChart() : depth(kGrid, kGrid, QImage::Format_RGB32) {
    for (int y = 0; y < kGrid; ++y)
      for (int x = 0; x < kGrid; ++x) depth.setPixel(x, y, qRgb(40, (x * 7) & 255, 200 - (y & 127)));
  }
  const QImage* DepthMapImage() const override { return &depth; }
  const QImage* RHMapImage() const override { return &depth; }
  void RenderMapLayer(int, bool) override {}
  void MapUpdate(int, double, double) override {}
  void ClickMapButton() override {}
  void SetLeftPanelHeight(int) override {}
  int PlotFilter() const override { return -2; }
  bool MetricDistance() const override { return false; }
  QImage depth;
};

// Members are destroyed in reverse order, so the map goes before the raster and the chart it
// refers to. The application must exist before the form, which is a widget.
struct Scene {
  Scene() {
    static int argc = 1;
    static char name[] = "bench_mapview";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    ResetRecords();
    HalvorixRecord.HeightScale = 1;
    hds = std::make_unique<TKVTBitmapHDS>(kGrid);
    hds->CellSize = 20;
    hds->SetRasterOrigin(63.0, 8.0);
    // The window is centred on the origin and inclusive at both ends: columns -512 to 511 and rows
    // -511 to 512, 1024 of each.
    hds->WindowLeft = -kGrid / 2;
    hds->WindowRight = kGrid / 2 - 1;
    hds->WindowBottom = -kGrid / 2 + 1;
    hds->WindowTop = kGrid / 2;
    map = std::make_unique<TMapFrm>(chart);
    map->PaintBox1->setFixedSize(kBox, kBox);
    map->SetHeightSource(hds.get());
    // A fixed seed gives the same points and marks on every run, so timings can be compared.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> cell(-kGrid / 2.0f, kGrid / 2.0f);
    {
      auto l = hds->DepthPoints.Lock();
      for (int i = 0; i < kPoints; ++i) {
        double mx, my;
        hds->CellToMerc(cell(rng), cell(rng), mx, my);
        l->push_back({float(mx), float(my), -50});
      }
    }
    hds->DatabaseCells = kPoints * 4 / 5;  // the rest are new soundings (crosses)
    // The table is filled from index 1, and the entry after the last mark, 2001, holds the end
    // marker. The types cycle through 1 to 8, giving 250 marks of each.
    for (int i = 1; i <= kMarks; ++i) {
      double lat, lon;
      hds->CellToLatLong(cell(rng), cell(rng), lat, lon);
      MarkTable[size_t(i)].MarkType = 1 + i % 8;
      MarkTable[size_t(i)].Lat = lat;
      MarkTable[size_t(i)].Lon = lon;
    }
    MarkTable[size_t(kMarks + 1)].MarkType = mtEndOfTable;
    map->btnShowPoints->setChecked(true);
    map->btnShowMarks->setChecked(true);
    map->ApplyShowButtons();
  }
  BenchChart chart;
  std::unique_ptr<TKVTBitmapHDS> hds;
  std::unique_ptr<TMapFrm> map;
};

Scene& TheScene() {
  static Scene s;
  return s;
}

void BM_MapFullPaint(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    QImage img = s.map->ComposeMap();
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_MapFullPaint)->Unit(benchmark::kMillisecond);

void BM_StretchedImageAlone(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    // The image is allocated inside the timed loop, so its cost counts too.
    QImage img(kBox, kBox, QImage::Format_RGB32);
    QPainter p(&img);
    p.drawImage(QRect(0, 0, kBox, kBox), s.chart.depth, QRect(0, 0, kGrid, kGrid));
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_StretchedImageAlone)->Unit(benchmark::kMillisecond);

}  // namespace
