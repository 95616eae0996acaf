/*
 * Checks the INI file class, the registry built on it and the command-line tool, mostly by
 * comparing the file's exact bytes after each change. Lookups ignore case, while edits keep the
 * existing spelling, order and line ends. Writes go straight to disk, so the tests read the file
 * back without any save or close step. A refused write must throw and leave the file as it was,
 * and the registry stores typed values in the same format under the test's own prefix.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/testsupport/TempPrefix.h"
#include "platform/testsupport/TestFiles.h"

namespace fs = std::filesystem;
using namespace hx;

namespace {
}  // namespace

TEST(IniFile, KeepsOrderCommentsLineEndsAndRawValues) {
  hx::testing::TempPrefix p;
  const std::string path = p.path() + "/a.ini";
  // Uses CR LF line ends, a value ending in a backslash and spaces around "X = 5 ", so that each
  // can be seen to survive the edits below.
  hx::testing::WriteFileText(path, "; header\r\n[ALLUSERS]\r\nDualMode=1\r\nPath=C:\\Halvorix3D\\data\\\r\n\r\n[Other]\r\nX = 5 \r\n");
  IniFile ini(path);
  EXPECT_EQ(ini.Read("allusers", "DUALMODE"), "1");
  EXPECT_EQ(ini.Read("ALLUSERS", "path"), "C:\\Halvorix3D\\data\\");
  // The spaces around the name and value are dropped on reading, yet the line keeps them on disk,
  // as the full comparison below shows.
  EXPECT_EQ(ini.Read("other", "x"), "5");
  // X exists, but only in [Other]; a lookup must not run on into the next section.
  EXPECT_FALSE(ini.Read("ALLUSERS", "X"));
  EXPECT_FALSE(ini.Read("Missing", "X"));

  ini.Write("AllUsers", "dualmode", "0");      // existing key keeps its spelling and place
  ini.Write("ALLUSERS", "StationRange", "40000");  // new key goes to the end of its section
  // A new section is set off by a blank line and takes over the file's CR LF ends. The line K=v=w
  // splits at its first "=", so the value reads back as "v=w".
  ini.Write("New", "K", "v=w");
  EXPECT_EQ(hx::testing::ReadFileText(path),
            "; header\r\n[ALLUSERS]\r\nDualMode=0\r\nPath=C:\\Halvorix3D\\data\\\r\nStationRange=40000\r\n\r\n"
            "[Other]\r\nX = 5 \r\n\r\n[New]\r\nK=v=w\r\n");
  EXPECT_EQ(ini.Read("new", "k"), "v=w");

  // Both removals are given in another case than the file's, and the lists after them show the
  // file's own spelling.
  ini.DeleteKey("ALLUSERS", "path");
  ini.EraseSection("other");
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"ALLUSERS", "New"}));
  EXPECT_EQ(ini.Keys("allusers"), (std::vector<std::string>{"DualMode", "StationRange"}));
}

TEST(IniFile, CreatesFileAndFolderOnFirstWriteOnly) {
  hx::testing::TempPrefix p;
  IniFile ini(p.path() + "/x/y/new.ini");
  // Reading a missing file gives no value and must not create even the folder.
  EXPECT_FALSE(ini.Read("S", "K"));
  EXPECT_FALSE(fs::exists(p.path() + "/x"));
  ini.Write("S", "K", "V");
  EXPECT_EQ(hx::testing::ReadFileText(p.path() + "/x/y/new.ini"), "[S]\nK=V\n");
  // No lock file may stay behind once the write is done.
  EXPECT_FALSE(fs::exists(p.path() + "/x/y/new.ini.lock"));
}

TEST(IniFile, UsesTheExistingFileWhateverItsCase) {
  hx::testing::TempPrefix p;
  fs::create_directories(p.path() + "/Data");
  hx::testing::WriteFileText(p.path() + "/Data/AllUsers.profile", "[ALLUSERS]\nA=1\n");
  // Both the folder and the file name differ in case from those on disk.
  IniFile ini(p.path() + "/data/allusers.PROFILE");
  EXPECT_EQ(ini.Read("ALLUSERS", "A"), "1");
  ini.Write("ALLUSERS", "B", "2");
  EXPECT_EQ(hx::testing::ReadFileText(p.path() + "/Data/AllUsers.profile"), "[ALLUSERS]\nA=1\nB=2\n");
  // The write must have gone to the existing file, not to a second folder in lower case.
  EXPECT_FALSE(fs::exists(p.path() + "/data"));
}

TEST(IniFile, TextIsWindows1252OnDiskWhenItFits) {
  hx::testing::TempPrefix p;
  const std::string path = p.path() + "/t.ini";
  IniFile ini(path);
  ini.Write("S", "VesselName", "Bodø");
  // The letter ø is two bytes in the UTF-8 source but the single byte F8 on disk; reading turns it
  // back into UTF-8.
  EXPECT_EQ(hx::testing::ReadFileText(path), "[S]\nVesselName=Bod\xF8\n");
  EXPECT_EQ(ini.Read("S", "VesselName"), "Bodø");
  // A text that Windows-1252 cannot hold is kept whole, as UTF-8.
  ini.Write("S", "Lake", "Онежское");
  EXPECT_EQ(ini.Read("S", "Lake"), "Онежское");
  // The name was stored as Windows-1252 before the Cyrillic text came, so it must still read
  // correctly after the file has taken in text of the other encoding.
  EXPECT_EQ(ini.Read("S", "VesselName"), "Bodø");
}

TEST(IniFile, FailuresAreReportedWithTheReason) {
  hx::testing::TempPrefix p;
  const std::string ro = p.path() + "/ro.ini";
  hx::testing::WriteFileText(ro, "[S]\nK=1\n");
  // Only the file loses its write permission while its folder stays writable, so the refusal has
  // to respect the file's own mode.
  fs::permissions(ro, fs::perms::owner_read | fs::perms::group_read);
  IniFile a(ro);
  EXPECT_EQ(a.Read("S", "K"), "1");
  EXPECT_THROW(a.Write("S", "K", "2"), EIniError);
  EXPECT_EQ(a.Read("S", "K"), "1");

  fs::create_directories(p.path() + "/dir.ini");
  // A folder stands where the file should be.
  IniFile b(p.path() + "/dir.ini");
  EXPECT_THROW(b.Write("S", "K", "1"), EIniError);

  hx::testing::WriteFileText(p.path() + "/plain", "x");
  // The parent is a plain file, so the folder that a first write would create cannot be made.
  IniFile c(p.path() + "/plain/under.ini");
  EXPECT_THROW(c.Write("S", "K", "1"), EIniError);
  try {
    c.Write("S", "K", "1");
  } catch (const EIniError& e) {
    // The message has to name the path concerned, not just say that writing failed.
    EXPECT_NE(std::string(e.what()).find("plain"), std::string::npos);
  }
}

// Each write changes one key in a file shared by all writers. If two processes read the same state
// and both wrote it back, the later one would drop the other's key, and the final count would fall
// short.
TEST(IniFile, TwoProcessesWritingAtOnceLoseNothing) {
  hx::testing::TempPrefix p;
  const std::string path = p.path() + "/shared.ini";
  constexpr int kWriters = 4, kKeys = 40;
  std::vector<pid_t> kids;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      try {
        // Each child opens the file itself, and its keys carry its own number, such as W2K17, so
        // no two writers ever set the same key.
        IniFile ini(path);
        for (int k = 0; k < kKeys; ++k) ini.Write("ALLUSERS", "W" + std::to_string(w) + "K" + std::to_string(k), "v");
      } catch (...) {
        _exit(1);
      }
      // _exit ends the child here without running destructors or exit handlers copied from the
      // test process, and keeps it from carrying on with the parent's loop.
      _exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t k : kids) {
    int st = 0;
    waitpid(k, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  // 4 writers with 40 keys each make 160.
  EXPECT_EQ(IniFile(path).Keys("ALLUSERS").size(), static_cast<size_t>(kWriters * kKeys));
}

TEST(Registry, TypedValuesUnderTheMachinePrefix) {
  hx::testing::TempPrefix p;
  Registry reg;
  EXPECT_EQ(Registry::FilePath(), p.path() + "/registry.ini");
  EXPECT_FALSE(reg.KeyExists("\\SOFTWARE\\Halvorix3D"));
  reg.CreateKey("\\SOFTWARE\\Halvorix3D");
  // A leading or trailing backslash and the case of the letters make no difference to which key is
  // meant.
  EXPECT_TRUE(reg.KeyExists("software\\halvorix3d\\"));
  reg.WriteString("\\SOFTWARE\\Halvorix3D", "InstallPath", "/opt/x");
  reg.WriteInteger("SOFTWARE\\Halvorix3D", "Build", 42);
  // The HKEY_LOCAL_MACHINE prefix names the same key, so all three values end up in one section,
  // as the file comparison below shows.
  reg.WriteBool("HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorix3D", "Flag", true);
  EXPECT_EQ(reg.ReadString("\\SOFTWARE\\HALVORIX3D", "installpath"), "/opt/x");
  EXPECT_EQ(reg.ReadInteger("\\SOFTWARE\\Halvorix3D", "Build"), 42);
  EXPECT_EQ(reg.ReadBool("\\SOFTWARE\\Halvorix3D", "Flag"), true);
  // The other type reads as missing, as the Windows calls refused it.
  EXPECT_FALSE(reg.ReadInteger("\\SOFTWARE\\Halvorix3D", "InstallPath"));
  // Build is stored as "dword:42". The type tag before the colon decides which read accepts it,
  // and a bool is kept as dword 1 or 0.
  EXPECT_FALSE(reg.ReadString("\\SOFTWARE\\Halvorix3D", "Build"));
  EXPECT_EQ(hx::testing::ReadFileText(Registry::FilePath()),
            "[SOFTWARE\\Halvorix3D]\nInstallPath=sz:/opt/x\nBuild=dword:42\nFlag=dword:1\n");
  reg.DeleteValue("\\SOFTWARE\\Halvorix3D", "Build");
  EXPECT_FALSE(reg.ValueExists("\\SOFTWARE\\Halvorix3D", "Build"));
  reg.DeleteKey("\\SOFTWARE\\Halvorix3D");
  EXPECT_FALSE(reg.KeyExists("\\SOFTWARE\\Halvorix3D"));
}

// A text from outside (a file name may hold a line break on Linux) must never
// add sections or keys of its own: such a write is refused and changes nothing.
TEST(IniFile, RefusesLineBreaksNulAndSeparatorsInNamesAndValues) {
  hx::testing::TempPrefix p;
  const std::string path = p.path() + "/r.ini";
  const std::string before = "[ALLUSERS]\nDualMode=1\n";
  hx::testing::WriteFileText(path, before);
  IniFile ini(path);
  // The length is given because a std::string made from the bare literal would stop at the NUL and
  // hold just "a".
  const std::string nul("a\0b", 3);
  struct Case {
    const char* name;
    std::string section, key, value;
  };
  const std::vector<Case> cases = {
      {"value LF", "ALLUSERS", "K", "x\n[ALLUSERS]\nDualMode=0"},
      {"value CR", "ALLUSERS", "K", "x\rDualMode=0"},
      {"value CR LF", "ALLUSERS", "K", "x\r\n"},
      {"value NUL", "ALLUSERS", "K", nul},
      {"key LF", "ALLUSERS", "K\nDualMode", "0"},
      {"key CR", "ALLUSERS", "K\r", "0"},
      {"key NUL", "ALLUSERS", nul, "0"},
      {"key =", "ALLUSERS", "DualMode=0;K", "1"},
      {"section LF", "A\n[ALLUSERS]", "K", "0"},
      {"section CR", "A\r", "K", "0"},
      {"section NUL", nul, "K", "0"},
      {"section ]", "A]B", "K", "0"},
  };
  // Each text is tried through Write and again through Update with Set on the document, so neither
  // way round the other's check is open. The file is compared after each attempt, since a throw
  // alone does not show that nothing was written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(ini.Write(c.section, c.key, c.value), EIniError);
    EXPECT_EQ(hx::testing::ReadFileText(path), before);
    EXPECT_THROW(ini.Update([&](IniDocument& d) {
      d.Set(c.section, c.key, c.value);
      return true;
    }), EIniError);
    EXPECT_EQ(hx::testing::ReadFileText(path), before);
  }
  // What stays allowed: "=" in a value, "]" in a key or value, "[" anywhere.
  ini.Write("ALLUSERS", "Path]", "a=b]c[d");
  EXPECT_EQ(ini.Read("ALLUSERS", "Path]"), "a=b]c[d");
  try {
    ini.Write("ALLUSERS", "K", "x\ny");
    FAIL();
  } catch (const EIniError& e) {
    // The message shows the line break escaped, as a backslash and an n, so the report itself
    // stays on one line.
    EXPECT_NE(std::string(e.what()).find("x\\ny"), std::string::npos) << e.what();
  }
}

TEST(Registry, InheritsTheRefusals) {
  hx::testing::TempPrefix p;
  Registry reg;
  reg.WriteString("SOFTWARE\\Halvorix3D", "DataPath", "/data");
  // Taken after a valid write, so the comparison at the end covers all four refusals at once.
  const std::string before = hx::testing::ReadFileText(Registry::FilePath());
  EXPECT_THROW(reg.WriteString("SOFTWARE\\Halvorix3D", "DataPath", "/x\n[SOFTWARE\\Other]"), EIniError);
  // A registry key becomes a section name, so "]" is refused in it just as in an INI section.
  EXPECT_THROW(reg.WriteString("SOFTWARE\\Halvorix3D]", "DataPath", "/x"), EIniError);
  EXPECT_THROW(reg.WriteInteger("SOFTWARE\\Halvorix3D", "A=B", 1), EIniError);
  EXPECT_THROW(reg.CreateKey("SOFTWARE\\A\nB"), EIniError);
  EXPECT_EQ(hx::testing::ReadFileText(Registry::FilePath()), before);
  EXPECT_EQ(reg.ReadString("SOFTWARE\\Halvorix3D", "DataPath"), "/data");
}

// The command-line tool refuses the same texts, says why and changes nothing.
TEST(IniFile, ToolRefusesLineBreaks) {
  hx::testing::TempPrefix p;
  const std::string path = p.path() + "/t.ini";
  hx::testing::WriteFileText(path, "[S]\nK=1\n");
  QProcess tool;
  // The arguments go to the tool as a list without a shell, so the line breaks reach it unchanged.
  tool.start(HX_HXINI_PATH, {"set", QString::fromStdString(path), "S", "K", "x\n[S]\nK=2"});
  ASSERT_TRUE(tool.waitForFinished(10000));
  EXPECT_EQ(tool.exitCode(), 1);
  EXPECT_NE(tool.readAllStandardError().toStdString().find("line break"), std::string::npos);
  EXPECT_EQ(hx::testing::ReadFileText(path), "[S]\nK=1\n");
  // The same command with a plain value must succeed, which shows that the text caused the refusal
  // and not the path or the arguments.
  tool.start(HX_HXINI_PATH, {"set", QString::fromStdString(path), "S", "K", "2"});
  ASSERT_TRUE(tool.waitForFinished(10000));
  EXPECT_EQ(tool.exitCode(), 0);
  EXPECT_EQ(hx::testing::ReadFileText(path), "[S]\nK=2\n");
}
