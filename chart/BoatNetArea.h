#pragma once
// The chart window's boat and net: the boat model (file, colours, placement,
// its scale under the camera's), the trawl net's model, doors and wires and
// where the net goes each frame for the net system in use, the net's colours
// (terrain matching's states among them), the net dialog's calls, deploying
// and recovering the net, the wire-out box's labels and handlers, the trawl
// information window, the net's labels, the follow-boat camera's framing and
// the net position handed to the plotter. The arithmetic that stands alone is
// chart/BoatNetGeometry.h.
//
// The net's settings, the boat's height and the net's clearance are shared
// state (the settings and keys change them): they live in the context. What
// the area asks of the rest of the window goes through TNeeds.
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "chart/ChartContext.h"
#include "foundation/ShipData.h"

class QAction;
class QLabel;
class QMenu;
class QPointF;
class QSpinBox;
class QTimer;
class QVector3D;

namespace hx {
class TNetFrm;
class TfrmNetInfo;
namespace sg {
class BitmapFont;
class FreeForm;
class Lines;
class Sphere;
}  // namespace sg
}  // namespace hx

namespace hx::chart {

class TBoatNetArea {
 public:
  // What the boat and net ask of the rest of the window.
  class TNeeds {
   public:
    virtual ~TNeeds() = default;
    // This pass's fix (the wire path's latitude) and the boat in Mercator.
    virtual double LastFixLatitude() const { return 0; }
    virtual void BoatMercator(double& x, double& y) const { x = y = 0; }
    // The cameras keep their places for a new boat as their reset presets.
    virtual void SaveCameraPresets() {}
    // Marks and the plotter's marks take the camera's scale factor.
    virtual void ScaleMarks(float) {}
    virtual void ScalePlotterMarks(float) {}
    // Net tracking: the track key allowed or not.
    virtual void AllowNetTracking(bool) {}
    // The supervision's terrain-matching work runs on its next tick.
    virtual void RunNetMatchingCheckSoon() {}
    // The Debug menu's cod-end sphere item is ticked.
    virtual bool ShowCodEndSphere() const { return false; }
    // A bearing as the read-outs show it (0 <= b < 360, 359.5 and up north).
    virtual double FoldBearing(double bearing) const { return bearing; }
    // The capture items go on the menus after the net's.
    virtual void BuildCaptureMenus() {}
  };

  // The wire-out box and its save timer are the window's (the box sits in
  // the top tool row, the keys step it); the area labels and handles them.
  TBoatNetArea(TChartContext& ctx, TNeeds& needs, QSpinBox* wireOut, QTimer* saveWireTimer);
  ~TBoatNetArea();
  TBoatNetArea(const TBoatNetArea&) = delete;
  TBoatNetArea& operator=(const TBoatNetArea&) = delete;

  // ---- boat and net models (BoatNetArea.cpp) ----
  void LoadBoatModel();  // from BoatModelPath
  void LoadBoatModel(const std::string& path);
  void BuildNetModel();  // for the net settings
  void BuildNetModel(int netType, float netLength, float opening);
  // Where the net goes this frame, its labels and the information rows.
  void UpdateInfoHUD();
  void ShowNet(bool show);
  enum class TNetColour { Normal, Red, Blue, Magenta, Orange, Green };
  void SetNetColour(TNetColour colour);
  void ScaleBoat(int mode);
  float CameraScaleFactor() const;
  // Boat, heading arrow, net, marks and plotter marks follow the camera's
  // scale factor (the supervision's one-second work after a zoom).
  void RescaleToCamera();
  // Message 1104: the model editor made another boat current.
  void BoatChangedMessage();
  // "Boat Model Editor": starts keelcraft from the install folder.
  void actHullbrushExecute();
  // The net's doors for a spread and sweep in cells; k the latitude's cosine.
  void ShapeNet(float spread, float sweep, float k);
  void AttachCablesToDoors();

  // ---- the net dialog, the trawl window, the read-outs (BoatNetArea_NetDisplay.cpp) ----
  // The net dialog's calls (the window's IChartWindow forwards to them).
  int NetOption() const { return ctx_.State.FNetSettings.NetOption + 1; }
  void SetNetOption(int system) { ctx_.State.FNetSettings.NetOption = system - 1; }
  void SetNetSensor(int sensor) { ctx_.State.FNetSettings.SensorPosition = sensor; }
  void RequestNetModelReload();
  void RequestNetPlacement() { FResetNetHeading = true; }
  int WireOutSpin() const;
  void SetWireOutSpin(int value, bool quietly = false);
  bool WireOutSpinReadOnly() const;
  void SetWireOutSpinReadOnly(bool readOnly);
  bool UseNetSpread() const;
  void SetUseNetSpread(bool on);
  bool UseNetOpening() const;
  void SetUseNetOpening(bool on);
  void ApplyNetSettings();
  void PutNetCubeAtZero();
  void TrawlInfoClosed();
  // The net out or taken in: the wire-out box and labels, the net's labels,
  // net matching, the net track.
  void SetNetInUse(bool on);
  // Net menus, labels and the wire-out box's handlers (made with the net).
  void BuildNetControls();
  void btnNetOutClick();
  void mnuTrawlInfoClick();
  void mnuDisplayWireoutClick();
  void spnWireOutChange(bool fromBox);
  // False for the keys the window's own key handler steps the box with.
  bool spnWireOutKeyPress(const QString& text);
  void tmrSaveWireLenghtTimer();
  // Frames boat and net for the follow-boat camera; target is where its
  // cube goes.
  void PlaceFollowCamera(const QVector3D& boat, const QVector3D& net, sg::Camera* camera, QVector3D& target);
  // The terrain-matched net's position (Mercator) and its colour state.
  bool MatchedNetPosition(const TNetSensorData& net, QPointF& merc);
  void StepMatchColour(int32_t state);
  // The net's position into the plotter block (0, 0 clears it); false when
  // the block cannot be had.
  bool WritePlotterNetPosition(double latitude, double longitude);
  // The trawl window's sensor rows from a net record.
  void ShowTrawlValues(const TNetSensorData& net, float spread);
  bool ShowITISphereChecked() const;
  // The net matcher's search sector behind the boat (net system 2), shown
  // while the net dialog asks for it and hidden otherwise.
  void UpdateSearchArea();
  void ShowSearchArea();
  bool SearchAreaWanted() const;
  // The trawl information window's range, bearing and depths.
  void UpdateNetInfoWindow();
  // The trawl information window while it exists (made with the window as
  // its parent), else null.
  TfrmNetInfo* NetInfoWindow() const;

  // ---- what tests and other areas read (and tests set) ----
  // The net sensors' last read (depth and height for the read-outs).
  const TNetSensorData& NetSensorData() const { return FNetSensorData; }
  void SetNetSensorDepth(float depth) { FNetSensorData.NetDepth = depth; }
  // The boat model and its materials, the file it came from, its colour
  // file, the scale its placement gave and the error of a refused file.
  sg::FreeForm* BoatFreeForm() const { return BoatForm; }
  sg::MaterialLibrary* BoatMaterials() const { return MLBoats.get(); }
  const std::string& BoatModelLoaded() const { return FBoatModelLoaded; }
  const std::string& BoatColourFile() const { return FBoatColourFile; }
  const std::array<float, 3>& BoatBaseScale() const { return FBoatBaseScale; }
  const QString& BoatLoadError() const { return FBoatLoadError; }
  // The net: its model and materials, doors, wires, whether it is shown,
  // its colour and the distance astern it keeps while out of range.
  sg::FreeForm* NetFreeForm() const { return Netform; }
  sg::MaterialLibrary* NetMaterials() const { return GLMaterialLibrary2.get(); }
  sg::Plane* StarboardDoor() const { return StarBoard_Door; }
  sg::Plane* PortDoor() const { return Port_door; }
  sg::Lines* StarboardWire() const { return StarboardCable; }
  sg::Lines* PortWire() const { return PortCable; }
  sg::Lines* PortWireLower() const { return PortCableLower; }
  bool NetShown() const { return FNetShown; }
  TNetColour NetColour() const { return FNetColour; }
  float NetDistance() const { return FNetDistance; }
  // Terrain matching: the last state, and the counts of its colours.
  int NetMatchState() const { return FNetMatchState; }
  void SetMatchCounts(int32_t carry, int32_t blink) {
    FMatchCarryCount = carry;
    FBlinkCount = blink;
  }
  // The matcher's search sector, the net's labels and the cod-end sphere.
  sg::Lines* SearchAreaLines() const { return GLSearchArea; }
  sg::HUDText* NetDepthLabel() const { return hudNetDepth; }
  sg::HUDText* WireLabel() const { return HUDWire; }
  sg::Sphere* CodEndSphere() const { return GLITINet; }
  // The wire-out box's labels, the trawl window and the net's menu items.
  QLabel* WireOutLabel() const { return lblWireOut; }
  QLabel* WireUnitLabel() const { return lblWireUnit; }
  TfrmNetInfo* TrawlWindow() const;
  QAction* ApplyNetItem() const { return mnuNetOut; }
  QAction* DisplayWireoutItem() const { return mnuDisplayWireout; }

  // ---- asked by the input area
  // "+" and "-": the wire-out box steps up or down unless it is read only.
  void StepWireOut(bool more);
  QMenu* BoatScaleMenu() const { return popScaleBoat; }


  // ---- asked by Startup
  void SetWireOutMaximum(int value);

  // ---- asked by ToolsMenu
  // The net dialog's wire out and doors, in metres while the unit changes,
  // then shown in the new unit (the wire-out box's maximum first); the net
  // in use takes the converted lengths at once.
  void KeepNetLengthsInMetres();
  void ShowNetLengthsInUnit(const std::string& suffix);
  void ApplyNetLengths();


  // ---- asked by ShowClose
  // The wire-out text and its menu tick (the text only with a net in use);
  // the wire-out box and its labels hidden until used.
  void ShowWireDataTick(bool wire);
  void HideWireOut();
  // ---- asked by Settings
  // After the setup's boat height: the net in use hangs again from the boat
  // and the follow camera frames them.
  void RehangNetFromBoat();

 private:
  TChartContext& ctx_;
  TNeeds& needs_;
  // The net dialog's lengths in metres while the depth unit changes.
  float wireMetres_ = 0, portMetres_ = 0, starMetres_ = 0;
  float netLength_ = 0, sweep_ = 0, spread_ = 0, opening_ = 0;
  // The net sensors' last read (depth and height for the read-outs).
  TNetSensorData FNetSensorData;
  sg::FreeForm* BoatForm = nullptr;
  sg::FreeForm* Netform = nullptr;
  sg::Plane* StarBoard_Door = nullptr;
  sg::Plane* Port_door = nullptr;
  sg::Lines* StarboardCable = nullptr;
  sg::Lines* StarboardCableLower = nullptr;
  sg::Lines* PortCable = nullptr;
  sg::Lines* PortCableLower = nullptr;
  std::unique_ptr<sg::MaterialLibrary> MLBoats;
  std::unique_ptr<sg::MaterialLibrary> GLMaterialLibrary2;  // the net's
  bool FNetShown = true;
  TNetColour FNetColour = TNetColour::Normal;
  float FNetDistance = 25;
  bool FResetNetHeading = false;
  std::array<float, 3> FBoatBaseScale{0.3f, 0.3f, 0.3f};
  std::string FBoatColourFile;
  std::string FBoatModelLoaded;  // the file the boat model came from
  QString FBoatLoadError;
  sg::Lines* GLSearchArea = nullptr;
  int32_t FMatchCarryCount = 0, FBlinkCount = 0;
  bool FBlinkOn = false;
  int FNetMatchState = 0;  // the last terrain-matching state
  sg::HUDText* hudNetDepth = nullptr;
  sg::HUDText* HUDWire = nullptr;
  sg::Sphere* GLITINet = nullptr;
  QSpinBox* spnWireOut = nullptr;         // the window's
  QTimer* tmrSaveWireLenght = nullptr;    // the window's
  QLabel* lblWireOut = nullptr;
  QLabel* lblWireUnit = nullptr;
  // "Trawl Information": freed when it closes.
  QPointer<TfrmNetInfo> frmNetInfo;
  QAction* mnuNetOut = nullptr;
  QAction* mnuTrawlInfo = nullptr;
  QAction* mnuDisplayWireout = nullptr;
  QAction* mnuHullbrush = nullptr;
  QMenu* popScaleBoat = nullptr;
  // The beep and message of a refused "Apply net" (tests count them).
  int FNetRefusals = 0;
  // The receiver of the controls' signals: the connections end with the area.
  QObject guard_;
};

}  // namespace hx::chart
