// The chart window's side of the trawl net: the net dialog's calls, deploying
// and recovering the net, the wire-out box, the trawl window and the net's
// labels, the follow-boat camera's framing, terrain matching's colours and
// the net position handed to the plotter.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <cmath>
#include <cstring>

#include "chart/BoatNetGeometry.h"
#include "chart/CameraRig.h"
#include "chart/ToolRowLayout.h"
#include "chart/View3D.h"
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

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
int RoundToInt(double v) { return int(std::lround(v)); }

// The "Keys that step the box" of the window's key handler.
bool IsStepKey(const QString& text) { return text == "+" || text == "-" || text == "="; }

// Filters the wire-out box's key presses for the window.
class WireOutKeys : public QObject {
 public:
  // Parented to the window, so Qt deletes the filter along with it and the window_ reference
  // cannot outlive its target.
  explicit WireOutKeys(TView3Dfrm& w) : QObject(&w), window_(w) {}
  // The result is inverted: spnWireOutKeyPress says whether the box may have the key, while
  // returning true from an event filter stops the event. A "+" therefore never reaches the box.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    return !window_.spnWireOutKeyPress(static_cast<QKeyEvent*>(e)->text());
  }

 private:
  TView3Dfrm& window_;
};

}  // namespace

// ---- the net dialog's calls --------------------------------------------------

void TView3Dfrm::RequestNetModelReload() { HalvorixRecord.UseNetModels = 1; }

// Without the box this returns 0, which callers cannot tell from a real wire length of 0.
int TView3Dfrm::WireOutSpin() const { return spnWireOut ? spnWireOut->value() : 0; }

// A quiet change keeps the box's valueChanged signal from running spnWireOutChange, and so from
// applying the net settings again.
void TView3Dfrm::SetWireOutSpin(int value, bool quietly) {
  if (!spnWireOut) return;
  // A blocker built on a null pointer does nothing, which lets one line serve both the quiet and
  // the normal case.
  const QSignalBlocker block(quietly ? spnWireOut : nullptr);
  spnWireOut->setValue(value);
}

bool TView3Dfrm::WireOutSpinReadOnly() const { return spnWireOut && spnWireOut->isReadOnly(); }
void TView3Dfrm::SetWireOutSpinReadOnly(bool readOnly) {
  if (spnWireOut) spnWireOut->setReadOnly(readOnly);
}

bool TView3Dfrm::UseNetSpread() const { return HalvorixRecord.UseNetSpread != 0; }
void TView3Dfrm::SetUseNetSpread(bool on) { HalvorixRecord.UseNetSpread = on ? 1 : 0; }
bool TView3Dfrm::UseNetOpening() const { return HalvorixRecord.UseNetOpening != 0; }
void TView3Dfrm::SetUseNetOpening(bool on) { HalvorixRecord.UseNetOpening = on ? 1 : 0; }

// Copies the dialog's fields into FNetSettings in metres and rebuilds the net model from them.
// Does nothing until btnNetOutClick has created the dialog.
void TView3Dfrm::ApplyNetSettings() {
  if (!NetFrm) return;
  TNetFrm& d = *NetFrm;
  // Whole metres of what the dialog shows; a length the dialog shows as the
  // window already holds it keeps its metres, so that a unit switched back
  // and forth does not drift by rounding.
  auto metres = [](TIASciEdit* e, float kept) {
    const int32_t shown = e->GetSciIntegerValue();
    // With fathoms as the unit, 100 m shows as 55, and 55 converts back to 100.58, which would be
    // stored as 101. Since the held 100 still shows as 55, it is returned unchanged. A held 0
    // skips this test and takes the converted value.
    if (kept != 0 && RoundToInt(MetresToDepthUnit(kept)) == shown) return kept;
    return float(RoundToInt(DepthUnitToMetres(float(shown))));
  };
  FNetSettings.NetLength = metres(d.NetLength, FNetSettings.NetLength);
  FNetSettings.Sweep = metres(d.SweepEdit, FNetSettings.Sweep);
  FNetSettings.Opening = metres(d.edtOpening, FNetSettings.Opening);
  // An empty selection gives index -1, which is treated as type 0.
  const int type = std::max(0, d.cbxNettype->currentIndex());
  // The opening typed in the dialog is passed to the ship data only while the UseNetOpening flag
  // is off. Type 0 is sent as 'M', the other types as 'B'.
  if (FShipData && !UseNetOpening()) FShipData->SetNetOpening(type != 0 ? 'B' : 'M', FNetSettings.Opening);
  FNetSettings.Spread = metres(d.edtSpread, FNetSettings.Spread);
  FNetSettings.NetType = type;
  // Must come after the length and opening have been stored, since the model is built from the
  // metre values and not from the dialog's units.
  BuildNetModel(type, FNetSettings.NetLength, FNetSettings.Opening);
  FNetSettings.DisplayNetDepth = d.DisplayDepthBox->isChecked();
  FNetSettings.NetOption = d.cbxNetOpt->currentIndex();
  if (hudNetDepth) hudNetDepth->visible = FNetInUse && FNetSettings.DisplayNetDepth;
  UpdateInfoHUD();
}

void TView3Dfrm::PutNetCubeAtZero() {
  if (NetCube) NetCube->setPosition(NetCube->position().x(), 0, NetCube->position().z());
}

// Returns false, with nothing written, when there is no ship data, no plotter block or no lock on
// the shared memory.
bool TView3Dfrm::WritePlotterNetPosition(double latitude, double longitude) {
  TPlotterData* data = nullptr;
  if (!FShipData || !FShipData->GetPlotterData(data) || !data) return false;
  TKVXSharedMemory& block = FShipData->PlotterDataBlock();
  if (!block.Lock()) return false;
  // Copied bytewise because offsets 65 and 73 are not aligned for a double. The two values are
  // adjacent (65 + 8 = 73) and are written under one lock, so a reader holding the same lock
  // cannot see a new latitude with an old longitude.
  std::memcpy(data->Bytes + kPlotterNetLatitude, &latitude, sizeof latitude);
  std::memcpy(data->Bytes + kPlotterNetLongitude, &longitude, sizeof longitude);
  block.Unlock();
  return true;
}

// ---- deploying and recovering ------------------------------------------------

// ---- the terrain matcher's search sector and the trawl information ---------

bool TView3Dfrm::SearchAreaWanted() const {
  // NetOption holds the combo box's zero-based index, so this passes for index 1 only.
  if (FNetSettings.NetOption + 1 != 2) return false;
  const auto* net = findChild<TNetFrm*>();
  return net && net->chkSearchArea && net->chkSearchArea->isChecked();
}

// Shows or refreshes the sector while it is wanted. The hiding branch acts only if the outline is
// visible, so repeated calls do not search the scene for the corner markers each time.
void TView3Dfrm::UpdateSearchArea() {
  if (SearchAreaWanted()) {
    ShowSearchArea();
  } else if (GLSearchArea && GLSearchArea->visible) {
    GLSearchArea->visible = false;
    for (const char* corner : {"GLCorner5", "GLCorner6", "GLCorner7", "GLCorner8"})
      if (sg::SceneObject* c = Scene->root().findChild(corner)) c->visible = false;
  }
}

void TView3Dfrm::ShowSearchArea() {
  // Created on first use and left hidden, so that the visibility test below treats it as newly
  // shown and hides the corner markers too.
  if (!GLSearchArea) {
    GLSearchArea = Scene->root().addNew<sg::Lines>("GLSearchArea");
    GLSearchArea->lineColour = sg::Colour(1, 1, 0, 1);
    GLSearchArea->lineWidth = 2;
    GLSearchArea->nodesVisible = false;
    GLSearchArea->pickable = false;
    GLSearchArea->visible = false;
  }
  if (!GLSearchArea->visible) {
    GLSearchArea->visible = true;
    for (const char* corner : {"GLCorner5", "GLCorner6", "GLCorner7", "GLCorner8"})
      if (sg::SceneObject* c = Scene->root().findChild(corner)) c->visible = false;
  }
  float inner = 0, outer = 0;
  int turning = 0;
  scene::GetMatchedNetPosition(inner, outer, turning);
  // Falls back to a cell size of 1 when no height source is loaded or its size is not positive.
  const float cell = FHeightSource && FHeightSource->CellSize > 0 ? float(FHeightSource->CellSize) : 1;
  // The outline is computed from the boat's absolute position, so the line object itself has to
  // sit at the origin or the offset would be added twice.
  GLSearchArea->setPosition(0, 0, 0);
  GLSearchArea->nodes = SearchAreaOutline(BoatCube->absolutePosition(), FCourse, inner, outer, turning, cell,
                                          float(DepthToSceneHeight(-FNetSensorData.NetDepth)));
}

TfrmNetInfo* TView3Dfrm::NetInfoWindow() const { return findChild<TfrmNetInfo*>(); }

// Needs the trawl window, both scene cubes and the height source; if one is absent the window
// keeps its previous values.
void TView3Dfrm::UpdateNetInfoWindow() {
  TfrmNetInfo* info = NetInfoWindow();
  if (!info || !NetCube || !BoatCube || !FHeightSource) return;
  // The bearing is taken from the boat model when there is one, otherwise from the cube. The range
  // below always uses the cube.
  const sg::SceneObject* model = BoatForm ? static_cast<sg::SceneObject*>(BoatForm) : BoatCube;
  QVector3D boat = model->absolutePosition(), net = NetCube->absolutePosition();
  // Points from the net to the boat, with the height difference dropped so that only the
  // horizontal direction counts.
  const QVector3D v(boat.x() - net.x(), 0, boat.z() - net.z());
  const QVector3D cube = BoatCube->absolutePosition();
  double boatLat = 0, boatLon = 0, netLat = 0, netLon = 0;
  // Scene x runs opposite to the raster's x, hence the negated first argument here and for the
  // net.
  FHeightSource->CellToLatLong(-cube.x(), cube.z(), boatLat, boatLon);
  FHeightSource->CellToLatLong(-net.x(), net.z(), netLat, netLon);
  const auto range = float(DistanceBetween(boatLat, boatLon, netLat, netLon));
  // Beyond the raster's extent only the range means anything.
  if (double(range) > double(FHeightSource->CellSize) * double(ConfigRecord.GridSize)) {
    // With a CellSize of 10 and a GridSize of 1000, a range above 10000 ends here, and the
    // bearing, course and depths keep what they last showed.
    info->SetRange(range);
    return;
  }
  info->SetRange(range);
  info->SetBearing(FoldBearing(VectorBearing(v)));
  info->SetCOG(FCourse);
  info->UpdateCOGOffset();
  info->SetModelDepth(float(-TerrainDepthAt(net)));
  // A net height of 0 is taken as no reading and shows 0. Otherwise the two add up: height 4 and
  // depth 96 give 100.
  info->SetSensorDepth(FNetSensorData.NetHeight != 0 ? FNetSensorData.NetHeight + FNetSensorData.NetDepth : 0);
}

// ---- the net in use ---------------------------------------------------------

void TView3Dfrm::SetNetInUse(bool on) {
  const int system = NetOption();
  // Options 4, 6 and 7 keep the wire-out controls hidden even while the net is out.
  const bool wireControls = on && system != 4 && system != 6 && system != 7;
  for (QWidget* w : std::initializer_list<QWidget*>{lblWireOut, spnWireOut, lblWireUnit})
    if (w) w->setVisible(wireControls);
  if (on) {
    // The terrain matcher's 20-second work runs on the next tick.
    if (system == 2) Supervision->FSecondsCounter = 19;
  } else {
    // Both calls run before FNetInUse is updated below, so code reached from AskSaveNetTrack still
    // sees the old state.
    scene::ResetNetMatching();
    AskSaveNetTrack();
  }
  // The track-net action is left alone unless the follow box is ticked.
  if (chkFollow && chkFollow->isChecked() && actTrackNet) actTrackNet->setEnabled(on);
  FNetInUse = on;
  if (HUDWire) HUDWire->visible = on && mnuDisplayWireout && mnuDisplayWireout->isChecked();
  if (hudNetDepth) hudNetDepth->visible = on && FNetShown && FNetSettings.DisplayNetDepth;
  spnWireOutChange(false);
  SetNetColour(TNetColour::Normal);
}

// ---- "Apply net" ----------------------------------------------------------------

void TView3Dfrm::btnNetOutClick() {
  // Refused before the dialog is created or shown; the refusal is also counted in FNetRefusals.
  if (HalvorixRecord.MapResolution == 5) {
    ++FNetRefusals;
    QApplication::beep();
    ShowInformation("Net display not available at max resolution");
    return;
  }
  // The dialog is created once and then reused, so its fields are filled again from FNetSettings
  // on each opening.
  if (!NetFrm) {
    NetFrm = new TNetFrm(*this, this);
    NetFrm->setObjectName("NetFrm");
  }
  TNetFrm& d = *NetFrm;
  d.NetLength->SetSciIntegerValue(RoundToInt(MetresToDepthUnit(FNetSettings.NetLength)));
  d.SweepEdit->SetSciIntegerValue(RoundToInt(MetresToDepthUnit(FNetSettings.Sweep)));
  d.NetType = uint8_t(std::clamp(FNetSettings.NetType, 0, 2));
  d.cbxNettype->setCurrentIndex(FNetSettings.NetType);
  d.DisplayDepthBox->setChecked(FNetSettings.DisplayNetDepth);
  // The position is coded as 1, 2, 4 or 8 and compared for equality, so a combined value such as 3
  // matches none of the buttons.
  const int sensor = FNetSettings.SensorPosition;
  d.HeadLineRBtn->setChecked(sensor == 1);
  d.PortRBtn->setChecked(sensor == 2);
  d.StarRBtn->setChecked(sensor == 4);
  d.CodEndRBtn->setChecked(sensor == 8);
  // A stored -1 means nothing was selected, and the combo box then keeps its current entry.
  if (FNetSettings.NetOption >= 0) d.cbxNetOpt->setCurrentIndex(FNetSettings.NetOption);
  // The wire length can be typed only under option 0.
  if (spnWireOut) spnWireOut->setReadOnly(FNetSettings.NetOption != 0);
  d.show();
  d.raise();
}

// ---- the trawl window and the wire label ------------------------------------------

void TView3Dfrm::mnuTrawlInfoClick() {
  // The menu action sets the tick from frmNetInfo before calling here, so a click closes an open
  // window and opens it otherwise.
  if (frmNetInfo && mnuTrawlInfo->isChecked()) {
    frmNetInfo->close();  // its close unticks the item and forgets it
    mnuTrawlInfo->setChecked(false);
    return;
  }
  if (!frmNetInfo) frmNetInfo = new TfrmNetInfo(*this, this);
  const int32_t scheme = HalvorixRecord.Interface;
  // Scheme 2 is dark and scheme 3 is not, whatever the palette; other schemes follow the palette's
  // night setting.
  frmNetInfo->SetDarkMode(scheme == 2 || (scheme != 3 && Palettes->FNightScheme));
  frmNetInfo->show();
  mnuTrawlInfo->setChecked(true);
}

// Dropping the pointer stops ShowTrawlValues from filling a closed window and makes the next menu
// click create a new one.
void TView3Dfrm::TrawlInfoClosed() {
  if (mnuTrawlInfo) mnuTrawlInfo->setChecked(false);
  frmNetInfo = nullptr;
}

void TView3Dfrm::mnuDisplayWireoutClick() {
  const bool on = mnuDisplayWireout->isChecked();
  // The label needs both the tick and a net in use; SetNetInUse applies the same pair of
  // conditions when the net goes out or comes in.
  if (HUDWire) HUDWire->visible = on && FNetInUse;
  // BuildNetControls reads this setting back to restore the tick.
  WriteUserSetting("DisplayWireData", "b", on);
}

void TView3Dfrm::ShowTrawlValues(const TNetSensorData& net, float spread) {
  if (!frmNetInfo) return;
  frmNetInfo->SetNetDepth(net.NetDepth);
  frmNetInfo->SetTemperature(net.WaterTemp);
  // A spread of 0 leaves the last shown value in place.
  if (spread != 0) frmNetInfo->SetSpread(spread);
  frmNetInfo->SetHeading(net.NetHeading);
  frmNetInfo->SetNetHeight(net.NetHeight);
  frmNetInfo->SetOpening(net.NetOpening);
  frmNetInfo->SetWireOut(spnWireOut ? float(spnWireOut->value()) : 0);
  frmNetInfo->SetSensorDepth(net.NetHeight != 0 ? net.NetHeight + net.NetDepth : 0);
}

// ---- the wire-out box -------------------------------------------------------------

void TView3Dfrm::spnWireOutChange(bool fromBox) {
  // Only changes that come from the box itself are applied, and only for the net options with an
  // index below 3.
  if (!fromBox || !NetFrm || NetFrm->cbxNetOpt->currentIndex() >= 3) return;
  NetFrm->SetWireOut(float(spnWireOut->value()));
  ApplyNetSettings();
}

// Returns whether the box may handle the key. Step keys are refused and leave the timer alone;
// other keys restart it, so the typed length is committed two seconds after the last one.
bool TView3Dfrm::spnWireOutKeyPress(const QString& text) {
  if (IsStepKey(text)) return false;
  if (tmrSaveWireLenght) tmrSaveWireLenght->start();
  return true;
}

void TView3Dfrm::tmrSaveWireLenghtTimer() {
  tmrSaveWireLenght->stop();
  if (NetFrm) {
    NetFrm->SetWireOut(float(spnWireOut->value()));
    ApplyNetSettings();
  }
  // Takes the focus out of the box, so later key presses go to the chart view.
  if (GLSceneViewer1) GLSceneViewer1->setFocus();
}

// ---- the follow-boat camera ----------------------------------------------------------

void TView3Dfrm::PlaceFollowCamera(const QVector3D& boat, const QVector3D& net, sg::Camera* camera,
                                   QVector3D& target) {
  if (!camera) return;
  if (CurrentCamera() != camera) {
    // While another camera is current, the target rests on the sky cube, or on the boat if there
    // is none. The work goes on only when the inset view uses camera 1.
    target = SkyCube ? SkyCube->position() : boat;
    // The picture-in-picture view may still be looking through it.
    const bool inset = HalvorixRecord.PinPDisplay && HalvorixRecord.PinPCam == 1;
    if (!inset) return;
  }
  // Horizontally this is the midpoint in both cases, but the height is averaged only with the net
  // in use: boat at 0 and net at -40 give -20. Otherwise the boat's height is kept.
  target = QVector3D((boat.x() + net.x()) / 2, FNetInUse ? (boat.y() + net.y()) / 2 : boat.y(),
                     (boat.z() + net.z()) / 2);
  const float d = QVector2D(boat.x() - net.x(), boat.z() - net.z()).length();
  // The camera only backs away as the net falls back.
  if (std::fabs(d) < 1024 && d > Cameras->FFollowDistance + 2) {
    // The margin of 2 suppresses jitter: with 300 stored, a distance of 301 is ignored and 303
    // moves the camera. Distances of 1024 or more are not followed.
    Cameras->FFollowDistance = d;
    const QVector3D p = camera->position();
    // Keeps the sign of z, so the camera backs away on the side of the target where it already is.
    camera->setPosition(p.x(), p.y(), p.z() < 0 ? -d : d);
  }
  // Kept above the seabed.
  if (TerrainRenderer1 && FHeightSource && FHeightSource->LoaderState == 2) {
    // Where the camera will be once its cube sits on the target.
    const QVector3D at = camera->absolutePosition() - (FishCameraCube ? FishCameraCube->position() : QVector3D()) +
                         (camera->parent() == FishCameraCube ? target : QVector3D());
    const float ground = TerrainRenderer1->InterpolatedHeight(at);
    // Compared as whole units, so a camera at -50.4 over ground at -50.2 is not moved, as both
    // round to -50.
    if (std::lround(at.y()) < std::lround(ground)) {
      const QVector3D p = camera->position();
      // Lifts by the gap plus one unit: a camera at -60 over ground at -50 goes up by 11, to -49.
      camera->setPosition(p.x(), p.y() + (ground - at.y()) + 1, p.z());
    }
  }
}

// ---- terrain matching -----------------------------------------------------------------

void TView3Dfrm::StepMatchColour(int32_t state) {
  FNetMatchState = state;
  // Counts consecutive updates in state 2; a single update in another state starts the count
  // again.
  FMatchCarryCount = state == 2 ? FMatchCarryCount + 1 : 0;
  // States 3 and 4 let a running blink finish, while other states cancel it so that their own
  // colour shows at once.
  if (FBlinkCount > 0 && state != 3 && state != 4) FBlinkCount = 0;
  if (FBlinkCount == 0) {
    switch (state) {
      case 0:
      case 1: SetNetColour(TNetColour::Red); break;
      case 2:
        // The first six updates in a row leave the previous colour standing; the seventh turns the
        // net orange.
        if (FMatchCarryCount > 6) SetNetColour(TNetColour::Orange);
        break;
      case 3:
        SetNetColour(TNetColour::Green);
        // A nonzero count marks a running blink, which makes the following updates skip this
        // switch.
        FBlinkCount = 1;
        FBlinkOn = true;
        break;
      default: SetNetColour(TNetColour::Normal); break;
    }
    return;
  }
  // A new match blinks green for five updates.
  FBlinkOn = !FBlinkOn;
  SetNetColour(FBlinkOn ? TNetColour::Green : TNetColour::Normal);
  // The count starts at 1 with green showing. The next five updates show normal, green, normal,
  // green, normal; the last takes the count to 6 and resets it, so a further state 3 starts a new
  // blink.
  if (++FBlinkCount > 5) FBlinkCount = 0;
}

// On entry merc holds the position handed to the matcher, and on success it is replaced by the
// matched one. When false is returned it is unchanged.
bool TView3Dfrm::MatchedNetPosition(const TNetSensorData& net, QPointF& merc) {
  if (!FHeightSource) return false;
  // The Mercator scale at the chart's centre latitude, for instance 0.5 at 60 degrees.
  const float k = float(std::cos(FCentreLat * M_PI / 180));
  // A fix heading of exactly 0 far from the boat's own is a missing heading.
  float heading = FBoatHeading;
  if (FBoatHeading == 0 && BoatCube) {
    const QVector3D d = BoatCube->direction();
    // The model's direction as a compass angle: a direction of (-1, 0, 0) gives 90. atan2 yields
    // -180 to 180, so negative results are moved into 0 to 360 below.
    float model = float(std::atan2(-d.x(), d.z()) * 180 / M_PI);
    if (model < 0) model += 360;
    // The remainder gives the shorter way round the circle. A model at 350 differs from 0 by 10,
    // so the heading stays 0; a model at 90 differs by 90 and replaces it.
    const float diff = std::fabs(std::remainder(model - FBoatHeading, 360.0f));
    if (diff > 20) heading = model;
  }
  // The matcher takes whole metres. The dialog supplies them directly, but the box is in the depth
  // unit and has to be converted.
  const int32_t wire = NetFrm ? NetFrm->GetWireOutMetres()
                              : RoundToInt(DepthUnitToMetres(float(spnWireOut ? spnWireOut->value() : 0)));
  scene::TNetMatchSensors sensors{net.NetDepth, net.NetHeight};
  // Works on copies so that a failed match cannot disturb the caller's point.
  double x = merc.x(), y = merc.y();
  float hit = 0, score = 0;
  int32_t state = 0;
  const bool found = scene::MatchNetPosition(sensors, wire, RoundToInt(FNetSettings.Sweep), heading, FBoatMercX,
                                             FBoatMercY, k, *FHeightSource, x, y, hit, score, state);
  // A failed match counts as state 2, so one miss keeps the current colour and seven in a row turn
  // the net orange. This runs before the return below, so failures are counted too.
  StepMatchColour(found ? state : 2);
  // A result of exactly (0, 0) is treated as no position, although its state has already set the
  // colour.
  if (!found || (x == 0 && y == 0)) return false;
  merc = QPointF(x, y);
  return true;
}

// Finds the item by the menu caption "Debug" and the item's data value 1, so changing either
// breaks the lookup. Without a match the answer is false.
bool TView3Dfrm::ShowITISphereChecked() const {
  if (!MainMenu1) return false;
  for (QAction* top : MainMenu1->actions()) {
    if (!top->menu() || top->text() != "Debug") continue;
    for (QAction* a : top->menu()->actions())
      if (a->data().toInt() == 1 && a->isCheckable()) return a->isChecked();
  }
  return false;
}

// ---- creation ------------------------------------------------------------------------

void TView3Dfrm::BuildNetControls() {
  sg::SceneObject& root = Scene->root();
  if (!hudNetDepth) {
    hudNetDepth = root.addNew<sg::HUDText>("hudNetDepth");
    hudNetDepth->font = GLWindowsBitmapFont2.get();
    hudNetDepth->align = sg::TextAlign::Centre;
    hudNetDepth->colour = sg::Colour(1, 1, 1, 1);
    hudNetDepth->visible = false;
    HUDWire = root.addNew<sg::HUDText>("HUDWire");
    HUDWire->font = GLWindowsBitmapFont2.get();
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
    lblWireOut = new QLabel("Wire Out", pnlTools);
    lblWireOut->setObjectName("lblWireOut");
    lblWireUnit = new QLabel(QString::fromStdString(HalvorixRecord.DepthUnitSuffix), pnlTools);
    lblWireUnit->setObjectName("lblWireUnit");
    if (auto* bar = qobject_cast<QHBoxLayout*>(pnlTools->layout())) {
      const int at = bar->indexOf(spnWireOut);
      if (at >= 0) {
        bar->insertWidget(at, lblWireOut);
        // Inserting the caption pushes the box one place along: with the box at 4, the caption
        // takes 4, the box moves to 5 and the unit goes to 6.
        bar->insertWidget(at + 2, lblWireUnit);
        ToolRowLayout::keepWithPrevious(lblWireUnit);
      }
    }
    // Both labels stay hidden until SetNetInUse shows them together with the box.
    lblWireOut->hide();
    lblWireUnit->hide();
    connect(spnWireOut, &QSpinBox::valueChanged, this, [this] { spnWireOutChange(true); });
    spnWireOut->installEventFilter(new WireOutKeys(*this));
    if (!tmrSaveWireLenght) tmrSaveWireLenght = new QTimer(this);
    // Single shot, and started again by each accepted key, so it fires only after two seconds
    // without typing.
    tmrSaveWireLenght->setSingleShot(true);
    tmrSaveWireLenght->setInterval(2000);
    connect(tmrSaveWireLenght, &QTimer::timeout, this, [this] { tmrSaveWireLenghtTimer(); });
  }

  if (!mnuNetOut) {
    QMenu* options = TopMenu("Options");
    mnuNetOut = options->addAction("Apply net", this, [this] { btnNetOutClick(); });
    mnuTrawlInfo = options->addAction("Display Trawl Info", this, [this] {
      // The item shows whether the window is open; the click decides.
      mnuTrawlInfo->setChecked(frmNetInfo != nullptr);
      mnuTrawlInfoClick();
    });
    // Qt toggles a checkable item before its handler runs, which is why the handler above first
    // sets the tick from the window pointer.
    mnuTrawlInfo->setCheckable(true);
    mnuDisplayWireout = options->addAction("Display Wireout", this, [this] { mnuDisplayWireoutClick(); });
    mnuDisplayWireout->setCheckable(true);
    // Setting the tick in code does not trigger the action, so the setting is not written back
    // here.
    mnuDisplayWireout->setChecked(ReadUserBool("DisplayWireData", false, false));
    // The trawl window has something to show only while the net is out.
    connect(options, &QMenu::aboutToShow, this, [this] { mnuTrawlInfo->setEnabled(FNetInUse); });

    Capture->BuildCaptureMenus();
    mnuHullbrush = TopMenu("Tools")->addAction("Boat Model Editor", this, [this] { actHullbrushExecute(); });

    popScaleBoat = new QMenu(this);
    popScaleBoat->setObjectName("popScaleBoat");
    // Each number is both the argument for ScaleBoat and the action's data, so the menu entries
    // can be told apart without their captions.
    const std::pair<int, const char*> scale[] = {
        {0, "Scale boat up      (+)"}, {1, "Scale boat down  (-)"}, {2, "Reset boat scale"}};
    for (const auto& [tag, caption] : scale)
      popScaleBoat->addAction(caption, this, [this, tag = tag] { ScaleBoat(tag); })->setData(tag);
  }
}

}  // namespace hx::chart
