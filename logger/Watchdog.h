#pragma once
// The 6-second data watchdog: ages out what the instruments stopped sending,
// raises the matching status bits and publishes them, keeps the talker list
// and the waiting state current and saves changed settings. It runs on the
// core's clock, so tests (and simulations) decide how old a value is.
#include "logger/LoggerCore.h"

namespace hx {

// What a tick changes outside the core and its view.
class WatchdogPanel {
 public:
  virtual ~WatchdogPanel() = default;
  // Caption of the "Incoming Data" window: waiting or processing.
  virtual void ShowWaiting(bool waiting) = 0;
  // chkEnableLogging and lblLastDBLogging from the ship record's word.
  virtual void ShowDBLogging(bool active) = 0;
  // The tide cycle's share of the tick.
  virtual void ComputeTide() {}
  virtual bool TideAdjustmentOn() const { return false; }
  virtual void ReadSharedSettings() {}
};

class DataWatchdog {
 public:
  // Age limits in seconds; a value exactly at its limit is still fresh.
  static constexpr double kLineAge = 10;
  static constexpr double kVesselAge = 15;  // position, depth, GPS date and time
  static constexpr double kOtherAge = 30;

  DataWatchdog(LoggerCore& core, WatchdogPanel& panel) : core_(core), panel_(panel) {}

  // One tick. Errors end the tick early; they do not escape.
  void Tick();

  // Set by the tide cycle when it published a tide; cleared by a playback start.
  bool tidePublishedOnce = false;
  // 0 at start, 1 after a playback start, 2 once a tick has handled it.
  int simulationStartMark = 0;

  // Seconds from t to the core's now, to the millisecond.
  double AgeSeconds(TDateTime t) const;
  bool Stale(TDateTime t, double limit) const;

 private:
  void Run();

  LoggerCore& core_;
  WatchdogPanel& panel_;
};

}  // namespace hx
