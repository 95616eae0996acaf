/*
 * Build and Clear both empty the line list from its end under Lock, then differ in the state they
 * leave.
 */
#include "store/ContourLines.h"

namespace hx {

void TContourLines::Build(const void*, int gridSize, bool, int, int, int, int) {
  state_ = csBuilding;
  gridSize_ = gridSize;
  {
    std::lock_guard<std::mutex> g(Lock);
    while (!Lines.empty()) Lines.pop_back();
  }
  state_ = csBuilt;
}

void TContourLines::Clear() {
  {
    std::lock_guard<std::mutex> g(Lock);
    while (!Lines.empty()) Lines.pop_back();
  }
  state_ = csEmpty;
}

}  // namespace hx
