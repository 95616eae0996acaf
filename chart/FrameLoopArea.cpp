// The chart window's frame loop: live data from the ship record, the boat,
// the soundings pushed into the height source, re-grids, the raster window
// around the boat and the read-outs; and the conversions between depths,
// scene heights and raster cells.
//
// A pass runs inside the cadencer, where no wait may start: work that must
// wait for the height source (a reload around the boat) is posted to the
// event loop, and soundings that meet a busy source are held and handed over
// at the next pass that finds it ready.
#include "chart/FrameLoopArea.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart/CameraRig.h"
#include "mapedit/ChartWindow.h"
#include "foundation/Format.h"
#include "foundation/KVXFunctions.h"
#include "foundation/LLFunctions.h"
#include "foundation/Mercator.h"
#include "foundation/ProgressWindow.h"
#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "foundation/UnitConversion.h"
#include "platform/gui/GuardedWait.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"
#include "store/LivePush.h"

namespace hx::chart {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFarJumpCells = 10000;

std::string Printf(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

TFrameLoopArea::TFrameLoopArea(TChartContext& ctx, TNeeds& needs) : ctx_(ctx), needs_(needs) {}

void TFrameLoopArea::ResetCounters() {
  FRegridDistance = 0;
  FHalfSecondClock = 0;
  FNoFixTicks = 0;
  FPushCounter = 0;
}

void TFrameLoopArea::ResetFixChecks() {
  FBadFixCount = 0;
  FBadFixLimit = 4;
}

void TFrameLoopArea::ResetMemory() {
  FLastDrawnHeading = -1;
  FLastPushX = FLastPushY = 0;
}

// ---- pure rules ------------------------------------------------------------------

bool TFrameLoopArea::SoundingGateOpen(bool inshore, int32_t cellSize, double squaredMove, int16_t status1,
                                      double depth, bool recordData) {
  return hx::SoundingGateOpen(inshore, cellSize, squaredMove, status1, depth, recordData);
}

float TFrameLoopArea::PushedHeight(double depth, float tideHeight, int32_t heightScale, bool lakeMode,
                                   int32_t lakeAltitude) {
  double h = double(heightScale) * tideHeight - depth;
  if (lakeMode) h += double(lakeAltitude) * heightScale;
  return float(h);
}

float TFrameLoopArea::HeadingOfVector(float vx, float vy) {
  double a = std::atan2(double(vy), -double(vx)) * 180.0 / kPi + 90.0;
  if (a < 0) a += 360.0;
  return float(a);
}

void TFrameLoopArea::SetHeadingDirection(sg::SceneObject& object, float heading) {
  const double a = (90.0 - heading) * kPi / 180.0;
  object.setDirection(QVector3D(float(-std::cos(a)), object.direction().y(), float(std::sin(a))));
}

bool TFrameLoopArea::KeepCameraAboveTerrain() {
  sg::Camera* cam = ctx_.CurrentCamera();
  if (!cam || !ctx_.HeightSource || ctx_.HeightSource->LoaderState != 2) return false;
  const QVector3D p = cam->absolutePosition();
  const float ground = ctx_.Parts.TerrainRenderer1->InterpolatedHeight(p);
  if (p.y() >= ground) return false;
  cam->setAbsolutePosition(QVector3D(p.x(), ground + 10, p.z()));
  return true;
}

void TFrameLoopArea::PlaceDepthMarker(float depth) {
  if (ctx_.Settings->HeightScale == 0) return;
  needs_.MarkDepthOnLegend(MetresToDepthUnit(std::fabs(depth / float(ctx_.Settings->HeightScale))));
}

void TFrameLoopArea::PlaceBoatDisk() {
  const TChartScene& p = ctx_.Parts;
  const QVector3D boat = p.BoatCube->absolutePosition();
  const float terrain = p.TerrainRenderer1->InterpolatedHeight(boat);
  const double depth = ctx_.Heights->TerrainDepthAt(boat);
  const float lift = float(ctx_.Heights->DepthToSceneHeight(std::fabs(depth) >= 10 ? 2 : 0.1));
  // The disks are children of the boat: their height is relative to it, in
  // the boat's scale.
  const float sy = p.BoatCube->scale().y() != 0 ? p.BoatCube->scale().y() : 1;
  const float y = (terrain + lift - boat.y()) / sy;
  p.GLDisk1->setPosition(p.GLDisk1->position().x(), y, p.GLDisk1->position().z());
  p.GLDisk2->setPosition(p.GLDisk2->position().x(), y, p.GLDisk2->position().z());
}

void TFrameLoopArea::ShowHeadings() {
  const std::string deg = "\xC2\xBA";  // the degree sign of the read-outs
  ctx_.Info.SetInfoRow("Boat Heading", Printf("%.1f", ctx_.State.FBoatHeading) + deg + "T");
  ctx_.Info.SetInfoRow("Camera Heading", Printf("%.1f", ctx_.State.FCameraHeading) + deg + "T");
}

// ---- the pass -------------------------------------------------------------------------

void TFrameLoopArea::FinishPass() {
  if (!ctx_.Viewer) return;
  ctx_.Viewer->forceEveryPass = FForceEveryPass || ctx_.State.FRecordingMovie || needs_.FrameRateShown();
  needs_.FinishOverlays();
}

void TFrameLoopArea::GLCadencer1Progress(double deltaTime, double /*newTime*/) {
  TKVTBitmapHDS* hs = ctx_.HeightSource;
  TChartState& st = ctx_.State;
  TChartScene& parts = ctx_.Parts;
  // Nothing to draw until the raster, a camera and the ship data are there.
  if (!hs || hs->LoaderState == 1 || !ctx_.CurrentCamera() || !ctx_.Ship) return;
  ++FPassCount;
  if (heightChangedFlag_.exchange(false)) ctx_.Requests.Raise(TFrameRequest::Height);
  if (contoursReadyFlag_.exchange(false)) ctx_.Requests.Raise(TFrameRequest::Contours);
  // Soundings held while the source was busy.
  if ((!FHeldDepthPoints.empty() || !FHeldRHPoints.empty()) && hs->LoaderState == 2) FlushHeldPoints();
  // The camera stays above the terrain; a reload waits for the next pass.
  KeepCameraAboveTerrain();
  if (st.FReloading) return;
  // The half-second tick.
  FHalfSecondClock += deltaTime;
  FHalfSecondTick = FHalfSecondClock > 0.5;
  // The information text fades.
  if (parts.hudInfo && parts.hudInfo->colour.w() > 0) {
    const float a = parts.hudInfo->colour.w() - float(deltaTime * 0.1);
    parts.hudInfo->colour.setW(a < 0.1f ? 0 : a);
  }
  // The sea surface flashes and fades back to its setting.
  needs_.FadeSeaFlash(deltaTime);
  // A new raster or re-grid.
  if (ctx_.Requests.Take(TFrameRequest::Height)) {
    sg::markSceneChanged();
    {
      // One refresh of the 2D map for the whole change.
      TMapRefreshHold mapRefresh(*ctx_.Map);
      needs_.ApplyHeightChange();
      if (ctx_.Requests.Raised(TFrameRequest::Recentre)) {
        needs_.ApplyLegend();
      } else if (hs->RasterChanged && ctx_.Follow->FollowingBoat()) {
        parts.SkyCube->setPosition(parts.BoatCube->position());
      }
    }
    hs->SetRasterChanged(false);
    const int half = ConfigRecord.HalfGrid;
    if (parts.SeaPlane)
      parts.SeaPlane->setPosition(float(-hs->WindowLeft - half), parts.SeaPlane->position().y(),
                                  float(hs->WindowBottom + half));
    needs_.RefreshTargets();
  }
  // Every half second: the cursor left the view, the count without a fix.
  if (FHalfSecondTick) {
    needs_.CheckCursorLeftView();
    if (FNoFixTicks >= 1) ++FNoFixTicks;
  }
  // The 2D map's cursor.
  ctx_.Map->TrackMapCursor();
  // New contours (a build that began since keeps the last error text: they
  // wait for it to end).
  if (hs->LoaderState == 2 && ctx_.Requests.Take(TFrameRequest::Contours)) {
    sg::markSceneChanged();
    needs_.ApplyContourChange();
    hs->LastError.clear();
    if (ctx_.Progress) ctx_.Progress->Post(kProgressBarMessage, 0, 0);
  }
  // The view is redrawn when the camera moved.
  bool refresh = ctx_.Requests.Raised(TFrameRequest::Camera);
  bool movedByKeys = false;
  // An orbit ended.
  if (ctx_.Requests.Take(TFrameRequest::OrbitEnded)) {
    refresh = movedByKeys = true;
    const QVector3D b = parts.BoatCube->position();
    parts.BoatCube->setPosition(b.x(), ctx_.Heights->TerrainHeightAt(b.x(), b.z()), b.z());
    needs_.RefreshLines(true);
    if (ctx_.Face) {
      ctx_.Face->LoadPlotterPlots(true);
      ctx_.Face->RefreshMarks();
    }
  }
  // Held keys move the camera.
  needs_.ProcessKeys(deltaTime, refresh, movedByKeys);
  // Every half second the marks and lines face the camera.
  if (FHalfSecondTick && ctx_.MarksLines) {
    sg::Camera* cam = ctx_.CurrentCamera();
    const QVector3D target = cam->target ? cam->target->absolutePosition() : cam->absolutePosition();
    const QVector3D v = cam->absolutePosition() - target;
    ctx_.MarksLines->SetViewDirection(v.x(), v.y(), v.z());
  }
  // The boat's live data while following, else only the status. A drag
  // leaves the boat where it is, unless a wait holds the drag's input (a
  // build held up by a stalled database can take many seconds): the boat
  // then goes on with the fixes.
  const bool dragRuns = st.FMouseDragging && !WaitRunning();
  if (ctx_.Follow->FollowingBoat() && !movedByKeys && !dragRuns) {
    LiveData(refresh);
    if (ctx_.Requests.Raised(TFrameRequest::Recentre) && hs->LoaderState != 2) return;
  } else if (FHalfSecondTick) {
    needs_.ShowFixStatus(0, true, false, 0, ctx_.Ship->IsLoggingSuspended());
  }
  // A moved camera: the view takes the keys, the boat sits on the terrain.
  if (ctx_.Requests.Raised(TFrameRequest::Camera)) {
    sg::SceneViewer* v = ctx_.Viewer;
    if (!(ctx_.Window && ctx_.Window->isMinimized()) && v->isVisible() && v->isEnabled() && !v->hasFocus())
      v->setFocus();
    const QVector3D b = parts.BoatCube->position();
    parts.BoatCube->setPosition(b.x(), ctx_.Heights->TerrainHeightAt(b.x(), b.z()), b.z());
  }
  // Every half second: plotter plots, range and bearing, targets.
  if (FHalfSecondTick) {
    if (ctx_.Settings->SharedMemoryVersion >= 2 && ctx_.Face) ctx_.Face->LoadPlotterPlots(false);
    ctx_.Calls.UpdateRangeBearingToBoat();
    needs_.ReadTargets();
  }
  if (refresh || ctx_.Requests.Raised(TFrameRequest::View)) ViewRefresh(movedByKeys);
  // Headings.
  {
    scene::TGLTerrainRenderer* terrain = parts.TerrainRenderer1;
    sg::Camera* cam = ctx_.CurrentCamera();
    const QVector3D target = cam->target ? cam->target->absolutePosition() : cam->absolutePosition();
    const QVector3D a = terrain->absoluteToLocal(cam->absolutePosition());
    const QVector3D b = terrain->absoluteToLocal(target);
    st.FCameraHeading = HeadingOfVector(a.x() - b.x(), a.y() - b.y());
    if (!ctx_.Follow->FollowingBoat()) {
      const QVector3D d =
          terrain->absoluteToLocal(parts.BoatCube->absolutePosition() + parts.BoatCube->absoluteDirection()) -
          terrain->absoluteToLocal(parts.BoatCube->absolutePosition());
      st.FBoatHeading = -HeadingOfVector(d.x(), d.y());
    }
    if (st.FBoatHeading != FLastDrawnHeading || st.FCameraHeading != FLastDrawnCameraHeading) {
      FLastDrawnHeading = st.FBoatHeading;
      FLastDrawnCameraHeading = st.FCameraHeading;
      ctx_.Map->MapShowHeadings();
      ShowHeadings();
      if (ctx_.Settings->LightAuto) needs_.ApplyLightDirection(int(std::trunc(st.FBoatHeading)));
    }
  }
  // The mark table changed (the loader fills it during a build: it is read
  // once the source is ready).
  if (hs->LoaderState == 2 && MarkTable[0].Key == 2 && st.FMarksEnabled) {
    needs_.ClearSelection();
    if (ctx_.Face) ctx_.Face->RefreshMarks();
    needs_.RefreshLines(false);
  }
  // Every half second: bearing labels, the sky at the boat's height, the net window.
  if (FHalfSecondTick) {
    needs_.PlaceBearingLabels();
    parts.SkyCube->setPosition(parts.SkyCube->position().x(), parts.BoatCube->position().y(),
                               parts.SkyCube->position().z());
    if (st.FNetInUse) needs_.UpdateNetInfoWindow();
    FHalfSecondClock = 0;
  }
  // The camera's move is taken; the service level is checked.
  if (ctx_.Requests.Take(TFrameRequest::Camera)) {
    needs_.CheckServiceLevel();
  }
}

// ---- live data ------------------------------------------------------------------------

void TFrameLoopArea::LiveData(bool& refresh) {
  TKVTBitmapHDS* hs = ctx_.HeightSource;
  TChartState& st = ctx_.State;
  TChartScene& parts = ctx_.Parts;
  TInfoRows& info = ctx_.Info;
  TFixData fix;
  // The newest fix, if any.
  const bool newFix = ctx_.Ship->ReadFix(fix);
  st.FLoggingSuspended = fix.LoggingDisabled;
  const double depth = fix.Depth;
  const int32_t scale = ctx_.Settings->HeightScale ? ctx_.Settings->HeightScale : 1;
  const std::string unit = " " + ctx_.Settings->DepthUnitSuffix;
  // The sounder's depth.
  if (info.InfoRowShown("Sounder Depth"))
    info.SetInfoRow("Sounder Depth", Printf("%.1f", MetresToDepthUnit(float(depth / scale))) + unit);
  PlaceDepthMarker(float(depth));
  bool accepted = false;
  if (newFix) {
    st.FSpeed = fix.SOG;
    st.FCourse = fix.COG;
    st.FBoatHeading = fix.Heading;
    st.FFixTime = fix.FixTime;
    st.FNetTemperature = fix.WaterTemp;
    // The roughness/hardness lamp.
    if (ctx_.Settings->EnableRH)
      needs_.ShowRHStatus(TShipData::IsBitSet(uint32_t(uint16_t(fix.Status2)), 2),
                          fix.Roughness != 0 || fix.Hardness != 0);
    // Temperature, speed and course.
    info.SetInfoRow("Net Temperature", Printf("%.1f", st.FNetTemperature));
    info.SetInfoRow("Speed Over Ground", Printf("%.1f", st.FSpeed));
    info.SetInfoRow("Course Over Ground", std::to_string(std::lround(st.FCourse)));
    // The heading arrow.
    if (sg::ArrowLine* arrow = parts.GLHeadingVector) {
      double l = st.FSpeed != 0 ? st.FSpeed * 0.51444444 * 60 * ctx_.Settings->HVTime * 4.2 : 200;
      if (hs->CellSize > 0) l /= hs->CellSize;
      arrow->height = float(l);
      arrow->structureChanged();
      arrow->setPosition(arrow->position().x(), arrow->position().y(), float(l * 0.5 * arrow->scale().z()));
    }
    // The jump test.
    accepted = AcceptFix(fix);
    FNoFixTicks = 0;
  } else {
    // No fix for several ticks: "no data".
    if (FNoFixTicks == 0) FNoFixTicks = 1;
    if (FNoFixTicks > 6) {
      needs_.ShowFixCheck(TFixCheck::NoData);
      FNoFixTicks = 1;
    }
  }
  if (!accepted) return;
  // An accepted fix: its depth and seabed read-outs.
  if (info.InfoRowShown("Sounder Depth"))
    info.SetInfoRow("Sounder Depth", Printf("%.1f", MetresToDepthUnit(float(depth / scale))) + unit);
  if (info.InfoRowShown("Hard / Rough Value")) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "H:%.4d  R:%.4d", int(fix.Hardness), int(fix.Roughness));
    info.SetInfoRow("Hard / Rough Value", buf);
  }
  if (info.InfoRowShown("Hard / Rough Desc")) {
    std::string desc;
    if (needs_.RHClassDescription(fix.Roughness, fix.Hardness, desc)) info.SetInfoRow("Hard / Rough Desc", desc);
  }
  // The data status.
  FBadFixCount = 0;
  needs_.ShowFixStatus(fix.Status1, false, st.FLoggingSuspended, depth, st.FLoggingSuspended);
  // The fix in cells, and how far since the last sounding.
  LatLongToMerc(FBoatMercX, FBoatMercY, fix.Lat, fix.Lon);
  float cx = 0, cy = 0;
  hs->LatLongToCell(fix.Lat, fix.Lon, cx, cy);
  const float x = -cx, z = cy;
  const double m = double(FLastPushX - x) * (FLastPushX - x) + double(FLastPushY - z) * (FLastPushY - z);
  // The last fix.
  st.FPrevFixLatitude = st.FViewLatitude = FLastFixLatitude = fix.Lat;
  st.FPrevFixLongitude = st.FViewLongitude = FLastFixLongitude = fix.Lon;
  FHaveFix = true;
  // The boat on the terrain, heading as the fix says.
  SetHeadingDirection(*parts.BoatCube, st.FBoatHeading);
  parts.BoatCube->setPosition(x, ctx_.Heights->TerrainHeightAt(x, z), z);
  // The next overlay draw re-centres the sky view once the boat nears its
  // edge; the sky camera's rig stays over the boat meanwhile.
  FKeepSkyOnBoat = needs_.KeepSkyOnBoat(ctx_.CurrentCamera() == parts.SkyCamera && ctx_.Follow->FollowingBoat());
  if (FKeepSkyOnBoat) parts.SkyCube->setPosition(parts.BoatCube->position());
  // Centring on the boat waits for a loaded raster.
  if (ctx_.Requests.Raised(TFrameRequest::Recentre)) {
    if (hs->LoaderState != 2) return;  // the caller ends the pass
    parts.SkyCube->setPosition(parts.BoatCube->position());
    ctx_.Requests.Take(TFrameRequest::Recentre);
  }
  // The sounding goes into the chart when the gate lets it.
  if (SoundingGateOpen(ctx_.Settings->InshoreMode != 0, hs->CellSize, m, fix.Status1, depth,
                       st.FRecordData))
    PushSounding(fix, m, x, z);
  refresh = true;
}

bool TFrameLoopArea::AcceptFix(const TFixData& fix) {
  TChartState& st = ctx_.State;
  const double d = DistanceBetween(fix.Lat, fix.Lon, st.FPrevFixLatitude, st.FPrevFixLongitude);
  if (d <= double(ConfigRecord.ThreeQuarterGrid) * ctx_.HeightSource->CellSize) {
    needs_.ShowFixCheck(TFixCheck::Accepted);
    return true;
  }
  if (++FBadFixCount >= FBadFixLimit) {
    FBadFixCount = 0;
    needs_.ShowFixCheck(TFixCheck::Forced);
    return true;
  }
  if (st.FPrevFixLatitude == 0 && st.FPrevFixLongitude == 0) return true;
  needs_.ShowFixCheck(TFixCheck::Jumped);
  return false;
}

void TFrameLoopArea::PushSounding(const TFixData& fix, double squaredMove, float x, float z) {
  TKVTBitmapHDS* hs = ctx_.HeightSource;
  // Seabed hardness and roughness points.
  FRegridDistance += squaredMove;
  FLastPushX = x;
  FLastPushY = z;
  const double step = ctx_.Settings->RegridStep;
  if (ctx_.Settings->EnableRH && !ctx_.Settings->PointEditOpen && (fix.Roughness != 0 || fix.Hardness != 0)) {
    TRHPoint p;
    p.x = float(FBoatMercX);
    p.y = float(FBoatMercY);
    p.rough = fix.Roughness;
    p.hard = fix.Hardness;
    needs_.ShowRHValueMarker(fix.Roughness, fix.Hardness);
    // A pass never waits for a busy source: the point is held, not lost.
    if (hs->LoaderState == 2)
      hs->InsertRHPoint(p);
    else
      FHeldRHPoints.push_back(p);
    if (FRegridDistance > kRegridDistance && ctx_.Settings->DynamicRH)
      hs->ReGridRHRaster(fix.Lon - step, fix.Lon + step, fix.Lat - step, fix.Lat + step);
    ++FPushCounter;
    if ((FPushCounter == 3 || FPushCounter == 8) && ctx_.Settings->DynamicRH &&
        (needs_.SeabedClassesShown() || ctx_.Map->MapShowsSeabedClasses()) && ctx_.Face)
      ctx_.Face->RefreshRHTexture();
    if (FPushCounter == 2 && ctx_.Map->MapMade()) needs_.RefreshDepthLayer();
    if (FPushCounter >= 10) FPushCounter = 0;
  }
  // Depth points.
  if (!ctx_.Settings->DynamicDepth || ctx_.Settings->PointEditOpen) return;
  TDepthPoint p;
  p.x = float(FBoatMercX);
  p.y = float(FBoatMercY);
  p.value = PushedHeight(fix.Depth, ctx_.State.FTideHeight, ctx_.Settings->HeightScale, LakeRecord.LakeMode != 0,
                         LakeRecord.LakeAltitude);
  ++FPushCount;
  if (hs->LoaderState == 2) {
    hs->InsertDepthPoint(p);
  } else {
    FHeldDepthPoints.push_back(p);
  }
  ctx_.Map->MapSoundingPushed();
  if (FRegridDistance > kRegridDistance) {
    if (hs->LoaderState == 2) {
      bool relief = false;
      try {
        relief = hs->ReGridRaster(fix.Lon - step, fix.Lon + step, fix.Lat - step, fix.Lat + step);
        ++FRegridCount;
      } catch (...) {
        // The distance restarts all the same.
      }
      // The re-grid marked the tiles of its window; a new relief goes on
      // the terrain.
      if (relief) needs_.ApplyReliefTexture();
      // Automatic colouring follows the re-grid.
      needs_.FollowAutoPaletteRange();
      // Soundings over ground the last build guessed from far away: the
      // window bent that guess only near the boat, so the same area is
      // built again, outside the pass, where a wait may run.
      if (hs->RebuildDue() && !FRebuildPending &&
          (!FRebuildClock.isValid() || FRebuildClock.hasExpired(FRebuildGapMs))) {
        FRebuildPending = true;
        QTimer::singleShot(0, &guard_, [this] { RunPendingRebuild(); });
      }
    }
    FRegridDistance = 0;
  }
}

void TFrameLoopArea::FlushHeldPoints() {
  for (const TDepthPoint& p : FHeldDepthPoints) ctx_.HeightSource->InsertDepthPoint(p);
  FHeldDepthPoints.clear();
  for (const TRHPoint& p : FHeldRHPoints) ctx_.HeightSource->InsertRHPoint(p);
  FHeldRHPoints.clear();
}

// ---- view refresh ---------------------------------------------------------------------

void TFrameLoopArea::ViewRefresh(bool movedByKeys) {
  TKVTBitmapHDS* hs = ctx_.HeightSource;
  TChartState& st = ctx_.State;
  TChartScene& parts = ctx_.Parts;
  scene::TGLTerrainRenderer* terrain = parts.TerrainRenderer1;
  ctx_.Requests.Take(TFrameRequest::View);
  // The reference point.
  sg::Camera* cam = ctx_.CurrentCamera();
  const bool following = ctx_.Follow->FollowingBoat();
  const bool boatRef = cam != parts.SkyCamera || following;
  QVector3D ref = terrain->absoluteToLocal(boatRef ? parts.BoatCube->absolutePosition() : cam->absolutePosition());
  // Far from the origin: the origin moves to a position that was read.
  if (std::fabs(ref.x()) > kFarJumpCells) {
    const double lat = FHaveFix ? FLastFixLatitude : st.FCentreLat;
    const double lon = FHaveFix ? FLastFixLongitude : st.FCentreLon;
    if (lat != 0 || lon != 0) {
      hs->SetRasterOrigin(lat, lon);
      float cx = 0, cy = 0;
      hs->LatLongToCell(lat, lon, cx, cy);
      parts.BoatCube->setPosition(-cx, parts.BoatCube->position().y(), cy);
      parts.SkyCube->setPosition(parts.BoatCube->position());
      FLastPushX = -cx;
      FLastPushY = cy;
      hs->ForceReload = true;
      ref = terrain->absoluteToLocal(parts.BoatCube->absolutePosition());
      // The raster must follow whatever the middle-third test says.
      FFollowPending = true;
      FFollowX = ref.x();
      FFollowY = ref.y();
      QTimer::singleShot(0, &guard_, [this] { RunPendingFollow(); });
    }
  }
  // The raster window follows; a reload waits, so it runs from the event loop.
  // While a build runs the centre is the loader's, and no reload may start.
  {
    const float third = float(hs->GridSize() / 3);
    const bool far = hs->LoaderState == 2 && (std::fabs(ref.x() - float(hs->CentreX)) > third ||
                                              std::fabs(ref.y() - float(hs->CentreY)) > third);
    hs->FollowPosition(ref.x(), ref.y());
    if (far && !FFollowPending) {
      FFollowPending = true;
      FFollowX = ref.x();
      FFollowY = ref.y();
      QTimer::singleShot(0, &guard_, [this] { RunPendingFollow(); });
    }
  }
  needs_.UpdateNetDisplay();
  // The model depth at the boat.
  if (hs->LoaderState == 2) {
    TReadGuard g(hs->Lock);
    PlaceBoatDisk();
    double d = ctx_.Heights->TerrainDepthAt(parts.BoatCube->absolutePosition());
    if (LakeRecord.LakeMode) d -= LakeRecord.LakeAltitude;
    const std::string unit = " " + ctx_.Settings->DepthUnitSuffix;
    const double shown = MetresToDepthUnit(float(-d));
    ctx_.Info.SetInfoRow("Model Depth", Printf("%.1f", shown) + unit);
    if (!following) PlaceDepthMarker(float(ctx_.Settings->HeightScale * d));
    if (parts.txtDepth)
      parts.txtDepth->text = QString::fromStdString("Model depth at boat: " +
                                                    Printf(ctx_.Settings->InshoreMode ? "%.1f" : "%.0f", shown) + unit);
    needs_.FeedCrossSection();
  }
  // The position the view shows.
  double lat = st.FViewLatitude, lon = st.FViewLongitude;
  if (!following || ctx_.Requests.Raised(TFrameRequest::Camera) || movedByKeys) {
    const QVector3D b = terrain->absoluteToLocal(parts.BoatCube->absolutePosition());
    hs->CellToLatLong(b.x(), b.y(), lat, lon);
    st.FViewLatitude = lat;
    st.FViewLongitude = lon;
  }
  if (lat != 0 && lon != 0) {
    st.FCentreLat = lat;
    st.FCentreLon = lon;
    ShowPosition(lat, lon);
  }
  ctx_.Map->MapShowBoat(lat, lon);
  needs_.PlaceNetDepthLabel();
}

void TFrameLoopArea::RunPendingFollow() {
  if (!FFollowPending || !ctx_.HeightSource) return;
  FFollowPending = false;
  // Outside the frame pass a wait may run: reload around the reference point.
  const QVector3D ref = ctx_.Parts.TerrainRenderer1->absoluteToLocal(ctx_.Parts.BoatCube->absolutePosition());
  ctx_.HeightSource->FollowPosition(ref.x(), ref.y());
}

void TFrameLoopArea::RunPendingRebuild() {
  FRebuildPending = false;
  TKVTBitmapHDS* hs = ctx_.HeightSource;
  // A reload around the boat, asked for by the same pass, builds anew anyway.
  if (!hs || !hs->RebuildDue() || FFollowPending) return;
  // The same box: no database read, the lists as they stand. A source that
  // is busy keeps it due for the next re-grid.
  QElapsedTimer took;
  took.start();
  if (!hs->RebuildInPlace(true)) return;
  ++FRebuildCount;
  FRebuildGapMs = 25 * took.elapsed();
  FRebuildClock.start();
}

void TFrameLoopArea::ShowPosition(double lat, double lon) {
  needs_.ShowPositionFields(lat, lon);
  std::string t;
  PositionToText(true, ctx_.Settings->UseUTM != 0, ctx_.Settings->AlwaysUTMZone, lat, lon, true, t);
  ctx_.Info.SetInfoRow("Latitude", t);
  PositionToText(false, ctx_.Settings->UseUTM != 0, ctx_.Settings->AlwaysUTMZone, lat, lon, true, t);
  ctx_.Info.SetInfoRow("Longitude", t);
}

// ---- asked by TerrainDisplay -------------------------------------------------------------

void TFrameLoopArea::TurnBoatToHeading() {
  SetHeadingDirection(*ctx_.Parts.BoatCube, ctx_.State.FBoatHeading);
  needs_.UpdateNetDisplay();
}

// ---- asked by Settings -------------------------------------------------------------------------

void TFrameLoopArea::RestBoatOnTerrain() {
  sg::Dummy* BoatCube = ctx_.Parts.BoatCube;
  if (BoatCube && ctx_.Parts.TerrainRenderer1 && ctx_.HeightSource && ctx_.HeightSource->LoaderState == 2) {
    const QVector3D p = BoatCube->position();
    BoatCube->setPosition(p.x(), ctx_.Heights->TerrainHeightAt(p.x(), p.z()), p.z());
  }
}

// ---- asked by the input area ----------------------------------------------------------------

void TFrameLoopArea::TurnBoatTo(float heading) {
  if (ctx_.Parts.BoatCube) SetHeadingDirection(*ctx_.Parts.BoatCube, heading);
}

}  // namespace hx::chart
