// Lines of the scene and the seabed cross-section.
//
// ShowAllLines of 2000 lines with 20000 nodes draped over the terrain
// (target 1 s) beside reading the same node rows alone through the same
// statement. TXsection.Rebuild at 1280 pixels (target 2 ms) beside as many
// InterpolatedHeight calls as it takes samples.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>

#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "platform/testsupport/TempPrefix.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scene/Xsection.h"
#include "scenegraph/Scene.h"
#include "store/BitmapHDS.h"
#include "store/DatabaseTemplate.h"
#include "store/FbEnvironment.h"
#include "store/Q7TDataModule.h"

namespace {

// Times draping stored lines over terrain against fetching their node rows alone, and rebuilding a
// cross-section against bare height lookups. The line benchmarks share one database and raster,
// made on first use, and each refills the global mark table from the database before its timed
// loop. The section benchmarks build a new fixture per call, which resets the global records and
// sets another height scale. The line benchmarks are registered first and so by default run before
// that, with the records the database setup left.
constexpr int kLines = 2000;
constexpr int kNodesPerLine = 10;

// The platform variable must be set before the QApplication is built, since Qt picks its platform
// plugin then. The object is never deleted, and argc and argv are static because Qt keeps
// references to them.
QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_marks";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Heights fall from -200 to -599 and then jump back, giving a sawtooth slope. Cell (100, 0) gets
// -200 - 700 % 400 = -500. The window starts at 0, so window coordinates equal raster indices.
void SlopedRaster(hx::TKVTBitmapHDS& hds) {
  const int n = hds.GridSize();
  hds.WindowLeft = hds.WindowBottom = 0;
  hds.WindowRight = hds.WindowTop = n - 1;
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < n; ++y) hds.Heights(x, y) = int16_t(-200 - (x * 7 + y * 3) % 400);
}

// A database of 2000 lines of 10 nodes each, made once, and the mark table.
struct LinesDb {
  // Declared first and so destroyed last, after the data module that has its database in this
  // folder.
  hx::testing::TempPrefix prefix;
  hx::TQ7TDataModule dm;
  hx::TKVTBitmapHDS hds{512};
  // Stays false if any setup step returns early; the benchmarks then skip with an error.
  bool ok = false;
  LinesDb() {
    hx::ResetRecords();
    hx::HalvorixRecord.HeightScale = 10;
    hx::HalvorixRecord.InshoreMode = 1;
    hx::HalvorixRecord.LineScale = 5;
    std::string error;
    const std::string path = prefix.path() + "/bathymetry.fdb";
    if (!hx::fb::PrepareFirebird(&error) || !hx::store::CreateEmptyDatabase(path, "", &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return;
    }
    dm.SetDatabaseName(path);
    if (!dm.Connect("")) return;
    hds.CellSize = 40;
    hds.SetRasterOrigin(60.0, 5.0);
    SlopedRaster(hds);
    // Rows made by the server in one statement: line i starts at cell
    // (20 + i mod 400, 20 + i div 5) and runs 10 nodes 4 cells apart.
    double lat0, lon0, lat1, lon1;
    // The difference between cells (0, 0) and (1, 1) gives the step per cell in whole
    // microdegrees. This one step, taken at the corner, serves for the whole raster, so the SQL
    // needs only integer arithmetic.
    hds.CellToLatLong(0, 0, lat0, lon0);
    hds.CellToLatLong(1, 1, lat1, lon1);
    const long dLat = std::lround((lat1 - lat0) * 1e6), dLon = std::lround((lon1 - lon0) * 1e6);
    const long la = std::lround(lat0 * 1e6), lo = std::lround(lon0 * 1e6);
    // One block spares a round trip for each of the 22,000 rows. Node j lies 3 * j cells along x
    // and j along y from its line's start, and the returned MLKEY ties it to that line. The last
    // line starts at (419, 419) and ends at (449, 429), inside the 512 raster.
    const std::string sql =
        "execute block as declare i int = 0; declare j int; declare k int; declare x int; declare y int; begin "
        "while (i < " + std::to_string(kLines) + ") do begin "
        "x = 20 + mod(i, 400); y = 20 + i / 5; "
        "insert into markline (MLType,MLDate,GRPID,LAT,LNG,HEIGHT,COLOUR,LOCKED,MLDESC) values "
        "(100, current_timestamp, 1, " + std::to_string(la) + " + :y * " + std::to_string(dLat) + ", " +
        std::to_string(lo) + " + :x * " + std::to_string(dLon) + ", 30, 255, 0, '') returning MLKEY into k; "
        "j = 1; while (j <= " + std::to_string(kNodesPerLine) + ") do begin "
        "insert into linenodes (LNFKEY,LNTYPE,LNLAT,LNLNG,DEPTH,TMP) values (:k, 1, " + std::to_string(la) +
        " + (:y + :j) * " + std::to_string(dLat) + ", " + std::to_string(lo) + " + (:x + 3 * :j) * " +
        std::to_string(dLon) + ", 30, 0); j = j + 1; end i = i + 1; end end";
    if (!dm.ExecuteSQL(sql)) return;
    ok = true;
  }
  void FillMarkTable() {
    int i = 1;
    dm.ExecuteSQL("select 1 from rdb$database");
    hx::fb::Transaction t(dm.Bathydatabase);
    hx::fb::RowSet rs;
    t.Execute("select MLKEY, LAT, LNG from markline order by MLKEY", {}, &rs);
    t.Commit();
    for (const auto& row : rs.rows) {
      // Entries start at index 1. The index has already moved on when the limit is tested, so the
      // loop stops after entry 2000 and the end marker goes into 2001.
      hx::TMarkRecord& e = hx::MarkTable[size_t(i++)];
      e = hx::TMarkRecord{};
      e.Key = row[0].AsInt();
      e.MarkType = hx::mtLine;
      e.Lat = row[1].AsInt() * 1e-6;
      e.Lon = row[2].AsInt() * 1e-6;
      e.Height = 30;
      e.GroupId = 1;
      e.Colour = 255;
      if (i > 2000) break;
    }
    if (i < hx::kMarkTableSize) hx::MarkTable[size_t(i)].MarkType = hx::mtEndOfTable;
  }
};

LinesDb& Db() {
  static LinesDb db;
  return db;
}

void BM_ShowAllLines2000(benchmark::State& state) {
  LinesDb& db = Db();
  if (!db.ok) return state.SkipWithError("no database");
  hx::sg::Scene scene;
  auto* terrain = scene.root().addNew<hx::scene::TGLTerrainRenderer>();
  terrain->setDirection({0, 1, 0});
  terrain->setUp({0, 0, 1});
  terrain->setScale({1, 1, 3});
  terrain->SetHeightDataSource(&db.hds);
  hx::scene::TMarksLines ml({}, nullptr, nullptr, &scene);
  ml.SetTerrainRenderer(terrain);
  ml.SetHeightSource(&db.hds);
  ml.SetDataModule(&db.dm);
  // The same factor as the terrain's z scale above.
  ml.SetVerticalScale(3);
  ml.SetCurrentPlot(-2);
  // Filled outside the loop, so reading the markline rows isn't timed.
  db.FillMarkTable();
  size_t nodes = 0;
  for (auto _ : state) {
    ml.ShowAllLines();
    nodes = ml.NodeCount();
  }
  state.counters["lines"] = double(ml.Objects().size());
  state.counters["nodes"] = double(nodes);
  ml.ClearLines();
}
BENCHMARK(BM_ShowAllLines2000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadLineNodeRowsAlone(benchmark::State& state) {
  LinesDb& db = Db();
  if (!db.ok) return state.SkipWithError("no database");
  db.FillMarkTable();
  size_t rows = 0;
  for (auto _ : state) {
    // Reset on each pass, so the counter reports the rows of one pass, not the sum of all three.
    rows = 0;
    db.dm.LineNodeTrans2.Start();
    // Prepared once per pass and then run 2000 times, once for each line's key, all within one
    // transaction.
    db.dm.LineNodeQuery2.Prepare(hx::TQ7TDataModule::kLineNodeQuery2Text);
    for (int i = 1; i <= kLines; ++i) {
      db.dm.LineNodeQuery2.Query({hx::fb::Value::Int32(hx::MarkTable[size_t(i)].Key)}, [&](const hx::fb::Row& r) {
        benchmark::DoNotOptimize(r["LNLAT"].AsInt());
        ++rows;
        return true;
      });
    }
    db.dm.LineNodeTrans2.Commit();
  }
  state.counters["nodes"] = double(rows);
}
BENCHMARK(BM_ReadLineNodeRowsAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

struct SectionFixture {
  // Declared before the section, which holds a plain pointer to it, so the raster is destroyed
  // after it.
  hx::TKVTBitmapHDS hds{512};
  std::unique_ptr<hx::scene::TXsection> xs;
  SectionFixture() {
    App();
    hx::ResetRecords();
    hx::HalvorixRecord.HeightScale = 1;
    hds.SetRasterOrigin(60.0, 5.0);
    SlopedRaster(hds);
    xs = std::make_unique<hx::scene::TXsection>();
    xs->resize(1280, 220);
    xs->HeightSource = &hds;
    xs->SetHeightScale(1);
    xs->SetShowNet(true);
  }
};

void BM_XsectionRebuild1280(benchmark::State& state) {
  SectionFixture f;
  // The boat 25600 units from the net in use: a section of 51200 units,
  // 1280 samples, one per pixel column.
  const float cells = float(state.range(0)) / 40.0f;
  // With the argument 25600 the two positions lie 25600 / 40 = 640 cells apart on the same row.
  for (auto _ : state) f.xs->SetPositions({100, 200}, {100 + cells, 200}, 90, -60);
  state.counters["samples"] = double(f.xs->SampleCount());
}
BENCHMARK(BM_XsectionRebuild1280)->Arg(25600)->Unit(benchmark::kMicrosecond);

void BM_InterpolatedHeightAsManySamples(benchmark::State& state) {
  SectionFixture f;
  // Called once, outside the timed loop, only to learn how many samples the section takes.
  f.xs->SetPositions({100, 200}, {100 + float(state.range(0)) / 40.0f, 200}, 90, -60);
  const int n = f.xs->SampleCount() + 1;
  for (auto _ : state) {
    // The lock is taken once per pass and held for all lookups, so its cost is spread over the
    // whole run of samples.
    hx::TReadGuard g(f.hds.Lock);
    float sum = 0;
    for (int k = 0; k < n; ++k) sum += f.hds.InterpolatedHeight(100.0f + k, 200.0f);
    // Using the sum keeps the compiler from dropping the lookups.
    benchmark::DoNotOptimize(sum);
  }
  state.counters["samples"] = double(n);
}
BENCHMARK(BM_InterpolatedHeightAsManySamples)->Arg(25600)->Unit(benchmark::kMicrosecond);

}  // namespace
