// The chart window's keys, mouse and tracks.
#include "chart/View3D.h"

namespace hx::chart {

void TView3Dfrm::ProcessKeys(double, bool&, bool&) {}

}  // namespace hx::chart
