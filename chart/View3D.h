#pragma once
// The chart window: the full-window 3D chart of the seabed around the boat,
// its tool bars, lamps, position fields and timers, and the frame loop that
// feeds the boat's soundings into the terrain.
//
// The palettes, the cameras and navigation, the supervision, the settings
// and profiles, and showing and closing are area classes of their own
// (chart/PalettesArea.h, CamerasArea.h, SupervisionArea.h, SettingsArea.h,
// ShowCloseArea.h) that the window makes and holds; what they share is the
// context of chart/ChartContext.h. The rest of the class is still split over
// several source files, one per area of the window (View3D.cpp creation and
// data, View3D_FrameLoop.cpp the frame loop, View3D_Marks.cpp,
// View3D_BoatNet.cpp, View3D_Input.cpp, View3D_Textures.cpp, ...). Each keeps its members in its own marked section
// below; add new members to the section of the area that owns them.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QVector3D>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chart/BoatNetArea.h"
#include "chart/CamerasArea.h"
#include "chart/ChartContext.h"
#include "chart/MarksArea.h"
#include "chart/PalettesArea.h"
#include "chart/SettingsArea.h"
#include "chart/ShowCloseArea.h"
#include "chart/SupervisionArea.h"
#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "mapedit/ChartWindow.h"
#include "platform/gui/AviWriter.h"
#include "store/Grid.h"

class QAction;
class QCheckBox;
class QDoubleSpinBox;
class QMenu;
class QPushButton;
class QComboBox;
class QDialog;
class QLabel;
class QCursor;
class QPoint;
class QLineEdit;
class QSpinBox;
class QTimer;
class QFrame;
class QPainter;
class QMenu;
class QMenuBar;
class QTableWidget;
class QToolButton;
class QSlider;

namespace hx {
class TAviWriter;
class TKVTBitmapHDS;
class TDepthPalette;
class TQ7TDataModule;
class TKVXLED;
class IProgressWindow;
class MessageWindow;
class TMapFrm;
class TfrmKelpak;
class TNetFrm;
class TdlgRHGrid;
class TdlgTBMarks;
class TdlgLinesMarks;
class TfrmNetInfo;
class TfrmMouseInfo;
class TdlgLakes;
class TdlgSealevel;
class TQuillmarproFrm;
namespace sg {
class TexCombineShader;
class LightSource;
class SceneViewer;
class MemoryViewer;
class Cadencer;
class Scene;
class SceneObject;
class Camera;
class Dummy;
class Disk;
class ArrowLine;
class Plane;
class MaterialLibrary;
class HUDText;
class HUDSprite;
class Sprite;
class BitmapFont;
class FreeForm;
class Lines;
class Frustum;
class Sphere;
struct Ray;
}  // namespace sg
namespace scene {
class TGLTerrainRenderer;
class TMarksLines;
class TTrackLines;
class TXsection;
class TGLKVXMenu;
}  // namespace scene
}  // namespace hx

namespace hx::chart {

class TDepthLegend;
class TRHTrackMask;

// One fix as the frame loop takes it from the ship record.
struct TLiveFix {
  bool NewFix = false;
  TFixData Data;
};

class TView3Dfrm : public QWidget, public IChartWindow {

 public:
  // The database module is the program's (not owned); a progress window may
  // be given for the height source's builds.
  explicit TView3Dfrm(TQ7TDataModule* dataModule, IProgressWindow* progress = nullptr, QWidget* parent = nullptr);
  ~TView3Dfrm() override;

  // What the areas of the window share (chart/ChartContext.h); declared
  // before the names below that alias its members.
  TChartContext Ctx;

  // ======================================================================
  // Creation and data initialisation
  // ======================================================================
  void FormCreate();
  void InitialiseData();
  void SetMarksEnabled(bool on);
  void FillMapResolutionList();
  void AddProfileName(const std::string& fileName);
  void NoteRendererInCrashLog();
  void RefreshRHLegend() override;
  // The window's endpoint for messages from other programs (class
  // "TView3Dfrm", caption the product title); opened by FormCreate.
  bool MessageEndpointOpen() const;
  int64_t HandleWindowMessage(uint32_t msg, int64_t wParam, int64_t lParam);
  // The window geometry FormCreate chose (screen size setting or work area).
  static QRect WindowRectFor(int screenSize, const QRect& workArea);
  // The client rectangle that puts a window with this frame inside the work
  // area: cut to the area's size, then moved onto it.
  static QRect FitFrameInto(const QRect& client, const QMargins& frame, const QRect& area);
  // Where the floating map's frame (outer size) first goes: the 3D view's
  // bottom right corner, within the work area.
  static QPoint FloatingMapPlace(const QRect& view, const QSize& outer, const QRect& area);
  // The form scale for a screen: the smaller of width/1024 and height/768
  // in percent, rounded, at most 100.
  static int ScalePercentFor(const QSize& screen);
  // "dl.txt" lines: caption before the first comma, command after it.
  static std::pair<std::string, std::string> SplitUserMenuLine(const std::string& line);

  // Controls and scene objects (design names).
  sg::SceneViewer* GLSceneViewer1 = nullptr;
  sg::Cadencer* GLCadencer1 = nullptr;
  QWidget* pnlTools = nullptr;
  QWidget* pnlLeftToolbar = nullptr;
  QWidget* pnlLeft = nullptr;
  QCheckBox* chkFollow = nullptr;
  QLineEdit* Lat_1 = nullptr;
  QLineEdit* Lat_2 = nullptr;
  QComboBox* cbxN = nullptr;
  QLineEdit* Long_1 = nullptr;
  QLineEdit* Long_2 = nullptr;
  QComboBox* cbxE = nullptr;
  QLineEdit* edtNorthing = nullptr;
  QLineEdit* edtEasting = nullptr;
  QComboBox* cboZone = nullptr;
  QComboBox* cboNS = nullptr;
  QComboBox* cbxMapResolution = nullptr;
  QComboBox* cbxSavedSettings = nullptr;
  QComboBox* cbxCrossSectionType = nullptr;
  QCheckBox* chkXAuto = nullptr;
  QCheckBox* chkCrossSectionType = nullptr;
  QLabel* lblVersion = nullptr;
  QSpinBox* spnWireOut = nullptr;
  QTimer* SpeedTimer = nullptr;
  QTimer* tmrSaveWireLenght = nullptr;
  QTimer* tmrTest = nullptr;
  QTimer* tmrRecord = nullptr;
  QTimer* tmrTasks = nullptr;
  QTimer* tmrPinP = nullptr;

  std::unique_ptr<sg::Scene> Scene;
  std::unique_ptr<sg::MaterialLibrary> GLMaterialLibrary1;
  std::unique_ptr<sg::BitmapFont> GLWindowsBitmapFont2;
  scene::TGLTerrainRenderer*& TerrainRenderer1 = Ctx.Parts.TerrainRenderer1;
  sg::Dummy*& SkyCube = Ctx.Parts.SkyCube;
  sg::Dummy*& BoatCube = Ctx.Parts.BoatCube;
  sg::Dummy*& NetCube = Ctx.Parts.NetCube;
  sg::Dummy*& FishCameraCube = Ctx.Parts.FishCameraCube;
  sg::Dummy*& DCFromBoat = Ctx.Parts.DCFromBoat;
  sg::Dummy*& DCUnderBoat = Ctx.Parts.DCUnderBoat;
  sg::Dummy*& DummyCube2 = Ctx.Parts.DummyCube2;
  sg::Dummy*& DCRoam = Ctx.Parts.DCRoam;
  sg::SceneObject*& BoatModel = Ctx.Parts.BoatModel;
  sg::Disk*& GLDisk1 = Ctx.Parts.GLDisk1;
  sg::Disk*& GLDisk2 = Ctx.Parts.GLDisk2;
  sg::ArrowLine*& GLHeadingVector = Ctx.Parts.GLHeadingVector;
  sg::Plane*& SeaPlane = Ctx.Parts.SeaPlane;
  sg::Camera*& SkyCamera = Ctx.Parts.SkyCamera;
  sg::Camera*& FishingCamera = Ctx.Parts.FishingCamera;
  sg::Camera*& FromBoatCamera = Ctx.Parts.FromBoatCamera;
  sg::Camera*& UnderBoatCamera = Ctx.Parts.UnderBoatCamera;
  sg::Camera*& AtBottomCamera = Ctx.Parts.AtBottomCamera;
  sg::Camera*& BehindCamera = Ctx.Parts.BehindCamera;
  sg::Camera*& NetCamera = Ctx.Parts.NetCamera;
  sg::Camera*& GLCameraRoam = Ctx.Parts.GLCameraRoam;
  // The off-screen viewer of the picture-in-picture view and its camera.
  std::unique_ptr<sg::MemoryViewer> GLMemoryViewer1;
  sg::Camera* FPinPCamera = nullptr;
  sg::HUDText*& hudInfo = Ctx.Parts.hudInfo;
  sg::HUDText*& txtDepth = Ctx.Parts.txtDepth;
  sg::Sprite* MapViewCursor = nullptr;
  sg::Sprite* CursorSprite = nullptr;
  std::unique_ptr<scene::TMarksLines> MarksLines;

  // Window state shared by the areas of the window.
  std::unique_ptr<TShipData> FShipData;
  std::unique_ptr<TKVTBitmapHDS> FHeightSource;
  std::unique_ptr<TDepthPalette> FDepthPalette;
  // The shared live state (the context's), under the names the areas use.
  double &FCentreLat = Ctx.State.FCentreLat, &FCentreLon = Ctx.State.FCentreLon;
  double &FViewLatitude = Ctx.State.FViewLatitude, &FViewLongitude = Ctx.State.FViewLongitude;
  double &FPrevFixLatitude = Ctx.State.FPrevFixLatitude, &FPrevFixLongitude = Ctx.State.FPrevFixLongitude;
  float &FBoatHeading = Ctx.State.FBoatHeading, &FCourse = Ctx.State.FCourse, &FSpeed = Ctx.State.FSpeed;
  float& FCameraHeading = Ctx.State.FCameraHeading;
  float& FNetTemperature = Ctx.State.FNetTemperature;
  float& FTideHeight = Ctx.State.FTideHeight;
  double& FFixTime = Ctx.State.FFixTime;
  bool& FLoggingSuspended = Ctx.State.FLoggingSuspended;
  bool& FNetInUse = Ctx.State.FNetInUse;
  bool& FMarksEnabled = Ctx.State.FMarksEnabled;
  bool& FCameraChanged = Ctx.State.FCameraChanged;
  bool& FViewChanged = Ctx.State.FViewChanged;
  bool &FHeightChanged = Ctx.State.FHeightChanged, &FContoursChanged = Ctx.State.FContoursChanged;
  bool& FRecentreOnBoat = Ctx.State.FRecentreOnBoat;
  bool& FReloading = Ctx.State.FReloading;
  bool& FMouseDragging = Ctx.State.FMouseDragging;
  bool &FOrbiting = Ctx.State.FOrbiting, &FViewSettled = Ctx.State.FViewSettled;
  bool& FRescaleRequest = Ctx.State.FRescaleRequest;
  std::array<float, 3>& FBoatScale = Ctx.State.FBoatScale;
  int32_t& FMapResolutionIndex = Ctx.State.FMapResolutionIndex;
  std::array<std::pair<std::string, std::string>, 2> FUserMenu;  // caption, command
  bool FUserMenuVisible[2] = {false, false};
  bool FMenuCreateLineVisible = true;
  bool FSystemMenuEnabled = true;
  int& FScalePercent = Ctx.State.FScalePercent;
  std::string FVersionText;
  // The picture-in-picture and sea settings read at creation.
  int PinPFrameRate = 4;
  // The drop-key slots F2 .. F8: colour and object kind.
  std::array<std::pair<int32_t, int32_t>, 7> FDropKeys{};

  // ---- IChartWindow ------------------------------------------------------
  const QImage* DepthMapImage() const override;
  const QImage* RHMapImage() const override;
  void RenderMapLayer(int layer, bool flag) override;
  void MapUpdate(int heading, double latitude, double longitude) override;
  void ClickMapButton() override;
  void SetLeftPanelHeight(int height) override;
  int PlotFilter() const override;
  bool MetricDistance() const override;
  bool NetInUse() const override { return FNetInUse; }
  void SetNetInUse(bool on) override { BoatNet->SetNetInUse(on); }
  void Redraw3D() override;
  int FormScalePercent() const override { return FScalePercent; }

  // ======================================================================
  // Frame loop and live data
  // ======================================================================
  void GLCadencer1Progress(double deltaTime, double newTime);
  // After every pass, ended early or not: the overlays are brought up to
  // date and the view is told whether every pass must draw (a movie, the
  // frame-rate figures, FForceEveryPass); otherwise it draws only when what
  // it shows changed (the viewer compares the scene's key).
  void FinishPass();
  // Draw every pass whatever changed (tests and benchmarks compare with it).
  bool FForceEveryPass = false;
  // The overlays last in the tree and the information panel's rows from the
  // row table, before a frame is judged or drawn.
  void PrepareOverlays();
  float TerrainHeightAt(float x, float z);
  bool KeepCameraAboveTerrain();
  void PlaceDepthMarker(float depth);
  void PlaceBoatDisk();
  void ShowHeadings();
  void ShowMapCursor();
  static float HeadingOfVector(float vx, float vy);
  static void SetHeadingDirection(sg::SceneObject& object, float heading);
  // Conversions between depths, scene heights and raster cells.
  double DepthToSceneHeight(double value) const;
  double SceneHeightToDepth(double height) const;
  double TerrainDepthAt(const QVector3D& scenePoint) const;
  int32_t CellSizeForLatitude(double latitude) const;
  // The camera the 3D view draws with.
  sg::Camera* CurrentCamera() const;

  // Whether a sounding is pushed into the height source (the gate of the
  // frame loop): moved far enough, good status, a depth, "Record Data".
  static bool SoundingGateOpen(bool inshore, int32_t cellSize, double squaredMove, int16_t status1, double depth,
                               bool recordData);
  // The height of a pushed depth point (raster units).
  static float PushedHeight(double depth, float tideHeight, int32_t heightScale, bool lakeMode,
                            int32_t lakeAltitude);

  // Frame-loop state.
  double FHalfSecondClock = 0;
  bool FHalfSecondTick = false;
  int32_t FNoFixTicks = 0;
  int32_t FBadFixCount = 0, FBadFixLimit = 4;
  float FLastPushX = 0, FLastPushY = 0;
  double FRegridDistance = 0;
  int32_t FPushCounter = 0;
  int32_t FMapRefreshCounter = 0;
  double FBoatMercX = 0, FBoatMercY = 0;
  float FLastDrawnHeading = -1, FLastDrawnCameraHeading = 0;
  bool FKeepSkyOnBoat = false;
  double FLastFixLatitude = 0, FLastFixLongitude = 0;  // this pass's fix
  bool FHaveFix = false;                                // a fix was read since the start
  // Pushes that met a busy height source; handed over once it is ready.
  std::vector<TDepthPoint> FHeldDepthPoints;
  std::vector<TRHPoint> FHeldRHPoints;
  void InsertRHPoint(const TRHPoint& p);
  // Counters for tests and benchmarks.
  int64_t FPushCount = 0, FRegridCount = 0, FPassCount = 0;
  // A reload asked for by a pass, run from the event loop (a pass never waits).
  bool FFollowPending = false;
  float FFollowX = 0, FFollowY = 0;
  // The information panel's rows by name: shown flag and text.
  struct TInfoRow {
    bool Shown = true;
    std::string Text;
  };
  std::map<std::string, TInfoRow> FInfoRows;
  void SetInfoRow(const std::string& row, const std::string& text);
  bool InfoRowShown(const std::string& row) const;

  // ======================================================================
  // Cameras and navigation (chart/CamerasArea.h), and the window's keys
  // (View3D_Input.cpp)
  // ======================================================================
  // The area (chart/CamerasArea.h), made by MakeCamerasArea
  // (View3D_CamerasLinks.cpp) once the tool row and position fields exist.
  std::unique_ptr<TCamerasArea::TNeeds> camerasNeeds_;  // outlives the area
  std::unique_ptr<TCamerasArea> Cameras;
  void MakeCamerasArea();
  void RestoreCameraPreset(int camera, int slot) override;
  // Keys of the window (key preview, installed by InstallKeyPreview).
  void InstallKeyPreview();
  void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void FormKeyUp(int key, Qt::KeyboardModifiers modifiers);
  void FormKeyPress(const QString& text);
  bool FDebugMenuVisible = false;
  bool FTrackKeyReleased = true;
  bool FShiftWhileDrawing = false;
  // Information panel captions by row key (position rows follow the UTM choice).
  std::map<std::string, std::string> FInfoCaptions;

  // ======================================================================
  // Supervision (chart/SupervisionArea.h; made in View3D_SupervisionLinks.cpp)
  // ======================================================================
  std::unique_ptr<TSupervisionArea::TNeeds> FSupervisionNeeds;  // before the area, which uses it
  std::unique_ptr<TSupervisionArea> Supervision;
  void MakeSupervisionArea();
  void ChangeForcedWrites(bool on) override { Supervision->ChangeForcedWrites(on); }

  // ======================================================================
  // Marks, lines and bearings (chart/MarksArea.h; made in View3D_MarksLinks.cpp)
  // ======================================================================
  std::unique_ptr<TMarksArea::TNeeds> FMarksNeeds;  // before the area, which uses it
  std::unique_ptr<TMarksArea> Marks;
  void MakeMarksArea();
  // The colour dialog the marks, tracks and radar targets share (the context's).
  std::function<bool(int32_t& colour)>& ChooseColour = Ctx.ChooseColour;
  // Fills the position fields (degrees and UTM) for a go-to.
  void FillGoToFields(double latitude, double longitude);
  // IChartWindow: what the marks panel and the records dialog ask.
  void GetMarkRecord(int32_t key, TMarkRecord& record) override { Marks->GetMarkRecord(key, record); }
  void ApplyMarkRecord(const TMarkRecord& record) override { Marks->ApplyMarkRecord(record); }
  void DeleteFromMarkTable(int32_t key) override { Marks->DeleteFromMarkTable(key); }
  bool HasSelectedObject() const override { return Marks->HasSelectedObject(); }
  TMarkRecord* SelectedMark() override { return Marks->SelectedMark(); }
  void SaveSelectedMark() override { Marks->SaveSelectedMark(); }
  void UpdateMarkDepth() override { Marks->UpdateMarkDepth(); }
  void StoreMovedMark() override { Marks->StoreMovedMark(); }
  void HighlightSelection() override { Marks->HighlightSelection(); }
  void RefreshMarks() override { Marks->RefreshMarks(); }
  void SetSelectedObjectHeight(float y) override { Marks->SetSelectedObjectHeight(y); }
  void ApplySelectedColours(const TSelectedColours& colours) override { Marks->ApplySelectedColours(colours); }
  int MarksEditMode() const override { return Marks->MarksEditMode(); }
  void SetMarksEditMode(int mode) override { Marks->SetMarksEditMode(mode); }
  void ClickMarkDelete() override { Marks->mnuMarkDeleteClick(); }
  void RestartSaveMarkTimer() override { Marks->RestartSaveMarkTimer(); }
  void StopSaveMarkTimer() override { Marks->StopSaveMarkTimer(); }
  std::vector<std::string> PlotListItems() const override { return Marks->PlotListItems(); }
  int PlotListIndex() const override { return Marks->PlotListIndex(); }
  void SetPlotListIndex(int index) override { Marks->SetPlotListIndex(index); }
  void SetPlotFilter(int filter) override { Marks->SetPlotFilter(filter); }
  std::string LastErrorText() const override { return Marks->FLastError; }
  void EndBearingMode() override { Marks->EndBearingMode(); }
  void LeaveNetCamera() override { Marks->LeaveNetCamera(); }

  // ======================================================================
  // Boat and net (chart/BoatNetArea.h; made in View3D_BoatNetLinks.cpp)
  // ======================================================================
  std::unique_ptr<TBoatNetArea::TNeeds> FBoatNetNeeds;  // before the area, which uses it
  std::unique_ptr<TBoatNetArea> BoatNet;
  void MakeBoatNetArea();
  // The net's settings, the boat's height and the net's clearance (the
  // context's), under the names the settings and keys use.
  TNetSettings& FNetSettings = Ctx.State.FNetSettings;
  int32_t& FBoatHeight = Ctx.State.FBoatHeight;
  float& FNetClearance = Ctx.State.FNetClearance;
  // IChartWindow: the net dialog's and the trawl window's calls.
  int NetOption() const override { return BoatNet->NetOption(); }
  void SetNetOption(int system) override { BoatNet->SetNetOption(system); }
  void SetNetSensor(int sensor) override { BoatNet->SetNetSensor(sensor); }
  void RequestNetModelReload() override { BoatNet->RequestNetModelReload(); }
  void RequestNetPlacement() override { BoatNet->RequestNetPlacement(); }
  int WireOutSpin() const override { return BoatNet->WireOutSpin(); }
  void SetWireOutSpin(int value, bool quietly = false) override { BoatNet->SetWireOutSpin(value, quietly); }
  bool WireOutSpinReadOnly() const override { return BoatNet->WireOutSpinReadOnly(); }
  void SetWireOutSpinReadOnly(bool readOnly) override { BoatNet->SetWireOutSpinReadOnly(readOnly); }
  bool UseNetSpread() const override { return BoatNet->UseNetSpread(); }
  void SetUseNetSpread(bool on) override { BoatNet->SetUseNetSpread(on); }
  bool UseNetOpening() const override { return BoatNet->UseNetOpening(); }
  void SetUseNetOpening(bool on) override { BoatNet->SetUseNetOpening(on); }
  void ApplyNetSettings() override { BoatNet->ApplyNetSettings(); }
  void PutNetCubeAtZero() override { BoatNet->PutNetCubeAtZero(); }
  void TrawlInfoClosed() override { BoatNet->TrawlInfoClosed(); }
  // The capture items of the "Display" menu (View3D_Capture.cpp; the net's
  // menus ask for them to be made).
  QAction* mnuScreenShot = nullptr;
  QAction* CameraRecord1 = nullptr;

  // ======================================================================
  // View modes, capture and frame rate (View3D_Capture.cpp)
  // ======================================================================
  // The window's picture: the 3D view with the window around it.
  QImage WindowImage();
  // Writes the window's picture as JPEG; false with the reason.
  bool SaveScreenshot(const std::string& path, std::string* error = nullptr);
  // "Take Screen Shot": asks for the file, then saves.
  void mnuScreenShotClick();
  // "Record AVI movie file" items: 5, 10, 15, 20 or 30 frames a second into
  // DataPath + "/HalvorixMov.avi".
  void N5FPS1Click(int fps);
  void StopRecording(bool tellUser);
  void tmrRecordTimer();
  // "Camera Record": starts at the last rate, or stops with its message.
  void CameraRecord1Click(bool checked);
  // The capture items on the window's menus (creation).
  void BuildCaptureMenus();
  std::string MoviePath() const;
  bool FRecording = false;
  std::unique_ptr<TAviWriter> FMovie;
  int FRecordFps = 10;  // the last rate chosen; "Camera Record" records at it
  float FAvgFps = 0;

  // ======================================================================
  // View modes: the 2D map docked or floating, the cross-section strip,
  // picture-in-picture, the compass, the information panel's drawing and the
  // frame-rate test (View3D_Views.cpp)
  // ======================================================================
  // Controls and scene objects of the view modes (made by the constructor).
  void BuildViewControls();
  // Ends the event filters on the window's parts (they call back into the
  // window): the first step of tearing the window down.
  void RemovePartFilters();
  // At the end of creation: the information panel from the profile, the
  // cross-section's sources and the render hooks.
  void InitialiseViews();
  // The map window, made once; docked fills pnlLeft, otherwise it floats.
  void SetMapViewMode(bool docked);
  void AlignLeftPanel();
  void btnSplitClick();
  void btnMapViewClick();
  bool MapViewVisible() const;
  bool SplitOn() const;
  // The cross-section: hidden -> shown -> shown with roughness/hardness -> hidden.
  void btnXSectionClick();
  void mnuXSectionClick() { btnXSectionClick(); }
  void CrossSectionTypeChange(QObject* sender);
  void chkXAutoClick();
  void TrackBar1Change();
  void Splitter1Moved();
  bool CrossSectionVisible() const;
  // The frame loop's feed of the cross-section (under the source's read lock).
  void FeedCrossSection();
  // Picture-in-picture.
  void tmrPinPTimer();
  void RefreshPinP();
  void PlacePinP(int size, int centreX, int centreY) override;
  void ShowPinP(bool on) override;
  void SetPinPViewerCamera(int insetNumber) override;
  int ViewerWidth() const override;
  int ViewerHeight() const override;
  // A double click in the 3D view inside the inset square swaps the two
  // cameras (after a mark pick the marks panel opens instead, by the mouse).
  void PinPDblClick(const QPoint& cursorInViewer);
  // Whether a point (viewer pixels) lies strictly inside the inset square.
  static bool InsidePinP(int size, float centreX, float centreY, const QPoint& p);
  // Render hooks.
  void GLSceneViewer1BeforeRender();
  void GLSceneViewer1AfterRender();
  void FormResize();
  // The compass's tilt and turn for a camera-to-target vector (degrees).
  static void CompassAngles(const QVector3D& cameraMinusTarget, float& pitch, float& roll);
  // The boat stays inside the sky camera's view while following.
  void KeepBoatInView();
  // "Size 1" .. "Size 3": the re-grid box.
  void RegridSizeClick(int size);
  // Frame rate.
  void FPSTest1Click();
  void SpeedTimerTimer();
  void tmrTestTimer();
  static float NextAverageFps(float average, float fps);
  // The information panel's rows from the frame loop's values.
  void SyncInfoPanel();
  void mnuInfoPanelClick();
  // The 2D map's steps of the frame loop.
  void MapShowHeadings();
  void MapSoundingPushed();
  void MapShowBoat(double latitude, double longitude);
  // The one refresh of the 2D map: its layout always, the contour switch
  // from the Contours button, and for a new raster its window, zoom and
  // boat. While a hold is on (TMapRefreshHold) the asks are gathered and run
  // once as the last hold ends, so a raster change refreshes the map once.
  enum TMapRefresh : unsigned { kMapLayout = 1, kMapContourFlag = 2, kMapNewRaster = 4 };
  void RefreshMapView(unsigned what);
  void HoldMapRefresh() { ++FMapRefreshHolds; }
  void ReleaseMapRefresh();
  int FMapRefreshHolds = 0;
  unsigned FMapRefreshPending = 0;
  QToolButton* btnSplit = nullptr;
  QToolButton* btnMapView = nullptr;
  QToolButton* btnXSection = nullptr;
  QAction* mnuXSection = nullptr;
  QAction* mnuKeepInView = nullptr;
  QAction* mnuInfoPanel = nullptr;
  std::array<QAction*, 3> mnuRegridSize{};
  QAction* FPSTest1 = nullptr;
  QFrame* Splitter1 = nullptr;  // the bar above the strip
  QWidget* pnlXSection = nullptr;
  QSlider* TrackBar1 = nullptr;
  scene::TXsection* Xsection1 = nullptr;
  TMapFrm* MapView = nullptr;  // made once; owned by the window
  QWidget* pnlLeftColumn = nullptr;  // holds pnlLeft at its top
  sg::HUDSprite* hudPinP = nullptr;
  sg::SceneObject* dcCompass = nullptr;
  scene::TGLKVXMenu* hudDisplayInfo = nullptr;
  std::unique_ptr<sg::BitmapFont> wbfText, wbfTitle;
  int FXSectionState = 0;  // 0 hidden, 1 shown, 2 shown with roughness/hardness
  bool FXSectionShownOnce = false;
  bool FFirstRenderDone = false;
  bool FBeforeFirstRenderDone = false;
  bool FPinPHooked = true;  // cleared for the run when the inset fails
  bool FPinPMovedBySplit = false;
  bool FKeepBoatInView = false;
  bool FAutoRangePending = false;
  bool FWireFrame = false;
  int64_t FPinPRefreshes = 0;
  // Drawing on change: the key of what the inset showed at its last draw
  // (0: draw afresh), the key at the last pass, and a draw asked for once
  // the scene rests with the inset behind it.
  uint64_t FPinPDrawnKey = 0, FPinPPassKey = 0;
  bool FPinPCatchUp = false;
  uint64_t PinPKey() const;
  // The frame-rate test's count: frames and time at the last reading.
  long long FFpsFrames = 0;
  double FFpsClock = 0;
  std::function<double()> FpsClock;  // seconds; tests set their own
  // The last picture-in-picture error (for the report of the render).
  std::string FPinPError;
  bool FLandTexturesLoaded = false;
  int FInfoPanelApplied = -1;  // the panel size last put on the panel
  // Each panel row's entries in the row table and the texts last put on it.
  struct TInfoPanelLink {
    const TInfoRow* Row = nullptr;
    const std::string* Caption = nullptr;
    std::string Value, Caption8;
    QString ValueText, CaptionText;
  };
  std::array<TInfoPanelLink, 27> FInfoPanelLinks;

  // ======================================================================
  // Plotter link and radar targets (View3D_Plotter.cpp)
  // ======================================================================
  void LoadPlotterPlots(bool force) override;
  void AddPlotterMark(uint8_t symbol, int number, int32_t colour, double longitude, double latitude);
  void AddPlotterLine(int number, const TPlotterLine& slot);
  void WritePlotterMarks(bool clearOnly);
  void WritePlotterLines(bool clearOnly);
  void btnPlotterClick();
  void mnuPlotterClick();
  void mnuDisplayOnPlotterClick();
  void mnuRemoveAllClick();
  void CursorMessageReceiver(int64_t wParam, int64_t lParam);
  void ReadTargets();
  void RefreshTargets();
  void CheckCursorLeftView();
  void ShowTarget(int32_t number, bool valid, float cpaTime, float cpa, float speed, float bearing, float heading,
                  float range);
  void mnuTrackingClick();
  void mnuClearallTargetsClick();
  void mnuChangeColourClick();
  void mnuTargetDataClick();
  void mnuClearTargetDataClick();
  sg::Dummy* MarksCube = nullptr;  // the plotter's marks
  sg::Dummy* LinesCube = nullptr;  // the plotter's lines
  sg::Dummy* dcTargets = nullptr;
  sg::HUDText* hudTarget = nullptr;
  bool FPlotterUsable = true;
  bool FPlotterChanged = false;
  // What was last built per plotter mark number 1..64 and line number 1..32.
  std::array<TPlotterMarkEntry, 65> FPlotterMarkCopies{};
  std::array<std::array<uint8_t, 26>, 33> FPlotterLineCopies{};
  int64_t FPlotterMarkBuilds = 0, FPlotterLineBuilds = 0;
  std::vector<QImage> FOndrixImages;  // the image-list plotter's symbols
  int64_t FLastCursorMessageMs = -1000;
  bool FCursorInView = false;
  float FCameraScaleFactor = 1;  // the cursor sprite's scale follows the camera's
  bool FGhostCursorAllowed = false;
  // The mouse over the 3D view; tests replace it.
  std::function<bool()> MouseOverView;
  // Runs the plotter settings dialog with its caption (modal by default;
  // tests replace it).
  std::function<void(const std::string& caption)> ShowPlotterSetup;
  void SetPlotterChanged() override { FPlotterChanged = true; }
  struct TTargetEntry {
    bool InUse = false;
    int32_t Number = 0;
    float Range = 0, Heading = 0, Bearing = 0, Speed = 0, CPA = 0, CPATime = 0;
  };
  std::array<TTargetEntry, 21> FTargets{};
  sg::SceneObject* FSelectedTarget = nullptr;
  sg::SceneObject* FShownTarget = nullptr;

  // ======================================================================
  // Palettes, legend, contours and shading (chart/PalettesArea.h)
  // ======================================================================
  // The area and what it asks of the window (View3D_PalettesLinks.cpp); the
  // needs outlive the area.
  std::unique_ptr<TPalettesArea::TNeeds> FPalettesNeeds;
  std::unique_ptr<TPalettesArea> Palettes;
  void MakePalettesArea();
  // IChartWindow: the dialogs' calls go to the area.
  void SelectDepthPalette(const std::string& name, bool add) override;
  void ApplyContourStyle(bool markDirty) override;
  void LoadRHPaletteList() override;
  void RefreshRHTexture() override;

  // ---- Tools: depth units, outside programs, help, packages (View3D_Tools.cpp)
  // The window's menu bar and a top menu by its caption (made when missing).
  QMenuBar* MainMenu1 = nullptr;
  QMenu* TopMenu(const QString& caption);
  void BuildToolsMenus();
  void SetDepthUnit(int unit);
  void DepthUnitCommand(int unit);
  void MetersClick() { DepthUnitCommand(0); }
  void Fathoms1Click() { DepthUnitCommand(1); }
  void Feet1Click() { DepthUnitCommand(2); }
  void ShowTideReadout();
  void mnuBackupClick();
  void mnuRestoreClick();
  void ValidateDatabase1Click();
  void mnuPelorinClick();
  void btnNavProgramClick();
  void mnuOnScreenKeyboardClick();
  void Help2Click();
  void About1Click();
  void mnuViewErrorLogClick();
  void mnuViewbootlogClick();
  void actRefreshExecute();
  void mnuKelpakCreateClick();
  void mnuKelpakManageClick();
  void ProcessDebug(int tag);
  void khjk1Click();
  void CCtest1Click();
  // The view's picture as the new package's preview, DataPath +
  // "/Kelpak/tmp.jpg" (200 x 150 on white); returns its file. Throws
  // EThumbnailError when it cannot be made.
  std::string SaveViewThumbnail();
  // Starts an outside program of the install folder with its switches (an
  // argument list, no shell); false when it is missing or did not start.
  bool StartOutsideProgram(const std::string& path, const std::vector<std::string>& args);
  // Opens a text file with the desktop's viewer (tests replace it).
  std::function<bool(const std::string&)> OpenWithViewer;
  // Moves the chart to a position (the position fields, the raster and the
  // boat), as going to a chosen map package does.
  void GoToPosition(double latitude, double longitude);
  // Runs the map-package window (modal by default; tests replace it).
  std::function<void(TfrmKelpak&)> PackageDialogRunner;
  void RunPackageDialog(TfrmKelpak& dialog);
  // The create page prepared (preview, rasters, palette, marks) and run;
  // false after the message when the preparation failed.
  bool PrepareAndRunCreateDialog(std::unique_ptr<TfrmKelpak>& dialog);
  // After the package window: the chart goes to the package it asked for
  // and takes its depth range, vertical scale and contour interval.
  void GoToChosenPackage(const TfrmKelpak& dialog);
  // The net dialog, once "Apply net" has made it (null before; the
  // window does not own it). Its lengths follow the depth unit.
  TNetFrm* NetFrm = nullptr;
  void NetDialogUnitsChanged();
  QAction *Meters = nullptr, *Fathoms1 = nullptr, *Feet1 = nullptr;
  QToolButton* btnNavProgram = nullptr;
  // The information panel's roughness/hardness description (debug menu).
  std::string FRHDescription;

  // ======================================================================
  // Mouse, keys and tracks (View3D_Input.cpp)
  // ======================================================================
  // Keyboard and test rotation of a pass; may set refresh and moved-by-keys.
  void ProcessKeys(double deltaTime, bool& refresh, bool& movedByKeys);
  // One pass of Z (in) or X (out) on a camera's scene scale and focal length.
  static void ZoomStep(bool zoomIn, float& sceneScale, float& focalLength);
  // The arrow keys' factor: Shift quickens, the sky camera slows tenfold.
  static float ArrowFactor(bool shift, bool skyCamera);
  // One pass of Page Up / Page Down on the sky camera. Up: nearer by a tenth
  // down to 3, and within 512 back to the depth of view of the camera
  // resolution. Down: beyond 512 the far depth of view when it sees further,
  // and further by a tenth up to 900.
  struct TSkyPageStep {
    float Distance, DepthOfView;
  };
  static TSkyPageStep SkyPageStep(bool up, bool down, float distance, float depthOfView, float farDepthOfView,
                                  float camResDepthOfView);
  float FSkyFarDepthOfView = 4000;  // how far the sky camera sees when far out
  // Roam mode: the held mouse buttons move the roam rig along the roam
  // camera's line of sight by the step s; the mouse looks around and is put
  // back at the screen's centre. Ends on the middle button or Escape.
  void ProcessRoam(double step, bool& refresh);
  // The roam rig's move for the held buttons in steps along the line of
  // sight (left 1, right -1, both 7; 0 without either).
  static float RoamSteps(Qt::MouseButtons buttons);
  Qt::MouseButtons FRoamButtons;  // held over the view while roaming
  float FRoamHeight = 5;          // the rig's height change over the roam moves
  // Where roam mode centres the mouse; tests replace it (the screen's centre).
  std::function<QPoint()> RoamCentre;
  // With the view's cursor hidden (roam), the mouse goes to the screen's centre.
  void CentreMouseCursor();

  // ---- the mouse over the 3D view (View3D_Mouse.cpp) ----
  // The status line, the mouse's menus, cursors and the viewer's mouse
  // events (creation; idempotent).
  void CreateMouseControls();
  void GLSceneViewer1MouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                               int x, int y);
  void GLSceneViewer1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
  void GLSceneViewer1MouseUp(int x, int y);
  void GLSceneViewer1DblClick();
  // The terrain point under a viewer pixel (origin top-left).
  bool PickTerrainPoint(int x, int y, QVector3D& point) const;
  // The pixel on the horizontal plane at the selection's height; the zero
  // vector without a selection.
  QVector3D ScreenToSelectedPlane(int x, int y) const;
  // The sky camera target's move that keeps the ground under the cursor
  // while the cursor goes from one pixel to the other (a pan step).
  QVector3D SkyPanStep(int fromX, int fromY, int toX, int toY) const;
  static bool RayAtLevel(const sg::Ray& ray, float level, QVector3D& point);
  std::string RHDescriptionAt(const QVector3D& point);
  void EndMarkDrag();
  void btnMouseClick() { FDepthPickMode = true; }
  void panMouseClick();
  void DriftAngle1Click();
  void pnlLeftToolbarMouseUp();
  // The read-out's range text: metric km above 1000 m, nautical nm from 200 m.
  static std::string CursorRangeText(bool metric, double metres);
  // A compass bearing folded into 0 <= b < 360.
  static double FoldBearing(double bearing);
  // "Cursor: Rng ... Brg ... Depth ..." for a range text, bearing and depth text.
  static std::string CursorReadoutText(const std::string& range, double bearing, const std::string& depth);
  // Mouse zoom by factor f: the sky camera only between distances 3 and 256;
  // the others grow the scene scale, or the focal length between 22 and 50.
  static bool SkyZoomAllowed(float f, float distance);
  static void MouseZoom(float f, float& sceneScale, float& focalLength);
  // The program's own cursors: -24 "CURSORLEFT", -25 "CURSORRIGHT".
  static QCursor ChartCursor(int number);
  QLabel* txtMouse = nullptr;
  QPushButton* btnMouse = nullptr;
  QAction* DriftAngle1 = nullptr;
  TfrmMouseInfo* frmMouseInfo = nullptr;  // "Cursor Information", owned by the window
  // Opens a menu at a screen point (tests replace it).
  std::function<void(QMenu& menu, const QPoint& at)> PopupMenu;
  // The open 2D map, or none.
  std::function<TMapFrm*()> MapWindow;
  int32_t FLastMouseX = 0, FLastMouseY = 0;
  bool FMarkPicked = false, FPanelShownByDblClick = false, FDragRefused = false;
  QVector3D FDragAnchor;
  bool FDriftRequest = false, FDepthPickMode = false;
  std::vector<std::string> FDepthPicks;
  // The marks panel's lock button is down: the selected mark may not be
  // dragged. Before the panel is made, the lock restored at show.
  bool MarksPanelLocked() const;
  // The marks panel's depth slider as a pick or the end of a drag sets it;
  // ApplyMarkDepthSlider hands it to the panel (its change event quiet).
  struct TDepthSlider {
    int Min = -100, Max = 0, Value = 0, Increment = 1;
  } FMarkDepthSlider;
  void ApplyMarkDepthSlider();
  // The drift line: from the boat towards a clicked point, kept at its angle
  // to the boat's heading as the boat turns ("Drift Angle").
  sg::Lines* DriftLine = nullptr;
  void SetDriftLine(const QVector3D& point);
  // Counters for tests: read-out assignments, beeps.
  int64_t FCursorTextAssignments = 0, FBeeps = 0;
  int FMenusOpened = 0;  // menus the presses opened
  void Beep();

 private:
  void DragMarkStep(const QVector3D& planePoint);
  void RejectMarkMove(const QVector3D& kept);
  void CursorReadout(int x, int y, const QVector3D& at, Qt::MouseButtons buttons);
  void OpenMarkMenu(const QPoint& at);
  sg::SceneObject* PickObject(int x, int y) const;

 public:

  // Live boat and net tracks. The window owns the recorder; it never frees
  // itself, and a recorder whose loop died is joined and replaced on the
  // next start.
  struct TrackRecorderDeleter {
    void operator()(scene::TTrackLines* t) const;
  };
  std::unique_ptr<scene::TTrackLines, TrackRecorderDeleter> FTrackLines;
  QAction* actTrackBoat = nullptr;  // "Track Boat" (F9)
  QAction* actTrackNet = nullptr;   // "Track Net" (F10)
  QFrame* shpBoatTracking = nullptr;
  QFrame* shpNetTracking = nullptr;
  sg::Lines* BoatTrackLine = nullptr;
  sg::Lines* NetTrackLine = nullptr;
  sg::Frustum* frtBoatStart = nullptr;
  sg::Frustum* frtNetStart = nullptr;
  // The current track colours (Windows colour values).
  int32_t FBoatTrackColour = 255, FNetTrackColour = 16711680;
  // The indicators' colours (red 255, green 65280).
  int32_t FBoatIndicatorColour = 255, FNetIndicatorColour = 255;
  // Copies of the finished tracks, taken before they are stored.
  TMarkRecord FBoatTrackRecord, FNetTrackRecord;
  // The recorder's poll period (tests shorten it).
  int FTrackCycleMs = 1500;
  void CreateTrackActions();
  void SetTracking(int code);
  void TrackLinesMessage(int code);
  void TrackRecorderFailed(const QString& text);
  void DrawBoatTrack();
  void DrawNetTrack();
  void actTrackBoatExecute();
  void actTrackNetExecute();
  void AskSaveBoatTrack();
  void AskSaveNetTrack();
  void UpdateTrackVisibility();
  void SetIndicator(QFrame* shape, int32_t& colour, int32_t value);
  void DrawTrack(bool boat);
  // The marks panel for a live track (0 boat, 1 net); the panel's colour and
  // text back onto the live track (its edit target 1 boat, 2 net).
  void ShowTrackDetails(int which);
  // The limit question of a track (0 boat, 1 net): true when it stopped the
  // track (saved or not), false when it keeps recording.
  bool AskTrackLimit(int which);
  // Runs the limit dialog with its text; returns its modal result (tests
  // replace it; the dialog answers "continue" itself after 120 s).
  std::function<int(const std::string& text)> RunTrackLimitDialog;
  // "Default Colours": the current track colour and its per-user setting.
  void mnuTrackBoatColourClick();
  void mnuTrackNetColourClick();
  void ChooseTrackColour(int32_t& colour, const char* key);
  void shpBoatTrackingMouseDown(QFrame* shape, const QPoint& at);
  QMenu* ppmTrackLines = nullptr;
  QAction* mnuTrackBoatColour = nullptr;
  QAction* mnuTrackNetColour = nullptr;
  void UpdateTrackColourSwatches();
  void ApplyBoatTrackStyle() override;
  void ApplyNetTrackStyle() override;
  int FMarksEditTarget = 0;  // 0 the selected mark, 1 the boat track, 2 the net track
  // The marks panel's swatch colour and text into FMarksPanel.
  void TakePanelStyle();

  // ======================================================================
  // Settings, profiles and closing (chart/SettingsArea.h, chart/ShowCloseArea.h;
  // made in View3D_SettingsLinks.cpp and View3D_ShowCloseLinks.cpp)
  // ======================================================================
  std::unique_ptr<TSettingsArea::TNeeds> FSettingsNeeds;  // before the area, which uses it
  std::unique_ptr<TSettingsArea> Settings;
  void MakeSettingsArea();
  std::unique_ptr<TShowCloseArea::TNeeds> FShowCloseNeeds;
  std::unique_ptr<TShowCloseArea> ShowClose;
  void MakeShowCloseArea();
  // IChartWindow: the dialogs' calls go to the areas, or read the window.
  void SetLightDirection(int angle) override { Settings->SetLightDirection(angle); }
  void SystemInfoClosed() override { Settings->FSysInfo = nullptr; }
  void ClearPlotterNetPosition() override { ShowClose->ClearPlotterNetPosition(); }
  // What the system information window reads: the camera mode in force, and
  // the ship record and database this window works on.
  int32_t CameraModeInForce() const override { return HalvorixRecord.CamRes; }
  TShipData* ShipDataLink() override { return FShipData.get(); }
  TQ7TDataModule* DataModule() override { return dataModule_; }
  int32_t BoatHeight() const override { return FBoatHeight; }
  void SetBoatHeight(int32_t metres) override { FBoatHeight = metres; }
  // The shared state the show reads (the context's), under the old names.
  int& FInfoPanelSize = Ctx.State.FInfoPanelSize;
  bool& FMarkLock = Ctx.State.FMarkLock;
  // The view modes': the floating map was given its first place.
  bool FMapPlaced = false;
  // The seabed class editor's menu entry, usable only with seabed classes on
  // (the tools menus make it before the areas exist).
  QAction* actRHEditor = nullptr;

  // ======================================================================
  // Terrain display: textures, detail, lake and sea (View3D_Textures.cpp)
  // ======================================================================
  void HeightChangedHandler();
  void ContoursChangedHandler();
  // The terrain's vertical scale ("Pal-VScale", or the exaggeration) onto
  // the terrain and the marks.
  void ApplyVerticalScale();
  double FVerticalScale = 1;
  void ApplyReliefTexture();
  void RefreshTerrainTexture();
  void RefreshDepthLayer();
  // The light follows angle (plus the stored light angle when asked).
  void ApplyLightDirection(int angle, bool addLightAngle = true);
  void ApplyShading(int item);
  // The sea surface flashes (full alpha, fading in the frame loop).
  bool FSeaFlashing = false;
  // Callbacks of the height source (loader thread): only set flags.
  void HeightChanged(void* sender);
  void BeforeChange(void* sender);
  void ContoursReady(void* sender);
  // The frame loop's work once those flags are set (UI thread).
  void ProcessHeightChange();
  void ProcessContourChange();
  // Menus, labels, light and combiner of the terrain display (creation).
  void BuildTerrainControls();
  void SetupTerrainMaterials(int textureUnits);
  void ApplyRHTexture();
  void BuildRHTrackMask();
  void SetTerrainWireFrame(bool on);
  double MetresToCells(double x) const;
  void UpdateRegridStep();
  bool GetForcedWrites() override;
  void TerrainRenderer1GetTerrainBounds(float& left, float& top, float& right, float& bottom);
  // A position picked in the 2D map (its event order: heading, longitude, latitude).
  void MapUpdate(void* map, int heading, double longitude, double latitude);
  // Map resolution.
  void cbxMapResolutionClick();
  void cbxMapResolutionChange();
  // Lake and sea, sea surface, light, small handlers.
  void mnuSeaClick();
  void mnuSetupLakeClick();
  void mnuDisplaySeaSurfaceClick();
  void mnuLightDirectionClick();
  void mnuDisplayDepthClick();
  void mnuShowErrorsClick();
  void mnuUpdateHistoryClick();
  void tmrTasksTimer();
  static float CompassHeading(const QVector3D& v);
  static float CompassTilt(const QVector3D& v);
  // The water level of a layer pass in raster units.
  static double LayerWaterLevel();
  // The object-linear planes that lay a raster-sized layer onto the terrain.
  static void LayerPlanes(int left, int bottom, int size, QVector4D& s, QVector4D& t);
  // The layers (24-bit, raster size) and the seabed track mask.
  QImage LandDepthLayer, RHLayer;
  std::unique_ptr<TRHTrackMask> FRHTrackMask;
  // Random(n) of the land bands; tests seed their own.
  std::function<int(int)> FLayerRandom;
  bool FDetailLoaded = false;
  bool FMapResolutionChange = false;
  bool FForceMapResolution = false;
  // The net while the widest resolution holds it out of use.
  bool FNetStateSaved = false, FSavedNetInUse = false;
  int FSavedNetTrackingKind = 0;
  // 0 off, 1 and 2 the tracking kinds of the net.
  int FNetTrackingKind = 0;
  bool FKeepMap = false;  // "Refresh Terrain" leaves the 2D map alone once
  int FWorkingSetTrims = 0;
  std::unique_ptr<sg::TexCombineShader> GLTexCombineShader1;
  sg::Dummy* LightVectorDummy = nullptr;
  sg::LightSource* GLLightSource1 = nullptr;
  // The mode and altitude text (the lake's name shares txtLake with the
  // rough-sea state).
  QLabel* txtAlt = nullptr;
  sg::HUDText* hudBoatDepth = nullptr;  // the model depth text, txtDepth
  QAction *mnuDisplaySeaSurface = nullptr, *mnuLightDirection = nullptr;
  QAction *mnuDisplayDepth = nullptr, *mnuShowErrors = nullptr, *mnuUpdateHistory = nullptr, *mnuWireFrame = nullptr;
  // Dialog runners; tests replace them. True when the dialog was confirmed.
  std::function<bool(TdlgLakes&)> RunLakesDialog;
  std::function<bool(TdlgSealevel&)> RunSealevelDialog;
  std::function<void(QDialog&)> RunModalDialog;
  // The rebuild at the position boxes after a resolution change or a lake
  // go-to; tests make it fail or watch what it reads.
  std::function<void()> RebuildAtPosition;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildControls();
  void BuildScene();
  void SetupMaterials(int textureUnits);
  bool ConnectDatabase();
  void LiveData(bool& refresh);
  bool AcceptFix(const TFixData& fix);
  void PushSounding(const TFixData& fix, double squaredMove, float x, float z);
  void ViewRefresh(bool movedByKeys);
  void FlushHeldPoints();
  void RunPendingFollow();
  void ShowPosition(double latitude, double longitude);

  TQ7TDataModule* dataModule_ = nullptr;
  IProgressWindow* progress_ = nullptr;
  std::unique_ptr<MessageWindow> endpoint_;
  bool dataInitialised_ = false;
  // The hourglass while the data initialises (ended before any message).
  void SetStartBusy(bool on);
  bool startBusy_ = false;
  // The loader thread's flags, read by the frame loop.
  std::atomic<bool> heightChangedFlag_{false};
  std::atomic<bool> contoursReadyFlag_{false};
};

// Gathers the 2D map's refreshes of one change into one.
class TMapRefreshHold {
 public:
  explicit TMapRefreshHold(TView3Dfrm& w) : w_(w) { w_.HoldMapRefresh(); }
  ~TMapRefreshHold() { w_.ReleaseMapRefresh(); }
  TMapRefreshHold(const TMapRefreshHold&) = delete;
  TMapRefreshHold& operator=(const TMapRefreshHold&) = delete;

 private:
  TView3Dfrm& w_;
};

}  // namespace hx::chart
