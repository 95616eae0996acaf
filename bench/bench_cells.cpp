// Cell updates through the UPDATE2_ procedures and range reads of a cell
// table, on the embedded engine in a temporary prefix.
#include <benchmark/benchmark.h>
#include <firebird/Interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cellkey/Tessdex.h"
#include "platform/testsupport/TempPrefix.h"
#include "store/CellRangeReader.h"
#include "store/FbClient.h"
#include "store/FbEnvironment.h"
#include "store/PeanoDataBase.h"
#include "store/Q7TDataModule.h"

namespace {

constexpr int kLevel = 9;
constexpr int64_t kUpdateTable = 7;
constexpr int64_t kReadTable = 8;
constexpr int kReadCells = 1000000;
constexpr int kReadStep = 4096;  // codes between two filled cells: 1,000,000 cells over all 2^32 codes

// One database for the whole run.
struct Db {
  hx::testing::TempPrefix prefix;
  std::string path;
  std::unique_ptr<hx::TQ7TDataModule> dm;

  Db() {
    std::string error;
    if (!hx::fb::PrepareFirebird(&error)) {
      std::fprintf(stderr, "Firebird root: %s\n", error.c_str());
      std::exit(1);
    }
    path = prefix.path() + "/bathymetry.fdb";
    {
      hx::fb::Attachment att;
      att.SetPath(path);
      hx::fb::Result r = att.Create();
      if (!r) {
        std::fprintf(stderr, "create: %s\n", r.error.c_str());
        std::exit(1);
      }
    }
    dm = std::make_unique<hx::TQ7TDataModule>();
    dm->SetDatabaseName(path);
    if (!dm->Connect("")) {
      std::fprintf(stderr, "connect: %s\n", dm->LastError.c_str());
      std::exit(1);
    }
    hx::SetSuiteCellRange();
    FillReadTable();
  }

  // 1,000,000 cells made inside the server, spread over the whole code range
  // (half of them negative).
  void FillReadTable() {
    hx::TPeanoDataBase p(kLevel);
    const std::string table = p.DepthTableName(kReadTable);
    if (!dm->EnsureDepthTable(table)) {
      std::fprintf(stderr, "table: %s\n", dm->LastError.c_str());
      std::exit(1);
    }
    hx::fb::Transaction t(dm->Bathydatabase);
    hx::fb::Result r = t.Execute(
        "execute block as declare i integer = 0; begin while (i < " + std::to_string(kReadCells) +
        ") do begin insert into " + table + " (PCODE, DEPTH, ICOUNT) values (-2147483648 + :i * " +
        std::to_string(kReadStep) + ", mod(:i, 3000), 1); i = i + 1; end end");
    if (r) r = t.Commit();
    if (!r) {
      std::fprintf(stderr, "fill: %s\n", r.error.c_str());
      std::exit(1);
    }
  }
};

Db& TheDb() {
  static Db db;
  return db;
}

// 100,000 soundings into 10,000 cells of one table, one transaction per
// 1,000 updates, through UpdateDepthCell as the logging service calls it.
void BM_DepthCellUpdates(benchmark::State& state) {
  Db& db = TheDb();
  hx::TPeanoDataBase p(kLevel);
  const std::string table = p.DepthTableName(kUpdateTable);
  if (!db.dm->EnsureDepthTable(table)) {
    state.SkipWithError(db.dm->LastError.c_str());
    return;
  }
  constexpr int kSoundings = 100000;
  constexpr int kCells = 10000;
  constexpr int kPerTransaction = 1000;
  int64_t done = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSoundings; ++i) {
      const int32_t pcode = int32_t(uint32_t(i % kCells) * 7919u);  // spread, some negative
      const bool commit = (i + 1) % kPerTransaction == 0;
      if (!db.dm->UpdateDepthCell(table, pcode, 200 + (i % 11), 1, false)) {
        state.SkipWithError(db.dm->LastError.c_str());
        return;
      }
      if (commit) db.dm->CommitAll();
    }
    db.dm->CommitAll();
    done += kSoundings;
  }
  state.SetItemsProcessed(done);
}
BENCHMARK(BM_DepthCellUpdates)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same load for roughness/hardness cells.
void BM_RHCellUpdates(benchmark::State& state) {
  Db& db = TheDb();
  hx::TPeanoDataBase p(kLevel);
  const std::string table = p.RoughTableName(kUpdateTable);
  if (!db.dm->EnsureRHTable(table)) {
    state.SkipWithError(db.dm->LastError.c_str());
    return;
  }
  constexpr int kSoundings = 100000;
  constexpr int kCells = 10000;
  int64_t done = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSoundings; ++i) {
      const int32_t pcode = int32_t(uint32_t(i % kCells) * 7919u);
      if (!db.dm->UpdateRHCell(table, pcode, 20 + i % 5, 30 + i % 7, 1, 0, 0, false)) {
        state.SkipWithError(db.dm->LastError.c_str());
        return;
      }
      if ((i + 1) % 1000 == 0) db.dm->CommitAll();
    }
    db.dm->CommitAll();
    done += kSoundings;
  }
  state.SetItemsProcessed(done);
}
BENCHMARK(BM_RHCellUpdates)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Reads the 1,000,000-cell table through the select texts of BuildSelects,
// in 2^arg ranges of equal size, as the height source does (row code back
// to a cell centre).
void BM_RangeReads(benchmark::State& state) {
  Db& db = TheDb();
  hx::TPeanoDataBase p(kLevel);
  const int rangesLog2 = int(state.range(0));
  const uint64_t tableKey = uint64_t(kReadTable) << (64 - kLevel);
  const uint64_t codeBitsLow = 32 - kLevel;  // lowest bit of the code
  const uint64_t fill = ((uint64_t(1) << (32 - rangesLog2)) - 1) << codeBitsLow;
  int64_t cells = 0;
  double sink = 0;
  for (auto _ : state) {
    for (uint64_t r = 0; r < (uint64_t(1) << rangesLog2); ++r) {
      const uint64_t key = tableKey | (r << (codeBitsLow + 32 - rangesLog2));
      const std::string sql = p.BuildSelects(key, fill);
      hx::fb::Result res = db.dm->HDBathyQuery.Prepare(sql);
      if (res) res = db.dm->HDBathyQuery.Query({}, [&](const hx::fb::Row& row) {
        double x = 0, y = 0;
        p.CellCentre(row[0].AsInt(), x, y);
        sink += x + y + double(row[1].AsInt());
        ++cells;
        return true;
      });
      if (!res) {
        state.SkipWithError(res.error.c_str());
        return;
      }
    }
    db.dm->HDBathyTrans.Commit();
  }
  benchmark::DoNotOptimize(sink);
  if (cells != int64_t(state.iterations()) * kReadCells) state.SkipWithError("not every cell was read");
  state.SetItemsProcessed(cells);
}
BENCHMARK(BM_RangeReads)->Arg(0)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The whole code range of the same table through the parallel range reader,
// arg readers, each on its own attachment (made before the timing starts).
void BM_RangeReadsParallel(benchmark::State& state) {
  Db& db = TheDb();
  hx::TPeanoDataBase p(kLevel);
  hx::TCellRangeReader reader(db.path, {}, int(state.range(0)));
  const std::string table = p.DepthTableName(kReadTable);
  int64_t cells = 0;
  double sink = 0;
  const auto onCell = [&](int32_t pcode, int16_t depth, int16_t) {
    double x = 0, y = 0;
    p.CellCentre(pcode, x, y);
    sink += x + y + double(depth);
    ++cells;
  };
  if (!reader.ReadDepthCells(table, 0, 1023, [](int32_t, int16_t, int16_t) {})) {  // connects every reader
    state.SkipWithError(reader.LastError.c_str());
    return;
  }
  for (auto _ : state) {
    if (!reader.ReadDepthCells(table, INT32_MIN, INT32_MAX, onCell)) {
      state.SkipWithError(reader.LastError.c_str());
      return;
    }
  }
  benchmark::DoNotOptimize(sink);
  if (cells != int64_t(state.iterations()) * kReadCells) state.SkipWithError("not every cell was read");
  state.SetItemsProcessed(cells);
}
BENCHMARK(BM_RangeReadsParallel)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same whole-table read as a bare fetch loop of the client API, without
// this project's layer: the engine's own limit on one connection.
void BM_RangeReadsBareApi(benchmark::State& state) {
  Db& db = TheDb();
  hx::TPeanoDataBase p(kLevel);
  const std::string sql = p.BuildSelects(uint64_t(kReadTable) << (64 - kLevel), (uint64_t(1) << (64 - kLevel)) - 1);
  Firebird::IMaster* master = Firebird::fb_get_master_interface();
  Firebird::ThrowStatusWrapper st(master->getStatus());
  int64_t cells = 0;
  try {
    for (auto _ : state) {
      if (!db.dm->HDBathyTrans.Start()) {
        state.SkipWithError("no transaction");
        return;
      }
      Firebird::ITransaction* tra = db.dm->HDBathyTrans.Handle();
      Firebird::IStatement* stmt = db.dm->Bathydatabase.Handle()->prepare(&st, tra, 0, sql.c_str(), 3, 0);
      Firebird::IMessageMetadata* meta = stmt->getOutputMetadata(&st);
      std::vector<unsigned char> buf(meta->getMessageLength(&st));
      Firebird::IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
      while (rs->fetchNext(&st, buf.data()) == Firebird::IStatus::RESULT_OK) ++cells;
      rs->close(&st);
      meta->release();
      stmt->free(&st);
      db.dm->HDBathyTrans.Commit();
    }
  } catch (const Firebird::FbException&) {
    state.SkipWithError("fetch failed");
    return;
  }
  st.dispose();
  state.SetItemsProcessed(cells);
}
BENCHMARK(BM_RangeReadsBareApi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
