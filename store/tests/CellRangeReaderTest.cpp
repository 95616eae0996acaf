// The parallel range reader against a plain single query on a real embedded
// database.
#include "store/CellRangeReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "store/CellProcedures.h"
#include "store/tests/DbTestSupport.h"

namespace hx {
namespace {

using Cell = std::tuple<int32_t, int16_t, int16_t, int16_t>;  // pcode and the small columns

// att stays connected for the plain queries, while the tests read the same database through
// readers of their own.
class CellRangeReaderTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    CreateDb(att, dbPath);
    // Cells over the whole code range, and some at the edges of the signs;
    // one of each kind with NULL small columns.
    Exec(att, {store::DepthTableSql("BATHY8"), store::RHTableSql("ROUGH8")});
    // The codes step by 2147483 from -2147483648 to 2145334869, so they nearly fill the signed
    // range without overflowing it. Around zero they hit -648 and 2146835, which leaves the small
    // codes free for the rows added below.
    Exec(att, {"execute block as declare i integer = 0; begin while (i < 2000) do begin "
               "insert into BATHY8 values (-2147483648 + :i * 2147483, mod(:i, 700) - 20, mod(:i, 9) + 1); "
               "insert into ROUGH8 values (-2147483648 + :i * 2147483, mod(:i, 50), mod(:i, 60), mod(:i, 7)); "
               "i = i + 1; end end"});
    // The remainder keeps the depth within a SMALLINT: INT_MAX gives 647.
    for (int code : {INT_MAX, -7, -2, -1, 0, 1, 5}) {
      const std::string c = std::to_string(code);
      Exec(att, {"insert into BATHY8 values (" + c + ", " + std::to_string(code % 1000) + ", 3)",
                 "insert into ROUGH8 values (" + c + ", 11, 12, 4)"});
    }
    Exec(att, {"insert into BATHY8 values (9, 42, NULL)", "insert into ROUGH8 values (9, NULL, NULL, NULL)"});
  }

  // What one plain query returns, NULL as 0.
  std::vector<Cell> Expected(bool rh, int32_t lo, int32_t hi) {
    // The reference result comes from one query on one connection. ROUGH8 has a column more than
    // BATHY8, so depth cells get 0 in the last place and both kinds fit Cell.
    const std::string sql = rh ? "select PCODE, ROUGH, HARD, ICOUNT from ROUGH8" : "select PCODE, DEPTH, ICOUNT from BATHY8";
    std::vector<Cell> cells;
    for (const auto& r : Select(att, sql + " where PCODE between ? and ? order by PCODE",
                                {fb::Value::Int32(lo), fb::Value::Int32(hi)})) {
      cells.emplace_back(r[0].AsInt(), int16_t(r[1].AsInt()), int16_t(r[2].AsInt()),
                         int16_t(rh ? r[3].AsInt() : 0));
    }
    return cells;
  }

  fb::Attachment att;
};

struct Range {
  int32_t lo, hi;
};

// Between -648 and 2146835 there are rows only at -7, -2, -1, 0, 1, 5 and 9, which makes 3 to 4
// and 100 to 1000 empty. A range with lo > hi must succeed without rows, not fail.
const Range kRanges[] = {
    {INT_MIN, INT_MAX},                  // the whole table
    {-1000000000, 1000000000},           // across zero
    {-100, -1},                          // negative up to -1
    {INT_MIN, -1},                       // every negative code
    {-1, -1}, {0, 0}, {5, 5}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN},  // lo = hi, with a row each
    {3, 4},                              // fewer codes than readers, no row
    {100, 1000},                         // no rows
    {10, 3}, {INT_MAX, INT_MIN},         // lo > hi
};

TEST_F(CellRangeReaderTest, ReturnsWhatOnePlainQueryReturnsInCodeOrder) {
  for (int readers : {1, 3, 4}) {
    TCellRangeReader reader(dbPath, {}, readers);
    ASSERT_EQ(reader.Readers(), readers);
    for (const Range& r : kRanges) {
      SCOPED_TRACE("readers " + std::to_string(readers) + " range " + std::to_string(r.lo) + ".." + std::to_string(r.hi));
      std::vector<Cell> depth, rh;
      ASSERT_TRUE(reader.ReadDepthCells("BATHY8", r.lo, r.hi, [&](int32_t p, int16_t d, int16_t n) {
        depth.emplace_back(p, d, n, 0);
      })) << reader.LastError;
      ASSERT_TRUE(reader.ReadRHCells("ROUGH8", r.lo, r.hi, [&](int32_t p, int16_t ro, int16_t h, int16_t n) {
        rh.emplace_back(p, ro, h, n);
      })) << reader.LastError;
      // Expected is ordered by PCODE, so equality also checks the order.
      EXPECT_EQ(depth, Expected(false, r.lo, r.hi));
      EXPECT_EQ(rh, Expected(true, r.lo, r.hi));
    }
  }
}

// Pieces handed over on the reading threads join, in piece order, into what
// one query returns; a piece whose handler throws fails the read with the
// handler's text, and the reader and its pool go on working.
TEST_F(CellRangeReaderTest, PiecesJoinInOrderAndAFailingHandlerFailsTheRead) {
  TCellRangeReader reader(dbPath, {}, 4);
  // Four readers cut the whole range into 16 pieces, more than there are readers, but a range of
  // two codes gives only two. The count is asserted because it sizes the vector below and because
  // piece 5 has to exist.
  const size_t n = reader.Pieces(INT_MIN, INT_MAX);
  ASSERT_EQ(n, 16u);
  EXPECT_EQ(reader.Pieces(3, 4), 2u);
  EXPECT_EQ(reader.Pieces(4, 3), 0u);
  EXPECT_EQ(TCellRangeReader(dbPath, {}, 1).Pieces(INT_MIN, INT_MAX), 1u);

  // The second round starts after a failed read and so shows that the failure left nothing behind
  // in the reader.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::vector<Cell>> pieces(n);
    // Handlers can run at the same time. Each writes only to the vector of its own piece, so they
    // need no lock, but the outer vector must have its full size beforehand.
    ASSERT_TRUE(reader.ReadPieces("ROUGH8", true, INT_MIN, INT_MAX, [&](size_t k, std::vector<TCellRangeReader::Cell>& rows) {
      for (const auto& c : rows) pieces[k].emplace_back(c.pcode, c.a, c.b, c.c);
    })) << reader.LastError;
    std::vector<Cell> joined;
    for (const auto& p : pieces) joined.insert(joined.end(), p.begin(), p.end());
    EXPECT_EQ(joined, Expected(true, INT_MIN, INT_MAX));

    EXPECT_FALSE(reader.ReadPieces("BATHY8", false, INT_MIN, INT_MAX, [&](size_t k, std::vector<TCellRangeReader::Cell>&) {
      if (k == 5) throw std::runtime_error("no room for piece 5");
    }));
    EXPECT_EQ(reader.LastError, "no room for piece 5");
  }
}

TEST_F(CellRangeReaderTest, WholeTableHasEveryRow) {
  TCellRangeReader reader(dbPath);
  EXPECT_EQ(reader.Readers(), TCellRangeReader::DefaultReaders());
  int64_t n = 0;
  ASSERT_TRUE(reader.ReadDepthCells("BATHY8", INT_MIN, INT_MAX, [&](int32_t, int16_t, int16_t) { ++n; }));
  // 2000 rows from the block, seven from the listed codes and the one at code 9 with a NULL count.
  EXPECT_EQ(n, 2000 + 7 + 1);
}

TEST_F(CellRangeReaderTest, RefusesTableNamesThatAreNotPlainIdentifiers) {
  TCellRangeReader reader(dbPath, {}, 2);
  // Covers an empty name, separators, quotes, a leading digit, a dollar sign, comment dashes and
  // 32 characters, one more than the longest name accepted below.
  for (const std::string& name : std::vector<std::string>{"", "BATHY8; DROP TABLE ROUGH8", "BATHY 8", "\"BATHY8\"", "8BATHY", "BATHY$8",
                                 "BATHY8--", std::string(32, 'B')}) {
    bool called = false;
    EXPECT_FALSE(reader.ReadDepthCells(name, INT_MIN, INT_MAX, [&](int32_t, int16_t, int16_t) { called = true; }))
        << name;
    EXPECT_FALSE(reader.ReadRHCells(name, 0, 10, [&](int32_t, int16_t, int16_t, int16_t) { called = true; })) << name;
    EXPECT_FALSE(called);
    EXPECT_THAT(reader.LastError, ::testing::HasSubstr("invalid cell table name"));
  }
  EXPECT_TRUE(IsCellTableName(std::string(31, 'B')));
  EXPECT_TRUE(IsCellTableName("ROUGHI_12345"));
  // One of the refused names carries a DROP of this table, which must still be there.
  EXPECT_EQ(Tables(att).count("ROUGH8"), 1u);
}

TEST_F(CellRangeReaderTest, MissingTableFailsWithTheServersTextAndTheReaderGoesOn) {
  TCellRangeReader reader(dbPath, {}, 4);
  bool called = false;
  EXPECT_FALSE(reader.ReadDepthCells("BATHY99", INT_MIN, INT_MAX, [&](int32_t, int16_t, int16_t) { called = true; }));
  EXPECT_FALSE(called);
  // The message has to name the table, so that a caller can tell which read failed.
  EXPECT_THAT(reader.LastError, ::testing::HasSubstr("BATHY99"));
  EXPECT_THAT(reader.LastError, ::testing::HasSubstr("Table unknown"));

  std::vector<Cell> cells;
  // The same reader must now deliver the rows at -2, -1, 0, 1, 5 and 9. The last has a NULL count,
  // which both sides give as 0.
  ASSERT_TRUE(reader.ReadDepthCells("BATHY8", -2, 9, [&](int32_t p, int16_t d, int16_t n) {
    cells.emplace_back(p, d, n, 0);
  })) << reader.LastError;
  // A read that succeeds clears the message of the one before.
  EXPECT_TRUE(reader.LastError.empty());
  EXPECT_EQ(cells, Expected(false, -2, 9));
}

TEST_F(CellRangeReaderTest, MissingDatabaseFailsWithAMessage) {
  // Creating a reader on a missing file raises nothing here; the error shows at the first read.
  TCellRangeReader reader(prefix.path() + "/none.fdb", {}, 2);
  EXPECT_FALSE(reader.ReadDepthCells("BATHY8", 0, 10, [](int32_t, int16_t, int16_t) {}));
  EXPECT_FALSE(reader.LastError.empty());
}

}  // namespace
}  // namespace hx
