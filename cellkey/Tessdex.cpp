// Cell keys: scaling over the mapping range and the Z-order interleave.
#include "cellkey/Tessdex.h"

#include <cmath>

#include "cellkey/Interleave.h"

namespace {

using hx::tessdex::Compact;

struct Range {
  double xmin = 0.0, xmax = 360.0, ymin = -90.0, ymax = 90.0;
  double xspan = 360.0, yspan = 180.0;
};

// Set once at start-up before any thread keys positions; only read afterwards.
Range g_range;

constexpr double kScale = 4294967295.0;

// Outside the range the scaled value wraps modulo 2^32. The double goes through
// a 64-bit integer, since converting a negative or too large double straight to
// an unsigned 32-bit integer is undefined.
[[gnu::noinline]] std::uint32_t ScaleFar(double t) {
  if (!std::isfinite(t)) return 0;
  // Exact: fmod keeps the sign, and the truncation of t differs from that of
  // the remainder by a whole multiple of 2^32.
  const double r = std::fmod(t, 4294967296.0);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(r)));
}

inline std::uint32_t Scale(double v, double lo, double span) {
  const double t = (v - lo) / span * kScale;
  if (t > -9.0e18 && t < 9.0e18)
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(t)));
  return ScaleFar(t);
}

// The positions a key of `bits` bits uses: 63 down to 64 - bits.
inline std::uint64_t TopMask(std::int32_t bits) {
  if (bits <= 0) return 0;
  if (bits >= 64) return ~0ull;
  return ~0ull << (64 - bits);
}

template <std::uint64_t (*Interleave)(std::uint32_t, std::uint32_t)>
std::uint64_t KeyOf(double x, double y, std::int32_t bits) {
  const Range& r = g_range;
  const std::uint32_t X = Scale(x, r.xmin, r.xspan);
  const std::uint32_t Y = Scale(y, r.ymin, r.yspan);
  return Interleave(X, Y) & TopMask(bits);
}

#if HX_TESSDEX_X86
__attribute__((target("bmi2"))) std::uint64_t KeyOfBmi2(double x, double y, std::int32_t bits) {
  const Range& r = g_range;
  const std::uint32_t X = Scale(x, r.xmin, r.xspan);
  const std::uint32_t Y = Scale(y, r.ymin, r.yspan);
  return hx::tessdex::InterleaveBmi2(X, Y) & TopMask(bits);
}
#endif

std::uint64_t KeyOfPortable(double x, double y, std::int32_t bits) {
  return KeyOf<hx::tessdex::InterleavePortable>(x, y, bits);
}

using KeyFn = std::uint64_t (*)(double, double, std::int32_t);

KeyFn ChooseKeyFn() {
#if HX_TESSDEX_X86
  if (hx::tessdex::FastBmi2()) return KeyOfBmi2;
#endif
  return KeyOfPortable;
}

const KeyFn g_keyOf = ChooseKeyFn();

inline std::uint64_t Key(double x, double y, std::int32_t bits) {
  return g_keyOf ? g_keyOf(x, y, bits) : KeyOfPortable(x, y, bits);
}

// Half a cell of `freeBits` unfixed bits, in scaled units (half a unit at 0).
inline double HalfCell(int freeBits) {
  return freeBits > 0 ? static_cast<double>(std::uint64_t{1} << (freeBits - 1)) : 0.5;
}

inline void ToPosition(std::uint32_t X, std::uint32_t Y, double* x, double* y) {
  const Range& r = g_range;
  if (x) *x = r.xmin + X / kScale * r.xspan;
  if (y) *y = r.ymin + Y / kScale * r.yspan;
}

}  // namespace

extern "C" {

void peano_range(double xmin, double xmax, double ymin, double ymax) {
  g_range.xmin = xmin;
  g_range.xmax = xmax;
  g_range.ymin = ymin;
  g_range.ymax = ymax;
  g_range.xspan = xmax - xmin;
  g_range.yspan = ymax - ymin;
}

void polar2pn(double x, double y, std::int32_t bits, std::uint64_t* key) {
  if (key) *key = Key(x, y, bits);
}

void pn2polar_lowleft(std::uint64_t key, double* x, double* y, std::int32_t bits) {
  key &= TopMask(bits);
  ToPosition(Compact(key >> 1), Compact(key), x, y);
}

void pn2polar_topright(std::uint64_t key, double* x, double* y, std::int32_t bits) {
  // The bits the key does not fix stay 1.
  key |= ~TopMask(bits);
  ToPosition(Compact(key >> 1), Compact(key), x, y);
}

std::int32_t pn2polar_centre(std::uint64_t key, double* x, double* y, std::int32_t bits) {
  if (bits < 0) bits = 0;
  if (bits > 64) bits = 64;
  key &= TopMask(bits);
  // x sits on the odd positions, so an odd key length fixes one more x bit.
  const int freeX = 32 - (bits + 1) / 2;
  const int freeY = 32 - bits / 2;
  const double X = Compact(key >> 1) + HalfCell(freeX);
  const double Y = Compact(key) + HalfCell(freeY);
  const Range& r = g_range;
  if (x) *x = r.xmin + X / kScale * r.xspan;
  if (y) *y = r.ymin + Y / kScale * r.yspan;
  return -1;
}

void coverage(double x1, double y1, double x2, double y2, std::int32_t* count, std::uint64_t* mask,
              std::uint64_t* k11, std::uint64_t* k22, std::uint64_t* k12, std::uint64_t* k21,
              double* llx, double* lly, double* urx, double* ury) {
  const Range& r = g_range;
  // A rectangle whose x2 is not right of x1 crosses the end of the x range.
  const double width = x2 > x1 ? std::fabs(x2 - x1) + r.xmin : (x2 - x1) + r.xmax;
  const double height = std::fabs(y2 - y1) + r.ymin;

  // The rectangle's size measured from the range's origin: its leading zero
  // bits are the levels at which it spans at most two cells per axis.
  const std::uint64_t size = Key(width, height, 64);
  const int n = size == 0 ? 65 : __builtin_clzll(size) + 1;
  const int levelBits = n - 1;
  const std::uint64_t m = TopMask(levelBits);

  const std::uint64_t a11 = Key(x1, y1, 64) & m;
  const std::uint64_t a22 = Key(x2, y2, 64) & m;
  const std::uint64_t a12 = Key(x1, y2, 64) & m;
  const std::uint64_t a21 = Key(x2, y1, 64) & m;

  if (mask) *mask = m;
  if (k11) *k11 = a11;
  if (k22) *k22 = a22;
  if (k12) *k12 = a12;
  if (k21) *k21 = a21;
  pn2polar_lowleft(a11, llx, lly, levelBits);
  pn2polar_topright(a22, urx, ury, levelBits);
  if (count) {
    if (a11 == a22)
      *count = 1;
    else if (a12 == a11 || a12 == a22)
      *count = 2;
    else
      *count = 4;
  }
}

}  // extern "C"
