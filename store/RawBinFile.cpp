/*
 * Turns raw elevation file names into grid headers, picks the grids that meet a latitude/longitude
 * rectangle and converts their samples to points. GetHeaderInfo is the base: FindFiles uses it for
 * the overlap test, and ReadArea takes grid size, row stride and sample format from it, since the
 * data carries no header. Longitudes are compared on an unwrapped axis, with the area tried at 0,
 * -360 and +360 degrees, so that spans across 0/360 work. ReadArea works out its columns once,
 * then reads row by row and hands the bytes to a converter chosen by sample width and byte order.
 */
#include "store/RawBinFile.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "platform/CaseFs.h"
#include "platform/Prefix.h"

namespace hx {

TRawBinFile* RawBinFileInstance = nullptr;

namespace {

[[noreturn]] void Malformed(const std::string& why) {
  throw ERawBinError("Unexpected error in [GetHeaderInfo] : " + why);
}

// Callers check the string lengths first, because a part cut short by the end of the name would
// pass with fewer digits. With at most three digits v cannot overflow.
int32_t Digits(const std::string& stem, size_t pos, size_t count) {
  const std::string part = stem.substr(pos, count);
  int32_t v = 0;
  for (char ch : part) {
    if (ch < '0' || ch > '9') Malformed("'" + part + "' is not a valid integer value");
    v = v * 10 + (ch - '0');
  }
  return v;
}

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Nearest integer, halves to even, in single precision as the grid sizes
// were always worked out.
int32_t RoundSingle(float v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Longitude wrapped into [0, 360).
double Wrap360(double lon) {
  double v = std::fmod(lon, 360.0);
  if (v < 0) v += 360.0;
  return v;
}

// The file's span and an area's span on the unwrapped longitude axis:
// [west, west + width) with west in [0, 360).
struct LonSpan {
  double west, east;
};

LonSpan FileSpan(const TRawBinHeader& h) {
  const double w = Wrap360(h.West);
  return {w, w + h.Width};
}

LonSpan AreaSpan(double west, double east) {
  double w = Wrap360(west);
  double e = Wrap360(east);
  // An east edge at or before the west one lies a turn further on: 350 to 10 becomes 350 to 370.
  // Equal edges, such as -180 and 180, become the whole circle, 180 to 540.
  if (e <= w) e += 360.0;
  if (e - w > 360.0) e = w + 360.0;
  return {w, e};
}

}  // namespace

TRawBinFile::TRawBinFile() = default;

TRawBinFile::~TRawBinFile() {
  if (RawBinFileInstance == this) RawBinFileInstance = nullptr;
}

// A stem beginning N045W010120005005 gives north 45, west -10 and cell size 120, and with them
// width 5, height 5, south 40 and east -5. Grid kinds 3 and 4 set the extent themselves and ignore
// its six digits.
TRawBinHeader TRawBinFile::GetHeaderInfo(const std::string& FileName) {
  std::string name = FileName;
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  // Positions 0 to 20 of the stem are read by index below, so a shorter stem has to stop here.
  if (dot == std::string::npos || dot < 21) Malformed("'" + name + "' is too short for a raw elevation file name");
  const std::string stem = name.substr(0, dot);
  const std::string ext = name.substr(dot);
  if (ext.size() < 5) Malformed("'" + ext + "' is not a raw elevation file extension");

  TRawBinHeader h;
  // ext still holds its dot, so ".ab12" means kind 1 and width 2.
  h.GridKind = Digits(ext, 3, 1);
  h.SampleWidth = Digits(ext, 4, 1);
  if (h.SampleWidth != 1 && h.SampleWidth != 2 && h.SampleWidth != 4)
    Malformed("sample width " + std::to_string(h.SampleWidth) + " is not 1, 2 or 4");

  h.North = Digits(stem, 1, 3);
  if (Upper(stem[0]) == 'S') h.North = -h.North;
  h.West = Digits(stem, 5, 3);
  if (Upper(stem[4]) == 'W') h.West = -h.West;
  h.CellSize = Digits(stem, 8, 3);
  if (h.CellSize == 0) Malformed("cell size 0");

  if (h.GridKind == 3) {
    h.Width = 360;
    h.Height = 180;
    h.South = -90;
    h.East = 360;
  } else {
    if (h.GridKind == 4) {
      h.Width = 180;
      h.Height = 90;
    } else {
      h.Width = Digits(stem, 11, 3);
      h.Height = Digits(stem, 14, 3);
    }
    h.South = h.North - h.Height;
    h.East = h.West + h.Width;
    // Only the reported edge changes; FileSpan works from West and Width.
    if (h.East == 0) h.East = 360;
  }

  const float c = 3600.0f / static_cast<float>(h.CellSize);
  if (h.GridKind == 3) {
    h.Columns = RoundSingle(c * 360.0f);
    h.Rows = RoundSingle(c * 180.0f);
  } else {
    // The extra one is there because both edges carry samples: 5 degrees at 30 cells per degree
    // give 151 columns.
    h.Columns = RoundSingle(c * static_cast<float>(h.Width) + 1.0f);
    h.Rows = RoundSingle(c * static_cast<float>(h.Height) + 1.0f);
  }
  // A grid of one row or column has no cell to cover.
  if (h.Columns < 2 || h.Rows < 2) Malformed("the name gives no rows or columns");

  h.Heights = Upper(stem[17]) == 'L';
  const char cov = Upper(stem[18]);
  h.Coverage = cov == 'S' ? 0 : cov == 'L' ? 1 : 2;
  h.Metres = Upper(stem[19]) == 'M';
  h.LittleEndian = Upper(stem[20]) == 'I';

  // Without a 22nd character the code is the lowest value the sample width can hold. With one, a
  // character outside B to E makes 0 the code.
  if (stem.size() == 21) {
    h.NoData = h.SampleWidth == 1 ? -128 : h.SampleWidth == 2 ? -32768 : INT32_MIN;
  } else {
    switch (Upper(stem[21])) {
      case 'B': h.NoData = -32768; break;
      case 'C': h.NoData = INT32_MIN; break;
      case 'D': h.NoData = 9999; break;
      case 'E': h.NoData = -9999; break;
      default: h.NoData = 0; break;
    }
  }
  h.Valid = true;
  return h;
}

bool TRawBinFile::Overlaps(const TRawBinHeader& h, double North, double West, double South, double East) {
  if (!(h.South < North && h.North > South)) return false;
  const LonSpan f = FileSpan(h);
  const LonSpan a = AreaSpan(West, East);
  for (double k : {0.0, -360.0, 360.0}) {
    // A file at 350 to 370 and an area at 5 to 8 meet only with k = 360, where the area becomes
    // 365 to 368.
    if (f.west < a.east + k && f.east > a.west + k) return true;
  }
  return false;
}

void TRawBinFile::FindFiles(const std::string& Mask, const std::string& Folder, double North, double West,
                            double South, double East) {
  FoundFiles.clear();
  SelectedFiles.clear();
  const std::string folder = ResolveCase(Folder);
  for (const std::string& name : ListDirectoryCI(folder, true, false)) {
    if (fnmatch(Mask.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
    const std::string full = JoinPath(folder, name);
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Listed before its name is parsed, so a file with a malformed name stays in FoundFiles and is
    // missing only from SelectedFiles.
    FoundFiles.push_back(full);
    TRawBinHeader h;
    try {
      h = GetHeaderInfo(name);
    } catch (const ERawBinError& e) {
      // One stray file must not take every other grid out of the search.
      WriteBootLog("Raw elevation file skipped: " + full + " (" + e.what() + ")", true);
      continue;
    }
    if (Overlaps(h, North, West, South, East)) SelectedFiles.push_back(full);
  }
}

namespace {

struct Segment {
  int64_t first;  // columns first, first + Step, ... up to last
  int64_t last;
  size_t xIndex;  // where its x values start in the column table
};

template <int W, bool LE>
inline int32_t Sample(const unsigned char* p) {
  if constexpr (W == 1) {
    return static_cast<int8_t>(p[0]);
  } else if constexpr (W == 2) {
    // Shifts make the result independent of the host's byte order: little-endian 00 80 gives
    // 0x8000, which the cast turns into -32768.
    const uint16_t u = LE ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : static_cast<uint16_t>((p[0] << 8) | p[1]);
    return static_cast<int16_t>(u);
  } else {
    const uint32_t u = LE ? (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24))
                          : ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
    return static_cast<int32_t>(u);
  }
}

struct Conversion {
  int32_t noData;
  int32_t mode;
  bool heights;
  bool both;   // coverage land and sea
  double scale;  // units
};

// One sample to a value; false when the point is dropped.
inline bool Convert(const Conversion& cv, int32_t raw, float& z, int32_t& count) {
  // The no-data code is a code of the stored value, whatever the sign
  // convention of the file.
  if (raw == cv.noData) {
    // Land mode keeps the point at height 0 without counting it; the other modes drop it.
    if (cv.mode != TRawBinFile::rmLand) return false;
    z = 0;
    return true;
  }
  // From here on, up is positive. Negating as a double also works for INT32_MIN, whose negative
  // does not fit an int32_t.
  double v = cv.heights ? double(raw) : -double(raw);
  if (cv.mode == TRawBinFile::rmSea) {
    if (v > 0) return false;
    ++count;
  } else if (cv.mode == TRawBinFile::rmLand) {
    // In a mixed file land mode turns a negative value into 1 and counts it, while 0 stays an
    // uncounted 0. In a land-only file a negative value becomes an uncounted 0.
    if (cv.both && v < 0) v = 1;
    if (v > 0)
      ++count;
    else
      v = 0;
  } else {
    ++count;
  }
  // Scaling comes before the limit: 4000 metres in tenths is 40000 and ends as 32700.
  v *= cv.scale;
  if (v > 32700)
    v = 32700;
  else if (v < -32700)
    v = -32700;
  z = static_cast<float>(v);
  return true;
}

template <int W, bool LE>
void ConvertRow(const unsigned char* bytes, int64_t n, int32_t step, const double* xs, float y, const Conversion& cv,
                std::vector<TRawBinPoint>& out, int32_t& count) {
  for (int64_t i = 0; i < n; ++i) {
    float z;
    if (Convert(cv, Sample<W, LE>(bytes + i * step * W), z, count)) out.push_back({float(xs[i]), y, z});
  }
}

using RowFn = void (*)(const unsigned char*, int64_t, int32_t, const double*, float, const Conversion&,
                       std::vector<TRawBinPoint>&, int32_t&);

RowFn RowConverter(int width, bool le) {
  switch (width) {
    case 1: return ConvertRow<1, false>;
    case 2: return le ? ConvertRow<2, true> : ConvertRow<2, false>;
    default: return le ? ConvertRow<4, true> : ConvertRow<4, false>;
  }
}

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

// Reads up to len bytes at off; returns the bytes read (short at the end of
// the file).
int64_t ReadAt(int fd, unsigned char* buf, int64_t len, int64_t off) {
  int64_t done = 0;
  while (done < len) {
    const ssize_t n = ::pread(fd, buf + done, static_cast<size_t>(len - done), static_cast<off_t>(off + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Any other error ends the read as the end of the file does, so the caller sees just a short
      // count.
      break;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

// Points and Count are added to, not reset. In Mercator x depends on longitude alone and y on
// latitude alone, so x is worked out once per column and y once per row instead of for each
// sample.
void TRawBinFile::ReadArea(const std::string& FileName, std::vector<TRawBinPoint>& Points, double West,
                           double East, double South, double North, int32_t Mode, int32_t& Count) {
  const std::string path = ResolveCase(FileName);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const TRawBinHeader h = GetHeaderInfo(path);
  if (Mode == rmSea && h.Coverage == 1) return;
  if (Mode == rmLand && h.Coverage == 0) return;

  const int32_t step = std::max<int32_t>(1, Step);
  const double c = 3600.0 / h.CellSize;
  // Rows and columns on the file's south and east edges belong to the
  // neighbouring grid; a global grid has no such edge.
  const int64_t rowEnd = std::min<int64_t>(h.Rows, std::llround(h.Height * c));
  const int64_t colEnd = std::min<int64_t>(h.Columns, std::llround(h.Width * c));

  int64_t r0 = 0;
  // Takes the nearest row, so the first one may lie up to half a cell north of the area.
  if (North < h.North) r0 = static_cast<int64_t>(std::nearbyint((h.North - North) * c));
  if (r0 >= rowEnd) return;

  // Columns: the parts of the area on either side of 0/360 that meet the file.
  const LonSpan f = FileSpan(h);
  const LonSpan a = AreaSpan(West, East);
  std::vector<Segment> segments;
  std::vector<double> xs;
  for (double k : {0.0, -360.0, 360.0}) {
    const double aw = a.west + k, ae = a.east + k;
    if (!(f.west < ae && f.east > aw)) continue;
    int64_t c0 = aw > f.west ? static_cast<int64_t>(std::nearbyint((aw - f.west) * c)) : 0;
    // last = -1 means that no column was found, because c0 is at least 0.
    Segment s{c0, -1, xs.size()};
    for (int64_t col = c0; col < colEnd; col += step) {
      const double lon = f.west + col / c;
      if (!(lon < ae)) break;
      double x, y;
      LatLongToMerc(x, y, 0.0, Wrap360(lon));
      xs.push_back(x);
      s.last = col;
    }
    if (s.last >= s.first) segments.push_back(s);
  }
  if (segments.empty()) return;

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ERawBinError("Cannot open " + path + ": " + std::strerror(errno));
  Fd guard(fd);

  Conversion cv{h.NoData, Mode, h.Heights, h.Coverage == 2, 1.0};
  // Files not marked as metres count as tenths, so the scale stays 1 when file and output agree.
  if (h.Metres && Decimetres) cv.scale = 10.0;
  if (!h.Metres && !Decimetres) cv.scale = 0.1;
  const RowFn convert = RowConverter(h.SampleWidth, h.LittleEndian);
  const int w = h.SampleWidth;

  // A read spans the skipped columns too: with step 4, columns 0 to 8 are read as nine samples and
  // three are used.
  int64_t maxSpan = 0;
  for (const Segment& s : segments) maxSpan = std::max(maxSpan, (s.last - s.first + 1) * w);
  std::vector<unsigned char> buf(static_cast<size_t>(maxSpan));

  for (int64_t row = r0; row < rowEnd; row += step) {
    const double lat = h.North - row / c;
    if (!(lat > South)) break;
    double x, y;
    LatLongToMerc(x, y, lat, 0.0);
    const float fy = static_cast<float>(y);
    bool shortRead = false;
    for (const Segment& s : segments) {
      const int64_t span = (s.last - s.first + 1) * w;
      const int64_t got = ReadAt(fd, buf.data(), span, (row * h.Columns + s.first) * w);
      // Only whole samples the file holds.
      int64_t n = (s.last - s.first) / step + 1;
      if (got < span) {
        shortRead = true;
        // With 13 bytes, width 2 and step 4, six samples are whole and those at 0 and 4 are used:
        // (6 - 1) / 4 + 1 = 2.
        n = got >= w ? (got / w - 1) / step + 1 : 0;
      }
      convert(buf.data(), n, step, xs.data() + s.xIndex, fy, cv, Points, Count);
    }
    // Waits until the row's segments are done, because a later segment can lie earlier in the row:
    // for a file at 0 to 20 and an area from 10 right round to 370, columns from 10 come first and
    // those from 0 second.
    if (shortRead) break;
  }
}

}  // namespace hx
