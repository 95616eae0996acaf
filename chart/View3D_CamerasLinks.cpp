// The window's side of the cameras and navigation area: the area made on the
// tool row with the window's position fields, and what the area asks of the
// rest of the window.
#include <QAction>
#include <QCheckBox>
#include <QSpinBox>

#include "chart/CamerasArea.h"
#include "chart/View3D.h"
#include "scene/MarksLines.h"
#include "scenegraph/Shapes.h"

namespace hx::chart {

namespace {

class CamerasNeeds final : public TCamerasArea::TNeeds {
 public:
  explicit CamerasNeeds(TView3Dfrm& w) : w_(w) {}

  float ExaggerationSetting() override { return float(w_.Palettes->VEEdit->value()); }
  void SetTerrainVerticalScale(float factor) override {
    w_.TerrainDisplay->FVerticalScale = factor;
    w_.TerrainDisplay->ApplyVerticalScale();
  }
  bool DrawingMarkShape() override {
    return w_.MarksLines && (w_.MarksLines->EditMode() == 3 || w_.MarksLines->EditMode() == 4);
  }
  void NamePositionRows(bool utm) override {
    auto& captions = w_.FInfoCaptions;
    captions["Latitude"] = utm ? "Northing" : "Latitude";
    captions["Longitude"] = utm ? "Easting" : "Longitude";
    captions["Latitude at Cursor"] = utm ? "Northing at Cursor" : "Latitude at Cursor";
    captions["Longitude at Cursor"] = utm ? "Easting at Cursor" : "Longitude at Cursor";
    // The zone rows show with UTM where their position rows show.
    w_.FInfoRows["UTM Zone"].Shown = utm && w_.Ctx.Info.InfoRowShown("Latitude");
    w_.FInfoRows["UTM Zone at Cursor"].Shown = utm && w_.Ctx.Info.InfoRowShown("Latitude at Cursor");
  }
  void ShowDataStatus(int16_t status) override { w_.Supervision->ShowInitialDataStatus(status); }
  void UpdateInfoHUD() override { w_.BoatNet->UpdateInfoHUD(); }
  int NetSystem() override { return w_.NetOption(); }
  bool NetTrackRunning() override { return w_.Tracks->actTrackNet && w_.Tracks->actTrackNet->isChecked(); }
  void AllowNetTracking(bool on) override {
    if (w_.Tracks->actTrackNet) w_.Tracks->actTrackNet->setEnabled(on);
  }
  void LeaveArea() override {
    w_.Marks->SetSelectedObject(nullptr);
    if (w_.MarksLines) {
      w_.MarksLines->ClearMarks();
      w_.MarksLines->ClearLines();
    }
    for (sg::Lines* track : {w_.Tracks->BoatTrackLine, w_.Tracks->NetTrackLine})
      if (track) track->visible = false;
    w_.Marks->EndBearingMode();
    w_.Marks->EndPointToPointMode();
  }
  void ReloadPlotterPlots() override { w_.LoadPlotterPlots(true); }
  bool UserDefinedPlace(int tag, std::string& latitude, std::string& longitude) override {
    if (tag < 0 || tag > 1 || !w_.Startup->FUserMenuVisible[tag]) return false;
    std::tie(latitude, longitude) = w_.Startup->FUserMenu[size_t(tag)];
    return true;
  }
  sg::SceneObject* ShownRadarTarget() override { return w_.Plotter->FShownTarget; }
  sg::HUDText* RadarTargetLabel() override { return w_.Plotter->hudTarget; }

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
  Cameras = std::make_unique<TCamerasArea>(Ctx, *needs, pnlTools, Supervision->chkRecordData, fields);
  // The palette tool bar's scale box also drives the exaggeration that
  // follows the camera.
  if (Palettes->VEEdit)
    connect(Palettes->VEEdit, &QSpinBox::valueChanged, Cameras.get(), [this] { Cameras->VEEditChange(); });
}

void TView3Dfrm::RestoreCameraPreset(int camera, int slot) { Cameras->RestoreCameraPreset(camera, slot); }

}  // namespace hx::chart
