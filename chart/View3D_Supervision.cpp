// The chart window's supervision: data status lamps, "Record Data" against
// the ship record, the logging service's level and the net information.
#include "chart/View3D.h"

namespace hx::chart {

void TView3Dfrm::UpdateDataStatus(int16_t, bool, bool, double) {}
void TView3Dfrm::SyncRecordData(bool) {}
void TView3Dfrm::CheckServiceLevel() {}
void TView3Dfrm::UpdateNetInfoWindow() {}

}  // namespace hx::chart
