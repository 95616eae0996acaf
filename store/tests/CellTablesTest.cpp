/*
 * Tests how TQ7TDataModule folds depth and roughness/hardness samples into cell tables through one
 * database procedure per table. The fixture changes cells through dm and checks them through
 * reader, a second connection that sees only committed work, so the commit flag at the end of an
 * update call matters. Two case lists check averaging, outliers, modes and count limits; other
 * tests cover creation on first use, refusals, open batches, deletion and parallel writers. The
 * two-process test starts this program again with only CellWriterProcess selected and passes the
 * job in environment variables.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "store/CellProcedures.h"
#include "store/Q7TDataModule.h"
#include "store/tests/DbTestSupport.h"

namespace hx::testing {
namespace {

struct Cell {
  int depth = 0;
  int count = 0;
  bool operator==(const Cell& o) const { return depth == o.depth && count == o.count; }
};
// Lets a failed EXPECT_EQ print the cell as (depth, count) instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Cell& c) { return os << "(" << c.depth << ", " << c.count << ")"; }

struct RHCell {
  int rough = 0;
  int hard = 0;
  int count = 0;
  bool operator==(const RHCell& o) const { return rough == o.rough && hard == o.hard && count == o.count; }
};
std::ostream& operator<<(std::ostream& os, const RHCell& c) {
  return os << "(" << c.rough << ", " << c.hard << ", " << c.count << ")";
}

class CellTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    {
      // The scope ends the creating attachment before dm and reader connect.
      fb::Attachment att;
      CreateDb(att, dbPath);
    }
    dm.SetUi(&ui);
    dm.SetDatabaseName(dbPath);
    ASSERT_TRUE(dm.Connect("")) << dm.LastError;
    reader.SetPath(dbPath);
    ASSERT_TRUE(reader.Connect());
  }

  // An empty optional means that there is no row, which is not the same as a row of zeros; the
  // deletion tests rely on the difference.
  std::optional<Cell> DepthOf(const std::string& table, int32_t pcode) {
    auto rows = Select(reader, "select DEPTH, ICOUNT from " + table + " where PCODE = ?P0", {fb::Value::Int32(pcode)});
    if (rows.empty()) return std::nullopt;
    return Cell{rows[0][0].AsInt(), rows[0][1].AsInt()};
  }
  std::optional<RHCell> RHOf(const std::string& table, int32_t pcode) {
    auto rows =
        Select(reader, "select ROUGH, HARD, ICOUNT from " + table + " where PCODE = ?P0", {fb::Value::Int32(pcode)});
    if (rows.empty()) return std::nullopt;
    return RHCell{rows[0][0].AsInt(), rows[0][1].AsInt(), rows[0][2].AsInt()};
  }
  int64_t RowCount(const std::string& table) {
    return Select(reader, "select count(*) from " + table)[0][0].AsInt64();
  }

  RecordingUi ui;
  TQ7TDataModule dm;
  fb::Attachment reader;
};

// The averaging of the depth procedure: a cell as it was (or none), one
// sample, the update mode, and the cell as it must be afterwards.
struct DepthCase {
  const char* what;
  // Picks the table family and with it the outlier threshold.
  bool inshore;
  std::optional<Cell> before;
  // A negative count asks for the cell to be replaced, with the absolute value as the new count.
  // Mode 0 averages, 1 overwrites and 2 keeps what is there.
  int depth, count, mode;
  Cell after;
};

TEST_F(CellTest, DepthAveraging) {
  // At count 2 a sample may differ by 30 (Deepsea) or 100 (Inshore) and still be averaged: 130
  // gives (100 * 2 + 130) / 3 = 110, while 131 leaves 100 and only raises the count to 3. Count
  // 32767 marks a fixed cell, which averaging and a negative count leave alone but overwrite mode
  // replaces. Averaging therefore stops at 32766, so that it cannot fix a cell by accident.
  const DepthCase cases[] = {
      {"first sample inserts", false, std::nullopt, 104, 1, 0, {104, 1}},
      {"first sample with a negative count", false, std::nullopt, 104, -10, 0, {104, 10}},
      {"first sample under keep-existing", false, std::nullopt, 104, 3, 2, {104, 3}},
      {"mean 404/4", false, Cell{100, 3}, 104, 1, 0, {101, 4}},
      {"mean 508/5 truncated", false, Cell{100, 3}, 104, 2, 0, {101, 5}},
      {"negative depths truncate toward zero", false, Cell{-20, 1}, -21, 1, 0, {-20, 2}},
      {"count 1 averages any sample", false, Cell{100, 1}, 200, 1, 0, {150, 2}},
      {"Deepsea outlier kept out, counted", false, Cell{100, 2}, 131, 1, 0, {100, 3}},
      {"Deepsea at the threshold", false, Cell{100, 2}, 130, 1, 0, {110, 3}},
      {"Inshore outlier kept out, counted", true, Cell{100, 2}, 201, 1, 0, {100, 3}},
      {"Inshore at the threshold", true, Cell{100, 2}, 200, 1, 0, {133, 3}},
      {"Inshore takes what Deepsea rejects", true, Cell{100, 2}, 160, 1, 0, {120, 3}},
      {"negative count replaces", false, Cell{100, 3}, 50, -10, 0, {50, 10}},
      {"overwrite mode replaces with count 1", false, Cell{100, 3}, 50, 5, 1, {50, 1}},
      {"keep-existing mode changes nothing", false, Cell{100, 3}, 50, 5, 2, {100, 3}},
      {"fixed cell under averaging", false, Cell{100, 32767}, 50, 1, 0, {100, 32767}},
      {"fixed cell under overwrite", false, Cell{100, 32767}, 50, 1, 1, {50, 1}},
      {"fixed cell under keep-existing", false, Cell{100, 32767}, 50, 1, 2, {100, 32767}},
      {"fixed cell replaced by a negative count", false, Cell{100, 32767}, 50, -4, 0, {100, 32767}},
      {"count saturates at 32766", false, Cell{100, 32766}, 100, 5, 0, {100, 32766}},
      {"count reaching 32767 saturates", false, Cell{100, 32760}, 100, 7, 0, {100, 32766}},
      {"zero count on an empty cell", false, Cell{100, 0}, 50, 0, 0, {100, 0}},
      {"zero count leaves the mean", false, Cell{100, 3}, 50, 0, 0, {100, 3}},
      {"stored negative count is taken positive", false, Cell{100, -3}, 104, 1, 0, {101, 4}},
  };
  // Each case gets the next code, from -4 through 0 to 19, so no case meets the cell of another.
  int32_t pcode = -5;  // negative codes too
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string table = c.inshore ? "BATHI3" : "BATHY3";
    // Set before the table is made, because the procedure gets its threshold at that point.
    dm.TableLetter = c.inshore ? "I" : "Y";
    ASSERT_TRUE(dm.EnsureDepthTable(table)) << dm.LastError;
    ++pcode;
    // The starting cell is inserted directly, because counts such as 0, -3 and 32767 are states to
    // test from, not results of an ordinary update.
    if (c.before)
      Exec(reader, {"insert into " + table + " values (" + std::to_string(pcode) + ", " +
                    std::to_string(c.before->depth) + ", " + std::to_string(c.before->count) + ")"});
    dm.SetUpdateMode(c.mode);
    ASSERT_TRUE(dm.UpdateDepthCell(table, pcode, c.depth, c.count, true)) << dm.LastError;
    EXPECT_EQ(DepthOf(table, pcode), c.after);
  }
  // Samples that are kept out or change nothing must not raise a message either.
  EXPECT_TRUE(ui.messages.empty());
}

struct RHCase {
  const char* what;
  std::optional<RHCell> before;
  // type says which value may change: 0 both, 1 roughness, 2 hardness. When averaging, the count
  // grows whichever it is.
  int rough, hard, count, mode, type;
  RHCell after;
};

TEST_F(CellTest, RoughnessHardnessUpdateTypes) {
  // A difference above 10 is an outlier here, judged for each value alone: 21 against 10 is kept
  // out, while 30 against 20 still gives (20 * 2 + 30) / 3 = 23. Unlike a depth cell, a fixed cell
  // here also withstands overwrite mode.
  const RHCase cases[] = {
      {"first sample inserts whatever the type", std::nullopt, 5, 7, 1, 0, 1, {5, 7, 1}},
      {"first sample with a negative count", std::nullopt, 5, 7, -1, 0, 0, {5, 7, 1}},
      {"type 0 averages both", RHCell{10, 20, 2}, 14, 26, 2, 0, 0, {12, 23, 4}},
      {"type 1 changes roughness only", RHCell{10, 20, 2}, 14, 26, 2, 0, 1, {12, 20, 4}},
      {"type 2 changes hardness only", RHCell{10, 20, 2}, 14, 26, 2, 0, 2, {10, 23, 4}},
      {"outlier beyond 10 kept out, counted", RHCell{10, 20, 2}, 21, 30, 1, 0, 0, {10, 23, 3}},
      {"count 1 averages any sample", RHCell{10, 20, 1}, 40, 60, 1, 0, 0, {25, 40, 2}},
      {"negative count replaces", RHCell{10, 20, 3}, 40, 60, -2, 0, 0, {40, 60, 2}},
      {"overwrite mode replaces with count 1", RHCell{10, 20, 3}, 40, 60, 5, 1, 0, {40, 60, 1}},
      {"overwrite mode of type 1", RHCell{10, 20, 3}, 40, 60, 5, 1, 1, {40, 20, 1}},
      {"keep-existing mode changes nothing", RHCell{10, 20, 3}, 40, 60, 5, 2, 0, {10, 20, 3}},
      {"fixed cell under averaging", RHCell{10, 20, 32767}, 12, 22, 1, 0, 0, {10, 20, 32767}},
      {"fixed cell under overwrite", RHCell{10, 20, 32767}, 12, 22, 1, 1, 0, {10, 20, 32767}},
      {"count saturates at 32766", RHCell{10, 20, 32766}, 10, 20, 1, 0, 0, {10, 20, 32766}},
      {"two ordinary samples never fix a cell", RHCell{10, 20, 32000}, 10, 20, 767, 0, 0, {10, 20, 32766}},
      {"zero count on an empty cell", RHCell{10, 20, 0}, 40, 60, 0, 0, 0, {10, 20, 0}},
  };
  const std::string table = "ROUGHD4";
  ASSERT_TRUE(dm.EnsureRHTable(table)) << dm.LastError;
  // The first case gets -2 and the last 13. The check after the loop uses one of these codes, so
  // the order of the list matters.
  int32_t pcode = -3;
  for (const RHCase& c : cases) {
    SCOPED_TRACE(c.what);
    ++pcode;
    if (c.before)
      Exec(reader, {"insert into " + table + " values (" + std::to_string(pcode) + ", " +
                    std::to_string(c.before->rough) + ", " + std::to_string(c.before->hard) + ", " +
                    std::to_string(c.before->count) + ")"});
    ASSERT_TRUE(dm.UpdateRHCell(table, pcode, c.rough, c.hard, c.count, c.mode, c.type, true)) << dm.LastError;
    EXPECT_EQ(RHOf(table, pcode), c.after);
  }
  // A cell that saturated by averaging is no fixed cell: it can be overwritten.
  ASSERT_TRUE(dm.UpdateRHCell(table, 12, 40, 60, 1, 1, 0, true));
  // Code 12 belongs to the fifteenth case, where 32000 + 767 would be 32767 but is held at 32766.
  // A case added before it would move it to another code.
  EXPECT_EQ(RHOf(table, 12), (RHCell{40, 60, 1}));
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CellTest, RHCellZeroIsAnOrdinaryCell) {
  // The table is not made beforehand, so code 0 first goes through creation and insertion. The
  // second call then averages: (3 + 5) / 2 = 4 and (4 + 6) / 2 = 5.
  ASSERT_TRUE(dm.UpdateRHCell("ROUGHD0", 0, 3, 4, 1, 0, 0, true)) << dm.LastError;
  EXPECT_EQ(RHOf("ROUGHD0", 0), (RHCell{3, 4, 1}));
  ASSERT_TRUE(dm.UpdateRHCell("ROUGHD0", 0, 5, 6, 1, 0, 0, true)) << dm.LastError;
  EXPECT_EQ(RHOf("ROUGHD0", 0), (RHCell{4, 5, 2}));
}

TEST_F(CellTest, TablesAndProceduresAreMadeOnFirstUse) {
  dm.TableLetter = "I";
  EXPECT_FALSE(dm.TableExists("BATHI77"));
  ASSERT_TRUE(dm.UpdateDepthCell("BATHI77", 1, 100, 2, true)) << dm.LastError;
  ASSERT_TRUE(dm.UpdateRHCell("ROUGHI77", 1, 5, 6, 1, 0, 0, true)) << dm.LastError;
  EXPECT_EQ(Tables(reader), (std::set<std::string>{"BATHI77", "ROUGHI77"}));
  // The procedure is named UPDATE2_ plus the table name, and the updates above must have made one
  // for each table.
  EXPECT_EQ(Procedures(reader), (std::set<std::string>{"UPDATE2_BATHI77", "UPDATE2_ROUGHI77"}));
  EXPECT_EQ(dm.LastDepthTable, "BATHI77");
  EXPECT_EQ(dm.LastRHTable, "ROUGHI77");
  // Made with the Inshore threshold: 100 off a cell of count 2 is averaged.
  ASSERT_TRUE(dm.UpdateDepthCell("BATHI77", 1, 160, 1, true));
  // (100 * 2 + 160) / 3 = 120. With the Deepsea threshold 160 would be an outlier and the depth
  // would stay 100.
  EXPECT_EQ(DepthOf("BATHI77", 1), (Cell{120, 3}));

  // A table whose procedure a broken-off creation left out gets it.
  Exec(reader, {store::DepthTableSql("BATHY8"), store::RHTableSql("ROUGHD8")});
  // Both tables now exist without their procedures, so the next updates have to notice that and
  // not just look for the table.
  dm.TableLetter = "Y";
  ASSERT_TRUE(dm.UpdateDepthCell("BATHY8", 9, 70, 1, true)) << dm.LastError;
  ASSERT_TRUE(dm.UpdateRHCell("ROUGHD8", 9, 1, 2, 1, 0, 0, true)) << dm.LastError;
  EXPECT_EQ(DepthOf("BATHY8", 9), (Cell{70, 1}));
  EXPECT_EQ(RHOf("ROUGHD8", 9), (RHCell{1, 2, 1}));
  // Lower-case names are the same tables.
  ASSERT_TRUE(dm.UpdateDepthCell("bathy8", 9, 72, 1, true)) << dm.LastError;
  // (70 + 72) / 2 = 71 shows that the lower-case name reached the existing cell and not a new
  // table.
  EXPECT_EQ(DepthOf("BATHY8", 9), (Cell{71, 2}));
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CellTest, UpdatesThatCannotBeStoredReportFailure) {
  // A name that is no cell table name is refused without touching SQL.
  EXPECT_FALSE(dm.UpdateDepthCell("BATHY1; drop table X", 1, 1, 1, true));
  EXPECT_FALSE(dm.LastError.empty());
  EXPECT_FALSE(dm.UpdateRHCell("ROUGH\"D1", 1, 1, 1, 1, 0, 0, true));

  // A view holds the name: neither table nor procedure can be made.
  Exec(reader, {"create view ROUGHD9 as select 1 as X from rdb$database",
                "create view BATHY9 as select 1 as X from rdb$database"});
  // Cleared so that the check after the next call cannot pass on the message of an earlier
  // failure.
  dm.LastError.clear();
  EXPECT_FALSE(dm.UpdateRHCell("ROUGHD9", 0, 1, 1, 1, 0, 0, true));
  EXPECT_FALSE(dm.LastError.empty());
  // A table that could not be made must not be remembered as the last one used.
  EXPECT_NE(dm.LastRHTable, "ROUGHD9");
  dm.LastError.clear();
  EXPECT_FALSE(dm.UpdateDepthCell("BATHY9", 0, 1, 1, true));
  EXPECT_FALSE(dm.LastError.empty());
  EXPECT_NE(dm.LastDepthTable, "BATHY9");
}

TEST_F(CellTest, BatchStaysOpenUntilCommittedAndFailureKeepsEarlierSamples) {
  // This call commits, which leaves the table and one row visible to reader before the open batch
  // begins.
  ASSERT_TRUE(dm.UpdateDepthCell("BATHY5", 1, 10, 1, true));
  for (int32_t p = 2; p <= 4; ++p) ASSERT_TRUE(dm.UpdateDepthCell("BATHY5", p, 10 * p, 1, false)) << dm.LastError;
  EXPECT_EQ(RowCount("BATHY5"), 1);  // not yet committed
  EXPECT_TRUE(dm.UpdateTransaction.Active());
  dm.CommitAll();
  EXPECT_EQ(RowCount("BATHY5"), 4);

  for (int32_t p = 5; p <= 7; ++p) ASSERT_TRUE(dm.UpdateDepthCell("BATHY5", p, 10 * p, 1, false));
  // A depth beyond SMALLINT fails on its own; the samples before it stay.
  EXPECT_FALSE(dm.UpdateDepthCell("BATHY5", 8, 40000, 1, false));
  EXPECT_FALSE(dm.LastError.empty());
  dm.CommitAll();
  // Rows 5 to 7 were still uncommitted when the update of 8 failed, so the failure may undo only
  // its own statement and not the batch.
  EXPECT_EQ(RowCount("BATHY5"), 7);
  EXPECT_FALSE(DepthOf("BATHY5", 8).has_value());
  // And the module goes on.
  ASSERT_TRUE(dm.UpdateDepthCell("BATHY5", 8, 80, 1, true)) << dm.LastError;
  // The code that failed before must be usable again, with no half-stored row in the way.
  EXPECT_EQ(DepthOf("BATHY5", 8), (Cell{80, 1}));
}

TEST_F(CellTest, DeletesAndClears) {
  for (int32_t p : {-7, 1, 2}) ASSERT_TRUE(dm.UpdateDepthCell("BATHY6", p, 50, 1, true));
  EXPECT_TRUE(dm.DeleteDepthCell(-7, "BATHY6", true)) << dm.LastError;
  EXPECT_FALSE(DepthOf("BATHY6", -7));
  EXPECT_TRUE(DepthOf("BATHY6", 1));
  // Without the commit flag the deletion waits for CommitAll, so reader is asked only after that.
  EXPECT_TRUE(dm.DeleteDepthCell(1, "BATHY6", false));
  dm.CommitAll();
  EXPECT_FALSE(DepthOf("BATHY6", 1));
  EXPECT_FALSE(dm.DeleteDepthCell(1, "BATHY404", true));
  // The message must name the missing table.
  EXPECT_NE(dm.LastError.find("BATHY404"), std::string::npos) << dm.LastError;

  const std::string t = "ROUGHD6";
  // The zeros prepare the deletions below: cell 1 has only roughness left to clear and cell 4 only
  // hardness.
  ASSERT_TRUE(dm.UpdateRHCell(t, 1, 5, 0, 1, 0, 0, true));   // hardness 0
  ASSERT_TRUE(dm.UpdateRHCell(t, 2, 5, 6, 1, 0, 0, true));
  ASSERT_TRUE(dm.UpdateRHCell(t, 3, 5, 6, 1, 0, 0, true));
  ASSERT_TRUE(dm.UpdateRHCell(t, 4, 0, 6, 1, 0, 0, true));   // roughness 0
  // The first argument chooses what is cleared: 2 roughness, 3 hardness, 1 both. A cell whose two
  // values end up 0 is deleted, not kept as a row of zeros.
  EXPECT_TRUE(dm.ClearRHCell(2, 1, t, true)) << dm.LastError;  // roughness cleared, both 0: deleted
  EXPECT_FALSE(RHOf(t, 1));
  EXPECT_TRUE(dm.ClearRHCell(3, 2, t, true));  // hardness cleared, roughness stays
  EXPECT_EQ(RHOf(t, 2), (RHCell{5, 0, 1}));
  EXPECT_TRUE(dm.ClearRHCell(1, 3, t, true));
  EXPECT_FALSE(RHOf(t, 3));
  // Cell 4 has roughness 0 already, so clearing its hardness deletes it, this time in an open
  // batch.
  EXPECT_TRUE(dm.ClearRHCell(3, 4, t, false));
  dm.CommitAll();
  EXPECT_FALSE(RHOf(t, 4));
}

TEST_F(CellTest, DeleteAllOfOneFamilyKeepsTablesAndProcedures) {
  for (const char* t : {"BATHY1", "BATHY2"}) ASSERT_TRUE(dm.UpdateDepthCell(t, 1, 5, 1, true));
  ASSERT_TRUE(dm.UpdateRHCell("ROUGHD1", 1, 5, 5, 1, 0, 0, true));
  // Empties both BATHY tables but must leave the ROUGHD row, the tables and the three procedures
  // in place.
  dm.DeleteAllDepthData();
  EXPECT_EQ(RowCount("BATHY1"), 0);
  EXPECT_EQ(RowCount("BATHY2"), 0);
  EXPECT_EQ(RowCount("ROUGHD1"), 1);
  EXPECT_EQ(Tables(reader), (std::set<std::string>{"BATHY1", "BATHY2", "ROUGHD1"}));
  EXPECT_EQ(Procedures(reader).size(), 3u);
  // The remembered table is still there: updates go on.
  ASSERT_TRUE(dm.UpdateDepthCell("BATHY2", 1, 7, 1, true)) << dm.LastError;
  EXPECT_EQ(DepthOf("BATHY2", 1), (Cell{7, 1}));
  dm.DeleteAllRHData();
  EXPECT_EQ(RowCount("ROUGHD1"), 0);
  // The row written after the first clearing must survive the clearing of the other family.
  EXPECT_EQ(RowCount("BATHY2"), 1);
  EXPECT_TRUE(ui.messages.empty());
}

// Two writers with their own connections fold samples into the same cells
// at the same time, in batches: every sample is counted once.
TEST_F(CellTest, TwoWritersLoseNoSample) {
  // 400 samples in batches of 20 make 20 batches for each writer, enough for their open
  // transactions to overlap.
  constexpr int kSamples = 400;
  constexpr int kBatch = 20;
  ASSERT_TRUE(dm.EnsureDepthTable("BATHY12"));
  ASSERT_TRUE(dm.EnsureRHTable("ROUGHD12"));
  std::atomic<int> failures{0};
  std::string failure;
  // Each thread makes its own module, and so has its own connection and transaction; the shared dm
  // takes no part.
  auto writer = [&](int depth) {
    TQ7TDataModule w;
    w.SetDatabaseName(dbPath);
    if (!w.Connect("")) {
      ++failures;
      return;
    }
    for (int i = 0; i < kSamples; ++i) {
      // Both writers hold cells 1 and 2 in their open batch, in opposite order
      // every other batch, so they also meet in a deadlock now and then.
      const int32_t first = (i / kBatch) % 2 == 0 ? 1 : 2;
      // 3 - first is the other of the two cells. Depths 100 and 102 both give 10 for roughness and
      // hardness, so only the depth mean can vary.
      bool ok = w.UpdateDepthCell("BATHY12", first, depth, 1, false) &&
                w.UpdateDepthCell("BATHY12", 3 - first, depth, 1, false) &&
                w.UpdateRHCell("ROUGHD12", -1, depth / 10, depth / 10, 1, 0, 0, false);
      // A lock conflict has to be settled inside the update call. One that comes back as false
      // would be a lost sample and fails the test.
      if (!ok) {
        ++failures;
        failure = w.LastError;
      }
      if ((i + 1) % kBatch == 0) w.CommitAll();
    }
    w.CommitAll();
  };
  std::thread a(writer, 100), b(writer, 102);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0) << failure;
  // The running mean truncates, so it depends on the order of the samples.
  for (int32_t p : {1, 2}) {
    auto cell = DepthOf("BATHY12", p);
    ASSERT_TRUE(cell);
    // The count is the proof: two writers with 400 samples each must make 800. A read-modify-write
    // that overwrote the other writer's result would leave it lower.
    EXPECT_EQ(cell->count, 2 * kSamples);
    EXPECT_GE(cell->depth, 100);
    EXPECT_LE(cell->depth, 102);
  }
  ASSERT_TRUE(RHOf("ROUGHD12", -1));
  EXPECT_EQ(RHOf("ROUGHD12", -1)->count, 2 * kSamples);
}

// The same with two processes, as the logging service and the chart program;
// the first sample of each makes the table, so they also race to make it.
// The writers are fresh processes of this test program (a forked copy of a
// process that has used the embedded engine would share its lock state).
TEST_F(CellTest, TwoProcessesLoseNoSample) {
  constexpr int kSamples = 300;
  dm.Disconnect();
  std::vector<pid_t> children;
  for (const char* depth : {"200", "210"}) {
    // Limits the child to the writer test, so that it does not run this test again and start more
    // children.
    const std::string filter = "--gtest_filter=CellWriterProcess.*";
    const std::string env1 = "HX_CELL_WRITER_DB=" + dbPath;
    const std::string env2 = std::string("HX_CELL_WRITER_DEPTH=") + depth;
    const std::string env3 = "HX_CELL_WRITER_SAMPLES=" + std::to_string(kSamples);
    std::vector<std::string> envs = {env1, env2, env3};
    // The child also gets the parent's whole environment, placed after the three settings.
    for (char** e = environ; *e; ++e) envs.push_back(*e);
    std::vector<char*> envp;
    // The pointers lead into the strings of envs, so envs must not change from here until the
    // spawn.
    for (auto& e : envs) envp.push_back(e.data());
    // posix_spawn finds the end of the array by this null pointer.
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), const_cast<char*>(filter.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
    children.push_back(pid);
  }
  // Both children are started before the first wait, otherwise they would run one after the other
  // and not compete.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A failed assertion makes the child exit with a status other than 0, which is how its
    // failures reach this test.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  auto cell = DepthOf("BATHY13", 42);
  ASSERT_TRUE(cell);
  // 2 * 300 = 600. The depths 200 and 210 lie within the Deepsea threshold of each other, so both
  // enter the mean.
  EXPECT_EQ(cell->count, 2 * kSamples);
  EXPECT_GE(cell->depth, 200);
  EXPECT_LE(cell->depth, 210);
  // Both processes may try to make the table and its procedure; exactly one procedure must remain,
  // and neither process may fail over it.
  EXPECT_EQ(Procedures(reader), (std::set<std::string>{"UPDATE2_BATHY13"}));
}

// One writer of the test above; runs only when started by it.
TEST(CellWriterProcess, Writes) {
  const char* db = std::getenv("HX_CELL_WRITER_DB");
  // In an ordinary run of the whole program the variable is not set and there is no database to
  // write to.
  if (!db) GTEST_SKIP() << "started by CellTest.TwoProcessesLoseNoSample only";
  // The parent sets these two together with the database variable, so they are read only after the
  // check above.
  const int depth = std::atoi(std::getenv("HX_CELL_WRITER_DEPTH"));
  const int samples = std::atoi(std::getenv("HX_CELL_WRITER_SAMPLES"));
  std::string error;
  // A fresh process has to set up Firebird for itself before its first connection.
  ASSERT_TRUE(fb::PrepareFirebird(&error)) << error;
  TQ7TDataModule w;
  w.SetDatabaseName(db);
  ASSERT_TRUE(w.Connect("")) << w.LastError;
  for (int i = 0; i < samples; ++i) {
    ASSERT_TRUE(w.UpdateDepthCell("BATHY13", 42, depth, 1, false)) << w.LastError;
    // Up to ten samples stay uncommitted, so each process meets cell 42 while the other may hold
    // it in an open batch. Committing every sample would hardly test that.
    if ((i + 1) % 10 == 0) w.CommitAll();
  }
  // Stores a last batch of fewer than ten samples; with 300 samples the loop has already committed
  // them.
  w.CommitAll();
}

}  // namespace
}  // namespace hx::testing
