/*
 * Checks the writer and the reader of tiled height files against each other. Grids are written to
 * a temporary folder and read back by sample, by tile and by rectangle; then files are cut,
 * overwritten or built by hand to see that the reader refuses them with an exception. The last
 * test checks that a failed write leaves the existing file as it was.
 */
#include "scenegraph/HtfFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/testsupport/Bounded.h"
#include "platform/testsupport/TempPrefix.h"

namespace hx::sg {
namespace {

// Heights rise along x and fall along y by different steps, so swapped axes or a wrong row length
// show up. Sample (8, 4) is 80 - 28 = 52.
std::vector<int16_t> Grid(int sx, int sy) {
  std::vector<int16_t> g(size_t(sx) * sy);
  for (int y = 0; y < sy; ++y)
    for (int x = 0; x < sx; ++x) g[size_t(y) * sx + x] = int16_t(x * 10 - y * 7);
  return g;
}

TEST(HtfFile, RoundTripWithEdgeTilesAndConstantTiles) {
  hx::testing::TempPrefix prefix;
  const std::string path = prefix.path() + "/region.htf";
  struct Case { int sx, sy, tile; };
  // In turn: tiles cut short at the right and bottom edges, one tile that fits exactly, a grid
  // smaller than its tile, and a second tile only one column wide.
  for (Case c : {Case{10, 7, 4}, Case{16, 16, 16}, Case{1, 1, 8}, Case{33, 5, 32}}) {
    SCOPED_TRACE(std::to_string(c.sx) + "x" + std::to_string(c.sy) + "/" + std::to_string(c.tile));
    auto g = Grid(c.sx, c.sy);
    std::string err;
    ASSERT_TRUE(WriteHeightTileFile(path, c.sx, c.sy, c.tile, -32000, g, &err)) << err;
    THeightTileFile f(path);
    EXPECT_EQ(f.SizeX(), c.sx);
    EXPECT_EQ(f.SizeY(), c.sy);
    EXPECT_EQ(f.TileSize(), c.tile);
    EXPECT_EQ(f.DefaultZ(), -32000);
    for (int y = 0; y < c.sy; ++y)
      for (int x = 0; x < c.sx; ++x) ASSERT_EQ(f.XYHeight(x, y), g[size_t(y) * c.sx + x]) << x << "," << y;
    // Samples outside the grid read as the default height given to the writer.
    EXPECT_EQ(f.XYHeight(-1, 0), -32000);
    EXPECT_EQ(f.XYHeight(c.sx, 0), -32000);
  }

  // A flat region stores no samples, and still reads back.
  std::vector<int16_t> flat(64 * 64, -5);
  flat[0] = 9;  // one tile of the four differs
  ASSERT_TRUE(WriteHeightTileFile(path, 64, 64, 32, 0, flat));
  // A 32-byte header, four index entries of 16 bytes and the samples of the one uneven tile: 32 +
  // 64 + 2048 = 2144 bytes.
  EXPECT_EQ(std::filesystem::file_size(path), 32u + 4 * 16 + 32 * 32 * 2);
  THeightTileFile f(path);
  EXPECT_EQ(f.XYHeight(40, 40), -5);
  EXPECT_EQ(f.XYHeight(0, 0), 9);
  EXPECT_EQ(f.Tiles()[3].Min, -5);
  EXPECT_EQ(f.Tiles()[0].Max, 9);
}

TEST(HtfFile, TilesInRectClipsToTheGrid) {
  hx::testing::TempPrefix prefix;
  const std::string path = prefix.path() + "/r.htf";
  ASSERT_TRUE(WriteHeightTileFile(path, 10, 7, 4, 0, Grid(10, 7)));
  THeightTileFile f(path);
  ASSERT_EQ(f.Tiles().size(), 6u);  // 3 x 2
  // The rectangle straddles the corner where four tiles meet. They come back row by row, so the
  // last one starts at (4, 4) and has only rows 4 to 6.
  auto tiles = f.TilesInRect(3, 3, 4, 4);
  ASSERT_EQ(tiles.size(), 4u);
  EXPECT_EQ(tiles[0]->Left, 0);
  EXPECT_EQ(tiles[3]->Left, 4);
  EXPECT_EQ(tiles[3]->Top, 4);
  EXPECT_EQ(tiles[3]->Height, 3);
  // Clipped to the grid, this leaves the corner tile with columns 8 and 9 and rows 4 to 6, hence 6
  // samples.
  auto edge = f.TilesInRect(9, 6, 100, 100);
  ASSERT_EQ(edge.size(), 1u);
  EXPECT_EQ(edge[0]->Width, 2);
  auto data = f.GetTileData(*edge[0]);
  ASSERT_EQ(data.size(), 6u);
  EXPECT_EQ(data[0], 80 - 28);  // column 8, row 4
  // Column 10 is the first one past the grid. The next line passes a reversed rectangle, which
  // also yields nothing.
  EXPECT_TRUE(f.TilesInRect(10, 0, 20, 3).empty());
  EXPECT_TRUE(f.TilesInRect(5, 5, 4, 4).empty());
}

TEST(HtfFile, DamagedFilesAreRefusedWithTheirName) {
  hx::testing::TempPrefix prefix;
  const std::string path = prefix.path() + "/bad.htf";
  ASSERT_TRUE(WriteHeightTileFile(path, 10, 7, 4, 0, Grid(10, 7)));
  const auto full = std::filesystem::file_size(path);

  EXPECT_THROW(THeightTileFile(prefix.path() + "/missing.htf"), std::runtime_error);
  std::filesystem::resize_file(path, full - 1);  // last tile cut short
  try {
    THeightTileFile f(path);
    FAIL() << "accepted a cut file";
  } catch (const std::runtime_error& e) {
    // The message has to name the file so that a user can tell which one is damaged.
    EXPECT_NE(std::string(e.what()).find("bad.htf"), std::string::npos);
  }
  {
    std::ofstream o(path, std::ios::binary | std::ios::trunc);
    o << "GARBAGE, NOT A TILE FILE AT ALL..................";
  }
  EXPECT_THROW(THeightTileFile f(path), std::runtime_error);

  // A header claiming a huge grid is refused, not allocated.
  ASSERT_TRUE(WriteHeightTileFile(path, 10, 7, 4, 0, Grid(10, 7)));
  {
    std::fstream o(path, std::ios::binary | std::ios::in | std::ios::out);
    // The grid width follows the 8 bytes of magic, low byte first, so these bytes claim 0x000fffff
    // = 1048575 columns.
    o.seekp(8);
    const unsigned char big[4] = {0xff, 0xff, 0x0f, 0x00};
    o.write(reinterpret_cast<const char*>(big), 4);
  }
  EXPECT_THROW(THeightTileFile f(path), std::runtime_error);
}

// A crafted header: the magic, sides and tile side, then index entries of
// one-value tiles (no samples), so a few bytes claim a huge grid.
std::string CraftedHtf(uint32_t sx, uint32_t sy, uint32_t tile, size_t entries) {
  // The length is given because the magic contains zero bytes, at which a plain C string would
  // end.
  std::string b = std::string("HXHTF\0\0\1", 8);
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xff);
  };
  put32(sx);
  put32(sy);
  put32(tile);
  // Fills the header up to 32 bytes: 8 of magic, 12 of sizes, 12 of zeros.
  b += std::string(12, '\0');
  b += std::string(entries * 16, '\0');
  return b;
}

// A small file never asks for more than it can hold: a tile side beyond the
// cap and an index beyond the file are refused at once, and every tile of a
// file that is accepted reads within the cap.
TEST(HtfFile, HeadersClaimingMoreThanTheFileHoldsAreRefused) {
  hx::testing::TempPrefix prefix;
  const std::string path = prefix.path() + "/crafted.htf";
  // An index needs one entry per tile. A 2^20 grid of 4096 tiles has 256 x 256 = 65536 tiles and a
  // 16384 grid has 16, yet both files carry a single entry; 8192 x 4096 needs two and has them.
  const struct {
    const char* name;
    std::string bytes;
    bool accepted;
  } cases[] = {
      {"48 bytes, one 16384-sample tile", CraftedHtf(16384, 16384, 16384, 1), false},
      {"one tile of 2^20 samples a side", CraftedHtf(1u << 20, 1u << 20, 1u << 20, 1), false},
      {"a 2^20 grid of 4096 tiles, index missing", CraftedHtf(1u << 20, 1u << 20, 4096, 1), false},
      {"16384 side in 4096 tiles, index missing", CraftedHtf(16384, 16384, 4096, 1), false},
      {"two 4096 tiles, index whole", CraftedHtf(8192, 4096, 4096, 2), true},
      {"a 4096 tile", CraftedHtf(4096, 4096, 4096, 1), true},
  };
  for (const auto& c : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    // The function returns 1 for an accepted file, 2 for a refused one and 3 for a tile above the
    // cap. Code 3 matches neither expectation, so it fails the check below.
    const int rc = hx::testing::RunBounded(
        [&] {
          try {
            THeightTileFile f(path);
            for (const THeightTileInfo& t : f.Tiles())
              if (f.GetTileData(t).size() > size_t(4096) * 4096) return 3;
            return 1;
          } catch (const std::runtime_error&) {
            return 2;
          }
        },
        hx::testing::kPromptly, rlim_t(1) << 30);
    EXPECT_EQ(rc, c.accepted ? 1 : 2) << c.name;
  }
}

TEST(HtfFile, WriterRefusesBadSizesAndKeepsTheOldFile) {
  hx::testing::TempPrefix prefix;
  const std::string path = prefix.path() + "/keep.htf";
  ASSERT_TRUE(WriteHeightTileFile(path, 4, 4, 4, 0, Grid(4, 4)));
  std::string err;
  // A 5 x 4 grid needs 20 samples but only 16 are passed.
  EXPECT_FALSE(WriteHeightTileFile(path, 5, 4, 4, 0, Grid(4, 4), &err));
  EXPECT_NE(err.find("keep.htf"), std::string::npos);
  EXPECT_FALSE(WriteHeightTileFile(prefix.path() + "/no/such/dir/x.htf", 4, 4, 4, 0, Grid(4, 4), &err));
  THeightTileFile f(path);
  // The height from the first write is still there: 30 - 21 = 9.
  EXPECT_EQ(f.XYHeight(3, 3), 30 - 21);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

}  // namespace
}  // namespace hx::sg
