// The contour maker: crossings per triangle and level.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "scene/GLROAMPatch.h"

using hx::scene::AddTriangleContours;
using hx::scene::TerrainVertex;

namespace {

// Height of the triangle's plane at (x, y).
double planeHeight(const TerrainVertex& a, const TerrainVertex& b, const TerrainVertex& c, double x, double y) {
    const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    const double u = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / det;
    const double v = ((b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y)) / det;
    return a.h + u * (b.h - a.h) + v * (c.h - a.h);
}

} // namespace

TEST(Contours, LevelsCrossedOnlyUnderWater) {
    struct Case {
        const char* what;
        TerrainVertex a, b, c;
        double interval, water;
        std::vector<double> levels; // expected, in the order they are added
    } cases[] = {
        {"four levels under water", {0, 0, -100}, {1, 0, -20}, {0, 1, -60}, 25, 0, {-99.9, -74.9, -49.9, -24.9}},
        {"a vertex above water", {0, 0, -100}, {1, 0, 5}, {0, 1, -60}, 25, 0, {}},
        {"same triangle in a lake at altitude 100 x 10", {0, 0, -100}, {1, 0, 5}, {0, 1, -60}, 25, 1000,
         {-99.9, -74.9, -49.9, -24.9, 0.1}},
        {"vertex exactly at the water level counts as water", {0, 0, -60}, {1, 0, 0}, {0, 1, -30}, 25, 0,
         {-49.9, -24.9}},
        {"interval 0 draws nothing", {0, 0, -100}, {1, 0, -20}, {0, 1, -60}, 0, 0, {}},
        {"inside one band", {0, 0, -30}, {1, 0, -35}, {0, 1, -40}, 25, 0, {}},
        {"flat triangle", {0, 0, -50}, {1, 0, -50}, {0, 1, -50}, 25, 0, {}},
        // level 1.0 (0.9 + 0.1) lands on the vertices at 1: only one edge
        // crosses, so that level adds nothing and the pairs stay whole
        {"a level meeting one edge only", {0, 0, 1}, {1, 0, 1}, {0, 1, 0}, 0.9, 10, {0.1}},
    };
    for (const auto& c : cases) {
        std::vector<QVector3D> out;
        const int n = AddTriangleContours(c.a, c.b, c.c, c.interval, c.water, out);
        ASSERT_EQ(n, int(c.levels.size())) << c.what;
        ASSERT_EQ(out.size(), 2 * c.levels.size()) << c.what;
        for (size_t i = 0; i < c.levels.size(); ++i)
            for (int e = 0; e < 2; ++e) {
                const QVector3D& p = out[2 * i + size_t(e)];
                EXPECT_NEAR(p.z() * 128.0, c.levels[i], 1e-3) << c.what;
                EXPECT_NEAR(planeHeight(c.a, c.b, c.c, p.x(), p.y()), c.levels[i], 1e-3) << c.what;
            }
    }
}

TEST(Contours, RandomTrianglesWithFractionalIntervalsGivePairs) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> height(-400, 0);
    std::uniform_real_distribution<double> pos(0, 4), interval(0.1, 40);
    std::vector<QVector3D> out;
    for (int i = 0; i < 20000; ++i) {
        const TerrainVertex a{float(pos(rng)), float(pos(rng)), float(height(rng))};
        const TerrainVertex b{float(pos(rng)), float(pos(rng)), float(height(rng))};
        const TerrainVertex c{float(pos(rng)), float(pos(rng)), float(height(rng))};
        // some intervals are chosen so that levels meet integer heights exactly
        const double iv = i % 3 == 0 ? 0.9 : i % 3 == 1 ? 2.4 : interval(rng);
        const size_t before = out.size();
        const int n = AddTriangleContours(a, b, c, iv, 0, out);
        ASSERT_EQ(out.size() - before, size_t(2 * n));
        const double area = std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
        for (size_t k = before; k < out.size() && area > 0.5; k += 2) {
            // both ends of a segment lie at the same level, on the triangle
            EXPECT_NEAR(out[k].z(), out[k + 1].z(), 1e-6);
            EXPECT_NEAR(planeHeight(a, b, c, out[k].x(), out[k].y()), out[k].z() * 128.0, 0.05);
        }
    }
    EXPECT_EQ(out.size() % 2, 0u);
}
