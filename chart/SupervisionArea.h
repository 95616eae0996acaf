#pragma once
// The chart window's supervision: the ten-minute work (restart request of the
// logging service, backup reminder), the one-second work (navigation block,
// rescale after a zoom, the 20-second check of services and logger, the
// terrain-matched net's heading history and search sector), the lamps of the
// tool row and their hints, "Record Data" against the ship record, the
// logging service's level and the database's forced writes.
//
// It owns its timers, lamps and the "Record Data" box; what it asks of the
// rest of the window goes through TNeeds.
#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "chart/ChartContext.h"
#include "platform/Processes.h"

class QBoxLayout;
class QCheckBox;
class QWidget;
class QTimer;

namespace hx {
class TKVXLED;
struct TNavRecord;
}  // namespace hx

namespace hx::chart {

class TSupervisionArea {
 public:
  // What the supervision asks of the rest of the window.
  class TNeeds {
   public:
    virtual ~TNeeds() = default;
    // Boat, heading arrow, net and marks take the camera's scale factor (the
    // one-second work after a zoom); clears the context's rescale request.
    virtual void RescaleToCamera() {}
    // The net matcher's search sector behind the boat is shown or hidden as
    // the net dialog and the net system ask.
    virtual void UpdateSearchSector() {}
    // The tide read-out, which also sets the tide height the frame loop adds.
    virtual void ShowTideReadout() {}
    // "Follow Boat" is unticked when it is ticked (its click handler runs).
    virtual void StopFollowingBoat() {}
    // The position fields take a go-to request of the navigation program.
    virtual void ShowRequestedPosition(const TNavRecord& /*nav*/) {}
    // "Goto Location": the view moves to the position fields.
    virtual void GotoPositionFields() {}
    // "Backup Database".
    virtual void StartDatabaseBackup() {}
    // The "Follow Boat" and "Record Data" captions take their state's colours.
    virtual void RecolourCheckBoxes() {}
  };

  // Builds "Record Data" and the lamps at the end of toolRow (on its parent
  // widget) and the two timers (children of the context's window), and
  // connects them.
  TSupervisionArea(TChartContext& ctx, TNeeds& needs, QBoxLayout* toolRow);
  ~TSupervisionArea();
  TSupervisionArea(const TSupervisionArea&) = delete;
  TSupervisionArea& operator=(const TSupervisionArea&) = delete;

  // Starts both timers and runs the first checks (end of showing the window).
  void StartSupervision();
  // The ten-minute work: restart request, backup reminder. Re-arms tmrSystem
  // whatever happens.
  void tmrSystemTimer();
  // The one-second work while the height source is ready.
  void tmrOneSecTimer();
  void PollNavigationBlock();
  void CheckServicesAndLogger();
  // A click on the logger's lamp checks services and logger at once.
  void shpWakrelMouseUp();
  // Asks once per run to restart the logging service when its level belongs
  // to the other run mode.
  void CheckServiceLevel();
  // Stops the logging service while the database's write mode changes, and
  // starts it again even when the change fails (the failure is rethrown).
  void ChangeForcedWrites(bool on);

  // The GPS and sounder lamps and their hints from a fix's status word.
  void UpdateDataStatus(int16_t status1, bool notFollowing, bool loggingSuspended, double depth);
  void ShowInitialDataStatus(int16_t status);
  // The frame loop's data status: the lamps (UpdateDataStatus), then "Record
  // Data" following the record's logging switch (SyncRecordData).
  void ShowFixStatus(int16_t status1, bool notFollowing, bool loggingSuspended, double depth, bool recordSwitchOff);
  // The roughness/hardness lamp from a fix (with seabed classes on), and its
  // resting state when they are switched off.
  void ShowRHStatus(bool invalid, bool haveValues);
  void ResetRHStatus();
  // The GPS lamp's colour from the frame loop's fix checks: blue while no
  // valid sentences come or fixes jump, lime again once one is accepted.
  using TFixCheck = hx::chart::TFixCheck;
  void ShowFixCheck(TFixCheck check);
  static void SetLedStatus(TKVXLED* lamp, bool on);

  // "Record Data": writes the logging switch of the ship record.
  void chkRecordDataClick();
  // The box follows the record's switch (a change runs the click handler).
  void SyncRecordData(bool loggingSuspended);
  bool RecordDataOn() const;

  // Due when today is strictly more than `days` after the last backup;
  // days <= 0 never is.
  static bool BackupDue(double today, double lastBackup, int64_t days);
  static std::string BackupReminderText(double today, double lastBackup);
  // Reads (and creates as today) "LastBackup"; shows the reminder when due.
  void CheckBackupDue();
  void ShowBackupReminder();
  // The acceptable service levels of a run mode (0 in both).
  static bool ServiceLevelAcceptable(bool inshore, int32_t level);

  // The controls, for the window's colours and layout and for tests.
  QCheckBox* RecordDataBox() const { return chkRecordData; }
  TKVXLED* GPSLamp() const { return ledGPS; }
  TKVXLED* DepthLamp() const { return ledDepth; }
  TKVXLED* RHLamp() const { return ledRH; }
  TKVXLED* FirebirdLamp() const { return ledFirebird; }
  TKVXLED* WakrelLamp() const { return ledWakrel; }
  TKVXLED* VardeLogLamp() const { return ledVardeLog; }
  QTimer* SystemTimer() const { return tmrSystem; }
  QTimer* OneSecondTimer() const { return tmrOneSec; }
  // The one-second work stops (the window closes).
  void StopOneSecondWork();

  // The backup reminder is shown at the next ten-minute work when due.
  bool BackupReminderArmed() const { return FBackupReminderArmed; }
  void SetBackupReminderArmed(bool armed) { FBackupReminderArmed = armed; }
  double LastBackupReminder() const { return FLastBackupReminder; }
  void SetLastBackupReminder(double when) { FLastBackupReminder = when; }
  // The logging service's level is checked once at the next camera change.
  bool AskServiceLevel() const { return FAskServiceLevel; }
  void SetAskServiceLevel(bool ask) { FAskServiceLevel = ask; }
  // The 20-second work runs on the next one-second tick.
  void RunTwentySecondWorkNextTick() { FSecondsCounter = 19; }
  // ---- asked by BoatNet
  // The terrain-matching work runs on the next tick.
  void RunNetMatchingCheckSoon() { RunTwentySecondWorkNextTick(); }
  // ---- asked by the tracks area
  // The last lamp of the tool row; the tracking lamps follow it.
  QWidget* LastToolRowLamp() const;
  double SecondsCounter() const { return FSecondsCounter; }
  // Pause of the restart request and the forced-writes switch (ms), and the
  // polls of a service start or stop: count and interval (ms).
  void SetServicePauseMs(int ms) { FServicePauseMs = ms; }
  std::pair<int, int> ServicePolls() const { return {FServicePolls, FServicePollMs}; }
  void SetServicePolls(int count, int intervalMs) {
    FServicePolls = count;
    FServicePollMs = intervalMs;
  }
  int64_t ServiceChecks() const { return FServiceChecks; }

  // Runs the backup reminder window with its text; returns its modal result
  // (tests replace it).
  std::function<int(const std::string& text)> RunBackupReminder;
  // The database backup; run when the reminder answers Yes.
  std::function<void()> StartBackup;
  // "Goto Location" of the position fields, after a go-to request filled them.
  std::function<void()> GotoLocation;

  // ---- asked by ShowClose
  // At show: "Record Data" follows the ship record once the window's data is
  // initialised.
  void SyncRecordDataOnceReady(bool dataReady);

 private:
  // Controls (design names).
  QCheckBox* chkRecordData = nullptr;
  TKVXLED* ledGPS = nullptr;
  TKVXLED* ledDepth = nullptr;
  TKVXLED* ledRH = nullptr;
  TKVXLED* ledFirebird = nullptr;
  TKVXLED* ledWakrel = nullptr;
  TKVXLED* ledVardeLog = nullptr;
  QTimer* tmrSystem = nullptr;
  QTimer* tmrOneSec = nullptr;

  bool FBackupReminderArmed = false;
  bool FAskServiceLevel = false;
  // One-second ticks since the last 20-second work; the net display sets 19
  // so that the work runs on the next tick.
  double FSecondsCounter = 0;
  // The heap's freed pages go back to the system once resident memory has
  // grown 16 MB since the last give-back (checked in the one-second work).
  FreedMemoryGiver FFreedMemory{16ull << 20};
  double FLastBackupReminder = 0;
  double FLastBackupDate = 0;
  int FServicePauseMs = 2000;
  int FServicePolls = 10, FServicePollMs = 1000;
  int64_t FBackupReminders = 0, FServiceChecks = 0, FDatabaseReconnects = 0;
  bool FDatabaseReconnectPending = false;

  TChartContext& ctx_;
  TNeeds& needs_;
  // The receiver of the controls' signals and the lamp's click: the
  // connections end with the area.
  QObject guard_;
};

}  // namespace hx::chart
