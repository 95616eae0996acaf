// The palette toolbar's files and arithmetic without a display: palette
// names and files in a temporary data folder, the automatic range, shading,
// contour intervals across units, the tide row and the legend painted
// offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>

#include "chart/PaletteTools.h"
#include "foundation/Format.h"
#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
#include "platform/testsupport/TempPrefix.h"
#include "store/DepthPalette.h"

using namespace hx;
using namespace hx::chart;

namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "chart_palette_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

void Write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A palette of n bands, each its own colour, spread over 0 .. -n*100.
TDepthPalette Bands(int n) {
  TDepthPalette p{TDepthPalette::NoLoad{}};
  for (int i = 0; i < n; ++i) p.AddEntry(0, 0, (i * 37) % 256, (i * 91) % 256, 255 - (i * 23) % 256, 0, 0, 0);
  p.NegativeDepths = true;
  p.SpreadDepths(0, -100 * n, 0);
  return p;
}

class PaletteFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    DepthUnit = 0;
    AppClass = HalvorixAppClass();
    ConfigRecord.DataPath = prefix.path() + "/data";
    HalvorixRecord.HeightScale = 10;
  }
  hx::testing::TempPrefix prefix;
};

}  // namespace

TEST_F(PaletteFiles, NamesResolveInsideThePaletteFoldersOnly) {
  const std::string suite = ConfigRecord.DataPath + "/HalvorixPalettes/";
  const std::string user = ConfigRecord.DataPath + "/UserPalettes/";
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"Halvorix #1", suite + "pal0.cpt"},
      {"Halvorix #3", suite + "pal2.cpt"},
      {"  Halvorix #8 ", suite + "pal7.cpt"},
      {"Ondrix Pro", suite + "pal7.cpt"},
      {"Reef", user + "Reef.cpt"},
      {"", ""},
      {"../Reef", ""},
      {"..", ""},
      {"sub/Reef", ""},
      {"sub\\Reef", ""},
      {"/etc/passwd", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PaletteFileFor(c.name), c.file) << c.name;
  EXPECT_EQ(UserPaletteFileFor("../../x"), "");
}

TEST_F(PaletteFiles, ListHoldsTheSuitesEightThenUserPalettes) {
  Write(ConfigRecord.DataPath + "/UserPalettes/Reef.cpt", "0 1 2 3 10 4 5 6\n");
  Write(ConfigRecord.DataPath + "/UserPalettes/Night.CPT", "0 1 2 3 10 4 5 6\n");
  Write(ConfigRecord.DataPath + "/UserPalettes/notes.txt", "x");
  Write(ConfigRecord.DataPath + "/UserPalettes/a..b.cpt", "0 1 2 3 10 4 5 6\n");
  const std::vector<std::string> plain = PaletteListNames(0);
  const std::vector<std::string> want{"Halvorix #1", "Halvorix #2", "Halvorix #3", "Halvorix #4", "Halvorix #5",
                                      "Halvorix #6", "Halvorix #7", "Halvorix #8", "Night",       "Reef"};
  EXPECT_EQ(plain, want);
  EXPECT_EQ(PaletteListNames(2)[7], "Ondrix Pro");
}

TEST_F(PaletteFiles, UnreadableLinesAreSkippedAndAnEmptyFileKeepsThePalette) {
  const std::string good = ConfigRecord.DataPath + "/UserPalettes/Reef.cpt";
  Write(good,
        "# COLOR_MODEL = RGB\n"
        "\n"
        "-100 0 0 255 -50 0 128 255\n"
        "  bad line here\n"
        "-50\t0 128 255\t0 0 255 255\n"
        "B 0 0 0\nF 255 255 255\nN 128 128 128\n");
  TDepthPalette p{TDepthPalette::NoLoad{}};
  ASSERT_TRUE(ReadPaletteInto(p, good));
  ASSERT_EQ(p.Count(), 2);
  EXPECT_EQ(p.GetEntry(0).Z1, -100);
  EXPECT_EQ(EntryColour(p.GetEntry(1).Colour2), 0x00FFFFu);

  for (const char* text : {"", "# only a comment\n\nB 0 0 0\n"}) {
    const std::string empty = ConfigRecord.DataPath + "/UserPalettes/Empty.cpt";
    Write(empty, text);
    EXPECT_FALSE(ReadPaletteInto(p, empty));
    EXPECT_EQ(p.Count(), 2) << "the previous palette stays";
  }
  EXPECT_FALSE(ReadPaletteInto(p, ConfigRecord.DataPath + "/UserPalettes/Missing.cpt"));
  EXPECT_FALSE(ReadPaletteInto(p, ""));
  EXPECT_EQ(p.Count(), 2);
}

// A user palette beyond the palette cap is refused with the reason and the
// previous palette stays; one at the cap is read.
TEST_F(PaletteFiles, AFileBeyondThePaletteCapIsRefusedWithTheReason) {
  const std::string band = "-100 0 0 255 -50 0 128 255\n";
  const std::string path = ConfigRecord.DataPath + "/UserPalettes/Huge.cpt";
  TDepthPalette p{TDepthPalette::NoLoad{}};
  std::string why = "stale";
  for (const std::uintmax_t size : {kPaletteFileCap.bytes, kPaletteFileCap.bytes + 1}) {
    SCOPED_TRACE(size);
    std::string text;
    while (text.size() + band.size() <= size) text += band;
    text += std::string(size - text.size(), '\n');
    Write(path, text);
    const bool read = ReadPaletteInto(p, path, &why);
    EXPECT_EQ(read, size == kPaletteFileCap.bytes);
    EXPECT_EQ(why, read ? "" : "the file holds 65537 bytes, more than a palette's 65536");
    EXPECT_EQ(p.Count(), int(kPaletteFileCap.bytes / band.size()));
  }
}

TEST(PaletteRange, StepFollowsTheSpan) {
  const struct {
    float a, b, step;
  } cases[] = {{0, 0.5f, 1}, {0, 7, 0.1f}, {3500, 0, 100}, {0, 25000, 1000}, {10, 260, 10}, {0, 5, 0.1f}, {2, 2, 1}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(PaletteRangeStep(c.a, c.b), c.step) << c.a << " " << c.b;
}

TEST(PaletteRange, AutomaticRangeOverFlatLandAndLakeAreas) {
  DepthUnit = 0;
  const struct {
    const char* what;
    float min, max;
    bool inshore;
    double water, lake;
    int scale;
    int32_t low, high;
  } cases[] = {
      // Inshore flat at 12 m (raster -120): at least 10 raster units deep.
      {"flat inshore", -120, -120, true, 0, 0, 10, 12, 13},
      // Deepsea flat at 40 m: at least one unit.
      {"flat deepsea", -40, -40, false, 0, 0, 1, 40, 41},
      // All land: the deep end is the water level less 100.
      {"all land", 50, 300, true, 0, 0, 10, 0, 11},
      {"all land deepsea", 5, 30, false, 0, 0, 1, 0, 110},
      // 3 .. 87 m of water with land above.
      {"sea and land", -870, 120, true, 0, 0, 10, 0, 88},
      // A lake at 200 m: heights 1400 .. 1950 (raster), water at 2000; the
      // boxes show 5 .. 61 m below the lake's surface.
      {"lake", 1400, 1950, true, 2000, 2000, 10, 5, 61},
  };
  for (const auto& c : cases) {
    const TAutoRange r = AutoRangeFor(c.min, c.max, c.inshore, c.water, c.lake, c.scale);
    EXPECT_EQ(r.Low, c.low) << c.what;
    EXPECT_EQ(r.High, c.high) << c.what;
    EXPECT_LT(r.Low, r.High) << c.what;
  }
}

// Near-flat rasters in tenths (Inshore): the boxes' whole numbers must
// still hold the shallowest and deepest height they were made from, in
// every depth unit, or the data beyond them is all one saturated colour.
TEST(PaletteRange, AutomaticRangeHoldsTheRastersMinimumAndMaximum) {
  const struct {
    double shallow, deep;  // metres
  } rasters[] = {{3.8, 4.0}, {1.6, 2.5}, {0.4, 0.9}, {97, 108}, {2.0, 2.05}};
  for (int unit : {0, 1, 2}) {
    DepthUnit = unit;
    for (const auto& c : rasters) {
      const float mx = float(-c.shallow * 10), mn = float(-c.deep * 10);
      const TAutoRange r = AutoRangeFor(mn, mx, true, 0, 0, 10);
      const double top = MetresToDepthUnit(float(c.shallow)), bottom = MetresToDepthUnit(float(c.deep));
      EXPECT_LE(r.Low, top + 1e-4) << c.shallow << " .. " << c.deep << " m, unit " << unit;
      EXPECT_GE(r.High, bottom - 1e-4) << c.shallow << " .. " << c.deep << " m, unit " << unit;
      EXPECT_LT(r.Low, r.High);
    }
  }
  DepthUnit = 0;
}

TEST(Shading, StrengthByLevel) {
  const int want[] = {1, 6, 13, 32, 64, 128, 192};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ShadingStrength(i, 64), want[i]) << i;
  EXPECT_EQ(ShadingStrength(5, 10), 128);
  EXPECT_EQ(ShadingStrength(9, 50), 50);
  EXPECT_EQ(ShadingStrength(1, 25), 2);  // 2.5 goes to the even neighbour
}

TEST(DepthUnits, ContourIntervalAndRangeThroughFeetAndFathoms) {
  EXPECT_EQ(ContourIntervalText(0.5, 2), "1");
  EXPECT_EQ(ContourIntervalText(10, 2), "33");
  EXPECT_EQ(ContourIntervalText(10, 1), "5.47");
  EXPECT_EQ(ContourIntervalText(10, 0), "10.00");
  // Metres -> feet -> metres keeps 0 .. 3000.
  DepthUnit = 2;
  const float feet = std::nearbyint(MetresToDepthUnit(3000));
  EXPECT_EQ(feet, 9842);
  EXPECT_EQ(std::nearbyint(DepthUnitToMetres(feet)), 3000);
  DepthUnit = 1;
  EXPECT_EQ(std::nearbyint(MetresToDepthUnit(3000)), 1640);
  DepthUnit = 0;
}

TEST(TideRow, HeightStreamAndDirection) {
  DepthUnit = 0;
  EXPECT_EQ(TideReadoutText(1.2f, 0.8f, 45, "m"), "1.2m 0.8kt 45\u00BA");
  EXPECT_EQ(TideReadoutText(-0.35f, 0, 0, "m"), "-0.3m");
  DepthUnit = 2;
  EXPECT_EQ(TideReadoutText(1.0f, 0, 270, "ft"), "3.3ft 270\u00BA");
  DepthUnit = 0;
}

TEST(Legend, LabelsEveryThirdBandOfTwentyFiveAndEveryBandOfNine) {
  EnsureApp();
  DepthUnit = 0;
  HalvorixRecord.HeightScale = 10;
  struct Case {
    int bands;
    std::vector<int> labelled;
  } cases[] = {{9, {8, 7, 6, 5, 4, 3, 2, 1}}, {25, {24, 21, 18, 15, 12, 9, 6, 3}}};
  for (const Case& c : cases) {
    TDepthPalette p = Bands(c.bands);
    std::vector<int> got;
    for (const TLegendLabel& l : LegendLabels(p, 0)) got.push_back(l.Band);
    EXPECT_EQ(got, c.labelled) << c.bands;
    // The label of a band is its deep edge in metres.
    const auto labels = LegendLabels(p, 0);
    EXPECT_EQ(labels.front().Text, Format("%.1f", {double(-p.GetEntry(c.labelled.front()).Z1) / 10.0}));

    for (bool night : {false, true}) {
      QImage img(110, 300, QImage::Format_RGB32);
      img.fill(night ? QColor(0x3F, 0x3F, 0x3F) : QColor(240, 240, 240));
      QPainter painter(&img);
      TLegendStyle style;
      style.Night = night;
      const int y = PaintDepthLegend(painter, img.size(), p, style);
      painter.end();
      const int rowH = (300 - 2) / c.bands;
      EXPECT_EQ(y, 1 + c.bands * rowH);
      // The top band shows the last entry, the bottom band the first (block
      // colours at the band's middle when not smooth; smooth ends at colour 1).
      p.Smooth = false;
      QImage flat(110, 300, QImage::Format_RGB32);
      flat.fill(Qt::black);
      QPainter fp(&flat);
      PaintDepthLegend(fp, flat.size(), p, style);
      fp.end();
      p.Smooth = true;
      EXPECT_EQ(flat.pixel(10, 1 + rowH / 2) & 0xFFFFFF, EntryColour(p.GetEntry(c.bands - 1).Colour1));
      EXPECT_EQ(flat.pixel(10, 1 + (c.bands - 1) * rowH + rowH / 2) & 0xFFFFFF, EntryColour(p.GetEntry(0).Colour1));
      // Some ink was written right of the bands where labels go.
      int ink = 0;
      const QRgb ground = img.pixel(100, 299);
      for (int yy = 0; yy < y; ++yy)
        for (int xx = 26; xx < 100; ++xx) ink += img.pixel(xx, yy) != ground;
      EXPECT_GT(ink, 50) << c.bands << (night ? " night" : " day");
      if (const char* dir = std::getenv("HX_PICTURES"))
        img.save(QString("%1/legend_%2_%3.png").arg(dir).arg(c.bands).arg(night ? "night" : "day"));
    }
  }
}
