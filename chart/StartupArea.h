#pragma once
// The chart window's start-up and data: the data initialisation (run mode,
// database, height source, ship record, the first position and raster, the
// frame clock's start), the database connection and its questions, the
// window's endpoint for messages from other programs, the two user menu
// entries of "dl.txt", the crash log's note of the graphics card, and the
// geometry rules of the window's first place and scale.
//
// The area makes and owns the depth palette and the ship record; the window
// keeps the rest of what the areas share (it makes the scene, the controls,
// and on this area's ask the height source and the marks manager); what the
// start-up asks of the other areas goes through TNeeds.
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
class TDepthPalette;
class TShipData;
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
    virtual void ResetFrameLoopMemory() {}
    // The terrain and the cameras take the camera resolution.
    virtual void SetCamRes(int) {}
    // The contour interval list gets the Inshore intervals in front.
    virtual void AddInshoreContourIntervals() {}
    // The tool bars are shown.
    virtual void ShowToolBars() {}
    virtual void LoadBoatModel() {}
    // The window makes the height source and the marks manager, each filling
    // its pointer of the context.
    virtual void MakeHeightSource() {}
    virtual void SetupTerrainMaterials(int) {}
    // The shading choice is shown and applied.
    virtual void ApplyShading(int) {}
    virtual void MakeMarksManager() {}
    // The profile's settings.
    virtual void LoadSettings() {}
    virtual void SetWireOutMaximum(int) {}
    // Switching marks off clears the selection.
    virtual void ClearSelection() {}
    // The palette list and the profile's palette settings, then the
    // terrain's vertical scale.
    virtual void LoadPalettes() {}
    virtual void ApplyVerticalScale() {}
    virtual void ShowInitialDataStatus(int16_t) {}
    virtual void SetPositionFieldsReadOnly(bool) {}
    // The height source's events to the window's handlers, and the terrain
    // renderer onto the source.
    virtual void BindHeightSource() {}
    virtual void ApplyReliefTexture() {}
    virtual void PaletteBeforeFirstFrame() {}
    virtual void BuildNetModel() {}
    virtual void LoadMarkGroups() {}
    virtual void SaveAllCameraPresets() {}
    // The endpoint's messages: the plotter's cursor, the model editor's
    // boat change.
    virtual void PlotterCursorMessage(int64_t, int64_t) {}
    virtual void BoatModelChanged() {}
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

  // The start's menu state: the "Create Line" entry and the System menu.
  bool MenuCreateLineVisible() const { return menuCreateLineVisible_; }
  void SetMenuCreateLineVisible(bool on) { menuCreateLineVisible_ = on; }
  bool SystemMenuEnabled() const { return systemMenuEnabled_; }
  void SetSystemMenuEnabled(bool on) { systemMenuEnabled_ = on; }
  // The run mode's product line, shown in the tool row.
  const std::string& VersionText() const { return versionText_; }
  void ShowVersionText();
  bool DataInitialised() const { return dataInitialised_; }
  // Problems with stored settings met while the window is made; shown once
  // the window is up (the context's Notices).
  TStartNotices& Notices() { return notices_; }

  // ---- asked by Cameras
  // A "User Defined" go-to place of "dl.txt" (tag 0 or 1); false when that
  // line is not in use.
  bool UserDefinedPlace(int tag, std::string& latitude, std::string& longitude) const;

 private:
  TChartContext& ctx_;
  TNeeds& needs_;
  std::array<std::pair<std::string, std::string>, 2> userMenu_;  // caption, command
  bool userMenuVisible_[2] = {false, false};
  bool menuCreateLineVisible_ = true;
  bool systemMenuEnabled_ = true;
  std::string versionText_;
  bool dataInitialised_ = false;
  TStartNotices notices_;
  // The data parts the start makes and owns (the context points at them).
  std::unique_ptr<TDepthPalette> depthPalette_;
  std::unique_ptr<TShipData> ship_;
  // Releases the notices once the window has been shown and the event loop
  // has control again.
  std::unique_ptr<QObject> showWatch_;
  std::unique_ptr<MessageWindow> endpoint_;
  bool startBusy_ = false;
};

}  // namespace hx::chart
