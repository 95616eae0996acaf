/*
 * Tallies sentence identifiers during a timed window, then turns the tallies into list choices in
 * the settings. StartAutoDetect clears the counts and notes the time, CountAutoDetectSentence adds
 * to them, and AutoDetectPoll closes the window through tmrautoTimer, which hands the counts to
 * ApplyAutoDetect. Choices follow fixed orders of preference and, except for DPT against DBT, ask
 * only whether a name was seen, not how often. tmrCtdTimer runs a separate countdown for display
 * that does not end the window.
 */
#include "logger/AutoDetect.h"

#include <string_view>

#include "logger/LoggerCore.h"
#include "logger/LoggerSettings.h"

namespace hx {

namespace {

bool Starts(const std::string& id, std::string_view prefix) {
  return id.size() >= prefix.size() && std::string_view(id).substr(0, prefix.size()) == prefix;
}

// The sentences counted under a talker prefix.
struct Named {
  const char* id;
  const char* counter;
};
// $GPDBT keeps a counter of its own, apart from the sounders' DBT, because ApplyAutoDetect treats
// it as a last resort and changes the sounder talker with it.
constexpr Named kGPIN[] = {{"$GPRMC", "RMC"}, {"$INRMC", "RMC"}, {"$GPZDA", "ZDA"}, {"$INZDA", "ZDA"},
                           {"$GPVTG", "VTG"}, {"$INVTG", "VTG"}, {"$GPGLL", "GLL"}, {"$INGLL", "GLL"},
                           {"$GPGGA", "GGA"}, {"$INGGA", "GGA"}, {"$GPHDT", "HDT"}, {"$INHDT", "HDT"},
                           {"$GPDBT", "GPDBT"}};
constexpr Named kSounder[] = {{"$SDDBT", "DBT"}, {"$IJDBT", "DBT"}, {"$SDDPT", "DPT"}, {"$IJDPT", "DPT"},
                              {"$SDDBS", "DBS"}, {"$IJDBS", "DBS"}, {"$SDDBK", "DBK"}};
constexpr const char* kII[] = {"$IIRMC", "$IIGLL", "$IIMTW", "$IIHFB", "$IIDBT", "$IIDPT", "$IIDBS", "$IISAL"};
constexpr const char* kSix[] = {"$HCHDT", "$PJRCS", "$AGHDT", "$AGVHW", "$APHDG", "$APHDT", "$APHDM", "$HEHDT"};

}  // namespace

// Looks up with find rather than operator[], so asking for a name that never arrived gives 0
// without adding an entry.
int AutoDetectCounts::Get(const std::string& name) const {
  auto it = n_.find(name);
  return it == n_.end() ? 0 : it->second;
}

// The first matching prefix group takes the identifier and returns. $IIDBT therefore counts as
// "II" and "$IIDBT" but never as the sounders' "DBT", which keeps net depths out of the primary
// depth choice.
void AutoDetectCounts::Count(const std::string& id) {
  const std::string p3 = id.substr(0, 3);
  // The talker counts even when the sentence is not in the table: $GPRMC raises "GP" and "RMC",
  // $GPGSV only "GP".
  if (p3 == "$GP" || p3 == "$IN") {
    Inc(p3.substr(1));
    for (const Named& s : kGPIN)
      if (id == s.id) Inc(s.counter);
    return;
  }
  if (p3 == "$HU" || p3 == "$NT") {
    Inc(p3.substr(1));
    return;
  }
  if (p3 == "$SD" || p3 == "$IJ") {
    Inc("sounder");
    for (const Named& s : kSounder)
      if (id == s.id) Inc(s.counter);
    return;
  }
  if (p3 == "$II") {
    Inc("II");
    for (const char* s : kII)
      if (id == s) Inc(s);
    return;
  }
  const std::string p6 = id.substr(0, 6);
  for (const char* s : kSix)
    if (p6 == s) {
      Inc(s);
      return;
    }
  const std::string p5 = id.substr(0, 5);
  if (p5 == "$PSAP" || p5 == "$PFEC") {
    Inc(p5);
    return;
  }
  if (Starts(id, "D")) Inc("RoxAnn");
}

AutoDetectResult ApplyAutoDetect(const AutoDetectCounts& c, LoggerSettings& s) {
  auto seen = [&c](const char* name) { return c.Seen(name); };
  // An item missing from its list leaves the member as it was, so an index of -1 is never stored.
  auto pick = [](int& member, const std::vector<std::string>& list, const char* item) {
    const int i = ItemIndex(list, item);
    if (i >= 0) member = i;
  };
  // Date and time.
  if (seen("ZDA")) pick(s.cbxDateTime, items::DateTimeSrc, "ZDA");
  else if (seen("RMC")) pick(s.cbxDateTime, items::DateTimeSrc, "RMC");
  // Position talker.
  pick(s.cbxPosTalker, items::PosTalker, seen("GP") ? "GP" : seen("IN") ? "IN" : seen("II") ? "II" : "GP");
  // Speed over ground.
  pick(s.cbxSOG, items::SOG, (seen("RMC") || !seen("VTG")) ? "RMC" : "VTG");
  // Course over ground.
  {
    // Course prefers HDT to the $AP and $AG sentences, while heading below ranks those first: with
    // $GPHDT and $APHDT both seen, course gets GPHDT and heading APHDT.
    const char* cog = "RMC";
    if (seen("HDT")) cog = "GPHDT";
    else if (seen("$HEHDT")) cog = "HEHDT";
    else if (seen("$HCHDT")) cog = "HCHDT";
    else if (seen("RMC")) cog = "RMC";
    else if (seen("VTG")) cog = "VTG";
    else if (seen("$APHDG")) cog = "APHDG";
    else if (seen("$APHDT")) cog = "APHDT";
    else if (seen("$APHDM")) cog = "APHDM";
    else if (seen("$AGVHW")) cog = "AGVHW";
    pick(s.cbxCOG, items::Heading, cog);
  }
  // Heading.
  {
    const char* hdg = "RMC";
    if (seen("$AGHDT")) hdg = "AGHDT";
    else if (seen("$AGVHW")) hdg = "AGVHW";
    else if (seen("$APHDG")) hdg = "APHDG";
    else if (seen("$APHDT")) hdg = "APHDT";
    else if (seen("$APHDM")) hdg = "APHDM";
    else if (seen("HDT")) hdg = "GPHDT";
    else if (seen("$HEHDT")) hdg = "HEHDT";
    else if (seen("$HCHDT")) hdg = "HCHDT";
    else if (seen("RMC")) hdg = "RMC";
    else if (seen("VTG")) hdg = "VTG";
    pick(s.cbxHeading, items::Heading, hdg);
  }
  // Position sentence.
  pick(s.cbxPosSource, items::PosSource, seen("RMC") ? "RMC" : seen("GGA") ? "GGA" : seen("GLL") ? "GLL" : "RMC");
  // Depth sentence of the primary source.
  {
    // DBS wins whenever seen. DPT must outnumber DBT strictly: 5 of each gives DBT, 6 against 5
    // gives DPT. With nothing seen, DBS stands.
    const char* depth = "DBS";
    if (seen("DBS")) depth = "DBS";
    else if (c.Get("DPT") > c.Get("DBT")) depth = "DPT";
    else if (seen("DBT")) depth = "DBT";
    else if (seen("DBK")) depth = "DBK";
    else if (seen("$PSAP")) depth = "PSAP";
    else if (seen("GPDBT")) {
      // This is the only branch that also sets the sounder talker; the others leave the user's
      // choice alone.
      depth = "DBT";
      pick(s.cbxSndTalker, items::SndTalker, "GP");
    }
    pick(s.cbxDepth, items::Depth, depth);
  }
  // Seabed classification.
  AutoDetectResult r;
  // Sets brand and input together and raises the flag that makes tmrautoTimer call
  // RoughnessBrandChanged. With no seabed record seen, both settings and the flag stay untouched.
  auto brand = [&](const char* b, const char* input) {
    pick(s.cbxRoughnessBrand, items::RoughnessBrand, b);
    pick(s.cbxRoughness, items::Roughness, input);
    r.brandChosen = true;
  };
  if (seen("$PSAP")) brand("Seascan", "PSAP");
  else if (seen("$PFEC")) brand("Furuno", "PFEC");
  else if (seen("$PJRCS")) brand("JRC", "N/A");
  else if (seen("RoxAnn")) brand("RoxAnn", "N/A");
  // Net.
  pick(s.cbxNetPosTalker, items::NetTalker, "II");
  // These are defaults for the II talker; a seen "NT" overrides them below, so they must come
  // first.
  pick(s.cbxNetHeightTalker, items::NetTalker, "II");
  pick(s.cbxNetDepthTalker, items::NetDepthTalker, "II");
  pick(s.cbxNetSpread, items::NetSpread, "TDS");
  pick(s.cbxNetHeading, items::NetHeading, "N/A");
  if (seen("NT")) {
    pick(s.cbxNetPosTalker, items::NetTalker, "NT");
    pick(s.cbxNetHeightTalker, items::NetTalker, "NT");
    pick(s.cbxNetDepthTalker, items::NetDepthTalker, "NT");
    pick(s.cbxNetPos, items::NetPos, "N3D");
    pick(s.cbxNetHeight, items::NetHeight, "N3D");
    pick(s.cbxNetDepth, items::NetDepth, "N3D");
    pick(s.cbxNetTemp, items::NetTemp, "N3D");
    pick(s.cbxNetHeading, items::NetHeading, "N3D");
  } else {
    // Position always gets a value, but temperature, height and depth change only when a matching
    // sentence was seen.
    pick(s.cbxNetPos, items::NetPos, seen("$IIGLL") ? "GLL" : seen("$IIRMC") ? "RMC" : "GLL");
    if (seen("$IIMTW")) pick(s.cbxNetTemp, items::NetTemp, "MTW");
    if (seen("$IIHFB")) pick(s.cbxNetHeight, items::NetHeight, "HFB");
    if (seen("$IIDBS")) pick(s.cbxNetDepth, items::NetDepth, "DBS");
    else if (seen("$IIDBT")) pick(s.cbxNetDepth, items::NetDepth, "DBT");
    else if (seen("$IIDPT")) pick(s.cbxNetDepth, items::NetDepth, "DPT");
    else if (seen("$IISAL")) pick(s.cbxNetDepth, items::NetDepth, "SAL");
  }
  return r;
}

// ------------------------------------------------------------ on the core

void LoggerCore::StartAutoDetect() {
  autoCounts_.Clear();
  autoDetecting = true;
  autoDetectStart_ = Clock().Now();
  countDown_ = static_cast<int>(kAutoDetectSeconds);
  View().AutoDetectChanged(true);
}

void LoggerCore::CountAutoDetectSentence(const std::string& id) { autoCounts_.Count(id); }

// Returns true once per window, since tmrautoTimer clears autoDetecting. Clock times are in days,
// so the factor 86400 turns the difference into seconds.
bool LoggerCore::AutoDetectPoll() {
  if (!autoDetecting) return false;
  // A millisecond of slack, so a timer of exactly 30 s ends the window.
  if ((Clock().Now() - autoDetectStart_) * 86400.0 < kAutoDetectSeconds - 0.001) return false;
  tmrautoTimer();
  return true;
}

void LoggerCore::tmrautoTimer() {
  autoDetecting = false;
  // The choices must be in the settings before the brand handler runs and before they are marked
  // as changed.
  const AutoDetectResult r = ApplyAutoDetect(autoCounts_, Settings());
  if (r.brandChosen) RoughnessBrandChanged();
  MarkSettingsChanged();
  View().AutoDetectChanged(false);
}

// From 3, successive calls show 2, then 1, then reach 0 without a new text; later calls keep
// returning 0.
int LoggerCore::tmrCtdTimer() {
  if (countDown_ > 0) {
    --countDown_;
    if (countDown_ != 0) SetText(LoggerText::lblCountDown, "reset settings in " + std::to_string(countDown_) + " seconds");
  }
  return countDown_;
}

}  // namespace hx
