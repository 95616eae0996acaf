#pragma once
// The chart window's input: the keys, polled once per pass of the frame loop
// so that a held key acts smoothly and in step with the frame interval and
// seen first by the window (key preview) for its key combinations; roam mode's
// buttons and mouse look; and the mouse over the 3D view: what a press picks
// or places, the range, bearing and depth read-out under the cursor with its
// mirrors on the plotter and the 2D map, dragging a mark, the drift line, the
// depth picks of the "Click" button, and orbit, pan and zoom of the cameras.
//
// It owns its controls (the read-out, "Click", "Drift Angle", the cursor
// information window), the mouse's state and the menu and map hooks tests
// replace; what it asks of the rest of the window goes through TNeeds.
#include <QObject>
#include <QPoint>
#include <QString>
#include <QVector3D>
#include <Qt>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chart/ChartContext.h"

class QAction;
class QCursor;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;

namespace hx {
class TMapFrm;
class TfrmMouseInfo;
namespace sg {
class Lines;
struct Ray;
}  // namespace sg
namespace scene {
class TMarksLines;
}
}  // namespace hx

namespace hx::chart {

class TInputArea {
 public:
  // What the keys and the mouse ask of the rest of the window. The defaults
  // answer as a window without that part would, so a test's fake gives only
  // what it looks at.
  class TNeeds {
   public:
    virtual ~TNeeds() = default;
    // ---- the keys
    // The test rotation of the sky camera runs.
    virtual bool TestRotationRunning() const { return false; }
    // The roam camera is in use; EndRoaming goes back to the camera before it.
    virtual bool Roaming() const { return false; }
    virtual void EndRoaming() {}
    // A key is held (the cameras' key-state hook, which tests replace).
    virtual bool KeyHeld(int /*key*/) const { return false; }
    // The sky camera's depth of view at its camera resolution.
    virtual float SkyResolutionDepthOfView() const = 0;
    // The boat's scene object points to a compass heading.
    virtual void TurnBoatTo(float /*heading*/) {}
    // F1: the help.
    virtual void ShowHelp() {}
    // A movie being recorded; "E" stops it.
    virtual bool RecordingMovie() const { return false; }
    virtual void StopMovie() {}
    // The "Debug" menu shows or hides.
    virtual void ShowDebugMenu(bool /*show*/) {}
    // Shift + B with "+", "-", "r": the boat grows (0), shrinks (1), takes
    // its own size (2).
    virtual void ScaleBoat(int /*mode*/) {}
    // "+" and "-": the wire-out box steps up or down unless it is read only.
    virtual void StepWireOut(bool /*more*/) {}
    // ---- the window's parts
    // The palette button "Click" follows on the top tool row.
    virtual QWidget* PaletteStartButton() const { return nullptr; }
    // The seabed class's text for a roughness and hardness ("None" without
    // seabed classes).
    virtual std::string SeabedClassDescription(long /*roughness*/, long /*hardness*/) { return "None"; }
    // The plotter was sent the cursor's position (its ghost cursor shows).
    virtual void GhostCursorSent() {}
    // The view's menu (a right click that did not drag).
    virtual void PopupViewMenu(const QPoint& /*global*/) {}
    // ---- the cameras
    virtual void PlaceNetDepthLabel() {}
    virtual void CameraMovedInVEMode() {}  // the exaggeration follows the camera
    // ---- the palettes: the depth range from two picks, applied.
    virtual void ApplyPickedDepthRange(const QString& /*low*/, const QString& /*high*/) {}
    // ---- the tracks: the marks panel for a live track (0 boat, 1 net).
    virtual void ShowTrackDetails(int /*which*/) {}
    // ---- the boat, the net and the plotter's targets
    virtual QMenu* BoatScaleMenu() const { return nullptr; }
    virtual QMenu* TargetMenu() const { return nullptr; }
    virtual void SelectTarget(sg::SceneObject* /*target*/) {}
    // ---- the marks
    virtual sg::SceneObject* SelectedObject() const { return nullptr; }
    // The selection moves to object: highlight, range and bearing follow.
    virtual void SelectObject(sg::SceneObject* /*object*/) {}
    virtual void ClearHighlight() {}
    // The selected mark may be dragged (picked, not a track).
    virtual bool MarkGrabbed() const { return false; }
    virtual void SetMarkGrabbed(bool /*grabbed*/) {}
    virtual void ShowMarksPanel(bool /*show*/) {}
    virtual void ShowSelectedMarkDetails(bool /*showPanel*/) {}
    // The marks panel's text takes the focus once the clicks are over.
    virtual void FocusMarksPanelText() {}
    // The marks panel's depth slider (its change event quiet).
    virtual void ShowMarkDepthSlider(int /*min*/, int /*max*/, int /*value*/, int /*increment*/) {}
    // The mark menu with its items set for the selection; null without one.
    virtual QMenu* MarkMenuForSelection() { return nullptr; }
    // What a click on the terrain at a viewer pixel does in the marks' edit
    // mode (at: the terrain point under it): a mark, a line's start or next
    // node, the bearing's or the point-to-point ends. True when it made a
    // mark or finished the line.
    virtual bool PlaceAtClick(int /*x*/, int /*y*/, const QVector3D& /*at*/, bool /*shiftHeld*/) { return false; }
    // The line being drawn (its last node is where the read-out measures from).
    virtual sg::SceneObject* LineBeingDrawn() const { return nullptr; }
    // A dragged mark's position texts into the marks panel.
    virtual void ShowDraggedMarkPosition(const std::string& /*lat*/, const std::string& /*lon*/) {}
  };

  TInputArea(TChartContext& ctx, TNeeds& needs);
  ~TInputArea();
  TInputArea(const TInputArea&) = delete;
  TInputArea& operator=(const TInputArea&) = delete;

  // ---- keys (InputArea.cpp) ----
  // Keyboard and test rotation of a pass; may set refresh and moved-by-keys.
  void ProcessKeys(double deltaTime, bool& refresh, bool& movedByKeys);
  // One pass of Z (in) or X (out) on a camera's scene scale and focal length.
  static void ZoomStep(bool zoomIn, float& sceneScale, float& focalLength);
  // The arrow keys' factor: Shift quickens, the sky camera slows tenfold.
  static float ArrowFactor(bool shift, bool skyCamera);
  // One pass of Page Up / Page Down on the sky camera. Up: nearer by a tenth
  // down to 3, and within 512 back to the depth of view of the camera
  // resolution. Down: beyond 512 the far depth of view when it sees further,
  // and further by a tenth up to 900.
  struct TSkyPageStep {
    float Distance, DepthOfView;
  };
  static TSkyPageStep SkyPageStep(bool up, bool down, float distance, float depthOfView, float farDepthOfView,
                                  float camResDepthOfView);
  // How far the sky camera sees when far out.
  float SkyFarDepthOfView() const { return FSkyFarDepthOfView; }
  // Roam mode: the held mouse buttons move the roam rig along the roam
  // camera's line of sight by the step s; the mouse looks around and is put
  // back at the screen's centre. Ends on the middle button or Escape.
  void ProcessRoam(double step, bool& refresh);
  // The roam rig's move for the held buttons in steps along the line of
  // sight (left 1, right -1, both 7; 0 without either).
  static float RoamSteps(Qt::MouseButtons buttons);
  // The buttons held over the view while roaming; a press or release.
  Qt::MouseButtons RoamButtons() const { return FRoamButtons; }
  void RoamButton(Qt::MouseButton button, bool down);
  // Where roam mode centres the mouse; tests replace it (the screen's centre).
  std::function<QPoint()> RoamCentre;
  // With the view's cursor hidden (roam), the mouse goes to the screen's centre.
  void CentreMouseCursor();
  // Keys of the window (key preview on the application, seen once a key).
  void InstallKeyPreview();
  void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void FormKeyUp(int key, Qt::KeyboardModifiers modifiers);
  void FormKeyPress(const QString& text);
  // No F9 or F10 held since the last key went up.
  bool TrackKeyReleased() const { return FTrackKeyReleased; }

  // ---- the mouse over the 3D view (InputArea_Mouse.cpp) ----
  // The status line (at the end of the window's layout), "Click" on toolRow
  // after the palette button, "Drift Angle", cursors and the viewer's mouse
  // events; a release over leftToolbar puts the view's cursor back
  // (creation; idempotent, once the viewer exists).
  void CreateMouseControls(QWidget* toolRow, QWidget* leftToolbar);
  void GLSceneViewer1MouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                               int x, int y);
  void GLSceneViewer1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
  void GLSceneViewer1MouseUp(int x, int y);
  void GLSceneViewer1DblClick();
  // The terrain point under a viewer pixel (origin top-left).
  bool PickTerrainPoint(int x, int y, QVector3D& point) const;
  // The pixel on the horizontal plane at the selection's height; the zero
  // vector without a selection.
  QVector3D ScreenToSelectedPlane(int x, int y) const;
  // The sky camera target's move that keeps the ground under the cursor
  // while the cursor goes from one pixel to the other (a pan step).
  QVector3D SkyPanStep(int fromX, int fromY, int toX, int toY) const;
  static bool RayAtLevel(const sg::Ray& ray, float level, QVector3D& point);
  std::string RHDescriptionAt(const QVector3D& point);
  void EndMarkDrag();
  void btnMouseClick() { FDepthPickMode = true; }
  // "Click" was pressed: the next two releases over the terrain pick depths.
  bool DepthPickMode() const { return FDepthPickMode; }
  void panMouseClick();
  void DriftAngle1Click();
  void pnlLeftToolbarMouseUp();
  // The read-out's range text: metric km above 1000 m, nautical nm from 200 m.
  static std::string CursorRangeText(bool metric, double metres);
  // A compass bearing folded into 0 <= b < 360.
  static double FoldBearing(double bearing);
  // "Cursor: Rng ... Brg ... Depth ..." for a range text, bearing and depth text.
  static std::string CursorReadoutText(const std::string& range, double bearing, const std::string& depth);
  // Mouse zoom by factor f: the sky camera only between distances 3 and 256;
  // the others grow the scene scale, or the focal length between 22 and 50.
  static bool SkyZoomAllowed(float f, float distance);
  static void MouseZoom(float f, float& sceneScale, float& focalLength);
  // The program's own cursors: -24 "CURSORLEFT", -25 "CURSORRIGHT".
  static QCursor ChartCursor(int number);
  // The read-out, "Click", "Drift Angle" and "Cursor Information".
  QLabel* MouseReadout() const { return txtMouse; }
  QPushButton* DepthPickButton() const { return btnMouse; }
  QAction* DriftAngleAction() const { return DriftAngle1; }
  TfrmMouseInfo* MouseInfoWindow() const { return frmMouseInfo; }
  // Opens a menu at a screen point (tests replace it).
  std::function<void(QMenu& menu, const QPoint& at)> PopupMenu;
  // The menu at a screen point, through the hook when a test set one.
  void PopupMenuAt(QMenu& menu, const QPoint& at);
  // The open 2D map, or none.
  std::function<TMapFrm*()> MapWindow;
  // Where the mouse was last seen over the view (a drag's steps start there).
  void SetLastMouse(int x, int y) {
    FLastMouseX = x;
    FLastMouseY = y;
  }
  // The press before a double click picked a mark.
  bool MarkPicked() const { return FMarkPicked; }
  void SetMarkPicked(bool picked) { FMarkPicked = picked; }
  // A mark's drag was refused: the mouse moves nothing until it is let go.
  bool DragRefused() const { return FDragRefused; }
  void SetDragRefused(bool refused) { FDragRefused = refused; }
  // The marks lock is on (the marks panel's lock button, whose state the
  // context keeps): the selected mark may not be dragged.
  bool MarksPanelLocked() const;
  // The marks panel's depth slider as a pick or the end of a drag sets it;
  // ApplyMarkDepthSlider hands it to the panel (its change event quiet).
  struct TDepthSlider {
    int Min = -100, Max = 0, Value = 0, Increment = 1;
  };
  void ApplyMarkDepthSlider();
  // The drift line: from the boat towards a clicked point, kept at its angle
  // to the boat's heading as the boat turns ("Drift Angle").
  sg::Lines* DriftLine() const { return FDriftLine; }
  void SetDriftLine(const QVector3D& point);
  // "Drift Angle" was chosen: the next click on the terrain sets the line.
  bool DriftRequest() const { return FDriftRequest; }
  // Counters for tests: read-out assignments, beeps, menus the presses opened.
  int64_t CursorTextAssignments() const { return FCursorTextAssignments; }
  int64_t Beeps() const { return FBeeps; }
  int MenusOpened() const { return FMenusOpened; }
  void Beep();

 private:
  void DragMarkStep(const QVector3D& planePoint);
  void RejectMarkMove(const QVector3D& kept);
  void CursorReadout(int x, int y, const QVector3D& at, Qt::MouseButtons buttons);
  void OpenMarkMenu(const QPoint& at);
  // The range and bearing label beside the cursor while a line is drawn.
  void ShowMouseInfoLabel(int x, int y, const std::string& text);
  sg::SceneObject* PickObject(int x, int y) const;
  sg::Camera* CurrentCamera() const;

  float FSkyFarDepthOfView = 4000;
  Qt::MouseButtons FRoamButtons;
  float FRoamHeight = 5;  // the rig's height change over the roam moves
  bool FDebugMenuVisible = false;
  bool FTrackKeyReleased = true;
  bool FShiftWhileDrawing = false;
  QLabel* txtMouse = nullptr;
  QPushButton* btnMouse = nullptr;
  QAction* DriftAngle1 = nullptr;
  TfrmMouseInfo* frmMouseInfo = nullptr;  // owned by the window
  int32_t FLastMouseX = 0, FLastMouseY = 0;
  bool FMarkPicked = false, FPanelShownByDblClick = false, FDragRefused = false;
  QVector3D FDragAnchor;
  bool FDriftRequest = false, FDepthPickMode = false;
  std::vector<std::string> FDepthPicks;
  TDepthSlider FMarkDepthSlider;
  sg::Lines* FDriftLine = nullptr;
  int64_t FCursorTextAssignments = 0, FBeeps = 0;
  int FMenusOpened = 0;

  TChartContext& ctx_;
  TNeeds& needs_;
  // The parent of the event filters and the receiver of the controls'
  // signals: they end with the area.
  QObject guard_;
};

}  // namespace hx::chart
