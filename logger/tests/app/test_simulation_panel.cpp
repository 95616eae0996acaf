// The panel's simulations in this process (offscreen): file playback through
// its buttons with the output routing to two pseudo-terminals and UDP on
// 127.0.0.1, the playback states, the preset recordings made at build time,
// the controlled simulator, and the kvxwakrel3d program started with
// --simulate and ended by a termination signal.
#include <gtest/gtest.h>

#include <signal.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QUdpSocket>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "logger/app/CommPorts.h"
#include "logger/app/MainTide.h"
#include "logger/app/SimPanel.h"
#include "logger/tests/LoggerTestSupport.h"
#include "logger/tests/app/AppTestSupport.h"
#include "logger/tests/app/PanelFixture.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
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

// Drives the panel inside the test process: its helpers find a widget by object name and use it as
// a person would, while the checks read the ship record, the labels and the form's own objects.
class SimPanelTest : public hx::testing::PanelFixture {
 protected:

  // Builds the form. A test that needs certain ports or a position source writes them to
  // KVXWakrel.ini before calling this. The tests of the separate program don't call it, so they
  // have no form here.
  void Make() {
    MainOptions o = Options();
    o.messages = false;
    form_ = std::make_unique<TfrmTideMain>(o);
  }
  // Both the object name and the widget class must match: a QCheckBox asked for as a QPushButton
  // comes back as null and is reported under its name.
  template <class T>
  T* Find(const char* name) {
    T* w = form_->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Click(const char* name) { Find<QPushButton>(name)->click(); }
  void SetText(const char* name, const std::string& text) { Find<QLineEdit>(name)->setText(QString::fromStdString(text)); }
  std::string Label(const char* name) { return Find<QLabel>(name)->text().toStdString(); }
  // Binary mode with an explicit CR LF keeps the bytes the same on every platform, so tests can
  // compare played output with line + "\r\n". The stream closes on return, so the file is complete
  // when the caller gets its path.
  std::string WriteFile(const std::string& name, const std::vector<std::string>& lines) {
    const std::string path = prefix_.path() + "/" + name;
    std::ofstream f(path, std::ios::binary);
    for (const std::string& l : lines) f << l << "\r\n";
    return path;
  }
  // False after Pause as well as after Stop or the last line; FileOpen() is what tells a paused
  // playback from a stopped one.
  bool Running() { return form_->Sim().Playback().IsRunning(); }

};

TEST_F(SimPanelTest, PagesInTheirPlaceWithTheirControls) {
  Make();
  QTabWidget* pages = form_->NmeaPages();
  std::vector<std::string> tabs;
  for (int i = 0; i < pages->count(); ++i) tabs.push_back(pages->tabText(i).toStdString());
  const std::vector<std::string> expected = {"System",    "Comms",    "Boat NMEA",   "Boat NMEA 2",
                                             "Net NMEA",  "Filtering", "Net Filtering", "Terminal",
                                             "Preset SIMs", "Simulation", "Support"};
  EXPECT_EQ(tabs, expected);
  // One entry for each of the seven rows in the table of the routing test below; a new option
  // needs a row there too.
  EXPECT_EQ(Find<QComboBox>("cbxOutputGP")->count(), 7);
  // The playback tests choose by index: 1 plays the file twice, 2 repeats until stopped.
  EXPECT_EQ(Find<QComboBox>("cbxPlayTimes")->itemText(2).toStdString(), "Repeat forever");
  EXPECT_EQ(Find<QComboBox>("cbxVSIM")->count(), 14);
  EXPECT_EQ(Find<QPushButton>("btnSIM2")->text().toStdString(), "Play deepsea virtual SIM (Cook Strait)");
  EXPECT_FALSE(Find<QPushButton>("btnStop")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>("btnStopSIM")->isChecked());
  EXPECT_EQ(Find<QLineEdit>("Edit13")->text().toStdString(), "0.1");
  EXPECT_EQ(Label("lblSimStatus"), "Line ??? of ???");

  // What a person sees: the two pages and the support groups.
  form_->resize(760, 640);
  // count() includes hidden tabs, so the last index, 10, is "Support", which is made visible here
  // for its picture.
  pages->setTabVisible(pages->count() - 1, true);
  for (const char* tab : {"Simulation", "Preset SIMs", "Support"}) {
    for (int i = 0; i < pages->count(); ++i)
      if (pages->tabText(i) == tab) pages->setCurrentIndex(i);
    form_->show();
    Spin(50);
    const QImage shot = form_->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // The pictures stay in the temporary folder to be looked at, for example "logger-Preset
    // SIMs.png". Only an empty grab fails the test; the result of save is not checked.
    const std::string out = std::string(::testing::TempDir()) + "/logger-" + tab + ".png";
    shot.save(QString::fromStdString(out));
  }
  form_->hide();
}

TEST_F(SimPanelTest, RoutingOfPlayedLinesToTheOutputPorts) {
  Pty outA, outB;
  ASSERT_TRUE(outA.ok() && outB.ok());
  IniFile ini(data_ + "/KVXWakrel.ini");
  ini.Write("COMM", "COMMDEVICE0", outA.slave());
  ini.Write("COMM", "COMMDEVICE1", outB.slave());
  ini.Write("COMM", "COMMOUTPUT0", "1");
  ini.Write("COMM", "COMMOUTPUT1", "1");
  Make();
  const std::string gp = Nmea("GPGGA,101500,4130.0000,S,17430.0000,E,1,8,1.0,0,M,,M,,");
  const std::string sd = Nmea("SDDBT,,f,21.5,M,,F");
  // Written without the Nmea helper, so it has no checksum; it must still come out byte for byte
  // as it stands in the file.
  const std::string rh = "$PSAP,1,2,3";
  const std::string other = Nmea("IIMTW,11.6,C");
  const std::string file = WriteFile("route.txt", {gp, sd, rh, other});
  SetText("edtSimFile", file);
  SetText("edtSimDelay", "0");
  Find<QRadioButton>("rgpSIMControl1")->setChecked(true);  // process and send

  // Which port each line reaches: A first, B second, "AB" both, "" none.
  struct Row {
    const char* gp;
    const char* sd;
    const char* rh;
    const char* other;
  };
  // The row index is the combo box index. Row 1, {"A", "B", "AB", "A"}, gives port A the lines gp,
  // rh, other and port B the lines sd, rh.
  const Row table[7] = {
      {"AB", "AB", "AB", "AB"}, {"A", "B", "AB", "A"}, {"B", "A", "AB", "A"}, {"AB", "", "", "A"},
      {"", "AB", "", "A"},      {"B", "B", "A", "A"},  {"", "", "AB", "A"},
  };
  const std::string lines[4] = {gp, sd, rh, other};
  for (int option = 0; option < 7; ++option) {
    Find<QComboBox>("cbxOutputGP")->setCurrentIndex(option);
    Click("btnStartSIM");
    ASSERT_TRUE(WaitFor([this] { return !Running(); }));
    // Both ports are read after each pass, also when nothing is expected, so that lines of one
    // option are not counted towards the next.
    const std::string a = outA.Read(300), b = outB.Read(300);
    const char* want[4] = {table[option].gp, table[option].sd, table[option].rh, table[option].other};
    std::string wantA, wantB;
    // The expected text is built in file order and compared whole, so a swapped, doubled or extra
    // line fails as well as a missing one.
    for (int k = 0; k < 4; ++k) {
      if (std::string(want[k]).find('A') != std::string::npos) wantA += lines[k] + "\r\n";
      if (std::string(want[k]).find('B') != std::string::npos) wantB += lines[k] + "\r\n";
    }
    EXPECT_EQ(a, wantA) << "option " << option;
    EXPECT_EQ(b, wantB) << "option " << option;
  }
  // Processed too, and the ship record cleared again at the end.
  EXPECT_EQ(Find<QPushButton>("btnStopSIM")->isChecked(), true);
  EXPECT_TRUE(Find<QPushButton>("btnStartSIM")->isEnabled());

  // Broadcast option: every line is one datagram to the broadcast address.
  const int port = hx::testing::FreeUdpPort();
  QUdpSocket watcher;
  // Bound before the playback starts, because a datagram sent to a port nobody listens on is lost.
  // The loopback address set below keeps the broadcast on this machine.
  ASSERT_TRUE(watcher.bind(QHostAddress::LocalHost, static_cast<quint16>(port)));
  form_->Ports().SetBroadcastAddress("127.0.0.1");
  form_->Settings().edtudp = port;
  Find<QRadioButton>("rgpSIMControl3")->setChecked(true);
  Click("btnStartSIM");
  ASSERT_TRUE(WaitFor([this] { return !Running(); }));
  std::vector<std::string> got;
  // Datagrams may arrive over several turns, so they are gathered until the four lines of the file
  // are there.
  ASSERT_TRUE(WaitFor([&] {
    while (watcher.hasPendingDatagrams()) got.push_back(watcher.receiveDatagram().data().toStdString());
    return got.size() >= 4;
  }));
  EXPECT_EQ(got[0], gp + "\r\n");
  EXPECT_EQ(got[3], other + "\r\n");
  EXPECT_FALSE(form_->Ports().Broadcasting()) << "switched off at the end";
  // The combo box still stands at option 6, which sends rh and other to port A over serial. An
  // empty read shows that the broadcast choice leaves the serial ports out.
  EXPECT_EQ(outA.Read(100), "");
}

// One form goes through all the states, and each step starts from the state the one before left
// behind, so the order of the blocks matters.
TEST_F(SimPanelTest, PlaybackStatesThroughTheButtons) {
  Make();
  std::vector<std::string> lines;
  for (int i = 1; i <= 20; ++i) lines.push_back(Nmea("SDDBT,,f," + std::to_string(10 + i) + ".0,M,,F"));
  const std::string file = WriteFile("rec.txt", lines);

  // A missing file.
  SetText("edtSimFile", prefix_.path() + "/missing.txt");
  Click("btnStartSIM");
  EXPECT_EQ(dialogs_.LastMessage(), "Sim file does not exist");
  EXPECT_TRUE(Find<QPushButton>("btnStopSIM")->isChecked());
  EXPECT_TRUE(Find<QPushButton>("btnStartSIM")->isEnabled());

  // Play twice: 40 lines, then Stop down; the delay was stored at the start.
  // "Display SIM data" down: the lines go into the terminal as well.
  Find<QPushButton>("btnSIMData")->setChecked(true);
  SetText("edtSimFile", file);
  SetText("edtSimDelay", "0");
  Find<QComboBox>("cbxPlayTimes")->setCurrentIndex(1);
  Click("btnStartSIM");
  // Checked straight after the click with no waiting, so the buttons must already be locked when
  // the click handler returns.
  EXPECT_FALSE(Find<QPushButton>("btnStartSIM")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("btnSIM1")->isEnabled());
  EXPECT_EQ(form_->Watchdog().simulationStartMark, 1);
  ASSERT_TRUE(WaitFor([this] { return !Running(); }));
  // Two passes of 20 lines: the label keeps the last line of the second pass after the playback
  // has ended.
  EXPECT_EQ(Label("lblSimStatus"), "Loop: 2 Rec#: 20 of 20");
  EXPECT_TRUE(Find<QPushButton>("btnStopSIM")->isChecked());
  EXPECT_EQ(IniFile(data_ + "/KVXWakrel.ini").Read("Simulation", "SIMDelay").value_or(""), "0");
  const std::string terminal = Find<QPlainTextEdit>("AdTerminal1")->toPlainText().toStdString();
  EXPECT_NE(terminal.find(lines.back()), std::string::npos) << terminal;
  Find<QPushButton>("btnSIMData")->setChecked(false);

  // From line 10, slowly: the first line shown is line 10.
  Find<QRadioButton>("rbnFromLine")->setChecked(true);
  SetText("edtSimLine", "10");
  // At 40 ms a line, the label "Rec#: 10" stands long enough to be seen by the polling; with no
  // delay it could go by unseen.
  SetText("edtSimDelay", "40");
  Find<QComboBox>("cbxPlayTimes")->setCurrentIndex(2);
  Click("btnStartSIM");
  ASSERT_TRUE(WaitFor([this] { return Label("lblSimStatus") == "Loop: 1 Rec#: 10 of 20"; }));
  EXPECT_EQ(form_->LabelText("StatusBarPanel1"), "Simulation Running");
  EXPECT_NEAR(rec_->Depth, 20.0, 1e-3);

  // Pause, then Continue: the next line, the same pass.
  ASSERT_TRUE(WaitFor([this] { return form_->Sim().Playback().CurrentLine() >= 12; }));
  Click("btnPauseSIM");
  EXPECT_FALSE(Running());
  // Read after the pause, when the line number no longer moves; taken earlier, it could be out of
  // date by the time of the click.
  const int at = form_->Sim().Playback().CurrentLine();
  EXPECT_EQ(form_->LabelText("StatusBarPanel1"), "");
  Find<QRadioButton>("rbnContinue")->setChecked(true);
  Click("btnStartSIM");
  ASSERT_TRUE(WaitFor([&] { return form_->Sim().Playback().CurrentLine() == at + 1; }));
  EXPECT_EQ(Label("lblSimStatus"), "Loop: 1 Rec#: " + std::to_string(at + 1) + " of 20");

  // Pause, then From start: the file again from its first line.
  Click("btnPauseSIM");
  Find<QRadioButton>("rbnFromStart")->setChecked(true);
  Click("btnStartSIM");
  ASSERT_TRUE(WaitFor([this] { return Label("lblSimStatus") == "Loop: 1 Rec#: 1 of 20"; }));

  // A preset while the file playback is paused takes over the file.
  Click("btnPauseSIM");
  // Pause keeps the file open, which is what lets Continue go on from the same place. Stop,
  // further down, closes it.
  ASSERT_TRUE(form_->Sim().Playback().FileOpen());
  // The presets have a delay field of their own; edtSimDelay belongs to the file playback.
  SetText("edtDelaySIM2", "0");
  Click("btnSIM1");
  EXPECT_TRUE(Find<QPushButton>("btnStop")->isEnabled());
  EXPECT_NE(form_->Sim().Playback().OpenPath().find("SIM1.txt"), std::string::npos);
  Click("btnStop");
  EXPECT_FALSE(Running());
  EXPECT_FALSE(form_->Sim().Playback().FileOpen());
}

TEST_F(SimPanelTest, PresetsDecodeNearTheirPlacesWithDepths) {
  Make();
  SetText("edtDelaySIM2", "0");
  struct Case {
    int n;
    double lat, lon, minDepth, maxDepth;
  };
  // Each case gives the preset's number, the place its track must stay near, within 0.05 degrees,
  // and the range its depth must lie in.
  for (const Case& c : {Case{1, -41.21, 174.30, 8, 50}, Case{2, -41.55, 174.55, 150, 700},
                        Case{3, -38.80, 175.90, 15, 155}}) {
    // Cleared first, so that a latitude or depth left by the preset before cannot pass for a
    // result of this one.
    rec_->Latitude = 0;
    rec_->Depth = 0;
    Click(("btnSIM" + std::to_string(c.n)).c_str());
    ASSERT_TRUE(WaitFor([this] { return form_->Sim().Playback().CurrentLine() > 300; })) << c.n;
    EXPECT_NEAR(rec_->Latitude, c.lat, 0.05) << c.n;
    EXPECT_NEAR(rec_->Longitude, c.lon, 0.05) << c.n;
    EXPECT_GE(+rec_->Depth, c.minDepth) << c.n;
    EXPECT_LE(+rec_->Depth, c.maxDepth) << c.n;
    EXPECT_EQ(form_->LabelText("lblLastStatus"), "Simulation running");
    Click("btnStop");
    EXPECT_FALSE(Running());
  }
}

TEST_F(SimPanelTest, ControlledSimulatorSailsTheSpiral) {
  IniFile(data_ + "/KVXWakrel.ini").Write("NMEA", "PosSource", "1");  // GGA
  Make();
  SetText("edtMilSec", "10");
  Click("btnSIMStart");
  ASSERT_TRUE(form_->Sim().SimTimer()->isActive());
  // The spiral starts at latitude -41.31, so the lower bound is met only after a move of 0.00005
  // degrees, some 5 m, to the north. The upper bound shuts out a record still at 0.
  ASSERT_TRUE(WaitFor([this] { return rec_->Latitude > -41.30995 && rec_->Latitude < -41.3; }));
  EXPECT_NEAR(rec_->Longitude, 174.31, 1e-3);
  EXPECT_GT(+rec_->Depth, 99.0f);
  EXPECT_FALSE(Label("lblQuad").empty());

  // Pause holds the timer; up again runs it.
  Find<QPushButton>("btnSIMPause")->click();
  EXPECT_FALSE(form_->Sim().SimTimer()->isActive());
  Find<QPushButton>("btnSIMPause")->click();
  EXPECT_TRUE(form_->Sim().SimTimer()->isActive());

  // A seabed field without a number is told once, not every tick.
  for (const char* f : {"Edit4", "Edit7", "Edit10", "Edit13"}) SetText(f, "abc");
  const size_t before = dialogs_.messages.size();
  Spin(300);
  ASSERT_EQ(dialogs_.messages.size(), before + 1);
  EXPECT_EQ(dialogs_.LastMessage(), "'abc' is not a valid floating point value");

  Click("btnSIMStop");
  EXPECT_FALSE(form_->Sim().SimTimer()->isActive());
  // Stop puts the spiral back to its starting latitude, although the ship had already sailed north
  // of it.
  EXPECT_DOUBLE_EQ(form_->Sim().Virtual().Spiral().latitude, -41.31);

  // "Add" sends the combo box's text; an empty item nothing over UDP.
  Find<QComboBox>("cbxVSIM")->setCurrentIndex(0);
  Click("btnAdd");
  EXPECT_NEAR(rec_->Depth, 100.1, 1e-3);
  const int port = hx::testing::FreeUdpPort();
  QUdpSocket watcher;
  ASSERT_TRUE(watcher.bind(QHostAddress::LocalHost, static_cast<quint16>(port)));
  form_->Ports().SetBroadcastAddress("127.0.0.1");
  form_->Settings().edtudp = port;
  Find<QCheckBox>("chkVSIM")->setChecked(true);
  // The empty item goes first on purpose: had it sent anything, even an empty datagram, that would
  // be the first one received below. The last wait shows that nothing follows the one line.
  Find<QComboBox>("cbxVSIM")->setCurrentIndex(8);
  Click("btnAdd");
  Find<QComboBox>("cbxVSIM")->setCurrentIndex(2);
  Click("btnAdd");
  ASSERT_TRUE(WaitFor([&] { return watcher.hasPendingDatagrams(); }));
  EXPECT_EQ(watcher.receiveDatagram().data().toStdString(), "$SDMTW,+11.60,C\r\n");
  Spin(100);
  EXPECT_FALSE(watcher.hasPendingDatagrams());
  EXPECT_FALSE(form_->Ports().Broadcasting());
}

// ------------------------------------------------------------ the program

class SimProgram : public SimPanelTest {
 protected:
  // Writes what the separate process looks up at its start, so it must come before Start. The
  // registry key depends on the edition that the program's path gives.
  void SetUpProgram() {
    const TAppClass app = AppClassForExecutable(HX_KVXWAKREL3D);
    Registry reg;
    reg.WriteString(app.RegistryKey, "InstallPath", prefix_.path() + "/inst");
    reg.WriteString(app.RegistryKey, "DataPath", data_);
    reg.WriteString(app.RegistryKey, "ConfigFile", data_ + "/" + app.ConfigFileName);
    IniFile(data_ + "/" + app.ConfigFileName).Write("ALLUSERS", "DataPath", data_);
  }
  // The child gets this test's prefix, so both work on the same files and ship record. The
  // offscreen platform lets it run without a display, and its output goes to the test's own.
  void Start(const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVORIX_PREFIX", QString::fromStdString(prefix_.path()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    proc_.setProcessEnvironment(env);
    proc_.setProcessChannelMode(QProcess::ForwardedChannels);
    proc_.start(HX_KVXWAKREL3D, args);
    ASSERT_TRUE(proc_.waitForStarted(5000));
  }
  // A child left over from a failed test is ended first, because it still uses the files and the
  // ship record that the base class then clears away.
  void TearDown() override {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.kill();
      proc_.waitForFinished(5000);
    }
    SimPanelTest::TearDown();
  }
  QProcess proc_;
};

TEST_F(SimProgram, FilePlaybackRepeatsUntilATerminationSignal) {
  SetUpProgram();
  std::vector<std::string> lines;
  for (int i = 0; i < 5; ++i) {
    // For i from 0 to 4 the time runs from 10:15:10 to 10:15:14 and the longitude from 17430.0000
    // to 17430.0040, so each position differs from the last.
    lines.push_back(Nmea("GPRMC,1015" + std::to_string(10 + i) + ",A,4130.0000,S,17430.00" + std::to_string(i) +
                         "0,E,5.0,90.0,050324,,"));
    // The depths are 40.5, 41.5, 42.5, 43.5 and 44.5: all above the 40 waited for below, and just
    // the five different values the set needs.
    lines.push_back(Nmea("SDDBT,,f,4" + std::to_string(i) + ".5,M,,F"));
  }
  const std::string file = WriteFile("loop.txt", lines);
  IniFile(data_ + "/KVXWakrel.ini").Write("Simulation", "SIMDelay", "5");
  Start({"--simulate", QString::fromStdString("file:" + file)});
  // Ten lines a pass at 5 ms: many passes go by, and the record moves.
  ASSERT_TRUE(WaitFor([this] { return rec_->LoggerRunning == 1 && rec_->Depth > 40; }, 15000));
  std::set<float> depths;
  ASSERT_TRUE(WaitFor([&] {
    depths.insert(+rec_->Depth);
    return depths.size() >= 5;
  }));
  // A pass takes about 50 ms, ten lines at 5 ms, so some six more go by here.
  Spin(300);
  EXPECT_EQ(proc_.state(), QProcess::Running) << "still playing after its passes";
  ::kill(static_cast<pid_t>(proc_.processId()), SIGTERM);
  ASSERT_TRUE(proc_.waitForFinished(2000)) << "ends within 2 s";
  // QProcess reports a process killed by a signal as CrashExit, so NormalExit shows that the
  // program caught SIGTERM and left by its own way out.
  EXPECT_EQ(proc_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(+rec_->LoggerRunning, 0);
}

TEST_F(SimProgram, BadSimulateSwitchIsRefused) {
  SetUpProgram();
  Start({"--simulate", "preset:9"});
  ASSERT_TRUE(proc_.waitForFinished(10000));
  // Code 2 tells a refused switch from an ordinary end, which gives 0.
  EXPECT_EQ(proc_.exitCode(), 2);
}

}  // namespace
