/*
 * Reads and writes typed settings in three INI files and the registry. A type letter is parsed to
 * a Letter, checked against the table of the store, and then ToText or FromText converts between
 * SettingValue and the stored text. Readers turn failures into the default, while the writers
 * differ in which failures they show to the user. The file paths come from ConfigRecord, AppClass
 * and HalvorixRecord; the profile name and the configuration path are resolved once and kept
 * there, so those records must be filled before the first call.
 */
#include "foundation/Settings.h"

#include <cmath>
#include <stdexcept>

#include "foundation/DateTime.h"
#include "foundation/Format.h"
#include "foundation/Records.h"
#include "foundation/UserMessage.h"
#include "platform/IniFile.h"
#include "platform/Prefix.h"
#include "platform/Registry.h"

namespace hx {
namespace {

// The order is the column order of the Accepts tables, which are indexed by the enum value; a new
// letter needs a new column in both arrays of each table.
enum class Letter { None, I, D, DT, F, S, B };

Letter ParseLetter(const std::string& t) {
  std::string l;
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char c : t) l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (l == "i") return Letter::I;
  if (l == "d") return Letter::D;
  if (l == "dt") return Letter::DT;
  if (l == "f") return Letter::F;
  if (l == "s") return Letter::S;
  if (l == "b") return Letter::B;
  return Letter::None;
}

// Says which letters a store takes, separately for writing and reading. None is false throughout,
// so an unknown letter is stopped here before any file is opened.
struct Accepts {
  bool write[7];
  bool read[7];
  bool Writes(Letter l) const { return write[static_cast<int>(l)]; }
  bool Reads(Letter l) const { return read[static_cast<int>(l)]; }
};
//                               None   I     D     DT     F      S     B
constexpr Accepts kUser{{false, true, true, true, true, true, true}, {false, true, true, false, true, true, true}};
// Unlike the per-user table, this one refuses "f" both ways. In both tables "dt" can be written
// but not read, so a read with it leaves the result as it was.
constexpr Accepts kShared{{false, true, true, true, false, true, true}, {false, true, true, false, false, true, true}};

// The text a value is stored as under a letter.
std::string ToText(Letter l, const SettingValue& v) {
  switch (l) {
    case Letter::I:
      return IntToStr(AsInt(v));
    case Letter::D:
      return FormatStoreDate(AsFloat(v));
    case Letter::DT:
      return FormatStoreDateTime(AsFloat(v));
    case Letter::F:
      return FloatToStr(AsFloat(v));
    case Letter::S:
      return AsString(v);
    case Letter::B:
      return AsBool(v) ? "1" : "0";
    case Letter::None:
      break;
  }
  return {};
}

// Parses a stored text; false when it is not of the letter's type.
bool FromText(Letter l, const std::string& text, SettingValue& out) {
  switch (l) {
    case Letter::I: {
      int64_t v;
      if (!TryStrToInt(text, v)) return false;
      out = v;
      return true;
    }
    case Letter::B: {
      int64_t v;
      if (!TryStrToInt(text, v)) return false;
      // Any non-zero integer is true, so "2" reads as true. Text such as "true" is not an integer
      // and makes the caller use its default.
      out = v != 0;
      return true;
    }
    case Letter::D:
    case Letter::DT: {
      TDateTime dt;
      if (!ParseStoreDateTime(text, dt)) return false;
      // For "d" the time of day is cut off: a stored moment of 45000.75 becomes 45000.
      out = l == Letter::D ? std::floor(dt) : dt;
      return true;
    }
    case Letter::F: {
      double v;
      if (!TryStrToFloat(text, v)) return false;
      out = v;
      return true;
    }
    case Letter::S:
      out = text;
      return true;
    case Letter::None:
      break;
  }
  return false;
}

// A store's file. Its name is relative only when the folder it belongs in
// is not known (no data folder yet): such a store is neither read nor
// written, rather than a file of the working directory.
IniFile Store(const std::string& file) {
  // The empty test must come first, as front() on an empty string is undefined. The exception
  // reaches ReadIni as a default result, and the writers handle it like any other write failure.
  if (file.empty() || file.front() != '/') throw std::runtime_error("No folder for the settings file \"" + file + "\"");
  return IniFile(file);
}

// Reads from an INI store. Returns false when the write-back failed (the
// caller may want to say so); the result is the default on every failure.
void ReadIni(const std::string& file, const std::string& section, const Accepts& acc, const std::string& name,
             const std::string& letterText, const SettingValue& def, bool writeBack, SettingValue& result) {
  Letter l = ParseLetter(letterText);
  // Result is left untouched here, not set to the default, so a caller passing an unsupported
  // letter sees its earlier value.
  if (!acc.Reads(l)) return;
  try {
    IniFile ini = Store(file);
    auto raw = ini.Read(section, name);
    if (raw) {
      // A stored text of the wrong type gives the default but stays in the file; only a missing
      // name is written back.
      if (!FromText(l, *raw, result)) result = def;
      return;
    }
    result = def;
    // The result is set before the write-back, and a write that throws still ends with the
    // default.
    if (writeBack) ini.Write(section, name, ToText(l, def));
  } catch (const std::exception&) {
    result = def;
  }
}

void WriteIni(const std::string& file, const std::string& section, const Accepts& acc, const std::string& name,
              const std::string& letterText, const SettingValue& value) {
  Letter l = ParseLetter(letterText);
  if (!acc.Writes(l)) return;
  // Exceptions pass through on purpose of the callers' own handling: each public writer decides
  // what to show and what to drop.
  Store(file).Write(section, name, ToText(l, value));
}

}  // namespace

// ------------------------------------------------------------- value helpers

int64_t AsInt(const SettingValue& v, int64_t def) {
  if (auto p = std::get_if<int64_t>(&v)) return *p;
  if (auto p = std::get_if<bool>(&v)) return *p ? 1 : 0;
  // NaN and infinity have no integer value and give def; finite values go through Round.
  if (auto p = std::get_if<double>(&v)) return std::isfinite(*p) ? Round(*p) : def;
  if (auto p = std::get_if<std::string>(&v)) return StrToIntDef(*p, def);
  return def;
}

double AsFloat(const SettingValue& v, double def) {
  if (auto p = std::get_if<double>(&v)) return *p;
  if (auto p = std::get_if<int64_t>(&v)) return static_cast<double>(*p);
  if (auto p = std::get_if<bool>(&v)) return *p ? 1 : 0;
  if (auto p = std::get_if<std::string>(&v)) return StrToFloatDef(*p, def);
  return def;
}

bool AsBool(const SettingValue& v, bool def) {
  if (auto p = std::get_if<bool>(&v)) return *p;
  if (auto p = std::get_if<int64_t>(&v)) return *p != 0;
  if (auto p = std::get_if<double>(&v)) return *p != 0;
  if (auto p = std::get_if<std::string>(&v)) {
    int64_t i;
    // Text counts only when it is an integer: "0" is false, "7" is true, and "yes" gives def.
    return TryStrToInt(*p, i) ? i != 0 : def;
  }
  return def;
}

std::string AsString(const SettingValue& v, const std::string& def) {
  if (auto p = std::get_if<std::string>(&v)) return *p;
  if (auto p = std::get_if<int64_t>(&v)) return IntToStr(*p);
  // Booleans become the same "1" and "0" that ToText stores, so AsInt and AsBool can convert the
  // text back.
  if (auto p = std::get_if<bool>(&v)) return *p ? "1" : "0";
  if (auto p = std::get_if<double>(&v)) return FloatToStr(*p);
  return def;
}

// ------------------------------------------------------------------ files

void GetProfileFileName(std::string& FileName) {
  // The name is looked up only while ProfileName is empty and then kept. InshoreMode must
  // therefore be set before the first call, since its start value 0 selects "LastProfileDS" and
  // "DeepSea"; a later mode change has no effect on the file until ProfileName is cleared or
  // replaced.
  if (HalvorixRecord.ProfileName.empty()) {
    const bool inshore = HalvorixRecord.InshoreMode != 0;
    HalvorixRecord.ProfileName = ReadAllUsersString(inshore ? "LastProfileIS" : "LastProfileDS",
                                                    inshore ? "Inshore" : "DeepSea", false);
  }
  FileName = JoinPath(ConfigRecord.DataPath, "profiles/" + HalvorixRecord.ProfileName + ".profile");
}

std::string AllUsersFileName() { return JoinPath(ConfigRecord.DataPath, "AllUsers.profile"); }

std::string ConfigFileName() {
  // Resolved once and cached, so AppClass and ProgramPath have to be filled before the first call.
  // A registry that cannot be read, a missing value and an empty one all lead to the file under
  // ProgramPath.
  if (ConfigRecord.ConfigFile.empty()) {
    std::string fromRegistry;
    try {
      fromRegistry = Registry().ReadString(AppClass.RegistryKey, "ConfigFile").value_or("");
    } catch (const std::exception&) {
    }
    ConfigRecord.ConfigFile = !fromRegistry.empty()
                                  ? MapWindowsPath(fromRegistry)
                                  : JoinPath(ConfigRecord.ProgramPath, "data/" + AppClass.ConfigFileName);
  }
  return ConfigRecord.ConfigFile;
}

// ------------------------------------------------------------------ stores

void WriteUserSetting(const std::string& Name, const std::string& TypeLetter, const SettingValue& Value) {
  try {
    std::string file;
    GetProfileFileName(file);
    WriteIni(file, "DATA", kUser, Name, TypeLetter, Value);
  } catch (const EIniRefused& e) {
    // Only a refusal by the INI layer is shown to the user; other failures, such as a profile
    // without a known folder, are dropped silently.
    ShowUserMessage("Unable to write the setting " + Name + ". " + e.what());
  } catch (const std::exception&) {
  }
}

void WriteUserSettings(const std::vector<SettingWrite>& writes) {
  // Messages are collected during the update and shown after it, so no message is waiting on the
  // user while the file is locked.
  std::vector<std::string> refused;
  try {
    std::string file;
    GetProfileFileName(file);
    Store(file).Update([&](IniDocument& d) {
      bool changed = false;
      for (const SettingWrite& w : writes) {
        const Letter l = ParseLetter(w.TypeLetter);
        if (!kUser.Writes(l)) continue;
        const std::string text = ToText(l, w.Value);
        // A value already stored with the same text does not count as a change, so saving an
        // unmodified window returns false from the callback.
        if (d.Get("DATA", w.Name) == text) continue;
        try {
          d.Set("DATA", w.Name, text);
          changed = true;
        } catch (const EIniRefused& e) {
          // The refusal is caught inside the loop, so one bad setting does not stop the ones after
          // it.
          refused.push_back("Unable to write the setting " + w.Name + ". " + e.what());
        }
      }
      return changed;
    });
  } catch (const std::exception&) {
  }
  // Placed after the catch so that refusals gathered before another failure are still shown.
  for (const std::string& m : refused) ShowUserMessage(m);
}

void ReadUserSetting(const std::string& Name, const std::string& TypeLetter, const SettingValue& Default,
                     bool WriteBack, SettingValue& Result) {
  std::string file;
  GetProfileFileName(file);
  ReadIni(file, "DATA", kUser, Name, TypeLetter, Default, WriteBack, Result);
}

void EraseUserSettings() {
  try {
    std::string file;
    GetProfileFileName(file);
    // Removes just the "DATA" section; the cached ProfileName stays, so later writes go to the
    // same file.
    Store(file).EraseSection("DATA");
  } catch (const std::exception&) {
  }
}

void WriteAllUsersSetting(const std::string& Name, const std::string& TypeLetter, const SettingValue& Value) {
  try {
    WriteIni(AllUsersFileName(), "ALLUSERS", kShared, Name, TypeLetter, Value);
  } catch (const EIniRefused& e) {
    ShowUserMessage("Unable to write the setting " + Name + ". " + e.what());
  } catch (const std::exception&) {
  }
}

void ReadAllUsersSetting(const std::string& Name, const std::string& TypeLetter, const SettingValue& Default,
                         bool WriteBack, SettingValue& Result) {
  ReadIni(AllUsersFileName(), "ALLUSERS", kShared, Name, TypeLetter, Default, WriteBack, Result);
}

void WriteConfigSetting(const std::string& Name, const std::string& TypeLetter, const SettingValue& Value) {
  try {
    WriteIni(ConfigFileName(), "ALLUSERS", kShared, Name, TypeLetter, Value);
  } catch (const std::exception& e) {
    // Reports every failure, where the per-user and all-users writers report refusals only.
    // ConfigFileName is called inside the try, so a path without a known folder is reported too.
    ShowUserMessage(std::string("Unable to write to config file. ") + e.what());
  }
}

void ReadConfigSetting(const std::string& Name, const std::string& TypeLetter, const SettingValue& Default,
                       bool WriteBack, SettingValue& Result) {
  ReadIni(ConfigFileName(), "ALLUSERS", kShared, Name, TypeLetter, Default, WriteBack, Result);
}

void RegistrySetting(const std::string& Key, const std::string& ValueName, const std::string& TypeLetter,
                     const SettingValue& Default, bool WriteDefault, SettingValue& Result) {
  Letter l = ParseLetter(TypeLetter);
  // The other letters return before the registry is opened and leave Result unchanged.
  if (l != Letter::I && l != Letter::S && l != Letter::B) return;
  try {
    Registry reg;
    if (WriteDefault) {
      reg.CreateKey(Key);
      // An existing value is never overwritten. A default written here is read back below, so
      // Result comes from the registry in both cases.
      if (!reg.ValueExists(Key, ValueName)) {
        if (l == Letter::S) reg.WriteString(Key, ValueName, AsString(Default));
        else if (l == Letter::I) reg.WriteInteger(Key, ValueName, AsInt(Default));
        else reg.WriteBool(Key, ValueName, AsBool(Default));
      }
    }
    if (!reg.ValueExists(Key, ValueName)) {
      Result = Default;
      return;
    }
    if (l == Letter::S) {
      auto v = reg.ReadString(Key, ValueName);
      // The value exists at this point, but the typed read can still come back empty, and then the
      // default is used.
      Result = v ? SettingValue(*v) : Default;
    } else if (l == Letter::I) {
      auto v = reg.ReadInteger(Key, ValueName);
      Result = v ? SettingValue(*v) : Default;
    } else {
      auto v = reg.ReadBool(Key, ValueName);
      Result = v ? SettingValue(*v) : Default;
    }
  } catch (const std::exception&) {
    // Also reached when creating the key or writing the default throws, so the caller still gets a
    // usable value.
    Result = Default;
  }
}

// ------------------------------------------------------------ shorthands

int64_t ReadAllUsersInt(const std::string& Name, int64_t Default, bool WriteBack) {
  SettingValue r;
  // The "i" letter is readable in the shared stores, so r always ends as the parsed value or
  // Default. The other shorthands follow the same pattern with their own letter and store.
  ReadAllUsersSetting(Name, "i", Default, WriteBack, r);
  return AsInt(r, Default);
}

std::string ReadAllUsersString(const std::string& Name, const std::string& Default, bool WriteBack) {
  SettingValue r;
  ReadAllUsersSetting(Name, "s", Default, WriteBack, r);
  return AsString(r, Default);
}

bool ReadAllUsersBool(const std::string& Name, bool Default, bool WriteBack) {
  SettingValue r;
  ReadAllUsersSetting(Name, "b", Default, WriteBack, r);
  return AsBool(r, Default);
}

int64_t ReadUserInt(const std::string& Name, int64_t Default, bool WriteBack) {
  SettingValue r;
  ReadUserSetting(Name, "i", Default, WriteBack, r);
  return AsInt(r, Default);
}

std::string ReadUserString(const std::string& Name, const std::string& Default, bool WriteBack) {
  SettingValue r;
  ReadUserSetting(Name, "s", Default, WriteBack, r);
  return AsString(r, Default);
}

bool ReadUserBool(const std::string& Name, bool Default, bool WriteBack) {
  SettingValue r;
  ReadUserSetting(Name, "b", Default, WriteBack, r);
  return AsBool(r, Default);
}

double ReadUserFloat(const std::string& Name, double Default, bool WriteBack) {
  SettingValue r;
  // Floats have a shorthand for the per-user store only, because the shared table does not take
  // "f".
  ReadUserSetting(Name, "f", Default, WriteBack, r);
  return AsFloat(r, Default);
}

std::string ReadConfigString(const std::string& Name, const std::string& Default, bool WriteBack) {
  SettingValue r;
  // The first call also resolves and caches the configuration path through ConfigFileName.
  ReadConfigSetting(Name, "s", Default, WriteBack, r);
  return AsString(r, Default);
}

}  // namespace hx
