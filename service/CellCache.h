#pragma once
// Running means of the soundings of one cell, and the small most-recently-used
// cache of finished cells that the logging worker keeps before they go to the
// cell tables.
#include <cstdint>
#include <functional>
#include <vector>

namespace hx {

constexpr int32_t kMaxCellCount = 32767;
constexpr size_t kCellCacheLimit = 12;

struct TCellCacheEntry {
  float Depth = 0;  // mean, in the run mode's depth units
  int32_t Count = 0;
  uint64_t Key = 0;
  int16_t Hardness = 0;
  int16_t Roughness = 0;
};

// One more depth: the running mean over the samples so far; the count stops
// at 32767, after which each sample still moves the mean by 1/32768 of its
// difference.
void AddDepthSample(TCellCacheEntry& Cell, double Depth);

// Folds a classification into the cell's means; n is the cell's count before
// the current sample. Nothing happens when both values are 0.
void AddClassificationSample(int32_t Roughness, int32_t Hardness, TCellCacheEntry& Cell, int32_t n);

// Index 0 is the most recently used entry.
class TCellCache {
 public:
  // Called when a new cell needs room (full = false: leave fewer than 12
  // entries) and at the end of a run (full = true: write every entry).
  using FlushFn = std::function<void(TCellCache& cache, bool all)>;

  explicit TCellCache(FlushFn flush) : flush_(std::move(flush)) {}

  // A cached cell of the same key absorbs the new one (weighted by counts)
  // and moves to the front; otherwise the cell is inserted at the front,
  // after a flush when the cache already holds 12 or more.
  void CacheCell(const TCellCacheEntry& Cell);
  void FlushCellCache(bool all) { flush_(*this, all); }

  std::vector<TCellCacheEntry>& Entries() { return entries_; }
  const std::vector<TCellCacheEntry>& Entries() const { return entries_; }
  size_t Size() const { return entries_.size(); }

 private:
  FlushFn flush_;
  std::vector<TCellCacheEntry> entries_;
};

// Depths as the cell tables keep them: rounded, halves to even, and held to
// the 16-bit range so that an absurd sounding cannot wrap into another depth.
int16_t CellDepthValue(double depth);

}  // namespace hx
