// The chart window's side of the start-up: it makes the area, makes the
// height source and the marks manager when the area asks, and answers the
// steps the data initialisation asks of the other areas.
#include <QCheckBox>
#include <QSignalBlocker>

#include "chart/StartupArea.h"
#include "chart/View3D.h"
#include "foundation/Records.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"

namespace hx::chart {

namespace {

class TStartupLinks : public TStartupArea::TNeeds {
 public:
  explicit TStartupLinks(TView3Dfrm& w) : w_(w) {}

  void ResetFrameLoopMemory() override { w_.FrameLoop->ResetMemory(); }
  void SetCamRes(int camRes) override { w_.Settings->SetCamRes(camRes); }
  void AddInshoreContourIntervals() override { w_.Palettes->AddInshoreContourIntervals(); }
  void ShowToolBars() override {
    w_.pnlTools->show();
    w_.pnlLeftToolbar->show();
  }
  void LoadBoatModel() override { w_.BoatNet->LoadBoatModel(); }
  void MakeHeightSource() override {
    w_.FHeightSource = std::make_unique<TKVTBitmapHDS>(ConfigRecord.GridSize);
    w_.Ctx.HeightSource = w_.FHeightSource.get();
  }
  void SetupTerrainMaterials(int textureUnits) override { w_.TerrainDisplay->SetupTerrainMaterials(textureUnits); }
  void ApplyShading(int item) override { w_.Palettes->ShowShading(item); }
  void MakeMarksManager() override {
    scene::TSceneViewerLink link;
    link.Camera = w_.SkyCamera;
    link.Size = [&w = w_] { return w.GLSceneViewer1->size(); };
    w_.MarksLines = std::make_unique<scene::TMarksLines>(link, w_.GLWindowsBitmapFont2.get(),
                                                         w_.GLMaterialLibrary1.get(), w_.Scene.get());
    w_.Ctx.MarksLines = w_.MarksLines.get();
    w_.MarksLines->SetTerrainRenderer(w_.TerrainRenderer1);
    w_.MarksLines->SetHeightSource(w_.FHeightSource.get());
    w_.MarksLines->SetDataModule(w_.Ctx.Data);
  }
  void LoadSettings() override { w_.Settings->LoadSettings(); }
  void SetWireOutMaximum(int value) override { w_.BoatNet->SetWireOutMaximum(value); }
  void ClearSelection() override { w_.Marks->SetSelectedObject(nullptr); }
  void LoadPalettes() override { w_.Palettes->LoadPalettesAtStart(); }
  void ApplyVerticalScale() override { w_.TerrainDisplay->ApplyVerticalScale(); }
  void ShowInitialDataStatus(int16_t status) override { w_.Supervision->ShowInitialDataStatus(status); }
  void SetPositionFieldsReadOnly(bool readOnly) override { w_.Cameras->SetPositionFieldsReadOnly(readOnly); }
  // Only wiring: the loader thread's events raise the frame loop's flags,
  // and the terrain draws from the source within the terrain display's bounds.
  void BindHeightSource() override {
    TView3Dfrm& w = w_;
    TKVTBitmapHDS* hs = w.FHeightSource.get();
    hs->OnHeightChanged = [&w](void*) { w.FrameLoop->HeightChanged(); };
    hs->OnBeforeChange = [](void*) {};
    hs->OnContoursReady = [&w](void*) { w.FrameLoop->ContoursReady(); };
    w.TerrainRenderer1->SetHeightDataSource(hs);
    w.TerrainRenderer1->SourceReady = [&w] { return w.TerrainDisplay->HeightSourceReady(); };
    w.TerrainRenderer1->OnGetTerrainBounds = [&w](float& l, float& t, float& r, float& b) {
      w.TerrainDisplay->TerrainRenderer1GetTerrainBounds(l, t, r, b);
    };
  }
  void ApplyReliefTexture() override { w_.TerrainDisplay->ApplyReliefTexture(); }
  void PaletteBeforeFirstFrame() override { w_.Palettes->PaletteBeforeFirstFrame(); }
  void BuildNetModel() override { w_.BoatNet->BuildNetModel(); }
  void LoadMarkGroups() override { w_.Marks->LoadMarkGroups(); }
  void SaveAllCameraPresets() override { w_.Cameras->SaveAllCameraPresets(); }
  void PlotterCursorMessage(int64_t wParam, int64_t lParam) override { w_.Plotter->CursorMessageReceiver(wParam, lParam); }
  void BoatModelChanged() override { w_.BoatNet->BoatChangedMessage(); }

 private:
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakeStartupArea() {
  FStartupNeeds = std::make_unique<TStartupLinks>(*this);
  Startup = std::make_unique<TStartupArea>(Ctx, *FStartupNeeds);
}

}  // namespace hx::chart
