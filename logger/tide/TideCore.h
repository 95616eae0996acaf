#pragma once
// The harmonic tide prediction core shared by the logger's three tide engines.
// Stations and their constants come from a harmonics database read with
// libtcd; predictions are sums of the standard constituents with the yearly
// node factors and equilibrium arguments of that file. Times are seconds since
// 1970-01-01 00:00 UTC; heights are metres, tidal streams knots.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hx::tide {

struct Constituent {
  std::string name;
  double speed = 0;                 // degrees per hour
  std::vector<float> equilibrium;   // degrees, at the start of each year
  std::vector<float> nodeFactor;    // for each year
};

struct Station {
  std::string name;
  double latitude = 0, longitude = 0;
  bool subordinate = false;
  bool current = false;             // a tidal stream station (knots)
  std::string timeZone;             // the file's zone name, for reports
  std::string units;                // "meters", "feet", "knots", "knots^2"
  double unitToMetres = 1;          // feet: 0.3048; knots stay knots
  bool squared = false;             // hydraulic current (knots squared)
  double floodDirection = -1;       // degrees true; negative when unknown
  double ebbDirection = -1;
  // Reference stations.
  double datum = 0;                 // mean level above chart datum, station units
  double zoneHours = 0;             // meridian of the epochs, hours east of UTC
  std::vector<int> constituent;     // index into the constituent table
  std::vector<double> amplitude;    // station units
  std::vector<double> epoch;        // degrees, referred to zoneHours
  // Subordinate stations: offsets against their reference station.
  int reference = -1;
  double maxTimeAdd = 0, minTimeAdd = 0;   // minutes (high water / flood, low water / ebb)
  double maxLevelAdd = 0, minLevelAdd = 0; // station units
  double maxMultiply = 1, minMultiply = 1;
};

// The tables read from one harmonics file; shared and never changed.
struct Tables {
  std::string path;
  int startYear = 0;
  int years = 0;
  std::vector<Constituent> constituents;
  std::vector<Station> stations;
};

struct Hit {
  int station = -1;
  double distance = 0;  // metres
};

enum class Kind { Any, Height, Stream };

// A harmonics file and the stations added to it (offset files).
class TideDatabase {
 public:
  // Reads the file with libtcd, in a child process, once per path and change
  // (size, times and inode): its tables, or why it was refused, are kept
  // and shared by every later open. Empty on failure with a reason in error.
  static std::shared_ptr<TideDatabase> Open(const std::string& path, std::string* error = nullptr);
  // How many times this process has had a harmonics file read.
  static long FileReads();
  explicit TideDatabase(std::shared_ptr<const Tables> tables) : tables_(std::move(tables)) {}

  const Tables& Base() const { return *tables_; }
  int StationCount() const { return static_cast<int>(tables_->stations.size() + added_.size()); }
  const Station& StationAt(int index) const;
  // A name matched without regard to case, first exactly, else as the prefix
  // of exactly one station; -1 when none or more than one match.
  int FindByName(std::string_view name) const;
  // Stations within range metres of the position, nearest first.
  std::vector<Hit> Within(double latitude, double longitude, double range, Kind kind = Kind::Any) const;
  Hit Nearest(double latitude, double longitude, double range, Kind kind = Kind::Any) const;
  // Adds a subordinate station; its reference is named by reference. Returns
  // its index, or -1 when the reference is unknown or itself subordinate.
  int AddSubordinate(Station station, std::string_view reference);
  // Reads every "*.xml" station offset file of a folder; returns how many
  // stations were added.
  int AddOffsetFiles(const std::string& folder);

 private:
  std::shared_ptr<const Tables> tables_;
  std::vector<Station> added_;
};

// Reads one station offset file (the new-station dialog's XML) into a
// subordinate station and the name of its reference; false when the file
// cannot be read, lacks the name, position or reference, or has a time
// offset beyond kMaxTimeOffsetMinutes.
bool ReadOffsetFile(const std::string& path, Station& station, std::string& reference);

// A time offset as typed in an offset file or the new-station dialog, in
// minutes: hours with a decimal point ("+1.00" one hour, "-0.50" half an
// hour), hours and minutes ("-1:30"), or whole minutes ("-45", "90"); text
// that is no number gives 0.
double TimeOffsetMinutes(const std::string& text);
// Offsets of a day or less either way: a station's tide follows its
// reference's within hours, and a larger offset only sends prediction over
// years of the reference's curve. Offset files beyond it are not read.
constexpr double kMaxTimeOffsetMinutes = 24 * 60;
bool TimeOffsetInRange(double minutes);

// Great-circle distance in metres on the mean Earth sphere.
double SphereDistance(double lat1, double lon1, double lat2, double lon2);

struct Extreme {
  double time = 0;   // seconds since 1970 UTC
  double value = 0;  // metres or knots
  bool high = false; // high water or maximum flood
};

// Predicts one station. Keeps the current year's terms, so one predictor
// belongs to one thread.
class Predictor {
 public:
  Predictor(const TideDatabase& db, int station);
  ~Predictor();
  Predictor(const Predictor&) = delete;
  Predictor& operator=(const Predictor&) = delete;

  bool Valid() const { return valid_; }
  const Station& Target() const { return *station_; }
  // Height in metres (stream in knots, flood positive); NaN outside the
  // years of the file.
  double Value(double t);
  // High and low waters (maxima and minima) within [from, to].
  std::vector<Extreme> Extremes(double from, double to);
  // Direction of the stream at t in degrees true (flood or ebb direction);
  // negative when unknown.
  double StreamDirection(double value) const;

 private:
  struct Year;
  struct Terms;
  double ReferenceValue(double t);
  double ReferenceSlope(double t);
  const Terms* TermsFor(double t);
  std::vector<Extreme> ReferenceExtremes(double from, double to);
  double SubordinateValue(double t);

  const TideDatabase& db_;
  const Station* station_ = nullptr;
  const Station* reference_ = nullptr;
  bool valid_ = false;
  bool simple_ = false;  // subordinate whose offsets agree: shift and scale
  std::unique_ptr<Terms> terms_;
  std::vector<Extreme> shifted_;  // subordinate: moved extremes
  double shiftedFrom_ = 1, shiftedTo_ = 0;
};

// Seconds since 1970 for a UTC calendar time, and back.
double UnixTime(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);
void CivilTime(double t, int& year, int& month, int& day, int& hour, int& minute, int& second);

}  // namespace hx::tide
