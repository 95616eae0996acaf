#pragma once
// Solid shapes, lines, arrows and sprites.
#include <cstdint>

#include "scenegraph/SceneObject.h"

namespace hx::sg {

class Cube : public SceneObject {
public:
    using SceneObject::SceneObject;
    float width = 1, height = 1, depth = 1;
    void hashState(StateHash& h) const override;
    void buildMesh(Mesh& m) override;
};

class Sphere : public SceneObject {
public:
    using SceneObject::SceneObject;
    float radius = 0.5f;
    int slices = 24, stacks = 16;
    void hashState(StateHash& h) const override;
    void buildMesh(Mesh& m) override;
};

// A cylinder along the local Y axis, centred; a cone when the top radius is 0.
class Cylinder : public SceneObject {
public:
    using SceneObject::SceneObject;
    float bottomRadius = 0.5f, topRadius = 0.5f, height = 1;
    int slices = 16;
    bool caps = true;
    void hashState(StateHash& h) const override;
    void buildMesh(Mesh& m) override;
};

class Cone : public Cylinder {
public:
    explicit Cone(const QString& name = {}) : Cylinder(name) { topRadius = 0; }
};

// A pyramid frustum along Y, centred: base width x depth, apex height above
// the base; cut at height (height < apexHeight gives a flat top).
class Frustum : public SceneObject {
public:
    using SceneObject::SceneObject;
    float baseWidth = 1, baseDepth = 1, apexHeight = 1, height = 0.5f;
    void hashState(StateHash& h) const override;
    void buildMesh(Mesh& m) override;
};

// A flat ring in the local XY plane, facing +Z.
class Disk : public SceneObject {
public:
    using SceneObject::SceneObject;
    float innerRadius = 0, outerRadius = 0.5f;
    void hashState(StateHash& h) const override;
    int slices = 24;
    void buildMesh(Mesh& m) override;
};

// A rectangle in the local XY plane, facing +Z; texture repeats xTiles x yTiles.
class Plane : public SceneObject {
public:
    using SceneObject::SceneObject;
    float width = 1, height = 1;
    float xTiles = 1, yTiles = 1;
    void hashState(StateHash& h) const override;
    void buildMesh(Mesh& m) override;
};

// A tube of a fixed radius through nodes in the local frame.
class Pipe : public SceneObject {
public:
    using SceneObject::SceneObject;
    std::vector<QVector3D> nodes;
    float radius = 0.5f;
    int slices = 8;
    void hashState(StateHash& h) const override;
    void addNode(const QVector3D& p) { nodes.push_back(p); structureChanged(); }
    void clearNodes() { nodes.clear(); structureChanged(); }
    void buildMesh(Mesh& m) override;
};

// A polyline drawn with GL lines (no lighting); picked within a few pixels.
class Lines : public SceneObject {
public:
    using SceneObject::SceneObject;
    std::vector<QVector3D> nodes;
    Colour lineColour{1, 1, 1, 1};
    float lineWidth = 1;
    uint16_t pattern = 0xFFFF;
    bool antiAliased = false;
    bool nodesVisible = true;
    float nodeSize = 4; // pixels
    bool separateSegments = false; // pairs of nodes instead of a strip
    void hashState(StateHash& h) const override;
    void addNode(const QVector3D& p) { nodes.push_back(p); }
    void render(RenderContext& ctx) override;
    bool rayCastIntersect(const Ray&, RayHit&, const Camera* = nullptr) override { return false; }
    bool pickScreen(const PickView& view, RayHit& hit) override;
    float boundingRadius() override;
};

// An arrow along local +Z, centred on its length: a shaft of tailRadius and a
// cone of headRadius, headStack long.
class ArrowLine : public SceneObject {
public:
    using SceneObject::SceneObject;
    float height = 1, tailRadius = 0.1f, headRadius = 0.2f, headStack = 0.3f;
    void hashState(StateHash& h) const override;
    int slices = 12;
    void buildMesh(Mesh& m) override;
};

// A textured rectangle that always faces the camera; width x height in the
// object's units, rotation in degrees about the view axis.
class Sprite : public SceneObject {
public:
    using SceneObject::SceneObject;
    float width = 1, height = 1, rotation = 0;
    void hashState(StateHash& h) const override;
    void render(RenderContext& ctx) override;
    bool rayCastIntersect(const Ray&, RayHit&, const Camera* = nullptr) override;
    float boundingRadius() override;
};

} // namespace hx::sg
