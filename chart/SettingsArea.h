#pragma once
// The chart window's settings and profiles: the profile's keys read as one
// table and those saved at close, the profile box (switching, new, delete,
// save) with its menu, the setup dialog's intake, the single menu settings
// (rough seas, dynamic rendering), the system information window, the
// camera resolution and its depth table, the light direction, and the
// status row under the view with the rough-sea text. The profile files
// themselves are chart/SettingsTable.h.
//
// The net's settings and boat height it reads and saves in the context; the
// values of other areas that the profile fills (drop keys, track colours...)
// are reached through TNeeds::ProfileValues; what the area asks of the rest
// of the window goes through TNeeds.
#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "chart/ChartContext.h"

class QAction;
class QComboBox;
class QDialog;
class QLabel;
class QMenu;
class QString;
class QWidget;

namespace hx::chart {

class TSettingsArea {
 public:
  // What the settings ask of the rest of the window.
  class TNeeds {
   public:
    virtual ~TNeeds() = default;
    // Where the other areas keep the values the profile fills (all given;
    // "Display Arpa Targets" null until the marks menus exist). The net's
    // settings and the boat height are the context's.
    struct TProfileValues {
      std::array<std::pair<int32_t, int32_t>, 7>* DropKeys = nullptr;  // F2 .. F8: colour, index
      int32_t* BoatTrackColour = nullptr;
      int32_t* NetTrackColour = nullptr;
      int32_t* BadFixLimit = nullptr;
      QAction* DisplayArpa = nullptr;  // "Display Arpa Targets"
    };
    virtual TProfileValues ProfileValues() = 0;
    // The palettes: the seabed button follows the seabed class switch; the
    // depth or seafloor view; the "Pal-" keys read or saved; the profile
    // choice remembered; "Apply" once the start is over; the seafloor view
    // left when seabed classes are off; the interface colours again.
    virtual void UpdateSeabedButton() {}
    virtual void SetDepthView(bool /*depth*/) {}
    virtual void LoadPaletteSettings() {}
    virtual void SavePaletteSettings() {}
    virtual void SaveProfileSelection() {}
    virtual void ApplyPalettes() {}
    virtual void LeaveSeabedViewWhenOff() {}
    virtual void ReapplyInterfaceColours() {}
    // The legend, the unit label and the cross-section take the depth unit.
    virtual void ShowDepthUnit(uint8_t /*unit*/, const std::string& /*suffix*/) {}
    // The terrain display: the vertical scale again (its box quietly first),
    // the light at a complete angle, the re-grid step, "Refresh Terrain".
    virtual void ReapplyVerticalScale() {}
    virtual void ApplyLightDirection(int /*angle*/) {}
    virtual void UpdateRegridStep() {}
    virtual void RefreshTerrain() {}
    // The 2D map's seabed layer follows the switch.
    virtual void MapFollowsSeabedSwitch() {}
    // The cameras' compass and UTM display.
    virtual void ApplyCompassDisplay() {}
    virtual void ApplyUTMDisplay() {}
    // The position fields show a position.
    virtual void ShowPosition(double /*latitude*/, double /*longitude*/) {}
    // Marks: the drop keys' captions, the lines redrawn (the track lines at
    // the record's width).
    virtual void UpdateDropCaptions() {}
    virtual void RedrawLines() {}
    // The boat sits on the terrain again, the net in use hangs from it and
    // the follow camera frames them (after the setup's boat height).
    virtual void RehangBoatAndNet() {}
    // The supervision's polls of a service stop (count, interval in ms) and
    // its seabed lamp at rest.
    virtual std::pair<int, int> ServicePolls() const = 0;
    virtual void ResetSeabedLamp() {}
    // The check boxes whose captions take their state's colour, with their state.
    virtual std::vector<std::pair<QWidget*, bool>> StateCheckBoxes() { return {}; }
  };

  // Builds the profile box's behaviour and menu (the box is the window's,
  // on its tool row), the status row at the end of the window's layout
  // (toolBar gives its colours), the setup and menu settings' entries.
  TSettingsArea(TChartContext& ctx, TNeeds& needs, QWidget* toolBar, QComboBox* profileBox);
  ~TSettingsArea();
  TSettingsArea(const TSettingsArea&) = delete;
  TSettingsArea& operator=(const TSettingsArea&) = delete;

  // Reads the profile's settings (table-driven); with ProfileSwitch the start
  // position, net lengths, the tracking tick and the lake and tide keys stay.
  void LoadSettings(bool ProfileSwitch = false);
  // Net record, start position, depth unit and light, into the profile.
  void SaveSettings();
  // The values taken when the profile cannot be read at all.
  void UseFixedSettings();
  // The displays that follow the loaded settings (compass, depth unit, lake).
  void ApplyLoadedSettings();
  void SetLightDirection(int angle);
  void SetCamRes(int camRes);
  void SetCameraDepthDefaults();
  // Profiles.
  void cbxSavedSettingsDropDown();
  void cbxSavedSettingsChange();
  void CreateNewProfile1Click();
  void mnuSavesettingsClick();
  void mnuDeletecurrentprofileClick();
  void btnSaveSettingClick() {}
  void LoadProfile();
  void SaveProfileSettings();
  // The setup dialog and the menu settings.
  void actHalvorixOptionsExecute();
  void mnuRoughSeasClick();
  void mnuDynamicDepthRenderingClick();
  void mnuDynamicRHClick();
  void mnuSystemInformationClick();
  void UpdateRoughSeaLabel();
  void UpdateCheckBoxColours();
  // Both of the above: the check boxes' and the rough-sea text's colours.
  void RecolourStatusTexts();

  // Runs the setup dialog modally; tests replace it. Returns the dialog's
  // result (QDialog::Accepted on OK).
  std::function<int(QDialog&)> RunSetupDialog;
  // Camera depth table: per camera (fishing, sky, from boat, under boat,
  // behind, net, at bottom) the resolution in force and the depth of view
  // for resolutions 1, 2 and 3.
  struct TCameraDepthRow {
    int Resolution = 2;
    std::array<float, 3> Depth{};
  };
  const TCameraDepthRow& CameraDepth(size_t camera) const { return FCameraDepths[camera]; }
  void SetCameraDepths(size_t camera, const std::array<float, 3>& depth) { FCameraDepths[camera].Depth = depth; }
  // The last load could read the profile; its write probe succeeded; the
  // setup dialog changed the run mode.
  bool ProfileOpened() const { return FProfileOpened; }
  bool ProfileWritable() const { return FProfileWritable; }
  bool RunModeRestart() const { return FRunModeRestart; }
  // The system information window while it is open; it tells its close.
  QWidget* SysInfoWindow() const { return FSysInfo; }
  void SysInfoClosed() { FSysInfo = nullptr; }
  // The window's status row under the view (other status texts join it) and
  // its rough-sea or lake text.
  QWidget* StatusRow() const { return pnlStatusBar; }
  QLabel* LakeText() const { return txtLake; }
  // Menu entries: lake mode off and on (the lakes window and "Sea" set them),
  // the single menu settings and the system information.
  QAction* SeaEntry() const { return mnuSea; }
  QAction* LakeEntry() const { return mnuSetupLake; }
  QAction* RoughSeasEntry() const { return mnuRoughSeas; }
  QAction* DynamicDepthEntry() const { return mnuDynamicDepthRendering; }
  QAction* DynamicRHEntry() const { return mnuDynamicRH; }
  QAction* SystemInformationEntry() const { return mnuSystemInformation; }

  // ---- asked by the input area
  // The sky camera's depth of view at its camera resolution.
  float SkyResolutionDepthOfView() const;

 private:
  QComboBox* cbxSavedSettings = nullptr;  // the window's, on the tool row
  QAction* actHalvorixOptions = nullptr;  // "Halvorix Setup..."
  QAction* mnuSystemInformation = nullptr;
  QAction* mnuRoughSeas = nullptr;
  QAction* mnuDynamicDepthRendering = nullptr;
  QAction* mnuDynamicRH = nullptr;
  QAction* mnuSea = nullptr;        // lake mode off
  QAction* mnuSetupLake = nullptr;  // lake mode on
  QMenu* popSettings = nullptr;
  QAction* mnuSavesettings = nullptr;
  QAction* mnuDeletecurrentprofile = nullptr;
  QAction* CreateNewProfile1 = nullptr;
  // The window's status row under the view (other status texts may join it).
  QWidget* pnlStatusBar = nullptr;
  QLabel* txtLake = nullptr;  // "Rough Sea Mode: On/Off"
  bool FProfileOpened = true;    // the last load could read the profile
  bool FProfileWritable = true;  // the last load's write probe succeeded
  bool FRunModeRestart = false;  // the setup dialog changed the run mode
  QWidget* FSysInfo = nullptr;
  std::array<TCameraDepthRow, 7> FCameraDepths{};

  TChartContext& ctx_;
  TNeeds& needs_;
  QWidget* toolBar_ = nullptr;
  // The receiver of the controls' signals: the connections end with the area.
  QObject guard_;
};

}  // namespace hx::chart
