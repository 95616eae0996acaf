// The terrain display area on its own: built with a context (a real height
// source, material library, terrain renderer, sea plane and depth palette)
// and a recording of what it asks of the rest of the window, on a plain
// status row, with real settings files in a temporary prefix (no chart
// window, no GL).
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chart/Startup.h"
#include "chart/TerrainDisplayArea.h"
#include "chart/tests/AreaTestApp.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "mapedit/LightFrm.h"
#include "mapedit/tests/BlankChart.h"
#include "platform/testsupport/TempPrefix.h"
#include "scene/GLTerrainRenderer.h"
#include "scenegraph/Material.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "store/BitmapHDS.h"
#include "store/DepthPalette.h"

using namespace hx;
using namespace hx::chart;

namespace {

// What the area asked of the rest of the window, in order, and what the
// window's parts answer.
class RecordingNeeds : public TTerrainDisplayArea::TNeeds, public TSceneHeights, public TFollowBoat,
                       public TChartMenus, public TChartMap {
 public:
  std::vector<std::string> calls;
  std::vector<bool> newRasterAutoRange;  // per PalettesTakeNewRaster
  int mapHolds = 0;                      // holds open now
  std::vector<bool> mapRefreshNewRaster, mapRefreshHeld;
  std::vector<float> marksScale;
  std::vector<int32_t> marksCellSize;
  bool following = true, fieldsReadOnly = true, toolBarsEnabled = true, waitCursor = false;
  bool netTrackRunning = false, netTrackingEnabled = true;
  int32_t cellSize = 25;
  std::map<std::string, std::unique_ptr<QMenu>> menus;
  // What the rebuild saw: the tool bars, the cursor, the context's reload flag.
  std::function<void()> onRebuild;

  void PalettesTakeNewRaster(bool autoRange) override {
    calls.push_back("palettes");
    newRasterAutoRange.push_back(autoRange);
  }
  void AutoRangeImmediateArea() override { calls.push_back("auto range"); }
  void RedrawLegend() override { calls.push_back("legend"); }
  void RefreshMapView(unsigned what) override {
    mapRefreshNewRaster.push_back((what & kMapNewRaster) != 0);
    mapRefreshHeld.push_back(mapHolds > 0);
  }
  void HoldMapRefresh() override { ++mapHolds; }
  void ReleaseMapRefresh() override {
    --mapHolds;
    calls.push_back("map released");
  }
  void ShowMapContours() override { calls.push_back("map contours"); }
  void SetMarksVerticalScale(float z) override { marksScale.push_back(z); }
  void SetMarksCellSize(int32_t size) override { marksCellSize.push_back(size); }
  void ShowVersionText() override { calls.push_back("version"); }
  void ShowRoughSeaLabel() override { calls.push_back("rough sea"); }
  QMenu* TopMenu(const QString& caption) override {
    auto& m = menus[caption.toStdString()];
    if (!m) m = std::make_unique<QMenu>(caption);
    return m.get();
  }
  void RebuildAtPositionFields() override {
    calls.push_back("rebuild");
    if (onRebuild) onRebuild();
  }
  bool FollowingBoat() const override { return following; }
  void SetFollowBoatQuietly(bool on) override { following = on; }
  void SetPositionFieldsReadOnly(bool readOnly) override { fieldsReadOnly = readOnly; }
  void FillGoToFields(double, double) override { calls.push_back("go-to fields"); }
  float TerrainHeightAt(float, float) const override { return 0; }
  int32_t CellSizeForLatitude(double) const override { return cellSize; }
  void EnableToolBars(bool on) override { toolBarsEnabled = on; }
  void SetViewWaitCursor(bool on) override { waitCursor = on; }
  bool NetTrackRunning() const override { return netTrackRunning; }
  void EnableNetTracking(bool on) override { netTrackingEnabled = on; }

  int Count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }
};

// The dialogs' face of the window: the net switch and the wire-out box.
class RecordingFace : public hx::testing::BlankChart {
 public:
  explicit RecordingFace(TChartState& state) : state_(state) {}
  void SetNetInUse(bool on) override { state_.FNetInUse = on; }
  bool NetInUse() const override { return state_.FNetInUse; }
  void SetWireOutSpinReadOnly(bool readOnly) override { wireOutReadOnly = readOnly; }
  void ApplyNetSettings() override { ++netSettingsApplied; }
  bool wireOutReadOnly = false;
  int netSettingsApplied = 0;

 private:
  TChartState& state_;
};

class TerrainDisplayArea : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    const std::string install = prefix.driveC() + "/Halvorix3D";
    std::filesystem::create_directories(install + "/data");
    std::filesystem::create_directories(install + "/textures");
    InitialiseRecords(install + "/");
    HalvorixRecord.HeightScale = 1;
    HalvorixRecord.TextureUnits = 4;
    HalvorixRecord.InshoreMode = 1;
    HalvorixRecord.RegridSize = 0;
    previousPrompts = SetPrompts(&prompts);

    for (const char* m : {"shader", "texture", "contrast", "detail", "landtex", "RHtex", "seatex"}) materials.add(m);
    sea = scene.root().addNew<sg::Plane>("SeaPlane");
    sea->material().libMaterialName = "seatex";
    info = scene.root().addNew<sg::HUDText>("hudInfo");
    palette.AddEntry(0, 100, 0, 0, 255, 0, 255, 255);
    palette.AddEntry(100, 200, 0, 255, 255, 255, 255, 0);
    palette.SpreadDepths(0, -200, 0);
    palette.BuildStrip();
    Relief();

    ctx.Window = &window;
    ctx.Face = &face;
    ctx.Settings = &HalvorixRecord;
    ctx.Heights = &needs;
    ctx.Follow = &needs;
    ctx.Map = &needs;
    ctx.Menus = &needs;
    ctx.Calls.RecolourCheckBoxes = [this] { needs.calls.push_back("recolour"); };
    ctx.Calls.AskSaveNetTrack = [this] { needs.calls.push_back("save net track"); };
    ctx.Scene = &scene;
    ctx.Materials = &materials;
    ctx.HeightSource = &heights;
    ctx.DepthPalette = &palette;
    ctx.Parts.TerrainRenderer1 = &terrain;
    ctx.Parts.SeaPlane = sea;
    ctx.Parts.hudInfo = info;

    row = new QWidget(&window);
    new QHBoxLayout(row);
    lake = new QLabel("Rough Sea Mode: Off", row);
    row->layout()->addWidget(lake);
    resolution = new QComboBox(&window);
    for (int i = 0; i < 6; ++i) resolution->addItem(QString::number(i));
    tasks = new QTimer(&window);
    area = std::make_unique<TTerrainDisplayArea>(ctx, needs);
    TTerrainDisplayArea::TWindowControls controls;
    controls.StatusRow = row;
    controls.LakeLabel = lake;
    controls.MapResolution = resolution;
    controls.Tasks = tasks;
    area->BuildTerrainControls(controls);
    area->SetupTerrainMaterials(HalvorixRecord.TextureUnits);
  }
  void TearDown() override {
    area.reset();
    SetPrompts(previousPrompts);
  }

  // A 64-cell raster sloping from 10 to 200 metres.
  void Relief() {
    for (int x = 0; x < heights.GridSize(); ++x)
      for (int y = 0; y < heights.GridSize(); ++y) heights.Heights(x, y) = int16_t(-10 - (190 * ((x + y) % 64)) / 63);
    heights.MinHeight = -200;
    heights.MaxHeight = -10;
    heights.BuildWest = 0;
    heights.BuildEast = 6400;
    heights.CellSize = 100;
  }

  bool app_ = (hx_chart_testing::EnsureWidgetsApp(), true);  // before the widgets below
  hx::testing::TempPrefix prefix;
  hx::testing::ScriptedPrompts prompts;
  IPrompts* previousPrompts = nullptr;
  TKVTBitmapHDS heights{64};
  sg::MaterialLibrary materials;
  sg::Scene scene;
  sg::Plane* sea = nullptr;
  sg::HUDText* info = nullptr;
  scene::TGLTerrainRenderer terrain;
  TDepthPalette palette{TDepthPalette::NoLoad{}};
  QWidget window;
  QWidget* row = nullptr;
  QLabel* lake = nullptr;
  QComboBox* resolution = nullptr;
  QTimer* tasks = nullptr;
  TChartContext ctx;
  RecordingFace face{ctx.State};
  RecordingNeeds needs;
  std::unique_ptr<TTerrainDisplayArea> area;
};

}  // namespace

TEST_F(TerrainDisplayArea, BuildsItsModeTextAfterTheLakeTextAndItsMenus) {
  auto* bar = qobject_cast<QHBoxLayout*>(row->layout());
  ASSERT_EQ(bar->count(), 2);
  EXPECT_EQ(bar->itemAt(0)->widget(), lake);
  EXPECT_EQ(bar->itemAt(1)->widget(), area->ModeLabel());
  EXPECT_EQ(area->ModeLabel()->text().toStdString(), "Mode: Sea  Alt: Sealevel");
  // The System Mode items were made here (no settings area gave them).
  ASSERT_TRUE(area->SeaItem() && area->LakeItem());
  EXPECT_TRUE(area->SeaItem()->isCheckable());
  QMenu* mode = needs.menus.at("System")->actions().at(0)->menu();
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->actions(), (QList<QAction*>{area->SeaItem(), area->LakeItem()}));
  for (const char* menu : {"Display", "Debug", "Help"}) EXPECT_TRUE(needs.menus.count(menu)) << menu;
  EXPECT_TRUE(area->LightSource() && area->LightVector());
}

// A new raster in lake mode: the mode and lake texts in the scheme's green,
// the palettes asked once (automatic range only when the boat is re-centred
// or "AutoColour" is on), and the 2D map refreshed once for it all, inside
// one hold. Back at sea the altitude is cleared and the rough-sea text shown.
TEST_F(TerrainDisplayArea, NewRasterShowsLakeOrSeaAndRefreshesTheMapOnce) {
  struct Case {
    bool lakeMode, recentre, autoColour, night;
    const char* mode;
    const char* style;
  } cases[] = {
      {true, false, false, false, "Mode: Lake  Alt: 120m", "color: rgb(0, 128, 0)"},
      {true, true, false, true, "Mode: Lake  Alt: 120m", "color: rgb(0, 255, 0)"},
      {false, false, true, false, "Mode: Sea  Alt: Sealevel", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    needs = RecordingNeeds();
    ctx.State.FNightScheme = c.night;
    LakeRecord.LakeMode = c.lakeMode;
    LakeRecord.LakeAltitude = 120;
    LakeRecord.LakeName = "Tindvatn";
    HalvorixRecord.AutoColour = c.autoColour;
    if (c.recentre)
      ctx.Requests.Raise(TFrameRequest::Recentre);
    else
      ctx.Requests.Take(TFrameRequest::Recentre);
    ctx.Requests.Take(TFrameRequest::View);
    area->SetLandDepthLayer(QImage());

    area->ProcessHeightChange();

    EXPECT_EQ(area->ModeLabel()->text().toStdString(), c.mode);
    EXPECT_EQ(area->ModeLabel()->styleSheet().toStdString(), c.style);
    EXPECT_EQ(lake->styleSheet().toStdString(), c.style);
    if (c.lakeMode) {
      EXPECT_EQ(lake->text().toStdString(), "Lake: Tindvatn");
      EXPECT_EQ(needs.Count("version"), 1);
      EXPECT_EQ(LakeRecord.LakeAltitude, 120);
    } else {
      EXPECT_EQ(needs.Count("rough sea"), 1);
      EXPECT_EQ(LakeRecord.LakeAltitude, 0);
    }
    ASSERT_EQ(needs.newRasterAutoRange.size(), 1u);
    EXPECT_EQ(needs.newRasterAutoRange[0], c.recentre || c.autoColour);
    // The texture's refresh and the new raster's, both held; released once.
    EXPECT_EQ(needs.mapRefreshNewRaster, (std::vector<bool>{false, true}));
    EXPECT_EQ(needs.mapRefreshHeld, (std::vector<bool>{true, true}));
    EXPECT_EQ(needs.Count("map released"), 1);
    EXPECT_EQ(needs.mapHolds, 0);
    EXPECT_EQ(needs.Count("recolour"), 1);
    EXPECT_FALSE(ctx.Requests.Raised(TFrameRequest::Height));
    EXPECT_TRUE(ctx.Requests.Raised(TFrameRequest::View));
    // The land and depth layer for the raster, and the re-grid step of its span.
    EXPECT_EQ(area->LandDepthLayer().width(), heights.GridSize());
    EXPECT_FLOAT_EQ(HalvorixRecord.RegridStep, 6400.0f / 64);
  }
}

// The sea surface dialog: confirmed, the plane stands at the surface with the
// chosen transparency, or drops out of sight; the choice is kept. Cancelled,
// nothing is kept. Either way the plane covers the raster again.
TEST_F(TerrainDisplayArea, SeaSurfaceDialogSetsThePlaneAndKeepsTheChoice) {
  { std::ofstream(ConfigRecord.InstallPath + "/textures/sea1.jpg") << "jpeg"; }
  struct Case {
    bool confirm, level;
    int alpha;
    float y, diffuseAlpha;
    bool stored;
  } cases[] = {
      {true, true, 6, 0, 0.6f, true},
      {true, false, 3, -400, 0, true},
      {false, true, 9, -400, 0, false},  // cancelled: the plane stays where the last case put it
  };
  HalvorixRecord.SeaLevel = 1;
  HalvorixRecord.SeaAlpha = 5;
  sg::LibMaterial* seatex = materials.find("seatex");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.alpha));
    sea->width = sea->height = 1;
    const int16_t alphaBefore = HalvorixRecord.SeaAlpha;
    ctx.Dialogs.Run = TDialogRunner::As<TdlgSealevel>([&](TdlgSealevel& d) {
      d.chkDisplaySealevel->setChecked(c.level);
      d.tbTransp->setValue(c.alpha);
      return c.confirm;
    });
    area->mnuDisplaySeaSurfaceClick();
    EXPECT_FLOAT_EQ(sea->position().y(), c.y);
    EXPECT_FLOAT_EQ(seatex->material.diffuse.w(), c.diffuseAlpha);
    EXPECT_EQ(sea->width, float(ConfigRecord.GridSize));
    if (c.stored) {
      EXPECT_EQ(HalvorixRecord.SeaAlpha, c.alpha);
      EXPECT_EQ(ReadUserInt("SeaAlpha", -1, false), c.alpha);
      EXPECT_EQ(ReadUserBool("Sealevel", !c.level, false), c.level);
    } else {
      EXPECT_EQ(HalvorixRecord.SeaAlpha, alphaBefore);
    }
  }
}

// A finer map resolution: the cell size the frame loop gives for the centre's
// latitude, stored for the run mode, a forced reload, the rebuild run with
// the tool bars off and the wait cursor on, and afterwards everything back:
// tool bars, cursor, "Follow Boat", the marks at the old cell size and the
// vertical scale of the new cell.
TEST_F(TerrainDisplayArea, MapResolutionChoicePicksTheCellSizeAndRebuildsOnce) {
  HalvorixRecord.MapResolution = 1;
  ctx.State.FMapResolutionIndex = 1;
  ctx.State.FCentreLat = 62.5;
  heights.CellSize = 50;
  heights.ForceReload = false;
  needs.cellSize = 25;
  needs.fieldsReadOnly = false;
  bool busyDuringRebuild = false;
  area->RebuildAtPosition = [&] {
    busyDuringRebuild = !needs.toolBarsEnabled && needs.waitCursor && ctx.State.FReloading &&
                        area->MapResolutionChanging() && !needs.following;
  };
  resolution->setCurrentIndex(3);
  area->cbxMapResolutionClick();

  EXPECT_TRUE(busyDuringRebuild);
  EXPECT_EQ(heights.CellSize, 25);
  EXPECT_EQ(HalvorixRecord.HeightSourceResolution, 25);
  EXPECT_EQ(HalvorixRecord.MapResolution, 3);
  EXPECT_FALSE(HalvorixRecord.MaxResolution);
  EXPECT_EQ(ReadUserInt("MapResolution", -1, false), 3);
  EXPECT_TRUE(heights.ForceReload);
  EXPECT_EQ(ctx.State.FMapResolutionIndex, 3);
  EXPECT_EQ(needs.marksCellSize, (std::vector<int32_t>{50}));
  EXPECT_TRUE(needs.toolBarsEnabled);
  EXPECT_FALSE(needs.waitCursor);
  EXPECT_TRUE(needs.following);
  EXPECT_TRUE(needs.fieldsReadOnly);
  EXPECT_FALSE(ctx.State.FReloading);
  EXPECT_FALSE(area->MapResolutionChanging());
  EXPECT_EQ(needs.Count("legend"), 1);
  ASSERT_FALSE(needs.marksScale.empty());
  EXPECT_FLOAT_EQ(needs.marksScale.back(), float(128.0 / 25));
  EXPECT_FLOAT_EQ(terrain.scale().z(), float(128.0 / 25));

  // The same choice again rebuilds nothing.
  int rebuilds = 0;
  area->RebuildAtPosition = [&] { ++rebuilds; };
  area->cbxMapResolutionClick();
  EXPECT_EQ(rebuilds, 0);
}

// The widest resolution has no room for the net: with the net tracked, No
// puts the box back; Yes saves the net's track, takes the net out of use and
// locks its tracking, and the next finer choice gives the net back.
TEST_F(TerrainDisplayArea, WidestResolutionHoldsTheNetOutAndGivesItBack) {
  HalvorixRecord.MapResolution = 2;
  ctx.State.FMapResolutionIndex = 2;
  resolution->setCurrentIndex(2);
  area->SetNetTrackingKind(1);
  face.SetNetInUse(true);
  int rebuilds = 0;
  area->RebuildAtPosition = [&] { ++rebuilds; };

  prompts.answers.push_back({PromptAnswer::No});
  resolution->setCurrentIndex(5);
  area->cbxMapResolutionClick();
  ASSERT_EQ(prompts.questions.size(), 1u);
  EXPECT_EQ(resolution->currentIndex(), 2);
  EXPECT_EQ(rebuilds, 0);
  EXPECT_TRUE(ctx.State.FNetInUse);
  EXPECT_EQ(needs.Count("save net track"), 0);

  prompts.answers.push_back({PromptAnswer::Yes});
  resolution->setCurrentIndex(5);
  area->cbxMapResolutionClick();
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(needs.Count("save net track"), 1);
  EXPECT_FALSE(ctx.State.FNetInUse);
  EXPECT_EQ(area->NetTrackingKind(), 0);
  EXPECT_FALSE(needs.netTrackingEnabled);
  EXPECT_TRUE(face.wireOutReadOnly);
  EXPECT_TRUE(HalvorixRecord.MaxResolution);

  resolution->setCurrentIndex(1);
  area->cbxMapResolutionClick();
  EXPECT_EQ(rebuilds, 2);
  EXPECT_EQ(prompts.questions.size(), 2u);  // no question on the way back
  EXPECT_TRUE(ctx.State.FNetInUse);
  EXPECT_EQ(area->NetTrackingKind(), 1);
  EXPECT_FALSE(face.wireOutReadOnly);
  EXPECT_EQ(face.netSettingsApplied, 1);
  EXPECT_FALSE(HalvorixRecord.MaxResolution);
}

// "Sea": lake mode off, the texts back to sea, and the raster rebuilt where
// the position fields point, with the automatic range of the immediate area.
TEST_F(TerrainDisplayArea, SeaModeLeavesTheLakeAndRebuilds) {
  LakeRecord.LakeMode = true;
  LakeRecord.LakeAltitude = 35;
  lake->setStyleSheet("color: rgb(0, 128, 0)");
  area->ModeLabel()->setText("Mode: Lake  Alt: 35m");
  heights.ForceReload = false;
  area->mnuSeaClick();
  EXPECT_FALSE(LakeRecord.LakeMode);
  EXPECT_TRUE(area->SeaItem()->isChecked());
  EXPECT_FALSE(area->LakeItem()->isChecked());
  EXPECT_EQ(area->ModeLabel()->text().toStdString(), "Mode: Sea  Alt: Sealevel");
  EXPECT_TRUE(lake->styleSheet().isEmpty());
  EXPECT_TRUE(heights.ForceReload);
  EXPECT_EQ(needs.calls, (std::vector<std::string>{"version", "rough sea", "rebuild", "auto range"}));
}

// New contours reach the 2D map only once they are done.
TEST_F(TerrainDisplayArea, NewContoursReachTheMapOnceDone) {
  // New contours reach the 2D map only once they are done.
  area->ContoursChangedHandler();
  EXPECT_EQ(needs.Count("map contours"), 0);
  EXPECT_FALSE(ctx.Requests.Raised(TFrameRequest::Contours));
  heights.ContoursDone = true;
  area->ContoursChangedHandler();
  EXPECT_EQ(needs.Count("map contours"), 1);
}

// The palette's strip on the terrain, as the palettes ask for it, and the
// night contrast.
TEST_F(TerrainDisplayArea, PaletteStripAndNightContrast) {
  area->MapPaletteStrip();
  sg::LibMaterial* texture = materials.find("texture");
  EXPECT_EQ(texture->texture().image(), palette.Strip());
  EXPECT_TRUE(area->WearsPaletteStrip());
  palette.SpreadDepths(0, -400, 0);
  palette.BuildStrip();
  EXPECT_FALSE(area->WearsPaletteStrip());  // the range moved: the strip must be laid again
  area->MapPaletteStrip();
  EXPECT_TRUE(area->WearsPaletteStrip());

  sg::LibMaterial* contrast = materials.find("contrast");
  area->SetTerrainContrast(true);
  EXPECT_EQ(contrast->texture().image().pixelColor(0, 0), QColor(3, 3, 3));
  area->SetTerrainContrast(false);
  EXPECT_EQ(contrast->texture().image().pixelColor(0, 0), QColor(255, 255, 255));
}
