#pragma once
// The exports of the harmonic engine library libhydro32.so. Every call
// returns 0 on success. Result codes of DoPrediction: 3 longitude and 4
// latitude outside the covered area, 5 no harmonics file set, 6 a missing
// buffer, 7 an unknown compute mode, 8 no station anywhere near, 9 no
// station within the compute mode's reach, 12 a time outside the file's
// years, 13 an invalid date or time.
#include <cstdint>

#ifdef HX_HYDRO32_BUILD
#define HX_HYDRO32_EXPORT __attribute__((visibility("default")))
#else
#define HX_HYDRO32_EXPORT
#endif

extern "C" {
using SetHarmonicsFileFn = int16_t (*)(const char* path, const char* configuration);
using GetHarmonicConstantsFn = int16_t (*)(int32_t reserved, double* latitude, double* longitude, void*, void*, void*,
                                           void*);
using DoPredictionFn = int16_t (*)(int32_t mode, int32_t reserved, double* latitude, double* longitude, int32_t day,
                                   int32_t month, int32_t year, int32_t hour, int32_t minute, int32_t second,
                                   double reserved1, double reserved2, double* height, double* stream1,
                                   double* stream2, double* speed, double* direction);
}

namespace hx::tide {
// The library's file name in the install folder.
constexpr char kHydro32File[] = "libhydro32.so";
}  // namespace hx::tide
