// The chart window's supervision: the ten-minute work (restart request,
// backup reminder), the one-second work (navigation block, rescale, the
// 20-second check of services and logger), data status lamps, "Record Data"
// against the ship record, the logging service's level and the net
// information.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "chart/CameraRig.h"
#include "chart/View3D.h"
#include "controls/KVXLED.h"
#include "controls/Prompt.h"
#include "foundation/DateTime.h"
#include "foundation/Format.h"
#include "foundation/KVXFunctions.h"
#include "foundation/KVXSystem.h"
#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "foundation/Service.h"
#include "foundation/Settings.h"
#include "mapedit/NetFrm.h"
#include "mapedit/NetInfo.h"
#include "mapedit/TimerDialogs.h"
#include "platform/Prefix.h"
#include "platform/Processes.h"
#include "scene/MarksLines.h"
#include "scene/TerrainMatching.h"
#include "scenegraph/FreeForm.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Viewer.h"
#include "store/BitmapHDS.h"
#include "store/Q7TDataModule.h"

namespace hx::chart {

namespace {

// Keeps the window in step with the programs that run beside it: the logging service, the database
// server, the logger and the navigation program. ConnectSupervision wires the handlers and
// StartSupervision then starts two timers, a slow one for restarts and backups and a one-second
// one for everything that must follow quickly. Both timers, a click on the logger's lamp and the
// start itself work on the same members, such as the lamps and the reminder state. Prompts and
// actions sit in replaceable callbacks. Services are restarted by blocking calls, so the window
// waits while they run.
constexpr const char* kDatabaseServiceName = "FirebirdServerDefaultInstance";
constexpr const char* kLoggerProgram = "kvxwakrel3d";
constexpr int kServiceRunning = 4;

bool ServiceRunning(const char* name) { return GetServiceState(name) == kServiceRunning; }

// Blocks the calling thread; zero or a negative time returns at once.
void Pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetHint(QWidget* w, const std::string& hint) {
  const QString h = QString::fromStdString(hint);
  // The hints are set again and again with the same text, so an unchanged one is left alone.
  if (w->toolTip() != h) w->setToolTip(h);
}

// The logger runs when some process of this installation (its prefix) has
// the logger program as executable, lower-cased and without a ".exe".
bool LoggerRunning() {
  try {
    const std::string prefix = PrefixPath();
    for (const ProcessEntry& p : ListProcesses()) {
      std::string n = p.ExeName;
      std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      // The length test keeps the start position of the comparison from going below zero.
      // "KVXWakrel3D.exe" is lower-cased, loses its last four characters and becomes
      // "kvxwakrel3d", which matches.
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".exe") == 0) n.resize(n.size() - 4);
      // The name is compared first, so the prefix is looked up only for processes that carry the
      // logger's name.
      if (n == kLoggerProgram && ProcessPrefixPath(p.Pid) == prefix) return true;
    }
  } catch (...) {
  }
  // Also reached when listing the processes or reading a prefix throws: the logger then counts as
  // not running, and no exception reaches the timer.
  return false;
}

// A click on the logger's lamp.
class LoggerLampClick : public QObject {
 public:
  // The window is the QObject parent, so it deletes the filter and w_ stays valid for the filter's
  // life.
  explicit LoggerLampClick(TView3Dfrm& w) : QObject(&w), w_(w) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) w_.shpWakrelMouseUp();
    // The event is not consumed, so the lamp still handles it.
    return false;
  }

 private:
  TView3Dfrm& w_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------

void TView3Dfrm::ConnectSupervision() {
  // Each callback is filled only when still empty, so one set beforehand is kept. Call this once:
  // a second call would connect the timers again and run their work twice per tick.
  if (!SupervisionClock) SupervisionClock = [] { return hx::Now(); };
  if (!RunBackupReminder) {
    // The count-down window: it ignores the reminder by itself after two
    // minutes, so an unattended chart is not held up.
    RunBackupReminder = [this](const std::string& text) {
      TdlgBkTimerDialog dialog(this);
      dialog.lblBkText->setText(QString::fromStdString(text));
      return ExecModal(dialog);
    };
  }
  if (!StartBackup) StartBackup = [this] { mnuBackupClick(); };
  // A go-to request of the navigation program moves the chart as the
  // button does, without marking the area new.
  if (!GotoLocation) GotoLocation = [this] { Cameras->btnAcceptposClick(false); };
  if (ledWakrel) ledWakrel->installEventFilter(new LoggerLampClick(*this));
  connect(tmrSystem, &QTimer::timeout, this, [this] { tmrSystemTimer(); });
  connect(tmrOneSec, &QTimer::timeout, this, [this] { tmrOneSecTimer(); });
  connect(chkRecordData, &QCheckBox::clicked, this, [this] { chkRecordDataClick(); });
}

void TView3Dfrm::StartSupervision() {
  tmrSystem->start();
  tmrOneSec->start();
  // Sets the lamps at once; otherwise they would wait for the twentieth tick of the one-second
  // timer.
  CheckServicesAndLogger();
  if (FShipData) SyncRecordData(FShipData->IsLoggingSuspended());
}

void TView3Dfrm::tmrSystemTimer() {
  // The timer rests while the work runs. A service restart can take long and the reminder runs a
  // modal event loop, in which a further tick could enter this method again.
  tmrSystem->stop();
  // The restart request: consumed before the restart so that it runs once.
  const std::string request = RestartRequestFileName();
  std::error_code ec;
  if (!request.empty() && std::filesystem::exists(request, ec)) {
    std::filesystem::remove(request, ec);
    StopServiceByName(kLoggingServiceName, FServicePolls, FServicePollMs);
    Pause(FServicePauseMs);
    StartServiceByName(kLoggingServiceName, FServicePolls, FServicePollMs);
  }
  try {
    const double now = SupervisionClock();
    // Times count in days. After a reminder at 45000.5 the next one is armed once the clock passes
    // 45001.5, so an ignored reminder comes back after a day at the earliest.
    if (!FBackupReminderArmed && now - 1 > FLastBackupReminder) FBackupReminderArmed = true;
    if (HalvorixRecord.BackupReminder > 0 && FBackupReminderArmed) CheckBackupDue();
  } catch (...) {
    // The timer is re-armed below whatever went wrong.
  }
  tmrSystem->start();
}

bool TView3Dfrm::BackupDue(double today, double lastBackup, int64_t days) {
  // Only whole days of today count, and the limit itself is not yet due. With 7 days and a last
  // backup at 45000, 45007.9 gives 45007 > 45007, which is false; 45008 is due. Zero or fewer days
  // turns the reminder off.
  return days > 0 && std::floor(today) > double(days) + lastBackup;
}

std::string TView3Dfrm::BackupReminderText(double today, double lastBackup) {
  // A part of a day is cut off: today 45008.4 and a last backup at 45000.5 give 45008 - 45000.5 =
  // 7.5, shown as 7.
  const auto n = int64_t(std::trunc(std::floor(today) - lastBackup));
  return "It has been " + std::to_string(n) + " days since your last backup. Do you wish to backup now?";
}

void TView3Dfrm::CheckBackupDue() {
  const double now = SupervisionClock();
  const double today = std::floor(now);
  double last = today;
  try {
    SettingValue v;
    ReadAllUsersSetting("LastBackup", "d", SettingValue(today), true, v);
    last = AsFloat(v, today);
  } catch (...) {
    // An unreadable date counts as a backup made today, which BackupDue never finds due, so a
    // failed read raises no reminder.
    last = today;
  }
  FLastBackupDate = last;
  if (!BackupDue(today, last, HalvorixRecord.BackupReminder)) return;
  // Disarmed and stamped before the dialog opens, so the reminder counts as given whatever the
  // answer is, even if the dialog throws.
  FBackupReminderArmed = false;
  FLastBackupReminder = now;
  QApplication::beep();
  ShowBackupReminder();
}

void TView3Dfrm::ShowBackupReminder() {
  ++FBackupReminders;
  const std::string text = BackupReminderText(SupervisionClock(), FLastBackupDate);
  // Only an explicit yes starts the backup; any other result of the dialog, or a missing callback,
  // leaves it.
  if (RunBackupReminder && RunBackupReminder(text) == mrYes && StartBackup) StartBackup();
}

void TView3Dfrm::tmrOneSecTimer() {
  // Nothing runs until the height source's loader is in state 2. The seconds counter stands still
  // too, so the service check is put off and not made up for.
  if (!FHeightSource || FHeightSource->LoaderState != 2 || PromptsCancelled()) return;
  PollNavigationBlock();
  if (FRescaleRequest) RescaleToCamera();
  // NetOption counts from zero while the comparison uses numbers from one: option 1 is system 2.
  const int netSystem = FNetSettings.NetOption + 1;
  FSecondsCounter += 1;
  // The counter is raised before the test, so it reaches 20 on the twentieth tick, goes back to 0
  // and the checks run.
  if (FSecondsCounter > 19) {
    FSecondsCounter = 0;
    CheckServicesAndLogger();
    if (netSystem == 2) scene::UpdateHeadingHistory(int(Round(FCourse)));
  }
  if (SearchAreaWanted()) {
    ShowSearchArea();
  } else if (GLSearchArea && GLSearchArea->visible) {
    // Done only on the change from shown to hidden, so the corners are not searched for on every
    // tick.
    GLSearchArea->visible = false;
    for (const char* corner : {"GLCorner5", "GLCorner6", "GLCorner7", "GLCorner8"})
      if (sg::SceneObject* c = Scene->root().findChild(corner)) c->visible = false;
  }
  scene::SetNetMatchInput(false, FFixTime);
}

void TView3Dfrm::RescaleToCamera() {
  const float a = CameraScaleFactor();
  if (BoatForm && BoatCube) {
    // The model hangs under BoatCube: its own scale is what remains after the cube's.
    const QVector3D want = QVector3D(FBoatScale[0], FBoatScale[1], FBoatScale[2]) * a;
    const QVector3D cube = BoatCube->scale();
    auto d = [](float v, float by) { return by != 0 ? v / by : v; };
    // Divides axis by axis, since a child's scale is multiplied by its parent's. A boat scale of 2
    // with a = 3 wants 6; under a cube scaled 1.5 the model gets 4. An axis where the cube's scale
    // is zero is left undivided.
    BoatForm->setScale(QVector3D(d(want.x(), cube.x()), d(want.y(), cube.y()), d(want.z(), cube.z())));
  }
  if (GLHeadingVector) {
    // Width follows the camera while the length, held in y, is kept.
    GLHeadingVector->setScale(QVector3D(0.3f * a, GLHeadingVector->scale().y(), 1));
    // Raised by half its scaled height, so that a shape centred on its own origin starts at the
    // parent's zero level.
    GLHeadingVector->setPosition(GLHeadingVector->position().x(), GLHeadingVector->position().y(),
                                 GLHeadingVector->height * 0.5f * GLHeadingVector->scale().z());
  }
  if (FNetInUse) ApplyNetSettings();
  if (MarksLines) MarksLines->SetMarkScale(a);
  if (MarksCube) {
    // A plotter mark size of 0 means not set and is replaced by 0.5: with a = 3 the factor is 1.5.
    const float c = a * (HalvorixRecord.PlotterMarkSize != 0 ? float(HalvorixRecord.PlotterMarkSize) : 0.5f);
    for (int i = MarksCube->childCount() - 1; i >= 0; --i) {
      sg::SceneObject* mark = MarksCube->child(i);
      // Reducing the old scale to unit length keeps the mark's proportions and drops its size, so
      // repeated rescales do not add up. A scale of (2, 2, 2) becomes about 0.577 per axis, and
      // with a factor of 1.5 about 0.866.
      const QVector3D unit = mark->scale().normalized();
      mark->setScale(unit * c);
    }
  }
  FRescaleRequest = false;
}

bool TView3Dfrm::SearchAreaWanted() const {
  if (FNetSettings.NetOption + 1 != 2) return false;
  // The net window is looked up at each call, so the area disappears once that window no longer
  // exists.
  const auto* net = findChild<TNetFrm*>();
  return net && net->chkSearchArea && net->chkSearchArea->isChecked();
}

void TView3Dfrm::ShowSearchArea() {
  if (!GLSearchArea) {
    GLSearchArea = Scene->root().addNew<sg::Lines>("GLSearchArea");
    GLSearchArea->lineColour = sg::Colour(1, 1, 0, 1);
    GLSearchArea->lineWidth = 2;
    GLSearchArea->nodesVisible = false;
    GLSearchArea->pickable = false;
    // Starts hidden so that the first showing also passes through the block below, which hides the
    // corner objects.
    GLSearchArea->visible = false;
  }
  if (!GLSearchArea->visible) {
    GLSearchArea->visible = true;
    for (const char* corner : {"GLCorner5", "GLCorner6", "GLCorner7", "GLCorner8"})
      if (sg::SceneObject* c = Scene->root().findChild(corner)) c->visible = false;
  }
  float inner = 0, outer = 0;
  int turning = 0;
  scene::GetMatchedNetPosition(inner, outer, turning);
  // Without a source or a positive cell size, 1 is used, so the outline never gets a zero cell.
  const float cell = FHeightSource && FHeightSource->CellSize > 0 ? float(FHeightSource->CellSize) : 1;
  // The nodes are built from the boat's absolute position, so the object itself has to stay at the
  // origin.
  GLSearchArea->setPosition(0, 0, 0);
  GLSearchArea->nodes = SearchAreaOutline(BoatCube->absolutePosition(), FCourse, inner, outer, turning, cell,
                                          float(DepthToSceneHeight(-FNetSensorData.NetDepth)));
}

void TView3Dfrm::shpWakrelMouseUp() { CheckServicesAndLogger(); }

// ---------------------------------------------------------------------------
// The navigation block: the view position out, go-to requests in
// ---------------------------------------------------------------------------

void TView3Dfrm::PollNavigationBlock() {
  if (!FShipData) return;
  TNavRecord nav{};
  if (!FShipData->ReadNavBlock(nav)) return;
  // The view position goes out on every successful read, before the request is looked at, so the
  // navigation program gets it without asking.
  FShipData->SetNavChannel(100, FViewLatitude);
  FShipData->SetNavChannel(101, FViewLongitude);
  if (nav.GotoRequest != 1) return;
  // click() is used instead of setChecked() because it also emits clicked(), so the handlers that
  // end following the boat run. Otherwise following could move the chart away from the requested
  // place.
  if (chkFollow && chkFollow->isChecked()) chkFollow->click();
  // Pending passes run before the fields are filled, so that none of them
  // writes the view position over the request.
  QApplication::processEvents();
  cbxN->setCurrentIndex(nav.North ? 0 : 1);
  cbxE->setCurrentIndex(nav.East ? 0 : 1);
  std::string t;
  // The hemisphere is held by the combo boxes, so the sign is dropped here: -33 degrees with North
  // false shows as 33 and the second entry.
  Lat_1->setText(QString::number(std::abs(nav.LatDegrees)));
  Lat_2->setText(QString::fromStdString(FormatFloat("0.00", nav.LatMinutes)));
  PositionToText(true, true, HalvorixRecord.AlwaysUTMZone, nav.Latitude, nav.Longitude, false, t);
  edtNorthing->setText(QString::fromStdString(t));
  Long_1->setText(QString::number(std::abs(nav.LonDegrees)));
  Long_2->setText(QString::fromStdString(FormatFloat("0.00", nav.LonMinutes)));
  PositionToText(false, true, HalvorixRecord.AlwaysUTMZone, nav.Latitude, nav.Longitude, false, t);
  edtEasting->setText(QString::fromStdString(t));
  // Zones count from 1 and list entries from 0: zone 32 is entry 31.
  if (cboZone) cboZone->setCurrentIndex(GetUtmZone() - 1);
  if (cboNS) cboNS->setCurrentIndex(nav.Latitude >= 0 ? 0 : 1);
  // Written before the move, so that a slow or failing move does not hold up the answer to the
  // navigation program.
  FShipData->SetNavChannel(102, 0);
  if (GotoLocation) GotoLocation();
}

// ---------------------------------------------------------------------------
// Services, database server and logger
// ---------------------------------------------------------------------------

void TView3Dfrm::SetLedStatus(TKVXLED* lamp, bool on) {
  // A missing lamp is allowed, and an unchanged one is not set again.
  if (lamp && lamp->GetStatus() != on) lamp->SetStatus(on);
}

void TView3Dfrm::CheckServicesAndLogger() {
  ++FServiceChecks;
  SetLedStatus(ledVardeLog, ServiceRunning(kLoggingServiceName));
  // The lamp doubles as the memory of the server's last state, so it must be read before it is
  // set; otherwise a return of the server would go unnoticed.
  const bool wasOn = ledFirebird->GetStatus();
  const bool dbOn = ServiceRunning(kDatabaseServiceName);
  SetLedStatus(ledFirebird, dbOn);
  // A server that came back is used at once; while the height source is busy
  // the reconnection waits for the next check that finds it ready.
  if (dbOn && !wasOn) FDatabaseReconnectPending = true;
  // A server that stops again cancels a reconnection still waiting for the height source.
  if (!dbOn) FDatabaseReconnectPending = false;
  if (FDatabaseReconnectPending && FHeightSource && FHeightSource->LoaderState == 2 && dataModule_) {
    // Cleared before connecting, so an attempt that throws is not repeated at every check.
    FDatabaseReconnectPending = false;
    ++FDatabaseReconnects;
    dataModule_->Disconnect();
    dataModule_->Connect();
  }
  SetLedStatus(ledWakrel, LoggerRunning());
  // The tide height the frame loop adds comes with the same check.
  ShowTideReadout();
}

void TView3Dfrm::CentreMouseCursor() {
  // Acts only while the viewer hides its cursor, so a visible pointer is never moved under the
  // user's hand.
  if (!GLSceneViewer1 || GLSceneViewer1->cursor().shape() != Qt::BlankCursor) return;
  if (QScreen* s = screen()) {
    const QSize size = s->size();
    QCursor::setPos(s, size.width() / 2, size.height() / 2);
  }
}

bool TView3Dfrm::ServiceLevelAcceptable(bool inshore, int32_t level) {
  // Level 0 is accepted in both modes. Otherwise inshore expects 15 and deepsea 9, so inshore with
  // level 9 leads to the question in CheckServiceLevel.
  return level == 0 || level == (inshore ? 15 : 9);
}

void TView3Dfrm::CheckServiceLevel() {
  try {
    if (!FShipData) return;
    TDataRec rec{};
    if (!FShipData->ReadDataRec(rec)) return;
    const bool inshore = HalvorixRecord.InshoreMode != 0;
    if (ServiceLevelAcceptable(inshore, rec.ServiceLevel) || !FAskServiceLevel) return;
    QApplication::beep();
    // Cleared before the prompt, so the question is asked once and cannot open again from the
    // prompt's own event loop.
    FAskServiceLevel = false;
    const std::string text =
        inshore ? "Warning! Vardelog running in Deepsea mode. Do you wish to restart Vardelog in Inshore mode?"
                : "Warning! Vardelog running in Inshore mode. Do you wish to restart Vardelog in Deepsea mode?";
    if (!AskYesNo(text, PromptIcon::Warning)) return;
    // Only a service that still runs is restarted; one stopped in the meantime is not started by
    // the answer.
    if (ServiceRunning(kLoggingServiceName)) {
      StopServiceByName(kLoggingServiceName, FServicePolls, FServicePollMs);
      StartServiceByName(kLoggingServiceName, FServicePolls, FServicePollMs);
    }
  } catch (...) {
  }
}

void TView3Dfrm::ChangeForcedWrites(bool on) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool ran = false;
  std::exception_ptr failure;
  try {
    // The logging service is stopped while the database setting changes, and the ran flag makes
    // sure that a service found stopped is not started afterwards.
    if (ServiceRunning(kLoggingServiceName)) {
      StopServiceByName(kLoggingServiceName, FServicePolls, FServicePollMs);
      Pause(FServicePauseMs);
      ran = true;
    }
    // Emptied first, because the text is the only sign of failure read below and an old one would
    // be taken for a new error.
    dataModule_->LastError.clear();
    dataModule_->SetForcedWrites(on);
    if (!dataModule_->LastError.empty()) throw std::runtime_error(dataModule_->LastError);
  } catch (...) {
    // Held back until the cursor is restored and the service started again, then thrown on to the
    // caller.
    failure = std::current_exception();
  }
  QApplication::restoreOverrideCursor();
  if (ran) StartServiceByName(kLoggingServiceName, FServicePolls, FServicePollMs);
  if (failure) std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------
// Data status lamps and "Record Data"
// ---------------------------------------------------------------------------

void TView3Dfrm::UpdateDataStatus(int16_t status1, bool notFollowing, bool loggingSuspended, double depth) {
  // The bits of status1 are 1 for a bad date, 2 for the position, 4 for no depth and 8 for a depth
  // out of range. Below 2 at most the date is wrong, which still counts as good data if there is a
  // depth. Status 5 with a depth reports the date and the missing log depth and turns the depth
  // lamp off.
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
  SetHint(ledGPS, gpsHint);
  SetHint(ledDepth, depthHint);
}

void TView3Dfrm::ShowInitialDataStatus(int16_t status) {
  std::string gpsHint, depthHint;
  // Uses the same bits as UpdateDataStatus, but knows neither depth nor follow mode. Status 1
  // counts as good with a note on the date; status 6 turns both lamps off and fills both hints.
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

void TView3Dfrm::chkRecordDataClick() {
  // 1 = database logging disabled by the user.
  if (FShipData) FShipData->SetChannelValue(16, chkRecordData->isChecked() ? 0 : 1);
  UpdateCheckBoxColours();
}

void TView3Dfrm::SyncRecordData(bool loggingSuspended) {
  // Suspended and unchecked already agree, as do running and checked, and then nothing is written
  // to the ship record.
  if (loggingSuspended == !chkRecordData->isChecked()) return;
  chkRecordData->setChecked(!loggingSuspended);
  // setChecked() does not emit clicked(), so the handler is called directly; without it the box
  // would change but channel 16 and the colours would not.
  chkRecordDataClick();
}

TfrmNetInfo* TView3Dfrm::NetInfoWindow() const { return findChild<TfrmNetInfo*>(); }

void TView3Dfrm::UpdateNetInfoWindow() {
  TfrmNetInfo* info = NetInfoWindow();
  if (!info || !NetCube || !BoatCube || !FHeightSource) return;
  // The boat's model is measured when there is one, otherwise the cube that carries it.
  const sg::SceneObject* model = BoatForm ? static_cast<sg::SceneObject*>(BoatForm) : BoatCube;
  QVector3D boat = model->absolutePosition(), net = NetCube->absolutePosition();
  // Points from the net to the boat, with the height set to zero so that only the horizontal
  // direction counts.
  const QVector3D v(boat.x() - net.x(), 0, boat.z() - net.z());
  const QVector3D cube = BoatCube->absolutePosition();
  double boatLat = 0, boatLon = 0, netLat = 0, netLon = 0;
  // Scene x runs opposite to the cell's x: a cube at x = -120, z = 80 lies in cell 120, 80.
  FHeightSource->CellToLatLong(-cube.x(), cube.z(), boatLat, boatLon);
  FHeightSource->CellToLatLong(-net.x(), net.z(), netLat, netLon);
  const auto range = float(DistanceBetween(boatLat, boatLon, netLat, netLon));
  // Beyond the raster's extent only the range means anything.
  if (double(range) > double(FHeightSource->CellSize) * double(ConfigRecord.GridSize)) {
    info->SetRange(range);
    // The other fields keep their last values. With a cell size of 10 and a grid of 1000 this
    // happens beyond a range of 10000.
    return;
  }
  info->SetRange(range);
  info->SetBearing(FoldBearing(VectorBearing(v)));
  info->SetCOG(FCourse);
  info->UpdateCOGOffset();
  info->SetModelDepth(float(-TerrainDepthAt(net)));
  // A net height of 0 counts as no reading and shows 0. Otherwise height above the bottom and net
  // depth add up to the bottom's depth: 12 and 180 give 192.
  info->SetSensorDepth(FNetSensorData.NetHeight != 0 ? FNetSensorData.NetHeight + FNetSensorData.NetDepth : 0);
}

}  // namespace hx::chart
