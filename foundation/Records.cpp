/*
 * Holds the process-wide records and fills the parts that come from the product, the grid size and
 * the run mode. The product functions return fresh TAppClass values, and the caller stores them.
 * InitRunMode goes through the settings readers, which build their path from
 * ConfigRecord.DataPath, so DataPath has to be set first; without an absolute folder the read
 * falls back to its default of 1. WriteBootLog uses the same DataPath unless BootLogPathOverride
 * is set.
 */
#include "foundation/Records.h"

#include <QString>
#include <cstdio>

#include "foundation/DateTime.h"
#include "foundation/Settings.h"
#include "platform/CaseFs.h"
#include "platform/Prefix.h"
#include "platform/WholeFile.h"

namespace hx {

TConfigRecord ConfigRecord;
TAppClass AppClass;
TPaletteRecord PaletteRecord;
TLakeRecord LakeRecord;
THalvorixRecord HalvorixRecord;
std::array<TMarkRecord, kMarkTableSize> MarkTable;
std::array<TLineNodeEntry, kLineNodeTableSize> LineNodeTable;
std::string BootLogPathOverride;

TAppClass HalvorixAppClass() {
  TAppClass a;
  a.Title = "Halvorix";
  a.Edition = 0;
  a.DefaultInstallPath = MapWindowsPath("C:\\Halvorix3D");
  a.ConfigFileName = ".halvorix.config";
  a.DefaultDataPath = MapWindowsPath("C:\\Halvorix3D\\data");
  a.RegistryKey = "\\SOFTWARE\\Halvorix3D";
  a.DefaultPaletteName = "Halvorix #1";
  a.PaletteNamePrefix = "Halvorix #";
  a.PalettesFolder = "HalvorixPalettes";
  a.RHPaletteFile = "Halvorix.rhd";
  a.ViewerTitle = "Halvorix3D Viewer";
  a.HelpFile = "HalvorixHelp.chm";
  return a;
}

TAppClass TerrikAppClass() {
  TAppClass a;
  a.Edition = 1;
  a.DefaultInstallPath = MapWindowsPath("C:\\Terrik3D");
  a.ConfigFileName = ".Terrik3D.config";
  a.DefaultDataPath = MapWindowsPath("C:\\Terrik3D\\data");
  a.RegistryKey = "\\SOFTWARE\\Terrik3D";
  a.HelpFile = "Terrik3DHelp.chm";
  return a;
}

bool IsHalvorixEdition(const std::string& exePath) {
  // The whole path is searched, not just the file name, so a program in a folder named Halvorix3D
  // counts as the main product too.
  return QString::fromStdString(exePath).toLower().contains(QStringLiteral("halvorix"));
}

TAppClass AppClassForExecutable(const std::string& exePath) {
  return IsHalvorixEdition(exePath) ? HalvorixAppClass() : TerrikAppClass();
}

void ResetRecords() {
  ConfigRecord = TConfigRecord{};
  AppClass = TAppClass{};
  PaletteRecord = TPaletteRecord{};
  LakeRecord = TLakeRecord{};
  HalvorixRecord = THalvorixRecord{};
  // Clearing entry by entry needs one temporary record at a time instead of a second full table.
  for (auto& m : MarkTable) m = TMarkRecord{};
  for (auto& n : LineNodeTable) n = TLineNodeEntry{};
  BootLogPathOverride.clear();
}

void SetGridSize(int32_t gridSize) {
  ConfigRecord.GridSize = gridSize;
  ConfigRecord.HalfGrid = gridSize / 2;
  ConfigRecord.ThirdGrid = gridSize / 3;
  // Integer division comes first, so the result is a multiple of 3: a grid of 10 gives 6, with 5
  // for the half and 3 for the third.
  ConfigRecord.ThreeQuarterGrid = (gridSize / 4) * 3;
  ConfigRecord.RasterSize = gridSize;
}

TRunMode RunModeFor(int32_t dualMode) {
  if (dualMode == 1) return {true, 15, 10, "I", "I"};
  return {false, 9, 1, "Y", "K"};
}

TRunMode InitRunMode() {
  const int32_t dual = static_cast<int32_t>(ReadAllUsersInt("DualMode", 1, true));
  const TRunMode m = RunModeFor(dual);
  HalvorixRecord.DualMode = dual;
  HalvorixRecord.InshoreMode = m.Inshore ? 1 : 0;
  HalvorixRecord.HeightScale = m.HeightScale;
  HalvorixRecord.TableLetter = m.TableLetter;
  HalvorixRecord.ModeLetter = m.ModeLetter;
  return m;
}

std::string BootLogLine(double localDateTime, const std::string& Msg) {
  return FormatDateTime("dd-mmm-yy hh:nn:ss", localDateTime) + "  " + Msg + "\r\n";
}

void WriteBootLog(const std::string& Msg, bool Append) {
  const std::string path =
      ResolveCase(BootLogPathOverride.empty() ? JoinPath(ConfigRecord.DataPath, "BootLog.txt") : BootLogPathOverride);
  const std::string line = BootLogLine(Now(), Msg);
  // A new log is written whole; later lines are appended.
  if (!Append) {
    WriteFileWhole(path, line);
    return;
  }
  // Append mode creates a missing file, and binary mode keeps the CR LF of the line as it is. If
  // the file cannot be opened, the line is dropped.
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
}

}  // namespace hx
