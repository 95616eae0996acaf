/*
 * Gives tests a logger core fed with NMEA lines, whose effects show in the shared ship record, in
 * the text view and in a list of decoder calls. CoreTest::SetUp creates the shared block, maps a
 * second view of it as rec_ and builds the core; Feed then passes lines to the core. TearDown
 * undoes this and removes the shared names, so that SetUp can run again, even on the same fixture
 * object. RecordingCore replaces a number of decoders by entries in calls.
 */
#pragma once
// A logger core over a real ship record in a temporary prefix.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "logger/LoggerCore.h"
#include "platform/SharedMemory.h"
#include "platform/testsupport/TempPrefix.h"

namespace hx::testing {

// "$" + body + "*" + checksum.
inline std::string Nmea(const std::string& body, const std::string& start = "$") {
  // The checksum is the XOR of the body's bytes, without the start character. XOR of bytes stays
  // below 256, so two hex digits are enough: "AB" gives 41 xor 42 = 03 and the line "$AB*03".
  unsigned sum = 0;
  for (unsigned char c : body) sum ^= c;
  char buf[8];
  std::snprintf(buf, sizeof buf, "*%02X", sum);
  return start + body + buf;
}

// The core with the decoders of other modules recorded.
class RecordingCore : public LoggerCore {
 public:
  using LoggerCore::LoggerCore;
  // One entry for each recorded call, in the order made. The overrides do not call the base class,
  // so the real decoders behind them do not run.
  std::vector<std::string> calls;
  void DecodeArpaTarget(const std::string& n, const std::string& r, const std::string& b, const std::string& c,
                        const std::string& s, const std::string& cpa, const std::string& t) override {
    calls.push_back("Arpa(" + n + "," + r + "," + b + "," + c + "," + s + "," + cpa + "," + t + ")");
  }
  void DecodeSimradITI(const std::string& p) override { calls.push_back("ITI(" + p + ")"); }
  void DecodeNotus(const std::string& id) override { calls.push_back("Notus(" + id + ")"); }
  void FilterNetPosition(const std::string& a, const std::string& b, const std::string& c,
                         const std::string& d) override {
    calls.push_back("NetPos(" + a + "," + b + "," + c + "," + d + ")");
  }
  void FilterNetDepth(const std::string& v, const std::string& u) override {
    calls.push_back("NetDepth(" + v + "," + u + ")");
  }
  // The flag is written as 1 or 0.
  void FilterNetHeight(const std::string& v, const std::string& o, bool w) override {
    calls.push_back("NetHeight(" + v + "," + o + "," + (w ? "1" : "0") + ")");
  }
  void DecodeNetOpening(const std::string& v) override { calls.push_back("NetOpening(" + v + ")"); }
  void SetNetSpread(const std::string& a, const std::string& b) override {
    calls.push_back("NetSpread(" + a + "," + b + ")");
  }
  void SetNetHeading(const std::string& v) override { calls.push_back("NetHeading(" + v + ")"); }
  void DecodeRoughHard(const std::string& s, const std::string& d, const std::string& r, const std::string& h,
                       const std::string& u) override {
    calls.push_back("RH(" + s + "," + d + "," + r + "," + h + "," + u + ")");
  }
  void DecodeJRCHardness(const std::string& a, const std::string& b) override {
    calls.push_back("JRC(" + a + "," + b + ")");
  }
  void DecodeRoxAnn(const std::string& id) override { calls.push_back("RoxAnn(" + id + ")"); }
  void CountAutoDetectSentence(const std::string& id) override { calls.push_back("Auto(" + id + ")"); }
  // Copied into a string, as the viewed text need not outlive the call.
  void RecordNmeaLine(std::string_view l) override { calls.push_back("Record(" + std::string(l) + ")"); }
  void LogMissedLine(std::string_view l) override { calls.push_back("Missed(" + std::string(l) + ")"); }
  void WriteTideCorrectionLine() override { calls.push_back("TideLine"); }
};

class CoreTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves SetUp at once and skips the test body, but TearDown still runs, so that
  // has to cope with a half-built fixture.
  void SetUp() override {
    ConfigRecord.DataPath = prefix_.path() + "/data";
    owner_ = std::make_unique<TShipData>();
    ASSERT_TRUE(owner_->CreateDataBlock());
    ASSERT_TRUE(owner_->InitDataBlock());
    // Opened by name beside the owner's own access, so that tests can read and change the raw
    // record.
    ASSERT_TRUE(block_.Open("KVXWAKREL_DATA"));
    rec_ = static_cast<TShipRecord*>(block_.Map(512, false));
    ASSERT_NE(rec_, nullptr);
    ship_ = std::make_unique<TShipData>();
    ApplyDepthAcceptance(settings_);
    core_ = std::make_unique<RecordingCore>(settings_, *ship_, view_, clock_);
  }
  // The core goes before the ship data it was given by reference, and the view is unmapped before
  // its block is closed.
  void TearDown() override {
    core_.reset();
    ship_.reset();
    owner_.reset();
    if (rec_) UnmapSharedView(rec_);
    // Keeps a second TearDown from unmapping the same view again, as when a restart fails before
    // it maps a new one.
    rec_ = nullptr;
    block_.Close();
    // Removes the names last, so the next SetUp creates its block and mutex anew.
    UnlinkSharedBlock("KVXWAKREL_DATA");
    UnlinkSharedMutex("KVXWAKREL_DATA");
  }
  void Feed(const std::string& line, int port = 0) { core_->ProcessSentence(port, line, false, false); }
  // Takes the body without "$" and checksum, which Nmea adds; Feed takes a complete line.
  void FeedN(const std::string& body, int port = 0) { Feed(Nmea(body), port); }
  const std::string& Text(LoggerText t) const { return view_.Ref(t); }
  // Bits count from 0 at the lowest, so Bit1(2) tests the mask 4 of Status1.
  bool Bit1(int b) const { return (rec_->Status1 >> b) & 1; }
  bool Bit2(int b) const { return (rec_->Status2 >> b) & 1; }

  TempPrefix prefix_;
  // Starts at noon on 1 June 2025 and not at the real time, so results do not depend on when the
  // tests run.
  ManualClock clock_{EncodeDate(2025, 6, 1) + EncodeTime(12, 0, 0, 0)};
  LoggerSettings settings_;
  TextLoggerView view_;
  // Creates and initialises the shared block; ship_ is a separate object, the one handed to the
  // core.
  std::unique_ptr<TShipData> owner_;
  std::unique_ptr<TShipData> ship_;
  std::unique_ptr<RecordingCore> core_;
  SharedBlock block_;
  // Null while no view is mapped, which TearDown relies on.
  TShipRecord* rec_ = nullptr;
};

}  // namespace hx::testing
