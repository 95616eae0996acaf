#pragma once
// Bit interleave of two 32-bit coordinates into a 64-bit Z-order key and back.
// Portable shift-and-mask forms, plus BMI2 forms for the CPUs that have a fast
// pdep/pext; the library picks one when it is loaded.
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define HX_TESSDEX_X86 1
#endif

namespace hx::tessdex {

inline constexpr std::uint64_t kOddBits = 0xAAAAAAAAAAAAAAAAull;   // x
inline constexpr std::uint64_t kEvenBits = 0x5555555555555555ull;  // y

// Moves bit k of v to bit 2k.
inline std::uint64_t Spread(std::uint32_t v) {
  std::uint64_t x = v;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
  x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | (x << 2)) & 0x3333333333333333ull;
  x = (x | (x << 1)) & 0x5555555555555555ull;
  return x;
}

// Inverse of Spread: bit 2k of v to bit k; odd bits are ignored.
inline std::uint32_t Compact(std::uint64_t v) {
  std::uint64_t x = v & 0x5555555555555555ull;
  x = (x | (x >> 1)) & 0x3333333333333333ull;
  x = (x | (x >> 2)) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | (x >> 4)) & 0x00FF00FF00FF00FFull;
  x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
  x = (x | (x >> 16)) & 0x00000000FFFFFFFFull;
  return static_cast<std::uint32_t>(x);
}

inline std::uint64_t InterleavePortable(std::uint32_t X, std::uint32_t Y) {
  return (Spread(X) << 1) | Spread(Y);
}

inline void DeinterleavePortable(std::uint64_t key, std::uint32_t& X, std::uint32_t& Y) {
  X = Compact(key >> 1);
  Y = Compact(key);
}

#if HX_TESSDEX_X86
__attribute__((target("bmi2"))) inline std::uint64_t InterleaveBmi2(std::uint32_t X, std::uint32_t Y) {
  return _pdep_u64(X, kOddBits) | _pdep_u64(Y, kEvenBits);
}

__attribute__((target("bmi2"))) inline void DeinterleaveBmi2(std::uint64_t key, std::uint32_t& X,
                                                             std::uint32_t& Y) {
  X = static_cast<std::uint32_t>(_pext_u64(key, kOddBits));
  Y = static_cast<std::uint32_t>(_pext_u64(key, kEvenBits));
}
#endif

// True when pdep/pext exist and are fast: AMD families before 0x19 have them
// in microcode at a few hundred cycles each, slower than the portable form.
inline bool FastBmi2() {
#if HX_TESSDEX_X86
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  if (!(b & (1u << 8))) return false;  // BMI2
  unsigned maxLeaf = 0, vb = 0, vc = 0, vd = 0;
  if (!__get_cpuid(0, &maxLeaf, &vb, &vc, &vd)) return false;
  const bool amd = vb == 0x68747541u && vd == 0x69746e65u && vc == 0x444d4163u;    // "AuthenticAMD"
  const bool hygon = vb == 0x6f677948u && vd == 0x6e65476eu && vc == 0x656e6975u;  // "HygonGenuine"
  if (amd || hygon) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    unsigned family = (eax >> 8) & 0xF;
    if (family == 0xF) family += (eax >> 20) & 0xFF;
    if (family < 0x19) return false;
  }
  return true;
#else
  return false;
#endif
}

}  // namespace hx::tessdex
