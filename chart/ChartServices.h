#pragma once
// Services many areas of the chart window use, held once in the context
// (chart/ChartContext.h): the menu bar, "Follow Boat", the clock, the dialog
// runner, the 2D map, and the calls into one area that several others make.
// Each keeps only what it needs to answer; an
// area test puts a stand-in in the context where it wants other answers.
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

class QCheckBox;
class QDialog;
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

// The 2D map as the other areas see it. The view modes own the map window
// and answer; without one (an area's test, before the window made it) every
// ask does nothing and the map is not there.
class TChartMap {
 public:
  virtual ~TChartMap() = default;

  // What a refresh of the map view redoes (see RefreshMapView).
  enum TMapRefresh : unsigned { kMapLayout = 1, kMapContourFlag = 2, kMapNewRaster = 4 };

  virtual bool MapMade() const { return false; }
  virtual bool MapShowsSeabedClasses() const { return false; }
  virtual void RefreshMapView(unsigned /*what*/) {}
  // While a hold is on the refreshes asked are gathered and run once the
  // last hold ends (TMapRefreshHold).
  virtual void HoldMapRefresh() {}
  virtual void ReleaseMapRefresh() {}
  virtual void TrackMapCursor() {}
  virtual void HideMapCursor() {}
  virtual void MapSoundingPushed() {}
  virtual void MapShowBoat(double /*latitude*/, double /*longitude*/) {}
  virtual void MapShowHeadings() {}
  virtual void UpdateMapSecondPalette(int /*which*/) {}  // 1 depth, 2 seabed classes
  virtual void ShowMapContours() {}  // the shown map takes the height source's contours
};

// Gathers the 2D map's refreshes asked while one change is made (a new
// raster: the legend, the textures, the raster itself) into one, run as the
// last hold ends.
class TMapRefreshHold {
 public:
  explicit TMapRefreshHold(TChartMap& map) : map_(map) { map_.HoldMapRefresh(); }
  ~TMapRefreshHold() { map_.ReleaseMapRefresh(); }
  TMapRefreshHold(const TMapRefreshHold&) = delete;
  TMapRefreshHold& operator=(const TMapRefreshHold&) = delete;

 private:
  TChartMap& map_;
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

// The clocks the areas read, one place where a test sets its own: seconds
// on a steady clock (only differences count: frame rates, a movie's
// pictures) and the local date-time (days, as the supervision keeps dates).
struct TChartClock {
  TChartClock();
  std::function<double()> Seconds;
  std::function<double()> LocalNow;
};

// The modal dialogs and the colour dialog of every area, one place where a
// test answers them. Unset, each area runs its dialog modally itself.
struct TDialogRunner {
  // Runs a dialog in place of its modal loop; returns its result
  // (QDialog::Accepted on OK).
  std::function<int(QDialog&)> Run;
  // Answers the colour dialog: true with the colour chosen (Windows value).
  std::function<bool(int32_t& colour)> ChooseColour;

  // A Run for one kind of dialog from a function that works it (a test's):
  // its bool or int answer is the result, none answers 0.
  template <class D, class F>
  static std::function<int(QDialog&)> As(F work) {
    return [work](QDialog& dialog) -> int {
      D& d = static_cast<D&>(dialog);
      if constexpr (std::is_void_v<decltype(work(d))>) {
        work(d);
        return 0;
      } else {
        return int(work(d));
      }
    };
  }
};

// Calls several areas make into the one that owns the work.
struct TSharedCalls {
  TAreaCall<> AskSaveNetTrack;           // tracks: offer to save the net track running
  TAreaCall<> RecolourCheckBoxes;        // settings: the tick boxes' colours after a palette or mode change
  TAreaCall<> UpdateRangeBearingToBoat;  // marks: the range and bearing read-outs after the boat moved
};

}  // namespace hx::chart
