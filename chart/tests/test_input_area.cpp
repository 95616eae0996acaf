// The input area (keys and mouse) on its own: a scene with the boat, the sky
// camera and the fishing camera, a viewer, a plain window with a tool row,
// the program's key-state filter, and a recording of what the area asks of
// the rest of the window; no chart window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chart/InputArea.h"
#include "chart/tests/AreaTestApp.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Records.h"
#include "platform/gui/KeyState.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Viewer.h"

using namespace hx;
using namespace hx::chart;

namespace {

// What the area asked of the rest of the window, in order, and the answers
// the test gives.
class RecordingNeeds : public TInputArea::TNeeds, public TSceneHeights, public TChartMenus {
 public:
  std::vector<std::string> calls;
  std::vector<float> headings;
  std::vector<int> boatScales;
  std::vector<bool> wireSteps, debugMenu;
  std::set<int> held;
  bool recording = false, roaming = false;
  QMenu display;
  QWidget* paletteButton = nullptr;

  int Count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

  bool Roaming() const override { return roaming; }
  void EndRoaming() override {
    calls.push_back("end roam");
    roaming = false;
  }
  bool KeyHeld(int key) const override { return held.count(key) != 0; }
  float SkyResolutionDepthOfView() const override { return 4000; }
  void TurnBoatTo(float heading) override { headings.push_back(heading); }
  void ShowHelp() override { calls.push_back("help"); }
  bool RecordingMovie() const override { return recording; }
  void StopMovie() override {
    calls.push_back("stop movie");
    recording = false;
  }
  void ShowDebugMenu(bool show) override { debugMenu.push_back(show); }
  void ScaleBoat(int mode) override { boatScales.push_back(mode); }
  void StepWireOut(bool more) override { wireSteps.push_back(more); }
  QMenu* TopMenu(const QString& caption) override { return caption == "Display" ? &display : nullptr; }
  QWidget* PaletteStartButton() const override { return paletteButton; }
  float TerrainHeightAt(float, float) const override { return 0; }
  double TerrainDepthAt(const QVector3D&) const override { return -20; }
  double SceneHeightToDepth(double h) const override { return h; }
  double DepthToSceneHeight(double d) const override { return d; }
  void PopupViewMenu(const QPoint&) override { calls.push_back("view menu"); }
  void PlaceNetDepthLabel() override { calls.push_back("net depth label"); }
  void CameraMovedInVEMode() override { calls.push_back("exaggeration"); }
};

class InputAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hx_chart_testing::EnsureWidgetsApp();
    InstallKeyStateTracker();
    ReleaseAllKeys();
    previousPrompts_ = SetPrompts(&prompts_);
    savedSettings_ = HalvorixRecord;
    HalvorixRecord.VEMode = 0;

    sg::SceneObject& root = scene_.root();
    TChartScene& p = ctx_.Parts;
    p.BoatCube = root.addNew<sg::Dummy>("BoatCube");
    p.SkyCube = root.addNew<sg::Dummy>("SkyCube");
    p.FishCameraCube = root.addNew<sg::Dummy>("FishCameraCube");
    auto camera = [](sg::Dummy* rig, const char* name) {
      auto* c = rig->addNew<sg::Camera>(name);
      c->target = rig;
      c->setPosition(0, 60, -80);  // 100 from its rig
      return c;
    };
    p.SkyCamera = camera(p.SkyCube, "SkyCamera");
    p.FishingCamera = camera(p.FishCameraCube, "FishingCamera");

    window_ = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window_.get());
    row_ = new QWidget(window_.get());
    auto* rowLayout = new QHBoxLayout(row_);
    needs_.paletteButton = new QPushButton("Palette", row_);
    rowLayout->addWidget(needs_.paletteButton);
    rowLayout->addWidget(new QPushButton("Next", row_));
    column->addWidget(row_);
    edit_ = new QLineEdit(window_.get());
    column->addWidget(edit_);
    viewer_ = new sg::SceneViewer(window_.get());
    viewer_->scene = &scene_;
    viewer_->camera = p.FishingCamera;
    column->addWidget(viewer_);

    ctx_.Window = window_.get();
    ctx_.Scene = &scene_;
    ctx_.Viewer = viewer_;
    ctx_.Settings = &HalvorixRecord;
    ctx_.Heights = &needs_;
    ctx_.Menus = &needs_;
    area_ = std::make_unique<TInputArea>(ctx_, needs_);
  }

  void TearDown() override {
    ReleaseAllKeys();
    area_.reset();
    window_.reset();
    detachedViewer_.reset();
    HalvorixRecord = savedSettings_;
    SetPrompts(previousPrompts_);
  }

  // A key as the platform delivers it to a widget of the window.
  static void Key(QWidget* to, QEvent::Type type, int key, const QString& text = {},
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent e(type, key, modifiers, text);
    QApplication::sendEvent(to, &e);
  }

  // The window shown and active with the focus on one of its fields, as the
  // keys of a pass need (the GL view is taken out of it first: no GL here).
  bool Activate() {
    viewer_->setParent(nullptr);
    detachedViewer_.reset(viewer_);
    window_->show();
    window_->activateWindow();
    edit_->setFocus();
    for (int i = 0; i < 20 && QGuiApplication::applicationState() != Qt::ApplicationActive; ++i)
      QApplication::processEvents();
    return QGuiApplication::applicationState() == Qt::ApplicationActive &&
           window_->isAncestorOf(QApplication::focusWidget());
  }

  bool app_ = (hx_chart_testing::EnsureWidgetsApp(), true);  // before the widgets below
  hx::testing::ScriptedPrompts prompts_;
  IPrompts* previousPrompts_ = nullptr;
  THalvorixRecord savedSettings_;
  sg::Scene scene_;
  TChartContext ctx_;
  RecordingNeeds needs_;
  std::unique_ptr<QWidget> window_;
  QWidget* row_ = nullptr;
  QLineEdit* edit_ = nullptr;
  sg::SceneViewer* viewer_ = nullptr;
  std::unique_ptr<sg::SceneViewer> detachedViewer_;
  std::unique_ptr<TInputArea> area_;
};

}  // namespace

// F11/F12 turn the boat by two degrees a pass through the window's heading
// helper, course with it, while held, and also without the focus; with the
// sky camera they only ask for a redraw.
TEST_F(InputAreaTest, HeldTurnKeysTurnTheBoatEachPassUntilReleased) {
  ctx_.State.FBoatHeading = 359;
  bool refresh = false, moved = false;
  Key(edit_, QEvent::KeyPress, Qt::Key_F12);
  ASSERT_TRUE(IsKeyDown(Qt::Key_F12));
  area_->ProcessKeys(0.02, refresh, moved);
  area_->ProcessKeys(0.02, refresh, moved);
  EXPECT_TRUE(moved);
  EXPECT_EQ(needs_.headings, (std::vector<float>{1, 3}));
  EXPECT_FLOAT_EQ(ctx_.State.FBoatHeading, 3);
  EXPECT_FLOAT_EQ(ctx_.State.FCourse, 3);
  Key(edit_, QEvent::KeyRelease, Qt::Key_F12);
  moved = false;
  area_->ProcessKeys(0.02, refresh, moved);
  EXPECT_FALSE(moved);

  viewer_->camera = ctx_.Parts.SkyCamera;
  Key(edit_, QEvent::KeyPress, Qt::Key_F11);
  refresh = false;
  area_->ProcessKeys(0.02, refresh, moved);
  EXPECT_TRUE(refresh);
  EXPECT_EQ(needs_.headings.size(), 2u);
  EXPECT_FLOAT_EQ(ctx_.State.FBoatHeading, 3);
}

// With the window active: Z zooms the camera and asks the frame loop to
// rescale; Page Up / Page Down off the sky camera step the net's clearance
// (never below 0.5); on the sky camera they move the camera out and in;
// Escape ends roaming.
TEST_F(InputAreaTest, ZoomAndPageKeysMoveTheCameraOrTheNetsClearance) {
  if (!Activate()) GTEST_SKIP() << "the platform does not activate the window";
  sg::Camera& fishing = *ctx_.Parts.FishingCamera;
  fishing.sceneScale = 1;
  fishing.focalLength = 40;
  bool refresh = false, moved = false;
  Key(edit_, QEvent::KeyPress, Qt::Key_Z);
  area_->ProcessKeys(0.02, refresh, moved);
  Key(edit_, QEvent::KeyRelease, Qt::Key_Z);
  EXPECT_TRUE(moved);
  EXPECT_TRUE(ctx_.Requests.Raised(TFrameRequest::Rescale));
  EXPECT_FLOAT_EQ(fishing.focalLength, 42);

  struct Step {
    int key;
    float from, want;
  };
  for (const Step s : {Step{Qt::Key_PageDown, 2, 2.5f}, Step{Qt::Key_PageUp, 2, 1.5f}, Step{Qt::Key_PageUp, 0.5f, 0.5f}}) {
    ctx_.State.FNetClearance = s.from;
    refresh = false;
    Key(edit_, QEvent::KeyPress, s.key);
    area_->ProcessKeys(0.02, refresh, moved);
    Key(edit_, QEvent::KeyRelease, s.key);
    EXPECT_FLOAT_EQ(ctx_.State.FNetClearance, s.want) << s.key << " from " << s.from;
    EXPECT_TRUE(refresh);
  }

  viewer_->camera = ctx_.Parts.SkyCamera;
  const float before = ctx_.Parts.SkyCamera->distanceToTarget();
  Key(edit_, QEvent::KeyPress, Qt::Key_PageDown);
  area_->ProcessKeys(0.02, refresh, moved);
  Key(edit_, QEvent::KeyRelease, Qt::Key_PageDown);
  EXPECT_NEAR(ctx_.Parts.SkyCamera->distanceToTarget(), before * 1.1f, 1e-3f * before);
  EXPECT_FLOAT_EQ(ctx_.State.FNetClearance, 0.5f);  // the net is left alone

  // Escape while roaming ends the roam through the cameras.
  TChartScene& p = ctx_.Parts;
  p.DCRoam = scene_.root().addNew<sg::Dummy>("DCRoam");
  p.GLCameraRoam = p.DCRoam->addNew<sg::Camera>("GLCameraRoam");
  area_->RoamCentre = [] { return QPoint(10, 10); };
  needs_.roaming = true;
  Key(edit_, QEvent::KeyPress, Qt::Key_Escape);
  area_->ProcessKeys(0.02, refresh, moved);
  Key(edit_, QEvent::KeyRelease, Qt::Key_Escape);
  EXPECT_EQ(needs_.Count("end roam"), 1);
  EXPECT_FALSE(needs_.roaming);
}

// The window sees each key of its widgets first, once, however far it
// travels up; the key combinations of the window map to their actions.
TEST_F(InputAreaTest, KeyPreviewSeesEachKeyOnceAndMapsTheWindowsCombinations) {
  area_->InstallKeyPreview();
  // F1 from a field no widget takes travels up to the window: help once.
  Key(edit_, QEvent::KeyPress, Qt::Key_F1);
  EXPECT_EQ(needs_.Count("help"), 1);
  // F9 down and up: the track key's release is noted.
  Key(edit_, QEvent::KeyPress, Qt::Key_F9);
  EXPECT_FALSE(area_->TrackKeyReleased());
  Key(edit_, QEvent::KeyRelease, Qt::Key_F9);
  EXPECT_TRUE(area_->TrackKeyReleased());
  // A key of another window is not the window's.
  QWidget other;
  Key(&other, QEvent::KeyPress, Qt::Key_F1);
  EXPECT_EQ(needs_.Count("help"), 1);

  struct Case {
    const char* what;
    std::set<int> held;
    QString text;
    std::vector<int> boatScales;
    std::vector<bool> wireSteps;
  };
  const Case cases[] = {
      {"Shift+B +", {Qt::Key_Shift, Qt::Key_B}, "+", {0}, {}},
      {"Shift+B _", {Qt::Key_Shift, Qt::Key_B}, "_", {1}, {}},
      {"Shift+B r", {Qt::Key_Shift, Qt::Key_B}, "R", {2}, {}},
      {"-", {}, "-", {}, {false}},
      {"=", {}, "=", {}, {true}},
      {"Shift+B x", {Qt::Key_Shift, Qt::Key_B}, "X", {}, {}},
  };
  for (const Case& c : cases) {
    needs_.boatScales.clear();
    needs_.wireSteps.clear();
    needs_.held = c.held;
    area_->FormKeyPress(c.text);
    EXPECT_EQ(needs_.boatScales, c.boatScales) << c.what;
    EXPECT_EQ(needs_.wireSteps, c.wireSteps) << c.what;
  }

  // Shift + D + B shows the debug menu with its warning, and hides it again.
  needs_.held = {Qt::Key_Shift, Qt::Key_B};
  area_->FormKeyPress("D");
  area_->FormKeyPress("D");
  EXPECT_EQ(needs_.debugMenu, (std::vector<bool>{true, false}));
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0], "Warning! this menu is used at your own risk");

  // "E" stops a movie being recorded, and nothing else then.
  needs_.held.clear();
  needs_.recording = true;
  area_->FormKeyPress("e");
  EXPECT_EQ(needs_.Count("stop movie"), 1);
  area_->FormKeyPress("e");
  EXPECT_EQ(needs_.Count("stop movie"), 1);
}

// A left drag over the view orbits the camera around its target (its
// distance kept) and has the net depth label placed again; letting go
// settles the view. A right drag zooms the sky camera only between 3 and 256.
TEST_F(InputAreaTest, DragsOrbitAndZoomTheCameraAndLettingGoSettlesTheView) {
  viewer_->setFocus();
  sg::Camera& fishing = *ctx_.Parts.FishingCamera;
  const QVector3D start = fishing.absolutePosition();
  const float distance = fishing.distanceToTarget();
  area_->SetLastMouse(100, 100);
  area_->GLSceneViewer1MouseMove(Qt::LeftButton, Qt::NoModifier, 130, 90);
  EXPECT_GT((fishing.absolutePosition() - start).length(), 1);
  EXPECT_NEAR(fishing.distanceToTarget(), distance, 1e-3f * distance);
  EXPECT_TRUE(ctx_.State.FOrbiting);
  EXPECT_TRUE(ctx_.Requests.Raised(TFrameRequest::Camera));
  EXPECT_TRUE(ctx_.State.FMouseDragging);
  EXPECT_EQ(needs_.Count("net depth label"), 1);
  EXPECT_EQ(needs_.Count("exaggeration"), 0);
  HalvorixRecord.VEMode = 2;  // the exaggeration follows a moved camera
  area_->GLSceneViewer1MouseMove(Qt::LeftButton, Qt::NoModifier, 140, 90);
  EXPECT_EQ(needs_.Count("exaggeration"), 1);

  area_->GLSceneViewer1MouseMove(Qt::NoButton, Qt::NoModifier, 140, 90);
  EXPECT_FALSE(ctx_.State.FOrbiting);
  EXPECT_TRUE(ctx_.Requests.Raised(TFrameRequest::OrbitEnded));
  EXPECT_FALSE(ctx_.State.FMouseDragging);

  viewer_->camera = ctx_.Parts.SkyCamera;
  sg::Camera& sky = *ctx_.Parts.SkyCamera;
  struct Case {
    float distance;
    int toY;  // from 100
    float want;
  };
  for (const Case c : {Case{100, 150, 110}, Case{100, 50, 90}, Case{300, 150, 300}, Case{2.5f, 50, 2.5f}}) {
    sky.adjustDistanceToTarget(c.distance / sky.distanceToTarget());
    area_->SetLastMouse(100, 100);
    ctx_.Requests.Take(TFrameRequest::Rescale);
    area_->GLSceneViewer1MouseMove(Qt::RightButton, Qt::NoModifier, 100, c.toY);
    EXPECT_NEAR(sky.distanceToTarget(), c.want, 1e-3f * c.want) << c.distance << " to " << c.toY;
    EXPECT_TRUE(ctx_.Requests.Raised(TFrameRequest::Rescale));
  }
}

// The mouse's controls: "Click" after the palette button (it starts the
// depth picks), the read-out at the foot of the window, "Drift Angle" in the
// display menu; the drift line keeps its angle to the boat as it turns.
TEST_F(InputAreaTest, MouseControlsAndTheDriftLineThatTurnsWithTheBoat) {
  area_->CreateMouseControls(row_, nullptr);
  area_->CreateMouseControls(row_, nullptr);  // made once
  auto* rowLayout = qobject_cast<QBoxLayout*>(row_->layout());
  ASSERT_EQ(rowLayout->count(), 3);
  EXPECT_EQ(rowLayout->itemAt(1)->widget(), area_->DepthPickButton());
  auto* column = qobject_cast<QBoxLayout*>(window_->layout());
  EXPECT_EQ(column->itemAt(column->count() - 1)->widget(), area_->MouseReadout());
  ASSERT_EQ(needs_.display.actions().size(), 1);
  EXPECT_EQ(needs_.display.actions()[0], area_->DriftAngleAction());
  EXPECT_EQ(area_->DriftAngleAction()->text(), "Drift Angle");

  area_->DepthPickButton()->click();
  EXPECT_TRUE(area_->DepthPickMode());
  area_->DriftAngleAction()->trigger();
  EXPECT_TRUE(area_->DriftRequest());
  EXPECT_FALSE(area_->DriftAngleAction()->isChecked());  // checked only by the terrain click

  // The boat heads north-east; the point lies due east of it.
  sg::Dummy& boat = *ctx_.Parts.BoatCube;
  boat.setPosition(50, 0, 50);
  boat.setDirection(QVector3D(1, 0, 1).normalized());
  ASSERT_NE(area_->DriftLine(), nullptr);
  area_->SetDriftLine(QVector3D(150, -20, 50));
  EXPECT_TRUE(area_->DriftLine()->visible);
  EXPECT_TRUE(ctx_.Requests.Raised(TFrameRequest::View));
  auto worldDirection = [&] {
    return boat.absoluteMatrix().mapVector(area_->DriftLine()->direction()).normalized();
  };
  EXPECT_NEAR((worldDirection() - QVector3D(1, 0, 0)).length(), 0, 1e-4f);
  // The boat turns a quarter to the left: the line turns with it.
  boat.setDirection(QVector3D(1, 0, -1).normalized());
  const QVector3D turned = worldDirection();
  EXPECT_NEAR(std::fabs(turned.x()) + std::fabs(turned.z()), 1, 1e-4f);
  EXPECT_NEAR(QVector3D::dotProduct(turned, QVector3D(1, 0, 0)), 0, 1e-4f);

  // Unticking hides it.
  area_->DriftAngleAction()->setChecked(true);
  area_->DriftAngle1Click();
  EXPECT_FALSE(area_->DriftLine()->visible);
}
