// The panel password file: a salted hash, never the password; any case of
// the password opens; the support code opens without revealing anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "foundation/KVXFunctions.h"
#include "foundation/Settings.h"
#include "foundation/Records.h"
#include "logger/PanelPassword.h"
#include "platform/testsupport/TempPrefix.h"
#include "platform/testsupport/TestFiles.h"

namespace {

using namespace hx;
namespace fs = std::filesystem;


// Fixture with its own temporary data directory for each test. pw_ is constructed before SetUp
// sets the global DataPath, so a PanelPassword made without a path has to work out its file name
// when it is used, not in its constructor.
class Password : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigRecord.DataPath = prefix_.path() + "/data";
    fs::create_directories(ConfigRecord.DataPath);
  }
  hx::testing::TempPrefix prefix_;
  PanelPassword pw_;
};

TEST_F(Password, StoredAsSaltedHashAndCaseInsensitive) {
  EXPECT_FALSE(pw_.Exists());
  // Without a password file the panel is not locked, and any entry is granted.
  EXPECT_EQ(pw_.Check("anything", "123456"), PanelAccess::Granted);

  ASSERT_TRUE(pw_.Store("Sk1pper-ÅSE"));
  ASSERT_TRUE(pw_.Exists());
  EXPECT_EQ(pw_.Path(), ConfigRecord.DataPath + "/wakrel.sys");
  const std::string text = hx::testing::ReadFileText(pw_.Path());
  // Both spellings are searched for, the typed one and the lower-case one, since either could have
  // ended up in the file.
  EXPECT_EQ(text.find("sk1pper"), std::string::npos) << text;
  EXPECT_EQ(text.find("Sk1pper"), std::string::npos) << text;
  // rfind with position 0 only tries the very start of the text, so this is a prefix check.
  EXPECT_EQ(text.rfind("pbkdf2-sha256$", 0), 0u) << text;
  EXPECT_EQ(fs::status(pw_.Path()).permissions() & fs::perms::others_read, fs::perms::none);

  // The entries also vary the case of Å, so folding only the ASCII letters would not be enough.
  for (const char* entry : {"sk1pper-åse", "SK1PPER-ÅSE", "sK1pPer-åSe"}) EXPECT_TRUE(pw_.Matches(entry)) << entry;
  for (const char* entry : {"", "sk1pper", "sk1pper-åse ", "x"}) EXPECT_FALSE(pw_.Matches(entry)) << entry;

  // The same password twice gives two different lines (a fresh salt).
  PanelPassword other(ConfigRecord.DataPath + "/other.sys");
  ASSERT_TRUE(other.Store("sk1pper-åse"));
  EXPECT_NE(hx::testing::ReadFileText(other.Path()), text);
}

TEST_F(Password, EmptyPasswordChangesNothingAndDeleteUnlocks) {
  EXPECT_FALSE(pw_.Store(""));
  EXPECT_FALSE(pw_.Exists());
  ASSERT_TRUE(pw_.Store("abc"));
  const std::string before = hx::testing::ReadFileText(pw_.Path());
  EXPECT_FALSE(pw_.Store(""));
  EXPECT_EQ(hx::testing::ReadFileText(pw_.Path()), before);
  EXPECT_TRUE(pw_.Delete());
  EXPECT_FALSE(pw_.Exists());
  EXPECT_FALSE(pw_.Delete());
  EXPECT_EQ(pw_.Check("", ""), PanelAccess::Granted);
}

TEST_F(Password, TodaysSupportCodeOpensYesterdaysDoesNot) {
  ConfigRecord.ConfigFile = ConfigRecord.DataPath + "/.halvorix.config";
  ASSERT_TRUE(pw_.Store("secret"));
  std::string today;
  GetSupportCode(today);
  ASSERT_EQ(today.size(), 6u);
  EXPECT_EQ(pw_.Check(today, today), PanelAccess::GrantedBySupportCode);
  // A matching password is reported as Granted even on a day with a valid support code; the two
  // results stay distinct for the caller.
  EXPECT_EQ(pw_.Check("SECRET", today), PanelAccess::Granted);
  const std::string key = ReadConfigString("SupportKey", "", false);
  ASSERT_FALSE(key.empty());
  const std::string yesterday = SupportCodeFor(Date() - 1, key);
  // Two days could by chance share a six-character code, and the refusal checked next would then
  // mean nothing.
  ASSERT_NE(yesterday, today);
  EXPECT_EQ(pw_.Check(yesterday, today), PanelAccess::Refused);
  EXPECT_EQ(pw_.Check("", today), PanelAccess::Refused);
}

TEST_F(Password, FileWithoutLinesIsTheEmptyPassword) {
  std::ofstream(pw_.Path()).close();
  EXPECT_TRUE(pw_.Matches(""));
  EXPECT_FALSE(pw_.Matches("a"));
}

TEST_F(Password, ClearTextFileOfAnOlderInstallationIsReplacedByItsHash) {
  std::ofstream(pw_.Path(), std::ios::binary) << "harbour\r\n";
  // A wrong entry must leave the old file byte for byte as it was. Only a match, in any case and
  // without the line end, replaces it with the hash, and the last check then runs against that
  // hash.
  EXPECT_FALSE(pw_.Matches("quay"));
  EXPECT_EQ(hx::testing::ReadFileText(pw_.Path()), "harbour\r\n");
  EXPECT_TRUE(pw_.Matches("HARBOUR"));
  const std::string text = hx::testing::ReadFileText(pw_.Path());
  EXPECT_EQ(text.find("harbour"), std::string::npos);
  EXPECT_TRUE(pw_.Matches("harbour"));
}

TEST_F(Password, UnreadableFileRefuses) {
  ASSERT_TRUE(pw_.Store("abc"));
  fs::permissions(pw_.Path(), fs::perms::none);
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  // A file that exists but cannot be read must not be treated like a missing one, since a missing
  // file grants access.
  EXPECT_EQ(pw_.Check("abc", "999999"), PanelAccess::Refused);
}

}  // namespace
