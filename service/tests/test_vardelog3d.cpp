// The logging service end to end: the real vardelog3d started through the
// service manager on an embedded database in a temporary prefix, fed fixes
// through the ship record, and the cell tables read back afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "cellkey/Tessdex.h"
#include "foundation/DateTime.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"
#include "platform/ServiceManager.h"
#include "platform/SharedMemory.h"
#include "platform/testsupport/TempPrefix.h"
#include "platform/testsupport/TestFiles.h"
#include "service/DBThread.h"
#include "store/DatabaseTemplate.h"
#include "store/FbClient.h"
#include "store/FbEnvironment.h"

namespace fs = std::filesystem;
using namespace hx;

namespace {

constexpr const char* kService = "VardeSvc3D";


void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Fix {
  int minute, second;
  double lat, lon, depth;
  uint16_t status1 = 0;
  int loggingDisabled = 0;
  int roughness = 0, hardness = 0;
  uint16_t status2 = 0;
};

struct ExpectedCell {
  std::string table;
  int32_t pcode;
};

// Where a position's cell lives, worked out here the way the store names it.
ExpectedCell CellOf(double lat, double lon, int level) {
  SetSuiteCellRange();
  if (lon < 0) lon += 360;
  double x, y;
  LatLongToEqualArea(x, y, lat, lon);
  uint64_t key = 0;
  polar2pn(x, y, CellKeyBits(level), &key);
  const uint64_t table = key >> (64 - level);
  const auto pcode = static_cast<int32_t>(static_cast<uint32_t>(key >> (32 - level)));
  return {std::string(level == 15 ? "BATHI" : "BATHY") + std::to_string(table), pcode};
}

class VardeLog3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install = prefix.driveC() + "/Halvorix3D";
    data = install + "/data";
    fs::create_directories(data);
    exe = install + "/vardelog3d";
    fs::copy_file(HX_VARDELOG3D, exe);
    std::string error;
    ASSERT_TRUE(fb::PrepareFirebird(&error)) << error;
  }

  void TearDown() override {
    if (HasFailure()) std::printf("Boot trace:\n%s\n", hx::testing::ReadFileText(prefix.driveC() + "/VardeLog3D_BootLog.txt").c_str());
    if (QueryServiceState(kService) == kServiceRunning || QueryServiceState(kService) == kServicePaused) Stop();
    // The ship record outlives its processes: remove this prefix's.
    UnlinkSharedBlock("KVXWAKREL_DATA");
    UnlinkSharedMutex("KVXWAKREL_DATA");
  }

  void MakeDatabase() {
    std::string error;
    ASSERT_TRUE(store::CreateEmptyDatabase(data + "/bathymetry.fdb", "", &error)) << error;
  }

  void SetAllUsers(const std::string& key, const std::string& value) {
    IniFile(data + "/AllUsers.profile").Write("ALLUSERS", key, value);
  }

  // A block that the logger made first, with its roughness/hardness sensor on.
  void MakeBlockWithRH() {
    ASSERT_TRUE(ship.CreateDataBlock());
    ASSERT_TRUE(ship.InitDataBlock());
    ASSERT_TRUE(ship.SetChannelValue(108, 1));
  }

  void InstallAndStart() {
    int code = -1;
    ASSERT_EQ(RunProcessAndWait({exe, "/INSTALL", "/SILENT"}, 20000, &code), 0u);
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(FindService(kService));
    std::string error;
    ASSERT_EQ(StartService(kService, &error), ServiceControlResult::Accepted) << error;
    ASSERT_EQ(WaitForServiceState(kService, kServiceRunning, 20000), kServiceRunning);
    // The worker creates the ship record and publishes its level.
    for (int i = 0; i < 100 && !ship.Connect(); ++i) Pause(100);
    ASSERT_TRUE(ship.IsConnected());
    int32_t level = 0;
    for (int i = 0; i < 100 && !(ship.GetChannelValue(103, level) && level != 0); ++i) Pause(100);
    ASSERT_NE(level, 0);
    Pause(1200);  // the worker waits a second after publishing the level
  }

  void Stop() {
    ASSERT_EQ(ControlService(kService, ServiceControl::Stop), ServiceControlResult::Accepted);
    ASSERT_EQ(WaitForServiceState(kService, kServiceStopped, 20000), kServiceStopped);
  }

  void Write(const Fix& f) {
    ship.SetChannelValue(16, f.loggingDisabled);
    ship.SetStatusWord1(f.status1);
    ship.SetStatusWord2(f.status2);
    ship.SetChannelValue(15, f.roughness);
    ship.SetChannelValue(13, f.hardness);
    ship.SetPosition(f.lat, f.lon);
    ship.SetFloatChannel(8, f.depth);
    ship.SetDateTime(0, 17, 12, 2026);
    ship.SetDateTime(1, 10, f.minute, f.second);  // the time last: it makes the fix new
    Pause(450);
  }

  void SetTide(bool loggerRunning, int active, const std::string& station, double height) {
    ship.SetIntChannel(0, loggerRunning ? 1 : 0);
    ship.SetIntChannel(1, active);
    ship.SetIntChannel(3, 0, station);
    ship.SetTide(height);
  }

  // All rows of the depth tables: table -> pcode -> (depth, count); with
  // rh, the roughness/hardness tables: table -> pcode -> (rough * 1000 + hard, count).
  std::map<std::string, std::map<int32_t, std::pair<int, int>>> Cells(bool rh = false) {
    std::map<std::string, std::map<int32_t, std::pair<int, int>>> out;
    fb::Attachment att;
    att.SetPath(data + "/bathymetry.fdb");
    fb::Result r = att.Connect();
    EXPECT_TRUE(r) << r.error;
    if (!r) return out;
    std::vector<std::string> tables;
    att.UserTables(tables);
    for (const auto& t : tables) {
      if (t.rfind(rh ? "ROUGH" : "BATH", 0) != 0) continue;
      fb::Transaction tr(att);
      fb::RowSet rs;
      r = tr.Execute(rh ? "SELECT PCODE, ROUGH * 1000 + HARD, ICOUNT FROM " + t : "SELECT PCODE, DEPTH, ICOUNT FROM " + t,
                     {}, &rs);
      EXPECT_TRUE(r) << r.error;
      for (const auto& row : rs.rows) out[t][row[0].AsInt()] = {row[1].AsInt(), row[2].AsInt()};
      tr.Commit();
    }
    return out;
  }

  hx::testing::TempPrefix prefix;
  std::string install, data, exe;
  TShipData ship;
};

}  // namespace

TEST_F(VardeLog3DTest, InshoreFixesWithTideBecomeAveragedCells) {
  MakeDatabase();
  SetAllUsers("DualMode", "1");
  MakeBlockWithRH();
  InstallAndStart();
  int32_t level = 0;
  ship.GetChannelValue(103, level);
  EXPECT_EQ(level, 15);
  TDataRec rec;
  ASSERT_TRUE(ship.ReadDataRec(rec));
  EXPECT_EQ(rec.DatabasePath, (data + "/bathymetry.fdb").substr(0, 40));

  SetTide(true, 1, "Bergen", 1.2);
  const double latA = 60.391, lonA = 5.322, latB = 60.392;
  Write({1, 1, latA, lonA, 12.34, 0, 0, 10, 20});      // 123.4 - 12 = 111.4 dm
  Write({1, 2, latA, lonA, 12.54, 0, 0, 12, 24});      // 113.4: mean 112.4
  Write({1, 3, latA, lonA, 30.0, 2});                  // position problem: rejected
  Write({1, 4, latA, lonA, 0.0});                      // no depth: rejected
  Write({1, 5, latA, lonA, 50.0, 0, 1});               // logging disabled: rejected
  Write({1, 5, latB, lonA, 40.0});                     // same minute and second: not new
  Write({1, 6, latB, lonA, 20.0, 0, 0, 50, 60, 4});    // 200 - 12 = 188 dm, a new cell; bad RH record
  const TDateTime beforeStop = Now();
  Stop();
  // System Information's "Last DB Update": the writes are stamped with the
  // time the count went up.
  TDataRec after;
  ASSERT_TRUE(ship.ReadDataRec(after));
  EXPECT_GT(after.ServiceCounters, 0);
  EXPECT_GT(after.LastUpdate, 0);
  EXPECT_NEAR(after.LastUpdate, beforeStop, 2.0 / 24 / 60);

  const ExpectedCell a = CellOf(latA, lonA, 15), b = CellOf(latB, lonA, 15);
  auto cells = Cells();
  ASSERT_EQ(cells.size(), a.table == b.table ? 1u : 2u);
  EXPECT_EQ(cells[a.table].count(a.pcode), 1u);
  EXPECT_EQ(cells[a.table][a.pcode], std::make_pair(112, 2));
  // The cell the boat was in when the service stopped is kept too.
  EXPECT_EQ(cells[b.table][b.pcode], std::make_pair(188, 1));
  size_t rows = 0;
  for (auto& t : cells) rows += t.second.size();
  EXPECT_EQ(rows, 2u);

  // Roughness/hardness: cell A's means; cell B's record was flagged bad.
  const std::string roughA = "ROUGHI" + a.table.substr(5);
  auto rh = Cells(true);
  ASSERT_EQ(rh.size(), 1u);
  EXPECT_EQ(rh[roughA][a.pcode], std::make_pair(11 * 1000 + 22, 2));
  EXPECT_EQ(rh[roughA].size(), 1u);

  const std::string trace = hx::testing::ReadFileText(prefix.driveC() + "/VardeLog3D_BootLog.txt");
  EXPECT_NE(trace.find(" VardeLog start\r\n"), std::string::npos);
  EXPECT_NE(trace.find(" Halvorix startup detected\r\n"), std::string::npos);
  EXPECT_NE(trace.find(" Inshore mode\r\n"), std::string::npos);
  EXPECT_NE(trace.find(" Shared memory already created\r\n"), std::string::npos);
  EXPECT_NE(trace.find(" End TDBThread.Execute\r\n"), std::string::npos);
}

TEST_F(VardeLog3DTest, DeepseaWithoutTideAndPauseContinue) {
  MakeDatabase();
  SetAllUsers("DualMode", "0");
  InstallAndStart();
  // A station name is missing: no tide is subtracted.
  SetTide(true, 1, "", 1.2);
  const double lat = -33.9, lon = -18.4;  // west: keyed from the 0..360 form
  Write({2, 1, lat, lon, 12.34});
  ASSERT_EQ(ControlService(kService, ServiceControl::Pause), ServiceControlResult::Accepted);
  ASSERT_EQ(WaitForServiceState(kService, kServicePaused, 10000), kServicePaused);
  Write({2, 2, lat, lon, 12.56});  // waits in the ship record while paused
  ASSERT_EQ(ControlService(kService, ServiceControl::Continue), ServiceControlResult::Accepted);
  ASSERT_EQ(WaitForServiceState(kService, kServiceRunning, 10000), kServiceRunning);
  Pause(500);
  Write({2, 3, lat, lon, 12.0, 1});  // only the bad-date bit: accepted
  Stop();

  const ExpectedCell c = CellOf(lat, lon, 9);
  auto cells = Cells();
  ASSERT_EQ(cells.size(), 1u);
  // (12.34 + 12.56 + 12.0) / 3 = 12.3 m, stored rounded.
  EXPECT_EQ(cells[c.table][c.pcode], std::make_pair(12, 3));
  EXPECT_NE(hx::testing::ReadFileText(prefix.driveC() + "/VardeLog3D_BootLog.txt").find(" Deepsea mode\r\n"), std::string::npos);
}

TEST_F(VardeLog3DTest, MissingDatabaseAsksForARestartAndKeepsRunning) {
  SetAllUsers("DualMode", "1");
  InstallAndStart();
  EXPECT_EQ(QueryServiceState(kService), kServiceRunning);
  const std::string request = hx::testing::ReadFileText(data + "/RestartVardeLog.txt");
  EXPECT_NE(request.find("\r\nVardeLog unable to record data. Cannot locate database file\r\n"), std::string::npos);
  Stop();
  // Starting again rewrites the trace and leaves one worker.
  ASSERT_EQ(StartService(kService), ServiceControlResult::Accepted);
  ASSERT_EQ(WaitForServiceState(kService, kServiceRunning, 20000), kServiceRunning);
  Pause(500);
  const std::string trace = hx::testing::ReadFileText(prefix.driveC() + "/VardeLog3D_BootLog.txt");
  EXPECT_EQ(trace.find(" VardeLog start"), trace.rfind(" VardeLog start"));
  Stop();
}

TEST(RestartRequest, TwoLinesWithTheTimeAndTheMessage) {
  hx::testing::TempPrefix prefix;
  ConfigRecord.DataPath = prefix.path();
  TDBThread::WriteRestartRequest("Vardelog (thread) has failed. Bodø");
  const std::string text = hx::testing::ReadFileText(prefix.path() + "/RestartVardeLog.txt");
  // dd/mm/yyyy hh:nn:ss, then the message in Windows-1252.
  ASSERT_GE(text.size(), 21u);
  EXPECT_EQ(text[2], '/');
  EXPECT_EQ(text.substr(19, 2), "\r\n");
  EXPECT_EQ(text.substr(21), "Vardelog (thread) has failed. Bod\xF8\r\n");
  TDBThread::WriteRestartRequest("again");
  EXPECT_EQ(hx::testing::ReadFileText(prefix.path() + "/RestartVardeLog.txt").substr(19), "\r\nagain\r\n");
}

TEST_F(VardeLog3DTest, CellsTheDatabaseRefusedAreWrittenInTheNextRun) {
  SetAllUsers("DualMode", "1");
  InstallAndStart();  // no database yet
  const double lat = 58.97, lon = 5.73;
  Write({3, 1, lat, lon, 10.0});
  Write({3, 2, lat, lon, 11.0});
  Stop();
  const std::string pending = data + "/logs/VardeLogPendingCells.txt";
  ASSERT_TRUE(fs::exists(pending));

  MakeDatabase();
  ASSERT_EQ(StartService(kService), ServiceControlResult::Accepted);
  ASSERT_EQ(WaitForServiceState(kService, kServiceRunning, 20000), kServiceRunning);
  Pause(1500);
  Stop();
  EXPECT_FALSE(fs::exists(pending));
  const ExpectedCell c = CellOf(lat, lon, 15);
  auto cells = Cells();
  EXPECT_EQ(cells[c.table][c.pcode], std::make_pair(105, 2));
}
