#pragma once
// The database server's service entry, "FirebirdServerDefaultInstance". The
// installation registers it in one of two forms: embedded (the default: the
// engine runs inside each program, so the entry always reads as running) or
// server (the entry runs Debian's Firebird server program).
#include <string>

namespace hx {

constexpr const char* kFirebirdServiceName = "FirebirdServerDefaultInstance";
constexpr const char* kFirebirdServerProgram = "/usr/sbin/firebird";

enum class FirebirdServiceMode { Embedded, Server };

// Registers (or replaces) the entry. serverProgram is the server's program for
// the server form. False with *error when it cannot be written, or when the
// server form is asked for and serverProgram is not an executable file.
bool RegisterFirebirdService(FirebirdServiceMode mode, std::string* error = nullptr,
                             const std::string& serverProgram = kFirebirdServerProgram);

}  // namespace hx
