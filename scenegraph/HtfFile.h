#pragma once
// ".htf" height-tile files: a large grid of 16-bit heights cut into square
// tiles, so that a reader loads only the tiles of the area it needs.
//
// Layout (little-endian):
//   header, 32 bytes: magic "HXHTF\0\0\1", uint32 SizeX, uint32 SizeY,
//     uint32 TileSize, int16 DefaultZ, 10 bytes zero;
//   tile index: one 16-byte entry per tile, tiles row by row from the
//     north-west corner (TilesX = ceil(SizeX / TileSize) per row):
//     uint64 offset, uint32 byte length, int16 min, int16 max;
//   tile data at the offsets: width x height int16 samples row by row (edge
//     tiles are narrower/shorter); a tile of one value (min = max) has byte
//     length 0 and no data.
// Row 0 of the grid is its north edge, column 0 its west edge. A sample of
// DefaultZ means "no data" to readers that care. A grid side is at most 2^20
// samples and a tile side at most 4096 (a uniform tile stores nothing, so
// only this cap bounds what reading it takes); readers refuse more, and an
// index or tile data that the file's real size cannot hold.
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace hx::sg {

struct THeightTileInfo {
  int Left = 0, Top = 0;      // grid column and row of the tile's first sample
  int Width = 0, Height = 0;  // samples
  int16_t Min = 0, Max = 0;
  int Index = 0;              // in the file's tile index
};

// Reads one file. Open failures and damaged files throw std::runtime_error
// with a message naming the file.
class THeightTileFile {
 public:
  explicit THeightTileFile(const std::string& path);

  int SizeX() const { return sizeX_; }
  int SizeY() const { return sizeY_; }
  int TileSize() const { return tileSize_; }
  int16_t DefaultZ() const { return defaultZ_; }
  const std::vector<THeightTileInfo>& Tiles() const { return tiles_; }

  // Tiles that meet the rectangle of samples (inclusive, clipped to the grid).
  std::vector<const THeightTileInfo*> TilesInRect(int left, int top, int right, int bottom) const;
  // The samples of a tile, Width x Height row by row.
  std::vector<int16_t> GetTileData(const THeightTileInfo& tile);
  // One sample; DefaultZ outside the grid.
  int16_t XYHeight(int x, int y);

 private:
  std::string path_;
  std::ifstream in_;
  int sizeX_ = 0, sizeY_ = 0, tileSize_ = 0;
  int16_t defaultZ_ = 0;
  std::vector<THeightTileInfo> tiles_;
  std::vector<uint64_t> offsets_;
  std::vector<uint32_t> lengths_;
  // The last tile read, for XYHeight.
  int cachedTile_ = -1;
  std::vector<int16_t> cached_;
};

// Writes a whole file. rowSource(y, row) fills row y (SizeX samples), asked
// for in order from 0. Written to a temporary file and renamed into place;
// false with error set on failure (the old file stays).
bool WriteHeightTileFile(const std::string& path, int sizeX, int sizeY, int tileSize, int16_t defaultZ,
                         const std::function<void(int y, int16_t* row)>& rowSource, std::string* error = nullptr);
// The same from a grid held row by row (sizeX * sizeY samples).
bool WriteHeightTileFile(const std::string& path, int sizeX, int sizeY, int tileSize, int16_t defaultZ,
                         const std::vector<int16_t>& samples, std::string* error = nullptr);

}  // namespace hx::sg
