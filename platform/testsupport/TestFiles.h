/*
 * Moves bytes between files and strings unchanged; a file that cannot be opened reads as empty,
 * and writing replaces earlier contents.
 */
#pragma once
// Whole-file reads and writes for tests.
#include <fstream>
#include <sstream>
#include <string>

namespace hx::testing {

inline std::string ReadFileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace hx::testing
