// The chart window's side of the boat and net: it makes the area with the
// window's wire-out box and answers what the area asks of the rest of the
// window.
#include <QCheckBox>

#include "chart/BoatNetArea.h"
#include "chart/View3D.h"
#include "scenegraph/Camera.h"

namespace hx::chart {

namespace {

class TBoatNetLinks : public TBoatNetArea::TNeeds {
 public:
  explicit TBoatNetLinks(TView3Dfrm& w) : w_(w) {}

  double LastFixLatitude() const override { return w_.FrameLoop->LastFixLatitude(); }
  void BoatMercator(double& x, double& y) const override { w_.FrameLoop->BoatMercator(x, y); }
  void SaveCameraPresets() override { w_.Cameras->SaveAllCameraPresets(); }
  void ScaleMarks(float factor) override { w_.Marks->SetMarkScale(factor); }
  void ScalePlotterMarks(float factor) override { w_.Plotter->ScaleMarks(factor); }
  void AllowNetTracking(bool on) override { w_.Tracks->AllowNetTracking(on); }
  void RunNetMatchingCheckSoon() override { w_.Supervision->RunNetMatchingCheckSoon(); }
  bool ShowCodEndSphere() const override { return w_.ToolsMenu->ShowCodEndSphere(); }
  double FoldBearing(double bearing) const override { return TInputArea::FoldBearing(bearing); }
  void BuildCaptureMenus() override { w_.Capture->BuildCaptureMenus(); }

 private:
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakeBoatNetArea() {
  FBoatNetNeeds = std::make_unique<TBoatNetLinks>(*this);
  BoatNet = std::make_unique<TBoatNetArea>(Ctx, *FBoatNetNeeds, spnWireOut, tmrSaveWireLenght);
}

}  // namespace hx::chart
