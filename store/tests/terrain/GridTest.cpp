#include "store/Grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace hx {
namespace {

const TGridBounds kBox{0, 100, 0, 100};  // 5 nodes: 0, 25, 50, 75, 100

// Cells (1-based) that are not zero, as "i,j=value" for a readable failure.
std::string NonZero(const TGrid& g) {
  std::string s;
  for (int i = 1; i <= g.Cols(); ++i)
    for (int j = 1; j <= g.Rows(); ++j)
      if (g.Cell(i, j) != 0.0) s += std::to_string(i) + "," + std::to_string(j) + "=" + std::to_string(g.Cell(i, j)) + " ";
  return s;
}

std::unique_ptr<TGrid> Depth(TDepthPoints pts, int fixed, int nx = 5, const TGrid* coarse = nullptr, int window = 0) {
  int total = 0, second = 0;
  return RefineDepthGrid(coarse, nx, nx, kBox, pts, fixed, 2000.0, 1.0, 0, window, total, second);
}

TEST(Grid, SinglePointFillsItsFourCellsOnly) {
  auto g = Depth({{30, 60, -7}}, 1);
  // col = trunc(30 * 4 / 100) + 1 = 2, row = trunc(60 * 4 / 100) + 1 = 3
  EXPECT_EQ(NonZero(*g), "2,3=-7.000000 2,4=-7.000000 3,3=-7.000000 3,4=-7.000000 ");
  // Row and column 0 exist and stay 0.
  EXPECT_EQ(g->Cell(0, 0), 0.0);
}

TEST(Grid, PointsOnAndBeyondTheEdges) {
  struct Case {
    float x;
    std::string cells;
  } cases[] = {
      {100, "5,1=1.000000 5,2=1.000000 "},                                        // on xmax: column 5 only
      {-10, "1,1=1.000000 1,2=1.000000 2,1=1.000000 2,2=1.000000 "},              // trunc(-0.4) = 0: columns 1, 2
      {-30, "1,1=1.000000 1,2=1.000000 "},                                        // trunc(-1.2) = -1: column 1
      {-60, ""},                                                                  // further left: nothing
      {130, ""},                                                                  // beyond xmax: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(NonZero(*Depth({{c.x, 0, 1}}, 1)), c.cells);
  }
  // A non-finite position touches nothing.
  EXPECT_EQ(NonZero(*Depth({{NAN, 0, 1}}, 1)), "");
}

TEST(Grid, AnchorsShutOutOtherPointsAndOthersWeighWithFortyTimesC) {
  // Anchor at base cell (1,1); non-anchors at (30,30) -> cells 2..3 and
  // (60,60) -> cells 3..4.
  auto g = Depth({{10, 10, -5}, {30, 30, -100}, {60, 60, -40}}, 1);
  EXPECT_DOUBLE_EQ(g->Cell(1, 1), -5);
  EXPECT_DOUBLE_EQ(g->Cell(2, 2), -5);     // touched by the anchor: the others are ignored
  EXPECT_DOUBLE_EQ(g->Cell(3, 2), -100);   // only the first non-anchor
  EXPECT_DOUBLE_EQ(g->Cell(4, 4), -40);
  // Node (50,50): 1/(20^2 + 40 * 2000 + 20^2) and 1/(10^2 + 80000 + 10^2).
  EXPECT_NEAR(g->Cell(3, 3), -69.88819875776397, 1e-9);
  // With both as anchors the constant is c itself.
  auto a = Depth({{30, 30, -100}, {60, 60, -40}}, 2);
  const double w1 = 1 / (800.0 + 2000), w2 = 1 / (200.0 + 2000);
  EXPECT_NEAR(a->Cell(3, 3), (-100 * w1 - 40 * w2) / (w1 + w2), 1e-9);
}

TEST(Grid, SeedingFromACoarseGrid) {
  TGrid coarse(2, 2);
  coarse.Cell(1, 1) = 10;  // node (0, 0)
  coarse.Cell(2, 1) = 20;  // node (100, 0)
  coarse.Cell(1, 2) = 30;  // node (0, 100)
  coarse.Cell(2, 2) = 40;
  // 3 x 3 over the box: coarse node (a, b) centres on cell (2a+1, 2b+1).
  auto g = Depth({}, 0, 3, &coarse, 1);
  EXPECT_DOUBLE_EQ(g->Cell(1, 1), 10);
  EXPECT_DOUBLE_EQ(g->Cell(3, 3), 40);
  EXPECT_DOUBLE_EQ(g->Cell(2, 1), 15);  // two nodes at equal distance
  EXPECT_DOUBLE_EQ(g->Cell(1, 2), 20);
  EXPECT_DOUBLE_EQ(g->Cell(2, 2), 25);
  // With window 0 only the centre cells are seeded.
  auto z = Depth({}, 0, 3, &coarse, 0);
  EXPECT_EQ(NonZero(*z), "1,1=10.000000 1,3=30.000000 3,1=20.000000 3,3=40.000000 ");
  // Seeds and points mix by weight: node (0,0) of value 10 at distance 0
  // (weight 1/2000) and a point of 0 ... value -60 at (0,0) too.
  auto m = Depth({{0, 0, -60}}, 1, 3, &coarse, 0);
  EXPECT_DOUBLE_EQ(m->Cell(1, 1), -25);
}

TEST(Grid, ThinningDeletesSecondaryPointsNearAnchorsAndFileSamples) {
  // thinSize 6 over 0..90: cell = trunc(x / 18) + 1.
  TDepthPoints pts = {
      {5, 5, -1},    // anchor, thin cell (1,1)
      {20, 20, -2},  // file sample (2,2): next to the anchor -> deleted
      {60, 60, -3},  // file sample (4,4): kept, marks its nine cells 2
      {90, 5, -4},   // file sample on column 6 (= thinSize): outside -> deleted
      {5, 80, -5},   // tile sample (1,5): kept
      {80, 80, -6},  // tile sample (5,5): next to the file sample -> deleted
      {90, 40, -7},  // tile sample on column 6: deleted
  };
  int total = 6, second = 3;
  const TGridBounds box{0, 90, 0, 90};
  RefineDepthGrid(nullptr, 2, 2, box, pts, 1, 2000, 1, 6, 0, total, second);
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_EQ(pts[0].value, -1);
  EXPECT_EQ(pts[1].value, -3);
  EXPECT_EQ(pts[2].value, -5);
  EXPECT_EQ(total, 2);
  EXPECT_EQ(second, 1);

  // No thinning with thinSize 0 or with only anchors.
  TDepthPoints again = {{5, 5, -1}, {20, 20, -2}};
  RefineDepthGrid(nullptr, 2, 2, box, again, 1, 2000, 1, 0, 0, total, second);
  RefineDepthGrid(nullptr, 2, 2, box, again, 2, 2000, 1, 6, 0, total, second);
  EXPECT_EQ(again.size(), 2u);
}

TEST(Grid, ClassPassTakesTheSelectedValueAndLimitsLatePoints) {
  TRHPoints pts = {
      {30, 30, 5, 0},    // roughness 5, no hardness
      {60, 60, 0, 8},    // hardness 8
      {40, 40, 9, 9},    // beyond the limit: only cells nothing reached
  };
  auto hard = RefineClassGrid(1, nullptr, 5, 5, kBox, pts, 2, 2000, 1);
  // The first point has hardness 0 and changes nothing; the late point only
  // fills (2,2) and (2,3), (3,2) of its four ((3,3) has the hardness 8).
  EXPECT_EQ(NonZero(*hard), "2,2=9.000000 2,3=9.000000 3,2=9.000000 3,3=8.000000 3,4=8.000000 4,3=8.000000 4,4=8.000000 ");
  auto rough = RefineClassGrid(2, nullptr, 5, 5, kBox, pts, 3, 2000, 1);
  const double w1 = 1 / (400.0 + 2000 + 400), w3 = 1 / (100.0 + 2000 + 100);
  EXPECT_NEAR(rough->Cell(3, 3), (5 * w1 + 9 * w3) / (w1 + w3), 1e-9);
}

TEST(Grid, LandPassForcesSeaCells) {
  TDepthPoints pts = {{30, 30, 0.0f}, {90, 90, 50}, {55, 55, 20}};
  auto g = RefineLandGrid(nullptr, 5, 5, kBox, pts, 2000, 1);
  EXPECT_EQ(pts[0].value, -1.0f);  // changed in the caller's list
  EXPECT_DOUBLE_EQ(g->Cell(2, 2), -1);
  EXPECT_DOUBLE_EQ(g->Cell(2, 3), -1);
  // (3,3) was forced to -1 and then the later point at (55,55) weighs in:
  // V = -1 + w * 20, W = 1 + w.
  const double w = 1 / (25.0 + 2000 + 25);
  EXPECT_NEAR(g->Cell(3, 3), (-1 + w * 20) / (1 + w), 1e-12);
  EXPECT_DOUBLE_EQ(g->Cell(5, 5), 50);

  // Seeding skips the forced cells.
  TGrid coarse(2, 2);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) coarse.Cell(i, j) = 100;
  TDepthPoints sea = {{0, 0, -3}};
  auto s = RefineLandGrid(&coarse, 3, 3, kBox, sea, 2000, 1);
  EXPECT_DOUBLE_EQ(s->Cell(1, 1), -1);
  EXPECT_DOUBLE_EQ(s->Cell(3, 3), 100);
}

TEST(Grid, DepthDriverLevelsProgressAndFallback) {
  // One anchor and a constant value: the coarse first level has empty cells,
  // so thinning goes off and the build restarts at 2 x 2; every node ends
  // at the value.
  TDepthPoints pts = {{10, 10, -12}, {90, 90, -12}, {50, 20, -12}};
  int thin = 99, total = 0, second = 0;
  std::vector<std::pair<int, int>> progress;
  TGridContext ctx;
  ctx.cellSize = 40;
  ctx.databaseCells = 3;
  ctx.smoothLevel = 2;
  ctx.thinSize = &thin;
  ctx.totalCount = &total;
  ctx.secondCount = &second;
  ctx.progress = [&](int w, int l) { progress.push_back({w, l}); };
  auto g = GridDepth(pts, 3, 8, TCellRect{0, 0, 7, 7}, 2000, kBox, ctx);
  ASSERT_EQ(g->Cols(), 9);  // 2, then 4, then 5 and 9
  EXPECT_EQ(thin, 30);      // 2 x 2 took all three points in its corners
  for (int i = 1; i <= 9; ++i)
    for (int j = 1; j <= 9; ++j) ASSERT_NEAR(g->Cell(i, j), -12, 1e-9) << i << "," << j;
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 8}, {1, 4}, {1, 8}}));

  // Many file samples start at 128 for 40 m cells: its first level has holes.
  ctx.manyFileSamples = true;
  progress.clear();
  TDepthPoints one = {{10, 10, -3}};
  g = GridDepth(one, 1, 2, TCellRect{0, 0, 15, 15}, 2000, kBox, ctx);
  EXPECT_EQ(thin, 0);
  EXPECT_EQ(g->Cols(), 17);
  EXPECT_NEAR(g->Cell(17, 17), -3, 1e-9);
}

TEST(Grid, WindowDriversRefineByOddSizes) {
  TDepthPoints pts = {{0, 0, -4}, {100, 100, -4}, {0, 100, -4}, {100, 0, -4}};
  TGridContext ctx;
  auto g = RegridDepthWindow(pts, 4, TCellRect{0, 0, 7, 7}, 2000, kBox, ctx);
  EXPECT_EQ(g->Cols(), 9);  // 2, 3, 5, 9
  EXPECT_NEAR(g->Cell(5, 5), -4, 1e-9);
  TRHPoints rh = {{0, 0, 3, 0}, {100, 100, 3, 0}};
  auto r = RegridRHWindow(2, rh, 2, TCellRect{0, 0, 4, 4}, 2000, kBox, ctx);
  EXPECT_EQ(r->Cols(), 5);
  EXPECT_NEAR(r->Cell(1, 1), 3, 1e-9);
}

TEST(Grid, PointListInsertsAtTheHeadAndCountsChanges) {
  TPointList<TDepthPoint> list;
  list.Append({1, 1, -1});
  list.InsertHead({2, 2, -2});
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Changes(), 2u);
  {
    auto l = list.Lock();
    EXPECT_EQ(l->front().value, -2);
    l->pop_back();
    l.Changed();
  }
  EXPECT_EQ(list.Changes(), 3u);
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
}  // namespace hx

namespace hx {
namespace {

// What the buckets must give: the points inside the limits, in list order.
std::vector<TDepthPoint> Inside(const TDepthPoints& pts, float xlo, float xhi, float ylo, float yhi) {
  std::vector<TDepthPoint> out;
  for (const TDepthPoint& p : pts)
    if (p.x > xlo && p.x < xhi && p.y > ylo && p.y < yhi) out.push_back(p);
  return out;
}

std::string Differs(const std::vector<TDepthPoint>& want, TPointBuckets& buckets, float xlo, float xhi, float ylo,
                    float yhi, size_t room) {
  std::vector<TDepthPoint> got(room + 1);
  got.resize(buckets.Gather(xlo, xhi, ylo, yhi, got.data()));
  if (got.size() != want.size())
    return "count " + std::to_string(got.size()) + " instead of " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (std::memcmp(&got[i], &want[i], sizeof(TDepthPoint)) != 0) return "point " + std::to_string(i) + " differs";
  return "";
}

TEST(PointBuckets, FollowTheListThroughHeadInsertsAndOtherChanges) {
  TPointList<TDepthPoint> list;
  TPointBuckets buckets;
  uint32_t seed = 99;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24);
  };
  // Around a window at (5000, 7000) of 640 m, with points 128 squares of
  // 160 m away (the same bucket), on square edges, and positions no square
  // holds.
  auto point = [&] {
    float x = 4000 + 3000 * next(), y = 6000 + 3000 * next();
    if (next() < 0.1f) x += 128 * 160.0f;
    if (next() < 0.05f) x = std::floor(x / 160) * 160;
    return TDepthPoint{x, y, -100 * next()};
  };
  {
    auto l = list.Lock();
    for (int i = 0; i < 5000; ++i) l->push_back(point());
    l->push_back({NAN, 7000, -1});
    l->push_back({INFINITY, 7000, -1});
    l->push_back({3e30f, 7000, -1});
    l.Changed();
  }
  struct Limits {
    float xlo, xhi, ylo, yhi;
  } limits[] = {{4800, 5900, 6800, 7900},   // a few squares
                {5000, 5001, 7000, 7001},   // inside one square
                {-1e30f, 1e30f, 6000, 9000},  // every column
                {5900, 4800, 6800, 7900},   // empty
                {-INFINITY, INFINITY, -INFINITY, INFINITY}};
  struct Step {
    const char* name;
    std::function<void(TPointList<TDepthPoint>::Access&)> change;
    double metres;
  } steps[] = {
      {"first sync", [](auto&) {}, 160},
      {"soundings at the head", [&](auto& l) { for (int i = 0; i < 300; ++i) l.PushHead(point()); }, 160},
      {"no change", [](auto&) {}, 200},
      {"a point deleted", [](auto& l) { l->erase(l->begin() + 17); l.Changed(); }, 160},
      {"a value edited", [](auto& l) { (*l)[40].value = -4; l.Changed(); }, 160},
      {"more at the head", [&](auto& l) { for (int i = 0; i < 7; ++i) l.PushHead(point()); }, 160},
      {"a point appended unannounced", [&](auto& l) { l->push_back(point()); }, 160},
      {"larger squares", [](auto&) {}, 1000},
      {"smaller squares", [](auto&) {}, 20},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    auto l = list.Lock();
    step.change(l);
    buckets.Sync(*l, l.OtherChanges(), l.HeadInserts(), step.metres);
    ASSERT_EQ(buckets.Size(), l->size());
    for (const Limits& m : limits)
      EXPECT_EQ(Differs(Inside(*l, m.xlo, m.xhi, m.ylo, m.yhi), buckets, m.xlo, m.xhi, m.ylo, m.yhi, l->size()), "")
          << m.xlo << " " << m.xhi;
  }
  // A cleared list leaves nothing to gather.
  list.Clear();
  auto l = list.Lock();
  buckets.Sync(*l, l.OtherChanges(), l.HeadInserts(), 160);
  EXPECT_EQ(buckets.Size(), 0u);
  TDepthPoint none;
  EXPECT_EQ(buckets.Gather(-1e30f, 1e30f, -1e30f, 1e30f, &none), 0u);
}

}  // namespace
}  // namespace hx
