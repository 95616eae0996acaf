#pragma once
// Cameras and light sources.
#include <QPointF>
#include <QSize>

#include "scenegraph/SceneObject.h"

namespace hx::sg {

class Camera : public SceneObject {
public:
    using SceneObject::SceneObject;

    // The object the camera looks at (none: it looks along its direction).
    SceneObject* target = nullptr;
    // Focal length in "millimetres": the tangent of half the field of view
    // across the viewport's smaller side is 25 / (focal length x scene scale).
    float focalLength = 50;
    // Far clipping distance.
    float depthOfView = 100;
    float sceneScale = 1;
    float nearPlaneBias = 1;
    void hashState(StateHash& h) const override;

    float nearPlane() const;
    QMatrix4x4 projectionMatrix(const QSize& viewport) const;
    QMatrix4x4 viewMatrix() const;
    // The absolute direction the camera looks in.
    QVector3D viewDirection() const;

    // World point to viewport pixel (origin top-left, y down); depth in 0..1.
    // False when the point lies behind the camera.
    bool pointToPixel(const QVector3D& world, const QSize& viewport, QPointF& pixel, float* depth = nullptr) const;
    // The ray through a pixel (origin top-left), from the camera's position.
    Ray pixelToRay(const QPointF& pixel, const QSize& viewport) const;

    // Orbit about the target: pitch (up/down) and turn (left/right) in degrees.
    void moveAroundTarget(float pitchDelta, float turnDelta);
    // Multiplies the distance to the target by factor.
    void adjustDistanceToTarget(float factor);
    float distanceToTarget() const;

    bool rayCastIntersect(const Ray&, RayHit&, const Camera* = nullptr) override { return false; }
};

enum class LightStyle { Omni, Spot, Parallel };

class LightSource : public SceneObject {
public:
    using SceneObject::SceneObject;
    bool shining = true;
    LightStyle style = LightStyle::Omni;
    Colour ambient{0, 0, 0, 1};
    Colour diffuse{1, 1, 1, 1};
    Colour specular{1, 1, 1, 1};
    float constantAttenuation = 1, linearAttenuation = 0, quadraticAttenuation = 0;
    float spotCutOff = 180;
    // For parallel lights: the direction light travels (absolute).
    QVector3D spotDirection{0, 0, -1};
    void hashState(StateHash& h) const override;
    bool rayCastIntersect(const Ray&, RayHit&, const Camera* = nullptr) override { return false; }
    void render(RenderContext&) override {}
};

} // namespace hx::sg
