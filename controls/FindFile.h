#pragma once
// TFindFile: walks a folder (and, when asked, its subfolders) and reports
// every entry that matches a file mask (without regard to case) and an
// attribute choice. Symbolic links to folders are reported but never
// entered, so a link loop cannot make the walk endless.
#include <QObject>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace hx {

class EFindFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TFileAttribute : uint8_t {
  ffNormal = 1,
  ffArchive = 2,
  ffReadonly = 4,
  ffHidden = 8,
  ffSystem = 16,
  ffDirectory = 32,
};
using TFileAttributes = uint8_t;

// One entry found (the platform's search record). On Linux a regular file
// carries the archive attribute, and read-only when it has no write
// permission; a folder the directory attribute.
struct TSearchRec {
  std::string Name;
  int64_t Size = 0;
  TFileAttributes Attr = 0;
  double Time = 0;  // modification time (UTC), days since 1899-12-30
};

// "C:\\" keeps its backslash, "C:\\data\\" loses it; "/" stays, "/data/" loses it.
std::string RemoveTrailingBackslash(const std::string& text);

class TFindFile : public QObject {
 public:
  explicit TFindFile(QObject* owner = nullptr);

  TFileAttributes Attributes() const { return attributes_; }
  void SetAttributes(TFileAttributes v) { attributes_ = v; }
  const std::string& Filename() const { return filename_; }
  void SetFilename(const std::string& v);  // EFindFileError for a value with a folder part
  const std::string& Location() const { return location_; }
  void SetLocation(const std::string& v);  // EFindFileError for a folder that does not exist
  bool Subfolders() const { return subfolders_; }
  void SetSubfolders(bool v) { subfolders_ = v; }

  std::function<void(TFindFile* sender, const std::string& folder, TSearchRec& info)> OnFound;
  std::function<void(TFindFile* sender, const std::string& folder, bool& ignoreFolder)> OnNewFolder;

  // Runs the search; returns when it is complete.
  void Execute();

  // Whether a name matches a mask ("*", "?", without regard to case; "x.*"
  // also matches "x").
  static bool MatchesMask(const std::string& name, const std::string& mask);

 private:
  void SearchFolder(const std::string& folder, const std::string& mask);

  TFileAttributes attributes_ = ffNormal | ffArchive | ffReadonly | ffHidden | ffSystem;
  std::string filename_ = "*.*";
  std::string location_;
  bool subfolders_ = true;
};

}  // namespace hx
