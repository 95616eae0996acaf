#pragma once
// What the installation verifier finds: the files an installation must have,
// tested in a fixed order, and the text that reports them.
#include <string>
#include <vector>

namespace hx {

struct TVerifyResult {
  bool Success = false;             // nothing was missing
  std::vector<std::string> Lines;   // the memo's lines, in order
};

// The product record the verifier runs with (there is no second edition).
void SetVerifierAppClass();

// Tests the main program and the database, and, unless the installation is
// one without them ("vw32.dll" in the install folder), the logger and the
// logging service. File names are the installed Linux names, matched without
// regard to case.
TVerifyResult CheckInstallation(const std::string& installPath, const std::string& dataPath);

}  // namespace hx
