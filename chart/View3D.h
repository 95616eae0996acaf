#pragma once
// The chart window: the full-window 3D chart of the seabed around the boat.
// The window is thin: one object per area of the window (chart/<Name>Area.h)
// owns that area's controls, state and handlers, and the window makes them,
// holds the controls and scene objects several share, and answers the
// dialogs through IChartWindow with one-line forwards. What the areas share
// is the context of chart/ChartContext.h; what each asks of the others is
// its own TNeeds, answered in View3D_<Name>Links.cpp.
#include <QImage>
#include <QRect>
#include <QVector3D>
#include <QWidget>

#include <array>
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
#include "chart/FrameLoopArea.h"
#include "chart/InputArea.h"
#include "chart/PalettesArea.h"
#include "chart/StartupArea.h"
#include "chart/PlotterArea.h"
#include "chart/SettingsArea.h"
#include "chart/ShowCloseArea.h"
#include "chart/SupervisionArea.h"
#include "chart/TerrainDisplayArea.h"
#include "chart/ToolsMenuArea.h"
#include "chart/TracksArea.h"
#include "chart/ViewModesArea.h"
#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "mapedit/ChartWindow.h"
#include "store/Grid.h"

class QAction;
class QCheckBox;
class QMenu;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimer;

namespace hx {
class TKVTBitmapHDS;
class TDepthPalette;
class TQ7TDataModule;
class IProgressWindow;
class TNetFrm;
namespace sg {
class SceneViewer;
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
class Sprite;
class BitmapFont;
}  // namespace sg
namespace scene {
class TGLTerrainRenderer;
class TMarksLines;
}  // namespace scene
}  // namespace hx

namespace hx::chart {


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
  // The area (chart/StartupArea.h; made and linked in View3D_StartupLinks.cpp)
  // runs the data initialisation, the endpoint and the user menu; FormCreate
  // is the creation sequence over the areas.
  std::unique_ptr<TStartupArea::TNeeds> FStartupNeeds;  // before the area, which uses it
  std::unique_ptr<TStartupArea> Startup;
  void MakeStartupArea();
  void FormCreate();
  // The height source and the marks manager, made and bound as the start-up asks.
  void MakeHeightSource();
  void MakeMarksManager();
  void BindHeightSource();
  void RefreshRHLegend() override;

  // Controls and scene objects (design names).
  sg::SceneViewer* GLSceneViewer1 = nullptr;
  sg::Cadencer* GLCadencer1 = nullptr;
  QWidget *pnlTools = nullptr, *pnlLeftToolbar = nullptr, *pnlLeft = nullptr;
  QCheckBox* chkFollow = nullptr;
  QLineEdit *Lat_1 = nullptr, *Lat_2 = nullptr;
  QComboBox* cbxN = nullptr;
  QLineEdit *Long_1 = nullptr, *Long_2 = nullptr;
  QComboBox* cbxE = nullptr;
  QLineEdit *edtNorthing = nullptr, *edtEasting = nullptr;
  QComboBox *cboZone = nullptr, *cboNS = nullptr, *cbxMapResolution = nullptr, *cbxSavedSettings = nullptr;
  QLabel* lblVersion = nullptr;
  QSpinBox* spnWireOut = nullptr;
  QTimer *tmrSaveWireLenght = nullptr, *tmrTasks = nullptr;

  std::unique_ptr<sg::Scene> Scene;
  std::unique_ptr<sg::MaterialLibrary> GLMaterialLibrary1;
  std::unique_ptr<sg::BitmapFont> GLWindowsBitmapFont2;
  scene::TGLTerrainRenderer*& TerrainRenderer1 = Ctx.Parts.TerrainRenderer1;
  sg::Dummy *&SkyCube = Ctx.Parts.SkyCube, *&BoatCube = Ctx.Parts.BoatCube, *&NetCube = Ctx.Parts.NetCube;
  sg::Dummy *&FishCameraCube = Ctx.Parts.FishCameraCube, *&DCFromBoat = Ctx.Parts.DCFromBoat;
  sg::Dummy *&DCUnderBoat = Ctx.Parts.DCUnderBoat, *&DummyCube2 = Ctx.Parts.DummyCube2, *&DCRoam = Ctx.Parts.DCRoam;
  sg::SceneObject*& BoatModel = Ctx.Parts.BoatModel;
  sg::Disk *&GLDisk1 = Ctx.Parts.GLDisk1, *&GLDisk2 = Ctx.Parts.GLDisk2;
  sg::ArrowLine*& GLHeadingVector = Ctx.Parts.GLHeadingVector;
  sg::Plane*& SeaPlane = Ctx.Parts.SeaPlane;
  sg::SkyDome*& SkyDome1 = Ctx.Parts.SkyDome1;
  sg::Camera *&SkyCamera = Ctx.Parts.SkyCamera, *&FishingCamera = Ctx.Parts.FishingCamera;
  sg::Camera *&FromBoatCamera = Ctx.Parts.FromBoatCamera, *&UnderBoatCamera = Ctx.Parts.UnderBoatCamera;
  sg::Camera *&AtBottomCamera = Ctx.Parts.AtBottomCamera, *&BehindCamera = Ctx.Parts.BehindCamera;
  sg::Camera *&NetCamera = Ctx.Parts.NetCamera, *&GLCameraRoam = Ctx.Parts.GLCameraRoam;
  sg::HUDText *&hudInfo = Ctx.Parts.hudInfo, *&txtDepth = Ctx.Parts.txtDepth;
  sg::Sprite*& MapViewCursor = Ctx.Parts.MapViewCursor;
  sg::Sprite*& CursorSprite = Ctx.Parts.CursorSprite;
  std::unique_ptr<scene::TMarksLines> MarksLines;

  // Window state shared by the areas of the window.
  // The ship record and depth palette are the start-up's (the context's).
  TShipData*& FShipData = Ctx.Ship;
  std::unique_ptr<TKVTBitmapHDS> FHeightSource;
  TDepthPalette*& FDepthPalette = Ctx.DepthPalette;
  // The shared live state (the context's), under the names the areas use.
  double &FCentreLat = Ctx.State.FCentreLat, &FCentreLon = Ctx.State.FCentreLon;
  double &FViewLatitude = Ctx.State.FViewLatitude, &FViewLongitude = Ctx.State.FViewLongitude;
  double &FPrevFixLatitude = Ctx.State.FPrevFixLatitude, &FPrevFixLongitude = Ctx.State.FPrevFixLongitude;
  float &FBoatHeading = Ctx.State.FBoatHeading, &FCourse = Ctx.State.FCourse;
  float& FTideHeight = Ctx.State.FTideHeight;
  bool& FNetInUse = Ctx.State.FNetInUse;
  bool& FMarksEnabled = Ctx.State.FMarksEnabled;
  bool& FReloading = Ctx.State.FReloading;
  bool& FMouseDragging = Ctx.State.FMouseDragging;
  bool& FOrbiting = Ctx.State.FOrbiting;
  std::array<float, 3>& FBoatScale = Ctx.State.FBoatScale;
  int32_t& FMapResolutionIndex = Ctx.State.FMapResolutionIndex;
  int& FScalePercent = Ctx.State.FScalePercent;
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
  // Frame loop and live data (chart/FrameLoopArea.h; made and linked in
  // View3D_FrameLoopLinks.cpp)
  // ======================================================================
  std::unique_ptr<TFrameLoopArea::TNeeds> FFrameLoopNeeds;  // before the area, which uses it
  std::unique_ptr<TFrameLoopArea> FrameLoop;
  void MakeFrameLoopArea();
  double DepthToSceneHeight(double value) const override { return Ctx.Heights->DepthToSceneHeight(value); }
  // The information panel's rows (the context's), under the window's name.
  std::map<std::string, TInfoRow>& FInfoRows = Ctx.Info.Rows;

  // ======================================================================
  // Cameras and navigation (chart/CamerasArea.h)
  // ======================================================================
  // The area (chart/CamerasArea.h), made by MakeCamerasArea
  // (View3D_CamerasLinks.cpp) once the tool row and position fields exist.
  std::unique_ptr<TCamerasArea::TNeeds> camerasNeeds_;  // outlives the area
  std::unique_ptr<TCamerasArea> Cameras;
  void MakeCamerasArea();
  void RestoreCameraPreset(int camera, int slot) override;
  // Information panel captions by row key (position rows follow the UTM choice).
  std::map<std::string, std::string>& FInfoCaptions = Ctx.Info.Captions;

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
  std::function<bool(int32_t& colour)>& ChooseColour = Ctx.Dialogs.ChooseColour;
  // Fills the position fields (degrees and UTM) for a go-to.
  void FillGoToFields(double latitude, double longitude);
  // The records dialog's go-to: the fields filled, then "Accept" pressed.
  void GoToPosition(double latitude, double longitude);
  void FocusPositionFields();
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
  std::string LastErrorText() const override { return Marks->LastError(); }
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
  // Plotter link and radar targets (chart/PlotterArea.h; made in
  // View3D_PlotterLinks.cpp)
  // ======================================================================
  std::unique_ptr<TPlotterArea::TNeeds> FPlotterNeeds;  // before the area, which uses it
  std::unique_ptr<TPlotterArea> Plotter;
  void MakePlotterArea();
  void LoadPlotterPlots(bool force) override { Plotter->LoadPlotterPlots(force); }
  void SetPlotterChanged() override { Plotter->SetPlotterChanged(); }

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

  // ---- Tools: the menu bar, depth units, outside programs, help, packages
  // (chart/ToolsMenuArea.h; made in View3D_ToolsMenuLinks.cpp)
  std::unique_ptr<TToolsMenuArea::TNeeds> FToolsMenuNeeds;  // before the area, which uses it
  std::unique_ptr<TToolsMenuArea> ToolsMenu;
  void MakeToolsMenuArea();
  // The net dialog, once "Apply net" has made it (null before; the
  // window does not own it). Its lengths follow the depth unit. It is the
  // boat and net's; the tools reach it through their needs.
  TNetFrm*& NetFrm = Ctx.NetDialog;

  // ======================================================================
  // Mouse, keys and tracks (chart/InputArea.h, chart/TracksArea.h; made in
  // View3D_InputLinks.cpp and View3D_TracksLinks.cpp)
  // ======================================================================
  std::unique_ptr<TInputArea::TNeeds> FInputNeeds;  // outlives the area
  std::unique_ptr<TInputArea> Input;
  void MakeInputArea();
  std::unique_ptr<TTracksArea::TNeeds> FTracksNeeds;  // outlives the area
  std::unique_ptr<TTracksArea> Tracks;
  void MakeTracksArea();
  void ApplyBoatTrackStyle() override { Tracks->ApplyBoatTrackStyle(); }
  void ApplyNetTrackStyle() override { Tracks->ApplyNetTrackStyle(); }
  // The marks panel's edit target (set as the panel shows a mark or a track).
  int& FMarksEditTarget = Ctx.State.FMarksEditTarget;  // 0 the selected mark, 1 the boat track, 2 the net track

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
  void SystemInfoClosed() override { Settings->SysInfoClosed(); }
  void ClearPlotterNetPosition() override { ShowClose->ClearPlotterNetPosition(); }
  // What the system information window reads: the camera mode in force, and
  // the ship record and database this window works on.
  int32_t CameraModeInForce() const override { return HalvorixRecord.CamRes; }
  TShipData* ShipDataLink() override { return FShipData; }
  TQ7TDataModule* DataModule() override { return dataModule_; }
  int32_t BoatHeight() const override { return FBoatHeight; }
  void SetBoatHeight(int32_t metres) override { FBoatHeight = metres; }
  // The shared state the show reads (the context's), under the old names.
  int& FInfoPanelSize = Ctx.State.FInfoPanelSize;
  bool& FMarkLock = Ctx.State.FMarkLock;
  // The seabed class editor's menu entry, usable only with seabed classes on
  // (the tools menus make it before the areas exist).
  QAction*& actRHEditor = Ctx.SeabedEditorEntry;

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

  TQ7TDataModule* dataModule_ = nullptr;
  IProgressWindow* progress_ = nullptr;
};

}  // namespace hx::chart
