#pragma once
// A chart window that answers the map's calls with nothing: no map images, no
// filter, nautical distances. The windows' test fakes start from it and record
// only the calls their window makes.
#include "mapedit/ChartWindow.h"

namespace hx::testing {

class BlankChart : public IChartWindow {
 public:
  const QImage* DepthMapImage() const override { return nullptr; }
  const QImage* RHMapImage() const override { return nullptr; }
  void RenderMapLayer(int, bool) override {}
  void MapUpdate(int, double, double) override {}
  void ClickMapButton() override {}
  void SetLeftPanelHeight(int) override {}
  int PlotFilter() const override { return -2; }
  bool MetricDistance() const override { return false; }
};

}  // namespace hx::testing
