// The chart window's side of the view modes: it makes the area on the
// window's left panels and answers what the area asks of the rest of the
// window; the map's and the camera dialog's calls of the window go to it.
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include "chart/View3D.h"
#include "chart/ViewModesArea.h"
#include "scene/Xsection.h"

namespace hx::chart {

namespace {

class TViewModesLinks : public TViewModesArea::TNeeds {
 public:
  explicit TViewModesLinks(TView3Dfrm& w) : w_(w) {}

  bool ContoursShown() override { return w_.Palettes->ContoursShown(); }
  bool DepthView() override { return w_.Palettes->ShowsDepths(); }
  int32_t SeabedClassColour(int32_t n) override { return w_.Palettes->SeabedClassColour(n); }
  int32_t SeabedColourAt(int32_t r, int32_t h) override { return w_.Palettes->SeabedColourAt(r, h); }
  void PaletteBeforeFirstRender(bool autoRange) override { w_.Palettes->BeforeFirstRender(autoRange); }
  void RefreshTerrainTexture() override { w_.TerrainDisplay->RefreshTerrainTexture(); }
  void RefreshSeabedClassTexture() override { w_.RefreshRHTexture(); }
  void ShowLandLayerOnTerrain() override { w_.TerrainDisplay->ShowLandLayerOnTerrain(); }
  void ShowMapPosition(int heading, double latitude, double longitude) override {
    w_.TerrainDisplay->MapUpdate(nullptr, heading, longitude, latitude);
  }
  sg::Camera* CameraByPinPNumber(int number) override { return w_.Cameras->CameraByPinPNumber(number); }
  void ResetCamera() override { w_.Cameras->actResetCamExecute(); }
  float CameraScaleFactor() override { return w_.BoatNet->CameraScaleFactor(); }
  void FocusPositionFields() override { w_.FocusPositionFields(); }
  bool MarkPicked() override { return w_.Input->MarkPicked(); }
  bool RecordingData() override { return w_.Supervision->RecordDataOn(); }
  void StartIntro() override { w_.tmrTasks->start(); }

 private:
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakeViewModesArea() {
  FViewModesNeeds = std::make_unique<TViewModesLinks>(*this);
  TViewPanels panels;
  panels.LeftToolbar = pnlLeftToolbar;
  panels.Left = pnlLeft;
  panels.StripChoicesTop = Palettes->FreeTop();
  panels.Below = Palettes->ApplyButtonGeometry();
  ViewModes = std::make_unique<TViewModesArea>(Ctx, *FViewModesNeeds, panels);
  // The cross-section follows the line the marks select.
  Marks->OnSectionLineChanged = [this](sg::SceneObject* line) { ViewModes->SetSectionLine(line); };
}

// The latitude field takes the focus, unless the roam camera is in use.
void TView3Dfrm::FocusPositionFields() {
  if (Ctx.CurrentCamera() != GLCameraRoam && Lat_1->isVisible() && Lat_1->isEnabled()) Lat_1->setFocus();
}

// The map window and the camera dialog reach the view modes through the
// window's face; the map may still call while the window is torn down.
void TView3Dfrm::ClickMapButton() {
  if (ViewModes) ViewModes->ClickMapButton();
}
void TView3Dfrm::MapUpdate(int heading, double latitude, double longitude) {
  if (ViewModes) ViewModes->MapUpdate(heading, latitude, longitude);
}
void TView3Dfrm::PlacePinP(int size, int centreX, int centreY) { ViewModes->PlacePinP(size, centreX, centreY); }
void TView3Dfrm::ShowPinP(bool on) { ViewModes->ShowPinP(on); }
void TView3Dfrm::SetPinPViewerCamera(int insetNumber) { ViewModes->SetPinPViewerCamera(insetNumber); }
int TView3Dfrm::ViewerWidth() const { return ViewModes->ViewerWidth(); }
int TView3Dfrm::ViewerHeight() const { return ViewModes->ViewerHeight(); }

}  // namespace hx::chart
