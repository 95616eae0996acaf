#pragma once
// Gridding of scattered soundings and elevation samples by inverse-distance
// weighting, refined level by level from a coarse grid to the raster's
// resolution. Positions are Mercator metres (x east, y north); values are
// raster units (negative under water), land heights or integer
// roughness/hardness values.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hx {

// One sounding or elevation sample (12 bytes).
struct TDepthPoint {
  float x = 0, y = 0;
  float value = 0;
};
static_assert(sizeof(TDepthPoint) == 12);

// One roughness/hardness cell (16 bytes).
struct TRHPoint {
  float x = 0, y = 0;
  int32_t rough = 0;
  int32_t hard = 0;
};
static_assert(sizeof(TRHPoint) == 16);

using TDepthPoints = std::deque<TDepthPoint>;
using TRHPoints = std::deque<TRHPoint>;

// Room for grids' cells kept from one grid to the next (a build's levels,
// one build to the next): fresh room is zeroed page by page as the kernel
// hands it out, some 34 MB a build at 1024 cells, while kept room is only
// cleared. Safe to share between threads.
class TGridStore {
 public:
  // size zeroed cells, in the smallest room kept that holds them (or new).
  std::vector<double> Take(size_t size);
  void Give(std::vector<double>&& cells);
  // The room kept, in cells.
  size_t Kept() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<double>> free_;
};

// A square (in practice) grid of doubles, Cells[i][j] with i, j from 1;
// row and column 0 exist and stay 0. Zero after creation. A grid made with
// a store takes its room from it and gives it back when it goes; a copy
// has room of its own.
class TGrid {
 public:
  TGrid(int cols, int rows, TGridStore* store = nullptr);
  TGrid(const TGrid& other) : cols_(other.cols_), rows_(other.rows_), cells_(other.cells_) {}
  TGrid& operator=(const TGrid&) = delete;
  ~TGrid();
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  double& Cell(int i, int j) { return cells_[size_t(i) * size_t(rows_ + 1) + size_t(j)]; }
  double Cell(int i, int j) const { return cells_[size_t(i) * size_t(rows_ + 1) + size_t(j)]; }
  // Column i (counted from 1), rows 0 .. Rows().
  double* Column(int i) { return cells_.data() + size_t(i) * size_t(rows_ + 1); }
  const double* Column(int i) const { return cells_.data() + size_t(i) * size_t(rows_ + 1); }

 private:
  int cols_, rows_;
  std::vector<double> cells_;
  TGridStore* store_ = nullptr;
};

inline double InverseDistanceWeight(double dx, double dy, double c, double k) {
  return 1.0 / (dx * dx + c + k * dy * dy);
}

// Mercator bounds of the area a pass grids.
struct TGridBounds {
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

// Depth pass. The first fixedCount points are anchors (database cells), the
// next secondCount samples of the raw elevation files, the rest tile and
// global-grid samples. Thinning (thinSize > 0) deletes secondary points near
// anchors from the list, decrementing totalCount (and secondCount for
// second-class points). coarse may be null; window is the seeding reach h.
// With a store the grids take their room from it. With columnOrder each
// node's terms of a grid over 300 nodes a side are summed column by column
// of the points' cells (anchors first) rather than in list order: the same
// sums but for rounding in the last bits, at a fraction of the cache misses
// (the full build's driver).
std::unique_ptr<TGrid> RefineDepthGrid(const TGrid* coarse, int nx, int ny, const TGridBounds& b, TDepthPoints& points,
                                       int fixedCount, double c, double k, int thinSize, int window,
                                       int& totalCount, int& secondCount, TGridStore* store = nullptr,
                                       bool columnOrder = false);
// Reused buffers of the re-grid windows (one per caller; no allocation once
// they have grown).
struct TWindowWork {
  std::vector<TDepthPoint> points;
  std::vector<double> W, V, coarse, x, y;
};
// Where the points of a depth list lie: buckets over squares of Mercator
// metres (a power of two a side, the table wrapping every 128 squares), each
// point with its place in the list. A re-grid reads only the buckets in its
// reach instead of the whole list and still takes the points in list order.
// The index follows its list by the list's counters: points inserted at the
// head are added as they come, any other change rebuilds it at the next
// Sync. It holds a copy of every point (16 bytes each).
class TPointBuckets {
 public:
  // Brings the index up to the list: otherChanges counts the list's changes
  // other than head inserts, headInserts its head inserts (TPointList's
  // counters); bucketMetres is the wanted side of a square, and a side more
  // than 2x larger or 8x smaller than it rebuilds the index.
  void Sync(const TDepthPoints& points, uint64_t otherChanges, uint64_t headInserts, double bucketMetres);
  // Builds it anew for a list that no counters follow.
  void Rebuild(const TDepthPoints& points, double bucketMetres);
  size_t Size() const { return size_; }
  // The points with xlo < x < xhi and ylo < y < yhi, in list order, into
  // out (room for Size() points); returns how many.
  size_t Gather(float xlo, float xhi, float ylo, float yhi, TDepthPoint* out);

 private:
  struct Entry {
    float x, y, value;
    int32_t seq;  // the place in the list is seq - base_
  };
  static constexpr int kSide = 128;
  size_t KeyOf(float x, float y) const;

  std::vector<std::vector<Entry>> buckets_;
  std::vector<Entry> stray_;  // positions no square holds (not finite, far off)
  double side_ = 0, inverse_ = 0;
  int64_t base_ = 0;
  size_t size_ = 0;
  bool built_ = false;
  uint64_t otherChanges_ = 0, headInserts_ = 0;
  std::vector<uint16_t> keys_;  // Rebuild's buffer
  // Gather's buffers, grown once.
  std::vector<Entry> found_;
  std::vector<uint64_t> bits_;
  std::vector<uint32_t> ranks_;
};

// Nodes ilo .. ihi by jlo .. jhi of a grid, counted from 1, both ends in.
struct TNodeBox {
  int ilo = 1, ihi = 0, jlo = 1, jhi = 0;
};
// The levels of a re-grid window over b from a start grid (2 h - 1 nodes a
// side each, up to the first of at least last), every point an anchor
// (constant c, k = 1), each level seeded from the one before with reach
// window: the grid the depth pass gives level by level over the whole list,
// sum for sum, but the list is read once, only the points that can reach a
// level are visited, and no level allocates. With buckets (in step with
// points) the first level's points come from the buckets in its reach.
// With wanted, only the last level's nodes in that box are made (each the
// same sum as without it) and the rest of the grid is left undefined: each
// level then sums only the nodes that feed the box, and the points that
// reach them.
std::unique_ptr<TGrid> RefineWindowFrom(const TGrid& start, int last, const TGridBounds& b, const TDepthPoints& points,
                                        double c, int window, TWindowWork& work, TPointBuckets* buckets = nullptr,
                                        const TNodeBox* wanted = nullptr);
// Roughness/hardness pass: selector 1 grids the hardness, any other the
// roughness. Points from index limit on only fill cells nothing else reached.
std::unique_ptr<TGrid> RefineClassGrid(int selector, const TGrid* coarse, int nx, int ny, const TGridBounds& b,
                                       const TRHPoints& points, int limit, double c, double k,
                                       TGridStore* store = nullptr);
// Land pass. Values not above 0 become -1 in the list itself and force -1
// into their cells.
std::unique_ptr<TGrid> RefineLandGrid(const TGrid* coarse, int nx, int ny, const TGridBounds& b, TDepthPoints& points,
                                      double c, double k, TGridStore* store = nullptr);

// A rectangle of raster cells (inclusive), as the drivers take it.
struct TCellRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// What the multi-level drivers need of the height source.
struct TGridContext {
  int cellSize = 40;            // metres
  bool manyFileSamples = false;  // more than 100 raw elevation-file samples
  int databaseCells = 0;
  int smoothLevel = 0;           // seeding reach of the depth pass
  int* thinSize = nullptr;       // the source's thinning size (GridDepth sets it)
  int* totalCount = nullptr;     // counters the thinning decrements
  int* secondCount = nullptr;
  // Progress message 1124 (wParam, lParam); may be empty.
  std::function<void(int, int)> progress;
  // Failures of the roughness/hardness and land passes are appended here
  // (" Error in refine. Error=..."); without it they are shown.
  std::string* errors = nullptr;
  // Where the full-build drivers' grids take their room (may be null).
  TGridStore* store = nullptr;
};

// Full-build drivers: k = cos^2 of the area's south latitude.
std::unique_ptr<TGrid> GridDepth(TDepthPoints& points, int fixedCount, int startSize, const TCellRect& rect, double c,
                                 const TGridBounds& b, TGridContext& ctx);
std::unique_ptr<TGrid> GridRH(int selector, const TRHPoints& points, int limit, const TCellRect& rect, double c,
                              const TGridBounds& b, TGridContext& ctx);
std::unique_ptr<TGrid> GridLand(TDepthPoints& points, const TCellRect& rect, double c, const TGridBounds& b,
                                TGridContext& ctx);
// Window drivers of the re-grids: k = 1, sizes 2, 3, 5, 9, 17 ... up to the
// first that is at least the rectangle's width and height (Right - Left,
// Bottom - Top); a caller that reads node i + 1 for cell i passes a
// rectangle one cell wider. With a start grid (2 or 3 nodes a side, the
// raster under the window) the levels up to its size are that grid instead
// of gridded points.
std::unique_ptr<TGrid> RegridDepthWindow(TDepthPoints& points, int fixedCount, const TCellRect& rect, double c,
                                         const TGridBounds& b, TGridContext& ctx, const TGrid* start = nullptr);
std::unique_ptr<TGrid> RegridRHWindow(int selector, const TRHPoints& points, int limit, const TCellRect& rect,
                                      double c, const TGridBounds& b, TGridContext& ctx,
                                      const TGrid* start = nullptr);

// A point list several threads share: records by value, new entries cheap at
// the head, a counter that grows with every change. Lock() gives the list to
// one thread at a time.
template <typename T>
class TPointList {
 public:
  class Access {
   public:
    explicit Access(TPointList& l) : lock_(l.mutex_), list_(l) {}
    std::deque<T>& operator*() { return list_.items_; }
    std::deque<T>* operator->() { return &list_.items_; }
    // Call after changing the list through this access.
    void Changed() { ++list_.changes_; }
    // A new entry at the head (counted apart, so an index of the list can
    // follow it without a rebuild).
    void PushHead(const T& p) {
      list_.items_.push_front(p);
      ++list_.changes_;
      ++list_.headInserts_;
    }
    uint64_t Changes() const { return list_.changes_; }
    uint64_t HeadInserts() const { return list_.headInserts_; }
    uint64_t OtherChanges() const { return list_.changes_ - list_.headInserts_; }

   private:
    std::unique_lock<std::mutex> lock_;
    TPointList& list_;
  };

  Access Lock() { return Access(*this); }
  void InsertHead(const T& p) {
    std::lock_guard<std::mutex> g(mutex_);
    items_.push_front(p);
    ++changes_;
    ++headInserts_;
  }
  void Append(const T& p) {
    std::lock_guard<std::mutex> g(mutex_);
    items_.push_back(p);
    ++changes_;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(mutex_);
    std::deque<T>().swap(items_);
    ++changes_;
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(mutex_);
    return items_.size();
  }
  uint64_t Changes() {
    std::lock_guard<std::mutex> g(mutex_);
    return changes_;
  }

 private:
  std::mutex mutex_;
  std::deque<T> items_;
  uint64_t changes_ = 0;
  uint64_t headInserts_ = 0;  // of changes_
};

}  // namespace hx
