#pragma once
// The four settings stores: the per-user profile (section "DATA"), the
// all-users profile "AllUsers.profile" and the configuration file (section
// "ALLUSERS"), and the registry store. Values are typed by a letter: "i"
// integer, "d" date, "dt" date-time, "f" float, "s" string, "b" boolean
// (letters compared without regard to case). A letter a store does not take is
// ignored: the writer writes nothing, the reader leaves the result as it was.
// Each call opens and closes its file, so another program sees a write at once.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace hx {

// Dates and date-times are doubles: days since 1899-12-30.
using SettingValue = std::variant<std::monostate, int64_t, double, std::string, bool>;

int64_t AsInt(const SettingValue& v, int64_t def = 0);
double AsFloat(const SettingValue& v, double def = 0);
bool AsBool(const SettingValue& v, bool def = false);
std::string AsString(const SettingValue& v, const std::string& def = {});

// Per-user store: DataPath/profiles/<ProfileName>.profile, section "DATA".
void WriteUserSetting(const std::string& Name, const std::string& TypeLetter, const SettingValue& Value);
void ReadUserSetting(const std::string& Name, const std::string& TypeLetter, const SettingValue& Default,
                     bool WriteBack, SettingValue& Result);
void EraseUserSettings();
// Several per-user settings in one locked cycle of the profile file, for what
// a window saves together; each behaves as WriteUserSetting would.
struct SettingWrite {
  std::string Name, TypeLetter;
  SettingValue Value;
};
void WriteUserSettings(const std::vector<SettingWrite>& writes);

// All-users store: DataPath/AllUsers.profile, section "ALLUSERS".
void WriteAllUsersSetting(const std::string& Name, const std::string& TypeLetter, const SettingValue& Value);
void ReadAllUsersSetting(const std::string& Name, const std::string& TypeLetter, const SettingValue& Default,
                         bool WriteBack, SettingValue& Result);

// Configuration file (ConfigRecord.ConfigFile), section "ALLUSERS". A failed
// write is reported to the user: "Unable to write to config file. " + reason.
void WriteConfigSetting(const std::string& Name, const std::string& TypeLetter, const SettingValue& Value);
void ReadConfigSetting(const std::string& Name, const std::string& TypeLetter, const SettingValue& Default,
                       bool WriteBack, SettingValue& Result);

// Registry store (a key under HKEY_LOCAL_MACHINE); takes i, s and b.
void RegistrySetting(const std::string& Key, const std::string& ValueName, const std::string& TypeLetter,
                     const SettingValue& Default, bool WriteDefault, SettingValue& Result);

// Typed shorthands over the readers above.
int64_t ReadAllUsersInt(const std::string& Name, int64_t Default, bool WriteBack);
std::string ReadAllUsersString(const std::string& Name, const std::string& Default, bool WriteBack);
bool ReadAllUsersBool(const std::string& Name, bool Default, bool WriteBack);
int64_t ReadUserInt(const std::string& Name, int64_t Default, bool WriteBack);
std::string ReadUserString(const std::string& Name, const std::string& Default, bool WriteBack);
bool ReadUserBool(const std::string& Name, bool Default, bool WriteBack);
double ReadUserFloat(const std::string& Name, double Default, bool WriteBack);
std::string ReadConfigString(const std::string& Name, const std::string& Default, bool WriteBack);

// The current per-user profile file; resolves ProfileName from the all-users
// "LastProfileIS" / "LastProfileDS" when it is empty.
void GetProfileFileName(std::string& FileName);
std::string AllUsersFileName();
// ConfigRecord.ConfigFile, resolved on first use: the registry value
// "ConfigFile" of the product key, else ProgramPath/data/<ConfigFileName>.
std::string ConfigFileName();

}  // namespace hx
