// Against Debian's Firebird server on 127.0.0.1 (scripts/firebird-server.sh
// starts it and writes host and password into a file only root can read).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>

#include "store/DatabaseTemplate.h"
#include "store/Q7TDataModule.h"
#include "store/tests/DbTestSupport.h"

namespace hx::testing {
namespace {

// Exercises the data module over a network connection to a Firebird server instead of an embedded
// database. Connection details come from a key=value file, and the test skips itself when they are
// incomplete or the server cannot be reached. Otherwise it creates a uniquely named database,
// works on it through the module, tries a wrong password, and finally drops the database.
std::map<std::string, std::string> ServerInfo() {
  const char* env = std::getenv("HX_FB_SERVER_INFO");
  std::ifstream in(env ? env : "/run/hx-firebird/server.info");
  std::map<std::string, std::string> info;
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first '=' only, so "password=a=b" yields "a=b"; lines without one are ignored.
    auto eq = line.find('=');
    if (eq != std::string::npos) info[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return info;
}

TEST_F(DbTest, ServerModeDatabaseWorksThroughTheModule) {
  auto info = ServerInfo();
  // operator[] yields an empty string for an absent key, so an unreadable file, a missing key and
  // an empty value all skip alike.
  if (info["host"].empty() || info["password"].empty() || info["dir"].empty())
    GTEST_SKIP() << "no Firebird server for this run (scripts/firebird-server.sh needs root)";
  {
    fb::Attachment probe;
    fb::ConnectOptions o;
    o.password = info["password"];
    probe.SetOptions(o);
    probe.SetPath(info["host"] + ":employee-does-not-exist");
    fb::Result r = probe.Connect();
    // The probe names a database not meant to exist, so failure is expected; only a "network"
    // error skips the test.
    if (!r && r.error.find("network") != std::string::npos) GTEST_SKIP() << "server not reachable: " << r.error;
  }
  std::random_device rd;
  const std::string name = info["host"] + ":" + info["dir"] + "/hx-test-" + std::to_string(getpid()) + "-" +
                           std::to_string(rd() % 1000000) + ".fdb";
  std::string error;
  ASSERT_TRUE(store::CreateEmptyDatabase(name, info["password"], &error)) << error;

  RecordingUi ui;
  TQ7TDataModule dm(&ui);
  dm.SetDatabaseName(name);
  ASSERT_TRUE(dm.Connect(info["password"])) << dm.LastError;
  dm.CheckVersion();
  EXPECT_EQ(dm.GetDatabaseCounts().Version, 14);
  EXPECT_TRUE(dm.ExecuteSQL("insert into MLGROUP (GRPDESC) values (?P0)", {"Fjær"}));
  EXPECT_TRUE(dm.ExecuteExistSQL("select * from MLGROUP where GRPDESC = ?P0", {"Fjær"}));
  dm.SetForcedWrites(false);
  EXPECT_EQ(dm.ForcedWrites(), 0);
  dm.SetForcedWrites(true);
  EXPECT_EQ(dm.ForcedWrites(), 1);
  // The streamed text is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
  // Detach before the drop below, since Firebird refuses to drop a database that others still use.
  dm.Disconnect();

  // A wrong password is refused, and no message carries the right one.
  TQ7TDataModule wrong(&ui);
  wrong.SetDatabaseName(name);
  EXPECT_FALSE(wrong.Connect("not-the-password"));
  EXPECT_FALSE(wrong.LastError.empty());
  EXPECT_EQ(wrong.LastError.find(info["password"]), std::string::npos);

  fb::Attachment att;
  fb::ConnectOptions o;
  o.password = info["password"];
  att.SetOptions(o);
  att.SetPath(name);
  ASSERT_TRUE(att.Connect());
  EXPECT_TRUE(att.Drop());
}

}  // namespace
}  // namespace hx::testing
