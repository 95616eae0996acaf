// The terrain display's modes: map resolution, lake and sea, the sea
// surface, the light dialog, positions picked in the 2D map and the small
// menu items of the terrain display.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include "chart/TerrainDisplayArea.h"
#include "chart/TerrainLayers.h"
#include "controls/Prompt.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "mapedit/ChartWindow.h"
#include "mapedit/History.h"
#include "mapedit/Lakes.h"
#include "mapedit/LightFrm.h"
#include "platform/CaseFs.h"
#include "platform/gui/GuardedWait.h"
#include "scene/GLTerrainRenderer.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Material.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/TexCombine.h"
#include "scenegraph/Text.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"

namespace hx::chart {

namespace {

const char* const kMaxResolutionQuestion =
    "Changing to max resolution will stop net tracking. Select [Yes] to continue and have the save net trackine "
    "dialog appear or [No] to cancel change of map view.";

}  // namespace

// ---- creation -------------------------------------------------------------------------

void TTerrainDisplayArea::BuildTerrainControls(const TWindowControls& controls) {
  txtLake = controls.LakeLabel;
  cbxMapResolution = controls.MapResolution;
  tmrTasks = controls.Tasks;
  mnuSea = controls.Sea;
  mnuSetupLake = controls.Lake;
  QObject* const owner = ctx_.Window;
  // The mode text in the status row, after the lake or rough-sea text.
  QWidget* row = controls.StatusRow;
  txtAlt = new QLabel("Mode: Sea  Alt: Sealevel", row);
  txtAlt->setObjectName("txtAlt");
  if (auto* bar = qobject_cast<QHBoxLayout*>(row->layout())) {
    const int at = txtLake ? bar->indexOf(txtLake) : -1;
    bar->insertWidget(at + 1, txtAlt);
  }
  // The two System Mode entries (made with the settings, which tick them).
  if (!mnuSea) mnuSea = new QAction("Sea", owner);
  if (!mnuSetupLake) mnuSetupLake = new QAction("Lakes...", owner);
  for (QAction* a : {mnuSea, mnuSetupLake}) a->setCheckable(true);
  QMenu* mode = ctx_.Menus->TopMenu("System")->addMenu("System Mode");
  mode->addAction(mnuSea);
  mode->addAction(mnuSetupLake);
  QObject::connect(mnuSea, &QAction::triggered, &guard_, [this] { mnuSeaClick(); });
  QObject::connect(mnuSetupLake, &QAction::triggered, &guard_, [this] { mnuSetupLakeClick(); });
  QMenu* display = ctx_.Menus->TopMenu("Display");
  mnuDisplaySeaSurface = display->addAction("Display Sea Surface", &guard_, [this] { mnuDisplaySeaSurfaceClick(); });
  mnuLightDirection = display->addAction("Light Direction", &guard_, [this] { mnuLightDirectionClick(); });
  mnuDisplayDepth = display->addAction("Display Model Depth", &guard_, [this] { mnuDisplayDepthClick(); });
  mnuDisplayDepth->setCheckable(true);
  QMenu* debug = ctx_.Menus->TopMenu("Debug");
  mnuWireFrame = debug->addAction("Wire Frame");
  mnuWireFrame->setCheckable(true);
  QObject::connect(mnuWireFrame, &QAction::triggered, &guard_, [this](bool on) { SetTerrainWireFrame(on); });
  mnuShowErrors = debug->addAction("Show Errors", &guard_, [this] { mnuShowErrorsClick(); });
  mnuShowErrors->setCheckable(true);
  mnuUpdateHistory =
      ctx_.Menus->TopMenu("Help")->addAction("Recent Update History", &guard_, [this] { mnuUpdateHistoryClick(); });

  if (cbxMapResolution)
    QObject::connect(cbxMapResolution, &QComboBox::activated, &guard_, [this] {
      cbxMapResolutionClick();
      cbxMapResolutionChange();
    });
  // Armed by the first picture, and only when the sea intro is chosen.
  if (tmrTasks) QObject::connect(tmrTasks, &QTimer::timeout, &guard_, [this] { tmrTasksTimer(); });

  // The light: a marker whose direction lights the relief, and the scene's lamp.
  LightVectorDummy = ctx_.Scene->root().addNew<sg::Dummy>("LightVectorDummy");
  GLLightSource1 = ctx_.Scene->root().addNew<sg::LightSource>("GLLightSource1");
  GLLightSource1->setPosition(0, 500, 0);
  GLLightSource1->diffuse = sg::Colour(0.4f, 0.4f, 0.4f, 1);
  GLLightSource1->specular = sg::Colour(0, 0, 0, 1);
  // The model depth read-out the frame loop writes.
  hudBoatDepth = ctx_.Parts.txtDepth;
  mnuDisplayDepth->setChecked(hudBoatDepth && hudBoatDepth->visible);
  RebuildAtPosition = [this] { needs_.RebuildAtPositionFields(); };
}

// ---- a position picked in the 2D map ------------------------------------------------------

void TTerrainDisplayArea::MapUpdate(void*, int heading, double longitude, double latitude) {
  // The map closed.
  if (latitude == 0 && longitude == 0) return;
  TKVTBitmapHDS* const source = ctx_.HeightSource;
  if (!source) return;
  TChartScene& parts = ctx_.Parts;
  TChartState& state = ctx_.State;
  // Following ends; the boat goes to the picked place.
  ctx_.Follow->SetFollowBoatQuietly(false);
  needs_.SetPositionFieldsReadOnly(false);
  float cx = 0, cy = 0;
  source->LatLongToCell(latitude, longitude, cx, cy);
  const QVector3D s = parts.TerrainRenderer1->scale();
  const float x = -cx * s.x(), z = cy * s.y();
  parts.BoatCube->setPosition(x, ctx_.Heights->TerrainHeightAt(x, z), z);
  parts.SkyCube->setPosition(parts.BoatCube->position());
  // The boat takes the map's heading; the view looks at it.
  state.FBoatHeading = state.FCourse = float(heading);
  if (ctx_.Face) ctx_.Face->RestoreCameraPreset(2, 2);
  needs_.TurnBoatToHeading();
  FocusView();
  // The raster follows the boat, or the sky camera where it looks.
  sg::Camera* const camera = ctx_.CurrentCamera();
  const QVector3D f = camera != parts.SkyCamera || ctx_.Follow->FollowingBoat() ? parts.BoatCube->position()
                                                                          : camera->absolutePosition();
  source->FollowPosition(-f.x() / (s.x() != 0 ? s.x() : 1), f.z() / (s.y() != 0 ? s.y() : 1));
  WaitUntil([source] { return source->LoaderState == 2; });
  ctx_.Calls.UpdateRangeBearingToBoat();
  ctx_.Requests.Raise(TFrameRequest::View);
  TickFrame();
}

// ---- map resolution -----------------------------------------------------------------------

void TTerrainDisplayArea::cbxMapResolutionChange() {
  FocusView();
  if (cbxMapResolution) cbxMapResolution->update();
}

void TTerrainDisplayArea::cbxMapResolutionClick() {
  if (!cbxMapResolution) return;
  const int index = cbxMapResolution->currentIndex();
  TKVTBitmapHDS* const source = ctx_.HeightSource;
  TChartState& state = ctx_.State;
  IChartWindow* const face = ctx_.Face;
  if (index < 0 || !source) return;
  // The widest resolution ends a running net track, if the user agrees.
  const bool netTracking = FNetTrackingKind != 0 || needs_.NetTrackRunning();
  if (index == 5 && state.FMapResolutionIndex != 5 && netTracking) {
    if (!AskYesNo(kMaxResolutionQuestion, PromptIcon::Warning)) {
      const QSignalBlocker quiet(cbxMapResolution);
      cbxMapResolution->setCurrentIndex(state.FMapResolutionIndex);
      return;
    }
    ctx_.Calls.AskSaveNetTrack();
  }
  // A finer resolution, or leaving the widest, reloads.
  if (state.FMapResolutionIndex < index || state.FMapResolutionIndex == 5) source->ForceReload = true;
  state.FMapResolutionIndex = index;
  const bool follow = ctx_.Follow->FollowingBoat();
  // Nothing more when the resolution is the one in use.
  if (index == ctx_.Settings->MapResolution && !FForceMapResolution) return;
  state.FReloading = true;
  FMapResolutionChange = true;
  // Whatever happens from here, the window comes back usable.
  struct Finally {
    TTerrainDisplayArea& a;
    ~Finally() {
      a.needs_.SetViewWaitCursor(false);
      a.needs_.EnableToolBars(true);
      a.FMapResolutionChange = false;
      a.ctx_.State.FReloading = false;
      a.ApplyVerticalScale();
    }
  } finally{*this};
  try {
    needs_.SetMarksCellSize(source->CellSize);
    if (face) face->EndBearingMode();
    FForceMapResolution = false;
    ctx_.Follow->SetFollowBoatQuietly(false);
    ctx_.Settings->MapResolution = index;
    WriteUserSetting(ctx_.Settings->InshoreMode ? "MapResolution" : "MapResolutionDS", "i", int64_t(index));
    source->CellSize = ctx_.Heights->CellSizeForLatitude(state.FCentreLat);
    ctx_.Settings->HeightSourceResolution = source->CellSize;
    ctx_.Settings->MaxResolution = index == 5;
    // The widest resolution has no room for the net.
    if (index == 5) {
      if (!FNetStateSaved) {
        FSavedNetTrackingKind = FNetTrackingKind;
        FSavedNetInUse = state.FNetInUse;
        FNetStateSaved = true;
      }
      FNetTrackingKind = 0;
      if (face) face->SetNetInUse(false);
      needs_.EnableNetTracking(false);
    }
    // The terrain is rebuilt at the position, with the tool bars off.
    needs_.SetViewWaitCursor(true);
    needs_.EnableToolBars(false);
    try {
      if (RebuildAtPosition) RebuildAtPosition();
    } catch (const std::exception& e) {
      WriteBootLog(std::string("Map resolution change: ") + e.what(), true);
    } catch (...) {
      WriteBootLog("Map resolution change failed", true);
    }
    ctx_.Follow->SetFollowBoatQuietly(follow);
    needs_.SetPositionFieldsReadOnly(follow);
    needs_.EnableToolBars(true);
    // The Auto button's range (its button opens a menu of areas).
    if (ctx_.Settings->AutoColour) needs_.AutoRangeImmediateArea();
    needs_.RedrawLegend();
    // The net comes back when leaving the widest resolution.
    if (index == 5) {
      if (face) face->SetWireOutSpinReadOnly(true);
    } else {
      if (FNetStateSaved) {
        FNetTrackingKind = FSavedNetTrackingKind;
        if (face) face->SetNetInUse(FSavedNetInUse);
        FNetStateSaved = false;
      }
      if (state.FNetInUse && (FNetTrackingKind == 1 || FNetTrackingKind == 2) && face)
        face->SetWireOutSpinReadOnly(false);
    }
    if (state.FNetInUse && face) face->ApplyNetSettings();
    if (face) face->LoadPlotterPlots(true);
    FocusView();
  } catch (...) {
    // The finally above puts the panels and cursor back.
  }
}

// ---- lake and sea -------------------------------------------------------------------------

void TTerrainDisplayArea::mnuSeaClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  mnuSea->setChecked(true);
  mnuSetupLake->setChecked(false);
  SetLakeMode(false, false, 0, "");
  needs_.ShowVersionText();
  txtAlt->setText("Mode: Sea  Alt: Sealevel");
  txtAlt->setStyleSheet(QString());
  if (txtLake) txtLake->setStyleSheet(QString());
  needs_.ShowRoughSeaLabel();
  if (!ctx_.HeightSource) return;
  ctx_.HeightSource->ForceReload = true;
  needs_.RebuildAtPositionFields();
  needs_.AutoRangeImmediateArea();
}

void TTerrainDisplayArea::mnuSetupLakeClick() {
  if (!ctx_.Data) return;
  TdlgLakes dialog(*ctx_.Data, ctx_.Window);
  dialog.SetLatitude(float(ctx_.State.FViewLatitude));
  dialog.SetLongitude(float(ctx_.State.FViewLongitude));
  if (ctx_.Dialogs.Run)
    ctx_.Dialogs.Run(dialog);
  else
    ExecModal(dialog);
  const double lat = dialog.GotoLatitude, lon = dialog.GotoLongitude;
  const auto rebuild = [this] {
    ctx_.HeightSource->ForceReload = true;
    if (RebuildAtPosition)
      RebuildAtPosition();
    else
      needs_.RebuildAtPositionFields();
  };
  if (lat != 0 && lon != 0 && ctx_.HeightSource) {
    // Degrees and UTM both: with the UTM display the go-to reads the
    // northing, easting and zone boxes.
    needs_.FillGoToFields(lat, lon);
    rebuild();
  }
  if (LakeRecord.LakeMode && dialog.LakeActivated) {
    needs_.ShowVersionText();
    txtAlt->setText(QString("Mode: Lake  Alt: %1m").arg(LakeRecord.LakeAltitude));
    if (txtLake) txtLake->setText("Lake: " + QString::fromStdString(LakeRecord.LakeName));
    mnuSea->setChecked(false);
    mnuSetupLake->setChecked(true);
    if (sg::HUDText* info = ctx_.Parts.hudInfo) {
      info->text = QString::fromStdString(LakeRecord.LakeName);
      info->colour.setW(1);
    }
    if (ctx_.HeightSource) rebuild();
  }
}

// ---- the sea surface ------------------------------------------------------------------------

void TTerrainDisplayArea::mnuDisplaySeaSurfaceClick() {
  TdlgSealevel dialog(ctx_.Window);
  dialog.chkDisplaySealevel->setChecked(ctx_.Settings->SeaLevel != 0);
  dialog.tbTransp->setValue(ctx_.Settings->SeaAlpha);
  const bool ok = (ctx_.Dialogs.Run ? ctx_.Dialogs.Run(dialog) : ExecModal(dialog)) == QDialog::Accepted;
  // Confirmed or not, the plane is made to cover the raster again (not after
  // the missing-texture message).
  sg::Plane* const sea = ctx_.Parts.SeaPlane;
  const auto fitPlane = [sea] {
    sea->width = sea->height = float(ConfigRecord.GridSize);
    sea->structureChanged();
  };
  if (!ok) {
    fitPlane();
    return;
  }
  const bool level = dialog.chkDisplaySealevel->isChecked();
  if (sea->visible) {
    const std::string texture = ConfigRecord.InstallPath + "/textures/sea1.jpg";
    if (!FileExistsCI(texture)) {
      ShowError("missing sea texture");
      return;
    }
    ctx_.Settings->SeaLevel = level;
    ctx_.Settings->SeaAlpha = int16_t(dialog.tbTransp->value());
    sg::LibMaterial* m = ctx_.Materials->find("seatex");
    m->material.blending = sg::BlendingMode::Transparency;
    const QVector3D p = sea->position();
    if (level) {
      m->material.diffuse.setW(ctx_.Settings->SeaAlpha / 10.0f);
      sea->setPosition(p.x(), 0, p.z());
    } else {
      m->material.diffuse.setW(0);
      sea->setPosition(p.x(), -400, p.z());
    }
  } else {
    // The plane stays as it is; the choice is kept for the next start.
    ctx_.Settings->SeaLevel = level;
    ctx_.Settings->SeaAlpha = int16_t(dialog.tbTransp->value());
  }
  WriteUserSetting("SeaAlpha", "i", int64_t(ctx_.Settings->SeaAlpha));
  WriteUserSetting("Sealevel", "b", ctx_.Settings->SeaLevel != 0);
  fitPlane();
}

void TTerrainDisplayArea::tmrTasksTimer() {
  tmrTasks->stop();
  FSeaFlashing = true;
}

void TTerrainDisplayArea::SeaFlashFades(double deltaTime) {
  if (!FSeaFlashing) return;
  sg::LibMaterial* sea = ctx_.Materials->find("seatex");
  float& alpha = sea->material.diffuse[3];
  sg::Plane* plane = ctx_.Parts.SeaPlane;
  if (alpha < 0.1f) {
    FSeaFlashing = false;
    const bool level = ctx_.Settings->SeaLevel != 0;
    alpha = level ? ctx_.Settings->SeaAlpha / 10.0f : 0.0f;
    plane->setPosition(plane->position().x(), level ? 0 : -400, plane->position().z());
  } else if (plane->visible) {
    alpha -= float(deltaTime * 0.3);
  } else {
    alpha = 1;
    plane->width = plane->height = float(ConfigRecord.GridSize);
    plane->structureChanged();
    plane->visible = true;
  }
}

// ---- small handlers ----------------------------------------------------------------------------

void TTerrainDisplayArea::mnuLightDirectionClick() {
  TfrmLight dialog(*ctx_.Face, ctx_.Window);
  if (ctx_.Dialogs.Run)
    ctx_.Dialogs.Run(dialog);
  else
    ExecModal(dialog);
}

void TTerrainDisplayArea::mnuUpdateHistoryClick() {
  TdlgHistory dialog(ctx_.Window);
  if (ctx_.Dialogs.Run)
    ctx_.Dialogs.Run(dialog);
  else
    ExecModal(dialog);
}

void TTerrainDisplayArea::mnuDisplayDepthClick() {
  const bool on = mnuDisplayDepth->isChecked();
  if (hudBoatDepth) hudBoatDepth->visible = on;
  WriteUserSetting("DisplayDepthData", "b", on);
}

void TTerrainDisplayArea::mnuShowErrorsClick() { ctx_.Settings->ShowErrors = mnuShowErrors->isChecked() ? 1 : 0; }

}  // namespace hx::chart
