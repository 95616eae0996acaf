// The chart window's marks, lines and bearings.
#include "chart/View3D.h"

namespace hx::chart {

void TView3Dfrm::RefreshMarks() {}
void TView3Dfrm::RefreshLines(bool) {}
void TView3Dfrm::SetSelectedObject(sg::SceneObject*) {}
void TView3Dfrm::UpdateRangeBearingToBoat() {}
void TView3Dfrm::LoadMarkGroups() {}

}  // namespace hx::chart
