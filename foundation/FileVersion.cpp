#include "foundation/FileVersion.h"

#include "platform/CaseFs.h"
#include "platform/FileVersion.h"

namespace hx {

void TrsFileVersion::Clear() {
  Version.clear();
  Major = Minor = Release = Build = 0;
}

bool TrsFileVersion::GetVersionNumbers(const std::string& FileName, uint16_t* Major, uint16_t* Minor,
                                       uint16_t* Release, uint16_t* Build) {
  FileVersionNumbers v;
  // The outputs are written only once the record has been read, so on failure the caller's
  // variables keep their values.
  if (FileName.empty() || !ReadFileVersionRecord(ResolveCase(FileName), v)) return false;
  if (Major) *Major = v.Major;
  if (Minor) *Minor = v.Minor;
  if (Release) *Release = v.Release;
  if (Build) *Build = v.Build;
  return true;
}

bool TrsFileVersion::ReadFrom(const std::string& FileName) {
  uint16_t major = 0, minor = 0, release = 0, build = 0;
  if (!GetVersionNumbers(FileName, &major, &minor, &release, &build)) {
    Clear();
    return false;
  }
  Major = major;
  Minor = minor;
  Release = release;
  Build = build;
  Version = std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release);
  return true;
}

}  // namespace hx
