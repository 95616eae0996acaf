/*
 * Maps the logger's settings between a LoggerSettings object and an INI file through one table of
 * definitions, which ties a section and key to a member, a kind and its limits. Load walks that
 * table from top to bottom and runs extra steps after certain keys, so the table's order is part
 * of its logic. Save writes a separate list of keys, while WriteNow writes the entries that match
 * one name. The remaining functions derive values from the settings, such as depth limits and
 * scaled roughness, or fill several settings from one choice. Those derived values go stale when
 * their source fields change, so the matching Apply function has to run afterwards.
 */
#include "logger/LoggerSettings.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "foundation/Records.h"
#include "foundation/Settings.h"
#include "foundation/UserMessage.h"
#include "logger/LoggerText.h"
#include "platform/CaseFs.h"
#include "platform/IniFile.h"
#include "platform/Prefix.h"

namespace hx {

namespace items {
// For the settings tied to a list, the file holds the item's position, not its text. Inserting or
// reordering items therefore changes what existing files mean, and a shorter list makes ReadInto
// refuse positions that used to be valid.
const std::vector<std::string> PosTalker = {"GP", "IN", "HU", "SD", "II", "EC"};
const std::vector<std::string> PosSource = {"GLL", "GGA", "RMC"};
// Position 0 stands for all ports, so position n is Com n: 3 selects Com3, and 16 is the highest
// position.
const std::vector<std::string> FromPort = [] {
  std::vector<std::string> v{"All input comm ports"};
  for (int i = 1; i <= 16; ++i) v.push_back("Com" + std::to_string(i));
  return v;
}();
const std::vector<std::string> DateTimeSrc = {"ZDA", "RMC"};
const std::vector<std::string> Heading = {"VTG",   "RMC",   "GPHDT", "HEHDT", "HCHDT",
                                          "AGHDT", "AGVHW", "APHDG", "APHDT", "APHDM"};
const std::vector<std::string> SOG = {"VTG", "RMC"};
const std::vector<std::string> SndTalker = {"SD", "Seascan", "RoxAnn", "IJ", "GP", "II", "IN"};
// Repeats SndTalker in the same order with "None" added last, so a position from 0 to 6 means the
// same talker in both lists. Depth2 extends Depth in the same way.
const std::vector<std::string> SndTalker2 = {"SD", "Seascan", "RoxAnn", "IJ", "GP", "II", "IN", "None"};
const std::vector<std::string> Depth = {"DBT", "DPT", "DBS", "PSAP", "DBK"};
const std::vector<std::string> Depth2 = {"DBT", "DPT", "DBS", "PSAP", "DBK", "None"};
const std::vector<std::string> RoughnessBrand = {"Disabled", "Seascan", "JRC", "RoxAnn", "Furuno"};
const std::vector<std::string> Roughness = {"PSAP", "N/A", "PFEC"};
const std::vector<std::string> NetTalker = {"II", "NT", "XX", "01", "02"};
const std::vector<std::string> NetDepthTalker = {"II", "SM", "NT", "XX", "01", "02"};
const std::vector<std::string> NetPos = {"GLL", "N3D", "RMC"};
const std::vector<std::string> NetSpread = {"TDS", "TRL", "DST"};
const std::vector<std::string> NetHeading = {"N/A", "N3D"};
const std::vector<std::string> NetTemp = {"MTW", "N3D", "TMP", "TET"};
const std::vector<std::string> NetHeight = {"HFB", "N3D", "TRL", "HGT", "TEH"};
const std::vector<std::string> NetDepth = {"DBT", "DPT", "DBS", "N3D", "SAL", "TRL", "TED"};
const std::vector<std::string> NetWireOut = {"N/A", "DDT"};
const std::vector<std::string> CatchSensor = {"N/A", "TRL"};
// The order must match the rows in ApplyNetPreset, which are picked by this position. Load's check
// on NetType also assumes nine items, 0 to 8.
const std::vector<std::string> NetType = {"NMEA TLL", "Simrad ITI", "Scanmar",    "Furuno CN22", "Pacha",
                                          "NetLink",  "NetView 3D", "Notus",      "Marport"};
const std::vector<std::string> LogInterval = {
    "Every line",       "Every 2 metres",  "Every 10 metres",  "Every 20 metres",  "Every 50 metres",
    "Every 100 metres", "Every 5 seconds", "Every 10 seconds", "Every 30 seconds", "Every minute"};
const std::vector<std::string> Baud = {"4800", "9600", "19200", "38400", "57600", "115200"};
const std::vector<std::string> TideEngine = {"KVX Tide Engine", "Total Tides Tide Engine", "Proudman Tide Engine"};
const std::vector<std::string> Compute = {"1", "2", "3"};
const std::vector<std::string> Clean = {"None", "Normal", "High"};
// Positions start at 0 but names at 1, so position 0 is "comm1" and position 9 is "comm10".
const std::vector<std::string> CNBXComm = [] {
  std::vector<std::string> v;
  for (int i = 1; i <= 10; ++i) v.push_back("comm" + std::to_string(i));
  return v;
}();
}  // namespace items

// An index outside the list, such as the -1 that ItemIndex gives, yields an empty text instead of
// reading past the end. The empty string is static so that the returned reference stays valid
// after the call.
const std::string& ItemText(const std::vector<std::string>& list, int index) {
  static const std::string empty;
  if (index < 0 || index >= static_cast<int>(list.size())) return empty;
  return list[static_cast<size_t>(index)];
}

// The match is exact, including case, and the first hit wins. Callers must expect -1 when the text
// is not in the list.
int ItemIndex(const std::vector<std::string>& list, const std::string& text) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == text) return static_cast<int>(i);
  return -1;
}

LoggerSettings::LoggerSettings() {
  for (int i = 0; i < 16; ++i) CommDevice[static_cast<size_t>(i)] = "/dev/ttyS" + std::to_string(i);
  // The scaled range fields are computed from the default edt values here, so ScaleRoughness and
  // ScaleHardness have matching ranges even on an object that was never loaded.
  ApplyRHRange(*this);
}

namespace {

using S = LoggerSettings;
using K = SettingKind;
using W = WriteWhen;

// An items value of 0 means there is no list to check against, so ReadInto then skips the position
// check. Pass the size of the list for a setting that stores a position.
SettingDef Def(const char* sec, const char* key, K kind, const char* ctl, W when,
               decltype(SettingDef::member) m, int items = 0) {
  SettingDef d{sec, key, kind, ctl, when, m};
  d.itemCount = items;
  return d;
}
// Both limits are inclusive. ReadInto applies them to Int, Float and Date entries and refuses a
// value outside them rather than clamping it.
SettingDef Bounded(SettingDef d, double lo, double hi) {
  d.bounded = true;
  d.lo = lo;
  d.hi = hi;
  return d;
}
int N(const std::vector<std::string>& v) { return static_cast<int>(v.size()); }

// Order matters, because Load acts as soon as it has read certain keys. DepthAcceptOver and
// DepthAcceptUnder must come before DepthOffset2, DepthLast before AvgDepth, the other three range
// keys before HardMax, and TideCompute before TideEngine. Moving an entry across one of these
// makes the step work on values not yet read.
std::vector<SettingDef> MakeDefs() {
  std::vector<SettingDef> v;
  // Tide station choice and time offset.
  v.push_back(Def("Tide", "AutoStation", K::Bool, "rbnStation1", W::ByOtherPart, &S::rbnStation1));
  v.push_back(Def("Tide", "StationToUse", K::String, "edtStationToUse", W::ByOtherPart, &S::edtStationToUse));
  v.push_back(Def("Tide", "TideOffset", K::String, "spnTimeOffset", W::ByOtherPart, &S::spnTimeOffset));
  // [System].
  v.push_back(Def("System", "StopLoggingOnDate", K::Bool, "chkStopDate", W::AtOnce, &S::chkStopDate));
  v.push_back(Def("System", "BroadcastCOMM", K::Bool, "chkBroadcastComm", W::AtOnce, &S::chkBroadcastComm));
  v.push_back(Def("System", "UDPOutComm", K::Bool, "chkUDPOutComm", W::AtOnce, &S::chkUDPOutComm));
  v.push_back(Def("System", "StopLogDate", K::Date, "dtpStopDate", W::AtOnce, &S::dtpStopDate));
  v.push_back(Def("System", "LogSIM", K::Bool, "chkSimLog", W::AtOnce, &S::chkSimLog));
  v.push_back(Def("System", "LogInterval", K::Int, "cbxLogInterval", W::AtOnce, &S::cbxLogInterval,
                  N(items::LogInterval)));
  // [Simulation].
  v.push_back(Def("Simulation", "LastSIMFile", K::String, "edtSimFile", W::ByOtherPart, &S::edtSimFile));
  v.push_back(Def("Simulation", "SIMDelay", K::String, "edtSimDelay", W::ByOtherPart, &S::edtSimDelay));
  // [NMEA].
  v.push_back(Def("NMEA", "PosSource", K::Int, "cbxPosSource", W::OnSave, &S::cbxPosSource, N(items::PosSource)));
  v.push_back(Def("NMEA", "BoatPosFrom", K::Int, "cbxFromPort", W::OnSave, &S::cbxFromPort, N(items::FromPort)));
  v.push_back(Def("NMEA", "NDPosTalker", K::Int, "cbxNetPosTalker", W::OnSave, &S::cbxNetPosTalker,
                  N(items::NetTalker)));
  v.push_back(Def("NMEA", "NDHeightTalker", K::Int, "cbxNetHeightTalker", W::OnSave, &S::cbxNetHeightTalker,
                  N(items::NetTalker)));
  v.push_back(Def("NMEA", "NDDepthTalker", K::Int, "cbxNetDepthTalker", W::OnSave, &S::cbxNetDepthTalker,
                  N(items::NetDepthTalker)));
  v.push_back(Def("NMEA", "NDNetPos", K::Int, "cbxNetPos", W::OnSave, &S::cbxNetPos, N(items::NetPos)));
  v.push_back(Def("NMEA", "NDNetSpread", K::Int, "cbxNetSpread", W::OnSave, &S::cbxNetSpread, N(items::NetSpread)));
  v.push_back(
      Def("NMEA", "NDNetHeading", K::Int, "cbxNetHeading", W::OnSave, &S::cbxNetHeading, N(items::NetHeading)));
  v.push_back(Def("NMEA", "NDTemp", K::Int, "cbxNetTemp", W::OnSave, &S::cbxNetTemp, N(items::NetTemp)));
  v.push_back(Def("NMEA", "NDNetHeight", K::Int, "cbxNetHeight", W::OnSave, &S::cbxNetHeight, N(items::NetHeight)));
  v.push_back(Def("NMEA", "NDNetDepth", K::Int, "cbxNetDepth", W::OnSave, &S::cbxNetDepth, N(items::NetDepth)));
  v.push_back(Def("NMEA", "CheckRMC", K::Bool, "chkIgnoreRMCCheck", W::OnSave, &S::chkIgnoreRMCCheck));
  v.push_back(Def("NMEA", "chkSwitchDepth", K::Bool, "chkSwitchDepth", W::OnSave, &S::chkSwitchDepth));
  v.push_back(Bounded(Def("NMEA", "GPSOffset", K::Float, "edtGPSoffset", W::OnSave, &S::edtGPSoffset), -100, 100));
  v.push_back(Def("NMEA", "TargetNMEA", K::String, "edtArpa", W::OnSave, &S::edtArpa));
  v.push_back(Def("NMEA", "SwitchDepth", K::String, "txtSwitchDepth", W::OnSave, &S::txtSwitchDepth));
  v.push_back(Def("NMEA", "VDPosTalker", K::Int, "cbxPosTalker", W::OnSave, &S::cbxPosTalker, N(items::PosTalker)));
  v.push_back(Def("NMEA", "VDDateTime", K::Int, "cbxDateTime", W::OnSave, &S::cbxDateTime, N(items::DateTimeSrc)));
  v.push_back(Def("NMEA", "VDHeading", K::Int, "cbxHeading", W::OnSave, &S::cbxHeading, N(items::Heading)));
  v.push_back(Def("NMEA", "VDCOG", K::Int, "cbxCOG", W::OnSave, &S::cbxCOG, N(items::Heading)));
  v.push_back(Def("NMEA", "VDSOG", K::Int, "cbxSOG", W::OnSave, &S::cbxSOG, N(items::SOG)));
  v.push_back(Def("NMEA", "VDSndTalker", K::Int, "cbxSndTalker", W::OnSave, &S::cbxSndTalker, N(items::SndTalker)));
  v.push_back(Def("NMEA", "VDDepth", K::Int, "cbxDepth", W::OnSave, &S::cbxDepth, N(items::Depth)));
  v.push_back(
      Def("NMEA", "VDSndTalker2", K::Int, "cbxSndTalker2", W::OnSave, &S::cbxSndTalker2, N(items::SndTalker2)));
  v.push_back(Def("NMEA", "VDDepth2", K::Int, "cbxDepth2", W::OnSave, &S::cbxDepth2, N(items::Depth2)));
  v.push_back(Def("Tide", "TideDatum", K::String, "edtDatum", W::OnSave, &S::edtDatum));
  v.push_back(Def("NMEA", "RoughEnable", K::Int, "cbxRoughnessBrand", W::OnSave, &S::cbxRoughnessBrand,
                  N(items::RoughnessBrand)));
  v.push_back(Def("NMEA", "RoughTalker", K::Int, "cbxRoughness", W::OnSave, &S::cbxRoughness, N(items::Roughness)));
  v.push_back(Def("NMEA", "OldJRC", K::Bool, "chkOldJRC", W::OnSave, &S::chkOldJRC));
  // [Filtering], depth windows.
  v.push_back(Def("Filtering", "ChecksumData", K::Bool, "chkCheckSum", W::AtOnce, &S::chkCheckSum));
  v.push_back(Def("Filtering", "ChkDistanceTravelled", K::Bool, "chkDistanceTravelled", W::OnSave,
                  &S::chkDistanceTravelled));
  v.push_back(
      Bounded(Def("Filtering", "DepthAcceptOver", K::Int, "edtDepthOver", W::OnSave, &S::edtDepthOver), -32700, 1000));
  v.push_back(
      Bounded(Def("Filtering", "DepthAcceptUnder", K::Int, "edtDepthUnder", W::OnSave, &S::edtDepthUnder), 0, 32700));
  v.push_back(Def("Filtering", "ChkDepthWindow", K::Bool, "chkDepthWindow", W::OnSave, &S::chkDepthWindow));
  v.push_back(
      Bounded(Def("Filtering", "DepthWithIn", K::Int, "edtDepthWithin", W::OnSave, &S::edtDepthWithin), 0, 2000));
  v.push_back(Bounded(Def("Filtering", "DepthLast", K::Int, "edtDepthLast", W::OnSave, &S::edtDepthLast), 0, 30));
  v.push_back(
      Bounded(Def("Filtering", "DepthRecover", K::Int, "edtDepthRecover", W::OnSave, &S::edtDepthRecover), 0, 100));
  v.push_back(Def("Filtering", "DepthOffset2", K::Float, "edtDepthOffset", W::OnSave, &S::edtDepthOffset));
  // Depth averaging.
  v.push_back(Bounded(Def("Filtering", "AvgDepth", K::Int, "edtRoughMode", W::OnSave, &S::edtRoughMode), 2, 10));
  // Net windows and the roughness/hardness ranges.
  v.push_back(Def("Filtering", "ChkFilterCNBX", K::Bool, "chkFilterCNBX", W::OnSave, &S::chkFilterCNBX));
  v.push_back(
      Bounded(Def("Filtering", "HeighWithIn", K::Int, "edtHeightWithin", W::OnSave, &S::edtHeightWithin), 0, 3000));
  v.push_back(Bounded(Def("Filtering", "HeightLast", K::Int, "edtHeightLast", W::OnSave, &S::edtHeightLast), 0, 30));
  v.push_back(
      Bounded(Def("Filtering", "HeightRecover", K::Int, "edtHeightRecover", W::OnSave, &S::edtHeightRecover), 0, 100));
  v.push_back(
      Def("Filtering", "ChkNetDepthWindow", K::Bool, "chkNetDepthWindow", W::OnSave, &S::chkNetDepthWindow));
  v.push_back(Bounded(Def("Filtering", "NetWithIn", K::Int, "edtNetWithin", W::OnSave, &S::edtNetWithin), 0, 30000));
  v.push_back(Bounded(Def("Filtering", "NetLast", K::Int, "edtNetLast", W::OnSave, &S::edtNetLast), 0, 30));
  v.push_back(
      Bounded(Def("Filtering", "NetRecover", K::Int, "edtNetRecover", W::OnSave, &S::edtNetRecover), 0, 100));
  v.push_back(Def("Filtering", "RoughOffset", K::Float, "edtRoughOffset", W::OnSave, &S::edtRoughOffset));
  v.push_back(Def("Filtering", "HardOffset", K::Float, "edtHardOffset", W::OnSave, &S::edtHardOffset));
  v.push_back(Def("Filtering", "RoughMin", K::Float, "edtrmin", W::OnSave, &S::edtrmin));
  v.push_back(Def("Filtering", "RoughMax", K::Float, "edtrmax", W::OnSave, &S::edtrmax));
  v.push_back(Def("Filtering", "HardMin", K::Float, "edthmin", W::OnSave, &S::edthmin));
  // Must stay the last of the four range entries, since Load rebuilds the scaled ranges right
  // after this key.
  v.push_back(Def("Filtering", "HardMax", K::Float, "edthmax", W::OnSave, &S::edthmax));
  // [NET].
  v.push_back(Def("NET", "chkOutputCNBX", K::Bool, "chkOutputCNBX", W::AtOnce, &S::chkOutputCNBX));
  v.push_back(Def("NET", "cbxCNBXComm", K::Int, "cbxCNBXComm", W::AtOnce, &S::cbxCNBXComm, N(items::CNBXComm)));
  // Has no item count on purpose of the flow in Load: an out-of-range number is read as it is and
  // then reset to 0 there. With a count, ReadInto would refuse it and the previous value would
  // stay.
  v.push_back(Def("NET", "NetType", K::Int, "NetType", W::AtOnce, &S::NetType));
  // [COMM].
  for (int i = 0; i < 16; ++i)
    v.push_back(SettingDef{"COMM", "COMMINPUT" + std::to_string(i), K::Bool, "clbRead", W::AtOnce,
                           BoolSlot{&S::clbRead, i}});
  // The sixteen entries share one control name, so WriteNow called with "clbWrite" writes all
  // sixteen keys, while a key such as "COMMOUTPUT3" writes just that one. The input flags and
  // device names work the same way.
  for (int i = 0; i < 16; ++i)
    v.push_back(SettingDef{"COMM", "COMMOUTPUT" + std::to_string(i), K::Bool, "clbWrite", W::AtOnce,
                           BoolSlot{&S::clbWrite, i}});
  for (int i = 0; i < 16; ++i)
    v.push_back(SettingDef{"COMM", "COMMDEVICE" + std::to_string(i), K::String, "CommDevice", W::AtOnce,
                           TextSlot{&S::CommDevice, i}});
  // The count of 16 limits the value to 0 to 15, the same span as the slots of the lists above.
  v.push_back(Def("COMM", "ShowPort", K::Int, "rgpDisplay", W::AtOnce, &S::rgpDisplay, 16));
  v.push_back(Def("COMM", "Baud", K::Int, "rgpBaud", W::AtOnce, &S::rgpBaud, N(items::Baud)));
  v.push_back(Def("COMM", "CommsEnabled", K::Bool, "chkProcessComms", W::AtOnce, &S::chkProcessComms));
  v.push_back(Bounded(Def("COMM", "UDPPort", K::Int, "edtudp", W::OnSave, &S::edtudp), 0, 10000));
  v.push_back(Def("COMM", "UDPEnabled", K::Bool, "chkListenBC", W::OnSave, &S::chkListenBC));
  // Tide engine (after the migration).
  v.push_back(Def("Tide", "TideCompute", K::Int, "cbxCompute", W::ByOtherPart, &S::cbxCompute, N(items::Compute)));
  v.push_back(Def("Tide", "TideEngine", K::Int, "rgpTideEngine", W::ByOtherPart, &S::rgpTideEngine,
                  N(items::TideEngine)));
  v.push_back(Def("Tide", "TideDataFile", K::String, "edtDatafile", W::ByOtherPart, &S::edtDatafile));
  return v;
}

// These are the keys Save writes, and they match the table entries marked OnSave. A new OnSave
// entry has to be added here too, or Save will not write it. A key that the table does not know is
// skipped silently.
const char* const kSaveOrder[] = {
    "TargetNMEA",    "GPSOffset",      "TideDatum",     "RoughOffset",       "HardOffset",
    "HardMin",       "HardMax",        "RoughMin",      "RoughMax",          "CheckRMC",
    "chkSwitchDepth", "ChkDistanceTravelled", "DepthAcceptOver", "DepthAcceptUnder", "ChkDepthWindow",
    "DepthWithIn",   "DepthOffset2",   "DepthLast",     "DepthRecover",      "AvgDepth",
    "HeighWithIn",   "HeightLast",     "HeightRecover", "NetWithIn",         "NetLast",
    "NetRecover",    "ChkFilterCNBX",  "ChkNetDepthWindow", "UDPPort",       "UDPEnabled",
    "VDPosTalker",   "VDSndTalker",    "VDSndTalker2",  "VDDateTime",        "VDHeading",
    "VDCOG",         "VDSOG",          "VDDepth",       "VDDepth2",          "NDPosTalker",
    "NDHeightTalker", "NDDepthTalker", "NDNetPos",      "NDNetSpread",       "NDNetHeading",
    "NDTemp",        "NDNetHeight",    "NDNetDepth",    "RoughEnable",       "RoughTalker",
    "PosSource",     "BoatPosFrom",    "SwitchDepth",   "OldJRC"};

// Compares without regard to case, one byte at a time. The cast to unsigned char is needed because
// std::tolower is undefined for negative values other than EOF, which a plain char can hold.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

const std::vector<SettingDef>& LoggerSettingDefs() {
  // Built once on the first call and kept until the program ends, so pointers handed out by the
  // Find functions stay valid. The first call must come after the item lists above are
  // initialised, since their sizes are copied into the entries; an empty list would give a count
  // of 0 and switch the position check off.
  static const std::vector<SettingDef> defs = MakeDefs();
  return defs;
}

// The name must match in case, and the first entry wins. For a control that spans sixteen slots,
// such as "clbRead", that is slot 0.
const SettingDef* FindSettingByControl(const std::string& control) {
  for (const auto& d : LoggerSettingDefs())
    if (d.control == control) return &d;
  return nullptr;
}

// The section is not looked at, so keys need to be unique across the whole table, even when they
// differ only by case. With a duplicate, the later entry could not be found here, and Save would
// write the first one.
const SettingDef* FindSettingByKey(const std::string& key) {
  for (const auto& d : LoggerSettingDefs())
    if (SameText(d.key, key)) return &d;
  return nullptr;
}

// The folder comes from the global ConfigRecord, so DataPath has to be filled in before this is
// called.
std::string LoggerSettingsFile::DefaultPath() { return ResolveCase(JoinPath(ConfigRecord.DataPath, "KVXWakrel.ini")); }

LoggerSettingsFile::LoggerSettingsFile(std::string path) : path_(std::move(path)) {}

// The format follows the type of the member, not the entry's kind. A date is held as a double and
// is therefore written as a number, just like a Float, which is also how ReadInto parses it.
std::string LoggerSettingsFile::ValueText(const LoggerSettings& s, const SettingDef& d) {
  return std::visit(
      [&](auto m) -> std::string {
        using T = decltype(m);
        if constexpr (std::is_same_v<T, bool S::*>) {
          return s.*m ? "1" : "0";
        } else if constexpr (std::is_same_v<T, int S::*>) {
          return std::to_string(s.*m);
        } else if constexpr (std::is_same_v<T, double S::*>) {
          return logtext::ShortestFloat(s.*m);
        } else if constexpr (std::is_same_v<T, std::string S::*>) {
          return s.*m;
        } else if constexpr (std::is_same_v<T, BoolSlot>) {
          // The slot's index picks one element of the list, so each of the sixteen keys carries a
          // single flag.
          return (s.*(m.list))[static_cast<size_t>(m.index)] ? "1" : "0";
        } else {
          return (s.*(m.list))[static_cast<size_t>(m.index)];
        }
      },
      d.member);
}

// Changes the settings only when it returns Ok. Missing, Unreadable and Refused are kept apart
// because Load replaces the first two with defaults but lets a refused value leave the member as
// it was. The kind and the member type of an entry must agree: std::get throws if, say, an Int
// entry points to a double.
ReadResult LoggerSettingsFile::ReadInto(LoggerSettings& s, const SettingDef& d, const IniDocument& doc) {
  std::optional<std::string> raw = doc.Get(d.section, d.key);
  if (!raw) return ReadResult::Missing;
  const std::string& t = *raw;
  switch (d.kind) {
    case K::Bool: {
      int64_t v;
      if (!logtext::ParseInt(t, v)) return ReadResult::Unreadable;
      // Any non-zero number counts as true. The member holds one of the two alternatives, so at
      // most one of these assignments runs.
      if (auto* m = std::get_if<bool S::*>(&d.member)) s.*(*m) = v != 0;
      if (auto* m = std::get_if<BoolSlot>(&d.member)) (s.*(m->list))[static_cast<size_t>(m->index)] = v != 0;
      return ReadResult::Ok;
    }
    case K::Int: {
      int64_t v;
      if (!logtext::ParseInt(t, v)) return ReadResult::Unreadable;
      // The checks run on the 64-bit value, before it is narrowed to int. A text such as
      // 5000000000 is thus refused instead of wrapping to some other number.
      if (d.bounded && (v < d.lo || v > d.hi)) return ReadResult::Refused;
      // Valid positions run from 0 to itemCount - 1. For SOG, with two items, 0 and 1 pass and 2
      // is refused.
      if (d.itemCount > 0 && (v < 0 || v >= d.itemCount)) return ReadResult::Refused;
      if (v < INT32_MIN || v > INT32_MAX) return ReadResult::Refused;
      s.*std::get<int S::*>(d.member) = static_cast<int>(v);
      return ReadResult::Ok;
    }
    case K::Float:
    case K::Date: {
      double v;
      if (!logtext::ParseNumber(t, v)) return ReadResult::Unreadable;
      if (d.bounded && (v < d.lo || v > d.hi)) return ReadResult::Refused;
      s.*std::get<double S::*>(d.member) = v;
      return ReadResult::Ok;
    }
    case K::String:
      // Text is taken as it stands, so a String entry ends as either Missing or Ok.
      if (auto* m = std::get_if<std::string S::*>(&d.member)) s.*(*m) = t;
      if (auto* m = std::get_if<TextSlot>(&d.member)) (s.*(m->list))[static_cast<size_t>(m->index)] = t;
      return ReadResult::Ok;
  }
  return ReadResult::Unreadable;
}

// Takes each entry in table order, falls back to the default where needed, then runs the step tied
// to that key. It may also write to the file, when an older tide setting has to be converted.
void LoggerSettingsFile::Load(LoggerSettings& s) {
  IniDocument doc;
  try {
    doc = IniFile(Path()).Load();
  } catch (const std::exception&) {
    // An unreadable file loads as the defaults.
  }
  // A freshly constructed object supplies the fallback values, so defaults are defined in one
  // place and the caller's object need not hold them.
  LoggerSettings defaults;
  for (const SettingDef& d : LoggerSettingDefs()) {
    if (d.key == "TideCompute") {
      // Older files name the engine by the TotalTide flag.
      int64_t engine = -1;
      auto raw = doc.Get("Tide", "TideEngine");
      // The result is set back to -1 on failure so that a missing value, an unreadable one and a
      // stored -1 all lead to the conversion below.
      if (!raw || !logtext::ParseInt(*raw, engine)) engine = -1;
      if (engine == -1) {
        int64_t total = 0;
        auto t = doc.Get("Tide", "TotalTide");
        // A non-zero TotalTide gives engine 1, "Total Tides Tide Engine"; zero, missing or
        // unreadable gives 0, "KVX Tide Engine".
        bool totalTide = t && logtext::ParseInt(*t, total) && total != 0;
        const std::string value = totalTide ? "1" : "0";
        try {
          IniFile(Path()).Update([&](IniDocument& d2) {
            d2.Set("Tide", "TideEngine", value);
            d2.DeleteKey("Tide", "TotalTide");
            return true;
          });
        } catch (const std::exception&) {
        }
        // The same change is made to the document in memory, because the TideEngine entry is read
        // from it later in this loop. This also keeps the choice for this run when the file could
        // not be written.
        doc.Set("Tide", "TideEngine", value);
        doc.DeleteKey("Tide", "TotalTide");
      }
    }
    // A missing or unreadable value gives the default; a value a validated
    // edit or an item list refuses leaves the control as it was.
    const ReadResult rr = ReadInto(s, d, doc);
    if (rr == ReadResult::Missing || rr == ReadResult::Unreadable) {
      // Copies one default through the same member pointer that the entry uses. Slot entries
      // restore just their own element, leaving the other slots alone.
      std::visit(
          [&](auto m) {
            using T = decltype(m);
            if constexpr (std::is_same_v<T, BoolSlot> || std::is_same_v<T, TextSlot>) {
              (s.*(m.list))[static_cast<size_t>(m.index)] = (defaults.*(m.list))[static_cast<size_t>(m.index)];
            } else {
              s.*m = defaults.*m;
            }
          },
          d.member);
    }
    // Derived from the text just read or defaulted: an offset of 90 gives 90 / 1440 = 0.0625.
    if (d.key == "TideOffset") s.TideTimeOffset = logtext::NumberOrZero(s.spnTimeOffset) / 1440.0;
    if (d.key == "DepthOffset2") {
      SettingValue v;
      // The cleaning level is kept in the all-users settings, not in the INI file. A level outside
      // 0 to 2 becomes 1, "Normal".
      ReadAllUsersSetting("CleaningLevel", "i", SettingValue(int64_t{1}), true, v);
      int64_t level = AsInt(v, 1);
      s.cbxClean = (level >= 0 && level < 3) ? static_cast<int>(level) : 1;
      // Both depth limits have been read by this point, so the gap between them can be enforced
      // here.
      ApplyDepthAcceptance(s);
    }
    // The table's limits let 0 through for DepthLast, but here 0 becomes 5, so the value after
    // loading lies between 1 and 30. The check also covers a value that was refused and left as
    // the caller had it.
    if (d.key == "AvgDepth" && (s.edtDepthLast > 30 || s.edtDepthLast <= 0)) s.edtDepthLast = 5;
    if (d.key == "HardMax") ApplyRHRange(s);
    if (d.key == "NetType" && (s.NetType < 0 || s.NetType > 8)) s.NetType = 0;
  }
  s.RoughSeas = ReadAllUsersBool("RoughSeas", false, true);
}

// Can change the object it saves, since the depth limits are adjusted first and the file then gets
// the adjusted value. False means either that the file could not be updated, with no message shown
// here, or that a text was refused while the rest was saved, which the user is told.
bool LoggerSettingsFile::Save(LoggerSettings& s) {
  ApplyDepthAcceptance(s);
  // A text the file cannot hold (a line break) is left out and told; the
  // other settings are saved.
  std::string refused;
  try {
    IniFile(Path()).Update([&](IniDocument& doc) {
      // Cleared inside the callback so that the outcome reflects the latest run of it, not an
      // earlier one.
      refused.clear();
      for (const char* key : kSaveOrder) {
        const SettingDef* d = FindSettingByKey(key);
        if (!d) continue;
        try {
          doc.Set(d->section, d->key, ValueText(s, *d));
        } catch (const EIniRefused& e) {
          // Holds one message, so with several refused texts the user sees the last.
          refused = e.what();
        }
      }
      return true;
    });
  } catch (const std::exception&) {
    return false;
  }
  if (!refused.empty()) ShowUserMessage("Unable to save a setting. " + refused);
  return refused.empty();
}

// Accepts a control name, matched exactly, or a key in any case, and writes each entry that
// matches in a single update. Values go out as they are; the Apply functions are not run here, so
// the caller does that first where it matters. A name that matches nothing returns false without
// touching the file.
bool LoggerSettingsFile::WriteNow(const LoggerSettings& s, const std::string& controlOrKey) {
  std::vector<const SettingDef*> defs;
  for (const auto& d : LoggerSettingDefs())
    if (d.control == controlOrKey || SameText(d.key, controlOrKey)) defs.push_back(&d);
  if (defs.empty()) return false;
  try {
    IniFile(Path()).Update([&](IniDocument& doc) {
      for (const SettingDef* d : defs) doc.Set(d->section, d->key, ValueText(s, *d));
      return true;
    });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool LoggerSettingsFile::DeleteFile() {
  const std::string p = Path();
  DeleteFileCI(p);
  // Success is judged by whether the file is gone, so a file that did not exist beforehand also
  // counts as deleted.
  return !FileExistsCI(p);
}

// Keeps the upper limit at least 500 above the lower one by raising the upper. With 100 and 300
// the gap is 200, so the upper limit becomes 600; with 100 and 700 nothing moves. The edit field
// itself is changed, so the user's setting and DepthAcceptHigh stay equal.
void ApplyDepthAcceptance(LoggerSettings& s) {
  s.DepthAcceptLow = s.edtDepthOver;
  // The subtraction is done in 64 bits because two int values far apart could overflow.
  if (static_cast<int64_t>(s.edtDepthUnder) - s.edtDepthOver < 500) s.edtDepthUnder = s.edtDepthOver + 500;
  s.DepthAcceptHigh = s.edtDepthUnder;
}

// Holds the ranges as whole thousandths, which is the unit ScaleRH compares in. Limits of 1 and 8
// give a minimum of 1000, a maximum of 8000 and a range of 7000. Call it after any change to the
// four edt fields, since scaling reads only these derived values.
void ApplyRHRange(LoggerSettings& s) {
  s.rmin = logtext::RoundEven(s.edtrmin * 1000);
  s.rmax = logtext::RoundEven(s.edtrmax * 1000);
  s.rrange = s.rmax - s.rmin;
  s.hmin = logtext::RoundEven(s.edthmin * 1000);
  s.hmax = logtext::RoundEven(s.edthmax * 1000);
  s.hrange = s.hmax - s.hmin;
}

// Maps a reading onto 1 to 10000 across the range. With a minimum of 1000 and a range of 7000, a
// value of 4.5 becomes (4500 - 1000) / 7000 * 10000 = 5000. A positive value below the minimum,
// such as 0.5, still gives 1, so it stays distinct from the 0 returned for a value that is not
// positive.
static int32_t ScaleRH(double v, int64_t min, int64_t range) {
  // Written as a negated comparison so that NaN also ends here; v <= 0 would let it pass.
  if (!(v > 0)) return 0;
  const double t = v * 1000.0;
  // Tested before the zero-range check, so a value exactly at the minimum gives 1 even when
  // minimum and maximum are equal.
  if (t == static_cast<double>(min)) return 1;
  // Avoids dividing by zero when both limits are the same.
  if (range == 0) return 0;
  int64_t r = logtext::RoundEven((t - static_cast<double>(min)) / static_cast<double>(range) * 10000.0);
  if (r > 10000) return 10000;
  if (r <= 0) return 1;
  return static_cast<int32_t>(r);
}

int32_t ScaleRoughness(const LoggerSettings& s, double value) { return ScaleRH(value, s.rmin, s.rrange); }
int32_t ScaleHardness(const LoggerSettings& s, double value) { return ScaleRH(value, s.hmin, s.hrange); }

// Fills the net sensor choices from the row for the given type. Rows name items by text and each
// is looked up in its list, so reordering a list does not break them. The NetType member is left
// as it is, and nothing is written to the file.
void ApplyNetPreset(LoggerSettings& s, int type) {
  struct Row {
    const char *pos, *height, *depth, *netPos, *spread, *heading, *temp, *netHeight, *netDepth, *wire, *catchS;
  };
  static const Row rows[] = {
      {"II", "II", "II", "GLL", "TDS", "N/A", "MTW", "HFB", "DBT", "-", "-"},  // 0 NMEA TLL
      {"II", "II", "II", "GLL", "TDS", "N/A", "MTW", "HFB", "DBS", "-", "-"},  // 1 Simrad ITI
      {"II", "II", "SM", "GLL", "TDS", "N/A", "MTW", "HFB", "DBS", "-", "-"},  // 2 Scanmar
      {"II", "II", "II", "GLL", "TDS", "N/A", "N3D", "N3D", "N3D", "-", "-"},  // 3 Furuno CN22
      {"II", "II", "II", "GLL", "TDS", "N/A", "MTW", "HFB", "DBT", "-", "-"},  // 4 Pacha
      {"II", "II", "II", "GLL", "TDS", "N/A", "MTW", "HFB", "SAL", "-", "-"},  // 5 NetLink
      {"NT", "II", "II", "N3D", "TDS", "N/A", "N3D", "N3D", "N3D", "-", "-"},  // 6 NetView 3D
      {"NT", "NT", "NT", "-", "TRL", "-", "MTW", "TRL", "TRL", "DDT", "TRL"},  // 7 Notus
      {"01", "01", "01", "GLL", "DST", "N/A", "TET", "TEH", "TED", "-", "-"},  // 8 Marport
  };
  // Falls back to row 0, the same rule Load applies to NetType, and keeps the array access in
  // bounds.
  if (type < 0 || type > 8) type = 0;
  const Row& r = rows[type];
  // A "-" leaves the member untouched, whereas "N/A" is a real item that gets selected. A text not
  // found in the list also leaves the member alone, so -1 is not stored.
  auto pick = [](int& member, const std::vector<std::string>& list, const char* item) {
    if (std::string(item) == "-") return;
    int i = ItemIndex(list, item);
    if (i >= 0) member = i;
  };
  pick(s.cbxNetPosTalker, items::NetTalker, r.pos);
  pick(s.cbxNetHeightTalker, items::NetTalker, r.height);
  // Depth talkers have a list of their own, and positions differ from NetTalker: "01" is 3 there
  // but 4 here. Looking it up in the wrong list would select another talker.
  pick(s.cbxNetDepthTalker, items::NetDepthTalker, r.depth);
  pick(s.cbxNetPos, items::NetPos, r.netPos);
  pick(s.cbxNetSpread, items::NetSpread, r.spread);
  pick(s.cbxNetHeading, items::NetHeading, r.heading);
  pick(s.cbxNetTemp, items::NetTemp, r.temp);
  pick(s.cbxNetHeight, items::NetHeight, r.netHeight);
  pick(s.cbxNetDepth, items::NetDepth, r.netDepth);
  pick(s.cbxNetWireOut, items::NetWireOut, r.wire);
  pick(s.cbxCatchSensor, items::CatchSensor, r.catchS);
}

// Sets one common range for roughness and hardness and rebuilds the scaled values straight away.
// Seascan's 0.001 to 10, for example, becomes 1 to 10000. Any brand not named below, including
// "Disabled", leaves everything as it was.
void ApplyRoughnessBrand(LoggerSettings& s) {
  const std::string& brand = s.RoughnessBrand();
  auto range = [&](double lo, double hi) {
    s.edtrmin = s.edthmin = lo;
    s.edtrmax = s.edthmax = hi;
    ApplyRHRange(s);
  };
  if (brand == "Seascan") {
    s.cbxRoughness = ItemIndex(items::Roughness, "PSAP");
    range(0.001, 10);
  } else if (brand == "JRC") {
    s.cbxRoughness = ItemIndex(items::Roughness, "N/A");
    range(1, 8);
  } else if (brand == "RoxAnn") {
    // Only the range changes for this brand; the roughness sentence choice keeps its earlier
    // value.
    range(0, 4095);
  } else if (brand == "Furuno") {
    s.cbxRoughness = ItemIndex(items::Roughness, "PFEC");
    range(0, 10);
  }
}

// Keeps the depth sentence in line with the talker. Seascan forces PSAP, and SD replaces PSAP with
// DBT but keeps any other choice. Other talkers leave the depth sentence alone.
void ApplySndTalker(LoggerSettings& s) {
  const std::string& talker = ItemText(items::SndTalker, s.cbxSndTalker);
  if (talker == "Seascan") s.cbxDepth = ItemIndex(items::Depth, "PSAP");
  else if (talker == "SD" && ItemText(items::Depth, s.cbxDepth) == "PSAP") s.cbxDepth = ItemIndex(items::Depth, "DBT");
}

// Makes "None" apply to the second talker and second depth together. talkerChanged tells which of
// the two was just edited, and only that one is examined, so choosing "None" in either sets both
// and returns true. Picking a real item returns false and changes nothing, even if the other is
// still "None".
bool ApplySecondaryNone(LoggerSettings& s, bool talkerChanged) {
  const bool none = talkerChanged ? ItemText(items::SndTalker2, s.cbxSndTalker2) == "None"
                                  : ItemText(items::Depth2, s.cbxDepth2) == "None";
  if (!none) return false;
  s.cbxSndTalker2 = ItemIndex(items::SndTalker2, "None");
  s.cbxDepth2 = ItemIndex(items::Depth2, "None");
  return true;
}

// Station range and tide use live in the all-users settings, so Load and Save do not touch them.
// Without a stored value the range is 40000 metres and UseTide is 1.
int32_t ReadStationRange() { return static_cast<int32_t>(ReadAllUsersInt("StationRange", 40000, true)); }
void WriteStationRange(int32_t metres) { WriteAllUsersSetting("StationRange", "i", SettingValue(int64_t{metres})); }
int32_t ReadUseTide() { return static_cast<int32_t>(ReadAllUsersInt("UseTide", 1, true)); }
void WriteUseTide(int32_t value) { WriteAllUsersSetting("UseTide", "i", SettingValue(int64_t{value})); }

}  // namespace hx
