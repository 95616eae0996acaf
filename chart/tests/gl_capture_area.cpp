// The capture area on its own, under a real X display: built with a context
// and a recording of what it asks of the rest of the window, over a plain
// window holding a real 3D view, with real files in a temporary prefix.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chart/tests/AreaTestApp.h"
#include "chart/CaptureArea.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/Records.h"
#include "platform/testsupport/TempPrefix.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Viewer.h"

using namespace hx;
using namespace hx::chart;
namespace fs = std::filesystem;

namespace {

// The menu bar's stand-in: the menus asked for by caption.
class RecordingNeeds : public TCaptureArea::TNeeds, public TChartMenus {
 public:
  std::map<QString, QMenu*> menus;
  QMenu* TopMenu(const QString& caption) override {
    QMenu*& m = menus[caption];
    if (!m) m = owned_.emplace_back(std::make_unique<QMenu>(caption)).get();
    return m;
  }

 private:
  std::vector<std::unique_ptr<QMenu>> owned_;
};

// The movie's "00dc" frame chunks, counted through the file's index.
int IndexedFrames(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray avi = f.readAll();
  if (!avi.startsWith("RIFF") || avi.mid(8, 4) != "AVI ") return -1;
  const int idx = avi.lastIndexOf("idx1");
  if (idx < 0) return -1;
  return int(avi.mid(idx).count("00dc"));
}

class CaptureArea : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    ConfigRecord.DataPath = prefix.path();
    AppClass.Title = "Chart";
    previousPrompts = SetPrompts(&prompts);
    // A window of a known colour with a 3D view of another beside a label.
    window.resize(400, 300);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, QColor(0, 0, 200));
    window.setPalette(p);
    window.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->addSpacing(100);
    viewer = new sg::SceneViewer(&window);
    viewer->background = QVector4D(1, 0.5f, 0, 1);  // orange
    camera = scene.root().addNew<sg::Camera>("camera");
    viewer->scene = &scene;
    viewer->camera = camera;
    row->addWidget(viewer, 1);
    ctx.Window = &window;
    ctx.Menus = &needs;
    ctx.Scene = &scene;
    ctx.Viewer = viewer;
    area = std::make_unique<TCaptureArea>(ctx, needs);
    window.show();
    for (int i = 0; i < 50 && viewer->framesRendered() == 0; ++i) QApplication::processEvents();
  }
  void TearDown() override {
    area.reset();
    SetPrompts(previousPrompts);
  }

  bool app_ = (hx_chart_testing::EnsureGLApp(), true);  // before the widgets below
  hx::testing::TempPrefix prefix;
  hx::testing::ScriptedPrompts prompts;
  IPrompts* previousPrompts = nullptr;
  sg::Scene scene;
  sg::Camera* camera = nullptr;
  QWidget window;
  sg::SceneViewer* viewer = nullptr;
  TChartContext ctx;
  RecordingNeeds needs;
  std::unique_ptr<TCaptureArea> area;
};

// The screenshot is the window with the 3D view's own picture in its place;
// a file that cannot be written is a failure with its reason.
TEST_F(CaptureArea, ScreenshotIsTheWindowWithTheViewsPicture) {
  const std::string path = prefix.path() + "/shot.jpg";
  std::string error;
  ASSERT_TRUE(area->SaveScreenshot(path, &error)) << error;
  QImage shot(QString::fromStdString(path));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), window.size());
  auto near = [](QColor c, int r, int g, int b) {
    return std::abs(c.red() - r) < 24 && std::abs(c.green() - g) < 24 && std::abs(c.blue() - b) < 24;
  };
  const QPoint inView = viewer->geometry().center();
  EXPECT_TRUE(near(shot.pixelColor(inView), 255, 128, 0)) << shot.pixelColor(inView).name().toStdString();
  EXPECT_TRUE(near(shot.pixelColor(50, 150), 0, 0, 200)) << shot.pixelColor(50, 150).name().toStdString();

  EXPECT_FALSE(area->SaveScreenshot(prefix.path() + "/no/such/dir/shot.jpg", &error));
  EXPECT_FALSE(error.empty());
}

// "Take Screen Shot" and the movie items join the window's "Display" menu;
// the screenshot asks for its file, and a cancelled choice saves nothing.
TEST_F(CaptureArea, ScreenShotItemAsksForTheFile) {
  area->BuildCaptureMenus();
  ASSERT_EQ(needs.menus.size(), 1u);
  QMenu* display = needs.menus["Display"];
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(display->actions().contains(area->ScreenShotItem()));
  EXPECT_TRUE(display->actions().contains(area->CameraRecordItem()));
  std::string proposed;
  std::string answer;
  area->ChooseScreenshotFile = [&](const std::string& p) {
    proposed = p;
    return answer;
  };
  area->ScreenShotItem()->trigger();
  EXPECT_EQ(proposed, "Chart.jpg");
  EXPECT_FALSE(fs::exists(prefix.path() + "/Chart.jpg"));
  answer = prefix.path() + "/chosen.jpg";
  area->ScreenShotItem()->trigger();
  EXPECT_TRUE(fs::exists(answer));
  EXPECT_TRUE(prompts.messages.empty());
}

// A recording takes the view's frames at the chosen rate until "E" on the
// view stops it; the finished movie indexes every frame and the user is told
// where it went.
TEST_F(CaptureArea, RecordingRunsUntilEAndTheMovieHoldsItsFrames) {
  // The record timer's ticks on time: one picture for each frame.
  double clock = 0;
  ctx.Clock.Seconds = [&clock] { return clock; };
  area->N5FPS1Click(20);
  ASSERT_TRUE(area->Recording());
  EXPECT_TRUE(area->RecordTimer()->isActive());
  EXPECT_EQ(area->RecordTimer()->interval(), 50);
  for (int i = 0; i < 3; ++i) {
    if (i > 0) clock += 0.05;
    area->tmrRecordTimer();
  }
  prompts.messages.clear();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, "e");
  QCoreApplication::sendEvent(viewer, &press);
  EXPECT_FALSE(area->Recording());
  EXPECT_FALSE(area->RecordTimer()->isActive());
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Recording stopped. Output to " + area->MoviePath());
  EXPECT_EQ(area->MoviePath(), prefix.path() + "/HalvorixMov.avi");
  EXPECT_EQ(IndexedFrames(area->MoviePath()), 3);

  // "Camera Record" records again at the last rate, into a new movie.
  area->CameraRecord1Click(true);
  ASSERT_TRUE(area->Recording());
  EXPECT_EQ(area->RecordTimer()->interval(), 50);
  area->tmrRecordTimer();
  prompts.messages.clear();
  area->CameraRecord1Click(false);
  EXPECT_FALSE(area->Recording());
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Recording Stopped. file called HalvorixMov.avi");
  EXPECT_EQ(IndexedFrames(area->MoviePath()), 1);
}

// A movie that cannot be made is reported and nothing runs.
TEST_F(CaptureArea, AMovieThatCannotBeMadeLeavesTheTimerOff) {
  fs::create_directories(area->MoviePath());  // a folder where the file should go
  area->N5FPS1Click(10);
  EXPECT_FALSE(area->Recording());
  EXPECT_FALSE(area->RecordTimer()->isActive());
  ASSERT_FALSE(prompts.messages.empty());
  EXPECT_EQ(prompts.messages.back().rfind("The movie could not be recorded: ", 0), 0u) << prompts.messages.back();
}

}  // namespace
