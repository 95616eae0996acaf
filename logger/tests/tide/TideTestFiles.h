#pragma once
// Small harmonics files written with libtcd for the tide tests: a few
// constituents with chosen speeds, equilibrium arguments and node factors,
// and stations with chosen constants, so predictions can be checked against
// sums worked out by hand.
#include <tcd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hx::tidetest {

struct TestConstituent {
  std::string name;
  double speed;                    // degrees per hour
  std::vector<float> equilibrium;  // one per year
  std::vector<float> nodeFactor;
};

struct TestStation {
  TestStation() = default;
  TestStation(std::string n, double lat, double lon) : name(std::move(n)), latitude(lat), longitude(lon) {}
  std::string name;
  double latitude = 0, longitude = 0;
  std::string units = "meters";
  // Reference stations.
  float datum = 0;
  int zoneHhmm = 0;  // e.g. -500
  std::vector<float> amplitude, epoch;  // one per constituent
  // Subordinate stations: the record number of the reference.
  int reference = -1;
  int maxTimeAdd = 0, minTimeAdd = 0;  // HHMM
  float maxLevelAdd = 0, minLevelAdd = 0, maxMultiply = 0, minMultiply = 0;
  int floodDirection = 361, ebbDirection = 361;
};

inline std::mutex& TcdWriteLock() {
  static std::mutex m;
  return m;
}

// Writes the file; true on success. The constituent tables cover years
// startYear .. startYear + years - 1.
inline bool WriteHarmonics(const std::string& path, int startYear, const std::vector<TestConstituent>& constituents,
                           const std::vector<TestStation>& stations) {
  std::lock_guard<std::mutex> lock(TcdWriteLock());
  const auto n = static_cast<NV_U_INT32>(constituents.size());
  const auto years = static_cast<NV_U_INT32>(constituents.empty() ? 0 : constituents[0].equilibrium.size());
  std::vector<std::vector<char>> names;
  std::vector<NV_CHAR*> namePtrs;
  std::vector<NV_FLOAT64> speeds;
  std::vector<std::vector<NV_FLOAT32>> eq, nf;
  std::vector<NV_FLOAT32*> eqPtrs, nfPtrs;
  for (const auto& c : constituents) {
    names.emplace_back(c.name.begin(), c.name.end());
    names.back().push_back('\0');
    speeds.push_back(c.speed);
    eq.emplace_back(c.equilibrium.begin(), c.equilibrium.end());
    nf.emplace_back(c.nodeFactor.begin(), c.nodeFactor.end());
  }
  for (size_t i = 0; i < constituents.size(); ++i) {
    namePtrs.push_back(names[i].data());
    eqPtrs.push_back(eq[i].data());
    nfPtrs.push_back(nf[i].data());
  }
  std::vector<char> file(path.begin(), path.end());
  file.push_back('\0');
  if (!create_tide_db(file.data(), n, namePtrs.data(), speeds.data(), startYear, years, eqPtrs.data(), nfPtrs.data()))
    return false;
  DB_HEADER_PUBLIC db = get_tide_db_header();
  bool ok = true;
  for (const TestStation& s : stations) {
    auto rec = std::make_unique<TIDE_RECORD>();
    std::memset(rec.get(), 0, sizeof(TIDE_RECORD));
    rec->header.record_number = -1;
    rec->header.record_type = s.reference < 0 ? REFERENCE_STATION : SUBORDINATE_STATION;
    rec->header.latitude = s.latitude;
    rec->header.longitude = s.longitude;
    rec->header.reference_station = s.reference;
    std::string zone = ":UTC";
    rec->header.tzfile = static_cast<NV_INT16>(find_or_add_tzfile(zone.data(), &db));
    std::strncpy(rec->header.name, s.name.c_str(), ONELINER_LENGTH - 1);
    std::vector<char> units(s.units.begin(), s.units.end());
    units.push_back('\0');
    rec->level_units = static_cast<NV_U_BYTE>(find_level_units(units.data()));
    std::string degrees = "degrees true";
    const NV_INT32 dir = find_dir_units(degrees.data());
    rec->direction_units = static_cast<NV_U_BYTE>(dir < 0 ? 0 : dir);
    rec->min_direction = s.ebbDirection;
    rec->max_direction = s.floodDirection;
    rec->flood_begins = NULLSLACKOFFSET;
    rec->ebb_begins = NULLSLACKOFFSET;
    if (s.reference < 0) {
      rec->datum_offset = s.datum;
      rec->zone_offset = s.zoneHhmm;
      for (size_t c = 0; c < s.amplitude.size(); ++c) {
        rec->amplitude[c] = s.amplitude[c];
        rec->epoch[c] = s.epoch[c];
      }
    } else {
      rec->max_time_add = s.maxTimeAdd;
      rec->min_time_add = s.minTimeAdd;
      rec->max_level_add = s.maxLevelAdd;
      rec->min_level_add = s.minLevelAdd;
      rec->max_level_multiply = s.maxMultiply;
      rec->min_level_multiply = s.minMultiply;
    }
    ok = add_tide_record(rec.get(), &db) && ok;
  }
  close_tide_db();
  return ok;
}

}  // namespace hx::tidetest
