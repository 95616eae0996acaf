// The boat model, the trawl net and the window's pictures and movies, on a
// real window under a real X display.
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QVector2D>
#include <QProcess>
#include <QSpinBox>

#include "chart/BoatNetGeometry.h"
#include "chart/tests/ChartWindowFixture.h"
#include "platform/Messages.h"
#include "platform/gui/Jpeg.h"
#include "platform/testsupport/ForkedChild.h"
#include "scenegraph/FreeForm.h"
#include "scenegraph/Material.h"
#include "scenegraph/Shapes.h"

namespace {

namespace fs = std::filesystem;

class BoatNetTest : public ChartWindowTest {
 protected:
  void SetUp() override {
    ChartWindowTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(install + "/boats");
    fs::copy(std::string(HX_SOURCE_DIR) + "/data/boats", install + "/boats", fs::copy_options::recursive);
    fs::copy(std::string(HX_SOURCE_DIR) + "/data/models", install + "/models", fs::copy_options::recursive);
    RunMode(false);
    Database();
    Fix(kLat, kLon, 30);
    Create();
    ASSERT_TRUE(window->GLCadencer1->isEnabled());
  }
  sg::Colour Diffuse(const char* mat) { return window->MLBoats->find(mat)->material.diffuse; }
  std::string Boat(const char* name) { return install + "/boats/fishingboats/" + name; }
  // Lets the window draw a few frames.
  void Show() {
    window->resize(1000, 700);
    window->FormShow();
    // A survey of a sloping seabed fills the raster around the boat.
    for (int i = 1; i <= 20; ++i) {
      Fix(North(kLat, i * 2), kLon, 20 + i);
      Pass();
      QApplication::processEvents();
    }
    for (int i = 0; i < 5; ++i) {
      window->GLSceneViewer1->update();
      QApplication::processEvents();
    }
  }
};

TEST_F(BoatNetTest, TheBoatLoadsWithItsColoursAndPlacement) {
  // At creation: the stored path is missing, so the installed trawler.
  ASSERT_NE(window->BoatForm, nullptr);
  EXPECT_TRUE(QString::fromStdString(window->FBoatModelLoaded).endsWith("trawler.obj"));
  EXPECT_FALSE(window->BoatForm->parts().empty());
  EXPECT_EQ(Diffuse("mat1"), sg::colourFromWin(0x000080));  // clMaroon from trawler.col
  EXPECT_EQ(window->MLBoats->find("mat1")->material.emission, sg::colourFromWin(0x000020));
  EXPECT_NEAR(window->DCUnderBoat->position().z() * window->BoatCube->scale().z(), 3.8f, 1e-4);

  // By name, in capitals: the prawn placement; colours from prawn.col.
  fs::copy(Boat("prawn.obj"), Boat("PRAWN.OBJ"));
  fs::copy(Boat("prawn.mtl"), Boat("prawn2.mtl"));
  window->LoadBoatModel(Boat("PRAWN.OBJ"));
  EXPECT_TRUE(QString::fromStdString(window->FBoatModelLoaded).endsWith("PRAWN.OBJ"));
  EXPECT_EQ(window->FBoatBaseScale, (std::array<float, 3>{0.4f, 0.4f, 0.35f}));
  EXPECT_NEAR(window->DCFromBoat->position().z() * window->BoatCube->scale().z(), -3.8f, 1e-4);
  // File names compare without case, as on the boat's own computer: prawn.col serves.
  EXPECT_FALSE(window->FBoatColourFile.empty());
  EXPECT_EQ(Diffuse("mat2"), sg::colourFromWin(0x000080));

  // Its own placement file overrides the table; a short one sets what it has.
  std::ofstream(Boat("lobster.bcfg")) << "lobster\n0,1,0\n0,0,1\n0,0.25,0\n0.5,0.5,0.5\n";
  window->LoadBoatModel(Boat("lobster.obj"));
  EXPECT_EQ(window->FBoatBaseScale, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
  EXPECT_NEAR(window->BoatForm->position().y() * window->BoatCube->scale().y(), 0.25f, 1e-4);
  EXPECT_NEAR(window->DCUnderBoat->position().z() * window->BoatCube->scale().z(), 3.2f, 1e-4);  // from the table
  EXPECT_EQ(Diffuse("mat3"), sg::colourFromWin(0x00205090));  // lobster.col's "$00205090"

  // A 3DS model.
  window->LoadBoatModel(install + "/models/target.3ds");
  EXPECT_TRUE(QString::fromStdString(window->FBoatModelLoaded).endsWith("target.3ds"));
  EXPECT_FALSE(window->BoatForm->parts().empty());

  // A broken file keeps the boat that was there; a missing one falls back to the trawler.
  std::ofstream(install + "/broken.obj") << "v 1 2\nf 9 9 9\n\x01\x02garbage";
  const size_t parts = window->BoatForm->parts().size();
  window->LoadBoatModel(install + "/broken.3ds");  // missing: the trawler
  EXPECT_TRUE(QString::fromStdString(window->FBoatModelLoaded).endsWith("trawler.obj"));
  std::ofstream(install + "/broken.3ds") << "not a model";
  window->LoadBoatModel(install + "/broken.3ds");
  EXPECT_TRUE(QString::fromStdString(window->FBoatModelLoaded).endsWith("trawler.obj"));
  EXPECT_FALSE(window->FBoatLoadError.isEmpty());
  (void)parts;
}

TEST_F(BoatNetTest, ScaleMenuAndAMessageFromTheModelEditor) {
  window->ScaleBoat(0);
  EXPECT_NEAR(window->FBoatScale[0], 0.45f, 1e-6);
  window->ScaleBoat(1);
  window->ScaleBoat(1);
  EXPECT_NEAR(window->FBoatScale[0], 0.2f, 1e-6);
  window->ScaleBoat(2);
  EXPECT_EQ(window->FBoatScale, window->FBoatBaseScale);

  // The editor makes the prawn boat current and tells the chart.
  WriteAllUsersSetting("BoatModelPath", "s", Boat("prawn.obj"));
  const std::string title = AppClass.Title;
  hx::testing::ForkedChild child([&](const hx::testing::ChildLink&) {
    return PostMessageTo("TView3Dfrm", title, 1104, 0, 0) ? 0 : 1;
  });
  ASSERT_TRUE(child.started());
  QElapsedTimer t;
  t.start();
  while (!QString::fromStdString(window->FBoatModelLoaded).endsWith("prawn.obj") && t.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(QString::fromStdString(window->FBoatModelLoaded).endsWith("prawn.obj"));
  EXPECT_EQ(window->FBoatBaseScale, (std::array<float, 3>{0.4f, 0.4f, 0.35f}));
  EXPECT_TRUE(QString::fromStdString(window->FBoatColourFile).endsWith("prawn.col"));

  // Without the editor installed: its message.
  window->actHullbrushExecute();
  ASSERT_FALSE(prompts.messages.empty());
  EXPECT_EQ(prompts.messages.back(), "Missing Keelcraft.");
}

TEST_F(BoatNetTest, NetTypesBuildTheirModelsAndTheNetShowsAndColours) {
  ASSERT_NE(window->Netform, nullptr);
  const float c = float(window->FHeightSource->CellSize);
  struct Case {
    int type;
    bool lower;
  };
  for (const Case& k : {Case{0, true}, Case{1, false}, Case{2, false}}) {
    SCOPED_TRACE(k.type);
    window->FNetSettings.NetType = k.type;
    HalvorixRecord.UseNetModels = 1;
    window->BuildNetModel(k.type, 60, 12);
    EXPECT_FALSE(window->Netform->parts().empty());  // the type's model was read
    EXPECT_EQ(HalvorixRecord.UseNetModels, 0);
    const float f = window->CurrentCamera() == window->SkyCamera ? window->CameraScaleFactor() : 1;
    const TNetRig rig = NetRigFor(k.type, 60, 12, c, f);
    EXPECT_EQ(window->Netform->scale(), rig.Scale);
    EXPECT_EQ(window->PortCable->nodes[0], rig.WireNodes[2]);
    window->ShowNet(false);
    window->ShowNet(true);
    EXPECT_TRUE(window->Netform->visible && window->Port_door->visible && window->StarboardCable->visible);
    EXPECT_EQ(window->PortCableLower->visible, k.lower);
  }
  window->ShowNet(false);
  EXPECT_FALSE(window->Netform->visible || window->Port_door->visible || window->NetCube->visible);

  struct Colour {
    TView3Dfrm::TNetColour c;
    sg::Colour emission, ambient;
  };
  const Colour colours[] = {
      {TView3Dfrm::TNetColour::Red, {1, 0, 0, 1}, {1, 0, 0, 1}},
      {TView3Dfrm::TNetColour::Magenta, {1, 0, 1, 1}, {1, 0, 1, 1}},
      {TView3Dfrm::TNetColour::Normal, {0, 0, 0, 1}, {0.2f, 0.2f, 0.2f, 1}},
  };
  for (const Colour& k : colours) {
    window->SetNetColour(k.c);
    for (sg::LibMaterial* m : window->GLMaterialLibrary2->materials()) {
      EXPECT_EQ(m->material.emission, k.emission);
      EXPECT_EQ(m->material.ambient, k.ambient);
    }
  }
}

TEST_F(BoatNetTest, TheVirtualNetTrailsTheBoatAndIsPublished) {
  window->FNetSettings.NetOption = 0;  // "Virtual Net"
  window->FNetSettings.Sweep = 50;
  window->FNetSettings.Spread = 40;
  window->spnWireOut->setValue(150);
  window->SetNetInUse(true);
  window->UpdateInfoHUD();
  EXPECT_TRUE(window->FNetShown);
  const QVector3D boat = window->BoatCube->position(), net = window->NetCube->position();
  EXPECT_GT(QVector2D(boat.x() - net.x(), boat.z() - net.z()).length(), 1.0f);
  const TNetSnapshot s = PublishedNet().Read();
  EXPECT_NEAR(s.Latitude, kLat, 0.05);
  EXPECT_NEAR(s.Longitude, kLon, 0.05);
  // The doors lie ahead of the mouth, either side; the wires end at them.
  EXPECT_GT(window->Port_door->position().x(), 0);
  EXPECT_LT(window->StarBoard_Door->position().x(), 0);
  EXPECT_EQ(window->PortCable->nodes[1], window->Port_door->position());

  // Recovered: parked 25 units astern and hidden.
  window->SetNetInUse(false);
  window->UpdateInfoHUD();
  EXPECT_FALSE(window->FNetShown);
  EXPECT_NEAR((window->NetCube->position() - window->BoatCube->position()).length(), 25, 1e-3);
}

TEST_F(BoatNetTest, ScreenshotOfTheBoatAndTheNet) {
  window->FNetSettings.NetOption = 0;
  window->spnWireOut->setValue(120);
  window->SetNetInUse(true);
  Show();
  window->UpdateInfoHUD();
  // The follow camera, looking from behind and above the boat at the net.
  window->GLSceneViewer1->camera = window->FishingCamera;
  window->FishingCamera->setPosition(0, 12, 18);
  for (int i = 0; i < 3; ++i) {
    window->GLSceneViewer1->update();
    QApplication::processEvents();
  }
  const std::string path = data + "/shot.jpg";
  std::string error;
  ASSERT_TRUE(window->SaveScreenshot(path, &error)) << error;
  const QImage shot = readJpeg(QString::fromStdString(path));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), window->size() * window->devicePixelRatio());
  if (const char* keep = std::getenv("HX_KEEP_SHOTS")) fs::copy_file(path, std::string(keep) + "/boat_net.jpg", fs::copy_options::overwrite_existing);
  EXPECT_FALSE(window->SaveScreenshot(data + "/no/such/dir/shot.jpg", &error));
  EXPECT_FALSE(error.empty());
}

struct ProbeResult {
  QString text;
  int frames = -1;
};
ProbeResult ProbeMovie(const std::string& path) {
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                      "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of", "default=nw=1",
                      QString::fromStdString(path)});
  p.waitForFinished(60000);
  ProbeResult r;
  r.text = QString::fromUtf8(p.readAllStandardOutput());
  for (const QString& line : r.text.split('\n'))
    if (line.startsWith("nb_read_frames=")) r.frames = line.mid(15).toInt();
  return r;
}
QString DecodeErrors(const std::string& path) {
  QProcess p;
  p.start("ffmpeg", {"-v", "error", "-i", QString::fromStdString(path), "-f", "null", "-"});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardError()) + (p.exitCode() ? " failed" : "");
}

TEST_F(BoatNetTest, MoviesOfTheViewAtEachRateAndOneCutShortByClosing) {
  {
    QProcess check;
    check.start("ffprobe", {"-version"});
    if (!check.waitForFinished(10000) || check.exitCode() != 0) GTEST_SKIP() << "ffprobe missing";
  }
  Show();
  const QSize size = window->GLSceneViewer1->size() * window->GLSceneViewer1->devicePixelRatio();
  for (int fps : {5, 10, 15, 20, 30}) {
    SCOPED_TRACE(fps);
    window->N5FPS1Click(fps);
    ASSERT_TRUE(window->FRecording);
    EXPECT_EQ(window->tmrRecord->isActive(), true);
    for (int i = 0; i < 4; ++i) {
      Pass();
      window->tmrRecordTimer();
    }
    QKeyEvent e(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, "e");
    QApplication::sendEvent(window->GLSceneViewer1, &e);  // "E" ends it
    EXPECT_FALSE(window->FRecording);
    EXPECT_FALSE(window->tmrRecord->isActive());
    const ProbeResult p = ProbeMovie(window->MoviePath());
    EXPECT_TRUE(p.text.contains("codec_name=mjpeg")) << p.text.toStdString();
    EXPECT_TRUE(p.text.contains(QStringLiteral("width=%1\n").arg(size.width()))) << p.text.toStdString();
    EXPECT_TRUE(p.text.contains(QStringLiteral("height=%1\n").arg(size.height())));
    EXPECT_TRUE(p.text.contains(QStringLiteral("r_frame_rate=%1/1").arg(fps))) << p.text.toStdString();
    EXPECT_EQ(p.frames, 4);
    EXPECT_EQ(DecodeErrors(window->MoviePath()), QString());
  }
  // Closed while recording: still a whole movie.
  window->N5FPS1Click(10);
  for (int i = 0; i < 3; ++i) window->tmrRecordTimer();
  window->close();
  EXPECT_FALSE(window->FRecording);
  EXPECT_EQ(ProbeMovie(window->MoviePath()).frames, 3);
  EXPECT_EQ(DecodeErrors(window->MoviePath()), QString());
}

TEST_F(BoatNetTest, AMovieThatCannotBeCreatedIsReportedAndNothingRecords) {
  fs::create_directories(window->MoviePath());  // a folder where the file should go
  window->N5FPS1Click(10);
  EXPECT_FALSE(window->FRecording);
  EXPECT_FALSE(window->tmrRecord->isActive());
  ASSERT_FALSE(prompts.messages.empty());
  EXPECT_NE(prompts.messages.back().find("could not be recorded"), std::string::npos);
}

}  // namespace
