// The real kvxwakrel3d process computes the tide for the position and time
// that arrive over UDP, and this process reads what it publishes in the ship
// record: the height of the nearest station of the harmonics file in the
// logger's data folder, and that station's name.
#include <gtest/gtest.h>

#include <QProcess>
#include <QUdpSocket>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "foundation/DateTime.h"
#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "logger/app/MainTide.h"
#include "logger/tests/LoggerTestSupport.h"
#include "logger/tests/app/AppTestSupport.h"
#include "logger/tests/tide/TideTestFiles.h"
#include "logger/tide/TideCore.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/SharedMemory.h"
#include "platform/testsupport/TempPrefix.h"

namespace {

using namespace hx;
using hx::testing::Nmea;
using hx::testing::WaitFor;
namespace fs = std::filesystem;

TEST(TideProgram, PublishesTheTideAtTheVesselForAnotherProcess) {
  hx::testing::EnsureApp();
  hx::testing::TempPrefix prefix;
  const TAppClass app = AppClassForExecutable(HX_KVXWAKREL3D);
  const std::string data = prefix.path() + "/data";
  const std::string inst = prefix.path() + "/inst";
  fs::create_directories(data);
  fs::create_directories(inst + "/KVXWakrel/data");
  Registry reg;
  reg.WriteString(app.RegistryKey, "InstallPath", inst);
  reg.WriteString(app.RegistryKey, "DataPath", data);
  reg.WriteString(app.RegistryKey, "ConfigFile", data + "/" + app.ConfigFileName);
  IniFile(data + "/" + app.ConfigFileName).Write("ALLUSERS", "DataPath", data);
  IniFile(data + "/AllUsers.profile").Write("ALLUSERS", "KVXWakrelSet", "1");
  const int udpPort = hx::testing::FreeUdpPort();
  ASSERT_GT(udpPort, 0);
  IniFile ini(data + "/KVXWakrel.ini");
  ini.Write("COMM", "UDPEnabled", "1");
  ini.Write("COMM", "UDPPort", std::to_string(udpPort));

  // The harmonics file the logger's engines read: two harbours.
  tidetest::TestStation a("Anchor Bay", 47.60, -122.30);
  a.datum = 2.0f;
  a.amplitude = {1.2f};
  a.epoch = {70.0f};
  tidetest::TestStation b = a;
  b.name = "Boat Harbour";
  b.latitude = 47.90;
  b.amplitude = {0.6f};
  const std::string file = inst + "/KVXWakrel/data/harmonics.tcd";
  // Years 2020 to 2059, whatever the machine's clock says.
  tidetest::TestConstituent m2{"M2", 28.9841042, {}, {}};
  for (int i = 0; i < 40; ++i) {
    m2.equilibrium.push_back(static_cast<float>((i * 97) % 360));
    m2.nodeFactor.push_back(0.97f + 0.001f * static_cast<float>(i));
  }
  ASSERT_TRUE(tidetest::WriteHarmonics(file, 2020, {m2}, {a, b}));

  TShipData owner;
  ASSERT_TRUE(owner.CreateDataBlock());
  ASSERT_TRUE(owner.InitDataBlock());
  SharedBlock block;
  ASSERT_TRUE(block.Open("KVXWAKREL_DATA"));
  auto* rec = static_cast<TShipRecord*>(block.Map(512, false));
  ASSERT_NE(rec, nullptr);

  QProcess proc;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HALVORIX_PREFIX", QString::fromStdString(prefix.path()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  proc.setProcessEnvironment(env);
  proc.setProcessChannelMode(QProcess::ForwardedChannels);
  proc.start(HX_KVXWAKREL3D, {});
  ASSERT_TRUE(proc.waitForStarted(5000));
  ASSERT_TRUE(WaitFor([&] { return rec->LoggerRunning == 1; }, 15000));
  EXPECT_EQ(+rec->TideActive, 1);

  // A fix near the first harbour, at the present UTC time.
  int y, m, d, h, n, s, ms;
  const TDateTime now = std::floor(NowUTC() * 86400.0) / 86400.0;
  DecodeDate(now, y, m, d);
  DecodeTime(now, h, n, s, ms);
  char hhmmss[16], ddmmyy[16], zda[64];
  std::snprintf(hhmmss, sizeof hhmmss, "%02d%02d%02d", h, n, s);
  std::snprintf(ddmmyy, sizeof ddmmyy, "%02d%02d%02d", d, m, y % 100);
  std::snprintf(zda, sizeof zda, "GPZDA,%s.00,%02d,%02d,%04d,00,00", hhmmss, d, m, y);
  const std::string datagram = Nmea(std::string("GPRMC,") + hhmmss + ",A,4736.6000,N,12218.0000,W,0.0,0.0," + ddmmyy +
                                    ",,") + "\r\n" + Nmea(zda) + "\r\n";
  QUdpSocket sock;
  ASSERT_EQ(sock.writeDatagram(QByteArray::fromStdString(datagram), QHostAddress::LocalHost,
                               static_cast<quint16>(udpPort)),
            static_cast<qint64>(datagram.size()));

  // The watchdog computes the tide until one is published.
  ASSERT_TRUE(WaitFor([&] { return std::string(rec->StationName) == "Anchor Bay"; }, 15000));
  auto db = tide::TideDatabase::Open(file);
  ASSERT_TRUE(db);
  tide::Predictor p(*db, 0);
  EXPECT_NEAR(rec->TideHeight, p.Value(DateTimeToUnix(now)), 0.0006);
  EXPECT_EQ(+rec->StationRange, 40000);

  proc.kill();
  proc.waitForFinished(5000);
  UnmapSharedView(rec);
  block.Close();
  UnlinkSharedBlock("KVXWAKREL_DATA");
  UnlinkSharedMutex("KVXWAKREL_DATA");
}

}  // namespace
