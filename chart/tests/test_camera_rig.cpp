// The camera rig's rules outside the window: numberings, presets, the
// last-camera file, the go-to range and the turns.
#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>
#include <clocale>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "chart/CameraRig.h"
#include "platform/testsupport/Bounded.h"
#include "platform/testsupport/TempPrefix.h"
#include "scenegraph/Camera.h"

using namespace hx;
using namespace hx::chart;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Switches the C and Qt locales to one with a decimal comma for one scope.
class CommaLocale {
 public:
  CommaLocale() : old_(std::setlocale(LC_ALL, nullptr)) {
    ok_ = std::setlocale(LC_ALL, "nb_NO.utf8") != nullptr || std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    QLocale::setDefault(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
  }
  ~CommaLocale() {
    std::setlocale(LC_ALL, old_.c_str());
    QLocale::setDefault(QLocale::c());
  }
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_ = false;
};

}  // namespace

// The three numberings name the same camera through one table.
TEST(CameraNumbers, TheThreeNumberingsAgree) {
  struct Case {
    TChartCamera camera;
    int dialog, file, pinp;
  } cases[] = {
      {TChartCamera::Fishing, 1, 2, 1},   {TChartCamera::Sky, 2, 1, 2},       {TChartCamera::FromBoat, 3, 3, 5},
      {TChartCamera::UnderBoat, 4, 4, 6}, {TChartCamera::BehindNet, 5, 7, 3}, {TChartCamera::Net, 6, 6, 4},
      {TChartCamera::AtBottom, 7, 5, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DialogCameraNumber(c.camera), c.dialog);
    EXPECT_EQ(LastCameraFileNumber(c.camera), c.file);
    EXPECT_EQ(PinPCameraNumber(c.camera), c.pinp);
    EXPECT_EQ(CameraFromDialogNumber(c.dialog), c.camera);
    EXPECT_EQ(CameraFromLastCameraFileNumber(c.file), c.camera);
    EXPECT_EQ(CameraFromPinPNumber(c.pinp), c.camera);
  }
  // Outside the tables: no camera in the dialog, the sky camera in the file
  // (both ways), the from-boat camera in the inset.
  EXPECT_EQ(CameraFromDialogNumber(8), TChartCamera::None);
  EXPECT_EQ(CameraFromLastCameraFileNumber(0), TChartCamera::Sky);
  EXPECT_EQ(LastCameraFileNumber(TChartCamera::Roam), 1);
  EXPECT_EQ(CameraFromPinPNumber(9), TChartCamera::FromBoat);
}

TEST(CameraPresets, SlotHoldsPositionDirectionScaleAndFocalLength) {
  ClearCameraPresets();
  sg::Camera c("c");
  c.setPosition(1, 70, -30);
  c.setDirection({0, 0, 1});
  c.sceneScale = 2;
  c.focalLength = 35;
  StoreCameraPreset(2, c);
  StoreCameraPreset(8, c);  // no such slot: ignored
  c.setPosition(9, 9, 9);
  c.setDirection({1, 0, 0});
  c.sceneScale = 0.5f;
  c.focalLength = 90;
  ASSERT_TRUE(ApplyCameraPreset(2, c));
  EXPECT_EQ(c.position(), QVector3D(1, 70, -30));
  EXPECT_EQ(c.direction(), QVector3D(0, 0, 1));
  EXPECT_FLOAT_EQ(c.sceneScale, 2);
  EXPECT_FLOAT_EQ(c.focalLength, 35);
  // A slot never saved leaves the camera as it is.
  c.setPosition(5, 5, 5);
  EXPECT_FALSE(ApplyCameraPreset(3, c));
  EXPECT_FALSE(ApplyCameraPreset(0, c));
  EXPECT_FALSE(ApplyCameraPreset(8, c));
  EXPECT_EQ(c.position(), QVector3D(5, 5, 5));
  ClearCameraPresets();
}

// Written and read back with a decimal comma in force: the file keeps ".".
TEST(LastCameraFile, RoundTripUnderADecimalCommaLocale) {
  hx::testing::TempPrefix prefix;
  const std::string path = prefix.path() + "/lastcamera.txt";
  CommaLocale comma;
  if (!comma.ok()) GTEST_SKIP() << "no locale with a decimal comma";
  TLastCamera out;
  out.Number = 4;
  out.Values = {-12.25f, 70.5f, -30.125f, 0.6f, -0.8f, 0, 1.5f, 35};
  ASSERT_TRUE(WriteLastCameraFile(path, out));
  EXPECT_EQ(ReadAll(path), "4\r\n-12.250\r\n70.500\r\n-30.125\r\n0.600\r\n-0.800\r\n0.000\r\n1.500\r\n35.000\r\n");
  TLastCamera in;
  ASSERT_TRUE(ReadLastCameraFile(path, in));
  EXPECT_TRUE(in.NumberRead);
  EXPECT_EQ(in.Number, 4);
  EXPECT_EQ(in.ValuesRead, 8);
  for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(in.Values[i], out.Values[i], 1e-4) << i;
}

// With the disk full (here: the process may write no file beyond a few
// bytes) the write fails and the camera written before stays whole.
TEST(LastCameraFile, AFailedWriteKeepsTheCameraWrittenBefore) {
  hx::testing::TempPrefix prefix;
  const std::string path = prefix.path() + "/lastcamera.txt";
  TLastCamera before;
  before.Number = 2;
  before.Values = {1.5f, 2.5f, 3.5f, 0, -1, 0, 1, 50};
  ASSERT_TRUE(WriteLastCameraFile(path, before));
  const std::string bytes = ReadAll(path);
  for (rlim_t room : {rlim_t(0), rlim_t(5), rlim_t(40)}) {
    const int rc = hx::testing::RunBounded(
        [&] {
          std::signal(SIGXFSZ, SIG_IGN);
          const rlimit full{room, room};
          if (setrlimit(RLIMIT_FSIZE, &full) != 0) return 2;
          TLastCamera after;
          after.Number = 5;
          after.Values = {-100.25f, 200.5f, -300.75f, 0.5f, -0.5f, 0.25f, 2, 35};
          return WriteLastCameraFile(path, after) ? 1 : 0;
        },
        std::chrono::seconds(5));
    EXPECT_EQ(rc, 0) << room;
    EXPECT_EQ(ReadAll(path), bytes) << room;
  }
  // Nothing is left beside it.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(prefix.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(std::count(names.begin(), names.end(), "lastcamera.txt"), 1);
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.rfind("lastcamera.txt", 0) == 0 && n.size() > 14; }),
            0);
}

// Reading stops at the first line that is missing or damaged; what came
// before it stands.
TEST(LastCameraFile, ReadingStopsAtAShortOrDamagedLine) {
  hx::testing::TempPrefix prefix;
  const std::string path = prefix.path() + "/lastcamera.txt";
  struct Case {
    const char* text;
    bool numberRead;
    int valuesRead;
  } cases[] = {
      {"1\n1.000\n2.000\n", true, 2},                                 // cut short
      {"1\n1.000\n2.000\n3.000\n0.000\n0.000\n1.000\n1.000\n50.000\n", true, 8},
      {"2\n1.000\nabc\n3.000\n", true, 1},                            // not a number
      {"2\n1.000\nNAN\n3.000\n", true, 1},                            // not finite
      {"2\n1\n2\n3\n0\n0\n1\n0.000\n50\n", true, 6},                   // scene scale 0
      {"2\n1\n2\n3\n0\n0\n1\n1\n-5\n", true, 7},                       // focal length below 0
      {"2\n1e39\n", true, 0},                                          // beyond a single
      {"", false, 0},                                                  // empty
      {"x\n1\n", false, 0},                                            // no camera number
  };
  for (const Case& c : cases) {
    WriteText(path, c.text);
    TLastCamera in;
    ASSERT_TRUE(ReadLastCameraFile(path, in)) << c.text;
    EXPECT_EQ(in.NumberRead, c.numberRead) << c.text;
    EXPECT_EQ(in.ValuesRead, c.valuesRead) << c.text;
  }
  TLastCamera none;
  EXPECT_FALSE(ReadLastCameraFile(prefix.path() + "/missing.txt", none));
}

TEST(GoToPosition, FieldsAndRange) {
  struct Case {
    const char *deg, *min;
    bool negative, readable;
    double value;
  } cases[] = {
      {"60", "32.49", false, true, 60 + 32.49 / 60},
      {"41", "12.80", true, true, -(41 + 12.80 / 60)},
      {" 5 ", "14,75", false, true, 5 + 14.75 / 60},  // blanks and a decimal comma
      {"89", "60", false, true, 90},
      {"", "10", false, false, 0},
      {"12", "x", false, false, 0},
  };
  for (const Case& c : cases) {
    double v = 0;
    EXPECT_EQ(DegMinFieldsToDegrees(c.deg, c.min, c.negative, v), c.readable) << c.deg << " " << c.min;
    if (c.readable) EXPECT_NEAR(v, c.value, 1e-12) << c.deg << " " << c.min;
  }
  struct Range {
    double lat, lon;
    bool ok;
  } ranges[] = {{90, 0, false},  {-90, 0, false}, {89.999, 0, true},  {0, 180, true},
                {0, -180, true}, {0, 180.01, false}, {-89.99, -180, true}, {NAN, 0, false}};
  for (const Range& r : ranges) EXPECT_EQ(GoToPositionInRange(r.lat, r.lon), r.ok) << r.lat << " " << r.lon;
  EXPECT_EQ(CellSizeLatitude(89.99), 85);
  EXPECT_EQ(CellSizeLatitude(-89.99), -85);
  EXPECT_EQ(CellSizeLatitude(60), 60);
}

// The turn that brings the camera south of its target, and bearings.
TEST(CameraTurns, NorthTurnBearingAndExaggeration) {
  struct Turn {
    float x, y, turn;  // target -> camera in the raster frame (x east, y north)
  } turns[] = {{0, -1, 0}, {-1, 0, 90}, {0, 1, 180}, {1, 0, 270}};
  for (const Turn& t : turns) EXPECT_NEAR(NorthTurn(t.x, t.y), t.turn, 1e-3) << t.x << " " << t.y;
  // boat - point in the scene (north +Z, east -X).
  struct Bearing {
    QVector3D v;
    float bearing;
  } bearings[] = {{{0, 0, -1}, 360}, {{1, 0, 0}, 90}, {{0, 0, 1}, 180}, {{-1, 0, 0}, 270}, {{1, 0, -1}, 45}};
  for (const Bearing& b : bearings) EXPECT_NEAR(VectorBearing(b.v), b.bearing, 1e-3) << b.v.x() << " " << b.v.z();
  EXPECT_FLOAT_EQ(ExaggerationForElevation(4, 30, 60), 2);
  EXPECT_FLOAT_EQ(ExaggerationForElevation(4, -1, 60), 4);
  EXPECT_FLOAT_EQ(ExaggerationForElevation(4, 10, 0), 4);
}

TEST(CameraTurns, FoldBearingKeepsNorthAtZero) {
  const std::pair<float, float> folds[] = {{360, 0}, {-90, 270}, {0, 0}, {359.5f, 359.5f}, {180, 180}};
  for (const auto& [in, out] : folds) EXPECT_FLOAT_EQ(FoldBearing(in), out) << in;
}

// The search sector lies astern whatever the course; the turning indicator
// widens it to the side the net swings to; nodes are a degree apart.
TEST(SearchArea, SectorAsternWidenedByTheTurn) {
  struct Case {
    int turning;
    int start, end;
  } cases[] = {{0, -18, 18}, {1, -60, 18}, {2, -18, 60}};
  const QVector3D boat(-100, 3, 50);
  const float cell = 10, inner = 200, outer = 500, height = -7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turning);
    const auto nodes = SearchAreaOutline(boat, 0, inner, outer, c.turning, cell, height);
    const int span = c.end - c.start + 1;
    ASSERT_EQ(nodes.size(), size_t(2 * span + 1));
    EXPECT_EQ(nodes.front(), nodes.back());  // closed
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
      const bool innerArc = int(i) < span;
      const int angle = innerArc ? c.start + int(i) : c.end - (int(i) - span);
      const double r = (innerArc ? inner : outer) / cell;
      // Course north: dead astern is south (-Z); a positive angle lies to
      // the east (-X) of it.
      const double a = angle * M_PI / 180;
      EXPECT_NEAR(nodes[i].x(), boat.x() - std::sin(a) * r, 1e-3) << i;
      EXPECT_NEAR(nodes[i].z(), boat.z() - std::cos(a) * r, 1e-3) << i;
      EXPECT_FLOAT_EQ(nodes[i].y(), height);
    }
  }
  // Heading east, dead astern is west (+X in the scene).
  const auto east = SearchAreaOutline(boat, 90, inner, outer, 0, cell, height);
  const QVector3D mid = east[18];  // angle 0 on the inner arc
  EXPECT_NEAR(mid.x(), boat.x() + inner / cell, 1e-3);
  EXPECT_NEAR(mid.z(), boat.z(), 1e-3);
}
