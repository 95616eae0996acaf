// The window's side of the tracks area: the area made on the tool row, and
// what the area asks of the rest of the window.
#include <QMenu>
#include <QPlainTextEdit>

#include "chart/TracksArea.h"
#include "chart/View3D.h"
#include "controls/KVXLED.h"
#include "mapedit/TBMarks.h"

namespace hx::chart {

namespace {

class TracksLinks final : public TTracksArea::TNeeds {
 public:
  explicit TracksLinks(TView3Dfrm& w) : w_(w) {}

  void RefreshMarkLines() override { w_.Marks->RefreshLines(false); }
  QWidget* LastToolRowLamp() const override { return w_.Supervision->ledVardeLog; }
  void PopupMenu(QMenu& menu, const QPoint& at) override {
    if (w_.Input->PopupMenu)
      w_.Input->PopupMenu(menu, at);
    else
      menu.popup(at);
  }
  std::function<bool(int32_t& colour)> ColourChooser() const override { return w_.ChooseColour; }
  void ShowTrackInMarksPanel(const std::string& title, const TMarkRecord& record, int target) override {
    w_.Marks->FMarksPanel.Title = title;
    w_.Marks->SetMarksPanelRecord(record);
    w_.FMarksEditTarget = target;
    w_.Marks->ShowMarksPanel(true);
  }
  void MarksPanelStyle(int32_t& colour, std::string& text) override {
    // The panel's swatch and text are what the skipper chose there.
    if (TdlgTBMarks* panel = w_.Marks->dlgTBMarks) {
      w_.Marks->FMarksPanel.Text = panel->mmoMark->toPlainText().toStdString();
      w_.Marks->FMarksPanel.Colour = panel->shpColour->BrushColor();
    }
    colour = w_.Marks->FMarksPanel.Colour;
    text = w_.Marks->FMarksPanel.Text;
  }

 private:
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakeTracksArea() {
  FTracksNeeds = std::make_unique<TracksLinks>(*this);
  Tracks = std::make_unique<TTracksArea>(Ctx, *FTracksNeeds, pnlTools);
}

}  // namespace hx::chart
