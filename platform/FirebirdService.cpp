/*
 * Fills in the database server's service entry for the chosen form and hands it to InstallService,
 * whose result it returns.
 */
#include "platform/FirebirdService.h"

#include <unistd.h>

#include "platform/ServiceManager.h"

namespace hx {

bool RegisterFirebirdService(FirebirdServiceMode mode, std::string* error, const std::string& serverProgram) {
  ServiceEntry e;
  e.Name = kFirebirdServiceName;
  e.DisplayName = "Firebird Server - DefaultInstance";
  if (mode == FirebirdServiceMode::Embedded) {
    e.Kind = ServiceKind::Embedded;
  } else {
    // Checked before anything is installed, so a refusal leaves the existing entry as it was; a
    // relative path would depend on the current folder.
    if (serverProgram.empty() || serverProgram[0] != '/' || ::access(serverProgram.c_str(), X_OK) != 0) {
      if (error) *error = "the Firebird server program " + serverProgram + " is not installed";
      return false;
    }
    // The server runs in the foreground; SIGTERM shuts it down cleanly.
    e.Kind = ServiceKind::Command;
    e.Program = serverProgram;
  }
  return InstallService(e, error);
}

}  // namespace hx
