#pragma once
// A chart window fake that records what the camera, light and trawl windows
// ask of it; its light follows the chart's rule (angle + 180, from 361 on
// less 360) in HalvorixRecord, as the real window does.
#include <string>
#include <utility>
#include <vector>

#include "foundation/Records.h"
#include "mapedit/tests/BlankChart.h"

namespace hx::testing {

class RecordingChart : public BlankChart {
 public:

  void RestoreCameraPreset(int camera, int slot) override { restored.emplace_back(camera, slot); }
  int ViewerWidth() const override { return viewerWidth; }
  int ViewerHeight() const override { return viewerHeight; }
  void PlacePinP(int size, int cx, int cy) override {
    pinpSize = size;
    pinpCentre = {cx, cy};
  }
  void ShowPinP(bool on) override { pinpShown = on; }
  void SetPinPViewerCamera(int inset) override { viewerCameras.push_back(inset); }
  void Redraw3D() override {
    ++redraws;
    countersAtRedraw.push_back(HalvorixRecord.PinPCounter);
  }
  void SetLightDirection(int angle) override {
    int l = angle + 180;
    if (l >= 361) l -= 360;
    HalvorixRecord.LightAngle = l;
    lightAngles.push_back(angle);
  }
  void TrawlInfoClosed() override { ++trawlClosed; }
  void FocusChartWindow() override { ++focusBack; }

  std::vector<std::pair<int, int>> restored;
  int viewerWidth = 1000, viewerHeight = 700;
  int pinpSize = 0;
  std::pair<int, int> pinpCentre{-1, -1};
  bool pinpShown = false;
  std::vector<int> viewerCameras;
  int redraws = 0;
  std::vector<int> countersAtRedraw;
  std::vector<int> lightAngles;
  int trawlClosed = 0, focusBack = 0;
};

}  // namespace hx::testing
