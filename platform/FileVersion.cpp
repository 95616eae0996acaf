/*
 * Reads a four-part version number out of a program file, and gives the one linked into the
 * running program. ReadFileVersionRecord looks at the first bytes and sends the file to
 * FindPeVersion or, by ELF class, to FindRecord. Offsets and counts come from the file itself, so
 * every read goes through ReadAt, which checks it against the file size, and table sizes are
 * capped before a buffer is made for them. The caller's numbers change only when the whole search
 * succeeds.
 */
#include "platform/FileVersion.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#ifndef HX_VERSION_MAJOR
// Only the major number is tested, so a build that defines it has to define the other three too.
#define HX_VERSION_MAJOR 0
#define HX_VERSION_MINOR 0
#define HX_VERSION_RELEASE 0
#define HX_VERSION_BUILD 0
#endif

// The suite's own record; the link pulls this in for every program (see
// FileVersion.cmake), so each of them carries the project version.
HX_DEFINE_FILE_VERSION(HX_VERSION_MAJOR, HX_VERSION_MINOR, HX_VERSION_RELEASE, HX_VERSION_BUILD);

namespace hx {

namespace {

// Closes the descriptor on each return path of the reader; a negative one, from a failed open, is
// left alone.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool ReadAt(int fd, uint64_t fileSize, uint64_t offset, void* buf, size_t size) {
  // Written as a subtraction because offset + size could wrap around. In a file of 100 bytes, 20
  // bytes at offset 90 fail, since 20 is more than the 10 left.
  if (offset > fileSize || size > fileSize - offset) return false;
  char* p = static_cast<char*>(buf);
  while (size > 0) {
    ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
    // Zero means the file has become shorter than the size taken at the start; without this test
    // the loop would not end.
    if (n <= 0) return false;
    p += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Loads the section header table and the section names, then takes the record from the first
// section with the right name. That section decides: if it is too small or lacks the magic text,
// no other is tried.
template <typename Ehdr, typename Shdr>
bool FindRecord(int fd, uint64_t fileSize, FileVersionNumbers& out) {
  Ehdr eh;
  if (!ReadAt(fd, fileSize, 0, &eh, sizeof eh)) return false;
  // The table is read straight into an array of Shdr, so the entry size in the file must match the
  // struct.
  if (eh.e_shoff == 0 || eh.e_shentsize != sizeof(Shdr)) return false;
  uint64_t count = eh.e_shnum;
  uint64_t strIndex = eh.e_shstrndx;
  // ELF's extended numbering: a section count or name table index too large for its 16-bit header
  // field is kept in section 0, in sh_size and sh_link.
  if (count == 0 || strIndex == SHN_XINDEX) {
    Shdr first;
    if (!ReadAt(fd, fileSize, eh.e_shoff, &first, sizeof first)) return false;
    if (count == 0) count = first.sh_size;
    if (strIndex == SHN_XINDEX) strIndex = first.sh_link;
  }
  if (count == 0 || count > 65536 || strIndex >= count) return false;
  std::vector<Shdr> sections(count);
  if (!ReadAt(fd, fileSize, eh.e_shoff, sections.data(), count * sizeof(Shdr))) return false;
  const Shdr& strSec = sections[strIndex];
  if (strSec.sh_size == 0 || strSec.sh_size > (16u << 20)) return false;
  // The extra zero byte ends the last name, so strcmp stays inside the buffer even when the table
  // has no terminator.
  std::vector<char> names(strSec.sh_size + 1, '\0');
  if (!ReadAt(fd, fileSize, strSec.sh_offset, names.data(), strSec.sh_size)) return false;
  for (const Shdr& s : sections) {
    if (s.sh_name >= strSec.sh_size) continue;
    if (std::strcmp(names.data() + s.sh_name, HX_FILE_VERSION_SECTION) != 0) continue;
    // A NOBITS section takes up no bytes in the file, so there is nothing to read at its offset.
    if (s.sh_type == SHT_NOBITS || s.sh_size < sizeof(FileVersionRecord)) return false;
    FileVersionRecord rec;
    if (!ReadAt(fd, fileSize, s.sh_offset, &rec, sizeof rec)) return false;
    if (std::memcmp(rec.Magic, "HXFVER01", 8) != 0) return false;
    out.Major = rec.Major;
    out.Minor = rec.Minor;
    out.Release = rec.Release;
    out.Build = rec.Build;
    return true;
  }
  return false;
}

// Put together byte by byte, so neither the alignment of the pointer nor the host's byte order
// matters: 34 12 gives 0x1234.
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// A Windows program's version resource: the fixed file information of its
// RT_VERSION resource (first name, first language), for programs of other
// makers that live in the drive C folder.
bool FindPeVersion(int fd, uint64_t fileSize, FileVersionNumbers& out) {
  unsigned char dos[64];
  if (!ReadAt(fd, fileSize, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
  // The DOS header keeps the offset of the PE header at 0x3c.
  uint64_t pe = Le32(dos + 0x3c);
  unsigned char hdr[24];
  if (!ReadAt(fd, fileSize, pe, hdr, sizeof hdr) || std::memcmp(hdr, "PE\0\0", 4) != 0) return false;
  unsigned sectionCount = Le16(hdr + 6);
  unsigned optSize = Le16(hdr + 20);
  if (sectionCount == 0 || sectionCount > 96 || optSize < 2 || optSize > 4096) return false;
  std::vector<unsigned char> opt(optSize);
  if (!ReadAt(fd, fileSize, pe + 24, opt.data(), optSize)) return false;
  uint16_t magic = Le16(opt.data());
  // The optional header's magic tells 64-bit (0x20b) from 32-bit (0x10b) images; the wider fields
  // of the first move the directory count from 92 to 108.
  size_t countAt = magic == 0x20b ? 108 : magic == 0x10b ? 92 : 0;
  if (countAt == 0 || countAt + 4 > optSize) return false;
  uint32_t dirCount = Le32(opt.data() + countAt);
  // Each directory entry takes 8 bytes after the 4-byte count, so the resource entry is at 92 + 4
  // + 16 = 112 in a 32-bit image and at 128 in a 64-bit one.
  size_t resAt = countAt + 4 + 2 * 8;  // data directory 2: resources
  if (dirCount < 3 || resAt + 8 > optSize) return false;
  uint32_t resRva = Le32(opt.data() + resAt);
  if (resRva == 0) return false;

  struct Section {
    uint32_t va, vsize, rawSize, rawPtr;
  };
  std::vector<unsigned char> table(sectionCount * 40);
  if (!ReadAt(fd, fileSize, pe + 24 + optSize, table.data(), table.size())) return false;
  std::vector<Section> sections;
  for (unsigned i = 0; i < sectionCount; ++i) {
    const unsigned char* s = table.data() + i * 40;
    sections.push_back({Le32(s + 12), Le32(s + 8), Le32(s + 16), Le32(s + 20)});
  }
  // Turns an address in the loaded image into a file offset. With va 0x3000 and rawPtr 0x800,
  // address 0x3010 gives 0x810. An address past rawSize has no bytes in the file and fails.
  auto rvaToOffset = [&](uint32_t rva, uint64_t& off) {
    for (const Section& s : sections) {
      uint32_t span = std::max(s.vsize, s.rawSize);
      if (rva >= s.va && rva - s.va < span && rva - s.va < s.rawSize) {
        off = static_cast<uint64_t>(s.rawPtr) + (rva - s.va);
        return true;
      }
    }
    return false;
  };
  uint64_t resBase = 0;
  if (!rvaToOffset(resRva, resBase)) return false;

  // Three levels: type, name, language. Returns the entry's target.
  auto findEntry = [&](uint64_t dirOffset, bool byId, uint32_t id, uint32_t& target) {
    unsigned char dir[16];
    if (!ReadAt(fd, fileSize, dirOffset, dir, sizeof dir)) return false;
    // Named entries and numbered entries are counted separately but lie in one run behind the
    // 16-byte header.
    unsigned n = Le16(dir + 12) + Le16(dir + 14);
    if (n > 4096) return false;
    for (unsigned i = 0; i < n; ++i) {
      unsigned char e[8];
      if (!ReadAt(fd, fileSize, dirOffset + 16 + i * 8, e, sizeof e)) return false;
      uint32_t name = Le32(e);
      // A set high bit marks an entry with a text name, which cannot match a number. Without byId
      // the first entry is taken.
      if (!byId || (!(name & 0x80000000u) && name == id)) {
        target = Le32(e + 4);
        return true;
      }
    }
    return false;
  };
  uint32_t t = 0;
  // In a target, the high bit means another directory and the low 31 bits are an offset from
  // resBase. The first two levels must lead to a directory, the third to a data entry.
  if (!findEntry(resBase, true, 16, t) || !(t & 0x80000000u)) return false;  // RT_VERSION
  if (!findEntry(resBase + (t & 0x7fffffffu), false, 0, t) || !(t & 0x80000000u)) return false;
  if (!findEntry(resBase + (t & 0x7fffffffu), false, 0, t) || (t & 0x80000000u)) return false;
  unsigned char dataEntry[16];
  if (!ReadAt(fd, fileSize, resBase + t, dataEntry, sizeof dataEntry)) return false;
  uint32_t dataRva = Le32(dataEntry), dataSize = Le32(dataEntry + 4);
  uint64_t dataOff = 0;
  // 40 is the header before the fixed information: 6 bytes of words and 32 of UTF-16 key make 38,
  // padded to 40. The fixed information takes 52.
  if (dataSize < 40 + 52 || dataSize > (1u << 20) || !rvaToOffset(dataRva, dataOff)) return false;
  std::vector<unsigned char> info(dataSize);
  if (!ReadAt(fd, fileSize, dataOff, info.data(), info.size())) return false;
  // VS_VERSIONINFO: three words, the key "VS_VERSION_INFO", padding, then the
  // fixed information with its signature.
  for (size_t at = 40; at + 52 <= info.size() && at <= 64; at += 4) {
    if (Le32(info.data() + at) != 0xFEEF04BDu) continue;
    // Each 32-bit half packs two numbers, the higher in the upper 16 bits: 0x00020005 gives major
    // 2, minor 5.
    uint32_t ms = Le32(info.data() + at + 8), ls = Le32(info.data() + at + 12);
    out.Major = static_cast<uint16_t>(ms >> 16);
    out.Minor = static_cast<uint16_t>(ms & 0xffff);
    out.Release = static_cast<uint16_t>(ls >> 16);
    out.Build = static_cast<uint16_t>(ls & 0xffff);
    return true;
  }
  return false;
}

}  // namespace

bool ReadFileVersionRecord(const std::string& fileName, FileVersionNumbers& out) {
  Fd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  uint64_t size = static_cast<uint64_t>(st.st_size);
  unsigned char ident[EI_NIDENT];
  if (!ReadAt(fd.get(), size, 0, ident, sizeof ident)) return false;
  FileVersionNumbers found;
  if (ident[0] == 'M' && ident[1] == 'Z') {
    if (!FindPeVersion(fd.get(), size, found)) return false;
    out = found;
    return true;
  }
  if (std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != ELFDATA2LSB) return false;
  bool ok = false;
  if (ident[EI_CLASS] == ELFCLASS64) ok = FindRecord<Elf64_Ehdr, Elf64_Shdr>(fd.get(), size, found);
  else if (ident[EI_CLASS] == ELFCLASS32) ok = FindRecord<Elf32_Ehdr, Elf32_Shdr>(fd.get(), size, found);
  if (ok) out = found;
  return ok;
}

// Reads the record in memory; no file is opened.
FileVersionNumbers ProgramFileVersion() {
  FileVersionNumbers v;
  v.Major = hx_file_version_record.Major;
  v.Minor = hx_file_version_record.Minor;
  v.Release = hx_file_version_record.Release;
  v.Build = hx_file_version_record.Build;
  return v;
}

}  // namespace hx
