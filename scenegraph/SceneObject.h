#pragma once
// The scene tree: objects with a name, a tag, visibility, a local frame
// (position, direction, up, scale) and ordered children. Objects that draw
// themselves override buildMesh() or render(); the tree draws in child order.
#include <QMatrix4x4>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QVector3D>
#include <functional>
#include <memory>
#include <vector>

#include "scenegraph/Material.h"
#include "scenegraph/StateHash.h"

namespace hx::sg {

class Camera;
class RenderContext;
class SceneObject;

struct Ray {
    QVector3D origin;
    QVector3D direction; // unit length
};

// What a ray met: the point and normal in absolute coordinates and the
// distance from the ray's origin.
struct RayHit {
    QVector3D point;
    QVector3D normal;
    float distance = 0;
};

// What a screen pick works from, made once per pick: the camera, the
// viewport, the pixel and the tolerance around it in pixels, the ray through
// the pixel and the camera's view-projection.
struct PickView {
    PickView(const Camera& camera, const QSize& viewport, const QPointF& pixel, float tolerance);
    const Camera& camera;
    QSize viewport;
    QPointF pixel;
    float tolerance;
    Ray ray;
    QMatrix4x4 viewProjection;
    // World size of a pixel per unit of distance from the camera (its
    // largest, at the centre of the view).
    float pixelSpread = 0;
    // Whether anything inside a sphere (absolute centre and radius) may come
    // within the tolerance of the pixel; false only when it surely cannot.
    bool mayReach(const QVector3D& centre, float radius) const;
};

// A triangle mesh in an object's local frame, drawn through vertex arrays
// and used for ray casts.
struct Mesh {
    std::vector<QVector3D> positions;
    std::vector<QVector3D> normals;
    std::vector<float> texCoords; // two per vertex, may be empty
    std::vector<unsigned> indices; // triangles
    void clear() { positions.clear(); normals.clear(); texCoords.clear(); indices.clear(); }
    size_t triangleCount() const { return indices.size() / 3; }
    void addVertex(const QVector3D& p, const QVector3D& n, float s = 0, float t = 0);
    void addTriangle(unsigned a, unsigned b, unsigned c);
    void draw() const;
    // Nearest hit of a ray (local frame) with the mesh's triangles.
    bool rayCast(const Ray& local, float& t, QVector3D& normal, bool twoSided = true) const;
};

// Möller-Trumbore; returns the ray parameter of the hit.
bool rayTriangle(const Ray& ray, const QVector3D& a, const QVector3D& b, const QVector3D& c, float& t,
                 bool twoSided = true);

class SceneObject {
public:
    explicit SceneObject(const QString& name = {});
    virtual ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    QString name;
    qint64 tag = 0;
    bool visible = true;
    // Picking skips objects that are not pickable (HUD items set it false).
    bool pickable = true;

    const QVector3D& position() const { return position_; }
    void setPosition(const QVector3D& p) { position_ = p; }
    void setPosition(float x, float y, float z) { position_ = {x, y, z}; }
    const QVector3D& direction() const { return direction_; }
    void setDirection(const QVector3D& d);
    const QVector3D& up() const { return up_; }
    void setUp(const QVector3D& u);
    const QVector3D& scale() const { return scale_; }
    void setScale(const QVector3D& s) { scale_ = s; }
    void setScale(float s) { scale_ = {s, s, s}; }
    // Turns the object about its up axis, pitches about its right axis, rolls about its direction.
    void turn(float degrees);
    void pitch(float degrees);
    void roll(float degrees);
    void resetRotations();
    // Points the direction at an absolute position (up kept as far as possible).
    void pointTo(const QVector3D& absoluteTarget, const QVector3D& up);

    QMatrix4x4 localMatrix() const;
    QMatrix4x4 absoluteMatrix() const;
    QVector3D absolutePosition() const;
    void setAbsolutePosition(const QVector3D& p);
    QVector3D absoluteDirection() const;
    QVector3D absoluteUp() const;
    QVector3D localToAbsolute(const QVector3D& p) const { return absoluteMatrix().map(p); }
    QVector3D absoluteToLocal(const QVector3D& p) const { return absoluteMatrix().inverted().map(p); }
    // Distance from this object's absolute position to another's.
    float distanceTo(const SceneObject& other) const;

    // Children, in drawing order.
    SceneObject* parent() const { return parent_; }
    int childCount() const { return int(children_.size()); }
    SceneObject* child(int i) const { return children_.at(size_t(i)).get(); }
    int indexOfChild(const SceneObject* c) const;
    int index() const { return parent_ ? parent_->indexOfChild(this) : -1; }
    template <class T> T* addChild(std::unique_ptr<T> c) { T* raw = c.get(); adopt(std::move(c), -1); return raw; }
    template <class T, class... A> T* addNew(A&&... a) { return addChild(std::make_unique<T>(std::forward<A>(a)...)); }
    template <class T> T* insertChild(int index, std::unique_ptr<T> c) { T* raw = c.get(); adopt(std::move(c), index); return raw; }
    // Moves a child to position index (clamped to the last position).
    void moveChildTo(SceneObject* c, int index);
    void moveTo(int index) { if (parent_) parent_->moveChildTo(this, index); }
    // Takes a child out of the tree and hands it to the caller.
    std::unique_ptr<SceneObject> takeChild(SceneObject* c);
    // Reparents this object under another keeping its local frame.
    void moveToParent(SceneObject* newParent);
    void removeChild(SceneObject* c) { takeChild(c); }
    void deleteChildren();
    SceneObject* findChild(const QString& name, bool recursive = true) const;

    // Material of the object (own colours or a library material by name).
    Material& material() { return material_; }
    const Material& material() const { return material_; }

    // Drawing: render() sets up the object's own drawing; the tree calls
    // it with the object's frame already on the modelview stack.
    virtual void render(RenderContext& ctx);
    // Shapes fill their mesh here; structureChanged() asks for a rebuild.
    virtual void buildMesh(Mesh&) {}
    void structureChanged() {
        meshValid_ = false;
        markSceneChanged();
    }
    const Mesh& mesh();
    // Drawn in a screen pass (HUD): no frame transform, not pickable.
    virtual bool isHud() const { return false; }

    // Ray cast in absolute coordinates; default tests the mesh.
    virtual bool rayCastIntersect(const Ray& ray, RayHit& hit, const Camera* camera = nullptr);

    // Screen-space picking for thin objects (lines): a hit within tolerance
    // pixels of what the object draws. Objects without one return false.
    virtual bool pickScreen(const PickView&, RayHit&) { return false; }

    // Radius of a sphere around the absolute position that holds the object.
    virtual float boundingRadius();

    // Adds what the object draws from (its frame, visibility, material and,
    // in subclasses, their own drawing fields) to the key of the frame.
    // Children are added by the scene.
    virtual void hashState(StateHash& h) const;

    // Called by the scene for every frame on visible objects (the cadencer's progress).
    std::function<void(SceneObject&, double deltaTime, double newTime)> onProgress;

protected:
    void drawMesh(RenderContext& ctx);
    friend class Scene;
    friend class RenderContext;

private:
    void adopt(std::unique_ptr<SceneObject> c, int index);
    void orthonormalise();

    QVector3D position_{0, 0, 0};
    QVector3D direction_{0, 0, 1};
    QVector3D up_{0, 1, 0};
    QVector3D scale_{1, 1, 1};
    SceneObject* parent_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> children_;
    Material material_;
    Mesh mesh_;
    float meshRadius_ = 0;  // the farthest vertex from the local origin
    bool meshValid_ = false;
};

// The largest factor by which a frame stretches lengths.
float largestScale(const QMatrix4x4& m);

// An invisible grouping object.
class Dummy : public SceneObject {
public:
    using SceneObject::SceneObject;
    void hashState(StateHash& h) const override { SceneObject::hashState(h); }
    bool rayCastIntersect(const Ray&, RayHit&, const Camera* = nullptr) override { return false; }
};

} // namespace hx::sg
