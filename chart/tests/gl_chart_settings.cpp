// The chart window's profile settings, profiles, the setup dialog's run-mode
// change and the close, on the real window with a real database, real
// profile files and a real ship record.
#include <QAction>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTimer>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QScreen>
#include <QThread>
#include <QToolButton>
#include <sys/stat.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <functional>

#include "platform/testsupport/Services.h"
#include "chart/SettingsTable.h"
#include "chart/tests/ChartWindowFixture.h"
#include "chart/DepthLegend.h"
#include "controls/IASciEdit.h"
#include "foundation/Format.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Service.h"
#include "foundation/UnitConversion.h"
#include "mapedit/HalvorixOptions.h"
#include "mapedit/MapFrm.h"
#include "mapedit/NetFrm.h"
#include "mapedit/QuillmarproFrm.h"
#include "mapedit/SysInfo.h"
#include "mapedit/TBMarks.h"
#include "mapedit/TextInput.h"
#include "platform/CaseFs.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "platform/Processes.h"
#include "platform/ServiceManager.h"
#include "platform/testsupport/TestPrograms.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/TrackLines.h"
#include "scene/Xsection.h"
#include "scenegraph/Material.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "store/FbClient.h"

namespace {

// The fixture's helpers share the profile files on disk and the window. Tests store keys with
// Write before Start, because the window reads its profile while it is being made, and read the
// result back with Key, which goes to the file and not to the records in memory. Record and
// TrackRows do the same for the tracks: one feeds the window, the other looks in the database.
class ChartSettingsTest : public ChartWindowTest {
 protected:
  void TearDown() override {
    // RunTextInput is a global that some tests replace with an answer of their own, so the real
    // dialog call has to be put back or the next test in this process would get that answer. The
    // service processes go before the base class tears down what they were started beside.
    RunTextInput = [](TTxtInpFrm& f) { return f.exec(); };
    hx::testing::KillServiceProcesses();
    ChartWindowTest::TearDown();
  }
  // The folder start-up made, in its spelling.
  std::string Profile(const std::string& name) const { return ResolveCase(data + "/profiles/" + name + ".profile"); }
  // The keys all land in section DATA. The path is resolved on each call, so a file that exists
  // under another spelling is written in place and not doubled.
  void Write(const std::string& profile, const std::vector<std::pair<std::string, std::string>>& keys) {
    IniFile f(Profile(profile));
    for (const auto& [k, v] : keys) f.Write("DATA", k, v);
  }
  // An absent key comes back as an empty optional, which is not the same as a key with empty text.
  // The checks that a default was not written back rely on that difference.
  std::optional<std::string> Key(const std::string& profile, const std::string& key) {
    return IniFile(Profile(profile)).Read("DATA", key);
  }
  // The order is fixed: the run mode decides which profile applies, the database has to be there
  // for the window to connect to, and Create reads both. MouseOverView then answers false wherever
  // the real pointer happens to be, so a run does not depend on the desktop.
  void Start(bool inshore) {
    RunMode(inshore);
    Database();
    Create();
    window->Plotter->MouseOverView = [] { return false; };
  }
  // Waits on the window's own thread, so it must pump the events itself or nothing queued there
  // would run. The condition is tested before the clock: one that already holds returns at once
  // without pumping, and one that comes true during the last pass still counts. The steady clock
  // keeps the limit right when the system time is changed.
  bool Until(const std::function<bool()>& done, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QCoreApplication::processEvents();
      QThread::msleep(2);
    }
    return true;
  }
  // Stored tracks of a type (101 boat, 102 net).
  int64_t TrackRows(int type) {
    // A connection of its own sees just what the window has committed, so a track still held in an
    // open transaction is not counted. The result is -1 when the connection or the query fails,
    // which no expected count equals; a failed query also reports its error text.
    fb::Attachment reader;
    reader.SetPath(ConfigRecord.DefaultDB);
    if (!reader.Connect()) return -1;
    fb::Transaction t(reader);
    fb::RowSet rs;
    fb::Result r = t.Execute("select count(*) from markline where MLTYPE = " + std::to_string(type), {}, &rs);
    EXPECT_TRUE(r) << r.error;
    t.Commit();
    return r && !rs.rows.empty() ? rs.rows[0][0].AsInt() : -1;
  }
  // Fixes 60 m apart northwards (the net 100 m behind) until the boat line
  // has n nodes.
  void Record(int n) {
    // At most 40 fixes are sent, so a recorder that adds no nodes ends in the check below and not
    // in an endless loop. The line may not exist before the first cycles, hence the test for null
    // ahead of the node count.
    for (int i = 0; i < 40 && (!window->Tracks->BoatTrackLine() || int(window->Tracks->BoatTrackLine()->nodes.size()) < n); ++i) {
      // One degree of latitude is taken as 111194.93 m, so 60 m is about 0.00054 degrees. The
      // 0.0009 degrees used for the net below is about 100 m.
      north_ += 60.0 / 111194.93;
      Fix(kLat + north_, kLon, 12.5);
      if (window->Tracks->TrackRecorder()) {
        // The inputs are read, changed and set as a whole, so the fields not named here keep what
        // the fix gave them. That is why this comes after the call to Fix.
        scene::TTrackInputs in = window->Tracks->TrackRecorder()->Inputs();
        in.NetInUse = true;
        in.NetLatitude = kLat + north_ - 0.0009;
        in.NetLongitude = kLon;
        in.NetDepth = 20;
        window->Tracks->TrackRecorder()->SetInputs(in);
      }
      // The count is taken after the new position is in. The cycle then running may still have
      // used the old inputs, so waiting for two more guarantees one full cycle with the new ones.
      const uint64_t c = window->Tracks->TrackRecorder() ? window->Tracks->TrackRecorder()->Cycles() : 0;
      // The recorder is fetched again on each try because it may not exist yet; the count then
      // starts from 0 and the wait covers its creation too. A failed assertion leaves this helper
      // only, and the calling test goes on.
      ASSERT_TRUE(Until([&] { return window->Tracks->TrackRecorder() && window->Tracks->TrackRecorder()->Cycles() >= c + 2; }));
      // Until returns as soon as its condition holds, without another pump, so what the last cycle
      // queued for this thread is run here before the nodes are counted again.
      QCoreApplication::processEvents();
    }
    ASSERT_GE(int(window->Tracks->BoatTrackLine()->nodes.size()), n);
  }
  // Degrees north of kLat reached so far. As a member it lets a second Record call go on from the
  // last position and not jump back to the start.
  double north_ = 0;
};

// ---- loading --------------------------------------------------------------------------------

TEST_F(ChartSettingsTest, LoadsTheTableInBothRunModesWithChecksAndWritesBackNothingOfIt) {
  // The value is fetched through a function because the records are reset and filled again for
  // each run mode; a value copied here would date from before the first start.
  struct Expect {
    const char* what;
    std::function<int64_t()> got;
    int64_t inshore, deepsea;
  };
  // The same keys are stored for both run modes, which shows which of them each mode reads. Deep
  // sea takes the position and the map resolution from the keys ending in DS, while inshore
  // ignores those and falls back on its defaults, since its own latitude and longitude are bad.
  const std::vector<std::pair<std::string, std::string>> stored = {
      {"LineHeight", "5000"},       // above 3800: the run mode's default
      {"MarkHeight", "-3"},         // below 0: 1
      {"PlotterMarkHeight", "3"},   // below 5: the default
      {"PlotterLineHeight", "120"}, // in range
      {"Latitude", "95"},           // beyond 89.9: the default position
      {"Longitude", "abc"},         // not a number
      {"LatitudeDS", "12.5"},
      {"LongitudeDS", "-30.25"},
      {"MapResolutionDS", "3"},
      {"NetLength", "55"},
      {"Portsensor", "1"},
      {"Codendsensor", "1"},
      {"F4Key", "12345"},
      {"AutoColour", "0"},  // read, then automatic anyway
      {"Units", "2"},
      {"TrackWidth", "x"},  // not a number: the default
      {"BadLLMax", "9"},
  };
  // Keys of the table that are missing and must stay missing.
  const std::vector<std::string> missing = {"LineScale", "BoatTrackColour", "F5KeyIdx", "LastCamera", "SharePlotter",
                                            "GhostMapView", "RegridSize"};
  // The two numbers are the inshore and the deep-sea result. For PlotterMarkHeight, 50 ft is 15.24
  // m and 200 ft is 60.96 m, which round to 15 and 61. The function key arrays start at F2, so F4
  // is index 2 and F5 is index 3.
  const std::vector<Expect> expect = {
      {"LineHeight", [] { return HalvorixRecord.LineHeight; }, 50, 200},
      {"MarkHeight", [] { return HalvorixRecord.MarkHeight; }, 1, 1},
      // The default in the profile's unit (feet) taken to metres.
      {"PlotterMarkHeight", [] { return HalvorixRecord.PlotterMarkHeight; }, 15, 61},
      {"PlotterLineHeight", [] { return HalvorixRecord.PlotterLineHeight; }, 120, 120},
      {"LineScale", [] { return HalvorixRecord.LineScale; }, 1, 3},
      {"MapResolution", [] { return HalvorixRecord.MapResolution; }, 1, 3},
      {"TrackWidth", [] { return HalvorixRecord.TrackWidth; }, 1, 1},
      {"AutoColour", [] { return HalvorixRecord.AutoColour; }, 1, 1},
      {"BoatTrackColour", [] { return HalvorixRecord.BoatTrackColour; }, 255, 255},
      {"F4Key", [] { return HalvorixRecord.FKeyColour[2]; }, 12345, 12345},
      {"F5KeyIdx", [] { return HalvorixRecord.FKeyIdx[3]; }, 1, 1},
      {"Units", [] { return int64_t(DepthUnit); }, 2, 2},
      {"UseTide", [] { return HalvorixRecord.UseTide; }, 1, 1},
      {"StationRange", [] { return HalvorixRecord.StationRange; }, 40000, 40000},
      {"RHInterpolate", [] { return HalvorixRecord.RHInterpolate; }, 0, 0},
  };
  for (const bool inshore : {true, false}) {
    SCOPED_TRACE(inshore ? "Inshore" : "Deepsea");
    // Each pass starts from nothing. The window goes first and the data module after it, then the
    // records, and only then the files, so that nothing still open or remembered from the inshore
    // pass can reach the deep-sea one.
    window.reset();
    dm.reset();
    ResetRecords();
    std::filesystem::remove(data + "/bathymetry.fdb");
    std::filesystem::remove_all(data + "/profiles");
    std::filesystem::remove(data + "/AllUsers.profile");
    InitialiseRecords(install + "/");
    SetGridSize(512);
    // Set after the reset and the initialising above, which therefore cannot overwrite them, and
    // before Start, which opens the database named here.
    ConfigRecord.DefaultDB = data + "/bathymetry.fdb";
    HalvorixRecord.TextureUnits = 4;
    HalvorixRecord.SharePlotter = 0;
    WriteAllUsersSetting("RHInterpolate", "b", false);  // the setup dialog stores "0"
    const std::string name = inshore ? "Inshore" : "DeepSea";
    Write(name, stored);
    // Taken after the keys are stored and before the window exists, so any difference from the
    // later copy is the window's doing.
    const IniDocument before = IniFile(Profile(name)).Load();
    Start(inshore);
    for (const Expect& e : expect) EXPECT_EQ(e.got(), inshore ? e.inshore : e.deepsea) << e.what;
    EXPECT_NEAR(window->FCentreLat, inshore ? -41.215 : 12.5, 1e-9);
    EXPECT_NEAR(window->FCentreLon, inshore ? 174.322166 : -30.25, 1e-9);
    EXPECT_EQ(window->FNetSettings.NetLength, 55);
    // The sensors are a bit set: the two stored as ticked give 2 | 8 = 10, and those without a key
    // leave their bits clear.
    EXPECT_EQ(window->FNetSettings.SensorPosition, 2 | 8);
    EXPECT_EQ(window->FrameLoop->BadFixLimit(), 9);
    EXPECT_EQ(window->FDropKeys[2].first, 12345);
    EXPECT_EQ(HalvorixRecord.DepthUnitSuffix, "ft");
    EXPECT_EQ(window->Palettes->Legend()->toolTip().toStdString(), "Feet");
    EXPECT_EQ(window->Palettes->UnitLabel()->text().toStdString(), "ft");
    ASSERT_NE(window->ViewModes->CrossSection(), nullptr);
    EXPECT_EQ(window->ViewModes->CrossSection()->DepthUnit, "ft");
    EXPECT_TRUE(window->Settings->ProfileOpened());
    EXPECT_TRUE(window->Settings->ProfileWritable());
    // The file: every stored key as it was, the probe, nothing of the table
    // written back.
    const IniDocument after = IniFile(Profile(name)).Load();
    // Values that were replaced in memory must also stay as they were in the file: Latitude is
    // still "95" and TrackWidth still "x" although the window runs with defaults for them. Loading
    // corrects the records, not the user's profile.
    for (const auto& [k, v] : before.Values("DATA")) EXPECT_EQ(after.Get("DATA", k), v) << k;
    // Start-up writes this key to find out whether the profile can be written. The read-only test
    // below expects it to be absent.
    EXPECT_EQ(after.Get("Test", "TempData"), "1");
    for (const std::string& k : missing) EXPECT_FALSE(after.Get("DATA", k).has_value()) << k;
    EXPECT_EQ(after.Get("DATA", "ContourSize"), "1");  // read through the writing reader
    EXPECT_TRUE(prompts.messages.empty()) << prompts.LastMessage();
  }
}

TEST_F(ChartSettingsTest, AReadOnlyProfileIsToldAndStillRead) {
  // The keys have to be stored while the file can still be written, so the mode is changed only
  // afterwards and before the window opens the profile.
  Write("Inshore", {{"NetLength", "66"}, {"LineScale", "4"}});
  ASSERT_EQ(::chmod(Profile("Inshore").c_str(), 0444), 0);
  Start(true);
  EXPECT_FALSE(window->Settings->ProfileWritable());
  EXPECT_EQ(prompts.messages,
            (std::vector<std::string>{"Unable to write to inifile. Please log on with Administrator or Power-User rights."}));
  EXPECT_EQ(window->FNetSettings.NetLength, 66);
  EXPECT_EQ(HalvorixRecord.LineScale, 4);
  EXPECT_FALSE(IniFile(Profile("Inshore")).Read("Test", "TempData").has_value());
}

TEST_F(ChartSettingsTest, AnUnreadableProfileGivesTheFixedValuesAndKeepsTheRunMode) {
  // A folder where the file should be: it cannot be opened at all.
  std::filesystem::create_directories(Profile("Inshore"));
  Start(true);
  EXPECT_FALSE(window->Settings->ProfileOpened());
  EXPECT_EQ(window->FNetSettings.NetLength, 80);
  EXPECT_EQ(window->FNetSettings.Sweep, 0);
  // These fixed values are a set of their own, not the defaults for missing keys: a readable
  // inshore profile without LineScale gives 1, as the loading test shows, while a profile that
  // cannot be opened gives 2.
  EXPECT_EQ(HalvorixRecord.LineScale, 2);
  EXPECT_EQ(HalvorixRecord.LineHeight, 50);
  EXPECT_EQ(HalvorixRecord.AutoColour, 1);
  EXPECT_EQ(HalvorixRecord.GhostCursor, 0);
  EXPECT_EQ(HalvorixRecord.LightAngle, 180);
  EXPECT_EQ(HalvorixRecord.DualMode, 1);  // still Inshore
  EXPECT_NEAR(window->FCentreLat, -41.215, 1e-9);
  // The failed open must not clear the way by replacing the folder with a fresh file.
  EXPECT_TRUE(std::filesystem::is_directory(Profile("Inshore")));
}

// ---- saving -----------------------------------------------------------------------------------

TEST_F(ChartSettingsTest, SaveSettingsRoundTripsWithPointsUnderACommaLocale) {
  Start(true);
  // The name is copied into a string because the pointer setlocale returns may be overwritten by
  // the next call, and it is needed again at the end.
  const std::string oldC = std::setlocale(LC_ALL, nullptr);
  // Norwegian writes a decimal comma, so a number formatted through the C library or through Qt's
  // default locale would be stored as "-41,12346" and not read back. The locale must be installed
  // on the machine, or the test stops here.
  ASSERT_NE(std::setlocale(LC_ALL, "nb_NO.utf8"), nullptr);
  QLocale::setDefault(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
  // Positions are stored with five decimals, rounded: -41.1234567 becomes "-41.12346", and
  // -5.000004 becomes "-5.00000" with its zeros kept.
  struct Case {
    double lat, lon;
    const char *latText, *lonText;
  };
  for (const Case c : {Case{-41.1234567, 174.5, "-41.12346", "174.50000"}, Case{60.54146, -5.000004, "60.54146",
                                                                              "-5.00000"}}) {
    window->FCentreLat = c.lat;
    window->FCentreLon = c.lon;
    window->FNetSettings.NetLength = 61;
    window->FNetSettings.Sweep = 33;
    window->FNetSettings.SensorPosition = 4 | 1;
    window->FNetSettings.NetOption = 5;
    window->FNetSettings.NetType = 2;
    window->FNetSettings.DisplayNetDepth = false;
    DepthUnit = 1;
    HalvorixRecord.LightAngle = 270;
    HalvorixRecord.LightAuto = 1;
    window->Settings->SaveSettings();
    EXPECT_EQ(Key("Inshore", "Latitude"), c.latText);
    EXPECT_EQ(Key("Inshore", "Longitude"), c.lonText);
    EXPECT_EQ(Key("Inshore", "Starsensor"), "1");
    EXPECT_EQ(Key("Inshore", "Portsensor"), "0");
    // Read back: the same record.
    window->FNetSettings = {};
    // Everything saved is wiped from memory first, so the values checked below can only have come
    // from the file.
    window->FCentreLat = window->FCentreLon = 0;
    DepthUnit = 0;
    HalvorixRecord.LightAngle = 0;
    HalvorixRecord.LightAuto = 0;
    // This call reads the net settings from the file as well. Choosing another profile in the box
    // leaves the net length alone, which the profile list test checks.
    window->Settings->LoadSettings(false);
    // The comparison is with the stored text and not with the value set before saving: rounding to
    // five decimals moves -41.1234567 by about 0.0000033, far more than the tolerance.
    EXPECT_NEAR(window->FCentreLat, StrToFloatDef(c.latText, 0), 1e-9);
    EXPECT_NEAR(window->FCentreLon, StrToFloatDef(c.lonText, 0), 1e-9);
    EXPECT_EQ(window->FNetSettings.NetLength, 61);
    EXPECT_EQ(window->FNetSettings.Sweep, 33);
    EXPECT_EQ(window->FNetSettings.SensorPosition, 4 | 1);
    EXPECT_EQ(window->FNetSettings.NetOption, 5);
    EXPECT_EQ(window->FNetSettings.NetType, 2);
    EXPECT_FALSE(window->FNetSettings.DisplayNetDepth);
    EXPECT_EQ(int(DepthUnit), 1);
    EXPECT_EQ(HalvorixRecord.LightAngle, 270);
    EXPECT_EQ(HalvorixRecord.LightAuto, 1);
  }
  // Both locales belong to the whole process and would change how later tests format their
  // numbers.
  QLocale::setDefault(QLocale::c());
  std::setlocale(LC_ALL, oldC.c_str());
}

TEST_F(ChartSettingsTest, LightDirectionTurnsByHalfACircle) {
  Start(true);
  struct Case {
    int angle;
    bool automatic;
    int stored;
  };
  // The stored angle is the given one plus 180, less 360 when the sum exceeds 360. So 180 gives
  // 360 and is not turned into 0, 181 gives 361 and thus 1, and 190 gives 370 and thus 10. The
  // automatic light makes no difference to the sum.
  for (const Case c : {Case{180, false, 360}, Case{181, false, 1}, Case{0, false, 180}, Case{190, true, 10}}) {
    HalvorixRecord.LightAuto = c.automatic;
    window->SetLightDirection(c.angle);
    EXPECT_EQ(HalvorixRecord.LightAngle, c.stored) << c.angle;
  }
}

TEST_F(ChartSettingsTest, MenuSettingsAreStoredAtOnceAndShown) {
  Start(true);
  window->ShowClose->FormShow();
  EXPECT_EQ(window->Settings->LakeText()->text().toStdString(), "Rough Sea Mode: Off");
  window->Settings->RoughSeasEntry()->trigger();
  // This setting is stored for all users, while the two dynamic ones below go into the current
  // profile. None of them waits for SaveSettings or the close.
  EXPECT_EQ(ReadAllUsersString("RoughSeas", "", false), "1");
  EXPECT_EQ(window->Settings->LakeText()->text().toStdString(), "Rough Sea Mode: On");
  // "Interface" 2: the night colours, so the bright green.
  EXPECT_EQ(window->Settings->LakeText()->palette().color(QPalette::WindowText), QColor(0, 255, 0));
  ASSERT_TRUE(window->Settings->DynamicDepthEntry()->isChecked());  // the default
  // The entry is ticked because the profile has no such key, so one trigger turns it off and must
  // leave an explicit "0" behind; an absent key would bring the default back at the next start.
  window->Settings->DynamicDepthEntry()->trigger();
  EXPECT_EQ(Key("Inshore", "DynamicDepth"), "0");
  EXPECT_EQ(HalvorixRecord.DynamicDepth, 0);
  window->Settings->DynamicRHEntry()->trigger();
  EXPECT_EQ(Key("Inshore", "DynamicRH"), "0");
  EXPECT_EQ(window->cbxSavedSettings->currentText().toStdString(), "Inshore");
  // The system information window: one, shown modeless, forgotten when closed.
  window->Settings->SystemInformationEntry()->trigger();
  QWidget* info = window->Settings->SysInfoWindow();
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->isVisible());
  window->Settings->SystemInformationEntry()->trigger();
  EXPECT_EQ(window->Settings->SysInfoWindow(), info);
  info->close();
  // The pointer is cleared only once events have run after the close, so it is waited for and not
  // tested directly.
  EXPECT_TRUE(Until([&] { return window->Settings->SysInfoWindow() == nullptr; }, 5));
  // Pictures go to the folder named in this environment variable, or to the test's data folder
  // when it is not set. Nothing checks whether the save worked, so a missing folder does not fail
  // the test.
  const char* dir = std::getenv("HX_TEST_SHOTS");
  GrabChartWindow(*window).save(QString::fromStdString(std::string(dir ? dir : data.c_str()) + "/chart_status.png"));
}

// The system information window reads the chart's own ship record, database
// and camera mode: the fix the logger published, a cell table the logging
// service made after the chart connected, the camera mode in force.
TEST_F(ChartSettingsTest, SystemInformationShowsTheChartsShipRecordDatabaseAndCameraMode) {
  // The fix is published before the window exists, so the ship record already holds a position
  // when the chart opens it.
  Fix(kLat, kLon, 12.5);
  Start(true);
  window->Settings->SetCamRes(3);
  int inshoreTables = 0;
  {
    // The second connection stands in for the logging service. The window is connected already, so
    // a table list kept from its own connect would lack the new table and give a count too low.
    fb::Attachment service;
    service.SetPath(ConfigRecord.DefaultDB);
    ASSERT_TRUE(service.Connect());
    fb::Transaction t(service);
    fb::Result r = t.Execute("create table BATHI0001 (PCODE bigint not null primary key, DEPTH integer)");
    ASSERT_TRUE(r) << r.error;
    // The new table can be seen by other connections only after the commit, so the commit comes
    // before the names are listed.
    ASSERT_TRUE(t.Commit());
    std::vector<std::string> names;
    ASSERT_TRUE(service.UserTables(names));
    // Counts the names that begin with BATHI: rfind with position 0 can match at the start only.
    // The expected number is taken from the database, because the chart may have made such tables
    // itself.
    for (const std::string& n : names) inshoreTables += n.rfind("BATHI", 0) == 0 ? 1 : 0;
  }
  ASSERT_GE(inshoreTables, 1);
  window->Settings->SystemInformationEntry()->trigger();
  auto* info = dynamic_cast<TdlgSysInfo*>(window->Settings->SysInfoWindow());
  ASSERT_NE(info, nullptr);
  info->btnRefreshClick();
  struct Fact {
    const char* page;
    QString shown;
    std::string expected;
  };
  // The texts are copied here, so this array has to be built after the refresh. The line break
  // after the table count is part of the expected text; without it a count of 1 would also match
  // 10 or 12.
  const Fact facts[] = {
      {"Shared Memory", info->mmoVardeLog->toPlainText(), "  Last Location: 37.815 -122.443"},
      {"Database", info->mmoLastErr->toPlainText(), "Inshore tables:" + std::to_string(inshoreTables) + "\n"},
      {"System", info->lblCameraMode->text(), "Low"},
  };
  for (const Fact& f : facts) {
    SCOPED_TRACE(f.page);
    EXPECT_NE(f.shown.toStdString().find(f.expected), std::string::npos) << f.shown.toStdString();
  }
  EXPECT_FALSE(info->mmoVardeLog->toPlainText().contains("Unable to get wakrel shared memory"));
  info->close();
  EXPECT_TRUE(Until([&] { return window->Settings->SysInfoWindow() == nullptr; }, 5));
}

// ---- profiles ---------------------------------------------------------------------------------

TEST_F(ChartSettingsTest, ProfilesAreListedCreatedAndDeletedByPlainNamesOnly) {
  Start(true);
  std::vector<std::string> items;
  // Opens the box's list anew each time, so files added or removed since the last call show up.
  // The result is returned as a copy and earlier lists are not changed by later calls.
  auto list = [&] {
    window->Settings->cbxSavedSettingsDropDown();
    items.clear();
    for (int i = 0; i < window->cbxSavedSettings->count(); ++i)
      items.push_back(window->cbxSavedSettings->itemText(i).toStdString());
    return items;
  };
  const std::string profiles = ResolveCase(data + "/profiles");
  // Only files, any case of the extension, no subfolders.
  std::filesystem::create_directories(profiles + "/sub.profile");
  std::ofstream(profiles + "/beta.PROFILE") << "[DATA]\nNetLength=44\n";
  std::ofstream(profiles + "/notes.txt") << "x";
  // The order ignores case: by plain byte values "Inshore" would come before "beta". The folder
  // named sub.profile is not listed although its name fits.
  EXPECT_EQ(list(), (std::vector<std::string>{"beta", "Inshore"}));

  // Names that are no plain file names are refused and nothing is written.
  auto entries = [&] {
    // The walk covers the whole data folder and not just the profiles, since a name such as
    // "../evil" would put its file one level up. The result is sorted because a directory walk has
    // no fixed order, and two lists of the same files could otherwise differ.
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(ConfigRecord.DataPath))
      all.push_back(e.path().string());
    std::sort(all.begin(), all.end());
    return all;
  };
  const auto filesBefore = entries();
  for (const char* bad : {"../evil", "a/b", "..", "   ", "x\\y", "tab\tname"}) {
    SCOPED_TRACE(bad);
    prompts.messages.clear();
    // Stands in for the user: it fills in the name and accepts without opening the dialog. The
    // refusal therefore has to come from the code that takes the name, not from the input window.
    RunTextInput = [bad](TTxtInpFrm& f) {
      f.InfoEdit->setText(QString::fromUtf8(bad));
      return int(QDialog::Accepted);
    };
    window->Settings->CreateNewProfile1Click();
    EXPECT_EQ(prompts.messages, (std::vector<std::string>{"Invalid profile name"}));
    EXPECT_EQ(HalvorixRecord.ProfileName, "Inshore");
  }
  EXPECT_EQ(entries(), filesBefore);
  EXPECT_FALSE(std::filesystem::exists(data + "/evil.profile"));

  // A new profile: a copy of the current one, listed once, the last profile.
  WriteUserSetting("NetLength", "i", int64_t{77});
  // The blanks around the name are dropped, so the profile is called "Trawl". The 77 written just
  // before is in the current profile's file, and finding it in the new file proves the copy.
  RunTextInput = [](TTxtInpFrm& f) {
    f.InfoEdit->setText("  Trawl ");
    return int(QDialog::Accepted);
  };
  window->Settings->CreateNewProfile1Click();
  EXPECT_EQ(HalvorixRecord.ProfileName, "Trawl");
  EXPECT_EQ(Key("Trawl", "NetLength"), "77");
  EXPECT_EQ(ReadAllUsersString("LastProfileIS", "", false), "Trawl");
  window->Settings->CreateNewProfile1Click();  // the same name again: no second entry
  // findText gives the first match. When that is also the last entry, there can be no second
  // "Trawl" after it.
  EXPECT_EQ(window->cbxSavedSettings->findText("Trawl"), window->cbxSavedSettings->count() - 1);
  EXPECT_EQ(list(), (std::vector<std::string>{"beta", "Inshore", "Trawl"}));

  // Choosing a listed profile loads it.
  window->cbxSavedSettings->setCurrentIndex(0);
  // The index only selects the entry; the test calls the handler itself. Entry 0 is "beta" because
  // of the sorted list above.
  window->Settings->cbxSavedSettingsChange();
  EXPECT_EQ(HalvorixRecord.ProfileName, "beta");
  // Neither beta's 44 nor the 77 stored above may appear: the net in the water does not change
  // because another profile is chosen.
  EXPECT_EQ(window->FNetSettings.NetLength, 40);  // net lengths stay on a switch (not beta's 44)
  // A typed path is refused and the current profile stays.
  prompts.messages.clear();
  window->cbxSavedSettings->setEditText("../../AllUsers");
  window->Settings->cbxSavedSettingsChange();
  EXPECT_EQ(prompts.messages, (std::vector<std::string>{"Invalid profile name"}));
  EXPECT_EQ(HalvorixRecord.ProfileName, "beta");
  EXPECT_EQ(window->cbxSavedSettings->currentText().toStdString(), "beta");

  // System profiles are kept whatever their case; a listed one goes.
  for (const char* sys : {"Inshore", "DEEPSEA", "inshore"}) {
    // The names are compared without regard to case, and the deep-sea profile is protected in the
    // inshore mode too, even though no such file is needed for the refusal.
    prompts.messages.clear();
    window->cbxSavedSettings->setEditText(sys);
    window->Settings->mnuDeletecurrentprofileClick();
    EXPECT_EQ(prompts.messages, (std::vector<std::string>{"Can not delete a system profile"})) << sys;
  }
  EXPECT_TRUE(FileExistsCI(Profile("Inshore")));
  window->cbxSavedSettings->setEditText("Trawl");
  // The delete goes by the text in the box and not by the profile in use: "Trawl" goes while
  // "beta" stays the current profile. The box then returns to its first entry.
  window->Settings->mnuDeletecurrentprofileClick();
  EXPECT_FALSE(FileExistsCI(Profile("Trawl")));
  EXPECT_EQ(window->cbxSavedSettings->currentIndex(), 0);
  EXPECT_EQ(HalvorixRecord.ProfileName, "beta");
  // A name that is not listed deletes nothing.
  window->cbxSavedSettings->setEditText("notes.txt");
  // The file with exactly this name exists in the folder, so a delete that took the text as a file
  // name would remove it.
  window->Settings->mnuDeletecurrentprofileClick();
  EXPECT_TRUE(std::filesystem::exists(profiles + "/notes.txt"));

  // An empty folder lists "Untitled".
  for (const std::string& n : ListProfileNames(profiles)) DeleteFileCI(Profile(n));
  // Only the listed files were deleted. The folder sub.profile and notes.txt are still there and
  // do not count as profiles.
  EXPECT_EQ(list(), (std::vector<std::string>{"Untitled"}));
}

// The profile in use at close is the one the next start opens: a new
// profile at night, then back to the system profile by the box, then the
// close and a new start.
TEST_F(ChartSettingsTest, TheNextStartOpensTheProfileChosenLast) {
  Start(true);
  window->ShowClose->FormShow();
  QCoreApplication::processEvents();
  RunTextInput = [](TTxtInpFrm& f) {
    f.InfoEdit->setText("NightTrawl");
    return int(QDialog::Accepted);
  };
  window->Settings->CreateNewProfile1Click();
  ASSERT_EQ(HalvorixRecord.ProfileName, "NightTrawl");
  // The night choice goes into the profile in use at that moment, "NightTrawl". The checks further
  // down make sure that it neither follows the user back to "Inshore" nor gets lost.
  window->Palettes->btnMoonClick();
  EXPECT_EQ(Key("NightTrawl", "Pal-DayTime"), "0");
  // Back to "Inshore" through the box's list.
  window->Settings->cbxSavedSettingsDropDown();
  // Looked up by name, since its place in the list depends on which other profiles exist and how
  // they sort.
  const int inshore = window->cbxSavedSettings->findText("Inshore");
  ASSERT_GE(inshore, 0);
  window->cbxSavedSettings->setCurrentIndex(inshore);
  window->Settings->cbxSavedSettingsChange();
  EXPECT_EQ(HalvorixRecord.ProfileName, "Inshore");
  EXPECT_TRUE(window->Palettes->SunButton()->isChecked());
  window->close();
  window.reset();
  EXPECT_EQ(ReadAllUsersString("LastProfileIS", "", false), "Inshore");

  // The next start, as start-up reads the records.
  dm.reset();
  // Start is not used for this second opening because it sets the run mode itself. Here the
  // records are emptied and then filled from what the first session stored, so the profile name
  // can only come from the files.
  ResetRecords();
  InitialiseRecords(install + "/");
  SetGridSize(512);
  ConfigRecord.DefaultDB = data + "/bathymetry.fdb";
  HalvorixRecord.TextureUnits = 4;
  HalvorixRecord.SharePlotter = 0;
  // The run mode is settled before the profile name is read, as the last profile was stored under
  // a key of its own for the inshore mode.
  InitRunMode();
  ReadProfileName();
  EXPECT_EQ(HalvorixRecord.ProfileName, "Inshore");
  Create();
  EXPECT_EQ(window->cbxSavedSettings->currentText().toStdString(), "Inshore");
  EXPECT_TRUE(window->Palettes->SunButton()->isChecked()) << "Inshore is a day profile";
  EXPECT_EQ(Key("NightTrawl", "Pal-DayTime"), "0");
}

// ---- the setup dialog -------------------------------------------------------------------------

TEST_F(ChartSettingsTest, ARunModeChangeStopsTheServiceAsksForARestartAndClosesSaving) {
  Start(true);
  ServiceEntry e;
  e.Name = "VardeSvc3D";
  e.Program = hx::testing::TestProgram("hxtestservice");
  e.Arguments = {"--name=VardeSvc3D"};
  ASSERT_TRUE(InstallService(e));
  // The service has to be running beforehand, in state 4, or the state 1 expected after the dialog
  // would prove nothing.
  ASSERT_EQ(StartServiceByName("VardeSvc3D", 50, 100), 4);
  window->Supervision->SetServicePolls(50, 100);
  window->ShowClose->FormShow();
  window->FNetSettings.NetLength = 91;
  // Replaces the modal run of the dialog: the window is shown, the choice is made and OK is called
  // directly, so no nested event loop waits for a user. The cast holds because the setup dialog is
  // the one run by the call that follows.
  window->Ctx.Dialogs.Run = [](QDialog& d) {
    auto& dlg = static_cast<TdlgHalvorixOptions&>(d);
    dlg.show();
    dlg.rbnDeepSea->setChecked(true);
    dlg.btnOkClick();
    return dlg.result();
  };
  window->Settings->actHalvorixOptionsExecute();
  EXPECT_EQ(ReadAllUsersInt("DualMode", -1, false), 0);
  EXPECT_EQ(GetServiceState("VardeSvc3D"), 1);
  EXPECT_TRUE(std::filesystem::exists(RestartRequestFileName()));
  EXPECT_EQ(prompts.LastMessage(),
            "Application needs to restart to begin in Deepsea mode. Application will close following this message.");
  EXPECT_TRUE(window->Settings->RunModeRestart());
  // The close does not have to be finished when the setup call returns, so events are pumped until
  // it is.
  ASSERT_TRUE(Until([&] { return window->ShowClose->CloseDone(); }, 5));
  EXPECT_FALSE(window->isVisible());
  // The 91 was only in memory before the dialog. It is saved under "Inshore", the profile of the
  // session that ends, although the stored run mode is deep sea by now.
  EXPECT_EQ(Key("Inshore", "NetLength"), "91");  // saved by the close
}

// What the setup dialog changes reaches the 2D map's seabed layer, the
// re-grid step, the net in use and the follow camera.
TEST_F(ChartSettingsTest, SetupOkRendersTheMapLayerRegridsReappliesTheNetAndPlacesTheFollowCamera) {
  Start(true);
  window->resize(1100, 800);
  window->ShowClose->FormShow();
  // Twelve fixes in a line to the north, with depths from 21 to 32, each followed by a pass and
  // the queued events, so that the raster has been built before its heights are replaced below.
  for (int i = 1; i <= 12; ++i) {
    Fix(North(kLat, i * 2), kLon, 20 + i);
    Pass();
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(window->FHeightSource->LoaderState, 2);
  // A seabed 28 m down over the whole raster, as a finished survey gives.
  {
    TKVTBitmapHDS& hs = *window->FHeightSource;
    {
      // The write lock covers the heights, their limits and the normals, so no other thread that
      // takes the lock sees a half-changed raster. It is released at the end of this block, and
      // the calls after it run without it.
      TWriteGuard g(hs.Lock);
      const int n = hs.GridSize();
      for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y) hs.Heights(x, y) = int16_t(-28 * HalvorixRecord.HeightScale);
      // Heights are negative downwards and multiplied by HeightScale. The cells were written
      // directly, so the lowest and highest value have to be set by hand to agree with them.
      hs.MinHeight = hs.MaxHeight = int16_t(-28 * HalvorixRecord.HeightScale);
      hs.MakeNormal();
    }
    hs.MarkDirty();
    window->TerrainDisplay->HeightChangedHandler();
    // update only asks for a repaint; the events that follow carry it out.
    for (int i = 0; i < 3; ++i) {
      window->GLSceneViewer1->update();
      QCoreApplication::processEvents();
    }
  }
  window->ViewModes->SplitButton()->click();  // the map docked beside the view
  ASSERT_NE(window->ViewModes->MapWindow(), nullptr);
  ASSERT_TRUE(window->ViewModes->MapWindow()->Docked);
  // The net deployed through its dialog.
  window->BoatNet->btnNetOutClick();
  ASSERT_NE(window->NetFrm, nullptr);
  TNetFrm& net = *window->NetFrm;
  net.cbxNetOpt->setCurrentIndex(0);
  net.cbxNettype->setCurrentIndex(1);
  net.WireEdit->SetSciIntegerValue(150);
  net.SweepEdit->SetSciIntegerValue(50);
  net.NetLength->SetSciIntegerValue(60);
  net.edtOpening->SetSciIntegerValue(12);
  net.edtSpread->SetSciIntegerValue(40);
  // Only the apply takes the values into use. The opening of 12 is the one looked for in the ship
  // record after the setup dialog.
  net.applyBtnClick();
  ASSERT_TRUE(window->FNetInUse);
  window->Cameras->SelectCamera(1);
  ASSERT_EQ(window->Ctx.CurrentCamera(), window->FishingCamera);

  // Before: no seabed classes, normal re-gridding; the record's net opening
  // cleared by the logger; the follow camera somewhere else.
  ASSERT_EQ(HalvorixRecord.EnableRH, 0);
  ASSERT_FALSE(window->Palettes->SeabedButton()->isEnabled());
  EXPECT_FALSE(window->actRHEditor->isEnabled());
  EXPECT_EQ(window->actRHEditor->text().toStdString(), "RH Palette Editor");
  // An empty picture is put in first, so the layer found after the dialog must have been drawn by
  // it.
  window->TerrainDisplay->SetRHLayer(QImage());
  const double span = window->FHeightSource->BuildEast - window->FHeightSource->BuildWest;
  ASSERT_GT(span, 0);
  // The normal step is a 32nd of the terrain's width from west to east, and "Large" gives a 16th.
  // With a width of 3200, for example, the step would go from 100 to 200.
  EXPECT_FLOAT_EQ(HalvorixRecord.RegridStep, float(span / 32));
  // The opening in the record is cleared so that the 12 read later can only come from the net
  // being applied again. The camera cube is moved far off for the same reason: a cube left alone
  // would still be at 900.
  ASSERT_TRUE(writer.SetFloatChannel(chNetOpening, 0));
  window->FishCameraCube->setPosition(0, 900, 0);
  const float boatBefore = window->BoatCube->position().y();

  window->Ctx.Dialogs.Run = [](QDialog& d) {
    auto& dlg = static_cast<TdlgHalvorixOptions&>(d);
    dlg.show();
    dlg.chkRHEnabled->setChecked(true);
    dlg.cbxRegrid->setCurrentIndex(2);  // "Large"
    dlg.radControlDistance->setChecked(true);
    dlg.radSeaLevelClick();
    // The slider's value is not the height itself, so the height is converted before it is set.
    // What counts is the result: BoatHeight gives 6 after the OK.
    dlg.tbBoatHeight->setValue(TdlgHalvorixOptions::BoatHeightForPosition(6));  // 6 m over the seabed
    dlg.btnOkClick();
    return dlg.result();
  };
  // Runs the whole chain in one call: the dialog's OK stores the choices, and the layer, the step,
  // the net and the camera are brought up to date before it returns. No events are pumped before
  // the checks.
  window->Settings->actHalvorixOptionsExecute();
  ASSERT_EQ(window->BoatHeight(), 6);

  // The seabed layer was drawn for the map, which shows it.
  EXPECT_EQ(HalvorixRecord.EnableRH, 1);
  EXPECT_TRUE(window->Palettes->SeabedButton()->isEnabled());
  EXPECT_TRUE(window->actRHEditor->isEnabled());
  ASSERT_FALSE(window->TerrainDisplay->RHLayer().isNull());
  EXPECT_EQ(window->TerrainDisplay->RHLayer().width(), window->FHeightSource->GridSize());
  EXPECT_EQ(window->ViewModes->MapWindow()->lbl2->text().toStdString(), "R/H Palette");
  EXPECT_EQ(window->ViewModes->MapWindow()->Image1->pixmap().size(), window->TerrainDisplay->RHLayer().size());
  // "Large" is a sixteenth of the terrain.
  EXPECT_FLOAT_EQ(HalvorixRecord.RegridStep, float(span / 16));
  // The net was applied again: the record has its opening and trawl type.
  TNetSensorData sensor;
  float average = 0;
  bool b4 = false, b5 = false;
  TShipData reader;
  ASSERT_TRUE(reader.ReadNetData(sensor, average, false, b4, b5));
  EXPECT_FLOAT_EQ(sensor.NetOpening, 12);
  // The boat stands off the seabed now, and the follow camera's cube sits
  // half way between it and the net.
  const QVector3D boat = window->BoatCube->position(), netAt = window->NetCube->position();
  // The boat has to have moved, or the cube could lie half way by way of the old height.
  EXPECT_NE(boat.y(), boatBefore);
  const QVector3D cube = window->FishCameraCube->position();
  EXPECT_NEAR(cube.x(), (boat.x() + netAt.x()) / 2, 1e-3);
  EXPECT_NEAR(cube.y(), (boat.y() + netAt.y()) / 2, 1e-3);
  EXPECT_NEAR(cube.z(), (boat.z() + netAt.z()) / 2, 1e-3);

  // Without the net the camera follows the boat alone, at its new height.
  window->SetNetInUse(false);
  ASSERT_FALSE(window->FNetInUse);
  window->FishCameraCube->setPosition(0, 900, 0);
  // Only the height is changed this time, from 6 to 15, so the boat must rise while the other
  // choices stay as the first dialog left them.
  window->Ctx.Dialogs.Run = [](QDialog& d) {
    auto& dlg = static_cast<TdlgHalvorixOptions&>(d);
    dlg.show();
    dlg.tbBoatHeight->setValue(TdlgHalvorixOptions::BoatHeightForPosition(15));
    dlg.btnOkClick();
    return dlg.result();
  };
  window->Settings->actHalvorixOptionsExecute();
  ASSERT_EQ(window->BoatHeight(), 15);
  const QVector3D raised = window->BoatCube->position(), parked = window->NetCube->position();
  EXPECT_GT(raised.y(), boat.y());
  // Without a net in use only the height follows the boat alone. East and north the cube still
  // lies half way between the boat and the place where the net's cube is parked.
  EXPECT_NEAR(window->FishCameraCube->position().x(), (raised.x() + parked.x()) / 2, 1e-3);
  EXPECT_NEAR(window->FishCameraCube->position().y(), raised.y(), 1e-3);
  EXPECT_NEAR(window->FishCameraCube->position().z(), (raised.z() + parked.z()) / 2, 1e-3);
}

// ---- show and close ---------------------------------------------------------------------------

// The show takes the plotter's look, makes the plotter settings window, and
// takes the marks lock, the model depth tick and the wire frame from the
// settings.
TEST_F(ChartSettingsTest, ShowSetsThePlotterButtonTheMarksLockTheDepthTickAndTheWireFrame) {
  struct Case {
    bool stored;  // "MarkLock" and "DisplayDepthData" stored as ticked; wire frame asked
    int kind;     // the installed plotter
    int image;
    const char* caption;
  };
  // The stored flag and the plotter kind change together, so two passes cover both states of each
  // tick and both looks of the button.
  const Case cases[] = {{false, 0, 18, "Ondrix Setup..."}, {true, 1, 11, "Plotter Setup..."}};
  RunMode(true);
  Database();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The keys and the wire frame flag are set before Create, while the plotter kind is set after
    // it: the button and the menu text are taken from the kind only when the window is shown.
    Write("Inshore", {{"MarkLock", c.stored ? "1" : "0"}, {"DisplayDepthData", c.stored ? "1" : "0"},
                       {"DisplayWireData", c.stored ? "1" : "0"}});
    ConfigRecord.WireFrame = c.stored ? 1 : 0;
    Create();
    window->Plotter->MouseOverView = [] { return false; };
    HalvorixRecord.PlotterKind = uint8_t(c.kind);
    EXPECT_EQ(window->ShowClose->PlotterSettingsWindow(), nullptr);
    window->resize(1100, 800);
    window->ShowClose->FormShow();
    QCoreApplication::processEvents();
    // The plotter button and menu.
    ASSERT_NE(window->ShowClose->PlotterButton(), nullptr);
    EXPECT_TRUE(window->ShowClose->PlotterButton()->isVisible());
    EXPECT_EQ(window->ShowClose->PlotterButton()->toolTip().toStdString(), "Goto Plotter");
    EXPECT_EQ(window->ShowClose->PlotterButton()->text().toStdString(), "Goto Plotter");
    EXPECT_EQ(window->ShowClose->PlotterButton()->property("ImageIndex").toInt(), c.image);
    const QImage icon = window->ShowClose->PlotterButton()->icon().pixmap(24, 24).toImage();
    // Both pictures are brought to the same pixel format first, because images in different
    // formats can compare as unequal although they look alike.
    EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32), TShowCloseArea::PlotterButtonImage(c.image).convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(window->ShowClose->PlotterSetupEntry()->text().toStdString(), c.caption);
    // The plotter settings window: made, not shown, and the one the menu opens.
    ASSERT_NE(window->ShowClose->PlotterSettingsWindow(), nullptr);
    EXPECT_FALSE(window->ShowClose->PlotterSettingsWindow()->isVisible());
    EXPECT_EQ(window->ShowClose->PlotterSettingsWindow()->windowTitle().toStdString(), "Quillmar Pro");
    QDialog* opened = nullptr;
    QTimer closer;
    // The menu entry opens a modal dialog and does not return until that is closed. The timer
    // fires inside the dialog's own event loop, notes which window is open and rejects it. It
    // repeats, so a dialog that takes longer than 50 ms to appear is caught on a later tick.
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        opened = d;
        d->reject();
      }
    });
    closer.start(50);
    window->ShowClose->PlotterSetupEntry()->trigger();
    // Stopped at once, or it would reject the next modal window as well.
    closer.stop();
    EXPECT_EQ(opened, window->ShowClose->PlotterSettingsWindow());
    // The marks lock reaches the window and its panel.
    EXPECT_EQ(window->Input->MarksPanelLocked(), c.stored);
    TdlgTBMarks* panel = window->Marks->MarksPanel();
    EXPECT_EQ(panel->MarkLocked(), c.stored);
    // The lock works the opposite way on the two controls: a locked panel has its depth slider
    // disabled and its text set to read-only.
    EXPECT_EQ(panel->sldMarkDepth->isEnabled(), !c.stored);
    EXPECT_EQ(panel->mmoMark->isReadOnly(), c.stored);
    // The model depth text.
    EXPECT_EQ(window->TerrainDisplay->DisplayDepthItem()->isChecked(), c.stored);
    EXPECT_EQ(window->TerrainDisplay->BoatDepthText()->visible, c.stored);
    EXPECT_EQ(window->BoatNet->DisplayWireoutItem()->isChecked(), c.stored);
    EXPECT_FALSE(window->BoatNet->WireOutLabel()->isVisible());  // until a net is out
    // The wire frame.
    EXPECT_EQ(window->TerrainDisplay->WireFrameItem()->isChecked(), c.stored);
    // The wire frame is a property of the shared "shader" material: its polygons are filled
    // exactly when the wire frame is off.
    EXPECT_EQ(window->GLMaterialLibrary1->find("shader")->material.polygonMode == sg::PolygonMode::Fill, !c.stored);
    {
      const char* dir = std::getenv("HX_TEST_SHOTS");
      window->Settings->StatusRow()->grab().save(QString::fromStdString(std::string(dir ? dir : data.c_str())) +
                                        QString("/chart_status_row_kind%1.png").arg(c.kind));
    }
    if (c.kind == 1) {
      for (int i = 0; i < 3; ++i) {
        window->GLSceneViewer1->update();
        QCoreApplication::processEvents();
      }
      const char* dir = std::getenv("HX_TEST_SHOTS");
      const QString base = QString::fromStdString(std::string(dir ? dir : data.c_str()));
      GrabChartWindow(*window).save(base + "/chart_show_plotter_button.png");

    }
    // The window goes before the data module it works with, and both go before the next pass
    // writes the profile that a new window will read.
    window.reset();
    dm.reset();
  }
  // The last pass leaves the flag at 1 in a record that outlives the window, so it is put back
  // here.
  ConfigRecord.WireFrame = 0;
}

// On a window 800 pixels wide or less the status texts and the model depth
// text take the small font; the view's other texts keep theirs.
TEST_F(ChartSettingsTest, ShowUsesTheSmallFontOnANarrowWindow) {
  RunMode(true);
  Database();
  // 800 is the limit itself and still counts as narrow; 1100 is clearly above it.
  for (const int width : {800, 1100}) {
    SCOPED_TRACE(width);
    // No placement saved by the window before: the show keeps the size asked.
    std::filesystem::remove(ConfigRecord.DataPath + "/" + TShowCloseArea::PlacementFileName());
    Create();
    window->Plotter->MouseOverView = [] { return false; };
    window->resize(width, 700);
    // Measured before the show, which is where the font is changed, so the same text serves as its
    // own reference.
    const int normal = window->txtDepth->font->charHeight();
    window->ShowClose->FormShow();
    QCoreApplication::processEvents();
    // The real width is used, as the window system may not grant the one asked for. The check
    // after it stops the pass if that moved the window across the limit.
    const bool narrow = window->width() <= 800;
    ASSERT_EQ(narrow, width == 800) << window->width();
    for (QLabel* t : {window->Input->MouseReadout(), window->TerrainDisplay->ModeLabel(), window->Settings->LakeText()})
      EXPECT_EQ(t->font().pixelSize() == 10, narrow) << t->objectName().toStdString();
    EXPECT_EQ(window->txtDepth->font->charHeight() < normal, narrow);
    EXPECT_EQ(window->hudInfo->font->charHeight(), normal);
    window.reset();
    dm.reset();
  }
}

TEST_F(ChartSettingsTest, ShowCutsThePlacementToTheScreenAndCloseSavesTracksPlotterAndCamera) {
  Start(true);
  // A placement bigger than any screen, under the older file name's case.
  {
    // Written before the show, which is when the placement is read. Both sides are far larger than
    // a usual screen, so the size has to be cut.
    IniFile f(data + "/App3Dforms.ini");
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
             {"PlaceShowCmd", "1"}, {"PlaceNormPosL", "0"}, {"PlaceNormPosT", "0"}, {"PlaceNormPosR", "5000"},
             {"PlaceNormPosB", "4000"}})
      f.Write("View3Dfrm", k, v);
  }
  EXPECT_EQ(TShowCloseArea::PlacementFileName(), "App3Dforms.ini");
  window->ShowClose->FormShow();
  QCoreApplication::processEvents();
  const QRect area = window->screen()->availableGeometry();
  EXPECT_LE(window->width(), area.width());
  EXPECT_LE(window->height(), area.height());
  // The test needs a screen wider than 1000 pixels. A width above that shows the stored placement
  // was used and not just ignored.
  EXPECT_GT(window->width(), 1000);  // the stored size was taken, then cut
  const std::string boot = [&] {
    std::ifstream in(ResolveCase(data + "/bootlog.txt"));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  // Only the presence of each line is checked, not their order.
  for (const char* line : {"Mainform show begin", "Mainform show check processes", "------Check for form placement file",
                           "form placement found", "gConfig.Screensize = 0", "Mainform show end"})
    EXPECT_NE(boot.find(line), std::string::npos) << line;

  // The plotter block holds a net position that the close clears.
  TShipData plotter;
  ASSERT_TRUE(plotter.CreatePlotterData());
  TPlotterData* block = nullptr;
  ASSERT_TRUE(plotter.GetPlotterData(block));
  // A pattern that is not zero in every byte makes each write by the close visible.
  std::memset(block->Bytes, 0xAB, sizeof block->Bytes);

  // Both tracks recording.
  window->Tracks->SetTrackCycleMs(5);
  // The net is marked as in use without its dialog. The ticks on the two actions are set
  // separately because setChecked does not trigger an action; the tracking is started by the
  // SetTracking calls.
  window->FNetInUse = true;
  window->Tracks->SetTracking(4);
  window->Tracks->TrackBoatAction()->setChecked(true);
  window->Tracks->SetTracking(14);
  window->Tracks->TrackNetAction()->setChecked(true);
  Record(3);
  // Record waits for the boat line only, so the net line gets a wait of its own. Without points in
  // both, the close could not be expected to ask both questions.
  ASSERT_TRUE(Until([&] { return window->Tracks->NetTrackLine() && window->Tracks->NetTrackLine()->nodes.size() >= 2; }));
  {
    const char* dir = std::getenv("HX_TEST_SHOTS");
    GrabChartWindow(*window).save(QString::fromStdString(std::string(dir ? dir : data.c_str()) + "/chart_before_close.png"));
  }

  // The navigation program, as the installation names its window.
  std::vector<uint32_t> navMessages;
  MessageWindow nav("TApplication", "Navigator", [&](uint32_t msg, int64_t, int64_t) {
    navMessages.push_back(msg);
    return int64_t{0};
  });
  // The window must be open before the close, which looks for it by its names to send the message.
  ASSERT_TRUE(nav.Open());

  prompts.questions.clear();
  // One answer for each of the two questions, in the order they are asked: the net track first,
  // then the boat track.
  prompts.answers = {true, true};
  window->close();
  EXPECT_TRUE(Until([&] { return !navMessages.empty(); }, 5));
  EXPECT_EQ(navMessages, (std::vector<uint32_t>{18}));  // quit
  EXPECT_EQ(prompts.questions, (std::vector<std::string>{"Do you wish to save your net track line?",
                                                          "Do you wish to save your boat track line?"}));
  EXPECT_FALSE(window->ShowClose->TrackCloseTimedOut());
  EXPECT_EQ(window->Tracks->TrackRecorder(), nullptr);
  EXPECT_EQ(TrackRows(101), 1);
  EXPECT_EQ(TrackRows(102), 1);
  // Exactly the 16 bytes from 65 to 80 are cleared. The bytes on either side must still hold the
  // pattern, so a close that wiped the whole block would fail here.
  for (int i = 0; i < 211; ++i) EXPECT_EQ(block->Bytes[i], (i >= 65 && i < 81) ? 0 : 0xAB) << i;
  EXPECT_TRUE(FileExistsCI(data + "/lastcamera.txt"));
  EXPECT_TRUE(Key("Inshore", "NetLength").has_value());
  EXPECT_TRUE(Key("Inshore", "Pal-DLow").has_value());
  // The placement goes back into the file it came from.
  window.reset();
  // The file was found under its older spelling and must be written there again. A second file
  // with the other spelling would leave two placements, and which one is read next would be open.
  EXPECT_FALSE(std::filesystem::exists(data + "/App3DForms.ini"));
  EXPECT_TRUE(IniFile(data + "/App3Dforms.ini").Read("View3Dfrm", "PlaceNormPosR").has_value());
}

}  // namespace
