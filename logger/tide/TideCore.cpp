/*
 * Turns a harmonics file into tide heights and stream speeds for a moment given in seconds since
 * 1970. TideDatabase::Open checks the file's text header, has a forked child read it through
 * libtcd, takes the tables back over a pipe and keeps them in a process-wide cache guarded by
 * LoadLock. Each database shares those tables and adds its own subordinate stations behind them,
 * so one index covers both. A Predictor sums the reference station's cosine terms year by year
 * and, for a subordinate, shifts and scales the result. It points into the database, which must
 * therefore outlive it.
 */
#include "logger/tide/TideCore.h"

#include <tcd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/TextCodec.h"

namespace hx::tide {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
// In metres, which makes the distances and search ranges below metres too.
constexpr double kEarthRadius = 6371008.8;
// The answer wherever there is no prediction. Comparisons with it are false, so callers test with
// isnan or isfinite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One loader at a time: a second caller of the same file waits and shares.
std::mutex& LoadLock() {
  static std::mutex m;
  return m;
}

// What is known of one path: the file it last held (size, times, inode) and
// its tables, or why they could not be read. Kept for the process's life so
// a file is read once per change, and a refused file is not tried again
// until it changes.
struct CacheEntry {
  // No real file has size -1, so a fresh entry never matches a stat result and the first open
  // reads the file.
  off_t size = -1;
  timespec mtime{}, ctime{};
  ino_t inode = 0;
  std::shared_ptr<const Tables> tables;
  std::string error;
  // The inode shows a file replaced by renaming another over it, and ctime shows one rewritten
  // with its old modification time put back. Size and mtime alone would miss both.
  bool Same(const struct stat& st) const {
    return size == st.st_size && inode == st.st_ino && mtime.tv_sec == st.st_mtim.tv_sec &&
           mtime.tv_nsec == st.st_mtim.tv_nsec && ctime.tv_sec == st.st_ctim.tv_sec &&
           ctime.tv_nsec == st.st_ctim.tv_nsec;
  }
};

std::map<std::string, CacheEntry>& Cache() {
  static std::map<std::string, CacheEntry> c;
  return c;
}

// Counts attempts to start a reader, including those where the fork fails; opens answered from the
// cache or refused by the header check leave it alone.
std::atomic<long> g_fileReads{0};

std::string Lower(std::string_view s) {
  std::string r(s);
  // tolower is undefined for negative values, which bytes above 127 become where char is signed,
  // hence the cast to unsigned char.
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// "HHMM" encodings of libtcd (-130 is one and a half hours behind) in minutes.
double HhmmToMinutes(int32_t v) {
  // 130 splits into 1 hour and 30 minutes, giving 90; the sign is put back on at the end, so -130
  // gives -90.
  const int32_t a = v < 0 ? -v : v;
  const double m = (a / 100) * 60 + (a % 100);
  return v < 0 ? -m : m;
}

// The largest harmonics file read: the full public database is about 2 MB.
constexpr off_t kMaxHarmonicsBytes = off_t(64) << 20;

// A subordinate whose reference is missing or itself subordinate cannot be
// predicted: its reference becomes -1.
void DropBadReferences(Tables& t) {
  // Only one level of reference is allowed. The loop changes no subordinate flag, so the order in
  // which stations are visited does not matter.
  for (Station& s : t.stations) {
    if (!s.subordinate) continue;
    if (s.reference < 0 || s.reference >= static_cast<int>(t.stations.size()) ||
        t.stations[static_cast<size_t>(s.reference)].subordinate)
      s.reference = -1;
  }
}

// A file goes to libtcd only when its text header is whole (lines
// "[KEY] = value" up to "[END OF ASCII HEADER DATA]") and the file is exactly
// as long as the header's "[END OF FILE]" says: a file cut short, even by one
// byte, or grown is refused at once with a message that says so, without a
// reader process.
bool LooksLikeTcd(const std::string& path, off_t size, std::string* why) {
  *why = "is not a harmonics file";
  // Comes before the file is opened, so the line reader below can never be led to buffer more than
  // this limit.
  if (size > kMaxHarmonicsBytes) {
    *why = "is larger than a harmonics file (" + std::to_string(kMaxHarmonicsBytes >> 20) + " MiB)";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::string line;
  long long headerSize = -1, endOfFile = -1;
  // The cap on lines ends the scan of a text that never reaches the end marker.
  for (int n = 0; n < 400 && std::getline(in, line); ++n) {
    if (line.rfind("[END OF ASCII HEADER DATA]", 0) == 0) {
      // Both sizes start at -1, so a header that lacks either key is refused here, with the
      // general message.
      if (headerSize <= 0 || endOfFile < headerSize) return false;
      if (endOfFile != static_cast<long long>(size)) {
        *why = "is damaged: its header says " + std::to_string(endOfFile) + " bytes, the file holds " +
               std::to_string(static_cast<long long>(size));
        return false;
      }
      return true;
    }
    if (line.empty() || line[0] != '[' || line.find("] = ") == std::string::npos) return false;
    // The version must be the very first line, which turns away other bracketed text files at
    // once.
    if (n == 0 && line.rfind("[VERSION] = ", 0) != 0) return false;
    // This key and the next are both 16 characters long with their " = ", so the number starts
    // there. atoll gives 0 for text that is no number, and the check at the end marker refuses
    // that.
    if (line.rfind("[HEADER SIZE] = ", 0) == 0) headerSize = std::atoll(line.c_str() + 16);
    if (line.rfind("[END OF FILE] = ", 0) == 0) endOfFile = std::atoll(line.c_str() + 16);
  }
  return false;
}

// Copies everything needed out of libtcd's one global open database into plain tables. It is
// called only in the child process; an empty result comes with the reason in error.
std::shared_ptr<const Tables> ReadTables(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::shared_ptr<const Tables>();
  };
  auto t = std::make_shared<Tables>();
  t->path = path;
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  if (!open_tide_db(name.data()))
    return fail("The tide library refused the harmonics file " + path + " (damaged or not a harmonics file)");
  // Closes the database on every way out, a damaged record or an exception included. It is
  // declared after the open succeeded, so a refused file is never closed.
  struct Closer {
    ~Closer() { close_tide_db(); }
  } closer;
  const DB_HEADER_PUBLIC h = get_tide_db_header();
  t->startYear = h.start_year;
  t->years = static_cast<int>(h.number_of_years);
  t->constituents.resize(h.constituents);
  for (uint32_t i = 0; i < h.constituents; ++i) {
    Constituent& c = t->constituents[i];
    const auto n = static_cast<NV_INT32>(i);
    c.name = get_constituent(n);
    c.speed = get_speed(n);
    // The library returns pointers into its own arrays, which must not be used after the close, so
    // the values are copied. Entry 0 belongs to startYear and there is one per year.
    const NV_FLOAT32* eq = get_equilibriums(n);
    c.equilibrium.assign(eq, eq + t->years);
    const NV_FLOAT32* nf = get_node_factors(n);
    c.nodeFactor.assign(nf, nf + t->years);
  }
  // One record on the heap, reused for each station, keeps this large structure off the stack.
  auto rec = std::make_unique<TIDE_RECORD>();
  std::vector<int32_t> references;
  t->stations.reserve(h.number_of_records);
  for (uint32_t i = 0; i < h.number_of_records; ++i) {
    if (read_tide_record(static_cast<NV_INT32>(i), rec.get()) < 0) return fail("Damaged harmonics file " + path);
    Station s;
    // Harmonics files hold their names in Latin-1 (Debian's has "½", "ü" and
    // "è"); the programs hold UTF-8 from here on.
    s.name = DecodeLegacyText(rec->header.name);
    s.latitude = rec->header.latitude;
    s.longitude = rec->header.longitude;
    s.timeZone = get_tzfile(rec->header.tzfile);
    s.units = get_level_units(rec->level_units);
    const std::string units = Lower(s.units);
    // The prefix test takes both "knots" and "knots^2" as currents, while only the exact "knots^2"
    // sets squared. Neither is "feet", so their factor stays 1 and speeds remain in knots.
    s.current = units.rfind("knots", 0) == 0;
    s.squared = units == "knots^2";
    s.unitToMetres = units == "feet" ? 0.3048 : 1.0;
    // Directions from 0 to 360 are taken. Any other value leaves the station's default, which
    // StreamDirection treats as unknown when it is negative.
    if (rec->min_direction >= 0 && rec->min_direction < 361) s.ebbDirection = rec->min_direction;
    if (rec->max_direction >= 0 && rec->max_direction < 361) s.floodDirection = rec->max_direction;
    if (rec->header.record_type == REFERENCE_STATION) {
      s.datum = rec->datum_offset;
      // Hours, since constituent speeds are in degrees per hour: -500 becomes -300 minutes and
      // then -5.
      s.zoneHours = HhmmToMinutes(rec->zone_offset) / 60.0;
      for (uint32_t c = 0; c < h.constituents; ++c) {
        // A zero amplitude adds nothing to the sum, so its term is left out. The three lists stay
        // parallel: entry i of each belongs to the same constituent.
        if (rec->amplitude[c] == 0.0f) continue;
        s.constituent.push_back(static_cast<int>(c));
        s.amplitude.push_back(rec->amplitude[c]);
        s.epoch.push_back(rec->epoch[c]);
      }
    } else {
      s.subordinate = true;
      s.reference = rec->header.reference_station;
      s.maxTimeAdd = HhmmToMinutes(rec->max_time_add);
      s.minTimeAdd = HhmmToMinutes(rec->min_time_add);
      // Levels stay in the station's own unit and are multiplied by unitToMetres only when a value
      // is predicted; the times above are already minutes.
      s.maxLevelAdd = rec->max_level_add;
      s.minLevelAdd = rec->min_level_add;
      // 0 in the file means no multiplier.
      s.maxMultiply = rec->max_level_multiply > 0 ? rec->max_level_multiply : 1.0;
      s.minMultiply = rec->min_level_multiply > 0 ? rec->min_level_multiply : 1.0;
    }
    t->stations.push_back(std::move(s));
  }
  // Waits until all stations are read, because a subordinate may stand before its reference in the
  // file.
  DropBadReferences(*t);
  return t;
}

// ------------------------------------------------------------ reading in a child
//
// libtcd keeps its open database in global state, cannot recover from a
// refused file (the next open reads a null table or aborts), and reads past
// its own buffers. So it only ever runs in a child process made for one read:
// the child reads the file and writes the tables down a pipe, the parent
// checks every count against what arrived before it allocates. A crash, an
// abort or an over-read in the library ends the child, never the program.

constexpr uint32_t kTablesMagic = 0x31445448;  // "HTD1"
// Far above what Debian's file gives (about 7 MB) and any real file.
constexpr size_t kMaxTablesBytes = size_t(256) << 20;
// Bounds the year count before it sizes any array, and keeps the per-year byte arithmetic in
// Deserialize small.
constexpr int kMaxYears = 10000;
// The child's whole read of Debian's file takes well under a second; under
// valgrind some tens of seconds.
constexpr int kReadSeconds = 180;
// The child's heap beyond what it inherited.
constexpr rlim_t kReaderHeapBytes = rlim_t(1) << 30;

// Builds the message the child sends. Values go out as raw bytes in memory order, which works
// because reader and writer are the same program on the same machine.
class Out {
 public:
  template <class T>
  void Put(T v) {
    buf_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  // A four-byte length followed by the characters with no terminator, so "abc" takes 7 bytes.
  void Text(const std::string& v) {
    Put(static_cast<uint32_t>(v.size()));
    buf_ += v;
  }
  std::string& Bytes() { return buf_; }

 private:
  std::string buf_;
};

// Reads what Out wrote. A failed read clears ok_ for good and does not move the position past the
// end, so a caller can run several reads and test Ok once afterwards.
class In {
 public:
  explicit In(std::string_view b) : b_(b) {}
  template <class T>
  bool Get(T& v) {
    // at_ never passes the size, so the subtraction cannot wrap. The value is copied with memcpy
    // because it may lie at any alignment.
    if (b_.size() - at_ < sizeof v) return ok_ = false;
    std::memcpy(&v, b_.data() + at_, sizeof v);
    at_ += sizeof v;
    return true;
  }
  bool Text(std::string& v) {
    uint32_t n = 0;
    // The length is compared with what is left before anything is allocated, so a wild length
    // cannot claim memory.
    if (!Get(n) || n > b_.size() - at_) return ok_ = false;
    v.assign(b_.data() + at_, n);
    at_ += n;
    return true;
  }
  // A count of items of at least itemBytes each that the rest can hold.
  bool Count(uint32_t& n, size_t itemBytes) {
    // Dividing the remaining bytes avoids the overflow that multiplying n could cause: with 100
    // bytes left and items of 24, at most 4 are accepted. itemBytes must not be 0.
    if (!Get(n) || n > (b_.size() - at_) / itemBytes) return ok_ = false;
    return true;
  }
  bool Ok() const { return ok_; }
  bool AtEnd() const { return at_ == b_.size(); }

 private:
  std::string_view b_;
  size_t at_ = 0;
  bool ok_ = true;
};

// The order of fields here is the format, and Deserialize must read the same order with the same
// types. A change on one side needs the same change on the other, including its least sizes for
// constituents and stations.
std::string Serialize(const Tables& t) {
  Out o;
  o.Put(kTablesMagic);
  o.Put<uint8_t>(0);
  o.Put<int32_t>(t.startYear);
  o.Put<int32_t>(t.years);
  o.Put(static_cast<uint32_t>(t.constituents.size()));
  for (const Constituent& c : t.constituents) {
    o.Text(c.name);
    o.Put(c.speed);
    // No length is written for these two lists: each holds exactly t.years values, which the
    // reader already knows.
    for (float v : c.equilibrium) o.Put(v);
    for (float v : c.nodeFactor) o.Put(v);
  }
  o.Put(static_cast<uint32_t>(t.stations.size()));
  for (const Station& s : t.stations) {
    o.Text(s.name);
    o.Text(s.timeZone);
    o.Text(s.units);
    // Three flags in one byte: a subordinate current station that is not squared gives 1 + 2 = 3.
    o.Put<uint8_t>(static_cast<uint8_t>((s.subordinate ? 1 : 0) | (s.current ? 2 : 0) | (s.squared ? 4 : 0)));
    // Thirteen doubles, matched by position with the list in Deserialize; swapping two here would
    // exchange their meaning without any error.
    for (double v : {s.latitude, s.longitude, s.unitToMetres, s.floodDirection, s.ebbDirection, s.datum, s.zoneHours,
                     s.maxTimeAdd, s.minTimeAdd, s.maxLevelAdd, s.minLevelAdd, s.maxMultiply, s.minMultiply})
      o.Put(v);
    o.Put<int32_t>(s.reference);
    o.Put(static_cast<uint32_t>(s.constituent.size()));
    for (size_t i = 0; i < s.constituent.size(); ++i) {
      o.Put<int32_t>(s.constituent[i]);
      o.Put(s.amplitude[i]);
      o.Put(s.epoch[i]);
    }
  }
  return std::move(o.Bytes());
}

// The same magic, then status 1 and the reason in place of tables. The child still exits with 0
// after sending this, so the parent can tell a refusal from a crash.
std::string SerializeRefusal(const std::string& why) {
  Out o;
  o.Put(kTablesMagic);
  o.Put<uint8_t>(1);
  o.Text(why);
  return std::move(o.Bytes());
}

// The tables the child sent, or empty with the reason (its own or that the
// data did not hold together).
std::shared_ptr<const Tables> Deserialize(std::string_view bytes, const std::string& path, std::string* why) {
  In in(bytes);
  uint32_t magic = 0;
  uint8_t status = 0;
  const std::string broken = "The tide library gave no usable tables for the harmonics file " + path;
  // An empty or very short message, as from a child that wrote almost nothing, ends here.
  if (!in.Get(magic) || magic != kTablesMagic || !in.Get(status)) {
    *why = broken;
    return nullptr;
  }
  if (status != 0) {
    if (!in.Text(*why) || why->empty()) *why = broken;
    return nullptr;
  }
  auto t = std::make_shared<Tables>();
  t->path = path;
  int32_t startYear = 0, years = 0;
  uint32_t n = 0;
  in.Get(startYear);
  in.Get(years);
  // Must pass before years is used as a size: a negative count would turn into a huge one.
  if (!in.Ok() || years < 0 || years > kMaxYears) {
    *why = broken;
    return nullptr;
  }
  t->startYear = startYear;
  t->years = years;
  const size_t perYear = 2 * sizeof(float);
  // The least a constituent can take is a name length, a speed and two floats per year: for 200
  // years, 4 + 8 + 1600 = 1612 bytes. The resize below is therefore bounded by the data that
  // arrived.
  if (in.Count(n, sizeof(uint32_t) + sizeof(double) + perYear * static_cast<size_t>(years))) {
    t->constituents.resize(n);
    for (Constituent& c : t->constituents) {
      in.Text(c.name);
      in.Get(c.speed);
      // Both lists get one entry per year, which TermsFor relies on when it indexes them by year.
      c.equilibrium.assign(static_cast<size_t>(years), 0.0f);
      c.nodeFactor.assign(static_cast<size_t>(years), 0.0f);
      for (float& v : c.equilibrium) in.Get(v);
      for (float& v : c.nodeFactor) in.Get(v);
      // Leaving early is enough, since the failed state stays set and the check at the end
      // discards the tables.
      if (!in.Ok()) break;
    }
  }
  // Three text lengths (12), the flags (1), thirteen doubles (104), the reference (4) and the term
  // count (4): 125 bytes for a station with empty texts and no terms.
  const size_t leastStation = 3 * sizeof(uint32_t) + 1 + 13 * sizeof(double) + sizeof(int32_t) + sizeof(uint32_t);
  if (in.Ok() && in.Count(n, leastStation)) {
    t->stations.resize(n);
    for (Station& s : t->stations) {
      uint8_t flags = 0;
      int32_t reference = -1;
      uint32_t terms = 0;
      in.Text(s.name);
      in.Text(s.timeZone);
      in.Text(s.units);
      in.Get(flags);
      s.subordinate = flags & 1;
      s.current = flags & 2;
      s.squared = flags & 4;
      for (double* v : {&s.latitude, &s.longitude, &s.unitToMetres, &s.floodDirection, &s.ebbDirection, &s.datum,
                        &s.zoneHours, &s.maxTimeAdd, &s.minTimeAdd, &s.maxLevelAdd, &s.minLevelAdd, &s.maxMultiply,
                        &s.minMultiply})
        in.Get(*v);
      in.Get(reference);
      s.reference = reference;
      // Each term takes 20 bytes, an index and two doubles, so the three lists below cannot grow
      // beyond what was received.
      if (!in.Count(terms, sizeof(int32_t) + 2 * sizeof(double))) break;
      s.constituent.resize(terms);
      s.amplitude.resize(terms);
      s.epoch.resize(terms);
      for (uint32_t i = 0; i < terms; ++i) {
        int32_t c = -1;
        in.Get(c);
        in.Get(s.amplitude[i]);
        in.Get(s.epoch[i]);
        // TermsFor indexes the constituents with this number without a check of its own, so a bad
        // one must be stopped here. A failed read leaves -1, which is refused as well.
        if (c < 0 || static_cast<size_t>(c) >= t->constituents.size()) {
          *why = broken;
          return nullptr;
        }
        s.constituent[i] = c;
      }
      if (!in.Ok()) break;
    }
  }
  // Bytes left over mean the two sides disagree about the layout, so the tables are refused even
  // though every read succeeded.
  if (!in.Ok() || !in.AtEnd()) {
    *why = broken;
    return nullptr;
  }
  // Checked again here: the bytes come from the child and may be off.
  DropBadReferences(*t);
  return t;
}

// A pipe may take only part of the data in one write, so the rest is offered again until all is
// gone; an interrupted write is simply repeated.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The child's data segment: what it inherited plus kReaderHeapBytes, so a
// header that claims huge tables ends the child instead of filling memory.
// The sanitizers reserve address space of their own and bound nothing here.
void BoundChildMemory() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmData:", 0) != 0) continue;
    const rlim_t kb = std::strtoull(line.c_str() + 7, nullptr, 10);
    // Soft and hard limit are the same, so the child cannot raise it again. VmData is in kB: 50000
    // kB inherited gives 51,200,000 + 1,073,741,824 bytes.
    const rlimit cap{kb * 1024 + kReaderHeapBytes, kb * 1024 + kReaderHeapBytes};
    ::setrlimit(RLIMIT_DATA, &cap);
    break;
  }
#endif
}

// Runs in the forked child and never returns. It leaves by _exit so that the exit handlers and
// buffered output inherited from the parent do not run a second time. The exit code is 0 only when
// the whole message was written, a refusal included.
[[noreturn]] void ReadInChild(const std::string& path, int fd) {
  // Signals go to their defaults: this process only reads and leaves.
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2}) ::signal(sig, SIG_DFL);
  // The mask is inherited too and is cleared only after the handlers are reset, so a signal held
  // back until now gets its default action and not the parent's handler.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  BoundChildMemory();
  std::string out;
  // Allocation failures under the memory limit arrive as exceptions and become a refusal with a
  // reason; no exception of this kind may leave the function, as it would unwind into the parent's
  // code.
  try {
    std::string why;
    auto t = ReadTables(path, &why);
    out = t ? Serialize(*t) : SerializeRefusal(why);
  } catch (const std::exception& e) {
    out = SerializeRefusal("The harmonics file " + path + " could not be read: " + e.what());
  }
  ::_exit(WriteAll(fd, out) ? 0 : 1);
}

// Read and Refused are judgements on the file and get cached by Open. Undecided, the starting
// value, means the reader could not start or was stopped, and nothing is remembered.
struct ReadResult {
  enum Outcome { Read, Refused, Undecided } outcome = Undecided;
  std::shared_ptr<const Tables> tables;
};

// Forks the reader, collects its message until end of file, the deadline or the size limit, then
// reaps it and decides from its exit status and its bytes. Open holds the load lock throughout, so
// callers wait for the child.
ReadResult ReadTablesInChild(const std::string& path, std::string* why) {
  ReadResult r;
  int fds[2];
  // Close-on-exec keeps the pipe out of programs started meanwhile by other threads; a stray copy
  // of the write end would hold back the end of file.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    *why = "Cannot read the harmonics file " + path + ": " + std::strerror(errno);
    return r;
  }
  ++g_fileReads;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ReadInChild(path, fds[1]);
  }
  ::close(fds[1]);
  if (pid < 0) {
    *why = "Cannot read the harmonics file " + path + ": " + std::strerror(errno);
    ::close(fds[0]);
    return r;
  }
  std::string bytes;
  bool tooLong = false, tooBig = false;
  // The steady clock is used so that setting the system time neither shortens nor stretches the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kReadSeconds);
  char buf[65536];
  // Normally ends at end of file, when the child exits. That can be seen only because the parent
  // has already closed its own copy of the write end.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      tooLong = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // Waits at most a second at a time and then looks at the deadline again. The bound also makes
    // the milliseconds fit poll's int.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Tested before the append, so the buffer never exceeds the limit.
    if (bytes.size() + static_cast<size_t>(n) > kMaxTablesBytes) {
      tooBig = true;
      break;
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  // The kill must come before waitpid, which would otherwise wait for a child that hangs. In the
  // other cases a child still writing is ended by SIGPIPE, since the read end is closed.
  if (tooLong || tooBig) ::kill(pid, SIGKILL);
  int status = 0;
  // Reaps the child so that no zombie remains; an interrupted wait is repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (tooLong) {
    *why = "Reading the harmonics file " + path + " took more than " + std::to_string(kReadSeconds) +
           " seconds and was stopped";
    return r;
  }
  // From here on the outcome is held against the file, and Open will not start another reader
  // until the file changes.
  r.outcome = ReadResult::Refused;
  if (tooBig || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *why = "The harmonics file " + path + " is damaged: the tide library failed on it";
    // After tooBig the signal is the parent's own SIGKILL and says nothing about the library, so
    // it is not named.
    if (WIFSIGNALED(status) && !tooBig) *why += " (signal " + std::to_string(WTERMSIG(status)) + ")";
    return r;
  }
  r.tables = Deserialize(bytes, path, why);
  if (r.tables) r.outcome = ReadResult::Read;
  return r;
}

double Number(const std::string& text, bool& ok) {
  std::string s = text;
  s.erase(0, s.find_first_not_of(" \t"));
  // For a text of blanks the first erase removes everything; here npos + 1 wraps to 0, which is
  // valid on the empty string.
  s.erase(s.find_last_not_of(" \t") + 1);
  ok = false;
  if (s.empty()) return 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  ok = end && *end == '\0' && std::isfinite(v);
  return ok ? v : 0;
}

// Three notations give minutes: "90" is 90 minutes, "1.5" is hours and gives 90, and "-1:30" gives
// -90. Text without a colon that is no number gives 0.
double OffsetMinutes(const std::string& text) {
  const auto colon = text.find(':');
  bool ok = false;
  if (colon == std::string::npos) {
    const double v = Number(text, ok);
    return text.find_first_of(".,") != std::string::npos ? v * 60 : v;
  }
  const double h = Number(text.substr(0, colon), ok);
  const double m = Number(text.substr(colon + 1), ok);
  // The sign is looked for in the text because the hours alone can lose it: in "-0:30" they are
  // zero, yet the result must be -30.
  const bool negative = text.find('-') != std::string::npos;
  return negative ? -(std::fabs(h) * 60 + m) : h * 60 + m;
}

// An attribute value with its character references replaced ("&amp;",
// "&lt;", "&gt;", "&quot;", "&apos;", "&#38;", "&#x26;"); a reference to a
// character above 255 or one not understood stays as written.
std::string Unescape(const std::string& v) {
  if (v.find('&') == std::string::npos) return v;
  static const std::pair<const char*, char> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  std::string out;
  size_t i = 0;
  while (i < v.size()) {
    const size_t semi = v[i] == '&' ? v.find(';', i) : std::string::npos;
    // References understood here are short, so an ampersand whose semicolon lies farther off is
    // plain text and is copied as it stands.
    if (semi != std::string::npos && semi - i <= 8) {
      const std::string name = v.substr(i + 1, semi - i - 1);
      int code = -1;
      for (const auto& [n, c] : kNamed)
        if (name == n) code = static_cast<unsigned char>(c);
      if (code < 0 && name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string digits = name.substr(hex ? 2 : 1);
        // The digits are checked first because strtol would also accept a sign, blanks or trailing
        // text. At most six fit the length limit, so the result fits an int.
        if (!digits.empty() && digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") == std::string::npos)
          code = static_cast<int>(std::strtol(digits.c_str(), nullptr, hex ? 16 : 10));
        if (code > 255) code = -1;
      }
      // Code 0 is left as written too, so no null character enters a name.
      if (code > 0) {
        out += static_cast<char>(code);
        i = semi + 1;
        continue;
      }
    }
    out += v[i++];
  }
  return out;
}

// The value of attr="..." in text from position from; empty when absent.
std::string Attribute(const std::string& text, const std::string& attr, size_t from = 0, size_t to = std::string::npos) {
  const std::string key = attr + "=\"";
  size_t p = from;
  while ((p = text.find(key, p)) != std::string::npos && p < to) {
    // The character before the match must not be a letter or digit, or a search for name would
    // also hit the end of an attribute such as nickname.
    if (p == 0 || !std::isalnum(static_cast<unsigned char>(text[p - 1]))) {
      const size_t b = p + key.size();
      const size_t e = text.find('"', b);
      if (e == std::string::npos) return {};
      return Unescape(text.substr(b, e - b));
    }
    p += key.size();
  }
  return {};
}

}  // namespace

double TimeOffsetMinutes(const std::string& text) { return OffsetMinutes(text); }

// A NaN fails the comparison and so counts as out of range.
bool TimeOffsetInRange(double minutes) { return std::fabs(minutes) <= kMaxTimeOffsetMinutes; }

// ------------------------------------------------------------ calendar

namespace {
// Days since 1 January 1970. Years are counted from 1 March, which puts the leap day last, in eras
// of 400 years or 146097 days. For 1 January 1970, y becomes 1969, era 4, yoe 369, doy 306 and doe
// 135080; 584388 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Rounds towards minus infinity, since plain division would round negative years the wrong way
  // and make yoe negative.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil. Day 0 becomes 719468, then era 4, doe 135080, yoe 369, doy 306 and
// mp 10, which is 1 January; the year gets its 1 back because January and February belong to the
// March year before.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far in the era, so that dividing by 365 gives whole years
  // even on the last day of a leap year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}
}  // namespace

// Seconds since 1970 without leap seconds. Ranges are not checked: a day past the month's end runs
// on, so 30 February 2023 equals 2 March 2023.
double UnixTime(int year, int month, int day, int hour, int minute, double second) {
  return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) * 86400.0 +
         hour * 3600.0 + minute * 60.0 + second;
}

void CivilTime(double t, int& year, int& month, int& day, int& hour, int& minute, int& second) {
  // Beyond a few hundred thousand years (or not a number) the date is
  // meaningless; held there, the arithmetic below stays in range.
  constexpr double kLimit = 1e13;
  // Written as a negated comparison so that NaN is caught as well and becomes the lower limit.
  if (!(t > -kLimit)) t = -kLimit;
  if (t > kLimit) t = kLimit;
  // Rounds to whole seconds before splitting, so 59.6 seconds carries into the next minute and
  // never shows as second 60.
  const double whole = std::floor(t + 0.5);
  // The floor keeps times before 1970 right: -1 second is day -1 with 86399 seconds left, which is
  // 23:59:59.
  const auto days = static_cast<int64_t>(std::floor(whole / 86400.0));
  int64_t rest = static_cast<int64_t>(whole) - days * 86400;
  CivilFromDays(days, year, month, day);
  hour = static_cast<int>(rest / 3600);
  rest %= 3600;
  minute = static_cast<int>(rest / 60);
  second = static_cast<int>(rest % 60);
}

double SphereDistance(double lat1, double lon1, double lat2, double lon2) {
  const double dLat = (lat2 - lat1) * kRad;
  const double dLon = (lon2 - lon1) * kRad;
  const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
  // Rounding can push the root slightly above 1 for points on opposite sides of the globe, where
  // asin would give NaN.
  return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(a)));
}

// ------------------------------------------------------------ database

std::shared_ptr<TideDatabase> TideDatabase::Open(const std::string& path, std::string* error) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = "The harmonics file " + path + " does not exist";
    return nullptr;
  }
  // Held through the whole read, so it guards the cache and also makes a second caller find the
  // finished entry.
  std::lock_guard<std::mutex> lock(LoadLock());
  // The key is the path as given, so two spellings of one file have separate entries.
  CacheEntry& entry = Cache()[path];
  if (!entry.Same(st)) {
    std::string why;
    std::shared_ptr<const Tables> tables;
    if (!LooksLikeTcd(path, st.st_size, &why)) {
      why = "The file " + path + " " + why;
    } else {
      why.clear();
      ReadResult r = ReadTablesInChild(path, &why);
      // A reader that was stopped or could not start says nothing about the
      // file: the next open tries again.
      if (r.outcome == ReadResult::Undecided) {
        if (error) *error = why;
        return nullptr;
      }
      tables = std::move(r.tables);
    }
    entry.tables = std::move(tables);
    entry.error = why;
    // These values were taken before the read, so a file changed during it differs at the next
    // open and is read again. A refusal is recorded the same way, with empty tables and its
    // reason.
    entry.size = st.st_size;
    entry.inode = st.st_ino;
    entry.mtime = st.st_mtim;
    entry.ctime = st.st_ctim;
  }
  if (!entry.tables) {
    if (error) *error = entry.error;
    return nullptr;
  }
  // A new database each time over the same shared tables; stations added to one do not appear in
  // another.
  return std::make_shared<TideDatabase>(entry.tables);
}

long TideDatabase::FileReads() { return g_fileReads.load(); }

// The file's stations come first and the added ones follow: with 100 in the file, index 100 is the
// first added. A negative index turns into a huge one, for which at() throws.
const Station& TideDatabase::StationAt(int index) const {
  const auto base = tables_->stations.size();
  const auto i = static_cast<size_t>(index);
  return i < base ? tables_->stations[i] : added_.at(i - base);
}

// Ignores case. A full match wins at once, the first by index; otherwise the text must begin
// exactly one name. "Harbour" finds nothing when only "Harbour East" and "Harbour West" exist.
int TideDatabase::FindByName(std::string_view name) const {
  const std::string want = Lower(name);
  if (want.empty()) return -1;
  int prefix = -1;
  int prefixes = 0;
  const int n = StationCount();
  for (int i = 0; i < n; ++i) {
    const std::string& s = StationAt(i).name;
    if (s.size() < want.size()) continue;
    bool same = true;
    for (size_t k = 0; k < want.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(s[k])) == static_cast<unsigned char>(want[k]);
    if (!same) continue;
    // The compared part is equal, so equal lengths mean the whole name matches.
    if (s.size() == want.size()) return i;
    prefix = i;
    ++prefixes;
  }
  return prefixes == 1 ? prefix : -1;
}

std::vector<Hit> TideDatabase::Within(double latitude, double longitude, double range, Kind kind) const {
  std::vector<Hit> hits;
  // Refuses a negative range and also NaN, for which every comparison is false.
  if (!(range >= 0)) return hits;
  // A degree of latitude is never shorter than 110.5 km: a cheap first test.
  const double latSpan = range / 110500.0 + 1e-9;
  const int n = StationCount();
  for (int i = 0; i < n; ++i) {
    const Station& s = StationAt(i);
    if (std::fabs(s.latitude - latitude) > latSpan) continue;
    if (kind == Kind::Height && s.current) continue;
    if (kind == Kind::Stream && !s.current) continue;
    // Without a usable reference there is no curve to predict from, so such a station is never
    // offered.
    if (s.subordinate && s.reference < 0) continue;
    const double d = SphereDistance(latitude, longitude, s.latitude, s.longitude);
    if (d <= range) hits.push_back({i, d});
  }
  // A stable sort leaves stations at equal distance in index order.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.distance < b.distance; });
  return hits;
}

// The same filters as Within but in one pass and without a list. The strict comparison lets the
// lower index win a tie, so the result agrees with the first entry of Within.
Hit TideDatabase::Nearest(double latitude, double longitude, double range, Kind kind) const {
  Hit best;
  if (!(range >= 0)) return best;
  // For a range of 15000 m this is about 0.136 degrees; the tiny addition keeps rounding from
  // excluding a station exactly at the edge.
  const double latSpan = range / 110500.0 + 1e-9;
  const int n = StationCount();
  for (int i = 0; i < n; ++i) {
    const Station& s = StationAt(i);
    if (std::fabs(s.latitude - latitude) > latSpan) continue;
    if (kind == Kind::Height && s.current) continue;
    if (kind == Kind::Stream && !s.current) continue;
    if (s.subordinate && s.reference < 0) continue;
    const double d = SphereDistance(latitude, longitude, s.latitude, s.longitude);
    if (d <= range && (best.station < 0 || d < best.distance)) best = {i, d};
  }
  return best;
}

// Returns the new station's index, or -1 when the reference is not found, is ambiguous or is
// itself a subordinate. The reference may be named by a unique beginning, as in FindByName.
int TideDatabase::AddSubordinate(Station station, std::string_view reference) {
  const int ref = FindByName(reference);
  if (ref < 0) return -1;
  const Station& r = StationAt(ref);
  if (r.subordinate) return -1;
  station.subordinate = true;
  station.reference = ref;
  station.current = r.current;
  // ReferenceValue has already taken the square root for a squared reference, so the derived
  // station's values are plain speeds.
  station.squared = false;
  if (station.units.empty()) {
    station.units = "meters";
    station.unitToMetres = 1;
  }
  if (station.timeZone.empty()) station.timeZone = r.timeZone;
  added_.push_back(std::move(station));
  return StationCount() - 1;
}

int TideDatabase::AddOffsetFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  std::vector<std::string> files;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".xml") files.push_back(folder + "/" + name);
  }
  ::closedir(dir);
  // readdir gives no fixed order; sorting makes the stations' indexes the same on each run.
  std::sort(files.begin(), files.end());
  int added = 0;
  for (const std::string& f : files) {
    Station s;
    std::string reference;
    // A file that cannot be used is passed over and the rest still load. The station is moved only
    // after it was read in full.
    if (ReadOffsetFile(f, s, reference) && AddSubordinate(std::move(s), reference) >= 0) ++added;
  }
  return added;
}

// Finds its values by plain text search and not with an XML parser, so tags must be spelled as
// here. False means no such tag, no name or reference, an unreadable position or a time offset out
// of range; station may then be partly filled.
bool ReadOffsetFile(const std::string& path, Station& station, std::string& reference) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream buffer;
  buffer << in.rdbuf();
  // Written in Windows-1252 ("Create New Station"); one edited by hand may be UTF-8.
  const std::string text = DecodeLegacyText(buffer.str());
  const size_t start = text.find("<subordinatestation");
  if (start == std::string::npos) return false;
  const size_t headEnd = text.find('>', start);
  station = Station();
  station.name = Attribute(text, "name", start, headEnd);
  reference = Attribute(text, "reference", start, headEnd);
  // Blanks around the reference's name are no part of it.
  reference.erase(0, reference.find_first_not_of(' '));
  reference.erase(reference.find_last_not_of(' ') + 1);
  bool okLat = false, okLon = false;
  station.latitude = Number(Attribute(text, "latitude", start, headEnd), okLat);
  station.longitude = Number(Attribute(text, "longitude", start, headEnd), okLon);
  station.timeZone = Attribute(text, "timezone", start, headEnd);
  if (station.name.empty() || reference.empty() || !okLat || !okLon) return false;
  // An offset beyond a day is no station's: it would only send prediction
  // across years of the reference's curve.
  bool timesOk = true;
  // Reads the offsets in one of the two blocks. An absent or unclosed block leaves the station's
  // defaults for that kind of water.
  auto block = [&](const char* tag, double& time, double& multiply, double& add) {
    const size_t b = text.find(std::string("<") + tag + ">");
    const size_t e = text.find(std::string("</") + tag + ">");
    if (b == std::string::npos || e == std::string::npos || e < b) return;
    const auto value = [&](const char* element) {
      const size_t p = text.find(std::string("<") + element, b);
      // The element must begin before the block's closing tag, or the max block could pick up a
      // value from the min block. An absent element gives an empty text, which counts as 0
      // minutes, factor 1 or level 0.
      return p < e ? Attribute(text, "value", p, e) : std::string();
    };
    bool ok = false;
    time = TimeOffsetMinutes(value("timeadd"));
    if (!TimeOffsetInRange(time)) timesOk = false;
    const double m = Number(value("levelmultiply"), ok);
    multiply = ok && m > 0 ? m : 1.0;
    add = Number(value("leveladd"), ok);
  };
  block("max", station.maxTimeAdd, station.maxMultiply, station.maxLevelAdd);
  block("min", station.minTimeAdd, station.minMultiply, station.minLevelAdd);
  if (!timesOk) return false;
  station.units = "meters";
  station.unitToMetres = 1;
  return true;
}

// ------------------------------------------------------------ prediction

// The terms of one reference station for one year: value(t) is the datum
// plus the sum of amplitude * cos(speed * (t - start) + phase).
struct Predictor::Terms {
  int year = std::numeric_limits<int>::min();
  // Start and end equal make an empty interval, so the first call of TermsFor always works out a
  // year.
  double start = 0, end = 0;  // seconds since 1970 of the year's bounds
  // False marks a year outside the file's tables; its bounds are kept all the same, so further
  // times in that year are answered at once.
  bool valid = false;
  double datum = 0;
  std::vector<double> amplitude, speed, phase;  // metres, radians per second, radians
};

// An unusable station or reference returns before valid_ is set, and Value then answers NaN.
Predictor::Predictor(const TideDatabase& db, int station) : db_(db) {
  if (station < 0 || station >= db.StationCount()) return;
  station_ = &db.StationAt(station);
  if (station_->subordinate) {
    if (station_->reference < 0 || station_->reference >= db.StationCount()) return;
    reference_ = &db.StationAt(station_->reference);
    if (reference_->subordinate) return;
    // With equal offsets for high and low water the whole reference curve can be shifted and
    // scaled directly, without a search for extremes.
    simple_ = station_->maxTimeAdd == station_->minTimeAdd && station_->maxLevelAdd == station_->minLevelAdd &&
              station_->maxMultiply == station_->minMultiply;
  } else {
    reference_ = station_;
  }
  terms_ = std::make_unique<Terms>();
  valid_ = true;
}

Predictor::~Predictor() = default;

// Keeps the terms of one calendar year and rebuilds them in place when t leaves it, so a pointer
// from an earlier call must not be held across another. Null means the year is not in the file.
const Predictor::Terms* Predictor::TermsFor(double t) {
  Terms& k = *terms_;
  if (t >= k.start && t < k.end) return k.valid ? &k : nullptr;
  int y, m, d, hh, mm, ss;
  // CivilTime rounds to the nearest second. Without the floor, the last half second of 31 December
  // would be given to the next year, whose start lies after t.
  CivilTime(std::floor(t), y, m, d, hh, mm, ss);
  const Tables& tables = db_.Base();
  k.year = y;
  k.start = UnixTime(y, 1, 1);
  k.end = UnixTime(y + 1, 1, 1);
  k.amplitude.clear();
  k.speed.clear();
  k.phase.clear();
  // The position in the yearly lists: with tables from 1970, the year 2024 is entry 54.
  const int index = y - tables.startYear;
  k.valid = index >= 0 && index < tables.years;
  if (!k.valid) return nullptr;
  const Station& r = *reference_;
  k.datum = r.datum * r.unitToMetres;
  for (size_t i = 0; i < r.constituent.size(); ++i) {
    const Constituent& c = tables.constituents[static_cast<size_t>(r.constituent[i])];
    const double f = c.nodeFactor[static_cast<size_t>(index)];
    const double v0u = c.equilibrium[static_cast<size_t>(index)];
    // Epochs are referred to the station's zone meridian: the argument is
    // that of the zone's clock time.
    const double phaseDeg = v0u + c.speed * r.zoneHours - r.epoch[i];
    // The node factor corrects the amplitude for this year; it is applied once here and held for
    // the whole year.
    k.amplitude.push_back(f * r.amplitude[i] * r.unitToMetres);
    // From degrees per hour to radians per second: 30 degrees per hour becomes about 0.000145.
    k.speed.push_back(c.speed * kRad / 3600.0);
    // Folds the angle into half a turn either way, 725 degrees becoming 5, which keeps the
    // cosine's argument small.
    k.phase.push_back(std::remainder(phaseDeg, 360.0) * kRad);
  }
  return &k;
}

double Predictor::ReferenceValue(double t) {
  const Terms* k = TermsFor(t);
  if (!k) return kNaN;
  // The year's equilibrium arguments refer to its start, so time must be counted from there and
  // not from 1970.
  const double dt = t - k->start;
  double sum = k->datum;
  const size_t n = k->amplitude.size();
  const double* a = k->amplitude.data();
  const double* w = k->speed.data();
  const double* p = k->phase.data();
  for (size_t i = 0; i < n; ++i) sum += a[i] * std::cos(w[i] * dt + p[i]);
  // The terms of such a station add up to a squared speed whose sign is the direction, so the root
  // is taken of the size and the sign kept: -4 gives -2.
  if (reference_->squared) sum = sum < 0 ? -std::sqrt(-sum) : std::sqrt(sum);
  return sum;
}

// The derivative's sign is all the extreme search needs (the square root of
// a hydraulic current keeps the sign of the sum's slope).
double Predictor::ReferenceSlope(double t) {
  const Terms* k = TermsFor(t);
  if (!k) return kNaN;
  const double dt = t - k->start;
  double sum = 0;
  for (size_t i = 0; i < k->amplitude.size(); ++i)
    sum -= k->amplitude[i] * k->speed[i] * std::sin(k->speed[i] * dt + k->phase[i]);
  return sum;
}

// Steps through the span, and where the slope changes sign halves the interval to find the high or
// low water. The result is in time order with highs and lows alternating.
std::vector<Extreme> Predictor::ReferenceExtremes(double from, double to) {
  std::vector<Extreme> out;
  if (!valid_ || !(to > from) || !std::isfinite(from) || !std::isfinite(to)) return out;
  constexpr double kStep = 600;  // ten minutes: closer extremes are not tides
  // No caller asks for more than days; a span of centuries is a fault, not work.
  constexpr double kMaxSpan = 400 * 86400.0;
  if (to - from > kMaxSpan) return out;
  double t0 = from;
  double s0 = ReferenceSlope(t0);
  while (t0 < to) {
    const double t1 = std::min(t0 + kStep, to);
    const double s1 = ReferenceSlope(t1);
    // Steps touching a year without tables are skipped. A slope of exactly zero counts at the end
    // of a step but not at the start of the next, so one extreme is not found twice.
    if (!std::isnan(s0) && !std::isnan(s1) && ((s0 > 0 && s1 <= 0) || (s0 < 0 && s1 >= 0))) {
      const bool high = s0 > 0;
      double a = t0, b = t1;
      // A full step of 600 seconds takes 11 halvings to get below half a second.
      while (b - a > 0.5) {
        const double m = 0.5 * (a + b);
        const double sm = ReferenceSlope(m);
        if ((sm > 0) == (s0 > 0) && sm != 0) a = m;
        else b = m;
      }
      const double t = 0.5 * (a + b);
      // Two of a kind in a row can occur when a step is skipped or hides a pair; the more extreme
      // one is kept, because SubordinateValue joins neighbours as high and low.
      if (out.empty() || out.back().high != high) out.push_back({t, ReferenceValue(t), high});
      else if ((high && ReferenceValue(t) > out.back().value) || (!high && ReferenceValue(t) < out.back().value))
        out.back() = {t, ReferenceValue(t), high};
    }
    t0 = t1;
    s0 = s1;
  }
  return out;
}

double Predictor::SubordinateValue(double t) {
  const Station& s = *station_;
  const double unit = s.unitToMetres;
  if (simple_) {
    // The subordinate's water comes later by the offset, so the reference is asked that much
    // earlier: for +30 minutes, 1800 seconds before t.
    const double r = ReferenceValue(t - s.maxTimeAdd * 60.0);
    return r * s.maxMultiply + s.maxLevelAdd * unit;
  }
  // Unequal offsets: the reference's high and low waters are moved and
  // rescaled, and a half cosine joins each pair.
  const double margin = 2 * 86400.0;
  // The kept window runs from two days before the asked time to four days after. It is rebuilt
  // when t comes within a day of either edge, so a run of times mostly reuses it.
  if (!(t > shiftedFrom_ + 86400.0 && t < shiftedTo_ - 86400.0)) {
    const double lead = std::max(std::fabs(s.maxTimeAdd), std::fabs(s.minTimeAdd)) * 60.0;
    shiftedFrom_ = t - margin;
    shiftedTo_ = t + 2 * margin;
    // Widened by the largest offset and a further day, so that extremes moved into the window from
    // outside are present.
    shifted_ = ReferenceExtremes(shiftedFrom_ - lead - 86400.0, shiftedTo_ + lead + 86400.0);
    for (Extreme& e : shifted_) {
      e.time += (e.high ? s.maxTimeAdd : s.minTimeAdd) * 60.0;
      e.value = e.high ? e.value * s.maxMultiply + s.maxLevelAdd * unit : e.value * s.minMultiply + s.minLevelAdd * unit;
    }
    // Highs and lows move by different amounts and can change places, and the search below needs
    // them ordered by time.
    std::stable_sort(shifted_.begin(), shifted_.end(), [](const Extreme& a, const Extreme& b) { return a.time < b.time; });
  }
  auto it = std::upper_bound(shifted_.begin(), shifted_.end(), t, [](double v, const Extreme& e) { return v < e.time; });
  // A value needs an extreme on both sides of t; there is none where the file's years end.
  if (it == shifted_.begin() || it == shifted_.end()) return kNaN;
  const Extreme& a = *(it - 1);
  const Extreme& b = *it;
  const double span = b.time - a.time;
  if (!(span > 0)) return a.value;
  const double x = (t - a.time) / span;
  // Starts at a's value for x = 0 and ends at b's for x = 1, level at both ends. Between a high of
  // 4 and a low of 1, a quarter of the way gives 2.5 + 1.5 * 0.707, about 3.56.
  return 0.5 * (a.value + b.value) + 0.5 * (a.value - b.value) * std::cos(kPi * x);
}

// Metres for heights and knots for streams, with flood positive; NaN for an unusable station, a
// time that is not finite or a year outside the tables.
double Predictor::Value(double t) {
  if (!valid_ || !std::isfinite(t)) return kNaN;
  return station_->subordinate ? SubordinateValue(t) : ReferenceValue(t);
}

std::vector<Extreme> Predictor::Extremes(double from, double to) {
  if (!valid_) return {};
  if (!station_->subordinate) return ReferenceExtremes(from, to);
  const Station& s = *station_;
  // The reference is searched over a wider span, as an extreme outside the asked one can be
  // shifted into it; the check after the shift then drops those that fall outside.
  const double lead = std::max(std::fabs(s.maxTimeAdd), std::fabs(s.minTimeAdd)) * 60.0;
  std::vector<Extreme> out;
  for (Extreme e : ReferenceExtremes(from - lead - 3600.0, to + lead + 3600.0)) {
    e.time += (e.high ? s.maxTimeAdd : s.minTimeAdd) * 60.0;
    e.value = e.high ? e.value * s.maxMultiply + s.maxLevelAdd * s.unitToMetres
                     : e.value * s.minMultiply + s.minLevelAdd * s.unitToMetres;
    if (e.time >= from && e.time <= to) out.push_back(e);
  }
  std::stable_sort(out.begin(), out.end(), [](const Extreme& a, const Extreme& b) { return a.time < b.time; });
  return out;
}

// Degrees, or -1 for a height station or when neither direction is known. DoPrediction then leaves
// the stream outputs at zero.
double Predictor::StreamDirection(double value) const {
  if (!valid_ || !station_->current) return -1;
  const Station& s = *station_;
  const Station& r = *reference_;
  const double flood = s.floodDirection >= 0 ? s.floodDirection : r.floodDirection;
  const double ebb = s.ebbDirection >= 0 ? s.ebbDirection : r.ebbDirection;
  // Zero and above counts as flood. With only the ebb known, its opposite is used: an ebb towards
  // 250 gives fmod(430, 360) = 70.
  if (value >= 0) return flood >= 0 ? flood : (ebb >= 0 ? std::fmod(ebb + 180.0, 360.0) : -1);
  return ebb >= 0 ? ebb : (flood >= 0 ? std::fmod(flood + 180.0, 360.0) : -1);
}

}  // namespace hx::tide
