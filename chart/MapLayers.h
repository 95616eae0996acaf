#pragma once
// The 2D map's layer images, made from the height raster: land in the land
// textures' colours, the sea in the depth palette's colours, and the seabed
// classes. Pixel (column j, row i) shows raster cell (j, N - 1 - i), so the
// images are north up.
#include <QImage>
#include <cstdint>
#include <functional>

#include "store/BitmapHDS.h"

namespace hx {
class TDepthPalette;
}

namespace hx::chart {

// A 24-bit square image of the raster's size, white, made when missing or of
// another size.
void EnsureLayerImage(QImage& image, int size);

// Layer 0: white, and every cell above the water level in the land colour of
// its height above the level (the land textures' bands, ragged at the
// borders; seed makes the raggedness repeatable).
void RenderLandLayer(QImage& image, const TOpenIntArray& heights, double waterLevel, uint32_t seed = 1);

// Layer 1: every cell at or below the water level in the palette's colour of
// its height (white at the level itself); other pixels keep their colour.
void RenderDepthLayer(QImage& image, const TOpenIntArray& heights, double waterLevel, const TDepthPalette& palette);

// The palette's colour of a height (0xRRGGBB): the first band whose upper
// bound reaches it (the last band when none does), blended within the band
// when the palette is smooth.
uint32_t DepthColour(const TDepthPalette& palette, double height);

// Layer 7: land cells in the land colour, sea cells in the colour of their
// roughness and hardness (a Windows colour, 0x00BBGGRR); classes, when
// given, receives each sea cell's class index [row from the top][column].
void RenderRHLayer(QImage& image, const TOpenIntArray& heights, const TOpenIntArray& roughness,
                   const TOpenIntArray& hardness, double waterLevel,
                   const std::function<int32_t(int32_t rough, int32_t hard)>& colour,
                   const std::function<int(int32_t rough, int32_t hard)>& classIndex, TOpenShortIntArray* classes);

}  // namespace hx::chart
