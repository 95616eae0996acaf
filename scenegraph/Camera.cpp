/*
 * Turns the camera's position, target and focal length into view and projection matrices. Mapping
 * a point to a pixel and a pixel to a ray both go through these matrices, so the two directions
 * agree. PickView computes its ray and combined matrix once, when it is built, and does not follow
 * later camera moves. The orbit and distance methods move the eye relative to the target and do
 * nothing without one.
 */
#include "scenegraph/Camera.h"

#include <algorithm>
#include <cmath>

namespace hx::sg {

float Camera::nearPlane() const {
    return std::max(0.001f, depthOfView * 1e-4f) * std::max(nearPlaneBias, 1e-3f);
}

QMatrix4x4 Camera::projectionMatrix(const QSize& viewport) const {
    const float w = std::max(1, viewport.width()), h = std::max(1, viewport.height());
    const float n = nearPlane();
    // The focal length sets the angle across the shorter side: with a scene scale of 1, focal 50
    // gives a half-angle tangent of 0.5. The longer side follows from the aspect ratio.
    const float tanHalf = 25.0f / std::max(1e-3f, focalLength * sceneScale);
    float top, right;
    if (w >= h) {
        top = n * tanHalf;
        right = top * w / h;
    } else {
        right = n * tanHalf;
        top = right * h / w;
    }
    QMatrix4x4 p;
    p.frustum(-right, right, -top, top, n, std::max(depthOfView, n * 2));
    return p;
}

QVector3D Camera::viewDirection() const {
    if (target) {
        const QVector3D d = target->absolutePosition() - absolutePosition();
        // An eye sitting on its target has no direction to normalize, so the camera's own
        // direction is used.
        if (d.lengthSquared() > 1e-12f)
            return d.normalized();
    }
    return absoluteDirection();
}

QMatrix4x4 Camera::viewMatrix() const {
    const QVector3D eye = absolutePosition();
    const QVector3D dir = viewDirection();
    QVector3D up = absoluteUp();
    // lookAt needs an up vector that is not parallel to the view. World y takes over, or world z
    // when the view itself is close to vertical.
    if (QVector3D::crossProduct(dir, up).lengthSquared() < 1e-10f)
        up = std::fabs(dir.y()) < 0.9f ? QVector3D(0, 1, 0) : QVector3D(0, 0, 1);
    QMatrix4x4 v;
    v.lookAt(eye, eye + dir, up);
    return v;
}

bool Camera::pointToPixel(const QVector3D& world, const QSize& viewport, QPointF& pixel, float* depth) const {
    const QVector4D clip = projectionMatrix(viewport) * viewMatrix() * QVector4D(world, 1);
    // Points at or behind the eye plane would divide by zero or come out mirrored, so pixel and
    // depth stay unset.
    if (clip.w() <= 1e-9f)
        return false;
    const QVector3D ndc = clip.toVector3D() / clip.w();
    pixel = QPointF((ndc.x() + 1) * 0.5 * viewport.width(), (1 - ndc.y()) * 0.5 * viewport.height());
    if (depth)
        *depth = (ndc.z() + 1) * 0.5f;
    return true;
}

PickView::PickView(const Camera& cam, const QSize& vp, const QPointF& px, float tol)
    : camera(cam), viewport(vp), pixel(px), tolerance(tol), ray(cam.pixelToRay(px, vp)),
      viewProjection(cam.projectionMatrix(vp) * cam.viewMatrix()) {
    const float tanHalf = 25.0f / std::max(1e-3f, cam.focalLength * cam.sceneScale);
    // World width of one pixel at distance 1: a tangent of 0.5 over 500 pixels gives 0.002.
    pixelSpread = 2 * tanHalf / float(std::max(1, std::min(vp.width(), vp.height())));
}

// A cheap test that may accept too much but should not reject a sphere in reach. It compares the
// ray's distance to the centre, less the radius, with the tolerance at the sphere's farthest
// point.
bool PickView::mayReach(const QVector3D& centre, float radius) const {
    const QVector3D oc = centre - ray.origin;
    const float along = QVector3D::dotProduct(oc, ray.direction);
    const float perp = std::sqrt(std::max(0.0f, oc.lengthSquared() - along * along));
    // A point within the tolerance lies within that many pixels' width of the
    // ray at its distance, and no point of the sphere is farther than this.
    const float reach = (oc.length() + radius) * tolerance * pixelSpread * 1.05f + 1e-4f;
    return perp - radius <= reach;
}

Ray Camera::pixelToRay(const QPointF& pixel, const QSize& viewport) const {
    const QMatrix4x4 inv = (projectionMatrix(viewport) * viewMatrix()).inverted();
    const float x = float(2 * pixel.x() / std::max(1, viewport.width()) - 1);
    const float y = float(1 - 2 * pixel.y() / std::max(1, viewport.height()));
    // The pixel is unprojected on the near and far planes, and the line between the two points
    // gives the direction.
    const QVector4D a = inv * QVector4D(x, y, -1, 1);
    const QVector4D b = inv * QVector4D(x, y, 1, 1);
    const QVector3D pa = a.toVector3D() / a.w(), pb = b.toVector3D() / b.w();
    return Ray{absolutePosition(), (pb - pa).normalized()};
}

float Camera::distanceToTarget() const {
    return target ? (target->absolutePosition() - absolutePosition()).length() : 0;
}

// Turns around the up axis first, then pitches around the axis at right angles to up and the
// turned offset. The final rescaling to r keeps rounding from changing the distance.
void Camera::moveAroundTarget(float pitchDelta, float turnDelta) {
    if (!target)
        return;
    const QVector3D centre = target->absolutePosition();
    QVector3D v = absolutePosition() - centre;
    const float r = v.length();
    if (r < 1e-6f)
        return;
    const QVector3D up = absoluteUp();
    QMatrix4x4 turn;
    turn.rotate(-turnDelta, up);
    v = turn.map(v);
    QVector3D right = QVector3D::crossProduct(up, v);
    if (right.lengthSquared() > 1e-12f) {
        QMatrix4x4 p;
        p.rotate(pitchDelta, right.normalized());
        const QVector3D w = p.map(v);
        // never over the top: the view stays off the up axis
        if (QVector3D::dotProduct(w.normalized(), up) < 0.999f && QVector3D::dotProduct(w.normalized(), up) > -0.999f)
            v = w;
    }
    setAbsolutePosition(centre + v.normalized() * r);
}

void Camera::adjustDistanceToTarget(float factor) {
    // A factor of 0 would put the eye on the target, and a negative one on its far side.
    if (!target || factor <= 0)
        return;
    const QVector3D centre = target->absolutePosition();
    setAbsolutePosition(centre + (absolutePosition() - centre) * factor);
}

} // namespace hx::sg

namespace hx::sg {

void Camera::hashState(StateHash& h) const {
    SceneObject::hashState(h);
    // The target is hashed by address here, not by where it stands.
    h.add(static_cast<const void*>(target));
    h.add(focalLength);
    h.add(depthOfView);
    h.add(sceneScale);
    h.add(nearPlaneBias);
}

void LightSource::hashState(StateHash& h) const {
    SceneObject::hashState(h);
    h.add(shining);
    h.add(style);
    h.add(ambient);
    h.add(diffuse);
    h.add(specular);
    h.add(constantAttenuation);
    h.add(linearAttenuation);
    h.add(quadraticAttenuation);
    h.add(spotCutOff);
    h.add(spotDirection);
}

} // namespace hx::sg
