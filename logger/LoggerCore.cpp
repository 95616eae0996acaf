/*
 * Turns NMEA text lines into values in the shared ship record and into labels on the panel.
 * ProcessSentence checks a line and hands it to Route, which cuts it into fields_ and offers it to
 * the position, heading, speed, time, depth, net and seabed decoders according to the chosen
 * sources. The decoders share the receive times, the repeat counters, the depth rings and two
 * status words, which Route publishes after they have run. Position and depth depend on each
 * other: a depth remembers where the boat was, and a far jump makes it invalid. The rest handles
 * settings changes from the panel.
 */
#include "logger/LoggerCore.h"

#include <cmath>
#include <exception>

#include "foundation/Format.h"
#include "foundation/Settings.h"
#include "logger/LoggerText.h"

namespace hx {

static inline double Num(std::string_view t) { return logtext::NumberOrZero(t); }
using logtext::Trim;

uint16_t SetStatusBit(uint16_t value, int bit) {
  // A bit outside 0 to 7 changes nothing except that the result is still cut to its low eight
  // bits. Example: value 6 with bit 3 gives 14.
  if (bit < 0 || bit > 7) return static_cast<uint16_t>(value & 0xFF);
  return static_cast<uint16_t>((value | (1u << bit)) & 0xFF);
}

uint16_t ClearStatusBit(uint16_t value, int bit) {
  if (bit < 0 || bit > 7) return static_cast<uint16_t>(value & 0xFF);
  return static_cast<uint16_t>((value & ~(1u << bit)) & 0xFF);
}

void SplitFields(std::string_view sentence, NmeaFields& fields) {
  size_t slot = 0;
  int commas = 0;
  size_t start = 0;
  size_t i = 0;
  const size_t n = sentence.size();
  // Stops at the fifteenth comma, so slots 0 to 14 can be filled and whatever follows that comma
  // is dropped. Example: "$SDDPT,5.2,0.3*4A" gives "$SDDPT", "5.2" and "0.3".
  for (; i < n && commas < 15; ++i) {
    if (sentence[i] == ',') {
      std::string_view f = Trim(sentence.substr(start, i - start));
      fields[slot++].assign(f.data(), f.size());
      ++commas;
      start = i + 1;
    }
  }
  if (commas < 15 && start < n) {
    std::string_view rest = sentence.substr(start);
    // The checksum is no part of the last field.
    const size_t star = rest.find('*');
    if (star != std::string_view::npos) rest = rest.substr(0, star);
    rest = Trim(rest);
    if (!rest.empty()) fields[slot++].assign(rest.data(), rest.size());
  }
  // The table is reused from sentence to sentence, so unused slots must be emptied or a short
  // sentence would show fields of the one before it.
  for (; slot < fields.size(); ++slot) fields[slot].clear();
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower-case digits do not match
}

bool ChecksumOK(std::string_view sentence) {
  const size_t star = sentence.find('*');
  if (star == std::string_view::npos) return true;
  size_t b = 0;
  while (b < star && static_cast<unsigned char>(sentence[b]) <= ' ') ++b;
  // The start characters are not part of the sum. "U$" is tested first because its first character
  // is not a start character by itself and would otherwise be summed.
  if (star - b >= 2 && sentence[b] == 'U' && sentence[b + 1] == '$') b += 2;
  else if (b < star && (sentence[b] == '$' || sentence[b] == '!' || sentence[b] == '@')) b += 1;
  unsigned sum = 0;
  for (size_t i = b; i < star; ++i) sum ^= static_cast<unsigned char>(sentence[i]);
  // Both digits must be present after the star. Example: "$A*41" sums to 65, the code of "A", and
  // 4 * 16 + 1 is 65, so it passes; "$A*4" fails here.
  if (star + 2 >= sentence.size()) return false;
  const int hi = HexDigit(sentence[star + 1]);
  const int lo = HexDigit(sentence[star + 2]);
  if (hi < 0 || lo < 0) return false;
  return static_cast<unsigned>(hi * 16 + lo) == sum;
}

float ToMetres(std::string_view unit, double value) {
  // The case of the unit matters: 10 "f" gives 3.048 and 10 "F" gives 18.288. A unit that is
  // neither, an empty one included, leaves the value as metres.
  if (unit == "f") return static_cast<float>(value * 0.3048);
  if (unit == "F") return static_cast<float>(value * 1.8288);
  return static_cast<float>(value);
}

namespace {

// A depth is published with positions at most this far from where the boat
// was when it came: one step of any boat between two depths, far less than
// a position jump (a receiver's restart, a recording played from its end
// back to its start), which would carry the depth to a place never sounded.
constexpr double kDepthReachMetres = 100.0;

// identifier == prefix + "$" + talker + sentence, without building the text.
bool IsId(const std::string& id, std::string_view prefix, std::string_view talker, std::string_view sentence) {
  // The exact length is tested first, which makes the later v[0] and substr calls stay inside the
  // text. Example: "U$SDDBT" matches prefix "U", talker "SD" and sentence "DBT", 1 + 1 + 2 + 3 = 7
  // characters.
  if (id.size() != prefix.size() + 1 + talker.size() + sentence.size()) return false;
  std::string_view v(id);
  if (v.substr(0, prefix.size()) != prefix) return false;
  v.remove_prefix(prefix.size());
  if (v[0] != '$') return false;
  v.remove_prefix(1);
  if (v.substr(0, talker.size()) != talker) return false;
  return v.substr(talker.size()) == sentence;
}

bool IsOwnTalkerHeading(const std::string& item) {
  // These sources carry their own talker in the setting, so Route compares them with the whole
  // identifier instead of joining them to the position talker.
  static const char* const kItems[] = {"GPHDT", "HEHDT", "HCHDT", "AGHDT", "AGVHW", "APHDG", "APHDT", "APHDM"};
  for (const char* k : kItems)
    if (item == k) return true;
  return false;
}

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::string FirstChar(const std::string& s) { return s.empty() ? std::string() : s.substr(0, 1); }

}  // namespace

LoggerCore::LoggerCore(LoggerSettings& settings, TShipData& ship, LoggerView& view, const LoggerClock& clock)
    : settings_(settings), ship_(ship), view_(view), clock_(clock) {
  const TDateTime now = clock_.Now();
  // TDateTime counts days, so the last sentence starts out a day old and the line looks silent
  // until real data comes. The other times start at now, with no age yet, and dateTime at 0
  // because no date has been received.
  times_.sentence = now - 1;
  times_.position = times_.depth = times_.heading = times_.sog = times_.cog = times_.netTemp = now;
  times_.netPosition = times_.netDepth = times_.netHeight = times_.netSpread = times_.netHeading = now;
  times_.roughHard = now;
  times_.dateTime = 0;
}

void LoggerCore::NoteSentenceId(const std::string& id) {
  // A set keeps one entry per identifier, so repeated sentences add nothing. Identifiers that
  // begin with another character, such as "U$" or "@", are not listed.
  if (!id.empty() && id[0] == '$') talkers_.insert(id);
}

const std::string& LoggerCore::ActiveSounderTalker() const {
  return primaryDepth_ ? ItemText(items::SndTalker, settings_.cbxSndTalker)
                       : ItemText(items::SndTalker2, settings_.cbxSndTalker2);
}

const std::string& LoggerCore::ActiveDepthSentence() const {
  return primaryDepth_ ? ItemText(items::Depth, settings_.cbxDepth) : ItemText(items::Depth2, settings_.cbxDepth2);
}

void LoggerCore::SelectDepthSource(bool primary) {
  if (!primary && ItemText(items::SndTalker2, settings_.cbxSndTalker2) == "None") primary = true;
  // Returning when nothing changes means the view is told of real switches only, although
  // DepthCore may ask for a source at every depth.
  if (primary == primaryDepth_) return;
  primaryDepth_ = primary;
  view_.DepthSourceChanged(primary);
}

// Decoders raise position trouble through here rather than by setting the bit themselves, so that
// setup mode can keep the alarm quiet in one place.
void LoggerCore::RaisePositionProblem() { SetStatus1Bit(1, !settings_.chkSetupMode); }

void LoggerCore::PublishStatus() {
  // The same two words go to the ship record and to the labels. A new core has word 1 at 6, bits 1
  // and 2: no good position and no depth yet.
  ship_.SetStatusWord1(status1_);
  ship_.SetStatusWord2(status2_);
  const std::string w1 = std::to_string(status1_), w2 = std::to_string(status2_);
  SetText(LoggerText::edtFlags, w1);
  SetText(LoggerText::edtFlags2, w2);
  SetText(LoggerText::lblLastFlag, "F1:" + w1 + " F2:" + w2);
}

// ------------------------------------------------------------------ intake

void LoggerCore::ProcessSentence(int port, std::string_view sentence, bool record, bool fromSimulation) {
  if (Trim(sentence).empty()) return;
  {
    const char* status = fromSimulation ? "Simulation running" : "Data incoming";
    const char* bar = fromSimulation ? "Simulation Running" : "Data incoming";
    // The labels are compared first so that a steady stream of sentences does not rewrite the same
    // text each time.
    if (view_.Text(LoggerText::lblLastStatus) != status) SetText(LoggerText::lblLastStatus, status);
    if (view_.Text(LoggerText::StatusBarPanel1) != bar) SetText(LoggerText::StatusBarPanel1, bar);
  }
  // Stamped before the checksum test, so a damaged line still counts as incoming data.
  times_.sentence = clock_.Now();
  // Cleared for each sentence; the decoders set it through MarkHandled, and Route reads it at the
  // end to find lines nobody took.
  handled_ = false;
  if (!settings_.chkCheckSum || ChecksumOK(sentence)) {
    try {
      Route(port, sentence);
    } catch (...) {
      // A decoder's failure shows in the status words; nothing escapes.
    }
  }
  // Recording does not depend on the checksum or on whether decoding succeeded, so the record
  // holds the line as it came.
  if (record) RecordNmeaLine(sentence);
}

void LoggerCore::RmcWarning(const std::string& status) {
  SetText(LoggerText::lblWarning, "RMC NMEA warning detected. " + status);
}

void LoggerCore::Route(int port, std::string_view sentence) {
  // Fills the shared field table that RouteNet, RouteRoughHard and the virtual decoders read
  // afterwards, so it must come before all of them.
  SplitFields(sentence, fields_);
  const std::string& id = fields_[0];
  NoteSentenceId(id);
  const LoggerSettings& s = settings_;
  auto f = [this](int i) -> const std::string& { return fields_[static_cast<size_t>(i)]; };

  if (autoDetecting) {
    // While sources are being detected, a receiver without a fix must not be counted as a usable
    // source: GGA with empty time and latitude, GLL with empty latitude, or RMC whose status is
    // not "A".
    const bool skip = (id == "$GPGGA" && sentence.find("$GPGGA,,,") != std::string_view::npos) ||
                      (id == "$GPGLL" && sentence.find("$GPGLL,,") != std::string_view::npos) ||
                      (id == "$GPRMC" && f(2) != "A" && !s.chkIgnoreRMCCheck);
    if (!skip) CountAutoDetectSentence(id);
  }

  const std::string& T = s.PosTalker();
  // The blocks below are separate tests, not one chain, because a single sentence may serve
  // several purposes. An RMC can supply position, heading, course, speed and date in one pass.
  const bool isRMC = IsId(id, "", T, "RMC");
  const bool isVTG = !isRMC && IsId(id, "", T, "VTG");
  const std::string& rmcStatus = fields_[2];
  const bool rmcOk = isRMC && (rmcStatus == "A" || s.chkIgnoreRMCCheck);

  // Radar target.
  if (id == s.edtArpa) {
    SetText(LoggerText::lblArpaDataRaw, std::string(sentence));
    DecodeArpaTarget(f(1), f(2), f(3), f(6), f(5), f(8), f(9));
  }
  // Position; in car mode, altitude.
  const std::string& posSource = s.PosSource();
  const bool isGGA = IsId(id, "", T, "GGA");
  if (IsId(id, "", T, "GLL") && posSource == "GLL") {
    // GLL and GGA are passed with a fixed "A", so the status test in FilterVesselPosition takes
    // effect for RMC, which passes its own status field.
    FilterVesselPosition(port, f(1), f(2), f(3), f(4), "A");
  } else if (isGGA && posSource == "GGA") {
    FilterVesselPosition(port, f(2), f(3), f(4), f(5), "A");
  } else if (isRMC && posSource == "RMC") {
    FilterVesselPosition(port, f(3), f(4), f(5), f(6), f(2));
  }
  // Independent of the chosen position source: in car mode the altitude of a GGA goes through the
  // depth path in metres, with no offset of its own.
  if (isGGA && s.chkCarMode) FilterAltitudeDepth(f(9), "M", "0");

  // Heading.
  const std::string& hdg = s.HeadingSource();
  if (isVTG && hdg == "VTG") {
    // VTG carries the true course in field 1 and the magnetic one in field 3, which serves only
    // when the true one is empty.
    FilterData(fkHeading, !f(1).empty() ? f(1) : f(3));
  } else if (rmcOk && hdg == "RMC") {
    FilterData(fkHeading, f(8));
  } else if (IsOwnTalkerHeading(hdg) && id.size() == hdg.size() + 1 && id[0] == '$' &&
             std::string_view(id).substr(1) == hdg) {
    FilterData(fkHeading, f(1));
  }
  // Course over ground.
  const std::string& cog = s.COGSource();
  if (isRMC) {
    if (rmcStatus != "A" && !s.chkIgnoreRMCCheck) {
      RmcWarning(rmcStatus);
    } else {
      // With the check switched off, an RMC with another status is still used, but its warning
      // stays visible. Only status "A" clears the label.
      if (cog == "RMC") FilterData(fkCOG, f(8));
      if (rmcStatus == "A") SetText(LoggerText::lblWarning, "");
      else RmcWarning(rmcStatus);
    }
  } else if (isVTG && cog == "VTG") {
    FilterData(fkCOG, !f(1).empty() ? f(1) : f(3));
  } else if (IsOwnTalkerHeading(cog) && id.size() == cog.size() + 1 && id[0] == '$' &&
             std::string_view(id).substr(1) == cog) {
    FilterData(fkCOG, f(1));
  }
  // Speed over ground.
  const std::string& sog = s.SOGSource();
  if (isVTG && sog == "VTG") {
    // Field 5 of VTG and field 7 of RMC are both speeds in knots, so the channel keeps one unit
    // whichever source is chosen.
    FilterData(fkSOG, f(5));
  } else if (isRMC) {
    if (rmcStatus != "A" && !s.chkIgnoreRMCCheck) {
      RmcWarning(rmcStatus);
    } else if (sog == "RMC") {
      FilterData(fkSOG, f(7));
    }
  }
  // Date and time.
  const std::string& dts = s.DateTimeSource();
  if (IsId(id, "", T, "ZDA") && dts == "ZDA") {
    SetGPSDateTime(f(2), f(3), f(4), f(1));
  } else if (rmcOk && dts == "RMC") {
    const std::string& d = f(9);
    // The RMC date is ddmmyy: "230394" splits into "23", "03" and "94". Parts beyond the end of a
    // short date come back empty instead of making substr throw.
    auto part = [&d](size_t at) { return d.size() > at ? d.substr(at, 2) : std::string(); };
    SetGPSDateTime(part(0), part(2), part(4), f(1));
  }
  // Depth.
  const std::string P = DepthPrefix();
  const std::string& S = ActiveSounderTalker();
  const std::string& ds = ActiveDepthSentence();
  if (IsId(id, P, S, "DBT") && ds == "DBT") {
    // DBT gives the same depth in three units. Metres are preferred, then feet, then fathoms, and
    // the first one filled in is used.
    if (!f(3).empty()) FilterDepth(f(3), "M", "0");
    else if (!f(1).empty()) FilterDepth(f(1), "f", "0");
    else if (!f(5).empty()) FilterDepth(f(5), "F", "0");
  } else if (IsId(id, P, S, "DPT") && ds == "DPT") {
    // DPT is the one depth sentence here that brings its own offset, which DepthCore adds to the
    // one in the settings.
    FilterDepth(f(1), "M", f(2));
  } else if (IsId(id, P, S, "DBS") && ds == "DBS") {
    FilterDepth(f(3), FirstChar(f(4)), "0");
  } else if (IsId(id, P, S, "DBK") && ds == "DBK") {
    FilterDepth(f(3), FirstChar(f(4)), "0");
  } else if (id == "$PSAP" && S == "Seascan") {
    // Only records "01" and "02" are read for depth; another record marks the depth invalid and
    // says so in the labels.
    if (f(2) == "01" || f(2) == "02") {
      FilterDepth(f(4), FirstChar(f(5)), "0");
    } else {
      SetStatus1Bit(3, true);
      SetText(LoggerText::lblLastDepth, "Invalid rec");
      SetText(LoggerText::txtDepth, "Invalid rec");
    }
  }
  // Net sensors.
  RouteNet();
  // Seabed roughness and hardness.
  if (s.RoughnessBrand() != "Disabled" && !s.RoughnessBrand().empty()) {
    int32_t enabled = -1;
    // Switches the channel on when a brand is in use but the ship record says 0. If the channel
    // cannot be read, it is left alone.
    if (ship_.GetChannelValue(chRHEnabled, enabled) && enabled == 0) ship_.SetChannelValue(chRHEnabled, 1);
    RouteRoughHard();
  }
  // Published after all decoders have run, so readers see the status that results from the whole
  // sentence.
  PublishStatus();
  if (s.chkMissedData && !handled_) LogMissedLine(sentence);
}

void LoggerCore::RouteNet() {
  const LoggerSettings& s = settings_;
  const std::string& id = fields_[0];
  auto f = [this](int i) -> const std::string& { return fields_[static_cast<size_t>(i)]; };
  // Types 1 and 7 have their own decoders and return, so the general net sentences further down
  // are not considered for them.
  if (s.NetType == 1) {
    const std::string p = Upper(std::string_view(id).substr(0, 3));
    if (p == "$II" || p == "@II" || p == "$PS") DecodeSimradITI(p);
    return;
  }
  if (s.NetType == 7) {
    const std::string u = Upper(id);
    if (u == "$NTDDT" || u == "$NTTRL" || u == "$NTTRP" || u == "$NTTRS" || u == "$NTMTW" || u == "$NTWGS")
      DecodeNotus(u);
    return;
  }
  const std::string& N = ItemText(items::NetTalker, s.cbxNetPosTalker);
  const std::string& H = ItemText(items::NetTalker, s.cbxNetHeightTalker);
  const std::string& D = ItemText(items::NetDepthTalker, s.cbxNetDepthTalker);
  const std::string& netPos = ItemText(items::NetPos, s.cbxNetPos);
  // 23a
  if (IsId(id, "", N, "GLL") && netPos == "GLL") FilterNetPosition(f(1), f(2), f(3), f(4));
  else if (IsId(id, "", N, "N3D") && netPos == "N3D") FilterNetPosition(f(1), f(2), f(3), f(4));
  // 23b
  if (IsId(id, "", N, "MTW") && ItemText(items::NetTemp, s.cbxNetTemp) == "MTW") FilterData(fkNetTemp, f(1));
  else if (IsId(id, "", N, "N3D")) FilterData(fkNetTemp, f(11));
  else if (IsId(id, "", N, "TET")) FilterData(fkNetTemp, f(1));
  // 23c
  const std::string& nd = ItemText(items::NetDepth, s.cbxNetDepth);
  // The identifier must be the depth talker followed by the chosen sentence, after which that
  // choice alone decides which field holds the depth and in what unit.
  if (IsId(id, "", D, nd)) {
    if (nd == "DBS" || nd == "DBT") {
      if (!f(3).empty()) FilterNetDepth(f(3), "M");
      else if (!f(1).empty()) FilterNetDepth(f(1), "f");
      else if (!f(5).empty()) FilterNetDepth(f(5), "F");
    } else if (nd == "DPT") {
      FilterNetDepth(f(1), "M");
    } else if (nd == "N3D") {
      FilterNetDepth(f(5), "M");
    } else if (nd == "TED") {
      FilterNetDepth(f(1), "M");
    }
  }
  // 23d
  if (id == "$XXCLR") FilterNetHeight(f(2), "0", false);
  // 23e
  const std::string& nh = ItemText(items::NetHeight, s.cbxNetHeight);
  if (IsId(id, "", H, "HFB") && nh == "HFB") {
    FilterNetHeight(f(3), f(1), true);
  } else if (IsId(id, "", H, "HGT")) {
    // "$XXHGT" carries just an opening and goes to its own decoder whatever height source is
    // chosen; HGT from another talker must also be the chosen sentence.
    if (id == "$XXHGT") DecodeNetOpening(f(2));
    else if (nh == "HGT") FilterNetHeight(f(3), f(1), true);
  } else if (IsId(id, "", H, "N3D") && nh == "N3D") {
    FilterNetHeight(f(8), "0", false);
  } else if (IsId(id, "", H, "TEH") && nh == "TEH") {
    FilterNetHeight(f(1), "0", false);
  }
  // 23f
  const std::string& sp = ItemText(items::NetSpread, s.cbxNetSpread);
  if (IsId(id, "", N, "TDS") && sp == "TDS") SetNetSpread(f(1), f(2));
  if (IsId(id, "", N, "DST") && sp == "DST") SetNetSpread(f(3), f(4));
  // 23g
  if (IsId(id, "", N, "N3D") && ItemText(items::NetHeading, s.cbxNetHeading) == "N3D") SetNetHeading(f(7));
}

void LoggerCore::RouteRoughHard() {
  const LoggerSettings& s = settings_;
  const std::string& id = fields_[0];
  auto f = [this](int i) -> const std::string& { return fields_[static_cast<size_t>(i)]; };
  const std::string& talker = s.RoughnessTalker();
  const std::string& brand = s.RoughnessBrand();
  if (id == "$PSAP" && talker == "PSAP") DecodeRoughHard(f(2), f(4), f(7), f(9), f(5));
  if (id == "$PFEC" && talker == "PFEC") {
    std::string k(Trim(f(1)));
    for (char& c : k)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Fields 10 and 7 count only when the flag after each is "A"; otherwise "0" is passed.
    // Roughness is in the later field, so the arguments are not in sentence order.
    if (k == "sdbtm")
      DecodeRoughHard(f(5), f(3), f(11) == "A" ? f(10) : std::string("0"), f(8) == "A" ? f(7) : std::string("0"),
                      "M");
  }
  if (brand == "RoxAnn" && !id.empty() && id[0] == 'D') DecodeRoxAnn(id);
  if (brand == "JRC" && id == "$PJRCS") DecodeJRCHardness(f(1), f(2));
}

// ---------------------------------------------------------------- position

void LoggerCore::FilterVesselPosition(int port, const std::string& latitude, const std::string& northSouth,
                                      const std::string& longitude, const std::string& eastWest,
                                      const std::string& status) {
  MarkHandled();
  Log("TfrmTideMain.FilterVesselPosition started. Should update shared memory soon.");
  // Without both coordinates the labels are blanked and the alarm raised. The receive time is left
  // alone, so the position keeps ageing.
  if (Trim(latitude).empty() || Trim(longitude).empty()) {
    SetText(LoggerText::txtLat, "");
    SetText(LoggerText::txtLong, "");
    RaisePositionProblem();
    return;
  }
  try {
    progressSlash_ = !progressSlash_;
    SetText(LoggerText::lblLLProgress, progressSlash_ ? "/" : "\\");
    // Only the chosen port's positions count as a live GPS, so a dead GPS
    // on that port is not hidden from the watchdog by another one.
    if (settings_.cbxFromPort != 0 && port != settings_.cbxFromPort) return;
    // Stamped before the status is judged: a receiver that reports no valid fix is still alive,
    // and the status bit tells the difference.
    times_.position = clock_.Now();
    if (status != "A" && !settings_.chkIgnoreRMCCheck) {
      RaisePositionProblem();
      return;
    }
    std::string lat = latitude, lon = longitude;
    // The hemisphere becomes a minus sign in the text, so later comparisons and conversions need
    // no separate letter. A sign already present is not doubled.
    if (northSouth == "S" && lat.find('-') == std::string::npos) lat.insert(lat.begin(), '-');
    if (eastWest == "W" && lon.find('-') == std::string::npos) lon.insert(lon.begin(), '-');

    if (lat == lastLatText_ && lon == lastLonText_) {
      if (posRepeats_ < 1000) ++posRepeats_;
    } else {
      posRepeats_ = 0;
    }
    // A position over 1000 m from the last one taken is refused five times in a row; the sixth is
    // believed. Refused positions do not replace the last texts, so each new one is measured from
    // the same place. Without a last position there is nothing to compare.
    if (posRepeats_ == 0 && settings_.chkDistanceTravelled && !lastLatText_.empty()) {
      const double d = logger::DistanceBetween(logger::NmeaToDegrees(lastLatText_), logger::NmeaToDegrees(lastLonText_),
                                               logger::NmeaToDegrees(lat), logger::NmeaToDegrees(lon));
      if (d > 1000) {
        ++posJumps_;
        if (posJumps_ < 6) {
          RaisePositionProblem();
          return;
        }
      }
    }
    // The jump counter counts jumps in a row: any position taken ends a run.
    posJumps_ = 0;
    lastLatText_ = lat;
    lastLonText_ = lon;

    if (posRepeats_ == 0) {
      const double latDeg = logger::NmeaToDegrees(lat), lonDeg = logger::NmeaToDegrees(lon);
      static const double kGate[] = {0, 2, 10, 20, 50, 100};
      // The interval setting picks a distance from kGate, 1 for 2 m up to 5 for 100 m, and the
      // range test keeps the index inside the table. While logDue is still set, the reference
      // point stays where it is.
      if (settings_.chkSimLog && !logDue && settings_.cbxLogInterval >= 1 && settings_.cbxLogInterval <= 5) {
        if (logger::DistanceBetween(lastLogLat, lastLogLon, latDeg, lonDeg) > kGate[settings_.cbxLogInterval]) {
          logDue = true;
          lastLogLat = latDeg;
          lastLogLon = lonDeg;
          // Three seconds, written as a fraction of a day.
          logWindowEnd = clock_.Now() + 3.0 / 86400.0;
        }
      }
      double pLat = latDeg, pLon = lonDeg;
      // Moves the position along the heading by the offset in the settings. Without a current
      // heading the direction is unknown, so the receiver's own position is published.
      if (settings_.edtGPSoffset != 0 && headingCurrent_)
        logger::DestinationPoint(lastHeading_, latDeg, lonDeg, settings_.edtGPSoffset, pLat, pLon);
      if (depthPlaced_ && logger::DistanceBetween(depthLat_, depthLon_, pLat, pLon) > kDepthReachMetres) {
        // Published before the position, so that no reader pairs the two.
        depthPlaced_ = false;
        // Bit 3 marks the depth invalid, and the words are published here at once instead of
        // waiting for the end of Route.
        SetStatus1Bit(3, true);
        PublishStatus();
        // The depths before say nothing of the seabed here: neither the
        // depth window nor the rough-seas mean takes them over.
        depthRing.fill(0);
        depthWritePos = 1;
        roughRing.fill(0);
        // The two write positions restart differently: DepthCore increases this one before storing
        // and depthWritePos after storing, so both rings begin again at slot 1.
        roughWritePos = 0;
      }
      shownLat_ = pLat;
      shownLon_ = pLon;
      shownAny_ = true;
      // A failed write to the ship record is logged and goes no further, so the labels and status
      // below are still brought up to date.
      try {
        ship_.SetPosition(pLat, pLon);
      } catch (const std::exception&) {
        Log("TfrmTideMain.FilterVesselPosition: shared memory not updated");
      }
      if (pcTimeFlag_) PublishPCTime();
    }
    const bool stuck = posRepeats_ > 5;
    Log("Update incoming data window labels");
    const std::string latLabel = lat + ". " + FirstChar(northSouth);
    const std::string lonLabel = lon + ". " + FirstChar(eastWest);
    SetText(LoggerText::lblLastLat, latLabel);
    SetText(LoggerText::lblLastLong, lonLabel);
    // Compares with the labels of the previous position, so it has to run before they are
    // overwritten below.
    if (tideCorrectionLogging &&
        (view_.Text(LoggerText::txtLat) != latLabel || view_.Text(LoggerText::txtLong) != lonLabel))
      WriteTideCorrectionLine();
    SetText(LoggerText::txtLat, latLabel);
    SetText(LoggerText::txtLong, lonLabel);
    if (stuck) {
      RaisePositionProblem();
      // The sixth repeat raises the alarm. Going back to 5 makes the next repeat count as 6 again,
      // so the alarm holds until a different position comes.
      posRepeats_ = 5;
    } else {
      SetStatus1Bit(1, false);
      // Moves from 0 to 1 only, so a value set later through SetFirstFix is not overwritten.
      if (firstFix_ == 0) firstFix_ = 1;
    }
  } catch (...) {
    Log("Unknown exception throw. Need to debug this.");
    RaisePositionProblem();
  }
}

// ------------------------------------------------------- heading, COG, SOG

void LoggerCore::FilterData(int kind, const std::string& value) {
  const std::string_view v = Trim(value);
  // An empty field leaves the channel, the label and the receive time untouched, so the value ages
  // as if no sentence had come.
  if (v.empty()) return;
  try {
    MarkHandled();
    const TDateTime now = clock_.Now();
    const std::string text(v);
    switch (kind) {
      case fkSOG:
        times_.sog = now;
        SetText(LoggerText::txtSOG, text);
        ship_.SetFloatChannel(chSOG, Num(v));
        break;
      case fkCOG:
        times_.cog = now;
        SetText(LoggerText::txtCOG, text);
        ship_.SetFloatChannel(chCOG, Num(v));
        break;
      case fkHeading: {
        times_.heading = now;
        SetText(LoggerText::txtHeading, text);
        const double h = Num(v);
        // The rounded heading is kept for the offset in FilterVesselPosition, and the flag below
        // allows its use. The channel receives the unrounded value.
        lastHeading_ = static_cast<int>(logtext::RoundEven(h));
        headingCurrent_ = true;
        ship_.SetFloatChannel(chHeading, h);
        break;
      }
      case fkNetTemp: {
        times_.netTemp = now;
        SetText(LoggerText::txtNetTemp, text);
        std::string t = text;
        // The plus sign is removed for the number only, "+7.5" becoming "7.5"; the label keeps the
        // text as received.
        const size_t plus = t.find('+');
        if (plus != std::string::npos) t.erase(plus, 1);
        ship_.SetFloatChannel(chWaterTemp, Num(t));
        break;
      }
      default:
        break;
    }
  } catch (const std::exception& e) {
    if (settings_.chkDisplayExceptions) view_.ShowMessage(std::string("Error in FilterData. ") + e.what());
  }
}

// --------------------------------------------------------------- date/time

static bool PartInt(const std::string& text, int& value) {
  int64_t v;
  // Parsed in 64 bits and then checked against the 32-bit range, so an oversized number is refused
  // instead of being cut to a wrong value.
  if (!logtext::ParseInt(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// Two-digit years fall in the hundred years around the current one.
static int ExpandYear(int yy, TDateTime now) {
  int cy, cm, cd;
  DecodeDate(now, cy, cm, cd);
  // Starts in the current century, then shifts by one if needed. With 2024 as the current year, 94
  // gives 2094, beyond 2073, and becomes 1994, while 30 stays 2030.
  int y = cy - cy % 100 + yy;
  if (y > cy + 49) y -= 100;
  else if (y < cy - 50) y += 100;
  return y;
}

void LoggerCore::SetGPSDateTime(const std::string& day, const std::string& month, const std::string& year,
                                const std::string& time) {
  times_.dateTime = clock_.Now();
  MarkHandled();
  // Missing parts become "0": "1235" gives 12, 35 and 0. Decimals of a second lie beyond the six
  // characters read.
  auto part = [&time](size_t at) { return time.size() >= at + 2 ? time.substr(at, 2) : std::string("0"); };
  const std::string hh = part(0), nn = part(2), ss = part(4);
  if (time == lastTimeText_) ++timeRepeats_;
  else timeRepeats_ = 0;
  lastTimeText_ = time;
  // Bit 0 reports a clock that stands still: it is set when the same time text comes for the
  // seventh time running and cleared by the next different one.
  SetStatus1Bit(0, timeRepeats_ > 5);
  SetText(LoggerText::txtDate, day + "/" + month + "/" + year);
  SetText(LoggerText::txtTime, hh + ":" + nn + ":" + ss);

  int d, m, y;
  TDateTime date;
  // A date or time that cannot be used falls back to the computer's clock, so the ship record
  // still receives a date and time.
  if (!PartInt(day, d) || !PartInt(month, m) || !PartInt(year, y) || y < 0) {
    PublishPCTime();
    return;
  }
  if (Trim(year).size() <= 2) y = ExpandYear(y, clock_.Now());
  if (!TryEncodeDate(y, m, d, date)) {
    PublishPCTime();
    return;
  }
  // The date goes out before the time is checked. If the time then fails, PublishPCTime replaces
  // both, so no received date stays paired with a computer time.
  ship_.SetDateTime(0, d, m, y);
  int h, n, sec;
  TDateTime t;
  if (!PartInt(hh, h) || !PartInt(nn, n) || !PartInt(ss, sec) || !TryEncodeTime(h, n, sec, 0, t)) {
    PublishPCTime();
    return;
  }
  ship_.SetDateTime(1, h, n, sec);
  gpsDateTime_ = date + t;
  // A complete receiver time ends the mode in which FilterVesselPosition publishes computer time
  // with each new position.
  pcTimeFlag_ = false;
  SetText(LoggerText::lblLastDateTime, "GP-" + FormatDateTime("dd/mm/yy hh:nn:ss", gpsDateTime_));
}

void LoggerCore::PublishPCTime() {
  // Date and time are taken from one reading, so they cannot fall on different sides of midnight.
  // The labels say "PC-" where a received time shows "GP-".
  const TDateTime utc = logger::GetUTCNow(clock_);
  gpsDateTime_ = utc;
  int y, m, d, h, n, s, ms;
  DecodeDate(utc, y, m, d);
  DecodeTime(utc, h, n, s, ms);
  ship_.SetDateTime(0, d, m, y);
  ship_.SetDateTime(1, h, n, s);
  SetText(LoggerText::lblLastDateTime, "PC-" + FormatDateTime("dd/mm/yy hh:nn:ss", utc));
  SetText(LoggerText::txtDate, "PC-" + FormatDateTime("dd-mmm-yy", utc));
  SetText(LoggerText::txtTime, "PC-" + FormatDateTime("hh:nn:ss am/pm", utc));
}

// ------------------------------------------------------------------- depth

void LoggerCore::FilterDepth(const std::string& value, const std::string& unit, const std::string& offset) {
  DepthCore(value, unit, offset, false);
}

void LoggerCore::FilterAltitudeDepth(const std::string& value, const std::string& unit, const std::string& offset) {
  DepthCore(value, unit, offset, true);
}

void LoggerCore::DepthCore(const std::string& value, const std::string& unit, const std::string& offset,
                           bool altitude) {
  const LoggerSettings& s = settings_;
  // A blank depth sets both bit 2, no depth, and bit 3, depth not valid, and returns before the
  // receive time is stamped.
  if (Trim(value).empty()) {
    SetStatus1Bit(2, true);
    SetStatus1Bit(3, true);
    SetText(LoggerText::lblLastDepth, "");
    SetText(LoggerText::txtDepth, "No depth");
    return;
  }
  try {
    // The rings use slots 1 to 30, so both lengths are capped at 30. The rough-seas length is also
    // at least 1 because it is a divisor; a depthLast of 1 or less skips both rings.
    const int depthLast = std::min(s.edtDepthLast, 30);
    const int avgDepth = std::clamp(s.edtRoughMode, 1, 30);
    double sentenceOffset = 0;
    if (offset != "0") {
      std::string_view o(offset);
      const size_t star = o.find('*');
      if (star != std::string_view::npos) o = o.substr(0, star);
      sentenceOffset = Num(o);
    }
    const double totalOffset = s.edtDepthOffset + sentenceOffset;
    times_.depth = clock_.Now();
    MarkHandled();
    depthReceived_ = true;
    SetStatus1Bit(2, false);

    float depth = ToMetres(unit, Num(value));
    // The fixed depth from the settings replaces a sounded one but not an altitude, and still
    // passes the limits and offset below.
    if (!altitude && s.chkForceDepth) depth = static_cast<float>(Num(s.edtDepth));
    // The limits apply to the depth as measured, before the offset, and exclude the limit values
    // themselves. The offset is added to accepted depths only.
    bool accepted = s.DepthAcceptLow < depth && depth < s.DepthAcceptHigh;
    if (accepted) depth = static_cast<float>(depth + totalOffset);
    if (accepted && depthLast > 1) {
      // Slots are filled upwards from 1 and 0 means empty, so a value in the last slot shows that
      // the ring is full. Until then there is no window test.
      if (depthRing[static_cast<size_t>(depthLast)] != 0) {
        double sum = 0;
        for (int i = 1; i <= depthLast; ++i) sum += depthRing[static_cast<size_t>(i)];
        const double mean = sum / depthLast;
        if (s.chkDepthWindow) {
          // The window is centred on the mean: with a mean of 50 and a width of 10, depths between
          // 40 and 60 pass, but not 40 or 60.
          accepted = mean - s.edtDepthWithin < depth && depth < mean + s.edtDepthWithin;
          if (accepted) {
            depthRejects = 0;
          } else if (++depthRejects >= s.edtDepthRecover) {
            depthWritePos = 1;
            // After enough rejections in a row the seabed is taken to have really changed.
            // Emptying the last slot suspends the window until the ring has refilled; the current
            // depth stays rejected.
            depthRing[static_cast<size_t>(depthLast)] = 0;
            depthRejects = 0;
          }
        }
      }
      if (accepted && s.RoughSeas) {
        if (++roughWritePos > avgDepth || roughWritePos < 1) roughWritePos = 1;
        roughRing[static_cast<size_t>(roughWritePos)] = depth;
        // The mean replaces the depth once avgDepth values are held; before that the depth passes
        // unchanged. The result is what goes into depthRing, so the window compares with smoothed
        // depths.
        if (roughRing[static_cast<size_t>(avgDepth)] != 0) {
          double sum = 0;
          for (int i = 1; i <= avgDepth; ++i) sum += roughRing[static_cast<size_t>(i)];
          depth = static_cast<float>(sum / avgDepth);
        }
      }
      if (accepted) {
        // The length setting can change between sentences, so the position is checked before use
        // and wrapped after it.
        if (depthWritePos < 1 || depthWritePos > 30) depthWritePos = 1;
        depthRing[static_cast<size_t>(depthWritePos)] = depth;
        if (++depthWritePos > depthLast) depthWritePos = 1;
      }
    }
    // Rejected depths are shown as well; the channel keeps its previous value and bit 3 marks the
    // difference.
    const std::string shown = logtext::Fixed(depth, 2);
    SetText(LoggerText::lblLastDepth, shown);
    SetText(LoggerText::txtDepth, shown);
    SetText(LoggerText::txtOffset, FloatToStr(totalOffset));
    if (accepted) {
      ship_.SetFloatChannel(chDepth, (altitude && s.chkForceNeg) ? -depth : depth);
      SetStatus1Bit(3, false);
      // Remembers where this depth was taken, for the distance test in FilterVesselPosition. If no
      // position has been published yet there is no place to remember, and that test is skipped.
      depthPlaced_ = shownAny_;
      depthLat_ = shownLat_;
      depthLon_ = shownLon_;
      if (!altitude && s.chkSwitchDepth) {
        int64_t sw = 3200;
        if (!logtext::ParseInt(s.txtSwitchDepth, sw)) sw = 3200;
        // Depths up to the switch value use the primary source and deeper ones the secondary. With
        // 3200, a depth of 3200 stays primary and 3201 changes over. Text that is no number counts
        // as 3200.
        SelectDepthSource(depth <= sw);
      }
    } else {
      SetStatus1Bit(3, true);
    }
  } catch (...) {
    // On a failure the raw text is shown and the depth marked invalid; the exception does not
    // leave the decoder.
    SetText(LoggerText::txtDepth, value);
    SetStatus1Bit(3, true);
  }
}

// ---------------------------------------------------------------- settings

void LoggerCore::LoadSettings() {
  // While this is set, MarkSettingsChanged does nothing and the brand and net type handlers skip
  // their presets, which would overwrite the values just read.
  loading_ = true;
  try {
    file_.Load(settings_);
    ship_.SetRHEnabled(settings_.RoughnessBrand() != "Disabled");
  } catch (...) {
  }
  loading_ = false;
  settingsChanged_ = false;
}

void LoggerCore::SaveSettings() {
  settingsChanged_ = false;
  file_.Save(settings_);
}

bool LoggerCore::RestoreFactoryDefaults() {
  // If the file cannot be deleted, the settings in use stay as they are.
  if (!file_.DeleteFile()) return false;
  LoadSettings();
  return true;
}

void LoggerCore::RoughnessBrandChanged() {
  const bool disabled = settings_.RoughnessBrand() == "Disabled";
  ship_.SetRHEnabled(!disabled);
  if (disabled) {
    // With roughness disabled nothing will update bit 2 of word 2 any more, so an old state is
    // cleared here.
    SetStatus2Bit(2, false);
    return;
  }
  if (loading_) return;
  ApplyRoughnessBrand(settings_);
  MarkSettingsChanged();
}

void LoggerCore::edtDepthUnderExit() {
  // The upper limit is kept at least 500 above the lower one: with a lower limit of 10, an entry
  // of 300 becomes 510.
  if (settings_.edtDepthUnder < settings_.edtDepthOver + 500) {
    view_.ShowMessage("Validation error: This value must at least 500m more than the minimum depth");
    settings_.edtDepthUnder = settings_.edtDepthOver + 500;
  }
  // DepthCore tests against DepthAcceptHigh, not the panel's value, so the corrected entry has to
  // be copied.
  settings_.DepthAcceptHigh = settings_.edtDepthUnder;
}

void LoggerCore::txtSwitchDepthChange() {
  int64_t v;
  if (logtext::ParseInt(settings_.txtSwitchDepth, v) && v >= INT32_MIN && v <= INT32_MAX) {
    MarkSettingsChanged();
    return;
  }
  view_.ShowMessage("The number entered was not valid. Please try again.");
  // The same value DepthCore falls back to, so the panel shows the limit that is in force.
  settings_.txtSwitchDepth = "3200";
}

void LoggerCore::cbxSndTalkerClick() {
  ApplySndTalker(settings_);
  MarkSettingsChanged();
}

void LoggerCore::cbxSndTalker2Click() {
  // When the call reports true, the primary source is taken at once. SelectDepthSource does
  // nothing if it is already active.
  if (ApplySecondaryNone(settings_, true)) SelectDepthSource(true);
  MarkSettingsChanged();
}

void LoggerCore::cbxDepth2Click() {
  if (ApplySecondaryNone(settings_, false)) SelectDepthSource(true);
  MarkSettingsChanged();
}

void LoggerCore::cbxCleanClick() {
  // Goes through WriteAllUsersSetting at the click, so it neither waits for SaveSettings nor marks
  // the settings as changed.
  WriteAllUsersSetting("CleaningLevel", "i", SettingValue(int64_t{settings_.cbxClean}));
}

void LoggerCore::NetTypeClick(int type) {
  // A type outside 0 to 8 becomes 0. RouteNet reads this value at the next sentence to choose the
  // decoder.
  settings_.NetType = (type >= 0 && type <= 8) ? type : 0;
  file_.WriteNow(settings_, "NetType");
  if (loading_) return;
  ApplyNetPreset(settings_, settings_.NetType);
  MarkSettingsChanged();
}

void LoggerCore::btnCN22Click() {
  // Selected by name, so the button still finds the entry if the order of the list changes.
  settings_.cbxNetDepth = ItemIndex(items::NetDepth, "DBS");
  MarkSettingsChanged();
}

void LoggerCore::btnCNBXClick() {
  settings_.cbxNetHeight = ItemIndex(items::NetHeight, "HFB");
  MarkSettingsChanged();
}

}  // namespace hx
