#pragma once
// The chart program's start-up sequence, from the single-instance check to the
// creation of the chart window. The windows it opens (configuration dialog,
// splash, graphics warning, progress window, database module, chart window)
// are reached through IStartupWindows, so the sequence itself runs without a
// display and tests drive every exit with a real prefix and real services.
#include <cstdint>
#include <string>

namespace hx::chart {

// Configuration modes: which dialog start-up opens.
enum TConfigMode : int { cmNone = 0, cmUserOptions = 1, cmTechnician = 3, cmProfessional = 6 };

// What the configuration dialog hands back.
struct TConfigChoice {
  bool Cancelled = false;           // "Cancel Startup"
  bool ClearSharedMemory = false;
  bool DebugRender = false;         // rbnDebug rather than rbnNormal
  int GridSize = 1024;              // 512 or 1024 (0: neither button, read as 512)
  bool UseDefaultDB = true;
  std::string DBPath;
  std::string DataPath;
  int TerrainQualityDistance = 0;
  int ScreenSize = 0;
  bool WindowBorders = true;
  bool WireFrame = false;
  int RunModeChoice = -1;           // -1 keep, 0 Deepsea, 1 Inshore, 2 Classic
};

// What the graphics probe found.
struct TGraphicsProbe {
  int Major = 0;
  int Minor = 0;
  bool Multitexture = false;
  int TextureUnits = 0;
  std::string Renderer;
};

// The texture-unit count after the override files of a folder:
// "forcetextureunits2.txt" gives 2, then "forcetextureunits1.txt" gives 1.
int ApplyTextureUnitOverrides(int units, const std::string& folder);

class IStartupWindows {
 public:
  virtual ~IStartupWindows() = default;
  // The dialog for a mode (1, 3 or 6), shown modally; it starts from the
  // discovered database and data folder.
  virtual TConfigChoice RunConfigDialog(int mode, const std::string& defaultDB, const std::string& dataPath) = 0;
  // Shows the splash with its database line and probes the graphics.
  virtual TGraphicsProbe ShowSplashAndProbe(const std::string& dbText) = 0;
  // The graphics warning; true for Proceed.
  virtual bool CardWarning(int textureUnits, const std::string& renderer) = 0;
  virtual void SetSplashMode(const std::string& text) = 0;
  virtual void SetSplashProgress(int position) = 0;
  virtual void CreateProgressWindow() = 0;
  virtual void CreateDataModule() = 0;
  virtual void CreateChartWindow() = 0;
  virtual void ReleaseSplash() = 0;
};

// How a start ended.
enum class StartupResult {
  Run,             // the chart window exists: run the message loop
  SecondInstance,  // another instance runs (it was asked to come forward)
  Stopped,         // cancelled, run mode changed, or Firebird does not run
  SiblingRunning,  // a sibling program's window is open
  CloseNow,        // the chart window asked to close at once
};

struct StartupOptions {
  std::string ProgramFolder;      // the executable's folder
  bool F9Down = false;            // start keys held when the program started
  bool F11Down = false;
  bool F12Down = false;
  int ServicePolls = 10;          // service start and stop polling
  int ServicePollMs = 1000;
  int FirebirdRecheckMs = 1000;   // the pause before Firebird is looked at again
  int LoggingRestartPauseMs = 1500;
  int RestartRequestPauseMs = 2000;
};

// Fills the identity record, finds the folders, starts the boot log and gives
// the window records their first values (the sequence's first steps).
void InitialiseRecords(const std::string& programFolder);

// A profile's "GridSize" as the chart may use it: 512 and 1024 stand,
// anything else gives the default 1024 (the rasters are GridSize squared, so
// a wild value exhausts memory).
int32_t ValidGridSize(int64_t stored);

// The run mode's last profile ("LastProfileIS" or "LastProfileDS") into
// the window record: the per-user settings are read from it.
void ReadProfileName();

// The configuration mode: marker files in the data folder and start keys.
int ChooseConfigMode(bool f9, bool f11, bool f12);

// The whole sequence up to the message loop. The caller holds the single
// instance already (the sequence's first step needs the application object).
StartupResult RunStartup(IStartupWindows& windows, const StartupOptions& options);

// The texts the program shows.
std::string RunModeRestartText(int choice);

}  // namespace hx::chart
