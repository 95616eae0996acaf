#pragma once
// The chart's map layers, rendered from the height source's rasters into
// 24-bit images that the terrain wears as textures and the 2D map shows:
// land (band textures above the water), depth colours (the depth palette
// below it) and the seabed layer (roughness/hardness colours, with a mask
// that whitens cells far from any sounding). No window and no GL here, so
// the passes can be tested and timed on synthetic rasters.
//
// Layer pixel (column j, row i) shows raster cell (j, N - 1 - i): row 0 is
// the raster's north edge.
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>

#include "store/BitmapHDS.h"
#include "store/Grid.h"

namespace hx {
class TDepthPalette;
}

namespace hx::chart {

// Uniform whole numbers 0 .. n - 1; the window seeds its own, tests inject
// theirs so that band borders are repeatable.
using TRandomInt = std::function<int(int n)>;
TRandomInt DefaultLayerRandom();

// The window's own source (what DefaultLayerRandom wraps): a xorshift
// generator, cheap enough to draw for every cell of a band border. Copies
// share one state.
struct TLayerXorShift {
  std::shared_ptr<uint32_t> State;
  int operator()(int n) const { return Draw(*State, n); }
  // One draw from a state held elsewhere (a pass keeps it in a register).
  static int Draw(uint32_t& state, int n) {
    uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return n <= 1 ? 0 : int(uint64_t(x) * uint32_t(n) >> 32);
  }
};

// The land colour of a cell a height D above the water, from the loaded land
// texture set (A below 50, B up to 1000, C from 2000, D from 12000, ragged
// borders in between by the random source and the band last read). The
// texture pixel is taken at (column mod width, row mod height); a texture
// that did not load answers grey.
class TLandColours {
 public:
  explicit TLandColours(TRandomInt random);
  QRgb At(double d, int column, int row);
  // Passes going row by row announce each row (a faster texture lookup).
  void BeginRow(int row);
  // Texture index 0 .. 3 (A .. D) at a column of the announced row; leaves
  // the band flags alone.
  QRgb RowPixel(int index, int column) const {
    const TTex& t = tex_[index];
    return t.line[t.pow2 ? column & (t.w - 1) : column % t.w];
  }
  // The announced row of every texture with its column mask, when all four
  // are a power of two wide (else false).
  bool RowMasks(const QRgb** line, int* mask) const {
    for (int k = 0; k < 4; ++k) {
      if (!tex_[k].pow2) return false;
      line[k] = tex_[k].line;
      mask[k] = tex_[k].w - 1;
    }
    return true;
  }
  // The band flags the last lookups left (B read last, D read last).
  bool BLast = false, DLast = false;
  // A draw 0 .. n - 1 from the random source.
  int Random(int n) { return xorShift_.State ? xorShift_(n) : random_(n); }
  // The state of the random source when it is the window's own xorshift
  // (nullptr otherwise), for passes that draw without a call.
  uint32_t* XorShiftState() const { return xorShift_.State.get(); }

 private:
  QRgb Pixel(int index, int column, int row) const;
  TRandomInt random_;
  TLayerXorShift xorShift_;  // set when random_ is one: called without the wrapper
  struct TTex {
    const uchar* bits = nullptr;
    qsizetype bpl = 0;
    int w = 0, h = 0;
    bool pow2 = false;
    const QRgb* line = nullptr;  // the announced row
  } tex_[4];
  int row_ = -1;
};

// The depth colour (0xRRGGBB) of a height H below the water: the first band
// whose upper bound reaches H (the last band when none does), blended inside
// the band with a smooth palette. White for an empty palette.
uint32_t DepthColour(const TDepthPalette& palette, double h);

// The colour of every 16-bit height at or below the water, looked up once per
// pass instead of once per cell.
class TDepthColourTable {
 public:
  TDepthColourTable(const TDepthPalette& palette, double waterLevel);
  // 0xRRGGBB; white at the water level itself.
  uint32_t At(int16_t h) const { return table_[size_t(int(h) + 32768)]; }
  // The entry of height 0, for passes that index by height themselves.
  const uint32_t* Zero() const { return table_.data() + 32768; }

 private:
  std::vector<uint32_t> table_;
};

// Layer 0: white, then every cell above the water level its land colour.
void RenderLandLayer(QImage& layer, const TOpenIntArray& heights, double waterLevel, TLandColours& land);
// Layer 1: every cell at or below the water level its depth colour; the
// others keep theirs.
void RenderDepthLayer(QImage& layer, const TOpenIntArray& heights, double waterLevel, const TDepthPalette& palette);

// What the seabed layer reads.
struct TRHLayerInput {
  const TOpenIntArray* Heights = nullptr;
  const TOpenIntArray* Roughness = nullptr;
  const TOpenIntArray* Hardness = nullptr;
  double WaterLevel = 0;
  bool Interpolate = false;           // RHInterpolate 1: every wet cell coloured
  const QImage* TrackMask = nullptr;  // without interpolation: white stays white
  // 0x00BBGGRR for a cell's roughness and hardness.
  std::function<int32_t(int32_t rough, int32_t hard)> ColourAt;
  // With a class raster: its class index for hardness and roughness.
  TOpenShortIntArray* Classes = nullptr;
  std::function<int(int32_t hard, int32_t rough)> ClassIndexAt;
};
// Layer 7.
void RenderRHLayer(QImage& layer, const TRHLayerInput& in, TLandColours& land);

// The mask of cells near a roughness/hardness sounding: 8-bit, white, with a
// black disc of radius 15 pixels around each sounding. Soundings arrive at
// the head of their list; only those not yet drawn are drawn unless a full
// rebuild was asked for.
class TRHTrackMask {
 public:
  static constexpr int kRadius = 15;
  QImage Mask;
  int DrawnCount = 0;
  bool FullRebuild = false;

  // The pixel of a Mercator position: ((x - X0) * Kx, (Y0 - y) * Ky), rounded.
  double X0 = 0, Y0 = 0, Kx = 1, Ky = 1;
  // Sets the mapping from the Mercator positions of pixels (0, 0) and
  // (1024, 1024) of the map window.
  void SetWindow(double x0, double y0, double x1024, double y1024);

  // Draws the new points (all with FullRebuild, which is then cleared).
  void Update(const TRHPoints& points, int size);
  // One disc (clipped to the mask).
  void Disc(int cx, int cy);
};

}  // namespace hx::chart
