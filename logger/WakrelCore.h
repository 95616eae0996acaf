#pragma once
// The logger core of the running program: the dispatcher's recorder and
// missed-line log go to the NMEA recorder.
#include "logger/LoggerCore.h"
#include "logger/NmeaRecorder.h"

namespace hx {

class WakrelCore : public LoggerCore {
 public:
  WakrelCore(LoggerSettings& settings, TShipData& ship, LoggerView& view, const LoggerClock& clock = DefaultClock())
      : LoggerCore(settings, ship, view, clock), recorder_(*this) {}

  NmeaRecorder& Recorder() { return recorder_; }
  void RecordNmeaLine(std::string_view line) override { recorder_.RecordNmeaLine(line); }
  void LogMissedLine(std::string_view line) override { recorder_.LogMissedLine(line); }

 private:
  NmeaRecorder recorder_;
};

}  // namespace hx
