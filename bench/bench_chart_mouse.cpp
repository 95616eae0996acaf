// The mouse over the chart's 3D view, on the real window over a 1024 x 1024
// raster with a real embedded database, under a real X display. Run under
// Xvfb, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_chart_mouse
//
// BM_TerrainRayCast is the bare terrain ray cast under a pixel; BM_CursorReadout
// is a whole mouse move without a button (the ray cast, the positions, the
// range, the texts, the information panel's cursor rows) between two pixels,
// so that every move changes the text. Target: the read-out under 0.5 ms.
//
// BM_ObjectPick is the object pick of a button press with the mark table full
// (2000 marks) and both live tracks at 2001 nodes, over empty seabed (every
// object tried, the worst case), on a mark and on a track. Target under 1 ms;
// BM_ObjectPickEmptyScene is the same pick with neither marks nor tracks.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <filesystem>
#include <memory>

#include "chart/Startup.h"
#include "bench/ChartBenchWorld.h"
#include "chart/View3D.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/ShipData.h"
#include "platform/testsupport/TempPrefix.h"
#include "scene/MarksLines.h"
#include "scenegraph/Cadencer.h"
#include "scenegraph/GLInc.h"
#include "scenegraph/Shapes.h"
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
  double now = 100;

  World() {
    SetPrompts(&prompts);
    bench::PrepareChartInstall(prefix.driveC(), 1024, 8);
    HalvorixRecord.SharePlotter = 0;
    writer.CreateDataBlock();
    writer.InitDataBlock();
    writer.SetPosition(kLat, kLon);
    writer.SetFloatChannel(chDepth, 25);
    writer.SetDateTime(0, 17, 12, 2026);
    writer.SetDateTime(1, 10, 0, 1);
    dm = std::make_unique<TQ7TDataModule>();
    dm->DataModuleCreate();
    window = std::make_unique<TView3Dfrm>(dm.get());
    window->GLCadencer1->clock = [this] { return now; };
    window->FormCreate();
    window->resize(1280, 1000);
    window->ShowClose->FormShow();
    Pass();
    Seabed();
    Pass();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  }
  ~World() {
    window.reset();
    dm.reset();
  }
  void Seabed() { bench::FillSurveyedSeabed(*window); }
  void Pass() {
    now += 0.02;
    window->GLCadencer1->tick();
  }
  QPoint Centre() const { return {window->GLSceneViewer1->width() / 2, window->GLSceneViewer1->height() / 2}; }
  QPoint PixelOf(const QVector3D& p) const {
    QPointF px;
    window->Cameras->SceneToViewer(p, px);
    return px.toPoint();
  }
  // The whole mark table: 2000 marks of the solid kinds on a grid of cells
  // around the boat, all in view.
  void FillMarks() {
    const TKVTBitmapHDS& s = *window->FHeightSource;
    const QVector3D boat = window->BoatCube->absolutePosition();
    const int32_t kinds[] = {1, 2, 3, 4, 6, 7, 8};
    int i = 1;
    for (int row = 0; row < 45 && i < kMarkTableSize; ++row)
      for (int col = 0; col < 45 && i < kMarkTableSize; ++col, ++i) {
        TMarkRecord& e = MarkTable[size_t(i)];
        e = TMarkRecord{};
        e.Key = 1000 + i;
        e.MarkType = kinds[i % 7];
        s.CellToLatLong(-boat.x() + (col - 22) * 4.0, boat.z() + (row - 22) * 4.0, e.Lat, e.Lon);
        e.Height = 20;
        e.GroupId = 1;
        e.Colour = 255;
      }
    if (i < kMarkTableSize) MarkTable[size_t(i)].MarkType = mtEndOfTable;
    HalvorixRecord.SelectedGroup = -2;
    window->Marks->RefreshMarks();
  }
  // Both live tracks at the recorder's limit: 2001 nodes each, crossing the
  // view on a zig-zag a little above the seabed.
  void FillTracks() {
    window->Tracks->SetTracking(3);  // the recorder made idle, and the two lines with it
    const QVector3D boat = window->BoatCube->absolutePosition();
    int k = 0;
    for (sg::Lines* line : {window->Tracks->BoatTrackLine(), window->Tracks->NetTrackLine()}) {
      if (!line) continue;
      line->nodes.clear();
      line->setPosition(boat + QVector3D(-90, 0, k == 0 ? -60 : 60));
      for (int n = 0; n < 2001; ++n) {
        const float x = float(n) * 0.09f, z = float((n % 40) < 20 ? n % 20 : 20 - n % 20) * 0.5f;
        line->addNode(QVector3D(x, 1, z));
      }
      line->visible = true;
      ++k;
    }
  }
  sg::SceneObject* Pick(const QPoint& at) { return window->GLSceneViewer1->pick(QPointF(at)).object; }
  // A pick that met nothing but the seabed, or the sea surface over it
  // (shown while the chart runs in sea mode, and pickable as in the chart).
  static bool IsSeabed(const sg::SceneObject* o) {
    return o && (o->name == "TerrainRenderer1" || o->name == "SeaPlane");
  }
  // A pixel of empty seabed: nothing but the terrain (and the sea) under it.
  QPoint EmptySeabed() {
    for (int dy = -300; dy <= 300; dy += 7)
      for (int dx = -500; dx <= 500; dx += 11) {
        const QPoint p = Centre() + QPoint(dx, dy);
        if (IsSeabed(Pick(p))) return p;
      }
    return Centre() + QPoint(-500, 300);
  }
};

World* gWorld = nullptr;
World& TheWorld() {
  if (!gWorld) gWorld = new World;
  return *gWorld;
}

void BM_TerrainRayCast(benchmark::State& state) {
  World& w = TheWorld();
  const QPoint a = w.Centre() + QPoint(-140, 90), b = a + QPoint(3, 2);
  QVector3D at;
  int i = 0, hits = 0;
  for (auto _ : state) {
    const QPoint& p = (i++ & 1) ? b : a;
    hits += w.window->Input->PickTerrainPoint(p.x(), p.y(), at);
    benchmark::DoNotOptimize(at);
  }
  if (hits != i) state.SkipWithError("the ray missed the terrain");
}

void BM_CursorReadout(benchmark::State& state) {
  World& w = TheWorld();
  // The cursor rows of the information panel shown, as a skipper may set them.
  for (const char* row : {"Latitude at Cursor", "Depth at Cursor", "RH at Cursor"}) w.window->FInfoRows[row].Shown = true;
  const QPoint a = w.Centre() + QPoint(-140, 90), b = a + QPoint(3, 2);
  w.window->Input->GLSceneViewer1MouseMove(Qt::NoButton, {}, a.x(), a.y());
  const int64_t before = w.window->Input->CursorTextAssignments();
  int i = 0;
  for (auto _ : state) {
    const QPoint& p = (i++ & 1) ? b : a;
    w.window->Input->GLSceneViewer1MouseMove(Qt::NoButton, {}, p.x(), p.y());
  }
  state.counters["texts_per_move"] = double(w.window->Input->CursorTextAssignments() - before) / double(std::max(1, i));
}

void BM_ObjectPickEmptyScene(benchmark::State& state) {
  World& w = TheWorld();
  const QPoint p = w.Centre() + QPoint(-140, 90);
  for (auto _ : state) benchmark::DoNotOptimize(w.Pick(p));
}

// Argument: 0 over empty seabed, 1 on a mark, 2 on a track.
void BM_ObjectPick(benchmark::State& state) {
  World& w = TheWorld();
  static bool filled = false;
  if (!filled) {
    w.FillMarks();
    w.FillTracks();
    w.Pass();
    filled = true;
  }
  QPoint p;
  const char* want = nullptr;
  if (state.range(0) == 0) {
    p = w.EmptySeabed();
  } else if (state.range(0) == 1) {
    const auto& objects = w.window->MarksLines->Objects();
    if (objects.empty()) return state.SkipWithError("no marks shown");
    p = w.PixelOf(objects[objects.size() / 2]->SceneObject->absolutePosition());
  } else {
    if (!w.window->Tracks->BoatTrackLine()) return state.SkipWithError("no track lines");
    const sg::Lines& l = *w.window->Tracks->BoatTrackLine();
    p = w.PixelOf(l.localToAbsolute(l.nodes[1000]));
    want = "BoatTrackLine";
  }
  sg::SceneObject* first = w.Pick(p);
  const bool expected = state.range(0) == 0 ? World::IsSeabed(first) : first && (!want || first->name == want);
  if (!expected)
    return state.SkipWithError(("picked " + (first ? first->name.toStdString() : std::string("nothing"))).c_str());
  state.counters["marks"] = double(w.window->MarksLines->Objects().size());
  for (auto _ : state) benchmark::DoNotOptimize(w.Pick(p));
}

BENCHMARK(BM_TerrainRayCast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CursorReadout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectPickEmptyScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectPick)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  sg::setDefaultGLFormat();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete gWorld;
  return 0;
}
