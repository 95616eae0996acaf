// The chart window's supervision: the ten-minute work (restart request,
// backup reminder), the one-second work (navigation block, rescale, the
// 20-second check of services and logger), data status lamps, "Record Data"
// against the ship record, the logging service's level.
#include "chart/SupervisionArea.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "chart/NamedTimer.h"
#include "chart/ToolRowLayout.h"
#include "controls/KVXLED.h"
#include "controls/Prompt.h"
#include "foundation/DateTime.h"
#include "foundation/KVXFunctions.h"
#include "foundation/KVXSystem.h"
#include "foundation/Format.h"
#include "foundation/Records.h"
#include "foundation/Service.h"
#include "foundation/Settings.h"
#include "foundation/ShipData.h"
#include "mapedit/TimerDialogs.h"
#include "platform/Prefix.h"
#include "platform/Processes.h"
#include "scene/TerrainMatching.h"
#include "store/BitmapHDS.h"
#include "store/Q7TDataModule.h"

namespace hx::chart {

namespace {

constexpr const char* kDatabaseServiceName = "FirebirdServerDefaultInstance";
// LoggerRunning compares this with a lower-cased name whose ".exe" has been cut, so it must itself
// be lower case and carry no extension.
constexpr const char* kLoggerProgram = "kvxwakrel3d";
// The one value of GetServiceState that counts as running; every other state makes ServiceRunning
// answer false.
constexpr int kServiceRunning = 4;
// The lamp colours keep red in the lowest byte and blue in the third: 65280 is 255 * 256, full
// green, and 16711680 is 255 * 65536, full blue.
constexpr uint32_t kLime = 65280;
constexpr uint32_t kBlue = 16711680;

bool ServiceRunning(const char* name) { return GetServiceState(name) == kServiceRunning; }

// Blocks the calling thread, so the window does not answer meanwhile. Zero or less returns at
// once, so SetServicePauseMs(0) takes the wait out.
void Pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetHint(QWidget* w, const std::string& hint) {
  const QString h = QString::fromStdString(hint);
  // The frame loop's status comes here again and again with the same text; comparing first leaves
  // an unchanged tooltip alone.
  if (w->toolTip() != h) w->setToolTip(h);
}

// The logger runs when some process of this installation (its prefix) has
// the logger program as executable, lower-cased and without a ".exe".
bool LoggerRunning() {
  // A failure while listing processes or asking for a prefix ends as "not running", so the lamp
  // goes dark and the caller sees no exception.
  try {
    const std::string prefix = PrefixPath();
    for (const ProcessEntry& p : ListProcesses()) {
      std::string n = p.ExeName;
      // The cast to unsigned char is needed because tolower is undefined for negative values,
      // which a plain char can hold for non-ASCII letters.
      std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      // "KVXWakrel3D.EXE" arrives here lower-cased with 15 characters and is cut to the 11 of
      // "kvxwakrel3d". A name that is nothing but ".exe" fails the length test and stays whole.
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".exe") == 0) n.resize(n.size() - 4);
      // The name is tested first, so the prefix is looked up only for processes that bear the
      // logger's name.
      if (n == kLoggerProgram && ProcessPrefixPath(p.Pid) == prefix) return true;
    }
  } catch (...) {
  }
  return false;
}

// A click on the logger's lamp.
class LoggerLampClick : public QObject {
 public:
  // The filter is a child of owner and is deleted with it. The area passes its guard_, so the
  // reference to the area does not outlive the area.
  LoggerLampClick(TSupervisionArea& area, QObject* owner) : QObject(owner), area_(area) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) area_.shpWakrelMouseUp();
    // False passes the event on, so the lamp still handles its own mouse release.
    return false;
  }

 private:
  TSupervisionArea& area_;
};

TKVXLED* Lamp(QWidget* parent, const char* name, const char* hint) {
  auto* led = new TKVXLED(parent);
  led->setObjectName(name);
  led->setToolTip(hint);
  led->setFixedSize(16, 16);
  return led;
}

}  // namespace

TSupervisionArea::TSupervisionArea(TChartContext& ctx, TNeeds& needs, QBoxLayout* toolRow)
    : ctx_(ctx), needs_(needs) {
  QWidget* bar = toolRow->parentWidget();
  chkRecordData = new QCheckBox("Record Data", bar);
  chkRecordData->setObjectName("chkRecordData");
  // Ticked before any signal is connected, so building the box neither writes the ship record nor
  // runs the click handler; the context's copy is set by hand further down.
  chkRecordData->setChecked(true);
  toolRow->addWidget(chkRecordData);
  ledGPS = Lamp(bar, "ledGPS", "Incoming GPS status");
  ledDepth = Lamp(bar, "ledDepth", "Incoming sounder status");
  ledRH = Lamp(bar, "ledRH", "Incoming Rougyhness and Hardness data status");
  ledFirebird = Lamp(bar, "ledFirebird", "Database Server");
  ledWakrel = Lamp(bar, "ledWakrel", "KVXWakrel");
  ledVardeLog = Lamp(bar, "ledVardeLog", "VardeLog");
  // The order of this list is the order on the tool row. ledVardeLog has to stay last, because
  // LastToolRowLamp hands it out as the lamp that others follow.
  for (TKVXLED* l : {ledGPS, ledDepth, ledRH, ledFirebird, ledWakrel, ledVardeLog}) {
    if (l != ledGPS) ToolRowLayout::keepWithPrevious(l);  // the lamps wrap as one group
    toolRow->addWidget(l);
  }
  tmrSystem = NamedTimer(ctx_.Window, "tmrSystem", 600000);
  tmrOneSec = NamedTimer(ctx_.Window, "tmrOneSec", 1000);

  // The count-down window: it ignores the reminder by itself after two
  // minutes, so an unattended chart is not held up.
  RunBackupReminder = [this](const std::string& text) {
    // The dialog lives only for this modal run; its result goes back to ShowBackupReminder, which
    // acts on mrYes alone.
    TdlgBkTimerDialog dialog(ctx_.Window);
    dialog.lblBkText->setText(QString::fromStdString(text));
    return ExecModal(dialog);
  };
  StartBackup = [this] { needs_.StartDatabaseBackup(); };
  // A go-to request of the navigation program moves the chart as the
  // button does, without marking the area new.
  GotoLocation = [this] { needs_.GotoPositionFields(); };
  ledWakrel->installEventFilter(new LoggerLampClick(*this, &guard_));
  // The timers belong to the window and can outlive this area. With guard_ as receiver, Qt drops
  // the connections when the area goes, so no late tick reaches a dead object.
  QObject::connect(tmrSystem, &QTimer::timeout, &guard_, [this] { tmrSystemTimer(); });
  QObject::connect(tmrOneSec, &QTimer::timeout, &guard_, [this] { tmrOneSecTimer(); });
  // clicked comes only from the user, while toggled also comes from setChecked. So the context's
  // FRecordData follows every change, but a change made by the program must call
  // chkRecordDataClick itself, as SyncRecordData does.
  QObject::connect(chkRecordData, &QCheckBox::clicked, &guard_, [this] { chkRecordDataClick(); });
  // The frame loop reads the box's state from the context.
  ctx_.State.FRecordData = chkRecordData->isChecked();
  QObject::connect(chkRecordData, &QCheckBox::toggled, &guard_, [this](bool on) { ctx_.State.FRecordData = on; });
}

TSupervisionArea::~TSupervisionArea() = default;

// ---------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------

void TSupervisionArea::StartSupervision() {
  tmrSystem->start();
  tmrOneSec->start();
  // Without this call the lamps would wait for the twentieth tick of the one-second timer before
  // showing a real state.
  CheckServicesAndLogger();
  if (ctx_.Ship) SyncRecordData(ctx_.Ship->IsLoggingSuspended());
}

void TSupervisionArea::tmrSystemTimer() {
  // Stopped for the length of the work, since the reminder runs a modal loop in which a further
  // timeout could enter this method again. The next ten minutes count from the end of the work.
  tmrSystem->stop();
  // The restart request: consumed before the restart so that it runs once.
  const std::string request = RestartRequestFileName();
  std::error_code ec;
  // The error_code forms of exists and remove report a failure through ec instead of throwing;
  // this part stands outside the try block below.
  if (!request.empty() && std::filesystem::exists(request, ec)) {
    std::filesystem::remove(request, ec);
    // With the defaults, stop and start each get 10 polls of 1000 ms, with a pause of 2000 ms
    // between them, so a slow service can hold this step for some twenty seconds.
    StopServiceByName(kLoggingServiceName, FServicePolls, FServicePollMs);
    Pause(FServicePauseMs);
    StartServiceByName(kLoggingServiceName, FServicePolls, FServicePollMs);
  }
  try {
    const double now = ctx_.Clock.LocalNow();
    // Times are counted in days, so the reminder is armed again once more than a day has passed
    // since the last one: shown at 100.5, it re-arms after 101.5. The starting value 0 arms it on
    // the first pass.
    if (!FBackupReminderArmed && now - 1 > FLastBackupReminder) FBackupReminderArmed = true;
    if (ctx_.Settings->BackupReminder > 0 && FBackupReminderArmed) CheckBackupDue();
  } catch (...) {
    // The timer is re-armed below whatever went wrong.
  }
  tmrSystem->start();
}

bool TSupervisionArea::BackupDue(double today, double lastBackup, int64_t days) {
  // Only today is cut to a whole day. With a last backup at 100 and 7 days allowed, 107.9 becomes
  // 107 and is not due, while 108.0 is.
  return days > 0 && std::floor(today) > double(days) + lastBackup;
}

std::string TSupervisionArea::BackupReminderText(double today, double lastBackup) {
  // Part days are dropped: on day 108, a last backup at 100 gives 8 days and one at 100.5 gives 7.
  const auto n = int64_t(std::trunc(std::floor(today) - lastBackup));
  return "It has been " + std::to_string(n) + " days since your last backup. Do you wish to backup now?";
}

void TSupervisionArea::CheckBackupDue() {
  const double now = ctx_.Clock.LocalNow();
  const double today = std::floor(now);
  // Today is the fallback for a failed read. As today is never greater than today plus a positive
  // number of days, a failure shows no reminder.
  double last = today;
  try {
    SettingValue v;
    ReadAllUsersSetting("LastBackup", "d", SettingValue(today), true, v);
    last = AsFloat(v, today);
  } catch (...) {
    last = today;
  }
  FLastBackupDate = last;
  if (!BackupDue(today, last, ctx_.Settings->BackupReminder)) return;
  // Disarmed and stamped before the window opens, so the reminder counts as shown whatever the
  // answer is, and tmrSystemTimer holds the next one back for a day.
  FBackupReminderArmed = false;
  FLastBackupReminder = now;
  QApplication::beep();
  ShowBackupReminder();
}

void TSupervisionArea::ShowBackupReminder() {
  ++FBackupReminders;
  // The date is the one CheckBackupDue stored last, so that method has to run first for the number
  // of days to mean anything.
  const std::string text = BackupReminderText(ctx_.Clock.LocalNow(), FLastBackupDate);
  if (RunBackupReminder && RunBackupReminder(text) == mrYes && StartBackup) StartBackup();
}

void TSupervisionArea::tmrOneSecTimer() {
  // While the raster is loading or prompts are cancelled the whole tick is skipped. The seconds
  // counter stands still too, so the 20-second work is put off by the same time.
  if (!ctx_.HeightSource || ctx_.HeightSource->LoaderState != 2 || PromptsCancelled()) return;
  PollNavigationBlock();
  if (ctx_.Requests.Take(TFrameRequest::Rescale)) needs_.RescaleToCamera();
  // Tiles compiled and dropped by the rasteriser, insets, maps and windows
  // opened and closed free their memory in small pieces that the allocator
  // would otherwise keep.
  FFreedMemory.Check();
  const int netSystem = ctx_.State.FNetSettings.NetOption + 1;
  FSecondsCounter += 1;
  // The check runs on the twentieth counted tick: 19 is not above 19, 20 is.
  // RunTwentySecondWorkNextTick relies on this by setting the counter to 19.
  if (FSecondsCounter > 19) {
    FSecondsCounter = 0;
    CheckServicesAndLogger();
    // Runs only when NetOption is 1, as netSystem is one higher. The history therefore gets one
    // whole-number course per 20-second round.
    if (netSystem == 2) scene::UpdateHeadingHistory(int(Round(ctx_.State.FCourse)));
  }
  needs_.UpdateSearchSector();
  scene::SetNetMatchInput(false, ctx_.State.FFixTime);
}

// The seconds counter is left alone, so a click adds a check without moving the next regular one.
void TSupervisionArea::shpWakrelMouseUp() { CheckServicesAndLogger(); }

void TSupervisionArea::StopOneSecondWork() { tmrOneSec->stop(); }

// ---------------------------------------------------------------------------
// The navigation block: the view position out, go-to requests in
// ---------------------------------------------------------------------------

void TSupervisionArea::PollNavigationBlock() {
  TShipData* ship = ctx_.Ship;
  if (!ship) return;
  TNavRecord nav{};
  if (!ship->ReadNavBlock(nav)) return;
  // The view position goes out on every tick that can read the block, whether or not a go-to
  // request is waiting.
  ship->SetNavChannel(100, ctx_.State.FViewLatitude);
  ship->SetNavChannel(101, ctx_.State.FViewLongitude);
  if (nav.GotoRequest != 1) return;
  needs_.StopFollowingBoat();
  // Pending passes run before the fields are filled, so that none of them
  // writes the view position over the request.
  QApplication::processEvents();
  // nav was copied before the events ran, so the fields take the request that was seen, even if
  // the block has changed since.
  needs_.ShowRequestedPosition(nav);
  // Cleared once the fields are filled; left standing, the same request would be taken again on
  // the next tick.
  ship->SetNavChannel(102, 0);
  if (GotoLocation) GotoLocation();
}

// ---------------------------------------------------------------------------
// Services, database server and logger
// ---------------------------------------------------------------------------

void TSupervisionArea::SetLedStatus(TKVXLED* lamp, bool on) {
  if (lamp && lamp->GetStatus() != on) lamp->SetStatus(on);
}

void TSupervisionArea::CheckServicesAndLogger() {
  ++FServiceChecks;
  SetLedStatus(ledVardeLog, ServiceRunning(kLoggingServiceName));
  // The lamp itself remembers the result of the last check, so it has to be read before
  // SetLedStatus overwrites it.
  const bool wasOn = ledFirebird->GetStatus();
  const bool dbOn = ServiceRunning(kDatabaseServiceName);
  SetLedStatus(ledFirebird, dbOn);
  // A server that came back is used at once; while the height source is busy
  // the reconnection waits for the next check that finds it ready.
  if (dbOn && !wasOn) FDatabaseReconnectPending = true;
  if (!dbOn) FDatabaseReconnectPending = false;
  // A lamp click or StartSupervision can find the server back while the raster still loads. By the
  // next check the lamp is already lit and shows no change, so the pending flag is what carries
  // the reconnection over.
  if (FDatabaseReconnectPending && ctx_.HeightSource && ctx_.HeightSource->LoaderState == 2 && ctx_.Data) {
    FDatabaseReconnectPending = false;
    ++FDatabaseReconnects;
    ctx_.Data->Disconnect();
    ctx_.Data->Connect();
  }
  SetLedStatus(ledWakrel, LoggerRunning());
  // The tide height the frame loop adds comes with the same check.
  needs_.ShowTideReadout();
}

bool TSupervisionArea::ServiceLevelAcceptable(bool inshore, int32_t level) {
  // Inshore mode accepts 15 and the other mode 9, so level 9 read in inshore mode leads
  // CheckServiceLevel to ask.
  return level == 0 || level == (inshore ? 15 : 9);
}

void TSupervisionArea::CheckServiceLevel() {
  try {
    if (!ctx_.Ship) return;
    TDataRec rec{};
    if (!ctx_.Ship->ReadDataRec(rec)) return;
    const bool inshore = ctx_.Settings->InshoreMode != 0;
    if (ServiceLevelAcceptable(inshore, rec.ServiceLevel) || !FAskServiceLevel) return;
    QApplication::beep();
    // Cleared before the question opens, so a second call during the modal prompt returns without
    // asking again.
    FAskServiceLevel = false;
    const std::string text =
        inshore ? "Warning! Vardelog running in Deepsea mode. Do you wish to restart Vardelog in Inshore mode?"
                : "Warning! Vardelog running in Inshore mode. Do you wish to restart Vardelog in Deepsea mode?";
    if (!AskYesNo(text, PromptIcon::Warning)) return;
    // The state is read after the answer, since the prompt may stand open for long. A service that
    // is no longer running is not started here.
    if (ServiceRunning(kLoggingServiceName)) {
      StopServiceByName(kLoggingServiceName, FServicePolls, FServicePollMs);
      StartServiceByName(kLoggingServiceName, FServicePolls, FServicePollMs);
    }
  } catch (...) {
  }
}

void TSupervisionArea::ChangeForcedWrites(bool on) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool ran = false;
  std::exception_ptr failure;
  try {
    if (ServiceRunning(kLoggingServiceName)) {
      StopServiceByName(kLoggingServiceName, FServicePolls, FServicePollMs);
      Pause(FServicePauseMs);
      // Set only after a completed stop, so a service that was not running beforehand stays
      // stopped at the end.
      ran = true;
    }
    // SetForcedWrites reports through LastError. Emptying it first keeps an older message from
    // being taken for a failure of this change.
    ctx_.Data->LastError.clear();
    ctx_.Data->SetForcedWrites(on);
    if (!ctx_.Data->LastError.empty()) throw std::runtime_error(ctx_.Data->LastError);
  } catch (...) {
    // The failure is held back so that the cursor is restored and the service started before the
    // caller sees it.
    failure = std::current_exception();
  }
  QApplication::restoreOverrideCursor();
  if (ran) StartServiceByName(kLoggingServiceName, FServicePolls, FServicePollMs);
  if (failure) std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------
// Data status lamps and "Record Data"
// ---------------------------------------------------------------------------

void TSupervisionArea::UpdateDataStatus(int16_t status1, bool notFollowing, bool loggingSuspended, double depth) {
  std::string gpsHint, depthHint;
  if (notFollowing) {
    SetLedStatus(ledGPS, true);
    depthHint = "Incoming Sounder status only available in follow boat mode.";
    gpsHint = "Incoming GPS status only available in follow boat mode.";
  } else if (status1 < 2 && depth != 0) {
    SetLedStatus(ledDepth, true);
    gpsHint = (status1 & 1) ? "Incoming Data Good. Info only! Invalid date from GPS." : "Incoming Data Good.";
    if (loggingSuspended) gpsHint += " Note! Data logging suspended";
  } else {
    // Bits add up: status 5 is 1 + 4, so with a depth of 12 the sounder hint names the date and
    // the missing log depth, the sounder lamp goes out and the GPS lamp keeps its state.
    if (depth == 0) depthHint = "No depth data. ";
    if (status1 & 1) depthHint += " Invalid date from GPS. ";
    if (status1 & 2) {
      gpsHint += " Position problem, usually no new position from GPS. ";
      SetLedStatus(ledGPS, false);
    }
    if (status1 & 4) {
      depthHint += " No depth received since last log entry. ";
      SetLedStatus(ledDepth, false);
    }
    if (status1 & 8) {
      depthHint += "Depth outside predefined range. ";
      SetLedStatus(ledDepth, false);
    }
  }
  // Both hints are written in every case, so an empty one clears the text of an earlier fix.
  SetHint(ledGPS, gpsHint);
  SetHint(ledDepth, depthHint);
}

void TSupervisionArea::ShowFixStatus(int16_t status1, bool notFollowing, bool loggingSuspended, double depth,
                                      bool recordSwitchOff) {
  // The two switches go separate ways: loggingSuspended only adds a note to the GPS hint, while
  // recordSwitchOff decides the tick of the box.
  UpdateDataStatus(status1, notFollowing, loggingSuspended, depth);
  SyncRecordData(recordSwitchOff);
}

void TSupervisionArea::ShowInitialDataStatus(int16_t status) {
  std::string gpsHint, depthHint;
  // Unlike UpdateDataStatus this has no depth value to go by, only the bits. Status 3 is 1 + 2:
  // both GPS texts appear and the GPS lamp goes out.
  if (status > 1) {
    if (status & 1) gpsHint += "Invalid date from GPS. ";
    if (status & 2) {
      gpsHint += "Position problem, usually no new position from GPS. ";
      SetLedStatus(ledGPS, false);
    }
    if (status & 4) {
      depthHint += "No depth received since last log entry. ";
      SetLedStatus(ledDepth, false);
    }
    if (status & 8) {
      depthHint += "Depth outside predefined range. ";
      SetLedStatus(ledDepth, false);
    }
  } else {
    SetLedStatus(ledGPS, true);
    gpsHint = (status & 1) ? "Incoming Data Good. Info only! Invalid date from GPS." : "Incoming Data Good.";
  }
  SetHint(ledGPS, gpsHint);
  SetHint(ledDepth, depthHint);
}

void TSupervisionArea::ShowRHStatus(bool invalid, bool haveValues) {
  // Invalid data wins over present values. Lamp and hint change only when the lamp switches, so
  // the hint keeps naming the reason it first went out, even if the reason changes later.
  if (invalid) {
    if (ledRH->GetStatus()) {
      ledRH->SetStatus(false);
      ledRH->setToolTip("Invalid roughness or hardness data");
    }
  } else if (haveValues) {
    if (!ledRH->GetStatus()) {
      ledRH->SetStatus(true);
      ledRH->setToolTip("roughness hardness data good");
    }
  } else if (ledRH->GetStatus()) {
    ledRH->SetStatus(false);
    ledRH->setToolTip("missing roughness hardness data");
  }
}

void TSupervisionArea::ResetRHStatus() {
  SetLedStatus(ledRH, true);
  ledRH->setToolTip("Incoming roughness or hardness status");
}

void TSupervisionArea::ShowFixCheck(TFixCheck check) {
  switch (check) {
    case TFixCheck::Accepted:
      // Only a blue lamp is turned back. While it is lime, an accepted fix leaves alone the hint
      // that UpdateDataStatus wrote.
      if (ledGPS->ColorOn() == kBlue) {
        ledGPS->SetColorOn(kLime);
        ledGPS->setToolTip("Incoming GPS data good");
      }
      break;
    case TFixCheck::Forced:
      ledGPS->SetColorOn(kLime);
      break;
    case TFixCheck::Jumped:
      ledGPS->SetColorOn(kBlue);
      break;
    case TFixCheck::NoData:
      ledGPS->SetColorOn(kBlue);
      // The colour shows only on a lit lamp, so it is switched on as well; a jumped fix changes
      // the colour alone.
      ledGPS->SetStatus(true);
      ledGPS->setToolTip("No valid NMEA data detected");
      break;
  }
}

void TSupervisionArea::chkRecordDataClick() {
  // 1 = database logging disabled by the user.
  if (ctx_.Ship) ctx_.Ship->SetChannelValue(16, chkRecordData->isChecked() ? 0 : 1);
  needs_.RecolourCheckBoxes();
}

void TSupervisionArea::SyncRecordData(bool loggingSuspended) {
  // Equal means box and record agree already: suspended and unticked, or recording and ticked.
  // Returning here keeps the frame loop from writing channel 16 on every fix.
  if (loggingSuspended == !chkRecordData->isChecked()) return;
  chkRecordData->setChecked(!loggingSuspended);
  // setChecked does not emit clicked, so the handler is called by hand to write the channel and
  // recolour the captions.
  chkRecordDataClick();
}

bool TSupervisionArea::RecordDataOn() const { return chkRecordData->isChecked(); }

// ---- asked by ShowClose ------------------------------------------------------------------------

void TSupervisionArea::SyncRecordDataOnceReady(bool dataReady) {
  if (dataReady && ctx_.Ship) SyncRecordData(ctx_.Ship->IsLoggingSuspended());
}

// ---- asked by the tracks area ----------------------------------------------------------------

QWidget* TSupervisionArea::LastToolRowLamp() const { return ledVardeLog; }

}  // namespace hx::chart
