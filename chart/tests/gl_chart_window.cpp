// The chart window under a real X display, in a temporary prefix with a real
// embedded database and a real ship record: creation and data
// initialisation, and the frame loop fed with fixes written the way the
// logger writes them.
#include "controls/KVXLED.h"
#include "ChartWindowFixture.h"
#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <algorithm>

#include "chart/DepthLegend.h"
#include "foundation/UnitConversion.h"
#include "platform/CaseFs.h"
#include "platform/IniFile.h"
#include "scene/GLTerrainRenderer.h"
#include "scenegraph/Material.h"

TEST_F(ChartWindowTest, RasterCentredOnTheFixWithFollowBoatTicked) {
  RunMode(true);
  Database();
  Fix(kLat, kLon, 12.5);
  Create();
  ASSERT_TRUE(window->GLCadencer1->isEnabled());
  TKVTBitmapHDS& s = *window->FHeightSource;
  float cx = 0, cy = 0;
  s.LatLongToCell(kLat, kLon, cx, cy);
  EXPECT_NEAR(s.CentreX, cx, 1);
  EXPECT_NEAR(s.CentreY, cy, 1);
  EXPECT_TRUE(window->chkFollow->isChecked());
  EXPECT_NEAR(window->BoatCube->position().x(), -cx, 1e-3);
  EXPECT_NEAR(window->BoatCube->position().z(), cy, 1e-3);
  EXPECT_EQ(s.CellSize, window->Ctx.Heights->CellSizeForLatitude(kLat));
  EXPECT_EQ(HalvorixRecord.HeightScale, 10);
  EXPECT_EQ(window->lblVersion->text().toStdString(), "Zeveriv Avu");
  EXPECT_TRUE(window->Startup->MessageEndpointOpen());
  // The picture-in-picture viewer: "PinPCam" 5 by default, the from-boat camera.
  EXPECT_EQ(window->ViewModes->PinPCamera(), window->FromBoatCamera);
  ASSERT_TRUE(window->ViewModes->PinPViewer());
  EXPECT_EQ(window->ViewModes->PinPViewer()->size(), QSize(512, 512));
  EXPECT_EQ(window->windowTitle().toStdString(), "Halvorix");
}

TEST_F(ChartWindowTest, RasterOnTheStoredCentreWithoutAFix) {
  RunMode(false);
  Database();
  WriteUserSetting("LatitudeDS", "s", std::string("63.4"));
  WriteUserSetting("LongitudeDS", "s", std::string("10.2"));
  Create();
  TKVTBitmapHDS& s = *window->FHeightSource;
  float cx = 0, cy = 0;
  s.LatLongToCell(63.4, 10.2, cx, cy);
  EXPECT_NEAR(s.CentreX, cx, 1);
  EXPECT_NEAR(s.CentreY, cy, 1);
  EXPECT_FALSE(window->chkFollow->isChecked());
  EXPECT_EQ(s.CellSize, window->Ctx.Heights->CellSizeForLatitude(63.4));
  EXPECT_EQ(window->lblVersion->text().toStdString(), "Zazezir Uze");
}

namespace {
// Notes whether the start's hourglass was up when each box showed.
struct CursorAtBox : IPrompts {
  explicit CursorAtBox(IPrompts& to) : inner(to) {}
  PromptResult Show(const PromptRequest& r) override {
    busy.push_back(QApplication::overrideCursor() != nullptr);
    return inner.Show(r);
  }
  IPrompts& inner;
  std::vector<bool> busy;
};
}  // namespace

TEST_F(ChartWindowTest, MissingDatabaseAnsweredYesStartsOnANewOne) {
  RunMode(true);
  prompts.answers = {true};
  CursorAtBox boxes(prompts);
  SetPrompts(&boxes);
  Create();
  EXPECT_EQ(boxes.busy, std::vector<bool>{false});
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  ASSERT_EQ(prompts.questions.size(), 1u);
  EXPECT_EQ(prompts.questions[0], "No database found. Would you like to start the system with a new empty database?");
  EXPECT_TRUE(std::filesystem::exists(ConfigRecord.DefaultDB));
  EXPECT_TRUE(dm->Connected());
  EXPECT_NE(HalvorixRecord.CloseRequest, "CLOSENOW");
  EXPECT_TRUE(window->GLCadencer1->isEnabled());
}

TEST_F(ChartWindowTest, MissingDatabaseAnsweredNoClosesAtOnce) {
  RunMode(true);
  prompts.answers = {false};
  CursorAtBox boxes(prompts);
  SetPrompts(&boxes);
  Create();
  EXPECT_EQ(boxes.busy, (std::vector<bool>{false, false})) << "no hourglass over the question or the message";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(ConfigRecord.DefaultDB));
  EXPECT_EQ(HalvorixRecord.CloseRequest, "CLOSENOW");
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].rfind("Couldnt establish connection to database. Please check the service Firebird "
                                      "is running. Error = ",
                                      0),
            0u);
  EXPECT_FALSE(window->GLCadencer1->isEnabled());
}

// The gate of a pushed sounding: run mode, cell size, move, status word,
// depth and "Record Data".
TEST(SoundingGate, Table) {
  struct Case {
    bool inshore;
    int cell;
    double moved;  // squared cells
    int16_t status;
    double depth;
    bool record;
    bool open;
  } cases[] = {
      {true, 10, 1, 0, 50, true, true},     // 10 > 3
      {false, 10, 1, 0, 50, true, false},   // 10, not above 20
      {false, 10, 4, 0, 50, true, true},    // 40 > 20
      {true, 3, 1, 0, 50, true, false},     // exactly 3
      {true, 10, 1, 1, 50, true, true},     // only the invalid-date bit
      {true, 10, 1, 2, 50, true, false},    // a GPS or depth problem
      {true, 10, 1, 0, 0, true, false},     // no depth
      {true, 10, 1, 0, 50, false, false},   // not recording
      {true, 10, 0, 0, 50, true, false},    // no move
  };
  for (const Case& c : cases)
    EXPECT_EQ(TFrameLoopArea::SoundingGateOpen(c.inshore, c.cell, c.moved, c.status, c.depth, c.record), c.open)
        << c.inshore << " " << c.cell << " " << c.moved << " " << c.status << " " << c.depth << " " << c.record;
}

TEST_F(ChartWindowTest, FixesMoveTheBoatAndPushOnlyThroughTheGate) {
  RunMode(true);
  Database();
  Fix(kLat, kLon, 12);
  Create();
  Pass();
  const int64_t start = window->FrameLoop->PushCount();
  struct Step {
    double cells;  // north of the start
    double depth;
    uint16_t status;
    bool record;
    bool moves;   // the boat takes the fix
    bool pushed;
  } steps[] = {
      {2, 12, 0, true, true, true},     // moved, good
      {2, 12, 0, true, true, false},    // no move since the last push
      {4, 12, 4, true, true, false},    // a depth problem: status word 1 is 4
      {5, 12, 2, true, false, false},   // no valid position: the record's fix is not read
      {6, 0, 0, true, true, false},     // depth 0
      {8, 12, 0, false, true, false},   // "Record Data" unticked
      {10, 14, 1, true, true, true},    // the invalid-date bit alone
  };
  int64_t pushes = start;
  double boatLat = kLat;
  for (const Step& s : steps) {
    // As the user does: the click also writes the record's logging switch,
    // which the box follows.
    if (window->Supervision->RecordDataBox()->isChecked() != s.record) window->Supervision->RecordDataBox()->click();
    const double lat = North(kLat, s.cells);
    Fix(lat, kLon, s.depth, s.status);
    Pass();
    if (s.pushed) ++pushes;
    if (s.moves) boatLat = lat;
    EXPECT_EQ(window->FrameLoop->PushCount(), pushes) << s.cells;
    // The boat follows every fix it takes, pushed or not.
    float cx = 0, cy = 0;
    window->FHeightSource->LatLongToCell(boatLat, kLon, cx, cy);
    EXPECT_NEAR(window->BoatCube->position().z(), cy, 1e-2) << s.cells;
    EXPECT_DOUBLE_EQ(window->FViewLatitude, boatLat) << s.cells;
  }
}

// A fix on every attempt of a busy event loop: the frame loop still runs at
// most 60 passes in any second, each a whole pass that takes the fix, and it
// keeps up with the cap rather than falling behind it.
TEST_F(ChartWindowTest, AFixOnEveryFrameStillGivesAtMostSixtyPassesASecond) {
  RunMode(true);
  Database();
  Fix(kLat, kLon, 12);
  Create();
  sg::Cadencer& cadencer = *window->GLCadencer1;
  EXPECT_NEAR(cadencer.minDeltaTime, 1.0 / 60.0, 1e-6);
  // Uneven gaps between attempts, as other window work leaves them (seconds).
  const double gaps[] = {0.001, 0.004, 0.0166, 0.0167, 0.009, 0.002, 0.033, 0.012, 0.0005, 0.02};
  std::vector<double> passes;
  const int64_t passCountBefore = window->FrameLoop->PassCount();
  const double start = now_;
  double lastLat = kLat;
  for (int k = 0; now_ - start < 3.0; ++k) {
    now_ += gaps[k % std::size(gaps)];
    lastLat = North(kLat, (k % 40) * 0.5);
    Fix(lastLat, kLon, 12 + k % 5);
    if (cadencer.tick()) {
      passes.push_back(now_);
      EXPECT_NEAR(window->FViewLatitude, lastLat, 1e-7) << "pass " << passes.size() << " did not take its fix";
    }
  }
  ASSERT_GE(passes.size(), 60u);
  EXPECT_EQ(window->FrameLoop->PassCount() - passCountBefore, int64_t(passes.size()));
  for (size_t i = 1; i < passes.size(); ++i) EXPECT_GE(passes[i] - passes[i - 1], cadencer.minDeltaTime);
  for (size_t i = 0; i < passes.size(); ++i) {
    const auto inSecond = std::lower_bound(passes.begin(), passes.end(), passes[i] + 1.0) - (passes.begin() + i);
    EXPECT_LE(inSecond, 60) << "from " << passes[i];
  }
  // Attempts far apart are not held back: a pass for each.
  for (int k = 0; k < 5; ++k) {
    now_ += 0.05;
    Fix(North(kLat, k), kLon, 12);
    EXPECT_TRUE(cadencer.tick());
  }
}

TEST_F(ChartWindowTest, PushedHeightCarriesTideAndLakeAltitude) {
  RunMode(true);
  Database();
  Fix(kLat, kLon, 12);
  Create();
  Pass();
  window->FTideHeight = 1.5f;
  const double lat = North(kLat, 3);
  Fix(lat, kLon, 20.25);
  Pass();
  TDepthPoint p = HeadPoint();
  double mx, my;
  LatLongToMerc(mx, my, lat, kLon);
  EXPECT_FLOAT_EQ(p.x, float(mx));
  EXPECT_FLOAT_EQ(p.y, float(my));
  EXPECT_FLOAT_EQ(p.value, 10 * 1.5f - 202.5f);  // raster units: decimetres in Inshore mode

  LakeRecord.LakeMode = 1;
  LakeRecord.LakeAltitude = 100;
  Fix(North(kLat, 6), kLon, 20.25);
  Pass();
  EXPECT_FLOAT_EQ(HeadPoint().value, 10 * 1.5f - 202.5f + 100 * 10);
  EXPECT_FLOAT_EQ(TFrameLoopArea::PushedHeight(202.5, 0, 10, false, 0), -202.5f);
}

TEST_F(ChartWindowTest, RegridsOnceTheSummedMovesPassTwo) {
  RunMode(true);
  Database();
  Fix(kLat, kLon, 12);
  Create();
  Pass();
  window->FrameLoop->SetRegridDistance(0);
  window->FrameLoop->SetLastPushX(window->BoatCube->position().x());
  window->FrameLoop->SetLastPushY(window->BoatCube->position().z());
  const int64_t regrids = window->FrameLoop->RegridCount();
  const float startZ = window->FrameLoop->LastPushY();
  // One cell a fix: squared moves of 1, 1, then the third makes 3 > 2.
  for (int i = 1; i <= 3; ++i) {
    Fix(North(kLat, i), kLon, 15);
    Pass();
    if (i < 3) {
      EXPECT_EQ(window->FrameLoop->RegridCount(), regrids) << i;
      EXPECT_NEAR(window->FrameLoop->RegridDistance(), i, 0.05) << i;
    }
  }
  EXPECT_EQ(window->FrameLoop->RegridCount(), regrids + 1);
  EXPECT_EQ(window->FrameLoop->RegridDistance(), 0);
  EXPECT_NEAR(window->FrameLoop->LastPushY() - startZ, 3, 0.05);
}

TEST_F(ChartWindowTest, AJumpIsDroppedUntilTheLimitOfBadFixes) {
  RunMode(true);
  Database();
  Fix(kLat, kLon, 12);
  Create();
  Pass();
  window->FrameLoop->SetBadFixLimit(3);
  const double farLat = North(kLat, 2000);  // far outside three quarters of the grid
  Fix(farLat, kLon, 12);
  Pass();
  Fix(farLat, kLon, 12);
  Pass();
  EXPECT_NE(window->FViewLatitude, farLat);
  Fix(farLat, kLon, 12);
  Pass();
  EXPECT_DOUBLE_EQ(window->FViewLatitude, farLat);
}

// Leaving the middle third of the raster reloads it around the boat: the
// pass only asks, the reload runs from the event loop where it may wait.
TEST_F(ChartWindowTest, RasterFollowsTheBoatOutOfTheMiddleThird) {
  RunMode(true);
  Database();
  Fix(kLat, kLon, 12);
  Create();
  Pass();
  const int32_t startY = window->FHeightSource->CentreY;
  const double lat = North(kLat, 200);  // beyond a third of 512 cells, within three quarters
  Fix(lat, kLon, 12);
  Pass();
  EXPECT_EQ(window->FHeightSource->CentreY, startY);  // not inside the pass
  for (int i = 0; i < 50 && window->FHeightSource->CentreY == startY; ++i) QCoreApplication::processEvents();
  float cx = 0, cy = 0;
  window->FHeightSource->LatLongToCell(lat, kLon, cx, cy);
  EXPECT_NEAR(window->FHeightSource->CentreY, cy, 1);
  EXPECT_EQ(window->FHeightSource->LoaderState, 2);
}

// A sounding that meets a busy height source is kept and handed over once
// the source is ready.
TEST_F(ChartWindowTest, SoundingsForABusySourceAreHeldNotLost) {
  RunMode(true);
  Database();
  Fix(kLat, kLon, 12);
  Create();
  Pass();
  TKVTBitmapHDS& s = *window->FHeightSource;
  const int32_t cells = s.DatabaseCells, rough = s.RoughCount;
  // Roughness and hardness in the fix are held the same way.
  HalvorixRecord.EnableRH = 1;
  writer.SetChannelValue(chRoughness, 120);
  writer.SetChannelValue(chHardness, 340);
  s.LoaderState = 0;  // a build runs
  Fix(North(kLat, 2), kLon, 17);
  Pass();
  EXPECT_EQ(window->FrameLoop->HeldDepthPoints().size(), 1u);
  EXPECT_EQ(window->FrameLoop->HeldRHPoints().size(), 1u);
  EXPECT_EQ(s.DatabaseCells, cells);
  EXPECT_EQ(s.RoughCount, rough);
  s.LoaderState = 2;
  Pass();
  EXPECT_TRUE(window->FrameLoop->HeldDepthPoints().empty());
  EXPECT_TRUE(window->FrameLoop->HeldRHPoints().empty());
  EXPECT_EQ(s.DatabaseCells, cells + 1);
  EXPECT_FLOAT_EQ(HeadPoint().value, -170.0f);
  EXPECT_EQ(s.RoughCount, rough + 1);
  auto rh = s.RHPoints.Lock();
  ASSERT_FALSE(rh->empty());
  EXPECT_EQ(rh->front().rough, 120);
  EXPECT_EQ(rh->front().hard, 340);
  HalvorixRecord.EnableRH = 0;
}

// No fix for seven half-second passes: the GPS lamp turns blue.
TEST_F(ChartWindowTest, NoFixTurnsTheGpsLampBlue) {
  RunMode(true);
  Database();
  Fix(kLat, kLon, 12);
  Create();
  Pass();
  EXPECT_EQ(window->FrameLoop->NoFixTicks(), 0);
  for (int i = 0; i < 6; ++i) Pass();
  EXPECT_NE(window->Supervision->GPSLamp()->ColorOn(), 16711680u);
  for (int i = 0; i < 2; ++i) Pass();
  EXPECT_EQ(window->Supervision->GPSLamp()->ColorOn(), 16711680u);
  EXPECT_EQ(window->Supervision->GPSLamp()->toolTip().toStdString(), "No valid NMEA data detected");
  EXPECT_TRUE(window->Supervision->GPSLamp()->GetStatus());
  // A fix brings it back.
  Fix(North(kLat, 1), kLon, 12);
  Pass();
  EXPECT_EQ(window->Supervision->GPSLamp()->ColorOn(), 65280u);
  EXPECT_EQ(window->FrameLoop->NoFixTicks(), 0);
}

// Past the far-jump limit the origin moves to a position that was read, and
// the boat comes back near it.
TEST_F(ChartWindowTest, FarFromTheOriginTheRasterMovesToAValidPosition) {
  RunMode(true);
  Database();
  Create();  // no fix: the stored centre
  Pass();
  const double lat = window->FCentreLat, lon = window->FCentreLon;
  window->chkFollow->setChecked(false);
  window->BoatCube->setPosition(-20000, 0, 50);
  window->Ctx.Requests.Raise(TFrameRequest::Camera);
  window->FrameLoop->SetHaveFix(false);
  window->GLSceneViewer1->camera = window->FromBoatCamera;
  Pass();
  EXPECT_LT(std::fabs(window->BoatCube->position().x()), 10000);
  float cx = 0, cy = 0;
  window->FHeightSource->LatLongToCell(lat, lon, cx, cy);
  EXPECT_NEAR(cx, 0, 1);
  EXPECT_NEAR(cy, 0, 1);
}

TEST_F(ChartWindowTest, DepthMarkerPlacedOnTheLegendAndHiddenForAnEmptyRange) {
  RunMode(true);
  Database();
  Create();
  struct Case {
    const char *low, *high;
    float depth;  // raster units
    bool shown;
  } cases[] = {
      {"10", "10", -100, false},  // an empty range
      {"0", "100", -500, true},
      {"0", "100", -1500, false},  // deeper than the legend
      {"20", "100", -100, false},  // shallower
  };
  for (const Case& c : cases) {
    window->Palettes->MinDepthBox()->setEditText(c.low);
    window->Palettes->MaxDepthBox()->setEditText(c.high);
    window->Palettes->DepthMarker()->hide();
    window->FrameLoop->PlaceDepthMarker(c.depth);
    EXPECT_EQ(window->Palettes->DepthMarker()->isVisibleTo(window->Palettes->DepthMarker()->parentWidget()), c.shown) << c.low << " " << c.depth;
  }
  window->Palettes->MinDepthBox()->setEditText("0");
  window->Palettes->MaxDepthBox()->setEditText("100");
  window->FrameLoop->PlaceDepthMarker(-500);
  const int want = int(std::nearbyint((window->Palettes->Legend()->height() - 2) * 0.5)) + window->Palettes->Legend()->y() - 3;
  EXPECT_EQ(window->Palettes->DepthMarker()->y(), want);
}

TEST(ChartWindowLayout, WindowInsideTheWorkAreaAndScale) {
  EXPECT_EQ(TStartupArea::WindowRectFor(0, QRect(0, 0, 1280, 984)), QRect(0, 0, 1280, 983));
  // A task bar on the left: the window starts where the work area does.
  EXPECT_EQ(TStartupArea::WindowRectFor(0, QRect(64, 0, 1216, 1024)), QRect(64, 0, 1216, 1023));
  EXPECT_EQ(TStartupArea::WindowRectFor(2, QRect(64, 0, 1216, 1024)), QRect(0, 0, 800, 600));
  EXPECT_EQ(TStartupArea::WindowRectFor(3, QRect(64, 0, 1216, 1024)), QRect(0, 0, 1024, 768));
  EXPECT_EQ(TStartupArea::ScalePercentFor(QSize(1280, 720)), 94);
  EXPECT_EQ(TStartupArea::ScalePercentFor(QSize(1280, 1024)), 100);
  const auto [caption, command] = TStartupArea::SplitUserMenuLine("Tide,tide.exe,-x");
  EXPECT_EQ(caption, "Tide");
  EXPECT_EQ(command, "tide.exe,-x");
}

// Once the window manager has framed a window, its frame (title bar
// included) lies within the work area; the client area gives way.
TEST(ChartWindowLayout, FramesFitTheWorkArea) {
  const QMargins frame(1, 20, 1, 5);
  struct Case {
    QRect client, area, want;
  } cases[] = {
      // First start at 1920 x 1080 with a 32-pixel panel at the bottom.
      {QRect(1, 20, 1918, 1022), QRect(0, 0, 1920, 1048), QRect(1, 20, 1918, 1022)},
      {QRect(0, 0, 1920, 1047), QRect(0, 0, 1920, 1048), QRect(1, 20, 1918, 1023)},
      // A panel at the top: the title bar comes below it.
      {QRect(0, 0, 1024, 768), QRect(0, 30, 1920, 1050), QRect(1, 50, 1024, 768)},
      // A saved placement off the right and bottom edges.
      {QRect(1500, 900, 600, 400), QRect(0, 0, 1920, 1048), QRect(1319, 643, 600, 400)},
      // Taller than the area: cut.
      {QRect(100, 100, 800, 1200), QRect(0, 0, 1280, 1024), QRect(100, 20, 800, 999)},
  };
  for (const Case& c : cases) {
    const QRect got = TStartupArea::FitFrameInto(c.client, frame, c.area);
    EXPECT_EQ(got, c.want) << c.client.x() << "," << c.client.y() << " " << c.client.width() << "x"
                           << c.client.height();
    EXPECT_TRUE(c.area.contains(got.marginsAdded(frame)));
  }
  // Without a frame (no window manager) a window within the area stays.
  EXPECT_EQ(TStartupArea::FitFrameInto(QRect(0, 0, 1280, 983), QMargins(), QRect(0, 0, 1280, 984)),
            QRect(0, 0, 1280, 983));
}

// The floating map's first place: the 3D view's bottom right corner.
TEST(ChartWindowLayout, FloatingMapOpensOverTheViewsBottomRight) {
  struct Case {
    QRect view, area;
    QSize outer;
    QPoint want;
  } cases[] = {
      {QRect(142, 60, 1138, 900), QRect(0, 0, 1280, 1024), QSize(532, 645), QPoint(740, 307)},
      // A view smaller than the map: its top left corner, not the tool bars.
      {QRect(142, 60, 400, 500), QRect(0, 0, 800, 600), QSize(532, 645), QPoint(142, 0)},
      {QRect(142, 60, 500, 400), QRect(0, 0, 1280, 1024), QSize(532, 645), QPoint(142, 60)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TViewModesArea::FloatingMapPlace(c.view, c.outer, c.area), c.want) << c.view.width();
}

// Where the floating map's frame may stand as it shows: in the work area,
// meeting the chart window only over its 3D view; else the view's bottom
// right corner, no larger than the view.
TEST(ChartWindowLayout, FloatingMapFrameKeepsOffTheBars) {
  const QRect window(0, 0, 1280, 1000), view(142, 60, 1138, 900), area(0, 0, 1920, 1050);
  struct Case {
    const char* what;
    QRect frame, want;
  } cases[] = {
      {"inside the view", QRect(300, 200, 532, 645), QRect(300, 200, 532, 645)},
      {"beside the chart", QRect(1300, 100, 532, 645), QRect(1300, 100, 532, 645)},
      {"over the menu and tool bars", QRect(0, 0, 532, 645), QRect(740, 307, 532, 645)},
      {"over the palette bar", QRect(100, 300, 532, 645), QRect(740, 307, 532, 645)},
      {"half off the screen", QRect(1700, 500, 532, 645), QRect(740, 307, 532, 645)},
      {"larger than the view", QRect(0, 0, 1006, 1036), QRect(266, 60, 1006, 900)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TViewModesArea::FloatingMapFrame(c.frame, view, window, area), c.want) << c.what;
}

// The heading a vector from the target to the camera gives: the way the
// camera looks (raster x east, y north).
TEST(ChartConversions, HeadingsAndDirections) {
  struct Case {
    float vx, vy, heading;
  } cases[] = {{0, -1, 0}, {-1, 0, 90}, {0, 1, 180}, {1, 0, 270}};
  for (const Case& c : cases) EXPECT_NEAR(TFrameLoopArea::HeadingOfVector(c.vx, c.vy), c.heading, 1e-3);
}

// The window on screen: the terrain wears the palette's colours and the boat
// stands on it.
TEST_F(ChartWindowTest, ScreenshotShowsTheTerrainInThePalettesColours) {
  RunMode(true);
  Database();
  Fix(kLat, kLon, 12);
  Create();
  window->resize(1024, 768);
  window->ShowClose->FormShow();
  // A survey of a sloping seabed fills the raster around the boat.
  for (int i = 1; i <= 30; ++i) {
    Fix(North(kLat, i * 2), kLon, 8 + i);
    Pass();
    QCoreApplication::processEvents();
  }
  for (int i = 0; i < 5; ++i) {
    window->GLSceneViewer1->update();
    QCoreApplication::processEvents();
  }
  const QImage shot = GrabChartWindow(*window);
  const char* dir = std::getenv("HX_TEST_SHOTS");
  shot.save(QString::fromStdString(std::string(dir ? dir : data.c_str()) + "/chart_window.png"));
  // Count the view's pixels whose colour lies close to one of the strip's.
  const QImage strip = window->FDepthPalette->Strip().convertToFormat(QImage::Format_RGB32);
  const QRect view(window->GLSceneViewer1->mapTo(window.get(), QPoint(0, 0)), window->GLSceneViewer1->size());
  int near = 0, total = 0;
  for (int y = view.top(); y < view.bottom(); y += 7)
    for (int x = view.left(); x < view.right(); x += 7) {
      const QRgb c = shot.pixel(x, y);
      ++total;
      for (int i = 0; i < strip.width(); i += 4) {
        const QRgb s = strip.pixel(i, 0);
        // The relief darkens the colour: compare hues through proportions.
        const int r = qRed(c), g = qGreen(c), b = qBlue(c);
        const int sr = qRed(s), sg = qGreen(s), sb = qBlue(s);
        const int m = std::max({r, g, b}), sm = std::max({sr, sg, sb});
        if (m < 30 || sm == 0) continue;
        if (std::abs(r * sm - sr * m) < 40 * sm && std::abs(g * sm - sg * m) < 40 * sm &&
            std::abs(b * sm - sb * m) < 40 * sm) {
          ++near;
          break;
        }
      }
    }
  EXPECT_GT(near, total / 2) << near << " of " << total;
  EXPECT_TRUE(ChartShowsSeabed(*window));
}

// ---- the palette toolbar and the tools -------------------------------------------

TEST_F(ChartWindowTest, PaletteKeysLoadIntoTheToolbarAndSaveBack) {
  RunMode(true);
  Database();
  WriteUserSetting("Pal-DLow", "i", int64_t(5));
  WriteUserSetting("Pal-DHigh", "i", int64_t(60));
  WriteUserSetting("Pal-DName", "s", std::string("Halvorix #3"));
  WriteUserSetting("Pal-ContourInterval", "f", 25.0);
  WriteUserSetting("Pal-ContourOn", "b", false);
  WriteUserSetting("Pal-SmoothPal", "b", false);
  WriteUserSetting("Pal-Shading", "i", int64_t(2));
  WriteUserSetting("Pal-DayTime", "b", true);
  WriteUserSetting("Pal-VScale", "i", int64_t(400));  // out of range: 1
  Create();
  EXPECT_EQ(window->Palettes->MinDepthBox()->currentText().toStdString(), "5");
  EXPECT_EQ(window->Palettes->MaxDepthBox()->currentText().toStdString(), "60");
  EXPECT_EQ(window->Palettes->PaletteBox()->currentText().toStdString(), "Halvorix #3");
  EXPECT_EQ(window->Palettes->PalettePath(), data + "/HalvorixPalettes/pal2.cpt");
  EXPECT_EQ(window->Palettes->ContourIntervalBox()->currentText().toStdString(), "25");
  EXPECT_FALSE(window->Palettes->ContoursButton()->isChecked());
  EXPECT_EQ(window->Palettes->ContouringLabel()->text().toStdString(), "Contouring Off");
  EXPECT_TRUE(window->Palettes->FlatButton()->isChecked());
  EXPECT_EQ(window->Palettes->ShadingBox()->currentIndex(), 2);
  EXPECT_EQ(window->FHeightSource->Shading, 13);
  EXPECT_EQ(window->Palettes->ExaggerationBox()->value(), 1);
  EXPECT_EQ(window->TerrainRenderer1->ContourInterval, 0);
  // The palette spans 5 .. 60 m as heights (x10, negative down).
  EXPECT_EQ(window->FDepthPalette->GetEntry(0).Z1, -600);
  EXPECT_EQ(window->FDepthPalette->GetEntry(window->FDepthPalette->Count() - 1).Z2, -50);

  // Changes go back to the profile with Apply.
  window->Palettes->MaxDepthBox()->setEditText("80");
  window->Palettes->ContoursButton()->click();
  window->Palettes->ContourIntervalBox()->setCurrentText("50");
  window->Palettes->SmoothButton()->click();
  window->Palettes->btnApplyClick();
  EXPECT_EQ(ReadUserInt("Pal-DHigh", 0, false), 80);
  EXPECT_TRUE(ReadUserBool("Pal-ContourOn", false, false));
  EXPECT_DOUBLE_EQ(ReadUserFloat("Pal-ContourInterval", 0, false), 50);
  EXPECT_TRUE(ReadUserBool("Pal-SmoothPal", false, false));
  EXPECT_EQ(window->TerrainRenderer1->ContourInterval, 500);
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ChartWindowTest, AnUnusableStoredRangeRunsTheAutomaticRangeBeforeTheFirstFrame) {
  RunMode(true);
  Database();
  WriteUserSetting("Pal-DLow", "i", int64_t(50));
  WriteUserSetting("Pal-DHigh", "i", int64_t(50));
  Create();
  EXPECT_FALSE(window->Palettes->RangeReset());
  EXPECT_TRUE(window->Palettes->IsPaletteRangeValid());
  EXPECT_LT(window->Palettes->MinDepthBox()->currentText().toInt(), window->Palettes->MaxDepthBox()->currentText().toInt());

  // A range that is not a number: Apply warns and nothing changes.
  const auto before = window->FDepthPalette->GetEntry(0).Z1;
  window->Palettes->MaxDepthBox()->setEditText("abc");
  prompts.messages.clear();
  window->Palettes->btnApplyClick();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Warning! Invalid palette range. Please adjust before applying.");
  EXPECT_EQ(window->FDepthPalette->GetEntry(0).Z1, before);
}

// The first render loads the named palette again only when the palette no
// longer matches what the terrain wears. The show rebuilds the palette from
// the stored range taken as metres; in the depth view the show applies the
// range again, so nothing is loaded twice, but opened in the seafloor view
// in feet the palette would keep the wrong spread without the load.
TEST_F(ChartWindowTest, TheFirstRenderLoadsThePaletteAgainOnlyWhenItNoLongerMatches) {
  RunMode(true);
  Database();
  Fix(kLat, kLon, 12);
  WriteUserSetting("Pal-DLow", "i", int64_t(0));
  WriteUserSetting("Pal-DHigh", "i", int64_t(100));
  struct Case {
    int unit;  // 0 metres, 2 feet
    bool depthView;
    bool loadsAgain;
    int deepest;  // the first band's depth as a height (metres x 10)
  } cases[] = {{0, true, false, -1000}, {2, true, false, -305}, {0, false, false, -1000}, {2, false, true, -305}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.unit) + (c.depthView ? " depth view" : " seafloor view"));
    WriteUserSetting("Units", "i", int64_t(c.unit));
    WriteAllUsersSetting("DepthView", "b", c.depthView);
    window.reset();
    dm.reset();
    Create();
    window->resize(1024, 768);
    const int64_t loads = window->Palettes->DepthPaletteLoads();
    window->ShowClose->FormShow();
    for (int i = 0; i < 20 && !window->ViewModes->FirstRenderDone(); ++i) {
      window->GLSceneViewer1->update();
      QCoreApplication::processEvents();
    }
    ASSERT_TRUE(window->ViewModes->BeforeFirstRenderDone());
    EXPECT_EQ(window->Palettes->ShowsDepths(), c.depthView);
    EXPECT_EQ(window->Palettes->DepthPaletteLoads() - loads, c.loadsAgain ? 1 : 0);
    EXPECT_TRUE(window->Palettes->PaletteMatchesTerrain());
    EXPECT_NEAR(window->FDepthPalette->GetEntry(0).Z1, c.deepest, 2);
    EXPECT_TRUE(prompts.messages.empty());
  }
  DepthUnit = 0;
}

TEST_F(ChartWindowTest, MissingOrEmptyPaletteFilesKeepAUsablePalette) {
  RunMode(true);
  Database();
  Create();
  const int bands = window->FDepthPalette->Count();
  // A user palette without a band line is refused; the palette stays.
  std::filesystem::create_directories(data + "/UserPalettes");
  std::ofstream(data + "/UserPalettes/Empty.cpt") << "# nothing\n\nB 0 0 0\n";
  prompts.messages.clear();
  window->Palettes->LoadDepthPalette("Empty");
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Missing palette file " + data + "/UserPalettes/Empty.cpt. Switching to default");
  EXPECT_EQ(window->FDepthPalette->Count(), bands);
  // A name reaching outside the folders counts as missing: item 0 instead.
  prompts.messages.clear();
  window->Palettes->LoadDepthPalette("../HalvorixPalettes/pal3");
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(window->Palettes->PalettePath(), data + "/HalvorixPalettes/pal0.cpt");
  // The palette creator's call lists and applies a new palette.
  std::ofstream(data + "/UserPalettes/Reef.cpt") << "0 255 0 0 10 0 0 255\n10 0 0 255 20 0 255 0\n";
  window->SelectDepthPalette("Reef", true);
  EXPECT_EQ(window->Palettes->PaletteBox()->currentText().toStdString(), "Reef");
  EXPECT_EQ(window->FDepthPalette->Count(), 2);
  EXPECT_EQ(ReadUserString("Pal-DName", "", false), "Reef");
  // System palettes cannot be deleted; a user palette can.
  window->Palettes->PaletteBox()->setCurrentIndex(0);
  prompts.messages.clear();
  window->Palettes->btnDeleteClick();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Can not delete a system palette.");
  window->Palettes->PaletteBox()->setCurrentIndex(window->Palettes->PaletteBox()->findText("Reef"));
  prompts.answers = {true};
  window->Palettes->btnDeleteClick();
  EXPECT_FALSE(std::filesystem::exists(data + "/UserPalettes/Reef.cpt"));
  EXPECT_EQ(window->Palettes->PaletteBox()->findText("Reef"), -1);
}

TEST_F(ChartWindowTest, DepthUnitsConvertTheRangeAndIntervalAndBack) {
  RunMode(true);
  Database();
  WriteUserSetting("Pal-DLow", "i", int64_t(0));
  WriteUserSetting("Pal-DHigh", "i", int64_t(3000));
  WriteUserSetting("Pal-ContourInterval", "f", 10.0);
  Create();
  const auto deep = window->FDepthPalette->GetEntry(0).Z1;
  window->ToolsMenu->Feet1Click();
  EXPECT_EQ(window->Palettes->MaxDepthBox()->currentText().toStdString(), "9842");
  EXPECT_EQ(window->Palettes->ContourIntervalBox()->currentText().toStdString(), "33");
  EXPECT_EQ(window->Palettes->UnitLabel()->text().toStdString(), "ft");
  EXPECT_EQ(window->Palettes->Legend()->toolTip().toStdString(), "Feet");
  EXPECT_TRUE(window->ToolsMenu->FeetItem()->isChecked());
  EXPECT_NEAR(window->FDepthPalette->GetEntry(0).Z1, deep, 2);  // the same depths on the terrain
  window->ToolsMenu->MetersClick();
  EXPECT_EQ(window->Palettes->MaxDepthBox()->currentText().toStdString(), "3000");
  EXPECT_EQ(window->Palettes->MinDepthBox()->currentText().toStdString(), "0");
  // Fathoms show the interval with two decimals (33 ft is 5.50 fm).
  window->ToolsMenu->Fathoms1Click();
  EXPECT_EQ(window->Palettes->ContourIntervalBox()->currentText().toStdString(), "5.50");
  EXPECT_EQ(window->Palettes->MaxDepthBox()->currentText().toStdString(), "1640");
  window->ToolsMenu->MetersClick();
  window->Palettes->MaxDepthBox()->setEditText("3000");
  // An interval that is not a number takes 10 and the unit still changes.
  window->Palettes->ContourIntervalBox()->setCurrentText("abc");
  window->ToolsMenu->Feet1Click();
  EXPECT_EQ(window->Palettes->ContourIntervalBox()->currentText().toStdString(), "33");
  EXPECT_EQ(window->Palettes->MaxDepthBox()->currentText().toStdString(), "9842");
  // Feet below 1: the note, and the third item.
  prompts.messages.clear();
  window->Palettes->ContourIntervalBox()->setCurrentText("0.5");
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Please note: When using feet for depth units, 1 is the minimum contour interval");
  EXPECT_EQ(window->Palettes->ContourIntervalBox()->currentIndex(), 2);
  window->ToolsMenu->MetersClick();
}

TEST_F(ChartWindowTest, TideRowFromTheShipRecord) {
  RunMode(true);
  Database();
  Create();
  ASSERT_TRUE(writer.SetIntChannel(chTideActive, 1));
  ASSERT_TRUE(writer.SetTide(1.2));
  ASSERT_TRUE(writer.SetTideStream(chStreamSpeed, 0.8f));
  ASSERT_TRUE(writer.SetTideStream(chStreamDirection, 45));
  window->ToolsMenu->ShowTideReadout();
  EXPECT_EQ(window->FInfoRows["Tide"].Text, "1.2m 0.8kt 45\u00BA");
  EXPECT_FLOAT_EQ(window->FTideHeight, 1.2f);
  ASSERT_TRUE(writer.SetIntChannel(chTideActive, 0));
  window->ToolsMenu->ShowTideReadout();
  EXPECT_EQ(window->FInfoRows["Tide"].Text, "");
  EXPECT_EQ(window->FTideHeight, 0);
}

TEST_F(ChartWindowTest, OutsideProgramsStartWithTheirSwitchesAndNoShell) {
  RunMode(true);
  Database();
  Create();
  ConfigRecord.InstallPath = install;
  const std::string record = data + "/args.txt";
  auto standIn = [&](const std::string& name, bool executable) {
    const std::string path = install + "/" + name;
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\" >> '" << record << "'; done\n"
                        << "echo >> '" << record << "'\n";
    std::filesystem::permissions(path, executable ? std::filesystem::perms::owner_all
                                                  : std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write);
  };
  auto recorded = [&] {
    for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i) QThread::msleep(10);
    QThread::msleep(50);
    std::ifstream in(record);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(record);
    return all;
  };
  window->show();
  // Missing: nothing happens, not even the question.
  window->ToolsMenu->mnuRestoreClick();
  EXPECT_TRUE(prompts.questions.empty());
  EXPECT_TRUE(window->isVisible());
  // Not executable: the message, and the chart stays open.
  standIn("dastrune", false);
  prompts.answers = {true};
  window->ToolsMenu->ValidateDatabase1Click();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Could not start " + install + "/dastrune");
  EXPECT_TRUE(window->isVisible());
  // Backup leaves the chart open; restore closes it once the tool runs.
  standIn("dastrune", true);
  window->ToolsMenu->mnuBackupClick();
  EXPECT_EQ(recorded(), "\n");
  EXPECT_TRUE(window->isVisible());
  prompts.answers = {true};
  window->ToolsMenu->mnuRestoreClick();
  EXPECT_EQ(recorded(), "/r|\n");
  EXPECT_FALSE(window->isVisible());
  window->show();
  standIn("pelorin", true);
  prompts.answers = {true};
  window->ToolsMenu->mnuPelorinClick();
  EXPECT_EQ(recorded(), "/p|\n");
  EXPECT_FALSE(window->isVisible());
  // The logs go to the viewer, or say why not.
  std::vector<std::string> opened;
  window->ToolsMenu->OpenWithViewer = [&](const std::string& p) {
    opened.push_back(p);
    return true;
  };
  prompts.messages.clear();
  std::filesystem::remove(data + "/BootLog.txt");
  std::filesystem::remove(data + "/bootlog.txt");
  window->ToolsMenu->mnuViewbootlogClick();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Can not open " + data + "/BootLog.txt");
  std::ofstream(data + "/BootLog.txt") << "x";
  window->ToolsMenu->mnuViewbootlogClick();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], data + "/BootLog.txt");
}

// The top tool row on screens of several widths: every control keeps its
// natural width (no caption cut) inside the bar, none overlaps another, the
// window is as wide as it was made and the 3D view starts below the bar.
TEST_F(ChartWindowTest, TheToolRowWrapsRatherThanCutCaptions) {
  RunMode(true);
  Database();
  Fix(kLat, kLon, 12);
  Create();
  window->resize(1280, 1024);
  window->ShowClose->FormShow();
  // The net out: the wire-out box and its labels join the row.
  window->SetNetInUse(true);
  ASSERT_TRUE(window->BoatNet->WireOutLabel() && window->BoatNet->WireUnitLabel());
  const char* dir = std::getenv("HX_TEST_SHOTS");
  const std::string out = dir ? dir : data;
  int lastHeight = 0;
  for (const int width : {1920, 1280, 1024, 800}) {
    SCOPED_TRACE(width);
    window->resize(width, 1024);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(window->width(), width);
    GrabChartWindow(*window).save(QString::fromStdString(out + "/tool_row_" + std::to_string(width) + ".png"));
    const QRect bar = window->pnlTools->rect();
    std::vector<QWidget*> shown;
    for (QWidget* w : window->pnlTools->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->isVisible() && !w->isWindow()) shown.push_back(w);
    ASSERT_GT(shown.size(), 20u);
    for (QWidget* w : shown) {
      const std::string name = w->objectName().toStdString() + " " +
                               (qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text().toStdString() : "");
      EXPECT_TRUE(bar.contains(w->geometry())) << name;
      EXPECT_GE(w->width(), std::min(w->sizeHint().width(), w->maximumWidth())) << name;
      for (QWidget* o : shown)
        if (o != w) EXPECT_FALSE(w->geometry().intersects(o->geometry())) << name << " / " << o->objectName().toStdString();
    }
    const TCamerasArea& cams = *window->Cameras;
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{window->Supervision->RecordDataBox(), cams.ResetButton(),
                                                                      cams.NorthButton(), cams.GoToButton()})
      EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();
    // The wire out reads as one: label, box, unit, side by side.
    for (QWidget* w : std::initializer_list<QWidget*>{window->BoatNet->WireOutLabel(), window->spnWireOut, window->BoatNet->WireUnitLabel()})
      EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_LT(window->BoatNet->WireOutLabel()->geometry().right(), window->spnWireOut->x());
    EXPECT_LT(window->spnWireOut->geometry().right(), window->BoatNet->WireUnitLabel()->x());
    EXPECT_EQ(window->BoatNet->WireOutLabel()->geometry().center().y(), window->BoatNet->WireUnitLabel()->geometry().center().y());
    // The version text keeps to the right-hand end of its row.
    EXPECT_GE(window->lblVersion->geometry().right(), bar.right() - 8);
    const int rowHeight = window->Cameras->NorthButton()->height();
    // One row where the whole row fits, more where it does not.
    const bool fits = window->pnlTools->sizeHint().width() <= width;
    EXPECT_TRUE(width < 1920 || fits);
    EXPECT_EQ(window->pnlTools->height() < 2 * rowHeight, fits) << window->pnlTools->height();
    EXPECT_GE(window->pnlTools->height(), lastHeight);
    lastHeight = window->pnlTools->height();
    const QPoint viewTop = window->GLSceneViewer1->mapTo(window.get(), QPoint(0, 0));
    EXPECT_GE(viewTop.y(), window->pnlTools->geometry().bottom());
  }
}

TEST_F(ChartWindowTest, DayAndNightSchemesOfTheToolbar) {
  RunMode(true);
  Database();
  Fix(kLat, kLon, 12);
  WriteUserSetting("Pal-DHigh", "i", int64_t(40));
  Create();
  window->resize(1024, 768);
  window->ShowClose->FormShow();
  for (int i = 1; i <= 20; ++i) {
    Fix(North(kLat, i * 2), kLon, 8 + i);
    Pass();
    QCoreApplication::processEvents();
  }
  const char* dir = std::getenv("HX_TEST_SHOTS");
  const std::string out = dir ? dir : data;
  HalvorixRecord.Interface = 0;
  window->Palettes->btnSunClick();
  QCoreApplication::processEvents();
  GrabChartWindow(*window).save(QString::fromStdString(out + "/chart_day.png"));
  EXPECT_FALSE(window->Palettes->NightScheme());
  EXPECT_EQ(window->pnlLeftToolbar->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
  EXPECT_EQ(ReadUserInt("DayPalette", -1, false), 0);
  window->Palettes->btnMoonClick();
  QCoreApplication::processEvents();
  GrabChartWindow(*window).save(QString::fromStdString(out + "/chart_night.png"));
  EXPECT_TRUE(window->Palettes->NightScheme());
  EXPECT_EQ(window->pnlLeftToolbar->palette().color(QPalette::Window), QColor(0x3F, 0x3F, 0x3F));
  EXPECT_EQ(window->pnlTools->palette().color(QPalette::Window), QColor(0x3F, 0x3F, 0x3F));
  EXPECT_EQ(window->Palettes->ApplyButton()->palette().color(QPalette::ButtonText), QColor(Qt::white));
  EXPECT_EQ(window->Palettes->MinDepthBox()->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(ReadUserInt("DayPalette", -1, false), 1);
  EXPECT_FALSE(ReadUserBool("Pal-DayTime", true, false));
  EXPECT_EQ(window->GLMaterialLibrary1->find("contrast")->texture().image().pixelColor(0, 0), QColor(3, 3, 3));
  // Interface 3 keeps the light colours at night but still darkens the terrain.
  HalvorixRecord.Interface = 3;
  window->Palettes->ApplyNightColours(true);
  EXPECT_FALSE(window->Palettes->NightScheme());
  EXPECT_EQ(window->GLMaterialLibrary1->find("contrast")->texture().image().pixelColor(0, 0), QColor(3, 3, 3));
  HalvorixRecord.Interface = 0;
}

// The profile remembers a seabed palette whose tail a power cut filled with
// zeros: the chart still starts, says the file is damaged once its window is
// up, and keeps it in the list for the user to choose another; the default
// palette is the one in use.
TEST_F(ChartWindowTest, StartsWhenTheRememberedSeabedPaletteIsDamaged) {
  RunMode(true);
  Database();
  std::filesystem::create_directories(data + "/RHPalettes");
  std::string cut = "3\r\n30\r\n0\r\n10000\r\n10000\r\n0\r\n0\r\nLast Update ddmmyyyy:01/01/2020\r\nclRed\r\n"
                    "30,0,100,0,100,clBlue\r\n29,";
  cut += std::string(3000, '\0');
  std::ofstream(data + "/RHPalettes/Cut.rh", std::ios::binary) << cut;
  WriteUserSetting("Pal-RHName", "s", std::string("Cut.rh"));
  const auto start = std::chrono::steady_clock::now();
  Create();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  ASSERT_TRUE(window->Palettes->RHEditor());
  EXPECT_NE(window->Palettes->SeabedPaletteBox()->findText("Cut.rh"), -1);
  EXPECT_EQ(window->Palettes->SeabedPaletteBox()->currentText().toStdString(), AppClass.RHPaletteFile);
  EXPECT_TRUE(prompts.messages.empty()) << "nothing is told before the window is up";
  window->ShowClose->FormShow();
  EXPECT_TRUE(Until([&] { return !prompts.messages.empty(); }));
  ASSERT_FALSE(prompts.messages.empty());
  EXPECT_NE(std::find(prompts.messages.begin(), prompts.messages.end(),
                      "Invalid palette file. Error=line 11 holds NUL bytes (a damaged file)"),
            prompts.messages.end());
}

namespace {
// Prompts on a boat PC that starts the chart by itself: nobody answers. Each
// box notes whether it would wait and whether the chart window was up.
struct NobodyAnswers : IPrompts {
  struct Box {
    std::string text;
    bool wait;
    bool windowUp;
  };
  PromptResult Show(const PromptRequest& r) override {
    boxes.push_back({r.text, r.wait && !r.input && r.buttons == PromptButtons::Ok, window && window->isVisible()});
    PromptResult out;
    out.answer = CancelledAnswer(r.buttons);
    return out;
  }
  QWidget* window = nullptr;
  std::vector<Box> boxes;
};
}  // namespace

// Damaged stored settings never hold the start: the window opens and draws
// with the defaults, the problem is told once the window is up without
// waiting for anyone, and the profile is corrected so the next start is
// quiet.
TEST_F(ChartWindowTest, DamagedStoredPaletteSettingsDoNotHoldTheStart) {
  RunMode(true);
  Database();
  Fix(kLat, kLon, 12);
  std::filesystem::create_directories(data + "/RHPalettes");
  std::string cut = "3\r\n30\r\n0\r\n10000\r\n10000\r\n0\r\n0\r\nLast Update ddmmyyyy:01/01/2020\r\nclRed\r\n"
                    "30,0,100,0,100,clBlue\r\n29,";
  cut += std::string(3000, '\0');
  std::ofstream(data + "/RHPalettes/Cut.rh", std::ios::binary) << cut;
  const std::string profile = data + "/profiles/Inshore.profile";
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* told;  // a text the report holds
  } cases[] = {
      {"a damaged seabed palette",
       [&] { WriteUserSetting("Pal-RHName", "s", std::string("Cut.rh")); },
       "Invalid palette file. Error=line 11 holds NUL bytes (a damaged file)"},
      {"every key at the least integer",
       [&] {
         // Every key a start writes to the profile, and the palette keys.
         IniFile f(ResolveCase(profile));
         std::vector<std::string> keys = f.Keys("DATA");
         for (const char* k : {"Pal-DLow", "Pal-DHigh", "Pal-DName", "Pal-RHName", "Pal-ContourInterval",
                               "Pal-ContourOn", "Pal-SmoothPal", "Pal-Shading", "Pal-DayTime", "Pal-VScale",
                               "SeaHeight", "Units", "LineScale", "MarkScale", "VEMode", "Interface"})
           keys.push_back(k);
         for (const std::string& k : keys) f.Write("DATA", k, "-2147483648");
       },
       "palette"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A clean start first writes the profile's keys.
    std::filesystem::remove(ResolveCase(profile));
    ReadProfileName();
    Create();
    window->ShowClose->FormShow();
    window->close();
    window.reset();
    dm.reset();
    c.damage();
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE(start);
      NobodyAnswers nobody;
      SetPrompts(&nobody);
      ReadProfileName();
      Create();
      nobody.window = window.get();
      window->ShowClose->FormShow();
      EXPECT_TRUE(Until([&] {
        now_ += 0.6;
        window->GLCadencer1->tick();
        return window->GLSceneViewer1->framesRendered() > 0;
      })) << "no frame drawn";
      for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
      }
      for (const auto& b : nobody.boxes)
        EXPECT_TRUE(b.windowUp && !b.wait) << "a box that holds the start: " << b.text;
      if (start == 1) {
        bool told = false;
        for (const auto& b : nobody.boxes) told = told || b.text.find(c.told) != std::string::npos;
        EXPECT_TRUE(told) << "the problem is told";
        EXPECT_TRUE(window->isVisible());
        // The profile names usable palettes again.
        IniFile f(ResolveCase(profile));
        EXPECT_EQ(f.Read("DATA", "Pal-RHName").value_or(""), AppClass.RHPaletteFile);
        EXPECT_EQ(f.Read("DATA", "Pal-DName").value_or(""), AppClass.DefaultPaletteName);
        const char* dir = std::getenv("HX_TEST_SHOTS");
        GrabChartWindow(*window).save(QString::fromStdString(std::string(dir ? dir : data.c_str()) + "/chart_damaged_" +
                                                             std::to_string(&c - cases) + ".png"));
      } else {
        EXPECT_TRUE(nobody.boxes.empty()) << "the next start is quiet: " << (nobody.boxes.empty() ? "" : nobody.boxes[0].text);
      }
      window->close();
      window.reset();
      dm.reset();
      SetPrompts(&prompts);
    }
  }
}

TEST_F(ChartWindowTest, SeafloorViewShowsTheClassTableAndItsPalettes) {
  RunMode(true);
  Database();
  std::filesystem::create_directories(data + "/RHPalettes");
  std::ofstream(data + "/RHPalettes/Mine.rh") << "";
  WriteAllUsersSetting("EnableRH", "b", true);
  Create();
  HalvorixRecord.EnableRH = 1;
  window->Palettes->UpdateRHButton();
  EXPECT_TRUE(window->Palettes->SeabedButton()->isEnabled());
  EXPECT_EQ(window->Palettes->SeabedButton()->toolTip().toStdString(), "Roughness/Hardness Palette");
  EXPECT_NE(window->Palettes->SeabedPaletteBox()->findText("Mine.rh"), -1);
  window->Palettes->btnDepthClick(false);
  EXPECT_FALSE(window->Palettes->ShowsDepths());
  EXPECT_TRUE(window->Palettes->SeabedLegend()->isVisibleTo(window->pnlLeftToolbar));
  EXPECT_TRUE(window->Palettes->SeabedPaletteBox()->isVisibleTo(window->pnlLeftToolbar));
  EXPECT_FALSE(window->Palettes->PaletteBox()->isVisibleTo(window->pnlLeftToolbar));
  EXPECT_GE(window->Palettes->SeabedClassTable()->rowCount(), 31);
  EXPECT_FALSE(ReadAllUsersBool("DepthView", true, false));
  // A default seabed palette cannot be deleted.
  window->Palettes->SeabedPaletteBox()->addItem("Halvorix.rhd");
  window->Palettes->SeabedPaletteBox()->setCurrentIndex(window->Palettes->SeabedPaletteBox()->count() - 1);
  prompts.messages.clear();
  window->Palettes->btnDeleteClick();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Can not delete a default RH palette.");
  window->Palettes->btnDepthClick(true);
  EXPECT_TRUE(window->Palettes->ShowsDepths());
  EXPECT_FALSE(window->Palettes->SeabedLegend()->isVisibleTo(window->pnlLeftToolbar));
  HalvorixRecord.EnableRH = 0;
  window->Palettes->UpdateRHButton();
  EXPECT_EQ(window->Palettes->SeabedButton()->toolTip().toStdString(), "Roughness/Hardness disabled");
}
