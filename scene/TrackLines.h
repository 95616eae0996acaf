#pragma once
// The track recorder: a thread that polls the ship-data link, keeps the
// boat's and the net's track as point lists while the skipper records them,
// and stores a finished track as a line (type 101 boat, 102 net) with its
// nodes in the marks tables. It reports each step to the chart window as
// TrackMessage(code) (the codes of window message 1379), always delivered on
// the thread the recorder object belongs to (the UI thread). Codes 3 and 12
// wait until the window's handlers have run; the others are queued.
//
// The thread owns its ship-data reader and its own database attachment (one
// attachment serves one thread). It never waits for the window while it
// holds a point list's lock.
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Records.h"

namespace hx {
class TShipData;
class TQ7TDataModule;
}  // namespace hx

namespace hx::scene {

// One recorded point.
struct TTrackPoint {
  double Latitude = 0;   // degrees
  double Longitude = 0;  // degrees
  int32_t Temperature = 0;  // net sensor water temperature, tenths of a degree
  int32_t Depth = 0;        // boat: the fix's depth; net: the net depth
  int32_t Type = 0;         // 101 boat, 102 net
};

// A point list shared by the recorder and the window; every access holds
// Lock (the window holds it for a whole drawing pass).
struct TTrackPointList {
  mutable std::mutex Lock;
  std::vector<TTrackPoint> Points;  // guarded by Lock

  size_t Count() const {
    std::lock_guard<std::mutex> g(Lock);
    return Points.size();
  }
  std::vector<TTrackPoint> Copy() const {
    std::lock_guard<std::mutex> g(Lock);
    return Points;
  }
};

// Track states: the window writes 1, 3, 4 and 0; the recorder 2, 4 and 5.
enum TTrackState : int32_t {
  tsNone = 0,
  tsStartRequested = 1,
  tsRecording = 2,
  tsSaveRequested = 3,
  tsClearRequested = 4,
  tsCleared = 5,
};

// Codes of TrackMessage (wParam of message 1379).
enum TTrackCode : int {
  tcNetPointAdded = 2,
  tcNetSaving = 3,  // waits for the window
  tcNetCleared = 4,
  tcNetPointDropped = 5,
  tcNetSaved = 6,
  tcBoatPointAdded = 11,
  tcBoatSaving = 12,  // waits for the window
  tcBoatCleared = 13,
  tcBoatPointDropped = 14,
  tcBoatSaved = 15,
  tcJumpAccepted = 1001,
};

// What the recorder needs of the chart window, handed over as one snapshot
// (SetInputs) whenever one of them changes.
struct TTrackInputs {
  bool NetInUse = false;  // the window's net is in use: the position below is valid
  double NetLatitude = 0, NetLongitude = 0;
  double NetDepth = 0;
  int32_t NetSystem = 0;   // net dialog option index + 1 (4, 6, 7 report a position)
  int32_t PlotFilter = 1;  // the window's current plot filter
  int32_t BoatColour = 255;
  int32_t NetColour = 16711680;
  int32_t TrackMetres = 50;  // least distance between two recorded points
};

class TTrackLines : public QThread {
  Q_OBJECT

 public:
  static constexpr int kMessage = 1379;
  static constexpr int kMaxPoints = 2001;
  static constexpr int kListCapacity = 666;
  static constexpr double kJumpMetres = 100000;

  explicit TTrackLines(QObject* parent = nullptr);
  // Asks the loop to end, waits for it (a track asked to be saved is stored
  // first), clears both lists.
  ~TTrackLines() override;

  // Before the thread starts: the database its own attachment opens (a path
  // for the embedded engine or "host:path").
  void SetDatabaseName(const std::string& name);
  // Both track states := 0, closing flag := false.
  void ResetStates();
  // While closing, a saved track is stored without the saved notice.
  void SetClosing(bool flag) { closing_ = flag; }
  bool Closing() const { return closing_; }
  // The poll period (1500 ms in the program).
  void SetCycleMs(int ms) { cycleMs_ = ms; }
  // Frees every point, empties the list and sets its capacity to 666.
  static void ClearPoints(TTrackPointList& list);

  void SetInputs(const TTrackInputs& inputs);
  TTrackInputs Inputs() const;

  // Track states (TTrackState), one per track.
  std::atomic<int32_t> BoatState{0}, NetState{0};
  // The window's line-shown flags and the limit-warning states (0 none, 1
  // the point limit was reached, 2 the skipper was asked).
  std::atomic<uint8_t> BoatLineShown{0}, NetLineShown{0};
  std::atomic<int16_t> BoatLimitState{0}, NetLimitState{0};

  TTrackPointList BoatPoints, NetPoints;

  // The live track records (position of the start, last point in
  // LastLat/LastLon, date, text, colour, plot); copies under a lock.
  TMarkRecord BoatTrackRecord() const;
  TMarkRecord NetTrackRecord() const;
  // The copy of a finished track, complete before its saved notice.
  TMarkRecord SavedBoatTrack() const;
  TMarkRecord SavedNetTrack() const;
  // The marks panel's colour and text for a live track (0 boat, 1 net).
  void SetTrackStyle(int which, int32_t colour, const std::string& text);

  bool Running() const { return running_; }
  // Cycles run so far (tests wait on it).
  uint64_t Cycles() const { return cycles_; }
  // The text of the error that ended the loop, empty while none.
  std::string LastError() const;

 signals:
  void TrackMessage(int code);
  // The loop ended on an error ("Error in Trackloop. Error=...").
  void TrackError(const QString& text);

 protected:
  void run() override;

 private:
  struct Track;
  void TrackLoop();
  void Cycle();
  void Post(int code);
  void Send(int code);
  bool Accept(Track& t, double lat, double lon, int32_t temperature, int32_t depth);
  void Save(Track& t, bool boat);
  bool EnsureDatabase();

  std::unique_ptr<TShipData> ship_;
  std::unique_ptr<TQ7TDataModule> dm_;
  std::string databaseName_;
  std::atomic<bool> closing_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> loopEnded_{false};  // the last thing run() does
  std::atomic<int> cycleMs_{1500};
  std::atomic<uint64_t> cycles_{0};

  mutable std::mutex inputsLock_;
  TTrackInputs inputs_;

  mutable std::mutex recordLock_;
  std::unique_ptr<Track> boat_, net_;
  std::string lastError_;
};

}  // namespace hx::scene
