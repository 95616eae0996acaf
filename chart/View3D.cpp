// The chart window: its controls, scene, creation and data initialisation.
#include "chart/TerrainLayers.h"
#include "chart/NamedTimer.h"
#include "chart/ToolRowLayout.h"
#include "chart/View3D.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "controls/HintTime.h"
#include "controls/Prompt.h"
#include "foundation/KVXFunctions.h"
#include "foundation/KVXSystem.h"
#include "foundation/Language.h"
#include "foundation/ProgressWindow.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/UnitConversion.h"
#include "mapedit/MapFrm.h"
#include "platform/CaseFs.h"
#include "platform/Messages.h"
#include "platform/gui/GuardedWait.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scene/VerticalScale.h"
#include "scenegraph/Cadencer.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Material.h"
#include "scenegraph/SkyDome.h"
#include "scenegraph/TexCombine.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"
#include "store/DatabaseTemplate.h"
#include "store/DepthPalette.h"
#include "store/PeanoDataBase.h"
#include "store/Q7TDataModule.h"
#include "platform/WholeFile.h"

namespace hx::chart {

namespace {

constexpr int kBackgroundColour = 5197647;  // Windows colour: red in the low byte

void Boot(const std::string& text) { WriteBootLog(text, true); }

// The system's colours, set role by role so that they hold against the
// black form around them.
void SystemColours(QWidget* w) {
  const QPalette app = QApplication::palette();
  QPalette p = w->palette();
  for (auto role : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText, QPalette::Base,
                    QPalette::Text})
    p.setColor(role, app.color(role));
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

QLineEdit* Field(QWidget* parent, int width) {
  auto* e = new QLineEdit(parent);
  e->setFixedWidth(width);
  return e;
}

}  // namespace

TView3Dfrm::TView3Dfrm(TQ7TDataModule* dataModule, IProgressWindow* progress, QWidget* parent)
    : QWidget(parent), dataModule_(dataModule), progress_(progress) {
  Ctx.Window = this;
  Ctx.Face = this;
  Ctx.Data = dataModule;
  Ctx.Settings = &HalvorixRecord;
  Ctx.Progress = progress;
  // The calls several areas make into the area that owns the work (made below).
  Ctx.Calls.AskSaveNetTrack = [this] { Tracks->AskSaveNetTrack(); };
  Ctx.Calls.RecolourCheckBoxes = [this] { Settings->UpdateCheckBoxColours(); };
  Ctx.Calls.UpdateRangeBearingToBoat = [this] { Marks->UpdateRangeBearingToBoat(); };
  setObjectName("View3Dfrm");
  setWindowTitle("Halvorix 3D");
  resize(1046, 784);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  MakePalettesArea();
  MakeFrameLoopArea();
  MakeStartupArea();
  MakePlotterArea();
  BuildControls();
  BuildScene();
  MakeCamerasArea();
  MakeBoatNetArea();
  MakeInputArea();
  MakeTracksArea();
  MakeSettingsArea();
  MakeShowCloseArea();
  MakeTerrainDisplayArea();
  MakeViewModesArea();
}

TView3Dfrm::~TView3Dfrm() {
  ViewModes->RemovePartFilters();
  ShowClose->FormDestroy();
  if (GLCadencer1) GLCadencer1->setEnabled(false);
  Startup->CloseEndpoint();
  Ctx.MarksLines = nullptr;
  MarksLines.reset();
  // The map (freed with the window's children) must not reach the height
  // source's contours once the source is gone.
  if (ViewModes->MapWindow()) {
    ViewModes->MapWindow()->ContourLines = nullptr;
    ViewModes->MapWindow()->HeightSource = nullptr;
  }
  // The renderer holds tiles of the source: the scene goes first.
  if (GLSceneViewer1) GLSceneViewer1->scene = nullptr;
  Scene.reset();
  Ctx.Scene = nullptr;
  FHeightSource.reset();
  Ctx.HeightSource = nullptr;
}

void TView3Dfrm::closeEvent(QCloseEvent* e) { ShowClose->closeEvent(e); }

// ---- controls -------------------------------------------------------------------

void TView3Dfrm::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  pnlTools = new QWidget(this);
  pnlTools->setObjectName("pnlTools");
  // The tool bars in the system's colours; only the form itself is black.
  SystemColours(pnlTools);
  // A window too narrow for the whole row wraps it onto a second row
  // rather than squeezing the buttons until their captions are cut.
  auto* tools = new ToolRowLayout(pnlTools);
  tools->setContentsMargins(4, 2, 4, 2);
  chkFollow = new QCheckBox("Follow Boat", pnlTools);
  chkFollow->setObjectName("chkFollow");
  Ctx.Follow->Box = chkFollow;
  tools->addWidget(chkFollow);
  MakeSupervisionArea();  // "Record Data" and the lamps, after "Follow Boat"
  tools->addSpacing(12);
  Lat_1 = Field(pnlTools, 36);
  Lat_2 = Field(pnlTools, 60);
  cbxN = new QComboBox(pnlTools);
  cbxN->addItems({"N", "S"});
  Long_1 = Field(pnlTools, 40);
  Long_2 = Field(pnlTools, 60);
  cbxE = new QComboBox(pnlTools);
  cbxE->addItems({"E", "W"});
  // The position fields, and the button that goes there, wrap as one group.
  for (QWidget* w : std::initializer_list<QWidget*>{Lat_1, Lat_2, cbxN, Long_1, Long_2, cbxE}) {
    if (w != Lat_1) ToolRowLayout::keepWithPrevious(w);
    tools->addWidget(w);
  }
  edtNorthing = Field(pnlTools, 80);
  edtEasting = Field(pnlTools, 70);
  cboZone = new QComboBox(pnlTools);
  for (int z = 1; z <= 60; ++z) cboZone->addItem(QString::number(z));
  cboNS = new QComboBox(pnlTools);
  cboNS->addItems({"N", "S"});
  for (QWidget* w : std::initializer_list<QWidget*>{edtNorthing, edtEasting, cboZone, cboNS}) {
    w->hide();  // shown with the UTM display
    ToolRowLayout::keepWithPrevious(w);
    tools->addWidget(w);
  }
  cbxMapResolution = new QComboBox(pnlTools);
  cbxMapResolution->setObjectName("cbxMapResolution");
  cbxSavedSettings = new QComboBox(pnlTools);
  cbxSavedSettings->setObjectName("cbxSavedSettings");
  cbxSavedSettings->setEditable(true);
  Ctx.Controls.MapResolution = cbxMapResolution;
  Ctx.Controls.SavedSettings = cbxSavedSettings;
  tools->addWidget(cbxMapResolution);
  tools->addWidget(cbxSavedSettings);
  spnWireOut = new QSpinBox(pnlTools);
  spnWireOut->setObjectName("spnWireOut");
  spnWireOut->hide();
  // In the row, so that it takes its place there while the net is out.
  ToolRowLayout::keepWithPrevious(spnWireOut);
  tools->addWidget(spnWireOut);
  tools->addStretch(1);
  lblVersion = new QLabel(pnlTools);
  lblVersion->setObjectName("lblVersion");
  Ctx.Controls.Version = lblVersion;
  tools->addWidget(lblVersion);
  outer->addWidget(pnlTools);
  MakeToolsMenuArea();  // the menu bar and the navigation program's button

  auto* middle = new QHBoxLayout;
  middle->setSpacing(0);
  pnlLeftToolbar = new QWidget(this);
  pnlLeftToolbar->setObjectName("pnlLeftToolbar");
  SystemColours(pnlLeftToolbar);
  Palettes->BuildPaletteToolbar(pnlLeftToolbar, pnlTools);
  middle->addWidget(pnlLeftToolbar);

  pnlLeft = new QWidget(this);
  pnlLeft->setObjectName("pnlLeft");
  pnlLeft->setFixedWidth(300);
  middle->addWidget(pnlLeft);
  Ctx.SchemePanels = {pnlTools, pnlLeft, static_cast<QWidget*>(Ctx.Menus->Bar())};

  GLSceneViewer1 = new sg::SceneViewer(this);
  Ctx.Viewer = GLSceneViewer1;
  GLSceneViewer1->setObjectName("GLSceneViewer1");
  GLSceneViewer1->background = sg::colourFromWin(kBackgroundColour);
  GLSceneViewer1->setMultisampling(4);
  GLSceneViewer1->setFocusPolicy(Qt::StrongFocus);
  GLSceneViewer1->setEnabled(false);
  GLSceneViewer1->hide();
  middle->addWidget(GLSceneViewer1, 1);
  outer->addLayout(middle, 1);

  MakeMarksArea();  // its save timer first among the window's timers
  tmrSaveWireLenght = NamedTimer(this, "tmrSaveWireLenght", 2000);
  MakeCaptureArea();  // the record timer and the movie
  tmrTasks = NamedTimer(this, "tmrTasks", 1000);

  GLCadencer1 = new sg::Cadencer(this);
  Ctx.Controls.FrameClock = GLCadencer1;
  GLCadencer1->minDeltaTime = 0.0166667;
  GLCadencer1->viewer = GLSceneViewer1;
  GLCadencer1->onProgress = [this](double dt, double t) {
    FrameLoop->GLCadencer1Progress(dt, t);
    FrameLoop->FinishPass();
  };
}

// ---- scene ----------------------------------------------------------------------

void TView3Dfrm::BuildScene() {
  using namespace hx::sg;
  Scene = std::make_unique<sg::Scene>();
  GLMaterialLibrary1 = std::make_unique<MaterialLibrary>();
  Ctx.Scene = Scene.get();
  Ctx.Materials = GLMaterialLibrary1.get();
  GLWindowsBitmapFont2 = std::make_unique<BitmapFont>(QFont("Arial", 12, QFont::Bold));
  Ctx.Font = GLWindowsBitmapFont2.get();
  Scene->materials = GLMaterialLibrary1.get();
  for (const char* m : {"shader", "texture", "contrast", "detail", "landtex", "RHtex", "seatex", "view2",
                        "VRXCursor", "QZMCursor", "MVCursor"})
    GLMaterialLibrary1->add(m);
  SceneObject& root = Scene->root();

  // The sky first, behind everything: haze at the horizon, then two bands up
  // to the zenith (their colours are the day or night scheme's).
  SkyDome1 = root.addNew<SkyDome>("SkyDome1");
  SkyDome1->bands = {{0, 10}, {10, 35}, {35, 90}};

  TerrainRenderer1 = root.addNew<scene::TGLTerrainRenderer>("TerrainRenderer1");
  // Raster x runs to scene -X, raster y to +Z, heights up.
  TerrainRenderer1->setDirection({0, 1, 0});
  TerrainRenderer1->setUp({0, 0, 1});
  TerrainRenderer1->setScale({1, 1, 1});
  TerrainRenderer1->SetTileSize(32);
  TerrainRenderer1->QualityDistance = 100;
  TerrainRenderer1->MaxCLODTriangles = 250000;
  TerrainRenderer1->MaterialLibrary = GLMaterialLibrary1.get();
  TerrainRenderer1->material().libMaterialName = "shader";
  TerrainRenderer1->WaterLevel = [] {
    const double level = LakeRecord.LakeMode ? LakeRecord.LakeAltitude : LakeRecord.SeaHeight;
    return level * HalvorixRecord.HeightScale;
  };

  SeaPlane = root.addNew<Plane>("SeaPlane");
  SeaPlane->setDirection({0, 1, 0});
  SeaPlane->setUp({0, 0, 1});
  SeaPlane->material().libMaterialName = "seatex";
  SeaPlane->visible = false;

  SkyCube = root.addNew<Dummy>("SkyCube");
  SkyCamera = SkyCube->addNew<Camera>("SkyCamera");
  SkyCamera->target = SkyCube;
  SkyCamera->focalLength = 50;
  SkyCamera->depthOfView = 1024;
  SkyCamera->setPosition(0, 70, -30);

  BoatCube = root.addNew<Dummy>("BoatCube");
  // Until a boat model loads, a plain hull shape stands for the boat.
  auto* hull = BoatCube->addNew<Cube>("BoatHull");
  hull->width = 4;
  hull->height = 2;
  hull->depth = 10;
  hull->setPosition(0, 1, 0);
  hull->material().diffuse = Colour(0.95f, 0.95f, 0.95f, 1);
  hull->material().emission = Colour(0.5f, 0.5f, 0.5f, 1);
  auto* bow = BoatCube->addNew<Cone>("BoatBow");
  bow->setPosition(0, 1, 6.5f);
  bow->setDirection({0, 1, 0});
  bow->setUp({0, 0, -1});
  bow->material().diffuse = Colour(0.95f, 0.25f, 0.1f, 1);
  bow->material().emission = Colour(0.5f, 0.1f, 0.05f, 1);
  BoatModel = hull;
  BoatCube->setScale({FBoatScale[0], FBoatScale[1], FBoatScale[2]});
  GLDisk1 = BoatCube->addNew<Disk>("GLDisk1");
  GLDisk1->outerRadius = 12;
  GLDisk1->setDirection({0, 1, 0});
  GLDisk1->setUp({0, 0, 1});
  GLDisk1->material().diffuse = Colour(0.9f, 0.1f, 0.1f, 0.6f);
  GLDisk1->material().blending = BlendingMode::Transparency;
  GLDisk1->material().ignoreLighting = true;
  GLDisk2 = BoatCube->addNew<Disk>("GLDisk2");
  GLDisk2->innerRadius = 12;
  GLDisk2->outerRadius = 14;
  GLDisk2->setDirection({0, 1, 0});
  GLDisk2->setUp({0, 0, 1});
  GLDisk2->material().diffuse = Colour(1, 1, 1, 0.8f);
  GLDisk2->material().blending = BlendingMode::Transparency;
  GLDisk2->material().ignoreLighting = true;
  GLHeadingVector = BoatCube->addNew<ArrowLine>("GLHeadingVector");
  GLHeadingVector->height = 200;
  GLHeadingVector->tailRadius = 0.6f;
  GLHeadingVector->headRadius = 1.5f;
  GLHeadingVector->material().diffuse = Colour(1, 1, 0, 1);
  GLHeadingVector->material().ignoreLighting = true;
  GLHeadingVector->setPosition(0, 1, GLHeadingVector->height * 0.5f);
  DCFromBoat = BoatCube->addNew<Dummy>("DCFromBoat");
  DCFromBoat->setPosition(0, 0, -2);
  FromBoatCamera = DCFromBoat->addNew<Camera>("FromBoatCamera");
  FromBoatCamera->target = DCFromBoat;
  FromBoatCamera->focalLength = 50;
  FromBoatCamera->depthOfView = 2048;
  FromBoatCamera->setPosition(0, 0, 1);
  DCUnderBoat = BoatCube->addNew<Dummy>("DCUnderBoat");
  DCUnderBoat->setPosition(0, -1, 2);
  UnderBoatCamera = DCUnderBoat->addNew<Camera>("UnderBoatCamera");
  UnderBoatCamera->target = DCUnderBoat;
  UnderBoatCamera->focalLength = 50;
  UnderBoatCamera->depthOfView = 1024;
  UnderBoatCamera->setPosition(0, 0, -1);
  AtBottomCamera = BoatCube->addNew<Camera>("AtBottomCamera");
  AtBottomCamera->target = GLDisk1;
  AtBottomCamera->focalLength = 50;
  AtBottomCamera->depthOfView = 4096;
  AtBottomCamera->setPosition(0, 4, 8);

  FishCameraCube = root.addNew<Dummy>("FishCameraCube");
  FishingCamera = FishCameraCube->addNew<Camera>("FishingCamera");
  FishingCamera->target = FishCameraCube;
  FishingCamera->focalLength = 60;
  FishingCamera->depthOfView = 1024;
  FishingCamera->setPosition(0, 15, -15);

  NetCube = root.addNew<Dummy>("NetCube");
  NetCube->visible = false;
  BehindCamera = NetCube->addNew<Camera>("BehindCamera");
  BehindCamera->target = NetCube;
  BehindCamera->focalLength = 50;
  BehindCamera->depthOfView = 512;
  BehindCamera->setPosition(0, 1, -7);
  DummyCube2 = NetCube->addNew<Dummy>("DummyCube2");
  DummyCube2->setPosition(0, 0, 0.5f);
  NetCamera = DummyCube2->addNew<Camera>("NetCamera");
  NetCamera->target = DummyCube2;
  NetCamera->focalLength = 35;
  NetCamera->depthOfView = 512;
  NetCamera->setPosition(0, 0, -0.1f);
  NetCamera->setDirection({0, 0, 1});

  DCRoam = root.addNew<Dummy>("DCRoam");
  DCRoam->setPosition(0, 3, 10);
  GLCameraRoam = DCRoam->addNew<Camera>("GLCameraRoam");
  GLCameraRoam->target = DCRoam;
  GLCameraRoam->focalLength = 50;
  GLCameraRoam->depthOfView = 1024;
  GLCameraRoam->setPosition(0, 1, 1);

  MapViewCursor = root.addNew<Sprite>("MapViewCursor");
  MapViewCursor->material().libMaterialName = "MVCursor";
  MapViewCursor->visible = false;
  CursorSprite = root.addNew<Sprite>("CursorSprite");
  CursorSprite->visible = false;

  hudInfo = root.addNew<HUDText>("hudInfo");
  hudInfo->font = GLWindowsBitmapFont2.get();
  hudInfo->x = 10;
  hudInfo->y = 10;
  txtDepth = root.addNew<HUDText>("txtDepth");
  txtDepth->font = GLWindowsBitmapFont2.get();
  txtDepth->x = 10;
  txtDepth->y = 30;
  txtDepth->colour = Colour(1, 1, 0.4f, 1);

  GLSceneViewer1->scene = Scene.get();
  GLSceneViewer1->camera = SkyCamera;
  GLCadencer1->scene = Scene.get();
}

// ---- creation -------------------------------------------------------------------

void TView3Dfrm::FormCreate() {
  Tracks->CreateTrackActions();
  Input->CreateMouseControls(pnlTools, pnlLeftToolbar);
  // Double buffering is Qt's own.
  // The two user menu entries of "dl.txt" in the product's default data folder.
  Startup->ReadUserMenu();
  // No "Create Line" menu entry.
  Startup->SetMenuCreateLineVisible(false);
  // The left tool bar's layout is the layout's.
  // First values.
  FOrbiting = false;
  cbxSavedSettings->setEditText(QString::fromStdString(HalvorixRecord.ProfileName));
  ViewModes->CrossSectionTypeList()->setCurrentIndex(0);
  // Mipmaps are built by our texture code on every card.
  // The view stays hidden until the window shows.
  Boot("Mainform Create begin");
  GLSceneViewer1->hide();
  FReloading = false;
  FTideHeight = 0;
  // Drop keys F2 .. F8.
  FDropKeys = {{{255, 0}, {16711680, 0}, {32768, 0}, {255, 0}, {16711680, 0}, {32768, 0}, {32768, 0}}};
  // Panels hidden, counters and the information text cleared.
  pnlLeft->hide();
  Palettes->HideSeabedLegend();
  FrameLoop->ResetCounters();
  ViewModes->SetMapRefreshCounter(0);
  hudInfo->colour.setW(0);
  hudInfo->text.clear();
  if (ConfigRecord.TesselatedQuality == 1) TerrainRenderer1->SetQualityStyle(scene::TTerrainHighResStyle::hrsTesselated);
  // Window size.
  {
    QRect work(0, 0, 1280, 1024);
    if (QScreen* s = QGuiApplication::primaryScreen()) work = s->availableGeometry();
    // The rectangle is the window's outer one; until the window manager
    // has framed the window it stands for the client area.
    ShowClose->SetCreatedFrame(TStartupArea::WindowRectFor(ConfigRecord.ScreenSize, work));
    setGeometry(ShowClose->CreatedFrame());
  }
  // No position yet; the fix check's limits.
  FViewLatitude = 0;
  FViewLongitude = 0;
  FrameLoop->ResetFixChecks();
  CursorSprite->visible = false;
  Supervision->SetBackupReminderArmed(true);
  Supervision->SetAskServiceLevel(true);
  FBoatScale = {0.3f, 0.3f, 0.3f};
  // Picture-in-picture settings.
  PinPFrameRate = int(ReadAllUsersInt("PinPFrameRate", 4, true));
  HalvorixRecord.PinPFrameRate = int16_t(PinPFrameRate);
  HalvorixRecord.PinPCounter = 0;
  HalvorixRecord.PinPCoverage = int16_t(ReadUserInt("PinPCoverage", ConfigRecord.GridSize, true));
  HalvorixRecord.PinPOnRight = ReadUserBool("PinPOnRight", false, true);
  HalvorixRecord.PinPSize = int16_t(ReadUserInt("PinPSize", 256, true));
  HalvorixRecord.PinPCam = int16_t(ReadUserInt("PinPCam", 5, true));
  HalvorixRecord.PinPDisplay = 0;
  // Sea surface.
  HalvorixRecord.SeaAlpha = int16_t(ReadUserInt("SeaAlpha", 5, true));
  HalvorixRecord.SeaLevel = ReadUserBool("SeaLevel", false, true);
  HalvorixRecord.DisplayIntro = ReadAllUsersBool("DisplayIntro", true, true);
  // The picture-in-picture viewer with the camera PinPCam names, its
  // picture the image of material "view2".
  {
    ViewModes->SetPinPCamera(Cameras->CameraByPinPNumber(HalvorixRecord.PinPCam));
    const int cover = std::max<int>(16, HalvorixRecord.PinPCoverage);
    QImage view(cover, cover, QImage::Format_RGB888);
    view.fill(Qt::black);
    if (sg::LibMaterial* m = GLMaterialLibrary1->find("view2")) m->texture().setImage(view);
    ViewModes->SetPinPViewer(std::make_unique<sg::MemoryViewer>(cover, cover));
  }
  // Sea plane.
  {
    const std::string sea = ResolveCase(ConfigRecord.InstallPath + "/textures/sea1.jpg");
    sg::LibMaterial* m = GLMaterialLibrary1->find("seatex");
    QString why;
    const bool read = FileExistsCI(sea) && m && m->texture().loadFromFile(QString::fromStdString(sea), &why);
    if (!read && !why.isEmpty()) WriteBootLog("Cannot read texture " + sea + ": " + why.toStdString(), true);
    if (read) {
      m->texture().enabled = true;
      m->material.blending = sg::BlendingMode::Transparency;
      SeaPlane->width = SeaPlane->height = float(ConfigRecord.GridSize);
      SeaPlane->structureChanged();
      SeaPlane->visible = true;
      if (HalvorixRecord.SeaLevel) {
        m->material.diffuse.setW(HalvorixRecord.SeaAlpha / 10.0f);
        SeaPlane->setPosition(SeaPlane->position().x(), 0, SeaPlane->position().z());
      } else {
        m->material.diffuse.setW(0);
        SeaPlane->setPosition(SeaPlane->position().x(), -400, SeaPlane->position().z());
      }
    }
  }
  // Plotter detection.
  {
    uint8_t kind = 0;
    std::string text;
    const int capability = DetectInstalledPlotter(kind, text);
    HalvorixRecord.PlotterKind = kind;
    HalvorixRecord.PlotterText = text;
    HalvorixRecord.SharedMemoryVersion = int32_t(ReadAllUsersInt("SharedMemoryVersion", capability, false));
    CursorSprite->material().libMaterialName = kind == 2 ? "VRXCursor" : "QZMCursor";
    MapViewCursor->material().libMaterialName = "MVCursor";
  }
  // A refused graphics card shows nothing; otherwise the data start.
  if (HalvorixRecord.CloseRequest == "GRAPHICCARDPROBLEM") {
    pnlTools->hide();
    GLSceneViewer1->hide();
    pnlLeftToolbar->hide();
    Startup->SetSystemMenuEnabled(false);
  } else {
    Boot("Mainform Create run inital setup");
    Startup->InitialiseData();
  }
  // Scale, light and palette, and the views once the data are there.
  if (HalvorixRecord.CloseRequest != "CLOSENOW") {
    if (Startup->DataInitialised() && MarksLines) MarksLines->SetVerticalScale(TerrainRenderer1->scale().z());
    if (Startup->DataInitialised()) scene::SetTerrainVerticalScale(TerrainRenderer1->scale().z());
    QSize screen(1280, 1024);
    if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->size();
    FScalePercent = TStartupArea::ScalePercentFor(screen);
    HalvorixRecord.ScalePercent = FScalePercent;
    SetLightDirection(HalvorixRecord.LightAngle - 180);
    // The window starts with no rescale asked, whatever the start-up's waits let in.
    Ctx.Requests.Withdraw(TFrameRequest::Rescale);
    Palettes->SetDayPalette(int(ReadUserInt("DayPalette", 0, true)));
    Palettes->ApplyDayPalette(Palettes->DayPalette());
    // The labels the data's initialisation made after the profile's scheme.
    Palettes->ApplySceneColours();
    SetApplicationHintDisplayTime(10000);
    Startup->NoteRendererInCrashLog();
    if (Startup->DataInitialised()) ViewModes->InitialiseViews();
  }
  // The seabed palettes.
  Boot("Mainform Load RH Palettes");
  Palettes->CreateRHEditor();
  LoadRHPaletteList();
  // Notices met while the window was made wait for its show.
  Startup->Notices().CreationDone();
  Boot("Mainform Create end");
  setWindowTitle(QString::fromStdString(AppClass.Title));
  Startup->OpenEndpoint();
}

// ---- IChartWindow -------------------------------------------------------------------

void TView3Dfrm::SetLeftPanelHeight(int height) { pnlLeft->setFixedHeight(height); }
int TView3Dfrm::PlotFilter() const { return HalvorixRecord.SelectedGroup; }
bool TView3Dfrm::MetricDistance() const { return HalvorixRecord.BearingMeas != 0; }
void TView3Dfrm::Redraw3D() { GLSceneViewer1->update(); }

}  // namespace hx::chart
