#pragma once
// The plotter page: the default heights of the plotter's lines and marks
// above the seabed and the mark size. A slider takes effect at once in the 3D
// view; OK stores, Exit puts the heights back.
#include <QDialog>
#include <cstdint>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QSlider;

namespace hx {

class IChartWindow;

class TQuillmarproFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TQuillmarproFrm(IChartWindow& chart, QWidget* parent = nullptr);

  QSlider* tbLineHeight = nullptr;
  QSlider* tbMarkHeight = nullptr;
  QLabel* lblLineHeight = nullptr;
  QLabel* lblMarkHeight = nullptr;
  QLabel* lblunit1 = nullptr;
  QLabel* lblunit2 = nullptr;
  QFrame* shpLine = nullptr;
  QFrame* shpLineMarker = nullptr;
  QLabel* Image1 = nullptr;
  QFrame* shpMark = nullptr;
  QFrame* shpMarkMarker = nullptr;
  QLabel* Image2 = nullptr;
  QComboBox* cbxPMSize = nullptr;
  QPushButton* btnPlotterOk = nullptr;
  QPushButton* btnPlotterCancel = nullptr;

  // Slider position <-> metres: the top (10) is the highest.
  static int32_t PositionToMetres(int position) { return 510 - position; }
  static int MetresToPosition(int32_t metres) { return 510 - metres; }

  void FormShow();
  void tbLineHeightChange();
  void tbMarkHeightChange();
  void btnPlotterOkClick();
  void btnPlotterCancelClick();
  void SavePlotterSettings();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void SliderChange(QSlider* slider, QLabel* label, QFrame* shape, QFrame* marker, QLabel* image, int32_t& height);

  IChartWindow& chart_;
  int32_t openLineHeight_ = 0;
  int32_t openMarkHeight_ = 0;
  bool showing_ = false;
};

}  // namespace hx
