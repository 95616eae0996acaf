// A termination signal while the boat track records: the window closes as
// at the end of a session, the track is stored without a question and the
// settings are written. Its own program: the signal handler and the
// cancelled prompts stay for the rest of the process.
#include <QAction>
#include <QThread>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "chart/tests/ChartWindowFixture.h"
#include "controls/Termination.h"
#include "platform/IniFile.h"
#include "scene/TrackLines.h"
#include "scenegraph/Shapes.h"
#include "store/FbClient.h"

namespace {

class ChartSessionTest : public ChartWindowTest {
 protected:
  // As in the program: the termination handler comes before the first
  // database call, so the database client's own signal handling, set up by
  // that call, comes after it and sees the signal too.
  void SetUp() override {
    EnsureApp();
    InstallTerminationHandler([] {
      if (TShowCloseArea* w = TShowCloseArea::OpenWindow()) w->EndSession();
    });
    ChartWindowTest::SetUp();
  }
  // The count a query gives on the chart's database, -1 when it cannot be read.
  static int64_t Count(const char* sql) {
    fb::Attachment reader;
    reader.SetPath(ConfigRecord.DefaultDB);
    if (!reader.Connect()) return -1;
    fb::Transaction t(reader);
    fb::RowSet rs;
    fb::Result r = t.Execute(sql, {}, &rs);
    t.Commit();
    return r && !rs.rows.empty() ? rs.rows[0][0].AsInt() : -1;
  }
  int64_t BoatTracks() { return Count("select count(*) from markline where MLTYPE = 101"); }
  // The nodes stored with the boat tracks.
  int64_t BoatTrackNodes() {
    return Count("select count(*) from linenodes n join markline m on n.LNFKEY = m.MLKEY where m.MLTYPE = 101");
  }
  // Inshore, with a database and a first fix: the window shown with quick
  // track cycles and the handler that ends the session on a termination.
  void OpenWindowForTracking() {
    RunMode(true);
    Database();
    Fix(kLat, kLon, 12.5);
    Create();
    window->Plotter->MouseOverView = [] { return false; };
    window->Tracks->SetTrackCycleMs(5);
    window->ShowClose->FormShow();
    InstallTerminationHandler([] {
      if (TShowCloseArea* w = TShowCloseArea::OpenWindow()) w->EndSession();
    });
  }
  // The boat track started and fed northward until its line has points.
  void RecordBoatTrack() {
    window->Tracks->TrackBoatAction()->trigger();
    double north = 0;
    for (int i = 0; i < 40 && (!window->Tracks->BoatTrackLine() || window->Tracks->BoatTrackLine()->nodes.size() < 3);
         ++i) {
      north += 60.0 / 111194.93;
      Fix(kLat + north, kLon, 12.5);
      const uint64_t c = window->Tracks->TrackRecorder()->Cycles();
      ASSERT_TRUE(Until([&] { return window->Tracks->TrackRecorder()->Cycles() >= c + 2; }));
      QCoreApplication::processEvents();
    }
    ASSERT_GE(window->Tracks->BoatTrackLine()->nodes.size(), 3u);
  }
};

TEST_F(ChartSessionTest, SigtermWhileTrackingStoresTheTrackAndTheSettingsUnasked) {
  OpenWindowForTracking();
  ASSERT_NO_FATAL_FAILURE(RecordBoatTrack());
  window->FNetSettings.NetLength = 123;
  ASSERT_EQ(::raise(SIGTERM), 0);
  ASSERT_TRUE(Until([&] { return window->ShowClose->CloseDone(); }));
  EXPECT_TRUE(prompts.questions.empty());
  EXPECT_EQ(BoatTracks(), 1);
  EXPECT_EQ(IniFile(data + "/profiles/Inshore.profile").Read("DATA", "NetLength"), "123");
  EXPECT_FALSE(window->isVisible());
}

}  // namespace

// A termination signal that arrives while the window waits for a terrain
// build (Follow Boat moving the raster): the close runs once the build and
// its wait are over, never inside the wait (where the loader still fills the
// mark table the close reads), and the boat track being recorded is in the
// lines table when the program comes back.
TEST_F(ChartSessionTest, ATerminationDuringABuildClosesAfterItAndKeepsTheRecordingTrack) {
  OpenWindowForTracking();
  RecordBoatTrack();
  TKVTBitmapHDS& s = *window->FHeightSource;
  ASSERT_EQ(s.LoaderState, 2);
  // The signal comes from the loader thread in the middle of the build; the
  // build goes on until the window's thread has taken the request and has
  // had the time to run what it posted.
  const auto heightChanged = s.OnHeightChanged;
  std::atomic<bool> raised{false};
  s.OnHeightChanged = [&](void* sender) {
    if (!raised.exchange(true)) {
      ::kill(::getpid(), SIGTERM);
      for (int i = 0; i < 2500 && !TerminationRequested(); ++i) QThread::msleep(2);
      QThread::msleep(300);
    }
    if (heightChanged) heightChanged(sender);
  };
  ASSERT_TRUE(s.LoadRasterAt(float(s.CentreX), float(s.CentreY + 200)));
  EXPECT_TRUE(raised);
  EXPECT_TRUE(TerminationRequested());
  EXPECT_FALSE(window->ShowClose->CloseDone()) << "the close ran inside the build's wait";
  ASSERT_TRUE(Until([&] { return window->ShowClose->CloseDone(); }));
  EXPECT_TRUE(prompts.questions.empty());
  EXPECT_FALSE(window->ShowClose->TrackCloseTimedOut());
  // The program has ended: the track is in the database it starts on again.
  window.reset();
  dm.reset();
  EXPECT_EQ(BoatTracks(), 1);
  EXPECT_GE(BoatTrackNodes(), 2);
}
