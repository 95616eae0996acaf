#pragma once
// HKEY_LOCAL_MACHINE of the suite: <prefix>/registry.ini, one section per key
// path ("[SOFTWARE\Halvorix3D]"), each value typed as "sz:<text>" or
// "dword:<decimal>". A hand-written value without a type reads as text.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/IniFile.h"

namespace hx {

class Registry {
 public:
  Registry();
  static std::string FilePath();

  // Key paths are compared without regard to case; leading and trailing "\"
  // and a "HKEY_LOCAL_MACHINE\" head are ignored.
  static std::string NormaliseKey(const std::string& key);

  bool KeyExists(const std::string& key) const;
  bool ValueExists(const std::string& key, const std::string& name) const;

  // Empty when the key or value is missing or has the other type.
  std::optional<std::string> ReadString(const std::string& key, const std::string& name) const;
  std::optional<int64_t> ReadInteger(const std::string& key, const std::string& name) const;
  std::optional<bool> ReadBool(const std::string& key, const std::string& name) const;

  // Changes throw EIniError when the store cannot be written.
  void CreateKey(const std::string& key);
  void WriteString(const std::string& key, const std::string& name, const std::string& value);
  void WriteInteger(const std::string& key, const std::string& name, int64_t value);
  void WriteBool(const std::string& key, const std::string& name, bool value);
  void DeleteValue(const std::string& key, const std::string& name);
  void DeleteKey(const std::string& key);

 private:
  IniFile ini_;
};

}  // namespace hx
