/*
 * Maps a path onto the spelling found on disk and builds the existence, create, delete and list
 * calls on that. ResolveCase walks the path one component at a time; the functions that take a
 * path send it through there first and then ask std::filesystem with an error code, so failure
 * comes back as false or an empty result. Nothing is cached between calls.
 */
#include "platform/CaseFs.h"

#include <QString>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace hx {

bool SameNameCI(const std::string& a, const std::string& b) {
  if (a == b) return true;
  return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
             .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

std::string ResolveCase(const std::string& path) {
  if (path.empty()) return path;
  fs::path in(path);
  fs::path out = in.root_path();
  bool missing = false;  // once a component is missing, the rest keep their spelling
  std::error_code ec;
  for (const fs::path& part : in.relative_path()) {
    const std::string name = part.string();
    if (missing || name == "." || name == ".." || name.empty()) {
      out /= part;
      continue;
    }
    fs::path exact = out / part;
    // symlink_status does not follow links, so a link whose target is gone still counts as an
    // existing entry.
    if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) {
      out = exact;
      continue;
    }
    ec.clear();
    fs::path found;
    // The first component of a relative path has no prefix yet, so the current folder is scanned;
    // only the entry's name is appended, which keeps the result relative.
    fs::path dir = out.empty() ? fs::path(".") : out;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string entry = it->path().filename().string();
      if (SameNameCI(entry, name)) {
        found = it->path().filename();
        break;
      }
    }
    if (found.empty()) {
      missing = true;
      out /= part;
    } else {
      out /= found;
    }
    ec.clear();
  }
  std::string result = out.string();
  // Keep a trailing separator the caller gave.
  if ((path.back() == '/') && (result.empty() || result.back() != '/')) result += '/';
  return result;
}

bool FileExistsCI(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(ResolveCase(path), ec);
}

bool DirectoryExistsCI(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(ResolveCase(path), ec);
}

std::string ForceDirectoriesCI(const std::string& path) {
  std::string resolved = ResolveCase(path);
  std::error_code ec;
  fs::create_directories(resolved, ec);
  if (ec || !fs::is_directory(resolved, ec)) return {};
  return resolved;
}

bool DeleteFileCI(const std::string& path) {
  std::error_code ec;
  // Also false when there was nothing to delete.
  return fs::remove(ResolveCase(path), ec) && !ec;
}

std::vector<std::string> ListDirectoryCI(const std::string& folder, bool files, bool folders) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(ResolveCase(folder), ec), end; !ec && it != end; it.increment(ec)) {
    // With its own error code, an entry whose type cannot be read counts as a file and does not
    // end the loop.
    std::error_code e2;
    const bool isDir = it->is_directory(e2);
    if ((isDir && folders) || (!isDir && files)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return QString::fromUtf8(a.c_str()).compare(QString::fromUtf8(b.c_str()), Qt::CaseInsensitive) < 0;
  });
  return names;
}

}  // namespace hx
