// The chart window's terrain modes: map resolution, lake and sea, the sea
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

#include "chart/TerrainLayers.h"
#include "chart/View3D.h"
#include "controls/Prompt.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "mapedit/History.h"
#include "mapedit/Lakes.h"
#include "mapedit/LightFrm.h"
#include "platform/CaseFs.h"
#include "platform/gui/GuardedWait.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scenegraph/Cadencer.h"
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

// Builds the terrain menus, the mode label and the light, and handles the mode changes they start.
// For a new map resolution, a lake or the sea, the handlers update the shared records, set
// ForceReload on the height source where needed, and have the position rebuilt through
// RebuildAtPosition or btnAcceptposClick. A spot picked in the 2D map moves the boat instead and
// lets the raster follow. BuildTerrainControls has to run before the menu handlers, since it makes
// their actions. Several choices are also stored as user settings.
const char* const kMaxResolutionQuestion =
    "Changing to max resolution will stop net tracking. Select [Yes] to continue and have the save net trackine "
    "dialog appear or [No] to cancel change of map view.";

// Sets the tick with the box's signals held back, so code that changes it for its own purposes
// does not start the handlers meant for the user's click. The blocker restores the earlier signal
// state when it goes out of scope.
void Quietly(QCheckBox* box, bool on) {
  const QSignalBlocker quiet(box);
  box->setChecked(on);
}

}  // namespace

// ---- creation -------------------------------------------------------------------------

void TView3Dfrm::BuildTerrainControls() {
  // The mode text in the status row, after the lake or rough-sea text.
  QWidget* row = pnlStatusBar ? pnlStatusBar : pnlTools;
  txtAlt = new QLabel("Mode: Sea  Alt: Sealevel", row);
  txtAlt->setObjectName("txtAlt");
  if (auto* bar = qobject_cast<QHBoxLayout*>(row->layout())) {
    // indexOf also gives -1 for a label that is not in this layout, so the text lands at the front
    // (-1 + 1 = 0). With the lake text at index 2 it goes in at 3.
    const int at = txtLake ? bar->indexOf(txtLake) : -1;
    bar->insertWidget(at + 1, txtAlt);
  }
  // The two System Mode entries (made with the settings, which tick them).
  if (!mnuSea) mnuSea = new QAction("Sea", this);
  if (!mnuSetupLake) mnuSetupLake = new QAction("Lakes...", this);
  // Set on both entries whether they were made here or earlier, because the handlers show the
  // current mode by their ticks.
  for (QAction* a : {mnuSea, mnuSetupLake}) a->setCheckable(true);
  QMenu* mode = TopMenu("System")->addMenu("System Mode");
  mode->addAction(mnuSea);
  mode->addAction(mnuSetupLake);
  // triggered comes from the user's choice and not from setChecked, so the handlers can set the
  // ticks without calling themselves again.
  connect(mnuSea, &QAction::triggered, this, [this] { mnuSeaClick(); });
  connect(mnuSetupLake, &QAction::triggered, this, [this] { mnuSetupLakeClick(); });
  QMenu* display = TopMenu("Display");
  mnuDisplaySeaSurface = display->addAction("Display Sea Surface", this, [this] { mnuDisplaySeaSurfaceClick(); });
  mnuLightDirection = display->addAction("Light Direction", this, [this] { mnuLightDirectionClick(); });
  mnuDisplayDepth = display->addAction("Display Model Depth", this, [this] { mnuDisplayDepthClick(); });
  mnuDisplayDepth->setCheckable(true);
  QMenu* debug = TopMenu("Debug");
  mnuWireFrame = debug->addAction("Wire Frame");
  mnuWireFrame->setCheckable(true);
  connect(mnuWireFrame, &QAction::triggered, this, [this](bool on) { SetTerrainWireFrame(on); });
  mnuShowErrors = debug->addAction("Show Errors", this, [this] { mnuShowErrorsClick(); });
  mnuShowErrors->setCheckable(true);
  mnuUpdateHistory = TopMenu("Help")->addAction("Recent Update History", this, [this] { mnuUpdateHistoryClick(); });

  // activated is sent only when the user picks an entry, so setCurrentIndex elsewhere does not
  // start a rebuild. The resolution work runs first, then the focus goes back to the view.
  connect(cbxMapResolution, &QComboBox::activated, this, [this] {
    cbxMapResolutionClick();
    cbxMapResolutionChange();
  });
  // Armed by the first picture, and only when the sea intro is chosen.
  connect(tmrTasks, &QTimer::timeout, this, [this] { tmrTasksTimer(); });

  // The light: a marker whose direction lights the relief, and the scene's lamp.
  LightVectorDummy = Scene->root().addNew<sg::Dummy>("LightVectorDummy");
  GLLightSource1 = Scene->root().addNew<sg::LightSource>("GLLightSource1");
  // ApplyLightDirection later moves the lamp in x and z only, so the height of 500 set here stays.
  GLLightSource1->setPosition(0, 500, 0);
  GLLightSource1->diffuse = sg::Colour(0.4f, 0.4f, 0.4f, 1);
  GLLightSource1->specular = sg::Colour(0, 0, 0, 1);
  // The model depth read-out the frame loop writes.
  hudBoatDepth = txtDepth;
  // The menu tick starts from what the read-out shows; without a read-out it stays off.
  mnuDisplayDepth->setChecked(txtDepth && txtDepth->visible);
  RebuildAtPosition = [this] { Cameras->btnAcceptposClick(); };
}

// ---- a position picked in the 2D map ------------------------------------------------------

void TView3Dfrm::MapUpdate(void*, int heading, double longitude, double latitude) {
  // 1. The map closed.
  if (latitude == 0 && longitude == 0) return;
  if (!FHeightSource) return;
  // 2.
  Quietly(chkFollow, false);
  // The box changed without signals, so the position fields are unlocked by hand.
  Cameras->SetPositionFieldsReadOnly(false);
  float cx = 0, cy = 0;
  FHeightSource->LatLongToCell(latitude, longitude, cx, cy);
  const QVector3D s = TerrainRenderer1->scale();
  // Scene x runs against the raster's columns, hence the minus sign. With a scale of 2, cell (100,
  // 40) becomes x = -200, z = 80.
  const float x = -cx * s.x(), z = cy * s.y();
  BoatCube->setPosition(x, TerrainHeightAt(x, z), z);
  SkyCube->setPosition(BoatCube->position());
  // 3.
  FBoatHeading = FCourse = float(heading);
  RestoreCameraPreset(2, 2);
  SetHeadingDirection(*BoatCube, FBoatHeading);
  BoatNet->UpdateInfoHUD();
  if (!isMinimized() && GLSceneViewer1->isVisible()) GLSceneViewer1->setFocus();
  // 4. The raster follows the boat, or the sky camera where it looks.
  const QVector3D f = CurrentCamera() != SkyCamera || chkFollow->isChecked() ? BoatCube->position()
                                                                            : CurrentCamera()->absolutePosition();
  // Undoes the cell-to-scene conversion above: x = -200, z = 80 at scale 2 gives cell (100, 40)
  // again. A zero scale is replaced by 1 to avoid dividing by zero.
  FHeightSource->FollowPosition(-f.x() / (s.x() != 0 ? s.x() : 1), f.z() / (s.y() != 0 ? s.y() : 1));
  // The range, bearing and picture below are brought up to date only after the loader reports
  // state 2.
  WaitUntil([this] { return FHeightSource->LoaderState == 2; });
  UpdateRangeBearingToBoat();
  FViewChanged = true;
  GLCadencer1->tick();
}

// ---- map resolution -----------------------------------------------------------------------

void TView3Dfrm::cbxMapResolutionChange() {
  if (!isMinimized() && GLSceneViewer1->isVisible()) GLSceneViewer1->setFocus();
  cbxMapResolution->update();
}

// Applies the chosen resolution in numbered steps: settle a running net track, note the new index,
// stop if nothing changes, store the new cell size, park or restore the net, rebuild at the
// position and refresh what depends on it. It does nothing without a selection or a height source.
void TView3Dfrm::cbxMapResolutionClick() {
  const int index = cbxMapResolution->currentIndex();
  if (index < 0 || !FHeightSource) return;
  // 1.
  const bool netTracking = FNetTrackingKind != 0 || (actTrackNet && actTrackNet->isChecked());
  // Asked only on entering index 5 with net tracking on: going from 3 to 5 asks, picking 5 again
  // does not.
  if (index == 5 && FMapResolutionIndex != 5 && netTracking) {
    if (!AskYesNo(kMaxResolutionQuestion, PromptIcon::Warning)) {
      const QSignalBlocker quiet(cbxMapResolution);
      // FMapResolutionIndex still holds the old choice, as it is updated only further down, so the
      // box returns to it.
      cbxMapResolution->setCurrentIndex(FMapResolutionIndex);
      return;
    }
    AskSaveNetTrack();
  }
  // 2.
  if (FMapResolutionIndex < index || FMapResolutionIndex == 5) FHeightSource->ForceReload = true;
  // Has to follow the comparison above, which needs the previous index: 2 to 4 forces a reload, 4
  // to 2 does not, and leaving 5 does.
  FMapResolutionIndex = index;
  // Read before the box is cleared below, so that the user's choice can be put back after the
  // rebuild.
  const bool follow = chkFollow->isChecked();
  // 3.
  if (index == HalvorixRecord.MapResolution && !FForceMapResolution) return;
  FReloading = true;
  FMapResolutionChange = true;
  // Whatever happens from here, the window comes back usable.
  struct Finally {
    TView3Dfrm& w;
    ~Finally() {
      w.GLSceneViewer1->unsetCursor();
      w.pnlLeftToolbar->setEnabled(true);
      w.pnlTools->setEnabled(true);
      w.FMapResolutionChange = false;
      w.FReloading = false;
      // Has to come after HeightSourceResolution is updated, because the height factor divides by
      // the cell size: with both scales at 1, cells of 10 give 12.8 and cells of 20 give 6.4.
      w.ApplyVerticalScale();
    }
  } finally{*this};
  try {
    if (MarksLines) MarksLines->SetCellSize(FHeightSource->CellSize);
    EndBearingMode();
    FForceMapResolution = false;
    Quietly(chkFollow, false);
    HalvorixRecord.MapResolution = index;
    // Inshore mode and the other mode each remember their own resolution under a separate key.
    WriteUserSetting(HalvorixRecord.InshoreMode ? "MapResolution" : "MapResolutionDS", "i", int64_t(index));
    FHeightSource->CellSize = CellSizeForLatitude(FCentreLat);
    HalvorixRecord.HeightSourceResolution = FHeightSource->CellSize;
    HalvorixRecord.MaxResolution = index == 5;
    // 4. The widest resolution has no room for the net.
    if (index == 5) {
      // Saved once per stay at index 5. A forced second pass would otherwise overwrite the saved
      // state with the zero and false set just below.
      if (!FNetStateSaved) {
        FSavedNetTrackingKind = FNetTrackingKind;
        FSavedNetInUse = FNetInUse;
        FNetStateSaved = true;
      }
      FNetTrackingKind = 0;
      SetNetInUse(false);
      if (actTrackNet) actTrackNet->setEnabled(false);
    }
    // 5.
    GLSceneViewer1->setCursor(Qt::WaitCursor);
    pnlLeftToolbar->setEnabled(false);
    pnlTools->setEnabled(false);
    // A failed rebuild is logged and not passed on, so the follow box, palette, net and plots
    // below are still brought up to date.
    try {
      if (RebuildAtPosition) RebuildAtPosition();
    } catch (const std::exception& e) {
      WriteBootLog(std::string("Map resolution change: ") + e.what(), true);
    } catch (...) {
      WriteBootLog("Map resolution change failed", true);
    }
    Quietly(chkFollow, follow);
    Cameras->SetPositionFieldsReadOnly(follow);
    pnlLeftToolbar->setEnabled(true);
    pnlTools->setEnabled(true);
    // The Auto button's range (its button opens a menu of areas).
    if (HalvorixRecord.AutoColour) Palettes->mnuImediateareaClick();
    Palettes->LegendChanged();
    // 6.
    if (index == 5) {
      spnWireOut->setReadOnly(true);
    } else {
      // Brings back the net as it was before index 5. Clearing the flag lets the next visit to
      // index 5 save a fresh state.
      if (FNetStateSaved) {
        FNetTrackingKind = FSavedNetTrackingKind;
        SetNetInUse(FSavedNetInUse);
        FNetStateSaved = false;
      }
      // The wire-out field opens only for a net in use with tracking kind 1 or 2, so this test has
      // to come after the saved kind is restored.
      if (FNetInUse && (FNetTrackingKind == 1 || FNetTrackingKind == 2)) spnWireOut->setReadOnly(false);
    }
    if (FNetInUse) ApplyNetSettings();
    LoadPlotterPlots(true);
    if (!isMinimized() && GLSceneViewer1->isVisible()) GLSceneViewer1->setFocus();
  } catch (...) {
    // The finally above puts the panels and cursor back.
  }
}

// ---- lake and sea -------------------------------------------------------------------------

void TView3Dfrm::mnuSeaClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Qt keeps override cursors on a stack, so each one set needs its restore. The destructor does
  // it on the early return and on exceptions too.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  mnuSea->setChecked(true);
  mnuSetupLake->setChecked(false);
  SetLakeMode(false, false, 0, "");
  lblVersion->setText(QString::fromStdString(FVersionText));
  txtAlt->setText("Mode: Sea  Alt: Sealevel");
  txtAlt->setStyleSheet(QString());
  if (txtLake) txtLake->setStyleSheet(QString());
  UpdateRoughSeaLabel();
  // Without a height source the mode and its labels have still changed; only the rebuild is left
  // out.
  if (!FHeightSource) return;
  // Set before the position is accepted, so the request is in place when the rebuild starts.
  FHeightSource->ForceReload = true;
  Cameras->btnAcceptposClick();
  Palettes->mnuImediateareaClick();
}

void TView3Dfrm::mnuSetupLakeClick() {
  if (!dataModule_) return;
  TdlgLakes dialog(*dataModule_, this);
  dialog.SetLatitude(float(FViewLatitude));
  dialog.SetLongitude(float(FViewLongitude));
  if (RunLakesDialog)
    RunLakesDialog(dialog);
  else
    ExecModal(dialog);
  const double lat = dialog.GotoLatitude, lon = dialog.GotoLongitude;
  // Uses FHeightSource without a test, so both callers check it first.
  const auto rebuild = [this] {
    FHeightSource->ForceReload = true;
    if (RebuildAtPosition)
      RebuildAtPosition();
    else
      Cameras->btnAcceptposClick();
  };
  // A zero in either coordinate skips the move. The move and the lake activation below are
  // independent, so one visit to the dialog can rebuild twice.
  if (lat != 0 && lon != 0 && FHeightSource) {
    // Degrees and UTM both: with the UTM display the go-to reads the
    // northing, easting and zone boxes.
    FillGoToFields(lat, lon);
    rebuild();
  }
  // Both are required: a lake mode that was already on does not refresh the labels unless this
  // dialog activated a lake.
  if (LakeRecord.LakeMode && dialog.LakeActivated) {
    lblVersion->setText(QString::fromStdString(FVersionText));
    txtAlt->setText(QString("Mode: Lake  Alt: %1m").arg(LakeRecord.LakeAltitude));
    if (txtLake) txtLake->setText("Lake: " + QString::fromStdString(LakeRecord.LakeName));
    mnuSea->setChecked(false);
    mnuSetupLake->setChecked(true);
    if (hudInfo) {
      hudInfo->text = QString::fromStdString(LakeRecord.LakeName);
      hudInfo->colour.setW(1);
    }
    if (FHeightSource) rebuild();
  }
}

// ---- the sea surface ------------------------------------------------------------------------

void TView3Dfrm::mnuDisplaySeaSurfaceClick() {
  TdlgSealevel dialog(this);
  dialog.chkDisplaySealevel->setChecked(HalvorixRecord.SeaLevel != 0);
  dialog.tbTransp->setValue(HalvorixRecord.SeaAlpha);
  // RunSealevelDialog, when set, takes the place of the modal run and its result counts as the
  // confirmation.
  const bool ok = RunSealevelDialog ? RunSealevelDialog(dialog) : ExecModal(dialog) == QDialog::Accepted;
  // Confirmed or not, the plane is made to cover the raster again (not after
  // the missing-texture message).
  const auto fitPlane = [this] {
    SeaPlane->width = SeaPlane->height = float(ConfigRecord.GridSize);
    SeaPlane->structureChanged();
  };
  if (!ok) {
    fitPlane();
    return;
  }
  const bool level = dialog.chkDisplaySealevel->isChecked();
  if (SeaPlane->visible) {
    const std::string sea = ConfigRecord.InstallPath + "/textures/sea1.jpg";
    if (!FileExistsCI(sea)) {
      ShowError("missing sea texture");
      // Leaves before anything is recorded, so the earlier level and transparency stay in the
      // record and in the settings.
      return;
    }
    HalvorixRecord.SeaLevel = level;
    HalvorixRecord.SeaAlpha = int16_t(dialog.tbTransp->value());
    sg::LibMaterial* m = GLMaterialLibrary1->find("seatex");
    m->material.blending = sg::BlendingMode::Transparency;
    const QVector3D p = SeaPlane->position();
    if (level) {
      // The slider counts in tenths: 7 gives an alpha of 0.7.
      m->material.diffuse.setW(HalvorixRecord.SeaAlpha / 10.0f);
      SeaPlane->setPosition(p.x(), 0, p.z());
    } else {
      m->material.diffuse.setW(0);
      // Switched off, the plane is sunk and made fully transparent but keeps its visible flag, so
      // the next confirmed choice comes through this branch again and can raise it to 0.
      SeaPlane->setPosition(p.x(), -400, p.z());
    }
  } else {
    // The plane stays as it is; the choice is kept for the next start.
    HalvorixRecord.SeaLevel = level;
    HalvorixRecord.SeaAlpha = int16_t(dialog.tbTransp->value());
  }
  WriteUserSetting("SeaAlpha", "i", int64_t(HalvorixRecord.SeaAlpha));
  WriteUserSetting("Sealevel", "b", HalvorixRecord.SeaLevel != 0);
  fitPlane();
}

void TView3Dfrm::tmrTasksTimer() {
  // Stopping the timer in its first timeout makes it fire once for each start.
  tmrTasks->stop();
  FSeaFlashing = true;
}

// ---- small handlers ----------------------------------------------------------------------------

void TView3Dfrm::mnuLightDirectionClick() {
  TfrmLight dialog(*this, this);
  if (RunModalDialog)
    RunModalDialog(dialog);
  else
    ExecModal(dialog);
}

void TView3Dfrm::mnuUpdateHistoryClick() {
  TdlgHistory dialog(this);
  if (RunModalDialog)
    RunModalDialog(dialog);
  else
    ExecModal(dialog);
}

void TView3Dfrm::mnuDisplayDepthClick() {
  const bool on = mnuDisplayDepth->isChecked();
  // The read-out may be missing; the choice is stored all the same.
  if (hudBoatDepth) hudBoatDepth->visible = on;
  WriteUserSetting("DisplayDepthData", "b", on);
}

void TView3Dfrm::mnuShowErrorsClick() { HalvorixRecord.ShowErrors = mnuShowErrors->isChecked() ? 1 : 0; }

}  // namespace hx::chart
