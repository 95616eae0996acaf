// The view modes area on its own, under a real X display: built with a
// context and a recording of what it asks of the rest of the window, in a
// plain window laid out as the chart's (left tool bar, left panel, 3D view in
// one row), with a real scene and viewer and no chart window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chart/tests/AreaTestApp.h"
#include "chart/ViewModesArea.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Records.h"
#include "mapedit/MapFrm.h"
#include "mapedit/tests/BlankChart.h"
#include "platform/IniFile.h"
#include "platform/testsupport/TempPrefix.h"
#include "scene/GLKVXMenu.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/Xsection.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Material.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"

using namespace hx;
using namespace hx::chart;

namespace {

// What the area asked of the rest of the window, in order, and the row
// table it reads.
class RecordingNeeds : public TViewModesArea::TNeeds, public TSceneHeights, public TChartMenus {
 public:
  std::vector<std::string> calls;
  std::map<QString, QMenu*> menus;
  std::map<std::string, std::pair<bool, std::string>> rows;
  bool markPicked = false, recording = true;
  std::vector<sg::Camera*> insetCameras;  // by number - 1
  std::vector<std::pair<double, double>> mapPositions;

  QMenu* TopMenu(const QString& caption) override {
    QMenu*& m = menus[caption];
    if (!m) m = owned_.emplace_back(std::make_unique<QMenu>(caption)).get();
    return m;
  }
  void PaletteBeforeFirstRender(bool autoRange) override {
    calls.push_back(autoRange ? "auto range" : "palette first render");
  }
  void RefreshTerrainTexture() override { calls.push_back("terrain texture"); }
  void RefreshSeabedClassTexture() override { calls.push_back("seabed texture"); }
  void ShowLandLayerOnTerrain() override { calls.push_back("land layer"); }
  double TerrainDepthAt(const QVector3D&) const override { return -50; }
  void ShowMapPosition(int, double latitude, double longitude) override {
    mapPositions.emplace_back(latitude, longitude);
  }
  double SceneHeightToDepth(double height) const override { return height; }
  sg::Camera* CameraByPinPNumber(int number) override {
    return number >= 1 && number <= int(insetCameras.size()) ? insetCameras[size_t(number - 1)] : nullptr;
  }
  void ResetCamera() override { calls.push_back("reset camera"); }
  void FocusPositionFields() override { calls.push_back("focus fields"); }
  bool MarkPicked() override { return markPicked; }
  bool RecordingData() override { return recording; }
  void StartIntro() override { calls.push_back("intro"); }

  int Count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

 private:
  std::vector<std::unique_ptr<QMenu>> owned_;
};

class ViewModesArea : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    ConfigRecord.DataPath = prefix.path();
    previousPrompts = SetPrompts(&prompts);
    settings.PinPSize = 256;
    settings.PinPFrameRate = 4;
    settings.HeightSourceResolution = 10;
    // The window's row: left tool bar, left panel, 3D view.
    window.resize(1000, 700);
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    toolbar = new QWidget(&window);
    toolbar->setFixedWidth(140);
    left = new QWidget(&window);
    left->setFixedWidth(300);
    left->hide();
    viewer = new sg::SceneViewer(&window);
    row->addWidget(toolbar);
    row->addWidget(left);
    row->addWidget(viewer, 1);
    outer->addLayout(row, 1);
    materials.add("view2");
    materials.add("seatex");
    scene.materials = &materials;
    sg::SceneObject& root = scene.root();
    mainCamera = root.addNew<sg::Camera>("main");
    mainCamera->setPosition(0, 50, -50);
    insetCamera = root.addNew<sg::Camera>("inset");
    ctx.Parts.hudInfo = root.addNew<sg::HUDText>("hudInfo");
    ctx.Parts.SeaPlane = root.addNew<sg::Plane>("SeaPlane");
    ctx.Parts.TerrainRenderer1 = root.addNew<scene::TGLTerrainRenderer>("TerrainRenderer1");
    ctx.Parts.BoatCube = root.addNew<sg::Dummy>("BoatCube");
    viewer->scene = &scene;
    viewer->camera = mainCamera;
    needs.insetCameras = {insetCamera};
    ctx.Window = &window;
    ctx.Face = &chart;
    ctx.Scene = &scene;
    ctx.Viewer = viewer;
    ctx.Materials = &materials;
    ctx.Settings = &settings;
    ctx.Heights = &needs;
    ctx.Menus = &needs;
    TViewPanels panels;
    panels.LeftToolbar = toolbar;
    panels.Left = left;
    panels.StripChoicesTop = 300;
    panels.Below = QRect(4, 200, 120, 24);
    area = std::make_unique<TViewModesArea>(ctx, needs, panels);
    // The inset's off-screen viewer, as the window makes it at creation.
    area->SetPinPViewer(std::make_unique<sg::MemoryViewer>(256, 256));
    area->SetPinPCamera(insetCamera);
  }
  void TearDown() override {
    area.reset();
    SetPrompts(previousPrompts);
  }
  void Show() {
    window.show();
    for (int i = 0; i < 50 && !area->FirstRenderDone(); ++i) {
      viewer->update();
      QApplication::processEvents();
    }
  }

  bool app_ = (hx_chart_testing::EnsureGLApp(), true);  // before the widgets below
  hx::testing::TempPrefix prefix;
  hx::testing::ScriptedPrompts prompts;
  IPrompts* previousPrompts = nullptr;
  hx::testing::BlankChart chart;
  THalvorixRecord settings{};
  sg::MaterialLibrary materials;
  sg::Scene scene;
  sg::Camera* mainCamera = nullptr;
  sg::Camera* insetCamera = nullptr;
  TKVTBitmapHDS heights{16};  // outlives the map the window frees
  QWidget window;
  QWidget* toolbar = nullptr;
  QWidget* left = nullptr;
  sg::SceneViewer* viewer = nullptr;
  TChartContext ctx;
  RecordingNeeds needs;
  std::unique_ptr<TViewModesArea> area;
};

// The view goes into a column over the cross-section strip, the left panel
// hangs in a column of its own, and the buttons and the strip's choices go
// down the left tool bar under the control the window names.
TEST_F(ViewModesArea, LaysTheViewOverTheStripAndItsButtonsDownTheToolBar) {
  auto* row = qobject_cast<QBoxLayout*>(window.layout()->itemAt(0)->layout());
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->count(), 3);
  EXPECT_EQ(row->itemAt(1)->widget(), area->LeftColumn());
  QWidget* column = row->itemAt(2)->widget();
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->objectName(), "pnlView");
  EXPECT_EQ(viewer->parentWidget(), column);
  EXPECT_EQ(area->CrossSectionPanel()->parentWidget(), column);
  EXPECT_EQ(left->parentWidget(), area->LeftColumn());
  EXPECT_FALSE(area->LeftColumn()->isVisibleTo(&window));  // the left panel is hidden
  int y = 200 + 24 - 1 + 6;
  for (QToolButton* b : {area->SplitButton(), area->MapViewButton(), area->CrossSectionButton()}) {
    EXPECT_EQ(b->parentWidget(), toolbar);
    EXPECT_EQ(b->geometry(), QRect(4, y, 120, 22)) << b->objectName().toStdString();
    y += 24;
  }
  EXPECT_GT(area->CrossSectionAutoBox()->y(), area->CrossSectionButton()->geometry().bottom());
  EXPECT_GT(area->CrossSectionTypeList()->y(), area->CrossSectionTypeBox()->y());
  // The menus go on the window's menu bar through the needs.
  ASSERT_TRUE(needs.menus.count("Display") && needs.menus.count("Tools") && needs.menus.count("Debug"));
  EXPECT_TRUE(needs.menus["Display"]->actions().contains(area->CrossSectionItem()));
  EXPECT_TRUE(needs.menus["Tools"]->actions().contains(area->FpsTestItem()));
}

// "Split View" docks the map in the left panel (and moves a left inset to
// the right); "Map View" floats it in its own window, made once; the map's
// close comes back through the window's face.
TEST_F(ViewModesArea, SplitDocksTheMapAndMapViewFloatsIt) {
  // A small ready raster for the map to lay out over.
  heights.WindowRight = heights.WindowTop = 15;
  ctx.HeightSource = &heights;
  Show();
  area->PlacePinP(256, 128, 128);
  area->ShowPinP(true);
  ASSERT_TRUE(area->PinPSprite()->visible);

  area->SplitButton()->click();
  ASSERT_NE(area->MapWindow(), nullptr);
  EXPECT_TRUE(area->SplitOn());
  EXPECT_TRUE(area->MapWindow()->Docked);
  EXPECT_EQ(area->MapWindow()->parentWidget(), left);
  EXPECT_TRUE(left->isVisible());
  EXPECT_TRUE(area->LeftColumn()->isVisible());
  EXPECT_EQ(left->size(), QSize(300, 440));
  EXPECT_EQ(area->SplitButton()->toolTip(), "Hide Map View");
  EXPECT_TRUE(area->PinPMovedBySplit());
  EXPECT_EQ(int(settings.PinPOnRight), 1);
  EXPECT_EQ(area->PinPSprite()->x, viewer->width() - 128);

  TMapFrm* made = area->MapWindow();
  area->MapViewButton()->click();  // from split to floating
  EXPECT_FALSE(area->SplitOn());
  EXPECT_EQ(area->MapWindow(), made);
  EXPECT_FALSE(area->MapWindow()->Docked);
  EXPECT_TRUE(area->MapWindow()->isWindow());
  EXPECT_TRUE(area->MapWindow()->isVisible());
  EXPECT_TRUE(area->MapViewButton()->isChecked());
  EXPECT_FALSE(left->isVisible());
  EXPECT_FALSE(area->LeftColumn()->isVisible());
  EXPECT_FALSE(area->PinPMovedBySplit());
  EXPECT_EQ(int(settings.PinPOnRight), 0);
  EXPECT_EQ(area->PinPSprite()->x, 128);

  // The map's close button: the floating map closes; its closing report
  // (no position) raises the button and reaches the window's map handler.
  area->ClickMapButton();
  EXPECT_FALSE(area->MapWindow()->isVisible());
  area->MapUpdate(90, 0, 0);
  EXPECT_FALSE(area->MapViewButton()->isChecked());
  ASSERT_EQ(needs.mapPositions.size(), 1u);
  area->MapUpdate(90, 57.5, 10.25);  // a picked position
  ASSERT_EQ(needs.mapPositions.size(), 2u);
  EXPECT_EQ(needs.mapPositions[1], std::make_pair(57.5, 10.25));
}

// The floating map's frame lies in the screen's work area and meets the
// window only over its 3D view, off its bars (here the left tool bar),
// whichever way it opens: "Map View", "Split View" then "Map View", and over
// a saved place that breaks this, which is corrected; a saved place inside
// the view is kept, and one larger than the view is cut to it.
TEST_F(ViewModesArea, FloatingMapOpensOffTheBarsOverEveryRoute) {
  heights.WindowRight = heights.WindowTop = 15;
  ctx.HeightSource = &heights;
  Show();
  const auto global = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
  const auto check = [&](const char* route) {
    QApplication::processEvents();
    ASSERT_TRUE(area->MapWindow()->isVisible()) << route;
    const QRect map = area->MapWindow()->frameGeometry();
    const QRect work = area->MapWindow()->screen()->availableGeometry();
    EXPECT_FALSE(map.intersects(global(toolbar))) << route;
    EXPECT_TRUE(global(viewer).contains(map)) << route << ": " << map.x() << "," << map.y() << " " << map.width()
                                              << "x" << map.height();
    EXPECT_TRUE(work.contains(map)) << route;
  };
  const auto save = [&](const QRect& r) {
    IniFile(ConfigRecord.DataPath + "/HalvorixForms.ini").Update([&](IniDocument& d) {
      d.Set("MapFrm", "PlaceShowCmd", "1");
      d.Set("MapFrm", "PlaceNormPosL", std::to_string(r.left()));
      d.Set("MapFrm", "PlaceNormPosT", std::to_string(r.top()));
      d.Set("MapFrm", "PlaceNormPosR", std::to_string(r.left() + r.width()));
      d.Set("MapFrm", "PlaceNormPosB", std::to_string(r.top() + r.height()));
      return true;
    });
  };

  area->MapViewButton()->click();
  check("Map View");
  area->SplitButton()->click();
  ASSERT_TRUE(area->MapWindow()->Docked);
  area->MapViewButton()->click();
  check("Split View, Map View");
  area->MapViewButton()->click();  // closed: its place is saved
  EXPECT_FALSE(area->MapWindow()->isVisible());
  // Saved over the tool bar, and at the screen's corner.
  for (QPoint at : {global(toolbar).topLeft(), QPoint(0, 0)}) {
    save(QRect(at, QSize(530, 620)));
    area->MapViewButton()->click();
    check("saved over the bar");
    area->MapViewButton()->click();
  }
  // Saved inside the view: kept.
  const QRect inside(global(viewer).topLeft() + QPoint(40, 30), QSize(420, 500));
  save(inside);
  area->MapViewButton()->click();
  QApplication::processEvents();
  EXPECT_EQ(area->MapWindow()->geometry(), inside);
  area->MapViewButton()->click();
  // Saved larger than the view: cut to it.
  save(QRect(global(viewer).topLeft(), QSize(2000, 2000)));
  area->MapViewButton()->click();
  check("saved too large");
  area->MapViewButton()->click();
}

// The 2D map's cursor shown on the terrain goes when the map goes.
TEST_F(ViewModesArea, MapCursorOnTheTerrainGoesWithTheMap) {
  heights.WindowRight = heights.WindowTop = 15;
  ctx.HeightSource = &heights;
  Show();
  ctx.Parts.MapViewCursor = scene.root().addNew<sg::Sprite>("MapViewCursor");
  ctx.Parts.MapViewCursor->visible = false;
  for (bool split : {false, true}) {
    SCOPED_TRACE(split ? "docked" : "floating");
    (split ? area->SplitButton() : area->MapViewButton())->click();
    ASSERT_TRUE(area->MapViewVisible());
    settings.CursorPosition[0] = 57.5;  // hovered on the map
    settings.CursorPosition[1] = 10.25;
    area->ShowMapCursor();
    EXPECT_TRUE(ctx.Parts.MapViewCursor->visible);
    (split ? area->SplitButton() : area->MapViewButton())->click();
    ASSERT_FALSE(area->MapViewVisible());
    area->ShowMapCursor();
    EXPECT_FALSE(ctx.Parts.MapViewCursor->visible);
  }
}

// The strip: hidden -> shown -> shown with roughness/hardness -> hidden, its
// choices with it; "Auto" hides the range slider.
TEST_F(ViewModesArea, CrossSectionCyclesThroughItsThreeStates) {
  Show();
  struct Step {
    bool shown;
    int state, image;
  } steps[] = {{true, 1, 2}, {true, 2, 3}, {false, 0, 1}, {true, 1, 2}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.state);
    area->CrossSectionButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(area->XSectionState(), s.state);
    EXPECT_EQ(area->CrossSectionVisible(), s.shown);
    EXPECT_EQ(area->CrossSectionSplitter()->isVisible(), s.shown);
    EXPECT_EQ(area->CrossSectionAutoBox()->isVisible(), s.shown);
    EXPECT_EQ(area->CrossSectionTypeBox()->isVisible(), s.shown);
    EXPECT_FALSE(area->CrossSectionTypeList()->isVisible());
    EXPECT_EQ(area->CrossSectionButton()->isChecked(), s.shown);
    EXPECT_EQ(area->CrossSectionButton()->property("ImageIndex").toInt(), s.image);
  }
  EXPECT_FALSE(area->CrossSectionSlider()->isVisible());
  area->CrossSectionAutoBox()->click();
  EXPECT_TRUE(area->CrossSectionSlider()->isVisible());
  EXPECT_FALSE(area->CrossSection()->AutoRange);
}

// While no map shows, every tenth sounding pushed refreshes the terrain's
// texture (on cards with fewer than four texture units).
TEST_F(ViewModesArea, SoundingsWithoutAMapRefreshTheTerrainEveryTenthPush) {
  for (int units : {2, 4}) {
    SCOPED_TRACE(units);
    settings.TextureUnits = units;
    needs.calls.clear();
    area->SetMapRefreshCounter(0);
    for (int i = 0; i < 25; ++i) area->MapSoundingPushed();
    EXPECT_EQ(needs.Count("terrain texture"), units < 4 ? 2 : 0);
    EXPECT_EQ(area->MapRefreshCounter(), 5);
  }
}

// A double click strictly inside the shown inset swaps the main and inset
// cameras; outside it, or on a picked mark, nothing changes.
TEST_F(ViewModesArea, DoubleClickInsideTheInsetSwapsTheCameras) {
  area->PlacePinP(256, 128, 128);
  area->ShowPinP(true);
  struct Click {
    QPoint at;
    bool marked;
    bool swaps;
  } clicks[] = {{{300, 300}, false, false}, {{256, 100}, false, false}, {{100, 100}, true, false},
                {{100, 100}, false, true},  {{1, 255}, false, true}};
  for (const Click& c : clicks) {
    SCOPED_TRACE(std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
    needs.markPicked = c.marked;
    sg::Camera* main = viewer->camera;
    sg::Camera* inset = area->PinPCamera();
    ctx.Requests.Take(TFrameRequest::Camera);
    area->PinPDblClick(c.at);
    EXPECT_EQ(viewer->camera, c.swaps ? inset : main);
    EXPECT_EQ(area->PinPCamera(), c.swaps ? main : inset);
    EXPECT_EQ(ctx.Requests.Raised(TFrameRequest::Camera), c.swaps);
  }
  area->ShowPinP(false);
  sg::Camera* main = viewer->camera;
  area->PinPDblClick({100, 100});
  EXPECT_EQ(viewer->camera, main);  // no inset shown
}

// The panel's rows come from the window's row table, found when they
// appear, and change text only when the table's text changed.
TEST_F(ViewModesArea, InformationPanelFollowsTheRowTable) {
  ctx.Info.Rows["Latitude"] = {true, "57 30.000 N"};
  ctx.Info.Captions["Latitude"] = "Northing";
  area->SyncInfoPanel();
  scene::TGLKVXMenu& panel = *area->InfoPanel();
  EXPECT_TRUE(panel.Rows[1].Visible);
  EXPECT_EQ(panel.Rows[1].Value, "57 30.000 N");
  EXPECT_EQ(panel.Rows[1].Caption, "Northing");
  ctx.Info.Rows["Latitude"].Text = "57 31.000 N";
  ctx.Info.Rows["Tide"] = {false, "1.2 m"};  // a row that came later
  area->SyncInfoPanel();
  EXPECT_EQ(panel.Rows[1].Value, "57 31.000 N");
  EXPECT_FALSE(panel.Rows[6].Visible);
  EXPECT_EQ(panel.Rows[6].Value, "1.2 m");

  // The frame-rate test resets the camera, shows its row and writes the rate.
  double clock = 100;
  ctx.Clock.Seconds = [&] { return clock; };
  area->FPSTest1Click();
  EXPECT_EQ(needs.Count("reset camera"), 1);
  EXPECT_TRUE(ctx.Info.Rows["Debug Msg"].Shown);
  EXPECT_TRUE(area->FpsTimer()->isActive());
  clock += 2;
  area->SpeedTimerTimer();
  EXPECT_EQ(ctx.Info.Rows["Debug Msg"].Text.rfind("0.0 FPS - ", 0), 0u) << ctx.Info.Rows["Debug Msg"].Text;
  area->FpsTimer()->stop();
  area->FpsTestTimer()->stop();
}

// The first frame: the palettes' work before it, the view's title (with
// "Record Data" off), the intro when asked for, the inset's timer.
TEST_F(ViewModesArea, FirstFrameAsksThePalettesAndTitlesTheView) {
  settings.DisplayIntro = 1;
  needs.recording = false;
  Show();
  ASSERT_TRUE(area->FirstRenderDone());
  EXPECT_TRUE(area->BeforeFirstRenderDone());
  EXPECT_EQ(needs.Count("palette first render"), 1);
  EXPECT_EQ(needs.Count("auto range"), 0);
  EXPECT_EQ(needs.Count("intro"), 1);
  EXPECT_EQ(ctx.Parts.hudInfo->text, QString::fromStdString(AppClass.Title) + ". Record Data is Off");
  EXPECT_TRUE(area->PinPTimer()->isActive());
  // The overlays stay last in the tree, whatever is added after them.
  scene.root().addNew<sg::Cube>("later");
  area->PrepareOverlays();
  const int n = scene.root().childCount();
  EXPECT_EQ(scene.root().child(n - 1), area->PinPSprite());
  EXPECT_EQ(scene.root().child(n - 2), area->Compass());
  EXPECT_EQ(scene.root().child(n - 3), area->InfoPanel());
}

}  // namespace
