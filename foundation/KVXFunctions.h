#pragma once
// Path discovery and the small system utilities that several windows share.
// (The service, process and window utilities live in KVXSystem.h.)
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/DateTime.h"

namespace hx {

// Path discovery: fills ConfigRecord's folders from the configuration file,
// the registry and AppClass's defaults. AppClass must be filled first.
void InitConfigPaths(const std::string& ProgramFolder);
void ReadConfigInstallPath(std::string& Path);
void ReadConfigDataPath(std::string& Path);
void ReadConfigDefaultDB(std::string& Path);
void ReadRegistryInstallPath(std::string& Path);
void ReadRegistryConfigFile(std::string& Path);
void ReadRegistryDataPath(std::string& Path);
void WriteDefaultDB(const std::string& Path);

// "RestartVardeLog.txt" in the data folder asks the main program to restart
// the logging service.
void RequestServiceRestart();
std::string RestartRequestFileName();

void SetLakeMode(bool On, bool SkipAltitude, int32_t Altitude, const std::string& Name);
void GetVesselName(std::string& Name);
// The current boat model ("BoatModelPath"), with the defaults under the
// edition's install folder: the trawler, in classic mode the textured
// recreational boat, with AltBoatFlag first the second edition's boat.
inline constexpr char kClassicBoatModel[] = "boats/recreationalboats/dayboat_tex.obj";
void GetBoatModelPath(bool Classic, bool AltBoatFlag, std::string& Path);
void GetPlotterProgramPath(std::string& Path);

void GetRangeText(int ZoomIndex, bool Inshore, std::string& Text);
double GetZoomRangeNm(int ZoomIndex, bool Inshore);

void HeightToScaledText(int32_t Height, std::string& Text);
int32_t ScaleHeight(int32_t Value);
float UnscaleHeight(float Value);

// The technical-support code of the current day: six digits derived from the
// date and the installation's secret "SupportKey" (configuration file).
void GetSupportCode(std::string& Code);
std::string SupportCodeFor(TDateTime day, const std::string& key);

// Last access time of a file in local time; 0 when the file does not exist.
TDateTime GetFileAccessDate(const std::string& FileName);

// The mark-group list: group key as decimal text -> description, in order.
extern std::vector<std::pair<std::string, std::string>> MarkGroupList;
void GetGroupName(int32_t Id, std::string& Name);
void GetGroupId(const std::string& Name, std::string& Id);

void ClearReadOnlyAttribute(const std::string& FileName);
std::unique_ptr<char[]> AllocPChar(const std::string& Text);
void TruncateAtWord(const std::string& Text, int MaxLength, bool AtBlank, bool AddDots, std::string& Result);
bool IsVistaOrLater();
bool Vw32DllExists();

}  // namespace hx
