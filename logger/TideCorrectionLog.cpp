/*
 * Appends position and depth texts from the view to a quoted, comma-separated log. Open only picks
 * a path; the first Write with all texts present opens the file, and later ones reuse the handle.
 * Close must therefore come before a newly picked path takes effect. Errors end in Fail, which
 * closes the file, reports and returns false.
 */
#include "logger/TideCorrectionLog.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "logger/LoggerTime.h"
#include "logger/LoggerView.h"
#include "platform/CaseFs.h"

namespace hx {

namespace {

// The signed value before ". " and the hemisphere letter; empty when the
// text does not have that form.
std::string SignedPart(const std::string& text) {
  // "-12.3456. S" gives "-12.3456"; the decimal point is passed over because no space follows it.
  const size_t at = text.find(". ");
  if (at == std::string::npos || at < 2) return {};
  return text.substr(0, at);
}

}  // namespace

std::string TideCorrectionLog::Folder() const {
  if (programFolder.empty()) return {};
  // parent_path drops only what follows the last separator, so programFolder must not end in one:
  // "/opt/app" leads to "/opt/Data/TideLogs".
  const std::filesystem::path up = std::filesystem::path(programFolder).parent_path();
  return ResolveCase((up / "Data" / "TideLogs").string());
}

std::string TideCorrectionLog::FileName(TDateTime localTime, int n) {
  std::string name = FormatDateTime("ddmmyyyyhhnn", localTime);
  if (n > 1) name += "_" + std::to_string(n);
  return name + ".log";
}

bool TideCorrectionLog::Open(bool newFile) {
  if (programFolder.empty()) {
    if (onError) onError("Cannot create a depth log file without a general program path.");
    return false;
  }
  const std::string folder = Folder();
  // A folder that cannot be made shows at the first line.
  ForceDirectoriesCI(folder);
  namespace fs = std::filesystem;
  if (!newFile) {
    std::string newest;
    fs::file_time_type newestTime{};
    for (const std::string& name : ListDirectoryCI(folder, true, false)) {
      if (name.size() < 4 || !SameNameCI(name.substr(name.size() - 4), ".log")) continue;
      std::error_code ec;
      const fs::file_time_type t = fs::last_write_time(fs::path(folder) / name, ec);
      // A file whose time cannot be read is passed over rather than ending the search.
      if (ec) continue;
      if (newest.empty() || t > newestTime) {
        newest = name;
        newestTime = t;
      }
    }
    if (!newest.empty()) {
      path_ = (fs::path(folder) / newest).string();
      return true;
    }
  }
  // Names are exact to the minute, so a second log within the same minute gets "_2". Nothing is
  // created here; the name is taken once Write opens the file.
  for (int n = 1;; ++n) {
    const std::string candidate = (fs::path(folder) / FileName(clock_.Now(), n)).string();
    if (!FileExistsCI(candidate)) {
      path_ = candidate;
      return true;
    }
  }
}

bool TideCorrectionLog::Write(const LoggerView& view) {
  if (path_.empty()) return true;
  const std::string date = view.Text(LoggerText::txtDate), time = view.Text(LoggerText::txtTime);
  const std::string latText = view.Text(LoggerText::txtLat), lonText = view.Text(LoggerText::txtLong);
  const std::string depth = view.Text(LoggerText::txtDepth);
  // An incomplete set of texts is no error: the line is skipped, and true keeps logging switched
  // on.
  if (date.empty() || time.empty() || latText.empty() || lonText.empty() || depth.empty()) return true;
  if (!file_) {
    // Append mode keeps the lines of a resumed log, and binary mode keeps the CR LF below as
    // written.
    file_ = std::fopen(ResolveCase(path_).c_str(), "ab");
    if (!file_) return Fail("Cannot open the tide correction log " + path_ + ": " + std::strerror(errno) + ".");
  }
  const std::string lat = SignedPart(latText), lon = SignedPart(lonText);
  if (lat.empty() || lon.empty()) return true;
  const std::string q = "\",\"";
  const std::string line = "\"" + date + q + time + q + lat + q + lon + q + depth + "\"\r\n";
  // Flushing after each line hands it to the system at once and brings a write error up here
  // rather than at Close.
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0)
    return Fail("Cannot write the tide correction log " + path_ + ": " + std::strerror(errno) + ".");
  return true;
}

void TideCorrectionLog::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool TideCorrectionLog::Fail(const std::string& text) {
  // The message was built before this call, so closing cannot disturb the errno it reports, and
  // onError already finds the file closed.
  Close();
  if (onError) onError(text + " Tide correction logging is switched off.");
  return false;
}

}  // namespace hx
