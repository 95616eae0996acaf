#pragma once
// The chart window's frame loop: one pass per frame of the scene clock. It
// reads the newest fix from the ship record, moves the boat, checks the fix,
// pushes the boat's soundings into the height source while "Record Data" is
// ticked, asks for a local re-grid once the boat has moved far enough, keeps
// the raster window around the boat, fills the read-outs, and hands the work
// other areas left pending (height changes, contours, orbit ends) to them.
//
// A pass never waits: a reload around the boat is posted to the event loop,
// and soundings that meet a busy height source are held and handed over at
// the next pass that finds it ready. The other areas' per-frame steps are
// called through TNeeds, each once, in the order of the pass.
#include <QElapsedTimer>
#include <QObject>
#include <QVector3D>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "chart/ChartContext.h"
#include "store/Grid.h"

namespace hx {
struct TFixData;
}

namespace hx::chart {

class TFrameLoopArea {
 public:
  // What the pass asks of the rest of the window, in the order it asks.
  class TNeeds {
   public:
    virtual ~TNeeds() = default;
    // The sea surface's flash fades back to its setting.
    virtual void FadeSeaFlash(double deltaTime) = 0;
    // A new raster or re-grid: the terrain display takes it, the 2D map is
    // refreshed once for the whole change (the hold spans the steps up to
    // ReleaseMapRefresh).
    virtual void HoldMapRefresh() = 0;
    virtual void ApplyHeightChange() = 0;
    virtual void TurnNorthUp() = 0;
    virtual void ApplyLegend() = 0;
    virtual void ReleaseMapRefresh() = 0;
    virtual void RefreshTargets() = 0;
    // Half-second: the plotter's ghost cursor leaves with the mouse.
    virtual void CheckCursorLeftView() = 0;
    // The 2D map's cursor shown in 3D while the map asks for it.
    virtual void TrackMapCursor() = 0;
    // New contours: the terrain display takes them.
    virtual void ApplyContourChange() = 0;
    // An orbit ended: lines drawn again (then plotter plots and marks).
    virtual void RefreshLines(bool reselect) = 0;
    // Keys and the test rotation of this pass (may set both flags).
    virtual void ProcessKeys(double deltaTime, bool& refresh, bool& movedByKeys) = 0;
    // Live data: the lamps, "Record Data" and the seabed classes.
    virtual void ShowRHStatus(bool invalid, bool haveValues) = 0;
    enum class TFixCheck { Accepted, Forced, Jumped, NoData };
    virtual void ShowFixCheck(TFixCheck check) = 0;
    virtual void UpdateDataStatus(int16_t status1, bool notFollowing, bool loggingSuspended, double depth) = 0;
    virtual void SyncRecordData(bool loggingSuspended) = 0;
    virtual bool RecordDataOn() const = 0;
    // The legend's depth marker at a depth in the current unit (hidden
    // outside the legend's range).
    virtual void MarkDepthOnLegend(double depthInUnit) = 0;
    // The seabed class window's text and value marker for a fix; false
    // without that window.
    virtual bool RHClassDescription(int32_t roughness, int32_t hardness, std::string& text) = 0;
    virtual void ShowRHValueMarker(int32_t roughness, int32_t hardness) = 0;
    // The sky view keeps the boat in view ("Keep in View" ticked), and is
    // told whether it must.
    virtual bool KeepInViewTicked() const = 0;
    virtual void KeepSkyOnBoat(bool on) = 0;
    // After a push: the seabed class layer shows (3D or 2D map; its texture
    // is then refreshed); the 2D map's depth layer; the map draws the sounding.
    virtual bool RHLayerShown() const = 0;
    virtual bool MapExists() const = 0;
    virtual void RefreshDepthLayer() = 0;
    virtual void MapSoundingPushed() = 0;
    // After a re-grid: a rebuilt relief goes on the terrain; automatic
    // colouring follows the new depths.
    virtual void ApplyReliefTexture() = 0;
    virtual void FollowAutoPaletteRange() = 0;
    // Half-second: the radar targets (after the plotter's plots and the
    // marks panel's range and bearing).
    virtual void ReadTargets() = 0;
    // View refresh: the net, the cross-section, the position fields, the 2D
    // map's boat, the net-depth label.
    virtual void UpdateNetDisplay() = 0;
    virtual void FeedCrossSection() = 0;
    virtual void ShowPositionFields(double latitude, double longitude) = 0;
    virtual void MapShowBoat(double latitude, double longitude) = 0;
    virtual void PlaceNetDepthLabel() = 0;
    // Headings changed: the 2D map and the light follow.
    virtual void MapShowHeadings() = 0;
    virtual void ApplyLightDirection(int angle) = 0;
    // The mark table changed: the selection cleared (marks and lines follow).
    virtual void ClearSelection() = 0;
    // Half-second: the bearing labels, the trawl information window.
    virtual void PlaceBearingLabels() = 0;
    virtual void UpdateNetInfoWindow() = 0;
    // After a camera change: the logging service's level.
    virtual void CheckServiceLevel() = 0;
    // After every pass: whether the view draws every pass (a movie, the
    // frame-rate figures), and the overlays brought up to date.
    virtual bool DrawEveryPass() const = 0;
    virtual void FinishOverlays() = 0;
  };
  using TFixCheck = TNeeds::TFixCheck;

  TFrameLoopArea(TChartContext& ctx, TNeeds& needs);
  TFrameLoopArea(const TFrameLoopArea&) = delete;
  TFrameLoopArea& operator=(const TFrameLoopArea&) = delete;

  // The pass (the scene clock's progress event).
  void GLCadencer1Progress(double deltaTime, double newTime);
  // After every pass, ended early or not: the overlays are brought up to
  // date and the view is told whether every pass must draw (a movie, the
  // frame-rate figures, FForceEveryPass); otherwise it draws only when what
  // it shows changed (the viewer compares the scene's key).
  void FinishPass();
  // Draw every pass whatever changed (tests and benchmarks compare with it).
  bool FForceEveryPass = false;

  // The height source's callbacks (loader thread): they only set flags that
  // the next pass takes.
  void HeightChanged() { heightChangedFlag_ = true; }
  void ContoursReady() { contoursReadyFlag_ = true; }

  bool KeepCameraAboveTerrain();
  void PlaceDepthMarker(float depth);
  void PlaceBoatDisk();
  void ShowHeadings();
  // The position read-outs (information panel rows and position fields).
  void ShowPosition(double latitude, double longitude);
  static float HeadingOfVector(float vx, float vy);
  static void SetHeadingDirection(sg::SceneObject& object, float heading);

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
  // Counters for tests and benchmarks.
  int64_t FPushCount = 0, FRegridCount = 0, FPassCount = 0;
  // A reload asked for by a pass, run from the event loop (a pass never waits).
  bool FFollowPending = false;
  float FFollowX = 0, FFollowY = 0;
  // A rebuild of the same area from the height source's lists, asked for
  // by a re-grid over ground the last build only guessed (RebuildDue).
  // At most 1/25 of the time goes to them: the next waits 25 times the
  // last one's length after it.
  bool FRebuildPending = false;
  int64_t FRebuildCount = 0;
  QElapsedTimer FRebuildClock;
  qint64 FRebuildGapMs = 0;
  // Clears the re-grid distance and the counters (window creation).
  void ResetCounters();

  // ---- asked by the input area
  // The boat's scene object points to a compass heading.
  void TurnBoatTo(float heading);

  // ---- asked by BoatNet
  // This pass's fix latitude (the net's wire path) and the boat in Mercator.
  double LastFixLatitude() const { return FLastFixLatitude; }
  void BoatMercator(double& x, double& y) const {
    x = FBoatMercX;
    y = FBoatMercY;
  }

 private:
  void LiveData(bool& refresh);
  bool AcceptFix(const TFixData& fix);
  void PushSounding(const TFixData& fix, double squaredMove, float x, float z);
  void ViewRefresh(bool movedByKeys);
  void FlushHeldPoints();
  void RunPendingFollow();
  void RunPendingRebuild();

  TChartContext& ctx_;
  TNeeds& needs_;
  std::atomic<bool> heightChangedFlag_{false};
  std::atomic<bool> contoursReadyFlag_{false};
  // The receiver of the posted reloads: they end with the area.
  QObject guard_;
};

}  // namespace hx::chart
