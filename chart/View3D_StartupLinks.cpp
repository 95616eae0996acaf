// The chart window's side of the start-up: it makes the area, makes the
// shared parts of the data when the area asks, and answers the steps the
// data initialisation asks of the other areas.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

#include "chart/StartupArea.h"
#include "chart/View3D.h"
#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "scene/GLTerrainRenderer.h"
#include "scene/MarksLines.h"
#include "scenegraph/Cadencer.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"
#include "store/DepthPalette.h"

namespace hx::chart {

namespace {

class TStartupLinks : public TStartupArea::TNeeds {
 public:
  explicit TStartupLinks(TView3Dfrm& w) : w_(w) {}

  void ResetFrameLoopMemory() override { w_.FrameLoop->ResetMemory(); }
  void SetCamRes(int camRes) override { w_.Settings->SetCamRes(camRes); }
  void AddInshoreContourIntervals() override {
    int i = 0;
    for (const char* v : {"0.25", "0.5", "1", "2", "5"}) w_.Palettes->cbxContourInterval->insertItem(i++, v);
  }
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
  void ApplyShading(int item) override {
    w_.Palettes->cbxShading->setCurrentIndex(item);
    w_.TerrainDisplay->ApplyShading(item);
  }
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
  void SetWireOutMaximum(int value) override { w_.spnWireOut->setMaximum(value); }
  void ClearSelection() override { w_.Marks->SetSelectedObject(nullptr); }
  QComboBox* MapResolutionBox() override { return w_.cbxMapResolution; }
  void MakeDepthPalette() override {
    w_.FDepthPalette = std::make_unique<TDepthPalette>();
    w_.Ctx.DepthPalette = w_.FDepthPalette.get();
  }
  void LoadPalettes() override {
    w_.Palettes->LoadPaletteList();
    w_.Palettes->LoadPaletteSettings();
  }
  void ApplyVerticalScale() override { w_.TerrainDisplay->ApplyVerticalScale(); }
  void MakeShipData() override {
    w_.FShipData = std::make_unique<TShipData>();
    w_.Ctx.Ship = w_.FShipData.get();
  }
  void ShowInitialDataStatus(int16_t status) override { w_.Supervision->ShowInitialDataStatus(status); }
  void SetPositionFieldsReadOnly(bool readOnly) override { w_.Cameras->SetPositionFieldsReadOnly(readOnly); }
  void BindHeightSource() override {
    TView3Dfrm& w = w_;
    TKVTBitmapHDS* hs = w.FHeightSource.get();
    // The loader thread's events only raise the frame loop's flags.
    hs->OnHeightChanged = [&w](void*) { w.FrameLoop->HeightChanged(); };
    hs->OnBeforeChange = [](void*) {};
    hs->OnContoursReady = [&w](void*) { w.FrameLoop->ContoursReady(); };
    w.TerrainRenderer1->SetHeightDataSource(hs);
    w.TerrainRenderer1->SourceReady = [&w] { return w.FHeightSource && w.FHeightSource->LoaderState == 2; };
    w.TerrainRenderer1->OnGetTerrainBounds = [&w](float& l, float& t, float& r, float& b) {
      w.TerrainDisplay->TerrainRenderer1GetTerrainBounds(l, t, r, b);
    };
  }
  void ClearNetClearance() override { w_.FNetClearance = 0; }
  void ApplyReliefTexture() override { w_.TerrainDisplay->ApplyReliefTexture(); }
  void PaletteBeforeFirstFrame() override { w_.Palettes->PaletteBeforeFirstFrame(); }
  void BuildNetModel() override { w_.BoatNet->BuildNetModel(); }
  void LoadMarkGroups() override { w_.Marks->LoadMarkGroups(); }
  void StartFrameClock() override { w_.GLCadencer1->setEnabled(true); }
  void SaveAllCameraPresets() override { w_.Cameras->SaveAllCameraPresets(); }
  void ShowVersion(const std::string& text) override { w_.lblVersion->setText(QString::fromStdString(text)); }
  void PlotterCursorMessage(int64_t wParam, int64_t lParam) override { w_.Plotter->CursorMessageReceiver(wParam, lParam); }
  void BoatModelChanged() override { w_.BoatNet->BoatChangedMessage(); }
  void AddProfileToList(const std::string& name) override {
    w_.cbxSavedSettings->addItem(QString::fromStdString(name));
  }

 private:
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakeStartupArea() {
  FStartupNeeds = std::make_unique<TStartupLinks>(*this);
  Startup = std::make_unique<TStartupArea>(Ctx, *FStartupNeeds);
}

}  // namespace hx::chart
