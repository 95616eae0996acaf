// The map layers on synthetic rasters: land bands at their borders with a
// scripted random source, depth colours with flat and smooth palettes, the
// seabed layer with and without soundings, and the track mask.
#include <gtest/gtest.h>

#include <QDir>
#include <deque>
#include <filesystem>
#include <memory>
#include <random>

#include "chart/TerrainLayers.h"
#include "foundation/Records.h"
#include "platform/gui/Jpeg.h"
#include "platform/testsupport/TempPrefix.h"
#include "scene/HalvorixTexturing.h"
#include "store/DepthPalette.h"

using namespace hx;
using namespace hx::chart;

namespace {

// Solid band textures, so that a colour names its band.
constexpr QRgb kA = 0xFF20A020, kB = 0xFFC0C040, kC = 0xFF808080, kD = 0xFFF0F0F0;

bool Near(QRgb a, QRgb b, int tol = 6) {
  return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
         std::abs(qBlue(a) - qBlue(b)) <= tol;
}

class TerrainLayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigRecord.InstallPath = prefix.driveC() + "/inst";
    const std::string folder = ConfigRecord.InstallPath + "/textures";
    std::filesystem::create_directories(folder);
    const std::pair<const char*, QRgb> files[] = {{"sand2A.jpg", 0xFFE0D0A0}, {"grass1A.jpg", kA},
                                                  {"grass1B.jpg", kB},        {"rock1C.jpg", kC},
                                                  {"snow1D.jpg", kD}};
    for (const auto& [name, colour] : files) {
      QImage img(16, 16, QImage::Format_RGB32);
      img.fill(colour);
      ASSERT_TRUE(writeJpeg(img, QString::fromStdString(folder + "/" + name), 100));
    }
    scene::LoadLandTextureSet(1);
  }
  void TearDown() override { scene::FreeLandTextures(); }

  // A random source that answers from a script and counts its calls.
  TRandomInt Scripted(std::deque<int>& answers, std::vector<int>& asked) {
    return [&answers, &asked](int n) {
      asked.push_back(n);
      const int v = answers.empty() ? 0 : answers.front();
      if (!answers.empty()) answers.pop_front();
      return v;
    };
  }
  static void Fill(TOpenIntArray& r, int n, const std::function<int(int x, int y)>& f) {
    r.Allocate(n);
    for (int x = 0; x < n; ++x)
      for (int y = 0; y < n; ++y) r(x, y) = int16_t(f(x, y));
  }
  static QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y); }

  hx::testing::TempPrefix prefix;
};

TEST_F(TerrainLayersTest, LandBandsAtTheirBordersFollowTheRandomSourceAndTheBandLastRead) {
  struct Case {
    double d;
    bool bLast, dLast;
    int answer;  // -1: no random draw expected
    int range;
    QRgb colour;
  };
  const Case cases[] = {
      {0.5, false, false, -1, 0, kA},      {49.9, false, false, -1, 0, kA},    {50, false, false, -1, 0, kB},
      {999, false, false, -1, 0, kB},      {1000, true, false, 17, 20, kB},    {1000, true, false, 18, 20, kC},
      {1499, false, false, 17, 20, kC},    {1499, false, false, 18, 20, kB},   {1500, false, false, 14, 20, kC},
      {1999, true, false, 15, 20, kB},     {2000, false, false, -1, 0, kC},    {9999, false, true, -1, 0, kC},
      {10000, false, true, 49, 60, kC},    {10000, false, true, 50, 60, kD},   {11999, false, false, 50, 60, kC},
      {11999, false, false, 51, 60, kD},   {12000, false, false, -1, 0, kD},   {40000, false, false, -1, 0, kD},
  };
  for (const Case& c : cases) {
    std::deque<int> answers;
    std::vector<int> asked;
    if (c.answer >= 0) answers.push_back(c.answer);
    TLandColours land(Scripted(answers, asked));
    land.BLast = c.bLast;
    land.DLast = c.dLast;
    const QRgb got = land.At(c.d, 3, 5);
    EXPECT_TRUE(Near(got, c.colour)) << "D " << c.d << " answer " << c.answer << " got " << std::hex << got;
    if (c.answer >= 0) {
      ASSERT_EQ(asked.size(), 1u) << c.d;
      EXPECT_EQ(asked[0], c.range) << c.d;
    } else {
      EXPECT_TRUE(asked.empty()) << c.d;
    }
    // The flags follow the band read.
    if (Near(got, kB)) EXPECT_TRUE(land.BLast);
    if (Near(got, kC)) EXPECT_FALSE(land.BLast || land.DLast);
    if (Near(got, kD)) EXPECT_TRUE(land.DLast);
  }
}

TEST_F(TerrainLayersTest, AMissingLandTextureReadsGrey) {
  std::filesystem::remove(ConfigRecord.InstallPath + "/textures/rock1C.jpg");
  EXPECT_THROW(scene::LoadLandTextureSet(1), std::runtime_error);
  TLandColours land([](int) { return 0; });
  EXPECT_TRUE(Near(land.At(60, 0, 0), kB));  // loaded before the missing one
  EXPECT_EQ(land.At(5000, 7, 9), scene::kMissingLandTexture);
  EXPECT_EQ(land.At(20000, 7, 9), scene::kMissingLandTexture);
}

TEST_F(TerrainLayersTest, LandAndDepthLayersColourTheirCellsWithTheNorthAtTheTop) {
  // West half land rising eastward to 60, east half sea from -10 to -290.
  const int n = 64;
  TOpenIntArray heights;
  Fill(heights, n, [](int x, int y) { return x < 32 ? 60 + y : -10 - (x - 32) * 9; });
  TDepthPalette palette{TDepthPalette::NoLoad{}};
  palette.AddEntry(-300, -150, 255, 0, 0, 0, 0, 255);  // red to blue
  palette.AddEntry(-150, 0, 0, 255, 0, 255, 255, 255);  // green to white
  QImage layer;
  TLandColours land([](int) { return 0; });
  RenderLandLayer(layer, heights, 0, land);
  ASSERT_EQ(layer.size(), QSize(n, n));
  EXPECT_EQ(layer.format(), QImage::Format_RGB888);
  EXPECT_TRUE(Near(At(layer, 10, 0), kB));          // land
  EXPECT_EQ(At(layer, 40, 10), qRgb(255, 255, 255));  // sea stays white
  RenderDepthLayer(layer, heights, 0, palette);
  EXPECT_TRUE(Near(At(layer, 10, 0), kB));  // land kept
  // Column 32 (height -10) on the second band, near its white end.
  EXPECT_EQ(At(layer, 32, 5), QRgb(0xFF000000 | TDepthPalette::BlendColour(140, 150, 0x00FF00, 0xFFFFFF)));
  // Column 63: -289, near the red end of the first band.
  EXPECT_EQ(At(layer, 63, 5), QRgb(0xFF000000 | TDepthPalette::BlendColour(11, 150, 0xFF0000, 0x0000FF)));

  // Row 0 is the north edge: a cell at the top row of cells shows at pixel row 0.
  TOpenIntArray one;
  Fill(one, n, [](int x, int y) { return x == 5 && y == n - 1 ? 5000 : -100; });
  RenderLandLayer(layer, one, 0, land);
  EXPECT_TRUE(Near(At(layer, 5, 0), kC));
  EXPECT_EQ(At(layer, 5, n - 1), qRgb(255, 255, 255));
}

// The passes work on whole heights with band tables, keep the random state
// in a register and turn the raster by blocks; they must paint exactly what
// the cell-by-cell rule paints, draw for the same cells in the same order,
// and leave the band flags as it leaves them.
TEST_F(TerrainLayersTest, LayerPassesPaintWhatTheCellRuleSays) {
  // Textures whose pixels differ, so that a wrong column or row shows.
  const std::string folder = ConfigRecord.InstallPath + "/textures";
  const auto writeTextures = [&](int w, int h) {
    int k = 0;
    for (const char* name : {"sand2A.jpg", "grass1A.jpg", "grass1B.jpg", "rock1C.jpg", "snow1D.jpg"}) {
      QImage img(w, h, QImage::Format_RGB32);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 37 + k * 50) & 255, (y * 23 + k * 90) & 255, (x * y + k) & 255));
      ASSERT_TRUE(writeJpeg(img, QString::fromStdString(folder + "/" + name), 95));
      ++k;
    }
    scene::LoadLandTextureSet(1);
  };
  TDepthPalette palette{TDepthPalette::NoLoad{}};
  palette.AddEntry(-300, -100, 255, 0, 0, 0, 0, 255);
  palette.AddEntry(-100, 40, 0, 255, 0, 255, 255, 255);
  palette.Smooth = true;

  struct Case {
    int n;             // 48 is not a whole number of strips: the plain turn
    int texW, texH;    // 24 x 20 is not a power of two: the general lookup
    double water;      // whole and fractional water levels
    bool xorShift;     // the window's own source, or any other
  };
  const Case cases[] = {
      {64, 16, 16, 0, true},    {64, 16, 16, 0.5, false}, {48, 16, 16, -20.25, true},
      {64, 24, 20, 1234, true}, {48, 24, 20, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "n " << c.n << " texture " << c.texW << "x" << c.texH << " water "
                                      << c.water << (c.xorShift ? " xorshift" : " other"));
    writeTextures(c.texW, c.texH);
    // Heights through every band, in runs and in noise; the first columns
    // step over each band border.
    TOpenIntArray heights;
    Fill(heights, c.n, [&](int x, int y) {
      static const int borders[] = {0, 50, 1000, 1500, 2000, 10000, 12000};
      if (x < 7) return int(std::floor(c.water)) + borders[x] + y % 5 - 2;
      const int base = int(c.water) - 400 + (x * 331 + y * 97) % 13400;
      return (x + y) % 5 == 0 ? base : base - (x * 7919 + y * 104729) % 900;
    });
    const auto source = [&](uint32_t seed) -> TRandomInt {
      if (c.xorShift) return TLayerXorShift{std::make_shared<uint32_t>(seed)};
      auto rng = std::make_shared<std::minstd_rand>(seed);
      return [rng](int n) { return int((*rng)() % uint32_t(n)); };
    };
    TLandColours pass(source(77)), rule(source(77));
    QImage layer;
    RenderLandLayer(layer, heights, c.water, pass);
    QImage expected(c.n, c.n, QImage::Format_RGB888);
    for (int i = 0; i < c.n; ++i)
      for (int j = 0; j < c.n; ++j) {
        const int H = heights(j, c.n - 1 - i);
        expected.setPixel(j, i, H > c.water ? rule.At(H - c.water, j, i) | 0xFF000000u : 0xFFFFFFFFu);
      }
    int wrong = 0;
    for (int i = 0; i < c.n && wrong < 5; ++i)
      for (int j = 0; j < c.n && wrong < 5; ++j)
        if (layer.pixel(j, i) != expected.pixel(j, i)) {
          ADD_FAILURE() << "land pixel " << j << "," << i << " height " << heights(j, c.n - 1 - i) << " got "
                        << std::hex << layer.pixel(j, i) << " want " << expected.pixel(j, i) << std::dec;
          ++wrong;
        }
    EXPECT_EQ(pass.BLast, rule.BLast);
    EXPECT_EQ(pass.DLast, rule.DLast);
    EXPECT_EQ(pass.Random(1000), rule.Random(1000)) << "the sources drew a different number of times";

    RenderDepthLayer(layer, heights, c.water, palette);
    const TDepthColourTable table(palette, c.water);
    for (int i = 0; i < c.n; ++i)
      for (int j = 0; j < c.n; ++j) {
        const int H = heights(j, c.n - 1 - i);
        if (H <= c.water) expected.setPixel(j, i, table.At(int16_t(H)) | 0xFF000000u);
      }
    EXPECT_EQ(layer, expected);
  }
}

TEST_F(TerrainLayersTest, DepthColoursFlatAndSmoothAndAtTheWaterLevel) {
  TDepthPalette palette{TDepthPalette::NoLoad{}};
  palette.AddEntry(-200, -100, 0, 0, 255, 0, 255, 0);
  palette.AddEntry(-100, 0, 255, 0, 0, 255, 255, 0);
  struct Case {
    bool smooth;
    double h;
    uint32_t colour;
  };
  const Case cases[] = {
      {true, -200, 0x0000FF},  {true, -150, TDepthPalette::BlendColour(50, 100, 0x0000FF, 0x00FF00)},
      {true, -100, 0x00FF00},  {true, -99, TDepthPalette::BlendColour(1, 100, 0xFF0000, 0xFFFF00)},
      {true, -500, 0x0000FF},  // deeper than every band: the first band's blend, clamped
      {true, 50, 0xFFFF00},    // above every band: the last band, clamped
      {false, -150, 0x0000FF}, {false, -99, 0xFF0000}, {false, 50, 0xFF0000},
  };
  for (const Case& c : cases) {
    palette.Smooth = c.smooth;
    EXPECT_EQ(DepthColour(palette, c.h), c.colour) << c.smooth << " " << c.h;
  }
  palette.Smooth = true;
  const TDepthColourTable table(palette, -20);
  EXPECT_EQ(table.At(-20), 0xFFFFFFu);  // the water level itself
  EXPECT_EQ(table.At(-21), DepthColour(palette, -21));
  EXPECT_EQ(table.At(-32768), DepthColour(palette, -32768));
  EXPECT_EQ(DepthColour(TDepthPalette{TDepthPalette::NoLoad{}}, -10), 0xFFFFFFu);
}

TEST_F(TerrainLayersTest, SeabedLayerWithAndWithoutSoundingsAndInterpolation) {
  const int n = 64;
  TOpenIntArray heights, rough, hard;
  Fill(heights, n, [](int x, int) { return x < 16 ? 100 : -50; });
  Fill(rough, n, [](int x, int) { return x; });
  Fill(hard, n, [](int, int y) { return y; });
  TRHTrackMask mask;
  mask.SetWindow(0, 1024, 1024, 0);  // Mercator metres are mask pixels
  TRHPoints points;
  points.push_front({40, float(1024 - 30), 5, 5});
  mask.Update(points, n);
  TRHLayerInput in;
  in.Heights = &heights;
  in.Roughness = &rough;
  in.Hardness = &hard;
  in.TrackMask = &mask.Mask;
  in.ColourAt = [](int32_t r, int32_t h) { return int32_t(0x0000FF | (r << 8) | (h << 16)); };  // 0x00BBGGRR
  TLandColours land([](int) { return 0; });
  QImage layer;

  // Without interpolation only cells near a sounding are coloured.
  RenderRHLayer(layer, in, land);
  EXPECT_TRUE(Near(At(layer, 5, 5), kB));             // land
  EXPECT_EQ(At(layer, 60, 60), qRgb(255, 255, 255));  // wet, far from the sounding
  // Pixel (40, 30) shows cell (40, 33): roughness 40, hardness 33.
  EXPECT_EQ(At(layer, 40, 30), qRgb(255, 40, 33));
  // With interpolation every wet cell.
  in.Interpolate = true;
  RenderRHLayer(layer, in, land);
  EXPECT_EQ(At(layer, 60, 60), qRgb(255, 60, 3));
  EXPECT_TRUE(Near(At(layer, 5, 5), kB));
  // No soundings at all: white below the water, land above.
  in.Interpolate = false;
  TRHTrackMask empty;
  empty.Update({}, n);
  in.TrackMask = &empty.Mask;
  RenderRHLayer(layer, in, land);
  EXPECT_EQ(At(layer, 40, 30), qRgb(255, 255, 255));
  EXPECT_TRUE(Near(At(layer, 5, 5), kB));

  // The class raster: [row from the top][column] of hardness, roughness.
  TOpenShortIntArray classes;
  classes.Allocate(n);
  in.Classes = &classes;
  in.ClassIndexAt = [](int32_t h, int32_t r) { return int(h % 8) * 10 + int(r % 8); };
  RenderRHLayer(layer, in, land);
  EXPECT_EQ(classes(30, 40), (33 % 8) * 10 + 40 % 8);
  EXPECT_EQ(classes(0, 7), ((n - 1) % 8) * 10 + 7);
}

TEST_F(TerrainLayersTest, TrackMaskDrawsOnlyNewSoundingsUntilAFullRebuild) {
  const int n = 256;
  TRHTrackMask mask;
  mask.SetWindow(1000, 5000, 2024, 3976);  // 1 metre a pixel, y up
  EXPECT_DOUBLE_EQ(mask.Kx, 1);
  EXPECT_DOUBLE_EQ(mask.Ky, 1);
  TRHPoints points;
  points.push_front({1100, 4900, 1, 1});  // pixel (100, 100)
  mask.Update(points, n);
  ASSERT_EQ(mask.Mask.format(), QImage::Format_Grayscale8);
  EXPECT_EQ(mask.DrawnCount, 1);
  EXPECT_EQ(qGray(mask.Mask.pixel(100, 100)), 0);
  EXPECT_EQ(qGray(mask.Mask.pixel(115, 100)), 0);    // on the radius
  EXPECT_EQ(qGray(mask.Mask.pixel(116, 100)), 255);  // beyond it
  EXPECT_EQ(qGray(mask.Mask.pixel(111, 111)), 255);  // outside the disc's corner

  // Incremental: a new sounding at the head is drawn, the old one is not again.
  mask.Mask.fill(255);
  points.push_front({1200, 4800, 1, 1});  // pixel (200, 200)
  points.push_front({1000 + 5000, 4800, 1, 1});  // far east: off the mask, not drawn
  mask.Update(points, n);
  EXPECT_EQ(mask.DrawnCount, 3);
  EXPECT_EQ(qGray(mask.Mask.pixel(200, 200)), 0);
  EXPECT_EQ(qGray(mask.Mask.pixel(100, 100)), 255);
  // Nothing new: nothing drawn.
  mask.Mask.fill(255);
  mask.Update(points, n);
  EXPECT_EQ(qGray(mask.Mask.pixel(200, 200)), 255);

  // A full rebuild starts white and draws them all; a disc near the edge is clipped.
  points.push_front({1000 + 3, 5000 - 250, 1, 1});
  mask.FullRebuild = true;
  mask.Update(points, n);
  EXPECT_FALSE(mask.FullRebuild);
  EXPECT_EQ(mask.DrawnCount, 4);
  EXPECT_EQ(qGray(mask.Mask.pixel(100, 100)), 0);
  EXPECT_EQ(qGray(mask.Mask.pixel(200, 200)), 0);
  EXPECT_EQ(qGray(mask.Mask.pixel(0, 250)), 0);
  EXPECT_EQ(qGray(mask.Mask.pixel(50, 50)), 255);
}

}  // namespace
