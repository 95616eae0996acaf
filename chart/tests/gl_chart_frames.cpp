// The chart window draws its 3D view only when what the view shows changed:
// the picture left on screen after a change is the one a forced draw of the
// same moment gives, passes at rest draw nothing, and a minimised window
// draws nothing at all.
#include <QComboBox>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <csignal>
#include <fstream>
#include <memory>
#include <thread>

#include "ChartWindowFixture.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Text.h"
#include "foundation/LLFunctions.h"
#include "store/PeanoDataBase.h"

namespace {

class ChartFramesTest : public ChartWindowTest {
 protected:
  void Open() {
    RunMode(true);
    Database();
    Fix(kLat, kLon, 12);
    WriteUserSetting("Pal-DHigh", "i", int64_t(40));
    Create();
    window->resize(900, 700);
    window->ShowClose->FormShow();
    for (int i = 1; i <= 10; ++i) {
      lastLat = North(kLat, i * 2);
      Fix(lastLat, kLon, 8 + i);
      Step();
    }
    FillRelief(*window);
    window->hudInfo->colour.setW(0);  // no fading text: a still scene
  }
  // One pass and the events it leaves (the paint it asked for).
  void Step() {
    Pass();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  long long Drawn() const { return window->GLSceneViewer1->framesRendered(); }
  // Passes until one draws nothing; false when the view never comes to rest.
  bool Settle() {
    for (int i = 0; i < 40; ++i) {
      const long long before = Drawn();
      Step();
      if (Drawn() == before) return true;
    }
    return false;
  }
  // The picture the view holds now, read back without drawing (resolved
  // from its multisampled buffer).
  QImage Shown() {
    sg::SceneViewer& v = *window->GLSceneViewer1;
    v.makeCurrent();
    const QSize size = v.viewportSize();
    QOpenGLFramebufferObject plain(size);
    QOpenGLExtraFunctions* f = QOpenGLContext::currentContext()->extraFunctions();
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, v.defaultFramebufferObject());
    f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, plain.handle());
    f->glBlitFramebuffer(0, 0, size.width(), size.height(), 0, 0, size.width(), size.height(), GL_COLOR_BUFFER_BIT,
                         GL_NEAREST);
    f->glBindFramebuffer(GL_FRAMEBUFFER, v.defaultFramebufferObject());
    const QImage img = plain.toImage().convertToFormat(QImage::Format_RGB32);
    v.doneCurrent();
    return img;
  }
  // The same moment drawn afresh.
  QImage Forced() {
    window->GLSceneViewer1->update();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return Shown();
  }
  static int Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
      const auto* p = reinterpret_cast<const uint32_t*>(a.constScanLine(y));
      const auto* q = reinterpret_cast<const uint32_t*>(b.constScanLine(y));
      for (int x = 0; x < a.width(); ++x) n += p[x] != q[x] ? 1 : 0;
    }
    return n;
  }
  // Fixes five times a second, the boat going north a cell each.
  void FixesGoingNorth(QTimer& fixes) {
    QObject::connect(&fixes, &QTimer::timeout, [this] {
      lastLat = North(lastLat, 1);
      Fix(lastLat, kLon, 10 + (++fixNo_ % 7));
    });
    fixes.start(200);
  }
  double lastLat = kLat;
  int fixNo_ = 0;
};

TEST_F(ChartFramesTest, AFrameDrawnOnChangeShowsWhatAForcedFrameShows) {
  Open();
  ASSERT_TRUE(Settle());
  struct Change {
    const char* what;
    std::function<void()> act;
  };
  const Change changes[] = {
      {"a fix that moves the boat",
       [this] {
         lastLat = North(lastLat, 6);
         Fix(lastLat, kLon, 14);
       }},
      {"a camera move", [this] { window->Ctx.CurrentCamera()->moveAroundTarget(-8, 35); }},
      {"another palette",
       [this] {
         window->Palettes->PaletteBox()->setCurrentIndex(3);
         window->Palettes->cbxPaletteClick();
       }},
      {"a mark made beside the boat",
       [this] {
         window->BoatNet->RescaleToCamera();  // marks sized for the camera, as after a zoom
         QVector3D at = window->BoatCube->absolutePosition() + QVector3D(30, 0, 20);
         at.setY(window->TerrainRenderer1->InterpolatedHeight(at));
         TMarkRecord record;
         window->MarksLines->SetMarkColour(16776960);
         window->MarksLines->CreateMark(0, 0, true, at, record);
         window->Ctx.Requests.Raise(TFrameRequest::Rescale);
         ASSERT_GT(record.Key, 0);
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const QImage before = Shown();
    c.act();
    const long long drawn = Drawn();
    Step();
    EXPECT_GT(Drawn(), drawn) << "the change drew no frame";
    ASSERT_TRUE(Settle());
    const QImage onChange = Shown();
    EXPECT_GT(Differing(before, onChange), 50) << "the change does not show";
    const QImage forced = Forced();
    if (const char* dir = std::getenv("HX_TEST_SHOTS")) {
      onChange.save(QString("%1/%2-onchange.png").arg(dir, c.what));
      forced.save(QString("%1/%2-forced.png").arg(dir, c.what));
    }
    EXPECT_EQ(Differing(onChange, forced), 0);
  }
}

TEST_F(ChartFramesTest, PassesAtRestOrMinimisedDrawNothingAndForcedPassesDrawEach) {
  Open();
  ASSERT_TRUE(Settle());
  long long before = Drawn();
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(Drawn(), before) << "nothing changed";
  // Forced (movies, frame-rate figures): every pass draws.
  window->FrameLoop->SetForceEveryPass(true);
  before = Drawn();
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(Drawn(), before + 5);
  window->FrameLoop->SetForceEveryPass(false);
  ASSERT_TRUE(Settle());
  // Minimised: fixes move the boat but nothing is drawn.
  window->showMinimized();
  QCoreApplication::processEvents();
  before = Drawn();
  const float z = window->BoatCube->position().z();
  for (int i = 0; i < 5; ++i) {
    lastLat = North(lastLat, 2);
    Fix(lastLat, kLon, 15);
    Step();
  }
  EXPECT_NE(window->BoatCube->position().z(), z);
  EXPECT_EQ(Drawn(), before);
}

// The passes from here on run on the cadencer's own timer, in real time.
void RunInRealTime(TView3Dfrm& window, double from) {
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  window.GLCadencer1->clock = [clock, from] { return from + double(clock->nsecsElapsed()) * 1e-9; };
}

// The longest time between two frames of the view since Restart(), up to now.
class FrameGaps {
 public:
  explicit FrameGaps(sg::SceneViewer& view) {
    wall_.start();
    QObject::connect(&view, &QOpenGLWidget::frameSwapped, &guard_, [this] {
      const qint64 t = wall_.elapsed();
      longest_ = std::max(longest_, t - last_);
      last_ = t;
      ++frames_;
    });
  }
  void Restart() {
    last_ = wall_.elapsed();
    longest_ = 0;
    frames_ = 0;
  }
  qint64 Longest() const { return std::max(longest_, wall_.elapsed() - last_); }
  int Frames() const { return frames_; }

 private:
  QObject guard_;
  QElapsedTimer wall_;
  qint64 last_ = 0, longest_ = 0;
  int frames_ = 0;
};

// "Refresh Terrain" again and again while fixes arrive and the mouse drags
// the view round: the window goes on drawing; no wait on its thread lasts
// longer than a build.
TEST_F(ChartFramesTest, TwentyRefreshesDuringFixesAndADragLeaveNoLongGapBetweenFrames) {
  Open();
  window->FHeightSource->ReloadPauseMs = 200;
  RunInRealTime(*window, now_);
  QElapsedTimer wall;
  wall.start();
  FrameGaps gaps(*window->GLSceneViewer1);
  QTimer fixes;
  FixesGoingNorth(fixes);
  // The left button held on the view, the mouse going to and fro.
  QWindow* handle = window->windowHandle();
  ASSERT_TRUE(handle);
  const QPoint centre = window->GLSceneViewer1->mapTo(window.get(), window->GLSceneViewer1->rect().center());
  QTest::mousePress(handle, Qt::LeftButton, {}, centre);
  QTimer drag;
  int step = 0;
  QObject::connect(&drag, &QTimer::timeout, [&] {
    ++step;
    QTest::mouseMove(handle, centre + QPoint((step % 40) * 4 - 80, (step % 13) * 2));
  });
  drag.start(25);
  // Twenty refreshes, each from the event loop as the menu gives it.
  int refreshes = 0;
  QTimer refresh;
  QObject::connect(&refresh, &QTimer::timeout, [&] {
    if (refreshes >= 20) return;
    ++refreshes;
    window->ToolsMenu->actRefreshExecute();
  });
  refresh.start(350);
  const qint64 started = wall.elapsed();
  gaps.Restart();
  while (refreshes < 20 && wall.elapsed() - started < 120000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  // Until the last refresh's work is over.
  const qint64 end = wall.elapsed() + 1000;
  while (wall.elapsed() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  refresh.stop();
  drag.stop();
  fixes.stop();
  QTest::mouseRelease(handle, Qt::LeftButton, {}, centre);
  EXPECT_EQ(refreshes, 20);
  EXPECT_GT(gaps.Frames(), 20);
  EXPECT_LT(gaps.Longest(), 2000) << "the longest time without a frame, ms";
  EXPECT_FALSE(window->FMouseDragging);
}

// The process state letter of /proc/<pid>/stat ('T' when stopped).
char ProcessState(qint64 pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Another program has changed rows a build reads (the logging service its
// cells, the logger its marks) and stalls before it hands their pages over:
// the build waits as long as it does. Meanwhile fixes arrive and the left
// button is down on the view, its moves held with the rest of the input
// until the wait ends: the window goes on drawing the boat as the fixes move
// it, over the terrain it showed before.
TEST_F(ChartFramesTest, ABuildHeldUpByAStalledWriterLeavesNoLongGapBetweenFrames) {
  Open();
  TKVTBitmapHDS& hs = *window->FHeightSource;
  double mx0 = 0, my0 = 0;
  LatLongToMerc(mx0, my0, lastLat, kLon);
  for (int i = -6; i <= 6; ++i)
    for (int j = -6; j <= 6; ++j)
      ASSERT_TRUE(hs.UpdateDepthCell(float(mx0 + i * hs.CellSize), float(my0 + j * hs.CellSize), 80));
  double ex = 0, ey = 0;
  LatLongToEqualArea(ex, ey, lastLat, kLon);
  int32_t pcode = 0;
  std::string table;
  ASSERT_TRUE(PositionToDepthCell(ex, ey, pcode, table));
  struct Held {
    const char* what;
    std::string statement;
    bool readsCells;  // the refresh reads the cells again
  };
  const Held cases[] = {
      {"the cells of the area", "update " + table + " set depth = depth + 7", true},
      {"a new mark in the area",
       "insert into markline (lat, lng, mltype, colour, grpid) values (" +
           std::to_string(DegreesToMicro(false, lastLat)) + ", " + std::to_string(DegreesToMicro(true, kLon)) +
           ", " + std::to_string(mtFish) + ", 1, 1)",
       false},
  };
  RunInRealTime(*window, now_);
  FrameGaps gaps(*window->GLSceneViewer1);
  QTimer fixes;
  FixesGoingNorth(fixes);
  // The fewest terrain tiles a frame drew while the build read.
  long long fewestTiles = -1;
  QObject::connect(window->GLSceneViewer1, &QOpenGLWidget::frameSwapped, window.get(), [&] {
    const long long tiles = window->TerrainRenderer1->LastStats().tiles;
    if (hs.LoaderState == 0) fewestTiles = fewestTiles < 0 ? tiles : std::min(fewestTiles, tiles);
  });
  QWindow* handle = window->windowHandle();
  ASSERT_TRUE(handle);
  const QPoint centre = window->GLSceneViewer1->mapTo(window.get(), window->GLSceneViewer1->rect().center());
  for (const Held& c : cases) {
    SCOPED_TRACE(c.what);
    QProcess holder;
    holder.start(HX_PAGE_HOLDER, {QString::fromStdString(ConfigRecord.DefaultDB), QString::fromStdString(c.statement)});
    ASSERT_TRUE(holder.waitForReadyRead(30000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed().toStdString(), "held");
    const qint64 pid = holder.processId();
    for (int i = 0; i < 1000 && ProcessState(pid) != 'T'; ++i) QThread::msleep(5);
    ASSERT_EQ(ProcessState(pid), 'T');
    // It runs again after five seconds, whatever happens here.
    std::thread resume([pid] {
      std::this_thread::sleep_for(std::chrono::seconds(5));
      ::kill(pid_t(pid), SIGCONT);
    });
    QTest::mousePress(handle, Qt::LeftButton, {}, centre);
    QTest::mouseMove(handle, centre + QPoint(8, 4));
    EXPECT_TRUE(window->FMouseDragging);
    QElapsedTimer took;
    took.start();
    gaps.Restart();
    fewestTiles = -1;
    hs.ForceReload = c.readsCells;
    window->ToolsMenu->actRefreshExecute();
    const qint64 refresh = took.elapsed();
    const qint64 longest = gaps.Longest();
    resume.join();
    QTest::mouseRelease(handle, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(holder.state() == QProcess::NotRunning || holder.waitForFinished(30000));
    EXPECT_EQ(holder.exitCode(), 0) << holder.readAllStandardError().toStdString();
    EXPECT_GT(refresh, 4000) << "the build did not wait for the stalled writer";
    EXPECT_LT(longest, 2000) << "the longest time without a frame, ms";
    EXPECT_GT(fewestTiles, 0) << "a frame without the terrain";
    EXPECT_GT(hs.DatabaseCells, 100);
  }
  fixes.stop();
}

}  // namespace

namespace {

// The inset, drawn only on change too, catches up once the scene rests: its
// picture is then the one a fresh draw of its camera gives, and the view
// shows it.
TEST_F(ChartFramesTest, TheInsetCatchesUpWhenTheSceneRests) {
  WriteUserSetting("PinPDisplay", "b", true);
  Open();
  window->ViewModes->tmrPinPTimer();
  ASSERT_TRUE(HalvorixRecord.PinPDisplay);
  ASSERT_TRUE(Settle());
  ASSERT_GT(window->ViewModes->PinPRefreshes(), 0) << window->ViewModes->PinPError();
  const QImage& inset = window->GLMaterialLibrary1->find("view2")->texture().image();
  // The boat moves and turns: the inset's camera rides on it.
  lastLat = North(lastLat, 8);
  Fix(lastLat, kLon, 16);
  writer.SetFloatChannel(chHeading, 70);
  const QImage before = inset.copy();
  const int64_t refreshes = window->ViewModes->PinPRefreshes();
  ASSERT_TRUE(Settle());
  EXPECT_GT(window->ViewModes->PinPRefreshes(), refreshes);
  const QImage caughtUp = inset.copy();
  EXPECT_GT(Differing(before, caughtUp), 100) << "the inset did not follow";
  // A forced draw of the inset now gives the same picture, and the view
  // shows the inset it holds.
  const QImage shown = Shown();
  window->ViewModes->SetPinPDrawnKey(0);
  window->ViewModes->SetPinPCatchUp(true);
  window->ViewModes->RefreshPinP();
  EXPECT_EQ(Differing(caughtUp, inset), 0);
  EXPECT_EQ(Differing(shown, Forced()), 0);
  window->ShowPinP(false);
}

}  // namespace
