#pragma once
// The terrain's vertical scale (the renderer's z scale: a raster height v
// stands at scene height v x scale / 128), one copy per process. The chart
// window publishes it each time it applies the scale, so scene objects that
// are not handed the terrain read the exaggeration in force from here.
// Safe to read from any thread.
namespace hx::scene {

float TerrainVerticalScale();
void SetTerrainVerticalScale(float scale);

}  // namespace hx::scene
