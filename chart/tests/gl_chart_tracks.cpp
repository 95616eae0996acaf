// Live boat tracks in the chart window with the real recorder thread, fixes
// written into the real ship record and tracks stored in a real database.
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QThread>

#include <chrono>
#include <functional>

#include "chart/tests/ChartWindowFixture.h"
#include "controls/Prompt.h"
#include "controls/ButtonComps.h"
#include "mapedit/MessageDialogs.h"
#include "mapedit/TBMarks.h"
#include "scene/TrackLines.h"
#include "scenegraph/Shapes.h"
#include "store/FbClient.h"

namespace {

// Drives boat track recording from the chart window's action through the recorder thread to the
// database and back to the drawn line. Each test calls Start first, which puts the database and a
// first fix in place before the window is made. Record then writes fixes and waits for the
// recorder to take them, so the drawn line grows as it would at sea. What was stored is read back
// through a separate connection, after the recorder has reported the track cleared. Some tests
// also send the recorder's messages by hand, to reach states that would otherwise take a long
// track or a failure.
class ChartTracksTest : public ChartWindowTest {
 protected:
  void Start() {
    RunMode(true);
    Database();
    Fix(kLat, kLon, 12.5);
    Create();
    // A short cycle keeps the waits in Record brief, since each fix there waits for two cycles.
    window->Tracks->FTrackCycleMs = 5;
    window->Plotter->MouseOverView = [] { return false; };
  }
  // Fixes 60 m apart northwards until the line has n nodes.
  void Record(int n) {
    // The node count is looked at before each fix, so a line that already has n nodes gets no
    // more. The limit of 40 fixes ends the loop if the line never grows.
    for (int i = 0; i < 40 && (!window->Tracks->BoatTrackLine || int(window->Tracks->BoatTrackLine->nodes.size()) < n); ++i) {
      // One degree of latitude is about 111194.93 m, so each step adds 60 / 111194.93, about
      // 0.00054 degrees.
      north_ += 60.0 / 111194.93;
      Fix(kLat + north_, kLon, 12.5);
      const uint64_t c = window->Tracks->FTrackLines ? window->Tracks->FTrackLines->Cycles() : 0;
      // Two more cycles, not one: the cycle under way when the fix was written may have read the
      // position before it, while the one after must see the new fix.
      ASSERT_TRUE(Until([&] { return window->Tracks->FTrackLines && window->Tracks->FTrackLines->Cycles() >= c + 2; }));
      QCoreApplication::processEvents();
    }
    ASSERT_GE(int(window->Tracks->BoatTrackLine->nodes.size()), n);
  }
  // Stored boat tracks and their nodes.
  std::pair<int64_t, int64_t> TrackRows() {
    fb::Attachment reader;
    reader.SetPath(ConfigRecord.DefaultDB);
    // -1 can't be mistaken for a count, so a failed read fails the comparison with 0 or 1 in the
    // tests.
    if (!reader.Connect()) return {-1, -1};
    fb::Transaction t(reader);
    fb::RowSet rs;
    // The join gives one row per node, hence the distinct: one track with 3 nodes counts as 1 and
    // 3. The left join keeps a track without nodes, which counts as 1 and 0 because count skips
    // nulls.
    fb::Result r = t.Execute(
        "select count(distinct m.MLKEY), count(n.LNFKEY) from markline m "
        "left join linenodes n on n.LNFKEY = m.MLKEY where m.MLTYPE = 101", {}, &rs);
    EXPECT_TRUE(r) << r.error;
    t.Commit();
    if (!r || rs.rows.empty()) return {-1, -1};
    return {rs.rows[0][0].AsInt(), rs.rows[0][1].AsInt()};
  }
  void Shot() {
    window->resize(1024, 768);
    window->ShowClose->FormShow();
    for (int i = 0; i < 5; ++i) {
      Pass();
      window->GLSceneViewer1->update();
      QCoreApplication::processEvents();
    }
    // Without HX_TEST_SHOTS the picture goes to the test's data directory. It is for looking at;
    // no test compares it.
    const char* dir = std::getenv("HX_TEST_SHOTS");
    GrabChartWindow(*window).save(QString::fromStdString(std::string(dir ? dir : data.c_str()) + "/chart_track.png"));
  }
  // Gives the first column of the first row, so it suits single counts. A failed connection, a
  // failed statement or an empty result gives -1.
  int64_t Select(const std::string& sql) {
    fb::Attachment reader;
    reader.SetPath(ConfigRecord.DefaultDB);
    if (!reader.Connect()) return -1;
    fb::Transaction t(reader);
    fb::RowSet rs;
    fb::Result r = t.Execute(sql, {}, &rs);
    EXPECT_TRUE(r) << r.error;
    t.Commit();
    return r && !rs.rows.empty() ? rs.rows[0][0].AsInt() : -1;
  }
  // Degrees north of kLat reached so far. It is kept between calls of Record, so a second call
  // carries on from the last fix instead of going back over the track.
  double north_ = 0;
};

TEST_F(ChartTracksTest, StoppingAsksAndYesStoresOneTrackNoStoresNone) {
  Start();
  struct Case {
    bool save;
    int64_t rows;
  };
  // "No" has to come first: TrackRows counts the whole database, so the refused track must leave 0
  // rows for the saved one to make exactly 1.
  for (const Case c : {Case{false, 0}, Case{true, 1}}) {
    SCOPED_TRACE(c.save ? "Yes" : "No");
    window->Tracks->actTrackBoat->trigger();  // F9
    ASSERT_TRUE(window->Tracks->actTrackBoat->isChecked());
    EXPECT_EQ(window->Tracks->FBoatIndicatorColour, 65280);
    Record(3);
    EXPECT_TRUE(window->Tracks->BoatTrackLine->visible);
    // Taken before the stop, because clearing empties the line. The recorder may still add points
    // after this, so the stored count is only held to a minimum: 3 drawn nodes need at least 2
    // node rows.
    const int64_t drawn = int64_t(window->Tracks->BoatTrackLine->nodes.size());
    if (c.save) Shot();
    const size_t before = prompts.questions.size();
    // The answer must be waiting before the trigger, as the question is asked and answered inside
    // it.
    prompts.answers = {c.save};
    window->Tracks->actTrackBoat->trigger();
    ASSERT_EQ(prompts.questions.size(), before + 1);
    EXPECT_EQ(prompts.questions.back(), "Do you wish to save your boat track line?");
    EXPECT_FALSE(window->Tracks->actTrackBoat->isEnabled());  // until the recorder has cleared the track
    // The recorder finishes on its own thread, so the line and the database are looked at only
    // after this wait.
    ASSERT_TRUE(Until([&] { return window->Tracks->actTrackBoat->isEnabled(); }));
    EXPECT_FALSE(window->Tracks->actTrackBoat->isChecked());
    EXPECT_FALSE(window->Tracks->BoatTrackLine->visible);
    EXPECT_TRUE(window->Tracks->BoatTrackLine->nodes.empty());
    EXPECT_EQ(window->Tracks->FBoatIndicatorColour, 255);
    const auto rows = TrackRows();
    EXPECT_EQ(rows.first, c.rows);
    if (c.rows) EXPECT_GE(rows.second, drawn - 1);  // the first point is the line's own position
    else EXPECT_EQ(rows.second, 0);
  }
  // The same type that TrackRows selects on.
  EXPECT_EQ(window->Tracks->FBoatTrackRecord.MarkType, 101);
}

TEST_F(ChartTracksTest, ARecorderThatDiedIsJoinedAndTheNextStartMakesANewOne) {
  Start();
  window->Tracks->actTrackBoat->trigger();
  Record(2);
  const scene::TTrackLines* first = window->Tracks->FTrackLines.get();
  // Called directly while the recorder is still running, so the handler has a live thread to end
  // before FTrackLines becomes null.
  window->Tracks->TrackRecorderFailed("Error in Trackloop. Error=injected");
  EXPECT_EQ(window->Tracks->FTrackLines, nullptr);
  EXPECT_FALSE(window->Tracks->actTrackBoat->isChecked());
  EXPECT_TRUE(window->Tracks->actTrackBoat->isEnabled());
  EXPECT_FALSE(window->Tracks->BoatTrackLine->visible);
  window->Tracks->actTrackBoat->trigger();
  ASSERT_NE(window->Tracks->FTrackLines, nullptr);
  EXPECT_TRUE(window->Tracks->FTrackLines->isRunning());
  (void)first;
  Record(2);
  EXPECT_EQ(window->Tracks->FBoatIndicatorColour, 65280);
}

TEST_F(ChartTracksTest, TheLimitQuestionKeepsOrStopsTheTrack) {
  Start();
  std::vector<std::string> asked;
  // Captured by reference, so changing it later changes the dialog's next reply.
  int answer = mrOk;
  window->Tracks->RunTrackLimitDialog = [&](const std::string& text) {
    asked.push_back(text);
    return answer;
  };
  window->Tracks->actTrackBoat->trigger();
  // Four nodes, so that the third exists and two can be dropped with the line still having some
  // left.
  Record(4);
  scene::TTrackLines& t = *window->Tracks->FTrackLines;
  sg::Lines& line = *window->Tracks->BoatTrackLine;
  // Continue (or the count ran out): the line turns green and follows the
  // recorder, which dropped its oldest point; it asks only once.
  const QVector3D third = line.position() + line.nodes[2];
  const size_t nodes = line.nodes.size();
  // Set by hand instead of recording up to the limit. The first message finds 1, asks and leaves
  // 2; the second finds 2 and drops its point without asking.
  t.BoatLimitState = 1;
  window->Tracks->TrackLinesMessage(scene::tcBoatPointDropped);
  window->Tracks->TrackLinesMessage(scene::tcBoatPointDropped);
  EXPECT_EQ(asked, std::vector<std::string>{"Boat track line has reached maximum length."});
  EXPECT_EQ(t.BoatLimitState, 2);
  EXPECT_EQ(line.nodes.size(), nodes - 2);
  EXPECT_EQ(line.lineColour, sg::colourFromWin(32768u));
  // Nodes are relative to the line's position. Dropping two of p0, p1, p2, p3 makes p2 the new
  // origin, so the position must equal the old third point and the first node must be zero, or the
  // track would shift on the chart.
  EXPECT_LT((line.position() - third).length(), 1e-3f);
  EXPECT_EQ(line.nodes.front(), QVector3D());
  EXPECT_TRUE(window->Tracks->actTrackBoat->isChecked());

  // Stop without saving: unchecked, and the recorder clears the track.
  answer = mrNo;
  // Back to 1, since at 2 the question counts as asked and the new answer would never be used.
  t.BoatLimitState = 1;
  window->Tracks->TrackLinesMessage(scene::tcBoatPointDropped);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_FALSE(window->Tracks->actTrackBoat->isChecked());
  ASSERT_TRUE(Until([&] { return window->Tracks->FTrackLines->BoatState == scene::tsNone && window->Tracks->actTrackBoat->isEnabled(); }));
  EXPECT_EQ(TrackRows().first, 0);
}

TEST_F(ChartTracksTest, SavingShowsTheProgressWindowAndTheColoursAndStyleFollowTheChoices) {
  Start();
  window->Tracks->actTrackBoat->trigger();
  Record(2);
  // Out of the raster window the line hides; back inside it is whole again.
  TKVTBitmapHDS& hds = *window->FHeightSource;
  // The recorder keeps running, so the line may come back with more nodes than this but not with
  // fewer.
  const size_t drawn = window->Tracks->BoatTrackLine->nodes.size();
  // Both edges move by the same amount, which leaves the window's height alone but takes it off
  // the track. The same amount is added back below, so the rest of the test has the original
  // window.
  hds.TopMicroLat -= 10000000;
  hds.BottomMicroLat -= 10000000;
  window->Tracks->UpdateTrackVisibility();
  EXPECT_FALSE(window->Tracks->BoatTrackLine->visible);
  EXPECT_TRUE(window->Tracks->BoatTrackLine->nodes.empty());
  EXPECT_EQ(window->Tracks->FTrackLines->BoatLineShown, 0);
  hds.TopMicroLat += 10000000;
  hds.BottomMicroLat += 10000000;
  window->Marks->RefreshLines(false);
  EXPECT_TRUE(window->Tracks->BoatTrackLine->visible);
  EXPECT_GE(window->Tracks->BoatTrackLine->nodes.size(), drawn);
  // Saving starts: the progress window shows until the track is cleared.
  window->Tracks->TrackLinesMessage(scene::tcBoatSaving);
  ASSERT_NE(TdlgProgress::Current(), nullptr);
  EXPECT_EQ(TdlgProgress::Current()->Message(), "Saving boat trackline please wait...");
  EXPECT_TRUE(TdlgProgress::Current()->isVisible());
  // The net's clearing leaves the boat's note alone.
  window->Tracks->FTrackLines->NetState = scene::tsCleared;
  window->Tracks->TrackLinesMessage(scene::tcNetCleared);
  ASSERT_NE(TdlgProgress::Current(), nullptr);

  // The live track's panel shows the record the recorder keeps; its style
  // changes that track only.
  window->Tracks->ShowTrackDetails(0);
  EXPECT_TRUE(window->Marks->PanelView().Visible);
  EXPECT_EQ(window->Marks->PanelView().Title, "Boat Track");
  EXPECT_EQ(window->FMarksEditTarget, 1);
  EXPECT_EQ(window->Marks->PanelView().Text, window->Tracks->FTrackLines->BoatTrackRecord().Text);
  // Chosen in the panel and saved with its button.
  TdlgTBMarks* panel = window->Marks->ExistingMarksPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->EditTarget, 1);
  EXPECT_EQ(panel->lblLineMark->text(), "Boat Track");
  panel->shpColour->SetBrushColor(0x00FFFF);
  panel->mmoMark->setPlainText("along the bank");
  // Counted before the click, to show that the button changed the live track's record and did not
  // insert a mark.
  const int64_t marks = Select("select count(*) from markline");
  QTest::mouseClick(panel->btnSaveMark, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(Select("select count(*) from markline"), marks);  // no mark saved in its place
  EXPECT_EQ(window->Tracks->BoatTrackLine->lineColour, sg::colourFromWin(0x00FFFFu));
  EXPECT_EQ(window->Tracks->FTrackLines->BoatTrackRecord().Colour, 0x00FFFF);
  EXPECT_EQ(window->Tracks->FTrackLines->BoatTrackRecord().Text, "along the bank");
  // The panel's colour belongs to this one track, so the stored default must not follow it.
  EXPECT_EQ(ReadUserInt("BoatTrackColour", 255, false), 255);

  // The default colours: the chosen colour becomes the setting.
  window->ChooseColour = [](int32_t& c) {
    c = 0x123456;
    return true;
  };
  window->Tracks->mnuTrackNetColourClick();
  EXPECT_EQ(window->Tracks->FNetTrackColour, 0x123456);
  EXPECT_EQ(ReadUserInt("NetTrackColour", 0, false), 0x123456);
  // A chooser that returns false stands for a cancelled choice, which must leave the boat's stored
  // colour as it was.
  window->ChooseColour = [](int32_t&) { return false; };
  window->Tracks->mnuTrackBoatColourClick();
  EXPECT_EQ(ReadUserInt("BoatTrackColour", 255, false), 255);

  // The clear message closes the boat's note.
  prompts.answers = {false};
  // The saving message above was sent by hand, so the track is still recording and this trigger
  // really stops it. Its clearing, which arrives later from the recorder, is what closes the
  // progress window.
  window->Tracks->actTrackBoat->trigger();
  ASSERT_TRUE(Until([&] { return window->Tracks->actTrackBoat->isEnabled(); }));
  EXPECT_EQ(TdlgProgress::Current(), nullptr);
}

}  // namespace
