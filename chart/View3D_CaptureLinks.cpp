// The chart window's side of the capture: it makes the area and answers what
// the area asks of the rest of the window.
#include "chart/CaptureArea.h"
#include "chart/View3D.h"

namespace hx::chart {

namespace {

class TCaptureLinks : public TCaptureArea::TNeeds {
 public:
  explicit TCaptureLinks(TView3Dfrm& w) : w_(w) {}


 private:
  TView3Dfrm& w_;
};

}  // namespace

void TView3Dfrm::MakeCaptureArea() {
  FCaptureNeeds = std::make_unique<TCaptureLinks>(*this);
  Capture = std::make_unique<TCaptureArea>(Ctx, *FCaptureNeeds);
}

}  // namespace hx::chart
