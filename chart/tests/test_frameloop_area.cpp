// The frame loop area on its own: built with a context and a recording of
// the steps it asks of the rest of the window, over a small scene, a real
// height source built in memory and a real ship record in shared memory that
// the test writes the way the logger does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/FrameLoopArea.h"
#include "chart/tests/AreaTestApp.h"
#include "foundation/KVXSharedMemory.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "logger/LoggerCore.h"
#include "logger/LoggerSettings.h"
#include "logger/LoggerTime.h"
#include "logger/LoggerView.h"
#include "logger/tools/SimTracks.h"
#include "controls/IASciEdit.h"
#include "mapedit/MakePoint.h"
#include "mapedit/tests/BlankChart.h"
#include "platform/testsupport/TempPrefix.h"
#include "scene/GLTerrainRenderer.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/StateHash.h"
#include "scenegraph/Text.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"

using namespace hx;
using namespace hx::chart;

namespace {

constexpr double kLat = 37.815, kLon = -122.443;

// The steps the pass asked for, in order; the questions it asks are
// answered from the fields below and not recorded. It stands in for the
// window's face (plotter plots, marks, seabed class texture), "Follow
// Boat" and the 2D map of the context too.
class RecordingNeeds : public TFrameLoopArea::TNeeds, public hx::testing::BlankChart, public TFollowBoat,
                       public TChartMap {
 public:
  std::vector<std::string> calls;
  bool following = true;

  bool FollowingBoat() const override { return following; }
  void FadeSeaFlash(double) override { calls.push_back("sea flash"); }
  void HoldMapRefresh() override { calls.push_back("hold map"); }
  void ApplyHeightChange() override { calls.push_back("height change"); }
  void ApplyLegend() override { calls.push_back("legend"); }
  void ReleaseMapRefresh() override { calls.push_back("release map"); }
  void RefreshTargets() override { calls.push_back("refresh targets"); }
  void CheckCursorLeftView() override { calls.push_back("cursor left view"); }
  void TrackMapCursor() override { calls.push_back("map cursor"); }
  void ApplyContourChange() override { calls.push_back("contours"); }
  void RefreshLines(bool) override { calls.push_back("lines"); }
  void LoadPlotterPlots(bool) override { calls.push_back("plotter plots"); }
  void RefreshMarks() override { calls.push_back("marks"); }
  void ProcessKeys(double, bool&, bool&) override { calls.push_back("keys"); }
  void ShowRHStatus(bool, bool) override { calls.push_back("rh lamp"); }
  void ShowFixCheck(TFixCheck check) override {
    calls.push_back(check == TFixCheck::Accepted ? "fix accepted" : "fix check");
  }
  void ShowFixStatus(int16_t, bool, bool, double, bool) override {
    calls.push_back("data status");
    calls.push_back("record data");
  }
  void MarkDepthOnLegend(double) override { calls.push_back("depth marker"); }
  void ShowRHValueMarker(int32_t, int32_t) override { calls.push_back("rh marker"); }
  bool KeepSkyOnBoat(bool) override {
    calls.push_back("keep sky on boat");
    return false;
  }
  void RefreshRHTexture() override { calls.push_back("rh texture"); }
  void RefreshDepthLayer() override { calls.push_back("depth layer"); }
  void MapSoundingPushed() override { calls.push_back("map sounding"); }
  void ApplyReliefTexture() override { calls.push_back("relief"); }
  void FollowAutoPaletteRange() override { calls.push_back("auto range"); }
  void ReadTargets() override { calls.push_back("read targets"); }
  void UpdateNetDisplay() override { calls.push_back("net"); }
  void FeedCrossSection() override { calls.push_back("cross-section"); }
  void ShowPositionFields(double, double) override { calls.push_back("position fields"); }
  void MapShowBoat(double, double) override { calls.push_back("map boat"); }
  void PlaceNetDepthLabel() override { calls.push_back("net label"); }
  void MapShowHeadings() override { calls.push_back("map headings"); }
  void ApplyLightDirection(int) override { calls.push_back("light"); }
  void ClearSelection() override { calls.push_back("clear selection"); }
  void PlaceBearingLabels() override { calls.push_back("bearing labels"); }
  void UpdateNetInfoWindow() override { calls.push_back("net info"); }
  void CheckServiceLevel() override { calls.push_back("service level"); }
  void FinishOverlays() override { calls.push_back("overlays"); }
};

class FrameLoopArea : public ::testing::Test {
 protected:
  void SetUp() override {
    hx_chart_testing::EnsureWidgetsApp();
    ResetRecords();
    ConfigRecord.DataPath = prefix.path() + "/data";
    std::filesystem::create_directories(ConfigRecord.DataPath);
    SetGridSize(512);
    HalvorixRecord.InshoreMode = 1;
    HalvorixRecord.HeightScale = 10;
    HalvorixRecord.DynamicDepth = 1;
    HalvorixRecord.RegridStep = 0.001;
    HalvorixRecord.SharedMemoryVersion = 0;
    ASSERT_TRUE(writer.CreateDataBlock());
    ASSERT_TRUE(writer.InitDataBlock());
    ship.SetHeightScale(HalvorixRecord.HeightScale);

    // The real height source, built in memory around the survey's position.
    heights = std::make_unique<TKVTBitmapHDS>(ConfigRecord.GridSize);
    heights->CellSize = 10;
    heights->SetRasterOrigin(kLat, kLon);
    heights->BuildAround(0, 0);
    heights->LoaderState = 2;

    // The scene objects the loop moves and reads.
    terrain = scene.root().addNew<scene::TGLTerrainRenderer>("TerrainRenderer1");
    terrain->setDirection({0, 1, 0});
    terrain->setUp({0, 0, 1});
    terrain->SetHeightDataSource(heights.get());
    sky = scene.root().addNew<sg::Dummy>("SkyCube");
    camera = sky->addNew<sg::Camera>("SkyCamera");
    camera->target = sky;
    camera->setPosition(0, 70, -30);
    boat = scene.root().addNew<sg::Dummy>("BoatCube");
    ctx.Parts.TerrainRenderer1 = terrain;
    ctx.Parts.SkyCube = sky;
    ctx.Parts.SkyCamera = camera;
    ctx.Parts.BoatCube = boat;
    ctx.Parts.GLDisk1 = boat->addNew<sg::Disk>("GLDisk1");
    ctx.Parts.GLDisk2 = boat->addNew<sg::Disk>("GLDisk2");
    ctx.Parts.GLHeadingVector = boat->addNew<sg::ArrowLine>("GLHeadingVector");
    ctx.Parts.hudInfo = scene.root().addNew<sg::HUDText>("hudInfo");
    ctx.Parts.hudInfo->colour.setW(0);  // transparent until a caption fades in, as at creation
    ctx.Parts.txtDepth = scene.root().addNew<sg::HUDText>("txtDepth");
    viewer = new sg::SceneViewer(&window);
    viewer->scene = &scene;
    viewer->camera = camera;

    ctx.Window = &window;
    ctx.Scene = &scene;
    ctx.Viewer = viewer;
    ctx.HeightSource = heights.get();
    ctx.Ship = &ship;
    ctx.Settings = &HalvorixRecord;
    ctx.Face = &needs;
    ctx.Follow = &needs;
    ctx.Map = &needs;
    ctx.Calls.UpdateRangeBearingToBoat = [this] { needs.calls.push_back("range bearing"); };
    // The last accepted fix: the first one here is no jump.
    ctx.State.FPrevFixLatitude = kLat;
    ctx.State.FPrevFixLongitude = kLon;
    area = std::make_unique<TFrameLoopArea>(ctx, needs);
  }
  void TearDown() override { area.reset(); }

  // The way the logger publishes a fix: position, depth, status, then the
  // time that makes it new.
  void Fix(double lat, double lon, double depth) {
    writer.SetPosition(lat, lon);
    writer.SetFloatChannel(chDepth, depth);
    writer.SetStatusWord1(0);
    writer.SetDateTime(0, 17, 12, 2026);
    ++second_;
    writer.SetDateTime(1, 10, (second_ / 60) % 60, second_ % 60);
  }
  double North(double cells) const {
    double mx, my, la, lo;
    LatLongToMerc(mx, my, kLat, kLon);
    MercToLatLong(la, lo, mx, my + cells * heights->CellSize);
    return la;
  }
  // One pass and its end, as the scene clock runs them.
  void Pass(double deltaTime) {
    area->GLCadencer1Progress(deltaTime, 0);
    area->FinishPass();
  }
  int Count(const std::string& call) const { return int(std::count(needs.calls.begin(), needs.calls.end(), call)); }

  bool app_ = (hx_chart_testing::EnsureWidgetsApp(), true);  // before the widgets below
  hx::testing::TempPrefix prefix;
  TShipData writer, ship;
  std::unique_ptr<TKVTBitmapHDS> heights;
  sg::Scene scene;
  scene::TGLTerrainRenderer* terrain = nullptr;
  sg::Dummy *sky = nullptr, *boat = nullptr;
  sg::Camera* camera = nullptr;
  QWidget window;
  sg::SceneViewer* viewer = nullptr;
  TChartContext ctx;
  RecordingNeeds needs;
  std::unique_ptr<TFrameLoopArea> area;
  int second_ = 0;
};

// A half-second pass that takes a new fix after a camera change asks every
// other area for its step once, in the order of the pass: the sea and the
// cursors, the keys, the fix's lamps and "Record Data", the half-second
// read-outs, the view refresh, the headings, the labels and the service
// level last.
TEST_F(FrameLoopArea, APassWithANewFixCallsTheStepsInOrderOnceEach) {
  ctx.State.FRecordData = false;  // the push's own steps are another test's
  ctx.Requests.Raise(TFrameRequest::Camera);
  Fix(North(1), kLon, 12);
  Pass(0.6);
  const std::vector<std::string> want = {
      "sea flash",        "cursor left view", "map cursor", "keys",           "depth marker",
      "fix accepted",     "data status",      "record data", "keep sky on boat", "range bearing",
      "read targets",     "net",              "cross-section", "position fields", "map boat",
      "net label",        "map headings",     "bearing labels", "service level", "overlays"};
  EXPECT_EQ(needs.calls, want);
  // The fix moved the boat and is the view's position.
  EXPECT_NEAR(ctx.State.FViewLatitude, North(1), 1e-9);
  float cx = 0, cy = 0;
  heights->LatLongToCell(North(1), kLon, cx, cy);
  EXPECT_NEAR(boat->position().z(), cy, 1e-3);
  EXPECT_FALSE(ctx.Requests.Raised(TFrameRequest::Camera));
  // The read-outs the loop keeps itself.
  EXPECT_EQ(ctx.Info.Rows["Sounder Depth"].Text.substr(0, 4), "12.0");
  EXPECT_FALSE(ctx.Info.Rows["Latitude"].Text.empty());
}

// With nothing new (no fix, no camera move, before the half second) a pass
// refreshes nothing and leaves the view with nothing to draw.
TEST_F(FrameLoopArea, APassWithNoChangeCallsNoDraw) {
  Fix(kLat, kLon, 12);
  Pass(0.6);
  Pass(0.01);
  needs.calls.clear();
  const uint64_t key = viewer->stateKey(), revision = sg::sceneRevision();
  const double lat = ctx.State.FViewLatitude;
  Pass(0.01);
  for (const char* step : {"net", "cross-section", "position fields", "map boat", "net label", "map headings",
                           "fix accepted", "data status", "bearing labels", "service level"})
    EXPECT_EQ(Count(step), 0) << step;
  EXPECT_FALSE(viewer->forceEveryPass);
  EXPECT_EQ(viewer->stateKey(), key);
  EXPECT_EQ(sg::sceneRevision(), revision);
  EXPECT_DOUBLE_EQ(ctx.State.FViewLatitude, lat);
  // Forced drawing (tests, benchmarks) is the view's to know.
  area->SetForceEveryPass(true);
  Pass(0.01);
  EXPECT_TRUE(viewer->forceEveryPass);
}

// A sounding that meets a busy height source is held, not lost, and handed
// to the source by the first pass that finds it ready again.
TEST_F(FrameLoopArea, APushThatMeetsABusySourceIsHeldAndHandedOverLater) {
  Fix(kLat, kLon, 12);
  Pass(0.6);
  const int64_t pushes = area->PushCount();
  const int32_t cells = heights->DatabaseCells;
  heights->LoaderState = 0;  // a build runs
  Fix(North(2), kLon, 17);
  Pass(0.01);
  EXPECT_EQ(area->PushCount(), pushes + 1);
  ASSERT_EQ(area->HeldDepthPoints().size(), 1u);
  EXPECT_EQ(heights->DatabaseCells, cells);
  EXPECT_EQ(Count("map sounding"), 1);
  EXPECT_EQ(Count("relief"), 0);  // no re-grid of a busy source
  heights->LoaderState = 2;
  Pass(0.01);
  EXPECT_TRUE(area->HeldDepthPoints().empty());
  EXPECT_EQ(heights->DatabaseCells, cells + 1);
  auto points = heights->DepthPoints.Lock();
  ASSERT_FALSE(points->empty());
  EXPECT_FLOAT_EQ(points->front().value, -170.0f);  // decimetres in Inshore mode
  double mx, my;
  LatLongToMerc(mx, my, North(2), kLon);
  EXPECT_FLOAT_EQ(points->front().y, float(my));
}

// Soundings over ground the last build only guessed (here an empty one):
// the re-grid bends that guess near the boat, and the loop builds the same
// area again from the lists once the pass is over, never inside it.
TEST_F(FrameLoopArea, AReGridOverGuessedGroundRebuildsTheAreaAfterThePass) {
  ASSERT_EQ(heights->Heights(0, 0), 0) << "the empty build's water surface";
  Fix(kLat, kLon, 12);
  Pass(0.6);
  Fix(North(2), kLon, 17);
  Pass(0.01);
  ASSERT_EQ(area->RegridCount(), 1);
  EXPECT_TRUE(heights->RebuildDue());
  EXPECT_EQ(area->RebuildCount(), 0) << "a pass never waits for a build";
  EXPECT_EQ(heights->Heights(0, 0), 0);
  const int32_t boatY = heights->BoatY;
  ASSERT_NE(boatY, heights->CentreY);
  MarkTable[0].Key = 0;  // the marks shown are the table's
  heights->OnHeightChanged = [this](void*) { area->HeightChanged(); };  // as the window wires it
  QCoreApplication::processEvents();
  EXPECT_EQ(area->RebuildCount(), 1);
  EXPECT_FALSE(heights->RebuildDue());
  EXPECT_EQ(heights->BoatY, boatY) << "the automatic range is read around the boat";
  // The same area has the same marks: the next pass neither reloads them
  // nor drops the skipper's selection.
  EXPECT_EQ(MarkTable[0].Key, 0);
  needs.calls.clear();
  Pass(0.01);
  EXPECT_EQ(Count("clear selection"), 0);
  EXPECT_EQ(Count("marks"), 0);
  EXPECT_EQ(Count("height change"), 1);
  // Far from the boat the raster now follows the sounding (17 m), from the
  // list as it stood: nothing was read.
  EXPECT_LT(heights->Heights(0, 0), -30);
  EXPECT_GE(heights->Heights(0, 0), -170);
  EXPECT_EQ(heights->DatabaseCells, 1);
}

// A roughness/hardness point counts the same whichever way it comes in: a
// live push of the loop, the height source's own insert, or the manual point
// dialog. It goes to the head of the list within the gridding's limit (as a
// database row), and counts as a roughness or hardness where that value is
// not 0.
TEST_F(FrameLoopArea, RoughnessHardnessPointsCountAlikeWhicheverWayTheyComeIn) {
  enum Way { Live, Source, Typed };
  struct Case {
    Way way;
    int32_t rough, hard;
  } cases[] = {
      {Live, 120, 340}, {Live, 0, 340}, {Live, 75, 0},   {Source, 55, 66},
      {Source, 0, 9},   {Typed, 77, 88}, {Typed, 12, 0}, {Typed, 0, 5},
  };
  HalvorixRecord.EnableRH = 1;
  Fix(kLat, kLon, 12);
  Pass(0.6);
  int step = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "way " << int(c.way) << ", " << c.rough << "/" << c.hard);
    const int32_t points = heights->RHPointCount, rough = heights->RoughCount, hard = heights->HardCount;
    step += 2;
    double mx, my;
    LatLongToMerc(mx, my, North(step), kLon);
    if (c.way == Live) {
      writer.SetChannelValue(chRoughness, c.rough);
      writer.SetChannelValue(chHardness, c.hard);
      Fix(North(step), kLon, 12);
      Pass(0.01);
    } else if (c.way == Source) {
      heights->InsertRHPoint({float(mx), float(my), c.rough, c.hard});
    } else {
      TdlgMakePoint d;
      d.SetHeightSource(heights.get());
      d.SetLocation(float(North(step)), float(kLon));
      d.edtRough->setText(QString::number(c.rough));
      d.edtHard->setText(QString::number(c.hard));
      d.btnAddRoughClick();
      // The dialog's position goes through a float; the point is where it says.
      LatLongToMerc(mx, my, double(float(North(step))), double(float(kLon)));
    }
    EXPECT_EQ(heights->RHPointCount, points + 1);
    EXPECT_EQ(heights->RoughCount, rough + (c.rough != 0));
    EXPECT_EQ(heights->HardCount, hard + (c.hard != 0));
    auto l = heights->RHPoints.Lock();
    ASSERT_EQ(int(l->size()), heights->RHPointCount) << "every point within the gridding's limit";
    EXPECT_EQ(l->front().rough, c.rough);
    EXPECT_EQ(l->front().hard, c.hard);
    EXPECT_NEAR(l->front().y, my, 1.0);
  }
}

// A recording whose position jumps, played through the logger's decoding
// into the ship record, read by the loop (its pushes) and by a second
// reader as the logging service reads (its cells): every depth taken must be
// the seabed's where it is placed. Epochs as the survey writes them: RMC
// (position), ZDA (the time that makes a fix new), SDDBT (depth).
class FrameLoopPlayback : public FrameLoopArea {
 protected:
  // Plays the sentences (bodies, or whole lines with "$") and checks every
  // depth taken against the seabed (metres) within tolerance.
  void Play(const std::vector<std::string>& sentences, const std::function<double(double, double)>& seabed,
            double tolerance, bool distanceFilter = true) {
    LoggerSettings settings;
    ApplyDepthAcceptance(settings);
    settings.chkDistanceTravelled = distanceFilter;
    ManualClock clock(EncodeDate(2026, 12, 17) + EncodeTime(10, 0, 0, 0));
    TextLoggerView view;
    TShipData loggerShip, service;
    service.SetHeightScale(1);
    LoggerCore logger(settings, loggerShip, view, clock);
    int serviceTook = 0;
    for (const std::string& line : sentences) {
      logger.ProcessSentence(0, line[0] == '$' ? line : simtracks::Nmea(line), false, false);
      clock.AdvanceSeconds(1.0 / 3);
      Pass(0.01);
      TFixData f;
      if (service.ReadFix(f) && f.Status1 < 2 && f.Depth != 0) {
        ++serviceTook;
        EXPECT_NEAR(f.Depth, seabed(f.Lat, f.Lon), tolerance) << "the service's sounding at " << f.Lat << ", " << f.Lon;
      }
    }
    EXPECT_GT(serviceTook, 50);
    // The loop's pushes: each where the seabed has its depth (decimetres).
    auto points = heights->DepthPoints.Lock();
    ASSERT_GT(points->size(), 50u);
    int far = 0;
    for (const TDepthPoint& p : *points) {
      double lat, lon;
      MercToLatLong(lat, lon, p.x, p.y);
      if (lon > 180) lon -= 360;
      if (std::fabs(-p.value / 10.0 - seabed(lat, lon)) > tolerance) {
        ++far;
        ADD_FAILURE() << "a pushed sounding of " << -p.value / 10.0 << " m where the seabed is " << seabed(lat, lon);
      }
    }
    EXPECT_EQ(far, 0);
  }
};

// Synthetic lines over a seabed deepening 1 m every 100 m east: a jump of
// 800 m back to a line's start, and one of 2.5 km mid-line (which the
// logger's distance filter, when on, holds back for five positions).
struct JumpLeg {
  double from, to;  // metres east of the raster's centre, sailed at 10 m a second
};
struct JumpCase {
  const char* name;
  std::vector<JumpLeg> legs;  // the position jumps between legs
  bool distanceFilter;        // the logger holds back positions over 1 km from the last
};

class FrameLoopJump : public FrameLoopPlayback, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(FrameLoopJump, APositionJumpCarriesNoDepthToAPlaceNotSounded) {
  auto seabed = [](double east) { return 20.0 + 0.01 * east; };
  std::vector<std::string> sentences;
  int second = 0;
  for (const JumpLeg& leg : GetParam().legs) {
    const double step = leg.to > leg.from ? 10 : -10;
    for (double x = leg.from; step > 0 ? x <= leg.to : x >= leg.to; x += step, ++second) {
      double lat = 0, lon = 0;
      simtracks::FromLocal(x, 0, kLat, kLon, lat, lon);
      const double a = std::fabs(lat), o = std::fabs(lon);
      char hms[16], pos[64], body[160];
      std::snprintf(hms, sizeof hms, "10%02d%02d.00", second / 60 % 60, second % 60);
      std::snprintf(pos, sizeof pos, "%02d%07.4f,%c,%03d%07.4f,%c", int(a), (a - int(a)) * 60, lat < 0 ? 'S' : 'N',
                    int(o), (o - int(o)) * 60, lon < 0 ? 'W' : 'E');
      std::snprintf(body, sizeof body, "GPRMC,%s,A,%s,19.4,90.0,171226,13.5,E", hms, pos);
      sentences.push_back(body);
      std::snprintf(body, sizeof body, "GPZDA,%s,17,12,2026,00,00", hms);
      sentences.push_back(body);
      const double d = seabed(x);
      std::snprintf(body, sizeof body, "SDDBT,%.1f,f,%.1f,M,%.1f,F", d / 0.3048, d, d / 1.8288);
      sentences.push_back(body);
    }
  }
  Play(
      sentences,
      [&](double lat, double lon) {
        double x = 0, y = 0;
        simtracks::ToLocal(lat, lon, kLat, kLon, x, y);
        return seabed(x);
      },
      0.3, GetParam().distanceFilter);
}

INSTANTIATE_TEST_SUITE_P(Recordings, FrameLoopJump,
                         ::testing::Values(JumpCase{"EndBackToStart", {{-400, 400}, {-400, -100}}, true},
                                           JumpCase{"MidLineJumpOf2500m", {{-1400, -1000}, {1100, 1400}}, true},
                                           JumpCase{"MidLineJumpOf2500mUnfiltered", {{-1400, -1000}, {1100, 1400}},
                                                    false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The survey recording played from its last minute round to its first, as
// the logger repeats it: the loop point jumps 750 m south, from 12.7 m of
// water to 21 m. Soundings may be a second (3 m) late and the sounder's
// noise 0.1 m; on the channel's flanks that is up to 0.6 m.
TEST_F(FrameLoopPlayback, TheSurveysLoopPointCarriesNoDepthToAPlaceNotSounded) {
  std::ifstream in(HX_SURVEY_RECORDING);
  if (!in) GTEST_SKIP() << "no " << HX_SURVEY_RECORDING;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  ASSERT_GT(lines.size(), 1000u);
  // A minute each side: 60 epochs of GGA, RMC, ZDA and SDDBT.
  std::vector<std::string> played(lines.end() - 240, lines.end());
  played.insert(played.end(), lines.begin(), lines.begin() + 240);
  Play(played, [](double lat, double lon) { return simtracks::SurveyDepth(lat, lon); }, 0.6);
}

}  // namespace
