#pragma once
// A chart window fake that records the palette calls of the depth palette
// creator and the roughness/hardness editor.
#include <QImage>

#include <string>
#include <vector>

#include "mapedit/ChartWindow.h"

namespace hx::testing {

class PaletteChart : public IChartWindow {
 public:
  const QImage* DepthMapImage() const override { return nullptr; }
  const QImage* RHMapImage() const override { return nullptr; }
  void RenderMapLayer(int, bool) override {}
  void MapUpdate(int, double, double) override {}
  void ClickMapButton() override {}
  void SetLeftPanelHeight(int) override {}
  int PlotFilter() const override { return -2; }
  bool MetricDistance() const override { return false; }

  void SelectDepthPalette(const std::string& name, bool isNew) override {
    calls.push_back("SelectDepthPalette " + name + (isNew ? " new" : " old"));
  }
  void RefreshRHTexture() override { calls.push_back("RefreshRHTexture"); }
  void LoadRHPaletteList() override { calls.push_back("LoadRHPaletteList"); }
  void RefreshRHLegend() override { calls.push_back("RefreshRHLegend"); }

  std::vector<std::string> calls;
};

}  // namespace hx::testing
