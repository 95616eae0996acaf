// The window's side of the input area (keys and mouse): the area made with
// the window's key preview, and what the area asks of the rest of the window.
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "chart/InputArea.h"
#include "chart/View3D.h"
#include "mapedit/RHGrid.h"
#include "mapedit/TBMarks.h"
#include "scene/MarksLines.h"
#include "scenegraph/FreeForm.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"

namespace hx::chart {

namespace {

class InputLinks final : public TInputArea::TNeeds {
 public:
  explicit InputLinks(TView3Dfrm& w) : w_(w) {}

  // ---- the keys
  bool TestRotationRunning() const override { return w_.ViewModes->tmrTest && w_.ViewModes->tmrTest->isActive(); }
  bool Roaming() const override { return w_.Cameras->FRoaming; }
  void EndRoaming() override { w_.Cameras->SetRoamCamera(false); }
  bool KeyHeld(int key) const override { return w_.Cameras->KeyHeld && w_.Cameras->KeyHeld(key); }
  float SkyResolutionDepthOfView() const override {
    const TSettingsArea::TCameraDepthRow& row = w_.Settings->FCameraDepths[1];
    return row.Depth[size_t(std::clamp(row.Resolution, 1, 3) - 1)];
  }
  void TurnBoatTo(float heading) override {
    if (w_.BoatCube) TFrameLoopArea::SetHeadingDirection(*w_.BoatCube, heading);
  }
  void ShowHelp() override { w_.ToolsMenu->Help2Click(); }
  bool RecordingMovie() const override { return w_.Capture->FRecording; }
  void StopMovie() override { w_.Capture->StopRecording(true); }
  void ShowDebugMenu(bool show) override {
    if (w_.Ctx.Menus->Bar()) w_.Ctx.Menus->TopMenu("Debug")->menuAction()->setVisible(show);
  }
  void ScaleBoat(int mode) override { w_.BoatNet->ScaleBoat(mode); }
  void StepWireOut(bool more) override {
    QSpinBox* s = w_.spnWireOut;
    if (!s || s->isReadOnly()) return;
    if (more)
      s->setValue(std::min(s->maximum(), s->value() + s->singleStep()));
    else
      s->setValue(std::max(s->minimum(), s->value() - s->singleStep()));
  }

  // ---- the window's parts
  QWidget* PaletteStartButton() const override { return w_.Palettes->btnStart; }
  std::string SeabedClassDescription(long roughness, long hardness) override {
    if (!w_.Palettes->FRHGrid) w_.Palettes->CreateRHEditor();
    if (!w_.Palettes->FRHGrid) return "None";
    return w_.Palettes->FRHGrid->ClassDescription(Roughness(int32_t(roughness)), Hardness(int32_t(hardness)));
  }
  void HideCursorSprite() override {
    if (w_.CursorSprite) w_.CursorSprite->visible = false;
  }
  void HideMapViewCursor() override {
    if (w_.MapViewCursor) w_.MapViewCursor->visible = false;
  }
  void GhostCursorSent() override { w_.Plotter->FCursorInView = true; }
  void PopupViewMenu(const QPoint& global) override { w_.Marks->PopupViewMenu(global); }

  // ---- the cameras, palettes and tracks
  void PlaceNetDepthLabel() override { w_.Cameras->PlaceNetDepthLabel(); }
  void CameraMovedInVEMode() override { w_.Cameras->VEEditChange(); }
  void ShowMouseInfoLabel(int x, int y, const std::string& text) override {
    w_.Cameras->ShowMouseInfoLabel(x, y, text);
  }
  void ApplyPickedDepthRange(const QString& low, const QString& high) override {
    if (w_.Palettes->minDepth) w_.Palettes->minDepth->setCurrentText(low);
    if (w_.Palettes->maxDepth) w_.Palettes->maxDepth->setCurrentText(high);
    w_.Palettes->btnApplyClick();
  }
  void ShowTrackDetails(int which) override { w_.Tracks->ShowTrackDetails(which); }

  // ---- the boat, the net and the plotter's targets
  bool IsBoatForm(const sg::SceneObject* object) const override {
    return w_.BoatNet->BoatForm && object == static_cast<const sg::SceneObject*>(w_.BoatNet->BoatForm);
  }
  QMenu* BoatScaleMenu() const override { return w_.BoatNet->popScaleBoat; }
  QMenu* TargetMenu() const override { return w_.Marks->PopTarget; }
  void SelectTarget(sg::SceneObject* target) override { w_.Plotter->FSelectedTarget = target; }

  // ---- the marks
  sg::SceneObject* SelectedObject() const override { return w_.Marks->FSelectedObject; }
  void SelectObject(sg::SceneObject* object) override {
    w_.Marks->ClearHighlight();
    w_.Marks->SetSelectedObject(object);
    w_.Marks->UpdateRangeBearingToBoat();
    w_.HighlightSelection();
  }
  void ClearHighlight() override { w_.Marks->ClearHighlight(); }
  bool MarkGrabbed() const override { return w_.Marks->FMarkGrabbed; }
  void SetMarkGrabbed(bool grabbed) override { w_.Marks->FMarkGrabbed = grabbed; }
  void ShowMarksPanel(bool show) override { w_.Marks->ShowMarksPanel(show); }
  void ShowSelectedMarkDetails(bool showPanel) override { w_.Marks->ShowSelectedMarkDetails(showPanel); }
  void FocusMarksPanelText() override {
    if (w_.Marks->dlgTBMarks) w_.Marks->dlgTBMarks->tmrFocus->start();
  }
  bool MarkLocked() const override { return w_.Marks->dlgTBMarks ? w_.Marks->dlgTBMarks->MarkLocked() : w_.FMarkLock; }
  void ShowMarkDepthSlider(int min, int max, int value, int increment) override {
    TdlgTBMarks* panel = w_.Marks->MarksPanel();
    if (!panel) return;
    panel->SetDepthSliderQuietly(min, max, value);
    panel->sldMarkDepth->setSingleStep(increment);
    panel->sldMarkDepth->setPageStep(increment * 10);
  }
  QMenu* MarkMenuForSelection() override {
    if (!w_.Marks->ppmMarkOptions) return nullptr;
    if (w_.Marks->mnuDisplayOnPlotter) {
      w_.Marks->mnuDisplayOnPlotter->setChecked(w_.Marks->FSelectedMark.OnPlotter != 0);
      w_.Marks->mnuDisplayOnPlotter->setEnabled(!(w_.Marks->FSelectedObject && w_.Marks->FSelectedObject->name.startsWith("trk")));
    }
    return w_.Marks->ppmMarkOptions;
  }
  void PlaceMarkAt(int x, int y) override {
    TMarkRecord record;
    w_.MarksLines->CreateMark(x, y, false, {}, record);
    w_.Marks->FSelectedMark = record;
    w_.Marks->FKeepNewColours = true;
  }
  void StartLineAt(int x, int y) override {
    w_.Marks->ClearHighlight();
    sg::Pipe* pipe = nullptr;
    TMarkRecord record;
    w_.MarksLines->CreateLine(x, y, pipe, record);
    w_.Marks->FSelectedMark = record;
    w_.Marks->FLineObject = pipe;
    if (pipe) {
      const sg::Material& m = pipe->material();
      w_.Marks->FSelectedColour = {m.emission.x(), m.emission.y(), m.emission.z(), m.emission.w()};
      w_.Marks->FSelectedAmbient = {m.ambient.x(), m.ambient.y(), m.ambient.z(), m.ambient.w()};
      w_.Marks->FSelectedDiffuse = {m.diffuse.x(), m.diffuse.y(), m.diffuse.z(), m.diffuse.w()};
    }
    w_.Marks->FKeepNewColours = true;
    if (auto* hud = w_.Scene->root().findChild("MouseInfoHUD")) hud->visible = true;
  }
  bool ExtendLineAt(int x, int y, bool shiftHeld) override {
    if (w_.Marks->AddPipeNode(x, y) && !shiftHeld) {
      w_.MarksLines->SetEditMode(0);
      if (auto* hud = w_.Scene->root().findChild("MouseInfoHUD")) hud->visible = false;
    }
    const bool made = w_.MarksLines->EditMode() == 0;
    w_.Marks->SetSelectedObject(nullptr);
    w_.Plotter->WritePlotterLines(false);
    return made;
  }
  sg::SceneObject* LineBeingDrawn() const override { return w_.Marks->FLineObject; }
  void PlaceBearingPoint(const QVector3D& point) override { w_.Marks->PlaceBearingPoint(point); }
  void PlacePointToPointStart(const QVector3D& point) override { w_.Marks->PlacePointToPointStart(point); }
  void PlacePointToPointEnd(const QVector3D& point) override { w_.Marks->PlacePointToPointEnd(point); }
  void ShowDraggedMarkPosition(const std::string& lat, const std::string& lon) override {
    w_.Marks->FMarksPanel.Lat = lat;
    w_.Marks->FMarksPanel.Long = lon;
    w_.Marks->SyncMarksPanel();
  }

 private:
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakeInputArea() {
  FInputNeeds = std::make_unique<InputLinks>(*this);
  Input = std::make_unique<TInputArea>(Ctx, *FInputNeeds);
  Input->InstallKeyPreview();
}

}  // namespace hx::chart
