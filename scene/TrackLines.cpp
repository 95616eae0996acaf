#include "scene/TrackLines.h"

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>

#include "foundation/DateTime.h"
#include "foundation/Format.h"
#include "foundation/LLFunctions.h"
#include "foundation/ShipData.h"
#include "foundation/UserMessage.h"
#include "store/Q7TDataModule.h"

namespace hx::scene {

namespace {

// The recorder's database messages go to the user like every other message
// from below the windows (queued to the UI thread by the program's handler).
class UserMessageUi : public IDbModuleUi {
 public:
  void ShowMessage(const std::string& text) override { ShowUserMessage(text); }
};

std::string StampNow() { return FormatDateTime("dd-mmm-yy hh:nn:ss", Now()); }

// The recorder moves a state on only from the one it acted on, so a request
// the window wrote meanwhile is never lost.
void Advance(std::atomic<int32_t>& state, int32_t from, int32_t to) { state.compare_exchange_strong(from, to); }

int32_t RoundedInt(double v) {
  if (!std::isfinite(v) || std::fabs(v) > 2147483647.0) return 0;
  return static_cast<int32_t>(Round(v));
}

}  // namespace

// One track's own state beside the shared record.
struct TTrackLines::Track {
  TMarkRecord record;
  TMarkRecord saved;
  bool firstPoint = false;
  int32_t jumps = 0;
  std::atomic<int32_t>* state = nullptr;
  std::atomic<int16_t>* limit = nullptr;
  std::atomic<uint8_t>* shown = nullptr;
  TTrackPointList* list = nullptr;
  int32_t type = 101;
  int codeAdded = 0, codeDropped = 0, codeSaving = 0, codeSaved = 0, codeCleared = 0;
};

TTrackLines::TTrackLines(QObject* parent) : QThread(parent) {
  boat_ = std::make_unique<Track>();
  boat_->state = &BoatState;
  boat_->limit = &BoatLimitState;
  boat_->shown = &BoatLineShown;
  boat_->list = &BoatPoints;
  boat_->type = 101;
  boat_->codeAdded = tcBoatPointAdded;
  boat_->codeDropped = tcBoatPointDropped;
  boat_->codeSaving = tcBoatSaving;
  boat_->codeSaved = tcBoatSaved;
  boat_->codeCleared = tcBoatCleared;
  net_ = std::make_unique<Track>();
  net_->state = &NetState;
  net_->limit = &NetLimitState;
  net_->shown = &NetLineShown;
  net_->list = &NetPoints;
  net_->type = 102;
  net_->codeAdded = tcNetPointAdded;
  net_->codeDropped = tcNetPointDropped;
  net_->codeSaving = tcNetSaving;
  net_->codeSaved = tcNetSaved;
  net_->codeCleared = tcNetCleared;
  if (HalvorixRecord.TrackMetres > 0) inputs_.TrackMetres = HalvorixRecord.TrackMetres;
}

TTrackLines::~TTrackLines() {
  requestInterruption();
  wait();
  // What the loop did last is seen here (Qt's join is one ThreadSanitizer
  // cannot see; this pair it can).
  (void)loopEnded_.load(std::memory_order_acquire);
  ClearPoints(BoatPoints);
  ClearPoints(NetPoints);
}

void TTrackLines::SetDatabaseName(const std::string& name) {
  std::lock_guard<std::mutex> g(recordLock_);
  databaseName_ = name;
}

void TTrackLines::ResetStates() {
  BoatState = tsNone;
  NetState = tsNone;
  closing_ = false;
}

void TTrackLines::ClearPoints(TTrackPointList& list) {
  std::lock_guard<std::mutex> g(list.Lock);
  std::vector<TTrackPoint>().swap(list.Points);
  list.Points.reserve(kListCapacity);
}

void TTrackLines::SetInputs(const TTrackInputs& inputs) {
  std::lock_guard<std::mutex> g(inputsLock_);
  inputs_ = inputs;
}

TTrackInputs TTrackLines::Inputs() const {
  std::lock_guard<std::mutex> g(inputsLock_);
  return inputs_;
}

TMarkRecord TTrackLines::BoatTrackRecord() const {
  std::lock_guard<std::mutex> g(recordLock_);
  return boat_->record;
}
TMarkRecord TTrackLines::NetTrackRecord() const {
  std::lock_guard<std::mutex> g(recordLock_);
  return net_->record;
}
TMarkRecord TTrackLines::SavedBoatTrack() const {
  std::lock_guard<std::mutex> g(recordLock_);
  return boat_->saved;
}
TMarkRecord TTrackLines::SavedNetTrack() const {
  std::lock_guard<std::mutex> g(recordLock_);
  return net_->saved;
}

void TTrackLines::SetTrackStyle(int which, int32_t colour, const std::string& text) {
  if (which != 0 && which != 1) return;
  std::lock_guard<std::mutex> g(recordLock_);
  Track& t = which == 0 ? *boat_ : *net_;
  t.record.Colour = colour;
  t.record.Text = text;
}

std::string TTrackLines::LastError() const {
  std::lock_guard<std::mutex> g(recordLock_);
  return lastError_;
}

void TTrackLines::run() {
  ClearPoints(BoatPoints);
  ClearPoints(NetPoints);
  TrackLoop();
  // The attachment belongs to this thread: it goes with it.
  dm_.reset();
  loopEnded_.store(true, std::memory_order_release);
}

void TTrackLines::Post(int code) {
  QMetaObject::invokeMethod(this, [this, code] { emit TrackMessage(code); }, Qt::QueuedConnection);
}

// Waits until the window's handlers of the code have run. A termination
// request ends the wait (the window may be waiting for this thread).
void TTrackLines::Send(int code) {
  struct Done {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // Made here, used on the window's thread: the hand-over through Qt's
    // queue is one ThreadSanitizer cannot see, this pair it can.
    std::atomic<bool> published{false};
  };
  auto done = std::make_shared<Done>();
  done->published.store(true, std::memory_order_release);
  QMetaObject::invokeMethod(
      this,
      [this, code, done] {
        (void)done->published.load(std::memory_order_acquire);
        emit TrackMessage(code);
        std::lock_guard<std::mutex> g(done->m);
        done->done = true;
        done->cv.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> l(done->m);
  while (!done->done && !isInterruptionRequested()) done->cv.wait_for(l, std::chrono::milliseconds(50));
}

bool TTrackLines::EnsureDatabase() {
  if (dm_ && dm_->Connected()) return true;
  std::string name;
  {
    std::lock_guard<std::mutex> g(recordLock_);
    name = databaseName_;
  }
  if (name.empty()) return false;
  if (!dm_) {
    static UserMessageUi ui;
    dm_ = std::make_unique<TQ7TDataModule>(&ui);
    dm_->DataModuleCreate();
  }
  dm_->SetDatabaseName(name);
  return dm_->Connect();
}

void TTrackLines::TrackLoop() {
  running_ = true;
  try {
    if (!ship_) ship_ = std::make_unique<TShipData>();
    EnsureDatabase();
    while (!isInterruptionRequested()) {
      Cycle();
      ++cycles_;
      // The sleep ends each cycle; a termination request cuts it short.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(cycleMs_.load());
      while (!isInterruptionRequested() && std::chrono::steady_clock::now() < until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        QThread::msleep(static_cast<unsigned long>(std::clamp<long long>(left.count(), 0, 50)));
      }
    }
    // A track the window asked to keep is stored before the loop ends: the
    // window ends the recorder at close also when it could not wait for the
    // next cycle.
    if (NetState == tsSaveRequested) Save(*net_, false);
    if (BoatState == tsSaveRequested) Save(*boat_, true);
  } catch (const std::exception& e) {
    const std::string text = std::string("Error in Trackloop. Error=") + e.what();
    {
      std::lock_guard<std::mutex> g(recordLock_);
      lastError_ = text;
    }
    ShowUserMessage(text);
    emit TrackError(QString::fromStdString(text));
  }
  running_ = false;
}

// Appends a point when it passes the distance and jump rules; true when taken.
bool TTrackLines::Accept(Track& t, double lat, double lon, int32_t temperature, int32_t depth) {
  const TTrackInputs in = Inputs();
  double lastLat, lastLon;
  {
    std::lock_guard<std::mutex> g(recordLock_);
    lastLat = t.record.LastLat;
    lastLon = t.record.LastLon;
  }
  const double d = DistanceBetween(lastLat, lastLon, lat, lon);
  if (static_cast<float>(d) > kJumpMetres) ++t.jumps;
  const bool take = t.firstPoint || (d > in.TrackMetres && (d < kJumpMetres || t.jumps > 5));
  if (!take) return false;
  if (t.jumps > 0) Post(tcJumpAccepted);
  t.jumps = 0;
  t.firstPoint = false;
  {
    std::lock_guard<std::mutex> g(t.list->Lock);
    if (t.list->Points.size() > kMaxPoints - 1) {
      int16_t none = 0;
      t.limit->compare_exchange_strong(none, 1);
      t.list->Points.erase(t.list->Points.begin());
      Post(t.codeDropped);
    }
    t.list->Points.push_back({lat, lon, temperature, depth, t.type});
  }
  {
    std::lock_guard<std::mutex> g(recordLock_);
    t.record.LastLat = lat;
    t.record.LastLon = lon;
  }
  Post(t.codeAdded);
  return true;
}

// Stores the track as a line with its nodes. The points are copied under the
// list's lock and the lock released before the window is told, so a window
// that locks the list in its handler never meets a held lock.
void TTrackLines::Save(Track& t, bool boat) {
  if (!boat) Send(t.codeSaving);
  const std::vector<TTrackPoint> points = t.list->Copy();
  if (points.size() > 1) {
    if (boat) Send(t.codeSaving);
    const TTrackInputs in = Inputs();
    TMarkRecord r;
    {
      std::lock_guard<std::mutex> g(recordLock_);
      t.record.Text += " - " + StampNow();
      t.record.Lat = points.front().Latitude;
      t.record.Lon = points.front().Longitude;
      t.record.Height = points.front().Depth;
      if (boat) t.record.GroupId = in.PlotFilter >= 1 ? in.PlotFilter : 1;
      r = t.record;
    }
    int32_t key = -1;
    if (EnsureDatabase()) {
      key = dm_->InsertMark(r);
    } else {
      ShowUserMessage("Error saving mark or line. " + (dm_ ? dm_->LastError : std::string("no database")));
    }
    if (key != -1) {
      std::vector<LineNodeValues> nodes;
      nodes.reserve(points.size() - 1);
      for (size_t i = 1; i < points.size(); ++i) {
        LineNodeValues n;
        n.Owner = key;
        n.NodeType = points[i].Type;
        LatLongToMicro(n.LatMicro, n.LngMicro, points[i].Latitude, points[i].Longitude);
        n.Depth = points[i].Depth;
        n.Tmp = points[i].Temperature;
        nodes.push_back(n);
      }
      // One commit for the whole track; a line without its nodes is taken
      // out again rather than left half stored.
      if (!dm_->InsertLineNodes(nodes)) {
        dm_->DeleteMark(key, t.type);
        key = -1;
      }
    }
    {
      std::lock_guard<std::mutex> g(recordLock_);
      t.record.Key = key;
      t.saved = t.record;
    }
    // A track that could not be stored is not announced as saved.
    if (!closing_ && key != -1) Post(t.codeSaved);
  }
  Advance(*t.state, tsSaveRequested, tsClearRequested);
}

void TTrackLines::Cycle() {
  TFixData fix;
  bool newFix = false;
  if (BoatState != tsNone || NetState != tsNone) newFix = ship_->ReadFix(fix);
  const TTrackInputs in = Inputs();

  // Boat track.
  {
    Track& t = *boat_;
    const int32_t s = BoatState;
    if (s != tsNone && s != tsCleared && (newFix || s > tsRecording)) {
      if (s == tsStartRequested) {
        ClearPoints(BoatPoints);
        {
          std::lock_guard<std::mutex> g(recordLock_);
          TMarkRecord& r = t.record;
          r.MarkDate = Now();
          r.Colour = in.BoatColour;
          r.Locked = 1;
          r.GroupId = 1;
          r.MarkType = 101;
          r.Text = "Boat track " + StampNow();
          r.Lat = r.LastLat = fix.Lat;
          r.Lon = r.LastLon = fix.Lon;
        }
        BoatLimitState = 0;
        BoatLineShown = 1;
        t.firstPoint = true;
        t.jumps = 0;
        Advance(BoatState, tsStartRequested, tsRecording);
      } else if (s == tsRecording) {
        const double lat = MicroToDegrees(DegreesToMicro(false, fix.Lat), false);
        const double lon = MicroToDegrees(DegreesToMicro(false, fix.Lon), false);
        Accept(t, lat, lon, RoundedInt(double(fix.WaterTemp) * 10), RoundedInt(fix.Depth));
      } else if (s == tsSaveRequested) {
        if (NetState != tsClearRequested) Save(t, true);
      } else if (s == tsClearRequested) {
        ClearPoints(BoatPoints);
        Advance(BoatState, tsClearRequested, tsCleared);
        Post(tcBoatCleared);
      }
    }
  }

  // Net track.
  {
    Track& t = *net_;
    const int32_t s = NetState;
    if (s != tsNone && s != tsCleared) {
      bool valid = false;
      double lat = 0, lon = 0, depth = 0;
      if (in.NetInUse) {
        valid = true;
        lat = in.NetLatitude;
        lon = in.NetLongitude;
        depth = in.NetDepth;
      } else if (in.NetSystem == 4 || in.NetSystem == 6 || in.NetSystem == 7) {
        TNetSensorData net;
        float average = 0;
        bool bit4 = false, bit5 = false;
        if (ship_->ReadNetData(net, average, false, bit4, bit5) && net.Valid) {
          valid = true;
          lat = net.NetLatitude;
          lon = net.NetLongitude;
          depth = net.NetDepth;
        }
      }
      if ((s == tsStartRequested || s == tsRecording) && lat == 0 && lon == 0) valid = false;
      if (valid || s > tsRecording) {
        if (s == tsStartRequested) {
          ClearPoints(NetPoints);
          {
            std::lock_guard<std::mutex> g(recordLock_);
            TMarkRecord& r = t.record;
            r.MarkDate = Now();
            r.Colour = in.NetColour;
            r.Locked = 1;
            r.GroupId = in.PlotFilter >= 1 ? in.PlotFilter : 1;
            r.MarkType = 102;
            r.Text = "Net track " + StampNow();
            r.Lat = r.LastLat = lat;
            r.Lon = r.LastLon = lon;
          }
          NetLimitState = 0;
          NetLineShown = 1;
          t.firstPoint = true;
          t.jumps = 0;
          Advance(NetState, tsStartRequested, tsRecording);
        } else if (s == tsRecording) {
          Accept(t, lat, lon, newFix ? RoundedInt(double(fix.WaterTemp) * 10) : 0, RoundedInt(depth));
        } else if (s == tsSaveRequested) {
          if (BoatState != tsClearRequested) Save(t, false);
        } else if (s == tsClearRequested) {
          ClearPoints(NetPoints);
          Advance(NetState, tsClearRequested, tsCleared);
          Post(tcNetCleared);
        }
      }
    }
  }
}

}  // namespace hx::scene
