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

  sg::Camera* CurrentCamera() const override { return w_.FrameLoop->CurrentCamera(); }
  double DepthToSceneHeight(double depth) const override { return w_.DepthToSceneHeight(depth); }
  double TerrainDepthAt(const QVector3D& scenePoint) const override { return w_.FrameLoop->TerrainDepthAt(scenePoint); }
  double LastFixLatitude() const override { return w_.FrameLoop->LastFixLatitude(); }
  void BoatMercator(double& x, double& y) const override { w_.FrameLoop->BoatMercator(x, y); }
  bool FollowingBoat() const override { return w_.chkFollow && w_.chkFollow->isChecked(); }
  void SetInfoRow(const std::string& row, const std::string& text) override { w_.Ctx.Info.SetInfoRow(row, text); }
  bool InfoRowShown(const std::string& row) const override { return w_.Ctx.Info.InfoRowShown(row); }
  void SaveCameraPresets() override { w_.Cameras->SaveAllCameraPresets(); }
  void ScaleMarks(float factor) override { w_.Marks->SetMarkScale(factor); }
  void ScalePlotterMarks(float factor) override { w_.Plotter->ScaleMarks(factor); }
  void AskSaveNetTrack() override { w_.Tracks->AskSaveNetTrack(); }
  void AllowNetTracking(bool on) override { w_.Tracks->AllowNetTracking(on); }
  void RunNetMatchingCheckSoon() override { w_.Supervision->RunNetMatchingCheckSoon(); }
  bool NightColours() const override { return w_.Palettes->NightScheme(); }
  bool ShowCodEndSphere() const override { return w_.ToolsMenu->ShowCodEndSphere(); }
  double FoldBearing(double bearing) const override { return TInputArea::FoldBearing(bearing); }
  QMenu* TopMenu(const QString& caption) override { return w_.ToolsMenu->TopMenu(caption); }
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
