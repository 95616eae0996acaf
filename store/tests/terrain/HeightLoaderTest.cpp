// The loader thread and the UI thread's wait for it, following the boat,
// reloads, and the marks and lines of a new area, on an offscreen Qt
// application and a real embedded database.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "cellkey/Tessdex.h"
#include "foundation/LLFunctions.h"
#include "foundation/Mercator.h"
#include "foundation/ProgressWindow.h"
#include "foundation/Records.h"
#include "foundation/UserMessage.h"
#include "platform/gui/GuardedWait.h"
#include "store/BitmapHDS.h"
#include "store/DatabaseTemplate.h"
#include "store/HeightLoadThread.h"
#include "store/PeanoDataBase.h"
#include "store/Q7TDataModule.h"
#include "store/tests/DbTestSupport.h"

namespace hx::testing {
namespace {

// Qt's warnings about objects used from the wrong thread fail the test.
std::mutex gWarningsMutex;
std::vector<std::string> gThreadWarnings;

void FailOnThreadWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  const std::string t = text.toStdString();
  if (t.find("thread") != std::string::npos || t.find("Thread") != std::string::npos) {
    std::lock_guard<std::mutex> g(gWarningsMutex);
    gThreadWarnings.push_back(t);
  }
}

void EnsureApp() {
  static int argc = 1;
  static char name[] = "store_terrain_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// The progress window of the program: posts from any thread are queued to
// the UI thread, where they are recorded.
class QueuedProgress : public IProgressWindow {
 public:
  void Post(int message, int w, int l) override {
    QMetaObject::invokeMethod(
        qApp,
        [this, message, w, l] {
          onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
          received.push_back({message, w, l});
        },
        Qt::QueuedConnection);
  }
  struct P {
    int message, w, l;
  };
  std::vector<P> received;  // UI thread only
  bool onUiThread = true;
};

class LoaderTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    EnsureApp();
    previousHandler = qInstallMessageHandler(FailOnThreadWarnings);
    {
      std::lock_guard<std::mutex> g(gWarningsMutex);
      gThreadWarnings.clear();
    }
    ResetRecords();
    HalvorixRecord.HeightScale = 1;
    HalvorixRecord.SmoothLevel = 1;
    PeanoDataBase = std::make_unique<TPeanoDataBase>(9);
    SetSuiteCellRange();
    hds = std::make_unique<TKVTBitmapHDS>(64);
    hds->DataFolder = prefix.path() + "/data";
    hds->CellSize = 20;
    hds->ReloadPauseMs = 0;
    hds->ProgressWindow = &progress;
    hds->SetRasterOrigin(63.0, 8.0);
    oldMessages = SetUserMessageHandler([this](const std::string& t) { messages.push_back(t); });
  }
  void TearDown() override {
    hds.reset();
    QCoreApplication::processEvents();
    SetUserMessageHandler(oldMessages);
    SetLongitudes0To360(false);
    qInstallMessageHandler(previousHandler);
    std::lock_guard<std::mutex> g(gWarningsMutex);
    for (const auto& w : gThreadWarnings) ADD_FAILURE() << "Qt warned: " << w;
  }

  void OpenDb() {
    std::string error;
    ASSERT_TRUE(store::CreateEmptyDatabase(dbPath, "", &error)) << error;
    dm.SetDatabaseName(dbPath);
    ASSERT_TRUE(dm.Connect("")) << dm.LastError;
    hds->DataModule = &dm;
    HalvorixRecord.LoadMarks = 1;
  }

  int32_t AddMark(int32_t type, double lat, double lon, const std::string& text = "m") {
    MarkValues m;
    m.MarkType = type;
    m.Lat = lat;
    m.Lon = lon;
    m.Height = -42;
    m.Colour = 255;
    m.Text = text;
    const int32_t key = dm.InsertMark(m);
    EXPECT_GT(key, 0) << dm.LastError;
    return key;
  }

  // The keys of the mark table's entries, up to its end marker.
  std::vector<int32_t> TableKeys() {
    std::vector<int32_t> keys;
    for (int i = 1; i < kMarkTableSize && MarkTable[size_t(i)].MarkType != mtEndOfTable; ++i)
      keys.push_back(MarkTable[size_t(i)].Key);
    return keys;
  }

  // The raster's area in degrees after a build.
  void Area(double& south, double& north, double& west, double& east) {
    south = MicroToDegrees(hds->BottomMicroLat, false);
    north = MicroToDegrees(hds->TopMicroLat, false);
    west = MicroToDegrees(hds->LeftMicroLon, true);
    east = MicroToDegrees(hds->RightMicroLon, true);
  }

  std::vector<QueuedProgress::P> Posts(int message, int w) {
    std::vector<QueuedProgress::P> out;
    for (auto& p : progress.received)
      if (p.message == message && p.w == w) out.push_back(p);
    return out;
  }

  QtMessageHandler previousHandler = nullptr;
  UserMessageHandler oldMessages;
  std::vector<std::string> messages;
  QueuedProgress progress;
  TQ7TDataModule dm;
  std::unique_ptr<TKVTBitmapHDS> hds;
};

TEST_F(LoaderTest, TheBuildRunsOnTheLoaderThreadAndTheEventsComeInTheirOrder) {
  const auto ui = std::this_thread::get_id();
  struct Seen {
    std::string event;
    bool onLoader;
    int state;
    bool contoursDone;
    bool senderIsLoader;
  };
  std::vector<Seen> seen;  // written by the loader while the UI thread waits
  hds->OnHeightChanged = [&](void* sender) {
    seen.push_back({"height", std::this_thread::get_id() != ui, hds->LoaderState.load(), hds->ContoursDone.load(),
                    sender == hds->LoaderThread.get()});
  };
  hds->OnContoursReady = [&](void* sender) {
    seen.push_back({"contours", std::this_thread::get_id() != ui, hds->LoaderState.load(), hds->ContoursDone.load(),
                    sender == hds->LoaderThread.get()});
  };
  bool beforeOnUi = false;
  hds->OnBeforeChange = [&](void* sender) { beforeOnUi = std::this_thread::get_id() == ui && sender == hds.get(); };

  ASSERT_TRUE(hds->LoadRasterAt(0.7f, -0.7f));
  // The wait served the progress posts of the build while it ran.
  const size_t servedDuringWait = progress.received.size();
  EXPECT_GT(servedDuringWait, 0u);
  QCoreApplication::processEvents();
  EXPECT_TRUE(progress.onUiThread);

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].event, "height");
  EXPECT_TRUE(seen[0].onLoader);
  EXPECT_EQ(seen[0].state, 1);  // the rasters are written, not yet ready
  EXPECT_FALSE(seen[0].contoursDone);
  EXPECT_TRUE(seen[0].senderIsLoader);
  EXPECT_EQ(seen[1].event, "contours");
  EXPECT_TRUE(seen[1].onLoader);
  EXPECT_EQ(seen[1].state, 2);
  EXPECT_TRUE(seen[1].contoursDone);
  EXPECT_TRUE(seen[1].senderIsLoader);

  EXPECT_EQ(hds->LoaderState, 2);
  EXPECT_EQ(hds->LoaderThread, nullptr);
  EXPECT_EQ(hds->BoatX, 0);  // truncated, not rounded
  EXPECT_EQ(hds->BoatY, 0);
  EXPECT_EQ(hds->CentreX, 0);
  EXPECT_EQ(hds->WindowLeft, -32);
  EXPECT_EQ(MarkTable[0].Key, 2);
  EXPECT_EQ(MarkTable[0].MarkType, -4);
  EXPECT_EQ(hds->Contours.State(), TContourLines::csBuilt);

  // Following the boat: exactly N div 3 cells off does not reload, one more does.
  hds->FollowPosition(21.0f, -21.0f);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_FALSE(hds->RasterChanged);
  EXPECT_EQ(hds->BoatX, 21);
  hds->FollowPosition(22.0f, 0.0f);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_TRUE(hds->RasterChanged);
  EXPECT_TRUE(beforeOnUi);
  EXPECT_EQ(hds->CentreX, 22);
  EXPECT_EQ(hds->WindowLeft, 22 - 32);
}

TEST_F(LoaderTest, WhileABuildRunsNoEventTheWaitServesWaitsAgainOrStartsABuild) {
  hds->ProgressWindow = nullptr;
  int builds = 0;
  bool askedDuringBuild = false;
  bool loadStarted = true, reloadRan = true;
  std::atomic<sg::THeightDataState> tileState{sg::THeightDataState::Ready};
  hds->OnHeightChanged = [&](void*) {
    ++builds;
    if (builds != 1) return;
    // Events the UI thread serves while it waits for this build: a timer,
    // a repaint asking for a tile, the user's redraw through a posted event.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          askedDuringBuild = hds->LoaderState != 2;
          loadStarted = hds->LoadRasterAt(5, 5);
          reloadRan = hds->ReloadAndWait();
          sg::THeightData* tile = hds->GetData(-8, -8, 16, sg::THeightDataType::SmallInt);
          tileState = tile->DataState();
          hds->Release(tile);
        },
        Qt::QueuedConnection);
    // The loader goes on only once the UI thread has served that event.
    while (tileState == sg::THeightDataState::Ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));
  EXPECT_TRUE(askedDuringBuild);
  EXPECT_FALSE(loadStarted);
  EXPECT_FALSE(reloadRan);
  EXPECT_EQ(tileState, sg::THeightDataState::None);
  // The redraw asked for during the build ran once that build had ended.
  EXPECT_EQ(builds, 2);
  EXPECT_FALSE(hds->ReloadPending);
  // A tile asked for now is delivered.
  sg::THeightData* tile = hds->GetData(-8, -8, 16, sg::THeightDataType::SmallInt);
  EXPECT_EQ(tile->DataState(), sg::THeightDataState::Ready);
  hds->Release(tile);
}

TEST_F(LoaderTest, AReloadAskedForDuringAReGridWaitsForItsEnd) {
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));
  int builds = 0;
  hds->OnHeightChanged = [&](void*) { ++builds; };
  double lat, lon;
  hds->CellIndexToLatLong(0, 0, lat, lon);

  // A re-grid on another thread holds the state at 1 while this thread keeps
  // the point list.
  auto held = std::make_unique<TPointList<TDepthPoint>::Access>(hds->DepthPoints.Lock());
  std::thread regrid([&] { hds->ReGridRaster(lon - 0.001, lon + 0.001, lat - 0.001, lat + 0.001); });
  while (hds->LoaderState != 1) std::this_thread::yield();
  hds->FollowPosition(40, 0);  // far off, but not now
  EXPECT_EQ(builds, 0);
  EXPECT_EQ(hds->BoatX, 40);
  // The redraw waits (serving events, one of which lets the re-grid go on)
  // and then reloads.
  QTimer::singleShot(0, qApp, [&] { held.reset(); });
  EXPECT_TRUE(hds->ReloadAndWait());
  regrid.join();
  EXPECT_EQ(builds, 1);
  // The same area again: the boat stays where it was, and so do the ranges
  // read around it.
  EXPECT_EQ(hds->BoatX, 40);
  // The next call retries the move and reloads around the boat.
  hds->FollowPosition(40, 0);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(hds->CentreX, 40);

  // Asked for where no wait may run (the re-grid's own thread), the reload
  // is kept and runs when the re-grid ends.
  {
    NoWaitZone zone;
    EXPECT_FALSE(hds->ReloadAndWait());
  }
  EXPECT_TRUE(hds->ReloadPending);
  hds->CellIndexToLatLong(40, 0, lat, lon);
  hds->ReGridRaster(lon - 0.001, lon + 0.001, lat - 0.001, lat + 0.001);
  EXPECT_EQ(builds, 3);
  EXPECT_FALSE(hds->ReloadPending);
}

// Every way to a build leaves the progress window hidden once the build (and
// any reload asked for meanwhile) has ended, without anyone else's help: the
// last message that shows or hides it is a hide.
TEST_F(LoaderTest, EveryBuildHidesTheProgressWindowItShowed) {
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));
  auto shows = [](const QueuedProgress::P& p) {
    return (p.message == kProgressBarMessage && p.w <= 0 && p.l != 0) ||
           (p.message == kProgressMessage && (p.w == -101 || p.w == -102));
  };
  auto hides = [](const QueuedProgress::P& p) {
    return (p.message == kProgressBarMessage && p.w <= 0 && p.l == 0) ||
           (p.message == kProgressMessage && p.w == -1000);
  };
  int builds = 0;
  bool askDuringBuild = false;
  // Made here rather than on the loader's stack: the event that sets it
  // reaches the UI thread through Qt's queue, which ThreadSanitizer cannot see.
  std::atomic<bool> asked{false};
  hds->OnHeightChanged = [&](void*) {
    if (++builds != 1 || !askDuringBuild) return;
    // The redraw asked for from an event the build's wait serves; the loader
    // goes on once it was asked.
    asked = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          EXPECT_FALSE(hds->ReloadAndWait());
          asked = true;
        },
        Qt::QueuedConnection);
    while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  struct Way {
    const char* name;
    std::function<void()> run;
    int builds;
  };
  const Way ways[] = {
      {"a build around a cell", [&] { hds->LoadRasterAt(3, 3); }, 1},
      {"following the boat out of the middle third", [&] { hds->FollowPosition(float(hds->CentreX + 30), 0); }, 1},
      {"a redraw", [&] { hds->ReloadAndWait(); }, 1},
      {"a redraw asked for while a build runs",
       [&] {
         askDuringBuild = true;
         hds->LoadRasterAt(float(hds->CentreX), float(hds->CentreY));
         askDuringBuild = false;
       },
       2},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    QCoreApplication::processEvents();
    progress.received.clear();
    builds = 0;
    way.run();
    QCoreApplication::processEvents();
    EXPECT_EQ(builds, way.builds);
    EXPECT_FALSE(hds->ReloadPending);
    int last = -1;
    bool shown = false;
    for (size_t i = 0; i < progress.received.size(); ++i) {
      if (shows(progress.received[i])) {
        last = 1;
        shown = true;
      } else if (hides(progress.received[i])) {
        last = 0;
      }
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(last, 0);
  }

  // The chart's own upkeep of the same area shows nothing at all.
  QCoreApplication::processEvents();
  progress.received.clear();
  builds = 0;
  EXPECT_TRUE(hds->RebuildInPlace(true));
  QCoreApplication::processEvents();
  EXPECT_EQ(builds, 1);
  EXPECT_TRUE(progress.received.empty()) << progress.received.size() << " messages";
}

TEST_F(LoaderTest, MarksAndLinesOfTheAreaFillTheMarkTable) {
  OpenDb();
  HalvorixRecord.ShowAllML = 1;
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));
  double south, north, west, east;
  Area(south, north, west, east);
  const double midLat = (south + north) / 2, midLon = (west + east) / 2;
  const int32_t inside = AddMark(mtFish, midLat, midLon, "inside");
  const int32_t comment = AddMark(mtComment, midLat + 0.0005, midLon, "note");
  AddMark(mtFish, north + 0.01, midLon, "north of it");
  AddMark(mtFish, midLat, east + 0.01, "east of it");
  // A line whose own row lies outside but whose nodes cross the area.
  const int32_t line = AddMark(mtLine, north + 0.02, west - 0.02, "line");
  for (int i = 0; i < 3; ++i) {
    LineNodeValues n;
    n.Owner = line;
    n.NodeType = mtLine;
    n.LatMicro = DegreesToMicro(false, midLat + i * 0.0005);
    n.LngMicro = DegreesToMicro(true, midLon);
    dm.InsertLineNode(n);
  }
  // A line with its row inside is taken once.
  const int32_t line2 = AddMark(mtLine, midLat - 0.0005, midLon, "line 2");
  LineNodeValues n2;
  n2.Owner = line2;
  n2.LatMicro = DegreesToMicro(false, midLat);
  n2.LngMicro = DegreesToMicro(true, midLon);
  dm.InsertLineNode(n2);

  QCoreApplication::processEvents();  // posts of the builds before
  progress.received.clear();
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));
  QCoreApplication::processEvents();
  std::vector<int32_t> keys = TableKeys();
  ASSERT_EQ(keys.size(), 4u);
  // The rows of the area in the server's order, then the lines found by their nodes.
  std::sort(keys.begin(), keys.end() - 1);
  EXPECT_EQ(keys, (std::vector<int32_t>{inside, comment, line2, line}));
  EXPECT_EQ(MarkTable[0].MarkType, -4);
  auto entry = [](int32_t key) -> const TMarkRecord& {
    for (int i = 1; i < kMarkTableSize; ++i)
      if (MarkTable[size_t(i)].Key == key) return MarkTable[size_t(i)];
    return MarkTable[0];
  };
  const TMarkRecord& m = entry(inside);
  EXPECT_NEAR(m.Lat, midLat, 1e-6);
  EXPECT_NEAR(m.Lon, midLon, 1e-6);
  EXPECT_EQ(m.Height, -42);
  EXPECT_EQ(m.Colour, 255);
  EXPECT_EQ(m.Text, "inside");
  EXPECT_EQ(m.OnPlotter, 1);
  EXPECT_EQ(m.IsComment, 0);
  EXPECT_EQ(entry(comment).IsComment, 1);
  EXPECT_EQ(MarkTable[4].MarkType, mtLine);
  EXPECT_EQ(MarkTable[5].MarkType, mtEndOfTable);
  ASSERT_EQ(Posts(kProgressMessage, -19).size(), 1u);
  EXPECT_EQ(Posts(kProgressMessage, -19)[0].l, 4);
  EXPECT_TRUE(messages.empty());

  // With marks off the table is left empty and reports 0.
  HalvorixRecord.LoadMarks = 0;
  QCoreApplication::processEvents();  // posts of the builds before
  progress.received.clear();
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));
  QCoreApplication::processEvents();
  EXPECT_EQ(MarkTable[1].MarkType, mtEndOfTable);
  EXPECT_EQ(MarkTable[0].MarkType, -4);
  ASSERT_EQ(Posts(kProgressMessage, -19).size(), 1u);
  EXPECT_EQ(Posts(kProgressMessage, -19)[0].l, 0);
}

// Other attachments of the same program (the track recorder, the window's
// own edits) may hold uncommitted changes to marks, line nodes and cells
// for as long as they like: the loader's reads take the last committed
// rows and never wait for those writers (a wait would end only at the
// engine's lock timeout, with the UI thread waiting all along).
TEST_F(LoaderTest, ABuildReadsPastUncommittedWorkOfOtherAttachments) {
  OpenDb();
  HalvorixRecord.ShowAllML = 1;
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));
  double south, north, west, east;
  Area(south, north, west, east);
  std::set<std::string> cellTables;
  std::vector<int32_t> lines, fish;
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) {
      const double lat = south + (north - south) * (i + 0.5) / 12, lon = west + (east - west) * (j + 0.5) / 12;
      double x, y;
      LatLongToEqualArea(x, y, lat, lon);
      int32_t pcode;
      std::string table;
      ASSERT_TRUE(PositionToDepthCell(x, y, pcode, table));
      ASSERT_TRUE(dm.UpdateDepthCell(table, pcode, 100 + i + j, 1, true)) << dm.LastError;
      cellTables.insert(table);
      if ((i + j) % 8 == 0) fish.push_back(AddMark(mtFish, lat, lon, "fish"));
      if ((i + j) % 8 == 4) {
        lines.push_back(AddMark(mtLine, lat, lon, "line"));
        std::vector<LineNodeValues> nodes(5);
        for (size_t k = 0; k < nodes.size(); ++k) {
          nodes[k].Owner = lines.back();
          nodes[k].NodeType = mtLine;
          nodes[k].LatMicro = DegreesToMicro(false, lat + double(k) * 0.0001);
          nodes[k].LngMicro = DegreesToMicro(true, lon);
        }
        ASSERT_TRUE(dm.InsertLineNodes(nodes)) << dm.LastError;
      }
    }
  hds->ForceReload = true;
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));
  const int cells = hds->DatabaseCells;
  std::vector<int32_t> keys = TableKeys();
  std::sort(keys.begin(), keys.end());
  ASSERT_GT(cells, 0);
  ASSERT_EQ(keys.size(), lines.size() + fish.size());

  // Each writer changes its rows, then holds them until the builds are over.
  const std::vector<std::string> changes = [&] {
    std::vector<std::string> c = {
        "update markline set colour = colour + 1 where mltype = " + std::to_string(mtLine),
        "update linenodes set depth = depth + 1",
        "delete from markline where mltype = " + std::to_string(mtFish),
        "insert into markline (mlkey, lat, lng, mltype, colour, grpid) values (gen_id(markline_gen, 1), " +
            std::to_string(DegreesToMicro(false, (south + north) / 2)) + ", " +
            std::to_string(DegreesToMicro(true, (west + east) / 2)) + ", " + std::to_string(mtFish) + ", 1, 1)"};
    for (const auto& t : cellTables) c.push_back("update " + t + " set depth = depth + 7");
    return c;
  }();
  std::atomic<int> holding{0};
  std::atomic<bool> done{false};
  std::vector<std::string> failures(changes.size());
  std::vector<std::thread> writers;
  for (size_t w = 0; w < changes.size(); ++w)
    writers.emplace_back([&, w] {
      fb::Attachment att;
      att.SetPath(dbPath);
      fb::Transaction t(att);
      fb::Result r = t.Start();
      if (r) r = t.Execute(changes[w]);
      if (!r) failures[w] = r.error;
      ++holding;
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      t.Rollback();
    });
  while (holding < int(changes.size())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (size_t w = 0; w < changes.size(); ++w) EXPECT_EQ(failures[w], "") << changes[w];

  // A build reading the database, then a refresh, as the window runs them.
  hds->ForceReload = true;
  const bool built = hds->LoadRasterAt(0, 0);
  const int cellsRead = hds->DatabaseCells;
  std::vector<int32_t> keysRead = TableKeys();
  const bool refreshed = hds->ReloadAndWait();
  const std::vector<int32_t> keysRefreshed = TableKeys();
  done = true;
  for (auto& w : writers) w.join();
  EXPECT_TRUE(built);
  EXPECT_TRUE(refreshed);
  EXPECT_TRUE(messages.empty()) << messages.front();
  // What was committed before: no uncommitted change is seen, none is waited for.
  EXPECT_EQ(cellsRead, cells);
  std::sort(keysRead.begin(), keysRead.end());
  EXPECT_EQ(keysRead, keys);
  EXPECT_EQ(keysRefreshed.size(), keys.size());
}

TEST_F(LoaderTest, AnAreaAcrossTheZeroMeridianTakesBothSidesOfIt) {
  hds->SetRasterOrigin(50.0, 0.0);
  ASSERT_FALSE(hds->Lon0To360);
  OpenDb();
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));
  ASSERT_LT(hds->RightMicroLon, hds->LeftMicroLon);  // the area's edges in 0..360
  const int32_t west = AddMark(mtFish, 50.0, -0.002, "west");
  const int32_t east = AddMark(mtFish, 50.0, 0.002, "east");
  AddMark(mtFish, 50.0, 10.0, "far east");
  AddMark(mtFish, 50.0, -170.0, "far west");
  const int32_t line = AddMark(mtLine, 60.0, 20.0, "line");
  LineNodeValues n;
  n.Owner = line;
  n.LatMicro = DegreesToMicro(false, 50.0);
  n.LngMicro = DegreesToMicro(true, -0.001);
  dm.InsertLineNode(n);
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));
  std::vector<int32_t> keys = TableKeys();
  std::sort(keys.begin(), keys.end() - 1);
  EXPECT_EQ(keys, (std::vector<int32_t>{west, east, line}));
  EXPECT_NEAR(MarkTable[1].Lon + MarkTable[2].Lon, 0.0, 1e-6);  // back to -180..180
}

TEST_F(LoaderTest, TheMarkTableStopsAt2000Entries) {
  OpenDb();
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));
  double south, north, west, east;
  Area(south, north, west, east);
  const int lat = DegreesToMicro(false, (south + north) / 2), lng = DegreesToMicro(true, (west + east) / 2);
  fb::Attachment att;
  att.SetPath(dbPath);
  ASSERT_TRUE(att.Connect());
  Exec(att, {"EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < 2100) DO BEGIN "
             "INSERT INTO MARKLINE (MLTYPE, GRPID, LAT, LNG, MLDESC) VALUES (1, 1, " +
             std::to_string(lat) + ", " + std::to_string(lng) + ", 'm'); i = i + 1; END END"});
  QCoreApplication::processEvents();  // posts of the builds before
  progress.received.clear();
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));
  QCoreApplication::processEvents();
  EXPECT_EQ(TableKeys().size(), 2000u);
  EXPECT_EQ(MarkTable[2000].MarkType, mtFish);
  ASSERT_EQ(Posts(kProgressMessage, -19).size(), 1u);
  EXPECT_EQ(Posts(kProgressMessage, -19)[0].l, 2000);
}

TEST_F(LoaderTest, AFailureOnTheLoaderIsKeptAndShownByTheUiThread) {
  OpenDb();
  fb::Attachment att;
  att.SetPath(dbPath);
  ASSERT_TRUE(att.Connect());
  Exec(att, {"DROP TABLE LINENODES"});
  const auto ui = std::this_thread::get_id();
  bool shownOnUi = false;
  SetUserMessageHandler([&](const std::string& t) {
    messages.push_back(t);
    shownOnUi = std::this_thread::get_id() == ui;
  });
  ASSERT_TRUE(hds->LoadRasterAt(0, 0));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Error in ExtractML. ", 0), 0u) << messages[0];
  EXPECT_TRUE(shownOnUi);
  EXPECT_EQ(LastErrorText(), messages[0]);
  EXPECT_EQ(MarkTable[0].MarkType, -4);
  EXPECT_EQ(hds->LoaderState, 2);
}

}  // namespace
}  // namespace hx::testing
