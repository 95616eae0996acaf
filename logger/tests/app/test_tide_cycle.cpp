// The control panel's tide in this process (offscreen) on an injected clock:
// what the three engines publish in the ship record (read through a view of
// its own), the labels, start and stop, lookups, and the "Tide Setup" page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "foundation/KVXFunctions.h"
#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "logger/app/MainTide.h"
#include "logger/app/TideCycle.h"
#include "logger/tests/LoggerTestSupport.h"
#include "logger/tests/app/AppTestSupport.h"
#include "logger/tests/app/PanelFixture.h"
#include "logger/tests/tide/TideTestFiles.h"
#include "logger/tide/TideCore.h"
#include "logger/ui/dDataInfo.h"
#include "platform/IniFile.h"
#include "platform/SharedMemory.h"
#include "platform/testsupport/TempPrefix.h"
#include "platform/testsupport/TestFiles.h"

namespace {

using namespace hx;
using hx::testing::Nmea;
using hx::testing::ScriptedDialogs;
namespace fs = std::filesystem;
using tidetest::TestConstituent;
using tidetest::TestStation;

// Both test stations share this one constituent. Its speed is in degrees per hour, so the
// predicted tide repeats about every 360 / 28.984 = 12.42 hours.
const TestConstituent kM2{"M2", 28.9841042, {10.0f, 200.0f, 30.0f}, {1.02f, 0.98f, 1.01f}};
// 45 characters: the ship record keeps 39.
const char kLongName[] = "Harbour With A Rather Long Name For The Recor";

// Datum and epoch are the same for every station made here, so two stations differ only in name,
// position and amplitude. The amplitudes, 0.8 and 1.1, are what let a test tell from the height
// which station was used.
TestStation Harbour(const std::string& name, double lat, double lon, float amplitude) {
  TestStation s(name, lat, lon);
  s.datum = 1.0f;
  s.amplitude = {amplitude};
  s.epoch = {40.0f};
  return s;
}

// Each test writes its settings, feeds sentences, runs a computation through the form and then
// compares the ship record and the labels with a prediction made apart from the form.
class TideCycle : public hx::testing::PanelFixture {
 protected:
  // The clock starts at 11:00 while the fix says 10:15. The 45 minutes between them show whether a
  // height or label came from the fix time or from the PC's clock.
  TideCycle() : PanelFixture(EncodeDate(2026, 3, 5) + EncodeTime(11, 0, 0, 0)) {}
  // The base class goes first because the lines after it build on the install path and the
  // temporary folder. The harmonics file must be written and set before a test calls Make, since
  // the form starts its tide at launch.
  void SetUp() override {
    PanelFixture::SetUp();
    std::filesystem::create_directories(ConfigRecord.InstallPath + "/KVXWakrel/data");
    harmonics_ = prefix_.path() + "/test.tcd";
    ASSERT_TRUE(tidetest::WriteHarmonics(harmonics_, 2025, {kM2},
                                         {Harbour(kLongName, -41.30, 174.80, 0.8f),
                                          Harbour("Second Harbour", -41.60, 174.80, 1.1f)}));
    SetEngineHarmonicsFile(harmonics_);
  }
  // Undoes SetUp in reverse. The form goes first, while the harmonics setting and the base fixture
  // it works with are still in place; the setting lives outside the form and has to be cleared by
  // hand.
  void TearDown() override {
    form_.reset();
    SetEngineHarmonicsFile({});
    PanelFixture::TearDown();
  }

  // Called by each test and not by SetUp, so that a test can prepare files or read them before the
  // form exists.
  void Make() {
    MainOptions o = Options();
    o.messages = false;
    form_ = std::make_unique<TfrmTideMain>(o);
  }
  // A fix near the first harbour at 10:15:00 UTC on 5 March 2026.
  void FixNearFirstHarbour() {
    // 4118.6 S is 41 + 18.6 / 60 = 41.31 degrees, and 17448.0 E is 174.80. That is 0.01 degrees or
    // about 1.1 km from the first harbour and 0.29 degrees or about 32 km from the second, so both
    // lie inside the default range of 40000 m.
    Feed(Nmea("GPRMC,101500,A,4118.6000,S,17448.0000,E,0.0,0.0,050326,,"));
    Feed(Nmea("GPZDA,101500.00,05,03,2026,00,00"));
  }
  // Opens the file anew and asks the tide library directly, so a test checks the form's choice of
  // station, time and datum, not the harmonic sums. The station index follows the order given to
  // WriteHarmonics: 0 is the long name, 1 is Second Harbour. The file must be intact when this is
  // called.
  double Predict(int station, TDateTime utc) {
    auto db = tide::TideDatabase::Open(harmonics_);
    tide::Predictor p(*db, station);
    return p.Value(DateTimeToUnix(utc));
  }
  std::string Label(const char* name) { return form_->LabelText(name); }
  std::string StationName() { return std::string(rec_->StationName); }
  // The setting has to hold the new engine before the click handler runs, as the handler works
  // from it and stores it under "TideEngine".
  void SetEngine(int engine) {
    form_->Settings().rgpTideEngine = engine;
    form_->rgpTideEngineClick(true);
  }

  // Shows a page of the tide tabs and saves its picture (HX_GRAB_DIR, else
  // hx-grabs in the temporary folder); the picture must not be blank.
  void GrabTidePage(QWidget* page, const QString& name) {
    form_->resize(760, 560);
    form_->Pages()->setCurrentIndex(form_->Pages()->indexOf(form_->Tide().pgcTide));
    const char* dir = std::getenv("HX_GRAB_DIR");
    // A variable that is set but empty counts as not set.
    const QString folder = dir && *dir ? QString(dir) : QDir::tempPath() + "/hx-grabs";
    QDir().mkpath(folder);
    form_->Tide().pgcTide->setCurrentWidget(page);
    form_->show();
    // Lets the event loop run for a moment, so that the page is laid out and painted before it is
    // grabbed.
    hx::testing::Spin(50);
    const QImage img = form_->grab().toImage();
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_FALSE(img.isNull());
    img.save(folder + "/" + name + ".png");
    // Not blank: more than a handful of colours.
    std::set<QRgb> colours;
    // Looking at every third pixel both ways reads about a ninth of the picture, which is plenty
    // for counting colours.
    for (int y = 0; y < img.height(); y += 3)
      for (int x = 0; x < img.width(); x += 3) colours.insert(img.pixel(x, y));
    EXPECT_GT(colours.size(), 8u) << name.toStdString();
  }

  std::string harmonics_;
};

// The same instant as the sentences in FixNearFirstHarbour; the two must be changed together.
const TDateTime kFix = EncodeDate(2026, 3, 5) + EncodeTime(10, 15, 0, 0);

TEST_F(TideCycle, Engine0PublishesTheNearestStationsTideAtTheFixTime) {
  Make();
  // Started at launch ("UseTide" defaults to 1) but no position yet.
  EXPECT_EQ(+rec_->TideActive, 1);
  EXPECT_EQ(+rec_->StationRange, 40000);
  EXPECT_EQ(Label("lblTideStation"), "No lat/Long provided by Wakrel.");
  EXPECT_EQ(Label("lblTideEngine"), "KVX");
  // An active tide alone does not set this flag; it turns true below, once a height has been
  // computed.
  EXPECT_FALSE(form_->Watchdog().tidePublishedOnce);

  FixNearFirstHarbour();
  form_->btnRefreshTideClick();
  const double expected = Predict(0, kFix);
  // The margin leaves room for a height rounded to three decimals, which is at most 0.0005 off.
  EXPECT_NEAR(rec_->TideHeight, expected, 0.0006);
  EXPECT_EQ(StationName(), std::string(kLongName).substr(0, 39));
  EXPECT_TRUE(form_->Watchdog().tidePublishedOnce);
  EXPECT_EQ(Label("lblTideStation"), kLongName);
  // 40000 / 1852 = 21.6, shown as 22.
  EXPECT_EQ(Label("lblStationRange"), "40000m or 22nm");
  EXPECT_EQ(Label("lblTimeUsed"), "UTC: 05 03 2026 10:15:00");
  EXPECT_EQ(Label("LblLastTide"), FormatFloat("0.0", rec_->TideHeight));
  EXPECT_EQ(form_->DataWindow().Field(LoggerText::edtTide), FormatFloat("0.0", rec_->TideHeight));
  // The update label takes the panel's clock, whereas the time used above is that of the fix.
  EXPECT_EQ(Label("lblLastUpdate"), "05/03/2026 11:00:00 Local Time");
  EXPECT_EQ(Label("lblBoatLat"), logger::LatLongToText(true, static_cast<float>(-41.31)));
  EXPECT_EQ(Label("lblCurrentTide"), FloatToStr(form_->Tide().engine0->Height()));

  // The time offset moves the prediction; the datum is added.
  form_->Tide().spnTimeOffset->setValue(90);
  EXPECT_EQ(Settings().Read("Tide", "TideOffset").value_or(""), "90");
  form_->Tide().edtDatum->setText("0.5");
  form_->btnRefreshTideClick();
  EXPECT_EQ(Label("lblTimeUsed"), "UTC: 05 03 2026 11:45:00");
  // The offset is in minutes and a day has 1440 of them, so 90 minutes is 0.0625 of a day and
  // 10:15 becomes 11:45.
  EXPECT_NEAR(rec_->TideHeight, Predict(0, kFix + 90 / 1440.0) + 0.5, 0.0006);

  // Out of range: height 0, the station name stays.
  AllUsers().Write("ALLUSERS", "StationRange", "100");
  // The shared setting is read again at each refresh. The harbour is about 1100 m away, well
  // outside 100 m.
  form_->btnRefreshTideClick();
  EXPECT_EQ(+rec_->StationRange, 100);
  // The datum of 0.5 is still entered, but it is not added when there is no station.
  EXPECT_EQ(+rec_->TideHeight, 0);
  EXPECT_EQ(StationName(), std::string(kLongName).substr(0, 39));
  EXPECT_EQ(Label("lblTideStation"), "No station found within range");
  EXPECT_EQ(Label("LblLastTide"), "0");
}

TEST_F(TideCycle, AlwaysUseStationAndAnImplausibleFixTime) {
  Make();
  FixNearFirstHarbour();
  form_->Tide().edtStationToUse->setText("Second Harbour");
  // The click computes at once, so the station's name must be in the edit box before it. The
  // second harbour is used although the first is much nearer.
  form_->Tide().rbnStation2->click();
  EXPECT_EQ(Settings().Read("Tide", "AutoStation").value_or(""), "0");
  EXPECT_TRUE(form_->Tide().btnSet->isEnabled());
  EXPECT_EQ(StationName(), "Second Harbour");
  EXPECT_NEAR(rec_->TideHeight, Predict(1, kFix), 0.0006);

  // A fix time 9000 days away: the PC's UTC time (no zone here) instead.
  Feed(Nmea("GPZDA,101500.00,05,03,2001,00,00"));
  // Going back to the automatic choice also computes at once, which brings out the warning without
  // a refresh.
  form_->Tide().rbnStation1->click();
  EXPECT_EQ(Label("lblWarning"), "Warning! Invalid GPS time. Using PC-UTC time instead.");
  EXPECT_EQ(Label("lblTimeUsed"), "PC-UTC: 05/03/2026 11:00:00");
  EXPECT_EQ(StationName(), std::string(kLongName).substr(0, 39));
  // Engine 0 keeps the local time it was created with.
  EXPECT_NEAR(rec_->TideHeight, Predict(0, clock_.Now()), 0.0006);
}

// A harmonics file damaged in its header: no station and why, in the
// warning label and once in the logger's log, computation after computation;
// the file put back gives the tide again.
TEST_F(TideCycle, ADamagedHarmonicsFileGivesNoStationUntilPutBack) {
  std::string whole = hx::testing::ReadFileText(harmonics_);
  const size_t at = whole.find("[LAST MODIFIED] = ");
  ASSERT_NE(at, std::string::npos);
  std::string damaged = whole;
  // The searched text is 18 characters long, so this is the first character of the value behind
  // it.
  char& digit = damaged[at + 18];
  // Swapping one digit for another keeps the file's length, so everything after the header stays
  // where it was. The choice between 1 and 2 makes sure the digit really changes.
  digit = digit == '1' ? '2' : '1';
  // The bytes go to a file beside the real one, which is then renamed over it, so a reader finds
  // either the old content or the new, never half of it. The unnamed stream is closed at the end
  // of its statement, before the rename.
  const auto place = [&](const std::string& bytes) {
    std::ofstream(harmonics_ + ".new", std::ios::binary) << bytes;
    fs::rename(harmonics_ + ".new", harmonics_);
  };
  Make();
  FixNearFirstHarbour();
  form_->btnRefreshTideClick();
  ASSERT_NE(+rec_->TideHeight, 0);

  place(damaged);
  for (int i = 0; i < 3; ++i) {
    // A marker value: the 0 checked below must have been written by this very computation and not
    // left from the one before.
    rec_->TideHeight = 42;
    EXPECT_FALSE(form_->ComputeTide(false, false));
    EXPECT_EQ(+rec_->TideHeight, 0);
    EXPECT_EQ(Label("lblTideStation"), "No station found within range");
    EXPECT_EQ(Label("LblLastTide"), "0");
    EXPECT_NE(Label("lblWarning").find("refused the harmonics file " + harmonics_), std::string::npos)
        << Label("lblWarning");
  }
  const std::string log = hx::testing::ReadFileText(data_ + "/WakrelLog.txt");
  const size_t first = log.find("Tide: no station, The tide library refused the harmonics file");
  EXPECT_NE(first, std::string::npos) << log;
  // Searching on from just after the first hit proves that three failed computations wrote a
  // single line.
  EXPECT_EQ(log.find("Tide: no station", first + 1), std::string::npos);
  GrabTidePage(form_->Tide().tabCurrentTide, "tide_damaged_harmonics");
  form_->hide();

  place(whole);
  // The same form recovers without a restart, so the refusal is not remembered once the file is
  // good again.
  EXPECT_TRUE(form_->ComputeTide(false, false));
  EXPECT_EQ(Label("lblWarning"), "");
  EXPECT_EQ(Label("lblTideStation"), kLongName);
  EXPECT_NEAR(rec_->TideHeight, Predict(0, kFix), 0.0006);
}

TEST_F(TideCycle, StopPublishesZeroAndTheSharedSettingRestarts) {
  Make();
  FixNearFirstHarbour();
  form_->btnRefreshTideClick();
  ASSERT_NE(+rec_->TideHeight, 0);

  form_->StopTide1Click();
  EXPECT_EQ(+rec_->TideHeight, 0);
  EXPECT_EQ(+rec_->TideActive, 0);
  EXPECT_EQ(AllUsers().Read("ALLUSERS", "UseTide").value_or(""), "0");
  EXPECT_EQ(Label("LblLastTide"), "Disabled");
  EXPECT_EQ(form_->DataWindow().Field(LoggerText::edtTide), "0");
  EXPECT_FALSE(form_->Tide().chkTideActive->isChecked());
  // With the tide stopped, a computation is turned down and the label says why.
  EXPECT_FALSE(form_->ComputeTide(false, false));
  EXPECT_EQ(Label("lblTideStation"), "Tide adjustment not active.");

  // The main program turns it on again; the next tide tick follows.
  AllUsers().Write("ALLUSERS", "UseTide", "1");
  // The timer's handler is called directly, so the test needs no waiting. The position and time
  // fed earlier still serve for the new height.
  form_->tmrTideTimer();
  EXPECT_TRUE(form_->Tide().running);
  EXPECT_TRUE(form_->Tide().chkTideActive->isChecked());
  EXPECT_EQ(+rec_->TideActive, 1);
  EXPECT_NEAR(rec_->TideHeight, Predict(0, kFix), 0.0006);

  // A computation that is still running refuses a second one.
  form_->Tide().busy = true;
  rec_->TideHeight = 42;
  EXPECT_FALSE(form_->ComputeTide(false, false));
  // A refused computation leaves the record alone, unlike one that finds no station, which
  // publishes 0.
  EXPECT_EQ(+rec_->TideHeight, 42);
  // No computation is really running that would clear the flag.
  form_->Tide().busy = false;
}

TEST_F(TideCycle, LookupsNeverChangeTheVesselsTide) {
  Make();
  FixNearFirstHarbour();
  form_->btnRefreshTideClick();
  const double vessel = rec_->TideHeight;
  // Without a height other than 0, the comparisons below could not tell an untouched record from a
  // zeroed one.
  ASSERT_NE(vessel, 0);
  TideCycleState& t = form_->Tide();

  // A lookup that finds nothing.
  t.lookupLat = "-45.0";
  t.lookupLon = "170.0";
  form_->SetLookupTime(true, EncodeDate(2026, 3, 6) + EncodeTime(3, 0, 0, 0));
  // Both arguments true make this a lookup at the entered place and time; both false, as in the
  // other tests, compute the vessel's tide.
  EXPECT_FALSE(form_->ComputeTide(true, true));
  EXPECT_EQ(t.results, (std::vector<std::string>{"No station found within range", "Range: ", "Tide: ", "DateTime:"}));
  EXPECT_EQ(+rec_->TideHeight, vessel);

  // One that finds the second harbour, nearest first in the list.
  t.lookupLat = "-41.59";
  t.lookupLon = "174.8";
  EXPECT_TRUE(form_->ComputeTide(true, true));
  ASSERT_GE(t.results.size(), 4u);
  EXPECT_EQ(t.results[0], "Second Harbour");
  EXPECT_EQ(t.results[1], "Range: 40000m or 22nm");
  // The six characters skipped are the heading "Tide: ". The height is the one for the lookup's
  // own time, 03:00 the next day, not for the fix.
  EXPECT_NEAR(std::stod(t.results[2].substr(6)), Predict(1, EncodeDate(2026, 3, 6) + EncodeTime(3, 0, 0, 0)), 0.0006);
  EXPECT_EQ(t.results[3], "GMT DateTime: 06/03/2026 03:00:00");
  ASSERT_TRUE(t.stations.has_value());
  ASSERT_EQ(t.stations->size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix: the
  // name padded with spaces.
  EXPECT_EQ(t.stations->front().rfind("Second Harbour       ", 0), 0u);
  EXPECT_EQ(+rec_->TideHeight, vessel);
  EXPECT_EQ(StationName(), std::string(kLongName).substr(0, 39));

  // A live computation keeps the lookup's list; a 0/0 lookup says so.
  form_->btnRefreshTideClick();
  EXPECT_EQ(t.stations->size(), 2u);
  t.lookupLat = "abc";
  t.lookupLon = "0";
  // Text that is not a number counts as 0, so "abc" and "0" together are taken as no position.
  EXPECT_FALSE(form_->ComputeTide(true, true));
  EXPECT_EQ(t.results, std::vector<std::string>{"No lat/long entered."});
}

// Engine 1 over a scripted server.
struct OnePort : ITTPort {
  // The height before the datum is added.
  double height;
  explicit OnePort(double h) : height(h) {}
  std::string Name() override { return "Scripted Port"; }
  double Latitude() override { return -41.3; }
  double Longitude() override { return 174.8; }
  // -1 is how COM automation writes true.
  int16_t IsTidalPort() override { return -1; }
  std::string Description() override { return "Standard port"; }
  double Height() override { return height; }
};
struct Ports : ITTStations {
  std::vector<std::shared_ptr<ITTStation>> items;
  // Items are numbered from 1, so item 1 is items[0]. An index outside the list throws, as does a
  // variant that holds no int64_t.
  std::shared_ptr<ITTStation> Item(const TideVariant& i) override { return items.at(static_cast<size_t>(std::get<int64_t>(i) - 1)); }
  int Count() override { return static_cast<int>(items.size()); }
};
// Gives the same list for whatever time, place and range it is asked, so a test decides the
// outcome by filling the list or leaving it empty.
struct Server : ITTApplication {
  // Shared, so that a port added by the test after the form has got its server is seen by the next
  // computation.
  std::shared_ptr<Ports> ports = std::make_shared<Ports>();
  void SetTime(TDateTime) override {}
  std::shared_ptr<ITTStations> FindStations(double, double, double, double, int) override { return ports; }
};

TEST_F(TideCycle, Engine1NoPortIsNoStationAndMinusOneIsAHeight) {
  auto server = std::make_shared<Server>();
  Make();
  // Set before engine 1 is chosen, so that the scripted server is the one it gets. The captured
  // pointer keeps the server alive as long as the factory.
  form_->Tide().engine1Factory = [server] { return server; };
  SetEngine(1);
  EXPECT_EQ(Settings().Read("Tide", "TideEngine").value_or(""), "1");
  EXPECT_FALSE(form_->Tide().grpHalvorixTide->isEnabled());
  EXPECT_FALSE(form_->Tide().grpProudman->isEnabled());
  EXPECT_EQ(Label("lblTideEngine"), "Total Tide");
  FixNearFirstHarbour();
  form_->Tide().edtDatum->setText("0.5");

  // No port: 0 is published, not the datum.
  form_->btnRefreshTideClick();
  EXPECT_EQ(+rec_->TideHeight, 0);
  EXPECT_EQ(Label("lblTideStation"), "No station found within range");

  server->ports->items = {std::make_shared<OnePort>(-1.5)};
  EXPECT_TRUE(form_->ComputeTide(false, false));
  // -1.5 from the port plus the datum of 0.5 gives exactly -1, which has to be published as a real
  // height and not taken as a sign of failure.
  EXPECT_NEAR(rec_->TideHeight, -1.0, 1e-6);
  EXPECT_EQ(StationName(), "Scripted Port (TotalTide)");
  EXPECT_EQ(Label("lblCurrentTide"), "-1.00");
  EXPECT_EQ(Label("lblTimeUsed"), "GMT 05/03/2026 10:15:00");
}

TEST_F(TideCycle, Engine2FromTheInstallFolderWithItsStream) {
  Make();
  SetEngine(2);
  EXPECT_TRUE(form_->Tide().grpProudman->isEnabled());
  // Stands in for the file dialog, so the button's handler gets a path without a user.
  form_->Tide().chooseDataFile = [this] { return harmonics_; };
  form_->btndatafiledirClick();
  EXPECT_EQ(Settings().Read("Tide", "TideDataFile").value_or(""), harmonics_);
  FixNearFirstHarbour();

  // Without the library nothing is published.
  rec_->TideHeight = 7;
  form_->btnRefreshTideClick();
  EXPECT_EQ(Label("lblWarning"), "Unable to load libhydro32.so");
  // A library that cannot be loaded leaves the old height standing, whereas a place out of range
  // publishes 0 further down.
  EXPECT_EQ(+rec_->TideHeight, 7);

  // Copied in while the form is running: the next refresh tries to load the library again, so no
  // restart is needed.
  fs::copy_file(HX_HYDRO32_LIB, ConfigRecord.InstallPath + "/libhydro32.so");
  form_->btnRefreshTideClick();
  EXPECT_EQ(Label("lblWarning"), "");
  EXPECT_NEAR(rec_->TideHeight, Predict(0, kFix), 1e-9);
  EXPECT_EQ(StationName(), "Unknown");
  EXPECT_EQ(Label("lblStationRange"), "N/A");
  EXPECT_EQ(+rec_->StreamSpeed, 0);  // no stream station in this file

  // Far from every station: result 8, height 0.
  rec_->Latitude = 10.0;
  // Written straight into the ship record, with no sentence fed; the next computation takes its
  // position from there.
  rec_->Longitude = -10.0;
  form_->btnRefreshTideClick();
  EXPECT_EQ(Label("lblWarning"), "Location outside range or land. Result = 8");
  EXPECT_EQ(+rec_->TideHeight, 0);
  EXPECT_EQ(Label("lblStationRange"), "N/A Proudman");

  form_->Tide().cbxCompute->setCurrentIndex(0);
  form_->cbxComputeChange();
  EXPECT_EQ(Settings().Read("Tide", "TideCompute").value_or(""), "0");
}

TEST_F(TideCycle, StationRangeEdit) {
  Make();
  TideCycleState& t = form_->Tide();
  EXPECT_EQ(t.edtStationR->text(), "40000");
  EXPECT_FALSE(t.btnUpdateSR->isEnabled());
  t.edtStationR->setText("25 km");
  form_->edtStationRChange();
  EXPECT_TRUE(t.btnUpdateSR->isEnabled());
  form_->btnUpdateSRClick();
  // The whole text must be a number: "25 km" is not cut down to 25, and both the edit box and the
  // stored setting keep 40000.
  EXPECT_EQ(dialogs_.messages.back(), "Invalid value");
  EXPECT_EQ(t.edtStationR->text(), "40000");
  EXPECT_EQ(AllUsers().Read("ALLUSERS", "StationRange").value_or(""), "40000");
  t.edtStationR->setText("15000");
  form_->btnUpdateSRClick();
  EXPECT_FALSE(t.btnUpdateSR->isEnabled());
  EXPECT_EQ(AllUsers().Read("ALLUSERS", "StationRange").value_or(""), "15000");
  FixNearFirstHarbour();
  form_->btnRefreshTideClick();
  // The new range reaches the ship record with the next computation, not when the button is
  // pressed in this test. At 15000 m only the first harbour is still in range.
  EXPECT_EQ(+rec_->StationRange, 15000);
}

// Both tide pages as the user sees them after a computation; kept as
// pictures in $HX_GRAB_DIR (else <temp>/hx-grabs) for people to look at.
TEST_F(TideCycle, TidePagesShowTheirControls) {
  Make();
  FixNearFirstHarbour();
  form_->btnRefreshTideClick();
  for (QWidget* page : {form_->Tide().tabCurrentTide, form_->Tide().tabSetup})
    GrabTidePage(page, "tide_" + page->objectName());
  // GrabTidePage leaves the form on show, so it is hidden again here.
  form_->hide();
}

}  // namespace
