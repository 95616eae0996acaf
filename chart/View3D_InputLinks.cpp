// The window's side of the input area (keys and mouse): the area made with
// the window's key preview, and what the area asks of the rest of the window.
#include "chart/InputArea.h"
#include "chart/View3D.h"
#include "scene/MarksLines.h"

namespace hx::chart {

namespace {

// Answers what the input area needs to know and carries out what its keys and mouse ask for, by
// passing each request to one part of the window. The const overrides are questions about the
// present state, such as the selected object or a running movie; the others are mainly commands.
// Nothing is cached, so an answer is as fresh as the part that gives it. MakeInputArea builds the
// links, then the area on top of them, and installs the key preview last.
class InputLinks final : public TInputArea::TNeeds {
 public:
  explicit InputLinks(TView3Dfrm& w) : w_(w) {}

  // ---- the keys
  bool TestRotationRunning() const override { return w_.ViewModes->TestRotationRunning(); }
  bool Roaming() const override { return w_.Cameras->Roaming(); }
  // Roaming is ended by switching the roam camera off; Roaming() above asks the same part, so the
  // two stay in step.
  void EndRoaming() override { w_.Cameras->SetRoamCamera(false); }
  bool KeyHeld(int key) const override { return w_.Cameras->KeyIsHeld(key); }
  float SkyResolutionDepthOfView() const override { return w_.Settings->SkyResolutionDepthOfView(); }
  // Goes to the frame loop area, which in turn reaches the input area through its own links. The
  // two areas meet only through the window, so neither has to be built with a pointer to the
  // other.
  void TurnBoatTo(float heading) override { w_.FrameLoop->TurnBoatTo(heading); }
  void ShowHelp() override { w_.ToolsMenu->Help2Click(); }
  bool RecordingMovie() const override { return w_.Capture->Recording(); }
  void StopMovie() override { w_.Capture->StopRecording(true); }
  void ShowDebugMenu(bool show) override { w_.ToolsMenu->ShowDebugMenu(show); }
  void ScaleBoat(int mode) override { w_.BoatNet->ScaleBoat(mode); }
  void StepWireOut(bool more) override { w_.BoatNet->StepWireOut(more); }

  // ---- the window's parts
  QWidget* PaletteStartButton() const override { return w_.Palettes->StartButton(); }
  std::string SeabedClassDescription(long roughness, long hardness) override {
    return w_.Palettes->SeabedClassDescription(roughness, hardness);
  }
  void GhostCursorSent() override { w_.Plotter->GhostCursorSent(); }
  void PopupViewMenu(const QPoint& global) override { w_.Marks->PopupViewMenu(global); }

  // ---- the cameras, palettes and tracks
  void PlaceNetDepthLabel() override { w_.Cameras->PlaceNetDepthLabel(); }
  // A camera move is handled as if the VE edit had changed, so both cases run through the same
  // handler.
  void CameraMovedInVEMode() override { w_.Cameras->VEEditChange(); }
  void ApplyPickedDepthRange(const QString& low, const QString& high) override {
    w_.Palettes->ApplyPickedDepthRange(low, high);
  }
  void ShowTrackDetails(int which) override { w_.Tracks->ShowTrackDetails(which); }

  // ---- the boat, the net and the plotter's targets
  QMenu* BoatScaleMenu() const override { return w_.BoatNet->BoatScaleMenu(); }
  QMenu* TargetMenu() const override { return w_.Marks->TargetMenu(); }
  void SelectTarget(sg::SceneObject* target) override { w_.Plotter->SelectTarget(target); }

  // ---- the marks
  sg::SceneObject* SelectedObject() const override { return w_.Marks->SelectedObject(); }
  void SelectObject(sg::SceneObject* object) override { w_.Marks->SelectObject(object); }
  void ClearHighlight() override { w_.Marks->ClearHighlight(); }
  bool MarkGrabbed() const override { return w_.Marks->MarkGrabbed(); }
  void SetMarkGrabbed(bool grabbed) override { w_.Marks->SetMarkGrabbed(grabbed); }
  void ShowMarksPanel(bool show) override { w_.Marks->ShowMarksPanel(show); }
  void ShowSelectedMarkDetails(bool showPanel) override { w_.Marks->ShowSelectedMarkDetails(showPanel); }
  void FocusMarksPanelText() override { w_.Marks->StartPanelTextFocus(); }
  void ShowMarkDepthSlider(int min, int max, int value, int increment) override {
    w_.Marks->ShowMarkDepthSlider(min, max, value, increment);
  }
  QMenu* MarkMenuForSelection() override { return w_.Marks->MarkMenuForSelection(); }
  // The result tells the input area how the marks part dealt with the click, so it must be passed
  // back and not dropped.
  bool PlaceAtClick(int x, int y, const QVector3D& at, bool shiftHeld) override {
    return w_.Marks->PlaceAtClick(x, y, at, shiftHeld);
  }
  sg::SceneObject* LineBeingDrawn() const override { return w_.Marks->LineBeingDrawn(); }
  void ShowDraggedMarkPosition(const std::string& lat, const std::string& lon) override {
    w_.Marks->ShowDraggedMarkPosition(lat, lon);
  }

 private:
  // Not owned; the window must outlive this object. Its parts are read at call time and have to
  // exist by then.
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakeInputArea() {
  // The area takes the links at construction, so they must exist first and stay alive as long as
  // the area does.
  FInputNeeds = std::make_unique<InputLinks>(*this);
  Input = std::make_unique<TInputArea>(Ctx, *FInputNeeds);
  // Comes last, so that a key arriving through the preview finds Input already set.
  Input->InstallKeyPreview();
}

}  // namespace hx::chart
