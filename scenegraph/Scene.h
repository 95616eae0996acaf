#pragma once
// The scene: a root object and the pass that draws the tree for a camera.
#include <QImage>
#include <QSize>
#include <QVector4D>

#include "scenegraph/Camera.h"

namespace hx::sg {

class BitmapFont;

struct RenderStats {
    int objects = 0;
    long long triangles = 0;
};

// State of one drawing pass, handed to every object.
class RenderContext {
public:
    Camera* camera = nullptr;
    QSize viewport;
    MaterialLibrary* materials = nullptr; // the default library of the scene
    QMatrix4x4 projection, view;
    RenderStats stats;
    // Resolves a library material by name (the context's library first).
    LibMaterial* libMaterial(const QString& name, MaterialLibrary* own = nullptr) const;
    // Switches to a pixel projection (origin top-left) for HUD drawing and back.
    void beginScreen();
    void endScreen();
    // Current absolute matrix of the object being drawn.
    QMatrix4x4 modelMatrix;
    int maxTextureUnits = 1;
};

class Scene {
public:
    Scene();
    ~Scene();
    SceneObject& root() { return *root_; }
    const SceneObject& root() const { return *root_; }
    MaterialLibrary* materials = nullptr;
    QVector4D ambientLight{0.2f, 0.2f, 0.2f, 1};

    // Draws the whole scene for a camera into the current GL context and
    // viewport (clears with the background first).
    void render(Camera& camera, const QSize& viewport, const QVector4D& background, RenderStats* stats = nullptr);

    // Calls every visible object's progress handler.
    void progress(double deltaTime, double newTime);

    // The key of what a frame of the scene shows: every shown object's state
    // in tree order, the material library, the ambient light and the scene
    // revision. Equal keys draw the same picture for the same camera and
    // viewport.
    uint64_t fingerprint() const;

    // The nearest object the pixel's ray meets. Lines count within
    // lineTolerance pixels; HUD items, hidden objects and their children are
    // skipped.
    struct Pick {
        SceneObject* object = nullptr;
        QVector3D point;
        float distance = 0;
    };
    Pick pick(const Camera& camera, const QSize& viewport, const QPointF& pixel, float lineTolerance = 3) const;

private:
    std::unique_ptr<SceneObject> root_;
};

} // namespace hx::sg
