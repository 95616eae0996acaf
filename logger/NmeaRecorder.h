#pragma once
// The NMEA recorder and the missed-data log. The recorder keeps the incoming
// sentences in "NMEAlogs/ddmmyyyy.txt" of the data folder (the date of the
// day the file was opened), by the interval and stop-date choices of the
// settings; the missed-data log keeps, for support, the lines no decoder used.
//
// Neither ever lets an error reach the dispatcher: a folder that cannot be
// made or a file that cannot be written (a full disk) is told once through
// onError and told again only after a write has succeeded in between.
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/DateTime.h"

namespace hx {

class LoggerCore;

// The logger's boot log "WakrelLog.txt" in the data folder: the suite's
// boot-log line form; append off starts the file afresh. The position trace
// writes two lines per fix, so a line that finds the file at kWakrelLogLimit
// bytes moves it to "WakrelLog.old.txt" (replacing the one there) and goes
// into a new file: the log goes on, and both together stay within twice the
// limit. Errors are swallowed; lines from several threads are written one
// at a time.
constexpr long long kWakrelLogLimit = 1 << 20;
std::string WakrelLogPath();
std::string WakrelOldLogPath();
void WriteWakrelLog(const std::string& text, bool append);

class NmeaRecorder {
 public:
  // Lines gathered before they go to the file as one group.
  static constexpr size_t kGroup = 11;

  explicit NmeaRecorder(LoggerCore& core);
  ~NmeaRecorder();
  NmeaRecorder(const NmeaRecorder&) = delete;
  NmeaRecorder& operator=(const NmeaRecorder&) = delete;

  // Every line the dispatcher passes with the record flag set.
  void RecordNmeaLine(std::string_view line);
  // A line no decoder used, while "Record NMEA not processed" is ticked.
  void LogMissedLine(std::string_view line);
  // Writes the lines still gathered into the open file and closes it.
  void Close();

  bool IsOpen() const { return file_ != nullptr; }
  const std::string& OpenPath() const { return path_; }
  size_t Buffered() const { return buffer_.size(); }

  static std::string RecordingFolder();                // <data>/NMEAlogs
  static std::string RecordingFileName(TDateTime day);  // <data>/NMEAlogs/ddmmyyyy.txt
  static std::string MissedLogPath();                  // <data>/Wakrel/MissedDataLog.txt

  std::function<void(const std::string& text)> onError;

 private:
  bool Open();
  bool WriteBuffer();
  void Fail(const std::string& text);

  LoggerCore& core_;
  std::FILE* file_ = nullptr;
  std::string path_;
  std::vector<std::string> buffer_;
  bool failing_ = false;
};

}  // namespace hx
