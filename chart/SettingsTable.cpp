/*
 * Loads a chart profile as an INI document and holds the rules for profile names, their files and
 * stored start coordinates. TProfileFile parses the file once, on construction, and its reads
 * answer from that copy, so later changes to the file do not show. ProfileFilePath appends the
 * extension that ListProfileNames cuts off again.
 */
#include "chart/SettingsTable.h"

#include <algorithm>
#include <cmath>

#include "foundation/Format.h"
#include "foundation/Records.h"
#include "platform/CaseFs.h"
#include "platform/Prefix.h"

namespace hx::chart {

TProfileFile::TProfileFile(std::string path) : path_(std::move(path)) {
  // A failed load does not escape the constructor: the object stays usable and Read hands back the
  // caller's defaults.
  try {
    doc_ = IniFile(path_).Load();
    opened_ = true;
  } catch (const std::exception&) {
    opened_ = false;
  }
}

SettingValue TProfileFile::Read(const std::string& key, char letter, const SettingValue& def) const {
  if (!opened_) return def;
  const auto raw = doc_.Get("DATA", key);
  if (!raw) return def;
  switch (letter) {
    case 'i': {
      int64_t v = 0;
      if (!TryStrToInt(*raw, v)) return def;
      return v;
    }
    case 'b': {
      int64_t v = 0;
      if (!TryStrToInt(*raw, v)) return def;
      // Any nonzero number counts as true, so "2" gives true.
      return v != 0;
    }
    case 's':
      return *raw;
    default:
      return def;
  }
}

bool TProfileFile::ProbeWrite() const {
  try {
    // Goes to the file itself; the loaded document and the opened flag stay unchanged.
    IniFile(path_).Write("Test", "TempData", "1");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string ProfilesFolder() { return ResolveCase(JoinPath(ConfigRecord.DataPath, "profiles")); }

std::string ProfileFilePath(const std::string& name) { return JoinPath(ProfilesFolder(), name + ".profile"); }

std::string TrimProfileName(const std::string& typed) {
  const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t b = 0, e = typed.size();
  while (b < e && blank(static_cast<unsigned char>(typed[b]))) ++b;
  while (e > b && blank(static_cast<unsigned char>(typed[e - 1]))) --e;
  // "  Cod 1 " gives b = 2 and e = 7, hence "Cod 1"; all blanks give an empty string.
  return typed.substr(b, e - b);
}

bool IsValidProfileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and count as control
  // characters.
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  return true;
}

bool IsSystemProfile(const std::string& name) { return SameNameCI(name, "Inshore") || SameNameCI(name, "DeepSea"); }

std::vector<std::string> ListProfileNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& f : ListDirectoryCI(folder, true, false)) {
    constexpr size_t n = 8;  // ".profile"
    // The length test comes first because f.size() - n would wrap around on shorter names; a bare
    // ".profile" is skipped too.
    if (f.size() <= n || !SameNameCI(f.substr(f.size() - n), ".profile")) continue;
    names.push_back(f.substr(0, f.size() - n));
  }
  return names;
}

void StoreLastProfile(const std::string& name, bool inshore) {
  WriteAllUsersSetting(inshore ? "LastProfileIS" : "LastProfileDS", "s", name);
}

std::string StartPositionText(double degrees) { return Format("%.5f", {degrees}); }

namespace {
bool NumberIn(const std::string& text, double limit, double& out) {
  double v = 0;
  // NaN would pass the limit comparison, hence the isfinite test. The limit itself is accepted,
  // and out changes only on success.
  if (!TryStrToFloat(TrimProfileName(text), v) || !std::isfinite(v) || std::fabs(v) > limit) return false;
  out = v;
  return true;
}
}  // namespace

double StartLatitudeOf(const std::string& text, double def) {
  double v = def;
  return NumberIn(text, 89.9, v) ? v : def;
}

double StartLongitudeOf(const std::string& text, double def) {
  double v = def;
  return NumberIn(text, 180, v) ? v : def;
}

}  // namespace hx::chart
