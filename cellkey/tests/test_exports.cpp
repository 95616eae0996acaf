// The library exports exactly its C functions, under their plain names.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "cellkey/Tessdex.h"

namespace {

// Locates the loaded library through the address of polar2pn, then resolves functions in it by
// name, first to see which names are visible and then to compute a key through a looked-up
// pointer.
TEST(TessdexLibrary, ExportsItsFunctionsByPlainName) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&polar2pn), &info), 0);
  ASSERT_NE(info.dli_fname, nullptr);
  EXPECT_NE(std::string(info.dli_fname).find("libtessdex.so"), std::string::npos);

  // RTLD_NOLOAD gives a handle only if the library is already in the process; that handle still
  // takes a reference, which dlclose releases.
  void* lib = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  for (const char* name : {"peano_range", "polar2pn", "pn2polar_lowleft", "pn2polar_centre",
                           "pn2polar_topright", "coverage", "cleanup"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // Internals stay hidden.
  EXPECT_EQ(dlsym(lib, "_ZN2hx7tessdex13RejectionBandEddddd"), nullptr);
  dlclose(lib);
}

TEST(TessdexLibrary, CallsThroughTheLoaderMatchDirectCalls) {
  // The expected key holds only for the metre range; the default range is in degrees.
  hx::SetSuiteCellRange();
  void* lib = dlopen("libtessdex.so", RTLD_NOW | RTLD_NOLOAD);
  // If the bare name matches no loaded library, retry with the path the loader reports.
  if (!lib) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&polar2pn), &info), 0);
    lib = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  }
  ASSERT_NE(lib, nullptr);
  using Fn = void (*)(double, double, std::int32_t, std::uint64_t*);
  auto fn = reinterpret_cast<Fn>(dlsym(lib, "polar2pn"));
  ASSERT_NE(fn, nullptr);
  std::uint64_t k = 0;
  fn(12345678.9, 5432109.8, 47, &k);
  // With 47 bits, the low 64 - 47 = 17 bits are zero.
  EXPECT_EQ(k, 0x70BB401F5CD60000ull);
  dlclose(lib);
}

}  // namespace
