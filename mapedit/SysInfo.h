#pragma once
// The system information window: whether the logging service, the database
// server and the logger run, the graphics facts, the database file and its
// cell tables, and the status the logger and the logging service publish in
// the ship record. Starts and stops the logging service, asks it to reset its
// counters, and behind the support code of the day offers display options and
// the two functions that delete all depth or roughness/hardness data.
// Modeless; it frees itself when closed.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/DateTime.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;

namespace hx {

class IChartWindow;
struct TDataRec;

// The memo texts, kept apart from the window so that their exact lines can be
// checked: each returns its lines (the memo joins them with CR LF).
std::vector<std::string> DatabaseMemoLines(const std::string& dbPath, const std::string& dataPath, int deepsea,
                                           int inshore, int rough, const std::string& lastError);
std::vector<std::string> StatusMemoLines(const TDataRec* rec);  // null: the block could not be read
std::string PrecisionText(int32_t level);

class TdlgSysInfo : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgSysInfo(IChartWindow& chart, QWidget* parent = nullptr);
  ~TdlgSysInfo() override;

  // Where time comes from (tests move it on).
  std::function<TDateTime()> Clock;
  // The colour dialog for the contour colour; nothing when cancelled.
  std::function<std::optional<int32_t>(int32_t initial)> ChooseColour;
  // Polls of the service start and stop.
  int ServicePolls = 10;
  int ServicePollMs = 1000;

  QLabel* lblLastUpdate = nullptr;
  QPushButton* btnRefresh = nullptr;
  QPushButton* btnExit = nullptr;
  QPushButton* btnTechSupport = nullptr;
  QTimer* Timer1 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  // System
  QLabel* lblWarning = nullptr;
  QLabel* lblWakrel = nullptr;
  QLabel* lblVardeLog = nullptr;
  QLabel* lblFireBird = nullptr;
  QLabel* lblPlotter = nullptr;
  QLabel* lblSMVersion = nullptr;
  QPushButton* btnFileVersions = nullptr;
  QLabel* lblCameraMode = nullptr;
  QLabel* lblTextures = nullptr;
  QLabel* lblCard = nullptr;
  QLabel* lblGridSize = nullptr;
  // Database
  QLabel* lblServiceRunning = nullptr;
  QPlainTextEdit* mmoLastErr = nullptr;
  QPushButton* btnStopService = nullptr;
  QPushButton* btnStartService = nullptr;
  // Shared Memory
  QCheckBox* chkAutoUpdate = nullptr;
  QPlainTextEdit* mmoVardeLog = nullptr;
  QPushButton* btnResetcount = nullptr;
  // Tech Support
  QWidget* tabTech = nullptr;
  QTabWidget* pgcTech = nullptr;
  QWidget* TabSheet1 = nullptr;  // Advanced Options
  QComboBox* cbxGS = nullptr;
  QLineEdit* edtContourSize = nullptr;
  QLabel* lblColour = nullptr;
  QPushButton* btnChangeCol = nullptr;
  QPushButton* btnDelRough = nullptr;
  QPushButton* btnDeleteDepth = nullptr;
  QPushButton* btnShowTables = nullptr;

  bool TechPageVisible() const;
  // The colour a label is drawn in (Windows colour value).
  static int32_t TextColour(const QLabel* label);

  void FormShow();
  void btnRefreshClick();
  void btnExitClick();
  void chkAutoUpdateClick();
  void Timer1Timer();
  void btnFileVersionsClick();
  void btnShowTablesClick();
  void btnResetcountClick();
  void btnStopServiceClick();
  void btnStartServiceClick();
  void btnTechSupportClick();
  void tabTechShow();
  void cbxGSClick();
  void TabSheet1Show();
  void btnChangeColClick();
  void edtContourSizeChange();
  void btnDelRoughClick();
  void btnDeleteDepthClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void SetState(QLabel* label, bool running);
  void CheckLogger();
  void SetLabelColour(QLabel* label, int32_t colour);

  IChartWindow& chart_;
  TDateTime lastProcessCheck_ = 0;
  int techIndex_ = -1;
};

}  // namespace hx
