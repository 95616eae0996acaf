/*
 * Stores triangle meshes, casts rays at them, and keeps each object's local frame, children and
 * cached mesh. The frame maths rests on direction_ and up_ being unit length and perpendicular:
 * the setters and rotations restore that, and localMatrix() relies on it to derive the right axis.
 * Absolute values are worked out on demand by walking up through parent_, with nothing cached.
 * Drawing and ray casts both go through mesh(), which runs buildMesh() on first use and again
 * after structureChanged(). A parent owns its children, so moving an object means passing its
 * owning pointer from one list to another.
 */
#include "scenegraph/SceneObject.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

#include "scenegraph/GLInc.h"
#include "scenegraph/Scene.h"

namespace hx::sg {

void Mesh::addVertex(const QVector3D& p, const QVector3D& n, float s, float t) {
    positions.push_back(p);
    normals.push_back(n);
    texCoords.push_back(s);
    texCoords.push_back(t);
}

void Mesh::addTriangle(unsigned a, unsigned b, unsigned c) {
    indices.push_back(a);
    indices.push_back(b);
    indices.push_back(c);
}

void Mesh::draw() const {
    if (indices.empty())
        return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(QVector3D), positions.data());
    // Normals and texture coordinates are used only as full sets, because the draw call reads
    // every enabled array at the same index: 4 positions need 4 normals and 8 texture floats.
    const bool hasNormals = normals.size() == positions.size();
    if (hasNormals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, sizeof(QVector3D), normals.data());
    }
    const bool hasTex = texCoords.size() == positions.size() * 2;
    if (hasTex) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
    }
    glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, indices.data());
    if (hasTex)
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (hasNormals)
        glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// u and v weigh corners b and c; the hit is inside when neither is negative and their sum is at
// most 1. For a=(0,0,0), b=(1,0,0), c=(0,1,0) and a ray from (0.25,0.25,1) along (0,0,-1), det is
// 1, u and v are 0.25 and t is 1. t counts in lengths of the direction vector.
bool rayTriangle(const Ray& ray, const QVector3D& a, const QVector3D& b, const QVector3D& c, float& t, bool twoSided) {
    const QVector3D e1 = b - a, e2 = c - a;
    const QVector3D p = QVector3D::crossProduct(ray.direction, e2);
    const float det = QVector3D::dotProduct(e1, p);
    // det is near zero for a ray parallel to the triangle and negative for one that meets its
    // back. The one-sided test drops both, the two-sided test only the first.
    if (twoSided ? std::fabs(det) < 1e-12f : det < 1e-12f)
        return false;
    const float inv = 1.0f / det;
    const QVector3D s = ray.origin - a;
    const float u = QVector3D::dotProduct(s, p) * inv;
    if (u < 0 || u > 1)
        return false;
    const QVector3D q = QVector3D::crossProduct(s, e1);
    const float v = QVector3D::dotProduct(ray.direction, q) * inv;
    if (v < 0 || u + v > 1)
        return false;
    t = QVector3D::dotProduct(e2, q) * inv;
    return t >= 0;
}

// The value of best on entry is ignored, and a miss leaves best and normal alone. The normal
// follows the corner order, whichever side the ray came from.
bool Mesh::rayCast(const Ray& local, float& best, QVector3D& normal, bool twoSided) const {
    bool found = false;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const QVector3D& a = positions[indices[i]];
        const QVector3D& b = positions[indices[i + 1]];
        const QVector3D& c = positions[indices[i + 2]];
        float t;
        if (rayTriangle(local, a, b, c, t, twoSided) && (!found || t < best)) {
            best = t;
            normal = QVector3D::crossProduct(b - a, c - a).normalized();
            found = true;
        }
    }
    return found;
}

namespace {
std::atomic<uint64_t> gSceneRevision{0};
}

// Relaxed order keeps the count exact across threads, but seeing a new number does not promise
// sight of the data changed before it.
uint64_t sceneRevision() { return gSceneRevision.load(std::memory_order_relaxed); }
void markSceneChanged() { gSceneRevision.fetch_add(1, std::memory_order_relaxed); }

SceneObject::SceneObject(const QString& n) : name(n) {}

void SceneObject::hashState(StateHash& h) const {
    h.add(static_cast<const void*>(this));
    h.add(visible);
    h.add(position_);
    h.add(direction_);
    h.add(up_);
    h.add(scale_);
    material_.hashState(h);
}

SceneObject::~SceneObject() = default;

// Keeps the direction and bends up_ to fit it. From up (0,1,1) and direction (0,0,1), right is
// (1,0,0) and up becomes (0,1,0).
void SceneObject::orthonormalise() {
    direction_.normalize();
    QVector3D right = QVector3D::crossProduct(up_, direction_);
    if (right.lengthSquared() < 1e-12f) {
        // up parallel to direction: pick any perpendicular up
        QVector3D other = std::fabs(direction_.y()) < 0.9f ? QVector3D(0, 1, 0) : QVector3D(0, 0, 1);
        right = QVector3D::crossProduct(other, direction_);
    }
    right.normalize();
    up_ = QVector3D::crossProduct(direction_, right).normalized();
}

void SceneObject::setDirection(const QVector3D& d) {
    if (d.lengthSquared() < 1e-20f)
        return;
    direction_ = d.normalized();
    orthonormalise();
}

void SceneObject::setUp(const QVector3D& u) {
    if (u.lengthSquared() < 1e-20f)
        return;
    // keep the up exactly and make the direction perpendicular to it
    up_ = u.normalized();
    // orthonormalise() is not used here, since it would keep the direction and alter the up just
    // set. If the two are parallel, a new direction is derived from the z axis, or from x when up
    // is near z.
    QVector3D right = QVector3D::crossProduct(up_, direction_);
    if (right.lengthSquared() < 1e-12f)
        right = QVector3D::crossProduct(up_, std::fabs(up_.z()) < 0.9f ? QVector3D(0, 0, 1) : QVector3D(1, 0, 0));
    right.normalize();
    direction_ = QVector3D::crossProduct(right, up_).normalized();
}

void SceneObject::turn(float degrees) {
    QMatrix4x4 r;
    // turn(90) on the default frame takes the direction from +z to +x.
    r.rotate(degrees, up_);
    direction_ = r.map(direction_);
    orthonormalise();
}

void SceneObject::pitch(float degrees) {
    // The right axis is taken before either vector moves, and both turn by the same matrix. A
    // positive angle tips the direction away from up: pitch(90) on the default frame gives
    // direction -y and up +z.
    const QVector3D right = QVector3D::crossProduct(up_, direction_);
    QMatrix4x4 r;
    r.rotate(degrees, right);
    direction_ = r.map(direction_);
    up_ = r.map(up_);
    orthonormalise();
}

void SceneObject::roll(float degrees) {
    QMatrix4x4 r;
    r.rotate(degrees, direction_);
    up_ = r.map(up_);
    orthonormalise();
}

void SceneObject::resetRotations() {
    direction_ = {0, 0, 1};
    up_ = {0, 1, 0};
}

void SceneObject::pointTo(const QVector3D& absoluteTarget, const QVector3D& upHint) {
    QVector3D d = absoluteTarget - absolutePosition();
    if (parent_) {
        // into the parent's frame (direction only)
        d = parent_->absoluteMatrix().inverted().mapVector(d);
    }
    // A target at the object's own position gives no direction, so the frame stays as it was.
    // Otherwise upHint is used unconverted, as a vector in the parent's frame.
    if (d.lengthSquared() < 1e-20f)
        return;
    direction_ = d.normalized();
    up_ = upHint;
    orthonormalise();
}

QMatrix4x4 SceneObject::localMatrix() const {
    // With default axes, scale (2,1,1) and position (5,0,0), local (1,0,0) lands at (7,0,0). The
    // constructor takes rows, so each axis reads downwards as a column.
    const QVector3D right = QVector3D::crossProduct(up_, direction_);
    QMatrix4x4 m(right.x() * scale_.x(), up_.x() * scale_.y(), direction_.x() * scale_.z(), position_.x(),
                 right.y() * scale_.x(), up_.y() * scale_.y(), direction_.y() * scale_.z(), position_.y(),
                 right.z() * scale_.x(), up_.z() * scale_.y(), direction_.z() * scale_.z(), position_.z(),
                 0, 0, 0, 1);
    return m;
}

QMatrix4x4 SceneObject::absoluteMatrix() const {
    // The parent's matrix stands on the left, so a point passes through the local frame first and
    // then outwards to the root.
    return parent_ ? parent_->absoluteMatrix() * localMatrix() : localMatrix();
}

QVector3D SceneObject::absolutePosition() const {
    return parent_ ? parent_->absoluteMatrix().map(position_) : position_;
}

void SceneObject::setAbsolutePosition(const QVector3D& p) {
    position_ = parent_ ? parent_->absoluteMatrix().inverted().map(p) : p;
}

QVector3D SceneObject::absoluteDirection() const {
    return absoluteMatrix().mapVector(QVector3D(0, 0, 1)).normalized();
}

QVector3D SceneObject::absoluteUp() const {
    return absoluteMatrix().mapVector(QVector3D(0, 1, 0)).normalized();
}

float SceneObject::distanceTo(const SceneObject& other) const {
    return (absolutePosition() - other.absolutePosition()).length();
}

int SceneObject::indexOfChild(const SceneObject* c) const {
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == c)
            return int(i);
    return -1;
}

void SceneObject::adopt(std::unique_ptr<SceneObject> c, int index) {
    if (!c)
        return;
    c->parent_ = this;
    if (index < 0 || index >= int(children_.size()))
        children_.push_back(std::move(c));
    else
        children_.insert(children_.begin() + index, std::move(c));
}

void SceneObject::moveChildTo(SceneObject* c, int index) {
    const int from = indexOfChild(c);
    if (from < 0)
        return;
    auto owned = std::move(children_[size_t(from)]);
    children_.erase(children_.begin() + from);
    // The index counts places after the removal: with A, B, C, moving A to 2 leaves B, C and gives
    // B, C, A.
    index = std::clamp(index, 0, int(children_.size()));
    children_.insert(children_.begin() + index, std::move(owned));
}

std::unique_ptr<SceneObject> SceneObject::takeChild(SceneObject* c) {
    const int i = indexOfChild(c);
    if (i < 0)
        return {};
    // The pointer is moved out before its slot is erased, as erasing first would destroy the
    // child. Dropping the result destroys it too, which is how removeChild() works.
    auto owned = std::move(children_[size_t(i)]);
    children_.erase(children_.begin() + i);
    owned->parent_ = nullptr;
    return owned;
}

void SceneObject::moveToParent(SceneObject* newParent) {
    if (!parent_ || !newParent || newParent == parent_)
        return;
    auto owned = parent_->takeChild(this);
    newParent->adopt(std::move(owned), -1);
}

void SceneObject::deleteChildren() { children_.clear(); }

SceneObject* SceneObject::findChild(const QString& n, bool recursive) const {
    // This level is checked in full before going deeper, so a direct child wins over a deeper
    // match.
    for (const auto& c : children_) {
        if (c->name.compare(n, Qt::CaseInsensitive) == 0)
            return c.get();
    }
    if (recursive) {
        for (const auto& c : children_)
            if (SceneObject* f = c->findChild(n, true))
                return f;
    }
    return nullptr;
}

const Mesh& SceneObject::mesh() {
    if (!meshValid_) {
        // The shapes' buildMesh() appends, so the old vertices have to go first.
        mesh_.clear();
        buildMesh(mesh_);
        float r2 = 0;
        for (const auto& p : mesh_.positions)
            r2 = std::max(r2, p.lengthSquared());
        meshRadius_ = std::sqrt(r2);
        meshValid_ = true;
    }
    return mesh_;
}

float largestScale(const QMatrix4x4& m) {
    return std::sqrt(std::max({m.column(0).toVector3D().lengthSquared(), m.column(1).toVector3D().lengthSquared(),
                               m.column(2).toVector3D().lengthSquared()}));
}

void SceneObject::drawMesh(RenderContext& ctx) {
    const Mesh& m = mesh();
    if (m.indices.empty())
        return;
    material_.apply(ctx);
    m.draw();
    material_.unapply(ctx);
    ctx.stats.triangles += static_cast<long long>(m.triangleCount());
}

void SceneObject::render(RenderContext& ctx) { drawMesh(ctx); }

bool SceneObject::rayCastIntersect(const Ray& ray, RayHit& hit, const Camera*) {
    const Mesh& m = mesh();
    if (m.indices.empty())
        return false;
    const QMatrix4x4 abs = absoluteMatrix();
    // A ray that passes the mesh's bounding sphere meets none of its
    // triangles: most objects of a pick are done here.
    {
        // oc2 - along² / dl2 is the squared distance from the centre to the ray's line. With oc
        // (3,0,10) and direction (0,0,1) it is 109 - 100 = 9, so a sphere of radius 1 is missed.
        // The small margin on r covers rounding.
        const QVector3D oc = abs.column(3).toVector3D() - ray.origin;
        const float r = meshRadius_ * largestScale(abs) * 1.001f + 1e-4f;
        const float dl2 = ray.direction.lengthSquared();
        if (dl2 > 0) {
            const float along = QVector3D::dotProduct(oc, ray.direction);
            const float oc2 = oc.lengthSquared();
            if (oc2 - along * along / dl2 > r * r)
                return false;
            if (along < 0 && oc2 > r * r)
                return false;  // wholly behind the ray's origin
        }
    }
    bool invertible = false;
    const QMatrix4x4 inv = abs.inverted(&invertible);
    if (!invertible)
        return false;
    // The local direction is left unnormalised, so t means the same along both rays and the
    // nearest local hit is also the nearest absolute one.
    Ray local{inv.map(ray.origin), inv.mapVector(ray.direction)};
    float t;
    QVector3D n;
    if (!m.rayCast(local, t, n))
        return false;
    const QVector3D p = abs.map(local.origin + local.direction * t);
    hit.point = p;
    // The inverse transpose keeps the normal perpendicular under uneven scale. With scale (2,1,1),
    // the edge (1,-1,0) becomes (2,-1,0) and the normal (1,1,0) becomes (0.5,1,0), whose dot
    // product is still 0.
    hit.normal = inv.transposed().mapVector(n).normalized();
    hit.distance = (p - ray.origin).length();
    return true;
}

float SceneObject::boundingRadius() {
    const Mesh& m = mesh();
    float r = 0;
    for (const auto& p : m.positions)
        r = std::max(r, p.length());
    return r * std::max({std::fabs(scale_.x()), std::fabs(scale_.y()), std::fabs(scale_.z())});
}

} // namespace hx::sg
