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
  setObjectName("View3Dfrm");
  setWindowTitle("Halvorix 3D");
  resize(1046, 784);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  MakePalettesArea();
  BuildControls();
  BuildScene();
  MakeCamerasArea();
  MakeBoatNetArea();
  InstallKeyPreview();
  BuildSettingsControls();
  MakeTerrainDisplayArea();
  MakeViewModesArea();
}

TView3Dfrm::~TView3Dfrm() {
  ViewModes->RemovePartFilters();
  FormDestroy();
  if (GLCadencer1) GLCadencer1->setEnabled(false);
  endpoint_.reset();
  MarksLines.reset();
  Ctx.MarksLines = nullptr;
  // The map (freed with the window's children) must not reach the height
  // source's contours once the source is gone.
  if (ViewModes->MapView) {
    ViewModes->MapView->ContourLines = nullptr;
    ViewModes->MapView->HeightSource = nullptr;
  }
  // The renderer holds tiles of the source: the scene goes first.
  if (GLSceneViewer1) GLSceneViewer1->scene = nullptr;
  Scene.reset();
  Ctx.Scene = nullptr;
  FHeightSource.reset();
  Ctx.HeightSource = nullptr;
}

void TView3Dfrm::closeEvent(QCloseEvent* e) {
  FormClose();
  if (GLCadencer1) GLCadencer1->setEnabled(false);
  // A movie being recorded is finished, so the file stays playable.
  if (Capture->FRecording) Capture->StopRecording(false);
  QWidget::closeEvent(e);
}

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
  tools->addWidget(lblVersion);
  outer->addWidget(pnlTools);
  BuildToolsMenus();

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
  GLCadencer1->minDeltaTime = 0.0166667;
  GLCadencer1->viewer = GLSceneViewer1;
  GLCadencer1->onProgress = [this](double dt, double t) {
    GLCadencer1Progress(dt, t);
    FinishPass();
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

sg::Camera* TView3Dfrm::CurrentCamera() const { return GLSceneViewer1 ? GLSceneViewer1->camera : nullptr; }

// ---- static helpers ---------------------------------------------------------------

QRect TView3Dfrm::WindowRectFor(int screenSize, const QRect& workArea) {
  if (screenSize == 2) return QRect(0, 0, 800, 600);
  if (screenSize == 3) return QRect(0, 0, 1024, 768);
  // The work area as it lies on the screen: a task bar on the left or top
  // moves it, and the window stays inside it.
  return QRect(workArea.left(), workArea.top(), workArea.width(), workArea.height() - 1);
}

QRect TView3Dfrm::FitFrameInto(const QRect& client, const QMargins& frame, const QRect& area) {
  QRect f = client.marginsAdded(frame);
  if (f.width() > area.width()) f.setWidth(area.width());
  if (f.height() > area.height()) f.setHeight(area.height());
  if (f.right() > area.right()) f.moveRight(area.right());
  if (f.bottom() > area.bottom()) f.moveBottom(area.bottom());
  if (f.left() < area.left()) f.moveLeft(area.left());
  if (f.top() < area.top()) f.moveTop(area.top());
  return f.marginsRemoved(frame);
}

int TView3Dfrm::ScalePercentFor(const QSize& screen) {
  const int byWidth = int(std::nearbyint(screen.width() / 1024.0 * 100));
  const int byHeight = int(std::nearbyint(screen.height() / 768.0 * 100));
  return std::min(100, std::min(byWidth, byHeight));
}

std::pair<std::string, std::string> TView3Dfrm::SplitUserMenuLine(const std::string& line) {
  const auto comma = line.find(',');
  if (comma == std::string::npos) return {line, {}};
  return {line.substr(0, comma), line.substr(comma + 1)};
}

// ---- creation -------------------------------------------------------------------

void TView3Dfrm::FormCreate() {
  CreateTrackActions();
  CreateMouseControls();
  // 1. Double buffering is Qt's own.
  // 2. The two user menu entries of "dl.txt" in the product's default data folder.
  {
    const std::string dl = AppClass.DefaultDataPath + "/dl.txt";
    std::ifstream in(ResolveCase(dl));
    int n = 0;
    std::string line;
    while (in && n < 2 && std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      FUserMenu[size_t(n)] = SplitUserMenuLine(line);
      FUserMenuVisible[n] = true;
      ++n;
    }
  }
  // 3. No "Create Line" menu entry.
  FMenuCreateLineVisible = false;
  // 4. The left tool bar's layout is the layout's.
  // 5. First values.
  FViewSettled = false;
  FOrbiting = false;
  cbxSavedSettings->setEditText(QString::fromStdString(HalvorixRecord.ProfileName));
  ViewModes->cbxCrossSectionType->setCurrentIndex(0);
  // 6. Mipmaps are built by our texture code on every card.
  // 7.
  Boot("Mainform Create begin");
  GLSceneViewer1->hide();
  FReloading = false;
  FTideHeight = 0;
  // 8. Drop keys F2 .. F8.
  FDropKeys = {{{255, 0}, {16711680, 0}, {32768, 0}, {255, 0}, {16711680, 0}, {32768, 0}, {32768, 0}}};
  // 9.
  pnlLeft->hide();
  Palettes->pnlRH->hide();
  FRegridDistance = 0;
  FHalfSecondClock = 0;
  FNoFixTicks = 0;
  FPushCounter = 0;
  ViewModes->FMapRefreshCounter = 0;
  hudInfo->colour.setW(0);
  hudInfo->text.clear();
  // 10.
  if (ConfigRecord.TesselatedQuality == 1) TerrainRenderer1->SetQualityStyle(scene::TTerrainHighResStyle::hrsTesselated);
  // 11. Window size.
  {
    QRect work(0, 0, 1280, 1024);
    if (QScreen* s = QGuiApplication::primaryScreen()) work = s->availableGeometry();
    // The rectangle is the window's outer one; until the window manager
    // has framed the window it stands for the client area.
    FCreatedFrame = WindowRectFor(ConfigRecord.ScreenSize, work);
    setGeometry(FCreatedFrame);
  }
  // 12.
  FViewLatitude = 0;
  FViewLongitude = 0;
  FBadFixCount = 0;
  FBadFixLimit = 4;
  CursorSprite->visible = false;
  Supervision->FBackupReminderArmed = true;
  Supervision->FAskServiceLevel = true;
  FBoatScale = {0.3f, 0.3f, 0.3f};
  // 13. Picture-in-picture settings.
  PinPFrameRate = int(ReadAllUsersInt("PinPFrameRate", 4, true));
  HalvorixRecord.PinPFrameRate = int16_t(PinPFrameRate);
  HalvorixRecord.PinPCounter = 0;
  HalvorixRecord.PinPCoverage = int16_t(ReadUserInt("PinPCoverage", ConfigRecord.GridSize, true));
  HalvorixRecord.PinPOnRight = ReadUserBool("PinPOnRight", false, true);
  HalvorixRecord.PinPSize = int16_t(ReadUserInt("PinPSize", 256, true));
  HalvorixRecord.PinPCam = int16_t(ReadUserInt("PinPCam", 5, true));
  HalvorixRecord.PinPDisplay = 0;
  // 14. Sea surface.
  HalvorixRecord.SeaAlpha = int16_t(ReadUserInt("SeaAlpha", 5, true));
  HalvorixRecord.SeaLevel = ReadUserBool("SeaLevel", false, true);
  HalvorixRecord.DisplayIntro = ReadAllUsersBool("DisplayIntro", true, true);
  // 15. The picture-in-picture viewer with the camera PinPCam names, its
  // picture the image of material "view2".
  {
    ViewModes->FPinPCamera = Cameras->CameraByPinPNumber(HalvorixRecord.PinPCam);
    const int cover = std::max<int>(16, HalvorixRecord.PinPCoverage);
    QImage view(cover, cover, QImage::Format_RGB888);
    view.fill(Qt::black);
    if (sg::LibMaterial* m = GLMaterialLibrary1->find("view2")) m->texture().setImage(view);
    ViewModes->GLMemoryViewer1 = std::make_unique<sg::MemoryViewer>(cover, cover);
  }
  // 16. Sea plane.
  {
    const std::string sea = ResolveCase(ConfigRecord.InstallPath + "/textures/sea1.jpg");
    sg::LibMaterial* m = GLMaterialLibrary1->find("seatex");
    if (FileExistsCI(sea) && m && m->texture().loadFromFile(QString::fromStdString(sea))) {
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
  // 17. Plotter detection.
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
  // 18.
  if (HalvorixRecord.CloseRequest == "GRAPHICCARDPROBLEM") {
    pnlTools->hide();
    GLSceneViewer1->hide();
    pnlLeftToolbar->hide();
    FSystemMenuEnabled = false;
  } else {
    Boot("Mainform Create run inital setup");
    InitialiseData();
  }
  // 19.
  if (HalvorixRecord.CloseRequest != "CLOSENOW") {
    if (dataInitialised_ && MarksLines) MarksLines->SetVerticalScale(TerrainRenderer1->scale().z());
    if (dataInitialised_) scene::SetTerrainVerticalScale(TerrainRenderer1->scale().z());
    QSize screen(1280, 1024);
    if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->size();
    FScalePercent = ScalePercentFor(screen);
    HalvorixRecord.ScalePercent = FScalePercent;
    SetLightDirection(HalvorixRecord.LightAngle - 180);
    FRescaleRequest = false;
    Palettes->FDayPalette = int(ReadUserInt("DayPalette", 0, true));
    Palettes->ApplyDayPalette(Palettes->FDayPalette);
    SetApplicationHintDisplayTime(10000);
    NoteRendererInCrashLog();
    if (dataInitialised_) ViewModes->InitialiseViews();
  }
  // 20.
  Boot("Mainform Load RH Palettes");
  Palettes->CreateRHEditor();
  LoadRHPaletteList();
  // 21.
  Boot("Mainform Create end");
  setWindowTitle(QString::fromStdString(AppClass.Title));
  // The endpoint other programs reach the chart window by.
  endpoint_ = std::make_unique<MessageWindow>(
      "TView3Dfrm", AppClass.Title,
      [this](uint32_t msg, int64_t w, int64_t l) { return HandleWindowMessage(msg, w, l); });
  std::string error;
  if (!endpoint_->Open(&error)) Boot("Chart window endpoint not opened: " + error);
}

bool TView3Dfrm::MessageEndpointOpen() const { return endpoint_ && endpoint_->IsOpen(); }

int64_t TView3Dfrm::HandleWindowMessage(uint32_t msg, int64_t wParam, int64_t lParam) {
  switch (msg) {
    case 12346:  // the plotter's cursor
      CursorMessageReceiver(wParam, lParam);
      return 1;
    case 1104:  // the model editor changed the boat
      BoatNet->BoatChangedMessage();
      Cameras->SaveAllCameraPresets();
      return 1;
    default:
      return 0;
  }
}

bool TView3Dfrm::ConnectDatabase() {
  // 6. Embedded engine or "host:path"; the prefix setting is kept for the
  // configuration it describes.
  Boot("Before db connect");
  const bool tcp = ReadAllUsersBool("UseTCP", true, true);
  (void)tcp;  // the database path decides the mode
  const std::string db = ConfigRecord.DefaultDB;
  // 7.
  if (!FileExistsCI(db)) {
    SetStartBusy(false);
    if (AskYesNo("No database found. Would you like to start the system with a new empty database?",
                 PromptIcon::Information)) {
      std::error_code ec;
      const std::string templ =
          ResolveCase((std::filesystem::path(db).parent_path() / store::kTemplateFileName).string());
      // Copied whole: a copy cut short would be taken for a database later.
      if (FileExistsCI(templ) && !std::filesystem::exists(db, ec)) CopyFileWhole(templ, db);
    }
    SetStartBusy(true);
  }
  // 8.
  ClearReadOnlyAttribute(db);
  bool ok = false;
  if (dataModule_) {
    dataModule_->SetDatabaseName(ResolveCase(db));
    ok = FileExistsCI(db) && dataModule_->Connect();
  }
  Boot("After db connect");
  if (!ok) {
    SetStartBusy(false);
    if (progress_) progress_->Post(kProgressBarMessage, 0, 0);
    const std::string why = dataModule_ ? dataModule_->LastError : std::string("no database module");
    ShowError("Couldnt establish connection to database. Please check the service Firebird is running. Error = " +
              (why.empty() ? std::string("the database file does not exist") : why));
    HalvorixRecord.CloseRequest = "CLOSENOW";
    QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
    close();
    return false;
  }
  return true;
}

void TView3Dfrm::SetStartBusy(bool on) {
  if (on == startBusy_) return;
  startBusy_ = on;
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void TView3Dfrm::InitialiseData() {
  // 1.
  SetStartBusy(true);
  FLastDrawnHeading = -1;
  FLastPushX = FLastPushY = 0;
  // 2. Camera resolution.
  const int camRes = ConfigRecord.TerrainQualityDistance == 0 ? int(ReadAllUsersInt("CameraMode", 2, true))
                                                              : ConfigRecord.TerrainQualityDistance;
  SetCamRes(camRes);
  // 3. Run mode.
  const bool inshore = HalvorixRecord.InshoreMode != 0;
  HalvorixRecord.DualMode = inshore ? 1 : 0;
  HalvorixRecord.TableLetter = inshore ? "I" : "Y";
  HalvorixRecord.ModeLetter = inshore ? "I" : "K";
  HalvorixRecord.HeightScale = inshore ? 10 : 1;
  if (inshore) {
    int i = 0;
    for (const char* v : {"0.25", "0.5", "1", "2", "5"}) Palettes->cbxContourInterval->insertItem(i++, v);
  }
  if (dataModule_) {
    dataModule_->SetModeLetter(HalvorixRecord.ModeLetter);
    dataModule_->SetTableLetter(HalvorixRecord.TableLetter);
  }
  // 4.
  pnlTools->show();
  pnlLeftToolbar->show();
  // 5. Boat model.
  BoatNet->LoadBoatModel();
  // 6 - 8. Database.
  if (!ConnectDatabase()) {
    SetStartBusy(false);
    return;
  }
  // 9.
  Boot("Check db version");
  dataModule_->CheckVersion();
  // 10.
  FHeightSource = std::make_unique<TKVTBitmapHDS>(ConfigRecord.GridSize);
  Ctx.HeightSource = FHeightSource.get();
  if (!dataModule_->Connected()) dataModule_->Connect();
  if (!PeanoDataBase) PeanoDataBase = std::make_unique<TPeanoDataBase>(inshore ? 15 : 9);
  // 11. Materials by the card's texture units.
  SetupMaterials(HalvorixRecord.TextureUnits);
  // 12.
  Palettes->cbxShading->setCurrentIndex(4);
  TerrainDisplay->ApplyShading(4);
  FHeightSource->MaxPoolSize = 8388608;
  // 13. Marks manager.
  scene::TSceneViewerLink link;
  link.Camera = SkyCamera;
  link.Size = [this] { return GLSceneViewer1->size(); };
  MarksLines = std::make_unique<scene::TMarksLines>(link, GLWindowsBitmapFont2.get(), GLMaterialLibrary1.get(),
                                                    Scene.get());
  Ctx.MarksLines = MarksLines.get();
  MarksLines->SetTerrainRenderer(TerrainRenderer1);
  MarksLines->SetHeightSource(FHeightSource.get());
  MarksLines->SetDataModule(dataModule_);
  // 14.
  FHeightSource->Etopo2Path = ConfigRecord.DataPath + "/etopo2.dos";
  FHeightSource->Etopo1Path = ConfigRecord.DataPath + "/etopo1.bi2";
  // 15. The profile.
  LoadSettings();
  // 16.
  spnWireOut->setMaximum(int(std::nearbyint(MetresToDepthUnit(3000))));
  // 17.
  SetMarksEnabled(true);
  FillMapResolutionList();
  FMapResolutionIndex = std::clamp(HalvorixRecord.MapResolution, 0, 5);
  cbxMapResolution->setCurrentIndex(FMapResolutionIndex);
  FHeightSource->CellSize = CellSizeForLatitude(FCentreLat);
  HalvorixRecord.HeightSourceResolution = FHeightSource->CellSize;
  HalvorixRecord.MaxResolution = FMapResolutionIndex == 5;
  // 18.
  if (PeanoDataBase) PeanoDataBase->SetBits(inshore ? 15 : 9);
  // 19. Database, palette.
  FHeightSource->DataModule = dataModule_;
  FDepthPalette = std::make_unique<TDepthPalette>();
  Ctx.DepthPalette = FDepthPalette.get();
  FDepthPalette->Smooth = true;
  FDepthPalette->GreyFill = HalvorixRecord.TextureUnits < 4;
  FDepthPalette->NegativeDepths = true;
  Palettes->LoadPaletteList();
  Palettes->LoadPaletteSettings();
  TerrainDisplay->ApplyVerticalScale();
  // 20. Ship record.
  Boot("Create shared memory");
  FShipData = std::make_unique<TShipData>();
  Ctx.Ship = FShipData.get();
  if (ConfigRecord.ConfigDialogFlag) {
    FShipData->ResetDataBlock();
    WaitUntil([t = std::chrono::steady_clock::now()] {
      return std::chrono::steady_clock::now() - t > std::chrono::milliseconds(2000);
    });
  }
  // 21. Plotter blocks.
  if (HalvorixRecord.SharePlotter) {
    if (!FShipData->ConnectPlotterData()) FShipData->CreatePlotterData();
    if (!FShipData->ConnectPlotterLines() && FShipData->CreatePlotterLines()) FShipData->ClearPlotterLines();
    if (!FShipData->ConnectPlotterMarks() && FShipData->CreatePlotterMarks()) FShipData->ClearPlotterMarks();
  }
  // 22.
  FShipData->SetHeightScale(HalvorixRecord.HeightScale);
  // 23. First position.
  float cx = 0, cy = 0;
  {
    double lat = 0, lon = 0;
    uint16_t status = 0;
    const bool fix = FShipData->ReadPosition(lat, lon, status) && lat != 0 && lon != 0 && std::fabs(lat) <= 90 &&
                     std::fabs(lon) <= 180;
    if (fix) {
      FCentreLat = lat;
      FCentreLon = lon;
    }
    FHeightSource->CellSize = CellSizeForLatitude(FCentreLat);
    HalvorixRecord.HeightSourceResolution = FHeightSource->CellSize;
    FHeightSource->SetRasterOrigin(FCentreLat, FCentreLon);
    FHeightSource->LatLongToCell(FCentreLat, FCentreLon, cx, cy);
    {
      const QSignalBlocker quiet(chkFollow);
      chkFollow->setChecked(fix);
    }
    if (fix) Supervision->ShowInitialDataStatus(int16_t(status));
  }
  // 24.
  Cameras->SetPositionFieldsReadOnly(chkFollow->isChecked());
  // 25. The height source's events only set flags.
  FHeightSource->OnHeightChanged = [this](void* s) { TerrainDisplay->HeightChanged(s); };
  FHeightSource->OnBeforeChange = [this](void* s) { TerrainDisplay->BeforeChange(s); };
  FHeightSource->OnContoursReady = [this](void* s) { TerrainDisplay->ContoursReady(s); };
  if (FHeightSource->Contours.Interval == 0) FHeightSource->Contours.Interval = 100.0;
  FHeightSource->ProgressWindow = progress_;
  // 26. Terrain and the first raster.
  TerrainRenderer1->SetHeightDataSource(FHeightSource.get());
  TerrainRenderer1->SourceReady = [this] { return FHeightSource && FHeightSource->LoaderState == 2; };
  TerrainRenderer1->OnGetTerrainBounds = [this](float& l, float& t, float& r, float& b) {
    TerrainDisplay->TerrainRenderer1GetTerrainBounds(l, t, r, b);
  };
  FHeightSource->BusyWhileLoading = true;
  FHeightSource->LoadRasterAt(cx, cy);
  FHeightSource->BusyWhileLoading = false;
  WaitUntil([this] { return FHeightSource->LoaderState == 2; });
  // 27. Boat and sky at the cell.
  BoatCube->setPosition(-cx * TerrainRenderer1->scale().x(), 0, cy * TerrainRenderer1->scale().y());
  SkyCube->setPosition(BoatCube->position());
  FNetClearance = 0;
  // 28.
  TerrainRenderer1->SetTilesPerTexture(float(ConfigRecord.GridSize) / float(TerrainRenderer1->TileSize()));
  // 29. The palette strip on the terrain.
  TerrainDisplay->ApplyReliefTexture();
  Palettes->PaletteBeforeFirstFrame();
  // 30.
  FCameraChanged = true;
  BoatNet->BuildNetModel();
  // 31.
  Marks->LoadMarkGroups();
  HalvorixRecord.SelectedGroup = -2;
  // 32. The frame loop starts.
  SetStartBusy(false);
  dataInitialised_ = true;
  GLCadencer1->setEnabled(true);
  // 33. Camera presets.
  Cameras->SaveAllCameraPresets();
  // 34.
  FVersionText = inshore ? "Zeveriv Avu" : "Zazezir Uze";
  lblVersion->setText(QString::fromStdString(FVersionText));
  GLSceneViewer1->setEnabled(true);
}

void TView3Dfrm::SetupMaterials(int textureUnits) { TerrainDisplay->SetupTerrainMaterials(textureUnits); }

void TView3Dfrm::SetMarksEnabled(bool on) {
  FMarksEnabled = on;
  if (!on) Marks->SetSelectedObject(nullptr);
}

void TView3Dfrm::FillMapResolutionList() {
  cbxMapResolution->clear();
  for (int i = 0; i <= 5; ++i) {
    std::string t;
    GetRangeText(i, HalvorixRecord.InshoreMode != 0, t);
    cbxMapResolution->addItem(QString::fromStdString(t));
  }
  cbxMapResolution->setCurrentIndex(1);
}

void TView3Dfrm::AddProfileName(const std::string& fileName) {
  cbxSavedSettings->addItem(QString::fromStdString(std::filesystem::path(fileName).stem().string()));
}

void TView3Dfrm::NoteRendererInCrashLog() {
  // The crash log beside the program; its first line names the card.
  try {
    const std::string log = ConfigRecord.ProgramPath + "/halvorix.elf";
    if (!FileExistsCI(log)) return;
    std::ifstream in(ResolveCase(log), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string first = all.substr(0, all.find('\n'));
    if (first.find("GRAPHIC CARD") != std::string::npos) return;
    WriteFileWhole(ResolveCase(log), "GRAPHIC CARD " + HalvorixRecord.GraphicsRenderer + "\r\n" + all);
  } catch (...) {
  }
}


// ---- IChartWindow -------------------------------------------------------------------

void TView3Dfrm::SetLeftPanelHeight(int height) { pnlLeft->setFixedHeight(height); }
int TView3Dfrm::PlotFilter() const { return HalvorixRecord.SelectedGroup; }
bool TView3Dfrm::MetricDistance() const { return HalvorixRecord.BearingMeas != 0; }
void TView3Dfrm::Redraw3D() { GLSceneViewer1->update(); }

}  // namespace hx::chart
