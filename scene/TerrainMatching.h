#pragma once
// Where the trawl net is, found by terrain matching: the net's depth and its
// height above the seabed say how deep the seabed under it must be; the
// wire out and the boat's heading say roughly where behind the boat it can
// be. Cells of the height raster in that area are scored against the sensor
// readings and the depths along the net's recent track, and the best fit is
// kept and tracked as the boat moves. UI thread only; the raster is read
// under the height source's read lock. Positions are Mercator metres.
#include <cstdint>
#include <string>

#include "foundation/DateTime.h"

namespace hx {
class TKVTBitmapHDS;
}

namespace hx::scene {

// The first two fields of the chart window's net-state record.
struct TNetMatchSensors {
  float Depth = 0;   // net depth, metres
  float Height = 0;  // net height above the seabed, metres (<= 0: none)
};

// A display vector (x, 0, y, 0) in absolute Mercator metres.
struct TMatchVector {
  double X = 0, Y = 0, Z = 0, W = 0;
};

// Up to 25 candidate cells by ascending score.
class TCandidateList {
 public:
  static constexpr int kMax = 25;
  struct Entry {
    float Score = 0;
    int32_t X = 0, Y = 0;
    float Distance = 0;  // from the boat, metres
  };

  int Count() const { return count_; }
  const Entry& operator[](int i) const { return e_[i]; }
  // 10000 when empty.
  float WorstScore() const { return count_ ? e_[count_ - 1].Score : 10000.0f; }
  float BestScore() const { return count_ ? e_[0].Score : 10000.0f; }
  // In by ascending score after entries of equal score; a full list drops
  // its last entry.
  void Insert(int32_t x, int32_t y, float score, float distance);
  // The chosen cell (fractional: a weighted mean of its close neighbours in
  // score and place) and the best score. Needs at least one entry.
  void ChooseResult(double& x, double& y, float targetDistance, float& bestScore) const;

 private:
  int count_ = 0;
  Entry e_[kMax];
};

class TNetMatcher {
 public:
  static constexpr int kRing = 16;
  static constexpr int kHeadings = 60;

  // One matching step; false when no estimate could be tried. Outputs a
  // step does not set keep the caller's values. State: 1 geometric position
  // behind the boat, 2 carried along (also every failed step), 3 a new
  // terrain match, 4 tracking confirmed or a small correction.
  bool MatchNetPosition(const TNetMatchSensors& net, int32_t wireOut, int32_t sweep, float heading, double boatX,
                        double boatY, float latitudeFactor, TKVTBitmapHDS& hds, double& netX, double& netY,
                        float& hitPercentage, float& score, int32_t& state);
  // The next step rebuilds its search.
  void ResetNetMatching() { restart_ = true; }
  // Whole degrees, every 20 s.
  void UpdateHeadingHistory(int heading);
  void SetNetMatchInput(bool logging, TDateTime fixTime) {
    logging_ = logging;
    fixTime_ = fixTime;
  }
  // The search box corners (x-, y-), (x-, y+), (x+, y-), (x+, y+), then the
  // sector corners (left, inner), (left, outer), (right, inner), (right, outer).
  void GetMatchVectors(TMatchVector out[8]) const;
  void GetMatchedNetPosition(float& inner, float& outer, int& turning) const {
    inner = inner_;
    outer = outer_;
    turning = turning_;
  }
  int TurningIndicator() const { return turning_; }
  bool HasLastPosition() const { return lastX_ != 0; }
  // The log file; empty: "TF_log.txt" in the data folder.
  std::string LogPath;
  // The depth factor of the raster's heights; 0 takes the run mode's.
  int DepthFactor = 0;

  // The log line of one step (fields separated by single blanks, no line end).
  std::string LogLine(double boatX, double boatY, double netX, double netY, double boatMove, double netMove,
                      int32_t state, float depth, float height) const;
  static const char* LogHeader();
  void LogNetMatch(double boatX, double boatY, double netX, double netY, double boatMove, double netMove,
                   int32_t state, float depth, float height) const;

 private:
  struct RingEntry {
    float Bearing = 0, Travelled = 0, Depth = 0;
  };
  struct Step;
  void AddTrackPoint(float depth, float bearing, float cell);
  int PrevRingIndex(int i) const;
  bool TrackScore(const Step& s, int32_t cx, int32_t cy, float T, double startX, double startY,
                  const TCandidateList& list, float& cost) const;
  bool InSearchSector(const Step& s, double px, double py, float& r, float& q) const;
  float TrackBearing(const Step& s) const;
  void ResetHeadingRing(int heading);
  bool Search(Step& s, TCandidateList& list, double& netX, double& netY, float& hitPercentage, float& score,
              int32_t& state);

  bool restart_ = false;
  RingEntry ring_[kRing];
  double ringDx_[kRing] = {}, ringDy_[kRing] = {};
  int ringPos_ = 0;
  bool ringFull_ = false;
  float travelled_ = 0;
  double prevBoatX_ = 0, prevBoatY_ = 0;
  int32_t prevWire_ = 0;
  double lastX_ = 0, lastY_ = 0;  // absolute; x 0: none
  float prevHeight_ = 0;
  int failures_ = 0;
  int headings_[kHeadings] = {};
  int headingIndex_ = 0;
  bool headingsFull_ = false;
  int turning_ = 0;
  bool logging_ = false;
  TDateTime fixTime_ = 0;
  float inner_ = 0, outer_ = 0;
  TMatchVector sector_[4], box_[4];
};

// The process's matcher and the chart window's calls on it.
TNetMatcher& NetMatcher();
bool MatchNetPosition(const TNetMatchSensors& net, int32_t wireOut, int32_t sweep, float heading, double boatX,
                      double boatY, float latitudeFactor, TKVTBitmapHDS& hds, double& netX, double& netY,
                      float& hitPercentage, float& score, int32_t& state);
void ResetNetMatching();
void UpdateHeadingHistory(int heading);
void SetNetMatchInput(bool logging, TDateTime fixTime);
void GetMatchVectors(TMatchVector out[8]);
void GetMatchedNetPosition(float& inner, float& outer, int& turning);

}  // namespace hx::scene
