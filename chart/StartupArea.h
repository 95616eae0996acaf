#pragma once
// The chart window's start-up and data: the data initialisation (run mode,
// database, height source, ship record, the first position and raster, the
// frame clock's start), the database connection and its questions, the
// window's endpoint for messages from other programs, the two user menu
// entries of "dl.txt", the crash log's note of the graphics card, and the
// geometry rules of the window's first place and scale.
//
// The window keeps what the areas share (it makes the scene, the controls,
// and on this area's ask the height source, palette, ship record and marks
// manager); what the start-up asks of the other areas goes through TNeeds.
#include <QMargins>
#include <QRect>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "chart/ChartContext.h"
#include "chart/StartNotices.h"

class QComboBox;
class QObject;

namespace hx {
class MessageWindow;
}

namespace hx::chart {

class TStartupArea {
 public:
  // What the start-up asks of the rest of the window, in the order the data
  // initialisation asks.
  class TNeeds {
   public:
    virtual ~TNeeds() = default;
    // The frame loop forgets the last drawn heading and the last pushed cell.
    virtual void ResetFrameLoopMemory() = 0;
    // The terrain and the cameras take the camera resolution.
    virtual void SetCamRes(int camRes) = 0;
    // The contour interval list gets the Inshore intervals in front.
    virtual void AddInshoreContourIntervals() = 0;
    // The tool bars are shown.
    virtual void ShowToolBars() = 0;
    virtual void LoadBoatModel() = 0;
    // The window makes the shared parts of the data: the height source, the
    // depth palette, the ship record, the marks manager (each fills its
    // pointer of the context).
    virtual void MakeHeightSource() = 0;
    virtual void SetupTerrainMaterials(int textureUnits) = 0;
    // The shading choice is shown and applied.
    virtual void ApplyShading(int item) = 0;
    virtual void MakeMarksManager() = 0;
    // The profile's settings.
    virtual void LoadSettings() = 0;
    virtual void SetWireOutMaximum(int value) = 0;
    // Switching marks off clears the selection.
    virtual void ClearSelection() = 0;
    virtual QComboBox* MapResolutionBox() = 0;
    virtual void MakeDepthPalette() = 0;
    // The palette list and the profile's palette settings, then the
    // terrain's vertical scale.
    virtual void LoadPalettes() = 0;
    virtual void ApplyVerticalScale() = 0;
    virtual void MakeShipData() = 0;
    virtual void ShowInitialDataStatus(int16_t status) = 0;
    virtual void SetPositionFieldsReadOnly(bool readOnly) = 0;
    // The height source's events to the window's handlers, and the terrain
    // renderer onto the source.
    virtual void BindHeightSource() = 0;
    // The virtual net back at its standard height.
    virtual void ClearNetClearance() = 0;
    virtual void ApplyReliefTexture() = 0;
    virtual void PaletteBeforeFirstFrame() = 0;
    virtual void BuildNetModel() = 0;
    virtual void LoadMarkGroups() = 0;
    // The frame clock starts (the frame loop runs from here on).
    virtual void StartFrameClock() = 0;
    virtual void SaveAllCameraPresets() = 0;
    virtual void ShowVersion(const std::string& text) = 0;
    // The endpoint's messages: the plotter's cursor, the model editor's
    // boat change.
    virtual void PlotterCursorMessage(int64_t wParam, int64_t lParam) = 0;
    virtual void BoatModelChanged() = 0;
    // A found profile file's name into the profile list.
    virtual void AddProfileToList(const std::string& name) = 0;
  };

  TStartupArea(TChartContext& ctx, TNeeds& needs);
  ~TStartupArea();
  TStartupArea(const TStartupArea&) = delete;
  TStartupArea& operator=(const TStartupArea&) = delete;

  // The data initialisation (once, from the window's creation).
  void InitialiseData();
  // The database connection; false after the message, with the window
  // closing and the application asked to end.
  bool ConnectDatabase();
  void SetMarksEnabled(bool on);
  void FillMapResolutionList();
  void AddProfileName(const std::string& fileName);
  void NoteRendererInCrashLog();
  // The two user menu entries of "dl.txt" in the product's default data
  // folder; both hidden without the file.
  void ReadUserMenu();
  // The window's endpoint for messages from other programs (class
  // "TView3Dfrm", caption the product title).
  void OpenEndpoint();
  bool MessageEndpointOpen() const;
  void CloseEndpoint();
  int64_t HandleWindowMessage(uint32_t msg, int64_t wParam, int64_t lParam);
  // The hourglass while the data initialises (ended before any message).
  void SetStartBusy(bool on);

  // The window geometry creation chooses (screen size setting or work area).
  static QRect WindowRectFor(int screenSize, const QRect& workArea);
  // The client rectangle that puts a window with this frame inside the work
  // area: cut to the area's size, then moved onto it.
  static QRect FitFrameInto(const QRect& client, const QMargins& frame, const QRect& area);
  // The form scale for a screen: the smaller of width/1024 and height/768
  // in percent, rounded, at most 100.
  static int ScalePercentFor(const QSize& screen);
  // "dl.txt" lines: caption before the first comma, command after it.
  static std::pair<std::string, std::string> SplitUserMenuLine(const std::string& line);

  std::array<std::pair<std::string, std::string>, 2> FUserMenu;  // caption, command
  bool FUserMenuVisible[2] = {false, false};
  bool FMenuCreateLineVisible = true;
  bool FSystemMenuEnabled = true;
  std::string FVersionText;
  bool DataInitialised = false;
  // Problems with stored settings met while the window is made; shown once
  // the window is up (the context's Notices).
  TStartNotices FNotices;

  // ---- asked by Cameras
  // A "User Defined" go-to place of "dl.txt" (tag 0 or 1); false when that
  // line is not in use.
  bool UserDefinedPlace(int tag, std::string& latitude, std::string& longitude) const;

 private:
  TChartContext& ctx_;
  TNeeds& needs_;
  // Releases the notices once the window has been shown and the event loop
  // has control again.
  std::unique_ptr<QObject> showWatch_;
  std::unique_ptr<MessageWindow> endpoint_;
  bool startBusy_ = false;
};

}  // namespace hx::chart
