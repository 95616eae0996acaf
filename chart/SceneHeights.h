#pragma once
// Conversions between depths (metres, negative below the surface), heights
// in the 3D scene and raster cells, and the terrain's height and depth under
// a scene point. They read the terrain renderer's vertical scale, the height
// source and the settings record through the context, so they hold no state
// of their own. Area tests put a stand-in with fixed answers in the context
// (made without a context, answering only what it overrides).
#include <QVector3D>

#include <cstdint>

namespace hx::chart {

struct TChartContext;

class TSceneHeights {
 public:
  TSceneHeights() = default;
  explicit TSceneHeights(const TChartContext& ctx) : ctx_(&ctx) {}
  virtual ~TSceneHeights() = default;

  virtual double DepthToSceneHeight(double value) const;
  virtual double SceneHeightToDepth(double height) const;
  // The seabed's depth (metres, negative) under a scene point.
  virtual double TerrainDepthAt(const QVector3D& scenePoint) const;
  // The height the boat rides at over a scene point: on the terrain raised
  // by the boat height setting, at the lake's altitude, or at the surface.
  virtual float TerrainHeightAt(float x, float z) const;
  // The height source's cell size (metres) for the map resolution at a latitude.
  virtual int32_t CellSizeForLatitude(double latitude) const;

 private:
  const TChartContext* ctx_ = nullptr;
};

}  // namespace hx::chart
