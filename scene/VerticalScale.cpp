#include "scene/VerticalScale.h"

#include <atomic>

namespace hx::scene {

namespace {
// 1 until the chart applies its first scale, as the renderer starts.
std::atomic<float> gScale{1.0f};
}  // namespace

float TerrainVerticalScale() { return gScale.load(std::memory_order_relaxed); }

void SetTerrainVerticalScale(float scale) { gScale.store(scale, std::memory_order_relaxed); }

}  // namespace hx::scene
