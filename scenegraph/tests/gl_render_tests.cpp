// Drawing under a real X display: the off-screen viewer, the widget viewer,
// textures, HUD and lines. Screenshots are written for a person to look at.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "platform/gui/GuardedWait.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "scenegraph/tests/GLTestApp.h"

using namespace hx::sg;
using hx::sg::testing::glApp;
using hx::sg::testing::isWhite;
using hx::sg::testing::shotPath;

namespace {

// A small world shared by several tests: a red cube in the middle, a two-coloured plane to its
// upper left, a dashed line below, and a text and a sprite drawn over the picture. The scene and
// the text hold pointers to the library and the font, so all of them live together in this struct.
// It needs the application object first, because it creates a font.
struct DemoScene {
    Scene scene;
    MaterialLibrary lib;
    Camera* cam;
    Cube* cube;
    Plane* plane;
    Lines* line;
    HUDText* text;
    HUDSprite* sprite;
    BitmapFont font{QFont("Liberation Sans", 14)};
    DemoScene() {
        scene.materials = &lib;
        auto* target = scene.root().addNew<Dummy>("target");
        cam = scene.root().addNew<Camera>("cam");
        cam->setPosition(0, 0, 20);
        cam->target = target;
        cam->depthOfView = 200;
        auto* light = scene.root().addNew<LightSource>("light");
        light->setPosition(10, 20, 30);
        cube = scene.root().addNew<Cube>("cube");
        cube->width = cube->height = cube->depth = 4;
        cube->material().diffuse = Colour(1, 0, 0, 1);
        // Without lighting the drawn colour is the diffuse colour itself, so tests can compare
        // pixels with fixed limits.
        cube->material().ignoreLighting = true;
        // a textured plane (left half blue, right half green) through the library
        QImage img(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                img.setPixel(x, y, x < 32 ? qRgb(0, 0, 255) : qRgb(0, 255, 0));
        LibMaterial* m = lib.add("checker");
        m->texture().setImage(img);
        m->texture().enabled = true;
        // Replace shows the texture's own colours, whatever the plane's material says.
        m->texture().mode = TextureMode::Replace;
        m->material.ignoreLighting = true;
        plane = scene.root().addNew<Plane>("plane");
        plane->width = plane->height = 6;
        plane->setPosition(-6, 5, 0);
        // Only the name links the plane to the library entry; it is looked up through
        // scene.materials, set above.
        plane->material().libMaterialName = "checker";
        line = scene.root().addNew<Lines>("line");
        line->addNode({-10, -6, 0});
        line->addNode({10, -6, 0});
        line->lineWidth = 3;
        line->lineColour = Colour(0, 0, 0, 1);
        line->nodesVisible = false;
        // In binary 1100110011001100: two bits on, two bits off, so half of the line is left out.
        line->pattern = 0xCCCC;
        text = scene.root().addNew<HUDText>("hud");
        text->font = &font;
        text->text = "Depth 12.5 m";
        text->colour = Colour(0, 0, 0, 1);
        text->x = 10, text->y = 10;
        sprite = scene.root().addNew<HUDSprite>("hudsprite");
        // HUD positions are pixels counted from the top left and are chosen for a 400 x 400
        // picture; in a 200 x 200 one the sprite falls outside.
        sprite->x = 370, sprite->y = 30, sprite->width = 40, sprite->height = 40;
        sprite->material().diffuse = Colour(1, 0.5f, 0, 1);
    }
};

// Counts the pixels of r that satisfy pred. QRect::bottom() and right() are the last row and
// column inside the rectangle, hence the <= in both loops. The rectangle must lie within the
// image.
int countColour(const QImage& img, const QRect& r, std::function<bool(QRgb)> pred) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += pred(img.pixel(x, y)) ? 1 : 0;
    return n;
}

} // namespace

TEST(OffscreenViewer, DrawsShapesTexturesLinesAndHud) {
    glApp();
    DemoScene d;
    MemoryViewer mv(400, 400, 4);
    ASSERT_TRUE(mv.isValid());
    mv.background = QVector4D(1, 1, 1, 1);
    RenderStats stats;
    // Converted to a format without alpha, so that the pixel tests below look at colour alone.
    const QImage img = mv.render(d.scene, *d.cam, &stats).convertToFormat(QImage::Format_RGB32);
    img.save(shotPath("scenegraph_offscreen"));
    ASSERT_EQ(img.size(), QSize(400, 400));
    const QRgb centre = img.pixel(200, 200);
    EXPECT_GT(qRed(centre), 200);
    EXPECT_LT(qGreen(centre), 40);
    // Nothing is drawn in the lower left corner, so the background must show there.
    EXPECT_TRUE(isWhite(img.pixel(5, 395)));
    QPointF left, right;
    // The plane is 6 wide, so local x = -2 and x = 2 lie well inside the left and right halves of
    // the texture, at about 0.17 and 0.83 of its width. Projecting them through the camera saves
    // working out pixel positions by hand.
    d.cam->pointToPixel(d.plane->localToAbsolute({-2, 0, 0}), mv.size(), left);
    d.cam->pointToPixel(d.plane->localToAbsolute({2, 0, 0}), mv.size(), right);
    EXPECT_GT(qBlue(img.pixel(left.toPoint())), 200);
    EXPECT_GT(qGreen(img.pixel(right.toPoint())), 200);
    EXPECT_LT(qBlue(img.pixel(right.toPoint())), 60);
    // the stippled line: dark pixels along its row, with gaps
    QPointF lp;
    d.cam->pointToPixel({0, -6, 0}, mv.size(), lp);
    const int row = int(lp.y());
    // A band of five rows catches the 3-pixel line even if rounding shifts its row by one.
    const int dark = countColour(img, QRect(50, row - 2, 300, 5), [](QRgb c) { return qGray(c) < 100; });
    // One row of 300 pixels: the pattern should leave about half of them dark, and a count near
    // 300 would mean an unbroken line.
    const int dashRow = countColour(img, QRect(50, row, 300, 1), [](QRgb c) { return qGray(c) < 100; });
    EXPECT_GT(dark, 200);
    EXPECT_LT(dashRow, 250); // gaps of the 0xCCCC pattern
    // HUD text in the top-left, HUD sprite in orange top-right
    EXPECT_GT(countColour(img, QRect(10, 10, 120, 20), [](QRgb c) { return qGray(c) < 100; }), 40);
    const QRgb sp = img.pixel(370, 30);
    EXPECT_GT(qRed(sp), 200);
    // The sprite's green of 0.5 comes to about 128 of 255.
    EXPECT_NEAR(qGreen(sp), 128, 30);
    // A cube's six faces make 12 triangles, so a larger count shows that other objects were drawn
    // and counted too.
    EXPECT_GT(stats.triangles, 12);
}

TEST(OffscreenViewer, HiddenObjectsAndChangedColoursShowNextFrame) {
    glApp();
    DemoScene d;
    // Without a sample count the viewer uses its single-sample buffer and reads the picture
    // straight from it, unlike the test above.
    MemoryViewer mv(200, 200);
    mv.background = QVector4D(1, 1, 1, 1);
    d.cube->visible = false;
    QImage img = mv.render(d.scene, *d.cam);
    EXPECT_TRUE(isWhite(img.pixel(100, 100)));
    // The same viewer and objects draw a second frame, so anything kept from the first one must
    // not hide the change.
    d.cube->visible = true;
    d.cube->material().diffuse = Colour(0, 0, 1, 1);
    img = mv.render(d.scene, *d.cam);
    EXPECT_GT(qBlue(img.pixel(100, 100)), 200);
    EXPECT_LT(qRed(img.pixel(100, 100)), 40);
}

TEST(WidgetViewer, ShowsTheSceneAndGivesTheFrameAsImage) {
    glApp();
    DemoScene d;
    SceneViewer v;
    // Set before show(), while the widget's format can still be chosen.
    v.setMultisampling(4);
    v.scene = &d.scene;
    v.camera = d.cam;
    v.background = QVector4D(1, 1, 1, 1);
    int after = 0;
    bool waitRefused = false;
    // The hook runs inside paintGL while its NoWaitZone is alive, so a wait must be refused at
    // this point. The result is stored and checked after the paint.
    v.afterRender = [&](SceneViewer&) {
        ++after;
        waitRefused = hx::WaitRefused(); // no waiting inside a paint
    };
    v.resize(400, 400);
    v.show();
    QElapsedTimer t;
    t.start();
    // show() only schedules the paint, so events are pumped until the first frame has been drawn,
    // for at most 5 seconds.
    while (v.framesRendered() == 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage img = v.frameToImage().convertToFormat(QImage::Format_RGB32);
    img.save(shotPath("scenegraph_widget"));
    ASSERT_FALSE(img.isNull());
    EXPECT_GE(after, 1);
    EXPECT_TRUE(waitRefused);
    // The middle is taken from the image's own size, which is in device pixels and can be larger
    // than the widget's 400.
    EXPECT_GT(qRed(img.pixel(img.width() / 2, img.height() / 2)), 200);
    EXPECT_TRUE(isWhite(img.pixel(5, img.height() - 5)));
    EXPECT_GE(v.textureUnits(), 2);
    // picking through the widget finds the cube
    const Scene::Pick p = v.pick(QPointF(200, 200));
    ASSERT_NE(p.object, nullptr);
    EXPECT_EQ(p.object->name, "cube");
}

TEST(OffscreenViewer, TextureMatrixColourKeySecondTextureAndCombinerHook) {
    glApp();
    Scene scene;
    MaterialLibrary lib;
    scene.materials = &lib;
    auto* target = scene.root().addNew<Dummy>("t");
    auto* cam = scene.root().addNew<Camera>("cam");
    cam->setPosition(0, 0, 10);
    cam->target = target;
    // left half blue, right half green; the top-left pixel's colour is the key
    QImage img(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            img.setPixel(x, y, x < 32 ? qRgb(0, 0, 255) : qRgb(0, 255, 0));
    LibMaterial* m = lib.add("Halves");
    m->texture().setImage(img);
    m->texture().enabled = true;
    m->texture().mode = TextureMode::Replace;
    // Nearest filtering keeps blue and green from mixing at the border between the halves.
    m->texture().minFilter = TextureFilter::Nearest;
    m->texture().magFilter = TextureFilter::Nearest;
    m->material.ignoreLighting = true;
    auto* plane = scene.root().addNew<Plane>("plane");
    plane->width = plane->height = 8;
    plane->material().libMaterialName = "halves"; // names without regard to case
    MemoryViewer mv(200, 200);
    mv.background = QVector4D(1, 1, 1, 1);
    QPointF left, right;
    // The plane is 8 wide and centred, so x = -2 and x = 2 read the texture at 0.25 and 0.75 of
    // its width.
    cam->pointToPixel({-2, 0, 0}, mv.size(), left);
    cam->pointToPixel({2, 0, 0}, mv.size(), right);
    QImage out = mv.render(scene, *cam);
    EXPECT_GT(qBlue(out.pixel(left.toPoint())), 200);
    EXPECT_GT(qGreen(out.pixel(right.toPoint())), 200);
    // an offset of half the texture swaps the halves
    m->texture().offset = QVector3D(0.5f, 0, 0);
    out = mv.render(scene, *cam);
    EXPECT_GT(qGreen(out.pixel(left.toPoint())), 200);
    EXPECT_GT(qBlue(out.pixel(right.toPoint())), 200);
    m->texture().offset = QVector3D(0, 0, 0);
    // colour key: the blue of the top-left pixel becomes transparent
    m->texture().imageAlpha = ImageAlpha::TopLeftTransparent;
    m->texture().setImage(img);
    // Blending has to be on for the keyed pixels to let the white background through.
    m->material.blending = BlendingMode::Transparency;
    out = mv.render(scene, *cam);
    EXPECT_TRUE(isWhite(out.pixel(left.toPoint())));
    EXPECT_GT(qGreen(out.pixel(right.toPoint())), 200);
    // Back to an opaque, unkeyed texture, so that the next steps start from the plain halves.
    m->material.blending = BlendingMode::Opaque;
    m->texture().imageAlpha = ImageAlpha::Default;
    m->texture().setImage(img);
    // a second texture (grey 50%) modulating unit 1, and the combiner hook
    QImage grey(4, 4, QImage::Format_RGB32);
    grey.fill(qRgb(128, 128, 128));
    LibMaterial* second = lib.add("contrast");
    second->texture().setImage(grey);
    second->texture().enabled = true;
    second->texture().mode = TextureMode::Modulate;
    // The second texture is found by its name in the same library. Multiplying by 128/255 takes
    // both the full blue and the full green down to about 128.
    m->texture2Name = "contrast";
    int applied = 0, unapplied = 0;
    m->onApply = [&](LibMaterial&, RenderContext& ctx) {
        ++applied;
        EXPECT_GE(ctx.maxTextureUnits, 2);
    };
    m->onUnapply = [&](LibMaterial&, RenderContext&) { ++unapplied; };
    out = mv.render(scene, *cam);
    // One object uses the material and one frame is drawn, so each hook must run exactly once. The
    // counts are checked here because the hooks stay installed for the later render.
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(unapplied, 1);
    EXPECT_NEAR(qGreen(out.pixel(right.toPoint())), 128, 12);
    EXPECT_NEAR(qBlue(out.pixel(left.toPoint())), 128, 12);
    // object-linear mapping: s follows the object's y instead, so the plane
    // shows the halves top and bottom
    m->texture2Name.clear();
    m->texture().mapping = TextureMapping::ObjectLinear;
    // s = 0.125 * y + 0.5, so y = 2 gives 0.75 (green) and y = -2 gives 0.25 (blue). The plane for
    // t does the same with x, which maps the 8-unit width onto 0 to 1.
    m->texture().planeS = QVector4D(0, 0.125f, 0, 0.5f);
    m->texture().planeT = QVector4D(0.125f, 0, 0, 0.5f);
    QPointF top, bottom;
    cam->pointToPixel({0, 2, 0}, mv.size(), top);
    cam->pointToPixel({0, -2, 0}, mv.size(), bottom);
    out = mv.render(scene, *cam);
    out.save(shotPath("scenegraph_object_linear"));
    EXPECT_GT(qGreen(out.pixel(top.toPoint())), 200);
    EXPECT_GT(qBlue(out.pixel(bottom.toPoint())), 200);
}

TEST(OffscreenViewer, LightsShadeTheSideFacingThem) {
    glApp();
    Scene scene;
    auto* target = scene.root().addNew<Dummy>("t");
    auto* cam = scene.root().addNew<Camera>("cam");
    cam->setPosition(0, 0, 10);
    cam->target = target;
    auto* sphere = scene.root().addNew<Sphere>("s");
    sphere->radius = 2;
    sphere->material().diffuse = Colour(1, 1, 1, 1);
    // With the material's and the scene's ambient light both black, the side turned away from the
    // light has nothing to brighten it.
    sphere->material().ambient = Colour(0, 0, 0, 1);
    scene.ambientLight = QVector4D(0, 0, 0, 1);
    auto* light = scene.root().addNew<LightSource>("light");
    // Both cases light the sphere from +x: the first lamp stands at x = 20, the second shines
    // towards -x.
    struct Case {
        LightStyle style;
        QVector3D position, direction;
    } cases[] = {{LightStyle::Omni, {20, 0, 5}, {}}, {LightStyle::Parallel, {}, {-1, 0, -0.2f}}};
    MemoryViewer mv(200, 200);
    QPointF east, west;
    // The points lie almost on the sphere's front surface, as the root of 1.5² + 1.3² is about
    // 1.98 against a radius of 2. For the first lamp, the east point's normal makes a cosine of
    // about 0.87 with the light, while the west point's is negative and so stays dark.
    cam->pointToPixel({1.5f, 0, 1.3f}, mv.size(), east);
    cam->pointToPixel({-1.5f, 0, 1.3f}, mv.size(), west);
    for (const auto& c : cases) {
        light->style = c.style;
        light->setPosition(c.position);
        light->spotDirection = c.direction;
        const QImage img = mv.render(scene, *cam);
        EXPECT_GT(qGray(img.pixel(east.toPoint())), 120) << int(c.style);
        EXPECT_LT(qGray(img.pixel(west.toPoint())), 30) << int(c.style);
    }
    // With the light off, the east point must go dark too, which shows that its brightness came
    // from this light.
    light->shining = false;
    const QImage dark = mv.render(scene, *cam);
    EXPECT_LT(qGray(dark.pixel(east.toPoint())), 30);
}
