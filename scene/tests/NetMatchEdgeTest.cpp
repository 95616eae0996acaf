// The matcher at the raster's edges, built with AddressSanitizer: no step
// may read outside the height raster.
#include <gtest/gtest.h>

#include "scene/TerrainMatching.h"
#include "store/BitmapHDS.h"

namespace hx::scene {
namespace {

TEST(NetMatchEdge, SearchAndCarryStayInsideTheRaster) {
  struct Case {
    const char* what;
    double boatX, boatY;  // cells
    float heading;
  } cases[] = {
      {"south-west corner heading north", 2, 3, 0},
      {"north-east corner heading south", 29, 30, 180},
      {"west edge heading east", 1, 16, 90},
      {"east edge heading west", 31, 16, 270},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKVTBitmapHDS hds(32);
    hds.CellSize = 10;
    hds.OriginX = 5000;
    hds.OriginY = 7000;
    for (int x = 0; x < 32; ++x)
      for (int y = 0; y < 32; ++y) hds.Heights(x, y) = -55;
    TNetMatcher m;
    m.DepthFactor = 1;
    double nx = 0, ny = 0;
    float hit = 0, score = 0;
    int32_t state = 0;
    const double ox = 50000, oy = 70000;
    // The net lies 150 m astern: off the raster.
    EXPECT_FALSE(m.MatchNetPosition({45, 10}, 160, 20, c.heading, ox + c.boatX * 10, oy + c.boatY * 10, 1, hds, nx,
                                    ny, hit, score, state));
    EXPECT_EQ(state, 2);
    // A net matched inside the raster and then carried off its edge by a
    // small move: the quick tracking refuses the position outside.
    TNetMatcher q;
    q.DepthFactor = 1;
    double sx = ox + 160, sy = oy + 200;
    ASSERT_TRUE(q.MatchNetPosition({45, 10}, 60, 20, 180, sx, sy, 1, hds, nx, ny, hit, score, state));
    for (int i = 1; i < 40; ++i) {
      q.MatchNetPosition({45, 10}, 60, 20, 180, sx, sy - i * 8, 1, hds, nx, ny, hit, score, state);
    }
    EXPECT_EQ(state, 2);
  }
}

}  // namespace
}  // namespace hx::scene
