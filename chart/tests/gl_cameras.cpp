// Cameras and navigation in the chart window, on a real database and ship
// record under a real X display: going to a typed, UTM or stored position,
// the last camera kept between runs, turning north, and a picture that shows
// the seabed where the map says it is.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "chart/CameraRig.h"
#include "chart/Screenshot.h"
#include "chart/View3D.h"
#include "chart/tests/ChartWindowFixture.h"
#include "foundation/Format.h"
#include "mapedit/CameraFrm.h"
#include "mapedit/Help.h"
#include "foundation/LLFunctions.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scenegraph/Camera.h"
#include "scenegraph/FreeForm.h"
#include "scenegraph/Shapes.h"
#include "store/DepthPalette.h"

using namespace hx;
using namespace hx::chart;

namespace {

class CameraTest : public ChartWindowTest {
 protected:
  // A window on an empty Inshore database, not following, with no pauses.
  // Without frames the handlers' own results stay to be read (a frame puts
  // the boat's position into the centre and the fields).
  void Open(bool frames = false) {
    RunMode(true);
    Database();
    Create();
    ASSERT_TRUE(window->GLCadencer1->isEnabled());
    window->GLCadencer1->setEnabled(frames);
    window->Cameras->SetNavigationPauseMs(0);
  }
  void Fields(const char* lat1, const char* lat2, int ns, const char* lon1, const char* lon2, int ew) {
    window->Lat_1->setText(lat1);
    window->Lat_2->setText(lat2);
    window->cbxN->setCurrentIndex(ns);
    window->Long_1->setText(lon1);
    window->Long_2->setText(lon2);
    window->cbxE->setCurrentIndex(ew);
  }
  std::string FieldText() const {
    auto t = [](QLineEdit* e) { return e->text().toStdString(); };
    return t(window->Lat_1) + " " + t(window->Lat_2) + window->cbxN->currentText().toStdString() + " " +
           t(window->Long_1) + " " + t(window->Long_2) + window->cbxE->currentText().toStdString();
  }
  // Where the chart stands: the centre, the raster origin's position, the
  // boat and the sky camera's target.
  struct Where {
    double lat, lon;
    int32_t originX, originY;
    QVector3D boat, sky, camera;
  };
  Where Now() const {
    return {window->FCentreLat,          window->FCentreLon,        window->FHeightSource->OriginX,
            window->FHeightSource->OriginY, window->BoatCube->position(), window->SkyCube->position(),
            window->SkyCamera->absolutePosition()};
  }
};

}  // namespace

// Positions outside 90S..90N, 180W..180E are refused with the message and
// move nothing; the edges of the longitude range are accepted.
TEST_F(CameraTest, GotoLocationRefusesThePolesAndTakesTheDateLine) {
  Open();
  struct Case {
    const char *lat1, *lat2;
    int ns;
    const char *lon1, *lon2;
    int ew;
    bool accepted;
    double lat, lon;
  } cases[] = {
      {"90", "0", 0, "10", "0", 0, false, 0, 0},
      {"90", "0", 1, "10", "0", 0, false, 0, 0},
      {"89", "60", 0, "10", "0", 0, false, 0, 0},  // 90 by its minutes
      {"10", "30", 0, "180", "0", 0, true, 10.5, 180},
      {"10", "30", 1, "180", "0", 1, true, -10.5, -180},
      {"89", "59.99", 0, "5", "0", 0, true, 89 + 59.99 / 60, 5},  // the cell size stays finite
      {"ab", "0", 0, "5", "0", 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    const Where before = Now();
    prompts.messages.clear();
    Fields(c.lat1, c.lat2, c.ns, c.lon1, c.lon2, c.ew);
    window->Cameras->btnAcceptposClick(true);
    EXPECT_TRUE(window->GLSceneViewer1->isEnabled()) << c.lat1;
    const Where after = Now();
    if (!c.accepted) {
      ASSERT_EQ(prompts.messages.size(), 1u) << c.lat1 << " " << c.lat2;
      EXPECT_EQ(prompts.messages[0], "Invalid position set: must be in range 90S:90N, 180W:180E");
      EXPECT_EQ(after.lat, before.lat);
      EXPECT_EQ(after.lon, before.lon);
      EXPECT_EQ(after.originX, before.originX);
      EXPECT_EQ(after.originY, before.originY);
      EXPECT_EQ(after.boat, before.boat);
      EXPECT_EQ(after.camera, before.camera);
      continue;
    }
    EXPECT_TRUE(prompts.messages.empty()) << c.lat1 << " " << (prompts.messages.empty() ? "" : prompts.messages[0]);
    EXPECT_NEAR(after.lat, c.lat, 1e-9);
    EXPECT_NEAR(after.lon, c.lon, 1e-9);
    TKVTBitmapHDS& s = *window->FHeightSource;
    EXPECT_GT(s.CellSize, 0);
    EXPECT_LT(s.CellSize, 1000000);
    // The raster's origin is the position, and boat and sky camera stand on it.
    float cx = 1, cy = 1;
    s.LatLongToCell(c.lat, c.lon, cx, cy);
    EXPECT_NEAR(cx, 0, 0.5);
    EXPECT_NEAR(cy, 0, 0.5);
    EXPECT_NEAR(after.boat.x(), -cx, 1e-3);
    EXPECT_NEAR(after.boat.z(), cy, 1e-3);
    EXPECT_NEAR(after.sky.x(), after.boat.x(), 1e-3);
    EXPECT_NEAR(after.sky.z(), after.boat.z(), 1e-3);
    EXPECT_NEAR(s.CentreX, cx, 1);
    EXPECT_NEAR(s.CentreY, cy, 1);
    // The sky camera is back at its reset place over the boat.
    EXPECT_EQ(window->Ctx.CurrentCamera(), window->SkyCamera);
    const TCameraPreset p = CameraPresetSlot(2);
    EXPECT_NEAR(window->SkyCamera->position().y(), p.Y, 1e-4);
    EXPECT_NEAR(window->SkyCamera->position().z(), p.Z, 1e-4);
    EXPECT_FALSE(window->chkFollow->isChecked());
  }
}

// Northing and easting go through the UTM inverse to the degree fields and
// the move; points on a zone's central meridian are exact.
TEST_F(CameraTest, GotoLocationFromUtmInBothHemispheres) {
  Open();
  HalvorixRecord.UseUTM = 1;
  window->Cameras->ApplyUTMDisplay();
  EXPECT_TRUE(window->edtNorthing->isVisibleTo(window.get()));
  EXPECT_FALSE(window->Lat_1->isVisibleTo(window.get()));
  EXPECT_EQ(window->FInfoCaptions["Latitude"], "Northing");
  EXPECT_EQ(window->FInfoCaptions["Longitude at Cursor"], "Easting at Cursor");
  struct Case {
    const char *northing, *easting;
    int zone, south;
    const char* fields;
    double lat, lon;
  } cases[] = {
      {"4982950.40", "500000", 32, 0, "45 0.00N 9 0.00E", 45, 9},
      {"5017049.60", "500000", 59, 1, "45 0.00S 171 0.00E", -45, 171},
      {"0", "500000", 31, 0, "0 0.00N 3 0.00E", 0, 3},
  };
  for (const Case& c : cases) {
    window->edtNorthing->setText(c.northing);
    window->edtEasting->setText(c.easting);
    window->cboZone->setCurrentIndex(c.zone - 1);
    window->cboNS->setCurrentIndex(c.south);
    prompts.messages.clear();
    window->Cameras->btnAcceptposClick(true);
    EXPECT_TRUE(prompts.messages.empty()) << c.northing;
    EXPECT_EQ(FieldText(), c.fields) << c.northing;
    EXPECT_NEAR(window->FCentreLat, c.lat, 1e-6) << c.northing;
    EXPECT_NEAR(window->FCentreLon, c.lon, 1e-6) << c.northing;
  }
  // Back to degrees: the degree fields show, the UTM ones do not.
  HalvorixRecord.UseUTM = 0;
  window->Cameras->ApplyUTMDisplay();
  EXPECT_FALSE(window->edtNorthing->isVisibleTo(window.get()));
  EXPECT_TRUE(window->Lat_1->isVisibleTo(window.get()));
  EXPECT_EQ(window->FInfoCaptions["Latitude"], "Latitude");
}

// The stored places fill the fields as degrees and minutes and go there;
// "dl.txt" is read as positions, and a line that is not one is refused.
TEST_F(CameraTest, StoredPlacesByTheirFieldTexts) {
  std::filesystem::create_directories(AppClass.DefaultDataPath);
  {
    std::ofstream dl(AppClass.DefaultDataPath + "/dl.txt", std::ios::binary);
    dl << "57.5,-3.25\r\n" << "touch /tmp/x,echo\r\n";
  }
  Open();
  struct Case {
    std::function<void()> click;
    const char* fields;
    double lat, lon;
  } cases[] = {
      {[&] { window->Cameras->mnuNorwayFjordClick(); }, "60 32.49N 5 14.75E", 60 + 32.49 / 60, 5 + 14.75 / 60},
      {[&] { window->Cameras->mnuTorryChannelClick(); }, "41 12.80S 174 19.28E", -(41 + 12.80 / 60), 174 + 19.28 / 60},
      {[&] { window->Cameras->mnuReefNZClick(); }, "41 7.04S 174 23.79E", -(41 + 7.04 / 60), 174 + 23.79 / 60},
      {[&] { window->Cameras->mnuUserDefined1Click(0); }, "57 30.00N 3 15.00W", 57.5, -3.25},
  };
  for (const Case& c : cases) {
    prompts.messages.clear();
    c.click();
    EXPECT_TRUE(prompts.messages.empty()) << c.fields;
    EXPECT_EQ(FieldText(), c.fields);
    EXPECT_NEAR(window->FCentreLat, c.lat, 1e-9) << c.fields;
    EXPECT_NEAR(window->FCentreLon, c.lon, 1e-9) << c.fields;
  }
  window->Cameras->ppmDemoGoToPopup();
  EXPECT_TRUE(window->Cameras->UserDefined1Item()->isVisible());
  EXPECT_TRUE(window->Cameras->UserDefined2Item()->isVisible());
  // The second line is no position: refused, nothing moves.
  emit window->Cameras->PlacesMenu()->aboutToHide();
  QCoreApplication::processEvents();
  const double lat = window->FCentreLat;
  prompts.messages.clear();
  window->Cameras->mnuUserDefined1Click(1);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(window->FCentreLat, lat);
}

// The right click that opens the places menu does not also go to the
// fields' position; a menu closed without a choice leaves the button working.
TEST_F(CameraTest, PlacesMenuDoesNotTriggerTheGoto) {
  Open();
  Fields("10", "0", 0, "20", "0", 0);
  const double lat = window->FCentreLat;
  window->Cameras->ppmDemoGoToPopup();
  window->Cameras->btnAcceptposClick(true);
  EXPECT_EQ(window->FCentreLat, lat);
  emit window->Cameras->PlacesMenu()->aboutToHide();
  QCoreApplication::processEvents();
  window->Cameras->btnAcceptposClick(true);
  EXPECT_NEAR(window->FCentreLat, 10, 1e-9);
  // Without "dl.txt" the user places are hidden.
  window->Cameras->ppmDemoGoToPopup();
  EXPECT_FALSE(window->Cameras->UserDefined1Item()->isVisible());
  EXPECT_FALSE(window->Cameras->UserDefined2Item()->isVisible());
}

// "lastcamera.txt" written and read with a decimal comma in force, a file
// naming a net camera, and a file cut short.
TEST_F(CameraTest, LastCameraRoundTripNetCameraAndShortFile) {
  Open();
  const std::string path = ConfigRecord.DataPath + "/lastcamera.txt";
  {
    const std::string old = std::setlocale(LC_ALL, nullptr);
    const bool comma = std::setlocale(LC_ALL, "nb_NO.utf8") != nullptr;
    QLocale::setDefault(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
    window->GLSceneViewer1->camera = window->FromBoatCamera;
    window->FromBoatCamera->setPosition(1.25f, -2.5f, 3.125f);
    window->FromBoatCamera->focalLength = 42;
    window->Cameras->SaveLastCamera();
    window->FromBoatCamera->setPosition(0, 0, 1);
    window->FromBoatCamera->focalLength = 50;
    window->GLSceneViewer1->camera = window->SkyCamera;
    window->Cameras->LoadLastCamera();
    std::setlocale(LC_ALL, old.c_str());
    QLocale::setDefault(QLocale::c());
    if (comma) {
      std::ifstream in(path);
      std::string first, second;
      std::getline(in, first);
      std::getline(in, second);
      EXPECT_EQ(first, "3\r");
      EXPECT_EQ(second, "1.250\r");
    }
  }
  EXPECT_EQ(window->Ctx.CurrentCamera(), window->FromBoatCamera);
  EXPECT_EQ(window->FromBoatCamera->position(), QVector3D(1.25f, -2.5f, 3.125f));
  EXPECT_FLOAT_EQ(window->FromBoatCamera->focalLength, 42);

  struct Case {
    const char* text;
    sg::Camera* TChartScene::*camera;
    QVector3D position;  // of that camera afterwards
  } cases[] = {
      // The net cameras: the sky camera, where it is.
      {"6\n9\n9\n9\n0\n0\n1\n1\n50\n", &TChartScene::SkyCamera, QVector3D(0, 70, -30)},
      {"7\n9\n9\n9\n0\n0\n1\n1\n50\n", &TChartScene::SkyCamera, QVector3D(0, 70, -30)},
      // Cut short: what was read stands.
      {"4\n5.000\n", &TChartScene::UnderBoatCamera, QVector3D(5, 0, -1)},
      // A damaged scale: the position and direction stand, scale and focal length do not change.
      {"2\n1\n16\n-16\n0\n0\n1\n0\n60\n", &TChartScene::FishingCamera, QVector3D(1, 16, -16)},
  };
  for (const Case& c : cases) {
    window->SkyCamera->setPosition(0, 70, -30);
    window->GLSceneViewer1->camera = window->FromBoatCamera;
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << c.text;
    }
    window->Cameras->LoadLastCamera();
    sg::Camera* want = window->Ctx.Parts.*(c.camera);
    EXPECT_EQ(window->Ctx.CurrentCamera(), want) << c.text;
    EXPECT_EQ(want->position(), c.position) << c.text;
    EXPECT_GT(want->sceneScale, 0) << c.text;
    EXPECT_GT(want->focalLength, 0) << c.text;
  }
}

// "Point North" from four azimuths leaves the camera due south of its
// target at the same height and distance.
TEST_F(CameraTest, PointNorthFromFourAzimuths) {
  Open();
  sg::Camera& cam = *window->SkyCamera;
  window->GLSceneViewer1->camera = &cam;
  struct Case {
    float x, z;  // position relative to the target (scene: north +Z, east -X)
  } cases[] = {{0, 40}, {-40, 0}, {0, -40}, {40, 0}, {-28.28f, 28.28f}};
  for (const Case& c : cases) {
    cam.setPosition(c.x, 70, c.z);
    const float distance = cam.distanceToTarget();
    const float height = cam.absolutePosition().y();
    window->Cameras->btnNorthClick();
    const QVector3D v = window->TerrainRenderer1->absoluteToLocal(cam.absolutePosition()) -
                        window->TerrainRenderer1->absoluteToLocal(cam.target->absolutePosition());
    EXPECT_NEAR(v.x(), 0, 1e-2) << c.x << " " << c.z;  // not east or west of it
    EXPECT_LT(v.y(), -39) << c.x << " " << c.z;       // south of it
    EXPECT_NEAR(cam.distanceToTarget(), distance, 1e-2);
    EXPECT_NEAR(cam.absolutePosition().y(), height, 1e-2);
  }
}

// Camera choice: the reset puts every camera back to its preset and the
// compass display follows "ShowBoat".
TEST_F(CameraTest, ResetCameraAndCompassDisplay) {
  Open();
  window->Cameras->RunCameraDialog = [](int current, bool net, bool& chosen) {
    EXPECT_EQ(current, 2);
    EXPECT_FALSE(net);
    chosen = true;
    return 7;
  };
  HalvorixRecord.ShowBoat = 3;
  window->Cameras->btnCamerasClick();
  EXPECT_EQ(window->Ctx.CurrentCamera(), window->AtBottomCamera);
  EXPECT_TRUE(window->GLDisk1->visible);
  EXPECT_FALSE(window->GLHeadingVector->visible);  // not from the front camera
  window->AtBottomCamera->setPosition(9, 9, 9);
  window->FishingCamera->setPosition(8, 8, 8);
  window->Cameras->actResetCamExecute();
  EXPECT_EQ(window->Ctx.CurrentCamera(), window->AtBottomCamera);
  EXPECT_EQ(window->AtBottomCamera->position(), QVector3D(0, 4, 8));
  EXPECT_EQ(window->FishingCamera->position(), QVector3D(0, 15, -15));
  struct Compass {
    int show;
    bool disks, arrow;
  } shows[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
  window->GLSceneViewer1->camera = window->SkyCamera;
  for (const Compass& s : shows) {
    HalvorixRecord.ShowBoat = s.show;
    window->Cameras->ApplyCompassDisplay();
    EXPECT_EQ(window->GLDisk1->visible, s.disks) << s.show;
    EXPECT_EQ(window->GLDisk2->visible, s.disks) << s.show;
    EXPECT_EQ(window->GLHeadingVector->visible, s.arrow) << s.show;
  }
}

// "Follow Boat" on a fix: the raster and the boat move to the fix, the sky
// camera takes its preset, the fields lock; a key in a locked field offers
// to stop following; the right button shows the decimal degrees.
TEST_F(CameraTest, FollowBoatAndThePositionFields) {
  Open();
  Fix(kLat, kLon, 12);
  window->SkyCamera->setPosition(5, 5, 5);
  window->chkFollow->setChecked(true);
  window->Cameras->chkFollowClick();
  EXPECT_TRUE(window->Ctx.Requests.Raised(TFrameRequest::Recentre));
  EXPECT_DOUBLE_EQ(window->FCentreLat, kLat);
  EXPECT_DOUBLE_EQ(window->FCentreLon, kLon);
  float cx = 1, cy = 1;
  window->FHeightSource->LatLongToCell(kLat, kLon, cx, cy);
  EXPECT_NEAR(cx, 0, 0.5);
  EXPECT_NEAR(cy, 0, 0.5);
  EXPECT_NEAR(window->BoatCube->position().x(), -cx, 1e-3);
  EXPECT_NEAR(window->BoatCube->position().z(), cy, 1e-3);
  EXPECT_EQ(window->SkyCamera->position(), QVector3D(0, 70, -30));
  EXPECT_EQ(window->FHeightSource->CellSize, window->Ctx.Heights->CellSizeForLatitude(kLat));
  for (QLineEdit* e : {window->Lat_1, window->Lat_2, window->Long_1, window->Long_2, window->edtNorthing})
    EXPECT_TRUE(e->isReadOnly());

  // A key in a locked field: "No" keeps following, "Yes" stops it.
  prompts.answers = {false, true};
  QKeyEvent key(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
  QCoreApplication::sendEvent(window->Lat_2, &key);
  EXPECT_TRUE(window->chkFollow->isChecked());
  QCoreApplication::sendEvent(window->Long_1, &key);
  ASSERT_EQ(prompts.questions.size(), 2u);
  EXPECT_EQ(prompts.questions[0], "Do you wish to stop \"Follow Boat\"?");
  EXPECT_FALSE(window->chkFollow->isChecked());
  EXPECT_FALSE(window->Ctx.Requests.Raised(TFrameRequest::Recentre));
  EXPECT_FALSE(window->Lat_1->isReadOnly());
  // Editable fields ask nothing.
  QCoreApplication::sendEvent(window->Lat_1, &key);
  EXPECT_EQ(prompts.questions.size(), 2u);

  window->Lat_1->setText("60");
  window->Lat_2->setText("30");
  prompts.messages.clear();
  QMouseEvent right(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(window->Lat_1, &right);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Decimal degrees: 60 5");
}

// With "VEMode" 2 the exaggeration falls as the camera climbs over its target.
TEST_F(CameraTest, VerticalExaggerationFollowsTheCamerasElevation) {
  Open();
  HalvorixRecord.VEMode = 2;
  window->GLSceneViewer1->camera = window->SkyCamera;
  window->SkyCamera->setPosition(0, 30, -40);  // distance 50
  window->Palettes->ExaggerationBox()->setValue(10);               // runs VEEditChange
  EXPECT_NEAR(window->Cameras->VerticalExaggeration(), 10 - 10 * 30.0 / 50, 1e-4);
  // The terrain's heights take it.
  const double cell = HalvorixRecord.HeightSourceResolution, scale = HalvorixRecord.HeightScale;
  EXPECT_NEAR(window->TerrainRenderer1->scale().z(), 4 * 128.0 / cell / scale, 1e-5);
  // Changes of 0.1 or less are ignored.
  window->Cameras->SetVerticalExaggeration(window->Cameras->VerticalExaggeration() + 0.05f);
  EXPECT_NEAR(window->Cameras->VerticalExaggeration(), 4, 1e-4);
  window->Cameras->SetVerticalExaggeration(0);
  EXPECT_FLOAT_EQ(window->Cameras->VerticalExaggeration(), 0.1f);
  EXPECT_NEAR(window->TerrainRenderer1->scale().z(), 0.1 * 128.0 / cell / scale, 1e-6);
  // "VEMode" 1: the edit does not move it.
  HalvorixRecord.VEMode = 1;
  window->Palettes->ExaggerationBox()->setValue(20);
  EXPECT_FLOAT_EQ(window->Cameras->VerticalExaggeration(), 0.1f);
}

// The camera dialog itself: a camera button chooses the camera; "Reset
// Current Cam" puts every camera back through the window's presets.
TEST_F(CameraTest, CameraDialogChoosesAndResets) {
  Open();
  auto answer = [](std::function<void(TCameraFrm&)> act) {
    QTimer::singleShot(0, [act] {
      auto* frm = qobject_cast<TCameraFrm*>(QApplication::activeModalWidget());
      ASSERT_NE(frm, nullptr);
      act(*frm);
    });
  };
  window->BoatCube->setDirection({1, 0, 0});
  answer([](TCameraFrm& f) {
    EXPECT_TRUE(f.SpeedButton[1]->isChecked());  // the sky camera is in use
    EXPECT_FALSE(f.SpeedButton[4]->isEnabled());  // no net: no net cameras
    f.ButtonClick(1);
  });
  window->Cameras->btnCamerasClick();
  EXPECT_EQ(window->Ctx.CurrentCamera(), window->FishingCamera);
  EXPECT_EQ(window->FishCameraCube->direction(), QVector3D(1, 0, 0));
  window->FishingCamera->setPosition(3, 3, 3);
  window->SkyCamera->setPosition(4, 4, 4);
  answer([](TCameraFrm& f) { f.ResetBtnClick(); });
  window->Cameras->btnCamerasClick();
  EXPECT_EQ(window->Ctx.CurrentCamera(), window->FishingCamera);
  EXPECT_EQ(window->FishingCamera->position(), QVector3D(0, 15, -15));
  EXPECT_EQ(window->SkyCamera->position(), QVector3D(0, 70, -30));
  // "Exit" chooses nothing.
  answer([](TCameraFrm& f) { f.btnExitClick(); });
  window->Cameras->btnCamerasClick();
  EXPECT_EQ(window->Ctx.CurrentCamera(), window->FishingCamera);
}

namespace {

// The share of a picture's seabed pixels that wear the palette's shallow
// end, and their centre.
struct ShallowPixels {
  int count = 0;
  double x = 0, y = 0;
};

ShallowPixels FindShallow(const QImage& shot, const QRect& view, const QImage& strip) {
  ShallowPixels out;
  const int n = strip.width();
  for (int y = view.top(); y < view.bottom(); y += 3)
    for (int x = view.left(); x < view.right(); x += 3) {
      const QRgb c = shot.pixel(x, y);
      const int m = std::max({qRed(c), qGreen(c), qBlue(c)});
      if (m < 30) continue;
      // The nearest strip colour by proportions (the relief darkens colours).
      int best = -1;
      double bestD = 1e18;
      for (int i = 0; i < n; i += 2) {
        const QRgb s = strip.pixel(i, 0);
        const int sm = std::max({qRed(s), qGreen(s), qBlue(s)});
        if (sm == 0) continue;
        const double dr = double(qRed(c)) / m - double(qRed(s)) / sm;
        const double dg = double(qGreen(c)) / m - double(qGreen(s)) / sm;
        const double db = double(qBlue(c)) / m - double(qBlue(s)) / sm;
        const double d = dr * dr + dg * dg + db * db;
        if (d < bestD) bestD = d, best = i;
      }
      if (best >= n * 3 / 4 && bestD < 0.02) {
        ++out.count;
        out.x += x;
        out.y += y;
      }
    }
  if (out.count) out.x /= out.count, out.y /= out.count;
  return out;
}

}  // namespace

// Seabed seeded by position in the database shows where the map says: a
// ridge north of a point in the picture's upper half, a mound east of another
// in its right half, after going to each point.
TEST_F(CameraTest, ScreenshotShowsNorthUpAndEastRight) {
  // Only the seabed counts: no compass (its red north) and no information
  // panel over the view's corner.
  WriteUserSetting("DisplayCompass", "b", false);
  WriteUserSetting("DisplayInfoPanelSize", "i", int64_t(0));
  Open(true);
  window->resize(1024, 768);
  window->ShowClose->FormShow();
  TKVTBitmapHDS& s = *window->FHeightSource;
  const double ridgeLat = 37.70, ridgeLon = -122.60;
  const double moundLat = 37.95, moundLon = -122.30;
  const double cellM = window->Ctx.Heights->CellSizeForLatitude(ridgeLat);
  // A database cell so many raster cells (Mercator metres / cell size) east
  // and north of a point.
  auto seed = [&](double lat, double lon, double east, double north, float depth) {
    double mx, my;
    LatLongToMerc(mx, my, lat, lon);
    ASSERT_TRUE(s.UpdateDepthCell(float(mx + east * cellM), float(my + north * cellM), depth));
  };
  auto floor = [&](double lat, double lon) {
    for (int e = -60; e <= 60; e += 6)
      for (int n = -60; n <= 60; n += 6) seed(lat, lon, e, n, 300);  // 30 m in decimetres
  };
  floor(ridgeLat, ridgeLon);
  for (int e = -24; e <= 24; e += 2)
    for (int n = 14; n <= 18; n += 2) seed(ridgeLat, ridgeLon, e, n, 30);
  floor(moundLat, moundLon);
  for (int e = 12; e <= 18; e += 2)
    for (int n = -3; n <= 3; n += 2) seed(moundLat, moundLon, e, n, 30);

  const QRect view(window->GLSceneViewer1->mapTo(window.get(), QPoint(0, 0)), window->GLSceneViewer1->size());
  auto shoot = [&](double lat, double lon, const char* name) {
    window->Cameras->GoToPlace(FormatFloat("0.000000", lat), FormatFloat("0.000000", lon));
    // Frames until the new area is drawn: on a busy machine the loader and
    // the tiles need more than a few.
    QImage shot;
    ShallowPixels found{};
    for (int i = 0; i < 60 && found.count <= 20; ++i) {
      Pass();
      window->GLSceneViewer1->update();
      QCoreApplication::processEvents();
      if (i < 5) continue;
      shot = GrabChartWindow(*window);
      found = FindShallow(shot, view, window->FDepthPalette->Strip().convertToFormat(QImage::Format_RGB32));
    }
    const char* dir = std::getenv("HX_TEST_SHOTS");
    shot.save(QString::fromStdString(std::string(dir ? dir : data.c_str()) + "/" + name));
    return found;
  };
  const ShallowPixels ridge = shoot(ridgeLat, ridgeLon, "north_ridge.png");
  ASSERT_GT(ridge.count, 20);
  EXPECT_LT(ridge.y, view.center().y()) << "the ridge north of the point is not in the upper half";
  EXPECT_NEAR(ridge.x, view.center().x(), view.width() / 6);
  const ShallowPixels mound = shoot(moundLat, moundLon, "east_mound.png");
  ASSERT_GT(mound.count, 20);
  EXPECT_GT(mound.x, view.center().x()) << "the mound east of the point is not in the right half";
}

namespace {

// A key through the application, as the window system delivers it: the
// application's filters, then the widget and, while no one takes it, its
// parents.
void Key(QWidget* to, QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
         const QString& text = {}) {
  QKeyEvent e(type, key, mods, text);
  QCoreApplication::sendEvent(to, &e);
}
void Click(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
  Key(to, QEvent::KeyPress, key, mods, text);
  Key(to, QEvent::KeyRelease, key, mods, text);
}

}  // namespace

// Leaving "Follow Boat" offers to keep the net track that the view drew,
// unless the net's own sensors report where it is; "Track Net" can only be
// started while following.
TEST_F(CameraTest, LeavingFollowBoatOffersToSaveTheNetTrack) {
  Open();
  Fix(kLat, kLon, 12);
  window->Tracks->CreateTrackActions();
  struct Case {
    bool netInUse;
    int system;
    bool asked;
  } cases[] = {{true, 4, false}, {true, 6, false}, {true, 7, false}, {false, 1, false},
               {true, 1, true}, {true, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.netInUse) + " system " + std::to_string(c.system));
    window->FNetInUse = c.netInUse;
    window->FNetSettings.NetOption = c.system - 1;
    window->Tracks->TrackNetAction()->setEnabled(false);
    window->chkFollow->setChecked(true);
    window->Cameras->chkFollowClick();
    EXPECT_EQ(window->Tracks->TrackNetAction()->isEnabled(), c.asked);
    window->Tracks->TrackNetAction()->setEnabled(true);
    window->Tracks->TrackNetAction()->setChecked(true);
    prompts.questions.clear();
    prompts.answers = {false};
    window->chkFollow->setChecked(false);
    window->Cameras->chkFollowClick();
    ASSERT_EQ(prompts.questions.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(prompts.questions[0], "Do you wish to save your net track line?");
      EXPECT_FALSE(window->Tracks->TrackNetAction()->isEnabled());
    }
    window->Tracks->TrackNetAction()->setChecked(false);
  }
}

// A go-to leaves the old area's tracks, bearing and point-to-point behind.
TEST_F(CameraTest, GotoHidesTracksAndEndsBearingModes) {
  Open();
  sg::SceneObject& root = window->Scene->root();
  window->Tracks->SetBoatTrackLine(root.addNew<sg::Lines>("BoatTrackLine"));
  window->Tracks->SetNetTrackLine(root.addNew<sg::Lines>("NetTrackLine"));
  window->Marks->BuildBearingObjects();
  const std::vector<sg::SceneObject*> markers{window->Marks->BearingMarker(), window->Marks->BearingStartMarker(), window->Marks->BearingEndMarker()};
  for (sg::SceneObject* m : markers) ASSERT_NE(m, nullptr);
  for (int mode : {5, 6, 7}) {
    SCOPED_TRACE(mode);
    window->Tracks->BoatTrackLine()->visible = window->Tracks->NetTrackLine()->visible = true;
    for (sg::SceneObject* m : markers) m->visible = true;
    window->MarksLines->SetEditMode(mode);
    Fields("10", "0", 0, "20", "0", 0);
    window->Cameras->btnAcceptposClick(true);
    EXPECT_NEAR(window->FCentreLat, 10, 1e-9);
    EXPECT_FALSE(window->Tracks->BoatTrackLine()->visible);
    EXPECT_FALSE(window->Tracks->NetTrackLine()->visible);
    for (sg::SceneObject* m : markers) EXPECT_FALSE(m->visible) << m->name.toStdString();
    EXPECT_EQ(window->MarksLines->EditMode(), 0);
  }
}

// The window's own keys, sent as the window system sends them to the 3D
// view: each acts once however far the key travels up the widgets.
TEST_F(CameraTest, WindowKeysHelpBoatSizeWireOutDebugAndRecording) {
  Open();
  std::vector<int> helps;
  const HelpOpenerFn previousOpener = HelpOpener;
  HelpOpener = [&](const std::string&, int context) {
    helps.push_back(context);
    return true;
  };
  for (const char* help : {"HalvorixHelp.chm", "Terrik3DDesignerHelp.chm"})
    std::ofstream(ConfigRecord.InstallPath + "/" + help) << "help";
  sg::SceneViewer* view = window->GLSceneViewer1;
  Click(view, Qt::Key_F1);
  EXPECT_EQ(helps, std::vector<int>{0});
  HelpOpener = previousOpener;

  // "+" and "-" step the wire out once a press, within its range.
  window->spnWireOut->setReadOnly(false);
  window->spnWireOut->setRange(0, 100);
  window->spnWireOut->setSingleStep(10);
  window->spnWireOut->setValue(50);
  Click(view, Qt::Key_Plus, Qt::NoModifier, "+");
  EXPECT_EQ(window->spnWireOut->value(), 60);
  Click(view, Qt::Key_Minus, Qt::NoModifier, "-");
  Click(view, Qt::Key_Minus, Qt::NoModifier, "-");
  EXPECT_EQ(window->spnWireOut->value(), 40);

  // Shift + B with "+", "-" and "r": the boat grows, shrinks and comes back.
  const std::array<float, 3> base = window->FBoatScale;
  Key(view, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  Key(view, QEvent::KeyPress, Qt::Key_B, Qt::ShiftModifier, "B");
  Click(view, Qt::Key_Plus, Qt::ShiftModifier, "+");
  EXPECT_NEAR(window->FBoatScale[0], base[0] * 1.5f, 1e-5);
  EXPECT_EQ(window->spnWireOut->value(), 40);  // the boat's key, not the wire's
  Click(view, Qt::Key_Underscore, Qt::ShiftModifier, "_");
  Click(view, Qt::Key_Underscore, Qt::ShiftModifier, "_");
  EXPECT_NEAR(window->FBoatScale[0], base[0] / 1.5f, 1e-5);
  Click(view, Qt::Key_R, Qt::ShiftModifier, "R");
  EXPECT_EQ(window->FBoatScale, window->BoatNet->BoatBaseScale());
  Key(view, QEvent::KeyRelease, Qt::Key_B, Qt::ShiftModifier, "B");

  // Shift + D + B shows the debug menu with its warning, and hides it again.
  prompts.messages.clear();
  QAction* debug = window->Ctx.Menus->TopMenu("Debug")->menuAction();
  EXPECT_FALSE(debug->isVisible());
  Key(view, QEvent::KeyPress, Qt::Key_D, Qt::ShiftModifier, "D");
  Key(view, QEvent::KeyPress, Qt::Key_B, Qt::ShiftModifier, "B");
  EXPECT_TRUE(debug->isVisible());
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Warning! this menu is used at your own risk");
  Key(view, QEvent::KeyRelease, Qt::Key_B, Qt::ShiftModifier, "B");
  Key(view, QEvent::KeyPress, Qt::Key_B, Qt::ShiftModifier, "B");
  EXPECT_FALSE(debug->isVisible());
  for (int k : {Qt::Key_B, Qt::Key_D, Qt::Key_Shift}) Key(view, QEvent::KeyRelease, k);

  // "E" ends a recording from any control of the window.
  window->Capture->N5FPS1Click(10);
  ASSERT_TRUE(window->Capture->Recording());
  window->Capture->tmrRecordTimer();
  prompts.messages.clear();
  Click(window->Lat_1, Qt::Key_E, Qt::NoModifier, "e");
  EXPECT_FALSE(window->Capture->Recording());
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Recording stopped. Output to " + window->Capture->MoviePath());
  EXPECT_GT(std::filesystem::file_size(window->Capture->MoviePath()), 0u);
}

// "Follow Boat" and "Record Data" wear green when ticked; on the dark bar
// of the night colours both captions turn bright.
TEST_F(CameraTest, FollowAndRecordCaptionsByDayAndNight) {
  Open();
  window->resize(1024, 768);
  window->ShowClose->FormShow();
  HalvorixRecord.Interface = 0;  // the tool bar follows day and night
  struct Case {
    bool night, follow;
    QColor follows, records;  // "Record Data" stays ticked
  } cases[] = {
      {false, true, QColor(0, 128, 0), QColor(0, 128, 0)},
      {false, false, QColor(Qt::black), QColor(0, 128, 0)},
      {true, true, QColor(0, 255, 0), QColor(0, 255, 0)},
      {true, false, QColor(Qt::white), QColor(0, 255, 0)},
  };
  ASSERT_TRUE(window->Supervision->RecordDataBox()->isChecked());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.night) + " " + std::to_string(c.follow));
    if (c.night)
      window->Palettes->btnMoonClick();
    else
      window->Palettes->btnSunClick();
    window->chkFollow->setChecked(c.follow);
    window->Cameras->chkFollowClick();
    EXPECT_EQ(window->chkFollow->palette().color(QPalette::WindowText), c.follows);
    EXPECT_EQ(window->Supervision->RecordDataBox()->palette().color(QPalette::WindowText), c.records);
    if (c.night && !c.follow) {
      const char* dir = std::getenv("HX_TEST_SHOTS");
      window->pnlTools->grab().save(
          QString::fromStdString(std::string(dir ? dir : data.c_str()) + "/night_captions.png"));
    }
  }
  // Day colours again: the captions follow without a click.
  window->Palettes->btnSunClick();
  EXPECT_EQ(window->chkFollow->palette().color(QPalette::WindowText), QColor(Qt::black));
}

// "Front camera" looks back at the boat from ahead of its bow: the boat the
// installation ships stands in the picture, not a wall of its own hull.
TEST_F(CameraTest, FrontCameraShowsTheBoatFromAhead) {
  WriteUserSetting("DisplayCompass", "b", false);
  WriteUserSetting("DisplayInfoPanelSize", "i", int64_t(0));
  const std::string boats = install + "/boats/fishingboats";
  std::filesystem::create_directories(boats);
  for (const char* f : {"trawler.obj", "trawler.mtl", "trawler.col"})
    std::filesystem::copy_file(std::string(HX_SOURCE_DIR) + "/data/boats/fishingboats/" + f, boats + "/" + f);
  Fix(kLat, kLon, 20);
  Open(true);
  window->resize(1024, 768);
  window->ShowClose->FormShow();
  for (int i = 0; i < 4; ++i) {
    Pass();
    QCoreApplication::processEvents();
  }
  ASSERT_FALSE(window->BoatNet->BoatModelLoaded().empty());
  window->Cameras->SelectCamera(7);
  for (int i = 0; i < 4; ++i) {
    Pass();
    window->GLSceneViewer1->update();
    QCoreApplication::processEvents();
  }
  const QImage shot = GrabChartWindow(*window);
  const char* dir = std::getenv("HX_TEST_SHOTS");
  shot.save(QString::fromStdString(std::string(dir ? dir : data.c_str()) + "/front_camera.png"));

  // The camera stands ahead of the bow, which it sees.
  const sg::FreeForm& boat = *window->BoatNet->BoatFreeForm();
  const QVector3D bow = boat.localMatrix().map(QVector3D(0, 0, boat.boxMax().z()));
  EXPECT_GT(window->AtBottomCamera->position().z(), bow.z());
  QPointF at;
  ASSERT_TRUE(window->Cameras->SceneToViewer(window->BoatCube->localToAbsolute(bow), at));
  EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(window->GLSceneViewer1->size())).contains(at));
  // A picture of the boat, not one or two shades of a wall.
  const QRect view(window->GLSceneViewer1->mapTo(window.get(), QPoint(0, 0)), window->GLSceneViewer1->size());
  std::set<QRgb> colours;
  for (int y = view.top(); y <= view.bottom(); y += 3)
    for (int x = view.left(); x <= view.right(); x += 3) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 40u);
}
