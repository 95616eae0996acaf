// The tracks area on its own: the real track recorder thread reading fixes
// from the real ship record in shared memory, a scene with the marks' scene
// places over a height source window, a plain tool row with a lamp, and a
// recording of what the area asks of the rest of the window; no chart window
// and no database (a stopped track is cleared, not stored).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QMenu>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/TracksArea.h"
#include "chart/tests/AreaTestApp.h"
#include "controls/Prompt.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/ShipData.h"
#include "platform/testsupport/TempPrefix.h"
#include "scene/MarksLines.h"
#include "scene/TrackLines.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "store/BitmapHDS.h"

using namespace hx;
using namespace hx::chart;

namespace {

constexpr double kLat = -41.2, kLon = 174.8;

// What the area asked of the rest of the window, and the answers the test
// gives; it stands in for the context's conversions too.
class RecordingNeeds : public TTracksArea::TNeeds, public TSceneHeights {
 public:
  QWidget* lamp = nullptr;
  std::vector<std::string> calls;
  std::vector<QMenu*> menus;
  std::string panelTitle, panelText;
  TMarkRecord panelRecord;
  int panelTarget = -1;
  int32_t styleColour = 0;
  std::string styleText;

  float TerrainHeightAt(float, float) const override { return -10; }
  double DepthToSceneHeight(double depth) const override { return -depth; }
  void RefreshMarkLines() override { calls.push_back("refresh lines"); }
  QWidget* LastToolRowLamp() const override { return lamp; }
  void PopupMenu(QMenu& menu, const QPoint&) override { menus.push_back(&menu); }
  void ShowTrackInMarksPanel(const std::string& title, const TMarkRecord& record, int target) override {
    panelTitle = title;
    panelRecord = record;
    panelTarget = target;
  }
  void MarksPanelStyle(int32_t& colour, std::string& text) override {
    colour = styleColour;
    text = styleText;
  }
};

class TracksAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    ConfigRecord.DataPath = prefix_.path() + "/data";
    std::filesystem::create_directories(ConfigRecord.DataPath);
    ConfigRecord.DefaultDB.clear();  // no database: tracks are recorded, never stored
    ASSERT_TRUE(writer_.CreateDataBlock());
    ASSERT_TRUE(writer_.InitDataBlock());
    previousPrompts_ = SetPrompts(&prompts_);

    // A window of 64 cells of 10 m around the start.
    heights_.CellSize = 10;
    int32_t cx = 0, cy = 0;
    heights_.LatLongToCellIndex(kLat, kLon, cx, cy);
    heights_.OriginX = cx - 32;
    heights_.OriginY = cy - 32;
    SetWindow(0);
    marks_.SetHeightSource(&heights_);

    auto* row = new QHBoxLayout(&bar_);
    needs_.lamp = new QFrame(&bar_);
    row->addWidget(new QFrame(&bar_));
    row->addWidget(needs_.lamp);
    row->addWidget(new QFrame(&bar_));
    ctx_.MarksLines = &marks_;

    settings_.TrackMetres = 50;
    ctx_.Window = &bar_;
    ctx_.Scene = &scene_;
    ctx_.Settings = &settings_;
    ctx_.Heights = &needs_;
    ctx_.HeightSource = &heights_;
    area_ = std::make_unique<TTracksArea>(ctx_, needs_, &bar_);
    area_->SetTrackCycleMs(5);
    Fix(kLat, kLon);
  }

  void TearDown() override {
    area_.reset();
    SetPrompts(previousPrompts_);
  }

  // The height source's window, shifted north by degrees.
  void SetWindow(double north) {
    heights_.TopMicroLat = DegreesToMicro(false, kLat + north + 0.01);
    heights_.BottomMicroLat = DegreesToMicro(false, kLat + north - 0.01);
    heights_.LeftMicroLon = DegreesToMicro(true, kLon - 0.01);
    heights_.RightMicroLon = DegreesToMicro(true, kLon + 0.01);
  }

  // The way the logger publishes a fix: position, depth, then the time that
  // makes it new.
  void Fix(double lat, double lon) {
    writer_.SetPosition(lat, lon);
    writer_.SetFloatChannel(chDepth, 12.5);
    writer_.SetStatusWord1(0);
    writer_.SetDateTime(0, 17, 12, 2026);
    ++second_;
    writer_.SetDateTime(1, 10, (second_ / 60) % 60, second_ % 60);
  }

  static bool Until(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
      QCoreApplication::processEvents();
      if (done()) return true;
      QThread::msleep(5);
    }
    return done();
  }

  // Fixes 60 m apart northwards until the boat's line has n nodes.
  void Record(int n) {
    for (int i = 0; i < 40 && (!area_->BoatTrackLine() || int(area_->BoatTrackLine()->nodes.size()) < n); ++i) {
      north_ += 60.0 / 111194.93;
      Fix(kLat + north_, kLon);
      const uint64_t c = area_->TrackRecorder() ? area_->TrackRecorder()->Cycles() : 0;
      ASSERT_TRUE(Until([&] { return area_->TrackRecorder() && area_->TrackRecorder()->Cycles() >= c + 2; }));
      QCoreApplication::processEvents();
    }
    ASSERT_GE(int(area_->BoatTrackLine()->nodes.size()), n);
  }

  bool app_ = (hx_chart_testing::EnsureWidgetsApp(), true);  // before the widgets below
  hx::testing::TempPrefix prefix_;
  hx::testing::ScriptedPrompts prompts_;
  IPrompts* previousPrompts_ = nullptr;
  TShipData writer_;  // the logging service's side of the ship record
  sg::Scene scene_;
  TKVTBitmapHDS heights_{64};
  scene::TMarksLines marks_{{}, nullptr, nullptr, &scene_};
  THalvorixRecord settings_{};
  QWidget bar_;
  TChartContext ctx_;
  RecordingNeeds needs_;
  std::unique_ptr<TTracksArea> area_;
  int second_ = 0;
  double north_ = 0;
};

}  // namespace

// F9 starts the boat's track: its lamp (beside the last lamp of the row)
// turns green and the recorder's points are drawn at the marks' scene places
// above the seabed. Out of the height source's window the line hides; back
// inside it is drawn whole again. Stopping asks whether to save; No clears
// the track once the recorder has done so.
TEST_F(TracksAreaTest, ATrackIsRecordedHiddenOutsideTheWindowShownAgainAndCleared) {
  area_->CreateTrackActions();
  auto* row = qobject_cast<QBoxLayout*>(bar_.layout());
  ASSERT_EQ(row->count(), 5);
  EXPECT_EQ(row->itemAt(2)->widget(), area_->BoatTrackingLamp());
  EXPECT_EQ(row->itemAt(3)->widget(), area_->NetTrackingLamp());
  EXPECT_EQ(area_->BoatIndicatorColour(), 255);
  EXPECT_FALSE(area_->TrackNetAction()->isEnabled());  // only with the net in use

  area_->TrackBoatAction()->trigger();
  ASSERT_TRUE(area_->TrackBoatAction()->isChecked());
  EXPECT_EQ(area_->BoatIndicatorColour(), 65280);
  Record(3);
  sg::Lines& line = *area_->BoatTrackLine();
  EXPECT_TRUE(line.visible);
  EXPECT_EQ(line.lineColour, sg::colourFromWin(255u));
  {
    // Each node where the marks put the recorder's point, 5 m above the seabed.
    const scene::TTrackPointList& list = area_->TrackRecorder()->BoatPoints;
    std::lock_guard<std::mutex> g(list.Lock);
    ASSERT_GE(list.Points.size(), line.nodes.size());
    for (size_t i = 0; i < line.nodes.size(); ++i) {
      const QVector3D want = marks_.LatLongToScene(list.Points[i].Latitude, list.Points[i].Longitude, -15);
      EXPECT_LT((line.position() + line.nodes[i] - want).length(), 1e-3f) << i;
    }
  }

  // The window moves away from the track, and back.
  const size_t drawn = line.nodes.size();
  SetWindow(1);
  area_->UpdateTrackVisibility();
  EXPECT_FALSE(line.visible);
  EXPECT_TRUE(line.nodes.empty());
  EXPECT_EQ(area_->TrackRecorder()->BoatLineShown, 0);
  SetWindow(0);
  area_->UpdateTrackVisibility();
  EXPECT_TRUE(line.visible);
  EXPECT_GE(line.nodes.size(), drawn);
  EXPECT_EQ(area_->TrackRecorder()->BoatLineShown, 1);

  prompts_.answers = {false};
  area_->TrackBoatAction()->trigger();
  ASSERT_EQ(prompts_.questions.size(), 1u);
  EXPECT_EQ(prompts_.questions[0], "Do you wish to save your boat track line?");
  EXPECT_FALSE(area_->TrackBoatAction()->isEnabled());  // until the recorder has cleared the track
  ASSERT_TRUE(Until([&] { return area_->TrackBoatAction()->isEnabled(); }));
  EXPECT_FALSE(area_->TrackBoatAction()->isChecked());
  EXPECT_FALSE(line.visible);
  EXPECT_TRUE(line.nodes.empty());
  EXPECT_EQ(area_->BoatIndicatorColour(), 255);
  EXPECT_EQ(area_->TrackRecorder()->BoatState, scene::tsNone);
}

// At its limit the track asks once; "continue" turns the line green and
// drops its oldest node with the recorder's. The marks panel shows the live
// record, and its style goes onto that track. The default colours come from
// the chooser and are kept per user; a press on a lamp opens the track menu.
TEST_F(TracksAreaTest, LimitPanelStyleDefaultColoursAndTheLampsMenu) {
  std::vector<std::string> asked;
  area_->RunTrackLimitDialog = [&](const std::string& text) {
    asked.push_back(text);
    return int(mrOk);
  };
  area_->CreateTrackActions();
  area_->TrackBoatAction()->trigger();
  Record(4);
  scene::TTrackLines& t = *area_->TrackRecorder();
  sg::Lines& line = *area_->BoatTrackLine();
  const QVector3D second = line.position() + line.nodes[1];
  const size_t nodes = line.nodes.size();
  t.BoatLimitState = 1;
  area_->TrackLinesMessage(scene::tcBoatPointDropped);
  EXPECT_EQ(asked, std::vector<std::string>{"Boat track line has reached maximum length."});
  EXPECT_EQ(t.BoatLimitState, 2);
  EXPECT_EQ(line.nodes.size(), nodes - 1);
  EXPECT_LT((line.position() - second).length(), 1e-3f);
  EXPECT_EQ(line.nodes.front(), QVector3D());
  EXPECT_EQ(line.lineColour, sg::colourFromWin(32768u));
  EXPECT_TRUE(area_->TrackBoatAction()->isChecked());
  // A jump the recorder took has the marks and lines drawn again.
  area_->TrackLinesMessage(scene::tcJumpAccepted);
  EXPECT_EQ(needs_.calls, std::vector<std::string>{"refresh lines"});

  area_->ShowTrackDetails(0);
  EXPECT_EQ(needs_.panelTitle, "Boat Track");
  EXPECT_EQ(needs_.panelTarget, 1);
  EXPECT_EQ(needs_.panelRecord.Text, t.BoatTrackRecord().Text);
  needs_.styleColour = 0x00FFFF;
  needs_.styleText = "along the bank";
  area_->ApplyBoatTrackStyle();
  EXPECT_EQ(area_->BoatTrackColour(), 0x00FFFF);
  EXPECT_EQ(line.lineColour, sg::colourFromWin(0x00FFFFu));
  EXPECT_EQ(t.BoatTrackRecord().Colour, 0x00FFFF);
  EXPECT_EQ(t.BoatTrackRecord().Text, "along the bank");

  ctx_.Dialogs.ChooseColour = [](int32_t& c) {
    c = 0x123456;
    return true;
  };
  area_->mnuTrackNetColourClick();
  EXPECT_EQ(area_->NetTrackColour(), 0x123456);
  EXPECT_EQ(ReadUserInt("NetTrackColour", 0, false), 0x123456);
  ctx_.Dialogs.ChooseColour = [](int32_t&) { return false; };
  area_->mnuTrackBoatColourClick();
  EXPECT_EQ(ReadUserInt("BoatTrackColour", 255, false), 255);

  area_->shpBoatTrackingMouseDown(area_->NetTrackingLamp(), QPoint(2, 2));
  EXPECT_EQ(needs_.menus, std::vector<QMenu*>{area_->TrackLinesMenu()});
  EXPECT_EQ(area_->TrackLinesMenu()->actions().value(0), area_->TrackBoatAction());
}
