// The key of what a frame shows: every change that alters the picture moves
// it, a pass that changes nothing leaves it, and the viewer asks for a paint
// only when it moved.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "scenegraph/Trail.h"
#include "scenegraph/Viewer.h"
#include "scenegraph/tests/GLTestApp.h"

using namespace hx::sg;

// The cases run in order on one scene, each starting from what the ones before left. "visibility
// back" needs the cube hidden by the case above it, and "a child taken out" needs the ball just
// added, so moving or dropping a row can change the result of a later one.
TEST(SceneKey, EveryChangeThatAltersThePictureMovesTheKeyAndNothingElseDoes) {
    Scene scene;
    MaterialLibrary library;
    scene.materials = &library;
    LibMaterial* tex = library.add("tex");
    auto* group = scene.root().addNew<Dummy>("group");
    auto* cube = group->addNew<Cube>("cube");
    auto* hidden = scene.root().addNew<Dummy>("hidden");
    hidden->visible = false;
    auto* underHidden = hidden->addNew<Cube>("underHidden");
    auto* line = scene.root().addNew<Lines>("line");
    // With 500 nodes, the case that alters node 250 touches one far from both ends, so a key taken
    // from the ends or the count alone would miss it.
    for (int i = 0; i < 500; ++i) line->addNode({float(i), 0, 0});
    auto* text = scene.root().addNew<HUDText>("text");
    auto* trail = scene.root().addNew<Trail>("trail");
    trail->follow = cube;
    trail->minDistance = 0.1f;

    // `change` runs between two readings of the key, and `moves` says whether the readings must
    // differ.
    struct Case {
        const char* what;
        std::function<void()> change;
        bool moves;
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"a parent's position", [&] { group->setPosition(1, 0, 0); }, true},
        {"a child's turn", [&] { cube->turn(10); }, true},
        {"visibility", [&] { cube->visible = false; }, true},
        {"visibility back", [&] { cube->visible = true; }, true},
        {"a colour", [&] { cube->material().diffuse = {1, 0, 0, 1}; }, true},
        {"a shape's size", [&] { cube->width = 3; }, true},
        {"a node in the middle of a line", [&] { line->nodes[250].setY(2); }, true},
        {"a HUD text", [&] { text->text = "12.5 m"; }, true},
        {"a library material's alpha", [&] { tex->material.diffuse[3] = 0.5f; }, true},
        {"a new texture image", [&] { tex->texture().setImage(QImage(4, 4, QImage::Format_RGB32)); }, true},
        {"a texture's offset", [&] { tex->texture().offset = {0.5f, 0, 0}; }, true},
        {"a rebuilt mesh", [&] { cube->structureChanged(); }, true},
        {"a new child", [&] { group->addNew<Sphere>("ball"); }, true},
        {"a child taken out", [&] { group->takeChild(group->findChild("ball")); }, true},
        {"an object under a hidden one", [&] { underHidden->setPosition(5, 5, 5); }, false},
        {"a trail mark laid", [&] {
             // The cube steps well past minDistance (0.1), so update() has a mark to lay. The next
             // case calls update() with a later time but the cube where it was, and the key must
             // stay.
             cube->setPosition(2, 0, 0);
             trail->update(1);
         }, true},
        {"the trail again, not moved", [&] { trail->update(1.5); }, false},
        {"the ambient light", [&] { scene.ambientLight = {0.5f, 0.5f, 0.5f, 1}; }, true},
    };
    for (const Case& c : cases) {
        // Read afresh for each case, so that a difference comes from this change alone.
        const uint64_t before = scene.fingerprint();
        c.change();
        EXPECT_EQ(scene.fingerprint() != before, c.moves) << c.what;
    }
}

TEST(SceneKey, TheViewerAsksForAPaintOnlyWhenTheKeyMovedOrEveryPassIsForced) {
    // Qt needs its application object before a window or widget is made, so this comes before the
    // viewer.
    hx::sg::testing::glApp();
    Scene scene;
    auto* cube = scene.root().addNew<Cube>("cube");
    auto* camera = scene.root().addNew<Camera>("camera");
    camera->setPosition(0, 0, 5);
    SceneViewer viewer;
    viewer.scene = &scene;
    viewer.camera = camera;
    // Hidden: never.
    EXPECT_FALSE(viewer.updateIfChanged());
    viewer.resize(64, 64);
    viewer.show();
    EXPECT_TRUE(viewer.updateIfChanged());  // the first
    EXPECT_FALSE(viewer.updateIfChanged());
    // A true answer also takes the new key as seen: each change gives one true, and asking again
    // with nothing altered gives false.
    cube->setPosition(0, 1, 0);
    EXPECT_TRUE(viewer.updateIfChanged());
    EXPECT_FALSE(viewer.updateIfChanged());
    camera->setPosition(0, 0, 6);
    EXPECT_TRUE(viewer.updateIfChanged());
    // The background belongs to the viewer and not to the scene, yet it counts as a change.
    viewer.background = {0, 0, 1, 1};
    EXPECT_TRUE(viewer.updateIfChanged());
    // A request holds for one pass only, as the false after it shows.
    viewer.requestFrame();
    EXPECT_TRUE(viewer.updateIfChanged());
    EXPECT_FALSE(viewer.updateIfChanged());
    // Unlike a request, this flag is not used up: two calls in a row give true with nothing
    // altered.
    viewer.forceEveryPass = true;
    EXPECT_TRUE(viewer.updateIfChanged());
    EXPECT_TRUE(viewer.updateIfChanged());
}
