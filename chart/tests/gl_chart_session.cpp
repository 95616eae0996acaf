// A termination signal while the boat track records: the window closes as
// at the end of a session, the track is stored without a question and the
// settings are written. Its own program: the signal handler and the
// cancelled prompts stay for the rest of the process.
#include <QAction>
#include <QThread>
#include <signal.h>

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
  int64_t BoatTracks() {
    fb::Attachment reader;
    reader.SetPath(ConfigRecord.DefaultDB);
    if (!reader.Connect()) return -1;
    fb::Transaction t(reader);
    fb::RowSet rs;
    fb::Result r = t.Execute("select count(*) from markline where MLTYPE = 101", {}, &rs);
    t.Commit();
    return r && !rs.rows.empty() ? rs.rows[0][0].AsInt() : -1;
  }
};

TEST_F(ChartSessionTest, SigtermWhileTrackingStoresTheTrackAndTheSettingsUnasked) {
  RunMode(true);
  Database();
  Fix(kLat, kLon, 12.5);
  Create();
  window->Plotter->MouseOverView = [] { return false; };
  window->Tracks->FTrackCycleMs = 5;
  window->ShowClose->FormShow();
  InstallTerminationHandler([] {
    if (TShowCloseArea* w = TShowCloseArea::OpenWindow()) w->EndSession();
  });
  window->Tracks->actTrackBoat->trigger();
  double north = 0;
  for (int i = 0; i < 40 && (!window->Tracks->BoatTrackLine || window->Tracks->BoatTrackLine->nodes.size() < 3); ++i) {
    north += 60.0 / 111194.93;
    Fix(kLat + north, kLon, 12.5);
    const uint64_t c = window->Tracks->FTrackLines->Cycles();
    ASSERT_TRUE(Until([&] { return window->Tracks->FTrackLines->Cycles() >= c + 2; }));
    QCoreApplication::processEvents();
  }
  ASSERT_GE(window->Tracks->BoatTrackLine->nodes.size(), 3u);
  window->FNetSettings.NetLength = 123;
  ASSERT_EQ(::raise(SIGTERM), 0);
  ASSERT_TRUE(Until([&] { return window->ShowClose->FCloseDone; }));
  EXPECT_TRUE(prompts.questions.empty());
  EXPECT_EQ(BoatTracks(), 1);
  EXPECT_EQ(IniFile(data + "/profiles/Inshore.profile").Read("DATA", "NetLength"), "123");
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
