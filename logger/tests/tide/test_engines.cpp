// The three tide engines: engine 0 (TKVX_Tide) and its report, engine 1
// (TTotalTide) over a server the test scripts, engine 2 (libhydro32.so) and
// where it is loaded from.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/inotify.h>
#include <unistd.h>

#include "foundation/DateTime.h"
#include "foundation/Records.h"
#include "logger/tide/TideCore.h"
#include "logger/tide/TideEngines.h"
#include "logger/tests/tide/TideTestFiles.h"
#include "platform/testsupport/TempPrefix.h"

namespace hx {
namespace {

namespace fs = std::filesystem;
using tidetest::TestConstituent;
using tidetest::TestStation;

const TestConstituent kM2{"M2", 28.9841042, {10.0f, 200.0f, 30.0f}, {1.02f, 0.98f, 1.01f}};

TestStation Reference(const std::string& name, double lat, double lon, float amplitude, float epoch) {
  TestStation s(name, lat, lon);
  s.datum = 1.0f;
  s.amplitude = {amplitude};
  s.epoch = {epoch};
  return s;
}

class EnginesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_ = fs::path(prefix_.path()) / "inst";
    data_ = install_ / "KVXWakrel" / "data";
    fs::create_directories(data_);
    savedInstall_ = ConfigRecord.InstallPath;
    ConfigRecord.InstallPath = install_.string();
    // Three harbours along a meridian and one stream station.
    TestStation stream("Narrows Current", 40.05, -70.0);
    stream.units = "knots";
    stream.amplitude = {2.0f};
    stream.epoch = {90.0f};
    stream.floodDirection = 45;
    stream.ebbDirection = 225;
    file_ = (fs::path(prefix_.path()) / "test.tcd").string();
    ASSERT_TRUE(tidetest::WriteHarmonics(file_, 2025, {kM2},
                                         {Reference("North Harbour", 40.20, -70.0, 0.8f, 30.0f),
                                          Reference("Middle Harbour", 40.00, -70.0, 1.0f, 60.0f),
                                          Reference("South Harbour", 39.90, -70.0, 1.2f, 90.0f), stream}));
    SetEngineHarmonicsFile(file_);
    SetEngineDataFolder(data_.string());
  }
  void TearDown() override {
    SetEngineHarmonicsFile({});
    SetEngineDataFolder({});
    ConfigRecord.InstallPath = savedInstall_;
  }
  double Predict(const std::string& name, TDateTime utc) {
    auto db = tide::TideDatabase::Open(file_);
    tide::Predictor p(*db, db->FindByName(name));
    return p.Value(DateTimeToUnix(utc));
  }

  hx::testing::TempPrefix prefix_;
  fs::path install_, data_;
  std::string file_;
  std::string savedInstall_;
};

TEST_F(EnginesTest, Engine0FindsTheNearestStationOrTheNamedOne) {
  ManualClock clock(EncodeDate(2026, 3, 10) + EncodeTime(8, 0, 0, 0));
  TKVX_Tide tide(clock);
  tide.SetUseLocalTime(false);
  tide.SetUtcTimeText("10 03 2026 14:30:00");
  const TDateTime utc = EncodeDate(2026, 3, 10) + EncodeTime(14, 30, 0, 0);
  struct Case {
    const char* what;
    double lat, lon, range;
    std::string station;
    bool found;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"nearest", 40.16, -70.0, 40000, "", true, "North Harbour"},
      {"nearest, streams are not tide stations", 40.05, -70.0, 40000, "", true, "Middle Harbour"},
      {"named, by a unique prefix", 40.16, -70.0, 40000, "South", true, "South Harbour"},
      {"named, trimmed", 40.16, -70.0, 40000, "  Middle Harbour  ", true, "Middle Harbour"},
      {"an unknown name falls back to the nearest", 40.16, -70.0, 40000, "Nowhere", true, "North Harbour"},
      {"nothing in range", 45.0, -70.0, 40000, "", false, ""},
      {"range 0", 40.01, -70.0, 0, "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tide.SetHeight(99);
    const bool found = tide.FindStationTide(c.lat, c.lon, c.range, c.station);
    EXPECT_EQ(found, c.found);
    if (!found) {
      EXPECT_EQ(tide.Height(), 0);
      continue;
    }
    EXPECT_EQ(tide.StationNameText(), c.name);
    // The height comes through the engine's output text, to 3 decimals.
    EXPECT_NEAR(tide.Height(), Predict(c.name, utc), 0.0005);
  }
}

TEST_F(EnginesTest, Engine0UsesThePcLocalTimeUntilGivenUtc) {
  ManualClock clock(EncodeDate(2026, 3, 10) + EncodeTime(8, 0, 0, 0));
  TimeZoneInfo zone;
  zone.state = TimeZoneInfo::Standard;
  zone.bias = -120;  // two hours east of Greenwich
  clock.SetZone(zone);
  TKVX_Tide tide(clock);
  ASSERT_TRUE(tide.FindStationTide(40.0, -70.0, 10000, ""));
  EXPECT_NEAR(tide.Height(), Predict("Middle Harbour", EncodeDate(2026, 3, 10) + EncodeTime(6, 0, 0, 0)), 0.0005);

  const auto curve = tide.DayCurve("10 03 2026", std::string("Middle Harbour"));
  ASSERT_EQ(curve.size(), 25u);
  for (int hour : {0, 7, 24}) {
    const TDateTime utc = EncodeDate(2026, 3, 10) + hour / 24.0 - 2 / 24.0;
    EXPECT_NEAR(std::stod(curve[static_cast<size_t>(hour)]), Predict("Middle Harbour", utc), 0.0005) << hour;
  }
  EXPECT_TRUE(tide.DayCurve("not a day", std::string("Middle Harbour")).empty());
  // An unknown station stops the curve at once.
  EXPECT_TRUE(tide.DayCurve("10 03 2026", std::string("Nowhere")).empty());
}

TEST_F(EnginesTest, Engine0ReportListsTheStationsInRangeNearestFirst) {
  ManualClock clock(EncodeDate(2026, 3, 10));
  TKVX_Tide tide(clock);
  ASSERT_TRUE(tide.FindStationTide(40.0, -70.0, 40000, ""));
  const auto list = tide.GetStationList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].rfind("Middle Harbour       ", 0), 0u);
  EXPECT_EQ(list[1].rfind("South Harbour       ", 0), 0u);
  EXPECT_EQ(list[2].rfind("North Harbour       ", 0), 0u);
  const std::string report = tide.GetReportText();
  EXPECT_NE(report.find("\r\n" + list[0] + "\r\n"), std::string::npos);
  EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
  // The report leaves the engine giving heights again.
  EXPECT_TRUE(tide.SelectStation(std::string("Middle Harbour")));
  EXPECT_NE(tide.Height(), 0);
}

TEST_F(EnginesTest, Engine0OffsetFilesAddStationsAndAMissingFileFailsCreation) {
  std::ofstream(data_ / "Kelp Creek.xml")
      << "<?xml version=\"1.0\" encoding='ISO-8859-1'?>\r\n<document>\r\n<subordinatestation name=\"Kelp Creek\"\r\n"
         "\tlatitude=\"40.3\"\r\n    longitude=\"-70.0\"\r\nreference=\"North Harbour\">\r\n<offsets>\r\n <max>\r\n"
         "  <timeadd value=\"30\" />\r\n  <levelmultiply value=\"2\" />\r\n  <leveladd value=\"0\" />\r\n </max>\r\n"
         " <min>\r\n  <timeadd value=\"30\" />\r\n  <levelmultiply value=\"2\" />\r\n  <leveladd value=\"0\" />\r\n"
         " </min>\r\n</offsets>\r\n</subordinatestation>\r\n</document>\r\n";
  ManualClock clock(EncodeDate(2026, 3, 10));
  TKVX_Tide tide(clock);
  tide.SetUseLocalTime(false);
  tide.SetUtcTimeText("10 03 2026 12:00:00");
  ASSERT_TRUE(tide.FindStationTide(40.3, -70.0, 1000, ""));
  EXPECT_EQ(tide.StationNameText(), "Kelp Creek");
  EXPECT_NEAR(tide.Height(), 2 * Predict("North Harbour", EncodeDate(2026, 3, 10) + EncodeTime(11, 30, 0, 0)), 0.001);

  SetEngineHarmonicsFile((fs::path(prefix_.path()) / "missing.tcd").string());
  try {
    TKVX_Tide broken(clock);
    FAIL() << "created without a harmonics file";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Tide engine not installed. ", 0), 0u);
  }
}

// Each computation makes a new engine: the harmonics file is read once for
// all of them, again only when it changes, and a refused file is not read
// again until it changes.
TEST_F(EnginesTest, Engine0ReadsItsHarmonicsFileOncePerChange) {
  ManualClock clock(EncodeDate(2026, 3, 10));
  const auto compute = [&] {
    TKVX_Tide tide(clock);
    tide.SetUseLocalTime(false);
    tide.SetUtcTimeText("10 03 2026 12:00:00");
    return tide.FindStationTide(40.16, -70.0, 40000, "") ? tide.StationNameText() : std::string();
  };
  const long before = tide::TideDatabase::FileReads();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(compute(), "North Harbour");
  EXPECT_EQ(tide::TideDatabase::FileReads() - before, 1);

  // Changed (a new file under the name): read once more.
  const std::string next = file_ + ".new";
  ASSERT_TRUE(tidetest::WriteHarmonics(next, 2025, {kM2}, {Reference("Kelp Point", 40.15, -70.0, 0.5f, 10.0f)}));
  fs::rename(next, file_);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(compute(), "Kelp Point");
  EXPECT_EQ(tide::TideDatabase::FileReads() - before, 2);

  // Refused: the engine cannot start, the reason says why, no second read.
  std::string bytes;
  {
    std::ifstream in(file_, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t at = bytes.find("[LAST MODIFIED] = ");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 18] = bytes[at + 18] == '1' ? '2' : '1';
  std::ofstream(next, std::ios::binary) << bytes;
  fs::rename(next, file_);
  for (int i = 0; i < 3; ++i) {
    try {
      compute();
      ADD_FAILURE() << "an engine over a refused file";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("refused the harmonics file"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(tide::TideDatabase::FileReads() - before, 3);
}

// ------------------------------------------------------------ engine 1

struct FakeStation : ITTPort {
  std::string name, description;
  double lat = 0, lon = 0, height = 0;
  bool port = true, heightFails = false;
  std::string Name() override { return name; }
  double Latitude() override { return lat; }
  double Longitude() override { return lon; }
  int16_t IsTidalPort() override { return port ? -1 : 0; }
  std::string Description() override { return description; }
  double Height() override {
    if (heightFails) throw std::runtime_error("no height");
    return height;
  }
};

struct FakeStations : ITTStations {
  std::vector<std::shared_ptr<FakeStation>> items;
  std::shared_ptr<ITTStation> Item(const TideVariant& index) override {
    return items.at(static_cast<size_t>(std::get<int64_t>(index) - 1));
  }
  int Count() override { return static_cast<int>(items.size()); }
};

struct FakeServer : ITTApplication {
  std::shared_ptr<FakeStations> stations = std::make_shared<FakeStations>();
  TDateTime time = 0;
  double north = 0, south = 0, east = 0, west = 0;
  void SetTime(TDateTime utc) override { time = utc; }
  std::shared_ptr<ITTStations> FindStations(double n, double s, double e, double w, int) override {
    north = n, south = s, east = e, west = w;
    return stations;
  }
};

std::shared_ptr<FakeStation> Port(const std::string& name, double lat, double lon, double height, bool port = true) {
  auto s = std::make_shared<FakeStation>();
  s->name = name;
  s->description = "Standard port";
  s->lat = lat;
  s->lon = lon;
  s->height = height;
  s->port = port;
  return s;
}

TEST(TotalTide, NearestPortWinsAndTiesKeepTheFirst) {
  struct Case {
    const char* what;
    std::vector<std::shared_ptr<FakeStation>> stations;
    float result;
    bool found;
    std::string station;
  };
  auto failing = Port("Failing", 50.0, 0.0, 1.0);
  failing->heightFails = true;
  const std::vector<Case> cases = {
      {"only the third is a port",
       {Port("A", 50.01, 0, 1, false), Port("B", 50.02, 0, 2, false), Port("C", 50.2, 0, 1.23456)},
       1.23f, true, "C (TotalTide)"},
      {"equal distances: the first in the server's order",
       {Port("East", 50.0, 0.1, 0.5), Port("West", 50.0, -0.1, 0.7)}, 0.5f, true, "East (TotalTide)"},
      {"a port whose height fails is skipped", {failing, Port("Good", 50.3, 0, 0.9)}, 0.9f, true, "Good (TotalTide)"},
      {"stations but no port", {Port("A", 50.01, 0, 1, false)}, 0.0f, false,
       "No tide station within range  (TotalTide)"},
      {"a real height of -1.00 is a height", {Port("Low", 50.1, 0, -1.0)}, -1.0f, true, "Low (TotalTide)"},
      {"no stations", {}, -1.0f, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto server = std::make_shared<FakeServer>();
    server->stations->items = c.stations;
    TTotalTide tt([server] { return server; });
    std::string station = "previous";
    const TDateTime t = EncodeDate(2026, 1, 2);
    EXPECT_FLOAT_EQ(tt.GetTide(station, 50.0, 0.0, t), c.result);
    EXPECT_EQ(tt.Found(), c.found);
    EXPECT_EQ(station, c.station);
    EXPECT_EQ(server->time, t);
    EXPECT_EQ(tt.GetStationList().size(), c.stations.size());
    // The box spans the range on each side.
    EXPECT_NEAR(server->north - 50.0, 40000 / 111229.0, 0.002);
    EXPECT_NEAR(50.0 - server->south, 40000 / 111229.0, 0.002);
    EXPECT_GT(server->east, 0.5);
    EXPECT_LT(server->west, -0.5);
  }
}

TEST(TotalTide, AServerThatCannotStartGivesMinusOne) {
  TTotalTide tt([]() -> std::shared_ptr<ITTApplication> { throw std::runtime_error("not registered"); });
  std::string station;
  EXPECT_EQ(tt.GetTide(station, 50, 0, 0), -1.0f);
  EXPECT_FALSE(tt.Started());
  EXPECT_FALSE(tt.Found());
}

TEST_F(EnginesTest, TheStationServerListsPortsAndStreams) {
  TTotalTide tt;
  tt.SetRange(40000);
  std::string station;
  const TDateTime t = EncodeDate(2026, 3, 10) + EncodeTime(14, 30, 0, 0);
  const float h = tt.GetTide(station, 40.16, -70.0, t);
  EXPECT_TRUE(tt.Started());
  EXPECT_TRUE(tt.Found());
  EXPECT_EQ(station, "North Harbour (TotalTide)");
  EXPECT_NEAR(h, Predict("North Harbour", t), 0.006);
  const auto list = tt.GetStationList();
  EXPECT_EQ(list.size(), 4u);
  EXPECT_NE(std::find(list.begin(), list.end(), "Narrows Current  Tidal stream"), list.end());
}

// ------------------------------------------------------------ engine 2

class ProudmanTest : public EnginesTest {
 protected:
  void InstallLibrary() { fs::copy_file(HX_HYDRO32_LIB, install_ / "libhydro32.so", fs::copy_options::overwrite_existing); }
};

TEST_F(ProudmanTest, ResultCodesAndOutputs) {
  InstallLibrary();
  const TDateTime t = EncodeDate(2026, 3, 10) + EncodeTime(14, 30, 0, 0);
  struct Case {
    const char* what;
    int mode;
    double lat, lon;
    int code;
  };
  const std::vector<Case> cases = {
      {"at a harbour", 3, 40.01, -70.0, 0},     {"longitude", 3, 40.0, 190.0, 3},
      {"latitude", 3, 95.0, -70.0, 4},          {"unknown compute mode", 4, 40.0, -70.0, 7},
      {"nothing near", 3, 0.0, 0.0, 8},         {"out of the mode's reach", 1, 40.5, -70.0, 9},
      {"in reach of a wider mode", 3, 40.5, -70.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProudmanResult r = RunProudman(file_, c.mode, c.lat, c.lon, t);
    ASSERT_TRUE(r.loaded);
    ASSERT_TRUE(r.harmonicsSet);
    EXPECT_EQ(r.code, c.code);
    if (c.code != 0) {
      EXPECT_FALSE(ProudmanCodeText(c.code).empty());
    }
  }
  const ProudmanResult r = RunProudman(file_, 3, 40.01, -70.0, t);
  EXPECT_NEAR(r.height, Predict("Middle Harbour", t), 1e-9);
  // The stream station 4.4 km away gives the stream.
  const double v = Predict("Narrows Current", t);
  EXPECT_NEAR(r.speed, std::fabs(v), 1e-9);
  EXPECT_EQ(r.direction, v >= 0 ? 45 : 225);
  EXPECT_NEAR(std::hypot(r.stream1, r.stream2), r.speed, 1e-9);

  EXPECT_EQ(ProudmanCodeText(5), "Problem with DLL result =5");
  EXPECT_EQ(ProudmanCodeText(8), "Location outside range or land. Result = 8");
  EXPECT_EQ(ProudmanCodeText(42), "Error in DoPrediction. Result = 42");
  EXPECT_FALSE(RunProudman((fs::path(prefix_.path()) / "none.tcd").string(), 3, 40, -70, t).harmonicsSet);
}

// The library is loaded and freed for each computation, but the harmonics
// file is opened for the first one only (the kernel reports each open).
TEST_F(ProudmanTest, RepeatedComputationsDoNotReadTheFileAgain) {
  InstallLibrary();
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, file_.c_str(), IN_OPEN), 0);
  // Whether the file was opened since the last call.
  const auto opened = [&] {
    alignas(inotify_event) char buf[4096];
    bool any = false;
    while (read(watch, buf, sizeof buf) > 0) any = true;
    return any;
  };
  const TDateTime t = EncodeDate(2026, 3, 10) + EncodeTime(14, 30, 0, 0);
  ASSERT_EQ(RunProudman(file_, 3, 40.01, -70.0, t).code, 0);
  EXPECT_TRUE(opened());
  // This process's own read of the file, for the expected heights.
  Predict("Middle Harbour", t);
  opened();
  for (int i = 1; i <= 5; ++i) {
    const ProudmanResult r = RunProudman(file_, 3, 40.01, -70.0, t + i / 24.0);
    EXPECT_EQ(r.code, 0);
    EXPECT_NEAR(r.height, Predict("Middle Harbour", t + i / 24.0), 1e-9);
    EXPECT_FALSE(opened()) << "computation " << i;
  }
  close(watch);
}

TEST_F(ProudmanTest, TheLibraryIsLoadedFromTheInstallFolderOnly) {
  // A library beside the data file is never loaded.
  const fs::path dataDir = fs::path(prefix_.path()) / "chosen";
  fs::create_directories(dataDir);
  fs::copy_file(file_, dataDir / "test.tcd");
  fs::copy_file(HX_HYDRO32_LIB, dataDir / "libhydro32.so");
  fs::copy_file(HX_HYDRO32_LIB, dataDir / "hydro32.DLL");
  const TDateTime t = EncodeDate(2026, 3, 10);
  EXPECT_FALSE(RunProudman((dataDir / "test.tcd").string(), 3, 40.0, -70.0, t).loaded);
  InstallLibrary();
  bool mapped = false;
  const ProudmanResult r = RunProudman((dataDir / "test.tcd").string(), 3, 40.0, -70.0, t, [&] {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) mapped = mapped || line.find(dataDir.string()) != std::string::npos;
  });
  EXPECT_TRUE(r.loaded);
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(mapped);
}

TEST_F(ProudmanTest, DebianHarmonicsAtTheGoldenGate) {
  InstallLibrary();
  const TDateTime t = EncodeDate(2026, 12, 17) + EncodeTime(13, 30, 0, 0);
  const ProudmanResult r = RunProudman(HX_DEBIAN_HARMONICS, 3, 37.806, -122.465, t);
  ASSERT_TRUE(r.harmonicsSet);
  EXPECT_EQ(r.code, 0);
  EXPECT_GT(r.height, -0.7);
  EXPECT_LT(r.height, 2.5);
}

}  // namespace
}  // namespace hx
