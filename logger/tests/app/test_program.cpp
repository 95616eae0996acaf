// The real kvxwakrel3d process: NMEA from a pseudo-terminal ("Comm1") and
// from UDP on 127.0.0.1, cut into chunks and several lines to a datagram,
// reaches the ship record; recording; one instance only; WM_CLOSE (1, 1)
// from another process ends it and leaves the logger-running word at 0.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QUdpSocket>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/DateTime.h"
#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "logger/app/MainTide.h"
#include "logger/tests/LoggerTestSupport.h"
#include "logger/tests/app/AppTestSupport.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/SharedMemory.h"
#include "platform/testsupport/TempPrefix.h"
#include "platform/testsupport/TestFiles.h"

namespace {

using namespace hx;
using hx::testing::Nmea;
using hx::testing::EnsureApp;
using hx::testing::WaitFor;
namespace fs = std::filesystem;


class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    ASSERT_TRUE(pty_.ok());
    // Where the program looks: the edition its path gives, with its folders
    // and configuration file in this test's prefix.
    const TAppClass app = AppClassForExecutable(HX_KVXWAKREL3D);
    data_ = prefix_.path() + "/data";
    fs::create_directories(data_);
    fs::create_directories(prefix_.path() + "/inst");
    Registry reg;
    reg.WriteString(app.RegistryKey, "InstallPath", prefix_.path() + "/inst");
    reg.WriteString(app.RegistryKey, "DataPath", data_);
    reg.WriteString(app.RegistryKey, "ConfigFile", data_ + "/" + app.ConfigFileName);
    IniFile(data_ + "/" + app.ConfigFileName).Write("ALLUSERS", "DataPath", data_);
    IniFile(data_ + "/AllUsers.profile").Write("ALLUSERS", "KVXWakrelSet", "1");

    udpPort_ = hx::testing::FreeUdpPort();
    ASSERT_GT(udpPort_, 0);
    IniFile ini(data_ + "/KVXWakrel.ini");
    ini.Write("COMM", "COMMINPUT0", "1");
    ini.Write("COMM", "COMMDEVICE0", pty_.slave());
    ini.Write("COMM", "CommsEnabled", "1");
    ini.Write("COMM", "UDPEnabled", "1");
    ini.Write("COMM", "UDPPort", std::to_string(udpPort_));
    ini.Write("NMEA", "PosSource", "1");  // GGA
    ini.Write("System", "LogSIM", "1");

    // The logging service's part: the ship record exists before the logger.
    owner_ = std::make_unique<TShipData>();
    ASSERT_TRUE(owner_->CreateDataBlock());
    ASSERT_TRUE(owner_->InitDataBlock());
    ASSERT_TRUE(block_.Open("KVXWAKREL_DATA"));
    rec_ = static_cast<TShipRecord*>(block_.Map(512, false));
    ASSERT_NE(rec_, nullptr);
  }
  void TearDown() override {
    for (QProcess* p : {&proc_, &second_}) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
    if (rec_) UnmapSharedView(rec_);
    block_.Close();
    owner_.reset();
    UnlinkSharedBlock("KVXWAKREL_DATA");
    UnlinkSharedMutex("KVXWAKREL_DATA");
  }

  void Start(QProcess& p) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVORIX_PREFIX", QString::fromStdString(prefix_.path()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(HX_KVXWAKREL3D, {});
    ASSERT_TRUE(p.waitForStarted(5000));
  }
  // Running: its window answers and its listener is bound.
  void StartReady() {
    Start(proc_);
    ASSERT_TRUE(WaitFor([] { return !FindMessageWindow(kPanelClass, kPanelCaption).IsNull(); }, 15000));
    ASSERT_TRUE(WaitFor([this] { return hx::testing::ReadFileText(data_ + "/WakrelLog.txt").find("Listening for UDP") != std::string::npos; },
                        5000));
    ASSERT_TRUE(WaitFor([this] { return rec_->LoggerRunning == 1; }, 5000));
  }
  void SendUdp(const std::string& datagram) {
    QUdpSocket s;
    ASSERT_EQ(s.writeDatagram(QByteArray::fromStdString(datagram), QHostAddress::LocalHost,
                              static_cast<quint16>(udpPort_)),
              static_cast<qint64>(datagram.size()));
  }
  bool Ended(int ms) { return proc_.waitForFinished(ms); }

  hx::testing::TempPrefix prefix_;
  hx::testing::Pty pty_;
  std::string data_;
  int udpPort_ = 0;
  std::unique_ptr<TShipData> owner_;
  SharedBlock block_;
  TShipRecord* rec_ = nullptr;
  QProcess proc_;
  QProcess second_;
};

TEST_F(Program, SerialAndUdpSentencesReachTheShipRecord) {
  StartReady();
  const std::string gga = Nmea("GPGGA,101500,4130.0000,S,17430.0000,E,1,8,1.0,0,M,,M,,");
  const std::string zda = Nmea("GPZDA,101500.00,05,03,2024,00,00");
  const std::string dbt = Nmea("SDDBT,,f,42.5,M,,F");
  const std::string vtg = Nmea("GPVTG,90.0,T,,M,5.0,N,9.3,K");

  // Serial: one sentence cut into three chunks, then two in one chunk.
  ASSERT_TRUE(pty_.Write(gga.substr(0, 10)));
  hx::testing::Spin(100);
  ASSERT_TRUE(pty_.Write(gga.substr(10, 20)));
  hx::testing::Spin(100);
  ASSERT_TRUE(pty_.Write(gga.substr(30) + "\r\n"));
  ASSERT_TRUE(WaitFor([this] { return std::fabs(rec_->Latitude + 41.5) < 1e-9; }));
  EXPECT_NEAR(rec_->Longitude, 174.5, 1e-9);

  // UDP: several lines to a datagram, the last one without a line end.
  SendUdp(zda + "\r\n" + dbt + "\r\n" + vtg);
  ASSERT_TRUE(WaitFor([this] { return std::fabs(rec_->Depth - 42.5f) < 1e-4; }));
  ASSERT_TRUE(WaitFor([this] { return rec_->Year == 2024; }));
  EXPECT_EQ(+rec_->Month, 3);
  EXPECT_EQ(+rec_->Day, 5);
  EXPECT_EQ(+rec_->Hour, 10);
  EXPECT_EQ(+rec_->Minute, 15);

  // A line beyond 4 KiB is dropped; the stream goes on after it.
  ASSERT_TRUE(pty_.Write(std::string(5000, 'x') + "\r\n" + Nmea("SDDBT,,f,50.0,M,,F") + "\r\n"));
  ASSERT_TRUE(WaitFor([this] { return std::fabs(rec_->Depth - 50.0f) < 1e-4; }));
  SendUdp(std::string(6000, 'y') + "\n" + Nmea("SDDBT,,f,51.0,M,,F") + "\n");
  ASSERT_TRUE(WaitFor([this] { return std::fabs(rec_->Depth - 51.0f) < 1e-4; }));

  // Position and depth arrived: their warning bits are clear once published.
  ASSERT_TRUE(WaitFor([this] { return (rec_->Status1 & 6) == 0; }, 8000)) << rec_->Status1;

  // WM_CLOSE with other parameters only hides the panel.
  ASSERT_TRUE(PostMessageTo(kPanelClass, kPanelCaption, kMsgClose, 0, 0));
  EXPECT_FALSE(Ended(1000));
  // (1, 1) from another process: the silent shutdown.
  ASSERT_TRUE(PostMessageTo(kPanelClass, kPanelCaption, kMsgClose, 1, 1));
  ASSERT_TRUE(Ended(10000));
  EXPECT_EQ(proc_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(proc_.exitCode(), 0);
  EXPECT_EQ(+rec_->LoggerRunning, 0);
  EXPECT_EQ(+rec_->TideHeight, 0.0);
  EXPECT_TRUE(FindMessageWindow(kPanelClass, kPanelCaption).IsNull());

  // The recording holds every line, the buffered ones written at the end.
  TDateTime today = Date();
  int y, m, d;
  DecodeDate(today, y, m, d);
  char name[32];
  std::snprintf(name, sizeof name, "%02d%02d%04d.txt", d, m, y);
  const std::string recording = hx::testing::ReadFileText(data_ + "/NMEAlogs/" + name);
  EXPECT_EQ(recording, gga + "\r\n" + zda + "\r\n" + dbt + "\r\n" + vtg + "\r\n" + Nmea("SDDBT,,f,50.0,M,,F") +
                           "\r\n" + Nmea("SDDBT,,f,51.0,M,,F") + "\r\n");
  // The boot log of this run starts afresh with the start line.
  EXPECT_EQ(hx::testing::ReadFileText(data_ + "/WakrelLog.txt").find("  Starting KVXWakrel\r\n"), 18u);
}

TEST_F(Program, OneInstanceOnlyAndTerminationSignalShutsDownCleanly) {
  StartReady();
  Start(second_);
  ASSERT_TRUE(second_.waitForFinished(10000));
  EXPECT_EQ(second_.exitCode(), 0);
  EXPECT_EQ(proc_.state(), QProcess::Running);
  EXPECT_EQ(+rec_->LoggerRunning, 1);

  proc_.terminate();
  ASSERT_TRUE(Ended(10000));
  EXPECT_EQ(proc_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(+rec_->LoggerRunning, 0);
}

// The first-run question is open (nobody answers it on a headless machine):
// a termination signal closes it as cancelled and the program ends as usual.
TEST_F(Program, TerminationSignalEndsItWhileTheFirstRunQuestionIsOpen) {
  IniFile(data_ + "/AllUsers.profile").DeleteKey("ALLUSERS", "KVXWakrelSet");
  Start(proc_);
  // The mark is written just before the question is asked.
  ASSERT_TRUE(WaitFor([this] { return IniFile(data_ + "/AllUsers.profile").Read("ALLUSERS", "KVXWakrelSet").has_value(); },
                      15000));
  hx::testing::Spin(500);
  ASSERT_EQ(proc_.state(), QProcess::Running);
  proc_.terminate();
  // A second is what it needs; the margin is for a loaded machine.
  ASSERT_TRUE(Ended(3000));
  EXPECT_EQ(proc_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(proc_.exitCode(), 0);
  EXPECT_EQ(+rec_->LoggerRunning, 0);
  EXPECT_NE(hx::testing::ReadFileText(data_ + "/WakrelLog.txt").find("Starting KVXWakrel"), std::string::npos);
}

}  // namespace
