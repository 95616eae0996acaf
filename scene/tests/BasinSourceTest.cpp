// The analytic height source of the terrain tests reads only its own raster,
// also at and beyond its far edges.
#include <gtest/gtest.h>

#include "scene/tests/BasinSource.h"

using hx::scene::testing::BasinSource;

TEST(BasinSourceFixture, InterpolationStaysInsideTheRasterAtEveryEdge) {
    for (int n : {64, 256, 1024}) {
        BasinSource src(n);
        const float far = float(n - 1);
        const struct {
            float x, y;
            int cx, cy; // the raster sample the height must equal
        } cases[] = {
            {far, far, n - 1, n - 1},  {far, 0, n - 1, 0},        {0, far, 0, n - 1},
            {1e9f, 1e9f, n - 1, n - 1}, {-5, 1e9f, 0, n - 1},      {far - 1, far, n - 2, n - 1},
            {0, 0, 0, 0},              {-1e9f, -1e9f, 0, 0},
        };
        for (const auto& c : cases) {
            float h = 0;
            ASSERT_NO_THROW(h = src.InterpolatedHeight(c.x, c.y)) << n << ": " << c.x << ", " << c.y;
            EXPECT_FLOAT_EQ(h, float(src.at(c.cx, c.cy))) << n << ": " << c.x << ", " << c.y;
        }
        // Just inside the last cell: between its corners.
        const float h = src.InterpolatedHeight(far - 0.25f, far - 0.25f);
        EXPECT_GE(h, float(std::min({src.at(n - 2, n - 2), src.at(n - 1, n - 2), src.at(n - 2, n - 1), src.at(n - 1, n - 1)})));
        EXPECT_LE(h, float(std::max({src.at(n - 2, n - 2), src.at(n - 1, n - 2), src.at(n - 2, n - 1), src.at(n - 1, n - 1)})));
    }
}
