#pragma once
// Pictures of the chart window for a run without a screen: once the terrain
// shows seabed around the boat, the whole window is written to a PNG file,
// and again at an interval so the file follows the survey.
#include <QObject>
#include <QTimer>
#include <string>

#include "chart/WindowGrab.h"

namespace hx::chart {

class TView3Dfrm;

// Whether the chart shows seabed: a ready height source whose raster holds
// depths below the water with some relief, and a boat placed from a fix.
bool ChartShowsSeabed(const TView3Dfrm& window);

// The window with its 3D view as the user sees it.
QImage GrabChartWindow(TView3Dfrm& window);

class TChartScreenshot : public QObject {
 public:
  TChartScreenshot(TView3Dfrm& window, std::string path, int intervalMs);
  int Written() const { return written_; }

 private:
  void Tick();
  TView3Dfrm& window_;
  std::string path_;
  int intervalMs_;
  QTimer timer_;
  int written_ = 0;
};

}  // namespace hx::chart
