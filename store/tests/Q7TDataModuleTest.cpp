/*
 * Runs `CheckVersion` on databases that are empty, current, newer or laid out as at older
 * versions, and checks that upgrades end at version 14 with their data converted. The tests
 * prepare the file through their own attachment, let the module work on it, and then read the
 * system catalogue and the rows through an attachment again. `BuildOldDatabase` and `TestGeometry`
 * supply old layouts and simple cell positions, so each converted value can be worked out by hand.
 * The remaining tests cover statement execution, table counts, forced writes, the template file,
 * the password setting and the micro-degree conversion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "cellkey/Tessdex.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "store/CellProcedures.h"
#include "store/DatabaseTemplate.h"
#include "store/Q7TDataModule.h"
#include "store/tests/DbTestSupport.h"

namespace hx::testing {
namespace {

// These three sets are compared as a whole, so a leftover object fails a test just as a missing
// one does.
const std::set<std::string> kTables = {"LAKES", "LINENODES", "MARKLINE", "MLGROUP", "SYSTEM"};
const std::set<std::string> kGenerators = {"GEN_LAKEID", "LINENODES_GEN", "MARKLINE_GEN", "MLGROUP_GEN"};
const std::set<std::string> kTriggers = {"LINENODES_TRIG", "MARKLINE_TRIG", "MLGROUP_TRIG", "TRG_LAKE"};

class ModuleTest : public DbTest {
 protected:
  // Does not connect, because each test first creates the file in the state it needs and some
  // check that the module connects by itself.
  void SetUp() override {
    DbTest::SetUp();
    dm.SetUi(&ui);
    dm.SetProgressWindow(&progress);
  }
  void OpenModule() {
    dm.SetDatabaseName(dbPath);
    // A failed ASSERT leaves only this helper and not the calling test, which then goes on with an
    // unconnected module.
    ASSERT_TRUE(dm.Connect("")) << dm.LastError;
  }
  // Needs a SYSTEM table with a row in it; there is no check for an empty result.
  int Version(fb::Attachment& att) { return Select(att, "select VERSION from SYSTEM")[0][0].AsInt(); }

  // The source is a text blob, so it is cast to a varchar to be read as a string. The name must be
  // in capitals, as the catalogue stores unquoted names that way. An unknown procedure gives an
  // empty text.
  std::string ProcSource(fb::Attachment& att, const std::string& name) {
    auto rows = Select(att, "select cast(rdb$procedure_source as varchar(8000)) from rdb$procedures "
                            "where rdb$procedure_name = ?P0", {name});
    return rows.empty() ? std::string() : rows[0][0].AsString();
  }

  // Describes a version 14 database without depth or rough tables and with its one preset lake, so
  // it does not fit a test that has added either.
  void ExpectCurrentSchema(fb::Attachment& att) {
    EXPECT_EQ(Tables(att), kTables);
    EXPECT_EQ(Generators(att), kGenerators);
    EXPECT_EQ(Triggers(att), kTriggers);
    EXPECT_EQ(Version(att), 14);
    auto sys = Select(att, "select * from SYSTEM");
    ASSERT_EQ(sys.size(), 1u);
    // `SELECT *` is used so that a missing column shows as a negative index and not as a failed
    // statement.
    EXPECT_GE(sys[0].IndexOf("PWD"), 0);
    // Foreign keys of the mark tables.
    auto fks = Names(att, "select rdb$relation_name from rdb$relation_constraints where rdb$constraint_type = 'FOREIGN KEY'");
    EXPECT_EQ(fks, (std::set<std::string>{"LINENODES", "MARKLINE"}));
    auto lakes = Select(att, "select * from LAKES");
    ASSERT_EQ(lakes.size(), 1u);
    EXPECT_EQ(lakes[0]["ALTITUDE"].AsInt(), -625);
    EXPECT_NEAR(lakes[0]["LAT"].AsDouble(), -41.82484, 1e-4);
    EXPECT_NEAR(lakes[0]["LNG"].AsDouble(), 172.8398, 1e-3);
    EXPECT_EQ(lakes[0]["LAKEDESC"].AsString(), "Lake Rotoiti");
    EXPECT_EQ(lakes[0]["LAKEID"].AsInt(), 1);
  }

  RecordingUi ui;
  RecordingProgress progress;
  TQ7TDataModule dm;
};

TEST_F(ModuleTest, EmptyDatabaseBecomesVersion14) {
  {
    fb::Attachment att;
    CreateDb(att, dbPath);
  }
  OpenModule();
  dm.CheckVersion();
  // The text after `<<` is evaluated only when the check fails, so `front` is not called on an
  // empty list.
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
  EXPECT_EQ(ui.beeps, 0);
  EXPECT_TRUE(dm.Connected());  // left as it was

  fb::Attachment att;
  att.SetPath(dbPath);
  // The module is still connected, so what is read from here on has been committed by the upgrade.
  ASSERT_TRUE(att.Connect());
  ExpectCurrentSchema(att);
  auto groups = Select(att, "select GRPKEY, GRPDESC from MLGROUP");
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0][0].AsInt(), 1);
  EXPECT_EQ(groups[0][1].AsString(), "Main");
  EXPECT_EQ(Select(att, "select count(*) from MARKLINE")[0][0].AsInt(), 0);
  EXPECT_EQ(Select(att, "select count(*) from LINENODES")[0][0].AsInt(), 0);
  EXPECT_TRUE(Procedures(att).empty());
  EXPECT_EQ(Select(att, "select rdb$character_set_name from rdb$database")[0][0].AsString(), "UTF8");

  // Progress: checking, upgrading stage 1, the bar over the tables, hide.
  ASSERT_GE(progress.posts.size(), 5u);
  // The size check above guards the fixed indices used here and the step back from the end.
  EXPECT_EQ(progress.posts.front().message, kProgressMessage);
  EXPECT_EQ(progress.posts.front().wParam, -12);
  EXPECT_EQ(progress.posts[1].wParam, -100);
  EXPECT_EQ(progress.posts[1].lParam, 1);
  EXPECT_EQ(progress.posts[2].wParam, -9);
  EXPECT_EQ(progress.posts[3].wParam, -101);
  EXPECT_EQ(progress.posts[3].lParam, 4);
  EXPECT_EQ(progress.posts.back().wParam, -1000);
  EXPECT_EQ(progress.posts[progress.posts.size() - 2].wParam, -102);
  // Carries the same 4 that was posted when the bar was set up, so the bar has run to its end.
  EXPECT_EQ(progress.posts[progress.posts.size() - 2].lParam, 4);

  // Triggers hand out keys.
  MarkValues m;
  m.MarkType = 1;
  m.Lat = -41.5;
  m.Lon = -3.25;
  m.Text = std::string(100, 'x');
  int32_t k1 = dm.InsertMark(m);
  int32_t k2 = dm.InsertMark(m);  // same moment, same latitude: still its own key
  // The upgrade itself creates no marks, so the generator hands out 1 first.
  EXPECT_EQ(k1, 1);
  EXPECT_EQ(k2, 2);
  auto row = Select(att, "select LAT, LNG, MLDESC, GRPID from MARKLINE where MLKEY = ?P0", {k2});
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0][0].AsInt(), -41500000);
  // -3.25 + 360 = 356.75 degrees.
  EXPECT_EQ(row[0][1].AsInt(), 356750000);
  EXPECT_EQ(row[0][2].AsString(), std::string(80, 'x'));
  // No group was set on the mark, so it falls into group 1, the preset "Main".
  EXPECT_EQ(row[0][3].AsInt(), 1);
  EXPECT_TRUE(dm.ExecuteSQL("insert into LAKES (ALTITUDE, LAT, LNG, LAKEDESC) values (?P0, ?P1, ?P2, ?P3)",
                            {-10, 1.5, 2.5, "Vatnet"}));
  // The preset lake has key 1, and the trigger carries on from there.
  EXPECT_EQ(Select(att, "select LAKEID from LAKES where LAKEDESC = 'Vatnet'")[0][0].AsInt(), 2);
}

TEST_F(ModuleTest, NewerAndCurrentVersionsAreLeftAlone) {
  {
    fb::Attachment att;
    CreateDb(att, dbPath);
    Exec(att, {"CREATE TABLE SYSTEM (VERSION INTEGER NOT NULL PRIMARY KEY, USERINT INTEGER, USERCHAR VARCHAR(200))",
               "insert into SYSTEM values (15, 0, '')"});
  }
  dm.SetDatabaseName(dbPath);
  dm.CheckVersion();  // connects by itself and goes back to not connected
  EXPECT_FALSE(dm.Connected());
  EXPECT_EQ(ui.beeps, 2);
  EXPECT_TRUE(ui.messages.empty());
  fb::Attachment att;
  att.SetPath(dbPath);
  ASSERT_TRUE(att.Connect());
  // Nothing may be added to a newer database, whose layout the module does not know.
  EXPECT_EQ(Tables(att), std::set<std::string>{"SYSTEM"});
  EXPECT_EQ(Version(att), 15);
  EXPECT_TRUE(Generators(att).empty());

  // Version 14 stays as it is, rows included.
  Exec(att, {"update SYSTEM set VERSION = 0"});
  // Version 0 sends the same file through the whole upgrade, this time starting from an existing
  // SYSTEM table without the PWD column.
  dm.CheckVersion();
  ExpectCurrentSchema(att);
  // The extra row acts as a marker: if the next check rebuilt the tables, the count at the end
  // would be 1 and not 2.
  Exec(att, {"insert into MLGROUP (GRPDESC) values ('Second')"});
  // Clears the two beeps of the newer version, so the next check counts from zero.
  ui.beeps = 0;
  dm.CheckVersion();
  EXPECT_EQ(ui.beeps, 0);
  EXPECT_TRUE(ui.messages.empty());
  ExpectCurrentSchema(att);
  EXPECT_EQ(Select(att, "select count(*) from MLGROUP")[0][0].AsInt(), 2);
}

// Cell geometry of the old mark tables for the tests: simple, exact and
// different for every level, table and cell.
OldMarkGeometry TestGeometry() {
  OldMarkGeometry g;
  // Cell 11 of table 5 at level 9 gives x = 11000 + 50 + 9 = 11059 and y = 45000, which the next
  // function turns into latitude 0.45 and longitude -0.11059. Mixing up level, table or code
  // changes the result.
  g.CellCentreIn = [](int level, int64_t table, int32_t pcode, double& x, double& y) {
    x = pcode * 1000.0 + table * 10.0 + level;
    y = 5000.0 * level;
    return true;
  };
  g.EqualAreaToLatLong = [](double x, double y, double& lat, double& lon) {
    lat = y / 100000.0;
    lon = -x / 100000.0;
  };
  // Doubling here and dividing by twice as much on the way back makes both routes to latitude and
  // longitude agree, so a node without an offset lands on its mark.
  g.EqualAreaToMerc = [](double x, double y, double& mx, double& my) {
    mx = 2 * x;
    my = 2 * y;
  };
  g.MercToLatLong = [](double mx, double my, double& lat, double& lon) {
    lat = my / 200000.0;
    lon = -mx / 200000.0;
  };
  return g;
}

const double kOldDate = 40000.5;

// Repeats a whole string, because the fill constructor of `std::string` takes a single byte and
// cannot repeat a two-byte letter.
std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// Builds a database as an older release left it at the given version.
void BuildOldDatabase(fb::Attachment& att, int version, TQ7TDataModule& dm) {
  // The version decides which objects exist: the Pwd column from 7, rough tables from 8, MARKLINE
  // from 9, the old cell mark tables below 10. Depth procedures exist below 6 under one name and
  // from 11 under another; between them there are none, so the upgrade has to create them.
  std::vector<std::string> sql = {
      std::string("CREATE TABLE SYSTEM (VERSION INTEGER NOT NULL PRIMARY KEY, USERINT INTEGER, USERCHAR VARCHAR(200)") +
          (version >= 7 ? ", Pwd VARCHAR(20))" : ")"),
      "insert into SYSTEM (VERSION, USERINT, USERCHAR) values (" + std::to_string(version) + ", 0, '')",
      store::DepthTableSql("BATHY45"),
      store::DepthTableSql("BATHI123"),
      "insert into BATHY45 values (7, 250, 3)",
  };
  if (version < 6) {
    // The bodies are empty, so any threshold found in the source afterwards must come from the
    // upgrade.
    for (const char* t : {"BATHY45", "BATHI123"})
      sql.push_back(std::string("create procedure UPDATE_") + t +
                    " (PCODE INTEGER, DEPTH SMALLINT, ICOUNT SMALLINT) as begin end");
  }
  if (version >= 11) {
    for (const char* t : {"BATHY45", "BATHI123"})
      sql.push_back(std::string("create procedure UPDATE2_") + t +
                    " (PCODE INTEGER, DEPTH SMALLINT, ICOUNT SMALLINT, UMODE SMALLINT) as begin end");
  }
  if (version >= 8) {
    sql.push_back(store::RHTableSql("ROUGHD45"));
    sql.push_back("create procedure UPDATE2_ROUGHD45 (PCODE INTEGER, ROUGH SMALLINT, HARD SMALLINT, "
                  "ICOUNT SMALLINT, UMODE SMALLINT, UTYPE SMALLINT) as begin end");
  }
  if (version < 10) {
    // Marks kept per cell in old mark tables, nodes of lines in LINE_NODES.
    for (const char* t : {"MARY5", "MARI7"}) {
      sql.push_back(std::string("create table ") + t +
                    " (PCODE INTEGER, MTYPE SMALLINT, HEIGHT INTEGER, DESCR VARCHAR(100), MDATE TIMESTAMP, COLOUR INTEGER)");
      sql.push_back(std::string("create procedure update_") + t + " (PCODE INTEGER) as begin end");
    }
    sql.push_back("create table LINE_NODES (PCODE INTEGER, X INTEGER, Y INTEGER, Z INTEGER)");
    // The rows cover a plain mark, a line with nodes, a line without nodes, a net, a net whose
    // text grows too long, and a frustum in a level 15 table. Nodes belong to a line by having the
    // same PCODE.
    sql.push_back("insert into MARY5 values (11, 1, 50, 'fish one', '2009-07-06 12:00', 2)");
    sql.push_back("insert into MARY5 values (12, 100, 0, 'line a', '2009-07-06 12:00', 3)");
    sql.push_back("insert into MARY5 values (13, 100, 0, 'no nodes', '2009-07-06 12:00', 3)");
    sql.push_back("insert into MARY5 values (14, 102, 77, 'net', '2009-07-06 12:00', 5)");
    sql.push_back("insert into MARY5 values (15, 102, 1, '" + Repeat("\xC3\xB8", 70) + "', '2009-07-06 12:00', 7)");
    sql.push_back("insert into MARI7 values (21, 4, 9, 'frustum', '2009-07-06 12:00', 6)");
    sql.push_back("insert into LINE_NODES values (12, 100, -20, 50)");
    sql.push_back("insert into LINE_NODES values (12, 200, -25, 60)");
    sql.push_back("insert into LINE_NODES values (14, 10, 33, 10)");
    sql.push_back("insert into LINE_NODES values (15, 0, 5, 0)");
  }
  for (const auto& s : sql) {
    // Each statement gets its own transaction because Firebird lets rows be written to a new table
    // only after the table has been committed.
    fb::Transaction t(att);
    fb::Result r = t.Execute(s);
    ASSERT_TRUE(r) << s << "\n" << r.error;
    ASSERT_TRUE(t.Commit());
  }
  if (version >= 9) {
    // Groups come first, since marks refer to them by foreign key. The module makes these tables
    // itself, so it must already be connected.
    ASSERT_TRUE(dm.CreateGroupTable());
    ASSERT_TRUE(dm.CreateMarkTables());
    // Marks of the old colour numbers and a frustum.
    for (const char* s : {"insert into MARKLINE (MLTYPE, LAT, LNG, COLOUR, MLDESC) values (1, 1, 1, 0, 'c0')",
                          "insert into MARKLINE (MLTYPE, LAT, LNG, COLOUR, MLDESC) values (1, 1, 1, 6, 'c6')",
                          "insert into MARKLINE (MLTYPE, LAT, LNG, COLOUR, MLDESC) values (4, 1, 1, 7, 'c7')",
                          "insert into MARKLINE (MLTYPE, LAT, LNG, COLOUR, MLDESC) values (1, 1, 1, 12345, 'c12345')"}) {
      ASSERT_TRUE(dm.ExecuteSQL(s));
    }
  }
}

// The flags state what is expected of a version and do not steer the upgrade. Versions below 3 are
// purged, so they end without marks whatever `recolours` says.
struct UpgradeCase {
  int version;
  bool converts;    // old marks are moved into MARKLINE
  bool recolours;   // colour numbers and frustums are rewritten
};

class UpgradeTest : public ModuleTest, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(UpgradeTest, OldDatabaseUpgradesStepByStepTo14) {
  const UpgradeCase c = GetParam();
  fb::Attachment att;
  CreateDb(att, dbPath);
  OpenModule();
  // Has to be set before `CheckVersion`, or the conversion would use the real cell positions and
  // the values below would not match.
  dm.SetOldMarkGeometry(TestGeometry());
  BuildOldDatabase(att, c.version, dm);
  ASSERT_TRUE(ui.messages.empty());

  dm.CheckVersion();
  // Lists each message by itself, so a failed step shows its own text and not just a count.
  for (const auto& m : ui.messages) ADD_FAILURE() << "message: " << m;

  std::set<std::string> expected = kTables;
  for (const char* t : {"BATHY45", "BATHI123"}) expected.insert(t);
  if (c.version >= 8) expected.insert("ROUGHD45");
  if (c.version < 10) for (const char* t : {"MARY5", "MARI7", "LINE_NODES"}) expected.insert(t);  // old tables stay
  EXPECT_EQ(Tables(att), expected);
  EXPECT_EQ(Version(att), 14);
  EXPECT_EQ(Generators(att), kGenerators);
  EXPECT_EQ(Triggers(att), kTriggers);

  // The depth procedures are current: threshold 30 deep-sea, 100 inshore.
  const std::string deep = ProcSource(att, "UPDATE2_BATHY45");
  const std::string inshore = ProcSource(att, "UPDATE2_BATHI123");
  EXPECT_NE(deep.find("NEWDEPTH > 30"), std::string::npos) << deep;
  EXPECT_NE(inshore.find("NEWDEPTH > 100"), std::string::npos) << inshore;
  {
    fb::Transaction t(att);
    ASSERT_TRUE(t.ExecuteProcedure("UPDATE2_BATHY45", {fb::Value::Int32(1), 100, 3, 0}));
    ASSERT_TRUE(t.ExecuteProcedure("UPDATE2_BATHY45", {fb::Value::Int32(1), 104, 1, 0}));
    ASSERT_TRUE(t.Commit());
    auto cell = Select(att, "select DEPTH, ICOUNT from BATHY45 where PCODE = 1");
    ASSERT_EQ(cell.size(), 1u);
    // The mean is weighted by count: (100 * 3 + 104 * 1) / 4 = 101, with 3 + 1 = 4 soundings.
    EXPECT_EQ(cell[0][0].AsInt(), 101);
    EXPECT_EQ(cell[0][1].AsInt(), 4);
  }
  if (c.version < 6) {  // the oldest procedures were rewritten too
    EXPECT_NE(ProcSource(att, "UPDATE_BATHY45").find("NEWDEPTH > 30"), std::string::npos);
    // The older inshore procedure has its own threshold of 5, against 100 in the newer one.
    EXPECT_NE(ProcSource(att, "UPDATE_BATHI123").find("NEWDEPTH > 5"), std::string::npos);
  }
  if (c.version >= 8) {
    EXPECT_NE(ProcSource(att, "UPDATE2_ROUGHD45").find("UTYPE = 1"), std::string::npos);
  }
  if (c.version < 3) {  // purged: old tables empty, their procedures gone
    // A purge empties the old mark tables but leaves the tables themselves, as the list of
    // expected tables above also says.
    EXPECT_EQ(Select(att, "select count(*) from MARY5")[0][0].AsInt(), 0);
    EXPECT_EQ(Select(att, "select count(*) from LINE_NODES")[0][0].AsInt(), 0);
    EXPECT_EQ(ProcSource(att, "UPDATE_MARY5"), "");
  }

  auto marks = Select(att, "select * from MARKLINE order by MLKEY");
  if (c.converts) {
    // Six old marks less the line without nodes.
    ASSERT_EQ(marks.size(), 5u);
    std::map<std::string, fb::Row> byText;
    // Rows are found by text, so the checks do not depend on the order in which the tables were
    // converted.
    for (const auto& m : marks) byText[m["MLDESC"].AsString()] = m;
    ASSERT_TRUE(byText.count("fish one"));
    const auto& fish = byText["fish one"];
    EXPECT_EQ(fish["MLTYPE"].AsInt(), 1);
    EXPECT_EQ(fish["HEIGHT"].AsInt(), 50);
    EXPECT_EQ(fish["COLOUR"].AsInt(), 32768);  // old green
    EXPECT_EQ(fish["LOCKED"].AsInt(), 0);
    EXPECT_EQ(fish["GRPID"].AsInt(), 1);
    EXPECT_EQ(fish["LAT"].AsInt(), 450000);          // centre of cell 11 of table 5, level 9
    EXPECT_EQ(fish["LNG"].AsInt(), 360000000 - 110590);  // -0.11059 wrapped
    EXPECT_NEAR(fish["MLDATE"].AsDateTime(), 40000.5, 1e-6);

    const auto& line = byText.at("line a");
    EXPECT_EQ(line["MLTYPE"].AsInt(), 100);
    // Old colour 3 becomes 65280, which is lime.
    EXPECT_EQ(line["COLOUR"].AsInt(), 65280);
    auto nodes = Select(att, "select * from LINENODES where LNFKEY = ?P0 order by LNKEY", {line["MLKEY"].AsInt()});
    ASSERT_EQ(nodes.size(), 2u);
    // centre Mercator (24118, 90000); node x counted westward, z northward
    EXPECT_EQ(nodes[0]["LNLAT"].AsInt(), 450250);
    EXPECT_EQ(nodes[0]["LNLNG"].AsInt(), 360000000 - 120090);
    // The depth comes from the old Y column, so in the old table Y is the vertical axis.
    EXPECT_EQ(nodes[0]["DEPTH"].AsInt(), -20);
    EXPECT_EQ(nodes[0]["LNTYPE"].AsInt(), 100);
    EXPECT_EQ(nodes[0]["TMP"].AsInt(), 0);
    EXPECT_EQ(nodes[1]["LNLAT"].AsInt(), 450300);
    EXPECT_EQ(nodes[1]["LNLNG"].AsInt(), 360000000 - 119590);
    EXPECT_EQ(nodes[1]["DEPTH"].AsInt(), -25);

    EXPECT_FALSE(byText.count("no nodes"));  // a line without nodes leaves nothing

    // Type 102 turns into 101, and the loss of its depths is noted in front of the text.
    const auto& net = byText.at("[Nettrack with No depth] net");
    EXPECT_EQ(net["MLTYPE"].AsInt(), 101);
    EXPECT_EQ(net["LOCKED"].AsInt(), 1);
    EXPECT_EQ(net["HEIGHT"].AsInt(), 77);
    EXPECT_EQ(net["COLOUR"].AsInt(), 16776960);
    auto netNodes = Select(att, "select DEPTH, LNTYPE from LINENODES where LNFKEY = ?P0", {net["MLKEY"].AsInt()});
    ASSERT_EQ(netNodes.size(), 1u);
    // The old node had 33 in Y, which is dropped for a net.
    EXPECT_EQ(netNodes[0][0].AsInt(), 0);
    EXPECT_EQ(netNodes[0][1].AsInt(), 101);

    // The prefix takes 25 characters, which leaves room for 55 of the 70 letters. The cut is made
    // after the prefix is added and counts characters, not bytes.
    const std::string longText = "[Nettrack with No depth] " + Repeat("\xC3\xB8", 55);  // 80 characters
    ASSERT_TRUE(byText.count(longText));
    EXPECT_EQ(byText[longText]["COLOUR"].AsInt(), 16777215);

    const auto& frustum = byText.at("frustum");  // level 15 cell
    // The old type 4 is folded into type 3, and old colour 6 becomes black.
    EXPECT_EQ(frustum["MLTYPE"].AsInt(), 3);
    EXPECT_EQ(frustum["COLOUR"].AsInt(), 0);
    // Level 15 enters the sum: y = 5000 * 15 = 75000 gives latitude 0.75, and x = 21000 + 70 + 15
    // = 21085 gives the longitude.
    EXPECT_EQ(frustum["LAT"].AsInt(), 750000);
    EXPECT_EQ(frustum["LNG"].AsInt(), 360000000 - 210850);
  } else if (c.version < 3) {
    EXPECT_TRUE(marks.empty());
  } else {
    // Versions 10 and 12 get here with the four marks inserted by `BuildOldDatabase`.
    ASSERT_EQ(marks.size(), 4u);
    std::map<std::string, std::pair<int, int>> got;
    for (const auto& m : marks) got[m["MLDESC"].AsString()] = {m["COLOUR"].AsInt(), m["MLTYPE"].AsInt()};
    if (c.recolours) {
      // Old colour 0 turns white and 6 turns black. This must happen just once, since 0 is also
      // the new value of black and a second pass would turn it white.
      EXPECT_EQ(got["c0"], std::make_pair(16777215, 1));
      EXPECT_EQ(got["c6"], std::make_pair(0, 1));
      EXPECT_EQ(got["c7"], std::make_pair(16777215, 3));
    } else {
      // From version 12 on the numbers are taken as real colours, and type 4 stays as it is.
      EXPECT_EQ(got["c0"], std::make_pair(0, 1));
      EXPECT_EQ(got["c6"], std::make_pair(6, 1));
      EXPECT_EQ(got["c7"], std::make_pair(7, 4));
    }
    EXPECT_EQ(got["c12345"], std::make_pair(12345, 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, UpgradeTest,
                         ::testing::Values(UpgradeCase{0, false, true}, UpgradeCase{2, false, true},
                                           UpgradeCase{5, true, true}, UpgradeCase{8, true, true},
                                           UpgradeCase{10, false, true}, UpgradeCase{12, false, false}),
                         [](const auto& info) { return "V" + std::to_string(info.param.version); });

TEST_F(ModuleTest, OldMarksLandAtTheCentreOfTheirCell) {
  // Real cell keys of two positions: a Deepsea mark and an Inshore line.
  struct Pos {
    int level;
    double lat, lon;
    int64_t table;
    int32_t pcode;
  } pos[] = {{9, 69.65, 18.96, 0, 0}, {15, -41.2, -5.5, 0, 0}};
  // Must precede the key calculation, and it also has to match the range the module uses when it
  // turns the cells back into positions.
  SetSuiteCellRange();
  for (auto& p : pos) {
    double x, y;
    LatLongToEqualArea(x, y, p.lat, p.lon);
    uint64_t key = 0;
    polar2pn(x, y, CellKeyBits(p.level), &key);
    // The same split as in `TPeanoDataBase`: the top bits are the table and the next 32 the code.
    // The cast through an unsigned type keeps just those 32 bits before they are read as signed.
    p.table = int64_t(key >> (64 - p.level));
    p.pcode = int32_t(uint32_t(key >> (32 - p.level)));
  }
  fb::Attachment att;
  CreateDb(att, dbPath);
  // MARY tables hold level 9 cells and MARI tables level 15 cells, each followed by its table
  // number.
  const std::string deep = "MARY" + std::to_string(pos[0].table);
  const std::string inshore = "MARI" + std::to_string(pos[1].table);
  std::vector<std::string> sql = {
      "CREATE TABLE SYSTEM (VERSION INTEGER NOT NULL PRIMARY KEY, USERINT INTEGER, USERCHAR VARCHAR(200), Pwd VARCHAR(20))",
      "insert into SYSTEM (VERSION, USERINT, USERCHAR) values (8, 0, '')",
      "create table LINE_NODES (PCODE INTEGER, X INTEGER, Y INTEGER, Z INTEGER)",
      "insert into LINE_NODES values (" + std::to_string(pos[1].pcode) + ", 0, 12, 0)"};
  for (const auto& t : {deep, inshore})
    sql.push_back("create table " + t + " (PCODE INTEGER, MTYPE SMALLINT, HEIGHT INTEGER, DESCR VARCHAR(80), "
                  "MDATE TIMESTAMP, COLOUR INTEGER)");
  // The date is null here, so the conversion must also cope with marks that have none.
  sql.push_back("insert into " + deep + " values (" + std::to_string(pos[0].pcode) + ", 1, 40, 'deep', null, 1)");
  sql.push_back("insert into " + inshore + " values (" + std::to_string(pos[1].pcode) + ", 100, 0, 'shore', null, 1)");
  Exec(att, sql);

  OpenModule();  // no geometry set: the suite's own serves
  dm.CheckVersion();
  for (const auto& m : ui.messages) ADD_FAILURE() << "message: " << m;
  EXPECT_EQ(Version(att), 14);
  auto a = Select(att, "select LAT, LNG, MLKEY from MARKLINE where MLDESC = 'deep'");
  auto b = Select(att, "select LAT, LNG, MLKEY from MARKLINE where MLDESC = 'shore'");
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  // Level 9 cells are some 30 m wide, level 15 cells some 4 m.
  EXPECT_NEAR(a[0][0].AsInt(), DegreesToMicro(false, 69.65), 300);
  // Allows more than the latitude does, because a degree of longitude is shorter this far north:
  // 1000 micro-degrees are about 39 m here, against 33 m for 300 of latitude.
  EXPECT_NEAR(a[0][1].AsInt(), DegreesToMicro(true, 18.96), 1000);
  EXPECT_NEAR(b[0][0].AsInt(), DegreesToMicro(false, -41.2), 50);
  EXPECT_NEAR(b[0][1].AsInt(), DegreesToMicro(true, -5.5), 100);
  auto nodes = Select(att, "select LNLAT, LNLNG, DEPTH from LINENODES where LNFKEY = ?P0", {b[0][2].AsInt()});
  ASSERT_EQ(nodes.size(), 1u);  // a node at the centre of the cell
  // The node goes through Mercator and back while the mark is converted directly, so a difference
  // of about 2 m is allowed.
  EXPECT_NEAR(nodes[0][0].AsInt(), b[0][0].AsInt(), 20);
  EXPECT_NEAR(nodes[0][1].AsInt(), b[0][1].AsInt(), 20);
  EXPECT_EQ(nodes[0][2].AsInt(), 12);
}

TEST_F(ModuleTest, Version8WithEmptyMarkTablesRecreatesThem) {
  fb::Attachment att;
  CreateDb(att, dbPath);
  OpenModule();
  dm.CheckVersion();
  int64_t gen = 0;
  // Moves the generator ahead, so that one kept from before would hand out a key above 5.
  ASSERT_TRUE(att.Generator("MARKLINE_GEN", 5, gen));  // a used generator...
  // Puts the file back to version 8 with empty mark tables. The lakes are dropped as well, because
  // the later steps create them again.
  Exec(att, {"update SYSTEM set VERSION = 8", "drop table LAKES", "drop generator GEN_LAKEID"});
  dm.CheckVersion();
  for (const auto& m : ui.messages) ADD_FAILURE() << "message: " << m;
  ExpectCurrentSchema(att);
  MarkValues m;
  m.MarkType = 2;
  EXPECT_EQ(dm.InsertMark(m), 1);  // ...starts again with the new tables
}

// The counterpart of the test before: once a mark is stored, the same step must refuse to recreate
// the tables.
TEST_F(ModuleTest, MarkTablesHoldingRowsAreNeverDropped) {
  fb::Attachment att;
  CreateDb(att, dbPath);
  OpenModule();
  dm.CheckVersion();
  MarkValues m;
  m.MarkType = 1;
  m.Text = "my best spot";
  const int32_t key = dm.InsertMark(m);
  ASSERT_GT(key, 0);
  Exec(att, {"update SYSTEM set VERSION = 8"});

  dm.CheckVersion();
  ASSERT_FALSE(ui.messages.empty());
  bool reported = false;
  // The message has to name the table, so the user can see what stopped the upgrade.
  for (const auto& msg : ui.messages) reported |= msg.find("MARKLINE") != std::string::npos;
  EXPECT_TRUE(reported);
  EXPECT_EQ(Version(att), 8);  // the step failed: the version stays
  auto rows = Select(att, "select MLDESC from MARKLINE where MLKEY = ?P0", {key});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].AsString(), "my best spot");
  // The refused step may not have taken away the triggers or generators either, or new marks would
  // get no keys.
  EXPECT_EQ(Triggers(att), kTriggers);
  EXPECT_EQ(Generators(att), kGenerators);
}

TEST_F(ModuleTest, ExecuteAndExistTakeBoundParameters) {
  {
    fb::Attachment att;
    CreateDb(att, dbPath);
  }
  OpenModule();
  dm.CheckVersion();
  // The quote would end a text literal if the value were pasted into the statement. As a bound
  // parameter it stays plain data, and the next lines find it again unchanged.
  const std::string name = "Ola's plot'); drop table MLGROUP; --";
  EXPECT_TRUE(dm.ExecuteSQL("insert into MLGROUP (GRPDESC) values (?P0)", {name}));
  EXPECT_TRUE(dm.ExecuteExistSQL("select * from MLGROUP where GRPDESC = ?P0", {name}));
  EXPECT_FALSE(dm.ExecuteExistSQL("select * from MLGROUP where GRPDESC = ?P0", {"nobody"}));
  // Catalogue names are in capitals, so the name must be matched without regard to case.
  EXPECT_TRUE(dm.TableExists("mlgroup"));
  EXPECT_TRUE(ui.messages.empty());

  EXPECT_FALSE(dm.ExecuteSQL("insert into NOWHERE values (?P0)", {1}));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].rfind("[ExecuteSQL] unexpected error=", 0), 0u) << ui.messages[0];
  EXPECT_NE(ui.messages[0].find("NOWHERE"), std::string::npos);
  // A failed query gives the same false as one that finds no rows; only the message tells them
  // apart.
  EXPECT_FALSE(dm.ExecuteExistSQL("select * from NOWHERE"));
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[1].rfind("[ExecuteExistSQL] unexpected error=", 0), 0u) << ui.messages[1];
  // Nothing stays open after failures.
  EXPECT_FALSE(dm.Adhoc2Trans.Active());
  EXPECT_FALSE(dm.AdhocTrans.Active());
  dm.ShowOpenQueries();
  // A query left open would have added a message of its own.
  EXPECT_EQ(ui.messages.size(), 2u);
}

TEST_F(ModuleTest, TablesAndCounts) {
  fb::Attachment att;
  CreateDb(att, dbPath);
  // SYSTEMX begins like SYSTEM, so a search by prefix would wrongly report that the SYSTEM table
  // exists.
  Exec(att, {store::DepthTableSql("BATHI1"), store::DepthTableSql("BATHI2"), store::DepthTableSql("BATHY9"),
             store::RHTableSql("ROUGHD9"), "create table SYSTEMX (a integer)"});
  dm.SetDatabaseName(dbPath);
  EXPECT_FALSE(dm.TableExists("System"));
  DatabaseCounts c = dm.GetDatabaseCounts();  // connects by itself
  EXPECT_EQ(c.BathiCount, 2);
  EXPECT_EQ(c.BathyCount, 1);
  EXPECT_EQ(c.RoughCount, 1);
  // Without a SYSTEM table the version counts as 0, which is also where an upgrade of an empty
  // database starts.
  EXPECT_EQ(c.Version, 0);
  EXPECT_EQ(c.ExpectedVersion, 14);
  dm.CheckVersion();
  EXPECT_TRUE(dm.TableExists("System"));
  EXPECT_EQ(dm.GetDatabaseCounts().Version, 14);
}

TEST_F(ModuleTest, ForcedWritesThroughTheModule) {
  {
    fb::Attachment att;
    CreateDb(att, dbPath);
  }
  OpenModule();
  // Switched on, off and on again, so at least two of the calls must really change the setting
  // whatever the file started with.
  dm.SetForcedWrites(true);
  EXPECT_EQ(dm.ForcedWrites(), 1);
  dm.SetForcedWrites(false);
  EXPECT_EQ(dm.ForcedWrites(), 0);
  dm.SetForcedWrites(true);
  EXPECT_EQ(dm.ForcedWrites(), 1);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ModuleTest, TemplateDatabaseHasTheCurrentSchema) {
  const std::string path = prefix.path() + "/" + store::kTemplateFileName;
  std::string error;
  ASSERT_TRUE(store::CreateEmptyDatabase(path, "", &error)) << error;
  fb::Attachment att;
  att.SetPath(path);
  ASSERT_TRUE(att.Connect());
  ExpectCurrentSchema(att);
  // Closed first, so that the refusal below is due to the file being there and not to an open
  // connection.
  att.Disconnect();
  EXPECT_FALSE(store::CreateEmptyDatabase(path, "", &error));  // never overwrites
  EXPECT_NE(error.find("exists"), std::string::npos);
}

TEST_F(DbTest, DatabasePasswordIsTheInstallationsSetting) {
  // The configuration record is shared by all tests in the program, so its file name is kept and
  // put back at the end.
  const std::string saved = ConfigRecord.ConfigFile;
  ConfigRecord.ConfigFile = prefix.path() + "/Halvorix.cfg";
  EXPECT_EQ(DatabasePassword(), "");
  WriteConfigSetting("DBPassword", "s", std::string("s3cret-for-test"));
  EXPECT_EQ(DatabasePassword(), "s3cret-for-test");
  ConfigRecord.ConfigFile = saved;
}

TEST(DegreesToMicro, RoundsAndWraps) {
  EXPECT_EQ(DegreesToMicro(false, 1.0000014), 1000001);
  // The tiny addition lifts the value clearly above the half, so the result does not hang on how
  // 2.5e-6 is stored in binary.
  EXPECT_EQ(DegreesToMicro(false, 2.5e-6 + 1e-12), 3);
  EXPECT_EQ(DegreesToMicro(false, -41.82484), -41824840);
  // Only longitudes wrap: -1.5 + 360 = 358.5, while the negative latitude above keeps its sign.
  EXPECT_EQ(DegreesToMicro(true, -1.5), 358500000);
  EXPECT_EQ(DegreesToMicro(true, 172.5), 172500000);
  // Two characters are four bytes here; a count in bytes would return a single letter.
  EXPECT_EQ(Utf8Left("\xC3\xB8\xC3\xB8\xC3\xB8", 2), "\xC3\xB8\xC3\xB8");
  EXPECT_EQ(Utf8Left("abc", 80), "abc");
}

}  // namespace
}  // namespace hx::testing
