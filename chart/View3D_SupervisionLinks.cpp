// The chart window's side of the supervision: it makes the area and answers
// what the area asks of the rest of the window.
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <cmath>

#include "chart/SupervisionArea.h"
#include "chart/View3D.h"
#include "foundation/Format.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "foundation/ShipData.h"

namespace hx::chart {

namespace {

class TSupervisionLinks : public TSupervisionArea::TNeeds {
 public:
  explicit TSupervisionLinks(TView3Dfrm& w) : w_(w) {}

  void RescaleToCamera() override { w_.BoatNet->RescaleToCamera(); }
  int NetSystem() const override { return w_.FNetSettings.NetOption + 1; }
  void UpdateSearchSector() override { w_.BoatNet->UpdateSearchArea(); }
  void ShowTideReadout() override { w_.ShowTideReadout(); }
  void StopFollowingBoat() override {
    if (w_.chkFollow && w_.chkFollow->isChecked()) w_.chkFollow->click();
  }
  void ShowRequestedPosition(const TNavRecord& nav) override {
    w_.cbxN->setCurrentIndex(nav.North ? 0 : 1);
    w_.cbxE->setCurrentIndex(nav.East ? 0 : 1);
    std::string t;
    w_.Lat_1->setText(QString::number(std::abs(nav.LatDegrees)));
    w_.Lat_2->setText(QString::fromStdString(FormatFloat("0.00", nav.LatMinutes)));
    PositionToText(true, true, HalvorixRecord.AlwaysUTMZone, nav.Latitude, nav.Longitude, false, t);
    w_.edtNorthing->setText(QString::fromStdString(t));
    w_.Long_1->setText(QString::number(std::abs(nav.LonDegrees)));
    w_.Long_2->setText(QString::fromStdString(FormatFloat("0.00", nav.LonMinutes)));
    PositionToText(false, true, HalvorixRecord.AlwaysUTMZone, nav.Latitude, nav.Longitude, false, t);
    w_.edtEasting->setText(QString::fromStdString(t));
    if (w_.cboZone) w_.cboZone->setCurrentIndex(GetUtmZone() - 1);
    if (w_.cboNS) w_.cboNS->setCurrentIndex(nav.Latitude >= 0 ? 0 : 1);
  }
  void GotoPositionFields() override { w_.Cameras->btnAcceptposClick(false); }
  void StartDatabaseBackup() override { w_.mnuBackupClick(); }
  void UpdateCheckBoxColours() override { w_.UpdateCheckBoxColours(); }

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
