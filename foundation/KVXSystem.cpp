/*
 * Wraps the platform layer for a few system tasks: switching the logging service, running
 * programs, finding a window and working out which chart plotter is in use. Most functions pass
 * straight through to one or two platform calls and keep no state. DetectInstalledPlotter holds
 * the real decisions, and it may also set the global OldPlotterProtocol, so it has to run before
 * that flag tells anything.
 */
#include "foundation/KVXSystem.h"

#include "foundation/FileVersion.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Service.h"
#include "platform/CaseFs.h"
#include "platform/Prefix.h"
#include "platform/Processes.h"
#include "platform/ServiceManager.h"

namespace hx {

bool OldPlotterProtocol = false;

bool SetLoggingServiceRunning(bool Run, int Polls, int PollIntervalMs) {
  // The state is read first, so a service already in the wanted condition gets no start or stop
  // call and causes no polling.
  uint8_t state = GetServiceState(kLoggingServiceName);
  if (Run) {
    if (state != kServiceRunning) state = StartServiceByName(kLoggingServiceName, Polls, PollIntervalMs);
    return state == kServiceRunning;
  }
  if (state == kServiceRunning) state = StopServiceByName(kLoggingServiceName, Polls, PollIntervalMs);
  return state != kServiceRunning;
}

uint32_t RunAndWait(const std::vector<std::string>& CommandLine, uint16_t /*ShowWindow*/, uint32_t TimeoutMs) {
  return RunProcessAndWait(CommandLine, TimeoutMs);
}

namespace {

std::string FourPartVersion(const TrsFileVersion& v) {
  return std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." + std::to_string(v.Release) + "." +
         std::to_string(v.Build);
}

}  // namespace

int DetectInstalledPlotter(uint8_t& Kind, std::string& Text) {
  Text = "No Plotter Installed";
  int result = 3;
  std::string quillmar;
  GetPlotterProgramPath(quillmar);
  quillmar = ResolveCase(quillmar);
  const bool quillmarExists = FileExistsCI(quillmar);

  std::string ondrix;
  for (const char* candidate : {"C:\\Ondrix95\\Exe\\Ondrix95.exe", "C:\\Ondrix95\\Exe\\Ondrix_maxpro.exe",
                                "C:\\Ondrix95\\Exe\\Ondrix_pro.exe", "C:\\Ondrix95\\Exe\\Ondrix_sf.exe"}) {
    std::string path = MapWindowsPath(candidate);
    if (FileExistsCI(path)) {
      ondrix = ResolveCase(path);
      break;
    }
  }

  // With both programs present the more recently accessed one wins, and equal dates give 1. Kind
  // is also 1 when neither exists; only Text shows that case.
  if (ondrix.empty()) Kind = 1;
  else if (quillmarExists) Kind = GetFileAccessDate(ondrix) > GetFileAccessDate(quillmar) ? 2 : 1;
  else Kind = 2;

  TrsFileVersion v;
  if (Kind == 2) {
    if (v.ReadFrom(ondrix)) {
      result = FileExistsCI(MapWindowsPath("C:\\Ondrix95\\Exe\\SharedMem2.txt")) ? 3 : 0;
      Text = "Ondrix " + FourPartVersion(v);
    }
  } else if (quillmarExists && v.ReadFrom(quillmar)) {
    int number = v.Major * 1000 + v.Minor * 100 + v.Release * 10 + v.Build;
    result = number > 1054 ? 3 : 0;
    Text = "QuillmarPro " + FourPartVersion(v);
    OldPlotterProtocol = number <= 1056;
  }
  return result;
}

WindowHandle FindWindowByName(const std::string& ClassName, const std::string& Caption) {
  if (ClassName.empty() && Caption.empty()) return {};
  return FindMessageWindow(ClassName, Caption);
}

void ShowOnScreenKeyboard(uintptr_t /*OwnerWindow*/) {
  for (const char* program : {"onboard", "florence"}) {
    std::string path = FindInPath(program);
    // The first program found ends the search, whatever comes of its launch.
    if (path.empty()) continue;
    LaunchDetached(path, {});
    return;
  }
}

}  // namespace hx
