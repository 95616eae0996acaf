#pragma once
// The terrain display of the chart window: the terrain's materials and their
// combiner by the card's texture units, the land, depth and seabed layers and
// how the terrain wears them, the relief, the light and its dialog, the
// vertical scale, the map resolution, lake and sea, the sea surface, and the
// handling of a changed raster and of new contours. The layer arithmetic
// that stands alone is chart/TerrainLayers.h.
//
// It owns its materials' set-up, layers, light objects, menu items, mode
// text and dialog runners; what it asks of the rest of the window goes
// through TNeeds.
#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "chart/ChartContext.h"

class QAction;
class QComboBox;
class QDialog;
class QLabel;
class QMenu;
class QTimer;
class QVector3D;
class QVector4D;
class QWidget;

namespace hx {
class TdlgRHGrid;
class TdlgLakes;
class TdlgSealevel;
namespace sg {
class TexCombineShader;
class LightSource;
}  // namespace sg
}  // namespace hx

namespace hx::chart {

class TRHTrackMask;

class TTerrainDisplayArea {
 public:
  // What the terrain display asks of the rest of the window.
  class TNeeds {
   public:
    virtual ~TNeeds() = default;
    // The palettes.
    virtual TdlgRHGrid* SeabedClassEditor() { return nullptr; }  // made (hidden) when missing
    virtual bool DepthView() const { return true; }              // depths shown, not seabed classes
    // A new raster: the palettes end their start, take the automatic range
    // (autoRange) or their stored one, and redraw the legend.
    virtual void PalettesTakeNewRaster(bool) {}
    virtual void AutoRangeImmediateArea() {}  // the Auto button's immediate area
    virtual void RedrawLegend() {}
    // The marks follow the terrain's vertical scale and cell size.
    virtual void SetMarksVerticalScale(float) {}
    virtual void SetMarksCellSize(int32_t) {}
    // The status row's texts.
    virtual void ShowVersionText() {}
    virtual void ShowRoughSeaLabel() {}
    // Cameras and position fields: the rebuild at the position fields and
    // the fields' lock.
    virtual void RebuildAtPositionFields() {}
    virtual void SetPositionFieldsReadOnly(bool) {}
    virtual void FillGoToFields(double /*latitude*/, double /*longitude*/) {}
    // The boat model turns to the context's heading; the read-out follows.
    virtual void TurnBoatToHeading() {}
    // The tool bars usable or not, and the wait cursor over the view.
    virtual void EnableToolBars(bool) {}
    virtual void SetViewWaitCursor(bool) {}
    // The net's live track: running, its menu item.
    virtual bool NetTrackRunning() const { return false; }
    virtual void EnableNetTracking(bool) {}
  };

  TTerrainDisplayArea(TChartContext& ctx, TNeeds& needs);
  ~TTerrainDisplayArea();
  TTerrainDisplayArea(const TTerrainDisplayArea&) = delete;
  TTerrainDisplayArea& operator=(const TTerrainDisplayArea&) = delete;

  // The window's controls the area works with but does not own: the status
  // row its mode text goes in (after txtLake, whose lake name and colour it
  // sets), the map-resolution box, the sea intro's timer and the two System
  // Mode items (made with the settings, or here when missing).
  struct TWindowControls {
    QWidget* StatusRow = nullptr;
    QLabel* LakeLabel = nullptr;
    QComboBox* MapResolution = nullptr;
    QTimer* Tasks = nullptr;
    QAction* Sea = nullptr;
    QAction* Lake = nullptr;
  };
  // Menus, labels, light and the controls' connections (creation; the scene
  // must exist).
  void BuildTerrainControls(const TWindowControls& controls);

  void HeightChangedHandler();
  void ContoursChangedHandler();
  // The terrain's vertical scale ("Pal-VScale", or the exaggeration) onto
  // the terrain and the marks.
  void ApplyVerticalScale();
  double VerticalScale() const { return FVerticalScale; }
  void SetVerticalScale(double scale, bool apply);
  void ApplyReliefTexture();
  // The relief again and every tile rebuilt from it.
  void RefreshRelief();
  void RefreshTerrainTexture();
  // The depth palette's strip laid along the terrain's heights, and whether
  // the terrain wears the palette's strip as it is now.
  void MapPaletteStrip();
  bool WearsPaletteStrip() const;
  // The combiner's second texture darkens the terrain at night.
  void SetTerrainContrast(bool night);
  void RefreshDepthLayer();
  // The light follows angle (plus the stored light angle when asked).
  void ApplyLightDirection(int angle, bool addLightAngle = true);
  // The sea surface flashes (full alpha, fading in the frame loop).
  bool SeaFlashing() const { return FSeaFlashing; }
  void SetSeaFlashing(bool on) { FSeaFlashing = on; }
  // The frame loop's work once those flags are set (UI thread).
  void ProcessHeightChange();
  void ProcessContourChange();
  void SetupTerrainMaterials(int textureUnits);
  void ApplyRHTexture();
  void BuildRHTrackMask();
  void SetTerrainWireFrame(bool on);
  double MetresToCells(double x) const;
  void UpdateRegridStep();
  bool GetForcedWrites();
  // The terrain may draw from the height source's raster (see
  // TKVTBitmapHDS::RasterReadable).
  bool HeightSourceReadable() const;
  void TerrainRenderer1GetTerrainBounds(float& left, float& top, float& right, float& bottom);
  // The 2D map's layers (IChartWindow's, forwarded by the window).
  const QImage* DepthMapImage() const;
  const QImage* RHMapImage() const;
  void RenderMapLayer(int layer, bool classifyRH);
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
  // The layers (24-bit, raster size) and the seabed track mask; tests
  // clear a layer to see it drawn again.
  const QImage& LandDepthLayer() const { return landDepthLayer_; }
  const QImage& RHLayer() const { return rhLayer_; }
  void SetLandDepthLayer(const QImage& layer) { landDepthLayer_ = layer; }
  void SetRHLayer(const QImage& layer) { rhLayer_ = layer; }
  const TRHTrackMask* RHTrackMask() const { return FRHTrackMask.get(); }
  // Random(n) of the land bands; tests seed their own.
  std::function<int(int)> FLayerRandom;
  // A map resolution change is under way.
  bool MapResolutionChanging() const { return FMapResolutionChange; }
  // 0 off, 1 and 2 the tracking kinds of the net.
  int NetTrackingKind() const { return FNetTrackingKind; }
  void SetNetTrackingKind(int kind) { FNetTrackingKind = kind; }
  // The times memory was handed back after a new raster.
  int WorkingSetTrims() const { return FWorkingSetTrims; }
  const sg::TexCombineShader* TexCombineShader() const { return GLTexCombineShader1.get(); }
  sg::Dummy* LightVector() const { return LightVectorDummy; }
  sg::LightSource* LightSource() const { return GLLightSource1; }
  // The mode and altitude text of the status row.
  QLabel* ModeLabel() const { return txtAlt; }
  // The model depth read-out and its menu item; "Wire Frame"; the two
  // System Mode items.
  sg::HUDText* BoatDepthText() const { return hudBoatDepth; }
  QAction* DisplayDepthItem() const { return mnuDisplayDepth; }
  QAction* WireFrameItem() const { return mnuWireFrame; }
  QAction* SeaItem() const { return mnuSea; }
  QAction* LakeItem() const { return mnuSetupLake; }
  // Dialog runners; tests replace them. True when the dialog was confirmed.
  std::function<bool(TdlgLakes&)> RunLakesDialog;
  std::function<bool(TdlgSealevel&)> RunSealevelDialog;
  std::function<void(QDialog&)> RunModalDialog;
  // The rebuild at the position boxes after a resolution change or a lake
  // go-to; tests make it fail or watch what it reads.
  std::function<void()> RebuildAtPosition;

  // ---- asked by ShowClose
  // The model depth text and its menu tick.
  void ShowDepthDataTick(bool depth);

  // ---- asked by FrameLoop
  // A flashing sea surface fades back to its setting, a step per pass.
  void SeaFlashFades(double deltaTime);

  // ---- asked by ViewModes
  // The land layer put on the terrain again.
  void ShowLandLayerOnTerrain();

 private:
  TChartContext& ctx_;
  TNeeds& needs_;
  double FVerticalScale = 1;
  bool FSeaFlashing = false;
  QImage landDepthLayer_, rhLayer_;
  std::unique_ptr<TRHTrackMask> FRHTrackMask;
  bool FDetailLoaded = false;
  bool FMapResolutionChange = false;
  bool FForceMapResolution = false;
  // The net while the widest resolution holds it out of use.
  bool FNetStateSaved = false, FSavedNetInUse = false;
  int FSavedNetTrackingKind = 0;
  int FNetTrackingKind = 0;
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
  // The window's controls of TWindowControls (not owned).
  QLabel* txtLake = nullptr;
  QComboBox* cbxMapResolution = nullptr;
  QTimer* tmrTasks = nullptr;
  QAction* mnuSea = nullptr;
  QAction* mnuSetupLake = nullptr;
  // The 3D view takes the keyboard (when the window is shown); one frame now.
  void FocusView();
  void TickFrame();
  // The receiver of the controls' signals: the connections end with the area.
  QObject guard_;
};

}  // namespace hx::chart
