#pragma once
// The logger's decoding core: every NMEA line enters through ProcessSentence,
// is checked, cut into fields and routed to the decoders, which publish into
// the ship record through TShipData, one lock per value. The control panel
// window owns one LoggerCore, implements LoggerView and binds its controls
// to the LoggerSettings the core reads at every sentence.
//
// The net sensor decoders live in NetDecoders.cpp, the radar target and
// seabed classification decoders in TargetRHDecoders.cpp and source
// auto-detection in AutoDetect.cpp. The recorder, the missed-line log and the
// tide correction log are virtual members with empty bodies until their
// modules fill them in.
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "foundation/DateTime.h"
#include "foundation/ShipData.h"
#include "logger/AutoDetect.h"
#include "logger/LoggerSettings.h"
#include "logger/LoggerTime.h"
#include "logger/LoggerView.h"

namespace hx {

// Status-word helpers: only bits 0 to 7 exist, results stay below 256.
uint16_t SetStatusBit(uint16_t value, int bit);
uint16_t ClearStatusBit(uint16_t value, int bit);

// FilterData kinds.
enum FilterKind : int { fkSOG = 1, fkCOG = 2, fkHeading = 3, fkNetTemp = 4 };

// The field table of one sentence: slot 0 the identifier, 1.. the fields.
using NmeaFields = std::array<std::string, 16>;
// Cuts a sentence into at most 15 trimmed fields; slots after the last one
// are emptied, and a "*hh" checksum is not part of the last field.
void SplitFields(std::string_view sentence, NmeaFields& fields);
// True when the sentence has no "*" or when the exclusive-or of the
// characters between the start character ("$", "!", "@" or "U$") and the
// first "*" equals the two upper-case hex digits after it.
bool ChecksumOK(std::string_view sentence);
// Metres from feet ("f") or fathoms ("F").
float ToMetres(std::string_view unit, double value);
// The number in a text, in metres by its unit ("F" fathoms, "f" feet,
// anything else metres); 0 when the text is not a number.
float TextToMetres(std::string_view value, std::string_view unit);
// A group of octal digits; false for an empty group or any other character.
bool OctalToInt(std::string_view text, int64_t& value);

// A validation window over the last accepted values (slots 1..30). Once the
// ring holds `last` values a value must lie strictly within `within` of
// their mean; `recover` rejections in a row (or more, when the setting was
// lowered) restart the ring. A length of 0 or less disables the ring.
struct ValidationRing {
  std::array<float, 31> values{};
  int writePos = 1;
  int rejects = 0;
  // Applies the window to a value that passed the caller's bounds and
  // stores it when accepted.
  bool Check(float value, int last, double within, int recover);
};

class LoggerCore {
 public:
  LoggerCore(LoggerSettings& settings, TShipData& ship, LoggerView& view,
             const LoggerClock& clock = DefaultClock());
  virtual ~LoggerCore() = default;
  LoggerCore(const LoggerCore&) = delete;
  LoggerCore& operator=(const LoggerCore&) = delete;

  // --- intake
  void ProcessSentence(int port, std::string_view sentence, bool record, bool fromSimulation);
  void NoteSentenceId(const std::string& id);
  const NmeaFields& Fields() const { return fields_; }
  const std::string& Field(int i) const { return fields_[static_cast<size_t>(i)]; }

  // --- decoders
  void FilterVesselPosition(int port, const std::string& latitude, const std::string& northSouth,
                            const std::string& longitude, const std::string& eastWest, const std::string& status);
  void FilterData(int kind, const std::string& value);
  void SetGPSDateTime(const std::string& day, const std::string& month, const std::string& year,
                      const std::string& time);
  void PublishPCTime();
  void FilterDepth(const std::string& value, const std::string& unit, const std::string& offset);
  void FilterAltitudeDepth(const std::string& value, const std::string& unit, const std::string& offset);

  // --- depth sources
  const std::string& ActiveSounderTalker() const;
  const std::string& ActiveDepthSentence() const;
  std::string DepthPrefix() const { return settings_.chkOldJRC ? "U" : ""; }
  bool PrimaryDepthActive() const { return primaryDepth_; }
  // radPrimaryDepth / radSecondaryDepth: the secondary source with talker
  // "None" falls back to the primary one.
  void SelectDepthSource(bool primary);
  // The watchdog's swap while no depth arrives.
  void SwapDepthSource() { SelectDepthSource(!primaryDepth_); }

  // --- status words
  uint16_t Status1() const { return status1_; }
  uint16_t Status2() const { return status2_; }
  void SetStatus1Bit(int bit, bool on) { status1_ = on ? SetStatusBit(status1_, bit) : ClearStatusBit(status1_, bit); }
  void SetStatus2Bit(int bit, bool on) { status2_ = on ? SetStatusBit(status2_, bit) : ClearStatusBit(status2_, bit); }
  // Bit 1 of word 1, which setup mode turns into a clear.
  void RaisePositionProblem();
  void PublishStatus();

  // --- settings
  LoggerSettings& Settings() { return settings_; }
  LoggerSettingsFile& SettingsFile() { return file_; }
  void SetSettingsFile(const std::string& path) { file_ = LoggerSettingsFile(path); }
  bool SettingsChanged() const { return settingsChanged_; }
  void MarkSettingsChanged() { if (!loading_) settingsChanged_ = true; }
  bool Loading() const { return loading_; }
  void LoadSettings();
  void SaveSettings();
  // Deletes the file and loads the defaults; false when it could not be deleted.
  bool RestoreFactoryDefaults();
  // cbxRoughnessBrandClick: presets, channel 108, status word 2 bit 2.
  void RoughnessBrandChanged();
  // Handlers of the panel's controls that the decoders depend on; the panel
  // calls them after it changed the bound setting.
  void edtDepthUnderExit();
  void txtSwitchDepthChange();
  void chkSwitchDepthClick() { MarkSettingsChanged(); }
  void cbxSndTalkerClick();
  void cbxSndTalker2Click();
  void cbxDepth2Click();
  void cbxCleanClick();
  // A "Net Monitor Type" button: NetType is written at once, then the preset.
  void NetTypeClick(int type);
  void btnCN22Click();
  void btnCNBXClick();
  int32_t ScaleRoughness(double value) const { return hx::ScaleRoughness(settings_, value); }
  int32_t ScaleHardness(double value) const { return hx::ScaleHardness(settings_, value); }

  // --- state read by the watchdog, the tide cycle and the recorder
  struct ReceiveTimes {
    TDateTime sentence = 0, position = 0, dateTime = 0, heading = 0, sog = 0, cog = 0, netTemp = 0, depth = 0;
    TDateTime netPosition = 0, netDepth = 0, netHeight = 0, netSpread = 0, netHeading = 0, roughHard = 0;
  };
  // Net values received since the watchdog last cleared them.
  struct NetReceived {
    bool position = false, depth = false, height = false, spread = false, heading = false;
  };
  NetReceived& NetFlags() { return netFlags_; }
  ReceiveTimes& Times() { return times_; }
  bool& PCTimeFlag() { return pcTimeFlag_; }
  bool& HeadingCurrent() { return headingCurrent_; }
  bool& DepthReceived() { return depthReceived_; }
  int LastHeading() const { return lastHeading_; }
  TDateTime GPSDateTime() const { return gpsDateTime_; }
  int FirstFix() const { return firstFix_; }
  void SetFirstFix(int v) { firstFix_ = v; }
  int PositionRepeats() const { return posRepeats_; }
  int PositionJumps() const { return posJumps_; }
  int TimeRepeats() const { return timeRepeats_; }
  bool SentenceHandled() const { return handled_; }
  const std::set<std::string>& TalkerList() const { return talkers_; }
  void ClearTalkerList() { talkers_.clear(); }
  bool autoDetecting = false;       // NMEA source auto-detection runs
  bool tideCorrectionLogging = false;
  // The recorder's distance gate.
  bool logDue = false;
  double lastLogLat = 0, lastLogLon = 0;
  TDateTime logWindowEnd = 0;
  // Depth rings, 1-based like the panel's.
  std::array<float, 31> depthRing{};
  int depthWritePos = 1;
  int depthRejects = 0;
  std::array<float, 31> roughRing{};
  int roughWritePos = 0;
  // Net depth and net height windows.
  ValidationRing netDepthRing;
  ValidationRing netHeightRing;
  int NetPositionRepeats() const { return netPosRepeats_; }
  // The last published seabed values: scaled roughness and hardness, depth.
  double LastRoughScaled() const { return lastRoughScaled_; }
  double LastHardScaled() const { return lastHardScaled_; }
  double LastRHDepth() const { return lastRHDepth_; }

  // The logger's own log; empty writes nothing.
  std::function<void(const std::string&)> bootLog;

  const LoggerClock& Clock() const { return clock_; }
  TShipData& Ship() { return ship_; }
  LoggerView& View() { return view_; }

  // --- radar targets
  virtual void DecodeArpaTarget(const std::string& number, const std::string& range, const std::string& bearing,
                                const std::string& course, const std::string& speed, const std::string& cpa,
                                const std::string& timeToCpa);
  // --- net sensors
  virtual void DecodeSimradITI(const std::string& prefix);
  virtual void DecodeNotus(const std::string& id);
  virtual void FilterNetPosition(const std::string& latitude, const std::string& northSouth,
                                 const std::string& longitude, const std::string& eastWest);
  virtual void FilterNetDepth(const std::string& value, const std::string& unit);
  virtual void FilterNetHeight(const std::string& height, const std::string& opening, bool withOpening);
  virtual void DecodeNetOpening(const std::string& value);
  virtual void SetNetSpread(const std::string& value, const std::string& unit);
  virtual void SetNetHeading(const std::string& value);
  // --- seabed roughness and hardness
  virtual void DecodeRoughHard(const std::string& status, const std::string& depth, const std::string& roughness,
                               const std::string& hardness, const std::string& unit);
  virtual void DecodeJRCHardness(const std::string& kind, const std::string& value);
  virtual void DecodeRoxAnn(const std::string& line);
  // The controlled simulator's feed.
  void SetRHValues(double roughnessInput, double hardnessInput);

  // --- NMEA source auto-detection
  // Clears the counters and opens the 30-second window at the clock's now.
  void StartAutoDetect();
  virtual void CountAutoDetectSentence(const std::string& id);
  // Ends the window when 30 s have passed on the clock; true when it ended.
  bool AutoDetectPoll();
  // The end of detection: the choices from what was counted.
  void tmrautoTimer();
  // One second of the count-down label; returns the seconds left (0: the
  // label is hidden and its timer stopped).
  int tmrCtdTimer();
  const AutoDetectCounts& AutoCounts() const { return autoCounts_; }
  static constexpr double kAutoDetectSeconds = 30;

  // --- recorder and logs of other modules
  virtual void RecordNmeaLine(std::string_view /*line*/) {}
  virtual void LogMissedLine(std::string_view /*line*/) {}
  virtual void WriteTideCorrectionLine() {}

 protected:
  void MarkHandled() { handled_ = true; }
  void SetText(LoggerText which, const std::string& text) { view_.SetText(which, text); }
  void Log(const std::string& line) {
    if (bootLog) bootLog(line);
  }

 private:
  void Route(int port, std::string_view sentence);
  void RouteNet();
  void RouteRoughHard();
  void RmcWarning(const std::string& status);
  void DepthCore(const std::string& value, const std::string& unit, const std::string& offset, bool altitude);
  void PublishRH(float roughness, float hardness, float depth);

  LoggerSettings& settings_;
  TShipData& ship_;
  LoggerView& view_;
  const LoggerClock& clock_;
  LoggerSettingsFile file_;

  NmeaFields fields_;
  bool handled_ = false;
  std::set<std::string> talkers_;
  ReceiveTimes times_;
  uint16_t status1_ = 6;
  uint16_t status2_ = 0;
  bool settingsChanged_ = false;
  bool loading_ = false;
  bool primaryDepth_ = true;

  // position
  std::string lastLatText_, lastLonText_;
  int posRepeats_ = 0;
  int posJumps_ = 0;
  int firstFix_ = 0;
  // The last position published, and where the boat was by it when the
  // last depth came: a position far from there marks that depth invalid
  // until the next one comes.
  double shownLat_ = 0, shownLon_ = 0;
  bool shownAny_ = false;
  double depthLat_ = 0, depthLon_ = 0;
  bool depthPlaced_ = false;
  bool progressSlash_ = false;
  // time
  std::string lastTimeText_;
  int timeRepeats_ = 0;
  TDateTime gpsDateTime_ = 0;
  bool pcTimeFlag_ = false;
  // heading
  int lastHeading_ = 0;
  bool headingCurrent_ = false;
  bool depthReceived_ = false;
  // net
  NetReceived netFlags_;
  std::string lastNetLatText_, lastNetLonText_;
  int netPosRepeats_ = 0;
  // seabed
  double lastRoughScaled_ = 0, lastHardScaled_ = 0, lastRHDepth_ = 0;
  // auto-detection
  AutoDetectCounts autoCounts_;
  TDateTime autoDetectStart_ = 0;
  int countDown_ = 0;
};

}  // namespace hx
