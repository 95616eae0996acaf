#pragma once
// Test files in the form of Windows programs (for the file-version reader).
#include <cstdint>
#include <string>

namespace hx::testing {

// A minimal Windows program file whose only content is a version resource.
inline std::string MakePeWithVersion(uint16_t major, uint16_t minor, uint16_t release, uint16_t build) {
  std::string f(0x200, '\0');
  auto put16 = [&](size_t at, uint16_t v) {
    if (f.size() < at + 2) f.resize(at + 2, '\0');
    f[at] = char(v & 0xff), f[at + 1] = char(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, uint16_t(v & 0xffff));
    put16(at + 2, uint16_t(v >> 16));
  };
  f[0] = 'M', f[1] = 'Z';
  put32(0x3c, 0x40);
  f.replace(0x40, 4, std::string("PE\0\0", 4));
  put16(0x44, 0x14c);  // i386
  put16(0x46, 1);      // one section
  put16(0x54, 224);    // optional header size
  const size_t opt = 0x58;
  put16(opt, 0x10b);
  put32(opt + 92, 16);
  const uint32_t va = 0x1000, raw = 0x200;
  put32(opt + 96 + 16, va);  // resources
  put32(opt + 96 + 20, 0x100);
  const size_t sec = opt + 224;
  f.replace(sec, 5, ".rsrc");
  put32(sec + 8, 0x100);
  put32(sec + 12, va);
  put32(sec + 16, 0x100);
  put32(sec + 20, raw);
  // Resource tree: type 16 -> name 1 -> language 0x409 -> data.
  put16(raw + 14, 1);
  put32(raw + 16, 16);
  put32(raw + 20, 0x80000000u | 0x18);
  put16(raw + 0x18 + 14, 1);
  put32(raw + 0x18 + 16, 1);
  put32(raw + 0x18 + 20, 0x80000000u | 0x30);
  put16(raw + 0x30 + 14, 1);
  put32(raw + 0x30 + 16, 0x409);
  put32(raw + 0x30 + 20, 0x48);
  put32(raw + 0x48, va + 0x58);
  put32(raw + 0x48 + 4, 92);
  const size_t vi = raw + 0x58;
  put16(vi, 92);
  put16(vi + 2, 52);
  const char* key = "VS_VERSION_INFO";
  for (size_t i = 0; key[i]; ++i) put16(vi + 6 + 2 * i, uint16_t(key[i]));
  put32(vi + 40, 0xFEEF04BDu);
  put32(vi + 44, 0x00010000u);
  put32(vi + 48, (uint32_t(major) << 16) | minor);
  put32(vi + 52, (uint32_t(release) << 16) | build);
  f.resize(raw + 0x100, '\0');
  return f;
}

}  // namespace hx::testing
