#pragma once
// What the map-view and data-editing windows ask of the chart window. The
// chart window implements it; tests use a fake. Add a call here when a window
// needs one; there is no second interface.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Records.h"  // TMarkRecord

class QImage;

namespace hx {

class TQ7TDataModule;
class TShipData;

// Red, green, blue and alpha, 0..1, as the scene's materials take them.
using TColourVector = std::array<float, 4>;

// A colour chosen for the selected object in the current-mark panel: what
// changes on the object and what the chart remembers for its highlight.
struct TSelectedColours {
  enum Kind { LineOnly, Material } What = Material;
  int32_t Colour = 0;            // the chosen colour (0x00BBGGRR)
  TColourVector Line{};          // LineOnly: the line colour
  TColourVector Diffuse{}, Emission{}, Ambient{};  // Material: the object's material
  TColourVector RememberedDiffuse{};               // always
  TColourVector RememberedEmission{}, RememberedAmbient{};  // Material only
};

class IChartWindow {
 public:
  virtual ~IChartWindow() = default;

  // The two map images the chart renders from the height source (24-bit,
  // grid size square; null before the first render).
  virtual const QImage* DepthMapImage() const = 0;
  virtual const QImage* RHMapImage() const = 0;
  // Renders a map layer: 0 clears the depth image and marks land, 1 colours
  // the sea, 7 the roughness/hardness image; 3 and 4 only wait for the source.
  virtual void RenderMapLayer(int layer, bool flag) = 0;
  // The boat was placed on the map (latitude first), or the map closed (all 0).
  virtual void MapUpdate(int heading, double latitude, double longitude) = 0;
  // Clicks the chart's map button (shows or hides the map).
  virtual void ClickMapButton() = 0;
  // Height of the chart's left panel holding the docked map.
  virtual void SetLeftPanelHeight(int height) = 0;
  // Plot filter of the marks: -2 all plots, -1 none, 1.. one plot.
  virtual int PlotFilter() const = 0;
  // Ruler legs in metres/kilometres rather than metres/nautical miles.
  virtual bool MetricDistance() const = 0;

  // ---- the trawl net (the net settings window) ------------------------------
  // Defaults do nothing, so fakes for other windows need not carry them.
  // 0 no net (cancelled), else the net-option list's item plus 1.
  virtual int NetOption() const { return 0; }
  virtual void SetNetOption(int) {}
  // Which sensor gives the net's position: 1 head line, 2 port door,
  // 4 starboard door, 8 cod end.
  virtual void SetNetSensor(int) {}
  virtual bool NetInUse() const { return false; }
  virtual void SetNetInUse(bool) {}
  virtual void RequestNetModelReload() {}
  // Place the virtual net afresh behind the boat.
  virtual void RequestNetPlacement() {}
  // The chart's wire-out spin edit, in the display unit. Setting it quietly
  // leaves its change handler out.
  virtual int WireOutSpin() const { return 0; }
  virtual void SetWireOutSpin(int, bool /*quietly*/ = false) {}
  virtual bool WireOutSpinReadOnly() const { return false; }
  virtual void SetWireOutSpinReadOnly(bool) {}
  virtual bool UseNetSpread() const { return false; }
  virtual void SetUseNetSpread(bool) {}
  virtual bool UseNetOpening() const { return false; }
  virtual void SetUseNetOpening(bool) {}
  virtual void ApplyNetSettings() {}
  virtual void ClearPlotterNetPosition() {}
  // Puts the net object at height 0.
  virtual void PutNetCubeAtZero() {}
  virtual void LeaveNetCamera() {}
  virtual void EndBearingMode() {}
  virtual void Redraw3D() {}
  // The main program's form scale, percent (100 unscaled).
  virtual int FormScalePercent() const { return 100; }

  // ---- plotter marks and lines ----------------------------------------------
  // Rebuilds the plotter's marks and lines in the 3D view (force: all of them).
  virtual void LoadPlotterPlots(bool /*force*/) {}
  // The plotter's marks and lines are to be reloaded.
  virtual void SetPlotterChanged() {}

  // ---- the setup dialog ------------------------------------------------------
  // The boat's height above the seabed, metres; 0 draws it at sea level.
  virtual int32_t BoatHeight() const { return 0; }
  virtual void SetBoatHeight(int32_t) {}
  // Whether the database writes synchronously, and switching it (the logging
  // service is stopped around the switch and started again).
  virtual bool GetForcedWrites() { return false; }
  virtual void ChangeForcedWrites(bool) {}
  // Applies the chosen roughness/hardness palette again.
  virtual void ReapplyRHPalette() {}

  // ---- the system information window -----------------------------------------
  // The camera mode in force: 1 full, 2 default, 3 low.
  virtual int32_t CameraModeInForce() const { return 2; }
  virtual std::string LastErrorText() const { return {}; }
  // The chart's ship-data link and database module; null when there is none.
  virtual TShipData* ShipDataLink() { return nullptr; }
  virtual TQ7TDataModule* DataModule() { return nullptr; }
  // Applies the contour colour and width again; refresh re-renders the terrain.
  virtual void ApplyContourStyle(bool /*refresh*/) {}
  // The system information window is being freed.
  virtual void SystemInfoClosed() {}

  // ---- cameras, the picture-in-picture inset and the light ------------------
  // Defaults do nothing. The inset's settings live in HalvorixRecord
  // (PinPDisplay, PinPCam, PinPSize, PinPOnRight, PinPFrameRate, PinPCounter).
  // Camera 1 FishingCamera, 2 SkyCamera, 3 FromBoatCamera, 4 UnderBoatCamera,
  // 5 BehindCamera, 6 NetCamera, 7 AtBottomCamera, from preset slot 1..7.
  virtual void RestoreCameraPreset(int /*camera*/, int /*slot*/) {}
  // The main 3D viewer's size in pixels.
  virtual int ViewerWidth() const { return 0; }
  virtual int ViewerHeight() const { return 0; }
  // The inset sprite (hudPinP): its size and centre in viewer pixels, and
  // whether it shows.
  virtual void PlacePinP(int /*size*/, int /*centreX*/, int /*centreY*/) {}
  virtual void ShowPinP(bool) {}
  // The off-screen viewer renders through the camera of this inset number
  // (1 Fishing, 2 Sky, 3 Behind, 4 Net, 5 FromBoat, 6 UnderBoat, 7 AtBottom,
  // any other FromBoat).
  virtual void SetPinPViewerCamera(int /*insetNumber*/) {}
  // Stores the light angle as angle + 180 and turns the scene's light
  // (adding the boat's heading while the light follows the boat).
  virtual void SetLightDirection(int /*angle*/) {}

  // ---- trawl information window ----------------------------------------------
  // The window closed: untick "Display Trawl Info" and forget the window.
  virtual void TrawlInfoClosed() {}
  // Gives the keyboard focus back to the chart window when it can take it.
  virtual void FocusChartWindow() {}

  // ---- palettes (depth palette creator, roughness/hardness editor) ---------
  // A depth palette was saved: add it to the list when new, select, apply.
  virtual void SelectDepthPalette(const std::string& /*name*/, bool /*isNew*/) {}
  // Rebuilds the roughness/hardness terrain texture and map image.
  virtual void RefreshRHTexture() {}
  // Lists the roughness/hardness palette files again.
  virtual void LoadRHPaletteList() {}
  // Refills the roughness/hardness legend.
  virtual void RefreshRHLegend() {}

  // ---- marks and lines: the marks dialog, the current-mark panel, packages ---
  // The loaded scene record of a key; its type stays 0 when none is loaded.
  virtual void GetMarkRecord(int32_t /*key*/, TMarkRecord& record) { record.MarkType = 0; }
  // Copies a record into its loaded scene object and its mark-table entry.
  virtual void ApplyMarkRecord(const TMarkRecord&) {}
  // Marks the mark-table entry of a key deleted.
  virtual void DeleteFromMarkTable(int32_t /*key*/) {}
  // The chart's language table: the text for a name, else the name.
  virtual std::string Translate(const std::string& name) const { return name; }
  // The lines of the current roughness/hardness palette's summary.
  virtual std::vector<std::string> RHPaletteSummary() const { return {}; }

  // The selected object and what the panel does to it (the chart's
  // FSelectedMark; null while nothing is selected).
  virtual bool HasSelectedObject() const { return false; }
  virtual TMarkRecord* SelectedMark() { return nullptr; }
  virtual void SaveSelectedMark() {}
  virtual void ApplyBoatTrackStyle() {}
  virtual void ApplyNetTrackStyle() {}
  virtual void UpdateMarkDepth() {}
  virtual void StoreMovedMark() {}
  virtual void HighlightSelection() {}
  virtual void RefreshMarks() {}
  virtual double DepthToSceneHeight(double /*value*/) const { return 0; }
  // Vertical position (scene y) of the selected object.
  virtual void SetSelectedObjectHeight(float) {}
  virtual void ApplySelectedColours(const TSelectedColours&) {}
  // The marks manager's edit mode (0 none, 2 move mark, ...).
  virtual int MarksEditMode() const { return 0; }
  virtual void SetMarksEditMode(int) {}
  // Clicks the chart's "Delete Mark" menu item (it asks itself).
  virtual void ClickMarkDelete() {}
  // The chart's 2-second timer that saves the selected mark's text.
  virtual void RestartSaveMarkTimer() {}
  virtual void StopSaveMarkTimer() {}
  // The chart's plot list ("All Plots", "No Plots", the plots) and filter.
  virtual std::vector<std::string> PlotListItems() const { return {}; }
  virtual int PlotListIndex() const { return -1; }
  virtual void SetPlotListIndex(int) {}
  virtual void SetPlotFilter(int) {}
  // Repaints the 2D map when it exists and shows.
  virtual void InvalidateMapIfVisible() {}
};


}  // namespace hx
