// The window's side of the palettes area: the area made with its controls'
// place, and what it asks of the window answered by the window's parts (the
// terrain display's materials, the marks, the 2D map, the profile box).
#include <QComboBox>
#include <QMenuBar>
#include <QVector4D>

#include "chart/PalettesArea.h"
#include "chart/View3D.h"
#include "scene/GLTerrainRenderer.h"
#include "scenegraph/Material.h"
#include "store/DepthPalette.h"

namespace hx::chart {

namespace {

// The strip's texture coordinate along the terrain's heights: terrain
// vertices carry height / 128 on their local z.
QVector4D StripPlane(const TDepthPalette& p) {
  const double z0 = p.StripStart;
  const double zt = p.LandTop > 0 ? p.LandTop : p.StripEnd;
  const double span = zt - z0 == 0 ? 1 : zt - z0;
  return QVector4D(0, 0, float(128.0 / span), float(-z0 / span));
}

class TPalettesNeeds final : public TPalettesArea::TNeeds {
 public:
  explicit TPalettesNeeds(TView3Dfrm& w) : w_(w) {}

  void RefreshTerrainTexture() override { w_.RefreshTerrainTexture(); }
  void RefreshSeabedClassTexture() override { w_.ApplyRHTexture(); }
  void RefreshTerrainRelief() override {
    w_.ApplyReliefTexture();
    w_.TerrainRenderer1->ReleaseAllTiles();
  }
  void MapPaletteStrip() override {
    const TDepthPalette* palette = w_.FDepthPalette.get();
    sg::LibMaterial* texture = w_.GLMaterialLibrary1->find("texture");
    if (!palette || !texture || palette->Strip().isNull()) return;
    texture->texture().setImage(palette->Strip());
    texture->texture().enabled = true;
    texture->texture().planeS = StripPlane(*palette);
    texture->texture().planeT = QVector4D(0, 0, 0, 0.5f);
  }
  bool TerrainWearsPaletteStrip() const override {
    const TDepthPalette* palette = w_.FDepthPalette.get();
    sg::LibMaterial* texture = w_.GLMaterialLibrary1->find("texture");
    if (!palette || !texture) return true;
    return texture->texture().image() == palette->Strip() && texture->texture().planeS == StripPlane(*palette);
  }
  void SetTerrainContrast(bool night) override {
    // The second texture of the combiner darkens the terrain at night.
    sg::LibMaterial* contrast = w_.GLMaterialLibrary1->find("contrast");
    if (!contrast) return;
    QImage pixel(1, 1, QImage::Format_RGB888);
    const int g = night ? 3 : 255;
    pixel.fill(QColor(g, g, g));
    contrast->texture().setImage(pixel);
    contrast->texture().envColour = QVector4D(153 / 255.0f, 153 / 255.0f, 153 / 255.0f, 1);
  }
  void SetVerticalScale(double scale, bool apply) override {
    w_.FVerticalScale = scale;
    if (apply) w_.ApplyVerticalScale();
  }
  float TerrainHeightAt(float x, float z) override { return w_.TerrainHeightAt(x, z); }
  void PlaceBoatDisk() override { w_.PlaceBoatDisk(); }
  void RedrawMarksAndPlots() override {
    w_.LoadPlotterPlots(false);
    w_.RefreshMarks();
    w_.RefreshLines(true);
  }
  void RefreshMapContours() override {
    w_.ViewModes->RefreshMapView(TViewModesArea::kMapLayout | TViewModesArea::kMapContourFlag);
  }
  std::string ProfileBoxText() const override { return w_.cbxSavedSettings->currentText().toStdString(); }
  std::vector<QWidget*> SchemePanels() const override {
    return {w_.pnlTools, w_.pnlLeft, static_cast<QWidget*>(w_.MainMenu1)};
  }
  void RecolourCheckBoxes() override { w_.UpdateCheckBoxColours(); }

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
