#pragma once
// Writing a file whole or not at all: the bytes go to a temporary file beside
// the target, which is flushed to the disk and renamed over it only when
// every byte was written. A full disk, a failing device or a crash mid-way
// leaves the old file (or no file) as it was, never a part of the new one.
// Every file the suite writes in one go goes through here.
#include <string>
#include <string_view>

namespace hx {

// False with the reason (the system's text) in *error when the file could
// not be written; the target is then untouched. An existing file keeps its permissions; a new
// one gets the usual ones, or owner read/write only with ownerOnly.
bool WriteFileWhole(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                    bool ownerOnly = false);

// Copies a file through WriteFileWhole (the copy is whole or absent); false
// with the reason when the source cannot be read or the copy written.
bool CopyFileWhole(const std::string& from, const std::string& to, std::string* error = nullptr);

}  // namespace hx
