#pragma once
// The logger core of the running program: the dispatcher's recorder and
// missed-line log go to the NMEA recorder, the position filter's tide
// correction lines to the tide correction log.
#include <functional>

#include "logger/LoggerCore.h"
#include "logger/NmeaRecorder.h"
#include "logger/TideCorrectionLog.h"

namespace hx {

class WakrelCore : public LoggerCore {
 public:
  WakrelCore(LoggerSettings& settings, TShipData& ship, LoggerView& view, const LoggerClock& clock = DefaultClock())
      : LoggerCore(settings, ship, view, clock), recorder_(*this), tideLog_(clock) {}

  NmeaRecorder& Recorder() { return recorder_; }
  TideCorrectionLog& TideLog() { return tideLog_; }
  // Called when the tide correction log failed (already told): the owner
  // switches logging off in its controls too.
  std::function<void()> onTideLogFailed;
  void RecordNmeaLine(std::string_view line) override { recorder_.RecordNmeaLine(line); }
  void LogMissedLine(std::string_view line) override { recorder_.LogMissedLine(line); }
  // A failing log switches itself off and never raises into the filter.
  void WriteTideCorrectionLine() override {
    if (!tideCorrectionLogging || tideLog_.Write(View())) return;
    if (onTideLogFailed) onTideLogFailed();
    tideCorrectionLogging = false;
  }

 private:
  NmeaRecorder recorder_;
  TideCorrectionLog tideLog_;
};

}  // namespace hx
