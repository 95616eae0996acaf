// The chart window's side of showing and closing: it makes the area and
// answers what the area asks of the rest of the window.
#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>

#include <chrono>
#include <functional>
#include <utility>

#include "chart/ShowCloseArea.h"
#include "chart/View3D.h"
#include "foundation/Format.h"
#include "foundation/Records.h"
#include "foundation/UnitConversion.h"
#include "mapedit/TBMarks.h"
#include "platform/gui/GuardedWait.h"
#include "scene/TrackLines.h"
#include "scenegraph/Cadencer.h"
#include "scenegraph/Text.h"

namespace hx::chart {

namespace {

class TShowCloseLinks : public TShowCloseArea::TNeeds {
 public:
  // dataReady: the window's data is initialised (a private state of the window).
  TShowCloseLinks(TView3Dfrm& w, std::function<bool()> dataReady) : w_(w), dataReady_(std::move(dataReady)) {}

  void StopFrameLoop() override {
    if (w_.GLCadencer1) w_.GLCadencer1->setEnabled(false);
  }
  void StartRendering() override { w_.Cameras->tmrRender->start(); }
  void SyncRecordData() override {
    if (dataReady_() && w_.FShipData) w_.Supervision->SyncRecordData(w_.FShipData->IsLoggingSuspended());
  }
  void CheckServicesAndLogger() override { w_.Supervision->CheckServicesAndLogger(); }
  void StartSupervision() override { w_.Supervision->StartSupervision(); }
  void StopSupervisionTicks() override { w_.Supervision->StopOneSecondWork(); }
  void CheckDepthUnitMenu() override {
    if (w_.ToolsMenu->Meters && w_.ToolsMenu->Fathoms1 && w_.ToolsMenu->Feet1)
      (DepthUnit == 1 ? w_.ToolsMenu->Fathoms1 : DepthUnit == 2 ? w_.ToolsMenu->Feet1 : w_.ToolsMenu->Meters)->setChecked(true);
  }
  void ShowVerticalExaggeration() override {
    if (!w_.Palettes->VEEdit) return;
    const QSignalBlocker quiet(w_.Palettes->VEEdit);
    w_.Palettes->VEEdit->setValue(int(Round(w_.Cameras->FVerticalExaggeration)));
  }
  void ApplyMarkLock() override {
    if (w_.Marks->dlgTBMarks) w_.Marks->dlgTBMarks->SetMarkLock(w_.FMarkLock);
  }
  void ShowDataTicks(bool depth, bool wire) override {
    if (w_.TerrainDisplay->mnuDisplayDepth) w_.TerrainDisplay->mnuDisplayDepth->setChecked(depth);
    if (w_.TerrainDisplay->hudBoatDepth) w_.TerrainDisplay->hudBoatDepth->visible = depth;
    if (w_.BoatNet->mnuDisplayWireout) w_.BoatNet->mnuDisplayWireout->setChecked(wire);
    if (w_.BoatNet->HUDWire) w_.BoatNet->HUDWire->visible = w_.FNetInUse && wire;
  }
  void SetTerrainWireFrame(bool on) override { w_.TerrainDisplay->SetTerrainWireFrame(on); }
  void SetInfoRowShown(const std::string& row, bool shown) override { w_.FInfoRows[row].Shown = shown; }
  void StartFrameRateTimer() override { w_.ViewModes->SpeedTimer->start(); }
  void ShowPalette() override {
    w_.Palettes->ReloadDepthPalette();
    w_.Palettes->btnDepthClick(w_.Palettes->DepthView);
  }
  void NamePaletteEditor(const QString& caption) override {
    if (w_.Palettes->mnuPalette) w_.Palettes->mnuPalette->setText(caption);
  }
  void ApplyContoursAndRangeLists() override {
    w_.ApplyContourStyle(false);
    w_.Palettes->RefillRangeLists();
  }
  void RecolourStatusTexts() override {
    w_.Settings->UpdateCheckBoxColours();
    w_.Settings->UpdateRoughSeaLabel();
  }
  std::vector<QLabel*> StatusTexts() override {
    std::vector<QLabel*> texts;
    for (QLabel* t : {w_.Input->txtMouse, w_.TerrainDisplay->txtAlt, w_.Settings->txtLake})
      if (t) texts.push_back(t);
    return texts;
  }
  QFont ViewTextFont() override { return w_.GLWindowsBitmapFont2->font(); }
  void HideWireOutAndUnit() override {
    const std::initializer_list<QWidget*> hidden = {w_.BoatNet->lblWireOut, w_.spnWireOut, w_.BoatNet->lblWireUnit,
                                                    w_.Palettes->lblUnit};
    for (QWidget* w : hidden)
      if (w) w->hide();
  }
  void EnableSeabedEditor() override {
    if (w_.actRHEditor) w_.actRHEditor->setEnabled(HalvorixRecord.EnableRH != 0);
  }
  void ApplyUTMDisplay() override { w_.Cameras->ApplyUTMDisplay(); }
  QRect FitFrameInto(const QRect& client, const QMargins& frame, const QRect& area) const override {
    return TStartupArea::FitFrameInto(client, frame, area);
  }
  void MarkTracksClosing() override {
    if (w_.Tracks->FTrackLines) w_.Tracks->FTrackLines->SetClosing(true);
  }
  void EndRunningTracks(bool unasked) override {
    if (w_.Tracks->actTrackNet && w_.Tracks->actTrackNet->isChecked()) {
      if (unasked) w_.Tracks->SetTracking(17);
      else w_.Tracks->AskSaveNetTrack();
    }
    if (w_.Tracks->actTrackBoat && w_.Tracks->actTrackBoat->isChecked()) {
      if (unasked) w_.Tracks->SetTracking(7);
      else w_.Tracks->AskSaveBoatTrack();
    }
  }
  void SaveLastCamera() override { w_.Cameras->SaveLastCamera(); }
  bool FinishTrackRecorder(int waitMs) override {
    bool timedOut = false;
    if (w_.Tracks->FTrackLines && w_.Tracks->FTrackLines->isRunning()) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
      WaitUntil([&] {
        const bool done = (!w_.Tracks->actTrackBoat || !w_.Tracks->actTrackBoat->isChecked()) &&
                          (!w_.Tracks->actTrackNet || !w_.Tracks->actTrackNet->isChecked());
        if (done || !w_.Tracks->FTrackLines || !w_.Tracks->FTrackLines->isRunning()) return true;
        if (std::chrono::steady_clock::now() > until) {
          timedOut = true;
          return true;
        }
        return false;
      });
    }
    if (w_.Tracks->FTrackLines) w_.Tracks->SetTracking(1);  // ends the loop and joins it
    return timedOut;
  }
  void WritePlotterMarksAndLines() override {
    w_.Plotter->WritePlotterMarks(false);
    w_.Plotter->WritePlotterLines(false);
  }
  void SaveSettings() override { w_.Settings->SaveSettings(); }
  void SavePaletteSettings() override { w_.Palettes->SavePaletteSettings(); }
  void FinishRecording() override {
    if (w_.Capture->Recording()) w_.Capture->StopRecording(false);
  }
  void StopForDestroy() override {
    if (w_.ViewModes->tmrPinP) w_.ViewModes->tmrPinP->stop();
    if (w_.ViewModes->SpeedTimer) w_.ViewModes->SpeedTimer->stop();
    if (w_.Tracks->FTrackLines) w_.Tracks->SetTracking(1);
    if (w_.Capture->Recording()) {
      w_.Capture->RecordTimer()->stop();
      w_.Capture->StopRecording(false);
    }
  }
  void GotoPlotter() override { w_.Plotter->btnPlotterClick(); }

 private:
  TView3Dfrm& w_;
  std::function<bool()> dataReady_;
};

}  // namespace

void TView3Dfrm::MakeShowCloseArea() {
  FShowCloseNeeds = std::make_unique<TShowCloseLinks>(*this, [this] { return Startup->DataInitialised; });
  ShowClose = std::make_unique<TShowCloseArea>(Ctx, *FShowCloseNeeds, Settings->pnlStatusBar);
}

}  // namespace hx::chart
