// hxtidedump FILE NAME...: the constants of the named stations of a harmonics
// file as JSON (metres, Greenwich phases), for the hand-run script that makes
// the reference table of the tide tests with an independent predictor.
#include <cstdio>
#include <string>

#include "logger/tide/TideCore.h"

using namespace hx::tide;

namespace {
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: hxtidedump FILE NAME...\n");
    return 2;
  }
  std::string error;
  auto db = TideDatabase::Open(argv[1], &error);
  if (!db) {
    std::fprintf(stderr, "hxtidedump: %s\n", error.c_str());
    return 1;
  }
  const auto& cs = db->Base().constituents;
  std::printf("[\n");
  for (int a = 2; a < argc; ++a) {
    const int i = db->FindByName(argv[a]);
    if (i < 0) {
      std::fprintf(stderr, "hxtidedump: no station %s\n", argv[a]);
      return 1;
    }
    const Station& s = db->StationAt(i);
    std::printf("  {\"name\": %s, \"subordinate\": %s", Quoted(s.name).c_str(), s.subordinate ? "true" : "false");
    if (s.subordinate) {
      const Station& r = db->StationAt(s.reference);
      std::printf(", \"reference\": %s, \"timeHigh\": %g, \"timeLow\": %g, \"multiplyHigh\": %g, \"multiplyLow\": %g,"
                  " \"addHigh\": %.6f, \"addLow\": %.6f}",
                  Quoted(r.name).c_str(), s.maxTimeAdd, s.minTimeAdd, s.maxMultiply, s.minMultiply,
                  s.maxLevelAdd * s.unitToMetres, s.minLevelAdd * s.unitToMetres);
    } else {
      std::printf(", \"datum\": %.6f, \"constituents\": [", s.datum * s.unitToMetres);
      for (size_t k = 0; k < s.constituent.size(); ++k) {
        const Constituent& c = cs[static_cast<size_t>(s.constituent[k])];
        // Greenwich phase lag: the epoch less the zone's share.
        const double g = s.epoch[k] - c.speed * s.zoneHours;
        std::printf("%s{\"name\": %s, \"amplitude\": %.6f, \"phase\": %.4f, \"speed\": %.7f}", k ? ", " : "",
                    Quoted(c.name).c_str(), s.amplitude[k] * s.unitToMetres, g, c.speed);
      }
      std::printf("]}");
    }
    std::printf("%s\n", a + 1 < argc ? "," : "");
  }
  std::printf("]\n");
  return 0;
}
