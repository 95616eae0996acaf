// The plotter entries and the read-out rules of the chart window.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cmath>
#include <cstring>
#include <limits>

#include "chart/PlotterLink.h"

using namespace hx;
using namespace hx::chart;

// Fixes the byte layout of one mark entry by reading raw offsets, so moving a field fails here
// even if encoding and decoding still agree with each other. The colour fills bytes 17 to 20, the
// name's ten characters bytes 21 to 30 and its terminator byte 31.
TEST(PlotterLink, MarkEntryKeepsItsBytesWhereThePlotterReadsThem) {
  TPlotterMarkEntry e;
  TPlotterMark m;
  m.Lat = 37.5;
  m.Lon = -122.25;
  m.Symbol = 254;
  m.Colour = 16711680;
  m.Name = "PFrustrumXYZ";  // longer than the field: cut to 10
  m.Depth = 12.5f;
  EncodePlotterMark(e, m);
  double lat;
  std::memcpy(&lat, e.Bytes, 8);
  EXPECT_EQ(lat, 37.5);
  int32_t colour;
  // Offset 17 is not aligned for a 4-byte integer, so the value is copied out instead of read
  // through a cast pointer.
  std::memcpy(&colour, e.Bytes + 17, 4);
  EXPECT_EQ(colour, 16711680);
  EXPECT_EQ(e.Bytes[16], 254);
  EXPECT_EQ(e.Bytes[31], 0);  // the name stays zero-terminated
  float depth;
  std::memcpy(&depth, e.Bytes + 32, 4);
  EXPECT_EQ(depth, 12.5f);
  const TPlotterMark back = DecodePlotterMark(e);
  EXPECT_EQ(back.Name, "PFrustrumX");
  EXPECT_EQ(back.Lon, -122.25);
}

// A point at 0/0 ends the line, except in first place, where it counts as a real point. The unused
// rest of the zeroed array therefore ends the two three-point cases.
TEST(PlotterLink, LinePointCountEndsBeforeTheFirstEmptyPointAfterTheFirst) {
  struct Case {
    std::vector<std::pair<double, double>> points;
    int count;
  };
  const Case cases[] = {
      {{{1, 1}, {0, 0}, {2, 2}}, 1},
      {{{0, 0}, {1, 1}, {2, 2}}, 3},
      {{{1, 1}, {2, 2}, {3, 3}}, 3},
  };
  for (const Case& c : cases) {
    TPlotterLine l{};
    for (size_t i = 0; i < c.points.size(); ++i) WritePlotterPoint(l.Points[i], c.points[i].first, c.points[i].second);
    EXPECT_EQ(PlotterLinePointCount(l), c.count);
  }
  // No empty point ends this line, so the size of the array has to stop the count.
  TPlotterLine full{};
  for (auto& p : full.Points) WritePlotterPoint(p, 1, 1);
  EXPECT_EQ(PlotterLinePointCount(full), 100);
  EXPECT_EQ(PlotterLinePattern(3), 0xE4E4);
  EXPECT_EQ(PlotterLinePattern(200), 0xFFFF);
}

TEST(PlotterLink, PositionsCentresAndLongitudes) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    double lat, lon;
    bool usable;
  };
  // Only both values at exactly zero mean "no position"; 0/1e-9 passes. Longitudes are accepted up
  // to 360 but not below -180.
  for (const Case& c : {Case{0, 0, false}, Case{nan, 1, false}, Case{1, inf, false}, Case{91, 1, false},
                        Case{1, -181, false}, Case{1, 360, true}, Case{-90, 0.5, true}, Case{0, 1e-9, true}})
    EXPECT_EQ(UsablePlotterPosition(c.lat, c.lon), c.usable) << c.lat << " " << c.lon;
  // Longitudes above 180 fold to the west: 200 - 360 = -160, while 180 itself stays.
  EXPECT_EQ(PlotterLongitude(200), -160);
  EXPECT_EQ(PlotterLongitude(180), 180);
  EXPECT_EQ(PlotterLongitude(-170), -170);

  TPlotterData d{};
  // Takes both latitudes first, then both longitudes, though in the block each latitude is
  // followed by its longitude.
  auto put = [&](double a, double b, double c, double e) {
    std::memcpy(d.Bytes + 129, &a, 8);
    std::memcpy(d.Bytes + 145, &b, 8);
    std::memcpy(d.Bytes + 137, &c, 8);
    std::memcpy(d.Bytes + 153, &e, 8);
  };
  double lat, lon;
  put(10, 20, 100, 110);
  ASSERT_TRUE(PlotterCentre(d, lat, lon));
  EXPECT_EQ(lat, 15);
  EXPECT_EQ(lon, 105);
  // The mean would be 90, so averaging before checking would hide the bad 91.
  put(89, 91, 0, 0);
  EXPECT_FALSE(PlotterCentre(d, lat, lon));
  put(nan, 1, 0, 0);
  EXPECT_FALSE(PlotterCentre(d, lat, lon));

  EXPECT_EQ(PlotterSetupCaption(1), "Quillmar Setup");
  EXPECT_EQ(PlotterSetupCaption(2), "Ondrix Setup");
  EXPECT_EQ(PlotterSetupCaption(0), "Ondrix Setup");
  EXPECT_EQ(PlotterSetupCaption(3), "Plotter Setup");
}

TEST(PlotterLink, SegmentsAreClippedToTheWindow) {
  const QRectF window(QPointF(0, 0), QPointF(512, 512));
  // The end points are changed in place: this level line keeps only its stretch from x = 0 to x =
  // 512.
  QPointF a(-1e7, 256), b(1e7, 256);
  ASSERT_TRUE(ClipSegment(a, b, window));
  EXPECT_NEAR(a.x(), 0, 1e-6);
  EXPECT_NEAR(b.x(), 512, 1e-6);
  // Spans the window's full height but stays left of it, so nothing remains to draw.
  QPointF c(-10, -10), d(-5, 600);
  EXPECT_FALSE(ClipSegment(c, d, window));
  QPointF e(10, 10), f(20, 30);
  ASSERT_TRUE(ClipSegment(e, f, window));
  EXPECT_EQ(e, QPointF(10, 10));
  EXPECT_EQ(f, QPointF(20, 30));
  QPointF g(std::nan(""), 1), h(2, 2);
  EXPECT_FALSE(ClipSegment(g, h, window));
}

TEST(Readouts, BearingInFourQuadrantsAndNorthReadsZero) {
  // Scene x is minus the cell column (east), z the cell row (north).
  struct Case {
    QVector3D target;
    double bearing;
  };
  // For example, the target {90, 0, 110} lies 10 east and 10 north of here, which gives 45. A
  // target straight above has no direction and reads 0.
  const QVector3D o(100, 0, 100);
  for (const Case& c : {Case{{100, 0, 110}, 0}, Case{{90, 0, 110}, 45}, Case{{90, 0, 100}, 90},
                        Case{{90, 0, 90}, 135}, Case{{100, 0, 90}, 180}, Case{{110, 0, 90}, 225},
                        Case{{110, 0, 100}, 270}, Case{{110, 0, 110}, 315}, Case{{100, 50, 100}, 0},
                        Case{{100.0f + 1e-6f, 0, 200}, 0}})
    EXPECT_NEAR(SceneBearing(o, c.target), c.bearing, 1e-3) << c.target.x() << "," << c.target.z();
  // Never 360.
  EXPECT_LT(SceneBearing(o, QVector3D(100.0f + 1e-6f, 0, 200)), 360);
}

TEST(Readouts, PointToPointTextsAtTheirBoundaries) {
  struct Case {
    bool metric;
    double metres;
    const char* text;
  };
  // Without metric units, nautical miles start at exactly 200 m: 200 / 1852 = 0.108, shown as
  // 0.11. With them, 1000 m still reads in metres.
  for (const Case& c : {Case{false, 200, "0.11 nm"}, Case{false, 199.9, "199.9 m"}, Case{false, 1852 * 1500.0, "1,500.00 nm"},
                        Case{true, 1000, "1000.0m"}, Case{true, 1500, "1.500km"}, Case{true, 0, "0.0m"}})
    EXPECT_EQ(PointToPointText(c.metric, c.metres), c.text) << c.metres;
}

// The cells give 30 m and 40 m, so 50 m across; with 12 m of depth the length is the root of 2500
// + 144, about 51.42. Latitude scales only the horizontal part, by its cosine.
TEST(Readouts, MooringLineLengthInMetres) {
  // 3-4-5 cells of 10 m at the equator, 12 m deeper at the far end.
  EXPECT_NEAR(MooringLineLength(3, 4, 10, 0, 12), 51.4198, 1e-3);
  // At 60 degrees the horizontal half, the depth unchanged.
  EXPECT_NEAR(MooringLineLength(3, 4, 10, 60, 0), 25, 1e-9);
  EXPECT_NEAR(MooringLineLength(0, 0, 10, 60, 7), 7, 1e-9);
}

TEST(Readouts, DropKindsMenuTagsAndTargetText) {
  EXPECT_EQ(DropKindFor(0, 2).MarkType, 1);
  EXPECT_STREQ(DropKindFor(3, 6).Caption, "Drop cube");
  EXPECT_STREQ(DropKindFor(3, 7).Caption, "Drop Cube");
  EXPECT_EQ(DropKindFor(4, 8).MarkType, 2);
  EXPECT_EQ(DropKindFor(4, 8).ImageIndex, 5);
  // Two tag ranges share colours: 1 and 10 both give 255, 4 and 13 both give 32768. Red is the low
  // byte.
  for (auto [tag, colour] : {std::pair{10, 255}, {11, 16711680}, {12, 16777215}, {13, 32768}, {14, -1}, {1, 255},
                             {4, 32768}, {5, -1}})
    EXPECT_EQ(ColourForMenuTag(tag), colour) << tag;
  // Halves round up, so 1.25 reads 1.3. A bearing of 359.6 reads 360 here, unlike SceneBearing,
  // which stays below it.
  EXPECT_EQ(TargetReadout(9.96f, 1.25f, 359.6f, 10, 0.04f, 2),
            "Spd:10.0kt Rng:1.3nm Brg:360 Hdg:10\n\r CPA:0.0nm CPAT:2.0m");
}

TEST(PlotterLink, MarkImageFillsBlackPixelsOfAnImageListSymbolWithTheColour) {
  int argc = 1;
  char name[] = "plotter_link_tests";
  char* argv[] = {name, nullptr};
  // Qt needs the application object before text can be painted on an image, and keeps a reference
  // to argc, so both locals must outlive it.
  QGuiApplication app(argc, argv);
  QImage symbol(24, 24, QImage::Format_RGB888);
  symbol.fill(Qt::white);
  symbol.setPixel(3, 4, qRgb(0, 0, 0));
  symbol.setPixel(5, 5, qRgb(10, 20, 30));
  const QImage img = PlotterMarkImage(2, 40, 255, {symbol});  // above 37: image 0
  EXPECT_EQ(img.size(), QSize(24, 24));
  // The colour 255 has red in its low byte while a Qt pixel has it in the high one, hence
  // 0xFF0000. The mask drops the alpha byte.
  EXPECT_EQ(img.pixel(3, 4) & 0xFFFFFF, 0xFF0000u);
  // Nearly black is not black: the pixel 10, 20, 30 keeps its value.
  EXPECT_EQ(img.pixel(5, 5) & 0xFFFFFF, 0x0A141Eu);
  EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
  // A drawn symbol puts some of the colour on white.
  const QImage drawn = PlotterMarkImage(1, 'A', 32768, {});
  // The glyph's shape depends on the font, so one matching pixel anywhere is enough. White fails
  // on its red of 255 and black on its green of 0.
  bool green = false;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) green = green || (qGreen(drawn.pixel(x, y)) > 60 && qRed(drawn.pixel(x, y)) < 60);
  EXPECT_TRUE(green);
}
