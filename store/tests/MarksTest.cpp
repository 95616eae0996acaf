/*
 * Exercises storing, changing, deleting and listing of marks, lines, nodes, groups and lakes on a
 * database file that the fixture builds for each test. Writes go through the data module `dm`,
 * while `reader` is a second connection to the same file, so a row it finds has been committed and
 * not just held by the module. `RecordingUi` collects the messages, which lets a test tell a
 * failure left in `LastError` alone from one that was also shown. `MarkGroupList` and
 * `HalvorixRecord` are program-wide state, so the tests that use them set them up and judge them
 * in a fixed order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/KVXFunctions.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "store/DatabaseTemplate.h"
#include "store/Marks.h"
#include "store/Q7TDataModule.h"
#include "store/tests/DbTestSupport.h"

namespace hx::testing {
namespace {

class MarksTest : public DbTest {
 protected:
  // The file has to exist before either connection opens it, so the template call comes first. A
  // failed ASSERT here makes GoogleTest skip the test body, so the tests may take both connections
  // for granted.
  void SetUp() override {
    DbTest::SetUp();
    std::string error;
    ASSERT_TRUE(store::CreateEmptyDatabase(dbPath, "", &error)) << error;
    dm.SetUi(&ui);
    dm.SetDatabaseName(dbPath);
    ASSERT_TRUE(dm.Connect("")) << dm.LastError;
    reader.SetPath(dbPath);
    ASSERT_TRUE(reader.Connect());
  }

  // Builds a mark whose unlisted fields are fixed, so that tests can compare them by value. The
  // date is constant because the list test rebuilds its text from the same parts. Types from 101
  // up come out locked; type 100 and the marks do not.
  static TMarkRecord Mark(int32_t type, double lat, double lon, const std::string& text = "m", int32_t group = 1) {
    TMarkRecord m;
    m.MarkType = type;
    m.MarkDate = EncodeDate(2024, 5, 17) + EncodeTime(13, 45, 30, 0);
    m.GroupId = group;
    m.Lat = lat;
    m.Lon = lon;
    m.Height = -123;
    m.Colour = 255;
    m.Locked = type >= 101 ? 1 : 0;
    m.Text = text;
    return m;
  }

  // A missing row is recorded as a failure and then answered with an empty row, which keeps the
  // index from running past the end.
  fb::Row MarkRow(int32_t key) {
    auto rows = Select(reader, "select * from MARKLINE where MLKEY = ?P0", {fb::Value::Int32(key)});
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? fb::Row() : rows[0];
  }
  // Takes the first field of the first row unchecked, so the statement must return a row, as
  // `count(*)` does.
  int64_t Count(const std::string& sql) { return Select(reader, sql)[0][0].AsInt64(); }

  // Gives each node values that follow its index, so a row read back can be traced to its node:
  // index 1 gives 60000001, 5000001, Tmp 1 and Depth -10. Insert results are not looked at here;
  // callers count the rows instead.
  void AddNodes(int32_t owner, int32_t type, int n) {
    for (int i = 0; i < n; ++i) {
      TLineNodeRecord node;
      node.Owner = owner;
      node.NodeType = type;
      node.LatMicro = 60000000 + i;
      node.LngMicro = 5000000 + i;
      node.Tmp = i;
      node.Depth = -10 * i;
      dm.InsertLineNode(node);
    }
  }

  // Declared before `dm`, which holds a pointer to it: members are destroyed in reverse order, so
  // the module goes first.
  RecordingUi ui;
  TQ7TDataModule dm;
  fb::Attachment reader;
};

TEST(MarkNames, TypeNames) {
  // Besides the known types the table probes the gaps (5, 8, 99) and both outer sides (-1, 104),
  // since a lookup by range or by array index would go wrong there first.
  const std::pair<int, const char*> cases[] = {
      {1, "Fish"},       {2, "Danger Sign"}, {3, "Sphere"},        {4, "Frustrum"},      {6, "Cone"},
      {7, "Cube"},       {100, "Line"},      {101, "Boat Track"},  {102, "Net Track"},   {103, "Mooring Lines"},
      {5, "Unknown"},    {8, "Unknown"},     {0, "Unknown"},       {99, "Unknown"},      {104, "Unknown"},
      {-1, "Unknown"}};
  for (const auto& [type, name] : cases) EXPECT_EQ(MarkTypeName(type), name) << type;
}

TEST(MarkNames, ColourNames) {
  // Colours carry red in the lowest byte and blue in the third, so 255 is red and 0x800000 is
  // navy.
  EXPECT_EQ(ColourName(255), "clRed");
  EXPECT_EQ(ColourName(0), "clBlack");
  EXPECT_EQ(ColourName(0xFFFFFF), "clWhite");
  EXPECT_EQ(ColourName(0x800000), "clNavy");
  EXPECT_EQ(ColourName(0x00FF00), "clLime");
  EXPECT_EQ(ColourName(0x123456), "$00123456");
  EXPECT_EQ(ColourName(0x00ABCDEF), "$00ABCDEF");
  // A colour without a name is written as eight hex digits of its 32-bit pattern, so a negative
  // number comes out unsigned.
  EXPECT_EQ(ColourName(-1), "$FFFFFFFF");
}

TEST_F(MarksTest, InsertStoresMicroDegreesWrappedLongitudeAndCutText) {
  const std::string longText(100, 'x');
  TMarkRecord m = Mark(1, 59.123456, -5.5, longText);
  const int32_t key = dm.InsertMark(m);
  ASSERT_GT(key, 0) << dm.LastError;
  fb::Row row = MarkRow(key);
  EXPECT_EQ(row["MLTYPE"].AsInt(), 1);
  EXPECT_EQ(row["LAT"].AsInt(), 59123456);
  // -5.5 + 360 = 354.5 degrees, times one million.
  EXPECT_EQ(row["LNG"].AsInt(), 354500000);  // 0..360 form
  EXPECT_EQ(row["HEIGHT"].AsInt(), -123);
  EXPECT_EQ(row["COLOUR"].AsInt(), 255);
  EXPECT_EQ(row["GRPID"].AsInt(), 1);
  EXPECT_EQ(row["MLDESC"].AsString(), std::string(80, 'x'));
  // Dates count in days, so this tolerance is a little under one millisecond.
  EXPECT_NEAR(row["MLDATE"].AsDateTime(), m.MarkDate, 1e-8);
  // Read back: longitudes above 180 come back negative.
  EXPECT_DOUBLE_EQ(MicroToDegrees(row["LNG"].AsInt(), true), -5.5);

  // Characters, not bytes, are counted.
  const std::string norwegian = std::string(79, 'a') + "\xC3\xB8\xC3\xA6";  // 81 characters
  const int32_t key2 = dm.InsertMark(Mark(2, 1, 172.5, norwegian));
  ASSERT_GT(key2, 0) << dm.LastError;
  // The text has 81 characters in 83 bytes. Cutting to 80 characters keeps the first two-byte
  // letter whole and gives 81 bytes; a cut at 80 bytes would leave half a letter, which is not
  // valid UTF-8.
  EXPECT_EQ(MarkRow(key2)["MLDESC"].AsString(), std::string(79, 'a') + "\xC3\xB8");
  EXPECT_EQ(MarkRow(key2)["LNG"].AsInt(), 172500000);

  // Two marks of the same time and latitude get their own keys.
  const int32_t k3 = dm.InsertMark(Mark(3, 10, 10));
  // Differs from the mark before it in longitude only. Finding the new key by searching for time
  // and latitude would match both rows, so the key has to come from the insert itself.
  const int32_t k4 = dm.InsertMark(Mark(3, 10, 11));
  EXPECT_GT(k3, 0);
  EXPECT_GT(k4, 0);
  EXPECT_NE(k3, k4);
  EXPECT_EQ(MarkRow(k4)["LNG"].AsInt(), 11000000);
  EXPECT_TRUE(ui.messages.empty());

  // A position the columns cannot hold is refused.
  EXPECT_EQ(dm.InsertMark(Mark(1, std::nan(""), 1)), -1);
  // NaN has no integer form, so the insert has to stop with -1. Here the failure is shown to the
  // user as well as kept in `LastError`, unlike the failed updates in the next test.
  EXPECT_FALSE(dm.LastError.empty());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].rfind("Error saving mark or line. ", 0), 0u);
}

TEST_F(MarksTest, UpdateRewritesTheRow) {
  const int32_t key = dm.InsertMark(Mark(1, 60, 5));
  ASSERT_GT(key, 0);
  // Becomes group 2, after the "Main" group that the new database already has. It must be there
  // before the update, because the server checks the group of a mark.
  Exec(reader, {"insert into mlgroup (grpdesc) values ('Second')"});
  // Differs from the stored row in each field that is compared below, so a column left out of the
  // update shows up.
  TMarkRecord m = Mark(7, -41.5, -170.25, std::string(90, 'y'), 2);
  m.Key = key;
  m.Colour = 0x123456;
  m.Height = 55;
  m.Locked = 1;
  m.MarkDate += 1;
  EXPECT_EQ(dm.UpdateMark(m), key) << dm.LastError;
  fb::Row row = MarkRow(key);
  EXPECT_EQ(row["MLTYPE"].AsInt(), 7);
  EXPECT_EQ(row["GRPID"].AsInt(), 2);
  EXPECT_EQ(row["LAT"].AsInt(), -41500000);
  // -170.25 + 360 = 189.75: an update wraps the longitude just as an insert does.
  EXPECT_EQ(row["LNG"].AsInt(), 189750000);
  EXPECT_EQ(row["COLOUR"].AsInt(), 0x123456);
  EXPECT_EQ(row["HEIGHT"].AsInt(), 55);
  EXPECT_EQ(row["LOCKED"].AsInt(), 1);
  EXPECT_EQ(row["MLDESC"].AsString(), std::string(80, 'y'));
  EXPECT_NEAR(row["MLDATE"].AsDateTime(), m.MarkDate, 1e-8);

  // A key that is not there stores nothing and says so.
  m.Key = key + 1000;
  // An update that matches no row is no error to the server, so the module has to notice it by
  // itself and return -1.
  EXPECT_EQ(dm.UpdateMark(m), -1);
  EXPECT_NE(dm.LastError.find(std::to_string(key + 1000)), std::string::npos);
  // A group that does not exist is refused by the server.
  m.Key = key;
  m.GroupId = 99;
  EXPECT_EQ(dm.UpdateMark(m), -1);
  EXPECT_FALSE(dm.LastError.empty());
  // The refused update must leave the earlier group in place, which shows that nothing of it was
  // committed.
  EXPECT_EQ(MarkRow(key)["GRPID"].AsInt(), 2);
  EXPECT_TRUE(ui.messages.empty());
}

// The type passed to `DeleteMark`, not the type stored in the row, decides whether the nodes go
// too. The test runs through a track, a mark, a line passed off as a mark, and the line under its
// own type.
TEST_F(MarksTest, DeleteMarksAndLinesWithTheirNodes) {
  const int32_t track = dm.InsertMark(Mark(101, 60, 5));
  const int32_t line = dm.InsertMark(Mark(100, 61, 5));
  const int32_t fish = dm.InsertMark(Mark(1, 62, 5));
  ASSERT_GT(track, 0);
  AddNodes(track, 101, 3);
  AddNodes(line, 100, 2);
  EXPECT_EQ(Count("select count(*) from LINENODES"), 5);

  EXPECT_TRUE(dm.DeleteMark(track, 101)) << dm.LastError;
  EXPECT_EQ(Count("select count(*) from MARKLINE where MLKEY = " + std::to_string(track)), 0);
  // Five nodes less the three of the track; the two of the line must survive, so the delete has to
  // go by owner.
  EXPECT_EQ(Count("select count(*) from LINENODES"), 2);
  auto nodes = Select(reader, "select LNLAT, LNLNG, TMP, DEPTH, LNTYPE from LINENODES order by LNLAT");
  ASSERT_EQ(nodes.size(), 2u);
  // Row 1 is the node with index 1 in `AddNodes`, so each column can be checked against its own
  // value.
  EXPECT_EQ(nodes[1][0].AsInt(), 60000001);
  EXPECT_EQ(nodes[1][1].AsInt(), 5000001);
  EXPECT_EQ(nodes[1][2].AsInt(), 1);
  EXPECT_EQ(nodes[1][3].AsInt(), -10);
  EXPECT_EQ(nodes[1][4].AsInt(), 100);

  EXPECT_TRUE(dm.DeleteMark(fish, 1)) << dm.LastError;
  EXPECT_EQ(Count("select count(*) from MARKLINE where MLKEY = " + std::to_string(fish)), 0);
  EXPECT_EQ(Count("select count(*) from LINENODES"), 2);  // a mark leaves the nodes alone

  // A line deleted as a mark keeps its nodes, which hold on to the row.
  EXPECT_FALSE(dm.DeleteMark(line, 1));
  EXPECT_EQ(dm.LastError.rfind("Error in DataModule.DeleteMark. Error=", 0), 0u) << dm.LastError;
  // The foreign key of the nodes blocks the delete, and the line is still whole for the proper
  // delete that follows.
  EXPECT_EQ(Count("select count(*) from MARKLINE where MLKEY = " + std::to_string(line)), 1);
  EXPECT_TRUE(dm.DeleteMark(line, 100)) << dm.LastError;
  EXPECT_EQ(Count("select count(*) from MARKLINE"), 0);
  EXPECT_EQ(Count("select count(*) from LINENODES"), 0);
  // Covers the refused delete as well: its transaction must be ended too, or it would hold on to
  // its locks.
  EXPECT_FALSE(dm.MarkTransaction.Active());
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MarksTest, GroupList) {
  Exec(reader, {"insert into mlgroup (grpdesc) values ('Trawl 2024')", "insert into mlgroup (grpdesc) values ('Reef')"});
  // An old entry is planted in the shared list to show that loading replaces the contents instead
  // of adding to them.
  MarkGroupList = {{"9", "stale"}};
  ASSERT_TRUE(dm.LoadGroupList()) << dm.LastError;
  ASSERT_EQ(MarkGroupList.size(), 3u);
  EXPECT_EQ(MarkGroupList[0], (std::pair<std::string, std::string>{"1", "Main"}));
  EXPECT_EQ(MarkGroupList[1], (std::pair<std::string, std::string>{"2", "Trawl 2024"}));
  EXPECT_EQ(MarkGroupList[2], (std::pair<std::string, std::string>{"3", "Reef"}));
  std::string name;
  // Looks up by group key, not by position: key 3 stands at index 2.
  GetGroupName(3, name);
  EXPECT_EQ(name, "Reef");
  // Connects when needed.
  dm.Disconnect();
  ASSERT_TRUE(dm.LoadGroupList()) << dm.LastError;
  EXPECT_EQ(MarkGroupList.size(), 3u);
}

TEST_F(MarksTest, MarkAndLineLists) {
  Exec(reader, {"insert into mlgroup (grpdesc) values ('Second')"});
  ASSERT_TRUE(dm.LoadGroupList());
  struct M {
    int type;
    double lat;
    int group;
  };
  // The order of insertion matches neither sort. Among the marks, group 1 has types 2, 3, 4 at
  // latitudes 59, 61, 63, and group 2 has types 7 and 1 at 60 and 62, which gives 2, 3, 4, 7, 1.
  const M marks[] = {{1, 62, 2}, {3, 61, 1}, {4, 63, 1}, {7, 60, 2}, {101, 58, 1}, {100, 57, 2}, {2, 59, 1}};
  for (const M& m : marks) ASSERT_GT(dm.InsertMark(Mark(m.type, m.lat, -5.5, "d", m.group)), 0);
  // Rows of type 0 or below are never listed.
  Exec(reader, {"insert into markline (MLTYPE, LAT, LNG) values (0, 1, 1)",
                "insert into markline (MLTYPE, LAT, LNG) values (-1, 1, 1)"});

  auto typesOf = [](const TListRows& rows) {
    // Sub-item 8 holds the type as a number; `at` throws on a row that is too short.
    std::vector<std::string> t;
    for (const auto& r : rows) t.push_back(r.SubItems.at(8));
    return t;
  };
  TListRows rows;
  ASSERT_TRUE(dm.FillMarkLineList(rows, true, 0)) << dm.LastError;
  // By group, then latitude.
  EXPECT_EQ(typesOf(rows), (std::vector<std::string>{"2", "3", "4", "7", "1"}));
  ASSERT_TRUE(dm.FillMarkLineList(rows, false, 0));
  // Type 100 lies further south but belongs to group 2, so the group outranks the latitude.
  EXPECT_EQ(typesOf(rows), (std::vector<std::string>{"101", "100"}));
  ASSERT_TRUE(dm.FillMarkLineList(rows, true, 4));
  // Types 3 and 4 count as one kind in the filter, so asking for either gives both.
  EXPECT_EQ(typesOf(rows), (std::vector<std::string>{"3", "4"}));
  ASSERT_TRUE(dm.FillMarkLineList(rows, true, 3));
  EXPECT_EQ(typesOf(rows), (std::vector<std::string>{"3", "4"}));
  ASSERT_TRUE(dm.FillMarkLineList(rows, false, 101));
  EXPECT_EQ(typesOf(rows), (std::vector<std::string>{"101"}));
  rows.push_back({});
  ASSERT_TRUE(dm.FillMarkLineList(rows, true, 7));
  ASSERT_EQ(rows.size(), 1u);  // cleared first

  // Every column of one row.
  const TListItem& item = rows[0];
  EXPECT_EQ(item.Caption, "N");
  ASSERT_EQ(item.SubItems.size(), 12u);
  std::string lat, lon;
  // Expected texts come from the same conversion functions, so the test checks which value lands
  // in which column and not the text format.
  MicroToLatLongText(60000000, false, lat);
  MicroToLatLongText(354500000, true, lon);
  EXPECT_EQ(item.SubItems[0], lat);
  EXPECT_EQ(item.SubItems[1], lon);
  // Stored as 354.5, yet it must be shown as a western longitude.
  EXPECT_EQ(item.SubItems[1].substr(0, 1), "W");
  EXPECT_EQ(item.SubItems[2], "");
  EXPECT_EQ(item.SubItems[3], "clRed");
  EXPECT_EQ(item.SubItems[4], "Cube");
  EXPECT_EQ(item.SubItems[5], "Second");
  EXPECT_EQ(item.SubItems[6], "d");
  EXPECT_EQ(item.SubItems[7], DateTimeToStr(EncodeDate(2024, 5, 17) + EncodeTime(13, 45, 30, 0)));
  EXPECT_EQ(item.SubItems[8], "7");
  EXPECT_GT(std::stoi(item.SubItems[9]), 0);
  EXPECT_EQ(item.SubItems[10], "60.000000");
  EXPECT_EQ(item.SubItems[11], "-5.500000");

  // Positions as UTM.
  HalvorixRecord.UseUTM = 1;
  HalvorixRecord.AlwaysUTMZone = 0;
  ASSERT_TRUE(dm.FillMarkLineList(rows, true, 7));
  // Switched off before the row is checked, because the record is shared and a failing ASSERT
  // below would leave UTM on for later tests.
  HalvorixRecord.UseUTM = 0;
  ASSERT_EQ(rows.size(), 1u);
  std::string northing, easting, zone;
  PositionToText(true, true, 0, 60, -5.5, false, northing);
  PositionToText(false, true, 0, 60, -5.5, false, easting);
  // Takes no position, so it depends on the conversions just above it.
  GetUtmZoneText(zone);
  EXPECT_EQ(rows[0].SubItems[0], northing);
  EXPECT_EQ(rows[0].SubItems[1], easting);
  EXPECT_EQ(rows[0].SubItems[2], zone);
  // (-5.5 + 180) / 6 = 29.08, and zones count from 1, so this is zone 30.
  EXPECT_EQ(zone.substr(0, 3), "30 ");

  // An error ends the fill and leaves its text.
  dm.SetDatabaseName(prefix.path() + "/missing.fdb");
  EXPECT_FALSE(dm.FillMarkLineList(rows, true, 0));
  // The row of the earlier fill must be gone, so that old data is not taken for the result.
  EXPECT_TRUE(rows.empty());
  EXPECT_FALSE(dm.LastError.empty());
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MarksTest, LakeListAndDelete) {
  Exec(reader, {"INSERT INTO LAKES (ALTITUDE,LAT,LNG,LAKEDESC) VALUES (-12,59.5,-8.25,'Low lake')"});
  TListRows rows;
  ASSERT_TRUE(dm.FillLakeList(rows)) << dm.LastError;
  // One lake comes with the new database and one was added above.
  ASSERT_EQ(rows.size(), 2u);
  const TListItem& rotoiti = rows[0];
  EXPECT_EQ(rotoiti.Caption, "Lake Rotoiti");
  ASSERT_EQ(rotoiti.SubItems.size(), 6u);
  // The altitude column holds -625 and the list shows it with the sign turned; -12 below becomes
  // "12" in the same way.
  EXPECT_EQ(rotoiti.SubItems[0], "625");
  std::string lat, lon;
  // The expected values pass through single precision first, as a double of the same literal
  // differs from it in the later digits and could give another text.
  LatLongToDisplayText(true, lat, double(float(-41.82484)));
  LatLongToDisplayText(false, lon, double(float(172.8398)));
  EXPECT_EQ(rotoiti.SubItems[1], lat);
  EXPECT_EQ(rotoiti.SubItems[2], lon);
  EXPECT_EQ(rotoiti.SubItems[3], "1");
  EXPECT_EQ(rotoiti.SubItems[4], "-41.82484");
  EXPECT_EQ(rotoiti.SubItems[5], "172.8398");
  EXPECT_EQ(rows[1].Caption, "Low lake");
  EXPECT_EQ(rows[1].SubItems[0], "12");
  EXPECT_EQ(rows[1].SubItems[5], "-8.25");

  EXPECT_TRUE(dm.DeleteLake(1)) << dm.LastError;
  ASSERT_TRUE(dm.FillLakeList(rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Caption, "Low lake");
  EXPECT_FALSE(dm.MarkTransaction.Active());
}

}  // namespace
}  // namespace hx::testing

namespace hx::testing {
namespace {

TEST_F(MarksTest, NodesOfATrackInOneTransactionAllOrNone) {
  const int32_t key = dm.InsertMark(Mark(101, -41.2, 174.3));
  ASSERT_GT(key, 0);
  std::vector<LineNodeValues> nodes(1500);
  // The latitude steps by one micro-degree per node, so no two nodes are alike.
  for (size_t i = 0; i < nodes.size(); ++i) nodes[i] = {key, 101, -41200000 + int32_t(i), 174300000, 5, int32_t(i)};
  ASSERT_TRUE(dm.InsertLineNodes(nodes)) << dm.LastError;
  EXPECT_EQ(Count("select count(*) from LINENODES where LNFKEY = " + std::to_string(key)), 1500);
  // One node of a line that does not exist: none of the batch is kept.
  std::vector<LineNodeValues> bad(3, LineNodeValues{key, 101, 1, 2, 3, 4});
  // The bad owner sits in the middle, with a good node on either side. An insert that merely
  // stopped at the error would leave the first one behind, and the count would then be 1501.
  bad[1].Owner = key + 1000;
  EXPECT_FALSE(dm.InsertLineNodes(bad));
  EXPECT_FALSE(dm.LastError.empty());
  EXPECT_EQ(Count("select count(*) from LINENODES where LNFKEY = " + std::to_string(key)), 1500);
}

}  // namespace
}  // namespace hx::testing
