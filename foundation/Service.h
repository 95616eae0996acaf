#pragma once
// Querying, starting and stopping services by name (the logging service
// "VardeSvc3D", the database server "FirebirdServerDefaultInstance").
// Failures are results: 0 = the service (or the manager) could not be asked,
// 8 = the start or stop request was refused; 1 to 7 are the service states.
#include <cstdint>
#include <functional>
#include <string>

namespace hx {

uint8_t GetServiceState(const std::string& Name);

// Acts only on a stopped service: asks for the start, then up to Polls times
// waits PollIntervalMs and reads the state, stopping early at running (4).
// Returns the last state (2 when the start took longer than the polls).
uint8_t StartServiceByName(const std::string& Name, int Polls = 10, int PollIntervalMs = 1000);

// Acts only on a running service: asks it to stop, then polls as above until
// it reads stopped (1).
uint8_t StopServiceByName(const std::string& Name, int Polls = 10, int PollIntervalMs = 1000);

// The busy cursor shown while a start or stop waits; a program with windows
// installs one (true: show, false: restore). None by default.
void SetServiceBusyCursorHandler(std::function<void(bool Busy)> Handler);

}  // namespace hx
