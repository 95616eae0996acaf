/*
 * Exercises the Firebird client layer: first the plain helpers for parameter markers, dates and
 * database paths, then real databases through the DbTest fixture. A test that needs a database
 * makes it with CreateDb, sets up tables with Exec, and runs the calls under test through a
 * Transaction or Statement of its own. Where Select reads back, it does so in a new transaction,
 * which shows that the work was committed and not merely visible to its writer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "store/FbClient.h"
#include "store/tests/DbTestSupport.h"

namespace hx::testing {
namespace {

// Each order entry is the index of the value that a question mark takes. For values(?P1,?P0,?P2)
// the order is 1, 0, 2, so the first mark takes value 1. Text in quotes and comments passes
// through, even with a doubled quote inside the literal, and bare question marks are numbered from
// 0.
TEST(FbParams, PositionalMarkersBecomeQuestionMarks) {
  struct Case {
    std::string in, out;
    std::vector<int> order;
  } cases[] = {
      {"select * from t where a = ?P0 and b = ?P1", "select * from t where a = ? and b = ?", {0, 1}},
      {"values(?P1,?P0,?P2)", "values(?,?,?)", {1, 0, 2}},
      {"x = ?P10", "x = ?", {10}},
      {"a = '?P0' and b = ?P0", "a = '?P0' and b = ?", {0}},
      {"a = 'it''s ?P3' and \"?P1\" = ?", "a = 'it''s ?P3' and \"?P1\" = ?", {0}},
      {"-- ?P0\nx = ?P0 /* ?P1 */", "-- ?P0\nx = ? /* ?P1 */", {0}},
      {"a = ? and b = ?", "a = ? and b = ?", {0, 1}},
      {"a = :x", "a = :x", {}},
  };
  for (const auto& c : cases) {
    std::vector<int> order;
    EXPECT_EQ(fb::TranslateParams(c.in, order), c.out) << c.in;
    EXPECT_EQ(order, c.order) << c.in;
  }
}

TEST(FbDates, DaysSince1899ToIscAndBack) {
  int32_t d;
  uint32_t t;
  fb::DateTimeToIsc(0.0, d, t);
  EXPECT_EQ(d, 15018);  // 1899-12-30 is MJD 15018
  EXPECT_EQ(t, 0u);
  // The whole days add to the base, 45000 + 15018 = 60018, and 0.75 day is 64800 s, counted in
  // units of 1/10000 s.
  fb::DateTimeToIsc(45000.75, d, t);  // 2023-03-15 18:00
  EXPECT_EQ(d, 60018);
  EXPECT_EQ(t, 18u * 3600u * 10000u);
  EXPECT_DOUBLE_EQ(fb::IscToDateTime(60018, 18u * 3600u * 10000u), 45000.75);
  // Before the base date the day is rounded down and the fraction still counts forward: -1.25
  // becomes day -2, 15018 - 2 = 15016, plus 0.75 day.
  fb::DateTimeToIsc(-1.25, d, t);  // 1899-12-28 18:00
  EXPECT_EQ(d, 15016);
  EXPECT_EQ(t, 18u * 3600u * 10000u);
}

TEST(FbPaths, HostOnlyWhenMoreThanOneLetter) {
  std::string h, p;
  fb::SplitDatabasePath("127.0.0.1:/var/db/a.fdb", h, p);
  EXPECT_EQ(h, "127.0.0.1");
  EXPECT_EQ(p, "/var/db/a.fdb");
  // h still holds the host from the call before, so the empty result also shows that the function
  // clears it. Here the colon comes after a slash and belongs to the path.
  fb::SplitDatabasePath("/tmp/a:b/x.fdb", h, p);
  EXPECT_EQ(h, "");
  EXPECT_EQ(p, "/tmp/a:b/x.fdb");
  fb::SplitDatabasePath("C:x.fdb", h, p);
  EXPECT_EQ(h, "");
}

TEST_F(DbTest, FirebirdRootHasClassicModeAndDebianFiles) {
  std::ifstream in(fb::FirebirdRootPath() + "/firebird.conf");
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("ServerMode = Classic"), std::string::npos);
  for (const char* f : {"firebird.msg", "plugins.conf", "plugins", "intl"})
    EXPECT_TRUE(std::filesystem::exists(fb::FirebirdRootPath() + "/" + f)) << f;
  // The client library finds its root through this variable, so it must name the same folder that
  // was checked above.
  EXPECT_EQ(std::string(std::getenv("FIREBIRD")), fb::FirebirdRootPath());
}

TEST_F(DbTest, TypedParametersRoundTrip) {
  fb::Attachment att;
  CreateDb(att, dbPath);
  Exec(att, {"create table t (i integer, s smallint, b bigint, d double precision, f float, n numeric(9,2), "
             "v varchar(40), c char(5), ts timestamp)"});
  fb::Transaction tra(att);
  const std::string text = "Ærøy \xE2\x80\x94 Tromsø";
  fb::Result r = tra.Execute("insert into t values (?P0, ?P1, ?P2, ?P3, ?P4, ?P5, ?P6, ?P7, ?P8)",
                             {fb::Value::Int32(-7), 12, int64_t(1) << 40, 2.5, 0.25, 12.345, text, "ab",
                              fb::DateTime{45000.5}});
  ASSERT_TRUE(r) << r.error;
  r = tra.Execute("insert into t (i, v) values (?P0, ?P1)", {fb::Value::Null(), fb::Value::Null()});
  ASSERT_TRUE(r) << r.error;
  ASSERT_TRUE(tra.Commit());

  auto rows = Select(att, "select * from t order by i nulls last");
  ASSERT_EQ(rows.size(), 2u);
  const auto& a = rows[0];
  EXPECT_EQ(a["I"].AsInt(), -7);
  // Columns are found by name without regard to case, as the small s shows; further down, an
  // unknown name gives a null value.
  EXPECT_EQ(a["s"].AsInt(), 12);
  EXPECT_EQ(a["B"].AsInt64(), int64_t(1) << 40);
  EXPECT_DOUBLE_EQ(a["D"].AsDouble(), 2.5);
  EXPECT_DOUBLE_EQ(a["F"].AsDouble(), 0.25);
  EXPECT_NEAR(a["N"].AsDouble(), 12.35, 1e-9);  // numeric(9,2) rounds
  EXPECT_EQ(a["V"].AsString(), text);
  EXPECT_EQ(a["C"].AsString(), "ab");  // padding removed
  EXPECT_DOUBLE_EQ(a["TS"].AsDateTime(), 45000.5);
  EXPECT_EQ(a["TS"].kind(), fb::Value::Kind::DateTime);
  EXPECT_TRUE(rows[1]["I"].IsNull());
  EXPECT_TRUE(rows[1]["V"].IsNull());
  EXPECT_TRUE(a["NOSUCH"].IsNull());
}

// The text goes to the server as a bound value and is not parsed as SQL. It must be stored and
// matched unchanged, and the count of 2 shows that no row or table was dropped.
TEST_F(DbTest, UserTextNeverChangesTheStatement) {
  fb::Attachment att;
  CreateDb(att, dbPath);
  Exec(att, {"create table t (v varchar(80))"});
  const std::string hostile = "x'); delete from t; drop table t; --";
  fb::Transaction tra(att);
  ASSERT_TRUE(tra.Execute("insert into t (v) values (?P0)", {hostile}));
  ASSERT_TRUE(tra.Execute("insert into t (v) values (?P0)", {"second"}));
  ASSERT_TRUE(tra.Commit());
  auto rows = Select(att, "select v from t where v = ?P0", {hostile});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].AsString(), hostile);
  EXPECT_EQ(Select(att, "select count(*) from t")[0][0].AsInt(), 2);
}

TEST_F(DbTest, ErrorsComeBackWithTheServersText) {
  fb::Attachment att;
  fb::Result r;
  att.SetPath(prefix.path() + "/missing/nothere.fdb");
  r = att.Connect();
  EXPECT_FALSE(r);
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(att.Connected());

  CreateDb(att, dbPath);
  fb::Transaction tra(att);
  r = tra.Execute("select * from no_such_table");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error.find("Table unknown"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("NO_SUCH_TABLE"), std::string::npos) << r.error;
  r = tra.Execute("select ?P0 from rdb$database where 1 = ?P1", {1});
  EXPECT_FALSE(r);  // a missing value is an error, not a crash
  tra.Rollback();
  // The attachment goes on working.
  EXPECT_EQ(Select(att, "select 1 from rdb$database").size(), 1u);
}

TEST_F(DbTest, LockWaitIsBoundedBetweenTwoTransactions) {
  fb::Attachment att;
  CreateDb(att, dbPath);
  Exec(att, {"create table t (k integer not null primary key, v integer)", "insert into t values (1, 0)"});
  att.Disconnect();
  fb::ConnectOptions o;
  o.lockTimeoutSeconds = 1;
  att.SetOptions(o);
  ASSERT_TRUE(att.Connect());
  fb::Transaction a(att), b(att);
  ASSERT_TRUE(a.Execute("update t set v = 1 where k = 1"));
  // Read committed: b does not see a's uncommitted work and waits at most 1 s to write.
  auto rows = std::vector<fb::Row>();
  fb::RowSet rs;
  ASSERT_TRUE(b.Execute("select v from t where k = 1", {}, &rs));
  EXPECT_EQ(rs.rows[0][0].AsInt(), 0);
  auto t0 = std::chrono::steady_clock::now();
  // a still holds the row, so this update must fail after its wait. Both transactions run on one
  // thread and a commits only further down, so a wait without a limit would never end here.
  fb::Result r = b.Execute("update t set v = 2 where k = 1");
  auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_FALSE(r);
  EXPECT_LT(waited, std::chrono::seconds(5));
  b.Rollback();
  ASSERT_TRUE(a.Commit());
  // b starts again after its rollback and now reads the committed 1. rs is used a second time, so
  // its first row must be the new one, not the old 0.
  ASSERT_TRUE(b.Execute("select v from t where k = 1", {}, &rs));
  EXPECT_EQ(rs.rows[0][0].AsInt(), 1);
  b.Commit();
}

TEST_F(DbTest, ProceduresGeneratorsAndTables) {
  fb::Attachment att;
  CreateDb(att, dbPath);
  Exec(att, {"create table b (k integer)", "create view bv as select k from b", "create generator g1",
             "create procedure addup (a integer, b integer) returns (s integer, t varchar(10)) as "
             "begin s = a + b; t = 'sum'; end"});
  std::vector<std::string> tables;
  ASSERT_TRUE(att.UserTables(tables));
  EXPECT_EQ(tables, std::vector<std::string>{"B"});  // no views, no system tables

  int64_t v = 0;
  ASSERT_TRUE(att.Generator("G1", 1, v));
  EXPECT_EQ(v, 1);
  // Generator adds the step and returns the new value: 1 + 5 = 6, while a step of 0 reads it
  // unchanged. A name with other SQL in it is refused.
  ASSERT_TRUE(att.Generator("G1", 5, v));
  EXPECT_EQ(v, 6);
  ASSERT_TRUE(att.Generator("G1", 0, v));
  EXPECT_EQ(v, 6);
  EXPECT_FALSE(att.Generator("G1; drop table b", 0, v));

  fb::Transaction tra(att);
  fb::RowSet out;
  fb::Result r = tra.ExecuteProcedure("ADDUP", {fb::Value::Int32(40), 2}, &out);
  ASSERT_TRUE(r) << r.error;
  ASSERT_EQ(out.rows.size(), 1u);
  EXPECT_EQ(out.rows[0]["S"].AsInt(), 42);
  EXPECT_EQ(out.rows[0]["T"].AsString(), "sum");
  r = tra.Execute("insert into b (k) values (?P0) returning k", {7}, &out);
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(out.rows.at(0)[0].AsInt(), 7);
  EXPECT_TRUE(tra.Commit());
}

TEST_F(DbTest, StatementIsPreparedOnceAndRunMany) {
  fb::Attachment att;
  CreateDb(att, dbPath);
  Exec(att, {"create table t (k integer)"});
  fb::Transaction tra(att);
  fb::Statement st(tra);
  ASSERT_TRUE(st.Prepare("insert into t values (?P0)"));
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(st.Execute({i}));
  ASSERT_TRUE(tra.Commit());
  // The statement stays prepared across the commit, so no second Prepare is needed.
  ASSERT_TRUE(st.Execute({1000}));  // starts the transaction again
  ASSERT_TRUE(tra.Commit());
  int n = 0;
  fb::Statement q(tra);
  ASSERT_TRUE(q.Prepare("select k from t where k >= ?P0 order by k"));
  // Rows 45 to 49 and 1000 match. The callback goes on after 45 and 46 and returns false at 47, so
  // n is 3; the early stop still counts as success and closes the cursor.
  ASSERT_TRUE(q.Query({45}, [&](const fb::Row& r) {
    EXPECT_TRUE(q.Open());
    ++n;
    return r[0].AsInt() < 47;  // stop early
  }));
  EXPECT_FALSE(q.Open());
  EXPECT_EQ(n, 3);
  tra.Commit();
}

TEST_F(DbTest, ForcedWritesSwitchedAndReadBack) {
  fb::Attachment att;
  CreateDb(att, dbPath);
  // The setting is switched both ways, and each value is read by a new attachment while att stays
  // in place. flag starts at -1 so that an unfilled result matches neither 0 nor 1.
  for (bool on : {true, false, true}) {
    fb::Result r = fb::SetForcedWrites(dbPath, fb::ConnectOptions{}, on);
    ASSERT_TRUE(r) << r.error;
    fb::Attachment other;
    other.SetPath(dbPath);
    ASSERT_TRUE(other.Connect());
    int flag = -1;
    ASSERT_TRUE(other.ForcedWrites(flag));
    EXPECT_EQ(flag, on ? 1 : 0);
  }
  fb::Result r = fb::SetForcedWrites(prefix.path() + "/none.fdb", fb::ConnectOptions{}, true);
  EXPECT_FALSE(r);
  EXPECT_FALSE(r.error.empty());
}

TEST_F(DbTest, TwoProcessesShareOneDatabaseFile) {
  fb::Attachment att;
  CreateDb(att, dbPath);
  Exec(att, {"create table t (who varchar(20))", "insert into t values ('parent')"});
  ASSERT_TRUE(att.Connected());
  // A second process (isql, with the same FIREBIRD root) writes while we stay attached.
  std::string script = prefix.path() + "/child.sql";
  {
    // The inner scope closes the stream, which writes the script out before isql reads it.
    std::ofstream s(script);
    s << "connect '" << dbPath << "' user 'SYSDBA';\n"
      << "insert into t values ('child');\ncommit;\nselect count(*) from t;\nexit;\n";
  }
  std::string out = prefix.path() + "/child.out";
  // Error output goes into the same file as the results, so the search for "lock" below covers
  // both.
  std::string cmd = "isql-fb -q -i '" + script + "' > '" + out + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream o(out);
  std::stringstream ss;
  ss << o.rdbuf();
  EXPECT_NE(ss.str().find("2"), std::string::npos) << ss.str();
  EXPECT_EQ(ss.str().find("lock"), std::string::npos) << ss.str();
  auto rows = Select(att, "select who from t order by who");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0].AsString(), "child");
  EXPECT_EQ(rows[1][0].AsString(), "parent");
}

}  // namespace
}  // namespace hx::testing
