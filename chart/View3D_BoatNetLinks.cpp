// The chart window's side of the boat and net: it makes the area with the
// window's wire-out box and answers what the area asks of the rest of the
// window.
#include <QAction>
#include <QCheckBox>
#include <QMenuBar>

#include "chart/BoatNetArea.h"
#include "chart/View3D.h"
#include "foundation/Records.h"
#include "scene/MarksLines.h"
#include "scenegraph/Camera.h"
#include "scenegraph/SceneObject.h"

namespace hx::chart {

namespace {

class TBoatNetLinks : public TBoatNetArea::TNeeds {
 public:
  explicit TBoatNetLinks(TView3Dfrm& w) : w_(w) {}

  double LastFixLatitude() const override { return w_.FrameLoop->FLastFixLatitude; }
  void BoatMercator(double& x, double& y) const override {
    x = w_.FrameLoop->FBoatMercX;
    y = w_.FrameLoop->FBoatMercY;
  }
  void SaveCameraPresets() override {
    w_.Cameras->SaveCameraPreset(1, *w_.FishingCamera);
    w_.Cameras->SaveCameraPreset(2, *w_.SkyCamera);
    w_.Cameras->SaveCameraPreset(3, *w_.FromBoatCamera);
    w_.Cameras->SaveCameraPreset(4, *w_.UnderBoatCamera);
    w_.Cameras->SaveCameraPreset(5, *w_.BehindCamera);
    w_.Cameras->SaveCameraPreset(6, *w_.NetCamera);
    w_.Cameras->SaveCameraPreset(7, *w_.AtBottomCamera);
  }
  float FollowCameraDistance() const override { return w_.Cameras->FFollowDistance; }
  void SetFollowCameraDistance(float distance) override { w_.Cameras->FFollowDistance = distance; }
  void ScaleMarks(float factor) override {
    if (w_.MarksLines) w_.MarksLines->SetMarkScale(factor);
  }
  void ScalePlotterMarks(float factor) override {
    if (!w_.Plotter->MarksCube) return;
    const float c = factor * (HalvorixRecord.PlotterMarkSize != 0 ? float(HalvorixRecord.PlotterMarkSize) : 0.5f);
    for (int i = w_.Plotter->MarksCube->childCount() - 1; i >= 0; --i) {
      sg::SceneObject* mark = w_.Plotter->MarksCube->child(i);
      const QVector3D unit = mark->scale().normalized();
      mark->setScale(unit * c);
    }
  }
  TNetFrm* NetDialog() const override { return w_.NetFrm; }
  void KeepNetDialog(TNetFrm* dialog) override { w_.NetFrm = dialog; }
  void AllowNetTracking(bool on) override {
    if (w_.Tracks->actTrackNet) w_.Tracks->actTrackNet->setEnabled(on);
  }
  void RunNetMatchingCheckSoon() override { w_.Supervision->FSecondsCounter = 19; }
  bool ShowCodEndSphere() const override {
    if (!w_.Ctx.Menus->Bar()) return false;
    for (QAction* top : w_.Ctx.Menus->Bar()->actions()) {
      if (!top->menu() || top->text() != "Debug") continue;
      for (QAction* a : top->menu()->actions())
        if (a->data().toInt() == 1 && a->isCheckable()) return a->isChecked();
    }
    return false;
  }
  double FoldBearing(double bearing) const override { return TInputArea::FoldBearing(bearing); }
  void BuildCaptureMenus() override { w_.Capture->BuildCaptureMenus(); }
  sg::BitmapFont* LabelFont() const override { return w_.GLWindowsBitmapFont2.get(); }

 private:
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakeBoatNetArea() {
  FBoatNetNeeds = std::make_unique<TBoatNetLinks>(*this);
  BoatNet = std::make_unique<TBoatNetArea>(Ctx, *FBoatNetNeeds, spnWireOut, tmrSaveWireLenght);
}

}  // namespace hx::chart
