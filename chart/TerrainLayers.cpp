#include "chart/TerrainLayers.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scene/HalvorixTexturing.h"
#include "store/DepthPalette.h"

namespace hx::chart {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

inline void Put(uchar* p, uint32_t rgb) {
  p[0] = uchar(rgb >> 16);
  p[1] = uchar(rgb >> 8);
  p[2] = uchar(rgb);
}

// 0x00BBGGRR (a stored colour value) as 0xRRGGBB.
inline uint32_t FromWin(int32_t c) {
  const uint32_t v = uint32_t(c);
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

#if defined(__SSE2__)
// Rows k of t are cells (j + c, y + 7 - k) for c = 0 .. 7 of a block read
// from eight columns of the raster: an 8 x 8 transpose, turned upside down.
inline void Transpose8(const int16_t* h, size_t n, size_t j, size_t y, int16_t* out, size_t stride) {
  __m128i r[8];
  for (size_t c = 0; c < 8; ++c) r[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + (j + c) * n + y));
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  const __m128i t[8] = {_mm_unpacklo_epi64(b0, b4), _mm_unpackhi_epi64(b0, b4), _mm_unpacklo_epi64(b1, b5),
                        _mm_unpackhi_epi64(b1, b5), _mm_unpacklo_epi64(b2, b6), _mm_unpackhi_epi64(b2, b6),
                        _mm_unpacklo_epi64(b3, b7), _mm_unpackhi_epi64(b3, b7)};
  for (size_t k = 0; k < 8; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (7 - k) * stride), t[k]);
}
#endif

// Hands each pixel row i the heights of its cells (j, n - 1 - i), j = 0 ..
// n - 1. The raster is stored by columns: strips of rows are turned into
// rows through a small buffer, whose rows are padded so that they do not
// all fall into the same cache sets (the raster's columns are a power of two
// bytes apart). With SSE2 the turning goes by 8 x 8 blocks.
template <size_t K, typename F>
void ForRowsOf(const std::array<const int16_t*, K>& rasters, int n, F&& row) {
  constexpr int kStrip = 16;
  const size_t stride = size_t(n) + 32, block = size_t(kStrip) * stride;
  std::vector<int16_t> strip(K * block);
  const auto rowsOf = [&](int k) {
    std::array<const int16_t*, K> r;
    for (size_t m = 0; m < K; ++m) r[m] = strip.data() + m * block + size_t(k) * stride;
    return r;
  };
#if defined(__SSE2__)
  if (n % kStrip == 0) {
    for (int i0 = 0; i0 < n; i0 += kStrip) {
      // Row k of the strip is row i0 + k: cell y = n - 1 - i0 - k.
      const size_t y0 = size_t(n - i0 - kStrip);
      for (size_t m = 0; m < K; ++m)
        for (size_t j = 0; j < size_t(n); j += 8)
          for (size_t yb = 0; yb < size_t(kStrip); yb += 8)
            Transpose8(rasters[m], size_t(n), j, y0 + yb,
                       strip.data() + m * block + (size_t(kStrip) - 8 - yb) * stride + j, stride);
      for (int k = 0; k < kStrip; ++k) row(i0 + k, rowsOf(k));
    }
    return;
  }
#endif
  for (int i0 = 0; i0 < n; i0 += kStrip) {
    const int rows = std::min(kStrip, n - i0);
    for (size_t m = 0; m < K; ++m) {
      int16_t* out = strip.data() + m * block + size_t(rows - 1) * stride;
      for (int j = 0; j < n; ++j) {
        const int16_t* col = rasters[m] + size_t(j) * size_t(n) + size_t(n - i0 - rows);
        // col[0 .. rows - 1] are cells y = n - i0 - rows .. n - i0 - 1: rows i0 + rows - 1 .. i0.
        int16_t* o = out + j;
        for (int k = 0; k < rows; ++k, o -= stride) *o = col[k];
      }
    }
    for (int k = 0; k < rows; ++k) row(i0 + k, rowsOf(k));
  }
}

template <typename F>
void ForRows(const int16_t* h, int n, F&& row) {
  ForRowsOf<1>({h}, n, [&](int i, const std::array<const int16_t*, 1>& cells) { row(i, cells[0]); });
}

// The least whole height H with H - L >= d, so that for whole heights
// H - L < d is H < Edge(L, d), exactly as the double sum compares.
int Edge(double L, double d) {
  const double lo = -70000, hi = 70000;
  double e = std::clamp(std::ceil(L + d), lo, hi);
  while (e > lo && (e - 1) - L >= d) e -= 1;
  while (e < hi && e - L < d) e += 1;
  return int(e);
}

void Prepare(QImage& layer, int n) {
  if (layer.width() != n || layer.height() != n || layer.format() != QImage::Format_RGB888)
    layer = QImage(n, n, QImage::Format_RGB888);
}

}  // namespace

TRandomInt DefaultLayerRandom() {
  // The band borders need no better generator.
  return TLayerXorShift{std::make_shared<uint32_t>(std::random_device{}() | 1u)};
}

// ---- land -------------------------------------------------------------------------

TLandColours::TLandColours(TRandomInt random) : random_(std::move(random)) {
  if (!random_) random_ = DefaultLayerRandom();
  if (const TLayerXorShift* x = random_.target<TLayerXorShift>()) xorShift_ = *x;
  // A texture that did not load reads as one grey pixel.
  static const QRgb kGrey = scene::kMissingLandTexture;
  for (int i = 0; i < 4; ++i) {
    TTex& t = tex_[i];
    t.line = &kGrey;
    t.w = t.h = 1;
    t.pow2 = true;
    const QImage& img = scene::LandTexture(i + 1);
    if (img.isNull() || img.width() == 0 || img.height() == 0) continue;
    // The set is kept as 32-bit pixels; anything else is read through a copy.
    if (img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32) continue;
    t.bits = img.constBits();
    t.bpl = img.bytesPerLine();
    t.w = img.width();
    t.h = img.height();
    t.pow2 = (t.w & (t.w - 1)) == 0 && (t.h & (t.h - 1)) == 0;
    t.line = reinterpret_cast<const QRgb*>(t.bits);
  }
}

void TLandColours::BeginRow(int row) {
  row_ = row;
  for (TTex& t : tex_)
    if (t.bits) t.line = reinterpret_cast<const QRgb*>(t.bits + qsizetype(t.pow2 ? row & (t.h - 1) : row % t.h) * t.bpl);
}

QRgb TLandColours::Pixel(int index, int column, int row) const {
  const TTex& t = tex_[index];
  if (!t.bits) return scene::kMissingLandTexture;
  if (row == row_ && t.pow2) return t.line[column & (t.w - 1)];
  if (t.pow2)
    return reinterpret_cast<const QRgb*>(t.bits + qsizetype(row & (t.h - 1)) * t.bpl)[column & (t.w - 1)];
  const int x = column % t.w, y = row % t.h;
  return reinterpret_cast<const QRgb*>(t.bits + qsizetype(y) * t.bpl)[x];
}

QRgb TLandColours::At(double d, int column, int row) {
  // The flags follow the texture read, as the band lookups keep them.
  auto A = [&] { return Pixel(0, column, row); };
  auto B = [&] {
    BLast = true;
    return Pixel(1, column, row);
  };
  auto C = [&] {
    BLast = DLast = false;
    return Pixel(2, column, row);
  };
  auto D = [&] {
    DLast = true;
    return Pixel(3, column, row);
  };
  if (d < 50) return A();
  if (d < 1000) return B();
  if (d < 1500) {
    if (BLast) return Random(20) < 18 ? B() : C();
    return Random(20) < 18 ? C() : B();
  }
  if (d < 2000) return Random(20) < 15 ? C() : B();
  if (d < 10000) return C();
  if (d < 12000) {
    if (DLast) return Random(60) < 50 ? C() : D();
    return Random(60) <= 50 ? C() : D();
  }
  return D();
}

void RenderLandLayer(QImage& layer, const TOpenIntArray& heights, double waterLevel, TLandColours& land) {
  const int n = heights.Size();
  Prepare(layer, n);
  if (n == 0) return;
  // Every pixel is written: white where the cell is not above the water.
  const int16_t* h = const_cast<TOpenIntArray&>(heights).Data();
  // H > L for whole H is H > floor(L).
  const int top = int(std::clamp<double>(std::floor(waterLevel), -32769, 32767));
  // Each whole height's band, worked out once per pass: 0 .. 3 the textures
  // A .. D, 4 white, 5 .. 7 the ragged borders, which draw from the random
  // source (1000 .. 1500, 1500 .. 2000, 10000 .. 12000 above the water).
  std::vector<uint8_t> code(65536, 4);
  const auto mark = [&](int from, int to, uint8_t c) {  // whole heights from .. to - 1
    from = std::clamp(from, -32768, 32768);
    to = std::clamp(to, -32768, 32768);
    if (from < to) std::fill(code.begin() + (from + 32768), code.begin() + (to + 32768), c);
  };
  const int e50 = Edge(waterLevel, 50), e1000 = Edge(waterLevel, 1000), e1500 = Edge(waterLevel, 1500),
            e2000 = Edge(waterLevel, 2000), e10000 = Edge(waterLevel, 10000), e12000 = Edge(waterLevel, 12000);
  mark(top + 1, e50, 0);
  mark(e50, e1000, 1);
  mark(e1000, e1500, 5);
  mark(e1500, e2000, 6);
  mark(e2000, e10000, 2);
  mark(e10000, e12000, 7);
  mark(e12000, 32768, 3);
  const uint8_t* bandOf = code.data() + 32768;
  // How a band read leaves the flags: kept, then set (B and D read last).
  static constexpr uint8_t keepB[5] = {1, 1, 0, 1, 1}, setB[5] = {0, 1, 0, 0, 0};
  static constexpr uint8_t keepD[5] = {1, 1, 0, 1, 1}, setD[5] = {0, 0, 0, 1, 0};
  static const QRgb white = 0xFFFFFFFF;
  ForRows(h, n, [&](int i, const int16_t* cells) {
    uchar* line = layer.scanLine(i);
    land.BeginRow(i);
    // The rows, masks and flags live in locals: the pixel writes go through
    // uchar pointers, which would otherwise make every one of them reload.
    const QRgb* tex[5];
    int mask[5];
    if (!land.RowMasks(tex, mask)) {
      for (int j = 0; j < n; ++j) {
        const int H = cells[j];
        Put(line + 3 * j, H > top ? land.At(H - waterLevel, j, i) : kWhite);
      }
      return;
    }
    tex[4] = &white;
    mask[4] = 0;
    // Water is the most of most charts: the row starts white and only the
    // land is written.
    std::memset(line, 0xFF, size_t(3) * size_t(n));
    uint8_t bLast = land.BLast, dLast = land.DLast;
    const auto pass = [&](auto&& random) {
      for (int j = 0; j < n; ++j) {
        int b = bandOf[cells[j]];
        if (b == 4) continue;
        if (b > 4) {
          // The border bands without branches on the draw: 5 is B or C by
          // the band last read, 6 is C on a hit, 7 is C on a hit, else D.
          const int r = random(b == 7 ? 60 : 20);
          const int hit = r < (b == 5 ? 18 : b == 6 ? 15 : dLast ? 50 : 51);
          b = b == 5 ? 1 + (hit ^ bLast) : b == 6 ? 1 + hit : 3 - hit;
        }
        bLast = uint8_t((bLast & keepB[b]) | setB[b]);
        dLast = uint8_t((dLast & keepD[b]) | setD[b]);
        Put(line + 3 * j, tex[b][j & mask[b]]);
      }
    };
    if (uint32_t* state = land.XorShiftState()) {
      uint32_t x = *state;
      pass([&x](int range) { return TLayerXorShift::Draw(x, range); });
      *state = x;
    } else {
      pass([&land](int range) { return land.Random(range); });
    }
    land.BLast = bLast != 0;
    land.DLast = dLast != 0;
  });
}

// ---- depth -------------------------------------------------------------------------

uint32_t DepthColour(const TDepthPalette& palette, double h) {
  const int count = palette.Count();
  if (count == 0) return kWhite;
  int k = count - 1;
  for (int i = 0; i < count; ++i)
    if (palette.GetEntry(i).Z2 >= h) {
      k = i;
      break;
    }
  const TDepthPaletteEntry e = palette.GetEntry(k);
  const uint32_t c1 = EntryColour(e.Colour1);
  if (!palette.Smooth) return c1;
  return TDepthPalette::BlendColour(int(std::lround(h - e.Z1)), e.Z2 - e.Z1, c1, EntryColour(e.Colour2));
}

TDepthColourTable::TDepthColourTable(const TDepthPalette& palette, double waterLevel) : table_(65536, kWhite) {
  const int top = int(std::clamp<double>(std::floor(waterLevel), -32769, 32767));
  const int count = palette.Count();
  if (count == 0 || top < -32768) return;
  // Below the first band and above the last the colour no longer changes
  // (the blend is clamped): only the heights in between are worked out.
  const int first = std::clamp(palette.GetEntry(0).Z1, -32768, top + 1);
  const int last = std::clamp(std::max(palette.GetEntry(count - 1).Z2, first), first, top + 1);
  std::fill(table_.begin(), table_.begin() + (first + 32768), DepthColour(palette, first));
  for (int h = first; h < last; ++h) table_[size_t(h + 32768)] = DepthColour(palette, h);
  std::fill(table_.begin() + (last + 32768), table_.begin() + (top + 32768 + 1), DepthColour(palette, last));
  if (double(top) == waterLevel) table_[size_t(top + 32768)] = kWhite;
}

void RenderDepthLayer(QImage& layer, const TOpenIntArray& heights, double waterLevel, const TDepthPalette& palette) {
  const int n = heights.Size();
  if (layer.width() != n || layer.height() != n || layer.format() != QImage::Format_RGB888) {
    Prepare(layer, n);
    layer.fill(Qt::white);
  }
  if (n == 0) return;
  const TDepthColourTable table(palette, waterLevel);
  const int16_t* h = const_cast<TOpenIntArray&>(heights).Data();
  // H <= L for whole H is H <= floor(L).
  const int top = int(std::clamp<double>(std::floor(waterLevel), -32769, 32767));
  const uint32_t* colour = table.Zero();
  ForRows(h, n, [&](int i, const int16_t* cells) {
    uchar* line = layer.scanLine(i);
    for (int j = 0; j < n; ++j) {
      const int H = cells[j];
      if (H <= top) Put(line + 3 * j, colour[H]);
    }
  });
}

// ---- seabed -------------------------------------------------------------------------

void RenderRHLayer(QImage& layer, const TRHLayerInput& in, TLandColours& land) {
  const int n = in.Heights ? in.Heights->Size() : 0;
  Prepare(layer, n);
  if (n == 0) return;
  const bool haveRH = in.Roughness && in.Hardness && in.Roughness->Size() == n && in.Hardness->Size() == n;
  const bool masked = !in.Interpolate && in.TrackMask && in.TrackMask->width() == n && in.TrackMask->height() == n &&
                      in.TrackMask->format() == QImage::Format_Grayscale8;
  const bool classify = in.Classes && in.ClassIndexAt && haveRH && in.Classes->Size() == n;
  const int16_t* heights = const_cast<TOpenIntArray*>(in.Heights)->Data();
  // Without seabed rasters the heights stand in for them (their values unused).
  const int16_t* rough = haveRH ? const_cast<TOpenIntArray*>(in.Roughness)->Data() : heights;
  const int16_t* hard = haveRH ? const_cast<TOpenIntArray*>(in.Hardness)->Data() : heights;
  ForRowsOf<3>({heights, rough, hard}, n, [&](int i, const std::array<const int16_t*, 3>& cells) {
    uchar* line = layer.scanLine(i);
    const uchar* mask = masked ? in.TrackMask->constScanLine(i) : nullptr;
    land.BeginRow(i);
    for (int j = 0; j < n; ++j) {
      const double H = cells[0][j];
      const int32_t r = haveRH ? cells[1][j] : 0;
      const int32_t hd = haveRH ? cells[2][j] : 0;
      if (classify) (*in.Classes)(i, j) = uint8_t(in.ClassIndexAt(hd, r));
      uint32_t c;
      if (H > in.WaterLevel)
        c = land.At(H - in.WaterLevel, j, i) & 0xFFFFFF;
      else if (!in.Interpolate && (!mask || mask[j] == 255))
        c = kWhite;
      else
        c = in.ColourAt && haveRH ? FromWin(in.ColourAt(r, hd)) : kWhite;
      Put(line + 3 * j, c);
    }
  });
}

// ---- the track mask -------------------------------------------------------------------

void TRHTrackMask::SetWindow(double x0, double y0, double x1024, double y1024) {
  X0 = x0;
  Y0 = y0;
  Kx = x1024 != x0 ? 1024.0 / (x1024 - x0) : 1;
  Ky = y0 != y1024 ? 1024.0 / (y0 - y1024) : 1;
}

void TRHTrackMask::Disc(int cx, int cy) {
  const int w = Mask.width(), h = Mask.height();
  for (int dy = -kRadius; dy <= kRadius; ++dy) {
    const int y = cy + dy;
    if (y < 0 || y >= h) continue;
    const int half = int(std::floor(std::sqrt(double(kRadius * kRadius - dy * dy))));
    const int x0 = std::max(0, cx - half), x1 = std::min(w - 1, cx + half);
    if (x0 > x1) continue;
    std::fill(Mask.scanLine(y) + x0, Mask.scanLine(y) + x1 + 1, uchar(0));
  }
}

void TRHTrackMask::Update(const TRHPoints& points, int size) {
  if (FullRebuild) Mask = QImage();
  if (Mask.isNull() || Mask.width() != size) {
    Mask = QImage(size, size, QImage::Format_Grayscale8);
    Mask.fill(255);
    DrawnCount = 0;
  }
  const int count = int(points.size());
  const int fresh = FullRebuild ? count : std::clamp(count - DrawnCount, 0, count);
  for (int k = 0; k < fresh; ++k) {
    const TRHPoint& p = points[size_t(k)];
    const long px = std::lround((double(p.x) - X0) * Kx);
    const long py = std::lround((Y0 - double(p.y)) * Ky);
    if (px >= 0 && px <= size && py >= 0 && py <= size) Disc(int(px), int(py));
  }
  DrawnCount = count;
  FullRebuild = false;
}

}  // namespace hx::chart
