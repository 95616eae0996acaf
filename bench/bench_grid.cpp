// Gridding and the database stage of the terrain raster.
//
// GridDepth of 1,000,000 scattered soundings into a 512 raster and
// 4,000,000 into a 1024 raster, beside two outside gridders run on the same
// points and grid in the same run (GMT's nearneighbor and GDAL's gdal_grid
// with invdist; each reads its points from a file written before the timing,
// binary for GMT, CSV for GDAL). A tool that is not installed is skipped;
// scripts/install-bench-deps.sh installs both.
//
// The database stage of a build of 1,000,000 cells beside a bare
// single-attachment TCellRangeReader read of the same code ranges, alone and
// taken turn about (BM_DatabaseStageOverBareRead).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/ProcessTime.h"
#include "cellkey/Tessdex.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "platform/testsupport/TempPrefix.h"
#include "store/BitmapHDS.h"
#include "store/CellRangeReader.h"
#include "store/FbClient.h"
#include "store/FbEnvironment.h"
#include "store/Grid.h"
#include "store/PeanoDataBase.h"
#include "store/Q7TDataModule.h"

namespace {

constexpr double kCell = 20.0;  // metres

// count points over an n-cell square box with a smooth seabed.
hx::TDepthPoints Soundings(int count, int n) {
  std::mt19937 rng(12345);
  const double side = n * kCell;
  std::uniform_real_distribution<double> u(0.0, side);
  hx::TDepthPoints pts;
  for (int i = 0; i < count; ++i) {
    const double x = u(rng), y = u(rng);
    pts.push_back({float(x), float(y), float(-1000 - 300 * std::sin(x / 3000) * std::cos(y / 2000))});
  }
  return pts;
}

struct Case {
  int count, n;
};

const Case& CaseOf(const benchmark::State& s) {
  static const Case cases[] = {{1000000, 512}, {4000000, 1024}};
  return cases[s.range(0)];
}

void BM_GridDepth(benchmark::State& state) {
  const Case& c = CaseOf(state);
  const hx::TDepthPoints source = Soundings(c.count, c.n);
  const hx::TGridBounds box{0, c.n * kCell, 0, c.n * kCell};
  for (auto _ : state) {
    state.PauseTiming();
    hx::TDepthPoints pts = source;
    state.ResumeTiming();
    hx::TGridContext ctx;
    ctx.cellSize = int(kCell);
    ctx.databaseCells = c.count;  // all database cells (anchors)
    auto g = hx::GridDepth(pts, c.count, 2, hx::TCellRect{0, 0, c.n - 1, c.n - 1}, 2000.0, box, ctx);
    benchmark::DoNotOptimize(g->Cell(c.n / 2, c.n / 2));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * c.count);
  state.SetLabel(std::to_string(c.count) + " points into " + std::to_string(c.n));
}
BENCHMARK(BM_GridDepth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The points of a case as binary x, y, z doubles and as CSV, once per run.
struct PointFiles {
  hx::testing::TempPrefix dir;
  std::string bin[2], csv[2], vrt[2];
  PointFiles() {
    for (int k = 0; k < 2; ++k) {
      const Case c = k == 0 ? Case{1000000, 512} : Case{4000000, 1024};
      const hx::TDepthPoints pts = Soundings(c.count, c.n);
      bin[k] = dir.path() + "/pts" + std::to_string(k) + ".bin";
      csv[k] = dir.path() + "/pts" + std::to_string(k) + ".csv";
      vrt[k] = dir.path() + "/pts" + std::to_string(k) + ".vrt";
      std::ofstream b(bin[k], std::ios::binary);
      std::ofstream t(csv[k]);
      t << "x,y,z\n";
      char line[96];
      for (const auto& p : pts) {
        const double v[3] = {p.x, p.y, p.value};
        b.write(reinterpret_cast<const char*>(v), sizeof v);
        std::snprintf(line, sizeof line, "%.2f,%.2f,%.2f\n", v[0], v[1], v[2]);
        t << line;
      }
      std::ofstream(vrt[k]) << "<OGRVRTDataSource><OGRVRTLayer name=\"pts" << k << "\"><SrcDataSource>" << csv[k]
                            << "</SrcDataSource><GeometryType>wkbPoint</GeometryType>"
                               "<GeometryField encoding=\"PointFromColumns\" x=\"x\" y=\"y\" z=\"z\"/>"
                               "</OGRVRTLayer></OGRVRTDataSource>\n";
    }
  }
};

PointFiles& Files() {
  static PointFiles f;
  return f;
}

void RunTool(benchmark::State& state, const char* tool, const std::string& command) {
  if (!HaveTool(tool)) {
    state.SkipWithError((std::string(tool) + " is not installed").c_str());
    return;
  }
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      return;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * CaseOf(state).count);
}

// GMT nearneighbor: the same box and node count, a search radius of three
// cells, one sector.
void BM_GmtNearneighbor(benchmark::State& state) {
  const Case& c = CaseOf(state);
  PointFiles& f = Files();
  const std::string side = std::to_string(int(c.n * kCell));
  const std::string out = f.dir.path() + "/gmt.nc";
  RunTool(state, "gmt",
          // gmt leaves its "gmt.history" in the folder it runs in.
          "cd '" + f.dir.path() + "' && gmt nearneighbor " + f.bin[state.range(0)] + " -bi3d -R0/" + side + "/0/" + side + " -I" +
              std::to_string(c.n) + "+n/" + std::to_string(c.n) + "+n -S" + std::to_string(int(3 * kCell)) +
              " -N1 -G" + out + " 2>/dev/null");
}
BENCHMARK(BM_GmtNearneighbor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// GDAL gdal_grid with inverse distance to a power, the same search radius.
void BM_GdalGridInvdist(benchmark::State& state) {
  const Case& c = CaseOf(state);
  PointFiles& f = Files();
  const std::string side = std::to_string(int(c.n * kCell));
  const std::string r = std::to_string(int(3 * kCell));
  const std::string out = f.dir.path() + "/gdal.tif";
  RunTool(state, "gdal_grid",
          "gdal_grid -q -a invdist:power=2:smoothing=0:radius1=" + r + ":radius2=" + r +
              ":max_points=12:min_points=1 -txe 0 " + side + " -tye 0 " + side + " -outsize " + std::to_string(c.n) +
              " " + std::to_string(c.n) + " -ot Float32 -of GTiff -l pts" + std::to_string(state.range(0)) + " " +
              f.vrt[state.range(0)] + " " + out + " >/dev/null 2>&1");
}
BENCHMARK(BM_GdalGridInvdist)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---- the database stage -------------------------------------------------------

constexpr int kLevel = 9;

// 1,000,000 cells: one aligned block of 2^20 row codes, a square of
// 1024 x 1024 cells near the equator.
struct CellDb {
  hx::testing::TempPrefix prefix;
  std::string path;
  std::unique_ptr<hx::TQ7TDataModule> dm;
  double west = 0, east = 0, south = 0, north = 0;
  std::string table;
  int32_t lo = 0;

  CellDb() {
    std::string error;
    if (!hx::fb::PrepareFirebird(&error)) {
      std::fprintf(stderr, "Firebird root: %s\n", error.c_str());
      std::exit(1);
    }
    path = prefix.path() + "/bathymetry.fdb";
    {
      hx::fb::Attachment att;
      att.SetPath(path);
      if (!att.Create()) std::exit(1);
    }
    dm = std::make_unique<hx::TQ7TDataModule>();
    dm->SetDatabaseName(path);
    if (!dm->Connect("")) std::exit(1);
    dm->SetTableLetter("Y");
    hx::SetSuiteCellRange();
    hx::PeanoDataBase = std::make_unique<hx::TPeanoDataBase>(kLevel);
    hx::HalvorixRecord.HeightScale = 1;

    // The block around 0.1 N, 10.1 E.
    double x, y;
    hx::LatLongToEqualArea(x, y, 0.1, 10.1);
    hx::TPeanoDataBase p(kLevel);
    const int32_t pcode = p.PositionToDepthCell(x, y, table);
    lo = int32_t(uint32_t(pcode) & ~uint32_t(0xFFFFF));
    const uint64_t key = p.CellKey(lo);
    double llx, lly, urx, ury;
    pn2polar_lowleft(key, &llx, &lly, hx::CellKeyBits(kLevel) - 20);
    pn2polar_topright(key, &urx, &ury, hx::CellKeyBits(kLevel) - 20);
    // A box a little larger than the block, so that every cell is taken.
    hx::EqualAreaToLatLong(south, west, llx - 50, lly - 50);
    hx::EqualAreaToLatLong(north, east, urx + 50, ury + 50);
    if (!dm->EnsureDepthTable(table)) std::exit(1);
    hx::fb::Transaction t(dm->Bathydatabase);
    hx::fb::Result r = t.Execute("execute block as declare i integer = 0; begin while (i < 1048576) do begin "
                                 "insert into " + table + " (PCODE, DEPTH, ICOUNT) values (" + std::to_string(lo) +
                                 " + :i, mod(:i, 3000), 1); i = i + 1; end end");
    if (r) r = t.Commit();
    if (!r) {
      std::fprintf(stderr, "fill: %s\n", r.error.c_str());
      std::exit(1);
    }
  }
};

CellDb& TheCellDb() {
  static CellDb db;
  return db;
}

void BM_BuildDatabaseStage(benchmark::State& state) {
  CellDb& db = TheCellDb();
  hx::TKVTBitmapHDS hds(512);
  hds.DataModule = db.dm.get();
  hds.CellSize = 20;
  hds.ReadDatabase(db.west, db.east, db.south, db.north);  // attachments made before the timing
  int64_t cells = 0;
  for (auto _ : state) {
    hds.ReadDatabase(db.west, db.east, db.south, db.north);
    cells += hds.DatabaseCells;
  }
  if (hds.DatabaseCells != 1048576) state.SkipWithError(("took " + std::to_string(hds.DatabaseCells)).c_str());
  state.SetItemsProcessed(cells);
}
BENCHMARK(BM_BuildDatabaseStage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The cover's code ranges of the 1,000,000-cell box, in the order the
// build reads them.
std::vector<std::pair<int32_t, int32_t>> CoverRanges(const CellDb& db) {
  double x1, y1, x2, y2;
  hx::LatLongToEqualArea(x1, y1, db.south, db.west);
  hx::LatLongToEqualArea(x2, y2, db.north, db.east);
  const hx::TCellCover cover = hx::Coverage(x1, y1, x2, y2);
  hx::TPeanoDataBase p(kLevel);
  std::vector<uint64_t> keys;
  for (uint64_t k : {cover.k11, cover.k12, cover.k21, cover.k22})
    if (std::find(keys.begin(), keys.end(), k & cover.mask) == keys.end()) keys.push_back(k & cover.mask);
  std::vector<std::pair<int32_t, int32_t>> ranges;
  for (uint64_t k : keys) {
    const int32_t a = p.SplitKey(k);
    const int32_t b = int32_t(uint32_t((k | ~cover.mask) >> (32 - kLevel)));
    if (a <= b) ranges.push_back({a, b});
    else ranges.insert(ranges.end(), {{a, INT32_MAX}, {INT32_MIN, b}});
  }
  return ranges;
}

// The same ranges through a bare reader on one attachment (the calling
// thread's own) with an empty callback: the engine's fetch alone.
int64_t BareSingleRead(hx::TCellRangeReader& reader, const CellDb& db,
                       const std::vector<std::pair<int32_t, int32_t>>& ranges) {
  int64_t cells = 0;
  for (auto [a, b] : ranges)
    if (!reader.ReadDepthCells(db.table, a, b, [&](int32_t, int16_t, int16_t) { ++cells; })) return -1;
  return cells;
}

void BM_BareRangeRead(benchmark::State& state) {
  CellDb& db = TheCellDb();
  const auto ranges = CoverRanges(db);
  hx::TCellRangeReader reader(db.path, db.dm->Bathydatabase.Options(), 1);
  BareSingleRead(reader, db, {{0, 0}});  // attach first
  int64_t cells = 0;
  for (auto _ : state) cells += BareSingleRead(reader, db, ranges);
  state.SetItemsProcessed(cells);
}
BENCHMARK(BM_BareRangeRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);


// The database stage of a build (the default attachments side by side), the
// same stage on one attachment, and the bare single-attachment read, taken
// turn about in one loop so that all three meet the same load. Wall time:
// the stage spreads its work over threads, so process CPU time would add
// the threads up and hide exactly what is measured; the turns make a busy
// machine slow all three alike. "ratio" is the stage's median over the bare
// read's (the target is at most 0.5); the "cpu_" counters are process CPU
// time, for seeing how much of the machine the run got.
void BM_DatabaseStageOverBareRead(benchmark::State& state) {
  CellDb& db = TheCellDb();
  const auto ranges = CoverRanges(db);
  hx::TKVTBitmapHDS parallel(512), single(512);
  for (hx::TKVTBitmapHDS* hds : {&parallel, &single}) {
    hds->DataModule = db.dm.get();
    hds->CellSize = 20;
  }
  single.DatabaseReaders = 1;
  hx::TCellRangeReader bare(db.path, db.dm->Bathydatabase.Options(), 1);
  // Attachments and pool threads made before the timing.
  parallel.ReadDatabase(db.west, db.east, db.south, db.north);
  single.ReadDatabase(db.west, db.east, db.south, db.north);
  BareSingleRead(bare, db, {{0, 0}});
  std::vector<double> ms[3], cpu[3];
  using Clock = std::chrono::steady_clock;
  auto timed = [&](int k, const std::function<void()>& f) {
    const double c0 = hx::bench::ProcessSeconds();
    const auto t0 = Clock::now();
    f();
    ms[k].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    cpu[k].push_back((hx::bench::ProcessSeconds() - c0) * 1e3);
  };
  int64_t bareCells = 0;
  for (auto _ : state) {
    timed(0, [&] { parallel.ReadDatabase(db.west, db.east, db.south, db.north); });
    timed(1, [&] { single.ReadDatabase(db.west, db.east, db.south, db.north); });
    timed(2, [&] { bareCells = BareSingleRead(bare, db, ranges); });
  }
  if (parallel.DatabaseCells != 1048576 || single.DatabaseCells != 1048576 || bareCells != 1048576)
    state.SkipWithError("not every cell was read");
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  const double stage = median(ms[0]), one = median(ms[1]), plain = median(ms[2]);
  state.counters["stage_ms"] = stage;
  state.counters["stage_1att_ms"] = one;
  state.counters["bare_1att_ms"] = plain;
  state.counters["ratio"] = plain > 0 ? stage / plain : 0;
  state.counters["cpu_stage_ms"] = median(cpu[0]);
  state.counters["cpu_bare_ms"] = median(cpu[2]);
}
BENCHMARK(BM_DatabaseStageOverBareRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
