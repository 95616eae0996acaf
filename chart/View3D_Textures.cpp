// The chart window's terrain display: relief and palette textures, the
// handlers of a changed raster and of new contours, light and shading.
#include "chart/View3D.h"
#include "foundation/Records.h"
#include "scene/GLTerrainRenderer.h"
#include "scenegraph/Material.h"
#include "store/BitmapHDS.h"

namespace hx::chart {

void TView3Dfrm::HeightChangedHandler() {
  ApplyReliefTexture();
  LegendChanged();
  ApplyPaletteStrip();
  TerrainRenderer1->ReleaseAllTiles();
}

void TView3Dfrm::ContoursChangedHandler() {
  if (FHeightSource) TerrainRenderer1->ContourInterval = FHeightSource->Contours.Interval;
}

void TView3Dfrm::ApplyReliefTexture() {
  sg::LibMaterial* shader = GLMaterialLibrary1->find("shader");
  if (!shader || !FHeightSource) return;
  TReadGuard g(FHeightSource->Lock);
  if (FHeightSource->ShadedRelief.isNull()) return;
  shader->texture().setImage(FHeightSource->ShadedRelief);
  shader->texture().enabled = true;
  const float n = float(FHeightSource->GridSize());
  shader->texture().offset = QVector3D(-FHeightSource->WindowLeft / n, -FHeightSource->WindowBottom / n, 0);
}

void TView3Dfrm::RefreshTerrainTexture() {}
void TView3Dfrm::RefreshDepthLayer() {}
void TView3Dfrm::ApplyLightDirection(int) {}
void TView3Dfrm::ApplyShading(int) {}

}  // namespace hx::chart
