#pragma once
// The chart window: the full-window 3D chart of the seabed around the boat,
// its tool bars, lamps, position fields and timers, and the frame loop that
// feeds the boat's soundings into the terrain.
//
// The palettes, the cameras and navigation, and the supervision are area
// classes of their own (chart/PalettesArea.h, CamerasArea.h,
// SupervisionArea.h) that the window makes and holds; what they share is the
// context of chart/ChartContext.h. The rest of the class is still split over
// several source files, one per area of the window (View3D.cpp creation and
// data, View3D_FrameLoop.cpp the frame loop, View3D_Marks.cpp,
// View3D_BoatNet.cpp, View3D_Input.cpp, View3D_Settings.cpp,
// View3D_Textures.cpp, ...). Each keeps its members in its own marked section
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
#include "chart/CaptureArea.h"
#include "chart/ChartContext.h"
#include "chart/MarksArea.h"
#include "chart/PalettesArea.h"
#include "chart/SupervisionArea.h"
#include "chart/TerrainDisplayArea.h"
#include "chart/ViewModesArea.h"
#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "mapedit/ChartWindow.h"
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
  QLabel* lblVersion = nullptr;
  QSpinBox* spnWireOut = nullptr;
  QTimer* tmrSaveWireLenght = nullptr;
  QTimer* tmrTasks = nullptr;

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
  float TerrainHeightAt(float x, float z);
  bool KeepCameraAboveTerrain();
  void PlaceDepthMarker(float depth);
  void PlaceBoatDisk();
  void ShowHeadings();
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

  // ======================================================================
  // View modes, capture and frame rate (chart/ViewModesArea.h,
  // chart/CaptureArea.h; made in View3D_ViewModesLinks.cpp and
  // View3D_CaptureLinks.cpp)
  // ======================================================================
  void MakeViewModesArea();
  void MakeCaptureArea();
  std::unique_ptr<TViewModesArea::TNeeds> FViewModesNeeds;  // before the area, which uses it
  std::unique_ptr<TViewModesArea> ViewModes;
  std::unique_ptr<TCaptureArea::TNeeds> FCaptureNeeds;
  std::unique_ptr<TCaptureArea> Capture;
  // IChartWindow: the camera dialog's inset.
  void PlacePinP(int size, int centreX, int centreY) override;
  void ShowPinP(bool on) override;
  void SetPinPViewerCamera(int insetNumber) override;
  int ViewerWidth() const override;
  int ViewerHeight() const override;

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
  // Settings, profiles and closing (View3D_Settings.cpp, View3D_Profiles.cpp,
  // View3D_Close.cpp)
  // ======================================================================
  // Reads the profile's settings (table-driven); with ProfileSwitch the start
  // position, net lengths, the tracking tick and the lake and tide keys stay.
  void LoadSettings(bool ProfileSwitch = false);
  // Net record, start position, depth unit and light, into the profile.
  void SaveSettings();
  // The values taken when the profile cannot be read at all.
  void UseFixedSettings();
  // The displays that follow the loaded settings (compass, depth unit, lake).
  void ApplyLoadedSettings();
  void SetLightDirection(int angle) override;
  void SetCamRes(int camRes);
  void SetCameraDepthDefaults();
  // Profiles.
  void BuildSettingsControls();
  void cbxSavedSettingsDropDown();
  void cbxSavedSettingsChange();
  void CreateNewProfile1Click();
  void mnuSavesettingsClick();
  void mnuDeletecurrentprofileClick();
  void btnSaveSettingClick() {}
  void LoadProfile();
  void SaveProfileSettings();
  // The setup dialog and the menu settings.
  void actHalvorixOptionsExecute();
  void mnuRoughSeasClick();
  void mnuDynamicDepthRenderingClick();
  void mnuDynamicRHClick();
  void mnuSystemInformationClick();
  void SystemInfoClosed() override { FSysInfo = nullptr; }
  // What the system information window reads: the camera mode in force, and
  // the ship record and database this window works on.
  int32_t CameraModeInForce() const override { return HalvorixRecord.CamRes; }
  TShipData* ShipDataLink() override { return FShipData.get(); }
  TQ7TDataModule* DataModule() override { return dataModule_; }
  int32_t BoatHeight() const override { return FBoatHeight; }
  void SetBoatHeight(int32_t metres) override { FBoatHeight = metres; }
  void UpdateRoughSeaLabel();
  void UpdateCheckBoxColours();
  // Show, close, destroy.
  void FormShow();
  void FormClose();
  void FormDestroy();
  void Exit1Click() { close(); }
  void RestoreWindowPlacement();
  // Once the window manager has framed the window (its frame is known only
  // then): the frame, title bar included, within the work area.
  void KeepFrameInWorkArea();
  void ClearPlotterNetPosition() override;
  // Session end (the session manager's commit request, SIGTERM, SIGHUP): the
  // window closes as by the user, but running tracks are saved unasked.
  void EndSession();
  // The chart window of this process, or null (for the signal handler).
  static TView3Dfrm* OpenWindow();
  // The placement file: an existing "App3Dforms.ini" in any case, else
  // "App3DForms.ini".
  static std::string PlacementFileName();
  // The model depth text's font on a window 800 pixels wide or less.
  std::unique_ptr<sg::BitmapFont> FSmallTextFont;
  QAction* actHalvorixOptions = nullptr;  // "Halvorix Setup..."
  QAction* mnuSystemInformation = nullptr;
  QAction* Exit1 = nullptr;
  QAction* mnuRoughSeas = nullptr;
  QAction* mnuDynamicDepthRendering = nullptr;
  QAction* mnuDynamicRH = nullptr;
  QAction* mnuSea = nullptr;        // lake mode off
  QAction* mnuSetupLake = nullptr;  // lake mode on
  QMenu* popSettings = nullptr;
  QAction* mnuSavesettings = nullptr;
  QAction* mnuDeletecurrentprofile = nullptr;
  QAction* CreateNewProfile1 = nullptr;
  // The window's status row under the view (other status texts may join it).
  QWidget* pnlStatusBar = nullptr;
  QLabel* txtLake = nullptr;  // "Rough Sea Mode: On/Off"
  // Runs the setup dialog modally; tests replace it. Returns the dialog's
  // result (QDialog::Accepted on OK).
  std::function<int(QDialog&)> RunSetupDialog;
  // Camera depth table: per camera (fishing, sky, from boat, under boat,
  // behind, net, at bottom) the resolution in force and the depth of view
  // for resolutions 1, 2 and 3.
  struct TCameraDepthRow {
    int Resolution = 2;
    std::array<float, 3> Depth{};
  };
  std::array<TCameraDepthRow, 7> FCameraDepths{};
  bool FProfileOpened = true;    // the last load could read the profile
  bool FProfileWritable = true;  // the last load's write probe succeeded
  bool FWindowShown = false;
  // The outer rectangle FormCreate chose, until the frame is known; empty
  // once a saved placement took over.
  QRect FCreatedFrame;
  QMargins FFittedMargins;
  QObject* FFrameWatch = nullptr;
  bool FCloseDone = false;
  bool FSessionEnding = false;
  bool FRunModeRestart = false;  // the setup dialog changed the run mode
  bool FMarkLock = false;
  bool FDisplayDepthDataTick = false, FDisplayWireDataTick = false;
  // The longest the close waits for the track recorder to finish (ms).
  int FTrackCloseWaitMs = 30000;
  bool FTrackCloseTimedOut = false;
  QWidget* FSysInfo = nullptr;
  // The plotter settings window, made once when the window is first shown.
  TQuillmarproFrm* QuillmarproFrm = nullptr;
  // "Goto Plotter" on the tool bar and the plotter's setup menu entry; both
  // follow the plotter kind when the window is shown.
  QToolButton* btnPlotter = nullptr;
  QAction* mnuPlotter = nullptr;
  // The seabed class editor's menu entry, usable only with seabed classes on.
  QAction* actRHEditor = nullptr;
  void BuildPlotterButton();
  void ApplyPlotterKind();
  // The tool bar images of the plotter button: 11 a plotter of the sibling
  // family, 18 one of the other family.
  static QImage PlotterButtonImage(int index);

  // ======================================================================
  // Terrain display: textures, detail, lake and sea, map resolution
  // (chart/TerrainDisplayArea.h; made in View3D_TerrainDisplayLinks.cpp)
  // ======================================================================
  std::unique_ptr<TTerrainDisplayArea::TNeeds> FTerrainDisplayNeeds;  // before the area, which uses it
  std::unique_ptr<TTerrainDisplayArea> TerrainDisplay;
  void MakeTerrainDisplayArea();
  bool GetForcedWrites() override { return TerrainDisplay->GetForcedWrites(); }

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
};

}  // namespace hx::chart
