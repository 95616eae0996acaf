// The NMEA recorder (file names, groups of eleven, distance and time
// intervals, stop date, errors told once) and the missed-data log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "logger/NmeaRecorder.h"
#include "logger/WakrelCore.h"
#include "logger/tests/LoggerTestSupport.h"
#include "platform/testsupport/TestFiles.h"

namespace {

using namespace hx;
using hx::testing::Nmea;
namespace fs = std::filesystem;


class Recorder : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigRecord.DataPath = prefix_.path() + "/data";
    fs::create_directories(ConfigRecord.DataPath);
    owner_ = std::make_unique<TShipData>();
    ASSERT_TRUE(owner_->CreateDataBlock());
    ASSERT_TRUE(owner_->InitDataBlock());
    ship_ = std::make_unique<TShipData>();
    ApplyDepthAcceptance(settings_);
    settings_.chkSimLog = true;
    core_ = std::make_unique<WakrelCore>(settings_, *ship_, view_, clock_);
    core_->Recorder().onError = [this](const std::string& t) { errors_.push_back(t); };
  }
  void TearDown() override {
    core_.reset();
    ship_.reset();
    owner_.reset();
    UnlinkSharedBlock("KVXWAKREL_DATA");
    UnlinkSharedMutex("KVXWAKREL_DATA");
  }
  void Feed(const std::string& line) { core_->ProcessSentence(0, line, true, false); }
  std::string FileOfToday() const { return ConfigRecord.DataPath + "/NMEAlogs/01062025.txt"; }
  static std::string Lines(int from, int to, const std::string& fmt = "SDDBT,,f,%d.0,M,,F") {
    std::string s;
    for (int i = from; i <= to; ++i) {
      char b[64];
      std::snprintf(b, sizeof b, fmt.c_str(), i);
      s += Nmea(b) + "\r\n";
    }
    return s;
  }
  static std::string Dbt(int i) {
    char b[64];
    std::snprintf(b, sizeof b, "SDDBT,,f,%d.0,M,,F", i);
    return Nmea(b);
  }

  hx::testing::TempPrefix prefix_;
  ManualClock clock_{EncodeDate(2025, 6, 1) + EncodeTime(12, 0, 0, 0)};
  LoggerSettings settings_;
  TextLoggerView view_;
  std::unique_ptr<TShipData> owner_, ship_;
  std::unique_ptr<WakrelCore> core_;
  std::vector<std::string> errors_;
};

TEST_F(Recorder, EveryLineWritesGroupsOfElevenIntoTheFileOfTheOpeningDay) {
  for (int i = 1; i <= 10; ++i) Feed(Dbt(i));
  ASSERT_TRUE(core_->Recorder().IsOpen());
  EXPECT_EQ(core_->Recorder().OpenPath(), FileOfToday());
  EXPECT_EQ(hx::testing::ReadFileText(FileOfToday()), "");  // ten lines: nothing written yet
  Feed(Dbt(11));
  EXPECT_EQ(hx::testing::ReadFileText(FileOfToday()), Lines(1, 11));

  // The file keeps its name across midnight and is appended to.
  clock_.AdvanceSeconds(86400);
  for (int i = 12; i <= 22; ++i) Feed(Dbt(i));
  EXPECT_EQ(hx::testing::ReadFileText(FileOfToday()), Lines(1, 22));
  EXPECT_FALSE(fs::exists(ConfigRecord.DataPath + "/NMEAlogs/02062025.txt"));

  // A new opening on the next day makes that day's file.
  core_->Recorder().Close();
  Feed(Dbt(23));
  EXPECT_EQ(core_->Recorder().OpenPath(), ConfigRecord.DataPath + "/NMEAlogs/02062025.txt");
  EXPECT_TRUE(errors_.empty());
}

TEST_F(Recorder, LineEndsAreRemovedAndEmptyLinesAddNothing) {
  core_->Recorder().RecordNmeaLine("\r\n");
  core_->Recorder().RecordNmeaLine("$A\r\nB\r");
  EXPECT_EQ(core_->Recorder().Buffered(), 1u);
  core_->Recorder().Close();
  EXPECT_EQ(hx::testing::ReadFileText(FileOfToday()), "$AB\r\n");
}

TEST_F(Recorder, NothingWithoutTheBoxOrWhenTheStopDateIsReached) {
  settings_.chkSimLog = false;
  Feed(Dbt(1));
  EXPECT_FALSE(fs::exists(ConfigRecord.DataPath + "/NMEAlogs"));

  settings_.chkSimLog = true;
  Feed(Dbt(1));
  ASSERT_TRUE(core_->Recorder().IsOpen());
  // Stop date today: the open file closes at the next line, which is not kept.
  settings_.chkStopDate = true;
  settings_.dtpStopDate = EncodeDate(2025, 6, 1) + EncodeTime(18, 0, 0, 0);
  Feed(Dbt(2));
  EXPECT_FALSE(core_->Recorder().IsOpen());
  EXPECT_EQ(hx::testing::ReadFileText(FileOfToday()), Lines(1, 1));
  // A stop date tomorrow records on.
  settings_.dtpStopDate = EncodeDate(2025, 6, 2);
  Feed(Dbt(3));
  EXPECT_TRUE(core_->Recorder().IsOpen());
}

TEST_F(Recorder, TimeIntervalRecordsWindowsWithGaps) {
  settings_.cbxLogInterval = ItemIndex(items::LogInterval, "Every 5 seconds");
  for (int s = 0; s < 24; ++s) {
    Feed(Dbt(s));
    clock_.AdvanceSeconds(1);
  }
  core_->Recorder().Close();
  // Window from each opening line: five seconds recorded, then three left
  // out, and the first line after them opens the next window unrecorded.
  EXPECT_EQ(hx::testing::ReadFileText(FileOfToday()), Lines(1, 5) + Lines(10, 14) + Lines(19, 23));
}

TEST_F(Recorder, DistanceIntervalRecordsTheSecondsAfterAMove) {
  settings_.cbxLogInterval = ItemIndex(items::LogInterval, "Every 10 metres");
  settings_.cbxPosSource = ItemIndex(items::PosSource, "GGA");
  auto gga = [](const char* lat) { return Nmea(std::string("GPGGA,120000,") + lat + ",S,17430.0000,E,1,8,1.0,0,M,,M,,"); };
  // The first fix is far from the last recorded position (none): a window.
  Feed(gga("4130.0000"));
  Feed(Dbt(1));
  clock_.AdvanceSeconds(2);
  Feed(Dbt(2));
  clock_.AdvanceSeconds(5);
  Feed(Dbt(3));  // window closed
  // At rest: nothing more.
  for (int i = 4; i <= 6; ++i) {
    Feed(gga("4130.0000"));
    Feed(Dbt(i));
    clock_.AdvanceSeconds(4);
  }
  // A move of about 18 m opens the next window.
  Feed(gga("4130.0100"));
  Feed(Dbt(7));
  core_->Recorder().Close();
  const std::string text = hx::testing::ReadFileText(FileOfToday());
  EXPECT_EQ(text, Nmea("GPGGA,120000,4130.0000,S,17430.0000,E,1,8,1.0,0,M,,M,,") + "\r\n" + Lines(1, 2) +
                      Nmea("GPGGA,120000,4130.0100,S,17430.0000,E,1,8,1.0,0,M,,M,,") + "\r\n" + Lines(7, 7));
}

TEST_F(Recorder, MissingFolderIsToldOnceAndDecodingGoesOn) {
  // A file where the folder should be: the folder cannot be made.
  std::ofstream(ConfigRecord.DataPath + "/NMEAlogs") << "x";
  settings_.cbxPosSource = ItemIndex(items::PosSource, "GGA");
  for (int i = 1; i <= 30; ++i) Feed(Dbt(i));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("NMEA log folder"), std::string::npos);
  EXPECT_FALSE(core_->Recorder().IsOpen());
  // The decoders still ran: the last depth is published.
  TDataRec rec;
  ASSERT_TRUE(ship_->ReadDataRec(rec));
  EXPECT_NEAR(rec.Depth, 30.0, 1e-4);
}

TEST_F(Recorder, FullDiskIsToldOnceAndRecordingResumesAfterwards) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::create_directories(ConfigRecord.DataPath + "/NMEAlogs");
  fs::create_symlink("/dev/full", FileOfToday());
  for (int i = 1; i <= 55; ++i) Feed(Dbt(i));  // five groups, every one fails
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("No space left"), std::string::npos) << errors_[0];

  // Space again: the next group is written, and a later failure is told again.
  fs::remove(FileOfToday());
  for (int i = 56; i <= 66; ++i) Feed(Dbt(i));
  EXPECT_EQ(hx::testing::ReadFileText(FileOfToday()), Lines(56, 66));
  core_->Recorder().Close();
  fs::remove(FileOfToday());
  fs::create_symlink("/dev/full", FileOfToday());
  for (int i = 67; i <= 77; ++i) Feed(Dbt(i));
  EXPECT_EQ(errors_.size(), 2u);
}

TEST_F(Recorder, MissedDataLogAppendsUnusedLinesOnly) {
  settings_.chkSimLog = false;
  settings_.chkMissedData = true;
  Feed(Nmea("XXABC,1,2"));
  Feed(Dbt(5));  // used by the depth decoder
  Feed(Nmea("YYDEF,3"));
  EXPECT_EQ(hx::testing::ReadFileText(ConfigRecord.DataPath + "/Wakrel/MissedDataLog.txt"),
            Nmea("XXABC,1,2") + "\r\n" + Nmea("YYDEF,3") + "\r\n");
  settings_.chkMissedData = false;
  Feed(Nmea("ZZGHI,4"));
  EXPECT_EQ(hx::testing::ReadFileText(ConfigRecord.DataPath + "/Wakrel/MissedDataLog.txt"),
            Nmea("XXABC,1,2") + "\r\n" + Nmea("YYDEF,3") + "\r\n");
}

TEST_F(Recorder, MissedLineWhoseFolderCannotBeMadeIsLostSilently) {
  std::ofstream(ConfigRecord.DataPath + "/Wakrel") << "x";
  settings_.chkMissedData = true;
  settings_.chkSimLog = false;
  Feed(Nmea("XXABC,1,2"));
  EXPECT_TRUE(errors_.empty());
  EXPECT_TRUE(fs::is_regular_file(ConfigRecord.DataPath + "/Wakrel"));
}

// The logger's own log through a long watch: an hour of a 1 Hz GPS and a
// depth sounder through the real decoding, then the same two trace lines a
// fix for five hours more (a boat's PC runs for days). The lines fill the
// file past its size limit again and again, and what comes afterwards (the
// tide's lines, every later event) must still be logged, with the disk use
// bounded.
TEST_F(Recorder, TheLoggersLogGoesOnThroughALongWatch) {
  settings_.chkSimLog = false;
  std::vector<std::string> trace;
  core_->bootLog = [&trace](const std::string& line) {
    if (trace.size() < 2) trace.push_back(line);
    WriteWakrelLog(line, true);
  };
  WriteWakrelLog("Starting KVXWakrel", false);
  for (int s = 0; s < 3600; ++s) {
    char b[160];
    std::snprintf(b, sizeof b, "GPRMC,%02d%02d%02d.00,A,3748.%07.4f,N,12224.5000,W,5.0,10.0,010625,13.5,E",
                  12 + s / 3600, s / 60 % 60, s % 60, 30 + s * 0.001);
    Feed(Nmea(b));
    Feed(Dbt(20 + s % 7));
    clock_.AdvanceSeconds(1);
  }
  const std::string log = WakrelLogPath(), old = WakrelOldLogPath();
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_GT(fs::file_size(log), 3600u * 140) << "two trace lines a fix";
  for (int s = 0; s < 5 * 3600; ++s)
    for (const std::string& line : trace) WriteWakrelLog(line, true);
  WriteWakrelLog("Tide: station found", true);

  const std::string text = hx::testing::ReadFileText(log);
  ASSERT_GE(text.size(), 22u);
  EXPECT_EQ(text.substr(text.rfind("\r\n", text.size() - 3) + 2 + 20), "Tide: station found\r\n");
  EXPECT_LE(fs::file_size(log), std::uintmax_t(kWakrelLogLimit));
  ASSERT_TRUE(fs::exists(old));
  EXPECT_GE(fs::file_size(old), std::uintmax_t(kWakrelLogLimit));
  EXPECT_LT(fs::file_size(old), std::uintmax_t(kWakrelLogLimit) + 200);
  // Nothing lost where the log moved on: the old file's last line and the
  // new file's first are consecutive trace lines.
  const std::string before = hx::testing::ReadFileText(old);
  const std::string lastOld = before.substr(before.rfind("\r\n", before.size() - 3) + 2 + 20);
  const std::string firstNew = text.substr(20, text.find("\r\n") + 2 - 20);
  EXPECT_EQ(lastOld == trace[0] + "\r\n" ? trace[1] + "\r\n" : trace[0] + "\r\n", firstNew);
  EXPECT_TRUE(lastOld == trace[0] + "\r\n" || lastOld == trace[1] + "\r\n") << lastOld;

  // A new start begins the log afresh.
  WriteWakrelLog("Starting KVXWakrel", false);
  EXPECT_EQ(hx::testing::ReadFileText(log).substr(20), "Starting KVXWakrel\r\n");
}

}  // namespace
