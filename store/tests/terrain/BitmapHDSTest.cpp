// The height source without a database: coordinates, sampling, ranges,
// tiles and the shaded relief.
#include "store/BitmapHDS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "foundation/Mercator.h"
#include "cellkey/Tessdex.h"
#include "foundation/Records.h"
#include "store/PeanoDataBase.h"

namespace hx {
namespace {

class HdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    HalvorixRecord.HeightScale = 10;
  }
  void TearDown() override { SetLongitudes0To360(false); }
};

TEST_F(HdsTest, OriginPicksTheLongitudeMode) {
  TKVTBitmapHDS h(16);
  struct Case {
    double lon;
    bool mode;
  } cases[] = {{100, true}, {-100, false}, {-130, true}, {10, false}, {90, false}, {-120, false}};
  for (auto c : cases) {
    h.SetRasterOrigin(60, c.lon);
    EXPECT_EQ(h.Lon0To360, c.mode) << c.lon;
    EXPECT_EQ(Longitudes0To360.load(), c.mode) << c.lon;
  }
  h.CellSize = 40;
  h.SetRasterOrigin(60, -130);
  // Origin of 230 degrees: R * 230 deg / 40, rounded.
  EXPECT_EQ(h.OriginX, int32_t(std::nearbyint(R * 230 * M_PI / 180 / 40)));
}

TEST_F(HdsTest, CoordinatesRoundTripInBothModes) {
  TKVTBitmapHDS h(16);
  h.CellSize = 20;
  struct Case {
    double lat, lon;
  } cases[] = {{63.4, 10.4}, {-33.9, 18.4}, {37.8, -122.4}, {51.0, -1.5}, {0.5, 179.9}, {-45, -179.9}};
  for (auto c : cases) {
    SCOPED_TRACE(std::to_string(c.lat) + " " + std::to_string(c.lon));
    h.SetRasterOrigin(c.lat, c.lon);
    float x, y;
    h.LatLongToCell(c.lat + 0.01, c.lon + 0.01, x, y);
    double lat, lon;
    h.CellToLatLong(x, y, lat, lon);
    EXPECT_NEAR(lat, c.lat + 0.01, 1e-5);
    EXPECT_NEAR(lon, c.lon + 0.01 > 180 ? c.lon + 0.01 - 360 : c.lon + 0.01, 1e-5);
    int32_t ix, iy;
    h.LatLongToCellIndex(c.lat + 0.01, c.lon + 0.01, ix, iy);
    EXPECT_NEAR(ix, x, 0.5001);
    EXPECT_NEAR(iy, y, 0.5001);
    // Mercator and back.
    double mx, my;
    h.CellToMerc(x, y, mx, my);
    float x2, y2;
    h.MercToCell(mx, my, x2, y2);
    EXPECT_NEAR(x2, x, 1e-2);
    EXPECT_NEAR(y2, y, 1e-2);
  }
  // In 0..360 mode a position west of 0 degrees given as negative Mercator x
  // lands on the same cell as its 0..360 form (not mirrored).
  h.SetRasterOrigin(10, -130);
  double mx, my;
  LatLongToMerc(mx, my, 10, -130);  // mode on: 230 degrees, positive
  float xa, ya, xb, yb;
  h.MercToCell(mx, my, xa, ya);
  h.MercToCell(mx - 2 * M_PI * R, my, xb, yb);
  EXPECT_NEAR(xa, xb, 1e-2);
  EXPECT_NEAR(xa, 0, 1);
}

// A 16 x 16 raster with height 10 x + y at cell (x, y), window from (100, 200).
void Ramp(TKVTBitmapHDS& h) {
  h.WindowLeft = 100;
  h.WindowBottom = 200;
  h.WindowRight = 115;
  h.WindowTop = 215;
  for (int x = 0; x < 16; ++x)
    for (int y = 0; y < 16; ++y) h.Heights(x, y) = int16_t(-(10 * x + y));
}

TEST_F(HdsTest, InterpolationClampsToTheRaster) {
  TKVTBitmapHDS h(16);
  Ramp(h);
  EXPECT_FLOAT_EQ(h.InterpolatedHeight(103, 205), -35);
  EXPECT_FLOAT_EQ(h.InterpolatedHeight(103.5, 205.25), -40.25);  // lower triangle
  EXPECT_FLOAT_EQ(h.InterpolatedHeight(103.75, 205.5), -43);      // upper triangle
  EXPECT_FLOAT_EQ(h.InterpolatedHeight(0, 205), -5);               // left of the window: column 0
  // At or beyond column N-1 it uses columns N-2 and N-1 (fx clamps to 0).
  EXPECT_FLOAT_EQ(h.InterpolatedHeight(500, 200), -140);
  h.RHClasses(16 - 5, 3) = 7;  // row from the top
  EXPECT_EQ(h.RHClassAt(103.2f, 205.9f), 7);
  h.RHClasses(15, 2) = 9;
  EXPECT_EQ(h.RHClassAt(102, 150), 9);  // row 0 reads as row 1
}

TEST_F(HdsTest, HeightRanges) {
  TKVTBitmapHDS h(16);
  Ramp(h);
  float lo, hi;
  h.GetHeightRange(lo, hi);
  EXPECT_EQ(lo, -165);
  EXPECT_EQ(hi, -1);  // 0 is the sea surface and does not count
  h.Heights.Fill(5);
  h.GetHeightRange(lo, hi);
  EXPECT_EQ(lo, -10);
  EXPECT_EQ(hi, 0);
  LakeRecord.LakeMode = 1;
  h.GetHeightRange(lo, hi);
  EXPECT_EQ(lo, 5);
  EXPECT_EQ(hi, 5);
  LakeRecord.LakeMode = 0;
  Ramp(h);
  h.BoatX = 108;
  h.BoatY = 208;
  h.GetNearHeightRange(lo, hi);  // columns and rows 6..10
  EXPECT_EQ(lo, -110);
  EXPECT_EQ(hi, -66);
}

TEST_F(HdsTest, TilesInsideTheWindowOnly) {
  TKVTBitmapHDS h(16);
  Ramp(h);
  sg::THeightData* t = h.GetData(104, 206, 4, sg::THeightDataType::SmallInt);
  ASSERT_EQ(t->DataState(), sg::THeightDataState::Ready);
  EXPECT_EQ(t->Height(0, 0), -46);
  EXPECT_EQ(t->Height(3, 1), -77);  // cell (107, 207)
  h.Release(t);
  sg::THeightData* f = h.GetData(104, 206, 4, sg::THeightDataType::Single);
  EXPECT_EQ(f->DataType(), sg::THeightDataType::Single);
  EXPECT_FLOAT_EQ(f->SingleRow(1)[3], -77);
  h.Release(f);
  // Last row one cell beyond WindowTop: no data.
  sg::THeightData* out = h.GetData(104, 213, 4, sg::THeightDataType::SmallInt);
  EXPECT_EQ(out->DataState(), sg::THeightDataState::None);
  h.Release(out);
  sg::THeightData* edge = h.GetData(112, 212, 4, sg::THeightDataType::SmallInt);
  EXPECT_EQ(edge->DataState(), sg::THeightDataState::Ready);
  h.Release(edge);
  sg::THeightData* left = h.GetData(99, 200, 4, sg::THeightDataType::SmallInt);
  EXPECT_EQ(left->DataState(), sg::THeightDataState::None);
  h.Release(left);
}

// The relief pixel of slopes dx, dy (already scaled): the tilt eased
// towards the steepest relief, then the normal's components.
QRgb ReliefPixel(double dx, double dy) {
  const double k = TKVTBitmapHDS::kSteepestRelief, f = 1 / std::sqrt(1 + (dx * dx + dy * dy) / (k * k));
  dx *= f;
  dy *= f;
  const double q = 1 / std::sqrt(dx * dx + dy * dy + 1);
  auto c = [](double v) { return int(std::nearbyint(v * 127 + 128)); };
  return qRgba(c(dx * q), c(dy * q), c(q), 255);
}

// What the Dot3 unit makes of a relief pixel under light from the compass
// angle `from` (the chart's light colour: 0.5 + 0.5 x, 0.5 + 0.5 z, 0.9).
double Lit(QRgb p, double from) {
  const double r = from * M_PI / 180, lx = -std::sin(r), lz = std::cos(r);
  const double v = 4 * ((qRed(p) / 255.0 - 0.5) * 0.5 * lx + (qGreen(p) / 255.0 - 0.5) * 0.5 * lz +
                        (qBlue(p) / 255.0 - 0.5) * 0.4);
  return std::clamp(v, 0.0, 1.0);
}

TEST_F(HdsTest, ShadedRelief) {
  TKVTBitmapHDS h(16);
  h.MaxHeight = h.MinHeight = 0;
  h.MakeNormal();
  // Flat: every normal straight up, which the relief unit lights evenly.
  EXPECT_EQ(h.ShadedRelief.pixel(3, 3), qRgb(128, 128, 255));
  Ramp(h);
  // The build's extremes are stale (a re-grid brought the ramp): the scale
  // comes from the raster itself, 0 .. -165, unless that draws the ramp more
  // than four times as steep as it is (10 units a cell east, 1 north).
  struct Case {
    int cell;
    double scale;  // per raster unit
  } cases[] = {
      {1, 64.0 / 165},            // 1 m cells: 64 / 165 draws 1.9 m a metre, under 4 x 2.5
      {40, 64.0 / (64 * 10 * 40 / 4)},  // 40 m cells: the range is raised to 4 x the true slope
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("cell " + std::to_string(c.cell));
    h.CellSize = c.cell;
    h.MakeNormal();
    // Inside, every difference across the ramp is 10 units a cell east
    // (rising west) and 1 a cell north (falling).
    for (QPoint px : {QPoint(2, 3), QPoint(7, 9), QPoint(12, 12)})
      EXPECT_EQ(h.ShadedRelief.pixel(px), ReliefPixel(-10 * c.scale, 1 * c.scale)) << px.x() << "," << px.y();
    // At the edge the difference is one-sided, the same on a ramp.
    EXPECT_EQ(h.ShadedRelief.pixel(0, 0), ReliefPixel(-10 * c.scale, 1 * c.scale));
    EXPECT_EQ(h.ShadedRelief.pixel(15, 15), ReliefPixel(-10 * c.scale, 1 * c.scale));
    EXPECT_EQ(qAlpha(h.ShadedRelief.pixel(2, 3)), 255);
  }
}

// A slope as steep as the survey's channel flank (0.09 m a metre, 5 m
// cells, tenths) over a small range: the relief keeps it under 30 degrees,
// where a slope turned from the light still gets light, at 100 % and 200 %;
// 1 % is near flat and 200 % steeper than 100 %.
TEST_F(HdsTest, ASteepSlopeStaysLitFromEitherSide) {
  TKVTBitmapHDS h(32);
  h.CellSize = 5;
  for (int x = 0; x < 32; ++x)
    for (int y = 0; y < 32; ++y) h.Heights(x, y) = int16_t(std::lround(-120 - 0.09 * 5 * 10 * std::min(y, 20)));
  std::map<int, double> toward, away;
  for (int shading : {1, 64, 192}) {
    h.SetShading(shading);
    h.MakeNormal();
    const QRgb p = h.ShadedRelief.pixel(10, 10);
    // The seabed falls to the north: light from the north faces it.
    toward[shading] = Lit(p, 0);
    away[shading] = Lit(p, 180);
    EXPECT_GT(away[shading], 0.25) << shading;
    EXPECT_GE(toward[shading], away[shading]) << shading;
  }
  EXPECT_NEAR(toward[1], 0.8, 0.02);
  EXPECT_NEAR(away[1], 0.8, 0.02);
  EXPECT_GT(toward[64] - away[64], 0.3);
  EXPECT_LT(away[192], away[64] - 0.05);
}

// The raster's 0.1 m steps on a gentle slope (0.4 m in 100 m, 5 m cells): a
// step every five cells. The relief lights the slope evenly, without a line
// at each step, in both directions.
TEST_F(HdsTest, TenthsOnAGentleSlopeLightEvenly) {
  TKVTBitmapHDS h(64);
  h.CellSize = 5;
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 64; ++y) h.Heights(x, y) = int16_t(std::lround(-150 - 0.004 * 5 * 10 * (x + 0.5 * y)));
  h.SetShading(192);
  h.MakeNormal();
  for (double from : {90.0, 270.0, 0.0, 180.0}) {
    double lo = 1, hi = 0;
    for (int j = 4; j < 60; ++j)
      for (int i = 4; i < 60; i += 7) {
        const double v = Lit(h.ShadedRelief.pixel(j, i), from);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    EXPECT_LT(hi - lo, 0.07) << "light from " << from;
  }
}

// A lone cell one step (0.1 m) above the seabed, as the gridding leaves at a
// sounding, is no dot: no pixel around it is lit much differently.
TEST_F(HdsTest, ALoneRaisedCellMakesNoDot) {
  TKVTBitmapHDS h(32);
  h.CellSize = 5;
  for (int x = 0; x < 32; ++x)
    for (int y = 0; y < 32; ++y) h.Heights(x, y) = int16_t(-150 - x / 2);
  h.Heights(16, 16) = int16_t(h.Heights(16, 16) + 1);
  h.MakeNormal();
  for (double from : {90.0, 0.0})
    for (int j = 12; j <= 20; ++j)
      for (int i = 12; i <= 20; ++i)
        EXPECT_NEAR(Lit(h.ShadedRelief.pixel(j, i), from), Lit(h.ShadedRelief.pixel(4, 4), from), 0.03)
            << j << "," << i << " light from " << from;
}

// A seabed sloping 0.02 m a metre and one nearly flat (0.002 m a metre) in
// tenths at 5 m cells, built from soundings at every cell and then
// re-gridded: the raster holds it in 0.1 m steps, but the relief lights it
// evenly, with no band where the raster crosses a step, from two sides at
// 100 % and 200 %.
TEST_F(HdsTest, TheReliefOfBuiltAndRegriddedSlopesHasNoTerraces) {
  HalvorixRecord.SmoothLevel = 1;
  SetSuiteCellRange();
  if (!PeanoDataBase) PeanoDataBase = std::make_unique<TPeanoDataBase>(9);
  constexpr int n = 96;
  for (double slope : {0.002, 0.02})
    for (bool regrids : {false, true}) {
      SCOPED_TRACE(std::string(regrids ? "re-grids" : "build") + ", slope " + std::to_string(slope));
      TKVTBitmapHDS h(n);
      h.CellSize = 5;
      h.ReloadPauseMs = 0;
      h.SetRasterOrigin(63.0, 8.0);
      ASSERT_TRUE(h.LoadRasterAt(0, 0));  // nothing to read: flat
      // Soundings at every cell, deeper to the east and a little to the
      // north (neither along a row nor a column), in tenths.
      for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y) {
          double mx, my;
          h.CellIndexToMerc(x + h.WindowLeft, y + h.WindowBottom, mx, my);
          const double depth = 12.0 + slope * 5.0 * (x + 0.6 * y) / std::hypot(1.0, 0.6);
          h.InsertDepthPoint({float(mx), float(my), float(-10.0 * depth)});
        }
      // Folded in by a build, or over the flat raster by re-grids of one
      // 64-cell window, until its middle half holds them; the part of the
      // raster looked at.
      int first = 12, last = n - 12;
      if (!regrids) {
        ASSERT_TRUE(h.RebuildInPlace(true));
      } else {
        double south, west, north, east;
        h.CellIndexToLatLong(h.WindowLeft, h.WindowBottom, south, west);
        h.CellIndexToLatLong(h.WindowLeft + n - 1, h.WindowBottom + n - 1, north, east);
        const auto win = h.RegridWindowFor(west, east, south, north);
        ASSERT_EQ(win.Size, 64);
        for (int k = 0; k < 40; ++k) h.ReGridRaster(west, east, south, north);
        first = win.FirstX - h.WindowLeft + 16;
        last = first + 32;
      }
      EXPECT_EQ(h.LastError, "");
      int crossings = 0;
      for (int x = first; x < last; ++x)
        for (int y = first; y < last; ++y) crossings += h.Heights(x, y) != h.Heights(x + 1, y);
      ASSERT_GT(crossings, 2 * (last - first)) << "the raster must cross 0.1 m levels";
      for (int shading : {64, 192}) {
        h.SetShading(shading);
        h.MakeNormal();
        for (double from : {90.0, 0.0}) {
          // The spread of the lit, and the mean lit of the pixels where the
          // raster steps to the next 0.1 m against that of the others.
          double lo = 1, hi = 0, atStep = 0, elsewhere = 0;
          int steps = 0, others = 0;
          for (int x = first; x < last; ++x)
            for (int y = first; y < last; ++y) {
              const double v = Lit(h.ShadedRelief.pixel(x, y), from);
              lo = std::min(lo, v);
              hi = std::max(hi, v);
              const bool step = h.Heights(x, y) != h.Heights(x + 1, y) || h.Heights(x, y) != h.Heights(x, y + 1);
              (step ? atStep : elsewhere) += v;
              (step ? steps : others) += 1;
            }
          // The re-grids' window grid has a shape of its own, lit as it is.
          if (!regrids) EXPECT_LT(hi - lo, 0.012) << "shading " << shading << ", light from " << from;
          ASSERT_GT(steps, 0);
          ASSERT_GT(others, 0);
          EXPECT_NEAR(atStep / steps, elsewhere / others, 0.008) << "shading " << shading << ", light from " << from;
        }
      }
    }
}

// The relief is scaled by the raster's own height range, so a seabed held in
// tenths of metres (Inshore) gives the same picture as in whole metres
// (Deepsea): no step is read ten times steeper.
TEST_F(HdsTest, TheReliefIsTheSameInTenthsAndInMetres) {
  TKVTBitmapHDS metres(16), tenths(16);
  for (int x = 0; x < 16; ++x)
    for (int y = 0; y < 16; ++y) {
      const int d = -(20 + 2 * x + (y > 8 ? 3 * (y - 8) : 0));
      metres.Heights(x, y) = int16_t(d);
      tenths.Heights(x, y) = int16_t(10 * d);
    }
  for (int cell : {1, 5, 40}) {
    SCOPED_TRACE("cell " + std::to_string(cell));
    metres.CellSize = tenths.CellSize = cell;
    HalvorixRecord.HeightScale = 1;
    metres.MakeNormal();
    HalvorixRecord.HeightScale = 10;
    tenths.MakeNormal();
    EXPECT_EQ(metres.ShadedRelief, tenths.ShadedRelief);
    EXPECT_NE(metres.ShadedRelief.pixel(3, 10), qRgb(128, 128, 255));
  }
}

TEST_F(HdsTest, SoundingsGoToTheHeadAndCount) {
  TKVTBitmapHDS h(16);
  h.DepthPoints.Append({1, 1, -1});
  h.DatabaseCells = 1;
  const auto before = h.DepthPoints.Changes();
  h.InsertDepthPoint({2, 2, -2});
  EXPECT_EQ(h.DepthPointCount(), 2);
  EXPECT_GT(h.DepthPoints.Changes(), before);
  EXPECT_EQ(h.DepthPoints.Lock()->front().value, -2);
  h.InsertRHPoint({1, 1, 3, 4});
  EXPECT_EQ(h.RHPointCount, 1);
}

TEST_F(HdsTest, LockLetsTheWriterReenter) {
  TMultiReadExclusiveWriteSynchronizer l;
  l.BeginWrite();
  l.BeginWrite();
  l.BeginRead();
  l.EndRead();
  l.EndWrite();
  l.EndWrite();
  std::atomic<int> inside{0};
  l.BeginRead();
  std::thread writer([&] {
    TWriteGuard g(l);
    inside = 1;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(inside.load(), 0);  // held off by the reader
  l.EndRead();
  writer.join();
  EXPECT_EQ(inside.load(), 1);
}

}  // namespace
}  // namespace hx
