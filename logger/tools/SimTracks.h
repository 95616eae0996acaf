#pragma once
// The recordings the logger ships: three preset simulations and a survey in
// San Francisco Bay, each a track at 1 Hz over a seabed given by a smooth
// function of position, written as NMEA sentences with checksums. The
// generator makes them at build time; the same functions let a check
// compare what the database holds with the seabed sailed over.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace hx::simtracks {

// The survey's area: a box around this point, lines 250 m apart.
constexpr double kSurveyLat = 37.8150;
constexpr double kSurveyLon = -122.4425;

// Metres east and north of a reference point (a local flat approximation,
// good to a few centimetres over a kilometre).
inline void ToLocal(double lat, double lon, double lat0, double lon0, double& x, double& y) {
  constexpr double kPi = 3.14159265358979323846;
  x = (lon - lon0) * 111320.0 * std::cos(lat0 * kPi / 180.0);
  y = (lat - lat0) * 110540.0;
}
inline void FromLocal(double x, double y, double lat0, double lon0, double& lat, double& lon) {
  constexpr double kPi = 3.14159265358979323846;
  lat = lat0 + y / 110540.0;
  lon = lon0 + x / (111320.0 * std::cos(lat0 * kPi / 180.0));
}

// The survey's seabed in metres below the surface: a gentle slope deepening
// to the north, a channel running east-north-east, a shoal in the south-east
// and small sand waves.
inline double SurveyDepth(double lat, double lon) {
  double x = 0, y = 0;
  ToLocal(lat, lon, kSurveyLat, kSurveyLon, x, y);
  constexpr double s = 0.5, c = 0.8660254037844386;  // 30 degrees
  const double channel = std::fabs(-(x + 200.0) * s + y * c);
  double d = 11.0 + 0.004 * y;
  d += 22.0 * std::exp(-(channel / 220.0) * (channel / 220.0));
  d -= 7.0 * std::exp(-((x - 450.0) * (x - 450.0) + (y + 250.0) * (y + 250.0)) / (160.0 * 160.0));
  d += 0.5 * std::sin(x / 60.0) * std::cos(y / 85.0);
  return d < 2.5 ? 2.5 : d;
}

// The shallowest and deepest seabed of the survey's box.
inline void SurveyDepthRange(double& lo, double& hi) {
  lo = 1e9;
  hi = -1e9;
  for (int i = -60; i <= 60; ++i)
    for (int j = -45; j <= 45; ++j) {
      double lat = 0, lon = 0;
      FromLocal(i * 10.0, j * 10.0, kSurveyLat, kSurveyLon, lat, lon);
      const double d = SurveyDepth(lat, lon);
      lo = d < lo ? d : lo;
      hi = d > hi ? d : hi;
    }
}

// "$" + body + "*hh".
inline std::string Nmea(const std::string& body) {
  unsigned sum = 0;
  for (unsigned char ch : body) sum ^= ch;
  static const char* hex = "0123456789ABCDEF";
  return "$" + body + "*" + hex[(sum >> 4) & 15] + hex[sum & 15];
}

}  // namespace hx::simtracks
