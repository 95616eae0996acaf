// The boat and net area's side of the trawl net: the net dialog's calls, deploying
// and recovering the net, the wire-out box, the trawl window and the net's
// labels, the follow-boat camera's framing, terrain matching's colours and
// the net position handed to the plotter.
#include "chart/BoatNetArea.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <cmath>
#include <cstring>

#include "chart/BoatNetGeometry.h"
#include "chart/CameraRig.h"
#include "chart/ToolRowLayout.h"
#include "controls/IASciEdit.h"
#include "controls/Prompt.h"
#include "foundation/LLFunctions.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/UnitConversion.h"
#include "mapedit/NetFrm.h"
#include "mapedit/NetInfo.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/TerrainMatching.h"
#include "scenegraph/Camera.h"
#include "scenegraph/FreeForm.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"
#include <QVector2D>

namespace hx::chart {

namespace {

// The plotter block's net latitude and longitude (doubles).
constexpr size_t kPlotterNetLatitude = 65, kPlotterNetLongitude = 73;

// Halves round away from zero, as lround does: 2.5 gives 3 and -2.5 gives -3.
int RoundToInt(double v) { return int(std::lround(v)); }

// The "Keys that step the box" of the window's key handler.
bool IsStepKey(const QString& text) { return text == "+" || text == "-" || text == "="; }

// Filters the wire-out box's key presses for the area.
class WireOutKeys : public QObject {
 public:
  // The owner is the QObject parent, so the filter is freed with it. BuildNetControls passes
  // guard_, a member of the area, which keeps window_ from outliving the area it refers to.
  WireOutKeys(TBoatNetArea& area, QObject* owner) : QObject(owner), window_(area) {}
  // Returning true stops the box from handling the key. The result is therefore the inverse of
  // spnWireOutKeyPress: "+", "-" and "=" are held back from the box, other keys go on to it.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    return !window_.spnWireOutKeyPress(static_cast<QKeyEvent*>(e)->text());
  }

 private:
  TBoatNetArea& window_;
};

}  // namespace

// ---- the net dialog's calls --------------------------------------------------

void TBoatNetArea::RequestNetModelReload() { ctx_.Settings->UseNetModels = 1; }

int TBoatNetArea::WireOutSpin() const { return spnWireOut ? spnWireOut->value() : 0; }

// A value outside the box's range is clamped by setValue, so WireOutSpin may read back something
// else. Without a box the call does nothing.
void TBoatNetArea::SetWireOutSpin(int value, bool quietly) {
  if (!spnWireOut) return;
  // A QSignalBlocker on null blocks nothing. With quietly set, valueChanged stays silent, so the
  // new value does not run spnWireOutChange and through it ApplyNetSettings.
  const QSignalBlocker block(quietly ? spnWireOut : nullptr);
  spnWireOut->setValue(value);
}

bool TBoatNetArea::WireOutSpinReadOnly() const { return spnWireOut && spnWireOut->isReadOnly(); }
void TBoatNetArea::SetWireOutSpinReadOnly(bool readOnly) {
  if (spnWireOut) spnWireOut->setReadOnly(readOnly);
}

bool TBoatNetArea::UseNetSpread() const { return ctx_.Settings->UseNetSpread != 0; }
void TBoatNetArea::SetUseNetSpread(bool on) { ctx_.Settings->UseNetSpread = on ? 1 : 0; }
bool TBoatNetArea::UseNetOpening() const { return ctx_.Settings->UseNetOpening != 0; }
void TBoatNetArea::SetUseNetOpening(bool on) { ctx_.Settings->UseNetOpening = on ? 1 : 0; }

// Copies the dialog into the shared net settings, then rebuilds the net model and refreshes the
// read-outs from them. Without a dialog the settings stay as they are.
void TBoatNetArea::ApplyNetSettings() {
  TNetFrm* const dialog = ctx_.NetDialog;
  if (!dialog) return;
  TNetFrm& d = *dialog;
  // Whole metres of what the dialog shows; a length the dialog shows as the
  // window already holds it keeps its metres, so that a unit switched back
  // and forth does not drift by rounding.
  auto metres = [](TIASciEdit* e, float kept) {
    // With fathoms (1.8288 m), a kept 10 m shows as 5, and converting 5 back would give 9 m. Since
    // the shown 5 equals what the kept length rounds to, 10 is returned. A kept 0 goes through the
    // conversion.
    const int32_t shown = e->GetSciIntegerValue();
    if (kept != 0 && RoundToInt(MetresToDepthUnit(kept)) == shown) return kept;
    return float(RoundToInt(DepthUnitToMetres(float(shown))));
  };
  ctx_.State.FNetSettings.NetLength = metres(d.NetLength, ctx_.State.FNetSettings.NetLength);
  ctx_.State.FNetSettings.Sweep = metres(d.SweepEdit, ctx_.State.FNetSettings.Sweep);
  ctx_.State.FNetSettings.Opening = metres(d.edtOpening, ctx_.State.FNetSettings.Opening);
  // A combo box with nothing selected reports -1, which counts as type 0 here.
  const int type = std::max(0, d.cbxNettype->currentIndex());
  // Must follow the line that stores Opening, because the stored metres are what the ship data
  // receives. Type 0 is passed as 'M', other types as 'B', and nothing is sent while UseNetOpening
  // is on.
  if (ctx_.Ship && !UseNetOpening()) ctx_.Ship->SetNetOpening(type != 0 ? 'B' : 'M', ctx_.State.FNetSettings.Opening);
  ctx_.State.FNetSettings.Spread = metres(d.edtSpread, ctx_.State.FNetSettings.Spread);
  ctx_.State.FNetSettings.NetType = type;
  BuildNetModel(type, ctx_.State.FNetSettings.NetLength, ctx_.State.FNetSettings.Opening);
  ctx_.State.FNetSettings.DisplayNetDepth = d.DisplayDepthBox->isChecked();
  // Stored as the combo's zero-based index. NetOption() and SetNetOption() work with the system
  // number, one higher: index 1 is net system 2.
  ctx_.State.FNetSettings.NetOption = d.cbxNetOpt->currentIndex();
  if (hudNetDepth) hudNetDepth->visible = ctx_.State.FNetInUse && ctx_.State.FNetSettings.DisplayNetDepth;
  UpdateInfoHUD();
}

void TBoatNetArea::PutNetCubeAtZero() {
  if (ctx_.Parts.NetCube)
    ctx_.Parts.NetCube->setPosition(ctx_.Parts.NetCube->position().x(), 0, ctx_.Parts.NetCube->position().z());
}

// The ship data hands out the block's address first; the lock then covers both writes, so a reader
// that also takes it cannot see a new latitude beside an old longitude. Returns false, with
// nothing written, when the ship, the block or the lock is not available.
bool TBoatNetArea::WritePlotterNetPosition(double latitude, double longitude) {
  TPlotterData* data = nullptr;
  if (!ctx_.Ship || !ctx_.Ship->GetPlotterData(data) || !data) return false;
  TKVXSharedMemory& block = ctx_.Ship->PlotterDataBlock();
  if (!block.Lock()) return false;
  // Copied bytewise because offsets 65 and 73 are not aligned for doubles. The longitude starts
  // right after the latitude's eight bytes.
  std::memcpy(data->Bytes + kPlotterNetLatitude, &latitude, sizeof latitude);
  std::memcpy(data->Bytes + kPlotterNetLongitude, &longitude, sizeof longitude);
  block.Unlock();
  return true;
}

// ---- deploying and recovering ------------------------------------------------

// ---- the terrain matcher's search sector and the trawl information ---------

bool TBoatNetArea::SearchAreaWanted() const {
  if (ctx_.State.FNetSettings.NetOption + 1 != 2) return false;
  // Looks the dialog up among the window's children, so it relies on btnNetOutClick creating it
  // with ctx_.Window as parent. Before that first creation the sector counts as not wanted.
  const auto* net = ctx_.Window ? ctx_.Window->findChild<TNetFrm*>() : nullptr;
  return net && net->chkSearchArea && net->chkSearchArea->isChecked();
}

void TBoatNetArea::UpdateSearchArea() {
  if (SearchAreaWanted()) {
    ShowSearchArea();
  } else if (GLSearchArea && GLSearchArea->visible) {
    // Reached once per change from shown to hidden; later calls find the sector invisible and
    // leave the scene alone.
    GLSearchArea->visible = false;
    for (const char* corner : {"GLCorner5", "GLCorner6", "GLCorner7", "GLCorner8"})
      if (sg::SceneObject* c = ctx_.Scene->root().findChild(corner)) c->visible = false;
  }
}

void TBoatNetArea::ShowSearchArea() {
  // The lines object is made on first use and starts hidden, so the block below treats the first
  // call like any later reappearance.
  if (!GLSearchArea) {
    GLSearchArea = ctx_.Scene->root().addNew<sg::Lines>("GLSearchArea");
    GLSearchArea->lineColour = sg::Colour(1, 1, 0, 1);
    GLSearchArea->lineWidth = 2;
    GLSearchArea->nodesVisible = false;
    GLSearchArea->pickable = false;
    GLSearchArea->visible = false;
  }
  if (!GLSearchArea->visible) {
    GLSearchArea->visible = true;
    for (const char* corner : {"GLCorner5", "GLCorner6", "GLCorner7", "GLCorner8"})
      if (sg::SceneObject* c = ctx_.Scene->root().findChild(corner)) c->visible = false;
  }
  float inner = 0, outer = 0;
  int turning = 0;
  scene::GetMatchedNetPosition(inner, outer, turning);
  // Falls back to 1 without a height source or with a size that is not positive, so the outline is
  // not computed with a cell size of zero.
  const float cell = ctx_.HeightSource && ctx_.HeightSource->CellSize > 0 ? float(ctx_.HeightSource->CellSize) : 1;
  // The nodes are worked out from the boat's absolute position, so the object itself stays at the
  // origin; an offset here would be added on top of them.
  GLSearchArea->setPosition(0, 0, 0);
  GLSearchArea->nodes = SearchAreaOutline(ctx_.Parts.BoatCube->absolutePosition(), ctx_.State.FCourse, inner, outer,
                                          turning, cell, float(ctx_.Heights->DepthToSceneHeight(-FNetSensorData.NetDepth)));
}

TfrmNetInfo* TBoatNetArea::TrawlWindow() const { return frmNetInfo; }

TfrmNetInfo* TBoatNetArea::NetInfoWindow() const {
  return ctx_.Window ? ctx_.Window->findChild<TfrmNetInfo*>() : nullptr;
}

// Fills the window from the scene's current positions, so boat and net must already be placed for
// this frame. It returns early while the window, either cube or the height source is absent.
void TBoatNetArea::UpdateNetInfoWindow() {
  TfrmNetInfo* info = NetInfoWindow();
  if (!info || !ctx_.Parts.NetCube || !ctx_.Parts.BoatCube || !ctx_.HeightSource) return;
  // The bearing is taken from the boat model when one is loaded, else from its cube; the range
  // below uses the cube in both cases.
  const sg::SceneObject* model = BoatForm ? static_cast<sg::SceneObject*>(BoatForm) : ctx_.Parts.BoatCube;
  QVector3D boat = model->absolutePosition(), net = ctx_.Parts.NetCube->absolutePosition();
  // The height difference is dropped, so the bearing depends on the horizontal offset alone.
  const QVector3D v(boat.x() - net.x(), 0, boat.z() - net.z());
  const QVector3D cube = ctx_.Parts.BoatCube->absolutePosition();
  double boatLat = 0, boatLon = 0, netLat = 0, netLon = 0;
  // CellToLatLong takes x with its sign flipped and z as it is. Boat and net must be converted the
  // same way, or the range between them would be wrong.
  ctx_.HeightSource->CellToLatLong(-cube.x(), cube.z(), boatLat, boatLon);
  ctx_.HeightSource->CellToLatLong(-net.x(), net.z(), netLat, netLon);
  const auto range = float(DistanceBetween(boatLat, boatLon, netLat, netLon));
  // Beyond the raster's extent only the range means anything.
  if (double(range) > double(ctx_.HeightSource->CellSize) * double(ConfigRecord.GridSize)) {
    // With cells of 5 and a grid of 1000 the limit is 5000: a range of 6000 updates this one row,
    // and bearing, course and depths keep their earlier values.
    info->SetRange(range);
    return;
  }
  info->SetRange(range);
  info->SetBearing(needs_.FoldBearing(VectorBearing(v)));
  info->SetCOG(ctx_.State.FCourse);
  info->UpdateCOGOffset();
  info->SetModelDepth(float(-ctx_.Heights->TerrainDepthAt(net)));
  // The net's height plus its depth: 4 and 120 give 124. A height of 0 is taken as no reading and
  // shows 0 instead of the bare net depth.
  info->SetSensorDepth(FNetSensorData.NetHeight != 0 ? FNetSensorData.NetHeight + FNetSensorData.NetDepth : 0);
}

// ---- the net in use ---------------------------------------------------------

void TBoatNetArea::SetNetInUse(bool on) {
  const int system = NetOption();
  // Systems 4, 6 and 7 (combo indexes 3, 5 and 6) run without the wire-out box, so it stays hidden
  // for them even with the net out.
  const bool wireControls = on && system != 4 && system != 6 && system != 7;
  // The labels are null until BuildNetControls has made them, and the box may not have been
  // supplied, hence the test on each pointer.
  for (QWidget* w : std::initializer_list<QWidget*>{lblWireOut, spnWireOut, lblWireUnit})
    if (w) w->setVisible(wireControls);
  if (on) {
    // The terrain matcher's 20-second work runs on the next tick.
    if (system == 2) needs_.RunNetMatchingCheckSoon();
  } else {
    scene::ResetNetMatching();
    ctx_.Calls.AskSaveNetTrack();
  }
  // The tracking key changes here only while the camera follows the boat; in other views this call
  // leaves it as it was.
  if (ctx_.Follow->FollowingBoat()) needs_.AllowNetTracking(on);
  ctx_.State.FNetInUse = on;
  // The menu tick is a lasting choice and the net in use a passing state; the text needs both.
  // mnuDisplayWireoutClick applies the same pair from the menu's side.
  if (HUDWire) HUDWire->visible = on && mnuDisplayWireout && mnuDisplayWireout->isChecked();
  if (hudNetDepth) hudNetDepth->visible = on && FNetShown && ctx_.State.FNetSettings.DisplayNetDepth;
  spnWireOutChange(false);
  // Clears a colour that terrain matching may have left on the net.
  SetNetColour(TNetColour::Normal);
}

// ---- "Apply net" ----------------------------------------------------------------

void TBoatNetArea::btnNetOutClick() {
  // Refused before the dialog is made or shown, so neither the dialog nor the net settings are
  // touched at this resolution.
  if (ctx_.Settings->MapResolution == 5) {
    ++FNetRefusals;
    QApplication::beep();
    ShowInformation("Net display not available at max resolution");
    return;
  }
  TNetFrm* dialog = ctx_.NetDialog;
  // Made once and then reused through ctx_.NetDialog; the fields below are filled again from the
  // shared settings at each opening.
  if (!dialog) {
    dialog = new TNetFrm(*ctx_.Face, ctx_.Window);
    dialog->setObjectName("NetFrm");
    ctx_.NetDialog = dialog;
  }
  TNetFrm& d = *dialog;
  // The settings hold metres and the dialog shows whole depth units; ApplyNetSettings makes the
  // reverse trip and recognises these rounded values as unchanged.
  d.NetLength->SetSciIntegerValue(RoundToInt(MetresToDepthUnit(ctx_.State.FNetSettings.NetLength)));
  d.SweepEdit->SetSciIntegerValue(RoundToInt(MetresToDepthUnit(ctx_.State.FNetSettings.Sweep)));
  // Clamped before the cast because a stored -1 would otherwise wrap to 255 in the unsigned byte.
  d.NetType = uint8_t(std::clamp(ctx_.State.FNetSettings.NetType, 0, 2));
  d.cbxNettype->setCurrentIndex(ctx_.State.FNetSettings.NetType);
  d.DisplayDepthBox->setChecked(ctx_.State.FNetSettings.DisplayNetDepth);
  // The position is coded as 1, 2, 4 or 8, one value for each button, so at most one of the four
  // tests holds. A combined value such as 3 selects none.
  const int sensor = ctx_.State.FNetSettings.SensorPosition;
  d.HeadLineRBtn->setChecked(sensor == 1);
  d.PortRBtn->setChecked(sensor == 2);
  d.StarRBtn->setChecked(sensor == 4);
  d.CodEndRBtn->setChecked(sensor == 8);
  // A negative option leaves the dialog's own selection in place instead of clearing the combo.
  if (ctx_.State.FNetSettings.NetOption >= 0) d.cbxNetOpt->setCurrentIndex(ctx_.State.FNetSettings.NetOption);
  // Index 0, net system 1, is the one where the user may edit the box. Read only stops editing by
  // hand; SetWireOutSpin can still change the value.
  if (spnWireOut) spnWireOut->setReadOnly(ctx_.State.FNetSettings.NetOption != 0);
  d.show();
  d.raise();
}

// ---- the trawl window and the wire label ------------------------------------------

void TBoatNetArea::mnuTrawlInfoClick() {
  // Relies on the tick telling whether the window was open before the click, which the menu item's
  // handler restores before calling this.
  if (frmNetInfo && mnuTrawlInfo->isChecked()) {
    frmNetInfo->close();  // its close unticks the item and forgets it
    mnuTrawlInfo->setChecked(false);
    return;
  }
  if (!frmNetInfo) frmNetInfo = new TfrmNetInfo(*ctx_.Face, ctx_.Window);
  const int32_t scheme = ctx_.Settings->Interface;
  // Interface 2 forces dark and 3 forces light; other values follow the night scheme, so 1 is dark
  // only while FNightScheme is set.
  frmNetInfo->SetDarkMode(scheme == 2 || (scheme != 3 && ctx_.State.FNightScheme));
  frmNetInfo->show();
  mnuTrawlInfo->setChecked(true);
}

void TBoatNetArea::TrawlInfoClosed() {
  if (mnuTrawlInfo) mnuTrawlInfo->setChecked(false);
  // Forgotten at once rather than when the object is deleted, so the next menu click makes a new
  // window instead of reusing the closing one.
  frmNetInfo = nullptr;
}

void TBoatNetArea::mnuDisplayWireoutClick() {
  const bool on = mnuDisplayWireout->isChecked();
  if (HUDWire) HUDWire->visible = on && ctx_.State.FNetInUse;
  // Saved even with no net in use, when the text stays hidden. BuildNetControls reads it back for
  // the tick, and SetNetInUse shows the text once the net is out.
  WriteUserSetting("DisplayWireData", "b", on);
}

void TBoatNetArea::ShowTrawlValues(const TNetSensorData& net, float spread) {
  if (!frmNetInfo) return;
  frmNetInfo->SetNetDepth(net.NetDepth);
  frmNetInfo->SetTemperature(net.WaterTemp);
  // A spread of 0 means no new value, and the row keeps what it showed before.
  if (spread != 0) frmNetInfo->SetSpread(spread);
  frmNetInfo->SetHeading(net.NetHeading);
  frmNetInfo->SetNetHeight(net.NetHeight);
  frmNetInfo->SetOpening(net.NetOpening);
  frmNetInfo->SetWireOut(spnWireOut ? float(spnWireOut->value()) : 0);
  frmNetInfo->SetSensorDepth(net.NetHeight != 0 ? net.NetHeight + net.NetDepth : 0);
}

// ---- the wire-out box -------------------------------------------------------------

void TBoatNetArea::spnWireOutChange(bool fromBox) {
  TNetFrm* const dialog = ctx_.NetDialog;
  // Goes by the dialog's current selection, applied or not: from index 3 (net system 4) on, the
  // box does not drive the net. Calls with fromBox false end here too.
  if (!fromBox || !dialog || dialog->cbxNetOpt->currentIndex() >= 3) return;
  // The dialog needs the new length first, since ApplyNetSettings reads its fields back.
  dialog->SetWireOut(float(spnWireOut->value()));
  ApplyNetSettings();
}

bool TBoatNetArea::spnWireOutKeyPress(const QString& text) {
  if (IsStepKey(text)) return false;
  // Starting a running timer restarts it, so digits typed less than two seconds apart lead to one
  // save after the last of them.
  if (tmrSaveWireLenght) tmrSaveWireLenght->start();
  return true;
}

void TBoatNetArea::tmrSaveWireLenghtTimer() {
  tmrSaveWireLenght->stop();
  if (TNetFrm* const dialog = ctx_.NetDialog) {
    dialog->SetWireOut(float(spnWireOut->value()));
    ApplyNetSettings();
  }
  // Typing leaves the focus in the box; handing it back lets the chart view receive the keys
  // again.
  if (ctx_.Viewer) ctx_.Viewer->setFocus();
}

// ---- the follow-boat camera ----------------------------------------------------------

void TBoatNetArea::PlaceFollowCamera(const QVector3D& boat, const QVector3D& net, sg::Camera* camera,
                                   QVector3D& target) {
  if (!camera) return;
  // A camera that is not in use gets a resting target, the sky cube or else the boat, and the rest
  // is skipped unless the inset view shows it.
  if (ctx_.CurrentCamera() != camera) {
    target = ctx_.Parts.SkyCube ? ctx_.Parts.SkyCube->position() : boat;
    // The picture-in-picture view may still be looking through it.
    const bool inset = ctx_.Settings->PinPDisplay && ctx_.Settings->PinPCam == 1;
    if (!inset) return;
  }
  // The target is midway between boat and net, with the height averaged only while the net is in
  // use: boat at 10 and net at -30 give -10, otherwise 10.
  target = QVector3D((boat.x() + net.x()) / 2, ctx_.State.FNetInUse ? (boat.y() + net.y()) / 2 : boat.y(),
                     (boat.z() + net.z()) / 2);
  const float d = QVector2D(boat.x() - net.x(), boat.z() - net.z()).length();
  // The camera only backs away as the net falls back.
  if (std::fabs(d) < 1024 && d > ctx_.State.FFollowDistance + 2) {
    // The margin of 2 keeps small changes from moving the camera. From a follow distance of 50, a
    // net at 51 changes nothing and one at 53 puts the camera at 53, on the side of its cube it
    // was already on.
    ctx_.State.FFollowDistance = d;
    const QVector3D p = camera->position();
    camera->setPosition(p.x(), p.y(), p.z() < 0 ? -d : d);
  }
  // Kept above the seabed.
  if (ctx_.Parts.TerrainRenderer1 && ctx_.HeightSource && ctx_.HeightSource->LoaderState == 2) {
    // Where the camera will be once its cube sits on the target.
    const QVector3D at = camera->absolutePosition() -
                         (ctx_.Parts.FishCameraCube ? ctx_.Parts.FishCameraCube->position() : QVector3D()) +
                         (camera->parent() == ctx_.Parts.FishCameraCube ? target : QVector3D());
    const float ground = ctx_.Parts.TerrainRenderer1->InterpolatedHeight(at);
    // Compared as whole numbers, so a dip such as 9.3 against ground at 9.4 is ignored. At 4 over
    // ground at 9 the camera rises by 6, ending 1 above it.
    if (std::lround(at.y()) < std::lround(ground)) {
      const QVector3D p = camera->position();
      camera->setPosition(p.x(), p.y() + (ground - at.y()) + 1, p.z());
    }
  }
}

// ---- terrain matching -----------------------------------------------------------------

void TBoatNetArea::StepMatchColour(int32_t state) {
  FNetMatchState = state;
  // Counts state 2 in an unbroken run. The first six keep the colour the net had; the seventh
  // turns it orange, and another state starts the count again.
  FMatchCarryCount = state == 2 ? FMatchCarryCount + 1 : 0;
  // States 3 and 4 let a running blink finish; any other state ends it, and its own colour is
  // applied in this same call.
  if (FBlinkCount > 0 && state != 3 && state != 4) FBlinkCount = 0;
  if (FBlinkCount == 0) {
    switch (state) {
      case 0:
      case 1: SetNetColour(TNetColour::Red); break;
      case 2:
        if (FMatchCarryCount > 6) SetNetColour(TNetColour::Orange);
        break;
      case 3:
        SetNetColour(TNetColour::Green);
        FBlinkCount = 1;
        FBlinkOn = true;
        break;
      default: SetNetColour(TNetColour::Normal); break;
    }
    return;
  }
  // A new match blinks green for five updates.
  FBlinkOn = !FBlinkOn;
  // Starting from green with the count at 1, the next five calls give normal, green, normal,
  // green, normal. The count then reaches 6 and resets, so a further state 3 starts a new blink.
  SetNetColour(FBlinkOn ? TNetColour::Green : TNetColour::Normal);
  if (++FBlinkCount > 5) FBlinkCount = 0;
}

bool TBoatNetArea::MatchedNetPosition(const TNetSensorData& net, QPointF& merc) {
  if (!ctx_.HeightSource) return false;
  // The cosine of the chart centre's latitude, 0.5 at 60 degrees, which the matcher takes along
  // with the Mercator positions.
  const float k = float(std::cos(ctx_.State.FCentreLat * M_PI / 180));
  // A fix heading of exactly 0 far from the boat's own is a missing heading.
  float heading = ctx_.State.FBoatHeading;
  if (ctx_.State.FBoatHeading == 0 && ctx_.Parts.BoatCube) {
    const QVector3D d = ctx_.Parts.BoatCube->direction();
    // Gives 0 to 360 from the model's direction: x of -1 with z of 0 is 90, and a raw -45 becomes
    // 315.
    float model = float(std::atan2(-d.x(), d.z()) * 180 / M_PI);
    if (model < 0) model += 360;
    // The remainder measures the short way round. A model at 350 is 10 from north, so the heading
    // 0 stands; at 90 the model's heading replaces it.
    const float diff = std::fabs(std::remainder(model - ctx_.State.FBoatHeading, 360.0f));
    if (diff > 20) heading = model;
  }
  TNetFrm* const dialog = ctx_.NetDialog;
  // The dialog has its wire length in metres; without it the box's value is converted from the
  // depth unit.
  const int32_t wire = dialog ? dialog->GetWireOutMetres()
                              : RoundToInt(DepthUnitToMetres(float(spnWireOut ? spnWireOut->value() : 0)));
  scene::TNetMatchSensors sensors{net.NetDepth, net.NetHeight};
  double x = merc.x(), y = merc.y(), boatX = 0, boatY = 0;
  needs_.BoatMercator(boatX, boatY);
  float hit = 0, score = 0;
  int32_t state = 0;
  const bool found = scene::MatchNetPosition(sensors, wire, RoundToInt(ctx_.State.FNetSettings.Sweep), heading, boatX,
                                             boatY, k, *ctx_.HeightSource, x, y, hit, score, state);
  // A failed search counts as state 2, so seven in a row turn the net orange. The colour steps
  // before the return below, which leaves merc unchanged on failure.
  StepMatchColour(found ? state : 2);
  if (!found || (x == 0 && y == 0)) return false;
  merc = QPointF(x, y);
  return true;
}

bool TBoatNetArea::ShowITISphereChecked() const { return needs_.ShowCodEndSphere(); }

// ---- creation ------------------------------------------------------------------------

void TBoatNetArea::BuildNetControls() {
  sg::SceneObject& root = ctx_.Scene->root();
  // May be called again: the three blocks test their own members and skip what exists. This test
  // also stands for HUDWire and GLITINet, which are made with hudNetDepth.
  if (!hudNetDepth) {
    hudNetDepth = root.addNew<sg::HUDText>("hudNetDepth");
    hudNetDepth->font = ctx_.Font;
    hudNetDepth->align = sg::TextAlign::Centre;
    hudNetDepth->colour = sg::Colour(1, 1, 1, 1);
    hudNetDepth->visible = false;
    HUDWire = root.addNew<sg::HUDText>("HUDWire");
    HUDWire->font = ctx_.Font;
    HUDWire->x = 10;
    HUDWire->y = 50;
    HUDWire->colour = sg::Colour(1, 1, 0.4f, 1);
    HUDWire->visible = false;
    GLITINet = root.addNew<sg::Sphere>("GLITINet");
    GLITINet->radius = 0.5f;
    GLITINet->material().diffuse = sg::Colour(1, 0.5f, 0, 1);
    GLITINet->visible = false;
  }

  // Wire out beside its box on the top bar.
  if (spnWireOut && !lblWireOut) {
    // Its maximum follows the depth unit (set with the unit).
    spnWireOut->setMinimum(0);
    // The box must already have a parent widget, because its layout is asked for below.
    QWidget* const pnlTools = spnWireOut->parentWidget();
    lblWireOut = new QLabel("Wire Out", pnlTools);
    lblWireOut->setObjectName("lblWireOut");
    lblWireUnit = new QLabel(QString::fromStdString(ctx_.Settings->DepthUnitSuffix), pnlTools);
    lblWireUnit->setObjectName("lblWireUnit");
    if (auto* bar = qobject_cast<QHBoxLayout*>(pnlTools->layout())) {
      const int at = bar->indexOf(spnWireOut);
      if (at >= 0) {
        bar->insertWidget(at, lblWireOut);
        // Inserting the first label pushes the box one place on. With the box at 3, the label
        // takes 3, the box 4 and the unit 5.
        bar->insertWidget(at + 2, lblWireUnit);
        ToolRowLayout::keepWithPrevious(lblWireUnit);
      }
    }
    lblWireOut->hide();
    lblWireUnit->hide();
    // Also fires when code sets a new value, unless SetWireOutSpin is asked to do it quietly.
    QObject::connect(spnWireOut, &QSpinBox::valueChanged, &guard_, [this] { spnWireOutChange(true); });
    spnWireOut->installEventFilter(new WireOutKeys(*this, &guard_));
    if (!tmrSaveWireLenght) tmrSaveWireLenght = new QTimer(&guard_);
    tmrSaveWireLenght->setSingleShot(true);
    tmrSaveWireLenght->setInterval(2000);
    QObject::connect(tmrSaveWireLenght, &QTimer::timeout, &guard_, [this] { tmrSaveWireLenghtTimer(); });
  }

  if (!mnuNetOut) {
    QMenu* options = ctx_.Menus->TopMenu("Options");
    mnuNetOut = options->addAction("Apply net", &guard_, [this] { btnNetOutClick(); });
    // Qt has already flipped the tick of a checkable item when this runs. Setting it from the
    // window's existence undoes that flip, so the click opens a closed window and closes an open
    // one.
    mnuTrawlInfo = options->addAction("Display Trawl Info", &guard_, [this] {
      // The item shows whether the window is open; the click decides.
      mnuTrawlInfo->setChecked(frmNetInfo != nullptr);
      mnuTrawlInfoClick();
    });
    mnuTrawlInfo->setCheckable(true);
    mnuDisplayWireout = options->addAction("Display Wireout", &guard_, [this] { mnuDisplayWireoutClick(); });
    mnuDisplayWireout->setCheckable(true);
    mnuDisplayWireout->setChecked(ReadUserBool("DisplayWireData", false, false));
    // The trawl window has something to show only while the net is out.
    QObject::connect(options, &QMenu::aboutToShow, &guard_, [this] { mnuTrawlInfo->setEnabled(ctx_.State.FNetInUse); });

    needs_.BuildCaptureMenus();
    mnuHullbrush = ctx_.Menus->TopMenu("Tools")->addAction("Boat Model Editor", &guard_, [this] { actHullbrushExecute(); });

    popScaleBoat = new QMenu(ctx_.Window);
    popScaleBoat->setObjectName("popScaleBoat");
    const std::pair<int, const char*> scale[] = {
        {0, "Scale boat up      (+)"}, {1, "Scale boat down  (-)"}, {2, "Reset boat scale"}};
    // The tag is captured by copy, as the loop's variables are gone when the item is clicked.
    // ScaleBoat receives it as its mode, and the action carries it as data.
    for (const auto& [tag, caption] : scale)
      popScaleBoat->addAction(caption, &guard_, [this, tag = tag] { ScaleBoat(tag); })->setData(tag);
  }
}

}  // namespace hx::chart
