/*
 * Converts depths in metres to 3D scene heights and back, and looks up the terrain under a scene
 * point. Both directions use the same factor, height scale times the renderer's z scale over 128,
 * so they must change together. Calls need an object made with a context, and that context needs a
 * terrain renderer.
 */
#include "chart/SceneHeights.h"

#include <algorithm>
#include <cmath>

#include "chart/CameraRig.h"
#include "chart/ChartContext.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
#include "scene/GLTerrainRenderer.h"
#include "store/BitmapHDS.h"

namespace hx::chart {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

double TSceneHeights::DepthToSceneHeight(double value) const {
  return HalvorixRecord.HeightScale * value / 128.0 * ctx_->Parts.TerrainRenderer1->scale().z();
}

double TSceneHeights::SceneHeightToDepth(double height) const {
  const double z = ctx_->Parts.TerrainRenderer1->scale().z();
  // A zero scale has no inverse, so the answer is depth 0 instead of a division by zero.
  if (z == 0 || HalvorixRecord.HeightScale == 0) return 0;
  return height / z * 128.0 / HalvorixRecord.HeightScale;
}

double TSceneHeights::TerrainDepthAt(const QVector3D& scenePoint) const {
  if (!ctx_->HeightSource || HalvorixRecord.HeightScale == 0) return 0;
  const QVector3D local = ctx_->Parts.TerrainRenderer1->absoluteToLocal(scenePoint);
  return double(ctx_->HeightSource->InterpolatedHeight(local.x(), local.y())) / HalvorixRecord.HeightScale;
}

int32_t TSceneHeights::CellSizeForLatitude(double latitude) const {
  const double metres =
      NauticalMilesToMetres(float(GetZoomRangeNm(HalvorixRecord.MapResolution, HalvorixRecord.InshoreMode != 0)));
  // Nearer the poles the cell size grows without bound.
  const double c = std::cos(CellSizeLatitude(latitude) * kPi / 180.0);
  const int grid = ConfigRecord.GridSize > 0 ? ConfigRecord.GridSize : 1024;
  if (c <= 0) return 1;
  // With 10240 metres, a cosine of 0.5 and a grid of 1024 this gives 20; the floor of 1 keeps a
  // small range from rounding to 0.
  return std::max<int32_t>(1, int32_t(std::nearbyint(metres / c / grid)));
}

float TSceneHeights::TerrainHeightAt(float x, float z) const {
  const float terrain = ctx_->Parts.TerrainRenderer1->InterpolatedHeight(QVector3D(x, 0, z));
  const int32_t boatHeight = ctx_->State.FBoatHeight;
  // A boat height setting wins over lake mode, and the cap at 0 keeps the boat from rising above
  // the surface.
  if (boatHeight != 0) return std::min(0.0f, terrain + float(DepthToSceneHeight(boatHeight)));
  if (LakeRecord.LakeMode) return float(DepthToSceneHeight(LakeRecord.LakeAltitude));
  if (terrain > 0) return terrain + float(DepthToSceneHeight(40));
  return 0;
}

}  // namespace hx::chart
