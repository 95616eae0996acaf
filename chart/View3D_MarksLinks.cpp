// The chart window's side of the marks, lines and bearings: it makes the
// area and answers what the area asks of the rest of the window.
#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "chart/MarksArea.h"
#include "chart/View3D.h"
#include "foundation/Format.h"
#include "foundation/LLFunctions.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Text.h"

namespace hx::chart {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

class TMarksLinks : public TMarksArea::TNeeds {
 public:
  explicit TMarksLinks(TView3Dfrm& w) : w_(w) {}

  void MakePlotterGroups() override {
    if (w_.Plotter->MarksCube) return;
    sg::SceneObject& root = w_.Scene->root();
    w_.Plotter->MarksCube = root.addNew<sg::Dummy>("MarksCube");
    w_.Plotter->LinesCube = root.addNew<sg::Dummy>("LinesCube");
    w_.Plotter->dcTargets = root.addNew<sg::Dummy>("dcTargets");
    w_.Plotter->hudTarget = root.addNew<sg::HUDText>("hudTarget");
    w_.Plotter->hudTarget->font = w_.GLWindowsBitmapFont2.get();
    w_.Plotter->hudTarget->x = 10;
    w_.Plotter->hudTarget->y = 60;
  }
  void WritePlotterMarks() override { w_.Plotter->WritePlotterMarks(false); }
  void WritePlotterLines() override { w_.Plotter->WritePlotterLines(false); }
  void UpdateTrackVisibility() override { w_.Tracks->UpdateTrackVisibility(); }
  bool MarkLockSetting() const override { return w_.FMarkLock; }
  void KeepMarkLock(bool locked) override { w_.FMarkLock = locked; }
  void SetPanelEditTarget(int target) override { w_.FMarksEditTarget = target; }
  void GoToPosition(double latitude, double longitude) override {
    if (!w_.Cameras->btnAcceptPos) return;
    w_.FillGoToFields(latitude, longitude);
    w_.Cameras->btnAcceptPos->click();
  }
  void PlaceBearingLabel() override { w_.Cameras->PlaceBearingLabel(); }
  void PlaceBearingStartLabel() override { w_.Cameras->PlaceBearingStartLabel(); }
  void SelectCamera(int number) override { w_.Cameras->SelectCamera(number); }
  void RunPlotterCommand(TPlotterCommand command) override {
    switch (command) {
      case TPlotterCommand::GotoPlotter: w_.Plotter->btnPlotterClick(); break;
      case TPlotterCommand::PlotterSetup: w_.Plotter->mnuPlotterClick(); break;
      case TPlotterCommand::RemoveAllFromPlotter: w_.Plotter->mnuRemoveAllClick(); break;
      case TPlotterCommand::DisplayOnPlotter: w_.Plotter->mnuDisplayOnPlotterClick(); break;
      case TPlotterCommand::DisplayArpaTargets: w_.Plotter->mnuTrackingClick(); break;
      case TPlotterCommand::RefreshAllTargets: w_.Plotter->mnuClearallTargetsClick(); break;
      case TPlotterCommand::DisplayTargetData: w_.Plotter->mnuTargetDataClick(); break;
      case TPlotterCommand::ClearTargetData: w_.Plotter->mnuClearTargetDataClick(); break;
      case TPlotterCommand::ChangeTargetColour: w_.Plotter->mnuChangeColourClick(); break;
    }
  }
  void KeepPlotterSetupItem(QAction* item) override { w_.ShowClose->mnuPlotter = item; }
  sg::SceneObject* SelectedRadarTarget() override { return w_.Plotter->FSelectedTarget; }
  sg::SceneObject* RadarTargets() override { return w_.Plotter->dcTargets; }
  std::pair<int32_t, int32_t> DropKey(int key) const override { return w_.FDropKeys[size_t(key - 2)]; }

 private:
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakeMarksArea() {
  FMarksNeeds = std::make_unique<TMarksLinks>(*this);
  Marks = std::make_unique<TMarksArea>(Ctx, *FMarksNeeds, qobject_cast<QBoxLayout*>(pnlTools->layout()));
}

// The position fields are the window's (the cameras area reads them); the
// records dialog's go-to and the terrain modes fill them.
void TView3Dfrm::FillGoToFields(double latitude, double longitude) {
  int32_t d = 0;
  double m = 0;
  DegreesToDegMin(false, d, m, std::fabs(latitude));
  Lat_1->setText(QString::number(d));
  Lat_2->setText(Q(FormatFloat("0.00", m)));
  cbxN->setCurrentIndex(latitude >= 0 ? 0 : 1);
  DegreesToDegMin(false, d, m, std::fabs(longitude));
  Long_1->setText(QString::number(d));
  Long_2->setText(Q(FormatFloat("0.00", m)));
  cbxE->setCurrentIndex(longitude >= 0 ? 0 : 1);
  std::string northing, easting;
  LatLongToUtmText(true, 0, northing, latitude, longitude);
  LatLongToUtmText(false, 0, easting, latitude, longitude);
  edtNorthing->setText(Q(northing));
  edtEasting->setText(Q(easting));
  const int zone = int(std::floor((longitude + 180.0) / 6.0)) + 1;
  cboZone->setCurrentIndex(std::clamp(zone - 1, 0, cboZone->count() - 1));
  cboNS->setCurrentIndex(latitude >= 0 ? 0 : 1);
}

}  // namespace hx::chart
