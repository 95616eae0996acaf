/*
 * Locates the program's folders and provides small helpers for settings, ranges, heights, support
 * codes, mark groups, files and text. InitConfigPaths fills the path fields of ConfigRecord from
 * the configuration file, then the registry, then the defaults in AppClass. It has to run before
 * the restart file name or the vw32.dll check is used, because both are built from those fields.
 * The range functions depend on ConfigRecord.GridSize and the height functions on
 * HalvorixRecord.HeightScale, so their results follow whatever these records hold at the time of
 * the call.
 */
#include "foundation/KVXFunctions.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QString>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "foundation/Format.h"
#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/UserMessage.h"
#include "platform/CaseFs.h"
#include "platform/IniFile.h"
#include "platform/Prefix.h"
#include "platform/Registry.h"
#include "platform/WholeFile.h"

namespace hx {

// Order matters when entries repeat: GetGroupName returns the first entry with a matching key,
// while GetGroupId returns the last entry with a matching description.
std::vector<std::pair<std::string, std::string>> MarkGroupList;

// ------------------------------------------------------------ path discovery

namespace {

// A path kept in a setting: a Windows form ("C:\X") maps onto the prefix, and
// a trailing delimiter goes.
std::string SettingPath(const std::string& raw) { return ExcludeTrailingDelimiter(MapWindowsPath(raw)); }

// Asks for the key with an empty default, so an empty Path tells InitConfigPaths to try the next
// source.
void ReadConfigPathKey(const char* key, std::string& Path) {
  Path = SettingPath(ReadConfigString(key, "", false));
}

// Leaves Path empty both when the application's key is absent and when the value is; neither case
// bothers the user. The message appears only when the registry access throws, and Path is emptied
// again then, so callers can test for empty in every case.
void ReadRegistryPath(const char* value, const char* missingText, std::string& Path) {
  Path.clear();
  try {
    Registry reg;
    if (!reg.KeyExists(AppClass.RegistryKey)) return;
    Path = SettingPath(reg.ReadString(AppClass.RegistryKey, value).value_or(""));
  } catch (const std::exception&) {
    ShowUserMessage(std::string(missingText) + "HKEY_LOCAL_MACHINE" + AppClass.RegistryKey);
    Path.clear();
  }
}

}  // namespace

void ReadConfigInstallPath(std::string& Path) { ReadConfigPathKey("InstallPath", Path); }
void ReadConfigDataPath(std::string& Path) { ReadConfigPathKey("DataPath", Path); }
void ReadConfigDefaultDB(std::string& Path) { ReadConfigPathKey("DefaultDB", Path); }

void ReadRegistryInstallPath(std::string& Path) {
  ReadRegistryPath("InstallPath", "Missing InstallPath in registry ", Path);
}
void ReadRegistryConfigFile(std::string& Path) {
  ReadRegistryPath("ConfigFile", "Missing Config File in registry ", Path);
}
void ReadRegistryDataPath(std::string& Path) { ReadRegistryPath("DataPath", "Missing DataPath in registry ", Path); }

// Stores the path only if the file exists, so a database that is merely assumed to be there does
// not become the configured one.
void WriteDefaultDB(const std::string& Path) {
  if (FileExistsCI(Path)) WriteConfigSetting("DefaultDB", "s", Path);
}

// The steps build on each other: ProgramPath is needed to look for the local configuration file,
// and DataPath must be final before the default database name is derived from it. ConfigFile is
// only cleared here, not filled.
void InitConfigPaths(const std::string& ProgramFolder) {
  ConfigRecord.InstallPath.clear();
  ConfigRecord.DataPath.clear();
  ConfigRecord.DefaultDB.clear();
  ConfigRecord.ConfigFile.clear();
  ConfigRecord.ProgramPath = ExcludeTrailingDelimiter(ProgramFolder);

  ReadConfigInstallPath(ConfigRecord.InstallPath);
  if (ConfigRecord.InstallPath.empty()) ReadRegistryInstallPath(ConfigRecord.InstallPath);
  if (ConfigRecord.InstallPath.empty()) ConfigRecord.InstallPath = AppClass.DefaultInstallPath;

  // A configuration file under the program's own data folder decides whether DataPath and
  // DefaultDB are read from the configuration at all. InstallPath above is read without this
  // condition.
  const bool localConfig = FileExistsCI(JoinPath(ConfigRecord.ProgramPath, "data/" + AppClass.ConfigFileName));
  if (localConfig) ReadConfigDataPath(ConfigRecord.DataPath);
  if (ConfigRecord.DataPath.empty()) ReadRegistryDataPath(ConfigRecord.DataPath);
  if (ConfigRecord.DataPath.empty()) ConfigRecord.DataPath = AppClass.DefaultDataPath;

  if (localConfig) ReadConfigDefaultDB(ConfigRecord.DefaultDB);
  // With no configured database the name falls back to bathymetry.fdb in the data folder.
  // ConfigRecord keeps that name even if the file does not exist; only the stored setting depends
  // on its existence.
  if (ConfigRecord.DefaultDB.empty()) {
    ConfigRecord.DefaultDB = JoinPath(ConfigRecord.DataPath, "bathymetry.fdb");
    WriteDefaultDB(ConfigRecord.DefaultDB);
  }
}

// ------------------------------------------------------------------ utilities

std::string RestartRequestFileName() { return JoinPath(ConfigRecord.DataPath, "RestartVardeLog.txt"); }

void RequestServiceRestart() {
  WriteFileWhole(ResolveCase(RestartRequestFileName()), "Restart VardeLog\r\n");
}

// Keeps LakeRecord and the all-users settings in step, so both must change together. SkipAltitude
// matters only when switching on, where it leaves the stored "Altitude" as it was; switching off
// sets it to 0 regardless.
void SetLakeMode(bool On, bool SkipAltitude, int32_t Altitude, const std::string& Name) {
  if (On) {
    LakeRecord.LakeMode = 1;
    LakeRecord.LakeAltitude = Altitude;
    LakeRecord.LakeName = Name;
    if (!SkipAltitude) WriteAllUsersSetting("Altitude", "i", int64_t{Altitude});
    WriteAllUsersSetting("LakeAltitude", "i", int64_t{Altitude});
    WriteAllUsersSetting("Lake", "s", Name);
  } else {
    LakeRecord.LakeMode = 0;
    LakeRecord.LakeAltitude = 0;
    LakeRecord.LakeName.clear();
    WriteAllUsersSetting("LakeAltitude", "i", int64_t{0});
    WriteAllUsersSetting("Altitude", "i", int64_t{0});
    WriteAllUsersSetting("Lake", "s", std::string());
  }
}

void GetVesselName(std::string& Name) { Name = ReadAllUsersString("VesselName", "Unknown", true); }

void GetBoatModelPath(bool Classic, bool AltBoatFlag, std::string& Path) {
  // Each read stores its default when the key is missing, so the first
  // default stored wins.
  if (AltBoatFlag) {
    // The returned text is dropped on purpose: the call is made for its side effect of storing the
    // default, which the read below then finds.
    ReadAllUsersString("BoatModelPath", JoinPath(AppClass.DefaultInstallPath, "boats/terrik3d/terrik3dboat.3ds"), true);
  }
  const char* fallback = Classic ? kClassicBoatModel : "boats/fishingboats/trawler.obj";
  Path = ReadAllUsersString("BoatModelPath", JoinPath(AppClass.DefaultInstallPath, fallback), true);
}

// Tries two sections of win.ini in order, then a fixed path. A section whose ProgramPath is
// present but empty still counts as found and gets its own default folder, whereas a missing entry
// moves on to the next choice. A file that fails to load leaves the document empty and so ends at
// the fixed path.
void GetPlotterProgramPath(std::string& Path) {
  IniFile win(JoinPath(MapWindowsPath("C:\\Windows"), "win.ini"));
  IniDocument doc;
  try {
    doc = win.Load();
  } catch (const std::exception&) {
  }
  if (auto p = doc.Get("QUILLMARPRO", "ProgramPath")) {
    Path = JoinPath(SettingPath(p->empty() ? "C:\\QuillmarPro" : *p), "QuillmarPro.exe");
  } else if (auto q = doc.Get("QUILLMAR6", "ProgramPath")) {
    Path = JoinPath(SettingPath(q->empty() ? "C:\\Quillmar6" : *q), "Quillmar6.exe");
  } else {
    Path = MapWindowsPath("C:\\QuillmarPro\\Quillmar6.exe");
  }
}

namespace {

// Indexes 0 to 5 have their own column; all others, negative ones included, share the seventh,
// which keeps the lookup inside the row.
int RangeColumn(int zoomIndex) { return (zoomIndex < 0 || zoomIndex > 5) ? 6 : zoomIndex; }

}  // namespace

void GetRangeText(int ZoomIndex, bool Inshore, std::string& Text) {
  static constexpr int kFactors[4][7] = {
      {3, 9, 18, 36, 72, 180, 18},     // 512, Inshore
      {9, 18, 36, 54, 108, 180, 36},   // 512, Deepsea
      {2, 3, 9, 18, 36, 180, 9},       // 1024, Inshore
      {9, 18, 36, 54, 108, 180, 36}};  // 1024, Deepsea
  // Row 0 or 1 serves every grid size other than 1024, and rows 2 and 3 serve 1024; the odd row of
  // each pair is Deepsea.
  const int row = (ConfigRecord.GridSize == 1024 ? 2 : 0) + (Inshore ? 0 : 1);
  // The range in metres is grid size times factor, and 1852 metres make a nautical mile. For grid
  // 512, Inshore, index 1: 512 * 9 = 4608 m, or 2.49 miles, shown as "2 nm".
  const double metres = static_cast<double>(ConfigRecord.GridSize) * kFactors[row][RangeColumn(ZoomIndex)];
  Text = FormatFloat("0", static_cast<double>(Round(metres / 1852.0))) + " nm";
}

double GetZoomRangeNm(int ZoomIndex, bool Inshore) {
  static constexpr double kRanges[4][6] = {
      {0.83, 2.49, 4.97, 9.95, 49.76, 19.9},  // 512, Inshore: 0 1 2 3 5 other
      {5, 10, 20, 30, 100, 60},
      {1, 2, 5, 10, 100, 20},
      {5, 10, 20, 30, 100, 60}};
  // Same row order as in GetRangeText, so a change to the layout of one table must not be carried
  // over blindly: the columns differ.
  const int row = (ConfigRecord.GridSize == 1024 ? 2 : 0) + (Inshore ? 0 : 1);
  int col;
  switch (ZoomIndex) {
    case 0: col = 0; break;
    case 1: col = 1; break;
    case 2: col = 2; break;
    case 3: col = 3; break;
    case 5: col = 4; break;
    // Index 4 lands here together with all out-of-range values, and index 5 takes column 4. For
    // grid 512, Inshore, index 4 therefore gives 19.9 and index 5 gives 49.76.
    default: col = 5; break;
  }
  return kRanges[row][col];
}

// Divides where ScaleHeight multiplies: with a HeightScale of 10, a stored 123 becomes "12.3".
void HeightToScaledText(int32_t Height, std::string& Text) {
  Text = Format("%.1f", {static_cast<double>(Height) / HalvorixRecord.HeightScale});
}

// Round takes halves to the even neighbour, so an exact half does not always go up.
int32_t ScaleHeight(int32_t Value) {
  return static_cast<int32_t>(Round(static_cast<double>(Value) * HalvorixRecord.HeightScale));
}

float UnscaleHeight(float Value) { return Value / static_cast<float>(HalvorixRecord.HeightScale); }

// Depends on nothing but the day and the key, so the same pair gives the same code on any machine.
// The date text is the message and the key is the HMAC key; changing the date format would change
// every code.
std::string SupportCodeFor(TDateTime day, const std::string& key) {
  const std::string date = FormatStoreDate(day);
  QByteArray mac = QMessageAuthenticationCode::hash(QByteArray::fromStdString(date), QByteArray::fromStdString(key),
                                                    QCryptographicHash::Sha256);
  uint32_t n = 0;
  // Joins the first four bytes with the highest first; the cast stops a byte above 127 from being
  // sign-extended. Bytes 00 0F 42 47 make 1000007, whose remainder 7 is printed as "000007".
  for (int i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(mac[i]);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06u", n % 1000000u);
  return buf;
}

void GetSupportCode(std::string& Code) {
  // The secret is the installation's; a missing one is made once, so that no
  // installation shares another's codes.
  std::string key = ReadConfigString("SupportKey", "", false);
  if (key.empty()) {
    key = QByteArray::number(QRandomGenerator::system()->generate64(), 16).toStdString();
    WriteConfigSetting("SupportKey", "s", key);
    // Reads the key back so the code is based on what the configuration returns, with the new key
    // as the default.
    key = ReadConfigString("SupportKey", key, false);
  }
  Code = SupportCodeFor(Date(), key);
}

TDateTime GetFileAccessDate(const std::string& FileName) {
  struct stat st {};
  // Any failure of stat gives 0, not just a missing file.
  if (::stat(ResolveCase(FileName).c_str(), &st) != 0) return 0;
  // Two-second resolution, as the file systems the suite came from kept it.
  const double secs = static_cast<double>(st.st_atim.tv_sec - st.st_atim.tv_sec % 2);
  return UTCToLocal(UnixToDateTime(secs));
}

void GetGroupName(int32_t Id, std::string& Name) {
  Name = "?";
  const std::string id = IntToStr(Id);
  // The first match ends the search; "?" remains when there is none.
  for (const auto& e : MarkGroupList)
    if (e.first == id) {
      Name = e.second;
      return;
    }
}

// Runs through the whole list without stopping, so the last match wins; "0" remains when there is
// none.
void GetGroupId(const std::string& Name, std::string& Id) {
  Id = "0";
  for (const auto& e : MarkGroupList)
    if (e.second == Name) Id = e.first;
}

void ClearReadOnlyAttribute(const std::string& FileName) {
  const std::string path = ResolveCase(FileName);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  // Adds only the owner's write bit and keeps the rest, so 0444 becomes 0644. The mask drops the
  // file-type bits that st_mode also carries.
  if ((st.st_mode & S_IWUSR) == 0) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

// The caller owns the buffer, which is one byte longer than Text for the terminator. Zero bytes
// inside Text are copied too, so a C reader would stop at the first of them.
std::unique_ptr<char[]> AllocPChar(const std::string& Text) {
  auto p = std::make_unique<char[]>(Text.size() + 1);
  std::copy(Text.begin(), Text.end(), p.get());
  p[Text.size()] = '\0';
  return p;
}

// A text that fits is returned unchanged and without dots. The dots come on top of MaxLength, and
// a negative MaxLength counts as 0.
void TruncateAtWord(const std::string& Text, int MaxLength, bool AtBlank, bool AddDots, std::string& Result) {
  // Lengths count characters, not bytes.
  const std::u32string text = QString::fromStdString(Text).toStdU32String();
  const size_t max = static_cast<size_t>(MaxLength < 0 ? 0 : MaxLength);
  if (text.size() <= max) {
    Result = Text;
    return;
  }
  // Stays at MaxLength if no blank is found, so a long first word is cut in the middle. "Hello big
  // world" with MaxLength 8 and AtBlank is cut after the blank at index 5, giving "Hello " and,
  // with AddDots, "Hello ...".
  size_t cut = max;
  if (AtBlank) {
    // Back to the last blank at or before position MaxLength; the blank stays.
    for (size_t i = max; i-- > 0;)
      if (text[i] == U' ') {
        cut = i + 1;
        break;
      }
  }
  Result = QString::fromStdU32String(text.substr(0, cut)).toStdString();
  if (AddDots) Result += "...";
}

bool IsVistaOrLater() { return true; }

bool Vw32DllExists() { return FileExistsCI(JoinPath(ConfigRecord.ProgramPath, "vw32.dll")); }

}  // namespace hx
