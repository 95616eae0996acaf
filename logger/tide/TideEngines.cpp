/*
 * Finds the tide height for a place and time by three separate routes, one for each engine.
 * TKVX_Tide drives KvxTideEngine in a fixed order: set the time, look a station up, make it
 * current by name, then read back a line of text and parse the height from it. TTotalTide asks a
 * server object for the stations in a box around the position and keeps the nearest port that
 * gives a height. RunProudman loads a shared library for one computation and copies its results
 * out. The first route and the built-in StationServer both predict with tide::Predictor from the
 * file that EngineHarmonicsFile picks, which a mutex-guarded override can replace.
 */
#include "logger/tide/TideEngines.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "foundation/Format.h"
#include "foundation/Records.h"
#include "logger/tide/Hydro32.h"
#include "logger/tide/TideCore.h"
#include "platform/CaseFs.h"

namespace hx {

namespace {

// Searched only when the data folder has no harmonics.tcd.
constexpr char kDebianFolder[] = "/usr/share/xtide";

// One mutex guards both overrides. It is not recursive, so a function that holds it must not call
// another that takes it.
std::mutex& OverrideLock() {
  static std::mutex m;
  return m;
}
// Empty means no override, so setting an empty path brings back the normal search.
std::string g_harmonicsOverride;
std::string g_folderOverride;

// Characters, not bytes, of a UTF-8 name: what a column of names lines up by.
size_t Characters(const std::string& utf8) {
  // UTF-8 continuation bytes have the top bits 10 and are not counted: "é" is C3 A9, and A9 & C0
  // gives 80, so it counts as one.
  return static_cast<size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Text of blanks alone becomes empty: the first erase removes it all, and in the second npos + 1
// wraps to 0, which is a valid position in an empty string.
std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(" \t\r\n"));
  s.erase(s.find_last_not_of(" \t\r\n") + 1);
  return s;
}

// An empty variant counts as 0, which the station lookups treat as no station. Text that is no
// number throws instead of passing as 0.
double VariantNumber(const TideVariant& v) {
  if (auto i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  if (auto d = std::get_if<double>(&v)) return *d;
  if (auto s = std::get_if<std::string>(&v)) {
    double x = 0;
    if (TryStrToFloat(*s, x)) return x;
    throw std::runtime_error("Could not convert variant of type (String) into type (Double)");
  }
  return 0;
}

std::string InstallFolder() {
  return !ConfigRecord.InstallPath.empty() ? ConfigRecord.InstallPath : AppClass.DefaultInstallPath;
}

// strftime of a UTC time given in seconds since 1970.
std::string FormatUtc(const std::string& pattern, double t) {
  int y, m, d, hh, mm, ss;
  tide::CivilTime(t, y, m, d, hh, mm, ss);
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = hh;
  tm.tm_min = mm;
  tm.tm_sec = ss;
  // strftime returns 0 when the result does not fit in the buffer, and the text is then empty.
  char buf[128];
  const size_t n = std::strftime(buf, sizeof buf, pattern.c_str(), &tm);
  return std::string(buf, n);
}

}  // namespace

std::string VariantText(const TideVariant& v) {
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto d = std::get_if<double>(&v)) return FloatToStr(*d);
  return {};
}

// Takes effect for engines and servers created afterwards; those already running keep the database
// they opened in their constructor.
void SetEngineHarmonicsFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(OverrideLock());
  g_harmonicsOverride = path;
}

void SetEngineDataFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(OverrideLock());
  g_folderOverride = folder;
}

std::string EngineDataFolder() {
  {
    // The inner block releases the lock before the path is looked up on disk.
    std::lock_guard<std::mutex> lock(OverrideLock());
    if (!g_folderOverride.empty()) return g_folderOverride;
  }
  return ResolveCase(InstallFolder() + "/KVXWakrel/data");
}

std::string EngineHarmonicsFile() {
  {
    // The lock has to be released before EngineDataFolder is called below, because that function
    // takes the same mutex and would otherwise block for good.
    std::lock_guard<std::mutex> lock(OverrideLock());
    if (!g_harmonicsOverride.empty()) return g_harmonicsOverride;
  }
  const std::string linked = ResolveCase(EngineDataFolder() + "/harmonics.tcd");
  if (FileExistsCI(linked)) return linked;
  // The first listed name ending in lower-case ".tcd" wins; the size test passes over a file
  // called just ".tcd".
  for (const std::string& name : ListDirectoryCI(kDebianFolder))
    if (name.size() > 4 && name.substr(name.size() - 4) == ".tcd") return std::string(kDebianFolder) + "/" + name;
  // Nothing was found, but the expected path is still returned, so that the failure appears when
  // the database is opened and carries a reason.
  return linked;
}

// ------------------------------------------------------------ engine 0

KvxTideEngine::KvxTideEngine(const LoggerClock& clock) : clock_(clock) {
  std::string error;
  const std::string file = EngineHarmonicsFile();
  db_ = tide::TideDatabase::Open(file, &error);
  if (!db_) throw std::runtime_error(error);
  // Stations from offset files are numbered after those of the harmonics file, so the file's own
  // station numbers do not depend on them.
  db_->AddOffsetFiles(EngineDataFolder());
  timeText_.clear();
}

KvxTideEngine::~KvxTideEngine() = default;

// Forgets the station, the search and the report but leaves the time text alone. The settings are
// assigned in place, so a pointer to them stays valid, though anything set earlier through it is
// lost.
void KvxTideEngine::Reset() {
  mode_ = 17;
  current_ = -1;
  found_.clear();
  foundDistance_.clear();
  report_.clear();
  settings_ = KvxTideSettings();
}

// The time text is read as local or UTC according to timeIsUtc at the moment of reading, so the
// flag and the text must be set as a pair.
double KvxTideEngine::UtcSeconds() const {
  TDateTime t = GivenTime();
  if (!settings_.timeIsUtc) t = logger::LocalToUTC(t, clock_);
  return DateTimeToUnix(t);
}

TDateTime KvxTideEngine::GivenTime() const {
  // "dd mm yyyy hh:nn:ss", two-digit years in this century.
  int d = 0, m = 0, y = 0, hh = 0, mm = 0, ss = 0;
  // All six fields are required. "05 03 24 14:30:00" gives 5 March 2024, the same as with "2024";
  // TKVX_Tide sends both forms.
  if (std::sscanf(timeText_.c_str(), "%d %d %d %d:%d:%d", &d, &m, &y, &hh, &mm, &ss) != 6)
    throw std::runtime_error("Invalid time " + timeText_);
  if (y < 100) y += 2000;
  TDateTime t = 0;
  TDateTime tod = 0;
  if (!TryEncodeDate(y, m, d, t) || !TryEncodeTime(hh, mm, ss, 0, tod)) throw std::runtime_error("Invalid time " + timeText_);
  // A TDateTime counts days, so the time of day is added as a fraction.
  return t + tod;
}

void KvxTideEngine::SetTime(const TideVariant& text) { timeText_ = VariantText(text); }

// Only looks the station up and reports its number, zone and name; ReadOutput keeps using the
// earlier station until SetStationByName is called. Station numbers start at 1, one above the
// database index, which leaves 0 free to mean none.
void KvxTideEngine::SelectStation(const TideVariant& key, TideVariant& first, TideVariant& second, TideVariant& name) {
  int index = -1;
  if (auto s = std::get_if<std::string>(&key)) {
    double number = 0;
    // Text holding a whole number from 1 up is a station number: "12" gives index 11. Other text,
    // "12.5" included, is looked up as a name.
    if (TryStrToFloat(*s, number) && number >= 1 && number == std::floor(number)) index = static_cast<int>(number) - 1;
    else index = db_->FindByName(Trim(*s));
  } else {
    const double number = VariantNumber(key);
    if (number >= 1) index = static_cast<int>(number) - 1;
  }
  // Catches an unknown or ambiguous name, an empty key and a number past the last station alike.
  if (index < 0 || index >= db_->StationCount()) throw std::runtime_error("Station not found: " + VariantText(key));
  const tide::Station& s = db_->StationAt(index);
  first = static_cast<int64_t>(index + 1);
  second = s.timeZone;
  name = s.name;
}

void KvxTideEngine::SetStationByName(const std::string& name) {
  const int index = db_->FindByName(name);
  if (index < 0) throw std::runtime_error("Station not found: " + name);
  current_ = index;
}

// Mode 6 builds the report of the last search and needs neither a station nor a time. Every other
// mode predicts the current station at the given time and throws when either is missing or the
// file does not cover the time.
void KvxTideEngine::ReadOutput(TideVariant& out) {
  if (mode_ == 6) {
    // The station report: two heading lines, then the stations of the last
    // search, nearest first.
    report_.clear();
    std::ostringstream title;
    title << "Tide stations within " << static_cast<int64_t>(std::llround(searchRange_)) << " m of "
          << FormatFloat("0.0000", searchLat_) << " " << FormatFloat("0.0000", searchLon_);
    report_.push_back(title.str());
    // Names in a column followed by at least eleven blanks: a station list
    // line read up to its first run of seven blanks, or up to the character
    // after its tenth blank, gives the name (or, for a name of ten blanks or
    // more, a prefix that still names one station).
    size_t width = 7;
    // Starting from the 7 letters of "Station" and taking the longest name keeps the subtraction
    // below from going under zero. With a longest name of 12 characters, the heading gets 12 - 7 +
    // 11 = 16 blanks and that name gets 11.
    for (int index : found_) width = std::max(width, Characters(db_->StationAt(index).name));
    const auto column = [width](const std::string& name) {
      return name + std::string(width - Characters(name) + 11, ' ');
    };
    report_.push_back(column("Station") + "Distance  Type");
    for (size_t i = 0; i < found_.size(); ++i) {
      const tide::Station& s = db_->StationAt(found_[i]);
      report_.push_back(column(s.name) + FormatFloat("0.0", foundDistance_[i] / 1000.0) + " km  " +
                        (s.subordinate ? "Subordinate" : "Reference"));
    }
    out = report_.front();
    return;
  }
  if (current_ < 0) throw std::runtime_error("No station selected");
  const double t = UtcSeconds();
  tide::Predictor p(*db_, current_);
  double h = p.Value(t);
  if (!std::isfinite(h)) throw std::runtime_error("No prediction for " + db_->StationAt(current_).name + " at " + timeText_);
  // Predicted heights are in metres: 3.048 becomes 10 feet.
  if (settings_.units == "ft") h /= 0.3048;
  // Dates and times in the clock the time was given in.
  const double shown = DateTimeToUnix(GivenTime());
  // ReadHeight finds the height by dropping the first two words, so neither the date nor the time
  // format may contain a blank.
  out = FormatUtc(settings_.dateFormat, shown) + " " + FormatUtc(settings_.timeFormat, shown) + " " +
        FormatFloat("0.000", h);
}

// Leaves its position, range and hits behind for the report and for NearestStation. Only height
// stations are counted, never streams, and the range is in metres.
int KvxTideEngine::CountStations(const TideVariant& latitude, const TideVariant& longitude, const TideVariant& range) {
  searchLat_ = VariantNumber(latitude);
  searchLon_ = VariantNumber(longitude);
  searchRange_ = VariantNumber(range);
  found_.clear();
  foundDistance_.clear();
  for (const tide::Hit& h : db_->Within(searchLat_, searchLon_, searchRange_, tide::Kind::Height)) {
    found_.push_back(h.station);
    foundDistance_.push_back(h.distance);
  }
  return static_cast<int>(found_.size());
}

void KvxTideEngine::NearestStation(const TideVariant& latitude, const TideVariant& longitude, TideVariant& unused,
                                   TideVariant& key) {
  const double lat = VariantNumber(latitude), lon = VariantNumber(longitude);
  unused = int64_t{0};
  // The nearest of the last count when it was made here, else of the file.
  if (!found_.empty() && lat == searchLat_ && lon == searchLon_) {
    key = static_cast<int64_t>(found_.front() + 1);
    unused = foundDistance_.front();
    return;
  }
  // A range of 1e9 metres is far more than half the Earth's circumference, about 2e7, so no
  // station is left out.
  const tide::Hit h = db_->Nearest(lat, lon, 1e9, tide::Kind::Height);
  // Key 0 means that the file has no height station.
  key = static_cast<int64_t>(h.station >= 0 ? h.station + 1 : 0);
}

// The old position stays, but with no hits NearestStation will not reuse it.
void KvxTideEngine::ResetSearch() {
  found_.clear();
  foundDistance_.clear();
}

// ------------------------------------------------------------ TKVX_Tide

TKVX_Tide::TKVX_Tide(const LoggerClock& clock) : clock_(clock) {
  try {
    engine_ = std::make_unique<KvxTideEngine>(clock);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("Tide engine not installed. ") + e.what());
  }
  // Must come before the settings below are filled in, since Reset puts them back to their
  // defaults.
  engine_->Reset();
  engine_->SetReportMode(17);
  // Points into the engine, so it is valid only as long as engine_ lives.
  settings_ = &engine_->Settings();
  // One second, as a fraction of a day.
  settings_->interval = 1.0 / 86400.0;
  settings_->units = "m";
  for (int& o : settings_->options) o = 0;
  settings_->timeIsUtc = 1;
  settings_->timeFormat = "%H:%M:%S";
  settings_->dateFormat = "%Y-%m-%d";
  useLocalTime_ = true;
  localTime_ = clock_.Now();
  engine_->SetTime(FormatDateTime("dd mm yyyy hh:nn:ss", localTime_));
}

TKVX_Tide::~TKVX_Tide() = default;

int TKVX_Tide::CountStationsInRange(double latitude, double longitude, double range) {
  engine_->ResetSearch();
  return engine_->CountStations(latitude, longitude, range);
}

// Tries the name first, then the nearest station in range. False means that no station was chosen
// and the height is 0. True says only that one was chosen, because a reading that fails also gives
// 0.
bool TKVX_Tide::FindStationTide(const TideVariant& latitude, const TideVariant& longitude, const TideVariant& range,
                                const std::string& station) {
  if (!station.empty()) {
    try {
      // SelectStation either returns true or throws, so an unknown name reaches the fallback
      // through the catch. The name is cut to 80 bytes before it is trimmed.
      if (SelectStation(Trim(station.substr(0, 80)))) return true;
    } catch (...) {
      // An unknown name falls back to the nearest station in range.
    }
  }
  // This count also stores the hits from which NearestStation takes its answer, so it has to run
  // first.
  if (CountStationsInRange(VariantNumber(latitude), VariantNumber(longitude), VariantNumber(range)) == 0) {
    height_ = 0;
    return false;
  }
  TideVariant unused, key;
  engine_->NearestStation(latitude, longitude, unused, key);
  if (VariantNumber(key) > 0) return SelectStation(key);
  height_ = 0;
  return false;
}

// Throws when the key matches no station; a failed height reading does not throw but leaves 0.
bool TKVX_Tide::SelectStation(const TideVariant& key) {
  // Flag and text are set again on each call because DayCurve leaves the engine at the last hour
  // of its curve.
  if (useLocalTime_) {
    settings_->timeIsUtc = 0;
    engine_->SetTime(FormatDateTime("dd mm yyyy hh:nn:ss", localTime_));
  } else {
    settings_->timeIsUtc = 1;
    engine_->SetTime(utcTimeText_);
  }
  TideVariant a, b;
  engine_->SelectStation(key, a, b, stationName_);
  stationNameText_ = VariantText(stationName_);
  // The lookup above does not change the engine's station; without this call the height would come
  // from the previous one.
  engine_->SetStationByName(stationNameText_);
  height_ = ReadHeight();
  return true;
}

// Needs the engine out of report mode, and gives 0 for any failure, such as a time outside the
// years of the file.
double TKVX_Tide::ReadHeight() {
  try {
    TideVariant out;
    engine_->ReadOutput(out);
    std::string text = VariantText(out);
    // Drops date and time: "2024-03-05 14:30:00 1.234" becomes "14:30:00 1.234" and then "1.234".
    for (int i = 0; i < 2; ++i) {
      const auto blank = text.find(' ');
      text = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    }
    double h = 0;
    if (!TryStrToFloat(Trim(text), h)) h = 0;
    double rounded = 0;
    if (!TryStrToFloat(FormatFloat("0.000", h), rounded)) rounded = 0;
    return rounded;
  } catch (...) {
    return 0;
  }
}

// Gives 25 heights, from hour 0 to hour 24, so that the curve includes both midnights. An
// unreadable date gives an empty list. The current station and height_ are overwritten and end at
// the last hour computed.
std::vector<std::string> TKVX_Tide::DayCurve(const std::string& day, const TideVariant& station) {
  std::vector<std::string> out;
  // Day, month and year, separated by blanks or by "/" as the graph writes them.
  std::string dmy = day;
  std::replace(dmy.begin(), dmy.end(), '/', ' ');
  int d = 0, m = 0, y = 0;
  TDateTime t = 0;
  if (std::sscanf(dmy.c_str(), "%d %d %d", &d, &m, &y) != 3 || !TryEncodeDate(y, m, d, t)) return out;
  t = logger::AddDaylightBias(t, clock_);
  // A station that cannot be selected ends the loop, and the values so far are returned. A single
  // failed reading does not, since ReadHeight turns it into 0.
  try {
    for (int hour = 0; hour <= 24; ++hour) {
      settings_->timeIsUtc = 0;
      engine_->SetTime(FormatDateTime("dd mm yy hh:nn:ss", t));
      TideVariant a, b;
      engine_->SelectStation(station, a, b, stationName_);
      stationNameText_ = VariantText(stationName_);
      engine_->SetStationByName(stationNameText_);
      height_ = ReadHeight();
      out.push_back(FloatToStr(height_));
      t = IncHour(t, 1);
    }
  } catch (...) {
  }
  return out;
}

// Reports on the last search, so a count must have been made before it; otherwise only the
// headings appear.
std::string TKVX_Tide::GetReportText() {
  std::string text;
  try {
    engine_->SetReportMode(6);
    TideVariant out;
    engine_->ReadOutput(out);
    for (const std::string& line : engine_->Report()) text += line + "\r\n";
  } catch (...) {
  }
  // Stands after the catch so that it also runs when the report fails. Left in mode 6, the engine
  // would answer later height readings with the report title.
  engine_->SetReportMode(17);
  return text;
}

std::vector<std::string> TKVX_Tide::GetStationList() {
  std::vector<std::string> list;
  try {
    engine_->SetReportMode(6);
    TideVariant out;
    engine_->ReadOutput(out);
    const auto& lines = engine_->Report();
    // Skips the title and the column heading.
    for (size_t i = 2; i < lines.size(); ++i) list.push_back(lines[i]);
  } catch (...) {
  }
  engine_->SetReportMode(17);
  return list;
}

// ------------------------------------------------------------ engine 1

namespace {

// One station at one moment: the time is copied in when the search creates it, so a later SetTime
// on the server does not change its height. Sharing the database keeps it alive even after the
// server is released.
class ServerStation : public ITTPort {
 public:
  ServerStation(std::shared_ptr<tide::TideDatabase> db, int index, double t) : db_(std::move(db)), index_(index), t_(t) {}
  std::string Name() override { return db_->StationAt(index_).name; }
  double Latitude() override { return db_->StationAt(index_).latitude; }
  double Longitude() override { return db_->StationAt(index_).longitude; }
  // True is -1 here; GetTide tests only for non-zero.
  int16_t IsTidalPort() override { return db_->StationAt(index_).current ? 0 : -1; }
  std::string Description() override {
    const tide::Station& s = db_->StationAt(index_);
    return s.current ? "Tidal stream" : (s.subordinate ? "Secondary port" : "Standard port");
  }
  double Height() override {
    tide::Predictor p(*db_, index_);
    const double h = p.Value(t_);
    // GetTide catches this and moves on to the next port.
    if (!std::isfinite(h)) throw std::runtime_error("No prediction for " + Name());
    return h;
  }

 private:
  std::shared_ptr<tide::TideDatabase> db_;
  int index_;
  double t_;
};

// Streams are stations, not ports: the server hands out a plain station.
class ServerStream : public ITTStation {
 public:
  explicit ServerStream(std::shared_ptr<ServerStation> s) : s_(std::move(s)) {}
  std::string Name() override { return s_->Name(); }
  double Latitude() override { return s_->Latitude(); }
  double Longitude() override { return s_->Longitude(); }
  int16_t IsTidalPort() override { return 0; }
  std::string Description() override { return s_->Description(); }

 private:
  std::shared_ptr<ServerStation> s_;
};

class ServerStations : public ITTStations {
 public:
  std::vector<std::shared_ptr<ITTStation>> items;
  // Counts from 1, so index 1 is items[0]. An index below 1 or above the count throws.
  std::shared_ptr<ITTStation> Item(const TideVariant& index) override {
    const double i = VariantNumber(index);
    if (i < 1 || i > static_cast<double>(items.size())) throw std::out_of_range("Station index out of range");
    return items[static_cast<size_t>(i) - 1];
  }
  int Count() override { return static_cast<int>(items.size()); }
};

// Serves stations straight from the harmonics file. SetTime has to come before FindStations,
// because each station takes its own copy of the time.
class StationServer : public ITTApplication {
 public:
  StationServer() {
    std::string error;
    db_ = tide::TideDatabase::Open(EngineHarmonicsFile(), &error);
    if (!db_) throw std::runtime_error(error);
  }
  void SetTime(TDateTime utc) override { t_ = DateTimeToUnix(utc); }
  std::shared_ptr<ITTStations> FindStations(double north, double south, double east, double west, int) override {
    auto list = std::make_shared<ServerStations>();
    const int n = db_->StationCount();
    for (int i = 0; i < n; ++i) {
      const tide::Station& s = db_->StationAt(i);
      if (s.latitude > north || s.latitude < south) continue;
      // A box with west greater than east crosses the 180 degree meridian. With west 179 and east
      // -179, a station at 179.5 passes the first test and one at -179.5 the second.
      const bool inside = west <= east ? (s.longitude >= west && s.longitude <= east)
                                       : (s.longitude >= west || s.longitude <= east);  // across 180
      if (!inside) continue;
      // Without its reference station, a subordinate one has no curve to apply its offsets to.
      if (s.subordinate && s.reference < 0) continue;
      auto station = std::make_shared<ServerStation>(db_, i, t_);
      if (s.current) list->items.push_back(std::make_shared<ServerStream>(station));
      else list->items.push_back(station);
    }
    return list;
  }

 private:
  std::shared_ptr<tide::TideDatabase> db_;
  double t_ = 0;
};

}  // namespace

// Throws when the harmonics file cannot be opened; TTotalTide::SetActive takes that as a failed
// start.
std::shared_ptr<ITTApplication> CreateStationServer() { return std::make_shared<StationServer>(); }

TTotalTide::TTotalTide(Factory factory) : factory_(std::move(factory)) {}

TTotalTide::~TTotalTide() { SetActive(false); }

// Does nothing when already in the wanted state. A missing factory, a null server or an exception
// leaves it stopped without an error, and the next GetTide tries to start it again.
void TTotalTide::SetActive(bool on) {
  if (on == started_) return;
  if (on) {
    try {
      server_ = factory_ ? factory_() : nullptr;
      started_ = server_ != nullptr;
    } catch (...) {
      server_.reset();
      started_ = false;
    }
  } else {
    started_ = false;
    // The station and the list are let go before the server they came from.
    station_.reset();
    stations_.reset();
    server_.reset();
  }
}

// Returns -1, with found_ false, when the server cannot start, the box holds no station or a call
// fails. If there are stations but none gives a height, the result is 0 with the "No tide station"
// text, so found_ is what tells a real height from a filler.
float TTotalTide::GetTide(std::string& station, double latitude, double longitude, TDateTime time) {
  found_ = false;
  double north = latitude, south = latitude, east = longitude, west = longitude, dummy = 0;
  // Each of the four points supplies one edge of the box and its other coordinate goes to dummy.
  // The corners lie farther away than range_, and a port found there still counts.
  logger::DestinationPoint(0, latitude, longitude, range_, north, dummy);
  logger::DestinationPoint(90, latitude, longitude, range_, dummy, east);
  logger::DestinationPoint(180, latitude, longitude, range_, south, dummy);
  logger::DestinationPoint(270, latitude, longitude, range_, dummy, west);
  float bestDistance = 999999.0f;
  station.clear();
  std::string bestName = "No tide station within range ";
  float bestHeight = 0;
  try {
    if (!started_) SetActive(true);
    if (!started_) return -1;
    // Must precede the search, since the stations keep the time that was set when they were found.
    server_->SetTime(ToUtc(time));
    stations_ = server_->FindStations(north, south, east, west, 0);
    stationList_.clear();
    const int count = stations_->Count();
    for (int i = 1; i <= count; ++i) {
      station_ = stations_->Item(int64_t{i});
      station = station_->Name();
      stationList_.push_back(station + "  " + station_->Description());
      // Streams are already in stationList_ by now; they are only left out of the choice.
      if (!station_->IsTidalPort()) continue;
      try {
        auto* port = dynamic_cast<ITTPort*>(station_.get());
        if (!port) continue;
        // The height is read before the distances are compared, so a nearer port without a
        // prediction cannot displace one that has it.
        const auto h = static_cast<float>(port->Height());
        const double lat = port->Latitude(), lon = port->Longitude();
        const auto d = static_cast<float>(logger::DistanceBetween(latitude, longitude, lat, lon));
        if (d < bestDistance) {
          bestDistance = d;
          bestName = station;
          bestHeight = h;
          found_ = true;
        }
      } catch (...) {
        // This port is skipped.
      }
    }
    if (count >= 1) {
      station = bestName + " (TotalTide)";
      return static_cast<float>(logger::RoundToDecimals(2, bestHeight));
    }
    return -1;
  } catch (...) {
    found_ = false;
    return -1;
  }
}

// ------------------------------------------------------------ engine 2

std::string Hydro32Path() { return ResolveCase(InstallFolder() + "/" + tide::kHydro32File); }

// The result shows how far the run got: loaded once the library and its three functions are there,
// harmonicsSet once the data file is accepted, and after that code with the values. The time must
// be UTC, and its milliseconds are dropped.
ProudmanResult RunProudman(const std::string& dataFile, int computeMode, double latitude, double longitude,
                           TDateTime utc, const std::function<void()>& beforeFree) {
  ProudmanResult r;
  int y, mo, d, h, mi, s, ms;
  DecodeDate(utc, y, mo, d);
  DecodeTime(utc, h, mi, s, ms);
  // Seven separate buffers, as the library's callers have always passed them.
  auto lat = std::make_unique<double>(latitude);
  auto lon = std::make_unique<double>(longitude);
  auto height = std::make_unique<double>(0);
  auto s1 = std::make_unique<double>(0);
  auto s2 = std::make_unique<double>(0);
  auto speed = std::make_unique<double>(0);
  auto dir = std::make_unique<double>(0);
  const std::string path = Hydro32Path();
  // Kept loaded after it is freed, so the harmonics tables it read stay
  // with it for the next computation instead of being read again.
  void* lib = FileExistsCI(path) ? ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) : nullptr;
  if (!lib) return r;
  // Closes the library on every return from here on, including the early ones.
  struct Unload {
    void* lib;
    ~Unload() { ::dlclose(lib); }
  } unload{lib};
  auto setFile = reinterpret_cast<SetHarmonicsFileFn>(::dlsym(lib, "SetHarmonicsFile"));
  auto getConstants = reinterpret_cast<GetHarmonicConstantsFn>(::dlsym(lib, "GetHarmonicConstants"));
  auto predict = reinterpret_cast<DoPredictionFn>(::dlsym(lib, "DoPrediction"));
  // A library that lacks one of the three functions is reported as not loaded.
  if (!setFile || !getConstants || !predict) return r;
  r.loaded = true;
  if (setFile(dataFile.c_str(), "") != 0) return r;
  r.harmonicsSet = true;
  (void)getConstants(0, lat.get(), lon.get(), nullptr, nullptr, nullptr, nullptr);
  r.code = predict(computeMode, 0, lat.get(), lon.get(), d, mo, y, h, mi, s, 0.0, 0.0, height.get(), s1.get(),
                   s2.get(), speed.get(), dir.get());
  r.height = *height;
  r.stream1 = *s1;
  r.stream2 = *s2;
  r.speed = *speed;
  r.direction = *dir;
  // Runs after the results are copied and while the library is still open; the close happens on
  // return.
  if (beforeFree) beforeFree();
  return r;
}

// Empty text means success. Codes not listed get a general message with the number, so no failure
// comes back empty.
std::string ProudmanCodeText(int code) {
  switch (code) {
    case 0: return {};
    case 3: return "Longitude outside the area of the harmonics data. Result = 3";
    case 4: return "Latitude outside the area of the harmonics data. Result = 4";
    case 5:
    case 6:
    case 7:
    case 13: return "Problem with DLL result =" + std::to_string(code);
    case 8: return "Location outside range or land. Result = 8";
    case 9: return "Harmonic constants not available for location, try different compute value";
    case 12: return "Location outside range or land. Result = 12";
    default: return "Error in DoPrediction. Result = " + std::to_string(code);
  }
}

}  // namespace hx
