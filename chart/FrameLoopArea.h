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
    // "Follow Boat" is ticked.
    // The sea surface's flash fades back to its setting.
    virtual void FadeSeaFlash(double /*deltaTime*/) {}
    // A new raster or re-grid: the terrain display takes it (the 2D map is
    // held meanwhile, so it is refreshed once for the whole change).
    virtual void ApplyHeightChange() {}
    virtual void ApplyLegend() {}
    virtual void RefreshTargets() {}
    // Half-second: the plotter's ghost cursor leaves with the mouse.
    virtual void CheckCursorLeftView() {}
    // New contours: the terrain display takes them.
    virtual void ApplyContourChange() {}
    // An orbit ended: lines drawn again (then plotter plots and marks).
    virtual void RefreshLines(bool /*reselect*/) {}
    // Keys and the test rotation of this pass (may set both flags).
    virtual void ProcessKeys(double /*deltaTime*/, bool& /*refresh*/, bool& /*movedByKeys*/) {}
    // Live data: the lamps, "Record Data" and the seabed classes.
    virtual void ShowRHStatus(bool /*invalid*/, bool /*haveValues*/) {}
    using TFixCheck = hx::chart::TFixCheck;
    virtual void ShowFixCheck(TFixCheck /*check*/) {}
    // The data status: the lamps from a fix's status word (or not
    // following), "Record Data" following the record's logging switch.
    virtual void ShowFixStatus(int16_t /*status1*/, bool /*notFollowing*/, bool /*loggingSuspended*/,
                                double /*depth*/, bool /*recordSwitchOff*/) {}
    // The legend's depth marker at a depth in the current unit (hidden
    // outside the legend's range).
    virtual void MarkDepthOnLegend(double /*depthInUnit*/) {}
    // The seabed class window's text and value marker for a fix; false
    // without that window.
    virtual bool RHClassDescription(int32_t /*roughness*/, int32_t /*hardness*/, std::string& /*text*/) {
      return false;
    }
    virtual void ShowRHValueMarker(int32_t /*roughness*/, int32_t /*hardness*/) {}
    // The sky view keeps the boat in view while the sky camera follows the
    // boat and "Keep in View" is ticked; true when it does.
    virtual bool KeepSkyOnBoat(bool /*skyFollowsBoat*/) { return false; }
    // After a push: the seabed class layer shows in 3D (its texture is then
    // refreshed); the 2D map's depth layer.
    virtual bool SeabedClassesShown() const { return false; }
    virtual void RefreshDepthLayer() {}
    // After a re-grid: a rebuilt relief goes on the terrain; automatic
    // colouring follows the new depths.
    virtual void ApplyReliefTexture() {}
    virtual void FollowAutoPaletteRange() {}
    // Half-second: the radar targets (after the plotter's plots and the
    // marks panel's range and bearing).
    virtual void ReadTargets() {}
    // View refresh: the net, the cross-section, the position fields, the
    // net-depth label.
    virtual void UpdateNetDisplay() {}
    virtual void FeedCrossSection() {}
    virtual void ShowPositionFields(double /*latitude*/, double /*longitude*/) {}
    virtual void PlaceNetDepthLabel() {}
    // Headings changed: the light follows.
    virtual void ApplyLightDirection(int /*angle*/) {}
    // The mark table changed: the selection cleared (marks and lines follow).
    virtual void ClearSelection() {}
    // Half-second: the bearing labels, the trawl information window.
    virtual void PlaceBearingLabels() {}
    virtual void UpdateNetInfoWindow() {}
    // After a camera change: the logging service's level.
    virtual void CheckServiceLevel() {}
    // After every pass: whether the frame-rate figures are counted (every
    // pass draws then, as while a movie records), and the overlays brought
    // up to date.
    virtual bool FrameRateShown() const { return false; }
    virtual void FinishOverlays() {}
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
  bool ForceEveryPass() const { return FForceEveryPass; }
  void SetForceEveryPass(bool on) { FForceEveryPass = on; }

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

  // The fix check: consecutive jumped fixes, and how many of them force
  // the next one through (the profile's "BadFixLimit" binds to the limit).
  int32_t BadFixLimit() const { return FBadFixLimit; }
  void SetBadFixLimit(int32_t limit) { FBadFixLimit = limit; }
  int32_t& BadFixLimitSetting() { return FBadFixLimit; }
  int32_t NoFixTicks() const { return FNoFixTicks; }
  // No fix checked yet: the jump count cleared, the limit back to 4.
  void ResetFixChecks();
  // A fix was read since the start.
  bool HaveFix() const { return FHaveFix; }
  void SetHaveFix(bool have) { FHaveFix = have; }
  // Where the last sounding was pushed (cells) and the squared distance
  // moved since the last re-grid.
  float LastPushX() const { return FLastPushX; }
  float LastPushY() const { return FLastPushY; }
  void SetLastPushX(float x) { FLastPushX = x; }
  void SetLastPushY(float y) { FLastPushY = y; }
  double RegridDistance() const { return FRegridDistance; }
  void SetRegridDistance(double d) { FRegridDistance = d; }
  // A new raster forgets the heading last drawn and the last push's place.
  void ResetMemory();
  // Pushes that met a busy height source; handed over once it is ready.
  const std::vector<TDepthPoint>& HeldDepthPoints() const { return FHeldDepthPoints; }
  const std::vector<TRHPoint>& HeldRHPoints() const { return FHeldRHPoints; }
  // Counters for tests and benchmarks.
  int64_t PushCount() const { return FPushCount; }
  int64_t RegridCount() const { return FRegridCount; }
  int64_t PassCount() const { return FPassCount; }
  int64_t RebuildCount() const { return FRebuildCount; }
  // Clears the re-grid distance and the counters (window creation).
  void ResetCounters();

  // ---- asked by TerrainDisplay
  // The boat model turns to the context's heading; the read-out follows.
  void TurnBoatToHeading();
  // ---- asked by Settings
  // The boat set on the terrain again (after the setup's boat height), once
  // the heights are loaded.
  void RestBoatOnTerrain();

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

  bool FForceEveryPass = false;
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
  std::vector<TDepthPoint> FHeldDepthPoints;
  std::vector<TRHPoint> FHeldRHPoints;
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

  TChartContext& ctx_;
  TNeeds& needs_;
  std::atomic<bool> heightChangedFlag_{false};
  std::atomic<bool> contoursReadyFlag_{false};
  // The receiver of the posted reloads: they end with the area.
  QObject guard_;
};

}  // namespace hx::chart
