// The chart window's side of the settings and profiles: it makes the area
// and answers what the area asks of the rest of the window.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>

#include <functional>
#include <utility>

#include "chart/DepthLegend.h"
#include "chart/SettingsArea.h"
#include "chart/View3D.h"
#include "foundation/Format.h"
#include "foundation/Records.h"
#include "mapedit/MapFrm.h"
#include "scene/Xsection.h"
#include "scenegraph/Shapes.h"
#include "store/BitmapHDS.h"

namespace hx::chart {

namespace {

class TSettingsLinks : public TSettingsArea::TNeeds {
 public:
  // showPosition: the window's position fields (a private step of the window).
  TSettingsLinks(TView3Dfrm& w, std::function<void(double, double)> showPosition)
      : w_(w), showPosition_(std::move(showPosition)) {}

  TProfileValues ProfileValues() override {
    TProfileValues v;
    v.DropKeys = &w_.FDropKeys;
    v.BoatTrackColour = &w_.Tracks->FBoatTrackColour;
    v.NetTrackColour = &w_.Tracks->FNetTrackColour;
    v.BadFixLimit = &w_.FrameLoop->BadFixLimitSetting();
    v.DisplayArpa = w_.Marks->mnuTracking;
    return v;
  }
  void UpdateSeabedButton() override { w_.Palettes->UpdateRHButton(); }
  void SetDepthView(bool depth) override { w_.Palettes->DepthView = depth; }
  void LoadPaletteSettings() override { w_.Palettes->LoadPaletteSettings(); }
  void SavePaletteSettings() override { w_.Palettes->SavePaletteSettings(); }
  void SaveProfileSelection() override { w_.Palettes->SaveProfileSelection(); }
  void ApplyPalettes() override {
    if (!w_.Palettes->FStarting && w_.Palettes->btnApply) w_.Palettes->btnApply->click();
  }
  void LeaveSeabedViewWhenOff() override {
    QToolButton* b = w_.Palettes->btnRoughHard;
    if (b && !b->isEnabled() && b->isChecked()) w_.Palettes->btnDepthClick(true);
  }
  void EnableSeabedEditor() override {
    if (w_.actRHEditor) w_.actRHEditor->setEnabled(HalvorixRecord.EnableRH != 0);
  }
  void ReapplyInterfaceColours() override {
    w_.Palettes->ApplyInterfaceColours(!(w_.Palettes->btnMoon && w_.Palettes->btnMoon->isChecked()));
  }
  void ShowDepthUnit(uint8_t unit, const std::string& suffix) override {
    if (w_.Palettes->DepthLegend)
      w_.Palettes->DepthLegend->setToolTip(unit == 2 ? "Feet" : unit == 1 ? "Fathoms" : "Metres");
    if (w_.Palettes->lblUnit) w_.Palettes->lblUnit->setText(QString::fromStdString(suffix));
    if (w_.ViewModes->Xsection1) w_.ViewModes->Xsection1->DepthUnit = suffix;
  }
  void ReapplyVerticalScale() override {
    {
      const QSignalBlocker quiet(w_.Palettes->VEEdit);
      w_.Palettes->VEEdit->setValue(int(Round(w_.TerrainDisplay->FVerticalScale)));
    }
    w_.TerrainDisplay->ApplyVerticalScale();
  }
  void ApplyLightDirection(int angle) override { w_.TerrainDisplay->ApplyLightDirection(angle, false); }
  void UpdateRegridStep() override { w_.TerrainDisplay->UpdateRegridStep(); }
  void RefreshTerrain() override { w_.ToolsMenu->actRefreshExecute(); }
  void MapFollowsSeabedSwitch() override {
    if (!w_.ViewModes->MapView) return;
    QToolButton* b = w_.Palettes->btnRoughHard;
    if (b && b->isEnabled() != (HalvorixRecord.EnableRH != 0)) w_.RenderMapLayer(7, false);
    w_.ViewModes->MapView->UpdateSecondPalette(0);
  }
  void HideMapCursor() override {
    if (w_.ViewModes->MapView && w_.ViewModes->MapView->imgCursor) w_.ViewModes->MapView->imgCursor->hide();
  }
  void ApplyCompassDisplay() override { w_.Cameras->ApplyCompassDisplay(); }
  void ApplyUTMDisplay() override { w_.Cameras->ApplyUTMDisplay(); }
  void ShowPosition(double latitude, double longitude) override { showPosition_(latitude, longitude); }
  void UpdateDropCaptions() override { w_.Marks->UpdateDropCaptions(); }
  void RedrawLines() override {
    for (sg::Lines* l : {w_.Tracks->BoatTrackLine, w_.Tracks->NetTrackLine})
      if (l) l->lineWidth = float(HalvorixRecord.TrackWidth);
    w_.Marks->RefreshLines(true);
  }
  void RehangBoatAndNet() override {
    if (w_.BoatCube && w_.TerrainRenderer1 && w_.FHeightSource && w_.FHeightSource->LoaderState == 2) {
      const QVector3D p = w_.BoatCube->position();
      w_.BoatCube->setPosition(p.x(), w_.Ctx.Heights->TerrainHeightAt(p.x(), p.z()), p.z());
    }
    // The net in use hangs again from the boat where it now is.
    if (w_.FNetInUse && w_.NetFrm) w_.ApplyNetSettings();
    if (w_.BoatCube && w_.FishingCamera) {
      const QVector3D boat = w_.BoatCube->position();
      QVector3D target = boat;
      w_.BoatNet->PlaceFollowCamera(boat, w_.NetCube ? w_.NetCube->position() : boat, w_.FishingCamera, target);
      if (w_.FishCameraCube) w_.FishCameraCube->setPosition(target);
    }
  }
  std::pair<int, int> ServicePolls() const override { return w_.Supervision->ServicePolls(); }
  void ResetSeabedLamp() override { w_.Supervision->ResetRHStatus(); }
  std::vector<std::pair<QWidget*, bool>> StateCheckBoxes() override {
    return {{w_.chkFollow, w_.chkFollow->isChecked()},
            {w_.Supervision->RecordDataBox(), w_.Supervision->RecordDataOn()}};
  }

 private:
  TView3Dfrm& w_;
  std::function<void(double, double)> showPosition_;
};

}  // namespace

void TView3Dfrm::MakeSettingsArea() {
  FSettingsNeeds =
      std::make_unique<TSettingsLinks>(*this, [this](double lat, double lon) { FrameLoop->ShowPosition(lat, lon); });
  Settings = std::make_unique<TSettingsArea>(Ctx, *FSettingsNeeds, pnlTools, cbxSavedSettings);
}

}  // namespace hx::chart
