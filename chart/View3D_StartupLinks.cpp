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

// Lets the start-up area drive the rest of the window while the data is initialised. Most steps go
// straight to one part of the window; the height source and the marks manager are made by the
// window itself, which owns them and lends plain pointers to the others. The height source has to
// be made before the marks manager, which is handed its pointer, and before BindHeightSource,
// which uses it without a null test.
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
  void MakeHeightSource() override { w_.MakeHeightSource(); }
  void SetupTerrainMaterials(int textureUnits) override { w_.TerrainDisplay->SetupTerrainMaterials(textureUnits); }
  void ApplyShading(int item) override { w_.Palettes->ShowShading(item); }
  void MakeMarksManager() override { w_.MakeMarksManager(); }
  void LoadSettings() override { w_.Settings->LoadSettings(); }
  void SetWireOutMaximum(int value) override { w_.BoatNet->SetWireOutMaximum(value); }
  // A null object stands for no selection.
  void ClearSelection() override { w_.Marks->SetSelectedObject(nullptr); }
  void LoadPalettes() override { w_.Palettes->LoadPalettesAtStart(); }
  void ApplyVerticalScale() override { w_.TerrainDisplay->ApplyVerticalScale(); }
  void ShowInitialDataStatus(int16_t status) override { w_.Supervision->ShowInitialDataStatus(status); }
  void SetPositionFieldsReadOnly(bool readOnly) override { w_.Cameras->SetPositionFieldsReadOnly(readOnly); }
  void BindHeightSource() override { w_.BindHeightSource(); }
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
  // Made before the area, which gets a reference to it.
  FStartupNeeds = std::make_unique<TStartupLinks>(*this);
  Startup = std::make_unique<TStartupArea>(Ctx, *FStartupNeeds);
}

// ---- the window's own parts the start-up makes -------------------------------------

void TView3Dfrm::MakeHeightSource() {
  // Replacing the source frees the former one, so whoever holds its plain pointer (the context,
  // the marks manager, the terrain renderer) must then be given the new one.
  FHeightSource = std::make_unique<TKVTBitmapHDS>(ConfigRecord.GridSize);
  // The context only borrows the source; the window keeps the ownership.
  Ctx.HeightSource = FHeightSource.get();
}

void TView3Dfrm::MakeMarksManager() {
  scene::TSceneViewerLink link;
  link.Camera = SkyCamera;
  // The size is asked for when needed, so the marks manager sees the viewer's current size after a
  // resize.
  link.Size = [this] { return GLSceneViewer1->size(); };
  MarksLines = std::make_unique<scene::TMarksLines>(link, GLWindowsBitmapFont2.get(), GLMaterialLibrary1.get(),
                                                    Scene.get());
  Ctx.MarksLines = MarksLines.get();
  MarksLines->SetTerrainRenderer(TerrainRenderer1);
  // Hands over the pointer as it is now; with no source made yet it would be null.
  MarksLines->SetHeightSource(FHeightSource.get());
  MarksLines->SetDataModule(Ctx.Data);
}

// Only wiring: the loader thread's events raise the frame loop's flags, and
// the terrain draws from the source within the terrain display's bounds.
void TView3Dfrm::BindHeightSource() {
  TKVTBitmapHDS* hs = FHeightSource.get();
  // May run on the loader thread, so it should do no more than raise a flag and must not touch
  // widgets or the scene.
  hs->OnHeightChanged = [this](void*) { FrameLoop->HeightChanged(); };
  // Nothing has to happen before a change, but the slot is filled with a callable that does
  // nothing.
  hs->OnBeforeChange = [](void*) {};
  hs->OnContoursReady = [this](void*) { FrameLoop->ContoursReady(); };
  TerrainRenderer1->SetHeightDataSource(hs);
  // Both callbacks look up TerrainDisplay when the renderer calls them, so it has to outlive the
  // drawing.
  TerrainRenderer1->SourceReady = [this] { return TerrainDisplay->HeightSourceReadable(); };
  // The four bounds are references, so what the terrain display writes goes straight back to the
  // renderer.
  TerrainRenderer1->OnGetTerrainBounds = [this](float& l, float& t, float& r, float& b) {
    TerrainDisplay->TerrainRenderer1GetTerrainBounds(l, t, r, b);
  };
}

}  // namespace hx::chart
