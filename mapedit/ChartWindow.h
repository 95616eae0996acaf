#pragma once
// What the map-view and data-editing windows ask of the chart window. The
// chart window implements it; tests use a fake. Add a call here when a window
// needs one; there is no second interface.
class QImage;

namespace hx {

class IChartWindow {
 public:
  virtual ~IChartWindow() = default;

  // The two map images the chart renders from the height source (24-bit,
  // grid size square; null before the first render).
  virtual const QImage* DepthMapImage() const = 0;
  virtual const QImage* RHMapImage() const = 0;
  // Renders a map layer: 0 clears the depth image and marks land, 1 colours
  // the sea, 7 the roughness/hardness image; 3 and 4 only wait for the source.
  virtual void RenderMapLayer(int layer, bool flag) = 0;
  // The boat was placed on the map (latitude first), or the map closed (all 0).
  virtual void MapUpdate(int heading, double latitude, double longitude) = 0;
  // Clicks the chart's map button (shows or hides the map).
  virtual void ClickMapButton() = 0;
  // Height of the chart's left panel holding the docked map.
  virtual void SetLeftPanelHeight(int height) = 0;
  // Plot filter of the marks: -2 all plots, -1 none, 1.. one plot.
  virtual int PlotFilter() const = 0;
  // Ruler legs in metres/kilometres rather than metres/nautical miles.
  virtual bool MetricDistance() const = 0;
};

}  // namespace hx
