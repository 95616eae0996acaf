// The window's side of the cameras and navigation area: the area made on the
// tool row with the window's position fields, and what the area asks of the
// rest of the window.
#include <QCheckBox>

#include "chart/CamerasArea.h"
#include "chart/View3D.h"

namespace hx::chart {

namespace {

class CamerasNeeds final : public TCamerasArea::TNeeds {
 public:
  explicit CamerasNeeds(TView3Dfrm& w) : w_(w) {}

  float ExaggerationSetting() override { return w_.Palettes->ExaggerationSetting(); }
  void SetTerrainVerticalScale(float factor) override { w_.TerrainDisplay->SetVerticalScale(factor, true); }
  bool DrawingMarkShape() override { return w_.Marks->DrawingShape(); }
  void NamePositionRows(bool utm) override { w_.Ctx.Info.NamePositionRows(utm); }
  void ShowDataStatus(int16_t status) override { w_.Supervision->ShowInitialDataStatus(status); }
  void UpdateInfoHUD() override { w_.BoatNet->UpdateInfoHUD(); }
  bool NetTrackRunning() override { return w_.Tracks->NetTrackRunning(); }
  void AllowNetTracking(bool on) override { w_.Tracks->AllowNetTracking(on); }
  void LeaveArea() override {
    w_.Marks->LeaveArea();
    w_.Tracks->HideTrackLines();
  }
  bool UserDefinedPlace(int tag, std::string& latitude, std::string& longitude) override {
    return w_.Startup->UserDefinedPlace(tag, latitude, longitude);
  }
  sg::HUDText* RadarTargetLabel(sg::SceneObject*& target) override { return w_.Plotter->ShownTargetLabel(target); }

 private:
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakeCamerasArea() {
  auto* needs = new CamerasNeeds(*this);
  camerasNeeds_.reset(needs);
  TPositionFields fields;
  fields.Lat_1 = Lat_1;
  fields.Lat_2 = Lat_2;
  fields.cbxN = cbxN;
  fields.Long_1 = Long_1;
  fields.Long_2 = Long_2;
  fields.cbxE = cbxE;
  fields.edtNorthing = edtNorthing;
  fields.edtEasting = edtEasting;
  fields.cboZone = cboZone;
  fields.cboNS = cboNS;
  fields.chkFollow = chkFollow;
  Cameras = std::make_unique<TCamerasArea>(Ctx, *needs, pnlTools, Supervision->RecordDataBox(), fields);
  // The palette tool bar's scale box also drives the exaggeration that
  // follows the camera.
  Palettes->OnExaggerationEdited(Cameras.get(), [this] { Cameras->VEEditChange(); });
}

void TView3Dfrm::RestoreCameraPreset(int camera, int slot) { Cameras->RestoreCameraPreset(camera, slot); }

}  // namespace hx::chart
