#include "chart/TerrainLayers.h"

#include <algorithm>
#include <cmath>
#include <random>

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

// Hands each pixel row i the heights of its cells (j, n - 1 - i), j = 0 ..
// n - 1. The raster is stored by columns: strips of rows are turned into
// rows through a small buffer, so the raster is read in order.
template <typename F>
void ForRows(const int16_t* h, int n, F&& row) {
  constexpr int kStrip = 16;
  std::vector<int16_t> strip(size_t(kStrip) * size_t(n));
  for (int i0 = 0; i0 < n; i0 += kStrip) {
    const int rows = std::min(kStrip, n - i0);
    for (int j = 0; j < n; ++j) {
      const int16_t* col = h + size_t(j) * size_t(n) + size_t(n - i0 - rows);
      // col[0 .. rows - 1] are cells y = n - i0 - rows .. n - i0 - 1: rows i0 + rows - 1 .. i0.
      for (int k = 0; k < rows; ++k) strip[size_t(rows - 1 - k) * size_t(n) + size_t(j)] = col[k];
    }
    for (int k = 0; k < rows; ++k) row(i0 + k, strip.data() + size_t(k) * size_t(n));
  }
}

void Prepare(QImage& layer, int n) {
  if (layer.width() != n || layer.height() != n || layer.format() != QImage::Format_RGB888)
    layer = QImage(n, n, QImage::Format_RGB888);
}

}  // namespace

TRandomInt DefaultLayerRandom() {
  // A xorshift generator: the band borders need no more, and it is cheap.
  auto state = std::make_shared<uint32_t>(std::random_device{}() | 1u);
  return [state](int n) {
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return n <= 1 ? 0 : int(uint64_t(x) * uint32_t(n) >> 32);
  };
}

// ---- land -------------------------------------------------------------------------

TLandColours::TLandColours(TRandomInt random) : random_(std::move(random)) {
  if (!random_) random_ = DefaultLayerRandom();
  for (int i = 0; i < 4; ++i) {
    const QImage& img = scene::LandTexture(i + 1);
    if (img.isNull() || img.width() == 0 || img.height() == 0) continue;
    // The set is kept as 32-bit pixels; anything else is read through a copy.
    if (img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32) continue;
    TTex& t = tex_[i];
    t.bits = img.constBits();
    t.bpl = img.bytesPerLine();
    t.w = img.width();
    t.h = img.height();
    t.pow2 = (t.w & (t.w - 1)) == 0 && (t.h & (t.h - 1)) == 0;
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
    if (BLast) return random_(20) < 18 ? B() : C();
    return random_(20) < 18 ? C() : B();
  }
  if (d < 2000) return random_(20) < 15 ? C() : B();
  if (d < 10000) return C();
  if (d < 12000) {
    if (DLast) return random_(60) < 50 ? C() : D();
    return random_(60) <= 50 ? C() : D();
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
  ForRows(h, n, [&](int i, const int16_t* cells) {
    uchar* line = layer.scanLine(i);
    land.BeginRow(i);
    for (int j = 0; j < n; ++j) {
      const int H = cells[j];
      Put(line + 3 * j, H > top ? land.At(H - waterLevel, j, i) & 0xFFFFFF : kWhite);
    }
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
  ForRows(h, n, [&](int i, const int16_t* cells) {
    uchar* line = layer.scanLine(i);
    for (int j = 0; j < n; ++j) {
      const int H = cells[j];
      if (H <= top) Put(line + 3 * j, table.At(int16_t(H)));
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
  for (int i = 0; i < n; ++i) {
    uchar* line = layer.scanLine(i);
    const uchar* mask = masked ? in.TrackMask->constScanLine(i) : nullptr;
    const int y = n - 1 - i;
    land.BeginRow(i);
    for (int j = 0; j < n; ++j) {
      const double H = (*in.Heights)(j, y);
      const int32_t r = haveRH ? (*in.Roughness)(j, y) : 0;
      const int32_t hd = haveRH ? (*in.Hardness)(j, y) : 0;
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
  }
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
