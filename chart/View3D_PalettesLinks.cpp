// The window's side of the palettes area: the area made with its controls'
// place, and what it asks of the window answered by the window's parts (the
// terrain display, the marks, the 2D map, the profile box).
#include <QComboBox>
#include <QMenuBar>

#include "chart/PalettesArea.h"
#include "chart/View3D.h"

namespace hx::chart {

namespace {

class TPalettesNeeds final : public TPalettesArea::TNeeds {
 public:
  explicit TPalettesNeeds(TView3Dfrm& w) : w_(w) {}

  void RefreshTerrainTexture() override { w_.TerrainDisplay->RefreshTerrainTexture(); }
  void RefreshSeabedClassTexture() override { w_.TerrainDisplay->ApplyRHTexture(); }
  void RefreshTerrainRelief() override { w_.TerrainDisplay->RefreshRelief(); }
  void MapPaletteStrip() override { w_.TerrainDisplay->MapPaletteStrip(); }
  bool TerrainWearsPaletteStrip() const override { return w_.TerrainDisplay->WearsPaletteStrip(); }
  void SetTerrainContrast(bool night) override { w_.TerrainDisplay->SetTerrainContrast(night); }
  void SetVerticalScale(double scale, bool apply) override { w_.TerrainDisplay->SetVerticalScale(scale, apply); }
  void PlaceBoatDisk() override { w_.FrameLoop->PlaceBoatDisk(); }
  void RedrawMarks() override { w_.Marks->RedrawMarksAndLines(); }
  std::string ProfileBoxText() const override { return w_.cbxSavedSettings->currentText().toStdString(); }

 private:
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakePalettesArea() {
  FPalettesNeeds = std::make_unique<TPalettesNeeds>(*this);
  Palettes = std::make_unique<TPalettesArea>(Ctx, *FPalettesNeeds);
}

void TView3Dfrm::SelectDepthPalette(const std::string& name, bool add) { Palettes->SelectDepthPalette(name, add); }
void TView3Dfrm::ApplyContourStyle(bool markDirty) { Palettes->ApplyContourStyle(markDirty); }
void TView3Dfrm::LoadRHPaletteList() { Palettes->LoadRHPaletteList(); }
void TView3Dfrm::RefreshRHTexture() { Palettes->RefreshRHTexture(); }
void TView3Dfrm::RefreshRHLegend() { Palettes->RefreshRHLegend(); }

}  // namespace hx::chart
