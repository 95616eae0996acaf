#include <gtest/gtest.h>

#include <cmath>

#include "service/CellCache.h"

using namespace hx;

TEST(CellMeans, DepthRunningMeanAndCountCap) {
  TCellCacheEntry c;
  c.Depth = 100;
  c.Count = 1;
  AddDepthSample(c, 110);
  AddDepthSample(c, 120);
  EXPECT_FLOAT_EQ(c.Depth, 110);
  EXPECT_EQ(c.Count, 3);

  // At the cap the count stays and each sample moves the mean by 1/32768 of
  // its difference.
  c.Depth = 0;
  c.Count = 32767;
  AddDepthSample(c, 32768);
  EXPECT_EQ(c.Count, 32767);
  EXPECT_FLOAT_EQ(c.Depth, 1.0f);
  AddDepthSample(c, 1 + 32768);
  EXPECT_FLOAT_EQ(c.Depth, 2.0f);
}

TEST(CellMeans, ClassificationMeansRoundHalvesToEven) {
  struct {
    int16_t r0, h0;
    int32_t n, r, h;
    int16_t r1, h1;
  } cases[] = {
      {10, 20, 1, 11, 21, 10, 20},   // 10.5 -> 10, 20.5 -> 20
      {11, 21, 1, 12, 22, 12, 22},   // 11.5 -> 12, 21.5 -> 22
      {10, 20, 2, 0, 0, 10, 20},     // both 0: nothing changes
      {10, 20, 3, 0, 40, 8, 25},     // roughness 0 alone still counts
      {-5, 3, 1, -6, 4, -6, 4},      // -5.5 -> -6, 3.5 -> 4
  };
  for (auto& k : cases) {
    TCellCacheEntry c;
    c.Roughness = k.r0;
    c.Hardness = k.h0;
    AddClassificationSample(k.r, k.h, c, k.n);
    EXPECT_EQ(c.Roughness, k.r1) << k.r0 << "," << k.r;
    EXPECT_EQ(c.Hardness, k.h1) << k.h0 << "," << k.h;
  }
}

TEST(CellCache, MergesMovesToFrontAndFlushesOnlyForANewCell) {
  std::vector<std::pair<size_t, bool>> flushes;  // size at the flush, all
  TCellCache cache([&](TCellCache& c, bool all) {
    flushes.emplace_back(c.Size(), all);
    // Write the least recently used half, as the worker does.
    c.Entries().resize(c.Size() / 2);
  });
  auto cell = [](uint64_t key, float depth, int32_t count, int16_t r = 0, int16_t h = 0) {
    TCellCacheEntry e;
    e.Key = key;
    e.Depth = depth;
    e.Count = count;
    e.Roughness = r;
    e.Hardness = h;
    return e;
  };
  for (uint64_t k = 1; k <= 12; ++k) cache.CacheCell(cell(k, 10.0f * k, 1));
  EXPECT_TRUE(flushes.empty());
  EXPECT_EQ(cache.Entries().front().Key, 12u);
  EXPECT_EQ(cache.Entries().back().Key, 1u);

  // A returning cell merges by counts and moves to the front: no flush.
  cache.CacheCell(cell(3, 60.0f, 2));
  EXPECT_TRUE(flushes.empty());
  ASSERT_EQ(cache.Size(), 12u);
  EXPECT_EQ(cache.Entries().front().Key, 3u);
  EXPECT_FLOAT_EQ(cache.Entries().front().Depth, (30.0f + 120.0f) / 3);
  EXPECT_EQ(cache.Entries().front().Count, 3);
  EXPECT_EQ(cache.Entries()[1].Key, 12u);

  // The thirteenth distinct cell asks for room first, then goes in front.
  cache.CacheCell(cell(13, 130.0f, 1));
  ASSERT_EQ(flushes.size(), 1u);
  EXPECT_EQ(flushes[0], std::make_pair(size_t{12}, false));
  EXPECT_EQ(cache.Size(), 7u);
  EXPECT_EQ(cache.Entries().front().Key, 13u);

  // Counts saturate; a returning cell with a classification keeps it.
  TCellCache small([](TCellCache&, bool) {});
  small.CacheCell(cell(7, 5.0f, 32000));
  small.CacheCell(cell(7, 5.0f, 1000, 20, 30));
  EXPECT_EQ(small.Entries().front().Count, 32767);
  EXPECT_EQ(small.Entries().front().Roughness, 20);
  EXPECT_EQ(small.Entries().front().Hardness, 30);
  small.CacheCell(cell(7, 5.0f, 1, 40, 60));
  EXPECT_EQ(small.Entries().front().Roughness, 20);  // one sample against 32767
}

TEST(CellCache, DepthsAreHeldToSixteenBits) {
  struct {
    double in;
    int16_t out;
  } cases[] = {{123.5, 124}, {122.5, 122}, {-0.5, 0}, {40000, 32767}, {-40000, -32768}, {NAN, 0}, {INFINITY, 32767}};
  for (auto& c : cases) EXPECT_EQ(CellDepthValue(c.in), c.out) << c.in;
}
