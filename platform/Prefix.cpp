/*
 * Decides where the prefix lies and turns other paths into paths under it or into "/" form.
 * PrefixHash, DriveCPath and MapWindowsPath all start from PrefixPath, so they follow a change of
 * the environment at once. Apart from the lookup of the current folder, this is text work: no path
 * is checked for existence.
 */
#include "platform/Prefix.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace hx {

std::string PrefixPath() {
  std::string p;
  if (const char* env = std::getenv("HALVORIX_PREFIX"); env && *env) {
    p = env;
  } else {
    const char* home = std::getenv("HOME");
    p = std::string(home && *home ? home : "/tmp") + "/.halvorix3d";
  }
  std::error_code ec;
  // Resolves "." and ".." by text alone, without following symbolic links.
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  if (!ec) p = abs.lexically_normal().string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

uint64_t Fnv1a64(const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    // FNV-1a order: xor first, then multiply, with overflow wrapping modulo 2^64.
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string PrefixHash() {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(Fnv1a64(PrefixPath())));
  return buf;
}

std::string DriveCPath() { return PrefixPath() + "/drive_c"; }

static std::string Slashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

std::string MapWindowsPath(const std::string& winPath) {
  // "c:\A\B" gives drive_c/A/B and "D:" just drive_d; only the drive letter changes case.
  if (winPath.size() >= 2 && std::isalpha(static_cast<unsigned char>(winPath[0])) && winPath[1] == ':') {
    std::string drive = PrefixPath() + "/drive_" +
                        static_cast<char>(std::tolower(static_cast<unsigned char>(winPath[0])));
    std::string rest = Slashes(winPath.substr(2));
    while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
    return rest.empty() ? drive : drive + "/" + rest;
  }
  return Slashes(winPath);
}

std::string JoinPath(const std::string& a, const std::string& b) {
  std::string tail = Slashes(b);
  if (a.empty()) return tail;
  std::string head = a;
  while (head.size() > 1 && head.back() == '/') head.pop_back();
  size_t i = 0;
  while (i < tail.size() && tail[i] == '/') ++i;
  tail.erase(0, i);
  if (tail.empty()) return head;
  // A root head already ends in the separator.
  if (head == "/") return "/" + tail;
  return head + "/" + tail;
}

std::string ExcludeTrailingDelimiter(const std::string& path) {
  // Just one delimiter goes: "a//" becomes "a/".
  if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) return path.substr(0, path.size() - 1);
  return path;
}

}  // namespace hx
