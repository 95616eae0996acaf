#pragma once
// NMEA source auto-detection: counts the sentence identifiers that arrive
// during the detection window and turns the counts into talker and sentence
// choices of the settings model.
#include <map>
#include <string>

namespace hx {

struct LoggerSettings;

// Counters by name. Talker prefixes count as "GP", "HU", "IN", "II", "NT"
// and "sounder" ($SD, $IJ); sentences as "RMC", "ZDA", "VTG", "GLL", "GGA",
// "HDT", "GPDBT", "DBT", "DPT", "DBS", "DBK"; the net monitor's sentences,
// the own-talker heading sentences and the seabed records by their
// identifier ("$IIDBS", "$HEHDT", "$PSAP", ...); RoxAnn lines as "RoxAnn".
class AutoDetectCounts {
 public:
  void Clear() { n_.clear(); }
  void Count(const std::string& id);
  int Get(const std::string& name) const;
  bool Seen(const std::string& name) const { return Get(name) > 0; }

 private:
  void Inc(const std::string& name) { ++n_[name]; }
  std::map<std::string, int> n_;
};

// What the end of detection chose for the seabed classification.
struct AutoDetectResult {
  bool brandChosen = false;
};

// Applies the choices to the model (items of the panel's lists). The caller
// runs the brand change handler when a brand was chosen.
AutoDetectResult ApplyAutoDetect(const AutoDetectCounts& c, LoggerSettings& s);

}  // namespace hx
