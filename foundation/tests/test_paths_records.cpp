/*
 * Checks how the program finds its folders and configuration at start-up, and the small helpers
 * that work on the global records: run mode, boot log, range tables, lake mode, group names and
 * support codes. The functions take their input from globals such as ConfigRecord and
 * HalvorixRecord, so a test first points DataPath or ProgramPath into the fixture's temporary
 * prefix and then calls them. Results are checked both in the records and in the files or registry
 * values behind them. Steps inside a test build on what the earlier steps left there, so their
 * order matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/DateTime.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/UserMessage.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "foundation/tests/FoundationFixture.h"
#include "platform/testsupport/TestFiles.h"

namespace fs = std::filesystem;
using namespace hx;

namespace {

class FoundationTest : public hx::testing::FoundationFixture {
 protected:
  // Expected paths are built on the prefix's own drive C folder, because a stored path such as
  // C:\Q6 comes back translated into it.
  std::string c(const std::string& rest) const { return prefix.driveC() + rest; }
};

}  // namespace

// One installation grows through the whole test: nothing, then registry values, then a
// configuration file named by the registry, then a local file alone. The InitConfigPaths calls see
// what the earlier stages left on disk, so moving a stage changes the expectations after it.
TEST_F(FoundationTest, InitConfigPathsFromDefaultsRegistryAndConfigFile) {
  const std::string prog = prefix.path() + "/bin";
  const std::string localConfig = prog + "/data/.halvorix.config";

  // Nothing there: the product defaults, and nothing written.
  InitConfigPaths(prog + "/");
  // The trailing slash of the argument is dropped; the later calls without one give the same
  // folder.
  EXPECT_EQ(ConfigRecord.ProgramPath, prog);
  EXPECT_EQ(ConfigRecord.InstallPath, c("/Halvorix3D"));
  EXPECT_EQ(ConfigRecord.DataPath, c("/Halvorix3D/data"));
  EXPECT_EQ(ConfigRecord.DefaultDB, c("/Halvorix3D/data/bathymetry.fdb"));
  EXPECT_FALSE(fs::exists(localConfig));
  EXPECT_FALSE(fs::exists(Registry::FilePath()));

  // Registry only: its install and data folders, its configuration file.
  Registry reg;
  reg.WriteString("\\SOFTWARE\\Halvorix3D", "InstallPath", "/srv/hx/");
  // A Windows path is mapped to drive C of the prefix, with its backslashes turned and the last
  // one dropped. The registry holds no DefaultDB, so the database name follows the data folder.
  reg.WriteString("\\SOFTWARE\\Halvorix3D", "DataPath", "C:\\Halvorix3D\\boatdata\\");
  reg.WriteString("\\SOFTWARE\\Halvorix3D", "ConfigFile", prefix.path() + "/cfg/main.config");
  InitConfigPaths(prog);
  EXPECT_EQ(ConfigRecord.InstallPath, "/srv/hx");
  EXPECT_EQ(ConfigRecord.DataPath, c("/Halvorix3D/boatdata"));
  EXPECT_EQ(ConfigRecord.DefaultDB, c("/Halvorix3D/boatdata/bathymetry.fdb"));
  EXPECT_EQ(ConfigFileName(), prefix.path() + "/cfg/main.config");

  // Both: the configuration file named by the registry gives the install
  // folder; the data folder and database come from it only when the local
  // configuration file exists.
  IniFile(prefix.path() + "/cfg/main.config").Write("ALLUSERS", "InstallPath", "/opt/fromconfig\\");
  IniFile(prefix.path() + "/cfg/main.config").Write("ALLUSERS", "DataPath", "/opt/fromconfig/data");
  InitConfigPaths(prog);
  EXPECT_EQ(ConfigRecord.InstallPath, "/opt/fromconfig");
  // The file named by the registry already holds a DataPath, but the local configuration file does
  // not exist yet, so the registry's folder still counts.
  EXPECT_EQ(ConfigRecord.DataPath, c("/Halvorix3D/boatdata"));
  fs::create_directories(prog + "/data");
  // An empty section is enough: it is the existence of the local file that lets DataPath be taken
  // from the file named by the registry.
  std::ofstream(localConfig) << "[ALLUSERS]\n";
  InitConfigPaths(prog);
  EXPECT_EQ(ConfigRecord.DataPath, "/opt/fromconfig/data");
  EXPECT_EQ(ConfigRecord.DefaultDB, "/opt/fromconfig/data/bathymetry.fdb");
  // The database path was worked out but there is no such file, so it is not written into the
  // configuration.
  EXPECT_FALSE(IniFile(prefix.path() + "/cfg/main.config").Read("ALLUSERS", "DefaultDB"));

  // Configuration file only, with an existing database: DefaultDB is recorded.
  reg.DeleteKey("\\SOFTWARE\\Halvorix3D");
  std::ofstream(localConfig) << "[ALLUSERS]\nDataPath=" << prefix.path() << "/d\n";
  fs::create_directories(prefix.path() + "/d");
  std::ofstream(prefix.path() + "/d/bathymetry.fdb") << "db";
  InitConfigPaths(prog);
  EXPECT_EQ(ConfigRecord.InstallPath, c("/Halvorix3D"));
  EXPECT_EQ(ConfigRecord.DataPath, prefix.path() + "/d");
  EXPECT_EQ(IniFile(localConfig).Read("ALLUSERS", "DefaultDB"), prefix.path() + "/d/bathymetry.fdb");
  // The second run finds the DefaultDB recorded by the first and must arrive at the same path.
  InitConfigPaths(prog);
  EXPECT_EQ(ConfigRecord.DefaultDB, prefix.path() + "/d/bathymetry.fdb");
  EXPECT_TRUE(messages.empty());
}

// The edition is decided by the text halvorix in the path, in upper or lower case and in a folder
// at any depth; Edition is 0 with it and 1 for the Terrik3D path. The default folder,
// configuration file name and registry key follow from the edition.
TEST_F(FoundationTest, EditionFollowsTheExecutablePath) {
  EXPECT_TRUE(IsHalvorixEdition("/opt/HALVORIX3D/vardelog3d"));
  EXPECT_FALSE(IsHalvorixEdition("/opt/Terrik3D/vardelog3d"));
  TAppClass t = AppClassForExecutable("/opt/Terrik3D/KVXWakrel/kvxwakrel3d");
  EXPECT_EQ(t.Edition, 1);
  EXPECT_EQ(t.DefaultInstallPath, c("/Terrik3D"));
  EXPECT_EQ(t.ConfigFileName, ".Terrik3D.config");
  EXPECT_EQ(t.RegistryKey, "\\SOFTWARE\\Terrik3D");
  EXPECT_EQ(AppClassForExecutable("/x/halvorix/y").Edition, 0);
}

TEST_F(FoundationTest, GridFractionsAndRunMode) {
  // The fractions are whole numbers rounded down: 1024 / 3 gives 341 and 512 / 3 gives 170.
  struct {
    int grid, half, third, threeQuarter;
  } grids[] = {{1024, 512, 341, 768}, {512, 256, 170, 384}};
  for (auto& g : grids) {
    SetGridSize(g.grid);
    EXPECT_EQ(ConfigRecord.HalfGrid, g.half);
    EXPECT_EQ(ConfigRecord.ThirdGrid, g.third);
    EXPECT_EQ(ConfigRecord.ThreeQuarterGrid, g.threeQuarter);
    EXPECT_EQ(ConfigRecord.RasterSize, g.grid);
  }

  ConfigRecord.DataPath = prefix.path() + "/data";
  TRunMode m = InitRunMode();  // missing: Inshore, and written back
  EXPECT_TRUE(m.Inshore);
  EXPECT_EQ(m.Level, 15);
  EXPECT_EQ(HalvorixRecord.HeightScale, 10);
  EXPECT_EQ(HalvorixRecord.TableLetter, "I");
  EXPECT_EQ(HalvorixRecord.ModeLetter, "I");
  EXPECT_EQ(IniFile(prefix.path() + "/data/AllUsers.profile").Read("ALLUSERS", "DualMode"), "1");
  // Of the values tried here 1 alone means Inshore; 0, 2 and -1 select the other mode, yet the
  // record keeps the number as it was stored.
  for (int dual : {0, 2, -1}) {
    WriteAllUsersSetting("DualMode", "i", int64_t{dual});
    m = InitRunMode();
    EXPECT_FALSE(m.Inshore);
    EXPECT_EQ(m.Level, 9);
    EXPECT_EQ(HalvorixRecord.HeightScale, 1);
    EXPECT_EQ(HalvorixRecord.TableLetter, "Y");
    EXPECT_EQ(HalvorixRecord.ModeLetter, "K");
    EXPECT_EQ(HalvorixRecord.DualMode, dual);
  }
}

TEST_F(FoundationTest, BootLogLinesAndFileRules) {
  // A TDateTime counts days with the time as a fraction, so a date and a time are joined by adding
  // them.
  EXPECT_EQ(BootLogLine(EncodeDate(2009, 3, 5) + EncodeTime(7, 8, 9, 0), "Run Halvorix"),
            "05-Mar-09 07:08:09  Run Halvorix\r\n");

  ConfigRecord.DataPath = prefix.path() + "/data";
  fs::create_directories(ConfigRecord.DataPath);
  const std::string log = ConfigRecord.DataPath + "/BootLog.txt";
  WriteBootLog("first", true);  // no file yet: created with one line
  WriteBootLog("second", true);
  std::string text = hx::testing::ReadFileText(log);
  EXPECT_NE(text.find("  first\r\n"), std::string::npos);
  EXPECT_NE(text.find("  second\r\n"), std::string::npos);
  WriteBootLog("Application started", false);  // starts afresh
  text = hx::testing::ReadFileText(log);
  // The time in the line is the moment of the call, so the length is compared instead of the text;
  // the stamp has a fixed width. An appended line would make the file longer.
  EXPECT_EQ(text.size(), std::string("05-Mar-09 07:08:09  Application started\r\n").size());

  // The main program's override, in another case than an existing file.
  BootLogPathOverride = ConfigRecord.DataPath + "/bootlog.txt";
  WriteBootLog("x", true);
  // The override must lead to the existing BootLog.txt. Either no second file was made, or, on a
  // file system that ignores case, both names are the same file.
  EXPECT_FALSE(fs::exists(ConfigRecord.DataPath + "/bootlog.txt") &&
               !fs::equivalent(ConfigRecord.DataPath + "/bootlog.txt", log));
  EXPECT_NE(hx::testing::ReadFileText(log).find("  x\r\n"), std::string::npos);

  // A missing folder is swallowed.
  BootLogPathOverride = prefix.path() + "/nowhere/bootlog.txt";
  WriteBootLog("lost", true);
  EXPECT_FALSE(fs::exists(prefix.path() + "/nowhere"));
}

// The label and the number come from two functions and need not agree: grid 512 at zoom 5 outside
// inshore mode gives the label 50 nm but the number 100. Zoom values outside the table, such as -1
// and 9, still give a result.
TEST_F(FoundationTest, RangeTables) {
  struct {
    int grid, zoom;
    bool inshore;
    const char* text;
    double nm;
  } cases[] = {
      {512, 2, true, "5 nm", 4.97},     // 512 x 18 = 9216 m
      {512, 0, true, "1 nm", 0.83},     // 1536 m
      {512, 4, true, "20 nm", 19.9},    // 36864 m; index 4 takes "other"
      {512, 5, false, "50 nm", 100},    // 92160 m
      {512, 9, true, "5 nm", 19.9},     // above 5: last column
      {1024, 1, true, "2 nm", 2},       // 3072 m
      {1024, 3, false, "30 nm", 30},    // 55296 m
      {1024, 7, false, "20 nm", 60},    // 36864 m
      {1024, -1, true, "5 nm", 20},
  };
  for (auto& k : cases) {
    SetGridSize(k.grid);
    std::string t;
    GetRangeText(k.zoom, k.inshore, t);
    EXPECT_EQ(t, k.text) << k.grid << " " << k.zoom;
    EXPECT_DOUBLE_EQ(GetZoomRangeNm(k.zoom, k.inshore), k.nm) << k.grid << " " << k.zoom;
  }
}

// The limit counts characters of the text, without the dots. With limit 6, "abc def ghi" is first
// cut to "abc de", then back to just after the last blank, giving "abc " with the blank kept. A
// text exactly as long as the limit stays whole and gets no dots.
TEST_F(FoundationTest, TruncateAtWord) {
  struct {
    const char* text;
    int max;
    bool atBlank, dots;
    const char* result;
  } cases[] = {
      {"abc def ghi", 6, true, true, "abc ..."},
      {"abc def ghi", 6, false, true, "abc de..."},
      {"abc def ghi", 6, true, false, "abc "},
      {"abc def ghi", 11, true, true, "abc def ghi"},
      {"abcdefghijk", 4, true, true, "abcd..."},  // no blank: no cut further back
      {"ærø båt", 3, false, false, "ærø"},       // characters, not bytes
  };
  for (auto& k : cases) {
    std::string r;
    TruncateAtWord(k.text, k.max, k.atBlank, k.dots, r);
    EXPECT_EQ(r, k.result) << k.text << " " << k.max;
  }
}

TEST_F(FoundationTest, SmallUtilities) {
  ConfigRecord.DataPath = prefix.path() + "/data";
  fs::create_directories(ConfigRecord.DataPath);

  RequestServiceRestart();
  EXPECT_EQ(hx::testing::ReadFileText(ConfigRecord.DataPath + "/RestartVardeLog.txt"), "Restart VardeLog\r\n");

  SetLakeMode(true, false, 120, "Mjøsa");
  EXPECT_EQ(LakeRecord.LakeMode, 1);
  EXPECT_EQ(ReadAllUsersInt("Altitude", -1, false), 120);
  EXPECT_EQ(ReadAllUsersString("Lake", "", false), "Mjøsa");
  // With the second argument set the height goes to LakeAltitude, and Altitude keeps the 120 of
  // the call before.
  SetLakeMode(true, true, 80, "Tyrifjorden");
  EXPECT_EQ(ReadAllUsersInt("Altitude", -1, false), 120);
  EXPECT_EQ(ReadAllUsersInt("LakeAltitude", -1, false), 80);
  SetLakeMode(false, false, 0, "");
  EXPECT_EQ(LakeRecord.LakeMode, 0);
  EXPECT_EQ(LakeRecord.LakeName, "");
  EXPECT_EQ(ReadAllUsersInt("Altitude", -1, false), 0);
  // The default "x" tells a stored empty text from a missing key: switching lake mode off stores
  // the empty name.
  EXPECT_EQ(ReadAllUsersString("Lake", "x", false), "");

  std::string s;
  // With no name stored the getter returns "Unknown" and also saves it, as the next read without
  // write-back shows.
  GetVesselName(s);
  EXPECT_EQ(s, "Unknown");
  EXPECT_EQ(ReadAllUsersString("VesselName", "", false), "Unknown");

  GetBoatModelPath(false, true, s);  // the first default ends up stored
  EXPECT_EQ(s, c("/Halvorix3D/boats/terrik3d/terrik3dboat.3ds"));

  // Two groups share the name Cod. Looking up an id by name gives the last of them, 3; an unknown
  // id gives "?" and an unknown name "0".
  MarkGroupList = {{"1", "Cod"}, {"2", "Wrecks"}, {"3", "Cod"}};
  GetGroupName(2, s);
  EXPECT_EQ(s, "Wrecks");
  GetGroupName(9, s);
  EXPECT_EQ(s, "?");
  GetGroupId("Cod", s);
  EXPECT_EQ(s, "3");
  GetGroupId("None", s);
  EXPECT_EQ(s, "0");

  // With scale 10 the stored heights are tenths: -1235 is shown as -123.5, and -12 is stored as
  // -120.
  HalvorixRecord.HeightScale = 10;
  HeightToScaledText(-1235, s);
  EXPECT_EQ(s, "-123.5");
  EXPECT_EQ(ScaleHeight(-12), -120);
  EXPECT_FLOAT_EQ(UnscaleHeight(-125.0f), -12.5f);

  const std::string f = ConfigRecord.DataPath + "/ro.txt";
  std::ofstream(f) << "x";
  fs::permissions(f, fs::perms::owner_read);
  ClearReadOnlyAttribute(f);
  EXPECT_NE(fs::status(f).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_GT(GetFileAccessDate(f), EncodeDate(2020, 1, 1));
  // A missing file gives date 0 and no error, so callers can compare dates without checking for
  // the file first.
  EXPECT_EQ(GetFileAccessDate(f + ".missing"), 0);
}

TEST_F(FoundationTest, PlotterProgramPathFromWinIni) {
  const std::string winIni = c("/Windows/win.ini");
  std::string p;
  GetPlotterProgramPath(p);
  EXPECT_EQ(p, c("/QuillmarPro/Quillmar6.exe"));
  IniFile(winIni).Write("QUILLMAR6", "ProgramPath", "C:\\Q6");
  GetPlotterProgramPath(p);
  EXPECT_EQ(p, c("/Q6/Quillmar6.exe"));
  // The empty value still counts as an entry: the QuillmarPro section wins over QUILLMAR6, its
  // program name is used, and the folder falls back to the default one.
  IniFile(winIni).Write("QuillmarPro", "programpath", "");
  GetPlotterProgramPath(p);
  EXPECT_EQ(p, c("/QuillmarPro/QuillmarPro.exe"));
}

// The code depends on the date and the key alone, so the same pair gives the same six digits.
// Different pairs could in principle share a code; the fixed date and keys keep the inequality
// checks repeatable.
TEST_F(FoundationTest, SupportCodeIsSixDigitsPerDayAndInstallation) {
  const TDateTime d = EncodeDate(2026, 12, 17);
  const std::string a = SupportCodeFor(d, "k1");
  EXPECT_EQ(a.size(), 6u);
  EXPECT_EQ(a.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(a, SupportCodeFor(d, "k1"));
  EXPECT_NE(a, SupportCodeFor(d + 1, "k1"));
  EXPECT_NE(a, SupportCodeFor(d, "k2"));

  ConfigRecord.ProgramPath = prefix.path() + "/bin";
  std::string code1, code2;
  GetSupportCode(code1);
  GetSupportCode(code2);
  EXPECT_EQ(code1, code2);  // the secret made on first use is kept
  // The public call is the same calculation with today's date and the key stored under SupportKey
  // in the configuration file, which is why ProgramPath had to be set first.
  EXPECT_EQ(code1, SupportCodeFor(Date(), ReadConfigString("SupportKey", "", false)));
}
