#pragma once
// "Camera Selection": the camera of the main 3D view, the camera of the
// picture-in-picture inset and its settings, and the reset of every camera to
// its designed place. "Picture in Picture Setup": the inset's corner and size.
#include <QDialog>
#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace hx {

class IChartWindow;

class TfrmPinP : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPinP(QWidget* owner = nullptr);

  QGroupBox* rgpPinPPosition = nullptr;  // "Left Top", "Bottom Right"
  QGroupBox* rgpPiniPSize = nullptr;     // "256 pixels", "512 pixels"
  std::array<QRadioButton*, 2> Position{};
  std::array<QRadioButton*, 2> Size{};
  QPushButton* Button1 = nullptr;  // "Ok"
  QPushButton* Button2 = nullptr;  // "Cancel"

  // The checked item of each group (0 or 1).
  int PositionIndex() const;
  void SetPositionIndex(int index);
  int SizeIndex() const;
  void SetSizeIndex(int index);

  void Button1Click();
  void Button2Click();
};

class TCameraFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TCameraFrm(IChartWindow& chart, QWidget* owner = nullptr);

  // Set by a camera button or "Reset Current Cam".
  bool CameraChosen = false;

  QLabel* NetImage = nullptr;
  QLabel* NoNetImage = nullptr;
  // SpeedButton1..7 (index 0..6), tag = camera number 1..7.
  std::array<QToolButton*, 7> SpeedButton{};
  // sbn1..7 (index 0..6), tag = inset camera number 1..7.
  std::array<QToolButton*, 7> sbn{};
  QPushButton* ResetBtn = nullptr;
  QPushButton* btnPinP = nullptr;
  QPushButton* btnExit = nullptr;
  QCheckBox* chkPinP = nullptr;

  // What the chart window does before showing the dialog: presses the button
  // of the camera in use, shows the picture with or without the net, and
  // offers the net cameras only with a net in use.
  void PrepareFor(int currentCamera, bool netInUse);

  // Runs the picture-in-picture setup; ExecModal unless a test answers it.
  std::function<int(TfrmPinP&)> RunPinPSetup;

  void ButtonClick(int camera);
  void ResetBtnClick();
  void btnExitClick();
  void btnPinPClick();
  void chkPinPClick();
  void sbn1Click(int insetCamera);
  void ApplyPinPSettings();

  // The camera number of the pressed camera button; 0 when none is.
  int PressedCamera() const;

 private:
  void FormCreate();
  void RefreshInset();
  IChartWindow& chart_;
  QButtonGroup* cameras_ = nullptr;
  QButtonGroup* insets_ = nullptr;
};

}  // namespace hx
