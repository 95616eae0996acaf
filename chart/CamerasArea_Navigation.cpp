// The chart window's navigation: following the boat, going to a typed or
// stored position, and the position fields.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "chart/CamerasArea.h"
#include "chart/CameraRig.h"
#include "controls/Prompt.h"
#include "foundation/Format.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "mapedit/ChartWindow.h"
#include "platform/gui/GuardedWait.h"
#include "scene/GLTerrainRenderer.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"

namespace hx::chart {

namespace {

// The same text warns of input that is not a number and of a position out of range, so both kinds
// of refusal look alike to the user.
const char* const kInvalidPosition = "Invalid position set: must be in range 90S:90N, 180W:180E";

// A pause that serves posted events and repaints.
void Pause(int ms) {
  // A zero or negative length returns before any event is served, so setting the navigation pause
  // to 0 removes these waits altogether.
  if (ms <= 0) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  WaitUntil([until] { return std::chrono::steady_clock::now() >= until; });
}

// Blanks around the typed text are dropped before it is read as a number.
std::string Text(const QLineEdit* e) { return e->text().trimmed().toStdString(); }

// Net systems whose sensors report the net's own position: their net track
// is the sensors', not the view's.
bool NetReportsPosition(int system) { return system == 4 || system == 6 || system == 7; }

}  // namespace

// Acts on the state the box already has and does not toggle it, so a caller sets the box first, as
// Lat_1KeyDown does. Unticking goes through here as well: it unlocks the fields and withdraws the
// frame requests, but leaves raster and boat where they are.
void TCamerasArea::chkFollowClick() {
  // The raster must be loaded before following changes.
  TKVTBitmapHDS* heights = ctx_.HeightSource;
  TChartState& state = ctx_.State;
  TChartScene& parts = ctx_.Parts;
  if (heights) WaitUntil([heights] { return heights->LoaderState == 2; });
  const bool following = Fields.chkFollow->isChecked();
  ctx_.Calls.RecolourCheckBoxes();
  SetPositionFieldsReadOnly(following);
  // The view's net track ends with following: offer to keep it.
  const bool viewNetTrack = state.FNetInUse && !NetReportsPosition(ctx_.State.FNetSettings.NetOption + 1);
  // NetOption counts from zero and NetReportsPosition from one, so options 3, 5 and 6 are the
  // systems 4, 6 and 7 whose track is left alone here.
  if (!following) {
    if (auto* label = dynamic_cast<sg::HUDText*>(ctx_.Scene->root().findChild("hudNetDepth"))) label->text.clear();
    // The offer to save comes before net tracking is disallowed below, while NetTrackRunning still
    // tells whether there is a track to keep.
    if (viewNetTrack && needs_.NetTrackRunning()) ctx_.Calls.AskSaveNetTrack();
  }
  if (viewNetTrack) needs_.AllowNetTracking(following);
  // The boat's position from the ship data.
  if (following)
    ctx_.Requests.Raise(TFrameRequest::Recentre);
  else
    ctx_.Requests.Withdraw(TFrameRequest::Recentre);
  double lat = 0, lon = 0;
  uint16_t status = 0;
  // Without ship data the read counts as failed: no lamp status is shown and nothing is moved.
  const bool read = ctx_.Ship && ctx_.Ship->ReadPosition(lat, lon, status);
  if (read) needs_.ShowDataStatus(int16_t(status));
  // Following a valid fix: the raster and the boat move to it.
  const bool valid = read && (lat != 0 || lon != 0) && GoToPositionInRange(lat, lon);
  // Exactly 0, 0 is taken as no fix, while latitude 0 with longitude 10 passes. Without a valid
  // fix the box stays ticked and both requests stay raised, but raster and boat are not moved.
  if (following && valid && heights) {
    state.FCentreLat = lat;
    state.FCentreLon = lon;
    // Cell size follows latitude, so it is renewed before the origin is set and the position is
    // turned into a cell.
    heights->CellSize = ctx_.Heights->CellSizeForLatitude(lat);
    ctx_.Settings->HeightSourceResolution = heights->CellSize;
    heights->SetRasterOrigin(lat, lon);
    float cx = 0, cy = 0;
    heights->LatLongToCell(lat, lon, cx, cy);
    heights->LoadRasterAt(cx, cy);
    Pause(FNavigationPauseMs);
    const QVector3D terrainScale = parts.TerrainRenderer1->scale();
    // Scene x runs against the cell columns and the rows lie along z. With a terrain scale of 2 by
    // 3, cell (100, 50) puts the boat at x -200, z 150.
    parts.BoatCube->setPosition(-cx * terrainScale.x(), 0, cy * terrainScale.y());
    ctx_.Requests.Raise(TFrameRequest::Camera);
    // The sky cube joins the boat before the sky camera takes its preset.
    parts.SkyCube->setPosition(parts.BoatCube->position());
    RestoreCameraPreset(2, 2);
    const QVector3D b = parts.BoatModel ? parts.BoatModel->absolutePosition() : parts.BoatCube->absolutePosition();
    // The x sign is turned back here, undoing the negation used when the boat was placed.
    heights->FollowPosition(-b.x(), b.z());
    WaitUntil([heights] { return heights->LoaderState == 2; });
    needs_.UpdateInfoHUD();
    if (ctx_.Settings->SharedMemoryVersion > 1 && ctx_.Face) ctx_.Face->LoadPlotterPlots(true);
  }
  // The camera follows only while following; the view takes the keys.
  if (following)
    ctx_.Requests.Raise(TFrameRequest::Camera);
  else
    ctx_.Requests.Withdraw(TFrameRequest::Camera);
  if (ctx_.Window->isVisible() && !ctx_.Window->isMinimized() && ViewerTakesFocus()) ctx_.Viewer->setFocus();
}

// The latitude field being read-only stands for "following is on", whichever field got the key.
// Answering No leaves everything as it was.
void TCamerasArea::Lat_1KeyDown(QLineEdit* field) {
  if (!Fields.Lat_1->isReadOnly()) return;
  if (!AskYesNo("Do you wish to stop \"Follow Boat\"?")) return;
  // setChecked emits no clicked signal, so the handler is called by hand.
  Fields.chkFollow->setChecked(false);
  chkFollowClick();
  // The handler may have given the focus to the view, so the field takes it back last.
  if (field) field->setFocus();
}

void TCamerasArea::Lat_1MouseDown(QLineEdit* field, Qt::MouseButton button) {
  if (button != Qt::RightButton) return;
  // Only the two degree fields have a partner here; a right click on another field shows nothing.
  QLineEdit* minutes = field == Fields.Lat_1 ? Fields.Lat_2 : field == Fields.Long_1 ? Fields.Long_2 : nullptr;
  if (!minutes) return;
  double d = 0, m = 0;
  if (!TryStrToFloat(Text(field), d) || !TryStrToFloat(Text(minutes), m)) return;
  std::string deg, frac;
  DegMinToDecimalParts(d, m, deg, frac);
  ShowInformation("Decimal degrees: " + deg + " " + frac);
}

void TCamerasArea::Long_2Click() {
  if (KeyIsHeld(Qt::Key_Shift)) FSeaFadeRequest = true;
}

// Both input modes end in the degree and minute fields: UTM values are converted into them first,
// so one parse and one range check serve both. The move then runs in order: stop following, leave
// the old area, load the raster, place boat and sky, reset the camera.
void TCamerasArea::btnAcceptposClick(bool fromButton) {
  if (!FGoToArmed) return;
  const TPositionFields& f = Fields;
  // UTM fields to degrees.
  if (ctx_.Settings->UseUTM) {
    double northing = 0, easting = 0;
    if (!TryStrToFloat(Text(f.edtNorthing), northing) || !TryStrToFloat(Text(f.edtEasting), easting)) {
      ShowWarning(kInvalidPosition);
      return;
    }
    // The zone list starts at index 0 for zone 1.
    const int zone = f.cboZone->currentIndex() + 1;
    const bool south = f.cboNS->currentIndex() == 1;
    std::string latText, lonText;
    UtmToDegreesText(true, south, zone, northing, easting, latText);
    UtmToDegreesText(false, south, zone, northing, easting, lonText);
    if (!FillPositionFields(latText, lonText)) return;
  }
  // The view waits until the move is done, whatever happens.
  sg::SceneViewer* viewer = ctx_.Viewer;
  viewer->setEnabled(false);
  struct Enable {
    sg::SceneViewer* v;
    ~Enable() { v->setEnabled(true); }
  } enable{viewer};
  // The position fields to degrees, within range.
  double lat = 0, lon = 0;
  // Index 1 of the hemisphere boxes means south or west. The first part that fails ends the test,
  // so one warning is shown.
  if (!DegMinFieldsToDegrees(Text(f.Lat_1), Text(f.Lat_2), f.cbxN->currentIndex() == 1, lat) ||
      !DegMinFieldsToDegrees(Text(f.Long_1), Text(f.Long_2), f.cbxE->currentIndex() == 1, lon) ||
      !GoToPositionInRange(lat, lon)) {
    ShowWarning(kInvalidPosition);
    return;
  }
  TKVTBitmapHDS* heights = ctx_.HeightSource;
  // Without a raster source the move ends here, before following or the marks are touched.
  if (!heights) return;
  TChartState& state = ctx_.State;
  TChartScene& parts = ctx_.Parts;
  // Going to a position ends following.
  {
    // Signals are blocked so that unticking does not set off the box's own handler; the
    // recolouring and unlocking it would do follow by hand.
    const QSignalBlocker quiet(f.chkFollow);
    f.chkFollow->setChecked(false);
  }
  ctx_.Calls.RecolourCheckBoxes();
  SetPositionFieldsReadOnly(false);
  // The marks, tracks and a bearing belong to the area being left.
  needs_.LeaveArea();
  state.FCentreLat = lat;
  state.FCentreLon = lon;
  heights->CellSize = ctx_.Heights->CellSizeForLatitude(lat);
  ctx_.Settings->HeightSourceResolution = heights->CellSize;
  if (fromButton) heights->ForceReload = true;
  heights->SetRasterOrigin(lat, lon);
  float cx = 0, cy = 0;
  heights->LatLongToCell(lat, lon, cx, cy);
  ctx_.Requests.Raise(TFrameRequest::Recentre);
  // A fifth of the long pause, 100 ms of the default 500, serves events between the recentre
  // request and the load.
  Pause(FNavigationPauseMs / 5);
  heights->LoadRasterAt(cx, cy);
  Pause(FNavigationPauseMs);
  // If LoaderState still read 2 from the previous load, this wait would have nothing to wait for;
  // the pause before it gives the loader time to start.
  WaitUntil([heights] { return heights->LoaderState == 2; });
  const QVector3D terrainScale = parts.TerrainRenderer1->scale();
  parts.BoatCube->setPosition(-cx * terrainScale.x(), 0, cy * terrainScale.y());
  ctx_.Requests.Raise(TFrameRequest::Camera);
  parts.SkyCube->setPosition(parts.BoatCube->position());
  // The camera is reset after boat and sky have moved, because the sky camera's position may be
  // read next.
  actResetCamExecute();
  const QVector3D at = CurrentCamera() == parts.SkyCamera ? parts.SkyCamera->absolutePosition()
                                                           : (parts.BoatModel ? parts.BoatModel->absolutePosition()
                                                                              : parts.BoatCube->absolutePosition());
  heights->FollowPosition(-at.x(), at.z());
  Pause(FNavigationPauseMs);
  WaitUntil([heights] { return heights->LoaderState == 2; });
  needs_.UpdateInfoHUD();
  // The view takes the keys again.
  if (!ctx_.Window->isMinimized() && viewer->isVisible()) viewer->setFocus();
  if (ctx_.Settings->SharedMemoryVersion > 1 && ctx_.Face) ctx_.Face->LoadPlotterPlots(true);
}

// Both texts are parsed before any field is written, so a bad one leaves the old position showing.
// Range is not tested here but in btnAcceptposClick. "-41.21333" becomes 41 and 12.80 with the
// south entry chosen.
bool TCamerasArea::FillPositionFields(const std::string& latitude, const std::string& longitude) {
  double lat = 0, lon = 0;
  if (!TryStrToFloat(latitude, lat) || !TryStrToFloat(longitude, lon)) {
    ShowWarning(kInvalidPosition);
    return false;
  }
  int32_t d = 0;
  double m = 0;
  const TPositionFields& f = Fields;
  f.cbxN->setCurrentIndex(lat >= 0 ? 0 : 1);
  DegreesToDegMin(false, d, m, std::fabs(lat));
  f.Lat_1->setText(QString::number(d));
  f.Lat_2->setText(QString::fromStdString(FormatFloat("0.00", m)));
  f.cbxE->setCurrentIndex(lon >= 0 ? 0 : 1);
  DegreesToDegMin(false, d, m, std::fabs(lon));
  f.Long_1->setText(QString::number(d));
  f.Long_2->setText(QString::fromStdString(FormatFloat("0.00", m)));
  return true;
}

void TCamerasArea::GoToPlace(const std::string& latitude, const std::string& longitude) {
  if (!FillPositionFields(latitude, longitude)) return;
  // Opening the places menu disarmed the button; without arming it again the call below would
  // return at once.
  FGoToArmed = true;
  btnAcceptposClick(true);
}

void TCamerasArea::mnuNorwayFjordClick() { GoToPlace("60.54146", "5.24585"); }
void TCamerasArea::mnuTorryChannelClick() { GoToPlace("-41.21333", "174.32133"); }
void TCamerasArea::mnuReefNZClick() { GoToPlace("-41.11738", "174.39649"); }

void TCamerasArea::mnuUserDefined1Click(int tag) {
  std::string latitude, longitude;
  if (tag < 0 || tag > 1 || !needs_.UserDefinedPlace(tag, latitude, longitude)) return;
  // "dl.txt" holds positions only: both halves are read as numbers.
  GoToPlace(QString::fromStdString(latitude).trimmed().toStdString(),
            QString::fromStdString(longitude).trimmed().toStdString());
}

void TCamerasArea::ppmDemoGoToPopup() {
  // While the menu is open btnAcceptposClick does nothing; GoToPlace arms it again.
  FGoToArmed = false;
  std::string latitude, longitude;
  // Only the answer matters here; the texts are fetched again when the item is chosen.
  mnuUserDefined1->setVisible(needs_.UserDefinedPlace(0, latitude, longitude));
  mnuUserDefined2->setVisible(needs_.UserDefinedPlace(1, latitude, longitude));
}

// ---- asked by the frame loop and the supervision ------------------------------------------

void TCamerasArea::ShowPositionFields(double lat, double lon) {
  // Degrees are cut from the absolute value and the sign goes to the hemisphere boxes: -41.5 shows
  // as 41 and 30.000, south.
  const TPositionFields& f = Fields;
  const double alat = std::fabs(lat), alon = std::fabs(lon);
  const double dlat = std::trunc(alat), dlon = std::trunc(alon);
  f.Lat_1->setText(QString::number(int(dlat)));
  f.Lat_2->setText(QString::fromStdString(FormatFloat("0.000", (alat - dlat) * 60)));
  f.cbxN->setCurrentIndex(lat > 0 ? 0 : 1);
  f.Long_1->setText(QString::number(int(dlon)));
  f.Long_2->setText(QString::fromStdString(FormatFloat("0.000", (alon - dlon) * 60)));
  f.cbxE->setCurrentIndex(lon > 0 ? 0 : 1);
  std::string northing, easting;
  LatLongToUtmText(true, 0, northing, lat, lon);
  LatLongToUtmText(false, 0, easting, lat, lon);
  f.edtNorthing->setText(QString::fromStdString(northing));
  f.edtEasting->setText(QString::fromStdString(easting));
  // Zones are 6 degrees wide from 180 west: longitude 5.24 gives zone 31, index 30. Longitude 180
  // gives 61, which the clamp holds at the last entry, index 59.
  const int zone = int(std::floor((lon + 180.0) / 6.0)) + 1;
  f.cboZone->setCurrentIndex(std::clamp(zone - 1, 0, 59));
  f.cboNS->setCurrentIndex(lat >= 0 ? 0 : 1);
}

void TCamerasArea::StopFollowingBoat() {
  // click() toggles the box and runs its handler, so the check keeps an unticked box from being
  // switched on.
  if (Fields.chkFollow && Fields.chkFollow->isChecked()) Fields.chkFollow->click();
}

void TCamerasArea::ShowRequestedPosition(const TNavRecord& nav) {
  const TPositionFields& f = Fields;
  f.cbxN->setCurrentIndex(nav.North ? 0 : 1);
  f.cbxE->setCurrentIndex(nav.East ? 0 : 1);
  std::string t;
  // The hemisphere comes from the record's North and East flags, so the degrees are shown without
  // sign.
  f.Lat_1->setText(QString::number(std::abs(nav.LatDegrees)));
  f.Lat_2->setText(QString::fromStdString(FormatFloat("0.00", nav.LatMinutes)));
  PositionToText(true, true, ctx_.Settings->AlwaysUTMZone, nav.Latitude, nav.Longitude, false, t);
  f.edtNorthing->setText(QString::fromStdString(t));
  f.Long_1->setText(QString::number(std::abs(nav.LonDegrees)));
  f.Long_2->setText(QString::fromStdString(FormatFloat("0.00", nav.LonMinutes)));
  PositionToText(false, true, ctx_.Settings->AlwaysUTMZone, nav.Latitude, nav.Longitude, false, t);
  f.edtEasting->setText(QString::fromStdString(t));
  if (f.cboZone) f.cboZone->setCurrentIndex(GetUtmZone() - 1);
  if (f.cboNS) f.cboNS->setCurrentIndex(nav.Latitude >= 0 ? 0 : 1);
}

}  // namespace hx::chart
