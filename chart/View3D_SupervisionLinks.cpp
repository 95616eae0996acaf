// The chart window's side of the supervision: it makes the area and answers
// what the area asks of the rest of the window.
#include <QBoxLayout>

#include "chart/SupervisionArea.h"
#include "chart/View3D.h"

namespace hx::chart {

namespace {

class TSupervisionLinks : public TSupervisionArea::TNeeds {
 public:
  explicit TSupervisionLinks(TView3Dfrm& w) : w_(w) {}

  void RescaleToCamera() override { w_.BoatNet->RescaleToCamera(); }
  void UpdateSearchSector() override { w_.BoatNet->UpdateSearchArea(); }
  void ShowTideReadout() override { w_.ToolsMenu->ShowTideReadout(); }
  void StopFollowingBoat() override { w_.Cameras->StopFollowingBoat(); }
  void ShowRequestedPosition(const TNavRecord& nav) override { w_.Cameras->ShowRequestedPosition(nav); }
  void GotoPositionFields() override { w_.Cameras->btnAcceptposClick(false); }
  void StartDatabaseBackup() override { w_.ToolsMenu->mnuBackupClick(); }
  void UpdateCheckBoxColours() override { w_.Settings->UpdateCheckBoxColours(); }

 private:
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakeSupervisionArea() {
  FSupervisionNeeds = std::make_unique<TSupervisionLinks>(*this);
  Supervision =
      std::make_unique<TSupervisionArea>(Ctx, *FSupervisionNeeds, qobject_cast<QBoxLayout*>(pnlTools->layout()));
}

}  // namespace hx::chart
