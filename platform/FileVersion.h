#pragma once
// Version numbers carried inside program files. Each program of the suite
// holds one record in its own ELF section, so the number can be read from the
// file without running it (as the Windows version resource could).
#include <cstdint>
#include <string>

namespace hx {

struct FileVersionRecord {
  char Magic[8];  // "HXFVER01"
  uint16_t Major;
  uint16_t Minor;
  uint16_t Release;
  uint16_t Build;
};

#define HX_FILE_VERSION_SECTION ".hxversion"

// Defines the record of a program. hxplatform defines the suite's record (the
// project version) and every program linking it carries that one; a program
// that does not link hxplatform may place its own with this macro.
#define HX_DEFINE_FILE_VERSION(major, minor, release, build)                                       \
  extern "C" __attribute__((used, section(HX_FILE_VERSION_SECTION))) const ::hx::FileVersionRecord \
      hx_file_version_record = {{'H', 'X', 'F', 'V', 'E', 'R', '0', '1'}, (major), (minor), (release), (build)}

struct FileVersionNumbers {
  uint16_t Major = 0, Minor = 0, Release = 0, Build = 0;
};

// Reads the record from an ELF file (32 or 64 bit, little-endian), or the
// fixed file information of a Windows program's version resource (programs of
// other makers kept in the drive C folder). False when the file cannot be
// read, or has neither.
bool ReadFileVersionRecord(const std::string& fileName, FileVersionNumbers& out);

// The record compiled into the running program.
FileVersionNumbers ProgramFileVersion();

}  // namespace hx
