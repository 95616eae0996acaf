// The chart window's side of the terrain display: it makes the area on the
// window's status row and controls, and answers what the area asks of the
// rest of the window.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "chart/TerrainDisplayArea.h"
#include "chart/View3D.h"
#include "mapedit/MapFrm.h"
#include "scene/MarksLines.h"
#include "scenegraph/Cadencer.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"

namespace hx::chart {

namespace {

class TTerrainDisplayLinks : public TTerrainDisplayArea::TNeeds {
 public:
  explicit TTerrainDisplayLinks(TView3Dfrm& w) : w_(w) {}

  TdlgRHGrid* SeabedClassEditor() override {
    w_.Palettes->CreateRHEditor();
    return w_.Palettes->FRHGrid.get();
  }
  bool DepthView() const override { return w_.Palettes->DepthView; }
  void PalettesTakeNewRaster(bool autoRange) override {
    w_.Palettes->FStarting = false;
    if (autoRange)
      w_.Palettes->AutoPaletteRange(2);
    else if (w_.Palettes->IsPaletteRangeValid())
      w_.Palettes->ApplyPaletteRange();
    w_.Palettes->LegendChanged();
  }
  void AutoRangeImmediateArea() override { w_.Palettes->mnuImediateareaClick(); }
  void RedrawLegend() override { w_.Palettes->LegendChanged(); }
  void RefreshMapView(bool newRaster) override {
    w_.ViewModes->RefreshMapView(newRaster ? TViewModesArea::kMapNewRaster | TViewModesArea::kMapLayout
                                           : TViewModesArea::kMapLayout);
  }
  void HoldMapRefresh() override { w_.ViewModes->HoldMapRefresh(); }
  void ReleaseMapRefresh() override { w_.ViewModes->ReleaseMapRefresh(); }
  void UpdateMapSecondPalette(int which) override {
    if (w_.ViewModes->MapView) w_.ViewModes->MapView->UpdateSecondPalette(which);
  }
  void ShowMapContours() override {
    if (w_.ViewModes->MapView && w_.ViewModes->MapView->isVisible() && w_.FHeightSource)
      w_.ViewModes->MapView->SetContourLines(&w_.FHeightSource->Contours);
  }
  void SetMarksVerticalScale(float z) override {
    if (w_.MarksLines) w_.MarksLines->SetVerticalScale(z);
  }
  void SetMarksCellSize(int32_t cellSize) override {
    if (w_.MarksLines) w_.MarksLines->SetCellSize(cellSize);
  }
  void ShowVersionText() override { w_.lblVersion->setText(QString::fromStdString(w_.Startup->FVersionText)); }
  void ShowRoughSeaLabel() override { w_.Settings->UpdateRoughSeaLabel(); }
  void RebuildAtPositionFields() override { w_.Cameras->btnAcceptposClick(); }
  void SetPositionFieldsReadOnly(bool readOnly) override { w_.Cameras->SetPositionFieldsReadOnly(readOnly); }
  void FillGoToFields(double latitude, double longitude) override { w_.FillGoToFields(latitude, longitude); }
  void TickFrame() override { w_.GLCadencer1->tick(); }
  void TurnBoatToHeading() override {
    TFrameLoopArea::SetHeadingDirection(*w_.BoatCube, w_.FBoatHeading);
    w_.BoatNet->UpdateInfoHUD();
  }
  void FocusView() override {
    if (!w_.isMinimized() && w_.GLSceneViewer1->isVisible()) w_.GLSceneViewer1->setFocus();
  }
  void EnableToolBars(bool on) override {
    w_.pnlLeftToolbar->setEnabled(on);
    w_.pnlTools->setEnabled(on);
  }
  void SetViewWaitCursor(bool on) override {
    if (on)
      w_.GLSceneViewer1->setCursor(Qt::WaitCursor);
    else
      w_.GLSceneViewer1->unsetCursor();
  }
  bool NetTrackRunning() const override { return w_.Tracks->actTrackNet && w_.Tracks->actTrackNet->isChecked(); }
  void EnableNetTracking(bool on) override {
    if (w_.Tracks->actTrackNet) w_.Tracks->actTrackNet->setEnabled(on);
  }

 private:
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakeTerrainDisplayArea() {
  FTerrainDisplayNeeds = std::make_unique<TTerrainDisplayLinks>(*this);
  TerrainDisplay = std::make_unique<TTerrainDisplayArea>(Ctx, *FTerrainDisplayNeeds);
  TTerrainDisplayArea::TWindowControls controls;
  controls.StatusRow = Settings->pnlStatusBar ? Settings->pnlStatusBar : pnlTools;
  controls.LakeLabel = Settings->txtLake;
  controls.MapResolution = cbxMapResolution;
  controls.Tasks = tmrTasks;
  controls.Sea = Settings->mnuSea;
  controls.Lake = Settings->mnuSetupLake;
  TerrainDisplay->BuildTerrainControls(controls);
}

// IChartWindow: the 2D map's layers are the terrain display's.
const QImage* TView3Dfrm::DepthMapImage() const { return TerrainDisplay->DepthMapImage(); }
const QImage* TView3Dfrm::RHMapImage() const { return TerrainDisplay->RHMapImage(); }
void TView3Dfrm::RenderMapLayer(int layer, bool flag) { TerrainDisplay->RenderMapLayer(layer, flag); }

}  // namespace hx::chart
