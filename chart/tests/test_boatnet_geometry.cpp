// The boat's placement and colours and the net's rig, doors and position,
// without a scene.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <fstream>
#include <thread>

#include "chart/BoatNetGeometry.h"
#include "foundation/ColourText.h"

namespace hx::chart {
namespace {

void ExpectNear(const QVector3D& a, const QVector3D& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x(), b.x(), eps);
  EXPECT_NEAR(a.y(), b.y(), eps);
  EXPECT_NEAR(a.z(), b.z(), eps);
}

std::string WriteFile(const QTemporaryDir& dir, const char* name, const std::string& text) {
  const std::string path = dir.filePath(name).toStdString();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(NetRig, ScalesAndWireNodesForTheThreeNetTypes) {
  struct Case {
    int type;
    float length, opening, cell, f, twinWidth;
    float wantLength;
    QVector3D scale;
    float modelZ;
    QVector3D starboardUpper, portLower;
    bool lowerWires;
  };
  const float r = 200.0f / 19.0f;
  const Case cases[] = {
      // Midwater: 90 m over 90, opening over 20; the wires meet the mouth's corners.
      {0, 90, 20, 1, 1, 0, 90, {1, 1, 1}, -22.5f, {-10, r, 22.5f}, {10, -10, 22.5f}, true},
      // Length 0 builds a 90 m net; cells of 2 m halve everything.
      {0, 0, 20, 2, 1, 0, 90, {0.5f, 0.5f, 0.5f}, -11.25f, {-5, r / 2, 11.25f}, {5, -5, 11.25f}, true},
      // A 15 m net is built as 20 m; the sky camera's factor scales it.
      {0, 15, 10, 1, 2, 0, 20, {1, 1, 40.0f / 90}, -10.0f, {-10, r, 10}, {10, -10, 10}, true},
      // Bottom trawl: 80 m over 80, opening over 12; wires at 40 sx ahead of the model.
      {1, 80, 12, 1, 1, 0, 80, {1, 1, 1}, -5, {-8.5f, 0, 35}, {8.5f, 0, 35}, false},
      // Twin rig: width from the dialog when 10 < w < 500, else 114.
      {2, 184, 16, 1, 1, 228, 184, {2, 1, 1}, -5, {-114, 0, -5 - 184.0f / 7}, {114, 0, -5 - 184.0f / 7}, false},
      {2, 184, 16, 1, 1, 600, 184, {1, 1, 1}, -5, {-57, 0, -5 - 184.0f / 7}, {57, 0, -5 - 184.0f / 7}, false},
      {2, 184, 16, 1, 1, 10, 184, {1, 1, 1}, -5, {-57, 0, -5 - 184.0f / 7}, {57, 0, -5 - 184.0f / 7}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " length " << c.length << " width " << c.twinWidth);
    const TNetRig rig = NetRigFor(c.type, c.length, c.opening, c.cell, c.f, c.twinWidth);
    EXPECT_FLOAT_EQ(rig.Length, c.wantLength);
    ExpectNear(rig.Scale, c.scale);
    EXPECT_NEAR(rig.ModelZ, c.modelZ, 1e-4);
    ExpectNear(rig.WireNodes[0], c.starboardUpper);
    ExpectNear(rig.WireNodes[3], c.portLower);
    EXPECT_EQ(rig.LowerWires, c.lowerWires);
  }
  EXPECT_STREQ(NetRigFor(1, 50, 10, 1, 1).ModelFile, "models/Bottomnet.3ds");
  // A cell size of 0 (no raster yet) does not divide by nothing.
  const TNetRig rig = NetRigFor(0, 90, 20, 0, 1);
  EXPECT_TRUE(std::isfinite(rig.Scale.x()) && std::isfinite(rig.ModelZ));
}

TEST(NetDoors, SweepAndSpreadPlaceTheDoorsAndAShortSweepIsLengthened) {
  struct Case {
    float spread, sweep, cell, k;
    int type;
    QVector3D port;
    bool lengthened;
    float sweepMetres;
  };
  const float g34 = std::sqrt(50.0f * 50 - 20 * 20);
  const Case cases[] = {
      {40, 50, 1, 1, 0, {20, 0, g34}, false, 0},
      {40, 50, 1, 0.5f, 0, {40, 0, 2 * g34}, false, 0},          // k stretches Mercator metres
      {40, 10, 1, 1, 0, {20, 0, std::sqrt(1200.0f)}, true, 40},  // placed as for a 40 m sweep
      {80, 50, 1, 1, 2, {20, 0, g34}, false, 0},                 // a twin rig's door sits at a quarter
      {0, 0, 1, 1, 0, {0, 0, 0}, false, 0},                      // nothing set: doors at the mouth
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "spread " << c.spread << " sweep " << c.sweep);
    const TDoorPlacement d = ShapeNetDoors(c.spread, c.sweep, c.type, c.cell, c.k, 1);
    ExpectNear(d.Port, c.port, 1e-3f);
    ExpectNear(d.Starboard, QVector3D(-c.port.x(), 0, c.port.z()), 1e-3f);
    EXPECT_EQ(d.SweepLengthened, c.lengthened);
    if (c.lengthened) EXPECT_FLOAT_EQ(d.SweepMetres, c.sweepMetres);
  }
}

// A net whose mouth is at a known place, seen by each sensor, on the four
// headings: every sensor must lead back to the mouth.
TEST(NetSensor, EverySensorFindsTheMouthOnTheFourHeadings) {
  const QPointF mouth(1000, 2000);
  const float spread = 40, sweep = 50, length = 60;
  const double h = spread / 2, g = std::sqrt(sweep * sweep - h * h);
  for (int heading : {0, 90, 180, 270}) {
    const double rad = heading * M_PI / 180;
    const QPointF ahead(std::sin(rad), std::cos(rad));       // Mercator, unit
    const QPointF starboard(std::cos(rad), -std::sin(rad));  // to the right of ahead
    TNetSensorInput in;
    in.Dx = float(-std::sin(rad));
    in.Dz = float(std::cos(rad));
    in.Spread = spread;
    in.Sweep = sweep;
    in.NetLength = length;
    struct Reading {
      int sensor;
      QPointF at;
    };
    const Reading readings[] = {
        {1, mouth},
        {2, mouth + g * ahead - h * starboard},
        {4, mouth + g * ahead + h * starboard},
        {6, mouth + g * ahead},  // the doors' midpoint
        {8, mouth - double(length) * ahead},
    };
    for (const Reading& r : readings) {
      SCOPED_TRACE(testing::Message() << "heading " << heading << " sensor " << r.sensor);
      in.Sensor = r.sensor;
      in.Merc = r.at;
      const auto got = NetPositionFromSensor(in);
      ASSERT_TRUE(got.has_value());
      EXPECT_NEAR(got->x(), mouth.x(), 1e-6);
      EXPECT_NEAR(got->y(), mouth.y(), 1e-6);
    }
  }
}

TEST(NetSensor, MissingLengthsAndUnknownSensorsGiveNoPosition) {
  TNetSensorInput in;
  in.Merc = QPointF(5, 5);
  TSensorRefusal why;
  in.Sensor = 2;
  EXPECT_FALSE(NetPositionFromSensor(in, &why));
  EXPECT_EQ(why, TSensorRefusal::NoSweep);
  in.Sensor = 8;
  EXPECT_FALSE(NetPositionFromSensor(in, &why));
  EXPECT_EQ(why, TSensorRefusal::NoNetLength);
  in.Sensor = 3;
  EXPECT_FALSE(NetPositionFromSensor(in, &why));
  EXPECT_EQ(why, TSensorRefusal::UnknownSensor);
  // A sweep shorter than half the spread puts the mouth level with the doors.
  in.Sensor = 6;
  in.Spread = 100;
  in.Sweep = 10;
  const auto got = NetPositionFromSensor(in, &why);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, in.Merc);
}

TEST(NetWire, TheVirtualNetTrailsAstern) {
  struct Case {
    float boatX, boatZ, dx, dz, distance, lateral, k, cell;
    float wantX, wantZ;
  };
  const Case cases[] = {
      {0, 0, 0, 1, 100, 0, 1, 1, 0, -100},     // heading north: south of the boat
      {10, 10, -1, 0, 100, 0, 0.5f, 2, 110, 10},  // heading east (scene -x): astern is +x; /k /c
      {0, 0, 0, 1, 0, 0, 1, 1, 0, 0},          // no wire, sweep or depth: at the boat
      {0, 0, 0, 1, 0, 25, 1, 1, 0, 0},
      {0, 0, 0, 1, 50, 0, 1, 0, 0, -50},       // no raster cell size yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "distance " << c.distance << " lateral " << c.lateral);
    const QPointF p = WirePathPosition(c.boatX, c.boatZ, c.dx, c.dz, c.distance, c.lateral, c.k, c.cell);
    EXPECT_NEAR(p.x(), c.wantX, 1e-4);
    EXPECT_NEAR(p.y(), c.wantZ, 1e-4);
  }
  // A lateral offset longer than the distance stays a number.
  const QPointF p = WirePathPosition(0, 0, 0, 1, 10, 30, 1, 1);
  EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
  // A lateral offset moves the net sideways, to opposite sides by its sign.
  const QPointF a = WirePathPosition(0, 0, 0, 1, 100, 20, 1, 1), b = WirePathPosition(0, 0, 0, 1, 100, -20, 1, 1);
  EXPECT_LT(a.x(), 0);
  EXPECT_GT(b.x(), 0);
}

TEST(BoatColours, DarkenAndColourFiles) {
  EXPECT_EQ(DarkenColour(0x0000FF, 75), 0x000040);  // 255 - 191
  EXPECT_EQ(DarkenColour(0xC0C0C0, 75), 0x303030);
  EXPECT_EQ(DarkenColour(0x804020, 0), 0x804020);
  EXPECT_EQ(DarkenColour(0x804020, 100), 0);

  QTemporaryDir dir;
  struct Case {
    const char* text;
    std::array<std::optional<int32_t>, 5> want;
  };
  const Case cases[] = {
      {"clRed\r\n$00FF0000\r\n255\r\nclSilver\r\nclGray\r\nclWhite\r\n", {0xFF, 0xFF0000, 255, 0xC0C0C0, 0x808080}},
      {"clLime\nclBlue", {0x00FF00, 0xFF0000, {}, {}, {}}},                        // short
      {"clRed\nnot a colour\n\nclBlack\n", {0xFF, {}, {}, 0, {}}},                 // broken lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    bool found = false;
    EXPECT_EQ(ReadBoatColourFile(WriteFile(dir, "b.col", c.text), &found), c.want);
    EXPECT_TRUE(found);
  }
  bool found = true;
  const auto none = ReadBoatColourFile(dir.filePath("missing.col").toStdString(), &found);
  EXPECT_FALSE(found);
  for (const auto& c : none) EXPECT_FALSE(c.has_value());

  // Within the colour-file cap a file is read; beyond it, refused with the
  // reason and no colour taken from it.
  const std::string five = "clRed\r\nclBlue\r\nclBlack\r\nclSilver\r\nclGray\r\n";
  for (const std::uintmax_t size : {kColourFileCap.bytes, kColourFileCap.bytes + 1}) {
    SCOPED_TRACE(size);
    std::string error;
    const auto read = ReadBoatColourFile(WriteFile(dir, "big.col", five + std::string(size - five.size(), '\n')), &found,
                                         &error);
    EXPECT_EQ(found, size == kColourFileCap.bytes);
    EXPECT_EQ(read[0].has_value(), found);
    EXPECT_EQ(error, found ? "" : "the file holds 16385 bytes, more than a colour file's 16384");
  }
  EXPECT_EQ(DefaultBoatColours(), (std::array<int32_t, 5>{255, 16711680, 0, 12632256, 8421504}));
}

TEST(BoatPlacement, NamesAndPlacementFiles) {
  struct Named {
    const char* name;
    QVector3D position, scale, aft, forward;
  };
  const Named named[] = {
      {"C:/boats/PRAWN.OBJ", {0, 0.5f, 0}, {0.4f, 0.4f, 0.35f}, {0, 0.5f, -3.8f}, {0, -0.5f, 3.2f}},
      {"/x/lobster.obj", {0, 0.5f, 0}, {0.4f, 0.4f, 0.35f}, {0, 0.5f, -4}, {0, -0.5f, 3.2f}},
      {"trawler.obj", {0, 0, 0}, {0.3f, 0.3f, 0.3f}, {0, 1, -5}, {0, -0.4f, 3.8f}},
      {"Halvorix.3ds", {0, 0, 0}, {0.3f, 0.3f, 0.3f}, {0, 1, -5}, {0, -0.6f, 3.3f}},
      {"mine.obj", {0, 0, 0}, {0.3f, 0.3f, 0.3f}, {0, 1, -5}, {0, -0.5f, 2}},
  };
  for (const Named& n : named) {
    SCOPED_TRACE(n.name);
    const TBoatPlacement p = DefaultBoatPlacement(n.name);
    ExpectNear(p.Position, n.position);
    ExpectNear(p.Scale, n.scale);
    ExpectNear(p.FromBoatTarget, n.aft);
    ExpectNear(p.UnderBoatTarget, n.forward);
  }

  QTemporaryDir dir;
  struct FileCase {
    const char* text;
    int applied;
    QVector3D scale, aft, forward;
  };
  const QVector3D d03(0.3f, 0.3f, 0.3f);
  const FileCase files[] = {
      {"boat\n0,1,0\n0,0,-1\n0,0.2,0\n0.5,0.5,0.25\n0,2,-6\n0,-1,4\n", 6, {0.5f, 0.5f, 0.25f}, {0, 2, -7}, {0, -1, 4}},
      {"boat\r\n0,1,0\r\n0,0,-1\r\n0,0.2,0\r\n 1.5 , 2 ,+3 \r\n", 4, {1.5f, 2, 3}, {0, 1, -5}, {0, -0.5f, 2}},  // short
      {"boat\n0,1,0\n0,0,-1\nx,0,0\n1,1,1\n", 2, d03, {0, 1, -5}, {0, -0.5f, 2}},  // broken at line 4
      {"boat\n0,1\n", 0, d03, {0, 1, -5}, {0, -0.5f, 2}},
      {"", 0, d03, {0, 1, -5}, {0, -0.5f, 2}},
  };
  for (const FileCase& f : files) {
    SCOPED_TRACE(f.text);
    TBoatPlacement p = DefaultBoatPlacement("mine.obj");
    EXPECT_EQ(ApplyBoatPlacementFile(WriteFile(dir, "b.bcfg", f.text), p), f.applied);
    ExpectNear(p.Scale, f.scale);
    ExpectNear(p.FromBoatTarget, f.aft);
    ExpectNear(p.UnderBoatTarget, f.forward);
  }
  TBoatPlacement p;
  EXPECT_EQ(ApplyBoatPlacementFile(dir.filePath("none.bcfg").toStdString(), p), -1);
}

// The front camera keeps its place for a short hull and moves out along its
// line for a long one, ahead of the bow either way.
TEST(BoatPlacement, FrontCameraStandsAheadOfTheBow) {
  struct Case {
    float bow;
    QVector3D want;
  } cases[] = {
      {4, {0, 4, 8}},     // a short hull: the preset
      {-1, {0, 4, 8}},
      {10, {0, 10, 20}},  // the trawler, 20 long
      {12, {0, 12, 24}},
  };
  for (const Case& c : cases) {
    const QVector3D p = FrontCameraPosition(c.bow);
    ExpectNear(p, c.want);
    EXPECT_GT(p.z(), c.bow);
  }
}

TEST(BoatScale, UpDownAndReset) {
  const std::array<float, 3> base{0.4f, 0.4f, 0.35f}, now{0.3f, 0.3f, 0.3f};
  EXPECT_NEAR(ScaledBoat(0, now, base)[2], 0.45f, 1e-6);
  EXPECT_NEAR(ScaledBoat(1, now, base)[0], 0.2f, 1e-6);
  EXPECT_EQ(ScaledBoat(2, now, base), base);
  EXPECT_EQ(ScaledBoat(7, now, base), base);
  EXPECT_FLOAT_EQ(SkyCameraScaleFactor(10), 1);
  EXPECT_FLOAT_EQ(SkyCameraScaleFactor(2 * 76.1558f), 2);
}

// The track recorder reads from another thread: position and depth of one
// publication always belong together.
TEST(NetPublication, ReadersNeverMixTwoUpdates) {
  TNetPublication pub;
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  std::thread reader([&] {
    while (!stop) {
      const TNetSnapshot s = pub.Read();
      if (s.Latitude != s.Longitude || float(s.Latitude) != s.Depth) ++mixed;
    }
  });
  for (int i = 0; i < 200000; ++i) pub.Publish({double(i), double(i), float(i)});
  stop = true;
  reader.join();
  EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace hx::chart
