#pragma once
// Services many areas of the chart window use, held once in the context
// (chart/ChartContext.h): the menu bar, "Follow Boat", and the calls into one
// area that several others make. Each keeps only what it needs to answer; an
// area test puts a stand-in in the context where it wants other answers.
#include <functional>
#include <utility>

class QCheckBox;
class QMenu;
class QMenuBar;
class QString;

namespace hx::chart {

struct TChartContext;

// The window's menu bar: a top menu by caption, the bar and the menu made on
// the first ask (the bar goes over the window's outer layout).
class TChartMenus {
 public:
  TChartMenus() = default;  // a test's stand-in
  explicit TChartMenus(const TChartContext& ctx) : ctx_(&ctx) {}
  virtual ~TChartMenus() = default;

  virtual QMenu* TopMenu(const QString& caption);
  // The bar, once a menu was asked for (null before).
  QMenuBar* Bar() const { return bar_; }

 private:
  const TChartContext* ctx_ = nullptr;
  QMenuBar* bar_ = nullptr;
};

// "Follow Boat": the tool row's tick box, which the window makes and sets
// here; without one the boat is not followed.
class TFollowBoat {
 public:
  TFollowBoat() = default;
  virtual ~TFollowBoat() = default;

  virtual bool FollowingBoat() const;
  // Ticks or clears the box without the click's handler.
  virtual void SetFollowBoatQuietly(bool on);
  QCheckBox* Box = nullptr;
};

// A call into the area that owns the work, set by the window when it makes
// that area; unset (in an area's test) it does nothing.
template <class... A>
class TAreaCall {
 public:
  TAreaCall& operator=(std::function<void(A...)> f) {
    f_ = std::move(f);
    return *this;
  }
  void operator()(A... a) const {
    if (f_) f_(a...);
  }

 private:
  std::function<void(A...)> f_;
};

// Calls several areas make into the one that owns the work.
struct TSharedCalls {
  TAreaCall<> AskSaveNetTrack;           // tracks: offer to save the net track running
  TAreaCall<> RecolourCheckBoxes;        // settings: the tick boxes' colours after a palette or mode change
  TAreaCall<> UpdateRangeBearingToBoat;  // marks: the range and bearing read-outs after the boat moved
};

}  // namespace hx::chart
