// The chart window's side of the view modes: it makes the area on the
// window's left panels and answers what the area asks of the rest of the
// window; the map's and the camera dialog's calls of the window go to it.
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include "chart/View3D.h"
#include "chart/ViewModesArea.h"
#include "mapedit/RHGrid.h"
#include "mapedit/RHPalette.h"
#include "scene/Xsection.h"
#include "scenegraph/Material.h"

namespace hx::chart {

namespace {

class TViewModesLinks : public TViewModesArea::TNeeds {
 public:
  explicit TViewModesLinks(TView3Dfrm& w) : w_(w) {}

  bool ContoursShown() override { return w_.Palettes->btnContours && w_.Palettes->btnContours->isChecked(); }
  bool DepthView() override { return w_.Palettes->DepthView; }
  int32_t SeabedClassColour(int32_t n) override {
    return w_.Palettes->FRHGrid ? w_.Palettes->FRHGrid->ClassColour(int(n)) : 0;
  }
  int32_t SeabedColourAt(int32_t r, int32_t h) override {
    return w_.Palettes->FRHGrid ? w_.Palettes->FRHGrid->ColourAt(Roughness(r), Hardness(h)) : 0;
  }
  void PaletteBeforeFirstRender(bool autoRange) override {
    if (autoRange) {
      if (w_.Palettes->btnAuto) w_.Palettes->btnAuto->click();
    } else {
      w_.Palettes->PaletteFirstRender();
    }
  }
  void RefreshTerrainTexture() override { w_.TerrainDisplay->RefreshTerrainTexture(); }
  void RefreshSeabedClassTexture() override { w_.RefreshRHTexture(); }
  void ShowLandLayerOnTerrain() override {
    if (sg::LibMaterial* land = w_.GLMaterialLibrary1->find("landtex"))
      land->texture().setImage(w_.TerrainDisplay->LandDepthLayer);
  }
  void RenderSeabedClassMapLayer() override { w_.RenderMapLayer(7, false); }
  void ShowMapPosition(int heading, double latitude, double longitude) override {
    w_.TerrainDisplay->MapUpdate(nullptr, heading, longitude, latitude);
  }
  sg::Camera* CameraByPinPNumber(int number) override { return w_.Cameras->CameraByPinPNumber(number); }
  void ResetCamera() override { w_.Cameras->actResetCamExecute(); }
  float CameraScaleFactor() override { return w_.BoatNet->CameraScaleFactor(); }
  void FocusPositionFields() override {
    if (w_.Ctx.CurrentCamera() != w_.GLCameraRoam && w_.Lat_1->isVisible() && w_.Lat_1->isEnabled()) w_.Lat_1->setFocus();
  }
  sg::Sprite* MapCursorSprite() override { return w_.MapViewCursor; }
  bool MarkPicked() override { return w_.Input->FMarkPicked; }
  bool RecordingData() override { return w_.Supervision->RecordDataOn(); }
  void StartIntro() override { w_.tmrTasks->start(); }
  std::pair<const bool*, const std::string*> InfoRow(const std::string& row) override {
    auto it = w_.FInfoRows.find(row);
    if (it == w_.FInfoRows.end()) return {nullptr, nullptr};
    return {&it->second.Shown, &it->second.Text};
  }
  const std::string* InfoCaption(const std::string& row) override {
    auto it = w_.FInfoCaptions.find(row);
    return it == w_.FInfoCaptions.end() ? nullptr : &it->second;
  }
  void ShowInfoRow(const std::string& row, bool shown) override { w_.FInfoRows[row].Shown = shown; }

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
  if (Palettes->btnApply) panels.Below = Palettes->btnApply->geometry();
  ViewModes = std::make_unique<TViewModesArea>(Ctx, *FViewModesNeeds, panels);
  // The cross-section follows the line the marks select.
  Marks->OnSectionLineChanged = [this](sg::SceneObject* line) { ViewModes->Xsection1->SetSelectedLine(line); };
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
