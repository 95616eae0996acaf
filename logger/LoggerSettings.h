#pragma once
// The logger's settings file "KVXWakrel.ini" in the data folder, as a model
// the decoders read. Each member is named after the panel control that shows
// it, so the control panel binds its widgets to the members (and to the key
// table below) directly. Item lists hold the zero-based index of the item.
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "foundation/DateTime.h"

namespace hx {

class IniDocument;

// Item lists of the combo boxes and radio groups.
namespace items {
extern const std::vector<std::string> PosTalker;    // cbxPosTalker
extern const std::vector<std::string> PosSource;    // cbxPosSource
extern const std::vector<std::string> FromPort;     // cbxFromPort
extern const std::vector<std::string> DateTimeSrc;  // cbxDateTime
extern const std::vector<std::string> Heading;      // cbxHeading, cbxCOG
extern const std::vector<std::string> SOG;          // cbxSOG
extern const std::vector<std::string> SndTalker;    // cbxSndTalker
extern const std::vector<std::string> SndTalker2;   // cbxSndTalker2
extern const std::vector<std::string> Depth;        // cbxDepth
extern const std::vector<std::string> Depth2;       // cbxDepth2
extern const std::vector<std::string> RoughnessBrand;
extern const std::vector<std::string> Roughness;
extern const std::vector<std::string> NetTalker;       // cbxNetPosTalker, cbxNetHeightTalker
extern const std::vector<std::string> NetDepthTalker;  // cbxNetDepthTalker
extern const std::vector<std::string> NetPos;
extern const std::vector<std::string> NetSpread;
extern const std::vector<std::string> NetHeading;
extern const std::vector<std::string> NetTemp;
extern const std::vector<std::string> NetHeight;
extern const std::vector<std::string> NetDepth;
extern const std::vector<std::string> NetWireOut;
extern const std::vector<std::string> CatchSensor;
extern const std::vector<std::string> NetType;
extern const std::vector<std::string> LogInterval;
extern const std::vector<std::string> Baud;
extern const std::vector<std::string> TideEngine;
extern const std::vector<std::string> Compute;
extern const std::vector<std::string> Clean;
extern const std::vector<std::string> CNBXComm;
}  // namespace items

// The item text at an index, empty when out of range.
const std::string& ItemText(const std::vector<std::string>& list, int index);
int ItemIndex(const std::vector<std::string>& list, const std::string& text);

enum class SettingKind { Bool, Int, Float, String, Date };
enum class WriteWhen { AtOnce, OnSave, ByOtherPart };

struct LoggerSettings {
  // [System]
  bool chkStopDate = false;          // StopLoggingOnDate
  bool chkBroadcastComm = false;     // BroadcastCOMM
  bool chkUDPOutComm = false;        // UDPOutComm
  TDateTime dtpStopDate = 0;         // StopLogDate (0 is shown as tomorrow)
  bool chkSimLog = false;            // LogSIM
  int cbxLogInterval = 0;            // LogInterval
  // [Simulation]
  std::string edtSimFile;            // LastSIMFile
  std::string edtSimDelay = "100";   // SIMDelay
  // [NMEA]
  int cbxPosSource = 2;              // PosSource
  int cbxFromPort = 0;               // BoatPosFrom
  int cbxPosTalker = 0;              // VDPosTalker
  int cbxDateTime = 0;               // VDDateTime
  int cbxHeading = 1;                // VDHeading
  int cbxCOG = 1;                    // VDCOG
  int cbxSOG = 1;                    // VDSOG
  bool chkIgnoreRMCCheck = true;     // CheckRMC
  double edtGPSoffset = 0;           // GPSOffset
  int cbxSndTalker = 0;              // VDSndTalker
  int cbxDepth = 0;                  // VDDepth
  int cbxSndTalker2 = 0;             // VDSndTalker2
  int cbxDepth2 = 0;                 // VDDepth2
  bool chkSwitchDepth = false;       // chkSwitchDepth
  std::string txtSwitchDepth = "3200";  // SwitchDepth
  std::string edtArpa = "$RATTM";    // TargetNMEA
  bool chkOldJRC = false;            // OldJRC
  int cbxRoughnessBrand = 0;         // RoughEnable
  int cbxRoughness = 0;              // RoughTalker
  int cbxNetPosTalker = 0;           // NDPosTalker
  int cbxNetHeightTalker = 0;        // NDHeightTalker
  int cbxNetDepthTalker = 0;         // NDDepthTalker
  int cbxNetPos = 1;                 // NDNetPos
  int cbxNetSpread = 0;              // NDNetSpread
  int cbxNetHeading = 0;             // NDNetHeading
  int cbxNetTemp = 0;                // NDTemp
  int cbxNetHeight = 0;              // NDNetHeight
  int cbxNetDepth = 0;               // NDNetDepth
  // [Filtering]
  bool chkCheckSum = true;           // ChecksumData
  bool chkDistanceTravelled = true;  // ChkDistanceTravelled
  int edtDepthOver = 0;              // DepthAcceptOver
  int edtDepthUnder = 30000;         // DepthAcceptUnder
  double edtDepthOffset = 0;         // DepthOffset2
  bool chkDepthWindow = true;        // ChkDepthWindow
  int edtDepthWithin = 50;           // DepthWithIn
  int edtDepthLast = 5;              // DepthLast
  int edtDepthRecover = 10;          // DepthRecover
  int edtRoughMode = 3;              // AvgDepth
  bool chkFilterCNBX = true;         // ChkFilterCNBX
  int edtHeightWithin = 10;          // HeighWithIn
  int edtHeightLast = 3;             // HeightLast
  int edtHeightRecover = 5;          // HeightRecover
  bool chkNetDepthWindow = true;     // ChkNetDepthWindow
  int edtNetWithin = 20;             // NetWithIn
  int edtNetLast = 3;                // NetLast
  int edtNetRecover = 5;             // NetRecover
  double edtRoughOffset = 0;         // RoughOffset
  double edtHardOffset = 0;          // HardOffset
  double edtrmin = 0.001;            // RoughMin
  double edtrmax = 10;               // RoughMax
  double edthmin = 0.001;            // HardMin
  double edthmax = 10;               // HardMax
  // [NET]
  bool chkOutputCNBX = true;         // chkOutputCNBX
  int cbxCNBXComm = 0;               // cbxCNBXComm
  int NetType = 0;                   // NetType (the "Net Monitor Type" buttons)
  // [COMM]
  std::array<bool, 16> clbRead{};    // COMMINPUT0..15
  std::array<bool, 16> clbWrite{};   // COMMOUTPUT0..15
  std::array<std::string, 16> CommDevice;  // COMMDEVICE0..15: the device of "Comm n"
  int rgpBaud = 0;                   // Baud
  bool chkProcessComms = true;       // CommsEnabled
  int edtudp = 2000;                 // UDPPort
  bool chkListenBC = false;          // UDPEnabled
  int rgpDisplay = 0;                // ShowPort
  // [Tide]
  bool rbnStation1 = true;           // AutoStation (false: rbnStation2)
  std::string edtStationToUse;       // StationToUse
  std::string spnTimeOffset = "0";   // TideOffset (minutes, as text)
  std::string edtDatum = "0.0";      // TideDatum
  int rgpTideEngine = 0;             // TideEngine (-1 in the file: migrate)
  int cbxCompute = 2;                // TideCompute
  std::string edtDatafile;           // TideDataFile

  // Panel options that are not saved.
  bool chkCarMode = false;
  bool chkMissedData = false;
  bool chkSetupMode = false;
  bool chkForceDepth = false;
  std::string edtDepth = "300";
  bool chkForceNeg = false;
  bool chkDisplayExceptions = false;
  int cbxNetWireOut = 0;
  int cbxCatchSensor = 0;

  // All-users values kept beside the file's.
  int cbxClean = 1;                  // "CleaningLevel"
  bool RoughSeas = false;            // "RoughSeas"

  // Derived working values.
  int DepthAcceptLow = 0;            // lower depth acceptance limit
  int DepthAcceptHigh = 30000;       // upper depth acceptance limit
  double TideTimeOffset = 0;         // TideOffset in days
  int64_t rmin = 1, rmax = 10000, rrange = 9999;
  int64_t hmin = 1, hmax = 10000, hrange = 9999;

  LoggerSettings();

  // Texts of the chosen items.
  const std::string& PosTalker() const { return ItemText(items::PosTalker, cbxPosTalker); }
  const std::string& PosSource() const { return ItemText(items::PosSource, cbxPosSource); }
  const std::string& HeadingSource() const { return ItemText(items::Heading, cbxHeading); }
  const std::string& COGSource() const { return ItemText(items::Heading, cbxCOG); }
  const std::string& SOGSource() const { return ItemText(items::SOG, cbxSOG); }
  const std::string& DateTimeSource() const { return ItemText(items::DateTimeSrc, cbxDateTime); }
  const std::string& RoughnessBrand() const { return ItemText(items::RoughnessBrand, cbxRoughnessBrand); }
  const std::string& RoughnessTalker() const { return ItemText(items::Roughness, cbxRoughness); }
};

struct BoolSlot {
  std::array<bool, 16> LoggerSettings::*list;
  int index;
};
struct TextSlot {
  std::array<std::string, 16> LoggerSettings::*list;
  int index;
};

// One key of the file: where it lives, its type, the control that owns it,
// when it is written, and the bounds of a validated edit.
struct SettingDef {
  const char* section;
  std::string key;
  SettingKind kind;
  std::string control;
  WriteWhen when;
  std::variant<bool LoggerSettings::*, int LoggerSettings::*, double LoggerSettings::*,
               std::string LoggerSettings::*, BoolSlot, TextSlot> member;
  bool bounded = false;
  double lo = 0, hi = 0;
  int itemCount = 0;  // for item lists: the number of items (0 = not a list)
};

// Every key of the file, in the order the file is loaded.
const std::vector<SettingDef>& LoggerSettingDefs();
// The definition owned by a control or named by a key; nullptr when none.
const SettingDef* FindSettingByControl(const std::string& control);
const SettingDef* FindSettingByKey(const std::string& key);

// Outcome of reading one key: taken, absent, not of its type, or refused by
// the bounds of its edit or list.
enum class ReadResult { Ok, Missing, Unreadable, Refused };

class LoggerSettingsFile {
 public:
  // "KVXWakrel.ini" in ConfigRecord.DataPath (resolved without regard to case).
  static std::string DefaultPath();
  // An empty path follows the data folder at each use.
  explicit LoggerSettingsFile(std::string path = {});
  std::string Path() const { return path_.empty() ? DefaultPath() : path_; }

  // Loads every key into s in the load order, migrates the old tide engine
  // key, reads the all-users values and computes the derived ones. A missing
  // file or key gives the default; a value that cannot be read as its type
  // gives the default; a value outside a validated edit's bounds (or an item
  // index outside its list) leaves the member as it was.
  void Load(LoggerSettings& s);
  // Writes the keys that are saved on save, in their order, in one cycle.
  // Returns false when the file could not be written.
  bool Save(LoggerSettings& s);
  // Writes one key at once, by the control that owns it (or its key).
  bool WriteNow(const LoggerSettings& s, const std::string& controlOrKey);
  // Deletes the file; true when it is gone afterwards.
  bool DeleteFile();

  // The value text of one key as the file stores it.
  static std::string ValueText(const LoggerSettings& s, const SettingDef& d);
  // Reads one value from a document into s.
  static ReadResult ReadInto(LoggerSettings& s, const SettingDef& d, const IniDocument& doc);

 private:
  std::string path_;
};

// The depth acceptance working limits from the two edits: the upper limit is
// at least 500 above the lower one (the edit shows the raised value).
void ApplyDepthAcceptance(LoggerSettings& s);
// The roughness and hardness ranges in thousandths, from the four range edits.
void ApplyRHRange(LoggerSettings& s);
// Scaling of raw seabed classification values to 1..10000 (0 for none).
int32_t ScaleRoughness(const LoggerSettings& s, double value);
int32_t ScaleHardness(const LoggerSettings& s, double value);

// Control presets of the panel; the caller sets the settings-changed flag.
void ApplyNetPreset(LoggerSettings& s, int type);
// Input type or talker of the roughness/hardness input changed.
void ApplyRoughnessBrand(LoggerSettings& s);
// Primary sounder talker changed.
void ApplySndTalker(LoggerSettings& s);
// Secondary talker or sentence changed to "None": both become "None";
// returns true when the primary source must be selected.
bool ApplySecondaryNone(LoggerSettings& s, bool talkerChanged);

// All-users settings of the tide: "StationRange" (metres, default 40000)
// and "UseTide" (default 1); a missing key is written back with its default.
int32_t ReadStationRange();
void WriteStationRange(int32_t metres);
int32_t ReadUseTide();
void WriteUseTide(int32_t value);

}  // namespace hx
