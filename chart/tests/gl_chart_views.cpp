// The chart window's view modes under a real X display: the 2D map docked
// and floating and following the boat through the frame loop, the
// cross-section strip, picture-in-picture, the compass, the information
// panel drawn in the view, "Wire Frame", the re-grid sizes and the
// frame-rate test; and the map's layer images.
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtEndian>
#include <QPointer>
#include <QSlider>
#include <QToolButton>

#include "ChartWindowFixture.h"
#include "mapedit/MapFrm.h"
#include "scene/GLKVXMenu.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/HalvorixTexturing.h"
#include "scene/Xsection.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Material.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/SkyDome.h"
#include "scenegraph/Text.h"

namespace {

class ChartViewsTest : public ChartWindowTest {
 protected:
  // An inshore window on screen at the start, over the test's database.
  void Open() {
    RunMode(true);
    Database();
    Fix(kLat, kLon, 12);
    Create();
    window->resize(1100, 800);
    window->ShowClose->FormShow();
  }
  // A window on screen over a sloping seabed surveyed north of the start.
  void Survey(int fixes = 20) {
    Open();
    for (int i = 1; i <= fixes; ++i) {
      lastLat = North(kLat, i * 2);
      Fix(lastLat, kLon, 8 + i);
      Pass();
      QCoreApplication::processEvents();
    }
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      window->GLSceneViewer1->update();
      QCoreApplication::processEvents();
    }
  }
  std::string Shot(const std::string& name) {
    Frames(3);
    const char* dir = std::getenv("HX_TEST_SHOTS");
    const std::string path = std::string(dir ? dir : data.c_str()) + "/" + name;
    GrabChartWindow(*window).save(QString::fromStdString(path));
    return path;
  }
  // How many pixels of a rectangle of the picture differ from its first pixel.
  static int Varied(const QImage& img, const QRect& r) {
    int n = 0;
    const QRgb first = img.pixel(r.topLeft());
    for (int y = r.top(); y <= r.bottom(); y += 3)
      for (int x = r.left(); x <= r.right(); x += 3) n += img.pixel(x, y) != first;
    return n;
  }
  double lastLat = kLat;

  // A window over a surveyed bowl: cells written by the store's cell writer
  // into the test's database, 5 m deep at the start and 4 m deeper every 5
  // cells out, then read back by a reload of the raster through the frame
  // loop.
  void SurveyedBowl() {
    Open();
    Pass();
    TKVTBitmapHDS& hs = *window->FHeightSource;
    double mx0 = 0, my0 = 0;
    LatLongToMerc(mx0, my0, kLat, kLon);
    const double cell = hs.CellSize;
    for (int i = -24; i <= 24; ++i)
      for (int j = -24; j <= 24; ++j) {
        // Inshore depths are stored in decimetres.
        const float depth = float(50 + 8 * std::hypot(i, j));
        ASSERT_TRUE(hs.UpdateDepthCell(float(mx0 + i * cell), float(my0 + j * cell), depth));
      }
    Reload();
    ASSERT_GT(hs.DatabaseCells, 2000);
  }
  // "Refresh Terrain" over the database; the frame loop takes the new raster.
  void Reload() {
    window->FHeightSource->ForceReload = true;
    window->ToolsMenu->actRefreshExecute();
    Pass();
    QCoreApplication::processEvents();
  }
  // Counts the map's layout refreshes while it lives.
  struct RefreshCount {
    explicit RefreshCount(TMapFrm& map)
        : link(QObject::connect(&map, &TMapFrm::LayoutRefreshed, [this] { ++n; })) {}
    ~RefreshCount() { QObject::disconnect(link); }
    int count() const { return n; }
    int n = 0;
    QMetaObject::Connection link;
  };
  // How many pixels of a picture are the contour lines' black.
  static int Black(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xffffff) == 0;
    return n;
  }
};

TEST_F(ChartViewsTest, SplitViewDocksTheMapAndMovesTheInsetAside) {
  Survey();
  // The inset shows at the top left.
  HalvorixRecord.PinPOnRight = 0;
  HalvorixRecord.PinPSize = 256;
  window->ShowPinP(true);
  window->PlacePinP(256, 128, 128);
  const int viewWidth = window->GLSceneViewer1->width();

  window->ViewModes->SplitButton()->click();
  QCoreApplication::processEvents();
  ASSERT_NE(window->ViewModes->MapWindow(), nullptr);
  EXPECT_TRUE(window->ViewModes->SplitOn());
  EXPECT_TRUE(window->ViewModes->MapWindow()->Docked);
  EXPECT_EQ(window->ViewModes->MapWindow()->parentWidget(), window->pnlLeft);
  EXPECT_TRUE(window->pnlLeft->isVisible());
  EXPECT_EQ(window->pnlLeft->size(), QSize(300, 440));
  EXPECT_EQ(window->ViewModes->SplitButton()->toolTip(), "Hide Map View");
  EXPECT_LT(window->GLSceneViewer1->width(), viewWidth);
  // The map shows the depth layer that the chart rendered for it.
  ASSERT_NE(window->DepthMapImage(), nullptr);
  EXPECT_EQ(window->DepthMapImage()->width(), window->FHeightSource->GridSize());
  // The inset went to the bottom right, and comes back when the split ends.
  EXPECT_TRUE(window->ViewModes->PinPMovedBySplit());
  EXPECT_EQ(HalvorixRecord.PinPOnRight, 1);
  EXPECT_EQ(window->ViewModes->PinPSprite()->x, window->GLSceneViewer1->width() - 128);
  EXPECT_EQ(window->ViewModes->PinPSprite()->y, window->GLSceneViewer1->height() - 128);
  const std::string path = Shot("views_docked.png");
  const QImage shot(QString::fromStdString(path));
  const QRect map(window->pnlLeft->mapTo(window.get(), QPoint(0, 0)), window->pnlLeft->size());
  EXPECT_GT(Varied(shot, map.adjusted(10, 80, -10, -40)), 100) << "the docked map is blank";

  window->ViewModes->SplitButton()->click();
  EXPECT_FALSE(window->ViewModes->SplitOn());
  EXPECT_FALSE(window->pnlLeft->isVisible());
  EXPECT_FALSE(window->ViewModes->MapWindow()->isVisible());
  EXPECT_EQ(window->ViewModes->SplitButton()->toolTip(), "Display Map View");
  EXPECT_FALSE(window->ViewModes->PinPMovedBySplit());
  EXPECT_EQ(HalvorixRecord.PinPOnRight, 0);
  EXPECT_EQ(window->ViewModes->PinPSprite()->x, 128);
  EXPECT_EQ(window->ViewModes->PinPSprite()->y, 128);

  // A square already on the right stays where it is.
  HalvorixRecord.PinPOnRight = 1;
  window->ViewModes->SplitButton()->click();
  EXPECT_FALSE(window->ViewModes->PinPMovedBySplit());
  window->ViewModes->SplitButton()->click();
  EXPECT_EQ(HalvorixRecord.PinPOnRight, 1);
}

// The docked map's column follows the map's panel and the left tool bar's
// colour; closing the chart with the map docked tears the window down
// without its parts' event filters reaching back into it (a sanitizer build
// reports the read of the half-destroyed window).
TEST_F(ChartViewsTest, TheDockedMapsColumnFollowsAndTheChartClosesWithTheMapDocked) {
  Survey(4);
  QPointer<QWidget> column = window->ViewModes->LeftColumn(), left = window->pnlLeft, toolbar = window->pnlLeftToolbar;
  ASSERT_TRUE(column && left && toolbar);
  EXPECT_FALSE(column->isVisible());
  window->ViewModes->SplitButton()->click();
  ASSERT_TRUE(window->ViewModes->SplitOn());
  EXPECT_TRUE(column->isVisible());
  EXPECT_EQ(column->palette().color(QPalette::Window), toolbar->palette().color(QPalette::Window));
  QPalette p = toolbar->palette();
  p.setColor(QPalette::Window, QColor(10, 120, 30));
  toolbar->setPalette(p);
  EXPECT_EQ(column->palette().color(QPalette::Window), QColor(10, 120, 30));
  window->ViewModes->SplitButton()->click();
  EXPECT_FALSE(column->isVisible());
  window->ViewModes->SplitButton()->click();
  EXPECT_TRUE(column->isVisible());

  window->close();
  QCoreApplication::processEvents();
  window.reset();
  EXPECT_FALSE(column);
  EXPECT_FALSE(left);
  EXPECT_FALSE(toolbar);
}

TEST_F(ChartViewsTest, MapViewFloatsEndsTheSplitAndClosesAgain) {
  Survey(6);
  window->ViewModes->MapViewButton()->click();
  ASSERT_NE(window->ViewModes->MapWindow(), nullptr);
  EXPECT_TRUE(window->ViewModes->MapWindow()->isVisible());
  EXPECT_FALSE(window->ViewModes->MapWindow()->Docked);
  EXPECT_TRUE(window->ViewModes->MapWindow()->isWindow());
  EXPECT_FALSE(window->pnlLeft->isVisible());
  EXPECT_TRUE(window->ViewModes->MapViewButton()->isChecked());
  // It opens over the view's bottom right corner, clear of the tool bars.
  QApplication::processEvents();
  const QRect map = window->ViewModes->MapWindow()->frameGeometry();
  for (QWidget* w : {static_cast<QWidget*>(window->ViewModes->SplitButton()),
                     static_cast<QWidget*>(window->ViewModes->MapViewButton()), window->pnlTools, window->pnlLeftToolbar}) {
    const QRect bar(w->mapToGlobal(QPoint(0, 0)), w->size());
    EXPECT_FALSE(map.intersects(bar)) << w->objectName().toStdString();
  }
  const QRect view(window->GLSceneViewer1->mapToGlobal(QPoint(0, 0)), window->GLSceneViewer1->size());
  EXPECT_TRUE(view.contains(map)) << map.x() << "," << map.y();
  TMapFrm* made = window->ViewModes->MapWindow();
  // Closed by the button; its close comes back and releases the button.
  window->ViewModes->MapViewButton()->click();
  EXPECT_FALSE(window->ViewModes->MapWindow()->isVisible());
  EXPECT_FALSE(window->ViewModes->MapViewButton()->isChecked());
  // With the split on, "Map View" ends the split and shows the map floating.
  window->ViewModes->SplitButton()->click();
  EXPECT_TRUE(window->ViewModes->MapWindow()->Docked);
  window->ViewModes->MapViewButton()->click();
  EXPECT_FALSE(window->ViewModes->SplitOn());
  EXPECT_FALSE(window->pnlLeft->isVisible());
  EXPECT_TRUE(window->ViewModes->MapWindow()->isVisible());
  EXPECT_FALSE(window->ViewModes->MapWindow()->Docked);
  EXPECT_TRUE(window->ViewModes->MapWindow()->isWindow());
  EXPECT_EQ(window->ViewModes->MapWindow(), made);  // made once
  // The map's own close button ("Close mapview", docked) reaches the chart.
  window->ViewModes->MapViewButton()->click();
  window->ViewModes->SplitButton()->click();
  window->ClickMapButton();
  EXPECT_FALSE(window->ViewModes->SplitOn());
  EXPECT_FALSE(window->ViewModes->MapWindow()->isVisible());
}

TEST_F(ChartViewsTest, TheMapFollowsTheBoatThroughTheFrameLoop) {
  Survey(6);
  window->ViewModes->SplitButton()->click();
  TMapFrm& map = *window->ViewModes->MapWindow();
  for (int i = 1; i <= 4; ++i) {
    const double lat = North(lastLat, i * 3);
    Fix(lat, kLon, 14 + i);
    writer.SetFloatChannel(chHeading, 30.0 * i);
    Pass();
    QCoreApplication::processEvents();
    int x = 0, y = 0;
    map.LatLongToPixel(lat, kLon, x, y);
    EXPECT_EQ(map.Boat.X, x) << "fix " << i;
    EXPECT_EQ(map.Boat.Y, y) << "fix " << i;
    EXPECT_EQ(map.Boat.Heading, int(std::nearbyint(window->FBoatHeading - 0.5))) << "fix " << i;
  }
  // A position picked on the map moves the boat there and stops following.
  double lat = 0, lon = 0;
  map.PixelToLatLong(map.PaintBox1->width() / 3, map.PaintBox1->height() / 3, lat, lon);
  window->MapUpdate(90, lat, lon);
  EXPECT_FALSE(window->chkFollow->isChecked());
  float cx = 0, cy = 0;
  window->FHeightSource->LatLongToCell(lat, lon, cx, cy);
  EXPECT_NEAR(window->BoatCube->position().x(), -cx, 1e-3);
  EXPECT_NEAR(window->BoatCube->position().z(), cy, 1e-3);
  EXPECT_EQ(window->FBoatHeading, 90);
}

TEST_F(ChartViewsTest, CrossSectionCyclesAndShowsTheSelectedLinesProfile) {
  Survey();
  // Three clicks from hidden back to hidden.
  struct Step {
    bool shown, expanded;
    int image;
  };
  const Step steps[] = {{true, false, 2}, {true, true, 3}, {false, true, 1}};
  for (const Step& s : steps) {
    window->ViewModes->CrossSectionButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->ViewModes->CrossSectionVisible(), s.shown);
    EXPECT_EQ(window->ViewModes->CrossSectionAutoBox()->isVisible(), s.shown);
    EXPECT_EQ(window->ViewModes->CrossSectionTypeBox()->isVisible(), s.shown);
    EXPECT_FALSE(window->ViewModes->CrossSectionTypeList()->isVisible());
    EXPECT_EQ(window->ViewModes->CrossSectionButton()->property("ImageIndex").toInt(), s.image);
  }
  // The menu item drives the same button.
  window->ViewModes->CrossSectionItem()->trigger();
  ASSERT_TRUE(window->ViewModes->CrossSectionVisible());
  EXPECT_FALSE(window->ViewModes->CrossSectionSlider()->isVisible());  // "Auto" is on
  window->ViewModes->CrossSectionAutoBox()->click();
  EXPECT_TRUE(window->ViewModes->CrossSectionSlider()->isVisible());
  window->ViewModes->CrossSectionAutoBox()->click();

  // Vessel mode: the frame loop feeds it the boat's place.
  const int before = window->ViewModes->CrossSection()->Rebuilds();
  Fix(North(lastLat, 2), kLon, 30);
  Pass();
  EXPECT_GT(window->ViewModes->CrossSection()->Rebuilds(), before);
  EXPECT_GT(window->ViewModes->CrossSection()->SampleCount(), 0);

  // A line north from the boat, over the deepening slope.
  const int key = 7001;
  LineNodeTable[0] = {key, kLat, kLon, 0};
  LineNodeTable[1] = {key, North(kLat, 30), kLon, 0};
  LineNodeTable[2].Key = -1;
  auto* pipe = window->Scene->root().addNew<sg::Pipe>("line");
  pipe->tag = key;
  float cx = 0, cy = 0;
  window->FHeightSource->LatLongToCell(North(kLat, 50), kLon, cx, cy);
  pipe->setPosition(-cx, 0, cy);
  window->Marks->SetSelectedObject(pipe);
  window->ViewModes->CrossSectionTypeBox()->click();
  QCoreApplication::processEvents();
  scene::TXsection& x = *window->ViewModes->CrossSection();
  EXPECT_GT(x.SectionLength(), 0);
  ASSERT_GT(x.SampleCount(), 10);
  // The line runs into deeper water: its profile spans the survey's depths.
  EXPECT_GT(x.Highest() - x.Lowest(), 5 * HalvorixRecord.HeightScale);
  const std::string path = Shot("views_strip.png");
  const QImage shot(QString::fromStdString(path));
  const QRect strip(x.mapTo(window.get(), QPoint(0, 0)), x.size());
  EXPECT_GT(Varied(shot, strip), 50) << "the strip is blank";
  window->Marks->SetSelectedObject(nullptr);
  window->Scene->root().removeChild(pipe);
  LineNodeTable[0].Key = -1;
}

TEST_F(ChartViewsTest, PictureInPictureOnSwapAndOff) {
  WriteUserSetting("PinPDisplay", "b", true);
  Survey(10);
  window->ViewModes->tmrPinPTimer();
  ASSERT_TRUE(HalvorixRecord.PinPDisplay);
  EXPECT_EQ(window->ViewModes->PinPCamera(), window->FromBoatCamera);  // "PinPCam" 5
  EXPECT_EQ(window->ViewModes->PinPSprite()->width, 256);
  EXPECT_EQ(window->ViewModes->PinPSprite()->x, 128);
  Frames(12);
  EXPECT_GT(window->ViewModes->PinPRefreshes(), 0) << window->ViewModes->PinPError();
  EXPECT_TRUE(window->ViewModes->PinPSprite()->visible);
  const QImage inset = window->GLMaterialLibrary1->find("view2")->texture().image();
  ASSERT_FALSE(inset.isNull());
  EXPECT_GT(Varied(inset, inset.rect().adjusted(0, 0, -1, -1)), 100) << "the inset's picture is blank";
  const std::string path = Shot("views_pinp.png");
  const QImage shot(QString::fromStdString(path));
  const QPoint view = window->GLSceneViewer1->mapTo(window.get(), QPoint(0, 0));
  EXPECT_GT(Varied(shot, QRect(view + QPoint(8, 8), QSize(240, 240))), 100);

  // A double click inside the square swaps the cameras, a second swaps back;
  // one outside does nothing.
  sg::Camera* main = window->Ctx.CurrentCamera();
  window->ViewModes->PinPDblClick(QPoint(600, 600));
  EXPECT_EQ(window->Ctx.CurrentCamera(), main);
  window->ViewModes->PinPDblClick(QPoint(100, 100));
  EXPECT_EQ(window->Ctx.CurrentCamera(), window->FromBoatCamera);
  EXPECT_EQ(window->ViewModes->PinPCamera(), main);
  window->ViewModes->PinPDblClick(QPoint(100, 100));
  EXPECT_EQ(window->Ctx.CurrentCamera(), main);
  // Right after a mark pick the cameras stay (the marks panel opens instead).
  window->Input->SetMarkPicked(true);
  window->ViewModes->PinPDblClick(QPoint(100, 100));
  EXPECT_EQ(window->Ctx.CurrentCamera(), main);
  window->Input->SetMarkPicked(false);

  // Off: the square goes and no more pictures are drawn.
  window->ShowPinP(false);
  const int64_t refreshes = window->ViewModes->PinPRefreshes();
  Frames(10);
  EXPECT_FALSE(window->ViewModes->PinPSprite()->visible);
  EXPECT_EQ(window->ViewModes->PinPRefreshes(), refreshes);
}

// The largest difference of a pixel from a colour, over the three channels (0..255).
int Off(QRgb px, const sg::Colour& c) {
  return std::max({std::abs(qRed(px) - int(std::lround(c.x() * 255))),
                   std::abs(qGreen(px) - int(std::lround(c.y() * 255))),
                   std::abs(qBlue(px) - int(std::lround(c.z() * 255)))});
}

// The sky where an oblique view and the inset look above the horizon, by day
// and by night: the dome's bands at the elevation of each pixel, not the
// view's flat background (nor black in the inset).
TEST_F(ChartViewsTest, TheSkyShowsAboveTheHorizonByDayAndByNight) {
  // A boat model places the inset's aft camera on deck (the stand-in hull
  // would hold it inside).
  std::filesystem::copy(std::string(HX_SOURCE_DIR) + "/data/boats", install + "/boats",
                        std::filesystem::copy_options::recursive);
  std::filesystem::copy(std::string(HX_SOURCE_DIR) + "/data/models", install + "/models",
                        std::filesystem::copy_options::recursive);
  WriteUserSetting("PinPDisplay", "b", true);
  Survey(10);
  window->ViewModes->tmrPinPTimer();
  ASSERT_NE(window->SkyDome1, nullptr);
  const sg::SkyDome& sky = *window->SkyDome1;
  // Low behind the boat, looking north over the survey to the horizon.
  window->SkyCamera->setPosition(0, 8, -60);
  const QVector4D grey = window->GLSceneViewer1->background;
  auto elevation = [](const sg::Camera& cam, const QSize& size, QPoint px) {
    const sg::Ray ray = cam.pixelToRay(QPointF(px) + QPointF(0.5, 0.5), size);
    return float(std::asin(std::clamp(ray.direction.y(), -1.0f, 1.0f)) * 180 / 3.14159265);
  };
  for (bool night : {false, true}) {
    SCOPED_TRACE(night ? "night" : "day");
    if (night)
      window->Palettes->btnMoonClick();
    else
      window->Palettes->btnSunClick();
    Frames(12);
    EXPECT_LE(Off(qRgb(128, 128, 128), sky.bands[0].startColour), night ? 1 : 128);
    const QImage view = window->GLSceneViewer1->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    const char* dir = std::getenv("HX_TEST_SHOTS");
    view.save(QString::fromStdString(std::string(dir ? dir : data.c_str()) +
                                     (night ? "/views_sky_night.png" : "/views_sky_day.png")));
    const QSize size = window->GLSceneViewer1->viewportSize();
    for (int y : {3, size.height() / 10, size.height() / 5}) {
      const QPoint px(size.width() / 2, y);
      const float e = elevation(*window->SkyCamera, size, px);
      SCOPED_TRACE(::testing::Message() << "row " << y << ", " << e << " degrees up");
      ASSERT_GT(e, 1);
      EXPECT_LE(Off(view.pixel(px), sky.colourAt(e)), 10);
      if (Off(qRgb(0, 0, 0), sky.colourAt(e) - grey) > 30) EXPECT_GT(Off(view.pixel(px), grey), 10);
    }
    // The inset (the aft view) has the same sky over its horizon.
    ASSERT_GT(window->ViewModes->PinPRefreshes(), 0) << window->ViewModes->PinPError();
    const QImage inset = window->GLMaterialLibrary1->find("view2")->texture().image().convertToFormat(
        QImage::Format_RGB32);
    ASSERT_FALSE(inset.isNull());
    inset.save(QString::fromStdString(std::string(dir ? dir : data.c_str()) +
                                      (night ? "/views_sky_inset_night.png" : "/views_sky_inset_day.png")));
    const QPoint top(inset.width() / 2, 2);
    const float e = elevation(*window->ViewModes->PinPCamera(), inset.size(), top);
    ASSERT_GT(e, 1) << "the inset does not look above the horizon";
    EXPECT_LE(Off(inset.pixel(top), sky.colourAt(e)), 10) << e << " degrees up in the inset";
  }
}

// What a movie file says: its rate (frames a second, from the stream
// header), the frames in its index's order (JPEG pictures) and the count
// the headers give.
struct Movie {
  double rate = 0;
  uint32_t headerFrames = 0;
  std::vector<QByteArray> frames;
};
Movie ReadMovie(const std::string& path) {
  Movie m;
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return m;
  const QByteArray a = f.readAll();
  auto u32 = [&a](qsizetype at) { return at + 4 <= a.size() ? qFromLittleEndian<quint32>(a.constData() + at) : 0u; };
  if (const qsizetype strh = a.indexOf("strh"); strh >= 0) {
    const quint32 scale = u32(strh + 8 + 20), rate = u32(strh + 8 + 24);
    m.rate = scale ? double(rate) / scale : 0;
    m.headerFrames = u32(strh + 8 + 32);
  }
  const qsizetype movi = a.indexOf("movi");
  if (movi < 0) return m;
  for (qsizetype at = movi + 4; at + 8 <= a.size();) {
    const QByteArray id = a.mid(at, 4);
    const quint32 size = u32(at + 4);
    if (id != "00dc") break;
    m.frames.push_back(a.mid(at + 8, size));
    at += 8 + size + (size & 1);
  }
  return m;
}

// A movie plays in the time it was recorded for, whether the record timer
// keeps up with the rate or not: a picture late by several frames fills
// them, pictures that come faster than the rate are left out. The inset
// shows in the movie as it does on screen.
TEST_F(ChartViewsTest, AMovieKeepsRealTimeAndShowsTheInset) {
  WriteUserSetting("PinPDisplay", "b", true);
  Survey(10);
  window->ViewModes->tmrPinPTimer();
  Frames(12);
  ASSERT_GT(window->ViewModes->PinPRefreshes(), 0) << window->ViewModes->PinPError();
  window->Capture->N5FPS1Click(10);
  ASSERT_TRUE(window->Capture->Recording());
  window->Capture->RecordTimer()->stop();  // the ticks come from here
  QElapsedTimer clock;
  clock.start();
  int ticks = 0;
  // Behind: a picture every quarter of a second for a second and a half.
  while (clock.elapsed() < 1500) {
    window->Capture->tmrRecordTimer();
    ++ticks;
    const qint64 next = ticks * 250;
    while (clock.elapsed() < next) {
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
  }
  // Ahead: ten pictures at once, then behind again for half a second.
  for (int i = 0; i < 10; ++i, ++ticks) window->Capture->tmrRecordTimer();
  while (clock.elapsed() < 2000) QThread::msleep(5);
  window->Capture->tmrRecordTimer();
  ++ticks;
  const double seconds = clock.elapsed() / 1000.0;
  window->Capture->StopRecording(false);
  const double all = clock.elapsed() / 1000.0;

  const Movie movie = ReadMovie(window->Capture->MoviePath());
  ASSERT_DOUBLE_EQ(movie.rate, 10);
  ASSERT_FALSE(movie.frames.empty());
  EXPECT_EQ(movie.headerFrames, movie.frames.size());
  const double plays = movie.frames.size() / movie.rate;
  EXPECT_GE(plays, seconds - 0.1) << movie.frames.size() << " frames from " << ticks << " ticks";
  EXPECT_LE(plays, all + 0.1 + 0.1) << movie.frames.size() << " frames from " << ticks << " ticks";

  // The last picture's inset: the camera's view, as in the window.
  const QImage last = QImage::fromData(movie.frames.back(), "JPG");
  ASSERT_FALSE(last.isNull());
  const int half = HalvorixRecord.PinPSize / 2;
  const QRect inset(int(window->ViewModes->PinPSprite()->x) - half + 8, int(window->ViewModes->PinPSprite()->y) - half + 8,
                    2 * half - 16, 2 * half - 16);
  const char* dir = std::getenv("HX_TEST_SHOTS");
  last.save(QString::fromStdString(std::string(dir ? dir : data.c_str()) + "/views_movie_frame.png"));
  int dark = 0, n = 0;
  for (int y = inset.top(); y <= inset.bottom(); y += 4)
    for (int x = inset.left(); x <= inset.right(); x += 4, ++n) dark += qGray(last.pixel(x, y)) < 24;
  EXPECT_LT(dark, n / 4) << "the inset is black in the movie";
  EXPECT_GT(Varied(last, inset), 100) << "the inset is blank in the movie";
}

TEST(ChartViewRules, InsetSquareAndCompassAndAverageFrameRate) {
  // Strictly inside the square around the centre, fractions cut off.
  struct Hit {
    QPoint p;
    bool inside;
  };
  for (const Hit& h : {Hit{{128, 128}, true}, Hit{{1, 1}, true}, Hit{{0, 5}, false}, Hit{{255, 255}, true},
                       Hit{{256, 10}, false}, Hit{{10, 256}, false}})
    EXPECT_EQ(TViewModesArea::InsidePinP(256, 128.9f, 128.9f, h.p), h.inside) << h.p.x() << "," << h.p.y();
  // The compass: flat from straight above, north up when looking north.
  struct Angle {
    QVector3D v;
    float pitch, roll;
  };
  for (const Angle& a : {Angle{{0, 100, -1e-4f}, 0, 0}, Angle{{0, 1, -1}, 45, 0}, Angle{{1, 1, 0}, 45, -270},
                         Angle{{0, 1, 1}, 45, -180}, Angle{{-3, 0, 4}, 90, -143.13f}}) {
    float pitch = 0, roll = 0;
    TViewModesArea::CompassAngles(a.v, pitch, roll);
    EXPECT_NEAR(pitch, a.pitch, 0.01) << a.v.x() << "," << a.v.y() << "," << a.v.z();
    EXPECT_NEAR(std::fmod(roll - a.roll, 360.0f), 0, 0.01) << a.v.x() << "," << a.v.y() << "," << a.v.z();
  }
  // Each older second weighs half as much: 10, 20, 30 give 22.5.
  float avg = 0;
  for (float fps : {10.f, 20.f, 30.f}) avg = TViewModesArea::NextAverageFps(avg, fps);
  EXPECT_FLOAT_EQ(avg, 22.5f);
}

TEST_F(ChartViewsTest, InformationPanelRowsAreDrawnInTheView) {
  WriteUserSetting("DisplayInfoBoatHeading", "b", true);
  Survey(8);
  Frames(2);
  scene::TGLKVXMenu& panel = *window->ViewModes->InfoPanel();
  EXPECT_TRUE(panel.IsVisible);
  // Latitude (row 1) and the sounder depth (row 4) from the frame loop.
  EXPECT_TRUE(panel.Rows[1].Visible);
  EXPECT_FALSE(panel.Rows[1].Value.isEmpty());
  EXPECT_EQ(panel.Rows[1].Value.toStdString(), window->FInfoRows["Latitude"].Text);
  EXPECT_EQ(panel.Rows[4].Value.toStdString(), window->FInfoRows["Sounder Depth"].Text);
  EXPECT_TRUE(panel.Rows[7].Visible);  // "DisplayInfoBoatHeading"
  EXPECT_FALSE(panel.Rows[8].Visible);  // SOG is off by default
  EXPECT_TRUE(window->Ctx.Info.InfoRowShown("Boat Heading"));
  EXPECT_FALSE(window->Ctx.Info.InfoRowShown("Speed Over Ground"));
  // The panel's corner of the view is drawn over the terrain.
  const QImage shot = GrabChartWindow(*window);
  const QPoint view = window->GLSceneViewer1->mapTo(window.get(), QPoint(0, 0));
  const scene::TKVXMenuLayout l = panel.Layout(window->GLSceneViewer1->width());
  EXPECT_GT(Varied(shot, QRect(view + QPoint(l.Left() + 4, 4), QSize(l.Width - 8, l.Height - 8))), 20);

  // The frame-rate test shows the debug row with the rate and triangles.
  double clock = 10;
  window->Ctx.Clock.Seconds = [&] { return clock; };
  window->ViewModes->FPSTest1Click();
  EXPECT_TRUE(window->ViewModes->FpsTimer()->isActive());
  EXPECT_TRUE(window->ViewModes->FpsTestTimer()->isActive());
  // The readings below are taken by hand, on the test's clock.
  window->ViewModes->FpsTimer()->stop();
  Frames(5);
  clock += 1;
  window->ViewModes->SpeedTimerTimer();
  const std::string debug = window->FInfoRows["Debug Msg"].Text;
  EXPECT_NE(debug.find(" FPS - "), std::string::npos) << debug;
  EXPECT_GT(window->ViewModes->AvgFps(), 0);
  Frames(1);
  EXPECT_TRUE(panel.Rows[0].Visible);
  Shot("info_panel_debug.png");
  window->ViewModes->tmrTestTimer();
  ASSERT_FALSE(prompts.messages.empty());
  EXPECT_EQ(prompts.messages.back().rfind("Avg FPS: ", 0), 0u);
}

TEST_F(ChartViewsTest, WireFrameAndRegridSizes) {
  Survey(4);
  window->TerrainDisplay->WireFrameItem()->trigger();
  EXPECT_EQ(window->GLMaterialLibrary1->find("shader")->material.polygonMode, sg::PolygonMode::Lines);
  Frames(2);
  window->TerrainDisplay->WireFrameItem()->trigger();
  EXPECT_EQ(window->GLMaterialLibrary1->find("shader")->material.polygonMode, sg::PolygonMode::Fill);
  const double span = window->FHeightSource->BuildEast - window->FHeightSource->BuildWest;
  ASSERT_GT(span, 0);
  const std::pair<int, int> sizes[] = {{0, 64}, {1, 32}, {2, 16}};
  for (const auto& [item, divisor] : sizes) {
    window->ViewModes->RegridSizeItems()[size_t(item)]->trigger();
    EXPECT_EQ(HalvorixRecord.RegridSize, item);
    EXPECT_FLOAT_EQ(HalvorixRecord.RegridStep, float(span / divisor));
    EXPECT_TRUE(window->ViewModes->RegridSizeItems()[size_t(item)]->isChecked());
  }
}

}  // namespace


namespace {

TEST_F(ChartViewsTest, DockedMapShowsTheSurveyedDatabaseAndARasterChangeRefreshesItOnce) {
  SurveyedBowl();
  window->ViewModes->SplitButton()->click();
  QCoreApplication::processEvents();
  TMapFrm& map = *window->ViewModes->MapWindow();
  const int n = window->FHeightSource->GridSize();

  // The map draws the depth layer: the shallow middle of the bowl under the
  // boat in another colour than the deep flat beyond it.
  const QImage frame = map.Frame();
  const QPoint boat(map.Boat.X, map.Boat.Y);
  ASSERT_TRUE(frame.rect().contains(boat));
  const QPoint under = map.PixelToImage(boat.x(), boat.y());
  ASSERT_NE(window->DepthMapImage(), nullptr);
  const QImage& layer = *window->DepthMapImage();
  EXPECT_EQ(map.ComposeMap().pixel(boat), layer.pixel(under));
  EXPECT_NE(layer.pixel(under), layer.pixel(5, 5));
  EXPECT_NE(layer.pixel(under), qRgb(0, 0, 0));
  EXPECT_NE(layer.pixel(under), qRgb(255, 255, 255));
  // The terrain's tiles come in over the next passes.
  for (int i = 0; i < 10; ++i) Pass();
  const std::string path = Shot("views_docked_survey.png");
  const QImage shot(QString::fromStdString(path));
  // Under the map the column is the tool bar's colour, not the bare black
  // form.
  const QPoint column = window->pnlLeft->mapTo(window.get(), QPoint(150, window->pnlLeft->height() + 40));
  ASSERT_LT(column.y(), shot.height());
  EXPECT_NE(shot.pixel(column) & 0xffffff, 0u);

  // Each raster change refreshes the map once, whatever steps it passes
  // through. A zoomed map is zoomed out to the new raster, unless the map's
  // own redraw button asked for the rebuild.
  struct Change {
    const char* how;
    bool recentre, redrawButton;
  };
  for (const Change c : {Change{"reload", false, false}, Change{"recentred on the boat", true, false},
                         Change{"the map's redraw button", false, true}}) {
    SCOPED_TRACE(c.how);
    map.VWLeft = map.VWTop = n / 4;
    map.VWRight = map.VWBottom = n / 2;
    RefreshCount refreshes(map);
    if (c.recentre)
      window->Ctx.Requests.Raise(TFrameRequest::Recentre);
    else
      window->Ctx.Requests.Take(TFrameRequest::Recentre);
    if (c.redrawButton) {
      // The docked map's own redraw button.
      ASSERT_TRUE(map.btnRedraw2->isVisible());
      map.btnRedraw2->click();
      Pass();
      QCoreApplication::processEvents();
    } else {
      Reload();
    }
    EXPECT_EQ(refreshes.count(), 1);
    EXPECT_FALSE(map.RedrawRequested);
    if (c.redrawButton) {
      EXPECT_EQ(QRect(QPoint(map.VWLeft, map.VWTop), QPoint(map.VWRight, map.VWBottom)),
                QRect(QPoint(n / 4, n / 4), QPoint(n / 2, n / 2)));
    } else {
      EXPECT_EQ(QRect(QPoint(map.VWLeft, map.VWTop), QPoint(map.VWRight, map.VWBottom)),
                QRect(QPoint(0, 0), QPoint(n, n)));
      // The boat where the view puts it.
      const QVector3D b = window->TerrainRenderer1->absoluteToLocal(window->BoatCube->absolutePosition());
      double lat = 0, lon = 0;
      window->FHeightSource->CellToLatLong(b.x(), b.y(), lat, lon);
      int x = 0, y = 0;
      map.LatLongToPixel(lat, lon, x, y);
      EXPECT_EQ(QPoint(map.Boat.X, map.Boat.Y), QPoint(x, y));
    }
  }
}

TEST_F(ChartViewsTest, ALegendChangeRefreshesTheMapWithTheContourSwitch) {
  SurveyedBowl();
  window->ViewModes->SplitButton()->click();
  QCoreApplication::processEvents();
  TMapFrm& map = *window->ViewModes->MapWindow();
  // The map draws the lines the height source's contour list holds: one
  // across the bowl.
  {
    TContourLines& list = window->FHeightSource->Contours;
    std::lock_guard<std::mutex> g(list.Lock);
    auto line = std::make_unique<TContourLine>();
    const int n = list.GridSize();
    for (int x = n / 4; x <= 3 * n / 4; x += 8) line->Points.push_back({float(x), float(n / 2 + 10)});
    list.Lines.push_back(std::move(line));
  }
  window->TerrainDisplay->ProcessContourChange();
  ASSERT_EQ(map.ContourLines, &window->FHeightSource->Contours);
  ASSERT_TRUE(window->Palettes->ContoursButton()->isChecked());
  ASSERT_TRUE(map.ShowContours);
  const int withLines = Black(map.ComposeMap());
  EXPECT_GT(withLines, 100) << "the contour line is drawn";

  // Switched off on the palette bar: the legend change takes the switch to
  // the map, once, and the lines go from its drawing; on again they return.
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    RefreshCount refreshes(map);
    window->Palettes->ContoursButton()->click();
    EXPECT_EQ(window->Palettes->ContoursButton()->isChecked(), on);
    EXPECT_EQ(map.ShowContours, on);
    EXPECT_GE(refreshes.count(), 1);
    EXPECT_EQ(Black(map.ComposeMap()) > 100, on);
  }
  // The legend on its own: one refresh, the switch taken as it stands.
  {
    const QSignalBlocker quiet(window->Palettes->ContoursButton());
    window->Palettes->ContoursButton()->setChecked(false);
  }
  RefreshCount refreshes(map);
  window->Palettes->LegendChanged();
  EXPECT_EQ(refreshes.count(), 1);
  EXPECT_FALSE(map.ShowContours);
  // A map closed still takes it, for when it shows again.
  window->ViewModes->SplitButton()->click();
  ASSERT_FALSE(map.isVisible());
  {
    const QSignalBlocker quiet(window->Palettes->ContoursButton());
    window->Palettes->ContoursButton()->setChecked(true);
  }
  window->Palettes->LegendChanged();
  EXPECT_EQ(refreshes.count(), 2);
  EXPECT_TRUE(map.ShowContours);
}

}  // namespace
