// The 2D map over a height source built from a real embedded database: the
// frames, the painting and the mouse tools.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <QLabel>

#include <cmath>

#include "controls/tests/ControlsTestSupport.h"
#include "mapedit/MapFrm.h"
#include "mapedit/tests/MapTestSupport.h"

namespace hx::testing {
namespace {

TEST(BoatTest, HullAndViewLineFollowTheHeadings) {
  struct Case {
    int heading, viewHeading;
    QPoint bow, portStern, view;
  };
  // Boat 30 x 10 at (100, 100): bow 15 ahead, sterns 15 behind, 5 aside.
  const Case cases[] = {
      {0, 0, {100, 85}, {95, 115}, {100, 70}},
      {90, 90, {115, 100}, {85, 95}, {130, 100}},
      {180, 270, {100, 115}, {105, 85}, {70, 100}},
      {270, 180, {85, 100}, {115, 105}, {100, 130}},
  };
  for (const Case& c : cases) {
    TBoat b(30, 10);
    b.Heading = c.heading;
    b.ViewHeading = c.viewHeading;
    const QPolygon hull = b.HullPolygon();
    EXPECT_EQ(hull[0], c.bow) << c.heading;
    EXPECT_EQ(hull[2], c.portStern) << c.heading;
    EXPECT_EQ(b.ViewLineEnd(), c.view) << c.viewHeading;
  }
  // Odd sizes: halves and quarters towards zero.
  TBoat odd(31, 11);
  EXPECT_EQ(odd.Hull[0], QPoint(0, -15));
  EXPECT_EQ(odd.Hull[1], QPoint(-5, -7));
  EXPECT_EQ(odd.Hull[3], QPoint(5, 15));
}

TEST(BoatTest, DrawingTwiceLeavesTheImage) {
  QImage img(64, 64, QImage::Format_RGB32);
  img.fill(qRgb(30, 120, 200));
  const QImage before = img.copy();
  TBoat b(30, 10);
  b.X = b.Y = 32;
  b.Heading = 37;
  b.Draw(img);
  EXPECT_NE(img, before);
  EXPECT_TRUE(b.Drawn);
  b.Draw(img);
  EXPECT_EQ(img, before);
}

class MapFrmTest : public MapDbTest {
 protected:
  void SetUp() override {
    EnsureWidgetsApp();
    MapDbTest::SetUp();
    SeedAndBuild();
    chart.RenderMapLayer(0, false);
    chart.RenderMapLayer(1, false);
    map = std::make_unique<TMapFrm>(chart);
    map->PaintBox1->setFixedSize(256, 256);
    map->SetHeightSource(hds.get());
    map->SetBoatPosition(63.0, 8.0);
    for (int i = 0; i < kMarkTableSize; ++i) MarkTable[size_t(i)] = TMarkRecord{};
    MarkTable[1].MarkType = mtEndOfTable;
  }
  void TearDown() override {
    map.reset();
    MapDbTest::TearDown();
  }
  // Mercator of a paint-box pixel.
  void Merc(int x, int y, double& mx, double& my) { map->PixelToMerc(x, y, mx, my); }

  ScriptedPrompts prompts;
  ScopedPrompts usePrompts{prompts};
  FakeChart chart{source};
  std::unique_ptr<TMapFrm> map;
};

TEST_F(MapFrmTest, FramesAgreeWithTheRasterAndMercator) {
  // The paint box shows the whole raster: each image pixel is 4 box pixels.
  EXPECT_EQ(map->PixelToImage(0, 0), QPoint(0, 0));
  EXPECT_EQ(map->PixelToImage(255, 255), QPoint(63, 63));
  EXPECT_EQ(map->PixelToImage(130, 3), QPoint(32, 0));
  // Pixel -> lat/long -> pixel and pixel -> Mercator -> pixel come back.
  for (QPoint p : {QPoint(0, 0), QPoint(17, 200), QPoint(128, 128), QPoint(255, 1)}) {
    double lat, lon;
    map->PixelToLatLong(p.x(), p.y(), lat, lon);
    int x, y;
    map->LatLongToPixel(lat, lon, x, y);
    EXPECT_NEAR(x, p.x(), 1);
    EXPECT_NEAR(y, p.y(), 1);
    double mx, my;
    Merc(p.x(), p.y(), mx, my);
    EXPECT_EQ(map->MercToPixel(mx, my), p);
  }
  // The box's centre is the raster's centre cell area, near the origin.
  double lat, lon;
  map->PixelToLatLong(128, 128, lat, lon);
  EXPECT_NEAR(lat, 63.0, 0.0005);
  EXPECT_NEAR(lon, 8.0, 0.0005);
  // Boat headings round after taking half a degree off, halves to even.
  const std::pair<float, int> headings[] = {{11.0f, 10}, {10.0f, 10}, {0.2f, 0}, {359.9f, 359}, {12.5f, 12}};
  for (auto [in, out] : headings) {
    map->SetBoatHeading(in);
    EXPECT_EQ(map->Boat.Heading, out) << in;
  }
}

// The floating map takes the size it is given, smaller as well as larger,
// with its paint box square across its width and its status bar inside; it
// opens again at the size it closed with.
TEST_F(MapFrmTest, FloatingMapResizesBothWays) {
  map->pnlStatus2->hide();  // as the chart floats it
  map->show();
  for (int w : {530, 800, 530, 420}) {
    SCOPED_TRACE(w);
    map->resize(w, w + 90);
    QApplication::processEvents();
    EXPECT_EQ(map->size(), QSize(w, w + 90));
    EXPECT_EQ(map->PaintBox1->width(), w);
    EXPECT_LE(map->PaintBox1->geometry().bottom(), map->pnlStatus->y());
    EXPECT_EQ(map->pnlStatus->geometry().bottom(), map->height() - 1);
  }
  map->resize(530, 620);
  QApplication::processEvents();
  map->close();
  map->resize(900, 900);
  map->show();
  QApplication::processEvents();
  EXPECT_EQ(map->size(), QSize(530, 620));
}

TEST_F(MapFrmTest, PaintShowsTheRasterPointsAndSoundings) {
  map->btnShowPoints->setChecked(true);
  map->ApplyShowButtons();
  ASSERT_TRUE(map->ShowDepthPoints);
  // A new sounding (behind the counted database cells) in the east field.
  double mx, my;
  Merc(200, 100, mx, my);
  hds->DepthPoints.Append({float(mx), float(my), -300});
  map->Boat.Drawn = false;
  const QImage img = map->ComposeMap();
  ASSERT_EQ(img.size(), QSize(256, 256));
  // West field lighter than the east field.
  EXPECT_GT(qBlue(img.pixel(60, 128)), qBlue(img.pixel(200, 128)) - 1);
  EXPECT_GT(qRed(img.pixel(60, 128)) + qGreen(img.pixel(60, 128)),
            qRed(img.pixel(230, 128)) + qGreen(img.pixel(230, 128)));
  // The cross: screen AND NOT red takes the red out, tick 2 either side.
  const QRgb under = map->ComposeMap().pixel(210, 110);  // background near it
  (void)under;
  for (int d = -2; d <= 2; ++d) {
    EXPECT_EQ(qRed(img.pixel(200 + d, 100)), 0) << d;
    EXPECT_EQ(qRed(img.pixel(200, 100 + d)), 0) << d;
  }
  EXPECT_NE(qRed(img.pixel(200 + 3, 100)), 0);
  // Database cells as green squares.
  int green = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      if (img.pixel(x, y) == qRgb(0, 128, 0)) ++green;
  EXPECT_GT(green, 4 * 4 * 100);
  // The label in the corner, white on dark grey.
  EXPECT_EQ(map->MapLabel(), "Depth Palette");
  EXPECT_EQ(img.pixel(2, 3), qRgb(63, 63, 63));
  img.save("mapedit-compose.png");
}

TEST_F(MapFrmTest, TickAtSixHundredAndCrossAtTheEdge) {
  map->VWRight = 600;
  EXPECT_EQ(map->Tick(), 2);
  map->VWRight = 601;
  EXPECT_EQ(map->Tick(), 1);
  map->VWRight = 64;
  // A sounding on the left edge (px 0) is no cross; a counted cell there is a square.
  map->btnShowPoints->setChecked(true);
  map->ApplyShowButtons();
  {
    auto list = hds->DepthPoints.Lock();
    list->clear();
    list.Changed();
  }
  hds->DatabaseCells = 0;
  double mx, my;
  Merc(0, 50, mx, my);
  hds->DepthPoints.Append({float(mx), float(my), -10});
  QImage img = map->ComposeMap();
  const QImage plain = img.copy();
  for (int d = 0; d <= 2; ++d) EXPECT_NE(qRed(img.pixel(d, 50)), 0);
  hds->DatabaseCells = 1;
  img = map->ComposeMap();
  EXPECT_EQ(img.pixel(0, 50), qRgb(0, 128, 0));
  EXPECT_EQ(img.pixel(1, 49), qRgb(0, 128, 0));
}

TEST_F(MapFrmTest, MarksFollowThePlotFilterAndSkipDeleted) {
  map->btnShowMarks->setChecked(true);
  map->ApplyShowButtons();
  map->btnShowDepth->setChecked(false);
  double lat, lon;
  map->PixelToLatLong(64, 64, lat, lon);
  auto put = [&](int i, int type, int group, double la, double lo) {
    MarkTable[size_t(i)].MarkType = type;
    MarkTable[size_t(i)].GroupId = group;
    MarkTable[size_t(i)].Lat = la;
    MarkTable[size_t(i)].Lon = lo;
  };
  double lat2, lon2, lat3, lon3;
  map->PixelToLatLong(192, 64, lat2, lon2);
  map->PixelToLatLong(64, 192, lat3, lon3);
  put(1, mtDanger, 5, lat, lon);
  put(2, mtFish, 3, lat2, lon2);
  put(3, mtDeleted, 5, lat3, lon3);
  put(4, mtEndOfTable, 0, 0, 0);
  auto shown = [&](int x, int y) {
    map->Boat.Drawn = false;
    const QImage img = map->ComposeMap();
    // The glyph's centre area differs from the map without marks.
    return img.pixel(x, y + 3) != chart.depth.pixel(x / 4, (y + 3) / 4);
  };
  struct Case {
    int filter;
    bool first, second, deleted;
  };
  for (Case c : {Case{-2, true, true, false}, Case{-1, false, false, false}, Case{5, true, false, false},
                 Case{3, false, true, false}}) {
    chart.plotFilter = c.filter;
    EXPECT_EQ(shown(64, 64), c.first) << c.filter;
    EXPECT_EQ(shown(192, 64), c.second) << c.filter;
    EXPECT_EQ(shown(64, 192), c.deleted) << c.filter;
  }
  MarkTable[1].MarkType = mtEndOfTable;
  chart.plotFilter = -2;
  EXPECT_FALSE(shown(64, 64));
  EXPECT_FALSE(shown(192, 64));
}

TEST_F(MapFrmTest, BoatToolMovesTurnsAndReportsLatitudeFirst) {
  ASSERT_TRUE(map->btnBoat->isChecked());
  map->show();
  map->PaintBox1->setFixedSize(256, 256);
  QTest::mousePress(map->PaintBox1, Qt::LeftButton, {}, QPoint(120, 130));
  EXPECT_EQ(map->Boat.X, 120);
  EXPECT_EQ(map->Boat.Y, 130);
  // Dragging left turns clockwise, a degree a pixel, wrapped once.
  map->Boat.Heading = 0;
  map->Paintbox1MouseMove(true, 120 - 400, 130);
  EXPECT_EQ(map->Boat.Heading, 40);
  map->Paintbox1MouseMove(true, 120 - 400 + 50, 130);
  EXPECT_EQ(map->Boat.Heading, 350);
  map->Paintbox1MouseUp(120, 130);
  ASSERT_EQ(chart.updates.size(), 1u);
  double lat, lon;
  map->PixelToLatLong(120, 130, lat, lon);
  EXPECT_EQ(chart.updates[0].heading, 350);
  EXPECT_DOUBLE_EQ(chart.updates[0].latitude, lat);
  EXPECT_DOUBLE_EQ(chart.updates[0].longitude, lon);
  map->close();
  ASSERT_EQ(chart.updates.size(), 2u);
  EXPECT_EQ(chart.updates[1].heading, 0);
  EXPECT_EQ(chart.updates[1].latitude, 0);
  EXPECT_EQ(map->DisplayMode, 0);
}

TEST_F(MapFrmTest, ToolsAreOneGroupAndHoverShowsDepth) {
  map->btnRuler->click();
  EXPECT_TRUE(map->btnRuler->isChecked());
  EXPECT_FALSE(map->btnBoat->isChecked());
  EXPECT_FALSE(map->btnShowDepth->isChecked());
  map->btnZoom->click();
  EXPECT_FALSE(map->btnRuler->isChecked());
  EXPECT_EQ(map->Cursor, 4);
  map->btnZoom->click();
  EXPECT_FALSE(map->btnZoom->isChecked());
  // Hover over the west field (100 m) and the east field (200 m), Deepsea.
  struct Case {
    int inshore;
    uint8_t unit;
    const char* west;
  };
  for (Case c : {Case{0, 0, "Depth:      100  Metres"}, Case{0, 1, "Depth:       55  Fathoms"},
                 Case{1, 0, "Depth:     10.0  Metres"}}) {
    HalvorixRecord.InshoreMode = uint8_t(c.inshore);
    HalvorixRecord.HeightScale = c.inshore ? 10 : 1;
    DepthUnit = c.unit;
    map->Paintbox1MouseMove(false, 70, 128);
    EXPECT_EQ(map->pnl2->text().toStdString(), c.west);
    EXPECT_EQ(map->pnl3->text(), map->pnl2->text());
  }
  HalvorixRecord.InshoreMode = 0;
  HalvorixRecord.HeightScale = 1;
  DepthUnit = 0;
  map->Paintbox1MouseMove(false, 225, 128);
  EXPECT_EQ(map->pnl2->text().toStdString(), "Depth:      200  Metres");
  EXPECT_FALSE(map->pnl1->text().isEmpty());
  EXPECT_NE(HalvorixRecord.CursorPosition[0], 0);
  // No lookup while the source writes its raster.
  hds->LoaderState = 1;
  map->Paintbox1MouseMove(false, 70, 128);
  EXPECT_EQ(map->pnl2->text().toStdString(), "Depth:      200  Metres");
  hds->LoaderState = 2;
}

class RulerTest : public ::testing::Test {
 protected:
  // A map over the zero meridian and the equator, without a raster.
  void SetUp() override {
    EnsureWidgetsApp();
    ResetRecords();
    map = std::make_unique<TMapFrm>(chart);
    map->PaintBox1->setFixedSize(200, 200);
    hds.WindowLeft = -100;
    hds.WindowRight = 99;
    hds.WindowBottom = -100;
    hds.WindowTop = 99;
    hds.CellSize = 5;
    hds.SetRasterOrigin(0, 0);
    map->SetHeightSource(&hds);
    map->btnRuler->click();
  }
  void Press(int x, int y) { map->Paintbox1MouseDown(Qt::LeftButton, false, x, y); }

  TKVTBitmapHDS* none = nullptr;
  FakeChart chart{none};
  TKVTBitmapHDS hds{200};
  std::unique_ptr<TMapFrm> map;
};

TEST_F(RulerTest, LegsFromTheZeroMeridianAndEquatorCountAndTextsFollowTheUnits) {
  // The map is 1000 m across: 5 m a pixel.
  double lat, lon;
  map->PixelToLatLong(100, 100, lat, lon);
  Press(100, 100);
  EXPECT_EQ(map->pnl2->text().toStdString(), "Total: 0.0 m ");
  EXPECT_NEAR(lat, 0, 1e-3);
  map->RulerPrevLat = 0;  // exactly on the equator and the zero meridian
  map->RulerPrevLon = 0;
  double lat2, lon2;
  map->PixelToLatLong(130, 100, lat2, lon2);
  Press(130, 100);  // a 150 m leg along the equator
  EXPECT_NEAR(map->RulerTotal, DistanceBetween(0, 0, lat2, lon2), 1e-6);
  EXPECT_NEAR(map->RulerTotal, 150, 5);
  std::string total;
  NauticalDistanceText(total, map->RulerTotal);
  EXPECT_EQ(map->pnl2->text().toStdString(), "Total: " + total + " ");
  EXPECT_EQ(total.substr(total.size() - 2), " m");
  // Hover: the leg from the last point to the mouse, nautical or metric.
  map->Paintbox1MouseMove(false, 130, 100);
  EXPECT_NE(map->pnl2->text().indexOf(", Leg: 0.0 m "), -1) << map->pnl2->text().toStdString();
  EXPECT_EQ(map->RulerPoints.size(), 2u);
  // A double click ends the measurement.
  map->Paintbox1MouseDown(Qt::LeftButton, true, 130, 100);
  EXPECT_TRUE(map->RulerPoints.empty());
  EXPECT_EQ(map->RulerTotal, 0);
}

TEST_F(RulerTest, LongLegsInNauticalMilesOrKilometres) {
  hds.CellSize = 20;
  hds.SetRasterOrigin(0, 0);
  map->SetHeightSource(&hds);  // 4000 m across: 20 m a pixel
  Press(10, 100);
  Press(10 + 93, 100);  // about 1860 m
  const double total = map->RulerTotal;
  ASSERT_GT(total, 1800);
  std::string nm;
  NauticalDistanceText(nm, total);
  EXPECT_EQ(map->pnl2->text().toStdString(), "Total: " + nm + " ");
  EXPECT_NE(nm.find(" nm"), std::string::npos);
  map->Paintbox1MouseMove(false, 10, 100);
  EXPECT_NE(map->pnl2->text().indexOf(" nm "), -1);
  chart.metric = true;
  map->Paintbox1MouseMove(false, 10, 100);
  EXPECT_NE(map->pnl2->text().indexOf("km "), -1) << map->pnl2->text().toStdString();
  EXPECT_EQ(map->pnl2->text().indexOf("Total: " + QString::fromStdString(nm)), 0);
}

TEST_F(RulerTest, ZoomClickNearTheEdgeHistoryAndTheSmallestWindow) {
  map->btnZoom->click();
  map->Paintbox1MouseDown(Qt::LeftButton, false, 10, 100);
  map->Paintbox1MouseUp(10, 100);
  EXPECT_EQ(map->LastZoomRect.left(), 0);
  EXPECT_EQ(map->LastZoomRect.right(), 60);
  EXPECT_EQ(map->LastZoomRect.top(), 50);
  EXPECT_EQ(map->LastZoomRect.bottom(), 150);
  EXPECT_EQ(map->VWLeft, 0);
  EXPECT_EQ(map->VWRight, 60);
  EXPECT_EQ(map->VWTop, 50);
  EXPECT_EQ(map->VWBottom, 150);
  EXPECT_EQ(map->HistoryIndex, 0);
  ASSERT_EQ(map->ViewHistory.size(), 1u);
  // Zoom in until the window would be narrower than 4 image pixels.
  for (int i = 0; i < 10; ++i) {
    map->Paintbox1MouseDown(Qt::LeftButton, false, 100, 100);
    map->Paintbox1MouseUp(100, 100);
  }
  EXPECT_GE(map->VWRight - map->VWLeft, 4);
  EXPECT_GE(map->VWBottom - map->VWTop, 4);
  const int deepest = map->HistoryIndex;
  EXPECT_GE(deepest, 3);
  // The aspect of a dragged rectangle follows the box.
  map->btnUnzoomClick();
  EXPECT_EQ(map->HistoryIndex, -1);
  EXPECT_EQ(map->VWRight, 200);
  map->Paintbox1MouseDown(Qt::LeftButton, false, 20, 150);
  map->Paintbox1MouseMove(true, 120, 140);
  EXPECT_EQ(map->SelectionRect.top(), 50);
  EXPECT_EQ(map->SelectionRect.bottom(), 150);
  map->Paintbox1MouseUp(120, 140);
  // The next zoom after unzoom overwrites entry 0 and frees the rest.
  EXPECT_EQ(map->HistoryIndex, 0);
  EXPECT_EQ(map->ViewHistory.size(), 1u);
  EXPECT_EQ(map->VWLeft, 20);
  EXPECT_EQ(map->VWRight, 120);
}

TEST_F(RulerTest, PicksWithinFourHundredMetresAndInsideARectangle) {
  hds.LoaderState = 2;
  map->btnShowDepth->setChecked(true);
  map->btnEditPoints->click();
  EXPECT_TRUE(map->btnShowPoints->isChecked());
  map->btnEditPoints->setChecked(true);
  map->btnShowDepth->blockSignals(true);
  map->btnShowDepth->setChecked(true);
  map->btnShowDepth->blockSignals(false);
  double mx, my;
  map->PixelToMerc(100, 100, mx, my);
  struct Case {
    double dx, dy;
    bool picked;
  };
  for (Case c : {Case{399, 0, true}, Case{200, 199.5, true}, Case{400, 0, false}, Case{0, -400, false}}) {
    {
      auto l = hds.DepthPoints.Lock();
      l->clear();
      l->push_back({float(mx + c.dx), float(my + c.dy), -5});
      l->push_back({float(mx), float(my), -5});  // not counted: a sounding
    }
    hds.DatabaseCells = 1;
    map->Paintbox1MouseDown(Qt::LeftButton, false, 100, 100);
    map->Paintbox1MouseUp(100, 100);
    EXPECT_EQ(map->PickedIndexes.size(), c.picked ? 1u : 0u) << c.dx << "," << c.dy;
    EXPECT_EQ(map->PickedMode, 1);
  }
  // A rectangle takes the counted points strictly inside it.
  {
    auto l = hds.DepthPoints.Lock();
    l->clear();
    double x, y;
    for (QPoint p : {QPoint(30, 30), QPoint(50, 50), QPoint(80, 80), QPoint(5, 5)}) {
      map->PixelToMerc(p.x(), p.y(), x, y);
      l->push_back({float(x), float(y), -5});
    }
  }
  hds.DatabaseCells = 3;
  map->Paintbox1MouseDown(Qt::LeftButton, false, 20, 20);
  map->Paintbox1MouseMove(true, 90, 90);
  map->Paintbox1MouseUp(90, 90);
  EXPECT_EQ(map->PickedIndexes, (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace hx::testing
