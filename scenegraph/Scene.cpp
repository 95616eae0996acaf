/*
 * Walks the object tree to draw it, advance it, key it and pick from it. Drawing sets up the frame
 * and the lights first, then visits parents before children, passing absolute matrices down and
 * sharing one RenderContext. Hidden objects cut off their whole subtree in drawing, light
 * collection and picking.
 */
#include "scenegraph/Scene.h"

#include <algorithm>
#include <limits>

#include "scenegraph/GLInc.h"

namespace hx::sg {

// A library passed as own is searched first, and a name it lacks is then looked up in the scene's
// library. Null when neither has it.
LibMaterial* RenderContext::libMaterial(const QString& name, MaterialLibrary* own) const {
    if (own)
        if (LibMaterial* m = own->find(name))
            return m;
    return materials ? materials->find(name) : nullptr;
}

// Must be paired with endScreen(), which pops both matrices pushed here. The swapped top and
// bottom make y run downwards: in an 800 x 600 viewport (0, 0) is the top-left corner and (800,
// 600) the bottom-right.
void RenderContext::beginScreen() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, viewport.width(), viewport.height(), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
}

// Depth testing comes back on but lighting stays off; Material::apply sets lighting for itself.
void RenderContext::endScreen() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
}

Scene::Scene() : root_(std::make_unique<Dummy>(QStringLiteral("root"))) {}
Scene::~Scene() = default;

namespace {

void collectLights(SceneObject& o, std::vector<LightSource*>& out) {
    if (!o.visible)
        return;
    // A light that is not shining is left out, but its children are still searched.
    if (auto* l = dynamic_cast<LightSource*>(&o); l && l->shining)
        out.push_back(l);
    for (int i = 0; i < o.childCount(); ++i)
        collectLights(*o.child(i), out);
}

// GL transforms the position and spot direction by the modelview matrix current at the call, so
// the camera's view must already be loaded.
void setLight(GLenum id, const LightSource& l) {
    auto put = [&](GLenum what, const Colour& c) {
        const float v[4] = {c.x(), c.y(), c.z(), c.w()};
        glLightfv(id, what, v);
    };
    put(GL_AMBIENT, l.ambient);
    put(GL_DIFFUSE, l.diffuse);
    put(GL_SPECULAR, l.specular);
    float pos[4];
    if (l.style == LightStyle::Parallel) {
        // With w = 0 GL reads the position as the direction towards the light, hence the minus:
        // light travelling along (0, 0, -1) is given as (0, 0, 1).
        const QVector3D d = -l.spotDirection.normalized();
        pos[0] = d.x(), pos[1] = d.y(), pos[2] = d.z(), pos[3] = 0;
    } else {
        const QVector3D p = l.absolutePosition();
        pos[0] = p.x(), pos[1] = p.y(), pos[2] = p.z(), pos[3] = 1;
    }
    glLightfv(id, GL_POSITION, pos);
    if (l.style == LightStyle::Spot) {
        const float d[3] = {l.spotDirection.x(), l.spotDirection.y(), l.spotDirection.z()};
        glLightfv(id, GL_SPOT_DIRECTION, d);
        glLightf(id, GL_SPOT_CUTOFF, l.spotCutOff);
    } else {
        // A cutoff of 180 means no cone, and clears one left by a spot light that used this id in
        // an earlier frame.
        glLightf(id, GL_SPOT_CUTOFF, 180);
    }
    glLightf(id, GL_CONSTANT_ATTENUATION, l.constantAttenuation);
    glLightf(id, GL_LINEAR_ATTENUATION, l.linearAttenuation);
    glLightf(id, GL_QUADRATIC_ATTENUATION, l.quadraticAttenuation);
    glEnable(id);
}

void renderTree(SceneObject& o, const QMatrix4x4& parent, RenderContext& ctx) {
    if (!o.visible)
        return;
    const QMatrix4x4 model = parent * o.localMatrix();
    // Set again for each object because the recursion overwrites it; children get the local model
    // instead.
    ctx.modelMatrix = model;
    // No matrix is loaded for a HUD item, though its modelMatrix is set.
    if (!o.isHud()) {
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf((ctx.view * model).constData());
    }
    o.render(ctx);
    ++ctx.stats.objects;
    for (int i = 0; i < o.childCount(); ++i)
        renderTree(*o.child(i), model, ctx);
}

// Hidden objects draw nothing, nor do their children.
void hashTree(const SceneObject& o, StateHash& h) {
    o.hashState(h);
    if (!o.visible)
        return;
    // The count puts the tree's shape in the key, so a child and a sibling with the same state
    // give different keys.
    h.add(o.childCount());
    for (int i = 0; i < o.childCount(); ++i)
        hashTree(*o.child(i), h);
}

void progressTree(SceneObject& o, double dt, double t) {
    if (o.onProgress)
        o.onProgress(o, dt, t);
    for (int i = 0; i < o.childCount(); ++i)
        progressTree(*o.child(i), dt, t);
}

} // namespace

// Camera, viewport and background are not in the key, so a caller reusing a frame has to compare
// those itself.
uint64_t Scene::fingerprint() const {
    StateHash h;
    h.add(ambientLight);
    if (materials)
        materials->hashState(h);
    hashTree(*root_, h);
    h.add(sceneRevision());
    return h.value();
}

void Scene::render(Camera& camera, const QSize& viewport, const QVector4D& bg, RenderStats* stats) {
    RenderContext ctx;
    ctx.camera = &camera;
    ctx.viewport = viewport;
    ctx.materials = materials;
    ctx.projection = camera.projectionMatrix(viewport);
    ctx.view = camera.viewMatrix();
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    ctx.maxTextureUnits = std::max(1, int(units));

    glViewport(0, 0, viewport.width(), viewport.height());
    glClearColor(bg.x(), bg.y(), bg.z(), bg.w());
    // glClear obeys the depth mask, so the depth buffer would keep its old contents if writing
    // were off.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Rescales normals to unit length, which scaled model matrices would otherwise upset and so
    // change the lighting.
    glEnable(GL_NORMALIZE);
    glShadeModel(GL_SMOOTH);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(ctx.projection.constData());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(ctx.view.constData());

    const float amb[4] = {ambientLight.x(), ambientLight.y(), ambientLight.z(), ambientLight.w()};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, amb);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    std::vector<LightSource*> lights;
    collectLights(*root_, lights);
    // Fixed-function GL guarantees at least eight lights. The first eight in tree order are used,
    // and the remaining ids are switched off in case an earlier frame enabled them.
    for (int i = 0; i < 8; ++i) {
        if (i < int(lights.size()))
            setLight(GL_LIGHT0 + i, *lights[size_t(i)]);
        else
            glDisable(GL_LIGHT0 + i);
    }
    renderTree(*root_, QMatrix4x4(), ctx);
    glDisable(GL_LIGHTING);
    if (stats)
        *stats = ctx.stats;
}

void Scene::progress(double deltaTime, double newTime) { progressTree(*root_, deltaTime, newTime); }

namespace {

void pickTree(SceneObject& o, const PickView& view, float nearPlane, Scene::Pick& best) {
    if (!o.visible || o.isHud())
        return;
    // The viewing camera and unpickable objects are passed over themselves, but their children are
    // still tried.
    if (o.pickable && &o != static_cast<const SceneObject*>(&view.camera)) {
        RayHit hit;
        bool found = o.pickScreen(view, hit);
        if (!found)
            found = o.rayCastIntersect(view.ray, hit, &view.camera);
        // With the near plane at 1, hits at 0.5, 12 and 7 go as follows: 0.5 is refused, 12 is
        // taken, 7 replaces it. On equal distances the first one found stays.
        if (found && hit.distance >= nearPlane && (!best.object || hit.distance < best.distance)) {
            best.object = &o;
            best.point = hit.point;
            best.distance = hit.distance;
        }
    }
    for (int i = 0; i < o.childCount(); ++i)
        pickTree(*o.child(i), view, nearPlane, best);
}

} // namespace

// Starts at the root's children, so the root itself is never returned. The object is null when
// nothing is hit.
Scene::Pick Scene::pick(const Camera& camera, const QSize& viewport, const QPointF& pixel, float tol) const {
    Pick best;
    // The camera's matrices once for the whole tree.
    const PickView view(camera, viewport, pixel, tol);
    const float nearPlane = camera.nearPlane();
    for (int i = 0; i < root_->childCount(); ++i)
        pickTree(*root_->child(i), view, nearPlane, best);
    return best;
}

} // namespace hx::sg
