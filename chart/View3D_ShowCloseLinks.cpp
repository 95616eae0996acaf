// The chart window's side of showing and closing: it makes the area and
// answers what the area asks of the rest of the window.
#include <QLabel>

#include <functional>
#include <utility>

#include "chart/ShowCloseArea.h"
#include "chart/View3D.h"
#include "scenegraph/Cadencer.h"

namespace hx::chart {

namespace {

// Carries the steps of showing and closing the window to the parts that own them, and returns the
// few answers the area needs. It keeps no state of its own beyond the window reference and a
// callback that tells whether the data is initialised. The order of the steps is decided by the
// area; only the steps that touch several parts, such as the stop before destruction, fix an order
// here.
class TShowCloseLinks : public TShowCloseArea::TNeeds {
 public:
  // dataReady: the window's data is initialised (a private state of the window).
  TShowCloseLinks(TView3Dfrm& w, std::function<bool()> dataReady) : w_(w), dataReady_(std::move(dataReady)) {}

  void StopFrameLoop() override {
    // The frame loop may be stopped when there is no cadencer, so a missing one is passed over.
    if (w_.GLCadencer1) w_.GLCadencer1->setEnabled(false);
  }
  void StartRendering() override { w_.Cameras->StartRendering(); }
  // The callback is asked at each call, so data that becomes ready after this object was made is
  // noticed.
  void SyncRecordData() override { w_.Supervision->SyncRecordDataOnceReady(dataReady_()); }
  void CheckServicesAndLogger() override { w_.Supervision->CheckServicesAndLogger(); }
  void StartSupervision() override { w_.Supervision->StartSupervision(); }
  void StopSupervisionTicks() override { w_.Supervision->StopOneSecondWork(); }
  void CheckDepthUnitMenu() override { w_.ToolsMenu->CheckDepthUnitMenu(); }
  void ShowVerticalExaggeration() override {
    w_.Palettes->ShowVerticalExaggeration(w_.Cameras->VerticalExaggeration());
  }
  void ApplyMarkLock() override { w_.Marks->ApplyMarkLock(); }
  void ShowDataTicks(bool depth, bool wire) override {
    w_.TerrainDisplay->ShowDepthDataTick(depth);
    w_.BoatNet->ShowWireDataTick(wire);
  }
  void SetTerrainWireFrame(bool on) override { w_.TerrainDisplay->SetTerrainWireFrame(on); }
  void StartFrameRateTimer() override { w_.ViewModes->StartFrameRateTimer(); }
  void ShowPalette() override { w_.Palettes->ShowPalette(); }
  void NamePaletteEditor(const QString& caption) override { w_.Palettes->NamePaletteEditor(caption); }
  void ApplyContoursAndRangeLists() override { w_.Palettes->ApplyContoursAndRangeLists(); }
  void RecolourStatusTexts() override { w_.Settings->RecolourStatusTexts(); }
  std::vector<QLabel*> StatusTexts() override {
    return {w_.Input->MouseReadout(), w_.TerrainDisplay->ModeLabel(), w_.Settings->LakeText()};
  }
  void HideWireOutAndUnit() override {
    w_.BoatNet->HideWireOut();
    w_.Palettes->HideUnitLabel();
  }
  void ApplyUTMDisplay() override { w_.Cameras->ApplyUTMDisplay(); }
  QRect FitFrameInto(const QRect& client, const QMargins& frame, const QRect& area) const override {
    // Called on the class, so fitting the frame needs no start-up area to exist.
    return TStartupArea::FitFrameInto(client, frame, area);
  }
  void MarkTracksClosing() override { w_.Tracks->MarkTracksClosing(); }
  void EndRunningTracks(bool unasked) override { w_.Tracks->EndRunningTracks(unasked); }
  void SaveLastCamera() override { w_.Cameras->SaveLastCamera(); }
  // Passes on a wait in milliseconds and reports a result; StopForDestroy ends the recorder
  // through another call that takes no wait.
  bool FinishTrackRecorder(int waitMs) override { return w_.Tracks->CloseTrackRecorder(waitMs); }
  void WritePlotterMarksAndLines() override { w_.Plotter->WritePlotterMarksAndLines(); }
  void SaveSettings() override { w_.Settings->SaveSettings(); }
  void SavePaletteSettings() override { w_.Palettes->SavePaletteSettings(); }
  void FinishRecording() override { w_.Capture->EndRecordingAtClose(); }
  void StopForDestroy() override {
    // The timers stop first, so that no timed work of the view modes is started while the
    // recorders are being ended.
    w_.ViewModes->StopTimersForDestroy();
    w_.Tracks->EndTrackRecorder();
    w_.Capture->StopRecordingForDestroy();
  }
  void GotoPlotter() override { w_.Plotter->btnPlotterClick(); }

 private:
  TView3Dfrm& w_;
  std::function<bool()> dataReady_;
};

}  // namespace

void TView3Dfrm::MakeShowCloseArea() {
  // Startup is looked up when the callback runs, so it may be made after this call.
  FShowCloseNeeds = std::make_unique<TShowCloseLinks>(*this, [this] { return Startup->DataInitialised(); });
  // Settings must exist by now: its status row is fetched at once and given to the area. The links
  // are made first because the area gets a reference to them.
  ShowClose = std::make_unique<TShowCloseArea>(Ctx, *FShowCloseNeeds, Settings->StatusRow());
}

}  // namespace hx::chart
