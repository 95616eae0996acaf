#pragma once
// A vertical section of the seabed: along the boat's heading through the
// trawl net (vessel mode) or along a user line (line mode), drawn off-screen
// and copied to the widget. UI thread only.
#include <QImage>
#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hx {
class TKVTBitmapHDS;
}
namespace hx::sg {
class SceneObject;
}

namespace hx::scene {

// Class number -> colour, and (roughness, hardness) -> colour (Windows
// colour values). Distinct types, so the two cannot be swapped.
using TClassColourEvent = std::function<int32_t(int32_t classNumber)>;
using TPairColourEvent = std::function<int32_t(int32_t roughness, int32_t hardness)>;

class TXsection : public QWidget {
 public:
  explicit TXsection(QWidget* parent = nullptr);
  ~TXsection() override;

  void SetPositions(QPointF netCell, QPointF boatCell, float heading, float netHeight);
  void SetSelectedLine(sg::SceneObject* pipe);
  void SetLineMode(bool on);
  void SetExpanded(bool on);
  void SetVerticalRange(int position) { rangePosition_ = position; }
  void SetVerticalRangeMax(int maximum) { rangeMax_ = maximum; }
  void SetShowNet(bool on) { netInUse_ = on; }
  void SetCellSize(int metres) { cellSize_ = metres; }
  void SetDayMode(bool on) { dayMode_ = on; }
  void SetHeightScale(int factor);
  void SetRHColourEvents(TClassColourEvent classColour, TPairColourEvent pairColour);

  void Rebuild();
  static int NiceStep(int a, int b);

  // Set directly by the chart window.
  TKVTBitmapHDS* HeightSource = nullptr;
  bool AutoRange = true;
  std::string DepthUnit = "m";

  // What the last rebuild produced (tests and the chart window read them).
  int SampleCount() const { return count_; }
  float SectionLength() const { return sectionLength_; }
  int Lowest() const { return lowest_; }
  int Highest() const { return highest_; }
  int VerticalRange() const { return range_; }
  int BoatColumn() const { return boatColumn_; }
  int NetColumn() const { return netColumn_; }
  int NetRow() const { return netRow_; }
  const std::vector<QPoint>& Profile() const { return profile_; }
  const std::vector<int>& SegmentPixels() const { return segments_; }
  const std::vector<double>& SlopeLengths() const { return slopes_; }
  int VertexCount() const { return vertexCount_; }
  const QImage& Bitmap() const { return bitmap_; }
  int Rebuilds() const { return rebuilds_; }
  // Draws the off-screen bitmap as Paint does.
  void PaintBitmap();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  bool Ready() const;
  bool VesselSamples(std::vector<QPoint>& samples);
  bool LineSamples(std::vector<QPoint>& samples);
  void DrawOverlay(class QPainter& p);
  void DrawSegmentLabels(class QPainter& p, int index, int x);
  double SegmentMetres(int pixels) const;

  QImage boat_, net_, bitmap_;
  QPoint netPoint_, boatPoint_;
  int netColumn_ = 0, boatColumn_ = 0, netRow_ = 0, boatRow_ = 0;
  int mouseX_ = -1, mouseY_ = -1;
  float netHeight_ = 0, heading_ = 0;
  std::vector<QPoint> profile_;
  std::vector<int> classes_;
  std::vector<QPoint> pairs_;
  std::vector<QPoint> vertices_;
  std::vector<int> segments_;
  std::vector<double> slopes_;
  int step_ = 40, xStep_ = 40, count_ = 0;
  float sectionLength_ = 0;
  int lowest_ = 0, highest_ = 0, range_ = 1;
  int vertexCount_ = 0, rangePosition_ = 0, rangeMax_ = 10;
  bool netInUse_ = false;
  int cellSize_ = 40, factor_ = 1;
  float k_ = 53.333332f;
  bool dayMode_ = true;
  sg::SceneObject* line_ = nullptr;
  bool lineMode_ = false, expanded_ = false;
  TClassColourEvent classColour_;
  TPairColourEvent pairColour_;
  bool vesselDrawn_ = true;
  int rebuilds_ = 0;
};

}  // namespace hx::scene
