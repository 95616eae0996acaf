// hxsimgen DIR: writes the preset recordings SIM1.txt (inshore), SIM2.txt
// (deep sea), SIM3.txt (lake) and the survey SFBaySurvey.txt into DIR. The
// output depends on nothing but this file: the noise comes from a generator
// with a fixed seed, so every build writes the same bytes.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "logger/tools/SimTracks.h"

namespace {

using namespace hx::simtracks;

constexpr double kPi = 3.14159265358979323846;

struct Fix {
  double lat, lon;  // degrees
  double sog;       // knots
  double cog;       // degrees true
  double depth;     // metres
};

std::string Coord(double value, bool latitude) {
  const double a = std::fabs(value);
  int deg = static_cast<int>(a);
  double min = (a - deg) * 60.0;
  if (min >= 59.99995) {
    ++deg;
    min = 0;
  }
  char buf[48];
  if (latitude) std::snprintf(buf, sizeof buf, "%02d%07.4f,%c", deg, min, value < 0 ? 'S' : 'N');
  else std::snprintf(buf, sizeof buf, "%03d%07.4f,%c", deg, min, value < 0 ? 'W' : 'E');
  return buf;
}

struct Clock {
  int year, month, day;
  int secondOfDay;
  std::string Hms() const {
    char b[16];
    std::snprintf(b, sizeof b, "%02d%02d%02d.00", secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
    return b;
  }
};

// One epoch: the sentences the factory settings decode (RMC position, ZDA
// date and time, SDDBT depth), with GGA for setups that take it.
void Epoch(std::ofstream& out, const Fix& f, const Clock& c, bool gga) {
  char b[200];
  const std::string lat = Coord(f.lat, true), lon = Coord(f.lon, false);
  if (gga) {
    std::snprintf(b, sizeof b, "GPGGA,%s,%s,%s,1,09,0.9,2.0,M,-32.0,M,,", c.Hms().c_str(), lat.c_str(), lon.c_str());
    out << Nmea(b) << "\r\n";
  }
  std::snprintf(b, sizeof b, "GPRMC,%s,A,%s,%s,%.1f,%.1f,%02d%02d%02d,13.5,E", c.Hms().c_str(), lat.c_str(),
                lon.c_str(), f.sog, f.cog, c.day, c.month, c.year % 100);
  out << Nmea(b) << "\r\n";
  std::snprintf(b, sizeof b, "GPZDA,%s,%02d,%02d,%04d,00,00", c.Hms().c_str(), c.day, c.month, c.year);
  out << Nmea(b) << "\r\n";
  const double m = f.depth;
  std::snprintf(b, sizeof b, "SDDBT,%.1f,f,%.1f,M,%.1f,F", m / 0.3048, m, m / 1.8288);
  out << Nmea(b) << "\r\n";
}

// A track through waypoints (local metres) at a speed, one fix a second.
std::vector<Fix> Sail(const std::vector<std::pair<double, double>>& waypoints, double speed, double lat0, double lon0,
                      const std::function<double(double, double)>& seabed, std::mt19937& noise, double noiseM) {
  std::vector<Fix> fixes;
  for (size_t i = 0; i + 1 < waypoints.size(); ++i) {
    const double x0 = waypoints[i].first, y0 = waypoints[i].second;
    const double dx = waypoints[i + 1].first - x0, dy = waypoints[i + 1].second - y0;
    const double len = std::hypot(dx, dy);
    const int steps = static_cast<int>(len / speed);
    double cog = std::atan2(dx, dy) * 180.0 / kPi;
    if (cog < 0) cog += 360;
    for (int k = 0; k < steps; ++k) {
      const double t = k * speed / len;
      Fix f{};
      FromLocal(x0 + dx * t, y0 + dy * t, lat0, lon0, f.lat, f.lon);
      f.sog = speed / 0.514444;
      f.cog = cog;
      // Uniform noise from the raw 32-bit outputs: the same on every platform.
      const double u = static_cast<double>(noise()) / 4294967295.0;
      f.depth = seabed(f.lat, f.lon) + (u - 0.5) * 2 * noiseM;
      fixes.push_back(f);
    }
  }
  return fixes;
}

bool Write(const std::string& path, const std::vector<Fix>& fixes, Clock c, bool gga) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const Fix& f : fixes) {
    Epoch(out, f, c, gga);
    c.secondOfDay = (c.secondOfDay + 1) % 86400;
  }
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hxsimgen DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::mt19937 noise(20240305u);
  bool ok = true;

  // 1 Inshore: up a narrow channel between hills, 10 to 45 m.
  {
    const double lat0 = -41.2080, lon0 = 174.3000;
    auto seabed = [=](double lat, double lon) {
      double x, y;
      ToLocal(lat, lon, lat0, lon0, x, y);
      const double across = y - 0.35 * x;  // the channel's axis runs west-north-west
      return 12.0 + 30.0 * std::exp(-(across / 180.0) * (across / 180.0)) + 0.002 * x + 1.5 * std::sin(x / 120.0);
    };
    const auto fixes = Sail({{1500, 525}, {600, 210}, {-300, -105}, {-1500, -525}}, 4.0, lat0, lon0, seabed, noise, 0.2);
    ok &= Write(dir + "/SIM1.txt", fixes, Clock{2024, 3, 5, 8 * 3600}, false);
  }
  // 2 Deep sea: across the strait over a canyon, 150 to 700 m.
  {
    const double lat0 = -41.5500, lon0 = 174.5500;
    auto seabed = [=](double lat, double lon) {
      double x, y;
      ToLocal(lat, lon, lat0, lon0, x, y);
      const double canyon = x + 0.5 * y;
      return 220.0 + 420.0 * std::exp(-(canyon / 900.0) * (canyon / 900.0)) + 0.01 * y + 8.0 * std::sin(y / 400.0);
    };
    const auto fixes = Sail({{-3000, -1500}, {0, 0}, {3000, 1500}}, 5.0, lat0, lon0, seabed, noise, 1.0);
    ok &= Write(dir + "/SIM2.txt", fixes, Clock{2024, 3, 5, 10 * 3600}, false);
  }
  // 3 Lake: a loop over a basin, 20 to 150 m.
  {
    const double lat0 = -38.8000, lon0 = 175.9000;
    auto seabed = [=](double lat, double lon) {
      double x, y;
      ToLocal(lat, lon, lat0, lon0, x, y);
      const double r = std::hypot(x, y * 1.3);
      return 20.0 + 130.0 * std::exp(-(r / 1400.0) * (r / 1400.0));
    };
    const auto fixes = Sail({{-1800, 0}, {0, 1200}, {1800, 0}, {0, -1200}, {-1800, 0}}, 3.5, lat0, lon0, seabed,
                            noise, 0.3);
    ok &= Write(dir + "/SIM3.txt", fixes, Clock{2024, 3, 5, 14 * 3600}, false);
  }
  // The survey: four lines east and west across the channel and the shoal.
  {
    std::vector<std::pair<double, double>> wp;
    const double ys[4] = {-375, -125, 125, 375};
    for (int i = 0; i < 4; ++i) {
      const double from = i % 2 ? 500 : -500;
      wp.push_back({from, ys[i]});
      wp.push_back({-from, ys[i]});
    }
    auto seabed = [](double lat, double lon) { return SurveyDepth(lat, lon); };
    const auto fixes = Sail(wp, 3.0, kSurveyLat, kSurveyLon, seabed, noise, 0.1);
    ok &= Write(dir + "/SFBaySurvey.txt", fixes, Clock{2024, 6, 12, 17 * 3600}, true);
  }
  if (!ok) {
    std::fprintf(stderr, "hxsimgen: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
