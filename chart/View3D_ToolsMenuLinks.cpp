// The chart window's side of the tools and the menu bar: it makes the area
// and answers what the area asks of the rest of the window (the palettes'
// boxes and menu items, the net dialog's lengths in the depth unit, the
// marks, "Follow Boat", the go-to of a map package).
#include <QBoxLayout>
#include <QCheckBox>

#include "chart/ToolsMenuArea.h"
#include "chart/View3D.h"

namespace hx::chart {

class TToolsMenuLinks : public TToolsMenuArea::TNeeds {
 public:
  explicit TToolsMenuLinks(TView3Dfrm& w) : w_(w) {}

  TPaletteBoxes PaletteBoxes() const override {
    const TPalettesArea::TBoxTexts b = w_.Palettes->BoxTexts();
    return {b.Low, b.High, b.ContourInterval};
  }
  void ShowContourInterval(const std::string& interval, const std::string& suffix) override {
    w_.Palettes->ShowContourInterval(interval, suffix);
  }
  void ShowPaletteRange(int32_t low, int32_t high, const std::string& unitHint) override {
    w_.Palettes->ShowPaletteRange(low, high, unitHint);
  }
  void ApplyPackageView(int32_t minDepth, int32_t maxDepth, double contourInterval, int verticalScale) override {
    w_.Palettes->ApplyPackageView(minDepth, maxDepth, contourInterval, verticalScale);
  }
  TPackagePalette PackagePalette() const override {
    const TPalettesArea::TPackageChoice c = w_.Palettes->PackageChoice();
    return {c.File, c.Name, c.VerticalScale};
  }
  void AddPaletteItems(QMenu& display, QMenu& tools, QMenu& debug) override {
    w_.actRHEditor = w_.Palettes->AddToolsMenuItems(display, tools, debug);
  }
  void KeepNetLengthsInMetres() override { w_.BoatNet->KeepNetLengthsInMetres(); }
  void ShowNetLengthsInUnit(const std::string& suffix) override { w_.BoatNet->ShowNetLengthsInUnit(suffix); }
  void ApplyNetLengths() override { w_.BoatNet->ApplyNetLengths(); }
  void UpdateRangeBearing() override { w_.Marks->UpdateRangeBearingToBoat(); }
  void RedrawPlotterPlots() override { w_.LoadPlotterPlots(true); }
  void ToggleFrameRate() override { w_.ViewModes->ToggleFrameRate(); }
  void SetFollowBoat(bool on) override { w_.Cameras->SetFollowBoat(on); }
  void ShowPosition(double latitude, double longitude) override { w_.FrameLoop->ShowPosition(latitude, longitude); }
  void GoToShownPosition() override { w_.Cameras->GoToShownPosition(); }

 private:
  TView3Dfrm& w_;
};

void TView3Dfrm::MakeToolsMenuArea() {
  FToolsMenuNeeds = std::make_unique<TToolsMenuLinks>(*this);
  ToolsMenu = std::make_unique<TToolsMenuArea>(Ctx, *FToolsMenuNeeds, qobject_cast<QBoxLayout*>(pnlTools->layout()));
  ToolsMenu->BuildToolsMenus();
}

}  // namespace hx::chart
