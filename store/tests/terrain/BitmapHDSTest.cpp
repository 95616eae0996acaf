// The height source without a database: coordinates, sampling, ranges,
// tiles and the shaded relief.
#include "store/BitmapHDS.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Mercator.h"
#include "foundation/Records.h"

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

TEST_F(HdsTest, ShadedRelief) {
  TKVTBitmapHDS h(16);
  h.MaxHeight = h.MinHeight = 0;
  h.MakeNormal();
  // Flat: every normal straight up, which the relief unit lights evenly.
  EXPECT_EQ(h.ShadedRelief.pixel(3, 3), qRgb(128, 128, 255));
  Ramp(h);
  // The build's extremes are stale (a re-grid brought the ramp): the scale
  // comes from the raster itself, 0 .. -165.
  h.MakeNormal();
  // Pixel (j, i) = (2, 3): u = H[2][3] = -23, v = H[2][4] = -24, a = H[3][3] = -33.
  const double s = 64.0 / 165;
  const double dx = -10 * s, dy = 1 * s, q = 1 / std::sqrt(dx * dx + dy * dy + 1);
  const QRgb p = h.ShadedRelief.pixel(2, 3);
  EXPECT_EQ(qRed(p), int(std::nearbyint(dx * q * 127 + 128)));
  EXPECT_EQ(qGreen(p), int(std::nearbyint(dy * q * 127 + 128)));
  EXPECT_EQ(qBlue(p), int(std::nearbyint(q * 127 + 128)));
  EXPECT_EQ(qAlpha(p), 255);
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
  metres.MakeNormal();
  tenths.MakeNormal();
  EXPECT_EQ(metres.ShadedRelief, tenths.ShadedRelief);
  EXPECT_NE(metres.ShadedRelief.pixel(3, 10), qRgb(128, 128, 255));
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
