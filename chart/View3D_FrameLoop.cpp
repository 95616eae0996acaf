// The chart window's frame loop: live data from the ship record, the boat,
// the soundings pushed into the height source, re-grids, the raster window
// around the boat and the read-outs; and the conversions between depths,
// scene heights and raster cells.
//
// A pass runs inside the cadencer, where no wait may start: work that must
// wait for the height source (a reload around the boat) is posted to the
// event loop, and soundings that meet a busy source are held and handed over
// at the next pass that finds it ready.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <cstdio>

#include "chart/DepthLegend.h"
#include "chart/CameraRig.h"
#include "chart/View3D.h"
#include "foundation/Format.h"
#include "foundation/KVXFunctions.h"
#include "foundation/LLFunctions.h"
#include "foundation/Mercator.h"
#include "foundation/ProgressWindow.h"
#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
#include "mapedit/MapFrm.h"
#include "mapedit/RHGrid.h"
#include "mapedit/RHPalette.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Material.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"
#include "store/LivePush.h"

namespace hx::chart {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Measured in raster cells from the raster origin along local x; beyond it ViewRefresh moves the
// origin to a known position.
constexpr double kFarJumpCells = 10000;

// The format must take exactly one double. snprintf cuts the result at 63 characters instead of
// overrunning the buffer.
std::string Printf(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

// ---- pure rules ------------------------------------------------------------------

bool TView3Dfrm::SoundingGateOpen(bool inshore, int32_t cellSize, double squaredMove, int16_t status1,
                                  double depth, bool recordData) {
  return hx::SoundingGateOpen(inshore, cellSize, squaredMove, status1, depth, recordData);
}

// Depth arrives as metres times heightScale and is positive downwards, while raster heights are
// negative below the water. With scale 10, depth 250 and tide 1.5 the result is 15 - 250 = -235; a
// lake altitude of 100 adds 1000 and gives 765.
float TView3Dfrm::PushedHeight(double depth, float tideHeight, int32_t heightScale, bool lakeMode,
                               int32_t lakeAltitude) {
  double h = double(heightScale) * tideHeight - depth;
  if (lakeMode) h += double(lakeAltitude) * heightScale;
  return float(h);
}

// Turns a vector in local raster axes into degrees from 0 to 360. (0, -1) gives 0, (-1, 0) gives
// 90, (0, 1) gives 180 and (1, 0) gives 270; sums below zero are wrapped by adding 360. A plain
// (0, 0) gives 270 rather than an error.
float TView3Dfrm::HeadingOfVector(float vx, float vy) {
  double a = std::atan2(double(vy), -double(vx)) * 180.0 / kPi + 90.0;
  if (a < 0) a += 360.0;
  return float(a);
}

// Scene x runs against cell x, hence the minus on the cosine: heading 0 points along +z and
// heading 90 along -x. The object's vertical component is kept.
void TView3Dfrm::SetHeadingDirection(sg::SceneObject& object, float heading) {
  const double a = (90.0 - heading) * kPi / 180.0;
  object.setDirection(QVector3D(float(-std::cos(a)), object.direction().y(), float(std::sin(a))));
}

// ---- conversions -------------------------------------------------------------------

double TView3Dfrm::DepthToSceneHeight(double value) const {
  // The value is in depth units before HeightScale. With scale 10 and a renderer z scale of 1,
  // 12.8 becomes a scene height of 1. SceneHeightToDepth undoes the same steps, so both must
  // change together.
  return HalvorixRecord.HeightScale * value / 128.0 * TerrainRenderer1->scale().z();
}

double TView3Dfrm::SceneHeightToDepth(double height) const {
  const double z = TerrainRenderer1->scale().z();
  // A zero scale on either side has no inverse; the answer is then 0 instead of a division by
  // zero.
  if (z == 0 || HalvorixRecord.HeightScale == 0) return 0;
  return height / z * 128.0 / HalvorixRecord.HeightScale;
}

// Reads the raster itself, not the drawn scene height, so the renderer's z scale must not be
// applied to the result. The sign of the raster is kept: ground below the water is negative.
// Without a source, or with scale 0, it returns 0.
double TView3Dfrm::TerrainDepthAt(const QVector3D& scenePoint) const {
  if (!FHeightSource || HalvorixRecord.HeightScale == 0) return 0;
  const QVector3D local = TerrainRenderer1->absoluteToLocal(scenePoint);
  return double(FHeightSource->InterpolatedHeight(local.x(), local.y())) / HalvorixRecord.HeightScale;
}

int32_t TView3Dfrm::CellSizeForLatitude(double latitude) const {
  const double metres =
      NauticalMilesToMetres(float(GetZoomRangeNm(HalvorixRecord.MapResolution, HalvorixRecord.InshoreMode != 0)));
  // Nearer the poles the cell size grows without bound.
  const double c = std::cos(CellSizeLatitude(latitude) * kPi / 180.0);
  // The zoom range is stretched by the latitude's cosine and spread over the grid. A range of 2048
  // metres, a cosine of 0.5 and 1024 cells give a cell size of 4. The result is never below 1,
  // because other code multiplies and divides by the cell size.
  const int grid = ConfigRecord.GridSize > 0 ? ConfigRecord.GridSize : 1024;
  if (c <= 0) return 1;
  return std::max<int32_t>(1, int32_t(std::nearbyint(metres / c / grid)));
}

// The height at which the boat sits at scene position (x, z). The order of the cases matters: a
// set FBoatHeight rides above the ground but never over 0, lake mode uses the lake's altitude,
// ground above 0 lifts the boat 40 depth units clear of it, and otherwise it floats at 0.
float TView3Dfrm::TerrainHeightAt(float x, float z) {
  const float terrain = TerrainRenderer1->InterpolatedHeight(QVector3D(x, 0, z));
  if (FBoatHeight != 0) return std::min(0.0f, terrain + float(DepthToSceneHeight(FBoatHeight)));
  if (LakeRecord.LakeMode) return float(DepthToSceneHeight(LakeRecord.LakeAltitude));
  if (terrain > 0) return terrain + float(DepthToSceneHeight(40));
  return 0;
}

// Tells whether the camera had to be lifted. It acts just while the source is ready (LoaderState
// 2), since it depends on the terrain height under the camera; a camera below the ground is put 10
// scene units above it.
bool TView3Dfrm::KeepCameraAboveTerrain() {
  sg::Camera* cam = CurrentCamera();
  if (!cam || !FHeightSource || FHeightSource->LoaderState != 2) return false;
  const QVector3D p = cam->absolutePosition();
  const float ground = TerrainRenderer1->InterpolatedHeight(p);
  if (p.y() >= ground) return false;
  cam->setAbsolutePosition(QVector3D(p.x(), ground + 10, p.z()));
  return true;
}

void TView3Dfrm::PlaceDepthMarker(float depth) {
  if (HalvorixRecord.HeightScale == 0) return;
  // Takes a value already multiplied by HeightScale. The sign is dropped, so a positive sounder
  // depth and a negative raster height land on the same place of the legend.
  const double v = MetresToDepthUnit(std::fabs(depth / float(HalvorixRecord.HeightScale)));
  const long low = std::lround(Palettes->minDepth->currentText().toDouble());
  const long high = std::lround(Palettes->maxDepth->currentText().toDouble());
  // An empty legend range has no place for the marker.
  if (low == high || v < double(low) || v > double(high)) {
    Palettes->shpDepth->hide();
    return;
  }
  // Linear from the top of the legend. With a legend height of 202 and a range of 0 to 50, a depth
  // of 25 lies 200 * 25 / 50 = 100 pixels down, before the legend's own y and the 3 pixel shift
  // are applied.
  const int top = int(std::nearbyint((Palettes->DepthLegend->height() - 2) * (v - double(low)) / double(high - low))) +
                  Palettes->DepthLegend->y() - 3;
  Palettes->shpDepth->move(Palettes->shpDepth->x(), top);
  Palettes->shpDepth->show();
}

void TView3Dfrm::PlaceBoatDisk() {
  const QVector3D boat = BoatCube->absolutePosition();
  const float terrain = TerrainRenderer1->InterpolatedHeight(boat);
  const double depth = TerrainDepthAt(boat);
  // The disks float slightly above the seabed, by 2 depth units in water of 10 or more and by 0.1
  // in shallower water.
  const float lift = float(DepthToSceneHeight(std::fabs(depth) >= 10 ? 2 : 0.1));
  // The disks are children of the boat: their height is relative to it, in
  // the boat's scale.
  const float sy = BoatCube->scale().y() != 0 ? BoatCube->scale().y() : 1;
  // With terrain at -50, a lift of 1, the boat at 0 and a boat scale of 0.5, the relative height
  // is -49 / 0.5 = -98.
  const float y = (terrain + lift - boat.y()) / sy;
  GLDisk1->setPosition(GLDisk1->position().x(), y, GLDisk1->position().z());
  GLDisk2->setPosition(GLDisk2->position().x(), y, GLDisk2->position().z());
}

void TView3Dfrm::ShowHeadings() {
  const std::string deg = "\xC2\xBA";  // the degree sign of the read-outs
  SetInfoRow("Boat Heading", Printf("%.1f", FBoatHeading) + deg + "T");
  SetInfoRow("Camera Heading", Printf("%.1f", FCameraHeading) + deg + "T");
}

// Writing to an unknown row creates it, so no row has to be registered first.
void TView3Dfrm::SetInfoRow(const std::string& row, const std::string& text) { FInfoRows[row].Text = text; }

// A row that was never written counts as shown. Without that its first text would never be set, as
// callers ask here before they write. The lookup uses find so that asking does not create the row.
bool TView3Dfrm::InfoRowShown(const std::string& row) const {
  auto it = FInfoRows.find(row);
  return it == FInfoRows.end() || it->second.Shown;
}

// ---- the pass -------------------------------------------------------------------------

void TView3Dfrm::FinishPass() {
  if (!GLSceneViewer1) return;
  // Recording or a running speed timer needs a frame at each pass, even when nothing in the scene
  // changed.
  GLSceneViewer1->forceEveryPass =
      FForceEveryPass || Capture->FRecording || (ViewModes->SpeedTimer && ViewModes->SpeedTimer->isActive());
  if (!ViewModes->FFirstRenderDone) return;  // the first paint prepares itself
  ViewModes->PrepareOverlays();
  // The inset is drawn after the view's frame and shown by the next one. One
  // left behind by a change (its draws are spaced by PinPFrameRate) is drawn
  // here at the first pass at which nothing changed any more; its new picture
  // then makes the view draw once.
  if (GLSceneViewer1->forceEveryPass || !ViewModes->FPinPHooked || !HalvorixRecord.PinPDisplay ||
      !ViewModes->GLMemoryViewer1 || !ViewModes->FPinPCamera) {
    // Forgetting the pass key makes the catch-up start over: two passes with equal keys are needed
    // again before the inset is drawn here.
    ViewModes->FPinPPassKey = 0;
    return;
  }
  const uint64_t key = ViewModes->PinPKey();
  // With a drawn key A and a change to B, the first pass merely stores B; the second finds B
  // again, still different from A, and draws. While the key keeps changing nothing is drawn here.
  if (key != ViewModes->FPinPDrawnKey && key == ViewModes->FPinPPassKey && GLSceneViewer1->isVisible() &&
      !isMinimized()) {
    ViewModes->FPinPCatchUp = true;
    ViewModes->RefreshPinP();
    ViewModes->FPinPCatchUp = false;
  }
  ViewModes->FPinPPassKey = key;
}

void TView3Dfrm::GLCadencer1Progress(double deltaTime, double /*newTime*/) {
  // 1.
  if (!FHeightSource || FHeightSource->LoaderState == 1 || !CurrentCamera() || !FShipData) return;
  ++FPassCount;
  // Both signals are latched in members, so they outlast the early return for a reload below and
  // are handled by a later pass.
  if (TerrainDisplay->TakeHeightChange()) FHeightChanged = true;
  if (TerrainDisplay->TakeContoursReady()) FContoursChanged = true;
  // Soundings held while the source was busy.
  if ((!FHeldDepthPoints.empty() || !FHeldRHPoints.empty()) && FHeightSource->LoaderState == 2) FlushHeldPoints();
  // 2.
  KeepCameraAboveTerrain();
  // The camera has already been kept above the ground, but nothing else may touch the scene while
  // a reload runs.
  if (FReloading) return;
  // 3.
  FHalfSecondClock += deltaTime;
  // The clock is zeroed near the end of the pass, not here. A pass that returns early leaves it
  // running, so the next one ticks again and the half-second work is delayed, not skipped.
  FHalfSecondTick = FHalfSecondClock > 0.5;
  // 4. The information text fades.
  if (hudInfo->colour.w() > 0) {
    // The text loses 0.1 of opacity per second and is cut to 0 once below 0.1, so full opacity
    // lasts about nine seconds.
    const float a = hudInfo->colour.w() - float(deltaTime * 0.1);
    hudInfo->colour.setW(a < 0.1f ? 0 : a);
  }
  // The sea surface flashes and fades back to its setting.
  if (TerrainDisplay->FSeaFlashing) {
    sg::LibMaterial* sea = GLMaterialLibrary1->find("seatex");
    float& alpha = sea->material.diffuse[3];
    // The flash has three stages over successive passes: a hidden plane is shown at full opacity,
    // a visible one loses 0.3 per second, and below 0.1 the flash ends. From 1 that takes about
    // three seconds.
    if (alpha < 0.1f) {
      TerrainDisplay->FSeaFlashing = false;
      const bool level = HalvorixRecord.SeaLevel != 0;
      alpha = level ? HalvorixRecord.SeaAlpha / 10.0f : 0.0f;
      // With the sea level switched off the plane ends at opacity 0 and is parked at -400, out of
      // the way of the terrain.
      SeaPlane->setPosition(SeaPlane->position().x(), level ? 0 : -400, SeaPlane->position().z());
    } else if (SeaPlane->visible) {
      alpha -= float(deltaTime * 0.3);
    } else {
      alpha = 1;
      SeaPlane->width = SeaPlane->height = float(ConfigRecord.GridSize);
      SeaPlane->structureChanged();
      SeaPlane->visible = true;
    }
  }
  // 5. A new raster or re-grid.
  if (FHeightChanged) {
    // Cleared before the handler runs, so a change raised during the handling is kept for the next
    // pass.
    FHeightChanged = false;
    sg::markSceneChanged();
    // One refresh of the 2D map for the whole change.
    const TMapRefreshHold mapRefresh(*ViewModes);
    TerrainDisplay->HeightChangedHandler();
    if (FRecentreOnBoat) {
      Cameras->NorthTspClick();
      Palettes->LegendChanged();
    } else if (FHeightSource->RasterChanged && chkFollow->isChecked()) {
      SkyCube->setPosition(BoatCube->position());
    }
    // Must follow the test of RasterChanged above, which decides whether the sky view is moved to
    // the boat.
    FHeightSource->SetRasterChanged(false);
    // The sea plane is centred on the raster window, with x negated as everywhere in the scene. A
    // left edge of 2000, a bottom of 3000 and a half grid of 512 put it at x = -2512, z = 3512.
    const int half = ConfigRecord.HalfGrid;
    SeaPlane->setPosition(float(-FHeightSource->WindowLeft - half), SeaPlane->position().y(),
                          float(FHeightSource->WindowBottom + half));
    RefreshTargets();
  }
  // 6.
  if (FHalfSecondTick) {
    CheckCursorLeftView();
    // 0 means fixes are arriving; LiveData starts the count at 1 when one is missing, and from
    // then on it grows by one per half-second tick.
    if (FNoFixTicks >= 1) ++FNoFixTicks;
  }
  // 7.
  if (HalvorixRecord.GhostMapView)
    ViewModes->ShowMapCursor();
  else if (MapViewCursor->visible)
    MapViewCursor->visible = false;
  // 8.
  if (FContoursChanged) {
    FContoursChanged = false;
    sg::markSceneChanged();
    TerrainDisplay->ContoursChangedHandler();
    FHeightSource->LastError.clear();
    if (progress_) progress_->Post(kProgressBarMessage, 0, 0);
  }
  // 9.
  bool refresh = FCameraChanged;
  // Blocks LiveData for this pass, so that a fix does not pull the boat away from where the user
  // has just moved it.
  bool movedByKeys = false;
  // 10. An orbit ended.
  if (FViewSettled) {
    refresh = movedByKeys = true;
    const QVector3D b = BoatCube->position();
    BoatCube->setPosition(b.x(), TerrainHeightAt(b.x(), b.z()), b.z());
    Marks->RefreshLines(true);
    LoadPlotterPlots(true);
    Marks->RefreshMarks();
    FViewSettled = false;
  }
  // 11.
  ProcessKeys(deltaTime, refresh, movedByKeys);
  // 12.
  if (FHalfSecondTick && MarksLines) {
    sg::Camera* cam = CurrentCamera();
    const QVector3D target = cam->target ? cam->target->absolutePosition() : cam->absolutePosition();
    const QVector3D v = cam->absolutePosition() - target;
    MarksLines->SetViewDirection(v.x(), v.y(), v.z());
  }
  // 13.
  if (chkFollow->isChecked() && !movedByKeys && !FMouseDragging) {
    bool endPass = false;
    LiveData(refresh);
    (void)endPass;
    // LiveData stopped halfway because the raster around the boat is not ready. The view must not
    // be refreshed for it yet, and FRecentreOnBoat stays set for a later fix.
    if (FRecentreOnBoat && FHeightSource->LoaderState != 2) return;
  } else if (FHalfSecondTick) {
    Supervision->UpdateDataStatus(0, true, false, 0);
    Supervision->SyncRecordData(FShipData->IsLoggingSuspended());
  }
  // 14.
  if (FCameraChanged) {
    if (!isMinimized() && GLSceneViewer1->isVisible() && GLSceneViewer1->isEnabled() && !GLSceneViewer1->hasFocus())
      GLSceneViewer1->setFocus();
    const QVector3D b = BoatCube->position();
    BoatCube->setPosition(b.x(), TerrainHeightAt(b.x(), b.z()), b.z());
  }
  // 15.
  if (FHalfSecondTick) {
    if (HalvorixRecord.SharedMemoryVersion >= 2) LoadPlotterPlots(false);
    Marks->UpdateRangeBearingToBoat();
    ReadTargets();
  }
  // 16.
  if (refresh || FViewChanged) ViewRefresh(movedByKeys);
  // 17. Headings.
  {
    sg::Camera* cam = CurrentCamera();
    // A camera without a target is measured against itself, which gives a zero vector instead of a
    // null access.
    const QVector3D target = cam->target ? cam->target->absolutePosition() : cam->absolutePosition();
    const QVector3D a = TerrainRenderer1->absoluteToLocal(cam->absolutePosition());
    const QVector3D b = TerrainRenderer1->absoluteToLocal(target);
    FCameraHeading = HeadingOfVector(a.x() - b.x(), a.y() - b.y());
    if (!chkFollow->isChecked()) {
      // Without following, the fix does not steer the read-out, so the heading is taken from the
      // boat object. Converting two points and subtracting them removes the renderer's own offset.
      const QVector3D d = TerrainRenderer1->absoluteToLocal(BoatCube->absolutePosition() +
                                                            BoatCube->absoluteDirection()) -
                          TerrainRenderer1->absoluteToLocal(BoatCube->absolutePosition());
      FBoatHeading = -HeadingOfVector(d.x(), d.y());
    }
    // Redrawing the headings, and turning the light in automatic mode, is done just when one of
    // the two values changed.
    if (FBoatHeading != FLastDrawnHeading || FCameraHeading != FLastDrawnCameraHeading) {
      FLastDrawnHeading = FBoatHeading;
      FLastDrawnCameraHeading = FCameraHeading;
      ViewModes->MapShowHeadings();
      ShowHeadings();
      if (HalvorixRecord.LightAuto) TerrainDisplay->ApplyLightDirection(int(std::trunc(FBoatHeading)));
    }
  }
  // 18. The mark table changed.
  if (MarkTable[0].Key == 2 && FMarksEnabled) {
    Marks->SetSelectedObject(nullptr);
    Marks->RefreshMarks();
    Marks->RefreshLines(false);
  }
  // 19.
  if (FHalfSecondTick) {
    Cameras->PlaceBearingLabel();
    Cameras->PlaceBearingStartLabel();
    // Only the height is copied; x and z of the sky view remain the user's or those set by the
    // follow code.
    SkyCube->setPosition(SkyCube->position().x(), BoatCube->position().y(), SkyCube->position().z());
    if (FNetInUse) BoatNet->UpdateNetInfoWindow();
    FHalfSecondClock = 0;
  }
  // 20.
  if (FCameraChanged) {
    // Cleared this late because the refresh decision, the boat's height and ViewRefresh all read
    // it earlier in the pass.
    FCameraChanged = false;
    Supervision->CheckServiceLevel();
  }
}

// ---- live data ------------------------------------------------------------------------

void TView3Dfrm::LiveData(bool& refresh) {
  TFixData fix;
  // 1.
  const bool newFix = FShipData->ReadFix(fix);
  // Taken on every call, even without a new fix, because the status updates depend on it.
  FLoggingSuspended = fix.LoggingDisabled;
  const double depth = fix.Depth;
  // A height scale of 0 would divide by zero in the read-outs below.
  const int32_t scale = HalvorixRecord.HeightScale ? HalvorixRecord.HeightScale : 1;
  const std::string unit = " " + HalvorixRecord.DepthUnitSuffix;
  // 2.
  if (InfoRowShown("Sounder Depth"))
    SetInfoRow("Sounder Depth", Printf("%.1f", MetresToDepthUnit(float(depth / scale))) + unit);
  PlaceDepthMarker(float(depth));
  bool accepted = false;
  if (newFix) {
    // Speed, course, heading and temperature are taken before the jump test, so a fix rejected for
    // its position still updates them. The boat's position waits until the fix is accepted.
    FSpeed = fix.SOG;
    FCourse = fix.COG;
    FBoatHeading = fix.Heading;
    FFixTime = fix.FixTime;
    FNetTemperature = fix.WaterTemp;
    // 3.1 The roughness/hardness lamp.
    if (HalvorixRecord.EnableRH)
      Supervision->ShowRHStatus(TShipData::IsBitSet(uint32_t(uint16_t(fix.Status2)), 2),
                                fix.Roughness != 0 || fix.Hardness != 0);
    // 3.2
    SetInfoRow("Net Temperature", Printf("%.1f", FNetTemperature));
    SetInfoRow("Speed Over Ground", Printf("%.1f", FSpeed));
    SetInfoRow("Course Over Ground", std::to_string(std::lround(FCourse)));
    // 3.3 The heading arrow.
    {
      // The arrow's length follows the speed: 10 knots are 5.144 metres per second, which with
      // HVTime 1 gives 5.144 * 60 * 4.2 = 1296, or about 129.6 at a cell size of 10. At speed 0 a
      // base length of 200 is used, so the arrow stays visible.
      double l = FSpeed != 0 ? FSpeed * 0.51444444 * 60 * HalvorixRecord.HVTime * 4.2 : 200;
      if (FHeightSource->CellSize > 0) l /= FHeightSource->CellSize;
      GLHeadingVector->height = float(l);
      GLHeadingVector->structureChanged();
      GLHeadingVector->setPosition(GLHeadingVector->position().x(), GLHeadingVector->position().y(),
                                   float(l * 0.5 * GLHeadingVector->scale().z()));
    }
    // 3.4 The jump test.
    accepted = AcceptFix(fix);
    // 3.5
    FNoFixTicks = 0;
  } else {
    // 4.
    if (FNoFixTicks == 0) FNoFixTicks = 1;
    // The count reaches 7 after six half-second ticks, so the missing data is reported after about
    // three seconds. Going back to 1, not 0, repeats the report at the same interval until a fix
    // arrives.
    if (FNoFixTicks > 6) {
      Supervision->ShowFixCheck(TSupervisionArea::TFixCheck::NoData);
      FNoFixTicks = 1;
    }
  }
  // Covers both a missing and a rejected fix: the boat stays where it is and no refresh is asked
  // for.
  if (!accepted) return;
  // 5.1
  if (InfoRowShown("Sounder Depth"))
    SetInfoRow("Sounder Depth", Printf("%.1f", MetresToDepthUnit(float(depth / scale))) + unit);
  if (InfoRowShown("Hard / Rough Value")) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "H:%.4d  R:%.4d", int(fix.Hardness), int(fix.Roughness));
    SetInfoRow("Hard / Rough Value", buf);
  }
  if (InfoRowShown("Hard / Rough Desc") && Palettes->FRHGrid)
    SetInfoRow("Hard / Rough Desc", Palettes->FRHGrid->ClassDescription(Roughness(fix.Roughness), Hardness(fix.Hardness)));
  // 5.2
  FBadFixCount = 0;
  Supervision->UpdateDataStatus(fix.Status1, false, FLoggingSuspended, depth);
  Supervision->SyncRecordData(FLoggingSuspended);
  // 5.3
  LatLongToMerc(FBoatMercX, FBoatMercY, fix.Lat, fix.Lon);
  float cx = 0, cy = 0;
  FHeightSource->LatLongToCell(fix.Lat, fix.Lon, cx, cy);
  const float x = -cx, z = cy;
  // The squared distance in cells from the last pushed sounding, not from the last fix, so slow
  // movement adds up until the gate opens. Moves of 3 and 4 cells give 25.
  const double m = double(FLastPushX - x) * (FLastPushX - x) + double(FLastPushY - z) * (FLastPushY - z);
  // 5.4
  FPrevFixLatitude = FViewLatitude = FLastFixLatitude = fix.Lat;
  FPrevFixLongitude = FViewLongitude = FLastFixLongitude = fix.Lon;
  FHaveFix = true;
  // 5.5
  SetHeadingDirection(*BoatCube, FBoatHeading);
  BoatCube->setPosition(x, TerrainHeightAt(x, z), z);
  FKeepSkyOnBoat = CurrentCamera() == SkyCamera && chkFollow->isChecked() && ViewModes->mnuKeepInView->isChecked();
  // The next overlay draw re-centres the sky view once the boat nears its edge.
  ViewModes->FKeepBoatInView = FKeepSkyOnBoat;
  Cameras->KeepSkyOnBoat(FKeepSkyOnBoat);
  // 5.6
  if (FRecentreOnBoat) {
    // Leaving before the gate keeps the last push position, so the distance travelled still counts
    // at the next accepted fix.
    if (FHeightSource->LoaderState != 2) return;  // the caller ends the pass
    SkyCube->setPosition(BoatCube->position());
    FRecentreOnBoat = false;
  }
  // 5.7 - 5.9
  if (SoundingGateOpen(HalvorixRecord.InshoreMode != 0, FHeightSource->CellSize, m, fix.Status1, depth,
                       Supervision->RecordDataOn()))
    PushSounding(fix, m, x, z);
  // 5.10
  refresh = true;
}

// Compares a fix with the last accepted one; a rejected fix does not move that reference. Up to
// three quarters of the grid is plausible: 768 cells of size 10 allow 7680.
bool TView3Dfrm::AcceptFix(const TFixData& fix) {
  const double d = DistanceBetween(fix.Lat, fix.Lon, FPrevFixLatitude, FPrevFixLongitude);
  if (d <= double(ConfigRecord.ThreeQuarterGrid) * FHeightSource->CellSize) {
    Supervision->ShowFixCheck(TSupervisionArea::TFixCheck::Accepted);
    return true;
  }
  // Repeated jumps mean the boat really is elsewhere. With a limit of 3, two fixes are refused and
  // the third is taken, after which the boat is placed there.
  if (++FBadFixCount >= FBadFixLimit) {
    FBadFixCount = 0;
    Supervision->ShowFixCheck(TSupervisionArea::TFixCheck::Forced);
    return true;
  }
  // 0, 0 stands for no earlier fix, so the first one is accepted however far away it seems.
  if (FPrevFixLatitude == 0 && FPrevFixLongitude == 0) return true;
  Supervision->ShowFixCheck(TSupervisionArea::TFixCheck::Jumped);
  return false;
}

// Stores one accepted sounding, first as a roughness/hardness point and then as a depth point, and
// re-grids around the boat once enough distance has built up. x and z are the boat's scene
// position, and become the start of the next move.
void TView3Dfrm::PushSounding(const TFixData& fix, double squaredMove, float x, float z) {
  // 8.
  FRegridDistance += squaredMove;
  FLastPushX = x;
  FLastPushY = z;
  const double step = HalvorixRecord.RegridStep;
  // Either value alone is enough to store a point; both being zero means there is no reading. An
  // open point editor blocks the push, here and for the depth below.
  if (HalvorixRecord.EnableRH && !HalvorixRecord.PointEditOpen && (fix.Roughness != 0 || fix.Hardness != 0)) {
    TRHPoint p;
    p.x = float(FBoatMercX);
    p.y = float(FBoatMercY);
    p.rough = fix.Roughness;
    p.hard = fix.Hardness;
    if (Palettes->FRHGrid) Palettes->FRHGrid->ShowValueMarker(Roughness(fix.Roughness), Hardness(fix.Hardness));
    // A pass never waits for a busy source: the point is held, not lost.
    if (FHeightSource->LoaderState == 2)
      InsertRHPoint(p);
    else
      FHeldRHPoints.push_back(p);
    // Uses the same distance as the depth re-grid and must test it before that part restarts it.
    if (FRegridDistance > kRegridDistance && HalvorixRecord.DynamicRH)
      FHeightSource->ReGridRHRaster(fix.Lon - step, fix.Lon + step, fix.Lat - step, fix.Lat + step);
    ++FPushCounter;
    const bool rhShown = (Palettes->btnRoughHard && Palettes->btnRoughHard->isChecked()) ||
                         (ViewModes->MapViewVisible() && ViewModes->MapView->btnShowRH->isChecked());
    // The counter spreads the costly redraws over a cycle of ten pushes: the depth layer at the
    // 2nd, the texture at the 3rd and 8th. At 10 it returns to 0.
    if ((FPushCounter == 3 || FPushCounter == 8) && HalvorixRecord.DynamicRH && rhShown) RefreshRHTexture();
    if (FPushCounter == 2 && ViewModes->MapView) TerrainDisplay->RefreshDepthLayer();
    if (FPushCounter >= 10) FPushCounter = 0;
  }
  // 9.
  if (!HalvorixRecord.DynamicDepth || HalvorixRecord.PointEditOpen) return;
  TDepthPoint p;
  p.x = float(FBoatMercX);
  p.y = float(FBoatMercY);
  p.value = PushedHeight(fix.Depth, FTideHeight, HalvorixRecord.HeightScale, LakeRecord.LakeMode != 0,
                         LakeRecord.LakeAltitude);
  ++FPushCount;
  if (FHeightSource->LoaderState == 2) {
    FHeightSource->InsertDepthPoint(p);
  } else {
    FHeldDepthPoints.push_back(p);
  }
  ViewModes->MapSoundingPushed();
  if (FRegridDistance > kRegridDistance) {
    if (FHeightSource->LoaderState == 2) {
      bool relief = false;
      try {
        // The window reaches one RegridStep to each side of the fix in latitude and longitude. A
        // throw skips the count and leaves relief false, so no texture is applied.
        relief = FHeightSource->ReGridRaster(fix.Lon - step, fix.Lon + step, fix.Lat - step, fix.Lat + step);
        ++FRegridCount;
      } catch (...) {
        // The distance restarts all the same.
      }
      // The re-grid marked the tiles of its window; a new relief goes on
      // the terrain.
      if (relief) TerrainDisplay->ApplyReliefTexture();
      // Automatic colouring follows the re-grid; the whole terrain is
      // coloured again only when the range moved.
      if (Palettes->FLegendAuto) {
        const QString low = Palettes->minDepth->currentText(), high = Palettes->maxDepth->currentText();
        Palettes->AutoPaletteRange(2);
        if (low != Palettes->minDepth->currentText() || high != Palettes->maxDepth->currentText()) Palettes->LegendChanged();
      }
    }
    // Restarts whether the re-grid ran, failed or met a busy source. A missed one is made up for
    // after a further full distance, not at the next push.
    FRegridDistance = 0;
  }
}

// The source must be ready. Newest points go to the front, and the counts change under the same
// lock as the list, so another thread holding it does not see them disagree. A point raises both
// counts even if one value is zero.
void TView3Dfrm::InsertRHPoint(const TRHPoint& p) {
  auto l = FHeightSource->RHPoints.Lock();
  l->push_front(p);
  ++FHeightSource->RoughCount;
  ++FHeightSource->HardCount;
  l.Changed();
}

// Call it just with LoaderState 2. Points go in by order of arrival, and clearing each list
// afterwards keeps a sounding from being inserted twice.
void TView3Dfrm::FlushHeldPoints() {
  for (const TDepthPoint& p : FHeldDepthPoints) FHeightSource->InsertDepthPoint(p);
  FHeldDepthPoints.clear();
  for (const TRHPoint& p : FHeldRHPoints) InsertRHPoint(p);
  FHeldRHPoints.clear();
}

// ---- view refresh ---------------------------------------------------------------------

void TView3Dfrm::ViewRefresh(bool movedByKeys) {
  // 1.
  FViewChanged = false;
  // 2. The reference point.
  sg::Camera* cam = CurrentCamera();
  // The raster follows the boat, except in a sky view that is not following, where the user may
  // look at an area far from it.
  const bool boatRef = cam != SkyCamera || chkFollow->isChecked();
  QVector3D ref = TerrainRenderer1->absoluteToLocal(boatRef ? BoatCube->absolutePosition() : cam->absolutePosition());
  // 3. Far from the origin: the origin moves to a position that was read.
  if (std::fabs(ref.x()) > kFarJumpCells) {
    const double lat = FHaveFix ? FLastFixLatitude : FCentreLat;
    const double lon = FHaveFix ? FLastFixLongitude : FCentreLon;
    // 0, 0 means no position is known yet; the origin then stays where it is.
    if (lat != 0 || lon != 0) {
      FHeightSource->SetRasterOrigin(lat, lon);
      float cx = 0, cy = 0;
      FHeightSource->LatLongToCell(lat, lon, cx, cy);
      // Cell positions count from the origin, so the boat and the sky view must be placed again as
      // soon as it moves.
      BoatCube->setPosition(-cx, BoatCube->position().y(), cy);
      SkyCube->setPosition(BoatCube->position());
      // The last push position is in the old cells as well. Left alone, the next move would appear
      // thousands of cells long and be added to the re-grid distance.
      FLastPushX = -cx;
      FLastPushY = cy;
      FHeightSource->ForceReload = true;
      ref = TerrainRenderer1->absoluteToLocal(BoatCube->absolutePosition());
      // The raster must follow whatever the middle-third test says.
      FFollowPending = true;
      FFollowX = ref.x();
      FFollowY = ref.y();
      // A zero timer fires once control is back in the event loop, after this pass. Passing this
      // as its context drops the call if the window is destroyed first.
      QTimer::singleShot(0, this, [this] { RunPendingFollow(); });
    }
  }
  // 4. The raster window follows; a reload waits, so it runs from the event loop.
  {
    const float third = float(FHeightSource->GridSize() / 3);
    // Tested before FollowPosition so that it describes the centre as this pass found it. With a
    // grid of 1024 the reference point may stray about 341 cells from the centre in either
    // direction.
    const bool far = std::fabs(ref.x() - float(FHeightSource->CentreX)) > third ||
                     std::fabs(ref.y() - float(FHeightSource->CentreY)) > third;
    FHeightSource->FollowPosition(ref.x(), ref.y());
    // A follow already posted, possibly by the origin move above, is enough; a second timer would
    // repeat it.
    if (far && !FFollowPending) {
      FFollowPending = true;
      FFollowX = ref.x();
      FFollowY = ref.y();
      QTimer::singleShot(0, this, [this] { RunPendingFollow(); });
    }
  }
  // 5.
  BoatNet->UpdateInfoHUD();
  // 6.
  if (FHeightSource->LoaderState == 2) {
    // Held while the raster is read for the disks, the depth and the cross section, so that these
    // come from one state of it.
    TReadGuard g(FHeightSource->Lock);
    PlaceBoatDisk();
    double d = TerrainDepthAt(BoatCube->absolutePosition());
    // Depth in lake mode counts from the lake's surface: a raster height of 76.5 with an altitude
    // of 100 gives -23.5, shown as 23.5.
    if (LakeRecord.LakeMode) d -= LakeRecord.LakeAltitude;
    const std::string unit = " " + HalvorixRecord.DepthUnitSuffix;
    const double shown = MetresToDepthUnit(float(-d));
    SetInfoRow("Model Depth", Printf("%.1f", shown) + unit);
    // While following, LiveData places the marker from the sounder. PlaceDepthMarker divides by
    // the scale, so it is multiplied in here.
    if (!chkFollow->isChecked()) PlaceDepthMarker(float(HalvorixRecord.HeightScale * d));
    txtDepth->text = QString::fromStdString("Model depth at boat: " +
                                            Printf(HalvorixRecord.InshoreMode ? "%.1f" : "%.0f", shown) + unit);
    if (ViewModes->CrossSectionVisible()) ViewModes->FeedCrossSection();
  }
  // 7.
  double lat = FViewLatitude, lon = FViewLongitude;
  // While following, the fix's own position is shown. Once the user moves the boat or the camera,
  // the position is worked out from the boat's cell instead.
  if (!chkFollow->isChecked() || FCameraChanged || movedByKeys) {
    const QVector3D b = TerrainRenderer1->absoluteToLocal(BoatCube->absolutePosition());
    FHeightSource->CellToLatLong(b.x(), b.y(), lat, lon);
    FViewLatitude = lat;
    FViewLongitude = lon;
  }
  // 8.
  if (lat != 0 && lon != 0) {
    FCentreLat = lat;
    FCentreLon = lon;
    ShowPosition(lat, lon);
  }
  // 9.
  ViewModes->MapShowBoat(lat, lon);
  // 10.
  Cameras->PlaceNetDepthLabel();
}

void TView3Dfrm::RunPendingFollow() {
  if (!FFollowPending || !FHeightSource) return;
  // Cleared before the follow, so a request raised while the reload waits can post its own timer.
  FFollowPending = false;
  // Outside the frame pass a wait may run: reload around the reference point.
  const QVector3D ref = TerrainRenderer1->absoluteToLocal(BoatCube->absolutePosition());
  FHeightSource->FollowPosition(ref.x(), ref.y());
}

// Splits the position into whole degrees and decimal minutes without a sign, which the hemisphere
// boxes carry. 59.5125 shows as 59 and 30.750.
void TView3Dfrm::ShowPosition(double lat, double lon) {
  const double alat = std::fabs(lat), alon = std::fabs(lon);
  const double dlat = std::trunc(alat), dlon = std::trunc(alon);
  Lat_1->setText(QString::number(int(dlat)));
  Lat_2->setText(QString::fromStdString(FormatFloat("0.000", (alat - dlat) * 60)));
  cbxN->setCurrentIndex(lat > 0 ? 0 : 1);
  Long_1->setText(QString::number(int(dlon)));
  Long_2->setText(QString::fromStdString(FormatFloat("0.000", (alon - dlon) * 60)));
  cbxE->setCurrentIndex(lon > 0 ? 0 : 1);
  std::string northing, easting;
  LatLongToUtmText(true, 0, northing, lat, lon);
  LatLongToUtmText(false, 0, easting, lat, lon);
  edtNorthing->setText(QString::fromStdString(northing));
  edtEasting->setText(QString::fromStdString(easting));
  // Zones are 6 degrees wide, starting at 180 west: longitude 10.75 gives floor(31.79) + 1 = 32,
  // index 31. Longitude 180 would give zone 61, which the clamp below turns into the last entry.
  const int zone = int(std::floor((lon + 180.0) / 6.0)) + 1;
  cboZone->setCurrentIndex(std::clamp(zone - 1, 0, 59));
  cboNS->setCurrentIndex(lat >= 0 ? 0 : 1);
  std::string t;
  PositionToText(true, HalvorixRecord.UseUTM != 0, HalvorixRecord.AlwaysUTMZone, lat, lon, true, t);
  SetInfoRow("Latitude", t);
  PositionToText(false, HalvorixRecord.UseUTM != 0, HalvorixRecord.AlwaysUTMZone, lat, lon, true, t);
  SetInfoRow("Longitude", t);
}

}  // namespace hx::chart
