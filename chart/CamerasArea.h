#pragma once
// The chart window's cameras and navigation: the camera presets and the
// choice of camera, reset, turning north, the roam camera, the compass and
// position displays, vertical exaggeration that follows the camera, the last
// camera kept from one run to the next, the HUD labels placed through the
// camera's projection, following the boat and going to a typed or stored
// position. The rules that stand alone are in chart/CameraRig.h.
#include <QObject>
#include <Qt>

#include <cstdint>
#include <functional>
#include <string>

#include "chart/ChartContext.h"

namespace hx {
struct TNavRecord;
}

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPointF;
class QPushButton;
class QTimer;
class QVector3D;

namespace hx::chart {

// The position fields and the "Follow Boat" box: the window's controls (the
// frame loop writes them), whose handlers are this area's.
struct TPositionFields {
  QLineEdit* Lat_1 = nullptr;
  QLineEdit* Lat_2 = nullptr;
  QComboBox* cbxN = nullptr;
  QLineEdit* Long_1 = nullptr;
  QLineEdit* Long_2 = nullptr;
  QComboBox* cbxE = nullptr;
  QLineEdit* edtNorthing = nullptr;
  QLineEdit* edtEasting = nullptr;
  QComboBox* cboZone = nullptr;
  QComboBox* cboNS = nullptr;
  QCheckBox* chkFollow = nullptr;
};

class TCamerasArea : public QObject {
 public:
  // What the cameras and navigation ask of the rest of the window.
  class TNeeds {
   public:
    virtual ~TNeeds() = default;
    // The exaggeration typed in the palette tool bar's scale box.
    virtual float ExaggerationSetting() { return 1; }
    // The terrain (and what lies on it) takes this vertical exaggeration.
    virtual void SetTerrainVerticalScale(float) {}
    // A line or area of the marks is being drawn: the exaggeration holds.
    virtual bool DrawingMarkShape() { return false; }
    // The information panel names its position rows for UTM or degrees.
    virtual void NamePositionRows(bool) {}
    // The data lamps show a status read from the ship record.
    virtual void ShowDataStatus(int16_t) {}
    // The information HUD shows the new position.
    virtual void UpdateInfoHUD() {}
    // The net track is being recorded; whether net tracking may be started.
    virtual bool NetTrackRunning() { return false; }
    virtual void AllowNetTracking(bool) {}
    // Going elsewhere: the marks, tracks and bearings of the area being
    // left are put away.
    virtual void LeaveArea() {}
    // A "User Defined" go-to place of "dl.txt" (tag 0 or 1); false when that
    // line is not in use.
    virtual bool UserDefinedPlace(int, std::string&, std::string&) { return false; }
    // The radar target's read-out label and the target shown with it (null
    // when there is none).
    virtual sg::HUDText* RadarTargetLabel(sg::SceneObject*& target) {
      target = nullptr;
      return nullptr;
    }
  };

  // Builds the buttons on the tool row (the camera buttons after the widget
  // placeAfter, "Goto Location" after the position fields) and connects its
  // own controls.
  TCamerasArea(TChartContext& ctx, TNeeds& needs, QWidget* toolRow, QWidget* placeAfter,
               const TPositionFields& fields);
  ~TCamerasArea() override;

  // Presets: the process-wide table of slots 1..7 (chart/CameraRig.h).
  void SaveCameraPreset(int slot, const sg::Camera& camera);
  // Camera by its dialog number (1..7) from preset slot 1..7: position,
  // direction, scene scale and focal length.
  void RestoreCameraPreset(int camera, int slot);
  void SaveAllCameraPresets();
  // Dialog numbering: 1 fishing, 2 sky, 3 from boat, 4 under boat, 5 behind
  // net, 6 in net, 7 at bottom; 0 for none (the roam camera).
  sg::Camera* CameraByNumber(int number) const;
  // Picture-in-picture numbering: 1 fishing, 2 sky, 3 behind net, 4 in net,
  // 5 from boat, 6 under boat, 7 at bottom, any other the from-boat camera.
  sg::Camera* CameraByPinPNumber(int number) const;
  int CurrentCameraNumber() const;
  void SetPositionFieldsReadOnly(bool readOnly);
  // HUD labels at the screen point of a scene point.
  bool SceneToViewer(const QVector3D& world, QPointF& pixel) const;
  void PlaceBearingLabel();
  void PlaceBearingStartLabel();
  void PlaceNetDepthLabel();
  void NorthTspClick();
  // "Cameras": the dialog, then the effects of the choice.
  void btnCamerasClick();
  void CameraSelector1Click() { btnCamerasClick(); }
  void SelectCamera(int number);
  void actResetCamExecute();
  void btnNorthClick();
  void RoamCamera1Click();
  void mnuRoamCameraClick();
  void SetRoamCamera(bool on);
  void ApplyCompassDisplay();
  void ApplyUTMDisplay();
  // Vertical exaggeration.
  void SetVerticalExaggeration(float value);
  void VEEditChange();
  // The exaggeration the scale box gives with the camera's elevation
  // ("VEMode" 2).
  float ExaggerationForCamera(const sg::Camera& camera) const;
  // "lastcamera.txt".
  void SaveLastCamera();
  void LoadLastCamera();
  void tmrRenderTimer();
  // Follow the boat, go to a position.
  void chkFollowClick();
  void Lat_1KeyDown(QLineEdit* field);
  void Lat_1MouseDown(QLineEdit* field, Qt::MouseButton button);
  void btnAcceptposClick(bool fromButton = false);
  void GoToPlace(const std::string& latitude, const std::string& longitude);
  // Decimal-degree texts into the degree and minute fields; false (after the
  // warning) when either is not a number.
  bool FillPositionFields(const std::string& latitude, const std::string& longitude);
  void mnuNorwayFjordClick();
  void mnuTorryChannelClick();
  void mnuReefNZClick();
  void mnuUserDefined1Click(int tag);
  void ppmDemoGoToPopup();
  void Long_2Click();

  // The camera dialog; tests replace it. Returns the dialog's modal result
  // (the chosen camera number) and sets chosen.
  std::function<int(int currentCamera, bool netShown, bool& chosen)> RunCameraDialog;
  // ---- what tests and other areas read (and tests set) ----
  // The area's buttons, places menu and its "User Defined" items, and the
  // timer that shows the view shortly after the window shows.
  QPushButton* CamerasButton() const { return btnCameras; }
  QPushButton* ResetButton() const { return btnResetCamera; }
  QPushButton* NorthButton() const { return btnNorth; }
  QPushButton* GoToButton() const { return btnAcceptPos; }
  QMenu* PlacesMenu() const { return ppmDemoGoTo; }
  QAction* UserDefined1Item() const { return mnuUserDefined1; }
  QAction* UserDefined2Item() const { return mnuUserDefined2; }
  QTimer* RenderTimer() const { return tmrRender; }
  // The position fields and "Follow Boat" (the window's controls).
  const TPositionFields& PositionFields() const { return Fields; }
  // "Goto Location" answers (not while its places menu is open).
  bool GoToArmed() const { return FGoToArmed; }
  void SetGoToArmed(bool armed) { FGoToArmed = armed; }
  float VerticalExaggeration() const { return FVerticalExaggeration; }
  // Pause lengths of follow and go-to, milliseconds (the long one; the short
  // one is a fifth of it).
  void SetNavigationPauseMs(int ms) { FNavigationPauseMs = ms; }

  // ---- asked by FrameLoop
  // The bearing line's two labels at their points on the screen.
  void PlaceBearingLabels();
  // The position fields show a position (degrees and minutes, UTM).
  void ShowPositionFields(double latitude, double longitude);

  // ---- asked by Supervision
  // "Follow Boat" is unticked when it is ticked (its click handler runs).
  void StopFollowingBoat();
  // The position fields take a go-to request of the navigation program.
  void ShowRequestedPosition(const TNavRecord& nav);

  // ---- asked by the input area
  bool Roaming() const { return FRoaming; }
  // A key is held (through the key-state hook; none: no key). The Shift of
  // a click on the longitude minutes is read through it too.
  bool KeyIsHeld(int key) const { return FKeyHeld && FKeyHeld(key); }

  // ---- asked by Marks
  // The records dialog's go-to presses "Accept" of the position fields, when
  // the button is there.
  bool HasAcceptPos() const { return btnAcceptPos != nullptr; }
  void ClickAcceptPos();

  // ---- asked by ToolsMenu
  // "Follow Boat" set through its click handler.
  void SetFollowBoat(bool on);
  // The view goes to the position fields as "Goto Location" does,
  // reloading the raster around the place.
  void GoToShownPosition();

  // ---- asked by ShowClose
  // The render timer starts the view's drawing at the end of the show; the
  // exaggeration the scale box shows then.
  void StartRendering();

 private:
  void BuildControls(QWidget* toolRow, QWidget* placeAfter);
  sg::Camera* CurrentCamera() const;
  // The scene point of an object in the viewer's pixels, y up from the
  // bottom (the way the labels' offsets are given).
  bool ScreenOf(const sg::SceneObject& o, QPointF& p) const;
  void PlaceLabelAt(const char* labelName, const char* pointName);
  bool ViewerTakesFocus() const;

  // Held keys, from the program's key-state filter.
  std::function<bool(int key)> FKeyHeld;
  // The area's controls; the position fields are the window's.
  QPushButton* btnCameras = nullptr;
  QPushButton* btnResetCamera = nullptr;
  QPushButton* btnNorth = nullptr;
  QPushButton* btnAcceptPos = nullptr;
  QMenu* ppmDemoGoTo = nullptr;
  QAction* mnuUserDefined1 = nullptr;
  QAction* mnuUserDefined2 = nullptr;
  QAction* mnuRoamCamera = nullptr;
  // Shows the view with the start camera shortly after the window shows.
  QTimer* tmrRender = nullptr;
  TPositionFields Fields;

  bool FGoToArmed = true;
  float FVerticalExaggeration = 1;
  bool FSeaFadeRequest = false;
  bool FRoaming = false;
  int FNavigationPauseMs = 500;

  TChartContext& ctx_;
  TNeeds& needs_;
};

}  // namespace hx::chart
