// The chart window's palettes, legend, contours and vertical scale.
#include <QLabel>
#include <cmath>

#include "chart/View3D.h"
#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
#include "scene/GLTerrainRenderer.h"
#include "store/BitmapHDS.h"

namespace hx::chart {

void TView3Dfrm::LoadPaletteList() {}

void TView3Dfrm::LoadPaletteSettings() {
  FLegendLow = PaletteRecord.DepthLow;
  FLegendHigh = PaletteRecord.DepthHigh;
  FLegendAuto = FLegendLow == FLegendHigh;
}

void TView3Dfrm::ApplyVerticalScale() {
  // Three times the true relief until the vertical scale control joins.
  const double cell = FHeightSource && FHeightSource->CellSize > 0 ? FHeightSource->CellSize : 10;
  const double scale = HalvorixRecord.HeightScale > 0 ? HalvorixRecord.HeightScale : 1;
  const QVector3D s = TerrainRenderer1->scale();
  TerrainRenderer1->setScale(QVector3D(s.x(), s.y(), float(3.0 * 128.0 / (scale * cell))));
}

void TView3Dfrm::LegendChanged() {
  // Without a stored range the legend spans the raster's depths.
  if (FLegendAuto && FHeightSource && FHeightSource->Heights.Allocated()) {
    float lo = 0, hi = 0;
    {
      TReadGuard g(FHeightSource->Lock);
      FHeightSource->GetHeightRange(lo, hi);
    }
    const double scale = HalvorixRecord.HeightScale > 0 ? HalvorixRecord.HeightScale : 1;
    FLegendLow = std::max(0.0, (double)std::floor(MetresToDepthUnit(float(-std::min(0.0f, hi) / scale))));
    FLegendHigh = std::ceil(MetresToDepthUnit(float(-lo / scale)));
  }
  minDepth->setText(QString::number(std::lround(FLegendLow)));
  maxDepth->setText(QString::number(std::lround(FLegendHigh)));
}

void TView3Dfrm::LoadRHPaletteList() {}
void TView3Dfrm::RefreshRHTexture() {}
void TView3Dfrm::ApplyDayPalette(int) {}

}  // namespace hx::chart
