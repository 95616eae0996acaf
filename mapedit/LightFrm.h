#pragma once
// "Light Direction": turns the scene's light around the compass, fixed to the
// terrain or turning with the boat; the light follows every change at once,
// "Exit" puts mode and angle back, "OK" keeps them. "Sealevel Plane": the
// sea-level plane's display box and transparency, read by the chart window.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace hx {

class IChartWindow;
class TScale;

class TfrmLight : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmLight(IChartWindow& chart, QWidget* owner = nullptr);

  QRadioButton* radTerrain = nullptr;
  QRadioButton* radBoat = nullptr;
  QLabel* Shape1 = nullptr;  // the compass circle
  QLabel* lblN = nullptr;
  QLabel* lblE = nullptr;
  QLabel* lblS = nullptr;
  QLabel* lblW = nullptr;
  QLabel* Image1 = nullptr;  // the boat, seen from above
  QLabel* Image2 = nullptr;  // its port side light
  QLabel* Image3 = nullptr;  // its starboard side light
  QLabel* imgSun = nullptr;
  QSlider* GaugeBar1 = nullptr;
  QLabel* lblAngle = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnDefault = nullptr;
  QPushButton* btnCancel = nullptr;
  TScale* Scale1 = nullptr;

  // The angle shown (0 north, 90 east): moves the slider, the light and the sun.
  void SetAngle(double angle);
  // Puts the sun 110 pixels from the compass centre towards the angle.
  void PlaceSun(double angle);

  void radTerrainClick();
  void radBoatClick();
  void GaugeBar1Change();
  void btnDefaultClick();
  void btnCancelClick();

  double OpeningAngle() const { return openingAngle_; }
  bool OpeningMode() const { return openingMode_; }

  // Closing by the window's close box or Escape is "Exit".
  void reject() override;

 private:
  void FormCreate();
  void ShowCompass(bool terrain);
  IChartWindow& chart_;
  double openingAngle_ = 0;
  bool openingMode_ = false;
  bool initialising_ = false;
  bool closing_ = false;
};

class TdlgSealevel : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgSealevel(QWidget* owner = nullptr);
  QCheckBox* chkDisplaySealevel = nullptr;
  QSlider* tbTransp = nullptr;  // 0 transparent .. 10 opaque
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
};

}  // namespace hx
