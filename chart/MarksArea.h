#pragma once
// The marks, lines and bearings of the chart window: the selection and its
// highlight, the marks panel and the records dialog, adding marks and lines
// from the menus, the drop keys F2 .. F8, the plot filter box, the bearing
// and point-to-point read-outs, drawing a line node by node, the cross-
// section's line, and the "Marks" menu with the 3D view's pop-up menus.
//
// It owns its controls, menus, scene markers, the save timer and the marks
// panel; the marks manager (scene::TMarksLines) stays the window's and is
// reached through the context. What it asks of the rest of the window goes
// through TNeeds.
#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chart/ChartContext.h"
#include "chart/PlotterLink.h"
#include "foundation/Records.h"
#include "mapedit/ChartWindow.h"

class QAction;
class QBoxLayout;
class QComboBox;
class QMenu;
class QPoint;
class QString;
class QTimer;
class QVector3D;

namespace hx {
class TdlgTBMarks;
class TdlgLinesMarks;
namespace sg {
class Lines;
}
}  // namespace hx

namespace hx::chart {

class TMarksArea {
 public:
  // What the marks ask of the rest of the window.
  // The bodies here answer for a test that need not: nothing done.
  class TNeeds {
   public:
    virtual ~TNeeds() = default;
    // The plotter's scene groups (its marks, lines, radar targets and their
    // label) are made once, before the marks' own objects.
    virtual void MakePlotterGroups() {}
    // The plotter link writes the marks or the lines block again.
    virtual void WritePlotterMarks() {}
    virtual void WritePlotterLines() {}
    // The tracks show or hide by the plot filter.
    virtual void UpdateTrackVisibility() {}
    // The position fields take a place and the view goes there ("Goto
    // Location").
    virtual void GoToPosition(double /*latitude*/, double /*longitude*/) {}
    // The cameras: the HUD labels of the bearing markers follow them; a
    // camera by its dialog number becomes the view's.
    virtual void PlaceBearingLabel() {}
    virtual void PlaceBearingStartLabel() {}
    virtual void SelectCamera(int /*number*/) {}
    // The plotter link's and radar targets' commands on the area's menus.
    using TPlotterCommand = chart::TPlotterCommand;
    virtual void RunPlotterCommand(TPlotterCommand) {}
    // The plotter re-captions its setup item by the plotter in use.
    virtual void KeepPlotterSetupItem(QAction*) {}
    // A drop key's slot (F2 .. F8 as 2 .. 8): colour and object kind.
    virtual std::pair<int32_t, int32_t> DropKey(int /*key*/) const { return {0, 0}; }
  };

  // Makes the save timer (a child of the context's window); the controls
  // and menus come with LoadMarkGroups, on toolRow's widget.
  TMarksArea(TChartContext& ctx, TNeeds& needs, QBoxLayout* toolRow);
  ~TMarksArea();
  TMarksArea(const TMarksArea&) = delete;
  TMarksArea& operator=(const TMarksArea&) = delete;

  void RefreshMarks();
  void RefreshLines(bool reselect);
  void ReselectByTag(int64_t tag);
  void SaveSelectedAndRedraw();
  void SetSelectedObject(sg::SceneObject* object);
  float UpdateRangeBearingToBoat();
  // The plot groups, the area's controls, markers and menus (once), the
  // plot filter and the drop keys' captions.
  void LoadMarkGroups();
  void HighlightSelection();
  void ClearHighlight();
  void ShowSelectedMarkDetails(bool showPanel);
  void ShowMarksPanel(bool show);
  void SaveSelectedMark();
  void tmrSaveMarkTimer();
  void UpdateMarkDepth();
  void StoreMovedMark();
  sg::SceneObject* FindSceneObjectByTag(int64_t tag) const;
  void DropMarkAtBoat();
  void UpdateDropCaptions();
  void FillPlotList();
  void cbxPlotsChange();
  double CellsToMetres(double cells) const;
  // The "Add ..." items: the mark type and the item's colour tag; false when
  // "Custom Colour" was cancelled.
  bool mnuRedFishClick(int tag);
  bool AddMarkClick(int32_t markType, int tag);
  void mnuMkDanagerClick();
  bool actLine1Click(int tag);
  void AddLineHelp1Click();
  // Drop keys 2..8 (F2 .. F8).
  void actDropExecute(int key);
  void ppmMarksChange() { FDropReady = true; }
  void mnuChangeDescClick();
  void mnuShowCommentClick();
  void ppmMarkOptionsPopup();
  void mnuMarkDeleteClick();
  void mnuCreateLineClick();
  void mnuUnselectClick();

  // The marks panel and the records dialog. The panel is made on first use
  // and owned by the area.
  TdlgTBMarks* MarksPanel();
  // Copies what the panel shows (FMarksPanel) into the panel when it exists;
  // the text only when asked (it would undo the skipper's typing).
  void SyncMarksPanel(bool withText = false);
  // The panel's position, group, date, text and colour from a mark's record.
  void SetMarksPanelRecord(const TMarkRecord& r);
  void ShowMarksLinesDialog(int32_t kind);
  void actViewMarksExecute() { ShowMarksLinesDialog(1); }
  void actViewLinesExecute() { ShowMarksLinesDialog(100); }
  // What the panel and the records dialog ask of the window (the window's
  // IChartWindow answers forward here).
  void GetMarkRecord(int32_t key, TMarkRecord& record);
  void ApplyMarkRecord(const TMarkRecord& record);
  void DeleteFromMarkTable(int32_t key);
  bool HasSelectedObject() const { return FSelectedObject != nullptr; }
  // The plotter link: the tick of "Display Radar Targets" (none before the
  // menus exist); "Display On Plotter" flipped for the selection (the item's
  // tick, the selection's record and the marks store), true when the
  // store's flag changed, with line true for a line; every plotter flag
  // dropped, true when the selection is a line; "Remove all from Plotter"
  // enabled or disabled.
  std::optional<bool> RadarTargetsTicked() const;
  bool ToggleSelectionOnPlotter(bool& line);
  bool ClearPlotterFlags();
  void EnableRemoveAllFromPlotter(bool on);
  TMarkRecord* SelectedMark() { return FSelectedObject ? &FSelectedMark : nullptr; }
  void SetSelectedObjectHeight(float y);
  void ApplySelectedColours(const TSelectedColours& colours);
  int MarksEditMode() const;
  void SetMarksEditMode(int mode);
  void RestartSaveMarkTimer();
  void StopSaveMarkTimer();
  std::vector<std::string> PlotListItems() const;
  int PlotListIndex() const;
  void SetPlotListIndex(int index);
  void SetPlotFilter(int filter);

  // Bearings, point to point, line drawing and the cross-section's line.
  void BuildBearingObjects();
  void actBearingBoatExecute();
  void actBearingNetExecute();
  void mnuPointtoPointClick();
  void mnuCancelBearingClick();
  void ppmBearingPopup();
  void EndBearingMode();
  void EndPointToPointMode();
  float UpdateBearingReadout();
  void UpdatePointToPointReadout();
  // What a terrain click does in edit modes 5 (bearing point), 6 (point to
  // point start) and 7 (end); the mouse handler calls them with the point.
  void PlaceBearingPoint(const QVector3D& point);
  void PlacePointToPointStart(const QVector3D& point);
  void PlacePointToPointEnd(const QVector3D& point);
  // Extends the line being drawn (FLineObject) to the terrain point under a
  // pixel, or to a scene point; false when nothing was added.
  bool AddPipeNode(int x, int y);
  bool AddPipeNodeAt(const QVector3D& point);
  // The net cameras give way to the sky camera.
  void LeaveNetCamera();
  void ScenePointToLatLong(const QVector3D& p, double& lat, double& lon) const;
  // The line the cross-section follows: the selection when it is a drawn
  // line (a pipe), else null. Every change of the selection calls
  // UpdateSectionLine, which hands it to OnSectionLineChanged (the
  // cross-section view sets it, e.g. to TXsection::SetSelectedLine); the
  // view must drop its line there, since redraws free the old objects.
  sg::SceneObject* SectionLine() const;
  void UpdateSectionLine();
  std::function<void(sg::SceneObject* line)> OnSectionLineChanged;

  // What the marks panel shows of the selection.
  struct TMarksPanelView {
    bool Visible = false;
    std::string Title = "Mark Details", DepthHint = "Mark Depth";
    std::string Lat, Long, Group, Date, Depth, Length, Text;
    bool LengthShown = false;
    int32_t Colour = 16777215;
    std::string Range = "Range: ", Bearing = "Bearing: ";
  };
  // What the window, the tests and the benchmarks read (and a few set).
  sg::SceneObject* SelectedObject() const { return FSelectedObject; }
  // The selected mark may be dragged (picked, not a track).
  bool MarkGrabbed() const { return FMarkGrabbed; }
  void SetMarkGrabbed(bool grabbed) { FMarkGrabbed = grabbed; }
  QMenu* TargetMenu() const { return PopTarget; }
  // The selection's record (kept while nothing is selected, unlike
  // SelectedMark()).
  TMarkRecord& SelectedRecord() { return FSelectedMark; }
  const TMarkRecord& SelectedRecord() const { return FSelectedMark; }
  void SetSelectedRecord(const TMarkRecord& record) { FSelectedMark = record; }
  // The line being drawn node by node (null: none).
  sg::SceneObject* LineObject() const { return FLineObject; }
  void SetLineObject(sg::SceneObject* line) { FLineObject = line; }
  bool CreateLineArmed() const { return FCreateLineArmed; }
  bool DropReady() const { return FDropReady; }
  void SetDropReady(bool ready) { FDropReady = ready; }
  void SetViewMenuClosedMs(int64_t ms) { FViewMenuClosedMs = ms; }
  double PointToPointMetres() const { return FPointToPointMetres; }
  const std::string& LastError() const { return FLastError; }
  const TMarksPanelView& PanelView() const { return FMarksPanel; }
  // The marks panel when it was made (MarksPanel() makes it).
  TdlgTBMarks* ExistingMarksPanel() const { return dlgTBMarks; }
  QComboBox* PlotsBox() const { return cbxPlots; }
  QAction* DropItem(int index) const { return actDropF[index]; }  // 0 F2 .. 6 F8
  QAction* CreateLineItem() const { return mnuCreateLine; }
  QAction* MarkDeleteItem() const { return mnuMarkDelete; }
  QAction* ShowCommentItem() const { return mnuShowComment; }
  QAction* DisplayOnPlotterItem() const { return mnuDisplayOnPlotter; }
  QAction* RemoveAllItem() const { return mnuRemoveAll; }
  QAction* TrackingItem() const { return mnuTracking; }
  QTimer* SaveMarkTimer() const { return tmrSaveMark; }
  sg::Dummy* BearingMarker() const { return BearingCube; }
  sg::Dummy* BearingStartMarker() const { return BearingCubeStart; }
  sg::Dummy* BearingEndMarker() const { return BearingCubeEnd; }
  sg::Lines* BearingLineObject() const { return BearingLine; }
  sg::Lines* BearingStartLine() const { return BearingLineStart; }
  sg::HUDText* BearingLabel() const { return BearingText; }
  sg::HUDText* BearingStartLabel() const { return BearingTextStart; }
  QAction* BearingBoatItem() const { return actBearingBoat; }
  QAction* BearingNetItem() const { return actBearingNet; }
  QAction* PointToPointItem() const { return mnuPointtoPoint; }
  QAction* CancelBearingItem() const { return mnuCancelBearing; }
  QMenu* MarksMenu() const { return ppmMarks; }
  QMenu* MarkOptionsMenu() const { return ppmMarkOptions; }
  QMenu* BearingMenu() const { return ppmBearing; }

  // Menus: the "Marks" and "Plotter" menus of the menu bar and the pop-up
  // menus of the 3D view.
  void BuildMarksMenus();
  // The 3D view's menu at a screen point: the mark options with a
  // selection, else the marks and bearing commands.
  void PopupViewMenu(const QPoint& globalPos);
  // "Add Smoke Trail" of the radar target menu (the plotter link's).
  void mnuTrackTargetClick();

  // ---- asked by ShowClose
  // The marks panel takes the context's marks lock.
  void ApplyMarkLock();

  // ---- asked by the input area
  // The selection moves to object: highlight, range and bearing follow.
  void SelectObject(sg::SceneObject* object);
  // The panel's text takes the focus once the clicks are over.
  void StartPanelTextFocus();
  // The panel's depth slider (its change event quiet).
  void ShowMarkDepthSlider(int min, int max, int value, int increment);
  // The mark menu with its items set for the selection; null without one.
  QMenu* MarkMenuForSelection();
  // What a click on the terrain at a viewer pixel does in the edit mode
  // (at: the terrain point under it): a mark, the start of a line, its next
  // node, the bearing's point, the point-to-point ends. True when it made a
  // mark or finished the line.
  bool PlaceAtClick(int x, int y, const QVector3D& at, bool shiftHeld);
  // A mark (selected, new colours kept), the start of a line, the line's
  // next node (true when it made the line).
  void PlaceMarkAt(int x, int y);
  void StartLineAt(int x, int y);
  bool ExtendLineAt(int x, int y, bool shiftHeld);
  // The line being drawn (its last node is where the read-out measures from).
  sg::SceneObject* LineBeingDrawn() const { return FLineObject; }
  // A dragged mark's position texts into the panel.
  void ShowDraggedMarkPosition(const std::string& lat, const std::string& lon);

  // ---- asked by the tracks area
  // The panel for a live track: its title and record, and the track it
  // edits (1 boat, 2 net).
  void ShowTrackInMarksPanel(const std::string& title, const TMarkRecord& record, int target);
  // The panel's swatch colour and text (read from the panel when it is open).
  void MarksPanelStyle(int32_t& colour, std::string& text);

  // ---- asked by BoatNet
  // The marks take the camera's scale factor.
  void SetMarkScale(float factor);
  // ---- asked by Cameras
  // A line or area is being drawn.
  bool DrawingShape() const;
  // Going elsewhere: no selection, the marks and lines cleared, the bearing
  // and point-to-point modes ended.
  void LeaveArea();

  // ---- asked by Palettes
  // New colours or scale: the marks and the lines drawn again.
  void RedrawMarksAndLines();

 private:
  QComboBox* cbxPlots = nullptr;
  QAction* actDropF[7] = {};  // F2 .. F8
  QAction* mnuCreateLine = nullptr;
  QAction* mnuMarkDelete = nullptr;
  QAction* mnuShowComment = nullptr;
  QAction* mnuDisplayOnPlotter = nullptr;
  QAction* mnuRemoveAll = nullptr;
  QAction* mnuTracking = nullptr;
  // Saves the panel's text 2 s after the last key (single shot).
  QTimer* tmrSaveMark = nullptr;
  TdlgTBMarks* dlgTBMarks = nullptr;
  std::string FLastError;
  sg::Dummy* BearingCube = nullptr;
  sg::Dummy* BearingCubeStart = nullptr;
  sg::Dummy* BearingCubeEnd = nullptr;
  sg::Lines* BearingLine = nullptr;
  sg::Lines* BearingLineStart = nullptr;
  sg::HUDText* BearingText = nullptr;
  sg::HUDText* BearingTextStart = nullptr;
  QAction* actBearingBoat = nullptr;
  QAction* actBearingNet = nullptr;
  QAction* mnuPointtoPoint = nullptr;
  QAction* mnuCancelBearing = nullptr;
  double FPointToPointMetres = 0;
  QMenu* ppmMarks = nullptr;
  QMenu* ppmMarkOptions = nullptr;
  QMenu* ppmBearing = nullptr;
  QMenu* PopTarget = nullptr;
  int64_t FViewMenuClosedMs = 0;
  sg::SceneObject* FSelectedObject = nullptr;
  TMarkRecord FSelectedMark;
  std::array<float, 4> FSelectedColour{}, FSelectedAmbient{}, FSelectedDiffuse{};
  bool FKeepNewColours = false;
  sg::SceneObject* FLineObject = nullptr;
  sg::SceneObject* FLineStartObject = nullptr;
  bool FCreateLineArmed = false;
  bool FDropReady = true;
  bool FMarkGrabbed = false;
  // What the marks panel shows of the selection.
  TMarksPanelView FMarksPanel;

  TChartContext& ctx_;
  TNeeds& needs_;
  QBoxLayout* toolRow_;
  // The receiver of the controls' signals: the connections end with the area.
  std::unique_ptr<QObject> guard_;
  // Last, so it goes first: the panel's last calls (a focused text box
  // saves as it goes) still find the rest of the area.
  struct MarksPanelDeleter {
    void operator()(TdlgTBMarks* d) const;
  };
  std::unique_ptr<TdlgTBMarks, MarksPanelDeleter> FMarksPanelOwner;
};

}  // namespace hx::chart
