#pragma once
// The rules by which live soundings reach the height source: which are
// pushed, and when the raster around the boat is gridded again. The chart's
// frame loop and the tests that sail a recording through the source share
// them.
#include <cstdint>

namespace hx {

// Whether a sounding is pushed: moved far enough, good status, a depth,
// "Record Data". Cell size times the squared move in cells: not a distance,
// but the measure the gate has always used.
inline bool SoundingGateOpen(bool inshore, int32_t cellSize, double squaredMove, int16_t status1, double depth,
                             bool recordData) {
  const double moved = double(cellSize) * squaredMove;
  return moved > (inshore ? 3.0 : 20.0) && status1 < 2 && depth != 0 && recordData;
}

// A re-grid around the boat is due once the squared moves of the soundings
// pushed since the last one add up past this.
constexpr double kRegridDistance = 2.0;

}  // namespace hx
