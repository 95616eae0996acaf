#pragma once
// Meshes read from model files (3DS, OBJ and the other formats Assimp reads),
// keeping the material name of every part.
#include "scenegraph/SceneObject.h"

namespace hx::sg {

class FreeForm : public SceneObject {
public:
    using SceneObject::SceneObject;

    // Library for the parts' materials: loading adds a material for every
    // name the file uses (colours from the file) unless the library has it.
    MaterialLibrary* materialLibrary = nullptr;
    // Centre the geometry on its bounding box when loading.
    bool autoCentre = false;
    // Draw the triangles' edges only (used for nets).
    bool drawAsLines = false;
    void hashState(StateHash& h) const override;

    // Replaces the geometry; false with error set when the file cannot be read.
    bool loadFromFile(const QString& path, QString* error = nullptr);
    void clear();

    struct Part {
        QString materialName;
        Mesh mesh;
        Material fileMaterial; // colours read from the file
    };
    const std::vector<Part>& parts() const { return parts_; }
    QStringList materialNames() const;
    // Axis-aligned box of the geometry in the local frame.
    QVector3D boxMin() const { return min_; }
    QVector3D boxMax() const { return max_; }

    void render(RenderContext& ctx) override;
    bool rayCastIntersect(const Ray& ray, RayHit& hit, const Camera* = nullptr) override;
    float boundingRadius() override;

private:
    std::vector<Part> parts_;
    QVector3D min_, max_;
};

} // namespace hx::sg
