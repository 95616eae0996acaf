#pragma once
// The control panel's simulations: the "Simulation" and "Preset SIMs" pages
// and the simulator groups of the "Support" page, over the playback object
// and the controlled simulator of the core. Owned by TfrmTideMain.
#include <memory>
#include <string>

#include "logger/SimPlayback.h"
#include "logger/VirtualSim.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QWidget;

namespace hx {

class TfrmTideMain;

class SimPanel {
 public:
  explicit SimPanel(TfrmTideMain& form);
  ~SimPanel();
  SimPanel(const SimPanel&) = delete;
  SimPanel& operator=(const SimPanel&) = delete;

  QWidget* BuildPresetPage();
  QWidget* BuildSimulationPage();
  // "When transmitting SIM", "Create Virtual SIM" and "Controlled SIM ...".
  QWidget* BuildSupportGroups();
  // The stored choices into the page's controls.
  void Refresh();

  // --- page "Simulation"
  void btnOpenSimClick();
  void btnStartSimClick();
  void btnPauseSIMClick();
  void btnStopSIMClick();
  // --- page "Preset SIMs"
  void btnSIMClick(int n);  // btnSIM1Click .. btnSIM3Click
  void btnStopClick();
  // --- page "Support"
  void btnInsertSIMClick();
  void btnInsertLineSIMClick();
  void btnAddClick();
  void btnSIMStartClick();
  void btnSImPauseClick();
  void btnSIMStopClick();
  void tmrSIMTimer();

  // The shutdown: a running playback ends, the simulator stops.
  void Shutdown();
  // The program's --simulate switch.
  void Simulate(const SimulateRequest& request);

  SimPlayback& Playback() { return *playback_; }
  VirtualSim& Virtual() { return *virtual_; }
  QTimer* SimTimer() const { return tmrSIM_; }
  // The folder of the program, where the preset recordings are.
  static std::string ProgramFolder();

 private:
  class Host;
  void SyncOptions();
  void StateChanged();
  void Progress(bool preset, int pass, int line, int total);
  bool ReadStart(double& latitude, double& longitude);

  TfrmTideMain& form_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<SimPlayback> playback_;
  std::unique_ptr<VirtualSim> virtual_;
  int lastProgress_[2][3] = {{-1, -1, -1}, {-1, -1, -1}};

  // Simulation
  QLineEdit* edtSimFile_ = nullptr;
  QPushButton* btnStartSIM_ = nullptr;
  QPushButton* btnPauseSIM_ = nullptr;
  QPushButton* btnStopSIM_ = nullptr;
  QLabel* lblSimStatus_ = nullptr;
  QProgressBar* prgSim_ = nullptr;
  QLineEdit* edtSimDelay_ = nullptr;
  QRadioButton* rbnFromStart_ = nullptr;
  QRadioButton* rbnFromLine_ = nullptr;
  QRadioButton* rbnContinue_ = nullptr;
  QLineEdit* edtSimLine_ = nullptr;
  QComboBox* cbxPlayTimes_ = nullptr;
  QButtonGroup* rgpSIMControl_ = nullptr;
  QComboBox* cbxOutputGP_ = nullptr;
  // Preset SIMs
  QPushButton* btnSIM_[3] = {nullptr, nullptr, nullptr};
  QPushButton* btnStop_ = nullptr;
  QLabel* lblSIMStatus2_ = nullptr;
  QProgressBar* prgSIM2_ = nullptr;
  QCheckBox* chkBCSIM_ = nullptr;
  QLineEdit* edtDelaySIM2_ = nullptr;
  // Support
  QLineEdit* edtL1_ = nullptr;
  QLineEdit* edtL2_ = nullptr;
  QComboBox* cbxVSIM_ = nullptr;
  QCheckBox* chkVSIM_ = nullptr;
  QPushButton* btnSIMStart_ = nullptr;
  QPushButton* btnSIMStop_ = nullptr;
  QPushButton* btnSIMPause_ = nullptr;
  QLineEdit* edtMilSec_ = nullptr;
  QLineEdit* Edit1_ = nullptr;
  QLineEdit* Edit2_ = nullptr;
  QLineEdit* depth_[4] = {};
  QLineEdit* rough_[4] = {};
  QLineEdit* hard_[4] = {};
  QLabel* lblQuad_ = nullptr;
  QTimer* tmrSIM_ = nullptr;
};

}  // namespace hx
