// The cameras and navigation area on its own: a scene with the chart's
// cameras, the position fields and a recording of what the area asks of the
// rest of the window, without the chart window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QAction>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <memory>

#include "chart/CameraRig.h"
#include "chart/tests/AreaTestApp.h"
#include "chart/CamerasArea.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Records.h"
#include "platform/testsupport/TempPrefix.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Viewer.h"

using namespace hx;
using namespace hx::chart;

namespace {

// What the area asked of the window, and the answers the test gives.
class RecordingNeeds : public TCamerasArea::TNeeds, public TSceneHeights {
 public:
  float exaggeration = 1;
  bool drawingShape = false;
  std::vector<float> verticalScales;
  std::vector<bool> namedRows;
  int leaves = 0;
  std::array<bool, 2> userPlaceShown{false, false};
  std::array<std::pair<std::string, std::string>, 2> userPlaces;

  float ExaggerationSetting() override { return exaggeration; }
  void SetTerrainVerticalScale(float factor) override { verticalScales.push_back(factor); }
  bool DrawingMarkShape() override { return drawingShape; }
  void NamePositionRows(bool utm) override { namedRows.push_back(utm); }
  int32_t CellSizeForLatitude(double) const override { return 10; }
  void LeaveArea() override { ++leaves; }
  bool UserDefinedPlace(int tag, std::string& latitude, std::string& longitude) override {
    if (!userPlaceShown[size_t(tag)]) return false;
    std::tie(latitude, longitude) = userPlaces[size_t(tag)];
    return true;
  }
};

// The chart's cameras, each on its own rig looking at it, a boat, the
// compass disks and heading arrow, and the position fields on a tool row.
class CamerasAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hx_chart_testing::EnsureWidgetsApp();
    ClearCameraPresets();
    savedSettings_ = HalvorixRecord;
    savedDataPath_ = ConfigRecord.DataPath;
    ConfigRecord.DataPath = prefix_.path();
    HalvorixRecord.VEMode = 0;
    HalvorixRecord.ShowBoat = 3;
    HalvorixRecord.UseUTM = 0;

    sg::SceneObject& root = scene_.root();
    TChartScene& p = ctx_.Parts;
    p.BoatCube = root.addNew<sg::Dummy>("BoatCube");
    p.SkyCube = root.addNew<sg::Dummy>("SkyCube");
    p.FishCameraCube = root.addNew<sg::Dummy>("FishCameraCube");
    p.DCRoam = root.addNew<sg::Dummy>("DCRoam");
    p.GLDisk1 = root.addNew<sg::Disk>("GLDisk1");
    p.GLDisk2 = root.addNew<sg::Disk>("GLDisk2");
    p.GLHeadingVector = root.addNew<sg::ArrowLine>("GLHeadingVector");
    auto camera = [](sg::Dummy* rig, const char* name) {
      auto* c = rig->addNew<sg::Camera>(name);
      c->target = rig;
      c->setPosition(0, 40, -30);
      return c;
    };
    p.FishingCamera = camera(p.FishCameraCube, "FishingCamera");
    p.SkyCamera = camera(p.SkyCube, "SkyCamera");
    p.FromBoatCamera = camera(p.BoatCube, "FromBoatCamera");
    p.UnderBoatCamera = camera(p.BoatCube, "UnderBoatCamera");
    p.BehindCamera = camera(p.BoatCube, "BehindCamera");
    p.NetCamera = camera(p.BoatCube, "NetCamera");
    p.AtBottomCamera = camera(p.BoatCube, "AtBottomCamera");
    p.GLCameraRoam = camera(p.DCRoam, "GLCameraRoam");

    window_ = std::make_unique<QWidget>();
    auto* row = new QWidget(window_.get());
    auto* layout = new QHBoxLayout(row);
    recordData_ = new QCheckBox("Record Data", row);
    layout->addWidget(recordData_);
    auto edit = [&] {
      auto* e = new QLineEdit(row);
      layout->addWidget(e);
      return e;
    };
    auto combo = [&](std::initializer_list<const char*> items) {
      auto* c = new QComboBox(row);
      for (const char* i : items) c->addItem(i);
      layout->addWidget(c);
      return c;
    };
    fields_.Lat_1 = edit();
    fields_.Lat_2 = edit();
    fields_.cbxN = combo({"N", "S"});
    fields_.Long_1 = edit();
    fields_.Long_2 = edit();
    fields_.cbxE = combo({"E", "W"});
    fields_.edtNorthing = edit();
    fields_.edtEasting = edit();
    fields_.cboZone = combo({"1", "2", "3"});
    fields_.cboNS = combo({"N", "S"});
    fields_.chkFollow = new QCheckBox("Follow Boat", row);
    layout->addWidget(fields_.chkFollow);
    row_ = row;
    viewer_ = new sg::SceneViewer(window_.get());
    viewer_->scene = &scene_;

    ctx_.Window = window_.get();
    ctx_.Scene = &scene_;
    ctx_.Viewer = viewer_;
    ctx_.Settings = &HalvorixRecord;
    ctx_.Heights = &needs_;
    area_ = std::make_unique<TCamerasArea>(ctx_, needs_, row_, recordData_, fields_);
    viewer_->camera = p.SkyCamera;
  }

  void TearDown() override {
    area_.reset();
    window_.reset();
    HalvorixRecord = savedSettings_;
    ConfigRecord.DataPath = savedDataPath_;
    ClearCameraPresets();
  }

  std::string LastCameraPath() const { return prefix_.path() + "/lastcamera.txt"; }

  hx::testing::TempPrefix prefix_;
  THalvorixRecord savedSettings_;
  std::string savedDataPath_;
  sg::Scene scene_;
  TChartContext ctx_;
  RecordingNeeds needs_;
  std::unique_ptr<QWidget> window_;
  QWidget* row_ = nullptr;
  QCheckBox* recordData_ = nullptr;
  sg::SceneViewer* viewer_ = nullptr;
  TPositionFields fields_;
  std::unique_ptr<TCamerasArea> area_;
};

struct Pose {
  QVector3D position, direction;
  float scale, focal;
};

Pose PoseOf(const sg::Camera& c) { return {c.position(), c.direction(), c.sceneScale, c.focalLength}; }

void SetPose(sg::Camera& c, const Pose& p) {
  c.setPosition(p.position);
  c.setDirection(p.direction);
  c.sceneScale = p.scale;
  c.focalLength = p.focal;
}

void ExpectPose(const sg::Camera& c, const Pose& p, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR((c.position() - p.position).length(), 0, 1e-4f);
  EXPECT_NEAR((c.direction().normalized() - p.direction.normalized()).length(), 0, 1e-4f);
  EXPECT_FLOAT_EQ(c.sceneScale, p.scale);
  EXPECT_FLOAT_EQ(c.focalLength, p.focal);
}

}  // namespace

// Every camera's preset, saved by dialog number, gives its position,
// direction, scale and focal length back; "Reset Camera" restores them all
// and keeps the current camera, a slot never saved leaves the camera be.
TEST_F(CamerasAreaTest, PresetsSavedThenRestoredGiveEachCameraBack) {
  std::array<Pose, 8> saved{};
  for (int n = 1; n <= 7; ++n) {
    sg::Camera* c = area_->CameraByNumber(n);
    ASSERT_NE(c, nullptr) << n;
    saved[size_t(n)] = {QVector3D(n, 10.0f * n, -5.0f * n), QVector3D(0.1f * n, -1, 1), float(n), 20.0f + n};
    SetPose(*c, saved[size_t(n)]);
  }
  area_->SaveAllCameraPresets();
  const Pose moved{QVector3D(99, 99, 99), QVector3D(1, 0, 0), 9, 90};
  for (int n = 1; n <= 7; ++n) SetPose(*area_->CameraByNumber(n), moved);

  area_->RestoreCameraPreset(3, 3);
  ExpectPose(*ctx_.Parts.FromBoatCamera, saved[3], "one camera restored");
  ExpectPose(*ctx_.Parts.UnderBoatCamera, moved, "the others untouched");

  viewer_->camera = ctx_.Parts.UnderBoatCamera;
  ctx_.Requests.Take(TFrameRequest::Camera);
  area_->actResetCamExecute();
  for (int n = 1; n <= 7; ++n) ExpectPose(*area_->CameraByNumber(n), saved[size_t(n)], "reset");
  EXPECT_EQ(viewer_->camera, ctx_.Parts.UnderBoatCamera);
  EXPECT_EQ(area_->CurrentCameraNumber(), 4);
  EXPECT_TRUE(ctx_.Requests.Raised(TFrameRequest::Camera));

  ClearCameraPresets();
  SetPose(*ctx_.Parts.SkyCamera, moved);
  area_->RestoreCameraPreset(2, 2);
  ExpectPose(*ctx_.Parts.SkyCamera, moved, "slot never saved");
}

// "Cameras": the dialog is asked with the current camera and whether the net
// is out; a chosen camera becomes the view's, a cancelled dialog keeps it.
TEST_F(CamerasAreaTest, TheCameraDialogsChoiceBecomesTheView) {
  std::vector<std::pair<int, bool>> asked;
  int answer = 3;
  bool choose = true;
  area_->RunCameraDialog = [&](int current, bool netShown, bool& chosen) {
    asked.emplace_back(current, netShown);
    chosen = choose;
    return answer;
  };
  ctx_.State.FNetInUse = true;
  ctx_.State.FBoatScale = {0.5f, 0.6f, 0.7f};
  area_->CamerasButton()->click();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(2, true));
  EXPECT_EQ(viewer_->camera, ctx_.Parts.FromBoatCamera);
  EXPECT_EQ(ctx_.Parts.BoatCube->scale(), QVector3D(0.5f, 0.6f, 0.7f));
  EXPECT_TRUE(ctx_.Requests.Raised(TFrameRequest::Rescale));

  choose = false;
  answer = 7;
  area_->btnCamerasClick();
  EXPECT_EQ(asked.back(), std::make_pair(3, true));
  EXPECT_EQ(viewer_->camera, ctx_.Parts.FromBoatCamera);

  // The heading arrow is not shown under the at-bottom camera.
  choose = true;
  area_->btnCamerasClick();
  EXPECT_EQ(viewer_->camera, ctx_.Parts.AtBottomCamera);
  EXPECT_TRUE(ctx_.Parts.GLDisk1->visible);
  EXPECT_FALSE(ctx_.Parts.GLHeadingVector->visible);
}

// "lastcamera.txt" brings the camera and its pose back on the next run; a
// file whose camera line is damaged keeps the camera in force, and a net
// camera comes back as the sky camera.
TEST_F(CamerasAreaTest, LastCameraRoundTripAndDamagedFile) {
  const Pose pose{QVector3D(1.5f, 22.25f, -7.125f), QVector3D(0, -0.6f, 0.8f), 2, 35};
  SetPose(*ctx_.Parts.UnderBoatCamera, pose);
  viewer_->camera = ctx_.Parts.UnderBoatCamera;
  area_->SaveLastCamera();
  ASSERT_TRUE(std::filesystem::exists(LastCameraPath()));

  const Pose other{QVector3D(5, 5, 5), QVector3D(1, 0, 0), 1, 50};
  SetPose(*ctx_.Parts.UnderBoatCamera, other);
  viewer_->camera = ctx_.Parts.SkyCamera;
  ctx_.Requests.Take(TFrameRequest::Camera);
  area_->LoadLastCamera();
  EXPECT_EQ(viewer_->camera, ctx_.Parts.UnderBoatCamera);
  ExpectPose(*ctx_.Parts.UnderBoatCamera, pose, "round trip");
  EXPECT_TRUE(ctx_.Requests.Raised(TFrameRequest::Camera));

  // Damaged: the camera line is not a number.
  std::ofstream(LastCameraPath(), std::ios::trunc) << "x\n1.000\n2.000\n3.000\n";
  viewer_->camera = ctx_.Parts.FishingCamera;
  SetPose(*ctx_.Parts.FishingCamera, other);
  area_->LoadLastCamera();
  EXPECT_EQ(viewer_->camera, ctx_.Parts.FishingCamera);
  ExpectPose(*ctx_.Parts.FishingCamera, other, "damaged file");

  // A net camera ("6" in net): the sky camera where it is.
  const Pose sky = PoseOf(*ctx_.Parts.SkyCamera);
  std::ofstream(LastCameraPath(), std::ios::trunc) << "6\n1.000\n2.000\n3.000\n0.000\n0.000\n1.000\n1.000\n50.000\n";
  area_->LoadLastCamera();
  EXPECT_EQ(viewer_->camera, ctx_.Parts.SkyCamera);
  ExpectPose(*ctx_.Parts.SkyCamera, sky, "net camera in the file");
}

// With "VEMode" 2 the exaggeration follows the camera's elevation: the
// terrain is asked to take E - E * y / d while the sky camera is above its
// rig, the typed E below it; nothing while a mark shape is drawn or when the
// change is a tenth or less.
TEST_F(CamerasAreaTest, ExaggerationFollowsTheCamerasElevation) {
  HalvorixRecord.VEMode = 2;
  needs_.exaggeration = 5;
  sg::Camera& sky = *ctx_.Parts.SkyCamera;
  sky.setPosition(0, 30, -40);  // 50 from its target
  viewer_->camera = &sky;
  area_->VEEditChange();
  ASSERT_EQ(needs_.verticalScales.size(), 1u);
  EXPECT_FLOAT_EQ(needs_.verticalScales[0], ExaggerationForElevation(5, 30, 50));
  EXPECT_FLOAT_EQ(needs_.verticalScales[0], 2);
  EXPECT_FLOAT_EQ(area_->VerticalExaggeration(), 2);
  EXPECT_FLOAT_EQ(area_->ExaggerationForCamera(sky), 2);

  needs_.drawingShape = true;
  sky.setPosition(0, 10, -40);
  area_->VEEditChange();
  EXPECT_EQ(needs_.verticalScales.size(), 1u);
  needs_.drawingShape = false;

  sky.setPosition(0, -10, -40);
  area_->VEEditChange();
  ASSERT_EQ(needs_.verticalScales.size(), 2u);
  EXPECT_FLOAT_EQ(needs_.verticalScales[1], 5);

  area_->SetVerticalExaggeration(5.05f);
  EXPECT_EQ(needs_.verticalScales.size(), 2u);
  area_->SetVerticalExaggeration(0);
  ASSERT_EQ(needs_.verticalScales.size(), 3u);
  EXPECT_FLOAT_EQ(needs_.verticalScales[2], 0.1f);

  HalvorixRecord.VEMode = 1;
  sky.setPosition(0, 30, -40);
  area_->VEEditChange();
  EXPECT_EQ(needs_.verticalScales.size(), 3u);
}

// The position fields: UTM shows the northing and easting instead of the
// degree fields and the information panel names its rows for it; a typed
// position out of range is refused before anything of the area is left.
TEST_F(CamerasAreaTest, PositionFieldsAndGoToRefusal) {
  HalvorixRecord.UseUTM = 1;
  area_->ApplyUTMDisplay();
  EXPECT_FALSE(fields_.Lat_1->isVisibleTo(window_.get()));
  EXPECT_TRUE(fields_.edtNorthing->isVisibleTo(window_.get()));
  ASSERT_EQ(needs_.namedRows, std::vector<bool>{true});
  HalvorixRecord.UseUTM = 0;
  area_->ApplyUTMDisplay();
  EXPECT_TRUE(fields_.Lat_1->isVisibleTo(window_.get()));
  EXPECT_FALSE(fields_.cboZone->isVisibleTo(window_.get()));
  EXPECT_EQ(needs_.namedRows.back(), false);

  hx::testing::ScriptedPrompts prompts;
  hx::ScopedPrompts use(prompts);
  ASSERT_TRUE(area_->FillPositionFields("91.5", "10.25"));
  EXPECT_EQ(fields_.Lat_1->text(), "91");
  EXPECT_EQ(fields_.Lat_2->text(), "30.00");
  area_->btnAcceptposClick(true);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Invalid position set: must be in range 90S:90N, 180W:180E");
  EXPECT_EQ(needs_.leaves, 0);
  EXPECT_TRUE(viewer_->isEnabled());

  EXPECT_FALSE(area_->FillPositionFields("sixty", "5"));
  EXPECT_EQ(prompts.messages.size(), 2u);
  EXPECT_EQ(fields_.Lat_1->text(), "91");

  // The "User Defined" lines show only for the places "dl.txt" gave.
  needs_.userPlaceShown = {false, true};
  area_->ppmDemoGoToPopup();
  EXPECT_FALSE(area_->UserDefined1Item()->isVisible());
  EXPECT_TRUE(area_->UserDefined2Item()->isVisible());
  EXPECT_FALSE(area_->GoToArmed());
}
