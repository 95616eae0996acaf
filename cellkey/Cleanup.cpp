// Sounding outlier filter: predicts each sounding from its nearest neighbours,
// rejects those whose residuals fall outside the pass's band, and repeats.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "cellkey/OutlierBand.h"
#include "cellkey/Tessdex.h"

namespace {

// Projects positions from degrees to metres and sorts an index by x, so that a sounding's
// neighbours are found by walking outward from its place in that order. Passes then repeat until
// one rejects nothing or the residuals are small enough. The sign of the working weight carries
// the verdict between passes: above zero takes part, zero or below is out and does not come back.
// The records are only read until the end, when they are rewritten in place with the kept
// soundings first and the verdict moved to the sign of Tag.
constexpr double kMetresPerDegree = 110000.0;
constexpr double kMarker = -99999.0;
constexpr double kExtentStart = 1000000.0;
constexpr double kBoxFar = 10000000000.0;
constexpr double kDeterminantMin = 1000000.0;
constexpr int kMaxNeighbours = 16;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

struct Params {
  double radius, tolerance, minThreshold, weightLow, weightHigh, farWeight, percent;
  bool meanOnly;
};

// index is a record number, not a position in the x order.
struct Neighbour {
  int index;
  double d;  // effective distance
};

struct Box {
  double x0, x1, y0, y1;
  bool Contains(double x, double y, double margin) const {
    return x >= x0 - margin && x <= x1 + margin && y >= y0 - margin && y <= y1 + margin;
  }
  void Cover(double x, double y) {
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
};

// Two's-complement absolute value without overflow on INT32_MIN.
std::int32_t AbsTag(std::int32_t t) {
  const std::uint32_t u = static_cast<std::uint32_t>(t);
  return static_cast<std::int32_t>(t < 0 ? 0u - u : u);
}

// Goes through AbsTag so that 5 and -5 both give -5. A tag of 0 stays 0 and so cannot show a
// rejection.
std::int32_t NegTag(std::int32_t t) {
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(AbsTag(t)));
}

// Shell sort of the order index by x, gap count -> gap div 8 x 2 + 1 while the
// gap is 16 or more, gap div 4 x 2 + 1 below, down to 1.
void SortByX(std::vector<int>& order, const std::vector<double>& x) {
  const int n = static_cast<int>(order.size());
  int gap = n;
  do {
    // For 100 entries the gaps run 25, 7, 3, 1. The last pass must have gap 1, since only that one
    // leaves the index fully sorted, which the early breaks in Residual rely on.
    gap = gap >= 16 ? gap / 8 * 2 + 1 : gap / 4 * 2 + 1;
    for (int i = gap; i < n; ++i) {
      const int v = order[i];
      int j = i;
      while (j >= gap && x[order[j - gap]] > x[v]) {
        order[j] = order[j - gap];
        j -= gap;
      }
      order[j] = v;
    }
  } while (gap > 1);
}

class Filter {
 public:
  Filter(TSoundingRecord* recs, int n, const Params& p)
      : recs_(recs), n_(n), p_(p), x_(n), y_(n), w_(n), res_(n, 0.0), hasRes_(n, 0), order_(n) {}

  void Run(std::int32_t* keptCount, std::int32_t* rejectedCount) {
    Prepare();
    // The first box takes in everything, so the first pass computes a residual for every live
    // sounding.
    Box box{-kBoxFar, kBoxFar, -kBoxFar, kBoxFar};
    int prevKept = static_cast<int>(std::count_if(w_.begin(), w_.end(), [](double w) { return w > 0; }));
    for (;;) {
      double lo = std::numeric_limits<double>::infinity();
      double hi = -lo;
      for (int pos = 0; pos < n_; ++pos) {
        const int i = order_[pos];
        if (w_[i] <= 0) continue;
        // Later passes recompute only near the soundings just rejected; the others keep the
        // residual they have.
        if (box.Contains(x_[i], y_[i], p_.radius)) {
          res_[i] = Residual(pos);
          hasRes_[i] = 1;
        }
      }
      for (int i = 0; i < n_; ++i) {
        // Markers would swamp the extremes. If nothing else is left, lo and hi stay infinite and
        // RejectionBand falls back to the tolerance.
        if (w_[i] <= 0 || !hasRes_[i] || res_[i] == kMarker) continue;
        lo = std::min(lo, res_[i]);
        hi = std::max(hi, res_[i]);
      }

      // With tolerance 1, threshold 0.5, percent 50 and extremes -4 and 2, the sides come to -2
      // and 1; the low side is the wider, so the band becomes -1 to 1.
      const hx::tessdex::Band band =
          hx::tessdex::RejectionBand(lo, hi, p_.tolerance, p_.minThreshold, p_.percent);
      // Turned inside out, so that the first Cover sets all four sides.
      box = Box{kBoxFar, -kBoxFar, kBoxFar, -kBoxFar};
      int kept = 0;
      for (int i = 0; i < n_; ++i) {
        // Markers are compared too: a sounding with too few neighbours is rejected unless the band
        // reaches down to the marker.
        if (w_[i] > 0 && hasRes_[i] && (res_[i] < band.lower || res_[i] > band.upper)) {
          w_[i] = -std::fabs(w_[i]);
          box.Cover(x_[i], y_[i]);
        }
        if (w_[i] > 0) ++kept;
      }
      // Whole units only: extremes of -2.8 and 1 with tolerance 2 give a spread of 2, which ends
      // the passes.
      const double spread = std::max(std::fabs(std::trunc(band.minR)), std::fabs(std::trunc(band.maxR)));
      if (kept >= prevKept || !(spread > p_.tolerance)) break;
      prevKept = kept;
    }
    Write(keptCount, rejectedCount);
  }

 private:
  void Prepare() {
    double minY = kExtentStart, maxY = -kExtentStart, minX = kExtentStart, maxX = -kExtentStart;
    wmax_ = 0.0;
    for (int i = 0; i < n_; ++i) {
      minY = std::min(minY, static_cast<double>(recs_[i].Y));
      maxY = std::max(maxY, static_cast<double>(recs_[i].Y));
      minX = std::min(minX, static_cast<double>(recs_[i].X));
      maxX = std::max(maxX, static_cast<double>(recs_[i].X));
      wmax_ = std::max(wmax_, static_cast<double>(recs_[i].Weight));
    }
    const double yMid = (minY + maxY) / 2.0;
    const double xMid = (minX + maxX) / 2.0;
    for (int i = 0; i < n_; ++i) {
      const double lat = recs_[i].Y;
      // At latitude 60 a degree of longitude comes to 55,000 m. Measuring from xMid keeps small
      // the sideways shift that differing latitudes give to soundings of equal longitude.
      y_[i] = (lat - yMid) * kMetresPerDegree;
      // Coordinates are degrees: a degree of longitude is cos(latitude) of a
      // degree of latitude, so x and y are both metres like the search radius.
      x_[i] = std::cos(lat * kDegToRad) * kMetresPerDegree * (recs_[i].X - xMid);
      w_[i] = recs_[i].Weight;
      order_[i] = i;
    }
    SortByX(order_, x_);
  }

  // Inserts j into the list, kept in ascending order of effective distance. The weight test comes
  // before the division, so wmax_ is above zero there.
  void Consider(int j, int i, double& radius, Neighbour* list, int& count) const {
    const double dx = x_[j] - x_[i];
    const double dy = y_[j] - y_[i];
    if (w_[j] <= 0 || std::trunc(std::fabs(dy)) >= radius) return;
    const double d = std::sqrt(dx * dx + dy * dy) * w_[j] / wmax_;
    if (!(d < radius)) return;
    int k = count;
    while (k > 0 && list[k - 1].d > d) {
      list[k] = list[k - 1];
      --k;
    }
    list[k] = Neighbour{j, d};
    if (++count > kMaxNeighbours) {
      // The farthest goes; only closer ones can enter from now on.
      count = kMaxNeighbours;
      radius = list[kMaxNeighbours - 1].d;
    }
  }

  double Residual(int pos) const {
    const int i = order_[pos];
    // The spare slot holds the seventeenth entry until Consider drops it.
    Neighbour list[kMaxNeighbours + 1];
    int count = 0;
    double radius = p_.radius;
    for (int q = pos - 1; q >= 0; --q) {
      const int j = order_[q];
      if (std::trunc(std::fabs(x_[j] - x_[i])) > radius) break;
      Consider(j, i, radius, list, count);
    }
    for (int q = pos + 1; q < n_; ++q) {
      const int j = order_[q];
      if (std::trunc(std::fabs(x_[j] - x_[i])) > radius) break;
      Consider(j, i, radius, list, count);
    }
    // A plane has three unknowns, so its fit asks for three neighbours; a mean needs one.
    if (count < (p_.meanOnly ? 1 : 3)) return kMarker;

    const double zi = recs_[i].Value;
    double vmin = zi, vmax = zi;
    for (int k = 0; k < count; ++k) {
      vmin = std::min(vmin, static_cast<double>(recs_[list[k].index].Value));
      vmax = std::max(vmax, static_cast<double>(recs_[list[k].index].Value));
    }
    // Runs linearly from weightLow at the smallest value to weightHigh at the largest: with 1 and
    // 3 over values 10 to 20, a value of 15 weighs 2. Equal values would divide by zero, hence the
    // early return.
    auto valueWeight = [&](double z) {
      if (vmax == vmin) return p_.weightLow;
      return p_.weightLow + (z - vmin) / (vmax - vmin) * (p_.weightHigh - p_.weightLow);
    };
    // Distance weight 1 / (k d + 1): 1 at the sounding, FarWeight at the
    // farthest neighbour. With FarWeight 0 only neighbours at distance 0 count.
    const double dLast = list[count - 1].d;
    double kd = 0.0;
    bool onlyZero = false;
    if (dLast > 0) {
      // FarWeight 0.25 with the farthest at 30 gives kd 0.1, and 1 / (0.1 * 30 + 1) is 0.25 again.
      if (p_.farWeight > 0)
        kd = (1.0 - p_.farWeight) / (p_.farWeight * dLast);
      else
        onlyZero = true;
    }

    double S0 = 0, Su = 0, Sv = 0, Suu = 0, Suv = 0, Svv = 0, Sz = 0, Suz = 0, Svz = 0;
    // The sounding takes part in its own prediction, at u = v = 0 and distance weight 1.
    const double w0 = valueWeight(zi) * w_[i];
    S0 += w0;
    Sz += w0 * zi;
    for (int k = 0; k < count; ++k) {
      const int j = list[k].index;
      const double z = recs_[j].Value;
      const double dw = onlyZero ? (list[k].d > 0 ? 0.0 : 1.0) : 1.0 / (kd * list[k].d + 1.0);
      const double w = valueWeight(z) * w_[j] * dw;
      const double u = (x_[j] - x_[i]) / p_.radius;
      const double v = (y_[j] - y_[i]) / p_.radius;
      S0 += w;
      Su += w * u;
      Sv += w * v;
      Suu += w * u * u;
      Suv += w * u * v;
      Svv += w * v * v;
      Sz += w * z;
      Suz += w * u * z;
      Svz += w * v * z;
    }
    if (S0 == 0) return kMarker;
    double prediction = Sz / S0;
    if (!p_.meanOnly) {
      const double det = S0 * (Suu * Svv - Suv * Suv) - Su * (Su * Svv - Suv * Sv) + Sv * (Su * Suv - Suu * Sv);
      if (std::fabs(std::trunc(det)) > kDeterminantMin) {
        // Cramer's rule for the constant term of the weighted least-squares plane. The origin is
        // the sounding itself, so that term is the predicted value there. With a smaller
        // determinant the weighted mean stands.
        const double detA =
            Sz * (Suu * Svv - Suv * Suv) - Su * (Suz * Svv - Suv * Svz) + Sv * (Suz * Suv - Suu * Svz);
        prediction = detA / det;
      }
    }
    const double r = zi - prediction;
    // A NaN would fail both band comparisons and be kept; the marker makes it count as having no
    // prediction.
    return std::isfinite(r) ? r : kMarker;
  }

  void Write(std::int32_t* keptCount, std::int32_t* rejectedCount) {
    std::vector<TSoundingRecord> out;
    // Everything is allocated before the first record is overwritten, so running out of memory
    // leaves the caller's array as it was.
    out.reserve(n_);
    for (int i = 0; i < n_; ++i) {
      if (w_[i] <= 0) continue;
      TSoundingRecord r = recs_[i];
      r.Tag = AbsTag(r.Tag);
      out.push_back(r);
    }
    const int kept = static_cast<int>(out.size());
    for (int i = 0; i < n_; ++i) {
      if (w_[i] > 0) continue;
      TSoundingRecord r = recs_[i];
      // Records that came in with a negative weight get it back positive; Tag alone marks them as
      // rejected.
      r.Weight = std::fabs(r.Weight);
      r.Tag = NegTag(r.Tag);
      out.push_back(r);
    }
    std::copy(out.begin(), out.end(), recs_);
    if (keptCount) *keptCount = kept;
    if (rejectedCount) *rejectedCount = n_ - kept;
  }

  TSoundingRecord* recs_;
  int n_;
  Params p_;
  // These and hasRes_ are indexed by record number; order_ maps a position in x order to a record
  // number.
  std::vector<double> x_, y_, w_, res_;
  std::vector<char> hasRes_;
  std::vector<int> order_;
  double wmax_ = 0.0;
};

}  // namespace

// SearchRadius is in metres, record positions in degrees. Count is read but not changed, as
// rejected records stay in the array behind the kept ones. Returns 0 also when there is nothing to
// do, with both counts at 0, and -1 when memory runs out.
extern "C" std::int32_t cleanup(std::int32_t* Count, TSoundingRecord* Records, float SearchRadius,
                                float Tolerance, float MinThreshold, float WeightLow, float WeightHigh,
                                float FarWeight, float Percent, std::int32_t MeanOnly,
                                std::int32_t* KeptCount, std::int32_t* RejectedCount) {
  if (KeptCount) *KeptCount = 0;
  if (RejectedCount) *RejectedCount = 0;
  if (!Count || *Count <= 0 || !Records) return 0;
  const Params p{SearchRadius, Tolerance, MinThreshold, WeightLow, WeightHigh, FarWeight, Percent,
                 MeanOnly != 0};
  try {
    Filter(Records, *Count, p).Run(KeptCount, RejectedCount);
  } catch (const std::bad_alloc&) {
    // Records untouched; nothing was classified.
    return -1;
  }
  return 0;
}
