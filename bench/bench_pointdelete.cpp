// The point editor deleting 20,000 of 500,000 depth points with their cells in
// one transaction, beside the same 20,000 bare cell deletes of the database
// module. The 500,000 cells are seeded once, in one transaction through one
// prepared insert per table; each pass puts its 20,000 back untimed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "cellkey/Tessdex.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "mapedit/PointEdit.h"
#include "platform/testsupport/TempPrefix.h"
#include "store/BitmapHDS.h"
#include "store/FbEnvironment.h"
#include "store/PeanoDataBase.h"
#include "store/Q7TDataModule.h"

namespace {

using namespace hx;

constexpr int kGrid = 1024, kPoints = 500000, kDeleted = 20000;

struct Cell {
  std::string table;
  int32_t pcode;
};

struct Fixture {
  Fixture() {
    static int argc = 1;
    static char name[] = "bench_pointdelete";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    std::string error;
    if (!fb::PrepareFirebird(&error)) Fail("Firebird: " + error);
    ResetRecords();
    ConfigRecord.DataPath = prefix.path();
    HalvorixRecord.HeightScale = 1;
    PeanoDataBase = std::make_unique<TPeanoDataBase>(9);
    SetSuiteCellRange();
    const std::string dbPath = prefix.path() + "/bathymetry.fdb";
    {
      fb::Attachment att;
      att.SetPath(dbPath);
      if (fb::Result r = att.Create(); !r) Fail(r.error);
    }
    dm.SetDatabaseName(dbPath);
    // Both sides commit once a pass; without forced writes the passes compare
    // the statements' own work, not disk syncs. Switched off before the
    // module attaches: an attachment keeps the write mode it attached with.
    dm.SetForcedWrites(false);
    if (!dm.LastError.empty()) Fail("forced writes: " + dm.LastError);
    if (!dm.Connect("")) Fail(dm.LastError);
    dm.SetTableLetter("Y");
    int forced = -1;
    if (fb::Result r = dm.Bathydatabase.ForcedWrites(forced); !r) Fail(r.error);
    if (forced != 0) Fail("the module's attachment still has forced writes on");
    hds = std::make_unique<TKVTBitmapHDS>(kGrid);
    hds->DataModule = &dm;
    // Large enough raster cells that 500,000 distinct database cells fit.
    hds->CellSize = 60;
    hds->SetRasterOrigin(63.0, 8.0);
    MakePoints();
    Seed();
  }

  [[noreturn]] static void Fail(const std::string& why) {
    std::fprintf(stderr, "bench_pointdelete: %s\n", why.c_str());
    std::exit(1);
  }

  // 500,000 points, one to a database cell, all at the head of the list as
  // points loaded from the database are.
  void MakePoints() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> cell(-kGrid / 2.0f, kGrid / 2.0f);
    std::set<std::pair<std::string, int32_t>> seen;
    auto list = hds->DepthPoints.Lock();
    for (int tries = 0; int(points.size()) < kPoints; ++tries) {
      if (tries > 8 * kPoints) Fail("too few distinct cells in the raster");
      double mx, my, ex, ey;
      hds->CellToMerc(cell(rng), cell(rng), mx, my);
      const float fx = float(mx), fy = float(my);
      MercToEqualArea(ex, ey, fx, fy);
      Cell c;
      if (!PositionToDepthCell(ex, ey, c.pcode, c.table) || !seen.insert({c.table, c.pcode}).second) continue;
      const float depth = -float(5 + points.size() % 200);
      list->push_back({fx, fy, depth});
      points.push_back({fx, fy, depth, 0, 0});
      cells.push_back(c);
    }
    hds->DatabaseCells = kPoints;
  }

  // Inserts cells [from, to) in one transaction, one prepared insert a table.
  void InsertCells(size_t from, size_t to) {
    std::map<std::string, std::vector<size_t>> byTable;
    for (size_t i = from; i < to; ++i) byTable[cells[i].table].push_back(i);
    // In key order the primary key's pages fill one after another; in random
    // order every insert evicts a page from the engine's small cache.
    for (auto& [table, rows] : byTable)
      std::sort(rows.begin(), rows.end(), [&](size_t a, size_t b) { return cells[a].pcode < cells[b].pcode; });
    fb::Transaction t(dm.Bathydatabase);
    if (fb::Result r = t.Start(); !r) Fail(r.error);
    for (auto& [table, rows] : byTable) {
      if (!tablesMade.count(table)) {
        t.Commit();
        if (!dm.EnsureDepthTable(table)) Fail(dm.LastError);
        tablesMade.insert(table);
        if (fb::Result r = t.Start(); !r) Fail(r.error);
      }
      fb::Statement insert(t);
      if (fb::Result r = insert.Prepare("INSERT INTO " + table + " (PCODE, DEPTH, ICOUNT) VALUES (?, ?, 1)"); !r)
        Fail(r.error);
      for (size_t i : rows)
        if (fb::Result r = insert.Execute({fb::Value::Int32(cells[i].pcode), fb::Value::Int32(int(-points[i].depth))});
            !r)
          Fail(r.error);
    }
    if (fb::Result r = t.Commit(); !r) Fail(r.error);
  }

  void Seed() { InsertCells(0, cells.size()); }

  // Puts the first kDeleted points back at the head of the list and their
  // cells back in the database.
  void Restore() {
    {
      auto list = hds->DepthPoints.Lock();
      for (int i = kDeleted - 1; i >= 0; --i) list->push_front({points[size_t(i)].x, points[size_t(i)].y, points[size_t(i)].depth});
      list.Changed();
    }
    hds->DatabaseCells += kDeleted;
    InsertCells(0, kDeleted);
  }

  testing::TempPrefix prefix;
  TQ7TDataModule dm;
  std::unique_ptr<TKVTBitmapHDS> hds;
  std::vector<TPickedPoint> points;
  std::vector<Cell> cells;
  std::set<std::string> tablesMade;
};

Fixture& TheFixture() {
  static Fixture f;
  return f;
}

// Select the 20,000, answer "Are you sure?" with OK, delete.
void BM_EditorDeletes20kOf500k(benchmark::State& state) {
  Fixture& f = TheFixture();
  testing::ScriptedPrompts prompts;
  ScopedPrompts use(prompts);
  for (auto _ : state) {
    state.PauseTiming();
    TdlgPointEdit editor;
    editor.SetHeightSource(f.hds.get());
    editor.SetPointList(1);
    for (int i = 0; i < kDeleted; ++i) editor.AddSelected(f.points[size_t(i)]);
    editor.LoadPoints(1);
    editor.lvPoints->selectAll();
    prompts.answers.push_back(PromptAnswer::Ok);
    HalvorixRecord.PointsReloaded = 0;
    state.ResumeTiming();

    editor.btnDeleteClick();

    state.PauseTiming();
    if (!prompts.messages.empty() || editor.ValueList->rows.size() != 0) Fixture::Fail("the editor's delete failed");
    f.Restore();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EditorDeletes20kOf500k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The database work alone: 20,000 module deletes in one transaction.
void BM_BareModuleDeletes20k(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    fb::Transaction& t = f.dm.UpdateTransaction;
    if (fb::Result r = t.Start(); !r) Fixture::Fail(r.error);
    for (int i = 0; i < kDeleted; ++i)
      if (!f.dm.DeleteDepthCell(f.cells[size_t(i)].pcode, f.cells[size_t(i)].table, false)) Fixture::Fail(f.dm.LastError);
    if (fb::Result r = t.Commit(); !r) Fixture::Fail(r.error);
    state.PauseTiming();
    f.InsertCells(0, kDeleted);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BareModuleDeletes20k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
