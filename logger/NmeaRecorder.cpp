/*
 * Gathers incoming sentences in memory and appends them in groups to a text file named after the
 * day, and writes two further logs of its own. RecordNmeaLine drives the recorder: it tests the
 * settings, the stop date and the interval, opens the file when a line is due and hands a full
 * group to WriteBuffer. A failed write closes the file, and a later due line opens it again. The
 * interval state, logDue and logWindowEnd, lives in LoggerCore. Close has to run before
 * destruction if the lines still gathered are to be kept.
 */
#include "logger/NmeaRecorder.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "foundation/Records.h"
#include "logger/LoggerCore.h"
#include "logger/LoggerText.h"
#include "platform/CaseFs.h"
#include "platform/Prefix.h"

namespace hx {

namespace {

// Date-times count in days, so a second is 1/86400.
constexpr double kSecond = 1.0 / 86400.0;

// Seconds of the four time intervals ("Every 5 seconds" .. "Every minute").
int IntervalSeconds(int index) {
  switch (index) {
    case 6: return 5;
    case 7: return 10;
    case 8: return 30;
    case 9: return 60;
    default: return 0;
  }
}

// a later than b, to the millisecond (the clock's resolution).
bool Later(TDateTime a, TDateTime b) { return std::llround((a - b) * 86400000.0) > 0; }

std::string TwoDigits(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

}  // namespace

std::string WakrelLogPath() { return JoinPath(ConfigRecord.DataPath, "WakrelLog.txt"); }
std::string WakrelOldLogPath() { return JoinPath(ConfigRecord.DataPath, "WakrelLog.old.txt"); }

void WriteWakrelLog(const std::string& text, bool append) {
  // The lock covers the size test, the move and the write, and also the global path override that
  // is set just before the write.
  static std::mutex oneAtATime;
  const std::lock_guard<std::mutex> hold(oneAtATime);
  const std::string path = ResolveCase(WakrelLogPath());
  if (append) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // A log that does not exist yet gives an error here and is simply created by the write.
    if (!ec && size >= static_cast<std::uintmax_t>(kWakrelLogLimit)) {
      std::filesystem::rename(path, ResolveCase(WakrelOldLogPath()), ec);
      // A log that cannot be moved aside starts afresh rather than grow
      // without end.
      if (ec) append = false;
    }
  }
  BootLogPathOverride = path;
  WriteBootLog(text, append);
}

NmeaRecorder::NmeaRecorder(LoggerCore& core) : core_(core) {}

// Closes the file without writing gathered lines; Close does that.
NmeaRecorder::~NmeaRecorder() {
  if (file_) std::fclose(file_);
}

std::string NmeaRecorder::RecordingFolder() { return JoinPath(ConfigRecord.DataPath, "NMEAlogs"); }

// Day and month are padded to two digits and the year to four: day 5, month 3, year 987 gives
// "05030987.txt".
std::string NmeaRecorder::RecordingFileName(TDateTime day) {
  int y, m, d;
  DecodeDate(day, y, m, d);
  std::string year = std::to_string(y);
  while (year.size() < 4) year.insert(year.begin(), '0');
  return JoinPath(RecordingFolder(), TwoDigits(d) + TwoDigits(m) + year + ".txt");
}

std::string NmeaRecorder::MissedLogPath() {
  return JoinPath(JoinPath(ConfigRecord.DataPath, "Wakrel"), "MissedDataLog.txt");
}

void NmeaRecorder::Fail(const std::string& text) {
  // The flag is cleared by a successful group write, not by a successful Open.
  if (failing_) return;
  failing_ = true;
  if (onError) onError(text);
}

bool NmeaRecorder::Open() {
  const TDateTime now = core_.Clock().Now();
  const std::string folder = ForceDirectoriesCI(RecordingFolder());
  if (folder.empty()) {
    Fail("Unable to create the NMEA log folder " + RecordingFolder());
    return false;
  }
  const std::string path = ResolveCase(RecordingFileName(now));
  // Append mode lets a second opening on the same day continue the file.
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) {
    Fail("Unable to open the NMEA log file " + path + ": " + std::strerror(errno));
    return false;
  }
  file_ = f;
  path_ = path;
  return true;
}

bool NmeaRecorder::WriteBuffer() {
  if (!file_) return false;
  bool ok = true;
  for (const std::string& l : buffer_) {
    if (std::fwrite(l.data(), 1, l.size(), file_) != l.size() || std::fwrite("\r\n", 1, 2, file_) != 2) {
      ok = false;
      break;
    }
  }
  // Flushing each group brings a full disk to light here, while the failure can still be reported.
  if (ok && std::fflush(file_) != 0) ok = false;
  // Emptied on failure too, so the gathered lines cannot pile up while the disk stays full.
  buffer_.clear();
  if (ok) {
    failing_ = false;
    return true;
  }
  // The group is lost; the next due line opens the file again.
  const int err = errno;
  Fail("Unable to write the NMEA log file " + path_ + ": " + std::strerror(err));
  std::clearerr(file_);
  std::fclose(file_);
  file_ = nullptr;
  path_.clear();
  return false;
}

void NmeaRecorder::RecordNmeaLine(std::string_view line) {
  const LoggerSettings& s = core_.Settings();
  if (!s.chkSimLog || line.empty()) return;
  const TDateTime now = core_.Clock().Now();

  // A stop date of 0 is shown (and meant) as tomorrow.
  if (s.chkStopDate) {
    const TDateTime stop = s.dtpStopDate == 0 ? now + 1 : s.dtpStopDate;
    // Whole days are compared: recording ends as the stop date begins. With a stop date of 0 the
    // stop is one day ahead of now and is never reached.
    if (std::floor(now) >= std::floor(stop)) {
      Close();
      return;
    }
  }

  const int interval = s.cbxLogInterval;
  bool due = true;
  if (interval >= 1 && interval <= 5) {
    // These choices use a window set outside this method; here it is only ended, once 3 seconds
    // have passed since its end.
    if (Later(now, core_.logWindowEnd + 3 * kSecond)) core_.logDue = false;
    due = core_.logDue;
  } else if (interval >= 6 && interval <= 9) {
    // With the 5-second choice, a line at second 0 after a long gap sets the window end to 5 and
    // is itself dropped. Lines up to second 5 are gathered, later ones left out, and the first
    // line after second 8 opens the next window.
    if (Later(now, core_.logWindowEnd + 3 * kSecond)) {
      core_.logWindowEnd = now + IntervalSeconds(interval) * kSecond;
      due = false;
    }
  }
  if (!due) return;

  if (!file_ && !Open()) return;

  const bool taken = interval == 0 || !Later(now, core_.logWindowEnd);
  if (taken) {
    std::string clean;
    // Line ends are removed because WriteBuffer adds its own; a line of nothing else is not
    // gathered.
    clean.reserve(line.size());
    for (char c : line)
      if (c != '\r' && c != '\n') clean += c;
    if (!clean.empty()) buffer_.push_back(std::move(clean));
  }
  if (buffer_.size() >= kGroup) WriteBuffer();
}

void NmeaRecorder::Close() {
  if (!file_) return;
  if (!buffer_.empty()) WriteBuffer();
  // Tested again because a failed WriteBuffer has already closed the file and cleared the pointer.
  if (file_) std::fclose(file_);
  file_ = nullptr;
  path_.clear();
}

// Opens and closes the file for each line, so nothing is held between calls; failures are dropped
// silently.
void NmeaRecorder::LogMissedLine(std::string_view line) {
  if (logtext::Trim(line).empty()) return;
  const std::string folder = ForceDirectoriesCI(JoinPath(ConfigRecord.DataPath, "Wakrel"));
  if (folder.empty()) return;
  const std::string path = ResolveCase(JoinPath(folder, "MissedDataLog.txt"));
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fwrite("\r\n", 1, 2, f);
  std::fclose(f);
}

}  // namespace hx
