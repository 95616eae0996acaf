// The harmonic engine library libhydro32.so: three C exports over the tide
// core. The logger loads it for one computation and frees it afterwards, so
// the harmonics file is read again for each computation.
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "logger/tide/Hydro32.h"
#include "logger/tide/TideCore.h"

namespace {

using hx::tide::Kind;
using hx::tide::TideDatabase;

std::mutex g_lock;
std::shared_ptr<TideDatabase> g_db;

// The search radius of each compute mode: 1 keeps to stations close by, 3
// accepts the farthest.
double ModeRadius(int32_t mode) {
  switch (mode) {
    case 1: return 15000;
    case 2: return 40000;
    case 3: return 100000;
    default: return -1;
  }
}

constexpr double kNoHarmonicsRadius = 500000;

}  // namespace

extern "C" {

HX_HYDRO32_EXPORT int16_t SetHarmonicsFile(const char* path, const char* /*configuration*/) {
  if (!path) return 1;
  std::string error;
  auto db = TideDatabase::Open(path, &error);
  std::lock_guard<std::mutex> lock(g_lock);
  g_db = db;
  return db ? 0 : 1;
}

HX_HYDRO32_EXPORT int16_t GetHarmonicConstants(int32_t /*reserved*/, double* latitude, double* longitude, void*, void*,
                                               void*, void*) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_db) return 5;
  if (!latitude || !longitude) return 6;
  if (!(std::fabs(*longitude) <= 180)) return 3;
  if (!(std::fabs(*latitude) <= 90)) return 4;
  const auto hit = g_db->Nearest(*latitude, *longitude, ModeRadius(3), Kind::Height);
  return hit.station >= 0 ? 0 : 9;
}

HX_HYDRO32_EXPORT int16_t DoPrediction(int32_t mode, int32_t /*reserved*/, double* latitude, double* longitude,
                                       int32_t day, int32_t month, int32_t year, int32_t hour, int32_t minute,
                                       int32_t second, double /*reserved1*/, double /*reserved2*/, double* height,
                                       double* stream1, double* stream2, double* speed, double* direction) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!height || !stream1 || !stream2 || !speed || !direction || !latitude || !longitude) return 6;
  *height = *stream1 = *stream2 = *speed = *direction = 0;
  if (!g_db) return 5;
  const double radius = ModeRadius(mode);
  if (radius < 0) return 7;
  if (!(std::fabs(*longitude) <= 180)) return 3;
  if (!(std::fabs(*latitude) <= 90)) return 4;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59)
    return 13;
  const double t = hx::tide::UnixTime(year, month, day, hour, minute, second);
  const auto hit = g_db->Nearest(*latitude, *longitude, radius, Kind::Height);
  if (hit.station < 0) {
    // Stations farther out: try another compute mode; none at all: no coverage.
    const auto far = g_db->Nearest(*latitude, *longitude, kNoHarmonicsRadius, Kind::Height);
    return far.station >= 0 ? 9 : 8;
  }
  hx::tide::Predictor tide(*g_db, hit.station);
  const double h = tide.Value(t);
  if (!std::isfinite(h)) return 12;
  *height = h;
  const auto stream = g_db->Nearest(*latitude, *longitude, radius, Kind::Stream);
  if (stream.station >= 0) {
    hx::tide::Predictor current(*g_db, stream.station);
    const double v = current.Value(t);
    const double dir = current.StreamDirection(v);
    if (std::isfinite(v) && dir >= 0) {
      const double rad = dir * 3.14159265358979323846 / 180.0;
      *speed = std::fabs(v);
      *direction = dir;
      *stream1 = *speed * std::sin(rad);  // towards east
      *stream2 = *speed * std::cos(rad);  // towards north
    }
  }
  return 0;
}

}  // extern "C"
