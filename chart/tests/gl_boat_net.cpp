// The boat model, the trawl net and the window's pictures and movies, on a
// real window under a real X display.
#include <QDir>
#include <QLineF>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QVector2D>
#include <QProcess>
#include <QSpinBox>

#include "chart/BoatNetGeometry.h"
#include "chart/tests/ChartWindowFixture.h"
#include "foundation/Format.h"
#include "scene/GLKVXMenu.h"
#include "platform/Messages.h"
#include "platform/gui/Jpeg.h"
#include "platform/testsupport/ForkedChild.h"
#include "scenegraph/Camera.h"
#include "scenegraph/FreeForm.h"
#include "scenegraph/Material.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "controls/IASciEdit.h"
#include "mapedit/NetFrm.h"
#include "mapedit/NetInfo.h"
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

namespace {

namespace fs = std::filesystem;

// Gives each test its own installation folder with the boat and model files, a database, a run
// mode and a first fix, and then a real window. The tests act on that window through its members,
// and through the writer where a test needs sensor values. They call Pass or
// BoatNet->UpdateInfoHUD by hand and then read the scene objects, so they wait on no timer for a
// result.
class BoatNetTest : public ChartWindowTest {
 protected:
  // SetUp asks this after construction, so an override in a derived fixture takes effect. That
  // lets another fixture run the same set-up, and the same checks, in the other run mode.
  virtual bool Inshore() const { return false; }
  void SetUp() override {
    ChartWindowTest::SetUp();
    // A fatal assertion in the base SetUp leaves that function alone, not this one. Without this
    // test the lines below would go on with a half-made fixture.
    if (HasFatalFailure()) return;
    fs::create_directories(install + "/boats");
    // The tests add and break files beside these, such as PRAWN.OBJ and lobster.bcfg, so they work
    // on copies and leave the source tree as it was. The boats folder already exists at this
    // point, so the contents are copied into it; for the models the copy makes the folder.
    fs::copy(std::string(HX_SOURCE_DIR) + "/data/boats", install + "/boats", fs::copy_options::recursive);
    fs::copy(std::string(HX_SOURCE_DIR) + "/data/models", install + "/models", fs::copy_options::recursive);
    RunMode(Inshore());
    Database();
    Fix(kLat, kLon, 30);
    // The window picks its boat model while it is being created, so the files, run mode, database
    // and first fix have to be in place before this call.
    Create();
    ASSERT_TRUE(window->GLCadencer1->isEnabled());
  }
  // Looks the material up afresh on each call, so the answer belongs to the boat loaded last. The
  // name must be one the current model defines, because the result of the search is used directly.
  sg::Colour Diffuse(const char* mat) { return window->BoatNet->BoatMaterials()->find(mat)->material.diffuse; }
  // Tests both read models here and write new files here, which the loader then finds next to the
  // installed ones.
  std::string Boat(const char* name) { return install + "/boats/fishingboats/" + name; }
  // Lets the window draw a few frames.
  void Show() {
    window->resize(1000, 700);
    window->ShowClose->FormShow();
    // A survey of a sloping seabed fills the raster around the boat.
    for (int i = 1; i <= 20; ++i) {
      // The track runs north two cells at a time while the depth grows by one: the first fix is 2
      // cells north at 21, the last 40 cells north at 40. A test that calls Show therefore goes on
      // with the boat 40 cells from where SetUp put it.
      Fix(North(kLat, i * 2), kLon, 20 + i);
      Pass();
      QApplication::processEvents();
    }
    // Qt merges update requests that are still waiting, so five in a row would give one repaint.
    // Handling the events after each request lets each one be drawn.
    for (int i = 0; i < 5; ++i) {
      window->GLSceneViewer1->update();
      QApplication::processEvents();
    }
  }
};

// Loads one model after another into the same window, so each block starts from the boat the block
// before it left. The last part, on missing and broken files, depends on that order.
TEST_F(BoatNetTest, TheBoatLoadsWithItsColoursAndPlacement) {
  // At creation: the stored path is missing, so the installed trawler.
  ASSERT_NE(window->BoatNet->BoatFreeForm(), nullptr);
  // The installation folder differs from run to run, so the end of the path is what gets compared.
  EXPECT_TRUE(QString::fromStdString(window->BoatNet->BoatModelLoaded()).endsWith("trawler.obj"));
  EXPECT_FALSE(window->BoatNet->BoatFreeForm()->parts().empty());
  // Windows colours hold blue, green and red from the high byte down, so 0x80 in the lowest byte
  // is a half-bright red.
  EXPECT_EQ(Diffuse("mat1"), sg::colourFromWin(0x000080));  // clMaroon from trawler.col
  EXPECT_EQ(window->BoatNet->BoatMaterials()->find("mat1")->material.emission, sg::colourFromWin(0x000020));
  // The point's position is stored in the boat cube's own units. Multiplying by the cube's scale
  // gives the offset in the scene, which does not change when the boat is drawn larger or smaller.
  EXPECT_NEAR(window->DCUnderBoat->position().z() * window->BoatCube->scale().z(), 3.8f, 1e-4);

  // By name, in capitals: the prawn placement; colours from prawn.col.
  fs::copy(Boat("prawn.obj"), Boat("PRAWN.OBJ"));
  // Linux file names are case-sensitive, so the capital-letter model has to exist under that very
  // name; the line above made it. No colour file is made in capitals, which is what the check on
  // BoatColourFile below relies on.
  fs::copy(Boat("prawn.mtl"), Boat("prawn2.mtl"));
  window->BoatNet->LoadBoatModel(Boat("PRAWN.OBJ"));
  EXPECT_TRUE(QString::fromStdString(window->BoatNet->BoatModelLoaded()).endsWith("PRAWN.OBJ"));
  EXPECT_EQ(window->BoatNet->BoatBaseScale(), (std::array<float, 3>{0.4f, 0.4f, 0.35f}));
  EXPECT_NEAR(window->DCFromBoat->position().z() * window->BoatCube->scale().z(), -3.8f, 1e-4);
  // File names compare without case, as on the boat's own computer: prawn.col serves.
  EXPECT_FALSE(window->BoatNet->BoatColourFile().empty());
  EXPECT_EQ(Diffuse("mat2"), sg::colourFromWin(0x000080));

  // Its own placement file overrides the table; a short one sets what it has.
  std::ofstream(Boat("lobster.bcfg")) << "lobster\n0,1,0\n0,0,1\n0,0.25,0\n0.5,0.5,0.5\n";
  // The temporary stream closes at the end of its statement, so the placement file is complete
  // before the model is loaded. Its fourth line is the scale, 0.5 on each axis, and its third the
  // position, with 0.25 for y. It has no line for the point under the boat, so that keeps the
  // table's 3.2.
  window->BoatNet->LoadBoatModel(Boat("lobster.obj"));
  EXPECT_EQ(window->BoatNet->BoatBaseScale(), (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
  EXPECT_NEAR(window->BoatNet->BoatFreeForm()->position().y() * window->BoatCube->scale().y(), 0.25f, 1e-4);
  EXPECT_NEAR(window->DCUnderBoat->position().z() * window->BoatCube->scale().z(), 3.2f, 1e-4);  // from the table
  // Read from the low byte up, this is red 0x90, green 0x50 and blue 0x20.
  EXPECT_EQ(Diffuse("mat3"), sg::colourFromWin(0x00205090));  // lobster.col's "$00205090"

  // A 3DS model.
  window->BoatNet->LoadBoatModel(install + "/models/target.3ds");
  EXPECT_TRUE(QString::fromStdString(window->BoatNet->BoatModelLoaded()).endsWith("target.3ds"));
  EXPECT_FALSE(window->BoatNet->BoatFreeForm()->parts().empty());

  // A broken file keeps the boat that was there; a missing one falls back to the trawler.
  std::ofstream(install + "/broken.obj") << "v 1 2\nf 9 9 9\n\x01\x02garbage";
  const size_t parts = window->BoatNet->BoatFreeForm()->parts().size();
  // The 3DS file does not exist yet. The fallback also makes the trawler the current boat, which
  // the next load must leave in place.
  window->BoatNet->LoadBoatModel(install + "/broken.3ds");  // missing: the trawler
  EXPECT_TRUE(QString::fromStdString(window->BoatNet->BoatModelLoaded()).endsWith("trawler.obj"));
  std::ofstream(install + "/broken.3ds") << "not a model";
  // The same path now exists but cannot be read as a model. The trawler stays, and BoatLoadError
  // is what shows that a load was tried and failed.
  window->BoatNet->LoadBoatModel(install + "/broken.3ds");
  EXPECT_TRUE(QString::fromStdString(window->BoatNet->BoatModelLoaded()).endsWith("trawler.obj"));
  EXPECT_FALSE(window->BoatNet->BoatLoadError().isEmpty());
  (void)parts;
}

// Covers the scale commands first, while the trawler is still loaded, and then the change of boat
// asked for by another process.
TEST_F(BoatNetTest, ScaleMenuAndAMessageFromTheModelEditor) {
  window->BoatNet->ScaleBoat(0);
  EXPECT_NEAR(window->FBoatScale[0], 0.45f, 1e-6);
  window->BoatNet->ScaleBoat(1);
  window->BoatNet->ScaleBoat(1);
  EXPECT_NEAR(window->FBoatScale[0], 0.2f, 1e-6);
  // Command 2 goes back to the loaded model's own base scale, whatever the earlier commands left
  // in FBoatScale.
  window->BoatNet->ScaleBoat(2);
  EXPECT_EQ(window->FBoatScale, window->BoatNet->BoatBaseScale());

  // The editor makes the prawn boat current and tells the chart.
  WriteAllUsersSetting("BoatModelPath", "s", Boat("prawn.obj"));
  // The message carries two zeros and no path, so the setting must be written before it is sent;
  // the window reads the new model from there. The title is copied before the fork, so the child
  // has it in its own memory.
  const std::string title = AppClass.Title;
  // Posting from a forked process makes the message cross a process boundary, as it does when a
  // separate editor sends it. The child returns 0 when the message could be posted.
  hx::testing::ForkedChild child([&](const hx::testing::ChildLink&) {
    return PostMessageTo("TView3Dfrm", title, 1104, 0, 0) ? 0 : 1;
  });
  ASSERT_TRUE(child.started());
  QElapsedTimer t;
  t.start();
  // The model changes when this process handles the message, so the loop has to keep the events
  // moving. After ten seconds it gives up, and the checks below then report the failure.
  while (!QString::fromStdString(window->BoatNet->BoatModelLoaded()).endsWith("prawn.obj") && t.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(QString::fromStdString(window->BoatNet->BoatModelLoaded()).endsWith("prawn.obj"));
  EXPECT_EQ(window->BoatNet->BoatBaseScale(), (std::array<float, 3>{0.4f, 0.4f, 0.35f}));
  EXPECT_TRUE(QString::fromStdString(window->BoatNet->BoatColourFile()).endsWith("prawn.col"));

  // Without the editor installed: its message.
  window->BoatNet->actHullbrushExecute();
  // Calling back() on an empty list is undefined, so this check has to end the test before the
  // next line is reached.
  ASSERT_FALSE(prompts.messages.empty());
  EXPECT_EQ(prompts.messages.back(), "Missing Keelcraft.");
}

TEST_F(BoatNetTest, NetTypesBuildTheirModelsAndTheNetShowsAndColours) {
  ASSERT_NE(window->BoatNet->NetFreeForm(), nullptr);
  const float c = float(window->FHeightSource->CellSize);
  struct Case {
    int type;
    bool lower;
  };
  // Three net types, each with whether its lower port wire should be seen. Of these, type 0 has
  // one and types 1 and 2 do not.
  for (const Case& k : {Case{0, true}, Case{1, false}, Case{2, false}}) {
    SCOPED_TRACE(k.type);
    window->FNetSettings.NetType = k.type;
    // BuildNetModel sets this flag back to 0, as checked below, so it has to be raised again for
    // each type.
    HalvorixRecord.UseNetModels = 1;
    window->BoatNet->BuildNetModel(k.type, 60, 12);
    EXPECT_FALSE(window->BoatNet->NetFreeForm()->parts().empty());  // the type's model was read
    EXPECT_EQ(HalvorixRecord.UseNetModels, 0);
    // Seen from the sky camera the net is built larger by the camera's scale factor; from another
    // camera the factor is 1. The expected rig must be worked out with the same factor, or its
    // scale and wire nodes would not match.
    const float f = window->Ctx.CurrentCamera() == window->SkyCamera ? window->BoatNet->CameraScaleFactor() : 1;
    const TNetRig rig = NetRigFor(k.type, 60, 12, c, f);
    EXPECT_EQ(window->BoatNet->NetFreeForm()->scale(), rig.Scale);
    EXPECT_EQ(window->BoatNet->PortWire()->nodes[0], rig.WireNodes[2]);
    // Hiding the net first makes sure that what is visible afterwards comes from ShowNet(true) and
    // was not left over from building the model.
    window->BoatNet->ShowNet(false);
    window->BoatNet->ShowNet(true);
    EXPECT_TRUE(window->BoatNet->NetFreeForm()->visible && window->BoatNet->PortDoor()->visible &&
                window->BoatNet->StarboardWire()->visible);
    EXPECT_EQ(window->BoatNet->PortWireLower()->visible, k.lower);
  }
  window->BoatNet->ShowNet(false);
  EXPECT_FALSE(window->BoatNet->NetFreeForm()->visible || window->BoatNet->PortDoor()->visible ||
               window->BoatNet->StarboardWire()->visible);

  // Red and magenta put the same colour into emission and ambient, so the net glows whatever the
  // light. Normal has no emission and a dim grey ambient of 0.2.
  struct Colour {
    TBoatNetArea::TNetColour c;
    sg::Colour emission, ambient;
  };
  const Colour colours[] = {
      {TBoatNetArea::TNetColour::Red, {1, 0, 0, 1}, {1, 0, 0, 1}},
      {TBoatNetArea::TNetColour::Magenta, {1, 0, 1, 1}, {1, 0, 1, 1}},
      {TBoatNetArea::TNetColour::Normal, {0, 0, 0, 1}, {0.2f, 0.2f, 0.2f, 1}},
  };
  for (const Colour& k : colours) {
    window->BoatNet->SetNetColour(k.c);
    // Goes through the whole material library, because a part left in its old colour would make
    // the state of the net hard to read.
    for (sg::LibMaterial* m : window->BoatNet->NetMaterials()->materials()) {
      EXPECT_EQ(m->material.emission, k.emission);
      EXPECT_EQ(m->material.ambient, k.ambient);
    }
  }
}

// Takes a net worked out from the settings alone, with no sensor, from deployment to recovery.
// UpdateInfoHUD is the step that moves the net, so it is called after each change of SetNetInUse.
TEST_F(BoatNetTest, TheVirtualNetTrailsTheBoatAndIsPublished) {
  window->FNetSettings.NetOption = 0;  // "Virtual Net"
  window->FNetSettings.Sweep = 50;
  window->FNetSettings.Spread = 40;
  window->spnWireOut->setValue(150);
  window->SetNetInUse(true);
  window->BoatNet->UpdateInfoHUD();
  EXPECT_TRUE(window->BoatNet->NetShown());
  const QVector3D boat = window->BoatCube->position(), net = window->NetCube->position();
  // The distance is taken in x and z, the horizontal plane. The y axis is height, and the net's
  // depth must not count as distance from the boat.
  EXPECT_GT(QVector2D(boat.x() - net.x(), boat.z() - net.z()).length(), 1.0f);
  const TNetSnapshot s = PublishedNet().Read();
  // A tolerance of 0.05 degrees of latitude is about 5.5 km. It shows that a position near the
  // boat was published, not exactly where the net lies.
  EXPECT_NEAR(s.Latitude, kLat, 0.05);
  EXPECT_NEAR(s.Longitude, kLon, 0.05);
  // The doors lie ahead of the mouth, either side; the wires end at them.
  EXPECT_GT(window->BoatNet->PortDoor()->position().x(), 0);
  // Scene x grows towards the west, against the cell columns, so with the bow to the north port is
  // positive and starboard negative.
  EXPECT_LT(window->BoatNet->StarboardDoor()->position().x(), 0);
  // Node 1 is the door end of the wire and has to equal the door's own position, or the wire would
  // hang loose beside it.
  EXPECT_EQ(window->BoatNet->PortWire()->nodes[1], window->BoatNet->PortDoor()->position());

  // Recovered: parked 25 units astern and hidden.
  window->SetNetInUse(false);
  window->BoatNet->UpdateInfoHUD();
  EXPECT_FALSE(window->BoatNet->NetShown());
  EXPECT_NEAR((window->NetCube->position() - window->BoatCube->position()).length(), 25, 1e-3);
}

// Draws the whole scene with a midwater trawl out, then saves and reads back a picture. The checks
// on camera, depth and visibility come first, so that a wrong picture can be traced to its cause.
TEST_F(BoatNetTest, ScreenshotOfTheBoatAndTheNet) {
  window->FNetSettings.NetOption = 0;
  window->FNetSettings.Sweep = 100;
  window->FNetSettings.Spread = 80;
  window->FNetSettings.Opening = 8;
  window->FNetSettings.NetType = kMidwaterTrawl;
  window->FNetSettings.DisplayNetDepth = true;
  window->BoatNet->BuildNetModel(kMidwaterTrawl, 120, 8);
  window->spnWireOut->setValue(400);
  window->SetNetInUse(true);
  Show();
  // The follow camera as the program places it: astern, backing away as the
  // net falls back, so that the net and its wires lie between it and the boat.
  window->Cameras->SelectCamera(1);
  // The camera is moved during the passes, so a few are run after it is chosen and before its
  // place is checked.
  for (int i = 0; i < 3; ++i) Pass();
  EXPECT_TRUE(window->BoatNet->NetDepthLabel()->visible);
  EXPECT_LT(window->NetCube->position().y(), 0);  // in the water
  // North is positive z in the scene. A smaller z than the net's therefore puts the camera astern
  // of it, with the net between camera and boat.
  EXPECT_LT(window->FishingCamera->absolutePosition().z(), window->NetCube->absolutePosition().z());
  for (int i = 0; i < 3; ++i) {
    window->GLSceneViewer1->update();
    QApplication::processEvents();
  }
  // Every object up to the root draws: a hidden parent hides the net.
  for (const sg::SceneObject* o : {static_cast<const sg::SceneObject*>(window->BoatNet->NetFreeForm()),
                                   static_cast<const sg::SceneObject*>(window->BoatNet->StarboardWire())})
    for (; o; o = o->parent()) EXPECT_TRUE(o->visible) << o->name.toStdString();
  const std::string path = data + "/shot.jpg";
  std::string error;
  ASSERT_TRUE(window->Capture->SaveScreenshot(path, &error)) << error;
  const QImage shot = readJpeg(QString::fromStdString(path));
  ASSERT_FALSE(shot.isNull());
  // The picture covers the whole window, not just the 3D view, and is measured in device pixels.
  // With a pixel ratio of 2, a window 1000 by 700 gives 2000 by 1400.
  EXPECT_EQ(shot.size(), window->size() * window->devicePixelRatio());
  // Set HX_KEEP_SHOTS to an existing folder to keep the picture for looking at. A copy from an
  // earlier run is replaced.
  if (const char* keep = std::getenv("HX_KEEP_SHOTS")) fs::copy_file(path, std::string(keep) + "/boat_net.jpg", fs::copy_options::overwrite_existing);
  // A folder that does not exist must give false and a text for the user, not an exception.
  EXPECT_FALSE(window->Capture->SaveScreenshot(data + "/no/such/dir/shot.jpg", &error));
  EXPECT_FALSE(error.empty());
}

// Holds ffprobe's answer as plain text, together with the frame count picked out of it. The count
// stays at -1 when no such line came, so a probe that failed cannot pass for a movie with no
// frames.
struct ProbeResult {
  QString text;
  int frames = -1;
};
// Asks ffprobe about the first video stream. With -count_frames it reads through the stream and
// counts what it finds, so the number does not rest on what the file's header claims. The output
// is one key=value pair to a line, which the tests search as text.
ProbeResult ProbeMovie(const std::string& path) {
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                      "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of", "default=nw=1",
                      QString::fromStdString(path)});
  p.waitForFinished(60000);
  ProbeResult r;
  r.text = QString::fromUtf8(p.readAllStandardOutput());
  // The prefix "nb_read_frames=" is 15 characters long, so "nb_read_frames=4" gives 4.
  for (const QString& line : r.text.split('\n'))
    if (line.startsWith("nb_read_frames=")) r.frames = line.mid(15).toInt();
  return r;
}
// Has ffmpeg decode the whole movie and throw the pictures away, printing errors alone. An empty
// result means it neither complained nor returned an error code; a non-zero code adds " failed",
// so a silent failure shows as well.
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
    // GTEST_SKIP leaves the test here, so a machine without ffprobe reports a skip and not a row
    // of failures.
    if (!check.waitForFinished(10000) || check.exitCode() != 0) GTEST_SKIP() << "ffprobe missing";
  }
  Show();
  // The record timer's ticks on time: one picture for each frame.
  double clock = 0;
  // Recording reads the time from this variable, so the test moves it by exact frame steps and the
  // number of frames does not depend on how fast the machine is.
  window->Ctx.Clock.Seconds = [&clock] { return clock; };
  // A movie shows the 3D view alone, so its size comes from the viewer and not from the window as
  // in the screenshot. It too is counted in device pixels.
  const QSize size = window->GLSceneViewer1->size() * window->GLSceneViewer1->devicePixelRatio();
  for (int fps : {5, 10, 15, 20, 30}) {
    SCOPED_TRACE(fps);
    window->Capture->N5FPS1Click(fps);
    ASSERT_TRUE(window->Capture->Recording());
    EXPECT_EQ(window->Capture->RecordTimer()->isActive(), true);
    // The clock stands still for the first tick, so four ticks cover three frame steps. At 5
    // frames a second they fall at 0, 0.2, 0.4 and 0.6 seconds after the start, one picture for
    // each.
    for (int i = 0; i < 4; ++i) {
      Pass();
      if (i > 0) clock += 1.0 / fps;
      window->Capture->tmrRecordTimer();
    }
    QKeyEvent e(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, "e");
    // sendEvent delivers the key before it returns, so the recording has already ended when the
    // next line looks.
    QApplication::sendEvent(window->GLSceneViewer1, &e);  // "E" ends it
    EXPECT_FALSE(window->Capture->Recording());
    EXPECT_FALSE(window->Capture->RecordTimer()->isActive());
    const ProbeResult p = ProbeMovie(window->Capture->MoviePath());
    EXPECT_TRUE(p.text.contains("codec_name=mjpeg")) << p.text.toStdString();
    // The line end is part of the search, so that a width of 100 is not found inside 1000.
    EXPECT_TRUE(p.text.contains(QStringLiteral("width=%1\n").arg(size.width()))) << p.text.toStdString();
    EXPECT_TRUE(p.text.contains(QStringLiteral("height=%1\n").arg(size.height())));
    EXPECT_TRUE(p.text.contains(QStringLiteral("r_frame_rate=%1/1").arg(fps))) << p.text.toStdString();
    EXPECT_EQ(p.frames, 4);
    EXPECT_EQ(DecodeErrors(window->Capture->MoviePath()), QString());
  }
  // Closed while recording: still a whole movie.
  window->Capture->N5FPS1Click(10);
  // Three ticks, at 0, 0.1 and 0.2 seconds after the start, make the three frames expected after
  // closing.
  for (int i = 0; i < 3; ++i) {
    if (i > 0) clock += 0.1;
    window->Capture->tmrRecordTimer();
  }
  // No stop command is given here: closing the window has to finish the file by itself. The checks
  // below then count and decode it like the others.
  window->close();
  EXPECT_FALSE(window->Capture->Recording());
  EXPECT_EQ(ProbeMovie(window->Capture->MoviePath()).frames, 3);
  EXPECT_EQ(DecodeErrors(window->Capture->MoviePath()), QString());
}

TEST_F(BoatNetTest, AMovieThatCannotBeCreatedIsReportedAndNothingRecords) {
  // Opening a folder for writing fails for root too, so the test works whatever user runs it.
  // Taking away permissions would not give that.
  fs::create_directories(window->Capture->MoviePath());  // a folder where the file should go
  window->Capture->N5FPS1Click(10);
  EXPECT_FALSE(window->Capture->Recording());
  EXPECT_FALSE(window->Capture->RecordTimer()->isActive());
  ASSERT_FALSE(prompts.messages.empty());
  EXPECT_NE(prompts.messages.back().find("could not be recorded"), std::string::npos);
}

// ---- the net dialog, the sensors and the read-outs ---------------------------

QAction* MenuItem(TView3Dfrm& w, const QString& caption) {
  // Searches the menus on the bar and one level of submenus, and returns the first item whose text
  // equals the caption exactly. Items deeper down are not found, and the titles on the bar itself
  // are not compared. The result is null when nothing matches.
  for (QAction* top : w.Ctx.Menus->Bar()->actions()) {
    if (!top->menu()) continue;
    for (QAction* a : top->menu()->actions()) {
      if (a->text() == caption) return a;
      if (a->menu())
        for (QAction* b : a->menu()->actions())
          if (b->text() == caption) return b;
    }
  }
  return nullptr;
}

TEST_F(BoatNetTest, TheNetDialogDeploysTheVirtualNetAndTheWireBoxDrivesIt) {
  // "Apply net" on the menu makes the dialog.
  QAction* apply = MenuItem(*window, "Apply net");
  ASSERT_NE(apply, nullptr);
  apply->trigger();
  // The dialog is made by the menu item, so the pointer may be followed only after the click and
  // this check.
  ASSERT_NE(window->NetFrm, nullptr);
  TNetFrm& d = *window->NetFrm;
  EXPECT_TRUE(d.isVisible());
  d.cbxNetOpt->setCurrentIndex(0);  // "Virtual Net"
  d.cbxNettype->setCurrentIndex(0);
  d.WireEdit->SetSciIntegerValue(150);
  d.SweepEdit->SetSciIntegerValue(50);
  d.NetLength->SetSciIntegerValue(60);
  d.edtOpening->SetSciIntegerValue(12);
  d.edtSpread->SetSciIntegerValue(40);
  d.DisplayDepthBox->setChecked(true);
  // Applying takes the values from the dialog into FNetSettings and the wire box and puts the net
  // out. The fields therefore have to be filled in first.
  d.applyBtnClick();

  EXPECT_TRUE(window->FNetInUse);
  // The list counts from 0 and NetOption from 1: the first entry reads back as 1, just as entry 7
  // reads back as 8 in the Notus test.
  EXPECT_EQ(window->NetOption(), 1);
  EXPECT_EQ(window->FNetSettings.Sweep, 50);
  EXPECT_EQ(window->FNetSettings.Opening, 12);
  EXPECT_EQ(window->FNetSettings.Spread, 40);
  EXPECT_EQ(window->FNetSettings.NetLength, 60);
  EXPECT_EQ(window->spnWireOut->value(), 150);
  EXPECT_FALSE(window->spnWireOut->isHidden());
  EXPECT_FALSE(window->BoatNet->WireOutLabel()->isHidden());
  window->BoatNet->UpdateInfoHUD();
  EXPECT_TRUE(window->BoatNet->NetShown());
  EXPECT_TRUE(window->BoatNet->NetDepthLabel()->visible);
  EXPECT_FALSE(window->BoatNet->NetDepthLabel()->text.isEmpty());
  EXPECT_FALSE(window->FInfoRows["Net Spread"].Text.empty());
  EXPECT_EQ(window->FInfoRows["Net Spread"].Text, "40.0m");

  // The box drives the dialog's wire; the window's step keys are left to it.
  window->spnWireOut->setReadOnly(false);
  window->spnWireOut->setValue(300);
  // The value set in the window's box has to reach the open dialog, so that the two do not show
  // different wire lengths.
  EXPECT_EQ(d.WireEdit->GetSciIntegerValue(), 300);
  EXPECT_FALSE(window->BoatNet->spnWireOutKeyPress("+"));
  EXPECT_TRUE(window->BoatNet->spnWireOutKeyPress("5"));
  EXPECT_TRUE(window->tmrSaveWireLenght->isActive());

  // The net is taken in: its wire controls go and the net is parked hidden.
  d.CancelBtnClick();
  EXPECT_FALSE(window->FNetInUse);
  EXPECT_TRUE(window->BoatNet->WireOutLabel()->isHidden());
  // Cancelling hides the wire label at once. The net and its depth label in the scene are checked
  // after this update, which parks and hides them.
  window->BoatNet->UpdateInfoHUD();
  EXPECT_FALSE(window->BoatNet->NetShown());
  EXPECT_FALSE(window->BoatNet->NetDepthLabel()->visible);

  // Not at the finest map resolution.
  HalvorixRecord.MapResolution = 5;
  // The resolution set above makes the button refuse, and the user has to be told why.
  window->BoatNet->btnNetOutClick();
  ASSERT_FALSE(prompts.messages.empty());
  EXPECT_EQ(prompts.messages.back(), "Net display not available at max resolution");
}

// A sensor that reports the net's position (ITI, head-line sensor), Follow Boat on.
TEST_F(BoatNetTest, AReportedNetPositionPlacesAndColoursTheNet) {
  // From here on the net's place comes from the reported position. The settings below still give
  // the shape of the gear.
  window->SetNetOption(4);
  window->SetNetSensor(1);
  window->FNetSettings.Sweep = 50;
  window->FNetSettings.Spread = 40;
  window->FNetSettings.Opening = 10;
  window->SetNetInUse(true);
  const float cell = float(window->FHeightSource->CellSize);
  const QVector3D boat = window->BoatCube->position();
  struct Case {
    const char* what;
    double cellsSouth;  // of the boat
    // Two bits matter in the cases below: bit 5 says there is no depth reading, bit 4 that the
    // position is stale.
    uint16_t status2;
    bool follow;
    TBoatNetArea::TNetColour colour;
    bool shown;
    bool parked;  // 25 units astern
    const char* depthRow;
  };
  // The order of the cases counts. The one beyond range expects the net at its last distance,
  // which the nearer cases before it have set.
  const Case cases[] = {
      {"near", 40, 0, true, TBoatNetArea::TNetColour::Normal, true, false, "25.0 m"},
      {"no depth", 40, 1 << 5, true, TBoatNetArea::TNetColour::Blue, true, false, "No reading"},
      {"beyond range", 2000, 0, true, TBoatNetArea::TNetColour::Magenta, true, false, "25.0 m"},
      {"stale", 40, 1 << 4, true, TBoatNetArea::TNetColour::Red, true, true, ""},
      {"not following", 40, 0, false, TBoatNetArea::TNetColour::Normal, false, true, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Clears the colour left by the case before, so that the one checked below was set by this
    // update.
    window->BoatNet->SetNetColour(TBoatNetArea::TNetColour::Normal);
    {
      // Sets the box without running what is connected to it, so the case tests the update alone.
      // The braces end the blocking before the update.
      const QSignalBlocker quiet(window->chkFollow);
      window->chkFollow->setChecked(k.follow);
    }
    // North counts cells northwards, so the minus sign puts the net south of the boat, which is
    // astern as it heads north.
    writer.SetNetPosition(North(kLat, -k.cellsSouth), kLon);
    writer.SetFloatChannel(chNetDepth, 25);
    writer.SetFloatChannel(chNetSpread, 44);
    writer.SetStatusWord2(k.status2);
    window->BoatNet->UpdateInfoHUD();
    EXPECT_EQ(window->BoatNet->NetColour(), k.colour);
    EXPECT_EQ(window->BoatNet->NetShown(), k.shown);
    const QVector3D net = window->NetCube->position();
    const float astern = QVector2D(boat.x() - net.x(), boat.z() - net.z()).length();
    // There are three outcomes: parked 25 units astern, placed where the sensor said, or held at
    // the last distance. One scene unit is one cell, so a report 40 cells south must give about 40
    // here.
    if (k.parked) {
      EXPECT_NEAR(astern, 25, 0.01);
    } else if (k.cellsSouth < 100) {
      EXPECT_NEAR(astern, k.cellsSouth, 1.5);  // where the sensor said
      EXPECT_NEAR(net.x(), boat.x(), 1.5);
      EXPECT_LT(net.z(), boat.z());
    } else {
      // A report 2000 cells away is not followed. The net keeps the distance it had, and the
      // magenta colour shows that the report was out of range.
      EXPECT_NEAR(astern, window->BoatNet->NetDistance(), 0.01);  // at its last distance
    }
    EXPECT_EQ(window->FInfoRows["Net Depth"].Text, k.depthRow);
    // The sensor's 44 must win over the 40 in the settings. A parked net has no reading to show,
    // so the row is checked only for a net that is out.
    if (k.shown && !k.parked) EXPECT_EQ(window->FInfoRows["Net Spread"].Text, "44.0m");
  }
  (void)cell;
}

// "Show ITI Sphere" marks where the reported position puts the net's mouth
// when read as a cod-end sensor: the net's length ahead along the heading,
// at the net's depth.
class ITISphereTest : public BoatNetTest {
 protected:
  // The body shared by the deep-sea and inshore tests, whose fixtures differ in the run mode
  // alone. For two headings it ticks the menu item, compares the sphere with a position worked out
  // here by hand, and unticks it again.
  void Check() {
    QAction* item = MenuItem(*window, "Show ITI Sphere");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isCheckable());
    window->SetNetOption(4);
    window->SetNetSensor(1);
    window->FNetSettings.NetLength = 90;
    window->FNetSettings.Opening = 10;
    window->FNetSettings.Sweep = 50;
    window->FNetSettings.Spread = 40;
    window->SetNetInUse(true);
    const float c = float(window->FHeightSource->CellSize);
    const float s = 10;
    const double netLat = North(kLat, -40);
    // Lengths on this map stretch by one over the cosine of the latitude, so metres are divided by
    // k before they become cells. At 60 degrees k is 0.5, and 90 m would cover as many cells as
    // 180 m at the equator.
    const double k = std::cos(netLat * M_PI / 180);
    // Ahead is north or east, as the last fix heads.
    {
      const QSignalBlocker quiet(window->chkFollow);
      window->chkFollow->setChecked(true);
    }
    // Heading 0 moves the sphere along z alone and heading 90 along x alone, so a wrong sign or
    // swapped axes fails in one of the two.
    for (const double heading : {0.0, 90.0}) {
      SCOPED_TRACE(heading);
      item->setChecked(true);
      writer.SetFloatChannel(chHeading, heading);
      // The heading is written before the fix, because the direction ahead is taken from the
      // heading at the last fix.
      Fix(kLat, kLon, 30);
      writer.SetNetPosition(netLat, kLon);
      writer.SetFloatChannel(chNetDepth, 25);
      writer.SetStatusWord2(0);
      Pass();
      window->BoatNet->UpdateInfoHUD();
      ASSERT_TRUE(window->BoatNet->CodEndSphere()->visible);
      EXPECT_EQ(window->FNetSettings.SensorPosition, 8);
      // The sensor read as at the mouth puts the net where it was reported.
      float nx = 0, ny = 0;
      window->FHeightSource->LatLongToCell(netLat, kLon, nx, ny);
      const QVector3D sphere = window->BoatNet->CodEndSphere()->position();
      const double ahead = 90 / k / c;
      const double h = heading * M_PI / 180;
      // Scene x is the cell column with its sign changed. Heading east therefore lowers x by the
      // whole length, while heading north leaves it at -nx.
      EXPECT_NEAR(sphere.x(), -nx - ahead * std::sin(h), 0.05);
      EXPECT_NEAR(sphere.z(), ny + ahead * std::cos(h), 0.05);
      // Depths go in as negative heights, so 25 m down is -25. The 10 m opening comes in twice,
      // once as plain cells and once through DepthToSceneHeight, so the expected height follows
      // the depth scale of either run mode.
      EXPECT_NEAR(sphere.y(),
                  window->DepthToSceneHeight(-25) + s / c - window->DepthToSceneHeight(s), 1e-3);
      // Unticked, the sphere goes.
      item->setChecked(false);
      window->BoatNet->UpdateInfoHUD();
      EXPECT_FALSE(window->BoatNet->CodEndSphere()->visible);
    }
  }
};

// Changes the run mode that SetUp uses before the window exists, and takes over everything else,
// so both modes go through the same checks.
class InshoreITISphereTest : public ITISphereTest {
 protected:
  bool Inshore() const override { return true; }
};

TEST_F(ITISphereTest, TheSphereMarksTheCodEndReadingDeepsea) { Check(); }
// Inshore depths carry a depth factor of 10: the sphere still sits at the
// net's depth, not ten times deeper.
TEST_F(InshoreITISphereTest, TheSphereMarksTheCodEndReadingInshore) { Check(); }

// A Notus net system reports the wire out and the catch sensors; the
// information panel's "Catch Sensors" row shows them by net type.
TEST_F(BoatNetTest, NotusWireOutAndCatchSensorRows) {
  MenuItem(*window, "Apply net")->trigger();
  ASSERT_NE(window->NetFrm, nullptr);
  TNetFrm& d = *window->NetFrm;
  d.cbxNetOpt->setCurrentIndex(7);  // "Notus"
  d.WireEdit->SetSciIntegerValue(150);
  d.SweepEdit->SetSciIntegerValue(50);
  d.NetLength->SetSciIntegerValue(60);
  d.edtOpening->SetSciIntegerValue(12);
  d.edtSpread->SetSciIntegerValue(40);
  // The row has to be switched on for the panel to draw it, which is checked at the end of each
  // case.
  window->FInfoRows["Catch Sensors"].Shown = true;
  struct Case {
    const char* what;
    int netType;
    // Ship record: wire singles at 424, 428, 432, 436, 440; catch ints at
    // 448, 452 (single nets) and 480, 484 (twin rig).
    float wire19, wire20, wire21, wire22, wire23;
    int ch24, ch25, ch32, ch36;
    const char* row;
    int wireOut;
  };
  // With a single net, channel 19 gives the wire if it is not zero: 402.4 shows as 402. When it is
  // zero, channel 23 is taken, giving 388, although channels 20 to 22 also hold values. The twin
  // rig takes channel 21, where 433.5 becomes 434. A wireOut of 0 means that no reading is
  // expected and the box keeps its value.
  const Case cases[] = {
      {"first sensor full", 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, "Snr1:On Snr2:Off", 0},
      {"second sensor full", 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, "Snr1:Off Snr2:On", 0},
      {"both full", 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, "Snr1:On Snr2:On", 0},
      {"only 1 means on", 0, 0, 0, 0, 0, 0, 2, -1, 1, 1, "Snr1:Off Snr2:Off", 0},
      {"wire from the first reading sensor", 0, 0, 411.6f, 999, 377, 388, 0, 0, 0, 0, "Snr1:Off Snr2:Off", 388},
      {"wire from offset 424 first", 0, 402.4f, 411, 999, 377, 388, 0, 0, 0, 0, "Snr1:Off Snr2:Off", 402},
      {"twin rig port", 2, 0, 0, 0, 0, 0, 1, 1, 1, 0, "Port:On Strb:Off", 0},
      {"twin rig starboard", 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, "Port:Off Strb:On", 0},
      {"twin rig wire at 432", 2, 500, 500, 433.5f, 500, 500, 0, 0, 1, 1, "Port:On Strb:On", 434},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    d.cbxNettype->setCurrentIndex(k.netType);
    // The type chosen in the list reaches FNetSettings when the dialog is applied, so each case
    // applies again before it writes its sensor values.
    d.applyBtnClick();
    ASSERT_EQ(window->NetOption(), 8);
    ASSERT_TRUE(window->FNetInUse);
    ASSERT_EQ(window->FNetSettings.NetType, k.netType);
    // Brings the box back to 150, or a wire length from an earlier case, such as 388, could still
    // be there when no sensor reports.
    window->spnWireOut->setValue(150);
    writer.SetFloatChannel(19, k.wire19);
    writer.SetFloatChannel(20, k.wire20);
    writer.SetFloatChannel(21, k.wire21);
    writer.SetFloatChannel(22, k.wire22);
    writer.SetFloatChannel(23, k.wire23);
    // A catch sensor counts as on when its value is exactly 1; 2 and -1 are off. Single nets read
    // channels 24 and 25, the twin rig 32 and 36, so the cases also put values in the pair that
    // must be ignored.
    writer.SetChannelValue(24, k.ch24);
    writer.SetChannelValue(25, k.ch25);
    writer.SetChannelValue(32, k.ch32);
    writer.SetChannelValue(36, k.ch36);
    window->BoatNet->UpdateInfoHUD();
    EXPECT_EQ(window->FInfoRows["Catch Sensors"].Text, k.row);
    if (k.wireOut != 0) {
      EXPECT_EQ(window->spnWireOut->value(), k.wireOut);
      EXPECT_EQ(window->FInfoRows["Net Wire Out"].Text, FormatFloat("0.0m", k.wireOut));
    } else {
      EXPECT_EQ(window->FInfoRows["Net Wire Out"].Text, "150.0m");
    }
    // The panel drawn in the view carries the row.
    window->ViewModes->SyncInfoPanel();
    EXPECT_TRUE(window->ViewModes->InfoPanel()->Rows[25].Visible);
    EXPECT_EQ(window->ViewModes->InfoPanel()->Rows[25].Value.toStdString(), k.row);
  }
}

TEST_F(BoatNetTest, TerrainMatchingColoursBlinkAndCarry) {
  using C = TBoatNetArea::TNetColour;
  // The two lists run side by side: colours[i] is expected after states[i], so they must be of
  // equal length.
  struct Case {
    const char* what;
    std::vector<int> states;
    std::vector<C> colours;
  };
  // States 0 and 1 turn the net red at once. State 2 is borne for six updates and gives orange at
  // the seventh. State 3 starts a blink: green at updates 0, 2 and 4, normal between them, and
  // normal for good from update 5. A 1 in the middle of a blink goes straight to red.
  const Case cases[] = {
      {"lost", {0, 1}, {C::Red, C::Red}},
      {"carried", {2, 2, 2, 2, 2, 2, 2, 4}, {C::Normal, C::Normal, C::Normal, C::Normal, C::Normal, C::Normal,
                                              C::Orange, C::Normal}},
      {"a new match blinks five updates",
       {3, 4, 4, 4, 4, 4, 4},
       {C::Green, C::Normal, C::Green, C::Normal, C::Green, C::Normal, C::Normal}},
      {"a lost match ends the blink", {3, 4, 1}, {C::Green, C::Normal, C::Red}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    window->BoatNet->SetNetColour(C::Normal);
    // The colour depends on how many updates have gone by, so the counts have to start at zero for
    // each case as well as the colour.
    window->BoatNet->SetMatchCounts(0, 0);
    for (size_t i = 0; i < k.states.size(); ++i) {
      window->BoatNet->StepMatchColour(k.states[i]);
      EXPECT_EQ(window->BoatNet->NetColour(), k.colours[i]) << "update " << i;
    }
  }
}

// Tows the net until terrain matching places it, and then reads the shared block from a second
// process, as a plotter program would.
TEST_F(BoatNetTest, TheMatchedNetGoesToThePlotterBlockForAnotherProgram) {
  TShipData plotter;
  // The block must exist before the net is published, and this object stays in scope to the end,
  // so that both child processes can connect to it.
  ASSERT_TRUE(plotter.CreatePlotterData());
  window->resize(1000, 700);
  window->ShowClose->FormShow();
  window->SetNetOption(2);  // terrain matching
  window->FNetSettings.Sweep = 50;
  window->FNetSettings.Spread = 40;
  window->spnWireOut->setValue(120);
  window->SetNetInUse(true);
  {
    const QSignalBlocker quiet(window->chkFollow);
    window->chkFollow->setChecked(true);
  }
  writer.SetFloatChannel(chNetDepth, 30);
  writer.SetFloatChannel(chNetHeight, 4);
  writer.SetStatusWord2(0);
  // Towing north over a level seabed 34 m down: where the net's depth plus
  // its height says.
  std::vector<int> states;
  for (int i = 1; i <= 40; ++i) {
    Fix(North(kLat, i), kLon, 34);
    Pass();
    QApplication::processEvents();
    // The states are kept so that a failure below can print the whole run as a row of digits, one
    // for each fix.
    states.push_back(window->BoatNet->NetMatchState());
  }
  std::string seen;
  for (int st : states) seen += std::to_string(st);
  ASSERT_TRUE(window->BoatNet->NetShown()) << seen;
  const TNetSnapshot s = PublishedNet().Read();
  // A latitude of zero stands for no net position, so the test ends here if nothing was published.
  ASSERT_NE(s.Latitude, 0);
  EXPECT_LT(s.Latitude, North(kLat, 40));  // astern of the boat heading north
  // The last fix is 40 cells north of the start, so these two limits place the net less than 20
  // cells astern.
  EXPECT_GT(s.Latitude, North(kLat, 20));
  // The return value tells the failures apart: 2 when the block could not be reached or locked, 1
  // when the position differs, and 0 when it matches.
  hx::testing::ForkedChild child([&](const hx::testing::ChildLink&) {
    TShipData other;
    TPlotterData* data = nullptr;
    // The order matters: connect, then get the pointer, then lock. The first step that fails ends
    // the child before the pointer is used, and with no lock held.
    if (!other.ConnectPlotterData() || !other.GetPlotterData(data) || !other.PlotterDataBlock().Lock()) return 2;
    double lat = 0, lon = 0;
    // The latitude starts at byte 65 and the longitude 8 bytes on, at 73. Neither is a multiple of
    // 8, so the bytes are copied out and not read through a double pointer.
    std::memcpy(&lat, data->Bytes + 65, 8);
    std::memcpy(&lon, data->Bytes + 73, 8);
    other.PlotterDataBlock().Unlock();
    return std::fabs(lat - s.Latitude) < 1e-9 && std::fabs(lon - s.Longitude) < 1e-9 ? 0 : 1;
  });
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.Join(), 0);

  // The dialog's cancel clears it.
  window->ClearPlotterNetPosition();
  hx::testing::ForkedChild cleared([&](const hx::testing::ChildLink&) {
    TShipData other;
    TPlotterData* data = nullptr;
    if (!other.ConnectPlotterData() || !other.GetPlotterData(data)) return 2;
    // Starts at 1 so that a zero can have come only from the block.
    double lat = 1;
    std::memcpy(&lat, data->Bytes + 65, 8);
    return lat == 0 ? 0 : 1;
  });
  EXPECT_EQ(cleared.Join(), 0);
}

// Follows two menu items that are ticked while what they show is on: the trawl window first, and
// then the wire label in the scene.
TEST_F(BoatNetTest, TheTrawlWindowAndTheWireLabel) {
  window->FNetSettings.NetOption = 0;
  window->FNetSettings.Spread = 40;
  window->spnWireOut->setValue(150);
  window->SetNetInUse(true);
  // Set before the click, so that the trawl window comes up in its dark colours.
  HalvorixRecord.Interface = 2;  // night colours
  QAction* info = MenuItem(*window, "Display Trawl Info");
  ASSERT_NE(info, nullptr);
  info->trigger();
  ASSERT_TRUE(window->BoatNet->TrawlWindow());
  EXPECT_TRUE(window->BoatNet->TrawlWindow()->isVisible());
  EXPECT_TRUE(window->BoatNet->TrawlWindow()->DarkMode());
  EXPECT_TRUE(info->isChecked());
  window->BoatNet->UpdateInfoHUD();
  // A result of 0 means that the text begins with "40", whatever follows the number.
  EXPECT_EQ(window->BoatNet->TrawlWindow()->lblSpread->text().toStdString().find("40"), 0u)
      << window->BoatNet->TrawlWindow()->lblSpread->text().toStdString();
  EXPECT_FALSE(window->BoatNet->TrawlWindow()->lblLat->text().isEmpty());
  // Closing it unticks the item; the next click makes a new one.
  window->BoatNet->TrawlWindow()->close();
  // Closing may be completed by events that are still waiting, so they are handled before the item
  // and the pointer are checked.
  QApplication::processEvents();
  EXPECT_FALSE(info->isChecked());
  EXPECT_FALSE(window->BoatNet->TrawlWindow());
  info->trigger();
  EXPECT_TRUE(window->BoatNet->TrawlWindow() && window->BoatNet->TrawlWindow()->isVisible());
  // The same item both opens and closes: clicking it while the window is open takes the tick away.
  info->trigger();
  EXPECT_FALSE(info->isChecked());

  // "Display Wireout": stored per user; the label shows while the net is out.
  QAction* wire = MenuItem(*window, "Display Wireout");
  ASSERT_NE(wire, nullptr);
  wire->trigger();
  // Both fallback values are false, so a true answer must have come from the stored setting.
  EXPECT_TRUE(ReadUserBool("DisplayWireData", false, false));
  EXPECT_TRUE(window->BoatNet->WireLabel()->visible);
  window->SetNetInUse(false);
  // The label goes as soon as the net is taken in, with no update of the read-outs in between.
  EXPECT_FALSE(window->BoatNet->WireLabel()->visible);
}

// Calls PlaceFollowCamera with made-up positions, so that the rule for the distance can be checked
// in plain numbers.
TEST_F(BoatNetTest, TheFollowCameraFramesBoatAndNetAndOnlyBacksAway) {
  window->GLSceneViewer1->camera = window->FishingCamera;
  window->FNetInUse = true;
  window->Ctx.State.FFollowDistance = 0;
  window->FishingCamera->setPosition(0, 15, -15);
  const QVector3D boat(0, 0, 0);
  QVector3D target;
  // The target is half-way between boat and net: half of (0, -6, -40) is (0, -3, -20). The
  // distance of 40 is the horizontal one, without the 6 of depth, and the camera goes back from
  // -15 to -40.
  window->BoatNet->PlaceFollowCamera(boat, {0, -6, -40}, window->FishingCamera, target);
  EXPECT_EQ(target, QVector3D(0, -3, -20));
  EXPECT_FLOAT_EQ(window->Ctx.State.FFollowDistance, 40);
  EXPECT_FLOAT_EQ(window->FishingCamera->position().z(), -40);
  // A nearer net leaves the camera where it is.
  window->BoatNet->PlaceFollowCamera(boat, {0, -6, -20}, window->FishingCamera, target);
  EXPECT_FLOAT_EQ(window->FishingCamera->position().z(), -40);
  // Without the net the target stays at the boat's height.
  window->FNetInUse = false;
  window->BoatNet->PlaceFollowCamera(boat, {0, -6, -20}, window->FishingCamera, target);
  EXPECT_EQ(target.y(), 0);
  // Another camera in use: the target is the sky cube's.
  window->GLSceneViewer1->camera = window->SkyCamera;
  window->BoatNet->PlaceFollowCamera(boat, {0, -6, -20}, window->FishingCamera, target);
  EXPECT_EQ(target, window->SkyCube->position());
}

// The boat's size on screen in pixels: the radius of the sphere around its
// model seen from the current camera.
float BoatPixels(TView3Dfrm& w) {
  sg::FreeForm* boat = w.BoatNet->BoatFreeForm();
  sg::Camera* cam = w.GLSceneViewer1->camera;
  const QVector3D s = boat->scale();
  // The bounding radius already contains the boat's own scale, and so does the absolute matrix.
  // Dividing it out here makes it count once: with an own scale of 0.4 under a parent of 2, the
  // radius grows by 0.8 / 0.4 = 2. The 1e-6 keeps a zero scale from dividing by zero.
  const float local = std::max({std::fabs(s.x()), std::fabs(s.y()), std::fabs(s.z()), 1e-6f});
  const float radius = boat->boundingRadius() / local * sg::largestScale(boat->absoluteMatrix());
  const QVector3D centre = boat->absolutePosition();
  // This direction is at right angles to the line of sight, so the radius is measured across the
  // screen and is not shortened by pointing towards the camera.
  const QVector3D right = QVector3D::crossProduct(cam->viewDirection(), QVector3D(0, 1, 0)).normalized();
  const QSize view = w.GLSceneViewer1->viewportSize();
  QPointF a, b;
  // A point that cannot be put on the screen gives -1, which the caller's check for more than one
  // pixel turns into a failure.
  if (!cam->pointToPixel(centre, view, a) || !cam->pointToPixel(centre + right * radius, view, b)) return -1;
  return float(QLineF(a, b).length());
}

// Zoomed far out, the boat is drawn larger so that it stays in sight; going
// back to the boat ("Follow Boat" off and on) brings the sky camera back to
// its preset distance and the boat back to its usual size on screen.
TEST_F(BoatNetTest, TheBoatTakesItsSizeAgainWhenFollowingReturnsTheCamera) {
  Show();
  ASSERT_NE(window->BoatNet->BoatFreeForm(), nullptr);
  ASSERT_TRUE(window->chkFollow->isChecked());
  window->Cameras->SetNavigationPauseMs(0);
  // Calls the once-a-second work directly in place of waiting for its timer. The boat's scale is
  // brought up to date there, so each size is measured after such a call.
  window->Supervision->tmrOneSecTimer();
  const float fresh = BoatPixels(*window);
  ASSERT_GT(fresh, 1);
  // Page Down held for a while: the camera eight times as far, the boat
  // rescaled for it at the next second.
  window->SkyCamera->adjustDistanceToTarget(8);
  // The camera was moved directly, not with the key, so the request to rescale the boat has to be
  // raised by hand too.
  window->Ctx.Requests.Raise(TFrameRequest::Rescale);
  window->Supervision->tmrOneSecTimer();
  const float far = BoatPixels(*window);
  for (bool follow : {false, true}) {
    window->chkFollow->setChecked(follow);
    // setChecked does not send the clicked signal, so the click handler is called here after each
    // change.
    window->Cameras->chkFollowClick();
  }
  window->Supervision->tmrOneSecTimer();
  const float back = BoatPixels(*window);
  // Allows a tenth of the first size either way. The message adds the zoomed-out size, which helps
  // to tell whether the camera or the boat's scale failed to return.
  EXPECT_NEAR(back, fresh, 0.1 * fresh) << "fresh " << fresh << ", zoomed out " << far;
}

TEST_F(BoatNetTest, CaptureItemsOnTheMenus) {
  // MenuItem compares whole captions, so changing the wording of an item on the menu means
  // changing it here too.
  for (const char* caption : {"Take Screen Shot", "5 FPS", "10 FPS", "15 FPS", "20 FPS", "30 FPS", "Camera Record",
                              "Boat Model Editor", "Apply net", "Display Trawl Info", "Display Wireout"})
    EXPECT_NE(MenuItem(*window, caption), nullptr) << caption;
  Show();
  QAction* record = MenuItem(*window, "Camera Record");
  record->trigger();
  EXPECT_TRUE(window->Capture->Recording());
  EXPECT_TRUE(record->isChecked());
  // Calls the timer's work by hand, so the movie holds pictures without waiting for real ticks.
  for (int i = 0; i < 2; ++i) window->Capture->tmrRecordTimer();
  record->trigger();
  EXPECT_FALSE(window->Capture->Recording());
  EXPECT_FALSE(window->Capture->RecordTimer()->isActive());
  ASSERT_FALSE(prompts.messages.empty());
  EXPECT_EQ(prompts.messages.back(), "Recording Stopped. file called HalvorixMov.avi");
  // file_size throws when the file is missing, so this line checks both that the movie exists and
  // that it is not empty.
  EXPECT_TRUE(fs::file_size(window->Capture->MoviePath()) > 0);
}

}  // namespace
