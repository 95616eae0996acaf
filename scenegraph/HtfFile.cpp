/*
 * Reads and writes a grid of 16-bit heights cut into tiles, stored little-endian as a header, an
 * index with one entry per tile, and the samples. The reader checks header and index when it is
 * constructed and fetches samples only when asked, with XYHeight keeping the last tile it used.
 * The writer takes rows from a callback, one band of tiles at a time, and fills in the index last.
 * Reading moves a shared stream position and replaces the cached tile, so one reader must not
 * serve two threads at once without a lock.
 */
#include "scenegraph/HtfFile.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace hx::sg {

namespace {

constexpr char kMagic[8] = {'H', 'X', 'H', 'T', 'F', 0, 0, 1};
// Header layout: magic at byte 0, grid width at 8, grid height at 12, tile side at 16, default
// height at 20, the rest zero.
constexpr size_t kHeaderBytes = 32;
// Index entry: data offset in bytes 0 to 7, data length in 8 to 11, then the lowest sample at 12
// and the highest at 14.
constexpr size_t kIndexEntryBytes = 16;
// A grid side beyond this is surely a damaged header (2^20 samples).
constexpr uint32_t kMaxSide = 1u << 20;
// A tile of one value stores no samples, so the file's size cannot bound
// what a tile asks for when it is read: its side is held to 4096 samples
// (32 MiB), far above what any writer uses.
constexpr uint32_t kMaxTileSide = 4096;

// Works in unsigned arithmetic whatever the host's byte order; the last cast brings back the sign,
// so the bytes FE FF give 65534 and then -2 as int16_t.
template <typename T>
T GetLE(const unsigned char* p) {
  std::make_unsigned_t<T> v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= std::make_unsigned_t<T>(p[i]) << (8 * i);
  return T(v);
}

template <typename T>
void PutLE(unsigned char* p, T value) {
  auto v = std::make_unsigned_t<T>(value);
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = (unsigned char)(v >> (8 * i));
}

void SwapToHost(int16_t* p, size_t n) {
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i < n; ++i) { const uint16_t u = uint16_t(p[i]); p[i] = int16_t(uint16_t((u << 8) | (u >> 8))); }
  } else {
    (void)p;
    (void)n;
  }
}

}  // namespace

// Throws on any mismatch, so the other methods can use the index without checking its offsets and
// lengths again.
THeightTileFile::THeightTileFile(const std::string& path) : path_(path) {
  auto fail = [&](const std::string& what) { throw std::runtime_error(what + ": " + path_); };
  in_.open(path, std::ios::binary);
  if (!in_) fail("Cannot open height-tile file");
  in_.seekg(0, std::ios::end);
  const uint64_t fileSize = uint64_t(in_.tellg());
  in_.seekg(0);
  unsigned char h[kHeaderBytes];
  if (!in_.read(reinterpret_cast<char*>(h), kHeaderBytes)) fail("Not a height-tile file (too short)");
  if (std::memcmp(h, kMagic, sizeof kMagic) != 0) fail("Not a height-tile file");
  const uint32_t sx = GetLE<uint32_t>(h + 8), sy = GetLE<uint32_t>(h + 12), ts = GetLE<uint32_t>(h + 16);
  if (sx == 0 || sy == 0 || ts == 0 || sx > kMaxSide || sy > kMaxSide || ts > kMaxTileSide)
    fail("Damaged height-tile file header");
  sizeX_ = int(sx);
  sizeY_ = int(sy);
  tileSize_ = int(ts);
  defaultZ_ = GetLE<int16_t>(h + 20);

  // Rounded up to count a partial last tile: 1000 samples in tiles of 256 make 4, the last one 232
  // wide.
  const int tilesX = (sizeX_ + tileSize_ - 1) / tileSize_, tilesY = (sizeY_ + tileSize_ - 1) / tileSize_;
  const uint64_t count = uint64_t(tilesX) * uint64_t(tilesY);
  // Tested before the allocation, so the index buffer is never larger than the file itself.
  if (kHeaderBytes + count * kIndexEntryBytes > fileSize) fail("Damaged height-tile file (index cut short)");
  std::vector<unsigned char> index(count * kIndexEntryBytes);
  if (!in_.read(reinterpret_cast<char*>(index.data()), std::streamsize(index.size())))
    fail("Damaged height-tile file (index cut short)");
  tiles_.resize(count);
  offsets_.resize(count);
  lengths_.resize(count);
  for (int ty = 0; ty < tilesY; ++ty)
    for (int tx = 0; tx < tilesX; ++tx) {
      const size_t i = size_t(ty) * tilesX + tx;
      const unsigned char* e = index.data() + i * kIndexEntryBytes;
      THeightTileInfo& t = tiles_[i];
      t.Left = tx * tileSize_;
      t.Top = ty * tileSize_;
      t.Width = std::min(tileSize_, sizeX_ - t.Left);
      t.Height = std::min(tileSize_, sizeY_ - t.Top);
      t.Min = GetLE<int16_t>(e + 12);
      t.Max = GetLE<int16_t>(e + 14);
      t.Index = int(i);
      offsets_[i] = GetLE<uint64_t>(e);
      lengths_[i] = GetLE<uint32_t>(e + 8);
      const uint64_t want = uint64_t(t.Width) * uint64_t(t.Height) * 2;
      // The offset is tested first and then subtracted, because offset plus length could wrap
      // around in 64 bits.
      if (lengths_[i] != 0 && (lengths_[i] != want || offsets_[i] > fileSize || fileSize - offsets_[i] < want))
        fail("Damaged height-tile file (tile " + std::to_string(i) + ")");
      // A tile without data is later filled with Min alone, so a differing Max would be lost.
      if (lengths_[i] == 0 && t.Min != t.Max) fail("Damaged height-tile file (tile " + std::to_string(i) + ")");
    }
}

// Both ends of the rectangle are inclusive and are clipped to the grid first. Tiles come row by
// row; with a side of 256, x from 200 to 300 takes columns 0 and 1. The pointers lead into tiles_,
// so they must not outlive the reader.
std::vector<const THeightTileInfo*> THeightTileFile::TilesInRect(int left, int top, int right, int bottom) const {
  std::vector<const THeightTileInfo*> out;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, sizeX_ - 1);
  bottom = std::min(bottom, sizeY_ - 1);
  if (left > right || top > bottom) return out;
  const int tilesX = (sizeX_ + tileSize_ - 1) / tileSize_;
  for (int ty = top / tileSize_; ty <= bottom / tileSize_; ++ty)
    for (int tx = left / tileSize_; tx <= right / tileSize_; ++tx) out.push_back(&tiles_[size_t(ty) * tilesX + tx]);
  return out;
}

std::vector<int16_t> THeightTileFile::GetTileData(const THeightTileInfo& tile) {
  const size_t i = size_t(tile.Index);
  if (i >= tiles_.size()) throw std::runtime_error("No such tile in height-tile file: " + path_);
  const THeightTileInfo& t = tiles_[i];
  // Filling with Min already completes a tile stored without data. For the others the constructor
  // has made sure that the length equals this buffer's size, so the read cannot run past its end.
  std::vector<int16_t> out(size_t(t.Width) * t.Height, t.Min);
  if (lengths_[i] == 0) return out;
  // A failed read leaves error flags on the stream, and without this every later read would fail
  // as well.
  in_.clear();
  in_.seekg(std::streamoff(offsets_[i]));
  if (!in_.read(reinterpret_cast<char*>(out.data()), std::streamsize(lengths_[i])))
    throw std::runtime_error("Cannot read tile " + std::to_string(i) + " of height-tile file: " + path_);
  SwapToHost(out.data(), out.size());
  return out;
}

int16_t THeightTileFile::XYHeight(int x, int y) {
  if (x < 0 || y < 0 || x >= sizeX_ || y >= sizeY_) return defaultZ_;
  const int tilesX = (sizeX_ + tileSize_ - 1) / tileSize_;
  const int i = (y / tileSize_) * tilesX + x / tileSize_;
  if (i != cachedTile_) {
    // The cache is filled before its number is noted: if the read throws, cachedTile_ still names
    // the tile that cached_ holds.
    cached_ = GetTileData(tiles_[size_t(i)]);
    cachedTile_ = i;
  }
  const THeightTileInfo& t = tiles_[size_t(i)];
  return cached_[size_t(y - t.Top) * t.Width + (x - t.Left)];
}

bool WriteHeightTileFile(const std::string& path, int sizeX, int sizeY, int tileSize, int16_t defaultZ,
                         const std::function<void(int y, int16_t* row)>& rowSource, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + path;
    return false;
  };
  if (sizeX <= 0 || sizeY <= 0 || tileSize <= 0 || uint32_t(sizeX) > kMaxSide || uint32_t(sizeY) > kMaxSide ||
      uint32_t(tileSize) > kMaxTileSide)
    return fail("Bad height-tile file size");
  const std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return fail("Cannot create height-tile file");
  bool ok = true;
  // Does nothing after the first failure, so the calls need no checks of their own and ok is
  // judged at the end.
  auto put = [&](const void* p, size_t n) {
    if (ok && n && std::fwrite(p, 1, n, f) != n) ok = false;
  };

  const int tilesX = (sizeX + tileSize - 1) / tileSize, tilesY = (sizeY + tileSize - 1) / tileSize;
  unsigned char h[kHeaderBytes] = {};
  std::memcpy(h, kMagic, sizeof kMagic);
  PutLE<uint32_t>(h + 8, uint32_t(sizeX));
  PutLE<uint32_t>(h + 12, uint32_t(sizeY));
  PutLE<uint32_t>(h + 16, uint32_t(tileSize));
  PutLE<int16_t>(h + 20, defaultZ);
  put(h, sizeof h);
  std::vector<unsigned char> index(size_t(tilesX) * tilesY * kIndexEntryBytes, 0);
  put(index.data(), index.size());  // filled in at the end
  uint64_t offset = kHeaderBytes + index.size();

  // Holds the rows of one band of tiles, so the samples in memory depend on the grid's width and
  // the tile side, not on its height.
  std::vector<int16_t> band(size_t(sizeX) * tileSize);
  std::vector<int16_t> tile;
  for (int ty = 0; ty < tilesY && ok; ++ty) {
    const int top = ty * tileSize, rows = std::min(tileSize, sizeY - top);
    for (int r = 0; r < rows; ++r) rowSource(top + r, band.data() + size_t(r) * sizeX);
    for (int tx = 0; tx < tilesX && ok; ++tx) {
      const int left = tx * tileSize, cols = std::min(tileSize, sizeX - left);
      tile.resize(size_t(cols) * rows);
      int16_t mn = INT16_MAX, mx = INT16_MIN;
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
          const int16_t v = band[size_t(r) * sizeX + left + c];
          tile[size_t(r) * cols + c] = v;
          mn = std::min(mn, v);
          mx = std::max(mx, v);
        }
      unsigned char* e = index.data() + (size_t(ty) * tilesX + tx) * kIndexEntryBytes;
      PutLE<int16_t>(e + 12, mn);
      PutLE<int16_t>(e + 14, mx);
      // Offset and length stay zero in the index, which tells the reader to fill the tile from
      // Min.
      if (mn == mx) continue;  // one value: no data bytes
      const uint32_t bytes = uint32_t(tile.size() * 2);
      PutLE<uint64_t>(e, offset);
      PutLE<uint32_t>(e + 8, bytes);
      SwapToHost(tile.data(), tile.size());  // host to little-endian is the same swap
      put(tile.data(), bytes);
      offset += bytes;
    }
  }
  // The offsets are known only now, so the finished index goes over the zeros that held its place.
  if (ok && std::fseek(f, long(kHeaderBytes), SEEK_SET) != 0) ok = false;
  put(index.data(), index.size());
  // Closing writes out the last buffered bytes, so a full disk may show up only here.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::remove(tmp.c_str());
    return fail("Cannot write height-tile file");
  }
  // The file at path keeps its old content until this point; a write that failed earlier has
  // touched only the temporary file.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return fail("Cannot replace height-tile file");
  }
  return true;
}

bool WriteHeightTileFile(const std::string& path, int sizeX, int sizeY, int tileSize, int16_t defaultZ,
                         const std::vector<int16_t>& samples, std::string* error) {
  // This test keeps the memcpy below inside samples; the limits on the sides and the tile size are
  // left to the other overload.
  if (sizeX <= 0 || sizeY <= 0 || samples.size() != size_t(sizeX) * size_t(sizeY)) {
    if (error) *error = "Height-tile grid size does not match its samples: " + path;
    return false;
  }
  return WriteHeightTileFile(
      path, sizeX, sizeY, tileSize, defaultZ,
      [&](int y, int16_t* row) { std::memcpy(row, samples.data() + size_t(y) * sizeX, size_t(sizeX) * 2); }, error);
}

}  // namespace hx::sg
