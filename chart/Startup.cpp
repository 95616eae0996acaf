/*
 * Takes the program from its first records to a finished chart window, or ends early with a result
 * that says why. RunStartup is the path: it resets the shared records, takes settings from the
 * stored profile or the configuration dialog, sees to the services, turns back when a sibling
 * program is open, then probes the graphics and has the windows made. The windows come through
 * IStartupWindows, while state passes between steps in the global ConfigRecord and HalvorixRecord,
 * so the order of the steps matters.
 */
#include "chart/Startup.h"

#include <chrono>
#include <filesystem>

#include "controls/Prompt.h"
#include "foundation/KVXFunctions.h"
#include "foundation/KVXSystem.h"
#include "foundation/Records.h"
#include "foundation/Service.h"
#include "foundation/Settings.h"
#include "platform/CaseFs.h"
#include "platform/Prefix.h"
#include "platform/ServiceManager.h"
#include "platform/gui/GuardedWait.h"

namespace hx::chart {

namespace {

constexpr const char* kFirebirdService = "FirebirdServerDefaultInstance";

// A pause that keeps the splash and the boxes painted.
void Pause(int ms) {
  if (ms <= 0) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  WaitUntil([&] { return std::chrono::steady_clock::now() >= until; }, WaitOptions{false, 20});
}

bool ServiceRuns(const std::string& name) { return GetServiceState(name) == kServiceRunning; }

// Starts Firebird when it does not run and looks again after a pause.
bool EnsureFirebird(const StartupOptions& o) {
  if (ServiceRuns(kFirebirdService)) return true;
  // The start call's own result is not used; the state read after the pause decides.
  StartServiceByName(kFirebirdService, o.ServicePolls, o.ServicePollMs);
  Pause(o.FirebirdRecheckMs);
  return ServiceRuns(kFirebirdService);
}

// Built from DataPath at each call, so it follows a change of that folder and needs DataPath to be
// set first.
std::string DataFile(const std::string& name) { return JoinPath(ConfigRecord.DataPath, name); }

}  // namespace

// Each run mode keeps its last profile under its own setting, so InshoreMode has to be settled
// first; RunStartup calls InitRunMode before it both times.
void ReadProfileName() {
  SettingValue profile;
  if (HalvorixRecord.InshoreMode)
    ReadAllUsersSetting("LastProfileIS", "s", std::string("Inshore"), true, profile);
  else
    ReadAllUsersSetting("LastProfileDS", "s", std::string("DeepSea"), true, profile);
  HalvorixRecord.ProfileName = AsString(profile, HalvorixRecord.InshoreMode ? "Inshore" : "DeepSea");
}

int ApplyTextureUnitOverrides(int units, const std::string& folder) {
  // The file for 1 is tested last, so it wins when both exist: 8 units become 2, then 1.
  if (FileExistsCI(JoinPath(folder, "forcetextureunits2.txt"))) units = 2;
  if (FileExistsCI(JoinPath(folder, "forcetextureunits1.txt"))) units = 1;
  return units;
}

std::string RunModeRestartText(int choice) {
  const char* mode = choice == 1 ? "Inshore" : choice == 2 ? "Classic" : "Deepsea";
  return std::string("Please restart Halvorix to begin in ") + mode +
         " mode. Halvorix will close following this message.";
}

void InitialiseRecords(const std::string& programFolder) {
  AppClass = HalvorixAppClass();
  AppClass.Title = "Halvorix";
  AppClass.HelpFile = "HalvorixHelp.chm";
  ConfigRecord.ClassicMode = 0;

  InitConfigPaths(programFolder);

  // The log path is built from DataPath, so the paths are set up and the trailing delimiter
  // dropped before it, and the first log line comes after it.
  BootLogPathOverride.clear();
  ConfigRecord.DataPath = ExcludeTrailingDelimiter(ConfigRecord.DataPath);
  BootLogPathOverride = DataFile("bootlog.txt");
  WriteBootLog("Application started", false);

  HalvorixRecord.RegridSize = 1;
  HalvorixRecord.RegridStep = 0.001f;
  HalvorixRecord.UseNetModels = 1;
  HalvorixRecord.ShowErrors = 0;
  HalvorixRecord.SmoothLevel = 2;
  HalvorixRecord.ContourColour = 0;
  HalvorixRecord.ContourSize = 1;
  HalvorixRecord.PointEditOpen = 0;
  HalvorixRecord.CloseRequest.clear();
  LakeRecord = TLakeRecord{};

  ForceDirectoriesCI(DataFile("Profiles"));
}

// The order of the tests is the precedence: RunAsTech.txt beats any keys, and F9, F11 and F12 all
// down give cmUserOptions, not cmProfessional.
int ChooseConfigMode(bool f9, bool f11, bool f12) {
  if (FileExistsCI(DataFile("RunAsTech.txt"))) return cmTechnician;
  if (f12 && f11) return cmUserOptions;
  if (FileExistsCI(DataFile("OpenConfigWindow.txt"))) return cmUserOptions;
  if (f12 && f9) return cmProfessional;
  return cmNone;
}

// A stored 512 is kept; anything else, such as 0 or 2048, becomes 1024.
int32_t ValidGridSize(int64_t stored) { return stored == 512 ? 512 : 1024; }

StartupResult RunStartup(IStartupWindows& windows, const StartupOptions& o) {
  InitialiseRecords(o.ProgramFolder);

  const int mode = ChooseConfigMode(o.F9Down, o.F11Down, o.F12Down);
  bool stop = false;
  int runModeChoice = -1;
  if (mode == cmNone) {
    // The grid size is a per-user setting of the run mode's profile.
    InitRunMode();
    ReadProfileName();
    ConfigRecord.RenderMode = 0;
    SettingValue grid;
    ReadUserSetting("GridSize", "i", int64_t{1024}, true, grid);
    ConfigRecord.GridSize = ValidGridSize(AsInt(grid, 1024));
    ConfigRecord.TesselatedQuality = 0;
    ConfigRecord.TerrainQualityDistance = 0;
    ConfigRecord.ScreenSize = 0;
    ConfigRecord.WindowBorders = 1;
    ConfigRecord.ClassicMode = 0;
  } else {
    const TConfigChoice c = windows.RunConfigDialog(mode, ConfigRecord.DefaultDB, ConfigRecord.DataPath);
    ConfigRecord.ConfigDialogFlag = c.ClearSharedMemory ? 1 : 0;
    stop = c.Cancelled;
    ConfigRecord.RenderMode = c.DebugRender ? 1 : 0;
    // The fallback is the other way round from ValidGridSize: whatever is not 1024 becomes 512.
    ConfigRecord.GridSize = c.GridSize == 1024 ? 1024 : 512;
    if (!c.UseDefaultDB && !c.DBPath.empty()) {
      ConfigRecord.DefaultDB = c.DBPath;
      // The logging service picks the new database up when it starts again.
      SetLoggingServiceRunning(false, o.ServicePolls, o.ServicePollMs);
      Pause(o.LoggingRestartPauseMs);
      SetLoggingServiceRunning(true, o.ServicePolls, o.ServicePollMs);
    }
    if (!c.DataPath.empty()) ConfigRecord.DataPath = ExcludeTrailingDelimiter(c.DataPath);
    ConfigRecord.TerrainQualityDistance = c.TerrainQualityDistance;
    ConfigRecord.ScreenSize = c.ScreenSize;
    ConfigRecord.WindowBorders = c.WindowBorders ? 1 : 0;
    ConfigRecord.WireFrame = c.WireFrame ? 1 : 0;
    runModeChoice = c.RunModeChoice;
  }

  WriteBootLog("Start services", true);
  // -1 means that no run mode was picked. A pick is stored and needs a restart, so this start ends
  // after the message.
  if (runModeChoice != -1) {
    if (ServiceRuns(kLoggingServiceName)) {
      StopServiceByName(kLoggingServiceName, o.ServicePolls, o.ServicePollMs);
      RequestServiceRestart();
    }
    ShowInformation(RunModeRestartText(runModeChoice));
    WriteAllUsersSetting("DualMode", "i", int64_t{runModeChoice});
    stop = true;
  }

  ConfigRecord.ClassicMode = 0;
  // When startup is already ending, the short-circuit keeps Firebird from being started.
  if (!stop && !EnsureFirebird(o)) {
    ShowError("Firebird service is not running. Please conatct support.");
    stop = true;
  }
  if (stop) {
    WriteBootLog("Startup stopped", true);
    return StartupResult::Stopped;
  }

  SetGridSize(ConfigRecord.GridSize);
  InitRunMode();

  // Unlike the check above, a failure here just warns and startup goes on.
  if (!EnsureFirebird(o)) ShowWarning("Unable to start Firebird (database) service. Please contact suport.");

  ReadProfileName();

  if (FileExistsCI(RestartRequestFileName())) {
    // Deleted before the restart, so that one request does not restart the service again at the
    // next start.
    DeleteFileCI(RestartRequestFileName());
    StopServiceByName(kLoggingServiceName, o.ServicePolls, o.ServicePollMs);
    Pause(o.RestartRequestPauseMs);
    StartServiceByName(kLoggingServiceName, o.ServicePolls, o.ServicePollMs);
  }
  // The question comes up just when the service does not run; answering no lets startup go on
  // without it.
  if (!ServiceRuns(kLoggingServiceName) &&
      AskYesNo("Vardelog service is not running. Do you wish to start it now?", PromptIcon::Warning))
    StartServiceByName(kLoggingServiceName, o.ServicePolls, o.ServicePollMs);

  WriteBootLog("Check applications running", true);
  if (FindWindowByName("TApplication", "Pelorin")) {
    ShowInformation("Please close Pelorin before using Halvorix.");
    return StartupResult::SiblingRunning;
  }
  if (FindWindowByName("TApplication", "Armadex")) {
    ShowInformation("Please close Armadex before using Halvorix.");
    return StartupResult::SiblingRunning;
  }

  WriteBootLog("Create splash screen", true);
  const TGraphicsProbe probe = windows.ShowSplashAndProbe("Db: " + ConfigRecord.DefaultDB);
  HalvorixRecord.TextureUnits = probe.TextureUnits;
  HalvorixRecord.GraphicsRenderer = probe.Renderer;
  // Cancel in the warning does not return from here: it leaves a text in CloseRequest that differs
  // from the "CLOSENOW" tested below, and the windows are still made.
  if (!probe.Multitexture || probe.TextureUnits < 2) {
    if (!probe.Multitexture) ShowInformation("MutltiTexture not available");
    if (!windows.CardWarning(probe.TextureUnits, probe.Renderer)) HalvorixRecord.CloseRequest = "GRAPHICCARDPROBLEM";
  }
  windows.SetSplashMode(HalvorixRecord.InshoreMode ? "Zeveriv Avu" : "Zazezir Uze");
  // With one texture unit a grid of 1024 drops to 512, so SetGridSize is called again and
  // RasterSize is taken after it.
  if (probe.TextureUnits == 1) ConfigRecord.GridSize = 512;
  SetGridSize(ConfigRecord.GridSize);
  ConfigRecord.RasterSize = ConfigRecord.GridSize;

  WriteBootLog("Create progress bar", true);
  windows.CreateProgressWindow();
  AppClass.HelpFile = "HALVORIXHELP.CHM";

  WriteBootLog("Create datamodule", true);
  windows.CreateDataModule();
  windows.SetSplashProgress(55);

  WriteBootLog("Create main form", true);
  windows.CreateChartWindow();
  windows.SetSplashProgress(80);
  // InitialiseRecords emptied CloseRequest, so this value was set during this startup; the splash
  // is released on this path too.
  if (HalvorixRecord.CloseRequest == "CLOSENOW") {
    windows.ReleaseSplash();
    return StartupResult::CloseNow;
  }

  windows.ReleaseSplash();
  WriteBootLog("Run Halvorix", true);
  return StartupResult::Run;
}

}  // namespace hx::chart
