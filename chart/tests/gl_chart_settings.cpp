// The chart window's profile settings, profiles, the setup dialog's run-mode
// change and the close, on the real window with a real database, real
// profile files and a real ship record.
#include <QAction>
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

#include "chart/SettingsTable.h"
#include "chart/tests/ChartWindowFixture.h"
#include "chart/DepthLegend.h"
#include "foundation/Format.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Service.h"
#include "foundation/UnitConversion.h"
#include "mapedit/HalvorixOptions.h"
#include "mapedit/TextInput.h"
#include "platform/CaseFs.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "platform/Processes.h"
#include "platform/ServiceManager.h"
#include "platform/testsupport/TestPrograms.h"
#include "scene/TrackLines.h"
#include "scenegraph/Shapes.h"
#include "store/FbClient.h"

namespace {

class ChartSettingsTest : public ChartWindowTest {
 protected:
  void TearDown() override {
    RunTextInput = [](TTxtInpFrm& f) { return f.exec(); };
    for (const auto& name : ListServices()) {
      try {
        if (auto st = ReadServiceStatus(name); st && st->Pid > 0 && ProcessIsAlive(st->Pid, st->StartTicks))
          ::kill(st->Pid, SIGKILL);
      } catch (...) {
      }
    }
    ChartWindowTest::TearDown();
  }
  // The folder start-up made, in its spelling.
  std::string Profile(const std::string& name) const { return ResolveCase(data + "/profiles/" + name + ".profile"); }
  void Write(const std::string& profile, const std::vector<std::pair<std::string, std::string>>& keys) {
    IniFile f(Profile(profile));
    for (const auto& [k, v] : keys) f.Write("DATA", k, v);
  }
  std::optional<std::string> Key(const std::string& profile, const std::string& key) {
    return IniFile(Profile(profile)).Read("DATA", key);
  }
  void Start(bool inshore) {
    RunMode(inshore);
    Database();
    Create();
    window->MouseOverView = [] { return false; };
  }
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
    for (int i = 0; i < 40 && (!window->BoatTrackLine || int(window->BoatTrackLine->nodes.size()) < n); ++i) {
      north_ += 60.0 / 111194.93;
      Fix(kLat + north_, kLon, 12.5);
      if (window->FTrackLines) {
        scene::TTrackInputs in = window->FTrackLines->Inputs();
        in.NetInUse = true;
        in.NetLatitude = kLat + north_ - 0.0009;
        in.NetLongitude = kLon;
        in.NetDepth = 20;
        window->FTrackLines->SetInputs(in);
      }
      const uint64_t c = window->FTrackLines ? window->FTrackLines->Cycles() : 0;
      ASSERT_TRUE(Until([&] { return window->FTrackLines && window->FTrackLines->Cycles() >= c + 2; }));
      QCoreApplication::processEvents();
    }
    ASSERT_GE(int(window->BoatTrackLine->nodes.size()), n);
  }
  double north_ = 0;
};

// ---- loading --------------------------------------------------------------------------------

TEST_F(ChartSettingsTest, LoadsTheTableInBothRunModesWithChecksAndWritesBackNothingOfIt) {
  struct Expect {
    const char* what;
    std::function<int64_t()> got;
    int64_t inshore, deepsea;
  };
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
    window.reset();
    dm.reset();
    ResetRecords();
    std::filesystem::remove(data + "/bathymetry.fdb");
    std::filesystem::remove_all(data + "/profiles");
    std::filesystem::remove(data + "/AllUsers.profile");
    InitialiseRecords(install + "/");
    SetGridSize(512);
    ConfigRecord.DefaultDB = data + "/bathymetry.fdb";
    HalvorixRecord.TextureUnits = 4;
    HalvorixRecord.SharePlotter = 0;
    WriteAllUsersSetting("RHInterpolate", "b", false);  // the setup dialog stores "0"
    const std::string name = inshore ? "Inshore" : "DeepSea";
    Write(name, stored);
    const IniDocument before = IniFile(Profile(name)).Load();
    Start(inshore);
    for (const Expect& e : expect) EXPECT_EQ(e.got(), inshore ? e.inshore : e.deepsea) << e.what;
    EXPECT_NEAR(window->FCentreLat, inshore ? -41.215 : 12.5, 1e-9);
    EXPECT_NEAR(window->FCentreLon, inshore ? 174.322166 : -30.25, 1e-9);
    EXPECT_EQ(window->FNetSettings.NetLength, 55);
    EXPECT_EQ(window->FNetSettings.SensorPosition, 2 | 8);
    EXPECT_EQ(window->FBadFixLimit, 9);
    EXPECT_EQ(window->FDropKeys[2].first, 12345);
    EXPECT_EQ(HalvorixRecord.DepthUnitSuffix, "ft");
    EXPECT_EQ(window->DepthLegend->toolTip().toStdString(), "Feet");
    EXPECT_TRUE(window->FProfileOpened);
    EXPECT_TRUE(window->FProfileWritable);
    // The file: every stored key as it was, the probe, nothing of the table
    // written back.
    const IniDocument after = IniFile(Profile(name)).Load();
    for (const auto& [k, v] : before.Values("DATA")) EXPECT_EQ(after.Get("DATA", k), v) << k;
    EXPECT_EQ(after.Get("Test", "TempData"), "1");
    for (const std::string& k : missing) EXPECT_FALSE(after.Get("DATA", k).has_value()) << k;
    EXPECT_EQ(after.Get("DATA", "ContourSize"), "1");  // read through the writing reader
    EXPECT_TRUE(prompts.messages.empty()) << prompts.LastMessage();
  }
}

TEST_F(ChartSettingsTest, AReadOnlyProfileIsToldAndStillRead) {
  Write("Inshore", {{"NetLength", "66"}, {"LineScale", "4"}});
  ASSERT_EQ(::chmod(Profile("Inshore").c_str(), 0444), 0);
  Start(true);
  EXPECT_FALSE(window->FProfileWritable);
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
  EXPECT_FALSE(window->FProfileOpened);
  EXPECT_EQ(window->FNetSettings.NetLength, 80);
  EXPECT_EQ(window->FNetSettings.Sweep, 0);
  EXPECT_EQ(HalvorixRecord.LineScale, 2);
  EXPECT_EQ(HalvorixRecord.LineHeight, 50);
  EXPECT_EQ(HalvorixRecord.AutoColour, 1);
  EXPECT_EQ(HalvorixRecord.GhostCursor, 0);
  EXPECT_EQ(HalvorixRecord.LightAngle, 180);
  EXPECT_EQ(HalvorixRecord.DualMode, 1);  // still Inshore
  EXPECT_NEAR(window->FCentreLat, -41.215, 1e-9);
  EXPECT_TRUE(std::filesystem::is_directory(Profile("Inshore")));
}

// ---- saving -----------------------------------------------------------------------------------

TEST_F(ChartSettingsTest, SaveSettingsRoundTripsWithPointsUnderACommaLocale) {
  Start(true);
  const std::string oldC = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "nb_NO.utf8"), nullptr);
  QLocale::setDefault(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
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
    window->SaveSettings();
    EXPECT_EQ(Key("Inshore", "Latitude"), c.latText);
    EXPECT_EQ(Key("Inshore", "Longitude"), c.lonText);
    EXPECT_EQ(Key("Inshore", "Starsensor"), "1");
    EXPECT_EQ(Key("Inshore", "Portsensor"), "0");
    // Read back: the same record.
    window->FNetSettings = {};
    window->FCentreLat = window->FCentreLon = 0;
    DepthUnit = 0;
    HalvorixRecord.LightAngle = 0;
    HalvorixRecord.LightAuto = 0;
    window->LoadSettings(false);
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
  for (const Case c : {Case{180, false, 360}, Case{181, false, 1}, Case{0, false, 180}, Case{190, true, 10}}) {
    HalvorixRecord.LightAuto = c.automatic;
    window->SetLightDirection(c.angle);
    EXPECT_EQ(HalvorixRecord.LightAngle, c.stored) << c.angle;
  }
}

TEST_F(ChartSettingsTest, MenuSettingsAreStoredAtOnceAndShown) {
  Start(true);
  window->FormShow();
  EXPECT_EQ(window->txtLake->text().toStdString(), "Rough Sea Mode: Off");
  window->mnuRoughSeas->trigger();
  EXPECT_EQ(ReadAllUsersString("RoughSeas", "", false), "1");
  EXPECT_EQ(window->txtLake->text().toStdString(), "Rough Sea Mode: On");
  // "Interface" 2: the night colours, so the bright green.
  EXPECT_EQ(window->txtLake->palette().color(QPalette::WindowText), QColor(0, 255, 0));
  ASSERT_TRUE(window->mnuDynamicDepthRendering->isChecked());  // the default
  window->mnuDynamicDepthRendering->trigger();
  EXPECT_EQ(Key("Inshore", "DynamicDepth"), "0");
  EXPECT_EQ(HalvorixRecord.DynamicDepth, 0);
  window->mnuDynamicRH->trigger();
  EXPECT_EQ(Key("Inshore", "DynamicRH"), "0");
  EXPECT_EQ(window->cbxSavedSettings->currentText().toStdString(), "Inshore");
  // The system information window: one, shown modeless, forgotten when closed.
  window->mnuSystemInformation->trigger();
  QWidget* info = window->FSysInfo;
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->isVisible());
  window->mnuSystemInformation->trigger();
  EXPECT_EQ(window->FSysInfo, info);
  info->close();
  EXPECT_TRUE(Until([&] { return window->FSysInfo == nullptr; }, 5));
  const char* dir = std::getenv("HX_TEST_SHOTS");
  GrabChartWindow(*window).save(QString::fromStdString(std::string(dir ? dir : data.c_str()) + "/chart_status.png"));
}

// ---- profiles ---------------------------------------------------------------------------------

TEST_F(ChartSettingsTest, ProfilesAreListedCreatedAndDeletedByPlainNamesOnly) {
  Start(true);
  std::vector<std::string> items;
  auto list = [&] {
    window->cbxSavedSettingsDropDown();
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
  EXPECT_EQ(list(), (std::vector<std::string>{"beta", "Inshore"}));

  // Names that are no plain file names are refused and nothing is written.
  auto entries = [&] {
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
    RunTextInput = [bad](TTxtInpFrm& f) {
      f.InfoEdit->setText(QString::fromUtf8(bad));
      return int(QDialog::Accepted);
    };
    window->CreateNewProfile1Click();
    EXPECT_EQ(prompts.messages, (std::vector<std::string>{"Invalid profile name"}));
    EXPECT_EQ(HalvorixRecord.ProfileName, "Inshore");
  }
  EXPECT_EQ(entries(), filesBefore);
  EXPECT_FALSE(std::filesystem::exists(data + "/evil.profile"));

  // A new profile: a copy of the current one, listed once, the last profile.
  WriteUserSetting("NetLength", "i", int64_t{77});
  RunTextInput = [](TTxtInpFrm& f) {
    f.InfoEdit->setText("  Trawl ");
    return int(QDialog::Accepted);
  };
  window->CreateNewProfile1Click();
  EXPECT_EQ(HalvorixRecord.ProfileName, "Trawl");
  EXPECT_EQ(Key("Trawl", "NetLength"), "77");
  EXPECT_EQ(ReadAllUsersString("LastProfileIS", "", false), "Trawl");
  window->CreateNewProfile1Click();  // the same name again: no second entry
  EXPECT_EQ(window->cbxSavedSettings->findText("Trawl"), window->cbxSavedSettings->count() - 1);
  EXPECT_EQ(list(), (std::vector<std::string>{"beta", "Inshore", "Trawl"}));

  // Choosing a listed profile loads it.
  window->cbxSavedSettings->setCurrentIndex(0);
  window->cbxSavedSettingsChange();
  EXPECT_EQ(HalvorixRecord.ProfileName, "beta");
  EXPECT_EQ(window->FNetSettings.NetLength, 40);  // net lengths stay on a switch (not beta's 44)
  // A typed path is refused and the current profile stays.
  prompts.messages.clear();
  window->cbxSavedSettings->setEditText("../../AllUsers");
  window->cbxSavedSettingsChange();
  EXPECT_EQ(prompts.messages, (std::vector<std::string>{"Invalid profile name"}));
  EXPECT_EQ(HalvorixRecord.ProfileName, "beta");
  EXPECT_EQ(window->cbxSavedSettings->currentText().toStdString(), "beta");

  // System profiles are kept whatever their case; a listed one goes.
  for (const char* sys : {"Inshore", "DEEPSEA", "inshore"}) {
    prompts.messages.clear();
    window->cbxSavedSettings->setEditText(sys);
    window->mnuDeletecurrentprofileClick();
    EXPECT_EQ(prompts.messages, (std::vector<std::string>{"Can not delete a system profile"})) << sys;
  }
  EXPECT_TRUE(FileExistsCI(Profile("Inshore")));
  window->cbxSavedSettings->setEditText("Trawl");
  window->mnuDeletecurrentprofileClick();
  EXPECT_FALSE(FileExistsCI(Profile("Trawl")));
  EXPECT_EQ(window->cbxSavedSettings->currentIndex(), 0);
  EXPECT_EQ(HalvorixRecord.ProfileName, "beta");
  // A name that is not listed deletes nothing.
  window->cbxSavedSettings->setEditText("notes.txt");
  window->mnuDeletecurrentprofileClick();
  EXPECT_TRUE(std::filesystem::exists(profiles + "/notes.txt"));

  // An empty folder lists "Untitled".
  for (const std::string& n : ListProfileNames(profiles)) DeleteFileCI(Profile(n));
  EXPECT_EQ(list(), (std::vector<std::string>{"Untitled"}));
}

// ---- the setup dialog -------------------------------------------------------------------------

TEST_F(ChartSettingsTest, ARunModeChangeStopsTheServiceAsksForARestartAndClosesSaving) {
  Start(true);
  ServiceEntry e;
  e.Name = "VardeSvc3D";
  e.Program = hx::testing::TestProgram("hxtestservice");
  e.Arguments = {"--name=VardeSvc3D"};
  ASSERT_TRUE(InstallService(e));
  ASSERT_EQ(StartServiceByName("VardeSvc3D", 50, 100), 4);
  window->FServicePolls = 50;
  window->FServicePollMs = 100;
  window->FormShow();
  window->FNetSettings.NetLength = 91;
  window->RunSetupDialog = [](QDialog& d) {
    auto& dlg = static_cast<TdlgHalvorixOptions&>(d);
    dlg.show();
    dlg.rbnDeepSea->setChecked(true);
    dlg.btnOkClick();
    return dlg.result();
  };
  window->actHalvorixOptionsExecute();
  EXPECT_EQ(ReadAllUsersInt("DualMode", -1, false), 0);
  EXPECT_EQ(GetServiceState("VardeSvc3D"), 1);
  EXPECT_TRUE(std::filesystem::exists(RestartRequestFileName()));
  EXPECT_EQ(prompts.LastMessage(),
            "Application needs to restart to begin in Deepsea mode. Application will close following this message.");
  EXPECT_TRUE(window->FRunModeRestart);
  ASSERT_TRUE(Until([&] { return window->FCloseDone; }, 5));
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Key("Inshore", "NetLength"), "91");  // saved by the close
}

// ---- show and close ---------------------------------------------------------------------------

TEST_F(ChartSettingsTest, ShowCutsThePlacementToTheScreenAndCloseSavesTracksPlotterAndCamera) {
  Start(true);
  // A placement bigger than any screen, under the older file name's case.
  {
    IniFile f(data + "/App3Dforms.ini");
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
             {"PlaceShowCmd", "1"}, {"PlaceNormPosL", "0"}, {"PlaceNormPosT", "0"}, {"PlaceNormPosR", "5000"},
             {"PlaceNormPosB", "4000"}})
      f.Write("View3Dfrm", k, v);
  }
  EXPECT_EQ(TView3Dfrm::PlacementFileName(), "App3Dforms.ini");
  window->FormShow();
  QCoreApplication::processEvents();
  const QRect area = window->screen()->availableGeometry();
  EXPECT_LE(window->width(), area.width());
  EXPECT_LE(window->height(), area.height());
  EXPECT_GT(window->width(), 1000);  // the stored size was taken, then cut
  const std::string boot = [&] {
    std::ifstream in(ResolveCase(data + "/bootlog.txt"));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  for (const char* line : {"Mainform show begin", "Mainform show check processes", "------Check for form placement file",
                           "form placement found", "gConfig.Screensize = 0", "Mainform show end"})
    EXPECT_NE(boot.find(line), std::string::npos) << line;

  // The plotter block holds a net position that the close clears.
  TShipData plotter;
  ASSERT_TRUE(plotter.CreatePlotterData());
  TPlotterData* block = nullptr;
  ASSERT_TRUE(plotter.GetPlotterData(block));
  std::memset(block->Bytes, 0xAB, sizeof block->Bytes);

  // Both tracks recording.
  window->FTrackCycleMs = 5;
  window->FNetInUse = true;
  window->SetTracking(4);
  window->actTrackBoat->setChecked(true);
  window->SetTracking(14);
  window->actTrackNet->setChecked(true);
  Record(3);
  ASSERT_TRUE(Until([&] { return window->NetTrackLine && window->NetTrackLine->nodes.size() >= 2; }));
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
  ASSERT_TRUE(nav.Open());

  prompts.questions.clear();
  prompts.answers = {true, true};
  window->close();
  EXPECT_TRUE(Until([&] { return !navMessages.empty(); }, 5));
  EXPECT_EQ(navMessages, (std::vector<uint32_t>{18}));  // quit
  EXPECT_EQ(prompts.questions, (std::vector<std::string>{"Do you wish to save your net track line?",
                                                          "Do you wish to save your boat track line?"}));
  EXPECT_FALSE(window->FTrackCloseTimedOut);
  EXPECT_EQ(window->FTrackLines, nullptr);
  EXPECT_EQ(TrackRows(101), 1);
  EXPECT_EQ(TrackRows(102), 1);
  for (int i = 0; i < 211; ++i) EXPECT_EQ(block->Bytes[i], (i >= 65 && i < 81) ? 0 : 0xAB) << i;
  EXPECT_TRUE(FileExistsCI(data + "/lastcamera.txt"));
  EXPECT_TRUE(Key("Inshore", "NetLength").has_value());
  EXPECT_TRUE(Key("Inshore", "Pal-DLow").has_value());
  // The placement goes back into the file it came from.
  window.reset();
  EXPECT_FALSE(std::filesystem::exists(data + "/App3DForms.ini"));
  EXPECT_TRUE(IniFile(data + "/App3Dforms.ini").Read("View3Dfrm", "PlaceNormPosR").has_value());
}

}  // namespace
