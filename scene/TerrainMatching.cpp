/*
 * Estimates where a net towed behind a boat lies by comparing the seabed height its sensors imply
 * with a height raster. A step turns boat position, heading and wire length into a distance window
 * and a sector behind the boat. It then carries the last net position forward or scores raster
 * cells there, adding mismatches along the recent track, and blends the best candidates. State
 * lives on between steps, and lastX_ == 0 stands for "no known net position". The heading history
 * sets turning_, which the next step reads, so headings must be fed in first. The free functions
 * at the end share one matcher.
 */
#include "scene/TerrainMatching.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "foundation/Format.h"
#include "foundation/Mercator.h"
#include "foundation/Records.h"
#include "platform/CaseFs.h"
#include "store/BitmapHDS.h"

namespace hx::scene {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr float kNarrow = 0.95105654f;  // cos 18 degrees
constexpr float kWide = 0.5f;           // cos 60 degrees
constexpr float kNoScore = 10000.0f;
// A track step whose position lies outside the raster counts as the worst
// mismatch a matching cell may have.
constexpr float kOutsideCost = 5.0f;

int32_t RoundCell(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

// ---- candidate list --------------------------------------------------------

void TCandidateList::Insert(int32_t x, int32_t y, float score, float distance) {
  // Once the list is full, the last entry is overwritten without being compared, so the caller
  // must first check that the new score beats WorstScore().
  if (count_ < kMax) ++count_;
  int i = count_ - 1;
  // Entries of a worse score move down; equal scores stay ahead.
  while (i > 0 && e_[i - 1].Score > score) {
    e_[i] = e_[i - 1];
    --i;
  }
  e_[i] = {score, x, y, distance};
}

// Needs at least one entry. It picks one candidate by score and distance, then returns the
// weighted mean of it and its near equals, so x and y are fractional cells.
void TCandidateList::ChooseResult(double& x, double& y, float target, float& best) const {
  int chosen = 0;
  float e = std::fabs(e_[0].Distance - target);
  for (int i = 1; i < count_; ++i) {
    // Both limits must be passed before the sorted list is cut off: with a best score of 1 the cut
    // comes above 6, with a best score of 10 above 40.
    if (e_[i].Score > 4 * e_[0].Score && e_[i].Score > e_[0].Score + 5) break;
    const float diff = std::fabs(e_[i].Distance - target);
    // A worse score wins only by being over 80 nearer to the target distance. With target 500, an
    // entry at 410 (off by 90) replaces one at 300 (off by 200), since 170 < 200; one at 370 does
    // not.
    if (diff + 80 < e) {
      chosen = i;
      e = diff;
    }
  }
  const Entry& c = e_[chosen];
  // A perfect fit weighs as a very good one, not infinitely.
  const auto weight = [](float s) { return 1.0 / std::max(s, 1e-3f); };
  double sx = 0, sy = 0, sw = 0;
  for (int i = 0; i < count_; ++i) {
    const Entry& o = e_[i];
    const bool closeScore = i == chosen || (c.Score > 0 && o.Score / c.Score < 2) || std::fabs(o.Score - c.Score) < 2;
    const bool closePlace = std::abs(o.X - c.X) < 3 || std::abs(o.Y - c.Y) < 3;
    if (i != chosen && !(closeScore && closePlace)) continue;
    // Scores 2 and 3 at X 10 and 12 weigh 0.5 and 0.333, which gives x = 10.8.
    const double w = weight(o.Score);
    sx += o.X * w;
    sy += o.Y * w;
    sw += w;
  }
  x = sx / sw;
  y = sy / sw;
  // The score handed back is the best in the list, even when distance made a later entry the
  // chosen one.
  best = e_[0].Score;
}

// ---- one step's geometry ---------------------------------------------------

struct TNetMatcher::Step {
  const TKVTBitmapHDS* hds = nullptr;
  int n = 0;
  float c = 1;
  double originX = 0, originY = 0;  // raster origin, Mercator metres
  double bx = 0, by = 0;            // boat, relative to the origin
  double a = 0, b = 0;              // heading and track bearing angles, radians
  double cosA = 1, sinA = 0;
  double d = 0;                     // boat move
  float inner = 0, outer = 0;
  float factor = 1;                 // raster height units per metre
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < n && y < n; }
  // Seabed in metres; cells outside the raster are a step error.
  float Raster(int32_t x, int32_t y) const {
    if (!Inside(x, y)) throw std::out_of_range("cell outside the raster");
    return hds->Heights(x, y) / factor;
  }
};

// True when the point lies inside the distance window and close enough to the heading axis. r and
// q are complete only on success; q is the cosine of the angle between the heading and the line
// from boat to point, so it is negative behind the boat.
bool TNetMatcher::InSearchSector(const Step& s, double px, double py, float& r, float& q) const {
  const double vx = px - s.bx, vy = py - s.by;
  const double r2 = vx * vx + vy * vy;
  // Most cells of the box fail on the distance: no root for them.
  if (!(double(s.inner) * s.inner < r2 && r2 < double(s.outer) * s.outer)) return false;
  r = static_cast<float>(std::sqrt(r2));
  // Rounding the root to float can put r exactly on a bound that the squared test had excluded.
  if (!(s.inner < r && r < s.outer)) return false;
  q = static_cast<float>((vx * s.cosA + vy * s.sinA) / r);
  const float threshold = (turning_ == 1 || turning_ == 2) && q < 0 ? kWide : kNarrow;
  return std::fabs(q) >= threshold;
}

// Direction from the last net position to the boat, as an angle counted from east towards north:
// due east gives 0, due north 90. It may differ from s.a by a full turn, which is harmless because
// only sines and cosines are taken of it.
float TNetMatcher::TrackBearing(const Step& s) const {
  const double dx = (s.bx - (lastX_ - s.originX)) / s.c;
  const double dy = (s.by - (lastY_ - s.originY)) / s.c;
  double deg = std::atan2(dx, -dy) / kDeg - 90;
  if (deg < 0) deg += 360;
  return static_cast<float>(deg * kDeg);
}

void TNetMatcher::AddTrackPoint(float depth, float bearing, float cell) {
  // The first point is always stored; later ones only after more than a cell of travel, so that
  // the ring spans a useful length of track instead of many points in one cell.
  if ((ringFull_ || ringPos_ > 0) && travelled_ <= cell) return;
  ring_[ringPos_] = {bearing, 0, depth};
  travelled_ = 0;
  if (++ringPos_ >= kRing) {
    ringPos_ = 0;
    ringFull_ = true;
  }
}

// Steps from a slot to the one stored before it, or -1 at the end. Starting at ringPos_ yields the
// newest entry first; in a full ring the walk ends before coming back to ringPos_, so the oldest
// entry is left out.
int TNetMatcher::PrevRingIndex(int i) const {
  if (--i < 0) {
    if (!ringFull_) return -1;
    i = kRing - 1;
  }
  return i == ringPos_ ? -1 : i;
}

// The cost of a cell: its mismatch with the expected seabed plus the
// mismatches along the net's recent track walked back from start. False when
// the cell itself does not match (a perfect fit is a match of cost 0).
bool TNetMatcher::TrackScore(const Step& s, int32_t cx, int32_t cy, float T, double startX, double startY,
                             const TCandidateList& list, float& cost) const {
  const float m = std::fabs(s.Raster(cx, cy) - T);
  if (m >= 5) return false;
  cost = m;
  double px = startX, py = startY;
  int i = ringPos_;
  // The walk stops as soon as the sum reaches the worst listed score, because the cell can no
  // longer enter the list; the cost is then only a partial sum.
  while (list.WorstScore() > cost && (i = PrevRingIndex(i)) >= 0) {
    const RingEntry& e = ring_[i];
    // An entry's offset is the travel made since it was stored, so the position is moved back
    // before it is compared with that entry's depth.
    px -= ringDx_[i];
    py -= ringDy_[i];
    const int32_t x = RoundCell(px / s.c), y = RoundCell(py / s.c);
    cost += s.Inside(x, y) ? std::fabs(s.Raster(x, y) - e.Depth) : kOutsideCost;
  }
  return true;
}

void TNetMatcher::ResetHeadingRing(int heading) {
  // With the ring filled by one heading, the next update can judge a turn at once instead of
  // waiting for kHeadings calls.
  for (int& h : headings_) h = heading;
  headingsFull_ = true;
  headingIndex_ = 0;
}

void TNetMatcher::UpdateHeadingHistory(int heading) {
  headings_[headingIndex_] = heading;
  if (++headingIndex_ >= kHeadings) {
    headingIndex_ = 0;
    headingsFull_ = true;
  }
  if (!headingsFull_) {
    turning_ = 0;
    return;
  }
  // headingIndex_ now names the oldest heading. The reference is the one after it, stored
  // kHeadings - 2 calls ago.
  const int old = headings_[headingIndex_ == kHeadings - 1 ? 0 : headingIndex_ + 1];
  // The change the short way round: 350 then 10 is a turn to starboard.
  int change = (heading - old) % 360;
  // From 350 to 10 the raw change is -340, which becomes 20 and so turning_ 2; from 10 to 350 it
  // becomes -20 and turning_ 1.
  if (change > 180) change -= 360;
  if (change < -180) change += 360;
  if (std::abs(change) <= 10)
    turning_ = 0;
  else
    turning_ = change < 0 ? 1 : 2;
}

// Box corners first, then sector corners, as left by the last step that got far enough to compute
// them.
void TNetMatcher::GetMatchVectors(TMatchVector out[8]) const {
  for (int i = 0; i < 4; ++i) out[i] = box_[i];
  for (int i = 0; i < 4; ++i) out[4 + i] = sector_[i];
}

// ---- the step ---------------------------------------------------------------

bool TNetMatcher::MatchNetPosition(const TNetMatchSensors& net, int32_t W, int32_t K, float h, double X, double Y,
                                   float t, TKVTBitmapHDS& hds, double& netX, double& netY, float& hitPercentage,
                                   float& score, int32_t& state) {
  // No matching until the loader reports state 2. netX and netY stay as passed in, and clearing
  // lastX_ makes the next step search afresh. In the results, state 1 means a position from
  // geometry alone, 2 a carried position or a failed step, 3 or 4 one set by searching or quick
  // tracking.
  if (hds.LoaderState != 2) {
    state = 2;
    lastX_ = 0;
    return false;
  }
  const double prevNetX = netX, prevNetY = netY;
  bool result = true;
  double boatMove = 0;
  {
    // Held while the raster and its window are read, and released before the log file is written.
    TReadGuard read(hds.Lock);
    TCandidateList list;
    try {
      Step s;
      s.hds = &hds;
      s.n = hds.GridSize();
      s.c = static_cast<float>(hds.CellSize);
      // Raster cell (0, 0) is the window's south-west cell, which lies
      // WindowLeft, WindowBottom cells from the frame's origin.
      s.originX = double(hds.OriginX + hds.WindowLeft) * hds.CellSize;
      s.originY = double(hds.OriginY + hds.WindowBottom) * hds.CellSize;
      const int factor = DepthFactor > 0 ? DepthFactor : (HalvorixRecord.HeightScale > 0 ? HalvorixRecord.HeightScale : 1);
      s.factor = static_cast<float>(factor);
      const float c = s.c;
      // West of Greenwich lies past 180 degrees in a 0..360 raster.
      double x = X;
      // lastX_ and the previous boat position stay in this shifted frame between steps; only the
      // returned netX is shifted back at the end.
      if (hds.Lon0To360 && x < 0) x += 2 * kPi * R;

      // Movement.
      double d;
      bool reset;
      if (restart_) {
        travelled_ = 0;
        d = 0;
        ResetHeadingRing(static_cast<int>(std::nearbyint(h)));
        reset = true;
      } else {
        d = std::hypot(x - prevBoatX_, Y - prevBoatY_);
        travelled_ += static_cast<float>(d);
        // A jump of more than two cells or a wire change above 100 makes the carried position
        // doubtful and forces a search.
        reset = d > 2 * c || std::abs(prevWire_ - W) > 100;
      }
      boatMove = d;
      prevBoatX_ = x;
      prevBoatY_ = Y;
      prevWire_ = W;
      // The track is dropped only after more than four cells since its last stored point. With 100
      // m cells, a 250 m jump right after a stored point resets the step but keeps the ring.
      if (reset && travelled_ > 4 * c) {
        ringPos_ = 0;
        ringFull_ = false;
        travelled_ = 0;
        lastX_ = 0;
      }

      s.bx = x - s.originX;
      s.by = Y - s.originY;
      // Compass heading to an angle counted from east: 0 becomes 90, 90 becomes 0, and 300 becomes
      // -210, then 150.
      double aDeg = 90.0 - h;
      if (aDeg < -180) aDeg += 360;
      s.a = aDeg * kDeg;
      s.cosA = std::cos(s.a);
      s.sinA = std::sin(s.a);
      s.b = s.a;
      if (turning_ != 0) {
        // In a turn the net is taken to be pulled towards the boat instead of along the heading,
        // and only the part of the boat's move in that direction carries it. boatMove and
        // travelled_ keep the full move.
        s.b = TrackBearing(s);
        d *= std::cos(std::fabs(s.b - s.a));
      }
      s.d = d;

      // Distance window.
      const float D = net.Depth, H = net.Height;
      // Horizontal reach for a wire of 1.75 times the depth, by Pythagoras, plus K, divided by t
      // to get map distance. D = 100, K = 50, t = 0.8 gives (50 + 140.7) / 0.8 = 238.4.
      const float rMin = (K + 0.98f * std::sqrt(std::max(0.0f, (1.75f * D) * (1.75f * D) - D * D))) / t;
      // A wire shorter than the depth would make the root negative; raising W to D makes that part
      // of the reach zero. prevWire_ has already kept the value as given.
      if (W < D) W = static_cast<int32_t>(std::nearbyint(D));
      const float rWire = (K + 0.98f * std::sqrt(std::max(0.0f, float(W) * float(W) - D * D))) / t;
      float e, inner, outer;
      if (rMin > rWire) {
        e = 0.2f * rMin;
        // Short wire: the window lies 20% either side of rMin and stretches inwards to rWire if
        // that is nearer. With the figures above and W = 120, rWire is 143.8, so the window runs
        // from 143.8 to 286.1.
        inner = (W > 0 && rWire > 0 && rMin - e > rWire) ? rWire : rMin - e;
        outer = rMin + e;
      } else {
        e = 0.2f * rWire;
        inner = rWire - e;
        outer = W > 4 * D ? rMin + e : rWire + e;
      }
      if (inner < 0) inner = c;
      // An empty window would reject every cell, so it is opened to two cells.
      if (outer <= inner) outer = inner + 2 * c;
      s.inner = inner_ = inner;
      s.outer = outer_ = outer;
      // The expected distance is the middle of the window when there is a height reading,
      // otherwise the reach the window was built on. The expected point lies that far straight
      // behind the boat.
      const float m = H > 0 ? (inner + outer) / 2 : outer - e;
      const double Ex = s.bx - std::cos(s.a) * m, Ey = s.by - std::sin(s.a) * m;

      // Angle window and search box.
      const double A1 = (turning_ == 1 ? 60 : 18) * kDeg, A2 = (turning_ == 2 ? 60 : 18) * kDeg;
      const double angles[4] = {s.a - A1, s.a - A1, s.a + A2, s.a + A2};
      const float radii[4] = {inner, outer, inner, outer};
      const int32_t ex = RoundCell(Ex / c), ey = RoundCell(Ey / c);
      int32_t hx = 0, hy = 0;
      for (int i = 0; i < 4; ++i) {
        const int32_t cx = RoundCell((s.bx - std::cos(angles[i]) * radii[i]) / c);
        const int32_t cy = RoundCell((s.by - std::sin(angles[i]) * radii[i]) / c);
        sector_[i] = {double(cx) * c + s.originX, 0, double(cy) * c + s.originY, 0};
        hx = std::max(hx, std::abs(cx - ex));
        hy = std::max(hy, std::abs(cy - ey));
      }
      // The box is centred on the expected cell and made just large enough for the four sector
      // corners. The search loops over it and tests each cell against the sector.
      const int32_t bxs[4] = {ex - hx, ex - hx, ex + hx, ex + hx}, bys[4] = {ey - hy, ey + hy, ey - hy, ey + hy};
      for (int i = 0; i < 4; ++i) box_[i] = {double(bxs[i]) * c + s.originX, 0, double(bys[i]) * c + s.originY, 0};

      const double cosB = std::cos(s.b), sinB = std::sin(s.b);
      // Tracking or carrying.
      if (!((H > 0 && std::fabs(H - prevHeight_) <= 30) || lastX_ == 0 || reset)) {
        const double px = lastX_ + cosB * d, py = lastY_ + sinB * d;
        float r, q;
        prevHeight_ = H;
        if (InSearchSector(s, px - s.originX, py - s.originY, r, q)) {
          netX = lastX_ = px;
          netY = lastY_ = py;
          // Starting at 5 halves the patience of quick tracking: five more misses are tolerated
          // before a full search, where a confirmed position allows ten.
          failures_ = 5;
          state = 2;
        } else {
          // The carried position has left the sector, so the expected point is reported and the
          // next step has to search.
          netX = Ex + s.originX;
          netY = Ey + s.originY;
          lastX_ = 0;
          score = 1000.0f;
          failures_ = 1000;
          state = 1;
        }
      } else {
        // Search.
        prevHeight_ = H;
        // Seabed height expected under the net, negative like the raster's: depth 300 and height
        // 25 give -325, and a cell at -322 mismatches by 3.
        const float T = -(D + H);
        float best = kNoScore;
        // The newest entry's travel is brought up to date before the offsets are computed. When a
        // later entry is stored, this value stays as the distance between the two.
        ring_[ringPos_ == 0 ? kRing - 1 : ringPos_ - 1].Travelled = travelled_;
        // Each entry's step back along the track, once per search.
        for (int k = 0; k < kRing; ++k) {
          ringDx_[k] = std::cos(ring_[k].Bearing) * ring_[k].Travelled;
          ringDy_[k] = std::sin(ring_[k].Bearing) * ring_[k].Travelled;
        }
        bool done = false;
        if (!restart_ && d < c && lastX_ != 0) {
          // Quick tracking: the carried position, confirmed by the seabed.
          const double px = lastX_ + cosB * d, py = lastY_ + sinB * d;
          netX = px;
          netY = py;
          const double rx = px - s.originX, ry = py - s.originY;
          const int32_t cx = RoundCell(rx / c), cy = RoundCell(ry / c);
          // Ends the step through the catch below, with false and state 2.
          if (!s.Inside(cx, cy)) throw std::out_of_range("carried net position outside the raster");
          float r, q;
          if (std::fabs(s.Raster(cx, cy) - T) < 5 && InSearchSector(s, rx, ry, r, q)) {
            AddTrackPoint(T, static_cast<float>(s.b), c);
            lastX_ = px;
            lastY_ = py;
            failures_ = 0;
            state = 4;
            done = true;
          } else {
            ++failures_;
            state = 4;
            // Up to ten misses in a row are bridged with the carried position; the next one falls
            // through to the full search.
            if (failures_ <= 10) {
              lastX_ = px;
              lastY_ = py;
              done = true;
            } else {
              float cost;
              // Scores the carried position so that the search result has something to beat. If
              // its cell does not match, best stays at kNoScore and the search result wins.
              if (TrackScore(s, cx, cy, T, lastX_ - s.originX, lastY_ - s.originY, list, cost)) best = cost;
            }
          }
        }
        if (!done) {
          // Cleared only here, so a restart stays pending while the raster is not ready.
          restart_ = false;
          // The whole box must lie in the raster, since Raster() throws for a cell outside it.
          if (ex - hx < 0 || ey - hy < 0 || ex + hx > s.n - 1 || ey + hy > s.n - 1) {
            result = false;
            state = 2;
          } else {
            int tested = 0, hits = 0;
            for (int32_t i = -hx; i <= hx; ++i) {
              for (int32_t j = -hy; j <= hy; ++j) {
                const int32_t cx = ex + i, cy = ey + j;
                const double px = double(cx) * c, py = double(cy) * c;
                float r, q;
                if (!InSearchSector(s, px, py, r, q)) continue;
                ++tested;
                float cost;
                if (!TrackScore(s, cx, cy, T, px, py, list, cost)) continue;
                ++hits;
                // Cells off the axis pay more: at 18 degrees a cost of 3 becomes 3.3, at 60
                // degrees 12.
                cost /= q * q;
                if (cost < list.WorstScore()) list.Insert(cx, cy, cost, r);
              }
            }
            if (hits > 0) {
              AddTrackPoint(T, static_cast<float>(s.b), c);
              // A search result must be at least 15 better than the carried position to replace
              // it: against 22, a score of 9 leaves it standing and 6 replaces it. netX and netY
              // still hold the carried position from above.
              if (!reset && list.BestScore() > best - 15) {
                // The carried position of the quick tracking stands.
                failures_ = 0;
                state = 4;
              } else {
                double fx, fy;
                float bestScore;
                list.ChooseResult(fx, fy, rWire, bestScore);
                const double nx = fx * c + s.originX, ny = fy * c + s.originY;
                const double moved = (nx - lastX_) * (nx - lastX_) + (ny - lastY_) * (ny - lastY_);
                netX = nx;
                netY = ny;
                score = bestScore;
                state = moved <= 4 * c ? 4 : 3;
                failures_ = 0;
              }
              lastX_ = netX;
              lastY_ = netY;
              // A hit is also a tested cell, so the divisor is not zero here.
              hitPercentage = float(hits) / float(tested) * 100.0f;
            } else {
              // Nothing matched: without a last position the expected point is used, otherwise the
              // last one is moved along. Either becomes lastX_, so the next step can track from
              // it.
              if (lastX_ == 0) {
                netX = Ex + s.originX;
                netY = Ey + s.originY;
                state = 1;
              } else {
                netX = lastX_ + cosB * d;
                netY = lastY_ + sinB * d;
                state = 2;
              }
              lastX_ = netX;
              lastY_ = netY;
              prevHeight_ = H;
              if (H <= 0) score = 1000.0f;
            }
          }
        }
      }
    } catch (const std::exception&) {
      // Errors from the raster end the step here; netX and netY may already have been changed.
      result = false;
      state = 2;
    }
  }
  if (hds.Lon0To360 && netX > kPi * R) netX -= 2 * kPi * R;
  if (logging_) {
    // Taken after the shift back, because the previous position came from the caller in that same
    // frame; otherwise a net west of Greenwich would log a move round the whole globe.
    const double netMove = std::hypot(netX - prevNetX, netY - prevNetY);
    LogNetMatch(X, Y, netX, netY, boatMove, netMove, state, net.Depth, net.Height);
  }
  return result;
}

// ---- the log --------------------------------------------------------------

const char* TNetMatcher::LogHeader() {
  // The columns must stay in the order LogLine writes them; the date and time it starts with count
  // as two.
  return "Date Time BoatLat BoatLong NetLat NetLong BoatDist NetDist currentflag turningindicator netdepth "
         "netheight depth+height boatmercx boatmercy netmercx netmercy";
}

std::string TNetMatcher::LogLine(double boatX, double boatY, double netX, double netY, double boatMove,
                                 double netMove, int32_t state, float depth, float height) const {
  double boatLat, boatLon, netLat, netLon;
  MercToLatLong(boatLat, boatLon, boatX, boatY);
  MercToLatLong(netLat, netLon, netX, netY);
  const auto f4 = [](double v) { return FormatFloat("0.####", v); };
  const auto f2 = [](double v) { return FormatFloat("0.00", v); };
  std::string line = FormatDateTime("dd/mm/yyyy hh:nn:ss", fixTime_);
  for (const std::string& field :
       {f4(boatLat), f4(boatLon), f4(netLat), f4(netLon), f4(boatMove), f4(netMove), std::to_string(state),
        std::to_string(turning_), f4(depth), f4(height), f4(double(depth) + double(height)), f2(boatX), f2(boatY),
        f2(netX), f2(netY)})
    line += " " + field;
  return line;
}

void TNetMatcher::LogNetMatch(double boatX, double boatY, double netX, double netY, double boatMove,
                              double netMove, int32_t state, float depth, float height) const {
  try {
    const std::string path = ResolveCase(LogPath.empty() ? ConfigRecord.DataPath + "/TF_log.txt" : LogPath);
    std::string text;
    // The header goes in only when the file is new. Binary append mode keeps the line ends as
    // written here.
    if (!FileExistsCI(path)) text = std::string(LogHeader()) + "\r\n";
    text += LogLine(boatX, boatY, netX, netY, boatMove, netMove, state, depth, height) + "\r\n";
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  } catch (...) {
    // The log never stops the matching.
  }
}

// ---- the process's matcher -------------------------------------------------

TNetMatcher& NetMatcher() {
  // Built on the first call and kept until the process ends, so position, track and headings carry
  // over between calls of the functions below.
  static TNetMatcher matcher;
  return matcher;
}

bool MatchNetPosition(const TNetMatchSensors& net, int32_t wireOut, int32_t sweep, float heading, double boatX,
                      double boatY, float latitudeFactor, TKVTBitmapHDS& hds, double& netX, double& netY,
                      float& hitPercentage, float& score, int32_t& state) {
  return NetMatcher().MatchNetPosition(net, wireOut, sweep, heading, boatX, boatY, latitudeFactor, hds, netX, netY,
                                       hitPercentage, score, state);
}
void ResetNetMatching() { NetMatcher().ResetNetMatching(); }
void UpdateHeadingHistory(int heading) { NetMatcher().UpdateHeadingHistory(heading); }
void SetNetMatchInput(bool logging, TDateTime fixTime) { NetMatcher().SetNetMatchInput(logging, fixTime); }
void GetMatchVectors(TMatchVector out[8]) { NetMatcher().GetMatchVectors(out); }
void GetMatchedNetPosition(float& inner, float& outer, int& turning) {
  NetMatcher().GetMatchedNetPosition(inner, outer, turning);
}

}  // namespace hx::scene
