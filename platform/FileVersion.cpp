#include "platform/FileVersion.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#ifndef HX_VERSION_MAJOR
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
  if (offset > fileSize || size > fileSize - offset) return false;
  char* p = static_cast<char*>(buf);
  while (size > 0) {
    ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
    if (n <= 0) return false;
    p += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

template <typename Ehdr, typename Shdr>
bool FindRecord(int fd, uint64_t fileSize, FileVersionNumbers& out) {
  Ehdr eh;
  if (!ReadAt(fd, fileSize, 0, &eh, sizeof eh)) return false;
  if (eh.e_shoff == 0 || eh.e_shentsize != sizeof(Shdr)) return false;
  uint64_t count = eh.e_shnum;
  uint64_t strIndex = eh.e_shstrndx;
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
  std::vector<char> names(strSec.sh_size + 1, '\0');
  if (!ReadAt(fd, fileSize, strSec.sh_offset, names.data(), strSec.sh_size)) return false;
  for (const Shdr& s : sections) {
    if (s.sh_name >= strSec.sh_size) continue;
    if (std::strcmp(names.data() + s.sh_name, HX_FILE_VERSION_SECTION) != 0) continue;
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

}  // namespace

bool ReadFileVersionRecord(const std::string& fileName, FileVersionNumbers& out) {
  Fd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  uint64_t size = static_cast<uint64_t>(st.st_size);
  unsigned char ident[EI_NIDENT];
  if (!ReadAt(fd.get(), size, 0, ident, sizeof ident)) return false;
  if (std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != ELFDATA2LSB) return false;
  FileVersionNumbers found;
  bool ok = false;
  if (ident[EI_CLASS] == ELFCLASS64) ok = FindRecord<Elf64_Ehdr, Elf64_Shdr>(fd.get(), size, found);
  else if (ident[EI_CLASS] == ELFCLASS32) ok = FindRecord<Elf32_Ehdr, Elf32_Shdr>(fd.get(), size, found);
  if (ok) out = found;
  return ok;
}

FileVersionNumbers ProgramFileVersion() {
  FileVersionNumbers v;
  v.Major = hx_file_version_record.Major;
  v.Minor = hx_file_version_record.Minor;
  v.Release = hx_file_version_record.Release;
  v.Build = hx_file_version_record.Build;
  return v;
}

}  // namespace hx
