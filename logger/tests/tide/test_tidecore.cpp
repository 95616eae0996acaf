// The prediction core against sums worked out here from the constants the
// tests write into their own harmonics files, and against the constants of
// Debian's harmonics file read directly with libtcd.
#include <gtest/gtest.h>
#include <tcd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "logger/tide/TideCore.h"
#include "logger/tests/tide/TideTestFiles.h"
#include "platform/TextCodec.h"
#include "platform/testsupport/Bounded.h"
#include "platform/testsupport/TempPrefix.h"

namespace hx::tide {
namespace {

namespace fs = std::filesystem;
using tidetest::TestConstituent;
using tidetest::TestStation;
constexpr double kPi = 3.14159265358979323846;

// M2 and K1 speeds; equilibrium arguments and node factors for 2025 to 2027.
const TestConstituent kM2{"M2", 28.9841042, {10.0f, 200.0f, 30.0f}, {1.02f, 0.98f, 1.01f}};
const TestConstituent kK1{"K1", 15.0410686, {120.0f, 300.0f, 80.0f}, {0.95f, 1.05f, 1.10f}};

// datum + sum of f * A * cos(speed * (hours since the UTC year start +
// zone hours) + V0 - epoch), by hand.
double HandSum(double t, int year, double datum, double zoneHours, const std::vector<TestConstituent>& cs,
               const std::vector<float>& amp, const std::vector<float>& epoch, double scale = 1) {
  const int i = year - 2025;
  const double hours = (t - UnixTime(year, 1, 1)) / 3600.0 + zoneHours;
  double h = datum;
  for (size_t c = 0; c < cs.size(); ++c) {
    const double arg = cs[c].speed * hours + cs[c].equilibrium[i] - epoch[c];
    h += cs[c].nodeFactor[i] * amp[c] * std::cos(arg * kPi / 180.0);
  }
  return h * scale;
}

class TideCoreTest : public ::testing::Test {
 protected:
  std::string Write(const std::vector<TestConstituent>& cs, const std::vector<TestStation>& stations) {
    const std::string path = (fs::path(prefix_.path()) / ("h" + std::to_string(files_++) + ".tcd")).string();
    EXPECT_TRUE(tidetest::WriteHarmonics(path, 2025, cs, stations));
    return path;
  }
  hx::testing::TempPrefix prefix_;
  int files_ = 0;
};

TEST_F(TideCoreTest, ReferenceStationsAreTheSumOfTheirConstituents) {
  struct Case {
    const char* what;
    std::vector<TestConstituent> cs;
    TestStation station;
    double zoneHours;
    double scale;
  };
  TestStation one{"One", 10, 10};
  one.datum = 1.5f;
  one.amplitude = {0.8f};
  one.epoch = {45.0f};
  TestStation two{"Two", 10, 10};
  two.datum = 2.0f;
  two.amplitude = {1.2f, 0.4f};
  two.epoch = {300.0f, 20.0f};
  two.zoneHhmm = -530;
  TestStation feet = two;
  feet.name = "Feet";
  feet.units = "feet";
  feet.zoneHhmm = 0;
  const std::vector<Case> cases = {
      {"one constituent", {kM2}, one, 0, 1},
      {"two constituents, zone -05:30", {kM2, kK1}, two, -5.5, 1},
      {"feet", {kM2, kK1}, feet, 0, 0.3048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto db = TideDatabase::Open(Write(c.cs, {c.station}));
    ASSERT_TRUE(db);
    Predictor p(*db, 0);
    ASSERT_TRUE(p.Valid());
    for (double t : {UnixTime(2025, 1, 1), UnixTime(2025, 3, 7, 13, 21, 5), UnixTime(2026, 7, 1, 6),
                     UnixTime(2027, 12, 31, 23, 59, 59)}) {
      int y, m, d, hh, mm, ss;
      CivilTime(t, y, m, d, hh, mm, ss);
      EXPECT_NEAR(p.Value(t), HandSum(t, y, c.station.datum, c.zoneHours, c.cs, c.station.amplitude, c.station.epoch, c.scale),
                  1e-6)
          << y << "-" << m << "-" << d;
    }
    // Outside the years of the file there is no prediction.
    EXPECT_TRUE(std::isnan(p.Value(UnixTime(2024, 12, 31, 23))));
    EXPECT_TRUE(std::isnan(p.Value(UnixTime(2028, 1, 1))));
  }
}

TEST_F(TideCoreTest, HighAndLowWatersOfOneConstituentAreExact) {
  TestStation s{"Single", 0, 0};
  s.datum = 1;
  s.amplitude = {0.5f};
  s.epoch = {10.0f};
  auto db = TideDatabase::Open(Write({kM2}, {s}));
  Predictor p(*db, 0);
  const double from = UnixTime(2026, 5, 1), to = UnixTime(2026, 5, 3);
  const auto ex = p.Extremes(from, to);
  ASSERT_GE(ex.size(), 7u);
  const double period = 360.0 / kM2.speed * 3600.0;
  for (size_t i = 0; i < ex.size(); ++i) {
    EXPECT_NEAR(ex[i].value, ex[i].high ? 1 + 0.98 * 0.5 : 1 - 0.98 * 0.5, 1e-5);
    if (i > 0) {
      EXPECT_NE(ex[i].high, ex[i - 1].high);
      EXPECT_NEAR(ex[i].time - ex[i - 1].time, period / 2, 2.0);
    }
    // At a high water the argument is a whole turn.
    const double hours = (ex[i].time - UnixTime(2026, 1, 1)) / 3600.0;
    const double arg = std::fmod(kM2.speed * hours + 200.0 - 10.0 + (ex[i].high ? 0 : 180.0), 360.0);
    EXPECT_NEAR(std::min(arg, 360 - arg), 0, 0.02);
  }
}

TEST_F(TideCoreTest, SubordinatesMoveAndScaleTheirReference) {
  TestStation ref{"Harbour", 40, -70};
  ref.datum = 1.2f;
  ref.amplitude = {1.0f, 0.3f};
  ref.epoch = {100.0f, 250.0f};
  TestStation same{"Same Offsets", 40.1, -70};
  same.reference = 0;
  same.maxTimeAdd = same.minTimeAdd = -45;  // 45 minutes earlier
  same.maxLevelAdd = same.minLevelAdd = 0.2f;
  same.maxMultiply = same.minMultiply = 0.9f;
  TestStation uneven{"Uneven Offsets", 40.2, -70};
  uneven.reference = 0;
  uneven.maxTimeAdd = 130;   // high waters 1:30 later
  uneven.minTimeAdd = -20;   // low waters 20 minutes earlier
  uneven.maxLevelAdd = 0.3f;
  uneven.minLevelAdd = -0.1f;
  uneven.maxMultiply = 1.1f;
  uneven.minMultiply = 0;    // none
  auto db = TideDatabase::Open(Write({kM2, kK1}, {ref, same, uneven}));
  ASSERT_TRUE(db);
  Predictor r(*db, 0), s(*db, 1), u(*db, 2);
  ASSERT_TRUE(s.Valid() && u.Valid());
  // Equal offsets: exactly the shifted and scaled reference.
  for (double t = UnixTime(2026, 2, 1); t < UnixTime(2026, 2, 2); t += 3517)
    EXPECT_NEAR(s.Value(t), r.Value(t + 45 * 60) * 0.9f + 0.2f, 1e-6);

  // Unequal offsets: the reference's extremes moved and rescaled, a half
  // cosine between them.
  const double from = UnixTime(2026, 2, 1), to = UnixTime(2026, 2, 3);
  const auto refEx = r.Extremes(from - 86400, to + 86400);
  int checked = 0;
  for (size_t i = 0; i + 1 < refEx.size(); ++i) {
    const Extreme& a = refEx[i];
    const Extreme& b = refEx[i + 1];
    const double ta = a.time + (a.high ? 90 : -20) * 60.0;
    const double tb = b.time + (b.high ? 90 : -20) * 60.0;
    if (ta < from || tb > to) continue;
    const double va = a.high ? a.value * 1.1 + 0.3 : a.value - 0.1;
    const double vb = b.high ? b.value * 1.1 + 0.3 : b.value - 0.1;
    EXPECT_NEAR(u.Value(ta), va, 1e-4);
    EXPECT_NEAR(u.Value(0.5 * (ta + tb)), 0.5 * (va + vb), 1e-4);
    EXPECT_NEAR(u.Value(ta + 0.25 * (tb - ta)), 0.5 * (va + vb) + 0.5 * (va - vb) * std::cos(kPi / 4), 1e-4);
    ++checked;
  }
  EXPECT_GE(checked, 4);
  // The subordinate's own extremes are the moved ones.
  const auto subEx = u.Extremes(from, to);
  ASSERT_FALSE(subEx.empty());
  for (const Extreme& e : subEx) EXPECT_NEAR(u.Value(e.time), e.value, 1e-4);
}

TEST_F(TideCoreTest, NamesAndDistances) {
  std::vector<TestStation> st;
  for (auto [name, lat] : std::vector<std::pair<const char*, double>>{
           {"Port Alpha", 50.00}, {"Port Alphabet", 50.10}, {"Bay of Beta", 50.30}, {"Gamma Point", 52.0}}) {
    TestStation s{name, lat, 5.0};
    s.amplitude = {1.0f};
    s.epoch = {0.0f};
    st.push_back(s);
  }
  TestStation stream{"Beta Narrows Current", 50.05, 5.0};
  stream.units = "knots";
  stream.amplitude = {2.0f};
  stream.epoch = {0.0f};
  stream.floodDirection = 90;
  stream.ebbDirection = 270;
  st.push_back(stream);
  auto db = TideDatabase::Open(Write({kM2}, st));
  ASSERT_TRUE(db);
  struct NameCase {
    const char* name;
    int want;
  };
  for (const NameCase& c : std::vector<NameCase>{{"Port Alpha", 0},
                                                  {"port alphabet", 1},
                                                  {"PORT ALPHAB", 1},  // unique prefix
                                                  {"Port Alph", -1},   // two stations start so
                                                  {"Bay", 2},
                                                  {"Delta", -1},
                                                  {"", -1}})
    EXPECT_EQ(db->FindByName(c.name), c.want) << c.name;

  const auto hits = db->Within(50.0, 5.0, 40000);
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0].station, 0);
  EXPECT_EQ(hits[1].station, 4);  // the stream station, 5.6 km
  EXPECT_EQ(hits[2].station, 1);
  EXPECT_EQ(hits[3].station, 2);
  EXPECT_NEAR(hits[2].distance, 11119.5, 5);
  const auto heights = db->Within(50.0, 5.0, 40000, Kind::Height);
  EXPECT_EQ(heights.size(), 3u);
  EXPECT_EQ(db->Nearest(50.06, 5.0, 40000, Kind::Stream).station, 4);
  EXPECT_EQ(db->Nearest(50.06, 5.0, 40000, Kind::Height).station, 1);
  EXPECT_EQ(db->Nearest(51.0, 5.0, 40000).station, -1);

  // Streams: flood positive towards the flood direction.
  Predictor c(*db, 4);
  EXPECT_TRUE(c.Target().current);
  EXPECT_EQ(c.StreamDirection(1.0), 90);
  EXPECT_EQ(c.StreamDirection(-1.0), 270);
}

TEST_F(TideCoreTest, OffsetFilesAddSubordinateStations) {
  TestStation ref{"Kelp Harbour", -42, 173};
  ref.datum = 1.0f;
  ref.amplitude = {0.7f};
  ref.epoch = {30.0f};
  auto db = TideDatabase::Open(Write({kM2}, {ref}));
  ASSERT_TRUE(db);
  const fs::path folder = fs::path(prefix_.path()) / "offsets";
  fs::create_directories(folder);
  auto writeFile = [&](const std::string& name, const std::string& reference, const std::string& time) {
    std::ofstream f(folder / (name + ".xml"), std::ios::binary);
    f << "<?xml version=\"1.0\" encoding='ISO-8859-1'?>\r\n<!--\r\nKVX Tide Station Offset\r\n-->\r\n<document>\r\n \r\n"
      << "<subordinatestation name=\"" << name << "\"\r\n\tlatitude=\"-42.1\"\r\n    longitude=\"173.2\"\r\n"
      << "reference=\"" << reference << "\">\r\n<offsets>\r\n <max>\r\n  <timeadd value=\"" << time
      << "\" />\r\n  <levelmultiply value=\"1.5\" />\r\n  <leveladd value=\"0.25\" />\r\n </max>\r\n <min>\r\n"
      << "  <timeadd value=\"" << time << "\" />\r\n  <levelmultiply value=\"1.5\" />\r\n  <leveladd value=\"0.25\" />\r\n"
      << " </min>\r\n</offsets>\r\n</subordinatestation>\r\n</document>\r\n";
  };
  writeFile("Kelp Creek", "Kelp Harbour", "-1:30");
  writeFile("Nowhere Creek", "No Such Harbour", "10");
  std::ofstream(folder / "broken.xml") << "<document></document>";
  EXPECT_EQ(db->AddOffsetFiles(folder.string()), 1);
  const int creek = db->FindByName("Kelp Creek");
  ASSERT_GE(creek, 0);
  EXPECT_EQ(db->FindByName("Nowhere Creek"), -1);
  Predictor sub(*db, creek), r(*db, 0);
  const double t = UnixTime(2026, 9, 9, 9);
  EXPECT_NEAR(sub.Value(t), r.Value(t + 90 * 60) * 1.5 + 0.25, 1e-9);
  EXPECT_EQ(db->Within(-42.1, 173.2, 100).front().station, creek);
}

// Offset files with a time offset beyond a day are not read, so prediction
// never steps over a span of the offset's size; the good file beside them
// still gives its station.
TEST_F(TideCoreTest, OffsetFilesWithTimeOffsetsBeyondADayAreNotRead) {
  TestStation ref{"Kelp Harbour", -42, 173};
  ref.amplitude = {0.7f};
  ref.epoch = {30.0f};
  const std::string harmonics = Write({kM2}, {ref});
  const fs::path folder = fs::path(prefix_.path()) / "offsets";
  fs::create_directories(folder);
  const std::pair<const char*, const char*> files[] = {
      {"Huge", "1e308"},      {"Minus huge", "-1e308"}, {"Many minutes", "99999999999"},
      {"Many hours", "+1000.00"}, {"Past a day", "25:00"}, {"A day", "-24.00"},
  };
  for (const auto& [name, time] : files) {
    std::ofstream f(folder / (std::string(name) + ".xml"), std::ios::binary);
    f << "<subordinatestation name=\"" << name << "\" latitude=\"-42.1\" longitude=\"173.2\" "
      << "reference=\"Kelp Harbour\">\r\n<offsets>\r\n <max>\r\n  <timeadd value=\"" << time
      << "\" />\r\n </max>\r\n <min>\r\n  <timeadd value=\"-0:10\" />\r\n </min>\r\n</offsets>\r\n"
      << "</subordinatestation>\r\n";
  }
  const int rc = hx::testing::RunBounded(
      [&] {
        auto db = TideDatabase::Open(harmonics);
        if (!db || db->AddOffsetFiles(folder.string()) != 1) return 1;
        const double t = UnixTime(2026, 5, 1);
        for (const auto& [name, time] : files) {
          const int s = db->FindByName(name);
          if ((s >= 0) != (std::string(name) == "A day")) return 2;
          if (s < 0) continue;
          Predictor p(*db, s);
          if (!std::isfinite(p.Value(t)) || p.Extremes(t, t + 86400).size() < 3) return 3;
        }
        return 0;
      },
      hx::testing::kPromptly);
  EXPECT_EQ(rc, 0);
}

// Times far beyond any calendar give far years, not an overflow.
TEST(TideCalendar, FarTimesGiveFarYears) {
  int y, m, d, hh, mm, ss;
  CivilTime(1e308, y, m, d, hh, mm, ss);
  EXPECT_GT(y, 100000);
  CivilTime(-1e308, y, m, d, hh, mm, ss);
  EXPECT_LT(y, -100000);
  CivilTime(std::nan(""), y, m, d, hh, mm, ss);
  EXPECT_LT(y, -100000);
  CivilTime(UnixTime(2026, 12, 17, 18, 5, 9), y, m, d, hh, mm, ss);
  EXPECT_EQ(std::vector<int>({y, m, d, hh, mm, ss}), std::vector<int>({2026, 12, 17, 18, 5, 9}));
}

TEST_F(TideCoreTest, MissingOrDamagedFilesAreRefused) {
  std::string error;
  EXPECT_FALSE(TideDatabase::Open((fs::path(prefix_.path()) / "none.tcd").string(), &error));
  EXPECT_NE(error.find("does not exist"), std::string::npos);
  const auto junk = fs::path(prefix_.path()) / "junk.tcd";
  std::ofstream(junk) << "not a harmonics file\n";
  const auto cut = fs::path(prefix_.path()) / "cut.tcd";
  {
    std::ifstream whole(HX_DEBIAN_HARMONICS, std::ios::binary);
    std::string head(2000, '\0');
    whole.read(head.data(), 2000);
    std::ofstream(cut, std::ios::binary) << head;
  }
  EXPECT_FALSE(TideDatabase::Open(cut.string(), &error));
  EXPECT_FALSE(TideDatabase::Open(junk.string(), &error));
  EXPECT_FALSE(error.empty());
}

// A file cut short (by one byte, or by power cut) or grown never reaches the
// tide library, which would end the program: the open is refused at once,
// and a database read before from the same path stays usable.
TEST_F(TideCoreTest, HarmonicsOfAnotherSizeThanTheirHeaderSaysAreRefused) {
  TestStation a{"Kelp Harbour", -42, 173}, b{"Reef Bay", -41, 174};
  a.amplitude = b.amplitude = {0.7f, 0.2f};
  a.epoch = b.epoch = {30.0f, 10.0f};
  const std::string path = Write({kM2, kK1}, {a, b});
  std::string whole;
  {
    std::ifstream in(path, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(whole.size(), 4200u);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"one byte short", whole.substr(0, whole.size() - 1)},
      {"one record's worth short", whole.substr(0, whole.size() - 40)},
      {"cut after the header", whole.substr(0, 4100)},
      {"a zero-filled tail", whole.substr(0, whole.size() - 60) + std::string(60, '\0') + std::string(1, '\0')},
      {"one byte more", whole + std::string(1, '\0')},
  };
  for (const auto& c : cases) {
    const int rc = hx::testing::RunBounded(
        [&] {
          auto good = TideDatabase::Open(path);
          if (!good) return 1;
          std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
          std::string error;
          if (TideDatabase::Open(path, &error)) return 2;
          if (error.find("is damaged") == std::string::npos) return 3;
          Predictor p(*good, good->FindByName("Reef Bay"));
          return good->StationCount() == 2 && std::isfinite(p.Value(UnixTime(2026, 3, 1))) ? 0 : 4;
        },
        hx::testing::kPromptly);
    EXPECT_EQ(rc, 0) << c.name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << whole;
  }
  auto db = TideDatabase::Open(path);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->StationCount(), 2);
}

// Harmonics files of the right shape with damaged contents: the tide
// library refuses some and misreads others, and after a refusal it keeps
// state that made the next open end the program. Each is opened twice, then
// the good file at another path and again at the same path, all in one
// process: nothing ends it, the good file predicts as before.
TEST(DamagedHarmonics, RefusedOpensLeaveTheProgramAndTheGoodFileWhole) {
  hx::testing::TempPrefix prefix;
  std::string whole;
  {
    std::ifstream in(HX_DEBIAN_HARMONICS, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(whole.size(), 1000000u) << "xtide-data is not installed";
  const auto edited = [&](const std::string& from, const std::string& to) {
    std::string s = whole;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  // Cut to about half, the header's length rewritten to match (same digits).
  std::string cut = whole.substr(0, whole.size() / 2);
  {
    const std::string key = "[END OF FILE] = ";
    const size_t at = cut.find(key) + key.size();
    const size_t end = cut.find('\n', at);
    std::string size = std::to_string(cut.size());
    ASSERT_EQ(size.size(), end - at);
    cut.replace(at, size.size(), size);
  }
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"one digit of the last-modified date", edited("[LAST MODIFIED] = 2019-12-29", "[LAST MODIFIED] = 2019-12-28")},
      {"cut, its stated length rewritten", cut},
      {"more records than written", edited("[NUMBER OF RECORDS] = 5407", "[NUMBER OF RECORDS] = 9407")},
      {"fewer records than written", edited("[NUMBER OF RECORDS] = 5407", "[NUMBER OF RECORDS] = 1407")},
      {"more constituents", edited("[CONSTITUENTS] = 176", "[CONSTITUENTS] = 976")},
      {"more years", edited("[NUMBER OF YEARS] = 401", "[NUMBER OF YEARS] = 901")},
      {"records overwritten", whole.substr(0, whole.size() / 2) + std::string(4096, '\xff') +
                                  whole.substr(whole.size() / 2 + 4096)},
  };
  const std::string path = prefix.path() + "/harmonics.tcd";
  // Put in place as an editor or a copy would: a new file under the name.
  const auto place = [&](const std::string& bytes) {
    const std::string tmp = path + ".new";
    std::ofstream(tmp, std::ios::binary | std::ios::trunc) << bytes;
    fs::rename(tmp, path);
  };
  const double t = UnixTime(2026, 12, 17, 5, 30);
  const auto sanFrancisco = [&](const TideDatabase& db) {
    const int i = db.FindByName("San Francisco, San Francisco Bay, California");
    if (i < 0) return std::nan("");
    Predictor p(db, i);
    return p.Value(t);
  };
  double before = 0;
  {
    auto db = TideDatabase::Open(HX_DEBIAN_HARMONICS);
    ASSERT_TRUE(db);
    before = sanFrancisco(*db);
    ASSERT_TRUE(std::isfinite(before));
  }
  for (const auto& c : cases) {
    // 0 when all went well; else the step that failed (a crash gives
    // kBoundedTimedOut).
    const int rc = hx::testing::RunBounded(
        [&] {
          place(c.bytes);
          for (int i = 0; i < 2; ++i) {
            std::string error;
            auto db = TideDatabase::Open(path, &error);
            // A file the library reads without complaint must still be sane.
            if (!db && error.empty()) return 10 + i;
            if (db && db->StationCount() > 5407) return 20 + i;
          }
          auto other = TideDatabase::Open(HX_DEBIAN_HARMONICS);
          if (!other || sanFrancisco(*other) != before) return 30;
          place(whole);
          auto good = TideDatabase::Open(path);
          if (!good || good->StationCount() != 5407) return 40;
          return sanFrancisco(*good) == before ? 0 : 41;
        },
        std::chrono::seconds(60));
    EXPECT_EQ(rc, 0) << c.name;
  }
}

// Debian's harmonics file: the core against a direct sum of the file's
// constants as libtcd reads them, and a plausible tide at San Francisco.
TEST(DebianHarmonics, ReferenceStationMatchesTheFileConstants) {
  auto db = TideDatabase::Open(HX_DEBIAN_HARMONICS);
  ASSERT_TRUE(db) << "xtide-data is not installed";
  const int sf = db->FindByName("San Francisco, San Francisco Bay, California");
  ASSERT_GE(sf, 0);
  Predictor p(*db, sf);

  std::string file = HX_DEBIAN_HARMONICS;
  ASSERT_TRUE(open_tide_db(file.data()));
  const DB_HEADER_PUBLIC h = get_tide_db_header();
  const NV_INT32 record = find_station(const_cast<char*>("San Francisco, San Francisco Bay, California"));
  ASSERT_GE(record, 0);
  auto rec = std::make_unique<TIDE_RECORD>();
  ASSERT_GE(read_tide_record(record, rec.get()), 0);
  const double zone = (rec->zone_offset / 100) + (rec->zone_offset % 100) / 60.0;
  for (double t : {UnixTime(2026, 12, 17, 5, 30), UnixTime(2027, 6, 3, 17, 0)}) {
    int y, m, d, hh, mm, ss;
    CivilTime(t, y, m, d, hh, mm, ss);
    const double hours = (t - UnixTime(y, 1, 1)) / 3600.0 + zone;
    double sum = rec->datum_offset;
    for (NV_U_INT32 c = 0; c < h.constituents; ++c) {
      if (rec->amplitude[c] == 0) continue;
      const auto c32 = static_cast<NV_INT32>(c);
      const double arg = get_speed(c32) * hours + get_equilibrium(c32, y - h.start_year) - rec->epoch[c];
      sum += get_node_factor(c32, y - h.start_year) * rec->amplitude[c] * std::cos(arg * kPi / 180.0);
    }
    EXPECT_NEAR(p.Value(t), sum * 0.3048, 1e-5);  // the file gives feet
  }
  close_tide_db();

  // Mixed semidiurnal tide: four turns a day, a range of one to two metres.
  const double day = UnixTime(2026, 12, 17);
  const auto ex = p.Extremes(day, day + 86400);
  EXPECT_GE(ex.size(), 3u);
  EXPECT_LE(ex.size(), 5u);
  double lo = 1e9, hi = -1e9;
  for (const Extreme& e : ex) {
    lo = std::min(lo, e.value);
    hi = std::max(hi, e.value);
  }
  EXPECT_GT(hi - lo, 1.0);
  EXPECT_LT(hi - lo, 2.5);
  EXPECT_GT(lo, -0.7);  // chart datum is the mean lower low water
}

TEST(DebianHarmonics, EverySubordinateNearTheBayPredicts) {
  auto db = TideDatabase::Open(HX_DEBIAN_HARMONICS);
  ASSERT_TRUE(db);
  const double t = UnixTime(2026, 12, 17, 12);
  int subs = 0;
  for (const Hit& h : db->Within(37.8, -122.4, 30000, Kind::Height)) {
    Predictor p(*db, h.station);
    const double v = p.Value(t);
    EXPECT_TRUE(std::isfinite(v)) << db->StationAt(h.station).name;
    EXPECT_GT(v, -1.0);
    EXPECT_LT(v, 3.5);
    subs += db->StationAt(h.station).subordinate;
  }
  EXPECT_GT(subs, 10);
}

// The file's names are Latin-1; the core holds every one as UTF-8.
TEST(DebianHarmonics, LatinOneNamesAreReadAsText) {
  auto db = TideDatabase::Open(HX_DEBIAN_HARMONICS);
  ASSERT_TRUE(db);
  std::map<std::string, int> seen = {{"\u00bd", 0}, {"\u00fc", 0}, {"\u00e8", 0}};
  for (int i = 0; i < db->StationCount(); ++i) {
    const std::string& name = db->StationAt(i).name;
    ASSERT_TRUE(IsValidUtf8(name)) << i;
    for (auto& [text, count] : seen) count += name.find(text) != std::string::npos;
  }
  for (const auto& [text, count] : seen) EXPECT_GT(count, 0) << text;
}

}  // namespace
}  // namespace hx::tide

namespace hx::tide {
namespace {

// Offset files as the new-station dialog writes them: escaped values and
// time offsets in the dialog's hours, its older forms still read.
TEST(OffsetFiles, EscapedValuesAndTimeOffsetsReadBack) {
  hx::testing::TempPrefix prefix;
  const std::string path = prefix.path() + "/station.xml";
  struct Case {
    const char* time;
    double minutes;
  };
  for (const Case& c : {Case{"+1.00", 60}, Case{"-0.50", -30}, Case{"0.25", 15}, Case{"-1:30", -90}, Case{"45", 45},
                        Case{"+0.00", 0}}) {
    SCOPED_TRACE(c.time);
    std::ofstream(path, std::ios::binary)
        << "<document>\r\n<subordinatestation name=\"A &#38; B &#x3c;C&gt; &bogus; &amp;amp; &quot;D&apos;\"\r\n"
        << "\tlatitude=\"-41.2\"\r\n    longitude=\"174.8\"\r\nreference=\"  Kelp &amp; Co \">\r\n<offsets>\r\n"
        << " <max>\r\n  <timeadd value=\"" << c.time << "\" />\r\n </max>\r\n</offsets>\r\n</subordinatestation>\r\n";
    Station s;
    std::string reference;
    ASSERT_TRUE(ReadOffsetFile(path, s, reference));
    EXPECT_EQ(s.name, "A & B <C> &bogus; &amp; \"D'");
    EXPECT_EQ(reference, "Kelp & Co");
    EXPECT_DOUBLE_EQ(s.maxTimeAdd, c.minutes);
  }
}

}  // namespace
}  // namespace hx::tide
