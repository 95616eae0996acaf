#pragma once
// The tide correction log: one quoted line of the "Incoming Data" window's
// date, time, latitude, longitude and depth texts per change of the vessel's
// position, for correcting the soundings for tide after the trip. The files
// live in "Data/TideLogs" beside the program's folder, named by the local
// time they were started ("ddmmyyyyhhnn.log", then "_2", "_3" ...).
//
// The writer never lets an error reach the position filter that calls it: a
// file that cannot be opened or written is told once through onError and
// Write returns false, upon which the owner switches logging off.
#include <cstdio>
#include <functional>
#include <string>

#include "foundation/DateTime.h"

namespace hx {

class LoggerClock;
class LoggerView;

class TideCorrectionLog {
 public:
  explicit TideCorrectionLog(const LoggerClock& clock) : clock_(clock) {}
  ~TideCorrectionLog() { Close(); }
  TideCorrectionLog(const TideCorrectionLog&) = delete;
  TideCorrectionLog& operator=(const TideCorrectionLog&) = delete;

  // The folder the program runs from; the log folder is found from it.
  std::string programFolder;
  std::function<void(const std::string& text)> onError;

  // <program folder>/../Data/TideLogs, with existing entries in any case.
  std::string Folder() const;
  // "ddmmyyyyhhnn" with "_<n>" for n > 1, and ".log".
  static std::string FileName(TDateTime localTime, int n = 1);
  // Chooses the log path: the newest "*.log" of the folder unless newFile,
  // else a new name. False (and told) when the program's folder is unknown.
  bool Open(bool newFile);
  // Appends the line of the view's texts, opening the file at the first line.
  // True when written or when there was nothing to write; false when the file
  // could not be opened or written (told once).
  bool Write(const LoggerView& view);
  void Close();

  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Path() const { return path_; }

 private:
  bool Fail(const std::string& text);

  const LoggerClock& clock_;
  std::string path_;
  std::FILE* file_ = nullptr;
};

}  // namespace hx
