#pragma once
// Height data for terrain renderers, without any OpenGL.
//
// A THeightDataSource hands out square tiles (THeightData) of heights on an
// integer grid: GetData(xLeft, yTop, size, type) returns a tile whose cell
// (x, y), 0 <= x, y < size, holds the height of grid point (xLeft + x,
// yTop + y). Tiles are prepared on the calling thread by the source's
// virtual StartPreparingData, which fills the tile (Allocate, then write the
// rows) and ends by calling THeightDataSource::StartPreparingData, which
// marks it Ready; a source with nothing for that area sets the state to
// None ("no data") instead and returns.
//
// Tiles are counted references: every GetData must be matched by one
// Release. Released tiles stay in a pool (MaxPoolSize bytes) so that asking
// again is cheap. MarkDirty(area) flags the tiles that meet the area (any
// thread): a renderer checks Dirty() on the tiles it holds, releases the
// dirty ones and asks again; dirty tiles in the pool are dropped. OnDestroy
// of a tile runs when the tile is freed, on the thread that frees it.
//
// InterpolatedHeight(x, y) is the height between grid points; the base
// implementation fetches the tile around the point, sources override it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <vector>

namespace hx::sg {

enum class THeightDataType { Byte, SmallInt, Single };

// Queued and Preparing only show while a source prepares a tile; None is
// "no data here".
enum class THeightDataState { Queued, Preparing, Ready, None };

class THeightDataSource;

class THeightData {
 public:
  THeightData(THeightDataSource* owner, int xLeft, int yTop, int size, THeightDataType type);
  ~THeightData();
  THeightData(const THeightData&) = delete;
  THeightData& operator=(const THeightData&) = delete;

  THeightDataSource* Owner() const { return owner_; }
  int XLeft() const { return xLeft_; }
  int YTop() const { return yTop_; }
  int Size() const { return size_; }
  // The type the tile was asked for, and the type its storage has now.
  THeightDataType RequestedType() const { return requested_; }
  THeightDataType DataType() const { return type_; }

  THeightDataState DataState() const { return state_; }
  void SetDataState(THeightDataState s) { state_ = s; }

  // Storage of size x size values of the type, all zero. Replaces what the
  // tile held.
  void Allocate(THeightDataType type);
  bool Allocated() const { return !data_.empty(); }
  // Changes the storage type, converting the values (to Byte: clamped to
  // 0..255; to SmallInt: rounded and clamped to the 16-bit range).
  void ConvertTo(THeightDataType type);

  // Row y (x runs along it). Null when the storage has another type.
  uint8_t* ByteRow(int y);
  int16_t* SmallIntRow(int y);
  float* SingleRow(int y);
  const int16_t* SmallIntRow(int y) const { return const_cast<THeightData*>(this)->SmallIntRow(y); }

  // Value at (x, y) inside the tile, whatever the storage type; 0 when the
  // tile has no data.
  float Height(int x, int y) const;
  // Between points, inside the tile: the two triangles of each square.
  float InterpolatedHeight(float x, float y) const;
  // Extremes over the tile (0, 0 without data); kept until the data change.
  float HeightMin() const;
  float HeightMax() const;

  bool Dirty() const;
  // Bytes the tile's storage takes.
  size_t DataBytes() const { return data_.size(); }

  // Run when the tile is freed (renderers free what they made for it).
  std::function<void(THeightData*)> OnDestroy;
  // Free for the renderer's use.
  void* ObjectTag = nullptr;
  int Tag = 0;
  int Tag2 = 0;

 private:
  friend class THeightDataSource;
  void ComputeRange() const;

  THeightDataSource* owner_;
  int xLeft_, yTop_, size_;
  THeightDataType requested_, type_;
  THeightDataState state_ = THeightDataState::Queued;
  std::vector<unsigned char> data_;
  mutable bool rangeKnown_ = false;
  mutable float min_ = 0, max_ = 0;
  int uses_ = 0;      // guarded by the owner's pool lock
  bool dirty_ = false;  // guarded by the owner's pool lock
};

class THeightDataSource {
 public:
  THeightDataSource();
  virtual ~THeightDataSource();
  THeightDataSource(const THeightDataSource&) = delete;
  THeightDataSource& operator=(const THeightDataSource&) = delete;

  // A tile of the area, prepared; the same tile again while it is held or
  // pooled and not dirty. Never null.
  THeightData* GetData(int xLeft, int yTop, int size, THeightDataType type);
  // Gives back a tile of GetData. Unused tiles beyond MaxPoolSize bytes, and
  // unused dirty ones, are freed.
  void Release(THeightData* tile);

  // Flags every tile meeting the rectangle (inclusive grid points) or every
  // tile; thread-safe.
  void MarkDirty(int left, int top, int right, int bottom);
  void MarkDirty();
  // Frees every pooled (unused) tile.
  void Clear();
  // Marks made so far (raised by MarkDirty on any thread): a view whose
  // last frame saw another count draws again.
  uint64_t Changes() const { return changes_.load(std::memory_order_relaxed); }

  // Height between grid points.
  virtual float InterpolatedHeight(float x, float y);
  // Held by a renderer around a whole draw: a source whose data another
  // thread may write keeps it as it is meanwhile. Nothing by default.
  virtual void BeginDraw() {}
  virtual void EndDraw() {}

  // Pool limit in bytes for unused tiles (0: keep none).
  size_t MaxPoolSize = 0;
  // Tiles held or pooled (for tests and statistics).
  size_t TileCount() const;

 protected:
  // Fills the tile. Overrides end by calling this base version, which sets
  // the state to Ready unless it is None.
  virtual void StartPreparingData(THeightData* tile);

 private:
  friend class THeightData;
  mutable std::mutex poolLock_;
  std::atomic<uint64_t> changes_{0};
  std::list<THeightData*> tiles_;  // newest first
};

}  // namespace hx::sg
