#pragma once
// A chart window fake that records the palette calls of the depth palette
// creator and the roughness/hardness editor.
#include <QImage>

#include <string>
#include <vector>

#include "mapedit/tests/BlankChart.h"

namespace hx::testing {

class PaletteChart : public BlankChart {
 public:

  void SelectDepthPalette(const std::string& name, bool isNew) override {
    calls.push_back("SelectDepthPalette " + name + (isNew ? " new" : " old"));
  }
  void RefreshRHTexture() override { calls.push_back("RefreshRHTexture"); }
  void LoadRHPaletteList() override { calls.push_back("LoadRHPaletteList"); }
  void RefreshRHLegend() override { calls.push_back("RefreshRHLegend"); }

  std::vector<std::string> calls;
};

}  // namespace hx::testing
