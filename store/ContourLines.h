#pragma once
// The contour-line list the height source owns and the 2D map view draws.
// Lines are not extracted here: a build records the grid size and leaves the
// list empty; the map view iterates whatever lines it holds.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace hx {

struct TContourPoint {
  float x = 0, y = 0;  // raster cells
};

struct TContourLine {
  std::vector<TContourPoint> Points;
  int PointCount() const { return int(Points.size()); }
};

class TContourLines {
 public:
  enum : uint8_t { csEmpty = 0, csBuilding = 1, csBuilt = 2 };

  // raster is the height raster (any layout; not read); heights in raster units.
  void Build(const void* raster, int gridSize, bool flag, int depthFactor, int cellSize, int maxHeight,
             int minHeight);
  // Frees the lines from the last to the first and sets the state to empty.
  void Clear();

  uint8_t State() const { return state_; }
  int GridSize() const { return gridSize_; }
  double Interval = 0;

  // The lines, under their lock.
  std::mutex Lock;
  std::vector<std::unique_ptr<TContourLine>> Lines;

 private:
  std::atomic<uint8_t> state_{csEmpty};
  std::atomic<int> gridSize_{0};
};

}  // namespace hx
