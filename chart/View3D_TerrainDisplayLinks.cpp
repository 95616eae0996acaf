// The chart window's side of the terrain display: it makes the area on the
// window's status row and controls, and answers what the area asks of the
// rest of the window.
#include <QCheckBox>

#include "chart/TerrainDisplayArea.h"
#include "chart/View3D.h"
#include "scene/MarksLines.h"
#include "scenegraph/Viewer.h"

namespace hx::chart {

namespace {

// Connects the chart window and its terrain display in both directions. The area asks through the
// TNeeds interface, and the answers here pass the request on to the part of the window that can do
// it, such as the palettes, cameras or tracks, or to the window's own widgets.
// MakeTerrainDisplayArea creates this object, then the area that refers to it, and hands the area
// its status row, labels and entries. The 2D map's layer requests run the other way, from the
// window into the area.
class TTerrainDisplayLinks : public TTerrainDisplayArea::TNeeds {
 public:
  explicit TTerrainDisplayLinks(TView3Dfrm& w) : w_(w) {}

  TdlgRHGrid* SeabedClassEditor() override { return w_.Palettes->SeabedClassEditor(); }
  bool DepthView() const override { return w_.Palettes->ShowsDepths(); }
  void PalettesTakeNewRaster(bool autoRange) override { w_.Palettes->TakeNewRaster(autoRange); }
  void AutoRangeImmediateArea() override { w_.Palettes->mnuImediateareaClick(); }
  void RedrawLegend() override { w_.Palettes->LegendChanged(); }
  void SetMarksVerticalScale(float z) override {
    // MarksLines may not exist, in which case the new scale is dropped here.
    if (w_.MarksLines) w_.MarksLines->SetVerticalScale(z);
  }
  void SetMarksCellSize(int32_t cellSize) override {
    if (w_.MarksLines) w_.MarksLines->SetCellSize(cellSize);
  }
  void ShowVersionText() override { w_.Startup->ShowVersionText(); }
  void ShowRoughSeaLabel() override { w_.Settings->UpdateRoughSeaLabel(); }
  void RebuildAtPositionFields() override { w_.Cameras->btnAcceptposClick(); }
  void SetPositionFieldsReadOnly(bool readOnly) override { w_.Cameras->SetPositionFieldsReadOnly(readOnly); }
  void FillGoToFields(double latitude, double longitude) override { w_.FillGoToFields(latitude, longitude); }
  void TurnBoatToHeading() override { w_.FrameLoop->TurnBoatToHeading(); }
  // The tool bars and the view are the window's own.
  void EnableToolBars(bool on) override {
    w_.pnlLeftToolbar->setEnabled(on);
    w_.pnlTools->setEnabled(on);
  }
  void SetViewWaitCursor(bool on) override {
    // unsetCursor gives the view back the cursor it inherits from its parent, rather than forcing
    // an arrow on it.
    on ? w_.GLSceneViewer1->setCursor(Qt::WaitCursor) : w_.GLSceneViewer1->unsetCursor();
  }
  bool NetTrackRunning() const override { return w_.Tracks->NetTrackRunning(); }
  void EnableNetTracking(bool on) override { w_.Tracks->AllowNetTracking(on); }

 private:
  // Only a reference, so the window has to outlive this object; it owns it through
  // FTerrainDisplayNeeds.
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakeTerrainDisplayArea() {
  FTerrainDisplayNeeds = std::make_unique<TTerrainDisplayLinks>(*this);
  // The area is given a reference to the needs object, so that object has to be made first.
  TerrainDisplay = std::make_unique<TTerrainDisplayArea>(Ctx, *FTerrainDisplayNeeds);
  TTerrainDisplayArea::TWindowControls controls;
  // Without a status row in the settings area the tool panel takes its place. Settings is
  // dereferenced here and below, so it must exist before this method runs.
  controls.StatusRow = Settings->StatusRow() ? Settings->StatusRow() : pnlTools;
  controls.LakeLabel = Settings->LakeText();
  controls.MapResolution = cbxMapResolution;
  controls.Tasks = tmrTasks;
  controls.Sea = Settings->SeaEntry();
  controls.Lake = Settings->LakeEntry();
  TerrainDisplay->BuildTerrainControls(controls);
}

// IChartWindow: the 2D map's layers are the terrain display's.
const QImage* TView3Dfrm::DepthMapImage() const { return TerrainDisplay->DepthMapImage(); }
const QImage* TView3Dfrm::RHMapImage() const { return TerrainDisplay->RHMapImage(); }
void TView3Dfrm::RenderMapLayer(int layer, bool flag) { TerrainDisplay->RenderMapLayer(layer, flag); }

}  // namespace hx::chart
