#include "scenegraph/SkyDome.h"

#include <algorithm>
#include <cmath>

#include "scenegraph/Camera.h"
#include "scenegraph/GLInc.h"
#include "scenegraph/Scene.h"

namespace hx::sg {

namespace {

constexpr float kDegrees = 3.14159265f / 180.0f;
// Rings every few degrees, so the shading between band edges stays smooth.
constexpr float kRingStep = 5.0f;

}  // namespace

SkyDome::SkyDome(const QString& name) : SceneObject(name) { pickable = false; }

void SkyDome::hashState(StateHash& h) const {
    SceneObject::hashState(h);
    h.add(slices);
    h.add(int(bands.size()));
    for (const SkyBand& b : bands) {
        h.add(b.startAngle), h.add(b.stopAngle);
        h.add(b.startColour), h.add(b.stopColour);
    }
}

Colour SkyDome::colourAt(float elevation) const {
    if (bands.empty())
        return {0, 0, 0, 1};
    if (elevation <= bands.front().startAngle)
        return bands.front().startColour;
    for (const SkyBand& b : bands) {
        if (elevation > b.stopAngle)
            continue;
        if (elevation < b.startAngle)
            break;  // a gap between bands: the band above starts there
        const float span = b.stopAngle - b.startAngle;
        const float f = span > 0 ? (elevation - b.startAngle) / span : 1.0f;
        return b.startColour + (b.stopColour - b.startColour) * f;
    }
    for (const SkyBand& b : bands)
        if (elevation < b.startAngle)
            return b.startColour;
    return bands.back().stopColour;
}

void SkyDome::render(RenderContext& ctx) {
    if (bands.empty() || !ctx.camera)
        return;
    // Only the camera's turn counts: the dome is centred on the eye.
    QMatrix4x4 view = ctx.view;
    view.setColumn(3, QVector4D(0, 0, 0, 1));
    // Between the near and far planes whichever way the camera looks.
    const float n = ctx.camera->nearPlane();
    const float f = std::max(ctx.camera->depthOfView, n * 2);
    const float r = std::sqrt(n * f);

    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glShadeModel(GL_SMOOTH);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(view.constData());

    // The rings: the nadir, every band edge and steps between them, the zenith.
    std::vector<float> rings{-90.0f};
    for (const SkyBand& b : bands) {
        for (float a : {b.startAngle, b.stopAngle}) {
            a = std::clamp(a, -90.0f, 90.0f);
            if (a > rings.back())
                rings.push_back(a);
        }
    }
    if (rings.back() < 90.0f)
        rings.push_back(90.0f);
    std::vector<float> fine{rings.front()};
    for (size_t i = 1; i < rings.size(); ++i) {
        const int steps = std::max(1, int(std::ceil((rings[i] - rings[i - 1]) / kRingStep)));
        for (int s = 1; s <= steps; ++s)
            fine.push_back(rings[i - 1] + (rings[i] - rings[i - 1]) * float(s) / float(steps));
    }
    const int around = std::max(8, slices);
    auto vertex = [&](float elevation, int slice) {
        const float e = elevation * kDegrees;
        const float az = 2 * 3.14159265f * float(slice) / float(around);
        glVertex3f(r * std::cos(e) * std::cos(az), r * std::sin(e), r * std::cos(e) * std::sin(az));
    };
    auto colour = [&](float elevation) {
        const Colour c = colourAt(elevation);
        glColor4f(c.x(), c.y(), c.z(), 1);
    };
    for (size_t i = 1; i < fine.size(); ++i) {
        // The colour just inside the ring's band, so a band's own edges keep
        // their colours where two bands meet.
        const float lo = fine[i - 1], hi = fine[i];
        const float eps = 1e-3f;
        glBegin(GL_QUAD_STRIP);
        for (int s = 0; s <= around; ++s) {
            colour(hi - eps);
            vertex(hi, s);
            colour(lo + eps);
            vertex(lo, s);
        }
        glEnd();
    }
    glPopMatrix();
    glPopAttrib();
}

}  // namespace hx::sg
