// The net matcher on synthetic seabeds in a real height source.
#include "scene/TerrainMatching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "foundation/DateTime.h"
#include "foundation/Records.h"
#include "platform/testsupport/TempPrefix.h"
#include "store/BitmapHDS.h"

namespace hx::scene {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A raster whose origin lies away from 0 so that positions are absolute.
struct Seabed {
  Seabed(int n, int cell, int factor) : hds(n), factor(factor) {
    hds.CellSize = cell;
    hds.OriginX = 100000;
    hds.OriginY = 200000;
    hds.Lon0To360 = false;
  }
  double OriginX() const { return double(hds.OriginX) * hds.CellSize; }
  double OriginY() const { return double(hds.OriginY) * hds.CellSize; }
  // Fills every cell from a function of the cell's position in metres
  // relative to the origin; heights in metres (negative below the water).
  template <typename F>
  void Fill(F f) {
    const int n = hds.GridSize();
    for (int x = 0; x < n; ++x)
      for (int y = 0; y < n; ++y)
        hds.Heights(x, y) = int16_t(std::lround(f(double(x) * hds.CellSize, double(y) * hds.CellSize) * factor));
  }
  TKVTBitmapHDS hds;
  int factor;
};

TEST(CandidateList, OrderTiesAndOverflow) {
  TCandidateList l;
  EXPECT_EQ(l.WorstScore(), 10000.0f);
  EXPECT_EQ(l.BestScore(), 10000.0f);
  l.Insert(1, 1, 5, 10);
  l.Insert(2, 2, 3, 10);
  l.Insert(3, 3, 5, 10);  // equal to the first: stays behind it
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l[0].X, 2);
  EXPECT_EQ(l[1].X, 1);
  EXPECT_EQ(l[2].X, 3);
  // A full list drops its worst for a better newcomer.
  TCandidateList full;
  for (int i = 0; i < TCandidateList::kMax; ++i) full.Insert(i, 0, 10.0f + i, 0);
  EXPECT_EQ(full.WorstScore(), 34.0f);
  full.Insert(99, 0, 12.5f, 0);
  EXPECT_EQ(full.Count(), TCandidateList::kMax);
  EXPECT_EQ(full.WorstScore(), 33.0f);
  EXPECT_EQ(full[3].X, 99);
}

TEST(CandidateList, ChooseResultWeighsCloseNeighbours) {
  TCandidateList l;
  l.Insert(10, 20, 1, 300);
  l.Insert(11, 20, 1, 300);   // close in score and place: joins the mean
  l.Insert(40, 40, 1.5f, 300);  // close in score, far in place: left out
  l.Insert(10, 21, 50, 300);  // beyond 4x and +5: ends the walk
  double x, y;
  float best;
  l.ChooseResult(x, y, 300, best);
  EXPECT_DOUBLE_EQ(x, 10.5);
  EXPECT_DOUBLE_EQ(y, 20);
  EXPECT_EQ(best, 1);
  // A candidate much nearer the target distance is chosen instead; a
  // perfect fit (score 0) weighs heavily but finitely.
  TCandidateList m;
  m.Insert(5, 5, 0, 100);
  m.Insert(30, 30, 2, 290);
  m.ChooseResult(x, y, 300, best);
  EXPECT_TRUE(std::isfinite(x));
  EXPECT_NEAR(x, 30, 0.01);
  EXPECT_EQ(best, 0);
}

TEST(NetMatcher, DistanceWindow) {
  struct Case {
    float D, H;
    int W, K;
    float t;
    float inner, outer;
  } cases[] = {
      // Wire shorter than the depth: taken as the depth, r_wire = K / t.
      {100, 5, 50, 20, 1, 20, 1.2f * (20 + 0.98f * std::sqrt(2.0625f) * 100)},
      // A long wire: the window around r_wire; beyond 4 D the outer edge is r_min + e.
      {100, 5, 250, 20, 1, 0.8f * (20 + 0.98f * std::sqrt(250.f * 250 - 10000)),
       (20 + 0.98f * std::sqrt(250.f * 250 - 10000)) * 1.2f},
      // ... which here falls inside the inner edge: the window is then two cells deep.
      {100, 5, 500, 20, 0.5f, 0.8f * (20 + 0.98f * std::sqrt(500.f * 500 - 10000)) / 0.5f,
       0.8f * (20 + 0.98f * std::sqrt(500.f * 500 - 10000)) / 0.5f + 20},
  };
  for (const Case& c : cases) {
    Seabed s(64, 10, 1);
    s.Fill([](double, double) { return -50.0; });
    TNetMatcher m;
    double nx = 0, ny = 0;
    float hit = 0, score = 0;
    int32_t state = 0;
    m.MatchNetPosition({c.D, c.H}, c.W, c.K, 0, s.OriginX() + 320, s.OriginY() + 320, c.t, s.hds, nx, ny, hit,
                       score, state);
    float inner, outer;
    int turning;
    m.GetMatchedNetPosition(inner, outer, turning);
    EXPECT_NEAR(inner, c.inner, 0.01f * c.inner) << c.W;
    EXPECT_NEAR(outer, c.outer, 0.01f * c.outer) << c.W;
  }
}

TEST(NetMatcher, HeadingHistoryAcrossNorth) {
  struct Case {
    int old, now, indicator;
  } cases[] = {{100, 80, 1}, {100, 120, 2}, {100, 95, 0}, {350, 10, 2}, {10, 350, 1}, {355, 5, 0}, {0, 180, 2}};
  for (const Case& c : cases) {
    TNetMatcher m;
    for (int i = 0; i < 59; ++i) {
      m.UpdateHeadingHistory(c.old);
      EXPECT_EQ(m.TurningIndicator(), 0) << "until the ring is full";
    }
    m.UpdateHeadingHistory(c.old);
    m.UpdateHeadingHistory(c.now);
    EXPECT_EQ(m.TurningIndicator(), c.indicator) << c.old << " -> " << c.now;
  }
}

// The raster window of a chart lies around the frame's origin, not at it.
TEST(NetMatcher, ARasterWindowAroundTheOrigin) {
  Seabed s(64, 10, 1);
  s.Fill([](double, double) { return -50.0; });
  s.hds.WindowLeft = -32;
  s.hds.WindowBottom = -32;
  TNetMatcher m;
  double nx = 0, ny = 0;
  float hit = 0, score = 0;
  int32_t state = 0;
  // The boat 18 cells north of the origin, heading north.
  const double bx = s.OriginX(), by = s.OriginY() + 180;
  ASSERT_TRUE(m.MatchNetPosition({40, 10}, 100, 20, 0, bx, by, 1, s.hds, nx, ny, hit, score, state));
  EXPECT_EQ(state, 3);
  EXPECT_LT(ny, by);                    // astern
  EXPECT_GT(ny, s.OriginY() - 320);     // inside the raster
  EXPECT_NEAR(nx, bx, 40);
  TMatchVector v[8];
  m.GetMatchVectors(v);
  EXPECT_LT(v[0].Z, by);                // the search box lies astern too
}

TEST(NetMatcher, NotReadyForgetsTheNet) {
  hx::testing::TempPrefix prefix;
  Seabed s(64, 10, 1);
  s.Fill([](double, double) { return -50.0; });
  TNetMatcher m;
  m.LogPath = prefix.path() + "/TF_log.txt";
  m.SetNetMatchInput(true, EncodeDate(2026, 3, 4));
  double nx = 1, ny = 2;
  float hit = 7, score = 8;
  int32_t state = 0;
  // A flat seabed exactly where the sensors put it: a perfect fit is a hit.
  ASSERT_TRUE(m.MatchNetPosition({40, 10}, 100, 20, 0, s.OriginX() + 320, s.OriginY() + 500, 1, s.hds, nx, ny, hit,
                                 score, state));
  EXPECT_EQ(state, 3);
  EXPECT_TRUE(m.HasLastPosition());
  EXPECT_GT(hit, 0);
  EXPECT_EQ(score, 0);
  s.hds.LoaderState = 0;
  nx = 1, ny = 2;
  EXPECT_FALSE(m.MatchNetPosition({40, 10}, 100, 20, 0, s.OriginX() + 320, s.OriginY() + 500, 1, s.hds, nx, ny, hit,
                                  score, state));
  EXPECT_EQ(state, 2);
  EXPECT_FALSE(m.HasLastPosition());
  EXPECT_EQ(nx, 1);
  EXPECT_EQ(ny, 2);
  // One log line, for the step that ran.
  std::ifstream f(m.LogPath);
  std::string header, line, more;
  std::getline(f, header);
  std::getline(f, line);
  EXPECT_EQ(header, std::string(TNetMatcher::LogHeader()) + "\r");
  EXPECT_EQ(line.rfind("04/03/2026 00:00:00 ", 0), 0u) << line;
  EXPECT_FALSE(std::getline(f, more));
}

TEST(NetMatcher, GoldenLogLine) {
  TNetMatcher m;
  m.SetNetMatchInput(true, EncodeDate(2026, 12, 17) + EncodeTime(8, 5, 9, 0));
  // Mercator metres of about 41.2 S 174.3 E and a net 300 m astern.
  const double bx = 19401234.5, by = -5012345.25;
  EXPECT_EQ(m.LogLine(bx, by, bx, by - 300, 12.34567, 0, 3, 95.5f, 4.25f),
            "17/12/2026 08:05:09 -41.0637 174.6111 -41.0658 174.6111 12.3457 0 3 0 95.5 4.25 99.75 "
            "19401234.50 -5012345.25 19401234.50 -5012645.25");
}

// A trench running north along x0 whose floor rises and falls along its
// length, so that only the net's own track fits the depths it recorded.
struct Trench {
  double x0, c;
  double operator()(double x, double y) const {
    const double dx = (x - x0) / (20 * c);
    return -100 - 8 * std::sin(2 * kPi * y / (75 * c)) - 0.02 * y / c - 20 * std::exp(-dx * dx);
  }
};

class TrenchTow : public ::testing::TestWithParam<bool> {};

TEST_P(TrenchTow, NetFoundWithinTwoCells) {
  const bool inshore = GetParam();
  const int c = inshore ? 2 : 20;
  Seabed s(512, c, inshore ? 10 : 1);
  const Trench trench{256.0 * c, double(c)};
  s.Fill(trench);
  TNetMatcher m;
  m.DepthFactor = s.factor;
  // The net astern, metres; the wire stays shorter than four depths (beyond
  // that the window closes in on the boat).
  const double L = inshore ? 240.0 : 400.0;
  const float t = 1;
  const int K = 20;
  const float H = 5;
  double nx = 0, ny = 0;
  float hit = 0, score = 0;
  int32_t state = 0;
  int close = 0, steps = 0;
  for (int i = 0; i < 70; ++i) {
    const double by = 200.0 * c + i * 1.5 * c;  // north, 1.5 cells a step
    const double bx = 256.0 * c;
    const double netY = by - L;
    const float D = float(-trench(bx, netY) - H);
    const int W = int(std::lround(std::sqrt(std::pow((L * t - K) / 0.98, 2) + double(D) * D)));
    ASSERT_TRUE(m.MatchNetPosition({D, H}, W, K, 0, s.OriginX() + bx, s.OriginY() + by, t, s.hds, nx, ny, hit,
                                   score, state))
        << i;
    if (i < 30) continue;
    ++steps;
    const double err = std::hypot(nx - (s.OriginX() + bx), ny - (s.OriginY() + netY));
    if (err <= 2.0 * c) ++close;
    EXPECT_TRUE(state == 3 || state == 4) << state << " step " << i << " err " << err;
  }
  EXPECT_EQ(close, steps) << "steps within two cells";
}

INSTANTIATE_TEST_SUITE_P(RunModes, TrenchTow, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Inshore" : "Deepsea"; });

TEST(NetMatcher, CarriedAlongWithoutHeight) {
  Seabed s(128, 10, 1);
  s.Fill([](double, double) { return -60.0; });
  TNetMatcher m;
  m.DepthFactor = 1;
  double nx = 0, ny = 0;
  float hit = 0, score = 0;
  int32_t state = 0;
  const double bx = s.OriginX() + 640, by = s.OriginY() + 900;
  ASSERT_TRUE(m.MatchNetPosition({50, 10}, 200, 20, 0, bx, by, 1, s.hds, nx, ny, hit, score, state));
  ASSERT_TRUE(m.HasLastPosition());
  const double lastY = ny;
  // No height sensor: the last position moves with the boat.
  ASSERT_TRUE(m.MatchNetPosition({50, 0}, 200, 20, 0, bx, by + 15, 1, s.hds, nx, ny, hit, score, state));
  EXPECT_EQ(state, 2);
  EXPECT_NEAR(ny, lastY + 15, 1e-6);
}

}  // namespace
}  // namespace hx::scene
