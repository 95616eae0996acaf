// The track recorder as a real thread at a short cycle, reading a real ship
// record in shared memory and saving into a real embedded database.
#include "scene/TrackLines.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cmath>
#include <functional>

#include "foundation/LLFunctions.h"
#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "foundation/UserMessage.h"
#include "scene/tests/QtApp.h"
#include "store/DatabaseTemplate.h"
#include "store/tests/DbTestSupport.h"

namespace hx::scene {
namespace {

constexpr double kLat0 = -41.2, kLon0 = 174.3;
constexpr double kMetresPerDegree = 111194.93;  // the mean sphere's degree of latitude

class TrackLinesTest : public testing::DbTest {
 protected:
  void SetUp() override {
    QtTestApp();
    ResetRecords();
    DbTest::SetUp();
    std::string error;
    ASSERT_TRUE(store::CreateEmptyDatabase(dbPath, "", &error)) << error;
    reader.SetPath(dbPath);
    ASSERT_TRUE(reader.Connect());
    previous = SetUserMessageHandler([this](const std::string& t) {
      std::lock_guard<std::mutex> g(messagesLock);
      messages.push_back(t);
    });
    ASSERT_TRUE(writer.CreateDataBlock());
    ASSERT_TRUE(writer.InitDataBlock());
    ASSERT_TRUE(writer.SetStatusWord1(0));
    tracks = std::make_unique<TTrackLines>();
    tracks->SetCycleMs(1);
    tracks->SetDatabaseName(dbPath);
    tracks->ResetStates();
    QObject::connect(tracks.get(), &TTrackLines::TrackMessage, [this](int code) {
      codes.push_back(code);
      if (onCode) onCode(code);
    });
    tracks->start();
  }
  void TearDown() override {
    tracks.reset();
    if (HasFailure())
      for (const auto& m : messages) ADD_FAILURE() << "shown: " << m;
    SetUserMessageHandler(previous);
  }

  // Serves queued messages until the condition holds (at most 20 s).
  bool Until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QCoreApplication::processEvents();
      QThread::usleep(200);
    }
    QCoreApplication::processEvents();
    return true;
  }
  // Waits for two whole cycles after now, then delivers what they posted.
  void Settle() {
    const uint64_t c = tracks->Cycles();
    ASSERT_TRUE(Until([&] { return tracks->Cycles() >= c + 2; }));
  }
  // A new fix (a new second of the fix time) at metres north of the start.
  void Fix(double north, double east = 0, double depth = 12.4, double temperature = 8.26) {
    ++fixNo;
    ASSERT_TRUE(writer.SetFloatChannel(chDepth, depth));
    ASSERT_TRUE(writer.SetFloatChannel(chWaterTemp, temperature));
    ASSERT_TRUE(writer.SetPosition(kLat0 + north / kMetresPerDegree,
                                   kLon0 + east / (kMetresPerDegree * std::cos(kLat0 * M_PI / 180))));
    ASSERT_TRUE(writer.SetDateTime(1, 10 + fixNo / 3600, (fixNo / 60) % 60, fixNo % 60));
  }
  // Plot groups up to the key (the table's trigger numbers them).
  void AddGroups(int upTo) {
    while (Select(reader, "select GRPKEY from MLGROUP where GRPKEY = ?P0", {fb::Value::Int32(upTo)}).empty())
      Exec(reader, {"insert into MLGROUP (GRPDESC) values ('Plot')"});
  }
  int Count(int code) const { return int(std::count(codes.begin(), codes.end(), code)); }
  // Starts the boat track at the start position.
  void StartBoat() {
    tracks->BoatState = tsStartRequested;
    Fix(0);
    ASSERT_TRUE(Until([&] { return tracks->BoatState == tsRecording; }));
  }
  // A fix the recorder takes: waits for its "point added".
  void FixTaken(double north, double east = 0, int code = tcBoatPointAdded) {
    const int before = Count(code);
    Fix(north, east);
    ASSERT_TRUE(Until([&] { return Count(code) > before; })) << "fix " << fixNo << " not taken";
  }
  std::vector<fb::Row> Lines(int type) {
    return Select(reader, "select MLKEY, MLDESC, LAT, LNG, HEIGHT, GRPID, COLOUR, LOCKED from markline where MLTYPE = ?P0",
                  {fb::Value::Int32(type)});
  }
  std::vector<fb::Row> Nodes(int32_t key) {
    return Select(reader, "select LNTYPE, LNLAT, LNLNG, DEPTH, TMP from linenodes where lnfkey = ?P0 order by lnkey",
                  {fb::Value::Int32(key)});
  }

  fb::Attachment reader;
  TShipData writer;
  std::unique_ptr<TTrackLines> tracks;
  std::vector<int> codes;
  std::function<void(int)> onCode;
  int fixNo = 0;
  std::mutex messagesLock;
  std::vector<std::string> messages;
  UserMessageHandler previous;
};

TEST_F(TrackLinesTest, BoatPointsKeepTheTrackDistance) {
  StartBoat();
  const TMarkRecord start = tracks->BoatTrackRecord();
  EXPECT_EQ(start.MarkType, 101);
  EXPECT_EQ(start.Colour, 255);
  EXPECT_EQ(start.Locked, 1);
  EXPECT_EQ(start.Text.rfind("Boat track ", 0), 0u) << start.Text;
  EXPECT_EQ(tracks->BoatLineShown, 1);
  // The first fix after the start is always taken; then 40 m steps with a
  // track distance of 50 m: every second one.
  for (int i = 0; i < 7; ++i) {
    Fix(i * 40.0);
    Settle();
  }
  const auto points = tracks->BoatPoints.Copy();
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(Count(tcBoatPointAdded), 4);
  for (size_t i = 0; i < points.size(); ++i) {
    const double lat = kLat0 + i * 80.0 / kMetresPerDegree;
    EXPECT_NEAR(points[i].Latitude, lat, 1e-6);
    // Rounded to whole micro-degrees.
    EXPECT_DOUBLE_EQ(points[i].Latitude, MicroToDegrees(DegreesToMicro(false, points[i].Latitude), false));
    EXPECT_EQ(points[i].Depth, 12);
    EXPECT_EQ(points[i].Temperature, 83);
    EXPECT_EQ(points[i].Type, 101);
  }
  EXPECT_NEAR(tracks->BoatTrackRecord().LastLat, points.back().Latitude, 1e-9);
  // A repeated fix (same time) is no new fix.
  ASSERT_TRUE(writer.SetPosition(kLat0 + 1000 / kMetresPerDegree, kLon0));
  Settle();
  EXPECT_EQ(tracks->BoatPoints.Count(), 4u);
}

TEST_F(TrackLinesTest, SixthFarJumpIsTaken) {
  StartBoat();
  FixTaken(0);
  for (int i = 1; i <= 5; ++i) {
    Fix(200000.0 + i * 100);
    Settle();
    EXPECT_EQ(tracks->BoatPoints.Count(), 1u) << "jump " << i << " taken";
  }
  EXPECT_EQ(Count(tcJumpAccepted), 0);
  FixTaken(200600.0);
  EXPECT_EQ(tracks->BoatPoints.Count(), 2u);
  ASSERT_TRUE(Until([&] { return Count(tcJumpAccepted) == 1; }));
  // The track goes on from the far position at the usual distance.
  FixTaken(200700.0);
  EXPECT_EQ(Count(tcJumpAccepted), 1);
  // One skipped far fix before a near one: the near one is taken and told
  // as a jump, since a jump was counted before it.
  Fix(400000.0);
  Settle();
  EXPECT_EQ(tracks->BoatPoints.Count(), 3u);
  FixTaken(200800.0);
  EXPECT_EQ(tracks->BoatPoints.Count(), 4u);
  ASSERT_TRUE(Until([&] { return Count(tcJumpAccepted) == 2; }));
}

TEST_F(TrackLinesTest, PointLimitDropsTheOldest) {
  StartBoat();
  for (int i = 0; i < TTrackLines::kMaxPoints; ++i) FixTaken(i * 60.0);
  EXPECT_EQ(tracks->BoatPoints.Count(), size_t(TTrackLines::kMaxPoints));
  EXPECT_EQ(Count(tcBoatPointDropped), 0);
  EXPECT_EQ(tracks->BoatLimitState, 0);
  // The 2002nd point drops the first one.
  FixTaken(TTrackLines::kMaxPoints * 60.0);
  auto points = tracks->BoatPoints.Copy();
  ASSERT_EQ(points.size(), size_t(TTrackLines::kMaxPoints));
  EXPECT_NEAR(points.front().Latitude, kLat0 + 60.0 / kMetresPerDegree, 1e-6);
  EXPECT_EQ(Count(tcBoatPointDropped), 1);
  EXPECT_EQ(tracks->BoatLimitState, 1);
  // The window asked the skipper (2); later drops leave that alone.
  tracks->BoatLimitState = 2;
  FixTaken((TTrackLines::kMaxPoints + 1) * 60.0);
  EXPECT_EQ(Count(tcBoatPointDropped), 2);
  EXPECT_EQ(tracks->BoatLimitState, 2);
  // The drop comes before its "point added".
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes[codes.size() - 2], tcBoatPointDropped);
  // A full track is stored whole: every point after the first is a node.
  tracks->BoatState = tsSaveRequested;
  ASSERT_TRUE(Until([&] { return Count(tcBoatCleared) == 1; }));
  EXPECT_EQ(Count(tcBoatSaved), 1);
  EXPECT_EQ(Nodes(tracks->SavedBoatTrack().Key).size(), size_t(TTrackLines::kMaxPoints - 1));
}

TEST_F(TrackLinesTest, SavedBoatTrackRowsAndNodes) {
  AddGroups(3);
  TTrackInputs in;
  in.PlotFilter = 3;
  in.BoatColour = 4227327;
  tracks->SetInputs(in);
  StartBoat();
  for (int i = 0; i < 5; ++i) FixTaken(i * 60.0, i * 10.0);
  const auto points = tracks->BoatPoints.Copy();
  // The window locks the list in its handlers, as its drawing does: the save
  // must not hold the lock while it waits for the window.
  size_t seenAtSaving = 0;
  bool lockRefused = false;
  onCode = [&](int code) {
    // Fails instead of hanging when the recorder holds the lock meanwhile.
    std::unique_lock<std::mutex> g(tracks->BoatPoints.Lock, std::defer_lock);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!g.try_lock()) {
      if (std::chrono::steady_clock::now() > end) {
        lockRefused = true;
        return;
      }
      QThread::usleep(100);
    }
    if (code == tcBoatSaving) seenAtSaving = tracks->BoatPoints.Points.size();
  };
  tracks->BoatState = tsSaveRequested;
  ASSERT_TRUE(Until([&] { return Count(tcBoatCleared) == 1; }));
  EXPECT_FALSE(lockRefused);
  EXPECT_EQ(seenAtSaving, 5u);
  EXPECT_EQ(tracks->BoatState, tsCleared);
  EXPECT_EQ(tracks->BoatPoints.Count(), 0u);
  // Saving starts, saved, cleared: in that order.
  const auto at = [&](int code) { return std::find(codes.begin(), codes.end(), code) - codes.begin(); };
  EXPECT_LT(at(tcBoatSaving), at(tcBoatSaved));
  EXPECT_LT(at(tcBoatSaved), at(tcBoatCleared));

  const auto rows = Lines(101);
  ASSERT_EQ(rows.size(), 1u);
  const TMarkRecord saved = tracks->SavedBoatTrack();
  EXPECT_EQ(rows[0][0].AsInt(), saved.Key);
  const std::string text = rows[0][1].AsString();
  EXPECT_EQ(text.rfind("Boat track ", 0), 0u) << text;
  EXPECT_NE(text.find(" - "), std::string::npos) << text;
  EXPECT_EQ(rows[0][2].AsInt(), DegreesToMicro(false, points[0].Latitude));
  EXPECT_EQ(rows[0][4].AsInt(), 12);  // the first point's depth
  EXPECT_EQ(rows[0][5].AsInt(), 3);   // the plot filter
  EXPECT_EQ(rows[0][6].AsInt(), 4227327);
  EXPECT_EQ(rows[0][7].AsInt(), 1);
  // Every point after the first is a node.
  const auto nodes = Nodes(saved.Key);
  ASSERT_EQ(nodes.size(), 4u);
  for (size_t i = 0; i < nodes.size(); ++i) {
    int32_t lat, lon;
    LatLongToMicro(lat, lon, points[i + 1].Latitude, points[i + 1].Longitude);
    EXPECT_EQ(nodes[i][0].AsInt(), 101);
    EXPECT_EQ(nodes[i][1].AsInt(), lat);
    EXPECT_EQ(nodes[i][2].AsInt(), lon);
    EXPECT_EQ(nodes[i][3].AsInt(), 12);
    EXPECT_EQ(nodes[i][4].AsInt(), 83);
  }
}

// The window ends the recorder at close right after asking for the save
// (its wait for the next cycle ran out or could not run): the track is
// stored before the loop ends, without a saved notice.
TEST_F(TrackLinesTest, ATrackAskedToBeSavedIsStoredWhenTheRecorderEnds) {
  StartBoat();
  for (int i = 1; i < 4; ++i) FixTaken(i * 60.0);
  const size_t points = tracks->BoatPoints.Count();
  ASSERT_GE(points, 2u);
  // The recorder sleeps through a long cycle when it is asked and ended.
  tracks->SetCycleMs(600000);
  const uint64_t c = tracks->Cycles();
  ASSERT_TRUE(Until([&] { return tracks->Cycles() >= c + 1; }));
  tracks->SetClosing(true);
  tracks->BoatState = tsSaveRequested;
  const auto started = std::chrono::steady_clock::now();
  tracks.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  QCoreApplication::processEvents();
  const auto rows = Lines(101);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Nodes(rows[0][0].AsInt()).size(), points - 1);  // every point after the first
  EXPECT_EQ(Count(tcBoatSaved), 0);
}

TEST_F(TrackLinesTest, ShortOrUnsavedTracksStoreNothing) {
  struct Case {
    const char* what;
    int points;
    bool closing;
    bool badDatabase;
    int rows;
    int savedNotices;
  } cases[] = {
      {"one point", 1, false, false, 0, 0},
      {"no point", 0, false, false, 0, 0},
      {"closing", 3, true, false, 1, 0},
      {"database gone", 3, false, true, 0, 0},
  };
  int rowsBefore = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    codes.clear();
    tracks->SetClosing(c.closing);
    if (c.badDatabase) {
      // A new recorder whose database cannot be opened.
      tracks.reset();
      tracks = std::make_unique<TTrackLines>();
      tracks->SetCycleMs(1);
      tracks->SetDatabaseName(prefix.path() + "/missing/none.fdb");
      QObject::connect(tracks.get(), &TTrackLines::TrackMessage, [this](int code) { codes.push_back(code); });
      tracks->start();
    }
    tracks->BoatState = tsNone;
    StartBoat();
    for (int i = 0; i < c.points; ++i) FixTaken(i * 60.0 + fixNo * 1000.0);
    tracks->BoatState = tsSaveRequested;
    ASSERT_TRUE(Until([&] { return Count(tcBoatCleared) == 1; }));
    EXPECT_EQ(Count(tcBoatSaving), c.points > 1 ? 1 : 0);
    EXPECT_EQ(Count(tcBoatSaved), c.savedNotices);
    rowsBefore += c.rows;
    EXPECT_EQ(int(Lines(101).size()), rowsBefore);
    if (c.badDatabase) {
      EXPECT_EQ(tracks->SavedBoatTrack().Key, -1);
      std::lock_guard<std::mutex> g(messagesLock);
      EXPECT_FALSE(messages.empty());
    }
  }
}

TEST_F(TrackLinesTest, NetPositionSources) {
  struct Case {
    const char* what;
    bool inUse;
    int system;
    bool shipNet;  // the ship record holds a valid net position
    bool points;
  } cases[] = {
      {"window's net", true, 0, false, true},
      {"out of use, system 3", false, 3, true, false},
      {"out of use, system 6 reports", false, 6, true, true},
      {"out of use, system 7 without a net depth", false, 7, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tracks->NetState = tsNone;
    TTrackLines::ClearPoints(tracks->NetPoints);
    ASSERT_TRUE(writer.SetFloatChannel(chNetDepth, c.shipNet ? 55.4 : 0));
    ASSERT_TRUE(writer.SetNetPosition(c.shipNet ? kLat0 - 0.01 : 0, c.shipNet ? kLon0 : 0));
    TTrackInputs in;
    in.NetInUse = c.inUse;
    in.NetSystem = c.system;
    in.NetLatitude = kLat0 - 0.02;
    in.NetLongitude = kLon0;
    in.NetDepth = 61.6;
    in.PlotFilter = 2;
    tracks->SetInputs(in);
    tracks->NetState = tsStartRequested;
    Fix(0);
    Settle();
    Fix(10);
    Settle();
    if (!c.points) {
      EXPECT_EQ(tracks->NetState, tsStartRequested);
      EXPECT_EQ(tracks->NetPoints.Count(), 0u);
      continue;
    }
    EXPECT_EQ(tracks->NetState, tsRecording);
    const auto points = tracks->NetPoints.Copy();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].Type, 102);
    EXPECT_EQ(points[0].Depth, c.inUse ? 62 : 55);
    // The temperature of the cycle's own fix, 0 in a cycle without one.
    EXPECT_TRUE(points[0].Temperature == 83 || points[0].Temperature == 0) << points[0].Temperature;
    const TMarkRecord r = tracks->NetTrackRecord();
    EXPECT_EQ(r.GroupId, 2);  // set at the start
    EXPECT_EQ(r.MarkType, 102);
    EXPECT_EQ(r.Text.rfind("Net track ", 0), 0u);
  }
}

TEST_F(TrackLinesTest, NetSaveWaitsForTheBoatClear) {
  AddGroups(4);
  TTrackInputs in;
  in.NetInUse = true;
  in.NetLatitude = kLat0;
  in.NetLongitude = kLon0;
  in.NetDepth = 40;
  in.PlotFilter = 4;
  tracks->SetInputs(in);
  tracks->NetState = tsStartRequested;
  StartBoat();
  // The window's net position is valid in every cycle: the first point
  // comes without a fix.
  ASSERT_TRUE(Until([&] { return tracks->NetPoints.Count() == 1; }));
  for (int i = 1; i < 3; ++i) {
    in.NetLatitude = kLat0 + i * 100 / kMetresPerDegree;
    tracks->SetInputs(in);
    ASSERT_TRUE(Until([&] { return tracks->NetPoints.Count() == size_t(i + 1); }));
  }
  // The net's save is asked for while the boat's track is being cleared.
  tracks->BoatState = tsClearRequested;
  tracks->NetState = tsSaveRequested;
  ASSERT_TRUE(Until([&] { return Count(tcNetCleared) == 1; }));
  const auto at = [&](int code) { return std::find(codes.begin(), codes.end(), code) - codes.begin(); };
  EXPECT_LT(at(tcBoatCleared), at(tcNetSaving));
  EXPECT_EQ(Count(tcNetSaved), 1);
  const auto rows = Lines(102);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][5].AsInt(), 4);
  EXPECT_EQ(Nodes(rows[0][0].AsInt()).size(), 2u);
  EXPECT_EQ(tracks->SavedNetTrack().Key, rows[0][0].AsInt());
}

TEST_F(TrackLinesTest, OneNetPointStillSaysSavingStarts) {
  TTrackInputs in;
  in.NetInUse = true;
  in.NetLatitude = kLat0;
  in.NetLongitude = kLon0;
  tracks->SetInputs(in);
  tracks->NetState = tsStartRequested;
  ASSERT_TRUE(Until([&] { return tracks->NetPoints.Count() == 1; }));
  Settle();
  EXPECT_EQ(tracks->NetPoints.Count(), 1u);
  tracks->NetState = tsSaveRequested;
  ASSERT_TRUE(Until([&] { return Count(tcNetCleared) == 1; }));
  EXPECT_EQ(Count(tcNetSaving), 1);
  EXPECT_EQ(Count(tcNetSaved), 0);
  EXPECT_TRUE(Lines(102).empty());
}

}  // namespace
}  // namespace hx::scene
