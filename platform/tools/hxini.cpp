// hxini: reads and writes the suite's INI files and its registry store from
// scripts (the installation writes its paths with it), with the same locking
// and encoding as the programs.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/IniFile.h"
#include "platform/Registry.h"

namespace {

// Returns 2, so that a script can tell a wrong call from exit code 1, a missing value or a
// failure.
int Usage() {
  std::fprintf(stderr,
               "usage: hxini get FILE SECTION KEY\n"
               "       hxini set FILE SECTION KEY VALUE\n"
               "       hxini reg-get KEY NAME\n"
               "       hxini reg-set KEY NAME sz|dword VALUE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string cmd = argv[1];
  try {
    // argc counts the program name and the command too, so three operands make 5. A wrong count
    // matches no branch and ends in Usage().
    if (cmd == "get" && argc == 5) {
      auto v = hx::IniFile(argv[2]).Read(argv[3], argv[4]);
      // Nothing is printed for a missing key, and the exit code sets it apart from an empty value.
      if (!v) return 1;
      std::printf("%s\n", v->c_str());
      return 0;
    }
    if (cmd == "set" && argc == 6) {
      hx::IniFile(argv[2]).Write(argv[3], argv[4], argv[5]);
      return 0;
    }
    if (cmd == "reg-get" && argc == 4) {
      hx::Registry reg;
      if (auto s = reg.ReadString(argv[2], argv[3])) {
        std::printf("%s\n", s->c_str());
        return 0;
      }
      // Tried only when no string was read; if neither read gives a value, the exit code is 1.
      if (auto i = reg.ReadInteger(argv[2], argv[3])) {
        std::printf("%lld\n", static_cast<long long>(*i));
        return 0;
      }
      return 1;
    }
    if (cmd == "reg-set" && argc == 6) {
      hx::Registry reg;
      const std::string type = argv[4];
      if (type == "sz") {
        reg.WriteString(argv[2], argv[3], argv[5]);
      } else if (type == "dword") {
        char* end = nullptr;
        long long v = std::strtoll(argv[5], &end, 10);
        // Rejects trailing characters before anything is written: "12x" stops at the x, and so
        // does "0x10", because the base is fixed at 10.
        if (!end || *end) return Usage();
        reg.WriteInteger(argv[2], argv[3], v);
      } else {
        return Usage();
      }
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hxini: %s\n", e.what());
    return 1;
  }
  return Usage();
}
