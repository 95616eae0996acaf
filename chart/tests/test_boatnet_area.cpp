// The boat and net area on its own: built with a context (a scene with the
// boat's and net's cubes and cameras, a tool row with the wire-out box) and a
// recording of what it asks of the rest of the window, without the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTimer>
#include <QVector2D>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "chart/BoatNetArea.h"
#include "chart/BoatNetGeometry.h"
#include "chart/tests/AreaTestApp.h"
#include "foundation/Records.h"
#include "mapedit/tests/RecordingChart.h"
#include "platform/testsupport/TempPrefix.h"
#include "scenegraph/Camera.h"
#include "scenegraph/FreeForm.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "scenegraph/Viewer.h"

using namespace hx;
using namespace hx::chart;

namespace {

namespace fs = std::filesystem;

// What the area asked of the rest of the window.
// It stands in for the context's conversions, "Follow Boat" and menu bar too.
class RecordingNeeds : public TBoatNetArea::TNeeds, public TSceneHeights, public TFollowBoat, public TChartMenus {
 public:
  std::vector<std::string> calls;
  bool following = true;
  std::vector<bool> netTracking;
  std::vector<float> markScales, plotterScales;
  QMenuBar menuBar;

  double DepthToSceneHeight(double depth) const override { return depth / 10; }
  double TerrainDepthAt(const QVector3D&) const override { return -100; }
  double LastFixLatitude() const override { return 57; }
  bool FollowingBoat() const override { return following; }
  void SaveCameraPresets() override { calls.push_back("camera presets"); }
  void ScaleMarks(float f) override { markScales.push_back(f); }
  void ScalePlotterMarks(float f) override { plotterScales.push_back(f); }
  void AllowNetTracking(bool on) override { netTracking.push_back(on); }
  void RunNetMatchingCheckSoon() override { calls.push_back("matching soon"); }
  QMenu* TopMenu(const QString& caption) override {
    for (QAction* a : menuBar.actions())
      if (a->menu() && a->text() == caption) return a->menu();
    return menuBar.addMenu(caption);
  }
  void BuildCaptureMenus() override { calls.push_back("capture menus"); }

  int Count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }
};

class BoatNetArea : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    ConfigRecord.InstallPath = prefix.path() + "/install";
    fs::create_directories(ConfigRecord.InstallPath);
    HalvorixRecord.DepthUnitSuffix = "m";
    // The window's tool row with its wire-out box, and the save timer.
    row = new QHBoxLayout(&bar);
    row->addWidget(new QLabel("before", &bar));
    wireOut = new QSpinBox(&bar);
    wireOut->setMaximum(3000);
    wireOut->hide();
    row->addWidget(wireOut);
    saveWire = new QTimer(&bar);
    saveWire->setSingleShot(true);
    saveWire->setInterval(2000);
    // The scene as the window builds it: the boat's cube with its stand-in
    // hull and camera rigs, the net's cube with its camera.
    sg::SceneObject& root = scene.root();
    TChartScene& p = ctx.Parts;
    p.SkyCube = root.addNew<sg::Dummy>("SkyCube");
    p.SkyCamera = p.SkyCube->addNew<sg::Camera>("SkyCamera");
    p.SkyCamera->target = p.SkyCube;
    p.SkyCamera->setPosition(0, 120, -90);  // far enough out to scale the boat
    p.BoatCube = root.addNew<sg::Dummy>("BoatCube");
    p.BoatCube->setScale({0.3f, 0.3f, 0.3f});
    p.BoatModel = p.BoatCube->addNew<sg::Cube>("BoatHull");
    p.DCFromBoat = p.BoatCube->addNew<sg::Dummy>("DCFromBoat");
    p.DCUnderBoat = p.BoatCube->addNew<sg::Dummy>("DCUnderBoat");
    p.AtBottomCamera = p.BoatCube->addNew<sg::Camera>("AtBottomCamera");
    p.FishCameraCube = root.addNew<sg::Dummy>("FishCameraCube");
    p.FishingCamera = p.FishCameraCube->addNew<sg::Camera>("FishingCamera");
    p.FishingCamera->target = p.FishCameraCube;
    p.NetCube = root.addNew<sg::Dummy>("NetCube");
    p.BoatCube->setPosition(10, 0, 20);
    ctx.Window = &bar;
    ctx.Face = &chart;
    ctx.Scene = &scene;
    ctx.Settings = &HalvorixRecord;
    viewer = new sg::SceneViewer(&bar);
    ctx.Viewer = viewer;
    ctx.Heights = &needs;
    ctx.Follow = &needs;
    ctx.Menus = &needs;
    ctx.Calls.AskSaveNetTrack = [this] { needs.calls.push_back("save net track"); };
    area = std::make_unique<TBoatNetArea>(ctx, needs, wireOut, saveWire);
  }
  void TearDown() override { area.reset(); }

  // The net built as at the start (hidden, with its labels and menus).
  void BuildNet() {
    ctx.State.FNetSettings.Sweep = 50;
    ctx.State.FNetSettings.Spread = 40;
    ctx.State.FNetSettings.NetLength = 60;
    area->BuildNetModel();
  }
  float NetToBoat() const {
    const QVector3D d = ctx.Parts.NetCube->position() - ctx.Parts.BoatCube->position();
    return QVector2D(d.x(), d.z()).length();
  }
  bool NetObjectsShown() const {
    return area->NetFreeForm()->visible && area->PortDoor()->visible && area->StarboardDoor()->visible &&
           area->StarboardWire()->visible && area->PortWire()->visible;
  }

  bool app_ = (hx_chart_testing::EnsureWidgetsApp(), true);  // before the widgets below
  hx::testing::TempPrefix prefix;
  hx::testing::RecordingChart chart;
  QWidget bar;
  QHBoxLayout* row = nullptr;
  QSpinBox* wireOut = nullptr;
  QTimer* saveWire = nullptr;
  sg::Scene scene;
  sg::SceneViewer* viewer = nullptr;
  TChartContext ctx;
  RecordingNeeds needs;
  std::unique_ptr<TBoatNetArea> area;
};

// The net is built hidden, with "Wire Out" and the unit either side of the
// window's box (hidden too), the net's menus and, after them, the capture's.
TEST_F(BoatNetArea, TheNetIsBuiltHiddenWithItsLabelsAndMenus) {
  BuildNet();
  ASSERT_NE(area->NetFreeForm(), nullptr);
  EXPECT_FALSE(area->NetShown());
  EXPECT_FALSE(NetObjectsShown());
  EXPECT_TRUE(ctx.Parts.NetCube->visible);  // its cameras and children still draw
  ASSERT_TRUE(area->WireOutLabel() && area->WireUnitLabel());
  EXPECT_EQ(row->indexOf(area->WireOutLabel()) + 1, row->indexOf(wireOut));
  EXPECT_EQ(row->indexOf(wireOut) + 1, row->indexOf(area->WireUnitLabel()));
  EXPECT_EQ(area->WireUnitLabel()->text(), "m");
  EXPECT_TRUE(area->WireOutLabel()->isHidden());
  EXPECT_EQ(area->ApplyNetItem()->text(), "Apply net");
  EXPECT_EQ(needs.TopMenu("Options")->actions().size(), 3);
  EXPECT_EQ(needs.Count("capture menus"), 1);
  ASSERT_NE(area->BoatScaleMenu(), nullptr);
  EXPECT_EQ(area->BoatScaleMenu()->actions().size(), 3);
  // A second build keeps the controls it made.
  QLabel* label = area->WireOutLabel();
  area->BuildNetModel();
  EXPECT_EQ(area->WireOutLabel(), label);
  EXPECT_EQ(needs.Count("capture menus"), 1);
}

// The wire-out box and its labels are shown for the systems that pay out a
// wire; the systems whose sensors report the net's place (4, 6, 7) hide
// them, and taking the net in hides them for every system.
TEST_F(BoatNetArea, NetInUseShowsTheWireOutBoxForTheWireSystems) {
  BuildNet();
  bar.show();
  for (int system = 1; system <= 8; ++system) {
    SCOPED_TRACE(system);
    const bool wire = system != 4 && system != 6 && system != 7;
    area->SetNetOption(system);
    area->SetNetInUse(true);
    EXPECT_TRUE(ctx.State.FNetInUse);
    EXPECT_EQ(wireOut->isVisible(), wire);
    EXPECT_EQ(area->WireOutLabel()->isVisible(), wire);
    EXPECT_EQ(area->WireUnitLabel()->isVisible(), wire);
    area->SetNetInUse(false);
    EXPECT_FALSE(ctx.State.FNetInUse);
    EXPECT_FALSE(wireOut->isVisible() || area->WireOutLabel()->isVisible() || area->WireUnitLabel()->isVisible());
  }
  // Terrain matching runs its check at once; every recovery asks about the
  // net track; the net track key follows the net while following the boat.
  EXPECT_EQ(needs.Count("matching soon"), 1);
  EXPECT_EQ(needs.Count("save net track"), 8);
  EXPECT_EQ(needs.netTracking.size(), 16u);
  EXPECT_TRUE(needs.netTracking.front());
  EXPECT_FALSE(needs.netTracking.back());
  needs.following = false;
  area->SetNetInUse(true);
  EXPECT_EQ(needs.netTracking.size(), 16u);
}

// The virtual net (system 1) trails astern by its wire and shows with its
// information rows; taken in, it is parked 25 units astern, hidden, and its
// depth rows are cleared.
TEST_F(BoatNetArea, TheVirtualNetTrailsAsternAndIsParkedWhenTakenIn) {
  BuildNet();
  ctx.State.FNetSettings.NetOption = 0;
  ctx.State.FNetSettings.DisplayNetDepth = true;
  wireOut->setValue(150);
  area->SetNetInUse(true);
  area->UpdateInfoHUD();
  EXPECT_TRUE(area->NetShown());
  EXPECT_TRUE(NetObjectsShown());
  EXPECT_TRUE(area->NetDepthLabel()->visible);
  const QVector3D boat = ctx.Parts.BoatCube->position();
  const QVector3D astern = ctx.Parts.NetCube->position() - boat;
  EXPECT_GT(NetToBoat(), 1.0f);
  EXPECT_LT(QVector3D::dotProduct(astern, ctx.Parts.BoatCube->direction()), 0);
  EXPECT_EQ(ctx.Info.Rows["Net Spread"].Text, "40.0m");
  EXPECT_EQ(ctx.Info.Rows["Net Wire Out"].Text, "150.0m");
  EXPECT_FALSE(ctx.Info.Rows["Net Depth"].Text.empty());
  // The doors either side of the mouth, the wires ending at them.
  EXPECT_GT(area->PortDoor()->position().x(), 0);
  EXPECT_LT(area->StarboardDoor()->position().x(), 0);
  EXPECT_EQ(area->PortWire()->nodes[1], area->PortDoor()->position());
  EXPECT_EQ(area->StarboardWire()->nodes[1], area->StarboardDoor()->position());
  // More wire out, further astern.
  const float near = NetToBoat();
  wireOut->setValue(300);
  area->UpdateInfoHUD();
  EXPECT_GT(NetToBoat(), near + 1);
  EXPECT_EQ(ctx.Info.Rows["Net Wire Out"].Text, "300.0m");

  area->SetNetInUse(false);
  area->UpdateInfoHUD();
  EXPECT_FALSE(area->NetShown());
  EXPECT_FALSE(area->NetFreeForm()->visible || area->PortDoor()->visible || area->StarboardWire()->visible);
  EXPECT_FALSE(area->NetDepthLabel()->visible);
  EXPECT_NEAR(NetToBoat(), 25, 1e-3);
  EXPECT_LT(QVector3D::dotProduct(ctx.Parts.NetCube->position() - boat, ctx.Parts.BoatCube->direction()), 0);
  EXPECT_EQ(ctx.Info.Rows["Net Depth"].Text, "");
  EXPECT_EQ(ctx.Info.Rows["Net Height"].Text, "");
}

// The wire-out box's keys: the step keys are the window's, others restart
// the timer that saves the length.
TEST_F(BoatNetArea, WireOutKeysArmTheSaveTimer) {
  BuildNet();
  for (const char* key : {"+", "-", "="}) {
    EXPECT_FALSE(area->spnWireOutKeyPress(key)) << key;
    EXPECT_FALSE(saveWire->isActive()) << key;
  }
  EXPECT_TRUE(area->spnWireOutKeyPress("5"));
  EXPECT_TRUE(saveWire->isActive());
  area->tmrSaveWireLenghtTimer();
  EXPECT_FALSE(saveWire->isActive());
  // Set by the net dialog quietly or not, the box holds the value.
  area->SetWireOutSpin(220, true);
  EXPECT_EQ(area->WireOutSpin(), 220);
  area->SetWireOutSpinReadOnly(true);
  EXPECT_TRUE(area->WireOutSpinReadOnly());
}

// A boat model file: it replaces the stand-in hull, takes its placement
// and colours, and the cameras keep their new places as presets. A missing
// file (and no trawler in the install folder) leaves the boat as it was.
TEST_F(BoatNetArea, ABoatModelReplacesTheStandInAndAMissingOneChangesNothing) {
  area->LoadBoatModel(prefix.path() + "/missing.obj");
  EXPECT_EQ(area->BoatFreeForm(), nullptr);
  EXPECT_TRUE(ctx.Parts.BoatModel->visible);
  EXPECT_EQ(needs.Count("camera presets"), 0);

  const std::string boats = ConfigRecord.InstallPath + "/boats";
  fs::create_directories(boats);
  fs::copy(std::string(HX_SOURCE_DIR) + "/data/boats", boats, fs::copy_options::recursive);
  sg::SceneObject* hull = ctx.Parts.BoatModel;
  area->LoadBoatModel(prefix.path() + "/still-missing.obj");  // falls back to the trawler
  ASSERT_NE(area->BoatFreeForm(), nullptr);
  EXPECT_EQ(ctx.Parts.BoatModel, area->BoatFreeForm());
  EXPECT_FALSE(hull->visible);
  EXPECT_FALSE(area->BoatFreeForm()->parts().empty());
  EXPECT_TRUE(QString::fromStdString(area->BoatModelLoaded()).endsWith("trawler.obj"));
  EXPECT_EQ(HalvorixRecord.BoatModelPath, area->BoatModelLoaded());
  EXPECT_EQ(ctx.State.FBoatScale, area->BoatBaseScale());
  EXPECT_EQ(needs.Count("camera presets"), 1);
  // The model's scale is its placement's, whatever the cube's own.
  const QVector3D shown = area->BoatFreeForm()->scale() * ctx.Parts.BoatCube->scale();
  EXPECT_NEAR(shown.x(), area->BoatBaseScale()[0], 1e-5);
}

// After a zoom the boat, marks and plotter marks take the sky camera's
// scale factor and the request is cleared; through another camera the
// factor is 1.
TEST_F(BoatNetArea, RescaleFollowsTheSkyCamerasDistance) {
  const float distance = (ctx.Parts.SkyCamera->absolutePosition() - ctx.Parts.SkyCube->absolutePosition()).length();
  struct Case {
    sg::Camera* camera;
    float factor;
  } cases[] = {{ctx.Parts.SkyCamera, SkyCameraScaleFactor(distance)}, {ctx.Parts.FishingCamera, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.camera->name.toStdString());
    viewer->camera = c.camera;
    needs.markScales.clear();
    needs.plotterScales.clear();
    area->RescaleToCamera();
    EXPECT_FALSE(ctx.Requests.Raised(TFrameRequest::Rescale));
    EXPECT_FLOAT_EQ(area->CameraScaleFactor(), c.factor);
    ASSERT_EQ(needs.markScales.size(), 1u);
    EXPECT_FLOAT_EQ(needs.markScales[0], c.factor);
    ASSERT_EQ(needs.plotterScales.size(), 1u);
    EXPECT_FLOAT_EQ(needs.plotterScales[0], c.factor);
  }
  EXPECT_NE(SkyCameraScaleFactor(distance), 1.0f);  // the cases differ
}

}  // namespace
