// The terrain renderer under a real X display, over an analytic basin with
// an island. Screenshots are written for a person to look at.
#include <gtest/gtest.h>

#include <QPolygonF>
#include <cmath>

#include "scene/GLTerrainRenderer.h"
#include "scene/tests/BasinSource.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/tests/GLTestApp.h"

using namespace hx::sg;
using hx::scene::TGLTerrainRenderer;
using hx::scene::TTerrainStats;
using hx::scene::testing::Basin;
using hx::scene::testing::BasinSource;
using hx::sg::testing::glApp;
using hx::sg::testing::isWhite;
using hx::sg::testing::shotPath;

namespace {

// Local heights are world heights stretched by this factor after a division by 128, so a raster
// value of -896 becomes -7 locally and -28 on the world y axis.
constexpr float kZScale = 4;

// Fixture shared by the renderer tests. The members are built in declaration order and destroyed
// in reverse, so the source outlives the scene whose terrain reads from it. The raw pointers refer
// to nodes created under the scene's root and are not deleted here.
struct TerrainScene {
    BasinSource src;
    Scene scene;
    MaterialLibrary lib;
    TGLTerrainRenderer* terrain;
    Camera* cam;
    Dummy* target;
    MemoryViewer mv;
    // The comma expression in the initialiser of mv calls glApp() before the viewer is
    // constructed, so the application exists by the time the off-screen viewer needs it.
    explicit TerrainScene(int n = 256, Basin basin = {}, QSize size = QSize(640, 512))
        : src(n, basin), mv((glApp(), size.width()), size.height()) {
        scene.materials = &lib;
        terrain = scene.root().addNew<TGLTerrainRenderer>("terrain");
        // grid x to scene -X, grid y to scene +Z, heights up
        terrain->setDirection({0, 1, 0});
        terrain->setUp({0, 0, 1});
        // Only local z, the height axis, is stretched. One grid cell stays one world unit, which
        // lets the tests compare world distances with cell counts directly.
        terrain->setScale({1, 1, kZScale});
        terrain->SetTileSize(16);
        terrain->SetHeightDataSource(&src);
        terrain->WaterLevel = [] { return 0.0; };
        terrain->material().diffuse = Colour(0.55f, 0.55f, 0.55f, 1);
        // Without lighting the pixel colours follow the diffuse colour, so the tests can tell
        // terrain, contour lines and background apart by fixed thresholds.
        terrain->material().ignoreLighting = true;
        target = scene.root().addNew<Dummy>("target");
        cam = scene.root().addNew<Camera>("cam");
        cam->target = target;
        cam->depthOfView = 3000;
        // White stands for "nothing drawn here": the terrain's default grey is far enough from it
        // for isWhite to find gaps.
        mv.background = QVector4D(1, 1, 1, 1);
    }
    QVector3D at(double x, double y, double h) const { return terrain->localToAbsolute(QVector3D(float(x), float(y), float(h / 128))); }
    QVector3D surface(double x, double y) const { return at(x, y, src.basin(x, y)); }
    // The target is placed first because the camera's position is derived from it. The 0.01 in z
    // keeps the view from being exactly vertical. The visible half-extent along the shorter image
    // side is height * 25 / focal, so height 60 with focal 50 shows about 30 cells each way.
    void lookDownAt(double x, double y, float height, float focal) {
        target->setPosition(surface(x, y));
        cam->setPosition(target->position() + QVector3D(0, height, 0.01f));
        cam->focalLength = focal;
    }
    QImage render(const QString& shot = {}) {
        QImage img = mv.render(scene, *cam).convertToFormat(QImage::Format_RGB32);
        if (!shot.isEmpty())
            img.save(shotPath(shot));
        return img;
    }
    // The result of pointToPixel is ignored. For a point behind the eye it leaves px untouched,
    // and the answer is then (0, 0), so callers have to pass points in front of the camera.
    QPointF pixel(const QVector3D& p) const {
        QPointF px;
        cam->pointToPixel(p, mv.size(), px);
        return px;
    }
};

// Pixels inside a convex polygon, at least margin pixels from its edges.
template <class F> void forInside(const QPolygonF& poly, const QSize& size, double margin, F f) {
    // The bounding box is clipped to the image, so f gets only valid pixel coordinates even when
    // the polygon reaches past the border.
    const QRectF box = poly.boundingRect();
    for (int y = std::max(0, int(box.top())); y < std::min(size.height(), int(box.bottom()) + 1); ++y)
        for (int x = std::max(0, int(box.left())); x < std::min(size.width(), int(box.right()) + 1); ++x) {
            const QPointF p(x + 0.5, y + 0.5);
            bool inside = true;
            // The first edge sets the sign that the other edges must share, so the polygon may
            // wind either way. A point outside a convex polygon disagrees with at least one edge
            // and is dropped.
            double sign = 0;
            for (int i = 0; i < poly.size() && inside; ++i) {
                const QPointF a = poly[i], b = poly[(i + 1) % poly.size()];
                // The cross product equals the distance from the edge's line times the edge
                // length. Comparing it with margin * len avoids a division: for an edge of 100
                // pixels and a margin of 2 it must reach 200.
                const double cross = (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
                const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
                if (sign == 0)
                    sign = cross > 0 ? 1 : -1;
                if (cross * sign < margin * len)
                    inside = false;
            }
            if (inside)
                f(x, y);
        }
}

} // namespace

// Checks the setters' limits and the defaults on a renderer without scene or source. Tile sizes go
// up to the next power of two and never below 8, so 20 gives 32, 33 gives 64 and -3 gives 8.
TEST(TerrainRenderer, PropertyRules) {
    TGLTerrainRenderer r;
    struct {
        int in, out;
    } sizes[] = {{20, 32}, {5, 8}, {8, 8}, {16, 16}, {33, 64}, {-3, 8}, {32, 32}};
    for (const auto& s : sizes) {
        r.SetTileSize(s.in);
        EXPECT_EQ(r.TileSize(), s.out) << s.in;
    }
    r.SetCLODPrecision(0);
    EXPECT_EQ(r.CLODPrecision(), 1);
    r.SetCLODPrecision(-5);
    EXPECT_EQ(r.CLODPrecision(), 1);
    r.SetOcclusionFrameSkip(-2);
    EXPECT_EQ(r.OcclusionFrameSkip(), 0);
    EXPECT_EQ(r.CamRes(), 2);
    EXPECT_EQ(r.MaxCLODTriangles, 65536);
    EXPECT_FLOAT_EQ(r.TilesPerTexture(), 1.0f);
    // quality distance and its caps
    r.SetTileSize(32);
    r.QualityDistance = 1000;
    // CamRes still has its default of 2 here, which caps the distance of 1000 at 400. Level 3 caps
    // it at 200, and level 1 leaves more than the 1000 asked for.
    EXPECT_FLOAT_EQ(r.HighResDistance(), 400);
    r.SetCamRes(3);
    EXPECT_FLOAT_EQ(r.HighResDistance(), 200);
    r.SetCamRes(1);
    EXPECT_GT(r.HighResDistance(), 1000);
    r.QualityDistance = 0;
    // With a quality distance of 0 the limit is negative, so no tile can be nearer than it. Later
    // tests use 0 to switch full-resolution tiles off.
    EXPECT_LT(r.HighResDistance(), 0);
    // buckets stay inside the table for any corner
    for (int x : {-4096, -32, 0, 32, 65504})
        for (int y : {-4096, 0, 32, 1 << 20})
            EXPECT_LT(TGLTerrainRenderer::HashKey(x, y), 512u);
}

// Looks for cracks between tiles of different detail by counting background pixels inside the area
// the terrain must cover. A gap between two neighbours would let the white background through.
TEST(TerrainRenderer, NoCracksAtThreePrecisions) {
    TerrainScene s;
    // oblique view from the south-west so that tiles get different levels
    s.target->setPosition(s.surface(120, 120));
    s.cam->setPosition(s.target->position() + QVector3D(60, 170, -230));
    s.cam->focalLength = 30;
    // the flat rim of the basin bounds the drawn footprint: tiles cover 0..240
    QPolygonF footprint;
    // The drawn tiles end at 240 because 15 tiles of 16 cells fit. A sixteenth would need sample
    // 256, and the raster's last one is 255.
    for (auto [x, y] : {std::pair{0, 0}, {240, 0}, {240, 240}, {0, 240}})
        footprint << s.pixel(s.at(x, y, -200));
    // The first three cases have no full-resolution tiles and differ in precision alone. The last
    // one adds them near the camera, so their seams with tessellated neighbours are tested too.
    struct Case {
        int precision;
        float qualityDistance;
    } cases[] = {{20, 0}, {100, 0}, {400, 0}, {100, 150}};
    std::vector<long long> triangles;
    for (const auto& c : cases) {
        s.terrain->SetCLODPrecision(c.precision);
        s.terrain->QualityDistance = c.qualityDistance;
        const QImage img = s.render(QStringLiteral("terrain_cracks_p%1_q%2").arg(c.precision).arg(c.qualityDistance));
        int holes = 0, inside = 0;
        // The margin of two pixels leaves out the footprint's own outline, where background may
        // show without any crack.
        forInside(footprint, img.size(), 2.0, [&](int x, int y) {
            ++inside;
            if (isWhite(img.pixel(x, y), 30))
                ++holes;
        });
        // Guards against an empty pass: if the footprint were projected off the image, no pixel
        // would be tested and the hole count would be 0 anyway.
        EXPECT_GT(inside, 20000);
        EXPECT_EQ(holes, 0) << "precision " << c.precision << " quality distance " << c.qualityDistance;
        triangles.push_back(s.terrain->LastStats().triangles);
        EXPECT_EQ(s.terrain->LastStats().tiles, 15 * 15);
    }
    // the precisions really changed the tessellation
    EXPECT_GT(triangles[0], triangles[1]);
    // A larger precision value allows a coarser mesh, so the triangle counts must fall from 20
    // through 100 to 400.
    EXPECT_GT(triangles[1], triangles[2]);
    EXPECT_GT(s.terrain->LastStats().fullResTiles, 0);
    // high-resolution tiles compiled from their tessellated mesh: fewer
    // triangles, still no cracks
    const long long fullGeometry = s.terrain->LastStats().triangles;
    s.terrain->SetQualityStyle(hx::scene::TTerrainHighResStyle::hrsTesselated);
    const QImage tess = s.render("terrain_cracks_tesselated_highres");
    int holes = 0;
    forInside(footprint, tess.size(), 2.0, [&](int x, int y) { holes += isWhite(tess.pixel(x, y), 30) ? 1 : 0; });
    EXPECT_EQ(holes, 0);
    EXPECT_GT(s.terrain->LastStats().fullResTiles, 0);
    EXPECT_LT(s.terrain->LastStats().triangles, fullGeometry);
    // Back to the full-geometry style, so the line picture below does not depend on the comparison
    // just made.
    s.terrain->SetQualityStyle(hx::scene::TTerrainHighResStyle::hrsFullGeometry);
    // the mesh as lines, for a person to check the stitched tile edges
    s.terrain->material().polygonMode = PolygonMode::Lines;
    s.terrain->material().diffuse = Colour(0, 0, 0, 1);
    s.terrain->SetCLODPrecision(3000);
    s.terrain->QualityDistance = 0;
    s.cam->adjustDistanceToTarget(0.6f);
    s.render("terrain_mesh_lines");
}

// Draws contour lines as the only dark pixels on a white terrain, then samples the image at
// projected seabed points. The lines are counted along a row, on the island and in a ring around
// it.
TEST(TerrainRenderer, ContourRingsFollowTheLevelsAndStayOffTheIsland) {
    TerrainScene s;
    s.terrain->ContourInterval = 150;
    s.terrain->SetContourLineWidth(1);
    s.terrain->material().diffuse = Colour(1, 1, 1, 1);
    s.terrain->SetCLODPrecision(1);
    s.terrain->QualityDistance = 200;
    // About 300 cells span the 512 pixel rows, or 1.7 pixels a cell. The sampling step of 0.1
    // cells below is therefore about 0.17 pixels and cannot jump over a line.
    s.lookDownAt(128, 128, 600, 100);
    const QImage img = s.render("terrain_contours");
    EXPECT_GT(s.terrain->LastStats().contourSegments, 0);
    // along row 128 across the basin: levels -899.9 .. -299.9 each cross twice
    int runs = 0;
    bool inRun = false;
    for (double x = 10; x <= 176; x += 0.1) {
        const QPointF p = s.pixel(s.surface(x, 128));
        // lines that meet at a grid point may leave that one pixel out: look
        // at the rows beside it too
        bool dark = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                dark = dark || qGray(img.pixel(p.toPoint() + QPoint(dx, dy))) < 128;
        // Only the change from light to dark counts, so a line several samples wide is one run.
        // Five levels 150 apart, each crossed going down and coming up, give the 10 expected.
        if (dark && !inRun)
            ++runs;
        inRun = dark;
    }
    EXPECT_EQ(runs, 10);
    // nothing on the island's land, the ring of level -149.9 around it under water
    int onLand = 0;
    for (double a = 0; a < 2 * M_PI; a += 0.05)
        for (double r = 0; r < 20; r += 0.5) {
            const QPointF p = s.pixel(s.surface(200 + r * std::cos(a), 128 + r * std::sin(a)));
            onLand += qGray(img.pixel(p.toPoint())) < 128 ? 1 : 0;
        }
    EXPECT_EQ(onLand, 0);
    int ring = 0;
    // The sweep takes 126 angles by 12 radii, 1512 samples in all. The line is thin and not
    // exactly circular on the grid, so a small share of them being dark is enough.
    for (double a = 0; a < 2 * M_PI; a += 0.05)
        for (double r = 27; r < 30; r += 0.25) {
            const QPointF p = s.pixel(s.surface(200 + r * std::cos(a), 128 + r * std::sin(a)));
            ring += qGray(img.pixel(p.toPoint())) < 128 ? 1 : 0;
        }
    EXPECT_GT(ring, 60);

    // interval 0: no contour segments at all
    s.terrain->ContourInterval = 0;
    // Contours are part of the built tiles, so the source is marked dirty to have them made again
    // with the new interval.
    s.src.MarkDirty();
    s.render();
    EXPECT_EQ(s.terrain->LastStats().contourSegments, 0);
}

// A contour colour is fixed when a tile is built. The test changes red to blue, expects the next
// frame to be still entirely red, and expects blue only once the source has been marked dirty.
TEST(TerrainRenderer, ContourColourChangesShowAfterMarkDirty) {
    TerrainScene s;
    s.terrain->ContourInterval = 150;
    s.terrain->SetContourLineWidth(2);
    s.terrain->SetContourRed(1);
    s.terrain->material().diffuse = Colour(1, 1, 1, 1);
    s.terrain->QualityDistance = 10; // some tiles compiled, some tessellated
    s.lookDownAt(96, 128, 250, 35);
    // Counts pixels with one strong channel and two weak ones. White terrain and grey mixtures
    // fall in neither group.
    auto count = [](const QImage& img, bool red) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                const bool isRed = qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100;
                const bool isBlue = qBlue(c) > 150 && qRed(c) < 100 && qGreen(c) < 100;
                n += (red ? isRed : isBlue) ? 1 : 0;
            }
        return n;
    };
    QImage img = s.render();
    ASSERT_GT(s.terrain->LastStats().fullResTiles, 0);
    // Both kinds of tile have to be in view, or the test would say nothing about one of the two
    // drawing paths.
    ASSERT_LT(s.terrain->LastStats().fullResTiles, s.terrain->LastStats().tiles);
    EXPECT_GT(count(img, true), 200);
    s.terrain->SetContourRed(0);
    s.terrain->SetContourBlue(1);
    img = s.render();
    EXPECT_GT(count(img, true), 200);
    EXPECT_EQ(count(img, false), 0);
    s.src.MarkDirty();
    img = s.render("terrain_contours_after_markdirty");
    EXPECT_EQ(count(img, true), 0);
    EXPECT_GT(count(img, false), 200);
}

// Checks first the triangle budget with tessellated tiles alone, then how far from the eye
// full-resolution tiles may lie at each CamRes level.
TEST(TerrainRenderer, StatisticsStayWithinTheBudgetAndTheCamResCap) {
    Basin big;
    big.cx = 512, big.cy = 512, big.radius = 400, big.ix = 700, big.iy = 300, big.islandRadius = 60;
    TerrainScene s(1024, big);
    s.terrain->SetTileSize(32);
    s.terrain->SetCLODPrecision(5);
    // a low view over the seabed towards the north
    s.target->setPosition(s.surface(512, 700));
    s.cam->setPosition(s.surface(512, 200) + QVector3D(0, 80, 0));
    s.cam->focalLength = 25;
    s.cam->depthOfView = 700;
    s.terrain->MaxCLODTriangles = 20000;
    s.render("terrain_budget");
    const TTerrainStats st = s.terrain->LastStats();
    EXPECT_GT(st.tiles, 50);
    EXPECT_EQ(st.fullResTiles, 0);
    EXPECT_LE(st.triangles, 20000);
    // The lower bound rules out meeting the budget by drawing next to nothing.
    EXPECT_GT(st.triangles, 2000);

    const QVector3D eye = s.cam->absolutePosition();
    // Measures from the tile's centre, 16 cells in from the corner of a 32-cell tile, and leaves
    // height out because the cap applies to the distance over ground.
    auto horizontal = [&](const std::array<int, 2>& c) {
        const QVector3D p = s.at(c[0] + 16, c[1] + 16, 0);
        return std::hypot(p.x() - eye.x(), p.z() - eye.z());
    };
    struct Case {
        int camRes;
        // The value 1e9 marks the level without a cap. There the farthest tile must lie beyond
        // 400, which shows that the limits of the other levels really take effect.
        double cap;
    } cases[] = {{2, 400}, {3, 200}, {0, 1e9}};
    for (const auto& c : cases) {
        s.terrain->QualityDistance = 1000;
        s.terrain->SetCamRes(c.camRes);
        s.terrain->MaxCLODTriangles = 250000;
        s.render(QStringLiteral("terrain_camres%1").arg(c.camRes));
        const TTerrainStats t = s.terrain->LastStats();
        double farthest = 0;
        for (const auto& corner : s.terrain->LastFullResTiles())
            farthest = std::max(farthest, double(horizontal(corner)));
        EXPECT_GT(t.fullResTiles, 0) << c.camRes;
        EXPECT_LT(farthest, c.cap) << c.camRes;
        if (c.cap < 1e9) {
            EXPECT_LT(t.fullResTiles, t.tiles) << c.camRes;
        } else {
            EXPECT_GT(farthest, 400) << c.camRes;
        }
        // A full-resolution tile has 32 * 32 cells of two triangles, 2048 in all. These are taken
        // off because the budget is checked for the tessellated rest only.
        const long long tessellated = t.triangles - (long long)t.fullResTiles * 2 * 32 * 32;
        EXPECT_LE(tessellated, 250000);
    }
}

TEST(TerrainRenderer, NothingOutsideTheSourcesWindowAndNoWaitWhenNotReady) {
    TerrainScene s;
    s.lookDownAt(128, 128, 900, 50); // the view reaches well beyond the raster
    const QImage img = s.render("terrain_window");
    QPolygonF window;
    for (auto [x, y] : {std::pair{0, 0}, {255, 0}, {255, 255}, {0, 255}})
        window << s.pixel(s.at(x, y, -200));
    // Three extra pixels allow for rounding and edge smoothing at the window's border.
    const QRectF box = window.boundingRect().adjusted(-3, -3, 3, 3);
    int outsideDrawn = 0, outsideChecked = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!box.contains(QPointF(x + 0.5, y + 0.5))) {
                ++outsideChecked;
                outsideDrawn += isWhite(img.pixel(x, y)) ? 0 : 1;
            }
    EXPECT_GT(outsideChecked, 50000);
    EXPECT_EQ(outsideDrawn, 0);
    EXPECT_EQ(s.terrain->LastStats().tiles, 15 * 15);

    // a source that is not ready gives a frame without tiles, at once
    TerrainScene w;
    w.lookDownAt(128, 128, 900, 50);
    w.src.ready = false;
    // The renderer asks this callback before it touches the source. While it answers false,
    // tilesAsked must stay 0, so not even a request goes out.
    w.terrain->SourceReady = [&] { return w.src.ready.load(); };
    const QImage empty = w.render();
    EXPECT_EQ(w.terrain->LastStats().tiles, 0);
    EXPECT_EQ(w.src.tilesAsked.load(), 0);
    EXPECT_TRUE(isWhite(empty.pixel(320, 256)));
    w.src.ready = true;
    w.render();
    EXPECT_EQ(w.terrain->LastStats().tiles, 15 * 15);
    // tiles that leave the view go back to the source
    w.terrain->OnGetTerrainBounds = [](float& l, float& t, float& r, float& b) {
        l = 0, b = 0, r = 255, t = 255;
    };
    w.lookDownAt(128, 128, 60, 50);
    w.render();
    EXPECT_GT(w.terrain->LastStats().tiles, 0);
    EXPECT_LT(w.terrain->HeldTiles(), 15 * 15);
    // The renderer's count and the source's own count must agree, which shows that dropped tiles
    // were really handed back and not just forgotten.
    EXPECT_EQ(size_t(w.terrain->HeldTiles()), w.src.TileCount());
}

TEST(TerrainRenderer, RayCastsAndHeightsMatchTheSeabed) {
    TerrainScene s;
    const double points[][2] = {{10, 10}, {96, 128}, {60, 140}, {200, 128}, {215, 140}, {130, 40}, {240, 240}, {33.3, 77.7}};
    for (const auto& p : points) {
        // A height of 20000 is 625 world units up, well above the seabed, so the downward ray
        // starts outside the surface.
        const QVector3D top = s.at(p[0], p[1], 20000);
        RayHit hit;
        ASSERT_TRUE(s.terrain->rayCastIntersect(Ray{top, {0, -1, 0}}, hit)) << p[0] << "," << p[1];
        const double expected = s.src.basin(p[0], p[1]) / 128 * kZScale;
        EXPECT_NEAR(hit.point.y(), expected, 0.1) << p[0] << "," << p[1];
        EXPECT_NEAR(s.terrain->InterpolatedHeight(top), expected, 0.05) << p[0] << "," << p[1];
        EXPECT_GT(hit.normal.y(), 0.2);
    }
    // oblique rays through pixels of the camera, and picking through the scene
    s.target->setPosition(s.surface(120, 120));
    s.cam->setPosition(s.target->position() + QVector3D(60, 170, -230));
    s.cam->focalLength = 30;
    for (QPointF px : {QPointF(320, 256), QPointF(100, 300), QPointF(500, 400), QPointF(320, 150)}) {
        const Scene::Pick pick = s.scene.pick(*s.cam, s.mv.size(), px);
        ASSERT_EQ(pick.object, s.terrain) << px.x() << "," << px.y();
        // Local x and y are grid coordinates, so the picked point can be checked against the
        // analytic basin at the very place it was hit.
        const QVector3D local = s.terrain->absoluteToLocal(pick.point);
        EXPECT_NEAR(pick.point.y(), s.src.basin(local.x(), local.y()) / 128 * kZScale, 0.1);
    }
    // a ray pointing away from the seabed meets nothing
    RayHit hit;
    EXPECT_FALSE(s.terrain->rayCastIntersect(Ray{s.at(100, 100, 0), {0, 1, 0}}, hit));
}

// A second view (picture-in-picture) drawn between the main view's frames
// elsewhere on the raster: neither gives back the other's tiles, so
// switching between them fetches nothing again; once the second view stops
// drawing, its tiles go back.
TEST(TerrainRenderer, ASecondViewAndTheMainViewKeepEachOthersTiles) {
    TerrainScene s;
    s.terrain->OnGetTerrainBounds = [](float& l, float& t, float& r, float& b) {
        l = 0, b = 0, r = 255, t = 255;
    };
    auto mainView = [&] {
        s.lookDownAt(64, 64, 60, 50);
        s.render();
    };
    // The flag is raised only around this draw, so the renderer can keep the two views' tiles
    // apart. The views are centred 128 cells apart and each shows under 40 cells to a side, so
    // they share no ground.
    auto secondView = [&] {
        s.terrain->SecondView = true;
        s.lookDownAt(192, 192, 60, 50);
        s.render();
        s.terrain->SecondView = false;
    };
    mainView();
    const int mainTiles = s.terrain->HeldTiles();
    ASSERT_GT(mainTiles, 0);
    ASSERT_LT(mainTiles, 16 * 16 / 2);
    secondView();
    const int bothTiles = s.terrain->HeldTiles();
    EXPECT_GT(bothTiles, mainTiles);
    // Taken after each view has been drawn once. From here on, switching back and forth must not
    // raise the number.
    const int asked = s.src.tilesAsked.load();
    for (int i = 0; i < 4; ++i) {
        mainView();
        EXPECT_EQ(s.terrain->HeldTiles(), bothTiles);
        secondView();
    }
    EXPECT_EQ(s.src.tilesAsked.load(), asked) << "tiles were fetched again";
    EXPECT_EQ(size_t(s.terrain->HeldTiles()), s.src.TileCount());
    // The second view stopped: after a while the main view holds only its own.
    for (int i = 0; i < 70; ++i)
        mainView();
    EXPECT_EQ(s.terrain->HeldTiles(), mainTiles);
    EXPECT_EQ(size_t(s.terrain->HeldTiles()), s.src.TileCount());
}
