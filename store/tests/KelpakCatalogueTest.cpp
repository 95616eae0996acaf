/*
 * Checks the map catalogue kept in KelpakMaps.dat and the map id counter in KelpakSystem.dat, both
 * reached through TQ7TDataModule. Rows go into cdsKelpakFiles once it is active, SaveKelpakMaps
 * writes them to the data folder, and LoadKelpakCatalogue reads them back, in some tests into a
 * second module that holds nothing from the first. A catalogue file that cannot be read is moved
 * aside and reported through the UI.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/DateTime.h"
#include "platform/testsupport/TempPrefix.h"
#include "platform/testsupport/TestFiles.h"
#include "store/Q7TDataModule.h"

namespace hx {
namespace {

namespace fs = std::filesystem;

class CollectUi : public IDbModuleUi {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

TKelpakRow SampleRow(const std::string& title, int id) {
  TKelpakRow r;
  r.Title = title;
  r.MapId = id;
  r.Latitude = "60º 10.000'N";
  r.Longitude = "006º 30.000'E";
  r.Northing = "6672000.00";
  r.Easting = "305000.00";
  r.Zone = "32 V";
  r.Area = "Hordaland";
  r.SeabedRH = id % 2 ? "Yes" : "No";
  r.Resolution = 1024;
  r.Precision = "Inshore";
  r.Created = EncodeDate(2026, 12, 17) + EncodeTime(4, 50, 12, 345);
  // Tab, line break and backslash are the characters that could break a file of tab-separated
  // lines, so they must come back unchanged.
  r.Comment = "Line one\twith a tab\nand a second line \\ back";
  r.Palette = "Halvorix #3";
  r.MaxDepth = 400;
  r.MinDepth = -5;
  r.VScale = 3;
  r.Contour = 2.5;
  return r;
}

// dm_ is given a pointer to ui_ and is declared after it, so it is destroyed first. data_ is only
// a name at this point; the folder is made by a save or by the test itself.
class KelpakCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = prefix_.path() + "/data";
    dm_.SetUi(&ui_);
  }
  testing::TempPrefix prefix_;
  std::string data_;
  CollectUi ui_;
  TQ7TDataModule dm_;
};

TEST_F(KelpakCatalogue, RowsRoundTripThroughTheFile) {
  dm_.DefineKelpakFields();
  EXPECT_TRUE(dm_.cdsKelpakFiles.Active());
  EXPECT_EQ(dm_.cdsKelpakFiles.RecordCount(), 0);
  TKelpakRow nor = SampleRow("Sørfjorden nord", 1);
  TKelpakRow cyr = SampleRow("Баренцево море", 2);
  cyr.LastExport = EncodeDate(2027, 1, 2);
  cyr.LastCustomer = "Øyvind Ålesund";
  cyr.Contour = 0.1;
  ASSERT_TRUE(dm_.cdsKelpakFiles.Append(nor));
  ASSERT_TRUE(dm_.cdsKelpakFiles.Append(cyr));
  ASSERT_TRUE(dm_.SaveKelpakMaps(data_));  // the folder is made
  ASSERT_TRUE(fs::exists(data_ + "/KelpakMaps.dat"));

  TQ7TDataModule other;
  other.DefineKelpakFields();
  ASSERT_TRUE(other.LoadKelpakCatalogue(data_));
  ASSERT_EQ(other.cdsKelpakFiles.RecordCount(), 2);
  EXPECT_EQ(other.cdsKelpakFiles.Row(0), nor);
  EXPECT_EQ(other.cdsKelpakFiles.Row(1), cyr);
  EXPECT_FALSE(other.cdsKelpakFiles.Row(0).LastExport.has_value());

  // Saving again replaces the file; no temporary file is left.
  other.cdsKelpakFiles.Append(SampleRow("Third", 3));
  ASSERT_TRUE(other.SaveKelpakMaps(data_));
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(data_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
  // dm_ still has its own two rows, and the load replaces them: the count is 3, not 5.
  ASSERT_TRUE(dm_.LoadKelpakCatalogue(data_));
  EXPECT_EQ(dm_.cdsKelpakFiles.RecordCount(), 3);
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(KelpakCatalogue, TextsAreCutToTheirFieldSizes) {
  dm_.DefineKelpakFields();
  TKelpakRow r = SampleRow(std::string(70, 'T'), 1);
  r.Zone = "32 V X";
  r.SeabedRH = "Yes, with classes";
  dm_.cdsKelpakFiles.Append(r);
  EXPECT_EQ(dm_.cdsKelpakFiles.Row(0).Title, std::string(60, 'T'));
  EXPECT_EQ(dm_.cdsKelpakFiles.Row(0).Zone, "32 V");
  EXPECT_EQ(dm_.cdsKelpakFiles.Row(0).SeabedRH, "Yes, wit");
  // A closed catalogue takes no rows until it is opened.
  dm_.cdsKelpakFiles.Close();
  EXPECT_FALSE(dm_.cdsKelpakFiles.Append(r));
  // Closing drops the rows: the one appended before Close is gone, so the count after the next
  // append is 1, not 2.
  dm_.cdsKelpakFiles.Open();
  EXPECT_TRUE(dm_.cdsKelpakFiles.Append(r));
  EXPECT_EQ(dm_.cdsKelpakFiles.RecordCount(), 1);
  // A replaced row is cut the same way and keeps its place.
  dm_.cdsKelpakFiles.Append(SampleRow("second", 2));
  r.Zone = "60 H Z";
  ASSERT_TRUE(dm_.cdsKelpakFiles.Replace(0, r));
  EXPECT_EQ(dm_.cdsKelpakFiles.Row(0).Zone, "60 H");
  EXPECT_EQ(dm_.cdsKelpakFiles.Row(1).Title, "second");
  // With two rows the valid places are 0 and 1, so 2 is refused.
  EXPECT_FALSE(dm_.cdsKelpakFiles.Replace(2, r));
  dm_.cdsKelpakFiles.Close();
  EXPECT_FALSE(dm_.cdsKelpakFiles.Replace(0, r));
}

TEST_F(KelpakCatalogue, DeletingARowAndSaving) {
  dm_.DefineKelpakFields();
  for (int i = 1; i <= 3; ++i) dm_.cdsKelpakFiles.Append(SampleRow("map " + std::to_string(i), i));
  // Valid indexes are 0 to 2. Deleting index 1 takes out map 2 and moves map 3 up into its place.
  EXPECT_FALSE(dm_.cdsKelpakFiles.Delete(3));
  EXPECT_FALSE(dm_.cdsKelpakFiles.Delete(-1));
  ASSERT_TRUE(dm_.cdsKelpakFiles.Delete(1));
  ASSERT_TRUE(dm_.SaveKelpakMaps(data_));
  TQ7TDataModule other;
  // The second module has had no DefineKelpakFields call, so the load readies the catalogue
  // itself.
  ASSERT_TRUE(other.LoadKelpakCatalogue(data_));
  ASSERT_EQ(other.cdsKelpakFiles.RecordCount(), 2);
  EXPECT_EQ(other.cdsKelpakFiles.Row(0).MapId, 1);
  EXPECT_EQ(other.cdsKelpakFiles.Row(1).MapId, 3);
}

TEST_F(KelpakCatalogue, AFileOfAnotherFormIsKeptAsideNeverOverwritten) {
  fs::create_directories(data_);
  // The length is passed because the text has zero bytes in it; without it the string would end
  // after three bytes.
  const std::string windows = std::string("\x96\x19\x3E\x00\x02\x00\x00\x00binary dataset", 22);
  struct Case {
    const char* what;
    std::string text;
  };
  // A readable file has a heading line, one line of name, type and size per field, an empty line,
  // then tab-separated rows. The last three cases break this: one value for two fields, a word for
  // an integer, and no empty line.
  const Case cases[] = {
      {"binary", windows},
      {"row with too few values", "HXTABLE 1\nTITLE\tWIDESTRING\t60\nMAP_ID\tINTEGER\t0\n\nonly one\n"},
      {"bad number", "HXTABLE 1\nTITLE\tWIDESTRING\t60\nMAP_ID\tINTEGER\t0\n\nx\tseven\n"},
      {"no end of fields", "HXTABLE 1\nTITLE\tWIDESTRING\t60\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WriteFileText(data_ + "/KelpakMaps.dat", c.text);
    dm_.DefineKelpakFields();
    dm_.cdsKelpakFiles.Append(SampleRow("kept", 1));
    EXPECT_FALSE(dm_.LoadKelpakCatalogue(data_));
    // The row appended before the load is gone too, but the catalogue stays open for new rows.
    EXPECT_EQ(dm_.cdsKelpakFiles.RecordCount(), 0);
    EXPECT_TRUE(dm_.cdsKelpakFiles.Active());
    // Names already taken are passed over: the four rounds give .unread, .unread1, .unread2 and
    // .unread3, so no kept file is overwritten.
    const std::string aside = data_ + "/KelpakMaps.dat.unread" + (n ? std::to_string(n) : "");
    ASSERT_TRUE(fs::exists(aside));
    EXPECT_EQ(testing::ReadFileText(aside), c.text);
    EXPECT_FALSE(fs::exists(data_ + "/KelpakMaps.dat"));
    ASSERT_FALSE(ui_.messages.empty());
    EXPECT_NE(ui_.messages.back().find(aside), std::string::npos);
    ++n;
  }
  // The new catalogue saves beside the kept files.
  dm_.cdsKelpakFiles.Append(SampleRow("new", 9));
  ASSERT_TRUE(dm_.SaveKelpakMaps(data_));
  EXPECT_EQ(testing::ReadFileText(data_ + "/KelpakMaps.dat.unread"), windows);
}

// Columns are matched by name, without regard to case, and not by place: 7 goes to MapId and Bank
// to Title. OWNER is not a known field and is skipped, and a field the file lacks, such as
// Created, stays empty.
TEST_F(KelpakCatalogue, ExtraAndMissingColumnsOfALaterFormRead) {
  fs::create_directories(data_);
  testing::WriteFileText(data_ + "/KelpakMaps.dat",
                         "HXTABLE 1\r\nmap_id\tINTEGER\t0\r\nOWNER\tSTRING\t10\r\nTITLE\tWIDESTRING\t60\r\n\r\n"
                         "7\tsomeone\tBank\r\n");
  ASSERT_TRUE(dm_.LoadKelpakCatalogue(data_));
  ASSERT_EQ(dm_.cdsKelpakFiles.RecordCount(), 1);
  EXPECT_EQ(dm_.cdsKelpakFiles.Row(0).MapId, 7);
  EXPECT_EQ(dm_.cdsKelpakFiles.Row(0).Title, "Bank");
  EXPECT_FALSE(dm_.cdsKelpakFiles.Row(0).Created.has_value());
}

// A missing file counts as success and keeps the row, unlike an unreadable one, which fails and
// empties the catalogue.
TEST_F(KelpakCatalogue, AMissingFileLeavesTheCatalogueAsItIs) {
  dm_.DefineKelpakFields();
  dm_.cdsKelpakFiles.Append(SampleRow("a", 1));
  EXPECT_TRUE(dm_.LoadKelpakCatalogue(data_));
  EXPECT_EQ(dm_.cdsKelpakFiles.RecordCount(), 1);
}

TEST_F(KelpakCatalogue, TheMapIdCounter) {
  fs::create_directories(data_);
  const std::string counter = data_ + "/KelpakSystem.dat";
  // Incrementing without a file does nothing; reading makes it with "1".
  dm_.IncrementNextMapId(data_);
  EXPECT_FALSE(fs::exists(counter));
  EXPECT_EQ(dm_.ReadNextMapId(data_), 1);
  EXPECT_EQ(testing::ReadFileText(counter), "1\r\n");
  dm_.IncrementNextMapId(data_);
  dm_.IncrementNextMapId(data_);
  EXPECT_EQ(dm_.ReadNextMapId(data_), 3);
  // Later lines are kept; a bad first line gives 1 and is left alone.
  testing::WriteFileText(counter, "41\nnote\n");
  // Only the first line is rewritten, now ending in carriage return and line feed; the note keeps
  // its own ending.
  dm_.IncrementNextMapId(data_);
  EXPECT_EQ(testing::ReadFileText(counter), "42\r\nnote\n");
  testing::WriteFileText(counter, "forty\n");
  EXPECT_EQ(dm_.ReadNextMapId(data_), 1);
  dm_.IncrementNextMapId(data_);
  EXPECT_EQ(testing::ReadFileText(counter), "forty\n");
  // A folder that does not exist: 1, nothing made.
  EXPECT_EQ(dm_.ReadNextMapId(prefix_.path() + "/nowhere"), 1);
  EXPECT_FALSE(fs::exists(prefix_.path() + "/nowhere"));
}

}  // namespace
}  // namespace hx
