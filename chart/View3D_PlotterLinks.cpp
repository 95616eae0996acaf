// The chart window's side of the plotter link: it makes the area and answers
// what the area asks of the rest of the window (the marks' selection and
// plotter flags, "Follow Boat", the plotter settings window).
#include <QAction>
#include <QCheckBox>
#include <QColorDialog>

#include "chart/PlotterArea.h"
#include "chart/View3D.h"
#include "controls/Prompt.h"
#include "mapedit/QuillmarproFrm.h"
#include "scene/MarksLines.h"
#include "scenegraph/SceneObject.h"

namespace hx::chart {

namespace {

class TPlotterLinks : public TPlotterArea::TNeeds {
 public:
  explicit TPlotterLinks(TView3Dfrm& w) : w_(w) {}

  void ClearHighlight() override { w_.Marks->ClearHighlight(); }
  void UntickFollowBoat() override { w_.chkFollow->setChecked(false); }
  void RunPlotterSettings(const std::string& caption) override {
    // One plotter settings window for the program's life.
    if (!w_.ShowClose->QuillmarproFrm) w_.ShowClose->QuillmarproFrm = new TQuillmarproFrm(w_, &w_);
    w_.ShowClose->QuillmarproFrm->setWindowTitle(QString::fromStdString(caption));
    ExecModal(*w_.ShowClose->QuillmarproFrm);
  }
  void TurnToHeading(sg::SceneObject& object, float heading) override {
    TFrameLoopArea::SetHeadingDirection(object, heading);
  }
  std::optional<bool> RadarTargetsTicked() const override {
    if (!w_.Marks->mnuTracking) return std::nullopt;
    return w_.Marks->mnuTracking->isChecked();
  }
  bool ChooseColour(int32_t& colour) override {
    if (w_.ChooseColour) return w_.ChooseColour(colour);
    const QColor c = QColorDialog::getColor(Qt::red, &w_);
    if (!c.isValid()) return false;
    colour = c.red() | (c.green() << 8) | (c.blue() << 16);
    return true;
  }
  bool FlipSelectionOnPlotter(bool& line) override {
    QAction* item = w_.Marks->mnuDisplayOnPlotter;
    const bool on = item ? !item->isChecked() : !w_.Marks->FSelectedMark.OnPlotter;
    if (item) item->setChecked(on);
    line = w_.Marks->FSelectedMark.MarkType >= 100;
    if (!w_.Marks->FSelectedObject || !w_.MarksLines) return false;
    w_.Marks->FSelectedMark.OnPlotter = on ? 1 : 0;
    const int32_t key = int32_t(w_.Marks->FSelectedObject->tag);
    w_.MarksLines->SetShowOnPlotter(key, on);
    return w_.MarksLines->UpdatePlotterFlag(key, on);
  }
  bool ClearPlotterFlags() override {
    if (w_.MarksLines) w_.MarksLines->ClearPlotterFlags();
    return w_.Marks->FSelectedMark.MarkType >= 100;
  }
  void EnableRemoveAllFromPlotter(bool on) override {
    if (w_.Marks->mnuRemoveAll) w_.Marks->mnuRemoveAll->setEnabled(on);
  }

 private:
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakePlotterArea() {
  FPlotterNeeds = std::make_unique<TPlotterLinks>(*this);
  Plotter = std::make_unique<TPlotterArea>(Ctx, *FPlotterNeeds);
}

}  // namespace hx::chart
