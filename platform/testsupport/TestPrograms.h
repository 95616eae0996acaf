#pragma once
// Paths of the helper programs that tests start (built into one folder).
#include <string>

namespace hx::testing {

inline std::string TestProgram(const std::string& name) { return std::string(HX_TEST_BIN_DIR) + "/" + name; }

}  // namespace hx::testing
