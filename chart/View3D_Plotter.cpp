// The chart window's plotter link and radar targets.
#include "chart/View3D.h"

namespace hx::chart {

void TView3Dfrm::LoadPlotterPlots(bool) {}
void TView3Dfrm::ReadTargets() {}
void TView3Dfrm::RefreshTargets() {}
void TView3Dfrm::CheckCursorLeftView() {}

}  // namespace hx::chart
