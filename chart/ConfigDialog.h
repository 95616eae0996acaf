#pragma once
// TdlgHalvorixConfig: the start-up configuration dialog (grid size, screen
// size, database and data folder, terrain quality, the clean-up options and
// the start-up mode), opened by marker files or the start keys.
#include <QDialog>

#include "chart/Startup.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace hx::chart {

class TdlgHalvorixConfig : public QDialog {
 public:
  explicit TdlgHalvorixConfig(QWidget* parent = nullptr);

  // Sets the memo and the pages up for a configuration mode (1, 3 or 6).
  void SetupForMode(int mode);
  // What the user chose (after the dialog closed).
  TConfigChoice Choice() const;

  QTabWidget* pgcMain = nullptr;
  QWidget *tabIntro = nullptr, *tabConfig = nullptr, *tabDB = nullptr, *tabPerm = nullptr, *TabSheet1 = nullptr,
          *tabDual = nullptr;
  QPlainTextEdit* mmoInfo = nullptr;
  QGroupBox *grpGrid = nullptr, *rgpSS = nullptr, *rgpMode = nullptr, *rgpTQD = nullptr, *grpPrecision = nullptr;
  QRadioButton *rbn1024 = nullptr, *rbn512 = nullptr, *rbnNormal = nullptr, *rbnDebug = nullptr;
  QRadioButton *rbnDefault = nullptr, *rbnClassic = nullptr, *rbnInshore = nullptr, *rbnDeepsea = nullptr;
  QButtonGroup *ssGroup = nullptr, *tqdGroup = nullptr;
  QCheckBox *chkBorders = nullptr, *chkWireFrame = nullptr, *chkUseDefault = nullptr, *chkForce = nullptr;
  QLineEdit *edtDBPath = nullptr, *edtDataPath = nullptr;
  QLabel *lblActive = nullptr, *lblRestartdb = nullptr, *lblDefaultPath = nullptr;
  QPushButton *btnRestartVardeLog = nullptr, *btnDefaultPath = nullptr, *btnBrowseDB = nullptr;
  QPushButton *btnDeleteLastPos = nullptr, *btnDelParams = nullptr, *btnClearSH = nullptr;
  QPushButton *btnOk = nullptr, *btnCancel = nullptr;

  // Handlers.
  void mmoInfoClick();
  void chkUseDefaultClick();
  void edtDBPathChange();
  void btnRestartVardeLogClick();
  void btnDefaultPathClick();
  void btnDeleteLastPosClick();
  void btnDelParamsClick();
  void btnClearSHClick();
  void TabSheet1Show();
  void chkForceClick();
  void btnCancelClick();

  int ClickCount() const { return clickCount_; }
  bool StopStartup() const { return stop_; }
  bool ClearSharedMemory() const { return clearSH_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int clickCount_ = 0;
  bool clearSH_ = false;
  bool stop_ = false;
};

}  // namespace hx::chart
