/*
 * Runs the logger's control panel, tray menu and background work for as long as the program lives.
 * Lines from the serial ports and from UDP go through callbacks into the core, which decodes them
 * and reports back through the views to the labels. Three timers drive the rest: one for the
 * watchdog, one for the tide and one for the auto-detect countdown. The page handlers work on one
 * settings object that the core and the ports are also given. FormCreate builds the parts in order
 * of dependence and FormDestroy takes them down again, so a new part needs a place in both.
 */
#include "logger/app/MainTide.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <thread>

#include "controls/Prompt.h"
#include "foundation/FileVersion.h"
#include "foundation/KVXFunctions.h"
#include "foundation/KVXSystem.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "logger/app/CommPorts.h"
#include "logger/app/SimPanel.h"
#include "logger/app/TideCycle.h"
#include "logger/ui/dDataInfo.h"
#include "logger/ui/dStatus.h"
#include "platform/CaseFs.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "platform/Prefix.h"
#include "platform/Processes.h"

namespace hx {

using LT = LoggerText;

// The value counts days from 30 December 1899, with the time of day as the fraction. One day is
// 86400000 ms, so 1.5 becomes 31 December 1899, 12:00. Rounding to the nearest millisecond keeps a
// fraction that is a hair too small from falling to the millisecond before.
QDateTime ToQDateTime(TDateTime t) {
  const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
  return base.addMSecs(static_cast<qint64>(std::llround(t * 86400000.0)));
}

// The inverse of ToQDateTime. Both must count from the same base, or a date would shift each time
// it goes to a control and back.
TDateTime FromQDateTime(const QDateTime& d) {
  const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
  return static_cast<double>(base.msecsTo(d)) / 86400000.0;
}

// ------------------------------------------------------------------ views

// The panel's share of what the decoders show: the labels of the "System"
// and radar pages and the status bar. Texts without a control are kept.
class TfrmTideMain::PanelView : public LoggerView {
 public:
  explicit PanelView(TfrmTideMain& form) : form_(form) {}

  // A text with a label lives in that label alone; the others go to own_. Text() looks in the same
  // order, so a value is read back from where it was written.
  void SetText(LoggerText which, const std::string& text) override {
    auto it = form_.viewLabels_.find(which);
    if (it != form_.viewLabels_.end()) it->second->setText(QString::fromStdString(text));
    else own_.SetText(which, text);
  }
  // Reads the label itself, so a label whose text was set directly by the panel gives that newer
  // text.
  std::string Text(LoggerText which) const override {
    auto it = form_.viewLabels_.find(which);
    return it != form_.viewLabels_.end() ? it->second->text().toStdString() : own_.Text(which);
  }
  void ShowMessage(const std::string& text) override { form_.ShowMessage(text); }
  void DepthSourceChanged(bool primary) override { form_.DepthSourceChanged(primary); }
  void AutoDetectChanged(bool running) override { form_.AutoDetectChanged(running); }

 private:
  // The view holds only a reference, so the form must outlive it; the form owns the view.
  TfrmTideMain& form_;
  // Keeps the texts that have no label on the panel, so that they can still be read back.
  TextLoggerView own_;
};

// Gives the watchdog its way to the panel: each call is handed on to the form, so the watchdog
// needs to know neither the widgets nor the tide state.
class TfrmTideMain::PanelWatchdog : public WatchdogPanel {
 public:
  explicit PanelWatchdog(TfrmTideMain& form) : form_(form) {}
  void ShowWaiting(bool waiting) override { form_.DataWindow().ShowWaiting(waiting); }
  void ShowDBLogging(bool active) override { form_.ShowDBLogging(active); }
  void ReadSharedSettings() override { form_.ReadSharedSettings(); }
  void ComputeTide() override { form_.ComputeTide(false, false); }
  // Reads the running state, not the wanted one: a tide that has been asked for but has not
  // started counts as off.
  bool TideAdjustmentOn() const override { return form_.tide_->running; }

 private:
  TfrmTideMain& form_;
};

// -------------------------------------------------------------- life cycle

namespace {

// The icon is drawn in code, so no image file has to be installed. The circle leaves a margin of
// one pixel in the 32 by 32 picture, which keeps its smoothed edge from being cut off.
QIcon AppIcon() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0, 0, 128));
  p.setPen(Qt::NoPen);
  p.drawEllipse(1, 1, 30, 30);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(18);
  p.setFont(f);
  p.drawText(pm.rect(), Qt::AlignCenter, "K");
  return QIcon(pm);
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold for characters beyond ASCII.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Timers and handlers can run inside this wait, so a caller must expect the form's state to have
// changed afterwards. The time is a minimum: a round that starts just before the end still
// finishes its events and its 10 ms sleep.
void Pause(int ms) {
  // Messages keep running while we wait.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
}

}  // namespace

TfrmTideMain::TfrmTideMain(MainOptions options) : QWidget(nullptr), options_(options) {
  // A negative edition in the options means none was given, and the program's own edition is used;
  // 0 is a valid choice and is kept.
  edition_ = options_.edition >= 0 ? options_.edition : AppClass.Edition;
  // Callers may supply their own dialogs, which then answer each question asked through Tell, Ask
  // and EnterPassword; otherwise the shared prompts are used.
  dialogs_ = options_.dialogs ? options_.dialogs : &Prompts();
  FormCreate();
}

TfrmTideMain::~TfrmTideMain() { FormDestroy(); }

// Messages of the logger do not hold it up: it goes on decoding while they
// wait to be read.
void TfrmTideMain::Tell(PromptIcon icon, const std::string& text) {
  PromptRequest r;
  r.icon = icon;
  r.title = "KVXWakrel3D";
  r.text = text;
  r.wait = false;
  dialogs_->Show(r);
}

// Only a clear Yes counts as consent. Any other result, such as a box closed without an answer,
// reads as No, so callers can simply return on false.
bool TfrmTideMain::Ask(PromptIcon icon, const std::string& text) {
  PromptRequest r;
  r.buttons = PromptButtons::YesNo;
  r.icon = icon;
  r.title = "KVXWakrel3D";
  r.text = text;
  return dialogs_->Show(r).answer == PromptAnswer::Yes;
}

// When the box is not confirmed the value is emptied as well, so text the caller had in it before
// cannot be taken for an entry.
bool TfrmTideMain::EnterPassword(const std::string& title, const std::string& prompt, std::string& value) {
  PromptRequest r;
  r.buttons = PromptButtons::OkCancel;
  r.icon = PromptIcon::Question;
  r.input = true;
  r.masked = true;
  r.title = title;
  r.text = prompt;
  const PromptResult res = dialogs_->Show(r);
  value = res.answer == PromptAnswer::Ok ? res.value : std::string();
  return res.answer == PromptAnswer::Ok;
}

// The order here is binding: first the objects, then the pages that use them, then the port probe,
// the stored settings, the tide and the timers. The message window comes last, so a request from
// outside meets a finished panel.
void TfrmTideMain::FormCreate() {
  const LoggerClock& clock = options_.clock ? *options_.clock : DefaultClock();
  WriteWakrelLog("Starting KVXWakrel", false);

  setObjectName("frmTideMain");
  setWindowTitle(kPanelCaption);
  setWindowIcon(AppIcon());
  // CustomizeWindowHint turns off the default title bar buttons, so only those named here appear:
  // a system menu and a close box, but no minimise or maximise.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

  dataWindow_ = std::make_unique<TdlgDataInfo>(edition_);
  // The data window's view is given this one by plain pointer, and the core in turn is given the
  // data window's view. They must therefore be made in this order and outlive the core.
  panelView_ = std::make_unique<PanelView>(*this);
  dataView_ = std::make_unique<DataInfoLoggerView>(*dataWindow_, panelView_.get());
  core_ = std::make_unique<WakrelCore>(settings_, ship_, *dataView_, clock);
  core_->bootLog = [](const std::string& line) { WriteWakrelLog(line, true); };
  core_->Recorder().onError = [this](const std::string& text) { ReportRecorderError(text); };
  core_->TideLog().programFolder = SimPanel::ProgramFolder();
  core_->TideLog().onError = [this](const std::string& text) {
    WriteWakrelLog(text, true);
    Tell(PromptIcon::Error, text);
  };
  // A log that fails switches the logging off through the usual setter, so the check box, the menu
  // item and the core agree again and the log is closed.
  core_->onTideLogFailed = [this] { SetTideCorrectionLogging(false); };
  watchdogPanel_ = std::make_unique<PanelWatchdog>(*this);
  watchdog_ = std::make_unique<DataWatchdog>(*core_, *watchdogPanel_);
  ports_ = std::make_unique<CommPorts>(settings_);
  ports_->onSerialLine = [this](int entry, const std::string& line) { OnSerialLine(entry, line); };
  ports_->onUdpLine = [this](const std::string& line) { OnUdpLine(line); };
  // The terminal shows one port only. terminalObject_ is the index of a port object, while the
  // callback brings an entry number, so OpenNumber translates before the two are compared; a
  // negative index means no port is bound.
  ports_->onSerialData = [this](int entry, const QByteArray& bytes) {
    if (terminalObject_ >= 0 && ports_->OpenNumber(terminalObject_) == entry) TerminalWrite(bytes);
  };
  ports_->onDatagram = [this](const QByteArray& bytes) {
    if (btnUDP_ && btnUDP_->isChecked()) TerminalWrite(bytes);
  };
  ports_->onMessage = [this](const std::string& text) { Tell(PromptIcon::Error, text); };
  ports_->onLog = [](const std::string& text) { WriteWakrelLog(text, true); };
  tide_ = std::make_unique<TideCycleState>();

  sim_ = std::make_unique<SimPanel>(*this);
  BuildPages();

  // Tide correction logging off; the depth source from the settings.
  core_->tideCorrectionLogging = false;
  core_->SelectDepthSource(true);
  DepthSourceChanged(true);
  // Only one logger runs.
  CloseOldPrograms();
  CloseOldTideWindow();
  // The stop date starts at today.
  if (dtpStopDate_) {
    // Signals are blocked so that this starting value is not taken for a change made by the user.
    QSignalBlocker block(dtpStopDate_);
    // floor drops the time of day: 45000.75 becomes 45000, midnight at the start of that day.
    dtpStopDate_->setDateTime(ToQDateTime(std::floor(clock.Now())));
  }
  SetSupportVisible(false);
  // The probe must come before LoadSettings, which marks stored ports as available even when the
  // probe did not find them; the other way round the probe could undo that.
  ProbePorts();
  // The first pages show.
  pgcMain_->setCurrentIndex(0);
  pgcNmea_->setCurrentIndex(0);
  // The depth label says whether depths are averaged.
  settings_.RoughSeas = ReadAllUsersBool("RoughSeas", false, true);
  // The label has no name to search for, so it is found as the one whose buddy is the depth field.
  // The tide timer repeats this, so a change of the setting shows while the logger runs.
  if (auto* depth = dataWindow_->findChild<QLineEdit*>("txtDepth")) {
    for (QLabel* l : dataWindow_->findChildren<QLabel*>())
      if (l->buddy() == depth) l->setText(settings_.RoughSeas ? "Depth(Avg)(m)" : "Depth(m)");
  }
  BuildTray();
  // Settings, then the tide.
  LoadSettings();
  StartTideAtLaunch();
  tmrTide_->start();
  // Position problem and no depth until data arrives.
  for (int b = 0; b < 8; ++b) {
    // Of bits 0 to 7 only 1 and 2 start set here, and the same eight bits of the second status
    // start clear.
    core_->SetStatus1Bit(b, b == 1 || b == 2);
    core_->SetStatus2Bit(b, false);
  }
  panelView_->SetText(LT::lblLastFlag, std::to_string(core_->Status1()));
  // The update timer; the first-run check; the logger says it runs.
  tmrUpdate_->start();
  // This may ask the user a question and start auto-detect, so it comes after the settings are
  // loaded and the timers run.
  FirstRunCheck();
  ship_.SetIntChannel(chLoggerRunning, 1);
  // The edition decides the net pages and the log menu.
  if (edition_ == 1) {
    pgcNmea_->setTabVisible(pgcNmea_->indexOf(tabNetFiltering_), false);
    pgcNmea_->setTabVisible(pgcNmea_->indexOf(tabNetNmea_), false);
  } else {
    if (mnuRecordLog_) mnuRecordLog_->setVisible(false);
    if (mnuStopLog_) mnuStopLog_->setVisible(false);
  }
  if (QLabel* l = labels_["lblDataFolder"]) l->setText(QString::fromStdString("Data Folder: " + ConfigRecord.DataPath));

  if (options_.messages) {
    // The logger also works without this window: a failure to open it is written to the log and
    // the start goes on. Only requests sent by window message are then not heard.
    messages_ = std::make_unique<MessageWindow>(
        kPanelClass, kPanelCaption, [this](uint32_t m, int64_t w, int64_t l) { return WndProc(m, w, l); });
    std::string error;
    if (!messages_->Open(&error)) WriteWakrelLog("Message window not opened: " + error, true);
  }
}

// Safe to call twice: the flag makes a second call return at once. The update and tide timer
// handlers also test the flag, so a handler that is still running does not start its timer again.
void TfrmTideMain::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // The tide pages go with the widgets, after the state their handlers use.
  if (tide_ && tide_->pgcTide) QObject::disconnect(tide_->pgcTide, nullptr, this, nullptr);
  messages_.reset();
  // A playback ends between two lines and gives up its file.
  if (sim_) sim_->Shutdown();
  if (tmrUpdate_) tmrUpdate_->stop();
  if (tmrCtd_) tmrCtd_->stop();
  // Changed settings are saved.
  try {
    // Saving needs the core and the settings, so it is done before anything is released. An
    // exception here must not leave the destructor, and must not keep the recording from being
    // closed below.
    if (core_ && core_->SettingsChanged()) SaveSettings();
  } catch (...) {
  }
  // The recording file gets the lines it still holds.
  try {
    if (core_) core_->Recorder().Close();
  } catch (...) {
  }
  if (core_) core_->TideLog().Close();
  // The logger no longer runs; no tide is published.
  if (tmrTide_) tmrTide_->stop();
  // Other programs read these channels from the ship data, so they are cleared while the link
  // still exists; otherwise the last tide would go on standing there after the logger has ended.
  ship_.SetIntChannel(chLoggerRunning, 0);
  ship_.SetTide(0);
  if (tide_) tide_->engine0.reset();
  // The ports close.
  try {
    if (ports_) {
      ports_->StopListening();
      ports_->CloseAll();
      QThread::msleep(100);
    }
  } catch (...) {
  }
  // The ship-data link goes last, with the object itself.
  if (tray_) tray_->hide();
  // Users go before what they use: the playback, the ports and the watchdog before the core, the
  // core before its view, and the view before the data window it writes to.
  sim_.reset();
  ports_.reset();
  watchdog_.reset();
  watchdogPanel_.reset();
  if (core_) core_->ClearTalkerList();
  if (tide_) {
    tide_->results.clear();
    tide_->stations.reset();
    tide_->engine1.reset();
  }
  core_.reset();
  dataView_.reset();
  dataWindow_.reset();
}

// Qt would accept the event by default. Ignoring it keeps the widget alive; the program ends
// through mnuCloseClick instead.
void TfrmTideMain::closeEvent(QCloseEvent* event) {
  // The close box only hides the panel; the logger goes on in the tray.
  event->ignore();
  hide();
}

bool TfrmTideMain::TrayShown() const { return tray_ && tray_->isVisible(); }

// The menu is built even where there is no tray, because a window message can open it too and
// other methods set the state of its items.
void TfrmTideMain::BuildTray() {
  PopupMenu1_ = new QMenu(this);
  PopupMenu1_->addAction("Control Panel", this, [this] { Setup1Click(); });
  PopupMenu1_->addAction("Tide Adjustment", this, [this] { mnuideAdjustmentClick(); });
  PopupMenu1_->addAction("Display incoming data", this, [this] { mnuDisplayincomingdataClick(); });
  PopupMenu1_->addSeparator();
  mnuGraph_ = PopupMenu1_->addAction("Tide Graph", this, [this] { ideGraph1Click(); });
  mnuGraph_->setObjectName("ideGraph1");
  mnuStartTide_ = PopupMenu1_->addAction("Start Tide Adjustment", this, [this] { StartTide1Click(); });
  mnuStopTide_ = PopupMenu1_->addAction("Stop Tide Adjustment ", this, [this] { StopTide1Click(); });
  mnuRecordLog_ = PopupMenu1_->addAction("Record Data Log", this, [this] { miStartTideCorrectionLoggingClick(); });
  mnuRecordLog_->setObjectName("miStartTideCorrectionLogging");
  mnuRecordLog_->setCheckable(true);
  mnuStopLog_ = PopupMenu1_->addAction("Stop Data Log", this, [this] { miStopTideCorrectionLoggingClick(); });
  mnuStopLog_->setObjectName("miStopTideCorrectionLogging");
  mnuStartTide_->setCheckable(true);
  mnuStopTide_->setCheckable(true);
  PopupMenu1_->addSeparator();
  PopupMenu1_->addAction("Help", this, [this] { mnuHelpClick(); });
  mnuClose_ = PopupMenu1_->addAction("Shutdown KVXWakrel", this, [this] { mnuCloseClick(); });
  // The shared settings can be changed by other programs, so they are read again just before the
  // menu opens. This can start or stop the tide, not merely refresh the ticks.
  connect(PopupMenu1_, &QMenu::aboutToShow, this, [this] { ReadSharedSettings(); });

  if (options_.tray && QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = new QSystemTrayIcon(AppIcon(), this);
    tray_->setToolTip("KVXWakrel3D");
    tray_->setContextMenu(PopupMenu1_);
    // The context menu covers the right button only; this opens the same menu on a plain click.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      if (r == QSystemTrayIcon::Trigger) PopupMenu1_->popup(QCursor::pos());
    });
    tray_->show();
  }
}

// ---------------------------------------------------------------- messages

int64_t TfrmTideMain::WndProc(uint32_t msg, int64_t wParam, int64_t lParam) {
  // The show, auto-detect and close requests act only when both parameters are 1. A close request
  // with 0 and 0 is answered but changes nothing.
  const bool both = wParam == 1 && lParam == 1;
  switch (msg) {
    case kMsgTrayCallback:
      if (lParam == 513 || lParam == 516) {
        raise();
        PopupMenu1_->popup(QCursor::pos());
      }
      break;
    case kMsgShowPanel:
      QApplication::beep();
      // After the message has been answered: the password box may wait long.
      if (both) QTimer::singleShot(0, this, [this] { Setup1Click(); });
      break;
    case kMsgAutoDetect:
      QApplication::beep();
      if (both) QTimer::singleShot(0, this, [this] { btnAutoDetectClick(); });
      break;
    case kMsgClose:
      // Quitting is put off as well, so that the sender has its answer before the shutdown begins
      // and does not wait on a program that is going away.
      if (both) QTimer::singleShot(0, this, [this] { SilentShutdown(); });
      break;
    default:
      break;
  }
  return 0;
}

// --------------------------------------------------------------- tray menu

void TfrmTideMain::ShowPanel(bool tidePage) {
  // Deleting makes sense only while a password is stored, so the button is set again each time the
  // panel opens.
  if (btnDeletePW_) btnDeletePW_->setEnabled(password_.Exists());
  pgcNmea_->setCurrentIndex(0);
  pgcMain_->setCurrentIndex(tidePage ? pgcMain_->indexOf(tide_->pgcTide) : 0);
  // Size and place are set only when the panel was hidden; one that is already open stays where
  // the user moved it.
  if (!isVisible()) {
    adjustSize();
    // Subtracting the panel's own centre gives its top left corner. For a free area of 1920 by
    // 1040 at the origin and a panel of 800 by 600, that is (959, 519) less (399, 299), so (560,
    // 220).
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
  }
  show();
  raise();
  activateWindow();
}

// Both menu entries that open the panel pass through the password check first; ShowPanel itself
// does not check, so a new caller must do so.
void TfrmTideMain::Setup1Click() {
  if (CheckPanelAccess()) ShowPanel(false);
}

void TfrmTideMain::mnuideAdjustmentClick() {
  if (CheckPanelAccess()) ShowPanel(true);
}

void TfrmTideMain::mnuDisplayincomingdataClick() {
  dataWindow_->show();
  dataWindow_->raise();
}

void TfrmTideMain::mnuHelpClick() {
  const std::string folder = ConfigRecord.InstallPath;
  // This changes the working folder of the whole process, not just of the help viewer, so later
  // relative paths start from the install folder.
  if (!QDir::setCurrent(QString::fromStdString(folder))) {
    Tell(PromptIcon::Error, "Cannot change to the folder " + folder + ".");
    return;
  }
  const std::string file = edition_ == 0 ? "HalvorixHelp.chm" : "Terrik3DHelp.chm";
  // The name on disk may differ in upper and lower case, which matters on Linux. ResolveCase looks
  // for the spelling actually in use before the path is tested and opened.
  const std::string path = ResolveCase(JoinPath(folder, file));
  if (!FileExistsCI(path)) {
    Tell(PromptIcon::Warning, "The help file " + path + " is missing.");
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))))
    Tell(PromptIcon::Warning, "No program to show the help file " + path + " was found.");
}

// Both windows are hidden before the question is asked. After a No the logger keeps running and
// the windows stay hidden until they are opened from the menu.
void TfrmTideMain::mnuCloseClick() {
  QApplication::beep();
  dataWindow_->hide();
  hide();
  if (!silent && !Ask(PromptIcon::Warning,
                                     "Warning! Closing this program will stop depth data being logged and stop tide "
                                     "information. Are you sure you wish to continue?"))
    return;
  // A playback must be told to stop and be wound up before quit; the events handled in between let
  // its last steps finish.
  playbackStop = true;
  sim_->Shutdown();
  QCoreApplication::processEvents();
  if (tray_) tray_->hide();
  QCoreApplication::processEvents();
  terminated_ = true;
  QCoreApplication::quit();
}

// The way out for a close request from another program: with silent set, no question is asked that
// nobody might be there to answer.
void TfrmTideMain::SilentShutdown() {
  silent = true;
  mnuCloseClick();
}

void TfrmTideMain::Simulate(const SimulateRequest& request) { sim_->Simulate(request); }

// ------------------------------------------------------------- settings

void TfrmTideMain::ReadSharedSettings() {
  const bool trip = ReadAllUsersBool("TripLogging", true, true);
  if (QLabel* l = labels_["lblLastTripLogging"]) l->setText(trip ? "Active" : "Disabled");
  // Only the value 1 means that the tide is wanted; any other number counts as off.
  const int32_t useTide = ReadUseTide();
  tide_->wanted = useTide == 1;
  ship_.SetIntChannel(chTideActive, useTide == 1 ? 1 : 0);
  // Brings the running state into line with the wanted one, and does nothing when they agree. As
  // this is called again and again, a start that did not succeed is tried anew on a later call.
  if (!tide_->wanted && tide_->running) StopTide1Click();
  else if (tide_->wanted && !tide_->running) StartTide1Click();
}

void TfrmTideMain::FirstRunCheck() {
  // The stored mark means that the first run is over, and nothing more is asked.
  if (ReadAllUsersBool("KVXWakrelSet", false, true)) return;
  const bool anyInput = std::any_of(settings_.clbRead.begin(), settings_.clbRead.end(), [](bool b) { return b; });
  // With no serial input chosen and no UDP listening there is nothing to detect from. The mark is
  // not written in this case, so the check comes again at the next start.
  if (!anyInput && !settings_.chkListenBC) return;
  settings_.chkProcessComms = true;
  RefreshControls();
  chkProcessCommsClick();
  QCoreApplication::processEvents();
  // Written before the question, so the user is asked once only, whatever the answer and even if
  // the program ends while the box is open.
  WriteAllUsersSetting("KVXWakrelSet", "b", SettingValue(true));
  if (Ask(PromptIcon::Information,
                         "KVXWakrel running for the first time. Do you wish KVXWakrel to automatically detect best "
                         "NMEA settings? Requires Sounder and GPS to be On.")) {
    Tell(PromptIcon::Information,
                      "Please ensure your Sounder and GPS is turned on before proceeding.");
    StartAutoDetect();
  }
}

// Serves both the start and the return to factory defaults, so it must leave controls, ports and
// listener matching the file whatever their state was before.
void TfrmTideMain::LoadSettings() {
  const LoggerClock& clock = core_->Clock();
  core_->LoadSettings();
  // Zero stands for no stored stop date; it becomes the present moment plus one day.
  if (settings_.dtpStopDate == 0) settings_.dtpStopDate = clock.Now() + 1;
  sim_->Refresh();
  // A stored choice stays visible even when the probe found no port.
  for (int n = 1; n <= CommPorts::kEntries; ++n)
    if (settings_.clbRead[static_cast<size_t>(n - 1)] || settings_.clbWrite[static_cast<size_t>(n - 1)])
      ports_->SetAvailable(n, true);
  try {
    const auto host = IniFile(core_->SettingsFile().Path()).Read("COMM", "BroadcastAddress");
    // A missing or empty entry falls back to the general broadcast address, which reaches the
    // hosts on the local network. If the file cannot be read, the address already in use stays.
    ports_->SetBroadcastAddress(host && !host->empty() ? *host : "255.255.255.255");
  } catch (...) {
  }
  RefreshControls();
  if (settings_.chkSimLog)
    Tell(PromptIcon::Information,
                      "NMEA log files are stored in " + NmeaRecorder::RecordingFolder() + "/");
  // The listener and the ports take the loaded state; loading is no change.
  loadingPanel_ = true;
  // chkListenBCClick starts the listener only when none is running. Without this stop, an open
  // listener would stay on its old port after another port number was loaded.
  ports_->StopListening();
  chkListenBCClick();
  chkProcessCommsClick();
  loadingPanel_ = false;
}

void TfrmTideMain::SaveSettings() { core_->SaveSettings(); }

void TfrmTideMain::btnRestoreClick() {
  if (!Ask(PromptIcon::Warning,
                          "Warning this function will reset all your settings to the factory defaults. Do you wish "
                          "to proceed?"))
    return;
  // The reload depends on the file being gone; if it could not be deleted, the present settings
  // stay in force.
  if (core_->SettingsFile().DeleteFile()) LoadSettings();
}

// --------------------------------------------------------- System buttons

void TfrmTideMain::btnAutoDetectClick() {
  if (core_->autoDetecting) return;
  // The label's text serves as the state here: "waiting..." means no data is arriving. Whoever
  // rewords that text must change this test too.
  if (LabelText("lblLastStatus") == "waiting...") {
    Tell(PromptIcon::Information,
                      "No incoming NMEA data detected! Please ensure your GPS and Sounder is turned on before "
                      "proceeding");
    return;
  }
  StartAutoDetect();
}

void TfrmTideMain::StartAutoDetect() {
  if (core_->autoDetecting) return;
  // Set before the core starts, because AutoDetectChanged shows this number as soon as the core
  // reports the run.
  countDown_ = static_cast<int>(LoggerCore::kAutoDetectSeconds);
  core_->StartAutoDetect();
}

void TfrmTideMain::AutoDetectChanged(bool running) {
  if (btnAutoDetect_) btnAutoDetect_->setEnabled(!running);
  QLabel* label = labels_["lblCountDown"];
  if (running) {
    if (label) {
      label->setText(QString("reset settings in %1 seconds").arg(countDown_));
      label->show();
    }
    tmrCtd_->start();
  } else {
    // Detection may have changed the settings, so the controls are filled again. The timer is not
    // stopped here; tmrCtdTimer does that once its count is also at zero.
    RefreshControls();
  }
}

// Two things can outlast each other, the visible countdown and the detection itself. The label
// goes when the count reaches 0, but polling continues until the core has finished too, and only
// then does the timer stop.
void TfrmTideMain::tmrCtdTimer() {
  if (countDown_ > 0) {
    countDown_ = core_->tmrCtdTimer();
    if (countDown_ == 0)
      if (QLabel* l = labels_["lblCountDown"]) l->hide();
  }
  core_->AutoDetectPoll();
  if (countDown_ == 0 && !core_->autoDetecting) tmrCtd_->stop();
}

void TfrmTideMain::btnFlagHelpClick() {
  TdlgStatus dlg(this);
  // The dialog gets the two status values as they are now; it does not follow changes while it is
  // open.
  dlg.SetValue1(core_->Status1());
  dlg.SetValue2(core_->Status2());
  ExecModal(dlg);
}

void TfrmTideMain::btnVKBClick() { ShowOnScreenKeyboard(); }

void TfrmTideMain::btnClearMemClick() { ship_.ResetDataBlock(); }

void TfrmTideMain::chkEnableLoggingClick() {
  const bool on = chkEnableLogging_->isChecked();
  if (QLabel* l = labels_["lblLastDBLogging"]) l->setText(on ? "Active" : "Disabled");
  // The channel says "disabled", the box says "enabled", so the value is turned round: ticked
  // writes 0, unticked writes 1.
  ship_.SetChannelValue(chLoggingDisabled, on ? 0 : 1);
}

void TfrmTideMain::ShowDBLogging(bool active) {
  if (chkEnableLogging_ && chkEnableLogging_->isChecked() != active) {
    // The watchdog reports a state that already holds. Blocking the signal keeps the box from
    // treating it as a click and writing the channel back.
    QSignalBlocker block(chkEnableLogging_);
    chkEnableLogging_->setChecked(active);
  }
  if (QLabel* l = labels_["lblLastDBLogging"]) l->setText(active ? "Active" : "Disabled");
}

void TfrmTideMain::tabCommsShow() {
  TDataRec rec;
  // Without a readable ship record the box keeps its state, rather than showing a guess.
  if (!ship_.ReadDataRec(rec)) return;
  // Only 1 means disabled, so a record holding any other value shows logging as on.
  const bool on = rec.LoggingDisabled != 1;
  if (chkEnableLogging_->isChecked() != on) {
    chkEnableLogging_->setChecked(on);
    chkEnableLoggingClick();
  }
}

void TfrmTideMain::chkSimLogClick() {
  core_->SettingsFile().WriteNow(settings_, "chkSimLog");
  NmeaRecorder& r = core_->Recorder();
  if (settings_.chkSimLog || !r.IsOpen())
    Tell(PromptIcon::Information,
                      "NMEA log files are stored in " + NmeaRecorder::RecordingFolder() + "/");
  // Switching off ends an open recording at once; switching on opens no file here.
  if (!settings_.chkSimLog && r.IsOpen()) r.Close();
}

void TfrmTideMain::ReportRecorderError(const std::string& text) {
  WriteWakrelLog(text, true);
  Tell(PromptIcon::Warning, text);
}

void TfrmTideMain::ShowMessage(const std::string& text) { Tell(PromptIcon::Information, text); }

void TfrmTideMain::actHelpExecute() {
  Tell(PromptIcon::Information,
                    "Records your incoming NMEA data to a text file that can be played back through KVXWakrel at a "
                    "later date.");
}

void TfrmTideMain::actHelp2Execute() {
  Tell(PromptIcon::Information, "Deepsea max depth 32700 metres. Inshore max depth 3270 metres");
}

void TfrmTideMain::btnHelpRHClick() {
  Tell(PromptIcon::Information,
                    "Note! Halvorix stores all hardness and roughness values in the database as values between 0 and "
                    "10,000. The values you have defined as your input range will be used to scale raw input values "
                    "to a new 0-10000 scale before saving to your database.");
}

// ----------------------------------------------------------------- password

bool TfrmTideMain::CheckPanelAccess() {
  // Without a stored password the panel is open to everyone and no box appears.
  if (!password_.Exists()) return true;
  std::string entry;
  // A cancelled box is not a separate case: it is checked as an empty entry.
  if (!EnterPassword("Password Dialog", "Please enter access password", entry)) entry.clear();
  std::string code;
  GetSupportCode(code);
  switch (password_.Check(entry, code)) {
    case PanelAccess::Granted:
      return true;
    case PanelAccess::GrantedBySupportCode:
      // The password is kept only as a hash: there is nothing to show.
      Tell(PromptIcon::Information,
                        "Support code accepted. The access password cannot be shown; use \"Delete access password\" "
                        "or \"Create access password\" to change it.");
      return true;
    case PanelAccess::Refused:
      break;
  }
  Tell(PromptIcon::Warning, "Invalid password. Access denied");
  return false;
}

void TfrmTideMain::btnPWClick() {
  if (!Ask(PromptIcon::Information,
                          "This function allows you to control access to the control panel by setting a pasword. Do "
                          "you wish to proceed?"))
    return;
  std::string entry;
  if (!EnterPassword("Password", "Please enter password", entry)) return;
  // An entry with nothing in it stores nothing, and a password set earlier stays valid.
  if (PanelPassword::Lower(entry).empty()) return;
  if (!password_.Store(entry)) return;
  Tell(PromptIcon::Information, "Pasword required next time you access control panel");
  if (btnDeletePW_) btnDeletePW_->setEnabled(true);
}

void TfrmTideMain::btnDeletePWClick() {
  if (!password_.Delete()) return;
  Tell(PromptIcon::Information, "Access password deleted");
  if (btnDeletePW_) btnDeletePW_->setEnabled(false);
}

// ------------------------------------------------------------------- I/O

void TfrmTideMain::ProbePorts() {
  ports_->ProbePorts();
  RefreshControls();
}

void TfrmTideMain::RecheckPorts() {
  ports_->RecheckPorts();
  RefreshControls();
}

// Also called by other handlers to apply changed port settings, so it must work when the ports are
// already open. Switching off closes them all and leaves the terminal's binding alone.
void TfrmTideMain::chkProcessCommsClick() {
  core_->SettingsFile().WriteNow(settings_, "chkProcessComms");
  QLabel* lbl = labels_["lblCOMM"];
  if (!settings_.chkProcessComms) {
    if (lbl) lbl->setText("Disabled");
    ports_->CloseAll();
    return;
  }
  if (lbl) lbl->setText("Enabled");
  const std::string status = ports_->ApplySerial();
  if (QLabel* bar = labels_["StatusBarPanel0"]) bar->setText(QString::fromStdString(status));
  // The terminal keeps its binding when no port object has the chosen number.
  const int object = ports_->ObjectForEntry(settings_.rgpDisplay + 1);
  if (object >= 0) terminalObject_ = object;
  terminalActive_ = true;
}

void TfrmTideMain::rgpBaudClick() {
  core_->SettingsFile().WriteNow(settings_, "rgpBaud");
  if (settings_.chkProcessComms) {
    // The ports are closed first so that they are opened again with the new baud rate. With port
    // processing off, the rate is only stored and takes effect at the next switch-on.
    ports_->CloseAll();
    chkProcessCommsClick();
  }
}

// The whole list is gone through, so the entry number is not needed. If entry 3 is already an
// output and is now ticked as an input, clbWrite[2] is true, clbRead[2] is cleared, and
// RefreshControls takes the tick away again.
void TfrmTideMain::clbReadClickCheck(int /*entry*/) {
  // A port is input or output, never both: the list that held it first keeps it.
  for (size_t i = 0; i < settings_.clbRead.size(); ++i)
    if (settings_.clbWrite[i]) settings_.clbRead[i] = false;
  if (settings_.chkProcessComms) chkProcessCommsClick();
  core_->SettingsFile().WriteNow(settings_, "clbRead");
  RefreshControls();
}

// The mirror of clbReadClickCheck: here the input list wins, so a port must be unticked there
// before it can become an output.
void TfrmTideMain::clbWriteClickCheck(int /*entry*/) {
  for (size_t i = 0; i < settings_.clbWrite.size(); ++i)
    if (settings_.clbRead[i]) settings_.clbWrite[i] = false;
  core_->SettingsFile().WriteNow(settings_, "clbWrite");
  if (settings_.chkProcessComms) chkProcessCommsClick();
  RefreshControls();
}

void TfrmTideMain::chkListenBCClick() {
  // LoadSettings calls this handler to apply what it has read; that must not count as a change, or
  // each start would lead to a save at the end.
  if (!loadingPanel_) core_->MarkSettingsChanged();
  QLabel* lbl = labels_["lblUDP"];
  if (settings_.chkListenBC) {
    // A running listener is left alone, so a second call loses no data and logs no second line.
    if (!ports_->Listening()) {
      std::string error;
      if (!ports_->StartListening(settings_.edtudp, &error)) {
        const std::string text = "Unable to listen for UDP NMEA on port " + std::to_string(settings_.edtudp) + ". " + error;
        WriteWakrelLog(text, true);
        Tell(PromptIcon::Error, text);
        return;
      }
      WriteWakrelLog("Listening for UDP NMEA on port " + std::to_string(ports_->ListeningPort()), true);
    }
    if (lbl) lbl->setText("Enabled");
  } else {
    if (lbl) lbl->setText("Disabled");
    ports_->StopListening();
  }
}

void TfrmTideMain::rgpDisplayClick() {
  // Unlike chkProcessCommsClick, this takes the result even when it is negative: choosing a port
  // that is not open leaves the terminal without a source.
  terminalObject_ = ports_->ObjectForEntry(settings_.rgpDisplay + 1);
  if (terminal_) terminal_->clear();
  core_->SettingsFile().WriteNow(settings_, "rgpDisplay");
}

// The button's caption is the state: "Pause" means the terminal is running. Changing the caption
// elsewhere changes what the next click does.
void TfrmTideMain::btnPauseClick() {
  if (btnPause_->text() == "Pause") {
    terminalActive_ = false;
    btnPause_->setText("Start");
  } else {
    if (terminal_) terminal_->clear();
    terminalActive_ = true;
    btnPause_->setText("Pause");
  }
}

// Data that arrives during a pause is dropped, not kept for later.
void TfrmTideMain::TerminalWrite(const QByteArray& bytes) {
  if (!terminal_ || !terminalActive_) return;
  QString text = QString::fromLatin1(bytes);
  text.remove('\r');
  // appendPlainText starts a new line by itself, so a closing line feed would leave an empty line
  // in between: "abc\r\n" is shown as "abc".
  if (text.endsWith('\n')) text.chop(1);
  terminal_->appendPlainText(text);
}

bool TfrmTideMain::SendString(const std::string& line, int selector) {
  std::string error;
  if (ports_->SendString(line, selector, &error)) return true;
  // Faults are shown only on request, since a broken output would otherwise bring up a message for
  // each incoming line. The caller still learns of the failure from the result.
  if (settings_.chkDisplayExceptions)
    Tell(PromptIcon::Error, "Error in SendString. Error=" + error);
  return false;
}

void TfrmTideMain::OnSerialLine(int entry, const std::string& line) {
  core_->ProcessSentence(entry, line, true, false);
  // The multiplexer: serial input goes on to the outputs and, when asked, to UDP.
  SendString(line, 0);
}

void TfrmTideMain::OnUdpLine(const std::string& line) {
  // Entry 0 marks a line from the network, as serial entries count from 1. It is passed to the
  // outputs with WriteToOutputs and not with SendString, which can also send to UDP.
  core_->ProcessSentence(0, line, true, false);
  if (!settings_.chkUDPOutComm) return;
  std::string error;
  if (!ports_->WriteToOutputs(line, 0, &error) && settings_.chkDisplayExceptions)
    Tell(PromptIcon::Error, "Error in SendString. Error=" + error);
}

// ---------------------------------------------------------------- timers

void TfrmTideMain::tmrUpdateTimer() {
  // The timer rests while the tick is at work, so ticks cannot pile up or run inside each other
  // when one takes long or shows a box. The interval counts from the end of the work.
  tmrUpdate_->stop();
  watchdog_->Tick();
  // Again every tick: a ship record made (or reset) by the logging service
  // after our start would otherwise show no logger running.
  ship_.SetIntChannel(chLoggerRunning, 1);
  if (!destroyed_) tmrUpdate_->start();
}

void TfrmTideMain::tmrTideTimer() {
  settings_.RoughSeas = ReadAllUsersBool("RoughSeas", false, true);
  if (auto* depth = dataWindow_->findChild<QLineEdit*>("txtDepth")) {
    for (QLabel* l : dataWindow_->findChildren<QLabel*>())
      if (l->buddy() == depth) l->setText(settings_.RoughSeas ? "Depth(Avg)(m)" : "Depth(m)");
  }
  const bool trip = ReadAllUsersBool("TripLogging", true, true);
  if (QLabel* l = labels_["lblLastTripLogging"]) l->setText(trip ? "Active" : "Disabled");
  tmrTide_->stop();
  ReadSharedSettings();
  // Asked only after ReadSharedSettings, which may just have started or stopped the tide.
  if (tide_->running) ComputeTide(false, false);
  if (!destroyed_) tmrTide_->start();
}

// ------------------------------------------------------------ old programs

void TfrmTideMain::CloseOldPrograms() {
  try {
    for (const ProcessEntry& p : ListProcesses()) {
      // Windows ignores case in program names, so both sides are compared in lower case.
      const std::string name = Lower(p.ExeName);
      if (name == "wakrel.exe") {
        WindowHandle w = FindWindowByName("TMainForm", " ");
        // A process whose window is not found cannot be asked to close; the search goes on with
        // the next one.
        if (!w) continue;
        SendMessageTo(w, kMsgClose, 0, 0);
        Pause(3000);
        // The old program has had three seconds to end. If its window is still there the user is
        // told, but the start goes on.
        if (IsWindowLive(w))
          Tell(PromptIcon::Warning,
                            "Please ensure old Wakrel program is not running before continuing");
      } else if (name == "halvorixtide.exe") {
        WindowHandle w = FindWindowByName("TfrmTideMain", "KVX Tide");
        if (!w) continue;
        SendMessageTo(w, kMsgClose, 1, 1);
        Pause(2000);
        if (IsWindowLive(w))
          Tell(PromptIcon::Warning,
                            "Please ensure old Halvorix Tide program is not running before continuing");
      }
    }
  } catch (...) {
  }
}

void TfrmTideMain::CloseOldTideWindow() {
  // Looks for the window alone, whatever its program is called, and so catches one that the search
  // by process name passed over.
  WindowHandle w = FindWindowByName("TfrmTideMain", "KVX Tide");
  if (!w) return;
  PostMessageTo(w, kMsgClose, 1, 1);
  Pause(2000);
}

// A name that is unknown, or whose entry is null, gives an empty text. Lookups with labels_[...]
// elsewhere add such null entries, hence the second test.
std::string TfrmTideMain::LabelText(const std::string& name) const {
  auto it = labels_.find(name);
  return it != labels_.end() && it->second ? it->second->text().toStdString() : std::string();
}

}  // namespace hx

namespace hx {

// ------------------------------------------------------ tide correction log

bool TfrmTideMain::TideCorrectionLogging() const { return core_ && core_->tideCorrectionLogging; }

void TfrmTideMain::SetTideCorrectionLogging(bool on) {
  // Leaving when nothing changes keeps the merge question from being asked again for a log that is
  // already open.
  if (!core_ || core_->tideCorrectionLogging == on) return;
  // Setting the box below can call chkTideCorrectionLoggingClick, which would toggle the state
  // straight back. The flag makes that handler return while box and menu are brought into line.
  tideLogUpdating_ = true;
  core_->tideCorrectionLogging = on;
  if (QCheckBox* box = tide_ ? tide_->chkTideCorrectionLogging : nullptr) box->setChecked(on);
  if (mnuRecordLog_) mnuRecordLog_->setChecked(on);
  tideLogUpdating_ = false;
  if (on) {
    PromptRequest r;
    r.buttons = PromptButtons::YesNo;
    r.icon = PromptIcon::Question;
    r.title = "Merge";
    r.text = "Would you like to merge this log with the last (if one exists)?";
    // Yes passes false, so the last log is continued; any other answer passes true and begins a
    // new file.
    OpenTideCorrectionLog(dialogs_->Show(r).answer != PromptAnswer::Yes);
  } else {
    core_->TideLog().Close();
  }
}

void TfrmTideMain::OpenTideCorrectionLog(bool newFile) { core_->TideLog().Open(newFile); }

void TfrmTideMain::WriteTideCorrectionLine() { core_->WriteTideCorrectionLine(); }

void TfrmTideMain::chkTideCorrectionLoggingClick() {
  if (tideLogUpdating_) return;
  // Toggles the core's state and does not read the box, so the state in the core decides and the
  // box follows it.
  SetTideCorrectionLogging(!TideCorrectionLogging());
}

void TfrmTideMain::miStartTideCorrectionLoggingClick() {
  // The item's own tick follows the state, not the click.
  if (mnuRecordLog_) mnuRecordLog_->setChecked(TideCorrectionLogging());
  SetTideCorrectionLogging(true);
}

void TfrmTideMain::miStopTideCorrectionLoggingClick() { SetTideCorrectionLogging(false); }

}  // namespace hx
