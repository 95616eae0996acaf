#pragma once
// The logger's three tide engines behind the operations the tide cycle calls:
// engine 0 (KvxTideEngine, wrapped by TKVX_Tide), engine 1 (an in-process
// station server, wrapped by TTotalTide) and engine 2 (the library
// libhydro32.so, run by RunProudman). All three predict with the tide core
// over a harmonics database.
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "foundation/DateTime.h"
#include "logger/LoggerTime.h"

namespace hx {

namespace tide {
class TideDatabase;
}

// The value an engine passes through a variant argument.
using TideVariant = std::variant<std::monostate, int64_t, double, std::string>;
std::string VariantText(const TideVariant& v);

// The harmonics file that engines 0 and 1 read: "harmonics.tcd" in the
// logger's data folder (install folder + "/KVXWakrel/data"), else the file
// the tide data package installs.
std::string EngineDataFolder();
std::string EngineHarmonicsFile();
// Tests point the engines at their own file and folder (empty: the default).
void SetEngineHarmonicsFile(const std::string& path);
void SetEngineDataFolder(const std::string& folder);

// ------------------------------------------------------------ engine 0

struct KvxTideSettings {
  int timeIsUtc = 1;
  std::string dateFormat = "%Y-%m-%d";
  std::string timeFormat = "%H:%M:%S";
  std::string units = "m";
  double interval = 1.0 / 24;  // days
  int options[4] = {0, 0, 0, 0};
};

// The engine object: stations of the harmonics file and of the offset files
// in the data folder. Operations raise std::runtime_error on failure.
class KvxTideEngine {
 public:
  // Raises when the harmonics file cannot be read.
  explicit KvxTideEngine(const LoggerClock& clock);
  ~KvxTideEngine();

  void Reset();
  void SelectStation(const TideVariant& key, TideVariant& first, TideVariant& second, TideVariant& name);
  // Report mode 17: "<date> <time> <height>" for the current station at the
  // set time; mode 6: the report's title line.
  void ReadOutput(TideVariant& out);
  void SetStationByName(const std::string& name);
  const std::vector<std::string>& Report() const { return report_; }
  KvxTideSettings& Settings() { return settings_; }
  // "dd mm yyyy hh:nn:ss" or "dd mm yy hh:nn:ss"; local time of the PC
  // unless the settings say UTC.
  void SetTime(const TideVariant& text);
  void SetReportMode(int mode) { mode_ = mode; }
  int CountStations(const TideVariant& latitude, const TideVariant& longitude, const TideVariant& range);
  void NearestStation(const TideVariant& latitude, const TideVariant& longitude, TideVariant& unused,
                      TideVariant& key);
  void ResetSearch();

  const tide::TideDatabase& Database() const { return *db_; }

 private:
  double UtcSeconds() const;
  TDateTime GivenTime() const;
  const LoggerClock& clock_;
  std::shared_ptr<tide::TideDatabase> db_;
  KvxTideSettings settings_;
  int mode_ = 17;
  int current_ = -1;
  std::string timeText_;
  std::vector<int> found_;
  std::vector<double> foundDistance_;
  double searchLat_ = 0, searchLon_ = 0, searchRange_ = 0;
  std::vector<std::string> report_;
};

class TKVX_Tide {
 public:
  // Raises "Tide engine not installed. " + the reason when the engine
  // cannot be created.
  explicit TKVX_Tide(const LoggerClock& clock = DefaultClock());
  virtual ~TKVX_Tide();

  int CountStationsInRange(double latitude, double longitude, double range);
  bool FindStationTide(const TideVariant& latitude, const TideVariant& longitude, const TideVariant& range,
                       const std::string& station);
  bool SelectStation(const TideVariant& key);
  double ReadHeight();
  // Heights for the hours 0 to 24 of a day given as "dd mm yyyy" or
  // "d/mm/yyyy" (local).
  std::vector<std::string> DayCurve(const std::string& day, const TideVariant& station);
  std::string GetReportText();
  std::vector<std::string> GetStationList();
  void SetUtcTimeText(const std::string& text) { utcTimeText_ = text; }
  void SetUseLocalTime(bool on) { useLocalTime_ = on; }
  void SetLocalTime(TDateTime t) { localTime_ = t; }
  void SetHeight(double h) { height_ = h; }
  double Height() const { return height_; }
  const std::string& StationNameText() const { return stationNameText_; }
  KvxTideEngine& Engine() { return *engine_; }

 private:
  const LoggerClock& clock_;
  std::unique_ptr<KvxTideEngine> engine_;
  KvxTideSettings* settings_ = nullptr;
  TideVariant stationName_;
  double height_ = 0;
  std::string stationNameText_;
  TDateTime localTime_ = 0;
  bool useLocalTime_ = true;
  std::string utcTimeText_;
};

// ------------------------------------------------------------ engine 1

class ITTStation {
 public:
  virtual ~ITTStation() = default;
  virtual std::string Name() = 0;
  virtual double Latitude() = 0;
  virtual double Longitude() = 0;
  virtual int16_t IsTidalPort() = 0;
  virtual std::string Description() = 0;
};
// A station that is a tidal port.
class ITTPort : public ITTStation {
 public:
  virtual double Height() = 0;  // metres at the server's time
};
class ITTStations {
 public:
  virtual ~ITTStations() = default;
  virtual std::shared_ptr<ITTStation> Item(const TideVariant& index) = 0;  // 1-based
  virtual int Count() = 0;
};
class ITTApplication {
 public:
  virtual ~ITTApplication() = default;
  virtual void SetTime(TDateTime utc) = 0;
  virtual std::shared_ptr<ITTStations> FindStations(double north, double south, double east, double west,
                                                    int flags) = 0;
};

// The in-process station server over the harmonics file; raises when the
// file cannot be read.
std::shared_ptr<ITTApplication> CreateStationServer();

class TTotalTide {
 public:
  // How the server object is made (tests hand in their own).
  using Factory = std::function<std::shared_ptr<ITTApplication>()>;
  explicit TTotalTide(Factory factory = CreateStationServer);
  ~TTotalTide();

  void SetActive(bool on);
  bool Started() const { return started_; }
  TDateTime ToUtc(TDateTime t) const { return t; }
  void SetRange(int32_t metres) { range_ = metres; }
  // The nearest tidal port's height rounded to 2 decimals and its name +
  // " (TotalTide)" in station. Found() tells whether a port was found.
  float GetTide(std::string& station, double latitude, double longitude, TDateTime time);
  bool Found() const { return found_; }
  std::vector<std::string> GetStationList() const { return stationList_; }

 private:
  Factory factory_;
  bool started_ = false;
  bool found_ = false;
  std::shared_ptr<ITTStations> stations_;
  std::shared_ptr<ITTStation> station_;
  std::shared_ptr<ITTApplication> server_;
  int32_t range_ = 40000;
  std::vector<std::string> stationList_;
};

// ------------------------------------------------------------ engine 2

struct ProudmanResult {
  bool loaded = false;        // false: "Unable to load " + library
  bool harmonicsSet = false;  // false: "Unable to set harmonics file"
  int code = -1;
  double height = 0, stream1 = 0, stream2 = 0, speed = 0, direction = 0;
};

// The library's path: the install folder only.
std::string Hydro32Path();
// Loads the library, runs SetHarmonicsFile, GetHarmonicConstants and
// DoPrediction for the UTC time, frees the library. beforeFree runs after the
// prediction with the library still loaded.
ProudmanResult RunProudman(const std::string& dataFile, int computeMode, double latitude, double longitude,
                           TDateTime utc, const std::function<void()>& beforeFree = {});
// The warning text of a DoPrediction result code (empty for 0).
std::string ProudmanCodeText(int code);

}  // namespace hx
