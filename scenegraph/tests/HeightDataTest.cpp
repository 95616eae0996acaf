/*
 * Checks how height tiles are fetched, converted, pooled and marked dirty, using a source whose
 * heights follow a formula, so that expected values can be worked out by hand. Tiles come from
 * GetData and go back through Release; MaxPoolSize decides how much memory released tiles may
 * keep. The last test repeats this while a second thread marks the same tiles dirty.
 */
#include "scenegraph/HeightData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace hx::sg {
namespace {

// Height of grid point (x, y) = 100 x + y; no data left of column 0.
class Ramp : public THeightDataSource {
 public:
  // Goes up once per tile prepared, which lets a test tell a reused tile from a fresh one.
  int prepared = 0;
  // The base method is called last on both paths, once the state or the samples are in place.
  void StartPreparingData(THeightData* t) override {
    ++prepared;
    if (t->XLeft() < 0) {
      t->SetDataState(THeightDataState::None);
      THeightDataSource::StartPreparingData(t);
      return;
    }
    t->Allocate(THeightDataType::SmallInt);
    for (int y = 0; y < t->Size(); ++y) {
      int16_t* row = t->SmallIntRow(y);
      // With XLeft 3 and YTop 5, sample (2, 1) is 100 * 5 + 6 = 506. Values wrap in int16_t from
      // column 328 on, so tests that check heights stay below it.
      for (int x = 0; x < t->Size(); ++x) row[x] = int16_t(100 * (t->XLeft() + x) + t->YTop() + y);
    }
    if (t->RequestedType() != THeightDataType::SmallInt) t->ConvertTo(t->RequestedType());
    THeightDataSource::StartPreparingData(t);
  }
};

TEST(HeightData, TilesCarryTheSourceValuesInTheirType) {
  Ramp src;
  THeightData* t = src.GetData(3, 5, 4, THeightDataType::SmallInt);
  ASSERT_EQ(t->DataState(), THeightDataState::Ready);
  EXPECT_EQ(t->Height(0, 0), 305);
  // Column 3 + 3 and row 5 + 2 give 600 + 7.
  EXPECT_EQ(t->Height(3, 2), 607);
  EXPECT_EQ(t->SmallIntRow(1)[2], 506);
  EXPECT_EQ(t->ByteRow(0), nullptr);
  EXPECT_EQ(t->HeightMin(), 305);
  EXPECT_EQ(t->HeightMax(), 608);
  // Off the tile reads 0; interpolation stays inside it.
  EXPECT_EQ(t->Height(4, 0), 0);
  EXPECT_FLOAT_EQ(t->InterpolatedHeight(0.5f, 0.25f), 305 + 50 + 0.25f);
  EXPECT_FLOAT_EQ(t->InterpolatedHeight(0.75f, 0.75f), 305 + 75 + 0.75f);
  // Both coordinates are clamped to the tile: x to its last column, 6, and y to its first row, 5,
  // giving 600 + 5.
  EXPECT_FLOAT_EQ(t->InterpolatedHeight(9.0f, -3.0f), 605);
  src.Release(t);

  THeightData* f = src.GetData(1, 2, 2, THeightDataType::Single);
  ASSERT_NE(f->SingleRow(1), nullptr);
  EXPECT_FLOAT_EQ(f->SingleRow(1)[1], 203);
  src.Release(f);
  THeightData* b = src.GetData(1, 0, 3, THeightDataType::Byte);
  EXPECT_EQ(b->ByteRow(0)[1], 200);
  EXPECT_EQ(b->ByteRow(0)[2], 255);  // 300 clamped
  src.Release(b);
}

TEST(HeightData, NoDataTilesAndSourceInterpolation) {
  Ramp src;
  THeightData* t = src.GetData(-4, 0, 4, THeightDataType::SmallInt);
  EXPECT_EQ(t->DataState(), THeightDataState::None);
  EXPECT_FALSE(t->Allocated());
  EXPECT_EQ(t->Height(1, 1), 0);
  src.Release(t);
  EXPECT_FLOAT_EQ(src.InterpolatedHeight(2.5f, 7.0f), 257);
}

TEST(HeightData, PoolReusesCleanTilesAndDropsDirtyOnes) {
  Ramp src;
  src.MaxPoolSize = 1 << 20;
  int destroyed = 0;
  THeightData* a = src.GetData(0, 0, 8, THeightDataType::SmallInt);
  a->OnDestroy = [&](THeightData*) { ++destroyed; };
  // The tile is still held, so the same one is handed out again and needs two releases.
  THeightData* again = src.GetData(0, 0, 8, THeightDataType::SmallInt);
  EXPECT_EQ(again, a);
  EXPECT_EQ(src.prepared, 1);
  src.Release(again);
  src.Release(a);
  EXPECT_EQ(src.TileCount(), 1u);  // pooled
  EXPECT_EQ(src.GetData(0, 0, 8, THeightDataType::SmallInt), a);
  EXPECT_EQ(src.prepared, 1);

  // Dirty: the holder sees it, the next request makes a fresh tile.
  THeightData* other = src.GetData(100, 100, 8, THeightDataType::SmallInt);
  // Touches a single corner sample of the tile at (0, 0), which is enough to make the whole tile
  // dirty.
  src.MarkDirty(7, 7, 7, 7);
  EXPECT_TRUE(a->Dirty());
  EXPECT_FALSE(other->Dirty());
  THeightData* fresh = src.GetData(0, 0, 8, THeightDataType::SmallInt);
  EXPECT_NE(fresh, a);
  // One each for a, other and fresh.
  EXPECT_EQ(src.prepared, 3);
  EXPECT_EQ(destroyed, 0);
  src.Release(a);  // the dirty tile goes at once
  EXPECT_EQ(destroyed, 1);
  src.Release(fresh);
  src.Release(other);
  src.MarkDirty();
  // The tile was released but still sits in the pool, so the pointer is valid until Clear().
  EXPECT_TRUE(other->Dirty());
  src.Clear();
  EXPECT_EQ(src.TileCount(), 0u);
}

TEST(HeightData, PoolKeepsWithinItsLimit) {
  Ramp src;
  // 2 tiles * 64 samples * 2 bytes = 256 bytes.
  src.MaxPoolSize = 2 * 8 * 8 * 2;  // two 8 x 8 tiles
  for (int i = 0; i < 5; ++i) src.Release(src.GetData(i * 8, 0, 8, THeightDataType::SmallInt));
  EXPECT_EQ(src.TileCount(), 2u);
  src.MaxPoolSize = 0;
  THeightData* t = src.GetData(1000, 0, 8, THeightDataType::SmallInt);
  src.Release(t);
  EXPECT_EQ(src.TileCount(), 0u);
}

TEST(HeightData, MarkDirtyFromAnotherThreadWhileTilesAreFetched) {
  Ramp src;
  src.MaxPoolSize = 1 << 20;
  std::atomic<bool> stop{false};
  std::thread marker([&] {
    while (!stop) src.MarkDirty(0, 0, 31, 31);
  });
  for (int i = 0; i < 2000; ++i) {
    THeightData* t = src.GetData((i % 4) * 8, 0, 8, THeightDataType::SmallInt);
    // For i % 4 == 1 this is column 9, row 1: 901. The value must hold even if the tile is marked
    // dirty between fetch and release.
    EXPECT_EQ(t->Height(1, 1), 100 * ((i % 4) * 8 + 1) + 1);
    src.Release(t);
  }
  // The thread uses src, so it has to be stopped and joined before src goes out of scope.
  stop = true;
  marker.join();
}

}  // namespace
}  // namespace hx::sg
