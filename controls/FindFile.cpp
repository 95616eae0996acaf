/*
 * Walks a folder tree and reports matching entries through callbacks before Execute returns.
 * Execute turns the location and file name into a full folder and a mask; SearchFolder then asks
 * OnNewFolder, filters each entry by mask and attributes, and descends once the folder's own
 * entries are done. The setters for the name and location throw on a bad value and keep the
 * earlier one.
 */
#include "controls/FindFile.h"

#include <QRegularExpression>
#include <sys/stat.h>

#include <filesystem>

#include "foundation/DateTime.h"
#include "platform/CaseFs.h"

namespace hx {

std::string RemoveTrailingBackslash(const std::string& text) {
  // One separator at most is removed. The length test keeps "/" and the colon test keeps a drive
  // root.
  if (text.size() > 1 && (text.back() == '\\' || text.back() == '/') && text[text.size() - 2] != ':')
    return text.substr(0, text.size() - 1);
  return text;
}

TFindFile::TFindFile(QObject* owner) : QObject(owner) {}

void TFindFile::SetFilename(const std::string& v) {
  if (v.find('/') != std::string::npos || v.find('\\') != std::string::npos)
    throw EFindFileError(v + "\n\rInvalid filename specified");
  filename_ = v;
}

void TFindFile::SetLocation(const std::string& v) {
  if (!v.empty()) {
    std::error_code ec;
    const std::string full = std::filesystem::absolute(v, ec).lexically_normal().string();
    if (!DirectoryExistsCI(full)) throw EFindFileError(RemoveTrailingBackslash(full) + "\n\rdirectory does not exists");
  }
  // Kept as given, so a relative folder is resolved again in Execute, against the current
  // directory of that moment. Empty means the current directory itself.
  location_ = RemoveTrailingBackslash(v);
}

bool TFindFile::MatchesMask(const std::string& name, const std::string& mask) {
  auto match = [&name](const std::string& m) {
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(QString::fromStdString(m)),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(QString::fromStdString(name)).hasMatch();
  };
  // Both take every name, with or without a dot, so no pattern needs building.
  if (mask == "*.*" || mask == "*") return true;
  if (match(mask)) return true;
  // "name.*" also takes a name without an extension, as on Windows.
  return mask.size() > 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 && match(mask.substr(0, mask.size() - 2));
}

void TFindFile::Execute() {
  std::error_code ec;
  std::string folder = location_.empty() ? std::filesystem::current_path(ec).string()
                                         : std::filesystem::absolute(location_, ec).lexically_normal().string();
  folder = RemoveTrailingBackslash(ResolveCase(folder));
  std::string mask = filename_.empty() ? "*.*" : filename_;
  // "report" becomes "report.*", which finds "report.txt" and also plain "report".
  if (mask.find('.') == std::string::npos) mask += ".*";
  SearchFolder(folder, mask);
}

void TFindFile::SearchFolder(const std::string& folder, const std::string& mask) {
  if (OnNewFolder) {
    bool ignore = false;
    OnNewFolder(this, folder, ignore);
    // Skips the folder with everything below it; the starting folder is asked about too.
    if (ignore) return;
  }
  const std::string base = folder == "/" ? folder : folder + "/";
  std::vector<std::string> subfolders;
  for (const std::string& name : ListDirectoryCI(folder, true, true)) {
    // Names with a leading dot are neither reported nor entered.
    if (name.empty() || name[0] == '.') continue;
    const std::string path = base + name;
    struct stat st {};
    struct stat lst {};
    if (::stat(path.c_str(), &st) != 0) continue;  // a dangling link
    // stat follows links, so a link to a folder looks like a folder above; lstat is what tells
    // them apart.
    const bool isLink = ::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
    TSearchRec rec;
    rec.Name = name;
    rec.Size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
    if (S_ISDIR(st.st_mode)) {
      rec.Attr = ffDirectory;
      // Collected before the mask is tested, so "*.txt" still searches folders whose own names do
      // not match.
      if (!isLink) subfolders.push_back(path);
    } else {
      rec.Attr = ffArchive;
      // Read-only means no write bit for anyone: 0444 counts, 0644 does not.
      if ((st.st_mode & 0222) == 0) rec.Attr |= ffReadonly;
    }
    rec.Time = UnixToDateTime(static_cast<double>(st.st_mtime));
    if (!MatchesMask(name, mask)) continue;
    const bool plain = rec.Attr == 0 || rec.Attr == ffNormal;
    // One shared attribute is enough: a read-only file has 2 + 4 = 6 and passes a choice of
    // either. The initial choice lacks ffDirectory, so folders are walked but not reported.
    if ((plain && (attributes_ & ffNormal)) || (rec.Attr & attributes_ & ~ffNormal)) {
      if (OnFound) OnFound(this, folder, rec);
    }
  }
  if (!subfolders_) return;
  for (const std::string& sub : subfolders) SearchFolder(sub, mask);
}

}  // namespace hx
