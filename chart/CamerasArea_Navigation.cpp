// The chart window's navigation: following the boat, going to a typed or
// stored position, and the position fields.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <cmath>

#include "chart/CameraRig.h"
#include "chart/View3D.h"
#include "controls/Prompt.h"
#include "foundation/Format.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "platform/gui/GuardedWait.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"

namespace hx::chart {

namespace {

const char* const kInvalidPosition = "Invalid position set: must be in range 90S:90N, 180W:180E";

// A pause that serves posted events and repaints.
void Pause(int ms) {
  if (ms <= 0) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  WaitUntil([until] { return std::chrono::steady_clock::now() >= until; });
}

std::string Text(const QLineEdit* e) { return e->text().trimmed().toStdString(); }

// Net systems whose sensors report the net's own position: their net track
// is the sensors', not the view's.
bool NetReportsPosition(int system) { return system == 4 || system == 6 || system == 7; }

}  // namespace

void TView3Dfrm::chkFollowClick() {
  // 1.
  if (FHeightSource) WaitUntil([this] { return FHeightSource->LoaderState == 2; });
  const bool following = chkFollow->isChecked();
  UpdateCheckBoxColours();
  SetPositionFieldsReadOnly(following);
  // 2. The view's net track ends with following: offer to keep it.
  const bool viewNetTrack = FNetInUse && !NetReportsPosition(FNetSettings.NetOption + 1);
  if (!following) {
    if (auto* label = dynamic_cast<sg::HUDText*>(Scene->root().findChild("hudNetDepth"))) label->text.clear();
    if (viewNetTrack && actTrackNet && actTrackNet->isChecked()) AskSaveNetTrack();
  }
  // 3.
  if (viewNetTrack && actTrackNet) actTrackNet->setEnabled(following);
  // 4.
  FRecentreOnBoat = following;
  double lat = 0, lon = 0;
  uint16_t status = 0;
  const bool read = FShipData && FShipData->ReadPosition(lat, lon, status);
  if (read) ShowInitialDataStatus(int16_t(status));
  // 5.
  const bool valid = read && (lat != 0 || lon != 0) && GoToPositionInRange(lat, lon);
  if (following && valid && FHeightSource) {
    FCentreLat = lat;
    FCentreLon = lon;
    FHeightSource->CellSize = CellSizeForLatitude(lat);
    HalvorixRecord.HeightSourceResolution = FHeightSource->CellSize;
    FHeightSource->SetRasterOrigin(lat, lon);
    float cx = 0, cy = 0;
    FHeightSource->LatLongToCell(lat, lon, cx, cy);
    FHeightSource->LoadRasterAt(cx, cy);
    Pause(FNavigationPauseMs);
    BoatCube->setPosition(-cx * TerrainRenderer1->scale().x(), 0, cy * TerrainRenderer1->scale().y());
    FCameraChanged = true;
    SkyCube->setPosition(BoatCube->position());
    RestoreCameraPreset(2, 2);
    const QVector3D b = BoatModel ? BoatModel->absolutePosition() : BoatCube->absolutePosition();
    FHeightSource->FollowPosition(-b.x(), b.z());
    WaitUntil([this] { return FHeightSource->LoaderState == 2; });
    UpdateInfoHUD();
    if (HalvorixRecord.SharedMemoryVersion > 1) LoadPlotterPlots(true);
  }
  // 6.
  FCameraChanged = following;
  if (isVisible() && !isMinimized() && GLSceneViewer1->isVisible() && GLSceneViewer1->isEnabled())
    GLSceneViewer1->setFocus();
}

void TView3Dfrm::Lat_1KeyDown(QLineEdit* field) {
  if (!Lat_1->isReadOnly()) return;
  if (!AskYesNo("Do you wish to stop \"Follow Boat\"?")) return;
  chkFollow->setChecked(false);
  chkFollowClick();
  if (field) field->setFocus();
}

void TView3Dfrm::Lat_1MouseDown(QLineEdit* field, Qt::MouseButton button) {
  if (button != Qt::RightButton) return;
  QLineEdit* minutes = field == Lat_1 ? Lat_2 : field == Long_1 ? Long_2 : nullptr;
  if (!minutes) return;
  double d = 0, m = 0;
  if (!TryStrToFloat(Text(field), d) || !TryStrToFloat(Text(minutes), m)) return;
  std::string deg, frac;
  DegMinToDecimalParts(d, m, deg, frac);
  ShowInformation("Decimal degrees: " + deg + " " + frac);
}

void TView3Dfrm::Long_2Click() {
  if (KeyHeld && KeyHeld(Qt::Key_Shift)) FSeaFadeRequest = true;
}

void TView3Dfrm::btnAcceptposClick(bool fromButton) {
  if (!FGoToArmed) return;
  // 1. UTM fields to degrees.
  if (HalvorixRecord.UseUTM) {
    double northing = 0, easting = 0;
    if (!TryStrToFloat(Text(edtNorthing), northing) || !TryStrToFloat(Text(edtEasting), easting)) {
      ShowWarning(kInvalidPosition);
      return;
    }
    const int zone = cboZone->currentIndex() + 1;
    const bool south = cboNS->currentIndex() == 1;
    std::string latText, lonText;
    UtmToDegreesText(true, south, zone, northing, easting, latText);
    UtmToDegreesText(false, south, zone, northing, easting, lonText);
    if (!FillPositionFields(latText, lonText)) return;
  }
  // 2. The view waits until the move is done, whatever happens.
  GLSceneViewer1->setEnabled(false);
  struct Enable {
    sg::SceneViewer* v;
    ~Enable() { v->setEnabled(true); }
  } enable{GLSceneViewer1};
  // 3. - 4.
  double lat = 0, lon = 0;
  if (!DegMinFieldsToDegrees(Text(Lat_1), Text(Lat_2), cbxN->currentIndex() == 1, lat) ||
      !DegMinFieldsToDegrees(Text(Long_1), Text(Long_2), cbxE->currentIndex() == 1, lon) ||
      !GoToPositionInRange(lat, lon)) {
    ShowWarning(kInvalidPosition);
    return;
  }
  if (!FHeightSource) return;
  // 5.
  {
    const QSignalBlocker quiet(chkFollow);
    chkFollow->setChecked(false);
  }
  UpdateCheckBoxColours();
  SetPositionFieldsReadOnly(false);
  SetSelectedObject(nullptr);
  if (MarksLines) {
    MarksLines->ClearMarks();
    MarksLines->ClearLines();
  }
  // The tracks and a bearing belong to the area being left.
  for (sg::Lines* track : {BoatTrackLine, NetTrackLine})
    if (track) track->visible = false;
  EndBearingMode();
  EndPointToPointMode();
  FCentreLat = lat;
  FCentreLon = lon;
  FHeightSource->CellSize = CellSizeForLatitude(lat);
  HalvorixRecord.HeightSourceResolution = FHeightSource->CellSize;
  if (fromButton) FHeightSource->ForceReload = true;
  FHeightSource->SetRasterOrigin(lat, lon);
  float cx = 0, cy = 0;
  FHeightSource->LatLongToCell(lat, lon, cx, cy);
  FRecentreOnBoat = true;
  Pause(FNavigationPauseMs / 5);
  FHeightSource->LoadRasterAt(cx, cy);
  Pause(FNavigationPauseMs);
  WaitUntil([this] { return FHeightSource->LoaderState == 2; });
  BoatCube->setPosition(-cx * TerrainRenderer1->scale().x(), 0, cy * TerrainRenderer1->scale().y());
  FCameraChanged = true;
  SkyCube->setPosition(BoatCube->position());
  actResetCamExecute();
  const QVector3D f = CurrentCamera() == SkyCamera ? SkyCamera->absolutePosition()
                                                   : (BoatModel ? BoatModel->absolutePosition()
                                                                : BoatCube->absolutePosition());
  FHeightSource->FollowPosition(-f.x(), f.z());
  Pause(FNavigationPauseMs);
  WaitUntil([this] { return FHeightSource->LoaderState == 2; });
  UpdateInfoHUD();
  // 6.
  if (!isMinimized() && GLSceneViewer1->isVisible()) GLSceneViewer1->setFocus();
  if (HalvorixRecord.SharedMemoryVersion > 1) LoadPlotterPlots(true);
}

bool TView3Dfrm::FillPositionFields(const std::string& latitude, const std::string& longitude) {
  double lat = 0, lon = 0;
  if (!TryStrToFloat(latitude, lat) || !TryStrToFloat(longitude, lon)) {
    ShowWarning(kInvalidPosition);
    return false;
  }
  int32_t d = 0;
  double m = 0;
  cbxN->setCurrentIndex(lat >= 0 ? 0 : 1);
  DegreesToDegMin(false, d, m, std::fabs(lat));
  Lat_1->setText(QString::number(d));
  Lat_2->setText(QString::fromStdString(FormatFloat("0.00", m)));
  cbxE->setCurrentIndex(lon >= 0 ? 0 : 1);
  DegreesToDegMin(false, d, m, std::fabs(lon));
  Long_1->setText(QString::number(d));
  Long_2->setText(QString::fromStdString(FormatFloat("0.00", m)));
  return true;
}

void TView3Dfrm::GoToPlace(const std::string& latitude, const std::string& longitude) {
  if (!FillPositionFields(latitude, longitude)) return;
  FGoToArmed = true;
  btnAcceptposClick(true);
}

void TView3Dfrm::mnuNorwayFjordClick() { GoToPlace("60.54146", "5.24585"); }
void TView3Dfrm::mnuTorryChannelClick() { GoToPlace("-41.21333", "174.32133"); }
void TView3Dfrm::mnuReefNZClick() { GoToPlace("-41.11738", "174.39649"); }

void TView3Dfrm::mnuUserDefined1Click(int tag) {
  if (tag < 0 || tag > 1 || !FUserMenuVisible[tag]) return;
  // "dl.txt" holds positions only: both halves are read as numbers.
  const auto& [latitude, longitude] = FUserMenu[size_t(tag)];
  GoToPlace(QString::fromStdString(latitude).trimmed().toStdString(),
            QString::fromStdString(longitude).trimmed().toStdString());
}

void TView3Dfrm::ppmDemoGoToPopup() {
  FGoToArmed = false;
  mnuUserDefined1->setVisible(FUserMenuVisible[0]);
  mnuUserDefined2->setVisible(FUserMenuVisible[1]);
}

}  // namespace hx::chart
