/*
 * Checks the shared memory blocks through which separate programs exchange ship, net, target,
 * plotter and navigation values. A fixture sets up its own prefix, a ship record is created and
 * initialised, the operations under test write or read it, and a plain byte view compares the
 * result at fixed offsets. Forked children act as the other processes and use signals to fix the
 * order of steps between the two sides. A block has to exist before a byte view of it is opened,
 * and its name has to be unlinked while the prefix it was made under is still in force.
 */
#include "foundation/ShipData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/KVXSharedMemory.h"
#include "platform/Prefix.h"
#include "platform/SharedMemory.h"
#include "platform/testsupport/ForkedChild.h"
#include "platform/testsupport/TempPrefix.h"

namespace {

using hx::TDataRec;
using hx::TFixData;
using hx::TKVXSharedMemory;
using hx::TNetSensorData;
using hx::TShipData;
using hx::TTargetSlot;
using hx::testing::ChildLink;
using hx::testing::ForkedChild;
using Clock = std::chrono::steady_clock;

// The names under which the tests create blocks. A test that creates a block under a further name
// needs it listed here, because a shared memory name outlives the objects and processes that used
// it.
const char* const kBlocks[] = {"KVXWAKREL_DATA", "QZM_Data", "QZM_Marks", "QZM_Lines", "HALVORIXNAV", "TEST_BLOCK"};

// Removes block and lock of each name, whether or not the test made them. The names resolve under
// the prefix in force at the time of the call, so a test that switches prefixes has to call this
// once under each.
void UnlinkAll() {
  for (const char* name : kBlocks) {
    hx::UnlinkSharedBlock(name);
    hx::UnlinkSharedMutex(name);
  }
}

// A plain view of a block, to check bytes at their offsets without the
// structures of the code under test.
class RawBlock {
 public:
  // The default size is that of the ship record. If the block cannot be opened or mapped, p_ stays
  // null, and the other accessors require that ok() holds.
  explicit RawBlock(const char* name = "KVXWAKREL_DATA", std::size_t size = 512) : size_(size) {
    if (block_.Open(name)) p_ = static_cast<uint8_t*>(block_.Map(size, false));
  }
  // The view goes first, while block_ is still alive: members are destroyed only after this body
  // has run.
  ~RawBlock() {
    if (p_) hx::UnmapSharedView(p_);
  }
  bool ok() const { return p_ != nullptr; }
  // Copies instead of casting the pointer, because the fields are packed and many are misaligned
  // for their type, for example the double at offset 53 and the float at 89.
  template <typename T>
  T Get(std::size_t offset) const {
    T v;
    std::memcpy(&v, p_ + offset, sizeof v);
    return v;
  }
  // The number of bytes written follows from T. Callers therefore name the type when a literal has
  // another one: Put<int16_t>(118, -5) writes two bytes, while a plain Put(118, -5) would write
  // four and run into the field at 120.
  template <typename T>
  void Put(std::size_t offset, T v) {
    std::memcpy(p_ + offset, &v, sizeof v);
  }
  // Takes exactly n bytes and does not stop at a zero, so terminators can be compared as well.
  std::string Bytes(std::size_t offset, std::size_t n) const { return std::string(reinterpret_cast<char*>(p_ + offset), n); }
  // Returns a copy, so a snapshot taken before a call can be compared with the block after it.
  std::vector<uint8_t> All() const { return std::vector<uint8_t>(p_, p_ + size_); }
  void Fill(uint8_t b) { std::memset(p_, b, size_); }
  // Points into the live shared block: a write through it is at once visible to every other view.
  uint8_t* data() { return p_; }

 private:
  hx::SharedBlock block_;
  uint8_t* p_ = nullptr;
  // The mapped length, and so the bound for All() and Fill().
  std::size_t size_;
};

// Base of the tests. GoogleTest builds a new fixture object for each test, so each one starts with
// its own prefix and without blocks left by another.
class ShipDataTest : public ::testing::Test {
 protected:
  // Runs before the fixture's members are destroyed, so prefix_ is still in force when the names
  // are unlinked.
  void TearDown() override { UnlinkAll(); }

  // The ship record as the logging service makes it.
  static std::unique_ptr<TShipData> ServiceBlock() {
    auto svc = std::make_unique<TShipData>();
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(svc->CreateDataBlock());
    EXPECT_TRUE(svc->InitDataBlock());
    return svc;
  }

  hx::testing::TempPrefix prefix_;
};

// ================================================================ TKVXSharedMemory

TEST_F(ShipDataTest, SharedMemoryDefaultsAndClosedObject) {
  TKVXSharedMemory m;
  EXPECT_FALSE(m.ReadOnly());
  EXPECT_EQ(m.ShareName(), "");
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Timeout(), -1);
  EXPECT_FALSE(m.Owner());
  m.SetName("TEST_BLOCK");
  EXPECT_EQ(m.ShareName(), "TEST_BLOCK");
  // The name alone opens nothing: lock, view and open all fail as long as no block of that name
  // exists.
  EXPECT_FALSE(m.Lock());
  EXPECT_EQ(m.MapView(), nullptr);
  int x = 0;
  EXPECT_FALSE(m.UnmapView(&x));
  EXPECT_FALSE(m.OpenMapping());
}

TEST_F(ShipDataTest, GlobalNamesMapOntoThePrefixObjects) {
  // The "Global\" part is dropped from the name; the rest is combined with the hash of the prefix
  // into one file name under /dev/shm.
  TKVXSharedMemory m("Global\\KVXWAKREL_DATA");
  m.SetSize(512);
  ASSERT_TRUE(m.CreateMapping(false)) << m.LastSystemError();
  EXPECT_TRUE(m.Owner());
  const std::string base = "/dev/shm/hx-" + hx::PrefixHash() + "-KVXWAKREL_DATA";
  struct stat st {};
  ASSERT_EQ(stat(base.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 512);
  // The mask keeps the permission bits and drops the file type. 0600 means that only the owning
  // user may read or write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The lock is an object of its own beside the block, with the suffix _SMMutex, and needs the
  // same restricted permissions.
  ASSERT_EQ(stat((base + "_SMMutex").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  m.Close();
  EXPECT_FALSE(m.Owner());
}

// Creating a block that another process already made must fail and leave this object closed;
// opening it afterwards must give a view of the other process's content, without ownership.
TEST_F(ShipDataTest, CreateMappingOnABlockOfAnotherProcess) {
  ForkedChild creator([](const ChildLink& link) {
    TKVXSharedMemory m("TEST_BLOCK");
    m.SetSize(100);
    if (!m.CreateMapping(false)) return 1;
    auto* p = static_cast<char*>(m.MapView());
    if (!p) return 2;
    // Written before the signal, so the parent finds the complete text once WaitForSignal returns.
    std::strcpy(p, "made elsewhere");
    link.Signal();
    // Keeps the creator and its mapping alive until the parent has finished its checks.
    link.Wait();
    return 0;
  });
  // Without this wait the parent could reach CreateMapping first and become the creator itself.
  ASSERT_TRUE(creator.WaitForSignal());

  TKVXSharedMemory m("TEST_BLOCK");
  m.SetSize(100);
  EXPECT_FALSE(m.CreateMapping(false));
  EXPECT_EQ(m.LastError(), "MEMORY_ALREADY_EXISTS");
  // The refused create leaves nothing half open, which is why Lock fails too until OpenMapping has
  // succeeded.
  EXPECT_FALSE(m.IsOpen());
  EXPECT_FALSE(m.Owner());
  EXPECT_FALSE(m.Lock());
  ASSERT_TRUE(m.OpenMapping());
  auto* p = static_cast<char*>(m.MapView());
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "made elsewhere");
  EXPECT_FALSE(m.Owner());
  EXPECT_TRUE(m.UnmapView(p));
  creator.Signal();
  // The child's return value arrives as its exit code: 1 stands for a failed create and 2 for a
  // failed view.
  EXPECT_EQ(creator.Join(), 0);
}

// The counterpart within one object: a second create is refused as well, but with another error
// text, and the open mapping, its content and the ownership survive.
TEST_F(ShipDataTest, CreateMappingTwiceKeepsTheFirstMapping) {
  TKVXSharedMemory m("TEST_BLOCK");
  m.SetSize(64);
  ASSERT_TRUE(m.CreateMapping(false));
  EXPECT_EQ(m.LastError(), "");
  auto* p = static_cast<char*>(m.MapView());
  ASSERT_NE(p, nullptr);
  std::strcpy(p, "first");
  EXPECT_FALSE(m.CreateMapping(false));
  EXPECT_EQ(m.LastError(), "MEMORY_ALREADY_OPEN");
  EXPECT_TRUE(m.IsOpen());
  EXPECT_TRUE(m.Owner());
  ASSERT_TRUE(m.Lock());
  EXPECT_TRUE(m.Unlock());
  auto* q = static_cast<char*>(m.MapView());
  ASSERT_NE(q, nullptr);
  // Both views show the same memory: text written through p is read through q.
  EXPECT_STREQ(q, "first");
  EXPECT_TRUE(m.OpenMapping());  // already open
  m.UnmapView(p);
  m.UnmapView(q);
}

TEST_F(ShipDataTest, ReadOnlyMappingRefusesAWritableView) {
  TKVXSharedMemory m("TEST_BLOCK");
  m.SetSize(64);
  ASSERT_TRUE(m.CreateMapping(true));
  // The object still asks for a writable view at this point, which a mapping created read-only
  // refuses. SetReadOnly(true) makes the next MapView ask for a read-only one.
  EXPECT_EQ(m.MapView(), nullptr);
  m.SetReadOnly(true);
  void* p = m.MapView();
  EXPECT_NE(p, nullptr);
  m.UnmapView(p);
}

// The one slow test: the lock of another process holds this one off for the
// full 5000 ms.
TEST_F(ShipDataTest, LockHeldByAnotherProcessFailsAfterTheTimeout) {
  TKVXSharedMemory m("TEST_BLOCK");
  m.SetSize(16);
  m.SetTimeout(5000);
  ASSERT_TRUE(m.CreateMapping(false));
  ForkedChild holder([](const ChildLink& link) {
    // The child opens the block with an object of its own, so that two processes really compete
    // for the lock.
    TKVXSharedMemory h("TEST_BLOCK");
    h.SetTimeout(1000);
    if (!h.OpenMapping() || !h.Lock()) return 1;
    link.Signal();
    link.Wait();
    return h.Unlock() ? 0 : 2;
  });
  // The time may be taken only once the child holds the lock; otherwise the parent could get it
  // immediately.
  ASSERT_TRUE(holder.WaitForSignal());
  auto t0 = Clock::now();
  EXPECT_FALSE(m.Lock());
  double waited = std::chrono::duration<double>(Clock::now() - t0).count();
  // The lower bound allows a small error in the 5 s wait, the upper one a busy machine. Without
  // the lower bound a Lock that gives up at once would pass.
  EXPECT_GE(waited, 4.9);
  EXPECT_LT(waited, 8.0);
  EXPECT_FALSE(m.LastSystemError().empty());
  holder.Signal();
  EXPECT_EQ(holder.Join(), 0);
  // A timeout leaves the object usable: as soon as the holder has unlocked and ended, the same
  // call succeeds.
  EXPECT_TRUE(m.Lock());
  EXPECT_TRUE(m.Unlock());
}

// A process that dies inside the lock must not leave the ship record unusable for the others.
TEST_F(ShipDataTest, HolderKilledWhileLockedDoesNotBlockTheShipRecord) {
  auto svc = ServiceBlock();
  ForkedChild holder([](const ChildLink& link) {
    TKVXSharedMemory h(hx::kShipRecordName);
    h.SetTimeout(1000);
    if (!h.OpenMapping() || !h.Lock()) return 1;
    link.Signal();
    link.Wait();
    return 0;
  });
  ASSERT_TRUE(holder.WaitForSignal());
  // Ends the child while it waits, so its code never reaches an unlock and the lock is left behind
  // by a dead process.
  holder.Kill();

  TShipData reader;
  auto t0 = Clock::now();
  EXPECT_TRUE(reader.SetChannelValue(hx::chServiceLevel, 15));
  // The write has to take over the abandoned lock quickly; waiting for a timeout first would not
  // be good enough.
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(1));
  int32_t level = 0;
  // Read through the service's own object, which shows that the value reached the shared block and
  // not just the writer.
  EXPECT_TRUE(svc->GetChannelValue(hx::chServiceLevel, level));
  EXPECT_EQ(level, 15);
  // And a third process is not held off either.
  ForkedChild next([](const ChildLink&) {
    TShipData d;
    return d.SetChannelValue(hx::chServiceLevel, 9) ? 0 : 1;
  });
  EXPECT_EQ(next.Join(), 0);
}

// A fake notification program records what it was given; the text reaches
// it as one argument, untouched by any shell.
TEST_F(ShipDataTest, SendNetMessageLogsAndNotifiesWithoutAShell) {
  const std::string bin = prefix_.path() + "/bin";
  const std::string out = prefix_.path() + "/notified.txt";
  std::filesystem::create_directories(bin);
  {
    std::ofstream s(bin + "/notify-send");
    // The script prints each argument on a line of its own into a temporary file and then renames
    // it, so the result file appears only when it is complete. mv needs its full path because PATH
    // will hold nothing but the bin directory.
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out << ".tmp'\n/bin/mv '" << out << ".tmp' '"
      << out << "'\n";
  }
  std::filesystem::permissions(bin + "/notify-send", std::filesystem::perms::owner_all);
  std::vector<std::string> logged;
  // The function holds a reference to the local vector, so the former log function has to be put
  // back before this test returns.
  auto old = hx::SetNetMessageLog([&](const std::string& line) { logged.push_back(line); });

  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", bin.c_str(), 1);
  // A shell would run touch and id, strip the quotes and split the words. The text must arrive
  // with all of these characters unchanged.
  const std::string text = "Warning! $(touch pwned) `id` \"quoted\" -x";
  uint32_t rc = hx::SendNetMessage(text);
  EXPECT_EQ(rc, 0u);
  // The program may still be running after the call has returned, so its file is awaited, for at
  // most 200 x 25 ms = 5 s.
  for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  std::ifstream in(out);
  std::stringstream got;
  got << in.rdbuf();
  // The line breaks on both sides make the match a whole argument, with at least one other
  // argument before it.
  EXPECT_NE(got.str().find("\n" + text + "\n"), std::string::npos) << got.str();
  EXPECT_FALSE(std::filesystem::exists(prefix_.path() + "/pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));

  // Without a notification program only the log line remains.
  const std::string empty = prefix_.path() + "/nobin";
  std::filesystem::create_directories(empty);
  setenv("PATH", empty.c_str(), 1);
  // The result is non-zero when no program can be started, yet the line is logged, as the last
  // check of this test shows.
  EXPECT_NE(hx::SendNetMessage("second"), 0u);
  setenv("PATH", oldPath.c_str(), 1);
  hx::SetNetMessageLog(old);
  EXPECT_EQ(logged, (std::vector<std::string> {text, "second"}));
}

// ================================================================ ship record

struct FloatChannel {
  int32_t channel;
  // Byte offset from the start of the ship record.
  std::size_t offset;
};
// The expected layout, kept apart from the code under test so that a wrong offset there shows up
// as a difference. Offsets do not follow the channel numbers: channel 8 lies at 30 and channel 9
// at 85.
const FloatChannel kFloatChannels[] = {
    {4, 42},   {5, 38},   {6, 34},   {7, 89},   {8, 30},   {9, 85},   {10, 93},  {11, 101},
    {17, 113}, {18, 97},  {19, 424}, {20, 428}, {21, 432}, {22, 436}, {23, 440}, {28, 444},
    {29, 456}, {30, 460}, {31, 464}, {33, 468}, {34, 472}, {35, 476}, {37, 492}, {107, 416},
};
struct IntChannel {
  int32_t channel;
  std::size_t offset;
  // 2 or 4. It decides both the test value and how many bytes are read back.
  int width;  // bytes
};
// Channel 16 is the exception among these: it can be written, but GetChannelValue does not read
// it.
const IntChannel kIntChannels[] = {
    {13, 120, 2}, {14, 122, 4},  {15, 118, 2},  {16, 50, 2},   {24, 448, 4},  {25, 452, 4}, {32, 480, 4},
    {36, 484, 4}, {38, 488, 4},  {103, 126, 4}, {106, 130, 4}, {108, 184, 2}, {113, 134, 4},
};
// Gives each channel a different value, such as 1008.5 for channel 8, so that swapped fields are
// noticed. The values are exact in a float and can be compared with EXPECT_EQ.
float FloatValue(int32_t ch) { return 1000.5f + static_cast<float>(ch); }
// Negative, to check that the sign survives. Two-byte values stay within 16 bits, as -756 for
// channel 108; four-byte values lie outside them, as -100103 for channel 103, so a write that is
// too narrow is noticed.
int32_t IntValue(const IntChannel& c) { return c.width == 2 ? -7 * c.channel : -100000 - c.channel; }

// The logger writes every channel in one process; the reader checks each
// field at its byte offset and through the reading operations in another.
TEST_F(ShipDataTest, EveryChannelWrittenByOneProcessReadsBackInAnother) {
  auto svc = ServiceBlock();
  ForkedChild logger([](const ChildLink&) {
    TShipData w;
    bool ok = w.IsConnected();
    // The call stands left of "&& ok", so every write is still made after one has failed.
    for (const FloatChannel& c : kFloatChannels) ok = w.SetFloatChannel(c.channel, FloatValue(c.channel)) && ok;
    for (const IntChannel& c : kIntChannels) ok = w.SetChannelValue(c.channel, IntValue(c)) && ok;
    ok = w.SetIntChannel(0, 1) && ok;
    ok = w.SetIntChannel(1, 1) && ok;
    ok = w.SetIntChannel(2, 25000) && ok;
    ok = w.SetIntChannel(3, 0, "\xC3\x85lesund havn") && ok;  // "Ålesund havn"
    for (int ch = 39; ch <= 42; ++ch) ok = w.SetTideStream(ch, 0.25f * static_cast<float>(ch)) && ok;
    ok = w.SetChannelText(104, "/data/bathymetry.fdb") && ok;
    ok = w.SetTide(1.75) && ok;
    ok = w.SetPosition(59.5, 10.25) && ok;
    ok = w.SetNetPosition(59.625, 10.125) && ok;
    // Passes the same value as channel 17 had in the loop, so the table check at offset 113 holds
    // after this call too.
    ok = w.SetNetOpening('M', FloatValue(17)) && ok;
    // Selector 0 takes day, month and year, selector 1 hour, minute and second. The record holds
    // them in the order year, month, day, hour, minute, second from offset 2 on.
    ok = w.SetDateTime(0, 17, 5, 2024) && ok;
    ok = w.SetDateTime(1, 13, 45, 30) && ok;
    ok = w.AddTarget(7, 1, 1.5f, 45.0f, 90.0f, 10.0f, 0.25f, 3.5f) && ok;
    ok = w.SetStatusWord1(0x05) && ok;
    ok = w.SetStatusWord2(0x30) && ok;
    return ok ? 0 : 1;
  });
  // Waits for the writer's end, so everything read from here on was left in the shared block by a
  // finished process.
  ASSERT_EQ(logger.Join(), 0);

  RawBlock raw;
  ASSERT_TRUE(raw.ok());
  for (const FloatChannel& c : kFloatChannels)
    EXPECT_EQ(raw.Get<float>(c.offset), FloatValue(c.channel)) << "channel " << c.channel;
  for (const IntChannel& c : kIntChannels) {
    // The two-byte fields are read as signed and then widened, so a negative value compares equal.
    int32_t got = c.width == 2 ? raw.Get<int16_t>(c.offset) : raw.Get<int32_t>(c.offset);
    EXPECT_EQ(got, IntValue(c)) << "channel " << c.channel;
  }
  EXPECT_EQ(raw.Get<int16_t>(178), 1);
  EXPECT_EQ(raw.Get<int16_t>(180), 1);
  EXPECT_EQ(raw.Get<int32_t>(186), 25000);
  // Text comes in as UTF-8 and is stored with one byte per character: C3 85 becomes C5. The 13
  // bytes are 12 characters and the closing zero.
  EXPECT_EQ(raw.Bytes(222, 13), std::string("\xC5lesund havn\0", 13));
  // The four stream channels are consecutive floats: channel 39 lies at 496 and channel 41 at 496
  // + 4 x 2 = 504.
  for (int ch = 39; ch <= 42; ++ch) EXPECT_EQ(raw.Get<float>(496 + 4 * (ch - 39)), 0.25f * ch) << ch;
  EXPECT_EQ(raw.Bytes(138, 21), std::string("/data/bathymetry.fdb\0", 21));
  EXPECT_EQ(raw.Get<double>(190), 1.75);
  // SetTide stamps the record with the current time. Times count in days, so 10.0 / 86400 allows
  // ten seconds.
  EXPECT_NEAR(raw.Get<double>(206), hx::Now(), 10.0 / 86400);
  EXPECT_EQ(raw.Get<double>(14), 59.5);
  EXPECT_EQ(raw.Get<double>(22), 10.25);
  EXPECT_EQ(raw.Get<double>(53), 59.625);
  EXPECT_EQ(raw.Get<double>(61), 10.125);
  EXPECT_EQ(raw.Get<uint8_t>(117), 'M');
  const int16_t dateTime[] = {2024, 5, 17, 13, 45, 30};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(raw.Get<int16_t>(2 + 2 * i), dateTime[i]) << i;
  // Date and time are also kept combined in one double, where the whole part is the day and the
  // fraction the time of day.
  EXPECT_DOUBLE_EQ(raw.Get<double>(198), hx::EncodeDate(2024, 5, 17) + hx::EncodeTime(13, 45, 30, 0));
  EXPECT_EQ(raw.Get<int16_t>(262), 1);  // new flag
  EXPECT_EQ(raw.Get<int16_t>(264), 7);  // number
  EXPECT_EQ(raw.Get<int16_t>(266), 1);  // valid
  const float target[] = {1.5f, 45.0f, 90.0f, 10.0f, 0.25f, 3.5f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(raw.Get<float>(268 + 4 * i), target[i]) << i;
  EXPECT_EQ(raw.Get<uint16_t>(46), 5);
  EXPECT_EQ(raw.Get<uint16_t>(48), 0x30);

  // The reading operations of a third object see the same.
  TShipData r;
  for (const IntChannel& c : kIntChannels) {
    int32_t v = 12345;
    EXPECT_TRUE(r.GetChannelValue(c.channel, v));
    // For channel 16 the call succeeds but leaves v alone, so the marker 12345 is still there.
    EXPECT_EQ(v, c.channel == 16 ? 12345 : IntValue(c)) << "channel " << c.channel;
  }
  TDataRec rec;
  ASSERT_TRUE(r.ReadDataRec(rec));
  EXPECT_NEAR(rec.TideTime, hx::Now(), 10.0 / 86400);
  EXPECT_EQ(rec.LastUpdate, 0);
  EXPECT_EQ(rec.Latitude, 59.5);
  EXPECT_EQ(rec.Longitude, 10.25);
  EXPECT_EQ(rec.ServiceLevel, -100103);
  EXPECT_TRUE(rec.LoggerRunning);
  EXPECT_EQ(rec.TideActive, 1);
  EXPECT_EQ(rec.ServiceCounters, -100106);
  EXPECT_EQ(rec.Channel113, -100113);
  EXPECT_EQ(rec.Depth, FloatValue(8));
  // Stored as a double and returned as a float; 1.75 is exact in both.
  EXPECT_EQ(rec.TideHeight, 1.75f);
  EXPECT_EQ(rec.StreamSpeed, 0.25f * 41);
  EXPECT_EQ(rec.StreamDirection, 0.25f * 42);
  EXPECT_EQ(rec.StationName, "\xC3\x85lesund havn");
  EXPECT_DOUBLE_EQ(rec.FixDateTime, hx::EncodeDate(2024, 5, 17) + hx::EncodeTime(13, 45, 30, 0));
  EXPECT_EQ(rec.DatabasePath, "/data/bathymetry.fdb");
  EXPECT_EQ(rec.Status1, 5);
  EXPECT_EQ(rec.Status2, 0x30);
  // Channel 16 does reach the reader here, with its stored value of -112 rather than as 0 or 1.
  EXPECT_EQ(rec.LoggingDisabled, -7 * 16);

  TNetSensorData net;
  float avg = -1;
  bool b4 = false, b5 = false;
  ASSERT_TRUE(r.ReadNetData(net, avg, false, b4, b5));
  EXPECT_TRUE(net.Valid);
  EXPECT_EQ(net.NetDepth, FloatValue(9));
  EXPECT_EQ(net.NetHeight, FloatValue(10));
  EXPECT_EQ(net.NetHeading, FloatValue(18));
  EXPECT_EQ(net.NetSpread, FloatValue(11));
  EXPECT_EQ(net.NetOpening, FloatValue(17));
  EXPECT_EQ(net.WaterTemp, FloatValue(7));
  // Nothing has set the kind byte at offset 52 since InitDataBlock cleared it, and a 0 there is
  // reported as 1.
  EXPECT_EQ(net.NetKind, 1);
  EXPECT_EQ(net.NetLatitude, 59.625);
  EXPECT_EQ(net.NetLongitude, 10.125);
  // Status word 2 was set to 0x30, which is bits 4 and 5 together.
  EXPECT_TRUE(b4);
  EXPECT_TRUE(b5);
  // The values are a packed block: read as values, not bound by reference.
  EXPECT_EQ(+net.Values.Ch19, FloatValue(19));
  EXPECT_EQ(+net.Values.Ch23, FloatValue(23));
  EXPECT_EQ(+net.Values.Ch28, FloatValue(28));
  EXPECT_EQ(+net.Values.Ch24, -100024);
  EXPECT_EQ(+net.Values.Ch25, -100025);
  EXPECT_EQ(+net.Values.Ch31, FloatValue(31));
  EXPECT_EQ(+net.Values.Ch33, FloatValue(33));
  EXPECT_EQ(+net.Values.Ch34, FloatValue(34));
  EXPECT_EQ(+net.Values.Ch35, FloatValue(35));
  EXPECT_EQ(+net.Values.Ch32, -100032);
  EXPECT_EQ(+net.Values.Ch36, -100036);
  EXPECT_EQ(+net.Values.Ch38, -100038);
  EXPECT_EQ(+net.Values.Ch37, FloatValue(37));

  TTargetSlot t {};
  // Slots are counted from 1, so this is the one at offset 262.
  ASSERT_TRUE(r.ReadTarget(1, t));
  EXPECT_EQ(+t.Number, 7);
  EXPECT_EQ(+t.NewFlag, 1);
  EXPECT_EQ(+t.Range, 1.5f);
  EXPECT_EQ(+t.Bearing, 45.0f);
  EXPECT_EQ(+t.Heading, 90.0f);
  EXPECT_EQ(+t.CPATime, 3.5f);

  double lat = 0, lon = 0;
  uint16_t s1 = 0;
  EXPECT_TRUE(r.ReadPosition(lat, lon, s1));
  EXPECT_EQ(lat, 59.5);
  EXPECT_EQ(lon, 10.25);
  EXPECT_EQ(s1, 5);
}

// The two channels are neighbours, four bytes apart; writing one must not spill into or replace
// the other.
TEST_F(ShipDataTest, ChannelsThirtyFourAndThirtyFiveKeepTheirOwnValues) {
  auto svc = ServiceBlock();
  ASSERT_TRUE(svc->SetFloatChannel(34, 3.25));
  ASSERT_TRUE(svc->SetFloatChannel(35, 4.75));
  RawBlock raw;
  EXPECT_EQ(raw.Get<float>(472), 3.25f);
  EXPECT_EQ(raw.Get<float>(476), 4.75f);
}

TEST_F(ShipDataTest, UnknownChannelsWriteNothing) {
  auto svc = ServiceBlock();
  RawBlock raw;
  // Gives neighbouring bytes different values, so a stray write of zeros or of a constant does not
  // go unnoticed.
  for (std::size_t i = 0; i < 512; ++i) raw.data()[i] = static_cast<uint8_t>(i * 7 + 3);
  const auto before = raw.All();

  // An unknown channel counts as success as long as the block can be reached; the proof that
  // nothing was written is the comparison with the snapshot.
  EXPECT_TRUE(svc->SetChannelValue(99, 5));
  EXPECT_TRUE(svc->SetChannelValue(0, 5));  // a 16-bit channel, but not an integer channel of this writer
  EXPECT_TRUE(svc->SetFloatChannel(12, 5.0));
  EXPECT_TRUE(svc->SetFloatChannel(39, 5.0));
  EXPECT_TRUE(svc->SetIntChannel(4, 5, "x"));
  EXPECT_TRUE(svc->SetTideStream(38, 5.0f));
  EXPECT_TRUE(svc->SetChannelText(3, "not the path"));
  // Unlike the channel writers, SetDateTime reports an unknown selector as a failure.
  EXPECT_FALSE(svc->SetDateTime(2, 1, 1, 2000));
  EXPECT_EQ(raw.All(), before);

  int32_t v = 4242;
  EXPECT_TRUE(svc->GetChannelValue(16, v));  // writable, not readable
  EXPECT_EQ(v, 4242);
  EXPECT_TRUE(svc->GetChannelValue(99, v));
  EXPECT_EQ(v, 4242);
}

TEST_F(ShipDataTest, SixteenBitChannelsKeepTheLowBits) {
  auto svc = ServiceBlock();
  // Only the low 16 bits are kept: 0x12345678 is stored as 0x5678, and 0x0001FFFF as 0xFFFF, which
  // reads back as -1.
  ASSERT_TRUE(svc->SetChannelValue(13, 0x12345678));
  ASSERT_TRUE(svc->SetChannelValue(15, 0x0001FFFF));
  int32_t v = 0;
  ASSERT_TRUE(svc->GetChannelValue(13, v));
  EXPECT_EQ(v, 0x5678);
  ASSERT_TRUE(svc->GetChannelValue(15, v));
  EXPECT_EQ(v, -1);  // widened with its sign
  // Writes 1 or 0 to the same field that channel 108 reads.
  ASSERT_TRUE(svc->SetRHEnabled(true));
  ASSERT_TRUE(svc->GetChannelValue(108, v));
  EXPECT_EQ(v, 1);
  ASSERT_TRUE(svc->SetRHEnabled(false));
  ASSERT_TRUE(svc->GetChannelValue(108, v));
  EXPECT_EQ(v, 0);
}

TEST_F(ShipDataTest, IntegerChannelsOfTheTideWriter) {
  auto svc = ServiceBlock();
  RawBlock raw;
  // Too large for a signed 16-bit field, so this also shows that all four bytes are used.
  ASSERT_TRUE(svc->SetIntChannel(2, 40000));
  for (int ch = 39; ch <= 42; ++ch) ASSERT_TRUE(svc->SetIntChannel(ch, ch * 10));
  EXPECT_EQ(raw.Get<int32_t>(186), 40000);
  // This writer takes integers but stores these channels as floats: 390 for channel 39 becomes
  // 390.0 at offset 496.
  for (int ch = 39; ch <= 42; ++ch) EXPECT_EQ(raw.Get<float>(496 + 4 * (ch - 39)), ch * 10.0f);
  // A station name is cut to 39 characters and always ends with a zero.
  const std::string sixty(60, 'S');
  ASSERT_TRUE(svc->SetIntChannel(3, 0, sixty));
  // The field is 40 bytes long: 39 characters and the zero that ends them.
  EXPECT_EQ(raw.Bytes(222, 40), std::string(39, 'S') + '\0');
  TDataRec rec;
  ASSERT_TRUE(svc->ReadDataRec(rec));
  EXPECT_EQ(rec.StationName, std::string(39, 'S'));
}

TEST_F(ShipDataTest, DatabasePathFillsItsFieldAndNoMore) {
  auto svc = ServiceBlock();
  RawBlock raw;
  ASSERT_TRUE(svc->SetIntChannel(0, 1));  // logger running, right after the field
  const std::string forty = "/home/skipper/.halvorix3d/data/bathy.fdb";
  ASSERT_EQ(forty.size(), 40u);
  ASSERT_TRUE(svc->SetChannelText(104, forty));
  // The path field covers offsets 138 to 177. A path of 40 characters fills it with no room for a
  // closing zero, so the reader has to stop at the field's end instead of running on into offset
  // 178.
  EXPECT_EQ(raw.Bytes(138, 40), forty);
  EXPECT_EQ(raw.Get<int16_t>(178), 1);
  TDataRec rec;
  ASSERT_TRUE(svc->ReadDataRec(rec));
  EXPECT_EQ(rec.DatabasePath, forty);
  EXPECT_TRUE(rec.LoggerRunning);

  ASSERT_TRUE(svc->SetChannelText(104, forty + "/more"));
  // The longer path is cut at 40 bytes, and the logger flag behind the field keeps its 1.
  EXPECT_EQ(raw.Bytes(138, 40), forty);
  EXPECT_EQ(raw.Get<int16_t>(178), 1);

  ASSERT_TRUE(svc->SetChannelText(104, "/srv/b\xC3\xB8t.fdb"));  // "/srv/bøt.fdb"
  EXPECT_EQ(raw.Bytes(138, 12), std::string("/srv/b\xF8t.fdb\0", 12));
  ASSERT_TRUE(svc->ReadDataRec(rec));
  // The field held a longer path before. Reading back just the short one shows that the text was
  // ended and no old characters follow it.
  EXPECT_EQ(rec.DatabasePath, "/srv/b\xC3\xB8t.fdb");
}

// ---------------------------------------------------------------- creation and reset

TEST_F(ShipDataTest, NewBlockHoldsOnlyStatusAndStationRange) {
  auto svc = ServiceBlock();
  EXPECT_TRUE(svc->IsConnected());
  RawBlock raw;
  ASSERT_TRUE(raw.ok());
  auto bytes = raw.All();
  EXPECT_EQ(raw.Get<uint16_t>(46), 2);
  EXPECT_EQ(raw.Get<int32_t>(186), 20000);
  for (std::size_t i = 0; i < 512; ++i) {
    // Skips the two fields that do not start at zero: status word 1 and the four-byte station
    // range.
    if ((i >= 46 && i < 48) || (i >= 186 && i < 190)) continue;
    EXPECT_EQ(bytes[i], 0) << "offset " << i;
  }
  TDataRec rec;
  ASSERT_TRUE(svc->ReadDataRec(rec));
  EXPECT_EQ(rec.Status1, 2);
}

// The byte ranges a call writes; every other byte keeps its content.
struct Written {
  std::size_t from, to;  // inclusive
};

// Compares each byte of a record that was filled before the call: inside a listed range it must be
// 0, outside it must still be the fill value. A missing write and a surplus one therefore both
// fail.
void ExpectOnly(const std::vector<uint8_t>& bytes, const std::vector<Written>& zeroed, uint8_t fill,
                const char* what) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 46 || i == 47) continue;  // status word 1, checked by the caller
    bool inZeroed = false;
    for (const Written& w : zeroed) inZeroed = inZeroed || (i >= w.from && i <= w.to);
    EXPECT_EQ(bytes[i], inZeroed ? 0 : fill) << what << ": offset " << i;
  }
}

std::vector<Written> TargetNumberAndValidWords() {
  std::vector<Written> w;
  // Each of the five slots takes 30 bytes from 262 on, and bytes 2 to 5 of a slot hold its number
  // and valid words. For the first slot that is 264 to 267, for the last 384 to 387. The new flag
  // in front of them is not included.
  for (std::size_t k = 0; k < 5; ++k) w.push_back({262 + 30 * k + 2, 262 + 30 * k + 5});
  return w;
}

TEST_F(ShipDataTest, InitDataBlockWritesItsFieldsOnly) {
  auto svc = ServiceBlock();
  RawBlock raw;
  // A value other than zero in every byte makes it visible which ones the call clears and which it
  // leaves alone.
  raw.Fill(0xAB);
  ASSERT_TRUE(svc->InitDataBlock());
  // The gaps matter as much as the ranges: offsets 8, 9 and 117, for example, must keep their
  // content.
  std::vector<Written> zeroed = {{2, 7},     {10, 13},   {14, 45},   {48, 51},   {52, 116},  {118, 137},
                                 {138, 177}, {178, 185}, {190, 221}, {222, 261}, {412, 423}};
  for (const Written& w : TargetNumberAndValidWords()) zeroed.push_back(w);
  auto bytes = raw.All();
  EXPECT_EQ(raw.Get<uint16_t>(46), 2);
  EXPECT_EQ(raw.Get<int32_t>(186), 20000);
  // Changes only the local copy, so that ExpectOnly, which knows just zero and the fill value,
  // accepts the four bytes that hold 20000.
  for (std::size_t i = 186; i < 190; ++i) bytes[i] = 0xAB;  // checked above
  ExpectOnly(bytes, zeroed, 0xAB, "InitDataBlock");
}

TEST_F(ShipDataTest, ResetDataBlockClearsTheVolatileValuesOnly) {
  auto svc = ServiceBlock();
  RawBlock raw;
  raw.Fill(0xAB);
  ASSERT_TRUE(svc->ResetDataBlock());
  // Far less than InitDataBlock clears: the logging flag at 50, the database path at 138 and the
  // station name at 222 stay. The stream values at 496 to 511 are cleared here, though
  // InitDataBlock leaves them alone.
  std::vector<Written> zeroed = {{2, 13},    {14, 45},   {48, 49},   {53, 116},
                                 {118, 125}, {190, 205}, {496, 511}};
  for (const Written& w : TargetNumberAndValidWords()) zeroed.push_back(w);
  EXPECT_EQ(raw.Get<uint16_t>(46), 2);
  ExpectOnly(raw.All(), zeroed, 0xAB, "ResetDataBlock");
}

TEST_F(ShipDataTest, CreateDataBlockOpensAnExistingBlockWithoutTouchingIt) {
  auto svc = ServiceBlock();
  ASSERT_TRUE(svc->SetChannelText(104, "kept.fdb"));
  TShipData second;
  EXPECT_TRUE(second.IsConnected());
  // The block exists, so this only opens it; clearing is left to InitDataBlock, and the path
  // written before survives.
  EXPECT_TRUE(second.CreateDataBlock());
  TDataRec rec;
  ASSERT_TRUE(second.ReadDataRec(rec));
  EXPECT_EQ(rec.DatabasePath, "kept.fdb");
}

// ---------------------------------------------------------------- not connected

TEST_F(ShipDataTest, WithoutTheBlockEveryOperationFails) {
  TShipData d;
  EXPECT_FALSE(d.IsConnected());
  // The constructor already tries to connect, and that attempt counts as the first failure.
  EXPECT_EQ(d.FailedOpens(), 1);
  // On an existing block the unknown channel 99 gives true; here the missing block decides.
  EXPECT_FALSE(d.SetChannelValue(99, 1));
  EXPECT_FALSE(d.SetFloatChannel(4, 1));
  int32_t v = 5;
  EXPECT_FALSE(d.GetChannelValue(13, v));
  EXPECT_EQ(v, 5);
  EXPECT_FALSE(d.ResetDataBlock());
  EXPECT_FALSE(d.InitDataBlock());
  EXPECT_FALSE(d.IsLoggingSuspended());
  double lat = 1, lon = 2;
  uint16_t s1 = 7;
  EXPECT_FALSE(d.ReadPosition(lat, lon, s1));
  // A failed ReadPosition sets its results to 0, while a failed GetChannelValue leaves v as it
  // was.
  EXPECT_EQ(lat, 0);
  EXPECT_EQ(lon, 0);
  EXPECT_EQ(s1, 0);
  TTargetSlot t {};
  // Set beforehand so that the clearing done by the failed read can be seen.
  t.Valid = 1;
  EXPECT_FALSE(d.ReadTarget(1, t));
  EXPECT_EQ(t.Valid, 0);
  TFixData f;
  f.WaterTemp = 9;
  f.Lat = 3;
  EXPECT_FALSE(d.ReadFix(f));
  // A failed ReadFix clears the water temperature but keeps the last position.
  EXPECT_EQ(f.WaterTemp, 0);
  EXPECT_EQ(f.Lat, 3);
  TDataRec rec;
  EXPECT_FALSE(d.ReadDataRec(rec));
  hx::TNavRecord nav {};
  EXPECT_FALSE(d.ReadNavBlock(nav));
  hx::TPlotterMarks* marks = nullptr;
  EXPECT_FALSE(d.GetPlotterMarks(marks));
  EXPECT_FALSE(d.ClearPlotterLines());

  // A block made later is picked up by the next operation.
  auto svc = ServiceBlock();
  // An operation on an unconnected object tries to connect again, so programs may be started
  // before the service.
  EXPECT_TRUE(d.SetChannelValue(103, 9));
  EXPECT_TRUE(d.IsConnected());
}

TEST_F(ShipDataTest, MissingBlockWarnsOncePerDayAfterManyFailedOpens) {
  std::vector<std::string> logged;
  auto old = hx::SetNetMessageLog([&](const std::string& line) { logged.push_back(line); });
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (prefix_.path() + "/nothing").c_str(), 1);  // no desktop pop-ups from tests

  TShipData quiet;
  quiet.SuppressWarning = true;
  for (int i = 0; i < hx::kShipRecordWarnAfter + 5; ++i) quiet.Connect();
  EXPECT_TRUE(logged.empty());
  // The constructor counts 1, the next calls raise the count to the limit, and the call after that
  // sets it back to 0. This uses up kShipRecordWarnAfter calls of the loop; the remaining 5 give
  // the count.
  EXPECT_EQ(quiet.FailedOpens(), 5);

  TShipData d;  // its constructor counts the first failure
  for (int i = 1; i < hx::kShipRecordWarnAfter; ++i) d.Connect();
  EXPECT_TRUE(logged.empty());
  EXPECT_EQ(d.FailedOpens(), hx::kShipRecordWarnAfter);
  // The first failure beyond the limit sends the warning and restarts the count.
  d.Connect();
  EXPECT_EQ(d.FailedOpens(), 0);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "Warning! Wakrel shared memory not available. Please ensure VARDELog3D service is running");
  // One call more than the limit, enough to pass it a second time, so only the rule of one warning
  // a day holds the message back.
  for (int i = 0; i <= hx::kShipRecordWarnAfter; ++i) d.Connect();
  EXPECT_EQ(logged.size(), 1u);  // the same day: once only

  setenv("PATH", oldPath.c_str(), 1);
  hx::SetNetMessageLog(old);
}

// ---------------------------------------------------------------- ReadFix

class FixTest : public ShipDataTest {
 protected:
  void SetUp() override {
    svc_ = ServiceBlock();
    raw_ = std::make_unique<RawBlock>();
    ASSERT_TRUE(raw_->ok());
  }
  void TearDown() override {
    // The view and the service object are released first; the base class then unlinks the names.
    raw_.reset();
    svc_.reset();
    ShipDataTest::TearDown();
  }
  // A fix as the logger leaves it; each call is a new second.
  void Put(double lat, double lon, float heading = 0, float cog = 0, uint16_t status1 = 0) {
    // Each call moves the clock on, because ReadFix takes a record with an unchanged minute and
    // second for an old one. The 61st call, for example, gives minute 1, second 1.
    ++second_;
    raw_->Put<int16_t>(10, static_cast<int16_t>(second_ / 60));
    raw_->Put<int16_t>(12, static_cast<int16_t>(second_ % 60));
    raw_->Put<double>(14, lat);
    raw_->Put<double>(22, lon);
    raw_->Put<float>(34, heading);
    raw_->Put<float>(38, cog);
    // The default of 0 replaces the 2 that InitDataBlock leaves, with which ReadFix would report
    // no fix.
    raw_->Put<uint16_t>(46, status1);
  }
  std::unique_ptr<TShipData> svc_;
  std::unique_ptr<RawBlock> raw_;
  int second_ = 0;
};

TEST_F(FixTest, SameMinuteAndSecondOnlyRefreshesTheDepth) {
  TShipData d;
  raw_->Put<float>(30, 12.5f);
  Put(60.0, 5.0);
  TFixData f;
  ASSERT_TRUE(d.ReadFix(f));
  EXPECT_EQ(f.Lat, 60.0);
  EXPECT_EQ(f.Depth, 12.5);

  // Written directly and not through Put(), so the minute and second stay the same and the new
  // latitude must be ignored.
  raw_->Put<double>(14, 61.0);
  raw_->Put<float>(30, 14.0f);
  raw_->Put<float>(89, 8.5f);
  f.WaterTemp = 3;
  EXPECT_FALSE(d.ReadFix(f));
  EXPECT_EQ(f.Lat, 60.0);
  EXPECT_EQ(f.Depth, 14.0);
  // Cleared although the channel holds 8.5: the water temperature comes only with a new fix.
  EXPECT_EQ(f.WaterTemp, 0);
}

TEST_F(FixTest, NoFixStatusLeavesThePositionAndHeading) {
  TShipData d;
  TFixData f;
  f.Lat = 1.5;
  f.Lon = 2.5;
  f.Heading = 33;
  raw_->Put<float>(30, 7.0f);
  // Status 2 means that there is no fix. Depth and status are still passed on, while position and
  // heading keep their earlier values.
  Put(60.0, 5.0, 10, 10, /*status1=*/2);
  EXPECT_FALSE(d.ReadFix(f));
  EXPECT_EQ(f.Lat, 1.5);
  EXPECT_EQ(f.Lon, 2.5);
  EXPECT_EQ(f.Heading, 33);
  EXPECT_EQ(f.Depth, 7.0);
  EXPECT_EQ(f.Status1, 2);
}

TEST_F(FixTest, PositionsOutsideTheRangesAreNoFix) {
  TShipData d;
  // The limits themselves, 85 and 180 degrees, are already outside. NAN has to be refused too,
  // although every ordering comparison with it is false.
  for (auto [lat, lon] : std::vector<std::pair<double, double>> {{85, 5}, {-85, 5}, {60, 180}, {60, -180}, {NAN, 5}}) {
    TFixData f;
    f.Lat = 1.5;
    // Brings a new second each time, so the refusal comes from the position and not from an
    // unchanged time.
    Put(lat, lon);
    EXPECT_FALSE(d.ReadFix(f)) << lat << " " << lon;
    EXPECT_EQ(f.Lat, 1.5);
  }
  // In range with one coordinate 0: taken, but not reported as a fix.
  TFixData f;
  Put(0.0, 5.0);
  EXPECT_FALSE(d.ReadFix(f));
  EXPECT_EQ(f.Lat, 0.0);
  EXPECT_EQ(f.Lon, 5.0);
}

TEST_F(FixTest, HeadingFromTheTrackWhenNoneIsGiven) {
  TShipData d;
  TFixData f;
  Put(60.0, 5.0);
  ASSERT_TRUE(d.ReadFix(f));
  // The first fix has no earlier position to take a bearing from, so the heading stays 0.
  EXPECT_EQ(f.Heading, 0);
  Put(60.0, 5.01);  // east
  ASSERT_TRUE(d.ReadFix(f));
  EXPECT_NEAR(f.Heading, 90, 1e-4);
  EXPECT_NEAR(f.COG, 90, 1e-4);  // a course of 0 takes the heading
  Put(59.99, 5.01);  // south
  ASSERT_TRUE(d.ReadFix(f));
  EXPECT_NEAR(f.Heading, 180, 1e-4);
  Put(59.99, 5.0);  // west
  ASSERT_TRUE(d.ReadFix(f));
  EXPECT_NEAR(f.Heading, 270, 1e-4);
  // The position is the same as before, so the heading can come only from the course.
  Put(59.99, 5.0, 0, 123.5f);  // a course wins over the track
  ASSERT_TRUE(d.ReadFix(f));
  EXPECT_EQ(f.Heading, 123.5f);
  EXPECT_EQ(f.COG, 123.5f);
}

TEST_F(FixTest, HeadingChannelRules) {
  TShipData d;
  TFixData f;
  Put(60.0, 5.0, -10.0f, 77.0f);
  ASSERT_TRUE(d.ReadFix(f));  // the first fix: heading and course from the heading
  // Headings are brought into the range from 0 to 360: -10 becomes 350. The course of 77 is not
  // used for the first fix.
  EXPECT_EQ(f.Heading, 350.0f);
  EXPECT_EQ(f.COG, 350.0f);
  // Keeps the value as it was read, before it is brought into range.
  EXPECT_EQ(d.LastHeading(), -10.0f);
  Put(60.0, 5.1, 45.0f, 200.0f);
  ASSERT_TRUE(d.ReadFix(f));
  EXPECT_EQ(f.Heading, 45.0f);
  EXPECT_EQ(f.COG, 200.0f);
  // After a non-zero heading the heading channel is taken even when it is 0.
  Put(60.0, 5.2, 0.0f, 0.0f);
  ASSERT_TRUE(d.ReadFix(f));
  EXPECT_EQ(f.Heading, 0.0f);
  EXPECT_EQ(f.COG, 0.0f);
  // With 0 now the last heading, a further 0 no longer counts as a reading, and the next fix falls
  // back to the track.
  EXPECT_EQ(d.LastHeading(), 0.0f);
  Put(60.0, 5.3, 0.0f, 0.0f);  // now the track again
  ASSERT_TRUE(d.ReadFix(f));
  EXPECT_NEAR(f.Heading, 90, 1e-4);
}

TEST_F(FixTest, TrackBearingAcrossTheEndOfTheRing) {
  TShipData d;
  TFixData f;
  // Fifteen positions, each a little further north, fill ring slots 0 to 14.
  for (int i = 0; i < 15; ++i) {
    Put(60.0 + 0.001 * i, 5.0);
    ASSERT_TRUE(d.ReadFix(f)) << i;
    EXPECT_NEAR(f.Heading, 0, 1e-4) << i;
  }
  Put(60.014, 5.001);  // ring slot 0 again; the previous position is slot 14
  ASSERT_TRUE(d.ReadFix(f));
  // The step from slot 14 leads due east. A bearing taken from one of the early slots would point
  // nearly north instead.
  EXPECT_NEAR(f.Heading, 90, 1e-4);
  EXPECT_NEAR(f.COG, 90, 1e-4);
}

TEST_F(FixTest, DepthFixTimeAndTheOtherValues) {
  TShipData d;
  d.SetHeightScale(10);
  d.TideOffset = 1.5f;
  raw_->Put<float>(30, 20.25f);
  raw_->Put<float>(42, 6.5f);
  raw_->Put<float>(89, 11.25f);
  raw_->Put<int16_t>(118, -5);
  raw_->Put<int16_t>(120, 300);
  raw_->Put<uint16_t>(48, 0x21);
  raw_->Put<int16_t>(50, 1);
  raw_->Put<int16_t>(2, 2024);
  raw_->Put<int16_t>(4, 2);
  raw_->Put<int16_t>(6, 29);
  raw_->Put<int16_t>(8, 23);
  TFixData f;
  Put(60.0, 5.0);
  ASSERT_TRUE(d.ReadFix(f));
  // The tide offset is taken off before scaling: (20.25 - 1.5) x 10 = 187.5.
  EXPECT_EQ(f.Depth, 187.5);
  EXPECT_EQ(f.WaterTemp, 11.25f);
  EXPECT_EQ(f.Roughness, -5);
  EXPECT_EQ(f.Hardness, 300);
  EXPECT_EQ(f.Status2, 0x21);
  EXPECT_TRUE(f.LoggingDisabled);
  EXPECT_TRUE(d.IsLoggingSuspended());
  // The hour was set to 23 above; the first Put() adds minute 0 and second 1.
  EXPECT_DOUBLE_EQ(f.FixTime, hx::EncodeDate(2024, 2, 29) + hx::EncodeTime(23, 0, 1, 0));
  Put(60.0, 5.01);
  ASSERT_TRUE(d.ReadFix(f));
  EXPECT_EQ(f.SOG, 6.5f);

  const double before = f.FixTime;
  raw_->Put<int16_t>(4, 13);  // no such month
  Put(60.0, 5.02);
  ASSERT_TRUE(d.ReadFix(f));
  // An impossible date does not spoil the fix: the position is accepted and the earlier fix time
  // stays.
  EXPECT_EQ(f.FixTime, before);
}

// ---------------------------------------------------------------- net data

class NetTest : public ShipDataTest {
 protected:
  void SetUp() override {
    svc_ = ServiceBlock();
    raw_ = std::make_unique<RawBlock>();
  }
  void TearDown() override {
    raw_.reset();
    svc_.reset();
    ShipDataTest::TearDown();
  }
  // Reads one net depth; returns whether it was accepted.
  bool Read(float depth, bool reset = false) {
    raw_->Put<float>(85, depth);
    bool b4, b5;
    // The call itself succeeds even when the depth is rejected; whether it was accepted is told by
    // Valid alone.
    EXPECT_TRUE(d_.ReadNetData(net_, avg_, reset, b4, b5));
    return net_.Valid;
  }
  std::unique_ptr<TShipData> svc_;
  std::unique_ptr<RawBlock> raw_;
  // Constructed before SetUp makes the block, so it starts unconnected and connects with its first
  // read.
  TShipData d_;
  TNetSensorData net_;
  // No mean of accepted depths can be negative, so -1 shows that none has been stored yet.
  float avg_ = -1;
};

TEST_F(NetTest, DepthsOutsideTheRangeAreNeverAccepted) {
  // Both limits are excluded: a depth has to lie above 0 and below 2500, and NAN is neither.
  for (float depth : {0.0f, -3.0f, 2500.0f, 3000.0f, NAN}) {
    EXPECT_FALSE(Read(depth)) << depth;
  }
  EXPECT_EQ(net_.NetDepth, 0);
  EXPECT_TRUE(Read(2499.0f));
  EXPECT_EQ(net_.NetDepth, 2499.0f);
  EXPECT_FALSE(Read(0.0f));
  EXPECT_EQ(net_.NetDepth, 2499.0f);  // the last accepted value stays
}

TEST_F(NetTest, TheRingRejectsJumpsAndEmptiesAfterTenRejects) {
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Read(100.0f)) << i;
  EXPECT_EQ(avg_, -1);  // no mean before the ring is full
  EXPECT_FALSE(Read(160.0f));
  // The mean of the five stored depths is passed out even though the new value was rejected.
  EXPECT_EQ(avg_, 100.0f);
  EXPECT_EQ(net_.NetDepth, 100.0f);
  EXPECT_FALSE(Read(150.0f));  // not below 1.5 x the mean
  EXPECT_TRUE(Read(149.0f));   // a good value ends the run of rejects
  EXPECT_EQ(net_.NetDepth, 149.0f);
  // Nine rejects in a row, one short of emptying the ring; the accepted 120 after them starts the
  // count again.
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(Read(1000.0f)) << i;
  EXPECT_TRUE(Read(120.0f));  // nine rejects are not enough
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(Read(1000.0f)) << i;
  EXPECT_TRUE(Read(1000.0f));  // the ring was emptied: accepted unconditionally
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Read(1400.0f)) << i;
  EXPECT_FALSE(Read(2000.0f));  // the ring is full again: mean 1320
  // The ring holds 1000 and four times 1400, so the mean is 6600 / 5 = 1320. The limit is then
  // 1980, and 2000 lies above it.
  EXPECT_EQ(avg_, 1320.0f);
}

TEST_F(NetTest, ResetRingAcceptsTheNextValue) {
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Read(100.0f));
  EXPECT_FALSE(Read(500.0f));
  // The same 500 that was just rejected against the mean of 100 is accepted, because the reset
  // takes effect before the value is judged.
  EXPECT_TRUE(Read(500.0f, /*reset=*/true));
  EXPECT_EQ(net_.NetDepth, 500.0f);
}

TEST_F(NetTest, KindAndStatusBits) {
  raw_->Put<uint8_t>(52, 3);
  raw_->Put<uint16_t>(48, 0x10);
  raw_->Put<float>(85, 50.0f);
  // The flags start out opposite to the expected results, so a flag that is not written is
  // noticed.
  bool b4 = false, b5 = true;
  ASSERT_TRUE(d_.ReadNetData(net_, avg_, false, b4, b5));
  // The kind byte is translated, not copied: 3 is reported as 6, and 2 as 1 further down.
  EXPECT_EQ(net_.NetKind, 6);
  EXPECT_TRUE(b4);
  EXPECT_FALSE(b5);
  raw_->Put<uint8_t>(52, 2);
  raw_->Put<uint16_t>(48, 0x20);
  ASSERT_TRUE(d_.ReadNetData(net_, avg_, false, b4, b5));
  EXPECT_EQ(net_.NetKind, 1);
  EXPECT_FALSE(b4);
  EXPECT_TRUE(b5);
  raw_->Put<uint32_t>(105, 0xDEADBEEF);
  raw_->Put<double>(69, 1.25);
  raw_->Put<double>(77, 2.5);
  ASSERT_TRUE(d_.ReadNetData(net_, avg_, false, b4, b5));
  EXPECT_EQ(net_.Spare105, 0xDEADBEEFu);
  EXPECT_EQ(net_.NetPosition3, 1.25);
  EXPECT_EQ(net_.NetPosition4, 2.5);
}

// ---------------------------------------------------------------- targets

TEST_F(ShipDataTest, TargetsFillFreeSlotsAndReadersClearThem) {
  auto svc = ServiceBlock();
  for (int n = 1; n <= 6; ++n) {
    // Nobody reads in between, so the five slots stay taken and there is no room for a sixth
    // target.
    bool stored = svc->AddTarget(n, 1, 1.0f * n, 0, 0, 0, 0, 0);
    EXPECT_EQ(stored, n <= 5) << n;  // the sixth is dropped
  }
  RawBlock raw;
  TShipData reader;
  TTargetSlot t {};
  ASSERT_TRUE(reader.ReadTarget(3, t));
  EXPECT_EQ(t.Number, 3);
  EXPECT_EQ(+t.Range, 3.0f);
  // Reading a target clears its new flag, and only that one, which makes the slot free for the
  // next target.
  for (int slot = 1; slot <= 5; ++slot) EXPECT_EQ(raw.Get<int16_t>(262 + 30 * (slot - 1)), slot == 3 ? 0 : 1) << slot;
  EXPECT_FALSE(reader.ReadTarget(3, t));  // the flag is 0 now
  EXPECT_EQ(t.NewFlag, 0);
  // The slot's content is still handed out; only the result and the flag tell that it is not new.
  EXPECT_EQ(t.Number, 3);

  // Goes to the slot whose flag is 0. Slot 3 starts at 262 + 2 x 30 = 322.
  ASSERT_TRUE(svc->AddTarget(7, 1, 7.0f, 0, 0, 0, 0, 0));
  EXPECT_EQ(raw.Get<int16_t>(262 + 60 + 2), 7);  // into slot 3
  ASSERT_TRUE(reader.ReadTarget(3, t));
  EXPECT_EQ(t.Number, 7);

  ASSERT_TRUE(svc->AddTarget(8, 1, 0, 0, 0, 0, 0, 0));  // slot 3 again
  raw.Put<int16_t>(262 + 60 + 4, 0);                    // not valid
  EXPECT_FALSE(reader.ReadTarget(3, t));
  // An invalid target must be cleared as well, or it would occupy its slot for good.
  EXPECT_EQ(raw.Get<int16_t>(262 + 60), 0);  // cleared all the same
  EXPECT_FALSE(reader.ReadTarget(0, t));
  EXPECT_FALSE(reader.ReadTarget(6, t));
}

// ---------------------------------------------------------------- date, tide, position writers

TEST_F(ShipDataTest, SetDateTimeKeepsTheFixTimeForAnInvalidDate) {
  auto svc = ServiceBlock();
  RawBlock raw;
  ASSERT_TRUE(svc->SetDateTime(0, 30, 1, 2023));
  ASSERT_TRUE(svc->SetDateTime(1, 6, 30, 15));
  const double good = hx::EncodeDate(2023, 1, 30) + hx::EncodeTime(6, 30, 15, 0);
  EXPECT_DOUBLE_EQ(raw.Get<double>(198), good);
  ASSERT_TRUE(svc->SetDateTime(0, 31, 2, 2023));
  // The separate date fields take 31 February as given; only the combined time at 198 refuses it
  // and keeps the last good value.
  EXPECT_EQ(raw.Get<int16_t>(6), 31);
  EXPECT_EQ(raw.Get<int16_t>(4), 2);
  EXPECT_DOUBLE_EQ(raw.Get<double>(198), good);
  // The stored date is still 31 February and hour 24 is out of range as well, so the combined time
  // stays.
  ASSERT_TRUE(svc->SetDateTime(1, 24, 0, 0));
  EXPECT_DOUBLE_EQ(raw.Get<double>(198), good);
}

TEST_F(ShipDataTest, PositionReadsOnlyInRange) {
  auto svc = ServiceBlock();
  double lat = 9, lon = 9;
  uint16_t s1 = 9;
  ASSERT_TRUE(svc->SetPosition(-41.5, 174.75));
  ASSERT_TRUE(svc->SetStatusWord1(6));
  EXPECT_TRUE(svc->ReadPosition(lat, lon, s1));
  EXPECT_EQ(lat, -41.5);
  EXPECT_EQ(lon, 174.75);
  EXPECT_EQ(s1, 6);
  // Latitude 86 is stored without complaint; the range is checked on reading, which then returns
  // zeros for position and status.
  ASSERT_TRUE(svc->SetPosition(86, 5));
  EXPECT_FALSE(svc->ReadPosition(lat, lon, s1));
  EXPECT_EQ(lat, 0);
  EXPECT_EQ(lon, 0);
  EXPECT_EQ(s1, 0);
}

// ---------------------------------------------------------------- plotter and navigation blocks

TEST_F(ShipDataTest, PlotterBlocksAreCreatedAndCleared) {
  TShipData d;
  ASSERT_TRUE(d.CreatePlotterData());
  ASSERT_TRUE(d.CreatePlotterMarks());
  ASSERT_TRUE(d.CreatePlotterLines());
  hx::TPlotterMarks* marks = nullptr;
  hx::TPlotterLines* lines = nullptr;
  hx::TPlotterData* data = nullptr;
  ASSERT_TRUE(d.GetPlotterMarks(marks));
  ASSERT_TRUE(d.GetPlotterLines(lines));
  ASSERT_TRUE(d.GetPlotterData(data));

  // A second program sees them, sizes as agreed.
  TShipData other;
  EXPECT_EQ(RawBlock("QZM_Marks", 3458).ok(), true);
  EXPECT_EQ(RawBlock("QZM_Lines", 103042).ok(), true);
  EXPECT_EQ(RawBlock("QZM_Data", 211).ok(), true);
  EXPECT_TRUE(other.CreatePlotterMarks());  // opens, does not create

  // Fills the shared blocks through this object's views; the clearing is then done by the second
  // object, so it has to work on the same memory.
  std::memset(marks, 0xCD, sizeof *marks);
  std::memset(lines, 0xCD, sizeof *lines);
  ASSERT_TRUE(other.ClearPlotterMarks());
  ASSERT_TRUE(other.ClearPlotterLines());

  RawBlock rawMarks("QZM_Marks", 3458);
  for (std::size_t i = 0; i < 3458; ++i) {
    bool cleared = i < 2;
    if (i >= 2) {
      // Position within a 36-byte mark, after the two bytes at the start of the block. Bytes 0 to
      // 15 and 32 to 35 are cleared, and 16 to 31 keep their content.
      std::size_t at = (i - 2) % 36;
      cleared = at < 16 || (at >= 32 && at < 36);
    }
    ASSERT_EQ(rawMarks.data()[i], cleared ? 0 : 0xCD) << "marks offset " << i;
  }
  RawBlock rawLines("QZM_Lines", 103042);
  for (std::size_t i = 0; i < 103042; ++i) {
    bool cleared = i < 2;
    if (i >= 2) {
      // A line takes 1610 bytes: 10 at its start and then 100 points of 16 bytes.
      std::size_t line = (i - 2) / 1610, at = (i - 2) % 1610;
      // Only the second half of the 64 lines is cleared, and of each point only the first 8 bytes.
      // The first such byte is 2 + 32 x 1610 + 10 = 51532. The test for at >= 10 comes before the
      // subtraction, which would wrap around below zero.
      cleared = line >= 32 && at >= 10 && (at - 10) % 16 < 8;
    }
    // ASSERT stops at the first difference; otherwise one mistake could produce thousands of
    // messages.
    ASSERT_EQ(rawLines.data()[i], cleared ? 0 : 0xCD) << "lines offset " << i;
  }
}

TEST_F(ShipDataTest, NavigationBlockIsReadAndWrittenWhenItExists) {
  TShipData d;
  hx::TNavRecord nav {};
  EXPECT_FALSE(d.ReadNavBlock(nav));
  EXPECT_FALSE(d.SetNavChannel(100, 1.0));

  // d does not create this block itself, so an object in the role of the other program has to make
  // it first.
  TKVXSharedMemory outside("HALVORIXNAV");  // the navigation program's block
  outside.SetSize(137);
  ASSERT_TRUE(outside.CreateMapping(false));
  RawBlock raw("HALVORIXNAV", 137);
  raw.Put<int32_t>(6, 59);
  raw.Put<uint8_t>(14, 1);
  raw.Put<double>(16, 30.5);
  // The last byte of the 137, which shows that the whole record is read.
  raw.Put<uint8_t>(136, 0x7E);
  ASSERT_TRUE(d.SetNavChannel(100, 59.508333));
  ASSERT_TRUE(d.SetNavChannel(101, -10.25));
  ASSERT_TRUE(d.SetNavChannel(102, 2.5));  // halves to even
  ASSERT_TRUE(d.SetNavChannel(7, 99.0));   // nothing
  ASSERT_TRUE(d.ReadNavBlock(nav));
  EXPECT_EQ(+nav.LatDegrees, 59);
  EXPECT_EQ(nav.North, 1);
  EXPECT_EQ(nav.LatMinutes, 30.5);
  EXPECT_EQ(nav.Latitude, 59.508333);
  EXPECT_EQ(nav.Longitude, -10.25);
  // 2.5 lies halfway between two integers and is rounded to the even one, 2; 3.5 would give 4.
  EXPECT_EQ(nav.GotoRequest, 2);
  EXPECT_EQ(nav.Byte136, 0x7E);
  EXPECT_EQ(raw.Get<double>(32), 59.508333);
  EXPECT_EQ(raw.Get<double>(40), -10.25);
  ASSERT_TRUE(d.SetNavChannel(102, 1.0));
  EXPECT_EQ(raw.Get<uint8_t>(1), 1);
}

// ---------------------------------------------------------------- prefixes

TEST_F(ShipDataTest, TwoPrefixesNeverSeeEachOthersBlocks) {
  auto svc = ServiceBlock();
  ASSERT_TRUE(svc->SetChannelText(104, "mine.fdb"));
  {
    // From here to the end of this scope names resolve under the second prefix, while svc stays
    // attached to its block under the first.
    hx::testing::TempPrefix other;
    TShipData there;
    // The ship record exists under the first prefix, but must not be found from here.
    EXPECT_FALSE(there.IsConnected());
    EXPECT_TRUE(there.CreateDataBlock());
    EXPECT_TRUE(there.InitDataBlock());
    ASSERT_TRUE(there.SetChannelText(104, "theirs.fdb"));
    TDataRec rec;
    ASSERT_TRUE(there.ReadDataRec(rec));
    EXPECT_EQ(rec.DatabasePath, "theirs.fdb");
    // A process started under the other prefix reaches only that one.
    ForkedChild child([](const ChildLink&) {
      TShipData d;
      TDataRec r;
      return d.ReadDataRec(r) && r.DatabasePath == "theirs.fdb" ? 0 : 1;
    });
    EXPECT_EQ(child.Join(), 0);
    // TearDown runs under the first prefix and cannot reach these blocks, so they are unlinked
    // before this scope ends.
    UnlinkAll();
  }
  TDataRec rec;
  ASSERT_TRUE(svc->ReadDataRec(rec));
  EXPECT_EQ(rec.DatabasePath, "mine.fdb");
}

// ---------------------------------------------------------------- boot trace

TEST_F(ShipDataTest, BootTraceLivesOnDriveCAndStartsAfresh) {
  EXPECT_EQ(hx::BootTracePath(), prefix_.path() + "/drive_c/VardeLog3D_BootLog.txt");
  hx::WriteBootTrace(false, "lost");  // appending to no file loses the line
  EXPECT_FALSE(std::filesystem::exists(hx::BootTracePath()));

  // The first argument chooses between a new file and appending to an existing one.
  hx::WriteBootTrace(true, "Service starting");
  hx::WriteBootTrace(false, "Worker started");
  auto read = [] {
    // Binary mode, so the line ends are compared exactly as they were written.
    std::ifstream in(hx::BootTracePath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const std::string text = read();
  // Each line is date, time and text, ended by a carriage return and a line feed. The pattern
  // fixes the number of digits, not whether the day or the month comes first.
  std::regex line(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d Service starting\r\n\d\d/\d\d/\d{4} \d\d:\d\d:\d\d Worker started\r\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;

  hx::WriteBootTrace(true, "Again");
  // regex_match has to cover the whole content, so this also shows that the two earlier lines are
  // gone.
  EXPECT_TRUE(std::regex_match(read(), std::regex(R"(\S+ \S+ Again\r\n)"))) << read();
}

}  // namespace
