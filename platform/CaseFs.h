#pragma once
// File names without regard to case, as the suite's Windows files expect:
// "bootlog.txt" and "BootLog.txt" are one file, "Profiles" and "profiles" one
// folder. Every open, create, delete or listing in the install and data
// folders resolves its path here first.
#include <string>
#include <vector>

namespace hx {

// Returns the path with each existing component replaced by the entry on disk
// whose name differs only in case (an exact match wins). Components that do
// not exist keep the caller's spelling, so a new entry is created with it.
std::string ResolveCase(const std::string& path);

bool FileExistsCI(const std::string& path);       // a regular file
bool DirectoryExistsCI(const std::string& path);  // a folder

// Creates the folder and its parents, reusing existing folders of any case.
// Returns the resolved path, or an empty text when it cannot be made.
std::string ForceDirectoriesCI(const std::string& path);

bool DeleteFileCI(const std::string& path);

// Names (not paths) of the entries of a folder, sorted without regard to case.
std::vector<std::string> ListDirectoryCI(const std::string& folder, bool files = true, bool folders = false);

// Case-insensitive comparison of two UTF-8 names (Unicode case folding).
bool SameNameCI(const std::string& a, const std::string& b);

}  // namespace hx
