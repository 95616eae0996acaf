// Every mark type, lines and tracks drawn over a small raster under a real X
// display. The pictures are written for a person to look at.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "foundation/DateTime.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/UserMessage.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "scenegraph/tests/GLTestApp.h"
#include "store/BitmapHDS.h"
#include "store/DatabaseTemplate.h"
#include "store/tests/DbTestSupport.h"

namespace hx::scene {
namespace {

using sg::testing::glApp;
using sg::testing::shotPath;

// Draws marks, lines and tracks with TMarksLines over a sloping 64 x 64 raster and checks the
// rendered pixels. The fixture builds an empty database, a height source, a terrain and a camera,
// and hands them to TMarksLines. Records go into the mark table first; lines also get a database
// row, because their nodes are stored under its key. ShowAllMarks and ShowAllLines then turn the
// table into scene objects. The test renders the scene with and without those objects and compares
// the two images.
constexpr int kN = 64;
// The layout is written on a 32 x 32 grid, so layout cell (14, 8) lands on raster cell (28, 16).
constexpr float kF = 2;  // cells of the layout below to raster cells

class MarksGLTest : public testing::DbTest {
 protected:
  void SetUp() override {
    glApp();
    ResetRecords();
    DbTest::SetUp();
    std::string error;
    ASSERT_TRUE(store::CreateEmptyDatabase(dbPath, "", &error)) << error;
    dm.SetDatabaseName(dbPath);
    ASSERT_TRUE(dm.Connect("")) << dm.LastError;
    previous = SetUserMessageHandler([this](const std::string& t) { messages.push_back(t); });
    // These settings follow ResetRecords so that they are not reset with the rest. HeightScale 10
    // means that the raster holds tenths of a metre: -200 is 20 m below the surface.
    HalvorixRecord.InshoreMode = 1;
    HalvorixRecord.HeightScale = 10;
    HalvorixRecord.MarkScale = 3;
    HalvorixRecord.LineScale = 8;
    HalvorixRecord.TrackWidth = 3;
    hds.CellSize = 40;
    hds.SetRasterOrigin(50.0, 0.0);
    hds.WindowLeft = hds.WindowBottom = 0;
    hds.WindowRight = hds.WindowTop = kN - 1;
    // A seabed sloping from 20 m to 60 m along y.
    for (int x = 0; x < kN; ++x)
      for (int y = 0; y < kN; ++y) hds.Heights(x, y) = int16_t(-200 - 400 * y / kN);
    scene.materials = &lib;
    terrain = scene.root().addNew<TGLTerrainRenderer>("terrain");
    // The raster's own height axis is turned to scene y, so the third scale factor below stretches
    // heights and not the ground plan.
    terrain->setDirection({0, 1, 0});
    terrain->setUp({0, 0, 1});
    terrain->setScale({1, 1, 3});
    terrain->SetTileSize(16);
    terrain->SetHeightDataSource(&hds);
    terrain->WaterLevel = [] { return 0.0; };
    terrain->material().diffuse = sg::Colour(0.6f, 0.6f, 0.6f, 1);
    terrain->material().ignoreLighting = true;
    for (const char* name : {"Sprite1", "SpriteDanger"}) {
      auto* s = scene.root().addNew<sg::Sprite>(name);
      // The two named sprites stay hidden themselves, so they are in neither of the compared
      // pictures.
      s->visible = false;
      s->width = s->height = 1.2f;
    }
    target = scene.root().addNew<sg::Dummy>("target");
    cam = scene.root().addNew<sg::Camera>("cam");
    cam->target = target;
    cam->depthOfView = 500;
    cam->focalLength = 40;
    // Scene x is minus the cell column and z is the row, so this is the middle of the raster, 8
    // units below the surface. The camera stands 38 units above that point and 50 units back.
    target->setPosition(-kN / 2.0f, -8, kN / 2.0f);
    cam->setPosition(-kN / 2.0f, 30, kN / 2.0f - 50);
    ml = std::make_unique<TMarksLines>(TSceneViewerLink{cam, [] { return QSize(800, 600); }}, &font, &lib, &scene);
    ml->SetTerrainRenderer(terrain);
    ml->SetHeightSource(&hds);
    ml->SetDataModule(&dm);
    // Has to equal the terrain's height scale set above, or marks and seabed would be placed on
    // different vertical scales.
    ml->SetVerticalScale(3);
    // Plot filter -2 shows the marks of every plot.
    ml->SetCurrentPlot(-2);
  }
  void TearDown() override {
    // The message handler captures this fixture, so the previous one must be back before the
    // fixture is destroyed. TMarksLines goes first, while the scene and data module it points to
    // still exist.
    ml.reset();
    SetUserMessageHandler(previous);
    SetLongitudes0To360(false);
  }
  // Builds a record without a key; the caller sets one. The position is given in layout cells and
  // converted through the height source, and the depth is in metres, positive downwards.
  TMarkRecord Entry(int type, float cx, float cy, int depth, int colour, const std::string& text) {
    TMarkRecord r;
    r.MarkType = type;
    hds.CellToLatLong(cx * kF, cy * kF, r.Lat, r.Lon);
    r.Height = depth;
    r.Colour = colour;
    r.GroupId = 1;
    r.Text = text;
    r.IsComment = 1;
    r.MarkDate = EncodeDate(2024, 5, 17);
    return r;
  }
  // The first cell becomes the position in the line's own row and the others become nodes. For {4,
  // 20}, {14, 22}, {28, 20} that is a row at raster cell (8, 40) with nodes at (28, 44) and (56,
  // 40). The row is inserted first because AddLineNode needs its key.
  int32_t Line(int type, std::vector<std::pair<float, float>> cells, int depth, int colour) {
    TMarkRecord r = Entry(type, cells[0].first, cells[0].second, depth, colour, type == 100 ? "Line" : "");
    r.IsComment = type == 100 ? 1 : 0;
    r.Key = dm.InsertMark(r);
    EXPECT_GT(r.Key, 0) << dm.LastError;
    for (size_t i = 1; i < cells.size(); ++i) {
      double lat, lon;
      hds.CellToLatLong(cells[i].first * kF, cells[i].second * kF, lat, lon);
      ml->AddLineNode(r.Key, depth, 1, 0, lat, lon);
    }
    ml->AddToMarkTable(r);
    return r.Key;
  }
  QImage Render(const QString& shot = {}) {
    // RGB32 has no alpha, so two pictures compare by visible colour alone.
    QImage img = mv.render(scene, *cam).convertToFormat(QImage::Format_RGB32);
    if (!shot.isEmpty()) img.save(shotPath(shot));
    return img;
  }

  TQ7TDataModule dm;
  TKVTBitmapHDS hds{kN};
  sg::Scene scene;
  sg::MaterialLibrary lib;
  sg::BitmapFont font{QFont(QStringLiteral("DejaVu Sans"), 8)};
  TGLTerrainRenderer* terrain = nullptr;
  sg::Camera* cam = nullptr;
  sg::Dummy* target = nullptr;
  // Members are constructed before SetUp runs, so the comma expression makes sure that the
  // application exists before the viewer does.
  sg::MemoryViewer mv{(glApp(), 800), 600};
  std::unique_ptr<TMarksLines> ml;
  std::vector<std::string> messages;
  UserMessageHandler previous;
};

TEST_F(MarksGLTest, EveryMarkTypeLinesAndTracksAreDrawn) {
  ASSERT_TRUE(mv.isValid());
  struct M {
    int type;
    float cx, cy;
    int colour;
    const char* text;
  } marks[] = {{mtFish, 6, 8, 0x00FFFF, "Fish here"},        {mtDanger, 10, 8, 0x0000FF, "Wreck"},
               {mtSphere, 14, 8, 0x00FF00, "Sphere"},        {mtFrustum, 18, 8, 0xFF0000, "Frustum"},
               {mtCone, 22, 8, 0xFF00FF, "Cone"},            {mtCube, 26, 8, 0x0080FF, "Cube"},
               {mtComment, 16, 14, 0xFFFF80, "Good ground"}};
  // Marks are not stored in the database here and get made-up keys from 1001 on. The sphere, third
  // in the list, is 1003, and the drop line check below looks it up by that key.
  int32_t key = 1000;
  for (const M& m : marks) {
    TMarkRecord r = Entry(m.type, m.cx, m.cy, 20, m.colour, m.text);
    r.Key = ++key;
    ml->AddToMarkTable(r);
  }
  Line(mtLine, {{4, 20}, {14, 22}, {28, 20}}, 30, 0x00A0FF);
  Line(mtMooringLines, {{4, 26}, {16, 26}, {28, 25}}, 40, 0x40FF40);
  Line(mtBoatTrack, {{4, 4}, {16, 5}, {28, 4}}, 0, 0xFF8000);
  Line(mtNetTrack, {{4, 2}, {16, 3}, {28, 2}}, 45, 0x8000FF);
  ml->SetViewDirection(0, 0, -1);
  ml->ShowAllMarks();
  ml->ShowAllLines();
  ASSERT_TRUE(messages.empty()) << messages.front();
  // Seven marks and four lines or tracks.
  ASSERT_EQ(ml->Objects().size(), 11u);

  const QImage with = Render("marks_every_type");
  // Only visibility changes between the two renders, so a pixel that differs comes from these
  // objects.
  for (auto& o : ml->Objects()) o->SceneObject->visible = false;
  const QImage without = Render();
  for (auto& o : ml->Objects()) o->SceneObject->visible = true;
  // Each solid mark changes the picture where it stands.
  for (auto& o : ml->Objects()) {
    // Lines and tracks have types from 100 up. They are judged by the total count of changed
    // pixels instead.
    if (o->MarkType >= 100) continue;
    QPointF px;
    ASSERT_TRUE(cam->pointToPixel(o->SceneObject->absolutePosition(), mv.size(), px)) << o->MarkType;
    const QPoint p = px.toPoint();
    ASSERT_TRUE(with.rect().contains(p)) << o->MarkType;
    // A 5 x 5 pixel window round the projected centre allows for rounding of the projected
    // position.
    bool changed = false;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (with.rect().contains(p + QPoint(dx, dy)))
          changed |= with.pixel(p + QPoint(dx, dy)) != without.pixel(p + QPoint(dx, dy));
    EXPECT_TRUE(changed) << o->MarkType;
  }
  // Lines and tracks change it along their course.
  int differing = 0;
  for (int y = 0; y < with.height(); ++y)
    for (int x = 0; x < with.width(); ++x) differing += with.pixel(x, y) != without.pixel(x, y);
  // About one percent of the 480000 pixels.
  EXPECT_GT(differing, 5000);
  // The drop line is orange below the sphere.
  const auto& sphere = *ml->Objects()[size_t(ml->IndexOfMark(1003))];
  QPointF top, bottom;
  cam->pointToPixel(sphere.SceneObject->absolutePosition(), mv.size(), top);
  cam->pointToPixel(sphere.SceneObject->absolutePosition() - QVector3D(0, 3, 0), mv.size(), bottom);
  int orange = 0;
  // Starts 12 pixels below the sphere's centre to pass its body and ends at the point 3 scene
  // units down. The sphere is green, so its own pixels fail the test for red above 200.
  for (int y = int(top.y()) + 12; y <= int(bottom.y()); ++y)
    for (int dx = -2; dx <= 2; ++dx) {
      const QRgb c = with.pixel(int(top.x()) + dx, y);
      orange += qRed(c) > 200 && qGreen(c) > 90 && qGreen(c) < 170 && qBlue(c) < 60;
    }
  EXPECT_GT(orange, 0);
}

}  // namespace
}  // namespace hx::scene
