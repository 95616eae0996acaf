/*
 * Hands out square tiles of heights, counts their users, pools the unused ones and answers height
 * queries inside them. GetData finds or builds a tile, StartPreparingData fills it, and Release
 * returns it to the pool or frees it. Once a tile is listed, its use count and dirty flag are
 * shared between threads under poolLock_. Tiles are deleted after that lock is let go, because
 * OnDestroy runs a caller's code, which may call Dirty or TileCount and so take the lock again.
 */
#include "scenegraph/HeightData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace hx::sg {

namespace {

size_t ElementBytes(THeightDataType t) {
  switch (t) {
    case THeightDataType::Byte: return 1;
    case THeightDataType::SmallInt: return 2;
    case THeightDataType::Single: return 4;
  }
  return 4;
}

}  // namespace

THeightData::THeightData(THeightDataSource* owner, int xLeft, int yTop, int size, THeightDataType type)
    : owner_(owner), xLeft_(xLeft), yTop_(yTop), size_(std::max(size, 0)), requested_(type), type_(type) {}

// The callback runs before the members are destroyed, so it can still read the tile's heights and
// tags.
THeightData::~THeightData() {
  if (OnDestroy) OnDestroy(this);
}

void THeightData::Allocate(THeightDataType type) {
  type_ = type;
  data_.assign(size_t(size_) * size_t(size_) * ElementBytes(type), 0);
  rangeKnown_ = false;
}

void THeightData::ConvertTo(THeightDataType type) {
  if (type == type_) return;
  if (data_.empty()) {
    type_ = type;
    return;
  }
  // Heights are read out as floats first, because Allocate zeroes the storage and changes the type
  // that Height goes by. Going to Byte, 300.4 rounds to 300 and is stored as 255.
  const size_t n = size_t(size_) * size_t(size_);
  std::vector<float> values(n);
  for (int y = 0; y < size_; ++y)
    for (int x = 0; x < size_; ++x) values[size_t(y) * size_ + x] = Height(x, y);
  Allocate(type);
  for (size_t i = 0; i < n; ++i) {
    const float v = values[i];
    switch (type) {
      case THeightDataType::Byte:
        data_[i] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
        break;
      case THeightDataType::SmallInt: {
        int16_t s = int16_t(std::clamp(std::lround(v), -32768L, 32767L));
        std::memcpy(&data_[i * 2], &s, 2);
        break;
      }
      case THeightDataType::Single:
        std::memcpy(&data_[i * 4], &v, 4);
        break;
    }
  }
}

uint8_t* THeightData::ByteRow(int y) {
  if (type_ != THeightDataType::Byte || data_.empty() || y < 0 || y >= size_) return nullptr;
  return data_.data() + size_t(y) * size_;
}

int16_t* THeightData::SmallIntRow(int y) {
  if (type_ != THeightDataType::SmallInt || data_.empty() || y < 0 || y >= size_) return nullptr;
  rangeKnown_ = false;  // a writable row may change the extremes
  return reinterpret_cast<int16_t*>(data_.data()) + size_t(y) * size_;
}

float* THeightData::SingleRow(int y) {
  if (type_ != THeightDataType::Single || data_.empty() || y < 0 || y >= size_) return nullptr;
  rangeKnown_ = false;
  return reinterpret_cast<float*>(data_.data()) + size_t(y) * size_;
}

float THeightData::Height(int x, int y) const {
  if (data_.empty() || x < 0 || y < 0 || x >= size_ || y >= size_) return 0.0f;
  const size_t i = size_t(y) * size_ + x;
  switch (type_) {
    case THeightDataType::Byte: return data_[i];
    case THeightDataType::SmallInt: {
      int16_t s;
      std::memcpy(&s, &data_[i * 2], 2);
      return s;
    }
    case THeightDataType::Single: {
      float f;
      std::memcpy(&f, &data_[i * 4], 4);
      return f;
    }
  }
  return 0.0f;
}

float THeightData::InterpolatedHeight(float x, float y) const {
  if (size_ < 2) return Height(0, 0);
  x = std::clamp(x, 0.0f, float(size_ - 1));
  y = std::clamp(y, 0.0f, float(size_ - 1));
  // Stopping one short of the last column and row keeps the + 1 neighbours inside the tile; at the
  // far edge the fraction is then 1.
  int ix = std::min(int(x), size_ - 2), iy = std::min(int(y), size_ - 2);
  const float fx = x - ix, fy = y - iy;
  if (fx + fy <= 1.0f) {
    const float h = Height(ix, iy);
    return h + (Height(ix + 1, iy) - h) * fx + (Height(ix, iy + 1) - h) * fy;
  }
  // The far triangle is measured back from its corner (ix + 1, iy + 1). With 50 there, 20 at (ix,
  // iy + 1), 10 at (ix + 1, iy) and both fractions 0.75, the height is 50 - 7.5 - 10 = 32.5. On
  // the shared diagonal both formulas agree, so there is no step.
  const float h = Height(ix + 1, iy + 1);
  return h + (Height(ix, iy + 1) - h) * (1 - fx) + (Height(ix + 1, iy) - h) * (1 - fy);
}

// Writes mutable fields from const getters, so two threads must not ask one tile for its extremes
// at the same time without a lock of their own.
void THeightData::ComputeRange() const {
  if (rangeKnown_) return;
  min_ = max_ = 0.0f;
  if (!data_.empty() && size_ > 0) {
    min_ = std::numeric_limits<float>::max();
    max_ = std::numeric_limits<float>::lowest();
    for (int y = 0; y < size_; ++y)
      for (int x = 0; x < size_; ++x) {
        const float h = Height(x, y);
        min_ = std::min(min_, h);
        max_ = std::max(max_, h);
      }
  }
  rangeKnown_ = true;
}

float THeightData::HeightMin() const {
  ComputeRange();
  return min_;
}

float THeightData::HeightMax() const {
  ComputeRange();
  return max_;
}

bool THeightData::Dirty() const {
  if (!owner_) return dirty_;
  std::lock_guard<std::mutex> g(owner_->poolLock_);
  return dirty_;
}

THeightDataSource::THeightDataSource() = default;

// Held tiles are freed too, so holders must be done with theirs before the source is destroyed.
THeightDataSource::~THeightDataSource() {
  std::list<THeightData*> all;
  {
    std::lock_guard<std::mutex> g(poolLock_);
    all.swap(tiles_);
  }
  for (THeightData* t : all) delete t;
}

THeightData* THeightDataSource::GetData(int xLeft, int yTop, int size, THeightDataType type) {
  std::vector<THeightData*> freed;
  THeightData* found = nullptr;
  {
    std::lock_guard<std::mutex> g(poolLock_);
    for (auto it = tiles_.begin(); it != tiles_.end();) {
      THeightData* t = *it;
      // The walk goes on after a match so that every unused dirty tile is dropped. A dirty tile
      // still held stays listed until its holder releases it.
      if (t->uses_ == 0 && t->dirty_) {
        freed.push_back(t);
        it = tiles_.erase(it);
        continue;
      }
      // Matched by the requested type, since the source may have stored the heights in another.
      if (!found && !t->dirty_ && t->xLeft_ == xLeft && t->yTop_ == yTop && t->size_ == size &&
          t->requested_ == type) {
        found = t;
        ++t->uses_;
      }
      ++it;
    }
  }
  for (THeightData* t : freed) delete t;
  if (found) return found;

  auto* tile = new THeightData(this, xLeft, yTop, size, type);
  tile->uses_ = 1;
  tile->state_ = THeightDataState::Preparing;
  StartPreparingData(tile);
  {
    std::lock_guard<std::mutex> g(poolLock_);
    tiles_.push_front(tile);
  }
  return tile;
}

void THeightDataSource::Release(THeightData* tile) {
  if (!tile) return;
  std::vector<THeightData*> freed;
  {
    std::lock_guard<std::mutex> g(poolLock_);
    if (tile->uses_ > 0) --tile->uses_;
    // A limit of zero needs its own test: a tile without storage adds 0 bytes and would never
    // exceed it.
    if (tile->uses_ == 0 && (tile->dirty_ || MaxPoolSize == 0)) {
      tiles_.remove(tile);
      freed.push_back(tile);
    }
    // Keep the newest unused tiles within the pool limit.
    size_t pooled = 0;
    // Freed tiles still count in pooled, so after the first one over the limit every older unused
    // tile goes too: with a limit of 100 bytes and tiles of 60, 60 and 10, only the newest stays.
    // Age goes by creation, as GetData does not move a tile it finds.
    for (auto it = tiles_.begin(); it != tiles_.end();) {
      THeightData* t = *it;
      if (t->uses_ == 0) {
        pooled += t->DataBytes();
        if (pooled > MaxPoolSize) {
          freed.push_back(t);
          it = tiles_.erase(it);
          continue;
        }
      }
      ++it;
    }
  }
  for (THeightData* t : freed) delete t;
}

void THeightDataSource::MarkDirty(int left, int top, int right, int bottom) {
  changes_.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> g(poolLock_);
  for (THeightData* t : tiles_) {
    // These are the last grid points covered: a tile at 0 with size 4 ends at 3, so a change
    // starting at 3 meets it and one starting at 4 does not.
    const int r = t->xLeft_ + t->size_ - 1, b = t->yTop_ + t->size_ - 1;
    if (t->xLeft_ <= right && r >= left && t->yTop_ <= bottom && b >= top) t->dirty_ = true;
  }
}

void THeightDataSource::MarkDirty() {
  changes_.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> g(poolLock_);
  for (THeightData* t : tiles_) t->dirty_ = true;
}

void THeightDataSource::Clear() {
  std::vector<THeightData*> freed;
  {
    std::lock_guard<std::mutex> g(poolLock_);
    for (auto it = tiles_.begin(); it != tiles_.end();) {
      if ((*it)->uses_ == 0) {
        freed.push_back(*it);
        it = tiles_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (THeightData* t : freed) delete t;
}

size_t THeightDataSource::TileCount() const {
  std::lock_guard<std::mutex> g(poolLock_);
  return tiles_.size();
}

float THeightDataSource::InterpolatedHeight(float x, float y) {
  // A small tile around the point; enough for sources that only deliver tiles.
  const int ix = int(std::floor(x)), iy = int(std::floor(y));
  THeightData* t = GetData(ix, iy, 2, THeightDataType::Single);
  float h = 0.0f;
  if (t->DataState() == THeightDataState::Ready) h = t->InterpolatedHeight(x - ix, y - iy);
  Release(t);
  return h;
}

void THeightDataSource::StartPreparingData(THeightData* tile) {
  if (tile->DataState() != THeightDataState::None) tile->SetDataState(THeightDataState::Ready);
}

}  // namespace hx::sg
