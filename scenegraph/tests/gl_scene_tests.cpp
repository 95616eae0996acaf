// Scene tree, cameras, picking, models, cadencer and JPEG.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>

#include "platform/gui/GuardedWait.h"
#include "scenegraph/Cadencer.h"
#include "scenegraph/FreeForm.h"
#include "platform/gui/Jpeg.h"
#include "platform/testsupport/Bounded.h"
#include "platform/testsupport/ProgressiveJpeg.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "scenegraph/tests/GLTestApp.h"

using namespace hx::sg;
using hx::sg::testing::glApp;

namespace {

// The tolerance holds for each axis by itself, not for the distance between the points.
void expectNear(const QVector3D& a, const QVector3D& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
    EXPECT_NEAR(a.z(), b.z(), tol);
}

} // namespace

TEST(SceneTree, AbsoluteTransformsComposeParentFrames) {
    Scene scene;
    auto* parent = scene.root().addNew<Dummy>("parent");
    parent->setPosition(10, 0, 0);
    parent->setDirection({1, 0, 0}); // turned 90 degrees: local +Z points to +X
    parent->setScale(2);
    auto* child = parent->addNew<Cube>("child");
    child->setPosition(0, 1, 3);

    // local (0,1,3) scaled by 2: up 2, forward 6 along +X; the right axis
    // up x direction = (0,0,-1)
    expectNear(child->absolutePosition(), {16, 2, 0});
    // The parent's scale of 2 must not show here: a direction keeps unit length.
    expectNear(child->absoluteDirection(), {1, 0, 0});
    // One unit along the child's right axis becomes two units along (0, 0, -1), which takes (16,
    // 2, 0) to (16, 2, -2). The next line goes the same way back.
    expectNear(child->localToAbsolute({1, 0, 0}), {16, 2, -2});
    expectNear(child->absoluteToLocal({16, 2, -2}), {1, 0, 0});

    // This is the parent's own origin, so the local position has to come out as zero through the
    // parent's turn and scale.
    child->setAbsolutePosition({10, 0, 0});
    expectNear(child->position(), {0, 0, 0});

    // a child keeps its local frame when moved under another parent
    auto* other = scene.root().addNew<Dummy>("other");
    // The new parent stands at the origin, unturned and unscaled, so the local numbers kept by the
    // move are also the absolute ones.
    child->setPosition(1, 2, 3);
    child->moveToParent(other);
    EXPECT_EQ(child->parent(), other);
    expectNear(child->absolutePosition(), {1, 2, 3});
}

TEST(SceneTree, DirectionAndUpStayOrthonormal) {
    Cube c;
    // The length of 5 must not survive: the turn below starts from a unit vector.
    c.setDirection({0, 0, 5});
    c.turn(90);
    expectNear(c.direction(), {1, 0, 0});
    c.pitch(90);
    EXPECT_NEAR(QVector3D::dotProduct(c.direction(), c.up()), 0, 1e-5);
    EXPECT_NEAR(c.direction().length(), 1, 1e-5);
    // The quarter pitch has left the direction on the Y axis, parallel to this up. The up asked
    // for is taken exactly, and the direction gives way to stay at right angles to it.
    c.setUp({0, 1, 0});
    expectNear(c.up(), {0, 1, 0});
    EXPECT_NEAR(QVector3D::dotProduct(c.direction(), c.up()), 0, 1e-5);
    // up parallel to the direction does not break the frame
    c.setDirection({0, 1, 0});
    EXPECT_NEAR(QVector3D::dotProduct(c.direction(), c.up()), 0, 1e-5);
    // The cross product of two parallel vectors is zero, and scaling it to unit length by division
    // would put NaN in the matrix.
    EXPECT_FALSE(std::isnan(c.localMatrix()(0, 0)));
}

TEST(SceneTree, ChildrenMoveToIndexAndAreFoundByName) {
    Dummy root("root");
    std::vector<SceneObject*> made;
    for (int i = 0; i < 5; ++i)
        made.push_back(root.addNew<Dummy>(QStringLiteral("n%1").arg(i)));
    // Each move works on the order the last one left, and the target index counts with the object
    // already taken out. From n0 to n4, moving index 4 to 1 gives 0 4 1 2 3, then 0 to 3 gives 4 1
    // 2 0 3. Targets outside the list are clamped: 28 becomes the last place, 4, and -5 becomes 0.
    struct Case {
        int from, to, expectedIndex;
    } cases[] = {{4, 1, 1}, {0, 3, 3}, {2, 28, 4}, {3, -5, 0}};
    for (const auto& c : cases) {
        SceneObject* o = root.child(c.from);
        o->moveTo(c.to);
        EXPECT_EQ(root.indexOfChild(o), c.expectedIndex) << c.from << "->" << c.to;
        EXPECT_EQ(root.childCount(), 5);
    }
    made[2]->addNew<Sphere>("Deep");
    // The search ignores case and goes below the direct children, since "Deep" hangs under n2.
    // With false, as on the next line, only direct children count.
    ASSERT_NE(root.findChild("deep"), nullptr);
    EXPECT_EQ(root.findChild("deep", false), nullptr);
    // takeChild() hands over ownership, so the object lives on in `taken` and the raw pointer in
    // `made` stays good until insertChild() gives it back to the tree.
    auto taken = root.takeChild(made[1]);
    EXPECT_EQ(root.childCount(), 4);
    EXPECT_EQ(taken->parent(), nullptr);
    root.insertChild(0, std::move(taken));
    EXPECT_EQ(root.child(0), made[1]);
}

TEST(CameraProjection, PixelToRayAndBackAgree) {
    Dummy target("t");
    Camera cam("cam");
    cam.setPosition(30, 40, -50);
    cam.target = &target;
    cam.depthOfView = 1000;
    cam.focalLength = 50;
    const QSize vp(800, 600);
    const QPointF pixels[] = {{400, 300}, {0, 0}, {799, 599}, {123.5, 456.25}, {700, 20}};
    for (const QPointF& px : pixels) {
        const Ray r = cam.pixelToRay(px, vp);
        // Any point along the ray must fall on the pixel it came from. The three distances all lie
        // within the depth of view of 1000.
        for (float d : {1.0f, 25.0f, 400.0f}) {
            QPointF back;
            ASSERT_TRUE(cam.pointToPixel(r.origin + r.direction * d, vp, back));
            EXPECT_NEAR(back.x(), px.x(), 0.05) << d;
            EXPECT_NEAR(back.y(), px.y(), 0.05) << d;
        }
    }
    // the target is in the middle of the picture
    QPointF c;
    ASSERT_TRUE(cam.pointToPixel({0, 0, 0}, vp, c));
    EXPECT_NEAR(c.x(), 400, 1e-3);
    EXPECT_NEAR(c.y(), 300, 1e-3);
    // a point behind the camera has no pixel
    EXPECT_FALSE(cam.pointToPixel(QVector3D(60, 80, -100), vp, c));
    // a longer focal length narrows the view: the same off-axis point moves out
    QPointF wide, narrow;
    const QVector3D p(5, 0, 0);
    cam.pointToPixel(p, vp, wide);
    cam.focalLength = 100;
    cam.pointToPixel(p, vp, narrow);
    // Doubling the focal length should double the offset from the middle column, 400; the factor
    // 1.9 leaves room for rounding.
    EXPECT_GT(std::abs(narrow.x() - 400), std::abs(wide.x() - 400) * 1.9);
}

TEST(CameraProjection, OrbitKeepsTheDistanceToTheTarget) {
    Dummy target("t");
    target.setPosition(5, 0, 5);
    Camera cam;
    cam.target = &target;
    cam.setPosition(5, 10, 25);
    // The camera stands (0, 10, 20) from the target, a distance of about 22.36.
    const float d = cam.distanceToTarget();
    cam.moveAroundTarget(10, 45);
    EXPECT_NEAR(cam.distanceToTarget(), d, 1e-3);
    cam.moveAroundTarget(200, 0); // over the top is refused, distance kept
    EXPECT_NEAR(cam.distanceToTarget(), d, 1e-3);
    // The argument is a factor and not a length: 0.5 brings the camera to about 11.18.
    cam.adjustDistanceToTarget(0.5f);
    EXPECT_NEAR(cam.distanceToTarget(), d / 2, 1e-3);
}

namespace {

// A camera at (0, 0, 20) looking down -Z at the origin, 400 x 400 pixels.
struct PickScene {
    // The scene owns the objects; the pointers below are only shortcuts and are good as long as
    // the scene is.
    Scene scene;
    Camera* cam;
    Dummy* target;
    Sphere* sphere;
    Cube* cube;
    Lines* line;
    HUDSprite* hud;
    QSize vp{400, 400};
    PickScene() {
        target = scene.root().addNew<Dummy>("target");
        cam = scene.root().addNew<Camera>("cam");
        cam->setPosition(0, 0, 20);
        cam->target = target;
        cam->depthOfView = 100;
        sphere = scene.root().addNew<Sphere>("sphere");
        sphere->radius = 2;
        // With radius 2 its nearest point to the camera is at z = -3, while the cube's front face
        // is at z = 1.
        sphere->setPosition(0, 0, -5); // behind the cube
        cube = scene.root().addNew<Cube>("cube");
        cube->width = cube->height = cube->depth = 2;
        line = scene.root().addNew<Lines>("line");
        line->addNode({6, -3, 0});
        line->addNode({6, 3, 0});
        hud = scene.root().addNew<HUDSprite>("hud");
        // The sprite is placed at the middle pixel, where the cases expect the cube or the sphere,
        // so a pick has to look past it.
        hud->x = 200, hud->y = 200, hud->width = 50, hud->height = 50;
    }
    // For points in front of the camera only: the result of pointToPixel() is not checked here.
    QPointF pixelOf(const QVector3D& p) const {
        QPointF px;
        cam->pointToPixel(p, vp, px);
        return px;
    }
};

} // namespace

TEST(Picking, NearestObjectOnThePixelsRay) {
    PickScene s;
    // Taken from a scene of its own; the cases build theirs the same way, so the pixel holds for
    // them too.
    const QPointF lineAt = s.pixelOf({6, 0, 0});
    struct Case {
        const char* what;
        std::function<void(PickScene&)> setup;
        QPointF pixel;
        const char* expected; // object name or "" for nothing
    } cases[] = {
        {"cube in front of the sphere", [](PickScene&) {}, {200, 200}, "cube"},
        {"hidden cube lets the sphere be found", [](PickScene& p) { p.cube->visible = false; }, {200, 200}, "sphere"},
        {"hidden parent hides its children",
         [](PickScene& p) {
             // The inner cube sits at z = 5, nearer to the camera than "cube", and would win if
             // only its own visible flag were looked at.
             auto* g = p.scene.root().addNew<Dummy>("group");
             g->visible = false;
             auto* c = g->addNew<Cube>("inner");
             c->setPosition(0, 0, 5);
         },
         {200, 200}, "cube"},
        {"line within 3 pixels", [](PickScene&) {}, lineAt + QPointF(2.5, 0), "line"},
        {"line 5 pixels away is missed", [](PickScene&) {}, lineAt + QPointF(5, 0), ""},
        {"empty sky", [](PickScene&) {}, {20, 20}, ""},
        {"not pickable", [](PickScene& p) { p.cube->pickable = false; }, {200, 200}, "sphere"},
    };
    for (const auto& c : cases) {
        // A fresh scene for each case, so that a hidden or unpickable object does not carry over
        // into the next.
        PickScene p;
        c.setup(p);
        const Scene::Pick hit = p.scene.pick(*p.cam, p.vp, c.pixel);
        const QString got = hit.object ? hit.object->name : QString();
        EXPECT_EQ(got, QString::fromLatin1(c.expected)) << c.what;
        if (got == "cube") {
            EXPECT_NEAR(hit.point.z(), 1, 1e-3) << c.what; // front face of the cube
        }
        if (got == "sphere") {
            EXPECT_NEAR(hit.point.z(), -3, 0.05) << c.what;
        }
    }
}

// The pick passes most objects by their bounding spheres. Over a crowd of
// stretched, turned and nested cubes and lines lying off their origins, seen
// obliquely in a wide view, every pixel must give what trying each object
// in full gives.
TEST(Picking, BoundingSpheresLeaveOutNothingThatWouldBeHit) {
    Scene scene;
    auto* target = scene.root().addNew<Dummy>("target");
    target->setPosition(3, -2, 0);
    auto* cam = scene.root().addNew<Camera>("cam");
    cam->setPosition(-25, 18, 30);
    cam->target = target;
    cam->depthOfView = 500;
    cam->focalLength = 24;  // wide: pixels spread less at the edges
    const QSize vp(640, 360);
    std::vector<SceneObject*> all;
    auto* group = scene.root().addNew<Dummy>("group");
    // Uneven scale on a turned parent shears the pitched cubes under it, so a bounding radius
    // cannot be had from one scale factor alone.
    group->setScale({0.5f, 2, 1.5f});
    group->turn(30);
    for (int i = 0; i < 40; ++i) {
        SceneObject* parent = i % 3 == 0 ? static_cast<SceneObject*>(group) : &scene.root();
        // The remainders scatter the objects the same way on every run: x in -11..11, z in -8..8,
        // y in -1.5..1.5. For i = 5, x = 35 % 23 - 11 = 1, z = 25 % 17 - 8 = 0 and y = 1 - 1.5 =
        // -0.5.
        const float x = float((i * 7) % 23) - 11, z = float((i * 5) % 17) - 8, y = float(i % 4) - 1.5f;
        if (i % 2 == 0) {
            auto* c = parent->addNew<Cube>(QString("cube%1").arg(i));
            c->width = 0.4f + float(i % 5) * 0.3f;
            c->height = 0.3f;
            c->depth = 1.5f;
            c->setPosition(x, y, z);
            c->setScale({1, 0.5f + float(i % 3), 1});
            c->pitch(float(i * 11));
            all.push_back(c);
        } else {
            auto* l = parent->addNew<Lines>(QString("line%1").arg(i));
            l->setPosition(x, y, z);
            if (i % 4 == 1) {
                // Ends on its bounding sphere.
                l->addNode({-3, 0.5f, 1});
                l->addNode({3, -0.5f, -1});
            } else {
                // Nodes far from the line's own origin.
                for (int k = 0; k < 6; ++k)
                    l->addNode(QVector3D(4 + float(k), float(k % 2), float(k) * 0.7f - 2));
            }
            l->setScale(1.5f);
            all.push_back(l);
        }
    }
    // Objects whose outline is their bounding sphere's: balls, and lines
    // across the line of sight with both ends on the sphere.
    const QVector3D sight = (target->absolutePosition() - cam->absolutePosition()).normalized();
    // At right angles to the line of sight, so the lines built on it show their full length and
    // reach the outline of their sphere.
    const QVector3D across = QVector3D::crossProduct(sight, {0, 1, 0}).normalized();
    for (const QVector3D& at : {QVector3D(3, -2, 0), QVector3D(-6, 1, 9), QVector3D(12, -4, -6)}) {
        auto* ball = scene.root().addNew<Sphere>("ball");
        ball->radius = 1;
        ball->setScale(1.5f);
        ball->setPosition(at + QVector3D(0, 3, 0));
        all.push_back(ball);
        auto* l = scene.root().addNew<Lines>("across");
        l->setPosition(at);
        l->addNode(-3 * across);
        l->addNode(3 * across);
        all.push_back(l);
    }
    // What each object gives when tried in full: the mesh against the ray in
    // its own frame, a line by its segments on the screen.
    auto full = [&](SceneObject& o, const Ray& ray, const QPointF& px, float& distance) {
        const QMatrix4x4 abs = o.absoluteMatrix();
        if (auto* l = dynamic_cast<Lines*>(&o)) {
            // The segment nearest on the screen gives the point.
            bool found = false;
            // The pick tolerance in pixels, shrinking as nearer segments are found.
            double bestPix = 3;
            for (size_t k = 0; k + 1 < l->nodes.size(); ++k) {
                const QVector3D a = abs.map(l->nodes[k]), b = abs.map(l->nodes[k + 1]);
                QPointF pa, pb;
                // A segment with either end lacking a pixel is left out whole.
                if (!cam->pointToPixel(a, vp, pa) || !cam->pointToPixel(b, vp, pb))
                    continue;
                const QPointF ab = pb - pa;
                const double len2 = QPointF::dotProduct(ab, ab);
                // How far along the segment the point nearest the pixel lies, held to its ends; a
                // segment of no length on the screen gives 0. From (0, 0) to (10, 0) with the
                // pixel at (4, 2), t is 0.4 and the distance 2, within the tolerance.
                const double t = std::clamp(len2 > 0 ? QPointF::dotProduct(px - pa, ab) / len2 : 0.0, 0.0, 1.0);
                const QPointF c = pa + ab * t;
                const double pix = std::hypot(c.x() - px.x(), c.y() - px.y());
                if (pix <= bestPix) {
                    bestPix = pix;
                    // The fraction found on the screen is used as it stands along the segment in
                    // space, and the pick must agree with that distance.
                    distance = (a + (b - a) * float(t) - cam->absolutePosition()).length();
                    found = true;
                }
            }
            return found;
        }
        const QMatrix4x4 inv = abs.inverted();
        float t;
        QVector3D n;
        // The direction goes into the object's frame without being brought back to unit length.
        if (!o.mesh().rayCast(Ray{inv.map(ray.origin), inv.mapVector(ray.direction)}, t, n))
            return false;
        // The hit is mapped back to the scene before measuring, so distances compare between
        // objects of different scale.
        distance = (abs.map(inv.map(ray.origin) + inv.mapVector(ray.direction) * t) - ray.origin).length();
        return true;
    };
    // A grid over the view, and the pixels where a sphere too small would
    // fail first: just inside each corner of a cube, and just off the ends
    // of each line within the tolerance.
    std::vector<QPointF> pixels;
    // A step of 8 over 640 x 360 gives 80 x 45 = 3600 pixels.
    for (int y = 0; y < vp.height(); y += 8)
        for (int x = 0; x < vp.width(); x += 8)
            pixels.emplace_back(x, y);
    for (SceneObject* o : all) {
        const QMatrix4x4 abs = o->absoluteMatrix();
        QPointF centre;
        if (!cam->pointToPixel(abs.map(QVector3D()), vp, centre))
            continue;
        if (auto* l = dynamic_cast<Lines*>(o)) {
            for (const QVector3D& n : l->nodes) {
                QPointF p;
                if (!cam->pointToPixel(abs.map(n), vp, p))
                    continue;
                // Eight points around each node, 45 degrees apart and 2.9 pixels out, just under
                // the tolerance of 3. Those beyond a line's end are the first lost if the sphere
                // allows too little for the tolerance.
                for (int k = 0; k < 8; ++k)
                    pixels.push_back(p + QPointF(std::cos(k * M_PI / 4), std::sin(k * M_PI / 4)) * 2.9);
            }
        } else {
            for (const QVector3D& v : o->mesh().positions) {
                QPointF p;
                if (!cam->pointToPixel(abs.map(v), vp, p))
                    continue;
                const QPointF in = centre - p;
                const double len = std::hypot(in.x(), in.y());
                // A corner within a pixel of the centre has hardly a direction to step in, and at
                // zero length the step would divide by zero.
                if (len > 1)
                    pixels.push_back(p + in / len * 0.7);
            }
        }
    }
    int hits = 0;
    for (const QPointF& px : pixels) {
            const double x = px.x(), y = px.y();
            const Ray ray = cam->pixelToRay(px, vp);
            SceneObject* want = nullptr;
            float nearest = 0;
            for (SceneObject* o : all) {
                float d;
                // The first of two equally near objects is kept, which is why the check below
                // compares distances and not the objects themselves.
                if (full(*o, ray, px, d) && (!want || d < nearest)) {
                    want = o;
                    nearest = d;
                }
            }
            const Scene::Pick got = scene.pick(*cam, vp, px);
            // The pick must not find more than the full trial either, so an empty answer is
            // checked as well.
            if (!want) {
                EXPECT_EQ(got.object, nullptr) << x << "," << y;
                continue;
            }
            ++hits;
            ASSERT_NE(got.object, nullptr) << x << "," << y;
            // The nearest (or one as near, where two meet).
            EXPECT_NEAR(got.distance, nearest, 1e-3f * nearest)
                << x << "," << y << " " << got.object->name.toStdString() << " for " << want->name.toStdString();
        }
    EXPECT_GT(hits, 200);  // the crowd fills a good part of the view
}

TEST(Picking, RayCastsOfShapesHitTheirSurface) {
    const Ray down{{0.3f, 10, 0.2f}, {0, -1, 0}};
    Sphere sph;
    sph.radius = 1;
    sph.setPosition(0, 2, 0);
    RayHit h;
    ASSERT_TRUE(sph.rayCastIntersect(down, h));
    // On the unit sphere, x = 0.3 and z = 0.2 leave a height of sqrt(0.87), about 0.93, above the
    // centre at 2.
    EXPECT_NEAR(h.point.y(), 2 + std::sqrt(1 - 0.09 - 0.04), 0.02);
    EXPECT_GT(h.normal.y(), 0.8);
    Cylinder cyl;
    cyl.setScale(2);
    ASSERT_TRUE(cyl.rayCastIntersect(down, h));
    EXPECT_NEAR(h.point.y(), 1, 1e-4); // top cap at height 1 after scaling
    // The ray starts at y = 10 and meets the cap at 1. The distance is in scene units and not in
    // those of the doubled cylinder.
    EXPECT_NEAR(h.distance, 9, 1e-4);
    Plane pl;
    // The direction is the plane's normal, so this lays it flat, facing the ray.
    pl.setDirection({0, 1, 0});
    pl.setPosition(0, -1, 0);
    ASSERT_TRUE(pl.rayCastIntersect(down, h));
    EXPECT_NEAR(h.point.y(), -1, 1e-5);
    Pipe pipe;
    pipe.radius = 0.5f;
    pipe.addNode({-5, 0, 0});
    pipe.addNode({5, 0, 0});
    ASSERT_TRUE(pipe.rayCastIntersect(Ray{{0, 10, 0}, {0, -1, 0}}, h));
    EXPECT_NEAR(h.point.y(), 0.5, 0.02);
    // At z = 2 the ray passes well outside the radius of 0.5.
    EXPECT_FALSE(pipe.rayCastIntersect(Ray{{0, 10, 2}, {0, -1, 0}}, h));
}

TEST(FreeFormModels, ObjKeepsItsMaterialNames) {
    QTemporaryDir dir;
    {
        // The inner blocks end the stream and the file before the model is loaded, so that all the
        // text is on disk by then.
        QFile mtl(dir.filePath("boat.mtl"));
        ASSERT_TRUE(mtl.open(QIODevice::WriteOnly));
        QTextStream t(&mtl);
        // The second name has a space in it and must come through whole, both here and after
        // usemtl in the model.
        t << "newmtl mat1\nKd 1 0 0\n\nnewmtl Hull Blue\nKd 0 0 1\n";
    }
    {
        QFile obj(dir.filePath("boat.obj"));
        ASSERT_TRUE(obj.open(QIODevice::WriteOnly));
        QTextStream t(&obj);
        t << "mtllib boat.mtl\n"
             "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\n"
             "usemtl mat1\nf 1 2 3\nf 1 3 4\n"
             "usemtl Hull Blue\nf 1 2 6\nf 1 6 5\n";
    }
    MaterialLibrary lib;
    lib.add("mat1")->material.diffuse = Colour(0, 1, 0, 1); // a library material wins over the file
    FreeForm ff("boat");
    ff.materialLibrary = &lib;
    ff.autoCentre = true;
    QString err;
    ASSERT_TRUE(ff.loadFromFile(dir.filePath("boat.obj"), &err)) << err.toStdString();
    const QStringList names = ff.materialNames();
    EXPECT_TRUE(names.contains("mat1"));
    EXPECT_TRUE(names.contains("Hull Blue"));
    // Loading added the file's material to the library, and find() ignores case.
    ASSERT_NE(lib.find("hull blue"), nullptr);
    EXPECT_FLOAT_EQ(lib.find("Hull Blue")->material.diffuse.z(), 1);
    // Still the green set above, not the file's red for mat1.
    EXPECT_FLOAT_EQ(lib.find("mat1")->material.diffuse.y(), 1);
    // The vertices span 0 to 1 on each axis, so centring moves the middle of the box from (0.5,
    // 0.5, 0.5) to the origin.
    expectNear((ff.boxMin() + ff.boxMax()) / 2, {0, 0, 0});
    // ray cast on the model in the scene
    RayHit h;
    // After centring, this ray meets the square at its middle, on the diagonal its two triangles
    // share, and must not slip between them.
    EXPECT_TRUE(ff.rayCastIntersect(Ray{{0, 0, 10}, {0, 0, -1}}, h));

    FreeForm missing;
    EXPECT_FALSE(missing.loadFromFile(dir.filePath("nothing.3ds"), &err));
    EXPECT_FALSE(err.isEmpty());
    QFile junk(dir.filePath("junk.3ds"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a model at all");
    junk.close();
    // A file that exists but holds no model fails like a missing one, by returning false.
    EXPECT_FALSE(missing.loadFromFile(dir.filePath("junk.3ds"), &err));
}

TEST(CadencerRate, AtMostOneFrameInEachSixtiethOfASecond) {
    Cadencer cad;
    double now = 0;
    // The test sets the time by hand, so the steps do not depend on the machine's speed.
    cad.clock = [&] { return now; };
    int calls = 0;
    double lastDelta = -1;
    cad.onProgress = [&](double dt, double) {
        ++calls;
        lastDelta = dt;
    };
    // A sixtieth is about 0.01667 s, so 0.016 is too early and 0.0167 is due. At 0.020 only 0.0033
    // has passed since the last frame. The gap from 0.040 to 1.000 gives one frame with a delta of
    // 0.96 and no extra ones to catch up, four calls in all.
    struct Step {
        double time;
        bool runs;
    } steps[] = {{0.000, true}, {0.005, false}, {0.016, false}, {0.0167, true},
                 {0.020, false}, {0.040, true}, {1.000, true}, {1.010, false}};
    for (const auto& s : steps) {
        now = s.time;
        EXPECT_EQ(cad.tick(), s.runs) << s.time;
    }
    EXPECT_EQ(calls, 4);
    EXPECT_NEAR(lastDelta, 0.96, 1e-9);

    // not re-entered from inside its own frame, and no wait starts in one
    bool inner = true, waitRefused = false;
    // Both flags start at the wrong value, so the checks also fail if the handler does not run.
    cad.onProgress = [&](double, double) {
        inner = cad.tick();
        waitRefused = hx::WaitRefused();
    };
    now = 2;
    EXPECT_TRUE(cad.tick());
    EXPECT_FALSE(inner);
    EXPECT_TRUE(waitRefused);
    // The refusal ends with the frame.
    EXPECT_FALSE(hx::WaitRefused());
}

TEST(CadencerRate, RunsOnTheEventLoopWithinTheRate) {
    glApp();
    Cadencer cad;
    std::vector<double> times;
    cad.onProgress = [&](double, double t) { times.push_back(t); };
    cad.setEnabled(true);
    QElapsedTimer wait;
    wait.start();
    // The five seconds keep a cadencer that does not fire from hanging the test; the check after
    // the loop then fails instead.
    while (times.size() < 6 && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    cad.setEnabled(false);
    ASSERT_GE(times.size(), 6u);
    // The gap between any two frames in a row must hold, not just the average; 1e-9 allows for
    // rounding.
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 1.0 / 60.0 - 1e-9);
}

// A texture file of any name holding a progressive JPEG that claims a huge
// size is refused with the reason, at once and in little memory; no other
// reader is tried on it.
TEST(JpegFiles, TexturesClaimingHugeProgressiveImagesAreRefused) {
    QTemporaryDir dir;
    // At four bytes a pixel, 30000 x 30000 would take 3.6 GB, far over the 512 MiB allowed below.
    const QByteArray huge = hx::testing::JpegClaimingSize(hx::testing::ProgressiveJpeg(), 30000, 30000);
    for (const char* name : {"hull.jpg", "hull.png", "hull.bmp"}) {
        SCOPED_TRACE(name);
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(huge);
        f.close();
        // The code tells how it went: 0 is a refusal with the right reason, 1 means an image was
        // taken, 2 a refusal for another reason.
        const int rc = hx::testing::RunBounded(
            [&] {
                Texture t;
                QString error;
                if (t.loadFromFile(f.fileName(), &error) || t.hasImage())
                    return 1;
                return error == "progressive JPEG image too large (30000 x 30000)" ? 0 : 2;
            },
            std::chrono::seconds(2), rlim_t(512) << 20);
        EXPECT_EQ(rc, 0);
    }
    // A small progressive JPEG under a .png name does load, so it is the claimed size that is
    // refused, not the format or the misleading name.
    QFile real(dir.filePath("real.png"));
    ASSERT_TRUE(real.open(QIODevice::WriteOnly));
    real.write(hx::testing::ProgressiveJpeg());
    real.close();
    Texture t;
    QString error;
    EXPECT_TRUE(t.loadFromFile(real.fileName(), &error)) << error.toStdString();
    EXPECT_EQ(t.image().size(), QSize(8, 8));
}

TEST(JpegFiles, RoundTripAndErrors) {
    QTemporaryDir dir;
    QImage img(64, 32, QImage::Format_RGB32);
    img.fill(QColor(200, 40, 30));
    for (int x = 32; x < 64; ++x)
        for (int y = 0; y < 32; ++y)
            img.setPixel(x, y, qRgb(20, 180, 60));
    const QString path = dir.filePath("pic.jpg");
    QString err;
    ASSERT_TRUE(hx::writeJpeg(img, path, 95, &err)) << err.toStdString();
    const QImage back = hx::readJpeg(path, &err);
    ASSERT_FALSE(back.isNull()) << err.toStdString();
    EXPECT_EQ(back.size(), img.size());
    // Both pixels lie well inside their halves, away from the edge at x = 32 where JPEG blurs the
    // colours. The tolerance of 6 is there because the format is lossy.
    const QRgb a = back.pixel(8, 16), b = back.pixel(56, 16);
    EXPECT_NEAR(qRed(a), 200, 6);
    EXPECT_NEAR(qGreen(b), 180, 6);

    QFile junk(dir.filePath("junk.jpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The first two bytes are those that open a JPEG file, so a look at the start alone would
    // accept it; reading has to fail on what follows.
    junk.write("\xFF\xD8 not really");
    junk.close();
    EXPECT_TRUE(hx::readJpeg(junk.fileName(), &err).isNull());
    EXPECT_FALSE(err.isEmpty());
    EXPECT_TRUE(hx::readJpeg(dir.filePath("missing.jpg"), &err).isNull());
    // The folder does not exist, and writing must report that and not create it.
    EXPECT_FALSE(hx::writeJpeg(img, dir.filePath("no/such/folder/x.jpg"), 90, &err));
    EXPECT_FALSE(hx::writeJpeg(QImage(), dir.filePath("empty.jpg"), 90, &err));
}
