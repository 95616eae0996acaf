// Re-grids of new soundings into the rasters (windows at the raster's edges,
// the point lists kept in order) and the cell edits of the point editor on a
// real embedded database.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "cellkey/Tessdex.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "foundation/UserMessage.h"
#include "store/BitmapHDS.h"
#include "store/DatabaseTemplate.h"
#include "store/PeanoDataBase.h"
#include "store/Q7TDataModule.h"
#include "store/tests/DbTestSupport.h"

namespace hx::testing {
namespace {

constexpr int N = 64;

class RegridTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    ResetRecords();
    HalvorixRecord.HeightScale = 1;
    HalvorixRecord.SmoothLevel = 1;
    PeanoDataBase = std::make_unique<TPeanoDataBase>(9);
    SetSuiteCellRange();
    hds = std::make_unique<TKVTBitmapHDS>(N);
    hds->DataFolder = prefix.path() + "/data";
    hds->CellSize = 20;
    hds->ReloadPauseMs = 0;
    hds->SetRasterOrigin(63.0, 8.0);
    ASSERT_TRUE(hds->LoadRasterAt(0, 0));  // nothing to read: a flat raster
    // The raster window runs from cell -32 (west) and -31 (south).
    ASSERT_EQ(hds->WindowLeft, -32);
    ASSERT_EQ(hds->WindowBottom, -31);
    hds->Heights.Fill(-1000);
    hds->Roughness.Fill(0);
    hds->Hardness.Fill(0);
    old = messages;
    oldHandler = SetUserMessageHandler([this](const std::string& t) { messages.push_back(t); });
  }
  void TearDown() override {
    SetUserMessageHandler(oldHandler);
    hds.reset();
  }

  // The box (degrees) of raster cells (rx1, ry1) .. (rx2, ry2).
  struct Box {
    double west, east, south, north;
  };
  Box BoxOf(int rx1, int ry1, int rx2, int ry2) {
    Box b;
    hds->CellIndexToLatLong(rx1 + hds->WindowLeft, ry1 + hds->WindowBottom, b.south, b.west);
    hds->CellIndexToLatLong(rx2 + hds->WindowLeft, ry2 + hds->WindowBottom, b.north, b.east);
    return b;
  }
  TDepthPoint PointAt(int rx, int ry, float value) {
    double mx, my;
    hds->CellIndexToMerc(rx + hds->WindowLeft, ry + hds->WindowBottom, mx, my);
    return {float(mx), float(my), value};
  }
  std::vector<TDepthPoint> DepthList() {
    auto l = hds->DepthPoints.Lock();
    return {l->begin(), l->end()};
  }

  std::unique_ptr<TKVTBitmapHDS> hds;
  std::vector<std::string> messages, old;
  UserMessageHandler oldHandler;
};

bool Same(const std::vector<TDepthPoint>& a, const std::vector<TDepthPoint>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].value != b[i].value) return false;
  return true;
}

TEST_F(RegridTest, TheWindowFollowsTheBoxAndStaysInsideTheRaster) {
  struct Case {
    const char* name;
    int rx1, ry1, rx2, ry2;  // the box in raster cells
    bool done;               // false: refused, nothing changes
    int px, py, size;        // the window's first raster cell and size
    int w, h;                // the cut window's last cell offsets
  };
  const Case cases[] = {
      {"middle", 24, 24, 40, 40, true, 28, 28, 8, 7, 7},
      {"3 x 100 cells", 30, 0, 33, 100, true, 31, 49, 2, 1, 1},
      {"at the east edge", 56, 24, 72, 40, true, 60, 28, 8, 3, 7},
      {"at the north edge", 24, 56, 40, 72, true, 28, 60, 8, 7, 3},
      {"north-east corner", 60, 60, 68, 68, true, 62, 62, 4, 1, 1},
      {"last cell only", 62, 62, 66, 66, true, 63, 63, 2, 0, 0},
      {"at the west edge", -8, 24, 8, 40, false, 0, 0, 0, 0, 0},
      {"at the south edge", 24, -8, 40, 8, false, 0, 0, 0, 0, 0},
      {"beyond the east edge", 70, 24, 86, 40, false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hds->Heights.Fill(-1000);
    hds->ClearDepthPoints();
    const Box box = BoxOf(c.rx1, c.ry1, c.rx2, c.ry2);
    const auto win = hds->RegridWindowFor(box.west, box.east, box.south, box.north);
    if (c.done) {
      EXPECT_EQ(win.Size, c.size);
      EXPECT_EQ(win.FirstX - hds->WindowLeft, c.px);
      EXPECT_EQ(win.FirstY - hds->WindowBottom, c.py);
    }
    // A deeper sounding at the window's centre cell (or its last cell).
    const int K = std::max(1, c.size / 2);
    const int sx = c.px + std::min(K - 1, c.w), sy = c.py + std::min(K - 1, c.h);
    if (c.done) hds->InsertDepthPoint(PointAt(sx, sy, -2000));
    const auto before = DepthList();
    const TOpenIntArray raster = hds->Heights;

    hds->ReGridRaster(box.west, box.east, box.south, box.north);
    EXPECT_EQ(hds->LoaderState, 2);
    EXPECT_TRUE(Same(DepthList(), before)) << "the corner points are gone, the soundings kept";

    int changed = 0;
    for (int x = 0; x < N; ++x)
      for (int y = 0; y < N; ++y) {
        const bool inside = c.done && x >= c.px && x <= c.px + c.w && y >= c.py && y <= c.py + c.h;
        if (!inside) {
          ASSERT_EQ(hds->Heights(x, y), raster(x, y)) << "cell " << x << ", " << y << " lies outside the window";
        } else if (hds->Heights(x, y) != raster(x, y)) {
          ++changed;
        }
      }
    if (c.done) {
      EXPECT_GT(changed, 0);
      EXPECT_LT(hds->Heights(sx, sy), -1000) << "the sounding pulls its cell down";
      EXPECT_GE(hds->Heights(sx, sy), -2000);
    }
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(RegridTest, ANewLineLeavesNoWallAtTheWindowsEdge) {
  // The boat sails east along row 32 over a raster 100 m shallower than its
  // soundings; the window runs over cells 24..39 both ways.
  for (int x = 18; x <= 46; ++x) hds->InsertDepthPoint(PointAt(x, 32, -2000));
  const Box box = BoxOf(16, 16, 48, 48);
  ASSERT_EQ(hds->RegridWindowFor(box.west, box.east, box.south, box.north).Size, 16);
  hds->ReGridRaster(box.west, box.east, box.south, box.north);
  EXPECT_EQ(hds->LoaderState, 2);

  // Along the line the cells take the soundings.
  for (int x = 28; x <= 36; ++x) EXPECT_LT(hds->Heights(x, 32), -1400) << x;
  // Off the line, at the window's edges, the raster stays what it was, and
  // no edge cell stands off its untouched neighbour outside.
  int worst = 0;
  auto step = [&](int x1, int y1, int x2, int y2) {
    worst = std::max(worst, std::abs(hds->Heights(x1, y1) - hds->Heights(x2, y2)));
  };
  for (int k = 24; k <= 39; ++k) {
    step(k, 39, k, 40);  // north
    step(k, 24, k, 23);  // south
    if (k >= 29 && k <= 35) continue;  // the line itself leaves the window east and west
    step(39, k, 40, k);
    step(24, k, 23, k);
  }
  EXPECT_LT(worst, 100) << "a wall at the window's edge";
  EXPECT_GT(hds->Heights(32, 39), -1250) << "the line spread to the window's north edge";
  EXPECT_GT(hds->Heights(32, 24), -1250) << "the line spread to the window's south edge";
}

TEST_F(RegridTest, TheBucketsFollowTheListAcrossInsertsEditsAndReloads) {
  // A twin source indexes its list anew before every re-grid; this one
  // follows the list. Both rasters must stay the same, cell for cell.
  auto twin = std::make_unique<TKVTBitmapHDS>(N);
  twin->DataFolder = hds->DataFolder;
  twin->CellSize = 20;
  twin->ReloadPauseMs = 0;
  twin->SetRasterOrigin(63.0, 8.0);
  ASSERT_TRUE(twin->LoadRasterAt(0, 0));
  twin->Heights.Fill(-1000);
  uint32_t seed = 7;
  auto next = [&](int lo, int hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
  };
  auto insert = [&](int count, int lo, int hi) {
    for (int i = 0; i < count; ++i) {
      const TDepthPoint p = PointAt(next(lo, hi), next(lo, hi), float(-next(500, 3000)));
      hds->InsertDepthPoint(p);
      twin->InsertDepthPoint(p);
    }
  };
  auto regrid = [&](int x, int y) {
    const Box box = BoxOf(x - 8, y - 8, x + 8, y + 8);
    twin->DepthPoints.Lock().Changed();
    hds->ReGridRaster(box.west, box.east, box.south, box.north);
    twin->ReGridRaster(box.west, box.east, box.south, box.north);
    int differ = 0;
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < N; ++j) differ += hds->Heights(i, j) != twin->Heights(i, j);
    return differ;
  };
  insert(3000, -20, 84);
  EXPECT_EQ(regrid(32, 32), 0);
  insert(40, 28, 36);
  EXPECT_EQ(regrid(30, 34), 0);
  for (TKVTBitmapHDS* h : {hds.get(), twin.get()}) {
    auto l = h->DepthPoints.Lock();
    l->erase(l->begin() + 100, l->begin() + 400);
    (*l)[5].value = -2999;
    l.Changed();
  }
  EXPECT_EQ(regrid(34, 30), 0);
  insert(25, 28, 36);
  EXPECT_EQ(regrid(32, 32), 0);
  // A reload over the same box keeps the list (its thinning may shorten it)
  // and indexes it on the loader thread.
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));
  ASSERT_TRUE(twin->LoadRasterAt(0, 0));
  insert(500, 10, 54);
  EXPECT_EQ(regrid(32, 32), 0);
  insert(30, 28, 36);
  EXPECT_EQ(regrid(33, 31), 0);
  EXPECT_EQ(hds->DepthPoints.Count(), twin->DepthPoints.Count());
}

TEST_F(RegridTest, AWindowOverTheBuildOfTheSameSoundingsKeepsItsRelief) {
  // Three lines 20 cells apart over a sloping seabed, sounded every 0.8
  // cells and built into the raster; then the frame loop's windows (16
  // cells) along the lines, placed on the boat wherever it is, grid the
  // same soundings again.
  auto seabed = [](double x, double y) { return -(1000.0 + 7.0 * x + 13.0 * y + 0.05 * x * y); };
  size_t soundings = 0;
  for (double y : {13.3, 33.3, 53.3})
    for (double x = 2.0; x < 62.0; x += 0.8, ++soundings) {
      double mx, my;
      hds->CellToMerc(float(x + hds->WindowLeft), float(y + hds->WindowBottom), mx, my);
      hds->InsertDepthPoint({float(mx), float(my), float(seabed(x, y))});
    }
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));  // the same box: the list as it is
  ASSERT_EQ(hds->DepthPoints.Count(), soundings);
  const TOpenIntArray built = hds->Heights;
  ASSERT_LT(built(32, 33), -1500);

  for (double y : {13.3, 33.3, 53.3})
    for (double x = 8.0; x < 56.0; x += 2.7) {
      const Box box = BoxOf(int(x) - 16, int(y) - 16, int(x) + 16, int(y) + 16);
      hds->ReGridRaster(box.west, box.east, box.south, box.north);
    }
  // The seabed slopes 7 and 13 units a cell. A window whose nodes lay
  // elsewhere than the build's put the lines' plateaus on other sides and
  // moved cells by four cells' slope and more (57 units). On the build's
  // nodes only its start differs: the raster's mean around a node where the
  // build had the node itself, about a cell's slope at most.
  int worst = 0;
  for (int x = 0; x < N; ++x)
    for (int y = 0; y < N; ++y) worst = std::max(worst, std::abs(hds->Heights(x, y) - built(x, y)));
  EXPECT_LT(worst, 20) << "the re-grids moved the build's relief";
}

TEST_F(RegridTest, ReGridsOverGroundTheLastBuildGuessedAskForARebuildOfTheArea) {
  // The frame loop's windows of 16 cells, centred on the boat.
  auto sail = [&](int x, int y, float depth) {
    hds->InsertDepthPoint(PointAt(x, y, depth));
    const Box box = BoxOf(x - 16, y - 16, x + 16, y + 16);
    hds->ReGridRaster(box.west, box.east, box.south, box.north);
  };
  // The fixture's build read no depth point: its raster is a guess
  // everywhere, and the first soundings ask for a rebuild at once.
  EXPECT_FALSE(hds->RebuildDue());
  sail(20, 20, -2000);
  EXPECT_TRUE(hds->RebuildDue());
  // The rebuild of the same box grids the list as it stands: far from the
  // soundings the raster now follows them instead of the old guess.
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));
  EXPECT_FALSE(hds->RebuildDue());
  EXPECT_LT(hds->Heights(60, 60), -1900);

  // A line the next build knows; sailing it again asks for nothing.
  for (int x = 2; x < 62; ++x) hds->InsertDepthPoint(PointAt(x, 12, -1500));
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));
  for (int x = 12; x <= 52; x += 4) sail(x, 12, -1500);
  EXPECT_FALSE(hds->RebuildDue()) << "known ground";
  // A new line 36 cells north, where that build guessed: due once the
  // boat's way over guessed ground reaches half a window, not before. The
  // step across the known line does not count.
  sail(12, 14, -1500);
  sail(12, 48, -2500);
  sail(16, 48, -2500);
  EXPECT_FALSE(hds->RebuildDue()) << "4 cells of new line";
  sail(20, 48, -2500);
  EXPECT_TRUE(hds->RebuildDue()) << "8 cells of new line";
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));
  EXPECT_FALSE(hds->RebuildDue());
  for (int x = 20; x >= 12; x -= 2) sail(x, 48, -2500);
  EXPECT_FALSE(hds->RebuildDue()) << "back along the line that build knew";
  EXPECT_EQ(hds->LastError, "");
}

TEST_F(RegridTest, TheShadedReliefIsRebuiltAfterMoreThanRegridsPerShading) {
  hds->InsertDepthPoint(PointAt(32, 32, -3000));
  const Box box = BoxOf(24, 24, 40, 40);
  hds->RegridsPerShading = 1;
  hds->ShadedRelief.fill(Qt::black);
  EXPECT_FALSE(hds->ReGridRaster(box.west, box.east, box.south, box.north));
  EXPECT_EQ(hds->RegridCount, 1);
  EXPECT_EQ(hds->ShadedRelief.pixel(0, 0), QColor(Qt::black).rgb());
  EXPECT_TRUE(hds->ReGridRaster(box.west, box.east, box.south, box.north));
  EXPECT_EQ(hds->RegridCount, 0);
  EXPECT_NE(hds->ShadedRelief.pixel(0, 0), QColor(Qt::black).rgb());

  // Not ready: refused at once.
  hds->LoaderState = 0;
  EXPECT_FALSE(hds->ReGridRaster(box.west, box.east, box.south, box.north));
  EXPECT_EQ(hds->RegridCount, 0);
  EXPECT_EQ(hds->LoaderState, 0);
  hds->LoaderState = 2;
}

TEST_F(RegridTest, TheReliefRedrawnWhereRegridsChangedHeightsIsTheWholeReliefRedrawn) {
  for (int x = 0; x < N; ++x)
    for (int y = 0; y < N; ++y) hds->Heights(x, y) = int16_t(-1000 - 10 * x);
  hds->RegridsPerShading = 1;
  hds->MakeNormal();
  auto firstDifference = [](const QImage& a, const QImage& b) -> std::string {
    if (a.size() != b.size()) return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        if (a.pixel(x, y) != b.pixel(x, y)) return "pixel " + std::to_string(x) + ", " + std::to_string(y);
    return "";
  };
  // Soundings inside the raster's range keep the relief's scale, so only
  // around the two windows since the last relief is it redrawn; the last,
  // far deeper, changes the scale. Windows cut at the raster's far edges too.
  const struct {
    int x, y;
    float depth;
  } soundings[] = {{20, 20, -1300}, {40, 44, -1250}, {44, 40, -1500}, {8, 50, -1100},
                   {61, 8, -1600},  {30, 62, -1400}, {10, 10, -1200}, {32, 32, -3000}};
  int shaded = 0;
  for (const auto& s : soundings) {
    SCOPED_TRACE(std::to_string(s.x) + ", " + std::to_string(s.y));
    hds->InsertDepthPoint(PointAt(s.x, s.y, s.depth));
    const Box box = BoxOf(s.x - 8, s.y - 8, s.x + 8, s.y + 8);
    if (!hds->ReGridRaster(box.west, box.east, box.south, box.north)) continue;
    ++shaded;
    const QImage drawn = hds->ShadedRelief.copy();
    hds->MakeNormal();
    EXPECT_EQ(firstDifference(drawn, hds->ShadedRelief), "");
  }
  EXPECT_EQ(shaded, 4);
}

TEST_F(RegridTest, RoughnessAndHardnessGoToTheirOwnRasters) {
  TDepthPoint p = PointAt(32, 32, 0);
  hds->InsertRHPoint({p.x, p.y, 120, 30});
  hds->InsertRHPoint({p.x + 5, p.y, 120, 30});
  const size_t count = hds->RHPoints.Count();
  Box box = BoxOf(24, 24, 40, 40);
  EXPECT_TRUE(hds->ReGridRHRaster(box.west, box.east, box.south, box.north));
  EXPECT_EQ(hds->RHPoints.Count(), count);
  // Two points on an empty raster pull their cells a good part of the way
  // (the raster under the window stays the background).
  EXPECT_GT(hds->Roughness(31, 31), 40);
  EXPECT_LE(hds->Roughness(31, 31), 120);
  EXPECT_GT(hds->Hardness(31, 31), 10);
  EXPECT_LE(hds->Hardness(31, 31), 30);
  EXPECT_EQ(hds->Roughness(10, 10), 0);
  // Heights and the shading are not touched.
  EXPECT_EQ(hds->Heights(31, 31), -1000);
  EXPECT_EQ(hds->RegridCount, 0);
  // At the north-east corner the window is cut, never overrun.
  hds->InsertRHPoint({PointAt(63, 63, 0).x, PointAt(63, 63, 0).y, 50, 50});
  box = BoxOf(56, 56, 72, 72);
  EXPECT_TRUE(hds->ReGridRHRaster(box.west, box.east, box.south, box.north));
  EXPECT_GT(hds->Hardness(63, 63), 0);
  box = BoxOf(-8, 24, 8, 40);
  EXPECT_FALSE(hds->ReGridRHRaster(box.west, box.east, box.south, box.north));
}

TEST(WindowDepthGrid, IsTheWindowDriverOverEveryPointSumForSum) {
  // Points in and around a window and far from it, in a mixed order.
  TGridBounds b{1000.0, 1000.0 + 64 * 20.0, 5000.0, 5000.0 + 64 * 20.0};
  TDepthPoints all;
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / double(1 << 24);
  };
  for (int i = 0; i < 20000; ++i) {
    const double spread = i % 3 == 0 ? 12.0 : 3.0;  // in window widths
    const double u = (next() - 0.5) * spread, v = (next() - 0.5) * spread;
    all.push_back({float(b.xmin + u * (b.xmax - b.xmin)), float(b.ymin + v * (b.ymax - b.ymin)),
                   float(-100 - 2000 * next())});
  }
  for (int s : {2, 4, 8, 64, 128})
    for (int smooth : {1, 2}) {
      SCOPED_TRACE(std::to_string(s) + " cells, reach " + std::to_string(smooth));
      TGridBounds bs{b.xmin, b.xmin + s * 20.0, b.ymin, b.ymin + s * 20.0};
      // Points right on nodes and edges, where a base cell changes, among
      // the others.
      TDepthPoints pts = all;
      for (int i = -1; i <= s + 1; i += std::max(1, s / 8))
        for (int j = -1; j <= s + 1; j += std::max(1, s / 8))
          pts.insert(pts.begin() + ptrdiff_t(next() * double(pts.size())),
                     {float(bs.xmin + 20.0 * i), float(bs.ymin + 20.0 * j), float(-100 - 2000 * next())});
      // The raster under the window starts the levels: a grid of the
      // window's own start size (roughness and hardness), or the depth
      // re-grid's 5 nodes a side (a span of 4 start steps).
      for (int n0 : {TKVTBitmapHDS::WindowStartSize(s), 5}) {
        if (n0 == 5 && (s < 4 || s % 4 != 0)) continue;
        SCOPED_TRACE("start " + std::to_string(n0));
        TGrid start(n0, n0);
        for (int i = 1; i <= n0; ++i)
          for (int j = 1; j <= n0; ++j) start.Cell(i, j) = -100 - 2000 * next();
        TDepthPoints copy = pts;
        TGridContext ctx;
        ctx.smoothLevel = smooth;
        auto expected = RegridDepthWindow(copy, int(copy.size()), {0, 0, s + 1, s + 1}, 2000.0, bs, ctx, &start);
        auto got = TKVTBitmapHDS::WindowDepthGrid(pts, s, bs, start, smooth);
        ASSERT_EQ(got->Cols(), s + 1);
        ASSERT_EQ(expected->Cols(), s + 1);
        for (int i = 1; i <= s + 1; ++i)
          for (int j = 1; j <= s + 1; ++j) ASSERT_EQ(got->Cell(i, j), expected->Cell(i, j)) << i << ", " << j;
        // The same with the points taken from buckets: squares of the
        // re-grid's size, small ones that wrap the table within the points'
        // spread, and one square over everything.
        for (double metres : {TKVTBitmapHDS::RegridBucketMetres(s, 20), 4.0, 1e6}) {
          SCOPED_TRACE("squares of " + std::to_string(metres) + " m");
          TPointBuckets buckets;
          buckets.Rebuild(pts, metres);
          got = TKVTBitmapHDS::WindowDepthGrid(pts, s, bs, start, smooth, &buckets);
          ASSERT_EQ(got->Cols(), s + 1);
          for (int i = 1; i <= s + 1; ++i)
            for (int j = 1; j <= s + 1; ++j) ASSERT_EQ(got->Cell(i, j), expected->Cell(i, j)) << i << ", " << j;
        }
        // Only some nodes wanted (a re-grid blends the window's part of a
        // larger grid): those are the same sums, with or without buckets.
        TPointBuckets buckets;
        buckets.Rebuild(pts, TKVTBitmapHDS::RegridBucketMetres(s, 20));
        const TNodeBox boxes[] = {{s / 4 + 1, 3 * s / 4 + 2, s / 4 + 1, 3 * s / 4 + 2},
                                  {1, 2, s, s + 1},
                                  {s / 2 + 1, s / 2 + 1, 1, s + 1},
                                  {s + 1, s + 1, s / 2, s / 2 + 1}};
        for (const TNodeBox& box : boxes)
          for (TPointBuckets* from : {static_cast<TPointBuckets*>(nullptr), &buckets}) {
            SCOPED_TRACE("nodes " + std::to_string(box.ilo) + ".." + std::to_string(box.ihi) + " by " +
                         std::to_string(box.jlo) + ".." + std::to_string(box.jhi) + (from ? ", buckets" : ""));
            got = TKVTBitmapHDS::WindowDepthGrid(pts, s, bs, start, smooth, from, &box);
            ASSERT_EQ(got->Cols(), s + 1);
            for (int i = box.ilo; i <= box.ihi; ++i)
              for (int j = box.jlo; j <= box.jhi; ++j)
                ASSERT_EQ(got->Cell(i, j), expected->Cell(i, j)) << i << ", " << j;
          }
      }
    }
}

// ---- cell edits ------------------------------------------------------------------

class CellEditTest : public RegridTest {
 protected:
  void SetUp() override {
    RegridTest::SetUp();
    std::string error;
    ASSERT_TRUE(store::CreateEmptyDatabase(dbPath, "", &error)) << error;
    dm.SetDatabaseName(dbPath);
    ASSERT_TRUE(dm.Connect("")) << dm.LastError;
    dm.SetTableLetter("Y");
    hds->DataModule = &dm;
    reader.SetPath(dbPath);
    ASSERT_TRUE(reader.Connect());
  }

  // The table and PCODE the logging service writes for a position.
  static void ServiceCell(double lat, double lon, bool rough, std::string& table, int32_t& pcode) {
    double x, y;
    LatLongToEqualArea(x, y, lat, lon < 0 ? lon + 360 : lon);
    uint64_t key = 0;
    polar2pn(x, y, CellKeyBits(9), &key);
    TPeanoDataBase p(9);
    pcode = p.SplitKey(key);
    table = rough ? p.RoughTable : p.DepthTable;
  }
  std::vector<fb::Row> Cell(const std::string& table, int32_t pcode) {
    return Select(reader, "select * from " + table + " where PCODE = ?P0", {fb::Value::Int32(pcode)});
  }

  TQ7TDataModule dm;
  fb::Attachment reader;
};

TEST_F(CellEditTest, EditsReachTheCellTheServiceWritesEastAndWestOfGreenwich) {
  struct Case {
    double lat, lon;
  };
  for (const Case c : {Case{63.0, 8.0}, Case{50.1, -4.2}, Case{-33.9, -70.6}}) {
    SCOPED_TRACE(std::to_string(c.lat) + ", " + std::to_string(c.lon));
    double mx, my;
    LatLongToMerc(mx, my, c.lat, c.lon);
    std::string table, rtable;
    int32_t pcode, rcode;
    ServiceCell(c.lat, c.lon, false, table, pcode);
    ServiceCell(c.lat, c.lon, true, rtable, rcode);

    ASSERT_TRUE(hds->UpdateDepthCell(float(mx), float(my), 123.4f));
    auto rows = Cell(table, pcode);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["DEPTH"].AsInt(), 123);
    // A later value from the editor replaces the cell's depth.
    ASSERT_TRUE(hds->UpdateDepthCell(float(mx), float(my), 87.5f));
    EXPECT_EQ(Cell(table, pcode)[0]["DEPTH"].AsInt(), 88);

    TKVTBitmapHDS::TRoughHard v;
    v.Rough = 7;
    v.Hard = 3;
    ASSERT_TRUE(hds->UpdateRHCell(0, 0, v, 1, float(mx), float(my)));
    rows = Cell(rtable, rcode);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["ROUGH"].AsInt(), 7);
    EXPECT_EQ(rows[0]["HARD"].AsInt(), 3);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(CellEditTest, DeletesShowOnlyOnceTheSeriesIsCommitted) {
  double mx, my;
  LatLongToMerc(mx, my, 60.2, -1.3);
  std::string table, rtable;
  int32_t pcode, rcode;
  ServiceCell(60.2, -1.3, false, table, pcode);
  ServiceCell(60.2, -1.3, true, rtable, rcode);
  ASSERT_TRUE(hds->UpdateDepthCell(float(mx), float(my), 40));
  TKVTBitmapHDS::TRoughHard v;
  v.Rough = 9;
  v.Hard = 4;
  ASSERT_TRUE(hds->UpdateRHCell(1, 0, v, -1, float(mx), float(my)));

  hds->StartOrCommitUpdates(false);
  EXPECT_TRUE(dm.UpdateTransaction.Active());
  EXPECT_TRUE(hds->DeleteDepthCell(mx, my));
  EXPECT_TRUE(hds->DeleteRHCell(2, float(mx), float(my)));  // roughness cleared, hardness kept
  EXPECT_EQ(Cell(table, pcode).size(), 1u) << "not yet committed";
  EXPECT_EQ(Cell(rtable, rcode)[0]["ROUGH"].AsInt(), 9);
  hds->StartOrCommitUpdates(true);
  EXPECT_FALSE(dm.UpdateTransaction.Active());
  EXPECT_TRUE(Cell(table, pcode).empty());
  auto rows = Cell(rtable, rcode);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["ROUGH"].AsInt(), 0);
  EXPECT_EQ(rows[0]["HARD"].AsInt(), 4);

  // Clearing the hardness too leaves nothing: the cell goes.
  hds->StartOrCommitUpdates(false);
  EXPECT_TRUE(hds->DeleteRHCell(3, float(mx), float(my)));
  hds->StartOrCommitUpdates(true);
  EXPECT_TRUE(Cell(rtable, rcode).empty());
  // Mode 1 deletes at once.
  ASSERT_TRUE(hds->UpdateRHCell(0, 0, v, 1, float(mx), float(my)));
  hds->StartOrCommitUpdates(false);
  EXPECT_TRUE(hds->DeleteRHCell(1, float(mx), float(my)));
  hds->StartOrCommitUpdates(true);
  EXPECT_TRUE(Cell(rtable, rcode).empty());
  // Committing with nothing open does nothing.
  hds->StartOrCommitUpdates(true);
  EXPECT_TRUE(messages.empty());
}

TEST_F(CellEditTest, FailuresAreShownWithTheirTexts) {
  double mx, my;
  LatLongToMerc(mx, my, 10.0, 10.0);
  // No depth table there yet.
  EXPECT_FALSE(hds->DeleteDepthCell(mx, my));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Error deleting - ", 0), 0u) << messages[0];
  EXPECT_FALSE(hds->UpdateDepthCell(float(mx), float(my), NAN));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].rfind("Updating Failure -", 0), 0u) << messages[1];
  EXPECT_FALSE(hds->UpdateDepthCell(float(mx), float(my), 40000.0f));
  EXPECT_EQ(messages.size(), 3u);
  // Without a module nothing is written and nothing shown.
  hds->DataModule = nullptr;
  EXPECT_FALSE(hds->UpdateDepthCell(float(mx), float(my), 10));
  EXPECT_FALSE(hds->DeleteRHCell(1, float(mx), float(my)));
  EXPECT_EQ(messages.size(), 3u);
}

}  // namespace
}  // namespace hx::testing
