#pragma once
// The suite's own Firebird root under the prefix. Its firebird.conf runs the
// embedded engine in Classic mode, so several programs (chart, logging
// service) can open one database file at once; everything else links to
// Debian's Firebird files.
#include <string>

namespace hx::fb {

// <prefix>/firebird
std::string FirebirdRootPath();

// Debian's Firebird 3 folder (firebird.msg, plugins, intl, plugins.conf).
std::string SystemFirebirdDir();

// Makes (or mends) a Firebird root in root: firebird.conf and the links.
// False with a reason in error when it cannot.
bool MakeFirebirdRoot(const std::string& root, std::string* error = nullptr);

// Every program calls this before its first database call: makes the root
// under the current prefix when missing and points FIREBIRD at it. Must run
// before the client library is first used in the process.
// Once the client library is in use, a later call for another prefix only
// makes sure the folders the engine started with still exist.
bool PrepareFirebird(std::string* error = nullptr);

// For a program with its own termination handler (the chart window): the
// client library's own handling of SIGINT and SIGTERM would shut every
// attachment of the process down at once, before the program's shutdown has
// stored what it still holds (a track being recorded). From this call on
// that shutdown is refused; the program's handler ends it, and the
// attachments close as the program ends. A program without such a handler
// must not call it (the signal would then leave it running).
void LeaveTerminationToTheProgram();

// Called once when the client library is first used: records the root and
// lock folder the engine reads for the rest of the process.
void NoteEngineStarted();

}  // namespace hx::fb
