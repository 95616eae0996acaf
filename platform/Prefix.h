#pragma once
// The machine prefix: the one folder under which every program of the suite
// keeps its machine-wide state (drive C, the registry store, services, locks).
#include <cstdint>
#include <string>

namespace hx {

// HALVORIX_PREFIX, else $HOME/.halvorix3d; absolute, without a trailing "/".
// Read on every call so that a process (or a test) can switch prefixes.
std::string PrefixPath();

// 64-bit FNV-1a of a text.
uint64_t Fnv1a64(const std::string& text);

// The 16 lower-case hex digits of Fnv1a64(PrefixPath()); names the objects
// (shared memory, sockets) that belong to this prefix.
std::string PrefixHash();

// Maps a Windows path onto the prefix: "C:\X\Y" -> <prefix>/drive_c/X/Y
// (any drive letter, either slash). A path without a drive only has its
// backslashes turned into "/". Empty stays empty.
std::string MapWindowsPath(const std::string& winPath);

// <prefix>/drive_c
std::string DriveCPath();

// Joins two path parts with exactly one "/" between them; a "\" in the second
// part (as the Windows code built paths) becomes "/".
std::string JoinPath(const std::string& a, const std::string& b);

// Removes one trailing "/" or "\" (but keeps a lone "/").
std::string ExcludeTrailingDelimiter(const std::string& path);

}  // namespace hx
