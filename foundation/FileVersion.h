#pragma once
// The version number carried in a program file (major, minor, release,
// build), for the system information window and the plotter detection.
#include <cstdint>
#include <string>

namespace hx {

class TrsFileVersion {
 public:
  std::string Version;  // "major.minor.release"; empty until read
  uint16_t Major = 0;
  uint16_t Minor = 0;
  uint16_t Release = 0;
  uint16_t Build = 0;

  TrsFileVersion() = default;
  void Clear();

  // Fills the fields from the file; false, with every field cleared, when the
  // file carries no version.
  bool ReadFrom(const std::string& FileName);

  // Only the four numbers; a null output is skipped.
  static bool GetVersionNumbers(const std::string& FileName, uint16_t* Major, uint16_t* Minor, uint16_t* Release,
                                uint16_t* Build);
};

}  // namespace hx
