// The terrain display in the chart window under a real X display: the
// texture paths by the card's units, the light on the relief, a layer cell
// landing where the camera projects it, map resolution on every path, the
// height source's events from the loader thread, lake and sea, and the sea
// surface. Screenshots are written for a person to look at.
#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QPainter>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <optional>
#include <random>
#include <thread>

#include "chart/TerrainLayers.h"
#include "chart/tests/ChartWindowFixture.h"
#include "mapedit/Lakes.h"
#include "mapedit/LightFrm.h"
#include "platform/gui/Jpeg.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/HalvorixTexturing.h"
#include "scene/MarksLines.h"
#include "scene/VerticalScale.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Material.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/TexCombine.h"

namespace fs = std::filesystem;

namespace {

constexpr QRgb kBandA = 0xFF208020, kBandB = 0xFFC8B040, kBandC = 0xFF707070, kBandD = 0xFFF4F4F4;

QString ShotPath(const QString& name) {
  const QString dir = qEnvironmentVariable("HX_TEST_SHOTS", QDir::tempPath() + "/hx-shots");
  QDir().mkpath(dir);
  return dir + "/" + name + ".png";
}

int Grey(QRgb c) { return (qRed(c) + qGreen(c) + qBlue(c)) / 3; }

class TerrainDisplayTest : public ChartWindowTest {
 protected:
  void SetUp() override {
    ChartWindowTest::SetUp();
    if (HasFatalFailure()) return;
    // The installation's textures, with solid band textures so that a colour
    // on the screen names its band.
    const std::string textures = install + "/textures";
    fs::create_directories(textures);
    for (const auto& f : fs::directory_iterator(HX_TEXTURES_DIR))
      fs::copy_file(f.path(), textures + "/" + f.path().filename().string(), fs::copy_options::overwrite_existing);
    const std::pair<const char*, QRgb> bands[] = {
        {"grass1A.jpg", kBandA}, {"grass1B.jpg", kBandB}, {"rock1C.jpg", kBandC}, {"snow1D.jpg", kBandD}};
    for (const auto& [name, colour] : bands) {
      QImage img(32, 32, QImage::Format_RGB32);
      img.fill(colour);
      ASSERT_TRUE(writeJpeg(img, QString::fromStdString(textures + "/" + name), 100));
    }
    RunMode(false);
    Database();
    Fix(kLat, kLon, 30);
  }
  void TearDown() override {
    ChartWindowTest::TearDown();
    scene::FreeLandTextures();
  }

  // The window with the texture units the graphics probe would report on a
  // card with 8, after the override marker file of `marker` units (0: none).
  void Make(int marker) {
    if (marker) std::ofstream(install + "/forcetextureunits" + std::to_string(marker) + ".txt") << "\n";
    HalvorixRecord.TextureUnits = ApplyTextureUnitOverrides(8, install);
    Create();
    ASSERT_TRUE(window->FHeightSource);
    auto engine = std::make_shared<std::minstd_rand>(7);
    window->TerrainDisplay->FLayerRandom = [engine](int n) { return int((*engine)() % uint32_t(n)); };
    window->tmrTasks->stop();
    window->TerrainDisplay->SetSeaFlashing(false);
    window->resize(1600, 700);  // the view its projected-cell checks were made for: one tool row
    window->ShowClose->FormShow();
    // Looking nearly straight down on the boat.
    window->GLSceneViewer1->camera = window->SkyCamera;
    window->SkyCamera->setPosition(0, 160, -1);
  }

  // A flat seabed at -150 m with a square island 40 cells east of the
  // raster's centre: a flat top 200 m above the sea, sides falling 4 m a cell.
  void Island() {
    TKVTBitmapHDS& hs = *window->FHeightSource;
    {
      TWriteGuard g(hs.Lock);
      n = hs.GridSize();
      ASSERT_TRUE(hs.Heights.Allocated());
      for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y) {
          const int d = std::max(std::abs(x - IslandX()), std::abs(y - n / 2));
          hs.Heights(x, y) = int16_t(std::clamp(300 - 4 * d, -150, 200));
        }
      hs.MaxHeight = 200;
      hs.MinHeight = -150;
    }
    // As a build ends: the relief, every tile stale, the event.
    hs.MakeNormal();
    hs.MarkDirty();
    window->TerrainDisplay->ProcessHeightChange();
  }
  int IslandX() const { return n / 2 + 40; }
  // The scene point of a raster cell (window-local), on the terrain.
  QVector3D CellPoint(int lx, int ly) {
    const QVector3D s = window->TerrainRenderer1->scale();
    QVector3D p(-(window->FHeightSource->WindowLeft + lx + 0.0f) * s.x(), 0,
                (window->FHeightSource->WindowBottom + ly + 0.0f) * s.y());
    p.setY(window->TerrainRenderer1->InterpolatedHeight(p));
    return p;
  }
  QPointF Pixel(const QVector3D& p) {
    QPointF px;
    window->SkyCamera->pointToPixel(p, window->GLSceneViewer1->size() * window->GLSceneViewer1->devicePixelRatio(),
                                    px);
    return px;
  }
  QImage Frame() {
    for (int i = 0; i < 4; ++i) {
      window->GLSceneViewer1->update();
      QApplication::processEvents();
    }
    return window->GLSceneViewer1->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }
  void Shot(const QImage& img, const char* name) { EXPECT_TRUE(img.save(ShotPath(name))) << name; }

  int n = 0;
};

// ---- the texture paths --------------------------------------------------------------------

TEST_F(TerrainDisplayTest, FourUnitsCombineTheLitReliefAndTheLightAngleShowsOnSlopes) {
  Make(0);
  ASSERT_EQ(HalvorixRecord.TextureUnits, 8);
  HalvorixRecord.RenderLand = 0;
  Island();
  sg::LibMaterial* shader = window->GLMaterialLibrary1->find("shader");
  EXPECT_EQ(window->TerrainRenderer1->material().libMaterialName, "shader");
  EXPECT_EQ(shader->texture2Name, "contrast");
  EXPECT_EQ(window->TerrainDisplay->TexCombineShader()->Material3Name, "texture");
  EXPECT_EQ(window->TerrainDisplay->TexCombineShader()->Material4Name, "detail");
  ASSERT_FALSE(window->TerrainDisplay->LandDepthLayer().isNull());
  // With four units the terrain's land layer holds land only: the sea stays
  // white there (the palette strip colours it), while the map's layer has both.
  const QImage& worn = window->GLMaterialLibrary1->find("landtex")->texture().image();
  EXPECT_EQ(worn.pixel(10, 10), qRgb(255, 255, 255));
  EXPECT_NE(window->TerrainDisplay->LandDepthLayer().pixel(10, 10), qRgb(255, 255, 255));

  window->TerrainDisplay->ApplyLightDirection(0, false);
  const QImage north = Frame();
  EXPECT_EQ(window->TerrainDisplay->TexCombineShader()->LastUnits, 4);
  Shot(north, "terrain_4units_light0");
  window->TerrainDisplay->ApplyLightDirection(180, false);
  const QImage south = Frame();
  Shot(south, "terrain_4units_light180");
  // Slopes facing north and south swap brightness; the flat seabed keeps it.
  const QPointF nSlope = Pixel(CellPoint(IslandX(), n / 2 + 45));
  const QPointF sSlope = Pixel(CellPoint(IslandX(), n / 2 - 45));
  const QPointF flat = Pixel(CellPoint(n / 2 - 100, n / 2));
  for (QPointF p : {nSlope, sSlope, flat}) ASSERT_TRUE(north.rect().contains(p.toPoint())) << p.x() << "," << p.y();
  const int dn = Grey(north.pixel(nSlope.toPoint())) - Grey(south.pixel(nSlope.toPoint()));
  const int ds = Grey(north.pixel(sSlope.toPoint())) - Grey(south.pixel(sSlope.toPoint()));
  EXPECT_GT(std::abs(dn), 20);
  EXPECT_GT(std::abs(ds), 20);
  EXPECT_LT(dn * ds, 0) << "the two slopes change the opposite ways";
  EXPECT_LE(std::abs(Grey(north.pixel(flat.toPoint())) - Grey(south.pixel(flat.toPoint()))), 4);

  // Night: the contrast texture darkens the same view.
  window->Palettes->SetContrastLevel(false);
  const QImage day = Frame();
  window->Palettes->SetContrastLevel(true);
  EXPECT_LT(Grey(Frame().pixel(flat.toPoint())) + 10, Grey(day.pixel(flat.toPoint())));
  // And the whole night scheme as the skipper sees it.
  window->Palettes->btnMoonClick();
  Shot(Frame(), "terrain_4units_night");
  window->Palettes->btnSunClick();
  Shot(Frame(), "terrain_4units_day");

  // Land drawn from the land layer on unit 3.
  HalvorixRecord.RenderLand = 1;
  window->TerrainDisplay->RefreshTerrainTexture();
  EXPECT_EQ(window->TerrainDisplay->TexCombineShader()->Material4Name, "landtex");
  Shot(Frame(), "terrain_4units_renderland");
  HalvorixRecord.RenderLand = 0;

  // Wire frame and back.
  window->TerrainDisplay->SetTerrainWireFrame(true);
  EXPECT_EQ(shader->material.polygonMode, sg::PolygonMode::Lines);
  EXPECT_TRUE(shader->texture2Name.isEmpty());
  Shot(Frame(), "terrain_wireframe");
  window->TerrainDisplay->SetTerrainWireFrame(false);
  EXPECT_EQ(shader->material.polygonMode, sg::PolygonMode::Fill);
  EXPECT_EQ(shader->texture2Name, "contrast");
  Frame();
  EXPECT_EQ(window->TerrainDisplay->TexCombineShader()->LastUnits, 4);
}

TEST_F(TerrainDisplayTest, OneUnitShowsTheFlatLayerAndAPaintedCellLandsWhereTheCameraProjectsIt) {
  Make(1);
  ASSERT_EQ(HalvorixRecord.TextureUnits, 1);
  Island();
  EXPECT_EQ(window->TerrainRenderer1->material().libMaterialName, "landtex");
  // With one unit the layer holds land and depth colours.
  ASSERT_FALSE(window->TerrainDisplay->LandDepthLayer().isNull());
  EXPECT_NE(window->TerrainDisplay->LandDepthLayer().pixel(10, 10), qRgb(255, 255, 255));
  QImage shot = Frame();
  Shot(shot, "terrain_1unit");
  // The island's B band in its own flat colour.
  const QPoint b = Pixel(CellPoint(IslandX(), n / 2)).toPoint();
  ASSERT_TRUE(shot.rect().contains(b));
  const QRgb c = shot.pixel(b);
  EXPECT_NEAR(qRed(c), qRed(kBandB), 12);
  EXPECT_NEAR(qGreen(c), qGreen(kBandB), 12);
  EXPECT_NEAR(qBlue(c), qBlue(kBandB), 12);

  // A cell painted red in the layer shows at its projected place.
  const int lx = n / 2 - 100, ly = n / 2 + 20;  // on the flat seabed
  sg::LibMaterial* landtex = window->GLMaterialLibrary1->find("landtex");
  QImage layer = window->TerrainDisplay->LandDepthLayer();
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) layer.setPixel(lx + dx, n - 1 - (ly + dy), qRgb(255, 0, 0));
  landtex->texture().setImage(layer);
  shot = Frame();
  Shot(shot, "terrain_1unit_red_cell");
  // The red pixels within 40 pixels of the projection (the depth colours
  // have reds of their own further off).
  const QPointF want = Pixel(CellPoint(lx, ly));
  double sx = 0, sy = 0;
  int count = 0;
  for (int y = int(want.y()) - 40; y <= int(want.y()) + 40; ++y)
    for (int x = int(want.x()) - 40; x <= int(want.x()) + 40; ++x) {
      if (!shot.rect().contains(x, y)) continue;
      const QRgb p = shot.pixel(x, y);
      if (qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90) sx += x, sy += y, ++count;
    }
  ASSERT_GT(count, 4);
  EXPECT_NEAR(sx / count, want.x(), 2.0);
  EXPECT_NEAR(sy / count, want.y(), 2.0);
}

TEST_F(TerrainDisplayTest, TwoUnitsLightTheReliefTimesTheLayerAndTheSeabedViewSwapsItsLayer) {
  Make(2);
  ASSERT_EQ(HalvorixRecord.TextureUnits, 2);
  Island();
  sg::LibMaterial* shader = window->GLMaterialLibrary1->find("shader");
  EXPECT_EQ(window->TerrainRenderer1->material().libMaterialName, "shader");
  EXPECT_EQ(shader->texture2Name, "landtex");
  const QImage shot = Frame();
  Shot(shot, "terrain_2units");
  EXPECT_EQ(window->TerrainDisplay->TexCombineShader()->LastUnits, 2);
  // The layer's colour, lit: the B band's hue survives the relief.
  const QRgb c = shot.pixel(Pixel(CellPoint(IslandX(), n / 2)).toPoint());
  EXPECT_GT(qRed(c), qBlue(c) + 30);

  // The seabed view wears the seabed layer instead.
  HalvorixRecord.EnableRH = 1;
  HalvorixRecord.RHInterpolate = 0;
  window->Palettes->SetDepthView(false);
  window->TerrainDisplay->ApplyRHTexture();
  EXPECT_EQ(shader->texture2Name, "RHtex");
  ASSERT_FALSE(window->TerrainDisplay->RHLayer().isNull());
  ASSERT_TRUE(window->TerrainDisplay->RHTrackMask());
  // No seabed soundings: white below the water, land above.
  EXPECT_EQ(window->TerrainDisplay->RHLayer().pixel(10, 10), qRgb(255, 255, 255));
  Shot(Frame(), "terrain_2units_seabed");
  window->Palettes->SetDepthView(true);
  window->TerrainDisplay->RefreshTerrainTexture();
  EXPECT_EQ(shader->texture2Name, "landtex");
}

// ---- map resolution ------------------------------------------------------------------------

TEST_F(TerrainDisplayTest, MapResolutionAsksAtTheWidestAndRestoresPanelsAndCursorOnEveryPath) {
  Make(0);
  Island();
  QComboBox* box = window->cbxMapResolution;
  const int start = window->FMapResolutionIndex;
  ASSERT_NE(start, 5);
  window->TerrainDisplay->SetNetTrackingKind(1);
  window->SetNetInUse(true);
  int rebuilds = 0;
  bool busyDuringRebuild = false;
  auto rebuild = [&] {
    ++rebuilds;
    busyDuringRebuild = window->GLSceneViewer1->cursor().shape() == Qt::WaitCursor &&
                        !window->pnlTools->isEnabled() && !window->pnlLeftToolbar->isEnabled() &&
                        window->FReloading && window->TerrainDisplay->MapResolutionChanging();
  };
  window->TerrainDisplay->RebuildAtPosition = rebuild;
  auto settled = [&] {
    EXPECT_NE(window->GLSceneViewer1->cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(window->pnlTools->isEnabled());
    EXPECT_TRUE(window->pnlLeftToolbar->isEnabled());
    EXPECT_FALSE(window->FReloading);
    EXPECT_FALSE(window->TerrainDisplay->MapResolutionChanging());
  };

  // No: nothing changes.
  prompts.answers.push_back({PromptAnswer::No});
  box->setCurrentIndex(5);
  window->TerrainDisplay->cbxMapResolutionClick();
  ASSERT_EQ(prompts.questions.size(), 1u);
  EXPECT_NE(prompts.questions[0].find("Changing to max resolution will stop net tracking"), std::string::npos);
  EXPECT_EQ(box->currentIndex(), start);
  EXPECT_EQ(window->FMapResolutionIndex, start);
  EXPECT_EQ(rebuilds, 0);
  EXPECT_TRUE(window->FNetInUse);
  settled();

  // Yes: the widest resolution without the net; stored for the run mode.
  prompts.answers.push_back({PromptAnswer::Yes});
  box->setCurrentIndex(5);
  window->TerrainDisplay->cbxMapResolutionClick();
  EXPECT_EQ(rebuilds, 1);
  EXPECT_TRUE(busyDuringRebuild);
  EXPECT_EQ(HalvorixRecord.MapResolution, 5);
  EXPECT_TRUE(HalvorixRecord.MaxResolution);
  EXPECT_EQ(ReadUserInt("MapResolutionDS", -1, false), 5);
  EXPECT_FALSE(window->FNetInUse);
  EXPECT_EQ(window->TerrainDisplay->NetTrackingKind(), 0);
  EXPECT_TRUE(window->spnWireOut->isReadOnly());
  EXPECT_EQ(HalvorixRecord.HeightSourceResolution, window->Ctx.Heights->CellSizeForLatitude(window->FCentreLat));
  settled();

  // Back to a finer one: the source reloads and the net comes back; a failing
  // rebuild still gives the window back.
  window->FHeightSource->ForceReload = false;
  window->TerrainDisplay->RebuildAtPosition = [&] {
    rebuild();
    throw std::runtime_error("the raster could not be built");
  };
  box->setCurrentIndex(2);
  window->TerrainDisplay->cbxMapResolutionClick();
  EXPECT_EQ(rebuilds, 2);
  EXPECT_TRUE(busyDuringRebuild);
  EXPECT_TRUE(window->FHeightSource->ForceReload);
  EXPECT_EQ(HalvorixRecord.MapResolution, 2);
  EXPECT_FALSE(HalvorixRecord.MaxResolution);
  EXPECT_TRUE(window->FNetInUse);
  EXPECT_EQ(window->TerrainDisplay->NetTrackingKind(), 1);
  EXPECT_FALSE(window->spnWireOut->isReadOnly());
  settled();
  // The same index again changes nothing.
  window->TerrainDisplay->cbxMapResolutionClick();
  EXPECT_EQ(rebuilds, 2);

  // The real rebuild at the current position.
  window->TerrainDisplay->RebuildAtPosition = [this] { window->Cameras->btnAcceptposClick(); };
  box->setCurrentIndex(1);
  window->TerrainDisplay->cbxMapResolutionClick();
  EXPECT_EQ(HalvorixRecord.MapResolution, 1);
  EXPECT_EQ(window->FHeightSource->CellSize, window->Ctx.Heights->CellSizeForLatitude(window->FCentreLat));
  settled();
}

// ---- the height source's events ------------------------------------------------------------------

// The scale the window applies reaches the terrain, the marks and the one
// copy every other scene object reads, by the palette bar and by the camera.
TEST_F(TerrainDisplayTest, TheAppliedVerticalScaleReachesTheRendererTheMarksAndTheProcessWideCopy) {
  scene::SetTerrainVerticalScale(-1);  // whatever an earlier window left
  Make(0);
  ASSERT_TRUE(window->MarksLines);
  const double cell = HalvorixRecord.HeightSourceResolution, factor = HalvorixRecord.HeightScale;
  EXPECT_FLOAT_EQ(scene::TerrainVerticalScale(), window->TerrainRenderer1->scale().z());
  struct Case {
    int mode;      // "VEMode": 1 the palette bar's box, 2 the camera's exaggeration
    double value;  // the box's value or the exaggeration
    double scale;  // what the terrain takes
  };
  const Case cases[] = {{1, 7, 7}, {1, 0, 0.5}, {2, 3, 3}, {2, 0, 0.1}};
  for (const Case& c : cases) {
    HalvorixRecord.VEMode = c.mode;
    if (c.mode == 1) {
      window->Palettes->ExaggerationBox()->setValue(int(c.value));
      window->Palettes->LegendChanged();
    } else {
      window->Cameras->SetVerticalExaggeration(float(c.value));
    }
    const float z = window->TerrainRenderer1->scale().z();
    EXPECT_NEAR(z, c.scale * 128.0 / cell / factor, 1e-5) << c.mode << " " << c.value;
    EXPECT_FLOAT_EQ(scene::TerrainVerticalScale(), z) << c.mode << " " << c.value;
    // A mark 100 m down stands where the window puts that depth.
    EXPECT_NEAR(window->MarksLines->DepthToHeight(-100), window->DepthToSceneHeight(-100), 1e-4);
  }
}

TEST_F(TerrainDisplayTest, HeightEventsFromTheLoaderThreadOnlySetFlagsAndTheFrameLoopDoesTheWork) {
  Make(0);
  Island();
  const int trims = window->TerrainDisplay->WorkingSetTrims();
  window->TerrainDisplay->SetLandDepthLayer(QImage());
  HalvorixRecord.RegridStep = -1;
  window->Ctx.Requests.Take(TFrameRequest::Height);
  window->Ctx.Requests.Take(TFrameRequest::Contours);
  std::thread loader([this] {
    TKVTBitmapHDS* source = window->FHeightSource.get();
    source->OnBeforeChange(source);
    source->OnHeightChanged(source);
    source->OnContoursReady(source);
  });
  loader.join();
  // Nothing but the flags on the loader's side.
  EXPECT_TRUE(window->TerrainDisplay->LandDepthLayer().isNull());
  EXPECT_EQ(HalvorixRecord.RegridStep, -1);
  EXPECT_EQ(window->TerrainDisplay->WorkingSetTrims(), trims);
  // The frame loop's pass processes them on the UI thread.
  Pass();
  EXPECT_FALSE(window->Ctx.Requests.Raised(TFrameRequest::Height));
  EXPECT_FALSE(window->Ctx.Requests.Raised(TFrameRequest::Contours));
  EXPECT_FALSE(window->TerrainDisplay->LandDepthLayer().isNull());
  const TKVTBitmapHDS& hs = *window->FHeightSource;
  const int parts[] = {64, 32, 16};
  EXPECT_FLOAT_EQ(HalvorixRecord.RegridStep,
                  float((hs.BuildEast - hs.BuildWest) / parts[std::clamp<int>(HalvorixRecord.RegridSize, 0, 2)]));
  EXPECT_EQ(window->TerrainDisplay->WorkingSetTrims(), trims + 1);
  EXPECT_FALSE(window->Palettes->Starting());
  EXPECT_EQ(window->TerrainDisplay->ModeLabel()->text().toStdString(), "Mode: Sea  Alt: Sealevel");

  // Lake mode shows the lake in the status texts after the next change.
  LakeRecord.LakeMode = 1;
  LakeRecord.LakeAltitude = 120;
  LakeRecord.LakeName = "Loch Arn";
  window->TerrainDisplay->ProcessHeightChange();
  EXPECT_EQ(window->TerrainDisplay->ModeLabel()->text().toStdString(), "Mode: Lake  Alt: 120m");
  EXPECT_EQ(window->Settings->LakeText()->text().toStdString(), "Lake: Loch Arn");
  // Land lower than the lake is under water now; the peak is still land.
  const QImage& land = window->GLMaterialLibrary1->find("landtex")->texture().image();
  EXPECT_EQ(land.pixel(IslandX() + 50, n - 1 - n / 2), qRgb(255, 255, 255));  // 100 m
  EXPECT_NE(land.pixel(IslandX(), n - 1 - n / 2), qRgb(255, 255, 255));
  // Back to the sea: the altitude goes to 0 and the range is redone.
  window->TerrainDisplay->RebuildAtPosition = nullptr;
  window->TerrainDisplay->mnuSeaClick();
  EXPECT_FALSE(LakeRecord.LakeMode);
  EXPECT_EQ(LakeRecord.LakeAltitude, 0);
  EXPECT_TRUE(window->Settings->SeaEntry()->isChecked());
  EXPECT_FALSE(window->Settings->LakeEntry()->isChecked());
  EXPECT_EQ(window->TerrainDisplay->ModeLabel()->text().toStdString(), "Mode: Sea  Alt: Sealevel");

  // The renderer's bounds follow the raster only for widths 500 .. 1025.
  float l = -1, t = -1, r = -1, b = -1;
  window->TerrainDisplay->TerrainRenderer1GetTerrainBounds(l, t, r, b);
  EXPECT_EQ(l, float(hs.WindowLeft));
  EXPECT_EQ(r, float(hs.WindowRight));
  window->FHeightSource->WindowRight = window->FHeightSource->WindowLeft + 400;
  l = t = r = b = -1;
  window->TerrainDisplay->TerrainRenderer1GetTerrainBounds(l, t, r, b);
  EXPECT_EQ(l, -1);
  EXPECT_EQ(r, -1);
}

// "Goto Lake" fills every position box the go-to may read: whole degrees and
// minutes with their hemispheres, and the UTM northing, easting, zone and
// hemisphere (which the go-to reads while the UTM display is on). The UTM
// figures were worked out apart from the program, by the Krueger series on
// WGS 84.
TEST_F(TerrainDisplayTest, GotoLakeFillsTheDegreeAndUtmPositionBoxes) {
  Make(0);
  HalvorixRecord.UseUTM = 1;
  window->Cameras->ApplyUTMDisplay();
  struct Case {
    const char* name;
    const char* latDeg; const char* latMin; const char* ns;
    const char* lonDeg; const char* lonMin; const char* ew;
    const char* northing; const char* easting; const char* zone; const char* utmNS;
  };
  const Case cases[] = {
      {"Loch Muick", "57", "30.00", "N", "2", "15.00", "W", "6373293.93", "544947.60", "30", "N"},
      {"Warragamba", "33", "52.50", "S", "151", "15.00", "E", "6250325.65", "338145.35", "56", "S"},
      {"Taupo", "38", "48.75", "S", "175", "52.50", "E", "5703429.10", "402326.33", "60", "S"},
      {"Eidfjordvatnet", "60", "30.00", "N", "5", "15.00", "E", "6709209.56", "623584.87", "31", "N"},
      {"American Lake", "47", "15.00", "N", "122", "30.00", "W", "5233067.54", "537835.08", "10", "N"},
  };
  bool shot = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The user adds the lake, highlights it and presses "Goto Lake".
    window->Ctx.Dialogs.Run = TDialogRunner::As<TdlgLakes>([&](TdlgLakes& d) {
      d.show();
      d.FormShow();
      d.btnNewClick();
      d.edtName->setText(c.name);
      d.edtAlt->setText("35");
      d.edtLatDegree->setText(c.latDeg);
      d.edtLatMin->setText(c.latMin);
      d.cbxNS->setCurrentText(c.ns);
      d.edtLongDegree->setText(c.lonDeg);
      d.edtLongMin->setText(c.lonMin);
      d.cbxEW->setCurrentText(c.ew);
      d.btnAddLakeClick();
      QTreeWidgetItem* lake = nullptr;
      for (int i = 0; i < d.lvLakes->topLevelItemCount(); ++i)
        if (d.lvLakes->topLevelItem(i)->text(0) == c.name) lake = d.lvLakes->topLevelItem(i);
      if (!lake) {
        ADD_FAILURE() << "the new lake is not listed";
        return false;
      }
      d.lvLakes->clearSelection();
      lake->setSelected(true);
      if (!shot) {
        QApplication::processEvents();
        EXPECT_TRUE(d.grab().save(ShotPath("lakes-dialog"))) << "lakes-dialog";
        shot = true;
      }
      d.btnGotoClick();
      return true;
    });
    // What the go-to finds in the boxes.
    struct Boxes {
      std::string lat1, lat2, ns, lon1, lon2, ew, northing, easting, zone, utmNS;
    };
    std::vector<Boxes> seen;
    window->TerrainDisplay->RebuildAtPosition = [&] {
      auto t = [](QLineEdit* e) { return e->text().toStdString(); };
      auto b = [](QComboBox* e) { return e->currentText().toStdString(); };
      seen.push_back({t(window->Lat_1), t(window->Lat_2), b(window->cbxN), t(window->Long_1), t(window->Long_2),
                      b(window->cbxE), t(window->edtNorthing), t(window->edtEasting), b(window->cboZone),
                      b(window->cboNS)});
    };
    window->TerrainDisplay->mnuSetupLakeClick();
    // Once for the place, once more for the lake's water level.
    ASSERT_EQ(seen.size(), 2u);
    const Boxes& got = seen[0];
    EXPECT_EQ(got.lat1, c.latDeg);
    EXPECT_EQ(got.lat2, c.latMin);
    EXPECT_EQ(got.ns, c.ns);
    EXPECT_EQ(got.lon1, c.lonDeg);
    EXPECT_EQ(got.lon2, c.lonMin);
    EXPECT_EQ(got.ew, c.ew);
    EXPECT_EQ(got.northing, c.northing);
    EXPECT_EQ(got.easting, c.easting);
    EXPECT_EQ(got.zone, c.zone);
    EXPECT_EQ(got.utmNS, c.utmNS);
    EXPECT_TRUE(LakeRecord.LakeMode);
    EXPECT_EQ(window->Settings->LakeText()->text().toStdString(), std::string("Lake: ") + c.name);
    EXPECT_EQ(window->TerrainDisplay->ModeLabel()->text().toStdString(), "Mode: Lake  Alt: 35m");
    EXPECT_TRUE(window->Settings->LakeEntry()->isChecked());
    EXPECT_FALSE(window->Settings->SeaEntry()->isChecked());
  }
  // The boxes as the skipper sees them after the last go-to, side by side
  // (the crowded tool row may overlap them on a narrow screen).
  QApplication::processEvents();
  const QList<QWidget*> boxes = {window->edtNorthing, window->edtEasting, window->cboZone, window->cboNS};
  int w = 0, h = 0;
  for (QWidget* b : boxes) {
    w += b->width() + 4;
    h = std::max(h, b->height());
  }
  QImage row(w, h, QImage::Format_RGB32);
  row.fill(Qt::white);
  {
    QPainter p(&row);
    int x = 0;
    for (QWidget* b : boxes) {
      p.drawPixmap(x, 0, b->grab());
      x += b->width() + 4;
    }
  }
  EXPECT_TRUE(row.save(ShotPath("lake-goto-utm-boxes")));
}

// ---- the sea surface -----------------------------------------------------------------------------

TEST_F(TerrainDisplayTest, SeaSurfaceDialogStoresItsChoiceAndTheSeaTextureShows) {
  Make(0);
  Island();
  ASSERT_TRUE(window->SeaPlane->visible) << "sea1.jpg is installed";
  sg::LibMaterial* sea = window->GLMaterialLibrary1->find("seatex");
  window->Ctx.Dialogs.Run = TDialogRunner::As<TdlgSealevel>([](TdlgSealevel& d) {
    d.chkDisplaySealevel->setChecked(true);
    d.tbTransp->setValue(6);
    return true;
  });
  window->TerrainDisplay->mnuDisplaySeaSurfaceClick();
  EXPECT_TRUE(HalvorixRecord.SeaLevel);
  EXPECT_EQ(HalvorixRecord.SeaAlpha, 6);
  EXPECT_FLOAT_EQ(sea->material.diffuse.w(), 0.6f);
  EXPECT_FLOAT_EQ(window->SeaPlane->position().y(), 0);
  EXPECT_TRUE(ReadUserBool("SeaLevel", false, false));
  EXPECT_EQ(ReadUserInt("SeaAlpha", 0, false), 6);
  EXPECT_EQ(window->SeaPlane->width, float(ConfigRecord.GridSize));
  window->SkyCamera->setPosition(0, 60, -90);
  const QImage shot = Frame();
  Shot(shot, "terrain_sea_surface");
  // The sea's blue over the seabed.
  const QPoint at = Pixel(CellPoint(n / 2 - 90, n / 2)).toPoint();
  ASSERT_TRUE(shot.rect().contains(at)) << at.x() << "," << at.y();
  const QRgb c = shot.pixel(at);
  EXPECT_GT(qBlue(c), qRed(c) + 20);

  // Confirmed while the plane is hidden: stored, the plane untouched.
  window->SeaPlane->visible = false;
  window->Ctx.Dialogs.Run = TDialogRunner::As<TdlgSealevel>([](TdlgSealevel& d) {
    d.chkDisplaySealevel->setChecked(false);
    d.tbTransp->setValue(3);
    return true;
  });
  window->TerrainDisplay->mnuDisplaySeaSurfaceClick();
  EXPECT_FALSE(ReadUserBool("SeaLevel", true, false));
  EXPECT_EQ(ReadUserInt("SeaAlpha", 0, false), 3);
  EXPECT_FLOAT_EQ(sea->material.diffuse.w(), 0.6f);
  EXPECT_FLOAT_EQ(window->SeaPlane->position().y(), 0);

  // Cancelled: nothing stored, but the plane covers the raster again.
  window->SeaPlane->width = window->SeaPlane->height = 100;
  window->Ctx.Dialogs.Run = TDialogRunner::As<TdlgSealevel>([](TdlgSealevel& d) {
    d.chkDisplaySealevel->setChecked(true);
    d.tbTransp->setValue(8);
    return false;
  });
  window->TerrainDisplay->mnuDisplaySeaSurfaceClick();
  EXPECT_EQ(ReadUserInt("SeaAlpha", 0, false), 3);
  EXPECT_FALSE(HalvorixRecord.SeaLevel);
  EXPECT_EQ(window->SeaPlane->width, float(ConfigRecord.GridSize));
  EXPECT_EQ(window->SeaPlane->height, float(ConfigRecord.GridSize));

  // A missing sea texture: told, nothing stored.
  window->SeaPlane->visible = true;
  fs::remove(install + "/textures/sea1.jpg");
  window->Ctx.Dialogs.Run = TDialogRunner::As<TdlgSealevel>([](TdlgSealevel& d) {
    d.tbTransp->setValue(9);
    return true;
  });
  window->TerrainDisplay->mnuDisplaySeaSurfaceClick();
  ASSERT_FALSE(prompts.messages.empty());
  EXPECT_EQ(prompts.messages.back(), "missing sea texture");
  EXPECT_EQ(ReadUserInt("SeaAlpha", 0, false), 3);
}

// The sea intro ("Display sealevel intro on startup") waits from the first
// picture, and only when chosen: off, the sea never flashes.
TEST_F(TerrainDisplayTest, TheSeaIntroIsArmedByTheFirstPictureOnlyWhenChosen) {
  std::optional<bool> armed;  // the timer's state just after the first picture
  for (const bool intro : {false, true}) {
    SCOPED_TRACE(intro ? "intro on" : "intro off");
    WriteAllUsersSetting("DisplayIntro", "b", intro);
    window.reset();
    dm.reset();
    Create();
    EXPECT_FALSE(window->tmrTasks->isActive()) << "armed before the first picture";
    armed.reset();
    const auto after = window->GLSceneViewer1->afterRender;
    window->GLSceneViewer1->afterRender = [this, &armed, after](sg::SceneViewer& v) {
      after(v);
      if (!armed && window->ViewModes->FirstRenderDone()) armed = window->tmrTasks->isActive();
    };
    window->resize(1024, 700);
    window->ShowClose->FormShow();
    ASSERT_TRUE(Until([&] {
      window->GLSceneViewer1->update();
      return armed.has_value();
    }));
    window->GLSceneViewer1->afterRender = after;
    EXPECT_EQ(*armed, intro);
    EXPECT_EQ(window->tmrTasks->interval(), 1000);
    if (intro) continue;
    // Well past the second: no flash began.
    bool flashed = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    Until([&] {
      flashed = flashed || window->TerrainDisplay->SeaFlashing();
      return std::chrono::steady_clock::now() > end;
    });
    EXPECT_FALSE(flashed);
  }
}

// ---- relief, light, day and night -------------------------------------------------------------

// The terrain as the running chart shows it in Inshore mode (tenths of metres): a
// square shoal north-east of the boat rising to 10 m, its sides as steep as the
// survey's channel flanks. The shoal is off the raster's middle, so a relief
// laid on the terrain mirrored or shifted would light other cells than its
// slopes.
class ReliefTest : public TerrainDisplayTest {
 protected:
  static constexpr int kTop = 6, kRun = 30;  // the shoal's flat half-width and slope length, cells

  // Window creation and the first raster over the empty database (flat), as
  // on the first run; palette range 10 .. 25 m.
  void Start(bool day) {
    RunMode(true);
    WriteUserSetting("Pal-DLow", "i", int64_t(10));
    WriteUserSetting("Pal-DHigh", "i", int64_t(25));
    WriteUserSetting("Pal-DayTime", "b", day);
    Make(0);
    ASSERT_EQ(HalvorixRecord.HeightScale, 10);
    ASSERT_EQ(window->Palettes->MoonButton()->isChecked(), !day);
    n = window->FHeightSource->GridSize();
  }
  // The shoal arrives as the soundings' re-grids bring it: new heights, the
  // build's extremes untouched, then the relief and the frame loop's refresh.
  // `slope` is the sides' steepness in metres a metre, rounded to the
  // raster's tenths as the gridding stores them.
  void Shoal(double slope = 0.06) {
    TKVTBitmapHDS& hs = *window->FHeightSource;
    const double rise = slope * hs.CellSize * HalvorixRecord.HeightScale;
    {
      TWriteGuard g(hs.Lock);
      for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y) {
          const int d = std::max(std::abs(x - Cx()), std::abs(y - Cy()));
          hs.Heights(x, y) = int16_t(std::lround(-100 - rise * std::clamp(d - kTop, 0, kRun)));
        }
    }
    hs.MakeNormal();
    hs.MarkDirty();
    window->TerrainDisplay->ApplyReliefTexture();
    window->Palettes->btnApplyClick();
  }
  int Cx() const { return n / 2 + 20; }
  int Cy() const { return n / 2 + 12; }
  // Mid-slope cells of the shoal's four sides, and the open seabed west of it.
  QPoint East() { return Pixel(CellPoint(Cx() + kTop + kRun / 2, Cy())).toPoint(); }
  QPoint West() { return Pixel(CellPoint(Cx() - kTop - kRun / 2, Cy())).toPoint(); }
  QPoint North() { return Pixel(CellPoint(Cx(), Cy() + kTop + kRun / 2)).toPoint(); }
  QPoint South() { return Pixel(CellPoint(Cx(), Cy() - kTop - kRun / 2)).toPoint(); }
  QPoint Open() { return Pixel(CellPoint(Cx() - kTop - kRun - 6, Cy())).toPoint(); }
  // The screen rectangle of the shoal and its foot: terrain only.
  QRect Area() {
    const int r = kTop + kRun + 10;
    const QPointF a = Pixel(CellPoint(Cx() - r, Cy() - r)), b = Pixel(CellPoint(Cx() + r, Cy() + r));
    return QRectF(a, b).normalized().toRect();
  }
  // A pixel's brightness, averaged over 5 x 5 (the detail map's grain).
  static double At(const QImage& img, QPoint p) {
    double sum = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) sum += Grey(img.pixel(p.x() + dx, p.y() + dy));
    return sum / 25;
  }
  static double Mean(const QImage& img, const QRect& r) {
    double sum = 0;
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
      for (int x = r.left(); x <= r.right(); x += 2) {
        sum += Grey(img.pixel(x, y));
        ++count;
      }
    return count ? sum / count : 0;
  }
  // The shading choice as the skipper makes it.
  void Shading(int index) {
    window->Palettes->ShadingBox()->setCurrentIndex(index);
    window->Palettes->cbxShadingClick();
  }
};

// Day and night, shading 1 %, 100 % and 200 %, through the window's own
// materials, combiner, buttons and shading box: night dims the seabed but
// never blacks it out, the shading shows on the slopes, and light from
// opposite sides brightens opposite slopes.
TEST_F(ReliefTest, DayNightAndShadingOnTheSlopesAndTheLightPicksItsSide) {
  Start(true);
  Shoal();
  const QRect area = Area();
  ASSERT_TRUE(Frame().rect().contains(area)) << area.x() << "," << area.y() << " " << area.width() << "x" << area.height() << " in " << Frame().width() << "x" << Frame().height();
  for (QPoint p : {East(), West(), North(), South(), Open()}) ASSERT_TRUE(area.contains(p));
  struct Row {
    int index;
    double mean[2], east[2], west[2], north[2], south[2], open[2];
  };
  std::vector<Row> table = {{0, {}, {}, {}, {}, {}, {}}, {4, {}, {}, {}, {}, {}, {}}, {6, {}, {}, {}, {}, {}, {}}};
  for (Row& row : table) {
    Shading(row.index);
    for (int night = 0; night < 2; ++night) {
      if (night)
        window->Palettes->btnMoonClick();
      else
        window->Palettes->btnSunClick();
      const QImage f = Frame();
      Shot(f, QString("relief_shading%1_%2").arg(row.index).arg(night ? "night" : "day").toLatin1().constData());
      row.mean[night] = Mean(f, area);
      row.east[night] = At(f, East());
      row.west[night] = At(f, West());
      row.north[night] = At(f, North());
      row.south[night] = At(f, South());
      row.open[night] = At(f, Open());
    }
  }
  for (const Row& row : table) {
    SCOPED_TRACE("shading index " + std::to_string(row.index));
    // Night is dim but readable.
    EXPECT_GE(row.mean[1], 0.25 * row.mean[0]) << row.mean[1] << " at night, " << row.mean[0] << " by day";
    EXPECT_LE(row.mean[1], 0.90 * row.mean[0]) << row.mean[1] << " at night, " << row.mean[0] << " by day";
    EXPECT_GT(row.mean[1], 15);
    // The open seabed is lit the same whatever the shading.
    EXPECT_NEAR(row.open[0], table[0].open[0], 4);
  }
  // 1 % against 200 %: every slope changes. The light comes from the north
  // at the start (the stored angle's default), so the north side brightens
  // while the south side darkens; the east and west sides, which the light
  // grazes, darken a little (they tilt from it), less than the south side.
  for (int night = 0; night < 2; ++night) {
    SCOPED_TRACE(night ? "night" : "day");
    const Row &low = table[0], &high = table[2];
    EXPECT_GT(high.north[night], low.north[night] + 6);
    EXPECT_LT(high.south[night], low.south[night] - 15);
    for (auto side : {&Row::east, &Row::west}) {
      EXPECT_LT((high.*side)[night], (low.*side)[night]);
      EXPECT_LT((low.*side)[night] - (high.*side)[night], low.south[night] - high.south[night]);
    }
    // At 1 % the four sides look alike.
    for (auto side : {&Row::west, &Row::north, &Row::south}) EXPECT_NEAR((low.*side)[night], low.east[night], 6);
  }

  // Light from opposite sides, set as the light dialog sets it: the slope
  // facing the light is the brighter one.
  Shading(4);
  window->Palettes->btnSunClick();
  struct Side {
    int angle;
    std::function<QPoint()> facing, away;
  };
  const Side sides[] = {{90, [this] { return East(); }, [this] { return West(); }},
                        {270, [this] { return West(); }, [this] { return East(); }},
                        {0, [this] { return North(); }, [this] { return South(); }},
                        {180, [this] { return South(); }, [this] { return North(); }}};
  for (const Side& side : sides) {
    SCOPED_TRACE("light from " + std::to_string(side.angle));
    window->SetLightDirection(side.angle);
    const QImage f = Frame();
    Shot(f, QString("relief_light%1").arg(side.angle).toLatin1().constData());
    EXPECT_GT(At(f, side.facing()), At(f, side.away()) + 15);
  }
  // Sailed far from where the chart started, the relief keeps its light.
  sg::LibMaterial* shader = window->GLMaterialLibrary1->find("shader");
  const QVector4D here = shader->material.diffuse;
  window->BoatCube->setPosition(-3000, 0, 2500);
  window->SetLightDirection(180);
  EXPECT_LT((shader->material.diffuse - here).length(), 0.01f);
}

// The survey's channel flank, 0.09 m a metre: at night the side turned from
// the light is dimmer than the others but still readable, never black, and
// the light still picks its side.
TEST_F(ReliefTest, ASlopeAsSteepAsTheSurveysStaysReadableAtNight) {
  Start(true);
  Shoal(0.09);
  const QImage day = Frame();
  window->Palettes->btnMoonClick();
  const QImage night = Frame();
  Shot(night, "relief_survey_slope_night");
  const double open = At(night, Open());
  EXPECT_GT(open, 15);
  struct Side {
    const char* name;
    std::function<QPoint()> at;
  };
  const Side sides[] = {{"east", [this] { return East(); }}, {"west", [this] { return West(); }},
                        {"north", [this] { return North(); }}, {"south", [this] { return South(); }}};
  for (const Side& side : sides) {
    SCOPED_TRACE(side.name);
    // Light from the north: the south side faces away from it.
    EXPECT_GT(At(night, side.at()), 0.35 * open);
    EXPECT_GT(At(night, side.at()), 0.25 * At(day, side.at()));
  }
  EXPECT_GT(At(night, North()), At(night, South()) + 10);
  window->SetLightDirection(180);
  const QImage turned = Frame();
  EXPECT_GT(At(turned, South()), At(turned, North()) + 10);
  EXPECT_GT(At(turned, North()), 0.35 * open);
}

// Night chosen with the Night button and night stored in the profile at the
// start give the same picture.
TEST_F(ReliefTest, NightClickedAndNightAtTheStartLookTheSame) {
  Start(false);
  Shoal();
  const QRect area = Area();
  const QImage started = Frame();
  Shot(started, "relief_night_started");
  window.reset();
  dm.reset();

  Start(true);
  Shoal();
  const QImage day = Frame();
  window->Palettes->btnMoonClick();
  const QImage clicked = Frame();
  Shot(clicked, "relief_night_clicked");
  double diff = 0;
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); y += 2)
    for (int x = area.left(); x <= area.right(); x += 2) {
      diff += std::abs(Grey(started.pixel(x, y)) - Grey(clicked.pixel(x, y)));
      ++count;
    }
  EXPECT_LT(diff / count, 2.0);
  EXPECT_LT(Mean(clicked, area), 0.9 * Mean(day, area));
  EXPECT_GT(Mean(started, area), 0.25 * Mean(day, area));
}

}  // namespace
