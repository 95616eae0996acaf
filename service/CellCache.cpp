/*
 * Folds single soundings into a cell's running means and merges finished cells into a short list
 * ordered by recent use. Averages are worked out in long double and narrowed only at the end. A
 * finished cell whose key is already listed is absorbed and rotated to the front; a new key may
 * first set off the flush callback and is then inserted.
 */
#include "service/CellCache.h"

#include <algorithm>
#include <cmath>

namespace hx {
namespace {

int16_t RoundedMean(long double value) {
  // Clamping comes before the cast, so 40000 becomes 32767 instead of wrapping; 2.5 rounds to 2
  // and 3.5 to 4.
  const long double r = std::nearbyint(value);  // the default rounding: halves to even
  return static_cast<int16_t>(std::clamp<long double>(r, INT16_MIN, INT16_MAX));
}

}  // namespace

void AddDepthSample(TCellCacheEntry& Cell, double Depth) {
  const int32_t n = Cell.Count;
  // The old mean counts n times: Count 3, Depth 10 and a new depth of 14 give (30 + 14) / 4 = 11.
  const long double mean = (static_cast<long double>(n) * Cell.Depth + Depth) / (n + 1.0L);
  Cell.Depth = static_cast<float>(mean);
  Cell.Count = std::min(n + 1, kMaxCellCount);
}

void AddClassificationSample(int32_t Roughness, int32_t Hardness, TCellCacheEntry& Cell, int32_t n) {
  if (Roughness == 0 && Hardness == 0) return;
  const int32_t hSum = static_cast<int32_t>(Cell.Hardness) * n + Hardness;
  const int32_t rSum = static_cast<int32_t>(Cell.Roughness) * n + Roughness;
  Cell.Hardness = RoundedMean(static_cast<long double>(hSum) / (n + 1));
  Cell.Roughness = RoundedMean(static_cast<long double>(rSum) / (n + 1));
}

void TCellCache::CacheCell(const TCellCacheEntry& Cell) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    TCellCacheEntry& e = entries_[i];
    if (e.Key != Cell.Key) continue;
    const int32_t a = e.Count;
    const int32_t b = Cell.Count;
    // Guards the division below; two cells without samples keep the entry's values.
    if (a + b > 0) {
      e.Depth = static_cast<float>((static_cast<long double>(a) * e.Depth + static_cast<long double>(b) * Cell.Depth) /
                                   (a + b));
      // The returning cell's classification counts too, weighted the same way;
      // a side without one (both 0) does not pull the other towards 0.
      const bool cellRH = Cell.Roughness != 0 || Cell.Hardness != 0;
      const bool entryRH = e.Roughness != 0 || e.Hardness != 0;
      if (cellRH && entryRH) {
        e.Hardness = RoundedMean((static_cast<long double>(a) * e.Hardness + static_cast<long double>(b) * Cell.Hardness) /
                                 (a + b));
        e.Roughness = RoundedMean(
            (static_cast<long double>(a) * e.Roughness + static_cast<long double>(b) * Cell.Roughness) / (a + b));
      } else if (cellRH) {
        e.Hardness = Cell.Hardness;
        e.Roughness = Cell.Roughness;
      }
    }
    e.Count = std::min(a + b, kMaxCellCount);
    // Moves the hit to the front and keeps the order of the others: A B C with a hit on C becomes
    // C A B.
    if (i != 0) std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(i),
                            entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return;
  }
  // The flush runs before the insertion, so the callback does not see the new cell.
  if (entries_.size() >= kCellCacheLimit) FlushCellCache(false);
  entries_.insert(entries_.begin(), Cell);
}

int16_t CellDepthValue(double depth) {
  // NaN would pass through the clamp unchanged, and casting it to an integer is undefined.
  if (std::isnan(depth)) return 0;
  if (std::isinf(depth)) return depth > 0 ? INT16_MAX : INT16_MIN;
  return RoundedMean(static_cast<long double>(depth));
}

}  // namespace hx
