// The smoke trail: marks laid behind a moving object, dropped by age and by
// count, and drawn facing the camera.
#include <gtest/gtest.h>

#include "scenegraph/Shapes.h"
#include "scenegraph/Trail.h"
#include "scenegraph/tests/GLTestApp.h"

using namespace hx::sg;
using hx::sg::testing::glApp;
using hx::sg::testing::isWhite;
using hx::sg::testing::shotPath;

TEST(Trail, LaysMarksWhereTheObjectMovedAndDropsOldOnes) {
    Scene scene;
    auto* group = scene.root().addNew<Dummy>("group");
    group->setPosition(100, 0, 0);  // marks are absolute, whatever the trail's frame
    auto* ship = scene.root().addNew<Cube>("ship");
    auto* trail = group->addNew<Trail>("trail");
    trail->follow = ship;
    trail->timeLimit = 10;
    trail->vertexLimit = 5;
    trail->minDistance = 0.2f;

    scene.progress(0, 0);
    ship->setPosition(0.1f, 0, 0);  // less than the minimum distance: no mark
    scene.progress(1, 1);
    ASSERT_EQ(trail->marks().size(), 1u);
    ship->setPosition(0.3f, 0, 0);
    scene.progress(1, 2);
    ASSERT_EQ(trail->marks().size(), 2u);
    EXPECT_FLOAT_EQ(trail->marks().back().at.x(), 0.3f);

    // The count limit keeps the newest marks.
    for (int i = 1; i <= 6; ++i) {
        ship->setPosition(float(i), 0, 0);
        scene.progress(1, 2 + i);
    }
    ASSERT_EQ(trail->marks().size(), 5u);
    EXPECT_FLOAT_EQ(trail->marks().front().at.x(), 2.0f);
    EXPECT_FLOAT_EQ(trail->marks().back().at.x(), 6.0f);

    // A ship lying still lays nothing more, and the old marks age away.
    scene.progress(1, 15);
    EXPECT_EQ(trail->marks().size(), 4u);  // laid at 5 .. 8, within 10 s of 15
    scene.progress(1, 30);
    EXPECT_TRUE(trail->marks().empty());

    // Without an object to follow, the trail only ages.
    trail->follow = nullptr;
    scene.progress(1, 31);
    EXPECT_TRUE(trail->marks().empty());
}

TEST(Trail, DrawsItsMarksFacingTheCamera) {
    glApp();
    Scene scene;
    auto* target = scene.root().addNew<Dummy>("target");
    auto* cam = scene.root().addNew<Camera>("cam");
    cam->target = target;
    cam->depthOfView = 200;
    // Seen from above and from the side: the marks face the camera both times.
    auto* ship = scene.root().addNew<Dummy>("ship");
    auto* trail = scene.root().addNew<Trail>("trail");
    trail->follow = ship;
    trail->markWidth = 1.0f;
    trail->colour = Colour(1, 0, 0, 1);
    for (int i = 0; i <= 20; ++i) {
        ship->setPosition(-5 + 0.5f * float(i), 0, 0);
        scene.progress(0.1, 0.1 * i);
    }
    MemoryViewer mv(200, 200);
    mv.background = QVector4D(1, 1, 1, 1);
    for (const QVector3D& eye : {QVector3D(0, 20, 0.01f), QVector3D(0, 0, 20)}) {
        cam->setPosition(eye);
        const QImage img = mv.render(scene, *cam).convertToFormat(QImage::Format_RGB32);
        img.save(shotPath(eye.y() > 0 ? "trail_from_above" : "trail_from_side"));
        const QRgb c = img.pixel(100, 100);
        EXPECT_GT(qRed(c), 200);
        EXPECT_LT(qGreen(c), 120);
        EXPECT_TRUE(isWhite(img.pixel(100, 20)));
    }
}
