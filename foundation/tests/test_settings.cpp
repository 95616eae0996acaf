/*
 * Checks the typed settings that the program keeps in three text files (the user's profile, the
 * profile for all users and the configuration file) and in the registry. A setting is a key, a
 * type letter and a variant value; a read also takes a default and a flag that asks for the
 * default to be stored when the key is missing. The table kStores lets one test body run against
 * all three file stores. The file names come from global records, which the fixture sets before a
 * test and some tests clear on purpose. Files are often read or written directly through IniFile,
 * so that the writer and the reader are checked apart.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/DateTime.h"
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

// Fixes the folders, the run mode and the profile name, so that the three path helpers name the
// files the stores use. The folders are not made here; a store makes its own on the first write.
class SettingsTest : public hx::testing::FoundationFixture {
 protected:
  void SetUp() override {
    FoundationFixture::SetUp();
    ConfigRecord.DataPath = prefix.path() + "/data";
    ConfigRecord.ProgramPath = prefix.path() + "/prog";
    HalvorixRecord.InshoreMode = 1;
    HalvorixRecord.ProfileName = "Skipper";
  }

  std::string userFile() const { return prefix.path() + "/data/profiles/Skipper.profile"; }
  std::string allUsersFile() const { return prefix.path() + "/data/AllUsers.profile"; }
  std::string configFile() const { return prefix.path() + "/prog/data/.halvorix.config"; }
};

enum Store { User, AllUsers, Config };

using Writer = void (*)(const std::string&, const std::string&, const SettingValue&);
using Reader = void (*)(const std::string&, const std::string&, const SettingValue&, bool, SettingValue&);

struct StoreApi {
  Store store;
  Writer write;
  Reader read;
  const char* section;
};

// The shared and the configuration store use the same section name in different files; the user
// store has its own section, DATA.
const StoreApi kStores[] = {
    {User, WriteUserSetting, ReadUserSetting, "DATA"},
    {AllUsers, WriteAllUsersSetting, ReadAllUsersSetting, "ALLUSERS"},
    {Config, WriteConfigSetting, ReadConfigSetting, "ALLUSERS"},
};

}  // namespace

TEST_F(SettingsTest, EachStoreWritesAndReadsTheLettersItTakes) {
  const TDateTime day = EncodeDate(2009, 3, 5);
  const TDateTime stamp = day + EncodeTime(7, 8, 9, 0);
  struct Case {
    const char* letter;
    SettingValue value;
    const char* text;
    // The four flags are write and read for the user store, then write and read for the other two.
    // A date with time can be written but not read back, a fraction is for the user store alone,
    // and an unknown letter does nothing. The capital D shows that the letter's case does not
    // matter.
    bool userWrites, userReads, sharedWrites, sharedReads;
  } cases[] = {
      {"i", int64_t{42}, "42", true, true, true, true},
      {"D", day, "2009-03-05", true, true, true, true},
      {"dt", stamp, "2009-03-05 07:08:09", true, false, true, false},
      {"f", 2.5, "2.5", true, true, false, false},
      {"s", std::string("C:\\Halvorix3D\\data\\"), "C:\\Halvorix3D\\data\\", true, true, true, true},
      {"b", true, "1", true, true, true, true},
      {"x", int64_t{1}, "", false, false, false, false},
  };
  for (const StoreApi& s : kStores) {
    const std::string file = s.store == User ? userFile() : s.store == AllUsers ? allUsersFile() : configFile();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(s.section) + " " + c.letter);
      const bool writes = s.store == User ? c.userWrites : c.sharedWrites;
      const bool reads = s.store == User ? c.userReads : c.sharedReads;
      const std::string key = std::string("Key_") + c.letter;
      s.write(key, c.letter, c.value);
      auto stored = IniFile(file).Read(s.section, key);
      if (writes) {
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored, c.text);
      } else {
        EXPECT_FALSE(stored);
        // Puts the refused value into the file by hand; otherwise the read below could fail merely
        // because the key is missing.
        IniFile(file).Write(s.section, key, c.text);  // present, so a read could see it
      }
      // An unsupported letter must leave the caller's value alone. The text differs from the
      // default -1, so a wrong fall-back to the default would show as well.
      SettingValue result = std::string("untouched");
      s.read(key, c.letter, int64_t{-1}, false, result);
      if (reads) {
        EXPECT_EQ(result, c.value);
      } else {
        EXPECT_EQ(result, SettingValue(std::string("untouched")));
      }
    }
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(SettingsTest, MissingKeyWritesTheDefaultBackOnlyWhenAsked) {
  for (const StoreApi& s : kStores) {
    SCOPED_TRACE(s.section);
    const std::string file = s.store == User ? userFile() : s.store == AllUsers ? allUsersFile() : configFile();
    SettingValue r;
    s.read("StationRange", "i", int64_t{40000}, false, r);
    EXPECT_EQ(r, SettingValue(int64_t{40000}));
    // A read without write-back leaves no trace, not even an empty file.
    EXPECT_FALSE(fs::exists(file));
    s.read("StationRange", "i", int64_t{40000}, true, r);
    EXPECT_EQ(IniFile(file).Read(s.section, "StationRange"), "40000");
    // Once present, the stored value wins over the default.
    s.read("StationRange", "i", int64_t{7}, true, r);
    EXPECT_EQ(r, SettingValue(int64_t{40000}));
  }
}

TEST_F(SettingsTest, KeysAndSectionsInOtherCaseAndUnparsableValues) {
  fs::create_directories(prefix.path() + "/data");
  // Section and keys are in lower case, and three values do not fit their type: abc is no integer,
  // 30 February is no date and yes is not accepted as a boolean. Such a value reads as the
  // default.
  std::ofstream(allUsersFile()) << "[allusers]\nsealevel=1\nDualMode=abc\nLastBackup=2009-02-30\nflag=yes\n";
  SettingValue r;
  ReadAllUsersSetting("SeaLevel", "B", false, false, r);
  EXPECT_EQ(r, SettingValue(true));
  ReadAllUsersSetting("DUALMODE", "i", int64_t{1}, true, r);
  EXPECT_EQ(r, SettingValue(int64_t{1}));
  ReadAllUsersSetting("LastBackup", "d", 0.0, false, r);
  EXPECT_EQ(r, SettingValue(0.0));
  ReadAllUsersSetting("Flag", "b", true, false, r);
  EXPECT_EQ(r, SettingValue(true));
  // A bad value is not overwritten by the write-back.
  EXPECT_EQ(IniFile(allUsersFile()).Read("ALLUSERS", "DualMode"), "abc");
  WriteAllUsersSetting("SEALEVEL", "b", false);
  // The write finds the existing key whatever its case and changes the value in place; the key's
  // spelling, the order and the other lines stay.
  EXPECT_EQ(hx::testing::ReadFileText(allUsersFile()), "[allusers]\nsealevel=0\nDualMode=abc\nLastBackup=2009-02-30\nflag=yes\n");
}

TEST_F(SettingsTest, UnwritableStoresFallBackToTheDefault) {
  // The data folder and the program folder are files: nothing can be made.
  fs::create_directories(prefix.path());
  // A file where a folder is expected blocks the store for every user, whereas permission bits
  // would not stop root.
  std::ofstream(prefix.path() + "/data") << "x";
  std::ofstream(prefix.path() + "/prog") << "x";
  for (const StoreApi& s : kStores) {
    SettingValue r = int64_t{5};
    s.read("K", "i", int64_t{9}, true, r);
    EXPECT_EQ(r, SettingValue(int64_t{9}));
    s.write("K", "i", int64_t{1});
  }
  // Only the configuration writer tells the user.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Unable to write to config file. ", 0), 0u) << messages[0];
}

// Without a data folder (and a program folder) every store's file name would
// be relative: nothing is read from or written into the working directory.
TEST_F(SettingsTest, StoresWithoutAFolderLeaveTheWorkingDirectoryAlone) {
  ConfigRecord.DataPath.clear();
  ConfigRecord.ProgramPath.clear();
  ConfigRecord.ConfigFile.clear();
  const fs::path work = prefix.path() + "/work";
  fs::create_directories(work / "profiles");
  const std::string stray = "[DATA]\r\nK=3\r\n[ALLUSERS]\r\nK=3\r\n";
  // These files lie exactly where a name built from an empty folder would lead. A store that used
  // them would return 3 and not the default 9.
  for (const char* name : {"AllUsers.profile", "profiles/Skipper.profile"}) std::ofstream(work / name) << stray;
  // Changes the working directory for one block and restores it in the destructor, so it is put
  // back even when the block is left early. The old folder is saved by the member initialiser,
  // before the constructor body changes it.
  struct InWork {
    fs::path before = fs::current_path();
    explicit InWork(const fs::path& p) { fs::current_path(p); }
    ~InWork() { fs::current_path(before); }
  };
  {
    InWork in(work);
    for (const StoreApi& s : kStores) {
      SCOPED_TRACE(s.section);
      SettingValue r;
      s.read("K", "i", int64_t{9}, true, r);
      EXPECT_EQ(r, SettingValue(int64_t{9}));
      s.write("K", "i", int64_t{1});
      s.write("L", "s", std::string("x"));
      // The write just before must have gone nowhere, so the default comes back.
      s.read("L", "s", std::string("none"), false, r);
      EXPECT_EQ(r, SettingValue(std::string("none")));
    }
    WriteUserSettings({{"M", "i", int64_t{2}}});
    EraseUserSettings();
  }
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(work)) left.push_back(e.path().lexically_relative(work).string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"AllUsers.profile", "profiles", "profiles/Skipper.profile"}));
  for (const char* name : {"AllUsers.profile", "profiles/Skipper.profile"}) {
    std::ifstream f(work / name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), stray) << name;
  }
}

// A string from outside with a line break (a file name, a vessel name) is
// refused by every store and reported; the file keeps its settings.
TEST_F(SettingsTest, TextsThatWouldAddLinesAreRefusedAndReported) {
  for (const StoreApi& s : kStores) {
    s.write("DualMode", "i", int64_t{1});
    messages.clear();
    // Written as it stands, this text would add a section and a second DualMode line, turning the
    // stored 1 into 0. The checks after it show that DualMode is still 1 and that no part of
    // LastFile was stored.
    s.write("LastFile", "s", std::string("/data/a\n[ALLUSERS]\nDualMode=0"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("line break"), std::string::npos) << messages[0];
    SettingValue r;
    s.read("DualMode", "i", int64_t{5}, false, r);
    EXPECT_EQ(r, SettingValue(int64_t{1}));
    s.read("LastFile", "s", std::string("none"), false, r);
    EXPECT_EQ(r, SettingValue(std::string("none")));
  }
}

TEST_F(SettingsTest, ProfileFileFollowsTheRunMode) {
  struct {
    bool inshore;
    const char* stored;  // LastProfileIS / DS value, or null
    const char* file;
  } cases[] = {
      {true, nullptr, "Inshore"},
      {false, nullptr, "DeepSea"},
      {true, "Bank", "Bank"},
      {false, "North", "North"},
  };
  for (auto& c : cases) {
    // Starts from an empty shared file, so a name stored in the round before cannot decide this
    // one.
    fs::remove(allUsersFile());
    if (c.stored) WriteAllUsersSetting(c.inshore ? "LastProfileIS" : "LastProfileDS", "s", std::string(c.stored));
    // An empty name makes the call work it out: the last profile stored for the run mode, or else
    // Inshore or DeepSea.
    HalvorixRecord.ProfileName.clear();
    HalvorixRecord.InshoreMode = c.inshore;
    std::string file;
    GetProfileFileName(file);
    EXPECT_EQ(file, prefix.path() + "/data/profiles/" + c.file + ".profile");
  }
  // A per-user write with no profile name resolves the name first.
  HalvorixRecord.ProfileName.clear();
  HalvorixRecord.InshoreMode = 1;
  fs::remove(allUsersFile());
  WriteUserSetting("GridSize", "i", int64_t{512});
  EXPECT_EQ(HalvorixRecord.ProfileName, "Inshore");
  EXPECT_EQ(IniFile(prefix.path() + "/data/profiles/Inshore.profile").Read("DATA", "GridSize"), "512");
  // Erasing takes away the whole DATA section of the current profile.
  EraseUserSettings();
  EXPECT_FALSE(IniFile(prefix.path() + "/data/profiles/Inshore.profile").SectionExists("DATA"));
}

TEST_F(SettingsTest, RegistryStoreTakesIntegersStringsAndBooleans) {
  const std::string key = "\\SOFTWARE\\Halvorix3D";
  SettingValue r = std::string("untouched");
  // The registry store does not take dates: the result stays as it was and, in spite of the
  // write-back flag, no key is made.
  RegistrySetting(key, "When", "d", 1.0, true, r);
  EXPECT_EQ(r, SettingValue(std::string("untouched")));
  EXPECT_FALSE(Registry().KeyExists(key));

  RegistrySetting(key, "Build", "i", int64_t{12}, false, r);
  EXPECT_EQ(r, SettingValue(int64_t{12}));
  EXPECT_FALSE(Registry().KeyExists(key));
  RegistrySetting(key, "Build", "i", int64_t{12}, true, r);
  EXPECT_EQ(Registry().ReadInteger(key, "Build"), 12);
  RegistrySetting(key, "Build", "I", int64_t{99}, true, r);
  // The stored 12 wins over the new default 99, and the capital letter works like the small one.
  EXPECT_EQ(r, SettingValue(int64_t{12}));

  RegistrySetting(key, "InstallPath", "s", std::string("/opt/hx"), true, r);
  EXPECT_EQ(r, SettingValue(std::string("/opt/hx")));
  RegistrySetting(key, "Flag", "b", true, true, r);
  EXPECT_EQ(r, SettingValue(true));
  // A value of the other type reads as the default.
  RegistrySetting(key, "InstallPath", "i", int64_t{3}, false, r);
  EXPECT_EQ(r, SettingValue(int64_t{3}));
}

// Both processes change the same file at about the same time. A store that read the file, changed
// it and wrote it back without excluding the other process could lose the other's key. Five rounds
// with new key names give several chances for an overlap.
TEST_F(SettingsTest, TwoProcessesWritingDifferentKeysBothSurvive) {
  for (int round = 0; round < 5; ++round) {
    pid_t a = fork();
    if (a == 0) {
      WriteAllUsersSetting("FromA" + std::to_string(round), "i", int64_t{1});
      // The child leaves through _exit, so it neither goes on with the test nor runs the exit
      // handlers it inherited from the parent.
      _exit(0);
    }
    WriteAllUsersSetting("FromB" + std::to_string(round), "i", int64_t{2});
    int st;
    waitpid(a, &st, 0);
  }
  for (int round = 0; round < 5; ++round) {
    EXPECT_EQ(ReadAllUsersInt("FromA" + std::to_string(round), 0, false), 1);
    EXPECT_EQ(ReadAllUsersInt("FromB" + std::to_string(round), 0, false), 2);
  }
}

TEST_F(SettingsTest, SeveralUserSettingsInOneCycleSkipUnchangedAndReportRefusals) {
  WriteUserSetting("Pal-DLow", "i", int64_t{5});
  // One bad entry does not stop the others. The text with a line break is refused and reported by
  // its key, and the unknown letter is passed over without a message, so exactly one message is
  // expected.
  WriteUserSettings({{"Pal-DLow", "i", int64_t{5}},
                     {"Pal-DName", "s", std::string("Reef")},
                     {"Pal-DayTime", "b", false},
                     {"Pal-Bad", "s", std::string("a\nb")},
                     {"Pal-Odd", "x", 40000.0}});  // no letter a store takes
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Pal-Bad"), std::string::npos) << messages[0];
  SettingValue r;
  ReadUserSetting("Pal-DName", "s", std::string(), false, r);
  EXPECT_EQ(r, SettingValue(std::string("Reef")));
  ReadUserSetting("Pal-DayTime", "b", true, false, r);
  EXPECT_EQ(r, SettingValue(false));
  ReadUserSetting("Pal-DLow", "i", int64_t{0}, false, r);
  EXPECT_EQ(r, SettingValue(int64_t{5}));
  EXPECT_FALSE(IniFile(userFile()).Read("DATA", "Pal-Bad").has_value());
  EXPECT_FALSE(IniFile(userFile()).Read("DATA", "Pal-Odd").has_value());
  // Nothing new: the file is not written again.
  const auto before = fs::last_write_time(userFile());
  // A file replaced by a new one gets another inode, and one rewritten in place gets a new time.
  // Checking both catches either kind of write, even if the clock of the file system is coarse.
  const auto inode = [&] {
    struct stat st {};
    ::stat(userFile().c_str(), &st);
    return st.st_ino;
  };
  const auto inodeBefore = inode();
  // These values equal the stored ones, so neither the list nor the single write below may touch
  // the file.
  WriteUserSettings({{"Pal-DLow", "i", int64_t{5}}, {"Pal-DName", "s", std::string("Reef")}});
  WriteUserSetting("Pal-DayTime", "b", false);
  EXPECT_EQ(inode(), inodeBefore);
  EXPECT_EQ(fs::last_write_time(userFile()), before);
}
