// The mouse over the chart's 3D view: QTest mouse events on the real viewer
// over a seabed built from fixes, a real embedded database and a real
// message window standing in for the plotter.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVector2D>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>

#include "chart/tests/ChartWindowFixture.h"
#include "foundation/Format.h"
#include "foundation/UnitConversion.h"
#include "controls/ButtonComps.h"
#include "controls/KVXTransBtn.h"
#include "mapedit/NetInfo.h"
#include "mapedit/TBMarks.h"
#include "platform/Messages.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Shapes.h"
#include "store/FbClient.h"

namespace {

// ---- the read-out's texts and the zoom limits --------------------------------------------

TEST(ChartMouseTexts, RangeTextSwitchesUnitsAtTheirLimits) {
  struct Case {
    bool metric;
    double metres;
    const char* want;
  };
  const Case cases[] = {
      {false, 199, "199.00m"},  {false, 200, "0.11nm"},    {false, 1852, "1.00nm"},
      {true, 199, "199.00m"},   {true, 1000, "1000.00m"},  {true, 1001, "1.00km"},
      {true, 0, "0.00m"},       {false, 0, "0.00m"},
  };
  for (const Case& c : cases) EXPECT_EQ(TInputArea::CursorRangeText(c.metric, c.metres), c.want) << c.metres;
}

TEST(ChartMouseTexts, BearingsFoldIntoThreeDigits) {
  HalvorixRecord.DepthUnitSuffix = "m";
  struct Case {
    double in;
    const char* want;
  };
  const Case cases[] = {{0, "000"}, {90, "090"}, {-10, "350"}, {359.4, "359"}, {359.7, "000"}, {360, "000"},
                        {-0.2, "000"}};
  for (const Case& c : cases)
    EXPECT_EQ(TInputArea::CursorReadoutText("5.00m", TInputArea::FoldBearing(c.in), "012"),
              std::string("Cursor: Rng 5.00m Brg ") + c.want + " Depth 012 m")
        << c.in;
}

TEST(ChartMouseTexts, ZoomStopsAtItsLimits) {
  // The sky camera between distances 3 and 256.
  EXPECT_TRUE(TInputArea::SkyZoomAllowed(1.1f, 255));
  EXPECT_FALSE(TInputArea::SkyZoomAllowed(1.1f, 256));
  EXPECT_TRUE(TInputArea::SkyZoomAllowed(0.9f, 3.1f));
  EXPECT_FALSE(TInputArea::SkyZoomAllowed(0.9f, 3));
  EXPECT_FALSE(TInputArea::SkyZoomAllowed(1, 50));
  struct Case {
    float f, scale, focal, wantScale, wantFocal;
  };
  const Case cases[] = {
      {1.1f, 1, 40, 1, 44},   // the focal length grows below 50
      {1.1f, 1, 50, 1.1f, 50},  // then the scene scale
      {1.1f, 2, 30, 2.2f, 30},  // a scene scale other than 1 grows first
      {0.5f, 2, 50, 1, 50},     // shrinking: the scene scale while above 1
      {0.5f, 1, 50, 1, 25},     // then the focal length above 22
      {0.5f, 1, 22, 1, 22},     // and no further
  };
  for (const Case& c : cases) {
    float s = c.scale, f = c.focal;
    TInputArea::MouseZoom(c.f, s, f);
    EXPECT_FLOAT_EQ(s, c.wantScale) << c.f << " " << c.scale << " " << c.focal;
    EXPECT_FLOAT_EQ(f, c.wantFocal) << c.f << " " << c.scale << " " << c.focal;
  }
}

TEST(ChartMouseTexts, RoamButtonsGiveStepsAlongTheLineOfSight) {
  EXPECT_EQ(TInputArea::RoamSteps(Qt::LeftButton), 1);
  EXPECT_EQ(TInputArea::RoamSteps(Qt::RightButton), -1);
  EXPECT_EQ(TInputArea::RoamSteps(Qt::LeftButton | Qt::RightButton), 7);
  EXPECT_EQ(TInputArea::RoamSteps(Qt::NoButton), 0);
}

// ---- the window ---------------------------------------------------------------------------

class ChartMouseTest : public ChartWindowTest {
 protected:
  // A seabed sloping from 40 m in the south to 6 m in the north (cells), seen
  // from the sky camera: the raster is written directly.
  static double SeabedDepth(int row, int n) { return 23.0 - 17.0 * (row - n / 2) / (n / 2); }
  void Start() {
    // QTest's mouse moves as events, not as moves of the display's pointer.
    qputenv("QTEST_QPA_MOUSE_HANDLING", "1");
    RunMode(true);
    Database();
    Fix(kLat, kLon, 25);
    Create();
    window->Plotter->MouseOverView = [] { return true; };
    window->resize(1280, 768);  // the view its pixel offsets were made for
    window->ShowClose->FormShow();
    Pass();
    TKVTBitmapHDS& hds = *window->FHeightSource;
    {
      TWriteGuard g(hds.Lock);
      const int n = hds.Heights.Size();
      for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y)
          hds.Heights(x, y) = int16_t(std::lround(-SeabedDepth(y, n) * HalvorixRecord.HeightScale));
      hds.MinHeight = int16_t(-40 * HalvorixRecord.HeightScale);
      hds.MaxHeight = int16_t(-6 * HalvorixRecord.HeightScale);
    }
    window->TerrainRenderer1->ReleaseAllTiles();
    Pass();
    QCoreApplication::processEvents();
    viewer = window->GLSceneViewer1;
    SettleStart();
    if (HasFatalFailure()) return;
    ASSERT_EQ(window->Ctx.CurrentCamera(), window->SkyCamera);
    ASSERT_EQ(hds.LoaderState.load(), 2);
  }
  // The start's one-shot timers run now, not at a moment the machine's load
  // decides: the view shown and focused, and, two seconds after the first
  // picture, the focus handed to the latitude field, which between a press on
  // the view and its moves would turn a drag into plain cursor moves.
  void SettleStart() {
    ASSERT_TRUE(Until([&] {
      viewer->update();
      return window->ViewModes->FirstRenderDone();
    }));
    const std::pair<QTimer*, std::function<void()>> once[] = {
        {window->Cameras->RenderTimer(), [&] { window->Cameras->tmrRenderTimer(); }},
        {window->ViewModes->PinPTimer(), [&] { window->ViewModes->tmrPinPTimer(); }},
    };
    for (const auto& [timer, run] : once)
      if (timer->isActive()) {
        timer->stop();
        run();
      }
  }
  QPoint Centre() const { return QPoint(viewer->width() / 2, viewer->height() / 2); }
  // The pixel of a scene point.
  QPoint PixelOf(const QVector3D& p) const {
    QPointF px;
    EXPECT_TRUE(window->Cameras->SceneToViewer(p, px));
    return px.toPoint();
  }
  // A move as the window system delivers it, with the buttons held.
  void Move(const QPoint& at) {
    QTest::mouseMove(window->windowHandle(), InWindow(at));
  }
  int32_t Mode() const { return window->MarksLines->EditMode(); }
  // Presses and releases go through the window as well, so that QTest keeps
  // one record of the held buttons for the moves between them.
  QPoint InWindow(const QPoint& at) const { return viewer->mapTo(window.get(), at); }
  void Press(const QPoint& at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
    QTest::mousePress(window->windowHandle(), b, m, InWindow(at));
  }
  void Release(const QPoint& at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
    QTest::mouseRelease(window->windowHandle(), b, m, InWindow(at));
  }
  void Click(const QPoint& at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
    Press(at, b, m);
    Release(at, b, m);
  }
  std::vector<fb::Row> Select(const std::string& sql) {
    fb::Attachment reader;
    reader.SetPath(ConfigRecord.DefaultDB);
    EXPECT_TRUE(reader.Connect());
    fb::Transaction t(reader);
    fb::RowSet rs;
    fb::Result r = t.Execute(sql, {}, &rs);
    EXPECT_TRUE(r) << r.error;
    t.Commit();
    return rs.rows;
  }
  sg::SceneViewer* viewer = nullptr;
};

TEST_F(ChartMouseTest, TheReadoutFollowsTheCursorAndIsMirroredToThePlotterAndWindows) {
  Start();
  HalvorixRecord.DepthUnitSuffix = "m";
  HalvorixRecord.BearingMeas = 0;
  HalvorixRecord.GhostCursor = 1;
  HalvorixRecord.PlotterKind = 0;
  // The plotter's main window, played by a real message window.
  std::atomic<int> received{0};
  std::atomic<int64_t> gotLat{0}, gotLon{0};
  MessageWindow plotter("Quillmar Pro", "Quillmar Pro", [&](uint32_t msg, int64_t w, int64_t l) -> int64_t {
    if (msg == 12345) {
      gotLat = w;
      gotLon = l;
      ++received;
    }
    return 0;
  });
  std::string error;
  ASSERT_TRUE(plotter.Open(&error)) << error;
  window->Input->panMouseClick();
  ASSERT_NE(window->Input->MouseInfoWindow(), nullptr);
  // The information panel's cursor rows turned on.
  for (const char* row : {"Latitude at Cursor", "Depth at Cursor", "RH at Cursor"}) window->FInfoRows[row].Shown = true;

  const QPoint p = Centre() + QPoint(0, -120);  // north of the boat
  QVector3D at;
  ASSERT_TRUE(window->Input->PickTerrainPoint(p.x(), p.y(), at));
  Move(p);
  const std::string text = window->Input->MouseReadout()->text().toStdString();
  const double depth = -window->Ctx.Heights->TerrainDepthAt(at);
  EXPECT_GT(depth, 6);
  EXPECT_LT(depth, 40);
  EXPECT_EQ(text.rfind("Cursor: Rng ", 0), 0u) << text;
  EXPECT_NE(text.find(" Depth " + FormatFloat("000", depth) + " m"), std::string::npos) << text;
  // Due north of the boat within a few degrees.
  const std::string brg = text.substr(text.find(" Brg ") + 5, 3);
  const int b = std::stoi(brg);
  EXPECT_TRUE(b <= 5 || b >= 355) << text;
  EXPECT_EQ(window->FInfoRows["Depth at Cursor"].Text, FormatFloat("000", depth) + " m");
  EXPECT_EQ(window->FInfoRows["Boat to Cursor Bearing"].Text, brg);
  EXPECT_FALSE(window->FInfoRows["Latitude at Cursor"].Text.empty());
  EXPECT_NEAR(window->Input->MouseInfoWindow()->Depth(), -depth, 0.01);
  EXPECT_FALSE(window->Input->MouseInfoWindow()->lblLat->text().isEmpty());

  // The plotter gets the cursor's position in millionths of a degree.
  ASSERT_TRUE(Until([&] { return received > 0; }));
  double lat, lon;
  window->FHeightSource->CellToLatLong(-at.x(), at.z(), lat, lon);
  EXPECT_NEAR(double(gotLat) / 1e6, lat, 1e-5);  // single precision on the way
  EXPECT_NEAR(double(gotLon) / 1e6, lon, 1e-5);
  EXPECT_TRUE(window->Plotter->CursorInView());

  // The same text is not assigned again; a move during a drag is not mirrored.
  const int64_t assigned = window->Input->CursorTextAssignments();
  window->Input->GLSceneViewer1MouseMove(Qt::NoButton, {}, p.x(), p.y());
  EXPECT_EQ(window->Input->CursorTextAssignments(), assigned);
  const int before = received;
  window->Input->SetDragRefused(true);  // keeps the camera still
  window->Input->GLSceneViewer1MouseMove(Qt::LeftButton, {}, p.x(), p.y() + 40);
  window->Input->SetDragRefused(false);
  QThread::msleep(50);
  QCoreApplication::processEvents();
  EXPECT_EQ(received, before);
  EXPECT_NE(window->Input->CursorTextAssignments(), assigned);

  // A picture of the read-out under the view, for a person to look at.
  Move(p);
  Pass();
  viewer->update();
  QCoreApplication::processEvents();
  const char* dir = std::getenv("HX_TEST_SHOTS");
  GrabChartWindow(*window).save(QString::fromStdString(std::string(dir ? dir : data.c_str()) + "/chart_mouse.png"));
}

TEST_F(ChartMouseTest, EditModesMoveByTheClicks) {
  Start();
  auto count = [&](int type) {
    return Select("select count(*) from markline where mltype = " + std::to_string(type))[0][0].AsInt();
  };
  const QPoint a = Centre() + QPoint(-80, -60), b = Centre() + QPoint(60, -40), c = Centre() + QPoint(90, 70);
  struct Step {
    const char* what;
    std::function<void()> arm;
    QPoint at;
    Qt::KeyboardModifiers mods;
    int32_t mode;
  };
  const Step steps[] = {
      {"nothing armed", [] {}, a, {}, 0},
      {"drop mark", [&] { ASSERT_TRUE(window->Marks->mnuRedFishClick(10)); }, a, {}, 0},
      {"start line", [&] { ASSERT_TRUE(window->Marks->actLine1Click(1)); }, b, {}, 4},
      {"extend line with Shift", [] {}, c, Qt::ShiftModifier, 4},
      {"finish line", [] {}, a + QPoint(0, 90), {}, 0},
      {"bearing point", [&] { window->MarksLines->SetEditMode(5); }, b, {}, 0},
      // (away from the bearing line just drawn from b to the boat: a click on it would be refused)
      {"point to point start", [&] { window->MarksLines->SetEditMode(6); }, Centre() + QPoint(-160, 90), {}, 7},
      {"point to point end", [] {}, Centre() + QPoint(-100, 130), {}, 0},
  };
  for (const Step& s : steps) {
    s.arm();
    Click(s.at, Qt::LeftButton, s.mods);
    EXPECT_EQ(Mode(), s.mode) << s.what;
  }
  EXPECT_EQ(count(1), 1);
  EXPECT_EQ(count(100), 1);
  // The line runs over the seabed through its three clicked points.
  ASSERT_NE(window->Marks->LineObject(), nullptr);
  EXPECT_GT(dynamic_cast<sg::Pipe*>(window->Marks->LineObject())->nodes.size(), 3u);
  EXPECT_EQ(Select("select count(*) from linenodes")[0][0].AsInt(), 2);

  // The new mark was picked by its own click and may be dragged.
  const sg::SceneObject* mark = nullptr;
  for (const auto& o : window->MarksLines->Objects())
    if (o->MarkType == 1) mark = o->SceneObject;
  ASSERT_NE(mark, nullptr);
  // A placing mode refuses a click onto a mark: a beep and no new mark.
  ASSERT_TRUE(window->Marks->mnuRedFishClick(10));
  const int64_t beeps = window->Input->Beeps();
  Click(PixelOf(mark->absolutePosition()));
  EXPECT_EQ(window->Input->Beeps(), beeps + 1);
  EXPECT_EQ(Mode(), 1);
  EXPECT_EQ(count(1), 1);
  window->MarksLines->SetEditMode(0);
}

TEST_F(ChartMouseTest, ADragStoresTheMarkAndRefusedDragsPutItBack) {
  Start();
  ASSERT_TRUE(window->Marks->mnuRedFishClick(10));
  Click(Centre() + QPoint(0, 60));  // south of the boat, over deeper water
  ASSERT_EQ(Mode(), 0);
  sg::SceneObject* mark = window->Marks->SelectedObject();
  ASSERT_NE(mark, nullptr);
  // The release ended the grab the click made.
  EXPECT_FALSE(window->Marks->MarkGrabbed());
  const auto before = Select("select lat, lng from markline where mltype = 1")[0];

  // A drag east: the mark follows and the release stores it.
  QPoint from = PixelOf(mark->absolutePosition());
  Press(from, Qt::LeftButton);
  ASSERT_TRUE(window->Marks->MarkGrabbed());
  const QVector3D start = mark->position();
  for (int i = 1; i <= 4; ++i) Move(from + QPoint(20 * i, 0));
  Release(from + QPoint(80, 0), Qt::LeftButton);
  EXPECT_EQ(Mode(), 0);
  // Storing drew the marks again: the selection is the mark's new object.
  mark = window->Marks->SelectedObject();
  ASSERT_NE(mark, nullptr);
  // It follows the cursor across the screen, level, and is stored where it was left.
  EXPECT_GT((mark->position() - start).length(), 3);
  EXPECT_NEAR(mark->position().y(), start.y(), 1e-3);
  EXPECT_NEAR(PixelOf(mark->absolutePosition()).x(), from.x() + 80, 3);
  const auto after = Select("select lat, lng from markline where mltype = 1")[0];
  double lat, lon;
  window->FHeightSource->CellToLatLong(-mark->position().x(), mark->position().z(), lat, lon);
  EXPECT_NEAR(after["LAT"].AsInt(), lat * 1e6, 2);
  EXPECT_NEAR(after["LNG"].AsInt(), (lon < 0 ? lon + 360 : lon) * 1e6, 2);
  EXPECT_NE(after["LNG"].AsInt(), before["LNG"].AsInt());

  struct Refusal {
    const char* what;
    std::function<void()> arrange;
    QPoint offset;
  };
  TKVTBitmapHDS& hds = *window->FHeightSource;
  const Refusal refusals[] = {
      // Held a metre over the deep seabed, then dragged north where the seabed is shallower.
      {"below the seabed",
       [&] {
         QVector3D p = mark->position();
         p.setY(window->TerrainRenderer1->InterpolatedHeight(p) + float(window->DepthToSceneHeight(1)));
         mark->setPosition(p);
       },
       QPoint(0, -150)},
      // The view rectangle moved away from the mark.
      {"out of the view", [&] { hds.BoatX += 400; }, QPoint(10, 0)},
  };
  for (const Refusal& r : refusals) {
    r.arrange();
    from = PixelOf(mark->absolutePosition());
    Press(from, Qt::LeftButton);
    ASSERT_TRUE(window->Marks->MarkGrabbed()) << r.what;
    const QVector3D kept = mark->position();
    const int64_t beeps = window->Input->Beeps();
    Move(from + r.offset);
    EXPECT_EQ(window->Input->Beeps(), beeps + 1) << r.what;
    EXPECT_EQ(mark->position(), kept) << r.what;
    EXPECT_TRUE(window->Input->DragRefused()) << r.what;
    // Further moves are ignored until the button comes up.
    const QVector3D cam = window->SkyCamera->position();
    Move(from + r.offset + QPoint(5, 5));
    EXPECT_EQ(window->SkyCamera->position(), cam) << r.what;
    EXPECT_EQ(window->Input->Beeps(), beeps + 1) << r.what;
    Release(from + r.offset, Qt::LeftButton);
    EXPECT_FALSE(window->Input->DragRefused()) << r.what;
    mark = window->Marks->SelectedObject();
    ASSERT_NE(mark, nullptr) << r.what;
  }
  hds.BoatX -= 400;
  const auto last = Select("select lat, lng from markline where mltype = 1")[0];
  EXPECT_EQ(last["LNG"].AsInt(), after["LNG"].AsInt());
}

TEST_F(ChartMouseTest, ButtonsOrbitZoomPanAndOpenTheirMenus) {
  Start();
  std::vector<std::string> opened;
  window->Input->PopupMenu = [&](QMenu& m, const QPoint&) { opened.push_back(m.objectName().toStdString()); };
  sg::Camera& sky = *window->SkyCamera;

  // Left drag over the seabed orbits; the next move without a button settles the view.
  // (The boat stands at the centre: the seabed beside it.)
  const QPoint side = Centre() + QPoint(-150, 80);
  const QVector3D p0 = sky.position();
  Press(side, Qt::LeftButton);
  EXPECT_EQ(viewer->cursor().pixmap().cacheKey(), TInputArea::ChartCursor(-24).pixmap().cacheKey());
  Move(side + QPoint(30, 0));
  EXPECT_NE(sky.position(), p0);
  EXPECT_TRUE(window->FOrbiting);
  Release(side + QPoint(30, 0), Qt::LeftButton);
  Move(side + QPoint(31, 0));
  EXPECT_TRUE(window->Ctx.Requests.Raised(TFrameRequest::OrbitEnded));
  EXPECT_FALSE(window->FOrbiting);

  // Right drag downwards moves the sky camera out; middle drag pans its target.
  const float d0 = sky.distanceToTarget();
  Press(side, Qt::RightButton);
  Move(side + QPoint(0, 50));
  EXPECT_NEAR(sky.distanceToTarget(), d0 * 1.1f, d0 * 0.01f);
  Release(side + QPoint(0, 50), Qt::RightButton);
  // The seabed point under the cursor stays under it through the steps of the drag.
  const QVector3D cube = window->SkyCube->position();
  QVector3D held, now;
  ASSERT_TRUE(window->Input->PickTerrainPoint(side.x(), side.y(), held));
  Press(side, Qt::MiddleButton);
  EXPECT_EQ(viewer->cursor().shape(), Qt::SizeAllCursor);
  for (const QPoint step : {QPoint(0, -20), QPoint(40, -35), QPoint(-25, 10)}) {
    Move(side + step);
    ASSERT_TRUE(window->Input->PickTerrainPoint(side.x() + step.x(), side.y() + step.y(), now));
    const float moved = (window->SkyCube->position() - cube).length();
    EXPECT_GT(moved, 0);
    EXPECT_LT(QVector2D(now.x() - held.x(), now.z() - held.z()).length(), 0.05f * moved) << step.x() << "," << step.y();
  }
  Release(side + QPoint(-25, 10), Qt::MiddleButton);
  window->SkyCube->setPosition(cube);

  // Right click on a mark: the mark menu with the plotter flag; on the boat: the boat menu.
  ASSERT_TRUE(window->Marks->mnuRedFishClick(10));
  Click(Centre() + QPoint(40, -40));
  sg::SceneObject* mark = window->Marks->SelectedObject();
  ASSERT_NE(mark, nullptr);
  opened.clear();
  Click(PixelOf(mark->absolutePosition()), Qt::RightButton);
  ASSERT_EQ(opened, std::vector<std::string>{"ppmMarkOptions"});
  EXPECT_EQ(window->Marks->DisplayOnPlotterItem()->isChecked(), window->Marks->SelectedRecord().OnPlotter != 0);
  EXPECT_TRUE(window->Marks->DisplayOnPlotterItem()->isEnabled());
  EXPECT_EQ(window->Marks->SelectedObject(), mark);
  opened.clear();
  Click(PixelOf(window->BoatCube->absolutePosition()), Qt::RightButton);
  EXPECT_EQ(opened, std::vector<std::string>{"popScaleBoat"});
  EXPECT_EQ(window->Marks->SelectedObject(), nullptr);
}

TEST_F(ChartMouseTest, TwoDepthClicksSetTheLegendRangeShallowFirst) {
  Start();
  DepthUnit = 0;
  window->Input->DepthPickButton()->click();
  ASSERT_TRUE(window->Input->DepthPickMode());
  const QPoint deep = Centre() + QPoint(0, 100), shallow = Centre() + QPoint(0, -100);
  QVector3D a, b;
  ASSERT_TRUE(window->Input->PickTerrainPoint(deep.x(), deep.y(), a));
  ASSERT_TRUE(window->Input->PickTerrainPoint(shallow.x(), shallow.y(), b));
  Click(deep);
  Click(shallow);
  EXPECT_FALSE(window->Input->DepthPickMode());
  EXPECT_EQ(window->Palettes->MinDepthBox()->currentText().toStdString(), std::to_string(std::lround(-window->Ctx.Heights->TerrainDepthAt(b))));
  EXPECT_EQ(window->Palettes->MaxDepthBox()->currentText().toStdString(), std::to_string(std::lround(-window->Ctx.Heights->TerrainDepthAt(a))));
}

// The horizontal way a line of the scene points, absolute.
QVector3D Heading(const sg::Lines& l) {
  QVector3D d = l.localToAbsolute(l.nodes[1]) - l.localToAbsolute(l.nodes[0]);
  d.setY(0);
  return d.normalized();
}

float SignedAngle(const QVector3D& from, const QVector3D& to) {
  return float(std::atan2(double(from.z() * to.x() - from.x() * to.z()), double(QVector3D::dotProduct(from, to))) *
               180 / M_PI);
}

TEST_F(ChartMouseTest, DriftAngleClickDrawsALineThatKeepsItsAngleToTheHeading) {
  Start();
  QList<QAction*> display = window->Ctx.Menus->TopMenu("Display")->actions();
  ASSERT_TRUE(display.contains(window->Input->DriftAngleAction()));
  sg::Lines* drift = window->Input->DriftLine();
  ASSERT_NE(drift, nullptr);
  EXPECT_FALSE(drift->visible);

  window->Input->DriftAngleAction()->trigger();
  EXPECT_TRUE(window->Input->DriftRequest());
  EXPECT_FALSE(window->Input->DriftAngleAction()->isChecked());  // checked by the click on the seabed
  const QPoint p = Centre() + QPoint(140, -90);
  QVector3D at;
  ASSERT_TRUE(window->Input->PickTerrainPoint(p.x(), p.y(), at));
  Click(p);
  EXPECT_TRUE(window->Input->DriftAngleAction()->isChecked());
  EXPECT_FALSE(window->Input->DriftRequest());
  ASSERT_TRUE(drift->visible);
  // From the boat towards the clicked point.
  const QVector3D boat = window->BoatCube->absolutePosition();
  const QVector3D start = drift->localToAbsolute(drift->nodes[0]);
  EXPECT_NEAR(start.x(), boat.x(), 0.01);
  EXPECT_NEAR(start.z(), boat.z(), 0.01);
  const QVector3D toPoint = QVector3D(at.x() - boat.x(), 0, at.z() - boat.z()).normalized();
  EXPECT_GT(QVector3D::dotProduct(Heading(*drift), toPoint), 0.9999f);

  // The boat turns 40 degrees: the line turns with it, its angle to the heading kept.
  auto heading = [&] {
    QVector3D d = window->BoatCube->direction();
    d.setY(0);
    return d.normalized();
  };
  const float before = SignedAngle(heading(), Heading(*drift));
  EXPECT_GT(std::fabs(before), 5);
  window->FBoatHeading = std::fmod(window->FBoatHeading + 40, 360.0f);
  TFrameLoopArea::SetHeadingDirection(*window->BoatCube, window->FBoatHeading);
  EXPECT_NEAR(SignedAngle(heading(), Heading(*drift)), before, 0.01);
  EXPECT_LT(QVector3D::dotProduct(Heading(*drift), toPoint), 0.9f);

  // A picture of the line beside the heading arrow, for a person to look at.
  Pass();
  viewer->update();
  QCoreApplication::processEvents();
  const char* dir = std::getenv("HX_TEST_SHOTS");
  GrabChartWindow(*window).save(QString::fromStdString(std::string(dir ? dir : data.c_str()) + "/chart_drift.png"));

  // The checked item takes the line away; a later click leaves it away.
  window->Input->DriftAngleAction()->trigger();
  EXPECT_FALSE(window->Input->DriftAngleAction()->isChecked());
  EXPECT_FALSE(drift->visible);
  EXPECT_FALSE(window->Input->DriftRequest());
  Click(p + QPoint(-60, 0));
  EXPECT_FALSE(drift->visible);
}

TEST_F(ChartMouseTest, ADoubleClickOnAMarkOpensItsPanelForTyping) {
  Start();
  ASSERT_TRUE(window->Marks->mnuRedFishClick(10));
  Click(Centre() + QPoint(-50, 60));
  sg::SceneObject* mark = window->Marks->SelectedObject();
  ASSERT_NE(mark, nullptr);
  // The panel put away, as its Save does; the mark is still the selection.
  window->Marks->ShowMarksPanel(false);
  TdlgTBMarks* panel = window->Marks->ExistingMarksPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->isVisible());
  const QPoint at = PixelOf(mark->absolutePosition());
  Click(at);
  EXPECT_FALSE(panel->isVisible());  // a single click on a mark does not open it
  QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, InWindow(at));
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(window->Marks->PanelView().Visible);
  EXPECT_TRUE(panel->tmrFocus->isActive());
  EXPECT_EQ(panel->tmrFocus->interval(), 500);
}

// The slider's handle centre, where a person takes hold of it.
QPoint HandleOf(QSlider& s) {
  QStyleOptionSlider opt;
  opt.initFrom(&s);
  opt.subControls = QStyle::SC_None;
  opt.activeSubControls = QStyle::SC_None;
  opt.orientation = s.orientation();
  opt.maximum = s.maximum();
  opt.minimum = s.minimum();
  opt.tickPosition = s.tickPosition();
  opt.tickInterval = s.tickInterval();
  opt.direction = Qt::LeftToRight;
  // A vertical slider has its minimum at the bottom.
  opt.upsideDown = s.orientation() == Qt::Horizontal ? s.invertedAppearance() : !s.invertedAppearance();
  opt.sliderPosition = s.sliderPosition();
  opt.sliderValue = s.value();
  opt.singleStep = s.singleStep();
  opt.pageStep = s.pageStep();
  return s.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &s).center();
}

TEST_F(ChartMouseTest, TheLockKeepsMarksInPlaceAndTheDepthSliderMovesThem) {
  Start();
  auto row = [&] { return Select("select lat, lng, height from markline where mltype = 1")[0]; };
  ASSERT_TRUE(window->Marks->mnuRedFishClick(10));
  Click(Centre() + QPoint(0, 60));
  sg::SceneObject* mark = window->Marks->SelectedObject();
  ASSERT_NE(mark, nullptr);
  TdlgTBMarks* panel = window->Marks->ExistingMarksPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isVisible());
  const double seabed = -window->Ctx.Heights->TerrainDepthAt(mark->absolutePosition());

  // A press on the mark hands the panel its slider: from the seabed under it
  // to 100 above the water, at the mark's height.
  QPoint at = PixelOf(mark->absolutePosition());
  Press(at);
  QSlider* slider = panel->sldMarkDepth;
  EXPECT_EQ(slider->minimum(), -std::lround(seabed));
  EXPECT_EQ(slider->maximum(), 100);
  EXPECT_EQ(slider->value(), std::lround(window->Ctx.Heights->SceneHeightToDepth(mark->absolutePosition().y())));
  // The release hands it over as a drag's end leaves it.
  Release(at);
  EXPECT_EQ(slider->minimum(), -100);
  EXPECT_EQ(slider->maximum(), std::lround(seabed));
  const long depth = std::lround(-window->Ctx.Heights->SceneHeightToDepth(mark->absolutePosition().y()));
  EXPECT_EQ(slider->value(), std::lround(seabed) - depth - 100);
  EXPECT_EQ(slider->singleStep(), std::lround(seabed) <= 100 ? 1 : 10);

  // The lock, clicked: stored for the next start, slider and colour held.
  QTest::mouseClick(panel->btnMarkLock, Qt::LeftButton, {}, QPoint(8, 8));
  ASSERT_TRUE(panel->MarkLocked());
  EXPECT_TRUE(window->Input->MarksPanelLocked());
  EXPECT_TRUE(window->FMarkLock);
  EXPECT_TRUE(ReadUserBool("MarkLock", false, false));
  EXPECT_FALSE(slider->isEnabled());
  EXPECT_FALSE(panel->btnColourSelector->isEnabled());
  {
    const char* dir = std::getenv("HX_TEST_SHOTS");
    panel->grab().save(QString::fromStdString(std::string(dir ? dir : data.c_str()) + "/marks_panel_locked.png"));
  }

  // A drag on the locked mark turns the view instead, and nothing is stored.
  const auto stored = row();
  const QVector3D kept = mark->position(), camera = window->SkyCamera->position();
  at = PixelOf(mark->absolutePosition());
  Press(at);
  EXPECT_EQ(viewer->cursor().pixmap().cacheKey(), TInputArea::ChartCursor(-24).pixmap().cacheKey());
  for (int i = 1; i <= 4; ++i) Move(at + QPoint(20 * i, 0));
  Release(at + QPoint(80, 0));
  EXPECT_EQ(mark->position(), kept);
  EXPECT_NE(window->SkyCamera->position(), camera);
  EXPECT_EQ(row()["LNG"].AsInt(), stored["LNG"].AsInt());
  window->SkyCamera->setPosition(camera);
  Pass();

  // Unlocked, the slider's handle taken and pulled up lifts the mark; letting go stores it.
  QTest::mouseClick(panel->btnMarkLock, Qt::LeftButton, {}, QPoint(8, 8));
  ASSERT_FALSE(panel->MarkLocked());
  EXPECT_FALSE(window->FMarkLock);
  ASSERT_TRUE(slider->isEnabled());
  const float y0 = mark->position().y();
  const QPoint handle = HandleOf(*slider);
  QTest::mousePress(slider, Qt::LeftButton, {}, handle);
  QTest::mouseMove(slider, handle + QPoint(0, -12));
  QTest::mouseMove(slider, handle + QPoint(0, -25));
  EXPECT_GT(mark->position().y(), y0);
  EXPECT_EQ(Mode(), 2);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, handle + QPoint(0, -25));
  EXPECT_EQ(Mode(), 0);
  mark = window->Marks->SelectedObject();  // the marks were drawn again
  ASSERT_NE(mark, nullptr);
  const long lifted = std::lround(-window->Ctx.Heights->SceneHeightToDepth(mark->absolutePosition().y()));
  EXPECT_LT(lifted, depth);
  EXPECT_EQ(row()["HEIGHT"].AsInt(), lifted);
  EXPECT_EQ(row()["LNG"].AsInt(), stored["LNG"].AsInt());  // only the depth moved

  // The next start restores the lock: slider and colour held, the text read-only.
  QTest::mouseClick(panel->btnMarkLock, Qt::LeftButton, {}, QPoint(8, 8));
  window.reset();
  dm.reset();
  Create();
  window->ShowClose->FormShow();
  EXPECT_TRUE(window->FMarkLock);
  TdlgTBMarks* again = window->Marks->MarksPanel();
  EXPECT_TRUE(again->MarkLocked());
  EXPECT_TRUE(window->Input->MarksPanelLocked());
  EXPECT_FALSE(again->sldMarkDepth->isEnabled());
  EXPECT_FALSE(again->btnColourSelector->isEnabled());
  EXPECT_TRUE(again->mmoMark->isReadOnly());
}

TEST_F(ChartMouseTest, RoamButtonsMoveTheRigAndTheMouseLooksAround) {
  Start();
  // Away from the test windows, which share the display with other tests.
  const QPoint centre(1250, 1000);
  window->Input->RoamCentre = [&] { return centre; };
  window->Cameras->SetRoamCamera(true);
  sg::Camera& roam = *window->GLCameraRoam;
  const QVector3D rig = window->DCRoam->position();
  const QVector3D sight = roam.viewDirection();
  Press(Centre(), Qt::LeftButton);
  EXPECT_EQ(window->Input->RoamButtons(), Qt::LeftButton);
  QCursor::setPos(centre);
  bool refresh = false;
  window->Input->ProcessRoam(0.5, refresh);
  EXPECT_TRUE(refresh);
  const QVector3D moved = window->DCRoam->position() - rig;
  EXPECT_NEAR(moved.length(), 0.5f, 1e-4f);
  EXPECT_GT(QVector3D::dotProduct(moved, sight), 0.49f);
  Release(Centre(), Qt::LeftButton);

  // Mouse look: the offset from the centre turns the camera, then the mouse goes back.
  const QVector3D look = roam.viewDirection();
  QCursor::setPos(centre + QPoint(-40, 0));
  window->Input->ProcessRoam(0.5, refresh);
  EXPECT_GT((roam.viewDirection() - look).length(), 0.1f);
  EXPECT_EQ(QCursor::pos(), centre);

  // The middle button ends roaming.
  Press(Centre(), Qt::MiddleButton);
  window->Input->ProcessRoam(0.5, refresh);
  EXPECT_FALSE(window->Cameras->Roaming());
  EXPECT_EQ(window->Ctx.CurrentCamera(), window->SkyCamera);
  Release(Centre(), Qt::MiddleButton);
}

}  // namespace
