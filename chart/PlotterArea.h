#pragma once
// The chart window's plotter link and radar targets: the plotter's marks and
// lines drawn into the scene from the ship record's plotter blocks, this
// program's flagged marks and lines written to them, "Goto Plotter", the
// plotter's ghost cursor, and the radar targets with their read-out. The
// rules that stand alone (entries, slots, symbols, clipping, the target
// read-out) are chart/PlotterLink.h.
//
// It owns the scene groups of the plots and targets and what was last built
// from each plotter entry; what it asks of the rest of the window goes
// through TNeeds.
#include <QImage>
#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chart/ChartContext.h"
#include "chart/PlotterLink.h"

namespace hx::chart {

class TPlotterArea {
 public:
  // What the plotter link asks of the rest of the window.
  // The bodies here answer for a test that need not: nothing done.
  class TNeeds {
   public:
    virtual ~TNeeds() = default;
    // The marks: the selection loses its highlight.
    virtual void ClearHighlight() {}
    // "Follow Boat" is unticked, without its click handler.
    virtual void UntickFollowBoat() {}
    // The window's one plotter settings window runs modally with a caption.
    virtual void RunPlotterSettings(const std::string& /*caption*/) {}
    // Turns an object's bow along a compass heading, the way the boat's is.
    virtual void TurnToHeading(sg::SceneObject& /*object*/, float /*heading*/) {}
    // The tick of "Display Radar Targets"; none before the menus exist.
    virtual std::optional<bool> RadarTargetsTicked() const { return std::nullopt; }
    // The marks flip "Display On Plotter" for the selection (the item's
    // tick, the selection's record and the marks store); true when the
    // store's flag changed, with line true for a line.
    virtual bool FlipSelectionOnPlotter(bool& /*line*/) { return false; }
    // The marks store drops every plotter flag; true when the selection is a
    // line (the block of its kind is written again).
    virtual bool ClearPlotterFlags() { return false; }
    // "Remove all from Plotter" is enabled or disabled.
    virtual void EnableRemoveAllFromPlotter(bool /*on*/) {}
  };

  TPlotterArea(TChartContext& ctx, TNeeds& needs);
  ~TPlotterArea();
  TPlotterArea(const TPlotterArea&) = delete;
  TPlotterArea& operator=(const TPlotterArea&) = delete;

  // The plotter's marks and lines into the scene: entries that changed since
  // they were last built (all of them when forced, or after "Goto Plotter").
  void LoadPlotterPlots(bool force);
  void AddPlotterMark(uint8_t symbol, int number, int32_t colour, double longitude, double latitude);
  void AddPlotterLine(int number, const TPlotterLine& slot);
  // This program's flagged marks and lines into the plotter's blocks (their
  // own slots cleared first; only cleared when asked).
  void WritePlotterMarks(bool clearOnly);
  void WritePlotterLines(bool clearOnly);
  // The plotter settings changed what is drawn: the next load rebuilds all.
  void SetPlotterChanged() { FPlotterChanged = true; }
  // Handlers.
  void btnPlotterClick();
  void mnuPlotterClick();
  void mnuDisplayOnPlotterClick();
  void mnuRemoveAllClick();
  // The plotter's cursor position (message 12346, micro-degrees).
  void CursorMessageReceiver(int64_t wParam, int64_t lParam);
  // Once the mouse left the 3D view, the plotter's own cursor comes back.
  void CheckCursorLeftView();
  // Radar targets.
  void ReadTargets();
  void RefreshTargets();
  void ShowTarget(int32_t number, bool valid, float cpaTime, float cpa, float speed, float bearing, float heading,
                  float range);
  void mnuTrackingClick();
  void mnuClearallTargetsClick();
  void mnuChangeColourClick();
  void mnuTargetDataClick();
  void mnuClearTargetDataClick();
  // "Add Smoke Trail" of the radar target menu.
  void mnuTrackTargetClick();
  // The marks' menus run the plotter's and the radar targets' commands.
  void RunCommand(TPlotterCommand command);
  // The scene groups of the plotter's marks, lines and radar targets, and
  // the targets' read-out; made once, before the marks' own objects.
  void MakeSceneGroups();
  // The radar target the skipper picked, and the one whose read-out shows.
  sg::SceneObject* SelectedTarget() const { return FSelectedTarget; }
  sg::SceneObject* ShownTarget() const { return FShownTarget; }
  // The scene groups: the plotter's marks and lines, the radar targets and
  // the targets' read-out (a test hands its own).
  sg::Dummy* MarksGroup() const { return MarksCube; }
  sg::Dummy* LinesGroup() const { return LinesCube; }
  sg::Dummy* Targets() const { return dcTargets; }
  sg::HUDText* TargetLabel() const { return hudTarget; }
  void SetSceneGroups(sg::Dummy* marks, sg::Dummy* lines, sg::Dummy* targets, sg::HUDText* label) {
    MarksCube = marks;
    LinesCube = lines;
    dcTargets = targets;
    hudTarget = label;
  }
  // Plotter marks and lines built since the area was made, and whether the
  // next load rebuilds all.
  int64_t PlotterMarkBuilds() const { return FPlotterMarkBuilds; }
  int64_t PlotterLineBuilds() const { return FPlotterLineBuilds; }
  bool PlotterChanged() const { return FPlotterChanged; }
  // When the plotter's cursor message last came (ms), and whether this
  // program's ghost cursor stands in the view.
  int64_t LastCursorMessageMs() const { return FLastCursorMessageMs; }
  void SetLastCursorMessageMs(int64_t ms) { FLastCursorMessageMs = ms; }
  bool CursorInView() const { return FCursorInView; }

  // The mouse over the 3D view; tests replace it.
  std::function<bool()> MouseOverView;
  // Runs the plotter settings dialog with its caption (the window's modal
  // settings window by default; tests replace it).
  std::function<void(const std::string& caption)> ShowPlotterSetup;
  struct TTargetEntry {
    bool InUse = false;
    int32_t Number = 0;
    float Range = 0, Heading = 0, Bearing = 0, Speed = 0, CPA = 0, CPATime = 0;
  };

  // ---- asked by ShowClose
  // The close writes the plotter's marks and lines.
  void WritePlotterMarksAndLines();

  // ---- asked by the input area
  // The plotter was sent the cursor's position (its ghost cursor shows).
  void GhostCursorSent() { FCursorInView = true; }
  void SelectTarget(sg::SceneObject* target) { FSelectedTarget = target; }

  // ---- asked by BoatNet
  // The plotter's marks take the camera's scale factor.
  void ScaleMarks(float factor);
  // ---- asked by Cameras
  // The radar target's read-out label, and the target shown with it (null
  // when none).
  sg::HUDText* ShownTargetLabel(sg::SceneObject*& target) const {
    target = FShownTarget;
    return hudTarget;
  }

 private:
  // Scene groups (made with the marks' groups) and the target read-out.
  sg::Dummy* MarksCube = nullptr;  // the plotter's marks
  sg::Dummy* LinesCube = nullptr;  // the plotter's lines
  sg::Dummy* dcTargets = nullptr;
  sg::HUDText* hudTarget = nullptr;
  bool FPlotterUsable = true;
  bool FPlotterChanged = false;
  // What was last built per plotter mark number 1..64 and line number 1..32.
  std::array<TPlotterMarkEntry, 65> FPlotterMarkCopies{};
  std::array<std::array<uint8_t, 26>, 33> FPlotterLineCopies{};
  int64_t FPlotterMarkBuilds = 0, FPlotterLineBuilds = 0;
  std::vector<QImage> FOndrixImages;  // the image-list plotter's symbols
  int64_t FLastCursorMessageMs = -1000;
  bool FCursorInView = false;
  float FCameraScaleFactor = 1;  // the cursor sprite's scale follows the camera's
  bool FGhostCursorAllowed = false;
  std::array<TTargetEntry, 21> FTargets{};
  sg::SceneObject* FSelectedTarget = nullptr;
  sg::SceneObject* FShownTarget = nullptr;

  bool OverView() const;
  TChartContext& ctx_;
  TNeeds& needs_;
  // The context of "Goto Plotter"'s timed steps: they end with the area.
  QObject guard_;
};

}  // namespace hx::chart
