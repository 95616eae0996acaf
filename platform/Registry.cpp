/*
 * Stores typed values as tagged text in an ini file and turns them back on reading. Calls that
 * take a key path first bring it to one spelling through NormaliseKey, so differently written
 * paths reach the same section. The read side checks the tag and gives nothing on a type mismatch,
 * while text without a tag can be read either way.
 */
#include "platform/Registry.h"

#include <cerrno>
#include <cstdlib>

#include "platform/CaseFs.h"
#include "platform/Prefix.h"

namespace hx {
namespace {

constexpr const char* kSz = "sz:";
constexpr const char* kDword = "dword:";

bool StartsWith(const std::string& s, const char* head) { return s.rfind(head, 0) == 0; }

// Accepts the text only if strtoll consumes it to the end: "12" gives 12, while "12x" and "0x10"
// give nothing. errno is cleared first because strtoll sets it on overflow but does not reset it
// on success.
std::optional<int64_t> ParseInt(const std::string& s) {
  if (s.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || end == s.c_str() || *end != '\0') return std::nullopt;
  return v;
}

}  // namespace

Registry::Registry() : ini_(FilePath()) {}

std::string Registry::FilePath() { return PrefixPath() + "/registry.ini"; }

// Outer separators go before the head is tested, so "/HKEY_LOCAL_MACHINE/SOFTWARE/Halvorix3D/"
// becomes "SOFTWARE\Halvorix3D".
std::string Registry::NormaliseKey(const std::string& key) {
  std::string k = key;
  for (char& c : k)
    if (c == '/') c = '\\';
  while (!k.empty() && k.front() == '\\') k.erase(k.begin());
  while (!k.empty() && k.back() == '\\') k.pop_back();
  static const std::string kHead = "HKEY_LOCAL_MACHINE\\";
  if (k.size() >= kHead.size() && SameNameCI(k.substr(0, kHead.size()), kHead)) k.erase(0, kHead.size());
  return k;
}

bool Registry::KeyExists(const std::string& key) const { return ini_.SectionExists(NormaliseKey(key)); }

bool Registry::ValueExists(const std::string& key, const std::string& name) const {
  return ini_.Read(NormaliseKey(key), name).has_value();
}

std::optional<std::string> Registry::ReadString(const std::string& key, const std::string& name) const {
  auto raw = ini_.Read(NormaliseKey(key), name);
  if (!raw) return std::nullopt;
  if (StartsWith(*raw, kSz)) return raw->substr(3);
  if (StartsWith(*raw, kDword)) return std::nullopt;
  return raw;
}

std::optional<int64_t> Registry::ReadInteger(const std::string& key, const std::string& name) const {
  auto raw = ini_.Read(NormaliseKey(key), name);
  if (!raw) return std::nullopt;
  // The tag "dword:" is 6 characters long, so "dword:5" gives 5.
  if (StartsWith(*raw, kDword)) return ParseInt(raw->substr(6));
  if (StartsWith(*raw, kSz)) return std::nullopt;
  return ParseInt(*raw);
}

std::optional<bool> Registry::ReadBool(const std::string& key, const std::string& name) const {
  auto v = ReadInteger(key, name);
  if (!v) return std::nullopt;
  return *v != 0;
}

void Registry::CreateKey(const std::string& key) {
  const std::string k = NormaliseKey(key);
  ini_.Update([&](IniDocument& d) {
    if (d.HasSection(k)) return false;
    d.AddSection(k);
    return true;
  });
}

void Registry::WriteString(const std::string& key, const std::string& name, const std::string& value) {
  // The outer tag decides the type, so a text such as "dword:5" is stored as "sz:dword:5" and
  // still reads back as text.
  ini_.Write(NormaliseKey(key), name, kSz + value);
}

void Registry::WriteInteger(const std::string& key, const std::string& name, int64_t value) {
  ini_.Write(NormaliseKey(key), name, kDword + std::to_string(value));
}

void Registry::WriteBool(const std::string& key, const std::string& name, bool value) {
  WriteInteger(key, name, value ? 1 : 0);
}

void Registry::DeleteValue(const std::string& key, const std::string& name) {
  ini_.DeleteKey(NormaliseKey(key), name);
}

void Registry::DeleteKey(const std::string& key) { ini_.EraseSection(NormaliseKey(key)); }

}  // namespace hx
