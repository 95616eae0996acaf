#pragma once
// The chart window's view modes: the 2D map docked beside the 3D view or
// floating in its own window, the split view, the cross-section strip under
// the view, the picture-in-picture inset, the compass rose, the information
// panel drawn in the view, the render hooks, the re-grid sizes and the
// frame-rate test.
//
// It owns the view buttons, the strip and its choices, the map window, the
// overlays, their timers and state; the window's panels are handed to it at
// construction. What it asks of the rest of the window goes through TNeeds.
#include <QPointer>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "chart/ChartContext.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QMenu;
class QObject;
class QPoint;
class QSlider;
class QTimer;
class QToolButton;
class QVector3D;
class QWidget;

namespace hx {
class TMapFrm;
namespace sg {
class HUDSprite;
class BitmapFont;
class MemoryViewer;
class Sprite;
}  // namespace sg
namespace scene {
class TXsection;
class TGLKVXMenu;
}  // namespace scene
}  // namespace hx

namespace hx::chart {

// The window's panels the view modes lay out: the left tool bar (the view
// buttons and the strip's choices go on it, below `below`) and the left
// panel the docked map fills, both in the window's row that holds the
// context's viewer.
struct TViewPanels {
  QWidget* LeftToolbar = nullptr;
  QWidget* Left = nullptr;
  int StripChoicesTop = 0;  // where the strip's choices are made first
  QRect Below;              // the tool bar's last control ("Apply Changes")
};

class TViewModesArea : public TChartMap {
 public:
  // What the view modes ask of the rest of the window.
  class TNeeds {
   public:
    virtual ~TNeeds() = default;
    // The palettes: contour lines on, the night scheme, the depth view (not
    // the seabed classes), the seabed class colours of the class editor (0
    // without one), and their work before the first frame (the automatic
    // range when one is pending, otherwise the named palette if needed).
    virtual bool ContoursShown() { return false; }
    virtual bool DepthView() { return true; }
    virtual int32_t SeabedClassColour(int32_t) { return 0; }
    virtual int32_t SeabedColourAt(int32_t /*roughness*/, int32_t /*hardness*/) { return 0; }
    virtual void PaletteBeforeFirstRender(bool /*autoRange*/) {}
    // The terrain display: its texture redrawn, its seabed class texture
    // rebuilt, the land layer put on the terrain again, and the depth under
    // a scene point.
    virtual void RefreshTerrainTexture() {}
    virtual void RefreshSeabedClassTexture() = 0;
    virtual void ShowLandLayerOnTerrain() {}
    // A position picked on the map (or the map closed: 0, 0).
    virtual void ShowMapPosition(int /*heading*/, double /*latitude*/, double /*longitude*/) {}
    // The cameras: the inset's camera by its number, the reset, the scale
    // the cursor sprites take, and the latitude field taking the focus
    // (unless the roam camera is in use).
    virtual sg::Camera* CameraByPinPNumber(int) { return nullptr; }
    virtual void ResetCamera() {}
    virtual float CameraScaleFactor() { return 1; }
    virtual void FocusPositionFields() {}
    // The mouse picked a mark with the press of this double click.
    virtual bool MarkPicked() { return false; }
    // "Record Data" is ticked (the first frame's title says otherwise).
    virtual bool RecordingData() { return true; }
    // The sea-level intro after the first frame.
    virtual void StartIntro() {}
  };

  // Builds the view buttons, the strip and its choices, the menus, timers
  // and overlays, moves the viewer into a column over the strip, and hooks
  // the viewer's render and events.
  TViewModesArea(TChartContext& ctx, TNeeds& needs, const TViewPanels& panels);
  ~TViewModesArea();
  TViewModesArea(const TViewModesArea&) = delete;
  TViewModesArea& operator=(const TViewModesArea&) = delete;

  // Ends the event filters on the window's parts: the first step of tearing
  // the window down.
  void RemovePartFilters();
  // At the end of creation: the information panel from the profile, the
  // cross-section's sources.
  void InitialiseViews();
  // The map window, made once; docked fills the left panel, otherwise it floats.
  void SetMapViewMode(bool docked);
  void AlignLeftPanel();
  void btnSplitClick();
  void btnMapViewClick();
  bool MapViewVisible() const;
  bool SplitOn() const;
  // The map's close button or a picked position (IChartWindow).
  void ClickMapButton();
  void MapUpdate(int heading, double latitude, double longitude);
  // Where the floating map's frame (outer size) first goes: the 3D view's
  // bottom right corner, within the work area.
  static QPoint FloatingMapPlace(const QRect& view, const QSize& outer, const QRect& area);
  // Where the floating map's frame goes as it shows: where it stands when
  // that lies in the work area and meets the window only over the 3D view
  // (off the menu, the tool bars, the palette bar and the legend); else the
  // view's bottom right corner, no larger than the view.
  static QRect FloatingMapFrame(const QRect& frame, const QRect& view, const QRect& window, const QRect& area);
  // Moves the floating map being shown by that rule (its KeepPlaceClear).
  void KeepFloatingMapClear();
  // The 2D map's cursor shown on the terrain.
  void ShowMapCursor();
  // The cross-section: hidden -> shown -> shown with roughness/hardness -> hidden.
  void btnXSectionClick();
  void mnuXSectionClick() { btnXSectionClick(); }
  void CrossSectionTypeChange(QObject* sender);
  void chkXAutoClick();
  void TrackBar1Change();
  void Splitter1Moved();
  bool CrossSectionVisible() const;
  // The line the cross-section follows (null: none).
  void SetSectionLine(sg::SceneObject* line);
  // The frame loop's feed of the cross-section (under the source's read lock).
  void FeedCrossSection();
  // Picture-in-picture (the IChartWindow calls of the camera dialog).
  void tmrPinPTimer();
  void RefreshPinP();
  void PlacePinP(int size, int centreX, int centreY);
  void ShowPinP(bool on);
  void SetPinPViewerCamera(int insetNumber);
  int ViewerWidth() const;
  int ViewerHeight() const;
  // A double click in the 3D view inside the inset square swaps the two
  // cameras (after a mark pick the marks panel opens instead, by the mouse).
  void PinPDblClick(const QPoint& cursorInViewer);
  // Whether a point (viewer pixels) lies strictly inside the inset square.
  static bool InsidePinP(int size, float centreX, float centreY, const QPoint& p);
  // Render hooks.
  void GLSceneViewer1BeforeRender();
  void GLSceneViewer1AfterRender();
  // The overlays last in the tree and the information panel's rows from the
  // row table, before a frame is judged or drawn.
  void PrepareOverlays();
  void FormResize();
  // "DisplayCompass" of the settings record.
  bool CompassShown() const;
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
  // The 2D map as the other areas reach it (the context's Map): the frame
  // loop's steps, refreshes and holds, the cursor and the second palette.
  void MapShowHeadings() override;
  void MapSoundingPushed() override;
  void MapShowBoat(double latitude, double longitude) override;
  // The one refresh of the 2D map: its layout always, the contour switch
  // from the Contours button, and for a new raster its window, zoom and
  // boat. While a hold is on (TMapRefreshHold) the asks are gathered and run
  // once as the last hold ends, so a raster change refreshes the map once.
  void RefreshMapView(unsigned what) override;
  void HoldMapRefresh() override { ++FMapRefreshHolds; }
  void ReleaseMapRefresh() override;

  // What the window, the tests and the benchmarks read (and a few set).
  TMapFrm* MapWindow() const { return MapView; }
  QToolButton* SplitButton() const { return btnSplit; }
  QToolButton* MapViewButton() const { return btnMapView; }
  QToolButton* CrossSectionButton() const { return btnXSection; }
  QWidget* LeftToolbar() const { return pnlLeftToolbar; }
  QWidget* LeftPanel() const { return pnlLeft; }
  QWidget* LeftColumn() const { return pnlLeftColumn; }
  QTimer* FpsTimer() const { return SpeedTimer; }
  QTimer* FpsTestTimer() const { return tmrTest; }
  QTimer* PinPTimer() const { return tmrPinP; }
  scene::TXsection* CrossSection() const { return Xsection1; }
  QCheckBox* CrossSectionAutoBox() const { return chkXAuto; }
  QCheckBox* CrossSectionTypeBox() const { return chkCrossSectionType; }
  QComboBox* CrossSectionTypeList() const { return cbxCrossSectionType; }
  QSlider* CrossSectionSlider() const { return TrackBar1; }
  QWidget* CrossSectionPanel() const { return pnlXSection; }
  QFrame* CrossSectionSplitter() const { return Splitter1; }
  QAction* CrossSectionItem() const { return mnuXSection; }
  const std::array<QAction*, 3>& RegridSizeItems() const { return mnuRegridSize; }
  QAction* KeepInViewItem() const { return mnuKeepInView; }
  QAction* FpsTestItem() const { return FPSTest1; }
  QAction* InfoPanelItem() const { return mnuInfoPanel; }
  sg::HUDSprite* PinPSprite() const { return hudPinP; }
  scene::TGLKVXMenu* InfoPanel() const { return hudDisplayInfo; }
  sg::SceneObject* Compass() const { return dcCompass; }
  sg::MemoryViewer* PinPViewer() const { return GLMemoryViewer1.get(); }
  void SetPinPViewer(std::unique_ptr<sg::MemoryViewer> viewer);
  sg::Camera* PinPCamera() const { return FPinPCamera; }
  void SetPinPCamera(sg::Camera* camera) { FPinPCamera = camera; }
  int64_t PinPRefreshes() const { return FPinPRefreshes; }
  const std::string& PinPError() const { return FPinPError; }
  bool PinPHooked() const { return FPinPHooked; }
  bool PinPMovedBySplit() const { return FPinPMovedBySplit; }
  uint64_t PinPDrawnKey() const { return FPinPDrawnKey; }
  void SetPinPDrawnKey(uint64_t key) { FPinPDrawnKey = key; }
  uint64_t PinPPassKey() const { return FPinPPassKey; }
  void SetPinPPassKey(uint64_t key) { FPinPPassKey = key; }
  bool PinPCatchUp() const { return FPinPCatchUp; }
  void SetPinPCatchUp(bool on) { FPinPCatchUp = on; }
  bool FirstRenderDone() const { return FFirstRenderDone; }
  bool BeforeFirstRenderDone() const { return FBeforeFirstRenderDone; }
  int XSectionState() const { return FXSectionState; }
  bool KeepingBoatInView() const { return FKeepBoatInView; }
  void SetKeepBoatInView(bool on) { FKeepBoatInView = on; }
  int32_t MapRefreshCounter() const { return FMapRefreshCounter; }
  void SetMapRefreshCounter(int32_t count) { FMapRefreshCounter = count; }
  float AvgFps() const { return FAvgFps; }

  uint64_t PinPKey() const;
  std::function<double()> FpsClock;  // seconds; tests set their own
  // Each panel row's entries in the row table and the texts last put on it.
  struct TInfoPanelLink {
    const bool* Shown = nullptr;
    const std::string* Text = nullptr;
    const std::string* Caption = nullptr;
    std::string Value, Caption8;
    QString ValueText, CaptionText;
  };

  // ---- asked by FrameLoop
  // The 2D map's cursor shown on the terrain while the map asks for it,
  // hidden otherwise.
  void TrackMapCursor() override;
  // The next overlay draw re-centres the sky view once the boat nears its
  // edge, while the sky camera follows the boat and "Keep in View" is
  // ticked; true when it does.
  bool KeepSkyOnBoat(bool skyFollowsBoat);
  // The 2D map was made; it shows the seabed class layer.
  bool MapMade() const override;
  bool MapShowsSeabedClasses() const override;
  // The cross-section fed while it shows.
  void UpdateShownCrossSection();
  // The frame-rate figures are being counted (every pass draws).
  bool CountingFrameRate() const;
  // After every pass: the overlays brought up to date, and an inset left
  // behind by a change drawn once nothing changes any more.
  void CatchUpOverlays();

  // ---- asked by the input area
  // The test rotation of the sky camera runs.
  bool TestRotationRunning() const;

  // ---- asked by TerrainDisplay
  // The 2D map's second palette: 1 depth, 2 seabed classes.
  void UpdateMapSecondPalette(int which) override;
  // The shown 2D map takes the height source's contours.
  void ShowMapContours() override;

  // ---- asked by ToolsMenu
  // The frame-rate figures on or off.
  void ToggleFrameRate();

  // ---- asked by ShowClose
  // The frame-rate timer (debug render mode); at destroy the picture-in-
  // picture and frame-rate timers stop.
  void StartFrameRateTimer();
  void StopTimersForDestroy();
  // ---- asked by Settings
  // After the setup dialog: the 2D map's seabed layer follows the seabed class
  // switch (the seabed button still shows the switch as it was); the map's
  // cursor hidden; the cross-section takes the depth unit.
  void MapFollowsSeabedSwitch(const QWidget* seabedButton);
  void HideMapCursor() override;
  void SetCrossSectionUnit(const std::string& suffix);

 private:
  int FMapRefreshHolds = 0;
  unsigned FMapRefreshPending = 0;
  // Controls (design names).
  QWidget* pnlLeftToolbar = nullptr;  // the window's
  QWidget* pnlLeft = nullptr;         // the window's; the docked map's panel
  QToolButton* btnSplit = nullptr;
  QToolButton* btnMapView = nullptr;
  QToolButton* btnXSection = nullptr;
  QComboBox* cbxCrossSectionType = nullptr;
  QCheckBox* chkXAuto = nullptr;
  QCheckBox* chkCrossSectionType = nullptr;
  QAction* mnuXSection = nullptr;
  QAction* mnuKeepInView = nullptr;
  QAction* mnuInfoPanel = nullptr;
  std::array<QAction*, 3> mnuRegridSize{};
  QAction* FPSTest1 = nullptr;
  QFrame* Splitter1 = nullptr;  // the bar above the strip
  QWidget* pnlXSection = nullptr;
  QSlider* TrackBar1 = nullptr;
  scene::TXsection* Xsection1 = nullptr;
  TMapFrm* MapView = nullptr;  // made once; a child of the window
  QWidget* pnlLeftColumn = nullptr;  // holds pnlLeft at its top
  QTimer* SpeedTimer = nullptr;
  QTimer* tmrTest = nullptr;
  QTimer* tmrPinP = nullptr;
  sg::HUDSprite* hudPinP = nullptr;
  sg::SceneObject* dcCompass = nullptr;
  scene::TGLKVXMenu* hudDisplayInfo = nullptr;
  std::unique_ptr<sg::BitmapFont> wbfText, wbfTitle;
  // The off-screen viewer of the picture-in-picture view and its camera.
  std::unique_ptr<sg::MemoryViewer> GLMemoryViewer1;
  sg::Camera* FPinPCamera = nullptr;
  int FXSectionState = 0;  // 0 hidden, 1 shown, 2 shown with roughness/hardness
  bool FXSectionShownOnce = false;
  bool FFirstRenderDone = false;
  bool FBeforeFirstRenderDone = false;
  bool FPinPHooked = true;  // cleared for the run when the inset fails
  bool FPinPMovedBySplit = false;
  bool FKeepBoatInView = false;
  bool FAutoRangePending = false;
  bool FWireFrame = false;
  bool FKeepMap = false;    // "Refresh Terrain" leaves the 2D map alone once
  int32_t FMapRefreshCounter = 0;  // soundings pushed since the terrain's texture was refreshed
  int64_t FPinPRefreshes = 0;
  // Drawing on change: the key of what the inset showed at its last draw
  // (0: draw afresh), the key at the last pass, and a draw asked for once
  // the scene rests with the inset behind it.
  uint64_t FPinPDrawnKey = 0, FPinPPassKey = 0;
  bool FPinPCatchUp = false;
  // The frame-rate test's count: frames and time at the last reading.
  long long FFpsFrames = 0;
  double FFpsClock = 0;
  float FAvgFps = 0;
  // The last picture-in-picture error (for the report of the render).
  std::string FPinPError;
  bool FLandTexturesLoaded = false;
  int FInfoPanelApplied = -1;  // the panel size last put on the panel
  std::array<TInfoPanelLink, 27> FInfoPanelLinks;

  void BuildViewControls(const TViewPanels& panels);
  TChartContext& ctx_;
  TNeeds& needs_;
  // The receiver of the controls' signals: the connections end with the area.
  std::unique_ptr<QObject> link_;
  QPointer<QWidget> viewer_;  // the viewer whose render hooks are the area's
};

}  // namespace hx::chart
