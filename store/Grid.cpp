#include "store/Grid.h"

#include <bit>
#include <climits>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>
#include <stdexcept>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/Mercator.h"
#include "foundation/UserMessage.h"

namespace hx {

std::vector<double> TGridStore::Take(size_t size) {
  std::vector<double> cells;
  {
    std::lock_guard<std::mutex> g(mutex_);
    size_t best = free_.size();
    for (size_t i = 0; i < free_.size(); ++i)
      if (free_[i].capacity() >= size && (best == free_.size() || free_[i].capacity() < free_[best].capacity()))
        best = i;
    if (best < free_.size()) {
      cells = std::move(free_[best]);
      free_.erase(free_.begin() + ptrdiff_t(best));
    }
  }
  cells.assign(size, 0.0);
  return cells;
}

void TGridStore::Give(std::vector<double>&& cells) {
  if (cells.capacity() == 0) return;
  std::lock_guard<std::mutex> g(mutex_);
  free_.push_back(std::move(cells));
}

size_t TGridStore::Kept() const {
  std::lock_guard<std::mutex> g(mutex_);
  size_t n = 0;
  for (const auto& v : free_) n += v.capacity();
  return n;
}

TGrid::TGrid(int cols, int rows, TGridStore* store) : cols_(cols), rows_(rows), store_(store) {
  if (cols < 1 || rows < 1) throw std::invalid_argument("grid size must be at least 1");
  const size_t size = size_t(cols + 1) * size_t(rows + 1);
  if (store) cells_ = store->Take(size);
  else cells_.assign(size, 0.0);
}

TGrid::~TGrid() {
  if (store_) store_->Give(std::move(cells_));
}

namespace {

// Node positions of a grid over the bounds, indexed by cell (1-based).
struct Nodes {
  std::vector<double> x, y;
  Nodes(int nx, int ny, const TGridBounds& b) : x(size_t(nx) + 1), y(size_t(ny) + 1) {
    for (int i = 0; i < nx; ++i) x[size_t(i) + 1] = b.xmin + (b.xmax - b.xmin) * i / (nx - 1);
    for (int j = 0; j < ny; ++j) y[size_t(j) + 1] = b.ymin + (b.ymax - b.ymin) * j / (ny - 1);
  }
};

// The base cell of a coordinate: Trunc((v - lo) (n - 1) / (hi - lo)) + 1.
// Far-off (or non-finite) positions give a cell that touches nothing.
inline int BaseCell(double v, double lo, double hi, int n) {
  const double t = (v - lo) * (n - 1) / (hi - lo);
  if (!(t > -2.0 && t < double(n) + 1.0)) return -10;
  return int(t) + 1;  // int() truncates toward zero
}

void CheckSize(int nx, int ny) {
  if (nx < 2 || ny < 2) throw std::invalid_argument("a refined grid needs at least 2 x 2 nodes");
}

// Seeds W and V from a coarse grid: coarse node (a, b) centres on cell
// (2a + 1, 2b + 1) and reaches h cells each way.
template <typename Skip>
void Seed(const TGrid& coarse, int nx, int ny, const TGridBounds& b, const Nodes& nodes, double c, double k, int h,
          TGrid& W, TGrid& V, Skip skip) {
  const int cnx = coarse.Cols(), cny = coarse.Rows();
  for (int a = 0; a < cnx; ++a) {
    const double cx = b.xmin + (b.xmax - b.xmin) * a / (cnx - 1);
    const int p0 = 2 * a + 1;
    for (int bb = 0; bb < cny; ++bb) {
      const double cy = b.ymin + (b.ymax - b.ymin) * bb / (cny - 1);
      const int q0 = 2 * bb + 1;
      const double value = coarse.Cell(a + 1, bb + 1);
      for (int p = std::max(1, p0 - h); p <= std::min(nx, p0 + h); ++p)
        for (int q = std::max(1, q0 - h); q <= std::min(ny, q0 + h); ++q) {
          if (skip(p, q)) continue;
          const double w = InverseDistanceWeight(nodes.x[size_t(p)] - cx, nodes.y[size_t(q)] - cy, c, k);
          W.Cell(p, q) += w;
          V.Cell(p, q) += w * value;
        }
    }
  }
}

void Normalise(int nx, int ny, const TGrid& W, TGrid& V) {
  for (int i = 1; i <= nx; ++i)
    for (int j = 1; j <= ny; ++j) {
      const double w = W.Cell(i, j);
      if (w != 0.0) V.Cell(i, j) /= w;
    }
}

// Seed and Normalise of the depth pass in one pass over the new grid, from
// the points' weight and value sums side by side into V: each node takes
// the coarse nodes that reach it (none without seeds) in the order Seed adds
// them (a, then b, rising) with the same weights, so every sum is Seed's to
// the bit, but the grid is read and written once, by columns.
void SeedAndNormalise(const TGrid* seeds, int nx, int ny, const TGridBounds& b, const Nodes& nodes, double c,
                      double k, int h, const double* sums, TGrid& V) {
  if (!seeds) {
    for (int p = 1; p <= nx; ++p) {
      const double* s = sums + 2 * size_t(p) * size_t(ny + 1);
      double* v = V.Column(p);
      for (int q = 1; q <= ny; ++q) v[q] = s[2 * q] != 0.0 ? s[2 * q + 1] / s[2 * q] : s[2 * q + 1];
    }
    return;
  }
  const TGrid& coarse = *seeds;
  const int cnx = coarse.Cols(), cny = coarse.Rows();
  // Coarse index a reaches fine index p when |p - (2 a + 1)| <= h: at most
  // h + 1 of them. For each fine index, the first one, how many, and each
  // one's part of the weight's denominator (dx dx + c across, k dy dy up).
  struct Reaches {
    std::vector<int> first, count;
    std::vector<double> part;
    int most;
  };
  auto reach = [&](int n, int cn, bool across) {
    Reaches r{std::vector<int>(size_t(n) + 1), std::vector<int>(size_t(n) + 1), {}, std::max(h + 1, 1)};
    r.part.assign((size_t(n) + 1) * size_t(r.most), 0.0);
    for (int p = 1; p <= n; ++p) {
      const int lo = p - 1 - h, hi = p - 1 + h;  // 2 a within these
      const int a0 = std::max(0, lo >= 0 ? (lo + 1) / 2 : -(-lo / 2)), a1 = std::min(cn - 1, hi / 2);
      r.first[size_t(p)] = a0;
      r.count[size_t(p)] = std::max(0, a1 - a0 + 1);
      for (int a = a0; a <= a1; ++a) {
        double& part = r.part[size_t(p) * size_t(r.most) + size_t(a - a0)];
        if (across) {
          const double cx = b.xmin + (b.xmax - b.xmin) * a / (cn - 1);
          const double dx = nodes.x[size_t(p)] - cx;
          part = dx * dx + c;
        } else {
          const double cy = b.ymin + (b.ymax - b.ymin) * a / (cn - 1);
          const double dy = nodes.y[size_t(p)] - cy;
          part = k * dy * dy;
        }
      }
    }
    return r;
  };
  const Reaches xs = reach(nx, cnx, true), ys = reach(ny, cny, false);
  for (int p = 1; p <= nx; ++p) {
    const double* s = sums + 2 * size_t(p) * size_t(ny + 1);
    double* v = V.Column(p);
    const int a0 = xs.first[size_t(p)], na = xs.count[size_t(p)];
    const double* ax = &xs.part[size_t(p) * size_t(xs.most)];
    for (int q = 1; q <= ny; ++q) {
      double ws = s[2 * q], vs = s[2 * q + 1];
      const int b0 = ys.first[size_t(q)], nb = ys.count[size_t(q)];
      const double* by = &ys.part[size_t(q) * size_t(ys.most)];
      for (int t = 0; t < na; ++t) {
        const double* values = coarse.Column(a0 + t + 1) + (b0 + 1);
        for (int u = 0; u < nb; ++u) {
          const double weight = 1.0 / (ax[t] + by[u]);
          ws += weight;
          vs += weight * values[u];
        }
      }
      v[q] = ws != 0.0 ? vs / ws : vs;
    }
  }
}

// Thinning: deletes secondary points that lie near anchors (and tile or
// global-grid samples that lie near raw-file samples) on a thinSize grid.
void Thin(TDepthPoints& points, int fixedCount, const TGridBounds& b, int thinSize, int& totalCount,
          int& secondCount) {
  TGrid T(thinSize, thinSize);
  auto cellOf = [&](const TDepthPoint& p, int& cx, int& cy) {
    cx = BaseCell(p.x, b.xmin, b.xmax, thinSize);
    cy = BaseCell(p.y, b.ymin, b.ymax, thinSize);
  };
  const int count = int(points.size());
  const int fixed = std::min(fixedCount, count);
  for (int n = 0; n < fixed; ++n) {
    int cx, cy;
    cellOf(points[size_t(n)], cx, cy);
    if (cx >= 1 && cx <= thinSize && cy >= 1 && cy <= thinSize) T.Cell(cx, cy) = 1.0;
  }
  auto strictlyInside = [&](int cx, int cy) { return cx >= 1 && cx < thinSize && cy >= 1 && cy < thinSize; };

  // Deleting from the top down never moves a point still to be visited, so
  // the deletions are marked and the list compacted once.
  std::vector<char> dead(size_t(count), 0);
  for (int n = count - 1; n >= fixed; --n) {
    int cx, cy;
    cellOf(points[size_t(n)], cx, cy);
    const bool second = n < fixedCount + secondCount;
    bool del = !strictlyInside(cx, cy);
    for (int i = cx - 1; !del && i <= cx + 1; ++i)
      for (int j = cy - 1; j <= cy + 1; ++j) {
        if (T.Cell(i, j) == 1.0) {
          del = true;
          break;
        }
        if (second) T.Cell(i, j) = 2.0;
      }
    if (del) {
      dead[size_t(n)] = 1;
      --totalCount;
      if (second) --secondCount;
    }
  }
  auto compact = [&] {
    size_t out = 0;
    for (size_t i = 0; i < points.size(); ++i)
      if (!dead[i]) points[out++] = points[i];
    points.resize(out);
  };
  compact();

  const int after = int(points.size());
  dead.assign(size_t(after), 0);
  bool any = false;
  for (int n = after - 1; n >= fixedCount + secondCount && n >= 0; --n) {
    int cx, cy;
    cellOf(points[size_t(n)], cx, cy);
    bool del = !strictlyInside(cx, cy);
    for (int i = cx - 1; !del && i <= cx + 1; ++i)
      for (int j = cy - 1; j <= cy + 1; ++j)
        if (T.Cell(i, j) == 2.0) {
          del = true;
          break;
        }
    if (del) {
      dead[size_t(n)] = 1;
      --totalCount;
      any = true;
    }
  }
  if (any) compact();
}

void ReportRefineError(TGridContext* ctx, const char* what) {
  const std::string text = std::string(" Error in refine. Error=") + what;
  if (ctx && ctx->errors) *ctx->errors += text + "\r";
  else ShowUserMessage(text);
}

}  // namespace

std::unique_ptr<TGrid> RefineDepthGrid(const TGrid* coarse, int nx, int ny, const TGridBounds& b, TDepthPoints& points,
                                       int fixedCount, double c, double k, int thinSize, int window,
                                       int& totalCount, int& secondCount, TGridStore* store, bool columnOrder) {
  CheckSize(nx, ny);
  if (thinSize > 0 && fixedCount != int(points.size()))
    Thin(points, fixedCount, b, thinSize, totalCount, secondCount);
  // The weight and value sums of each node side by side (one cache line
  // for both; node (i, j) at 2 (i (ny + 1) + j)).
  const size_t cells = size_t(nx + 1) * size_t(ny + 1);
  std::vector<double> sums = store ? store->Take(2 * cells) : std::vector<double>(2 * cells, 0.0);
  double* acc = sums.data();
  // The marks of the anchors' cells are read only for the other points.
  const bool marks = fixedCount < int(points.size());
  TGrid M(marks ? nx : 1, marks ? ny : 1, marks ? store : nullptr);
  auto V = std::make_unique<TGrid>(nx, ny, store);

  const Nodes nodes(nx, ny, b);
  const double cAnchor = c, cOther = 40.0 * c;
  // The points lie anywhere in the grid, so in list order each one's nodes
  // are a few cache misses away: their cells are worked out first and
  // fetched a few points ahead. With columnOrder the points are taken
  // column by column of their cells instead (anchors first, each class in
  // list order within a column), so the grid is swept once: every node
  // gets the same terms, summed in another order.
  struct Base {
    int col, row;
    uint32_t place;
    float x, y, value;
  };
  static thread_local std::vector<Base> bases, sorted;
  static thread_local std::vector<uint32_t> starts;
  bases.resize(points.size());
  {
    uint32_t m = 0;
    for (const TDepthPoint& p : points) {
      bases[m] = {BaseCell(p.x, b.xmin, b.xmax, nx), BaseCell(p.y, b.ymin, b.ymax, ny), m, p.x, p.y, p.value};
      ++m;
    }
  }
  // A grid of a few hundred nodes a side stays in the cache in any order.
  if (columnOrder && nx > 300 && points.size() < size_t(UINT32_MAX)) {
    // A counting sort by class and column (cells before the first column
    // and past the last count as theirs: they touch at most its nodes).
    const int lanes = nx + 2;
    starts.assign(2 * size_t(lanes) + 1, 0);
    auto lane = [&](const Base& e) {
      const int col = std::clamp(e.col, 0, nx + 1);
      return size_t(int(e.place) < fixedCount ? 0 : lanes) + size_t(col);
    };
    for (const Base& e : bases) ++starts[lane(e) + 1];
    for (size_t l = 1; l < starts.size(); ++l) starts[l] += starts[l - 1];
    sorted.resize(bases.size());
    for (const Base& e : bases) sorted[starts[lane(e)]++] = e;
    bases.swap(sorted);
  }
  constexpr size_t kAhead = 12;
  auto fetch = [&](size_t m) {
    const Base& e = bases[m];
    const int i = e.col, j = e.row;
    if (i < 1 || i > nx || j < 0 || j > ny) return;
    const size_t at = 2 * (size_t(i) * size_t(ny + 1) + size_t(j));
    __builtin_prefetch(acc + at, 1);
    __builtin_prefetch(acc + at + 3, 1);
    if (i < nx) {
      __builtin_prefetch(acc + at + 2 * size_t(ny + 1), 1);
      __builtin_prefetch(acc + at + 2 * size_t(ny + 1) + 3, 1);
    }
    if (marks) __builtin_prefetch(&M.Cell(i, j), 1);
  };
  for (size_t m = 0; m < bases.size(); ++m) {
    if (m + kAhead < bases.size()) fetch(m + kAhead);
    const Base& e = bases[m];
    const int col = e.col, row = e.row;
    const Base& p = e;
    const bool anchor = int(e.place) < fixedCount;
#if defined(__SSE2__)
    // Four nodes inside the grid and no marks to mind: the four weights
    // two at a time, each node's pair of sums in one add (the same
    // operations as below).
    if (!marks && col >= 1 && col < nx && row >= 1 && row < ny) {
      const double px = p.x, py = p.y, cp = anchor ? cAnchor : cOther;
      const double dx0 = nodes.x[size_t(col)] - px, dx1 = nodes.x[size_t(col) + 1] - px;
      const double dy0 = nodes.y[size_t(row)] - py, dy1 = nodes.y[size_t(row) + 1] - py;
      const __m128d across = _mm_set_pd(k * dy1 * dy1, k * dy0 * dy0), one = _mm_set1_pd(1.0);
      const __m128d value = _mm_set1_pd(double(p.value));
      double* node = acc + 2 * (size_t(col) * size_t(ny + 1) + size_t(row));
      for (const double dx : {dx0, dx1}) {
        const __m128d w = _mm_div_pd(one, _mm_add_pd(_mm_set1_pd(dx * dx + cp), across));
        const __m128d wv = _mm_mul_pd(w, value);
        _mm_storeu_pd(node, _mm_add_pd(_mm_loadu_pd(node), _mm_unpacklo_pd(w, wv)));
        _mm_storeu_pd(node + 2, _mm_add_pd(_mm_loadu_pd(node + 2), _mm_unpackhi_pd(w, wv)));
        node += 2 * size_t(ny + 1);
      }
      continue;
    }
#endif
    for (int i = col; i <= col + 1; ++i) {
      if (i < 1 || i > nx) continue;
      const double dx = nodes.x[size_t(i)] - p.x;
      for (int j = row; j <= row + 1; ++j) {
        if (j < 1 || j > ny) continue;
        if (anchor) {
          if (marks) M.Cell(i, j) = 1.0;
        } else if (M.Cell(i, j) == 1.0) {
          continue;
        }
        const double w = InverseDistanceWeight(dx, nodes.y[size_t(j)] - p.y, anchor ? cAnchor : cOther, k);
        double* node = acc + 2 * (size_t(i) * size_t(ny + 1) + size_t(j));
        node[0] += w;
        node[1] += w * p.value;
      }
    }
  }
  SeedAndNormalise(coarse, nx, ny, b, nodes, c, k, window, acc, *V);
  if (store) store->Give(std::move(sums));
  return V;
}

namespace {

// Whether a point can reach a level of n nodes a side over b: it touches
// the two nodes around it, so it reaches from 2 / (n - 1) of the width
// before the bounds to n / (n - 1) after their start. The margin is far
// wider than any rounding, and the limits are rounded outwards to the
// points' own floats: a point let in that reaches no node adds nothing.
struct Reach {
  float xlo, xhi, ylo, yhi;
  Reach(const TGridBounds& b, int n) { Set(b, -2.0 / (n - 1) - 0.01, double(n) / (n - 1) + 0.01); }
  // The points that reach nodes box.ilo .. box.ihi (and jlo .. jhi) of n: a
  // point t cells from the first node touches nodes int(t) + 1 and
  // int(t) + 2, so it reaches node lo from t = lo - 2 on, and (int()
  // truncates towards zero) nodes 1 and 2 from a cell further out; the same
  // margin as above.
  Reach(const TGridBounds& b, int n, const TNodeBox& box) {
    const double cell = 1.0 / (n - 1);
    auto from = [&](int lo) { return (lo >= 3 ? lo - 2 : lo - 3) * cell - 0.01; };
    Set(b, from(box.ilo), box.ihi * cell + 0.01, from(box.jlo), box.jhi * cell + 0.01);
  }
  void Set(const TGridBounds& b, double lo, double hi) { Set(b, lo, hi, lo, hi); }
  void Set(const TGridBounds& b, double lo, double hi, double vlo, double vhi) {
    const float down = -std::numeric_limits<float>::infinity(), up = std::numeric_limits<float>::infinity();
    xlo = std::nextafter(float(b.xmin + lo * (b.xmax - b.xmin)), down);
    xhi = std::nextafter(float(b.xmin + hi * (b.xmax - b.xmin)), up);
    ylo = std::nextafter(float(b.ymin + vlo * (b.ymax - b.ymin)), down);
    yhi = std::nextafter(float(b.ymin + vhi * (b.ymax - b.ymin)), up);
  }
  // No branches: which points reach is as good as random.
  bool operator()(const TDepthPoint& p) const { return (p.x > xlo) & (p.x < xhi) & (p.y > ylo) & (p.y < yhi); }
};

// A bucket side: the power of two of metres nearest below the wanted one.
double BucketSide(double metres) {
  if (!(metres >= 1.0 && metres < 1e9)) return metres >= 1e9 ? 1073741824.0 : 1.0;
  return std::exp2(std::floor(std::log2(metres)));
}

}  // namespace

namespace {

// The square of a coordinate: nondecreasing in it (all a bucket range
// needs), or -1 for a position no square holds (not finite, or beyond 2^29
// sides from 0).
inline int64_t SquareOf(float v, double inverse) {
  const double t = double(v) * inverse;
  if (!(t > -536870912.0 && t < 536870912.0)) return -1;
  return int64_t(t + 1073741824.0);  // the sum is positive: truncation floors
}

}  // namespace

size_t TPointBuckets::KeyOf(float x, float y) const {
  const int64_t u = SquareOf(x, inverse_), v = SquareOf(y, inverse_);
  if (u < 0 || v < 0) return size_t(kSide) * kSide;  // stray
  return size_t(v & (kSide - 1)) * kSide + size_t(u & (kSide - 1));
}

void TPointBuckets::Rebuild(const TDepthPoints& points, double bucketMetres) {
  built_ = false;
  side_ = BucketSide(bucketMetres);
  inverse_ = 1.0 / side_;
  base_ = 0;
  size_ = 0;
  buckets_.resize(size_t(kSide) * kSide);
  // Places are 32-bit; a longer list keeps the index empty (and unused).
  const bool fits = points.size() < size_t(1) << 30;
  // Each bucket gets its room at once: one pass keys and counts, one fills.
  std::vector<uint32_t> counts(buckets_.size() + 1, 0);
  keys_.resize(fits ? points.size() : 0);
  if (fits) {
    uint16_t* key = keys_.data();
    for (const TDepthPoint& p : points) {
      *key = uint16_t(KeyOf(p.x, p.y));
      ++counts[*key++];
    }
  }
  for (size_t k = 0; k < counts.size(); ++k) {
    std::vector<Entry>& b = k < buckets_.size() ? buckets_[k] : stray_;
    b.clear();
    if (b.capacity() > 2 * size_t(counts[k]) + 64) std::vector<Entry>().swap(b);
    b.reserve(counts[k] + counts[k] / 8);
  }
  if (!fits) return;
  int32_t seq = 0;
  const uint16_t* key = keys_.data();
  for (const TDepthPoint& p : points) {
    const size_t k = *key++;
    (k < buckets_.size() ? buckets_[k] : stray_).push_back({p.x, p.y, p.value, seq++});
  }
  size_ = points.size();
}

void TPointBuckets::Sync(const TDepthPoints& points, uint64_t otherChanges, uint64_t headInserts,
                         double bucketMetres) {
  const double want = BucketSide(bucketMetres);
  const uint64_t added = headInserts - headInserts_;
  const bool follows = built_ && otherChanges == otherChanges_ && headInserts >= headInserts_ &&
                       added <= points.size() && points.size() == size_ + added && side_ <= 2 * want &&
                       side_ >= want / 8 && base_ - int64_t(added) > int64_t(INT32_MIN) &&
                       points.size() < size_t(1) << 30;
  if (!follows) {
    Rebuild(points, want);
    built_ = true;
  } else {
    // The newest point is the list's first; the places of the older ones
    // all moved on by added.
    base_ -= int64_t(added);
    for (size_t i = 0; i < added; ++i) {
      const TDepthPoint& p = points[i];
      const size_t k = KeyOf(p.x, p.y);
      (k < buckets_.size() ? buckets_[k] : stray_).push_back({p.x, p.y, p.value, int32_t(base_ + int64_t(i))});
    }
    size_ += added;
  }
  otherChanges_ = otherChanges;
  headInserts_ = headInserts;
}

size_t TPointBuckets::Gather(float xlo, float xhi, float ylo, float yhi, TDepthPoint* out) {
  if (size_ == 0) return 0;
  size_t found = 0;
  auto scan = [&](const std::vector<Entry>& b) {
    if (found_.size() < found + b.size()) found_.resize(std::max(2 * found_.size(), found + b.size()));
    Entry* f = found_.data();
    // No branches: which points pass is as good as random.
    for (const Entry& e : b) {
      f[found] = e;
      found += (e.x > xlo) & (e.x < xhi) & (e.y > ylo) & (e.y < yhi);
    }
  };
  scan(stray_);
  // The squares the limits cover; a span of the whole table (or limits
  // that are not numbers) reads every bucket.
  auto span = [&](float lo, float hi, int64_t& first, int64_t& count) {
    const int64_t a = SquareOf(lo, inverse_), z = SquareOf(hi, inverse_);
    if (a < 0 || z < 0 || z - a >= kSide - 1) {
      first = 0;
      count = kSide;
    } else {
      first = a;
      count = std::max<int64_t>(0, z - a + 1);
    }
  };
  int64_t u0, cols, v0, rows;
  span(xlo, xhi, u0, cols);
  span(ylo, yhi, v0, rows);
  for (int64_t r = 0; r < rows; ++r)
    for (int64_t q = 0; q < cols; ++q)
      scan(buckets_[size_t((v0 + r) & (kSide - 1)) * kSide + size_t((u0 + q) & (kSide - 1))]);

  // Back into list order: a bit per place, then each point's rank among
  // the set bits.
  const size_t words = (size_ + 63) / 64;
  bits_.assign(words, 0);
  ranks_.resize(words);
  const Entry* f = found_.data();
  for (size_t i = 0; i < found; ++i) {
    const uint64_t place = uint64_t(int64_t(f[i].seq) - base_);
    bits_[place >> 6] |= uint64_t(1) << (place & 63);
  }
  uint32_t total = 0;
  for (size_t w = 0; w < words; ++w) {
    ranks_[w] = total;
    total += uint32_t(std::popcount(bits_[w]));
  }
  for (size_t i = 0; i < found; ++i) {
    const uint64_t place = uint64_t(int64_t(f[i].seq) - base_);
    const uint64_t below = bits_[place >> 6] & ((uint64_t(1) << (place & 63)) - 1);
    out[ranks_[place >> 6] + uint32_t(std::popcount(below))] = {f[i].x, f[i].y, f[i].value};
  }
  return total;
}

std::unique_ptr<TGrid> RefineWindowFrom(const TGrid& start, int last, const TGridBounds& b, const TDepthPoints& points,
                                        double c, int window, TWindowWork& work, TPointBuckets* buckets,
                                        const TNodeBox* wanted) {
  // The level sizes: 2 h - 1 from the start's size up to the first that
  // reaches last.
  std::vector<int> sizes{start.Cols()};
  while (sizes.back() < last) sizes.push_back(2 * sizes.back() - 1);
  const int top = sizes.back();
  // The nodes each level must make, from the last level down: a node of a
  // finer level is seeded by the coarse nodes a (from 0) with 2 a + 1 within
  // window of it.
  std::vector<TNodeBox> boxes(sizes.size());
  boxes.back() = wanted ? *wanted : TNodeBox{1, top, 1, top};
  {
    TNodeBox& w = boxes.back();
    w = {std::max(w.ilo, 1), std::min(w.ihi, top), std::max(w.jlo, 1), std::min(w.jhi, top)};
  }
  for (size_t k = sizes.size() - 1; k > 0; --k) {
    const TNodeBox& f = boxes[k];
    const int cn = sizes[k - 1];
    auto low = [&](int lo) { return std::clamp(lo - window - 1 > 0 ? (lo - window) / 2 : 0, 0, cn - 1) + 1; };
    auto high = [&](int hi) { return std::clamp((hi + window - 1) / 2, 0, cn - 1) + 1; };
    boxes[k - 1] = {low(f.ilo), high(f.ihi), low(f.jlo), high(f.jhi)};
  }

  const size_t cells = size_t(top + 1) * size_t(top + 1);
  work.W.assign(cells, 0.0);
  work.V.assign(cells, 0.0);
  work.coarse.assign(cells, 0.0);
  work.x.assign(size_t(top) + 1, 0.0);
  work.y.assign(size_t(top) + 1, 0.0);
  int cn = start.Cols();
  for (int a = 1; a <= cn; ++a)
    for (int q = 1; q <= cn; ++q) work.coarse[size_t(a) * size_t(cn + 1) + size_t(q)] = start.Cell(a, q);

  // The points that reach the first level's nodes, in list order; each
  // level keeps, in place and in order, those that reach the next one's.
  // Each level's nodes take in the next one's and more, so no point the
  // next needs was dropped before.
  size_t count = 0;
  if (sizes.size() > 1) {
    const Reach first(b, sizes[1], boxes[1]);
    if (work.points.size() < points.size()) work.points.resize(points.size());
    TDepthPoint* out = work.points.data();
    if (buckets && buckets->Size() == points.size()) {
      count = buckets->Gather(first.xlo, first.xhi, first.ylo, first.yhi, out);
    } else {
      for (const TDepthPoint& p : points) {
        out[count] = p;
        count += first(p) ? 1 : 0;
      }
    }
  }

  const double k = 1.0;
  for (size_t level = 1; level < sizes.size(); ++level) {
    const int n = sizes[level];
    const TNodeBox& box = boxes[level];
    const TNodeBox& from = boxes[level - 1];
    const size_t stride = size_t(n) + 1;
    std::fill(work.W.begin(), work.W.begin() + ptrdiff_t(stride * stride), 0.0);
    std::fill(work.V.begin(), work.V.begin() + ptrdiff_t(stride * stride), 0.0);
    for (int i = 0; i < n; ++i) work.x[size_t(i) + 1] = b.xmin + (b.xmax - b.xmin) * i / (n - 1);
    for (int j = 0; j < n; ++j) work.y[size_t(j) + 1] = b.ymin + (b.ymax - b.ymin) * j / (n - 1);
    double* W = work.W.data();
    double* V = work.V.data();
    const double* nx = work.x.data();
    const double* ny = work.y.data();

    // The points, as the depth pass weighs anchors.
    const bool more = level + 1 < sizes.size();
    const Reach next = more ? Reach(b, sizes[level + 1], boxes[level + 1]) : Reach(b, n);
    TDepthPoint* pts = work.points.data();
    size_t kept = 0;
    for (size_t m = 0; m < count; ++m) {
      const TDepthPoint p = pts[m];
      const int col = BaseCell(p.x, b.xmin, b.xmax, n), row = BaseCell(p.y, b.ymin, b.ymax, n);
      for (int i = col; i <= col + 1; ++i) {
        if (i < 1 || i > n) continue;
        const double dx = nx[i] - p.x;
        for (int j = row; j <= row + 1; ++j) {
          if (j < 1 || j > n) continue;
          const double w = InverseDistanceWeight(dx, ny[j] - p.y, c, k);
          W[size_t(i) * stride + size_t(j)] += w;
          V[size_t(i) * stride + size_t(j)] += w * p.value;
        }
      }
      if (more && next(p)) pts[kept++] = p;
    }
    count = more ? kept : count;

    // Seeding from the level before, as the depth pass seeds.
    const size_t cstride = size_t(cn) + 1;
    const double* C = work.coarse.data();
    for (int a = from.ilo - 1; a < from.ihi; ++a) {
      const double cx = b.xmin + (b.xmax - b.xmin) * a / (cn - 1);
      const int p0 = 2 * a + 1;
      for (int bb = from.jlo - 1; bb < from.jhi; ++bb) {
        const double cy = b.ymin + (b.ymax - b.ymin) * bb / (cn - 1);
        const int q0 = 2 * bb + 1;
        const double value = C[size_t(a + 1) * cstride + size_t(bb + 1)];
        for (int p = std::max(1, p0 - window); p <= std::min(n, p0 + window); ++p)
          for (int q = std::max(1, q0 - window); q <= std::min(n, q0 + window); ++q) {
            const double w = InverseDistanceWeight(nx[p] - cx, ny[q] - cy, c, k);
            W[size_t(p) * stride + size_t(q)] += w;
            V[size_t(p) * stride + size_t(q)] += w * value;
          }
      }
    }
    for (int i = box.ilo; i <= box.ihi; ++i)
      for (int j = box.jlo; j <= box.jhi; ++j) {
        const double w = W[size_t(i) * stride + size_t(j)];
        if (w != 0.0) V[size_t(i) * stride + size_t(j)] /= w;
      }
    std::swap(work.V, work.coarse);
    cn = n;
  }

  auto grid = std::make_unique<TGrid>(cn, cn);
  const size_t cstride = size_t(cn) + 1;
  for (int i = 1; i <= cn; ++i)
    for (int j = 1; j <= cn; ++j) grid->Cell(i, j) = work.coarse[size_t(i) * cstride + size_t(j)];
  return grid;
}

std::unique_ptr<TGrid> RefineClassGrid(int selector, const TGrid* coarse, int nx, int ny, const TGridBounds& b,
                                       const TRHPoints& points, int limit, double c, double k, TGridStore* store) {
  CheckSize(nx, ny);
  TGrid W(nx, ny, store);
  auto V = std::make_unique<TGrid>(nx, ny, store);
  const Nodes nodes(nx, ny, b);
  int n = 0;
  for (const TRHPoint& p : points) {
    const bool primary = n++ < limit;
    const int v = selector == 1 ? p.hard : p.rough;
    if (v == 0) continue;
    const int col = BaseCell(p.x, b.xmin, b.xmax, nx), row = BaseCell(p.y, b.ymin, b.ymax, ny);
    for (int i = col; i <= col + 1; ++i) {
      if (i < 1 || i > nx) continue;
      for (int j = row; j <= row + 1; ++j) {
        if (j < 1 || j > ny) continue;
        if (!primary && W.Cell(i, j) != 0.0) continue;
        const double w = InverseDistanceWeight(nodes.x[size_t(i)] - p.x, nodes.y[size_t(j)] - p.y, c, k);
        W.Cell(i, j) += w;
        V->Cell(i, j) += w * v;
      }
    }
  }
  if (coarse) Seed(*coarse, nx, ny, b, nodes, c, k, 1, W, *V, [](int, int) { return false; });
  Normalise(nx, ny, W, *V);
  return V;
}

std::unique_ptr<TGrid> RefineLandGrid(const TGrid* coarse, int nx, int ny, const TGridBounds& b, TDepthPoints& points,
                                      double c, double k, TGridStore* store) {
  CheckSize(nx, ny);
  TGrid W(nx, ny, store);
  auto V = std::make_unique<TGrid>(nx, ny, store);
  const Nodes nodes(nx, ny, b);
  for (TDepthPoint& p : points) {
    if (!(p.value > 0.0f)) p.value = -1.0f;
    const int col = BaseCell(p.x, b.xmin, b.xmax, nx), row = BaseCell(p.y, b.ymin, b.ymax, ny);
    for (int i = col; i <= col + 1; ++i) {
      if (i < 1 || i > nx) continue;
      for (int j = row; j <= row + 1; ++j) {
        if (j < 1 || j > ny) continue;
        if (p.value == -1.0f) {
          W.Cell(i, j) = 1.0;
          V->Cell(i, j) = -1.0;
        } else {
          const double w = InverseDistanceWeight(nodes.x[size_t(i)] - p.x, nodes.y[size_t(j)] - p.y, c, k);
          W.Cell(i, j) += w;
          V->Cell(i, j) += w * p.value;
        }
      }
    }
  }
  if (coarse) {
    TGrid& v = *V;
    Seed(*coarse, nx, ny, b, nodes, c, k, 2, W, v, [&](int p, int q) { return v.Cell(p, q) == -1.0; });
  }
  Normalise(nx, ny, W, *V);
  return V;
}

namespace {

double SouthK(const TGridBounds& b) {
  double lat = 0, lon = 0;
  MercToLatLong(lat, lon, b.xmin, b.ymin);
  const double cl = std::cos(lat * std::numbers::pi / 180.0);
  return cl * cl;
}

void Progress(TGridContext& ctx, int w, int l) {
  if (ctx.progress) ctx.progress(w, l);
}

bool AnyZero(const TGrid& g) {
  for (int i = 1; i <= g.Cols(); ++i)
    for (int j = 1; j <= g.Rows(); ++j)
      if (g.Cell(i, j) == 0.0) return true;
  return false;
}

bool Covers(int b, const TCellRect& r) { return b >= r.Width() && b >= r.Height(); }

// A fixed start size beyond half the rectangle would end the refinement at
// a grid that no longer has a node per cell corner (rasters smaller than
// 256 cells): such a start is lowered to half the final size.
int CapStart(int b, const TCellRect& r) {
  int top = 2;
  while (!Covers(top, r)) top *= 2;
  return std::max(2, std::min(b, top / 2));
}

int dummyCounter = 0;

}  // namespace

std::unique_ptr<TGrid> GridDepth(TDepthPoints& points, int fixedCount, int startSize, const TCellRect& rect, double c,
                                 const TGridBounds& bounds, TGridContext& ctx) {
  int localThin = 30;
  int& thin = ctx.thinSize ? *ctx.thinSize : localThin;
  thin = 30;
  int localTotal = 0, localSecond = 0;
  int& total = ctx.totalCount ? *ctx.totalCount : localTotal;
  int& second = ctx.secondCount ? *ctx.secondCount : localSecond;
  const double k = SouthK(bounds);

  int b;
  if (ctx.manyFileSamples) b = ctx.cellSize < 5 ? 32 : ctx.cellSize < 10 ? 64 : 128;
  else if (ctx.databaseCells < 100000) b = 2;
  else b = startSize;
  b = CapStart(b, rect);
  Progress(ctx, 1, startSize);

  TGridStore* store = ctx.store;
  auto grid = RefineDepthGrid(nullptr, b, b, bounds, points, fixedCount, c, k, thin, ctx.smoothLevel, total, second,
                              store, true);
  if (AnyZero(*grid)) {
    thin = 0;
    b = 2;
    grid = RefineDepthGrid(nullptr, 2, 2, bounds, points, fixedCount, c, k, thin, ctx.smoothLevel, total, second,
                           store, true);
  }
  grid = RefineDepthGrid(grid.get(), b + 2, b + 2, bounds, points, fixedCount, c, k, thin, ctx.smoothLevel, total,
                         second, store, true);
  while (!Covers(b, rect)) {
    b *= 2;
    grid = RefineDepthGrid(grid.get(), b + 1, b + 1, bounds, points, fixedCount, c, k, thin, ctx.smoothLevel, total,
                           second, store, true);
    Progress(ctx, 1, b);
  }
  return grid;
}

std::unique_ptr<TGrid> GridRH(int selector, const TRHPoints& points, int limit, const TCellRect& rect, double c,
                              const TGridBounds& bounds, TGridContext& ctx) {
  const double k = SouthK(bounds);
  Progress(ctx, 1, 256);
  std::unique_ptr<TGrid> grid;
  try {
    grid = RefineClassGrid(selector, nullptr, 2, 2, bounds, points, limit, c, k, ctx.store);
    grid = RefineClassGrid(selector, grid.get(), 4, 4, bounds, points, limit, c, k, ctx.store);
    int b = 2;
    while (!Covers(b, rect)) {
      b *= 2;
      grid = RefineClassGrid(selector, grid.get(), b + 1, b + 1, bounds, points, limit, c, k, ctx.store);
      Progress(ctx, 1, b);
    }
  } catch (const std::exception& e) {
    ReportRefineError(&ctx, e.what());
  }
  return grid;
}

std::unique_ptr<TGrid> GridLand(TDepthPoints& points, const TCellRect& rect, double c, const TGridBounds& bounds,
                                TGridContext& ctx) {
  const double k = SouthK(bounds);
  int b = ctx.cellSize < 5 ? 16 : ctx.cellSize < 10 ? 32 : ctx.cellSize < 50 ? 64 : 128;
  Progress(ctx, 1, b);
  b = CapStart(b, rect);
  std::unique_ptr<TGrid> grid;
  try {
    grid = RefineLandGrid(nullptr, b, b, bounds, points, c, k, ctx.store);
    while (!Covers(b, rect)) {
      b *= 2;
      grid = RefineLandGrid(grid.get(), b + 1, b + 1, bounds, points, c, k, ctx.store);
      Progress(ctx, 1, b);
    }
  } catch (const std::exception& e) {
    ReportRefineError(&ctx, e.what());
  }
  return grid;
}

std::unique_ptr<TGrid> RegridDepthWindow(TDepthPoints& points, int fixedCount, const TCellRect& rect, double c,
                                         const TGridBounds& bounds, TGridContext& ctx, const TGrid* start) {
  const int thin = ctx.thinSize ? *ctx.thinSize : 0;
  int& total = ctx.totalCount ? *ctx.totalCount : dummyCounter;
  int& second = ctx.secondCount ? *ctx.secondCount : dummyCounter;
  std::unique_ptr<TGrid> grid;
  if (start) grid = std::make_unique<TGrid>(*start);
  else
    grid =
        RefineDepthGrid(nullptr, 2, 2, bounds, points, fixedCount, c, 1.0, thin, ctx.smoothLevel, total, second);
  int h = grid->Cols();
  while (!Covers(h, rect)) {
    h = 2 * h - 1;
    grid = RefineDepthGrid(grid.get(), h, h, bounds, points, fixedCount, c, 1.0, thin, ctx.smoothLevel, total, second);
  }
  return grid;
}

std::unique_ptr<TGrid> RegridRHWindow(int selector, const TRHPoints& points, int limit, const TCellRect& rect,
                                      double c, const TGridBounds& bounds, TGridContext& ctx, const TGrid* start) {
  std::unique_ptr<TGrid> grid;
  try {
    if (start) grid = std::make_unique<TGrid>(*start);
    else grid = RefineClassGrid(selector, nullptr, 2, 2, bounds, points, limit, c, 1.0);
    int h = grid->Cols();
    while (!Covers(h, rect)) {
      h = 2 * h - 1;
      grid = RefineClassGrid(selector, grid.get(), h, h, bounds, points, limit, c, 1.0);
    }
  } catch (const std::exception& e) {
    ReportRefineError(&ctx, e.what());
  }
  return grid;
}

}  // namespace hx
