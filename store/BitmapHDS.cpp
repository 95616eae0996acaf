#include "store/BitmapHDS.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <numbers>

#include "cellkey/Tessdex.h"
#include "foundation/LLFunctions.h"
#include "foundation/Mercator.h"
#include "foundation/ProgressWindow.h"
#include "foundation/Records.h"
#include "foundation/UserMessage.h"
#include "platform/gui/GuardedWait.h"
#include "store/CellRangeReader.h"
#include "store/FbClient.h"
#include "store/HeightLoadThread.h"
#include "store/PeanoDataBase.h"
#include "store/Q7TDataModule.h"

namespace hx {

namespace {
constexpr double kDeg = std::numbers::pi / 180.0;
}  // namespace

// ---- lock ----------------------------------------------------------------

void TMultiReadExclusiveWriteSynchronizer::BeginRead() {
  std::unique_lock<std::mutex> l(m_);
  if (writeDepth_ > 0 && writer_ == std::this_thread::get_id()) {
    ++writeDepth_;  // a read inside one's own write
    return;
  }
  cv_.wait(l, [&] { return writeDepth_ == 0; });
  ++readers_;
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() {
  std::unique_lock<std::mutex> l(m_);
  if (writeDepth_ > 0 && writer_ == std::this_thread::get_id()) {
    if (--writeDepth_ == 0) writer_ = {};
  } else if (readers_ > 0) {
    --readers_;
  }
  cv_.notify_all();
}

void TMultiReadExclusiveWriteSynchronizer::BeginWrite() {
  std::unique_lock<std::mutex> l(m_);
  if (writeDepth_ > 0 && writer_ == std::this_thread::get_id()) {
    ++writeDepth_;
    return;
  }
  cv_.wait(l, [&] { return writeDepth_ == 0 && readers_ == 0; });
  writer_ = std::this_thread::get_id();
  writeDepth_ = 1;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() {
  std::unique_lock<std::mutex> l(m_);
  if (writeDepth_ > 0 && --writeDepth_ == 0) writer_ = {};
  cv_.notify_all();
}

// ---- creation --------------------------------------------------------------

bool THeightTileRegion::Wanted(double coverWest, double coverEast, double coverSouth, double coverNorth) const {
  const double north = 90.0 - NorthTerm, south = 90.0 - SouthTerm;
  return coverSouth < north && coverNorth > south && coverWest < East && coverEast > West;
}

TKVTBitmapHDS::TKVTBitmapHDS(int gridSize) : n_(gridSize > 0 ? gridSize : ConfigRecord.GridSize) {
  if (n_ < 4) n_ = 512;
  Heights.Allocate(n_);
  RHClasses.Allocate(n_);
  Roughness.Allocate(n_);
  Hardness.Allocate(n_);
  ShadedRelief = QImage(n_, n_, QImage::Format_ARGB32);
  ShadedRelief.fill(QColor(255, 255, 255));
  SetSuiteCellRange();
  if (!PeanoDataBase) PeanoDataBase = std::make_unique<TPeanoDataBase>(9);
  HeightTileRegions = {
      {"PEHTF/californiaSea.htf", 236, 239, 90 - 40, 90 - 37, 1080, 1080, 360},
      {"PEHTF/sandiego.htf", 239, 243, 90 - 35, 90 - 31, 2880, 2880, 720},
  };
}

TKVTBitmapHDS::~TKVTBitmapHDS() {
  // The loader uses everything below; it ends first.
  LoaderThread.reset();
  markAttachment_.reset();
}

void TKVTBitmapHDS::InsertDepthPoint(const TDepthPoint& p) {
  auto l = DepthPoints.Lock();
  l.PushHead(p);
  ++DatabaseCells;
  if (unwritten_.size() >= kMaxUnwritten) unwritten_.pop_front();
  unwritten_.push_back(p);
}

// Every new point (live, typed in, or from elsewhere) counts as a row of
// the database read counts: within the gridding's limit (RHPointCount), and
// in RoughCount or HardCount when that value is not 0.
void TKVTBitmapHDS::InsertRHPoint(const TRHPoint& p) {
  auto l = RHPoints.Lock();
  l.PushHead(p);
  ++RHPointCount;
  if (p.rough != 0) ++RoughCount;
  if (p.hard != 0) ++HardCount;
}

void TKVTBitmapHDS::ClearDepthPoints() { DepthPoints.Clear(); }
void TKVTBitmapHDS::ClearRHPoints() { RHPoints.Clear(); }
void TKVTBitmapHDS::ClearLandPoints() { TDepthPoints().swap(LandPoints); }

// ---- coordinates -------------------------------------------------------------

namespace {

double MercY(double latitude) { return R * std::log(std::tan((45.0 + latitude / 2.0) * kDeg)); }

}  // namespace

void TKVTBitmapHDS::SetRasterOrigin(double latitude, double longitude) {
  Lon0To360 = longitude > 90 || longitude < -120;
  if (Lon0To360 && longitude < 0) longitude += 360;
  SetLongitudes0To360(Lon0To360);
  OriginX = int32_t(std::nearbyint(R * longitude * kDeg / CellSize));
  OriginY = int32_t(std::nearbyint(MercY(latitude) / CellSize));
}

void TKVTBitmapHDS::LatLongToCell(double latitude, double longitude, float& x, float& y) const {
  if (Lon0To360 && longitude < 0) longitude += 360;
  x = float(R * longitude * kDeg / CellSize - OriginX);
  y = float(MercY(latitude) / CellSize - OriginY);
}

void TKVTBitmapHDS::LatLongToCellIndex(double latitude, double longitude, int32_t& x, int32_t& y) const {
  if (Lon0To360 && longitude < 0) longitude += 360;
  x = int32_t(std::nearbyint(R * longitude * kDeg / CellSize)) - OriginX;
  y = int32_t(std::nearbyint(MercY(latitude) / CellSize)) - OriginY;
}

void TKVTBitmapHDS::MercToCell(double mx, double my, float& x, float& y) const {
  // West of the prime meridian lies past 180 degrees in 0..360 mode.
  if (Lon0To360 && mx < 0) mx += 2 * std::numbers::pi * R;
  x = float(mx / CellSize - OriginX);
  y = float(my / CellSize - OriginY);
}

void TKVTBitmapHDS::MercToCellIndex(double mx, double my, int32_t& x, int32_t& y) const {
  if (Lon0To360 && mx < 0) mx += 2 * std::numbers::pi * R;
  x = int32_t(std::nearbyint(mx / CellSize)) - OriginX;
  y = int32_t(std::nearbyint(my / CellSize)) - OriginY;
}

void TKVTBitmapHDS::CellToMerc(float x, float y, double& mx, double& my) const {
  mx = (OriginX + double(x)) * CellSize;
  my = (OriginY + double(y)) * CellSize;
}

void TKVTBitmapHDS::CellIndexToMerc(int32_t x, int32_t y, double& mx, double& my) const {
  mx = (double(OriginX) + x) * CellSize;
  my = (double(OriginY) + y) * CellSize;
}

void TKVTBitmapHDS::CellToLatLong(float x, float y, double& latitude, double& longitude) const {
  double mx, my;
  CellToMerc(x, y, mx, my);
  latitude = 90.0 - 2.0 * std::atan(std::exp(-my / R)) / kDeg;
  longitude = mx / R / kDeg;
  if (longitude > 180) longitude -= 360;
}

void TKVTBitmapHDS::CellIndexToLatLong(int32_t x, int32_t y, double& latitude, double& longitude) const {
  double mx, my;
  CellIndexToMerc(x, y, mx, my);
  latitude = 90.0 - 2.0 * std::atan(std::exp(-my / R)) / kDeg;
  longitude = mx / R / kDeg;
  if (longitude > 180) longitude -= 360;
}

// ---- sampling ------------------------------------------------------------------

float TKVTBitmapHDS::Interpolated(const TOpenIntArray& r, float x, float y) const {
  if (!r.Allocated()) return 0.0f;
  const float top = float(n_ - 2);
  const float rx = std::clamp(x - float(WindowLeft), 0.0f, top);
  const float ry = std::clamp(y - float(WindowBottom), 0.0f, top);
  const int ix = int(rx), iy = int(ry);
  const float fx = rx - ix, fy = ry - iy;
  if (fx + fy <= 1.0f) {
    const float h = r(ix, iy);
    return h + (r(ix + 1, iy) - h) * fx + (r(ix, iy + 1) - h) * fy;
  }
  const float h = r(ix + 1, iy + 1);
  return h + (r(ix, iy + 1) - h) * (1 - fx) + (r(ix + 1, iy) - h) * (1 - fy);
}

float TKVTBitmapHDS::InterpolatedHeight(float x, float y) {
  TReadGuard g(Lock);
  return Interpolated(Heights, x, y);
}
float TKVTBitmapHDS::InterpolatedRough(float x, float y) {
  TReadGuard g(Lock);
  return Interpolated(Roughness, x, y);
}
float TKVTBitmapHDS::InterpolatedHard(float x, float y) {
  TReadGuard g(Lock);
  return Interpolated(Hardness, x, y);
}

uint8_t TKVTBitmapHDS::RHClassAt(float x, float y) {
  TReadGuard g(Lock);
  if (!RHClasses.Allocated()) return 0;
  const float top = float(n_ - 2);
  const int ix = int(std::clamp(x - float(WindowLeft), 0.0f, top));
  int iy = int(std::clamp(y - float(WindowBottom), 0.0f, top));
  if (iy == 0) iy = 1;
  return RHClasses(n_ - iy, ix);
}

void TKVTBitmapHDS::RangeOver(const TOpenIntArray& r, int x0, int x1, int y0, int y1, float& min, float& max) {
  TReadGuard g(Lock);
  const bool lake = LakeRecord.LakeMode != 0;
  const double sea = double(LakeRecord.SeaHeight) * HalvorixRecord.HeightScale;
  bool any = false;
  float lo = 0, hi = 0;
  for (int x = std::max(x0, 0); x <= std::min(x1, n_ - 1); ++x)
    for (int y = std::max(y0, 0); y <= std::min(y1, n_ - 1); ++y) {
      const float v = r(x, y);
      if (!lake && !(v < sea)) continue;
      if (!any) lo = hi = v, any = true;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  if (any) {
    min = lo;
    max = hi;
  } else {
    min = -10;
    max = 0;
  }
}

void TKVTBitmapHDS::GetHeightRange(float& min, float& max) { RangeOver(Heights, 0, n_ - 1, 0, n_ - 1, min, max); }

void TKVTBitmapHDS::GetViewHeightRange(float& min, float& max) {
  const int x0 = std::max(0, BoatX - n_ / 4 - WindowLeft), y0 = std::max(0, BoatY - n_ / 4 - WindowBottom);
  RangeOver(Heights, x0, std::min(x0 + n_ / 2, n_ - 1), y0, std::min(y0 + n_ / 2, n_ - 1), min, max);
}

void TKVTBitmapHDS::GetNearHeightRange(float& min, float& max) {
  const int x0 = std::max(0, BoatX - n_ / 8 - WindowLeft), y0 = std::max(0, BoatY - n_ / 8 - WindowBottom);
  RangeOver(Heights, x0, std::min(x0 + n_ / 4, n_ - 1), y0, std::min(y0 + n_ / 4, n_ - 1), min, max);
}

void TKVTBitmapHDS::GetViewRect(int& left, int& top, int& right, int& bottom) {
  TReadGuard g(Lock);
  const int a = BoatX + n_ / 2, b = BoatY + n_ / 2;
  left = n_ - a;
  top = b;
  right = -a;
  bottom = b - n_;
}

// ---- shaded relief -----------------------------------------------------------------

double TKVTBitmapHDS::ReliefScale() {
  // The extremes of the raster as it stands: re-grids change the heights
  // after the build that set MaxHeight and MinHeight (a first build over an
  // empty database is flat, and its soundings arrive by re-grids).
  const int16_t* h = Heights.Data();
  const auto [lowest, highest] = std::minmax_element(h, h + size_t(n_) * size_t(n_));
  const int16_t top = *highest, bottom = *lowest;
  // A flat raster has every normal straight up (128, 128, 255): the relief
  // unit lights it evenly. A white picture would not be flat there: the
  // dot product with the light's colour would light or black out the whole
  // terrain by the light's direction.
  double range = (top > 0 && bottom < 0) ? -double(bottom) : double(top) - bottom;
  // The slope scale is the strength over the raster's height range, per
  // cell. Over a small range in fine cells (a bay of 10 m at 5 m cells) that
  // draws the seabed some 30 times steeper than it is: a 0.1 m step becomes
  // a 30-degree cliff and a channel's flank turns so far from the light that
  // the Dot3 unit gives it 0, black at night. So the range is at least what
  // draws slopes kMostRelief times the seabed's own at the base strength.
  const double metresPerUnit = HalvorixRecord.HeightScale > 0 ? 1.0 / HalvorixRecord.HeightScale : 1.0;
  if (range > 0 && CellSize > 0) range = std::max(range, kBaseShading * CellSize / metresPerUnit / kMostRelief);
  return range > 0 ? Shading / range : 0.0;
}

void TKVTBitmapHDS::DrawRelief(QImage& img, double s, int x0, int x1, int y0, int y1) {
  auto round = [](double v) { return int(std::nearbyint(v)); };
  // A cell's slope is the height difference two cells either side of it,
  // over the three rows (or columns) through it weighted 1, 2, 1: heights
  // come in 0.1 m steps (Inshore), and a one-cell difference draws every
  // step of a gentle slope as a line of cliffs and every lone raised cell
  // as a dot. At the raster's edge the difference is one-sided.
  // The raster is stored by columns: the loop runs down them, reading
  // five whole columns, and writes the picture's pixels across its rows.
  // The heights are those before rounding where a build made them, each
  // within half a unit of its raster height (see ReliefHeight).
  const int cx0 = std::max(x0 - 2, 0), cx1 = std::min(x1 + 2, n_ - 1);
  const int ry0 = std::max(y0 - 2, 0), ry1 = std::min(y1 + 2, n_ - 1);
  static thread_local std::vector<float> relief;
  if (relief.size() < size_t(cx1 - cx0 + 1) * size_t(n_)) relief.resize(size_t(cx1 - cx0 + 1) * size_t(n_));
  const bool unrounded = UnroundedHeights.Size() == n_;
  for (int j = cx0; j <= cx1; ++j) {
    const int16_t* h = Heights.Data() + size_t(j) * size_t(n_);
    float* out = relief.data() + size_t(j - cx0) * size_t(n_);
    if (unrounded) {
      const float* u = UnroundedHeights.Data() + size_t(j) * size_t(n_);
      for (int i = ry0; i <= ry1; ++i) out[i] = ReliefHeight(h[i], u[i]);
    } else {
      for (int i = ry0; i <= ry1; ++i) out[i] = float(h[i]);
    }
  }
  auto column = [&](int j) -> const float* { return relief.data() + size_t(j - cx0) * size_t(n_); };
  uchar* bits = img.bits();
  const qsizetype stride = img.bytesPerLine();
  // The tilt eases towards atan(kSteepestRelief) and never passes it: the
  // light (38.7 degrees up) still reaches a slope turned from it, so no
  // slope goes black at night, at any strength. (A flat cell's f is 1.)
  // A power of two: multiplying by its inverse divides to the bit.
  const double steepness = 1.0 / (kSteepestRelief * kSteepestRelief);
  auto pixel = [&](double dx, double dy) {
    const double g = (dx * dx + dy * dy) * steepness;
    const double f = 1.0 / std::sqrt(1.0 + g);
    dx *= f;
    dy *= f;
    const double q = 1.0 / std::sqrt(dx * dx + dy * dy + 1.0);
    return qRgba(round(std::clamp(dx * q, -1.0, 1.0) * 127 + 128), round(std::clamp(dy * q, -1.0, 1.0) * 127 + 128),
                 round(q * 127 + 128), 255);
  };
  // A column's slopes first, then their pixels two at a time (the same
  // operations, so the same pixels), into a strip of kStrip columns that is
  // then copied row by row: written straight down a column, each pixel sat
  // a row (4 KB at 1024) below the last, in the same few cache sets.
  constexpr int kStrip = 16;
  static thread_local std::vector<double> slopeX, slopeY;
  static thread_local std::vector<QRgb> strip;
  if (slopeX.size() < size_t(n_)) slopeX.resize(size_t(n_)), slopeY.resize(size_t(n_));
  if (strip.size() < size_t(n_) * kStrip) strip.resize(size_t(n_) * kStrip);
  // A column's sums down three rows (1, 2, 1) serve the two columns two
  // either side of it; kept for the last five columns.
  static thread_local std::vector<double> down, across;
  if (down.size() < 5 * size_t(n_)) down.resize(5 * size_t(n_)), across.resize(size_t(n_));
  int held[5] = {-1, -1, -1, -1, -1};
  auto sumsDown = [&](int c) -> const double* {
    double* d = down.data() + size_t(c % 5) * size_t(n_);
    if (held[c % 5] != c) {
      const float* h = column(c);
      for (int i = y0; i <= y1; ++i) {
        const int r0 = std::max(i - 1, 0), r1 = std::min(i + 1, n_ - 1);
        d[i] = double(h[r0]) + 2.0 * h[i] + h[r1];
      }
      held[c % 5] = c;
    }
    return d;
  };
  for (int js = x0; js <= x1; js += kStrip) {
    const int je = std::min(js + kStrip - 1, x1);
    for (int j = js; j <= je; ++j) {
      QRgb* out = strip.data() + (j - js);
      auto put = [&](int i, QRgb v) { out[size_t(i - y0) * kStrip] = v; };
      const int c0 = std::max(j - 1, 0), c1 = std::min(j + 1, n_ - 1);
      const int j0 = std::max(j - 2, 0), j1 = std::min(j + 2, n_ - 1);
      const float *left = column(c0), *mid = column(j), *right = column(c1);
      const double *west = sumsDown(j0), *east = sumsDown(j1);
      for (int i = ry0; i <= ry1; ++i) across[size_t(i)] = double(left[i]) + 2.0 * mid[i] + right[i];
      const double xs = j1 > j0 ? s / (4.0 * (j1 - j0)) : 0.0;
      for (int i = y0; i <= y1; ++i) {
        const int i0 = std::max(i - 2, 0), i1 = std::min(i + 2, n_ - 1);
        slopeX[size_t(i)] = (east[i] - west[i]) * xs;
        slopeY[size_t(i)] = i1 > i0 ? (across[size_t(i0)] - across[size_t(i1)]) * s / (4.0 * (i1 - i0)) : 0.0;
      }
      int i = y0;
#if defined(__SSE2__)
      const __m128d one = _mm_set1_pd(1.0), lo = _mm_set1_pd(-1.0), scale = _mm_set1_pd(127.0),
                    mid128 = _mm_set1_pd(128.0), steep = _mm_set1_pd(steepness);
      for (; i + 1 <= y1; i += 2) {
        __m128d dx = _mm_loadu_pd(&slopeX[size_t(i)]), dy = _mm_loadu_pd(&slopeY[size_t(i)]);
        const __m128d g = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), steep);
        const __m128d f = _mm_div_pd(one, _mm_sqrt_pd(_mm_add_pd(one, g)));
        dx = _mm_mul_pd(dx, f);
        dy = _mm_mul_pd(dy, f);
        const __m128d q =
            _mm_div_pd(one, _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), one)));
        auto level = [&](__m128d v) {  // clamp to -1 .. 1, to 1 .. 255, rounded to the nearest (even)
          v = _mm_max_pd(lo, _mm_min_pd(_mm_mul_pd(v, q), one));
          return _mm_cvtpd_epi32(_mm_add_pd(_mm_mul_pd(v, scale), mid128));
        };
        alignas(16) int32_t r[4], gr[4], bl[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(r), level(dx));
        _mm_store_si128(reinterpret_cast<__m128i*>(gr), level(dy));
        _mm_store_si128(reinterpret_cast<__m128i*>(bl), _mm_cvtpd_epi32(_mm_add_pd(_mm_mul_pd(q, scale), mid128)));
        put(i, qRgba(r[0], gr[0], bl[0], 255));
        put(i + 1, qRgba(r[1], gr[1], bl[1], 255));
      }
#endif
      for (; i <= y1; ++i) put(i, pixel(slopeX[size_t(i)], slopeY[size_t(i)]));
    }
    for (int i = y0; i <= y1; ++i)
      std::memcpy(reinterpret_cast<QRgb*>(bits + i * stride) + js, strip.data() + size_t(i - y0) * kStrip,
                  size_t(je - js + 1) * sizeof(QRgb));
  }
}

void TKVTBitmapHDS::MakeNormal() {
  try {
    reliefX0_ = 1, reliefX1_ = 0;
    reliefScale_ = -1;
    QImage img(n_, n_, QImage::Format_ARGB32);
    if (Heights.Size() != n_ || n_ <= 0) {
      img.fill(qRgba(128, 128, 255, 255));
      ShadedRelief = img;
      return;
    }
    const double s = ReliefScale();
    DrawRelief(img, s, 0, n_ - 1, 0, n_ - 1);
    ShadedRelief = img;
    reliefScale_ = s;
    reliefKey_ = ShadedRelief.cacheKey();
  } catch (const std::exception& e) {
    ShowUserMessage(std::string("Error in MakeNormal: ") + e.what());
  }
}

void TKVTBitmapHDS::MakeNormalOver(int x0, int y0, int x1, int y1) {
  // The picture must be the one made last (nothing drew on it since: any
  // change gives it a new cache key) with the scale that still holds.
  const bool same = Heights.Size() == n_ && n_ > 0 && reliefScale_ >= 0 && !ShadedRelief.isNull() &&
                    ShadedRelief.cacheKey() == reliefKey_ && ShadedRelief.width() == n_ &&
                    ShadedRelief.height() == n_ && ShadedRelief.format() == QImage::Format_ARGB32;
  if (!same || x0 > x1 || y0 > y1 || ReliefScale() != reliefScale_) {
    MakeNormal();
    return;
  }
  try {
    TWriteGuard g(Lock);
    DrawRelief(ShadedRelief, reliefScale_, std::max(x0 - 2, 0), std::min(x1 + 2, n_ - 1), std::max(y0 - 2, 0),
               std::min(y1 + 2, n_ - 1));
    reliefKey_ = ShadedRelief.cacheKey();
  } catch (const std::exception& e) {
    ShowUserMessage(std::string("Error in MakeNormal: ") + e.what());
  }
}

// ---- tiles -----------------------------------------------------------------------

void TKVTBitmapHDS::StartPreparingData(sg::THeightData* tile) {
  if (!Heights.Allocated() && LoaderState == 2) LoadRasterAt(float(tile->XLeft()), float(tile->YTop()));
  // The tile waits for a build in progress. Where no wait may run (a paint
  // served by the loader's own wait) it takes the last raster while the
  // build still reads its sources, and has no data while the raster is
  // written; the build's end marks every tile dirty either way.
  WaitUntil([this] { return LoaderState == 2; }, {true, 5});
  {
    TReadGuard g(Lock);
    const int xl = tile->XLeft(), yt = tile->YTop(), size = tile->Size();
    if (!RasterReadable() || xl < WindowLeft || xl + size - 1 > WindowRight || yt < WindowBottom ||
        yt + size - 1 > WindowTop) {
      tile->SetDataState(sg::THeightDataState::None);
      return;
    }
    tile->Allocate(sg::THeightDataType::SmallInt);
    for (int i = 0; i < size; ++i) {
      int16_t* row = tile->SmallIntRow(i);
      for (int j = 0; j < size; ++j) row[j] = Heights(xl + j - WindowLeft, yt + i - WindowBottom);
    }
  }
  if (tile->RequestedType() != sg::THeightDataType::SmallInt) tile->ConvertTo(tile->RequestedType());
  sg::THeightDataSource::StartPreparingData(tile);
}

// ---- drivers -------------------------------------------------------------------------

TGridContext TKVTBitmapHDS::Context() {
  TGridContext ctx;
  ctx.cellSize = CellSize;
  ctx.manyFileSamples = ManyFileSamples;
  ctx.databaseCells = DatabaseCells;
  ctx.smoothLevel = HalvorixRecord.SmoothLevel;
  ctx.thinSize = &ThinSize;
  ctx.totalCount = &ExtraSamples;
  ctx.secondCount = &FileSamples;
  ctx.errors = &LastError;
  ctx.progress = [this](int w, int l) { Post(kProgressBarMessage, w, l); };
  return ctx;
}

std::unique_ptr<TGrid> TKVTBitmapHDS::GridDepth(TDepthPoints& points, int fixedCount, int startSize,
                                                const TCellRect& rect, double c) {
  TGridContext ctx = Context();
  ctx.store = &gridStore_;
  return hx::GridDepth(points, fixedCount, startSize, rect, c, {MercWest, MercEast, MercSouth, MercNorth}, ctx);
}

std::unique_ptr<TGrid> TKVTBitmapHDS::GridRH(int selector, const TRHPoints& points, int limit, const TCellRect& rect,
                                             double c) {
  TGridContext ctx = Context();
  ctx.store = &gridStore_;
  return hx::GridRH(selector, points, limit, rect, c, {MercWest, MercEast, MercSouth, MercNorth}, ctx);
}

std::unique_ptr<TGrid> TKVTBitmapHDS::GridLand(TDepthPoints& points, const TCellRect& rect, double c) {
  TGridContext ctx = Context();
  ctx.store = &gridStore_;
  return hx::GridLand(points, rect, c, {MercWest, MercEast, MercSouth, MercNorth}, ctx);
}

std::unique_ptr<TGrid> TKVTBitmapHDS::RegridDepthWindow(TDepthPoints& points, int fixedCount, const TCellRect& rect,
                                                        double c, const TGridBounds& b) {
  TGridContext ctx = Context();
  return hx::RegridDepthWindow(points, fixedCount, rect, c, b, ctx);
}

std::unique_ptr<TGrid> TKVTBitmapHDS::RegridRHWindow(int selector, const TRHPoints& points, int limit,
                                                     const TCellRect& rect, double c, const TGridBounds& b) {
  TGridContext ctx = Context();
  return hx::RegridRHWindow(selector, points, limit, rect, c, b, ctx);
}

void TKVTBitmapHDS::Post(int message, int w, int l) {
  if (ProgressWindow && !quietBuild_) ProgressWindow->Post(message, w, l);
}

}  // namespace hx
