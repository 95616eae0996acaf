// Marks, lines and tracks against a real embedded database and a height
// source over a small synthetic raster (no drawing).
#include "scene/MarksLines.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/DateTime.h"
#include "foundation/LLFunctions.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/UserMessage.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/tests/QtApp.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Text.h"
#include "scenegraph/Shapes.h"
#include "store/BitmapHDS.h"
#include "store/DatabaseTemplate.h"
#include "store/tests/DbTestSupport.h"

namespace hx::scene {
namespace {

// Checks that TMarksLines keeps three places in step: the database rows, the global MarkTable and
// LineNodeTable, and the scene objects. The fixture lays a flat seabed over a 16 x 16 raster and
// opens a second connection to read back what was stored. Some tests create marks and lines at a
// given point; others fill the mark table and let ShowAllMarks and ShowAllLines build objects from
// it. The tables are global, so tests that look at fixed slots rely on starting with them empty.
// The segment samplers and text helpers are tested without the fixture.
constexpr float kV = 2.0f;  // vertical scale of the terrain

class MarksLinesTest : public testing::DbTest {
 protected:
  void SetUp() override {
    ResetRecords();
    DbTest::SetUp();
    std::string error;
    ASSERT_TRUE(store::CreateEmptyDatabase(dbPath, "", &error)) << error;
    dm.SetDatabaseName(dbPath);
    ASSERT_TRUE(dm.Connect("")) << dm.LastError;
    // Checks read through this connection and not through dm, so they see the stored rows and not
    // what the data module or TMarksLines remembers.
    reader.SetPath(dbPath);
    ASSERT_TRUE(reader.Connect());
    previous = SetUserMessageHandler([this](const std::string& t) { messages.push_back(t); });
    // Has to come before SetSeabed, which multiplies by the HeightScale chosen here.
    SetMode(true);
    hds.CellSize = 40;
    hds.SetRasterOrigin(50.0, 0.0);
    hds.WindowLeft = hds.WindowBottom = 0;
    SetSeabed(-15);
    terrain = scene.root().addNew<TGLTerrainRenderer>();
    terrain->setDirection({0, 1, 0});
    terrain->setUp({0, 0, 1});
    terrain->setScale({1, 1, kV});
    terrain->SetHeightDataSource(&hds);
    // No camera, font or material library: most tests need none of them, and those that do build
    // their own TMarksLines.
    ml = std::make_unique<TMarksLines>(TSceneViewerLink{}, nullptr, nullptr, &scene);
    ml->SetTerrainRenderer(terrain);
    ml->SetHeightSource(&hds);
    ml->SetDataModule(&dm);
    ml->SetVerticalScale(kV);
  }
  void TearDown() override {
    ml.reset();
    // The installed handler writes to this fixture's message list and must not outlive it.
    SetUserMessageHandler(previous);
    SetLongitudes0To360(false);
  }
  // Inshore rasters hold tenths of a metre and the others whole metres, so 15 m deep is stored as
  // -150 or -15. A raster filled under one mode reads wrongly under the other; call SetSeabed
  // again after a change.
  void SetMode(bool inshore) {
    HalvorixRecord.InshoreMode = inshore ? 1 : 0;
    HalvorixRecord.HeightScale = inshore ? 10 : 1;
  }
  // The whole raster at one depth in metres (negative below the surface).
  void SetSeabed(double metres) {
    for (int x = 0; x < hds.GridSize(); ++x)
      for (int y = 0; y < hds.GridSize(); ++y)
        hds.Heights(x, y) = int16_t(std::lround(metres * HalvorixRecord.HeightScale));
  }
  // Gives the scene point on the terrain over a raster cell. The column is negated for x, the row
  // is z, and the height is looked up from those two.
  QVector3D Ground(float cx, float cy) {
    QVector3D p(-cx, 0, cy);
    p.setY(terrain->InterpolatedHeight(p));
    return p;
  }
  // Columns 0 and 1 are latitude and longitude in millionths of a degree. Ordering by key gives a
  // fixed order, so nodes can be compared by index before and after a change.
  std::vector<fb::Row> Nodes(int32_t key) {
    return Select(reader, "select LNLAT, LNLNG, DEPTH from linenodes where lnfkey = ?P0 order by lnkey",
                  {fb::Value::Int32(key)});
  }
  // A line row of the type with nodes at the positions, in the mark table.
  int32_t StoreLine(int32_t type, double lat, double lon, const std::vector<std::pair<double, double>>& nodes,
                    int32_t depth = 10) {
    TMarkRecord r;
    r.MarkType = type;
    r.Lat = lat;
    r.Lon = lon;
    r.Height = depth;
    r.GroupId = 1;
    r.Colour = 255;
    r.MarkDate = EncodeDate(2024, 5, 17);
    // The row comes first because its key links the nodes to it. The nodes do not repeat the row's
    // own position, which is the line's first point.
    r.Key = dm.InsertMark(r);
    EXPECT_GT(r.Key, 0) << dm.LastError;
    for (auto [la, lo] : nodes) ml->AddLineNode(r.Key, depth, 1, 0, la, lo);
    ml->AddToMarkTable(r);
    return r.Key;
  }

  TQ7TDataModule dm;
  fb::Attachment reader;
  TKVTBitmapHDS hds{16};
  sg::Scene scene;
  TGLTerrainRenderer* terrain = nullptr;
  std::unique_ptr<TMarksLines> ml;
  std::vector<std::string> messages;
  UserMessageHandler previous;
};

// Covers how the setting, the depth of water and the run mode decide a mark's height. For the
// cone, a 60 m seabed less the 30 m setting and 1 m for a solid gives 29 m; the fish sprite gets
// 28.5 m.
TEST_F(MarksLinesTest, MarkPlacementInBothRunModes) {
  struct Case {
    bool inshore;
    double seabed;   // metres
    int markHeight;  // setting
    int type;
    double expectDepth;  // metres below the surface where the mark stands
  } cases[] = {
      {true, -15, 5, mtSphere, 5},     // shallower than 20 m: 10 m above the seabed
      {false, -15, 5, mtSphere, -5},   // Deepsea: 20 m above it (above the surface)
      {true, -60, 100, mtCube, 0},     // the setting reaches past the surface: at the surface
      {true, -60, 30, mtCone, 29},     // 30 m plus 1 m for a solid
      {false, -60, 30, mtFish, 28.5},  // sprites get 1.5 m
      {false, -300, 30, mtComment, 269},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seabed) + (c.inshore ? " inshore" : " deepsea"));
    // Mode before seabed, since the raster values depend on the mode's HeightScale.
    SetMode(c.inshore);
    SetSeabed(c.seabed);
    HalvorixRecord.MarkHeight = c.markHeight;
    ml->SetMarkType(c.type);
    TMarkRecord r;
    ml->CreateMark(0, 0, true, Ground(5, 6), r);
    ASSERT_GT(r.Key, 0) << (messages.empty() ? "" : messages.back());
    const sg::SceneObject* o = ml->LastObject();
    ASSERT_NE(o, nullptr);
    // HeightToDepth gives signed metres, negative below the surface, while a record's Height
    // counts positive downwards; hence the minus sign.
    EXPECT_NEAR(ml->HeightToDepth(o->position().y()), -c.expectDepth, 1e-3);
    // The record holds whole metres, so the fish at 28.5 m is stored as 28 although the object
    // stands at the exact height.
    EXPECT_EQ(r.Height, int(std::nearbyint(c.expectDepth)));  // halves to even
    EXPECT_EQ(o->tag, r.Key);
    EXPECT_EQ(o->name.left(2), "mk");
    // The row holds what the record says.
    auto rows = Select(reader, "select HEIGHT, MLTYPE from markline where mlkey = ?P0", {fb::Value::Int32(r.Key)});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].AsInt(), r.Height);
    EXPECT_EQ(rows[0][1].AsInt(), c.type);
    // And the mark table got it behind the entries before.
    const int i = ml->IndexOfMark(r.Key);
    ASSERT_GE(i, 0);
    double lat, lon;
    hds.CellToLatLong(5, 6, lat, lon);
    EXPECT_NEAR(r.Lat, lat, 1e-9);
    EXPECT_NEAR(r.Lon, lon, 1e-9);
  }
  // On land the mark sits one scene unit above the ground.
  SetMode(true);
  SetSeabed(5);
  TMarkRecord r;
  ml->SetMarkType(mtSphere);
  const QVector3D g = Ground(3, 3);
  ASSERT_GT(g.y(), 0);
  ml->CreateMark(0, 0, true, g, r);
  EXPECT_FLOAT_EQ(ml->LastObject()->position().y(), g.y() + 1);
  int used = 0;
  while (MarkTable[size_t(used + 1)].MarkType != mtEndOfTable) ++used;
  // Six cases and the mark on land. Slot 0 stays unused: entries start at 1 and an entry of type
  // mtEndOfTable follows the last.
  EXPECT_EQ(used, 7);
  EXPECT_EQ(MarkTable[0].Key, 0);
}

// Only the scene object is lifted to the seabed. The table entry and the row keep the 50 m that
// was entered, so showing a mark never overwrites its depth.
TEST_F(MarksLinesTest, StoredMarksBelowTheTerrainShowOnItAndTheDatabaseKeepsTheirDepth) {
  SetSeabed(-15);
  TMarkRecord deep;
  deep.MarkType = mtSphere;
  hds.CellToLatLong(4, 4, deep.Lat, deep.Lon);
  deep.Height = 50;  // 35 m under the seabed
  deep.GroupId = 1;
  deep.Text = "under";
  deep.IsComment = 1;
  deep.Key = dm.InsertMark(deep);
  ml->AddToMarkTable(deep);
  // Same position but 8 m deep, which is above the 15 m seabed, so this one must keep its depth.
  TMarkRecord above = deep;
  above.Height = 8;
  above.Key = dm.InsertMark(above);
  ml->AddToMarkTable(above);

  ml->SetCurrentPlot(-2);
  ml->ShowAllMarks();
  ASSERT_EQ(ml->Objects().size(), 2u);
  const TMarkObject& a = *ml->Objects()[size_t(ml->IndexOfMark(deep.Key))];
  EXPECT_EQ(a.Depth, 15);
  // DepthToHeight takes signed metres, the counterpart of HeightToDepth.
  EXPECT_NEAR(a.SceneObject->position().y(), ml->DepthToHeight(-15), 1e-4);
  EXPECT_EQ(ml->Objects()[size_t(ml->IndexOfMark(above.Key))]->Depth, 8);
  EXPECT_EQ(MarkTable[1].Height, 50);
  auto rows = Select(reader, "select HEIGHT from markline where mlkey = ?P0", {fb::Value::Int32(deep.Key)});
  EXPECT_EQ(rows[0][0].AsInt(), 50);
  EXPECT_EQ(MarkTable[0].Key, 0);
}

// Filter -2 shows all plots and -1 none; any other number shows the marks of that plot.
// CurrentPlot returns the plot for new marks, which is the filter itself when positive and 1 for
// the other values tried here.
TEST_F(MarksLinesTest, PlotFilters) {
  int32_t key = 500;
  for (int plot : {1, 2, 2, 3}) {
    TMarkRecord r;
    r.MarkType = mtCube;
    r.GroupId = plot;
    hds.CellToLatLong(2, 2, r.Lat, r.Lon);
    r.Key = ++key;
    ml->AddToMarkTable(r);
  }
  TMarkRecord gone = MarkTable[1];
  // Removes the only mark of plot 1, so filter 1 finds nothing and filter -2 finds three of the
  // four.
  DeleteFromMarkTable(gone.Key);
  struct Case {
    int filter;
    size_t shown;
    int plotOfNew;
  } cases[] = {{-2, 3, 1}, {-1, 0, 1}, {2, 2, 2}, {1, 0, 1}, {3, 1, 3}, {0, 0, 1}};
  for (const Case& c : cases) {
    ml->SetCurrentPlot(c.filter);
    ml->ShowAllMarks();
    // The count is exact on every pass, so ShowAllMarks must drop the objects of the previous
    // filter before adding its own.
    EXPECT_EQ(ml->Objects().size(), c.shown) << c.filter;
    EXPECT_EQ(ml->CurrentPlot(), c.plotOfNew) << c.filter;
    EXPECT_EQ(MarkTable[0].Key, 0);
  }
}

// Saving a moved line must carry its nodes along by the same offset. Stored longitudes run from 0
// to 360 degrees, so a shift over longitude 0 has to wrap.
TEST_F(MarksLinesTest, MovingALineShiftsEveryNodeAlsoAcrossLongitudeZero) {
  SetSeabed(-80);
  HalvorixRecord.LineScale = 5;
  const int32_t key = StoreLine(mtMooringLines, 50.0001, -0.0005, {{50.0002, -0.0004}, {50.0003, 0.0001}});
  ml->SetCurrentPlot(-2);
  ml->ShowAllLines();
  ASSERT_EQ(ml->NodeCount(), 2);
  const auto before = Nodes(key);
  ASSERT_EQ(before.size(), 2u);
  // -0.0004 degrees is -400 millionths, stored as 360000000 - 400.
  EXPECT_EQ(before[0][1].AsInt(), 359999600);  // stored 0..360

  TMarkRecord r;
  ml->GetMarkRecord(key, r);
  ASSERT_EQ(r.MarkType, mtMooringLines);
  r.Lat += 0.0010;
  r.Lon += 0.0020;  // now east of longitude 0
  ASSERT_EQ(ml->SaveMark(r, true), key);
  const auto after = Nodes(key);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0][0].AsInt(), before[0][0].AsInt() + 1000);
  // -400 + 2000 = 1600: the sum wrapped past 360 degrees. The second node started east of zero and
  // simply goes from 100 to 2100.
  EXPECT_EQ(after[0][1].AsInt(), 1600);
  EXPECT_EQ(after[1][1].AsInt(), 2100);
  EXPECT_NEAR(MicroToDegrees(after[0][1].AsInt(), true), 0.0016, 1e-9);
  // The loaded object and the table entry took the record.
  EXPECT_NEAR(ml->Objects()[0]->Longitude, 0.0015, 1e-12);
  EXPECT_NEAR(MarkTable[1].Lon, 0.0015, 1e-12);
}

// The database has the last word: when it refuses a change, the nodes, the loaded object and the
// table entry must all stay as they were.
TEST_F(MarksLinesTest, AFailedUpdateOrDeleteChangesNothing) {
  const int32_t key = StoreLine(mtLine, 50.0001, 0.001, {{50.0002, 0.002}});
  ml->SetCurrentPlot(-2);
  ml->ShowAllLines();
  ASSERT_EQ(ml->Objects().size(), 1u);
  // The database refuses the row (a latitude past the pole): the nodes
  // must not move.
  const auto nodesBefore = Nodes(key);
  TMarkRecord r;
  ml->GetMarkRecord(key, r);
  // GetMarkRecord filled a separate record, so this edit reaches the object and the table only if
  // SaveMark succeeds.
  r.Lat = 95;
  EXPECT_LT(ml->SaveMark(r, true), 0);
  ASSERT_FALSE(messages.empty());
  // With a start position of 0, rfind tests whether the message begins with this text.
  EXPECT_EQ(messages.back().rfind("SaveMark Error -", 0), 0u);
  EXPECT_NEAR(ml->Objects()[0]->Latitude, 50.0001, 1e-12);
  EXPECT_NEAR(MarkTable[1].Lat, 50.0001, 1e-12);
  const auto nodesAfter = Nodes(key);
  ASSERT_EQ(nodesAfter.size(), nodesBefore.size());
  EXPECT_EQ(nodesAfter[0][0].AsInt(), nodesBefore[0][0].AsInt());

  // A delete that the database refuses keeps the object and its entry.
  const int32_t key2 = StoreLine(mtLine, 50.0005, 0.001, {});
  ml->ShowAllLines();
  // The trigger raises an exception before each delete, which makes the database refuse an
  // otherwise valid removal until the trigger is dropped.
  Exec(reader, {"create exception NO_DELETE 'kept'",
                "create trigger KEEP_ROWS for markline before delete as begin exception NO_DELETE; end"});
  EXPECT_FALSE(ml->RemoveMark(key2, mtLine, true));
  EXPECT_GE(ml->IndexOfMark(key2), 0);
  EXPECT_EQ(MarkTable[2].MarkType, mtLine);
  Exec(reader, {"drop trigger KEEP_ROWS"});
  EXPECT_TRUE(ml->RemoveMark(key2, mtLine, true));
  EXPECT_LT(ml->IndexOfMark(key2), 0);
  // A deleted entry keeps its slot and only changes type, so the indices of the other entries stay
  // valid.
  EXPECT_EQ(MarkTable[2].MarkType, mtDeleted);
  EXPECT_FALSE(ml->RemoveMark(key2, mtLine, true));  // not loaded any more
}

// All three run from cell (2, 2) to (12, 2) over a seabed 40 m deep, but each kind finds its
// height in its own way.
TEST_F(MarksLinesTest, DrapedLinesTracksAndTheNodeTableMarker) {
  SetSeabed(-40);
  HalvorixRecord.TrackWidth = 3;
  double lat0, lon0, lat1, lon1;
  hds.CellToLatLong(2, 2, lat0, lon0);
  hds.CellToLatLong(12, 2, lat1, lon1);
  const int32_t line = StoreLine(mtLine, lat0, lon0, {{lat1, lon1}}, 30);
  const int32_t track = StoreLine(mtBoatTrack, lat0, lon0, {{lat1, lon1}}, 0);
  const int32_t net = StoreLine(mtNetTrack, lat0, lon0, {{lat1, lon1}}, 35);
  ml->SetCurrentPlot(-2);
  ml->ShowAllLines();
  ASSERT_EQ(ml->Objects().size(), 3u);
  // Type 100 is sampled every 8 scene units: 10 cells give 1 + 1 samples
  // behind the first node, each 10 m above the 40 m seabed.
  auto* pipe = dynamic_cast<sg::Pipe*>(ml->Objects()[size_t(ml->IndexOfMark(line))]->SceneObject);
  ASSERT_NE(pipe, nullptr);
  // The start, a sample at 8 units and the end at 10 units.
  ASSERT_EQ(pipe->nodes.size(), 3u);
  for (const QVector3D& n : pipe->nodes)
    EXPECT_NEAR(ml->HeightToDepth(pipe->position().y() + n.y()), -30, 1e-3);
  auto* boat = dynamic_cast<sg::Lines*>(ml->Objects()[size_t(ml->IndexOfMark(track))]->SceneObject);
  ASSERT_NE(boat, nullptr);
  EXPECT_EQ(boat->name.left(3), "trk");
  // Node positions are relative to the object, so both heights are added. The track lies 8 m above
  // the seabed, at 32 m, although its rows say depth 0.
  EXPECT_NEAR(ml->HeightToDepth(boat->position().y() + boat->nodes.back().y()), -40 + 8, 1e-3);
  auto* netl = dynamic_cast<sg::Lines*>(ml->Objects()[size_t(ml->IndexOfMark(net))]->SceneObject);
  // Below the terrain: 5 m above it.
  EXPECT_NEAR(ml->HeightToDepth(netl->position().y() + netl->nodes.back().y()), -35, 1e-3);
  // Only the line's node is listed, and the marker stands behind it.
  EXPECT_EQ(ml->NodeCount(), 1);
  EXPECT_EQ(LineNodeTable[0].Key, line);
  EXPECT_EQ(LineNodeTable[1].Key, -1);
  ml->ClearLines();
  EXPECT_EQ(LineNodeTable[0].Key, -1);
  EXPECT_TRUE(ml->Objects().empty());
}

// Creates lines through a screen pick, so it needs a camera. The setting of 100 gives way to 5 m
// inshore and 20 m otherwise over a 40 m seabed, but is used as it stands over 60 m.
TEST_F(MarksLinesTest, LinesStartAtThePickedPointWithTheirClearance) {
  auto* target = scene.root().addNew<sg::Dummy>();
  auto* cam = scene.root().addNew<sg::Camera>();
  cam->target = target;
  cam->depthOfView = 1000;
  target->setPosition(-6, -20, 7);
  // Looks almost straight down. The offset of 0.01 keeps the view from being exactly vertical,
  // where a y axis pointing up gives the camera no direction to turn to.
  cam->setPosition(-6, 40, 7.01f);
  // The viewer link is passed to the constructor, so the object is built anew and every setter of
  // SetUp has to be repeated.
  ml = std::make_unique<TMarksLines>(TSceneViewerLink{cam, [] { return QSize(400, 300); }}, nullptr, nullptr, &scene);
  ml->SetTerrainRenderer(terrain);
  ml->SetHeightSource(&hds);
  ml->SetDataModule(&dm);
  ml->SetVerticalScale(kV);
  HalvorixRecord.LineScale = 7;
  struct Case {
    bool inshore;
    double seabed;
    int lineHeight;
    double clearance;
  } cases[] = {{true, -40, 100, 5}, {false, -40, 100, 20}, {true, -60, 100, 100}, {true, -40, 30, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seabed) + " " + std::to_string(c.lineHeight));
    SetMode(c.inshore);
    SetSeabed(c.seabed);
    HalvorixRecord.LineHeight = c.lineHeight;
    ml->SetMarkType(mtLine);
    bool hit = false;
    QVector3D picked;
    // The middle of the 400 x 300 view looks at the target, so the pick must hit the seabed at x =
    // -6, z = 7.
    ml->ScreenToScene(200, 150, hit, picked);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(picked.x(), -6, 0.05);
    EXPECT_NEAR(picked.z(), 7, 0.05);
    TMarkRecord r;
    sg::Pipe* pipe = nullptr;
    ml->CreateLine(200, 150, pipe, r);
    ASSERT_NE(pipe, nullptr);
    ASSERT_GT(r.Key, 0);
    EXPECT_EQ(ml->EditMode(), 4);
    EXPECT_NEAR(ml->HeightToDepth(pipe->position().y()), c.seabed + c.clearance, 0.05);
    // Height counts downwards: -40 + 5 gives 35. Over 60 m the line ends up 40 m above the surface
    // and Height is -40; unlike a mark, it is not stopped at the surface.
    EXPECT_EQ(r.Height, -int(std::lround(c.seabed + c.clearance)));
    EXPECT_FLOAT_EQ(pipe->radius, 0.7f);
    EXPECT_EQ(pipe->tag, r.Key);
    // From the second pass on, the flag was left set by the AddLineNode below, so it must have
    // been cleared by now.
    EXPECT_FALSE(ml->LinesChanged());
    ml->AddLineNode(r.Key, 12, 1, 0, r.Lat + 0.001, r.Lon);
    EXPECT_TRUE(ml->LinesChanged());
    // One node and not two: the line's first point is in its own row.
    EXPECT_EQ(Nodes(r.Key).size(), 1u);
  }
}

TEST_F(MarksLinesTest, ScalingKeepsLabelsTheirSize) {
  // The application object is created before the font that needs it.
  QtTestApp();
  HalvorixRecord.MarkScale = 3;
  sg::BitmapFont font;
  ml = std::make_unique<TMarksLines>(TSceneViewerLink{}, &font, nullptr, &scene);
  ml->SetTerrainRenderer(terrain);
  ml->SetHeightSource(&hds);
  ml->SetVerticalScale(kV);
  ml->SetCurrentPlot(-2);
  int32_t key = 40;
  for (int type : {mtSphere, mtComment}) {
    TMarkRecord r;
    r.Key = ++key;
    r.MarkType = type;
    r.GroupId = 1;
    r.IsComment = 1;
    r.Height = 5;
    r.Text = "A long description of a good fishing ground here";
    hds.CellToLatLong(4, 4, r.Lat, r.Lon);
    ml->AddToMarkTable(r);
  }
  ml->ShowAllMarks();
  ASSERT_EQ(ml->Objects().size(), 2u);
  ml->SetMarkScale(2);
  // The label size for mark scale 2 is 0.4.
  const float L = 2 * 0.05f + 0.3f;
  const sg::SceneObject* sphere = ml->Objects()[0]->SceneObject;
  const sg::SceneObject* board = ml->Objects()[1]->SceneObject;
  EXPECT_FLOAT_EQ(sphere->scale().x(), 6);
  EXPECT_FLOAT_EQ(board->scale().x(), L);
  const sg::FlatText* label = nullptr;
  for (int i = 0; i < sphere->childCount(); ++i)
    if (auto* t = dynamic_cast<const sg::FlatText*>(sphere->child(i))) label = t;
  ASSERT_NE(label, nullptr);
  // The label is a child of the sphere and inherits its scale of 6, so its own scale is divided by
  // 6 to come out at 0.4. The comment board has no such parent and takes 0.4 directly.
  EXPECT_FLOAT_EQ(label->scale().x(), L / 6);
  // The 30th character is the f of "fishing", so the cut falls back to the blank after "good" and
  // the dots follow it.
  EXPECT_EQ(label->text.toStdString(), "A long description of a good ...");  // cut at 30, back to a blank
  EXPECT_NEAR(label->position().y(), 0.55, 1e-6);
}

TEST_F(MarksLinesTest, NodeTableWriterStartsOverWhenFull) {
  LineNodeTable[0].Key = -1;
  ml->AddToNodeTable(7, 3, 1.5, 2.5);
  EXPECT_EQ(LineNodeTable[0].Key, 7);
  EXPECT_EQ(LineNodeTable[1].Key, -1);
  // Leaves only the last slot, which is needed for the end marker. The next node therefore goes to
  // slot 0 and the marker to slot 1, which drops the earlier contents from the list.
  for (int i = 0; i < kLineNodeTableSize - 1; ++i) LineNodeTable[size_t(i)].Key = 9;
  ml->AddToNodeTable(8, 4, 1, 2);
  EXPECT_EQ(LineNodeTable[0].Key, 8);
  EXPECT_EQ(LineNodeTable[0].Depth, 4);
  EXPECT_EQ(LineNodeTable[1].Key, -1);
}

// Type 0 is the sign that the key was not found. The other fields keep what the caller had in
// them, so check MarkType before using the record.
TEST_F(MarksLinesTest, GetMarkRecordOfAKeyNotLoaded) {
  TMarkRecord r;
  r.Text = "keep";
  r.MarkType = 3;
  r.Lat = 12;
  ml->GetMarkRecord(12345, r);
  EXPECT_EQ(r.MarkType, 0);
  EXPECT_EQ(r.Text, "keep");
  EXPECT_EQ(r.Lat, 12);
}

// Fixes the exact export text. The fields after the label are key, type, latitude, longitude,
// depth, locked flag, date, colour, plot and text, all quoted.
TEST_F(MarksLinesTest, ExportToCsvGolden) {
  auto put = [](int i, int key, int type, double lat, double lon, int depth, double date, const std::string& text) {
    TMarkRecord& e = MarkTable[size_t(i)];
    e.Key = key;
    e.MarkType = type;
    e.Lat = lat;
    e.Lon = lon;
    e.Height = depth;
    e.MarkDate = date;
    e.Colour = 65280;
    e.GroupId = 2;
    e.Text = text;
    e.Locked = type == 100;
  };
  put(1, 11, 1, 63.5, -8.25, 12, EncodeDate(2024, 5, 17) + EncodeTime(13, 45, 30, 0), "Say \"hi\", ok");
  // An entry of type 1000 is exported like the others, and a date at midnight is written without a
  // time.
  put(2, 12, 1000, 0.1, 10, 0, EncodeDate(2023, 12, 1), "gone");
  // Five past midnight becomes 12:05 a.m. in the 12-hour form; the next entry covers the hour
  // after noon.
  put(3, 13, 100, -33.875, 151.2, 40, EncodeDate(2024, 1, 2) + EncodeTime(0, 5, 0, 0), "");
  put(4, 14, 3, 1e-5, 0, 5, EncodeDate(2024, 1, 2) + EncodeTime(12, 0, 1, 0), "noon");
  MarkTable[5].MarkType = mtEndOfTable;
  const std::vector<std::string> want = {
      R"("MarksLines","11","1","63.5","-8.25","12","0","17/05/2024 1:45:30 p.m.","65280","2","Say ""hi"", ok")",
      R"("MarksLines","12","1000","0.1","10","0","0","1/12/2023","65280","2","gone")",
      R"("MarksLines","13","100","-33.875","151.2","40","1","2/01/2024 12:05:00 a.m.","65280","2","")",
      R"("MarksLines","14","3","1E-5","0","5","0","2/01/2024 12:00:01 p.m.","65280","2","noon")",
  };
  EXPECT_EQ(ml->ExportToCsv(), want);
}

// Node lines follow the mark lines and come from the loaded nodes, so ShowAllLines has to run
// first. Longitudes are written signed, -0.75 and not 359.25.
TEST_F(MarksLinesTest, ExportListsLoadedNodes) {
  const int32_t key = StoreLine(mtMooringLines, 50.0001, 0.001, {{50.25, 0.5}, {50.5, -0.75}}, 12);
  ml->SetCurrentPlot(-2);
  ml->ShowAllLines();
  const auto lines = ml->ExportToCsv();
  ASSERT_EQ(lines.size(), 3u);
  const std::string k = std::to_string(key);
  EXPECT_EQ(lines[1], "\"LineNode\",\"" + k + "\",\"50.25\",\"0.5\",\"12\"");
  EXPECT_EQ(lines[2], "\"LineNode\",\"" + k + "\",\"50.5\",\"-0.75\",\"12\"");
}

// The step is measured along the segment: (0, 0) to (300, 400) is 500 long, so a step of 50 gives
// ten steps of (30, 40). The function returns the number of steps, one less than the number of
// points.
TEST(SegmentSamplers, Points) {
  struct Case {
    QPoint a, b;
    int step, count;
    QPoint second, last;
  } cases[] = {
      {{0, 0}, {400, 0}, 40, 10, {40, 0}, {400, 0}},
      {{0, 0}, {0, -400}, 40, 10, {0, -40}, {0, -400}},    // along y
      {{0, 0}, {300, 400}, 50, 10, {30, 40}, {300, 400}},  // diagonal
      {{100, 100}, {-300, 100}, 40, 10, {60, 100}, {-300, 100}},
  };
  for (const Case& c : cases) {
    std::vector<QPoint> pts;
    EXPECT_EQ(GetSegmentPoints(c.a, c.b, c.step, pts), c.count);
    ASSERT_EQ(int(pts.size()), c.count + 1);
    EXPECT_EQ(pts[0], c.a);
    EXPECT_EQ(pts[1], c.second);
    EXPECT_EQ(pts.back(), c.last);
  }
  std::vector<QPoint> pts;
  // A segment of no length gives no steps but still its start point.
  EXPECT_EQ(GetSegmentPoints({5, 5}, {5, 5}, 40, pts), 0);
  ASSERT_EQ(pts.size(), 1u);
  EXPECT_EQ(pts[0], QPoint(5, 5));
}

TEST(SegmentSamplers, Samples) {
  std::vector<QVector3D> s;
  EXPECT_EQ(GetSegmentSamples({0, 3, 0}, {5, 9, 0}, s), 1);  // shorter than 9: the end only
  ASSERT_EQ(s.size(), 2u);
  // Samples lie in the ground plane: y is set to 0 and does not count towards the length, which is
  // 5 here.
  EXPECT_EQ(s[1], QVector3D(5, 0, 0));
  // The same vector is passed again and ends with four points, so earlier samples are discarded.
  EXPECT_EQ(GetSegmentSamples({0, 0, 0}, {0, 7, 20}, s), 3);  // 20 units: 8, 16, then 20
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[1], QVector3D(0, 0, 8));
  EXPECT_EQ(s[2], QVector3D(0, 0, 16));
  EXPECT_EQ(s[3], QVector3D(0, 0, 20));
}

TEST(MarkTables, EmissionAndDates) {
  // Each colour byte is quartered and rounded on its own: 255 / 4 = 63.75 becomes 64, which is
  // 0x40.
  EXPECT_EQ(TMarksLines::EmissionColour(0xFFFFFF), 0x404040);
  EXPECT_EQ(TMarksLines::EmissionColour(0x0000FA), 0x00003E);  // 62.5 to even
  EXPECT_EQ(NzDateTimeText(EncodeDate(2024, 5, 17)), "17/05/2024");
  EXPECT_EQ(NzDateTimeText(EncodeDate(2024, 5, 17) + EncodeTime(23, 59, 59, 0)), "17/05/2024 11:59:59 p.m.");
}

}  // namespace
}  // namespace hx::scene
