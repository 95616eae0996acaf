// The marks, lines and bearings area on its own: built with a context and a
// recording of what it asks of the rest of the window, on a plain tool row,
// with a real marks manager over a small raster and a real embedded database.
// The marks panel reaches the area through a small face that forwards as the
// window does.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chart/MarksArea.h"
#include "chart/tests/AreaTestApp.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "mapedit/TBMarks.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "store/BitmapHDS.h"
#include "store/DatabaseTemplate.h"
#include "store/tests/DbTestSupport.h"

using namespace hx;
using namespace hx::chart;

namespace {

constexpr float kV = 2.0f;  // vertical scale of the terrain

// What the area asked of the rest of the window, in order; it stands in for
// the context's conversions (the frame loop's but for the terrain height)
// and menu bar too.
class RecordingNeeds : public TMarksArea::TNeeds, public TSceneHeights, public TChartMenus {
 public:
  std::vector<std::string> calls;
  scene::TGLTerrainRenderer* terrain = nullptr;
  TKVTBitmapHDS* heights = nullptr;
  QWidget menuOwner;
  std::map<QString, QMenu*> menus;
  std::vector<TPlotterCommand> commands;
  QAction* setupItem = nullptr;
  std::array<std::pair<int32_t, int32_t>, 7> dropKeys{};

  void MakePlotterGroups() override { calls.push_back("plotter groups"); }
  double SceneHeightToDepth(double h) const override {
    return h / terrain->scale().z() * 128.0 / HalvorixRecord.HeightScale;
  }
  double DepthToSceneHeight(double d) const override {
    return HalvorixRecord.HeightScale * d / 128.0 * terrain->scale().z();
  }
  double TerrainDepthAt(const QVector3D& p) const override {
    const QVector3D local = terrain->absoluteToLocal(p);
    return double(heights->InterpolatedHeight(local.x(), local.y())) / HalvorixRecord.HeightScale;
  }
  float TerrainHeightAt(float x, float z) const override { return std::max(0.0f, terrain->InterpolatedHeight({x, 0, z})); }
  void WritePlotterMarks() override { calls.push_back("plotter marks"); }
  void WritePlotterLines() override { calls.push_back("plotter lines"); }
  void UpdateTrackVisibility() override { calls.push_back("tracks"); }
  void GoToPosition(double, double) override { calls.push_back("goto"); }
  void PlaceBearingLabel() override { calls.push_back("bearing label"); }
  void PlaceBearingStartLabel() override { calls.push_back("start label"); }
  void SelectCamera(int number) override { calls.push_back("camera " + std::to_string(number)); }
  QMenu* TopMenu(const QString& caption) override {
    QMenu*& m = menus[caption];
    if (!m) m = new QMenu(caption, &menuOwner);
    return m;
  }
  void RunPlotterCommand(TPlotterCommand command) override { commands.push_back(command); }
  void KeepPlotterSetupItem(QAction* item) override { setupItem = item; }
  std::pair<int32_t, int32_t> DropKey(int key) const override { return dropKeys[size_t(key - 2)]; }

  int Count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }
};

// The window's face as the marks panel sees it, forwarding to the area.
class PanelFace : public IChartWindow {
 public:
  TMarksArea* area = nullptr;
  const QImage* DepthMapImage() const override { return nullptr; }
  const QImage* RHMapImage() const override { return nullptr; }
  void RenderMapLayer(int, bool) override {}
  void MapUpdate(int, double, double) override {}
  void ClickMapButton() override {}
  void SetLeftPanelHeight(int) override {}
  int PlotFilter() const override { return 0; }
  bool MetricDistance() const override { return true; }
  bool HasSelectedObject() const override { return area->HasSelectedObject(); }
  TMarkRecord* SelectedMark() override { return area->SelectedMark(); }
  void SaveSelectedMark() override { area->SaveSelectedMark(); }
  void UpdateMarkDepth() override { area->UpdateMarkDepth(); }
  void RestartSaveMarkTimer() override { area->RestartSaveMarkTimer(); }
  void StopSaveMarkTimer() override { area->StopSaveMarkTimer(); }
  int MarksEditMode() const override { return area->MarksEditMode(); }
};

class MarksArea : public hx::testing::DbTest {
 protected:
  void SetUp() override {
    ResetRecords();
    DbTest::SetUp();
    std::string error;
    ASSERT_TRUE(store::CreateEmptyDatabase(dbPath, "", &error)) << error;
    dm.SetDatabaseName(dbPath);
    ASSERT_TRUE(dm.Connect("")) << dm.LastError;
    reader.SetPath(dbPath);
    ASSERT_TRUE(reader.Connect());
    // Inshore, a flat seabed at 15 m: a mark stands 5 m below the surface.
    HalvorixRecord.InshoreMode = 1;
    HalvorixRecord.HeightScale = 10;
    HalvorixRecord.MarkHeight = 5;
    HalvorixRecord.SelectedGroup = -2;  // all plots, as the window starts
    heights.CellSize = 40;
    heights.SetRasterOrigin(50.0, 0.0);
    heights.WindowLeft = heights.WindowBottom = 0;
    for (int x = 0; x < heights.GridSize(); ++x)
      for (int y = 0; y < heights.GridSize(); ++y) heights.Heights(x, y) = -150;
    terrain = scene.root().addNew<scene::TGLTerrainRenderer>();
    terrain->setDirection({0, 1, 0});
    terrain->setUp({0, 0, 1});
    terrain->setScale({1, 1, kV});
    terrain->SetHeightDataSource(&heights);
    marks = std::make_unique<scene::TMarksLines>(scene::TSceneViewerLink{}, nullptr, nullptr, &scene);
    marks->SetTerrainRenderer(terrain);
    marks->SetHeightSource(&heights);
    marks->SetDataModule(&dm);
    marks->SetVerticalScale(kV);
    boat = scene.root().addNew<sg::Dummy>("BoatCube");
    boat->setPosition(Ground(8, 8).x(), 0, Ground(8, 8).z());

    row = new QHBoxLayout(&bar);
    row->addWidget(new QWidget(&bar));  // the row's first control before the area's
    ctx.Window = &bar;
    ctx.Face = &face;
    ctx.Scene = &scene;
    ctx.HeightSource = &heights;
    ctx.Data = &dm;
    ctx.Settings = &HalvorixRecord;
    ctx.MarksLines = marks.get();
    ctx.Heights = &needs;
    ctx.Menus = &needs;
    ctx.State.FMarksEditTarget = -1;  // unset until the panel shows
    ctx.Parts.TerrainRenderer1 = terrain;
    ctx.Parts.BoatCube = boat;
    ctx.State.FMarksEnabled = true;
    needs.terrain = terrain;
    needs.heights = &heights;
    needs.dropKeys[0] = {255, 1};  // F2: a red sphere
    area = std::make_unique<TMarksArea>(ctx, needs, row);
    face.area = area.get();
    area->LoadMarkGroups();
  }
  void TearDown() override {
    area.reset();
    marks.reset();
  }

  // The seabed under a cell (x, y) of the raster, in the scene.
  QVector3D Ground(float cx, float cy) {
    QVector3D p(-cx, 0, cy);
    p.setY(terrain->InterpolatedHeight(p));
    return p;
  }
  std::string StoredText(int64_t key) {
    auto rows = Select(reader, "select MLDESC from markline where mlkey = ?P0", {fb::Value::Int32(int32_t(key))});
    return rows.empty() ? "<none>" : rows[0][0].AsString();
  }
  // Drops the F2 mark at the boat; the key of the new mark.
  int64_t DropAtBoat() {
    area->ppmMarksChange();
    area->actDropExecute(2);
    return area->SelectedObject() ? area->SelectedObject()->tag : 0;
  }

  bool app_ = (hx_chart_testing::EnsureWidgetsApp(), true);  // before the widgets below
  TQ7TDataModule dm;
  fb::Attachment reader;
  TKVTBitmapHDS heights{16};
  sg::Scene scene;
  scene::TGLTerrainRenderer* terrain = nullptr;
  sg::Dummy* boat = nullptr;
  std::unique_ptr<scene::TMarksLines> marks;
  QWidget bar;
  QBoxLayout* row = nullptr;
  PanelFace face;
  TChartContext ctx;
  RecordingNeeds needs;
  std::unique_ptr<TMarksArea> area;
};

// The plot box goes first on the tool row, the plotter's groups are made
// before the area's own markers, and a second load makes nothing twice.
TEST_F(MarksArea, LoadingBuildsTheControlsMenusAndMarkersOnce) {
  ASSERT_EQ(row->count(), 2);
  EXPECT_EQ(row->itemAt(0)->widget(), area->PlotsBox());
  QStringList plots;
  for (int i = 0; i < area->PlotsBox()->count(); ++i) plots << area->PlotsBox()->itemText(i);
  EXPECT_EQ(plots, (QStringList{"All Plots", "No Plots", "Main"}));
  EXPECT_EQ(area->DropItem(0)->text(), "Drop Sphere");
  EXPECT_EQ(area->DropItem(1)->text(), "Drop Fish");
  EXPECT_EQ(needs.calls.front(), "plotter groups");
  ASSERT_NE(area->BearingMarker(), nullptr);
  EXPECT_FALSE(area->BearingMarker()->visible);
  EXPECT_NE(scene.root().findChild("GLEndPipe", false), nullptr);
  ASSERT_TRUE(needs.menus.count("Marks") && needs.menus.count("Plotter"));
  ASSERT_NE(needs.setupItem, nullptr);
  EXPECT_EQ(needs.setupItem->text(), "Plotter Setup...");
  needs.setupItem->trigger();
  ASSERT_EQ(needs.commands.size(), 1u);
  EXPECT_EQ(needs.commands[0], TMarksArea::TNeeds::TPlotterCommand::PlotterSetup);

  const int children = scene.root().childCount();
  area->LoadMarkGroups();
  EXPECT_EQ(row->count(), 2);
  EXPECT_EQ(scene.root().childCount(), children);
  EXPECT_EQ(needs.Count("plotter groups"), 2);  // the plotter side makes its groups once itself
}

// F2 drops a sphere at the boat, selects it and fills the panel: its depth
// is where the mark stands, not the seabed. A second F2 waits for the menu.
// Typing in the panel restarts the save timer, whose run stores the text.
TEST_F(MarksArea, DroppedMarkShowsInThePanelAndTypedTextIsSaved) {
  const int64_t key = DropAtBoat();
  ASSERT_GT(key, 0) << dm.LastError;
  EXPECT_EQ(area->SelectedRecord().MarkType, 3);
  EXPECT_EQ(area->SelectedRecord().Colour, 255);
  const size_t objects = marks->Objects().size();
  area->actDropExecute(2);
  EXPECT_EQ(marks->Objects().size(), objects);

  area->ShowMarksPanel(true);
  TdlgTBMarks* panel = area->ExistingMarksPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->lblLineMark->text(), "Mark Details");
  EXPECT_EQ(panel->lblMkDepth->text(), "5");
  EXPECT_EQ(panel->lblMkGroup->text(), "Main");
  EXPECT_FALSE(panel->lblMkLat->text().isEmpty());
  EXPECT_EQ(ctx.State.FMarksEditTarget, 0);

  panel->mmoMark->setPlainText("Snag, lost gear");
  EXPECT_TRUE(area->SaveMarkTimer()->isActive());
  EXPECT_TRUE(area->SaveMarkTimer()->isSingleShot());
  area->SaveMarkTimer()->stop();
  area->tmrSaveMarkTimer();
  EXPECT_EQ(StoredText(key), "Snag, lost gear");
  // The save redraws the marks: the panel stays on the same mark, the
  // plotter takes the marks again and the frame loop rescales them.
  ASSERT_NE(area->SelectedObject(), nullptr);
  EXPECT_EQ(area->SelectedObject()->tag, key);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(needs.Count("plotter marks"), 1);
  EXPECT_TRUE(ctx.Requests.Raised(TFrameRequest::Rescale));
}

// With the marks switched off a redraw draws nothing and closes the panel;
// switched on, the selection comes back on the redrawn object.
TEST_F(MarksArea, RedrawsFollowTheMarksSwitch) {
  const int64_t key = DropAtBoat();
  ASSERT_GT(key, 0);
  area->ShowMarksPanel(true);

  ctx.State.FMarksEnabled = false;
  area->RefreshMarks();
  EXPECT_FALSE(area->PanelView().Visible);
  EXPECT_FALSE(area->ExistingMarksPanel()->isVisible());
  EXPECT_EQ(needs.Count("plotter marks"), 0);
  area->RefreshLines(false);
  EXPECT_EQ(area->SelectedObject(), nullptr);
  EXPECT_EQ(needs.Count("plotter lines"), 0);

  ctx.State.FMarksEnabled = true;
  area->SetSelectedObject(area->FindSceneObjectByTag(key));
  area->ShowMarksPanel(true);
  area->RefreshMarks();
  ASSERT_NE(area->SelectedObject(), nullptr);
  EXPECT_EQ(area->SelectedObject()->tag, key);
  // Drawn again in the selection's orange.
  const auto emission = area->SelectedObject()->material().emission;
  EXPECT_FLOAT_EQ(emission.x(), 1.0f);
  EXPECT_FLOAT_EQ(emission.y(), 0.5f);
  EXPECT_FLOAT_EQ(emission.z(), 0.0f);
  EXPECT_TRUE(area->ExistingMarksPanel()->isVisible());
  EXPECT_EQ(needs.Count("plotter marks"), 1);
  area->RefreshLines(true);
  EXPECT_EQ(needs.Count("plotter lines"), 1);
  EXPECT_EQ(needs.Count("tracks"), 1);
}

// Point to point: the start, then the end; the range is over the ground in
// metres at the start's latitude, north is bearing 0. The menu enables
// "Cancel Bearing" only while a marker shows, and "Bearing From Net" with
// the net in use.
TEST_F(MarksArea, PointToPointAndTheBearingMenu) {
  area->mnuPointtoPointClick();
  EXPECT_EQ(area->MarksEditMode(), 6);
  EXPECT_TRUE(area->PointToPointItem()->isChecked());
  area->ppmBearingPopup();
  EXPECT_FALSE(area->CancelBearingItem()->isEnabled());
  EXPECT_FALSE(area->BearingNetItem()->isEnabled());

  const QVector3D a = Ground(4, 4), b = Ground(4, 10);
  area->PlacePointToPointStart(a);
  EXPECT_EQ(area->MarksEditMode(), 7);
  EXPECT_TRUE(area->BearingStartMarker()->visible);
  EXPECT_EQ(area->BearingStartLabel()->text, "Select end point");
  area->PlacePointToPointEnd(b);
  EXPECT_EQ(area->MarksEditMode(), 0);
  EXPECT_TRUE(area->BearingEndMarker()->visible);
  double lat, lon;
  area->ScenePointToLatLong(a, lat, lon);
  EXPECT_NEAR(area->PointToPointMetres(), 6 * 40 * std::cos(lat * M_PI / 180), 1.0);
  EXPECT_TRUE(area->BearingStartLabel()->text.endsWith("Bearing: 0")) << area->BearingStartLabel()->text.toStdString();
  EXPECT_EQ(needs.Count("start label"), 2);

  ctx.State.FNetInUse = true;
  area->ppmBearingPopup();
  EXPECT_TRUE(area->CancelBearingItem()->isEnabled());
  EXPECT_TRUE(area->BearingNetItem()->isEnabled());
  area->mnuCancelBearingClick();
  EXPECT_FALSE(area->BearingStartMarker()->visible);
  EXPECT_FALSE(area->PointToPointItem()->isChecked());
  area->ppmBearingPopup();
  EXPECT_FALSE(area->CancelBearingItem()->isEnabled());
}

// Bearing from the boat: the marker stands where the skipper clicked and
// reads range and bearing from the boat; a point beyond the raster's reach
// ends the mode.
TEST_F(MarksArea, BearingFromTheBoatAndItsReach) {
  area->actBearingBoatExecute();
  EXPECT_EQ(area->MarksEditMode(), 5);
  EXPECT_TRUE(area->BearingBoatItem()->isChecked());
  area->PlaceBearingPoint(Ground(8, 14));
  EXPECT_TRUE(area->BearingMarker()->visible);
  EXPECT_EQ(needs.Count("bearing label"), 1);
  const QString text = area->BearingLabel()->text;
  EXPECT_TRUE(text.startsWith("Range: ")) << text.toStdString();
  EXPECT_TRUE(text.endsWith("\nBearing: 0")) << text.toStdString();
  // Not below the seabed: the marker is at the boat's level over flat ground.
  EXPECT_FLOAT_EQ(area->BearingMarker()->position().y(), boat->absolutePosition().y());

  area->PlaceBearingPoint(Ground(8, 8 + 30));  // 30 cells: past the 16-cell raster's reach
  EXPECT_FALSE(area->BearingMarker()->visible);
  EXPECT_FALSE(area->BearingBoatItem()->isChecked());
  EXPECT_EQ(area->MarksEditMode(), 0);
}

}  // namespace
