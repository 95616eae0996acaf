// The model editor with its real 3D view under a display: models the tests
// write (OBJ and 3DS), their colours in the frame, textures, and the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/ColourText.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "modeleditor/BoatViewer.h"
#include "modeleditor/Hullbrush.h"
#include "modeleditor/tests/TestModels.h"
#include "platform/Processes.h"
#include "platform/testsupport/TempPrefix.h"
#include "scenegraph/tests/GLTestApp.h"

namespace fs = std::filesystem;
using namespace hx;

namespace {

// Binary mode keeps the bytes as given, so the "\r\n" line ends of the colour files reach the disk
// unchanged on any platform.
void Put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Several rounds, because handling one event can post others, such as a repaint after a show or a
// click. It does not wait for timers or other processes.
void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

enum class Hue { Red, Green, Blue, Yellow, Magenta };

// A channel counts as lit above 110 and as dark below 70, which leaves room for shading; a value
// from 70 to 110 is neither and fails the match. Every hue needs at least one dark channel, so a
// light grey pixel matches none: a probe that misses its box and hits the background fails.
bool Looks(QRgb c, Hue h) {
  const bool r = qRed(c) > 110, g = qGreen(c) > 110, b = qBlue(c) > 110;
  const bool r0 = qRed(c) < 70, g0 = qGreen(c) < 70, b0 = qBlue(c) < 70;
  switch (h) {
    case Hue::Red: return r && g0 && b0;
    case Hue::Green: return g && r0 && b0;
    case Hue::Blue: return b && r0 && g0;
    case Hue::Yellow: return r && g && b0;
    case Hue::Magenta: return r && b && g0;
  }
  return false;
}

// Gives each test a temporary installation, prompts that are recorded instead of shown, and
// helpers to open a model and find its points in the frame. A test writes its files first, then
// calls Open, then FrontView, and only then reads pixels.
class KeelcraftGL : public ::testing::Test {
 protected:
  void SetUp() override {
    sg::testing::glApp();
    // The records are global, so they are cleared before the paths below are set; a reset
    // afterwards would undo them.
    ResetRecords();
    AppClass = HalvorixAppClass();
    inst = prefix.driveC() + "/Halvorix3D";
    ConfigRecord.InstallPath = inst;
    ConfigRecord.DataPath = inst + "/data";
    fs::create_directories(ConfigRecord.DataPath);
  }

  std::unique_ptr<TfrmHullbrush> Open(const std::string& model) {
    // Each Open replaces view, so FrontView and PixelOf work on the form opened last, even while
    // an earlier one is still alive.
    view = new TBoatViewer;
    auto form = std::make_unique<TfrmHullbrush>(std::vector<std::string>{"boat:" + model}, view, view, [] {});
    form->show();
    Settle();
    return form;
  }

  // Looks at the boxes from the front, all of them in the picture.
  void FrontView() {
    boatcam::ResetCamera(*view->GLCamera1);
    // Set after the reset so that this position is the one that stands. Five boxes span x from
    // -3.5 to 3.5, and their faces at z = 0.5 are turned to the camera.
    view->GLCamera1->setPosition(0, 0, 12);
    view->update();
  }

  // Maps a point of the model to the frame through the model's own placement and then the camera.
  // The result holds only for the camera as it is now, so take the frame and the pixel without
  // moving either in between.
  QPointF PixelOf(const QVector3D& local) {
    QPointF px;
    view->GLCamera1->pointToPixel(view->GLFreeForm1->localToAbsolute(local), view->viewportSize(), px);
    return px;
  }

  hx::testing::TempPrefix prefix;
  hx::testing::ScriptedPrompts prompts;
  // Declared after prompts, which it refers to: members are built in this order and destroyed in
  // reverse.
  ScopedPrompts usePrompts{prompts};
  std::string inst;
  TBoatViewer* view = nullptr;
};

}  // namespace

TEST_F(KeelcraftGL, EachBoxShowsItsColourInObjAnd3ds) {
  // Line k colours material k, and the hues below follow the same order, so a mix-up of materials
  // shows as a wrong colour and not just a missing one.
  const std::string colours = "clRed\r\nclLime\r\nclBlue\r\nclYellow\r\nclFuchsia\r\n";
  const Hue hues[] = {Hue::Red, Hue::Green, Hue::Blue, Hue::Yellow, Hue::Magenta};
  for (const char* ext : {"obj", "3ds"}) {
    SCOPED_TRACE(ext);
    const std::string model = inst + "/boats/test/boxes." + ext;
    if (std::string(ext) == "obj") hx::testing::WriteBoxesObj(model);
    else hx::testing::WriteBoxes3ds(model);
    // Written before Open, since the form takes the colours up as it loads the model.
    Put(ColourFileFor(model), colours);
    auto form = Open(model);
    EXPECT_TRUE(prompts.messages.empty()) << (prompts.messages.empty() ? "" : prompts.messages[0]);
    EXPECT_EQ(form->grpBoat->title().toStdString(), std::string("boxes.") + ext);
    // Fatal on failure, because the checks below count on five boxes.
    ASSERT_EQ(view->GLFreeForm1->parts().size(), 5u);
    // Fitted: the camera stands off by 0.27 x radius x 10, from above.
    const float r = view->GLFreeForm1->boundingRadius();
    // A radius below 1 counts as 1, so the camera is expected no nearer than 2.7.
    EXPECT_NEAR(view->GLCamera1->distanceToTarget(), 2.7f * std::max(1.0f, r), 1e-3);

    FrontView();
    const QImage frame = view->frameToImage();
    ASSERT_FALSE(frame.isNull());
    frame.save(sg::testing::shotPath(QString("keelcraft-boxes-") + ext));
    for (size_t i = 0; i < 5; ++i) {
      float lo[3], hi[3];
      // Corners 0 and 7 are opposite, so their mean in x and y with the higher z is the middle of
      // the front face: (-3, 0, 0.5) for the first box.
      hx::testing::BoxCorner(i, 5, 0, lo);
      hx::testing::BoxCorner(i, 5, 7, hi);
      // The models are y up in either file (3DS is turned on loading).
      const QVector3D centre((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, hi[2]);
      const QPointF px = PixelOf(centre);
      const QRgb c = frame.pixel(int(px.x()), int(px.y()));
      EXPECT_TRUE(Looks(c, hues[i])) << "box " << i + 1 << " at " << px.x() << "," << px.y() << ": " << qRed(c)
                                     << " " << qGreen(c) << " " << qBlue(c);
    }
    // The background is the view's light grey.
    const QRgb bg = frame.pixel(2, 2);
    EXPECT_EQ(qRed(bg), 0xE0);
    EXPECT_EQ(qBlue(bg), 0xE0);

    // A new colour reaches the frame at once.
    form->ChooseColour = [](int32_t) { return std::optional<int32_t>(0x00FF00); };
    // The chooser set above answers at once, so no dialog waits for a user. The first box was red
    // from its file, so green can only come from this click.
    form->btnMats[0]->click();
    Settle();
    const QImage again = view->frameToImage();
    // The middle of the first box's front face: it starts at -3.5 and is 1 wide.
    const QPointF px = PixelOf({-3.0f, 0.0f, 0.5f});
    EXPECT_TRUE(Looks(again.pixel(int(px.x()), int(px.y())), Hue::Green));
  }
}

TEST_F(KeelcraftGL, TexturedModelTakesItsTextureFromItsFolder) {
  const std::string folder = inst + "/boats/test";
  fs::create_directories(folder);
  QImage tex(16, 16, QImage::Format_RGB32);
  // Green here, while the colour file written below says red, so the pixel at the end tells which
  // of the two won.
  tex.fill(QColor(0, 200, 0));
  ASSERT_TRUE(tex.save(QString::fromStdString(folder + "/green.png")));
  const std::string model = folder + "/skiff_tex.obj";
  hx::testing::WriteBoxesObj(model, {"paint"});
  {
    // Replaces the .mtl that WriteBoxesObj has just written, so it must come after that call. The
    // material name stays "paint" to match the usemtl line, and the white Kd leaves the picture's
    // colour as it is.
    std::ofstream m(folder + "/skiff_tex.mtl");
    m << "newmtl paint\nKd 1 1 1\nmap_Kd green.png\n";
    // Texture coordinates, so the picture lands on the faces.
    std::ofstream o(model, std::ios::app);
  }
  std::string obj;
  {
    std::ifstream in(model);
    std::ostringstream s;
    s << in.rdbuf();
    obj = s.str();
  }
  // Every vertex gets texture coordinate (0.5, 0.5).
  std::string out;
  std::istringstream lines(obj);
  for (std::string line; std::getline(lines, line);) {
    // Only face lines start with "f" and a space; everything else is copied as it stands.
    if (line.rfind("f ", 0) == 0) {
      std::istringstream f(line.substr(2));
      out += "f";
      // "f 1 3 4" becomes "f 1/1 3/1 4/1", where the second number refers to the single vt line.
      for (std::string v; f >> v;) out += " " + v + "/1";
      out += "\n";
    } else {
      out += line + "\n";
    }
    // The mtllib line is the first in the file, so the coordinate is defined before any face uses
    // it.
    if (line.rfind("mtllib", 0) == 0) out += "vt 0.5 0.5\n";
  }
  Put(model, out);
  Put(ColourFileFor(model), "clRed\r\n");

  auto form = Open(model);
  EXPECT_TRUE(prompts.messages.empty());
  // With a texture the colour file has no effect, so the colour button must be off.
  EXPECT_FALSE(form->btnMats[0]->isEnabled());
  EXPECT_EQ(form->lblInfo->text(), "Textured boat. Colours N/A");
  FrontView();
  const QImage frame = view->frameToImage();
  frame.save(sg::testing::shotPath("keelcraft-textured"));
  const QPointF px = PixelOf({0.0f, 0.0f, 0.5f});
  EXPECT_TRUE(Looks(frame.pixel(int(px.x()), int(px.y())), Hue::Green));
}

TEST_F(KeelcraftGL, ShippedBoatsAndTheWindow) {
  const std::string data = std::string(HX_SOURCE_DIR) + "/data/boats";
  // The form works on a copy, which keeps the source tree untouched. SetUp has already made the
  // installation folder, which the copy needs, as it creates only the last folder of the target
  // path.
  fs::copy(data, inst + "/boats", fs::copy_options::recursive);
  auto form = Open(inst + "/boats/fishingboats/trawler.obj");
  EXPECT_TRUE(prompts.messages.empty()) << (prompts.messages.empty() ? "" : prompts.messages[0]);
  // The low byte is red, so 0x000080 is a half-bright red.
  EXPECT_EQ(form->Shapes[0]->Colour(), 0x000080);  // clMaroon from the shipped file
  EXPECT_EQ(view->GLFreeForm1->materialNames().size(), 5);
  form->grab().save(sg::testing::shotPath("keelcraft-trawler"));

  // The first form stays open, but view now belongs to this one, so checks on the trawler's view
  // have to come before this line.
  auto tex = Open(inst + "/boats/recreationalboats/dayboat_tex.obj");
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_TRUE(tex->Core().Textured);
  tex->grab().save(sg::testing::shotPath("keelcraft-dayboat"));
}

TEST_F(KeelcraftGL, ASecondInstanceRaisesTheFirstAndEnds) {
  // The programs find the installation through the prefix's registry.
  const std::string exe = HX_KEELCRAFT;
  const DetachedLaunch first = LaunchDetached(exe, {});
  ASSERT_GT(first.Pid, 0);
  const std::string lock = prefix.path() + "/locks/keelcraft.lock";
  // Polls for up to 400 x 25 ms = 10 s and goes on as soon as the lock file appears.
  for (int i = 0; i < 400 && !fs::exists(lock); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(fs::exists(lock));
  // The lock can appear before the window is ready, so the first instance gets a little more time.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  int rc = -1;
  // The second instance has to end by itself within 20 s; one that opened its own window would run
  // into the limit instead.
  ASSERT_EQ(RunProcessAndWait({exe, "boat:/nowhere/boat.obj"}, 20000, &rc), kWaitEnded);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(ProcessIsAlive(first.Pid));

  ::kill(first.Pid, SIGTERM);
  // The program was launched detached and would outlive the test, so the test ends it and allows
  // up to 10 s for that.
  for (int i = 0; i < 400 && ProcessIsAlive(first.Pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_FALSE(ProcessIsAlive(first.Pid));
}

TEST_F(KeelcraftGL, MouseTurnsMovesAndZooms) {
  const std::string model = inst + "/boats/test/boxes.obj";
  hx::testing::WriteBoxesObj(model);
  auto form = Open(model);
  sg::Camera& cam = *view->GLCamera1;
  // Sends the event straight to the view, so its effect can be checked on the next line. As in Qt,
  // button is the one that changed, none for a move, and buttons are those held down.
  auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
                   Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, buttons, mods);
    QApplication::sendEvent(view, &e);
  };
  auto key = [&](QEvent::Type type, int k) {
    QKeyEvent e(type, k, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
  };

  // A move without a button held first does nothing.
  const QVector3D start = cam.position();
  mouse(QEvent::MouseMove, {60, 50}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(cam.position(), start);

  // Left drag: the camera turns about the model, at its distance.
  const float d = cam.distanceToTarget();
  mouse(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, {130, 100}, Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {130, 100}, Qt::LeftButton, Qt::NoButton);
  EXPECT_GT((cam.position() - start).length(), 0.1f);
  EXPECT_NEAR(cam.distanceToTarget(), d, 1e-3);

  // Right drag with X held: the model moves along x.
  key(QEvent::KeyPress, Qt::Key_X);
  mouse(QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
  mouse(QEvent::MouseMove, {110, 105}, Qt::NoButton, Qt::RightButton);
  key(QEvent::KeyRelease, Qt::Key_X);
  // The drag goes 10 right and 5 down, and both count towards the move: 15 steps of 0.01 x
  // distance. At a distance of 10 that is 1.5.
  EXPECT_NEAR(view->GLFreeForm1->position().x(), 0.01f * d * 15, 1e-3);
  EXPECT_EQ(view->GLFreeForm1->position().y(), 0.0f);
  // Without a key the same drag turns it.
  const QVector3D dir = view->GLFreeForm1->direction();
  // The right button is still held from the drag above and only X was released, so this move
  // continues from (110, 105), 30 to the right.
  mouse(QEvent::MouseMove, {140, 105}, Qt::NoButton, Qt::RightButton);
  mouse(QEvent::MouseButtonRelease, {140, 105}, Qt::RightButton, Qt::NoButton);
  EXPECT_GT((view->GLFreeForm1->direction() - dir).length(), 0.1f);

  // Wheel: one notch away is 5 % further.
  QWheelEvent w(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  // An angle delta of 120 is one notch in Qt.
  QApplication::sendEvent(view, &w);
  EXPECT_TRUE(w.isAccepted());
  EXPECT_NEAR(cam.distanceToTarget(), d * 1.05f, 1e-3);
  // The depth grows with the distance, so the model is not cut off as the camera backs away: a new
  // distance of 10.5 and a radius of 3 give 21 + 6 = 27.
  EXPECT_NEAR(cam.depthOfView, 2 * d * 1.05f + 2 * view->GLFreeForm1->boundingRadius(), 1e-2);
}
