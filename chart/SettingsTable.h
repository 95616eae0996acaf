#pragma once
// The chart window's profile files: reading a profile directly as one
// document (a missing or unusable value gives the caller's default and
// nothing is written), the write probe, profile names and the profile list.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Settings.h"
#include "platform/IniFile.h"

namespace hx::chart {

// A profile file loaded once for the direct reads of the settings loader.
class TProfileFile {
 public:
  explicit TProfileFile(std::string path);
  // False when the file exists but cannot be read (a missing file reads as
  // empty, as a new profile does).
  bool Opened() const { return opened_; }
  const std::string& Path() const { return path_; }

  // Section "DATA". Letters "i", "b", "s"; the default when the key is
  // missing or its text is not of the letter's type.
  SettingValue Read(const std::string& key, char letter, const SettingValue& def) const;

  // Writes 1 to "TempData" of section "Test"; false when the file refuses.
  bool ProbeWrite() const;

 private:
  std::string path_;
  IniDocument doc_;
  bool opened_ = false;
};

// The folder of the profiles (DataPath + "/profiles", any case) and a
// profile's file in it.
std::string ProfilesFolder();
std::string ProfileFilePath(const std::string& name);

// A typed name trimmed of blanks.
std::string TrimProfileName(const std::string& typed);
// A profile name must be a plain file name: not empty, no "/" or "\", not
// "." or "..", no control characters.
bool IsValidProfileName(const std::string& name);
// "Inshore" and "DeepSea", without regard to case.
bool IsSystemProfile(const std::string& name);
// The names of the "*.profile" files (extension in any case) of the folder,
// without extension, sorted without regard to case; no subfolders.
std::vector<std::string> ListProfileNames(const std::string& folder);

// Remembers the profile in use as the run mode's last one ("LastProfileIS"
// in Inshore, "LastProfileDS" in Deepsea), the one the next start opens.
void StoreLastProfile(const std::string& name, bool inshore);

// The start position's stored text: five decimals with "." in any locale.
std::string StartPositionText(double degrees);
// A stored start latitude or longitude: the default when the text is not a
// number or lies outside -89.9 .. 89.9 (latitude) or -180 .. 180.
double StartLatitudeOf(const std::string& text, double def);
double StartLongitudeOf(const std::string& text, double def);

}  // namespace hx::chart
