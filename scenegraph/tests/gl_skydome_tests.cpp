// The sky dome under a real X display: its bands by elevation, behind the
// scene, centred on the camera wherever it stands.
#include <gtest/gtest.h>

#include <cmath>

#include "scenegraph/Shapes.h"
#include "scenegraph/SkyDome.h"
#include "scenegraph/tests/GLTestApp.h"

using namespace hx::sg;
using hx::sg::testing::glApp;
using hx::sg::testing::shotPath;

namespace {

// Three bands: haze at the horizon, pale above, blue at the top.
std::vector<SkyBand> Bands() {
    return {{0, 10, Colour(1, 1, 1, 1), Colour(1, 1, 1, 1)},
            {10, 35, Colour(1, 1, 1, 1), Colour(0.749f, 0.847f, 0.847f, 1)},
            {35, 90, Colour(0.749f, 0.847f, 0.847f, 1), Colour(0.196f, 0.6f, 0.8f, 1)}};
}

// The camera at a place, looking at an elevation (degrees) to the north.
struct SkyScene {
    Scene scene;
    SkyDome* sky;
    Camera* cam;
    SkyScene() {
        sky = scene.root().addNew<SkyDome>("SkyDome1");
        sky->bands = Bands();
        cam = scene.root().addNew<Camera>("cam");
        cam->depthOfView = 1000;
    }
    void Look(const QVector3D& at, float elevation) {
        const float e = elevation * 3.14159265f / 180;
        cam->setPosition(at);
        cam->setDirection({0, std::sin(e), std::cos(e)});
        cam->setUp({0, std::cos(e), -std::sin(e)});
    }
};

// Colour distance in 0..255 per channel, the largest of the three.
int Off(QRgb px, const Colour& c) {
    return std::max({std::abs(qRed(px) - int(std::lround(c.x() * 255))),
                     std::abs(qGreen(px) - int(std::lround(c.y() * 255))),
                     std::abs(qBlue(px) - int(std::lround(c.z() * 255)))});
}

}  // namespace

TEST(SkyDome, ColourByElevationInsideAndBelowTheBands) {
    SkyDome sky;
    sky.bands = Bands();
    struct Case {
        float elevation;
        Colour want;
    } cases[] = {
        {-60, Colour(1, 1, 1, 1)},  // below the horizon: the lowest band's start
        {5, Colour(1, 1, 1, 1)},
        {22.5f, Colour((1 + 0.749f) / 2, (1 + 0.847f) / 2, (1 + 0.847f) / 2, 1)},
        {35, Colour(0.749f, 0.847f, 0.847f, 1)},
        {90, Colour(0.196f, 0.6f, 0.8f, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elevation);
        const Colour got = sky.colourAt(c.elevation);
        EXPECT_NEAR(got.x(), c.want.x(), 1e-4);
        EXPECT_NEAR(got.y(), c.want.y(), 1e-4);
        EXPECT_NEAR(got.z(), c.want.z(), 1e-4);
    }
}

// The picture: every band where its elevation lies, from two places far
// apart (the dome travels with the camera), and a cube in front stays whole.
TEST(SkyDome, BandsDrawnBehindTheSceneWhereverTheCameraStands) {
    glApp();
    SkyScene s;
    MemoryViewer mv(200, 200);
    ASSERT_TRUE(mv.isValid());
    mv.background = QVector4D(0.31f, 0.31f, 0.31f, 1);  // grey: what shows without a sky
    for (const QVector3D& at : {QVector3D(0, 0, -20), QVector3D(5000, 300, -9000)}) {
        for (float elevation : {-40.0f, 5.0f, 22.5f, 60.0f, 89.0f}) {
            SCOPED_TRACE(::testing::Message() << "at x " << at.x() << ", elevation " << elevation);
            s.Look(at, elevation);
            const QImage img = mv.render(s.scene, *s.cam).convertToFormat(QImage::Format_RGB32);
            EXPECT_LE(Off(img.pixel(100, 100), s.sky->colourAt(elevation)), 6);
        }
    }
    // Looking at the horizon past a cube: the cube in the middle, the sky
    // above it, shaded as the elevation of each row says.
    auto* cube = s.scene.root().addNew<Cube>("cube");
    cube->width = cube->height = cube->depth = 2;
    cube->material().diffuse = Colour(1, 0, 0, 1);
    cube->material().ignoreLighting = true;
    s.Look({0, 0, -20}, 0);
    const QImage img = mv.render(s.scene, *s.cam).convertToFormat(QImage::Format_RGB32);
    img.save(shotPath("scenegraph_skydome"));
    const QRgb centre = img.pixel(100, 100);
    EXPECT_GT(qRed(centre), 200);
    EXPECT_LT(qGreen(centre), 40);
    // Row 0's middle lies at atan(0.5 x 199 / 200) above the horizon.
    const float top = std::atan(0.5f * 199.0f / 200.0f) * 180.0f / 3.14159265f;
    EXPECT_LE(Off(img.pixel(100, 0), s.sky->colourAt(top)), 6);
    EXPECT_GT(Off(img.pixel(100, 0), Colour(0.31f, 0.31f, 0.31f, 1)), 60);
}
