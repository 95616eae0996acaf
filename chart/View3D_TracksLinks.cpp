// The window's side of the tracks area: the area made on the tool row, and
// what the area asks of the rest of the window.
#include "chart/TracksArea.h"
#include "chart/View3D.h"

namespace hx::chart {

namespace {

class TracksLinks final : public TTracksArea::TNeeds {
 public:
  explicit TracksLinks(TView3Dfrm& w) : w_(w) {}

  void RefreshMarkLines() override { w_.Marks->RefreshLines(false); }
  QWidget* LastToolRowLamp() const override { return w_.Supervision->LastToolRowLamp(); }
  void PopupMenu(QMenu& menu, const QPoint& at) override { w_.Input->PopupMenuAt(menu, at); }
  void ShowTrackInMarksPanel(const std::string& title, const TMarkRecord& record, int target) override {
    w_.Marks->ShowTrackInMarksPanel(title, record, target);
  }
  void MarksPanelStyle(int32_t& colour, std::string& text) override { w_.Marks->MarksPanelStyle(colour, text); }

 private:
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakeTracksArea() {
  FTracksNeeds = std::make_unique<TracksLinks>(*this);
  Tracks = std::make_unique<TTracksArea>(Ctx, *FTracksNeeds, pnlTools);
}

}  // namespace hx::chart
