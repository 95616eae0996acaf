#pragma once
// Process-wide records that start-up fills and every module reads: the
// configuration, the product, the palette choice, the lake state, the chart
// window's settings and state, and the global mark table. Only the UI thread
// writes them; worker threads read values that do not change after start-up.
#include <array>
#include <cstdint>
#include <string>

namespace hx {

struct TConfigRecord {
  int32_t GridSize = 0;
  int32_t RasterSize = 0;
  int32_t HalfGrid = 0;
  int32_t ThirdGrid = 0;
  int32_t ThreeQuarterGrid = 0;
  int32_t TesselatedQuality = 0;
  int32_t TerrainQualityDistance = 0;
  int32_t ScreenSize = 0;
  int32_t ClassicMode = 0;
  int32_t RenderMode = 0;
  uint8_t WireFrame = 0;
  uint8_t ConfigDialogFlag = 0;
  uint8_t WindowBorders = 0;
  std::string DefaultDB;
  std::string DataPath;
  std::string ProgramPath;
  std::string InstallPath;
  std::string ConfigFile;
};

struct TAppClass {
  std::string Title;
  int32_t Edition = 0;
  std::string DefaultInstallPath;
  std::string ConfigFileName;
  std::string DefaultDataPath;
  std::string RegistryKey;
  std::string DefaultPaletteName;
  std::string PaletteNamePrefix;
  std::string PalettesFolder;
  std::string RHPaletteFile;
  std::string ViewerTitle;
  std::string HelpFile;
};

struct TPaletteRecord {
  int32_t DepthLow = 0;
  int32_t DepthHigh = 0;
  std::string DepthPaletteName;
  std::string RHPaletteName;
};

struct TLakeRecord {
  uint8_t LakeMode = 0;
  int32_t LakeAltitude = 0;
  int32_t SeaHeight = 0;
  std::string LakeName;
};

// Mark types (MLTYPE).
enum : int32_t {
  mtFish = 1,
  mtDanger = 2,
  mtSphere = 3,
  mtFrustum = 4,
  mtCone = 6,
  mtCube = 7,
  mtComment = 8,
  mtLine = 100,
  mtBoatTrack = 101,
  mtNetTrack = 102,
  mtMooringLines = 103,
  mtDeleted = 1000,
  mtEndOfTable = -1,
};

struct TMarkRecord {
  int32_t Key = 0;
  float Value = 0;
  double Lat = 0;
  double Lon = 0;
  double LastLat = 0;
  double LastLon = 0;
  int32_t GroupId = 0;
  int32_t Height = 0;
  int32_t MarkType = 0;
  int32_t Colour = 0;
  double MarkDate = 0;
  std::string Text;
  uint8_t OnPlotter = 0;
  uint8_t IsComment = 0;
  int16_t LimitState = 0;
  int32_t Locked = 0;
  std::array<int32_t, 7> Words{};
};

constexpr int kMarkTableSize = 2001;  // entries 0 .. 2000; entry 0 holds state markers

// One loaded node of a line or track: its line's key (-1 marks the end of
// the nodes added while drawing), position in degrees, depth in metres.
struct TLineNodeEntry {
  int32_t Key = 0;
  double Lat = 0;
  double Lon = 0;
  int32_t Depth = 0;
};
constexpr int kLineNodeTableSize = 20000;

struct THalvorixRecord {
  uint8_t PinPDisplay = 0;
  uint8_t DisplayIntro = 0;
  int16_t PinPCam = 0;
  uint8_t PinPOnRight = 0;
  int16_t PinPSize = 0;
  int16_t PinPCoverage = 0;
  int16_t PinPFrameRate = 0;
  int16_t PinPCounter = 0;
  uint8_t UseNetModels = 0;
  uint8_t ShowErrors = 0;
  uint8_t RebuildNeeded = 0;
  uint8_t UseNetOpening = 0;
  uint8_t UseNetSpread = 0;
  uint8_t DynamicRH = 0;
  uint8_t DynamicDepth = 0;
  uint8_t EnableRH = 0;
  uint8_t PointsReloaded = 0;
  uint8_t PointEditOpen = 0;
  uint8_t SeaLevel = 0;
  int16_t SeaAlpha = 0;
  int16_t RHInterpolate = 0;
  int16_t SmoothLevel = 0;
  int32_t PlotterMarkSize = 0;
  int32_t LineHeight = 0;
  int32_t MarkHeight = 0;
  int32_t LineScale = 0;
  int32_t MarkScale = 0;
  int32_t TrackWidth = 0;
  int16_t LanguageId = 0;
  int32_t PlotterLineHeight = 0;
  int32_t PlotterMarkHeight = 0;
  int32_t HeightScale = 0;
  int32_t BackupReminder = 0;
  int32_t TrackMetres = 0;
  int32_t MapResolution = 0;
  int32_t HeightSourceResolution = 0;
  int32_t ScalePercent = 0;
  int32_t DualMode = 0;
  int32_t StationRange = 0;
  int32_t Interface = 0;
  int32_t VEMode = 0;
  int32_t ShowBoat = 0;
  int32_t TextureUnits = 0;
  int32_t SharedMemoryVersion = 0;
  int32_t SelectedGroup = 0;
  int32_t LightAngle = 0;
  int32_t CamRes = 0;
  int32_t HVTime = 0;
  int32_t BearingMeas = 0;
  int16_t RegridSize = 0;
  float RegridStep = 0;
  uint8_t DisplayCompass = 0;
  uint8_t LightAuto = 0;
  uint8_t InshoreMode = 0;
  uint8_t UseEtopoData = 0;
  uint8_t GhostCursor = 0;
  uint8_t GhostMapView = 0;
  uint8_t LoadMarks = 0;
  uint8_t AutoColour = 0;
  uint8_t RenderLand = 0;
  uint8_t LastCamera = 0;
  uint8_t SharePlotter = 0;
  uint8_t ShowAllML = 0;
  uint8_t MaxResolution = 0;
  double LastBackupDate = 0;
  uint8_t PlotterKind = 0;
  std::string ProfileName;
  std::string CloseRequest;
  std::string DepthUnitSuffix;
  std::string TableLetter;
  std::string ModeLetter;
  std::string PlotterText;
  std::string GraphicsRenderer;
  std::string BoatModelPath;
  double CursorPosition[2] = {0, 0};
  int32_t ContourColour = 0;
  int32_t BoatTrackColour = 0;
  int32_t NetTrackColour = 0;
  int32_t ContourSize = 0;
  uint8_t DepthView = 0;
  uint8_t UseUTM = 0;
  int32_t AlwaysUTMZone = 0;
  // The setup dialog's keys that the fields above do not hold.
  uint8_t UseTide = 0;
  uint8_t Triplogging = 0;
  std::array<int32_t, 7> FKeyColour{};  // F2 .. F8: colour values
  std::array<int32_t, 7> FKeyIdx{};     // F2 .. F8: mark type of the list
};

// The one instance of each per process.
extern TConfigRecord ConfigRecord;
extern TAppClass AppClass;
extern TPaletteRecord PaletteRecord;
extern TLakeRecord LakeRecord;
extern THalvorixRecord HalvorixRecord;
extern std::array<TMarkRecord, kMarkTableSize> MarkTable;
extern std::array<TLineNodeEntry, kLineNodeTableSize> LineNodeTable;
extern std::string BootLogPathOverride;  // empty: DataPath + "/BootLog.txt"

// Product records. Windows folders of the product are mapped onto the machine
// prefix (drive C).
TAppClass HalvorixAppClass();  // edition 0, the main product
TAppClass TerrikAppClass();    // edition 1, the second variant
// The logging service, the logger and the model editor choose their edition
// by their executable's path: the main product when its lower-cased path
// contains "halvorix".
bool IsHalvorixEdition(const std::string& exePath);
TAppClass AppClassForExecutable(const std::string& exePath);

// Resets every record to its zeroed start state (tests, re-initialisation).
void ResetRecords();

// Sets GridSize and then the derived fields in their order.
void SetGridSize(int32_t gridSize);

// Applies the run mode: 1 Inshore, anything else Deepsea.
struct TRunMode {
  bool Inshore;
  int32_t Level;        // cell-key level: 15 or 9
  int32_t HeightScale;  // depth factor: 10 or 1
  const char* TableLetter;
  const char* ModeLetter;
};
TRunMode RunModeFor(int32_t dualMode);
// Reads the all-users "DualMode" (default 1, written back when missing) and
// fills InshoreMode, DualMode, HeightScale, TableLetter and ModeLetter.
TRunMode InitRunMode();

// Appends one line "dd-mmm-yy hh:nn:ss  <Msg>" (CR LF) to the boot log; with
// Append false the file starts afresh. Every I/O error is swallowed.
void WriteBootLog(const std::string& Msg, bool Append);
std::string BootLogLine(double localDateTime, const std::string& Msg);

}  // namespace hx
