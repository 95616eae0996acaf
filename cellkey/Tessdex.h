#pragma once
// Cell keys of the suite: positions in equal-area metres to 64-bit Z-order
// keys and back, rectangle covers, and the sounding outlier filter.
// The functions are exported by libtessdex.so with C linkage.
#include <cstdint>

#if defined(HX_TESSDEX_BUILD)
#define HX_TESSDEX_API __attribute__((visibility("default")))
#else
#define HX_TESSDEX_API
#endif

// Bit 2k+1 holds bit k of the scaled x, bit 2k bit k of the scaled y; a key of
// n bits uses positions 63 .. 64-n only.
using TCellKey = std::uint64_t;

#pragma pack(push, 1)
struct TSoundingRecord {
  float Y;       // north, degrees
  float X;       // east, degrees
  float Value;   // e.g. a depth
  float Weight;  // > 0 active
  std::int32_t Tag;
};
#pragma pack(pop)
static_assert(sizeof(TSoundingRecord) == 20, "TSoundingRecord is 20 bytes on disk and in memory");

extern "C" {

HX_TESSDEX_API void peano_range(double xmin, double xmax, double ymin, double ymax);
HX_TESSDEX_API void polar2pn(double x, double y, std::int32_t bits, std::uint64_t* key);
HX_TESSDEX_API void pn2polar_lowleft(std::uint64_t key, double* x, double* y, std::int32_t bits);
// Always returns -1.
HX_TESSDEX_API std::int32_t pn2polar_centre(std::uint64_t key, double* x, double* y, std::int32_t bits);
HX_TESSDEX_API void pn2polar_topright(std::uint64_t key, double* x, double* y, std::int32_t bits);
HX_TESSDEX_API void coverage(double x1, double y1, double x2, double y2, std::int32_t* count,
                             std::uint64_t* mask, std::uint64_t* k11, std::uint64_t* k22,
                             std::uint64_t* k12, std::uint64_t* k21, double* llx, double* lly,
                             double* urx, double* ury);
// Iterative outlier filter; rewrites the records in place, kept ones first.
// Keeps no state between calls, so calls may run on several threads at once.
HX_TESSDEX_API std::int32_t cleanup(std::int32_t* Count, TSoundingRecord* Records, float SearchRadius,
                                    float Tolerance, float MinThreshold, float WeightLow,
                                    float WeightHigh, float FarWeight, float Percent,
                                    std::int32_t MeanOnly, std::int32_t* KeptCount,
                                    std::int32_t* RejectedCount);

}  // extern "C"

namespace hx {

// The range every program sets before keying: the extent of the cylindrical
// equal-area projection in metres.
inline constexpr double kCellRangeXMin = 0.0;
inline constexpr double kCellRangeXMax = 40000000.0;
inline constexpr double kCellRangeYMin = -10000000.0;
inline constexpr double kCellRangeYMax = 10000000.0;

inline void SetSuiteCellRange() {
  peano_range(kCellRangeXMin, kCellRangeXMax, kCellRangeYMin, kCellRangeYMax);
}

// Key length for a run-mode level (Inshore 15, Deepsea 9).
inline constexpr int CellKeyBits(int level) { return level + 32; }

struct TCellCover {
  std::int32_t count = 0;
  std::uint64_t mask = 0;
  std::uint64_t k11 = 0, k22 = 0, k12 = 0, k21 = 0;
  double llx = 0, lly = 0, urx = 0, ury = 0;
};

inline TCellCover Coverage(double x1, double y1, double x2, double y2) {
  TCellCover c;
  coverage(x1, y1, x2, y2, &c.count, &c.mask, &c.k11, &c.k22, &c.k12, &c.k21, &c.llx, &c.lly,
           &c.urx, &c.ury);
  return c;
}

}  // namespace hx
