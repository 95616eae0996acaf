#pragma once
// The system utilities of the shared function module that rest on the
// platform layers: the logging service switch, running a program and waiting,
// plotter detection, finding another program's window, the on-screen keyboard.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Messages.h"

namespace hx {

constexpr const char* kLoggingServiceName = "VardeSvc3D";

// Set by DetectInstalledPlotter when the sibling plotter's version is 1056 or
// older: the plotter link then speaks the old protocol.
extern bool OldPlotterProtocol;

// Run: starts the logging service unless it runs, and tells whether it runs
// then. Not Run: stops it when it runs, and tells whether it is then anything
// but running. Blocks while the start or stop is polled.
bool SetLoggingServiceRunning(bool Run, int Polls = 10, int PollIntervalMs = 1000);

// Starts CommandLine[0] (looked up in PATH when it holds no "/") with the
// list as its argv, never through a shell, and waits up to TimeoutMs
// (0xFFFFFFFF: no limit). Returns 0 when it ended, 258 when the time ran out
// (it keeps running), or the system error code when it could not start.
// ShowWindow is accepted for the callers' sake; programs show themselves.
uint32_t RunAndWait(const std::vector<std::string>& CommandLine, uint16_t ShowWindow, uint32_t TimeoutMs);

// Which chart plotter is installed (Kind 1 the sibling plotter, 2 Ondrix)
// with its name and version in Text; returns 3 when the plotter blocks can be
// shared, 0 when not.
int DetectInstalledPlotter(uint8_t& Kind, std::string& Text);

// Another program's message window; an empty class name or caption matches
// any, both empty give a null handle without a search.
WindowHandle FindWindowByName(const std::string& ClassName, const std::string& Caption);

// Starts the desktop's on-screen keyboard ("onboard", else "florence") when
// one is installed; nothing otherwise. Failures are not reported. The owner
// window is not needed on this platform.
void ShowOnScreenKeyboard(uintptr_t OwnerWindow = 0);

}  // namespace hx
