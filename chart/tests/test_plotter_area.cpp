// The plotter link area on its own: built with a context and a recording of
// what it asks of the rest of the window, with real plotter blocks and a
// real ship record in shared memory (the test plays the plotter and the
// logger), a real height source and plain scene groups; no window, no GL.
#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/PlotterArea.h"
#include "chart/tests/AreaTestApp.h"
#include "controls/testsupport/ScriptedPrompts.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/ShipData.h"
#include "platform/testsupport/TempPrefix.h"
#include "scene/GLTerrainRenderer.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "store/BitmapHDS.h"

using namespace hx;
using namespace hx::chart;

namespace {

constexpr double kLat = 57.2, kLon = 10.4;

// What the area asked of the rest of the window.
// It stands in for the context's conversions too.
class RecordingNeeds : public TPlotterArea::TNeeds, public TSceneHeights {
 public:
  std::vector<std::string> calls;
  std::optional<bool> targetsTicked = true;
  bool flipChanged = true, selectionIsLine = false;
  std::vector<bool> removeAllEnabled;
  std::vector<float> headings;

  // Two scene units per metre, so a height shows where it came from.
  double DepthToSceneHeight(double metres) const override { return 2 * metres; }
  int32_t CellSizeForLatitude(double) const override { return 25; }
  void ClearHighlight() override { calls.push_back("clear highlight"); }
  void UntickFollowBoat() override { calls.push_back("untick follow"); }
  void RunPlotterSettings(const std::string& caption) override { calls.push_back("settings " + caption); }
  void TurnToHeading(sg::SceneObject&, float heading) override { headings.push_back(heading); }
  std::optional<bool> RadarTargetsTicked() const override { return targetsTicked; }
  bool FlipSelectionOnPlotter(bool& line) override {
    calls.push_back("flip");
    line = selectionIsLine;
    return flipChanged;
  }
  bool ClearPlotterFlags() override {
    calls.push_back("clear flags");
    return selectionIsLine;
  }
  void EnableRemoveAllFromPlotter(bool on) override { removeAllEnabled.push_back(on); }
  int Count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }
};

class PlotterArea : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    ConfigRecord.DataPath = prefix.path() + "/data";
    ConfigRecord.InstallPath = prefix.path() + "/install";  // no target model: an empty one
    std::filesystem::create_directories(ConfigRecord.DataPath);
    previousPrompts = SetPrompts(&prompts);
    // The chart makes the blocks; the plotter and the logger connect to them.
    ASSERT_TRUE(ship.CreatePlotterMarks());
    ASSERT_TRUE(ship.CreatePlotterLines());
    ASSERT_TRUE(ship.CreatePlotterData());
    ship.ClearPlotterMarks();
    ship.ClearPlotterLines();
    ASSERT_TRUE(plotter.ConnectPlotterBlocks());
    ASSERT_TRUE(plotter.ConnectPlotterData());
    ASSERT_TRUE(logger.CreateDataBlock());
    ASSERT_TRUE(logger.InitDataBlock());

    settings.SharePlotter = 1;
    settings.SharedMemoryVersion = 2;
    settings.PlotterMarkSize = 2;
    settings.PlotterMarkHeight = 5;  // metres: the depth unit is metres here
    settings.PlotterLineHeight = 1;
    settings.GhostCursor = 1;
    heights.SetRasterOrigin(kLat, kLon);
    heights.WindowRight = heights.WindowTop = 64;
    boatModel.setScale(QVector3D(0.5f, 0.5f, 0.5f));
    ctx.Window = &window;
    ctx.Settings = &settings;
    ctx.Heights = &needs;
    ctx.Dialogs.ChooseColour = [](int32_t& colour) {
      colour = 0x00FF00;
      return true;
    };
    ctx.Ship = &ship;
    ctx.HeightSource = &heights;
    ctx.Parts.TerrainRenderer1 = &terrain;
    ctx.Parts.BoatCube = &boat;
    ctx.Parts.BoatModel = &boatModel;
    ctx.Parts.CursorSprite = &cursor;
    area = std::make_unique<TPlotterArea>(ctx, needs);
    area->SetSceneGroups(&marks, &lines, &targets, &readout);
    area->MouseOverView = [this] { return mouseOverView; };
  }
  void TearDown() override {
    area.reset();
    SetPrompts(previousPrompts);
  }

  // The plotter's side: a change to a block under its mutex, flagged.
  void PutMark(int entry, double lat, double lon, int32_t colour) {
    TPlotterMarks* b = nullptr;
    ASSERT_TRUE(plotter.GetPlotterMarks(b));
    ASSERT_TRUE(plotter.PlotterMarksBlock().Lock());
    TPlotterMark m;
    m.Lat = lat;
    m.Lon = lon;
    m.Colour = colour;
    m.Symbol = 65;
    EncodePlotterMark(b->Entries[entry], m);
    b->Header[0] = 1;
    plotter.PlotterMarksBlock().Unlock();
  }
  void PutLine(int slot, const std::vector<std::pair<double, double>>& points) {
    TPlotterLines* b = nullptr;
    ASSERT_TRUE(plotter.GetPlotterLines(b));
    ASSERT_TRUE(plotter.PlotterLinesBlock().Lock());
    TPlotterLine& l = b->Lines[slot];
    std::memset(&l, 0, sizeof l);
    SetPlotterLineHeader(l, 1, 255);
    for (size_t i = 0; i < points.size(); ++i) WritePlotterPoint(l.Points[i], points[i].first, points[i].second);
    b->Header[0] = 1;
    plotter.PlotterLinesBlock().Unlock();
  }
  // The "written" flags of the chart's halves of the blocks: 1 marks, 2 lines.
  int WrittenBlocks() {
    TPlotterMarks* m = nullptr;
    TPlotterLines* l = nullptr;
    EXPECT_TRUE(plotter.GetPlotterMarks(m));
    EXPECT_TRUE(plotter.GetPlotterLines(l));
    const int written = (m->Header[1] ? 1 : 0) | (l->Header[1] ? 2 : 0);
    m->Header[1] = 0;
    l->Header[1] = 0;
    return written;
  }
  QVector3D CellPoint(double lat, double lon) const {
    float x = 0, z = 0;
    heights.LatLongToCell(lat, lon, x, z);
    return QVector3D(-x, 0, z);
  }

  bool app_ = (hx_chart_testing::EnsureWidgetsApp(), true);  // before the widgets below
  hx::testing::TempPrefix prefix;
  hx::testing::ScriptedPrompts prompts;
  IPrompts* previousPrompts = nullptr;
  TShipData ship;     // the chart's
  TShipData plotter;  // the plotter's side of the blocks
  TShipData logger;   // the logging service's side of the ship record
  THalvorixRecord settings{};
  TKVTBitmapHDS heights{64};
  scene::TGLTerrainRenderer terrain;  // no source: the seabed at 0
  sg::Dummy boat, boatModel, marks, lines, targets;
  sg::HUDText readout;
  sg::Sprite cursor;
  QWidget window;
  TChartContext ctx;
  RecordingNeeds needs;
  std::unique_ptr<TPlotterArea> area;
  bool mouseOverView = false;
};

// The plotter's entries become sprites and lines at their cells, standing at
// their set heights above the seabed; entries that cannot be on a chart draw
// nothing; an unchanged block rebuilds nothing, a forced load everything.
TEST_F(PlotterArea, PlotsComeFromTheShipRecordOnceEach) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  PutMark(0, kLat + 0.001, kLon + 0.001, 255);
  PutMark(1, nan, kLon, 255);
  PutMark(2, 95, kLon, 255);
  PutMark(3, kLat + 0.0005, kLon + 0.002, 32768);
  PutLine(0, {{kLat, kLon}, {kLat + 0.002, kLon + 0.002}, {kLat + 0.003, kLon + 0.001}});
  PutLine(1, {{nan, kLon}, {kLat, kLon}});

  area->LoadPlotterPlots(false);
  ASSERT_EQ(marks.childCount(), 2);
  EXPECT_EQ(marks.child(0)->tag, 1);
  EXPECT_EQ(marks.child(1)->tag, 4);
  // 2 x 6 units wide, the foot 5 m (10 scene units) above the seabed at 0.
  auto* sprite = dynamic_cast<sg::Sprite*>(marks.child(0));
  ASSERT_NE(sprite, nullptr);
  EXPECT_FLOAT_EQ(sprite->width, 12);
  const QVector3D at = CellPoint(kLat + 0.001, kLon + 0.001);
  EXPECT_NEAR(sprite->position().x(), at.x(), 1e-3);
  EXPECT_NEAR(sprite->position().z(), at.z(), 1e-3);
  EXPECT_FLOAT_EQ(sprite->position().y(), 10 + 6);
  ASSERT_EQ(lines.childCount(), 1);
  auto* line = dynamic_cast<sg::Lines*>(lines.child(0));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->tag, 1);
  ASSERT_GT(line->nodes.size(), 2u);
  for (const QVector3D& n : line->nodes) EXPECT_FLOAT_EQ(n.y(), 2);  // 1 m above the seabed
  EXPECT_EQ(area->PlotterMarkBuilds(), 2);
  EXPECT_EQ(area->PlotterLineBuilds(), 1);

  // Flagged again with nothing changed, or after a settings change: nothing is rebuilt.
  PutMark(0, kLat + 0.001, kLon + 0.001, 255);
  area->SetPlotterChanged();
  area->LoadPlotterPlots(false);
  EXPECT_EQ(area->PlotterMarkBuilds(), 2);
  EXPECT_EQ(area->PlotterLineBuilds(), 1);
  EXPECT_FALSE(area->PlotterChanged());
  // One entry changes colour: only it is rebuilt.
  PutMark(3, kLat + 0.0005, kLon + 0.002, 16711680);
  area->LoadPlotterPlots(false);
  EXPECT_EQ(area->PlotterMarkBuilds(), 3);
  EXPECT_EQ(marks.childCount(), 2);
  // A unit change forces a rebuild of everything at the new heights.
  settings.PlotterMarkHeight = 0;
  area->LoadPlotterPlots(true);
  EXPECT_EQ(area->PlotterMarkBuilds(), 5);
  EXPECT_EQ(area->PlotterLineBuilds(), 2);
  ASSERT_EQ(marks.childCount(), 2);
  EXPECT_FLOAT_EQ(marks.child(0)->position().y(), 6);

  // Without plotter sharing nothing is read.
  settings.SharePlotter = 0;
  PutMark(5, kLat, kLon, 255);
  area->LoadPlotterPlots(true);
  EXPECT_EQ(marks.childCount(), 2);
}

// "Display On Plotter" and "Remove all from Plotter" write the block of the
// selection's kind, and only when the marks store's flag changed.
TEST_F(PlotterArea, PlotterSwitchesOfTheSelectionWriteTheirBlock) {
  MarkTable[1] = {};
  MarkTable[1].Key = 11;
  MarkTable[1].MarkType = 1;
  MarkTable[1].Colour = 255;
  MarkTable[1].Lat = kLat;
  MarkTable[1].Lon = kLon;
  MarkTable[1].OnPlotter = 1;
  MarkTable[2].MarkType = -1;
  WrittenBlocks();
  struct Case {
    bool changed, line;
    int written;
  } cases[] = {{true, false, 1}, {true, true, 2}, {false, false, 0}, {false, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.changed) + "/" + std::to_string(c.line));
    needs.flipChanged = c.changed;
    needs.selectionIsLine = c.line;
    area->mnuDisplayOnPlotterClick();
    EXPECT_EQ(WrittenBlocks(), c.written);
    EXPECT_EQ(needs.removeAllEnabled.back(), true);
  }
  // The flagged mark is in the chart's half of the marks block.
  TPlotterMarks* m = nullptr;
  ASSERT_TRUE(plotter.GetPlotterMarks(m));
  EXPECT_NEAR(DecodePlotterMark(m->Entries[64]).Lat, kLat, 1e-9);
  for (bool line : {false, true}) {
    needs.selectionIsLine = line;
    area->mnuRemoveAllClick();
    EXPECT_EQ(WrittenBlocks(), line ? 2 : 1);
    EXPECT_EQ(needs.removeAllEnabled.back(), false);
  }
  EXPECT_EQ(needs.Count("clear flags"), 2);
}

// Radar targets stand at the range and bearing from the boat, turned to
// their heading, only while "Display Radar Targets" is ticked; the shown
// target's read-out follows its updates; clearing removes them all.
TEST_F(PlotterArea, RadarTargetsFollowTheLoggerWhileTicked) {
  ASSERT_TRUE(logger.AddTarget(7, 1, 0.5f, 90, 45, 10, 0.2f, 3));
  for (std::optional<bool> ticked : {std::optional<bool>(), std::optional<bool>(false)}) {
    needs.targetsTicked = ticked;
    area->ReadTargets();
    EXPECT_EQ(targets.childCount(), 0);
  }
  needs.targetsTicked = true;
  area->ReadTargets();
  ASSERT_EQ(targets.childCount(), 1);
  sg::SceneObject* t7 = targets.findChild("Target7", false);
  ASSERT_NE(t7, nullptr);
  EXPECT_EQ(t7->tag, 7);
  EXPECT_EQ(t7->scale(), boatModel.scale());
  EXPECT_EQ(needs.headings, std::vector<float>{45});
  // The boat cube stands at the raster's origin.
  double boatLat = 0, boatLon = 0;
  heights.CellToLatLong(0, 0, boatLat, boatLon);
  double lat = 0, lon = 0;
  ASSERT_EQ(DestinationPoint(90, lat, lon, boatLat, boatLon, 0.5 * 1852), 0);
  const QVector3D at = CellPoint(lat, lon);
  EXPECT_NEAR(t7->position().x(), at.x(), 0.05);
  EXPECT_NEAR(t7->position().z(), at.z(), 0.05);

  area->SelectTarget(t7);
  area->mnuTargetDataClick();
  EXPECT_EQ(readout.text, "waiting next update...");
  ASSERT_TRUE(logger.AddTarget(7, 1, 1.0f, 0, 90, 12.5f, 0.25f, 4));
  area->ReadTargets();
  EXPECT_EQ(targets.childCount(), 1);
  EXPECT_EQ(readout.text.toStdString(), "Spd:12.5kt Rng:1.0nm Brg:0 Hdg:90\n\r CPA:0.3nm CPAT:4.0m");
  area->mnuClearTargetDataClick();
  EXPECT_TRUE(readout.text.isEmpty());

  // Unticking stores the choice and clears the targets.
  needs.targetsTicked = false;
  area->mnuTrackingClick();
  EXPECT_EQ(targets.childCount(), 0);
  EXPECT_EQ(area->SelectedTarget(), nullptr);
  SettingValue v;
  ReadUserSetting("DisplayArpa", "b", SettingValue(), false, v);
  EXPECT_FALSE(AsBool(v));
}

// The plotter's cursor shows over its cell while the mouse is elsewhere,
// messages closer than 100 ms apart are dropped, both zero hides it.
TEST_F(PlotterArea, GhostCursorFollowsThePlottersCursor) {
  const double lat = kLat + 0.002, lon = kLon + 0.001;
  const auto wParam = int64_t(std::llround(lat * 1e6)), lParam = int64_t(std::llround(lon * 1e6));
  area->CursorMessageReceiver(wParam, lParam);
  ASSERT_TRUE(cursor.visible);
  const QVector3D at = CellPoint(lat, lon);
  EXPECT_NEAR(cursor.position().x(), at.x(), 1e-2);
  EXPECT_NEAR(cursor.position().z(), at.z(), 1e-2);
  EXPECT_TRUE(ctx.Requests.Raised(TFrameRequest::View));
  area->CursorMessageReceiver(0, 0);  // too soon after the last
  EXPECT_TRUE(cursor.visible);
  area->SetLastCursorMessageMs(area->LastCursorMessageMs() - 1000);
  area->CursorMessageReceiver(0, 0);
  EXPECT_FALSE(cursor.visible);
  // With the mouse over the view the skipper's own cursor counts.
  mouseOverView = true;
  area->SetLastCursorMessageMs(area->LastCursorMessageMs() - 1000);
  area->CursorMessageReceiver(wParam, lParam);
  EXPECT_FALSE(cursor.visible);
}

// "Goto Plotter" refuses a centre that is no position and leaves the view.
TEST_F(PlotterArea, GotoPlotterRefusesAnUnusableCentre) {
  TPlotterData* data = nullptr;
  ASSERT_TRUE(plotter.GetPlotterData(data));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int off : {129, 145}) std::memcpy(data->Bytes + off, &nan, 8);
  for (int off : {137, 153}) std::memcpy(data->Bytes + off, &kLon, 8);
  area->btnPlotterClick();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].rfind("Invalid coordinates from Plotter. Lat:", 0), 0u);
  EXPECT_EQ(ctx.State.FViewLatitude, 0);
  EXPECT_EQ(needs.Count("clear highlight"), 0);
  // The settings window carries the plotter kind's caption.
  area->mnuPlotterClick();
  ASSERT_EQ(needs.calls.size(), 1u);
  EXPECT_EQ(needs.calls[0].rfind("settings ", 0), 0u);
}

}  // namespace
