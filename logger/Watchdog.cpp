#include "logger/Watchdog.h"

#include <cmath>

namespace hx {

double DataWatchdog::AgeSeconds(TDateTime t) const {
  return std::round((core_.Clock().Now() - t) * 86400.0 * 1000.0) / 1000.0;
}

bool DataWatchdog::Stale(TDateTime t, double limit) const { return AgeSeconds(t) > limit; }

void DataWatchdog::Tick() {
  try {
    Run();
  } catch (...) {
    // The next tick comes as usual.
  }
}

void DataWatchdog::Run() {
  using LT = LoggerText;
  LoggerCore& c = core_;
  const LoggerCore::ReceiveTimes& t = c.Times();
  auto clear = [&](LT which) { c.View().SetText(which, ""); };

  // Tide until the first one is published.
  if (!tidePublishedOnce) panel_.ComputeTide();

  // Talkers seen since the last tick.
  std::string talkers;
  for (const std::string& id : c.TalkerList()) talkers += id + ", ";
  c.View().SetText(LT::lblTalkers, talkers);
  c.ClearTalkerList();

  // Waiting for data.
  if (Stale(t.sentence, kLineAge)) {
    c.View().SetText(LT::lblLastStatus, "waiting...");
    clear(LT::StatusBarPanel1);
    panel_.ShowWaiting(true);
    clear(LT::txtTime);
    clear(LT::txtDate);
    clear(LT::txtLat);
    clear(LT::txtLong);
  } else {
    panel_.ShowWaiting(false);
  }

  // Seabed classification, only while an input type is chosen.
  if (c.Settings().RoughnessBrand() != "Disabled" && Stale(t.roughHard, kOtherAge)) {
    clear(LT::edtRough);
    clear(LT::edtHardness);
    c.Ship().SetChannelValue(chHardness, 0);
    c.Ship().SetChannelValue(chRoughness, 0);
    c.SetStatus2Bit(2, true);
  }

  // Depth; while none arrives the source alternates every tick.
  if (Stale(t.depth, kVesselAge)) {
    c.DepthReceived() = false;
    clear(LT::txtDepth);
    c.SetStatus1Bit(2, true);
    c.Ship().SetFloatChannel(chDepth, 0.0);
  }
  if (c.Status1() & (1u << 2)) c.SwapDepthSource();

  // Position; setup mode clears the warning instead.
  if (Stale(t.position, kVesselAge)) {
    clear(LT::txtLat);
    clear(LT::txtLong);
    c.RaisePositionProblem();
  }

  // GPS date and time.
  if (Stale(t.dateTime, kVesselAge)) {
    clear(LT::txtDate);
    clear(LT::txtTime);
    c.SetStatus1Bit(0, true);
    c.View().SetText(LT::lblLastFlag, std::to_string(c.Status1()));
    c.PCTimeFlag() = true;
  }

  // Database logging as the ship record has it.
  TDataRec rec;
  if (c.Ship().ReadDataRec(rec)) panel_.ShowDBLogging(rec.LoggingDisabled != 1);

  // Net values and the vessel's motion values.
  LoggerCore::NetReceived& net = c.NetFlags();
  if (Stale(t.netPosition, kOtherAge)) {
    net.position = false;
    clear(LT::txtNetLat);
    clear(LT::txtNetLong);
    c.SetStatus2Bit(4, true);
  }
  if (Stale(t.netDepth, kOtherAge)) {
    net.depth = false;
    clear(LT::txtNetDepth);
    c.SetStatus2Bit(5, true);
  }
  if (Stale(t.netHeight, kOtherAge)) {
    net.height = false;
    clear(LT::txtNetHeight);
    clear(LT::txtNetOpening);
    c.SetStatus2Bit(1, true);
  }
  if (Stale(t.netSpread, kOtherAge)) {
    net.spread = false;
    clear(LT::txtNetSpread);
  }
  if (Stale(t.netHeading, kOtherAge)) {
    net.heading = false;
    clear(LT::txtNetheading);
  }
  if (Stale(t.heading, kOtherAge)) {
    c.HeadingCurrent() = false;
    clear(LT::txtHeading);
  }
  if (Stale(t.sog, kOtherAge)) clear(LT::txtSOG);
  if (Stale(t.cog, kOtherAge)) clear(LT::txtCOG);
  if (Stale(t.netTemp, kOtherAge)) clear(LT::txtNetTemp);

  c.PublishStatus();

  // The first tick after a playback start.
  if (simulationStartMark == 1) {
    simulationStartMark = 2;
    panel_.ReadSharedSettings();
    if (panel_.TideAdjustmentOn()) panel_.ComputeTide();
  }

  // Changed settings are saved.
  if (c.SettingsChanged()) c.SaveSettings();
}

}  // namespace hx
