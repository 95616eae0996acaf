// The chart window's side of the plotter link: it makes the area and answers
// what the area asks of the rest of the window (the marks' selection and
// plotter flags, "Follow Boat", the plotter settings window).
#include <QCheckBox>

#include "chart/PlotterArea.h"
#include "chart/View3D.h"
#include "controls/Prompt.h"
#include "scenegraph/SceneObject.h"

namespace hx::chart {

namespace {

class TPlotterLinks : public TPlotterArea::TNeeds {
 public:
  explicit TPlotterLinks(TView3Dfrm& w) : w_(w) {}

  void ClearHighlight() override { w_.Marks->ClearHighlight(); }
  void UntickFollowBoat() override { w_.chkFollow->setChecked(false); }
  void RunPlotterSettings(const std::string& caption) override { w_.ShowClose->RunPlotterSettings(caption); }
  void TurnToHeading(sg::SceneObject& object, float heading) override {
    TFrameLoopArea::SetHeadingDirection(object, heading);
  }
  std::optional<bool> RadarTargetsTicked() const override { return w_.Marks->RadarTargetsTicked(); }
  bool FlipSelectionOnPlotter(bool& line) override { return w_.Marks->ToggleSelectionOnPlotter(line); }
  bool ClearPlotterFlags() override { return w_.Marks->ClearPlotterFlags(); }
  void EnableRemoveAllFromPlotter(bool on) override { w_.Marks->EnableRemoveAllFromPlotter(on); }

 private:
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakePlotterArea() {
  FPlotterNeeds = std::make_unique<TPlotterLinks>(*this);
  Plotter = std::make_unique<TPlotterArea>(Ctx, *FPlotterNeeds);
}

}  // namespace hx::chart
