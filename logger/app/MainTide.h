#pragma once
// KVXWakrel3D's main window, the control panel TfrmTideMain: created hidden,
// shown on request (tray menu, message 1135), it owns the logger core, the
// ship-data link, the ports, the "Incoming Data" window, the recorder and
// the timers. Other programs reach it through its message window (class
// "TfrmTideMain", caption "KVXWakrel Control Panel").
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/Prompt.h"
#include "foundation/ShipData.h"
#include "logger/LoggerSettings.h"
#include "logger/LoggerView.h"
#include "logger/PanelPassword.h"
#include "logger/Watchdog.h"
#include "logger/WakrelCore.h"
#include "platform/Messages.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateTime;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;

namespace hx {

class CommPorts;
class TIASciEdit;
class DataInfoLoggerView;
class MessageWindow;
class SimPanel;
class TdlgDataInfo;
struct SimulateRequest;
struct TideCycleState;

// Message numbers of the control panel.
constexpr uint32_t kMsgTrayCallback = 1118;
constexpr uint32_t kMsgShowPanel = kMsgLoggerShowPanel;
constexpr uint32_t kMsgAutoDetect = kMsgLoggerAutoDetect;
constexpr const char* kPanelClass = kLoggerPanelClass;
constexpr const char* kPanelCaption = kLoggerPanelCaption;

struct MainOptions {
  const LoggerClock* clock = nullptr;  // the system clock when null
  IPrompts* dialogs = nullptr;         // the installed prompts when null
  int edition = -1;                    // AppClass.Edition when negative
  bool tray = true;                    // a tray icon where the desktop has a tray
  bool messages = true;                // open the message window
};

class TfrmTideMain : public QWidget {
 public:
  explicit TfrmTideMain(MainOptions options = {});
  ~TfrmTideMain() override;

  // --- window messages (the message window's handler)
  int64_t WndProc(uint32_t msg, int64_t wParam, int64_t lParam);

  // --- tray menu
  void Setup1Click();
  void mnuideAdjustmentClick();
  void mnuDisplayincomingdataClick();
  void mnuHelpClick();
  void mnuCloseClick();
  // The silent shutdown of WM_CLOSE (1, 1) and of a termination signal.
  void SilentShutdown();

  void ReadSharedSettings();
  void FirstRunCheck();
  bool CheckPanelAccess();

  // --- System and Comms sub-pages
  void btnAutoDetectClick();
  void btnFlagHelpClick();
  void btnVKBClick();
  void btnClearMemClick();
  void btnRestoreClick();
  void btnPWClick();
  void btnDeletePWClick();
  void chkEnableLoggingClick();
  void tabCommsShow();
  void chkSimLogClick();
  void actHelpExecute();
  void actHelp2Execute();
  void btnHelpRHClick();

  // --- serial and UDP
  void ProbePorts();
  void RecheckPorts();
  void chkProcessCommsClick();
  void rgpBaudClick();
  void clbReadClickCheck(int entry);
  void clbWriteClickCheck(int entry);
  void chkListenBCClick();
  void rgpDisplayClick();
  void btnPauseClick();
  bool SendString(const std::string& line, int selector);

  // --- timers
  void tmrUpdateTimer();
  void tmrCtdTimer();
  void tmrTideTimer();

  // --- tide adjustment (TideCycle.cpp)
  // Computes the tide; true when a height was found. Lookups (true, true)
  // use the lookup position, range and time and never change the vessel's
  // published tide.
  bool ComputeTide(bool useGivenTime, bool lookup);
  void LoadTideSettings();
  void SetLookupTime(bool isUtc, TDateTime t);
  void SetTideActiveCheck(bool on);
  void StartTide1Click();
  void StopTide1Click();
  void chkTideActiveClick();
  void btnRefreshTideClick();
  void spnTimeOffsetChange();
  void rgpTideEngineClick(bool byClick);
  void rbnStation1Click();
  void rbnStation2Click();
  void btnSetClick();
  void edtStationRChange();
  void btnUpdateSRClick();
  void btndatafiledirClick();
  void cbxComputeChange();
  void edtDatumChange();
  TideCycleState& Tide() { return *tide_; }

  // --- station lookup and tide graph ("Lookup" and "Graph" pages)
  void tabLookupShow();
  void tabGraphShow();
  void ShowLookupPage();
  void ideGraph1Click();

  // --- tide correction log
  void SetTideCorrectionLogging(bool on);
  // Chooses the log path (the newest earlier log unless newFile).
  void OpenTideCorrectionLog(bool newFile);
  void WriteTideCorrectionLine();
  void chkTideCorrectionLoggingClick();
  void miStartTideCorrectionLoggingClick();
  void miStopTideCorrectionLoggingClick();
  bool TideCorrectionLogging() const;

  // --- settings
  void LoadSettings();
  void SaveSettings();
  // Shows the settings model in the controls (after a load, a preset or
  // auto-detection).
  void RefreshControls();

  // --- parts, for the program and the tests
  WakrelCore& Core() { return *core_; }
  LoggerSettings& Settings() { return settings_; }
  TShipData& Ship() { return ship_; }
  TdlgDataInfo& DataWindow() { return *dataWindow_; }
  CommPorts& Ports() { return *ports_; }
  DataWatchdog& Watchdog() { return *watchdog_; }
  IPrompts& Dialogs() { return *dialogs_; }
  SimPanel& Sim() { return *sim_; }
  // The program's --simulate switch: presses the matching Start.
  void Simulate(const SimulateRequest& request);
  QTabWidget* Pages() const { return pgcMain_; }
  QTabWidget* NmeaPages() const { return pgcNmea_; }
  QMenu* TrayMenu() const { return PopupMenu1_; }
  QTimer* UpdateTimer() const { return tmrUpdate_; }
  bool TrayShown() const;
  int Edition() const { return edition_; }
  // The text of a label or status bar panel by its control name.
  std::string LabelText(const std::string& name) const;
  // Flags of this Part.
  bool playbackStop = false;
  bool silent = false;
  // Set when the shutdown has told the application to end.
  bool Terminated() const { return terminated_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class SimPanel;
  friend class TfrmLookup;
  friend class TfrmTideGraph;
  class PanelView;
  class PanelWatchdog;

  void FormCreate();
  void FormDestroy();
  void BuildPages();
  void BuildTray();
  QWidget* BuildSystemPage();
  QWidget* BuildCommsPage();
  QWidget* BuildBoatPage();
  QWidget* BuildBoat2Page();
  QWidget* BuildNetPage();
  QWidget* BuildFilteringPage();
  QWidget* BuildNetFilteringPage();
  QWidget* BuildTerminalPage();
  QWidget* BuildSupportPage();
  QWidget* BuildAboutPage();
  QWidget* BuildTidePage();
  QWidget* BuildCurrentTidePage();
  QWidget* BuildTideSetupPage();
  void StartTideAtLaunch();
  bool CheckFixTime();
  bool CheckPosition(bool lookup, double latitude, double longitude);
  int32_t ReadStationSettings(bool lookup, std::string& station);
  bool ComputeTotalTide(bool lookup, double latitude, double longitude, int32_t range);
  bool ComputeProudman(bool lookup, double latitude, double longitude);
  void ShowTideStatus(bool active);
  void ShowLastTide(const std::string& panelText, const std::string& dataWindowText);
  void SetTideLabel(const char* name, const std::string& text);
  void AddResult(const std::string& line);
  void CloseOldPrograms();
  void CloseOldTideWindow();
  void ShowPanel(bool tidePage);
  void StartAutoDetect();
  void AutoDetectChanged(bool running);
  void DepthSourceChanged(bool primary);
  void ShowDBLogging(bool active);
  void SetSupportVisible(bool visible);
  void ShowMessage(const std::string& text);
  void Tell(PromptIcon icon, const std::string& text);
  bool Ask(PromptIcon icon, const std::string& text);
  bool EnterPassword(const std::string& title, const std::string& prompt, std::string& value);
  void ReportRecorderError(const std::string& text);
  void OnSerialLine(int entry, const std::string& line);
  void OnUdpLine(const std::string& line);
  void TerminalWrite(const QByteArray& bytes);

  // Binding of controls to the settings model.
  void Changed(const std::string& control);
  QCheckBox* BindCheck(const char* name, const char* caption, bool LoggerSettings::*m,
                       std::function<void()> after = {});
  QComboBox* BindCombo(const char* name, const std::vector<std::string>& list, int LoggerSettings::*m,
                       std::function<void()> after = {});
  TIASciEdit* BindInt(const char* name, int lo, int hi, int LoggerSettings::*m, std::function<void()> after = {});
  TIASciEdit* BindFloat(const char* name, int decimals, double LoggerSettings::*m, std::function<void()> after = {});
  QLineEdit* BindText(const char* name, std::string LoggerSettings::*m, std::function<void()> after = {});
  QLabel* ValueLabel(const char* name, const char* text);

  MainOptions options_;
  int edition_ = 0;
  // Declared first: the ship-data link is released last.
  TShipData ship_;
  LoggerSettings settings_;
  IPrompts* dialogs_ = nullptr;
  std::unique_ptr<TdlgDataInfo> dataWindow_;
  std::unique_ptr<PanelView> panelView_;
  std::unique_ptr<DataInfoLoggerView> dataView_;
  std::unique_ptr<WakrelCore> core_;
  std::unique_ptr<PanelWatchdog> watchdogPanel_;
  std::unique_ptr<DataWatchdog> watchdog_;
  std::unique_ptr<CommPorts> ports_;
  std::unique_ptr<MessageWindow> messages_;
  std::unique_ptr<SimPanel> sim_;
  PanelPassword password_;
  std::unique_ptr<TideCycleState> tide_;

  std::vector<std::function<void()>> refreshers_;
  std::map<std::string, QLabel*> labels_;
  std::map<LoggerText, QLabel*> viewLabels_;  // the panel's share of the view
  bool refreshing_ = false;
  bool tideLogUpdating_ = false;
  bool loadingPanel_ = false;
  bool terminated_ = false;
  bool destroyed_ = false;
  bool terminalActive_ = true;
  int terminalObject_ = -1;
  int countDown_ = 0;

  QTabWidget* pgcMain_ = nullptr;
  QTabWidget* pgcNmea_ = nullptr;
  QWidget* tabSupport_ = nullptr;
  QWidget* tabComms_ = nullptr;
  QWidget* tabNetNmea_ = nullptr;
  QWidget* tabNetFiltering_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QCheckBox* chkEnableLogging_ = nullptr;
  QPushButton* btnAutoDetect_ = nullptr;
  QPushButton* btnDeletePW_ = nullptr;
  QRadioButton* radPrimaryDepth_ = nullptr;
  QRadioButton* radSecondaryDepth_ = nullptr;
  QListWidget* clbRead_ = nullptr;
  QListWidget* clbWrite_ = nullptr;
  QPlainTextEdit* terminal_ = nullptr;
  QPushButton* btnPause_ = nullptr;
  QPushButton* btnUDP_ = nullptr;
  QPushButton* btnSIMData_ = nullptr;
  QDateTimeEdit* dtpStopDate_ = nullptr;
  QButtonGroup* netType_ = nullptr;

  QSystemTrayIcon* tray_ = nullptr;
  QMenu* PopupMenu1_ = nullptr;
  QAction* mnuClose_ = nullptr;
  QAction* mnuGraph_ = nullptr;
  QAction* mnuStartTide_ = nullptr;
  QAction* mnuStopTide_ = nullptr;
  QAction* mnuRecordLog_ = nullptr;
  QAction* mnuStopLog_ = nullptr;

  QTimer* tmrTide_ = nullptr;
  QTimer* tmrUpdate_ = nullptr;
  QTimer* tmrCtd_ = nullptr;
};

// TDateTime <-> QDateTime (local time).
QDateTime ToQDateTime(TDateTime t);
TDateTime FromQDateTime(const QDateTime& d);

}  // namespace hx
