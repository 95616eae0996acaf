/*
 * Tests the conversion between colours and text, the loading and saving of line files, and the
 * choice of a boat model path. The plain tests work on values alone. The ColourFiles tests write
 * real files below the fixture's prefix, put bytes there with Put, and read them back with Bytes,
 * so that encodings and line endings are compared exactly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/ColourText.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/tests/FoundationFixture.h"

namespace fs = std::filesystem;
using namespace hx;

namespace {

// Binary mode keeps CR and LF as stored. A file that cannot be opened gives an empty string, just
// as an empty file does.
std::string Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Replaces what the file held. The stream closes on return, so the bytes are written out before
// the code under test opens the file.
void Put(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

class ColourFiles : public hx::testing::FoundationFixture {};

}  // namespace

TEST(ColourText, NamesAndTextsRoundTrip) {
  // The low byte is red, so 0x0000FF is clRed. Values without a name become "$" and eight hex
  // digits, and -1 shows as its bit pattern, $FFFFFFFF.
  struct Case {
    int32_t colour;
    const char* text;
  } cases[] = {{0x0000FF, "clRed"},         {0xFF0000, "clBlue"},        {0x000000, "clBlack"},
               {0xC0C0C0, "clSilver"},      {0x808080, "clGray"},        {0xF0CAA6, "clSkyBlue"},
               {0x1FFFFFFF, "clNone"},      {0x20000000, "clDefault"},   {int32_t(0xFF00000F), "clBtnFace"},
               {int32_t(0xFF00001E), "clMenuBar"}, {0x00123456, "$00123456"}, {0x00ABCDEF, "$00ABCDEF"},
               {-1, "$FFFFFFFF"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ColourName(c.colour), c.text) << c.text;
    // No case has the colour 7, so a success that wrote nothing would be caught.
    int32_t back = 7;
    EXPECT_TRUE(TryTextToColour(c.text, back)) << c.text;
    EXPECT_EQ(back, c.colour) << c.text;
  }
}

TEST(ColourText, ReadsNamesInAnyCaseHexAndDecimalAndRefusesTheRest) {
  // "$ffffffff" fills 32 bits and reads as -1, while "$1FFFFFFFF" and "99999999999" need more than
  // 32 bits and are refused.
  struct Case {
    const char* text;
    bool ok;
    int32_t colour;
  } cases[] = {{"clred", true, 0x0000FF},     {" CLSKYBLUE ", true, 0xF0CAA6}, {"255", true, 0x0000FF},
               {"16711680", true, 0xFF0000},  {"$00FF0000", true, 0xFF0000},  {"0x808080", true, 0x808080},
               {"-1", true, -1},              {"$ffffffff", true, -1},         {"", false, 0},
               {"clReddish", false, 0},       {"red", false, 0},              {"12.5", false, 0},
               {"$1FFFFFFFF", false, 0},      {"99999999999", false, 0},      {"#FF0000", false, 0}};
  for (const auto& c : cases) {
    // A refused text must leave the output alone, so 12345 has to survive.
    int32_t got = 12345;
    EXPECT_EQ(TryTextToColour(c.text, got), c.ok) << c.text;
    EXPECT_EQ(got, c.ok ? c.colour : 12345) << c.text;
    // The lists' colour cells: the named colour, else the fallback.
    EXPECT_EQ(ColourFromName(c.text, 12345), c.ok ? c.colour : 12345) << c.text;
  }
  // Without a fallback argument an unknown name gives black.
  EXPECT_EQ(ColourFromName("nonsense"), kClBlack);
}

// Painting wants red in the high byte, so the outer bytes swap: 0xF0CAA6 becomes 0xA6CAF0. System
// colours are looked up instead, and clNone paints white.
TEST(ColourText, PaintValues) {
  EXPECT_EQ(ColourToRgb(0x0000FF), 0xFF0000u);  // clRed
  EXPECT_EQ(ColourToRgb(0xF0CAA6), 0xA6CAF0u);  // clSkyBlue
  EXPECT_EQ(ColourToRgb(int32_t(0xFF00000F)), 0xF0F0F0u);
  EXPECT_EQ(ColourToRgb(0x1FFFFFFF), 0xFFFFFFu);
  EXPECT_EQ(RgbToColour(0x123456), 0x563412);
  EXPECT_EQ(ColourToRgb(RgbToColour(0xA1B2C3)), 0xA1B2C3u);
}

TEST_F(ColourFiles, LinesEndInCrLfAndReadFromEitherEnding) {
  const std::string path = prefix.path() + "/boat.col";
  ASSERT_TRUE(SaveTextLines(path, {"clRed", "$00123456", "clBlack"}));
  EXPECT_EQ(Bytes(path), "clRed\r\n$00123456\r\nclBlack\r\n");

  // A last line without an ending still counts, a blank line in the middle is kept, and an empty
  // file gives no lines rather than one empty line.
  struct Case {
    const char* bytes;
    std::vector<std::string> lines;
  } cases[] = {{"a\r\nb\r\n", {"a", "b"}},
               {"a\nb\n", {"a", "b"}},
               {"a\nb", {"a", "b"}},
               {"a\r\n\r\nc", {"a", "", "c"}},
               {"", {}},
               {"clBlue", {"clBlue"}}};
  for (const auto& c : cases) {
    Put(path, c.bytes);
    // The "old" entry shows that loading replaces the list and does not append.
    std::vector<std::string> lines{"old"};
    ASSERT_TRUE(LoadTextLines(path, lines));
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
}

TEST_F(ColourFiles, OneEncodingForTheWholeFile) {
  const std::string path = prefix.path() + "/names.txt";
  // Windows-1252 holds both lines: one byte for the a-ring.
  ASSERT_TRUE(SaveTextLines(path, {"Grus p\xC3\xA5 fjell", "Mud"}));
  EXPECT_EQ(Bytes(path), "Grus p\xE5 fjell\r\nMud\r\n");
  // One line it cannot hold: every line in UTF-8, and both read back.
  const std::vector<std::string> mixed{"Grus p\xC3\xA5 fjell", "\xD0\x98\xD0\xBB"};
  ASSERT_TRUE(SaveTextLines(path, mixed));
  // The first line alone would fit Windows-1252, yet its a-ring is now the two bytes C3 A5,
  // because the Cyrillic line forces UTF-8 on the whole file.
  EXPECT_EQ(Bytes(path), "Grus p\xC3\xA5 fjell\r\n\xD0\x98\xD0\xBB\r\n");
  std::vector<std::string> lines;
  ASSERT_TRUE(LoadTextLines(path, lines));
  EXPECT_EQ(lines, mixed);
}

TEST_F(ColourFiles, FailuresSayWhyAndKeepTheOldFile) {
  std::string error;
  std::vector<std::string> lines;
  EXPECT_FALSE(LoadTextLines(prefix.path() + "/none.col", lines, &error));
  EXPECT_NE(error.find("none.col"), std::string::npos);

  const std::string folder = prefix.path() + "/ro";
  fs::create_directories(folder);
  Put(folder + "/boat.col", "clRed\r\n");
  ::chmod(folder.c_str(), 0555);
  error.clear();
  // The folder's mode alone blocks this save.
  EXPECT_FALSE(SaveTextLines(folder + "/boat.col", {"clBlue"}, &error));
  EXPECT_NE(error.find("read-only"), std::string::npos) << error;
  EXPECT_EQ(Bytes(folder + "/boat.col"), "clRed\r\n");
  ::chmod(folder.c_str(), 0755);

  ::chmod((folder + "/boat.col").c_str(), 0444);
  // Now the folder is writable and the file is not. POSIX would allow a rename over such a file,
  // so the save has to respect the file's own mode.
  EXPECT_FALSE(SaveTextLines(folder + "/boat.col", {"clBlue"}, &error));
  EXPECT_EQ(Bytes(folder + "/boat.col"), "clRed\r\n");

  // Saving does not create a missing folder.
  EXPECT_FALSE(SaveTextLines(prefix.path() + "/missing/boat.col", {"clBlue"}, &error));
}

TEST_F(ColourFiles, NamesOfOtherCaseAreTheSameFile) {
  Put(prefix.path() + "/Boat.COL", "clLime\n");
  std::vector<std::string> lines;
  ASSERT_TRUE(LoadTextLines(prefix.path() + "/boat.col", lines));
  EXPECT_EQ(lines, std::vector<std::string>{"clLime"});
  // The save must find Boat.COL and write there, keeping its spelling, or a second file would
  // appear beside it.
  ASSERT_TRUE(SaveTextLines(prefix.path() + "/boat.col", {"clAqua"}));
  EXPECT_EQ(Bytes(prefix.path() + "/Boat.COL"), "clAqua\r\n");
  EXPECT_FALSE(fs::exists(prefix.path() + "/boat.col"));
}

TEST_F(ColourFiles, BoatModelPathDefaults) {
  const std::string inst = prefix.driveC() + "/Halvorix3D/";
  ConfigRecord.DataPath = inst + "data";
  fs::create_directories(ConfigRecord.DataPath);
  struct Case {
    // The alt flag outranks classic: the last two rows expect the same model.
    bool classic, alt;
    std::string expected;
  } cases[] = {{false, false, inst + "boats/fishingboats/trawler.obj"},
               {true, false, inst + "boats/recreationalboats/dayboat_tex.obj"},
               {false, true, inst + "boats/terrik3d/terrik3dboat.3ds"},
               {true, true, inst + "boats/terrik3d/terrik3dboat.3ds"}};
  for (const auto& c : cases) {
    // Clears the /boats/mine.obj stored by the previous row, which would otherwise win over this
    // row's default.
    WriteAllUsersSetting("BoatModelPath", "s", std::string());
    fs::remove(AllUsersFileName());
    std::string path;
    GetBoatModelPath(c.classic, c.alt, path);
    EXPECT_EQ(path, c.expected);
    // The chosen default is also written to the settings, not just returned.
    EXPECT_EQ(ReadAllUsersString("BoatModelPath", "", false), c.expected);
    // A stored value wins over every default.
    WriteAllUsersSetting("BoatModelPath", "s", std::string("/boats/mine.obj"));
    GetBoatModelPath(c.classic, c.alt, path);
    EXPECT_EQ(path, "/boats/mine.obj");
  }
}
