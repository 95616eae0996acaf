/*
 * Paints square raster grids into QImages, one pixel per cell, writing straight into each scan
 * line. Each renderer first gets the image to size through EnsureLayerImage, then walks image rows
 * downwards while reading raster rows upwards, with row = n - 1 - i. Land pixels come from a
 * colour picker made afresh in each call with its own random generator; sea pixels come from the
 * depth palette or from the caller's colour function.
 */
#include "chart/MapLayers.h"

#include <random>

#include "scene/HalvorixTexturing.h"
#include "store/DepthPalette.h"

namespace hx::chart {

namespace {

// Format_RGB32 expects 0xFF in the top byte of a pixel.
QRgb Rgb(uint32_t rrggbb) { return 0xFF000000u | rrggbb; }

// Windows colour (0x00BBGGRR) to 0xRRGGBB.
uint32_t FromWinColour(int32_t c) {
  // Example: 0x000080FF (red FF, green 80, blue 0) becomes 0xFF8000.
  const uint32_t u = uint32_t(c);
  return ((u & 0xFF) << 16) | (u & 0xFF00) | ((u >> 16) & 0xFF);
}

// The generator advances only in the mixed bands, so a pixel's colour there depends on the cells
// visited before it. Repeatable images need the same seed and the same visiting order.
class TLandColours {
 public:
  explicit TLandColours(uint32_t seed) : rng_(seed) {}
  QRgb operator()(int x, int y, double d) {
    using namespace hx::scene;
    if (d < 50) return LandTexturePixelA(x, y);
    if (d < 1000) return LandTexturePixelB(x, y);
    if (d < 1500) {
      // 18 of the 20 possible draws take the dominant texture, about 90 percent; LandTextureBLast
      // chooses which one dominates.
      if (LandTextureBLast()) return Random(20) < 18 ? LandTexturePixelB(x, y) : LandTexturePixelC(x, y);
      return Random(20) < 18 ? LandTexturePixelC(x, y) : LandTexturePixelB(x, y);
    }
    if (d < 2000) return Random(20) < 15 ? LandTexturePixelC(x, y) : LandTexturePixelB(x, y);
    if (d < 10000) return LandTexturePixelC(x, y);
    if (d < 12000) {
      if (LandTextureDLast()) return Random(60) < 50 ? LandTexturePixelC(x, y) : LandTexturePixelD(x, y);
      return Random(60) <= 50 ? LandTexturePixelC(x, y) : LandTexturePixelD(x, y);
    }
    return LandTexturePixelD(x, y);
  }

 private:
  int Random(int n) { return int(rng_() % uint32_t(n)); }
  std::minstd_rand rng_;
};

}  // namespace

void EnsureLayerImage(QImage& image, int size) {
  if (image.isNull() || image.width() != size || image.height() != size) {
    image = QImage(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
  }
}

void RenderLandLayer(QImage& image, const TOpenIntArray& heights, double level, uint32_t seed) {
  const int n = heights.Size();
  EnsureLayerImage(image, n);
  image.fill(Qt::white);
  TLandColours land(seed);
  for (int i = 0; i < n; ++i) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(i));
    const int row = n - 1 - i;
    for (int j = 0; j < n; ++j) {
      const double h = heights(j, row);
      if (h > level) line[j] = land(j, i, h - level);
    }
  }
}

uint32_t DepthColour(const TDepthPalette& palette, double height) {
  const int count = palette.Count();
  if (count == 0) return 0xFFFFFF;
  int k = count - 1;
  // The first match is the right band only if the bands rise by Z2. With Z2 of -50, -20 and 0, a
  // height of -30 takes the second.
  for (int e = 0; e < count; ++e)
    if (palette.GetEntry(e).Z2 >= height) {
      k = e;
      break;
    }
  const TDepthPaletteEntry entry = palette.GetEntry(k);
  const uint32_t c1 = EntryColour(entry.Colour1);
  if (!palette.Smooth) return c1;
  return TDepthPalette::BlendColour(int(height - entry.Z1), entry.Z2 - entry.Z1, c1, EntryColour(entry.Colour2));
}

void RenderDepthLayer(QImage& image, const TOpenIntArray& heights, double level, const TDepthPalette& palette) {
  const int n = heights.Size();
  EnsureLayerImage(image, n);
  for (int i = 0; i < n; ++i) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(i));
    const int row = n - 1 - i;
    for (int j = 0; j < n; ++j) {
      const double h = heights(j, row);
      if (h < level)
        line[j] = Rgb(DepthColour(palette, h));
      else if (h == level)
        line[j] = Rgb(0xFFFFFF);
    }
  }
}

void RenderRHLayer(QImage& image, const TOpenIntArray& heights, const TOpenIntArray& roughness,
                   const TOpenIntArray& hardness, double level,
                   const std::function<int32_t(int32_t, int32_t)>& colour,
                   const std::function<int(int32_t, int32_t)>& classIndex, TOpenShortIntArray* classes) {
  // The smallest of the three sizes keeps every read inside all three rasters.
  const int n = std::min({heights.Size(), roughness.Size(), hardness.Size()});
  EnsureLayerImage(image, n);
  if (classes && classes->Size() != n) classes->Allocate(n);
  TLandColours land(1);
  for (int i = 0; i < n; ++i) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(i));
    const int row = n - 1 - i;
    for (int j = 0; j < n; ++j) {
      const double h = heights(j, row);
      const int32_t r = roughness(j, row), hd = hardness(j, row);
      if (h > level)
        line[j] = land(j, i, h - level);
      else
        line[j] = Rgb(colour ? FromWinColour(colour(r, hd)) : 0);
      // Runs for land cells as well, so the whole array is filled, indexed by image row i rather
      // than raster row.
      if (classes && classIndex) (*classes)(i, j) = uint8_t(classIndex(r, hd));
    }
  }
}

}  // namespace hx::chart
