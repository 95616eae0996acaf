/*
 * Turns a table of paths and messages into the lines the verifier's window shows.
 * CheckInstallation collects a message for every path that does not exist, then returns either a
 * warning list or the success text. It looks at the disk on each call and keeps nothing, so files
 * added since the last call are seen.
 */
#include "verifier/VerifyCheck.h"

#include "foundation/Records.h"
#include "platform/CaseFs.h"
#include "platform/Prefix.h"

namespace hx {

void SetVerifierAppClass() {
  AppClass = HalvorixAppClass();
  AppClass.Title = "Halvorix 3D";
}

TVerifyResult CheckInstallation(const std::string& installPath, const std::string& dataPath) {
  struct Probe {
    std::string path;
    const char* missing;
  };
  std::vector<Probe> probes = {{JoinPath(installPath, "halvorix"), "Missing Halvorix.exe"},
                               {JoinPath(dataPath, "bathymetry.fdb"), "Missing bathymetry.fdb"}};
  // An installation with "vw32.dll" comes without the logger and the service.
  if (!FileExistsCI(JoinPath(installPath, "vw32.dll"))) {
    probes.push_back({JoinPath(installPath, "kvxwakrel/kvxwakrel3d"), "Missing KVXWakrel3d.exe"});
    probes.push_back({JoinPath(installPath, "vardelog3d"), "Missing Vardelog3d.exe"});
  }

  TVerifyResult r;
  for (const auto& p : probes)
    if (!FileExistsCI(p.path)) r.Lines.push_back(p.missing);

  // Success stays false on this path. One missing file gives four lines: the heading, its message
  // and two blank ones.
  if (!r.Lines.empty()) {
    r.Lines.insert(r.Lines.begin(), "Verify program detected the following warnings.");
    r.Lines.push_back(" ");
    r.Lines.push_back(" ");
    return r;
  }
  r.Success = true;
  r.Lines = {" ",
             " ",
             "Installation was successful.",
             "",
             "Background data for your area may be available from your local distributor. "
             "See the Halvorix website for contact details.",
             "",
             "Click [Ok] to proceed"};
  return r;
}

}  // namespace hx
