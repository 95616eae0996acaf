// The chart window's side of the settings and profiles: it makes the area
// and answers what the area asks of the rest of the window.
#include <QCheckBox>
#include <QToolButton>

#include <functional>
#include <utility>

#include "chart/SettingsArea.h"
#include "chart/View3D.h"

namespace hx::chart {

namespace {

// Passes what the settings area asks of the window on to the part that does the work, and hands
// back the values the area reads. The window's parts are looked up at the time of each call, so
// they need not exist when this object is made, only when a request arrives. The position fields
// are reached through a callback handed in by the window. The window owns both this object and the
// area, which works with a reference to it.
class TSettingsLinks : public TSettingsArea::TNeeds {
 public:
  // showPosition: the window's position fields (a private step of the window).
  TSettingsLinks(TView3Dfrm& w, std::function<void(double, double)> showPosition)
      : w_(w), showPosition_(std::move(showPosition)) {}

  TProfileValues ProfileValues() override {
    // The drop keys and the bad-fix limit go out as addresses, so the receiver works on the live
    // values and not on copies.
    return {&w_.FDropKeys, w_.Tracks->BoatTrackColourSetting(), w_.Tracks->NetTrackColourSetting(),
            &w_.FrameLoop->BadFixLimitSetting(), w_.Marks->TrackingItem()};
  }
  void UpdateSeabedButton() override { w_.Palettes->UpdateRHButton(); }
  void SetDepthView(bool depth) override { w_.Palettes->SetDepthView(depth); }
  void LoadPaletteSettings() override { w_.Palettes->LoadPaletteSettings(); }
  void SavePaletteSettings() override { w_.Palettes->SavePaletteSettings(); }
  void SaveProfileSelection() override { w_.Palettes->SaveProfileSelection(); }
  void ApplyPalettes() override { w_.Palettes->ApplyPalettesOnceStarted(); }
  void LeaveSeabedViewWhenOff() override { w_.Palettes->LeaveSeabedViewWhenOff(); }
  void ReapplyInterfaceColours() override { w_.Palettes->ReapplyInterfaceColours(); }
  void ShowDepthUnit(uint8_t unit, const std::string& suffix) override {
    w_.Palettes->ShowDepthUnit(unit, suffix);
    // The cross section is told the suffix separately; without this call it would keep the former
    // unit while the palettes show the new one.
    w_.ViewModes->SetCrossSectionUnit(suffix);
  }
  void ReapplyVerticalScale() override {
    // The figure shown and the scale applied both come from TerrainDisplay, so the two agree.
    w_.Palettes->ShowVerticalExaggeration(w_.TerrainDisplay->VerticalScale());
    w_.TerrainDisplay->ApplyVerticalScale();
  }
  void ApplyLightDirection(int angle) override { w_.TerrainDisplay->ApplyLightDirection(angle, false); }
  void UpdateRegridStep() override { w_.TerrainDisplay->UpdateRegridStep(); }
  void RefreshTerrain() override { w_.ToolsMenu->actRefreshExecute(); }
  void MapFollowsSeabedSwitch() override { w_.ViewModes->MapFollowsSeabedSwitch(w_.Palettes->SeabedButton()); }
  void ApplyCompassDisplay() override { w_.Cameras->ApplyCompassDisplay(); }
  void ApplyUTMDisplay() override { w_.Cameras->ApplyUTMDisplay(); }
  void ShowPosition(double latitude, double longitude) override { showPosition_(latitude, longitude); }
  void UpdateDropCaptions() override { w_.Marks->UpdateDropCaptions(); }
  void RedrawLines() override {
    w_.Tracks->ApplyTrackWidth();
    w_.Marks->RefreshLines(true);
  }
  void RehangBoatAndNet() override {
    // The boat is placed first because the net is then hung from it.
    w_.FrameLoop->RestBoatOnTerrain();
    w_.BoatNet->RehangNetFromBoat();
  }
  std::pair<int, int> ServicePolls() const override { return w_.Supervision->ServicePolls(); }
  void ResetSeabedLamp() override { w_.Supervision->ResetRHStatus(); }
  std::vector<std::pair<QWidget*, bool>> StateCheckBoxes() override {
    // The states are copied when the list is made; a box changed afterwards needs a new call.
    return {{w_.chkFollow, w_.chkFollow->isChecked()},
            {w_.Supervision->RecordDataBox(), w_.Supervision->RecordDataOn()}};
  }

 private:
  TView3Dfrm& w_;
  std::function<void(double, double)> showPosition_;
};

}  // namespace

void TView3Dfrm::MakeSettingsArea() {
  // Made before the area, which gets a reference to it. FrameLoop is looked up when the callback
  // runs, not here.
  FSettingsNeeds =
      std::make_unique<TSettingsLinks>(*this, [this](double lat, double lon) { FrameLoop->ShowPosition(lat, lon); });
  Settings = std::make_unique<TSettingsArea>(Ctx, *FSettingsNeeds, pnlTools, cbxSavedSettings);
}

}  // namespace hx::chart
