#pragma once
// The chart window's menu bar and its tools: the top menus (made by caption,
// where every area hangs its items), the depth units, the tide read-out, the
// outside programs (backup, restore, validation, the chart manager, the
// navigation program, the on-screen keyboard), help, about and the logs,
// "Refresh Terrain", the map packages and the hidden debug menu.
//
// It owns the menu bar, the unit items, the navigation program's button and
// the seams tests replace; what it asks of the rest of the window goes
// through TNeeds.
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/ChartContext.h"

class QAction;
class QBoxLayout;
class QMenu;
class QMenuBar;
class QToolButton;

namespace hx {
class TfrmKelpak;
}

namespace hx::chart {

class TToolsMenuArea {
 public:
  // What the tools ask of the rest of the window.
  class TNeeds {
   public:
    virtual ~TNeeds() = default;
    // The palettes. Their range and contour interval boxes' texts.
    struct TPaletteBoxes {
      QString Low, High, ContourInterval;
    };
    virtual TPaletteBoxes PaletteBoxes() const { return {}; }
    // The interval box (quietly) and the unit's label take a new unit.
    virtual void ShowContourInterval(const std::string& /*interval*/, const std::string& /*suffix*/) {}
    // The range boxes take a range (quietly); when it is valid it is applied
    // (legend and terrain redrawn); the legend's hint names the unit.
    virtual void ShowPaletteRange(int32_t /*low*/, int32_t /*high*/, const std::string& /*unitHint*/) {}
    // A map package's view through the boxes' own handlers, then "Apply".
    virtual void ApplyPackageView(int32_t /*minDepth*/, int32_t /*maxDepth*/, double /*contourInterval*/,
                                  int /*verticalScale*/) {}
    // What a new map package is made with.
    struct TPackagePalette {
      std::string File, Name;
      int VerticalScale = 1;
    };
    virtual TPackagePalette PackagePalette() const { return {}; }
    // The palettes' and seabed class editor's items on the tools' menus:
    // "Palette Toolbar" on the display menu, the two editors on the tools
    // menu, "Shading" on the debug menu (each after what is there).
    virtual void AddPaletteItems(QMenu& /*display*/, QMenu& /*tools*/, QMenu& /*debug*/) {}
    // The net dialog's lengths are kept in metres while the unit changes,
    // then shown in the new unit (the wire-out box's maximum first); the net
    // in use takes the converted lengths at once.
    virtual void KeepNetLengthsInMetres() {}
    virtual void ShowNetLengthsInUnit(const std::string&) {}
    virtual void ApplyNetLengths() {}
    // The marks: the range and bearing read-out follows the unit.
    virtual void UpdateRangeBearing() {}
    // The plotter's plots drawn again (their heights are in the unit).
    virtual void RedrawPlotterPlots() {}
    // The frame-rate figures on or off.
    virtual void ToggleFrameRate() {}
    // "Follow Boat" set through its click handler.
    virtual void SetFollowBoat(bool) {}
    // The position read-outs and fields take a position; the view goes to
    // the fields as "Goto Location" does, reloading the raster around it.
    virtual void ShowPosition(double /*latitude*/, double /*longitude*/) {}
    virtual void GoToShownPosition() {}
  };

  // Adds the navigation program's button to toolRow (before its last two
  // items: the stretch and the version) and makes the seams' defaults.
  TToolsMenuArea(TChartContext& ctx, TNeeds& needs, QBoxLayout* toolRow);
  ~TToolsMenuArea();
  TToolsMenuArea(const TToolsMenuArea&) = delete;
  TToolsMenuArea& operator=(const TToolsMenuArea&) = delete;

  // "System", "Display", "Tools", "Help" and the hidden "Debug" menus.
  void BuildToolsMenus();

  void SetDepthUnit(int unit);
  void DepthUnitCommand(int unit);
  void MetersClick() { DepthUnitCommand(0); }
  void Fathoms1Click() { DepthUnitCommand(1); }
  void Feet1Click() { DepthUnitCommand(2); }
  // The tide row of the information panel and the tide height the frame
  // loop adds, from the ship record.
  void ShowTideReadout();
  void mnuBackupClick();
  void mnuRestoreClick();
  void ValidateDatabase1Click();
  void mnuPelorinClick();
  void btnNavProgramClick();
  void mnuOnScreenKeyboardClick();
  void Help2Click();
  void About1Click();
  void mnuViewErrorLogClick();
  void mnuViewbootlogClick();
  void actRefreshExecute();
  void mnuKelpakCreateClick();
  void mnuKelpakManageClick();
  void ProcessDebug(int tag);
  void khjk1Click();
  void CCtest1Click();
  // The view's picture as the new package's preview, DataPath +
  // "/Kelpak/tmp.jpg" (200 x 150 on white); returns its file. Throws
  // EThumbnailError when it cannot be made.
  std::string SaveViewThumbnail();
  // Starts an outside program of the install folder with its switches (an
  // argument list, no shell); false when it is missing or did not start.
  bool StartOutsideProgram(const std::string& path, const std::vector<std::string>& args);
  // Opens a text file with the desktop's viewer (tests replace it); false
  // when there is none. The default also tells the user when the viewer it
  // started found nothing to show the file with.
  std::function<bool(const std::string&)> OpenWithViewer;
  // A log to the viewer, or the user told there is none.
  void ShowInViewer(const std::string& path);
  // Runs the map-package window (modal unless the context's runner answers).
  void RunPackageDialog(TfrmKelpak& dialog);
  // The create page prepared (preview, rasters, palette, marks) and run;
  // false after the message when the preparation failed.
  bool PrepareAndRunCreateDialog(std::unique_ptr<TfrmKelpak>& dialog);
  // After the package window: the chart goes to the package it asked for
  // and takes its depth range, vertical scale and contour interval.
  void GoToChosenPackage(const TfrmKelpak& dialog);

  // The depth unit items of the System menu and the navigation program's
  // button.
  QAction* MetersItem() const { return Meters; }
  QAction* FathomsItem() const { return Fathoms1; }
  QAction* FeetItem() const { return Feet1; }
  QToolButton* NavProgramButton() const { return btnNavProgram; }

  // ---- asked by ShowClose
  // The depth unit's menu item ticked.
  void CheckDepthUnitMenu();

  // ---- asked by the input area
  // The "Debug" menu shows or hides.
  void ShowDebugMenu(bool show);

  // ---- asked by BoatNet
  // The Debug menu's cod-end sphere item is ticked.
  bool ShowCodEndSphere() const;

 private:
  QMenuBar* MainMenu1 = nullptr;
  QAction *Meters = nullptr, *Fathoms1 = nullptr, *Feet1 = nullptr;
  QToolButton* btnNavProgram = nullptr;
  // The information panel's roughness/hardness description (debug menu).
  std::string FRHDescription;
  // Restore, validation and the chart manager: the chart closes only once
  // the program runs.
  void StartAndClose(const std::string& tool, const std::string& option);
  TChartContext& ctx_;
  TNeeds& needs_;
  // The receiver of the menus' and button's signals: gone with the area.
  QObject guard_;
};

}  // namespace hx::chart
