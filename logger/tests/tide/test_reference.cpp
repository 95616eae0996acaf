// The core against an independent harmonic predictor on Debian's harmonics
// file: the reference table (reference/debian_reference.csv, made by hand with
// reference/make_reference.mjs) holds January 2026 at three reference
// stations, heights every 3 hours and every high and low water, and the high
// and low waters of a subordinate station with unequal offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "logger/tide/TideCore.h"

namespace hx::tide {
namespace {

struct Row {
  char kind = 'H';
  std::string station;
  double time = 0, metres = 0;
  bool high = false;
};

std::vector<Row> ReadTable() {
  std::vector<Row> rows;
  std::ifstream in(HX_TIDE_REFERENCE);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::string cur;
    bool quoted = false;
    for (char c : line) {
      if (c == '"') quoted = !quoted;
      else if (c == ',' && !quoted) f.push_back(cur), cur.clear();
      else cur += c;
    }
    f.push_back(cur);
    if (f.size() < 4) continue;
    Row r;
    r.kind = f[0][0];
    r.station = f[1];
    r.time = std::stod(f[2]);
    r.metres = std::stod(f[3]);
    r.high = f.size() > 4 && f[4] == "1";
    rows.push_back(r);
  }
  return rows;
}

TEST(ReferenceTable, HeightsAndTurnsAgreeWithAnIndependentPredictor) {
  auto db = TideDatabase::Open(HX_DEBIAN_HARMONICS);
  ASSERT_TRUE(db) << "xtide-data is not installed";
  const std::vector<Row> rows = ReadTable();
  ASSERT_GT(rows.size(), 1000u);
  std::map<std::string, std::unique_ptr<Predictor>> predictors;
  std::map<std::string, std::vector<Extreme>> extremes;
  const double from = UnixTime(2025, 12, 31), to = UnixTime(2026, 2, 2);
  double worstHeight = 0, worstTime = 0, worstLevel = 0;
  int heights = 0, turns = 0;
  for (const Row& r : rows) {
    auto& p = predictors[r.station];
    if (!p) {
      const int i = db->FindByName(r.station);
      ASSERT_GE(i, 0) << r.station;
      p = std::make_unique<Predictor>(*db, i);
      extremes[r.station] = p->Extremes(from, to);
    }
    if (r.kind == 'H') {
      const double d = std::fabs(p->Value(r.time) - r.metres);
      worstHeight = std::max(worstHeight, d);
      EXPECT_LT(d, 0.05) << r.station << " at " << r.time;
      ++heights;
      continue;
    }
    // The nearest turn of the same kind.
    const Extreme* best = nullptr;
    for (const Extreme& e : extremes[r.station])
      if (e.high == r.high && (!best || std::fabs(e.time - r.time) < std::fabs(best->time - r.time))) best = &e;
    ASSERT_NE(best, nullptr);
    worstTime = std::max(worstTime, std::fabs(best->time - r.time));
    worstLevel = std::max(worstLevel, std::fabs(best->value - r.metres));
    EXPECT_LE(std::fabs(best->time - r.time), 300) << r.station << " at " << r.time;
    EXPECT_LT(std::fabs(best->value - r.metres), 0.05) << r.station << " at " << r.time;
    ++turns;
  }
  RecordProperty("worst_height_m", std::to_string(worstHeight));
  RecordProperty("worst_turn_s", std::to_string(worstTime));
  std::printf("%d heights, worst %.3f m; %d turns, worst %.0f s and %.3f m\n", heights, worstHeight, turns, worstTime,
              worstLevel);
}

}  // namespace
}  // namespace hx::tide
