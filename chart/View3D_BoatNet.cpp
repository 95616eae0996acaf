// The chart window's boat and net models and the net display.
#include "chart/View3D.h"

namespace hx::chart {

void TView3Dfrm::LoadBoatModel() {}
void TView3Dfrm::BuildNetModel() {}
void TView3Dfrm::UpdateInfoHUD() {}

}  // namespace hx::chart
