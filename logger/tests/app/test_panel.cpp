// The control panel in this process (offscreen): the password flow, the
// messages 1135, 1136 and WM_CLOSE from another process, SendString and the
// forwarding between pseudo-terminals and UDP on 127.0.0.1, the watchdog
// tick on an injected clock, the shutdown question and the first-run check.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QNetworkDatagram>
#include <QTimer>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QFocusEvent>
#include <QSpinBox>

#include "controls/IASciEdit.h"
#include "controls/tests/ControlsTestSupport.h"
#include <QTabWidget>
#include <QUdpSocket>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/KVXFunctions.h"
#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "logger/app/CommPorts.h"
#include "logger/app/MainTide.h"
#include "logger/tests/LoggerTestSupport.h"
#include "logger/tests/app/AppTestSupport.h"
#include "logger/tests/app/PanelFixture.h"
#include "logger/ui/dDataInfo.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "platform/SharedMemory.h"
#include "platform/testsupport/TempPrefix.h"
#include "platform/testsupport/TestFiles.h"

namespace {

using namespace hx;
using hx::testing::Nmea;
using hx::testing::Pty;
using hx::testing::ScriptedDialogs;
using hx::testing::Spin;
using hx::testing::WaitFor;
namespace fs = std::filesystem;


class Panel : public hx::testing::PanelFixture {
 protected:

  void Make(int edition = 0) {
    MainOptions o = Options();
    o.edition = edition;
    form_ = std::make_unique<TfrmTideMain>(o);
  }
  // Posts a message from a process of its own, while this one's loop runs.
  void PostFromOtherProcess(uint32_t msg, int w, int l) {
    QProcess p;
    p.start(HX_POSTMSG, {kPanelClass, kPanelCaption, QString::number(msg), QString::number(w), QString::number(l)});
    ASSERT_TRUE(p.waitForStarted(5000));
    ASSERT_TRUE(WaitFor([&p] { return p.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(p.exitCode(), 0);
  }

};

TEST_F(Panel, PasswordIsAskedKeptAsHashAndCanBeDeleted) {
  Make();
  EXPECT_FALSE(form_->isVisible());

  // Create: a question, then the masked entry.
  dialogs_.answers = {true};
  dialogs_.entries = {"Sk1pper"};
  form_->btnPWClick();
  EXPECT_EQ(dialogs_.LastMessage(), "Pasword required next time you access control panel");
  EXPECT_EQ(dialogs_.prompts.back(), "Password|Please enter password");
  const std::string stored = hx::testing::ReadFileText(data_ + "/wakrel.sys");
  EXPECT_EQ(stored.find("sk1pper"), std::string::npos);

  // A wrong entry and a cancelled one: refused, the panel stays hidden.
  for (const std::vector<std::string>& entry : {std::vector<std::string>{"skipper"}, std::vector<std::string>{}}) {
    dialogs_.entries = {entry.begin(), entry.end()};
    form_->Setup1Click();
    EXPECT_EQ(dialogs_.prompts.back(), "Password Dialog|Please enter access password");
    EXPECT_EQ(dialogs_.LastMessage(), "Invalid password. Access denied");
    EXPECT_FALSE(form_->isVisible());
  }

  // Any case of the password opens.
  dialogs_.entries = {"SK1PPER"};
  form_->Setup1Click();
  EXPECT_TRUE(form_->isVisible());
  EXPECT_TRUE(form_->findChild<QPushButton*>("btnDeletePW")->isEnabled());
  form_->hide();

  // Today's support code opens without showing anything of the password.
  std::string code;
  GetSupportCode(code);
  const size_t shown = dialogs_.messages.size();
  dialogs_.entries = {code};
  form_->mnuideAdjustmentClick();
  EXPECT_TRUE(form_->isVisible());
  ASSERT_EQ(dialogs_.messages.size(), shown + 1);
  EXPECT_EQ(dialogs_.LastMessage().rfind("Support code accepted", 0), 0u);
  for (const std::string& m : dialogs_.messages) EXPECT_EQ(PanelPassword::Lower(m).find("sk1pper"), std::string::npos);
  form_->hide();

  // An empty new password, or No to the question, leaves the old one.
  dialogs_.answers = {true, false};
  dialogs_.entries = {""};
  form_->btnPWClick();
  form_->btnPWClick();
  EXPECT_EQ(hx::testing::ReadFileText(data_ + "/wakrel.sys"), stored);

  // Deleted: the next opening asks nothing.
  form_->btnDeletePWClick();
  EXPECT_EQ(dialogs_.LastMessage(), "Access password deleted");
  EXPECT_FALSE(fs::exists(data_ + "/wakrel.sys"));
  const size_t prompts = dialogs_.prompts.size();
  form_->Setup1Click();
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(dialogs_.prompts.size(), prompts);
  EXPECT_FALSE(form_->findChild<QPushButton*>("btnDeletePW")->isEnabled());
}

TEST_F(Panel, MessagesFromAnotherProcess) {
  Make();
  // 1135 with other parameters only beeps.
  PostFromOtherProcess(kMsgShowPanel, 0, 1);
  Spin(200);
  EXPECT_FALSE(form_->isVisible());
  // 1135 (1, 1) shows the panel on its "System" sub-page, behind the password.
  ASSERT_TRUE(PanelPassword().Store("abc"));
  dialogs_.entries = {"abc"};
  form_->NmeaPages()->setCurrentIndex(3);
  PostFromOtherProcess(kMsgShowPanel, 1, 1);
  ASSERT_TRUE(WaitFor([this] { return form_->isVisible(); }));
  EXPECT_EQ(dialogs_.prompts.back(), "Password Dialog|Please enter access password");
  EXPECT_EQ(form_->NmeaPages()->currentIndex(), 0);
  EXPECT_EQ(form_->Pages()->currentIndex(), 0);

  // 1136 (1, 1) with no data for more than 10 s: the user is told.
  PostFromOtherProcess(kMsgAutoDetect, 1, 1);
  ASSERT_TRUE(WaitFor([this] { return dialogs_.LastMessage().rfind("No incoming NMEA data detected!", 0) == 0; }));
  EXPECT_FALSE(form_->Core().autoDetecting);

  // With data incoming it starts auto-detection and its count-down.
  Feed(Nmea("SDDBT,,f,12.0,M,,F"));
  EXPECT_EQ(form_->LabelText("lblLastStatus"), "Data incoming");
  PostFromOtherProcess(kMsgAutoDetect, 1, 1);
  ASSERT_TRUE(WaitFor([this] { return form_->Core().autoDetecting; }));
  auto* button = form_->findChild<QPushButton*>("btnAutoDetect");
  EXPECT_FALSE(button->isEnabled());
  form_->tmrCtdTimer();
  EXPECT_EQ(form_->LabelText("lblCountDown"), "reset settings in 29 seconds");
  clock_.AdvanceSeconds(30);
  form_->tmrCtdTimer();
  EXPECT_FALSE(form_->Core().autoDetecting);
  EXPECT_TRUE(button->isEnabled());

  // WM_CLOSE (1, 1): the shutdown without a question.
  PostFromOtherProcess(kMsgClose, 1, 1);
  ASSERT_TRUE(WaitFor([this] { return form_->Terminated(); }));
  EXPECT_TRUE(dialogs_.questions.empty());
  EXPECT_EQ(+rec_->LoggerRunning, 1);  // until the window is destroyed
  form_.reset();
  EXPECT_EQ(+rec_->LoggerRunning, 0);
  EXPECT_EQ(+rec_->TideHeight, 0.0);
}

TEST_F(Panel, SendStringForwardingAndOwnDatagrams) {
  Pty in, outA, outB;
  ASSERT_TRUE(in.ok() && outA.ok() && outB.ok());
  const int broadcastPort = hx::testing::FreeUdpPort();
  QUdpSocket watcher;
  ASSERT_TRUE(watcher.bind(QHostAddress::LocalHost, static_cast<quint16>(broadcastPort)));
  IniFile ini = Settings();
  ini.Write("COMM", "BroadcastAddress", "127.0.0.1");
  ini.Write("COMM", "COMMDEVICE0", in.slave());
  ini.Write("COMM", "COMMDEVICE1", outA.slave());
  ini.Write("COMM", "COMMDEVICE2", outB.slave());
  ini.Write("COMM", "COMMINPUT0", "1");
  ini.Write("COMM", "COMMOUTPUT1", "1");
  ini.Write("COMM", "COMMOUTPUT2", "1");
  Make();
  LoggerSettings& s = form_->Settings();
  EXPECT_EQ(form_->LabelText("StatusBarPanel0"), "Comm output: 2, 3 Comm Input: 1, ");
  EXPECT_EQ(form_->LabelText("lblCOMM"), "Enabled");

  const std::string gga = Nmea("GPGGA,101500,4130.0000,S,17430.0000,E,1,8,1.0,0,M,,M,,");
  // Selector 2: the trimmed line to output port 2 only.
  EXPECT_TRUE(form_->SendString(" \t" + gga + "  \r\n", 2));
  EXPECT_EQ(outB.Read(1000), gga + "\r\n");
  EXPECT_EQ(outA.Read(100), "");
  // Blanks only: nothing at all.
  EXPECT_TRUE(form_->SendString("   ", 0));
  EXPECT_EQ(outA.Read(100) + outB.Read(100), "");

  // Broadcasting on: the line also goes to UDP, to the address of the settings.
  s.chkBroadcastComm = true;
  s.edtudp = broadcastPort;
  EXPECT_TRUE(form_->SendString(gga, 1));
  EXPECT_EQ(outA.Read(1000), gga + "\r\n");
  ASSERT_TRUE(WaitFor([&] { return watcher.hasPendingDatagrams(); }));
  EXPECT_EQ(watcher.receiveDatagram().data().toStdString(), gga + "\r\n");

  // A serial input line is decoded and multiplexed to both outputs and UDP.
  const std::string dbt = Nmea("SDDBT,,f,21.5,M,,F");
  ASSERT_TRUE(in.Write(dbt.substr(0, 7)));
  Spin(50);
  ASSERT_TRUE(in.Write(dbt.substr(7) + "\r\n"));
  ASSERT_TRUE(WaitFor([this] { return std::fabs(rec_->Depth - 21.5f) < 1e-4; }));
  EXPECT_EQ(outA.Read(1000), dbt + "\r\n");
  EXPECT_EQ(outB.Read(1000), dbt + "\r\n");
  ASSERT_TRUE(WaitFor([&] { return watcher.hasPendingDatagrams(); }));
  EXPECT_EQ(watcher.receiveDatagram().data().toStdString(), dbt + "\r\n");

  // UDP input: decoded, sent out of the serial ports when asked, never
  // broadcast again.
  const int listenPort = hx::testing::FreeUdpPort();
  s.edtudp = listenPort;
  s.chkListenBC = true;
  form_->chkListenBCClick();
  EXPECT_EQ(form_->LabelText("lblUDP"), "Enabled");
  s.chkUDPOutComm = true;
  const std::string dbt2 = Nmea("SDDBT,,f,33.0,M,,F");
  QUdpSocket sender;
  sender.writeDatagram(QByteArray::fromStdString(dbt2 + "\r\n"), QHostAddress::LocalHost,
                       static_cast<quint16>(listenPort));
  ASSERT_TRUE(WaitFor([this] { return std::fabs(rec_->Depth - 33.0f) < 1e-4; }));
  EXPECT_EQ(outA.Read(1000), dbt2 + "\r\n");
  Spin(200);
  EXPECT_FALSE(watcher.hasPendingDatagrams());

  // Unticking frees the listener.
  s.chkListenBC = false;
  form_->chkListenBCClick();
  EXPECT_FALSE(form_->Ports().Listening());
  EXPECT_EQ(form_->LabelText("lblUDP"), "Disabled");
}

TEST_F(Panel, OwnBroadcastsAreNotTakenAsInput) {
  Pty in;
  ASSERT_TRUE(in.ok());
  const int port = hx::testing::FreeUdpPort();
  IniFile ini = Settings();
  ini.Write("COMM", "BroadcastAddress", "127.0.0.1");
  ini.Write("COMM", "COMMDEVICE0", in.slave());
  ini.Write("COMM", "COMMINPUT0", "1");
  ini.Write("COMM", "UDPEnabled", "1");
  ini.Write("COMM", "UDPPort", std::to_string(port));
  ini.Write("System", "BroadcastCOMM", "1");
  Make();
  ASSERT_TRUE(form_->Ports().Listening());
  form_->Settings().chkMissedData = true;
  const std::string unknown = Nmea("XXABC,1,2");
  ASSERT_TRUE(in.Write(unknown + "\r\n"));
  ASSERT_TRUE(WaitFor([this] { return form_->Ports().Broadcasting(); }));
  Spin(300);
  EXPECT_EQ(hx::testing::ReadFileText(data_ + "/Wakrel/MissedDataLog.txt"), unknown + "\r\n");
  // Another sender's datagram on the same port is taken.
  QUdpSocket other;
  other.writeDatagram(QByteArray::fromStdString(unknown), QHostAddress::LocalHost, static_cast<quint16>(port));
  ASSERT_TRUE(WaitFor([this, unknown] {
    return hx::testing::ReadFileText(data_ + "/Wakrel/MissedDataLog.txt") == unknown + "\r\n" + unknown + "\r\n";
  }));
}

TEST_F(Panel, WatchdogTickOnTheInjectedClock) {
  Make();
  Feed(Nmea("SDDBT,,f,18.0,M,,F"));
  ASSERT_NEAR(rec_->Depth, 18.0f, 1e-4);
  form_->tmrUpdateTimer();
  EXPECT_EQ(form_->DataWindow().windowTitle().toStdString(), TdlgDataInfo::kCaptionProcessing);
  EXPECT_TRUE(form_->UpdateTimer()->isActive());

  clock_.AdvanceSeconds(16);
  form_->tmrUpdateTimer();
  EXPECT_EQ(form_->DataWindow().windowTitle().toStdString(), TdlgDataInfo::kCaptionWaiting);
  EXPECT_EQ(form_->LabelText("lblLastStatus"), "waiting...");
  EXPECT_EQ(+rec_->Depth, 0.0f);
  EXPECT_TRUE(rec_->Status1 & 4);
  EXPECT_EQ(form_->LabelText("lblLastFlag").rfind("F1:", 0), 0u);

  // A ship record made afresh by the service learns again that a logger runs.
  rec_->LoggerRunning = 0;
  form_->tmrUpdateTimer();
  EXPECT_EQ(+rec_->LoggerRunning, 1);

  // The ship record's logging word drives the box; the box drives the word.
  EXPECT_EQ(form_->LabelText("lblLastDBLogging"), "Active");
  rec_->LoggingDisabled = 1;
  form_->tmrUpdateTimer();
  auto* box = form_->findChild<QCheckBox*>("chkEnableLogging");
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(form_->LabelText("lblLastDBLogging"), "Disabled");
  box->click();
  EXPECT_EQ(+rec_->LoggingDisabled, 0);
  EXPECT_EQ(form_->LabelText("lblLastDBLogging"), "Active");

  // A change on the panel reaches the settings file with the next tick.
  form_->findChild<TIASciEdit*>("edtDepthWithin")->SetSciIntegerValue(77);
  EXPECT_FALSE(Settings().Read("Filtering", "DepthWithIn").has_value());
  form_->tmrUpdateTimer();
  EXPECT_EQ(Settings().Read("Filtering", "DepthWithIn").value_or(""), "77");
}

TEST_F(Panel, ShutdownQuestionCloseBoxAndSupportPage) {
  Make();
  form_->show();
  form_->close();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_FALSE(form_->Terminated());

  dialogs_.answers = {false};
  form_->mnuCloseClick();
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_EQ(dialogs_.questions[0].rfind("Warning! Closing this program", 0), 0u);
  EXPECT_FALSE(form_->Terminated());
  EXPECT_EQ(+rec_->LoggerRunning, 1);

  dialogs_.answers = {true};
  form_->mnuCloseClick();
  EXPECT_TRUE(form_->Terminated());

  // Alt+T shows the "Support" page, twice hides it again.
  QTabWidget* nmea = form_->NmeaPages();
  QWidget* support = nullptr;
  for (int i = 0; i < nmea->count(); ++i)
    if (nmea->tabText(i) == "Support") support = nmea->widget(i);
  ASSERT_NE(support, nullptr);
  EXPECT_FALSE(nmea->isTabVisible(nmea->indexOf(support)));
  auto* altT = form_->findChild<QShortcut*>();
  ASSERT_NE(altT, nullptr);
  emit altT->activated();
  EXPECT_TRUE(nmea->isTabVisible(nmea->indexOf(support)));
  emit altT->activated();
  EXPECT_FALSE(nmea->isTabVisible(nmea->indexOf(support)));
}

TEST_F(Panel, FirstRunQuestionComesOnceAnInputIsSet) {
  AllUsers().Write("ALLUSERS", "KVXWakrelSet", "0");
  Make();
  EXPECT_TRUE(dialogs_.questions.empty());
  form_.reset();
  EXPECT_EQ(AllUsers().Read("ALLUSERS", "KVXWakrelSet").value_or(""), "0");

  Settings().Write("COMM", "UDPEnabled", "1");
  Settings().Write("COMM", "UDPPort", std::to_string(hx::testing::FreeUdpPort()));
  Settings().Write("COMM", "CommsEnabled", "0");
  dialogs_.answers = {false};
  Make();
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_EQ(dialogs_.questions[0].rfind("KVXWakrel running for the first time.", 0), 0u);
  EXPECT_EQ(AllUsers().Read("ALLUSERS", "KVXWakrelSet").value_or(""), "1");
  EXPECT_TRUE(form_->Settings().chkProcessComms);
  EXPECT_EQ(Settings().Read("COMM", "CommsEnabled").value_or(""), "1");
  form_.reset();
  Make();
  EXPECT_EQ(dialogs_.questions.size(), 1u);
}

TEST_F(Panel, RecordingBoxHelpAndEditions) {
  Make();
  LoggerSettings& s = form_->Settings();
  s.chkSimLog = true;
  form_->chkSimLogClick();
  EXPECT_EQ(dialogs_.LastMessage(), "NMEA log files are stored in " + data_ + "/NMEAlogs/");
  EXPECT_EQ(Settings().Read("System", "LogSIM").value_or(""), "1");
  for (int i = 0; i < 3; ++i) Feed(Nmea("SDDBT,,f,1" + std::to_string(i) + ".0,M,,F"));
  ASSERT_TRUE(form_->Core().Recorder().IsOpen());
  const std::string file = form_->Core().Recorder().OpenPath();
  EXPECT_EQ(file, data_ + "/NMEAlogs/01062025.txt");
  s.chkSimLog = false;
  const size_t shown = dialogs_.messages.size();
  form_->chkSimLogClick();
  EXPECT_EQ(dialogs_.messages.size(), shown);  // a file was open: closed without a message
  EXPECT_FALSE(form_->Core().Recorder().IsOpen());
  EXPECT_EQ(hx::testing::ReadFileText(file).size(), 3 * (Nmea("SDDBT,,f,10.0,M,,F").size() + 2));

  form_->mnuHelpClick();
  EXPECT_NE(dialogs_.LastMessage().find("HalvorixHelp.chm is missing"), std::string::npos) << dialogs_.LastMessage();

  // Edition 1 has no net pages.
  form_.reset();
  Make(1);
  QTabWidget* nmea = form_->NmeaPages();
  int netPages = 0;
  for (int i = 0; i < nmea->count(); ++i) {
    if (!nmea->tabText(i).startsWith("Net")) continue;
    ++netPages;
    EXPECT_FALSE(nmea->isTabVisible(i)) << nmea->tabText(i).toStdString();
  }
  EXPECT_EQ(netPages, 2);
}

TEST_F(Panel, RestoreFactoryDefaults) {
  Settings().Write("COMM", "UDPPort", "4321");
  Make();
  EXPECT_EQ(form_->Settings().edtudp, 4321);
  dialogs_.answers = {true};
  form_->btnRestoreClick();
  EXPECT_EQ(form_->Settings().edtudp, 2000);
  EXPECT_EQ(form_->findChild<TIASciEdit*>("edtudp")->text().toStdString(), "2000");
}

// The numeric boxes are validated edits bound to the settings table: 20000 in
// the UDP port box (0 to 10000) shows and saves the bound; showing settings
// marks no change; a stored value outside the bounds stays refused.
TEST_F(Panel, NumericBoxesTakeTheNearestBoundAndRefreshingChangesNothing) {
  Settings().Write("COMM", "UDPPort", "4321");
  Make();
  auto* udp = form_->findChild<TIASciEdit*>("edtudp");
  ASSERT_NE(udp, nullptr);
  EXPECT_EQ(udp->text().toStdString(), "4321");
  EXPECT_EQ(udp->SciIntMin(), 0);
  EXPECT_EQ(udp->SciIntMax(), 10000);

  // Showing the settings again is no change: nothing is written at the tick.
  form_->RefreshControls();
  form_->tmrUpdateTimer();
  EXPECT_EQ(Settings().Read("COMM", "UDPPort").value_or(""), "4321");
  const std::string before = hx::testing::ReadFileText(Settings().Path());
  form_->RefreshControls();
  form_->tmrUpdateTimer();
  EXPECT_EQ(hx::testing::ReadFileText(Settings().Path()), before);

  udp->setText("20000");
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(udp, &out);
  EXPECT_EQ(udp->text().toStdString(), "10000");
  EXPECT_EQ(form_->Settings().edtudp, 10000);
  form_->tmrUpdateTimer();
  EXPECT_EQ(Settings().Read("COMM", "UDPPort").value_or(""), "10000");

  // A float box keeps the setting's decimals and bounds.
  auto* gps = form_->findChild<TIASciEdit*>("edtGPSoffset");
  ASSERT_NE(gps, nullptr);
  EXPECT_EQ(gps->toolTip().toStdString(), "positive value for GPS ahead of Sounder");
  gps->setText("250");
  EXPECT_DOUBLE_EQ(gps->GetSciFloatValue(), 100);
  EXPECT_EQ(gps->text().toStdString(), "100.0");
  EXPECT_DOUBLE_EQ(form_->Settings().edtGPSoffset, 100);

  // A value outside the bounds set on the model is refused by the box.
  form_->Settings().edtudp = 65000;
  form_->RefreshControls();
  EXPECT_EQ(udp->text().toStdString(), "10000");

  // The pages with numeric boxes, kept as pictures to look at.
  form_->show();
  form_->Pages()->setCurrentWidget(form_->NmeaPages());
  QTabWidget* tabs = form_->NmeaPages();
  int grabbed = 0;
  for (int i = 0; i < tabs->count(); ++i) {
    if (!tabs->isTabVisible(i) || tabs->widget(i)->findChildren<TIASciEdit*>().isEmpty()) continue;
    tabs->setCurrentIndex(i);
    const QString name = tabs->tabText(i).replace(' ', '_').toLower();
    QImage img = form_->grab().toImage();
    EXPECT_FALSE(img.isNull());
    img.save(QString::fromStdString(hx::testing::GrabDir()) + "/logger_" + name + ".png");
    ++grabbed;
  }
  EXPECT_GE(grabbed, 3);
  form_->hide();
}

}  // namespace
